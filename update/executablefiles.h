#pragma once

#include <QString>

namespace folhastro {

// The executable's file name on the platform the program runs on:
// "Folhastro.exe" on Windows, "Folhastro" elsewhere.
QString executableFileName(const QString& baseName);

// The name the previous executable is kept under: "Folhastro-old.exe" on
// Windows, "Folhastro-old" elsewhere.
QString previousExecutableFileName(const QString& baseName);

// The program folder's executable, the previous one kept beside it and the
// file a new one is downloaded into, for one update. The new executable is
// written and checked under its own name and only then put in place with a
// rename, so at every instant the executable's name holds a whole program:
// the previous one or the checked new one.
class ExecutableSwap {
public:
    ExecutableSwap(const QString& programFolder, const QString& baseName);

    QString currentPath() const { return m_currentPath; }
    QString previousPath() const { return m_previousPath; }
    // Beside the executable, so the final rename stays on one file system.
    QString downloadPath() const { return m_downloadPath; }

    // Deletes a previous executable left by an earlier update. Answers
    // whether its name is free afterwards; it is not when that executable
    // cannot be deleted (for instance because it is still running).
    bool freePreviousName() const;

    // Marks the downloaded file as a program that can be run.
    bool markDownloadRunnable() const;

    // Keeps the current executable under the previous name and puts the
    // downloaded file in its place. Answers whether the new one is in place;
    // when not, the current executable is still (or again) under its name.
    bool install() const;

    // Removes the downloaded file of an update that failed.
    void discardDownload() const;

private:
    QString m_currentPath;
    QString m_previousPath;
    QString m_downloadPath;
};

} // namespace folhastro
