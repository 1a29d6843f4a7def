#include "pause_menu_extras.h"

#include <atomic>

namespace tovik {
namespace {

// Set on the start-up thread, read by the front end's and the level's GUI.
std::atomic<bool> g_pause_menu_extras{false};

}  // namespace

bool pause_menu_extras() {
    return g_pause_menu_extras.load(std::memory_order_relaxed);
}

void set_pause_menu_extras(bool on) {
    g_pause_menu_extras.store(on, std::memory_order_relaxed);
}

}  // namespace tovik
