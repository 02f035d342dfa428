#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

namespace remotedata {
class RemoteDataset;
}

namespace loadtest {

// What one client expects the server to hold for one of its layouts.
struct ExpectedLayout {
    QString status;      // "A" active, "I" retired
    QByteArray checksum; // SHA-256 of the template bytes
};

// Where the clients wait for one another after their first answer, so that
// the run starts with every client connected, as when sixteen users have
// the program open at once.
class StartLine {
public:
    explicit StartLine(int clients) : m_expected(clients) {}
    // False when not every client arrived before the deadline.
    bool arriveAndWait(QDeadlineTimer deadline);
    int arrived() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_allArrived;
    const int m_expected;
    int m_arrived = 0;
};

// What the clients of one run share.
struct LoadPlan {
    QString endpoint;
    int cycles = 0;
    QElapsedTimer clock; // started when the clients are
    QDeadlineTimer startDeadline;
    StartLine startLine;
};

// One user of the catalogue, in a thread of its own with its own connection
// and list: each cycle it creates a layout, alters one and retires one of its
// report type, saving each change as the program does (apply, close, open)
// and timing the apply and the reopen. It remembers what the server should
// hold; the first failure (a raised error, a rejected change, a list that
// differs from what it expects, other clients that never got an answer)
// ends its run.
class LoadClient : public QThread {
public:
    LoadClient(int number, LoadPlan& plan);

    QString type() const { return m_type; }
    QString failure() const { return m_failure; } // empty when every step went as expected
    const QList<qint64>& saveMicroseconds() const { return m_saveMicroseconds; }
    const QList<qint64>& reopenMicroseconds() const { return m_reopenMicroseconds; }
    // When the first open answered, on the plan's clock; -1 when it did not.
    qint64 firstAnswerMs() const { return m_firstAnswerMs; }
    // Keyed by name; retired layouts included.
    const QMap<QString, ExpectedLayout>& expected() const { return m_expected; }

protected:
    void run() override;

private:
    void runCycles(remotedata::RemoteDataset& list);
    void create(remotedata::RemoteDataset& list, int cycle);
    void alter(remotedata::RemoteDataset& list, int cycle);
    void retire(remotedata::RemoteDataset& list);
    void save(remotedata::RemoteDataset& list);
    void locate(remotedata::RemoteDataset& list, const QString& name);
    void checkTemplate(remotedata::RemoteDataset& list, const QString& name,
                       const QByteArray& bytes);
    void checkListHoldsActiveLayouts(const remotedata::RemoteDataset& list);

    QString pickActive();
    QStringList activeNames() const;
    QByteArray templateBytes();

    const QString m_type;
    LoadPlan& m_plan;
    qint64 m_firstAnswerMs = -1;
    QRandomGenerator m_random;
    QMap<QString, ExpectedLayout> m_expected;
    QList<qint64> m_saveMicroseconds;
    QList<qint64> m_reopenMicroseconds;
    QString m_failure;
};

} // namespace loadtest
