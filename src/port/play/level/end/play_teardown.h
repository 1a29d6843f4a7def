#pragma once
// The level teardown: at a level end the console's teardown block (001690f0)
// runs natively over a small, freshly seeded image of console memory (the
// teardown mirror) rather than over the live level. The seeding gives it
// exactly the globals it reads; every service it calls comes back to the
// teardown host, which applies the service's disposition, records the call,
// forwards the few services that must really act to the port's callbacks
// (pad vibration, tremors, vision effect, debrief) and answers the rest
// without effect. The console's renderer initialisation runs on the mirror
// first, so that the renderer teardown inside the block finds its blocks;
// the report says whether exactly those blocks were freed.
//
// A failure discards the mirror and leaves the level's live objects
// untouched.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tovik {

struct ActorLevelEndState;
class LevelLoadMemory;
namespace lan {
class LanNetCore;
}

// One recorded service call: "native", "port", "pass", "mirror", "network",
// "renderer" or "vq3".
struct TeardownCall {
    std::uint32_t address = 0;
    std::vector<std::uint32_t> args;  // float arguments are not recorded
    std::string kind;
    std::string role;
};

struct PlayTeardownReport {
    std::uint8_t next_state = 0;      // G+50 after the teardown
    std::uint8_t previous_state = 0;  // G+51
    std::vector<TeardownCall> calls;
    std::uint64_t renderer_allocations = 0;
    std::uint64_t renderer_frees = 0;
    // Every renderer block freed exactly once and nothing else with the
    // renderer's tag.
    bool renderer_balanced = false;
    std::uint64_t other_frees = 0;       // the world teardown's frees
    std::uint8_t multiplayer = 0;        // 005721c8
    std::uint8_t quit_latch = 0;         // 005721d8
    std::uint8_t network_restarted = 0;  // 005721b8
};

// The port's callbacks the teardown may trigger; an empty one does nothing.
struct PlayTeardownActions {
    std::function<void()> stop_pad_vibration;                           // 0026bd60
    std::function<void(std::uint32_t)> set_pad_vibration;               // 0026be70
    std::function<void()> free_tremors;                                 // 00272920
    std::function<void(std::uint32_t, std::uint32_t)> set_vision_mode;  // 002609e0
    std::function<void(const std::array<float, 4>&)> set_vision_flair;  // 00260990
    std::function<void()> reset_vision;                                 // 0025fbb0
    std::function<void(std::uint32_t, std::uint32_t)> debrief;          // 00134110
};

// The LAN core's side of a LAN level's teardown: its bytes at 005721c8
// (multiplayer), 005721d8 (quit latch), 005723b0 and 005721b8 (network
// restarted), and its network services.
struct LanTeardownService {
    std::array<std::uint8_t, 4> bytes{};
    std::function<std::uint32_t(LevelLoadMemory&, std::uint32_t address,
                                std::span<const std::uint32_t> args)>
        call;
};

// What a service of the teardown is: its kind and role.
struct TeardownDisposition {
    std::uint32_t address = 0;
    std::string kind;
    std::string role;
};

// The 83 dispositions by console address, built once.
const std::map<std::uint32_t, TeardownDisposition>& teardown_dispositions();

// The teardown of a level: `state` must be in 0x14; `network` is null
// outside a LAN game.
PlayTeardownReport run_play_level_teardown(const ActorLevelEndState& state,
                                           const PlayTeardownActions& actions,
                                           const LanTeardownService* network = nullptr);

// What becomes of a LAN game's room at the level end.
enum class LanTeardownSession : std::uint8_t {
    exit = 0,    // the players leave the game room
    retain = 1,  // the room stays for the next level (G+1c7)
};

// The teardown of a LAN game's level: the LAN game's state is checked
// first ("LAN level teardown requires a loaded multiplayer game", the
// keep-game flag against `room`, a lobby to leave needs the core's
// lobby-exit service), then the level is torn down with the core's network
// services, its bytes written back, and the core leaves the level.
PlayTeardownReport run_lan_play_level_teardown(lan::LanNetCore& core,
                                               const ActorLevelEndState& state,
                                               const PlayTeardownActions& actions,
                                               LanTeardownSession room);

// How many of the report's calls have `kind`.
std::size_t count_teardown_calls(const PlayTeardownReport& report, const std::string& kind);

// Seeds a fresh mirror as the teardown finds it and runs the renderer
// initialisation on it; answers the renderer's allocations. For the
// teardown and its benchmark.
std::vector<std::uint32_t> seed_teardown_mirror(LevelLoadMemory& memory,
                                                const ActorLevelEndState& state,
                                                const LanTeardownService* network = nullptr);

}  // namespace tovik
