/*
 * Supplies test layouts as template text, in-memory rows that fit them, and small helpers for
 * files and item lookup. The layouts name a pipeline PipeMaster and take their fields from CODIGO,
 * CLIENTE and VALOR, the columns of the row sources, so a test wraps the rows in a Pipeline of
 * that name. The caller owns each source it gets.
 */
#pragma once

#include "reportengine/data/datasource.h"
#include "reportengine/data/pipeline.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QFile>
#include <QString>

#include <memory>

// A small layout in text form with what a template from another tool may
// hold beyond what the designer edits: an unknown property, an unknown
// object and calculation code in a form the designer does not read.
inline QByteArray sampleTemplate(bool saveAsTemplate = false, bool foreignCode = true) {
    // Positions and sizes are in thousandths of a millimetre and count from the band, even for a
    // component inside a region: LabelNaRegiao at 101000 lies 1 mm inside Region1 at 100000. The
    // command tests rely on these names and numbers.
    QByteArray text = R"(object Report: TppReport
  DataPipeline = PipeMaster
  SaveAsTemplate = %SAVE%
  object HeaderBand1: TppHeaderBand
    mmHeight = 25400
    object LabelTitulo: TppLabel
      Caption = 'Pedido'
      Font.Name = 'Arial'
      Font.Size = 14
      Hint = 'dica de outra ferramenta'
      mmHeight = 6350
      mmLeft = 5000
      mmTop = 5000
      mmWidth = 60000
    end
  end
  object DetailBand1: TppDetailBand
    mmHeight = 8000
    object DBTextCodigo: TppDBText
      DataField = 'CODIGO'
      DataPipeline = PipeMaster
      mmHeight = 5000
      mmLeft = 5000
      mmTop = 1000
      mmWidth = 30000
    end
    object Region1: TppRegion
      mmHeight = 7000
      mmLeft = 100000
      mmTop = 0
      mmWidth = 50000
      object LabelNaRegiao: TppLabel
        Caption = 'dentro'
        mmHeight = 5000
        mmLeft = 101000
        mmTop = 1000
        mmWidth = 20000
      end
    end
  end
  object FooterBand1: TppFooterBand
    mmHeight = 10000
    object ShapeMoldura: TppShape
      mmHeight = 4000
      mmLeft = 150000
      mmTop = 0
      mmWidth = 8000
    end
    object LineBase: TppLine
      mmHeight = 2000
      mmLeft = 160000
      mmTop = 0
      mmWidth = 10000
    end
    object BarCodePedido: TppBarCode
      Data = '1001'
      mmHeight = 8000
      mmLeft = 172000
      mmTop = 0
      mmWidth = 20000
    end
    object CheckPago: TppCheckBox
      mmHeight = 4000
      mmLeft = 150000
      mmTop = 5000
      mmWidth = 4000
    end
    object ImageLogo: TppImage
      mmHeight = 4000
      mmLeft = 156000
      mmTop = 5000
      mmWidth = 4000
    end
    object SubItens: TppSubReport
      mmHeight = 5000
      mmLeft = 5000
      mmTop = 2000
      mmWidth = 100000
      object ChildItens: TppChildReport
        object ChildDetail: TppDetailBand
          mmHeight = 6000
          object LabelItem: TppLabel
            Caption = 'item'
            mmHeight = 5000
            mmLeft = 2000
            mmTop = 0
            mmWidth = 20000
          end
        end
      end
    end
  end
  object Marca1: TppMarcaDagua
    Texto = 'rascunho'
  end
  object raCodeModule1: TraCodeModule
    ProgramStream = {0B0D0000007261456D7074795072696E746572000A5072696E74657200000000}
  end
end
)";
    text.replace("%SAVE%", saveAsTemplate ? "True" : "False");
    if (!foreignCode) {
        // The module holds no nested object, so the first closing line after its start is its own.
        // The 6 is the length of that line: two blanks, the word end and the line break.
        const qsizetype start = text.indexOf("  object raCodeModule1");
        text.remove(start, text.indexOf("  end\n", start) + 6 - start);
    }
    return text;
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // WriteOnly truncates a file that is already there. On failure qFatal ends the whole test
    // program.
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows of CODIGO, CLIENTE and VALOR, opened.
inline std::unique_ptr<reportengine::MemoryDataSource> clientRows(const QList<QVariantList>& rows) {
    using reportengine::DataField;
    auto source = std::make_unique<reportengine::MemoryDataSource>(
        QList<DataField>{{QStringLiteral("CODIGO"), QMetaType::fromType<int>(), 0},
                         {QStringLiteral("CLIENTE"), QMetaType::fromType<QString>(), 40},
                         {QStringLiteral("VALOR"), QMetaType::fromType<double>(), 0}},
        rows);
    source->open();
    return source;
}

// Rows for the main pipeline: enough of them to fill several pages.
inline std::unique_ptr<reportengine::MemoryDataSource> sampleRows(int count = 80) {
    QList<QVariantList> rows;
    // Counts from 1, so the first row holds 1, Cliente 1 and 10.5, and the eightieth ends in 840.
    // A count of zero gives an open source without rows.
    for (int i = 1; i <= count; ++i)
        rows.append({i, QStringLiteral("Cliente %1").arg(i), i * 10.5});
    return clientRows(rows);
}

inline reportengine::ReportItem* findItem(const reportengine::Report& report, const QString& name) {
    // The root is compared on its own before the items are walked. Names have to match in case
    // too, and an unknown name gives null.
    if (report.root().objectName() == name)
        return report.itemById(report.root().id());
    for (reportengine::ReportItem* item : report.items()) {
        if (item->objectName() == name)
            return item;
    }
    return nullptr;
}

// A list grouped by client with a total in the group footer that has no
// reset group yet, as a designer places one.
inline QByteArray groupedTemplate() {
    // The rename tests patch this text at its DisplayFormat line and cut its last four bytes, the
    // closing end with its line break, so both have to stay in this form.
    return R"(object Report: TppReport
  DataPipeline = PipeMaster
  object DetailBand1: TppDetailBand
    mmHeight = 5000
    object DBTextValor: TppDBText
      DataField = 'VALOR'
      DataPipeline = PipeMaster
      mmHeight = 5000
      mmLeft = 10000
      mmWidth = 30000
    end
  end
  object GroupCliente: TppGroup
    BreakName = 'CLIENTE'
    object GroupHeaderBand1: TppGroupHeaderBand
      mmHeight = 6000
    end
    object GroupFooterBand1: TppGroupFooterBand
      mmHeight = 6000
      object CalcTotal: TppDBCalc
        DataField = 'VALOR'
        DataPipeline = PipeMaster
        DisplayFormat = '#,0.00'
        mmHeight = 5000
        mmLeft = 50000
        mmWidth = 30000
      end
    end
  end
end
)";
}

// Three clients whose values add up to 303, 603 and 903.
inline std::unique_ptr<reportengine::MemoryDataSource> groupedRows() {
    // Rows of one client stand together, because the group breaks where CLIENTE changes. A total
    // that ran on without a reset would show 303, 906 and 1809, so a missing reset is visible from
    // the second client on.
    const QList<QVariantList> rows = {
        {1, QStringLiteral("Ana"), 101.0},   {2, QStringLiteral("Ana"), 202.0},
        {3, QStringLiteral("Bruno"), 301.0}, {4, QStringLiteral("Bruno"), 302.0},
        {5, QStringLiteral("Carla"), 450.0}, {6, QStringLiteral("Carla"), 453.0}};
    return clientRows(rows);
}
