#pragma once

#include <QObject>
#include <QSet>

class QWidget;

namespace folhastro {

// The hourglass over the program's windows for the length of a step. Its end
// sets the default cursor back, on every way out and also when steps nest:
// the default cursor, not whatever was shown before.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Application-wide filter: a modal window (prompt, dialog, message box) that
// opens while the hourglass is up shows the ordinary arrow until it closes.
class ModalArrowCursor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void modalShown(QWidget* window);
    void modalHidden(QWidget* window);

    QSet<QWidget*> m_arrowWindows;
};

} // namespace folhastro
