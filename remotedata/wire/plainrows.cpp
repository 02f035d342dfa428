/*
 * Picks the rows out of a packet's bytes without an XML parser, accepting one simple form and
 * giving up on anything else. findRegionStart() locates the first byte after the ROWDATA start
 * tag, even while the document is still growing, and findRegion() adds the end once the closing
 * tag is there. RowWalker then steps through the text row by row and collects raw attribute names
 * and values. attributeText() turns a raw value into a string, or refuses it.
 */
#include "plainrows.h"

#include <cstring>
#include <QStringDecoder>

namespace wire::plainrows {

namespace {

constexpr QByteArrayView kRowDataStart = "<ROWDATA";
constexpr QByteArrayView kRowDataEnd = "</ROWDATA";
// Also the beginning of "<ROWDATA" and of any longer name; next() sorts those out by asking for a
// blank or "/>" right after it.
constexpr QByteArrayView kRowStart = "<ROW";
constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Narrower than XML: a name with a colon or a non-ASCII letter is not matched, which makes its row
// NotPlain.
bool isNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Where the markup may begin: after a byte order mark and the XML
// declaration, which ends at the first "?>" whatever it holds.
qsizetype afterDeclaration(const QByteArray& document) {
    const qsizetype start = document.startsWith(kUtf8Bom) ? 3 : 0;
    if (!QByteArrayView(document).sliced(start).startsWith("<?xml"))
        return start;
    const qsizetype end = document.indexOf("?>", start);
    // -1 means that the declaration has begun but not yet ended. Bytes that stop inside "<?xml"
    // itself give the start position instead, which does no harm: no ROWDATA tag can be found yet,
    // so the verdict is still NeedMore.
    return end < 0 ? -1 : end + 2;
}

// True when every '<' in [from, to) opens an element or an end tag.
bool onlyElements(const QByteArray& document, qsizetype from, qsizetype to) {
    // Comments, CDATA sections, a DOCTYPE and processing instructions all start with "<!" or "<?".
    // Any of them could contain the text "<ROWDATA" without it being a tag.
    for (qsizetype at = document.indexOf('<', from); at >= 0 && at < to;
         at = document.indexOf('<', at + 1)) {
        const char next = at + 1 < document.size() ? document[at + 1] : '\0';
        if (next == '!' || next == '?')
            return false;
    }
    return true;
}

// Index of the '>' ending the start tag whose name ends at `from`, stepping
// over quoted attribute values; -1 when the tag does not end in '>', -2 when
// the bytes end before the tag does.
qsizetype endOfStartTag(const QByteArray& document, qsizetype from) {
    char quote = 0;
    for (qsizetype i = from; i < document.size(); ++i) {
        const char c = document[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            // A '>' inside quotes never gets here, so a="x>y" does not end the tag. A self-closing
            // <ROWDATA/> gives -1, as it has no rows to walk.
            return document[i - 1] == '/' ? -1 : i;
        } else if (c == '<') {
            return -1;
        }
    }
    return -2;
}

// The XML 1.0 character range; it refuses references such as &#0; and the surrogate &#xD800;.
bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// &#N; or &#xH; of a character XML allows.
std::optional<char32_t> characterReference(QByteArrayView digits) {
    const bool hex = digits.startsWith('x');
    const QByteArrayView number = hex ? digits.sliced(1) : digits;
    // Eight digits at most keep the sum within 32 bits: the largest hexadecimal number is
    // FFFFFFFF. For x41 the loop gives 4 * 16 + 1 = 65, the letter A.
    if (number.isEmpty() || number.size() > 8)
        return std::nullopt;
    char32_t code = 0;
    for (char c : number) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        code = code * (hex ? 16 : 10) + char32_t(digit);
    }
    return isXmlChar(code) ? std::optional(code) : std::nullopt;
}

std::optional<char32_t> referencedCharacter(QByteArrayView name) {
    if (name == "amp")
        return U'&';
    if (name == "lt")
        return U'<';
    if (name == "gt")
        return U'>';
    if (name == "quot")
        return U'"';
    if (name == "apos")
        return U'\'';
    if (name.startsWith('#'))
        return characterReference(name.sliced(1));
    // Any other entity would need a declaration in a DTD, so the value is left to the XML reader.
    return std::nullopt;
}

void appendUtf8(QByteArray& out, char32_t c) {
    out.append(QString::fromUcs4(&c, 1).toUtf8());
}

// The value with its references replaced, still UTF-8; nullopt for a raw
// control character (tabs and line breaks included: the XML reader turns
// those into blanks), a '<' or a reference this form does not take.
std::optional<QByteArray> expandReferences(QByteArrayView value, bool& ascii) {
    QByteArray out;
    // Enough for the whole result, since a reference is longer than the UTF-8 character it stands
    // for.
    out.reserve(value.size());
    ascii = true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        const auto byte = static_cast<unsigned char>(c);
        // Applies to raw bytes only: a line break written as &#10; goes through the reference
        // branch below and is kept.
        if (byte < 0x20 || c == '<')
            return std::nullopt;
        if (byte >= 0x80)
            ascii = false;
        if (c != '&') {
            out.append(c);
            continue;
        }
        const qsizetype end = value.indexOf(';', i + 1);
        const auto character =
            end < 0 ? std::nullopt : referencedCharacter(value.sliced(i + 1, end - i - 1));
        if (!character)
            return std::nullopt;
        // A reference such as &#233; is ASCII in the source but not once replaced, so the flag
        // must follow the character too.
        if (*character >= 0x80)
            ascii = false;
        appendUtf8(out, *character);
        // Stops on the ';' and lets the loop step past it. In "a&lt;b" the reference starts at 1
        // and ends at 4, so the next byte read is the b at 5.
        i = end;
    }
    return out;
}

// Strict UTF-8; U+FFFE and U+FFFF, which XML does not allow, are refused too.
std::optional<QString> fromUtf8(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of holding it for a next
    // call; ConvertInitialBom keeps a leading U+FEFF as part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    // Decoding happens on conversion to QString, so the result must be stored as one before
    // hasError() is asked.
    QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar(0xFFFE)) || text.contains(QChar(0xFFFF)))
        return std::nullopt;
    return text;
}

} // namespace

// NeedMore asks for another try with more bytes, while NotPlain is final, as later bytes cannot
// change what was seen.
RegionStart findRegionStart(const QByteArray& document) {
    const qsizetype markup = afterDeclaration(document);
    if (markup < 0)
        return {RegionStart::Verdict::NeedMore};
    const qsizetype start = document.indexOf(kRowDataStart, markup);
    const qsizetype nameEnd = start + kRowDataStart.size();
    // One byte beyond the name is needed to tell <ROWDATA> from a longer name such as <ROWDATAX>.
    if (start < 0 || nameEnd >= document.size())
        return {RegionStart::Verdict::NeedMore};
    if (!(isBlank(document[nameEnd]) || document[nameEnd] == '>'))
        return {RegionStart::Verdict::NotPlain};
    const qsizetype tagEnd = endOfStartTag(document, nameEnd);
    if (tagEnd == -2)
        return {RegionStart::Verdict::NeedMore};
    if (tagEnd < 0 || !onlyElements(document, markup, tagEnd))
        return {RegionStart::Verdict::NotPlain};
    return {RegionStart::Verdict::Found, tagEnd + 1};
}

std::optional<Region> findRegion(const QByteArray& document) {
    const RegionStart start = findRegionStart(document);
    if (start.verdict != RegionStart::Verdict::Found)
        return std::nullopt;
    // The last closing tag counts, so the document should be complete. The test below also covers
    // a missing tag, as -1 is less than any begin.
    const qsizetype end = document.lastIndexOf(kRowDataEnd);
    if (end < start.begin)
        return std::nullopt;
    return Region{start.begin, end};
}

void RowWalker::skipBlanks() {
    while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
        ++m_pos;
}

// After NotPlain the position may stand inside the row and the list may hold its first attributes,
// so neither describes a whole row.
RowWalker::Step RowWalker::next(QList<Attribute>& attributes) {
    attributes.clear();
    skipBlanks();
    if (m_pos == m_text.size())
        return Step::End;
    if (!m_text.sliced(m_pos).startsWith(kRowStart))
        return Step::NotPlain;
    m_pos += kRowStart.size();
    // Each attribute is preceded by a blank; the element ends with "/>".
    for (;;) {
        const bool separated = isBlank(at(m_pos));
        skipBlanks();
        // Needs no blank before it, so <ROW/> is a row with an empty attribute list.
        if (at(m_pos) == '/' && at(m_pos + 1) == '>') {
            m_pos += 2;
            return Step::Row;
        }
        // Attributes that touch, as in A="1"B="2", are refused, as XML requires a blank between
        // them.
        if (!separated || !readAttribute(attributes))
            return Step::NotPlain;
    }
}

bool RowWalker::readAttribute(QList<Attribute>& attributes) {
    const qsizetype nameStart = m_pos;
    if (!isNameStart(at(m_pos)))
        return false;
    while (isNameChar(at(m_pos)))
        ++m_pos;
    const qsizetype nameEnd = m_pos;
    // The quote must directly follow the '=', so blanks around the sign make the row NotPlain.
    const char quote = at(m_pos + 1);
    if (at(m_pos) != '=' || (quote != '"' && quote != '\''))
        return false;
    const qsizetype valueStart = m_pos + 2;
    // Searches for the same quote that opened the value, so the other kind may occur inside. The
    // content is not examined here; attributeText() does that.
    const void* close = valueStart < m_text.size()
                            ? std::memchr(m_text.data() + valueStart, quote,
                                          std::size_t(m_text.size() - valueStart))
                            : nullptr;
    if (close == nullptr)
        return false;
    const qsizetype valueEnd = static_cast<const char*>(close) - m_text.data();
    attributes.append(Attribute{m_text.sliced(nameStart, nameEnd - nameStart),
                                m_text.sliced(valueStart, valueEnd - valueStart)});
    m_pos = valueEnd + 1;
    return true;
}

std::optional<QString> attributeText(QByteArrayView value) {
    bool ascii = true;
    const std::optional<QByteArray> expanded = expandReferences(value, ascii);
    if (!expanded)
        return std::nullopt;
    // Pure ASCII reads the same in Latin-1 and UTF-8, so the strict decoder is needed only for the
    // rest.
    if (ascii)
        return QString::fromLatin1(*expanded);
    return fromUtf8(*expanded);
}

} // namespace wire::plainrows
