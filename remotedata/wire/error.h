#pragma once

#include <QString>

#include <stdexcept>

namespace wire {

// A wire-format failure. The text is the message the user reads; what()
// carries it as UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace wire
