/*
 * Reads and edits the event code held in a layout's program stream. The stream is decoded into a
 * tree of objects whose handler children each carry a component name, an event name and source
 * text. Reading lists those children; writing changes one of them and encodes the whole tree
 * again, so children of other classes are carried along. Both directions go through readStream,
 * which decides whether the stream has a known form.
 */
#include "reportengine/script/codemodule.h"

#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"

#include <algorithm>

namespace reportengine {

namespace {

const QByteArray handlerClass = "TraEventHandler";

// A missing property and one that is not a string both read as empty text.
QString textProperty(const StreamObject& object, const char* name) {
    const StreamProperty* property = object.property(QByteArray(name));
    return property && property->value.isString() ? property->value.toText() : QString();
}

// Changes an existing property in place, which keeps the order of properties; otherwise adds it at
// the end.
void setTextProperty(StreamObject& object, const char* name, const QString& text) {
    if (StreamProperty* property = object.property(QByteArray(name)))
        property->value = StreamValue::fromString(text);
    else
        object.properties.push_back({QByteArray(name), StreamValue::fromString(text)});
}

// Component and event names match without regard to case, while the class name must match exactly.
bool handles(const StreamObject& object, const EventCode& code) {
    return object.className == handlerClass &&
           textProperty(object, "ComponentName").compare(code.component, Qt::CaseInsensitive) ==
               0 &&
           textProperty(object, "EventName").compare(code.event, Qt::CaseInsensitive) == 0;
}

std::optional<StreamDocument> readStream(const QByteArray& programStream) {
    // An empty stream becomes an empty program list, so a first handler can be added to a layout
    // that has no code yet.
    if (programStream.isEmpty()) {
        StreamDocument empty;
        empty.root.className = "TraProgramList";
        return empty;
    }
    const BinaryTemplateFormat binary;
    if (!binary.recognises(programStream))
        return std::nullopt;
    try {
        return binary.read(programStream);
    } catch (const Error&) {
        // A stream that looks right but fails to decode is reported like an unknown form, not as
        // an exception.
        return std::nullopt;
    }
}

} // namespace

QByteArray codeModuleClassName() {
    return QByteArrayLiteral("TraCodeModule");
}

std::optional<QList<EventCode>> readEventCode(const QByteArray& programStream) {
    const std::optional<StreamDocument> document = readStream(programStream);
    if (!document)
        return std::nullopt;
    QList<EventCode> codes;
    for (const StreamObject& child : document->root.children) {
        if (child.className == handlerClass)
            codes.append({textProperty(child, "ComponentName"), textProperty(child, "EventName"),
                          textProperty(child, "Source")});
    }
    return codes;
}

QByteArray withEventCode(const QByteArray& programStream, const EventCode& code) {
    std::optional<StreamDocument> document = readStream(programStream);
    if (!document)
        throw Error(QStringLiteral("Código de cálculo em formato desconhecido"));
    auto& handlers = document->root.children;
    // Finds the first matching handler; a later duplicate would be left alone.
    const auto found =
        std::find_if(handlers.begin(), handlers.end(),
                     [&](const StreamObject& object) { return handles(object, code); });
    if (code.source.isEmpty()) {
        // Removing a handler that is not there is no error; the stream is just written again.
        if (found != handlers.end())
            handlers.erase(found);
    } else if (found != handlers.end()) {
        setTextProperty(*found, "Source", code.source);
    } else {
        StreamObject handler;
        handler.className = handlerClass;
        // The object name joins both names: component Var1 and event OnCalc give Var1OnCalc.
        handler.name = (code.component + code.event).toUtf8();
        setTextProperty(handler, "ComponentName", code.component);
        setTextProperty(handler, "EventName", code.event);
        setTextProperty(handler, "Source", code.source);
        handlers.push_back(std::move(handler));
    }
    return BinaryTemplateFormat().write(*document);
}

} // namespace reportengine
