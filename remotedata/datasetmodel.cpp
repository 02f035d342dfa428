/*
 * Presents a remote dataset as a table whose columns are picked by field name. The model keeps no
 * row data: counts and cell values are asked of the dataset on each call, and the constructor's
 * connections turn the dataset's signals into the matching model notifications. The dataset is
 * held by plain pointer and must outlive the calls that read it.
 */
#include "datasetmodel.h"

#include "remotedataset.h"

namespace remotedata {

namespace {

// Grids show blobs by kind, not their bytes.
QVariant displayText(const wire::FieldDef& field, const wire::Value& value) {
    if (value.isNull())
        return {};
    if (field.type == wire::FieldType::Binary)
        return QStringLiteral("(BLOB)");
    if (field.type == wire::FieldType::Text)
        return QStringLiteral("(MEMO)");
    return value.toString();
}

} // namespace

DatasetModel::DatasetModel(RemoteDataset* dataset, const QStringList& columns, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset), m_columns(columns) {
    connect(dataset, &RemoteDataset::dataReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(dataset, &RemoteDataset::rowChanged, this, [this](int row) {
        // With no columns the last index would be column -1.
        if (!m_columns.isEmpty())
            Q_EMIT dataChanged(index(row, 0), index(row, m_columns.size() - 1));
    });
    // A begin call must come before the dataset's row count changes and its end call after it, so
    // each pair of signals has to bracket the change.
    connect(dataset, &RemoteDataset::rowAboutToBeInserted, this,
            [this](int row) { beginInsertRows({}, row, row); });
    connect(dataset, &RemoteDataset::rowInserted, this, [this] { endInsertRows(); });
    connect(dataset, &RemoteDataset::rowAboutToBeRemoved, this,
            [this](int row) { beginRemoveRows({}, row, row); });
    connect(dataset, &RemoteDataset::rowRemoved, this, [this] { endRemoveRows(); });
}

RemoteDataset* DatasetModel::dataset() const {
    return m_dataset;
}

int DatasetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataset->rowCount();
}

int DatasetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns.size();
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    // Looked up by name on each call, so a column follows its field when positions change; an
    // unknown name gives empty cells.
    const int field = m_dataset->fieldIndex(m_columns[index.column()]);
    if (field < 0)
        return {};
    return displayText(m_dataset->fields()[field], m_dataset->value(index.row(), field));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    // The base class numbers the rows from 1.
    if (orientation == Qt::Vertical)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section < 0 || section >= m_columns.size())
        return {};
    return m_columns[section];
}

} // namespace remotedata
