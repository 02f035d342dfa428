#pragma once

#include <QByteArray>
#include <QVariant>
#include <vector>

namespace reportengine {

struct StreamValue;

enum class ItemKind { Report, ChildReport, Band, Group, Component, Other };

enum class BandType {
    None,
    Title,
    Header,
    Detail,
    Footer,
    Summary,
    GroupHeader,
    GroupFooter,
    PageStyle
};

enum class ComponentType {
    None,
    Label,
    DBText,
    Memo,
    DBMemo,
    Shape,
    Line,
    Image,
    DBImage,
    SystemVariable,
    DBCalc,
    Variable,
    Region,
    SubReport,
    BarCode,
    DBBarCode,
    BarCode2D,
    DBBarCode2D,
    CheckBox,
    DBCheckBox,
    RichText,
    DBRichText,
    PageBreak,
};

// How a property's value is written when the program sets it.
// A Color is written as an identifier when given a name (clRed) and as an
// integer (0x00BBGGRR) when given a number.
enum class PropertyKind { Integer, Boolean, Text, Ident, Set, Float, TextList, Binary, Color };

struct PropertyInfo {
    QByteArray name; // dotted path as stored, e.g. "Font.Style"
    PropertyKind kind;
    QVariant defaultValue; // the value an absent property has
};

// What the engine knows of one stored class: its kind and its properties in
// declaration order (ancestors first). The same table serves reading (the
// default of an absent property) and writing (the encoding of a new value,
// where it goes, and omission of defaults).
struct ClassInfo {
    QByteArray className;
    ItemKind kind = ItemKind::Other;
    BandType bandType = BandType::None;
    ComponentType componentType = ComponentType::None;
    bool dataAware = false;
    std::vector<PropertyInfo> properties;

    const PropertyInfo* property(QByteArrayView name) const;
    int propertyIndex(QByteArrayView name) const; // -1 when the class does not declare it
};

// The entry of a stored class name (compared ignoring case), or null for a
// class the engine does not know; such objects are kept as they are.
const ClassInfo* classInfo(QByteArrayView className);

// Conversions between stored values and the model's plain values.
QVariant decodeValue(const StreamValue& value);
StreamValue encodeValue(PropertyKind kind, const QVariant& value);

} // namespace reportengine
