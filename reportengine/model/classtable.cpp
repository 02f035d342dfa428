/*
 * Describes the classes a layout can hold, with the properties of each, their kinds and defaults,
 * and translates values between the stream's form and QVariant. Property lists are joined into one
 * row per class, the rows are built once on first use, and classInfo() and property() search them
 * by name without regard to case. Decoding goes by the type found in the stream and loses part of
 * it, so encoding needs the PropertyKind recorded here.
 */
#include "reportengine/model/classtable.h"

#include "reportengine/error.h"
#include "reportengine/formats/streamtree.h"

#include <algorithm>
#include <QStringList>

namespace reportengine {

namespace {

using Properties = std::vector<PropertyInfo>;

// Each helper's default has the C++ type decodeValue() gives for that kind in its usual stream
// form: qint64 here, then bool, QString, QStringList, double and QByteArray. A reader so meets the
// same type whether a value was stored or defaulted.
PropertyInfo integer(const char* name, qint64 fallback = 0) {
    return {QByteArray(name), PropertyKind::Integer, QVariant(fallback)};
}
PropertyInfo boolean(const char* name, bool fallback) {
    return {QByteArray(name), PropertyKind::Boolean, QVariant(fallback)};
}
PropertyInfo text(const char* name) {
    return {QByteArray(name), PropertyKind::Text, QVariant(QString())};
}
PropertyInfo ident(const char* name, const char* fallback = "") {
    return {QByteArray(name), PropertyKind::Ident, QVariant(QString::fromLatin1(fallback))};
}
// The default is a name held as text, like an identifier's; the separate kind lets encodeValue()
// accept a plain number as well.
PropertyInfo color(const char* name, const char* fallback) {
    return {QByteArray(name), PropertyKind::Color, QVariant(QString::fromLatin1(fallback))};
}
PropertyInfo set(const char* name) {
    return {QByteArray(name), PropertyKind::Set, QVariant(QStringList())};
}
PropertyInfo floating(const char* name, double fallback) {
    return {QByteArray(name), PropertyKind::Float, QVariant(fallback)};
}
PropertyInfo textList(const char* name) {
    return {QByteArray(name), PropertyKind::TextList, QVariant(QStringList())};
}
PropertyInfo binary(const char* name) {
    return {QByteArray(name), PropertyKind::Binary, QVariant(QByteArray())};
}

// Appends in order, so entries of the left list keep their indexes, and duplicates are kept, not
// merged. `first` is taken by value, which leaves the shared lists unchanged.
Properties operator+(Properties first, const Properties& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Sizes are thousandths of a millimetre; A4 portrait with quarter-inch margins.
const Properties reportProperties = {
    ident("Units", "utScreenPixels"),
    text("UserName"),
    ident("DataPipeline"),
    text("DataPipelineName"),
    ident("PrinterSetup.BinName", "Default"),
    text("PrinterSetup.DocumentName"),
    ident("PrinterSetup.Orientation", "poPortrait"),
    text("PrinterSetup.PaperName"),
    text("PrinterSetup.PrinterName"),
    integer("PrinterSetup.mmMarginBottom", 6350),
    integer("PrinterSetup.mmMarginLeft", 6350),
    integer("PrinterSetup.mmMarginRight", 6350),
    integer("PrinterSetup.mmMarginTop", 6350),
    integer("PrinterSetup.mmPaperHeight", 297000),
    integer("PrinterSetup.mmPaperWidth", 210000),
    boolean("SaveAsTemplate", false),
    text("Template.FileName"),
    ident("Template.Format", "ftBinary"),
    integer("mmColumnWidth"),
    integer("Columns", 1),
    textList("ColumnPositions.Strings"),
};

const Properties bandProperties = {
    ident("PrintHeight", "phStatic"),
    boolean("Visible", true),
    integer("PrintCount"),
    boolean("ReprintOnOverFlow", false),
    ident("ColumnTraversal", "ctTopToBottom"),
    integer("mmBottomOffset"),
    integer("mmHeight"),
    integer("mmPrintPosition"),
};

const Properties groupProperties = {
    text("BreakName"),
    ident("BreakType", "btDataField"),
    boolean("KeepTogether", false),
    boolean("NewPage", false),
    boolean("ReprintOnSubsequentPage", false),
    boolean("ResetPageNumber", false),
    text("UserName"),
};

// Comes first in every component's list: component() puts the class's own properties after these
// 15, so Visible has index 10 and mmWidth index 14 in each component class. An entry inserted here
// moves the index of everything after it.
const Properties componentProperties = {
    text("UserName"),
    ident("Font.Charset", "DEFAULT_CHARSET"),
    color("Font.Color", "clBlack"),
    text("Font.Name"),
    integer("Font.Size", 10),
    set("Font.Style"),
    ident("ShiftRelativeTo"),
    boolean("ShiftWithParent", false),
    boolean("StretchWithParent", false),
    boolean("Transparent", false),
    boolean("Visible", true),
    integer("mmHeight"),
    integer("mmLeft"),
    integer("mmTop"),
    integer("mmWidth"),
};

// Layouts name the alignment either way: Alignment (taLeftJustify,
// taCenter, taRightJustify) or TextAlignment (taLeftJustified, taCentered,
// taRightJustified, taFullJustified).
const Properties textProperties = {
    ident("Alignment", "taLeftJustify"), boolean("AutoSize", false),
    boolean("BlankWhenZero", false),     set("Border.BorderPositions"),
    color("Border.Color", "clBlack"),    boolean("Border.Visible", false),
    color("Color", "clWhite"),           ident("TextAlignment", "taLeftJustified"),
    boolean("WordWrap", false),
};

const Properties lookAheadProperties = {
    boolean("LookAhead", false),
    ident("ResetGroup"),
};

// The list does not mark a class as data-aware: a new class that uses it must also pass true to
// component(), as the ones below do. TppSystemVariable and TppVariable, which have no data field,
// declare DisplayFormat on their own.
const Properties dataProperties = {
    text("DataField"),
    ident("DataPipeline"),
    text("DataPipelineName"),
    text("DisplayFormat"),
};

const Properties stretchProperties = {
    boolean("Stretch", false), integer("mmBottomOffset"), integer("mmOverFlowOffset"),
    integer("mmStopPosition"), integer("mmMinHeight"),
};

const Properties shapeProperties = {
    color("Brush.Color", "clWhite"), ident("Brush.Style", "bsSolid"), color("Pen.Color", "clBlack"),
    ident("Pen.Style", "psSolid"),   integer("Pen.Width", 1),
};

const Properties imageProperties = {
    boolean("AutoSize", false),
    boolean("Center", false),
    boolean("MaintainAspectRatio", true),
    boolean("Stretch", false),
};

// BarCodeType is declared per class, since its default differs: bcCode128 for the one-dimensional
// classes, bcQRCode for the 2D ones. The bar width is in thousandths of a millimetre, so 254 is
// 0.254 mm.
const Properties barCodeProperties = {
    boolean("AutoSize", false),
    color("BarColor", "clBlack"),
    ident("Orientation", "orLeftToRight"),
    boolean("PrintHumanReadable", true),
    floating("WideBarRatio", 2),
    integer("mmBarWidth", 254),
};

const Properties checkBoxProperties = {
    text("BooleanFalse"),
    text("BooleanTrue"),
    boolean("Checked", false),
};

ClassInfo band(const char* name, BandType type) {
    return {QByteArray(name), ItemKind::Band, type, ComponentType::None, false, bandProperties};
}

// For example, TppLabel gets the 15 common properties, 9 text ones and then Caption, which lands
// at index 24.
ClassInfo component(const char* name, ComponentType type, Properties properties,
                    bool dataAware = false) {
    return {QByteArray(name), ItemKind::Component,
            BandType::None,   type,
            dataAware,        componentProperties + properties};
}

std::vector<ClassInfo> buildTable() {
    using CT = ComponentType;
    // Rows written out in full follow ClassInfo's field order: name, item kind, band type,
    // component type, data-aware, properties. A class without a row here makes classInfo() return
    // nullptr.
    return {
        {"TppReport", ItemKind::Report, BandType::None, CT::None, true, reportProperties},
        {"TppChildReport", ItemKind::ChildReport, BandType::None, CT::None, true, reportProperties},
        band("TppTitleBand", BandType::Title),
        band("TppHeaderBand", BandType::Header),
        band("TppDetailBand", BandType::Detail),
        band("TppFooterBand", BandType::Footer),
        band("TppSummaryBand", BandType::Summary),
        band("TppGroupHeaderBand", BandType::GroupHeader),
        band("TppGroupFooterBand", BandType::GroupFooter),
        band("TppPageStyle", BandType::PageStyle),
        {"TppGroup", ItemKind::Group, BandType::None, CT::None, false, groupProperties},
        component("TppLabel", CT::Label, textProperties + Properties{text("Caption")}),
        component("TppDBText", CT::DBText, textProperties + dataProperties, true),
        component("TppMemo", CT::Memo,
                  textProperties + stretchProperties + Properties{textList("Lines.Strings")}),
        component("TppDBMemo", CT::DBMemo, textProperties + dataProperties + stretchProperties,
                  true),
        component("TppShape", CT::Shape,
                  shapeProperties + Properties{ident("Shape", "stRectangle")}),
        component("TppLine", CT::Line,
                  shapeProperties + Properties{ident("Position", "lpTop"),
                                               ident("Style", "lsSingle"),
                                               floating("Weight", 0.75)}),
        component("TppImage", CT::Image, imageProperties + Properties{binary("Picture.Data")}),
        component("TppDBImage", CT::DBImage, imageProperties + dataProperties, true),
        component("TppSystemVariable", CT::SystemVariable,
                  textProperties + Properties{text("DisplayFormat"), ident("VarType", "vtDate")}),
        component("TppDBCalc", CT::DBCalc,
                  textProperties + dataProperties + lookAheadProperties +
                      Properties{ident("DBCalcType", "dcSum")},
                  true),
        component("TppVariable", CT::Variable,
                  textProperties + lookAheadProperties +
                      Properties{ident("DataType", "dtString"), text("DisplayFormat")}),
        component("TppBarCode", CT::BarCode,
                  barCodeProperties + Properties{ident("BarCodeType", "bcCode128"), text("Data")}),
        component("TppDBBarCode", CT::DBBarCode,
                  barCodeProperties + dataProperties +
                      Properties{ident("BarCodeType", "bcCode128")},
                  true),
        component("Tpp2DBarCode", CT::BarCode2D,
                  barCodeProperties + Properties{ident("BarCodeType", "bcQRCode"), text("Data")}),
        component("TppDB2DBarCode", CT::DBBarCode2D,
                  barCodeProperties + dataProperties + Properties{ident("BarCodeType", "bcQRCode")},
                  true),
        component("TppCheckBox", CT::CheckBox, checkBoxProperties),
        component("TppDBCheckBox", CT::DBCheckBox, checkBoxProperties + dataProperties, true),
        component("TppRichText", CT::RichText,
                  textProperties + stretchProperties + Properties{text("RichText")}),
        component("TppDBRichText", CT::DBRichText,
                  textProperties + stretchProperties + dataProperties, true),
        component("TppPageBreak", CT::PageBreak, {}),
        component("TppRegion", CT::Region, shapeProperties + stretchProperties),
        // The calculation code of a layout; its program stream is read by the
        // engine's script runtime (reportengine/script/) and the "Cálculo" page.
        {"TraCodeModule", ItemKind::Other, BandType::None, CT::None, false,
         Properties{binary("ProgramStream")}},
        component("TppSubReport", CT::SubReport,
                  stretchProperties + Properties{boolean("ExpandAll", false),
                                                 boolean("NewPrintJob", false),
                                                 boolean("TraverseAllData", false)}),
    };
}

const std::vector<ClassInfo>& table() {
    // Built on the first call and not changed after, so pointers into it stay valid for the rest
    // of the run. That first call must not come from another file's static initialiser: the rows
    // copy the property constants above, which might not be filled yet.
    static const std::vector<ClassInfo> classes = buildTable();
    return classes;
}

} // namespace

// Test the index before the cast: -1 means not found, and as a std::size_t it would be a huge
// index.
const PropertyInfo* ClassInfo::property(QByteArrayView name) const {
    const int index = propertyIndex(name);
    return index < 0 ? nullptr : &properties[std::size_t(index)];
}

int ClassInfo::propertyIndex(QByteArrayView name) const {
    // Several groups declare the same name (mmBottomOffset); the first one counts.
    for (std::size_t i = 0; i < properties.size(); ++i) {
        // "MMHEIGHT" finds mmHeight, but the whole dotted name is compared: "Size" does not find
        // Font.Size.
        if (QByteArrayView(properties[i].name).compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

// The result points into the static table, so callers must not free it; for an unknown class it is
// nullptr, which they must test.
const ClassInfo* classInfo(QByteArrayView className) {
    const auto& classes = table();
    const auto found = std::find_if(classes.begin(), classes.end(), [&](const ClassInfo& info) {
        return QByteArrayView(info.className).compare(className, Qt::CaseInsensitive) == 0;
    });
    return found == classes.end() ? nullptr : &*found;
}

// Goes by what the stream holds, not by a declared kind, so it needs no table entry for the
// property. The stream type cannot be told from the result: a string and an identifier both come
// out as QString, a set and a list both as QStringList.
QVariant decodeValue(const StreamValue& value) {
    if (value.isInteger())
        return QVariant(qint64(value.integer));
    if (value.isString())
        return value.toText();
    if (value.isFloat())
        return QVariant(double(value.toFloat()));
    switch (value.type) {
    case ValueType::True:
    case ValueType::False:
        return value.toBool();
    case ValueType::Ident:
        return decodeName(value.bytes);
    case ValueType::Set: {
        QStringList names;
        for (const QByteArray& name : value.names)
            names << decodeName(name);
        return names;
    }
    case ValueType::Binary:
        return value.bytes;
    case ValueType::List: {
        // Each element yields one line, so the line count is kept: a string gives its text, the
        // integer 12 gives "12", and an element that decodes to null gives an empty line.
        QStringList lines;
        for (const StreamValue& element : value.list)
            lines << (element.isString() ? element.toText() : decodeValue(element).toString());
        return lines;
    }
    // Types without a case give a null QVariant rather than an error; isValid() tells it from an
    // empty text or list.
    default:
        return {};
    }
}

// The kind picks the stream type, since the QVariant alone cannot tell text from an identifier or
// a set from a list. A value of the wrong type raises no error: where QVariant cannot convert, it
// gives 0, false or empty, and that is what gets written.
StreamValue encodeValue(PropertyKind kind, const QVariant& value) {
    switch (kind) {
    case PropertyKind::Integer:
        return StreamValue::fromInteger(value.toLongLong());
    case PropertyKind::Boolean:
        return StreamValue::fromBool(value.toBool());
    case PropertyKind::Text:
        return StreamValue::fromString(value.toString());
    case PropertyKind::Ident:
        return StreamValue::fromIdent(value.toString().toUtf8());
    case PropertyKind::Set: {
        std::vector<QByteArray> names;
        for (const QString& name : value.toStringList())
            names.push_back(name.toUtf8());
        return StreamValue::fromSet(std::move(names));
    }
    case PropertyKind::Float:
        return StreamValue::fromExtended(value.toDouble());
    case PropertyKind::TextList: {
        // Every line goes out as a string, even one read from a number: an element 12, decoded as
        // "12", is written back as text.
        StreamValue list;
        list.type = ValueType::List;
        for (const QString& line : value.toStringList())
            list.list.push_back(StreamValue::fromString(line));
        return list;
    }
    case PropertyKind::Binary:
        return StreamValue::fromBinary(value.toByteArray());
    case PropertyKind::Color:
        // The QVariant's own type decides: the text "clBlack" goes out as an identifier, the
        // number 255 as an integer. The text "255" would go out as an identifier too, so a numeric
        // colour has to stay a number.
        if (value.metaType().id() == QMetaType::QString)
            return StreamValue::fromIdent(value.toString().toUtf8());
        return StreamValue::fromInteger(value.toLongLong());
    }
    // The switch has no default, so a PropertyKind added without a case ends here at run time.
    throw Error(QStringLiteral("Tipo de propriedade desconhecido"));
}

} // namespace reportengine
