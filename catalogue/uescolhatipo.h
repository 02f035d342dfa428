#pragma once

#include <QDialog>

namespace folhastro {

// The type chooser: picks the report type of a new layout.
class TFEscolhaTipo : public QDialog {
    Q_OBJECT
public:
    explicit TFEscolhaTipo(QWidget* parent = nullptr);
};

} // namespace folhastro
