/*
 * Sends event delivery through the error guard and keeps a cursor filter on the application object
 * for its whole life.
 */
#include "folhastroapplication.h"

#include "errorguard.h"
#include "qttranslations.h"

namespace folhastro {

FolhastroApplication::FolhastroApplication(int& argc, char** argv) : QApplication(argc, argv) {
    installEventFilter(&m_modalArrowCursor);
    installQtTranslations(*this, applicationDirPath());
}

FolhastroApplication::~FolhastroApplication() {
    removeEventFilter(&m_modalArrowCursor);
}

bool FolhastroApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false when a handler throws, so the event counts as not handled.
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace folhastro
