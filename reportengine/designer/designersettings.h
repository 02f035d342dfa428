#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace reportengine::designer {

// The designer's own settings (window placement, recent files) in
// "RBuilder/RBuilder.ini" under the user's local application data folder,
// or in the file a caller names (tests).
class DesignerSettings {
public:
    explicit DesignerSettings(QString path = defaultPath());

    static QString defaultPath();
    QString path() const { return m_path; }

    QByteArray windowGeometry() const;
    void setWindowGeometry(const QByteArray& geometry);

    QStringList recentFiles() const; // most recent first
    void addRecentFile(const QString& path);

private:
    QString m_path;
};

} // namespace reportengine::designer
