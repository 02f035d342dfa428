/*
 * Keeps a table fetched from a server in memory, lets one row at a time be edited, and sends the
 * posted changes back as one delta. open fills fields and rows and enters Browse; append and edit
 * lead to Insert and Edit, setFieldValue writes into the current row, and post or cancel leads
 * back to Browse. post records the row in changes, from which applyUpdates builds its request and
 * then drops what the server stored. Moving, appending, locating and applying post a pending row
 * first, so a missing required value stops them with an exception.
 */
#include "remotedataset.h"

#include "commandparams.h"
#include "error.h"
#include "fieldvalues.h"
#include "soapconnection.h"
#include "wire/error.h"
#include "wire/soapmessages.h"

#include <QCryptographicHash>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <optional>

namespace remotedata {

namespace {

// A posted change not yet sent. Rows are only ever appended (cancel drops an
// appended row again only before it was posted), so a logged row's index
// names it for the dataset's whole open life.
struct Change {
    int row = 0;
    bool inserted = false;
    wire::Row original; // modifications: the row as last fetched
};

} // namespace

struct RemoteDataset::Private {
    QString name;
    // Not owned; open, close and applyUpdates call through it, so it must still be alive then.
    SoapConnection* connection = nullptr;
    QString provider;
    QString commandText;
    wire::ParamList params;

    bool open = false;
    State state = State::Inactive;
    QList<wire::FieldDef> fields;
    QList<wire::Row> rows;
    int current = -1;
    wire::Row rowBeforeEdit; // what cancel puts back
    QList<Change> changes;

    // A save that got no answer may have been stored all the same. Sending
    // the same changes again carries the same key, by which the server
    // recognises them; different changes are a new save with a new key.
    struct UnansweredSave {
        QByteArray key;
        QByteArray digest;
    };
    std::optional<UnansweredSave> unansweredSave;

    // The digest also covers the provider and the error limit: the same rows sent again with
    // maxErrors 5 instead of 0 count as a new save. applyUpdates clears the remembered entry once
    // an answer has come.
    QByteArray saveKeyFor(const wire::ApplyUpdatesRequest& request) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(request.providerName.toUtf8());
        hash.addData(QByteArray::number(request.maxErrors) + '\n');
        hash.addData(request.delta);
        const QByteArray digest = hash.result();
        if (!unansweredSave || unansweredSave->digest != digest)
            unansweredSave =
                UnansweredSave{QUuid::createUuid().toByteArray(QUuid::WithoutBraces), digest};
        return unansweredSave->key;
    }

    [[noreturn]] void fail(const QString& message) const {
        throw Error(QStringLiteral("%1: %2").arg(name, message));
    }

    void requireOpen() const {
        if (!open)
            fail(QStringLiteral("Cannot perform this operation on a closed dataset"));
    }

    void requireEditing() const {
        if (state != State::Insert && state != State::Edit)
            fail(QStringLiteral("Dataset not in edit or insert mode"));
    }

    int requireField(const QString& field) const {
        for (int i = 0; i < fields.size(); ++i) {
            if (fields[i].name.compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        fail(QStringLiteral("Field '%1' not found").arg(field));
    }

    Change* changeOf(int row) {
        for (Change& change : changes) {
            if (change.row == row)
                return &change;
        }
        return nullptr;
    }

    // Must run while state and rowBeforeEdit still describe the edit, so post calls it before
    // resetting them. A row fetched as A, posted as B and later as C keeps its single entry with
    // original A, and the delta then says A to C.
    void logPostedRow() {
        if (changeOf(current))
            return; // an insert stays an insert; a modification keeps its fetched image
        if (state == State::Insert)
            changes.append({current, true, {}});
        else
            changes.append({current, false, rowBeforeEdit});
    }

    // Takes the present values from rows, not a copy made at posting, which is why applyUpdates
    // posts a pending edit first. One insert and one modification make three delta rows: Inserted,
    // Original, Modified.
    wire::Delta delta() const {
        wire::Delta delta;
        delta.fields = fields;
        for (const Change& change : changes) {
            if (change.inserted) {
                delta.rows.append({wire::RowState::Inserted, rows[change.row]});
            } else {
                delta.rows.append({wire::RowState::Original, change.original});
                delta.rows.append({wire::RowState::Modified, rows[change.row]});
            }
        }
        return delta;
    }

    // After an apply: changes the server names stay, the others were stored.
    void keepOnlyRejected(const QList<wire::ApplyError>& errors) {
        QList<Change> rejected;
        for (int i = 0; i < changes.size(); ++i) {
            // rowIndex is read as a position in changes, not as a row of the dataset or of the
            // delta. With rows 7, 2 and 9 changed in that order, an error with rowIndex 1 keeps
            // the change of row 2.
            const bool named =
                std::any_of(errors.begin(), errors.end(),
                            [i](const wire::ApplyError& e) { return e.rowIndex == i; });
            if (named)
                rejected.append(changes[i]);
        }
        changes = rejected;
    }

    wire::GetRecordsRequest fetchRequest() const {
        wire::GetRecordsRequest request;
        request.providerName = provider;
        request.commandText = commandText;
        if (!params.isEmpty())
            request.params = params;
        return request;
    }

    // Unlike fetchRequest, this leaves out the command text and sets params even when the list is
    // empty.
    wire::GetRecordsRequest resetRequest() const {
        wire::GetRecordsRequest request;
        request.providerName = provider;
        request.count = 0;
        request.options = 2;
        request.params = params;
        return request;
    }
};

RemoteDataset::RemoteDataset(const QString& name, SoapConnection* connection, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->name = name;
    d->connection = connection;
}

// Destruction does not close: no reset request goes to the server, and posted changes not yet
// applied are lost.
RemoteDataset::~RemoteDataset() = default;

QString RemoteDataset::name() const {
    return d->name;
}

void RemoteDataset::setProviderName(const QString& provider) {
    d->provider = provider;
}

QString RemoteDataset::providerName() const {
    return d->provider;
}

void RemoteDataset::setCommandText(const QString& text) {
    // Setting the same text again leaves the parameters' values and types as they are.
    if (text == d->commandText)
        return;
    d->commandText = text;
    d->params = paramsForMarkers(parameterMarkers(text), d->params);
}

QString RemoteDataset::commandText() const {
    return d->commandText;
}

wire::ParamList& RemoteDataset::params() {
    return d->params;
}

const wire::ParamList& RemoteDataset::params() const {
    return d->params;
}

wire::Param& RemoteDataset::param(const QString& name) {
    for (wire::Param& param : d->params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0)
            return param;
    }
    d->fail(QStringLiteral("Parameter '%1' not found").arg(name));
}

void RemoteDataset::setParamValue(int index, const wire::Value& value, wire::ParamDataType type) {
    if (index < 0 || index >= d->params.size())
        d->fail(QStringLiteral("Parameter index %1 out of bounds").arg(index));
    d->params[index].value = value;
    d->params[index].dataType = type;
}

void RemoteDataset::setParamValue(const QString& name, const wire::Value& value,
                                  wire::ParamDataType type) {
    param(name); // fails when there is none
    // A name may occur several times in the list; every entry of that name gets the value, while
    // param returns the first alone.
    for (wire::Param& param : d->params) {
        if (param.name.compare(name, Qt::CaseInsensitive) == 0) {
            param.value = value;
            param.dataType = type;
        }
    }
}

// The parameter takes its type from the source field. A source without a current row gives an
// empty Value; an unknown field raises under the source's name, a bad index under this dataset's.
void RemoteDataset::bindParamToField(int index, const RemoteDataset& source, const QString& field) {
    const int sourceField = source.d->requireField(field);
    setParamValue(index, source.fieldValue(field),
                  wire::paramDataTypeFor(source.d->fields[sourceField].type));
}

// A failed open leaves the dataset closed and empty: nothing is kept before
// the packet has been read whole.
void RemoteDataset::open() {
    if (d->open)
        return;
    if (d->provider.isEmpty())
        d->fail(QStringLiteral("Missing data provider or data packet"));
    SoapConnection::Fetched fetched = d->connection->fetch(d->fetchRequest());
    if (!fetched.packet)
        d->fail(QStringLiteral("Missing data provider or data packet"));
    wire::DataPacket& packet = *fetched.packet;
    const wire::GetRecordsResponse& response = fetched.response;
    if (response.params)
        d->params = *response.params;

    d->fields = std::move(packet.fields);
    d->rows = std::move(packet.rows);
    d->open = true;
    d->state = State::Browse;
    d->current = d->rows.isEmpty() ? -1 : 0;
    // All members are set before the first signal, since a slot may ask for rows or state at once.
    Q_EMIT dataReset();
    Q_EMIT stateChanged(d->state);
    Q_EMIT currentRowChanged(d->current);
}

// The local state goes first, so the dataset is closed even when the reset
// call then fails; that failure still raises.
void RemoteDataset::close() {
    if (!d->open)
        return;
    d->open = false;
    d->state = State::Inactive;
    d->fields.clear();
    d->rows.clear();
    // Unsent changes are discarded, so applyUpdates has to come before close to keep them. The
    // save key goes too, for it belongs to these changes.
    d->changes.clear();
    d->unansweredSave.reset();
    d->rowBeforeEdit.clear();
    d->current = -1;
    Q_EMIT dataReset();
    Q_EMIT stateChanged(d->state);
    Q_EMIT currentRowChanged(d->current);
    d->connection->getRecords(d->resetRequest());
}

bool RemoteDataset::isOpen() const {
    return d->open;
}

bool RemoteDataset::isEmpty() const {
    return !d->open || d->rows.isEmpty();
}

RemoteDataset::State RemoteDataset::state() const {
    return d->state;
}

const QList<wire::FieldDef>& RemoteDataset::fields() const {
    return d->fields;
}

int RemoteDataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int RemoteDataset::rowCount() const {
    return d->rows.size();
}

int RemoteDataset::currentRow() const {
    return d->current;
}

// Moving to another row posts a pending insert or edit first.
void RemoteDataset::setCurrentRow(int row) {
    // A row out of range or already current is ignored, and then nothing is posted either. first
    // on an empty dataset ends here, as 0 >= 0.
    if (row < 0 || row >= d->rows.size() || row == d->current)
        return;
    post();
    d->current = row;
    Q_EMIT currentRowChanged(row);
}

void RemoteDataset::first() {
    setCurrentRow(0);
}

wire::Value RemoteDataset::value(int row, int field) const {
    if (row < 0 || row >= d->rows.size() || field < 0 || field >= d->fields.size())
        return {};
    return d->rows[row][field];
}

bool RemoteDataset::locate(const QStringList& fields, const QList<wire::Value>& values,
                           bool ignoreCase) {
    d->requireOpen();
    post();
    if (fields.size() != values.size())
        d->fail(QStringLiteral("Locate needs one value per field"));
    QList<int> indexes;
    for (const QString& field : fields)
        indexes.append(d->requireField(field));
    // The scan starts at row 0 on each call and stops at the first match, so repeating a call does
    // not reach later matches. Without a match the current row stays.
    for (int row = 0; row < d->rows.size(); ++row) {
        bool all = true;
        for (int i = 0; i < indexes.size() && all; ++i) {
            const wire::FieldDef& field = d->fields[indexes[i]];
            all = sameFieldValue(field, d->rows[row][indexes[i]], values[i], ignoreCase);
        }
        if (all) {
            setCurrentRow(row);
            return true;
        }
    }
    return false;
}

void RemoteDataset::append() {
    d->requireOpen();
    // Leaves the state at Browse, so at most one row is in Insert or Edit, and it is the current
    // one.
    post();
    const int row = d->rows.size();
    Q_EMIT rowAboutToBeInserted(row);
    d->rows.append(wire::Row(d->fields.size()));
    Q_EMIT rowInserted(row);
    d->current = row;
    d->state = State::Insert;
    Q_EMIT currentRowChanged(row);
    Q_EMIT stateChanged(d->state);
}

void RemoteDataset::edit() {
    d->requireOpen();
    // A second edit must not take the snapshot again, or cancel would restore half-edited values.
    if (d->state != State::Browse)
        return;
    if (d->current < 0)
        d->fail(QStringLiteral("Cannot edit: there is no current record"));
    d->rowBeforeEdit = d->rows[d->current];
    d->state = State::Edit;
    Q_EMIT stateChanged(d->state);
}

void RemoteDataset::setFieldValue(const QString& field, const wire::Value& value) {
    d->requireEditing();
    const int index = d->requireField(field);
    // Written straight into rows, so readers see the value before it is posted. current is valid
    // here, because Insert and Edit are entered only with a current row.
    d->rows[d->current][index] = valueForField(d->fields[index], value);
    Q_EMIT rowChanged(d->current);
}

void RemoteDataset::post() {
    if (d->state != State::Insert && d->state != State::Edit)
        return;
    const wire::Row& row = d->rows[d->current];
    // The check comes before any change of state: on a missing value the dataset stays in Insert
    // or Edit, and the row can be corrected or cancelled.
    for (int i = 0; i < d->fields.size(); ++i) {
        if (d->fields[i].required && row[i].isNull())
            d->fail(QStringLiteral("Field '%1' must have a value").arg(d->fields[i].name));
    }
    d->logPostedRow();
    d->rowBeforeEdit.clear();
    d->state = State::Browse;
    Q_EMIT stateChanged(d->state);
}

void RemoteDataset::cancel() {
    if (d->state == State::Edit) {
        // Undoes only the edit in progress. A row posted earlier returns to its posted values, and
        // its entry in changes remains.
        d->rows[d->current] = d->rowBeforeEdit;
        Q_EMIT rowChanged(d->current);
    } else if (d->state == State::Insert) {
        const int row = d->current;
        Q_EMIT rowAboutToBeRemoved(row);
        d->rows.removeAt(row);
        Q_EMIT rowRemoved(row);
        // Goes to the last remaining row, not back to where append was called: with 5 rows and row
        // 1 current, append makes row 5 and cancel ends at row 4.
        d->current = d->rows.isEmpty() ? -1 : d->rows.size() - 1;
        Q_EMIT currentRowChanged(d->current);
    } else {
        return;
    }
    d->rowBeforeEdit.clear();
    d->state = State::Browse;
    Q_EMIT stateChanged(d->state);
}

// Nothing changes locally before the server has answered, so a transport
// failure leaves every change pending, and the save's key is kept for the
// next try. With a rolled-back transaction (more errors than tolerated)
// nothing was stored and every change stays.
int RemoteDataset::applyUpdates(int maxErrors) {
    post();
    if (d->changes.isEmpty())
        return 0;
    wire::ApplyUpdatesRequest request;
    request.providerName = d->provider;
    request.delta = wire::writeDelta(d->delta());
    request.maxErrors = maxErrors;
    const QByteArray saveKey = d->saveKeyFor(request);
    const wire::ApplyUpdatesResponse response = d->connection->applyUpdates(request, saveKey);
    // An answer settles the save, even one that lists errors. The next call is a new save with a
    // new key, also when the same changes go out again after a rollback.
    d->unansweredSave.reset();
    if (response.errorPacket.isEmpty()) {
        d->changes.clear();
        return 0;
    }
    QList<wire::ApplyError> errors;
    try {
        errors = wire::readErrorPacket(response.errorPacket);
    } catch (const wire::Error& error) {
        throw Error(error.message());
    }
    const int errorCount = std::max<int>(response.errorCount, errors.size());
    // With maxErrors 2, two errors are tolerated and a third means a rollback; 0 tolerates none. A
    // negative limit never counts as rolled back, so then only the changes named in the error
    // packet stay.
    const bool rolledBack = maxErrors >= 0 && errorCount > maxErrors;
    if (!rolledBack)
        d->keepOnlyRejected(errors);
    return errorCount;
}

int RemoteDataset::changeCount() const {
    return d->changes.size();
}

wire::Value RemoteDataset::fieldValue(const QString& field) const {
    const int index = d->requireField(field);
    return value(d->current, index);
}

QByteArray RemoteDataset::readBlob(const QString& field) const {
    const int index = d->requireField(field);
    const wire::Value blob = value(d->current, index);
    // Text is held as a string, so its bytes are made by encoding it as UTF-8; other types hand
    // out their bytes.
    if (d->fields[index].type == wire::FieldType::Text)
        return blob.toString().toUtf8();
    return blob.toBytes();
}

void RemoteDataset::loadBlobFromFile(const QString& field, const QString& path) {
    d->requireEditing();
    // Checked before the file is opened, so an unknown field is reported as such and no file is
    // read for nothing.
    d->requireField(field);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    setFieldValue(field, wire::Value::fromBytes(file.readAll()));
}

} // namespace remotedata
