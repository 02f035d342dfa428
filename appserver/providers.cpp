#include "providers.h"

#include "appliedsaves.h"
#include "db/sqltext.h"

#include <QHash>

namespace appserver {

namespace {

constexpr char kCatalogueTable[] = "RELATORIOS";
constexpr char kCatalogueKey[] = "IDRELATORIO";
constexpr char kCatalogueSequence[] = "GEN_IDRELATORIO";

bool isResetCall(const wire::GetRecordsRequest& request) {
    return request.commandText.trimmed().isEmpty();
}

} // namespace

wire::ParamList bindMarkers(const QStringList& markerNames, const wire::ParamList& params) {
    QHash<QString, QList<const wire::Param*>> byName;
    for (const wire::Param& param : params)
        byName[param.name.toUpper()].append(&param);
    QHash<QString, int> used;
    wire::ParamList bound;
    for (const QString& marker : markerNames) {
        const QString key = marker.toUpper();
        const auto candidates = byName.value(key);
        if (candidates.isEmpty())
            throw ClientFault(QStringLiteral("No value was given for parameter %1").arg(marker));
        const int occurrence = used[key]++;
        bound.append(*candidates.at(std::min<qsizetype>(occurrence, candidates.size() - 1)));
    }
    return bound;
}

Fetched QueryProvider::getRecords(const wire::GetRecordsRequest& request) {
    Fetched fetched;
    fetched.response.params = request.params;
    // The close of a dataset: nothing to run, an empty answer.
    if (isResetCall(request))
        return fetched;
    const db::PositionalCommand command = db::toPositional(request.commandText);
    const wire::ParamList values =
        bindMarkers(command.markerNames, request.params.value_or(wire::ParamList{}));
    std::unique_ptr<SharedDatabase::Session> session = m_database.readSession();
    std::optional<db::Transaction> transaction;
    db::Connection::DeferredQuery rows =
        m_database.timed(*session, [&](db::Connection& connection) {
            transaction.emplace(connection.begin(db::Access::ReadOnly));
            return connection.queryDeferringBlobs(*transaction, command.text, values,
                                                  request.count);
        });
    fetched.response.recsOut = static_cast<int>(rows.packet.rows.size());
    fetched.packet = std::make_shared<PacketStream>(std::move(rows), std::move(*transaction),
                                                    std::move(session));
    return fetched;
}

wire::ApplyUpdatesResponse QueryProvider::applyUpdates(const wire::ApplyUpdatesRequest&,
                                                       const wire::Delta&, const QByteArray&) {
    throw ServerFault(QStringLiteral("Provider %1 does not accept updates").arg(m_name));
}

// --- catalogue updates -------------------------------------------------------

namespace {

// One change of a delta: an insert, or an update with its two images. A
// change the delta cannot express (a delete, an unpaired image) carries the
// reason it is refused.
struct Change {
    int index = 0;
    wire::RowState kind = wire::RowState::Inserted;
    const wire::Row* original = nullptr;
    const wire::Row* current = nullptr;
    QString refusal;
};

QList<Change> changesOf(const wire::Delta& delta) {
    QList<Change> changes;
    const auto& rows = delta.rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        Change change;
        change.index = static_cast<int>(changes.size());
        change.kind = rows[i].state;
        switch (rows[i].state) {
        case wire::RowState::Inserted:
            change.current = &rows[i].values;
            break;
        case wire::RowState::Original:
            if (i + 1 < rows.size() && rows[i + 1].state == wire::RowState::Modified) {
                change.original = &rows[i].values;
                change.current = &rows[i + 1].values;
                ++i;
            } else {
                change.refusal =
                    QStringLiteral("An original row is not followed by its new values");
            }
            break;
        case wire::RowState::Modified:
            change.refusal =
                QStringLiteral("New values of a row arrived without its original values");
            break;
        case wire::RowState::Deleted:
            change.refusal = QStringLiteral("Layouts are never deleted, only retired");
            break;
        }
        changes.append(change);
    }
    return changes;
}

QString quotedIdentifier(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Writes the changes of one delta to RELATORIOS. Column names are checked
// against the table's real columns and every value is bound as a parameter:
// nothing from the delta becomes SQL text.
class CatalogueWriter {
public:
    CatalogueWriter(db::Connection& connection, db::Transaction& transaction,
                    const wire::Delta& delta)
        : m_connection(connection), m_transaction(transaction), m_delta(delta) {
        mapColumns();
    }

    void apply(const Change& change) {
        if (!change.refusal.isEmpty())
            throw ServerFault(change.refusal);
        if (!m_unknownColumn.isEmpty())
            throw ServerFault(QStringLiteral("Field %1 is not a column of %2")
                                  .arg(m_unknownColumn, QLatin1String(kCatalogueTable)));
        if (change.kind == wire::RowState::Inserted)
            insert(*change.current);
        else
            update(*change.original, *change.current);
    }

private:
    void mapColumns() {
        const wire::DataPacket columns = m_connection.query(
            m_transaction,
            QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                           "WHERE RDB$RELATION_NAME = ?"),
            {wire::Param{QString(), wire::ParamDataType::String, wire::ParamKind::Input,
                         wire::Value::fromString(QLatin1String(kCatalogueTable))}});
        QHash<QString, QString> realNames;
        for (const wire::Row& row : columns.rows)
            realNames.insert(row.at(0).toString().toUpper(), row.at(0).toString());
        for (qsizetype i = 0; i < m_delta.fields.size(); ++i) {
            const QString name = m_delta.fields[i].name;
            const QString real = realNames.value(name.toUpper());
            if (real.isEmpty()) {
                m_unknownColumn = name;
                return;
            }
            if (real.compare(QLatin1String(kCatalogueKey), Qt::CaseInsensitive) == 0)
                m_keyField = i;
            else
                m_valueFields.append({i, real});
        }
    }

    wire::Param paramOf(qsizetype field, const wire::Row& row) const {
        const wire::FieldDef& def = m_delta.fields[field];
        return wire::Param{def.name, wire::paramDataTypeFor(def.type), wire::ParamKind::Input,
                           field < row.size() ? row[field] : wire::Value::null()};
    }

    // The row gets a new key from the catalogue's sequence, whatever key the
    // delta carries.
    void insert(const wire::Row& row) {
        QStringList columns{QLatin1String(kCatalogueKey)};
        QStringList values{
            QStringLiteral("NEXT VALUE FOR %1").arg(QLatin1String(kCatalogueSequence))};
        wire::ParamList params;
        for (const auto& [field, column] : m_valueFields) {
            columns.append(quotedIdentifier(column));
            values.append(QStringLiteral("?"));
            params.append(paramOf(field, row));
        }
        m_connection.execute(
            m_transaction,
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(kCatalogueTable), columns.join(u", "), values.join(u", ")),
            params);
    }

    void update(const wire::Row& original, const wire::Row& current) {
        if (m_keyField < 0)
            throw ServerFault(
                QStringLiteral("The changes carry no %1").arg(QLatin1String(kCatalogueKey)));
        const wire::Param key = paramOf(m_keyField, original);
        if (!(paramOf(m_keyField, current).value == key.value))
            throw ServerFault(QStringLiteral("The key %1 of a layout cannot change")
                                  .arg(QLatin1String(kCatalogueKey)));
        QStringList assignments;
        wire::ParamList params;
        for (const auto& [field, column] : m_valueFields) {
            assignments.append(quotedIdentifier(column) + QStringLiteral(" = ?"));
            params.append(paramOf(field, current));
        }
        // With nothing to set the statement still has to find the row.
        if (assignments.isEmpty())
            assignments.append(QStringLiteral("%1 = %1").arg(QLatin1String(kCatalogueKey)));
        params.append(key);
        const quint64 stored =
            m_connection.execute(m_transaction,
                                 QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                                     .arg(QLatin1String(kCatalogueTable), assignments.join(u", "),
                                          QLatin1String(kCatalogueKey)),
                                 params);
        if (stored == 0)
            throw ServerFault(QStringLiteral("Record not found or changed by another user"));
    }

    db::Connection& m_connection;
    db::Transaction& m_transaction;
    const wire::Delta& m_delta;
    qsizetype m_keyField = -1;
    QList<std::pair<qsizetype, QString>> m_valueFields;
    QString m_unknownColumn;
};

bool tooManyErrors(qsizetype errors, int maxErrors) {
    return maxErrors >= 0 && errors > maxErrors;
}

wire::ApplyUpdatesResponse answerFor(const QList<wire::ApplyError>& errors) {
    wire::ApplyUpdatesResponse response;
    response.errorCount = static_cast<int>(errors.size());
    if (!errors.isEmpty())
        response.errorPacket = wire::writeErrorPacket(errors);
    return response;
}

// Writes each change, collecting the refused ones; answers false when more
// were refused than tolerated.
bool applyChanges(CatalogueWriter& writer, const QList<Change>& changes, int maxErrors,
                  QList<wire::ApplyError>& errors) {
    for (const Change& change : changes) {
        try {
            writer.apply(change);
        } catch (const db::DatabaseError& error) {
            errors.append({change.index, error.code(), error.message()});
        } catch (const ServerFault& refusal) {
            errors.append({change.index, 0, refusal.message()});
        }
        if (tooManyErrors(errors.size(), maxErrors))
            return false;
    }
    return true;
}

} // namespace

wire::ApplyUpdatesResponse CatalogueProvider::applyUpdates(const wire::ApplyUpdatesRequest& request,
                                                           const wire::Delta& delta,
                                                           const QByteArray& saveKey) {
    if (!saveKey.isEmpty())
        appliedsaves::checkKey(saveKey);
    const QByteArray digest = appliedsaves::digestOf(request.delta);
    const QList<Change> changes = changesOf(delta);
    return database().write([&](db::Connection& connection) {
        db::Transaction transaction = connection.begin(db::Access::ReadWrite);
        if (!saveKey.isEmpty()) {
            if (auto earlier = appliedsaves::find(connection, transaction, saveKey, digest)) {
                transaction.rollback();
                return *earlier;
            }
        }
        CatalogueWriter writer(connection, transaction, delta);
        QList<wire::ApplyError> errors;
        // Past the tolerated number of errors nothing of the delta is kept.
        if (!applyChanges(writer, changes, request.maxErrors, errors)) {
            transaction.rollback();
            return answerFor(errors);
        }
        const wire::ApplyUpdatesResponse answer = answerFor(errors);
        if (!saveKey.isEmpty())
            appliedsaves::record(connection, transaction, saveKey, digest, answer);
        transaction.commit();
        return answer;
    });
}

} // namespace appserver
