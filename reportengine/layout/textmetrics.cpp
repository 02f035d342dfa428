#include "reportengine/layout/textmetrics.h"

#include <QFontMetricsF>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <memory>

namespace reportengine {

namespace {

constexpr double micrometresPerPoint = 25400.0 / 72.0;
// A measured line may exceed its box by this much (a rounding of the box's
// edge) and still count as fitting.
constexpr double fitTolerance = 0.5;

QString fontKey(const FontSpec& spec) {
    return QStringLiteral("%1|%2|%3%4%5%6")
        .arg(spec.family)
        .arg(spec.pointSize)
        .arg(int(spec.bold))
        .arg(int(spec.italic))
        .arg(int(spec.underline))
        .arg(int(spec.strikeOut));
}

// Metrics per font, built once: QFontMetricsF is cheap to query and dear to make.
const QFontMetricsF& metricsFor(const FontSpec& spec) {
    thread_local QHash<QString, std::shared_ptr<QFontMetricsF>> cache;
    const QString key = fontKey(spec);
    auto found = cache.constFind(key);
    if (found == cache.cend())
        found = cache.insert(key, std::make_shared<QFontMetricsF>(layoutFont(spec)));
    return *found.value();
}

bool fits(const QFontMetricsF& metrics, const QString& text, int width) {
    return metrics.horizontalAdvance(text) <= width + fitTolerance;
}

// Cuts a word wider than the box into pieces that each fit (at least one
// character each, so a box narrower than a letter still ends).
QStringList splitWord(const QFontMetricsF& metrics, const QString& word, int width) {
    QStringList pieces;
    qsizetype start = 0;
    while (start < word.size()) {
        qsizetype end = start + 1;
        while (end < word.size() && fits(metrics, word.mid(start, end + 1 - start), width))
            ++end;
        pieces << word.mid(start, end - start);
        start = end;
    }
    return pieces;
}

// Greedy filling: each word goes on the current line when the line still
// fits; blanks at a break are dropped, blanks leading a paragraph are kept.
void wrapParagraph(const QFontMetricsF& metrics, const QString& paragraph, int width,
                   QStringList& lines) {
    QString current;
    bool fresh = true;  // nothing placed on the current line yet
    bool broke = false; // the paragraph has broken at least once
    for (const QString& word : paragraph.split(u' ')) {
        if (fresh && broke && word.isEmpty())
            continue;
        const QString candidate = fresh ? word : current + u' ' + word;
        if (fits(metrics, candidate, width)) {
            current = candidate;
            fresh = false;
            continue;
        }
        if (!current.trimmed().isEmpty())
            lines << current;
        broke = true;
        QStringList pieces =
            fits(metrics, word, width) ? QStringList{word} : splitWord(metrics, word, width);
        current = pieces.takeLast();
        lines << pieces;
        fresh = false;
    }
    lines << current;
}

} // namespace

QFont layoutFont(const FontSpec& spec) {
    QFont font(spec.family);
    font.setPixelSize(std::max(1, int(std::lround(spec.pointSize * micrometresPerPoint))));
    font.setBold(spec.bold);
    font.setItalic(spec.italic);
    font.setUnderline(spec.underline);
    font.setStrikeOut(spec.strikeOut);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

double textWidth(const FontSpec& spec, const QString& text) {
    return metricsFor(spec).horizontalAdvance(text);
}

double textAscent(const FontSpec& spec) {
    return metricsFor(spec).ascent();
}

std::vector<WrappedLine> wrapLines(const QString& text, const FontSpec& spec, int width,
                                   bool wrap) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    std::vector<WrappedLine> lines;
    const QFontMetricsF& metrics = metricsFor(spec);
    QStringList pieces;
    for (const QString& paragraph : text.split(lineEnd)) {
        pieces.clear();
        if (!wrap || fits(metrics, paragraph, width))
            pieces << paragraph;
        else
            wrapParagraph(metrics, paragraph, width, pieces);
        for (qsizetype i = 0; i < pieces.size(); ++i)
            lines.push_back({pieces.at(i), i + 1 == pieces.size()});
    }
    return lines;
}

QStringList wrapText(const QString& text, const FontSpec& spec, int width, bool wrap) {
    QStringList lines;
    for (const WrappedLine& line : wrapLines(text, spec, width, wrap))
        lines << line.text;
    return lines;
}

std::vector<JustifiedWord> justifyLine(const QString& line, const FontSpec& spec, int width) {
    const QFontMetricsF& metrics = metricsFor(spec);
    const QStringList words = line.trimmed().split(u' ', Qt::SkipEmptyParts);
    std::vector<JustifiedWord> placed;
    double wordsWidth = 0;
    for (const QString& word : words)
        wordsWidth += metrics.horizontalAdvance(word);
    const double gap = words.size() > 1 ? (width - wordsWidth) / double(words.size() - 1) : 0;
    double left = 0;
    for (const QString& word : words) {
        placed.push_back({word, left});
        left += metrics.horizontalAdvance(word) + gap;
    }
    return placed;
}

} // namespace reportengine
