/*
 * Shows the properties of the selected objects as rows of editors and writes edits back to the
 * document. Each row pairs an editor with a load function; refresh shows the rows that fit the
 * whole selection and loads them from its first object. An edit goes through apply or applyEach,
 * which send one set of changes for all selected objects. Two flags break the loops: m_loading
 * stops a loaded value from being written back, and m_applying stops the editor's own change from
 * reloading the rows. Renaming has its own row and path.
 */
#include "reportengine/designer/panels/propertyeditor.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/designer/document/rename.h"
#include "reportengine/layout/displayformat.h"
#include "reportengine/layout/itemstyle.h"
#include "reportengine/model/report.h"
#include "reportengine/model/reportitem.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>

namespace reportengine::designer {

namespace {

// Merge keys for rows start here; nextMergeKey adds the number of rows built so far.
constexpr int firstMergeKey = 100;

// A fully transparent colour is drawn as white, but the real colour is kept in the button's
// "color" property, where the colour dialog takes its starting value.
void setSwatch(QToolButton* button, const QColor& color) {
    QPixmap swatch(28, 14);
    swatch.fill(color.alpha() == 0 ? QColor(Qt::white) : color);
    button->setIcon(QIcon(swatch));
    button->setProperty("color", color);
}

// The flags come in button order, so the same set gives the same list whatever the order of
// clicking.
QStringList checkedFlags(const QList<QToolButton*>& buttons) {
    QStringList chosen;
    for (const QToolButton* button : buttons) {
        if (button->isChecked())
            chosen << button->property("flag").toString();
    }
    return chosen;
}

// A button whose state changes here emits toggled, so this must run while m_loading is set, as it
// does inside a row's load function.
void showFlags(const QList<QToolButton*>& buttons, const QStringList& stored) {
    for (QToolButton* button : buttons)
        button->setChecked(
            stored.contains(button->property("flag").toString(), Qt::CaseInsensitive));
}

QFont qtFont(const FontSpec& fontStyle) {
    QFont font(fontStyle.family);
    font.setPointSizeF(fontStyle.pointSize);
    font.setBold(fontStyle.bold);
    font.setItalic(fontStyle.italic);
    font.setUnderline(fontStyle.underline);
    font.setStrikeOut(fontStyle.strikeOut);
    return font;
}

// A mask with date or time letters outside quotes and no digit places is a date mask.
bool isDateMask(const QString& mask) {
    QString bare = mask;
    // Quoted text goes first, so its letters do not count: "mmmm 'de' yyyy" is judged by its m and
    // y alone. "R$ #,0.00" holds digit places and is a number mask.
    bare.remove(QRegularExpression(QStringLiteral("'[^']*'|\"[^\"]*\"")));
    return !bare.contains(u'#') && !bare.contains(u'0') &&
           bare.contains(QRegularExpression(QStringLiteral("[dmyhnsDMYHNS]")));
}

QString formatSample(const QString& mask) {
    if (mask.isEmpty())
        return {};
    // Day 5 and month 3 show whether a mask pads with zeros and which comes first; 14:30 shows how
    // the hour is written. A number mask is shown with a negative and a positive value.
    const QString printed =
        isDateMask(mask)
            ? formatDateTime(QDateTime(QDate(2026, 3, 5), QTime(14, 30)), mask)
            : formatNumber(-1234.5, mask) + QStringLiteral("  ") + formatNumber(1234.5, mask);
    return QStringLiteral("Exemplo: %1").arg(printed);
}

} // namespace

PropertyEditor::PropertyEditor(DesignDocument& document, QWidget* parent)
    : QWidget(parent), m_document(document),
      m_emptyNote(new QLabel(QStringLiteral("Nenhum objeto selecionado"))) {
    setObjectName(QStringLiteral("propertyEditor"));
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_emptyNote);
    outer->addWidget(buildNameRow());
    // addRow and sectionOf use the Section value as an index into m_sections, so these titles must
    // stay in the order of that enumeration.
    const QString titles[] = {QStringLiteral("Posição"), QStringLiteral("Texto"),
                              QStringLiteral("Fonte"),   QStringLiteral("Borda"),
                              QStringLiteral("Dados"),   QStringLiteral("Comportamento")};
    for (const QString& title : titles) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
        outer->addWidget(box);
        m_sections.push_back({box, form});
    }
    outer->addStretch();
    // Needs the sections above, since each row is added to the form of its section.
    buildRows();

    // These three signals can change which rows apply, so they refresh everything; valuesChanged
    // first checks whether the selection is concerned.
    connect(&document, &DesignDocument::selectionChanged, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::layoutReset, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::structureChanged, this, &PropertyEditor::refresh);
    connect(&document, &DesignDocument::valuesChanged, this, &PropertyEditor::valuesChanged);
    refresh();
}

QWidget* PropertyEditor::buildNameRow() {
    m_nameRow = new QWidget;
    auto* form = new QFormLayout(m_nameRow);
    form->setContentsMargins(0, 0, 0, 0);
    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("property_Name"));
    m_renameNote = new QLabel;
    m_renameNote->setObjectName(QStringLiteral("renameNote"));
    m_renameNote->setWordWrap(true);
    form->addRow(QStringLiteral("Nome"), m_nameEdit);
    form->addRow(m_renameNote);
    // Finishing an edit without a change also ends up here; rename then returns because the name
    // is the same.
    connect(m_nameEdit, &QLineEdit::editingFinished, this,
            [this] { rename(m_nameEdit->text().trimmed()); });
    return m_nameRow;
}

void PropertyEditor::rename(const QString& name) {
    const QList<ItemId> selection = m_document.selection();
    if (m_loading || selection.size() != 1)
        return;
    const ReportItem* item = m_document.item(selection.first());
    if (!item || item->objectName() == name)
        return;
    // Keeps valuesChanged from reloading the rows for the changes that the rename itself makes.
    m_applying = true;
    const RenameOutcome outcome = renameItem(m_document, selection.first(), name);
    m_applying = false;
    if (!outcome.refusal.isEmpty()) {
        m_renameNote->setStyleSheet(QStringLiteral("color: #b00020;"));
        m_renameNote->setText(outcome.refusal);
        // A refused name is replaced by the object's present one, with the reason shown in red
        // below it.
        m_nameEdit->setText(item->objectName());
    } else {
        m_renameNote->setStyleSheet({});
        // Lists what else the rename touched; with nothing to list, the empty label is hidden
        // below.
        m_renameNote->setText(outcome.updated.isEmpty()
                                  ? QString()
                                  : QStringLiteral("Também atualizado: %1")
                                        .arg(outcome.updated.join(QStringLiteral(", "))));
    }
    m_renameNote->setVisible(!m_renameNote->text().isEmpty());
}

QString PropertyEditor::renameNote() const {
    return m_renameNote->text();
}

// A row is found only by its first property: the border row answers to "Border.BorderPositions"
// but not to "Border.Visible". The name editor is not among the rows and is checked first.
QWidget* PropertyEditor::editorFor(QByteArrayView property) const {
    if (property == "Name")
        return m_nameEdit;
    for (const Row& row : m_rows) {
        if (row.properties.first() == property)
            return row.editor;
    }
    return nullptr;
}

QGroupBox* PropertyEditor::sectionOf(QByteArrayView property) const {
    for (const Row& row : m_rows) {
        if (row.properties.first() == property)
            return m_sections[std::size_t(row.section)].box;
    }
    return nullptr;
}

// Call this before addRow: the key comes from the present row count, so the first row gets 100 and
// the fourth 103. Since each row adds one to the count, no two rows share a key.
int PropertyEditor::nextMergeKey() const {
    return firstMergeKey + int(m_rows.size());
}

// The list of properties must not be empty. Its first entry names the editor, as in
// "property_DataField", and is read before the list is moved into the row.
void PropertyEditor::addRow(Section section, const QString& label, QList<QByteArray> properties,
                            QWidget* editor, Load load) {
    editor->setObjectName(QStringLiteral("property_") + QString::fromLatin1(properties.first()));
    m_sections[std::size_t(section)].form->addRow(label, editor);
    m_rows.push_back({std::move(properties), section, editor, std::move(load)});
}

void PropertyEditor::apply(QByteArrayView property, const QVariant& value, const QString& text,
                           int mergeKey) {
    // Loading a row sets its editor, and many editors signal that like a user's edit. Without this
    // check, showing the first object's value would write it to all selected objects.
    if (m_loading)
        return;
    QList<ValueChange> changes;
    for (ReportItem* item : m_document.selectedItems()) {
        changes.append({item->id(), property.toByteArray(), {}, value});
        // A label that sizes itself gets its new width in the same set of changes, so text and
        // width change together.
        if (const std::optional<int> width = autoSizedWidth(*item, property, value))
            changes.append({item->id(), "mmWidth", {}, *width});
    }
    // The document reports this change through valuesChanged. Reloading the rows at that point
    // would reset the editor the user is typing in.
    m_applying = true;
    m_document.changeValues(changes, text, mergeKey);
    m_applying = false;
}

// Several properties of every selected object, as one step.
void PropertyEditor::applyEach(const std::function<QList<ValueChange>(ItemId)>& changesFor,
                               const QString& text) {
    if (m_loading)
        return;
    // The changes for all objects are gathered first, so the document receives them in a single
    // call.
    QList<ValueChange> changes;
    for (ItemId id : m_document.selection())
        changes += changesFor(id);
    m_applying = true;
    m_document.changeValues(changes, text);
    m_applying = false;
}

// Returns the width, in thousandths of a millimetre, that fits the caption of a self-sizing label
// once the given property has the given value. It returns nothing for other components, for
// properties that do not affect the width, and for labels with AutoSize off.
std::optional<int> PropertyEditor::autoSizedWidth(const ReportItem& item, QByteArrayView property,
                                                  const QVariant& value) const {
    static const QList<QByteArray> affecting = {"Caption", "Font.Name", "Font.Size", "Font.Style",
                                                "AutoSize"};
    if (item.componentType() != ComponentType::Label || !affecting.contains(property))
        return std::nullopt;
    // The new value is not stored yet, so it stands in for the stored one. Switching AutoSize on
    // is therefore measured at once.
    auto valueOf = [&](QByteArrayView name) {
        return name == property ? value : item.value(name);
    };
    if (!valueOf("AutoSize").toBool())
        return std::nullopt;
    // Measured at a large pixel size, then scaled: the same on every screen.
    constexpr int measureSize = 1000;
    const QStringList style = valueOf("Font.Style").toStringList();
    // An empty font name falls back to the family the item resolves to. Underline and strike-out
    // are not set, as they do not change the advance.
    QFont font(valueOf("Font.Name").toString().isEmpty() ? itemFont(item).family
                                                         : valueOf("Font.Name").toString());
    font.setPixelSize(measureSize);
    font.setBold(style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive));
    font.setItalic(style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive));
    const double advance = QFontMetricsF(font).horizontalAdvance(valueOf("Caption").toString());
    // An inch is 25400 micrometres and 72 points, so a point is about 352.78 micrometres.
    const double micrometresPerPoint = 25400.0 / 72.0;
    // With an advance of 2500 at the measuring size and a 10 point font: 2500 / 1000 * 10 * 352.78
    // is about 8819.4, rounded up to 8820. Rounding up keeps the width from falling short of the
    // text.
    return int(
        std::ceil(advance / measureSize * valueOf("Font.Size").toDouble() * micrometresPerPoint));
}

void PropertyEditor::addTextRow(Section section, const QString& label, const QByteArray& property,
                                bool continuous) {
    auto* edit = new QLineEdit;
    const int key = nextMergeKey();
    // A continuous row writes at each keystroke and passes its merge key; the other kind writes
    // once, when the edit is finished. textEdited is not raised by setText, so loading does not
    // trigger it.
    if (continuous) {
        connect(edit, &QLineEdit::textEdited, this,
                [=, this](const QString& text) { apply(property, text, label, key); });
    } else {
        connect(edit, &QLineEdit::editingFinished, this,
                [=, this] { apply(property, edit->text(), label); });
    }
    addRow(section, label, {property}, edit,
           [=](const ReportItem& item) { edit->setText(item.value(property).toString()); });
}

void PropertyEditor::addLinesRow(const QString& label, const QByteArray& property) {
    auto* edit = new QPlainTextEdit;
    edit->setMaximumHeight(80);
    const int key = nextMergeKey();
    // textChanged is also raised by setPlainText, so loading this row relies on the m_loading
    // check in apply. An emptied box is stored as a list with one empty line.
    connect(edit, &QPlainTextEdit::textChanged, this,
            [=, this] { apply(property, edit->toPlainText().split(u'\n'), label, key); });
    addRow(Section::Text, label, {property}, edit, [=](const ReportItem& item) {
        edit->setPlainText(item.value(property).toStringList().join(u'\n'));
    });
}

void PropertyEditor::addLengthRow(Section section, const QString& label,
                                  const QByteArray& property) {
    auto* spin = new QDoubleSpinBox;
    spin->setRange(0, 2000);
    spin->setDecimals(2);
    spin->setSuffix(QStringLiteral(" mm"));
    // With tracking off, a typed number is reported when the entry is finished, not after each
    // digit; otherwise typing 120 would pass through 1 and 12.
    spin->setKeyboardTracking(false);
    const int key = nextMergeKey();
    connect(spin, &QDoubleSpinBox::valueChanged, this, [=, this](double millimetres) {
        // Shown in millimetres and stored as whole thousandths: 12.5 becomes 12500, and loading
        // divides by 1000 again.
        apply(property, qint64(std::llround(millimetres * 1000)), label, key);
    });
    addRow(section, label, {property}, spin,
           [=](const ReportItem& item) { spin->setValue(item.value(property).toDouble() / 1000); });
}

// The same pattern as the length row, with the number stored unscaled as a 64-bit integer.
void PropertyEditor::addIntegerRow(Section section, const QString& label,
                                   const QByteArray& property, int minimum, int maximum) {
    auto* spin = new QSpinBox;
    spin->setRange(minimum, maximum);
    spin->setKeyboardTracking(false);
    const int key = nextMergeKey();
    connect(spin, &QSpinBox::valueChanged, this,
            [=, this](int value) { apply(property, qint64(value), label, key); });
    addRow(section, label, {property}, spin,
           [=](const ReportItem& item) { spin->setValue(item.value(property).toInt()); });
}

// Stores the number as a double, unscaled; the suffix is only shown and is no part of the value.
void PropertyEditor::addDecimalRow(Section section, const QString& label,
                                   const QByteArray& property, double minimum, double maximum,
                                   const QString& suffix) {
    auto* spin = new QDoubleSpinBox;
    spin->setRange(minimum, maximum);
    spin->setDecimals(2);
    spin->setSingleStep(0.25);
    spin->setSuffix(suffix);
    spin->setKeyboardTracking(false);
    const int key = nextMergeKey();
    connect(spin, &QDoubleSpinBox::valueChanged, this,
            [=, this](double value) { apply(property, value, label, key); });
    addRow(section, label, {property}, spin,
           [=](const ReportItem& item) { spin->setValue(item.value(property).toDouble()); });
}

void PropertyEditor::addBoolRow(Section section, const QString& label, const QByteArray& property) {
    auto* box = new QCheckBox;
    // setChecked raises toggled as well, so loading a different state is kept from writing by
    // m_loading.
    connect(box, &QCheckBox::toggled, this,
            [=, this](bool checked) { apply(property, checked, label); });
    addRow(section, label, {property}, box,
           [=](const ReportItem& item) { box->setChecked(item.value(property).toBool()); });
}

void PropertyEditor::addChoiceRow(Section section, const QString& label, const QByteArray& property,
                                  const Choices& choices) {
    // Wraps a fixed list as a source that ignores the item, so both kinds of choice row share one
    // implementation.
    addChoiceRow(section, label, property, [choices](const ReportItem&) { return choices; });
}

// The list is built again for each selection, so lists that depend on the
// layout (groups, fields, neighbours) are always current. A stored value
// the list does not hold is shown as it is, not lost.
void PropertyEditor::addChoiceRow(Section section, const QString& label, const QByteArray& property,
                                  ChoiceSource source, bool editable) {
    auto* combo = new QComboBox;
    combo->setEditable(editable);
    // activated is raised only by the user's choice, so clearing and refilling the list while
    // loading writes nothing.
    connect(combo, &QComboBox::activated, this,
            [=, this](int index) { apply(property, combo->itemData(index), label); });
    if (editable) {
        connect(combo->lineEdit(), &QLineEdit::editingFinished, this, [=, this] {
            // Text that matches a caption stores that entry's value; other text is stored as
            // typed. In a field list the two are the same.
            const int index = combo->findText(combo->currentText());
            apply(property, index >= 0 ? combo->itemData(index) : combo->currentText(), label);
        });
    }
    addRow(section, label, {property}, combo, [=](const ReportItem& item) {
        combo->clear();
        for (const Choice& choice : source(item))
            combo->addItem(choice.caption, choice.value);
        const QString value = item.value(property).toString();
        int index = -1;
        for (int i = 0; i < combo->count(); ++i) {
            // Stored names are compared without regard to case. An empty stored value selects the
            // entry whose value is empty, such as "(nenhum)".
            if (combo->itemData(i).toString().compare(value, Qt::CaseInsensitive) == 0)
                index = i;
        }
        // An empty value that the list does not offer adds no entry: the index stays -1 and the
        // box shows no choice.
        if (index < 0 && !value.isEmpty()) {
            combo->addItem(value, value);
            index = combo->count() - 1;
        }
        combo->setCurrentIndex(index);
    });
}

void PropertyEditor::addColorRow(Section section, const QString& label,
                                 const QByteArray& property) {
    auto* button = new QToolButton;
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setToolTip(label);
    connect(button, &QToolButton::clicked, this, [=, this] {
        const QColor chosen =
            QColorDialog::getColor(button->property("color").value<QColor>(), this, label);
        // A cancelled dialog returns an invalid colour, and nothing is written.
        if (chosen.isValid())
            apply(property, storedColor(chosen), label);
    });
    addRow(section, label, {property}, button, [=](const ReportItem& item) {
        // Black is passed as the fallback colour for the stored value.
        setSwatch(button, itemColor(item.value(property), Qt::black));
    });
}

// The family from a list; the dialog sets family, size and style at once.
void PropertyEditor::addFontRow() {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* combo = new QFontComboBox;
    combo->setObjectName(QStringLiteral("fontFamily"));
    auto* more = new QToolButton;
    more->setObjectName(QStringLiteral("fontDialog"));
    more->setText(QStringLiteral("..."));
    more->setToolTip(QStringLiteral("Escolher fonte, tamanho e estilo"));
    layout->addWidget(combo, 1);
    layout->addWidget(more);
    // setCurrentFont raises this signal too, so loading relies on the m_loading check in apply.
    connect(combo, &QFontComboBox::currentFontChanged, this, [=, this](const QFont& font) {
        apply("Font.Name", font.family(), QStringLiteral("Fonte"));
    });
    connect(more, &QToolButton::clicked, this, [this] {
        const QList<ReportItem*> items = m_document.selectedItems();
        // The dialog starts from the font of the first selected object, so there must be one; its
        // result then goes to the whole selection.
        if (items.isEmpty())
            return;
        bool accepted = false;
        const QFont chosen = QFontDialog::getFont(&accepted, qtFont(itemFont(*items.first())), this,
                                                  QStringLiteral("Fonte"));
        if (accepted)
            applyFont(chosen);
    });
    // The row's editor is the box holding both controls, so they are shown and hidden together.
    // Only the family is loaded into the row.
    addRow(Section::Font, QStringLiteral("Fonte"), {"Font.Name"}, box,
           [=](const ReportItem& item) { combo->setCurrentFont(QFont(itemFont(item).family)); });
}

void PropertyEditor::applyFont(const QFont& font) {
    QStringList style;
    if (font.bold())
        style << QStringLiteral("fsBold");
    if (font.italic())
        style << QStringLiteral("fsItalic");
    if (font.underline())
        style << QStringLiteral("fsUnderline");
    if (font.strikeOut())
        style << QStringLiteral("fsStrikeOut");
    // Sizes are stored as whole points, so 10.5 becomes 11. The minimum of 1 also covers the -1
    // that Qt reports for a font sized in pixels.
    const qint64 size = std::max<qint64>(1, std::llround(font.pointSizeF()));
    // Family, size and style of all selected objects go out together as one change.
    applyEach(
        [&](ItemId id) {
            return QList<ValueChange>{{id, "Font.Name", {}, font.family()},
                                      {id, "Font.Size", {}, size},
                                      {id, "Font.Style", {}, style}};
        },
        QStringLiteral("Fonte"));
}

// One toggle button per flag of a set property. The stored value is the whole list of flags, so
// each toggle writes the full list again.
void PropertyEditor::addStyleRow(const QString& label, const QByteArray& property,
                                 const Choices& flags) {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    QList<QToolButton*> buttons;
    for (const Choice& flag : flags) {
        auto* button = new QToolButton;
        button->setText(flag.caption);
        button->setCheckable(true);
        button->setProperty("flag", flag.value);
        button->setObjectName(QStringLiteral("flag_") + flag.value);
        layout->addWidget(button);
        buttons << button;
    }
    layout->addStretch();
    // Connected in a second loop because each lambda copies the list of buttons; inside the first
    // loop it would copy a list that is still incomplete.
    for (QToolButton* button : buttons) {
        connect(button, &QToolButton::toggled, this,
                [=, this] { apply(property, checkedFlags(buttons), label); });
    }
    addRow(Section::Font, label, {property}, box, [=](const ReportItem& item) {
        showFlags(buttons, item.value(property).toStringList());
    });
}

void PropertyEditor::addBorderRow() {
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    const Choices sides = {{QStringLiteral("bpLeft"), QStringLiteral("Esq.")},
                           {QStringLiteral("bpTop"), QStringLiteral("Topo")},
                           {QStringLiteral("bpRight"), QStringLiteral("Dir.")},
                           {QStringLiteral("bpBottom"), QStringLiteral("Base")}};
    QList<QToolButton*> buttons;
    for (const Choice& side : sides) {
        auto* button = new QToolButton;
        button->setText(side.caption);
        button->setCheckable(true);
        button->setProperty("flag", side.value);
        button->setObjectName(QStringLiteral("border_") + side.value);
        layout->addWidget(button);
        buttons << button;
    }
    layout->addStretch();
    for (QToolButton* button : buttons) {
        connect(button, &QToolButton::toggled, this, [=, this] {
            const QStringList chosen = checkedFlags(buttons);
            // The sides and the visibility are written together: the border is visible exactly
            // when at least one side is pressed.
            applyEach(
                [&](ItemId id) {
                    return QList<ValueChange>{{id, "Border.BorderPositions", {}, chosen},
                                              {id, "Border.Visible", {}, !chosen.isEmpty()}};
                },
                QStringLiteral("Borda"));
        });
    }
    // Both properties are named, so the row appears only for classes that have the two of them.
    addRow(Section::Border, QStringLiteral("Borda"), {"Border.BorderPositions", "Border.Visible"},
           box, [=](const ReportItem& item) {
               // A border that is not visible shows no side pressed, even when sides are stored,
               // so the buttons match what is printed.
               showFlags(buttons, item.value("Border.Visible").toBool()
                                      ? item.value("Border.BorderPositions").toStringList()
                                      : QStringList());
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
    // The button shows no value, so there is nothing to load.
    addRow(Section::Data, QStringLiteral("Imagem"), {"Picture.Data"}, button,
           [](const ReportItem&) {});
}

void PropertyEditor::loadPicture(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives empty bytes and ends in the same message as an unknown
    // format.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QByteArray format = QImageReader::imageFormat(path);
    static const QHash<QByteArray, QByteArray> graphicClasses = {
        {"bmp", "TBitmap"}, {"jpeg", "TJPEGImage"}, {"png", "TPngImage"}};
    // The file dialog also offers all files, so the format is checked here. Only formats with an
    // entry in the map have a class name to store with the bytes.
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
        const QString name = pipelines->itemData(index).toString();
        // The chosen name is written to both properties in one step, so they cannot end up naming
        // different pipelines.
        applyEach(
            [&](ItemId id) {
                return QList<ValueChange>{{id, "DataPipeline", {}, name},
                                          {id, "DataPipelineName", {}, name}};
            },
            QStringLiteral("Pipeline"));
    });
    // Used both for picking a field and for finishing a typed one; the text itself is stored, so a
    // field outside the list can be entered.
    auto applyField = [=, this] {
        apply("DataField", fields->currentText(), QStringLiteral("Campo"));
    };
    connect(fields, &QComboBox::activated, this, applyField);
    connect(fields->lineEdit(), &QLineEdit::editingFinished, this, applyField);
    addRow(Section::Data, QStringLiteral("Pipeline"), {"DataPipeline"}, pipelines,
           [=, this](const ReportItem& item) {
               pipelines->clear();
               pipelines->addItem(QStringLiteral("(nenhum)"), QString());
               for (const Pipeline* pipeline : m_document.pipelines())
                   pipelines->addItem(pipeline->displayName(), pipeline->componentName());
               const QString stored = item.dataPipelineName();
               // Entry 0 stands for no pipeline. A stored name starts at -1 and is looked for from
               // entry 1 on, without regard to case.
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
    addRow(Section::Data, QStringLiteral("Campo"), {"DataField"}, fields,
           [=, this](const ReportItem& item) {
               fields->clear();
               if (const Pipeline* pipeline = m_document.pipelineNamed(item.dataPipelineName())) {
                   for (const DataField& field : pipeline->fields())
                       fields->addItem(field.name);
               }
               // The stored field is set as text, so it stays visible when the pipeline is unknown
               // or does not list it.
               fields->setCurrentText(item.value("DataField").toString());
           });
}

// Layouts store the alignment under either of two names; the row shows the
// one that prints and writes the newer name, which the engine reads first.
void PropertyEditor::addAlignmentRow() {
    auto* combo = new QComboBox;
    // The entries must stay in the order of the TextAlign values, because loading uses the value
    // from itemAlign directly as the index.
    const std::pair<TextAlign, Choice> alignments[] = {
        {TextAlign::Left, {QStringLiteral("taLeftJustified"), QStringLiteral("Esquerda")}},
        {TextAlign::Center, {QStringLiteral("taCentered"), QStringLiteral("Centro")}},
        {TextAlign::Right, {QStringLiteral("taRightJustified"), QStringLiteral("Direita")}},
        {TextAlign::Justify, {QStringLiteral("taFullJustified"), QStringLiteral("Justificado")}}};
    for (const auto& [align, entry] : alignments)
        combo->addItem(entry.caption, entry.value);
    const QString label = QStringLiteral("Alinhamento");
    connect(combo, &QComboBox::activated, this,
            [=, this](int index) { apply("TextAlignment", combo->itemData(index), label); });
    addRow(Section::Text, label, {"TextAlignment"}, combo,
           [=](const ReportItem& item) { combo->setCurrentIndex(int(itemAlign(item))); });
}

// Named paper sizes: choosing one sets the name and both sides in one step;
// sizes no name matches show as "Personalizado".
void PropertyEditor::addPaperRow() {
    auto* combo = new QComboBox;
    const std::pair<QPageSize::PageSizeId, const char*> papers[] = {
        {QPageSize::A4, "A4"},        {QPageSize::A5, "A5"},        {QPageSize::A3, "A3"},
        {QPageSize::Letter, "Carta"}, {QPageSize::Legal, "Ofício"},
    };
    for (const auto& [id, caption] : papers)
        combo->addItem(QString::fromUtf8(caption), int(id));
    // Must stay the last entry: loading takes the last index as the fallback and leaves it out of
    // the search. The id -1 marks it as having no fixed size.
    combo->addItem(QStringLiteral("Personalizado"), -1);
    const QString label = QStringLiteral("Papel");
    connect(combo, &QComboBox::activated, this, [=, this](int index) {
        const int id = combo->itemData(index).toInt();
        if (id < 0)
            return; // the sides are set in their own rows
        const QPageSize paper{QPageSize::PageSizeId(id)};
        const QSizeF millimetres = paper.size(QPageSize::Millimeter);
        applyEach(
            [&](ItemId item) {
                // The sides are stored in thousandths of a millimetre, so A4 writes 210000 and
                // 297000 beside its name.
                return QList<ValueChange>{{item, "PrinterSetup.PaperName", {}, paper.key()},
                                          {item,
                                           "PrinterSetup.mmPaperWidth",
                                           {},
                                           qint64(std::llround(millimetres.width() * 1000))},
                                          {item,
                                           "PrinterSetup.mmPaperHeight",
                                           {},
                                           qint64(std::llround(millimetres.height() * 1000))}};
            },
            label);
    });
    addRow(Section::Position, label, {"PrinterSetup.PaperName"}, combo,
           [=](const ReportItem& item) {
               const QSizeF stored(item.value("PrinterSetup.mmPaperWidth").toDouble() / 1000,
                                   item.value("PrinterSetup.mmPaperHeight").toDouble() / 1000);
               // The choice shown follows the stored sides, not the stored name, so changing a
               // side in its own row can turn a named paper into the last entry.
               int index = combo->count() - 1;
               for (int i = 0; i + 1 < combo->count(); ++i) {
                   const QSizeF size = QPageSize(QPageSize::PageSizeId(combo->itemData(i).toInt()))
                                           .size(QPageSize::Millimeter);
                   // Half a millimetre of tolerance absorbs rounding in stored sizes: a width of
                   // 209.9 still counts as the 210 of A4.
                   if (std::abs(size.width() - stored.width()) < 0.5 &&
                       std::abs(size.height() - stored.height()) < 0.5)
                       index = i;
               }
               combo->setCurrentIndex(index);
           });
}

// Number and date masks offered ready-made, with the text a sample value
// prints as under the mask being typed.
void PropertyEditor::addFormatRow() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("formatPresets"));
    combo->setEditable(true);
    // The empty mask comes first, so a format can be removed by picking it.
    for (const char* mask : {"", "#,0.00", "R$ #,0.00", "#,0", "0", "0.000", "dd/mm/yyyy",
                             "dd/mm/yyyy hh:nn", "hh:nn", "mmmm 'de' yyyy"})
        combo->addItem(QString::fromUtf8(mask));
    auto* sample = new QLabel;
    sample->setObjectName(QStringLiteral("formatSample"));
    layout->addWidget(combo);
    layout->addWidget(sample);
    auto showSample = [=](const QString& mask) {
        sample->setText(formatSample(mask));
    };
    // The sample follows each keystroke, while the mask is written only when an entry is picked or
    // the edit is finished.
    connect(combo, &QComboBox::currentTextChanged, this, showSample);
    connect(combo, &QComboBox::activated, this,
            [=, this] { apply("DisplayFormat", combo->currentText(), QStringLiteral("Formato")); });
    connect(combo->lineEdit(), &QLineEdit::editingFinished, this,
            [=, this] { apply("DisplayFormat", combo->currentText(), QStringLiteral("Formato")); });
    addRow(Section::Text, QStringLiteral("Formato"), {"DisplayFormat"}, box,
           [=](const ReportItem& item) {
               combo->setCurrentText(item.value("DisplayFormat").toString());
               // Called directly because setting the text already shown raises no signal, and the
               // sample would not be set on such a load.
               showSample(combo->currentText());
           });
}

// A row is offered only when the class of every selected object has all of the row's properties,
// so a mixed selection shows what its classes share. An object without class information rules out
// all rows.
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
    std::vector<bool> sectionShown(m_sections.size(), false);
    // Must cover all the load calls below; outside it, the signals they raise would be written as
    // edits.
    m_loading = true;
    for (const Row& row : m_rows) {
        const bool shown = rowApplies(row, items);
        // The row is looked up by the widget that addRow gave to the form, so a composite row must
        // register its outer box and not an inner control.
        m_sections[std::size_t(row.section)].form->setRowVisible(row.editor, shown);
        if (shown) {
            // Only rows that apply are loaded, which also ensures that there is a first object.
            // Where the selected objects differ, the first one's value is shown.
            row.load(*items.first());
            sectionShown[std::size_t(row.section)] = true;
        }
    }
    m_loading = false;
    // A section without a visible row is hidden with its title.
    for (std::size_t i = 0; i < m_sections.size(); ++i)
        m_sections[i].box->setVisible(sectionShown[i]);
    m_emptyNote->setVisible(items.isEmpty());
    // One object at a time is renamed; the report keeps its own name.
    const bool renamable = items.size() == 1 && items.first() != &m_document.report().root();
    m_nameRow->setVisible(renamable);
    // Only a different name resets the field and its note, so the message of the last rename
    // survives refreshes while the same object stays selected.
    if (renamable && m_nameEdit->text() != items.first()->objectName()) {
        m_nameEdit->setText(items.first()->objectName());
        m_renameNote->clear();
        m_renameNote->hide();
    }
}

void PropertyEditor::valuesChanged(const QList<ItemId>& items, const QList<QByteArray>&) {
    // The editors already hold the values they have just written; only changes from elsewhere need
    // a reload.
    if (m_applying)
        return;
    for (ItemId id : items) {
        if (m_document.selection().contains(id)) {
            refresh();
            // One refresh reloads all rows, so the first selected object found is enough.
            return;
        }
    }
}

} // namespace reportengine::designer
