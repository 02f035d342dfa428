#pragma once

#include <QString>

namespace folhastro {

// Single values of a Windows-style INI file, read and changed in place.
// Hand-written rather than QSettings: QSettings rewrites the whole file
// (dropping comments and lines it does not understand, reordering keys) and
// matches keys by case, while this file is also edited by hand and must keep
// every line the program does not change byte for byte. Sections and keys
// match ignoring letter case; the first occurrence wins.
class IniFile {
public:
    explicit IniFile(QString path);

    QString path() const { return m_path; }

    // The value of `key` in `section`, with the blanks around it and one pair
    // of matching single or double quotes dropped; empty when the file, the
    // section or the key is missing. Never creates the file.
    QString readString(const QString& section, const QString& key) const;

    // Writes key=value into `section`, replacing an existing value and
    // creating the file or the section when missing. A failed write raises
    // AppError "Unable to write to <path>".
    void writeString(const QString& section, const QString& key, const QString& value);

private:
    QString m_path;
};

} // namespace folhastro
