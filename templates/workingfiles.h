#pragma once

#include <functional>
#include <QByteArray>
#include <QString>

namespace folhastro {

// The local files between the catalogue and the report engine: the seed
// template "modelo.rtm" in the program folder, and the working files in the
// "temp" folder beside it, one per layout being designed. Layout names become
// file names, so every name passes `verificarNomeArquivo` before it is used
// in a path.
class WorkingFiles {
public:
    explicit WorkingFiles(const QString& programFolder);

    QString seedTemplate() const;
    QString workingFolder() const;

    // Refuses (AppError, in Portuguese) a layout name that is not a plain
    // file name: empty, "." or "..", a path separator, a drive designator or
    // a character file systems forbid in names; a final dot or blank; a
    // device name Windows reserves (CON, COM1, LPT1.txt...); a name whose
    // longest working file ("-COPIA.rtm") is longer than the file system
    // holds. A name is refused before any file is touched, so it can never
    // reach outside the working folder nor leave a row without its file.
    static void verificarNomeArquivo(const QString& nome);

    // Copies the seed template to the working file of `nome`, creating the
    // working folder when missing. An existing working file is kept as it is,
    // so a second New with the same name goes on from what the designer saved.
    // A missing seed template is not reported here: loading the file fails.
    QString criarArquivoTrabalho(const QString& nome) const;

    // Writes `conteudo` (a row's template bytes) to the working file of
    // `nome` + `sufixo` (empty, or "-COPIA"), replacing what it held; creates the working folder
    // when missing.
    QString extrairArquivoTrabalho(const QString& nome, const QString& sufixo,
                                   const QByteArray& conteudo) const;

    // Deletes every file of the working folder (subfolders are left alone).
    // Each file that cannot be deleted is reported through `avisar` with
    // "ão foi possível excluir" + its name, and the clean-up goes on.
    void limparTemp(const std::function<void(const QString&)>& avisar) const;

private:
    QString arquivoTrabalho(const QString& baseName) const;
    void garantirPastaTrabalho() const;

    QString m_programFolder;
};

} // namespace folhastro
