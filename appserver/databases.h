#pragma once

#include "db/firebird.h"

#include <memory>
#include <mutex>
#include <QString>
#include <stdexcept>

namespace appserver {

// One open database and the lock that serialises its use by the request
// threads (a Firebird attachment is used by one thread at a time).
class SharedDatabase {
public:
    explicit SharedDatabase(std::unique_ptr<db::Connection> connection)
        : m_connection(std::move(connection)) {}

    // Runs `work` with the connection while holding the lock.
    template <typename Work> auto use(Work&& work) {
        std::lock_guard lock(m_mutex);
        if (!m_connection)
            throw std::runtime_error("The server is stopping");
        return work(*m_connection);
    }

    // Detaches from the database once the work in progress is done.
    void close() {
        std::lock_guard lock(m_mutex);
        m_connection.reset();
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<db::Connection> m_connection;
};

// The two databases of the data folder: the business database (layout
// catalogue and the data the layouts print) and the outside product
// system's database. Each is created with its schema and sample data when
// its file is missing.
struct Databases {
    std::unique_ptr<SharedDatabase> business;
    std::unique_ptr<SharedDatabase> product;

    static Databases openOrCreate(const QString& dataFolder);
};

inline constexpr char kBusinessDatabaseFile[] = "brivola.fdb";
inline constexpr char kProductDatabaseFile[] = "norvex.fdb";

} // namespace appserver
