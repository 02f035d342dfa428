#pragma once

#include <QString>
#include <stdexcept>

namespace folhastro {

// A failure raised by the program itself; the text is the message the user
// reads in the error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace folhastro
