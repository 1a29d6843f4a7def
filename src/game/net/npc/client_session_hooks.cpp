/*
 * Turns a client index into the player object that client owns, activates or deactivates an NPC
 * for that client, packs and checks a 12-byte level message, and drives the per-frame network
 * work. network_frame_hook is the frame's entry: it checks the throttle, runs the network update
 * and then tries a pending lobby start. The functions keep no state of their own; flags, messages
 * and objects are words of console memory, and other console routines are called by address
 * through the host.
 */
#include "client_session_hooks.h"

#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_sending.h"

#include <stdexcept>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kHookNetworkGame = 0x5721C8;
constexpr std::uint32_t kHookHosting = 0x5721C0;
constexpr std::uint32_t kHookReceiveBusy = 0x5723C8;
constexpr std::uint32_t kPlayerOfSlot = 0x3FB8D0;
constexpr std::uint32_t kNpcDeactivate = 0x1573D0;
constexpr std::uint32_t kNpcActivate = 0x157800;
constexpr std::uint32_t kHookPrint = 0x127358;
constexpr std::uint32_t kLevelInfoPackedText = 0x4C0330;
constexpr std::uint32_t kHookNetworkUpdate = 0x429D30;
constexpr std::uint32_t kHookNetworkTime = 0x42B1A0;
constexpr std::uint32_t kLobbyQuery = 0x4294C0;
constexpr std::uint32_t kSessionNotice = 0x4536B0;
constexpr std::uint32_t kSessionQuery = 0x452FD0;
constexpr std::uint32_t kSessionState = 9564;
constexpr std::uint32_t kThrottleQueueEnd = 0x588024;
constexpr std::uint32_t kThrottleQueueLeftmost = 0x58802C;

std::uint32_t hook_rd(LevelLoadMemory& m, std::uint32_t address, std::uint32_t size = 4) {
    return m.read(address, size);
}

// The receive's busy byte: set on entry when clear, cleared on every way out.
class ReceiveBusy {
public:
    explicit ReceiveBusy(LevelLoadMemory& m) : m_(m) {
        if (m_.read(kHookReceiveBusy, 1) == 0) m_.write(kHookReceiveBusy, 1, 1);
    }
    ~ReceiveBusy() { m_.write(kHookReceiveBusy, 1, 0); }
    ReceiveBusy(const ReceiveBusy&) = delete;
    ReceiveBusy& operator=(const ReceiveBusy&) = delete;

private:
    LevelLoadMemory& m_;
};

}  // namespace

std::uint32_t player_of_client(LevelLoadMemory& m, LevelLoadHost& h, std::int32_t client) {
    if (client < 0) return 0;
    // With the network byte clear the hosting byte is not looked at, so a game without a network
    // still searches its slots.
    if (hook_rd(m, kHookNetworkGame, 1) != 0 && hook_rd(m, kHookHosting, 1) == 0) return 0;
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        const std::uint32_t player = host_call(h, m, kPlayerOfSlot, slot);
        if (player != 0 &&
            object_owner(m, h, hook_rd(m, player + 12)) == static_cast<std::uint32_t>(client))
            return player;
    }
    return 0;
}

// A negative client has no player to look up, so the NPC's own class-table entry +96 is called
// instead. A client index that resolves to no player changes nothing.
void npc_client_deactivate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t npc,
                           std::uint32_t client) {
    if (static_cast<std::int32_t>(client) < 0) {
        host_call(h, m, hook_rd(m, hook_rd(m, npc) + 96), npc, 1);
        return;
    }
    if (const std::uint32_t player = player_of_client(m, h, static_cast<std::int32_t>(client));
        player != 0)
        host_call(h, m, kNpcDeactivate, hook_rd(m, npc + 88), player);
}

void npc_client_activate(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t npc,
                         std::uint32_t client) {
    const std::uint32_t player = player_of_client(m, h, static_cast<std::int32_t>(client));
    const std::uint32_t controller = hook_rd(m, npc + 88);
    const std::uint32_t sub = hook_rd(m, controller + 48);
    // This call is made even when no player was found, and before the activation; only
    // kNpcActivate needs the player.
    host_call(h, m, hook_rd(m, hook_rd(m, sub) + 100), sub, 0xFFFFFFFFu);
    if (player != 0) host_call(h, m, kNpcActivate, controller, player);
}

std::uint32_t receive_level_info_msg(LevelLoadMemory& m, std::uint32_t wire,
                                     const LevelInfoHook& hook) {
    // The guard lives until the return, so the busy byte stays set while the hook runs and is
    // cleared even when the hook throws.
    const ReceiveBusy busy(m);
    if (hook_rd(m, wire + 8) == hook_rd(m, kRunningLevel))
        hook(1, 0);
    else
        hook(0, kOtherLevelText);
    return 12;
}

std::uint32_t pack_level_info_msg(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t message,
                                  std::uint32_t key, std::uint32_t registration, std::uint32_t size,
                                  std::uint32_t buffer) {
    std::uint32_t result = 0xFFFFFFFFu;
    if (size >= 12 && buffer != 0) {
        write_message_header(m, h, message, key, size, buffer);
        // The level word goes to bytes 8 to 11, where receive_level_info_msg reads it, which is
        // why size must be at least 12.
        m.write(buffer + 8, 4, hook_rd(m, message + 36));
        // Without a registration address the buffer is already filled but the answer stays
        // 0xFFFFFFFF.
        if (registration != 0) {
            m.write(registration, 4, hook_rd(m, kLevelInfoRegistration));
            result = 12;
        }
    }
    host_call(h, m, kHookPrint, kLevelInfoPackedText);
    return result;
}

void check_msg_throttle(LevelLoadMemory& m, LevelLoadHost& h) {
    host_call(h, m, kHookNetworkTime, 1);
    // An empty map's leftmost word points at its own end node, header + 4: 0x588024 for the header
    // 0x588020.
    if (hook_rd(m, kThrottleQueueLeftmost) != kThrottleQueueEnd)
        throw std::runtime_error(
            "00472080: cNetMsgThrottle's queued messages (the map 0x00588020) are not ported");
}

void network_frame_hook(LevelLoadMemory& m, LevelLoadHost& h) {
    if (hook_rd(m, kHookNetworkGame, 1) != 0) {
        check_msg_throttle(m, h);
        host_call(h, m, kHookNetworkUpdate);
    }
    // This runs with or without a network game. A start that is held back leaves the pending word
    // as it is, so the next frame tries it again.
    if (const std::uint32_t game = hook_rd(m, kPendingLobbyGame); game != 0)
        if (host_call(h, m, kLobbyQuery) != 0) start_lobby_game(m, h, game);
}

void start_lobby_game(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t game) {
    if (hook_rd(m, kLobbyStartHeld, 1) != 0) return;
    const std::uint32_t lobby = host_call(h, m, kLobbyQuery);
    if (lobby == 0) return;
    host_call(h, m, kSessionNotice, lobby);
    if (host_call(h, m, kSessionQuery, lobby) == 0) return;
    // State 10 ends the attempt: none of the start calls below run.
    if (hook_rd(m, lobby + kSessionState) == 10) {
        m.write(kLobbyEnded, 1, 1);
        return;
    }
    const std::uint32_t r = host_call(h, m, 0x414790);
    host_call(h, m, 0x419260, r);
    host_call(h, m, 0x2CA6F0, game);
    host_call(h, m, 0x2CA640, game, 1);
    host_call(h, m, 0x453B00, lobby, 1);
}

}  // namespace tovik::lan
