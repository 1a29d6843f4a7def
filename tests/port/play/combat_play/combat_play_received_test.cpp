#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "error_text.h"
#include "player_buttons.h"

namespace combat_play_received_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::backpack_level::Level;
using tovik::test::linked_level::kRifle;
namespace bf = backpack_field;

constexpr std::uint32_t kNpcLanKey = 0x77;
constexpr std::uint32_t kAnnounced = 0x02000005;  // an ID made on client 1

// Client 1 in a LAN game, the session host, with every message it sends kept.
struct Lan {
    std::vector<BackpackMessage> sent;
    std::vector<std::array<std::uint32_t, 3>> netmap;
    std::vector<std::uint32_t> notices;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> inactive;
    Level v;
    explicit Lan(bool bridges = true)
        : v([this, bridges](CombatPlayConfig& c) {
              c.backpack_world->remote_object_notice = [this](std::uint32_t id) {
                  notices.push_back(id);
              };
              c.actor_of_lan_id = [](std::uint32_t key) -> std::optional<std::uint64_t> {
                  if (key == kNpcLanKey) return 1;
                  return std::nullopt;
              };
              c.backpack_notice_bridge = [this](std::uint32_t id, std::uint32_t address) {
                  inactive.emplace_back(id, address);
              };
              // Every pickup string is its own key.
              c.localization = [](std::string_view key) -> std::optional<std::string> {
                  return std::string(key);
              };
              if (!bridges) return;
              c.backpack_message_bridge = [this](const BackpackMessage& m) { sent.push_back(m); };
              c.netmap_bridge = [this](std::uint32_t id, std::uint32_t peer, std::uint32_t a) {
                  netmap.push_back({id, peer, a});
              };
              c.lan_local_index = 1;
              c.lan_byte = 1;
              c.lan_id_of = [](std::uint64_t actor) { return actor == 1 ? kNpcLanKey : 0u; };
          }) {}
    CombatPlaySession& s() { return v.s; }
    const WeaponBackpack& object(std::uint64_t n) { return v.s.backpacks().at(n).object; }
    std::uint32_t holder(std::uint64_t n) { return backpack_field_u32(object(n), bf::kHolder); }
};

// The contents of a backpack holding one rifle copy (12 reserve, 3 loaded).
std::vector<std::uint8_t> rifle_contents() {
    WeaponBackpack object;
    std::vector<WeaponBackpackEvent> events;
    WeaponBackpackHost host;
    host.boxes_unsimulated = true;
    const WeaponDatabase database = tovik::test::linked_level::link_weapons();
    WeaponBackpackOps ops{object, database, host, events};
    ops.reset(false, WeaponInventory{});
    ops.add(kRifle, 12, 3, 0);
    return write_backpack_contents(ops);
}

// Armour 50 of 100 and three empty slot records: a stream of exactly 16 bytes.
const std::vector<std::uint8_t> kArmourOnly = {3, 1, 50, 0, 100, 0, 0, 0, 0, 0, 1, 0, 0, 2, 0, 0};

// In a LAN game a peer evicts only what it holds: the oldest backpack,
// held by another peer, is passed over for the next oldest.
TEST(CombatPlayReceivedBackpacks, EvictionPassesOverAnotherPeersBackpack) {
    Lan lan;
    for (int i = 0; i < 13; ++i) {
        lan.s().make_backpack(1, false);
        lan.s().backpack_timer_stage(0.25f);
    }
    lan.s().run_backpack(
        0, [](WeaponBackpackOps& ops) { set_backpack_field_u32(ops.object, bf::kHolder, 2); });
    lan.s().make_backpack(1, false);
    EXPECT_EQ(backpack_field_f32(lan.object(0), bf::kTimer), -1.0f);
    EXPECT_EQ(backpack_field_f32(lan.object(1), bf::kTimer), 0.0f);
    EXPECT_EQ(backpack_field_u8(lan.object(1), bf::kInUse), 1);
}

TEST(CombatPlayReceivedBackpacks, AnnouncedBackpackOfAnNpc) {
    Lan lan;
    const std::vector<std::uint8_t> contents = rifle_contents();
    lan.s().receive_backpack(0, 2, kAnnounced, kNpcLanKey, contents);
    ASSERT_EQ(lan.s().backpacks().size(), 1u);
    const CombatBackpack& made = lan.s().backpacks()[0];
    EXPECT_EQ(made.owner, 1u);
    EXPECT_EQ(backpack_field_u32(made.object, bf::kObjectId), kAnnounced);
    EXPECT_EQ(backpack_field_u32(made.object, bf::kOwner), 0xA0000001u);
    EXPECT_EQ(lan.holder(0), 2u);  // the sender holds it
    EXPECT_EQ(lan.v.totals(0, kRifle), (BackpackTotals{12, 3, 15}));
    EXPECT_EQ(lan.notices, (std::vector<std::uint32_t>{kAnnounced}));
    EXPECT_EQ(lan.netmap, (std::vector<std::array<std::uint32_t, 3>>{{kAnnounced, 1, 0xB0000000}}));
    // Only its pickup box took an ID of this console's.
    EXPECT_EQ(std::count(lan.v.services.categories.begin(), lan.v.services.categories.end(), 245u),
              0);
    EXPECT_EQ(lan.s().packed_contents(0), contents);

    // Announced again with no owner: the holder word reads the byte as signed.
    lan.s().receive_backpack(0, 0xFF, kAnnounced, kNpcLanKey, contents);
    EXPECT_EQ(lan.s().backpacks().size(), 1u);
    EXPECT_EQ(lan.holder(0), 0xFFFFFFFFu);
    EXPECT_EQ(lan.v.l.frame().created_backpacks, (std::vector<std::uint64_t>{0}));

    // A body backpack made here is held by its maker and announced with its contents.
    const std::uint64_t key = lan.s().make_backpack(1, true);
    EXPECT_EQ(lan.holder(1), 1u);
    const std::uint32_t id = backpack_field_u32(lan.object(1), bf::kObjectId);
    EXPECT_EQ(id >> 24, 2u);  // client 1's IDs
    EXPECT_EQ(lan.netmap.back(), (std::array<std::uint32_t, 3>{id, 1, 0xB0000001}));
    lan.s().send_backpack_identity(1, key);
    ASSERT_EQ(lan.sent.size(), 1u);
    EXPECT_EQ(lan.sent[0],
              (BackpackMessage{0, 1, id, kNpcLanKey, 0xFFFF, lan.s().packed_contents(1)}));

    EXPECT_EQ(error_of([&] { lan.s().receive_backpack(0, 2, 0x02000009, 0x99, contents); }),
              "Combat play: 00281680: a cNetBackpackMsg target is not an actor of the session");
    Level bare;
    EXPECT_EQ(error_of([&] { bare.s.receive_backpack(0, 2, kAnnounced, kNpcLanKey, contents); }),
              "Combat play: 00281680: the remote backpack constructor is not hosted");
}

// A dead NPC's finished body backpack (the dead-state drop's last call) is
// announced to every peer with what was dropped into it, so each peer holds
// a copy under the backpack's own ID; outside a LAN game nothing is sent,
// and a LAN game without the NPC's LAN key names the missing bridge.
TEST(CombatPlayReceivedBackpacks, ADeadNpcsFinishedBackpackIsAnnouncedToEveryPeer) {
    Lan lan;
    NpcCombatLink link = lan.s().npc_combat_link(1);
    const std::uint64_t key = link.create_backpack();
    link.backpack_add_weapon(key, kRifle, 12, 3);
    EXPECT_TRUE(lan.sent.empty()) << "nothing before the backpack is finished";
    link.backpack_done(key);
    ASSERT_EQ(lan.sent.size(), 1u);
    const std::uint32_t id = backpack_field_u32(lan.object(0), bf::kObjectId);
    EXPECT_EQ(lan.sent[0], (BackpackMessage{0, 1, id, kNpcLanKey, 0xFFFF, rifle_contents()}));

    Lan solo(false);
    NpcCombatLink alone = solo.s().npc_combat_link(1);
    alone.backpack_done(alone.create_backpack());
    EXPECT_TRUE(solo.sent.empty());

    Level keyless([](CombatPlayConfig& c) {
        c.backpack_message_bridge = [](const BackpackMessage&) {};
        c.netmap_bridge = [](std::uint32_t, std::uint32_t, std::uint32_t) {};
        c.lan_local_index = 1;
        c.lan_byte = 1;
    });
    NpcCombatLink unkeyed = keyless.s.npc_combat_link(1);
    const std::uint64_t made = unkeyed.create_backpack();
    EXPECT_EQ(error_of([&] { unkeyed.backpack_done(made); }),
              "Combat play: 001a3520: the LAN backpack identity bridge is not supplied");
}

TEST(CombatPlayReceivedBackpacks, RefusedContentsChangeNothing) {
    Lan lan;
    std::vector<std::uint8_t> seventeen = kArmourOnly;
    seventeen.push_back(0);
    // A new copy is not made for a refused announcement.
    EXPECT_EQ(error_of([&] { lan.s().receive_backpack(0, 2, kAnnounced, kNpcLanKey, seventeen); }),
              "Combat play: 00281680: trailing bytes after the packed backpack contents");
    EXPECT_TRUE(lan.s().backpacks().empty());

    lan.s().receive_backpack(0, 2, kAnnounced, kNpcLanKey, rifle_contents());
    const WeaponBackpack before = lan.object(0);
    struct Case {
        std::uint8_t type;
        std::vector<std::uint8_t> contents;
        std::string error;
    };
    const std::vector<Case> cases = {
        {0, seventeen, "Combat play: 00281680: trailing bytes after the packed backpack contents"},
        {3, seventeen, "Combat play: 00281680: trailing bytes after the packed backpack contents"},
        {0, {}, "Combat play: 00281680: a cNetBackpackMsg type 0 without its packed contents"},
        {0,
         {1, 0, 0, 0, 0, 0, 0, 2, 1},
         "Weapon backpack: 002536d0: the backpack stream ends inside its contents"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] {
                      lan.s().receive_backpack(c.type, 3, kAnnounced, kAnnounced, c.contents);
                  }),
                  c.error);
        EXPECT_EQ(lan.object(0).bytes, before.bytes) << c.error;  // not even the holder
    }
    // The same sixteen bytes alone are taken.
    lan.s().receive_backpack(0, 3, kAnnounced, kNpcLanKey, kArmourOnly);
    EXPECT_EQ(backpack_field_u32(lan.object(0), bf::kArmour), 50u);
    EXPECT_EQ(lan.holder(0), 3u);
}

TEST(CombatPlayReceivedBackpacks, RequestsGrantsAndHolds) {
    Lan lan;
    lan.s().receive_backpack(0, 1, kAnnounced, kNpcLanKey, rifle_contents());  // held here
    // A handover to the holder stores the contents and nothing more.
    lan.s().receive_backpack(3, 0xFF, kAnnounced, kAnnounced, kArmourOnly);
    EXPECT_EQ(backpack_field_u32(lan.object(0), bf::kArmour), 50u);
    EXPECT_EQ(lan.holder(0), 1u);
    lan.s().receive_backpack(3, 0xFF, kAnnounced, kAnnounced, rifle_contents());
    // Client 3 asks the holder: granted to everyone, then the contents to 3.
    lan.s().receive_backpack(2, 3, kAnnounced, kAnnounced, {});
    ASSERT_EQ(lan.sent.size(), 2u);
    EXPECT_EQ(lan.sent[0], (BackpackMessage{4, 3, kAnnounced, kAnnounced, 0xFFFF, {}}));
    EXPECT_EQ(lan.sent[1],
              (BackpackMessage{3, 0xFF, kAnnounced, kAnnounced, 3, lan.s().packed_contents(0)}));
    EXPECT_EQ(lan.holder(0), 3u);
    // Client 2 asks this peer, which no longer holds it: in use, held by 3.
    lan.s().receive_backpack(2, 2, kAnnounced, kAnnounced, {});
    EXPECT_EQ(lan.sent.back(), (BackpackMessage{5, 3, kAnnounced, kAnnounced, 2, {}}));
    // A grant to another client moves the holder; one to this client does not.
    lan.s().receive_backpack(4, 2, kAnnounced, kAnnounced, {});
    EXPECT_EQ(lan.holder(0), 2u);
    lan.s().receive_backpack(4, 1, kAnnounced, kAnnounced, {});
    EXPECT_EQ(lan.holder(0), 2u);
    // In use: the holder named and a line for the frame.
    lan.s().receive_backpack(5, 4, kAnnounced, kAnnounced, {});
    EXPECT_EQ(lan.holder(0), 4u);
    const std::vector<std::string> lines = lan.v.l.frame().lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "00281680: Backpack already in use"),
              lines.end());
    // Messages for an unknown backpack do nothing.
    lan.s().receive_backpack(5, 4, 0x1234, 0x1234, {});
    lan.s().receive_backpack(1, 0xFF, 0x1234, 0x1234, {});

    Lan quiet(false);
    quiet.s().receive_backpack(0, 1, kAnnounced, kNpcLanKey, rifle_contents());
    EXPECT_EQ(error_of([&] { quiet.s().receive_backpack(2, 3, kAnnounced, kAnnounced, {}); }),
              "Combat play: 00281680: the LAN backpack authority bridge is not supplied");
}

// This peer asked client 2 for its backpack; the handover makes it the
// holder and runs the player's touch at once with the player's button state.
TEST(CombatPlayReceivedBackpacks, AHandoverToThisPeerRunsThePlayersTouch) {
    for (const bool take_all : {true, false}) {
        Lan lan;
        lan.s().receive_backpack(0, 2, kAnnounced, kNpcLanKey, kArmourOnly);
        EXPECT_EQ(lan.holder(0), 2u);
        PlayerButtonState& buttons = lan.v.l.world.actor(0).button_state();
        buttons.pickup_pending = take_all ? 1 : 0;
        buttons.use_flag = 0;  // no menu
        lan.s().receive_backpack(3, 0xFF, kAnnounced, kAnnounced, rifle_contents());
        EXPECT_EQ(lan.holder(0), 1u);
        const WeaponInventory& player = lan.s().player_inventory();
        const bool has_rifle =
            std::any_of(player.slots.begin(), player.slots.end(),
                        [](const WeaponSlot& slot) { return slot.weapon_id == kRifle; });
        EXPECT_EQ(has_rifle, take_all);
        if (take_all) {
            // Emptied by the take, the body backpack went, and its new
            // holder told the peers.
            EXPECT_FALSE(lan.s().live_backpack_of_object(kAnnounced));
            EXPECT_EQ(
                lan.sent,
                (std::vector<BackpackMessage>{{1, 0xFF, kAnnounced, kAnnounced, 0xFFFF, {}}}));
            continue;
        }
        EXPECT_TRUE(lan.sent.empty());
        // The touch asked for nothing: the backpack stays in use here.
        EXPECT_EQ(backpack_field_u8(lan.object(0), bf::kInUse), 1);
        EXPECT_EQ(lan.v.totals(0, kRifle), (BackpackTotals{12, 3, 15}));
        // A handover that comes back to the holder stores the contents only.
        lan.s().receive_backpack(3, 0xFF, kAnnounced, kAnnounced, kArmourOnly);
        EXPECT_EQ(backpack_field_u32(lan.object(0), bf::kArmour), 50u);
        EXPECT_EQ(lan.holder(0), 1u);
    }
}

TEST(CombatPlayReceivedBackpacks, RemovalAndReleaseOfALeavingClient) {
    Lan lan;
    for (std::uint32_t i = 0; i < 5; ++i)
        lan.s().receive_backpack(0, i < 4 ? 3 : 2, kAnnounced + i, kNpcLanKey, rifle_contents());
    // Stolen weapons stay out of the holder rule.
    lan.s().run_backpack(
        1, [](WeaponBackpackOps& ops) { set_backpack_field_u8(ops.object, bf::kLocalOnly, 1); });
    EXPECT_EQ(lan.s().release_backpack_holds(3), 3u);
    const std::vector<std::uint32_t> holders = {0, 3, 0, 0, 2};
    for (std::uint64_t n = 0; n < 5; ++n) EXPECT_EQ(lan.holder(n), holders[n]) << n;
    EXPECT_EQ(lan.s().release_backpack_holds(3), 0u);

    // A removal starts the timer and takes the box away.
    ASSERT_NE(backpack_field_u32(lan.object(4), bf::kBox), 0u);
    lan.s().receive_backpack(1, 0xFF, kAnnounced + 4, kAnnounced + 4, {});
    EXPECT_EQ(backpack_field_f32(lan.object(4), bf::kTimer), 0.0f);
    EXPECT_EQ(backpack_field_u32(lan.object(4), bf::kBox), 0u);
    EXPECT_FALSE(lan.s().backpacks()[4].box);
    // Its box going makes the networked backpack inactive, and the LAN is told;
    // so does the destroy once its timer runs out.
    using Notice = std::pair<std::uint32_t, std::uint32_t>;
    EXPECT_EQ(lan.inactive, (std::vector<Notice>{{kAnnounced + 4, 0xB0000004u}}));
    lan.s().backpack_timer_stage(3.5f);
    EXPECT_EQ(lan.s().backpacks()[4].destroyed, 1);
    EXPECT_EQ(lan.inactive.size(), 2u);
    EXPECT_EQ(lan.inactive.back(), (Notice{kAnnounced + 4, 0xB0000004u}));

    Level bare;
    EXPECT_EQ(bare.s.release_backpack_holds(3), 0u);
}

// Only the holder of a shared backpack tells the peers it went.
TEST(CombatPlayReceivedBackpacks, TheHoldersDestroyAnnouncesTheRemoval) {
    Lan lan;
    const std::uint8_t holders[] = {1, 2, 1};  // this peer is client 1
    for (std::uint32_t i = 0; i < 3; ++i)
        lan.s().receive_backpack(0, holders[i], kAnnounced + i, kNpcLanKey, rifle_contents());
    lan.s().run_backpack(
        2, [](WeaponBackpackOps& ops) { set_backpack_field_u8(ops.object, bf::kLocalOnly, 1); });
    for (std::uint32_t i = 0; i < 3; ++i)
        lan.s().receive_backpack(1, 0xFF, kAnnounced + i, kAnnounced + i, {});
    lan.s().backpack_timer_stage(3.5f);
    for (std::uint64_t n = 0; n < 3; ++n) EXPECT_EQ(lan.s().backpacks()[n].destroyed, 1) << n;
    EXPECT_EQ(lan.sent,
              (std::vector<BackpackMessage>{{1, 0xFF, kAnnounced, kAnnounced, 0xFFFF, {}}}));
}

}  // namespace combat_play_received_test
