#include "workingfiles.h"

#include "app/apperror.h"

#include <algorithm>
#include <climits>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

// The longest file name the file system holds, in bytes of its UTF-8 form.
#ifdef NAME_MAX
constexpr qsizetype maxFileNameBytes = NAME_MAX;
#else
constexpr qsizetype maxFileNameBytes = 255;
#endif

// The longest working file made from a layout name: Copy's.
const QString longestWorkingSuffix = u"-COPIA.rtm"_s;

// Characters no common file system accepts in a name (the strictest set, so
// a name that is valid here is valid wherever the program folder lives).
bool isForbiddenInName(QChar c) {
    return c.unicode() < 0x20 || QStringView(u"<>:\"/\\|?*").contains(c);
}

// Device names Windows reserves in every folder, whatever the extension:
// a layout made here must still work where the program was first written.
bool isReservedDeviceName(const QString& nome) {
    static const QStringList reserved = [] {
        QStringList names{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
        for (int port = 1; port <= 9; ++port)
            names << u"COM%1"_s.arg(port) << u"LPT%1"_s.arg(port);
        return names;
    }();
    const QString base = nome.section(u'.', 0, 0);
    return reserved.contains(base, Qt::CaseInsensitive);
}

// Windows drops a final dot or blank from a name, so the file would not be
// the one the layout names.
bool endsInDotOrBlank(const QString& nome) {
    return nome.endsWith(u'.') || nome.endsWith(u' ');
}

bool fitsTheFileSystem(const QString& nome) {
    return (nome + longestWorkingSuffix).toUtf8().size() <= maxFileNameBytes;
}

QString refusalMessage(const QString& nome) {
    return u"O nome \"%1\" não pode ser usado como nome de arquivo: não pode ser vazio, "
           u"\".\" ou \"..\", nem conter / \\ : * ? \" < > | ou caracteres de controle, "
           u"nem terminar em ponto ou espaço, nem ser CON, PRN, AUX, NUL, COM1 a COM9 ou "
           u"LPT1 a LPT9, nem ser longo demais para um nome de arquivo"_s.arg(nome);
}

} // namespace

WorkingFiles::WorkingFiles(const QString& programFolder) : m_programFolder(programFolder) {
    if (!m_programFolder.endsWith(u'/'))
        m_programFolder += u'/';
}

QString WorkingFiles::seedTemplate() const {
    return m_programFolder + u"modelo.rtm"_s;
}

QString WorkingFiles::workingFolder() const {
    return m_programFolder + u"temp"_s;
}

void WorkingFiles::verificarNomeArquivo(const QString& nome) {
    // The colon also rules out drive designators ("C:x"), the final dot "."
    // and "..".
    const bool plain =
        !nome.isEmpty() && std::none_of(nome.begin(), nome.end(), isForbiddenInName) &&
        !endsInDotOrBlank(nome) && !isReservedDeviceName(nome) && fitsTheFileSystem(nome);
    if (!plain)
        throw AppError(refusalMessage(nome));
}

QString WorkingFiles::arquivoTrabalho(const QString& baseName) const {
    return workingFolder() + u'/' + baseName + u".rtm"_s;
}

void WorkingFiles::garantirPastaTrabalho() const {
    if (!QDir().mkpath(workingFolder()))
        throw AppError(u"Não foi possível criar a pasta %1"_s.arg(workingFolder()));
}

QString WorkingFiles::criarArquivoTrabalho(const QString& nome) const {
    verificarNomeArquivo(nome);
    garantirPastaTrabalho();
    const QString path = arquivoTrabalho(nome);
    // QFile::copy never overwrites: an existing working file stays as it is.
    QFile::copy(seedTemplate(), path);
    return path;
}

QString WorkingFiles::extrairArquivoTrabalho(const QString& nome, const QString& sufixo,
                                             const QByteArray& conteudo) const {
    verificarNomeArquivo(nome);
    garantirPastaTrabalho();
    const QString path = arquivoTrabalho(nome + sufixo);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(conteudo) != conteudo.size() || !file.flush())
        throw AppError(u"Cannot create file \"%1\". %2"_s.arg(QDir::toNativeSeparators(path),
                                                              file.errorString()));
    return path;
}

void WorkingFiles::limparTemp(const std::function<void(const QString&)>& avisar) const {
    const QDir folder(workingFolder());
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (!QFile::remove(entry.filePath()))
            avisar(u"ão foi possível excluir"_s + entry.fileName());
    }
}

} // namespace folhastro
