// The dialog service holder and the scripted service used by tests.
#include "platform/dialogs.h"

#include <atomic>
#include <utility>

namespace vt::platform {

namespace {
// Used until the program or a test installs its own: answers without showing.
ScriptedDialogs g_fallback;
std::atomic<DialogService *> g_service{nullptr};
}  // namespace

DialogService &dialogs() {
    DialogService *s = g_service.load();
    return s ? *s : g_fallback;
}

void setDialogService(DialogService *service) { g_service = service; }

MsgAnswer ScriptedDialogs::messageBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon,
                                      MsgButtons buttons) {
    if (auto meanwhile = std::exchange(whileShown, nullptr)) meanwhile();
    std::lock_guard<std::mutex> lock(m_);
    shown_.push_back({title, text, icon, buttons, owner != nullptr});
    if (buttons == MsgButtons::Ok) return MsgAnswer::Ok;
    if (answers_.empty()) return defaultAnswer;
    MsgAnswer a = answers_.front();
    answers_.pop_front();
    return a;
}

std::optional<std::string> ScriptedDialogs::saveFileName(void *, const SaveFileRequest &request) {
    std::lock_guard<std::mutex> lock(m_);
    saveRequests_.push_back(request);
    if (paths_.empty()) return std::nullopt;
    auto p = paths_.front();
    paths_.pop_front();
    return p;
}

std::vector<std::string> ScriptedDialogs::openFileNames(void *, const OpenFilesRequest &request) {
    std::lock_guard<std::mutex> lock(m_);
    openRequests_.push_back(request);
    if (openPaths_.empty()) return {};
    std::vector<std::string> p = std::move(openPaths_.front());
    openPaths_.pop_front();
    return p;
}

void ScriptedDialogs::queueOpenPaths(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> lock(m_);
    openPaths_.push_back(std::move(paths));
}

std::vector<OpenFilesRequest> ScriptedDialogs::openRequests() const {
    std::lock_guard<std::mutex> lock(m_);
    return openRequests_;
}

void ScriptedDialogs::queueAnswer(MsgAnswer a) {
    std::lock_guard<std::mutex> lock(m_);
    answers_.push_back(a);
}

void ScriptedDialogs::queueSavePath(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(m_);
    paths_.push_back(std::move(path));
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::shown() const {
    std::lock_guard<std::mutex> lock(m_);
    return shown_;
}

std::vector<SaveFileRequest> ScriptedDialogs::saveRequests() const {
    std::lock_guard<std::mutex> lock(m_);
    return saveRequests_;
}

void ScriptedDialogs::clear() {
    std::lock_guard<std::mutex> lock(m_);
    answers_.clear();
    paths_.clear();
    openPaths_.clear();
    openRequests_.clear();
    whileShown = nullptr;
    shown_.clear();
    saveRequests_.clear();
}

}  // namespace vt::platform
