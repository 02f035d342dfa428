/*
 * Checks how parseOptions turns a list of arguments and an environment into server options or a
 * refusal. The result is a variant: ServerOptions when the command line is accepted, a QString
 * with the error text when it is not. The accepted and limits tests look at the first form, the
 * refused test at the second. Each call gets an environment built in the test, so variables set on
 * the machine have no effect. The password file is written once at the start and must exist before
 * the rows of accepted are built, because they contain its name.
 */
#include "options.h"

#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

// The command line of the server, as scripts and tests rely on it.
class OptionsTest : public QObject {
    Q_OBJECT

    QTemporaryFile m_passwordFile;

private Q_SLOTS:
    void initTestCase() {
        // A QTemporaryFile has no name until it is opened, and accepted_data needs that name. The
        // flush matters because the file stays open here while the parser reads it by its path.
        QVERIFY(m_passwordFile.open());
        m_passwordFile.write("s3gr3d0\r\n");
        m_passwordFile.flush();
    }

    void accepted_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("environmentPassword");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<qint64>("maxRequestBytes");
        const qint64 defaultMax = appserver::kDefaultMaxRequestBytes;
        // Only the data folder is given: the server then listens on loopback with port 0 and has
        // no user or password.
        QTest::newRow("defaults") << QStringList{u"--data"_s, u"/tmp/d"_s} << QString()
                                  << u"127.0.0.1"_s << 0 << QString() << QByteArray() << defaultMax;
        QTest::newRow("listen and limit")
            << QStringList{u"--data"_s,
                           u"/tmp/d"_s,
                           u"--listen"_s,
                           u"0.0.0.0:8080"_s,
                           u"--max-request-bytes"_s,
                           u"1000"_s}
            << QString() << u"0.0.0.0"_s << 8080 << QString() << QByteArray() << qint64(1000);
        // Both characters of the CR LF line end must go. The environment variable is set as well,
        // and the file wins over it.
        QTest::newRow("password file without its line end")
            << QStringList{u"--data"_s,          u"d"_s,
                           u"--user"_s,          u"ana"_s,
                           u"--password-file"_s, m_passwordFile.fileName()}
            << u"ignored"_s << u"127.0.0.1"_s << 0 << u"ana"_s << QByteArray("s3gr3d0")
            << defaultMax;
        QTest::newRow("password from the environment")
            << QStringList{u"--data"_s, u"d"_s, u"--user"_s, u"ana"_s} << u"outra"_s
            << u"127.0.0.1"_s << 0 << u"ana"_s << QByteArray("outra") << defaultMax;
    }

    void accepted() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, environmentPassword);
        // Starts out empty, so the variable is absent, not merely blank, in rows that give no
        // password.
        QProcessEnvironment environment;
        if (!environmentPassword.isEmpty())
            environment.insert(u"BRIVOLA_APPSERVER_PASSWORD"_s, environmentPassword);
        // The program name comes first, as in a real argument list.
        const auto parsed =
            appserver::parseOptions(QStringList{u"brivola-appserver"_s} + arguments, environment);
        // Yields null when the variant holds the error text, which then becomes the failure
        // message.
        const auto* options = std::get_if<appserver::ServerOptions>(&parsed);
        if (!options)
            QFAIL(qPrintable(std::get<QString>(parsed)));
        QTEST(options->host, "host");
        QTEST(options->port, "port");
        QTEST(options->user, "user");
        QTEST(options->password, "password");
        QTEST(options->maxRequestBytes, "maxRequestBytes");
    }

    // The limits one client meets: seconds with fractions, held bodies at
    // twice the request limit unless given.
    void limits() {
        // For command lines that must be accepted: std::get throws if the parser returned an error
        // text, which fails the test.
        const auto parse = [](const QStringList& extra) {
            return std::get<appserver::ServerOptions>(appserver::parseOptions(
                QStringList{u"brivola-appserver"_s, u"--data"_s, u"d"_s} + extra,
                QProcessEnvironment()));
        };
        // Only the request limit is given, so the held limit must be derived from it: 2 * 1000 =
        // 2000. The other values are the plain defaults, with the 30 seconds stored as 30000 ms.
        const appserver::ServerOptions defaults = parse({u"--max-request-bytes"_s, u"1000"_s});
        QCOMPARE(defaults.maxHeldRequestBytes, 2000);
        QCOMPARE(defaults.requestDeadlineMs, 30000);
        QCOMPARE(defaults.statementTimeoutMs, 30000);
        QCOMPARE(defaults.maxConnectionsPerAddress, 128);
        // Seconds are stored as milliseconds, so 0.5 becomes 500 and 2 becomes 2000. The held
        // limit is given here and is taken as it stands, not derived.
        const appserver::ServerOptions set = parse(
            {u"--request-deadline"_s, u"0.5"_s, u"--statement-timeout"_s, u"2"_s,
             u"--max-connections-per-address"_s, u"3"_s, u"--max-held-request-bytes"_s, u"5000"_s});
        QCOMPARE(set.requestDeadlineMs, 500);
        QCOMPARE(set.statementTimeoutMs, 2000);
        QCOMPARE(set.maxConnectionsPerAddress, 3);
        QCOMPARE(set.maxHeldRequestBytes, 5000);
    }

    void refused_data() {
        QTest::addColumn<QStringList>("arguments");
        // The address is well formed, so the missing --data is the only reason to refuse.
        QTest::newRow("no data folder") << QStringList{u"--listen"_s, u"127.0.0.1:0"_s};
        QTest::newRow("listen without port")
            << QStringList{u"--data"_s, u"d"_s, u"--listen"_s, u"host"_s};
        // 70000 is above 65535, the highest TCP port.
        QTest::newRow("port out of range")
            << QStringList{u"--data"_s, u"d"_s, u"--listen"_s, u"127.0.0.1:70000"_s};
        QTest::newRow("user without password")
            << QStringList{u"--data"_s, u"d"_s, u"--user"_s, u"ana"_s};
        // Names a file that Linux systems commonly have, so that the refusal comes from the
        // missing user and not from an unreadable file.
        QTest::newRow("password file without user")
            << QStringList{u"--data"_s, u"d"_s, u"--password-file"_s, u"/etc/hostname"_s};
        QTest::newRow("missing password file")
            << QStringList{u"--data"_s,          u"d"_s,
                           u"--user"_s,          u"ana"_s,
                           u"--password-file"_s, u"/nonexistent/senha"_s};
        QTest::newRow("no password on the command line")
            << QStringList{u"--data"_s, u"d"_s, u"--user"_s, u"ana"_s, u"--password"_s, u"x"_s};
        QTest::newRow("zero request size")
            << QStringList{u"--data"_s, u"d"_s, u"--max-request-bytes"_s, u"0"_s};
        QTest::newRow("stray argument") << QStringList{u"--data"_s, u"d"_s, u"extra"_s};
        // Makes twelve rows, four options with three values each: zero, a negative number and text
        // that is no number. Each row is named after its option and value, so a failure tells
        // which pair was accepted.
        for (const QString& option :
             {u"--request-deadline"_s, u"--statement-timeout"_s, u"--max-connections-per-address"_s,
              u"--max-held-request-bytes"_s}) {
            for (const QString& value : {u"0"_s, u"-1"_s, u"abc"_s})
                QTest::addRow("%s %s", qPrintable(option), qPrintable(value))
                    << QStringList{u"--data"_s, u"d"_s, option, value};
        }
    }

    void refused() {
        QFETCH(QStringList, arguments);
        // The environment is empty, which the row with a user but no password depends on: a
        // password variable would make that command line valid.
        const auto parsed = appserver::parseOptions(QStringList{u"brivola-appserver"_s} + arguments,
                                                    QProcessEnvironment());
        // A refusal has to come with a reason, so an empty error text fails too.
        QVERIFY(std::holds_alternative<QString>(parsed));
        QVERIFY(!std::get<QString>(parsed).isEmpty());
    }
};

QTEST_GUILESS_MAIN(OptionsTest)
#include "tst_options.moc"
