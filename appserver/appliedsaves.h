#pragma once

#include "db/firebird.h"
#include "wire/soapmessages.h"

#include <optional>
#include <QByteArray>
#include <QString>

namespace appserver::appliedsaves {

// The record of committed catalogue saves (table APPLIED_SAVES), by the key
// their client sent. A key is recorded in the save's own transaction.

// Refuses (ClientFault) a key that is not 1 to 64 letters, digits, '-',
// '_', '.' or ':'.
void checkKey(const QByteArray& key);

// The digest recorded beside a key: SHA-256 of the decoded delta, in hex.
QByteArray digestOf(const QByteArray& delta);

// The answer the save of `key` was given, or nothing when the key is new.
// A key recorded for other changes is refused (ClientFault): a client must
// never see someone else's save confirmed as its own.
std::optional<wire::ApplyUpdatesResponse> find(db::Connection& connection,
                                               db::Transaction& transaction, const QByteArray& key,
                                               const QByteArray& digest);

void record(db::Connection& connection, db::Transaction& transaction, const QByteArray& key,
            const QByteArray& digest, const wire::ApplyUpdatesResponse& answer);

// Drops the keys of saves older than `days`: a save is sent again within
// moments, not weeks, and the record must not grow for ever.
void forgetOlderThan(db::Connection& connection, int days);

} // namespace appserver::appliedsaves
