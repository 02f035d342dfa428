#pragma once

#include "reportengine/script/codemodule.h"
#include "reportengine/designer/document/designdocument.h"

#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;

namespace reportengine::designer {

// The "Cálculo" page: the layout's calculation code per object and event,
// read and edited as text. Each edit is a command on the code module's
// program stream; a layout whose code is never edited keeps it byte for byte.
class CalcPage : public QWidget {
    Q_OBJECT
public:
    explicit CalcPage(DesignDocument& document, QWidget* parent = nullptr);

private:
    void reloadObjects();
    void reloadEvents();
    void showSource();
    void sourceEdited();
    void insertCodeModule();
    ReportItem* codeModule() const;
    QList<EventCode> currentCode() const;
    QString currentComponent() const;
    QString currentEvent() const;

    DesignDocument& m_document;
    QListWidget* m_objects;
    QListWidget* m_events;
    QPlainTextEdit* m_source;
    QLabel* m_note;
    bool m_loading = false;
    bool m_editing = false;
};

} // namespace reportengine::designer
