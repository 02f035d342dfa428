// The calculation language on its own: expressions, Null rules, statements,
// built-ins, name binding, compile errors with positions, and the limits
// that stop runaway code. Code runs against a small host standing for a
// report with a label, a memo and one pipeline.

#include "reportengine/script/compiler.h"
#include "reportengine/script/interpreter.h"

#include <QTest>

#include <map>

using namespace reportengine;
using namespace reportengine::script;
using namespace Qt::Literals::StringLiterals;

namespace {

// These numbers stand for the host's components. names() hands them to the compiler, the compiled
// handlers carry them, and TestHost::properties uses them as the first half of its key, so both
// sides must keep using the same values.
enum Slots { ReportSlot, LabelSlot, MemoSlot };

class TestHost : public ScriptHost {
public:
    // Holds just the properties a script has assigned, so a missing key means "not set in this
    // run". The Lines properties are worked out from memo instead.
    std::map<std::pair<int, Prop>, Value> properties;
    QStringList memo;
    QStringList messages;
    // Keys must be upper case, because field() turns the requested name to upper case before it
    // looks here. DESCONTO is Null so that the Null rules can be tested with a value that comes
    // from data.
    QHash<QString, Value> record{{u"NOME"_s, Value::string(u"Ana"_s)},
                                 {u"VALOR"_s, Value::real(1500.5)},
                                 {u"DESCONTO"_s, Value::null()}};
    // Counts name searches, not reads: field() raises it when the call site has no position stored
    // yet.
    int fieldLookups = 0;

    // The two Lines properties ignore the component number, since there is one memo. A property no
    // script has set comes back as a default-constructed Value rather than an error.
    Value property(int component, Prop property) override {
        if (property == Prop::LinesText)
            return Value::string(memo.join(u"\r\n"_s));
        if (property == Prop::LinesCount)
            return Value::integer(memo.size());
        const auto found = properties.find({component, property});
        return found == properties.end() ? Value() : found->second;
    }
    void setProperty(int component, Prop property, const Value& value) override {
        properties[{component, property}] = value;
    }
    // Any call other than Clear appends its first argument as text, so Lines.Add(2) stores "2". An
    // append without arguments would throw from at().
    void callLines(int, LinesCall call, const std::vector<Value>& arguments) override {
        if (call == LinesCall::Clear)
            memo.clear();
        else
            memo.append(arguments.at(0).toText());
    }
    Value field(int, const QString& name, int& cachedField) override {
        // cachedField belongs to the call site and is negative until its field has been found. The
        // first call stores the position of the name; later calls skip the search and the count. A
        // missing name leaves it at -1 and raises the fault. The position merely marks the name as
        // found, as the value is still fetched by name.
        if (cachedField < 0) {
            ++fieldLookups;
            const QStringList names = record.keys();
            cachedField = int(names.indexOf(name.toUpper()));
            if (cachedField < 0)
                throw ScriptFault(u"o campo '%1' não existe"_s.arg(name));
        }
        return record.value(name.toUpper());
    }
    // Fixed answers make the expected texts exact: Page + PageCount is 3 + 7 = 10. Whatever else
    // is asked for gets the date, whose whole part counts days from 30/12/1899 and whose .5 is
    // noon.
    Value reportValue(ReportField field) override {
        switch (field) {
        case ReportField::Page:
            return Value::integer(3);
        case ReportField::PageCount:
            return Value::integer(7);
        default:
            return Value::dateTime(45352.5); // 01/03/2024 12:00
        }
    }
    void showMessage(const QString& text) override { messages.append(text); }
};

// Names are given in lower case although the scripts write Label1 or PipeMaster. Both pipeline
// names lead to number 0, so a script reaches the same record by component name or by display
// name.
ScopeNames names() {
    ScopeNames out;
    out.components = {{u"report"_s, ReportSlot}, {u"label1"_s, LabelSlot}, {u"memo1"_s, MemoSlot}};
    out.pipelines = {{u"pipemaster"_s, 0}, {u"clientes"_s, 0}};
    out.reportComponent = ReportSlot;
    return out;
}

// Runs `body` as the report's BeforePrint, with optional shared
// declarations and procedures, and returns what it left in the host.
struct Run {
    // Lives as long as the Run, so memo, messages and fieldLookups can be checked after the
    // interpreter, a local of the constructor, is gone.
    TestHost host;
    std::unique_ptr<Program> program;

    // The constructor does everything: it compiles, sets the shared variables and runs the
    // handler. CompileError and RunError therefore leave from here, and tests of failing code wrap
    // the construction itself in a try block.
    Run(const QString& body, const QString& declarations = {}, const QString& procedures = {},
        Limits limits = {}) {
        QList<EventCode> code;
        // An empty text adds no entry at all. Declarations and procedures give no handler of their
        // own, so the report's BeforePrint is handler 0 with or without them.
        if (!declarations.isEmpty())
            code.append({u"Global"_s, u"Declarations"_s, declarations});
        if (!procedures.isEmpty())
            code.append({u"Global"_s, u"Procedures"_s, procedures});
        code.append(
            {u"Report"_s, u"BeforePrint"_s, u"procedure ReportBeforePrint;\n"_s + body + u"\n"_s});
        program = compileProgram(code, names());
        Interpreter interpreter(*program, host, limits);
        // Must come before the handler runs, because this is what gives shared variables such as
        // "Contador: Integer = 10" their starting values.
        interpreter.resetGlobals();
        // BeforePrint takes no parameter, hence the null pointer. OnCalc and OnGetText handlers
        // get the address of a Value here.
        interpreter.run(program->handlers.at(0), nullptr);
    }
    // at() throws when the script never assigned Label1.Caption, so a body that skips the
    // assignment fails its test instead of comparing an empty value.
    Value caption() const { return host.properties.at({LabelSlot, Prop::Caption}); }
};

// The caption is stored in the host as the Value it was given, without conversion to text, so the
// result keeps its kind: 7 / 2 can be checked as Double and not just as "3,5".
Value evaluate(const QString& expression) {
    return Run(u"begin\n  Label1.Caption := "_s + expression + u";\nend;"_s).caption();
}

// The array is indexed with the number of the Kind and without a range check. Its order must match
// the enumeration, and a new kind needs its name added at the same position.
QString kindName(Kind kind) {
    static const char* const names[] = {"Empty",  "Null",     "Boolean", "Integer",
                                        "Double", "Currency", "String",  "DateTime"};
    return QString::fromLatin1(names[int(kind)]);
}

} // namespace

// Qt Test calls each function ending in _data first to fill a table, then runs the function of the
// same name once per row. Each row builds its own host and program, so rows cannot influence one
// another.
class TestScript : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void expressions_data();
    void expressions();
    void statements_data();
    void statements();
    void runTimeErrors_data();
    void runTimeErrors();
    void compileErrors_data();
    void compileErrors();
    void handlersTakeTheirParameter();
    void sharedVariablesLastTheRunAndResetAgain();
    void fieldsAreFoundOncePerCallSite();
    void runawayCodeStopsNamingHandlerAndLine();
    void builtinsWithReferenceArguments();
    void memoLinesAndMessages();
};

void TestScript::expressions_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The source text is also the row's name, so a failure shows the expression itself. It is read
    // as UTF-8 because some expressions contain accented letters.
    auto row = [](const char* source, const char* kind, const QString& text) {
        QTest::newRow(source) << QString::fromUtf8(source) << QString::fromLatin1(kind) << text;
    };
    // Arithmetic and its types.
    row("1 + 2 * 3", "Integer", u"7"_s);
    row("(1 + 2) * 3", "Integer", u"9"_s);
    row("7 div 2", "Integer", u"3"_s);
    // The remainder takes the sign of the dividend: -7 is -2 * 3 - 1, so the answer is -1 and not
    // 2.
    row("-7 mod 3", "Integer", u"-1"_s);
    row("7 / 2", "Double", u"3,5"_s);
    row("1.5 + 1", "Double", u"2,5"_s);
    row("$FF + 1", "Integer", u"256"_s);
    row("2.5e2", "Double", u"250"_s);
    // One past the largest 64-bit integer goes over to Double instead of wrapping to a negative
    // number. The text then shows 15 significant digits.
    row("9223372036854775807 + 1", "Double", u"9,22337203685478e+18"_s);
    // Text.
    row("'a' + 'b'", "String", u"ab"_s);
    row("'it''s'", "String", u"it's"_s);
    row("'a'#65'b'", "String", u"aAb"_s);
    // With a number on the other side, + reads the text as a number instead of joining. The result
    // is Double even though both operands look whole.
    row("'10' + 5", "Double", u"15"_s);
    // Comparisons and logic.
    row("(1 < 2) and (2 <= 2)", "Boolean", u"True"_s);
    row("'abc' < 'abd'", "Boolean", u"True"_s);
    row("not (1 = 1) or (3 <> 3)", "Boolean", u"False"_s);
    row("True xor True", "Boolean", u"False"_s);
    // Between integers, and works on bits: 110 and 011 share 010, which is 2.
    row("6 and 3", "Integer", u"2"_s);
    row("(1 = 2) and (1 div 0 = 1)", "Boolean", u"False"_s); // stops before the division
    // Null rules: it spreads through arithmetic and text, equals only Null,
    // and sorts below everything.
    row("Null + 1", "Null", QString());
    row("Null + 'x'", "Null", QString());
    row("-Null", "Null", QString());
    row("not Null", "Null", QString());
    row("Null = Null", "Boolean", u"True"_s);
    row("Null = 0", "Boolean", u"False"_s);
    row("Null <> 0", "Boolean", u"True"_s);
    row("Null < 0", "Boolean", u"True"_s);
    row("VarIsNull(PipeMaster['DESCONTO'])", "Boolean", u"True"_s);
    row("VarToStr(Null) + '!'", "String", u"!"_s);
    // An unassigned value counts as zero in arithmetic, in contrast to Null, which would make the
    // whole sum Null.
    row("Unassigned + 2", "Integer", u"2"_s);
    // Names: pipelines by component or display name, report values, colours.
    row("PipeMaster['nome']", "String", u"Ana"_s);
    row("Clientes.FieldObjects['VALOR'].AsString", "String", u"1500,5"_s);
    // AsFloat turns the Null field into 0, while reading the field directly keeps the Null.
    row("PipeMaster.FieldValues['DESCONTO'].AsFloat", "Double", u"0"_s);
    row("Report.Page + Report.PageCount", "Integer", u"10"_s);
    row("FormatDateTime('dd/mm/yyyy hh:nn', Report.PrintDateTime)", "String",
        u"01/03/2024 12:00"_s);
    // Colour numbers hold red in the lowest byte, so pure red is 255 and not 16711680.
    row("clRed", "Integer", u"255"_s);
    // Length counts characters: the text has three, though it takes five bytes in UTF-8.
    row("IntToStr(Length('ção'))", "String", u"3"_s);
    // Built-ins, with pt-BR number and date texts.
    row("FormatFloat('#,##0.00', 1234567.891)", "String", u"1.234.567,89"_s);
    // A negative number that rounds to zero loses its minus sign, so no "-0,0" is printed.
    row("FormatFloat('0.0', -0.04)", "String", u"0,0"_s);
    row("FormatCurr('R$ #,0.00', 10)", "String", u"R$ 10,00"_s);
    row("FloatToStr(2.5)", "String", u"2,5"_s);
    // Text is read by the pt-BR rules, with the point grouping thousands and the comma starting
    // the decimals.
    row("StrToFloat('1.234,5')", "Double", u"1234,5"_s);
    row("StrToInt(' 42 ')", "Integer", u"42"_s);
    row("StrToIntDef('x', -1)", "Integer", u"-1"_s);
    row("DateToStr(EncodeDate(2024, 2, 29))", "String", u"29/02/2024"_s);
    row("DateTimeToStr(EncodeDate(2024, 2, 29) + 0.5)", "String", u"29/02/2024 12:00:00"_s);
    // The day is held to the end of the shorter month: 31 January plus one month gives 29 February
    // in a leap year, not a day in March.
    row("DateToStr(IncMonth(EncodeDate(2024, 1, 31), 1))", "String", u"29/02/2024"_s);
    row("EncodeDate(2024, 3, 1) - EncodeDate(2024, 2, 1)", "Double", u"29"_s);
    row("DayOf(EncodeDate(2024, 3, 5)) + MonthOf(EncodeDate(2024, 3, 5)) * 100", "Integer",
        u"305"_s);
    row("YearOf(EncodeDate(1999, 12, 31))", "Integer", u"1999"_s);
    // Positions start at 1, so the fourth character is the "a" and three characters from there
    // give "ató".
    row("Copy('relatório', 4, 3)", "String", u"ató"_s);
    // A start before the text and a count past its end are cut to what exists and raise no error.
    row("Copy('abc', 0, 99)", "String", u"abc"_s);
    row("Pos('lat', 'relatorio')", "Integer", u"3"_s);
    row("Trim('  a b '#9)", "String", u"a b"_s);
    row("TrimLeft('  a ') + '|'", "String", u"a |"_s);
    row("TrimRight('  a ') + '|'", "String", u"  a|"_s);
    row("UpperCase('ação') + LowerCase('ÉX')", "String", u"AÇÃOéx"_s);
    row("StringOfChar('-', 3)", "String", u"---"_s);
    row("Round(2.5) + Round(3.5)", "Integer", u"6"_s); // to even, as the platform rounds
    // Trunc drops the fraction and so moves towards zero; rounding down would give -3.
    row("Trunc(-2.7)", "Integer", u"-2"_s);
    row("Int(2.7) + Frac(0.25)", "Double", u"2,25"_s);
    row("Abs(-3)", "Integer", u"3"_s);
    row("Sqrt(16) + Power(2, 10)", "Double", u"1028"_s);
    row("IfThen(2 > 1, 'sim', 'não')", "String", u"sim"_s);
    // Without its third argument, IfThen yields an empty text when the condition is false.
    row("IfThen(False, 'sim')", "String", QString());
    row("Ord('A') + Ord(True)", "Integer", u"66"_s);
    row("Chr(65) + Chr(231)", "String", u"Aç"_s);
    row("'x' + Chr(13) = 'x'#13", "Boolean", u"True"_s);
}

// Comparing the kind as well as the text matters because an Integer 9 and a Double 9 print alike.
void TestScript::expressions() {
    QFETCH(QString, expression);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    const Value result = evaluate(expression);
    QCOMPARE(kindName(result.kind()), kind);
    QCOMPARE(result.toText(), text);
}

// Rows that leave declarations and procedures empty are compiled from the handler alone. The
// caption is compared as text, so a row may assign a number to it.
void TestScript::statements_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("declarations");
    QTest::addColumn<QString>("procedures");
    QTest::addColumn<QString>("caption");
    QTest::newRow("if else")
        << u"begin if 2 > 3 then Label1.Caption := 'a' else Label1.Caption := 'b' end;"_s
        << QString() << QString() << u"b"_s;
    // 1 and 2 match the list, 3 and 4 the range, 5 and 6 fall to else, which spells "aabbcc". S is
    // used without a first assignment, which relies on a String variable starting empty.
    QTest::newRow("case with ranges and else")
        << u"var I: Integer; S: String;\nbegin\n  for I := 1 to 6 do\n    case I of\n      1, 2: S := S + 'a';\n      3..4: S := S + 'b';\n    else\n      S := S + 'c';\n    end;\n  Label1.Caption := S;\nend;"_s
        << QString() << QString() << u"aabbcc"_s;
    QTest::newRow("case of text")
        << u"begin case 'SP' of 'RJ': Label1.Caption := 1; 'SP': Label1.Caption := 2; end; end;"_s
        << QString() << QString() << u"2"_s;
    QTest::newRow("for downto")
        << u"var I: Integer; S: String;\nbegin for I := 3 downto 1 do S := S + IntToStr(I); Label1.Caption := S; end;"_s
        << QString() << QString() << u"321"_s;
    QTest::newRow("for that never runs")
        << u"var I: Integer;\nbegin I := 9; for I := 5 to 1 do Label1.Caption := 'x'; Label1.Caption := I; end;"_s
        << QString() << QString() << u"9"_s;
    // Even numbers go back to the loop test through continue, so the sum takes 1 + 3 + 5 + 7 = 16.
    // The loop ends at 9, the first odd number above 7.
    QTest::newRow("while with break and continue")
        << u"var I, Soma: Integer;\nbegin\n  while True do begin\n    I := I + 1;\n    if I mod 2 = 0 then continue;\n    if I > 7 then break;\n    Soma := Soma + I;\n  end;\n  Label1.Caption := Soma;\nend;"_s
        << QString() << QString() << u"16"_s;
    QTest::newRow("repeat until")
        << u"var I: Integer;\nbegin repeat I := I + 3; until I > 10; Label1.Caption := I; end;"_s
        << QString() << QString() << u"12"_s;
    QTest::newRow("exit leaves the handler")
        << u"begin Label1.Caption := 'antes'; exit; Label1.Caption := 'depois'; end;"_s << QString()
        << QString() << u"antes"_s;
    // Every nested call needs its own N and Result; if they were shared, the multiplication after
    // the inner call would use the wrong N. 10! is 3628800.
    QTest::newRow("functions, Result, recursion")
        << u"begin Label1.Caption := Fatorial(10); end;"_s << QString()
        << u"function Fatorial(N: Integer): Integer;\nbegin\n  if N <= 1 then Result := 1\n  else Result := N * Fatorial(N - 1);\nend;"_s
        << u"3628800"_s;
    // The three calls leave by three routes: Exit with a value, assignment to the function's name
    // followed by a bare exit, and Result at the end. Joined in order they give "-0+".
    QTest::newRow("function name as result, Exit(value)")
        << u"begin Label1.Caption := Sinal(-4) + Sinal(0) + Sinal(9); end;"_s << QString()
        << u"function Sinal(X: Double): String;\nbegin\n  if X < 0 then Exit('-');\n  if X = 0 then begin Sinal := '0'; exit; end;\n  Result := '+';\nend;"_s
        << u"-0+"_s;
    // Total refers to the caller's T, so two calls take it from 10 to 12.5 and then 15. The rate
    // comes from the shared declarations.
    QTest::newRow("var parameters and shared constants")
        << u"var T: Double;\nbegin T := 10; Somar(T, Taxa); Somar(T, Taxa); Label1.Caption := T; end;"_s
        << u"const Taxa = 2.5;\nvar Contador: Integer;"_s
        << u"procedure Somar(var Total: Double; const Quanto: Double);\nbegin Total := Total + Quanto; end;"_s
        << u"15"_s;
    // Each assignment converts to the declared type: 2.6 rounds to 3, 12.5 becomes "12,5", a third
    // keeps Currency's four decimals as "0,3333", and the text 'true' becomes True and picks "V".
    // The pieces are joined without separators.
    QTest::newRow("typed variables convert what they get")
        << u"var I: Integer; S: String; C: Currency; B: Boolean;\nbegin I := 2.6; S := 12.5; C := 1 / 3; B := 'true'; Label1.Caption := IntToStr(I) + S + FloatToStr(C) + IfThen(B, 'V', 'F'); end;"_s
        << QString() << QString() << u"312,50,3333V"_s;
    QTest::newRow("constants and initial values in a routine")
        << u"const Base = 100;\nvar Fator: Double = 1.5;\nbegin Label1.Caption := Base * Fator; end;"_s
        << QString() << QString() << u"150"_s;
    QTest::newRow("character of a text")
        << u"var S: String;\nbegin S := 'Folha'; Label1.Caption := S[1] + S[Length(S)]; end;"_s
        << QString() << QString() << u"Fa"_s;
    QTest::newRow("case-insensitive names, all comment forms")
        << u"VAR x: INTEGER; { chaves }\nBEGIN (* parênteses *) X := 4; // linha\n  label1.CAPTION := x; END;"_s
        << QString() << QString() << u"4"_s;
    // Run has already put the heading in front; this body ends without a semicolon after its last
    // end.
    QTest::newRow("a handler of only a block")
        << u"begin Label1.Caption := 'ok' end"_s << QString() << QString() << u"ok"_s;
    QTest::newRow("properties read back")
        << u"begin Label1.Font.Bold := True; Label1.Caption := IfThen(Label1.Font.Bold, 'N', 'n'); end;"_s
        << QString() << QString() << u"N"_s;
}

void TestScript::statements() {
    QFETCH(QString, body);
    QFETCH(QString, declarations);
    QFETCH(QString, procedures);
    QFETCH(QString, caption);
    QCOMPARE(Run(body, declarations, procedures).caption().toText(), caption);
}

// Expected line numbers are one more than the line in the body, because Run puts the heading
// first.
void TestScript::runTimeErrors_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("division by zero")
        << u"var A: Integer;\nbegin\n  A := 0;\n  Label1.Caption := 10 div A;\nend;"_s
        << u"Erro em Report.BeforePrint, linha 5: Divisão por zero"_s;
    QTest::newRow("float division by zero")
        << u"begin\n  Label1.Caption := 1 / 0;\nend;"_s
        << u"Erro em Report.BeforePrint, linha 3: Divisão por zero"_s;
    // Null is neither true nor false: a condition stops with an error instead of quietly taking
    // the else path.
    QTest::newRow("Null in a condition")
        << u"begin\n  if PipeMaster['DESCONTO'] then exit;\nend;"_s
        << u"Erro em Report.BeforePrint, linha 3: condição com valor Null; use VarIsNull para testá-lo"_s;
    QTest::newRow("Null into a typed variable")
        << u"var D: Double;\nbegin\n  D := PipeMaster['DESCONTO'];\nend;"_s
        << u"Erro em Report.BeforePrint, linha 4: Null não pode ser guardado numa variável deste tipo; use VarIsNull ou VarToStr"_s;
    QTest::newRow("text that is not a number")
        << u"begin\n  Label1.Caption := StrToInt('12a');\nend;"_s
        << u"Erro em Report.BeforePrint, linha 3: '12a' não é um inteiro válido"_s;
    QTest::newRow("a field the pipeline lacks")
        << u"begin\n  Label1.Caption := PipeMaster['NADA'];\nend;"_s
        << u"Erro em Report.BeforePrint, linha 3: o campo 'NADA' não existe"_s;
    QTest::newRow("character outside the text")
        << u"var S: String;\nbegin\n  S := 'ab';\n  Label1.Caption := S[3];\nend;"_s
        << u"Erro em Report.BeforePrint, linha 5: Índice 3 fora do texto de 2 caractere(s)"_s;
    // The text starts with 2 characters and doubles each time. After 19 rounds it has 1048576,
    // which is still allowed, and the next round passes the limit. The loop is thus ended by text
    // size after few steps.
    QTest::newRow("text growing without end")
        << u"var S: String;\nbegin\n  S := 'xx';\n  while True do\n    S := S + S;\nend;"_s
        << u"Erro em Report.BeforePrint, linha 6: Texto com mais de 1048576 caracteres"_s;
    QTest::newRow("invalid date") << u"begin\n  Label1.Caption := EncodeDate(2023, 2, 29);\nend;"_s
                                  << u"Erro em Report.BeforePrint, linha 3: Data inválida"_s;
}

void TestScript::runTimeErrors() {
    QFETCH(QString, body);
    QFETCH(QString, message);
    // The constructor has to throw. If it returns, QFAIL ends the row as a failure, so code that
    // wrongly runs to its end cannot pass.
    try {
        Run run(body);
        QFAIL("no error");
    } catch (const RunError& error) {
        QCOMPARE(error.message(), message);
    }
}

// These sources carry their own heading and go to compileProgram directly, so lines and columns
// count from the text as written, starting at 1.
void TestScript::compileErrors_data() {
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("message");
    // The position is that of the word found where the semicolon was expected, so the error points
    // at the line after the one that lacks it.
    QTest::newRow("missing semicolon")
        << u"BeforePrint"_s
        << u"procedure P;\nbegin\n  Label1.Caption := 'a'\n  Label1.Caption := 'b';\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 4, coluna 3: ';' esperado, mas encontrado 'Label1'"_s;
    QTest::newRow("unknown name")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  Label2.Caption := 'a';\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 3: Identificador desconhecido: Label2"_s;
    // The column is that of the component's name, not of the property, and the message shows the
    // property in lower case.
    QTest::newRow("unknown property")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  Label1.Legenda := 'a';\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 3: Label1 não tem a propriedade legenda"_s;
    // Column 21 is the opening quote: an unclosed text is reported where it starts, not where the
    // line ends.
    QTest::newRow("unclosed text")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  Label1.Caption := 'abc;\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 21: Texto não fechado"_s;
    QTest::newRow("unclosed comment")
        << u"BeforePrint"_s << u"procedure P;\nbegin { nada\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 2, coluna 7: Comentário não fechado"_s;
    QTest::newRow("assigning a constant")
        << u"BeforePrint"_s << u"procedure P;\nconst K = 1;\nbegin\n  K := 2;\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 4, coluna 3: Uma constante não pode receber valor"_s;
    QTest::newRow("wrong argument count")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  Label1.Caption := Copy('a');\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 21: Copy espera 2 a 3 argumento(s), recebeu 1"_s;
    QTest::newRow("expression as a statement")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  1 + 2;\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 3: Identificador esperado, mas encontrado uma constante"_s;
    QTest::newRow("a number where a variable is passed")
        << u"BeforePrint"_s
        << u"procedure P;\nvar A, D: Integer;\nbegin\n  DecodeDate(Now, A, 0, D);\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 4, coluna 22: Este argumento precisa ser uma variável"_s;
    // An OnCalc handler hands its result back through the parameter, so a heading without it is
    // refused at compile time, before any value is calculated.
    QTest::newRow("OnCalc heading without its parameter")
        << u"OnCalc"_s << u"procedure Variable1OnCalc;\nbegin\nend;"_s
        << u"Erro de compilação em Report.OnCalc, linha 1, coluna 1: O cabeçalho deve ser procedure Nome(var Value: Variant);"_s;
    QTest::newRow("statements the language refuses")
        << u"BeforePrint"_s << u"procedure P;\nbegin\n  with Label1 do Caption := 'x';\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 3: 'with' não é aceito"_s;
    QTest::newRow("unknown type")
        << u"BeforePrint"_s << u"procedure P;\nvar L: TStringList;\nbegin\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 2, coluna 8: Tipo desconhecido: TStringList"_s;
    // The parentheses start at column 21, so column 80 is the sixtieth. The compiler stops there
    // and does not descend into the remaining 340.
    QTest::newRow("deep nesting is refused, not a crash")
        << u"BeforePrint"_s
        << u"procedure P;\nbegin\n  Label1.Caption := "_s + QString(400, u'(') + u"1"_s +
               QString(400, u')') + u";\nend;"_s
        << u"Erro de compilação em Report.BeforePrint, linha 3, coluna 80: Aninhamento profundo demais"_s;
}

void TestScript::compileErrors() {
    QFETCH(QString, event);
    QFETCH(QString, source);
    QFETCH(QString, message);
    try {
        compileProgram({{u"Report"_s, event, source}}, names());
        QFAIL("compiled");
    } catch (const CompileError& error) {
        QCOMPARE(error.message(), message);
        QCOMPARE(error.component(), u"Report"_s);
    }
}

// Component and event come from the entry given to the compiler, not from the heading: the code
// named Variable1OnCalc belongs to Label1. Handlers keep the order of the entries.
void TestScript::handlersTakeTheirParameter() {
    const auto program = compileProgram(
        {{u"Label1"_s, u"OnCalc"_s,
          u"procedure Variable1OnCalc(var Value: Variant);\nbegin\n  Value := Value + PipeMaster['VALOR'];\nend;"_s},
         {u"Label1"_s, u"OnGetText"_s,
          u"procedure Label1GetText(var Text: String);\nbegin\n  Text := '[' + Text + ']';\nend;"_s}},
        names());
    TestHost host;
    Interpreter interpreter(*program, host);
    Value total = Value::real(0);
    // The handler reads and writes the caller's Value through the pointer, so a second run adds to
    // the first: 0 + 1500.5 + 1500.5 = 3001.
    interpreter.run(program->handlers[0], &total);
    interpreter.run(program->handlers[0], &total);
    QCOMPARE(total.toText(), u"3001"_s);
    Value text = Value::string(u"x"_s);
    interpreter.run(program->handlers[1], &text);
    QCOMPARE(text.toText(), u"[x]"_s);
    QCOMPARE(int(program->handlers[0].event), int(EventKind::OnCalc));
    QCOMPARE(program->handlers[1].component, int(LabelSlot));
}

// Two runs without a reset go from 10 to 15 to 20. After resetGlobals the variable is back at 10,
// and one run gives 15 again.
void TestScript::sharedVariablesLastTheRunAndResetAgain() {
    const auto program = compileProgram(
        {{u"Global"_s, u"Declarations"_s, u"var Contador: Integer = 10;\nconst Passo = 5;"_s},
         {u"Report"_s, u"BeforePrint"_s,
          u"procedure P;\nbegin\n  Contador := Contador + Passo;\n  Label1.Caption := Contador;\nend;"_s}},
        names());
    TestHost host;
    Interpreter interpreter(*program, host);
    interpreter.resetGlobals();
    interpreter.run(program->handlers[0], nullptr);
    interpreter.run(program->handlers[0], nullptr);
    QCOMPARE(host.properties.at({LabelSlot, Prop::Caption}).toText(), u"20"_s);
    interpreter.resetGlobals();
    interpreter.run(program->handlers[0], nullptr);
    QCOMPARE(host.properties.at({LabelSlot, Prop::Caption}).toText(), u"15"_s);
}

// The loop reads the field a thousand times, 1000 * 1500.5 = 1500500, but from one place in the
// code. The position stored for that place makes a single search enough.
void TestScript::fieldsAreFoundOncePerCallSite() {
    Run run(
        u"var I: Integer; S: Double;\nbegin\n  for I := 1 to 1000 do S := S + PipeMaster['VALOR'];\n  Label1.Caption := S;\nend;"_s);
    QCOMPARE(run.caption().toText(), u"1500500"_s);
    QCOMPARE(run.host.fieldLookups, 1);
}

void TestScript::runawayCodeStopsNamingHandlerAndLine() {
    // The first number limits the steps, the second the depth of nested calls. Both are small so
    // that endless code ends quickly.
    const Limits limits{10'000, 16};
    try {
        Run(u"begin\n  Label1.Caption := 'a';\n  while 1 = 1 do\n    Label1.Caption := 'b';\nend;"_s,
            {}, {}, limits);
        QFAIL("no error");
    } catch (const RunError& error) {
        QVERIFY2(
            error.message().startsWith(
                u"Erro em Report.BeforePrint, linha 5: o código passou do limite de 10000 passos"_s),
            qPrintable(error.message()));
        QCOMPARE(error.line(), 5);
    }
    try {
        Run(u"begin\n  Label1.Caption := Sem(1);\nend;"_s, {},
            u"function Sem(N: Integer): Integer;\nbegin\n  Result := Sem(N + 1);\nend;"_s, limits);
        QFAIL("no error");
    } catch (const RunError& error) {
        QCOMPARE(
            error.message(),
            u"Erro em Global.Procedures, linha 3 (chamada por Report.BeforePrint): chamadas aninhadas demais (limite de 16)"_s);
        QCOMPARE(error.handler(), u"Report.BeforePrint"_s);
    }
    try {
        // A loop with an empty body has no statement inside to count, so the loop itself must use
        // up steps or it would run forever.
        Run(u"begin\n  repeat until False;\nend;"_s, {}, {}, limits);
        QFAIL("no error");
    } catch (const RunError& error) {
        QCOMPARE(error.line(), 3);
    }
}

// DecodeDate fills the three variables passed to it, and Inc and Dec change N in place: 5 + 1 + 10
// - 2 = 14.
void TestScript::builtinsWithReferenceArguments() {
    Run run(
        u"var A, M, D: Integer; N: Integer;\nbegin\n  DecodeDate(EncodeDate(2026, 12, 17), A, M, D);\n  N := 5; Inc(N); Inc(N, 10); Dec(N, 2);\n  Label1.Caption := IntToStr(D) + '/' + IntToStr(M) + '/' + IntToStr(A) + ' ' + IntToStr(N);\nend;"_s);
    QCOMPARE(run.caption().toText(), u"17/12/2026 14"_s);
    // A property cannot be passed by reference, as its value lives in the host and not in a
    // variable. The compiler refuses it before anything runs.
    QVERIFY_THROWS_EXCEPTION(CompileError, Run(u"begin Inc(Label1.Caption); end;"_s));
}

// Clear and Add go through callLines, while Count is read as a property, so this checks that both
// see the same memo.
void TestScript::memoLinesAndMessages() {
    Run run(
        u"begin\n  Memo1.Lines.Clear;\n  Memo1.Lines.Add('um');\n  Memo1.Lines.Add(2);\n  Label1.Caption := Memo1.Lines.Count;\n  ShowMessage('feito');\nend;"_s);
    QCOMPARE(run.host.memo, QStringList({u"um"_s, u"2"_s}));
    QCOMPARE(run.caption().toText(), u"2"_s);
    QCOMPARE(run.host.messages, QStringList{u"feito"_s});
}

// No application object is created; the interpreter and this host need neither an event loop nor
// fonts. The .moc include after it is required because the Q_OBJECT class is defined in a source
// file.
QTEST_APPLESS_MAIN(TestScript)
#include "tst_script.moc"
