#pragma once

#include "reportengine/designer/document/listwizard.h"

#include <QDialog>

class QComboBox;
class QDialogButtonBox;
class QListWidget;

namespace reportengine {

class Pipeline;

namespace designer {

// The list assistant's questions on one page: the pipeline (by display
// name), the fields to print (all ticked at first), an optional group
// field and the numeric fields to total. Nothing is typed: every choice
// comes from the pipeline's own fields.
class ListWizardDialog : public QDialog {
    Q_OBJECT
public:
    ListWizardDialog(const QList<Pipeline*>& pipelines, QWidget* parent = nullptr);

    ListChoices choices() const;

private:
    void showFields();
    void refreshOk();
    const Pipeline* currentPipeline() const;

    QList<Pipeline*> m_pipelines;
    QComboBox* m_pipelineBox;
    QListWidget* m_fieldList;
    QComboBox* m_groupBox;
    QListWidget* m_totalList;
    QDialogButtonBox* m_buttons;
};

} // namespace designer
} // namespace reportengine
