/*
 * Checks the behaviour that windows of the program share: the title taken from the executable's
 * name, the closing full stop of messages, notice and error boxes, the error guard, the hourglass
 * cursor, the two prompts and the fixed-size dialogs. A modal call blocks until its window closes,
 * so a test creates its ModalDriver before the call. The driver's timer fires inside the window's
 * own event loop, and the step records what it sees in the test's local variables and closes the
 * window. The comparisons follow once the call has returned. Slots ending in `_data` supply the
 * rows that the slot of the same name fetches by column name.
 */
#include "app/apperror.h"
#include "app/apptitle.h"
#include "app/credentialsdialog.h"
#include "app/errorguard.h"
#include "app/folhastroapplication.h"
#include "app/prompts.h"
#include "app/waitcursor.h"
#include "catalogue/uescolhatipo.h"
#include "modaldriver.h"
#include "templates/udadosrelatorio.h"
#include "update/unit1.h"

#include <memory>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// Compares the centre of the window with its frame to the centre of the screen area left free by
// task bars. Integer centres may be off by a pixel on each axis, so a total of 2 is tolerated: an
// offset of (1, -1) gives 2 and passes, (2, 1) gives 3 and fails.
bool centredOnScreen(const QWidget* window) {
    const QPoint offset =
        window->frameGeometry().center() - window->screen()->availableGeometry().center();
    return offset.manhattanLength() <= 2;
}

} // namespace

// QTest runs the private slots as tests, so a helper added under this label would run as a test
// too. The class is declared in a .cpp with Q_OBJECT, which is why the file ends by including its
// .moc.
class TestAppShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titleFromExecutableName_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << u"Folhastro"_s << u"Folhastro"_s;
        QTest::newRow("extension") << u"Folhastro.exe"_s << u"Folhastro"_s;
        QTest::newRow("upper case") << u"FOLHASTRO.EXE"_s << u"Folhastro"_s;
        QTest::newRow("first character kept") << u"fOLHASTRO"_s << u"folhastro"_s;
        // The cut comes at the first dot, not the last: "Meu App.v2.exe" leaves "Meu App", then
        // everything after the first character is lowered, giving "Meu app".
        QTest::newRow("up to the first dot") << u"Meu App.v2.exe"_s << u"Meu app"_s;
        // Nothing stands before the first dot, so the title is empty; there is no fallback to the
        // rest of the name.
        QTest::newRow("starts with a dot") << u".Folhastro"_s << QString();
        // Lowering must reach beyond ASCII: Ç is kept as the first character, Ã becomes ã and O
        // becomes o.
        QTest::newRow("accented") << u"ÇÃO.EXE"_s << u"Ção"_s;
    }

    void titleFromExecutableName() {
        QFETCH(QString, fileName);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFromFileName(fileName), title);
    }

    // The box tests below expect this same literal as window title, so a change to this program's
    // title has to be made there as well.
    void runningProgramTitle() { QCOMPARE(applicationTitle(), u"tst_app_shell"_s); }

    void finalFullStop_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("letter") << u"Falhou"_s << u"Falhou."_s;
        QTest::newRow("accented letter") << u"Não há conexão"_s << u"Não há conexão."_s;
        QTest::newRow("digit") << u"Erro 404"_s << u"Erro 404."_s;
        QTest::newRow("colon") << u"Campo:"_s << u"Campo:."_s;
        QTest::newRow("closing bracket") << u"[IP]"_s << u"[IP]."_s;
        // The rows agree with a comparison of the last character's code against the full stop,
        // 0x2E. The slash is 0x2F and gets a stop, as do letters, digits, the colon and the
        // closing bracket. Blank (0x20), quotes, parenthesis, comma (0x2C) and hyphen (0x2D) lie
        // below it and leave the message unchanged.
        QTest::newRow("slash, just above the full stop") << u"a/"_s << u"a/."_s;
        QTest::newRow("full stop") << u"Fim."_s << u"Fim."_s;
        QTest::newRow("comma") << u"a,"_s << u"a,"_s;
        QTest::newRow("hyphen") << u"a -"_s << u"a -"_s;
        QTest::newRow("closing parenthesis") << u"(a)"_s << u"(a)"_s;
        QTest::newRow("apostrophe") << u"'http://x/'"_s << u"'http://x/'"_s;
        QTest::newRow("double quote")
            << u"SOAPAction:\"urn:IAppServerSOAP\""_s << u"SOAPAction:\"urn:IAppServerSOAP\""_s;
        QTest::newRow("blank") << u"a "_s << u"a "_s;
    }

    void finalFullStop() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(withFinalFullStop(message), shown);
    }

    // The notices and the error box: application title, one "OK", centred.
    void boxes_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        QTest::newRow("notice") << false << u"Relatorio já Cadastrado"_s
                                << u"Relatorio já Cadastrado"_s << int(QMessageBox::NoIcon);
        QTest::newRow("error") << true << u"Unable to write to /p/conf.ini"_s
                               << u"Unable to write to /p/conf.ini."_s
                               << int(QMessageBox::Critical);
        // QMessageBox::text() returns the source string whether or not markup is rendered, so the
        // text column alone would not prove this row; the textFormat() check in boxes() does.
        QTest::newRow("error, markup shown as text")
            << true << u"<b>x</b>"_s << u"<b>x</b>."_s << int(QMessageBox::Critical);
    }

    void boxes() {
        QFETCH(bool, error);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QFETCH(int, icon);
        SeenWindow seen;
        bool centred = false;
        bool plainText = false;
        // Position and text format are read first because readMessageBox() closes the window. The
        // cast result is used unchecked: this step is meant for a QMessageBox only.
        ModalDriver driver({[&](QWidget* window) {
            centred = centredOnScreen(window);
            plainText = qobject_cast<QMessageBox*>(window)->textFormat() == Qt::PlainText;
            readMessageBox(seen)(window);
        }});

        error ? showErrorBox(message) : showMessage(message);

        // The step is taken only when a modal window appears, so this fails if the call above
        // opened none.
        QVERIFY(driver.finished());
        QCOMPARE(seen.title, u"tst_app_shell"_s);
        QCOMPARE(seen.text, text);
        QCOMPARE(int(seen.icon), icon);
        QCOMPARE(seen.buttons, QStringList{u"OK"_s});
        QVERIFY(centred);
        QVERIFY(plainText);
    }

    // A failure in any event handler stops the handler and reaches the error
    // box through the application object, not the event loop.
    void failureInEventHandlerShowsErrorBox() {
        SeenWindow seen;
        ModalDriver driver({readMessageBox(seen)});
        bool handlerWentOn = false;
        bool handlerRan = false;
        // The lambda is only queued here. It runs when the event loop next turns, so its exception
        // starts inside event delivery and not in this function.
        QTimer::singleShot(0, qApp, [&] {
            handlerRan = true;
            throw AppError(u"Dataset: Missing data provider or data packet"_s);
            handlerWentOn = true;
        });
        // Processes events until the step has been taken. The box runs its own loop inside that
        // processing, so `seen` is already filled when the condition is read again.
        QTRY_VERIFY(driver.finished());
        QVERIFY(handlerRan);
        QVERIFY(!handlerWentOn);
        QCOMPARE(seen.text, u"Dataset: Missing data provider or data packet."_s);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.title, u"tst_app_shell"_s);
        // A second box for the same failure would find no step left and be listed here.
        QVERIFY(driver.unexpected().isEmpty());
    }

    void guardAnswersWhetherTheActionFinished() {
        SeenWindow seen;
        ModalDriver driver({readMessageBox(seen)});
        // An action that succeeds must open no box. If it did, it would use up the only step, and
        // `seen` would hold its text instead of the one compared below.
        QVERIFY(guarded([] {}));
        QVERIFY(!guarded([] { throw AppError(u"falhou"_s); }));
        QVERIFY(driver.finished());
        QCOMPARE(seen.text, u"falhou."_s);
    }

    void waitCursorSetsDefaultBack_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("normal end") << u"normal"_s;
        QTest::newRow("failure") << u"failure"_s;
        QTest::newRow("nested steps") << u"nested"_s;
        QTest::newRow("other cursor before") << u"other before"_s;
    }

    void waitCursorSetsDefaultBack() {
        QFETCH(QString, way);
        // Puts a cursor on Qt's override stack before the guard adds its own.
        if (way == u"other before"_s)
            QGuiApplication::setOverrideCursor(Qt::CrossCursor);
        try {
            WaitCursor outer;
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            if (way == u"nested"_s) {
                // The inner guard ends at this block's closing brace while the outer one is still
                // alive, so the two destructors run one after the other.
                WaitCursor inner;
            }
            // Unwinding destroys `outer` before the handler below is entered, so the cursor is
            // cleared on this path too.
            if (way == u"failure"_s)
                throw AppError(u"falhou"_s);
        } catch (const AppError&) {
        }
        // Requires the whole override stack to be empty, not merely one level lower. In the "other
        // cursor before" row the stack was cross, then hourglass; popping one entry would leave
        // the cross and fail here.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Prompts, dialogs and boxes opened during a lengthy step show the arrow;
    // the hourglass comes back when they close.
    void modalWindowUnderHourglassShowsArrow_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("notice") << u"notice"_s;
        QTest::newRow("error box") << u"error"_s;
        QTest::newRow("prompt") << u"prompt"_s;
        QTest::newRow("dialog") << u"dialog"_s;
        QTest::newRow("credentials") << u"credentials"_s;
    }

    void modalWindowUnderHourglassShowsArrow() {
        QFETCH(QString, kind);
        bool arrow = false;
        // The cursor has to be read while the window is open, since closing it brings the
        // hourglass back.
        ModalDriver driver({[&](QWidget* window) {
            arrow = showsArrowCursor();
            window->close();
        }});
        {
            // The scope keeps the hourglass on during the modal call and for the check after it,
            // and ends before the last check, which expects no override cursor.
            WaitCursor wait;
            QString text, user, password;
            TForm1 dialog;
            // The last branch catches every other kind, so a new row without its own branch would
            // open the credentials prompt.
            if (kind == u"notice"_s)
                showMessage(u"x"_s);
            else if (kind == u"error"_s)
                showErrorBox(u"x"_s);
            else if (kind == u"prompt"_s)
                folhastro::inputQuery(u"c"_s, u"p"_s, text);
            else if (kind == u"dialog"_s)
                dialog.exec();
            else
                askCredentials(u"realm"_s, user, password);
            QVERIFY(driver.finished());
            QVERIFY(arrow);
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void inputQuery_data() {
        QTest::addColumn<QString>("initial");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("result");
        QTest::newRow("OK") << u"velho"_s << u"10.1.1.1:8080"_s << u"OK"_s << true
                            << u"10.1.1.1:8080"_s;
        QTest::newRow("Enter presses OK")
            << u"velho"_s << u"novo"_s << u"enter"_s << true << u"novo"_s;
        // A null `typed` means the step leaves the box alone, so OK returns "velho" as it was
        // offered. An empty but non-null string clears the box instead.
        QTest::newRow("OK with the initial text")
            << u"velho"_s << QString() << u"OK"_s << true << u"velho"_s;
        QTest::newRow("OK with empty text") << u"velho"_s << u""_s << u"OK"_s << true << QString();
        QTest::newRow("Cancel") << u"velho"_s << u"novo"_s << u"Cancel"_s << false << u"velho"_s;
        QTest::newRow("Esc") << u"velho"_s << u"novo"_s << u"escape"_s << false << u"velho"_s;
        QTest::newRow("close box") << u"velho"_s << u"novo"_s << u"close"_s << false << u"velho"_s;
        // 300 characters are typed and the first 255 come back; the other 45 are dropped without
        // the prompt being refused.
        QTest::newRow("cut at 255 characters")
            << QString() << QString(300, u'x') << u"OK"_s << true << QString(255, u'x');
    }

    void inputQuery() {
        QFETCH(QString, initial);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        QFETCH(QString, result);
        QString selectedAtOpen, caption, promptLine;
        bool centred = false;
        QStringList buttons;
        ModalDriver driver({[&](QWidget* window) {
            auto* edit = window->findChild<QLineEdit*>();
            caption = window->windowTitle();
            promptLine = window->findChild<QLabel*>()->text();
            // Read before anything is typed, because clearing the box also clears the selection.
            // It must equal the initial text, so that typing replaces the whole of it.
            selectedAtOpen = edit->selectedText();
            centred = centredOnScreen(window);
            // Collects captions in child order and marks the default button, so the later
            // comparison fixes the order, the number of buttons and which one Enter presses.
            for (auto* button : window->findChildren<QPushButton*>())
                buttons << button->text() + (button->isDefault() ? u" (default)"_s : QString());
            if (!typed.isNull()) {
                edit->clear();
                QTest::keyClicks(edit, typed);
            }
            if (how == u"enter"_s)
                QTest::keyClick(edit, Qt::Key_Return);
            else if (how == u"escape"_s)
                QTest::keyClick(edit, Qt::Key_Escape);
            else if (how == u"close"_s)
                window->close();
            else
                buttonWithText(window, how)->click();
        }});

        // `text` goes in as the offered value and comes out as the answer; after Cancel, Esc or
        // the close box it must still be the initial one.
        QString text = initial;
        // The qualifier is needed: inside the class the plain name finds this test slot, which
        // hides the free function.
        QCOMPARE(folhastro::inputQuery(u"Cofigurar"_s, u"Digite o IP DO SERVIDOR"_s, text),
                 accepted);
        QVERIFY(driver.finished());
        QCOMPARE(text, result);
        QCOMPARE(caption, u"Cofigurar"_s);
        QCOMPARE(promptLine, u"Digite o IP DO SERVIDOR"_s);
        QCOMPARE(selectedAtOpen, initial);
        QCOMPARE(buttons, (QStringList{u"OK (default)"_s, u"Cancel"_s}));
        QVERIFY(centred);
    }

    void credentials_data() {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("OK") << true << u"maria"_s << u"s3nha"_s;
        // The step types maria and s3nha here as well, so "before" coming back shows that a
        // cancelled prompt leaves the caller's strings alone.
        QTest::newRow("Cancel") << false << u"before"_s << u"before"_s;
    }

    void credentials() {
        QFETCH(bool, accept);
        QFETCH(QString, user);
        QFETCH(QString, password);
        bool passwordHidden = false;
        QString realmShown;
        ModalDriver driver({[&](QWidget* window) {
            // The boxes are told apart by child order alone: the first takes the user, the second
            // the password.
            const auto edits = window->findChildren<QLineEdit*>();
            QCOMPARE(edits.size(), 2);
            edits[0]->setText(u"maria"_s);
            edits[1]->setText(u"s3nha"_s);
            passwordHidden = edits[1]->echoMode() == QLineEdit::Password;
            // Joins the text of all labels, so the check for the realm does not depend on which
            // label shows it.
            for (auto* label : window->findChildren<QLabel*>())
                realmShown += label->text();
            buttonWithText(window, accept ? u"OK"_s : u"Cancel"_s)->click();
        }});
        QString givenUser = u"before"_s, givenPassword = u"before"_s;
        QCOMPARE(askCredentials(u"Brivola"_s, givenUser, givenPassword), accept);
        QVERIFY(driver.finished());
        QCOMPARE(givenUser, user);
        QCOMPARE(givenPassword, password);
        QVERIFY(passwordHidden);
        QVERIFY(realmShown.contains(u"Brivola"_s));
    }

    void dialogWindows_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("font");
        QTest::newRow("type chooser")
            << u"TFEscolhaTipo"_s << u"Escolha o Tipo"_s << QSize(323, 272) << u"Tahoma"_s;
        QTest::newRow("report details")
            << u"TFDadosRelatorio"_s << u"Configurar Relatório"_s << QSize(507, 149) << u"Tahoma"_s;
        QTest::newRow("updater") << u"TForm1"_s << u"Atualizar Aplicativo"_s << QSize(486, 127)
                                 << u"MS Sans Serif"_s;
    }

    void dialogWindows() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QSize, size);
        QFETCH(QString, font);
        std::unique_ptr<QDialog> dialog;
        // Any name other than the first two builds TForm1, so a new dialog needs its own branch as
        // well as a row.
        if (window == u"TFEscolhaTipo"_s)
            dialog = std::make_unique<TFEscolhaTipo>();
        else if (window == u"TFDadosRelatorio"_s)
            dialog = std::make_unique<TFDadosRelatorio>();
        else
            dialog = std::make_unique<TForm1>();
        // show() does not block, so no ModalDriver is needed. TFDadosRelatorio has no workspace
        // here; its showEvent() copes because mostrarNome() returns early without one.
        dialog->show();
        // Size and position are compared only after the window system has shown the window.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->windowTitle(), caption);
        QCOMPARE(dialog->size(), size);
        // Minimum and maximum both equal to the size are what make the window impossible to
        // resize.
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->maximumSize(), size);
        // QFont::family() gives the family that was asked for, not the one the system substituted,
        // so this holds on machines without the font.
        QCOMPARE(dialog->font().family(), font);
        QCOMPARE(dialog->font().pointSize(), 8);
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(centredOnScreen(dialog.get()));
    }
};

// The application object has to exist before any widget or cursor is used, and it must be a
// FolhastroApplication because the event handler test relies on it to turn an exception into the
// error box. qExec() returns the number of failed tests, so the exit code is 0 only when none
// failed.
int main(int argc, char** argv) {
    FolhastroApplication application(argc, argv);
    TestAppShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appshell.moc"
