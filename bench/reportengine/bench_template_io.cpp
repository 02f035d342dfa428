// Loading and saving a large template: about 5 MB in the binary form, with
// thousands of components in nested subreports and embedded pictures, read
// and written back in both forms. Each form is measured in a child process
// so that the peak memory printed is that of the load and save alone.
//
//   bench_template_io                 builds the template, prints the figures
//   bench_template_io --measure FILE  loads FILE, saves it in its own form

#include "benchsupport.h"

#include "reportengine/error.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/model/report.h"

#include <cstdio>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kTargetBytes = 5'000'000;
constexpr int kComponentsPerBand = 30;

// A picture that does not compress: noise, as photographs and scanned logos
// are close to.
QByteArray noisePicture(QRandomGenerator& random) {
    QImage image(96, 96, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < image.width() * 3; ++x)
            line[x] = uchar(random.bounded(256));
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return pictureData(bmp, "TBitmap");
}

QString component(int index) {
    const QString geometry = u"      mmHeight = 4000\n      mmLeft = %1\n      mmTop = %2\n"
                             u"      mmWidth = 30000\n"_s.arg((index % 6) * 31000)
                                 .arg((index / 6) * 4500);
    switch (index % 3) {
    case 0:
        return u"    object Rotulo%1: TppLabel\n      Caption = 'R'#243'tulo n'#250'mero %1'\n"
               u"      Font.Name = 'Arial'\n      Font.Size = 9\n      Font.Style = [fsBold]\n"_s
                   .arg(index) +
               geometry + u"    end\n"_s;
    case 1:
        return u"    object Campo%1: TppDBText\n      DataField = 'CAMPO%1'\n"
               u"      DataPipeline = PipeMaster\n      DisplayFormat = '#,0.00'\n"_s.arg(index) +
               geometry + u"    end\n"_s;
    default:
        return u"    object Memo%1: TppMemo\n      Lines.Strings = (\n        'primeira linha'\n"
               u"        'segunda linha com acentua'#231#227'o')\n      Stretch = True\n"_s.arg(
                   index) +
               geometry + u"    end\n"_s;
    }
}

// One subreport: a child report with a detail band of components and a picture.
QString subreport(int index, QRandomGenerator& random) {
    QString text =
        u"  object Sub%1: TppSubReport\n    mmHeight = 5000\n    mmWidth = 190000\n"
        u"    object Filho%1: TppChildReport\n      DataPipeline = Pipe1\n"
        u"      object Detalhe%1: TppDetailBand\n        mmHeight = 40000\n"_s.arg(index);
    for (int c = 0; c < kComponentsPerBand; ++c)
        text += component(index * kComponentsPerBand + c);
    text += u"    object Figura%1: TppImage\n      Picture.Data = {%2}\n      mmHeight = 20000\n"
            u"      mmWidth = 20000\n    end\n"_s.arg(index)
                .arg(QString::fromLatin1(noisePicture(random).toHex().toUpper()));
    return text + u"      end\n    end\n  end\n"_s;
}

QByteArray largeTemplateText(int subreports) {
    QRandomGenerator random(20261216);
    QString text = u"object Relatorio: TppReport\n  DataPipeline = PipeMaster\n"
                   u"  object Detalhe: TppDetailBand\n    mmHeight = 10000\n"_s;
    for (int s = 0; s < subreports; ++s)
        text += subreport(s, random);
    return (text + u"  end\nend\n"_s).toUtf8();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw Error(u"cannot write "_s + path);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(u"cannot read "_s + path);
    return file.readAll();
}

// The child: load, then save in the same form; binary must come back byte for byte.
int measure(const QString& path) {
    QFile head(path);
    const bool binary = head.open(QIODevice::ReadOnly) && head.read(4) == "TPF0";
    const qint64 baselineKiB = enginebench::peakResidentKiB();
    QElapsedTimer timer;
    timer.start();
    Report report;
    report.loadFromFile(path);
    const double loadSeconds = timer.nsecsElapsed() / 1e9;
    timer.restart();
    report.templateSettings().format = binary ? TemplateForm::Binary : TemplateForm::Text;
    const QString copy = path + u".saved"_s;
    report.saveToFile(copy);
    const double saveSeconds = timer.nsecsElapsed() / 1e9;
    const qint64 peakKiB = enginebench::peakResidentKiB(); // before the check reads both files
    if (binary && readFile(copy) != readFile(path)) {
        std::fprintf(stderr, "the saved binary template differs from the one loaded\n");
        return 1;
    }
    std::printf("%.3f %.3f %lld %lld\n", loadSeconds, saveSeconds,
                static_cast<long long>(baselineKiB), static_cast<long long>(peakKiB));
    return 0;
}

int run() {
    QTemporaryDir folder;
    // Size the template from a small one, then build it.
    const auto binarySize = [](int subreports) {
        Report report;
        report.loadFromBytes(largeTemplateText(subreports));
        return report.saveToBytes(TemplateForm::Binary);
    };
    const qint64 perSubreport = binarySize(4).size() / 4;
    const QByteArray binary = binarySize(int(kTargetBytes / perSubreport) + 1);
    const QString binaryPath = folder.filePath(u"grande.rtm"_s);
    writeFile(binaryPath, binary);
    Report report;
    report.loadFromBytes(binary);
    const QString textPath = folder.filePath(u"grande.txt"_s);
    writeFile(textPath, report.saveToBytes(TemplateForm::Text));
    std::printf("template: %lld bytes binary, %lld bytes text, %lld objects\n",
                static_cast<long long>(binary.size()),
                static_cast<long long>(QFile(textPath).size()),
                static_cast<long long>(report.items().size() + 1));
    for (const QString& path : {binaryPath, textPath}) {
        const QStringList figures = enginebench::runChild({u"--measure"_s, path});
        std::printf("%-6s form: load %s s, save %s s, peak memory %.1f MiB "
                    "(%.1f MiB before loading)\n",
                    path == binaryPath ? "binary" : "text", qPrintable(figures.value(0)),
                    qPrintable(figures.value(1)), figures.value(3).toDouble() / 1024.0,
                    figures.value(2).toDouble() / 1024.0);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    try {
        if (arguments.size() == 2 && arguments.at(0) == u"--measure")
            return measure(arguments.at(1));
        if (arguments.isEmpty())
            return run();
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr, "usage: bench_template_io [--measure FILE]\n");
    return 2;
}
