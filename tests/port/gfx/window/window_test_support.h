#pragma once
// What the shared window tests ask of each platform's test file.

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "host_window.h"

namespace tovik {

// A 320 x 200 window titled "Tovik window test", or null with the reason the
// tests are skipped (no X server, no device).
std::unique_ptr<HostWindow> open_test_window(std::string& skip_reason);
// Clears the window's back buffer to (red, 0, 0, 1).
void clear_window(HostWindow& window, float red);
unsigned long test_process_id();

// Polls `condition` every 10 ms for up to 3 s.
template <typename Condition>
bool wait_until(Condition condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

}  // namespace tovik
