#include "datapacket.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace wire {

int DataPacket::fieldIndex(const QString& name) const {
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

QStringList uniqueFieldNames(const QStringList& names) {
    // Every name's first occurrence keeps it, so a later NAME_1 of the
    // query's own is never taken by a renamed repeat.
    QSet<QString> taken;
    for (const QString& name : names)
        taken.insert(name.toUpper());
    QSet<QString> seen;
    QStringList result;
    for (const QString& name : names) {
        const QString key = name.toUpper();
        if (!seen.contains(key)) {
            seen.insert(key);
            result.append(name);
            continue;
        }
        QString candidate;
        for (int suffix = 1;; ++suffix) {
            candidate = name + u'_' + QString::number(suffix);
            if (!taken.contains(candidate.toUpper()))
                break;
        }
        taken.insert(candidate.toUpper());
        seen.insert(candidate.toUpper());
        result.append(candidate);
    }
    return result;
}

} // namespace wire
