#pragma once

#include "reportengine/designer/document/designdocument.h"
#include "reportengine/script/codemodule.h"

#include <QWidget>

class QLabel;
class QListWidget;

namespace reportengine::designer {

class CodeEditor;

// The "Cálculo" page: the layout's calculation code per object and event,
// read and edited as text. The shared declarations and procedures have an
// entry of their own ("Global"); an event without code shows the heading of
// its routine, which is stored only once edited. Each edit is a command on
// the code module's program stream; a layout whose code is never edited
// keeps it byte for byte. "Compilar" (Ctrl+F9) checks the whole module and
// puts the cursor on the first error.
class CalcPage : public QWidget {
    Q_OBJECT
public:
    explicit CalcPage(DesignDocument& document, QWidget* parent = nullptr);

    // Compiles the whole module; true when it has no error.
    bool compile();
    // Shows one handler's source (an object's or "Global"'s event).
    bool selectHandler(const QString& component, const QString& event);

private:
    void reloadObjects();
    void reloadEvents();
    void showSource();
    void sourceEdited();
    void insertCodeModule();
    void setStatus(const QString& text, bool isError);
    ReportItem* codeModule() const;
    QList<EventCode> currentCode() const;
    QString currentComponent() const;
    QString currentEvent() const;
    QString currentHeading() const;

    DesignDocument& m_document;
    QListWidget* m_objects;
    QListWidget* m_events;
    CodeEditor* m_source;
    QLabel* m_note;
    QLabel* m_status;
    bool m_loading = false;
    bool m_editing = false;
};

} // namespace reportengine::designer
