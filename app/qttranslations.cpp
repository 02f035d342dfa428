#include "qttranslations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace folhastro {

bool installQtTranslations(QCoreApplication& application, const QString& programFolder) {
    // The program speaks Portuguese whatever the system's language is.
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    const QStringList folders{QDir(programFolder).filePath(QStringLiteral("translations")),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(&application);
        if (translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            return true;
        }
        delete translator;
    }
    return false;
}

} // namespace folhastro
