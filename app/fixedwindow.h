#pragma once

#include <QMessageBox>
#include <QSize>
#include <QString>

class QFont;
class QWidget;

namespace folhastro {

// Moves a window so that it is centred, frame included, on its screen's
// available area.
void centreOnScreen(QWidget& window);

// Centres the window on the screen whenever the program shows it.
void centreWhenShown(QWidget& window);

// The frame every window of the program has: fixed client size, a dialog
// frame without minimise and maximise buttons, caption and font, centred on
// the screen.
void setUpFixedWindow(QWidget& window, QSize clientSize, const QString& caption, const QFont& font);

// A message box centred on the screen. It takes its final size only while
// being shown, so the centring happens there and not over whichever window
// happens to be active.
class CentredMessageBox : public QMessageBox {
    Q_OBJECT
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace folhastro
