#pragma once

#include <QString>
#include <QStringList>

namespace enginebench {

// Peak resident memory of this process so far (VmHWM), in KiB; -1 when unknown.
qint64 peakResidentKiB();

// Runs this program again with `arguments` and returns what it printed on
// standard output, split into words; exits the benchmark when the child fails.
QStringList runChild(const QStringList& arguments);

} // namespace enginebench
