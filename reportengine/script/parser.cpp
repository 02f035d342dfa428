/*
 * Turns Pascal-like script source into a syntax tree in one pass, by recursive descent. The Lexer
 * cuts the text into tokens on demand. The Parser holds one current token and picks its next rule
 * by looking at it, so a rule tests the token first and consumes it afterwards. Statement rules
 * call expression rules, which call one another in order of operator precedence, and each returns
 * an owned node that its caller hangs in the tree. Names are stored as written and not looked up,
 * apart from type names. The first fault throws a SyntaxError that ends the whole parse; there is
 * no recovery.
 */
#include "reportengine/script/parser.h"

#include <QHash>
#include <QSet>

namespace reportengine::script {

using namespace Qt::StringLiterals;

namespace {

// Counts active calls of statement(), expression() and factor() together, not source brackets. In
// `x := (((1)))` directly inside a routine's block, the statement takes one level, the outer
// expression and factor two, and each bracket pair two more. So 58 pairs reach 119 and pass, while
// 59 reach 121 and fail.
constexpr int maxNesting = 120;

enum class TokenKind { Identifier, Integer, Float, String, Symbol, End };

// Value is filled for numbers and strings. A token at the end of the text keeps the default kind
// End, and its position is where the text stopped.
struct Token {
    TokenKind kind = TokenKind::End;
    QString text; // identifiers in lower case; symbols as written
    QString spelling;
    Value value;
    int line = 1;
    int column = 1;
};

// Words that identifier() refuses, in lower case to match Token::text. Some, such as `with` and
// `record`, have no rule in the grammar but still cannot be used as names. `exit`, `break` and
// `continue` are absent, so statement() has to recognise them by itself.
const QSet<QString>& reservedWords() {
    static const QSet<QString> words = {
        u"and"_s,    u"array"_s, u"begin"_s, u"case"_s,    u"const"_s,     u"div"_s,    u"do"_s,
        u"downto"_s, u"else"_s,  u"end"_s,   u"for"_s,     u"function"_s,  u"if"_s,     u"in"_s,
        u"mod"_s,    u"not"_s,   u"of"_s,    u"or"_s,      u"procedure"_s, u"repeat"_s, u"then"_s,
        u"to"_s,     u"until"_s, u"var"_s,   u"while"_s,   u"xor"_s,       u"with"_s,   u"type"_s,
        u"record"_s, u"class"_s, u"try"_s,   u"except"_s,  u"finally"_s,   u"raise"_s,  u"goto"_s,
        u"label"_s,  u"uses"_s,  u"unit"_s,  u"program"_s, u"out"_s,
    };
    return words;
}

bool isIdentifierStart(QChar c) {
    return c == u'_' || c.isLetter();
}

bool isIdentifierPart(QChar c) {
    return c == u'_' || c.isLetterOrNumber();
}

// Keeps a reference to the source, not a copy, so the string must outlive the lexer. Position,
// line and line start move together through advance(); changing m_pos directly would put later
// error positions wrong.
class Lexer {
public:
    explicit Lexer(const QString& source) : m_source(source) {}

    // The first character decides which reader runs, and the position is taken before it, so a
    // token is placed at its start. Once the source is used up, further calls keep returning End.
    Token next() {
        skipBlanksAndComments();
        Token token;
        token.line = m_line;
        token.column = column();
        if (m_pos >= m_source.size())
            return token;
        const QChar c = m_source.at(m_pos);
        if (isIdentifierStart(c))
            readIdentifier(token);
        else if (c.isDigit() ||
                 (c == u'$' && m_pos + 1 < m_source.size() && isHex(m_source.at(m_pos + 1))))
            readNumber(token);
        else if (c == u'\'' || c == u'#')
            readString(token);
        else
            readSymbol(token);
        return token;
    }

private:
    [[noreturn]] void fail(const QString& message, int line, int col) const {
        throw SyntaxError{line, col, message};
    }
    // Columns are 1-based and count QChar units, so a tab is one column and a character outside
    // the basic plane is two.
    int column() const { return int(m_pos - m_lineStart) + 1; }
    // Reading past the end gives a null character, which matches no digit, quote or symbol. This
    // lets the readers look one or two places ahead without a bounds check.
    QChar at(qsizetype pos) const { return pos < m_source.size() ? m_source.at(pos) : QChar(); }
    static bool isHex(QChar c) {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    }

    // Needs m_pos to be inside the source. The newline itself still belongs to the line it ends;
    // the next line starts one place after it.
    void advance() {
        if (m_source.at(m_pos) == u'\n') {
            ++m_line;
            m_lineStart = m_pos + 1;
        }
        ++m_pos;
    }

    // Leaves the position just after the closing mark. Comments do not nest, as the first closing
    // mark ends them. The line and column passed in are those of the opening mark, so an unclosed
    // comment is reported where it began and not at the end of the text.
    void skipUntil(QStringView close, int line, int col) {
        while (m_pos < m_source.size()) {
            if (QStringView(m_source).mid(m_pos).startsWith(close)) {
                for (qsizetype i = 0; i < close.size(); ++i)
                    advance();
                return;
            }
            advance();
        }
        fail(QStringLiteral("Comentário não fechado"), line, col);
    }

    // Loops because blanks and comments may follow one another in any mix. A `//` comment stops
    // before its newline, which the next turn then takes as a blank.
    void skipBlanksAndComments() {
        while (m_pos < m_source.size()) {
            const QChar c = m_source.at(m_pos);
            const int line = m_line, col = column();
            if (c.isSpace()) {
                advance();
            } else if (c == u'/' && at(m_pos + 1) == u'/') {
                while (m_pos < m_source.size() && m_source.at(m_pos) != u'\n')
                    advance();
            } else if (c == u'{') {
                advance();
                skipUntil(u"}", line, col);
            } else if (c == u'(' && at(m_pos + 1) == u'*') {
                // Both opening characters are passed before the search starts; otherwise the star
                // in `(*)` could also serve as the start of the closing mark.
                advance();
                advance();
                skipUntil(u"*)", line, col);
            } else {
                return;
            }
        }
    }

    // Keeps two forms: the spelling for names and messages, and the lower-case text for comparing
    // words, which makes keywords case-insensitive.
    void readIdentifier(Token& token) {
        const qsizetype start = m_pos;
        while (m_pos < m_source.size() && isIdentifierPart(m_source.at(m_pos)))
            advance();
        token.kind = TokenKind::Identifier;
        token.spelling = m_source.mid(start, m_pos - start);
        token.text = token.spelling.toLower();
    }

    void readNumber(Token& token) {
        const qsizetype start = m_pos;
        bool ok = false;
        if (m_source.at(m_pos) == u'$') {
            advance();
            while (m_pos < m_source.size() && isHex(m_source.at(m_pos)))
                advance();
            // The digits are read as unsigned 64-bit and then cast, so $FFFFFFFFFFFFFFFF gives -1.
            // A value needing more than 64 bits is an invalid number.
            token.kind = TokenKind::Integer;
            token.value = Value::integer(
                qint64(m_source.mid(start + 1, m_pos - start - 1).toULongLong(&ok, 16)));
        } else {
            while (at(m_pos).isDigit())
                advance();
            bool isFloat = false;
            // A dot belongs to the number just when a digit follows it. That keeps the case label
            // `1..5` as the three tokens 1, `..` and 5.
            if (at(m_pos) == u'.' && at(m_pos + 1).isDigit()) {
                isFloat = true;
                advance();
                while (at(m_pos).isDigit())
                    advance();
            }
            // An `e` starts an exponent just when a digit, or a sign and a digit, follows. The two
            // advances pass the `e` and the sign or first digit, and the loop takes what is left:
            // in `2e-10` they pass `e-`, then the loop reads 10.
            if (at(m_pos).toLower() == u'e' &&
                (at(m_pos + 1).isDigit() ||
                 ((at(m_pos + 1) == u'+' || at(m_pos + 1) == u'-') && at(m_pos + 2).isDigit()))) {
                isFloat = true;
                advance();
                advance();
                while (at(m_pos).isDigit())
                    advance();
            }
            const QString text = m_source.mid(start, m_pos - start);
            if (isFloat) {
                token.kind = TokenKind::Float;
                const double d = text.toDouble(&ok);
                // A literal beyond the range of a double, such as 1e999, is refused instead of
                // becoming infinity.
                ok = ok && std::isfinite(d);
                token.value = Value::real(d);
            } else {
                token.kind = TokenKind::Integer;
                const qint64 i = text.toLongLong(&ok);
                // A whole number too large for qint64 is kept as a real: 9223372036854775807 stays
                // an integer, while 9223372036854775808 becomes a double. As the minus sign is a
                // separate operator, -9223372036854775808 is a negated real too.
                token.value = ok ? Value::integer(i) : Value::real(text.toDouble());
                ok = ok || std::isfinite(text.toDouble());
                if (!ok)
                    token.kind = TokenKind::Float;
            }
        }
        if (!ok)
            fail(QStringLiteral("Número inválido"), token.line, token.column);
        token.spelling = m_source.mid(start, m_pos - start);
    }

    // 'text', with '' for a quote, and #13 or #$0D character codes, in any run.
    void readString(Token& token) {
        QString out;
        // Quoted pieces and character codes that touch are joined into one token: `'a'#13'b'`
        // gives three characters. A blank between the pieces ends the token.
        while (m_pos < m_source.size()) {
            const QChar c = m_source.at(m_pos);
            if (c == u'\'') {
                advance();
                for (;;) {
                    // A quoted piece cannot run over a line end, so a missing quote is reported at
                    // the start of its own string instead of swallowing the lines below.
                    if (m_pos >= m_source.size() || m_source.at(m_pos) == u'\n')
                        fail(QStringLiteral("Texto não fechado"), token.line, token.column);
                    if (m_source.at(m_pos) == u'\'') {
                        advance();
                        // After a quote, a second one means a literal quote and falls through to
                        // be appended; anything else closes the piece. `'it''s'` therefore gives
                        // it's.
                        if (at(m_pos) != u'\'')
                            break;
                    }
                    out += m_source.at(m_pos);
                    advance();
                }
            } else if (c == u'#') {
                advance();
                const qsizetype start = m_pos;
                const bool hex = at(m_pos) == u'$';
                if (hex)
                    advance();
                while (hex ? isHex(at(m_pos)) : at(m_pos).isDigit())
                    advance();
                bool ok = false;
                const uint code = m_source.mid(start + (hex ? 1 : 0), m_pos - start - (hex ? 1 : 0))
                                      .toUInt(&ok, hex ? 16 : 10);
                // The limit keeps the code within one 16-bit QChar. A `#` with no digits after it
                // fails here as well, because converting an empty text reports failure.
                if (!ok || code > 0xFFFF)
                    fail(QStringLiteral("Código de caractere inválido"), m_line, column());
                out += QChar(char16_t(code));
            } else {
                break;
            }
        }
        token.kind = TokenKind::String;
        token.value = Value::string(out);
    }

    void readSymbol(Token& token) {
        // Two-character symbols are tried first; otherwise `:=` would come out as `:` followed by
        // `=`.
        static const QStringView pairs[] = {u":=", u"<=", u">=", u"<>", u".."};
        token.kind = TokenKind::Symbol;
        for (QStringView pair : pairs) {
            if (QStringView(m_source).mid(m_pos).startsWith(pair)) {
                token.text = pair.toString();
                advance();
                advance();
                return;
            }
        }
        const QChar c = m_source.at(m_pos);
        if (!QStringView(u"+-*/=<>()[],;:.^@").contains(c))
            fail(QStringLiteral("Caractere inesperado: '%1'").arg(c), token.line, token.column);
        token.text = QString(c);
        advance();
    }

    const QString& m_source;
    qsizetype m_pos = 0;
    qsizetype m_lineStart = 0;
    int m_line = 1;
};

// Each rule starts with m_token on its first token and leaves it on the first token it did not
// use. Nodes are owned through NodePtr, so the exception of a failed parse frees the partial tree.
class Parser {
public:
    // The first token is read here so that the rules have something to test. Bad characters at the
    // start of the source therefore throw from the constructor.
    explicit Parser(const QString& source) : m_lexer(source) { m_token = m_lexer.next(); }

    // Declarations and Procedures take any number of items, including none, up to the end of the
    // text. A Handler must hold exactly one routine with nothing after it.
    ParsedUnit unit(UnitKind kind) {
        ParsedUnit out;
        switch (kind) {
        case UnitKind::Declarations:
            while (m_token.kind != TokenKind::End) {
                if (!declarationSection(out.declarations))
                    fail(QStringLiteral("'var' ou 'const' esperado"));
            }
            break;
        case UnitKind::Procedures:
            while (m_token.kind != TokenKind::End) {
                if (!isWord(u"procedure") && !isWord(u"function"))
                    fail(QStringLiteral("'procedure' ou 'function' esperado"));
                out.routines.push_back(routine());
            }
            break;
        case UnitKind::Handler:
            out.routines.push_back(handler());
            if (m_token.kind != TokenKind::End)
                fail(QStringLiteral("Texto depois do fim da rotina"));
            break;
        }
        return out;
    }

private:
    // Reports at the current token, so a check has to run before that token is consumed, or the
    // position will be one token late.
    [[noreturn]] void fail(const QString& message) const {
        throw SyntaxError{m_token.line, m_token.column, message};
    }
    [[noreturn]] void expected(const QString& what) const {
        fail(QStringLiteral("%1 esperado, mas encontrado %2").arg(what, describe(m_token)));
    }
    static QString describe(const Token& token) {
        switch (token.kind) {
        case TokenKind::End:
            return QStringLiteral("fim do texto");
        case TokenKind::Identifier:
            return u'\'' + token.spelling + u'\'';
        case TokenKind::Symbol:
            return u'\'' + token.text + u'\'';
        default:
            return QStringLiteral("uma constante");
        }
    }

    bool isWord(QStringView word) const {
        return m_token.kind == TokenKind::Identifier && m_token.text == word;
    }
    bool isSymbol(QStringView symbol) const {
        return m_token.kind == TokenKind::Symbol && m_token.text == symbol;
    }
    void advance() { m_token = m_lexer.next(); }
    bool acceptWord(QStringView word) {
        if (!isWord(word))
            return false;
        advance();
        return true;
    }
    bool acceptSymbol(QStringView symbol) {
        if (!isSymbol(symbol))
            return false;
        advance();
        return true;
    }
    void expectWord(QStringView word) {
        if (!acceptWord(word))
            expected(u'\'' + word.toString() + u'\'');
    }
    void expectSymbol(QStringView symbol) {
        if (!acceptSymbol(symbol))
            expected(u'\'' + symbol.toString() + u'\'');
    }
    // Returns the name with the case the user wrote, so whoever compares names must deal with
    // case, as typeFromName() does.
    QString identifier() {
        if (m_token.kind != TokenKind::Identifier || reservedWords().contains(m_token.text))
            expected(QStringLiteral("Identificador"));
        QString name = m_token.spelling;
        advance();
        return name;
    }

    // Stamps the node with the position of the current token. Rules create their node before
    // calling advance(), so that it points at the keyword or operator and not at what follows.
    NodePtr node(NodeKind kind) const {
        auto out = std::make_unique<Node>();
        out->kind = kind;
        out->line = m_token.line;
        out->column = m_token.column;
        return out;
    }

    // Bounds the parser's recursion, and so the interpreter's.
    struct Depth {
        // A guard placed on the stack of each recursive rule. If the limit is hit, the destructor
        // does not run and the count stays one too high, which does no harm since the exception
        // ends this parser's use.
        explicit Depth(Parser& parser) : m_parser(parser) {
            if (++m_parser.m_depth > maxNesting)
                m_parser.fail(QStringLiteral("Aninhamento profundo demais"));
        }
        ~Depth() { --m_parser.m_depth; }
        Parser& m_parser;
    };

    TypeKind typeName() {
        // Copied before identifier() moves on, so that an unknown type is reported at its own
        // name.
        const Token at = m_token;
        if (isWord(u"array"))
            fail(QStringLiteral("Vetores não são aceitos"));
        const QString name = identifier();
        TypeKind type = TypeKind::Variant;
        if (!typeFromName(name, type))
            throw SyntaxError{at.line, at.column,
                              QStringLiteral("Tipo desconhecido: %1").arg(name)};
        return type;
    }

    // Returns false without consuming anything when the current word opens no section, which lets
    // callers use it as a loop condition. After `var` or `const` at least one entry is required,
    // and entries go on until a reserved word such as `begin` or a token that is not a name.
    bool declarationSection(std::vector<Declaration>& into) {
        if (acceptWord(u"var")) {
            do {
                variableGroup(into);
            } while (m_token.kind == TokenKind::Identifier &&
                     !reservedWords().contains(m_token.text));
            return true;
        }
        if (acceptWord(u"const")) {
            do {
                Declaration constant;
                constant.line = m_token.line;
                constant.column = m_token.column;
                constant.name = identifier();
                constant.isConst = true;
                if (acceptSymbol(u":"))
                    constant.type = typeName();
                expectSymbol(u"=");
                constant.initial = expression();
                expectSymbol(u";");
                into.push_back(std::move(constant));
            } while (m_token.kind == TokenKind::Identifier &&
                     !reservedWords().contains(m_token.text));
            return true;
        }
        return false;
    }

    // The type comes after the names, so they wait in a group until it is known: `a, b: Integer;`
    // gives two declarations of the same type, each with the position of its own name.
    void variableGroup(std::vector<Declaration>& into) {
        std::vector<Declaration> group;
        do {
            Declaration variable;
            variable.line = m_token.line;
            variable.column = m_token.column;
            variable.name = identifier();
            group.push_back(std::move(variable));
        } while (acceptSymbol(u","));
        expectSymbol(u":");
        const TypeKind type = typeName();
        NodePtr initial;
        if (acceptSymbol(u"=")) {
            // One initial expression has one owner, so it cannot be shared by several names. This
            // check is also what makes the move inside the loop below correct: with more than one
            // name, the pointer moved is null.
            if (group.size() != 1)
                fail(QStringLiteral("Só uma variável pode ter valor inicial"));
            initial = expression();
        }
        expectSymbol(u";");
        for (Declaration& variable : group) {
            variable.type = type;
            variable.initial = std::move(initial);
            into.push_back(std::move(variable));
        }
    }

    // Both no brackets and empty brackets give an empty list. `a, b: Integer; var c` gives a and b
    // as Integer by value and c as Variant by reference.
    std::vector<Parameter> parameters() {
        std::vector<Parameter> out;
        if (!acceptSymbol(u"("))
            return out;
        if (acceptSymbol(u")"))
            return out;
        do {
            const bool byReference = acceptWord(u"var") || acceptWord(u"out");
            // `const` is accepted but leaves no mark in the tree, so such a parameter looks the
            // same as a plain one.
            if (!byReference)
                acceptWord(u"const");
            std::vector<Parameter> group;
            do {
                group.push_back({identifier(), TypeKind::Variant, byReference});
            } while (acceptSymbol(u","));
            if (acceptSymbol(u":")) {
                const TypeKind type = typeName();
                for (Parameter& each : group)
                    each.type = type;
            }
            out.insert(out.end(), group.begin(), group.end());
        } while (acceptSymbol(u";"));
        expectSymbol(u")");
        return out;
    }

    // The caller must have checked that the current word is `procedure` or `function`, as it is
    // skipped here without a test. A function must state its result type.
    std::unique_ptr<Routine> routine() {
        auto out = std::make_unique<Routine>();
        out->line = m_token.line;
        out->column = m_token.column;
        out->isFunction = isWord(u"function");
        advance();
        out->name = identifier();
        if (isSymbol(u"."))
            fail(QStringLiteral("Métodos de classe não são aceitos"));
        out->parameters = parameters();
        if (out->isFunction) {
            expectSymbol(u":");
            out->resultType = typeName();
        }
        expectSymbol(u";");
        routineBody(*out);
        return out;
    }

    // A handler is one routine; a bare block with no heading is taken too.
    std::unique_ptr<Routine> handler() {
        if (isWord(u"procedure") || isWord(u"function"))
            return routine();
        auto out = std::make_unique<Routine>();
        out->line = m_token.line;
        out->column = m_token.column;
        // Without a heading, the routine has no name or parameters taken from the source, though
        // `var` and `const` sections may still come before `begin`.
        routineBody(*out);
        return out;
    }

    void routineBody(Routine& routine) {
        while (declarationSection(routine.declarations)) {
        }
        // Tested ahead of `begin` so that a nested routine gets a message of its own rather than
        // the general one.
        if (isWord(u"procedure") || isWord(u"function"))
            fail(QStringLiteral(
                "Rotinas dentro de rotinas não são aceitas; use as Procedures globais"));
        if (!isWord(u"begin"))
            expected(QStringLiteral("'begin'"));
        routine.body = compound();
        // The semicolon after the last `end` is optional, so both `end` and `end;` close a
        // routine.
        acceptSymbol(u";");
    }

    NodePtr compound() {
        NodePtr out = node(NodeKind::Compound);
        expectWord(u"begin");
        statementList(*out, u"end");
        expectWord(u"end");
        return out;
    }

    // The closing word is left for the caller to consume. A semicolon before it yields a last
    // Empty node: `begin a; b; end` has three kids. Each further turn has consumed a semicolon, so
    // the loop cannot stand still.
    void statementList(Node& into, QStringView end) {
        for (;;) {
            into.kids.push_back(statement());
            if (acceptSymbol(u";"))
                continue;
            if (isWord(end))
                return;
            expected(QStringLiteral("';'"));
        }
    }

    NodePtr statement() {
        const Depth depth(*this);
        if (isWord(u"begin"))
            return compound();
        if (isWord(u"if"))
            return ifStatement();
        if (isWord(u"case"))
            return caseStatement();
        if (isWord(u"for"))
            return forStatement();
        if (isWord(u"while")) {
            NodePtr out = node(NodeKind::While);
            advance();
            out->kids.push_back(expression());
            expectWord(u"do");
            out->kids.push_back(statement());
            return out;
        }
        if (isWord(u"repeat")) {
            NodePtr out = node(NodeKind::Repeat);
            advance();
            NodePtr body = node(NodeKind::Compound);
            statementList(*body, u"until");
            expectWord(u"until");
            // The condition is stored first and the body second, the same layout as While,
            // although the source has them the other way round.
            out->kids.push_back(expression());
            out->kids.push_back(std::move(body));
            return out;
        }
        // Must come before the designator below; since these words are not reserved, they would
        // otherwise be read as ordinary names.
        if (isWord(u"exit") || isWord(u"break") || isWord(u"continue"))
            return jump();
        // The word is not consumed, so the caller judges whether it may stand here: `end` closes a
        // list, while a stray `then` makes statementList() ask for a semicolon. `not` goes on to
        // designator(), which refuses it.
        if (m_token.kind == TokenKind::Identifier && reservedWords().contains(m_token.text) &&
            !isWord(u"not")) {
            if (isWord(u"with") || isWord(u"try") || isWord(u"raise") || isWord(u"goto"))
                fail(QStringLiteral("'%1' não é aceito").arg(m_token.spelling));
            return node(NodeKind::Empty); // an empty statement before end, until, else
        }
        if (isSymbol(u";"))
            return node(NodeKind::Empty);
        // An assignment and a call both begin with a designator, so it is read first and the token
        // after it decides. Without `:=` it becomes a CallStatement, even if it is a bare name.
        NodePtr target = designator();
        if (isSymbol(u":=")) {
            NodePtr out = node(NodeKind::Assign);
            advance();
            // The node was created on `:=`; it takes the target's position instead, which matters
            // when the target is on an earlier line.
            out->line = target->line;
            out->column = target->column;
            out->kids.push_back(std::move(target));
            out->kids.push_back(expression());
            return out;
        }
        NodePtr out = node(NodeKind::CallStatement);
        out->line = target->line;
        out->column = target->column;
        out->kids.push_back(std::move(target));
        return out;
    }

    NodePtr jump() {
        NodePtr out = node(isWord(u"exit")    ? NodeKind::Exit
                           : isWord(u"break") ? NodeKind::Break
                                              : NodeKind::Continue);
        advance();
        // `exit` may carry a result value as its one kid; `exit` and `exit()` have none. For
        // `break` and `continue` a bracket is left unread and fails in the caller.
        if (out->kind == NodeKind::Exit && acceptSymbol(u"(")) {
            if (!isSymbol(u")"))
                out->kids.push_back(expression());
            expectSymbol(u")");
        }
        return out;
    }

    NodePtr ifStatement() {
        NodePtr out = node(NodeKind::If);
        advance();
        out->kids.push_back(expression());
        expectWord(u"then");
        out->kids.push_back(statement());
        // An `else` goes to the nearest `if`, because the inner call sees it first. In a case
        // branch, a semicolon decides: `1: if a then b; else c` gives the `else` to the case.
        if (acceptWord(u"else"))
            out->kids.push_back(statement());
        return out;
    }

    // The first kid is the selector, then come the branches, then the optional `else` block. A
    // branch keeps its statement first and its labels after: `1, 3..5: x` is stored as x, 1 and
    // the range 3 to 5.
    NodePtr caseStatement() {
        NodePtr out = node(NodeKind::Case);
        advance();
        out->kids.push_back(expression());
        expectWord(u"of");
        while (!isWord(u"else") && !isWord(u"end")) {
            NodePtr branch = node(NodeKind::CaseBranch);
            std::vector<NodePtr> labels;
            do {
                NodePtr label = expression();
                if (isSymbol(u"..")) {
                    NodePtr range = node(NodeKind::Binary);
                    advance();
                    // Marks a label range, setting this Binary node apart from those made by
                    // binary(), whose op comes from BinaryOp.
                    range->op = -1;
                    range->kids.push_back(std::move(label));
                    range->kids.push_back(expression());
                    label = std::move(range);
                }
                labels.push_back(std::move(label));
            } while (acceptSymbol(u","));
            expectSymbol(u":");
            branch->kids.push_back(statement());
            for (NodePtr& label : labels)
                branch->kids.push_back(std::move(label));
            out->kids.push_back(std::move(branch));
            // Without a semicolon no further branch may follow, so what comes next must be `else`
            // or `end`.
            if (!acceptSymbol(u";"))
                break;
        }
        if (isWord(u"else")) {
            NodePtr otherwise = node(NodeKind::Compound);
            advance();
            // Tells the `else` block apart from the CaseBranch kids before it; it is the last kid
            // when present.
            otherwise->op = 1;
            statementList(*otherwise, u"end");
            out->kids.push_back(std::move(otherwise));
        }
        expectWord(u"end");
        return out;
    }

    // The kids are the variable, the start, the limit and the body, in that order, and op 1 means
    // counting down. The variable must be a plain name, so `a.b` or `a[1]` fails at the missing
    // `:=`.
    NodePtr forStatement() {
        NodePtr out = node(NodeKind::For);
        advance();
        NodePtr variable = node(NodeKind::Name);
        variable->text = identifier();
        out->kids.push_back(std::move(variable));
        expectSymbol(u":=");
        out->kids.push_back(expression());
        if (acceptWord(u"downto"))
            out->op = 1;
        else
            expectWord(u"to");
        out->kids.push_back(expression());
        expectWord(u"do");
        out->kids.push_back(statement());
        return out;
    }

    // Relations bind loosest and one is allowed per level. `a > 0 and b > 0` reads as a > (0 and
    // b) and then fails at the second `>`, so comparisons joined by `and` or `or` need brackets.
    NodePtr expression() {
        const Depth depth(*this);
        NodePtr left = simpleExpression();
        static const QHash<QString, BinaryOp> relations = {
            {u"="_s, BinaryOp::Eq},  {u"<>"_s, BinaryOp::Ne}, {u"<"_s, BinaryOp::Lt},
            {u"<="_s, BinaryOp::Le}, {u">"_s, BinaryOp::Gt},  {u">="_s, BinaryOp::Ge}};
        if (m_token.kind == TokenKind::Symbol && relations.contains(m_token.text))
            return binary(std::move(left), relations.value(m_token.text),
                          &Parser::simpleExpression);
        if (isWord(u"in"))
            fail(QStringLiteral("Conjuntos não são aceitos"));
        return left;
    }

    // Expects the operator as the current token and the left side already parsed. The operand rule
    // passed in is one that binds tighter, which makes chains group to the left: `10 - 4 - 3` is
    // (10 - 4) - 3, giving 3.
    NodePtr binary(NodePtr left, BinaryOp op, NodePtr (Parser::*operand)()) {
        NodePtr out = node(NodeKind::Binary);
        advance();
        out->op = int(op);
        out->kids.push_back(std::move(left));
        out->kids.push_back((this->*operand)());
        return out;
    }

    NodePtr simpleExpression() {
        NodePtr left = term();
        for (;;) {
            if (isSymbol(u"+"))
                left = binary(std::move(left), BinaryOp::Add, &Parser::term);
            else if (isSymbol(u"-"))
                left = binary(std::move(left), BinaryOp::Sub, &Parser::term);
            else if (isWord(u"or"))
                left = binary(std::move(left), BinaryOp::Or, &Parser::term);
            else if (isWord(u"xor"))
                left = binary(std::move(left), BinaryOp::Xor, &Parser::term);
            else
                return left;
        }
    }

    // `and` binds like `*`, while `or` and `xor` bind like `+`, so `a or b and c` reads as a or (b
    // and c).
    NodePtr term() {
        NodePtr left = factor();
        for (;;) {
            if (isSymbol(u"*"))
                left = binary(std::move(left), BinaryOp::Mul, &Parser::factor);
            else if (isSymbol(u"/"))
                left = binary(std::move(left), BinaryOp::Div, &Parser::factor);
            else if (isWord(u"div"))
                left = binary(std::move(left), BinaryOp::IntDiv, &Parser::factor);
            else if (isWord(u"mod"))
                left = binary(std::move(left), BinaryOp::Mod, &Parser::factor);
            else if (isWord(u"and"))
                left = binary(std::move(left), BinaryOp::And, &Parser::factor);
            else
                return left;
        }
    }

    NodePtr factor() {
        const Depth depth(*this);
        switch (m_token.kind) {
        case TokenKind::Integer:
        case TokenKind::Float:
        case TokenKind::String: {
            NodePtr out = node(NodeKind::Literal);
            out->value = m_token.value;
            advance();
            return out;
        }
        case TokenKind::End:
            fail(QStringLiteral("Expressão esperada, mas encontrado %1").arg(describe(m_token)));
        default:
            break;
        }
        if (isSymbol(u"(")) {
            advance();
            NodePtr inner = expression();
            expectSymbol(u")");
            // Brackets leave no node of their own; the shape of the tree already holds the
            // grouping.
            return inner;
        }
        if (isWord(u"not") || isSymbol(u"-") || isSymbol(u"+")) {
            NodePtr out = node(NodeKind::Unary);
            // The op is 0 for minus, 1 for `not` and 2 for plus. The operand is a single factor,
            // so signs and `not` bind tightest: `-a * b` is (-a) * b, and `not a = b` is (not a) =
            // b.
            out->op = isWord(u"not") ? 1 : isSymbol(u"-") ? 0 : 2;
            advance();
            out->kids.push_back(factor());
            return out;
        }
        if (m_token.kind == TokenKind::Identifier && !reservedWords().contains(m_token.text))
            return designator();
        fail(QStringLiteral("Expressão esperada, mas encontrado %1").arg(describe(m_token)));
    }

    // Wraps what has been read so far in a new node for each suffix, so the last suffix ends up
    // outermost: `a.b[1]` is an Index whose first kid is the Member b of a. Arguments follow that
    // first kid, and `f()` has no others. A bare name stays a Name, whether it stands for a
    // variable or a call.
    NodePtr designator() {
        NodePtr out = node(NodeKind::Name);
        out->text = identifier();
        for (;;) {
            if (isSymbol(u".")) {
                NodePtr member = node(NodeKind::Member);
                advance();
                member->text = identifier();
                member->kids.push_back(std::move(out));
                out = std::move(member);
            } else if (isSymbol(u"[") || isSymbol(u"(")) {
                const bool isIndex = isSymbol(u"[");
                NodePtr call = node(isIndex ? NodeKind::Index : NodeKind::Call);
                advance();
                call->kids.push_back(std::move(out));
                const QStringView close = isIndex ? u"]" : u")";
                if (!isSymbol(close)) {
                    do {
                        call->kids.push_back(expression());
                    } while (acceptSymbol(u","));
                }
                expectSymbol(close);
                out = std::move(call);
            } else {
                return out;
            }
        }
    }

    Lexer m_lexer;
    Token m_token;
    int m_depth = 0;
};

} // namespace

// Several names share one kind, so declared widths are lost: `byte` and `int64` are both Integer,
// and `char` is a String. Case does not matter, and the output is left untouched when the name is
// unknown.
bool typeFromName(const QString& name, TypeKind& type) {
    static const QHash<QString, TypeKind> types = {
        {u"variant"_s, TypeKind::Variant},      {u"olevariant"_s, TypeKind::Variant},
        {u"integer"_s, TypeKind::Integer},      {u"longint"_s, TypeKind::Integer},
        {u"int64"_s, TypeKind::Integer},        {u"cardinal"_s, TypeKind::Integer},
        {u"word"_s, TypeKind::Integer},         {u"byte"_s, TypeKind::Integer},
        {u"smallint"_s, TypeKind::Integer},     {u"shortint"_s, TypeKind::Integer},
        {u"double"_s, TypeKind::Double},        {u"real"_s, TypeKind::Double},
        {u"extended"_s, TypeKind::Double},      {u"single"_s, TypeKind::Double},
        {u"currency"_s, TypeKind::Currency},    {u"string"_s, TypeKind::String},
        {u"ansistring"_s, TypeKind::String},    {u"widestring"_s, TypeKind::String},
        {u"unicodestring"_s, TypeKind::String}, {u"char"_s, TypeKind::String},
        {u"boolean"_s, TypeKind::Boolean},      {u"tdatetime"_s, TypeKind::DateTime},
        {u"tdate"_s, TypeKind::DateTime},       {u"ttime"_s, TypeKind::DateTime},
    };
    const auto found = types.constFind(name.toLower());
    if (found == types.cend())
        return false;
    type = found.value();
    return true;
}

ParsedUnit parseUnit(const QString& source, UnitKind kind) {
    Parser parser(source);
    return parser.unit(kind);
}

} // namespace reportengine::script
