#include "comandoscatalogo.h"

#include "app/prompts.h"
#include "app/waitcursor.h"
#include "designdata/designdata.h"
#include "remotedata/remotedataset.h"
#include "templates/udadosrelatorio.h"
#include "templates/workingfiles.h"
#include "uescolhatipo.h"
#include "workspace.h"

#include <QMessageBox>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

const QString venda = u"VENDA"_s;

wire::Value text(const QString& value) {
    return wire::Value::fromString(value);
}

} // namespace

bool ComandosCatalogo::perguntarNome(QString& nome) const {
    return inputQuery(u"Novo Relatório"_s, u"Digite o Nome"_s, nome);
}

bool ComandosCatalogo::jaCadastrado(const QString& nome) {
    const bool found = m_workspace.catalogo().locate(
        {u"NOME"_s, u"TIPO"_s}, {text(nome), text(m_workspace.tipoAtual())}, true);
    if (found)
        showMessage(u"Relatorio já Cadastrado"_s);
    return found;
}

// ARQUIVO stays empty until the details dialog saves.
void ComandosCatalogo::acrescentarLinha(const QString& nome) {
    remotedata::RemoteDataset& catalogo = m_workspace.catalogo();
    catalogo.append();
    catalogo.setFieldValue(u"IDRELATORIO"_s, wire::Value::fromInt(0));
    catalogo.setFieldValue(u"TIPO"_s, text(m_workspace.tipoAtual()));
    catalogo.setFieldValue(u"STATUS"_s, text(u"A"_s));
    catalogo.setFieldValue(u"NOME"_s, text(nome));
}

void ComandosCatalogo::carregarEEditar(const QString& path) {
    carregarModelo(m_workspace, path);
    m_workspace.dadosRelatorio().exec();
}

void ComandosCatalogo::novo() {
    if (m_workspace.escolhaTipo().exec() != QDialog::Accepted)
        return;
    QString nome;
    if (!perguntarNome(nome))
        return;
    WorkingFiles::verificarNomeArquivo(nome);
    if (jaCadastrado(nome))
        return;
    acrescentarLinha(nome);
    {
        WaitCursor wait;
        m_workspace.dadosDesenho().preparar(m_workspace.tipoAtual());
    }
    carregarEEditar(m_workspace.arquivos().criarArquivoTrabalho(nome));
}

// The sale plan follows the row's own type; the other four follow the
// current type. Both agree except after New of another type than the one
// listed, and then every plan whose test holds runs.
void ComandosCatalogo::prepararPorTipoDaLinha() {
    designdata::DesignData& dados = m_workspace.dadosDesenho();
    const QString tipoAtual = m_workspace.tipoAtual();
    if (m_workspace.catalogo().fieldValue(u"TIPO"_s).toString() == venda)
        dados.prepararVenda();
    if (tipoAtual == u"ROMANEIO"_s)
        dados.prepararRomaneio();
    if (tipoAtual == u"FABRICACAO"_s)
        dados.prepararFabricacao();
    if (tipoAtual == u"PRODUTOS"_s)
        dados.prepararProdutos();
    if (tipoAtual == u"ROM_TORAS"_s)
        dados.prepararRomaneioToras();
}

void ComandosCatalogo::alterar() {
    WaitCursor wait;
    remotedata::RemoteDataset& catalogo = m_workspace.catalogo();
    if (catalogo.isEmpty())
        return;
    const QString path = m_workspace.arquivos().extrairArquivoTrabalho(
        catalogo.fieldValue(u"NOME"_s).toString(), QString(), catalogo.readBlob(u"ARQUIVO"_s));
    prepararPorTipoDaLinha();
    catalogo.edit();
    carregarEEditar(path);
}

void ComandosCatalogo::copiar() {
    remotedata::RemoteDataset& catalogo = m_workspace.catalogo();
    if (catalogo.isEmpty())
        return;
    // The working file is made before the name is asked, and stays when the
    // user then cancels.
    const QString path = m_workspace.arquivos().extrairArquivoTrabalho(
        catalogo.fieldValue(u"NOME"_s).toString(), u"-COPIA"_s, catalogo.readBlob(u"ARQUIVO"_s));
    QString nome;
    if (!perguntarNome(nome))
        return;
    // The new name becomes a working file name at the layout's next Alter.
    WorkingFiles::verificarNomeArquivo(nome);
    if (jaCadastrado(nome))
        return;
    acrescentarLinha(nome);
    if (m_workspace.tipoAtual() == venda)
        m_workspace.dadosDesenho().prepararVenda();
    carregarEEditar(path);
}

// Layouts are never deleted: the row is retired and leaves the list.
void ComandosCatalogo::excluir() {
    remotedata::RemoteDataset& catalogo = m_workspace.catalogo();
    if (catalogo.isEmpty())
        return;
    const auto answer =
        QMessageBox::warning(m_workspace.janela(), u"Atenção"_s, u"Excluir Relatório"_s,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer != QMessageBox::Yes)
        return;
    catalogo.edit();
    catalogo.setFieldValue(u"STATUS"_s, text(u"I"_s));
    catalogo.post();
    catalogo.applyUpdates(0);
    m_workspace.reabrir();
}

} // namespace folhastro
