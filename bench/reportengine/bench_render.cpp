// Laying out long reports and writing them to PDF.
//
// - A sales listing of 10,000 detail rows grouped by customer (group header,
//   group footer with a per-group total, page header and footer, summary):
//   pages per second for layout plus PDF, peak memory and PDF size, and the
//   same report at 2,500 and 5,000 rows to show how memory follows the rows.
// - The same listing with calculation code: a variable computed by OnCalc on
//   every detail row and a BeforePrint on the detail band (compiled once per
//   run).
// - The same rows with a wrapped memo, a bar code and a per-customer total on
//   every row (a dynamic detail band that grows with its memo).
// - A text-only report of 1,000 pages: its PDF size.
// - The grouped listing of 10,000 rows exported to XLSX and to CSV instead of PDF.
// Each run is a child process of its own so that its peak memory is its own.
// Times are the processor time of the run's thread, so that other work on a
// shared machine does not count.
//
//   bench_render                                  every figure
//   bench_render --run KIND ROWS OUT              one run (KIND grouped, oncalc, memo, text,
//                                                 xlsx or csv)

#include "benchsupport.h"

#include "reportengine/data/datasource.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/error.h"
#include "reportengine/export/exports.h"
#include "reportengine/layout/pagebuilder.h"
#include "reportengine/model/report.h"
#include "reportengine/render/pagepainter.h"
#include "reportengine/script/reportscript.h"

#include <cstdio>
#include <ctime>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace reportengine;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kRowsPerCustomer = 20;

const char* const groupedTemplate = R"(object Vendas: TppReport
  DataPipeline = PipeMaster
  PrinterSetup.mmMarginBottom = 10000
  PrinterSetup.mmMarginTop = 10000
  object Cabecalho: TppHeaderBand
    mmHeight = 14000
    object Titulo: TppLabel
      Caption = 'Vendas por cliente'
      Font.Name = 'Arial'
      Font.Size = 14
      Font.Style = [fsBold]
      mmHeight = 7000
      mmLeft = 10000
      mmTop = 2000
      mmWidth = 120000
    end
    object Linha: TppLine
      Weight = 1.5
      mmHeight = 1000
      mmLeft = 10000
      mmTop = 12000
      mmWidth = 190000
    end
  end
  object Detalhe: TppDetailBand
    mmHeight = 5000
    object Codigo: TppDBText
      DataField = 'CODIGO'
      DataPipeline = PipeMaster
      mmHeight = 4000
      mmLeft = 15000
      mmWidth = 20000
    end
    object Descricao: TppDBText
      DataField = 'DESCRICAO'
      DataPipeline = PipeMaster
      mmHeight = 4000
      mmLeft = 36000
      mmWidth = 80000
    end
    object Data: TppDBText
      DataField = 'DATA'
      DataPipeline = PipeMaster
      DisplayFormat = 'dd/mm/yyyy'
      mmHeight = 4000
      mmLeft = 118000
      mmWidth = 25000
    end
    object Quantidade: TppDBText
      Alignment = taRightJustify
      DataField = 'QTD'
      DataPipeline = PipeMaster
      DisplayFormat = '#,0.###'
      mmHeight = 4000
      mmLeft = 144000
      mmWidth = 20000
    end
    object Valor: TppDBText
      Alignment = taRightJustify
      DataField = 'VALOR'
      DataPipeline = PipeMaster
      DisplayFormat = '#,0.00'
      mmHeight = 4000
      mmLeft = 165000
      mmWidth = 35000
    end
  end
  object Rodape: TppFooterBand
    mmHeight = 8000
    object Pagina: TppSystemVariable
      Alignment = taRightJustify
      VarType = vtPageNoDesc
      mmHeight = 4000
      mmLeft = 150000
      mmTop = 2000
      mmWidth = 50000
    end
  end
  object Resumo: TppSummaryBand
    mmHeight = 8000
    object TotalGeral: TppDBCalc
      Alignment = taRightJustify
      DataField = 'VALOR'
      DataPipeline = PipeMaster
      DisplayFormat = 'R$ #,0.00'
      Font.Style = [fsBold]
      mmHeight = 4000
      mmLeft = 150000
      mmTop = 2000
      mmWidth = 50000
    end
  end
  object GrupoCliente: TppGroup
    BreakName = 'CLIENTE'
    object CabecalhoGrupo: TppGroupHeaderBand
      mmHeight = 7000
      object Cliente: TppDBText
        DataField = 'CLIENTE'
        DataPipeline = PipeMaster
        Font.Style = [fsBold]
        mmHeight = 5000
        mmLeft = 10000
        mmTop = 1000
        mmWidth = 120000
      end
      object Fundo: TppShape
        Brush.Color = clSilver
        mmHeight = 500
        mmLeft = 10000
        mmTop = 6000
        mmWidth = 190000
      end
    end
    object RodapeGrupo: TppGroupFooterBand
      mmHeight = 6000
      object TotalCliente: TppDBCalc
        Alignment = taRightJustify
        DataField = 'VALOR'
        DataPipeline = PipeMaster
        DisplayFormat = '#,0.00'
        Font.Style = [fsBold]
        ResetGroup = GrupoCliente
        mmHeight = 4000
        mmLeft = 150000
        mmTop = 1000
        mmWidth = 50000
      end
    end
  end
end
)";

// Each row wraps a memo of two to three lines, carries a bar code of its
// code, and adds to its customer's total.
const char* const memoTemplate = R"(object Observacoes: TppReport
  DataPipeline = PipeMaster
  PrinterSetup.mmMarginBottom = 10000
  PrinterSetup.mmMarginLeft = 10000
  PrinterSetup.mmMarginTop = 10000
  object Cabecalho: TppHeaderBand
    mmHeight = 10000
    object Titulo: TppLabel
      Caption = 'Observações por cliente'
      Font.Size = 12
      Font.Style = [fsBold]
      mmHeight = 6000
      mmWidth = 120000
    end
  end
  object Detalhe: TppDetailBand
    PrintHeight = phDynamic
    object Codigo: TppDBText
      DataField = 'CODIGO'
      DataPipeline = PipeMaster
      mmHeight = 4000
      mmWidth = 20000
    end
    object Observacao: TppDBMemo
      DataField = 'OBS'
      DataPipeline = PipeMaster
      Stretch = True
      TextAlignment = taFullJustified
      mmHeight = 4000
      mmLeft = 22000
      mmWidth = 90000
    end
    object Etiqueta: TppDBBarCode
      BarCodeType = bcCode128
      DataField = 'CODIGO'
      DataPipeline = PipeMaster
      PrintHumanReadable = False
      mmHeight = 8000
      mmLeft = 115000
      mmWidth = 40000
    end
    object Valor: TppDBText
      Alignment = taRightJustify
      DataField = 'VALOR'
      DataPipeline = PipeMaster
      DisplayFormat = '#,0.00'
      mmHeight = 4000
      mmLeft = 160000
      mmWidth = 30000
    end
  end
  object Rodape: TppFooterBand
    mmHeight = 8000
    object Pagina: TppSystemVariable
      Alignment = taRightJustify
      VarType = vtPageNoDesc
      mmHeight = 4000
      mmLeft = 140000
      mmTop = 2000
      mmWidth = 50000
    end
  end
  object GrupoCliente: TppGroup
    BreakName = 'CLIENTE'
    object CabecalhoGrupo: TppGroupHeaderBand
      mmHeight = 6000
      object Cliente: TppDBText
        DataField = 'CLIENTE'
        DataPipeline = PipeMaster
        Font.Style = [fsBold]
        mmHeight = 5000
        mmWidth = 120000
      end
    end
    object RodapeGrupo: TppGroupFooterBand
      mmHeight = 6000
      object TotalCliente: TppDBCalc
        Alignment = taRightJustify
        DataField = 'VALOR'
        DataPipeline = PipeMaster
        DisplayFormat = '#,0.00'
        ResetGroup = GrupoCliente
        mmHeight = 4000
        mmLeft = 140000
        mmWidth = 50000
      end
    end
  end
end
)";

// Text only: a header, one line of text per row and the page number.
const char* const textTemplate = R"(object Listagem: TppReport
  DataPipeline = PipeMaster
  PrinterSetup.mmMarginBottom = 10000
  PrinterSetup.mmMarginTop = 10000
  object Cabecalho: TppHeaderBand
    mmHeight = 10000
    object Titulo: TppLabel
      Caption = 'Listagem de produtos'
      Font.Size = 12
      Font.Style = [fsBold]
      mmHeight = 6000
      mmLeft = 10000
      mmWidth = 120000
    end
  end
  object Detalhe: TppDetailBand
    mmHeight = 5000
    object Codigo: TppDBText
      DataField = 'CODIGO'
      DataPipeline = PipeMaster
      mmHeight = 4000
      mmLeft = 10000
      mmWidth = 20000
    end
    object Descricao: TppDBText
      DataField = 'DESCRICAO'
      DataPipeline = PipeMaster
      mmHeight = 4000
      mmLeft = 32000
      mmWidth = 120000
    end
    object Valor: TppDBText
      Alignment = taRightJustify
      DataField = 'VALOR'
      DataPipeline = PipeMaster
      DisplayFormat = '#,0.00'
      mmHeight = 4000
      mmLeft = 160000
      mmWidth = 40000
    end
  end
  object Rodape: TppFooterBand
    mmHeight = 8000
    object Pagina: TppSystemVariable
      Alignment = taRightJustify
      VarType = vtPageNoDesc
      mmHeight = 4000
      mmLeft = 150000
      mmTop = 2000
      mmWidth = 50000
    end
  end
end
)";

// The listing's detail band with one more column: a commission per row.
QByteArray withCommissionColumn(QByteArray text) {
    const QByteArray lastColumnEnd = "      mmWidth = 35000\n    end\n";
    return text.replace(lastColumnEnd, lastColumnEnd + R"(    object Comissao: TppVariable
      Alignment = taRightJustify
      DataType = dtDouble
      DisplayFormat = '#,0.00'
      mmHeight = 4000
      mmLeft = 0
      mmWidth = 14000
    end
)");
}

// Code as a layout carries it: a shared counter, the detail band's
// BeforePrint and the commission's OnCalc.
void addCalculationCode(Report& report) {
    script::setReportCode(
        report, {{u"Global"_s, u"Declarations"_s, u"var Linhas: Integer;"_s},
                 {u"Detalhe"_s, u"BeforePrint"_s,
                  u"procedure DetalheBeforePrint;\nbegin\n  Inc(Linhas);\n"
                  "  Valor.Font.Bold := PipeMaster['VALOR'] > 1000;\nend;"_s},
                 {u"Comissao"_s, u"OnCalc"_s,
                  u"procedure ComissaoOnCalc(var Value: Variant);\nbegin\n"
                  "  if PipeMaster['QTD'] > 10 then\n    Value := PipeMaster['VALOR'] * 0.07\n"
                  "  else\n    Value := PipeMaster['VALOR'] * 0.05;\nend;"_s}});
}

// Rows of the listing: a customer every kRowsPerCustomer rows.
std::unique_ptr<MemoryDataSource> salesRows(int count) {
    const QList<DataField> fields = {
        {u"CODIGO"_s, QMetaType::fromType<int>(), 0},
        {u"CLIENTE"_s, QMetaType::fromType<QString>(), 60},
        {u"DESCRICAO"_s, QMetaType::fromType<QString>(), 80},
        {u"DATA"_s, QMetaType::fromType<QDate>(), 0},
        {u"QTD"_s, QMetaType::fromType<double>(), 0},
        {u"VALOR"_s, QMetaType::fromType<double>(), 0},
        {u"OBS"_s, QMetaType::fromType<QString>(), 0},
    };
    QList<QVariantList> rows;
    rows.reserve(count);
    const QDate first(2026, 1, 1);
    for (int i = 0; i < count; ++i) {
        rows.append({i + 1, u"Cliente %1 Madeiras Ltda"_s.arg(i / kRowsPerCustomer + 1),
                     u"Tábua de angelim %1 x 2,5 cm, lote %2"_s.arg(10 + i % 30).arg(i),
                     first.addDays(i % 365), 1.5 + i % 17, 12.5 * (1 + i % 97),
                     u"Entregar no depósito %1 pela manhã; conferir as peças com o motorista "
                     "antes de assinar o canhoto. Lote %2, %3 volumes."_s.arg(i % 7 + 1)
                         .arg(i)
                         .arg(i % 13 + 1)});
    }
    return std::make_unique<MemoryDataSource>(fields, rows);
}

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The child: lay the report out, write the PDF, print the figures.
int runOnce(const QString& kind, int rows, const QString& pdfPath) {
    Report report;
    const bool withCode = kind == u"oncalc";
    const bool exported = kind == u"xlsx" || kind == u"csv";
    report.loadFromBytes(kind == u"grouped" || exported ? QByteArray(groupedTemplate)
                         : withCode                     ? withCommissionColumn(groupedTemplate)
                         : kind == u"memo"              ? QByteArray(memoTemplate)
                                                        : QByteArray(textTemplate));
    if (withCode)
        addCalculationCode(report);
    const std::unique_ptr<MemoryDataSource> source = salesRows(rows);
    Pipeline master(u"PipeMaster"_s, source.get());
    report.bindPipelines({&master});
    const qint64 dataKiB = enginebench::peakResidentKiB();

    const double start = threadSeconds();
    std::unique_ptr<script::ReportScript> code;
    if (withCode)
        code = std::make_unique<script::ReportScript>(report);
    const std::vector<Page> pages =
        PageBuilder(report, QDateTime(QDate(2026, 12, 16), QTime(10, 0)), code.get()).build();
    const double laidOut = threadSeconds();
    if (kind == u"xlsx")
        writeXlsx(pages, pdfPath, kind);
    else if (kind == u"csv")
        writeDetailCsv(report, pages, pdfPath);
    else
        writePdf(pages, pdfPath, kind);
    const double layoutSeconds = laidOut - start;
    const double pdfSeconds = threadSeconds() - laidOut;
    std::printf("%zu %.3f %.3f %lld %lld %lld\n", pages.size(), layoutSeconds, pdfSeconds,
                static_cast<long long>(QFile(pdfPath).size()), static_cast<long long>(dataKiB),
                static_cast<long long>(enginebench::peakResidentKiB()));
    return 0;
}

struct Figures {
    int pages;
    double layoutSeconds;
    double pdfSeconds;
    qint64 pdfBytes;
    qint64 dataKiB; // peak before layout: the program, Qt and the rows
    qint64 peakKiB;
};

Figures runChild(const QString& kind, int rows, const QString& pdfPath) {
    const QStringList words =
        enginebench::runChild({u"--run"_s, kind, QString::number(rows), pdfPath});
    return {words.value(0).toInt(),      words.value(1).toDouble(),   words.value(2).toDouble(),
            words.value(3).toLongLong(), words.value(4).toLongLong(), words.value(5).toLongLong()};
}

void printGrouped(const char* kind, int rows, const Figures& f) {
    const double seconds = f.layoutSeconds + f.pdfSeconds;
    std::printf("%s %6d rows: %4d pages, layout %.3f s + PDF %.3f s = %.0f pages/s, "
                "PDF %.2f MB, peak %.1f MiB (%.1f MiB before layout, %.1f KiB per page)\n",
                kind, rows, f.pages, f.layoutSeconds, f.pdfSeconds, f.pages / seconds,
                f.pdfBytes / 1e6, f.peakKiB / 1024.0, f.dataKiB / 1024.0,
                double(f.peakKiB - f.dataKiB) / f.pages);
}

int run() {
    QTemporaryDir folder;
    std::vector<Figures> runs;
    for (const int rows : {2500, 5000, 10000}) {
        runs.push_back(runChild(u"grouped"_s, rows, folder.filePath(u"grouped.pdf"_s)));
        printGrouped("grouped", rows, runs.back());
    }
    printGrouped("oncalc", 10000, runChild(u"oncalc"_s, 10000, folder.filePath(u"oncalc.pdf"_s)));
    // What layout and PDF add to the memory for each further page: the
    // slope between the shortest and the longest run, the fixed cost of the
    // PDF writer and its fonts taken out.
    const auto added = [](const Figures& f) {
        return double(f.peakKiB - f.dataKiB);
    };
    std::printf("memory added per page from 2,500 to 10,000 rows: %.1f KiB\n",
                (added(runs.back()) - added(runs.front())) /
                    (runs.back().pages - runs.front().pages));

    for (const int rows : {2500, 10000})
        printGrouped("memo", rows, runChild(u"memo"_s, rows, folder.filePath(u"memo.pdf"_s)));

    // Rows per page of the text report: the body between header and footer
    // holds this many 5 mm detail bands.
    constexpr int rowsPerPage = (297000 - 10000 - 10000 - 10000 - 8000) / 5000;
    const Figures text = runChild(u"text"_s, 1000 * rowsPerPage, folder.filePath(u"text.pdf"_s));
    std::printf("text-only: %d pages, layout %.3f s + PDF %.3f s, PDF %.2f MB "
                "(%.1f KB per page), peak %.1f MiB\n",
                text.pages, text.layoutSeconds, text.pdfSeconds, text.pdfBytes / 1e6,
                text.pdfBytes / 1e3 / text.pages, text.peakKiB / 1024.0);

    for (const QString& kind : {u"xlsx"_s, u"csv"_s}) {
        const Figures f = runChild(kind, 10000, folder.filePath(u"grouped."_s + kind));
        std::printf("grouped 10000 rows to %s: layout %.3f s + export %.3f s, %.2f MB, "
                    "peak %.1f MiB\n",
                    qPrintable(kind.toUpper()), f.layoutSeconds, f.pdfSeconds, f.pdfBytes / 1e6,
                    f.peakKiB / 1024.0);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Fonts need a GUI application; nothing is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    try {
        if (arguments.size() == 4 && arguments.at(0) == u"--run")
            return runOnce(arguments.at(1), arguments.at(2).toInt(), arguments.at(3));
        if (arguments.isEmpty())
            return run();
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    std::fprintf(stderr,
                 "usage: bench_render [--run grouped|oncalc|memo|text|xlsx|csv ROWS OUT]\n");
    return 2;
}
