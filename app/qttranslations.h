#pragma once

#include <QString>

class QCoreApplication;

namespace folhastro {

// Loads Qt's own Brazilian Portuguese texts (standard dialogs and buttons:
// file dialogs, colour and font choosers, the print dialog) into the
// application. They are looked for in a "translations" folder beside the
// program first, as a Windows installation ships them, then where Qt keeps
// them. Returns whether they were found; without them Qt speaks English.
bool installQtTranslations(QCoreApplication& application, const QString& programFolder);

} // namespace folhastro
