// In-process runs of vtconf-cli for the tests, and runs of the built program
// as a process.
#include "tests/cli/cli_support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <cstring>
#include <thread>

namespace vt::test {

namespace {

std::string readAll(std::FILE *f) {
    std::string text;
    std::rewind(f);
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

std::vector<std::string> split(const std::string &text, char sep, bool keepEmptyLast) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = text.find(sep, start);
        if (at == std::string::npos) {
            if (keepEmptyLast || start < text.size()) parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

std::vector<std::string> CliResult::outLines() const { return split(out, '\n', false); }

std::vector<std::string> CsvFields(const std::string &line) { return split(line, ',', true); }

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

#ifndef _WIN32
pid_t startProgram(const std::string &program, const std::vector<std::string> &args, const std::string &outFile,
                   const std::string &errFile, const std::map<std::string, std::string> &env) {
    std::vector<std::string> words{"vtconf-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

int waitExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

CliResult finishProgram(pid_t pid, const std::string &outFile, const std::string &errFile, std::chrono::seconds limit) {
    CliResult r;
    r.rc = waitExit(pid, limit);
    r.out = FileText(outFile);
    r.err = FileText(errFile);
    return r;
}
#endif

bool SameSettingsButClock(const DeviceSettings &a, const DeviceSettings &b) {
    return std::equal(a.bytes.begin(), a.bytes.begin() + 25, b.bytes.begin()) &&
           std::equal(a.bytes.begin() + 32, a.bytes.end(), b.bytes.begin() + 32);
}

std::string FileText(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::size_t LineCount(const std::string &path) {
    const std::string text = FileText(path);
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

std::vector<std::string> CsvDataLines(const std::string &csv) {
    std::vector<std::string> out;
    for (const std::string &l : split(csv, '\n', false))
        if (!l.empty() && l[0] != '#' && l != levelCsvHeader()) out.push_back(l);
    return out;
}

std::string CsvField(const std::string &line, LevelCsvColumn column) {
    const std::vector<std::string> f = CsvFields(line);
    const std::size_t i = std::size_t(column);
    return i < f.size() ? f[i] : "<no such field>";
}

CliResult RunCli(const std::vector<std::string> &args, FakeTime *time, std::FILE *out) {
    std::vector<std::string> words{"vtconf-cli"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    cli::Environment env;
    env.out = out ? out : std::tmpfile();
    env.err = std::tmpfile();
    FakeTime ownTime;
    FakeTime *t = time ? time : &ownTime;
    env.now = [t] { return t->clock + std::time_t(t->ms / 1000); };
    env.wait = [t](unsigned ms) {
        t->ms += ms;
        ++t->waits;
        // Far beyond any test's needs: a run that never ends fails instead of hanging.
        if (t->waits > 100000) return true;
        return t->between ? t->between(t->waits) : false;
    };
    CliResult r;
    r.rc = cli::run(int(words.size()), argv.data(), env);
    if (!out) r.out = readAll(env.out);
    r.err = readAll(env.err);
    return r;
}

}  // namespace vt::test
