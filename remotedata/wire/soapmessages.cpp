/*
 * Builds the SOAP 1.1 envelopes of the fetch and save operations and takes them apart again, for
 * client and server alike. Writing goes through one template that puts the envelope around
 * whatever children a callback appends. Reading parses the bytes into a tree, finds the element
 * inside the Body, and fills a plain struct from its children. The large Base64 element is decoded
 * from the envelope's bytes together with that tree, so the two have to belong together; some
 * readers overwrite those bytes to avoid a second buffer. A fetch answer can also be kept as head,
 * raw packet and tail, and be encoded piece by piece while it is sent.
 */
#include "soapmessages.h"

#include "base64.h"
#include "envelopetree.h"
#include "error.h"
#include "xmlwriting.h"

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace wire {

namespace {

using envelope::Element;

// Latin-1 views of the header's char arrays, so that they compare with the parsed QStrings without
// a conversion. The writers append the char arrays themselves.
const QLatin1StringView kSoapNs{kSoapNamespace};
const QLatin1StringView kServiceNs{kServiceNamespace};

// Byte views, because the writers append them to UTF-8 text. Readers wrap them in
// QLatin1StringView to compare, which holds only while the names stay ASCII.
constexpr QByteArrayView kGetRecords = "SAS_GetRecords";
constexpr QByteArrayView kApplyUpdates = "SAS_ApplyUpdates";
constexpr QByteArrayView kGetRecordsResponse = "SAS_GetRecordsResponse";
constexpr QByteArrayView kApplyUpdatesResponse = "SAS_ApplyUpdatesResponse";

// ---------------------------------------------------------------------------
// Writing

// Envelope, Body and the operation element around the children `body` writes.
template <typename WriteChildren>
QByteArray envelopeFor(QByteArrayView operation, qsizetype sizeHint, WriteChildren writeChildren) {
    QByteArray out;
    // The 512 bytes are for the markup and the short elements. This is a starting capacity, not a
    // limit: longer text makes the array grow.
    out.reserve(sizeHint + 512);
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<soap:Envelope xmlns:soap=\"")
        .append(kSoapNamespace)
        .append("\"><soap:Body><m:")
        .append(operation)
        .append(" xmlns:m=\"")
        .append(kServiceNamespace)
        .append("\">");
    // The callback runs between the operation's start and end tags, so it must append complete
    // child elements and nothing else. If it throws, the half-written text is dropped with this
    // local array.
    writeChildren(out);
    out.append("</m:").append(operation).append("></soap:Body></soap:Envelope>");
    return out;
}

void appendIntElement(QByteArray& out, QByteArrayView name, int value) {
    out.append('<').append(name).append('>');
    out.append(QByteArray::number(value));
    out.append("</").append(name).append('>');
}

// Without bytes the element is written in its empty form, <Delta/>, and never left out, so a
// reader that requires the element still finds it.
void appendBase64Element(QByteArray& out, QByteArrayView name, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        out.append('<').append(name).append("/>");
        return;
    }
    out.append('<').append(name).append('>');
    xml::appendBase64(out, bytes);
    out.append("</").append(name).append('>');
}

// No list and an empty list are different: the first writes nothing, the second an empty Params
// element. paramsFrom gives them back as nullopt and as an empty list.
void appendParams(QByteArray& out, const std::optional<ParamList>& params) {
    if (!params)
        return;
    out.append("<Params>");
    for (const Param& param : *params) {
        out.append("<Param");
        xml::appendAttribute(out, "name", param.name);
        xml::appendAttribute(out, "dataType", toString(param.dataType));
        xml::appendAttribute(out, "paramType", toString(param.kind));
        // A null is carried by the attribute and has no text. An empty string must not take this
        // path, or it would come back as null.
        if (param.value.isNull()) {
            out.append(" null=\"true\"/>");
            continue;
        }
        out.append('>');
        // A value that cannot be written as text raises an error that does not know its parameter,
        // so the name is added here on the way out.
        try {
            xml::appendElementText(out, paramValueToText(param));
        } catch (const Error& error) {
            throw Error(u"Parameter '%1': %2"_s.arg(param.name, error.message()));
        }
        out.append("</Param>");
    }
    out.append("</Params>");
}

// ---------------------------------------------------------------------------
// Reading

// Who wrote the envelope, for the messages: "request" or "server's answer".
struct Reading {
    // Subject of every message: "request" and the problem "has no SOAP Body" give "The request has
    // no SOAP Body". Problems passed to fail() therefore start with a verb.
    QString what;

    [[noreturn]] void fail(const QString& problem) const {
        throw Error(u"The %1 %2"_s.arg(what, problem));
    }
};

// Parses the envelope and rewords a parse error so that it says whose envelope it was. The
// largeElement argument names the element whose content is later decoded from the same bytes, so
// callers keep them unchanged until then.
envelope::Document parseEnvelope(const QByteArray& bytes, QByteArrayView largeElement,
                                 const Reading& reading) {
    try {
        return envelope::parse(bytes, largeElement);
    } catch (const Error& error) {
        reading.fail(error.message());
    }
}

// Names an element for messages as {namespace}name, since a wrong namespace is otherwise
// invisible: a GetX from the service's namespace reads {urn:IAppServerSOAP}GetX.
QString describeElement(const Element& element) {
    if (element.namespaceUri.isEmpty())
        return element.name;
    return u"{%1}%2"_s.arg(element.namespaceUri, element.name);
}

// The one element inside soap:Body.
const Element& bodyContent(const Element& root, const Reading& reading) {
    // Name and namespace must both match; the prefix the sender chose plays no part. The returned
    // reference points into the tree under root, so the document has to outlive it.
    if (root.name != u"Envelope" || root.namespaceUri != kSoapNs)
        reading.fail(
            u"is not a SOAP 1.1 envelope (its root element is '%1')"_s.arg(describeElement(root)));
    const Element* body = root.child(u"Body");
    if (body == nullptr || body->namespaceUri != kSoapNs)
        reading.fail(u"has no SOAP Body"_s);
    // The first element decides what the message is. Further elements in the Body are ignored, not
    // refused.
    const Element* content = body->firstChildElement();
    if (content == nullptr)
        reading.fail(u"has an empty SOAP Body"_s);
    return *content;
}

// The namespace is checked as well, so an element called Fault in another namespace is not taken
// for a SOAP fault.
bool isFault(const Element& element) {
    return element.name == u"Fault" && element.namespaceUri == kSoapNs;
}

// Either child may be missing and then leaves its text empty: a fault with gaps is still reported
// as a fault and does not become a reading error.
Fault faultFrom(const Element& element) {
    const Element* code = element.child(u"faultcode");
    const Element* string = element.child(u"faultstring");
    // For example " SOAP-ENV:Server " is trimmed, its colon is found at 8, and "Server" goes
    // behind our prefix to give "soap:Server". A code without a colon is kept as it is.
    QString codeText = code ? code->text.trimmed() : QString();
    // The code is a qualified name; whatever prefix the sender bound to the
    // envelope namespace, it is reported with ours.
    if (const qsizetype colon = codeText.indexOf(u':'); colon >= 0)
        codeText = u"soap:"_s + codeText.mid(colon + 1);
    return Fault{codeText, string ? string->text : QString()};
}

// Returns a reference into the operation's tree, or throws. The element has to be present, but it
// may be empty, so an empty CommandText passes.
const Element& requiredChild(const Element& operation, QStringView name, const Reading& reading) {
    const Element* child = operation.child(name);
    if (child == nullptr)
        reading.fail(u"lacks the element %1 in %2"_s.arg(name, operation.name));
    return *child;
}

// Blanks around the number are accepted. Empty text, other characters and numbers beyond the range
// of int all clear ok and end in an error that quotes the text as received.
int intFrom(const Element& element, const Reading& reading) {
    bool ok = false;
    const int value = element.text.trimmed().toInt(&ok);
    if (!ok)
        reading.fail(u"has %1 '%2', which is not an integer"_s.arg(element.name, element.text));
    return value;
}

// Only a missing element counts as 0. One that is present but malformed still fails, so a damaged
// count is not mistaken for none.
int optionalInt(const Element& operation, QStringView name, const Reading& reading) {
    const Element* element = operation.child(name);
    return element ? intFrom(*element, reading) : 0;
}

QString optionalText(const Element& operation, QStringView name) {
    const Element* element = operation.child(name);
    return element ? element->text : QString();
}

// Takes the four spellings of an XML Schema boolean exactly: case matters and nothing is trimmed,
// so "True" is an error. The message lacks the parameter's name, which paramFrom adds.
bool nullFlag(const QString& text) {
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    throw Error(u"null '%1' is not true or false"_s.arg(text));
}

// The number counts from 1 and serves only to point at a Param without a name. Later errors carry
// the name instead and are wrapped once more by paramsFrom, as in "The request has a bad
// parameter: Param 'ID': dataType is missing".
Param paramFrom(const Element& element, int number) {
    const std::optional<QString> name = element.attribute(u"name");
    if (!name)
        throw Error(u"Param %1 has no name"_s.arg(number));
    try {
        const std::optional<QString> dataType = element.attribute(u"dataType");
        const std::optional<QString> kind = element.attribute(u"paramType");
        // When both attributes are missing, dataType is the one reported.
        if (!dataType || !kind)
            throw Error(dataType ? u"paramType is missing"_s : u"dataType is missing"_s);
        Param param;
        param.name = *name;
        param.dataType = paramDataTypeFromString(*dataType);
        param.kind = paramKindFromString(*kind);
        // A missing null attribute means the parameter has a value. For a null one, the element's
        // text is not looked at and the value stays as constructed.
        const bool isNull = nullFlag(element.attribute(u"null").value_or(u"false"_s));
        if (!isNull)
            param.value = paramValueFromText(param.dataType, element.text);
        return param;
    } catch (const Error& error) {
        throw Error(u"Param '%1': %2"_s.arg(*name, error.message()));
    }
}

std::optional<ParamList> paramsFrom(const Element& operation, const Reading& reading) {
    const Element* params = operation.child(u"Params");
    if (params == nullptr)
        return std::nullopt;
    ParamList list;
    for (const Element& element : params->children) {
        // Other elements are skipped and not counted, so the number handed to paramFrom is the
        // position among the Param elements alone.
        if (element.name != u"Param")
            continue;
        try {
            list.append(paramFrom(element, int(list.size() + 1)));
        } catch (const Error& error) {
            reading.fail(u"has a bad parameter: "_s + error.message());
        }
    }
    return list;
}

// Decodes into a new array and leaves the envelope as it was, so text and decoded bytes are in
// memory together. The in-place counterpart is envelope::takeBase64Content.
QByteArray base64From(const envelope::Document& document, const QByteArray& bytes,
                      const Element& element, const Reading& reading) {
    std::optional<QByteArray> decoded = envelope::decodeBase64Content(document, bytes, element);
    if (!decoded)
        reading.fail(u"has %1 content that is not valid Base64"_s.arg(element.name));
    return std::move(*decoded);
}

// OwnerData may be left out; the elements read through requiredChild must be there. Params keeps
// the difference between absent and empty.
GetRecordsRequest getRecordsFrom(const Element& operation, const Reading& reading) {
    GetRecordsRequest request;
    request.providerName = requiredChild(operation, u"ProviderName", reading).text;
    request.count = intFrom(requiredChild(operation, u"Count", reading), reading);
    request.options = intFrom(requiredChild(operation, u"Options", reading), reading);
    request.commandText = requiredChild(operation, u"CommandText", reading).text;
    request.params = paramsFrom(operation, reading);
    request.ownerData = optionalText(operation, u"OwnerData");
    return request;
}

// With `inPlace` the delta is decoded in the envelope's own buffer, which is
// consumed: a large save is then held once, not as envelope and delta both.
ApplyUpdatesRequest applyUpdatesFrom(const envelope::Document& document, QByteArray& bytes,
                                     const Element& operation, const Reading& reading,
                                     bool inPlace) {
    ApplyUpdatesRequest request;
    request.providerName = requiredChild(operation, u"ProviderName", reading).text;
    const Element& delta = requiredChild(operation, u"Delta", reading);
    // Read before the delta is decoded, so that a request with a missing or bad MaxErrors is
    // refused before that work is done and before the buffer is consumed.
    request.maxErrors = intFrom(requiredChild(operation, u"MaxErrors", reading), reading);
    request.ownerData = optionalText(operation, u"OwnerData");
    if (!inPlace) {
        request.delta = base64From(document, bytes, delta, reading);
        return request;
    }
    // From here on the envelope's bytes no longer hold the message, and only the tree may be read.
    // The error text takes the element's name from there.
    std::optional<QByteArray> decoded = envelope::takeBase64Content(document, bytes, delta);
    if (!decoded)
        reading.fail(u"has %1 content that is not valid Base64"_s.arg(delta.name));
    request.delta = std::move(*decoded);
    return request;
}

Request readRequestFrom(QByteArray& envelope, bool inPlace) {
    const Reading reading{u"request"_s};
    // Delta is named before it is known which operation was asked for, since that shows only after
    // parsing. A SAS_GetRecords request is parsed the same way.
    const envelope::Document document = parseEnvelope(envelope, "Delta", reading);
    const Element& operation = bodyContent(document.root, reading);
    // A right name in the wrong namespace falls through to the same error as an unknown operation,
    // and the message shows the namespace that was received.
    if (operation.namespaceUri == kServiceNs) {
        if (operation.name == QLatin1StringView(kGetRecords))
            return getRecordsFrom(operation, reading);
        if (operation.name == QLatin1StringView(kApplyUpdates))
            return applyUpdatesFrom(document, envelope, operation, reading, inPlace);
    }
    reading.fail(u"asks for the unknown operation '%1'"_s.arg(describeElement(operation)));
}

// Shared by the functions that read answers, including the callbacks they pass to readAnswer, so
// their messages all start with "The server's answer".
const Reading kAnswer{u"server's answer"_s};

// The operation element of an answer, or the fault it carries.
template <typename Response, typename ReadResponse>
std::variant<Response, Fault> readAnswer(const QByteArray& bytes, QByteArrayView expected,
                                         ReadResponse readResponse) {
    // The document lives until the callback has returned, which keeps the element references it
    // receives valid. The callback may consume the bytes through its own reference to them, so
    // nothing here reads them after that call.
    const envelope::Document document = parseEnvelope(bytes, "return", kAnswer);
    const Element& content = bodyContent(document.root, kAnswer);
    // Tested before the expected name, because a fault stands in the Body in place of the response
    // element and would otherwise be reported as an unexpected one.
    if (isFault(content))
        return faultFrom(content);
    if (content.name != QLatin1StringView(expected) || content.namespaceUri != kServiceNs)
        kAnswer.fail(u"holds '%1' where %2 was expected"_s.arg(describeElement(content),
                                                               QLatin1StringView(expected)));
    return readResponse(document, content);
}

QByteArray returnFrom(const envelope::Document& document, const QByteArray& bytes,
                      const Element& response) {
    // A response without a return element reads like one with nothing in it: an empty array, not
    // an error.
    const Element* value = response.child(u"return");
    return value ? base64From(document, bytes, *value, kAnswer) : QByteArray();
}

// The packet of a fetch, decoded where the envelope's text was; the tree
// holds everything else the answer carries.
QByteArray takeReturn(const envelope::Document& document, QByteArray& bytes,
                      const Element& response) {
    // A missing return gives an empty packet, as in returnFrom, and then the buffer is left alone.
    const Element* value = response.child(u"return");
    if (value == nullptr)
        return QByteArray();
    std::optional<QByteArray> decoded = envelope::takeBase64Content(document, bytes, *value);
    if (!decoded)
        kAnswer.fail(u"has %1 content that is not valid Base64"_s.arg(value->name));
    return std::move(*decoded);
}

} // namespace

// No size hint is given, as a fetch request carries no Base64 element and usually stays short.
QByteArray writeRequest(const GetRecordsRequest& request) {
    return envelopeFor(kGetRecords, 0, [&](QByteArray& out) {
        xml::appendTextElement(out, "ProviderName", request.providerName);
        appendIntElement(out, "Count", request.count);
        appendIntElement(out, "Options", request.options);
        xml::appendTextElement(out, "CommandText", request.commandText);
        appendParams(out, request.params);
        xml::appendTextElement(out, "OwnerData", request.ownerData);
    });
}

QByteArray writeRequest(const ApplyUpdatesRequest& request) {
    // Reserving the encoded length up front spares a large delta repeated reallocation: 3,000,000
    // bytes become 4,000,000 characters.
    const qsizetype size = xml::base64Length(request.delta.size());
    return envelopeFor(kApplyUpdates, size, [&](QByteArray& out) {
        xml::appendTextElement(out, "ProviderName", request.providerName);
        appendBase64Element(out, "Delta", request.delta);
        appendIntElement(out, "MaxErrors", request.maxErrors);
        xml::appendTextElement(out, "OwnerData", request.ownerData);
    });
}

std::variant<GetRecordsResponse, Fault> readGetRecordsResponse(const QByteArray& envelope) {
    // The temporary selects the overload that consumes its argument; passing envelope itself would
    // call this function again without end. The copy shares its data with the caller's array until
    // it is written to.
    return readGetRecordsResponse(QByteArray(envelope));
}

// Inside the body envelope is an ordinary lvalue: readAnswer sees it as const, while the callback
// captures the same array and lets takeReturn overwrite it.
std::variant<GetRecordsResponse, Fault> readGetRecordsResponse(QByteArray&& envelope) {
    return readAnswer<GetRecordsResponse>(
        envelope, kGetRecordsResponse,
        [&](const envelope::Document& document, const Element& content) {
            GetRecordsResponse response;
            // This uses up the envelope's bytes. The fields after it come from the tree and do not
            // depend on them.
            response.packet = takeReturn(document, envelope, content);
            response.recsOut = optionalInt(content, u"RecsOut", kAnswer);
            response.params = paramsFrom(content, kAnswer);
            response.ownerData = optionalText(content, u"OwnerData");
            return response;
        });
}

// The envelope is left intact here, as the error packet is decoded into an array of its own. A
// missing ErrorCount reads as 0.
std::variant<ApplyUpdatesResponse, Fault> readApplyUpdatesResponse(const QByteArray& envelope) {
    return readAnswer<ApplyUpdatesResponse>(
        envelope, kApplyUpdatesResponse,
        [&](const envelope::Document& document, const Element& content) {
            ApplyUpdatesResponse response;
            response.errorPacket = returnFrom(document, envelope, content);
            response.errorCount = optionalInt(content, u"ErrorCount", kAnswer);
            response.ownerData = optionalText(content, u"OwnerData");
            return response;
        });
}

// Gives nullopt both for a body that is no SOAP envelope and for a proper envelope that holds
// something other than a fault. Reading errors end here and do not reach the caller.
std::optional<Fault> readFault(const QByteArray& envelope) {
    try {
        const envelope::Document document = envelope::parse(envelope, {});
        const Element& content = bodyContent(document.root, kAnswer);
        if (isFault(content))
            return faultFrom(content);
    } catch (const Error&) {
        // Not a readable fault: the caller reports the HTTP status instead.
    }
    return std::nullopt;
}

Request readRequest(const QByteArray& envelope) {
    // A second handle on the same data, needed because readRequestFrom takes a modifiable
    // reference. With inPlace false nothing writes to it, so the bytes are not copied.
    QByteArray shared = envelope;
    return readRequestFrom(shared, false);
}

// Only a SAS_ApplyUpdates request has its buffer overwritten; a fetch request is read without
// touching it.
Request readRequest(QByteArray&& envelope) {
    return readRequestFrom(envelope, true);
}

QByteArray writeResponse(const GetRecordsResponse& response) {
    // Goes through writeAnswer so that the whole text and the one read out in pieces cannot
    // differ.
    return writeAnswer(response).toByteArray();
}

AnswerText writeAnswer(const GetRecordsResponse& response) {
    // Offset in the text where the Base64 belongs, or -1 when there is no packet and so no gap to
    // fill.
    qsizetype payloadAt = -1;
    QByteArray text = envelopeFor(kGetRecordsResponse, 0, [&](QByteArray& out) {
        if (response.packet.isEmpty()) {
            out.append("<return/>");
        } else {
            out.append("<return>");
            // The size at this moment is the position right behind <return>. The element is
            // written empty, and the text is cut at this point afterwards.
            payloadAt = out.size();
            out.append("</return>");
        }
        appendIntElement(out, "RecsOut", response.recsOut);
        appendParams(out, response.params);
        xml::appendTextElement(out, "OwnerData", response.ownerData);
    });
    // Without a packet the whole text becomes the head; payload and tail stay empty, which read()
    // and size() handle like any other answer.
    if (payloadAt < 0)
        return AnswerText(std::move(text));
    // The head ends with <return> and the tail starts with </return>. The packet is handed over
    // raw and shares its data with the response instead of being copied.
    return AnswerText(text.first(payloadAt), response.packet, text.sliced(payloadAt));
}

// Computed without encoding anything, so the length can be told before the first byte is read. It
// must match what read() delivers: a head of 100, a payload of 6 bytes and a tail of 50 make 100 +
// 8 + 50 = 158.
qsizetype AnswerText::size() const {
    return m_head.size() + base64::encodedLength(m_payload.size()) + m_tail.size();
}

// Treats head, encoded payload and tail as one run of bytes and serves the part asked for. Here
// done counts the bytes already copied, so offset + done is the next position wanted. Nothing is
// kept between calls, so a range can be read again or out of order. Fewer bytes than length come
// back only when the text ends.
qsizetype AnswerText::read(qsizetype offset, char* out, qsizetype length) const {
    qsizetype done = 0;
    auto copy = [&](QByteArrayView part, qsizetype partOffset) {
        // A negative offset means the wanted range has not reached this part, one at or past its
        // size that it lies behind it; either way the part adds nothing.
        if (partOffset < 0 || partOffset >= part.size() || done == length)
            return;
        const qsizetype count = std::min(length - done, part.size() - partOffset);
        std::memcpy(out + done, part.data() + partOffset, std::size_t(count));
        done += count;
    };
    copy(m_head, offset);
    const qsizetype payloadStart = m_head.size();
    const qsizetype encodedSize = base64::encodedLength(m_payload.size());
    // Position within the Base64 text. It is 0 when the head was just finished and negative when
    // the head alone filled the request.
    const qsizetype from = offset + done - payloadStart;
    if (from >= 0 && from < encodedSize && done < length) {
        // Whole quartets around the range asked for, from the bytes they encode.
        const qsizetype firstQuartet = from / 4;
        // One past the last quartet needed. With a 10-byte payload (16 characters), from 5 and 6
        // characters wanted, the quartets run from 1 up to 11 / 4 + 1 = 3. Bytes 3 to 8 are
        // encoded into characters 4 to 11, and copying starts at index 1 of them.
        const qsizetype lastQuartet = std::min(from + (length - done), encodedSize) / 4 + 1;
        // Starting at a multiple of three bytes makes the slice encode to the same characters as
        // in the whole text. Its end is a multiple of three too, unless it is cut at the payload's
        // end, where padding belongs.
        const qsizetype bytesFrom = firstQuartet * 3;
        const qsizetype bytesTo = std::min(lastQuartet * 3, m_payload.size());
        QByteArray encoded;
        encoded.reserve((lastQuartet - firstQuartet) * 4);
        base64::append(encoded, QByteArrayView(m_payload).sliced(bytesFrom, bytesTo - bytesFrom));
        copy(encoded, from - firstQuartet * 4);
    }
    // Becomes 0 when the payload was finished in this call, so one read can run across all three
    // parts. With an empty payload the encoded size is 0 and the tail follows the head directly.
    copy(m_tail, offset + done - payloadStart - encodedSize);
    return done;
}

QByteArray AnswerText::toByteArray() const {
    QByteArray text;
    text.reserve(size());
    text.append(m_head);
    base64::append(text, m_payload);
    text.append(m_tail);
    return text;
}

// Encoded at once, unlike a fetch answer. An empty error packet is written as an empty return
// element.
QByteArray writeResponse(const ApplyUpdatesResponse& response) {
    const qsizetype size = xml::base64Length(response.errorPacket.size());
    return envelopeFor(kApplyUpdatesResponse, size, [&](QByteArray& out) {
        appendBase64Element(out, "return", response.errorPacket);
        appendIntElement(out, "ErrorCount", response.errorCount);
        xml::appendTextElement(out, "OwnerData", response.ownerData);
    });
}

QByteArray writeFault(const Fault& fault) {
    QByteArray out;
    out.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<soap:Envelope xmlns:soap=\"")
        .append(kSoapNamespace)
        .append("\"><soap:Body><soap:Fault>");
    // The code is a qualified name, so its prefix has to be the one this envelope binds, soap, as
    // in soap:Server.
    xml::appendTextElement(out, "faultcode", xml::carriable(fault.code));
    xml::appendTextElement(out, "faultstring", xml::carriable(fault.string));
    out.append("</soap:Fault></soap:Body></soap:Envelope>");
    return out;
}

} // namespace wire
