#pragma once
// What the shared window tests ask of each platform's test file.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "eventually.h"
#include "host_window.h"

namespace tovik {

// A 320 x 200 window titled "Tovik window test", or null with the reason the
// tests are skipped (no X server, no device).
std::unique_ptr<HostWindow> open_test_window(std::string& skip_reason);
// Clears the window's back buffer to (red, 0, 0, 1).
void clear_window(HostWindow& window, float red);
unsigned long test_process_id();

// Polls `condition` every 10 ms until it holds, up to a deadline only a
// window that never gets there reaches.
template <typename Condition>
bool wait_until(Condition condition) {
    return test::eventually(condition, std::chrono::milliseconds(10));
}

}  // namespace tovik
