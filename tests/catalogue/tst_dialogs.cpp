/*
 * Checks two dialogs, a type chooser and a report details form, against fixed geometry, captions,
 * tab order and results. The layout tests build a dialog and read its widgets without showing it.
 * The chooser's result test is data-driven: each row names a button caption, and the test runs the
 * dialog modally and compares both the exit code and the type handed to the setter callback.
 */
#include "catalogue/uescolhatipo.h"
#include "templates/udadosrelatorio.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// The widgets focus reaches from `first` by Tab, in order, once around.
QList<QWidget*> tabChain(QWidget* first) {
    QList<QWidget*> chain{first};
    // The focus chain is circular, so coming back to `first` ends the walk. It also holds widgets
    // that Tab skips, such as labels, hence the policy filter; `first` itself is included
    // unchecked.
    for (QWidget* next = first->nextInFocusChain(); next != first; next = next->nextInFocusChain())
        if (next->focusPolicy() & Qt::TabFocus)
            chain << next;
    return chain;
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chooserLayout() {
        TFEscolhaTipo chooser;
        const QList<std::pair<QPushButton*, QRect>> expected = {
            {chooser.bitBtn1(), {35, 21, 126, 37}},  {chooser.bitBtn2(), {35, 64, 126, 37}},
            {chooser.bitBtn4(), {165, 23, 126, 37}}, {chooser.bitBtn5(), {165, 63, 126, 37}},
            {chooser.bitBtn6(), {35, 110, 126, 31}}, {chooser.bitBtn3(), {35, 168, 256, 38}},
        };
        for (const auto& [button, geometry] : expected)
            QCOMPARE(button->geometry(), geometry);
        // Tab order follows the button numbers, not the positions: bitBtn3 comes third although it
        // sits lowest, at y = 168.
        QCOMPARE(tabChain(chooser.bitBtn1()),
                 (QList<QWidget*>{chooser.bitBtn1(), chooser.bitBtn2(), chooser.bitBtn3(),
                                  chooser.bitBtn4(), chooser.bitBtn5(), chooser.bitBtn6()}));
    }

    void chooserResult_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tipo"); // empty: the type is left alone
        QTest::addColumn<int>("result");
        QTest::newRow("Venda") << u"Venda"_s << u"VENDA"_s << int(QDialog::Accepted);
        QTest::newRow("Romaneio") << u"Romaneio"_s << u"ROMANEIO"_s << int(QDialog::Accepted);
        QTest::newRow("Fabricação") << u"Fabricação"_s << u"FABRICACAO"_s << int(QDialog::Accepted);
        QTest::newRow("Produtos") << u"Produtos"_s << u"PRODUTOS"_s << int(QDialog::Accepted);
        QTest::newRow("Rom. Toras") << u"Rom. Toras"_s << u"ROM_TORAS"_s << int(QDialog::Accepted);
        QTest::newRow("Cancelar") << u"Cancelar"_s << QString() << int(QDialog::Rejected);
        QTest::newRow("close box") << QString() << QString() << int(QDialog::Rejected);
    }

    void chooserResult() {
        QFETCH(QString, button);
        QFETCH(QString, tipo);
        QFETCH(int, result);
        TFEscolhaTipo chooser;
        QString tipoAtual = u"anterior"_s;
        chooser.setTipoSetter([&](const QString& chosen) { tipoAtual = chosen; });
        // Must be queued before exec(), which blocks; the zero timer fires once the dialog's own
        // event loop runs.
        QTimer::singleShot(0, &chooser, [&] {
            QPushButton* pressed = nullptr;
            for (auto* candidate : chooser.findChildren<QPushButton*>())
                if (candidate->text() == button)
                    pressed = candidate;
            // A row whose text matches no caption closes the dialog, so exec() still returns and a
            // renamed button shows up as a wrong result, not a hang.
            if (pressed)
                QTest::mouseClick(pressed, Qt::LeftButton);
            else
                chooser.close();
        });
        QCOMPARE(chooser.exec(), result);
        // The starting value "anterior" reveals an unwanted setter call: after Cancelar it must
        // still be there.
        QCOMPARE(tipoAtual, tipo.isEmpty() ? u"anterior"_s : tipo);
    }

    void detailsLayout() {
        TFDadosRelatorio details;
        QCOMPARE(details.label1()->text(), u"Nome"_s);
        QCOMPARE(details.label1()->pos(), QPoint(24, 21));
        QCOMPARE(details.dbEdit1()->geometry(), QRect(24, 40, 465, 21));
        QCOMPARE(details.dbEdit1()->maxLength(), 50);
        const QList<std::tuple<QPushButton*, QString, QRect>> buttons = {
            {details.button1(), u"Configurar"_s, {24, 88, 121, 39}},
            {details.button3(), u"Cancelar"_s, {224, 88, 121, 39}},
            {details.button2(), u"Salvar"_s, {368, 88, 121, 39}},
        };
        for (const auto& [button, text, geometry] : buttons) {
            QCOMPARE(button->text(), text);
            QCOMPARE(button->geometry(), geometry);
            // Push buttons in a QDialog are autoDefault unless told otherwise, which would let
            // Enter in the name field press one.
            QVERIFY(!button->isDefault() && !button->autoDefault());
        }
        // button2 precedes button3 here, though button3 lies to its left (x = 224 against 368).
        QCOMPARE(tabChain(details.dbEdit1()),
                 (QList<QWidget*>{details.dbEdit1(), details.button1(), details.button2(),
                                  details.button3()}));
    }
};

// Supplies main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
