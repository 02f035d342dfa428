#pragma once

#include <mutex>
#include <QFile>
#include <QString>
#include <QStringList>

namespace appserver {

// The request log: one line per call, written and flushed at once so that
// readers see it while the server runs. Fields are tab separated:
//
//   SAS_GetRecords    <TAB> provider <TAB> command text <TAB> parameters
//   SAS_ApplyUpdates  <TAB> provider <TAB> number of changes in the delta
//   INVALID           <TAB>          <TAB> why the request could not be read
//
// The parameters field lists NAME=value pairs separated by "; " (a null value
// is written as NAME=<null>); the field is empty when the call had none.
// Backslash, tab, carriage return and line feed inside a field are written
// as \\, \t, \r and \n, so every call stays on one line.
class RequestLog {
public:
    explicit RequestLog(const QString& path); // appends; throws when it cannot open
    void write(const QStringList& fields);

    static QString escape(const QString& field);

private:
    std::mutex m_mutex;
    QFile m_file;
};

} // namespace appserver
