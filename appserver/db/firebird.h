#pragma once

#include "wire/datapacket.h"
#include "wire/params.h"

#include <functional>
#include <memory>
#include <QString>
#include <stdexcept>

namespace Firebird {
class IAttachment;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace appserver::db {

// A failure reported by Firebird: the engine's own message text and its
// error code (the first ISC code of the status vector).
class DatabaseError : public std::runtime_error {
public:
    DatabaseError(const QString& message, int code);
    QString message() const { return QString::fromUtf8(what()); }
    int code() const { return m_code; }

private:
    int m_code;
};

enum class Access { ReadOnly, ReadWrite };

// A transaction of one connection. Rolled back when destroyed uncommitted.
class Transaction {
public:
    Transaction(Transaction&& other) noexcept;
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    void commit();
    void rollback();
    Firebird::ITransaction* handle() const { return m_handle; }

private:
    friend class Connection;
    explicit Transaction(Firebird::ITransaction* handle) : m_handle(handle) {}
    Firebird::ITransaction* m_handle;
};

// One attachment to an embedded database file, connection charset UTF8.
// Not thread-safe: callers serialise their use of one connection.
class Connection {
public:
    // A new database with default character set UTF8; fails when the file exists.
    static std::unique_ptr<Connection> create(const QString& path);
    // Attaches as `user`: the embedded engine takes the name as given and
    // applies that user's grants, so a user with SELECT only cannot write
    // whatever statement it runs.
    static std::unique_ptr<Connection> attach(const QString& path,
                                              const QString& user = QStringLiteral("SYSDBA"));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Transaction begin(Access access);

    // Runs a query (a statement that yields rows) with positional `?`
    // parameters and returns its field descriptions and rows, blobs read in
    // full. maxRows < 0 fetches every row. Anything but a query is refused.
    wire::DataPacket query(Transaction& transaction, const QString& sql,
                           const wire::ParamList& params = {}, int maxRows = -1);

    // A query whose binary blobs are left in the database: each such value in
    // the packet is empty bytes, and `blobs` says where it stands, which blob
    // it is and how long. They are read with readBlob in the same transaction.
    // The statement stays prepared on this connection for the next query of
    // the same text (a client's plans repeat the same few queries).
    struct DeferredBlob {
        qsizetype row = 0;
        qsizetype column = 0;
        quint64 id = 0;
        qint64 length = 0;
    };
    struct DeferredQuery {
        wire::DataPacket packet;
        QList<DeferredBlob> blobs;
    };
    DeferredQuery queryDeferringBlobs(Transaction& transaction, const QString& sql,
                                      const wire::ParamList& params = {}, int maxRows = -1);

    // Hands a deferred blob's bytes to `take` piece by piece; stops early when
    // `take` answers false, and answers that.
    bool readBlob(Transaction& transaction, quint64 id,
                  const std::function<bool(const char*, qsizetype)>& take);

    // Executes a statement that yields no rows; answers the rows it affected.
    quint64 execute(Transaction& transaction, const QString& sql,
                    const wire::ParamList& params = {});

    // Makes the statement running on this connection fail with the engine's
    // "operation was cancelled"; safe from another thread.
    void cancel();

private:
    explicit Connection(Firebird::IAttachment* attachment);
    DeferredQuery run(Transaction& transaction, const QString& sql, const wire::ParamList& params,
                      int maxRows, bool deferBlobs);
    Firebird::IAttachment* m_attachment;
    struct PreparedStatements;
    std::unique_ptr<PreparedStatements> m_prepared; // only deferring queries keep theirs
};

// Stops the embedded engine's own threads once every connection is closed,
// so that the process can end with the database files at rest.
void shutdownEngine();

} // namespace appserver::db
