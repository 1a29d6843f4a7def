#pragma once
// Shared by every test executable: the message of the exception an action
// throws, or "" when it throws none, so tests compare exact error texts.

#include <exception>
#include <string>

namespace tovik::test {

std::string error_of(auto&& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace tovik::test
