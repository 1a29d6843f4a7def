// The network manager's small hooks over console memory with a recording
// host: NPC activation on behalf of a client, the level-information message,
// the lobby start and the message throttle check.

#include "client_session_hooks.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "stub_host.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace client_session_hooks_test {

using tovik::LevelLoadMemory;
using tovik::test::rc;
using tovik::test::RecordedCall;
using tovik::test::StubHost;
using tovik::test::error_of;

constexpr std::uint32_t kNetworkGame = 0x5721C8;
constexpr std::uint32_t kHosting = 0x5721C0;
// Set while the network library is at work. Code that sets it has to clear it on every way out,
// including an exception.
constexpr std::uint32_t kBusy = 0x5723C8;
constexpr std::uint32_t kPlayerOfSlot = 0x3FB8D0;
constexpr std::uint32_t kNetMapRoot = 0x55C7A4;
constexpr std::uint32_t kNode = 0x00A00000;
constexpr std::uint32_t kPlayer = 0x00A01000;
// The key ties the player object to its NetMap node: both hold it at +12, and the node adds the
// owning client at +20.
constexpr std::uint32_t kPlayerKey = 0x02030004;
constexpr std::uint32_t kNpc = 0x00A02000;
constexpr std::uint32_t kController = 0x00A03000;
constexpr std::uint32_t kNpcTable = 0x00A04000;

// A NetMap of one node: the player's key owned by client 2, and the player
// in slot 3.
void one_player(LevelLoadMemory& m, StubHost& host) {
    // The child links are left unwritten and read as 0, so the lookup ends at this one node.
    m.write(kNetMapRoot, 4, kNode);
    m.write(kNode + 12, 4, kPlayerKey);
    m.write(kNode + 16, 4, kPlayer);
    m.write(kNode + 20, 4, 2);
    m.write(kPlayer + 12, 4, kPlayerKey);
    host.handlers[kPlayerOfSlot] = [](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        // Only the last of the four slots has a player, so a successful search has to ask all
        // four.
        return a.at(0) == 3 ? kPlayer : 0u;
    };
}

// An NPC whose controller's +48 is the NPC itself, with class entries at
// +96 and +100.
void one_npc(LevelLoadMemory& m) {
    // The class table is found through the object's first word. Its two entries get distinct
    // addresses so that the recorded calls tell them apart.
    m.write(kNpc, 4, kNpcTable);
    m.write(kNpc + 88, 4, kController);
    m.write(kController + 48, 4, kNpc);
    m.write(kNpcTable + 96, 4, 0x00200096);
    m.write(kNpcTable + 100, 4, 0x00200100);
}

// Keeps the arguments but ignores calls to other addresses, so a check does not depend on what
// else the routine asks the host.
std::vector<RecordedCall> calls_to(const StubHost& host, std::uint32_t address) {
    std::vector<RecordedCall> out;
    for (const RecordedCall& c : host.calls)
        if (c.address == address) out.push_back(c);
    return out;
}

// The search goes from slot to player, from the player's key to its NetMap node, and compares the
// node's owner with the client index. Here slot 3 holds the player and client 2 owns it, so the
// index to pass is 2, not 3.
TEST(ClientSessionHooks, ThePlayerOfAClientIsTheSlotItsKeysOwnerNames) {
    struct Case {
        std::string name;
        std::int32_t client;
        bool network_game;
        bool hosting;
        std::uint32_t player;
        // Shows where the search stops: 0 means the request was turned down before the first slot,
        // 4 means every slot was tried.
        std::size_t slots_asked;
    };
    const Case cases[] = {
        {"owner 2 offline", 2, false, false, kPlayer, 4},
        {"owner 2 on the host", 2, true, true, kPlayer, 4},
        {"on a client console", 2, true, false, 0, 0},
        {"negative index", -1, false, false, 0, 0},
        {"index 5 tries all four", 5, false, false, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory m;
        StubHost host;
        one_player(m, host);
        m.write(kNetworkGame, 1, c.network_game ? 1 : 0);
        m.write(kHosting, 1, c.hosting ? 1 : 0);
        EXPECT_EQ(tovik::lan::player_of_client(m, host, c.client), c.player);
        EXPECT_EQ(calls_to(host, kPlayerOfSlot).size(), c.slots_asked);
    }
}

TEST(ClientSessionHooks, AClientsNpcActivationGoesThroughItsPlayer) {
    LevelLoadMemory m;
    StubHost host;
    one_player(m, host);
    one_npc(m);
    // Two calls result: class entry +100 with 0xFFFFFFFF, then 0x157800 with the controller and
    // the player that client 2 stands for.
    tovik::lan::npc_client_activate(m, host, kNpc, 2);
    EXPECT_EQ(calls_to(host, 0x00200100), (std::vector<RecordedCall>{rc(0x00200100, {kNpc, 0xFFFFFFFF})}));
    EXPECT_EQ(calls_to(host, 0x157800), (std::vector<RecordedCall>{rc(0x157800, {kController, kPlayer})}));
    tovik::lan::npc_client_deactivate(m, host, kNpc, 2);
    EXPECT_EQ(calls_to(host, 0x1573D0), (std::vector<RecordedCall>{rc(0x1573D0, {kController, kPlayer})}));
    // The index 0xFFFFFFFF names no client. This deactivation goes to class entry +96 of the NPC
    // itself, not through a player.
    tovik::lan::npc_client_deactivate(m, host, kNpc, 0xFFFFFFFF);
    EXPECT_EQ(calls_to(host, 0x00200096), (std::vector<RecordedCall>{rc(0x00200096, {kNpc, 1})}));

    // On a client console the sub-object still hears entry 100, but nothing
    // is activated or deactivated.
    LevelLoadMemory client;
    StubHost client_host;
    one_player(client, client_host);
    one_npc(client);
    // The hosting byte stays 0, which makes this a client console, where player_of_client finds no
    // player.
    client.write(kNetworkGame, 1, 1);
    tovik::lan::npc_client_activate(client, client_host, kNpc, 2);
    tovik::lan::npc_client_deactivate(client, client_host, kNpc, 2);
    EXPECT_EQ(calls_to(client_host, 0x00200100).size(), 1u);
    EXPECT_TRUE(calls_to(client_host, 0x157800).empty());
    EXPECT_TRUE(calls_to(client_host, 0x1573D0).empty());
}

// The message carries the level at +8. With level 7 running, a message for 7 gives the hook {1, 0}
// and one for 8 gives {0, 0x4C0318}. The answer 12 is the same in both cases and equals the size
// that the packing test expects.
TEST(ClientSessionHooks, LevelInformationTellsTheGuiWhetherTheLevelsMatch) {
    for (const std::uint32_t level : {7u, 8u}) {
        SCOPED_TRACE(level);
        LevelLoadMemory m;
        m.write(tovik::lan::kRunningLevel, 4, 7);
        m.write(0x00A00008, 4, level);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
        bool busy_inside = false;
        EXPECT_EQ(tovik::lan::receive_level_info_msg(m, 0x00A00000,
                                                     [&](std::uint32_t a, std::uint32_t b) {
                                                         // Read inside the hook, since the byte is already 0
                                                         // again once the call returns.
                                                         busy_inside = m.read(kBusy, 1) == 1;
                                                         seen.emplace_back(a, b);
                                                     }),
                  12u);
        const std::pair<std::uint32_t, std::uint32_t> expected =
            level == 7 ? std::pair<std::uint32_t, std::uint32_t>{1, 0}
                       : std::pair<std::uint32_t, std::uint32_t>{0, 0x4C0318};
        EXPECT_EQ(seen, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{expected}));
        EXPECT_TRUE(busy_inside);
        EXPECT_EQ(m.read(kBusy, 1), 0u);
    }
    // The busy byte is cleared when the hook fails too.
    LevelLoadMemory m;
    EXPECT_EQ(error_of([&] {
                  tovik::lan::receive_level_info_msg(
                      m, 0x00A00000, [](std::uint32_t, std::uint32_t) {
                          // The exception has to reach the caller unchanged, with the busy byte
                          // cleared on the way.
                          throw std::runtime_error("no GUI");
                      });
              }),
              "no GUI");
    EXPECT_EQ(m.read(kBusy, 1), 0u);
}

TEST(ClientSessionHooks, TheLevelInformationPacksTwelveBytesWithItsRegistration) {
    struct Case {
        std::uint32_t size;
        std::uint32_t registration;
        std::uint32_t result;
    };
    // One row that fits exactly, one that is a byte too small, and one with room enough but no
    // place for the registration, which still counts as a failure.
    const Case cases[] = {{12, 0x00A00100, 12}, {11, 0x00A00100, 0xFFFFFFFF}, {12, 0, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        LevelLoadMemory m;
        StubHost host;
        m.write(0x00A00000 + 36, 4, 0x1234);
        m.write(tovik::lan::kLevelInfoRegistration, 4, 0x55);
        EXPECT_EQ(tovik::lan::pack_level_info_msg(m, host, 0x00A00000, 9, c.registration, c.size,
                                                  0x00A00200),
                  c.result);
        // The level moves from +36 of the object to +8 of the buffer. It depends on the size
        // alone: the row without a registration address fails, yet its level has been written.
        EXPECT_EQ(m.read(0x00A00208, 4), c.size >= 12 ? 0x1234u : 0u);
        if (c.registration != 0) {
            EXPECT_EQ(m.read(c.registration, 4), c.size >= 12 ? 0x55u : 0u);
        }
        // This call is made in all three rows, including the refused ones.
        EXPECT_EQ(calls_to(host, 0x127358), (std::vector<RecordedCall>{rc(0x127358, {0x4C0330})}));
    }
}

// Each row stops the start at a later point, and the call list shows how far it got. Only the last
// row passes every check and makes the five calls that start the game.
TEST(ClientSessionHooks, APendingLobbyGameStartsUnlessHeldOrTheLobbyEnded) {
    constexpr std::uint32_t kLobby = 0x01D31000;
    struct Case {
        std::string name;
        bool held;
        std::uint32_t lobby;
        std::uint32_t query;
        std::uint32_t state;
        std::vector<std::uint32_t> calls;
        std::uint32_t ended;
    };
    // The shared beginning once a lobby exists and the start is not held. The lobby is looked up a
    // second time before it is queried at 0x452FD0.
    const std::vector<std::uint32_t> asked{0x4294C0, 0x4294C0, 0x4536B0, 0x452FD0};
    const Case cases[] = {
        {"held", true, kLobby, 1, 0, {0x4294C0}, 0},
        {"no lobby", false, 0, 1, 0, {0x4294C0}, 0},
        {"query answers 0", false, kLobby, 0, 0, asked, 0},
        {"state 10", false, kLobby, 1, 10, asked, 1},
        {"starts", false, kLobby, 1, 3,
         {0x4294C0, 0x4294C0, 0x4536B0, 0x452FD0, 0x414790, 0x419260, 0x2CA6F0, 0x2CA640, 0x453B00},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory m;
        StubHost host;
        m.write(tovik::lan::kPendingLobbyGame, 4, 0x00A00000);
        m.write(tovik::lan::kLobbyStartHeld, 1, c.held ? 1 : 0);
        // State 10 means the lobby has ended: no game starts, and kLobbyEnded is set instead.
        m.write(kLobby + 9564, 4, c.state);
        host.handlers[0x4294C0] = [&](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return c.lobby;
        };
        host.handlers[0x452FD0] = [&](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return c.query;
        };
        // The frame hook outside a network game asks the lobby and starts.
        tovik::lan::network_frame_hook(m, host);
        std::vector<std::uint32_t> addresses;
        for (const RecordedCall& r : host.calls) addresses.push_back(r.address);
        EXPECT_EQ(addresses, c.calls);
        EXPECT_EQ(m.read(tovik::lan::kLobbyEnded, 1), c.ended);
    }
}

TEST(ClientSessionHooks, TheFrameHookRunsTheUpdateAndRefusesAQueuedThrottle) {
    LevelLoadMemory m;
    StubHost host;
    m.write(kNetworkGame, 1, 1);
    // The map's header is at 0x588024, and this word is its link to the first node. Pointing back
    // at the header makes the map empty, so the hook carries on to the clock and the update.
    m.write(0x58802C, 4, 0x588024);
    tovik::lan::network_frame_hook(m, host);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x42B1A0, {1}), rc(0x429D30, {})}));
    // Another address means a message is queued, which the hook answers with an error instead of
    // dropping the message silently.
    m.write(0x58802C, 4, 0x00A00000);
    EXPECT_EQ(error_of([&] { tovik::lan::network_frame_hook(m, host); }),
              "00472080: cNetMsgThrottle's queued messages (the map 0x00588020) are not ported");
}

}  // namespace client_session_hooks_test
