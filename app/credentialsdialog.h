#pragma once

#include <QString>

namespace folhastro {

// Asks for the name and password a server or proxy demands (`realm` is the
// server's own description of what is protected). Answers false when the
// user cancels; the password is only handed back, never kept or shown.
bool askCredentials(const QString& realm, QString& user, QString& password);

} // namespace folhastro
