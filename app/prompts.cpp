/*
 * Supplies a one-line text prompt and a notice box. Both are built on the stack and run modally,
 * so a call returns only after the user has closed the window. inputQuery passes the caller's text
 * in and copies the box's content back only on OK; after a cancel the caller's text is unchanged.
 */
#include "prompts.h"

#include "apptitle.h"
#include "fixedwindow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

constexpr int maxPromptLength = 255;
constexpr int promptBoxWidth = 300;

class InputQueryDialog : public QDialog {
public:
    InputQueryDialog(const QString& caption, const QString& prompt, const QString& text) {
        setWindowTitle(caption);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);

        auto* label = new QLabel(prompt);
        label->setTextFormat(Qt::PlainText);
        m_edit = new QLineEdit;
        // Set before the text, so an initial text of 300 characters opens cut to its first 255,
        // and OK hands back the shortened text.
        m_edit->setMaxLength(maxPromptLength);
        m_edit->setText(text);
        m_edit->setMinimumWidth(promptBoxWidth);
        // With a buddy set, an "&" in the prompt marks the next letter as a shortcut to the text
        // box.
        label->setBuddy(m_edit);

        auto* ok = new QPushButton(u"OK"_s);
        ok->setDefault(true);
        auto* cancel = new QPushButton(u"Cancel"_s);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        // Keeps the window at the size its contents ask for.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(label);
        layout->addWidget(m_edit);
        layout->addLayout(buttons);

        m_edit->selectAll();
        m_edit->setFocus();
        adjustSize();
        centreWhenShown(*this);
    }

    QString text() const { return m_edit->text(); }

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace

bool inputQuery(const QString& caption, const QString& prompt, QString& text) {
    InputQueryDialog dialog(caption, prompt, text);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.text();
    return true;
}

void showMessage(const QString& message) {
    CentredMessageBox box(QMessageBox::NoIcon, applicationTitle(), message);
    // Without this the box would guess the format and could render a message that looks like
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(box.addButton(u"OK"_s, QMessageBox::AcceptRole));
    box.exec();
}

} // namespace folhastro
