#pragma once

#include <QString>

namespace folhastro {

// The one-line prompt: a modal dialog centred on the screen with a caption, a
// prompt line, a text box of at most 255 characters opening with `text` all
// selected, and the buttons "OK" (default) and "Cancel". Esc and the close
// box cancel. Answers whether OK was pressed; only then is `text` replaced by
// what the box holds.
bool inputQuery(const QString& caption, const QString& prompt, QString& text);

// The program's notices: a modal box centred on the screen, titled with the
// application title, without an icon, with one button "OK".
void showMessage(const QString& message);

} // namespace folhastro
