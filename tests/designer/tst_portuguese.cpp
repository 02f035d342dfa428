// Qt's own dialogs inside the designer speak Portuguese once the program
// has loaded Qt's translations, as it does at start.

#include "app/qttranslations.h"
#include "dialogdriver.h"
#include "reportengine/designer/designerwindow.h"
#include "reportengine/model/report.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class PortugueseTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void standardDialogsSpeakPortuguese();
};

void PortugueseTest::standardDialogsSpeakPortuguese() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cancelBefore =
        QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text();
    QVERIFY(folhastro::installQtTranslations(*qApp, dir.path()));
    QVERIFY(QDialogButtonBox(QDialogButtonBox::Cancel).button(QDialogButtonBox::Cancel)->text() !=
            cancelBefore);
    // The network layer's texts, which error messages carry, stay as they were.
    QCOMPARE(QCoreApplication::translate("QAbstractSocket", "Connection refused"),
             u"Connection refused"_s);
    QCOMPARE(QCoreApplication::translate("QHostInfoAgent", "Host not found"), u"Host not found"_s);

    // The designer's "Salvar Como" dialog: its buttons and labels are Qt's.
    reportengine::Report report;
    reportengine::designer::DesignerWindow window(
        report, {}, reportengine::designer::DesignerSettings(dir.filePath(u"designer.ini"_s)));
    window.show();
    QStringList texts;
    DialogDriver driver({[&](QWidget* dialog) {
        for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            texts << button->text();
        dialog->close();
    }});
    window.saveAs();
    QVERIFY(driver.finished());
    QVERIFY2(texts.contains(u"&Cancelar"_s) || texts.contains(u"Cancelar"_s),
             qPrintable(texts.join(u", "_s)));
    QVERIFY2(!texts.contains(u"&Cancel"_s) && !texts.contains(u"Cancel"_s),
             qPrintable(texts.join(u", "_s)));
}

QTEST_MAIN(PortugueseTest)
#include "tst_portuguese.moc"
