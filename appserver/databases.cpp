#include "databases.h"

#include "appliedsaves.h"
#include "db/sqltext.h"

#include <functional>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace appserver {

namespace {

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing resource " + path.toStdString());
    return file.readAll();
}

// Schema statements are committed one by one: a table is usable only once
// the statement that created it is committed.
void runSchema(db::Connection& connection, const QString& resource) {
    for (const QString& statement : db::splitScript(QString::fromUtf8(readResource(resource)))) {
        db::Transaction transaction = connection.begin(db::Access::ReadWrite);
        connection.execute(transaction, statement);
        transaction.commit();
    }
}

void runData(db::Connection& connection, db::Transaction& transaction, const QString& resource) {
    for (const QString& statement : db::splitScript(QString::fromUtf8(readResource(resource))))
        connection.execute(transaction, statement);
}

wire::Param textParam(const QString& text) {
    return wire::Param{QString(), wire::ParamDataType::String, wire::ParamKind::Input,
                       wire::Value::fromString(text)};
}

// The sample layouts: a tab-separated list of name, type, status and
// template file, the templates beside it.
void loadSampleLayouts(db::Connection& connection, db::Transaction& transaction) {
    const QString folder = QStringLiteral(":/appserver/layouts/");
    const QStringList lines =
        QString::fromUtf8(readResource(folder + QStringLiteral("catalogo.tsv")))
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.startsWith(u'#'))
            continue;
        const QStringList columns = line.trimmed().split(u'\t');
        if (columns.size() != 4)
            throw std::runtime_error("bad sample layout line: " + line.toStdString());
        const wire::Param templateBytes{QString(), wire::ParamDataType::Blob,
                                        wire::ParamKind::Input,
                                        wire::Value::fromBytes(readResource(folder + columns[3]))};
        connection.execute(
            transaction,
            QStringLiteral("INSERT INTO RELATORIOS (IDRELATORIO, NOME, TIPO, "
                           "STATUS, ARQUIVO) VALUES (NEXT VALUE FOR "
                           "GEN_IDRELATORIO, ?, ?, ?, ?)"),
            {textParam(columns[0]), textParam(columns[1]), textParam(columns[2]), templateBytes});
    }
}

using Filler = std::function<void(db::Connection&)>;

// Builds the database under a temporary name and renames it when complete,
// so that a failed build never leaves a half-filled database behind.
std::unique_ptr<SharedDatabase> openOrCreate(const QString& path, const Filler& fill) {
    if (!QFileInfo::exists(path)) {
        const QString building = path + QStringLiteral(".new");
        QFile::remove(building);
        {
            std::unique_ptr<db::Connection> connection = db::Connection::create(building);
            fill(*connection);
        }
        if (!QFile::rename(building, path))
            throw std::runtime_error("cannot rename " + building.toStdString());
    }
    return std::make_unique<SharedDatabase>(db::Connection::attach(path));
}

const QString kSavesSchema = QStringLiteral(":/appserver/sql/brivola-saves.sql");
// Saves are remembered this long, far beyond any retry of a lost answer.
constexpr int kDaysSavesAreRemembered = 30;

void fillBusiness(db::Connection& connection) {
    runSchema(connection, QStringLiteral(":/appserver/sql/brivola-schema.sql"));
    runSchema(connection, kSavesSchema);
    db::Transaction transaction = connection.begin(db::Access::ReadWrite);
    runData(connection, transaction, QStringLiteral(":/appserver/sql/brivola-data.sql"));
    loadSampleLayouts(connection, transaction);
    transaction.commit();
}

bool hasTable(db::Connection& connection, const QString& table) {
    db::Transaction transaction = connection.begin(db::Access::ReadOnly);
    const wire::DataPacket found = connection.query(
        transaction, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
        {textParam(table)});
    transaction.commit();
    return !found.rows.isEmpty();
}

// A business database made before saves were remembered gets their table;
// saves too old to be sent again are forgotten.
void prepareSaves(SharedDatabase& database) {
    database.use([](db::Connection& connection) {
        if (!hasTable(connection, QStringLiteral("APPLIED_SAVES")))
            runSchema(connection, kSavesSchema);
        appliedsaves::forgetOlderThan(connection, kDaysSavesAreRemembered);
    });
}

void fillProduct(db::Connection& connection) {
    runSchema(connection, QStringLiteral(":/appserver/sql/norvex-schema.sql"));
    db::Transaction transaction = connection.begin(db::Access::ReadWrite);
    runData(connection, transaction, QStringLiteral(":/appserver/sql/norvex-data.sql"));
    transaction.commit();
}

} // namespace

Databases Databases::openOrCreate(const QString& dataFolder) {
    if (!QDir().mkpath(dataFolder))
        throw std::runtime_error("cannot create the data folder " + dataFolder.toStdString());
    const QDir folder(dataFolder);
    Databases databases;
    databases.business = appserver::openOrCreate(
        folder.filePath(QLatin1String(kBusinessDatabaseFile)), fillBusiness);
    prepareSaves(*databases.business);
    databases.product =
        appserver::openOrCreate(folder.filePath(QLatin1String(kProductDatabaseFile)), fillProduct);
    return databases;
}

} // namespace appserver
