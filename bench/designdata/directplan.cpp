/*
 * Runs the steps of a data plan straight against the two databases and keeps each result under its
 * slot. Steps depend on one another through those results: a later step may take a key for its
 * command text, or the value of a parameter, from the first row of a slot filled earlier. The
 * steps must therefore run in plan order on the same object, which also remembers the provider of
 * each slot.
 */
#include "directplan.h"

#include "db/firebird.h"
#include "db/sqltext.h"
#include "designdata/sqlliterals.h"

#include <stdexcept>

namespace bench {

using designdata::Slot;

DirectPlan::DirectPlan(appserver::db::Connection& business, appserver::db::Connection& product)
    : m_business(business), m_product(product) {}

void DirectPlan::run(const QList<designdata::PlanStep>& steps) {
    for (const designdata::PlanStep& step : steps)
        fill(step);
}

const wire::DataPacket& DirectPlan::rows(Slot slot) const {
    static const wire::DataPacket none;
    const auto found = m_rows.constFind(slot);
    return found == m_rows.cend() ? none : *found;
}

void DirectPlan::fill(const designdata::PlanStep& step) {
    // A step without a provider keeps the one its slot was last given; a slot that never had one
    // goes to the business database.
    if (!step.provider.isEmpty())
        m_providers[step.slot] = step.provider;
    const bool product = m_providers.value(step.slot) == designdata::kProviderNorvex;
    appserver::db::Connection& database = product ? m_product : m_business;
    const appserver::db::PositionalCommand command = appserver::db::toPositional(commandText(step));
    auto transaction = database.begin(appserver::db::Access::ReadOnly);
    m_rows[step.slot] =
        database.query(transaction, command.text, paramsFor(step, command.markerNames));
    transaction.commit();
}

QString DirectPlan::commandText(const designdata::PlanStep& step) const {
    if (!step.joined)
        return step.command;
    // The key is written into the SQL as literal text between the command and its tail, so it is
    // not among the parameters.
    const wire::Value key = firstRowValue(step.joined->source, step.joined->field);
    return step.command + designdata::sqlIntegerText(key, step.joined->field) + step.tail;
}

wire::ParamList DirectPlan::paramsFor(const designdata::PlanStep& step,
                                      const QStringList& names) const {
    wire::ParamList params;
    // Bindings match markers by position: the first binding belongs to the first marker name.
    for (qsizetype i = 0; i < names.size(); ++i) {
        wire::Param param{names[i], wire::ParamDataType::Unknown, wire::ParamKind::Input, {}};
        const designdata::Binding binding = step.bindings.value(i);
        if (binding.kind == designdata::Binding::Kind::Constant) {
            param.dataType = wire::ParamDataType::String;
            param.value = wire::Value::fromString(binding.text);
        } else {
            // The type comes from the source column rather than the value, so a parameter stays
            // typed even when the source has no rows and the value is null.
            wire::FieldType type = wire::FieldType::String;
            param.value = firstRowValue(binding.source, binding.text, &type);
            param.dataType = wire::paramDataTypeFor(type);
        }
        params << param;
    }
    return params;
}

wire::Value DirectPlan::firstRowValue(Slot slot, const QString& field,
                                      wire::FieldType* type) const {
    const wire::DataPacket& packet = rows(slot);
    const int index = packet.fieldIndex(field);
    // A slot not yet filled has no fields either, so a step run too early ends here instead of
    // binding a null.
    if (index < 0)
        throw std::runtime_error("field not found: " + field.toStdString());
    if (type)
        *type = packet.fields[index].type;
    return packet.rows.isEmpty() ? wire::Value::null() : packet.rows.first().at(index);
}

} // namespace bench
