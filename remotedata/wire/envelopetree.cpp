/*
 * Turns envelope bytes into an Element tree and decodes Base64 content found in it. parse() looks
 * for the large element in the raw bytes, reads a shortened copy with a mark where the content
 * was, and reads the whole envelope instead when that mark is not met exactly once. The Document
 * keeps byte offsets that count in the original envelope, so callers must pass those same bytes,
 * unchanged, to the decoding functions. takeBase64Content() uses up the envelope when it decodes
 * cut content, so it must come last.
 */
#include "envelopetree.h"

#include "attributeguard.h"
#include "base64.h"
#include "error.h"
#include "lexical.h"

#include <cstring>
#include <QBuffer>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace wire::envelope {

namespace {

constexpr QByteArrayView kCutMarkTarget = "content-cut";
constexpr QByteArrayView kCutMark = "<?content-cut?>";
constexpr int kMaxDepth = 32; // envelopes are four or five levels deep

bool isXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Index of the '>' closing the tag whose name ends before `from`, stepping
// over quoted attribute values (they may hold '>'); -1 when there is none.
qsizetype endOfTag(const QByteArray& document, qsizetype from) {
    // The quote character currently open, or 0. Only the same character closes it, so an
    // apostrophe inside double quotes is plain text.
    char quote = 0;
    for (qsizetype i = from; i < document.size(); ++i) {
        const char c = document[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i;
        } else if (c == '<') {
            // A '<' outside quotes cannot occur in a well-formed tag. The caller then gives up the
            // cut and leaves the verdict to the full parse.
            return -1;
        }
    }
    return -1;
}

// Start of the start tag "<name" or "<prefix:name" whose name begins at
// `namePos`; -1 when `namePos` does not start a tag name.
qsizetype tagOpening(const QByteArray& document, qsizetype namePos) {
    qsizetype at = namePos - 1;
    if (at < 0)
        return -1;
    if (document[at] == ':') {
        // Walks back over the prefix: in "<s:return" the name begins at 3, the walk stops at 1 and
        // the step after it lands on the '<' at 0.
        while (at > 0 && document[at - 1] != '<' && document[at - 1] != '>' &&
               !isXmlBlank(document[at - 1]) && document[at - 1] != '/')
            --at;
        at -= 1;
        // An end tag leaves `at` on its '/', and "<:name" has an empty prefix; neither counts as
        // an opening.
        if (at < 0 || document[at] != '<' || at + 1 == namePos - 1)
            return -1;
        return at;
    }
    return document[at] == '<' ? at : -1;
}

// Byte range of the plain character content of the first start tag named
// `localName`, when that content holds no markup and no references.
std::optional<std::pair<qsizetype, qsizetype>> plainContentRange(const QByteArray& document,
                                                                 QByteArrayView localName) {
    for (qsizetype from = 0;;) {
        const qsizetype namePos = document.indexOf(localName, from);
        if (namePos < 0)
            return std::nullopt;
        // A hit may lie in text, in an end tag or within a longer name, so the search resumes one
        // character later.
        from = namePos + 1;
        const qsizetype nameEnd = namePos + localName.size();
        const qsizetype opening = tagOpening(document, namePos);
        if (opening < 0 || nameEnd >= document.size())
            continue;
        const char next = document[nameEnd];
        // Keeps "return" from matching the start of "returnCode".
        if (next != '>' && next != '/' && !isXmlBlank(next))
            continue;
        const qsizetype close = endOfTag(document, nameEnd);
        if (close < 0 || document[close - 1] == '/')
            return std::nullopt; // empty element: nothing worth cutting
        const qsizetype begin = close + 1;
        const qsizetype end = document.indexOf('<', begin);
        if (end < 0)
            return std::nullopt;
        // The content is plain only if the first '<' after it begins the matching end tag, prefix
        // included: "<s:return>AAAA</s:return>" gives the range 10 to 14. An '&' rules the cut out
        // because references need the XML reader to expand them.
        const QByteArray endTag = "</" + document.mid(opening + 1, nameEnd - opening - 1);
        if (!document.sliced(end).startsWith(endTag) ||
            std::memchr(document.constData() + begin, '&', std::size_t(end - begin)) != nullptr)
            return std::nullopt;
        return std::pair{begin, end};
    }
}

class TreeReader {
public:
    TreeReader(const QByteArray& document, bool cutMarkExpected)
        : m_cutMarkExpected(cutMarkExpected) {
        m_buffer.setData(document);
        m_buffer.open(QIODevice::ReadOnly);
        m_xml.setDevice(&m_buffer);
    }

    Element read() {
        Element root;
        if (m_xml.readNextStartElement())
            root = readElement(1);
        // Reading on past the root lets the reader check what follows it, so faults behind the
        // root element are reported too.
        while (!m_xml.atEnd())
            m_xml.readNext();
        if (m_xml.hasError())
            throw Error(
                u"is not well-formed XML: %1 (line %2, column %3)"_s.arg(m_xml.errorString())
                    .arg(m_xml.lineNumber())
                    .arg(m_xml.columnNumber()));
        return root;
    }

    int cutMarks() const { return m_cutMarks; }

private:
    Element readElement(int depth) {
        // The function calls itself for each child, so this limit also bounds the call stack. The
        // root is level 1, and level 33 is refused.
        if (depth > kMaxDepth)
            throw Error(u"is nested more than %1 levels deep"_s.arg(kMaxDepth));
        Element element;
        element.namespaceUri = m_xml.namespaceUri().toString();
        element.name = m_xml.name().toString();
        for (const QXmlStreamAttribute& attribute : m_xml.attributes())
            element.attributes.append({attribute.name().toString(), attribute.value().toString()});
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                element.children.push_back(readElement(depth + 1));
                break;
            case QXmlStreamReader::Characters:
                // Text can arrive in several pieces, split by comments, CDATA sections or child
                // elements, so it is appended.
                element.text += m_xml.text();
                break;
            case QXmlStreamReader::ProcessingInstruction:
                // On a full parse the flag is off and an instruction of this name is ignored, so
                // holdsCutContent is not set in a Document that has no cut range.
                if (m_cutMarkExpected &&
                    m_xml.processingInstructionTarget() == QLatin1StringView(kCutMarkTarget)) {
                    element.holdsCutContent = true;
                    ++m_cutMarks;
                }
                break;
            case QXmlStreamReader::EndElement:
                return element;
            default:
                break;
            }
        }
        return element; // the reader's error is reported by read()
    }

    const bool m_cutMarkExpected;
    // Declared before m_xml, so the buffer outlives the reader that draws from it.
    QBuffer m_buffer;
    QXmlStreamReader m_xml;
    int m_cutMarks = 0;
};

} // namespace

// Namespaces are not compared, and the first match wins. The pointer leads into the children
// vector and holds only while that vector is unchanged.
const Element* Element::child(QStringView localName) const {
    for (const Element& element : children) {
        if (element.name == localName)
            return &element;
    }
    return nullptr;
}

const Element* Element::firstChildElement() const {
    return children.empty() ? nullptr : &children.front();
}

// An attribute that is present but empty gives an empty string, unlike an absent one.
std::optional<QString> Element::attribute(QStringView localName) const {
    for (const auto& [name, value] : attributes) {
        if (name == localName)
            return value;
    }
    return std::nullopt;
}

Document parse(const QByteArray& envelope, QByteArrayView largeElement) {
    if (hasCrowdedElement(envelope))
        throw Error(u"has an element with more than %1 attributes"_s.arg(kMaxAttributesPerElement));
    if (!largeElement.isEmpty()) {
        if (const auto range = plainContentRange(envelope, largeElement)) {
            QByteArray cut;
            cut.reserve(envelope.size() - (range->second - range->first) + kCutMark.size());
            cut.append(QByteArrayView(envelope).first(range->first))
                .append(kCutMark)
                .append(QByteArrayView(envelope).sliced(range->second));
            try {
                TreeReader reader(cut, true);
                Element root = reader.read();
                // No mark is met when, for instance, the cut fell inside a comment or CDATA
                // section; a second one means the envelope has such an instruction of its own. The
                // tree is then dropped and the envelope read whole.
                if (reader.cutMarks() == 1)
                    return Document{std::move(root), range->first, range->second};
            } catch (const Error&) {
                // Not well-formed: the full parse below reports the fault
                // with the envelope's own line and column.
            }
        }
    }
    return Document{TreeReader(envelope, false).read()};
}

std::optional<QByteArray> decodeBase64Content(const Document& document, const QByteArray& envelope,
                                              const Element& element) {
    if (element.holdsCutContent) {
        // A view into the envelope, since the cut element's own text holds nothing of the content.
        const QByteArrayView raw(envelope.constData() + document.cutBegin,
                                 document.cutEnd - document.cutBegin);
        return lexical::decodeBase64(raw, true);
    }
    return lexical::decodeBase64(QStringView(element.text), true);
}

std::optional<QByteArray> takeBase64Content(const Document& document, QByteArray& envelope,
                                            const Element& element) {
    if (!element.holdsCutContent)
        return decodeBase64Content(document, envelope, element);
    // Moving adds no second owner, so data() need not copy a buffer that was unshared. On failure
    // the text is gone as well, because decoding overwrites it.
    QByteArray buffer = std::move(envelope);
    const std::optional<qsizetype> length = base64::decodeInPlace(
        buffer.data(), document.cutBegin, document.cutEnd - document.cutBegin);
    if (!length)
        return std::nullopt;
    buffer.truncate(*length);
    buffer.squeeze(); // gives back the tail of the allocation without a copy
    return buffer;
}

} // namespace wire::envelope
