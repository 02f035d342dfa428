#pragma once

#include "waitcursor.h"

#include <QApplication>

namespace folhastro {

// The program's application object. Every event is delivered inside the
// application-wide error guard, so a failure raised by any event handler
// stops that handler and is shown in the error box instead of unwinding
// through the event loop; modal windows show the arrow over an hourglass.
class FolhastroApplication : public QApplication {
    Q_OBJECT
public:
    FolhastroApplication(int& argc, char** argv);
    ~FolhastroApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    ModalArrowCursor m_modalArrowCursor;
};

} // namespace folhastro
