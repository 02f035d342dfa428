#pragma once

#include "designdata/plans.h"
#include "wire/datapacket.h"
#include "wire/params.h"

#include <QHash>
#include <QString>

namespace appserver::db {
class Connection;
}

namespace bench {

// Runs the steps of a data plan straight against the databases, the way the
// stand-in server runs each read (markers to positional parameters, one
// read-only transaction per command), with the parameters bound from the
// first row of the slots filled before: the baseline for the plans' cost.
class DirectPlan {
public:
    DirectPlan(appserver::db::Connection& business, appserver::db::Connection& product);

    void run(const QList<designdata::PlanStep>& steps);
    const wire::DataPacket& rows(designdata::Slot slot) const;

private:
    void fill(const designdata::PlanStep& step);
    wire::ParamList paramsFor(const designdata::PlanStep& step, const QStringList& names) const;
    wire::Value firstRowValue(designdata::Slot slot, const QString& field,
                              wire::FieldType* type = nullptr) const;
    QString commandText(const designdata::PlanStep& step) const;

    appserver::db::Connection& m_business;
    appserver::db::Connection& m_product;
    QHash<designdata::Slot, QString> m_providers;
    QHash<designdata::Slot, wire::DataPacket> m_rows;
};

} // namespace bench
