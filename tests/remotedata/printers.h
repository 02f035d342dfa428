#pragma once

// Readable failure output for the wire and dataset types the tests compare.
// Parameter types and kinds are compared through wire::toString instead: that
// name, found by argument lookup, would hide these.
#include "remotedata/remotedataset.h"
#include "wire/datapacket.h"
#include "wire/params.h"

#include <QTest>

namespace QTest {

template <> inline char* toString(const wire::RowState& state) {
    return qstrdup(QByteArray::number(static_cast<int>(state)).constData());
}
template <> inline char* toString(const remotedata::RemoteDataset::State& state) {
    return qstrdup(QByteArray::number(static_cast<int>(state)).constData());
}
template <> inline char* toString(const wire::Value& value) {
    return qstrdup(qPrintable(value.isNull() ? QStringLiteral("(null)") : value.toString()));
}

} // namespace QTest
