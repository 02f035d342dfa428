#pragma once

#include "wire/datapacket.h"
#include "wire/params.h"

#include <memory>
#include <QObject>
#include <QString>
#include <QStringList>

namespace remotedata {

class SoapConnection;

// A client-side table over one provider of the application server: rows
// fetched all at once, a current row, an editing state and a change log of
// posted changes not yet sent. Only open, close and applyUpdates reach the
// server. Failures raise remotedata::Error; a dataset's own errors carry its
// name in front ("CdsRelatorio: ...").
class RemoteDataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Insert, Edit };

    explicit RemoteDataset(const QString& name, SoapConnection* connection,
                           QObject* parent = nullptr);
    ~RemoteDataset() override;

    QString name() const;

    void setProviderName(const QString& provider);
    QString providerName() const;

    // Changing the text rebuilds the parameter list from its :NAME markers
    // (markers inside quoted literals and comments are not markers); a
    // parameter of the same name, ignoring case, hands over its value and type.
    void setCommandText(const QString& text);
    QString commandText() const;
    wire::ParamList& params();
    const wire::ParamList& params() const;
    wire::Param& param(const QString& name); // ignoring case; throws when absent

    // Sets a parameter's value and data type (a constant text is String).
    // By name it sets every parameter of that name, so repeated markers agree.
    void setParamValue(int index, const wire::Value& value, wire::ParamDataType type);
    void setParamValue(const QString& name, const wire::Value& value, wire::ParamDataType type);
    // Binds a parameter to the current value of another dataset's field: the
    // field's type travels with the value, null included.
    void bindParamToField(int index, const RemoteDataset& source, const QString& field);

    // Fetches every row; the first becomes current. A failed open leaves the
    // dataset closed and empty. A Params list in the answer replaces the own.
    void open();
    // Drops rows, the pending edit and the change log, then tells the server
    // (only when it was open); a failure of that call still raises.
    void close();
    bool isOpen() const;
    bool isEmpty() const; // no row, or closed
    State state() const;

    // Fields of the open dataset.
    const QList<wire::FieldDef>& fields() const;
    int fieldIndex(const QString& name) const; // ignoring case; -1 when absent

    int rowCount() const;
    int currentRow() const; // -1 without rows
    void setCurrentRow(int row);
    void first();
    wire::Value value(int row, int field) const;

    bool locate(const QStringList& fields, const QList<wire::Value>& values, bool ignoreCase);
    void append();
    void edit();
    void setFieldValue(const QString& field, const wire::Value& value);
    void post();
    void cancel();
    // Posts a pending insert or edit, then sends the change log when it is not
    // empty. Stored changes leave the log; rejected ones stay, unreported.
    // Answers the number of rejected changes.
    int applyUpdates(int maxErrors);
    int changeCount() const; // changes in the log, not yet sent

    wire::Value fieldValue(const QString& field) const; // of the current row
    QByteArray readBlob(const QString& field) const;
    void loadBlobFromFile(const QString& field, const QString& path);

Q_SIGNALS:
    // Rows arrived or were dropped (open, close, reopen).
    void dataReset();
    // One row's values changed.
    void rowChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    // An appended row that was cancelled before it was posted.
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void currentRowChanged(int row);
    void stateChanged(State state);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace remotedata
