#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>

#include <functional>

// Answers the modal dialogs the designer opens, one step per dialog in the
// order they appear (progress dialogs aside). A dialog with no step left is noted and closed, so a
// test never hangs on a dialog it did not expect.
class DialogDriver : public QObject {
public:
    using Step = std::function<void(QWidget*)>;

    explicit DialogDriver(QList<Step> steps = {}) : m_steps(std::move(steps)) {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, &DialogDriver::poll);
        m_timer.start();
    }

    bool finished() const { return m_steps.isEmpty(); }
    QStringList unexpected() const { return m_unexpected; }

private:
    void poll() {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog == m_last || !dialog->isVisible())
            return;
        // Progress of long work asks nothing; the test drives its Cancel itself.
        if (qobject_cast<QProgressDialog*>(dialog))
            return;
        // The designer itself is modal when shown with showModal; its own
        // step (if any) is the first one, later dialogs open over it.
        m_last = dialog;
        if (m_steps.isEmpty()) {
            m_unexpected << dialog->windowTitle();
            dialog->close();
            return;
        }
        m_steps.takeFirst()(dialog);
    }

    QTimer m_timer;
    QList<Step> m_steps;
    QPointer<QWidget> m_last;
    QStringList m_unexpected;
};

// Picks a file in the designer's file dialog.
inline DialogDriver::Step chooseFile(const QString& path, QString* title = nullptr) {
    return [=](QWidget* widget) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        if (title)
            *title = widget->windowTitle();
        if (!dialog) {
            widget->close();
            return;
        }
        // As a person does: go to the folder, type the name.
        const QFileInfo target(path);
        dialog->setDirectory(target.absolutePath());
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(target.fileName());
        else
            dialog->selectFile(target.fileName());
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog hides the public slot
        // A dialog that refused the answer must not hang the test.
        QTimer::singleShot(500, dialog, [dialog] {
            if (dialog->isVisible())
                static_cast<QDialog*>(dialog)->reject();
        });
    };
}

// Reads a message box and presses one of its standard buttons.
inline DialogDriver::Step answerBox(QMessageBox::StandardButton answer, QString* text = nullptr,
                                    QString* title = nullptr) {
    return [=](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (text)
            *text = box ? box->text() : QString();
        if (title)
            *title = widget->windowTitle();
        if (box && box->button(answer))
            box->button(answer)->click();
        else
            widget->close();
    };
}
