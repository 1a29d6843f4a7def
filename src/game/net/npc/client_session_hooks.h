#pragma once
// The console network manager's small hooks: an NPC activated or
// deactivated on behalf of a client (through the client's player object),
// the level-information message that tells a joining console whether it runs
// the same level, the per-frame hook that starts a pending lobby game, and
// the check that the message throttle holds nothing queued.

#include <cstdint>
#include <functional>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

// The level this console runs, compared with received level information.
inline constexpr std::uint32_t kRunningLevel = 0x494198;
// The level-information message's engine registration.
inline constexpr std::uint32_t kLevelInfoRegistration = 0x583998;
// The pending lobby game (0: none), and the byte that holds its start back.
inline constexpr std::uint32_t kPendingLobbyGame = 0x4FFC04;
inline constexpr std::uint32_t kLobbyStartHeld = 0x51EEB0;
// Set when the lobby reports state 10 at the start.
inline constexpr std::uint32_t kLobbyEnded = 0x5723B8;
// The GUI message of a level-information message for another level.
inline constexpr std::uint32_t kOtherLevelText = 0x4C0318;

// The first player object of slots 0 to 3 owned by the client; 0 for a
// negative index, on a client console of a network game, or when none is.
std::uint32_t player_of_client(LevelLoadMemory& memory, LevelLoadHost& host, std::int32_t client);
// Console 0x1B3960 and 0x1B3A60.
void npc_client_deactivate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t npc,
                           std::uint32_t client);
void npc_client_activate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t npc,
                         std::uint32_t client);
// Console 0x440370 on the received wire form: hands the GUI hook (1, 0) for
// the level this console runs, else (0, 0x4C0318). Answers 12.
using LevelInfoHook = std::function<void(std::uint32_t, std::uint32_t)>;
std::uint32_t receive_level_info_msg(LevelLoadMemory& memory, std::uint32_t wire,
                                     const LevelInfoHook& hook);
// Console 0x440450: the 12-byte wire form, or 0xFFFFFFFF.
std::uint32_t pack_level_info_msg(LevelLoadMemory& memory, LevelLoadHost& host,
                                  std::uint32_t message, std::uint32_t key,
                                  std::uint32_t registration, std::uint32_t size,
                                  std::uint32_t buffer);
// Console 0x169390, 0x2CA580 and 0x472080.
void network_frame_hook(LevelLoadMemory& memory, LevelLoadHost& host);
void start_lobby_game(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t game);
void check_msg_throttle(LevelLoadMemory& memory, LevelLoadHost& host);

}  // namespace tovik::lan
