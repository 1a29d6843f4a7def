#pragma once
// The message of the exception an action throws, or "" when it throws none.

#include <exception>
#include <string>

namespace tovik::testing {

std::string error_of(auto&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace tovik::testing
