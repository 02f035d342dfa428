#pragma once

#include "reportengine/script/syntax.h"

#include <vector>

namespace reportengine::script {

// The properties code may read and set on a report's components.
enum class Prop {
    Caption,
    Visible,
    Text,
    Value,
    FontBold,
    FontItalic,
    FontUnderline,
    FontStrikeOut,
    FontColor,
    FontSize,
    FontName,
    Color,
    Transparent,
    LinesText,
    LinesCount,
};

// The property a dotted path after a component name stands for
// ("caption", "font.bold"); false when there is none.
bool propertyFromPath(const QString& lowerPath, Prop& property);

// What the code reaches outside itself: the report it runs in, and nothing
// else. The run's implementation reads and writes through the print state.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual Value property(int component, Prop property) = 0;
    virtual void setProperty(int component, Prop property, const Value& value) = 0;
    virtual void callLines(int component, LinesCall call, const std::vector<Value>& arguments) = 0;
    // A field of the pipeline's current record; `cachedField` keeps the
    // field's position for the call site (-1 until first found).
    virtual Value field(int pipeline, const QString& name, int& cachedField) = 0;
    virtual Value reportValue(ReportField field) = 0;
    virtual void showMessage(const QString& text) = 0;
};

struct BuiltinCallArgs {
    std::vector<Value> values;
    std::vector<Value*> references; // set for by-reference arguments only
    ScriptHost* host = nullptr;
};

struct Builtin {
    const char16_t* name;
    int minArguments;
    int maxArguments;
    unsigned referenceMask; // bit n: argument n is passed by reference
    bool isFunction;
    Value (*call)(BuiltinCallArgs& args);
};

// -1 when no built-in routine has that name (lower case).
int findBuiltin(const QString& lowerName);
const Builtin& builtin(int id);
// Named constants: True, False, Null, colours; false when none has that name.
bool findConstant(const QString& lowerName, Value& value);

} // namespace reportengine::script
