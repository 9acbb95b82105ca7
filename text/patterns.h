// Texts with places for values: "%1" takes the first value, "%2" the second,
// and so on; each is filled once, in one pass, so a value that holds "%2" is
// never filled again. A mark with no value stays as it is. No Qt.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vt {

std::string fillPattern(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace vt
