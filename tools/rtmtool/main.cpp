/*
 * Creates the Qt application object the chosen command needs, then returns the exit code of
 * runRtmtool, which gets the arguments without the program name.
 */
#include "commands.h"

#include <QGuiApplication>

#include <memory>

int main(int argc, char* argv[]) {
    // Rendering needs fonts, hence a GUI application; it draws on no screen.
    const bool renders = argc > 1 && qstrcmp(argv[1], "render") == 0;
    // Set before QGuiApplication is constructed, which reads it; a platform already chosen wins.
    if (renders && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app;
    if (renders)
        app = std::make_unique<QGuiApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return runRtmtool(QCoreApplication::arguments().mid(1), out, err);
}
