/*
 * Checks how IniFile reads and writes single values, working on a real file in a temporary folder.
 * A test puts raw bytes on disk, runs a read or a write, and compares the returned text or the
 * exact bytes left behind. The _data slots supply rows for the slot of the same name. Qt Test
 * calls init before each row, so a row starts without conf.ini unless it writes one, and the order
 * of rows does not matter.
 */
#include "app/apperror.h"
#include "app/inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using folhastro::IniFile;

class TestIniFile : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    void writeFile(const QByteArray& data) {
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(data), data.size());
    }

    // An empty result stands for a missing or unreadable file as well as for an empty one, so a
    // test that cares about existence has to ask QFile::exists.
    QByteArray fileBytes() const {
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() { m_path = m_dir.filePath(u"conf.ini"_s); }

    void init() {
        // The read-only row of failedWriteNamesTheFile takes write permission away, and some
        // platforms refuse to remove such a file. With no file yet, both calls just return false.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::remove(m_path);
    }

    void readsValue_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QString conf = u"CONF"_s, ip = u"IP"_s;
        QTest::newRow("plain") << "[CONF]\nIP=10.0.0.1\n"_ba << conf << ip << u"10.0.0.1"_s;
        // A null and an empty QString compare equal, so QString() serves as the expected text for
        // an empty value, a missing key and a missing section alike.
        QTest::newRow("empty value") << "[CONF]\nIP=\n"_ba << conf << ip << QString();
        QTest::newRow("blanks around")
            << "[CONF]\n  IP \t=  srv:8080 \t\n"_ba << conf << ip << u"srv:8080"_s;
        QTest::newRow("double quotes")
            << "[CONF]\nIP=\"srv:8080\"\n"_ba << conf << ip << u"srv:8080"_s;
        QTest::newRow("single quotes") << "[CONF]\nIP='srv'\n"_ba << conf << ip << u"srv"_s;
        QTest::newRow("blanks inside quotes")
            << "[CONF]\nIP=\" srv \"\n"_ba << conf << ip << u" srv "_s;
        // Quotes are stripped once: the outer pair goes, the inner pair stays part of the value.
        QTest::newRow("one pair only")
            << "[CONF]\nIP=\"\"srv\"\"\n"_ba << conf << ip << u"\"srv\""_s;
        QTest::newRow("unmatched quotes") << "[CONF]\nIP=\"srv'\n"_ba << conf << ip << u"\"srv'"_s;
        // The single character is first and last at once, yet it is no pair, so it stays.
        QTest::newRow("lone quote") << "[CONF]\nIP=\"\n"_ba << conf << ip << u"\""_s;
        QTest::newRow("case of section and key") << "[conf]\nip=srv\n"_ba << conf << ip << u"srv"_s;
        QTest::newRow("key of another section")
            << "[OTHER]\nIP=a\n[CONF]\nIP=b\n"_ba << conf << ip << u"b"_s;
        // The search ends at the next section header, so the IP under OTHER must not answer for
        // CONF.
        QTest::newRow("key only in another section")
            << "[CONF]\nX=1\n[OTHER]\nIP=a\n"_ba << conf << ip << QString();
        QTest::newRow("missing key") << "[CONF]\nPORT=1\n"_ba << conf << ip << QString();
        QTest::newRow("missing section") << "[OTHER]\nIP=1\n"_ba << conf << ip << QString();
        QTest::newRow("empty file") << QByteArray() << conf << ip << QString();
        QTest::newRow("windows line ends") << "[CONF]\r\nIP=srv\r\n"_ba << conf << ip << u"srv"_s;
        QTest::newRow("commented out") << "[CONF]\n;IP=srv\n"_ba << conf << ip << QString();
        QTest::newRow("equals in value") << "[CONF]\nIP=a=b\n"_ba << conf << ip << u"a=b"_s;
        QTest::newRow("first of repeated keys")
            << "[CONF]\nIP=a\nIP=b\n"_ba << conf << ip << u"a"_s;
        QTest::newRow("non-ASCII")
            << "[CONF]\nIP=servidor-são\n"_ba << conf << ip << u"servidor-são"_s;
    }

    void readsValue() {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        writeFile(content);
        QCOMPARE(IniFile(m_path).readString(section, key), expected);
    }

    void readingMissingFileCreatesNothing() {
        QCOMPARE(IniFile(m_path).readString(u"CONF"_s, u"IP"_s), QString());
        QVERIFY(!QFile::exists(m_path));
    }

    // Writing changes the one line and keeps every other byte of the file.
    void writesValue_data() {
        // This column tells a missing file from one of zero bytes, since before is empty in both
        // cases.
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("readBack");

        QTest::newRow("new file") << false << QByteArray() << u"127.0.0.1:8080"_s
                                  << "[CONF]\nIP=127.0.0.1:8080\n"_ba << u"127.0.0.1:8080"_s;
        QTest::newRow("empty file")
            << true << QByteArray() << u"srv"_s << "[CONF]\nIP=srv\n"_ba << u"srv"_s;
        QTest::newRow("empty value")
            << false << QByteArray() << QString() << "[CONF]\nIP=\n"_ba << QString();
        QTest::newRow("replaces value")
            << true << "[CONF]\nIP=old\n"_ba << u"new"_s << "[CONF]\nIP=new\n"_ba << u"new"_s;
        // Section and key match without regard to case. The matched line is rewritten with the
        // file's own spelling of the key but without its blanks, so " ip = old " becomes "ip=new";
        // its line end stays, and the last line gains none.
        QTest::newRow("other lines kept byte for byte")
            << true
            << "; servidor\r\n[OTHER]\r\n  A = 1 \r\n\r\n[conf]\r\nX=y\r\n ip = old \r\n\r\n"
               "[LAST]\r\nZ=\"q\""_ba
            << u"new"_s
            << "; servidor\r\n[OTHER]\r\n  A = 1 \r\n\r\n[conf]\r\nX=y\r\nip=new\r\n\r\n"
               "[LAST]\r\nZ=\"q\""_ba
            << u"new"_s;
        // The new line goes after the last filled line of the section, so the blank line still
        // separates it from [B].
        QTest::newRow("key added to its section")
            << true << "[CONF]\nX=1\n\n[B]\nY=2\n"_ba << u"v"_s
            << "[CONF]\nX=1\nIP=v\n\n[B]\nY=2\n"_ba << u"v"_s;
        // X=1 has no line end, so one must be added first, or the file would read X=1IP=v.
        QTest::newRow("key added to last section without final newline")
            << true << "[CONF]\nX=1"_ba << u"v"_s << "[CONF]\nX=1\nIP=v\n"_ba << u"v"_s;
        QTest::newRow("section appended")
            << true << "[A]\nX=1\n"_ba << u"v"_s << "[A]\nX=1\n[CONF]\nIP=v\n"_ba << u"v"_s;
        QTest::newRow("section appended, windows line ends")
            << true << "[A]\r\nX=1\r\n"_ba << u"v"_s << "[A]\r\nX=1\r\n[CONF]\r\nIP=v\r\n"_ba
            << u"v"_s;
        // A round trip is not exact: nine characters are stored as given, and five come back.
        QTest::newRow("blanks and quotes stored, dropped on read")
            << false << QByteArray() << u" \"srv:1\" "_s << "[CONF]\nIP= \"srv:1\" \n"_ba
            << u"srv:1"_s;
        // A raw line break would put b on a line of its own, outside the value, so a blank takes
        // its place.
        QTest::newRow("line break kept out of the file")
            << false << QByteArray() << u"a\nb"_s << "[CONF]\nIP=a b\n"_ba << u"a b"_s;
    }

    void writesValue() {
        QFETCH(bool, exists);
        QFETCH(QByteArray, before);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QFETCH(QString, readBack);
        if (exists)
            writeFile(before);

        IniFile ini(m_path);
        ini.writeString(u"CONF"_s, u"IP"_s, value);
        QCOMPARE(fileBytes(), after);
        QCOMPARE(ini.readString(u"CONF"_s, u"IP"_s), readBack);
    }

    void failedWriteNamesTheFile_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("read-only file") << u"read-only"_s;
        QTest::newRow("missing folder") << u"missing folder"_s;
        QTest::newRow("folder in the way") << u"folder"_s;
    }

    void failedWriteNamesTheFile() {
        QFETCH(QString, where);
        QString path = m_path;
        const QByteArray before = "[CONF]\nIP=\n"_ba;
        if (where == u"read-only"_s) {
            writeFile(before);
            QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::ReadGroup));
        } else if (where == u"missing folder"_s) {
            path = m_dir.filePath(u"nowhere/conf.ini"_s);
        } else {
            // A folder bearing the target's name cannot be opened as a file. It differs from
            // m_path, so init has nothing to clear away for it.
            path = m_dir.filePath(u"folder.ini"_s);
            QVERIFY(QDir(m_dir.path()).mkpath(u"folder.ini"_s));
        }

        try {
            IniFile(path).writeString(u"CONF"_s, u"IP"_s, u"srv"_s);
            QFAIL("the write did not fail");
        } catch (const folhastro::AppError& failure) {
            QCOMPARE(failure.message(), u"Unable to write to "_s + path);
        }
        // A refused write must leave the old content whole, not a truncated file.
        if (where == u"read-only"_s)
            QCOMPARE(fileBytes(), before);
    }
};

// No window is needed, so this main creates a QCoreApplication and runs without a display.
QTEST_GUILESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
