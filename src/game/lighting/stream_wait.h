#pragma once
// Two small checks the play session's host makes: how much a character
// model (the player's model on the loadout screen) still waits for before
// its parts can be drawn, and one nested application frame run from a GUI
// screen that is already running inside the game's frame.

#include <array>
#include <cstdint>
#include <functional>

namespace tovik {

// One streamed part entry as the resolver answers it: 0 in `resolved` while
// the part is not in yet.
struct PartStreamEntry {
    std::uint32_t resolved = 0;
    std::uint16_t request = 0;
    std::array<std::uint8_t, 10> rest{};

    friend bool operator==(const PartStreamEntry&, const PartStreamEntry&) = default;
};

struct PartStreamTable {
    static constexpr std::size_t kParts = 32;

    std::uint16_t part_count = 0;  // at most 32
    std::array<std::array<PartStreamEntry, kParts>, 2> entries{};
    std::array<std::int16_t, kParts> first_textures{};
    std::array<std::int16_t, kParts> second_textures{};
    std::uint8_t pending = 0;
    std::uint8_t waiting = 0;
};

struct StreamWaitStatus {
    std::uint8_t done = 0;
    std::uint8_t busy = 0;
};

struct StreamWaitHost {
    std::function<StreamWaitStatus()> status;
    std::function<PartStreamEntry(std::uint16_t request, std::int32_t set)> resolve;
    std::function<bool(std::int16_t handle)> texture_pending;
    std::function<void()> complete;
};

// Resolves what has come in and answers what is still pending (counted in a
// byte, also left in the table); at 0 the wait is over and `complete` runs.
// "00389a50: the stream-wait host is incomplete" without all four services.
std::uint8_t stream_wait_pending(PartStreamTable& table, const StreamWaitHost& host);

// The GUI runtime's bytes the nested frame looks at.
struct NestedGuiState {
    std::uint8_t run_a = 0;
    std::uint8_t run_b = 0;
    std::uint8_t suppressed = 0;
};

struct NestedFrameHost {
    std::function<void(NestedGuiState& state, const NestedFrameHost& host, std::int32_t argument)>
        run_frame;
    std::function<void()> after_frame;
};

// 0 when already inside a nested frame, 1 suppressed, 2 when the GUI runs
// neither screen, 3 after running one nested frame. `busy` guards re-entry.
std::int32_t run_nested_gui_frame(std::uint8_t& busy, NestedGuiState& state,
                                  const NestedFrameHost& host, std::int32_t argument);

}  // namespace tovik
