#pragma once

#include <stdexcept>
#include <string>

namespace tovik::audio::testing {

// The message of the runtime error `f` raises, or "" when it raises none.
template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

}  // namespace tovik::audio::testing
