// Two consoles in one process over the loopback network, each with the
// whole translated network library: what the host's play publishes of its
// local player (placement, health, inventory snapshot, floor) reaches the
// joiner's replica of the host's human.
#include "lan_core_fixture.h"
#include "lan_loopback_network.h"
#include "lan_net_core.h"
#include "lan_net_received.h"
#include "lan_net_library.h"
#include "lan_transport.h"
#include "player_state.h"
#include "weapon_inventory.h"
#include "lan_net_humans.h"
#include "lan_net_journal.h"
#include "lan_net_object_manager.h"
#include "lan_net_system_messages.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace lan_local_player_loopback_test {

namespace lan = tovik::lan;
using lan::LanNetCore;

constexpr std::uint32_t kHostAddress = 0x7F000001u;
constexpr std::uint16_t kPort = 47600;
constexpr std::uint32_t kPlayer = 0x01D40000;
constexpr std::uint32_t kStateRecordWord = 13700;
constexpr int kFrameLimit = 40000;

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

// A console's session start waits on its network updates for the other
// console's answers, which in the other process come from its own start. In
// one process, each update of a starting console runs the other console's
// start the first time, and one update of the other console after that; the
// other console's updates run the first one's the same way, one level deep.
std::map<const tovik::LevelLoadHost*, LanNetCore*> partner;
std::set<const tovik::LevelLoadHost*> pumping;
std::set<const LanNetCore*> start_wanted;
std::shared_ptr<std::uint64_t> shared_clock;
lan::TranslatedRoutineRun real_update = nullptr;
std::uint32_t update_beside_partner(tovik::LevelLoadMemory& m, tovik::LevelLoadHost& h,
                                    std::span<const std::uint32_t> words) {
    const std::uint32_t result = real_update(m, h, words);
    ++*shared_clock;
    const auto other = partner.find(&h);
    if (other == partner.end() || pumping.contains(&h)) return result;
    pumping.insert(&h);
    try {
        LanNetCore& o = *other->second;
        const std::vector<std::uint32_t> none;
        o.call(o.memory, start_wanted.erase(&o) != 0 ? 0x0042A1B0 : 0x00429D30, none);
    } catch (...) {
        pumping.erase(&h);
        throw;
    }
    pumping.erase(&h);
    return result;
}

// A player holding weapons 5, 7 and 9 in slots 0 to 2, `held` in hand.
tovik::WeaponInventory carrying(std::uint8_t held) {
    tovik::WeaponInventory inv;
    const std::int32_t weapons[] = {5, 7, 9};
    for (std::uint32_t s = 0; s < 3; ++s) {
        inv.slots[s].weapon_id = weapons[s];
        inv.slots[s].loaded = 10;
    }
    inv.active_slot = held;
    inv.last_slot = 6;
    return inv;
}

struct Console {
    std::unique_ptr<lan::LanTransport> transport;
    std::unique_ptr<LanNetCore> core;
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args = {}) {
        return core->call(core->memory, address, args);
    }
};

class LocalPlayerOverLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        host.transport = lan::test::loopback_transport(*network, kHostAddress, "Host", now);
        joiner.transport = lan::test::loopback_transport(*network, kHostAddress + 1, "Joiner", now);
        ASSERT_TRUE(host.transport->host(kPort));
        ASSERT_TRUE(joiner.transport->join({kHostAddress, kPort}));
        for (int i = 0; i < 200 && joiner.transport->state() !=
                                       static_cast<std::uint32_t>(lan::LanTransportState::joined);
             ++i) {
            ++*now;
            host.transport->poll({});
            joiner.transport->poll({});
        }
        ASSERT_EQ(joiner.transport->state(), static_cast<std::uint32_t>(lan::LanTransportState::joined));
        real_update = lan::find_translated_routine("tovik::lan::network_update");
        ASSERT_NE(real_update, nullptr);
        shared_clock = now;
        for (Console* c : {&host, &joiner}) {
            c->core = std::make_unique<LanNetCore>(*c->transport, [n = now] { return *n; },
                                                   c == &host, lan::lan_net_library());
            c->core->bind_routine("tovik::lan::network_update", update_beside_partner);
            c->transport->set_join_gate([] { return true; });
            // The play's appearance codec: some compact bytes of each player.
            c->core->humans().appearance_file_list = [](std::span<const std::uint8_t>) {
                std::vector<std::uint8_t> bytes(1024);
                for (std::size_t i = 0; i < bytes.size(); ++i)
                    bytes[i] = static_cast<std::uint8_t>((i * 7 + 3) & 0xFF);
                return bytes;
            };
        }
    }
    void TearDown() override {
        partner.clear();
        start_wanted.clear();
        shared_clock.reset();
    }
    // One frame of both consoles: 5 ms of network time, then the frame's
    // human updates.
    void frame() {
        *now += 5;
        for (Console* c : {&host, &joiner}) {
            c->core->network_tick(5.0);
            c->core->humans().sync_human_states();
        }
    }
    bool until(const std::function<bool()>& condition) {
        for (int i = 0; i < kFrameLimit; ++i) {
            if (condition()) return true;
            frame();
        }
        return condition();
    }
    // What a console's play does with its player each frame: it replays
    // the events received (here it only takes them), then publishes.
    void publish(Console& c, float health, std::uint8_t held) {
        c.core->journal().take_remote_human_lifecycle();
        const std::array<std::array<float, 3>, 3> rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        c.core->humans().publish_local_player({12.0f, 13.0f, 14.0f}, rotation, health, std::nullopt);
        EXPECT_TRUE(c.core->humans().publish_local_inventory(carrying(held)));
        c.core->humans().publish_local_floor(std::nullopt);
    }

    std::shared_ptr<std::uint64_t> now = std::make_shared<std::uint64_t>(10000);
    std::shared_ptr<lan::LanLoopbackNetwork> network =
        std::make_shared<lan::LanLoopbackNetwork>([n = now] { return *n; }, 1);
    Console host;
    Console joiner;
};

TEST_F(LocalPlayerOverLoopback, TheHostsPublishedPlayerReachesTheJoinersReplica) {
    for (Console* c : {&host, &joiner}) c->call(0x0042A770);
    ASSERT_TRUE(until([&] {
        return !host.transport->connected_peers().empty() &&
               !joiner.transport->connected_peers().empty();
    }));
    // Both consoles start their session, each answering the other.
    partner = {{host.core.get(), joiner.core.get()}, {joiner.core.get(), host.core.get()}};
    start_wanted = {joiner.core.get()};
    host.call(0x0042A1B0);
    partner.clear();
    for (Console* c : {&host, &joiner}) {
        ASSERT_EQ(c->core->memory.read(0x005724B0, 1), 10u) << (c == &host ? "host" : "joiner");
        c->call(0x0042A770);
        // The NPC ownership tables are no part of this test.
        c->core->memory.write(0x00582778, 1, 1);
    }
    for (Console* c : {&host, &joiner}) {
        publish(*c, 100.0f, 0);
        c->call(0x0042B0C0);
        // This console controls its player and publishes its state record.
        c->core->memory.write(kPlayer + 20, 1, 1);
        const LanNetCore::StackFrame frame(*c->core, 0x1000);
        lan::create_net_human(c->core->memory, *c->core, c->core->object_manager().local_player_key(), frame.top());
    }
    ASSERT_TRUE(until([&] {
        return host.core->memory.read(kPlayer + kStateRecordWord, 4) != 0 &&
               joiner.core->memory.read(kPlayer + kStateRecordWord, 4) != 0;
    }));
    // The host's human appears on the joiner.
    const std::uint32_t host_key = host.core->object_manager().local_player_key();
    const auto human = [&]() -> std::optional<tovik::lan::RemoteHuman> {
        for (const tovik::lan::RemoteHuman& h : joiner.core->humans().remote_humans)
            if (h.key == host_key) return h;
        return std::nullopt;
    };
    ASSERT_TRUE(until([&] { return human().has_value(); }));
    const std::uint32_t block = human()->block;
    tovik::LevelLoadMemory& m = joiner.core->memory;
    const std::uint32_t replica = m.read(block + 0x3524, 4);
    ASSERT_NE(replica, 0u);

    // The host's play publishes 55 health and weapon 9 in hand. The
    // joiner's copy of the host's state record takes both, its human's
    // block the health, and its play hears that the human holds 9.
    const std::uint32_t record = m.read(block + kStateRecordWord, 4);
    std::optional<tovik::lan::HeldItemChange> held;
    const auto joiner_sees = [&] {
        for (const tovik::lan::HeldItemChange& c : joiner.core->humans().take_held_item_changes())
            if (c.key == host_key && c.item == 9) held = c;
        return m.read(block + 0x40, 4) == bits(55.0f) && record != 0 &&
               m.read(record + 34, 2) == 9 && held.has_value();
    };
    ASSERT_TRUE(until([&] {
        publish(host, 55.0f, 2);
        return joiner_sees();
    })) << "health " << std::bit_cast<float>(m.read(block + 0x40, 4)) << " record item "
        << (record != 0 ? m.read(record + 34, 2) : 0) << " held change " << held.has_value();
    EXPECT_EQ(held->block, block);
    EXPECT_EQ(held->token, joiner.core->object_manager().incarnations.at(host_key));
    // The weapon the owner's state record names is forced on its mirror.
    EXPECT_TRUE(held->forced);
    // The joiner's play gives its actor of the host's human the weapon and
    // publishes that actor's inventory into the replica.
    joiner.core->journal().take_remote_human_lifecycle();
    ASSERT_TRUE(joiner.core->humans().publish_remote_inventory(host_key, held->token, carrying(2)));
    EXPECT_EQ(m.read(replica + 0x84, 1), 2u);
    EXPECT_EQ(m.read(replica + 8 + 16 * 2, 4), 9u);
    // The host's own block carries what it published.
    EXPECT_EQ(host.core->memory.read(kPlayer + 0x40, 4), bits(55.0f));
    EXPECT_EQ(host.core->memory.read(0x01D43C00 + 0x84, 1), 2u);
    EXPECT_EQ(host.core->memory.read(0x01D43640, 4), bits(12.0f));

    // The host's player steps onto a level object both consoles have: the
    // floor it publishes goes out with its player's next locomotion (the
    // frame's player step, 0x1770f0), and the joiner's record of the host's
    // human names the same object.
    constexpr std::uint32_t kFloorKey = 0x00000123;
    for (Console* c : {&host, &joiner})
        c->core->object_manager().placed_object_lookup = [](std::uint32_t key) -> std::optional<lan::PlacedObjectRecord> {
            if (key != kFloorKey) return std::nullopt;
            return lan::PlacedObjectRecord{key, {}};
        };
    tovik::lan::LocalFloor floor;
    floor.key = kFloorKey;
    floor.placement.key = kFloorKey;
    const std::array<std::uint32_t, 4> plane{0, bits(1.0f), 0, bits(-2.0f)};
    const auto stands_on_floor = [&] {
        for (const tovik::lan::RemoteLocomotion& r : joiner.core->system_messages().locomotion_records)
            if (r.key == host_key && r.object_key == kFloorKey) return true;
        return false;
    };
    ASSERT_TRUE(until([&] {
        publish(host, 55.0f, 2);
        host.core->humans().publish_local_player({12.0f, 13.0f, 14.0f}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                        55.0f, plane);
        host.core->humans().publish_local_floor(floor);
        host.call(0x001770F0, {0x01D43700, 0x3C888889});
        return stands_on_floor();
    }));
    EXPECT_EQ(host.core->memory.read(0x01D44080, 4), host.core->object_manager().floor_mirrors.at(kFloorKey));

    // The joiner's own player reached the host the same way.
    const std::uint32_t joiner_key = joiner.core->object_manager().local_player_key();
    bool joiner_listed = false;
    for (const tovik::lan::RemoteHuman& h : host.core->humans().remote_humans)
        joiner_listed = joiner_listed || h.key == joiner_key;
    EXPECT_TRUE(joiner_listed);
}

}  // namespace lan_local_player_loopback_test
