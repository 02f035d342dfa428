/*
 * Translates what a stored component holds into the drawing types and, for colours and pictures,
 * back again. The font and alignment readers ask a PrintState for the values, so what a run has
 * set is seen first; the overloads without a state pass an empty one and end in the same code.
 * Colours and pictures come as pairs in which one function reads the layout the other writes, so a
 * change to either side needs the same change in its partner.
 */
#include "reportengine/layout/itemstyle.h"

#include "reportengine/layout/printstate.h"
#include "reportengine/model/reportitem.h"

#include <QHash>
#include <QtEndian>

namespace reportengine {

namespace {

const QHash<QString, QRgb>& namedColors() {
    // Keys are in lower case because itemColor lowers a name before looking it up. The values are
    // 0xRRGGBB, the reverse byte order of stored colour numbers.
    static const QHash<QString, QRgb> named = {
        {QStringLiteral("clblack"), 0x000000},  {QStringLiteral("clmaroon"), 0x800000},
        {QStringLiteral("clgreen"), 0x008000},  {QStringLiteral("clolive"), 0x808000},
        {QStringLiteral("clnavy"), 0x000080},   {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x008080},   {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clsilver"), 0xC0C0C0}, {QStringLiteral("clred"), 0xFF0000},
        {QStringLiteral("cllime"), 0x00FF00},   {QStringLiteral("clyellow"), 0xFFFF00},
        {QStringLiteral("clblue"), 0x0000FF},   {QStringLiteral("clfuchsia"), 0xFF00FF},
        {QStringLiteral("claqua"), 0x00FFFF},   {QStringLiteral("clwhite"), 0xFFFFFF},
    };
    return named;
}

// The spelling stored templates use for each named colour.
QString storedName(const QString& lowerName) {
    // Called with keys of namedColors, so there are at least three letters to index: "clnavy"
    // becomes "clNavy".
    QString name = lowerName;
    name[0] = u'c';
    name[1] = u'l';
    name[2] = name[2].toUpper();
    return name;
}

} // namespace

QColor itemColor(const QVariant& value, const QColor& fallback) {
    // Text is looked up as a name and is not parsed as a number; a name outside the table gives
    // the fallback.
    if (value.metaType().id() == QMetaType::QString) {
        const QString name = value.toString().toLower();
        if (name == u"clnone")
            return Qt::transparent;
        const auto& named = namedColors();
        return named.contains(name) ? QColor(named.value(name)) : fallback;
    }
    if (!value.isValid())
        return fallback;
    // Stored colours are 0x00BBGGRR.
    const auto bgr = quint32(value.toLongLong());
    // Red sits in the lowest byte: 0x00FF0000 gives red 0, green 0, blue 255.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QVariant storedColor(const QColor& color) {
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    const auto& named = namedColors();
    // The table is searched by value. Each value occurs once in it, so the hash's iteration order
    // cannot change the result.
    for (auto it = named.begin(); it != named.end(); ++it) {
        if (it.value() == rgb)
            return storedName(it.key());
    }
    // A colour without a name is packed with red lowest: red 0x12, green 0x34, blue 0x56 gives
    // 0x563412.
    return QVariant(qint64(color.red() | (color.green() << 8) | (color.blue() << 16)));
}

FontSpec itemFont(const ReportItem& item) {
    return itemFont(item, PrintState());
}

FontSpec itemFont(const ReportItem& item, const PrintState& state) {
    FontSpec font;
    const QString family = state.value(item, "Font.Name").toString();
    if (!family.isEmpty())
        font.family = family;
    font.pointSize = state.value(item, "Font.Size").toDouble();
    // Font.Height is a negative pixel height at 96 dots per inch: -16 gives 16 * 72 / 96 = 12
    // points.
    if (item.isStored("Font.Height") && !item.isStored("Font.Size"))
        font.pointSize = -item.value("Font.Height").toDouble() * 72.0 / 96.0;
    // A trait missing from the list is off. The single traits read further down must come after
    // this, since they replace its answer when valid.
    const QStringList style = state.value(item, "Font.Style").toStringList();
    font.bold = style.contains(QStringLiteral("fsBold"), Qt::CaseInsensitive);
    font.italic = style.contains(QStringLiteral("fsItalic"), Qt::CaseInsensitive);
    font.underline = style.contains(QStringLiteral("fsUnderline"), Qt::CaseInsensitive);
    font.strikeOut = style.contains(QStringLiteral("fsStrikeOut"), Qt::CaseInsensitive);
    font.color = itemColor(state.value(item, "Font.Color"), Qt::black);
    // Calculation code sets single font traits by name.
    if (const QVariant bold = state.value(item, "Font.Bold"); bold.isValid())
        font.bold = bold.toBool();
    if (const QVariant italic = state.value(item, "Font.Italic"); italic.isValid())
        font.italic = italic.toBool();
    return font;
}

TextAlign itemAlign(const ReportItem& item) {
    return itemAlign(item, PrintState());
}

// TextAlignment wins when a layout stores it; older layouts say Alignment.
TextAlign itemAlign(const ReportItem& item, const PrintState& state) {
    // Both spellings of centred and right are accepted; a name that is not listed, or an empty
    // one, ends as Left.
    static const std::pair<const char16_t*, TextAlign> names[] = {
        {u"taCentered", TextAlign::Center},       {u"taCenter", TextAlign::Center},
        {u"taRightJustified", TextAlign::Right},  {u"taRightJustify", TextAlign::Right},
        {u"taFullJustified", TextAlign::Justify},
    };
    const QString alignment = item.isStored("TextAlignment")
                                  ? state.value(item, "TextAlignment").toString()
                                  : state.value(item, "Alignment").toString();
    for (const auto& [name, align] : names) {
        if (alignment.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
            return align;
    }
    return TextAlign::Left;
}

QByteArray pictureFile(const QByteArray& data) {
    if (data.isEmpty())
        return {};
    // The first byte is the length of the class name, read unsigned so that lengths above 127 do
    // not turn negative.
    const int nameLength = quint8(data.at(0));
    QByteArray rest = data.mid(1 + nameLength);
    // The four bytes are dropped only when they equal the number of bytes after them: 1004 bytes
    // left with a leading 1000 become a 1000-byte file. Otherwise they belong to the file and
    // stay.
    if (rest.size() >= 4 &&
        qFromLittleEndian<quint32>(rest.constData()) == quint32(rest.size() - 4))
        rest.remove(0, 4);
    return rest;
}

QByteArray pictureData(const QByteArray& imageFile, const QByteArray& graphicClass) {
    QByteArray data;
    // One byte holds the length, so the class name must not exceed 255 bytes.
    data.append(char(graphicClass.size()));
    data.append(graphicClass);
    char size[4];
    qToLittleEndian<quint32>(quint32(imageFile.size()), size);
    data.append(size, 4);
    data.append(imageFile);
    return data;
}

} // namespace reportengine
