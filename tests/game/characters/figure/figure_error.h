#pragma once
// The message of the std::runtime_error a call throws, or "no error".

#include <stdexcept>
#include <string>

namespace tovik::figure_test {

template <typename F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace tovik::figure_test
