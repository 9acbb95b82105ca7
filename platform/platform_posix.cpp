// POSIX side of the platform layer.
#include "platform/platform.h"
#include "platform/platform_os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vt::platform {

namespace {
std::string runtimeDirectory() {
    if (const char *d = std::getenv("XDG_RUNTIME_DIR"); d && *d) return d;
    // No runtime directory (a plain su shell, CI): a private folder of our own
    // under /tmp, refused when someone else created it.
    std::string dir = "/tmp/vtconf-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0)
        return {};
    return dir;
}
}  // namespace

namespace {
// The file a path names, through any symbolic links (relative ones count from
// the link's folder), so that a write goes to it and leaves the links alone.
std::string linkTarget(std::string path) {
    constexpr int kMaxLinks = 40;
    for (int depth = 0; depth < kMaxLinks; ++depth) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || std::size_t(n) >= target.size()) return path;
        target.resize(std::size_t(n));
        const std::size_t slash = path.rfind('/');
        if (target.front() != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        path = target;
    }
    return path;
}

bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return false;
    }
    return true;
}

// No new file can be made beside it (a folder the user may not write to): an
// existing file the user may write is rewritten where it is.
bool rewriteInPlace(const std::string &path, std::string_view bytes) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = writeAll(fd, bytes) && ftruncate(fd, off_t(bytes.size())) == 0 && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    return ok;
}
}  // namespace

bool replaceFile(const std::string &chosen, std::string_view bytes) {
    if (chosen.empty() || chosen.back() == '/') return false;
    const std::string path = linkTarget(chosen);
    // Never renamed over a device, pipe or folder (as root a rename would
    // replace even /dev/full with a plain file).
    if (struct stat existing{}; stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        errno = EINVAL;
        return false;
    }
    // A hidden name in the same folder: the rename then never crosses file
    // systems, and a left-over (after a crash) does not pose as results.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    static std::atomic<unsigned> counter{0};
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // the umask applies
        if (fd < 0 && errno != EEXIST) {
            const int why = errno;
            if (rewriteInPlace(path, bytes)) return true;
            // No file to rewrite: the reason is the folder's, not the missing file.
            if (errno == ENOENT) errno = why;
            return false;
        }
    }
    if (fd < 0) return false;
    // A file that is replaced keeps its permissions.
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) (void)fchmod(fd, old.st_mode & 07777);

    bool ok = writeAll(fd, bytes) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

std::string InstanceLock::lockPath(const std::string &name) {
    std::string dir = runtimeDirectory();
    return dir.empty() ? std::string() : dir + "/" + name + ".lock";
}

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const std::string &name, bool *heldElsewhere) {
    if (heldElsewhere) *heldElsewhere = false;
    std::string path = lockPath(name);
    if (path.empty()) return nullptr;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (heldElsewhere) *heldElsewhere = errno == EWOULDBLOCK;
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

bool InstanceLock::setHolder(const std::string &text) {
    if (ftruncate(int(handle_), 0) != 0) return false;
    return pwrite(int(handle_), text.data(), text.size(), 0) == ssize_t(text.size());
}

std::string InstanceLock::holderOf(const std::string &name) {
    const std::string path = lockPath(name);
    if (path.empty()) return {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    char text[256];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    // Shown to the user: printable characters only.
    std::string holder;
    for (ssize_t i = 0; i < n; ++i)
        if (text[i] >= 0x20 && text[i] < 0x7f) holder += text[i];
    return holder;
}

InstanceLock::~InstanceLock() {
    if (handle_ >= 0) close(int(handle_));  // closing drops the flock
}

FileLock::FileLock(const std::string &path, bool exclusive) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    handle_ = fd;
    int rc;
    while ((rc = flock(fd, exclusive ? LOCK_EX : LOCK_SH)) != 0 && errno == EINTR) {
    }
    held_ = rc == 0;
}

FileLock::~FileLock() {
    if (handle_ >= 0) close(int(handle_));  // closing drops the flock
}

LoadedLibrary loadLibrary(const std::string &file) {
    LoadedLibrary r;
    dlerror();
    errno = 0;
    r.module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!r.module) {
        r.code = errno ? static_cast<unsigned long>(errno) : 2UL;
        if (const char *e = dlerror()) r.error = e;
    }
    return r;
}

void *findSymbol(void *module, const char *name) { return module ? dlsym(module, name) : nullptr; }

void unloadLibrary(void *module) {
    if (module) dlclose(module);
}

void systemDebugOutput(const std::string &text) { std::fputs(text.c_str(), stderr); }

std::string currentDirectory() {
    std::vector<char> buf(4096);
    if (getcwd(buf.data(), buf.size())) return buf.data();
    return ".";
}

bool isRegularFile(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE *openFile(const std::string &path, const char *mode) { return std::fopen(path.c_str(), mode); }

std::vector<std::string> commandLineArguments(int argc, char **argv) { return {argv, argv + argc}; }

void useUtf8Console() {}
void restrictLibrarySearch() {}
void binaryStandardOutput() {}
System thisSystem() { return System::Posix; }

std::string executableDirectory() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return ".";
    std::string path(buf.data(), static_cast<size_t>(n));
    auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

namespace {
int g_signalPipe[2] = {-1, -1};
void onTerminationSignal(int) {
    const char byte = 1;
    ssize_t ignored = write(g_signalPipe[1], &byte, 1);
    (void)ignored;
}
}  // namespace

int terminationSignalFd() {
    if (g_signalPipe[0] >= 0) return g_signalPipe[0];
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    return g_signalPipe[0];
}

void drainTerminationSignals() {
    char drain[16];
    while (g_signalPipe[0] >= 0 && read(g_signalPipe[0], drain, sizeof drain) > 0) {
    }
}

bool waitForTerminationSignal(unsigned ms) {
    if (g_signalPipe[0] < 0) {
        sleepMs(ms);
        return false;
    }
    pollfd p{g_signalPipe[0], POLLIN, 0};
    int n = poll(&p, 1, int(ms));
    // A signal that interrupted the wait has written its byte already.
    if (n < 0 && errno == EINTR) n = poll(&p, 1, 0);
    if (n <= 0) return false;
    drainTerminationSignals();
    return true;
}

void ignoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

}  // namespace vt::platform
