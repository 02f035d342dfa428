// Template streams from outside: a file a user opens, a catalogue row's
// column. Either form is read; whatever reads must also write, and what is
// written must read back to the same bytes.
#include "reportengine/error.h"
#include "reportengine/formats/templateformat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using reportengine::StreamDocument;

// A form may refuse to write what it cannot hold, but what it did write must
// read back and write again to the very same bytes.
void checkRoundTrip(const StreamDocument& document, reportengine::TemplateForm form) {
    const auto& format = reportengine::formatFor(form);
    QByteArray written;
    try {
        written = format.write(document);
    } catch (const reportengine::Error&) {
        return;
    }
    const QByteArray rewritten = format.write(format.read(written));
    if (rewritten != written) {
        std::fprintf(stderr, "template round trip changed the %s form\n",
                     form == reportengine::TemplateForm::Binary ? "binary" : "text");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    StreamDocument document;
    try {
        document = reportengine::readTemplate(bytes);
    } catch (const reportengine::Error&) {
        return 0; // refused with its message: the expected answer to bad bytes
    }
    checkRoundTrip(document, reportengine::TemplateForm::Binary);
    checkRoundTrip(document, reportengine::TemplateForm::Text);
    return 0;
}
