#pragma once

#include "reportengine/formats/streamtree.h"

#include <memory>
#include <QByteArray>

namespace reportengine {

enum class TemplateForm { Binary, Text };

// One form of the template file. Readers throw TemplateError with the
// message "Formato de matriz inválido" and the place where reading stopped.
class TemplateFormat {
public:
    virtual ~TemplateFormat() = default;
    virtual TemplateForm form() const = 0;
    virtual bool recognises(const QByteArray& bytes) const = 0;
    virtual StreamDocument read(const QByteArray& bytes) const = 0;
    virtual QByteArray write(const StreamDocument& document) const = 0;
};

class BinaryTemplateFormat final : public TemplateFormat {
public:
    TemplateForm form() const override { return TemplateForm::Binary; }
    bool recognises(const QByteArray& bytes) const override;
    StreamDocument read(const QByteArray& bytes) const override;
    QByteArray write(const StreamDocument& document) const override;
};

class TextTemplateFormat final : public TemplateFormat {
public:
    TemplateForm form() const override { return TemplateForm::Text; }
    bool recognises(const QByteArray& bytes) const override;
    StreamDocument read(const QByteArray& bytes) const override;
    QByteArray write(const StreamDocument& document) const override;
};

// The format whose signature the bytes carry, or null when they are no template.
const TemplateFormat* formatOf(const QByteArray& bytes);
const TemplateFormat& formatFor(TemplateForm form);

// Reads either form; empty or unrecognised bytes are an invalid template.
StreamDocument readTemplate(const QByteArray& bytes);

} // namespace reportengine
