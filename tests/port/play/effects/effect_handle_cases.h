#pragma once
// What the tests of the particle state's handle tables share: a placement,
// and a table of calls that must each raise the tables' out-of-range error
// for a handle they do not hold.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <stdexcept>
#include <vector>

namespace tovik::test {

inline constexpr std::array<std::array<float, 4>, 4> kEffectPlacement{
    std::array<float, 4>{1, 0, 0, 0}, std::array<float, 4>{0, 1, 0, 0}, std::array<float, 4>{0, 0, 1, 0},
    std::array<float, 4>{4, 5, 6, 1}};

struct UnheldHandleCase {
    const char* name;
    std::function<void()> call;
};

inline void expect_unheld_handle_errors(const std::vector<UnheldHandleCase>& cases) {
    for (const UnheldHandleCase& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const std::out_of_range& error) {
            EXPECT_STREQ(error.what(), "invalid map<K, T> key") << c.name;
        }
    }
}

}  // namespace tovik::test
