/*
 * Asks which pipeline, fields, group and totals a list should have, and returns the answers as one
 * value. The pipeline box drives the rest: each change of it refills the field, group and total
 * lists, and the ticks in the field list decide whether OK is enabled. The caller reads choices
 * after the dialog is accepted.
 */
#include "reportengine/designer/panels/listwizarddialog.h"

#include "reportengine/data/pipeline.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QListWidget>
#include <QPushButton>

namespace reportengine::designer {

namespace {

QListWidget* checkList(const QString& objectName, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    return list;
}

// The item joins the list before its flags and tick are set, so both settings can raise
// itemChanged on the list.
void addCheckable(QListWidget* list, const QString& text, Qt::CheckState state) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
}

// The texts come in list order, not in the order of ticking.
QStringList checkedTexts(const QListWidget* list) {
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked)
            texts << list->item(row)->text();
    }
    return texts;
}

} // namespace

// Only the list of pointers is copied, so the pipelines must outlive the dialog.
ListWizardDialog::ListWizardDialog(const QList<Pipeline*>& pipelines, QWidget* parent)
    : QDialog(parent), m_pipelines(pipelines), m_pipelineBox(new QComboBox(this)),
      m_fieldList(checkList(QStringLiteral("fieldList"), this)), m_groupBox(new QComboBox(this)),
      m_totalList(checkList(QStringLiteral("totalList"), this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(QStringLiteral("Assistente de lista"));
    m_pipelineBox->setObjectName(QStringLiteral("pipelineBox"));
    m_groupBox->setObjectName(QStringLiteral("groupBox"));
    for (const Pipeline* pipeline : pipelines) {
        const QString shown =
            pipeline->displayName().isEmpty() ? pipeline->componentName() : pipeline->displayName();
        // The stored name goes in as item data, so choices does not depend on the caption. Rows
        // follow the order of m_pipelines, which currentPipeline relies on.
        m_pipelineBox->addItem(shown, pipeline->componentName());
    }
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("&Dados:"), m_pipelineBox);
    form->addRow(QStringLiteral("&Campos:"), m_fieldList);
    form->addRow(QStringLiteral("&Agrupar por:"), m_groupBox);
    form->addRow(QStringLiteral("&Totais de:"), m_totalList);
    form->addRow(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_pipelineBox, &QComboBox::currentIndexChanged, this, &ListWizardDialog::showFields);
    connect(m_fieldList, &QListWidget::itemChanged, this, &ListWizardDialog::refreshOk);
    // The box was filled before its signal was connected, so the lists of the first pipeline are
    // loaded here by hand.
    showFields();
}

// With no pipelines the box index is -1 and the result is null; showFields then leaves the field
// lists empty and OK disabled.
const Pipeline* ListWizardDialog::currentPipeline() const {
    const int index = m_pipelineBox->currentIndex();
    return index >= 0 && index < m_pipelines.size() ? m_pipelines.at(index) : nullptr;
}

void ListWizardDialog::showFields() {
    // Without the blocker each field added would run refreshOk through itemChanged; it runs once
    // at the end instead.
    const QSignalBlocker quiet(m_fieldList);
    m_fieldList->clear();
    m_groupBox->clear();
    m_totalList->clear();
    // This entry has no item data, so choices returns an empty groupField for it.
    m_groupBox->addItem(QStringLiteral("(nenhum)"));
    if (const Pipeline* pipeline = currentPipeline()) {
        for (const DataField& field : pipeline->fields()) {
            addCheckable(m_fieldList, field.name, Qt::Checked);
            m_groupBox->addItem(field.name, field.name);
            if (isNumericType(field.type))
                addCheckable(m_totalList, field.name, Qt::Unchecked);
        }
    }
    refreshOk();
}

// A list needs at least one column.
void ListWizardDialog::refreshOk() {
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!checkedTexts(m_fieldList).isEmpty());
}

ListChoices ListWizardDialog::choices() const {
    ListChoices chosen;
    chosen.pipeline = m_pipelineBox->currentData().toString();
    chosen.fields = checkedTexts(m_fieldList);
    chosen.groupField = m_groupBox->currentData().toString();
    chosen.totalFields = checkedTexts(m_totalList);
    return chosen;
}

} // namespace reportengine::designer
