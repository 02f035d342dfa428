#include "fixedwindow.h"

#include <QEvent>
#include <QFont>
#include <QScreen>
#include <QWidget>

namespace folhastro {

namespace {

// Centres its window each time the program shows it.
class CentreOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !event->spontaneous())
            centreOnScreen(*static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void centreOnScreen(QWidget& window) {
    // The frame is part of what is centred; it is known once the window
    // exists on the screen, and counts as nothing before.
    QRect frame(QPoint(0, 0), window.frameGeometry().size());
    frame.moveCenter(window.screen()->availableGeometry().center());
    window.move(frame.topLeft());
}

void centreWhenShown(QWidget& window) {
    window.installEventFilter(new CentreOnShow(&window));
}

void setUpFixedWindow(QWidget& window, QSize clientSize, const QString& caption,
                      const QFont& font) {
    const Qt::WindowFlags kind = window.windowType() == Qt::Dialog ? Qt::WindowFlags(Qt::Dialog)
                                                                   : Qt::WindowFlags(Qt::Window);
    window.setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint);
    window.setFixedSize(clientSize);
    window.setWindowTitle(caption);
    window.setFont(font);
    centreOnScreen(window);
    centreWhenShown(window);
}

void CentredMessageBox::showEvent(QShowEvent* event) {
    QMessageBox::showEvent(event);
    centreOnScreen(*this);
}

} // namespace folhastro
