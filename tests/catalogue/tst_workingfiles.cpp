/*
 * Checks the making, extracting and clearing of report working files against a real directory on
 * disk. Before each test, and each data row, a fresh temporary directory and a WorkingFiles object
 * over it are set up with a small seed template, so no case sees another's files. The tests then
 * call WorkingFiles and compare the returned path, the bytes on disk or the messages handed to the
 * clean-up callback. Tests with a _data partner run once per row of it, and the working files are
 * expected in the temp subfolder, which starts out absent.
 */
#include "app/apperror.h"
#include "templates/workingfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace folhastro;

namespace {

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// compares equal to an empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The parent folder must exist already, since QFile creates none. Old content is truncated, and
// the destructor closes the file, so the bytes can be read back after the call. A failed QVERIFY2
// records the failure but leaves just this helper; the calling test runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

} // namespace

class TestWorkingFiles : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WorkingFiles> m_files;
    QString temp(const QString& name = {}) const { return m_folder->filePath(u"temp/"_s + name); }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<QTemporaryDir>();
        m_files = std::make_unique<WorkingFiles>(m_folder->path());
        writeFile(m_files->seedTemplate(), "TPF0 seed");
    }

    // Every command refuses these before any file is touched: no working
    // folder appears and no file lands outside it.
    void refusesNamesThatAreNoPlainFileName_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << u"."_s;
        QTest::newRow("dot dot") << u".."_s;
        QTest::newRow("slash") << u"../modelo"_s;
        QTest::newRow("backslash") << u"a\\b"_s;
        QTest::newRow("drive") << u"C:relatorio"_s;
        QTest::newRow("asterisk") << u"a*"_s;
        QTest::newRow("question mark") << u"a?"_s;
        QTest::newRow("angle brackets") << u"<a>"_s;
        QTest::newRow("pipe") << u"a|b"_s;
        QTest::newRow("quote") << u"a\"b"_s;
        QTest::newRow("control character") << u"a\tb"_s;
        QTest::newRow("final dot") << u"Pedido."_s;
        QTest::newRow("final blank") << u"Pedido "_s;
        QTest::newRow("device") << u"CON"_s;
        QTest::newRow("device, lower case") << u"nul"_s;
        QTest::newRow("device with an extension") << u"Com1.txt"_s;
        QTest::newRow("printer port") << u"LPT9"_s;
        // With "-COPIA.rtm", one byte more than a file name holds.
        QTest::newRow("too long") << QString(246, u'x');
        // 123 letters of two bytes each make 246 bytes, so a limit counted in characters would
        // wrongly let this through.
        QTest::newRow("too long in UTF-8") << QString(123, u'ç');
    }

    void refusesNamesThatAreNoPlainFileName() {
        QFETCH(QString, nome);
        // Hidden entries are listed too. A stray "../modelo.rtm" written from temp would land in
        // this folder and change the list, as would a new temp folder.
        const QStringList before =
            QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden);

        QVERIFY_THROWS_EXCEPTION(AppError, WorkingFiles::verificarNomeArquivo(nome));
        QVERIFY_THROWS_EXCEPTION(AppError, m_files->criarArquivoTrabalho(nome));
        QVERIFY_THROWS_EXCEPTION(AppError, m_files->extrairArquivoTrabalho(nome, {}, "x"));
        // The macro above swallows the exception, so the call is repeated here to read its
        // message.
        try {
            WorkingFiles::verificarNomeArquivo(nome);
        } catch (const AppError& refusal) {
            QVERIFY(refusal.message().contains(u"nome de arquivo"_s));
        }
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void acceptsPlainNames_data() {
        QTest::addColumn<QString>("nome");
        QTest::newRow("blank inside") << u"Pedido A"_s;
        QTest::newRow("accents") << u"Orçamento de Venda"_s;
        QTest::newRow("dots and parentheses") << u"Pedido v2.1 (novo)"_s;
        QTest::newRow("beyond 50 characters") << QString(60, u'x');
        // Holds CON as a prefix, COM with two digits and LPT1 as the extension; none of them is
        // the whole part before the dot, as in the refused "Com1.txt".
        QTest::newRow("device name inside") << u"CONSOLE COM10.LPT1"_s;
        // 245 bytes plus the 10 of "-COPIA.rtm" give exactly 255.
        QTest::newRow("longest") << QString(245, u'x');
        // 122 letters take 244 bytes, 254 with the ending; one letter more would make 256.
        QTest::newRow("longest in UTF-8") << QString(122, u'ç');
    }

    // Every working file of an accepted name can be made, Copy's included.
    void acceptsPlainNames() {
        QFETCH(QString, nome);
        const QString path = m_files->criarArquivoTrabalho(nome);
        QCOMPARE(path, temp(nome + u".rtm"_s));
        QCOMPARE(readAll(path), "TPF0 seed");
        const QString copy = m_files->extrairArquivoTrabalho(nome, u"-COPIA"_s, "TPF0 copy");
        QCOMPARE(readAll(copy), "TPF0 copy");
    }

    // The first New creates the folder; a later New with that name finds its
    // working file and keeps what the designer saved into it.
    void newKeepsAnExistingWorkingFile() {
        QVERIFY(!QDir(temp()).exists());
        const QString path = m_files->criarArquivoTrabalho(u"Pedido A"_s);
        QCOMPARE(readAll(path), "TPF0 seed");
        writeFile(path, "TPF0 designed");
        QCOMPARE(m_files->criarArquivoTrabalho(u"Pedido A"_s), path);
        QCOMPARE(readAll(path), "TPF0 designed");
    }

    // No seed: nothing is reported here, the file just is not there.
    void newWithoutSeedMakesNoFile() {
        QFile::remove(m_files->seedTemplate());
        const QString path = m_files->criarArquivoTrabalho(u"Pedido A"_s);
        QVERIFY(!QFile::exists(path));
    }

    void extractWritesTheRowBytes_data() {
        QTest::addColumn<QString>("sufixo");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("alter") << QString() << "TPF0 catalogue"_ba;
        QTest::newRow("copy") << u"-COPIA"_s << "TPF0 catalogue"_ba;
        QTest::newRow("empty blob") << QString() << QByteArray();
    }

    // The working folder is created when missing; an existing file is
    // replaced whole, even by a shorter content.
    void extractWritesTheRowBytes() {
        QFETCH(QString, sufixo);
        QFETCH(QByteArray, bytes);
        // The first call leaves 24 bytes, so writing the 14 of "TPF0 catalogue" without truncating
        // would leave a visible tail.
        QCOMPARE(m_files->extrairArquivoTrabalho(u"Pedido A"_s, sufixo, "an older, longer content"),
                 temp(u"Pedido A"_s + sufixo + u".rtm"_s));
        const QString path = m_files->extrairArquivoTrabalho(u"Pedido A"_s, sufixo, bytes);
        QCOMPARE(readAll(path), bytes);
    }

    void cleanUpDeletesFilesOnly() {
        m_files->criarArquivoTrabalho(u"Pedido A"_s);
        m_files->extrairArquivoTrabalho(u"Pedido A"_s, u"-COPIA"_s, "x");
        // A leading dot hides the file on Unix, so a clean-up that lists without hidden entries
        // would leave it behind.
        writeFile(temp(u".oculto"_s), "hidden");
        QVERIFY(QDir(temp()).mkdir(u"sub"_s));
        writeFile(temp(u"sub/dentro.rtm"_s), "kept");
        QStringList messages;

        m_files->limparTemp([&](const QString& message) { messages << message; });

        QCOMPARE(messages, QStringList());
        QCOMPARE(QDir(temp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{u"sub"_s});
        QCOMPARE(readAll(temp(u"sub/dentro.rtm"_s)), "kept");
        QCOMPARE(readAll(m_files->seedTemplate()), "TPF0 seed");
    }

    void cleanUpOfAMissingFolderIsSilent() {
        QStringList messages;
        m_files->limparTemp([&](const QString& message) { messages << message; });
        QCOMPARE(messages, QStringList());
    }

    // A file that cannot be deleted is named, without a blank, and the
    // clean-up goes on with the others.
    void cleanUpReportsFilesItCannotDelete() {
        if (geteuid() == 0)
            QSKIP("the superuser deletes files even in a read-only folder");
        m_files->criarArquivoTrabalho(u"Pedido A"_s);
        m_files->criarArquivoTrabalho(u"Pedido B"_s);
        // On Unix, deleting a file needs write permission on its folder, not on the file.
        QFile::setPermissions(temp(), QFile::ReadOwner | QFile::ExeOwner);
        QStringList messages;
        m_files->limparTemp([&](const QString& message) { messages << message; });
        // Restored before the checks: a failing one returns at once, and the temporary directory
        // could then not be removed.
        QFile::setPermissions(temp(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(messages, (QStringList{u"ão foi possível excluirPedido A.rtm"_s,
                                        u"ão foi possível excluirPedido B.rtm"_s}));
        QVERIFY(QFile::exists(temp(u"Pedido A.rtm"_s)));
    }
};

QTEST_GUILESS_MAIN(TestWorkingFiles)
#include "tst_workingfiles.moc"
