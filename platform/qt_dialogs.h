// The program's dialog service: real Qt message boxes and file dialogs.
#pragma once

#include "platform/dialogs.h"

namespace vt::platform {

class QtDialogs : public DialogService {
public:
    // Called from another thread, the box is shown on the user-interface
    // thread and the caller waits for the answer.
    MsgAnswer messageBox(void *owner, const std::string &title, const std::string &text, MsgIcon icon,
                         MsgButtons buttons) override;
    std::optional<std::string> saveFileName(void *owner, const SaveFileRequest &request) override;
    std::vector<std::string> openFileNames(void *owner, const OpenFilesRequest &request) override;
};

}  // namespace vt::platform
