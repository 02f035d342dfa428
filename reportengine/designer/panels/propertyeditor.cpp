#include "reportengine/designer/panels/propertyeditor.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/model/reportitem.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace reportengine::designer {

namespace {

constexpr int firstMergeKey = 100;

void setSwatch(QToolButton* button, const QColor& color) {
    QPixmap swatch(28, 14);
    swatch.fill(color.alpha() == 0 ? QColor(Qt::white) : color);
    button->setIcon(QIcon(swatch));
    button->setProperty("color", color);
}

} // namespace

PropertyEditor::PropertyEditor(DesignDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document), m_form(new QFormLayout),
      m_emptyNote(new QLabel(QStringLiteral("Nenhum objeto selecionado"))) {
    setObjectName(QStringLiteral("propertyEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_emptyNote);
    outer->addLayout(m_form);
    outer->addStretch();
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    addTextRow(QStringLiteral("Texto"), "Caption", true);
    addLinesRow(QStringLiteral("Linhas"), "Lines.Strings");
    addPipelineRows();
    addTextRow(QStringLiteral("Formato"), "DisplayFormat", false);
    addChoiceRow(QStringLiteral("Cálculo"), "DBCalcType",
                 {{QStringLiteral("dcSum"), QStringLiteral("Soma")},
                  {QStringLiteral("dcCount"), QStringLiteral("Contagem")},
                  {QStringLiteral("dcMin"), QStringLiteral("Mínimo")},
                  {QStringLiteral("dcMax"), QStringLiteral("Máximo")},
                  {QStringLiteral("dcAverage"), QStringLiteral("Média")}});
    addChoiceRow(QStringLiteral("Variável"), "VarType",
                 {{QStringLiteral("vtDate"), QStringLiteral("Data")},
                  {QStringLiteral("vtTime"), QStringLiteral("Hora")},
                  {QStringLiteral("vtDateTime"), QStringLiteral("Data e hora")},
                  {QStringLiteral("vtPrintDateTime"), QStringLiteral("Data e hora da impressão")},
                  {QStringLiteral("vtPageNo"), QStringLiteral("Número da página")},
                  {QStringLiteral("vtPageCount"), QStringLiteral("Total de páginas")},
                  {QStringLiteral("vtPageNoDesc"), QStringLiteral("Página n de m")}});
    addFontRow();
    addIntegerRow(QStringLiteral("Tamanho"), "Font.Size", 1, 200);
    addStyleRow(QStringLiteral("Estilo"), "Font.Style",
                {{QStringLiteral("fsBold"), QStringLiteral("N")},
                 {QStringLiteral("fsItalic"), QStringLiteral("I")},
                 {QStringLiteral("fsUnderline"), QStringLiteral("S")},
                 {QStringLiteral("fsStrikeOut"), QStringLiteral("T")}});
    addColorRow(QStringLiteral("Cor da fonte"), "Font.Color");
    addColorRow(QStringLiteral("Cor de fundo"), "Color");
    addBoolRow(QStringLiteral("Transparente"), "Transparent");
    addChoiceRow(QStringLiteral("Alinhamento"), "Alignment",
                 {{QStringLiteral("taLeftJustify"), QStringLiteral("Esquerda")},
                  {QStringLiteral("taCenter"), QStringLiteral("Centro")},
                  {QStringLiteral("taRightJustify"), QStringLiteral("Direita")}});
    addLengthRow(QStringLiteral("Esquerda"), "mmLeft");
    addLengthRow(QStringLiteral("Topo"), "mmTop");
    addLengthRow(QStringLiteral("Largura"), "mmWidth");
    addLengthRow(QStringLiteral("Altura"), "mmHeight");
    addBoolRow(QStringLiteral("Tamanho automático"), "AutoSize");
    addBoolRow(QStringLiteral("Quebra de linha"), "WordWrap");
    addBoolRow(QStringLiteral("Esticar"), "Stretch");
    addBorderRow();
    addColorRow(QStringLiteral("Cor da borda"), "Border.Color");
    addChoiceRow(QStringLiteral("Forma"), "Shape",
                 {{QStringLiteral("stRectangle"), QStringLiteral("Retângulo")},
                  {QStringLiteral("stRoundRect"), QStringLiteral("Retângulo arredondado")},
                  {QStringLiteral("stEllipse"), QStringLiteral("Elipse")}});
    addChoiceRow(QStringLiteral("Posição"), "Position",
                 {{QStringLiteral("lpTop"), QStringLiteral("Topo")},
                  {QStringLiteral("lpBottom"), QStringLiteral("Base")},
                  {QStringLiteral("lpLeft"), QStringLiteral("Esquerda")},
                  {QStringLiteral("lpRight"), QStringLiteral("Direita")}});
    addPictureRow();
    addBoolRow(QStringLiteral("Manter proporção"), "MaintainAspectRatio");
    addColorRow(QStringLiteral("Preenchimento"), "Brush.Color");
    addColorRow(QStringLiteral("Cor da linha"), "Pen.Color");
    addChoiceRow(QStringLiteral("Altura ao imprimir"), "PrintHeight",
                 {{QStringLiteral("phStatic"), QStringLiteral("Fixa")},
                  {QStringLiteral("phDynamic"), QStringLiteral("Dinâmica")}});
    addTextRow(QStringLiteral("Campo de quebra"), "BreakName", false);
    addBoolRow(QStringLiteral("Manter junto"), "KeepTogether");
    addChoiceRow(QStringLiteral("Orientação"), "PrinterSetup.Orientation",
                 {{QStringLiteral("poPortrait"), QStringLiteral("Retrato")},
                  {QStringLiteral("poLandscape"), QStringLiteral("Paisagem")}});
    addLengthRow(QStringLiteral("Largura do papel"), "PrinterSetup.mmPaperWidth");
    addLengthRow(QStringLiteral("Altura do papel"), "PrinterSetup.mmPaperHeight");
    addLengthRow(QStringLiteral("Margem superior"), "PrinterSetup.mmMarginTop");
    addLengthRow(QStringLiteral("Margem inferior"), "PrinterSetup.mmMarginBottom");
    addLengthRow(QStringLiteral("Margem esquerda"), "PrinterSetup.mmMarginLeft");
    addLengthRow(QStringLiteral("Margem direita"), "PrinterSetup.mmMarginRight");
    addBoolRow(QStringLiteral("Visível"), "Visible");

    connect(&document, &DesignDocument::selectionChanged, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::layoutReset, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::structureChanged, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::valuesChanged, this, &PropertyEditor::valuesChanged);
    refresh();
}

QWidget* PropertyEditor::editorFor(QByteArrayView property) const {
    for (const Row& row : m_rows) {
        if (row.properties.first() == property)
            return row.editor;
    }
    return nullptr;
}

void PropertyEditor::addRow(const QString& label, QList<QByteArray> properties, QWidget* editor,
                            std::function<void(const ReportItem&)> load) {
    auto* labelWidget = new QLabel(label);
    editor->setObjectName(QStringLiteral("property_") + QString::fromLatin1(properties.first()));
    m_form->addRow(labelWidget, editor);
    m_rows.push_back({std::move(properties), labelWidget, editor, std::move(load)});
}

void PropertyEditor::apply(QByteArrayView property, const QVariant& value, const QString& text,
                           int mergeKey) {
    if (m_loading)
        return;
    QList<ValueChange> changes;
    for (ReportItem* item : m_document.selectedItems()) {
        changes.append({item->id(), property.toByteArray(), {}, value});
        if (const std::optional<int> width = autoSizedWidth(*item, property, value))
            changes.append({item->id(), "mmWidth", {}, *width});
    }
    m_applying = true;
    m_document.changeValues(changes, text, mergeKey);
    m_applying = false;
}

// A label sized to its caption takes the width of the text whenever the
// caption, its font or the setting itself changes, in the same step.
std::optional<int> PropertyEditor::autoSizedWidth(const ReportItem& item, QByteArrayView property,
                                                  const QVariant& value) const {
    static const QList<QByteArray> affecting = {"Caption", "Font.Name", "Font.Size", "Font.Style",
                                                "AutoSize"};
    if (item.componentType() != ComponentType::Label || !affecting.contains(property))
        return std::nullopt;
    auto valueOf = [&](QByteArrayView name) {
        return name == property ? value : item.value(name);
    };
    if (!valueOf("AutoSize").toBool())
        return std::nullopt;
    // Measured at a large pixel size, then scaled: the same on every screen.
    constexpr int measureSize = 1000;
    const QStringList style = valueOf("Font.Style").toStringList();
    QFont font(valueOf("Font.Name").toString().isEmpty() ? itemFont(item).family
                                                         : valueOf("Font.Name").toString());
    font.setPixelSize(measureSize);
    font.setBold(style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive));
    font.setItalic(style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive));
    const double advance = QFontMetricsF(font).horizontalAdvance(valueOf("Caption").toString());
    const double micrometresPerPoint = 25400.0 / 72.0;
    return int(
        std::ceil(advance / measureSize * valueOf("Font.Size").toDouble() * micrometresPerPoint));
}

void PropertyEditor::addTextRow(const QString& label, const QByteArray& property, bool continuous) {
    auto* edit = new QLineEdit;
    const int key = firstMergeKey + int(m_rows.size());
    if (continuous) {
        connect(edit, &QLineEdit::textEdited, this,
                [=, this](const QString& text) { apply(property, text, label, key); });
    } else {
        connect(edit, &QLineEdit::editingFinished, this,
                [=, this] { apply(property, edit->text(), label); });
    }
    addRow(label, {property}, edit,
           [=](const ReportItem& item) { edit->setText(item.value(property).toString()); });
}

void PropertyEditor::addLinesRow(const QString& label, const QByteArray& property) {
    auto* edit = new QPlainTextEdit;
    edit->setMaximumHeight(80);
    const int key = firstMergeKey + int(m_rows.size());
    connect(edit, &QPlainTextEdit::textChanged, this,
            [=, this] { apply(property, edit->toPlainText().split(u'\n'), label, key); });
    addRow(label, {property}, edit, [=](const ReportItem& item) {
        edit->setPlainText(item.value(property).toStringList().join(u'\n'));
    });
}

void PropertyEditor::addLengthRow(const QString& label, const QByteArray& property) {
    auto* spin = new QDoubleSpinBox;
    spin->setRange(0, 2000);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" mm"));
    spin->setKeyboardTracking(false);
    const int key = firstMergeKey + int(m_rows.size());
    connect(spin, &QDoubleSpinBox::valueChanged, this, [=, this](double millimetres) {
        apply(property, qint64(std::llround(millimetres * 1000)), label, key);
    });
    addRow(label, {property}, spin,
           [=](const ReportItem& item) { spin->setValue(item.value(property).toDouble() / 1000); });
}

void PropertyEditor::addIntegerRow(const QString& label, const QByteArray& property, int minimum,
                                   int maximum) {
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    spin->setKeyboardTracking(false);
    const int key = firstMergeKey + int(m_rows.size());
    connect(spin, &QSpinBox::valueChanged, this,
            [=, this](int value) { apply(property, qint64(value), label, key); });
    addRow(label, {property}, spin,
           [=](const ReportItem& item) { spin->setValue(item.value(property).toInt()); });
}

void PropertyEditor::addBoolRow(const QString& label, const QByteArray& property) {
    auto* box = new QCheckBox;
    connect(box, &QCheckBox::toggled, this,
            [=, this](bool checked) { apply(property, checked, label); });
    addRow(label, {property}, box,
           [=](const ReportItem& item) { box->setChecked(item.value(property).toBool()); });
}

void PropertyEditor::addChoiceRow(const QString& label, const QByteArray& property,
                                  const QList<std::pair<QString, QString>>& choices) {
    auto* combo = new QComboBox;
    for (const auto& [value, caption] : choices)
        combo->addItem(caption, value);
    connect(combo, &QComboBox::activated, this,
            [=, this](int index) { apply(property, combo->itemData(index), label); });
    addRow(label, {property}, combo, [=](const ReportItem& item) {
        const QString value = item.value(property).toString();
        int index = -1;
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
                index = i;
        }
        combo->setCurrentIndex(index);
    });
}

void PropertyEditor::addColorRow(const QString& label, const QByteArray& property) {
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(button, &QToolButton::clicked, this, [=, this] {
        const QColor chosen =
            QColorDialog::getColor(button->property("color").value<QColor>(), this, label);
        if (chosen.isValid())
            apply(property, storedColor(chosen), label);
    });
    addRow(label, {property}, button, [=](const ReportItem& item) {
        setSwatch(button, itemColor(item.value(property), Qt::black));
    });
}

void PropertyEditor::addFontRow() {
    auto* combo = new QFontComboBox;
    connect(combo, &QFontComboBox::currentFontChanged, this, [=, this](const QFont& font) {
        apply("Font.Name", font.family(), QStringLiteral("Fonte"));
    });
    addRow(QStringLiteral("Fonte"), {"Font.Name"}, combo,
           [=](const ReportItem& item) { combo->setCurrentFont(QFont(itemFont(item).family)); });
}

void PropertyEditor::addStyleRow(const QString& label, const QByteArray& property,
                                 const QList<std::pair<QString, QString>>& flags) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QToolButton*> buttons;
    for (const auto& [name, caption] : flags) {
        auto* button = new QToolButton;
        button->setText(caption);
        button->setCheckable(true);
        button->setProperty("flag", name);
        button->setObjectName(QStringLiteral("flag_") + name);
        layout->addWidget(button);
        buttons << button;
    }
    layout->addStretch();
    for (QToolButton* button : buttons) {
        connect(button, &QToolButton::toggled, this, [=, this] {
            QStringList chosen;
            for (QToolButton* each : buttons) {
                if (each->isChecked())
                    chosen << each->property("flag").toString();
            }
            apply(property, chosen, label);
        });
    }
    addRow(label, {property}, box, [=](const ReportItem& item) {
        const QStringList stored = item.value(property).toStringList();
        for (QToolButton* button : buttons)
            button->setChecked(
                stored.contains(button->property("flag").toString(), Qt::CaseInsensitive));
    });
}

void PropertyEditor::addBorderRow() {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<QString, QString>> sides = {
        {QStringLiteral("bpLeft"), QStringLiteral("Esq.")},
        {QStringLiteral("bpTop"), QStringLiteral("Topo")},
        {QStringLiteral("bpRight"), QStringLiteral("Dir.")},
        {QStringLiteral("bpBottom"), QStringLiteral("Base")}};
    QList<QToolButton*> buttons;
    for (const auto& [name, caption] : sides) {
        auto* button = new QToolButton;
        button->setText(caption);
        button->setCheckable(true);
        button->setProperty("flag", name);
        button->setObjectName(QStringLiteral("border_") + name);
        layout->addWidget(button);
        buttons << button;
    }
    layout->addStretch();
    for (QToolButton* button : buttons) {
        connect(button, &QToolButton::toggled, this, [=, this] {
            if (m_loading)
                return;
            QStringList chosen;
            for (QToolButton* each : buttons) {
                if (each->isChecked())
                    chosen << each->property("flag").toString();
            }
            QList<ValueChange> changes;
            for (ItemId id : m_document.selection()) {
                changes.append({id, "Border.BorderPositions", {}, chosen});
                changes.append({id, "Border.Visible", {}, !chosen.isEmpty()});
            }
            m_applying = true;
            m_document.changeValues(changes, QStringLiteral("Borda"));
            m_applying = false;
        });
    }
    addRow(QStringLiteral("Borda"), {"Border.BorderPositions", "Border.Visible"}, box,
           [=](const ReportItem& item) {
               const QStringList stored = item.value("Border.Visible").toBool()
                                              ? item.value("Border.BorderPositions").toStringList()
                                              : QStringList();
               for (QToolButton* button : buttons)
                   button->setChecked(
                       stored.contains(button->property("flag").toString(), Qt::CaseInsensitive));
           });
}

// A picture is loaded from an image file and stored with the class name
// of the graphic that reads that format.
void PropertyEditor::addPictureRow() {
    auto* button = new QPushButton(QStringLiteral("Carregar..."));
    connect(button, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Imagem"), {},
            QStringLiteral("Imagens (*.bmp *.jpg *.jpeg *.png);;Todos os arquivos (*)"), nullptr,
            QFileDialog::DontUseNativeDialog);
        if (!path.isEmpty())
            loadPicture(path);
    });
    addRow(QStringLiteral("Imagem"), {"Picture.Data"}, button, [](const ReportItem&) {});
}

void PropertyEditor::loadPicture(const QString& path) {
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray format = QImageReader::imageFormat(path);
    static const QHash<QByteArray, QByteArray> graphicClasses = {
        {"bmp", "TBitmap"}, {"jpeg", "TJPEGImage"}, {"png", "TPngImage"}};
    if (bytes.isEmpty() || !graphicClasses.contains(format)) {
        QMessageBox::critical(this, window()->windowTitle(),
                              QStringLiteral("Não foi possível ler a imagem %1.").arg(path));
        return;
    }
    apply("Picture.Data", pictureData(bytes, graphicClasses.value(format)),
          QStringLiteral("Imagem"));
}

void PropertyEditor::addPipelineRows() {
    auto* pipelines = new QComboBox;
    auto* fields = new QComboBox;
    fields->setEditable(true);
    connect(pipelines, &QComboBox::activated, this, [=, this](int index) {
        if (m_loading)
            return;
        const QString name = pipelines->itemData(index).toString();
        QList<ValueChange> changes;
        for (ItemId id : m_document.selection()) {
            changes.append({id, "DataPipeline", {}, name});
            changes.append({id, "DataPipelineName", {}, name});
        }
        m_document.changeValues(changes, QStringLiteral("Pipeline"));
    });
    auto applyField = [=, this] {
        apply("DataField", fields->currentText(), QStringLiteral("Campo"));
    };
    connect(fields, &QComboBox::activated, this, applyField);
    connect(fields->lineEdit(), &QLineEdit::editingFinished, this, applyField);
    addRow(QStringLiteral("Pipeline"), {"DataPipeline"}, pipelines,
           [=, this](const ReportItem& item) {
               pipelines->clear();
               pipelines->addItem(QStringLiteral("(nenhum)"), QString());
               for (const Pipeline* pipeline : m_document.pipelines())
                   pipelines->addItem(pipeline->displayName(), pipeline->componentName());
               const QString stored = item.dataPipelineName();
               int index = stored.isEmpty() ? 0 : -1;
               for (int i = 1; i < pipelines->count(); ++i) {
                   if (pipelines->itemData(i).toString().compare(stored, Qt::CaseInsensitive) == 0)
                       index = i;
               }
               if (index < 0) {
                   // A name no pipeline holds: shown as stored, the component prints empty.
                   pipelines->addItem(stored, stored);
                   index = pipelines->count() - 1;
               }
               pipelines->setCurrentIndex(index);
           });
    addRow(QStringLiteral("Campo"), {"DataField"}, fields, [=, this](const ReportItem& item) {
        fields->clear();
        if (const Pipeline* pipeline = m_document.pipelineNamed(item.dataPipelineName())) {
            for (const DataField& field : pipeline->fields())
                fields->addItem(field.name);
        }
        fields->setCurrentText(item.value("DataField").toString());
    });
}

bool PropertyEditor::rowApplies(const Row& row, const QList<ReportItem*>& items) const {
    if (items.isEmpty())
        return false;
    for (const ReportItem* item : items) {
        const ClassInfo* info = item->classInfo();
        for (const QByteArray& property : row.properties) {
            if (!info || info->propertyIndex(property) < 0)
                return false;
        }
    }
    return true;
}

void PropertyEditor::refresh() {
    const QList<ReportItem*> items = m_document.selectedItems();
    m_loading = true;
    for (const Row& row : m_rows) {
        const bool shown = rowApplies(row, items);
        m_form->setRowVisible(row.editor, shown);
        if (shown)
            row.load(*items.first());
    }
    m_loading = false;
    m_emptyNote->setVisible(items.isEmpty());
}

void PropertyEditor::valuesChanged(const QList<ItemId>& items, const QList<QByteArray>&) {
    if (m_applying)
        return;
    for (ItemId id : items) {
        if (m_document.selection().contains(id)) {
            refresh();
            return;
        }
    }
}

} // namespace reportengine::designer
