#pragma once
// Runs test bodies on a fresh thread set up like the game thread
// (flush-to-zero and denormals-are-zero switched on at its start) or like
// any other thread (left as it starts), so that a result can be required to
// be the same on both.

#include "fp_control.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>

namespace tovik::test {

struct ThreadControl {
    const char* name;
    bool game_thread;
    std::uint64_t expected_bits;
};

inline constexpr ThreadControl kPlainThread = {"plain thread", false, 0x1F80};
inline constexpr ThreadControl kGameThread = {"game thread", true, 0x9FC0};
inline constexpr ThreadControl kThreadControls[] = {kPlainThread, kGameThread};

inline void on_thread(const ThreadControl& control, const std::function<void()>& body) {
    std::thread([&] {
        if (control.game_thread) {
            enable_flush_to_zero();
        }
        ASSERT_EQ(current_fp_control(), control.expected_bits) << control.name;
        body();
    }).join();
}

}  // namespace tovik::test
