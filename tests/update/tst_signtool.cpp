// The maker's signing tool: its keys and signatures are the ones the
// program's check accepts, and the secret key goes only where it is told.
#include "testkeys.h"
#include "update/signaturecheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// An exit code of -1 stands for a run without a normal exit: a crash, a timeout or a tool that did
// not start.
struct ToolRun {
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

ToolRun runTool(const QStringList& arguments) {
    QProcess tool;
    // With both channels in one buffer, a search for the secret key in the output covers standard
    // error too.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(SIGNTOOL_PATH), arguments);
    // On a timeout the local QProcess is destroyed on return, which kills the tool.
    if (!tool.waitForFinished(20000))
        return {};
    return {tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, tool.readAll()};
}

// A missing file and an empty one both give an empty array.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    // A failed check returns from this helper only; the calling test is marked as failed but
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

class TestSignTool : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return m_folder->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_folder;

private Q_SLOTS:
    void init() {
        // Runs before each test and each data row, so no key or signature carries over; the
        // assignment deletes the previous folder.
        m_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(m_folder->isValid());
    }

    // A key pair from the tool signs files the program accepts, and only
    // those files unchanged.
    void signedFileVerifiesInProgram() {
        const ToolRun keygen = runTool({u"keygen"_s, path(u"public.key"_s), path(u"secret.key"_s)});
        QCOMPARE(keygen.exitCode, 0);
        const QByteArray secretHex = contentOf(path(u"secret.key"_s)).trimmed();
        // Two hex digits per byte: a 64-byte secret key makes 128 characters, counted after
        // trimmed() has dropped any line end.
        QCOMPARE(secretHex.size(), 2 * crypto_sign_SECRETKEYBYTES);
        QVERIFY(!keygen.output.contains(secretHex));
        // Owner-only from the start: nobody else may ever read the secret key.
        constexpr auto groupAndOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                        QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::WriteOther | QFileDevice::ExeOther;
        // The mask leaves only the bits for group and others, and none may be set: mode 0600
        // passes, while 0640 would leave ReadGroup.
        QCOMPARE(QFile::permissions(path(u"secret.key"_s)) & groupAndOthers,
                 QFileDevice::Permissions());
        // The key file is read through the program's own parser, so its text format is tested
        // along with the key.
        const auto publicKey = SignatureCheck::publicKeyFromHex(
            QString::fromLatin1(contentOf(path(u"public.key"_s)).trimmed()));
        QVERIFY(publicKey.has_value());

        writeFile(path(u"Folhastro.exe"_s), "a published program");
        const ToolRun sign = runTool({u"sign"_s, path(u"secret.key"_s), path(u"Folhastro.exe"_s)});
        QCOMPARE(sign.exitCode, 0);
        QVERIFY(!sign.output.contains(secretHex));
        const QByteArray signature = contentOf(path(u"Folhastro.exe.sig"_s));
        const SignatureCheck check(*publicKey);
        QVERIFY(check.verifiesFile(path(u"Folhastro.exe"_s), signature));

        // The signature is still the one read before this change, so the content alone makes the
        // check fail.
        writeFile(path(u"Folhastro.exe"_s), "a published program, altered");
        QVERIFY(!check.verifiesFile(path(u"Folhastro.exe"_s), signature));
        QVERIFY(!SignatureCheck(TestKeys().publicKey)
                     .verifiesFile(path(u"Folhastro.exe"_s), signature));
    }

    // An existing key file is never overwritten.
    void keygenKeepsExistingFiles_data() {
        QTest::addColumn<QString>("existing");
        QTest::newRow("secret key") << u"secret.key"_s;
        QTest::newRow("public key") << u"public.key"_s;
    }
    void keygenKeepsExistingFiles() {
        QFETCH(QString, existing);
        // Only one of the two files exists in each row, so the tool must refuse when either is
        // there, not just when both are.
        writeFile(path(existing), "kept");
        QVERIFY(runTool({u"keygen"_s, path(u"public.key"_s), path(u"secret.key"_s)}).exitCode != 0);
        QCOMPARE(contentOf(path(existing)), QByteArray("kept"));
    }

    void signRefusesBadInput_data() {
        QTest::addColumn<QByteArray>("secretKey");
        QTest::addColumn<QByteArray>("file");
        // The first key is not hex at all. The second is valid hex but only two bytes long. The
        // third row has a well-formed key, so the empty file alone must cause the refusal.
        QTest::newRow("not a key") << QByteArray("not hex") << QByteArray("program");
        QTest::newRow("short key") << QByteArray("abcd") << QByteArray("program");
        QTest::newRow("empty file") << TestKeys().secretKey.toHex() << QByteArray();
    }
    void signRefusesBadInput() {
        QFETCH(QByteArray, secretKey);
        QFETCH(QByteArray, file);
        writeFile(path(u"secret.key"_s), secretKey);
        writeFile(path(u"Folhastro.exe"_s), file);
        QVERIFY(runTool({u"sign"_s, path(u"secret.key"_s), path(u"Folhastro.exe"_s)}).exitCode !=
                0);
        // A refusal must not leave a signature file behind, not even an empty one.
        QVERIFY(!QFile::exists(path(u"Folhastro.exe.sig"_s)));
    }
};

QTEST_GUILESS_MAIN(TestSignTool)
#include "tst_signtool.moc"
