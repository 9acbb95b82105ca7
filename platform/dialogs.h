// Message boxes and the save-file dialog behind an interface, so that tests can
// answer them from a script.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::platform {

enum class MsgIcon { None, Information, Question, Warning, Error };
// YesNoDefaultNo: a question that Enter alone must not answer with Yes.
enum class MsgButtons { Ok, YesNo, YesNoDefaultNo };
enum class MsgAnswer { Ok, Yes, No };

struct SaveFileRequest {
    std::string proposedName;  // e.g. "wyniki.txt"
    std::string filter;        // e.g. "Pliki *.txt|*.txt"
    std::string directory;
};

struct OpenFilesRequest {
    std::string filter;     // e.g. "Pliki CSV *.csv|*.csv"
    std::string directory;  // where the dialog opens
    bool multiple = false;  // several files may be chosen
};

class DialogService {
public:
    virtual ~DialogService() = default;
    // owner: the window the box belongs to (a QWidget*), or null for none.
    virtual MsgAnswer messageBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon,
                                 MsgButtons buttons) = 0;
    // The chosen path, or nothing when cancelled.
    virtual std::optional<std::string> saveFileName(void *owner, const SaveFileRequest &request) = 0;
    // The chosen existing files (one unless `multiple`); none when cancelled.
    // A service that shows no file dialog chooses none.
    virtual std::vector<std::string> openFileNames(void *, const OpenFilesRequest &) { return {}; }
};

// The process's dialog service; never null once the program or a test set one.
DialogService &dialogs();
void setDialogService(DialogService *service);

// Answers from a queue and records every box; thread-safe. With the queue empty
// a Yes/No box answers `defaultAnswer` and an OK box answers Ok.
class ScriptedDialogs : public DialogService {
public:
    struct Shown {
        std::string title, text;
        MsgIcon icon;
        MsgButtons buttons;
        bool hadOwner;
    };
    MsgAnswer messageBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon,
                         MsgButtons buttons) override;
    std::optional<std::string> saveFileName(void *owner, const SaveFileRequest &request) override;
    std::vector<std::string> openFileNames(void *owner, const OpenFilesRequest &request) override;

    void queueAnswer(MsgAnswer a);
    void queueSavePath(std::optional<std::string> path);
    // The files the next open dialog chooses (none: cancelled).
    void queueOpenPaths(std::vector<std::string> paths);
    std::vector<Shown> shown() const;
    std::vector<SaveFileRequest> saveRequests() const;
    std::vector<OpenFilesRequest> openRequests() const;
    void clear();
    MsgAnswer defaultAnswer = MsgAnswer::Yes;
    // Runs while a box is "open", before it is answered: what the user's
    // event loop could do meanwhile (a timer tick, an unplug).
    std::function<void()> whileShown;

private:
    mutable std::mutex m_;
    std::deque<MsgAnswer> answers_;
    std::deque<std::optional<std::string>> paths_;
    std::deque<std::vector<std::string>> openPaths_;
    std::vector<OpenFilesRequest> openRequests_;
    std::vector<Shown> shown_;
    std::vector<SaveFileRequest> saveRequests_;
};

}  // namespace vt::platform
