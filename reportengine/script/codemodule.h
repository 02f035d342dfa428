#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace reportengine {

// The calculation code of a layout: pieces of source, each run on one
// event of one object. A layout keeps them in a code-module object whose
// program stream is a component stream of event handlers, each with its
// ComponentName, EventName and Source. A program stream in any other form
// is kept as it is and offered read-only.
struct EventCode {
    QString component;
    QString event;
    QString source;
};

QByteArray codeModuleClassName();

// The handlers in a program stream; nullopt when the stream is not in the
// form above. An empty stream holds no handlers.
std::optional<QList<EventCode>> readEventCode(const QByteArray& programStream);

// The program stream with one handler's source replaced, added, or (with
// an empty source) removed; everything else in it stays as it was.
// Requires a stream readEventCode accepts.
QByteArray withEventCode(const QByteArray& programStream, const EventCode& code);

} // namespace reportengine
