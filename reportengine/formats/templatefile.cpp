/*
 * Moves templates between disk and StreamDocument, holding the whole file in memory and leaving
 * the meaning of the bytes to the format objects; loading also records the form, so a caller can
 * save back in the same one.
 */
#include "reportengine/formats/templatefile.h"

#include "reportengine/error.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace reportengine {

LoadedTemplate loadTemplateFile(const QString& path) {
    QFile file(path);
    if (!QFileInfo(path).isFile())
        throw Error(QStringLiteral("Arquivo não encontrado: ") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                        .arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    LoadedTemplate loaded;
    loaded.document = readTemplate(bytes);
    // readTemplate has already thrown if formatOf finds no format for these bytes, so the pointer
    // is not null here.
    loaded.form = formatOf(bytes)->form();
    return loaded;
}

void saveTemplateFile(const QString& path, const StreamDocument& document, TemplateForm form) {
    const QByteArray bytes = formatFor(form).write(document);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                        .arg(path, file.errorString()));
}

} // namespace reportengine
