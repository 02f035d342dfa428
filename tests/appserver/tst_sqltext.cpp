/*
 * Checks two text functions against tables of cases: toPositional, which turns named markers into
 * question marks and lists their names, and splitScript, which cuts a script into statements. Each
 * test slot gets its rows from the _data slot of the same name, which Qt Test runs first, and
 * compares whole results, so one stray character or misplaced name fails the row. It runs without
 * a window or a database.
 */
#include "db/sqltext.h"

#include <QTest>

using namespace Qt::StringLiterals;
using appserver::db::splitScript;
using appserver::db::toPositional;

class SqlTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void markers_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("positional");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("catalogue")
            << u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s
            << u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=? ORDER BY NOME"_s
            << QStringList{u"TIPO"_s};
        // Names are listed by occurrence, not once each: ":A, :b, :A" gives three question marks
        // and A, b, A, so the nth question mark pairs with the nth name. Letter case is kept.
        QTest::newRow("repeats bind again")
            << u"select :A, :b, :A from t"_s << u"select ?, ?, ? from t"_s
            << QStringList{u"A"_s, u"b"_s, u"A"_s};
        QTest::newRow("literal and quoted name")
            << u"select ':X', \":Y\" from t where a = :Z"_s
            << u"select ':X', \":Y\" from t where a = ?"_s << QStringList{u"Z"_s};
        // The doubled quote doesn't end the literal, so :NOT stays as text and :YES after it is
        // still found.
        QTest::newRow("escaped quote in literal")
            << u"where a = 'it''s :NOT' and b=:YES"_s << u"where a = 'it''s :NOT' and b=?"_s
            << QStringList{u"YES"_s};
        QTest::newRow("comments") << u"select 1 -- :LINE\nfrom t /* :BLOCK */ where x=:X"_s
                                  << u"select 1 -- :LINE\nfrom t /* :BLOCK */ where x=?"_s
                                  << QStringList{u"X"_s};
        QTest::newRow("colon without name")
            << u"select a : b, ':' from t"_s << u"select a : b, ':' from t"_s << QStringList{};
        QTest::newRow("double colon is no marker")
            << u"select a::NOT from t where b=:YES"_s << u"select a::NOT from t where b=?"_s
            << QStringList{u"YES"_s};
        // A literal that never closes runs to the end of the text, so it hides :A.
        QTest::newRow("unterminated literal")
            << u"select ':A"_s << u"select ':A"_s << QStringList{};
    }

    void markers() {
        QFETCH(QString, command);
        QFETCH(QString, positional);
        QFETCH(QStringList, names);
        const auto converted = toPositional(command);
        QCOMPARE(converted.text, positional);
        QCOMPARE(converted.markerNames, names);
    }

    void script_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("statements");
        // The semicolon inside the comment ends nothing, and the comment is left out of the
        // result.
        QTest::newRow("plain") << u"create table a (x int);\n-- note;\ninsert into a values (1);"_s
                               << QStringList{u"create table a (x int)"_s,
                                              u"insert into a values (1)"_s};
        QTest::newRow("semicolon in literal")
            << u"insert into a values ('x;y'); /* ; */ select 1 from b"_s
            << QStringList{u"insert into a values ('x;y')"_s, u"select 1 from b"_s};
        // After "SET TERM ^ ;" only ^ ends a statement, so the semicolons in the procedure body
        // stay. The SET TERM lines aren't returned.
        QTest::newRow("set term")
            << u"SET TERM ^ ;\ncreate procedure p as begin x = 1; end^\nSET TERM ; ^\nselect 2 from c;"_s
            << QStringList{u"create procedure p as begin x = 1; end"_s, u"select 2 from c"_s};
    }

    void script() {
        QFETCH(QString, script);
        QFETCH(QStringList, statements);
        QCOMPARE(splitScript(script), statements);
    }
};

QTEST_GUILESS_MAIN(SqlTextTest)
#include "tst_sqltext.moc"
