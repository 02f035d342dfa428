#pragma once

#include <functional>
#include <optional>
#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

// Answers the modal windows the code under test opens, one step per window
// in the order they appear. A modal window with no step left is recorded as
// unexpected and closed, so a test never hangs on a box it did not foresee.
class ModalDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit ModalDriver(QList<Step> steps = {}) : m_steps(std::move(steps)) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::poll);
        m_timer.start();
    }

    void add(Step step) { m_steps << std::move(step); }
    bool finished() const { return m_steps.isEmpty(); }
    QStringList unexpected() const { return m_unexpected; }

private:
    void poll() {
        QWidget* window = QApplication::activeModalWidget();
        if (!window || window == m_last || !window->isVisible())
            return;
        m_last = window;
        if (m_steps.isEmpty()) {
            const auto* box = qobject_cast<QMessageBox*>(window);
            m_unexpected << window->windowTitle() +
                                (box ? QStringLiteral(": ") + box->text() : QString());
            window->close();
            return;
        }
        m_steps.takeFirst()(window);
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QStringList m_unexpected;
};

// What a modal window looked like when it was answered.
struct SeenWindow {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    bool arrowCursor = false; // the ordinary cursor showed while it was open
};

inline bool showsArrowCursor() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return !cursor || cursor->shape() == Qt::ArrowCursor;
}

inline QAbstractButton* buttonWithText(QWidget* window, const QString& text) {
    for (auto* button : window->findChildren<QAbstractButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

// A step that records a message box and presses its only button.
inline ModalDriver::Step readMessageBox(SeenWindow& seen) {
    return [&seen](QWidget* window) {
        seen.title = window->windowTitle();
        seen.arrowCursor = showsArrowCursor();
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            seen.text = box->text();
            seen.icon = box->icon();
            for (auto* button : box->buttons())
                seen.buttons << button->text();
        }
        window->close();
    };
}

// A step that types into the prompt's text box and presses a button.
inline ModalDriver::Step answerPrompt(const QString& text, const QString& button,
                                      SeenWindow* seen = nullptr) {
    return [=](QWidget* window) {
        if (seen) {
            seen->title = window->windowTitle();
            seen->arrowCursor = showsArrowCursor();
        }
        if (auto* edit = window->findChild<QLineEdit*>())
            edit->setText(text);
        if (auto* pressed = buttonWithText(window, button))
            pressed->click();
        else
            window->close();
    };
}
