/*
 * Reads the process's own peak memory from the kernel's status file and reruns the same executable
 * as a child, so that a measurement can start from a fresh process.
 */
#include "benchsupport.h"

#include <cstdio>
#include <cstdlib>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace enginebench {

qint64 peakResidentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral("VmHWM:\\s+(\\d+) kB"));
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

QStringList runChild(const QStringList& arguments) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    // The wait has no time limit, and it also fails when the child could not be started at all.
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    // Output of "0.5 0.2" and a newline gives two words; no output gives a list holding one empty
    // string.
    return QString::fromUtf8(child.readAllStandardOutput()).simplified().split(u' ');
}

} // namespace enginebench
