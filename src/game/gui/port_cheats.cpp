/*
 * Keeps the cheat bytes, the menu switch and a single listener in one shared object that the
 * accessors reach through state(). Toggles go through set_port_cheat, which stores a change and
 * then reports it; one-click actions go through trigger_port_cheat_action, which reports without
 * storing.
 */
#include "port_cheats.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tovik {
namespace {

// The order must follow PortCheat, whose value is both the index here and the row number on the
// Cheats page.
constexpr std::array<std::string_view, kPortCheatCount> kNames = {
    "Infinite Health", "Infinite Armour",        "Infinite Ammo",      "End Level",
    "Super Agent",     "NPCs Ignore You",        "Unlock All Weapons", "Unlock All Levels",
    "Max Rank",        "Unlock All Rank Rewards"};

// Created on first use and kept until exit; the game thread alone reads and
// changes it (the front end's loop and the level's frames take turns).
struct CheatState {
    std::array<std::uint8_t, kPortCheatCount> on{};
    bool menu = true;
    std::function<void(PortCheat, bool)> listener;
};

CheatState& state() {
    static CheatState instance;
    return instance;
}

std::size_t index_of(PortCheat cheat) {
    const auto i = static_cast<std::size_t>(cheat);
    // The enum is one byte wide, so a cast can produce 10 to 255; such values stop here.
    if (i >= kPortCheatCount) throw std::out_of_range("invalid array<T, N> subscript");
    return i;
}

}  // namespace

std::string_view port_cheat_name(PortCheat cheat) {
    return kNames[index_of(cheat)];
}

std::int32_t port_cheat_row_count() {
    return kPortCheatCount;
}

bool port_cheat_row_is_action(std::int32_t row) {
    return row == 3 || (row >= 6 && row < kPortCheatCount);
}

PortCheat port_cheat_of_row(std::int64_t row) {
    // Checked before the cast to a one-byte enum, or row 256 would wrap to cheat 0.
    if (row < 0 || row >= kPortCheatCount) throw std::runtime_error("port-only Cheats: row out of range");
    return static_cast<PortCheat>(row);
}

std::uint8_t port_cheat_on(PortCheat cheat) {
    return state().on[index_of(cheat)];
}

void set_port_cheat(PortCheat cheat, bool on) {
    CheatState& s = state();
    std::uint8_t& stored = s.on[index_of(cheat)];
    const std::uint8_t wanted = on ? 1 : 0;
    if (stored == wanted) return;
    // Stored before the listener runs, so a listener that reads the cheat sees the new value.
    stored = wanted;
    if (s.listener) s.listener(cheat, on);
}

void trigger_port_cheat_action(PortCheat cheat) {
    if (!port_cheat_row_is_action(static_cast<std::int32_t>(cheat)))
        throw std::runtime_error("port cheat: expected a one-click action");
    CheatState& s = state();
    if (s.listener) s.listener(cheat, true);
}

void set_port_cheat_listener(std::function<void(PortCheat, bool)> listener) {
    state().listener = std::move(listener);
}

bool port_cheat_menu_enabled() {
    return state().menu;
}

void set_port_cheat_menu_enabled(bool on) {
    state().menu = on;
}

}  // namespace tovik
