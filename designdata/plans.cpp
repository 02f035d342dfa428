/*
 * Builds the fixed list of dataset fills for each report type as plain data: SQL text, display
 * names and parameter bindings, with no query run here. stepsAfterEmpresa picks the builder for a
 * type code, and the builder strings together steps made by small fill helpers. Order carries
 * meaning: a binding reads a field of a slot filled earlier in the list, so the master comes first
 * and a detail follows its parent. Bindings match parameters by position, so a change to a
 * command's parameters needs the same change in its binding list.
 */
#include "designdata/plans.h"

#include "designdata/sqlliterals.h"

using namespace Qt::StringLiterals;

namespace designdata {

namespace {

// Command texts are sent exactly as written here, blanks included: they are
// what the layouts in the field were designed against.

const QString kEmpresa = u"select  * from empresas"_s;

// The sale master: the first sale (newest first) with the names its codes
// stand for. The sale code, when the user gave one, is a parameter.
QString saleMasterCommand(bool withEmployeeEmail, bool restricted) {
    // Without the restriction there is no parameter, and the descending order makes first 1 pick
    // the highest CODVENDA; with it the text has exactly one parameter, which saleMaster must
    // bind. The LEFT JOINs keep the sale even when one of its codes has no match, leaving that
    // name null.
    return u"SELECT first 1 V.*, F.nome FILIAL, P.descricao PLANOPGTO, FU.nome FUNCIONARIO"_s +
           (withEmployeeEmail ? u", FU.EMAIL EMAILFUNC"_s : QString()) +
           u", TM.descricao TIPO FROM vendas V"
           u" LEFT JOIN filiais F ON F.codfilial=V.codfilial"
           u" LEFT JOIN planosgto P ON P.codplanopgto=V.codplanopgto"
           u" LEFT JOIN funcionarios FU ON FU.codfuncionario=V.codfuncionario"
           u" LEFT JOIN tiposmovimento TM ON TM.codtipomov=V.codtipomov"_s +
           (restricted ? u" WHERE V.CODVENDA=:CODVENDA"_s : QString()) +
           u" ORDER BY V.CODVENDA desc"_s;
}

const QString kUntypedItems =
    u"select I.* from itensvendas i WHERE I.CODVENDA=:CODVENDA AND I.TIPOCOMPOSICAO IS NULL"_s;
// Two parameters in this order, CODVENDA then TIPO, which typedItems binds by position. An item
// whose type has no row in tiposprodutos stays in the result with null description columns.
const QString kTypedItems =
    u"select I.*, tp.cabeceira_descricao, tp.perna_descricao, tp.largura_descricao, "
    u"tp.espessura_descricao from itensvendas I left join tiposprodutos tp on "
    u"tp.descricao=i.tipocomposicao WHERE I.CODVENDA=:CODVENDA AND I.TIPOCOMPOSICAO=:TIPO"_s;
const QString kItemComposition =
    u"SELECT * FROM ITENSCOMPOSICAOVENDA IC WHERE IC.CODITEMVENDA=:CODITEMVENDA"_s;
const QString kPrintableItemComposition =
    u"SELECT * FROM ITENSCOMPOSICAOVENDA IC WHERE IC.CODITEMVENDA=:CODITEMVENDA AND "
    u"imprimirorc='S'"_s;
const QString kDelivery = u"SELECT * FROM DADOSENTREGA D WHERE D.CODVENDA=:CODVENDA"_s;
const QString kRawMaterialHead =
    u"SELECT IC.idnorvex, IC.descprod, IC.cabeceira, IC.PERNA, IC.largura, IC.espessura , "
    u"SUM(IC.qtd) QTD FROM ITENSVENDAS I join itenscomposicaovenda IC  ON "
    u"IC.coditemvenda=I.CODITEMVENDA WHERE CODVENDA="_s;
// Starts with a blank so that GROUP does not run into the joined sale code, and lists each column
// selected without SUM, as the grouping requires.
const QString kRawMaterialTail =
    u" GROUP BY IC.idnorvex, IC.descprod, IC.cabeceira, IC.PERNA, IC.largura, IC.espessura"_s;

// Packing-list items of one unit: the unit goes into the final UM= test.
QString packingItemsOfUnit(const QString& unit) {
    // The divisor follows UM: a row in ML with TOTAL 300 adds 3 to TOTALDIVIDIDO, and one in M2
    // with 20000 adds 2. The unit is joined in as it stands between the quotes, so pass only fixed
    // codes like those in romaneioSteps; CODROMANEIO remains the sole parameter.
    return u" SELECT I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE,  I.PACOTE, I.COMPRIMENTO, "
           u"I.LARGURA,  I.ESPESSURA, SUM(QTD) AS QTD, case UM when 'ML' then SUM(TOTAL/100) "
           u"when 'M2' then SUM(TOTAL/10000) when 'M3' then SUM(TOTAL/1000000) when 'UN' then "
           u"SUM(TOTAL/1) else SUM(TOTAL/1) end as TOTALDIVIDIDO FROM ITENSROMANEIO I WHERE "
           u"I.CODROMANEIO=:CODROMANEIO AND UM='"_s +
           unit +
           u"' GROUP BY I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, "
           u"I.LARGURA,  I.ESPESSURA ORDER BY I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA"_s;
}
const QString kPackingSummaryByUnit =
    u"SELECT I.UM, SUM(TOTAL), case UM when 'ML' then SUM(TOTAL/100) when 'M2' then "
    u"SUM(TOTAL/10000) when 'M3' then SUM(TOTAL/1000000) when 'UN' then SUM(TOTAL/1) else "
    u"SUM(TOTAL/1) end as TOTALDIVIDIDO  FROM ITENSROMANEIO I WHERE I.CODROMANEIO=:CODROMANEIO "
    u"GROUP BY I.UM"_s;
const QString kPackingAllItems =
    u"SELECT I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, I.LARGURA,  "
    u"I.ESPESSURA,SUM(QTD) QTD, SUM(TOTAL), case UM when 'ML' then SUM(TOTAL)/100 when 'M2' "
    u"then SUM(TOTAL)/10000 when 'M3' then SUM(TOTAL)/1000000 when 'UN' then SUM(TOTAL)/1 else "
    u"SUM(TOTAL)/1 end as TOTALDIVIDIDO  FROM ITENSROMANEIO I WHERE I.CODROMANEIO=:CODROMANEIO "
    u"GROUP BY I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, I.LARGURA,  "
    u"I.ESPESSURA ORDER BY I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA"_s;
const QString kPackingMaster =
    u"SELECT first 1 R.* FROM SPPESQROMANEIO R order by R.CODROMANEIO desc"_s;
const QString kPackingSale = u"SELECT * FROM vendas V WHERE CODVENDA=:NRVENDA"_s;

const QString kLogPackingMaster =
    u"SELECT first 1 RT.*, E.descricao ESPLANADA, ES.nome ESPLANADOR FROM romaneiotoras RT "
    u"LEFT JOIN esplanadas  E ON E.codesplanada= RT.codesplanada LEFT JOIN esplanadores ES ON "
    u"ES.codesplanador = RT.codesplanador"_s;
const QString kLogPackingItems =
    u" SELECT IR.*, E.descricao ESPECIE FROM itensromaneiotoras IR LEFT JOIN especies E ON "
    u"E.codespecie=IR.codespecie WHERE Ir.CODROMANEIO=:CODROMANEIO "_s;

// Ends at the equals sign because produtosSteps appends the quoted code. The trimmed code keeps
// the name B1_COD, so the composition step binds it without padding blanks.
const QString kProductHead =
    u"SELECT TRIM(T1.B1_COD) B1_COD, TRIM(B1_DESC)B1_DESC, B1_PRV1, B1_UM, B1_MARKUP, "
    u"B1_GCCUSTO, B1_CCCUSTO, B1_PROREC, B1_PRPAI, B1_DPRODP FROM SB1010 T1 where "
    u"TRIM(B1_COD)="_s;
const QString kProductComposition =
    u"SELECT IC.* FROM COMPOSICAO C LEFT JOIN ITENSCOMPOSICAO IC ON "
    u"IC.CODCOMPOSICAO=C.CODCOMPOSICAO WHERE C.IDNORVEX=:B1_COD"_s;

PlanStep fill(Slot slot, const QString& displayName, const QString& command,
              QList<Binding> bindings = {}) {
    // Provider, joined field and tail stay empty, so the slot keeps whatever provider it has and
    // the command goes out as given.
    PlanStep step;
    step.slot = slot;
    step.displayName = displayName;
    step.command = command;
    step.bindings = std::move(bindings);
    return step;
}

PlanStep fillMaster(const QString& displayName, const QString& command, const QString& provider,
                    QList<Binding> bindings = {}) {
    PlanStep step = fill(Slot::Master, displayName, command, std::move(bindings));
    // Set on each master step, since a products plan run earlier leaves the master on another
    // provider.
    step.provider = provider;
    return step;
}

PlanStep saleMaster(bool withEmployeeEmail, const std::optional<QString>& saleCode) {
    QList<Binding> bindings;
    // The same test decides the WHERE clause and its binding, so their counts agree. Presence is
    // what counts: an empty but given code still restricts the sale.
    if (saleCode)
        bindings << Binding::constant(*saleCode);
    return fillMaster(u"Vendas"_s, saleMasterCommand(withEmployeeEmail, saleCode.has_value()),
                      kProviderPesquisa, bindings);
}

Binding masterSale() {
    return Binding::field(Slot::Master, u"CODVENDA"_s);
}

// Items of one product type of the sale, and their composition.
QList<PlanStep> typedItems(Slot items, const QString& name, const QString& type, Slot composition,
                           const QString& compositionCommand) {
    // The items step must come first, because the composition takes CODITEMVENDA from the items'
    // first row. With the name PORTA, the second slot is shown as PORTA_Itens.
    return {fill(items, name, kTypedItems, {masterSale(), Binding::constant(type)}),
            fill(composition, name + u"_Itens"_s, compositionCommand,
                 {Binding::field(items, u"CODITEMVENDA"_s)})};
}

} // namespace

PlanStep empresaStep() {
    return fill(Slot::Empresa, u"Empresa"_s, kEmpresa);
}

QList<PlanStep> vendaSteps(const std::optional<QString>& saleCode) {
    QList<PlanStep> steps{saleMaster(true, saleCode),
                          fill(Slot::Q1, u"Sem_Tipo"_s, kUntypedItems, {masterSale()})};
    // Display name and type value are separate arguments because they can differ: METRO_LINEAR is
    // shown for rows stored as METRO LINEAR. A further product type needs its own pair of slots
    // here, as each query matches a single type. Q8 holds the delivery data, so UNIDADE goes to
    // Q9.
    steps << typedItems(Slot::Q2, u"PORTA"_s, u"PORTA"_s, Slot::Id2, kItemComposition)
          << typedItems(Slot::Q3, u"BATENTE"_s, u"BATENTE"_s, Slot::Id3, kPrintableItemComposition)
          << typedItems(Slot::Q4, u"JANELA"_s, u"JANELA"_s, Slot::Id4, kItemComposition)
          << typedItems(Slot::Q5, u"M3"_s, u"M3"_s, Slot::Id5, kItemComposition)
          << typedItems(Slot::Q6, u"M2"_s, u"M2"_s, Slot::Id6, kItemComposition)
          << typedItems(Slot::Q7, u"METRO_LINEAR"_s, u"METRO LINEAR"_s, Slot::Id7, kItemComposition)
          << typedItems(Slot::Q9, u"UNIDADE"_s, u"UNIDADE"_s, Slot::Id9, kPrintableItemComposition)
          << fill(Slot::Q8, u"DADOS_ENTREGA"_s, kDelivery, {masterSale()});
    return steps;
}

QList<PlanStep> fabricacaoSteps(const std::optional<QString>& saleCode) {
    // Raw material: the one command joined from text, around the master's
    // CODVENDA as the database gave it.
    PlanStep rawMaterial = fill(Slot::Q2, u"MAT_PRIMA"_s, kRawMaterialHead);
    // For sale 1234 the text ends in WHERE CODVENDA=1234 GROUP BY and the columns, with no
    // parameter to bind. Q2 and Q3 hold other data here than in vendaSteps.
    rawMaterial.joined = JoinedField{Slot::Master, u"CODVENDA"_s};
    rawMaterial.tail = kRawMaterialTail;
    return {saleMaster(false, saleCode),
            fill(Slot::Q1, u"Produtos"_s, kUntypedItems, {masterSale()}),
            fill(Slot::Id1, u"Produtos_Itens"_s, kItemComposition,
                 {Binding::field(Slot::Q1, u"CODITEMVENDA"_s)}),
            rawMaterial, fill(Slot::Q3, u"DADOS_ENTREGA"_s, kDelivery, {masterSale()})};
}

QList<PlanStep> romaneioSteps() {
    // One binding serves the six packing-list queries, each with CODROMANEIO as its single
    // parameter; the sale lookup binds NRVENDA instead.
    const QList<Binding> packingList{Binding::field(Slot::Master, u"CODROMANEIO"_s)};
    return {fillMaster(u"Romaneio"_s, kPackingMaster, kProviderPesquisa),
            fill(Slot::Q1, u"ItensML"_s, packingItemsOfUnit(u"ML"_s), packingList),
            fill(Slot::Q2, u"ItensM2"_s, packingItemsOfUnit(u"M2"_s), packingList),
            fill(Slot::Q3, u"ItensM3"_s, packingItemsOfUnit(u"M3"_s), packingList),
            fill(Slot::Q4, u"ItensUN"_s, packingItemsOfUnit(u"UN"_s), packingList),
            fill(Slot::Q5, u"ResumoUm"_s, kPackingSummaryByUnit, packingList),
            fill(Slot::Q6, u"ItensResumo"_s, kPackingAllItems, packingList),
            fill(Slot::Q7, u"DadosVenda_Cliente"_s, kPackingSale,
                 {Binding::field(Slot::Master, u"NRVENDA"_s)})};
}

QList<PlanStep> romaneioTorasSteps() {
    return {fillMaster(u"Romaneio"_s, kLogPackingMaster, kProviderPesquisa),
            fill(Slot::Q1, u"ItensML"_s, kLogPackingItems,
                 {Binding::field(Slot::Master, u"CODROMANEIO"_s)})};
}

QList<PlanStep> produtosSteps() {
    // The product comes from the outside product database; the master keeps
    // that provider until another plan sets it back.
    return {fillMaster(u"Produtos"_s, kProductHead + sqlStringLiteral(kSampleProductCode),
                       kProviderNorvex),
            fill(Slot::Q1, u"ItensComposicao"_s, kProductComposition,
                 {Binding::field(Slot::Master, u"B1_COD"_s)})};
}

bool asksSaleCode(const QString& tipo) {
    // Keep in step with stepsAfterEmpresa: these are the two types whose builders take the code,
    // and the others ignore it. The comparison is exact, letter case included.
    return tipo == tipos::venda || tipo == tipos::fabricacao;
}

QList<PlanStep> stepsAfterEmpresa(const QString& tipo, const std::optional<QString>& saleCode) {
    if (tipo == tipos::venda)
        return vendaSteps(saleCode);
    if (tipo == tipos::fabricacao)
        return fabricacaoSteps(saleCode);
    if (tipo == tipos::romaneio)
        return romaneioSteps();
    if (tipo == tipos::romToras)
        return romaneioTorasSteps();
    if (tipo == tipos::produtos)
        return produtosSteps();
    // An unknown code ends here with no steps and no error.
    return {};
}

} // namespace designdata
