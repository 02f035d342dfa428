#pragma once

#include <QString>

namespace folhastro {

// The executable's file name on the platform the program runs on:
// "Folhastro.exe" on Windows, "Folhastro" elsewhere.
QString executableFileName(const QString& baseName);

// The name the previous executable is kept under: "Folhastro-old.exe" on
// Windows, "Folhastro-old" elsewhere.
QString previousExecutableFileName(const QString& baseName);

// The program folder's executable and the previous one kept beside it, for
// one update: moves the current executable aside and either keeps the new
// one or puts the previous one back, so that the folder always holds a
// working program.
class ExecutableSwap {
public:
    ExecutableSwap(const QString& programFolder, const QString& baseName);

    QString currentPath() const { return m_currentPath; }
    QString previousPath() const { return m_previousPath; }

    // Deletes a previous executable left by an earlier update, then renames
    // the current executable to the previous name. Answers whether the
    // current name is free for the new file afterwards; it is not when the
    // executable could not be moved aside (for instance because the previous
    // one is still running and cannot be deleted).
    bool moveCurrentAside();

    // Marks the new file as a program that can be run.
    bool markNewExecutable() const;

    // Undoes a failed update: removes what was written under the current
    // name and gives the previous executable its own name back. Touches
    // nothing when the current name never became free.
    void restorePrevious() const;

private:
    QString m_currentPath;
    QString m_previousPath;
    bool m_movedAside = false;
    bool m_nameFree = false;
};

} // namespace folhastro
