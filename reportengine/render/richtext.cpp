/*
 * Turns RTF into a QTextDocument in the engine's units, then measures and draws it. readRichText
 * sends input that starts with the RTF mark through RtfReader, and other text goes in as it is.
 * The reader makes one pass: braces save and restore formatting, control words change it, and
 * characters collect in a buffer that is inserted as one run when the format changes. A
 * paragraph's own format is applied only when the paragraph ends. Measuring and painting both lay
 * the document out to the width they are given, so neither depends on the other having run first.
 */
#include "reportengine/render/richtext.h"

#include "reportengine/formats/textcodecs.h"
#include "reportengine/layout/textmetrics.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHash>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace reportengine {

namespace {

// One unit is a thousandth of a millimetre: 12 points come to 12 * 352.78 = 4233 units, and 360
// twips to 6350.
constexpr double micrometresPerPoint = 25400.0 / 72.0;
constexpr double micrometresPerTwip = 25400.0 / 1440.0;
constexpr double tabStop = 12700; // half an inch, as word processors set it
constexpr int defaultHalfPoints = 24;
// Deeper groups are read as skipped text: memory stays bounded whatever the input.
constexpr int maxGroupDepth = 100;
constexpr int maxControlWordLetters = 32;
constexpr int maxParameterDigits = 10;

// What becomes of the characters in a group. Nested groups inherit it, so everything inside a
// skipped group is skipped too, until the brace that closes it.
enum class Destination {
    Text,
    Skip,
    FontTable,
    ColorTable,
    ListDefinition, // {\*\pn ...}: how the paragraph's list looks; its own text is not printed
};

enum class ListKind { None, Bullet, Decimal };

// Character formatting as the control words leave it. The comparison decides where one run of text
// ends and the next begins, so a field added here splits runs as well.
struct CharState {
    int font = -1; // -1: the document's default font
    int halfPoints = defaultHalfPoints;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int color = 0;       // 0: automatic
    int unicodeSkip = 1; // \ucN: characters after \uN that stand in for it

    bool operator==(const CharState&) const = default;
};

// Paragraph formatting. It carries over from one paragraph to the next until \pard sets it back to
// these defaults.
struct ParagraphState {
    Qt::Alignment align = Qt::AlignLeft;
    int leftIndent = 0; // twips
    int rightIndent = 0;
    int firstIndent = 0;
    int spaceBefore = 0;
    int spaceAfter = 0;
    ListKind list = ListKind::None;
};

// Everything a brace saves and restores: an opening brace copies the whole struct and the closing
// one drops the copy, which undoes the changes made inside the group.
struct GroupState {
    CharState chars;
    ParagraphState paragraph;
    Destination destination = Destination::Text;
};

struct FontEntry {
    QString name;
    int charset = 0;
};

// A font's charset can override the document's code page. Returning 0 leaves the choice to
// codePageForFont, which then takes the page of the document.
int codePageOfCharset(int charset) {
    switch (charset) {
    case 238:
        return 1250;
    case 204:
        return 1251;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    default:
        return 0; // the document's own
    }
}

// Windows-1252 has a decoder of its own; other pages are looked up by name, 1251 as
// "windows-1251". A page that Qt cannot decode falls back to Windows-1252, so the bytes still give
// some text.
QString decodeCodePage(const QByteArray& bytes, int codePage) {
    if (codePage != 1252 && codePage > 0) {
        const QByteArray name = "windows-" + QByteArray::number(codePage);
        QStringDecoder decoder(name.constData());
        if (decoder.isValid())
            return decoder.decode(bytes);
    }
    return decodeWindows1252(bytes);
}

// Destinations whose text never prints. Starred ones ({\*\name ...}) the
// reader does not know are skipped as well.
bool isSkippedDestination(QStringView word) {
    // The pntext and listtext groups hold bullets and numbers already written out as text. The
    // document's lists draw their own markers, so printing these would show each marker twice. Of
    // a field only the instruction is skipped; its result is read as ordinary text.
    static const QStringList names{
        QStringLiteral("stylesheet"),
        QStringLiteral("info"),
        QStringLiteral("pict"),
        QStringLiteral("object"),
        QStringLiteral("header"),
        QStringLiteral("headerl"),
        QStringLiteral("headerr"),
        QStringLiteral("headerf"),
        QStringLiteral("footer"),
        QStringLiteral("footerl"),
        QStringLiteral("footerr"),
        QStringLiteral("footerf"),
        QStringLiteral("footnote"),
        QStringLiteral("pntext"),
        QStringLiteral("pntxtb"),
        QStringLiteral("pntxta"),
        QStringLiteral("fldinst"),
        QStringLiteral("listtable"),
        QStringLiteral("listoverridetable"),
        QStringLiteral("revtbl"),
        QStringLiteral("rsidtbl"),
        QStringLiteral("filetbl"),
        QStringLiteral("xmlnstbl"),
        QStringLiteral("themedata"),
        QStringLiteral("colorschememapping"),
        QStringLiteral("latentstyles"),
        QStringLiteral("datastore"),
        QStringLiteral("nonshppict"),
        QStringLiteral("template"),
        QStringLiteral("generator"),
        QStringLiteral("listtext"),
        QStringLiteral("bkmkstart"),
        QStringLiteral("bkmkend"),
    };
    return names.contains(word);
}

// A null character means the word is not one of these. A table cell ends in a tab, so a row comes
// out as one line of tabbed columns, and \line breaks the line without ending the paragraph.
QChar specialCharacter(QStringView word) {
    static const QHash<QString, QChar> characters{
        {QStringLiteral("line"), QChar::LineSeparator},
        {QStringLiteral("tab"), u'\t'},
        {QStringLiteral("cell"), u'\t'},
        {QStringLiteral("bullet"), QChar(0x2022)},
        {QStringLiteral("emdash"), QChar(0x2014)},
        {QStringLiteral("endash"), QChar(0x2013)},
        {QStringLiteral("emspace"), QChar(0x2003)},
        {QStringLiteral("enspace"), QChar(0x2002)},
        {QStringLiteral("lquote"), QChar(0x2018)},
        {QStringLiteral("rquote"), QChar(0x2019)},
        {QStringLiteral("ldblquote"), QChar(0x201C)},
        {QStringLiteral("rdblquote"), QChar(0x201D)},
    };
    return characters.value(word.toString(), QChar());
}

// Reads once, from front to back. It keeps a view of the input and a reference to the document, so
// both must outlive it.
class RtfReader {
public:
    RtfReader(QStringView input, QTextDocument& document, const FontSpec& baseFont)
        : m_input(input), m_document(document), m_cursor(&document), m_baseFont(baseFont) {
        // The base entry is never popped, so state() has a group to return even when the braces do
        // not match.
        m_groups.push_back({});
    }

    void read() {
        while (m_pos < m_input.size() && !m_finished) {
            // Line breaks in the source only wrap the RTF itself and are dropped; paragraphs come
            // from control words. Input that ends with groups still open is finished after the
            // loop.
            const QChar c = m_input[m_pos++];
            if (c == u'{')
                openGroup();
            else if (c == u'}')
                closeGroup();
            else if (c == u'\\')
                readControl();
            else if (c != u'\r' && c != u'\n')
                addCharacter(c);
        }
        finishDocument();
    }

private:
    GroupState& state() { return m_groups.back(); }

    // --- groups -------------------------------------------------------------

    void openGroup() {
        flushText();
        // The base entry counts too, so 99 nested groups are kept and the next one is only
        // counted. The count lets closeGroup pair the braces and pick up at the right group
        // afterwards.
        if (int(m_groups.size()) >= maxGroupDepth) {
            ++m_overflowDepth;
            return;
        }
        m_groups.push_back(m_groups.back());
        m_unicodePending = 0;
    }

    void closeGroup() {
        flushText();
        if (m_overflowDepth > 0) {
            --m_overflowDepth;
            return;
        }
        if (m_groups.size() == 1)
            return; // a stray brace
        if (state().destination == Destination::FontTable)
            m_fontEntry = -1;
        // The outermost group holds the whole document; what follows it is not part of it.
        if (m_groups.size() == 2 && m_started) {
            // The group is finished while it is still on the stack, because finishBlock takes the
            // last paragraph's format from it.
            finishDocument();
            return;
        }
        // Only the list kind passes to the enclosing group. The other formatting set inside the
        // definition goes with the popped state.
        const GroupState closed = m_groups.back();
        m_groups.pop_back();
        // A list definition describes the paragraph it stands in.
        if (closed.destination == Destination::ListDefinition &&
            state().destination == Destination::Text)
            state().paragraph.list = closed.paragraph.list;
        m_unicodePending = 0;
    }

    // The font and colour tables are not covered, since their characters are read as names and
    // separators. A caller that wants printing text must check for Destination::Text as well.
    bool skipping() const {
        return m_overflowDepth > 0 || m_groups.back().destination == Destination::Skip ||
               m_groups.back().destination == Destination::ListDefinition;
    }

    // --- control words --------------------------------------------------------

    void readControl() {
        if (m_pos >= m_input.size())
            return;
        const QChar c = m_input[m_pos];
        // The letter is only looked at here, not consumed, because readControlWord takes the word
        // from its first letter.
        if (c.isLetter() && c.unicode() < 128) {
            readControlWord();
            return;
        }
        ++m_pos;
        switch (c.unicode()) {
        case u'\'':
            readHexByte();
            break;
        case u'*':
            m_starred = true;
            return; // the next control word names the destination
        case u'~':
            addCharacter(QChar(0x00A0));
            break;
        case u'_':
            addCharacter(QChar(0x2011));
            break;
        case u'-':
            break; // an optional hyphen: the layout breaks lines on its own
        case u'\r':
        case u'\n':
            paragraphEnd();
            break;
        default:
            addCharacter(c); // \\ \{ \} and any other symbol stand for themselves
        }
        m_starred = false;
    }

    void readControlWord() {
        const qsizetype start = m_pos;
        while (m_pos < m_input.size() && m_pos - start < maxControlWordLetters &&
               m_input[m_pos].unicode() < 128 && m_input[m_pos].isLetter())
            ++m_pos;
        const QStringView word = m_input.mid(start, m_pos - start);
        bool hasParameter = false;
        bool negative = false;
        long long parameter = 0;
        // A minus belongs to the word only when a digit follows. In "\li-360" the value is -360,
        // but in "\emdash-" the minus stays behind as text.
        if (m_pos < m_input.size() && m_input[m_pos] == u'-' && m_pos + 1 < m_input.size() &&
            m_input[m_pos + 1].isDigit()) {
            negative = true;
            ++m_pos;
        }
        // Ten digits fit easily in a long long, so the sum cannot overflow; the clamp below then
        // brings it into the range of an int.
        for (int digits = 0; m_pos < m_input.size() && m_input[m_pos].unicode() < 128 &&
                             m_input[m_pos].isDigit() && digits < maxParameterDigits;
             ++digits) {
            parameter = parameter * 10 + (m_input[m_pos++].unicode() - u'0');
            hasParameter = true;
        }
        // One space ends the word and is part of it. A second space is text.
        if (m_pos < m_input.size() && m_input[m_pos] == u' ')
            ++m_pos;
        const int value =
            int(std::clamp(negative ? -parameter : parameter, -2147483647LL, 2147483647LL));
        // The star counts for this word only, so it is cleared before the word is handled.
        const bool starred = m_starred;
        m_starred = false;
        controlWord(word, hasParameter, value, starred);
    }

    void controlWord(QStringView word, bool hasParameter, int value, bool starred) {
        if (word == u"rtf") {
            m_started = true;
            return;
        }
        // Handled ahead of the checks for skipped groups, because the raw bytes may contain braces
        // or backslashes that would upset the group count there too.
        if (word == u"bin") {
            // Raw bytes follow; they are never text.
            m_pos = std::min(m_input.size(), m_pos + std::max(0, value));
            return;
        }
        if (destinationWord(word, starred))
            return;
        if (m_overflowDepth > 0 || state().destination == Destination::Skip)
            return;
        // The tables come before the formatting words because \f means two things: in the font
        // table it starts an entry, in the text it selects one.
        if (state().destination == Destination::FontTable) {
            fontTableWord(word, value);
            return;
        }
        if (state().destination == Destination::ColorTable) {
            colorTableWord(word, value);
            return;
        }
        if (word == u"u") {
            addUnicode(value);
            return;
        }
        const QChar special = specialCharacter(word);
        if (!special.isNull()) {
            addCharacter(special);
            return;
        }
        if (!paragraphWord(word, value) && !listWord(word, value))
            characterWord(word, hasParameter, value);
    }

    // A word that opens a destination of its own; true when it did.
    bool destinationWord(QStringView word, bool starred) {
        // The three known destinations are tested before the star, so {\*\pn ...} is read as a
        // list definition and not skipped as an unknown starred group.
        Destination destination;
        if (word == u"fonttbl")
            destination = Destination::FontTable;
        else if (word == u"colortbl")
            destination = Destination::ColorTable;
        else if (word == u"pn")
            destination = Destination::ListDefinition;
        else if (starred || isSkippedDestination(word))
            destination = Destination::Skip;
        else
            return false;
        flushText();
        // Within a skipped group, a table or list destination does not switch reading back on.
        if (state().destination != Destination::Skip || destination == Destination::Skip)
            state().destination = destination;
        if (destination == Destination::ListDefinition)
            state().paragraph.list =
                ListKind::Bullet; // until \pnlvlbody with a numbering word says otherwise
        if (destination == Destination::ColorTable)
            m_colors.clear();
        return true;
    }

    void fontTableWord(QStringView word, int value) {
        // Later \fcharset words and name characters go to the entry opened here, until a semicolon
        // or the end of a group closes it.
        if (word == u"f") {
            m_fontEntry = value;
            m_fonts[value];
        } else if (word == u"fcharset" && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].charset = value;
        }
    }

    void colorTableWord(QStringView word, int value) {
        // Components left out stay 0, since endColorEntry resets the colour to black: "\red255;"
        // gives pure red.
        const int component = std::clamp(value, 0, 255);
        if (word == u"red")
            m_colorBeingRead.setRed(component);
        else if (word == u"green")
            m_colorBeingRead.setGreen(component);
        else if (word == u"blue")
            m_colorBeingRead.setBlue(component);
        else
            return;
        m_colorHasComponents = true;
    }

    bool paragraphWord(QStringView word, int value) {
        static const QHash<QString, Qt::Alignment> alignments{
            {QStringLiteral("ql"), Qt::AlignLeft},
            {QStringLiteral("qc"), Qt::AlignHCenter},
            {QStringLiteral("qr"), Qt::AlignRight},
            {QStringLiteral("qj"), Qt::AlignJustify},
        };
        static const QHash<QString, int ParagraphState::*> measures{
            {QStringLiteral("li"), &ParagraphState::leftIndent},
            {QStringLiteral("ri"), &ParagraphState::rightIndent},
            {QStringLiteral("fi"), &ParagraphState::firstIndent},
            {QStringLiteral("sb"), &ParagraphState::spaceBefore},
            {QStringLiteral("sa"), &ParagraphState::spaceAfter},
        };
        ParagraphState& paragraph = state().paragraph;
        const QString name = word.toString();
        // Page and section breaks only end the paragraph here; no new page is started. \row ends
        // the line that its cells built up with tabs.
        if (name == u"par" || name == u"page" || name == u"sect" || name == u"row")
            paragraphEnd();
        else if (name == u"pard")
            paragraph = ParagraphState{};
        else if (const auto align = alignments.find(name); align != alignments.end())
            paragraph.align = *align;
        else if (const auto measure = measures.find(name); measure != measures.end())
            paragraph.*(*measure) = value;
        else
            return false;
        return true;
    }

    // Words of a {\*\pn ...} group; the group's destination keeps its text out.
    bool listWord(QStringView word, int) {
        ParagraphState& paragraph = state().paragraph;
        if (word == u"pnlvlblt")
            paragraph.list = ListKind::Bullet;
        else if (word == u"pndec" || word == u"pnlvlbody")
            paragraph.list = ListKind::Decimal;
        else
            return false;
        return true;
    }

    void characterWord(QStringView word, bool hasParameter, int value) {
        // Toggles: the word alone or with a non-zero value turns it on.
        static const QHash<QString, bool CharState::*> toggles{
            {QStringLiteral("b"), &CharState::bold},
            {QStringLiteral("i"), &CharState::italic},
            {QStringLiteral("strike"), &CharState::strikeOut},
            {QStringLiteral("ul"), &CharState::underline},
            {QStringLiteral("uld"), &CharState::underline},
            {QStringLiteral("uldb"), &CharState::underline},
            {QStringLiteral("ulw"), &CharState::underline},
            {QStringLiteral("uldash"), &CharState::underline},
            {QStringLiteral("ulth"), &CharState::underline},
        };
        static const QHash<QString, int> codePages{
            {QStringLiteral("mac"), 10000},
            {QStringLiteral("pc"), 437},
            {QStringLiteral("pca"), 850},
        };
        CharState& chars = state().chars;
        const QString name = word.toString();
        if (const auto toggle = toggles.find(name); toggle != toggles.end())
            chars.*(*toggle) = !hasParameter || value != 0;
        else if (name == u"plain")
            chars = CharState{.unicodeSkip = chars.unicodeSkip};
        else if (name == u"ulnone")
            chars.underline = false;
        else if (name == u"f")
            chars.font = value;
        else if (name == u"fs")
            chars.halfPoints =
                hasParameter && value > 0 ? std::min(value, 3276) : defaultHalfPoints;
        else if (name == u"cf")
            chars.color = value;
        else if (name == u"uc")
            chars.unicodeSkip = std::clamp(value, 0, 16);
        else if (name == u"deff")
            m_defaultFont = value;
        else if (name == u"ansicpg")
            m_codePage = value;
        else if (codePages.contains(name))
            m_codePage = codePages.value(name);
        // Anything else changes nothing that prints.
    }

    // --- text -------------------------------------------------------------------

    void readHexByte() {
        // The escape always takes two characters; a broken one prints nothing.
        const QStringView digits = m_input.mid(m_pos, 2);
        // The digits are consumed before any early return, so they cannot turn up as text. With
        // \'e9 the byte is 14 * 16 + 9 = 233.
        m_pos += digits.size();
        const int high = digits.size() == 2 ? hexValue(digits[0]) : -1;
        const int low = digits.size() == 2 ? hexValue(digits[1]) : -1;
        if (high < 0 || low < 0)
            return;
        if (m_unicodePending > 0) {
            --m_unicodePending;
            return;
        }
        if (skipping())
            return;
        const char byte = char(high * 16 + low);
        if (state().destination == Destination::FontTable) {
            fontTableText(decodeWindows1252(QByteArray(1, byte)).front());
        } else if (state().destination == Destination::Text) {
            // Comes before the byte is stored, so all pending bytes share one format, and with it
            // one font and one code page.
            followFormat();
            m_pendingBytes.append(byte);
        }
    }

    static int hexValue(QChar c) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    }

    // Text is kept until its format changes, then inserted as one run.
    void followFormat() {
        if (!(state().chars == m_textState))
            flushText();
    }

    void addUnicode(int value) {
        const int unit = value < 0 ? value + 65536 : value;
        if (unit > 0 && unit < 65536 && !skipping() && state().destination == Destination::Text) {
            followFormat();
            flushBytes();
            m_pendingText.append(QChar(char16_t(unit)));
        }
        m_unicodePending = state().chars.unicodeSkip;
    }

    void addCharacter(QChar c) {
        if (m_unicodePending > 0) {
            --m_unicodePending;
            return;
        }
        if (m_overflowDepth > 0)
            return;
        switch (state().destination) {
        case Destination::FontTable:
            fontTableText(c);
            return;
        case Destination::ColorTable:
            // Semicolons end entries, so in "\colortbl;\red255\green0\blue0;" the first closes the
            // empty entry 0 and the second makes red entry 1, the one \cf1 selects.
            if (c == u';')
                endColorEntry();
            return;
        case Destination::Text:
            if (c.unicode() < 0x20 && c != u'\t')
                return; // control characters are not text
            followFormat();
            // Bytes still waiting came before this character, so they must be decoded into the
            // text first to keep the order.
            flushBytes();
            m_pendingText.append(c);
            return;
        default:
            return;
        }
    }

    void fontTableText(QChar c) {
        if (m_fontEntry < 0)
            return;
        if (c == u';')
            m_fontEntry = -1;
        else
            m_fonts[m_fontEntry].name.append(c);
    }

    void endColorEntry() {
        // An entry without components is "automatic": the text's own colour.
        m_colors.push_back(m_colorHasComponents ? m_colorBeingRead : QColor());
        m_colorBeingRead = QColor(0, 0, 0);
        m_colorHasComponents = false;
    }

    int codePageForFont(int font) const {
        // Font -1 stands for the document's default font. The font's charset wins over the
        // document's page: \'e0 in a font of charset 204 is a Cyrillic letter, but under
        // Windows-1252 it is an accented a.
        const auto entry = m_fonts.find(font < 0 ? m_defaultFont : font);
        const int charsetPage = entry == m_fonts.end() ? 0 : codePageOfCharset(entry->charset);
        return charsetPage != 0 ? charsetPage : m_codePage;
    }

    void flushBytes() {
        if (m_pendingBytes.isEmpty())
            return;
        m_pendingText += decodeCodePage(m_pendingBytes, codePageForFont(m_textState.font));
        m_pendingBytes.clear();
    }

    // The run is inserted with m_textState, the format it was collected under, and not with the
    // current state, which a control word may already have changed. Only afterwards does
    // m_textState catch up.
    void flushText() {
        flushBytes();
        if (!m_pendingText.isEmpty())
            m_cursor.insertText(m_pendingText, charFormat(m_textState));
        m_pendingText.clear();
        m_textState = state().chars;
    }

    QTextCharFormat charFormat(const CharState& chars) const {
        QTextCharFormat format;
        // A font missing from the table, or listed without a name, falls back to the component's
        // own family.
        const auto entry = m_fonts.find(chars.font < 0 ? m_defaultFont : chars.font);
        const QString family = entry == m_fonts.end() || entry->name.trimmed().isEmpty()
                                   ? m_baseFont.family
                                   : entry->name.trimmed();
        format.setFontFamilies(QStringList{family});
        format.setFontHintingPreference(QFont::PreferNoHinting); // as the engine measures text
        // Set as a property because QTextCharFormat has no setter for pixel sizes. \fs24 is 24 / 2
        // * 352.78, rounded to 4233 pixels of one unit each.
        format.setProperty(
            QTextFormat::FontPixelSize,
            std::max(1, int(std::lround(chars.halfPoints / 2.0 * micrometresPerPoint))));
        format.setFontWeight(chars.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(chars.italic);
        format.setFontUnderline(chars.underline);
        format.setFontStrikeOut(chars.strikeOut);
        // Index 0, an index past the table and an entry without components all give the
        // component's own colour.
        const bool hasColor = chars.color > 0 && chars.color < int(m_colors.size()) &&
                              m_colors[std::size_t(chars.color)].isValid();
        format.setForeground(hasColor ? m_colors[std::size_t(chars.color)] : m_baseFont.color);
        return format;
    }

    // --- paragraphs -------------------------------------------------------------

    void paragraphEnd() {
        if (skipping() || state().destination != Destination::Text)
            return;
        flushText();
        finishBlock();
        // The new block starts with a plain format, outside any list, and gets its own when it
        // ends. The character format matters for a paragraph left empty, as it gives the blank
        // line its height.
        m_cursor.insertBlock(QTextBlockFormat(), charFormat(state().chars));
    }

    void finishBlock() {
        // Reads the state as it stands at the end of the paragraph, so an alignment or indent
        // given after the text still applies to the whole of it.
        const ParagraphState& paragraph = state().paragraph;
        QTextBlockFormat format;
        format.setAlignment(paragraph.align);
        format.setRightMargin(paragraph.rightIndent * micrometresPerTwip);
        format.setTopMargin(std::max(0, paragraph.spaceBefore) * micrometresPerTwip);
        format.setBottomMargin(std::max(0, paragraph.spaceAfter) * micrometresPerTwip);
        if (paragraph.list == ListKind::None) {
            // A negative first-line indent hangs into the left indent, never past the box.
            format.setLeftMargin(std::max(0, paragraph.leftIndent) * micrometresPerTwip);
            // With \li360 and \fi-720 the first line moves back by 360 twips only, to the edge of
            // the box. List paragraphs skip this branch and take their indent from the list
            // format.
            format.setTextIndent(
                std::max(paragraph.firstIndent, -std::max(0, paragraph.leftIndent)) *
                micrometresPerTwip);
        }
        // The format must be set before the block joins a list: membership is stored in the block
        // format, and setting a new one would drop it.
        m_cursor.setBlockFormat(format);
        putInList(paragraph.list);
    }

    void putInList(ListKind kind) {
        if (kind == ListKind::None) {
            // An ordinary paragraph ends the list, so numbering starts again at 1 in the next one.
            m_list = nullptr;
            return;
        }
        if (m_list && m_listKind == kind) {
            // Paragraphs of the same kind in a row share one list, which is what makes the numbers
            // run on.
            m_list->add(m_cursor.block());
            return;
        }
        QTextListFormat format;
        format.setStyle(kind == ListKind::Bullet ? QTextListFormat::ListDisc
                                                 : QTextListFormat::ListDecimal);
        // One level is the indent width set in emptyDocument, 6350 units.
        format.setIndent(1);
        m_list = m_cursor.createList(format);
        m_listKind = kind;
    }

    void finishDocument() {
        // Both the closing brace of the outermost group and the end of read() come here, and the
        // second call must not format the last block again.
        if (m_finished)
            return;
        m_finished = true;
        flushText();
        finishBlock();
        // Writers end the last paragraph with \par too; that leaves an empty
        // block which would add a blank line to the height.
        if (m_document.blockCount() > 1 && m_cursor.block().text().isEmpty()) {
            // The cursor stands at the start of the empty block, so the character before it is the
            // paragraph break; deleting that joins the block to the one above.
            m_cursor.deletePreviousChar();
        }
    }

    QStringView m_input;
    qsizetype m_pos = 0;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    FontSpec m_baseFont;
    std::vector<GroupState> m_groups;
    int m_overflowDepth = 0;
    bool m_starred = false;
    bool m_started = false;
    bool m_finished = false;
    int m_unicodePending = 0;

    QHash<int, FontEntry> m_fonts;
    // The font table entry being filled, or -1 between entries, when stray characters are ignored.
    int m_fontEntry = -1;
    int m_defaultFont = 0;
    int m_codePage = 1252;
    std::vector<QColor> m_colors;
    QColor m_colorBeingRead{0, 0, 0};
    bool m_colorHasComponents = false;

    // Escaped bytes not yet decoded. They always follow whatever is in m_pendingText.
    QByteArray m_pendingBytes;
    QString m_pendingText;
    CharState m_textState; // the format of the pending text
    // Owned by the document; null when the last finished paragraph was not in a list.
    QTextList* m_list = nullptr;
    ListKind m_listKind = ListKind::None;
};

std::unique_ptr<QTextDocument> emptyDocument(const FontSpec& plainFont) {
    auto document = std::make_unique<QTextDocument>();
    // Qt's default margin would shift the text inside the box and add to its height.
    document->setDocumentMargin(0);
    document->setIndentWidth(tabStop / 2);
    document->setDefaultFont(layoutFont(plainFont));
    QTextOption option = document->defaultTextOption();
    option.setTabStopDistance(tabStop);
    // A word wider than the box is broken inside the word instead of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    return document;
}

} // namespace

std::unique_ptr<QTextDocument> readRichText(const QString& text, const FontSpec& plainFont) {
    auto document = emptyDocument(plainFont);
    if (!text.trimmed().startsWith(QLatin1String("{\\rtf"))) {
        // The component's font is already the document's default, so only the colour is set here.
        // Line breaks in the text become new paragraphs.
        QTextCursor cursor(document.get());
        QTextCharFormat format;
        format.setForeground(plainFont.color);
        cursor.insertText(text, format);
        return document;
    }
    RtfReader(text, *document, plainFont).read();
    return document;
}

std::unique_ptr<QTextDocument> readRichText(const QByteArray& bytes, const FontSpec& plainFont) {
    return readRichText(isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes),
                        plainFont);
}

double richTextHeight(QTextDocument& document, double width) {
    // Lays the document out anew and leaves it at this width.
    document.setTextWidth(width);
    return document.size().height();
}

void paintRichText(QPainter& painter, QTextDocument& document, const QRectF& box) {
    document.setTextWidth(box.width());
    painter.save();
    // The clip is set before the origin moves, because the box is in the painter's coordinates.
    // Intersecting keeps a clip the caller has already set.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    // In the document's own coordinates, which start at 0,0 after the translation.
    context.clip = QRectF(QPointF(0, 0), box.size());
    // Text without a colour of its own is drawn black, whatever the application's palette says.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

} // namespace reportengine
