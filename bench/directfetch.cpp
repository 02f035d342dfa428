/*
 * Fills and reads the RELATORIOS table through Firebird's object interface, one attachment and one
 * transaction per call. insertLayouts and fetchLayouts share the same path: attach, start a
 * transaction, prepare, then move values through Message buffers whose layout comes from the
 * prepared statement. Blob contents travel apart from the row, which carries only a blob id.
 * Firebird errors surface as FbException by way of Status, and both entry points rethrow them as
 * std::runtime_error, so callers need no Firebird types.
 */
#include "directfetch.h"

#include <firebird/Interface.h>
#include <memory>
#include <QRandomGenerator>
#include <stdexcept>

using namespace Firebird;

namespace bench {

namespace {

IMaster* master() {
    static IMaster* const instance = fb_get_master_interface();
    return instance;
}

// Owns the status object that Firebird calls report into. The wrapper does not free it by itself,
// hence the destructor, and a copy would dispose of the same object twice.
class Status : public ThrowStatusWrapper {
public:
    Status() : ThrowStatusWrapper(master()->getStatus()) {}
    ~Status() { dispose(); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
};

std::string messageOf(const FbException& exception) {
    char text[2048] = {};
    // The buffer starts zeroed and its last byte is withheld, so the text stays terminated even
    // when a long message is cut.
    master()->getUtilInterface()->formatStatus(text, sizeof text - 1, exception.getStatus());
    return text;
}

IAttachment* attach(Status& status, const QString& databasePath) {
    IXpbBuilder* dpb =
        master()->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
    // Makes the connection exchange text as UTF-8, which matches the toUtf8() bytes the callers
    // bind.
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    IAttachment* attachment = master()->getDispatcher()->attachDatabase(
        &status, databasePath.toLocal8Bit().constData(), dpb->getBufferLength(&status),
        dpb->getBuffer(&status));
    // The attach call reads the builder's own buffer, so the builder may go only after it. The
    // caller must detach the returned attachment.
    dpb->dispose();
    return attachment;
}

// Creates a new blob and stores its id in *id, which callers point into a message buffer. Empty
// input still yields a blob, with no segments.
void writeBlob(Status& status, IAttachment* attachment, ITransaction* transaction, ISC_QUAD* id,
               const QByteArray& bytes) {
    IBlob* blob = attachment->createBlob(&status, transaction, id, 0, nullptr);
    constexpr qsizetype kSegment = 32768;
    for (qsizetype at = 0; at < bytes.size(); at += kSegment) {
        // A segment's length must fit in 16 bits, so the bytes go in pieces: 70000 bytes become
        // 32768, 32768 and 4464.
        const auto length = static_cast<unsigned>(std::min(kSegment, bytes.size() - at));
        blob->putSegment(&status, length, bytes.constData() + at);
    }
    blob->close(&status);
}

QByteArray readBlob(Status& status, IAttachment* attachment, ITransaction* transaction,
                    ISC_QUAD* id) {
    IBlob* blob = attachment->openBlob(&status, transaction, id, 0, nullptr);
    QByteArray bytes;
    char buffer[65535];
    for (;;) {
        unsigned length = 0;
        const int result = blob->getSegment(&status, sizeof buffer, buffer, &length);
        // RESULT_SEGMENT means the buffer filled before the segment ended, so its bytes count too
        // and the next call continues the segment. The pieces are joined without regard to segment
        // boundaries.
        if (result != IStatus::RESULT_OK && result != IStatus::RESULT_SEGMENT)
            break;
        bytes.append(buffer, length);
    }
    blob->close(&status);
    return bytes;
}

// A message buffer laid out as the statement's metadata says.
class Message {
public:
    // Takes over the metadata reference, which the destructor releases. The status is only
    // borrowed and must outlive the message.
    Message(Status& status, IMessageMetadata* metadata)
        : m_status(status), m_metadata(metadata), m_buffer(metadata->getMessageLength(&status)) {}
    ~Message() { m_metadata->release(); }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    IMessageMetadata* metadata() const { return m_metadata; }
    unsigned char* data() { return m_buffer.data(); }

    void setText(unsigned field, const QByteArray& text) {
        unsigned char* at = fieldData(field);
        const unsigned capacity = m_metadata->getLength(&m_status, field);
        // Text longer than the column is cut to its capacity without an error.
        const auto length = static_cast<ISC_USHORT>(std::min<qsizetype>(text.size(), capacity));
        // A VARCHAR field holds a two-byte length and then the bytes; a CHAR field has no length
        // and is padded with spaces. "A" is thus stored as length 1 plus one byte, or as "A"
        // followed by blanks.
        if (m_metadata->getType(&m_status, field) == SQL_VARYING) {
            std::memcpy(at, &length, sizeof length);
            std::memcpy(at + sizeof length, text.constData(), length);
        } else {
            std::memset(at, ' ', capacity);
            std::memcpy(at, text.constData(), length);
        }
        setNull(field, false);
    }
    QByteArray text(unsigned field) {
        if (isNull(field))
            return {};
        const unsigned char* at = fieldData(field);
        if (m_metadata->getType(&m_status, field) == SQL_VARYING) {
            ISC_USHORT length = 0;
            std::memcpy(&length, at, sizeof length);
            return QByteArray(reinterpret_cast<const char*>(at + sizeof length), length);
        }
        // A CHAR value comes back at full width, trailing spaces included.
        return QByteArray(reinterpret_cast<const char*>(at),
                          m_metadata->getLength(&m_status, field));
    }
    // Reads four bytes without looking at the null flag, so the column must be a 32-bit integer.
    ISC_LONG integer(unsigned field) {
        ISC_LONG value = 0;
        std::memcpy(&value, fieldData(field), sizeof value);
        return value;
    }
    ISC_QUAD* blobId(unsigned field) { return reinterpret_cast<ISC_QUAD*>(fieldData(field)); }
    void setNull(unsigned field, bool null) {
        // Firebird keeps each field's null flag as a separate short in the same buffer: -1 for
        // null, 0 for a value.
        const short flag = null ? -1 : 0;
        std::memcpy(m_buffer.data() + m_metadata->getNullOffset(&m_status, field), &flag,
                    sizeof flag);
    }
    bool isNull(unsigned field) {
        short flag = 0;
        std::memcpy(&flag, m_buffer.data() + m_metadata->getNullOffset(&m_status, field),
                    sizeof flag);
        return flag != 0;
    }

private:
    unsigned char* fieldData(unsigned field) {
        return m_buffer.data() + m_metadata->getOffset(&m_status, field);
    }

    Status& m_status;
    IMessageMetadata* m_metadata;
    std::vector<unsigned char> m_buffer;
};

QByteArray randomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // Seeding with the size makes the content repeatable: equal sizes give identical bytes, in
    // each row and on each run.
    QRandomGenerator generator(static_cast<quint32>(size));
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    return bytes;
}

} // namespace

void insertLayouts(const QString& databasePath, const QString& type, int count, int fileBytes) {
    Status status;
    try {
        IAttachment* attachment = attach(status, databasePath);
        ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
        IStatement* statement =
            attachment->prepare(&status, transaction, 0,
                                "insert into RELATORIOS (IDRELATORIO, NOME, TIPO, ARQUIVO, STATUS) "
                                "values (next value for GEN_IDRELATORIO, ?, ?, ?, ?)",
                                SQL_DIALECT_V6, 0);
        Message input(status, statement->getInputMetadata(&status));
        for (int i = 0; i < count; ++i) {
            // Field numbers follow the question marks, not the column list: the id comes from the
            // generator, so 0 is NOME, 1 TIPO, 2 ARQUIVO and 3 STATUS.
            input.setText(0, "Layout de teste " + QByteArray::number(i));
            input.setText(1, type.toUtf8());
            // The blob is written and closed before execute, which then sends its id with the row.
            // One message serves all rows, each overwriting the last.
            writeBlob(status, attachment, transaction, input.blobId(2), randomBytes(fileBytes));
            input.setNull(2, false);
            input.setText(3, "A");
            statement->execute(&status, transaction, input.metadata(), input.data(), nullptr,
                               nullptr);
        }
        // Goes from the inside out: the statement, then the transaction, whose commit makes all
        // the rows permanent together, then the attachment, which cannot detach while a
        // transaction is open.
        statement->free(&status);
        transaction->commit(&status);
        attachment->detach(&status);
    } catch (const FbException& exception) {
        throw std::runtime_error(messageOf(exception));
    }
}

QList<LayoutRow> fetchLayouts(const QString& databasePath, const QString& type) {
    Status status;
    QList<LayoutRow> rows;
    try {
        IAttachment* attachment = attach(status, databasePath);
        ITransaction* transaction = attachment->startTransaction(&status, 0, nullptr);
        IStatement* statement =
            attachment->prepare(&status, transaction, 0,
                                "select IDRELATORIO, NOME, TIPO, ARQUIVO, STATUS from RELATORIOS "
                                "WHERE STATUS='A' AND TIPO=? ORDER BY NOME",
                                SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        Message input(status, statement->getInputMetadata(&status));
        Message output(status, statement->getOutputMetadata(&status));
        input.setText(0, type.toUtf8());
        IResultSet* cursor = statement->openCursor(&status, transaction, input.metadata(),
                                                   input.data(), output.metadata(), 0);
        // Each fetch overwrites the output buffer, so the values are copied into the row first.
        // Anything but RESULT_OK ends the loop.
        while (cursor->fetchNext(&status, output.data()) == IStatus::RESULT_OK) {
            LayoutRow row;
            row.id = output.integer(0);
            row.name = output.text(1);
            row.type = output.text(2);
            // A null blob has no id to open, so the file stays empty. Reading happens here because
            // the id is valid in this transaction and lost at the next fetch.
            if (!output.isNull(3))
                row.file = readBlob(status, attachment, transaction, output.blobId(3));
            row.status = output.text(4);
            rows.append(std::move(row));
        }
        cursor->close(&status);
        statement->free(&status);
        transaction->commit(&status);
        attachment->detach(&status);
    } catch (const FbException& exception) {
        throw std::runtime_error(messageOf(exception));
    }
    return rows;
}

} // namespace bench
