#pragma once

#include <QPixmap>

namespace folhastro {

// The update button's picture, 16 x 15 pixels in colours of the classic
// 16-colour palette: a green arrow pointing down into a tray.
QPixmap updateGlyph();

} // namespace folhastro
