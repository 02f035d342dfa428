#pragma once

#include <QPlainTextEdit>
#include <QSyntaxHighlighter>

namespace reportengine::designer {

// Colours the calculation language: reserved words, texts, numbers and the
// three comment forms ({ } and (* *) may run over several lines).
class PascalHighlighter : public QSyntaxHighlighter {
public:
    explicit PascalHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;

private:
    QTextCharFormat m_keyword;
    QTextCharFormat m_string;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
};

// A plain text editor for code with its line numbers in a margin.
class CodeEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    int lineNumberAreaWidth() const;
    void paintLineNumbers(QPaintEvent* event);
    // Puts the cursor on a 1-based line and column and shows it.
    void moveCursorTo(int line, int column);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateMargin();
    void updateLineNumberArea(const QRect& rect, int dy);

    QWidget* m_lineNumbers;
};

} // namespace reportengine::designer
