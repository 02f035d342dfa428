/*
 * Gives a plain text editor a margin of line numbers and colours the Pascal-like code typed in it.
 * The highlighter works on one line at a time and hands an open comment to the next line through
 * the block state. The margin is a child widget that passes its painting back to the editor, which
 * knows where its text blocks lie. Signals for block count and repainting keep the margin's width
 * and scroll position in step with the text.
 */
#include "reportengine/designer/panels/codeeditor.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>

namespace reportengine::designer {

namespace {

// Stored as the state of each line. The first line has no predecessor and reads -1, which matches
// none of these and so means no open comment.
enum BlockState { Plain = 0, InBraceComment = 1, InParenComment = 2 };

// The caller must pass the word in lower case, since the lookup is exact. The set is built once,
// on the first call.
bool isReservedWord(const QString& lowerWord) {
    static const QSet<QString> words = [] {
        QSet<QString> out;
        const char* const list[] = {
            "and", "begin",     "case",     "const",    "div",   "do",    "downto", "else",
            "end", "exit",      "for",      "function", "if",    "mod",   "not",    "of",
            "or",  "procedure", "repeat",   "then",     "to",    "until", "var",    "while",
            "xor", "break",     "continue", "true",     "false", "nil",   "null",   "result"};
        for (const char* word : list)
            out.insert(QString::fromLatin1(word));
        return out;
    }();
    return words.contains(lowerWord);
}

// Forwards size and painting to the editor, because the block geometry that places the numbers is
// reachable only through protected members of QPlainTextEdit.
class LineNumberArea : public QWidget {
public:
    explicit LineNumberArea(CodeEditor* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->lineNumberAreaWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintLineNumbers(event); }

private:
    CodeEditor* m_editor;
};

} // namespace

PascalHighlighter::PascalHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {
    m_keyword.setForeground(QColor(0, 0, 128));
    m_keyword.setFontWeight(QFont::Bold);
    m_string.setForeground(QColor(0, 0, 255));
    m_number.setForeground(QColor(128, 0, 128));
    m_comment.setForeground(QColor(0, 128, 0));
    m_comment.setFontItalic(true);
}

void PascalHighlighter::highlightBlock(const QString& text) {
    // Reset first, so a comment closed since the last pass stops spreading to the lines below;
    // closeComment sets the state again when the comment stays open.
    setCurrentBlockState(Plain);
    qsizetype i = 0;
    // A comment left open on an earlier line runs on here.
    auto closeComment = [&](int state, qsizetype from) {
        const QString close = state == InBraceComment ? QStringLiteral("}") : QStringLiteral("*)");
        const qsizetype end = text.indexOf(close, from);
        if (end < 0) {
            setFormat(int(from), int(text.size() - from), m_comment);
            setCurrentBlockState(state);
            return text.size();
        }
        setFormat(int(from), int(end + close.size() - from), m_comment);
        return end + close.size();
    };
    if (previousBlockState() == InBraceComment || previousBlockState() == InParenComment)
        i = closeComment(previousBlockState(), 0);
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == u'/' && i + 1 < text.size() && text.at(i + 1) == u'/') {
            setFormat(int(i), int(text.size() - i), m_comment);
            return;
        }
        if (c == u'{') {
            const qsizetype start = i;
            i = closeComment(InBraceComment, i + 1);
            setFormat(int(start), 1, m_comment);
        } else if (c == u'(' && i + 1 < text.size() && text.at(i + 1) == u'*') {
            const qsizetype start = i;
            // The search starts two characters on, so the star of "(*)" cannot serve as the
            // closing mark too. closeComment colours from there, and the opening mark is coloured
            // afterwards.
            i = closeComment(InParenComment, i + 2);
            setFormat(int(start), 2, m_comment);
        } else if (c == u'\'') {
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end) != u'\'')
                ++end;
            // In an unclosed text, end equals the line length: the minimum keeps the format inside
            // the line, and i then passes the end and stops the loop.
            setFormat(int(i), int(std::min(end + 1, text.size()) - i), m_string);
            i = end + 1;
        } else if (c.isDigit() || c == u'$' || c == u'#') {
            qsizetype end = i + 1;
            while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == u'.' ||
                                         text.at(end) == u'$'))
                ++end;
            setFormat(int(i), int(end - i), m_number);
            i = end;
        } else if (c.isLetter() || c == u'_') {
            qsizetype end = i + 1;
            while (end < text.size() && (text.at(end).isLetterOrNumber() || text.at(end) == u'_'))
                ++end;
            if (isReservedWord(text.mid(i, end - i).toLower()))
                setFormat(int(i), int(end - i), m_keyword);
            i = end;
        } else {
            ++i;
        }
    }
}

CodeEditor::CodeEditor(QWidget* parent)
    : QPlainTextEdit(parent), m_lineNumbers(new LineNumberArea(this)) {
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Measured with the editor's metrics, so the fixed font must be set before this line.
    setTabStopDistance(fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);
    new PascalHighlighter(document());
    connect(this, &QPlainTextEdit::blockCountChanged, this, &CodeEditor::updateMargin);
    connect(this, &QPlainTextEdit::updateRequest, this, &CodeEditor::updateLineNumberArea);
    updateMargin();
}

int CodeEditor::lineNumberAreaWidth() const {
    const int digits = int(QString::number(std::max(1, blockCount())).size());
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(3, digits);
}

void CodeEditor::updateMargin() {
    setViewportMargins(lineNumberAreaWidth(), 0, 0, 0);
}

void CodeEditor::updateLineNumberArea(const QRect& rect, int dy) {
    // A non-zero dy means the text was scrolled, so the margin moves by the same pixels; otherwise
    // only the strip beside the changed text is repainted.
    if (dy)
        m_lineNumbers->scroll(0, dy);
    else
        m_lineNumbers->update(0, rect.y(), m_lineNumbers->width(), rect.height());
    if (rect.contains(viewport()->rect()))
        updateMargin();
}

void CodeEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    const QRect area = contentsRect();
    // The margin lies over the strip that setViewportMargins keeps free, so both take their width
    // from lineNumberAreaWidth.
    m_lineNumbers->setGeometry(
        QRect(area.left(), area.top(), lineNumberAreaWidth(), area.height()));
}

void CodeEditor::paintLineNumbers(QPaintEvent* event) {
    QPainter painter(m_lineNumbers);
    painter.fillRect(event->rect(), palette().color(QPalette::AlternateBase));
    painter.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // Heights are added up from the first visible block, and the walk ends below the area to
    // repaint, so the cost does not grow with the length of the text.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int height = qRound(blockBoundingRect(block).height());
        if (block.isVisible() && top + height >= event->rect().top())
            painter.drawText(0, top, m_lineNumbers->width() - 4, fontMetrics().height(),
                             Qt::AlignRight, QString::number(block.blockNumber() + 1));
        block = block.next();
        top += height;
    }
}

void CodeEditor::moveCursorTo(int line, int column) {
    const QTextBlock block = document()->findBlockByNumber(std::max(0, line - 1));
    if (!block.isValid())
        return;
    QTextCursor cursor(block);
    // A block's length counts its line separator, so length minus one is the last position on the
    // line. Column 1 moves by 0, and a column past the end stops at the end.
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor,
                        std::clamp(column - 1, 0, std::max(0, block.length() - 1)));
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace reportengine::designer
