#include "reportengine/designer/canvas/componentlook.h"

#include "reportengine/layout/componentdraw.h"
#include "reportengine/layout/printstate.h"
#include "reportengine/model/reportitem.h"
#include "reportengine/render/pagepainter.h"

#include <QHash>
#include <QPainter>

#include <cmath>

namespace reportengine::designer {

namespace {

// Data each linear symbology accepts, so a bar code bound to a field shows
// a symbol while designing instead of the error its field name would give.
QString sampleBarCodeData(const ReportItem& component) {
    // Keys are lower case because the type is lowered before the lookup: "bcEAN_13" finds
    // "bcean_13". A type not listed gets the twelve digits of the fallback.
    static const QHash<QString, QString> samples = {
        {QStringLiteral("bcean_13"), QStringLiteral("789123456789")},
        {QStringLiteral("bcean_8"), QStringLiteral("1234567")},
        {QStringLiteral("bcupc_a"), QStringLiteral("01234567890")},
        {QStringLiteral("bcupc_e"), QStringLiteral("0123456")},
        {QStringLiteral("bcint2of5"), QStringLiteral("123456")},
        {QStringLiteral("bccodabar"), QStringLiteral("A123456A")},
        {QStringLiteral("bccode39"), QStringLiteral("ABC123")}};
    const QString type = component.value("BarCodeType").toString().toLower();
    return samples.value(type, QStringLiteral("123456789012"));
}

// Bar codes with data of their own show it, those bound to a field show a sample, and a bound
// check box gets empty content. The remaining types go through designText.
ComponentContent designContent(const ReportItem& component) {
    switch (component.componentType()) {
    case ComponentType::BarCode:
    case ComponentType::BarCode2D:
        return {component.value("Data").toString(), {}};
    case ComponentType::DBBarCode:
    case ComponentType::DBBarCode2D:
        return {sampleBarCodeData(component), {}};
    case ComponentType::DBCheckBox:
        return {};
    default:
        return {designText(component), {}};
    }
}

void paintPlaceholder(QPainter& painter, const QRectF& rect, const QString& text) {
    // Width 0 makes a cosmetic pen, one pixel wide whatever the painter's scale.
    painter.setPen(QPen(QColor(90, 90, 90), 0, Qt::DashLine));
    painter.setBrush(QColor(235, 240, 250));
    painter.drawRect(rect);
    // Text is drawn with the current pen, so the dashed border pen has to be replaced first.
    painter.setPen(QColor(60, 60, 60));
    painter.setFont(QFont());
    painter.drawText(rect.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void paintBounds(QPainter& painter, const QRectF& rect) {
    painter.setPen(QPen(QColor(160, 160, 160), 0, Qt::DotLine));
    // The component is already painted by now, so a brush left over from it would fill the
    // rectangle and hide the text.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect);
}

// What the design page adds to the engine's drawing, in widget pixels.
void paintDesignMarks(QPainter& painter, const ReportItem& component, const QRectF& rect,
                      bool drewSomething) {
    const ComponentType type = component.componentType();
    if (isTextComponent(type)) {
        paintBounds(painter, rect); // otherwise invisible while designing
    } else if (type == ComponentType::SubReport) {
        paintPlaceholder(painter, rect,
                         QStringLiteral("Sub-relatório: %1").arg(component.userName()));
    } else if (type == ComponentType::PageBreak) {
        painter.setPen(QPen(QColor(200, 60, 60), 0, Qt::DashLine));
        painter.drawLine(rect.topLeft(), rect.topRight());
        painter.setFont(QFont());
        painter.drawText(rect.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("Quebra de página"));
    } else if ((type == ComponentType::Image || type == ComponentType::DBImage) && !drewSomething) {
        // Reached only when the engine produced no commands for the picture, so a picture that was
        // drawn is not covered.
        paintPlaceholder(painter, rect, designText(component));
    } else if (type == ComponentType::Region) {
        painter.setPen(QColor(120, 120, 120));
        painter.setFont(QFont());
        painter.drawText(rect.adjusted(3, 1, -3, -1), Qt::AlignLeft | Qt::AlignTop,
                         component.userName());
    }
}

} // namespace

// Also supplies the text of the picture placeholder. Components bound to data fall back to their
// user name while no field is chosen.
QString designText(const ReportItem& component) {
    const QString field = component.value("DataField").toString();
    switch (component.componentType()) {
    case ComponentType::Label:
        return component.value("Caption").toString();
    case ComponentType::Memo:
        return component.value("Lines.Strings").toStringList().join(u'\n');
    case ComponentType::DBText:
    case ComponentType::DBMemo:
    case ComponentType::DBImage:
        return field.isEmpty() ? component.userName() : field;
    case ComponentType::DBCalc: {
        static const QHash<QString, QString> names = {
            {QStringLiteral("dcsum"), QStringLiteral("Soma")},
            {QStringLiteral("dccount"), QStringLiteral("Contagem")},
            {QStringLiteral("dcmin"), QStringLiteral("Mínimo")},
            {QStringLiteral("dcminimum"), QStringLiteral("Mínimo")},
            {QStringLiteral("dcmax"), QStringLiteral("Máximo")},
            {QStringLiteral("dcmaximum"), QStringLiteral("Máximo")},
            {QStringLiteral("dcaverage"), QStringLiteral("Média")}};
        const QString kind = component.value("DBCalcType").toString().toLower();
        // A kind missing from the table shows its own lower-case name. Both places are filled in
        // one arg() call, so a percent sign in the first text is not taken for a place marker.
        return QStringLiteral("%1(%2)").arg(names.value(kind, kind), field);
    }
    case ComponentType::SystemVariable:
        return component.value("VarType").toString();
    default:
        return component.userName();
    }
}

std::vector<DrawCommand> designCommands(const ReportItem& component, QSize size) {
    std::vector<DrawCommand> commands;
    componentCommands(component, QRect(QPoint(0, 0), size), designContent(component), PrintState(),
                      commands);
    return commands;
}

void paintComponent(QPainter& painter, const ReportItem& component, const QRectF& rect,
                    double scale) {
    // Goes back from pixels to whole micrometres, so scale must not be zero. At 96 dpi and zoom 1
    // the scale is 96/25400, and a 96 pixel wide rectangle gives 25400.
    const QSize size(int(std::lround(rect.width() / scale)),
                     int(std::lround(rect.height() / scale)));
    const std::vector<DrawCommand> commands = designCommands(component, size);
    painter.save();
    // Translating before scaling keeps the offset in pixels; the other way round it would be
    // multiplied by the scale.
    painter.translate(rect.topLeft());
    painter.scale(scale, scale);
    for (const DrawCommand& command : commands)
        paintCommand(painter, command);
    // Back to widget pixels, which the marks expect. They leave their own pen, brush and font set,
    // so a caller that needs its old ones must save the painter.
    painter.restore();
    paintDesignMarks(painter, component, rect, !commands.empty());
}

} // namespace reportengine::designer
