// The department as this computer sees it: the local store first, the server
// when it answers; sending what waits in batches that the server keeps once
// by UUID before this computer marks them sent; and the worker thread that
// does both for the window.
#include "records/department.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_set>
#include <thread>

#include "records/server_store.h"

namespace vt::records {

namespace {

// `mine` added to `theirs` where the server has not got them, oldest first.
// This computer's records are few beside a department's history: only they
// are looked up, and the server's order is kept.
std::vector<CalibrationEvent> merged(std::vector<CalibrationEvent> theirs, const std::vector<CalibrationEvent> &mine) {
    std::unordered_set<std::string> missing;
    for (const CalibrationEvent &e : mine) missing.insert(e.uuid);
    for (const CalibrationEvent &e : theirs)
        if (!missing.empty()) missing.erase(e.uuid);
    const std::size_t kept = theirs.size();
    for (const CalibrationEvent &e : mine)
        if (e.uuid.empty() || missing.count(e.uuid)) theirs.push_back(e);
    const auto byTime = [](const CalibrationEvent &a, const CalibrationEvent &b) { return a.at.utcMs < b.at.utcMs; };
    std::stable_sort(theirs.begin() + std::ptrdiff_t(kept), theirs.end(), byTime);
    std::inplace_merge(theirs.begin(), theirs.begin() + std::ptrdiff_t(kept), theirs.end(), byTime);
    return theirs;
}

std::vector<Device> mergedDevices(std::vector<Device> theirs, const std::vector<Device> &mine) {
    for (const Device &d : mine) {
        auto it = std::find_if(theirs.begin(), theirs.end(), [&](const Device &t) { return t.serial == d.serial; });
        if (it == theirs.end()) {
            theirs.push_back(d);
            continue;
        }
        const bool newer = d.lastSeen.utcMs > it->lastSeen.utcMs;
        if (d.firstSeen.utcMs < it->firstSeen.utcMs) it->firstSeen = d.firstSeen;
        if (newer) it->lastSeen = d.lastSeen;
        if (!d.description.empty() && (newer || it->description.empty())) it->description = d.description;
        if (!d.firmware.empty() && (newer || it->firmware.empty())) it->firmware = d.firmware;
    }
    std::sort(theirs.begin(), theirs.end(), [](const Device &a, const Device &b) { return a.serial < b.serial; });
    return theirs;
}

class Department final : public DepartmentStore {
public:
    Department(std::unique_ptr<LocalStore> local, std::string localPath, std::string url, DepartmentOptions options)
        : local_(std::move(local)),
          localPath_(std::move(localPath)),
          url_(std::move(url)),
          shown_(departmentShownName(url_)),
          options_(std::move(options)) {}

    std::string location() const override { return localPath_; }
    bool writable() const override { return local_ && local_->writable(); }
    const std::string &error() const override { return error_; }
    const std::string &note() const override { return note_; }
    const std::string &shownName() const override { return shown_; }
    const SyncReport &lastSync() const override { return last_; }

    bool appendSighting(const DeviceSighting &s) override {
        if (!local_) return refuse(noRecordsAt(localPath_));
        return local_->appendSighting(s) ? done() : refuse(local_->error());
    }
    bool appendEvent(const CalibrationEvent &e, int64_t *id) override {
        if (!local_) return refuse(noRecordsAt(localPath_));
        return local_->appendEvent(e, id) ? done() : refuse(local_->error());
    }

    bool devices(std::vector<Device> &out, const std::optional<std::string> &serial) override {
        std::vector<Device> mine;
        return read(
            out, mine, [&](RecordStore &s, std::vector<Device> &v) { return s.devices(v, serial); }, mergedDevices);
    }
    bool events(std::vector<CalibrationEvent> &out, const EventQuery &q) override {
        std::vector<CalibrationEvent> mine;
        return read(
            out, mine, [&](RecordStore &s, std::vector<CalibrationEvent> &v) { return s.events(v, q); }, merged);
    }
    bool lastCheckBefore(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return neighbour(
            out,
            [&](RecordStore &s, std::optional<CalibrationEvent> &v) { return s.lastCheckBefore(serial, utcMs, v); },
            true);
    }
    bool firstCheckAfter(const std::string &serial, int64_t utcMs, std::optional<CalibrationEvent> &out) override {
        return neighbour(
            out,
            [&](RecordStore &s, std::optional<CalibrationEvent> &v) { return s.firstCheckAfter(serial, utcMs, v); },
            false);
    }

    SyncReport sync() override {
        ServerStore *server = connect(false);
        if (!server) {
            SyncReport r;
            r.error = note_;
            r.waiting = waitingOffline();
            return last_ = r;
        }
        return send(*server);
    }

private:
    // The server, connecting at the first use (and for a read, sending what
    // waits first, so that the history is whole); null when it does not
    // answer, with note_ saying why.
    ServerStore *connect(bool catchUp = true) {
        if (server_) return server_.get();
        if (gaveUp_) return nullptr;
        OpenedServer s = connectServer(url_, options_);
        if (!s.store) {
            gaveUp_ = !options_.retryAfterFailure;
            note_ = "the department store " + shown_ + " is not reachable (" + s.problem + ")";
            return nullptr;
        }
        server_ = std::move(s.store);
        note_.clear();
        if (catchUp && local_) send(*server_);
        return server_.get();
    }

    // The server failed midway: this computer's records answer.
    void lose(const std::string &why) {
        note_ = "the department store " + shown_ + " stopped answering (" + why + ")";
        server_.reset();
        gaveUp_ = !options_.retryAfterFailure;
    }

    SyncReport send(ServerStore &server) {
        SyncReport r;
        r.reached = true;
        if (!local_) {
            r.error = noRecordsAt(localPath_);
            return last_ = r;
        }
        const std::string identity = server.identity();
        if (!local_->noteServer(shown_, identity)) r.error = local_->error();
        Outbox from;
        for (std::size_t batch = 0; r.error.empty(); ++batch) {
            Outbox box;
            if (!local_->unsent(identity, options_.batchSize, box, from)) {
                r.error = local_->error();
                break;
            }
            r.heldBack += box.heldBack;
            if (box.empty()) {
                if (!box.heldBack) break;
                from = box;
                continue;
            }
            std::size_t added = 0;
            Outbox taken;
            bool up = server.receive(box, added);
            // Refused with the connection still up: a record the server will
            // not take (it checks what this computer did not) must not hold
            // back the others, so the batch goes again one record at a time.
            if (up)
                taken = box;
            else if (server.writable())
                up = receiveEach(server, box, taken, added, r);
            if (!up) {
                lose(server.error());
                r.error = note_;
                // Gone before it took anything: as good as not reached.
                if (batch == 0 && taken.empty()) r.reached = false;
            }
            if (options_.afterServerCommit && !taken.empty()) options_.afterServerCommit(batch);
            // Kept there before it is marked here: cut off in between, the
            // next round sends it again and the server keeps it once.
            if (!local_->markSent(identity, taken)) {
                r.error = local_->error();
                break;
            }
            r.sent += added;
            r.already += taken.size() - added;
            if (!up) break;
            from = box;
        }
        if (!local_->countUnsent(identity, r.waiting) && r.error.empty()) r.error = local_->error();
        return last_ = r;
    }

    // `box` sent record by record: `taken` holds those the server kept,
    // `added` counts those it had not got; the refused ones are counted in
    // `r`. False when the connection is lost midway.
    static bool receiveEach(ServerStore &server, const Outbox &box, Outbox &taken, std::size_t &added, SyncReport &r) {
        added = 0;
        auto each = [&](const auto &records, auto &kept, auto member) {
            for (const auto &record : records) {
                Outbox one;
                (one.*member).push_back(record);
                std::size_t n = 0;
                if (server.receive(one, n)) {
                    kept.push_back(record);
                    added += n;
                } else if (!server.writable()) {
                    return false;
                } else if (r.refused++ == 0) {
                    r.refusal = server.error();
                }
            }
            return true;
        };
        return each(box.sightings, taken.sightings, &Outbox::sightings) &&
               each(box.events, taken.events, &Outbox::events);
    }

    // What waits while the server does not answer: the records it had not
    // got when last reached (all of them when it never was).
    std::size_t waitingOffline() {
        std::string identity;
        std::size_t n = 0;
        if (local_ && local_->lastServerIdentity(shown_, identity)) local_->countUnsent(identity, n);
        return n;
    }

    // The server's answer merged with this computer's; this computer's alone
    // (note_ says why) when the server does not answer.
    template <class T, class Query, class Merge>
    bool read(std::vector<T> &out, std::vector<T> &mine, Query query, Merge merge) {
        out.clear();
        if (local_ && !query(*local_, mine)) return refuse(local_->error());
        if (ServerStore *server = connect()) {
            std::vector<T> theirs;
            if (query(*server, theirs)) {
                out = merge(std::move(theirs), mine);
                return done();
            }
            lose(server->error());
        }
        if (!local_) return refuse(noRecordsAt(localPath_) + "; " + note_);
        out = std::move(mine);
        return done();
    }

    template <class Query>
    bool neighbour(std::optional<CalibrationEvent> &out, Query query, bool latest) {
        out.reset();
        std::optional<CalibrationEvent> mine, theirs;
        if (local_ && !query(*local_, mine)) return refuse(local_->error());
        if (ServerStore *server = connect()) {
            if (!query(*server, theirs)) lose(server->error());
        }
        if (!local_ && !server_) return refuse(noRecordsAt(localPath_) + "; " + note_);
        out = theirs ? theirs : mine;
        if (theirs && mine && (latest ? mine->at.utcMs > theirs->at.utcMs : mine->at.utcMs < theirs->at.utcMs))
            out = mine;
        return done();
    }

    bool done() {
        error_.clear();
        return true;
    }
    bool refuse(const std::string &why) {
        error_ = why;
        return false;
    }

    std::unique_ptr<LocalStore> local_;
    std::string localPath_, url_, shown_;
    DepartmentOptions options_;
    std::unique_ptr<ServerStore> server_;
    bool gaveUp_ = false;
    std::string note_, error_;
    SyncReport last_;
};

}  // namespace

OpenedDepartment openDepartment(const std::string &url, const std::string &localPath, bool readOnly,
                                const DepartmentOptions &options) {
    OpenedDepartment out;
    if (std::string problem = departmentNameProblem(url); !problem.empty()) {
        out.problem = problem;
        return out;
    }
    std::unique_ptr<LocalStore> local;
    if (!localPath.empty()) {
        SqliteOptions o;
        o.readOnly = readOnly;
        OpenedLocalStore l = openLocalStore(localPath, o);
        // Reading needs no local file: the server answers alone.
        if (!l.store && !(readOnly && l.problem == noRecordsAt(localPath))) {
            out.problem = l.problem;
            return out;
        }
        local = std::move(l.store);
    }
    out.store = std::make_unique<Department>(std::move(local), localPath, url, options);
    return out;
}

OpenedStore openDepartmentRecords(const std::string &url, bool readOnly) {
    const std::string path = localRecordsPath(url);
    if (!readOnly && !path.empty()) {
        // The default folder and its parents, as the first run finds them missing.
        OpenedStore made = openRecords(path);
        if (!made.store) return made;
    }
    OpenedDepartment d = openDepartment(url, path, readOnly);
    return {std::move(d.store), path, d.problem};
}

// ---- the worker -------------------------------------------------------------------------

struct DepartmentWorker::Impl {
    std::string url, localPath;
    std::function<void(const SyncReport &)> onSynced;
    DepartmentOptions options;
    std::mutex m;
    std::condition_variable cv;
    bool syncWanted = false, busy = false, stopping = false;
    std::deque<std::pair<EventQuery, std::function<void(History)>>> histories;
    std::atomic<bool> stop{false};
    std::thread thread;

    void run() {
        options.stop = &stop;
        // Its own connections, used on this thread only; opened again at each
        // round until the local store is there (its folder is made with the
        // program's first record).
        OpenedDepartment d;
        std::unique_lock<std::mutex> lock(m);
        while (true) {
            cv.wait(lock, [&] { return stopping || syncWanted || !histories.empty(); });
            if (stopping) return;
            busy = true;
            const bool doSync = syncWanted;
            syncWanted = false;
            auto jobs = std::move(histories);
            histories.clear();
            lock.unlock();
            if (!d.store) d = openDepartment(url, localPath, false, options);
            if (doSync) {
                SyncReport r;
                if (d.store)
                    r = d.store->sync();
                else
                    r.error = d.problem;
                if (onSynced && !stop) onSynced(r);
            }
            for (auto &[q, done] : jobs) {
                History h;
                if (!d.store) {
                    h.note = d.problem;
                } else if (d.store->events(h.events, q)) {
                    h.fromDepartment = d.store->note().empty();
                    h.note = d.store->note();
                } else {
                    h.note = d.store->error();
                }
                if (!stop) done(std::move(h));
            }
            lock.lock();
            busy = false;
            cv.notify_all();
        }
    }
};

DepartmentWorker::DepartmentWorker(std::string url, std::string localPath,
                                   std::function<void(const SyncReport &)> onSynced, DepartmentOptions options)
    : impl_(std::make_unique<Impl>()) {
    impl_->url = std::move(url);
    impl_->localPath = std::move(localPath);
    impl_->onSynced = std::move(onSynced);
    impl_->options = std::move(options);
    impl_->options.retryAfterFailure = true;
    impl_->thread = std::thread([this] { impl_->run(); });
}

DepartmentWorker::~DepartmentWorker() {
    {
        std::lock_guard<std::mutex> lock(impl_->m);
        impl_->stopping = true;
    }
    impl_->stop = true;
    impl_->cv.notify_all();
    impl_->thread.join();
}

void DepartmentWorker::requestSync() {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->syncWanted = true;
    impl_->cv.notify_all();
}

void DepartmentWorker::requestHistory(const EventQuery &q, std::function<void(History)> done) {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->histories.emplace_back(q, std::move(done));
    impl_->cv.notify_all();
}

void DepartmentWorker::drain() {
    std::unique_lock<std::mutex> lock(impl_->m);
    impl_->cv.wait(lock, [&] { return !impl_->busy && !impl_->syncWanted && impl_->histories.empty(); });
}

}  // namespace vt::records
