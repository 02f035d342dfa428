/*
 * Turns one command line into a template conversion, a tree listing or a rendered report. dispatch
 * picks the command from its first word and argument count; conversions read, parse and rewrite a
 * template, while render binds JSON rows to a report, lays out its pages once and gives that one
 * vector to the exporters asked for. An Error thrown below dispatch is printed by runRtmtool and
 * becomes exit code 1; a line that fits no command prints the usage text and returns 2.
 */
#include "commands.h"

#include "reportengine/data/jsonrows.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/export/exports.h"
#include "reportengine/formats/templatefile.h"
#include "reportengine/formats/templateformat.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"
#include "reportengine/script/reportscript.h"
#include "treedump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

using namespace reportengine;

namespace {

const QString standardStream = QStringLiteral("-");

QString usage() {
    return QStringLiteral(
        "uso: rtmtool totext ENTRADA SAIDA\n"
        "     rtmtool tobinary ENTRADA SAIDA\n"
        "     rtmtool dump ENTRADA\n"
        "     rtmtool render MODELO --data PASTA [--pdf SAIDA] [--xlsx SAIDA]\n"
        "                    [--csv SAIDA] [--png PREFIXO [--dpi N]] [--pages LISTA]\n"
        "                    [--print-time AAAA-MM-DDTHH:MM:SS]\n"
        "     (ao menos uma saída: --pdf, --xlsx, --csv ou --png)\n"
        "ENTRADA e SAIDA podem ser - (entrada ou saída padrão).\n");
}

// The existence test comes before open so that a missing file gets its own message; other open
// failures carry Qt's reason.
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

// A write that takes fewer bytes than given counts as a failure, on standard output as on a file.
void writeOutput(const QString& path, const QByteArray& bytes) {
    if (path == standardStream) {
        QFile file;
        if (!file.open(stdout, QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            throw Error(QStringLiteral("Não foi possível escrever na saída padrão"));
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
    // before that leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("Não foi possível gravar %1: %2").arg(path, file.errorString()));
}

int convert(const QStringList& arguments, TemplateForm form, QTextStream& err) {
    const StreamDocument document = readTemplate(readInput(arguments.at(1)));
    // The warning does not stop the conversion: the output is still written and the exit code
    // stays 0.
    if (form == TemplateForm::Text && !document.trailingBytes.isEmpty())
        err << QStringLiteral("aviso: %1 bytes depois do objeto raiz não cabem na forma texto\n")
                   .arg(document.trailingBytes.size());
    writeOutput(arguments.at(2), formatFor(form).write(document));
    return 0;
}

// PNG resolutions accepted: below this nothing is legible, above it an A4
// page alone passes a gigabyte.
constexpr int minimumDpi = 10;
constexpr int maximumDpi = 1200;

// An empty path or prefix means that output was not asked for, and writeOutputs skips it.
// pagesPath alone does not satisfy parseRender, which wants one of the other four outputs.
struct RenderOptions {
    QString templatePath;
    QString dataFolder;
    QString pdfPath;
    QString xlsxPath;
    QString csvPath;
    QString pngPrefix;
    std::optional<int> dotsPerInch; // -1 when not a number
    QString pagesPath;
    QDateTime printTime = QDateTime::currentDateTime();
};

// Text that is no number becomes -1, which lies below minimumDpi, so the range check in
// parseRender refuses it; an absent --dpi stays an empty optional and passes.
int dotsPerInchFrom(const QString& value) {
    bool isNumber = false;
    const int dots = value.toInt(&isNumber);
    return isNumber ? dots : -1;
}

// Parses "render TEMPLATE --data FOLDER [--pdf OUT] [...]"; false on a wrong line.
bool parseRender(const QStringList& arguments, RenderOptions& options) {
    if (arguments.size() < 2)
        return false;
    options.templatePath = arguments.at(1);
    // Options come as name and value pairs, and a repeated one overwrites the earlier. A last
    // option without a value is not visited: "render T --data D --pdf" has size 5, the loop stops
    // at i = 4, and the even-size test below refuses the line.
    for (qsizetype i = 2; i + 1 < arguments.size(); i += 2) {
        const QString& option = arguments.at(i);
        const QString& value = arguments.at(i + 1);
        if (option == u"--data")
            options.dataFolder = value;
        else if (option == u"--pdf")
            options.pdfPath = value;
        else if (option == u"--xlsx")
            options.xlsxPath = value;
        else if (option == u"--csv")
            options.csvPath = value;
        else if (option == u"--png")
            options.pngPrefix = value;
        else if (option == u"--dpi")
            options.dotsPerInch = dotsPerInchFrom(value);
        else if (option == u"--pages")
            options.pagesPath = value;
        else if (option == u"--print-time")
            options.printTime = QDateTime::fromString(value, Qt::ISODate);
        else
            return false;
    }
    const bool hasOutput = !options.pdfPath.isEmpty() || !options.xlsxPath.isEmpty() ||
                           !options.csvPath.isEmpty() || !options.pngPrefix.isEmpty();
    // A given --dpi needs --png beside it and a value from 10 to 1200 inclusive.
    const bool dpiFits = !options.dotsPerInch ||
                         (!options.pngPrefix.isEmpty() && *options.dotsPerInch >= minimumDpi &&
                          *options.dotsPerInch <= maximumDpi);
    // An unreadable --print-time yields an invalid QDateTime, which is refused here.
    return arguments.size() % 2 == 0 && !options.dataFolder.isEmpty() && hasOutput && dpiFits &&
           options.printTime.isValid();
}

void writeOutputs(const Report& report, const std::vector<Page>& pages,
                  const RenderOptions& options) {
    // Drops the folder and the last suffix only, so "out/a.b.rtm" gives the title "a.b".
    const QString title = QFileInfo(options.templatePath).completeBaseName();
    if (!options.pdfPath.isEmpty())
        writePdf(pages, options.pdfPath, title);
    if (!options.xlsxPath.isEmpty())
        writeXlsx(pages, options.xlsxPath, title);
    if (!options.csvPath.isEmpty())
        writeDetailCsv(report, pages, options.csvPath);
    if (!options.pngPrefix.isEmpty())
        writePngPages(pages, options.pngPrefix, options.dotsPerInch.value_or(150));
}

// Each FOLDER/NAME.json feeds the pipeline with component name NAME.
int render(const RenderOptions& options, QTextStream& err) {
    Report report;
    report.loadFromFile(options.templatePath);
    const QDir folder(options.dataFolder);
    if (!folder.exists())
        throw Error(QStringLiteral("Pasta não encontrada: ") + options.dataFolder);
    // These vectors own the objects, while each pipeline and the bound list get raw pointers.
    // Holding them through unique_ptr keeps the addresses fixed as the vectors grow, and declaring
    // sources first makes it outlive the pipelines.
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
    // The layout's code compiles once and runs as the pages are laid out; an
    // error in it ends the run with its message on standard error.
    script::ReportScript code(report);
    PageBuilder builder(report, options.printTime, &code);
    const std::vector<Page> pages = builder.build();
    writeOutputs(report, pages, options);
    // What the run could not print is said, but the files are still the run's result.
    for (const QString& message : builder.messages())
        err << message << u'\n';
    if (!options.pagesPath.isEmpty())
        writeOutput(options.pagesPath, dumpPages(pages).toUtf8());
    return 0;
}

int dispatch(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // value(0) gives an empty string for an empty list, so a call without arguments ends in the
    // usage text. The size tests below come before any at() on the later arguments.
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
    // Handlers are tried in order, so TemplateError stands before the general Error to have its
    // location and reason printed too. Both fall through to the final return.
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
