// Writer of the text form. Layout: two blanks per level, CRLF line ends,
// ASCII only (other characters as #n UTF-16 code units), long strings split
// into pieces of 64 characters, binary blocks of 32 bytes a line.

#include "reportengine/error.h"
#include "reportengine/formats/extendedfloat.h"
#include "reportengine/formats/templateformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

namespace reportengine {

namespace {

constexpr qsizetype longStringChunk = 64;
constexpr qsizetype inlineBinaryLimit = 32;
constexpr qsizetype binaryBytesPerLine = 32;
const QByteArray lineEnd = QByteArrayLiteral("\r\n");

QByteArray indentation(int level) {
    return QByteArray(level * 2, ' ');
}

// A chunk of text as quoted pieces and #n codes, e.g. 'Relat'#243'rio'.
QByteArray stringLiteral(QStringView text) {
    if (text.isEmpty())
        return QByteArrayLiteral("''");
    QByteArray out;
    bool quoted = false;
    for (QChar c : text) {
        const char16_t code = c.unicode();
        const bool printable = code >= 32 && code <= 126;
        if (printable != quoted) {
            out += '\'';
            quoted = printable;
        }
        if (!printable)
            out += '#' + QByteArray::number(code);
        else if (code == u'\'')
            out += "''";
        else
            out += static_cast<char>(code);
    }
    if (quoted)
        out += '\'';
    return out;
}

// Shortest text that reads back as the same value, always with a point or an
// exponent so that it is not taken for an integer.
template <typename T> QByteArray shortestFloat(T value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, result.ptr - buffer);
    if (!text.contains('.') && !text.contains('e'))
        text += ".0";
    return text;
}

// Names and identifiers are written bare, so only what the reader takes back
// as one (dotted) identifier may be written; anything else would make a
// text that no longer reads: every part between dots starts with a letter or
// '_' and goes on with letters, digits and '_'. The name must be whole UTF-8
// (one bad byte would make the reader take the whole file for Windows-1252),
// and it is decoded as the reader will see it in the middle of a line: a
// leading byte-order mark is a character of it, not something to skip.
bool isWritableName(const QByteArray& name, bool dotted) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(name);
    if (decoder.hasError())
        return false;
    const QStringList parts = dotted ? text.split(u'.') : QStringList{text};
    return std::all_of(parts.begin(), parts.end(), [](const QString& part) {
        return !part.isEmpty() && (part.front() == u'_' || part.front().isLetter()) &&
               std::all_of(part.begin(), part.end(),
                           [](QChar c) { return c == u'_' || c.isLetterOrNumber(); });
    });
}

class TextWriter {
public:
    QByteArray writeDocument(const StreamDocument& document) {
        writeObject(document.root, 0);
        return m_out;
    }

private:
    [[noreturn]] void fail(const QString& reason) const {
        throw TemplateError(invalidTemplateMessage(), reason, -1, m_path.join(u'.'));
    }

    void writeLine(int level, const QByteArray& content) {
        m_out += indentation(level) + content + lineEnd;
    }

    static QByteArray objectKeyword(const StreamObject& object) {
        if (object.hasFlag(FlagInline))
            return QByteArrayLiteral("inline");
        if (object.hasFlag(FlagInherited))
            return QByteArrayLiteral("inherited");
        return QByteArrayLiteral("object");
    }

    QByteArray checkedName(const QByteArray& name, bool dotted) {
        if (!isWritableName(name, dotted))
            fail(QStringLiteral("o nome '%1' não cabe na forma texto").arg(decodeName(name)));
        return name;
    }

    // The reader takes True, False, nil and Null, in any case, for the values
    // of those names, so an identifier spelled so has no text of its own.
    QByteArray checkedIdent(const QByteArray& ident) {
        static const QByteArrayList valueWords = {"true", "false", "nil", "null"};
        if (valueWords.contains(ident.toLower()))
            fail(QStringLiteral("o identificador '%1' seria lido como valor")
                     .arg(QString::fromUtf8(ident)));
        return checkedName(ident, true);
    }

    void writeObject(const StreamObject& object, int level) {
        QByteArray header = objectKeyword(object) + ' ';
        if (!object.name.isEmpty())
            header += checkedName(object.name, false) + ": ";
        header += checkedName(object.className, false);
        if (object.hasFlag(FlagChildPosition) && object.childPosition)
            header += " [" + QByteArray::number(object.childPosition->integer) + ']';
        writeLine(level, header);
        m_path.append(QString::fromUtf8(object.name.isEmpty() ? object.className : object.name));
        for (const StreamProperty& property : object.properties)
            writeLine(level + 1, propertyText(property, level + 1));
        for (const StreamObject& child : object.children)
            writeObject(child, level + 1);
        m_path.removeLast();
        writeLine(level, "end");
    }

    QByteArray propertyText(const StreamProperty& property, int level) {
        m_path.append(QString::fromUtf8(property.name));
        const QByteArray value = valueText(property.value, level);
        m_path.removeLast();
        // A long string starts on the next line: no blank before the line end.
        return checkedName(property.name, true) + (value.startsWith(lineEnd) ? " =" : " = ") +
               value;
    }

    // The value as it follows "Name = "; continuation lines carry their own
    // indentation, and the text ends without a line end.
    QByteArray valueText(const StreamValue& value, int level) {
        switch (value.type) {
        case ValueType::Null:
            return QByteArrayLiteral("Null");
        case ValueType::False:
            return QByteArrayLiteral("False");
        case ValueType::True:
            return QByteArrayLiteral("True");
        case ValueType::Nil:
            return QByteArrayLiteral("nil");
        case ValueType::Int8:
        case ValueType::Int16:
        case ValueType::Int32:
        case ValueType::Int64:
            return QByteArray::number(qint64{value.integer});
        case ValueType::Currency:
            return QByteArray::number(qint64{value.integer}) + 'c';
        case ValueType::Extended:
        case ValueType::Single:
        case ValueType::Date:
        case ValueType::Double:
            return floatText(value);
        case ValueType::String:
        case ValueType::LString:
        case ValueType::WString:
        case ValueType::Utf8String:
            return stringText(value.toText(), level, true);
        case ValueType::Ident:
            return checkedIdent(value.bytes);
        case ValueType::Set:
            return setText(value);
        case ValueType::Binary:
            return binaryText(value.bytes, level);
        case ValueType::List:
            return listText(value, level);
        case ValueType::Collection:
            return collectionText(value, level);
        }
        fail(QStringLiteral("tipo de valor desconhecido %1").arg(static_cast<int>(value.type)));
    }

    QByteArray floatText(const StreamValue& value) {
        const long double number = value.toFloat();
        if (!std::isfinite(number))
            fail(QStringLiteral("infinito ou NaN não cabe na forma texto"));
        switch (value.type) {
        case ValueType::Single:
            return shortestFloat(static_cast<float>(number)) + 's';
        case ValueType::Date:
            return shortestFloat(static_cast<double>(number)) + 'd';
        case ValueType::Double:
            return shortestFloat(static_cast<double>(number));
        default:
            return shortestFloat(number);
        }
    }

    // Strings longer than one piece: inside a property they start on a new
    // line one level deeper; inside a list they stay on the element's line.
    QByteArray stringText(const QString& text, int level, bool breakFirst) {
        if (text.size() <= longStringChunk)
            return stringLiteral(text);
        QByteArray out;
        const int pieceLevel = breakFirst ? level + 1 : level;
        for (qsizetype start = 0; start < text.size(); start += longStringChunk) {
            if (start > 0)
                out += " +" + lineEnd + indentation(pieceLevel);
            else if (breakFirst)
                out += lineEnd + indentation(pieceLevel);
            out += stringLiteral(QStringView(text).mid(start, longStringChunk));
        }
        return out;
    }

    QByteArray setText(const StreamValue& value) {
        QByteArray out = "[";
        for (std::size_t i = 0; i < value.names.size(); ++i)
            out += (i ? ", " : "") + checkedName(value.names[i], false);
        return out + ']';
    }

    static QByteArray binaryText(const QByteArray& data, int level) {
        if (data.size() < inlineBinaryLimit)
            return '{' + data.toHex().toUpper() + '}';
        QByteArray out = "{";
        for (qsizetype start = 0; start < data.size(); start += binaryBytesPerLine)
            out += lineEnd + indentation(level + 1) +
                   data.mid(start, binaryBytesPerLine).toHex().toUpper();
        return out + '}';
    }

    QByteArray listText(const StreamValue& value, int level) {
        if (value.list.empty())
            return QByteArrayLiteral("()");
        QByteArray out = "(";
        for (const StreamValue& element : value.list) {
            const QByteArray text = element.isString()
                                        ? stringText(element.toText(), level + 1, false)
                                        : valueText(element, level + 1);
            out += lineEnd + indentation(level + 1) + text;
        }
        return out + ')';
    }

    QByteArray collectionText(const StreamValue& value, int level) {
        if (value.items.empty())
            return QByteArrayLiteral("<>");
        QByteArray out = "<";
        for (const CollectionItem& item : value.items) {
            out += lineEnd + indentation(level + 1) + "item";
            if (item.orderIndex)
                out += " [" + QByteArray::number(qint64{item.orderIndex->integer}) + ']';
            for (const StreamProperty& property : item.properties)
                out += lineEnd + indentation(level + 2) + propertyText(property, level + 2);
            out += lineEnd + indentation(level + 1) + "end";
        }
        return out + '>';
    }

    QByteArray m_out;
    QStringList m_path;
};

} // namespace

QByteArray TextTemplateFormat::write(const StreamDocument& document) const {
    return TextWriter().writeDocument(document);
}

} // namespace reportengine
