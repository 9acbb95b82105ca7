// A PostgreSQL server of the tests' own: Debian's server programs, a cluster
// made with initdb in a new folder under /tmp, listening only on a Unix
// socket in that folder (no TCP port, nothing another run can collide with).
//
// The server refuses to run as root, and CI runs as root: then initdb, pg_ctl
// and the server run as the unprivileged user "nobody" (setpriv), the folder
// owned by it; as any other user they run as that user.
//
// Stopped at the end, also when a test fails or crashes: stop() (and the
// destructor) shut it down and remove the folder, and a watchdog (a small sh
// loop started with it) does the same as soon as the process it watches has
// ended, however it ended (a crash, SIGKILL, a timeout). ctest's fixture
// (pg_test_server start/stop, a FIXTURES_SETUP/CLEANUP pair) starts one
// server for a test program's tests, watched on ctest itself, and the next
// start stops whatever an earlier run left behind.
//
// The cluster's roles: vtconf_admin (superuser), vtconf_owner (owns the
// tests' databases, runs init-server), vtconf_app (the application role,
// made here so that tests running at once do not race to make it) and
// vtconf_clerk, a login member of vtconf_app.
#pragma once

#include <sys/types.h>

#include <string>

namespace vt::test {

class PgTestServer {
public:
    PgTestServer() = default;
    ~PgTestServer() { stop(); }
    PgTestServer(const PgTestServer &) = delete;
    PgTestServer &operator=(const PgTestServer &) = delete;

    // A new server in a new folder, watched on process `watch` (0: this one).
    bool start(pid_t watch = 0);
    // The server a fixture started, described by its state file; not ours to stop.
    bool attach(const std::string &stateFile);
    // Shuts it down (if ours) and removes the folder.
    void stop();
    // Leaves it running past this object (its watchdog still watches).
    void release() { owned_ = false; }

    // Shuts it down at once, as a crash would (no checkpoint), keeping the
    // cluster; and starts it again.
    bool crash();
    bool restart();
    bool running() const;

    const std::string &dir() const { return dir_; }
    const std::string &error() const { return error_; }
    pid_t watchdog() const { return watchdog_; }

    // SQL as the superuser in `database` (several statements at once).
    bool sql(const std::string &statements, const std::string &database = "postgres");
    // A new empty database owned by vtconf_owner; its name.
    std::string newDatabase();
    // The URL of `database` as `user` over the socket.
    std::string url(const std::string &database, const std::string &user) const;

    // The fixture's state file: the folder and the watchdog's process.
    bool writeState(const std::string &stateFile) const;
    // Stops the server and watchdog a state file names and removes both.
    static void stopLeftover(const std::string &stateFile);

private:
    bool run(const char *what, std::initializer_list<std::string> args);

    std::string dir_, error_;
    pid_t watchdog_ = 0;
    bool owned_ = false;
};

// A TCP port on 127.0.0.1 that takes connections and never answers: a
// server that hangs, for the tests that nothing waits for it.
class SilentServer {
public:
    SilentServer();
    ~SilentServer();
    SilentServer(const SilentServer &) = delete;
    SilentServer &operator=(const SilentServer &) = delete;
    // Its URL with this connect_timeout.
    std::string url(int connectTimeoutSeconds) const;

private:
    int socket_ = -1;
    int port_ = 0;
};

// The server a test program's tests share: the ctest fixture's (the state file
// in VTCONF_TEST_PG_STATE), else one of this process, started at first use.
// Null (with the reason on standard error) when none can be had.
PgTestServer *sharedPgServer();

}  // namespace vt::test
