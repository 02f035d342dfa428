#pragma once

#include <QString>

class QCoreApplication;

namespace folhastro {

// Loads Qt's own Brazilian Portuguese texts of its widgets and standard
// dialogs (file dialogs, colour and font choosers, the print dialog,
// buttons) into the application; the network and file layers' texts stay
// as they are, since error messages carry them. They are looked for in a "translations" folder
// beside the program first, as a Windows installation ships them, then where Qt keeps them. Returns
// whether they were found; without them Qt speaks English.
bool installQtTranslations(QCoreApplication& application, const QString& programFolder);

} // namespace folhastro
