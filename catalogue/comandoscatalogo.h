#pragma once

#include <QString>

namespace folhastro {

class CatalogueWorkspace;

// The four commands that change the catalogue. New, Alter and Copy put a
// catalogue row into insert or edit state, prepare the sample data of the
// type, bring the template into a working file, load it into the report and
// hand over to the report details dialog; Delete retires the current row.
// Failures raise and stop the command where it is.
class ComandosCatalogo {
public:
    explicit ComandosCatalogo(CatalogueWorkspace& workspace) : m_workspace(workspace) {}

    void novo();
    void alterar();
    void copiar();
    void excluir();

    // Finds a listed row with this name and the current type, ignoring case;
    // when there is one it becomes current and the user is told.
    bool jaCadastrado(const QString& nome);

private:
    bool perguntarNome(QString& nome) const;
    void acrescentarLinha(const QString& nome);
    void prepararPorTipoDaLinha();
    void carregarEEditar(const QString& path);

    CatalogueWorkspace& m_workspace;
};

} // namespace folhastro
