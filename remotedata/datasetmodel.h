#pragma once

#include <QAbstractTableModel>
#include <QStringList>

namespace remotedata {

class RemoteDataset;

// A data source: shows chosen fields of a remote dataset to item views, by
// field name, and follows the dataset's rows and current row.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    DatasetModel(RemoteDataset* dataset, const QStringList& columns, QObject* parent = nullptr);

    RemoteDataset* dataset() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    RemoteDataset* m_dataset;
    QStringList m_columns;
};

} // namespace remotedata
