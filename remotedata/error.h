#pragma once

#include <QString>
#include <stdexcept>

namespace remotedata {

// A failure of the remote data layer; the text is the message the user reads.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace remotedata
