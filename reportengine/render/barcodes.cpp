#include "reportengine/render/barcodes.h"

#include "reportengine/layout/textmetrics.h"

#include <QPainter>

#include <zint.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace reportengine {

namespace {

// zint's vector output draws one module as two units.
constexpr double unitsPerModule = 2;
constexpr double micrometresPerPoint = 25400.0 / 72.0;

struct TypeInfo {
    BarCodeType type;
    const char* storedName;
    const char* title;
};

constexpr std::array<TypeInfo, 11> typeTable{{
    {BarCodeType::Code128, "bcCode128", "Code 128"},
    {BarCodeType::Code39, "bcCode39", "Code 39"},
    {BarCodeType::Ean13, "bcEAN_13", "EAN-13"},
    {BarCodeType::Ean8, "bcEAN_8", "EAN-8"},
    {BarCodeType::UpcA, "bcUPC_A", "UPC-A"},
    {BarCodeType::UpcE, "bcUPC_E", "UPC-E"},
    {BarCodeType::Interleaved2of5, "bcInt2of5", "Interleaved 2 of 5"},
    {BarCodeType::Codabar, "bcCodabar", "Codabar"},
    {BarCodeType::QrCode, "bcQRCode", "QR Code"},
    {BarCodeType::Pdf417, "bcPDF417", "PDF417"},
    {BarCodeType::DataMatrix, "bcDataMatrix", "Data Matrix"},
}};

bool isTwoDimensional(BarCodeType type) {
    return type == BarCodeType::QrCode || type == BarCodeType::Pdf417 ||
           type == BarCodeType::DataMatrix;
}

// Symbologies of narrow and wide elements only, whose wide width may vary.
bool hasWideBars(BarCodeType type) {
    return type == BarCodeType::Code39 || type == BarCodeType::Interleaved2of5 ||
           type == BarCodeType::Codabar;
}

bool isTurnedSideways(BarCodeOrientation orientation) {
    return orientation == BarCodeOrientation::TopToBottom ||
           orientation == BarCodeOrientation::BottomToTop;
}

// What zint is asked to encode: its symbology and the exact bytes.
struct ZintInput {
    int symbology = BARCODE_CODE128;
    QByteArray data;
};

struct Checked {
    ZintInput input;
    QString error;
};

bool allDigits(const QString& data) {
    return std::all_of(data.begin(), data.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// EAN and UPC take their digits without or with the check digit; zint would
// quietly turn other lengths into another symbol (seven digits given as
// EAN-13 print an EAN-8), so the length is checked here.
Checked checkArticleNumber(const QString& data, int withoutCheck, int withCheck, int symbology,
                           int symbologyWithCheck) {
    if (!allDigits(data))
        return {{}, QStringLiteral("só aceita dígitos")};
    if (data.size() == withoutCheck)
        return {{symbology, data.toLatin1()}, {}};
    if (data.size() == withCheck)
        return {{symbologyWithCheck, data.toLatin1()}, {}};
    return {{},
            QStringLiteral("precisa de %1 dígitos, ou %2 com o dígito verificador")
                .arg(withoutCheck)
                .arg(withCheck)};
}

Checked checkUpcE(const QString& data) {
    // Six digits carry number system 0; seven or eight start with the
    // number system, which is 0 or 1 (zint would change any other to 0).
    if (allDigits(data) && data.size() >= 7 && data.front() != u'0' && data.front() != u'1')
        return {{}, QStringLiteral("começa pelo sistema de numeração 0 ou 1")};
    if (allDigits(data) && data.size() == 6)
        return {{BARCODE_UPCE, data.toLatin1()}, {}};
    return checkArticleNumber(data, 7, 8, BARCODE_UPCE, BARCODE_UPCE_CHK);
}

Checked checkCode39(const QString& data) {
    // Code 39 has no lower-case letters: zint would print them as capitals,
    // and a reader would then give back other data than the field holds.
    if (std::any_of(data.begin(), data.end(), [](QChar c) { return c.isLower(); }))
        return {{}, QStringLiteral("não tem letras minúsculas")};
    return {{BARCODE_CODE39, data.toUtf8()}, {}};
}

Checked checkInterleaved(const QString& data) {
    // Digits go in pairs; zint would put a zero in front of an odd count.
    if (allDigits(data) && data.size() % 2 != 0)
        return {{}, QStringLiteral("precisa de um número par de dígitos")};
    return {{BARCODE_C25INTER, data.toUtf8()}, {}};
}

Checked checkCodabar(const QString& data) {
    // Data written without start and stop characters gets A ... A; readers
    // give the data back without them.
    const auto isStartStop = [](QChar c) {
        return QStringLiteral("ABCDabcd").contains(c);
    };
    if (!isStartStop(data.front()) && !isStartStop(data.back()))
        return {{BARCODE_CODABAR, "A" + data.toUtf8() + "A"}, {}};
    return {{BARCODE_CODABAR, data.toUtf8()}, {}};
}

Checked checkData(BarCodeType type, const QString& data) {
    switch (type) {
    case BarCodeType::Ean13:
        return checkArticleNumber(data, 12, 13, BARCODE_EANX, BARCODE_EANX_CHK);
    case BarCodeType::Ean8:
        return checkArticleNumber(data, 7, 8, BARCODE_EANX, BARCODE_EANX_CHK);
    case BarCodeType::UpcA:
        return checkArticleNumber(data, 11, 12, BARCODE_UPCA, BARCODE_UPCA_CHK);
    case BarCodeType::UpcE:
        return checkUpcE(data);
    case BarCodeType::Code39:
        return checkCode39(data);
    case BarCodeType::Interleaved2of5:
        return checkInterleaved(data);
    case BarCodeType::Codabar:
        return checkCodabar(data);
    case BarCodeType::QrCode:
        return {{BARCODE_QRCODE, data.toUtf8()}, {}};
    case BarCodeType::Pdf417:
        return {{BARCODE_PDF417, data.toUtf8()}, {}};
    case BarCodeType::DataMatrix:
        return {{BARCODE_DATAMATRIX, data.toUtf8()}, {}};
    case BarCodeType::Code128:
        break;
    }
    return {{BARCODE_CODE128, data.toUtf8()}, {}};
}

QString zintReason(int code) {
    switch (code) {
    case ZINT_ERROR_TOO_LONG:
        return QStringLiteral("dados longos demais");
    case ZINT_ERROR_INVALID_CHECK:
        return QStringLiteral("dígito verificador errado");
    case ZINT_ERROR_INVALID_DATA:
        return QStringLiteral("caractere que o código não aceita");
    default:
        return QStringLiteral("dados que o código não aceita");
    }
}

QString dataError(BarCodeType type, const QString& data, const QString& reason) {
    return QStringLiteral("Código de barras %1 com os dados \"%2\": %3")
        .arg(barCodeTypeTitle(type), data, reason);
}

struct ZintDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using ZintSymbol = std::unique_ptr<zint_symbol, ZintDeleter>;

// Encodes and lays out as vectors; the error text is empty on success.
QString encode(const ZintInput& input, bool humanReadable, float height, ZintSymbol& symbol,
               bool asVectors = true) {
    symbol.reset(ZBarcode_Create());
    symbol->symbology = input.symbology;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = humanReadable ? 1 : 0;
    if (height > 0)
        symbol->height = height;
    const auto* bytes = reinterpret_cast<const unsigned char*>(input.data.constData());
    int code = ZBarcode_Encode(symbol.get(), bytes, int(input.data.size()));
    if (code < ZINT_ERROR && asVectors)
        code = ZBarcode_Buffer_Vector(symbol.get(), 0);
    if (code < ZINT_ERROR)
        return {};
    const QString detail = QString::fromUtf8(symbol->errtxt);
    return zintReason(code) + QStringLiteral(" (") + detail + u')';
}

// Stretches the wide elements of a two-width symbology: zint draws them two
// or three modules wide, the layout asks for a ratio to the narrow one.
// Positions map piecewise linearly from zint's units to modules.
class WideBarMap {
public:
    WideBarMap(const zint_vector& vector, double ratio) {
        std::vector<double> edges{0};
        for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
            if (r->x > edges.back())
                edges.push_back(r->x);
            edges.push_back(r->x + r->width);
        }
        if (vector.width > edges.back())
            edges.push_back(vector.width);
        double narrow = vector.width;
        for (std::size_t i = 1; i < edges.size(); ++i)
            narrow = std::min(narrow, edges[i] - edges[i - 1]);
        m_from.push_back(0);
        m_to.push_back(0);
        for (std::size_t i = 1; i < edges.size(); ++i) {
            const bool wide = edges[i] - edges[i - 1] > narrow * 1.5;
            m_from.push_back(edges[i]);
            m_to.push_back(m_to.back() + (wide ? ratio : 1.0));
        }
    }

    // Units to modules.
    double operator()(double units) const {
        const auto next = std::upper_bound(m_from.begin(), m_from.end(), units);
        if (next == m_from.begin())
            return 0;
        if (next == m_from.end())
            return m_to.back() + (units - m_from.back()) / unitsPerModule;
        const std::size_t i = std::size_t(next - m_from.begin());
        const double share = (units - m_from[i - 1]) / (m_from[i] - m_from[i - 1]);
        return m_to[i - 1] + share * (m_to[i] - m_to[i - 1]);
    }

private:
    std::vector<double> m_from; // element edges in zint units
    std::vector<double> m_to;   // the same edges in modules
};

double moduleFor(const BarCodeSymbol& settings, double widthModules, double heightModules,
                 QSizeF upright) {
    double fit = upright.width() / widthModules;
    if (heightModules > 0)
        fit = std::min(fit, upright.height() / heightModules);
    if (settings.barWidth <= 0)
        return fit;
    return settings.autoSize ? settings.barWidth : std::min(settings.barWidth, fit);
}

QTransform turn(BarCodeOrientation orientation, QSizeF upright) {
    QTransform t;
    switch (orientation) {
    case BarCodeOrientation::TopToBottom:
        t.translate(upright.height(), 0);
        t.rotate(90);
        break;
    case BarCodeOrientation::RightToLeft:
        t.translate(upright.width(), upright.height());
        t.rotate(180);
        break;
    case BarCodeOrientation::BottomToTop:
        t.translate(0, upright.width());
        t.rotate(270);
        break;
    case BarCodeOrientation::LeftToRight:
        break;
    }
    return t;
}

Qt::AlignmentFlag textAlign(int zintAlign) {
    if (zintAlign == 1)
        return Qt::AlignLeft;
    if (zintAlign == 2)
        return Qt::AlignRight;
    return Qt::AlignHCenter;
}

// `symbolSize` is upright, before turning; `grow`: zint units added to every
// bar's height, the text moving down as much.
BarCodeGeometry geometryOf(const zint_vector& vector, double module,
                           const std::function<double(double)>& modulesAt, QSizeF symbolSize,
                           const BarCodeSymbol& settings, double grow = 0) {
    const double scale = module / unitsPerModule;
    BarCodeGeometry geometry;
    for (const zint_vector_rect* r = vector.rectangles; r; r = r->next) {
        const double left = modulesAt(r->x) * module;
        const double right = modulesAt(r->x + r->width) * module;
        geometry.bars.emplace_back(left, r->y * scale, right - left, (r->height + grow) * scale);
    }
    for (const zint_vector_string* s = vector.strings; s; s = s->next) {
        geometry.texts.push_back({QPointF(modulesAt(s->x) * module, (s->y + grow) * scale),
                                  textAlign(s->halign), s->fsize * scale,
                                  QString::fromUtf8(reinterpret_cast<const char*>(s->text))});
    }
    geometry.toBox = turn(settings.orientation, symbolSize);
    geometry.size = geometry.toBox.mapRect(QRectF(QPointF(0, 0), symbolSize)).size();
    geometry.color = settings.barColor;
    geometry.fontFamily = settings.fontFamily;
    return geometry;
}

BarCodeResult failure(const BarCodeSymbol& settings, const QString& reason) {
    return {std::nullopt, dataError(settings.type, settings.data, reason)};
}

BarCodeResult layOutMatrix(const BarCodeSymbol& settings, const ZintSymbol& symbol,
                           QSizeF upright) {
    const zint_vector& vector = *symbol->vector;
    const double module =
        moduleFor(settings, vector.width / unitsPerModule, vector.height / unitsPerModule, upright);
    const auto modulesAt = [](double units) {
        return units / unitsPerModule;
    };
    const QSizeF size(vector.width / unitsPerModule * module,
                      vector.height / unitsPerModule * module);
    return {geometryOf(vector, module, modulesAt, size, settings), {}};
}

// Linear symbols fill the box's height. zint draws every bar from the top
// and the human-readable text below them, so the bars grow and the text moves
// down by what the box leaves over.
BarCodeResult layOutLinear(const BarCodeSymbol& settings, const ZintInput& input,
                           ZintSymbol& symbol, QSizeF upright) {
    std::function<double(double)> modulesAt = [](double units) {
        return units / unitsPerModule;
    };
    double widthModules = symbol->vector->width / unitsPerModule;
    if (hasWideBars(settings.type)) {
        const WideBarMap map(*symbol->vector, std::clamp(settings.wideBarRatio, 2.0, 3.0));
        widthModules = map(symbol->vector->width);
        modulesAt = map;
    }
    const double module = moduleFor(settings, widthModules, 0, upright);
    const auto barModulesLeft = [&] {
        const double belowBars = symbol->vector->height / unitsPerModule - symbol->height;
        return upright.height() / module - belowBars;
    };
    if (settings.printHumanReadable && barModulesLeft() < upright.height() / module / 2) {
        // Too low a box for text under the bars: the bars alone fill it.
        const QString error = encode(input, false, 0, symbol);
        if (!error.isEmpty())
            return failure(settings, error);
    }
    const double grow = (std::max(barModulesLeft(), 1.0) - symbol->height) * unitsPerModule;
    const QSizeF size(widthModules * module, upright.height());
    return {geometryOf(*symbol->vector, module, modulesAt, size, settings, grow), {}};
}

} // namespace

std::optional<BarCodeType> barCodeTypeFromName(const QString& name) {
    for (const TypeInfo& info : typeTable) {
        if (name == QLatin1String(info.storedName))
            return info.type;
    }
    return std::nullopt;
}

std::optional<BarCodeOrientation> barCodeOrientationFromName(const QString& name) {
    static const std::array<std::pair<const char*, BarCodeOrientation>, 4> names{{
        {"orLeftToRight", BarCodeOrientation::LeftToRight},
        {"orTopToBottom", BarCodeOrientation::TopToBottom},
        {"orRightToLeft", BarCodeOrientation::RightToLeft},
        {"orBottomToTop", BarCodeOrientation::BottomToTop},
    }};
    for (const auto& [stored, orientation] : names) {
        if (name == QLatin1String(stored))
            return orientation;
    }
    return std::nullopt;
}

QString barCodeTypeTitle(BarCodeType type) {
    for (const TypeInfo& info : typeTable) {
        if (info.type == type)
            return QString::fromLatin1(info.title);
    }
    return {};
}

QString barCodeDataError(const BarCodeSymbol& settings) {
    if (settings.data.isEmpty())
        return {};
    const Checked checked = checkData(settings.type, settings.data);
    if (!checked.error.isEmpty())
        return dataError(settings.type, settings.data, checked.error);
    ZintSymbol symbol;
    const QString error = encode(checked.input, false, 0, symbol, false);
    return error.isEmpty() ? QString() : dataError(settings.type, settings.data, error);
}

BarCodeResult layOutBarCode(const BarCodeSymbol& settings, QSizeF box) {
    if (settings.data.isEmpty())
        return {BarCodeGeometry{}, {}};
    const Checked checked = checkData(settings.type, settings.data);
    if (!checked.error.isEmpty())
        return failure(settings, checked.error);
    ZintSymbol symbol;
    const QString error = encode(checked.input, settings.printHumanReadable, 0, symbol);
    if (!error.isEmpty())
        return failure(settings, error);
    const QSizeF upright = isTurnedSideways(settings.orientation) ? box.transposed() : box;
    if (upright.isEmpty())
        return {BarCodeGeometry{}, {}};
    if (isTwoDimensional(settings.type))
        return layOutMatrix(settings, symbol, upright);
    return layOutLinear(settings, checked.input, symbol, upright);
}

void paintRedCross(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    QPen pen(Qt::red);
    pen.setWidthF(std::max(100.0, std::min(box.width(), box.height()) / 40));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box);
    painter.drawLine(box.topLeft(), box.bottomRight());
    painter.drawLine(box.topRight(), box.bottomLeft());
    painter.restore();
}

void paintBarCode(QPainter& painter, const QRectF& box, const BarCodeResult& result) {
    if (!result.ok()) {
        paintRedCross(painter, box);
        return;
    }
    const BarCodeGeometry& geometry = *result.geometry;
    if (geometry.bars.empty())
        return;
    painter.save();
    // A symbol laid out inside its box needs no clip (a clip costs every PDF
    // symbol a clipping path); an auto-sized one the layout did not grow does.
    const QSizeF slack = box.size() - geometry.size;
    if (slack.width() < -0.5 || slack.height() < -0.5)
        painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    painter.setTransform(geometry.toBox, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(geometry.color);
    // One call: a PDF gets one path for the whole symbol instead of one per bar.
    painter.drawRects(geometry.bars.data(), int(geometry.bars.size()));
    painter.setPen(geometry.color);
    for (const BarCodeText& text : geometry.texts) {
        // Measured as the engine measures all text (metrics kept per font).
        FontSpec font;
        font.family = geometry.fontFamily;
        font.pointSize = std::round(text.pixelSize) / micrometresPerPoint;
        painter.setFont(layoutFont(font));
        const double width = textWidth(font, text.text);
        double left = text.baseline.x();
        if (text.align == Qt::AlignHCenter)
            left -= width / 2;
        else if (text.align == Qt::AlignRight)
            left -= width;
        painter.drawText(QPointF(left, text.baseline.y()), text.text);
    }
    painter.restore();
}

void paintBarCode(QPainter& painter, const QRectF& box, const BarCodeSymbol& settings) {
    paintBarCode(painter, box, layOutBarCode(settings, box.size()));
}

} // namespace reportengine
