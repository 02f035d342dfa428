#include "reportengine/layout/textmetrics.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>

#include <array>
#include <cmath>
#include <memory>
#include <optional>

namespace reportengine {

namespace {

constexpr double micrometresPerPoint = 25400.0 / 72.0;
// A measured line may exceed its box by this much (a rounding of the box's
// edge) and still count as fitting.
constexpr double fitTolerance = 0.5;

QFont makeFont(const FontSpec& fontStyle) {
    QFont font(fontStyle.family);
    font.setPixelSize(std::max(1, int(std::lround(fontStyle.pointSize * micrometresPerPoint))));
    font.setBold(fontStyle.bold);
    font.setItalic(fontStyle.italic);
    font.setUnderline(fontStyle.underline);
    font.setStrikeOut(fontStyle.strikeOut);
    font.setHintingPreference(QFont::PreferNoHinting);
    // Without kerning a text's width is the sum of its characters' widths,
    // which are measured once per font.
    font.setKerning(false);
    return font;
}

// Characters a line may hold to be drawn as placed glyphs: Latin, Greek
// and Cyrillic letters and signs, which need no shaping. Controls, the soft
// hyphen and combining marks go through the text engine.
bool placesAlone(char16_t code) {
    return code >= 0x20 && code < 0x250 && !(code >= 0x7f && code < 0xa0) && code != 0xad;
}

// One font as laid out: its metrics and the width of each character met.
class FontMeasure {
public:
    explicit FontMeasure(const FontSpec& fontStyle)
        : m_spec(fontStyle), m_font(makeFont(fontStyle)), m_metrics(m_font) {
        m_latin.fill(-1);
        m_glyphs.fill(unknownGlyph);
    }

    bool measures(const FontSpec& fontStyle) const {
        return fontStyle.pointSize == m_spec.pointSize && fontStyle.bold == m_spec.bold &&
               fontStyle.italic == m_spec.italic && fontStyle.underline == m_spec.underline &&
               fontStyle.strikeOut == m_spec.strikeOut && fontStyle.family == m_spec.family;
    }
    const QFont& font() const { return m_font; }
    double ascent() const { return m_metrics.ascent(); }

    double width(QStringView text) {
        double total = 0;
        for (const QChar c : text) {
            if (c.isSurrogate()) // characters outside the basic plane: the slow way
                return m_metrics.horizontalAdvance(text.toString());
            total += advance(c);
        }
        return total;
    }

    // Glyphs placed at the advances measured above, so a line is drawn
    // exactly as wide as the layout found it, with no shaping per line.
    QGlyphRun placedGlyphs(QStringView text, double blankWidth) {
        QList<quint32> indexes;
        QList<QPointF> positions;
        indexes.reserve(text.size());
        positions.reserve(text.size());
        double x = 0;
        for (const QChar c : text) {
            const quint32 glyph = placesAlone(c.unicode()) ? glyphOf(c) : 0;
            if (glyph == 0)
                return {};
            indexes << glyph;
            positions << QPointF(x, 0);
            x += advance(c);
            if (c == u' ')
                x += blankWidth;
        }
        QGlyphRun run;
        run.setRawFont(rawFont());
        run.setGlyphIndexes(indexes);
        run.setPositions(positions);
        run.setUnderline(m_spec.underline);
        run.setStrikeOut(m_spec.strikeOut);
        return run;
    }

private:
    static constexpr quint32 unknownGlyph = ~0u;

    const QRawFont& rawFont() {
        if (!m_raw)
            m_raw = QRawFont::fromFont(m_font);
        return *m_raw;
    }

    // 0 when the font lacks the character (another font would stand in).
    quint32 glyphOf(QChar c) {
        quint32& known = m_glyphs[c.unicode()];
        if (known == unknownGlyph) {
            int count = 1;
            if (!rawFont().glyphIndexesForChars(&c, 1, &known, &count) || count != 1)
                known = 0;
        }
        return known;
    }

    double advance(QChar c) {
        const char16_t code = c.unicode();
        if (code < m_latin.size()) {
            double& known = m_latin[code];
            if (known < 0)
                known = m_metrics.horizontalAdvance(c);
            return known;
        }
        auto found = m_others.constFind(code);
        if (found == m_others.cend())
            found = m_others.insert(code, m_metrics.horizontalAdvance(c));
        return found.value();
    }

    FontSpec m_spec;
    QFont m_font;
    QFontMetricsF m_metrics;
    std::array<double, 0x250> m_latin;   // Latin letters, the usual case; -1 until measured
    std::array<quint32, 0x250> m_glyphs; // their glyphs; unknownGlyph until looked up
    QHash<char16_t, double> m_others;
    std::optional<QRawFont> m_raw; // made on the first line drawn
};

// A report uses a handful of fonts: a short list searched from the last hit.
FontMeasure& measureFor(const FontSpec& fontStyle) {
    thread_local std::vector<std::unique_ptr<FontMeasure>> fonts;
    thread_local std::size_t last = 0;
    if (last < fonts.size() && fonts[last]->measures(fontStyle))
        return *fonts[last];
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        if (fonts[i]->measures(fontStyle)) {
            last = i;
            return *fonts[i];
        }
    }
    fonts.push_back(std::make_unique<FontMeasure>(fontStyle));
    last = fonts.size() - 1;
    return *fonts.back();
}

bool fits(FontMeasure& metrics, QStringView text, int width) {
    return metrics.width(text) <= width + fitTolerance;
}

// Cuts a word wider than the box into pieces that each fit (at least one
// character each, so a box narrower than a letter still ends).
QStringList splitWord(FontMeasure& metrics, const QString& word, int width) {
    QStringList pieces;
    qsizetype start = 0;
    while (start < word.size()) {
        qsizetype end = start + 1;
        while (end < word.size() &&
               fits(metrics, QStringView(word).mid(start, end + 1 - start), width))
            ++end;
        pieces << word.mid(start, end - start);
        start = end;
    }
    return pieces;
}

QString withoutTrailingBlanks(QString line) {
    while (line.endsWith(u' '))
        line.chop(1);
    return line;
}

// Greedy filling: each word goes on the current line when the line still
// fits; blanks at a break are dropped, blanks leading a paragraph are kept.
void wrapParagraph(FontMeasure& metrics, const QString& paragraph, int width, QStringList& lines) {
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
            lines << withoutTrailingBlanks(current);
        broke = true;
        QStringList pieces =
            fits(metrics, word, width) ? QStringList{word} : splitWord(metrics, word, width);
        current = pieces.takeLast();
        lines << pieces;
        fresh = false;
    }
    lines << current;
}

// The paragraphs of a text, split at CR LF, CR or LF. Most printed texts
// have none, and this runs for every text printed, so no regular expression.
QStringList paragraphsOf(const QString& text) {
    QStringList paragraphs;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        paragraphs << text.mid(start, i - start);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    paragraphs << (start == 0 ? text : text.mid(start));
    return paragraphs;
}

} // namespace

QFont layoutFont(const FontSpec& fontStyle) {
    return measureFor(fontStyle).font();
}

double textWidth(const FontSpec& fontStyle, const QString& text) {
    return measureFor(fontStyle).width(text);
}

double textAscent(const FontSpec& fontStyle) {
    return measureFor(fontStyle).ascent();
}

std::vector<WrappedLine> wrapLines(const QString& text, const FontSpec& fontStyle, int width,
                                   bool wrap) {
    std::vector<WrappedLine> lines;
    FontMeasure& metrics = measureFor(fontStyle);
    QStringList pieces;
    for (const QString& paragraph : paragraphsOf(text)) {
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

QStringList wrapText(const QString& text, const FontSpec& fontStyle, int width, bool wrap) {
    QStringList lines;
    for (const WrappedLine& line : wrapLines(text, fontStyle, width, wrap))
        lines << line.text;
    return lines;
}

QGlyphRun placedGlyphs(const FontSpec& fontStyle, QStringView text, double blankWidth) {
    return measureFor(fontStyle).placedGlyphs(text, blankWidth);
}

double justifiedBlankWidth(const QString& line, const FontSpec& fontStyle, int width) {
    const QString words = line.trimmed();
    const auto blanks = words.count(u' ');
    if (blanks == 0)
        return 0;
    return std::max(0.0, (width - measureFor(fontStyle).width(words)) / double(blanks));
}

} // namespace reportengine
