/*
 * Chooses between the binary and the text form, by signature when bytes are read and by an
 * explicit TemplateForm otherwise, and turns bytes that match neither into a TemplateError.
 */
#include "reportengine/formats/templateformat.h"

#include "reportengine/error.h"

namespace reportengine {

namespace {

// Both objects live as long as the program, so callers may keep the returned pointers and must not
// delete them.
const BinaryTemplateFormat binaryFormat;
const TextTemplateFormat textFormat;

} // namespace

const TemplateFormat* formatOf(const QByteArray& bytes) {
    // Binary is asked first, so it wins if both recognise the bytes.
    for (const TemplateFormat* format : {static_cast<const TemplateFormat*>(&binaryFormat),
                                         static_cast<const TemplateFormat*>(&textFormat)}) {
        if (format->recognises(bytes))
            return format;
    }
    return nullptr;
}

const TemplateFormat& formatFor(TemplateForm form) {
    if (form == TemplateForm::Binary)
        return binaryFormat;
    return textFormat;
}

StreamDocument readTemplate(const QByteArray& bytes) {
    const TemplateFormat* format = formatOf(bytes);
    if (!format) {
        throw TemplateError(invalidTemplateMessage(),
                            bytes.isEmpty() ? QStringLiteral("arquivo vazio")
                                            : QStringLiteral("nem TPF0 nem object no início"),
                            0);
    }
    return format->read(bytes);
}

} // namespace reportengine
