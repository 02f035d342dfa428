/*
 * Writes packets, deltas and error lists as DATAPACKET XML in UTF-8. The public functions hand
 * pointers to their rows to a PacketWriter, which writes the field definitions first and then one
 * ROW element per row, with each value that is not null as an attribute. The helpers ahead of the
 * class turn a value into the text its field type asks for and throw wire::Error when the type
 * cannot hold it. The row loop catches that error and adds the row and field, so one bad value
 * ends the whole write.
 */
#include "datapacket.h"
#include "error.h"
#include "lexical.h"
#include "packetfields.h"
#include "xmlwriting.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace wire {

using namespace packet;

namespace {

// Eight digits without separators: 7 March 2024 gives 20240307. The year limits keep the result at
// exactly eight characters, with no sign and no fifth year digit.
QString dateDigits(const QDate& date) {
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw Error(u"the date is invalid or outside the years 1 to 9999"_s);
    return QString::asprintf("%04d%02d%02d", date.year(), date.month(), date.day());
}

// The milliseconds follow the seconds without a separator and padded to three digits: 40 ms after
// 09:05:07 gives 09:05:07040.
QString timeDigits(const QTime& time) {
    if (!time.isValid())
        throw Error(u"the time is invalid"_s);
    return QString::asprintf("%02d:%02d:%02d%03d", time.hour(), time.minute(), time.second(),
                             time.msec());
}

// The value is read as 64 bits whatever the field's type, so this check is what keeps a number too
// large for a narrower field out of the packet.
QString integerText(const FieldDef& field, const Value& value) {
    const std::int64_t number = value.toInt();
    const auto [min, max] = integerRange(field.type);
    if (number < min || number > max)
        throw Error(u"%1 is outside %2..%3"_s.arg(number).arg(min).arg(max));
    return QString::number(number);
}

QString fixedText(const FieldDef& field, const Value& value) {
    // Rescaled to the field's decimals before the precision is checked, so the digits counted are
    // those that will be written. A failed rescale ends in the same error.
    const std::optional<Decimal> decimal = lexical::rescale(value.toDecimal(), field.decimals);
    if (!decimal || !lexical::fitsPrecision(*decimal, field.width))
        throw Error(
            u"%1 exceeds the precision of %2 digits"_s.arg(value.toString()).arg(field.width));
    return decimal->toString();
}

QString doubleText(const Value& value) {
    const double number = value.toDouble();
    if (!std::isfinite(number))
        throw Error(u"NaN and infinities cannot be written"_s);
    return lexical::formatDouble(number);
}

QString valueText(const FieldDef& field, const Value& value) {
    switch (field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return integerText(field, value);
    case FieldType::Fixed:
        return fixedText(field, value);
    case FieldType::Double:
        return doubleText(value);
    case FieldType::Boolean:
        return value.toBool() ? u"TRUE"_s : u"FALSE"_s;
    case FieldType::Date:
        return dateDigits(value.toDate());
    case FieldType::Time:
        return timeDigits(value.toTime());
    case FieldType::DateTime: {
        const QDateTime stamp = value.toDateTime();
        // Both halves are checked on their own, and the stamp's clock reading is written as it
        // stands, without a zone: 20240307T09:05:07040.
        return dateDigits(stamp.date()) + u'T' + timeDigits(stamp.time());
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Text:
    case FieldType::Binary:
        break;
    }
    // Reached by a text field whose value does not hold a QString, since writeValue() deals with
    // Binary fields and plain strings before it calls this function.
    return value.toString();
}

// A first guess at the document size, so that a packet of large blobs is
// not copied over and over while it grows.
qsizetype estimatedSize(const QList<FieldDef>& fields, const QList<const Row*>& rows) {
    // Flat allowances for markup plus the size of the content; a text of 1000 characters counts
    // 1000 + 500 + 24 = 1524 bytes, the extra half leaving room for escapes and multi-byte
    // characters. The result is only reserved, so a low guess costs a reallocation and nothing
    // else.
    qsizetype size = 512 + fields.size() * 96;
    for (const Row* row : rows) {
        size += 16;
        for (const Value& value : *row) {
            if (const auto* bytes = std::get_if<QByteArray>(&value.payload()))
                size += xml::base64Length(bytes->size()) + 24;
            else if (const auto* text = std::get_if<QString>(&value.payload()))
                size += text->size() + text->size() / 2 + 24;
            else
                size += 40;
        }
    }
    return size;
}

// Builds one document in m_out and gives the buffer away at the end, so an instance serves a
// single call. Fields, attribute names and row values are matched by index alone.
class PacketWriter {
public:
    // Derives the attribute names and checks the fields before the first byte is written. The
    // other constructor does neither: it needs one name per field, in field order.
    explicit PacketWriter(const QList<FieldDef>& fields)
        : m_fields(fields), m_attributeNames(attributeNames(fields)) {
        checkUniqueNames(fields);
        for (const FieldDef& field : fields)
            checkFixedShape(field);
    }
    // Rows under attribute names a packet read in already gave its fields.
    PacketWriter(const QList<FieldDef>& fields, const QStringList& names)
        : m_fields(fields), m_attributeNames(names) {}

    QByteArray write(const QList<const Row*>& rows, const QList<int>& rowStates, bool delta) {
        m_out.reserve(estimatedSize(m_fields, rows));
        writeHead(delta);
        // QList::value() gives 0 past the end of the list, so a plain packet can pass no states at
        // all. Row numbers start at 1 and appear only in error messages.
        for (qsizetype i = 0; i < rows.size(); ++i)
            writeRow(*rows[i], int(i + 1), rowStates.value(i));
        m_out.append("</ROWDATA></DATAPACKET>");
        return std::move(m_out);
    }

    // Takes over the caller's buffer, writes behind what it already holds and hands it back after
    // the last row, so the earlier bytes are not copied. No head or closing tags are written.
    void appendRows(QByteArray& out, const QList<Row>& rows) {
        m_out = std::move(out);
        for (qsizetype i = 0; i < rows.size(); ++i)
            writeRow(rows[i], int(i + 1), 0);
        out = std::move(m_out);
    }

private:
    void writeHead(bool delta) {
        m_out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>");
        for (qsizetype i = 0; i < m_fields.size(); ++i)
            writeField(m_fields[i], m_attributeNames[i]);
        m_out.append("</FIELDS>");
        m_out.append(delta ? "<PARAMS DATASET_DELTA=\"1\"/>" : "<PARAMS/>");
        m_out.append("</METADATA><ROWDATA>");
    }

    void writeField(const FieldDef& field, const QString& attributeName) {
        const TypeSpelling& spelling = spellingOf(field.type);
        m_out.append("<FIELD");
        xml::appendAttribute(m_out, "attrname", attributeName);
        // The field's own name is added only where the attribute name differs from it.
        if (attributeName != field.name)
            xml::appendAttribute(m_out, "fieldname", field.name);
        xml::appendAttribute(m_out, "fieldtype", QString(spelling.fieldtype));
        if (!spelling.subtype.isEmpty())
            xml::appendAttribute(m_out, "SUBTYPE", QString(spelling.subtype));
        if (hasWidth(field.type))
            xml::appendAttribute(m_out, "WIDTH", QString::number(field.width));
        if (field.type == FieldType::Fixed)
            xml::appendAttribute(m_out, "DECIMALS", QString::number(field.decimals));
        if (field.required)
            xml::appendAttribute(m_out, "required", u"true");
        if (field.readOnly)
            xml::appendAttribute(m_out, "readonly", u"true");
        m_out.append("/>");
    }

    void writeRow(const Row& row, int rowNumber, int rowState) {
        // Checked before the element is opened, because the loop below uses the position in the
        // row as index into the fields and names.
        if (row.size() != m_fields.size())
            throw Error(u"Row %1 has %2 values for %3 fields"_s.arg(rowNumber)
                            .arg(row.size())
                            .arg(m_fields.size()));
        m_out.append("<ROW");
        if (rowState != 0)
            xml::appendAttribute(m_out, "RowState", QString::number(rowState));
        for (qsizetype i = 0; i < row.size(); ++i) {
            // A null is expressed by leaving its attribute out.
            if (row[i].isNull())
                continue;
            try {
                writeValue(m_fields[i], m_attributeNames[i], row[i]);
            } catch (const Error& error) {
                // The value helpers know neither the row nor the field, so their message gets both
                // in front here.
                throw Error(rowFieldContext(rowNumber, m_fields[i]) + u": "_s + error.message());
            }
        }
        m_out.append("/>");
    }

    void writeValue(const FieldDef& field, const QString& attributeName, const Value& value) {
        if (field.type == FieldType::Binary) {
            // Written without escaping: the Base64 alphabet has no quote, ampersand or angle
            // bracket.
            m_out.append(' ').append(attributeName.toUtf8()).append("=\"");
            xml::appendBase64(m_out, value.toBytes()); // shares the blob, no copy
            m_out.append('"');
            return;
        }
        const auto* text = std::get_if<QString>(&value.payload());
        if (text && isTextType(field.type)) {
            xml::appendAttribute(m_out, attributeName, *text); // no copy of a long memo
            return;
        }
        xml::appendAttribute(m_out, attributeName, valueText(field, value));
    }

    // A reference, so the caller's list must outlive the writer.
    const QList<FieldDef>& m_fields;
    const QStringList m_attributeNames;
    QByteArray m_out;
};

} // namespace

QByteArray writeDataPacket(const DataPacket& packet) {
    // Pointers let packet rows and the rows inside a delta share write() without being copied.
    QList<const Row*> rows;
    rows.reserve(packet.rows.size());
    for (const Row& row : packet.rows)
        rows.append(&row);
    return PacketWriter(packet.fields).write(rows, {}, false);
}

QByteArray writeDelta(const Delta& delta) {
    QList<const Row*> rows;
    QList<int> states;
    for (const DeltaRow& row : delta.rows) {
        rows.append(&row.values);
        // The enumerator's number is what goes into RowState, so renumbering the states changes
        // the written format. A state of 0 would be left out.
        states.append(int(row.state));
    }
    return PacketWriter(delta.fields).write(rows, states, true);
}

void packet::appendRows(QByteArray& out, const QList<FieldDef>& fields,
                        const QStringList& attributeNames, const QList<Row>& rows) {
    PacketWriter(fields, attributeNames).appendRows(out, rows);
}

QByteArray writeErrorPacket(const QList<ApplyError>& errors) {
    // The message field is as wide as the longest message but at least 255: a message of 300
    // characters gives 300, one of 40 gives 255. An empty list still yields a packet with the
    // three fields and no rows.
    qsizetype longest = 1;
    for (const ApplyError& error : errors)
        longest = std::max(longest, error.message.size());
    DataPacket packet;
    packet.fields = {
        FieldDef{u"ROW_INDEX"_s, FieldType::Int32, 0, 0, true, false},
        FieldDef{u"ERROR_CODE"_s, FieldType::Int32, 0, 0, true, false},
        FieldDef{u"ERROR_MESSAGE"_s, FieldType::String, int(std::max<qsizetype>(longest, 255)), 0,
                 false, false},
    };
    for (const ApplyError& error : errors) {
        // The order must follow the field list above, as values are paired with fields by
        // position.
        packet.rows.append(Row{Value::fromInt(error.rowIndex), Value::fromInt(error.errorCode),
                               Value::fromString(error.message)});
    }
    return writeDataPacket(packet);
}

} // namespace wire
