#pragma once

#include <QDialog>

namespace folhastro {

// The report details dialog: names, designs and saves a layout.
class TFDadosRelatorio : public QDialog {
    Q_OBJECT
public:
    explicit TFDadosRelatorio(QWidget* parent = nullptr);
};

} // namespace folhastro
