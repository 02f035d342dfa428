#include "executablefiles.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace folhastro {

namespace {

QString withExecutableSuffix(const QString& name) {
#ifdef Q_OS_WIN
    return name + u".exe"_s;
#else
    return name;
#endif
}

// Program folder + separator + name, built on the folder's path text.
QString inFolder(const QString& folder, const QString& fileName) {
    return QDir::cleanPath(folder + u'/' + fileName);
}

} // namespace

QString executableFileName(const QString& baseName) {
    return withExecutableSuffix(baseName);
}

QString previousExecutableFileName(const QString& baseName) {
    return withExecutableSuffix(baseName + u"-old"_s);
}

ExecutableSwap::ExecutableSwap(const QString& programFolder, const QString& baseName)
    : m_currentPath(inFolder(programFolder, executableFileName(baseName))),
      m_previousPath(inFolder(programFolder, previousExecutableFileName(baseName))) {}

bool ExecutableSwap::moveCurrentAside() {
    if (QFile::exists(m_previousPath))
        QFile::remove(m_previousPath);
    m_movedAside = QFile::rename(m_currentPath, m_previousPath);
    m_nameFree = !QFile::exists(m_currentPath);
    return m_nameFree;
}

bool ExecutableSwap::markNewExecutable() const {
    constexpr auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
    return QFile::setPermissions(m_currentPath, runnable);
}

void ExecutableSwap::restorePrevious() const {
    if (!m_nameFree)
        return;
    QFile::remove(m_currentPath);
    if (m_movedAside)
        QFile::rename(m_previousPath, m_currentPath);
}

} // namespace folhastro
