/*
 * Turns XML data packets into fields and typed rows, and builds deltas and error lists from them.
 * A document held in memory is first tried the quick way: its rows are cut out, PacketReader
 * parses the rest as XML, and PlainRowReader converts the rows straight from the bytes. If
 * anything on that way fails, PacketReader reads the whole document and its errors are the ones
 * reported. PacketStream does the same while bytes arrive, going through stages and falling back
 * to a whole read. Both row readers share parseValue() and fill one RawPacket.
 */
#include "attributeguard.h"
#include "base64.h"
#include "datapacket.h"
#include "error.h"
#include "lexical.h"
#include "packetfields.h"
#include "packetstream.h"
#include "plainrows.h"

#include <limits>
#include <optional>
#include <QBuffer>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace wire {

using namespace packet;

namespace {

const QString kInvalidPacket = u"Invalid data packet"_s;
// Packets of 21 bytes or fewer are refused before any parsing: too short to
// hold the root and its two required children.
constexpr qsizetype kMinimumPacketSize = 22;

// The lists run in parallel: attributeNames by field, rowStates by row. Both row readers append to
// rows and rowStates together, and pairDeltaRows() relies on the equal length.
struct RawPacket {
    QList<FieldDef> fields;
    QStringList attributeNames; // each field's attrname
    QList<Row> rows;
    QList<int> rowStates; // 0 where a row has no RowState
};

std::optional<Value> integerValue(const FieldDef& field, QStringView text) {
    const auto [min, max] = integerRange(field.type);
    if (const auto number = lexical::parseInteger(text, min, max))
        return Value::fromInt(*number);
    return std::nullopt;
}

Value fixedValue(const FieldDef& field, QStringView text) {
    Decimal decimal;
    // The scale goes in before the precision. Three verdicts return or throw inside the switch;
    // BeyondPrecision breaks out to the throw after it.
    switch (lexical::parseDecimal(text, field.decimals, field.width, decimal)) {
    case lexical::DecimalVerdict::Ok:
        return Value::fromDecimal(decimal);
    case lexical::DecimalVerdict::BadForm:
        throw Error(u"'%1' is not a plain decimal number"_s.arg(text));
    case lexical::DecimalVerdict::TooManyDecimals:
        throw Error(u"'%1' has more than %2 decimals"_s.arg(text).arg(field.decimals));
    case lexical::DecimalVerdict::BeyondPrecision:
        break;
    }
    throw Error(u"'%1' exceeds the precision of %2 digits"_s.arg(text).arg(field.width));
}

Value doubleValue(QStringView text) {
    // Tested ahead of the parse so that "1,5" gets a message about the separator instead of the
    // general one.
    if (text.contains(u','))
        throw Error(u"'%1' uses a comma; the decimal separator is '.'"_s.arg(text));
    if (const auto number = lexical::parseDouble(text))
        return Value::fromDouble(*number);
    throw Error(u"'%1' is not a finite number"_s.arg(text));
}

std::optional<QDate> packetDate(QStringView text) {
    if (!lexical::isDigits(text, 8))
        return std::nullopt;
    // The calendar check is left to QDate: "20240229" splits into 2024, 2 and 29 and is valid,
    // while "20230229" splits as well but is refused.
    const QDate date(lexical::digitsValue(text.left(4)), lexical::digitsValue(text.mid(4, 2)),
                     lexical::digitsValue(text.mid(6, 2)));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// hh:nn:ss, optionally followed by three digits of milliseconds.
std::optional<QTime> packetTime(QStringView text) {
    // The length is settled first, so the indexing below stays inside the text.
    if (text.size() != 8 && text.size() != 11)
        return std::nullopt;
    // Seconds and milliseconds form one run of two or five digits, with no separator:
    // "12:30:45123" is 12:30:45 and 123 ms.
    if (!lexical::isDigits(text.left(2), 2) || text[2] != u':' ||
        !lexical::isDigits(text.mid(3, 2), 2) || text[5] != u':' ||
        !lexical::isDigits(text.mid(6), text.size() - 6))
        return std::nullopt;
    const int millisecond = text.size() == 11 ? lexical::digitsValue(text.mid(8)) : 0;
    const QTime time(lexical::digitsValue(text.left(2)), lexical::digitsValue(text.mid(3, 2)),
                     lexical::digitsValue(text.mid(6, 2)), millisecond);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

// A date alone means midnight, and results are in UTC. There is no room for an offset, since
// packetTime() takes just 8 or 11 characters; a trailing 'T' with nothing after it is refused for
// the same reason.
std::optional<QDateTime> packetDateTime(QStringView text) {
    const auto date = packetDate(text.left(8));
    if (!date)
        return std::nullopt;
    if (text.size() == 8)
        return QDateTime(*date, QTime(0, 0), Qt::UTC);
    if (text[8] != u'T')
        return std::nullopt;
    const auto time = packetTime(text.mid(9));
    if (!time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

// The errors thrown here name neither row nor field. PacketReader::readRow() adds both; on the
// quick way the error is dropped, and the XML reader meets the same value again.
Value parseValue(const FieldDef& field, QStringView text) {
    const bool mayBeEmpty = field.type == FieldType::String || field.type == FieldType::FixedChar ||
                            field.type == FieldType::Text || field.type == FieldType::Binary;
    // One test covers the types for which an empty text means nothing, so the cases below need not
    // handle it.
    if (text.isEmpty() && !mayBeEmpty)
        throw Error(u"an empty value is only allowed for strings, memos and blobs; "
                    "a null is an absent attribute"_s);
    switch (field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64: {
        if (const auto value = integerValue(field, text))
            return *value;
        // The range is fetched again just for the message: for Int16 it reads -32768..32767.
        const auto [min, max] = integerRange(field.type);
        throw Error(u"'%1' is not an integer in %2..%3"_s.arg(text).arg(min).arg(max));
    }
    case FieldType::Fixed:
        return fixedValue(field, text);
    case FieldType::Double:
        return doubleValue(text);
    case FieldType::Boolean:
        if (text.compare(u"TRUE"_s, Qt::CaseInsensitive) == 0)
            return Value::fromBool(true);
        if (text.compare(u"FALSE"_s, Qt::CaseInsensitive) == 0)
            return Value::fromBool(false);
        throw Error(u"'%1' is not TRUE or FALSE"_s.arg(text));
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Text:
        return Value::fromString(text.toString());
    case FieldType::Date:
        if (const auto date = packetDate(text))
            return Value::fromDate(*date);
        throw Error(u"'%1' is not a date written yyyymmdd"_s.arg(text));
    case FieldType::Time:
        if (const auto time = packetTime(text))
            return Value::fromTime(*time);
        throw Error(u"'%1' is not a time written hh:nn:ss or hh:nn:sszzz"_s.arg(text));
    case FieldType::DateTime:
        if (const auto stamp = packetDateTime(text))
            return Value::fromDateTime(*stamp);
        throw Error(u"'%1' is not a timestamp written yyyymmdd, yyyymmddThh:nn:ss or "
                    "yyyymmddThh:nn:sszzz"_s.arg(text));
    case FieldType::Binary:
        if (auto bytes = lexical::decodeBase64(text, false))
            return Value::fromBytes(std::move(*bytes));
        throw Error(u"the value is not Base64 (standard alphabet, '=' padding)"_s);
    }
    // Reached only when the type matches no case, since each case returns or throws.
    throw Error(u"unknown field type"_s);
}

// An empty name passes: a document that declares no encoding is read as UTF-8.
void checkEncodingName(QStringView encoding) {
    if (!encoding.isEmpty() && encoding.compare(u"UTF-8"_s, Qt::CaseInsensitive) != 0)
        throw Error(
            u"Data packet encoding '%1' is not supported; packets are UTF-8"_s.arg(encoding));
}

// Refuses an encoding other than UTF-8 before the XML reader starts
// decoding the document with it.
void checkDeclaredEncoding(QIODevice& device) {
    // Anchored at the start, after an optional byte order mark, and kept inside the declaration by
    // [^>]. Group 1 is the encoding name, in either kind of quotes.
    static const QRegularExpression declaration(
        uR"(^(?:\x{FEFF})?<\?xml\s[^>]*?\bencoding\s*=\s*["']([^"']*)["'])"_s);
    // peek() leaves the bytes in the device, so the XML reader still starts at the first one. A
    // declaration longer than this is not matched here; read() checks the name once more when the
    // XML reader has parsed it.
    const QString head = QString::fromUtf8(device.peek(256));
    const QRegularExpressionMatch match = declaration.match(head);
    if (!match.hasMatch())
        return;
    checkEncodingName(match.capturedView(1));
}

// Raised when a packet read with its rows cut out turns out not to be in
// the form the cut assumes; the whole packet is then read as it stands.
struct NotPlainForm {};

// Accepts a number from 0 to the largest int. Which states make sense, and in what order, is
// decided later by pairDeltaRows().
int readRowState(bool rowStatesAllowed, int rowNumber, QStringView text) {
    if (!rowStatesAllowed)
        throw Error(u"Row %1: RowState belongs in a delta, not in a data packet"_s.arg(rowNumber));
    const auto state = lexical::parseInteger(text, 0, std::numeric_limits<int>::max());
    if (!state)
        throw Error(u"Delta row %1: RowState '%2' is not a number"_s.arg(rowNumber).arg(text));
    return int(*state);
}

// Reads one packet and is then spent, because read() moves the result out. The device is held by
// reference and must outlive the reader. The methods descend with the XML, and each leaves the
// stream at the end tag of its element, which is what lets the caller's loop find the next
// sibling.
class PacketReader {
public:
    // With `rowsCut`, the document is a packet whose rows were cut out: its
    // ROWDATA must be the first element of that name and hold nothing.
    PacketReader(QIODevice& device, bool rowStatesAllowed, bool rowsCut = false)
        : m_device(device), m_rowStatesAllowed(rowStatesAllowed), m_rowsCut(rowsCut) {}

    RawPacket read() {
        // Peeking keeps the bytes for the parse. A device that holds 21 bytes is refused, one that
        // holds 22 goes on.
        if (!m_device.isReadable() || m_device.peek(kMinimumPacketSize).size() < kMinimumPacketSize)
            throw Error(kInvalidPacket);
        checkDeclaredEncoding(m_device);
        m_xml.setDevice(&m_device);
        if (m_xml.readNext() == QXmlStreamReader::StartDocument)
            checkEncodingName(m_xml.documentEncoding());
        // The first token may already be the root element; otherwise the reader moves on to it. A
        // parse error yields no start element and so ends here too.
        if ((!m_xml.isStartElement() && !m_xml.readNextStartElement()) ||
            m_xml.name() != u"DATAPACKET")
            invalid();
        readDataPacketElement();
        // Reading on past the root's end tag brings out faults that follow it, such as a second
        // root element.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            invalid();
        // Handed over because PlainRowReader matches rows by these names and PacketStream writes
        // rows back under them.
        m_packet.attributeNames = m_attributeNames;
        return std::move(m_packet);
    }

private:
    [[noreturn]] static void invalid() { throw Error(kInvalidPacket); }

    // Demands one METADATA and then one ROWDATA. The two flags refuse a repeat, the reverse order
    // and any other child.
    void readDataPacketElement() {
        bool sawMetadata = false;
        bool sawRowData = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"METADATA" && !sawMetadata && !sawRowData) {
                readMetadata();
                sawMetadata = true;
            } else if (m_xml.name() == u"ROWDATA" && sawMetadata && !sawRowData) {
                readRowData();
                sawRowData = true;
            } else {
                invalid();
            }
        }
        // readNextStartElement() returns false both at the end tag and on a parse error, so the
        // loops in this class need this test after them.
        if (m_xml.hasError() || !sawRowData)
            invalid();
    }

    // FIELDS must occur exactly once; PARAMS may come before or after it, and any number of times.
    void readMetadata() {
        bool sawFields = false;
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() == u"FIELDS" && !sawFields) {
                readFields();
                sawFields = true;
            } else if (m_xml.name() == u"PARAMS") {
                skipElement(); // dataset properties and PARAM children: ignored
            } else {
                invalid();
            }
        }
        if (m_xml.hasError() || !sawFields)
            invalid();
    }

    void readFields() {
        while (m_xml.readNextStartElement()) {
            if (m_xml.name() != u"FIELD")
                invalid();
            readField();
        }
        if (m_xml.hasError())
            invalid();
        // Both checks wait until the list is complete. Field names are compared without regard to
        // case, attrnames with it, as rows must spell them exactly.
        checkUniqueNames(m_packet.fields);
        for (qsizetype i = 0; i < m_attributeNames.size(); ++i) {
            if (m_fieldByAttribute.contains(m_attributeNames[i]))
                throw Error(u"Duplicate attrname '%1'"_s.arg(m_attributeNames[i]));
            m_fieldByAttribute.insert(m_attributeNames[i], int(i));
        }
    }

    // The upper-case attribute, or the lower-case spelling other writers use.
    static QStringView eitherCase(const QXmlStreamAttributes& attributes, QLatin1StringView upper,
                                  QLatin1StringView lower) {
        // Presence decides, not content: an empty upper-case attribute still wins over a filled
        // lower-case one.
        return attributes.hasAttribute(upper) ? attributes.value(upper) : attributes.value(lower);
    }

    static int fieldNumber(const FieldDef& field, const QXmlStreamAttributes& attributes,
                           QLatin1StringView upper, QLatin1StringView lower) {
        const QStringView text = eitherCase(attributes, upper, lower);
        // Absent and empty both count as 0. For the WIDTH of a fixed field that 0 is then refused
        // by checkFixedShape().
        if (text.isEmpty())
            return 0;
        if (const auto number = lexical::parseInteger(text, 0, std::numeric_limits<int>::max()))
            return int(*number);
        throw Error(u"Field '%1': %2 '%3' is not a whole number"_s.arg(field.name, upper, text));
    }

    void readField() {
        // Kept in a local because fieldtype and subtype below are views into it.
        const QXmlStreamAttributes attributes = m_xml.attributes();
        const int fieldNumberInPacket = int(m_packet.fields.size() + 1);
        const QString attributeName = attributes.value("attrname"_L1).toString();
        if (attributeName.isEmpty())
            throw Error(u"Field %1 has no attrname"_s.arg(fieldNumberInPacket));
        if (attributeName == kRowStateAttribute)
            throw Error(u"Field %1: attrname 'RowState' is reserved for the row state"_s.arg(
                fieldNumberInPacket));

        FieldDef field;
        // The two names differ when a field's name cannot serve in XML, as with fieldname "A B"
        // and attrname "A_B". Messages and the result use the field name, rows use the attrname.
        field.name = attributes.hasAttribute("fieldname"_L1)
                         ? attributes.value("fieldname"_L1).toString()
                         : attributeName;
        const QStringView fieldtype = attributes.value("fieldtype"_L1);
        const QStringView subtype = eitherCase(attributes, "SUBTYPE"_L1, "subtype"_L1);
        if (fieldtype.isEmpty())
            throw Error(u"Field '%1' has no fieldtype"_s.arg(field.name));
        const std::optional<FieldType> type = typeFromSpelling(fieldtype, subtype);
        if (!type) {
            if (subtype.isEmpty())
                throw Error(
                    u"Field '%1': field type '%2' is not supported"_s.arg(field.name, fieldtype));
            throw Error(u"Field '%1': field type '%2' with subtype '%3' is not supported"_s.arg(
                field.name, fieldtype, subtype));
        }
        field.type = *type;
        // Both numbers are parsed whatever the type, so a malformed WIDTH is refused even on a
        // field whose width is then set to 0.
        field.width = fieldNumber(field, attributes, "WIDTH"_L1, "width"_L1);
        field.decimals = fieldNumber(field, attributes, "DECIMALS"_L1, "decimals"_L1);
        if (!hasWidth(field.type))
            field.width = 0; // blob and number WIDTHs say nothing about values
        if (field.type != FieldType::Fixed)
            field.decimals = 0;
        field.required =
            attributes.value("required"_L1).compare(u"true"_s, Qt::CaseInsensitive) == 0;
        field.readOnly =
            attributes.value("readonly"_L1).compare(u"true"_s, Qt::CaseInsensitive) == 0;
        checkFixedShape(field);

        // Appended together: a position in one list is the same field's position in the other, and
        // also its column in a Row.
        m_packet.fields.append(field);
        m_attributeNames.append(attributeName);
        // Also consumes the FIELD's end tag, without which the loop in readFields() would stop
        // after the first field.
        skipElement(); // PARAM children: ignored
    }

    // Like QXmlStreamReader::skipCurrentElement(), noting a ROWDATA inside.
    void skipElement() {
        // Starts at 1 for the element the stream already stands on; its own end tag brings the
        // count to 0.
        int depth = 1;
        while (depth > 0 && m_xml.readNext() != QXmlStreamReader::Invalid) {
            if (m_xml.isEndElement()) {
                --depth;
            } else if (m_xml.isStartElement()) {
                ++depth;
                m_skippedRowData = m_skippedRowData || m_xml.name() == u"ROWDATA";
            }
        }
    }

    void readRowData() {
        // The cut is made on bytes, so it could have hit a ROWDATA inside a skipped element
        // instead of this one. A prefixed name such as x:ROWDATA passes name() but not
        // qualifiedName().
        if (m_rowsCut && (m_xml.qualifiedName() != u"ROWDATA" || m_skippedRowData))
            throw NotPlainForm{};
        while (m_xml.readNextStartElement()) {
            // An element left in here means that the cut did not take all the rows.
            if (m_rowsCut)
                throw NotPlainForm{};
            if (m_xml.name() != u"ROW")
                invalid();
            readRow(int(m_packet.rows.size() + 1));
            // This call both looks for a child and moves past the ROW's end tag, so it is needed
            // for a correct row as well.
            if (m_xml.readNextStartElement())
                invalid(); // a ROW holds nothing; nested datasets are not spoken here
        }
        if (m_xml.hasError())
            invalid();
    }

    int fieldIndexForAttribute(QStringView name) {
        // Rows list their attributes in field order: try the next field first.
        if (m_nextField < m_attributeNames.size() && m_attributeNames[m_nextField] == name)
            return m_nextField++;
        // With fields A, B, C, D and a row holding A, C, D: A matches at once, C misses B and is
        // looked up as index 2, and D matches again because the guess moved on to 3. An unknown
        // name gives -1 and leaves the guess alone.
        const int index = m_fieldByAttribute.value(name.toString(), -1);
        if (index >= 0)
            m_nextField = index + 1;
        return index;
    }

    void readRow(int rowNumber) {
        // One slot for each field; a slot whose attribute is absent keeps its initial Value, which
        // is how a null is written.
        Row row(m_packet.fields.size());
        int rowState = 0;
        // The guess must start over with the row, or the first attributes would be compared with
        // the wrong fields.
        m_nextField = 0;
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            const QStringView name = attribute.qualifiedName();
            if (name == kRowStateAttribute) {
                rowState = readRowState(m_rowStatesAllowed, rowNumber, attribute.value());
                continue;
            }
            const int index = fieldIndexForAttribute(name);
            if (index < 0)
                throw Error(u"Row %1: attribute '%2' names no field"_s.arg(rowNumber).arg(name));
            const FieldDef& field = m_packet.fields[index];
            // Adds the row and the field to the message, giving for example "Row 3, field 'PRECO'
            // (fixed 9,2): ...".
            try {
                row[index] = parseValue(field, attribute.value());
            } catch (const Error& error) {
                throw Error(rowFieldContext(rowNumber, field) + u": "_s + error.message());
            }
        }
        m_packet.rows.append(std::move(row));
        m_packet.rowStates.append(rowState);
    }

    QIODevice& m_device;
    const bool m_rowStatesAllowed;
    const bool m_rowsCut;
    // Set by skipElement() and read by readRowData(), where it matters just for a packet with its
    // rows cut out.
    bool m_skippedRowData = false;
    QXmlStreamReader m_xml;
    RawPacket m_packet;
    QStringList m_attributeNames;
    // Filled at the end of readFields(), so it is complete before the first row is read.
    QHash<QString, int> m_fieldByAttribute;
    int m_nextField = 0;
};

// Converts the rows of a plain-form region into the packet the XML reader
// made of the rest of the document. Answers false where the XML reader must
// judge instead: a row outside the plain form, a repeated or unknown
// attribute, a value that is not what its field takes (the XML reader then
// reports it with the usual message).
class PlainRowReader {
public:
    // Keeps a reference to the packet, which must outlive this object and already have its fields.
    // Names are stored as UTF-8 because they are compared with the document's raw bytes.
    PlainRowReader(RawPacket& packet, bool rowStatesAllowed)
        : m_packet(packet), m_rowStatesAllowed(rowStatesAllowed) {
        for (qsizetype i = 0; i < packet.attributeNames.size(); ++i) {
            m_names.append(packet.attributeNames[i].toUtf8());
            m_fieldByName.insert(m_names.last(), int(i));
        }
    }

    // On false, the rows converted so far stay in the packet, so the caller has to discard it.
    bool read(QByteArrayView region) {
        plainrows::RowWalker walker(region);
        QList<plainrows::Attribute> attributes;
        for (;;) {
            switch (walker.next(attributes)) {
            case plainrows::RowWalker::Step::End:
                return true;
            case plainrows::RowWalker::Step::NotPlain:
                return false;
            case plainrows::RowWalker::Step::Row:
                if (!readRow(attributes))
                    return false;
                break;
            }
        }
    }

    // One ROW element's text; false where the XML reader must judge.
    bool readRowText(QByteArrayView text) {
        plainrows::RowWalker walker(text);
        QList<plainrows::Attribute> attributes;
        if (walker.next(attributes) != plainrows::RowWalker::Step::Row)
            return false;
        // A second list, so that looking for the end does not overwrite the attributes just read.
        // Anything but End after the row refuses the text.
        QList<plainrows::Attribute> after;
        return walker.next(after) == plainrows::RowWalker::Step::End && readRow(attributes);
    }

private:
    // Appends the row as its last step, so a refused row leaves the packet as it was. It can also
    // throw, from readRowState() or parseValue(); callers treat an Error like false.
    bool readRow(const QList<plainrows::Attribute>& attributes) {
        const int rowNumber = int(m_packet.rows.size() + 1);
        const qsizetype fieldCount = m_packet.fields.size();
        Row row(fieldCount);
        // fill() also resizes the list. With three fields, slots 0 to 2 are the fields and slot 3
        // is RowState.
        m_seen.fill(false, fieldCount + 1); // the last one stands for RowState
        m_nextField = 0;
        int rowState = 0;
        for (const plainrows::Attribute& attribute : attributes) {
            const int index =
                attribute.name == kRowStateAttribute ? int(fieldCount) : fieldIndex(attribute.name);
            // Repeated attributes have to be caught by hand, as no XML parser sees these bytes;
            // the second one would overwrite the first.
            if (index < 0 || m_seen[index])
                return false;
            m_seen[index] = true;
            if (index == fieldCount) {
                const std::optional<QString> text = plainrows::attributeText(attribute.value);
                if (!text)
                    return false;
                rowState = readRowState(m_rowStatesAllowed, rowNumber, *text);
                continue;
            }
            std::optional<Value> value = fieldValue(m_packet.fields[index], attribute.value);
            if (!value)
                return false;
            row[index] = std::move(*value);
        }
        m_packet.rows.append(std::move(row));
        m_packet.rowStates.append(rowState);
        return true;
    }

    int fieldIndex(QByteArrayView name) {
        // Rows list their attributes in field order: try the next field first.
        if (m_nextField < m_names.size() && m_names[m_nextField] == name)
            return m_nextField++;
        // The same guess and fallback as in PacketReader, on bytes instead of UTF-16.
        const int index = m_fieldByName.value(name.toByteArray(), -1);
        if (index >= 0)
            m_nextField = index + 1;
        return index;
    }

    // A blob's Base64 is decoded straight from the document's bytes.
    static std::optional<Value> fieldValue(const FieldDef& field, QByteArrayView written) {
        if (field.type == FieldType::Binary) {
            // Room for the largest result: four characters give three bytes, and a rest of up to
            // three gives at most two more. Seven characters reserve 7 / 4 * 3 + 2 = 5 bytes. The
            // buffer starts uninitialised and is cut to the decoded length.
            QByteArray bytes(written.size() / 4 * 3 + 2, Qt::Uninitialized);
            const std::optional<qsizetype> length = base64::decode(written, bytes.data());
            if (!length)
                return std::nullopt;
            bytes.truncate(*length);
            return Value::fromBytes(std::move(bytes));
        }
        const std::optional<QString> text = plainrows::attributeText(written);
        if (!text)
            return std::nullopt;
        return parseValue(field, *text);
    }

    RawPacket& m_packet;
    const bool m_rowStatesAllowed;
    QList<QByteArray> m_names;
    QHash<QByteArray, int> m_fieldByName;
    QList<bool> m_seen;
    int m_nextField = 0;
};

// The packet read with its rows in plain form cut out of the document for
// the XML reader and converted straight from the bytes; nullopt when the
// document is not in that form or holds a fault, for the XML reader to read
// (and report) whole.
std::optional<RawPacket> readPlainPacket(const QByteArray& document, bool rowStatesAllowed) {
    const std::optional<plainrows::Region> region = plainrows::findRegion(document);
    if (!region)
        return std::nullopt;
    const QByteArrayView bytes(document);
    QByteArray cut;
    // The size without the region: a document of 1000 bytes with rows from 300 to 900 leaves 400.
    cut.reserve(document.size() - (region->end - region->begin));
    cut.append(bytes.first(region->begin)).append(bytes.sliced(region->end));
    QBuffer buffer(&cut);
    buffer.open(QIODevice::ReadOnly);
    try {
        // Comes first because the fields and attribute names read here are what the rows are
        // converted with.
        RawPacket packet = PacketReader(buffer, rowStatesAllowed, true).read();
        PlainRowReader rows(packet, rowStatesAllowed);
        if (rows.read(bytes.sliced(region->begin, region->end - region->begin)))
            return packet;
    } catch (const NotPlainForm&) {
    } catch (const Error&) {
    }
    return std::nullopt;
}

RawPacket readRawPacket(const QByteArray& document, bool rowStatesAllowed) {
    // Comes before either way of reading, because both give the document to the XML reader, whole
    // or with its rows cut out.
    if (hasCrowdedElement(document))
        throw Error(kInvalidPacket);
    if (std::optional<RawPacket> packet = readPlainPacket(document, rowStatesAllowed))
        return std::move(*packet);
    QBuffer buffer;
    buffer.setData(document); // shares the bytes, no copy
    buffer.open(QIODevice::ReadOnly);
    // Reads the document from its start again; nothing of the failed attempt is carried over.
    // Errors thrown here reach the caller.
    return PacketReader(buffer, rowStatesAllowed).read();
}

// Checks the order of the row states and copies the rows out. States 4, 1, 8, 2 give an insert, an
// update as two entries, and a delete; 1, 1, 8 fails at row 1 because its successor is not an 8.
QList<DeltaRow> pairDeltaRows(const RawPacket& packet) {
    QList<DeltaRow> rows;
    const qsizetype count = packet.rows.size();
    for (qsizetype i = 0; i < count; ++i) {
        const int rowNumber = int(i + 1);
        const int state = packet.rowStates[i];
        if (state == int(RowState::Inserted) || state == int(RowState::Deleted)) {
            // A delete is well-formed; whether it is allowed is the provider's business.
            rows.append(DeltaRow{RowState(state), packet.rows[i]});
        } else if (state == int(RowState::Original)) {
            // The count is tested first, so an Original in the last row does not read past the
            // list.
            if (i + 1 >= count || packet.rowStates[i + 1] != int(RowState::Modified))
                throw Error(u"Delta row %1: RowState 1 (original values) must be directly "
                            "followed by a row with RowState 8 (new values)"_s.arg(rowNumber));
            rows.append(DeltaRow{RowState::Original, packet.rows[i]});
            rows.append(DeltaRow{RowState::Modified, packet.rows[i + 1]});
            // Steps over the Modified row just taken; otherwise the next round would refuse it as
            // one without its original.
            ++i;
        } else if (state == int(RowState::Modified)) {
            throw Error(u"Delta row %1: RowState 8 (new values) must directly follow a row "
                        "with RowState 1 (original values)"_s.arg(rowNumber));
        } else if (state == 0) {
            throw Error(u"Delta row %1 has no RowState"_s.arg(rowNumber));
        } else {
            throw Error(u"Delta row %1: RowState %2 is not accepted; a delta holds inserts (4), "
                        "deletes (2) and updates (1 followed by 8)"_s.arg(rowNumber)
                            .arg(state));
        }
    }
    return rows;
}

int requireErrorField(const DataPacket& packet, const QString& name, bool integer) {
    const int index = packet.fieldIndex(name);
    if (index < 0)
        throw Error(u"Error packet has no field '%1'"_s.arg(name));
    const FieldType type = packet.fields[index].type;
    // Any integer width will do. For text, String and Text are accepted but FixedChar is not,
    // which is why isTextType() is not used.
    const bool fits =
        integer ? isIntegerType(type) : (type == FieldType::String || type == FieldType::Text);
    if (!fits)
        throw Error(u"Error packet field '%1' has the wrong type (%2)"_s.arg(
            name, describeType(packet.fields[index])));
    return index;
}

} // namespace

DataPacket readDataPacket(const QByteArray& document) {
    // With false, a RowState attribute on any row makes the read fail.
    RawPacket raw = readRawPacket(document, false);
    return DataPacket{std::move(raw.fields), std::move(raw.rows)};
}

DataPacket readDataPacket(QIODevice& device) {
    RawPacket raw = PacketReader(device, false).read();
    return DataPacket{std::move(raw.fields), std::move(raw.rows)};
}

Delta readDelta(const QByteArray& document) {
    // Deltas are the one kind of packet read with row states allowed; pairDeltaRows() then demands
    // one on every row.
    const RawPacket raw = readRawPacket(document, true);
    return Delta{raw.fields, pairDeltaRows(raw)};
}

QList<ApplyError> readErrorPacket(const QByteArray& document) {
    const DataPacket packet = readDataPacket(document);
    // Looked up before the loop, so a packet without rows must still declare the three fields with
    // fitting types.
    const int rowIndex = requireErrorField(packet, u"ROW_INDEX"_s, true);
    const int errorCode = requireErrorField(packet, u"ERROR_CODE"_s, true);
    const int message = requireErrorField(packet, u"ERROR_MESSAGE"_s, false);
    QList<ApplyError> errors;
    for (qsizetype i = 0; i < packet.rows.size(); ++i) {
        const Row& row = packet.rows[i];
        if (row[rowIndex].isNull())
            throw Error(u"Error packet row %1 has no ROW_INDEX"_s.arg(i + 1));
        errors.append(ApplyError{int(row[rowIndex].toInt()), int(row[errorCode].toInt()),
                                 row[message].toString()});
    }
    return errors;
}

// ---------------------------------------------------------------------------
// Reading as the bytes arrive

namespace {

// Without the '>', so that blanks before it still match.
constexpr QByteArrayView kRowDataEndTag = "</ROWDATA";
constexpr QByteArrayView kRowTag = "<ROW";
// Closes a head cut off after the ROWDATA start tag, which makes it a complete document without
// rows. tailIsPlain() also compares the real end with it.
constexpr char kUsualEnd[] = "</ROWDATA></DATAPACKET>";
// A packet whose rows have not begun after this much is read whole.
constexpr qsizetype kLongestHead = 1024 * 1024;

bool isBlankByte(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Parses a document whose rows are left out, with the checks for a cut packet switched on. Throws
// Error or NotPlainForm, and the callers answer both with a whole read.
RawPacket fieldsOf(const QByteArray& cutDocument) {
    // The XML reader's duplicate-attribute check is quadratic; the whole
    // document's reader refuses such an element first, and so does this one.
    if (hasCrowdedElement(cutDocument))
        throw Error(kInvalidPacket);
    QBuffer buffer;
    buffer.setData(cutDocument);
    buffer.open(QIODevice::ReadOnly);
    return PacketReader(buffer, false, true).read();
}

} // namespace

// Stages run Head, Rows, Tail when the packet stays in plain form; from any of the three it can
// change to Whole, which is final. While bytes arrive no fault is thrown: the state changes to
// Whole and finish() lets the XML reader report it.
struct PacketStream::Private {
    enum class Stage { Head, Rows, Tail, Whole };
    Stage stage = Stage::Head;
    QByteArray head;    // the document through the <ROWDATA> start tag
    QByteArray pending; // Rows: the region not yet read; Tail: the rest; Whole: all
    // Counts what was appended, since head and pending shrink as rows are read.
    qsizetype total = 0;
    std::optional<RawPacket> packet; // fields from the head, rows read so far
    // Refers to the packet held above, so it is created after the packet and reset before it.
    std::optional<PlainRowReader> rows;
    // Where the search for the end of the row under way stopped, and the
    // quote it stopped in.
    qsizetype scanned = 0;
    char quote = 0;
    // The reason appendRows() gave for refusing a value, kept because append() must not throw.
    // finish() looks at it before anything else.
    std::optional<QString> unwritable;

    void append(QByteArrayView bytes) {
        total += bytes.size();
        switch (stage) {
        case Stage::Head:
            head.append(bytes);
            startRows();
            break;
        case Stage::Rows:
            pending.append(bytes);
            readRows();
            break;
        case Stage::Tail:
        case Stage::Whole:
            pending.append(bytes);
            break;
        }
    }

    void startRows() {
        const plainrows::RegionStart start = plainrows::findRegionStart(head);
        if (start.verdict == plainrows::RegionStart::Verdict::NeedMore) {
            // Bounds both the memory and the repeated search, as the head is searched from its
            // start with each append until the rows begin.
            if (head.size() > kLongestHead)
                readWhole();
            return;
        }
        if (start.verdict == plainrows::RegionStart::Verdict::NotPlain)
            return readWhole();
        try {
            // The head alone is not well-formed; with the usual end added, the fields can be read
            // before the rest has arrived.
            packet = fieldsOf(head.first(start.begin) + kUsualEnd);
        } catch (const NotPlainForm&) {
            return readWhole();
        } catch (const Error&) {
            return readWhole();
        }
        // Must precede the truncate: the bytes after the start tag already belong to the rows.
        pending = head.sliced(start.begin);
        head.truncate(start.begin);
        rows.emplace(*packet, false);
        stage = Stage::Rows;
        // The chunk that completed the head may hold rows, or even the end of the packet.
        readRows();
    }

    void readWhole() {
        pending = std::move(head);
        head.clear();
        stage = Stage::Whole;
    }

    // The index just past the '>' ending the row that starts at `from`, or
    // -1 when its end has not arrived.
    qsizetype rowEnd(qsizetype from) {
        const char* data = pending.constData();
        const qsizetype size = pending.size();
        // Resumes where the last search stopped, so a long row arriving in many chunks is scanned
        // once and not from its start each time.
        qsizetype at = std::max(scanned, from + kRowTag.size());
        while (at < size) {
            // Inside quotes a '>' is data: in <ROW A="x>y"/> the first one is skipped. The open
            // quote is kept in a member, so a value may be split between chunks.
            if (quote != 0) {
                const void* close = std::memchr(data + at, quote, std::size_t(size - at));
                if (close == nullptr) {
                    at = size;
                    break;
                }
                at = static_cast<const char*>(close) - data + 1;
                quote = 0;
                continue;
            }
            const char c = data[at++];
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>' || c == '<')
                return c == '>' ? at : at - 1; // a '<' inside: the row reader refuses it
        }
        scanned = at;
        return -1;
    }

    // Takes as many complete rows as have arrived. `at` moves past them, and the consumed bytes
    // are removed in one go at the end, not row by row.
    void readRows() {
        qsizetype at = 0;
        for (;;) {
            while (at < pending.size() && isBlankByte(pending[at]))
                ++at;
            const QByteArrayView rest = QByteArrayView(pending).sliced(at);
            // Too short to tell yet: "</ROWD" may become the end tag, and an empty rest may become
            // anything. Wait for more bytes.
            if (rest.size() < kRowDataEndTag.size() && kRowDataEndTag.startsWith(rest))
                break;
            if (rest.startsWith(kRowDataEndTag)) {
                pending.remove(0, at);
                stage = Stage::Tail;
                return;
            }
            // Compares just as much as has arrived, so "<RO" goes on to rowEnd(), which asks for
            // more. Anything that cannot become a row, such as a comment, sends the packet to the
            // XML reader.
            if (!rest.startsWith(kRowTag.first(std::min(rest.size(), kRowTag.size()))))
                return rewriteForXml(at);
            const qsizetype end = rowEnd(at);
            if (end < 0)
                break;
            // The scan state belongs to the row just finished; the next one starts outside quotes.
            scanned = 0;
            quote = 0;
            // A refused row was not added to the packet, so handing over from `at` neither loses
            // nor doubles it.
            if (!readRow(QByteArrayView(pending).sliced(at, end - at)))
                return rewriteForXml(at);
            at = end;
        }
        // Positions count from the start of pending and must follow the removal: a scan stopped at
        // 100 with 60 bytes consumed continues at 40.
        if (scanned > 0)
            scanned -= at;
        pending.remove(0, at);
    }

    bool readRow(QByteArrayView text) {
        try {
            return rows->readRowText(text);
        } catch (const Error&) {
            return false; // the XML reader reports it
        }
    }

    // From here on the XML reader reads the packet: the rows read so far go
    // back in front of what is left of it.
    void rewriteForXml(qsizetype unread) {
        // The head ends with the ROWDATA start tag, so appending the rows and then the unread
        // bytes rebuilds a complete packet. Row numbers in the XML reader's messages thus still
        // count from the first row.
        QByteArray document = std::move(head);
        try {
            packet::appendRows(document, packet->fields, packet->attributeNames, packet->rows);
        } catch (const Error& error) {
            // A value the writer cannot spell again: the packet is refused
            // with the writer's reason (this runs while bytes arrive, where
            // nothing may throw).
            unwritable = error.message();
        }
        // Must come before pending is replaced on the next line, because the view points into it.
        document.append(QByteArrayView(pending).sliced(unread));
        pending = std::move(document);
        head.clear();
        rows.reset();
        packet.reset();
        stage = Stage::Whole;
    }

    // Call it once, after the last append. The tests are in stage order: a packet that ended in
    // its head or among its rows becomes Whole, as does one with an unusual tail, and is then read
    // as a complete document. Otherwise the rows read on arrival are moved out.
    DataPacket finish() {
        if (unwritable)
            throw Error(*unwritable);
        if (stage == Stage::Head)
            readWhole();
        // Rows already read were removed from pending, so all that remains in it is unread.
        if (stage == Stage::Rows)
            rewriteForXml(0);
        if (stage == Stage::Tail && !tailIsPlain())
            rewriteForXml(0);
        if (stage == Stage::Whole)
            return readDataPacket(pending);
        rows.reset();
        return DataPacket{std::move(packet->fields), std::move(packet->rows)};
    }

    // The rest after the rows, read with the head as the whole document would
    // be: the rows end at the last "</ROWDATA".
    bool tailIsPlain() {
        // pending begins with the end tag itself; starting one byte later finds just a further
        // one, which would mean that the rows end elsewhere.
        if (QByteArrayView(pending).sliced(1).indexOf(kRowDataEndTag) >= 0)
            return false;
        // The usual end is the one the fields were read with: no need to
        // read them again.
        if (pending.trimmed() == kUsualEnd)
            return true;
        try {
            // The result is dropped; the call is made to see whether head and tail together form a
            // valid packet.
            fieldsOf(head + pending);
            return true;
        } catch (const NotPlainForm&) {
        } catch (const Error&) {
        }
        return false;
    }
};

PacketStream::PacketStream() : d(std::make_unique<Private>()) {}
// Defined here, where Private is complete, because the unique_ptr needs the full type to delete
// it.
PacketStream::~PacketStream() = default;

void PacketStream::append(QByteArrayView bytes) {
    d->append(bytes);
}

bool PacketStream::isEmpty() const {
    return d->total == 0;
}

DataPacket PacketStream::finish() {
    return d->finish();
}

} // namespace wire
