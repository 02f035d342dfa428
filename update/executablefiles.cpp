#include "executablefiles.h"

#include <filesystem>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <system_error>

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

#ifndef Q_OS_WIN
std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// Replaces `to` with `from` in one step.
bool renameOver(const QString& from, const QString& to) {
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

// Gives `current` the second name `previous`: a hard link where the file
// system has them, a copy elsewhere.
bool keepAsPrevious(const QString& current, const QString& previous) {
    std::error_code error;
    std::filesystem::create_hard_link(fsPath(current), fsPath(previous), error);
    return !error || QFile::copy(current, previous);
}
#endif

} // namespace

QString executableFileName(const QString& baseName) {
    return withExecutableSuffix(baseName);
}

QString previousExecutableFileName(const QString& baseName) {
    return withExecutableSuffix(baseName + u"-old"_s);
}

ExecutableSwap::ExecutableSwap(const QString& programFolder, const QString& baseName)
    : m_currentPath(inFolder(programFolder, executableFileName(baseName))),
      m_previousPath(inFolder(programFolder, previousExecutableFileName(baseName))),
      m_downloadPath(inFolder(programFolder, executableFileName(baseName) + u".download"_s)) {}

bool ExecutableSwap::freePreviousName() const {
    if (QFile::exists(m_previousPath))
        QFile::remove(m_previousPath);
    return !QFileInfo::exists(m_previousPath);
}

bool ExecutableSwap::markDownloadRunnable() const {
    constexpr auto runnable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                              QFileDevice::ExeOther;
    return QFile::setPermissions(m_downloadPath, runnable);
}

#ifdef Q_OS_WIN
// A running executable cannot be replaced, only renamed: the name is free for
// the moment between the two renames, and given back when the second fails.
bool ExecutableSwap::install() const {
    if (!QFile::rename(m_currentPath, m_previousPath))
        return false;
    if (QFile::rename(m_downloadPath, m_currentPath))
        return true;
    QFile::rename(m_previousPath, m_currentPath);
    return false;
}
#else
// The previous executable gets a second name first; the rename then replaces
// the current name in one step, so it never names a missing or partial file.
bool ExecutableSwap::install() const {
    return keepAsPrevious(m_currentPath, m_previousPath) &&
           renameOver(m_downloadPath, m_currentPath);
}
#endif

void ExecutableSwap::discardDownload() const {
    QFile::remove(m_downloadPath);
}

} // namespace folhastro
