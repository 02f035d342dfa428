/*
 * Holds SQL command texts as inline QString constants, plus two functions that assemble the texts
 * that vary. Values mostly stay as named parameters such as :CODVENDA, so the texts can be
 * compared without knowing the data. Letter case, doubled spaces and leading blanks are part of
 * each text: tidying one changes what an exact comparison accepts.
 */
#pragma once

#include <QString>

// The command texts of the data plans, written out as the layouts in the
// field expect them. The plans' tests compare what the program sends with
// these, and the server's tests run them over the sample data, so a slip on
// either side shows.
namespace plancommands {

using namespace Qt::StringLiterals;

inline const QString kEmpresa = u"select  * from empresas"_s;

// The sale master command, with or without the seller's e-mail and the
// restriction to one sale code.
inline QString saleMaster(bool withEmail, bool restricted) {
    // Each optional piece brings its own leading comma or space, so leaving it out still gives a
    // well-formed command. Unrestricted, the descending order with "first 1" picks the sale with
    // the highest CODVENDA.
    return u"SELECT first 1 V.*, F.nome FILIAL, P.descricao PLANOPGTO, FU.nome FUNCIONARIO"_s +
           (withEmail ? u", FU.EMAIL EMAILFUNC"_s : QString()) +
           u", TM.descricao TIPO FROM vendas V LEFT JOIN filiais F ON F.codfilial=V.codfilial "
           u"LEFT JOIN planosgto P ON P.codplanopgto=V.codplanopgto LEFT JOIN funcionarios FU ON "
           u"FU.codfuncionario=V.codfuncionario LEFT JOIN tiposmovimento TM ON "
           u"TM.codtipomov=V.codtipomov"_s +
           (restricted ? u" WHERE V.CODVENDA=:CODVENDA"_s : QString()) +
           u" ORDER BY V.CODVENDA desc"_s;
}

// Items without a type need their own command, because "=:TIPO" never matches a NULL.
inline const QString kUntypedItems =
    u"select I.* from itensvendas i WHERE I.CODVENDA=:CODVENDA AND I.TIPOCOMPOSICAO IS NULL"_s;
// The left join keeps items whose type has no row in tiposprodutos; their description columns are
// then NULL.
inline const QString kTypedItems =
    u"select I.*, tp.cabeceira_descricao, tp.perna_descricao, tp.largura_descricao, tp.espessura_descricao from itensvendas I left join tiposprodutos tp on tp.descricao=i.tipocomposicao WHERE I.CODVENDA=:CODVENDA AND I.TIPOCOMPOSICAO=:TIPO"_s;
inline const QString kItemComposition =
    u"SELECT * FROM ITENSCOMPOSICAOVENDA IC WHERE IC.CODITEMVENDA=:CODITEMVENDA"_s;
inline const QString kPrintableComposition =
    u"SELECT * FROM ITENSCOMPOSICAOVENDA IC WHERE IC.CODITEMVENDA=:CODITEMVENDA AND imprimirorc='S'"_s;
inline const QString kDelivery = u"SELECT * FROM DADOSENTREGA D WHERE D.CODVENDA=:CODVENDA"_s;
// Ends at the equals sign: the sale code is written in as text, followed by kRawMaterialTail. Code
// 42 gives "WHERE CODVENDA=42 GROUP BY".
inline const QString kRawMaterialHead =
    u"SELECT IC.idnorvex, IC.descprod, IC.cabeceira, IC.PERNA, IC.largura, IC.espessura , SUM(IC.qtd) QTD FROM ITENSVENDAS I join itenscomposicaovenda IC  ON IC.coditemvenda=I.CODITEMVENDA WHERE CODVENDA="_s;
// The leading space separates the code from GROUP BY. The columns must match the unsummed ones in
// kRawMaterialHead.
inline const QString kRawMaterialTail =
    u" GROUP BY IC.idnorvex, IC.descprod, IC.cabeceira, IC.PERNA, IC.largura, IC.espessura"_s;

inline QString unitItems(const QString& unit) {
    // The unit replaces %1 inside the quotes, while :CODROMANEIO stays a parameter. The divisor
    // follows the unit: totals adding up to 3000000 give 30000 for ML, 300 for M2 and 3 for M3.
    return u" SELECT I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE,  I.PACOTE, I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA, SUM(QTD) AS QTD, case UM when 'ML' then SUM(TOTAL/100) when 'M2' then SUM(TOTAL/10000) when 'M3' then SUM(TOTAL/1000000) when 'UN' then SUM(TOTAL/1) else SUM(TOTAL/1) end as TOTALDIVIDIDO FROM ITENSROMANEIO I WHERE I.CODROMANEIO=:CODROMANEIO AND UM='%1' GROUP BY I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA ORDER BY I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA"_s
        .arg(unit);
}
inline const QString kUnitSummary =
    u"SELECT I.UM, SUM(TOTAL), case UM when 'ML' then SUM(TOTAL/100) when 'M2' then SUM(TOTAL/10000) when 'M3' then SUM(TOTAL/1000000) when 'UN' then SUM(TOTAL/1) else SUM(TOTAL/1) end as TOTALDIVIDIDO  FROM ITENSROMANEIO I WHERE I.CODROMANEIO=:CODROMANEIO GROUP BY I.UM"_s;
// Divides after summing, where unitItems() and kUnitSummary divide each row first; the two forms
// can round differently, so they are not interchangeable.
inline const QString kAllItems =
    u"SELECT I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA,SUM(QTD) QTD, SUM(TOTAL), case UM when 'ML' then SUM(TOTAL)/100 when 'M2' then SUM(TOTAL)/10000 when 'M3' then SUM(TOTAL)/1000000 when 'UN' then SUM(TOTAL)/1 else SUM(TOTAL)/1 end as TOTALDIVIDIDO  FROM ITENSROMANEIO I WHERE I.CODROMANEIO=:CODROMANEIO GROUP BY I.IDNORVEX, I.DESCRICAO, I.UM, I.LOTE, I.PACOTE, I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA ORDER BY I.COMPRIMENTO, I.LARGURA,  I.ESPESSURA"_s;
inline const QString kPackingListMaster =
    u"SELECT first 1 R.* FROM SPPESQROMANEIO R order by R.CODROMANEIO desc"_s;
// The parameter here is :NRVENDA, although the column is CODVENDA.
inline const QString kPackingListSale = u"SELECT * FROM vendas V WHERE CODVENDA=:NRVENDA"_s;
inline const QString kLogListMaster =
    u"SELECT first 1 RT.*, E.descricao ESPLANADA, ES.nome ESPLANADOR FROM romaneiotoras RT LEFT JOIN esplanadas  E ON E.codesplanada= RT.codesplanada LEFT JOIN esplanadores ES ON ES.codesplanador = RT.codesplanador"_s;
inline const QString kLogListItems =
    u" SELECT IR.*, E.descricao ESPECIE FROM itensromaneiotoras IR LEFT JOIN especies E ON E.codespecie=IR.codespecie WHERE Ir.CODROMANEIO=:CODROMANEIO "_s;
// The product code is fixed in the text, so there is nothing to bind. TRIM lets a code padded with
// blanks match.
inline const QString kProduct =
    u"SELECT TRIM(T1.B1_COD) B1_COD, TRIM(B1_DESC)B1_DESC, B1_PRV1, B1_UM, B1_MARKUP, B1_GCCUSTO, B1_CCCUSTO, B1_PROREC, B1_PRPAI, B1_DPRODP FROM SB1010 T1 where TRIM(B1_COD)='JNQ03001011'"_s;
// The parameter is named after kProduct's B1_COD column but is compared with IDNORVEX. A
// composition without items still yields one row, all NULL.
inline const QString kProductComposition =
    u"SELECT IC.* FROM COMPOSICAO C LEFT JOIN ITENSCOMPOSICAO IC ON IC.CODCOMPOSICAO=C.CODCOMPOSICAO WHERE C.IDNORVEX=:B1_COD"_s;
inline const QString kCatalogue =
    u"select * from RELATORIOS WHERE STATUS='A' AND TIPO=:TIPO ORDER BY NOME"_s;

} // namespace plancommands
