#pragma once

#include "db/firebird.h"

#include <memory>
#include <mutex>
#include <QString>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace appserver {

// Cancels database work that runs past its time: one thread that waits for
// the nearest deadline and calls the connection's cancel operation.
class Watchdog {
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Cancels `connection`'s work after `milliseconds` unless disarmed first.
    int arm(db::Connection& connection, int milliseconds);
    // Answers whether the work was cancelled; after this no cancel can come.
    bool disarm(int id);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The name reads run under: a database user granted SELECT on the tables
// and EXECUTE on the procedures the providers read, nothing else, so the
// database itself refuses any write or sequence step a command attempts.
inline constexpr char kReaderUser[] = "BRIVOLA_READER";

// One database file and its attachments. Reads run in parallel, each on a
// reader attachment of its own (made as needed and reused); writes run one
// at a time on the owner's attachment. Work past the statement time-out is
// cancelled and fails with a message saying so; the attachment it ran on is
// replaced, since a cancel that arrives as the work ends would hit the next.
class SharedDatabase {
public:
    SharedDatabase(QString path, Watchdog& watchdog, int statementTimeoutMs);
    ~SharedDatabase();

private:
    struct Lease;

public:
    // A reader attachment held past one piece of work: the answer of a fetch
    // reads its blobs while it is being sent.
    class Session {
    public:
        explicit Session(std::unique_ptr<Lease> lease);
        ~Session();
        db::Connection& connection();

    private:
        friend class SharedDatabase;
        std::unique_ptr<Lease> m_lease;
    };

    std::unique_ptr<Session> readSession();

    // Runs `work` on the session's connection under the statement time-out.
    template <typename Work> auto timed(Session& session, Work&& work) {
        return guarded(*session.m_lease, work);
    }

    template <typename Work> auto read(Work&& work) {
        Lease lease = leaseReader();
        return guarded(lease, work);
    }

    template <typename Work> auto write(Work&& work) {
        std::lock_guard lock(m_writeMutex);
        Lease lease = leaseWriter();
        return guarded(lease, work);
    }

    // Detaches from the database; no work may be running.
    void close();

private:
    struct Lease {
        SharedDatabase* owner = nullptr;
        std::unique_ptr<db::Connection> connection;
        bool writer = false;
        bool reusable = false;
        Lease() = default;
        Lease(Lease&&) = default;
        ~Lease();
    };

    Lease leaseReader();
    Lease leaseWriter();
    void giveBack(Lease& lease);
    db::DatabaseError timedOut() const;

    template <typename Work> auto guarded(Lease& lease, Work& work) {
        const int id = m_watchdog.arm(*lease.connection, m_statementTimeoutMs);
        try {
            if constexpr (std::is_void_v<decltype(work(*lease.connection))>) {
                work(*lease.connection);
                lease.reusable = !m_watchdog.disarm(id);
            } else {
                auto result = work(*lease.connection);
                lease.reusable = !m_watchdog.disarm(id);
                return result;
            }
        } catch (const db::DatabaseError&) {
            if (m_watchdog.disarm(id))
                throw timedOut();
            lease.reusable = true;
            throw;
        } catch (...) {
            lease.reusable = !m_watchdog.disarm(id);
            throw;
        }
    }

    QString m_path;
    Watchdog& m_watchdog;
    int m_statementTimeoutMs;
    std::mutex m_writeMutex; // serialises writes
    std::mutex m_poolMutex;  // guards the two fields below
    bool m_closed = false;
    std::unique_ptr<db::Connection> m_writer;
    std::vector<std::unique_ptr<db::Connection>> m_idleReaders;
};

// The two databases of the data folder: the business database (layout
// catalogue and the data the layouts print) and the outside product
// system's database. Each is created with its schema and sample data when
// its file is missing.
struct Databases {
    std::unique_ptr<Watchdog> watchdog; // outlives the databases
    std::unique_ptr<SharedDatabase> business;
    std::unique_ptr<SharedDatabase> product;

    static Databases openOrCreate(const QString& dataFolder, int statementTimeoutMs = 30000);
};

inline constexpr char kBusinessDatabaseFile[] = "brivola.fdb";
inline constexpr char kProductDatabaseFile[] = "norvex.fdb";

} // namespace appserver
