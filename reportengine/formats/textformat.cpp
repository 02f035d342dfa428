// Text form: the indented "object Name: TClass ... end" rendering of the
// component stream. Reading accepts what the usual writers produce; writing
// lays the text out as the designer tool's own converter does, ASCII only.

#include "reportengine/error.h"
#include "reportengine/formats/extendedfloat.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/formats/textcodecs.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <QStringList>
#include <QtEndian>

namespace reportengine {

namespace {

// Limit on nested objects and values together. The reader is recursive, so this bounds its stack
// use on deeply nested input.
constexpr int maxDepth = 256;
const QByteArray byteOrderMark = QByteArrayLiteral("\xEF\xBB\xBF");

// Shared by recognises and the reader, so the signature check and the grammar accept the same
// three opening words in any letter case.
bool isObjectKeyword(const QString& word) {
    return word.compare(u"object", Qt::CaseInsensitive) == 0 ||
           word.compare(u"inherited", Qt::CaseInsensitive) == 0 ||
           word.compare(u"inline", Qt::CaseInsensitive) == 0;
}

// Identifiers are ASCII in the usual writers; letters beyond ASCII are taken
// too, so names stored as UTF-8 in a binary stream survive the text form.
bool isIdentStart(QChar c) {
    return c == u'_' || c.isLetter();
}

bool isIdentChar(QChar c) {
    return c == u'_' || c.isLetterOrNumber();
}

// One encoding is chosen for the whole file. A byte order mark settles it as UTF-8; without one, a
// single invalid sequence, such as a lone 0xE9 before an ASCII letter, makes the entire text
// Windows-1252.
QString decodeTextFile(const QByteArray& bytes) {
    if (bytes.startsWith(byteOrderMark))
        return QString::fromUtf8(bytes.mid(byteOrderMark.size()));
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

// One lexical unit. The kind decides which of the other fields is filled: numbers keep their
// source text, because the target type is known only to the reader.
struct Token {
    enum Kind { End, Ident, Integer, Float, String, Binary, Symbol };
    Kind kind = End;
    QString text;      // identifier, number text, or the symbol
    QString string;    // decoded string value
    QByteArray binary; // decoded hex block
    QChar suffix;      // float kind: s, c, d or none

    // The kind is tested first because text is empty for End, String and Binary tokens, where
    // at(0) would be out of range.
    bool is(QChar symbol) const { return kind == Symbol && text.at(0) == symbol; }
    bool isWord(QStringView word) const {
        return kind == Ident && text.compare(word, Qt::CaseInsensitive) == 0;
    }
};

// Splits the text into tokens on demand, with one token of lookahead. The reader decides between
// grammar rules by peeking, so no rule may need to see two tokens ahead.
class Lexer {
public:
    explicit Lexer(QString text) : m_text(std::move(text)) {}

    // Scans at most once until next() takes the token, so repeated peeks are free. The reference
    // points at m_next and shows a different token after the next scan.
    const Token& peek() {
        if (!m_peeked) {
            m_next = scan();
            m_peeked = true;
        }
        return m_next;
    }

    Token next() {
        peek();
        m_peeked = false;
        return m_next;
    }

    // The reader's object and property path, for the location of errors.
    void setPath(const QStringList* path) { m_path = path; }

    // Reports the line the scanner has reached, which can be past the last consumed token if a
    // later one was already peeked. The path is joined at the moment of the throw, while the
    // reader's entries are still in place.
    [[noreturn]] void fail(const QString& reason) const {
        throw TemplateError(invalidTemplateMessage(), reason, m_line,
                            m_path ? m_path->join(u'.') : QString());
    }

private:
    // Past the end this yields a null QChar, which is no letter, digit or symbol, so the scanners
    // can look ahead without checking bounds.
    QChar at(qsizetype offset = 0) const {
        const qsizetype index = m_pos + offset;
        return index < m_text.size() ? m_text.at(index) : QChar();
    }
    bool atEnd() const { return m_pos >= m_text.size(); }

    // The only place where m_line advances. Other scanners must not step over a newline
    // themselves, or later errors would name the wrong line. CR is skipped uncounted, so CRLF
    // counts as one line.
    void skipBlanks() {
        while (!atEnd()) {
            const QChar c = at();
            if (c == u'\n')
                ++m_line;
            else if (c != u' ' && c != u'\t' && c != u'\r')
                return;
            ++m_pos;
        }
    }

    // The first character alone selects the scanner, except for '-', which needs a digit after it.
    // At the end of the text it returns the default token, whose kind is End, however often it is
    // called.
    Token scan() {
        skipBlanks();
        Token token;
        if (atEnd())
            return token;
        const QChar c = at();
        if (isIdentStart(c))
            return scanIdent(token);
        if (c.isDigit() || c == u'$' || (c == u'-' && at(1).isDigit()))
            return scanNumber(token);
        if (c == u'\'' || c == u'#')
            return scanString(token);
        if (c == u'{')
            return scanBinary(token);
        if (QStringView(u"=:[](),<>.+").contains(c)) {
            token.kind = Token::Symbol;
            token.text = c;
            ++m_pos;
            return token;
        }
        fail(QStringLiteral("caractere inesperado '%1'").arg(c));
    }

    Token scanIdent(Token token) {
        const qsizetype start = m_pos;
        while (!atEnd() && isIdentChar(at()))
            ++m_pos;
        token.kind = Token::Ident;
        token.text = m_text.mid(start, m_pos - start);
        return token;
    }

    // Returns how many digits were passed, so that callers can reject an empty run such as a bare
    // '$'.
    qsizetype skipDigits(bool hex = false) {
        const qsizetype start = m_pos;
        while (!atEnd() && (at().isDigit() || (hex && QStringView(u"abcdefABCDEF").contains(at()))))
            ++m_pos;
        return m_pos - start;
    }

    // Handles "$1F", "-12", "1.5", "2E-3" and suffixed forms such as "1.5s". A point, an exponent
    // or a suffix turns an Integer into a Float; the '$' stays in the text because integerValue
    // picks the base by it.
    Token scanNumber(Token token) {
        const qsizetype start = m_pos;
        token.kind = Token::Integer;
        if (at() == u'$') {
            ++m_pos;
            if (skipDigits(true) == 0)
                fail(QStringLiteral("número hexadecimal vazio"));
            token.text = m_text.mid(start, m_pos - start);
            return token;
        }
        if (at() == u'-')
            ++m_pos;
        skipDigits();
        if (at() == u'.') {
            ++m_pos;
            skipDigits();
            token.kind = Token::Float;
        }
        // An 'e' counts as an exponent only with a digit behind it, directly or after a sign. In
        // "12end" it does not, and the number is then rejected as malformed.
        const bool signedExponent = (at(1) == u'+' || at(1) == u'-') && at(2).isDigit();
        if ((at() == u'e' || at() == u'E') && (at(1).isDigit() || signedExponent)) {
            m_pos += signedExponent ? 2 : 1;
            skipDigits();
            token.kind = Token::Float;
        }
        // Cut out before the suffix is consumed, so the text holds just what the number parsers
        // accept.
        token.text = m_text.mid(start, m_pos - start);
        // The letter must end the word: "15c" is a currency literal, while "15cm" falls through to
        // the error below.
        if (QStringView(u"sScCdD").contains(at()) && !isIdentChar(at(1))) {
            token.suffix = at().toLower();
            token.kind = Token::Float;
            ++m_pos;
        } else if (isIdentChar(at())) {
            fail(QStringLiteral("número malformado"));
        }
        return token;
    }

    // A doubled quote stands for one: at the first of the pair the position moves on, and the
    // second is appended as an ordinary character, so 'a''b' gives a'b. A string cannot run past
    // its line.
    void scanQuoted(QString& value) {
        ++m_pos; // opening quote
        for (;;) {
            if (atEnd() || at() == u'\r' || at() == u'\n')
                fail(QStringLiteral("texto sem aspa final"));
            if (at() == u'\'') {
                if (at(1) != u'\'')
                    break;
                ++m_pos;
            }
            value += at();
            ++m_pos;
        }
        ++m_pos; // closing quote
    }

    void scanCharCode(QString& value) {
        ++m_pos; // '#'
        const bool hex = at() == u'$';
        if (hex)
            ++m_pos;
        const qsizetype start = m_pos;
        // At most eight digits are taken, so neither 99999999 nor $FFFFFFFF can overflow the
        // 32-bit conversion below; the Unicode limit is then checked on a true value.
        if (skipDigits(hex) == 0 || m_pos - start > 8)
            fail(QStringLiteral("código de caractere inválido"));
        const uint code = m_text.mid(start, m_pos - start).toUInt(nullptr, hex ? 16 : 10);
        // A code is a UTF-16 unit; larger values are taken as code points.
        if (code <= 0xFFFF)
            value += QChar(static_cast<char16_t>(code));
        else if (code <= 0x10FFFF)
            value += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        else
            fail(QStringLiteral("código de caractere fora do Unicode"));
    }

    // Quoted parts and character codes that touch form one token: 'A'#13#10'B' is a single
    // four-character string. A blank ends the token, and only '+' can join further text, in
    // readStringSum.
    Token scanString(Token token) {
        token.kind = Token::String;
        while (at() == u'\'' || at() == u'#') {
            if (at() == u'\'')
                scanQuoted(token.string);
            else
                scanCharCode(token.string);
        }
        return token;
    }

    Token scanBinary(Token token) {
        ++m_pos; // '{'
        QByteArray hex;
        for (;;) {
            // Blanks may stand anywhere between digits, even inside a byte, so a block can be
            // wrapped over many lines.
            skipBlanks();
            if (atEnd())
                fail(QStringLiteral("bloco binário sem '}'"));
            const QChar c = at();
            ++m_pos;
            if (c == u'}')
                break;
            if (!QStringView(u"0123456789abcdefABCDEF").contains(c))
                fail(QStringLiteral("dígito hexadecimal inválido"));
            hex += static_cast<char>(c.unicode());
        }
        // Checked here because fromHex gives no sign of an odd digit count.
        if (hex.size() % 2 != 0)
            fail(QStringLiteral("bloco binário com número ímpar de dígitos"));
        token.kind = Token::Binary;
        token.binary = QByteArray::fromHex(hex);
        return token;
    }

    QString m_text;
    qsizetype m_pos = 0;
    int m_line = 1;
    // Holds the lookahead while m_peeked is true; next() copies it out and only clears the flag.
    Token m_next;
    bool m_peeked = false;
    // Borrowed from the reader, which must outlive its use here. While it is null, errors carry an
    // empty path.
    const QStringList* m_path = nullptr;
};

// Fixes the byte order whatever the host's is, since StreamValue keeps floats as raw stream bytes.
// For example, 1.5 as a float gives 00 00 C0 3F.
template <typename T> QByteArray littleEndian(T value) {
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian<T>(value, bytes.data());
    return bytes;
}

// Recursive descent over the tokens, building the StreamObject tree. Each method starts with its
// opening token already consumed or passed in, and consumes its own closing one. The first error
// throws and ends the reading, so one instance serves one document.
class TextReader {
public:
    // The lexer keeps the address of m_path, so copying or moving a reader would leave the new
    // lexer pointing at the old reader's path.
    explicit TextReader(const QByteArray& bytes) : m_lexer(decodeTextFile(bytes)) {
        m_lexer.setPath(&m_path);
    }

    StreamDocument readDocument() {
        const Token keyword = m_lexer.next();
        if (keyword.kind != Token::Ident || !isObjectKeyword(keyword.text))
            fail(QStringLiteral("o texto não começa com object"));
        StreamDocument document;
        document.root = readObject(keyword);
        // Peeking also skips trailing blanks and newlines, so these are allowed after the last
        // end, but a second root object is not.
        if (m_lexer.peek().kind != Token::End)
            fail(QStringLiteral("texto depois do end final"));
        return document;
    }

private:
    [[noreturn]] void fail(const QString& reason) const { m_lexer.fail(reason); }

    // Consumes the token before testing it, so a caller that has an alternative must peek instead.
    Token expect(Token::Kind kind, const char* what) {
        Token token = m_lexer.next();
        if (token.kind != kind)
            fail(QStringLiteral("esperava %1").arg(QLatin1String(what)));
        return token;
    }

    void expectSymbol(QChar symbol) {
        if (!m_lexer.next().is(symbol))
            fail(QStringLiteral("esperava '%1'").arg(symbol));
    }

    // Pairs with a --m_depth on the normal return of readObject and readValue. A throw skips that,
    // which does no harm because the reader is then finished.
    void enter() {
        if (++m_depth > maxDepth)
            fail(QStringLiteral("aninhamento profundo demais"));
    }

    StreamValue readIntegerToken() {
        const Token token = m_lexer.next();
        if (token.kind != Token::Integer)
            fail(QStringLiteral("esperava um inteiro"));
        return integerValue(token);
    }

    // Hexadecimal is read as unsigned 64-bit and reinterpreted, so $FFFFFFFFFFFFFFFF becomes -1;
    // decimal must fit the signed range. The text carries no width, so fromInteger settles it from
    // the value alone.
    StreamValue integerValue(const Token& token) {
        bool ok = false;
        const qint64 value = token.text.startsWith(u'$')
                                 ? qint64(token.text.mid(1).toULongLong(&ok, 16))
                                 : token.text.toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("inteiro fora do intervalo"));
        return StreamValue::fromInteger(value);
    }

    // Takes the keyword already read, then "Name: TClass" or only "TClass", an optional
    // "[position]" and the body. Without a colon the single identifier is the class and the name
    // stays empty.
    StreamObject readObject(const Token& keyword) {
        enter();
        StreamObject object;
        std::uint8_t flags = 0;
        if (keyword.isWord(u"inherited"))
            flags |= FlagInherited;
        else if (keyword.isWord(u"inline"))
            flags |= FlagInline;
        const Token first = expect(Token::Ident, "nome ou classe");
        if (m_lexer.peek().is(u':')) {
            m_lexer.next();
            object.name = first.text.toUtf8();
            object.className = expect(Token::Ident, "classe").text.toUtf8();
        } else {
            object.className = first.text.toUtf8();
        }
        if (m_lexer.peek().is(u'[')) {
            m_lexer.next();
            object.childPosition = readIntegerToken();
            expectSymbol(u']');
            flags |= FlagChildPosition;
        }
        // Flags stay absent, not zero, for a plain object, as with a record that had no prefix.
        // "inherited" with a position gives 0x01 | 0x02 = 0x03.
        if (flags)
            object.flags = flags;
        // An unnamed object appears under its class, so that error paths have no empty step.
        m_path.append(decodeName(object.name.isEmpty() ? object.className : object.name));
        readObjectBody(object);
        m_path.removeLast();
        --m_depth;
        return object;
    }

    // Called just after an identifier was consumed; it looks at the following token without taking
    // it.
    bool startsProperty() {
        const Token& following = m_lexer.peek();
        return following.is(u'=') || following.is(u'.');
    }

    void readObjectBody(StreamObject& object) {
        for (;;) {
            const Token token = expect(Token::Ident, "propriedade, objeto ou end");
            // Tested before the keywords, so a property that happens to be called end or object is
            // still read as a property when '=' or '.' follows.
            if (startsProperty()) {
                // Properties and children are kept in separate vectors, so a property after a
                // child would lose its place; the order is enforced instead.
                if (!object.children.empty())
                    fail(QStringLiteral("propriedade depois de objeto filho"));
                object.properties.push_back(readProperty(token));
            } else if (token.isWord(u"end")) {
                return;
            } else if (isObjectKeyword(token.text)) {
                object.children.push_back(readObject(token));
            } else {
                fail(QStringLiteral("esperava '=' depois de %1").arg(token.text));
            }
        }
    }

    StreamProperty readProperty(const Token& first) {
        StreamProperty property;
        QString name = first.text;
        while (m_lexer.peek().is(u'.')) {
            m_lexer.next();
            name += u'.' + expect(Token::Ident, "nome depois de '.'").text;
        }
        property.name = name.toUtf8();
        // The dotted name is one path entry, pushed before the value is read so that errors inside
        // the value name this property.
        m_path.append(name);
        expectSymbol(u'=');
        property.value = readValue();
        m_path.removeLast();
        return property;
    }

    // Dispatches on the first token. Lists and collections come back here for their contents,
    // which is why the depth is counted here as well as in readObject.
    StreamValue readValue() {
        enter();
        const Token token = m_lexer.next();
        StreamValue value;
        switch (token.kind) {
        case Token::Integer:
            value = integerValue(token);
            break;
        case Token::Float:
            value = floatValue(token);
            break;
        case Token::String:
            value = StreamValue::fromString(readStringSum(token.string));
            break;
        case Token::Ident:
            value = identValue(token);
            break;
        case Token::Binary:
            value = StreamValue::fromBinary(token.binary);
            break;
        case Token::Symbol:
            value = structuredValue(token);
            break;
        case Token::End:
            fail(QStringLiteral("fim inesperado do texto"));
        }
        --m_depth;
        return value;
    }

    // Joins 'abc' + 'def' before the value is made, so that fromString chooses the string code
    // from the whole text and not from its first piece.
    QString readStringSum(QString text) {
        while (m_lexer.peek().is(u'+')) {
            m_lexer.next();
            text += expect(Token::String, "texto depois de '+'").string;
        }
        return text;
    }

    // The suffix selects the stored type: c Currency, s Single, d Date, and none an extended
    // value.
    StreamValue floatValue(const Token& token) {
        const QByteArray digits = token.text.toLatin1();
        if (token.suffix == u'c') {
            // A currency literal is the value scaled by 10000.
            bool ok = false;
            const qint64 scaled = token.text.toLongLong(&ok);
            StreamValue value;
            value.type = ValueType::Currency;
            // Whole literals keep all their digits: 15000c is stored as 15000, meaning 1.5. With a
            // point or exponent toLongLong fails and the number is rounded, so 15000.6c gives
            // 15001.
            value.integer = ok ? scaled : std::llround(parseFloat<long double>(digits));
            return value;
        }
        StreamValue value;
        if (token.suffix == u's') {
            value.type = ValueType::Single;
            value.bytes = littleEndian<float>(parseFloat<float>(digits));
        } else if (token.suffix == u'd') {
            value.type = ValueType::Date;
            value.bytes = littleEndian<double>(parseFloat<double>(digits));
        } else {
            value = StreamValue::fromExtended(parseFloat<long double>(digits));
        }
        return value;
    }

    // Parses straight into the target type, independently of the locale, and requires every
    // character to be used. Range errors that did consume all the text go to subnormal, which
    // tells underflow from overflow.
    template <typename T> T parseFloat(const QByteArray& digits) {
        T result{};
        const char* const last = digits.constData() + digits.size();
        const auto [end, error] = std::from_chars(digits.constData(), last, result);
        if (error == std::errc::result_out_of_range && end == last)
            result = subnormal<T>(digits); // from_chars reports underflow too
        else if (error != std::errc() || end != last)
            fail(QStringLiteral("número fora do intervalo"));
        return result;
    }

    // A value below the normal range (written, for one, for a denormal
    // extended value of a binary template) is read as the nearest subnormal;
    // only a value beyond the largest finite one is out of range. The C
    // locale is named so that the program's locale cannot change the
    // decimal point.
    template <typename T> T subnormal(const QByteArray& digits) {
        // Created on first use and kept for the life of the program, so it is never freed.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const long double value = strtold_l(digits.constData(), nullptr, cLocale);
        // 1e39 with suffix s is finite as a long double but above the largest float, so it fails;
        // 1e-40 passes and the cast rounds it to a float subnormal.
        if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<T>::max())
            fail(QStringLiteral("número fora do intervalo"));
        return T(value);
    }

    // The dotted name is put together before the comparison, so only a bare True, False, nil or
    // Null becomes a constant; True.Value stays an identifier. Letter case is ignored for the
    // constants and kept for identifiers.
    StreamValue identValue(const Token& token) {
        QString name = token.text;
        while (m_lexer.peek().is(u'.')) {
            m_lexer.next();
            name += u'.' + expect(Token::Ident, "nome depois de '.'").text;
        }
        StreamValue value;
        if (name.compare(u"True", Qt::CaseInsensitive) == 0)
            value.type = ValueType::True;
        else if (name.compare(u"False", Qt::CaseInsensitive) == 0)
            value.type = ValueType::False;
        else if (name.compare(u"nil", Qt::CaseInsensitive) == 0)
            value.type = ValueType::Nil;
        else if (name.compare(u"Null", Qt::CaseInsensitive) == 0)
            value.type = ValueType::Null;
        else
            value = StreamValue::fromIdent(name.toUtf8());
        return value;
    }

    StreamValue structuredValue(const Token& token) {
        if (token.is(u'['))
            return readSet();
        if (token.is(u'('))
            return readList();
        if (token.is(u'<'))
            return readCollection();
        fail(QStringLiteral("valor inesperado '%1'").arg(token.text));
    }

    StreamValue readSet() {
        std::vector<QByteArray> elements;
        // The empty set is handled apart because the loop below demands an element first. For the
        // same reason a comma before ']' is an error.
        if (m_lexer.peek().is(u']')) {
            m_lexer.next();
            return StreamValue::fromSet(elements);
        }
        for (;;) {
            elements.push_back(expect(Token::Ident, "elemento de conjunto").text.toUtf8());
            const Token separator = m_lexer.next();
            if (separator.is(u']'))
                return StreamValue::fromSet(std::move(elements));
            if (!separator.is(u','))
                fail(QStringLiteral("esperava ',' ou ']'"));
        }
    }

    StreamValue readList() {
        StreamValue list;
        list.type = ValueType::List;
        // Elements follow one another without separators. If the text ends first, the lookahead is
        // End, and readValue reports it instead of looping.
        while (!m_lexer.peek().is(u')')) {
            StreamValue element = readValue();
            // The binary form ends a list at a Null code, so a list cannot hold one.
            if (element.type == ValueType::Null)
                fail(QStringLiteral("Null dentro de lista"));
            list.list.push_back(std::move(element));
        }
        m_lexer.next();
        return list;
    }

    // Reads "<item ... end item ... end>" after the '<'; "<>" gives an empty collection. End of
    // text is not the word item, so an unclosed collection fails here.
    StreamValue readCollection() {
        StreamValue collection;
        collection.type = ValueType::Collection;
        while (!m_lexer.peek().is(u'>')) {
            if (!m_lexer.next().isWord(u"item"))
                fail(QStringLiteral("esperava item"));
            collection.items.push_back(readCollectionItem());
        }
        m_lexer.next();
        return collection;
    }

    // Starts after the word item. The optional "[n]" becomes orderIndex, which otherwise stays
    // absent. Unlike an object body, an item takes properties only, so a nested object is an
    // error.
    CollectionItem readCollectionItem() {
        CollectionItem item;
        if (m_lexer.peek().is(u'[')) {
            m_lexer.next();
            item.orderIndex = readIntegerToken();
            expectSymbol(u']');
        }
        for (;;) {
            const Token token = expect(Token::Ident, "propriedade ou end");
            if (startsProperty())
                item.properties.push_back(readProperty(token));
            else if (token.isWord(u"end"))
                return item;
            else
                fail(QStringLiteral("esperava '=' depois de %1").arg(token.text));
        }
    }

    Lexer m_lexer;
    // Grows and shrinks with readObject and readProperty; the lexer reads it through its pointer
    // when it reports an error.
    QStringList m_path;
    int m_depth = 0;
};

} // namespace

// Checks only the opening word, after the optional mark and the same blanks the lexer skips. A
// true result is no promise that read will succeed.
bool TextTemplateFormat::recognises(const QByteArray& bytes) const {
    qsizetype pos = bytes.startsWith(byteOrderMark) ? byteOrderMark.size() : 0;
    while (pos < bytes.size() && QByteArrayView(" \t\r\n").contains(bytes.at(pos)))
        ++pos;
    qsizetype end = pos;
    // The cast matters: isalpha is undefined for negative values, which bytes above 0x7F may have
    // as plain char.
    while (end < bytes.size() && (std::isalpha(static_cast<unsigned char>(bytes.at(end)))))
        ++end;
    // The whole run of letters is compared, so "objects" is refused; empty input yields an empty
    // word and false.
    return isObjectKeyword(QString::fromLatin1(bytes.mid(pos, end - pos)));
}

// A new reader for each call keeps position, path and depth out of the shared format object.
StreamDocument TextTemplateFormat::read(const QByteArray& bytes) const {
    return TextReader(bytes).readDocument();
}

} // namespace reportengine
