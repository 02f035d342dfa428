/*
 * Hands the arguments to runAppServer and exits with its result.
 */
#include "appserver.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    return appserver::runAppServer(QCoreApplication::arguments());
}
