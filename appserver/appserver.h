#pragma once

#include "options.h"

#include <functional>
#include <memory>
#include <QStringList>

namespace appserver {

// The stand-in application server: the databases of the data folder behind
// the SOAP endpoint and the service description, over HTTP.
class AppServer {
public:
    // Listens on the options' address, then opens or creates the databases;
    // throws when either fails ("address in use" for a port another holds).
    explicit AppServer(const ServerOptions& options);
    ~AppServer();

    int port() const; // the port listened on

    // Serves calls on a thread of its own; `onEnd` runs on that thread if
    // serving ends by itself (the listening socket failed).
    void start(std::function<void()> onEnd);

    // Accepts no more calls, lets the calls in progress finish and detaches
    // from the databases. Idle kept-alive connections are not waited for:
    // the process is expected to exit right after.
    void shutdown();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The program: reads the command line, serves until SIGINT or SIGTERM and
// answers the exit code.
int runAppServer(const QStringList& arguments);

} // namespace appserver
