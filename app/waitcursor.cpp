#include "waitcursor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace folhastro {

WaitCursor::WaitCursor() {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

WaitCursor::~WaitCursor() {
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

bool ModalArrowCursor::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && !event->spontaneous()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->isModal()) {
            if (type == QEvent::Show)
                modalShown(widget);
            else
                modalHidden(widget);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalArrowCursor::modalShown(QWidget* window) {
    if (!QGuiApplication::overrideCursor() || m_arrowWindows.contains(window))
        return;
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    m_arrowWindows.insert(window);
}

void ModalArrowCursor::modalHidden(QWidget* window) {
    // A step that ended while the window was open has already set the
    // default cursor; then there is nothing left to take back.
    if (m_arrowWindows.remove(window) && QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace folhastro
