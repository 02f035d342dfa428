/*
 * Derives the title from the executable's file name on every call, so renaming the program file
 * changes the captions of its message boxes.
 */
#include "apptitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace folhastro {

QString applicationTitleFromFileName(const QString& fileName) {
    const QString base = fileName.section(QLatin1Char('.'), 0, 0);
    if (base.isEmpty())
        return base;
    return base.left(1) + base.mid(1).toLower();
}

QString applicationTitle() {
    return applicationTitleFromFileName(
        QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

} // namespace folhastro
