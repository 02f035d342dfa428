/*
 * Words and shows the error box; reportFailure reads what() as UTF-8, the encoding in which
 * AppError stores its text.
 */
#include "errorguard.h"

#include "apptitle.h"
#include "fixedwindow.h"

#include <QPushButton>

using namespace Qt::StringLiterals;

namespace folhastro {

QString withFinalFullStop(const QString& message) {
    // Character codes decide: "." is 46, so "5" (53) gets a full stop and ")" (41) does not.
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

void showErrorBox(const QString& message) {
    CentredMessageBox box(QMessageBox::Critical, applicationTitle(), withFinalFullStop(message));
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(box.addButton(u"OK"_s, QMessageBox::AcceptRole));
    box.exec();
}

void reportFailure(const std::exception& failure) {
    showErrorBox(QString::fromUtf8(failure.what()));
}

} // namespace folhastro
