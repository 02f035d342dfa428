#pragma once

#include "designdata/plans.h"
#include "designdata/slots.h"
#include "reportengine/model/namescope.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QObject>
#include <QString>

namespace remotedata {
class RemoteDataset;
class SoapConnection;
} // namespace remotedata

namespace reportengine {
class Pipeline;
}

namespace designdata {

class DatasetSource;

// Asks which sale to use as sample: the typed code, or nothing when the
// user cancels (the newest sale is then used).
using SaleCodePrompt = std::function<std::optional<QString>()>;

// The program's one-line prompt "Pesquisa pedido" / "Digite o codigo".
std::optional<QString> askSaleCode();

// The nineteen data slots and the data plans that fill them. Each slot is a
// remote dataset on the application server (provider "DspPesquisa" until a
// plan sets another), its data source and a report-engine pipeline whose
// component name layouts bind to. The pipelines are registered in the name
// scope this object owns; the owner adds the report and the designer to it,
// so display names stay unique among all of them.
//
// A plan touches only its own slots: every other slot keeps its command,
// rows, open state and display name. The first failing step raises (the
// server's message, or the dataset's); the slots filled before it stay
// filled.
class DesignData : public QObject {
    Q_OBJECT
public:
    explicit DesignData(remotedata::SoapConnection* connection, SaleCodePrompt prompt = askSaleCode,
                        QObject* parent = nullptr);
    ~DesignData() override;

    remotedata::RemoteDataset& dataset(Slot slot) const;
    DatasetSource& dataSource(Slot slot) const;
    reportengine::Pipeline& pipeline(Slot slot) const;
    QList<reportengine::Pipeline*> pipelines() const; // in slot order
    reportengine::NameScope& nameScope() { return m_names; }

    // Fills one slot: close it, set the provider when one is given, set the
    // command text (the parameters are rebuilt when it changes), set each
    // parameter from its binding, ask for the display name, open.
    void preencherSlot(const PlanStep& step);
    void prepararEmpresa();

    // Runs the plan of a report type; an unknown type runs nothing.
    void preparar(const QString& tipo);
    void prepararVenda();
    void prepararFabricacao();
    void prepararRomaneio();
    void prepararRomaneioToras();
    void prepararProdutos();

private:
    struct DataSlot;
    DataSlot& slotOf(Slot slot) const;
    void runPlan(const QString& tipo);
    void bindParameter(remotedata::RemoteDataset& target, int index, const Binding& binding);
    QString commandText(const PlanStep& step) const;

    SaleCodePrompt m_prompt;
    reportengine::NameScope m_names;
    std::array<std::unique_ptr<DataSlot>, kSlotCount> m_slots;
};

} // namespace designdata
