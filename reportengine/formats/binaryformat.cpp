// Binary form: "TPF0" followed by one object record (see the component
// stream notes in the design folder).

#include "reportengine/error.h"
#include "reportengine/formats/extendedfloat.h"
#include "reportengine/formats/templateformat.h"

#include <QStringList>
#include <QtEndian>

namespace reportengine {

namespace {

const QByteArray signature = QByteArrayLiteral("TPF0");

// Deeper nesting than this is taken as a corrupt stream rather than risking
// the stack on hostile input; real templates nest a few dozen levels at most.
constexpr int maxDepth = 256;

// Reader and writer both take fixed widths from here, so the two sides agree on them. Kinds with a
// length prefix, an end marker or no payload give 0; callers ask only about fixed-width types.
int payloadSize(ValueType type) {
    switch (type) {
    case ValueType::Int8:
        return 1;
    case ValueType::Int16:
        return 2;
    case ValueType::Int32:
    case ValueType::Single:
        return 4;
    case ValueType::Int64:
    case ValueType::Currency:
    case ValueType::Date:
    case ValueType::Double:
        return 8;
    case ValueType::Extended:
        return extendedSize;
    default:
        return 0;
    }
}

// Recursive descent over one byte array: readObject calls readProperty, which calls readValue, and
// a collection value leads back to readProperty through its items. m_pos is the next unread byte,
// and need() checks the remaining length before data is touched. A failure throws at once without
// unwinding m_depth or m_path, so a reader must not be used again after one.
class BinaryReader {
public:
    explicit BinaryReader(const QByteArray& data) : m_data(data) {}

    StreamDocument readDocument() {
        if (!m_data.startsWith(signature))
            fail(QStringLiteral("assinatura TPF0 ausente"));
        m_pos = signature.size();
        StreamDocument document;
        document.root = readObject();
        // Whatever follows the root object is kept as it is, and the writer appends it again, so
        // reading and rewriting a document does not lose it.
        document.trailingBytes = m_data.mid(m_pos);
        return document;
    }

private:
    // Uses m_pos as the error offset, so callers that have already consumed the offending byte
    // step back first. The path holds the names of the objects and properties being read; list
    // elements and collection items add no segment to it.
    [[noreturn]] void fail(const QString& reason) const {
        throw TemplateError(invalidTemplateMessage(), reason, m_pos, m_path.join(u'.'));
    }

    // Compares against what is left instead of adding count to m_pos, so a huge count cannot
    // overflow the sum. With 10 bytes and m_pos at 7, a count of 3 passes and 4 fails; 0 passes
    // even at the end.
    void need(qint64 count) const {
        if (count < 0 || count > m_data.size() - m_pos)
            fail(QStringLiteral("fim inesperado: esperava %1 bytes, restam %2")
                     .arg(count)
                     .arg(m_data.size() - m_pos));
    }

    quint8 peekByte() const {
        need(1);
        return static_cast<quint8>(m_data.at(m_pos));
    }

    quint8 readByte() {
        const quint8 byte = peekByte();
        ++m_pos;
        return byte;
    }

    // The length is checked before the copy, so a corrupt count fails here instead of yielding a
    // shortened array.
    QByteArray readBytes(qint64 count) {
        need(count);
        QByteArray bytes = m_data.mid(m_pos, count);
        m_pos += count;
        return bytes;
    }

    QByteArray readShortString() { return readBytes(readByte()); }

    quint32 readCount() {
        need(4);
        const auto count = qFromLittleEndian<quint32>(m_data.constData() + m_pos);
        m_pos += 4;
        return count;
    }

    // Widens to 64 bits with the sign kept: the byte FE read with size 1 and the bytes FE FF read
    // with size 2 both give -2. The default branch is the 8-byte case, used for Int64 and
    // Currency.
    std::int64_t readSigned(int size) {
        need(size);
        const char* at = m_data.constData() + m_pos;
        m_pos += size;
        switch (size) {
        case 1:
            return static_cast<qint8>(*at);
        case 2:
            return qFromLittleEndian<qint16>(at);
        case 4:
            return qFromLittleEndian<qint32>(at);
        default:
            return qFromLittleEndian<qint64>(at);
        }
    }

    // A child position or collection order index: an integer of any width.
    StreamValue readInt() {
        StreamValue value;
        value.type = static_cast<ValueType>(readByte());
        if (!value.isInteger()) {
            // Step back so that the reported offset is that of the type code itself.
            --m_pos;
            fail(QStringLiteral("inteiro esperado, tipo %1").arg(static_cast<int>(value.type)));
        }
        value.integer = readSigned(payloadSize(value.type));
        return value;
    }

    // Objects and values share this counter. An object with a list property of plain numbers
    // reaches depth 3: the object, the list and each number in turn. Every successful return must
    // be matched by leave(), or siblings would add up as if they were nested.
    void enter() {
        if (++m_depth > maxDepth)
            fail(QStringLiteral("aninhamento profundo demais"));
    }
    void leave() { --m_depth; }

    StreamObject readObject() {
        enter();
        StreamObject object;
        // A high nibble of F marks an optional prefix with flags in the low nibble, so F2 gives
        // flags 2. Any other byte, such as 05, is already the length of the class name and is only
        // peeked at, leaving it for readShortString.
        if ((peekByte() & 0xF0) == 0xF0) {
            object.flags = readByte() & 0x0F;
            if (*object.flags & FlagChildPosition)
                object.childPosition = readInt();
        }
        object.className = readShortString();
        if (object.className.isEmpty())
            fail(QStringLiteral("nome de classe vazio"));
        object.name = readShortString();
        // Pushed only once both names are known, so an error inside them is reported under the
        // parent's path. Unnamed objects appear by class.
        m_path.append(QString::fromUtf8(object.name.isEmpty() ? object.className : object.name));
        // A zero byte ends the properties, as it would otherwise be the length of an empty name.
        // The children end the same way, because a class name cannot be empty. Each marker is then
        // skipped by hand; if it is missing, peekByte fails at the end of the data.
        while (peekByte() != 0)
            object.properties.push_back(readProperty());
        ++m_pos;
        while (peekByte() != 0)
            object.children.push_back(readObject());
        ++m_pos;
        m_path.removeLast();
        leave();
        return object;
    }

    StreamProperty readProperty() {
        StreamProperty property;
        property.name = readShortString();
        m_path.append(QString::fromUtf8(property.name));
        property.value = readValue();
        m_path.removeLast();
        return property;
    }

    std::vector<StreamProperty> readPropertiesUntilEnd() {
        std::vector<StreamProperty> properties;
        while (peekByte() != 0)
            properties.push_back(readProperty());
        ++m_pos;
        return properties;
    }

    // The type code decides which field of the value is filled: integer, bytes, list, names or
    // items. Null, False, True and Nil are complete with the code alone.
    StreamValue readValue() {
        enter();
        StreamValue value;
        value.type = static_cast<ValueType>(readByte());
        switch (value.type) {
        case ValueType::Null:
        case ValueType::False:
        case ValueType::True:
        case ValueType::Nil:
            break;
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
        case ValueType::Currency:
            // Currency stays a raw scaled integer here; StreamValue::toFloat does the division.
            value.integer = readSigned(payloadSize(value.type));
            break;
        case ValueType::Extended:
        case ValueType::Single:
        case ValueType::Date:
        case ValueType::Double:
            // Floats are kept as their stored bytes, so writing them back involves no conversion
            // or rounding.
            value.bytes = readBytes(payloadSize(value.type));
            break;
        case ValueType::String:
        case ValueType::Ident:
            value.bytes = readShortString();
            break;
        case ValueType::Binary:
        case ValueType::LString:
        case ValueType::Utf8String:
            value.bytes = readBytes(readCount());
            break;
        case ValueType::WString:
            // The count is in 2-byte units. It is widened before doubling, since a count of
            // 0x80000000 doubled in 32 bits would wrap to 0.
            value.bytes = readBytes(qint64{readCount()} * 2);
            break;
        case ValueType::List:
            while (peekByte() != 0)
                value.list.push_back(readValue());
            ++m_pos;
            break;
        case ValueType::Set:
            // The empty string that ends a set is consumed by readShortString, so there is no
            // marker left to skip as there is for lists and collections.
            for (QByteArray element = readShortString(); !element.isEmpty();
                 element = readShortString())
                value.names.push_back(element);
            break;
        case ValueType::Collection:
            while (peekByte() != 0)
                value.items.push_back(readCollectionItem());
            ++m_pos;
            break;
        default:
            --m_pos;
            fail(QStringLiteral("tipo de valor desconhecido %1").arg(static_cast<int>(value.type)));
        }
        leave();
        return value;
    }

    CollectionItem readCollectionItem() {
        CollectionItem item;
        // The order index is optional. An item that starts with the List code has none, and
        // anything else must be an integer followed by that code.
        if (peekByte() != static_cast<quint8>(ValueType::List))
            item.orderIndex = readInt();
        if (readByte() != static_cast<quint8>(ValueType::List))
            fail(QStringLiteral("item de coleção sem marcador de lista"));
        item.properties = readPropertiesUntilEnd();
        return item;
    }

    // Held by reference, so the array must outlive the reader; BinaryTemplateFormat::read uses the
    // reader only within one call.
    const QByteArray& m_data;
    qint64 m_pos = 0;
    int m_depth = 0;
    QStringList m_path;
};

// Mirrors BinaryReader step by step, so a change to the layout must be made in both. Many of its
// checks refuse data that could be written but would be read back as something else, such as an
// empty name that looks like an end marker. A failure throws before any output is returned.
class BinaryWriter {
public:
    QByteArray writeDocument(const StreamDocument& document) {
        m_out = signature;
        writeObject(document.root);
        m_out += document.trailingBytes;
        return m_out;
    }

private:
    // The offset here is the number of bytes produced so far.
    [[noreturn]] void fail(const QString& reason) const {
        throw TemplateError(invalidTemplateMessage(), reason, m_out.size(), m_path.join(u'.'));
    }

    void writeByte(quint8 byte) { m_out.append(static_cast<char>(byte)); }

    void writeShortString(const QByteArray& text) {
        if (text.size() > 255)
            fail(QStringLiteral("nome com mais de 255 bytes"));
        writeByte(static_cast<quint8>(text.size()));
        m_out += text;
    }

    void writeCount(qsizetype count) {
        if (count > std::numeric_limits<quint32>::max())
            fail(QStringLiteral("valor grande demais"));
        char buffer[4];
        qToLittleEndian<quint32>(static_cast<quint32>(count), buffer);
        m_out.append(buffer, 4);
    }

    // Keeps the low bytes of the 64-bit form: -2 with size 2 becomes FE FF. The value has to fit
    // the given size, as the upper bytes are dropped.
    void writeSigned(std::int64_t value, int size) {
        char buffer[8];
        qToLittleEndian<qint64>(value, buffer); // little-endian: the low bytes come first
        m_out.append(buffer, size);
    }

    void writeFixed(const QByteArray& bytes, int size) {
        if (bytes.size() != size)
            fail(QStringLiteral("número com tamanho errado"));
        m_out += bytes;
    }

    void writeObject(const StreamObject& object) {
        if (object.flags) {
            writeByte(0xF0 | (*object.flags & 0x0F));
            if (*object.flags & FlagChildPosition) {
                if (!object.childPosition || !object.childPosition->isInteger())
                    fail(QStringLiteral("posição de filho ausente"));
                // Writes the type code and then the integer, which is just what readInt expects
                // after the flags.
                writeValue(*object.childPosition);
            }
        }
        if (object.className.isEmpty())
            fail(QStringLiteral("nome de classe vazio"));
        // With no prefix, a length byte of F0 or more would be read back as one.
        if (!object.flags && object.className.size() >= 0xF0)
            fail(QStringLiteral("nome de classe com 240 bytes ou mais"));
        writeShortString(object.className);
        writeShortString(object.name);
        m_path.append(QString::fromUtf8(object.name.isEmpty() ? object.className : object.name));
        writeProperties(object.properties);
        for (const StreamObject& child : object.children)
            writeObject(child);
        // Ends the children; writeProperties has already ended the properties. An unnamed object
        // of class "A" with no prefix, properties or children is therefore 01 41 00 00 00.
        writeByte(0);
        m_path.removeLast();
    }

    void writeProperties(const std::vector<StreamProperty>& properties) {
        for (const StreamProperty& property : properties) {
            // The zero length of an empty name would be read as the end of the properties.
            if (property.name.isEmpty())
                fail(QStringLiteral("propriedade sem nome"));
            m_path.append(QString::fromUtf8(property.name));
            writeShortString(property.name);
            writeValue(property.value);
            m_path.removeLast();
        }
        writeByte(0);
    }

    void writeValue(const StreamValue& value) {
        writeByte(static_cast<quint8>(value.type));
        switch (value.type) {
        case ValueType::Null:
        case ValueType::False:
        case ValueType::True:
        case ValueType::Nil:
            break;
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
        case ValueType::Currency:
            writeSigned(value.integer, payloadSize(value.type));
            break;
        case ValueType::Extended:
        case ValueType::Single:
        case ValueType::Date:
        case ValueType::Double:
            writeFixed(value.bytes, payloadSize(value.type));
            break;
        case ValueType::String:
        case ValueType::Ident:
            writeShortString(value.bytes);
            break;
        case ValueType::Binary:
        case ValueType::LString:
        case ValueType::Utf8String:
            writeCount(value.bytes.size());
            m_out += value.bytes;
            break;
        case ValueType::WString:
            if (value.bytes.size() % 2 != 0)
                fail(QStringLiteral("texto UTF-16 com número ímpar de bytes"));
            // The count is in UTF-16 units, so 6 bytes are written with a count of 3.
            writeCount(value.bytes.size() / 2);
            m_out += value.bytes;
            break;
        case ValueType::List:
            for (const StreamValue& element : value.list) {
                // Inside a list the Null code is the end marker.
                if (element.type == ValueType::Null)
                    fail(QStringLiteral("Null não cabe numa lista"));
                writeValue(element);
            }
            writeByte(0);
            break;
        case ValueType::Set:
            for (const QByteArray& element : value.names) {
                // An empty element would end the set early when read back.
                if (element.isEmpty())
                    fail(QStringLiteral("elemento de conjunto vazio"));
                writeShortString(element);
            }
            writeByte(0);
            break;
        case ValueType::Collection:
            for (const CollectionItem& item : value.items)
                writeCollectionItem(item);
            writeByte(0);
            break;
        default:
            fail(QStringLiteral("tipo de valor desconhecido %1").arg(static_cast<int>(value.type)));
        }
    }

    void writeCollectionItem(const CollectionItem& item) {
        if (item.orderIndex)
            writeValue(*item.orderIndex);
        writeByte(static_cast<quint8>(ValueType::List));
        writeProperties(item.properties);
    }

    QByteArray m_out;
    QStringList m_path;
};

} // namespace

// Looks at the signature only, so a true result does not mean that read() will succeed.
bool BinaryTemplateFormat::recognises(const QByteArray& bytes) const {
    return bytes.startsWith(signature);
}

StreamDocument BinaryTemplateFormat::read(const QByteArray& bytes) const {
    return BinaryReader(bytes).readDocument();
}

QByteArray BinaryTemplateFormat::write(const StreamDocument& document) const {
    return BinaryWriter().writeDocument(document);
}

} // namespace reportengine
