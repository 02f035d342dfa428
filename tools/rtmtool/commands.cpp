#include "commands.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/formats/templatefile.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"
#include "treedump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace reportengine;

namespace {

const QString standardStream = QStringLiteral("-");

QString usage() {
    return QStringLiteral("uso: rtmtool totext ENTRADA SAIDA\n"
                          "     rtmtool tobinary ENTRADA SAIDA\n"
                          "     rtmtool dump ENTRADA\n"
                          "     rtmtool render MODELO --data PASTA --pdf SAIDA [--pages LISTA]\n"
                          "                    [--print-time AAAA-MM-DDTHH:MM:SS]\n"
                          "ENTRADA e SAIDA podem ser - (entrada ou saída padrão).\n");
}

QByteArray readInput(const QString& path) {
    QFile file;
    if (path == standardStream) {
        if (!file.open(stdin, QIODevice::ReadOnly))
            throw Error(QStringLiteral("Não foi possível ler a entrada padrão"));
        return file.readAll();
    }
    file.setFileName(path);
    if (!file.exists())
        throw Error(QStringLiteral("Arquivo não encontrado: ") + path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Não foi possível abrir %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

void writeOutput(const QString& path, const QByteArray& bytes) {
    if (path == standardStream) {
        QFile file;
        if (!file.open(stdout, QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Não foi possível escrever na saída padrão"));
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()));
}

int convert(const QStringList& arguments, TemplateForm form, QTextStream& err) {
    const StreamDocument document = readTemplate(readInput(arguments.at(1)));
    if (form == TemplateForm::Text && !document.trailingBytes.isEmpty())
        err << QStringLiteral("aviso: %1 bytes depois do objeto raiz não cabem na forma texto\n")
                   .arg(document.trailingBytes.size());
    writeOutput(arguments.at(2), formatFor(form).write(document));
    return 0;
}

struct RenderOptions {
    QString templatePath;
    QString dataFolder;
    QString pdfPath;
    QString pagesPath;
    QDateTime printTime = QDateTime::currentDateTime();
};

// Parses "render TEMPLATE --data FOLDER --pdf OUT [...]"; false on a wrong line.
bool parseRender(const QStringList& arguments, RenderOptions& options) {
    if (arguments.size() < 2)
        return false;
    options.templatePath = arguments.at(1);
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (option == u"--data")
            options.dataFolder = value;
        else if (option == u"--pdf")
            options.pdfPath = value;
        else if (option == u"--pages")
            options.pagesPath = value;
        else if (option == u"--print-time")
            options.printTime = QDateTime::fromString(value, Qt::ISODate);
        else
            return false;
    }
    return arguments.size() % 2 == 0 && !options.dataFolder.isEmpty() &&
           !options.pdfPath.isEmpty() && options.printTime.isValid();
}

// Each FOLDER/NAME.json feeds the pipeline with component name NAME.
int render(const RenderOptions& options, QTextStream& err) {
    Report report;
    report.loadFromFile(options.templatePath);
    const QDir folder(options.dataFolder);
    if (!folder.exists())
        throw Error(QStringLiteral("Pasta não encontrada: ") + options.dataFolder);
    std::vector<std::unique_ptr<MemoryDataSource>> sources;
    std::vector<std::unique_ptr<Pipeline>> pipelines;
    QList<Pipeline*> bound;
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("*.json")}, QDir::Files)) {
        sources.push_back(rowsFromJson(readInput(file.filePath())));
        pipelines.push_back(
            std::make_unique<Pipeline>(file.completeBaseName(), sources.back().get()));
        bound << pipelines.back().get();
    }
    report.bindPipelines(bound);
    PageBuilder builder(report, options.printTime);
    const std::vector<Page> pages = builder.build();
    writePdf(pages, options.pdfPath, QFileInfo(options.templatePath).completeBaseName());
    // What the run could not print is said, but the PDF is still the run's result.
    for (const QString& message : builder.messages())
        err << message << u'\n';
    if (!options.pagesPath.isEmpty())
        writeOutput(options.pagesPath, dumpPages(pages).toUtf8());
    return 0;
}

int dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    const QString command = arguments.value(0);
    if (command == u"totext" && arguments.size() == 3)
        return convert(arguments, TemplateForm::Text, err);
    if (command == u"tobinary" && arguments.size() == 3)
        return convert(arguments, TemplateForm::Binary, err);
    if (command == u"dump" && arguments.size() == 2) {
        out << dumpTree(readTemplate(readInput(arguments.at(1))));
        return 0;
    }
    RenderOptions options;
    if (command == u"render" && parseRender(arguments, options))
        return render(options, err);
    err << usage();
    return 2;
}

} // namespace

int runRtmtool(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    try {
        return dispatch(arguments, out, err);
    } catch (const TemplateError& error) {
        err << error.message()
            << QStringLiteral(" (%1: %2)\n").arg(error.location(), error.reason());
    } catch (const Error& error) {
        err << error.message() << u'\n';
    }
    return 1;
}
