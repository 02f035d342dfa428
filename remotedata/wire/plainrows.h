#pragma once

// The rows of a data packet in their plain form, read straight from the
// UTF-8 bytes.
//
// A packet of large blobs is almost all ROW attributes. QXmlStreamReader
// would turn each of them into UTF-16 character by character before the
// Base64 of a blob is even looked at; here a row's attributes are found as
// byte ranges and only the short texts become QStrings. The plain form is
// what writers produce: whitespace between ROW elements, each ROW empty
// (<ROW .../>), attribute names of ASCII letters, digits, '_', '.' and '-',
// values quoted, holding no raw tab, line break or other control character,
// references only to the five predefined entities or to characters. Anything
// else is left to the XML reader, which then reads the whole packet.

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>

namespace wire::plainrows {

// The bytes between the end of the <ROWDATA> start tag and the last
// "</ROWDATA", when the part of the document before them holds only
// elements (no comment, CDATA, document type, or processing instruction
// other than the XML declaration) and so cannot hide where ROWDATA is.
struct Region {
    qsizetype begin = 0;
    qsizetype end = 0;
};
std::optional<Region> findRegion(const QByteArray& document);

// The same start, judged on the first bytes of a document as they arrive:
// NeedMore until the <ROWDATA> start tag is whole.
struct RegionStart {
    enum class Verdict { Found, NeedMore, NotPlain };
    Verdict verdict = Verdict::NeedMore;
    qsizetype begin = 0;
};
RegionStart findRegionStart(const QByteArray& document);

struct Attribute {
    QByteArrayView name;
    QByteArrayView value; // as written between the quotes
};

// Steps through the ROW elements of a region.
class RowWalker {
public:
    explicit RowWalker(QByteArrayView region) : m_text(region) {}

    enum class Step { Row, End, NotPlain };
    // The next row's attributes, in the order written.
    Step next(QList<Attribute>& attributes);

private:
    char at(qsizetype index) const { return index < m_text.size() ? m_text[index] : '\0'; }
    void skipBlanks();
    bool readAttribute(QList<Attribute>& attributes);

    QByteArrayView m_text;
    qsizetype m_pos = 0;
};

// The text an attribute value stands for, references replaced; nullopt when
// the value is not in the plain form (or not well-formed).
std::optional<QString> attributeText(QByteArrayView value);

} // namespace wire::plainrows
