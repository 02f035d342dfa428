#pragma once

#include <memory>

class QString;

namespace folhastro {

class TFDadosRelatorio;
class TFEscolhaTipo;
class TForm1;
class TFPrincipal;

// The program's four windows, each created once and kept for the program's
// life, in this order: the main window (whose creation runs the start-up),
// the report details dialog, the type chooser and the updater.
class Program {
public:
    explicit Program(const QString& programFolder);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    TFPrincipal& principal() const { return *m_principal; }
    TFDadosRelatorio& dadosRelatorio() const { return *m_dadosRelatorio; }
    TFEscolhaTipo& escolhaTipo() const { return *m_escolhaTipo; }
    TForm1& form1() const { return *m_form1; }

    // Shows the main window and runs the message loop until it closes; ends
    // at once when the start-up was cancelled.
    int run();

private:
    std::unique_ptr<TFPrincipal> m_principal;
    std::unique_ptr<TFDadosRelatorio> m_dadosRelatorio;
    std::unique_ptr<TFEscolhaTipo> m_escolhaTipo;
    std::unique_ptr<TForm1> m_form1;
};

} // namespace folhastro
