// The updater against a local web server in a temporary program folder: the
// download with its signature check and file moves, and the dialog showing it.
#include "testkeys.h"
#include "update/executablefiles.h"
#include "update/selfupdate.h"
#include "update/unit1.h"
#include "updateserver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// What the server offers or the program folder holds before an update. prepare() sets each case up
// and scenarios() pairs it with the status the update must report.
enum class Scenario {
    Good,
    LeftoverPrevious,
    Tampered,
    MissingSignature,
    NotFound,
    CutHalfway,
    Refused,
    PreviousInUse
};

// The signature is published under this path with ".sig" added. builtInSettings() also checks the
// program's own URL against it.
const QString publishedPath = u"/repositorio/diversos/Folhastro.exe"_s;

// Both programs are scripts that leave a mark when they are started.
QByteArray programScript(const QByteArray& mark) {
    // dirname "$0" puts the mark beside the script itself, whatever the working directory is at
    // the start.
    return "#!/bin/sh\necho " + mark + " > \"$(dirname \"$0\")/started\"\n";
}

// The two contents differ, so comparing bytes tells which program lies under a name.
const QByteArray oldProgram = programScript("old");
const QByteArray newProgram = programScript("new");

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // On failure this returns to the caller, which goes on with the test already marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// Needed to use the enum as a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Scenario)
Q_DECLARE_METATYPE(UpdateStatus)
Q_DECLARE_METATYPE(UpdateServer::Length)

class TestUpdater : public QObject {
    Q_OBJECT

private:
    QString programFolder() const { return m_programFolder->path(); }
    // The file names come from the program's own functions, so the tests look where the updater
    // itself puts the files.
    QString currentPath() const {
        return programFolder() + u'/' + executableFileName(u"Folhastro"_s);
    }
    QString previousPath() const {
        return programFolder() + u'/' + previousExecutableFileName(u"Folhastro"_s);
    }
    UpdaterSettings settings(const QUrl& url) const {
        return {programFolder(), url, m_keys.publicKey};
    }

    void publishSigned(const QByteArray& content,
                       UpdateServer::Length length = UpdateServer::Length::Announced,
                       UpdateServer::Delivery delivery = UpdateServer::Delivery::Whole) {
        m_server->publish(publishedPath, content, length, delivery);
        // Length and delivery apply to the program alone. The signature covers the full content
        // even when delivery is cut, so such a failure comes from the transfer and not from a
        // wrong signature.
        m_server->publish(publishedPath + u".sig"_s, m_keys.sign(content));
    }

    // Publishes what the scenario needs and answers the URL to update from.
    QUrl prepare(Scenario scenario) {
        switch (scenario) {
        case Scenario::Good:
            publishSigned(newProgram);
            break;
        case Scenario::LeftoverPrevious:
            writeFile(previousPath(), "an earlier program");
            publishSigned(newProgram);
            break;
        case Scenario::Tampered:
            // The signature is genuine but made for newProgram without the added bytes, so both
            // downloads succeed and only the check can fail.
            m_server->publish(publishedPath, newProgram + "tampered");
            m_server->publish(publishedPath + u".sig"_s, m_keys.sign(newProgram));
            break;
        case Scenario::MissingSignature:
            m_server->publish(publishedPath, newProgram);
            break;
        case Scenario::NotFound:
            // Only the signature exists here, the reverse of MissingSignature, so the request for
            // the program itself is the one that fails.
            m_server->publish(publishedPath + u".sig"_s, m_keys.sign(newProgram));
            break;
        case Scenario::CutHalfway:
            publishSigned(newProgram, UpdateServer::Length::Announced,
                          UpdateServer::Delivery::CutHalfway);
            break;
        case Scenario::Refused:
            // Nothing is published, and the URL returned is not one of m_server's.
            return UpdateServer::refusingUrl(publishedPath);
        case Scenario::PreviousInUse:
            // A folder under the previous name cannot be deleted, as a
            // previous executable still running cannot.
            QDir(programFolder()).mkpath(previousExecutableFileName(u"Folhastro"_s) + u"/x"_s);
            publishSigned(newProgram);
            break;
        }
        return m_server->url(publishedPath);
    }

    // The program folder always holds a working program: the new one with
    // the previous one beside it, or the previous one under its own name;
    // nothing of a failed download is left.
    void checkProgramFolder(UpdateStatus status) {
        const QString current = executableFileName(u"Folhastro"_s);
        const QString previous = previousExecutableFileName(u"Folhastro"_s);
        const bool installed = status == UpdateStatus::Installed;
        const bool previousInTheWay = status == UpdateStatus::ExecutableInUse;
        // An installed update leaves two files. A blocked one leaves the current program and the
        // folder that stands in its way. Every other outcome leaves the current program alone.
        QStringList expected{current};
        if (installed || previousInTheWay)
            expected << previous;
        // The listing below is sorted by name, so the expected names must be too.
        expected.sort();
        // Hidden and system entries are listed as well, so a partial download left under any name
        // makes the lists differ.
        QCOMPARE(
            QDir(programFolder())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                           QDir::Name),
            expected);
        QCOMPARE(contentOf(currentPath()), installed ? newProgram : oldProgram);
        QVERIFY(QFileInfo(currentPath()).isExecutable());
        if (installed)
            QCOMPARE(contentOf(previousPath()), oldProgram);
        // True only for the folder made by PreviousInUse; after an installation the previous name
        // belongs to a regular file, and otherwise nothing is there.
        QCOMPARE(QFileInfo(previousPath()).isDir(), previousInTheWay);
    }

    // Shared by the test of SelfUpdate and the test of the dialog, so both must reach the same
    // outcome in each case.
    void scenarios() {
        QTest::addColumn<Scenario>("scenario");
        QTest::addColumn<UpdateStatus>("expected");
        QTest::newRow("good") << Scenario::Good << UpdateStatus::Installed;
        QTest::newRow("leftover previous deleted first")
            << Scenario::LeftoverPrevious << UpdateStatus::Installed;
        QTest::newRow("tampered") << Scenario::Tampered << UpdateStatus::SignatureMismatch;
        QTest::newRow("missing signature")
            << Scenario::MissingSignature << UpdateStatus::SignatureUnavailable;
        QTest::newRow("404") << Scenario::NotFound << UpdateStatus::DownloadFailed;
        QTest::newRow("connection lost halfway")
            << Scenario::CutHalfway << UpdateStatus::DownloadFailed;
        // Neither file can be fetched here, and the missing signature is the failure reported.
        QTest::newRow("connection refused")
            << Scenario::Refused << UpdateStatus::SignatureUnavailable;
        QTest::newRow("previous cannot be deleted")
            << Scenario::PreviousInUse << UpdateStatus::ExecutableInUse;
    }

    std::unique_ptr<QTemporaryDir> m_programFolder;
    std::unique_ptr<UpdateServer> m_server;
    // One key pair serves all tests of a run, while the folder and the server are made anew for
    // each test and data row.
    TestKeys m_keys;

private Q_SLOTS:
    void init() {
        m_programFolder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_programFolder->isValid());
        m_server = std::make_unique<UpdateServer>();
        writeFile(currentPath(), oldProgram);
        // The execute bit is added to the permissions the file already has; checkProgramFolder()
        // later demands an executable file under the current name.
        QVERIFY(QFile::setPermissions(currentPath(),
                                      QFile::permissions(currentPath()) | QFileDevice::ExeOwner));
    }

    void cleanup() {
        m_server.reset();
        m_programFolder.reset();
    }

    void updateLeavesWorkingProgram_data() { scenarios(); }
    void updateLeavesWorkingProgram() {
        QFETCH(Scenario, scenario);
        QFETCH(UpdateStatus, expected);
        const QUrl url = prepare(scenario);
        QNetworkAccessManager network;
        SelfUpdate update(network, SignatureCheck(m_keys.publicKey));
        // run() returns the final status, so the folder can be checked directly afterwards.
        QCOMPARE(update.run(url, programFolder(), u"Folhastro"_s), expected);
        checkProgramFolder(expected);
    }

    // After a good update the visible "Fechar" restarts the program; after a
    // failed one it only closes the dialog.
    void dialogShowsOutcome_data() { scenarios(); }
    void dialogShowsOutcome() {
        QFETCH(Scenario, scenario);
        QFETCH(UpdateStatus, expected);
        // prepare() runs first, as the argument, so the server and the folder are ready before the
        // dialog exists.
        TForm1 dialog(settings(prepare(scenario)));
        dialog.show();
        // The click returns only when the update is over, which is why the checks below need no
        // waiting.
        dialog.bitBtn1()->click();

        const bool installed = expected == UpdateStatus::Installed;
        // After a failure the label keeps the download text; the visible button is what tells the
        // outcomes apart.
        QCOMPARE(dialog.lbProgresso()->text(),
                 installed ? u"Concluído feche o aplicativo"_s : u"Baixando Folhastro"_s);
        QCOMPARE(dialog.btnInciar()->isVisible(), installed);
        QCOMPARE(dialog.btnFechar()->isVisible(), !installed);
        QCOMPARE(dialog.btnInciar()->text(), u"Fechar"_s);
        QCOMPARE(dialog.btnFechar()->text(), u"Fechar"_s);
        checkProgramFolder(expected);
        // A failed check inside checkProgramFolder() ends only that helper, so the test has to
        // stop here by itself.
        if (QTest::currentTestFailed())
            return;
        if (installed) {
            // For a file this small the bar counts in bytes, and a finished download fills it
            // completely.
            QCOMPARE(dialog.progressBar1()->maximum(), newProgram.size());
            QCOMPARE(dialog.progressBar1()->value(), newProgram.size());
            return;
        }
        dialog.btnFechar()->click();
        QVERIFY(!dialog.isVisible());
        // Closing after a failure must not touch the folder, so it is checked a second time.
        checkProgramFolder(expected);
    }

    // The restart button asks the application to end, which also ends the
    // modal dialog as if cancelled, and starts the new executable.
    void restartEndsProgramAndStartsNewExecutable() {
        TForm1 dialog(settings(prepare(Scenario::Good)));
        bool restartOffered = false;
        // -1 is not a result the dialog is expected to give; Rejected is 0, so an exec() that
        // never returned would show.
        int dialogResult = -1;
        // The outer timer fires once QApplication::exec() runs. The inner one is queued just
        // before dialog.exec() and fires inside the dialog's own event loop, so the buttons are
        // clicked while the dialog is modal.
        QTimer::singleShot(0, &dialog, [&] {
            QTimer::singleShot(0, &dialog, [&] {
                dialog.bitBtn1()->click();
                restartOffered = dialog.btnInciar()->isVisible();
                dialog.btnInciar()->click();
            });
            dialogResult = dialog.exec();
        });
        // Returns only when the restart button has ended the application, which also ends the
        // nested dialog loop and fills dialogResult.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(restartOffered);
        QCOMPARE(dialogResult, int(QDialog::Rejected));
        const QString mark = programFolder() + u"/started"_s;
        // The new program runs as a separate process and may write its mark late, so the file is
        // polled for up to 10 seconds. The newline comes from echo.
        QTRY_COMPARE_WITH_TIMEOUT(contentOf(mark), QByteArray("new\n"), 10000);
    }

    void progressFollowsDownload_data() {
        QTest::addColumn<UpdateServer::Length>("length");
        QTest::newRow("length announced") << UpdateServer::Length::Announced;
        QTest::newRow("length not announced") << UpdateServer::Length::Unannounced;
    }
    void progressFollowsDownload() {
        QFETCH(UpdateServer::Length, length);
        // Adds 262144 bytes after the script's last newline; a line that starts with # is a shell
        // comment, so the script keeps its meaning.
        const QByteArray program = newProgram + QByteArray(256 * 1024, '#');
        publishSigned(program, length);
        QNetworkAccessManager network;
        SelfUpdate update(network, SignatureCheck(m_keys.publicKey));
        QList<QPair<qint64, qint64>> seen;
        bool previousInPlaceThroughout = true;
        // The handler looks at the disk at every report: until the download is complete, the old
        // program must stay whole and executable under its name.
        connect(&update, &SelfUpdate::progress, this, [&](qint64 received, qint64 total) {
            seen.append({received, total});
            // Once false, the flag stays false, so a single bad moment is still seen after the
            // run.
            previousInPlaceThroughout = previousInPlaceThroughout &&
                                        contentOf(currentPath()) == oldProgram &&
                                        QFileInfo(currentPath()).isExecutable();
        });

        QCOMPARE(update.run(m_server->url(publishedPath), programFolder(), u"Folhastro"_s),
                 UpdateStatus::Installed);
        QCOMPARE(contentOf(currentPath()), program);
        QVERIFY(previousInPlaceThroughout);
        QVERIFY(seen.size() >= 2);
        // The last report gives the full size as both numbers, even when the server never
        // announced a length.
        QCOMPARE(seen.last(), qMakePair(program.size(), program.size()));
        // Before the last report, an unannounced length shows up as a total of 0.
        const qint64 totalWhileRunning =
            length == UpdateServer::Length::Announced ? program.size() : 0;
        // mid() leaves out the last report, which was checked above and may carry a different
        // total.
        for (const auto& [received, total] : seen.mid(0, seen.size() - 1))
            QCOMPARE(total, totalWhileRunning);
    }

    void mostrarProgresso_data() {
        QTest::addColumn<qint64>("progress");
        QTest::addColumn<qint64>("progressMax");
        QTest::addColumn<double>("shown"); // the part of the bar filled
        // 30 of 120 must fill a quarter of the bar, whatever range the bar uses inside.
        QTest::newRow("known total") << qint64(30) << qint64(120) << 0.25;
        QTest::newRow("known total, complete") << qint64(120) << qint64(120) << 1.0;
        // No busy animation: nothing filled until the end.
        QTest::newRow("unknown total") << qint64(30) << qint64(0) << 0.0;
        // 3 GiB and 6 GiB both exceed 2147483647, the largest value the bar's int range can hold,
        // so they only fit scaled down; half the bar must still be filled.
        QTest::newRow("beyond the bar's range")
            << qint64(3) * 1024 * 1024 * 1024 << qint64(6) * 1024 * 1024 * 1024 << 0.5;
    }
    void mostrarProgresso() {
        QFETCH(qint64, progress);
        QFETCH(qint64, progressMax);
        QFETCH(double, shown);
        // The URL is empty because nothing is downloaded; the method is called directly.
        TForm1 dialog(settings({}));
        dialog.MostrarProgresso(progress, progressMax);
        const QProgressBar* bar = dialog.progressBar1();
        // Checked before the comparison, which divides by this range.
        QVERIFY2(bar->maximum() > bar->minimum(), "a bar with no range shows a busy animation");
        QCOMPARE(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), shown);
    }

    // Killed while the new executable arrives, the update leaves the program
    // whole under its name; the next update goes on over what it left.
    void killedMidDownloadLeavesTheProgram() {
        const QByteArray program = newProgram + QByteArray(256 * 1024, '#');
        publishSigned(program, UpdateServer::Length::Announced,
                      UpdateServer::Delivery::HeldHalfway);
        // The update runs in a process of its own so that it can be killed without ending the
        // test.
        QProcess run;
        // The arguments are the URL, the program folder and the public key in hex.
        run.start(QStringLiteral(UPDATERUN_PATH),
                  {m_server->url(publishedPath).toString(), programFolder(),
                   QString::fromLatin1(m_keys.publicKey.toHex())});
        QVERIFY(run.waitForStarted());
        // Waiting until half has been sent places the kill in the middle of the download.
        QTRY_VERIFY_WITH_TIMEOUT(m_server->halfSent(), 10000);
        QCOMPARE(contentOf(currentPath()), oldProgram);

        // SIGKILL cannot be caught, so the updater gets no chance to tidy up.
        run.kill();
        QVERIFY(run.waitForFinished());
        // Shows that the kill ended the process, not an early exit of its own.
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        m_server->release();
        QCOMPARE(contentOf(currentPath()), oldProgram);
        QVERIFY(QFileInfo(currentPath()).isExecutable());
        // The old program has not been moved aside yet at this point.
        QVERIFY(!QFile::exists(previousPath()));

        // Replaces the held download with one delivered whole. The folder check at the end then
        // shows that nothing of the killed run remains.
        publishSigned(newProgram);
        QNetworkAccessManager network;
        SelfUpdate update(network, SignatureCheck(m_keys.publicKey));
        QCOMPARE(update.run(m_server->url(publishedPath), programFolder(), u"Folhastro"_s),
                 UpdateStatus::Installed);
        checkProgramFolder(UpdateStatus::Installed);
    }

    // Showing the dialog resets the status and the buttons, not the bar.
    void showingResetsStatusButKeepsProgress() {
        TForm1 dialog(settings(prepare(Scenario::Good)));
        dialog.show();
        dialog.bitBtn1()->click();
        // The update has to have succeeded first; otherwise the checks after the second show()
        // would find the buttons in their starting state anyway.
        QVERIFY(dialog.btnInciar()->isVisible());
        dialog.hide();

        dialog.show();
        // The space at the end belongs to the text.
        QCOMPARE(dialog.lbProgresso()->text(), u"Clique em iniciar "_s);
        QVERIFY(!dialog.btnInciar()->isVisible());
        QVERIFY(dialog.btnFechar()->isVisible());
        QCOMPARE(dialog.progressBar1()->value(), newProgram.size());
    }

    // The settings the program is built with form a usable source and key.
    void builtInSettings() {
        const UpdaterSettings settings = builtInUpdaterSettings();
        QCOMPARE(settings.programFolder, QCoreApplication::applicationDirPath());
        QCOMPARE(settings.url.scheme(), u"http"_s);
        QVERIFY(!settings.url.host().isEmpty());
        // Equal to the path the other tests publish under, without a ".sig" ending.
        QCOMPARE(settings.url.path(), publishedPath);
        // Counts decoded bytes, 32 for this key type, so a key left in hex, with 64 characters,
        // would fail.
        QCOMPARE(settings.publicKey.size(), crypto_sign_PUBLICKEYBYTES);
    }

    void layoutAndTabOrder() {
        TForm1 dialog(settings({}));
        dialog.show();
        QCOMPARE(dialog.lbProgresso()->pos(), QPoint(17, 14));
        QCOMPARE(dialog.lbProgresso()->font().family(), u"MS Sans Serif"_s);
        QCOMPARE(dialog.lbProgresso()->font().pointSize(), 10);
        QCOMPARE(dialog.progressBar1()->geometry(), QRect(15, 40, 456, 22));
        QCOMPARE(dialog.bitBtn1()->geometry(), QRect(15, 80, 111, 25));
        QCOMPARE(dialog.bitBtn1()->text(), u"Iniciar"_s);
        QCOMPARE(dialog.btnFechar()->geometry(), QRect(370, 80, 101, 25));
        // The same rectangle as btnFechar: the two buttons share one place, and
        // dialogShowsOutcome() checks that just one of them is visible.
        QCOMPARE(dialog.btnInciar()->geometry(), QRect(370, 80, 101, 25));

        const QList<QWidget*> expected{dialog.progressBar1(), dialog.btnInciar(), dialog.bitBtn1(),
                                       dialog.btnFechar()};
        // The focus chain is a ring that also holds the dialog and its other widgets, so the walk
        // keeps only the four of interest and ends when it is back at the bar.
        QList<QWidget*> chain{dialog.progressBar1()};
        for (QWidget* widget = chain.first()->nextInFocusChain(); widget != chain.first();
             widget = widget->nextInFocusChain())
            if (expected.contains(widget))
                chain.append(widget);
        QCOMPARE(chain, expected);
    }
};

// The dialog tests need a full QApplication, which this macro creates.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
