/*
 * Runs SQL through the Firebird connection layer and compares the packets, errors and row counts
 * that come back with expected ones. The database file is created once, before the first test, and
 * the tests share it through one connection. Each statement needs a transaction from begin(), and
 * a change lasts only if that transaction is committed. Table T therefore has to hold its single
 * row with A = 1 again when a test ends, because later tests read it. Two tests go beyond the
 * shared connection: one attaches a second connection to the same file, the other builds the
 * sample databases in a subfolder.
 */
#include "databases.h"
#include "db/firebird.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using appserver::db::Access;
using appserver::db::Connection;
using appserver::db::DatabaseError;
using wire::FieldType;
using wire::Value;

// QTest carries column values in QVariant, so these types must be known to the meta-type system
// before addColumn and QFETCH can use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(wire::Value)
Q_DECLARE_METATYPE(wire::FieldType)
Q_DECLARE_METATYPE(wire::ParamDataType)

namespace {

// The name is the same for every parameter: the statements in these tests mark a parameter with a
// bare ? and have at most one, so nothing in the SQL refers to it.
wire::Param param(wire::ParamDataType type, Value value) {
    return wire::Param{u"P"_s, type, wire::ParamKind::Input, std::move(value)};
}

} // namespace

// The Firebird layer over a fresh database file per test.
class FirebirdTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir, so it is also destroyed before it: the database file is closed before
    // the temporary folder is deleted.
    std::unique_ptr<Connection> m_connection;

    // The transaction ends when the function returns, so the packet must be complete by then. A
    // DatabaseError passes through to the caller, which errorsCarryTheEngineText relies on.
    wire::DataPacket read(const QString& sql, const wire::ParamList& params = {}) {
        auto transaction = m_connection->begin(Access::ReadOnly);
        return m_connection->query(transaction, sql, params);
    }

    // Without the commit the change would be undone when the transaction goes out of scope, as
    // uncommittedWritesAreRolledBack shows.
    void write(const QString& sql) {
        auto transaction = m_connection->begin(Access::ReadWrite);
        m_connection->execute(transaction, sql);
        transaction.commit();
    }

private Q_SLOTS:
    // One database for the whole test, with a table of one row that the
    // tests read and try to change.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_connection = Connection::create(m_dir.filePath(u"test.fdb"_s));
        // Each write() commits by itself, so the table exists for the insert that follows. ARR is
        // there for the error test: an array column is one the layer refuses to map.
        write(u"create table T (A integer, ARR integer[3])"_s);
        write(u"insert into T (A) values (1)"_s);
    }

    // Closes the database while the folder still exists, without waiting for the test object to be
    // destroyed.
    void cleanupTestCase() { m_connection.reset(); }

    // Each Firebird type as the data packet describes it, with its value.
    void columnTypes_data() {
        // Width is the digit count for Fixed and the character count for String and FixedChar; the
        // other rows expect 0. Decimals is nonzero only for Fixed columns with a scale.
        QTest::addColumn<QString>("expression");
        QTest::addColumn<FieldType>("type");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<Value>("value");
        QTest::newRow("smallint") << u"cast(-32768 as smallint)"_s << FieldType::Int16 << 0 << 0
                                  << Value::fromInt(-32768);
        QTest::newRow("integer") << u"cast(123456 as integer)"_s << FieldType::Int32 << 0 << 0
                                 << Value::fromInt(123456);
        // This is 2^53 + 1, the first whole number a double cannot hold, so a detour through
        // floating point would show up as 9007199254740992.
        QTest::newRow("bigint") << u"cast(9007199254740993 as bigint)"_s << FieldType::Int64 << 0
                                << 0 << Value::fromInt(9007199254740993LL);
        // Firebird stores numeric(15,4) in 64 bits, and the expected width is the 18 digits of
        // that storage, not the declared 15. The rows below follow the same pattern: 4 digits for
        // 16 bits and 9 for 32 bits. The value is an unscaled integer plus a scale: -12345678 with
        // 4 decimals is -1234.5678.
        QTest::newRow("numeric 15,4") << u"cast(-1234.5678 as numeric(15,4))"_s << FieldType::Fixed
                                      << 18 << 4 << Value::fromDecimal({-12345678, 4});
        QTest::newRow("numeric 4,2 in a smallint")
            << u"cast(12.5 as numeric(4,2))"_s << FieldType::Fixed << 4 << 2
            << Value::fromDecimal({1250, 2});
        // Even with no decimals the column stays Fixed and does not turn into Int32, although both
        // are stored as a 32-bit integer.
        QTest::newRow("numeric scale 0") << u"cast(7 as numeric(9,0))"_s << FieldType::Fixed << 9
                                         << 0 << Value::fromDecimal({7, 0});
        // The engine adds the scales of both operands, 4 + 0, so the quotient 30 arrives as
        // 30.0000, that is 300000 with 4 decimals.
        QTest::newRow("division keeps the scale")
            << u"cast(3000 as numeric(15,4)) / 100"_s << FieldType::Fixed << 18 << 4
            << Value::fromDecimal({300000, 4});
        QTest::newRow("double") << u"cast(0.1 as double precision)"_s << FieldType::Double << 0 << 0
                                << Value::fromDouble(0.1);
        // Width counts characters, not bytes: ó takes two bytes in UTF-8, yet the expected width
        // is the declared 20.
        QTest::newRow("varchar utf8") << u"cast('Relatório' as varchar(20))"_s << FieldType::String
                                      << 20 << 0 << Value::fromString(u"Relatório"_s);
        // Two letters are padded to the declared four characters, and the two trailing blanks must
        // survive the trip.
        QTest::newRow("char keeps blanks") << u"cast('ão' as char(4))"_s << FieldType::FixedChar
                                           << 4 << 0 << Value::fromString(u"ão  "_s);
        QTest::newRow("date") << u"date '2026-12-01'"_s << FieldType::Date << 0 << 0
                              << Value::fromDate(QDate(2026, 12, 1));
        // Firebird keeps ten-thousandths of a second and QTime only milliseconds. The last digit
        // is cut off, so .1239 becomes 123 ms and is not rounded up to 124.
        QTest::newRow("time truncated to ms")
            << u"cast('13:45:07.1239' as time)"_s << FieldType::Time << 0 << 0
            << Value::fromTime(QTime(13, 45, 7, 123));
        // The expected value is in UTC so that the time zone and daylight saving rules of the
        // machine cannot shift the comparison.
        QTest::newRow("timestamp")
            << u"timestamp '2026-12-01 10:05:12.5'"_s << FieldType::DateTime << 0 << 0
            << Value::fromDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, 5, 12, 500), Qt::UTC));
        QTest::newRow("text blob")
            << u"cast('linha 1' || ascii_char(13) || ascii_char(10) || 'çã' as blob sub_type 1)"_s
            << FieldType::Text << 0 << 0 << Value::fromString(u"linha 1\r\nçã"_s);
        // The explicit length is needed because the first byte is zero; without it QByteArray
        // would stop there and be empty.
        QTest::newRow("binary blob") << u"cast(x'00FF10' as blob sub_type 0)"_s << FieldType::Binary
                                     << 0 << 0 << Value::fromBytes(QByteArray("\x00\xff\x10", 3));
        // The octets character set marks a char column as raw bytes, so it is described as Binary
        // with width 0, not as FixedChar of 2.
        QTest::newRow("octets") << u"cast(x'0A0B' as char(2) character set octets)"_s
                                << FieldType::Binary << 0 << 0
                                << Value::fromBytes(QByteArray("\x0a\x0b", 2));
        QTest::newRow("boolean") << u"true"_s << FieldType::Boolean << 0 << 0
                                 << Value::fromBool(true);
        // A null still has a typed column: the description says Int32 and only the value is null.
        QTest::newRow("null integer")
            << u"cast(null as integer)"_s << FieldType::Int32 << 0 << 0 << Value::null();
    }

    void columnTypes() {
        QFETCH(QString, expression);
        QFETCH(FieldType, type);
        QFETCH(int, width);
        QFETCH(int, decimals);
        QFETCH(Value, value);
        // rdb$database is a system table with exactly one row, so selecting an expression from it
        // yields one row. The size checks come before the indexing because a failed QCOMPARE
        // leaves the function.
        const auto packet = read(u"select %1 as V from rdb$database"_s.arg(expression));
        QCOMPARE(packet.fields.size(), 1);
        QCOMPARE(packet.fields[0].name, u"V"_s);
        QCOMPARE(packet.fields[0].type, type);
        QCOMPARE(packet.fields[0].width, width);
        QCOMPARE(packet.fields[0].decimals, decimals);
        QCOMPARE(packet.rows.size(), 1);
        QVERIFY2(packet.rows[0][0] == value, qPrintable(packet.rows[0][0].toString()));
    }

    // A parameter travels in its own type; the engine converts it to the
    // type the statement wants.
    void parameters_data() {
        // The target is the SQL type the parameter is cast to, and the result is compared in that
        // type. In the first row the text 1003 goes out as String and comes back as the integer
        // 1003.
        QTest::addColumn<QString>("target");
        QTest::addColumn<wire::ParamDataType>("paramType");
        QTest::addColumn<Value>("sent");
        QTest::addColumn<Value>("expected");
        using P = wire::ParamDataType;
        QTest::newRow("text to integer")
            << u"integer"_s << P::String << Value::fromString(u"1003"_s) << Value::fromInt(1003);
        QTest::newRow("integer") << u"bigint"_s << P::Integer << Value::fromInt(-5)
                                 << Value::fromInt(-5);
        QTest::newRow("bcd") << u"numeric(15,2)"_s << P::BCD << Value::fromDecimal({1250, 2})
                             << Value::fromDecimal({1250, 2});
        QTest::newRow("float") << u"double precision"_s << P::Float << Value::fromDouble(2.5)
                               << Value::fromDouble(2.5);
        QTest::newRow("utf8 text") << u"varchar(10)"_s << P::String << Value::fromString(u"Ação"_s)
                                   << Value::fromString(u"Ação"_s);
        QTest::newRow("empty text") << u"varchar(10)"_s << P::String << Value::fromString(QString())
                                    << Value::fromString(QString());
        QTest::newRow("date") << u"date"_s << P::Date << Value::fromDate(QDate(2026, 2, 28))
                              << Value::fromDate(QDate(2026, 2, 28));
        QTest::newRow("time") << u"time"_s << P::Time << Value::fromTime(QTime(8, 1, 2, 3))
                              << Value::fromTime(QTime(8, 1, 2, 3));
        QTest::newRow("datetime")
            << u"timestamp"_s << P::DateTime
            << Value::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC))
            << Value::fromDateTime(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
        QTest::newRow("boolean") << u"boolean"_s << P::Boolean << Value::fromBool(false)
                                 << Value::fromBool(false);
        // 100000 bytes are more than one blob segment can hold, since its length is a 16-bit
        // number, so the content cannot travel as a single segment in either direction.
        QTest::newRow("blob") << u"blob sub_type 0"_s << P::Blob
                              << Value::fromBytes(QByteArray(100000, '\x7f'))
                              << Value::fromBytes(QByteArray(100000, '\x7f'));
        QTest::newRow("memo") << u"blob sub_type 1"_s << P::Memo << Value::fromString(u"memo ç"_s)
                              << Value::fromString(u"memo ç"_s);
        // With no declared type the value itself has to be enough: the text 42 still arrives as
        // the integer 42, and in the next row a null stays null.
        QTest::newRow("unknown with a value")
            << u"integer"_s << P::Unknown << Value::fromString(u"42"_s) << Value::fromInt(42);
        QTest::newRow("unknown null")
            << u"integer"_s << P::Unknown << Value::null() << Value::null();
    }

    void parameters() {
        QFETCH(QString, target);
        QFETCH(wire::ParamDataType, paramType);
        QFETCH(Value, sent);
        QFETCH(Value, expected);
        // The cast gives the ? a type; a bare parameter in a select list has none that the engine
        // could infer.
        const auto packet =
            read(u"select cast(? as %1) from rdb$database"_s.arg(target), {param(paramType, sent)});
        QCOMPARE(packet.rows.size(), 1);
        QVERIFY2(packet.rows[0][0] == expected, qPrintable(packet.rows[0][0].toString()));
    }

    void errorsCarryTheEngineText_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<wire::ParamList>("params");
        QTest::addColumn<QString>("fragment");
        QTest::newRow("syntax") << u"selec 1 from rdb$database"_s << wire::ParamList{}
                                << u"Token unknown"_s;
        // Comparing with the number 1 makes the parameter numeric, so the statement prepares well
        // and fails only when abc has to be converted.
        QTest::newRow("conversion")
            << u"select 1 from rdb$database where 1 = ?"_s
            << wire::ParamList{param(wire::ParamDataType::String, Value::fromString(u"abc"_s))}
            << u"conversion error"_s;
        QTest::newRow("update in a read")
            << u"update T set A = 2"_s << wire::ParamList{} << u"returns rows"_s;
        QTest::newRow("unmappable column")
            << u"select ARR from T"_s << wire::ParamList{} << u"ARR"_s;
        QTest::newRow("parameter count")
            << u"select 1 from T where A = ?"_s << wire::ParamList{} << u"parameter"_s;
    }

    void errorsCarryTheEngineText() {
        QFETCH(QString, sql);
        QFETCH(wire::ParamList, params);
        QFETCH(QString, fragment);
        try {
            read(sql, params);
            // Reached only if read() did not throw. Without it a statement that wrongly succeeds
            // would pass the test.
            QFAIL("no error");
        } catch (const DatabaseError& error) {
            QVERIFY2(error.message().contains(fragment, Qt::CaseInsensitive),
                     qPrintable(error.message()));
        }
        // After each failure the same connection must still work, and the row must still hold 1,
        // which also shows that the refused update changed nothing.
        QCOMPARE(read(u"select A from T"_s).rows[0][0], Value::fromInt(1));
    }

    void readOnlyTransactionRefusesChanges() {
        auto transaction = m_connection->begin(Access::ReadOnly);
        // Goes through execute() and not query(), which refuses statements without rows anyway, so
        // that the read-only transaction is what refuses the insert.
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, m_connection->execute(transaction, u"insert into T (A) values (1)"_s));
    }

    void repeatedColumnNamesBecomeUnique() {
        // Firebird names both unnamed sums SUM, so they clash just like the two A columns. The
        // first of each keeps its name and the second gets _1.
        const auto packet = read(u"select 1 as A, 2 as A, sum(1), sum(2) from rdb$database"_s);
        QStringList names;
        for (const auto& field : packet.fields)
            names.append(field.name);
        QCOMPARE(names, (QStringList{u"A"_s, u"A_1"_s, u"SUM"_s, u"SUM_1"_s}));
    }

    void uncommittedWritesAreRolledBack() {
        {
            // The block ends the transaction without a commit. The update does report one changed
            // row before that, so the old value read afterwards comes from the rollback and not
            // from an update that matched nothing.
            auto transaction = m_connection->begin(Access::ReadWrite);
            QCOMPARE(m_connection->execute(transaction, u"update T set A = 2"_s), 1u);
        }
        QCOMPARE(read(u"select A from T"_s).rows[0][0], Value::fromInt(1));
    }

    // A deferring query keeps its statement prepared for the next of the same
    // text: each run still takes its own parameters and transaction and sees
    // what others committed since, and a text that is no query stays refused.
    void keptStatementsReadTheCurrentRows() {
        // A connection of its own, so that the rows committed by write() through m_connection come
        // from somebody else as far as the reader is concerned.
        auto reader = Connection::attach(m_dir.filePath(u"test.fdb"_s));
        const QString sql = u"select count(*) from T where A >= ?"_s;
        // The SQL text is identical on each call while the transaction and the bound are new,
        // which is what puts the kept statement to use.
        const auto count = [&](int least) {
            auto transaction = reader->begin(Access::ReadOnly);
            const auto rows = reader->queryDeferringBlobs(
                transaction, sql, {param(wire::ParamDataType::Integer, Value::fromInt(least))});
            return rows.packet.rows.at(0).at(0).toInt();
        };
        // With only A = 1 stored, one row is at least 1 and none is at least 2. The committed 5
        // raises the second count to 1, and deleting it restores the starting state.
        QCOMPARE(count(1), 1);
        QCOMPARE(count(2), 0);
        write(u"insert into T (A) values (5)"_s);
        QCOMPARE(count(2), 1);
        write(u"delete from T where A = 5"_s);
        QCOMPARE(count(1), 1);
        // The second attempt sends the same text again, so the refusal must not depend on the
        // statement being new to the connection.
        for (int attempt = 0; attempt < 2; ++attempt) {
            auto transaction = reader->begin(Access::ReadOnly);
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     reader->queryDeferringBlobs(transaction, u"delete from T"_s));
        }
        QCOMPARE(read(u"select count(*) from T"_s).rows[0][0].toInt(), 1);
    }

    // The sample databases are built once and reopened as they are.
    void sampleDatabases() {
        const QString folder = m_dir.filePath(u"data"_s);
        QElapsedTimer timer;
        timer.start();
        {
            // The block closes the databases before they are opened a second time.
            auto databases = appserver::Databases::openOrCreate(folder);
            qInfo("sample databases built in %lld ms", timer.elapsed());
        }
        auto databases = appserver::Databases::openOrCreate(folder);
        const auto count = [](appserver::SharedDatabase& database, const QString& sql) {
            // The transaction lives inside the callback, so it ends before the connection is
            // handed back; only the number leaves.
            return database.read([&](Connection& connection) {
                auto transaction = connection.begin(Access::ReadOnly);
                return connection.query(transaction, sql).rows[0][0].toInt();
            });
        };
        // Counted after the reopening: samples inserted a second time would give 30. The next
        // check expects the same 15, so every ARQUIVO must begin with TPF0.
        QCOMPARE(count(*databases.business, u"select count(*) from RELATORIOS"_s), 15);
        QCOMPARE(count(*databases.business,
                       u"select count(*) from RELATORIOS where ARQUIVO starting with 'TPF0'"_s),
                 15);
        QCOMPARE(count(*databases.product,
                       u"select count(*) from SB1010 where B1_COD = 'JNQ03001011'"_s),
                 1);
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(FirebirdTest)
#include "tst_firebird.moc"
