// An optional value bound as a statement's parameter, the same way in both
// stores: SQL NULL when there is none. No Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

namespace vt::records {

// `binder` has null(), real(double), text(std::string) and integer(int64_t).
template <class Binder, class T>
Binder &bindMaybe(Binder &binder, const std::optional<T> &v) {
    if (!v) return binder.null();
    if constexpr (std::is_floating_point_v<T>)
        return binder.real(double(*v));
    else if constexpr (std::is_same_v<T, std::string>)
        return binder.text(*v);
    else
        return binder.integer(int64_t(*v));
}

}  // namespace vt::records
