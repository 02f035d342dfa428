#pragma once

#include <cstdint>
#include <optional>
#include <QByteArray>
#include <QString>
#include <vector>

namespace reportengine {

// Value type codes of the component stream. Codes 21 and 22 are read (21 as a
// double) but never written.
enum class ValueType : std::uint8_t {
    Null = 0x00,
    List = 0x01,
    Int8 = 0x02,
    Int16 = 0x03,
    Int32 = 0x04,
    Extended = 0x05,
    String = 0x06,
    Ident = 0x07,
    False = 0x08,
    True = 0x09,
    Binary = 0x0A,
    Set = 0x0B,
    LString = 0x0C,
    Nil = 0x0D,
    Collection = 0x0E,
    Single = 0x0F,
    Currency = 0x10,
    Date = 0x11,
    WString = 0x12,
    Int64 = 0x13,
    Utf8String = 0x14,
    Double = 0x15,
};

struct StreamProperty;

// One item of a collection property: an optional order index (kept with its
// integer width) and the item's properties.
struct CollectionItem;

// A property value exactly as stored, so that writing it back reproduces the
// original bytes: integers keep their width, strings their code and stored
// bytes, floats their raw bytes.
struct StreamValue {
    ValueType type = ValueType::Null;
    std::int64_t integer = 0;      // Int8..Int64, and Currency (scaled by 10000)
    QByteArray bytes;              // strings as stored, Ident, Binary, raw float bytes
    std::vector<QByteArray> names; // Set elements
    std::vector<StreamValue> list; // List elements
    std::vector<CollectionItem> items;

    bool operator==(const StreamValue&) const = default;

    bool isInteger() const;
    bool isString() const;
    bool isFloat() const;

    static StreamValue fromInteger(std::int64_t value); // smallest width
    static StreamValue fromBool(bool value);
    static StreamValue fromString(const QString& text); // picks the code by content
    static StreamValue fromIdent(const QByteArray& name);
    static StreamValue fromBinary(const QByteArray& data);
    static StreamValue fromSet(std::vector<QByteArray> elements);
    static StreamValue fromExtended(long double value);

    // Readings for the model; they throw Error when the type does not fit.
    QString toText() const;      // any string code, decoded
    long double toFloat() const; // integers and every float code
    bool toBool() const;
};

struct CollectionItem {
    std::optional<StreamValue> orderIndex; // an integer value when present
    std::vector<StreamProperty> properties;

    bool operator==(const CollectionItem&) const = default;
};

struct StreamProperty {
    QByteArray name; // the whole dotted path, e.g. "Font.Style"
    StreamValue value;

    bool operator==(const StreamProperty&) const = default;
};

// Header flags of an object record.
enum ObjectFlag : std::uint8_t {
    FlagInherited = 0x01,
    FlagChildPosition = 0x02,
    FlagInline = 0x04,
};

struct StreamObject {
    // Low nibble of the prefix byte; absent when the record had no prefix.
    std::optional<std::uint8_t> flags;
    std::optional<StreamValue> childPosition; // integer value, only with FlagChildPosition
    QByteArray className;
    QByteArray name;
    std::vector<StreamProperty> properties;
    std::vector<StreamObject> children;

    bool operator==(const StreamObject&) const = default;

    bool hasFlag(ObjectFlag flag) const { return flags && (*flags & flag); }
    const StreamProperty* property(const QByteArray& propertyName) const;
    StreamProperty* property(const QByteArray& propertyName);
};

// A whole template: the root object, plus whatever bytes followed the root in
// a binary stream (kept so that nothing is dropped unnoticed).
struct StreamDocument {
    StreamObject root;
    QByteArray trailingBytes;

    bool operator==(const StreamDocument&) const = default;
};

// Names (class, object, property, identifiers) are stored as bytes: UTF-8,
// falling back to Windows-1252 when the bytes are not valid UTF-8.
QString decodeName(const QByteArray& name);

} // namespace reportengine
