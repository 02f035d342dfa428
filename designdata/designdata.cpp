/*
 * Fills the data slots of a report design by running the plan of a report type. Each type's method
 * goes through runPlan(), which fills the company slot, asks for a sale code where the type needs
 * one, and then hands the remaining steps one by one to preencherSlot(). A step can draw on the
 * dataset of another slot, through a bound parameter or a key joined into its command. The slots
 * are created once, in the constructor, and refilled by later plans.
 */
#include "designdata/designdata.h"

#include "app/prompts.h"
#include "designdata/datasetsource.h"
#include "designdata/sqlliterals.h"
#include "remotedata/remotedataset.h"
#include "reportengine/data/pipeline.h"

using namespace Qt::StringLiterals;

namespace designdata {

// The members are initialised in the order they are declared, each from those above it, so that
// order must stay. The pipeline is given the address of the source beside it, which is why a slot
// lives on the heap and is not moved.
struct DesignData::DataSlot {
    DataSlot(Slot slot, remotedata::SoapConnection* connection, QObject* owner)
        : names(slotNames(slot)),
          dataset(new remotedata::RemoteDataset(names.dataset, connection, owner)),
          source(names.dataSource, *dataset), pipeline(names.pipeline, &source) {
        dataset->setProviderName(kProviderPesquisa);
    }

    SlotNames names;
    remotedata::RemoteDataset* dataset; // owned by the DesignData object, as a child
    DatasetSource source;
    reportengine::Pipeline pipeline;
};

std::optional<QString> askSaleCode() {
    QString code;
    if (!folhastro::inputQuery(u"Pesquisa pedido"_s, u"Digite o codigo"_s, code))
        return std::nullopt;
    return code;
}

DesignData::DesignData(remotedata::SoapConnection* connection, SaleCodePrompt prompt,
                       QObject* parent)
    : QObject(parent), m_prompt(std::move(prompt)) {
    for (Slot slot : allSlots()) {
        auto& held = m_slots[std::size_t(slot)];
        held = std::make_unique<DataSlot>(slot, connection, this);
        m_names.addPipeline(&held->pipeline);
    }
}

// Defined here, where DataSlot is complete, as the slots' unique_ptr needs. The slots go before
// the QObject base deletes its children, so each source's dataset outlives it.
DesignData::~DesignData() = default;

DesignData::DataSlot& DesignData::slotOf(Slot slot) const {
    return *m_slots[std::size_t(slot)];
}

remotedata::RemoteDataset& DesignData::dataset(Slot slot) const {
    return *slotOf(slot).dataset;
}

DatasetSource& DesignData::dataSource(Slot slot) const {
    return slotOf(slot).source;
}

reportengine::Pipeline& DesignData::pipeline(Slot slot) const {
    return slotOf(slot).pipeline;
}

QList<reportengine::Pipeline*> DesignData::pipelines() const {
    QList<reportengine::Pipeline*> pipelines;
    for (Slot slot : allSlots())
        pipelines << &pipeline(slot);
    return pipelines;
}

void DesignData::preencherSlot(const PlanStep& step) {
    remotedata::RemoteDataset& target = dataset(step.slot);
    target.close();
    // A step without a provider leaves the slot with the one it already has: at first the
    // constructor's default, later whatever an earlier step set.
    if (!step.provider.isEmpty())
        target.setProviderName(step.provider);
    target.setCommandText(commandText(step));
    // Bindings match parameters by position: the first binding fills parameter 0.
    for (qsizetype i = 0; i < step.bindings.size(); ++i)
        bindParameter(target, int(i), step.bindings.at(i));
    m_names.requestDisplayName(pipeline(step.slot), step.displayName);
    target.open();
}

// Only the joined command takes a value into its text, and only an integer
// key read from the database (see sqlIntegerText).
QString DesignData::commandText(const PlanStep& step) const {
    if (!step.joined)
        return step.command;
    // The key comes from the source slot as it stands now, so the step that fills that slot has to
    // run earlier in the plan.
    const remotedata::RemoteDataset& source = dataset(step.joined->source);
    const wire::Value key = source.fieldValue(step.joined->field);
    return step.command + sqlIntegerText(key, source.name() + u'.' + step.joined->field) +
           step.tail;
}

void DesignData::bindParameter(remotedata::RemoteDataset& target, int index,
                               const Binding& binding) {
    // The binding's text is the value itself for a constant, and otherwise names a field of the
    // source slot.
    if (binding.kind == Binding::Kind::Constant)
        target.setParamValue(index, wire::Value::fromString(binding.text),
                             wire::ParamDataType::String);
    else
        target.bindParamToField(index, dataset(binding.source), binding.text);
}

void DesignData::prepararEmpresa() {
    preencherSlot(empresaStep());
}

void DesignData::runPlan(const QString& tipo) {
    prepararEmpresa();
    // A cancelled prompt and a type that asks for no code both reach the plan as an empty
    // optional.
    const std::optional<QString> saleCode = asksSaleCode(tipo) ? m_prompt() : std::nullopt;
    for (const PlanStep& step : stepsAfterEmpresa(tipo, saleCode))
        preencherSlot(step);
}

// A type that matches none of these fills nothing, not even the company slot.
void DesignData::preparar(const QString& tipo) {
    if (tipo == tipos::venda)
        prepararVenda();
    else if (tipo == tipos::fabricacao)
        prepararFabricacao();
    else if (tipo == tipos::romaneio)
        prepararRomaneio();
    else if (tipo == tipos::romToras)
        prepararRomaneioToras();
    else if (tipo == tipos::produtos)
        prepararProdutos();
}

void DesignData::prepararVenda() {
    runPlan(tipos::venda);
}

void DesignData::prepararFabricacao() {
    runPlan(tipos::fabricacao);
}

void DesignData::prepararRomaneio() {
    runPlan(tipos::romaneio);
}

void DesignData::prepararRomaneioToras() {
    runPlan(tipos::romToras);
}

void DesignData::prepararProdutos() {
    runPlan(tipos::produtos);
}

} // namespace designdata
