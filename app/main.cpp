/*
 * Creates the application object first, since Qt widgets need it, and destroys it last.
 */
#include "folhastroapplication.h"
#include "program.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    folhastro::FolhastroApplication application(argc, argv);
    folhastro::Program program(QCoreApplication::applicationDirPath());
    return program.run();
}
