/*
 * Settles which display name a pipeline gets when it asks for one. The request goes through a pure
 * rule that is given the names everyone else holds and grants the name, adds a number to it or
 * keeps the current one. Pipeline, report and layout names are read afresh on each request, so
 * renaming one of those objects needs no notice here.
 */
#include "reportengine/model/namescope.h"

#include "reportengine/data/pipeline.h"
#include "reportengine/model/report.h"

#include <algorithm>

namespace reportengine {

namespace {

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool containsIgnoringCase(const QStringList& names, const QString& name) {
    return names.contains(name, Qt::CaseInsensitive);
}

} // namespace

bool isIdentifier(const QString& name) {
    if (name.isEmpty() || !(isAsciiLetter(name.front()) || name.front() == u'_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

QString resolveDisplayName(const QString& requested, const QString& current,
                           const QStringList& namesOfOthers) {
    if (!isIdentifier(requested))
        return current;
    if (!containsIgnoringCase(namesOfOthers, requested))
        return requested;
    // With Orders taken, the request becomes Orders1, or Orders2 if that is held too. A taken
    // Orders1 is refused, while a taken Orders10 ends in 0 and becomes Orders101.
    const QChar last = requested.back();
    if (last >= u'1' && last <= u'9')
        return current;
    for (int suffix = 1;; ++suffix) {
        const QString candidate = requested + QString::number(suffix);
        if (!containsIgnoringCase(namesOfOthers, candidate))
            return candidate;
    }
}

QStringList NameScope::namesInUse(const Pipeline* except) const {
    QStringList names = m_objectNames;
    for (const Pipeline* pipeline : m_pipelines) {
        if (pipeline != except)
            names << pipeline->displayName();
    }
    if (m_report)
        names << m_report->componentName() << m_report->itemUserNames();
    return names;
}

QString NameScope::requestDisplayName(Pipeline& pipeline, const QString& requested) {
    pipeline.setDisplayName(
        resolveDisplayName(requested, pipeline.displayName(), namesInUse(&pipeline)));
    return pipeline.displayName();
}

} // namespace reportengine
