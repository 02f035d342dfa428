#pragma once

#include <QStringList>
#include <QTextStream>

// Runs one rtmtool command line (without the program name); messages go to
// `err`, listings to `out`. Returns the process exit code: 0 done, 1 bad
// input or a failed read or write, 2 a wrong command line.
int runRtmtool(const QStringList& arguments, QTextStream& out, QTextStream& err);
