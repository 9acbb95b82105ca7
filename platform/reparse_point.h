// A Windows symbolic link's own record of what it names, read without the
// system, so that the rule is tested on every system.
#pragma once

#include <string>
#include <string_view>

namespace vt::platform {

// What a symbolic link names, from its reparse data as Windows hands them out
// (a REPARSE_DATA_BUFFER with the symbolic link's tag), for the link at the
// path `link`: a path as a program opens it ("C:\dir\file",
// "\\server\share\file", or a relative target joined to the link's folder).
// Empty when the data are not a symbolic link's or do not hold together.
std::u16string symbolicLinkTarget(std::string_view data, const std::u16string &link);

}  // namespace vt::platform
