#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "play_lan_fixture.h"
#include "lan_net_received.h"
#include "python_reference.h"
#include "received_world_messages.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "lan_net_generic_messages.h"

namespace hostile_tank_peer_test {

using tovik::play_lan_test::PeerCores;
using tovik::play_lan_test::ScriptLevel;

// The records a Python peer wrote with struct, one after another.
std::vector<std::vector<std::uint8_t>> peer_records(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t at = 0; at + 2 <= all.size();) {
        const std::size_t n = all[at] | static_cast<std::size_t>(all[at + 1]) << 8;
        at += 2;
        if (at + n > all.size()) break;
        records.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(at),
                             all.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return records;
}

// A hostile peer creates a second time what the level already has under the
// tank's ID: the create is dropped with one "LAN: " line, the order for it
// finds no tank of this take, and the weather and quick chat of the same
// frame still reach the mission scripts and the HUD.
TEST(HostileTankPeer, ATankCreatedTwiceIsDroppedAndTheFrameGoesOn) {
    tovik::test::TempDir dir;
    const std::string path = (dir.path() / "records.bin").string();
    const std::string failure = tovik::test::run_python_reference(TOVIK_HOSTILE_TANK_PEER_SCRIPT, path);
    if (!failure.empty()) GTEST_SKIP() << failure;
    const auto records = peer_records(path);
    ASSERT_EQ(records.size(), 4u);

    PeerCores cores;
    ScriptLevel level;
    tovik::lan::LanNetCore& core = *cores.receiver.core;
    core.generic_messages().object_lookup = [](std::uint32_t key, bool create) -> std::uint64_t {
        return key == 40 && create ? 0x77 : 0;
    };
    for (const auto& record : records) cores.deliver(record, 0x002822F0);
    ASSERT_EQ(core.generic_messages().generic_queues().received_tanks.size(), 2u);

    std::ostringstream out;
    tovik::play::ReceivedWorldMessages context;
    context.core = &core;
    context.scripts = level.host.get();
    context.live_remote_key = [](std::uint32_t) { return false; };
    context.take_hud_removals = [] { return std::vector<tovik::play::ReceivedHudRemoval>{}; };
    context.out = &out;
    tovik::play::apply_received_world_messages(context, 11);
    const std::string text = out.str();
    const std::string dropped =
        "LAN: 00283e10: received tank ID already registered (cNetMsg ID24 for NIE 40 dropped) at "
        "frame 11\n";
    EXPECT_EQ(text.substr(0, dropped.size()), dropped);
    EXPECT_EQ(text.find("LAN: 00283e10", 1), std::string::npos) << text;
    EXPECT_EQ(text.find("LAN ID25"), std::string::npos);
    EXPECT_NE(text.find("LAN: cAtmosphericEffectMsg kind 3 accepted 1 local effect "), std::string::npos)
        << text;
    EXPECT_NE(text.find("LAN (134on3): cNetQuickChatMsg received from client 1: {2, 1} key "
                        "0x01000001: 002b1190 ticker \"cover me at the docks\" at frame 11\n"),
              std::string::npos)
        << text;
    bool shown = false;
    for (const auto& slot : level.hud.ticker_slots) shown = shown || slot.text == "cover me at the docks";
    EXPECT_TRUE(shown);
}

}  // namespace hostile_tank_peer_test
