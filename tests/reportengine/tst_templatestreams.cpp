// Template streams: both forms read into one tree and written back without
// loss, value encodings, and bad input failing cleanly.

#include "corpus.h"
#include "reportengine/error.h"
#include "reportengine/formats/extendedfloat.h"
#include "reportengine/formats/templatefile.h"
#include "reportengine/formats/templateformat.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace reportengine;
using enginetest::parseAnnotatedHex;

namespace {

// Neither helper catches a TemplateError thrown by the writer. textCannotHold and longClassNames
// depend on it reaching them.
QByteArray toBinary(const StreamDocument& document) {
    return formatFor(TemplateForm::Binary).write(document);
}

QByteArray toText(const StreamDocument& document) {
    return formatFor(TemplateForm::Text).write(document);
}

QStringList corpusFiles() {
    // Expected outputs sit beside the inputs and also end in .txt, so the negative lookahead drops
    // names ending in .expected.txt. Otherwise they would be run as corpus inputs themselves.
    return QDir(enginetest::corpusDir())
        .entryList({QStringLiteral("*.txt"), QStringLiteral("*.hex")}, QDir::Files)
        .filter(QRegularExpression(QStringLiteral("^(?!.*\\.expected\\.txt$)")));
}

// A root "object R: TX" holding one property P; the value's bytes sit between.
const QByteArray onePropertyHead = parseAnnotatedHex("54 50 46 30 02 'TX' 01 'R' 01 'P'");
// The first zero ends the root's property list, the second its list of child objects.
const QByteArray onePropertyTail(2, '\0');

// Builds both the input the text reader gets and the exact output the text writer must give. A
// value that starts on its own line follows "=" directly, so the blank after "=" is left out
// there; otherwise the expected text would have a trailing blank the writer does not produce.
QByteArray onePropertyText(const QByteArray& value) {
    const QByteArray assignment = value.startsWith("\r\n") ? " =" : " = ";
    return "object R: TX\r\n  P" + assignment + value + "\r\nend\r\n";
}

// Hands the error back by value so that a caller can check its message, offset and path outside
// the try block. Only TemplateError is caught; any other exception leaves the helper and fails the
// calling test.
TemplateError expectTemplateError(const QByteArray& bytes) {
    try {
        readTemplate(bytes);
    } catch (const TemplateError& error) {
        return error;
    }
    return TemplateError({}, QStringLiteral("no error raised"));
}

} // namespace

// Qt Test runs each private slot as a test. A slot named like another plus _data fills the table
// for it, and the test then runs once per row, so the two names must stay in step. Columns are
// fetched by name and type with QFETCH.
class TemplateStreamsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void corpusRoundTrip_data();
    void corpusRoundTrip();
    void valueEncoding_data();
    void valueEncoding();
    void textCannotHold_data();
    void textCannotHold();
    void longClassNames_data();
    void longClassNames();
    void extendedFloat_data();
    void extendedFloat();
    void brokenInput_data();
    void brokenInput();
    void truncatedCorpusFails();
    void corruptedBytesNeverCrash();
    void fuzzFindings_data();
    void fuzzFindings();
    void templateFiles();
};

void TemplateStreamsTest::corpusRoundTrip_data() {
    QTest::addColumn<QString>("path");
    for (const QString& name : corpusFiles())
        QTest::newRow(qPrintable(name)) << enginetest::corpusDir() + u'/' + name;
}

void TemplateStreamsTest::corpusRoundTrip() {
    QFETCH(QString, path);
    const QByteArray source = enginetest::templateBytes(path);
    const StreamDocument document = readTemplate(source);

    // Binary is the lossless form: tree -> bytes -> tree -> the same bytes.
    const QByteArray binary = toBinary(document);
    // Only a binary source can be compared byte for byte. A text source may use spellings the
    // writer changes, such as $7F00, which comes back as 32512.
    if (formatOf(source)->form() == TemplateForm::Binary)
        QCOMPARE(binary, source);
    const StreamDocument reread = readTemplate(binary);
    QVERIFY(reread == document);
    QCOMPARE(toBinary(reread), binary);

    // Text is stable: once written, text -> binary -> text gives it back.
    const QByteArray text = toText(document);
    // The comparison is with the first written text, not with the source, because the first write
    // already settles spelling and layout.
    const QByteArray textAgain = toText(readTemplate(toBinary(readTemplate(text))));
    QCOMPARE(textAgain, text);

    // Both a.hex and a.txt map to a.expected.txt. The file is optional: without it an input gets
    // only the round-trip checks above.
    const QString expectedPath = QString(path).replace(
        QRegularExpression(QStringLiteral("\\.(hex|txt)$")), QStringLiteral(".expected.txt"));
    if (QFile::exists(expectedPath))
        QCOMPARE(text, enginetest::readFile(expectedPath));
}

// Each row gives a value as text input, as its bytes in binary, and as the text the writer must
// produce. The third differs from the first where the reader accepts several spellings but the
// writer uses one.
void TemplateStreamsTest::valueEncoding_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("written");

    // Integers take the smallest type that holds them, stored low byte first. -128 still fits one
    // byte, -129 needs two (FF7F, stored 7F FF), 32768 needs four and 2147483648 needs eight.
    QTest::newRow("int8") << QByteArray("-128") << QByteArray("02 80") << QByteArray("-128");
    QTest::newRow("int16") << QByteArray("25400") << QByteArray("03 38 63") << QByteArray("25400");
    QTest::newRow("int16 negative")
        << QByteArray("-129") << QByteArray("03 7F FF") << QByteArray("-129");
    QTest::newRow("int32") << QByteArray("32768") << QByteArray("04 00 80 00 00")
                           << QByteArray("32768");
    QTest::newRow("int64") << QByteArray("2147483648") << QByteArray("13 00 00 00 80 00 00 00 00")
                           << QByteArray("2147483648");
    QTest::newRow("hex int") << QByteArray("$7F00") << QByteArray("03 00 7F")
                             << QByteArray("32512");
    // An extended has an eight-byte mantissa with an explicit top bit, then sign and exponent with
    // bias 16383. For 1.5 the mantissa starts with C0 and the exponent is 3FFF, which means 2 to
    // the power 0.
    QTest::newRow("extended") << QByteArray("1.5") << QByteArray("05 00 00 00 00 00 00 00 C0 FF 3F")
                              << QByteArray("1.5");
    // 100 is 1.5625 times 2 to the power 6, so the top mantissa byte is C8 (1.5625 * 128 = 200)
    // and the exponent is 4005 (16383 + 6). The writer keeps ".0", since a bare 100 would read
    // back as an integer.
    QTest::newRow("extended whole")
        << QByteArray("100.000000000000000000") << QByteArray("05 00 00 00 00 00 00 00 C8 05 40")
        << QByteArray("100.0");
    QTest::newRow("extended exponent")
        << QByteArray("1.25E300") << QByteArray("05 78 14 98 04 50 5D EA EE E3 43")
        << QByteArray("1.25e+300");
    // The exponent field is zero and the mantissa's top bit is clear. The value lies far below the
    // smallest double, about 4.9e-324, so any step through double would turn it into zero.
    QTest::newRow("extended below the normal range")
        << QByteArray("1.0646088688e-4940") << QByteArray("05 CC CC CC CC 06 00 00 00 00 00")
        << QByteArray("1.0646088688e-4940");
    QTest::newRow("single") << QByteArray("1.5s") << QByteArray("0F 00 00 C0 3F")
                            << QByteArray("1.5s");
    // The text carries the stored 64-bit integer unscaled: 98 3A is 3A98, or 15000. The suffix
    // letter keeps the type, as s does for a single and d for a date.
    QTest::newRow("currency") << QByteArray("15000c") << QByteArray("10 98 3A 00 00 00 00 00 00")
                              << QByteArray("15000c");
    QTest::newRow("date") << QByteArray("45322.5d") << QByteArray("11 00 00 00 00 50 21 E6 40")
                          << QByteArray("45322.5d");
    QTest::newRow("string") << QByteArray("'Abc'") << QByteArray("06 03 'Abc'")
                            << QByteArray("'Abc'");
    // The doubled apostrophe is one byte, 27, and the two control codes are one byte each, which
    // makes the length 6.
    QTest::newRow("apostrophe and controls")
        << QByteArray("'It''s'#13#10") << QByteArray("06 06 'It' 27 's' 0D 0A")
        << QByteArray("'It''s'#13#10");
    // The length counts UTF-8 bytes, not characters: the ó takes two and the euro sign three,
    // giving 15 (0F). The writer turns both into character codes, so its output stays ASCII.
    QTest::newRow("utf8 string") << QByteArray("'Relat\xC3\xB3rio \xE2\x82\xAC!'")
                                 << QByteArray("14 0F 00 00 00 52 65 6C 61 74 C3 B3 72 69 6F 20 "
                                               "E2 82 AC 21")
                                 << QByteArray("'Relat'#243'rio '#8364'!'");
    // 128512 lies above FFFF, so it becomes the surrogate pair D83D DE00. The length 2 counts
    // UTF-16 units, and the writer gives each unit its own code, 55357 and 56832.
    QTest::newRow("char codes, astral")
        << QByteArray("#128512") << QByteArray("12 02 00 00 00 3D D8 00 DE")
        << QByteArray("#55357#56832");
    // The writer cuts strings into pieces of 64 characters, so 70 become 64 and 6. The value then
    // begins on a new line, the case onePropertyText handles.
    QTest::newRow("long string in pieces")
        << QByteArray("'" + QByteArray(70, 'x') + "'")
        << QByteArray("06 46 " + QByteArray(70, 'x').toHex())
        << QByteArray("\r\n    '" + QByteArray(64, 'x') + "' +\r\n    'xxxxxx'");
    const QByteArray piece = "'" + QByteArray(64, 'y') + "'";
    // Four pieces of 64 make 256 characters, one more than a length byte can hold, so the value
    // moves to the type with a four-byte length (00 01 00 00).
    QTest::newRow("longer than 255") << QByteArray(piece + "+" + piece + "+" + piece + "+" + piece)
                                     << QByteArray("0C 00 01 00 00 " + QByteArray(256, 'y').toHex())
                                     << QByteArray("\r\n    " + piece + " +\r\n    " + piece +
                                                   " +\r\n    " + piece + " +\r\n    " + piece);
    QTest::newRow("ident") << QByteArray("clRed") << QByteArray("07 05 'clRed'")
                           << QByteArray("clRed");
    QTest::newRow("dotted reference")
        << QByteArray("Form1.PipeMaster") << QByteArray("07 10 'Form1.PipeMaster'")
        << QByteArray("Form1.PipeMaster");
    // The words are matched in any case and written in one fixed spelling. The final 00 closes the
    // list.
    QTest::newRow("booleans, nil, null any case")
        << QByteArray("(TRUE false NIL)") << QByteArray("01 09 08 0D 00")
        << QByteArray("(\r\n    True\r\n    False\r\n    nil)");
    QTest::newRow("null") << QByteArray("null") << QByteArray("00") << QByteArray("Null");
    QTest::newRow("binary") << QByteArray("{DE AD 01}") << QByteArray("0A 03 00 00 00 DE AD 01")
                            << QByteArray("{DEAD01}");
    // 66 digits are 33 bytes, hence the length 21 in hex. The writer puts 64 digits on a line,
    // which leaves 77 for the second.
    QTest::newRow("long binary") << QByteArray("{" + QByteArray(66, '7') + "}")
                                 << QByteArray("0A 21 00 00 00" + QByteArray(66, '7'))
                                 << QByteArray("{\r\n    " + QByteArray(64, '7') + "\r\n    77}");
    // Each element has its own length byte, and an empty name, the single 00, ends the set.
    QTest::newRow("set") << QByteArray("[fsBold,fsUnderline]")
                         << QByteArray("0B 06 'fsBold' 0B 'fsUnderline' 00")
                         << QByteArray("[fsBold, fsUnderline]");
    QTest::newRow("empty set") << QByteArray("[]") << QByteArray("0B 00") << QByteArray("[]");
    // 300 is 012C, stored as 2C 01. Of the two closing zeros the first ends the inner list and the
    // second the outer one.
    QTest::newRow("list") << QByteArray("('linha 1' 300 (True))")
                          << QByteArray("01 06 07 'linha' 20 '1' 03 2C 01 01 09 00 00")
                          << QByteArray("(\r\n    'linha 1'\r\n    300\r\n    (\r\n      True))");
    QTest::newRow("empty list") << QByteArray("()") << QByteArray("01 00") << QByteArray("()");
    // Every item opens with 01 and its properties end with 00; one more 00 ends the collection.
    // The second item has no properties, so it is just 01 00.
    QTest::newRow("collection")
        << QByteArray("<item Caption = 'A' Width = 10 end item end>")
        << QByteArray("0E 01 07 'Caption' 06 01 41 05 'Width' 02 0A 00 01 00 00")
        << QByteArray("<\r\n    item\r\n      Caption = 'A'\r\n      Width = 10\r\n    end\r\n"
                      "    item\r\n    end>");
    // The index is written as an ordinary integer value, 02 03, ahead of the item's 01 marker.
    QTest::newRow("collection order index")
        << QByteArray("<ITEM [3] Caption = 'B' END>")
        << QByteArray("0E 02 03 01 07 'Caption' 06 01 42 00 00")
        << QByteArray("<\r\n    item [3]\r\n      Caption = 'B'\r\n    end>");
    QTest::newRow("empty collection")
        << QByteArray("<>") << QByteArray("0E 00") << QByteArray("<>");
}

// The two directions are checked separately against the same bytes, so a mistake shared by reader
// and writer cannot cancel itself out. The hex form makes a mismatch readable in the test log.
void TemplateStreamsTest::valueEncoding() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, written);

    const QByteArray binary = onePropertyHead + parseAnnotatedHex(hex) + onePropertyTail;
    const StreamDocument fromText = readTemplate(onePropertyText(text));
    QCOMPARE(toBinary(fromText).toHex(' '), binary.toHex(' '));
    QCOMPARE(toText(readTemplate(binary)), onePropertyText(written));
}

void TemplateStreamsTest::textCannotHold_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QString>("path");
    QTest::newRow("empty identifier") << QByteArray("07 00") << QStringLiteral("R.P");
    QTest::newRow("identifier with a blank")
        << QByteArray("07 03 'a' 20 'b'") << QStringLiteral("R.P");
    // The length 4 covers the three bytes of the mark plus the letter.
    QTest::newRow("identifier after a byte-order mark")
        << QByteArray("07 04 EF BB BF 'a'") << QStringLiteral("R.P");
    // D9 opens a two-byte UTF-8 sequence, but the name ends before its second byte.
    QTest::newRow("identifier ending in half a character")
        << QByteArray("07 02 'a' D9") << QStringLiteral("R.P");
    QTest::newRow("ident with an empty part") << QByteArray("07 03 'a..'") << QStringLiteral("R.P");
    QTest::newRow("ident part starting with a number sign")
        << QByteArray("07 04 'a.' C2 B2") << QStringLiteral("R.P");
    // As the text reader takes null in any case, this identifier would come back as the null
    // value, 00 instead of type 07.
    QTest::newRow("ident spelled as a value")
        << QByteArray("07 04 'nULL'") << QStringLiteral("R.P");
    // A dot is allowed in an identifier value, as in Form1.PipeMaster, but not in a set element.
    QTest::newRow("set element with a dot")
        << QByteArray("0B 03 'a.b' 00") << QStringLiteral("R.P");
    QTest::newRow("infinity") << QByteArray("05 00 00 00 00 00 00 00 80 FF 7F")
                              << QStringLiteral("R.P");
    // The bad number sits inside a list, yet the error path names the property that holds the
    // list.
    QTest::newRow("not a number in a list")
        << QByteArray("01 0F 00 00 C0 7F 00") << QStringLiteral("R.P");
}

// Values the binary form holds but the text form has no spelling for: the
// text writer refuses them instead of writing a text that does not read back.
void TemplateStreamsTest::textCannotHold() {
    QFETCH(QByteArray, hex);
    QFETCH(QString, path);
    // Reading stays outside the try block, so a refusal by the binary reader fails the test and is
    // not mistaken for one by the writer.
    const StreamDocument document =
        readTemplate(onePropertyHead + parseAnnotatedHex(hex) + onePropertyTail);
    try {
        toText(document);
        QFAIL("the text writer accepted it");
    } catch (const TemplateError& error) {
        QCOMPARE(error.propertyPath(), path);
    }
}

void TemplateStreamsTest::longClassNames_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("binaryRefuses");
    // EF is 239, the largest length byte that cannot be taken for an object prefix; 240 is F0,
    // where the prefixes start.
    const QByteArray longest(0xEF, 'T');
    QTest::newRow("239 bytes") << "object R: " + longest + "\nend\n" << false;
    QTest::newRow("240 bytes") << "object R: " + longest + "T\nend\n" << true;
    // An inherited object has its prefix byte written first, so the length F0 that follows is no
    // longer in the ambiguous place.
    QTest::newRow("240 bytes after a prefix") << "inherited R: " + longest + "T\nend\n" << false;
    // 239 + 16 gives 255, the most a length byte can hold. The child is refused for the same
    // reason as a root, not for exceeding that limit.
    QTest::newRow("child of 255 bytes")
        << "object R: TX\n  object C: " + longest + QByteArray(16, 'T') + "\n  end\nend\n"
        << true;
}

// A class name's length byte comes where an object may have its prefix, so
// an unprefixed name of 240 bytes or more cannot be written in binary.
void TemplateStreamsTest::longClassNames() {
    QFETCH(QByteArray, text);
    QFETCH(bool, binaryRefuses);
    const StreamDocument document = readTemplate(text);
    QByteArray binary;
    try {
        binary = toBinary(document);
    } catch (const TemplateError& error) {
        QVERIFY2(binaryRefuses, qPrintable(error.reason()));
        // An expected refusal ends the row here, as there are no bytes to read back.
        return;
    }
    QVERIFY(!binaryRefuses);
    // Reading back is what would show a length byte taken for a prefix, so both forms are compared
    // after it.
    QCOMPARE(toBinary(readTemplate(binary)), binary);
    QCOMPARE(toText(readTemplate(binary)), toText(document));
}

void TemplateStreamsTest::extendedFloat_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("zero") << 0.0 << QByteArray("00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("0.75") << 0.75 << QByteArray("00 00 00 00 00 00 00 C0 FE 3F");
    QTest::newRow("1.5") << 1.5 << QByteArray("00 00 00 00 00 00 00 C0 FF 3F");
    QTest::newRow("100") << 100.0 << QByteArray("00 00 00 00 00 00 00 C8 05 40");
    QTest::newRow("-0.5") << -0.5 << QByteArray("00 00 00 00 00 00 00 80 FE BF");
    // This value is 2 to the power -1074. In the wider exponent range it is a normal number with
    // exponent 16383 - 1074 = 15309, or 3BCD, and only the top mantissa bit set.
    QTest::newRow("smallest denormal double")
        << 4.9406564584124654e-324 << QByteArray("00 00 00 00 00 00 00 80 CD 3B");
}

void TemplateStreamsTest::extendedFloat() {
    QFETCH(double, value);
    QFETCH(QByteArray, hex);
    const QByteArray bytes = QByteArray::fromHex(hex);
    QCOMPARE(longDoubleToExtended(value).toHex(' '), bytes.toHex(' '));
    // QCOMPARE on doubles allows a small relative difference, so the byte comparison above is the
    // exact check.
    QCOMPARE(static_cast<double>(extendedToLongDouble(bytes)), value);
}

void TemplateStreamsTest::brokenInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("offset"); // byte offset (binary) or line (text); -1: not checked
    QTest::addColumn<QString>("path");

    // The root header takes 9 bytes: signature 4, class name 3, object name 2. The offsets below
    // count on from there; a one-letter property name fills 9 and 10, which puts the value's type
    // byte at 11.
    const QByteArray root = "54 50 46 30 02 'TX' 01 'R' ";
    auto hex = [](const QByteArray& text) {
        return parseAnnotatedHex(text);
    };
    QTest::newRow("empty") << QByteArray() << qint64(0) << QString();
    QTest::newRow("not a template") << QByteArray("hello") << qint64(0) << QString();
    QTest::newRow("signature only") << QByteArray("TPF0") << qint64(4) << QString();
    // The type byte is at 11 and the length at 12 to 15, so the error is placed at 16, where the
    // claimed data would begin. The reader has to compare the length with the bytes left before it
    // reserves memory.
    QTest::newRow("length claims 4 GB")
        << hex(root + "01 'B' 0A FF FF FF FF 00 00") << qint64(16) << QStringLiteral("R.B");
    QTest::newRow("utf-16 length claims 8 GB")
        << hex(root + "01 'W' 12 FF FF FF FF 41 00") << qint64(16) << QStringLiteral("R.W");
    QTest::newRow("unknown value type")
        << hex(root + "01 'P' 17 00 00") << qint64(11) << QStringLiteral("R.P");
    QTest::newRow("child position not an integer")
        << hex("54 50 46 30 F2 06 01 41 02 'TX' 00 00 00") << qint64(5) << QString();
    QTest::newRow("collection item without marker")
        << hex(root + "01 'C' 0E 05 00 00") << qint64(12) << QStringLiteral("R.C");
    // A hundred thousand nested lists must end in the template error, not in an exhausted stack.
    // Where the reader gives up is left open, hence -1.
    QTest::newRow("nesting without end")
        << hex(root + "01 'L' " + QByteArray(100000, '1').replace("1", "01 ")) << qint64(-1)
        << QString();
    QTest::newRow("text: no end") << QByteArray("object R: TX\n  P = 1\n") << qint64(3)
                                  << QStringLiteral("R");
    QTest::newRow("text: open string")
        << QByteArray("object R: TX\n  P = 'abc\nend\n") << qint64(2) << QStringLiteral("R.P");
    QTest::newRow("text: odd hex")
        << QByteArray("object R: TX\n  P = {ABC}\nend") << qint64(2) << QStringLiteral("R.P");
    QTest::newRow("text: after end")
        << QByteArray("object R: TX\nend\nobject") << qint64(3) << QString();
    // Properties must come before child objects. The path is just R because the fault lies in the
    // object's layout, not in a property's value.
    QTest::newRow("text: property after child")
        << QByteArray("object R: TX\n object C: TY\n end\n P = 1\nend") << qint64(4)
        << QStringLiteral("R");
    QTest::newRow("text: numbers in a set")
        << QByteArray("object R: TX\n P = [1, 2]\nend") << qint64(2) << QStringLiteral("R.P");
    // Null is encoded as 00, the same byte that ends a list, so a null inside a list could not be
    // told from its end.
    QTest::newRow("text: null in a list")
        << QByteArray("object R: TX\n P = (1 Null)\nend") << qint64(2) << QStringLiteral("R.P");
    // Without a plus the value is complete after 'a'. The second string then stands where a
    // property name or end is due, so the path is R and not R.P.
    QTest::newRow("text: strings without plus")
        << QByteArray("object R: TX\n P = 'a' 'b'\nend") << qint64(2) << QStringLiteral("R");
    QTest::newRow("text: integer overflow")
        << QByteArray("object R: TX\n P = 99999999999999999999\nend") << qint64(2)
        << QStringLiteral("R.P");
    QTest::newRow("text: point first")
        << QByteArray("object R: TX\n P = .5\nend") << qint64(2) << QStringLiteral("R.P");
    QTest::newRow("text: deep nesting")
        << QByteArray("object R: TX\n P = " + QByteArray(100000, '(')) << qint64(2) << QString();
}

void TemplateStreamsTest::brokenInput() {
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, offset);
    QFETCH(QString, path);
    const TemplateError error = expectTemplateError(bytes);
    // The literal pins the wording of the message, which a comparison with
    // invalidTemplateMessage() would not do.
    QCOMPARE(error.message(), QStringLiteral("Formato de matriz inválido"));
    if (offset >= 0)
        QCOMPARE(error.offset(), offset);
    // A row with QString() leaves the path unchecked. A non-null empty string would be compared.
    if (!path.isNull())
        QCOMPARE(error.propertyPath(), path);
}

void TemplateStreamsTest::truncatedCorpusFails() {
    for (const QString& name : corpusFiles()) {
        const StreamDocument document =
            readTemplate(enginetest::templateBytes(enginetest::corpusDir() + u'/' + name));
        const QByteArray binary = toBinary(document);
        // Trailing bytes lie after the end of the template. A cut among them still leaves a
        // complete one, so only shorter prefixes are tried.
        const qsizetype streamEnd = binary.size() - document.trailingBytes.size();
        for (qsizetype length = 0; length < streamEnd; ++length) {
            const TemplateError error = expectTemplateError(binary.left(length));
            QVERIFY2(error.message() == invalidTemplateMessage(),
                     qPrintable(name + u' ' + QString::number(length)));
        }
        // Trimming matters because a cut that removes only the final line break would still leave
        // a valid text.
        const QByteArray text = toText(document).trimmed();
        for (qsizetype length = 0; length < text.size(); ++length) {
            const TemplateError error = expectTemplateError(text.left(length));
            QVERIFY2(error.message() == invalidTemplateMessage(),
                     qPrintable(name + QStringLiteral(" text ") + QString::number(length)));
        }
    }
}

// Inputs that once broke a reader or a round trip: each is refused with the
// template error, or each form either refuses to write it or writes what
// reads back to the very same bytes.
void TemplateStreamsTest::fuzzFindings_data() {
    QTest::addColumn<QString>("path");
    // FUZZ_FINDINGS_DIR must be a string literal defined by the build, as it is joined with the
    // subfolder at compile time. A new finding needs no code, only a file in that folder.
    const QDir findings(QStringLiteral(FUZZ_FINDINGS_DIR "/fuzz_template"));
    for (const QString& name : findings.entryList(QDir::Files))
        QTest::newRow(qPrintable(name)) << findings.filePath(name);
}

void TemplateStreamsTest::fuzzFindings() {
    QFETCH(QString, path);
    StreamDocument document;
    try {
        document = readTemplate(enginetest::readFile(path));
    } catch (const TemplateError&) {
        // Refusing the input with the template error counts as a pass; any other exception fails
        // the row.
        return;
    }
    for (const TemplateForm form : {TemplateForm::Binary, TemplateForm::Text}) {
        const TemplateFormat& format = formatFor(form);
        QByteArray written;
        try {
            written = format.write(document);
        } catch (const TemplateError&) {
            // A refusal by one form must not skip the other, since binary can hold values that
            // text cannot.
            continue;
        }
        // This read is outside the try block, so a form that rejects its own output fails the
        // test.
        QCOMPARE(format.write(format.read(written)), written);
    }
}

void TemplateStreamsTest::corruptedBytesNeverCrash() {
    // Random byte changes must end in a tree or in the invalid-template
    // error, never in a crash, a hang or another exception.
    const QByteArray original = toBinary(readTemplate(
        enginetest::readFile(enginetest::corpusDir() + QStringLiteral("/subreports.txt"))));
    // The fixed seed repeats the same changes on each run, so a failing round can be reproduced.
    QRandomGenerator random(20261216);
    int rejected = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = original;
        // Positions start at 4 to keep the signature intact; otherwise many rounds would fail on
        // it before reaching the binary reader's deeper code. Two changes may hit the same byte or
        // write back its old value, so at most three bytes differ.
        for (int change = 0; change < 3; ++change)
            bytes[random.bounded(4, int(bytes.size()))] = char(random.bounded(256));
        try {
            readTemplate(bytes);
        } catch (const TemplateError& error) {
            QCOMPARE(error.message(), invalidTemplateMessage());
            ++rejected;
        }
    }
    // Guards the test itself: if no round were refused, the changes would not be reaching the
    // error paths.
    QVERIFY(rejected > 0);
}

void TemplateStreamsTest::templateFiles() {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("nada.rtm"));
    // Handlers are tried in order, so a TemplateError is caught first and only other errors reach
    // the message check.
    try {
        loadTemplateFile(missing);
        QFAIL("a missing file loaded");
    } catch (const TemplateError&) {
        QFAIL("a missing file is not a format error");
    } catch (const Error& error) {
        QCOMPARE(error.message(), QStringLiteral("Arquivo não encontrado: ") + missing);
    }

    const QString empty = dir.filePath(QStringLiteral("vazio.rtm"));
    // The temporary QFile creates a file of zero bytes and closes it at the end of the statement,
    // before the load. Unlike a missing file, an empty one is a format error.
    QFile(empty).open(QIODevice::WriteOnly);
    QVERIFY_THROWS_EXCEPTION(TemplateError, loadTemplateFile(empty));

    const StreamDocument document = readTemplate(
        enginetest::readFile(enginetest::corpusDir() + QStringLiteral("/nonascii.txt")));
    // Both forms are saved under the same name, the second over the first. The extension therefore
    // says nothing about the form, and loading has to tell it from the content.
    for (TemplateForm form : {TemplateForm::Binary, TemplateForm::Text}) {
        const QString path = dir.filePath(QStringLiteral("saved.rtm"));
        saveTemplateFile(path, document, form);
        const LoadedTemplate loaded = loadTemplateFile(path);
        QVERIFY(loaded.form == form);
        QVERIFY(loaded.document == document);
    }
    // A round trip alone would also pass if the characters were misread the same way each time, so
    // the decoded text is compared with known strings. The emoji covers a character that needs a
    // surrogate pair.
    QCOMPARE(document.root.property("Título")->value.toText(),
             QStringLiteral("Relatório de vendas – Março €"));
    QCOMPARE(document.root.property("Emoji")->value.toText(), QStringLiteral("carta 😀"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TemplateStreamsTest)
#include "tst_templatestreams.moc"
