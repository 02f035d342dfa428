/*
 * Stores the answer given to a save under its key, so that a repeat of the same save can be given
 * that answer again. The row written by record is what a later find reads, and the digest beside
 * it tells a repeat from a different save under the same key. Both work in the caller's
 * transaction and leave the commit to it, while forgetOlderThan begins and commits its own.
 */
#include "appliedsaves.h"

#include "providers.h"

#include <QCryptographicHash>

#include <algorithm>

namespace appserver::appliedsaves {

namespace {

constexpr qsizetype kLongestKey = 64;

// Spelled-out ASCII ranges keep the test independent of the locale and reject every byte above
// 127.
bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == ':';
}

wire::Param param(wire::ParamDataType type, wire::Value value) {
    return wire::Param{QString(), type, wire::ParamKind::Input, std::move(value)};
}

wire::Param textParam(const QByteArray& text) {
    return param(wire::ParamDataType::String, wire::Value::fromString(QString::fromLatin1(text)));
}

} // namespace

// The empty key needs its own test, since all_of is true for an empty range.
void checkKey(const QByteArray& key) {
    if (key.isEmpty() || key.size() > kLongestKey ||
        !std::all_of(key.begin(), key.end(), isKeyCharacter))
        throw ClientFault(
            QStringLiteral("Invalid %1 header").arg(QLatin1String(wire::kSaveKeyHeader)));
}

QByteArray digestOf(const QByteArray& delta) {
    return QCryptographicHash::hash(delta, QCryptographicHash::Sha256).toHex();
}

std::optional<wire::ApplyUpdatesResponse> find(db::Connection& connection,
                                               db::Transaction& transaction, const QByteArray& key,
                                               const QByteArray& digest) {
    const wire::DataPacket found = connection.query(
        transaction,
        QStringLiteral("SELECT DELTA_DIGEST, ERROR_COUNT, ERROR_PACKET FROM APPLIED_SAVES "
                       "WHERE SAVE_KEY = ?"),
        {textParam(key)});
    if (found.rows.isEmpty())
        return std::nullopt;
    const wire::Row& saved = found.rows.front();
    if (saved.at(0).toString().toLatin1() != digest)
        throw ClientFault(QStringLiteral("The %1 %2 was already used for other changes")
                              .arg(QLatin1String(wire::kSaveKeyHeader), QString::fromLatin1(key)));
    wire::ApplyUpdatesResponse answer;
    answer.errorCount = static_cast<int>(saved.at(1).toInt());
    // NULL stands for an empty packet, as record writes it, so the field then keeps its initial
    // value.
    if (!saved.at(2).isNull())
        answer.errorPacket = saved.at(2).toBytes();
    return answer;
}

void record(db::Connection& connection, db::Transaction& transaction, const QByteArray& key,
            const QByteArray& digest, const wire::ApplyUpdatesResponse& answer) {
    const wire::Value errorPacket = answer.errorPacket.isEmpty()
                                        ? wire::Value::null()
                                        : wire::Value::fromBytes(answer.errorPacket);
    // APPLIED_AT is not among the columns, yet forgetOlderThan compares it, so the table itself
    // has to supply it.
    connection.execute(
        transaction,
        QStringLiteral("INSERT INTO APPLIED_SAVES (SAVE_KEY, DELTA_DIGEST, "
                       "ERROR_COUNT, ERROR_PACKET) VALUES (?, ?, ?, ?)"),
        {textParam(key), textParam(digest),
         param(wire::ParamDataType::Integer, wire::Value::fromInt(answer.errorCount)),
         param(wire::ParamDataType::Blob, errorPacket)});
}

// The negated count moves the cutoff back: 30 becomes DATEADD(DAY, -30, now), and rows from before
// that moment go. A negative argument would put the cutoff in the future and delete recent rows
// too.
void forgetOlderThan(db::Connection& connection, int days) {
    db::Transaction transaction = connection.begin(db::Access::ReadWrite);
    connection.execute(transaction,
                       QStringLiteral("DELETE FROM APPLIED_SAVES "
                                      "WHERE APPLIED_AT < DATEADD(DAY, ?, CURRENT_TIMESTAMP)"),
                       {param(wire::ParamDataType::Integer, wire::Value::fromInt(-days))});
    transaction.commit();
}

} // namespace appserver::appliedsaves
