#pragma once

#include <QString>

namespace folhastro {

// The application title as it follows from an executable's file name: the
// part before the first ".", its first character kept and the rest in lower
// case ("FOLHASTRO.EXE" gives "Folhastro").
QString applicationTitleFromFileName(const QString& fileName);

// The title of the running program: captions of the message and error boxes.
QString applicationTitle();

} // namespace folhastro
