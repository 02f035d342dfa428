/*
 * Keeps the window placement and a list of recent files in an INI file. Each call opens the file
 * anew through QSettings, so no state but the path lives in the object, and what one instance has
 * written another can read.
 */
#include "reportengine/designer/designersettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace reportengine::designer {

namespace {

constexpr int recentLimit = 8;
const QString geometryKey = QStringLiteral("Designer/WindowPlacement");
const QString recentGroup = QStringLiteral("RecentFiles");

} // namespace

DesignerSettings::DesignerSettings(QString path) : m_path(std::move(path)) {}

QString DesignerSettings::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/RBuilder/RBuilder.ini");
}

QByteArray DesignerSettings::windowGeometry() const {
    return QSettings(m_path, QSettings::IniFormat).value(geometryKey).toByteArray();
}

void DesignerSettings::setWindowGeometry(const QByteArray& geometry) {
    // Creates the folder with its missing parents; where it exists already this changes nothing.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.setValue(geometryKey, geometry);
}

QStringList DesignerSettings::recentFiles() const {
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(recentGroup);
    QStringList files;
    for (int i = 1; i <= recentLimit; ++i) {
        // Numbering starts at File1. A missing or empty entry is passed over, so File1 and File3
        // alone give a list of two.
        const QString file = settings.value(QStringLiteral("File%1").arg(i)).toString();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

void DesignerSettings::addRecentFile(const QString& path) {
    QStringList files = recentFiles();
    // Taking the path out first moves a known file to the front instead of listing it twice. The
    // comparison is by exact text.
    files.removeAll(path);
    files.prepend(path);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSettings settings(m_path, QSettings::IniFormat);
    settings.beginGroup(recentGroup);
    settings.remove(QString());
    // Eight known files and a new one make nine; the last in the list, the least recent, is not
    // written.
    for (int i = 0; i < files.size() && i < recentLimit; ++i)
        settings.setValue(QStringLiteral("File%1").arg(i + 1), files.at(i));
}

} // namespace reportengine::designer
