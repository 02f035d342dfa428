#pragma once

#include "reportengine/formats/templateformat.h"

#include <QString>

namespace reportengine {

// A template read from a file, with the form it came in.
struct LoadedTemplate {
    StreamDocument document;
    TemplateForm form = TemplateForm::Binary;
};

// Throws Error "Arquivo não encontrado: <path>" for a missing file and
// TemplateError "Formato de matriz inválido" for anything that is not a
// whole template.
LoadedTemplate loadTemplateFile(const QString& path);

// Writes atomically: the file is replaced only once the whole template is on
// disk, so a failed save leaves the old file as it was.
void saveTemplateFile(const QString& path, const StreamDocument& document, TemplateForm form);

} // namespace reportengine
