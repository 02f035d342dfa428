#pragma once

// A small element tree of a SOAP envelope, built with QXmlStreamReader.
//
// An envelope may carry one Base64 element of a hundred megabytes or more
// (the `return` of a fetch, the `Delta` of an apply). Before parsing, that
// element's content is cut out of a copy of the envelope and a processing
// instruction is left in its place; the reader checks the structure of what
// remains, and the content is decoded later straight from the envelope's
// bytes. Thus the large text never becomes a QString. When the content is
// not plain character data (comments, CDATA, references), or the cut did not
// land as a processing instruction in an element, the whole envelope is
// parsed as it stands instead.

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>
#include <vector>

namespace wire::envelope {

struct Element {
    QString namespaceUri;
    QString name;                                  // local name
    QList<std::pair<QString, QString>> attributes; // local name, value
    QString text;                                  // the character data directly inside
    bool holdsCutContent = false;
    std::vector<Element> children;

    const Element* child(QStringView localName) const;
    const Element* firstChildElement() const;
    std::optional<QString> attribute(QStringView localName) const;
};

struct Document {
    Element root;
    qsizetype cutBegin = -1; // byte range of the cut content in the envelope
    qsizetype cutEnd = -1;
};

// Parses `envelope`, cutting out the content of the first element whose
// local name is `largeElement` (none when empty). Throws wire::Error with a
// predicate to put after the message's subject ("is not well-formed XML: ...")
// when the envelope cannot be read.
Document parse(const QByteArray& envelope, QByteArrayView largeElement);

// The Base64 content of `element` decoded (white space ignored), or nullopt
// when it is not Base64.
std::optional<QByteArray> decodeBase64Content(const Document& document, const QByteArray& envelope,
                                              const Element& element);

// The same, decoded in place in the envelope's own buffer when `element`
// holds the cut content, so a large answer is never held twice. The envelope
// is left empty; a buffer shared with another QByteArray is copied first.
std::optional<QByteArray> takeBase64Content(const Document& document, QByteArray& envelope,
                                            const Element& element);

} // namespace wire::envelope
