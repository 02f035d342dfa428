/*
 * Builds the server's two database files when they do not exist yet, filling them from scripts in
 * the Qt resources, and then shares each file between threads. Databases::openOrCreate starts the
 * watchdog first, since both SharedDatabase objects keep a reference to it. A piece of work leases
 * an attachment, runs under a deadline armed in the watchdog, and the lease's destructor either
 * returns the attachment to the pool or lets it detach. Callers and the watchdog's thread meet in
 * one map of armed calls under one mutex. The pool has a mutex of its own, held only while
 * pointers move, so attaching and detaching happen outside it.
 */
#include "databases.h"

#include "appliedsaves.h"
#include "db/sqltext.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <thread>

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
    // A failure part-way leaves the earlier statements committed. While a database is being built
    // that does no harm, because the file still has its temporary name and the next start deletes
    // it.
    for (const QString& statement : db::splitScript(QString::fromUtf8(readResource(resource)))) {
        db::Transaction transaction = connection.begin(db::Access::ReadWrite);
        connection.execute(transaction, statement);
        transaction.commit();
    }
}

// Runs in the caller's transaction and leaves the commit to the caller, so that several loads can
// succeed or vanish together.
void runData(db::Connection& connection, db::Transaction& transaction, const QString& resource) {
    for (const QString& statement : db::splitScript(QString::fromUtf8(readResource(resource))))
        connection.execute(transaction, statement);
}

// The name stays empty because values are matched to the question marks by position.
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
        // trimmed() drops the carriage return of a Windows line ending, but a trailing tab as
        // well, so a line whose last column is empty fails the count of four.
        const QStringList columns = line.trimmed().split(u'\t');
        if (columns.size() != 4)
            throw std::runtime_error("bad sample layout line: " + line.toStdString());
        // The Blob type sends the template's bytes as they are; a text type would pass them
        // through a string and UTF-8.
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

// The reader user's grants, made again at every start so that a database
// made by an older server, or given a new table, gets them too. Saves the
// server remembers are no provider's data.
void grantReads(db::Connection& connection) {
    // The statements are collected first and run in a second transaction, because the read-only
    // one that lists the names refuses any change. RDB$RELATIONS lists views as well as tables, so
    // views are granted too.
    QStringList grants;
    {
        db::Transaction transaction = connection.begin(db::Access::ReadOnly);
        const wire::DataPacket tables = connection.query(
            transaction, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                        "AND RDB$RELATION_NAME <> 'APPLIED_SAVES'"));
        for (const wire::Row& row : tables.rows)
            grants.append(QStringLiteral("GRANT SELECT ON \"%1\" TO USER %2")
                              .arg(row.at(0).toString(), QLatin1String(kReaderUser)));
        const wire::DataPacket procedures = connection.query(
            transaction, QStringLiteral("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
        for (const wire::Row& row : procedures.rows)
            grants.append(QStringLiteral("GRANT EXECUTE ON PROCEDURE \"%1\" TO USER %2")
                              .arg(row.at(0).toString(), QLatin1String(kReaderUser)));
        transaction.commit();
    }
    // One transaction for the whole list: a grant that fails takes the others of this start back
    // with it.
    db::Transaction transaction = connection.begin(db::Access::ReadWrite);
    for (const QString& grant : grants)
        connection.execute(transaction, grant);
    transaction.commit();
}

using Filler = std::function<void(db::Connection&)>;

// Builds the database under a temporary name and renames it when complete,
// so that a failed build never leaves a half-filled database behind.
std::unique_ptr<SharedDatabase> openOrCreate(const QString& path, const Filler& fill,
                                             Watchdog& watchdog, int statementTimeoutMs) {
    if (!QFileInfo::exists(path)) {
        const QString building = path + QStringLiteral(".new");
        // Removes what an interrupted build left behind; creating the database would otherwise
        // meet an existing file.
        QFile::remove(building);
        {
            // The inner scope detaches the connection before the rename, so that the file is no
            // longer held open under its temporary name.
            std::unique_ptr<db::Connection> connection = db::Connection::create(building);
            fill(*connection);
        }
        if (!QFile::rename(building, path))
            throw std::runtime_error("cannot rename " + building.toStdString());
    }
    // Granting needs the owner, so this attaches under the default user. The temporary attachment
    // is gone at the end of the statement, before the shared database makes its own.
    grantReads(*db::Connection::attach(path));
    return std::make_unique<SharedDatabase>(path, watchdog, statementTimeoutMs);
}

const QString kSavesSchema = QStringLiteral(":/appserver/sql/brivola-saves.sql");
// Saves are remembered this long, far beyond any retry of a lost answer.
constexpr int kDaysSavesAreRemembered = 30;

// The tables must be committed before rows go in, hence schema first. Data and layouts then share
// one transaction.
void fillBusiness(db::Connection& connection) {
    runSchema(connection, QStringLiteral(":/appserver/sql/brivola-schema.sql"));
    runSchema(connection, kSavesSchema);
    db::Transaction transaction = connection.begin(db::Access::ReadWrite);
    runData(connection, transaction, QStringLiteral(":/appserver/sql/brivola-data.sql"));
    loadSampleLayouts(connection, transaction);
    transaction.commit();
}

// The name is compared as the system table stores it, so an unquoted table must be asked for in
// upper case.
bool hasTable(db::Connection& connection, const QString& table) {
    db::Transaction transaction = connection.begin(db::Access::ReadOnly);
    const wire::DataPacket found = connection.query(
        transaction, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?"),
        {textParam(table)});
    transaction.commit();
    // The rows were copied into the packet, so they can still be looked at after the commit.
    return !found.rows.isEmpty();
}

// A business database made before saves were remembered gets their table;
// saves too old to be sent again are forgotten.
void prepareSaves(SharedDatabase& database) {
    // Going through write() puts this under the write lock and the statement time-out, like any
    // other change.
    database.write([](db::Connection& connection) {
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

Databases Databases::openOrCreate(const QString& dataFolder, int statementTimeoutMs) {
    if (!QDir().mkpath(dataFolder))
        throw std::runtime_error("cannot create the data folder " + dataFolder.toStdString());
    const QDir folder(dataFolder);
    Databases databases;
    // Held by pointer, so the watchdog keeps its address when the struct is moved and the
    // references inside the databases stay valid.
    databases.watchdog = std::make_unique<Watchdog>();
    // The namespace is spelled out because the plain name would find this member function instead
    // of the helper above.
    databases.business =
        appserver::openOrCreate(folder.filePath(QLatin1String(kBusinessDatabaseFile)), fillBusiness,
                                *databases.watchdog, statementTimeoutMs);
    prepareSaves(*databases.business);
    databases.product =
        appserver::openOrCreate(folder.filePath(QLatin1String(kProductDatabaseFile)), fillProduct,
                                *databases.watchdog, statementTimeoutMs);
    return databases;
}

// --- Watchdog ------------------------------------------------------------------

struct Watchdog::Impl {
    struct Armed {
        // Not owned: the connection must stay alive until the call is disarmed.
        db::Connection* connection = nullptr;
        std::chrono::steady_clock::time_point deadline;
        // A fired entry stays in the map so that disarm can report it, and the flag keeps later
        // scans from cancelling the same call again.
        bool fired = false;
    };

    // Each round scans all armed calls, cancels those that are due and sleeps until the nearest
    // remaining deadline. The mutex is held throughout except during the wait.
    void watch() {
        std::unique_lock lock(mutex);
        while (!ending) {
            auto next = std::chrono::steady_clock::time_point::max();
            const auto now = std::chrono::steady_clock::now();
            for (auto& [id, armed] : calls) {
                if (armed.fired)
                    continue;
                if (armed.deadline <= now) {
                    // Cancelling under the mutex is what makes disarm final: disarm cannot return
                    // while a cancel is under way, and once the entry is erased none can start.
                    armed.connection->cancel();
                    armed.fired = true;
                } else {
                    next = std::min(next, armed.deadline);
                }
            }
            wakesAt = next;
            // With no deadline pending the thread sleeps until arm or the destructor notifies it.
            if (next == std::chrono::steady_clock::time_point::max())
                changed.wait(lock);
            else
                changed.wait_until(lock, next);
        }
    }

    // The watcher wakes for a new call only when it would otherwise sleep
    // past that call's deadline: every call waking it (a thread switch each)
    // cost more than a small query itself.
    std::chrono::steady_clock::time_point wakesAt = std::chrono::steady_clock::time_point::min();

    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, Armed> calls;
    int nextId = 0;
    bool ending = false;
    std::thread thread;
};

Watchdog::Watchdog() : m_impl(std::make_unique<Impl>()) {
    // Started in the body, once m_impl is set, because the new thread reads it at once.
    m_impl->thread = std::thread([this] { m_impl->watch(); });
}

Watchdog::~Watchdog() {
    {
        // Set under the mutex: otherwise the watcher could test the flag, miss the notification
        // and then sleep, and join would never return.
        std::lock_guard lock(m_impl->mutex);
        m_impl->ending = true;
    }
    m_impl->changed.notify_all();
    m_impl->thread.join();
}

int Watchdog::arm(db::Connection& connection, int milliseconds) {
    std::lock_guard lock(m_impl->mutex);
    const int id = ++m_impl->nextId;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    m_impl->calls[id] = {&connection, deadline};
    // If the watcher sleeps until second 30, a call due at 31 needs no wake-up, as the scan at 30
    // finds it, while one due at 10 does. Before the first scan wakesAt is the clock's minimum, so
    // nothing is notified; that scan sees the call anyway.
    if (deadline < m_impl->wakesAt)
        m_impl->changed.notify_all();
    return id;
}

bool Watchdog::disarm(int id) {
    std::lock_guard lock(m_impl->mutex);
    const auto found = m_impl->calls.find(id);
    // An id that is unknown or already disarmed counts as not cancelled.
    if (found == m_impl->calls.end())
        return false;
    const bool fired = found->second.fired;
    m_impl->calls.erase(found);
    return fired;
}

// --- SharedDatabase ------------------------------------------------------------

SharedDatabase::SharedDatabase(QString path, Watchdog& watchdog, int statementTimeoutMs)
    : m_path(std::move(path)), m_watchdog(watchdog), m_statementTimeoutMs(statementTimeoutMs),
      m_writer(db::Connection::attach(m_path)) {}

SharedDatabase::~SharedDatabase() = default;

SharedDatabase::Session::Session(std::unique_ptr<Lease> lease) : m_lease(std::move(lease)) {}

SharedDatabase::Session::~Session() = default;

db::Connection& SharedDatabase::Session::connection() {
    return *m_lease->connection;
}

// The lease starts as not reusable and only work run through timed() changes that, so a session
// that never ran any is detached at its end instead of pooled.
std::unique_ptr<SharedDatabase::Session> SharedDatabase::readSession() {
    return std::make_unique<Session>(std::make_unique<Lease>(leaseReader()));
}

SharedDatabase::Lease::~Lease() {
    // The defaulted move copies the owner but empties the connection, so testing the connection
    // keeps a moved-from lease from giving anything back.
    if (owner && connection)
        owner->giveBack(*this);
}

SharedDatabase::Lease SharedDatabase::leaseReader() {
    Lease lease;
    lease.owner = this;
    {
        std::lock_guard lock(m_poolMutex);
        if (m_closed)
            throw std::runtime_error("The server is stopping");
        if (!m_idleReaders.empty()) {
            lease.connection = std::move(m_idleReaders.back());
            m_idleReaders.pop_back();
            return lease;
        }
    }
    // Attached after the pool lock is released, so a slow attach does not hold up other leases.
    // The pool has no upper limit: it grows to the number of reads that ran at once.
    lease.connection = db::Connection::attach(m_path, QLatin1String(kReaderUser));
    return lease;
}

// Called with the write lock held.
SharedDatabase::Lease SharedDatabase::leaseWriter() {
    Lease lease;
    lease.owner = this;
    lease.writer = true;
    std::unique_ptr<db::Connection> writer;
    {
        std::lock_guard lock(m_poolMutex);
        if (m_closed)
            throw std::runtime_error("The server is stopping");
        writer = std::move(m_writer);
    }
    // The writer is absent when the last write did not leave it reusable, for example after a
    // time-out; a new attachment then takes its place.
    lease.connection = writer ? std::move(writer) : db::Connection::attach(m_path);
    return lease;
}

void SharedDatabase::giveBack(Lease& lease) {
    std::unique_ptr<db::Connection> connection = std::move(lease.connection);
    if (!lease.reusable)
        return; // detached here, outside the lock
    std::lock_guard lock(m_poolMutex);
    // The local connection was declared before the lock, so it is destroyed after the unlock and
    // the detach happens outside the mutex here too.
    if (m_closed)
        return;
    if (lease.writer)
        m_writer = std::move(connection);
    else
        m_idleReaders.push_back(std::move(connection));
}

// The limit is shown in seconds: 30000 ms reads as 30, 1500 ms as 1.5. Code 0 says that the error
// carries no engine code.
db::DatabaseError SharedDatabase::timedOut() const {
    return db::DatabaseError(
        QStringLiteral("The call was cancelled: it ran longer than the server's limit of %1 s")
            .arg(m_statementTimeoutMs / 1000.0),
        0);
}

// Moves the pooled attachments into locals that outlive the lock, so they detach after it is
// released. From here on new leases throw, and a lease still out is detached by giveBack when it
// ends.
void SharedDatabase::close() {
    std::unique_ptr<db::Connection> writer;
    std::vector<std::unique_ptr<db::Connection>> readers;
    {
        std::lock_guard lock(m_poolMutex);
        m_closed = true;
        writer = std::move(m_writer);
        readers.swap(m_idleReaders);
    }
}

} // namespace appserver
