// The tests' PostgreSQL server: initdb, pg_ctl and a watchdog.
#include "tests/support/pg_test_server.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

namespace vt::test {

namespace {

namespace fs = std::filesystem;

// The server's programs (Debian: /usr/lib/postgresql/<version>/bin).
const char *const kBinDir = VT_PG_BINDIR;

// Waits for `watched` to end, then stops the server of folder `dir` at once
// and removes the folder. Its own process, so that it outlives any crash.
constexpr const char *kWatchdog =
    "w=$1 d=$2\n"
    "while kill -0 \"$w\" 2>/dev/null; do sleep 0.5; done\n"
    "if [ -f \"$d/data/postmaster.pid\" ]; then\n"
    "  p=$(head -n 1 \"$d/data/postmaster.pid\")\n"
    "  kill -QUIT \"$p\" 2>/dev/null\n"
    "  i=0; while kill -0 \"$p\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done\n"
    "  kill -KILL \"$p\" 2>/dev/null\n"
    "fi\n"
    "rm -rf \"$d\"\n";

bool asRoot() { return geteuid() == 0; }

// Runs a program (as nobody when we are root), its output into `log`; true
// when it exits 0.
bool runProgram(const std::vector<std::string> &argv, const std::string &log) {
    std::vector<std::string> full;
    if (asRoot()) full = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char *> args;
    for (std::string &a : full) args.push_back(a.data());
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, 0);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string readText(const std::string &path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

bool PgTestServer::run(const char *what, std::initializer_list<std::string> args) {
    if (runProgram(args, dir_ + "/tools.log")) return true;
    error_ = std::string(what) + " failed; " + dir_ +
             "/tools.log and server.log say why: " + readText(dir_ + "/tools.log");
    return false;
}

bool PgTestServer::start(pid_t watch) {
    stop();
    std::string pattern = (fs::temp_directory_path() / "vtconf-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a folder for the server";
        return false;
    }
    dir_ = pattern;
    owned_ = true;
    if (asRoot()) {
        const passwd *nobody = getpwnam("nobody");
        if (!nobody || chown(dir_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            error_ = "cannot give the folder to the user nobody";
            return false;
        }
    }
    // The watchdog first: whatever happens from here on, the folder goes.
    const std::string watched = std::to_string(watch ? watch : getpid());
    const pid_t dog = fork();
    if (dog == 0) {
        setsid();
        const int null = open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd) dup2(null, fd);
        // Nothing else of ours stays open in it (ctest waits for its pipes).
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        execl("/bin/sh", "sh", "-c", kWatchdog, "vtconf-pg-watchdog", watched.c_str(), dir_.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    watchdog_ = dog;
    const std::string bin = kBinDir;
    if (!run("initdb", {bin + "/initdb", "-D", dir_ + "/data", "-U", "vtconf_admin", "--auth=trust", "--no-sync",
                        "--encoding=UTF8", "--locale=C.UTF-8"}))
        return false;
    if (!restart()) return false;
    return sql(
        "CREATE ROLE vtconf_owner LOGIN CREATEDB;"
        "CREATE ROLE vtconf_app NOLOGIN;"
        "CREATE ROLE vtconf_clerk LOGIN IN ROLE vtconf_app;");
}

bool PgTestServer::restart() {
    const std::string bin = kBinDir;
    // Only the socket in the folder; no fsync, the data are thrown away.
    return run("pg_ctl start",
               {bin + "/pg_ctl", "-D", dir_ + "/data", "-l", dir_ + "/server.log", "-w", "-t", "60", "-o",
                "-k " + dir_ + " -c listen_addresses= -F -c unix_socket_permissions=0777", "start"});
}

bool PgTestServer::crash() {
    return run("pg_ctl stop",
               {std::string(kBinDir) + "/pg_ctl", "-D", dir_ + "/data", "-m", "immediate", "-w", "stop"});
}

bool PgTestServer::running() const {
    const std::string conninfo = "host=" + dir_ + " dbname=postgres user=vtconf_admin connect_timeout=5";
    return PQping(conninfo.c_str()) == PQPING_OK;
}

bool PgTestServer::attach(const std::string &stateFile) {
    std::ifstream in(stateFile);
    std::string dir;
    long dog = 0;
    if (!(in >> dir >> dog)) {
        error_ = "no server described in " + stateFile;
        return false;
    }
    dir_ = dir;
    watchdog_ = pid_t(dog);
    owned_ = false;
    if (!running()) {
        error_ = "the server in " + dir_ + " does not answer";
        return false;
    }
    return true;
}

void PgTestServer::stop() {
    if (!owned_ || dir_.empty()) return;
    owned_ = false;
    if (fs::exists(dir_ + "/data/postmaster.pid"))
        runProgram({std::string(kBinDir) + "/pg_ctl", "-D", dir_ + "/data", "-m", "fast", "-w", "stop"}, "/dev/null");
    if (watchdog_ > 0) {
        kill(watchdog_, SIGKILL);
        waitpid(watchdog_, nullptr, 0);
    }
    watchdog_ = 0;
    std::error_code ec;
    fs::remove_all(dir_, ec);
    dir_.clear();
}

bool PgTestServer::sql(const std::string &statements, const std::string &database) {
    const char *keys[] = {"host", "dbname", "user", nullptr};
    const char *values[] = {dir_.c_str(), database.c_str(), "vtconf_admin", nullptr};
    PGconn *c = PQconnectdbParams(keys, values, 0);
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
        PGresult *r = PQexec(c, statements.c_str());
        ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
    }
    if (!ok) error_ = PQerrorMessage(c);
    PQfinish(c);
    return ok;
}

std::string PgTestServer::newDatabase() {
    static std::mt19937_64 bits{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, "t_%016llx", static_cast<unsigned long long>(bits()));
    // A name of our own making: letters and digits only.
    return sql(std::string("CREATE DATABASE ") + name + " OWNER vtconf_owner") ? name : "";
}

std::string PgTestServer::url(const std::string &database, const std::string &user) const {
    return "postgresql:///" + database + "?host=" + dir_ + "&user=" + user;
}

bool PgTestServer::writeState(const std::string &stateFile) const {
    std::ofstream out(stateFile, std::ios::trunc);
    out << dir_ << "\n" << watchdog_ << "\n";
    return bool(out.flush());
}

void PgTestServer::stopLeftover(const std::string &stateFile) {
    std::ifstream in(stateFile);
    std::string dir;
    long dog = 0;
    if (in >> dir >> dog) {
        if (fs::exists(dir + "/data/postmaster.pid"))
            runProgram({std::string(kBinDir) + "/pg_ctl", "-D", dir + "/data", "-m", "immediate", "-w", "stop"},
                       "/dev/null");
        if (dog > 0) kill(pid_t(dog), SIGKILL);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::error_code ec;
    fs::remove(stateFile, ec);
}

SilentServer::SilentServer() {
    socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(socket_, 8) != 0 || getsockname(socket_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
    if (socket_ >= 0) close(socket_);
}

std::string SilentServer::url(int connectTimeoutSeconds) const {
    return "postgresql://vtconf_clerk@127.0.0.1:" + std::to_string(port_) +
           "/x?connect_timeout=" + std::to_string(connectTimeoutSeconds);
}

PgTestServer *sharedPgServer() {
    static std::unique_ptr<PgTestServer> server;
    static bool tried = false;
    if (tried) return server.get();
    tried = true;
    auto s = std::make_unique<PgTestServer>();
    const char *state = std::getenv("VTCONF_TEST_PG_STATE");
    const bool ok = state && *state ? s->attach(state) : s->start();
    if (!ok) {
        std::fprintf(stderr, "no PostgreSQL server for the tests: %s\n", s->error().c_str());
        return nullptr;
    }
    server = std::move(s);
    return server.get();
}

}  // namespace vt::test
