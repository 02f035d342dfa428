/*
 * Drives the catalogue's main window through new, alter, copy, delete and close against a running
 * server process, then checks both the window's list and the rows read back from the server. A
 * command blocks while its modal windows are open, so a test first queues one step per expected
 * window in a ModalDriver, in the order they open, then triggers the command and afterwards asks
 * the driver how it went. The server is started once for the class and keeps its rows from test to
 * test, while the working folder and the Program are made anew for each test.
 */
#include "../app/modaldriver.h"
#include "app/apperror.h"
#include "app/apptitle.h"
#include "app/errorguard.h"
#include "app/program.h"
#include "app/recordgrid.h"
#include "app/uprincipal.h"
#include "catalogue/uescolhatipo.h"
#include "faultproxy.h"
#include "remotedata/datasetmodel.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "reportengine/designer/canvas/designcanvas.h"
#include "reportengine/designer/designerwindow.h"
#include "reportengine/designer/tppdesigner.h"
#include "reportengine/model/report.h"
#include "serverprocess.h"
#include "templates/udadosrelatorio.h"
#include "templates/workingfiles.h"

#include <functional>
#include <memory>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace folhastro;
using reportengine::designer::DesignerWindow;

namespace {

// A file that can't be opened gives "<missing>" instead of empty bytes, so it isn't taken for an
// empty file and the failed comparison shows the cause.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// WriteOnly empties a file that already exists. A short write counts as a failure, so true means
// all the bytes were accepted.
bool writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Clicks once the current modal step has returned, so a window the click
// opens runs in the dialog's own loop, where the driver answers it.
void clickLater(QAbstractButton* button) {
    // The button is also the timer's context object: if it is destroyed before the timer fires,
    // the click is dropped instead of reaching a dead pointer.
    QTimer::singleShot(0, button, [button] { button->click(); });
}

ModalDriver::Step chooseType(const QString& text) {
    // The text is captured by copy because the step runs long after this function has returned. A
    // QVERIFY that fails in a step returns from the step only; the test function itself goes on.
    return [text](QWidget* window) {
        QVERIFY(qobject_cast<TFEscolhaTipo*>(window));
        clickLater(buttonWithText(window, text));
    };
}

// The sale plans ask which sale to show; cancelled, the newest is used.
ModalDriver::Step skipSaleCode() {
    return [](QWidget* window) {
        QCOMPARE(window->windowTitle(), u"Pesquisa pedido"_s);
        buttonWithText(window, u"Cancel"_s)->click();
    };
}

// Gives null for any other window and logs that window's title, which shows where the queued steps
// and the windows got out of order.
TFDadosRelatorio* detailsDialog(QWidget* window) {
    auto* dialog = qobject_cast<TFDadosRelatorio*>(window);
    if (!dialog)
        qWarning("expected the report details dialog, got %s", qPrintable(window->windowTitle()));
    return dialog;
}

ModalDriver::Step pressInDetails(const QString& button, QString* shownName = nullptr) {
    // The capture copies the pointer, not the string, so the string behind shownName must live
    // until the driver has run. The name is read before the click is queued, while the dialog is
    // certain to be there.
    return [=](QWidget* window) {
        TFDadosRelatorio* dialog = detailsDialog(window);
        QVERIFY(dialog);
        if (shownName)
            *shownName = dialog->dbEdit1()->text();
        clickLater(buttonWithText(dialog, button));
    };
}

// A step on the details dialog; any other window is closed and fails the test.
ModalDriver::Step inDetails(const std::function<void(TFDadosRelatorio*)>& action) {
    return [action](QWidget* window) {
        TFDadosRelatorio* dialog = detailsDialog(window);
        // The close has to come before QVERIFY, which returns from the step. A modal window left
        // open would keep its loop running, and the click that opened it would not return.
        if (!dialog)
            window->close();
        QVERIFY(dialog);
        action(dialog);
    };
}

// Types `typed` over the name in the name box, then does `then`.
ModalDriver::Step renameInDetails(const QString& typed,
                                  const std::function<void(TFDadosRelatorio*)>& then) {
    return inDetails([=](TFDadosRelatorio* dialog) {
        // With the old name selected, the first key typed replaces it. The text goes in as key
        // events rather than through setText, so the limits the box puts on typing apply.
        dialog->dbEdit1()->selectAll();
        QTest::keyClicks(dialog->dbEdit1(), typed);
        then(dialog);
    });
}

// Values copied out of the server's answer, so they stay usable after the dataset that read them
// is closed. serverRows fills the fields by position, so their order here matters.
struct ServerRow {
    qint64 id = 0;
    QString tipo;
    QString status;
    QByteArray arquivo;
};

} // namespace

// Since rows stay on the server between tests, rows created here get names that other tests don't
// use. Renaming or retiring a row the server started with takes it away from the tests that run
// later.
class TestCommands : public QObject {
    Q_OBJECT

private:
    // Members are destroyed in reverse order: the program first, then its folder, and the server
    // last, so the program isn't left without either while it shuts down.
    testsupport::ServerProcess m_server;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<Program> m_program;

    // Valid only between init and cleanup, which create and destroy the program.
    TFPrincipal& window() const { return m_program->principal(); }
    remotedata::RemoteDataset& list() const { return *window().cdsRelatorio(); }
    QString tempFile(const QString& name) const { return m_folder->filePath(u"temp/"_s + name); }

    // The rows the server holds under a name, oldest first, read apart from
    // the catalogue list.
    QList<ServerRow> serverRows(const QString& nome) const {
        // A dataset of its own leaves the catalogue's current row, state and pending changes
        // alone. It shares the window's connection, so the server must be up, and a test that
        // redirects the connection redirects this read too.
        remotedata::RemoteDataset check(u"Conferencia"_s, window().connection());
        check.setProviderName(u"DspCadRelatorios"_s);
        // STATUS isn't filtered, so rows retired by a delete are returned as well. The order lets
        // callers take value(0) as the oldest row and last() as the one just stored.
        check.setCommandText(u"select * from RELATORIOS where NOME = :NOME order by IDRELATORIO"_s);
        check.setParamValue(u"NOME"_s, wire::Value::fromString(nome), wire::ParamDataType::String);
        check.open();
        QList<ServerRow> rows;
        for (int row = 0; row < check.rowCount(); ++row) {
            const auto field = [&](const char* name) {
                return check.value(row, check.fieldIndex(QString::fromLatin1(name)));
            };
            rows.append({field("IDRELATORIO").toInt(), field("TIPO").toString(),
                         field("STATUS").toString(), field("ARQUIVO").toBytes()});
        }
        check.close();
        return rows;
    }

    // The position of a name equals its row number in the dataset; listedId and selectRow depend
    // on that.
    QStringList listedNames() const {
        QStringList names;
        for (int row = 0; row < list().rowCount(); ++row)
            names << list().value(row, list().fieldIndex(u"NOME"_s)).toString();
        return names;
    }

    // Gives -1 for a name that isn't listed. If a name occurs twice, the first row counts.
    qint64 listedId(const QString& nome) const {
        const int row = listedNames().indexOf(nome);
        return row < 0 ? -1 : list().value(row, list().fieldIndex(u"IDRELATORIO"_s)).toInt();
    }

    // Counts the apply requests in the server's log so far. Tests take the number before and after
    // a command, and equal numbers show that nothing was sent to be stored.
    int appliedUpdates() const {
        int count = 0;
        for (const QStringList& entry : m_server.requestLogEntries())
            count += entry.value(0) == u"SAS_ApplyUpdates"_s;
        return count;
    }

    // Expects the caption of a main window button, which can differ from the chooser's caption for
    // the same type: "Romaneio de Toras" here, "Rom. Toras" in the chooser.
    void listType(const QString& buttonText) {
        for (auto* button : window().typeButtons()->buttons())
            if (button->text() == buttonText)
                QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(list().isOpen());
    }

    void selectRow(const QString& nome) {
        const int row = listedNames().indexOf(nome);
        QVERIFY2(row >= 0, qPrintable(nome));
        // Moving the grid's current cell must move the dataset's current row as well. The
        // comparison below makes sure of it before a test relies on the selection.
        window().dbGrid1()->setCurrentIndex(window().dbGrid1()->model()->index(row, 1));
        QCOMPARE(list().currentRow(), row);
    }

    // The unexpected windows are compared first, so a failure prints what turned up. finished()
    // then shows that no queued step was left waiting for a window that didn't open.
    static void verifyDriven(const ModalDriver& driver) {
        QCOMPARE(driver.unexpected(), QStringList());
        QVERIFY(driver.finished());
    }

    // Creates `nome` with the first "Salvar" broken by `breakServer`, run just
    // before it: the error shows (in `error`), the dialog stays open with the
    // row pending, and "Salvar" once the server is restarted leaves the row
    // stored exactly once.
    void createThroughAFailedSave(const QString& nome, const std::function<void()>& breakServer,
                                  SeenWindow& error) {
        bool dialogStayedOpen = false;
        // The details dialog appears twice in the queue: once for the save that fails, and again
        // when the error box above it has closed and the same dialog is on top.
        ModalDriver driver({chooseType(u"Venda"_s), answerPrompt(nome, u"OK"_s), skipSaleCode(),
                            [&](QWidget* dialog) {
                                breakServer();
                                clickLater(detailsDialog(dialog)->button2());
                            },
                            readMessageBox(error),
                            [&](QWidget* dialog) {
                                dialogStayedOpen = detailsDialog(dialog) != nullptr;
                                // The server must be back before the second click, which sends the
                                // row still pending in the dialog. The program got its address
                                // from init, so the restarted server has to answer at the same
                                // one.
                                QVERIFY(m_server.restart());
                                clickLater(detailsDialog(dialog)->button2());
                            }});

        window().button1()->click();

        verifyDriven(driver);
        QVERIFY(dialogStayedOpen);
        QCOMPARE(error.icon, QMessageBox::Critical);
        const QList<ServerRow> rows = serverRows(nome);
        // One row rules out both ways to go wrong: none if the failed save dropped the row, two if
        // the retry stored it again.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].arquivo, readAll(QStringLiteral(FOLHASTRO_SEED_TEMPLATE)));
        QCOMPARE(listedId(nome), rows[0].id);
    }

    // Starts New or Alter and leaves the details dialog as `how` says.
    void abandon(const QString& how, const QString& abandoned, const QString& kept) {
        // Starts as true so that the ways of leaving that don't press Esc pass the check at the
        // end.
        bool openAfterEsc = true;
        SeenWindow error;
        ModalDriver driver;
        // A rename alters an existing row, so neither the type chooser nor the name prompt opens.
        // The other ways start with New on "Rom. Toras", a type that doesn't ask for a sale, so no
        // such step is queued.
        if (how == u"rename"_s) {
            selectRow(kept);
            driver.add(
                renameInDetails(abandoned, [](TFDadosRelatorio* dialog) { dialog->close(); }));
        } else {
            driver.add(chooseType(u"Rom. Toras"_s));
            driver.add(answerPrompt(abandoned, u"OK"_s));
        }
        if (how == u"esc"_s)
            driver.add(inDetails([&](TFDadosRelatorio* dialog) {
                // Esc is pressed and its effect read within one step, so visibility is taken
                // before close() hides the dialog anyway.
                QTest::keyClick(dialog->dbEdit1(), Qt::Key_Escape);
                openAfterEsc = dialog->isVisible();
                dialog->close();
            }));
        if (how == u"failed save"_s) {
            driver.add(inDetails([&](TFDadosRelatorio* dialog) {
                // Stopping the server before the queued click makes the save itself fail, after
                // the row has been posted in the dataset.
                m_server.stop();
                clickLater(dialog->button2());
            }));
            driver.add(readMessageBox(error));
            driver.add(inDetails([&](TFDadosRelatorio* dialog) {
                // The server comes back before the dialog closes, so a row sent by mistake on
                // closing would really be stored and found by the caller.
                QVERIFY(m_server.restart());
                dialog->close();
            }));
        }

        if (how == u"rename"_s)
            window().btnAlterar()->click();
        else
            window().button1()->click();

        verifyDriven(driver);
        QVERIFY(openAfterEsc);
    }

private Q_SLOTS:
    void initTestCase() {
        // Test mode points QStandardPaths at separate locations, so the run doesn't read or change
        // the user's own settings and data.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    }

    void init() {
        // Replacing the pointer deletes the previous test's folder. The seed template and a
        // conf.ini with the server's address go in before the Program is built on the folder, so
        // it starts against this server.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(QStringLiteral(FOLHASTRO_SEED_TEMPLATE),
                            m_folder->filePath(u"modelo.rtm"_s)));
        QVERIFY(writeAll(m_folder->filePath(u"conf.ini"_s),
                         "[CONF]\nIP=" + m_server.address().toUtf8() + "\n"));
        m_program = std::make_unique<Program>(m_folder->path());
        window().show();
        // Mouse clicks and visualRect need a window that is laid out and on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanup() {
        // The program goes first, so that the cursor check also covers its shutdown and init can
        // replace the folder with nothing using it.
        m_program.reset();
        // The override cursor belongs to the whole application, so a wait cursor that a command
        // didn't restore would stay on for the following tests.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    void newOfEachTypeIsSaved_data() {
        QTest::addColumn<QString>("listed"); // main window's type button
        QTest::addColumn<QString>("choice"); // chooser's button
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("asksSale");
        QTest::addColumn<QString>("nome");
        QTest::newRow("VENDA") << u"Vendas"_s << u"Venda"_s << u"VENDA"_s << true
                               << u"Novo de Venda"_s;
        QTest::newRow("ROMANEIO") << u"Romaneios"_s << u"Romaneio"_s << u"ROMANEIO"_s << false
                                  << u"Novo Romaneio"_s;
        QTest::newRow("FABRICACAO")
            << u"Fabricação"_s << u"Fabricação"_s << u"FABRICACAO"_s << true << u"Nova Ordem"_s;
        QTest::newRow("PRODUTOS") << u"Produtos"_s << u"Produtos"_s << u"PRODUTOS"_s << false
                                  << u"Nova Ficha"_s;
        QTest::newRow("ROM_TORAS") << u"Romaneio de Toras"_s << u"Rom. Toras"_s << u"ROM_TORAS"_s
                                   << false << u"Novo Romaneio de Toras"_s;
        // No duplicate can be seen among other rows; the list stays on its type.
        QTest::newRow("ROMANEIO while sales are listed")
            << u"Vendas"_s << u"Romaneio"_s << u"ROMANEIO"_s << false << u"Romaneio Avulso"_s;
        // Retired rows aren't listed, so their names can be used again. The test therefore
        // compares the row count before and after instead of expecting exactly one row.
        QTest::newRow("name of a retired layout") << u"Vendas"_s << u"Venda"_s << u"VENDA"_s << true
                                                  << u"Pedido de Venda (modelo 2019)"_s;
    }

    // From the seed template to a row on the server: the row holds the seed
    // bytes, and the reopened list shows it with the server's IDRELATORIO.
    void newOfEachTypeIsSaved() {
        QFETCH(QString, listed);
        QFETCH(QString, choice);
        QFETCH(QString, tipo);
        QFETCH(bool, asksSale);
        QFETCH(QString, nome);
        listType(listed);
        // Read before New, which sets tipoAtual to the chosen type without switching the list.
        // With "Vendas" listed and "Romaneio" chosen, tipoAtual ends as ROMANEIO, the checked
        // button is still "Vendas", and the new row is on the server but not in the list.
        const QString listedTipo = window().tipoAtual();
        const QList<ServerRow> before = serverRows(nome);
        QString shownName;
        ModalDriver driver({chooseType(choice), answerPrompt(nome, u"OK"_s)});
        // The step is queued only for types that ask for a sale; for the others it would meet the
        // details dialog instead.
        if (asksSale)
            driver.add(skipSaleCode());
        driver.add(pressInDetails(u"Salvar"_s, &shownName));

        window().button1()->click();

        verifyDriven(driver);
        QCOMPARE(shownName, nome);
        QCOMPARE(window().tipoAtual(), tipo);
        const QList<ServerRow> after = serverRows(nome);
        QCOMPARE(after.size(), before.size() + 1);
        const ServerRow& stored = after.last();
        QCOMPARE(stored.tipo, tipo);
        QCOMPARE(stored.status, u"A"_s);
        QCOMPARE(stored.arquivo, readAll(QStringLiteral(FOLHASTRO_SEED_TEMPLATE)));
        QCOMPARE(readAll(tempFile(nome + u".rtm"_s)), stored.arquivo);
        QCOMPARE(window().typeButtons()->checkedButton()->text(), listed);
        if (listedTipo == tipo) {
            QVERIFY(stored.id > 0);
            QCOMPARE(listedId(nome), stored.id);
        } else {
            QVERIFY(!listedNames().contains(nome));
        }
    }

    void duplicateNameIsRefused_data() {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<QString>("typed");
        // Both names differ from "Pedido de Venda" in letter case only, so the check for
        // duplicates must ignore case.
        QTest::newRow("new, lower case") << false << u"pedido de venda"_s;
        QTest::newRow("copy, upper case") << true << u"PEDIDO DE VENDA"_s;
    }

    // The listed row of that name becomes current, the user is told, and
    // nothing reaches the server.
    void duplicateNameIsRefused() {
        QFETCH(bool, copy);
        QFETCH(QString, typed);
        // Starts on a different row, so that finding "Pedido de Venda" current at the end shows
        // the refusal moved there.
        selectRow(u"Orçamento de Venda"_s);
        const int updates = appliedUpdates();
        SeenWindow notice;
        ModalDriver driver;
        // A copy takes its type from the selected row, so the chooser opens only for New.
        if (!copy)
            driver.add(chooseType(u"Venda"_s));
        driver.add(answerPrompt(typed, u"OK"_s));
        driver.add(readMessageBox(notice));

        if (copy)
            window().copiar()->trigger();
        else
            window().button1()->click();

        verifyDriven(driver);
        QCOMPARE(notice.text, u"Relatorio já Cadastrado"_s);
        QCOMPARE(notice.title, applicationTitle());
        QCOMPARE(notice.icon, QMessageBox::NoIcon);
        QCOMPARE(listedNames().value(list().currentRow()), u"Pedido de Venda"_s);
        QCOMPARE(list().state(), remotedata::RemoteDataset::State::Browse);
        QCOMPARE(appliedUpdates(), updates);
    }

    void alterStoresWhatTheDesignerSaved_data() {
        QTest::addColumn<bool>("saveInDesigner");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("saved in the designer, double click on the row") << true << u"row"_s;
        QTest::newRow("closed unsaved, double click on the title") << false << u"title"_s;
        QTest::newRow("saved in the designer, Alterar") << true << u"button"_s;
    }

    // What a user does to alter the layout `nome`: the double click on a
    // row makes that row current by its first click.
    void startAlter(const QString& trigger, const QString& nome) {
        RecordGrid* grid = window().dbGrid1();
        if (trigger == u"row"_s) {
            // visualRect gives viewport coordinates, so the double click goes to the viewport and
            // not to the grid.
            const QRect cell =
                grid->visualRect(grid->model()->index(listedNames().indexOf(nome), 1));
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
            return;
        }
        // The button and the title act on the current row and don't choose one, so the row is
        // selected first.
        selectRow(nome);
        if (trigger == u"button"_s)
            QTest::mouseClick(window().btnAlterar(), Qt::LeftButton);
        else
            QTest::mouseDClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                               QPoint(20, grid->horizontalHeader()->height() / 2));
    }

    // A double click on the row opens it; the working file holds the row's
    // bytes, and "Salvar" stores the working file as the designer left it.
    void alterStoresWhatTheDesignerSaved() {
        QFETCH(bool, saveInDesigner);
        QFETCH(QString, trigger);
        const QString nome = u"Pedido de Venda"_s;
        selectRow(u"Orçamento de Venda"_s);
        // Read anew for each data row, because an earlier one may already have stored a moved item
        // in this same layout.
        const QByteArray original = serverRows(nome).value(0).arquivo;
        const QString path = tempFile(nome + u".rtm"_s);
        QByteArray extracted;
        int movedLeft = 0;
        QString movedItem;
        ModalDriver driver({skipSaleCode(), [&](QWidget* dialog) {
                                // Read before the designer opens, so these are the bytes the
                                // command wrote to the working file and not a later save.
                                extracted = readAll(path);
                                clickLater(detailsDialog(dialog)->button1());
                            }});
        driver.add([&](QWidget* designer) {
            auto* window = qobject_cast<DesignerWindow*>(designer);
            QVERIFY(window);
            reportengine::ReportItem* item = nullptr;
            // Takes the first item that has an "mmLeft" value, since not every item needs to have
            // one.
            for (auto* candidate : window->document().report().items())
                if (!item && candidate->value("mmLeft").isValid())
                    item = candidate;
            QVERIFY(item);
            movedItem = item->objectName();
            // Adding to the present value makes the new position differ from the stored one: an
            // item at 2000 goes to 3000, and only a saved design can bring 3000 back.
            movedLeft = item->value("mmLeft").toInt() + 1000;
            window->document().setValue({item->id()}, "mmLeft", movedLeft, u"Mover"_s);
            if (saveInDesigner) {
                // The shortcut reaches the designer only if its window is active and the canvas
                // has the focus.
                window->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(window));
                window->canvas()->setFocus();
                QTest::keyClick(window->canvas(), Qt::Key_S, Qt::ControlModifier);
                // Shows that Ctrl+S really saved; otherwise the close below would be the same as
                // in the unsaved case.
                QVERIFY(!window->document().isModified());
            }
            // No step is queued for a question on closing, so a prompt about unsaved changes would
            // be reported as unexpected.
            window->close();
        });
        driver.add(pressInDetails(u"Salvar"_s));

        startAlter(trigger, nome);

        verifyDriven(driver);
        QCOMPARE(extracted, original);
        const QByteArray stored = serverRows(nome).value(0).arquivo;
        QCOMPARE(stored, readAll(path));
        // Checks both cases at once: the bytes must differ after a save in the designer and must
        // be equal without one.
        QCOMPARE(stored != original, saveInDesigner);
        // Differing bytes alone don't prove that the move was kept, so the stored report is loaded
        // afresh and the moved item is looked up by name.
        reportengine::Report reloaded;
        reloaded.loadFromBytes(stored);
        int storedLeft = 0;
        for (auto* item : reloaded.items())
            if (item->objectName() == movedItem)
                storedLeft = item->value("mmLeft").toInt();
        QCOMPARE(storedLeft == movedLeft, saveInDesigner);
        QVERIFY(listedNames().contains(nome));
    }

    // The name box edits NOME in place, as typed and cut to its 50
    // characters; the working file keeps the old name.
    void renameInTheNameBox() {
        listType(u"Romaneios"_s);
        const QString nome = u"Romaneio Resumido por Unidade"_s;
        selectRow(nome);
        const qint64 id = listedId(nome);
        // The fixed part has 19 characters, so the typed text has 60. The box keeps the first 50,
        // which are the 19 and 31 of the x's.
        const QString typed = u"Romaneio renomeado "_s + QString(41, u'x');
        ModalDriver driver({[&](QWidget* window) {
            TFDadosRelatorio* dialog = detailsDialog(window);
            QVERIFY(dialog);
            QCOMPARE(dialog->dbEdit1()->text(), nome);
            dialog->dbEdit1()->selectAll();
            QTest::keyClicks(dialog->dbEdit1(), typed);
            clickLater(dialog->button2());
        }});

        window().btnAlterar()->click();

        verifyDriven(driver);
        QVERIFY(serverRows(nome).isEmpty());
        const QList<ServerRow> renamed = serverRows(typed.left(50));
        QCOMPARE(renamed.size(), 1);
        // The same id shows that the row was changed in place, not replaced by a new one.
        QCOMPARE(renamed[0].id, id);
        QVERIFY(QFile::exists(tempFile(nome + u".rtm"_s)));
        QCOMPARE(listedId(typed.left(50)), id);
    }

    // "Salvar" refuses a name typed in the name box that the commands would
    // refuse, with their message, before anything is sent; "Cancelar" then
    // leaves the layout as it was.
    void nameBoxIsCheckedBeforeSaving_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("separator") << u"Pedido c/ entrega"_s;
        QTest::newRow("device name") << u"CON"_s;
        QTest::newRow("final blank") << u"Romaneio "_s;
    }

    void nameBoxIsCheckedBeforeSaving() {
        QFETCH(QString, typed);
        listType(u"Romaneio de Toras"_s);
        const QString nome = u"Romaneio de Toras"_s;
        selectRow(nome);
        const qint64 id = listedId(nome);
        const int updates = appliedUpdates();
        SeenWindow error;
        bool stayedOpen = false;
        ModalDriver driver(
            {renameInDetails(typed,
                             [](TFDadosRelatorio* dialog) { clickLater(dialog->button2()); }),
             readMessageBox(error), inDetails([&](TFDadosRelatorio* dialog) {
                 stayedOpen = true;
                 clickLater(dialog->button3());
             })});

        window().btnAlterar()->click();

        verifyDriven(driver);
        QVERIFY(stayedOpen);
        QCOMPARE(error.icon, QMessageBox::Critical);
        // The expected text comes from the rule itself, so a change of wording doesn't break the
        // test. An empty message would mean that the rule accepts the name, which the check after
        // the catch turns into a failure.
        QString ruleMessage;
        try {
            WorkingFiles::verificarNomeArquivo(typed);
        } catch (const AppError& refusal) {
            ruleMessage = refusal.message();
        }
        QVERIFY(!ruleMessage.isEmpty());
        QCOMPARE(error.text, withFinalFullStop(ruleMessage));
        QCOMPARE(appliedUpdates(), updates);
        QVERIFY(serverRows(typed).isEmpty());
        QCOMPARE(serverRows(nome).size(), 1);
        QCOMPARE(listedId(nome), id);
        QCOMPARE(list().state(), remotedata::RemoteDataset::State::Browse);
        // Cancelling must also drop the edit from the dataset; a change left there would go out
        // with the next save.
        QCOMPARE(list().changeCount(), 0);
    }

    // A row the user walked away from is never sent: Esc leaves the dialog
    // open, and its close box drops the row's change as "Cancelar" does, also
    // one a failed "Salvar" had already posted. The next save sends only its
    // own row.
    void abandonedRowIsNeverStored_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("abandoned");
        QTest::newRow("new, Esc then close box") << u"esc"_s << u"Fantasma"_s;
        QTest::newRow("alter with a rename, close box") << u"rename"_s << u"Renomeado"_s;
        QTest::newRow("new, close box after a failed save")
            << u"failed save"_s << u"Fantasma Após Falha"_s;
    }

    void abandonedRowIsNeverStored() {
        QFETCH(QString, how);
        QFETCH(QString, abandoned);
        listType(u"Romaneio de Toras"_s);
        const QString kept = u"Romaneio de Toras por Espécie"_s;
        const qint64 keptId = listedId(kept);
        abandon(how, abandoned, kept);
        // A failed check inside abandon returns from that helper only. Stopping here avoids
        // running a second New on a window in an unknown state.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(list().state(), remotedata::RemoteDataset::State::Browse);
        QCOMPARE(list().changeCount(), 0);
        // The second save is the real probe: a change that was left behind would travel with it,
        // even if the dataset looked settled before.
        const QString later = u"Salvo depois de "_s + abandoned;
        ModalDriver laterDriver({chooseType(u"Rom. Toras"_s), answerPrompt(later, u"OK"_s),
                                 pressInDetails(u"Salvar"_s)});
        window().button1()->click();
        verifyDriven(laterDriver);

        QCOMPARE(serverRows(later).size(), 1);
        QVERIFY(serverRows(abandoned).isEmpty());
        const QList<ServerRow> keptRows = serverRows(kept);
        QCOMPARE(keptRows.size(), 1);
        QCOMPARE(keptRows[0].status, u"A"_s);
        QCOMPARE(listedId(kept), keptId);
        QStringList lastApply;
        for (const QStringList& entry : m_server.requestLogEntries())
            if (entry.value(0) == u"SAS_ApplyUpdates"_s)
                lastApply = entry;
        // The third field of the last apply entry must be 1, for the one row this save should
        // send.
        QCOMPARE(lastApply.value(2), u"1"_s);
    }

    // Without the seed there is no working file: the load stops New with the
    // engine's message, and the new row stays appended, unsaved.
    void newWithoutSeedStopsAtTheLoad() {
        QVERIFY(QFile::remove(m_folder->filePath(u"modelo.rtm"_s)));
        listType(u"Produtos"_s);
        SeenWindow error;
        // The queue ends with the message, so a details dialog opening after the failed load would
        // be reported as unexpected.
        ModalDriver driver({chooseType(u"Produtos"_s), answerPrompt(u"Sem Semente"_s, u"OK"_s),
                            readMessageBox(error)});

        window().button1()->click();

        verifyDriven(driver);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.text,
                 u"Arquivo não encontrado: "_s + tempFile(u"Sem Semente.rtm"_s) + u"."_s);
        QCOMPARE(list().state(), remotedata::RemoteDataset::State::Insert);
        QVERIFY(serverRows(u"Sem Semente"_s).isEmpty());
    }

    // A right click makes the row current; its template goes to
    // "<name>-COPIA.rtm" and into a new row under the typed name.
    void copyMakesANewRowFromTheSelectedOne() {
        const QString source = u"Orçamento de Venda"_s;
        const QString nome = u"Orçamento Copiado"_s;
        const QByteArray original = serverRows(source).value(0).arquivo;
        const int row = listedNames().indexOf(source);
        const QRect cell = window().dbGrid1()->visualRect(window().dsRelatorios()->index(row, 1));
        // No selectRow comes first, so the copy has the right source only if this click made the
        // row current. The event needs the position both in the viewport and on the screen.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, cell.center(),
                                     window().dbGrid1()->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(window().dbGrid1()->viewport(), &rightClick);
        QVERIFY(window().popupMenu1()->isVisible());
        // The menu has only to appear. It is hidden again because the test triggers the action
        // directly, and an open popup would stand in the way of the dialogs.
        window().popupMenu1()->hide();
        ModalDriver driver(
            {answerPrompt(nome, u"OK"_s), skipSaleCode(), pressInDetails(u"Salvar"_s)});

        window().copiar()->trigger();

        verifyDriven(driver);
        QCOMPARE(readAll(tempFile(source + u"-COPIA.rtm"_s)), original);
        const QList<ServerRow> copies = serverRows(nome);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(copies[0].arquivo, original);
        QCOMPARE(copies[0].tipo, u"VENDA"_s);
        QCOMPARE(listedId(nome), copies[0].id);
        QCOMPARE(serverRows(source).size(), 1);
    }

    void deleteRetiresAfterTheQuestion_data() {
        QTest::addColumn<QString>("nome");
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << u"Etiqueta de Produto"_s << true;
        QTest::newRow("no") << u"Ficha de Produto"_s << false;
    }

    void deleteRetiresAfterTheQuestion() {
        QFETCH(QString, nome);
        QFETCH(bool, yes);
        listType(u"Produtos"_s);
        selectRow(nome);
        SeenWindow question;
        ModalDriver driver({[&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            QVERIFY(box);
            // Title, text and icon are copied inside the step, because the box may be gone once
            // the click has closed it.
            question.title = box->windowTitle();
            question.text = box->text();
            question.icon = box->icon();
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        }});

        window().button3()->click();

        verifyDriven(driver);
        QCOMPARE(question.title, u"Atenção"_s);
        QCOMPARE(question.text, u"Excluir Relatório"_s);
        QCOMPARE(question.icon, QMessageBox::Warning);
        const QList<ServerRow> rows = serverRows(nome);
        QCOMPARE(rows.size(), 1);
        // Deleting doesn't remove the row. "Yes" turns STATUS from A to I, keeps the template
        // bytes and takes the name off the list; "No" leaves A and the name stays.
        QCOMPARE(rows[0].status, yes ? u"I"_s : u"A"_s);
        QVERIFY(!rows[0].arquivo.isEmpty());
        QCOMPARE(listedNames().contains(nome), !yes);
    }

    // The first New is cancelled in the details dialog: nothing reaches the
    // server, and the second New goes on from the working file the first left.
    void secondNewReusesItsWorkingFile() {
        const QString nome = u"Pedido Retomado"_s;
        const QByteArray designed = serverRows(u"Romaneio de Entrega"_s).value(0).arquivo;
        // One queue serves both clicks on New: the first uses the four steps up to the cancel, the
        // second the remaining four.
        ModalDriver driver({chooseType(u"Venda"_s), answerPrompt(nome, u"OK"_s), skipSaleCode(),
                            [&](QWidget* dialog) {
                                // The bytes of another report replace the working file, so the
                                // stored row can tell reuse of that file from a fresh copy of the
                                // seed.
                                QVERIFY(writeAll(tempFile(nome + u".rtm"_s), designed));
                                clickLater(detailsDialog(dialog)->button3());
                            },
                            chooseType(u"Venda"_s), answerPrompt(nome, u"OK"_s), skipSaleCode(),
                            pressInDetails(u"Salvar"_s)});

        window().button1()->click();
        QVERIFY(serverRows(nome).isEmpty());
        QVERIFY(!listedNames().contains(nome));
        window().button1()->click();

        verifyDriven(driver);
        const QList<ServerRow> rows = serverRows(nome);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].arquivo, designed);
    }

    void badNamesAreRefusedBeforeAnyFile_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("parent folder") << u"../fora"_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("separator") << u"a/b"_s;
        QTest::newRow("forbidden characters") << u"a*b?"_s;
    }

    void badNamesAreRefusedBeforeAnyFile() {
        QFETCH(QString, nome);
        // Only the top level of the folder is compared, which is enough to notice a file written
        // beside the working folder.
        const QStringList before = QDir(m_folder->path()).entryList(QDir::AllEntries);
        const int rows = list().rowCount();
        SeenWindow error;
        ModalDriver driver(
            {chooseType(u"Venda"_s), answerPrompt(nome, u"OK"_s), readMessageBox(error)});

        window().button1()->click();

        verifyDriven(driver);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY2(error.text.contains(u"nome de arquivo"_s), qPrintable(error.text));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries), before);
        // "../fora" taken from the temp folder leads to fora.rtm in the program's own folder, so
        // this is where a name accepted by mistake would have been written.
        QVERIFY(!QFile::exists(m_folder->filePath(u"fora.rtm"_s)));
        // The same row count and the Browse state show that the name was refused before a row was
        // appended.
        QCOMPARE(list().rowCount(), rows);
        QCOMPARE(list().state(), remotedata::RemoteDataset::State::Browse);
    }

    // The server goes away before "Salvar".
    void saveSurvivesAServerRestart() {
        SeenWindow error;
        // The first save can't reach the stopped server, so the retry is what stores the row. The
        // next test covers the opposite case, where the first save was already stored.
        createThroughAFailedSave(
            u"Pedido Durante Queda"_s, [&] { m_server.stop(); }, error);
        QVERIFY(!error.text.isEmpty());
    }

    // The answer to "Salvar" is lost after the server stored the row, and the
    // server goes down with it: "Salvar" once the server is back finds the
    // row already stored.
    void saveWhoseAnswerWasLostIsStoredOnce() {
        testsupport::FaultProxy proxy(m_server.port());
        QVERIFY2(proxy.start(), qPrintable(proxy.errorText()));
        // The program started with a direct connection; from here on its requests pass through the
        // proxy, including the retry and the reads that check the result.
        window().connection()->setUrl(proxy.endpoint());
        SeenWindow error;
        createThroughAFailedSave(
            u"Pedido de Resposta Perdida"_s,
            [&] {
                // Armed only just before "Salvar", so the requests made while opening the dialogs
                // pass unchanged.
                proxy.arm({testsupport::FaultProxy::Fault::LoseAnswer, "SAS_ApplyUpdates",
                           testsupport::FaultProxy::killProcess(m_server.pid())});
            },
            error);
        // Without this check the test could pass although the fault hadn't struck.
        QVERIFY(proxy.fired());
        QCOMPARE(error.text,
                 u"Connection closed - URL:%1 - SOAPAction:\"urn:IAppServerSOAP\""_s.arg(
                     proxy.endpoint()));
    }

    // Closing the main window deletes the working files, not subfolders.
    void closingTheWindowCleansTheWorkingFolder() {
        QVERIFY(QDir(m_folder->path()).mkpath(u"temp/guardar"_s));
        QVERIFY(writeAll(tempFile(u"guardar/dentro.rtm"_s), "x"));
        QVERIFY(writeAll(tempFile(u"Pedido A.rtm"_s), "x"));
        // A name starting with a dot is hidden on Unix, so this file shows that the clean-up
        // includes hidden files; the listing below asks for them too.
        QVERIFY(writeAll(tempFile(u".oculto"_s), "x"));
        // An empty queue makes any window that opens on closing count as unexpected.
        ModalDriver driver;

        window().button4()->click();

        QCOMPARE(driver.unexpected(), QStringList());
        QVERIFY(!window().isVisible());
        QCOMPARE(
            QDir(tempFile({})).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{u"guardar"_s});
        QCOMPARE(readAll(tempFile(u"guardar/dentro.rtm"_s)), "x");
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
