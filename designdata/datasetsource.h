#pragma once

#include "reportengine/data/datasource.h"

#include <QString>

namespace remotedata {
class RemoteDataset;
}

namespace designdata {

// The data source of a slot: shows a remote dataset's rows to the report
// engine. Neither platform layer knows the other, so the program joins them
// here. Fields exist while the dataset is open; the engine may open it, and
// never closes it.
class DatasetSource final : public reportengine::DataSource {
public:
    DatasetSource(QString name, remotedata::RemoteDataset& dataset);

    QString name() const { return m_name; }
    remotedata::RemoteDataset& dataset() const { return m_dataset; }

    bool isOpen() const override;
    void open() override;
    QList<reportengine::DataField> fields() const override;
    int rowCount() const override;
    // Typed as the field is (a fixed decimal as a double, a memo as text);
    // a null value is a null variant of the field's type.
    QVariant value(int row, int field) const override;

private:
    QString m_name;
    remotedata::RemoteDataset& m_dataset;
};

} // namespace designdata
