/*
 * Runs SQL through Firebird's object interface and turns the results into the wire module's data
 * packets. A query is prepared, its parameters are laid out in one byte buffer described by
 * message metadata, a cursor is opened, and each fetched row is decoded from a second buffer at
 * the offsets the column descriptions give. Calls made with Status throw Firebird's exception,
 * which guarded() turns into DatabaseError; destructors, cancel and shutdown use a non-throwing
 * status instead. The master and provider interfaces are shared by the whole process, while
 * statements, cursors and transactions belong to one attachment.
 */
#include "firebird.h"

#include "wire/error.h"

#include <cstring>
#include <firebird/Interface.h>
#include <QFile>
#include <unordered_map>
#include <vector>

using namespace Firebird;

namespace appserver::db {

namespace {

// The function-local static is initialised once, on first use, even when several threads arrive
// together.
IMaster* master() {
    static IMaster* const instance = fb_get_master_interface();
    return instance;
}

// The one reference taken here is kept for the life of the process, so callers must not release
// it.
IProvider* provider() {
    static IProvider* const instance = master()->getDispatcher();
    return instance;
}

// A status owned for the length of one call sequence; failures throw FbException.
class Status : public ThrowStatusWrapper {
public:
    Status() : ThrowStatusWrapper(master()->getStatus()) {}
    ~Status() { dispose(); }
    // A copy would dispose the same status twice.
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

// Firebird's interfaces are reference-counted: release() gives up our reference, where delete
// would bypass the count.
template <typename T> struct Releaser {
    void operator()(T* object) const {
        if (object)
            object->release();
    }
};
template <typename T> using Ref = std::unique_ptr<T, Releaser<T>>;

// Parameter builders are not reference-counted and are ended with dispose(), so they need a
// deleter of their own.
struct XpbDisposer {
    void operator()(IXpbBuilder* builder) const { builder->dispose(); }
};
using Xpb = std::unique_ptr<IXpbBuilder, XpbDisposer>;

DatabaseError toDatabaseError(const FbException& exception) {
    // Zeroed and offered one byte short, so the text ends in a null whatever its length.
    char buffer[4096] = {};
    master()->getUtilInterface()->formatStatus(buffer, sizeof buffer - 1, exception.getStatus());
    const intptr_t* errors = exception.getStatus()->getErrors();
    // The error vector starts with a tag; only after isc_arg_gds is the next element an engine
    // error code. Otherwise the code is 0.
    const int code = errors[0] == isc_arg_gds ? static_cast<int>(errors[1]) : 0;
    return DatabaseError(QString::fromUtf8(buffer).trimmed(), code);
}

// Runs a call sequence against Firebird, turning its exceptions into ours.
template <typename Call> auto guarded(Call&& call) {
    // Only Firebird's exception is translated; a DatabaseError thrown inside the call passes
    // through unchanged.
    try {
        return call();
    } catch (const FbException& exception) {
        throw toDatabaseError(exception);
    }
}

Xpb newXpb(Status& status, unsigned kind) {
    return Xpb(master()->getUtilInterface()->getXpbBuilder(&status, kind, nullptr, 0));
}

Xpb connectionParameters(Status& status, bool creating,
                         const QString& user = QStringLiteral("SYSDBA")) {
    Xpb dpb = newXpb(status, IXpbBuilder::DPB);
    dpb->insertString(&status, isc_dpb_user_name, user.toUtf8().constData());
    // Makes the engine exchange text as UTF-8 in both directions, which the toUtf8 and fromUtf8
    // conversions in this file rely on.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    // These settings belong to the file and are given only at its creation; a later attach takes
    // them as they are stored.
    if (creating) {
        dpb->insertString(&status, isc_dpb_set_db_charset, "UTF8");
        dpb->insertInt(&status, isc_dpb_sql_dialect, SQL_DIALECT_V6);
        dpb->insertInt(&status, isc_dpb_page_size, 8192);
        // A process kill leaves the pages in the system's cache, so skipping
        // synchronous writes costs nothing but a machine crash's worth of data.
        dpb->insertInt(&status, isc_dpb_force_write, 0);
    }
    return dpb;
}

// Bytes per character of the character sets Firebird numbers 0..4
// (NONE, OCTETS, ASCII, UNICODE_FSS, UTF8); one byte for the single-byte rest.
int bytesPerCharacter(unsigned charSet) {
    switch (charSet) {
    case 3:
        return 3;
    case 4:
        return 4;
    default:
        return 1;
    }
}

// The character set that marks a text column as raw bytes.
constexpr unsigned kOctets = 1;
constexpr unsigned kUtf8 = 4;
// Used for reading and for writing, and below the 65535 bytes one blob segment can hold.
constexpr unsigned kBlobSegment = 32 * 1024;

// --- blobs --------------------------------------------------------------

qint64 totalLength(Status& status, IBlob* blob) {
    // The reply is an item byte, a two-byte length and then the number itself, low byte first. A
    // number of four bytes therefore has its length at info + 1 and its value at info + 3.
    const unsigned char item = isc_info_blob_total_length;
    unsigned char info[32] = {};
    blob->getInfo(&status, 1, &item, sizeof info, info);
    if (info[0] != isc_info_blob_total_length)
        return 0;
    const auto length = isc_vax_integer(reinterpret_cast<const char*>(info + 1), 2);
    return isc_vax_integer(reinterpret_cast<const char*>(info + 3), static_cast<short>(length));
}

// Tells `expect` the blob's length, then hands its segments to `take` until
// it answers false or the blob ends.
template <typename Expect, typename Take>
bool readSegments(Status& status, IAttachment* attachment, ITransaction* transaction, ISC_QUAD id,
                  Expect&& expect, Take&& take) {
    Ref<IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    expect(totalLength(status, blob.get()));
    std::vector<char> segment(kBlobSegment);
    bool whole = true;
    for (;;) {
        unsigned got = 0;
        // A segment longer than the buffer comes in several pieces, with a result other than
        // RESULT_OK. Only RESULT_NO_DATA ends the loop, so those pieces are handed on like whole
        // segments.
        const int result =
            blob->getSegment(&status, static_cast<unsigned>(segment.size()), segment.data(), &got);
        if (result == IStatus::RESULT_NO_DATA)
            break;
        if (!take(segment.data(), static_cast<qsizetype>(got))) {
            whole = false;
            break;
        }
    }
    // Reached also when `take` stopped early. If a call above throws, the Ref releases the blob
    // instead.
    blob->close(&status);
    (void)blob.release(); // close() freed it
    return whole;
}

QByteArray readBlob(Status& status, IAttachment* attachment, ITransaction* transaction,
                    ISC_QUAD id) {
    QByteArray bytes;
    // The announced length only reserves memory; the bytes returned are those the segments
    // delivered.
    readSegments(
        status, attachment, transaction, id, [&](qint64 length) { bytes.reserve(length); },
        [&](const char* data, qsizetype size) {
            bytes.append(data, size);
            return true;
        });
    return bytes;
}

// Opens the blob just to ask for its length; no content is read.
qint64 blobLength(Status& status, IAttachment* attachment, ITransaction* transaction, ISC_QUAD id) {
    Ref<IBlob> blob(attachment->openBlob(&status, transaction, &id, 0, nullptr));
    const qint64 length = totalLength(status, blob.get());
    blob->close(&status);
    (void)blob.release();
    return length;
}

ISC_QUAD writeBlob(Status& status, IAttachment* attachment, ITransaction* transaction,
                   const QByteArray& bytes) {
    // Filled in by createBlob. This id, not the content, is what goes into the statement's
    // message.
    ISC_QUAD id = {};
    Ref<IBlob> blob(attachment->createBlob(&status, transaction, &id, 0, nullptr));
    // Splits the content into segments: 70000 bytes go as 32768, 32768 and 4464. Empty input skips
    // the loop and makes an empty blob, which is not the same as null.
    for (qsizetype pos = 0; pos < bytes.size(); pos += kBlobSegment) {
        const auto length = std::min<qsizetype>(kBlobSegment, bytes.size() - pos);
        blob->putSegment(&status, static_cast<unsigned>(length), bytes.constData() + pos);
    }
    blob->close(&status);
    (void)blob.release();
    return id;
}

// --- input messages -------------------------------------------------------

template <typename T>
void put(std::vector<unsigned char>& buffer, unsigned offset, const T& value) {
    // Copied byte by byte, because casting the buffer to T* would break C++'s aliasing rules and
    // could misalign the value.
    std::memcpy(buffer.data() + offset, &value, sizeof value);
}

template <typename T> T get(const unsigned char* buffer, unsigned offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

ISC_DATE encodeDate(QDate date) {
    return master()->getUtilInterface()->encodeDate(static_cast<unsigned>(date.year()),
                                                    static_cast<unsigned>(date.month()),
                                                    static_cast<unsigned>(date.day()));
}

// Firebird counts ten-thousandths of a second, so 250 ms becomes 2500.
ISC_TIME encodeTime(QTime time) {
    return master()->getUtilInterface()->encodeTime(
        static_cast<unsigned>(time.hour()), static_cast<unsigned>(time.minute()),
        static_cast<unsigned>(time.second()), static_cast<unsigned>(time.msec()) * 10);
}

// Firebird converts each value from the type it is sent as to the type the
// statement expects, so a parameter travels in the type its value has: the
// text "12" compared with an INTEGER column is converted by the engine, and
// fails there, with the engine's message, when it is no number.
void describeParam(Status& status, IMetadataBuilder* builder, unsigned index,
                   const wire::Param& param) {
    using wire::ParamDataType;
    // Sets all five properties each time, so that nothing of the statement's own description, such
    // as a scale or character set, remains beside the new type.
    const auto setType = [&](unsigned type, unsigned length, int scale = 0, int subType = 0,
                             unsigned charSet = 0) {
        builder->setType(&status, index, type);
        builder->setSubType(&status, index, subType);
        builder->setLength(&status, index, length);
        builder->setScale(&status, index, scale);
        builder->setCharSet(&status, index, charSet);
    };
    switch (param.dataType) {
    // Null values keep the statement's own description and never get here;
    // a value of no stated type travels as its text.
    case ParamDataType::Unknown:
    case ParamDataType::String: {
        // The declared length counts UTF-8 bytes, not characters, and is at least 1 so that an
        // empty text still has a valid type. Firebird's VARCHAR ends at 32765 bytes, so longer
        // text goes as a text blob: 20000 letters of two bytes each make 40000 bytes and take that
        // way.
        const auto bytes = param.value.toString().toUtf8().size();
        if (bytes <= 32000)
            setType(SQL_VARYING, static_cast<unsigned>(std::max<qsizetype>(bytes, 1)), 0, 0, kUtf8);
        else
            setType(SQL_BLOB, sizeof(ISC_QUAD), 0, 1, kUtf8);
        break;
    }
    case ParamDataType::Memo:
        setType(SQL_BLOB, sizeof(ISC_QUAD), 0, 1, kUtf8);
        break;
    case ParamDataType::Blob:
        // Subtype 0 is binary, so no character set conversion touches the bytes.
        setType(SQL_BLOB, sizeof(ISC_QUAD), 0, 0, 0);
        break;
    case ParamDataType::Smallint:
    case ParamDataType::Integer:
    case ParamDataType::Largeint:
        // All three integer sizes travel as 64 bits; the engine narrows the value to the column
        // and reports one that does not fit.
        setType(SQL_INT64, sizeof(ISC_INT64));
        break;
    case ParamDataType::BCD:
        // Firebird writes decimals as a negative scale: 12.34 is described with scale -2, and
        // writeParam then stores the integer 1234.
        setType(SQL_INT64, sizeof(ISC_INT64), -param.value.toDecimal().scale);
        break;
    case ParamDataType::Float:
        setType(SQL_DOUBLE, sizeof(double));
        break;
    case ParamDataType::Date:
        setType(SQL_TYPE_DATE, sizeof(ISC_DATE));
        break;
    case ParamDataType::Time:
        setType(SQL_TYPE_TIME, sizeof(ISC_TIME));
        break;
    case ParamDataType::DateTime:
        setType(SQL_TIMESTAMP, sizeof(ISC_TIMESTAMP));
        break;
    case ParamDataType::Boolean:
        setType(SQL_BOOLEAN, sizeof(FB_BOOLEAN));
        break;
    }
}

// Puts one non-null value into the message. `meta` must be the metadata the buffer was sized from,
// after describeParam has chosen the types, since the offsets depend on them.
void writeParam(Status& status, IAttachment* attachment, ITransaction* transaction,
                IMessageMetadata* meta, unsigned index, const wire::Param& param,
                std::vector<unsigned char>& buffer) {
    using wire::ParamDataType;
    const unsigned offset = meta->getOffset(&status, index);
    // The lowest bit of a Firebird type code only says whether the value may be null, so it is
    // cleared before comparing.
    const unsigned type = meta->getType(&status, index) & ~1u;
    const wire::Value& value = param.value;
    switch (type) {
    case SQL_VARYING: {
        const QByteArray bytes = value.toString().toUtf8();
        // A VARYING value is a two-byte byte count followed by the text, without a terminator.
        put(buffer, offset, static_cast<ISC_USHORT>(bytes.size()));
        std::memcpy(buffer.data() + offset + sizeof(ISC_USHORT), bytes.constData(),
                    static_cast<size_t>(bytes.size()));
        break;
    }
    case SQL_BLOB:
        // The content is stored as a blob first, in the same transaction, and the message receives
        // only its id.
        put(buffer, offset,
            writeBlob(status, attachment, transaction,
                      param.dataType == ParamDataType::Blob ? value.toBytes()
                                                            : value.toString().toUtf8()));
        break;
    case SQL_INT64:
        put(buffer, offset,
            static_cast<ISC_INT64>(param.dataType == ParamDataType::BCD ? value.toDecimal().scaled
                                                                        : value.toInt()));
        break;
    case SQL_DOUBLE:
        put(buffer, offset, value.toDouble());
        break;
    case SQL_TYPE_DATE:
        put(buffer, offset, encodeDate(value.toDate()));
        break;
    case SQL_TYPE_TIME:
        put(buffer, offset, encodeTime(value.toTime()));
        break;
    case SQL_TIMESTAMP: {
        // The date and time figures are taken as they stand; no time zone conversion takes place.
        const QDateTime dateTime = value.toDateTime();
        put(buffer, offset,
            ISC_TIMESTAMP{encodeDate(dateTime.date()), encodeTime(dateTime.time())});
        break;
    }
    case SQL_BOOLEAN:
        put(buffer, offset, static_cast<FB_BOOLEAN>(value.toBool() ? FB_TRUE : FB_FALSE));
        break;
    // Each type describeParam can set has a case above.
    default:
        break;
    }
}

// The buffer's layout is the one `meta` describes, so the two are only usable together.
struct InputMessage {
    Ref<IMessageMetadata> meta;
    std::vector<unsigned char> buffer;
};

// Describes the parameters and then writes them. The two passes are needed because offsets are
// only known once each type and length is settled.
InputMessage bindParams(Status& status, IAttachment* attachment, ITransaction* transaction,
                        IStatement* statement, const wire::ParamList& params) {
    Ref<IMessageMetadata> described(statement->getInputMetadata(&status));
    const unsigned count = described->getCount(&status);
    // Checked first, because the loops below index `params` up to the statement's own count.
    if (count != static_cast<unsigned>(params.size()))
        throw DatabaseError(
            QStringLiteral("The command has %1 parameter(s) but %2 value(s) were given")
                .arg(count)
                .arg(params.size()),
            0);
    // The builder starts from the statement's own description, and that is what null parameters
    // keep.
    Ref<IMetadataBuilder> builder(described->getBuilder(&status));
    for (unsigned i = 0; i < count; ++i) {
        if (!params[static_cast<qsizetype>(i)].value.isNull())
            describeParam(status, builder.get(), i, params[static_cast<qsizetype>(i)]);
    }
    InputMessage message{Ref<IMessageMetadata>(builder->getMetadata(&status)), {}};
    message.buffer.assign(message.meta->getMessageLength(&status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const wire::Param& param = params[static_cast<qsizetype>(i)];
        const unsigned nullOffset = message.meta->getNullOffset(&status, i);
        // Each value has a separate null indicator: -1 for null, 0 for a value. A null's data
        // bytes stay zero and are not written.
        put(message.buffer, nullOffset, static_cast<ISC_SHORT>(param.value.isNull() ? -1 : 0));
        if (!param.value.isNull())
            writeParam(status, attachment, transaction, message.meta.get(), i, param,
                       message.buffer);
    }
    return message;
}

// --- output messages ------------------------------------------------------

struct Column {
    // Kept without the nullable bit, so it can be compared directly with the SQL_ constants.
    unsigned type = 0;
    // The meaning depends on the type: for exact numbers 1 is NUMERIC and 2 is DECIMAL, for blobs
    // 1 is text.
    int subType = 0;
    int scale = 0;
    // In bytes, not characters.
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    wire::FieldDef field;
};

QString columnName(Status& status, IMessageMetadata* meta, unsigned index) {
    const char* alias = meta->getAlias(&status, index);
    // The alias wins, so a column renamed with AS appears under the name the query gave it.
    const char* name = alias && *alias ? alias : meta->getField(&status, index);
    return QString::fromUtf8(name);
}

bool isExactNumeric(unsigned type) {
    return type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64;
}

// The field description of one result column, as the data packet carries it.
wire::FieldDef describeColumn(const Column& column, const QString& name) {
    using wire::FieldType;
    wire::FieldDef field;
    field.name = name;
    const auto fail = [&] {
        throw DatabaseError(
            QStringLiteral("Column %1 has a data type (%2) that cannot be sent in a data packet")
                .arg(name)
                .arg(column.type),
            0);
    };
    // NUMERIC and DECIMAL are stored as scaled integers. The subtype test catches those without
    // decimals, such as NUMERIC(9,0), whose scale of 0 would make them look like plain integers.
    if (isExactNumeric(column.type) &&
        (column.scale < 0 || column.subType == 1 || column.subType == 2)) {
        field.type = FieldType::Fixed;
        // The width is the number of digits the storage type holds in full: 4, 9 or 18.
        // NUMERIC(9,2), stored as SQL_LONG with scale -2, gets width 9 and 2 decimals.
        field.width = column.type == SQL_SHORT ? 4 : column.type == SQL_LONG ? 9 : 18;
        field.decimals = -column.scale;
        return field;
    }
    switch (column.type) {
    case SQL_SHORT:
        field.type = FieldType::Int16;
        break;
    case SQL_LONG:
        field.type = FieldType::Int32;
        break;
    case SQL_INT64:
        field.type = FieldType::Int64;
        break;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        field.type = FieldType::Double;
        break;
    case SQL_TEXT:
    case SQL_VARYING:
        if (column.charSet == kOctets) {
            field.type = FieldType::Binary;
        } else {
            field.type = column.type == SQL_TEXT ? FieldType::FixedChar : FieldType::String;
            // Turns bytes back into characters: a VARCHAR(20) in UTF8 is described with 80 bytes,
            // and 80 / 4 gives 20.
            field.width = static_cast<int>(column.length) / bytesPerCharacter(column.charSet);
        }
        break;
    case SQL_TYPE_DATE:
        field.type = FieldType::Date;
        break;
    case SQL_TYPE_TIME:
        field.type = FieldType::Time;
        break;
    case SQL_TIMESTAMP:
        field.type = FieldType::DateTime;
        break;
    case SQL_BLOB:
        // Every blob subtype but 1 is treated as bytes.
        field.type = column.subType == 1 ? FieldType::Text : FieldType::Binary;
        break;
    case SQL_BOOLEAN:
        field.type = FieldType::Boolean;
        break;
    default:
        // One column of an unsupported type fails the whole query, with the column's name in the
        // message, instead of leaving the column out.
        fail();
    }
    return field;
}

// Works in two passes, because names can only be made unique once all of them are known, and the
// field descriptions carry the final names.
QList<Column> describeColumns(Status& status, IMessageMetadata* meta) {
    const unsigned count = meta->getCount(&status);
    QList<Column> columns;
    QStringList names;
    for (unsigned i = 0; i < count; ++i) {
        Column column;
        column.type = meta->getType(&status, i) & ~1u;
        column.subType = meta->getSubType(&status, i);
        column.scale = meta->getScale(&status, i);
        column.length = meta->getLength(&status, i);
        column.charSet = meta->getCharSet(&status, i);
        column.offset = meta->getOffset(&status, i);
        column.nullOffset = meta->getNullOffset(&status, i);
        columns.append(column);
        names.append(columnName(status, meta, i));
    }
    names = wire::uniqueFieldNames(names);
    for (unsigned i = 0; i < count; ++i) {
        Column& column = columns[static_cast<qsizetype>(i)];
        column.field = describeColumn(column, names[static_cast<qsizetype>(i)]);
        column.field.required = !meta->isNullable(&status, i);
        // Expressions have no table of their own: nothing to write back to.
        column.field.readOnly = QByteArray(meta->getRelation(&status, i)).isEmpty();
    }
    return columns;
}

QDate decodeDate(ISC_DATE date) {
    unsigned year = 0, month = 0, day = 0;
    master()->getUtilInterface()->decodeDate(date, &year, &month, &day);
    return QDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
}

QTime decodeTime(ISC_TIME time) {
    unsigned hours = 0, minutes = 0, seconds = 0, fractions = 0;
    master()->getUtilInterface()->decodeTime(time, &hours, &minutes, &seconds, &fractions);
    // Firebird keeps ten-thousandths of a second; the packet carries milliseconds.
    return QTime(static_cast<int>(hours), static_cast<int>(minutes), static_cast<int>(seconds),
                 static_cast<int>(fractions / 10));
}

QString decodeText(const QByteArray& bytes, const Column& column) {
    // A CHAR(3) in UTF8 holding "ab" arrives as 12 bytes, "ab" and ten blanks, and is cut to "ab"
    // and one blank.
    QString text = QString::fromUtf8(bytes);
    // A CHAR(n) value arrives padded to n characters' worth of bytes; it keeps
    // its n characters, trailing blanks included.
    if (column.type == SQL_TEXT && text.size() > column.field.width)
        text.truncate(column.field.width);
    return text;
}

wire::Value readValue(Status& status, IAttachment* attachment, ITransaction* transaction,
                      const unsigned char* buffer, const Column& column) {
    using wire::FieldType;
    // The indicator comes first: the bytes of a null value mean nothing and must not be decoded.
    if (get<ISC_SHORT>(buffer, column.nullOffset) != 0)
        return wire::Value::null();
    const unsigned offset = column.offset;
    // Reads the width by storage type, since a Fixed field can lie in 2, 4 or 8 bytes and reading
    // the wrong size would take in neighbouring data.
    const auto integer = [&]() -> std::int64_t {
        switch (column.type) {
        case SQL_SHORT:
            return get<ISC_SHORT>(buffer, offset);
        case SQL_LONG:
            return get<ISC_LONG>(buffer, offset);
        default:
            return get<ISC_INT64>(buffer, offset);
        }
    };
    switch (column.field.type) {
    case FieldType::Int16:
    case FieldType::Int32:
    case FieldType::Int64:
        return wire::Value::fromInt(integer());
    case FieldType::Fixed:
        // The stored integer keeps its scale beside it: 1234 with 2 decimals stands for 12.34,
        // with no rounding through a double.
        return wire::Value::fromDecimal(wire::Decimal{integer(), column.field.decimals});
    case FieldType::Double:
        return wire::Value::fromDouble(column.type == SQL_FLOAT ? get<float>(buffer, offset)
                                                                : get<double>(buffer, offset));
    case FieldType::Boolean:
        return wire::Value::fromBool(get<FB_BOOLEAN>(buffer, offset) != FB_FALSE);
    case FieldType::Date:
        return wire::Value::fromDate(decodeDate(get<ISC_DATE>(buffer, offset)));
    case FieldType::Time:
        return wire::Value::fromTime(decodeTime(get<ISC_TIME>(buffer, offset)));
    case FieldType::DateTime: {
        const auto stamp = get<ISC_TIMESTAMP>(buffer, offset);
        // UTC keeps the figures exactly as stored. As local time, an hour skipped by daylight
        // saving would not be a valid time.
        return wire::Value::fromDateTime(
            QDateTime(decodeDate(stamp.timestamp_date), decodeTime(stamp.timestamp_time), Qt::UTC));
    }
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Binary:
    case FieldType::Text:
        break;
    }
    QByteArray bytes;
    if (column.type == SQL_BLOB) {
        // The row holds only the blob's id, so each blob read here costs further calls to the
        // engine.
        bytes = readBlob(status, attachment, transaction, get<ISC_QUAD>(buffer, offset));
    } else if (column.type == SQL_VARYING) {
        const auto length = get<ISC_USHORT>(buffer, offset);
        bytes =
            QByteArray(reinterpret_cast<const char*>(buffer + offset + sizeof(ISC_USHORT)), length);
    } else {
        bytes = QByteArray(reinterpret_cast<const char*>(buffer + offset),
                           static_cast<qsizetype>(column.length));
    }
    // Decided by field type, so binary blobs and OCTETS columns alike skip the UTF-8 decoding.
    if (column.field.type == FieldType::Binary)
        return wire::Value::fromBytes(bytes);
    return wire::Value::fromString(decodeText(bytes, column));
}

// Binary blobs travel as Base64 of their bytes, whose length follows from
// theirs; text blobs are escaped, so their length is known only once read.
bool isDeferrable(const Column& column) {
    return column.type == SQL_BLOB && column.field.type == wire::FieldType::Binary;
}

// Other statement types, EXECUTE PROCEDURE among them, are refused by run() and belong in
// execute().
bool yieldsRows(unsigned statementType) {
    return statementType == isc_info_sql_stmt_select ||
           statementType == isc_info_sql_stmt_select_for_upd;
}

} // namespace

void shutdownEngine() {
    // A status that does not throw: a shutdown that fails or takes longer than the 5000 ms given
    // is ignored.
    CheckStatusWrapper status(master()->getStatus());
    provider()->shutdown(&status, 5000, fb_shutrsn_app_stopped);
    status.dispose();
}

DatabaseError::DatabaseError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), m_code(code) {}

// --- Transaction ----------------------------------------------------------

Transaction::Transaction(Transaction&& other) noexcept : m_handle(other.m_handle) {
    // Without this both objects would end the same transaction.
    other.m_handle = nullptr;
}

// A transaction that was neither committed nor rolled back is undone here, so leaving a scope
// through an exception discards its changes. Errors are swallowed because a destructor must not
// throw.
Transaction::~Transaction() {
    if (!m_handle)
        return;
    CheckStatusWrapper status(master()->getStatus());
    m_handle->rollback(&status);
    // A successful rollback frees the handle; after a failed one it still has to be released.
    if (status.getState() & IStatus::STATE_ERRORS)
        m_handle->release();
    status.dispose();
}

void Transaction::commit() {
    guarded([&] {
        Status status;
        m_handle->commit(&status);
        // Cleared only after the commit succeeded. If it throws, the handle stays and the
        // destructor rolls the transaction back.
        m_handle = nullptr;
    });
}

void Transaction::rollback() {
    guarded([&] {
        Status status;
        m_handle->rollback(&status);
        m_handle = nullptr;
    });
}

// --- Connection -----------------------------------------------------------

std::unique_ptr<Connection> Connection::create(const QString& path) {
    return guarded([&] {
        Status status;
        Xpb dpb = connectionParameters(status, true);
        IAttachment* attachment =
            provider()->createDatabase(&status, QFile::encodeName(path).constData(),
                                       dpb->getBufferLength(&status), dpb->getBuffer(&status));
        // The raw attachment passes straight to the Connection, which detaches it in its
        // destructor.
        return std::unique_ptr<Connection>(new Connection(attachment));
    });
}

std::unique_ptr<Connection> Connection::attach(const QString& path, const QString& user) {
    return guarded([&] {
        Status status;
        Xpb dpb = connectionParameters(status, false, user);
        IAttachment* attachment =
            provider()->attachDatabase(&status, QFile::encodeName(path).constData(),
                                       dpb->getBufferLength(&status), dpb->getBuffer(&status));
        return std::unique_ptr<Connection>(new Connection(attachment));
    });
}

// Statements kept prepared, by their text. Prepared statements hold the
// tables they read in use, which is why only the readers' queries keep
// theirs; the few texts a client sends over and over fit well under the cap,
// past which all are let go at once.
struct Connection::PreparedStatements {
    static constexpr std::size_t kMost = 64;
    std::unordered_map<QString, Ref<IStatement>> byText;

    // Matches the exact text, so two queries that differ only in spacing are kept as two
    // statements.
    IStatement* find(const QString& sql) const {
        const auto found = byText.find(sql);
        return found == byText.end() ? nullptr : found->second.get();
    }

    // Clearing releases the kept statements, so a pointer answered earlier must not be used after
    // this call. run() calls it only after find() came back empty, so the text is not in the map
    // yet.
    IStatement* keep(const QString& sql, Ref<IStatement> statement) {
        if (byText.size() >= kMost)
            byText.clear();
        return byText.emplace(sql, std::move(statement)).first->second.get();
    }
};

Connection::Connection(IAttachment* attachment)
    : m_attachment(attachment), m_prepared(std::make_unique<PreparedStatements>()) {}

Connection::~Connection() {
    m_prepared.reset(); // released before the attachment goes
    CheckStatusWrapper status(master()->getStatus());
    m_attachment->detach(&status);
    // A successful detach frees the attachment; a failed one leaves our reference to be released.
    if (status.getState() & IStatus::STATE_ERRORS)
        m_attachment->release();
    status.dispose();
}

Transaction Connection::begin(Access access) {
    return guarded([&] {
        Status status;
        Xpb tpb = newXpb(status, IXpbBuilder::TPB);
        if (access == Access::ReadOnly) {
            // One consistent snapshot for the whole read; the engine refuses
            // any change made in it.
            tpb->insertTag(&status, isc_tpb_read);
            tpb->insertTag(&status, isc_tpb_concurrency);
        } else {
            tpb->insertTag(&status, isc_tpb_write);
            // Writers see what others have committed so far, each row in its latest committed
            // version, without waiting for a change still in progress to the rows they read.
            tpb->insertTag(&status, isc_tpb_read_committed);
            tpb->insertTag(&status, isc_tpb_rec_version);
        }
        tpb->insertTag(&status, isc_tpb_wait);
        // A lock conflict waits up to 30 seconds for the other transaction and then fails with an
        // error.
        tpb->insertInt(&status, isc_tpb_lock_timeout, 30);
        return Transaction(m_attachment->startTransaction(&status, tpb->getBufferLength(&status),
                                                          tpb->getBuffer(&status)));
    });
}

wire::DataPacket Connection::query(Transaction& transaction, const QString& sql,
                                   const wire::ParamList& params, int maxRows) {
    // Without deferral the blob list stays empty and the packet already holds the blob contents.
    return std::move(run(transaction, sql, params, maxRows, false).packet);
}

Connection::DeferredQuery Connection::queryDeferringBlobs(Transaction& transaction,
                                                          const QString& sql,
                                                          const wire::ParamList& params,
                                                          int maxRows) {
    // Binary blobs come back as empty values plus a list of where they belong, with id and length.
    // The contents are fetched afterwards with readBlob, so the transaction should stay open until
    // that is done.
    return run(transaction, sql, params, maxRows, true);
}

bool Connection::readBlob(Transaction& transaction, quint64 id,
                          const std::function<bool(const char*, qsizetype)>& take) {
    return guarded([&] {
        Status status;
        ISC_QUAD quad;
        // The reverse of the copy in run(): the key is the blob id's raw bits, not a number to
        // calculate with.
        std::memcpy(&quad, &id, sizeof quad);
        return readSegments(
            status, m_attachment, transaction.handle(), quad, [](qint64) {}, take);
    });
}

// Common path of both query forms. `deferBlobs` decides two things: whether binary blobs are left
// unread and whether the prepared statement is kept for the next call.
Connection::DeferredQuery Connection::run(Transaction& transaction, const QString& sql,
                                          const wire::ParamList& params, int maxRows,
                                          bool deferBlobs) {
    return guarded([&] {
        Status status;
        ITransaction* tra = transaction.handle();
        IStatement* statement = deferBlobs ? m_prepared->find(sql) : nullptr;
        // Owns a statement that is not kept, so that it is released when this call ends;
        // `statement` is only a plain pointer to whichever is used.
        Ref<IStatement> unkept;
        if (!statement) {
            Ref<IStatement> prepared(m_attachment->prepare(&status, tra, 0,
                                                           sql.toUtf8().constData(), SQL_DIALECT_V6,
                                                           IStatement::PREPARE_PREFETCH_METADATA));
            // Checked before the statement is kept, so a text that yields no rows never takes up a
            // place in the map.
            if (!yieldsRows(prepared->getType(&status)))
                throw DatabaseError(
                    QStringLiteral("Only a query that returns rows can be run here"), 0);
            unkept = std::move(prepared);
            statement = deferBlobs ? m_prepared->keep(sql, std::move(unkept)) : unkept.get();
        }
        // Bound anew on every call: a kept statement saves the preparation, not the parameters,
        // whose types and lengths follow the values.
        InputMessage input = bindParams(status, m_attachment, tra, statement, params);
        Ref<IMessageMetadata> outputMeta(statement->getOutputMetadata(&status));
        const QList<Column> columns = describeColumns(status, outputMeta.get());

        DeferredQuery result;
        wire::DataPacket& packet = result.packet;
        for (const Column& column : columns)
            packet.fields.append(column.field);
        Ref<IResultSet> cursor(statement->openCursor(&status, tra, input.meta.get(),
                                                     input.buffer.data(), outputMeta.get(), 0));
        // One buffer serves all rows. Each fetch overwrites it, so values are copied out before
        // the next.
        std::vector<unsigned char> row(outputMeta->getMessageLength(&status));
        // A negative maxRows means no limit. The count is tested before the fetch, so 0 answers
        // the field list alone and a limit of 10 never fetches an eleventh row.
        while ((maxRows < 0 || packet.rows.size() < maxRows) &&
               cursor->fetchNext(&status, row.data()) == IStatus::RESULT_OK) {
            wire::Row values;
            values.reserve(columns.size());
            for (const Column& column : columns) {
                // A null blob is not deferred; it goes through readValue and stays null instead of
                // becoming an empty value.
                if (deferBlobs && isDeferrable(column) &&
                    get<ISC_SHORT>(row.data(), column.nullOffset) == 0) {
                    const auto id = get<ISC_QUAD>(row.data(), column.offset);
                    quint64 key = 0;
                    std::memcpy(&key, &id, sizeof key);
                    // Both sizes are taken before anything is appended, so they are the indexes
                    // this value is about to get: the third column of the first row is recorded as
                    // row 0, column 2.
                    result.blobs.append({packet.rows.size(), values.size(), key,
                                         blobLength(status, m_attachment, tra, id)});
                    // Holds the column's place so that later values keep their positions.
                    values.append(wire::Value::fromBytes(QByteArray()));
                    continue;
                }
                values.append(readValue(status, m_attachment, tra, row.data(), column));
            }
            packet.rows.append(std::move(values));
        }
        // Closed before returning, so that a kept statement has no open cursor when it is used
        // again. close() frees the cursor, hence the release() after it.
        cursor->close(&status);
        (void)cursor.release();
        return result;
    });
}

quint64 Connection::execute(Transaction& transaction, const QString& sql,
                            const wire::ParamList& params) {
    return guarded([&] {
        Status status;
        ITransaction* tra = transaction.handle();
        // Prepared for this call only and released at its end, so it does not keep hold of the
        // tables it touches.
        Ref<IStatement> statement(
            m_attachment->prepare(&status, tra, 0, sql.toUtf8().constData(), SQL_DIALECT_V6, 0));
        InputMessage input = bindParams(status, m_attachment, tra, statement.get(), params);
        statement->execute(&status, tra, input.meta.get(), input.buffer.data(), nullptr, nullptr);
        // The number of rows this run changed, as the engine counts them.
        return static_cast<quint64>(statement->getAffectedRecords(&status));
    });
}

// Meant to be called from another thread while work runs on this attachment. The running call then
// fails with an engine error, which reaches its caller as a DatabaseError; a failure of the cancel
// itself is ignored.
void Connection::cancel() {
    CheckStatusWrapper status(master()->getStatus());
    m_attachment->cancelOperation(&status, fb_cancel_raise);
    status.dispose();
}

} // namespace appserver::db
