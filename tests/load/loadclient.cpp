#include "loadclient.h"

#include "plancommands.h"
#include "remotedata/remotedataset.h"
#include "remotedata/soapconnection.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <stdexcept>

using namespace Qt::StringLiterals;
using remotedata::RemoteDataset;
using wire::Value;

namespace loadtest {

namespace {

constexpr int kMinTemplateBytes = 2 * 1024;
constexpr int kMaxTemplateBytes = 64 * 1024;
// Retiring starts once a client has this many active layouts, so that its
// list keeps a few rows to search and to alter.
constexpr int kActiveKept = 3;

// A step whose outcome differs from what the client expects.
class Mismatch : public std::runtime_error {
public:
    explicit Mismatch(const QString& text) : std::runtime_error(text.toStdString()) {}
};

QByteArray checksumOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

qint64 microsecondsOf(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1000;
}

} // namespace

bool StartLine::arriveAndWait(QDeadlineTimer deadline) {
    QMutexLocker lock(&m_mutex);
    if (++m_arrived == m_expected)
        m_allArrived.wakeAll();
    while (m_arrived < m_expected) {
        if (!m_allArrived.wait(&m_mutex, deadline))
            return false;
    }
    return true;
}

int StartLine::arrived() const {
    QMutexLocker lock(&m_mutex);
    return m_arrived;
}

LoadClient::LoadClient(int number, LoadPlan& plan)
    : m_type(u"LOAD%1"_s.arg(number, 2, 10, QChar(u'0'))), m_plan(plan),
      m_random(0x10ad0000u + static_cast<quint32>(number)) {}

// The connection and the list live in this thread: the connection's calls
// wait in an event loop of the thread that makes them.
void LoadClient::run() {
    try {
        remotedata::SoapConnection connection;
        connection.setUrl(m_plan.endpoint);
        RemoteDataset list(u"CdsRelatorio"_s, &connection);
        list.setProviderName(u"DspCadRelatorios"_s);
        list.setCommandText(plancommands::kCatalogue);
        list.setParamValue(u"TIPO"_s, Value::fromString(m_type), wire::ParamDataType::String);
        list.open();
        m_firstAnswerMs = m_plan.clock.elapsed();
        checkListHoldsActiveLayouts(list);
        if (!m_plan.startLine.arriveAndWait(m_plan.startDeadline))
            throw Mismatch(
                u"only %1 clients had an answer within %2 s"_s.arg(m_plan.startLine.arrived())
                    .arg(m_plan.clock.elapsed() / 1000));
        runCycles(list);
    } catch (const std::exception& error) {
        m_failure = u"%1: %2"_s.arg(m_type, QString::fromUtf8(error.what()));
    }
}

void LoadClient::runCycles(RemoteDataset& list) {
    for (int cycle = 1; cycle <= m_plan.cycles; ++cycle) {
        create(list, cycle);
        alter(list, cycle);
        if (activeNames().size() > kActiveKept)
            retire(list);
    }
}

void LoadClient::create(RemoteDataset& list, int cycle) {
    const QString name = u"Relatório %1 nº %2"_s.arg(m_type).arg(cycle, 4, 10, QChar(u'0'));
    const QByteArray bytes = templateBytes();
    list.append();
    list.setFieldValue(u"IDRELATORIO"_s, Value::fromInt(0));
    list.setFieldValue(u"NOME"_s, Value::fromString(name));
    list.setFieldValue(u"TIPO"_s, Value::fromString(m_type));
    list.setFieldValue(u"ARQUIVO"_s, Value::fromBytes(bytes));
    list.setFieldValue(u"STATUS"_s, Value::fromString(u"A"_s));
    list.post();
    m_expected.insert(name, {u"A"_s, checksumOf(bytes)});
    save(list);
    checkTemplate(list, name, bytes);
    if (list.fieldValue(u"IDRELATORIO"_s).toInt() <= 0)
        throw Mismatch(u"the new layout '%1' came back without a key"_s.arg(name));
}

// Renames the layout and replaces its template; the name carries the cycle,
// so every name a client gives stays unique.
void LoadClient::alter(RemoteDataset& list, int cycle) {
    const QString oldName = pickActive();
    const QString newName = oldName.section(u" rev "_s, 0, 0) + u" rev %1"_s.arg(cycle);
    const QByteArray bytes = templateBytes();
    locate(list, oldName);
    list.edit();
    list.setFieldValue(u"NOME"_s, Value::fromString(newName));
    list.setFieldValue(u"ARQUIVO"_s, Value::fromBytes(bytes));
    list.post();
    m_expected.remove(oldName);
    m_expected.insert(newName, {u"A"_s, checksumOf(bytes)});
    save(list);
    checkTemplate(list, newName, bytes);
}

void LoadClient::retire(RemoteDataset& list) {
    const QString name = pickActive();
    locate(list, name);
    list.edit();
    list.setFieldValue(u"STATUS"_s, Value::fromString(u"I"_s));
    list.post();
    m_expected[name].status = u"I"_s;
    save(list);
}

void LoadClient::save(RemoteDataset& list) {
    QElapsedTimer timer;
    timer.start();
    const int rejected = list.applyUpdates(0);
    m_saveMicroseconds.append(microsecondsOf(timer));
    if (rejected != 0 || list.changeCount() != 0)
        throw Mismatch(u"the server rejected %1 change(s)"_s.arg(rejected));
    list.close();
    timer.start();
    list.open();
    m_reopenMicroseconds.append(microsecondsOf(timer));
    checkListHoldsActiveLayouts(list);
}

void LoadClient::locate(RemoteDataset& list, const QString& name) {
    if (!list.locate({u"NOME"_s}, {Value::fromString(name)}, false))
        throw Mismatch(u"'%1' is not in the reopened list"_s.arg(name));
}

void LoadClient::checkTemplate(RemoteDataset& list, const QString& name, const QByteArray& bytes) {
    locate(list, name);
    if (list.readBlob(u"ARQUIVO"_s) != bytes)
        throw Mismatch(u"the template of '%1' came back altered"_s.arg(name));
}

// After every reopen the list shows exactly this client's active layouts:
// none lost, none twice, no retired one, no other type's.
void LoadClient::checkListHoldsActiveLayouts(const RemoteDataset& list) {
    const int nameField = list.fieldIndex(u"NOME"_s);
    QStringList listed;
    for (int row = 0; row < list.rowCount(); ++row)
        listed.append(list.value(row, nameField).toString());
    listed.sort();
    const QStringList expected = activeNames(); // QMap keys: sorted the same way
    if (listed != expected)
        throw Mismatch(u"the list holds [%1], expected [%2]"_s.arg(listed.join(u"; "_s),
                                                                   expected.join(u"; "_s)));
}

QString LoadClient::pickActive() {
    const QStringList names = activeNames();
    return names.at(static_cast<qsizetype>(m_random.bounded(static_cast<quint32>(names.size()))));
}

QStringList LoadClient::activeNames() const {
    QStringList names;
    for (auto it = m_expected.cbegin(); it != m_expected.cend(); ++it) {
        if (it->status == u"A"_s)
            names.append(it.key());
    }
    return names;
}

// Pseudo-random bytes, zeros and high bytes included, of a size that varies
// from one template to the next; the client's seed makes every run the same.
QByteArray LoadClient::templateBytes() {
    QByteArray bytes(m_random.bounded(kMinTemplateBytes, kMaxTemplateBytes + 1), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = static_cast<char>(m_random.generate() & 0xffu);
    return bytes;
}

} // namespace loadtest
