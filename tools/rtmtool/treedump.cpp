/*
 * Lists a parsed template as indented text, two spaces per level. dumpTree starts at the root
 * object; dumpObject writes a header line, then the properties and child objects one level deeper.
 * dumpValue and dumpProperties call each other, so nested lists and collections unfold to their
 * full depth. They all append to one QStringList, which dumpTree joins at the end.
 */
#include "treedump.h"

#include <charconv>
#include <cstdlib>
#include <QStringList>

using namespace reportengine;

namespace {

QString typeName(ValueType type) {
    // Indexed by the numeric value of ValueType, so the order here must follow that enumeration.
    // The 22 names cover 0 to 21; a value of 22 prints as "Type22".
    static const char* const names[] = {
        "Null",     "List", "Int8",    "Int16", "Int32",      "Extended", "String",     "Ident",
        "False",    "True", "Binary",  "Set",   "LString",    "Nil",      "Collection", "Single",
        "Currency", "Date", "WString", "Int64", "UTF8String", "Double",
    };
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(names) ? QLatin1String(names[index])
                                    : QStringLiteral("Type%1").arg(index);
}

QString indent(int level) {
    return QString(level * 2, u' ');
}

// Quoted, with control characters as #n so that every value stays on its line.
QString quoted(const QString& text) {
    QString escaped;
    for (QChar c : text) {
        // A tab comes out as #9 inside the quotes, and a quote is doubled, so it's becomes
        // 'it''s'.
        if (c.unicode() < 32)
            escaped += u'#' + QString::number(c.unicode());
        else if (c == u'\'')
            escaped += QStringLiteral("''");
        else
            escaped += c;
    }
    return u'\'' + escaped + u'\'';
}

// The shortest text that reads back as the same number of the stored precision.
template <typename T> QString shortest(T value) {
    char buffer[64];
    // Without a precision, to_chars picks the shortest form that round-trips. It writes no
    // terminating null, so the length comes from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString floatText(const StreamValue& value) {
    const long double number = value.toFloat();
    switch (value.type) {
    case ValueType::Extended:
        return shortest(number);
    case ValueType::Single:
        return shortest(static_cast<float>(number));
    default:
        return shortest(static_cast<double>(number));
    }
}

void dumpProperties(const std::vector<StreamProperty>& properties, int level, QStringList& lines);

QString scalarText(const StreamValue& value) {
    if (value.isInteger())
        return QString::number(value.integer);
    if (value.isString())
        return quoted(value.toText());
    // Tested before isFloat so that a Currency value does not reach floatText.
    if (value.type == ValueType::Currency) {
        // Four exact decimals from the scaled integer, no rounding through a float.
        const QString sign = value.integer < 0 ? QStringLiteral("-") : QString();
        // The sign is kept apart because the whole part can be zero: -5000 splits into 0 and 5000
        // and prints as -0.5000, while -12345 prints as -1.2345. The fraction is padded to four
        // digits, so 10005 gives 1.0005.
        const auto magnitude = static_cast<unsigned long long>(std::abs(value.integer));
        return sign + QString::number(magnitude / 10000) + u'.' +
               QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
    }
    if (value.isFloat())
        return floatText(value);
    switch (value.type) {
    case ValueType::Ident:
        return decodeName(value.bytes);
    case ValueType::Binary:
        return QStringLiteral("%1 bytes").arg(value.bytes.size());
    case ValueType::Set: {
        QStringList names;
        for (const QByteArray& name : value.names)
            names << decodeName(name);
        return u'[' + names.join(QStringLiteral(", ")) + u']';
    }
    case ValueType::List:
        return QStringLiteral("%1 values").arg(value.list.size());
    case ValueType::Collection:
        return QStringLiteral("%1 items").arg(value.items.size());
    // What is left has no text of its own here, so the type name stands on both sides of the
    // equals sign.
    default:
        return typeName(value.type);
    }
}

void dumpValue(const QString& label, const StreamValue& value, int level, QStringList& lines) {
    lines << indent(level) + label + QStringLiteral(": ") + typeName(value.type) +
                 QStringLiteral(" = ") + scalarText(value);
    // The line above gives only a count for a list or collection; the elements follow one level
    // deeper, and the properties of a collection item two levels deeper, under its header.
    for (std::size_t i = 0; i < value.list.size(); ++i)
        dumpValue(QStringLiteral("[%1]").arg(i), value.list[i], level + 1, lines);
    for (std::size_t i = 0; i < value.items.size(); ++i) {
        const CollectionItem& item = value.items[i];
        QString header = indent(level + 1) + QStringLiteral("item %1").arg(i);
        if (item.orderIndex)
            header += QStringLiteral(" (index %1)").arg(item.orderIndex->integer);
        lines << header;
        dumpProperties(item.properties, level + 2, lines);
    }
}

void dumpProperties(const std::vector<StreamProperty>& properties, int level, QStringList& lines) {
    for (const StreamProperty& property : properties)
        dumpValue(decodeName(property.name), property.value, level, lines);
}

QString flagText(const StreamObject& object) {
    QStringList flags;
    if (object.hasFlag(FlagInherited))
        flags << QStringLiteral("inherited");
    if (object.hasFlag(FlagInline))
        flags << QStringLiteral("inline");
    // The flag alone is not enough: childPosition is optional and is dereferenced here, so both
    // are tested.
    if (object.hasFlag(FlagChildPosition) && object.childPosition)
        flags << QStringLiteral("position %1").arg(object.childPosition->integer);
    return flags.isEmpty() ? QString()
                           : QStringLiteral(" [") + flags.join(QStringLiteral(", ")) + u']';
}

void dumpObject(const StreamObject& object, int level, QStringList& lines) {
    const QString name =
        object.name.isEmpty() ? QStringLiteral("(unnamed)") : decodeName(object.name);
    lines << indent(level) + QStringLiteral("object ") + name + QStringLiteral(": ") +
                 decodeName(object.className) + flagText(object);
    dumpProperties(object.properties, level + 1, lines);
    for (const StreamObject& child : object.children)
        dumpObject(child, level + 1, lines);
}

} // namespace

QString dumpTree(const StreamDocument& document) {
    QStringList lines;
    dumpObject(document.root, 0, lines);
    if (!document.trailingBytes.isEmpty())
        lines
            << QStringLiteral("%1 bytes after the root object").arg(document.trailingBytes.size());
    // join puts line breaks only between lines, so the last one is added by hand.
    return lines.join(u'\n') + u'\n';
}
