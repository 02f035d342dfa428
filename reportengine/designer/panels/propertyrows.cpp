// The rows of the property editor: every property the engine reads, in
// the section a designer looks for it. A row shows only for objects whose
// class declares its property, so one table serves every class.

#include "reportengine/designer/panels/propertyeditor.h"

namespace reportengine::designer {

namespace {

// Value and caption are decoded differently on purpose: the stored identifier is plain ASCII,
// while captions hold accents such as "Retângulo" that Latin-1 decoding would garble. The order
// matters too, value first and caption second.
Choice choice(const char* value, const char* caption) {
    return {QString::fromLatin1(value), QString::fromUtf8(caption)};
}

} // namespace

// Each call adds its rows under a string property name that nothing checks at compile time. Since
// a row shows only when the selected objects declare its properties, a misspelled name builds
// without error but its row stays hidden. The names also serve as keys for editorFor and
// sectionOf, so renaming one here affects those lookups.
void PropertyEditor::buildRows() {
    using S = Section;
    // Labels and suffixes go through this helper so accented literals are read as UTF-8, whatever
    // the platform's locale.
    auto text = [](const char* caption) {
        return QString::fromUtf8(caption);
    };

    // Posição
    addLengthRow(S::Position, text("Esquerda"), "mmLeft");
    addLengthRow(S::Position, text("Topo"), "mmTop");
    addLengthRow(S::Position, text("Largura"), "mmWidth");
    addLengthRow(S::Position, text("Altura"), "mmHeight");
    // No section is passed here, unlike the neighbouring calls, so moving this line under another
    // heading does not by itself move the row to that section.
    addPaperRow();
    // The caption is for display and the identifier is what the property holds: "Paisagem" stands
    // for poLandscape. Captions can be reworded freely, but changing an identifier changes the
    // report data.
    addChoiceRow(S::Position, text("Orientação"), "PrinterSetup.Orientation",
                 {choice("poPortrait", "Retrato"), choice("poLandscape", "Paisagem")});
    addLengthRow(S::Position, text("Largura do papel"), "PrinterSetup.mmPaperWidth");
    addLengthRow(S::Position, text("Altura do papel"), "PrinterSetup.mmPaperHeight");
    addLengthRow(S::Position, text("Margem superior"), "PrinterSetup.mmMarginTop");
    addLengthRow(S::Position, text("Margem inferior"), "PrinterSetup.mmMarginBottom");
    addLengthRow(S::Position, text("Margem esquerda"), "PrinterSetup.mmMarginLeft");
    addLengthRow(S::Position, text("Margem direita"), "PrinterSetup.mmMarginRight");
    // The lower bound is 1 because a layout needs at least one column.
    addIntegerRow(S::Position, text("Colunas"), "Columns", 1, 50);
    addLengthRow(S::Position, text("Largura da coluna"), "mmColumnWidth");
    addChoiceRow(S::Position, text("Ordem das colunas"), "ColumnTraversal",
                 {choice("ctTopToBottom", "De cima para baixo"),
                  choice("ctLeftToRight", "Da esquerda para a direita")});
    addLengthRow(S::Position, text("Espaço abaixo"), "mmBottomOffset");

    // Texto
    addTextRow(S::Text, text("Texto"), "Caption", true);
    addLinesRow(text("Linhas"), "Lines.Strings");
    addAlignmentRow();
    addBoolRow(S::Text, text("Quebra de linha"), "WordWrap");
    addBoolRow(S::Text, text("Tamanho automático"), "AutoSize");
    addBoolRow(S::Text, text("Esticar"), "Stretch");
    addBoolRow(S::Text, text("Em branco quando zero"), "BlankWhenZero");
    addFormatRow();
    addColorRow(S::Text, text("Cor de fundo"), "Color");
    addBoolRow(S::Text, text("Transparente"), "Transparent");

    // Fonte
    addFontRow();
    addIntegerRow(S::Font, text("Tamanho"), "Font.Size", 1, 200);
    // Font.Style is a set, so these entries are flags that can be combined, such as fsBold with
    // fsItalic, rather than alternatives as in a choice row. The one-letter captions are
    // Portuguese initials, hence N for bold and S for underline.
    addStyleRow(text("Estilo"), "Font.Style",
                {choice("fsBold", "N"), choice("fsItalic", "I"), choice("fsUnderline", "S"),
                 choice("fsStrikeOut", "T")});
    addColorRow(S::Font, text("Cor da fonte"), "Font.Color");

    // Borda: frames, shapes and lines
    addBorderRow();
    addColorRow(S::Border, text("Cor da borda"), "Border.Color");
    addChoiceRow(S::Border, text("Forma"), "Shape",
                 {choice("stRectangle", "Retângulo"), choice("stSquare", "Quadrado"),
                  choice("stRoundRect", "Retângulo arredondado"),
                  choice("stRoundSquare", "Quadrado arredondado"), choice("stEllipse", "Elipse"),
                  choice("stCircle", "Círculo")});
    // This "Position" is a property name whose values name an edge. It has nothing to do with
    // Section::Position, which groups the coordinate rows.
    addChoiceRow(S::Border, text("Posição da linha"), "Position",
                 {choice("lpTop", "Topo"), choice("lpBottom", "Base"), choice("lpLeft", "Esquerda"),
                  choice("lpRight", "Direita")});
    // The bare "Style" is a separate key from "Brush.Style" and "Pen.Style", each with its own
    // identifiers (ls, bs and ps), so the lists cannot be shared.
    addChoiceRow(S::Border, text("Traço"), "Style",
                 {choice("lsSingle", "Simples"), choice("lsDouble", "Duplo")});
    // Weight takes fractions, unlike the whole-number Pen.Width. The suffix starts with a space to
    // keep the unit apart from the number, as in "2 pt".
    addDecimalRow(S::Border, text("Espessura"), "Weight", 0, 20, text(" pt"));
    addColorRow(S::Border, text("Preenchimento"), "Brush.Color");
    // "Nenhum" is a real stored value, bsClear, not a missing one. The doubled backslash in the
    // bsBDiagonal caption is a C++ escape and displays as one.
    addChoiceRow(
        S::Border, text("Estilo do preenchimento"), "Brush.Style",
        {choice("bsSolid", "Sólido"), choice("bsClear", "Nenhum"),
         choice("bsHorizontal", "Hachura horizontal"), choice("bsVertical", "Hachura vertical"),
         choice("bsFDiagonal", "Hachura diagonal /"), choice("bsBDiagonal", "Hachura diagonal \\"),
         choice("bsCross", "Hachura cruzada"), choice("bsDiagCross", "Hachura cruzada diagonal")});
    addColorRow(S::Border, text("Cor da linha"), "Pen.Color");
    addIntegerRow(S::Border, text("Largura da linha"), "Pen.Width", 0, 50);
    addChoiceRow(S::Border, text("Estilo da linha"), "Pen.Style",
                 {choice("psSolid", "Contínua"), choice("psDash", "Tracejada"),
                  choice("psDot", "Pontilhada"), choice("psDashDot", "Traço e ponto"),
                  choice("psClear", "Nenhuma")});

    // Dados
    addPipelineRows();
    addChoiceRow(S::Data, text("Cálculo"), "DBCalcType",
                 {choice("dcSum", "Soma"), choice("dcCount", "Contagem"),
                  choice("dcMinimum", "Mínimo"), choice("dcMaximum", "Máximo"),
                  choice("dcAverage", "Média")});
    addChoiceRow(S::Data, text("Tipo de dado"), "DataType",
                 {choice("dtString", "Texto"), choice("dtInteger", "Inteiro"),
                  choice("dtDouble", "Número"), choice("dtCurrency", "Moeda"),
                  choice("dtDate", "Data"), choice("dtTime", "Hora"),
                  choice("dtDateTime", "Data e hora"), choice("dtBoolean", "Lógico")});
    // Passing a function instead of a braced list selects the ChoiceSource overload, which works
    // the choices out from a report item. A list fixed here could not name the groups of a
    // particular report.
    addChoiceRow(S::Data, text("Reiniciar no grupo"), "ResetGroup", &resetGroupChoices);
    addBoolRow(S::Data, text("Valor final antecipado"), "LookAhead");
    addChoiceRow(S::Data, text("Variável"), "VarType",
                 {choice("vtDate", "Data"), choice("vtTime", "Hora"),
                  choice("vtDateTime", "Data e hora"),
                  choice("vtPrintDateTime", "Data e hora da impressão"),
                  choice("vtPageNo", "Número da página"), choice("vtPageCount", "Total de páginas"),
                  choice("vtPageNoDesc", "Página n de m")});
    // The lambda is needed because a ChoiceSource receives just the item, while breakFieldChoices
    // also needs the document. The final true makes the box editable, so a name outside the
    // offered list can be typed.
    addChoiceRow(
        S::Data, text("Campo de quebra"), "BreakName",
        [this](const ReportItem& group) { return breakFieldChoices(m_document, group); }, true);
    addChoiceRow(S::Data, text("Tipo de código"), "BarCodeType", &barCodeTypeChoices);
    // The false marks this row as not continuous, in contrast to Caption, whose typing merges into
    // one undo step.
    addTextRow(S::Data, text("Dados do código"), "Data", false);
    addBoolRow(S::Data, text("Marcado"), "Checked");
    addTextRow(S::Data, text("Texto de marcado"), "BooleanTrue", false);
    addTextRow(S::Data, text("Texto de desmarcado"), "BooleanFalse", false);
    addPictureRow();

    // Comportamento
    addBoolRow(S::Behaviour, text("Visível"), "Visible");
    addChoiceRow(S::Behaviour, text("Altura ao imprimir"), "PrintHeight",
                 {choice("phStatic", "Fixa"), choice("phDynamic", "Dinâmica")});
    addIntegerRow(S::Behaviour, text("Vezes por página"), "PrintCount", 0, 1000);
    addBoolRow(S::Behaviour, text("Manter junto"), "KeepTogether");
    addBoolRow(S::Behaviour, text("Começar nova página"), "NewPage");
    addBoolRow(S::Behaviour, text("Repetir cabeçalho em cada página"), "ReprintOnSubsequentPage");
    addBoolRow(S::Behaviour, text("Reiniciar número da página"), "ResetPageNumber");
    addBoolRow(S::Behaviour, text("Repetir ao transbordar"), "ReprintOnOverFlow");
    addChoiceRow(S::Behaviour, text("Mover abaixo de"), "ShiftRelativeTo", &shiftTargetChoices);
    addBoolRow(S::Behaviour, text("Esticar com o pai"), "StretchWithParent");
    addBoolRow(S::Behaviour, text("Mover com o pai"), "ShiftWithParent");
    addBoolRow(S::Behaviour, text("Manter proporção"), "MaintainAspectRatio");
    addBoolRow(S::Behaviour, text("Centralizar"), "Center");
    // Distinct from PrinterSetup.Orientation: this one has four reading directions with "or"
    // identifiers, the paper has two with "po".
    addChoiceRow(S::Behaviour, text("Orientação do código"), "Orientation",
                 {choice("orLeftToRight", "Esquerda para a direita"),
                  choice("orTopToBottom", "De cima para baixo"),
                  choice("orRightToLeft", "Direita para a esquerda"),
                  choice("orBottomToTop", "De baixo para cima")});
    addBoolRow(S::Behaviour, text("Texto legível"), "PrintHumanReadable");
    addColorRow(S::Behaviour, text("Cor das barras"), "BarColor");
    addLengthRow(S::Behaviour, text("Largura da barra"), "mmBarWidth");
    // A ratio has no unit, so the empty braces give an empty suffix. The minimum of 1 keeps wide
    // bars from being narrower than the narrow ones.
    addDecimalRow(S::Behaviour, text("Razão das barras largas"), "WideBarRatio", 1, 5, {});
}

} // namespace reportengine::designer
