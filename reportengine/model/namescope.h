#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace reportengine {

class Pipeline;
class Report;

// A letter or "_" first, then letters, digits or "_" (ASCII).
bool isIdentifier(const QString& name);

// The display name an object ends up with when it asks for `requested`
// while other objects hold `namesOfOthers` (compared ignoring case):
// - not an identifier: the request is ignored and `current` stays;
// - free: the requested name;
// - taken and ending in a digit 1..9: ignored, `current` stays;
// - taken otherwise: the name followed by the smallest 1, 2, ... that is free.
QString resolveDisplayName(const QString& requested, const QString& current,
                           const QStringList& namesOfOthers);

// The engine objects whose display names must be unique among themselves:
// the pipelines, the report, other named engine objects (such as the
// designer) and the bands and components of the report's current layout.
class NameScope {
public:
    void setReport(const Report* report) { m_report = report; }
    void addPipeline(Pipeline* pipeline) { m_pipelines.append(pipeline); }
    void addObjectName(const QString& name) { m_objectNames.append(name); }

    const QList<Pipeline*>& pipelines() const { return m_pipelines; }

    // Every display name in the scope except the given pipeline's own.
    QStringList namesInUse(const Pipeline* except = nullptr) const;

    // Applies the naming rule to a pipeline's request; returns the name it has afterwards.
    QString requestDisplayName(Pipeline& pipeline, const QString& requested);

private:
    const Report* m_report = nullptr;
    QList<Pipeline*> m_pipelines;
    QStringList m_objectNames;
};

} // namespace reportengine
