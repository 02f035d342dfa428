/*
 * Builds a small modal dialog in code and runs it for askCredentials, which fills in the known
 * user name and copies both fields back on acceptance. The dialog lives only for that call;
 * Cancel, Esc and the close box all end it as rejected.
 */
#include "credentialsdialog.h"

#include "fixedwindow.h"

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

constexpr int fieldWidth = 220;

class CredentialsDialog : public QDialog {
public:
    CredentialsDialog(const QString& realm, const QString& user) {
        setWindowTitle(u"Autenticação"_s);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);

        // The realm is the server's text; plain format shows any markup in it literally instead of
        // letting the label render it.
        auto* where = new QLabel(realm);
        where->setTextFormat(Qt::PlainText);
        m_user = new QLineEdit(user);
        m_user->setMinimumWidth(fieldWidth);
        m_password = new QLineEdit;
        m_password->setEchoMode(QLineEdit::Password);

        auto* ok = new QPushButton(u"OK"_s);
        ok->setDefault(true);
        auto* cancel = new QPushButton(u"Cancel"_s);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

        auto* fields = new QFormLayout;
        fields->addRow(u"Usuário:"_s, m_user);
        fields->addRow(u"Senha:"_s, m_password);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        // The layout holds the dialog at its size hint, so the user cannot resize it.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(where);
        layout->addLayout(fields);
        layout->addLayout(buttons);

        (user.isEmpty() ? m_user : m_password)->setFocus();
        adjustSize();
        centreWhenShown(*this);
    }

    QString user() const { return m_user->text(); }
    QString password() const { return m_password->text(); }

private:
    // Both boxes belong to the dialog, which becomes their parent once the layouts are attached.
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};

} // namespace

bool askCredentials(const QString& realm, QString& user, QString& password) {
    CredentialsDialog dialog(realm, user);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Reached only on acceptance, so after a cancel the caller's strings keep their old values.
    user = dialog.user();
    password = dialog.password();
    return true;
}

} // namespace folhastro
