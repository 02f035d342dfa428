/*
 * Drives the main window and the whole Program against a real server process, from start-up and
 * the address prompt to failures, layout and the grid. One server is shared by the tests, while
 * init gives each row a fresh program folder and notes how long the request log already is. A test
 * typically writes conf.ini, queues its answers to expected dialogs in a ModalDriver and then
 * builds the window, whose constructor reads the address, prompts if there is none and loads the
 * first list. The driver has to exist before the window, because those dialogs run inside the
 * constructor. Afterwards the widgets, the dataset, the bytes of conf.ini and the newly logged
 * requests are compared.
 */
#include "app/folhastroapplication.h"
#include "app/program.h"
#include "app/recordgrid.h"
#include "app/uprincipal.h"
#include "catalogue/uescolhatipo.h"
#include "modaldriver.h"
#include "remotedata/datasetmodel.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"
#include "serverprocess.h"
#include "templates/udadosrelatorio.h"
#include "update/unit1.h"

#include <memory>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// The tail of a connection failure's text, after the URL. It ends in a quote, and that keeps the
// error box from adding a full stop.
const QString soapActionSuffix = u" - SOAPAction:\"urn:IAppServerSOAP\""_s;

// Finds a button by the name used in the data rows. An unknown name gives a null pointer, which
// layout relies on to turn to its own table of other controls.
QToolButton* typeButton(const TFPrincipal& window, const QString& name) {
    const QHash<QString, QToolButton*> buttons = {
        {u"SbVendas"_s, window.sbVendas()},         {u"SbRom"_s, window.sbRom()},
        {u"SbFabrica"_s, window.sbFabrica()},       {u"SpeedButton2"_s, window.speedButton2()},
        {u"SpeedButton3"_s, window.speedButton3()},
    };
    return buttons.value(name);
}

// Gives captions, not the names that typeButton takes. The group is exclusive, so the result holds
// one caption at most; an empty list means that no type button is pressed.
QStringList pressedTypeButtons(const TFPrincipal& window) {
    QStringList pressed;
    for (auto* button : window.typeButtons()->buttons())
        if (button->isChecked())
            pressed << button->text();
    return pressed;
}

// The values of one field over the rows of the open list.
QStringList columnValues(const remotedata::RemoteDataset& dataset, const QString& field) {
    QStringList values;
    const int column = dataset.fieldIndex(field);
    for (int row = 0; row < dataset.rowCount(); ++row)
        values << dataset.value(row, column).toString();
    return values;
}

// A free port on which nothing listens.
int closedPort() {
    QTcpServer probe;
    // Port 0 lets the system choose a number. The probe stops listening when it is destroyed on
    // return, so the number comes back with nobody behind it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase and kept for the whole run, so its request log grows from test
    // to test.
    testsupport::ServerProcess m_server;
    // Replaced in init, which deletes the previous row's folder together with its conf.ini.
    std::unique_ptr<QTemporaryDir> m_programFolder;
    // Length of the request log at the point from which listRequests counts. A test moves it
    // forward after building its window to leave the start-up request out.
    qsizetype m_logMark = 0;

    QString confPath() const { return m_programFolder->filePath(u"conf.ini"_s); }

    void writeConf(const QByteArray& data) {
        QFile file(confPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(data);
    }

    QByteArray confBytes() const {
        QFile file(confPath());
        // The marker differs from the content of an empty conf.ini, so a comparison with expected
        // bytes also fails when the file is absent.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // The parameters of the catalogue list requests sent since the test began.
    QStringList listRequests() const {
        QStringList requests;
        for (const QString& line : m_server.requestLog().mid(m_logMark)) {
            // Tabs separate the fields of a log line: field 0 is the method, field 2 the query
            // text and field 3 its parameters, such as TIPO=VENDA. value() gives an empty string
            // for a field that a short line lacks, so such a line simply fails the filter.
            const QStringList fields = line.split(u'\t');
            if (fields.value(0) == u"SAS_GetRecords"_s &&
                fields.value(2).contains(u"from RELATORIOS"_s))
                requests << fields.value(3);
        }
        return requests;
    }

    // Writes an address that spares the prompt and then builds the window, so the VENDA list has
    // already been requested when this returns. The window is not shown yet; tests that need
    // exposure or focus call show themselves.
    std::unique_ptr<TFPrincipal> startWith(const QString& address) {
        writeConf("[CONF]\nIP=" + address.toUtf8() + "\n");
        return std::make_unique<TFPrincipal>(m_programFolder->path());
    }

    // Expects the listed type and tipoAtual to agree, so it does not suit a test that sets the two
    // apart, as reopenKeepsListedType does.
    static void verifyListOf(const TFPrincipal& window, const QString& tipo) {
        const auto& dataset = *window.cdsRelatorio();
        // Without this check an empty dataset would pass the column comparisons below, with empty
        // lists on both sides.
        QVERIFY(dataset.rowCount() > 0);
        QCOMPARE(window.tipoAtual(), tipo);
        QCOMPARE(columnValues(dataset, u"TIPO"_s), QStringList(dataset.rowCount(), tipo));
        QCOMPARE(columnValues(dataset, u"STATUS"_s), QStringList(dataset.rowCount(), u"A"_s));
        QCOMPARE(window.dsRelatorios()->rowCount(), dataset.rowCount());
    }

private Q_SLOTS:
    // When initTestCase fails, Qt Test does not go on to the test functions, and the server's own
    // error text gives the reason.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorText())); }

    void init() {
        m_programFolder = std::make_unique<QTemporaryDir>();
        m_logMark = m_server.requestLog().size();
    }

    void cleanup() {
        // unwritableConfStopsStartup leaves the file read-only. Giving write permission back lets
        // the temporary folder be deleted on platforms that refuse to remove read-only files;
        // without a conf.ini the call has no effect.
        QFile::setPermissions(confPath(), QFile::ReadOwner | QFile::WriteOwner);
        // The override cursor is global to the application, so an hourglass left behind by a load
        // would carry over into the next test.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // conf.ini names the server: no prompt, and the "VENDA" list at once.
    void startupListsSales_data() {
        QTest::addColumn<QByteArray>("conf");
        QTest::newRow("plain") << "[CONF]\nIP=%1\n"_ba;
        QTest::newRow("quotes and blanks") << "[CONF]\r\nIP = \"%1\"  \r\n"_ba;
        QTest::newRow("letter case") << "[conf]\nip=%1\n"_ba;
        QTest::newRow("other sections") << "; teste\n[OUTRA]\nIP=x\n\n[CONF]\nIP=%1\n"_ba;
    }

    void startupListsSales() {
        QFETCH(QByteArray, conf);
        // replace changes conf in place and returns it. The copy in content is both what gets
        // written and what the file must still hold at the end.
        const QByteArray content = conf.replace("%1", m_server.address().toUtf8());
        writeConf(content);
        // No steps are queued, so a dialog that opens during start-up is reported as unexpected.
        ModalDriver driver;

        TFPrincipal window(m_programFolder->path());

        QCOMPARE(driver.unexpected(), QStringList());
        QCOMPARE(window.arquivoConf(), confPath());
        QCOMPARE(window.connection()->url(), m_server.endpoint());
        verifyListOf(window, u"VENDA"_s);
        QCOMPARE(pressedTypeButtons(window), QStringList{u"Vendas"_s});
        // Exactly one request: showing Vendas as pressed must not list the type a second time.
        QCOMPARE(listRequests(), QStringList{u"TIPO=VENDA"_s});
        // Reading the address must not rewrite the file, so blanks, quotes, comments and line ends
        // are still there.
        QCOMPARE(confBytes(), content);
    }

    void typeButtonListsItsType_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("text");
        QTest::newRow("Vendas") << u"SbVendas"_s << u"VENDA"_s << u"Vendas"_s;
        QTest::newRow("Romaneios") << u"SbRom"_s << u"ROMANEIO"_s << u"Romaneios"_s;
        QTest::newRow("Fabricação") << u"SbFabrica"_s << u"FABRICACAO"_s << u"Fabricação"_s;
        QTest::newRow("Produtos") << u"SpeedButton2"_s << u"PRODUTOS"_s << u"Produtos"_s;
        QTest::newRow("Romaneio de Toras")
            << u"SpeedButton3"_s << u"ROM_TORAS"_s << u"Romaneio de Toras"_s;
    }

    // The first click on Vendas is the pressed button clicked again: it
    // reloads. A double click selects twice.
    void typeButtonListsItsType() {
        QFETCH(QString, button);
        QFETCH(QString, tipo);
        QFETCH(QString, text);
        const auto window = startWith(m_server.address());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Leaves the start-up request for VENDA out of the count, so the Vendas row sees only its
        // own reload.
        m_logMark = m_server.requestLog().size();
        ModalDriver driver;
        QList<Qt::CursorShape> cursorsWhileLoading;
        // dataReset arrives while the load is still under way, which is the moment to look at the
        // cursor. Without an override cursor the arrow is recorded, so a missing hourglass shows
        // up as a wrong entry and is not passed over.
        connect(window->cdsRelatorio(), &remotedata::RemoteDataset::dataReset, this, [&] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            cursorsWhileLoading << (cursor ? cursor->shape() : Qt::ArrowCursor);
        });

        QTest::mouseClick(typeButton(*window, button), Qt::LeftButton);
        // Guards the next comparison, which two empty lists would satisfy.
        QVERIFY(!cursorsWhileLoading.isEmpty());
        QCOMPARE(cursorsWhileLoading,
                 QList<Qt::CursorShape>(cursorsWhileLoading.size(), Qt::WaitCursor));
        verifyListOf(*window, tipo);
        QCOMPARE(pressedTypeButtons(*window), QStringList{text});
        QCOMPARE(listRequests(), QStringList{u"TIPO="_s + tipo});

        // A double click as the window system delivers it.
        QToolButton* pressed = typeButton(*window, button);
        // The first click is a plain press and release; the second arrives as a press, a
        // double-click event and one release. Counted from the mark, the single click above gave
        // one request and these two clicks add one each, which makes the three expected below.
        QTest::mouseClick(pressed, Qt::LeftButton);
        QTest::mousePress(pressed, Qt::LeftButton);
        QTest::mouseDClick(pressed, Qt::LeftButton);
        QTest::mouseRelease(pressed, Qt::LeftButton);
        QCOMPARE(listRequests(), QStringList(3, u"TIPO="_s + tipo));
        QCOMPARE(pressedTypeButtons(*window), QStringList{text});
        QCOMPARE(driver.unexpected(), QStringList());
    }

    void pressedFromProgramSelectsNothing() {
        const auto window = startWith(m_server.address());
        m_logMark = m_server.requestLog().size();
        // setChecked moves the pressed state within the exclusive group without a clicked signal.
        // Listing hangs on the click, so the button and the listed type may differ after this.
        window->sbRom()->setChecked(true);
        QCOMPARE(pressedTypeButtons(*window), QStringList{u"Romaneios"_s});
        QCOMPARE(window->tipoAtual(), u"VENDA"_s);
        QCOMPARE(listRequests(), QStringList());
    }

    // The type chooser changes only TipoAtual: reopening the list keeps the
    // listed type and its pressed button.
    void reopenKeepsListedType() {
        const auto window = startWith(m_server.address());
        m_logMark = m_server.requestLog().size();
        window->setTipoAtual(u"PRODUTOS"_s);
        window->reabrir();
        QCOMPARE(listRequests(), QStringList{u"TIPO=VENDA"_s});
        QCOMPARE(columnValues(*window->cdsRelatorio(), u"TIPO"_s).value(0), u"VENDA"_s);
        QCOMPARE(window->tipoAtual(), u"PRODUTOS"_s);
        QCOMPARE(pressedTypeButtons(*window), QStringList{u"Vendas"_s});
    }

    // No address in conf.ini: the prompt asks for one, conf.ini keeps what
    // was typed, and what is read back from it is the address.
    void promptAsksForAddress_data() {
        QTest::addColumn<bool>("confExists");
        QTest::addColumn<QByteArray>("confBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("confAfter");
        // The rows contain the server's address, which is known here because Qt Test runs
        // initTestCase before it asks for data.
        const QString address = m_server.address();
        const QByteArray ip = address.toUtf8();
        QTest::newRow("no conf.ini")
            << false << QByteArray() << address << "[CONF]\nIP=" + ip + "\n";
        // The section after the empty IP shows that the line is filled in place and what follows
        // it is left alone.
        QTest::newRow("empty IP") << true << "[CONF]\nIP=\n[OUTRA]\nA=1\n"_ba << address
                                  << "[CONF]\nIP=" + ip + "\n[OUTRA]\nA=1\n";
        QTest::newRow("blank IP") << true << "[CONF]\nIP=   \n"_ba << address
                                  << "[CONF]\nIP=" + ip + "\n";
        // The file takes the text exactly as typed. Blanks and quotes are dropped on reading, so
        // the endpoint checked in the test is still the plain address.
        QTest::newRow("typed with blanks and quotes")
            << false << QByteArray() << u"  \""_s + address + u"\" "_s
            << "[CONF]\nIP=  \"" + ip + "\" \n";
    }

    void promptAsksForAddress() {
        QFETCH(bool, confExists);
        QFETCH(QByteArray, confBefore);
        QFETCH(QString, typed);
        QFETCH(QByteArray, confAfter);
        if (confExists)
            writeConf(confBefore);
        SeenWindow prompt;
        // The step fills in prompt while the dialog is open, which is why its title can be
        // compared after the constructor has returned.
        ModalDriver driver({answerPrompt(typed, u"OK"_s, &prompt)});

        TFPrincipal window(m_programFolder->path());

        QVERIFY(driver.finished());
        QCOMPARE(driver.unexpected(), QStringList());
        QCOMPARE(prompt.title, u"Cofigurar"_s);
        QCOMPARE(confBytes(), confAfter);
        QCOMPARE(window.connection()->url(), m_server.endpoint());
        verifyListOf(window, u"VENDA"_s);
        QCOMPARE(pressedTypeButtons(window), QStringList{u"Vendas"_s});
    }

    // Cancel ends the program before anything reaches the server; the
    // other windows are created only after the main window.
    void cancelledPromptEndsProgram() {
        // Starts as true so that the later check fails if the step never runs.
        bool otherWindowsAtPrompt = true;
        ModalDriver driver({[&](QWidget* prompt) {
            otherWindowsAtPrompt = false;
            // topLevelWidgets also returns hidden windows, so one that was created but not yet
            // shown is found too.
            for (QWidget* window : QApplication::topLevelWidgets())
                otherWindowsAtPrompt |= qobject_cast<TFDadosRelatorio*>(window) ||
                                        qobject_cast<TFEscolhaTipo*>(window) ||
                                        qobject_cast<TForm1*>(window);
            // answerPrompt returns a step, which is called at once with this prompt. An address is
            // typed before Cancel, so the checks below also prove that typed text is neither
            // stored nor used.
            answerPrompt(u"127.0.0.1:1"_s, u"Cancel"_s)(prompt);
        }});

        Program program(m_programFolder->path());

        QVERIFY(driver.finished());
        QVERIFY(!otherWindowsAtPrompt);
        QVERIFY(program.principal().startupCancelled());
        // run has to come back with 0 by itself after a cancelled start. Waiting for events would
        // hang the test, as no window is open that could be closed.
        QCOMPARE(program.run(), 0);
        QVERIFY(!program.principal().isVisible());
        QCOMPARE(program.principal().connection()->url(), QString());
        QCOMPARE(program.principal().tipoAtual(), QString());
        QVERIFY(!QFile::exists(confPath()));
        QCOMPARE(listRequests(), QStringList());
    }

    // Failures at start-up: the message in the error box, an empty grid, no
    // type button pressed, the cursor back to default.
    void startupFailure_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("systemText");
        QTest::newRow("server down") << u"server down"_s << u"Connection refused"_s;
        QTest::newRow("wrong port") << u"wrong port"_s << u"Connection refused"_s;
        QTest::newRow("unknown host") << u"unknown host"_s << u"Host servidor.invalid not found"_s;
        // The host name is empty, so the blank before it and the blank after it stand side by side
        // in the text.
        QTest::newRow("empty address typed") << u"empty"_s << u"Host  not found"_s;
    }

    void startupFailure() {
        QFETCH(QString, how);
        QFETCH(QString, systemText);
        QString address;
        if (how == u"server down"_s) {
            // This server lives only until the end of the block. After that, address still names
            // its port, but a connection there is refused.
            testsupport::ServerProcess stopped;
            QVERIFY2(stopped.start(), qPrintable(stopped.errorText()));
            address = stopped.address();
        } else if (how == u"wrong port"_s) {
            address = u"127.0.0.1:%1"_s.arg(closedPort());
        } else if (how == u"unknown host"_s) {
            // The .invalid ending is reserved and never resolves, so the lookup fails wherever the
            // test runs.
            address = u"servidor.invalid:8080"_s;
        }
        QList<ModalDriver::Step> steps;
        // Only the empty row goes without a conf.ini, which brings up the prompt. Its step must be
        // queued ahead of the message box, because the prompt opens first.
        if (how == u"empty"_s)
            steps << answerPrompt(QString(), u"OK"_s);
        else
            writeConf("[CONF]\nIP=" + address.toUtf8() + "\n");
        SeenWindow error;
        steps << readMessageBox(error);
        ModalDriver driver(steps);

        TFPrincipal window(m_programFolder->path());

        QVERIFY(driver.finished());
        QCOMPARE(driver.unexpected(), QStringList());
        const QString endpoint = endpointUrl(address);
        // The network failure's own text, unchanged: it ends in a quote, so
        // no full stop is added.
        const QString message = systemText + u" - URL:"_s + endpoint + soapActionSuffix;
        QCOMPARE(error.text, message);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(error.buttons, QStringList{u"OK"_s});
        // The load runs under an hourglass, and the box must show the arrow in its place while it
        // waits for an answer.
        QVERIFY(error.arrowCursor);
        // The type is set even though its load failed, so VENDA stays while the grid is empty. The
        // button follows another rule: after a failed start none is pressed.
        QCOMPARE(window.tipoAtual(), u"VENDA"_s);
        QCOMPARE(window.dsRelatorios()->rowCount(), 0);
        QVERIFY(window.cdsRelatorio()->isEmpty());
        QCOMPARE(pressedTypeButtons(window), QStringList());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        // The empty answer was stored before the connection was tried. Such a file makes the next
        // start prompt again, as the "empty IP" row of promptAsksForAddress shows.
        if (how == u"empty"_s)
            QCOMPARE(confBytes(), "[CONF]\nIP=\n"_ba);

        // A later click fails the same way and leaves its button pressed.
        SeenWindow again;
        // The step is added before the click, because the box opens while the click is being
        // handled. The finished check that follows then covers this second box as well.
        driver.add(readMessageBox(again));
        window.sbRom()->click();
        QVERIFY(driver.finished());
        QCOMPARE(driver.unexpected(), QStringList());
        QCOMPARE(again.text, message);
        QCOMPARE(window.tipoAtual(), u"ROMANEIO"_s);
        QCOMPARE(pressedTypeButtons(window), QStringList{u"Romaneios"_s});
        QCOMPARE(window.dsRelatorios()->rowCount(), 0);
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // A conf.ini that cannot be written stops the start-up at the write.
    void unwritableConfStopsStartup() {
        // The empty IP brings up the prompt, and the permissions set next let the file be read but
        // not written.
        writeConf("[CONF]\nIP=\n");
        QVERIFY(QFile::setPermissions(confPath(), QFile::ReadOwner | QFile::ReadGroup));
        SeenWindow error;
        ModalDriver driver({answerPrompt(m_server.address(), u"OK"_s), readMessageBox(error)});

        TFPrincipal window(m_programFolder->path());

        QVERIFY(driver.finished());
        // The message of IniFile ends with the path and has no full stop, so the error box adds
        // one here, unlike for the network texts that end in a quote.
        QCOMPARE(error.text, u"Unable to write to "_s + confPath() + u'.');
        QCOMPARE(error.icon, QMessageBox::Critical);
        QCOMPARE(confBytes(), "[CONF]\nIP=\n"_ba);
        // The address is written before the connection is set up and before a type is chosen, so
        // both are still empty. In startupFailure the write is not what fails, and VENDA is
        // already set there.
        QCOMPARE(window.connection()->url(), QString());
        QCOMPARE(window.tipoAtual(), QString());
        QCOMPARE(pressedTypeButtons(window), QStringList());
        QCOMPARE(window.dsRelatorios()->rowCount(), 0);

        // Without an endpoint a type button reaches no server at all.
        SeenWindow later;
        driver.add(readMessageBox(later));
        window.sbRom()->click();
        QVERIFY(driver.finished());
        // The URL is empty, so the label is followed directly by the tail, and the text reads
        // "URL: - SOAPAction" in the middle.
        QCOMPARE(later.text, u"Protocol \"\" is unknown - URL:"_s + soapActionSuffix);
        QCOMPARE(listRequests(), QStringList());
    }

    // A server that demands a login: the credentials dialog opens over the
    // hourglass with the arrow, and the list arrives once it is answered.
    void serverAsksForLogin() {
        QTemporaryDir secrets;
        QFile passwordFile(secrets.filePath(u"senha"_s));
        QVERIFY(passwordFile.open(QIODevice::WriteOnly));
        passwordFile.write("s3nha");
        // Closing writes out the buffered text, so the server process finds it in the file when it
        // starts.
        passwordFile.close();
        testsupport::ServerProcess::Options options;
        options.extraArguments = {u"--user"_s, u"maria"_s, u"--password-file"_s,
                                  passwordFile.fileName()};
        // A server of its own keeps the demand for a login away from the tests that share
        // m_server.
        testsupport::ServerProcess guarded(options);
        QVERIFY2(guarded.start(), qPrintable(guarded.errorText()));
        writeConf("[CONF]\nIP=" + guarded.address().toUtf8() + "\n");
        bool arrow = false;
        ModalDriver driver({[&](QWidget* dialog) {
            // This has to be read while the dialog is open, since the load and its hourglass are
            // over once the constructor returns.
            arrow = showsArrowCursor();
            const auto edits = dialog->findChildren<QLineEdit*>();
            // The fields come in child order, the user name first and the password second.
            edits.value(0)->setText(u"maria"_s);
            edits.value(1)->setText(u"s3nha"_s);
            buttonWithText(dialog, u"OK"_s)->click();
        }});

        TFPrincipal window(m_programFolder->path());

        QVERIFY(driver.finished());
        QCOMPARE(driver.unexpected(), QStringList());
        QVERIFY(arrow);
        verifyListOf(window, u"VENDA"_s);
    }

    void layout_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::newRow("SbVendas") << u"SbVendas"_s << QRect(24, 16, 81, 34) << u"Vendas"_s;
        QTest::newRow("SbRom") << u"SbRom"_s << QRect(107, 16, 81, 34) << u"Romaneios"_s;
        QTest::newRow("SbFabrica") << u"SbFabrica"_s << QRect(189, 16, 81, 34) << u"Fabricação"_s;
        QTest::newRow("SpeedButton2")
            << u"SpeedButton2"_s << QRect(274, 16, 81, 34) << u"Produtos"_s;
        QTest::newRow("SpeedButton3")
            << u"SpeedButton3"_s << QRect(354, 16, 127, 34) << u"Romaneio de Toras"_s;
        // This button ends at 515 + 41 = 556, beyond the window width of 507, and scrollBars
        // builds on that. It shows an icon only, so its text is checked to be empty.
        QTest::newRow("SpeedButton1") << u"SpeedButton1"_s << QRect(515, 16, 41, 34) << QString();
        QTest::newRow("DBGrid1") << u"DBGrid1"_s << QRect(24, 56, 457, 297) << QString();
        QTest::newRow("Button1") << u"Button1"_s << QRect(24, 368, 105, 25) << u"Novo"_s;
        QTest::newRow("BtnAlterar") << u"BtnAlterar"_s << QRect(143, 368, 105, 25) << u"Alterar"_s;
        QTest::newRow("Button3") << u"Button3"_s << QRect(262, 368, 105, 25) << u"Excluir"_s;
        QTest::newRow("Button4") << u"Button4"_s << QRect(373, 368, 108, 25) << u"Sair"_s;
    }

    void layout() {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        const auto window = startWith(m_server.address());
        const QHash<QString, QWidget*> controls = {
            {u"SpeedButton1"_s, window->speedButton1()}, {u"DBGrid1"_s, window->dbGrid1()},
            {u"Button1"_s, window->button1()},           {u"BtnAlterar"_s, window->btnAlterar()},
            {u"Button3"_s, window->button3()},           {u"Button4"_s, window->button4()},
        };
        QWidget* widget = typeButton(*window, control);
        if (!widget)
            widget = controls.value(control);
        // A name found in neither table ends the test here, before the pointer is used.
        QVERIFY(widget);
        // geometry() is relative to the parent, so the expected rectangles mean the same thing for
        // each control only if they share the content widget of the scroll area.
        QCOMPARE(widget->parentWidget(), window->scrollArea()->widget());
        QCOMPARE(widget->geometry(), geometry);
        // Only buttons have a caption to compare; the empty text in the DBGrid1 row just fills the
        // column.
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QCOMPARE(button->text(), text);
    }

    void windowFrameAndControls() {
        const auto window = startWith(m_server.address());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->windowTitle(), u"Gerenciador de Relatorios Brivola \\ Norvex"_s);
        QCOMPARE(window->size(), QSize(507, 409));
        // Equal limits keep the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(!window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(window->font().family(), u"MS Sans Serif"_s);
        QCOMPARE(window->font().pointSize(), 8);
        const QPoint offCentre =
            window->frameGeometry().center() - window->screen()->availableGeometry().center();
        // manhattanLength adds the distances on both axes, so 2 leaves one pixel each way for
        // halves lost when a centre is rounded to whole pixels.
        QVERIFY(offCentre.manhattanLength() <= 2);

        QCOMPARE(window->typeButtons()->buttons().size(), 5);
        QVERIFY(window->typeButtons()->exclusive());
        for (auto* button : window->typeButtons()->buttons()) {
            auto* flat = qobject_cast<QToolButton*>(button);
            QVERIFY(flat->autoRaise() && flat->isCheckable());
            // Without focus these buttons stay out of the Tab chain that tabOrder walks through.
            QCOMPARE(flat->focusPolicy(), Qt::NoFocus);
        }
        auto* update = window->speedButton1();
        QCOMPARE(update->toolTip(), u"Atualizar"_s);
        QCOMPARE(update->iconSize(), QSize(16, 15));
        QVERIFY(!update->icon().isNull() && update->autoRaise() && !update->isCheckable());
        QCOMPARE(update->focusPolicy(), Qt::NoFocus);

        auto* grid = window->dbGrid1();
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), u"IDRELATORIO"_s);
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), u"NOME"_s);
        // The grid shows two columns, although the dataset also carries TIPO and STATUS, which
        // verifyListOf reads.
        QCOMPARE(grid->model()->columnCount(), 2);
        QCOMPARE(grid->contextMenu(), window->popupMenu1());
        QCOMPARE(window->popupMenu1()->actions(), QList<QAction*>{window->copiar()});
        QCOMPARE(window->copiar()->text(), u"Copiar"_s);
    }

    // The update button beyond the client width makes the window scroll:
    // first horizontally, and that bar's height then calls for a vertical one.
    void scrollBars() {
        const auto window = startWith(m_server.address());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QScrollArea* area = window->scrollArea();
        QCOMPARE(area->geometry(), QRect(0, 0, 507, 409));
        QVERIFY(area->horizontalScrollBar()->isVisible());
        // The lowest buttons end at 368 + 25 = 393 of the 409 pixels, so a horizontal bar taller
        // than 16 pixels reaches into them.
        QVERIFY(area->verticalScrollBar()->isVisible());
        // The maximum is the content width less the viewport width, so the sum gives the content
        // width back whatever the thickness of the vertical bar. With a viewport of 490, for
        // example, the maximum is 66. The 556 is the right edge of the update button.
        QCOMPARE(area->horizontalScrollBar()->maximum() + area->viewport()->width(), 556);
        const auto updateVisible = [&] {
            // mapTo takes the scrolled position into account, and contains asks for the whole
            // button, so one that is partly cut off counts as not visible.
            const QRect inViewport(window->speedButton1()->mapTo(area->viewport(), QPoint(0, 0)),
                                   window->speedButton1()->size());
            return area->viewport()->rect().contains(inViewport);
        };
        QVERIFY(!updateVisible());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        QVERIFY(updateVisible());
    }

    void tabOrder() {
        const auto window = startWith(m_server.address());
        window->show();
        // Keyboard focus needs an active window, so exposure is not enough here. The focus may
        // arrive a little later, which the retrying comparison below allows for.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTRY_COMPARE(QApplication::focusWidget(), window->dbGrid1());
        // The walk starts on the grid and comes back to it, so five Tabs close the circle. The
        // grid must let Tab leave it and not move from cell to cell.
        const QList<QWidget*> order = {window->button1(), window->btnAlterar(), window->button3(),
                                       window->button4(), window->dbGrid1()};
        for (QWidget* next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // The grid's current row is the catalogue's current row; a right click on
    // a row moves it there before the menu opens, elsewhere it stays.
    void gridRowAndContextMenu() {
        const auto window = startWith(m_server.address());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* grid = window->dbGrid1();
        auto* dataset = window->cdsRelatorio();
        QVERIFY(dataset->rowCount() >= 2);
        QCOMPARE(dataset->currentRow(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);

        // The point is taken in column 1 and in viewport coordinates, so the mouse events that use
        // it are sent to the viewport and not to the grid.
        const auto rowCentre = [&](int row) {
            return grid->visualRect(grid->model()->index(row, 1)).center();
        };
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rowCentre(1));
        QCOMPARE(dataset->currentRow(), 1);
        // A move in the dataset must show in the grid too. It also puts the current row back to 0,
        // which gives the right click below a move to make.
        dataset->first();
        QCOMPARE(grid->currentIndex().row(), 0);

        const auto openMenu = [&](QContextMenuEvent::Reason reason, QWidget* target, QPoint at) {
            QContextMenuEvent event(reason, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
            // The menu may become visible only after sendEvent has returned, so the check retries.
            // Closing it afterwards makes the next call prove that the menu opens anew.
            QTRY_VERIFY(window->popupMenu1()->isVisible());
            window->popupMenu1()->close();
        };
        openMenu(QContextMenuEvent::Mouse, grid->viewport(), rowCentre(1));
        QCOMPARE(dataset->currentRow(), 1);
        // This lies just inside the lower edge of the viewport. The list has to be short enough to
        // leave an empty part there.
        const QPoint belowRows(rowCentre(0).x(), grid->viewport()->height() - 2);
        openMenu(QContextMenuEvent::Mouse, grid->viewport(), belowRows);
        QCOMPARE(dataset->currentRow(), 1);
        // The position is on row 0 while row 1 is current. A menu called up from the keyboard must
        // ignore the position and stay with the current row.
        openMenu(QContextMenuEvent::Keyboard, grid, rowCentre(0));
        QCOMPARE(dataset->currentRow(), 1);
    }

    // Beside the rows the grid shows a marker on the current row and nothing
    // else: a row number beside IDRELATORIO would read as the id.
    void gridMarksTheCurrentRowNotItsNumber() {
        const auto window = startWith(m_server.address());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QHeaderView* rows = window->dbGrid1()->verticalHeader();
        QVERIFY(rows->isVisible());
        QVERIFY(window->cdsRelatorio()->rowCount() >= 2);
        // Dark pixels inside each row's section, its borders left out.
        const auto inkPerRow = [&] {
            // grab renders the header into a picture of its own, so windows lying above it on the
            // screen do not matter.
            const QImage image = rows->viewport()->grab().toImage();
            QList<int> ink;
            for (int row = 0; row < window->cdsRelatorio()->rowCount(); ++row) {
                const QRect section = QRect(0, rows->sectionViewportPosition(row),
                                            rows->viewport()->width(), rows->sectionSize(row))
                                          .adjusted(2, 2, -2, -2);
                int dark = 0;
                // bottom and right of a QRect are the last pixels inside it, hence the <= in both
                // loops. A pixel counts as dark when its grey value, from 0 to 255, is below 100.
                for (int y = section.top(); y <= section.bottom(); ++y)
                    for (int x = section.left(); x <= section.right(); ++x)
                        dark += qGray(image.pixel(x, y)) < 100;
                ink << dark;
            }
            return ink;
        };

        // The second pass shows that the marker moves: row 0 must lose its ink when row 1 becomes
        // current.
        for (int current : {0, 1}) {
            window->cdsRelatorio()->setCurrentRow(current);
            const QList<int> ink = inkPerRow();
            // Both directions are checked. The current row must have ink and the others none, so a
            // number drawn beside each row would fail the test.
            for (int row = 0; row < ink.size(); ++row)
                QVERIFY2((ink[row] > 0) == (row == current),
                         qPrintable(
                             u"row %1: %2 dark pixels, current row %3"_s.arg(row).arg(ink[row]).arg(
                                 current)));
        }
    }

    void sairEndsTheProgram() {
        writeConf("[CONF]\nIP=" + m_server.address().toUtf8() + "\n");
        Program program(m_programFolder->path());
        // The click is queued and happens once run has started the event loop; made directly, it
        // would come before there is a loop to end. If the button did not end the program, run
        // would not return.
        QTimer::singleShot(0, program.principal().button4(), &QPushButton::click);
        QCOMPARE(program.run(), 0);
        QVERIFY(!program.principal().isVisible());
    }

    void updateButtonOpensUpdater() {
        writeConf("[CONF]\nIP=" + m_server.address().toUtf8() + "\n");
        // A whole Program is built because form1 belongs to it and not to the main window.
        Program program(m_programFolder->path());
        QWidget* opened = nullptr;
        ModalDriver driver({[&](QWidget* dialog) {
            opened = dialog;
            dialog->close();
        }});
        // The click returns after the dialog has been closed, so the step has run by then. What
        // opens must be the very form that Program already holds, not a new one.
        program.principal().speedButton1()->click();
        QVERIFY(driver.finished());
        QCOMPARE(opened, &program.form1());
    }
};

// Stands in for QTEST_MAIN so that the windows run under FolhastroApplication. The application
// object comes first because widgets cannot be created without one. qExec returns 0 when the tests
// pass, and its result becomes the exit code of the process.
int main(int argc, char** argv) {
    FolhastroApplication application(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
