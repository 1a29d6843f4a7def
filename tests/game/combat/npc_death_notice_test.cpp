/*
 * Puts an NPC's death through its steps and checks what is reported, counted, dropped and removed,
 * with lambdas standing in for the game. The fixtures Death and Drop tie the routines to their own
 * members; a test changes a fact or two, makes the call, then compares the event list, the log of
 * host calls and the state left behind. Because the lambdas capture the fixture's address, a
 * fixture is built in place and not copied. Host services set to null show which paths need them,
 * by the exact error text. The later tests cover the per-level counters, corpse removal and the
 * awareness list.
 */
#include "npc_death_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace npc_death_notice_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kDead = 0x100004;
constexpr std::uint64_t kKiller = 0x100000;

// A dead gunner holding weapon 3 (full-automatic, one clip of 30) in slot 0,
// its AI component armed for a death burst, and a host that records what it
// is asked.
struct Death {
    test::WeaponRecords w{5};
    WeaponInventory inventory;
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> inventory_events;
    // Built from the members above, so it has to stay declared after them: C++ initializes members
    // in declaration order. The tests read d.inventory after the run because ops works on that
    // very object.
    WeaponInventoryOps ops{inventory, w.database, inventory_host, inventory_events};

    std::int32_t count_word = 6;
    float timer = 0.0f;
    float delay = 2.7f;
    std::uint8_t flags = 0x07;
    std::int32_t target_word = 99, remaining = 0, delay_frames = 0;
    // Bound to the seven variables above and not to their values at construction: a case may still
    // set d.count_word afterwards, and the test reads d.target_word for what the run wrote. Like
    // ops, it must come after what it is bound to.
    NpcDeathFireFields component{count_word,  timer,     delay,       flags,
                                 target_word, remaining, delay_frames};

    std::vector<NpcAwarenessEntry> awareness{NpcAwarenessEntry{}, NpcAwarenessEntry{}};
    AgentStatistics statistics;
    NpcDeathNoticeHost host;
    // The bytes are cause 0 and kind 10, in that order. The key is the killer's handle, and the
    // second expected event, ev(1, 10, kKiller), carries both the kind and that handle.
    ActorDeathNotice notice{0, kKiller, {0, 10}};
    std::vector<std::string> calls;
    std::vector<NpcDeathNoticeEvent> events;

    Death() {
        w.i32(3, weapon_field::kClip, 30)
            .i32(3, weapon_field::kClips, 1)
            .u8(3, weapon_field::kFullAuto, 1);
        inventory.slots[0] = {1, 3, 0, 0};
        inventory.active_slot = 0;
        host.actor = kDead;
        host.present = 1;
        host.secondary_a = 2;
        host.secondary_b = 3;
        host.may_fire = 1;
        host.killer = [this](std::uint64_t) {
            calls.push_back("killer");
            // The first flag lets the killer's kills count at all; the second sends them to the
            // local statistics, not to remote_statistics. Later tests clear one of them at a time.
            return std::optional<NpcKillerView>({1, 1});
        };
        host.killer_hostile = [](std::uint64_t) { return false; };
        host.statistics = &statistics;
        // As a fraction of 2^31, 0x40000000 is 0.5, so the share of ammunition is fixed at 0.05 +
        // 0.25 x 0.5 = 0.175.
        host.random = [] { return 0x40000000; };  // one half
        host.remove_from_think_list = [this] {
            calls.push_back("think list");
            // The result comes back as the value of event 6, here ev(6, 1).
            return 1;
        };
        host.append_to_dead_list = [this] { calls.push_back("dead list"); };
    }
    void run() { npc_death_notice(component, awareness, ops, notice, host, events); }
};

NpcDeathNoticeEvent ev(std::uint8_t kind, std::uint32_t value = 0, std::uint64_t object = 0) {
    return {kind, value, object};
}

TEST(NpcDeathNotice, AFriendlyKillOfAnArmedNpcRunsEveryStepInOrder) {
    Death d;
    // Word 25 is the level's own copy of counter 7, kept at 7 + 18. Two earlier friendly kills
    // make the code in event 3 a 15; with none it would be 12.
    d.statistics.words[25] = 2;  // two friendly kills this level before this one
    d.run();
    // Kind 2 names a counter that goes up (0, 7 and 3), kind 3 the code for a friendly kill and
    // kind 4 the shots of the death burst. Kind 6 gives the result of leaving the think list, and
    // kind 7 follows when the body joins the dead list.
    EXPECT_EQ(d.events, (std::vector<NpcDeathNoticeEvent>{
                            ev(0, 0, kDead), ev(1, 10, kKiller), ev(2, 0), ev(2, 7),
                            ev(3, 15, kKiller), ev(2, 3), ev(4, 6), ev(5), ev(6, 1), ev(7)}));
    EXPECT_EQ(d.statistics.value(0), 1u);
    EXPECT_EQ(d.statistics.value(7), 1u);
    EXPECT_EQ(d.statistics.value(3), 1u);
    // The burst overwrites the 99 with -1, takes its six shots from count_word and cuts the delay
    // of 2.7 down to 2 whole frames.
    EXPECT_EQ(d.target_word, -1);
    EXPECT_EQ(d.remaining, 6);
    EXPECT_EQ(d.delay_frames, 2);
    EXPECT_TRUE(d.awareness.empty());
    EXPECT_EQ(d.inventory.slots[0].loaded, 5);  // 30 x (0.05 + 0.25 x 0.5), toward zero
    EXPECT_EQ(d.calls, (std::vector<std::string>{"killer", "think list", "dead list"}));

    Death bounded;
    // With bounds of {1, 1} from the host the gun gets its full 30 rounds instead of 5, so these
    // bounds take the place of the default share.
    bounded.host.ammo_bounds = [] { return std::array<float, 2>{1.0f, 1.0f}; };
    bounded.run();
    EXPECT_EQ(bounded.inventory.slots[0].loaded, 30);
}

TEST(NpcDeathNotice, WhereTheBodyGoesDependsOnPresenceAndPickup) {
    Death none;  // no actor: nothing at all
    none.host.actor.reset();
    none.run();
    EXPECT_TRUE(none.events.empty());
    EXPECT_TRUE(none.calls.empty());
    // Two entries left and no round loaded show that the run stops before it touches either the
    // awareness list or the gun.
    EXPECT_EQ(none.awareness.size(), 2u);
    EXPECT_EQ(none.inventory.slots[0].loaded, 0);

    Death lying;  // a present, pickupable body stays in the think list
    lying.host.pickupable = 1;
    lying.run();
    ASSERT_FALSE(lying.events.empty());
    EXPECT_EQ(lying.events.back(), ev(5));
    EXPECT_EQ(lying.calls, (std::vector<std::string>{"killer"}));

    Death gone;  // an absent body leaves the think list but is never listed dead
    gone.host.present = 0;
    gone.host.pickupable = 1;
    // The 3 must turn up as the value of event 6. With the dead-list service null, the run can
    // only succeed if this path does not need it, and ending on kind 6 instead of 7 says the same.
    gone.host.remove_from_think_list = [] { return 3; };
    gone.host.append_to_dead_list = nullptr;
    gone.run();
    EXPECT_EQ(gone.events.back(), ev(6, 3));
}

// Each case spoils one condition of a fixture that would otherwise fire six shots. Event 4 must
// then be missing, and target_word must keep its 99, which a burst would have replaced by -1.
TEST(NpcDeathNotice, TheDeathBurstNeedsEveryCondition) {
    struct Case {
        const char* name;
        void (*change)(Death&);
    };
    // The fixture's flags are 0x07, so 0x03 loses only bit 2 and 0x06 only bit 0. A full-automatic
    // byte of 2 fails although it is not zero: the test is for 1, not for any set value.
    const Case cases[] = {
        {"no count", [](Death& d) { d.count_word = 0; }},
        {"timer running", [](Death& d) { d.timer = 0.1f; }},
        {"flag bit 2 clear", [](Death& d) { d.flags = 0x03; }},
        {"flag bit 0 clear", [](Death& d) { d.flags = 0x06; }},
        {"not full-automatic", [](Death& d) { d.w.u8(3, weapon_field::kFullAuto, 2); }},
        {"nothing held", [](Death& d) { d.inventory.active_slot = kNoSlot; }},
        {"may not fire", [](Death& d) { d.host.may_fire = 0; }},
        {"first hand cannot fire", [](Death& d) { d.host.secondary_a = 0; }},
        {"second hand cannot fire", [](Death& d) { d.host.secondary_b = 7; }},
    };
    for (const Case& c : cases) {
        Death d;
        c.change(d);
        d.run();
        for (const NpcDeathNoticeEvent& e : d.events) EXPECT_NE(e.kind, 4) << c.name;
        EXPECT_EQ(d.target_word, 99) << c.name;
        EXPECT_EQ(d.remaining, 0) << c.name;
    }

    Death far;
    // The largest signed 32-bit number is 2147483647, so 3.0e9 cannot become a frame count. The
    // run fails at the burst, after the kill has been reported: kinds 0, 1, 2, 2, 3 and 2 make the
    // six events, and no 4 follows.
    far.delay = 3.0e9f;
    EXPECT_EQ(error_of([&] { far.run(); }), "NPC death notice: a delay outside the cvt.w.s range");
    EXPECT_EQ(far.events.size(), 6u);  // what was reported before stays
}

TEST(NpcDeathNotice, KillStatisticsByKillerAndDeathKind) {
    struct Case {
        std::uint8_t cause, kind, kind_4_counts;
        bool hostile;
        std::uint32_t level_friendly_kills;
        std::vector<NpcDeathNoticeEvent> events;
    };
    // Counter 0 goes up in each row. For hostile NPCs kind 2 adds counter 4, kind 4 does so only
    // with kind_4_counts set, kind 9 adds counter 1, and cause 2 adds counter 2 but not together
    // with kind 5. A friendly kill adds counter 7 and a code chosen by the friendly kills already
    // made this level: 12 for none, 14 for one, 17 for three and 16 for four. The codes do not
    // rise in step with the kills.
    const Case cases[] = {
        {0, 2, 0, true, 0, {ev(2, 0), ev(2, 4)}},
        {0, 4, 1, true, 0, {ev(2, 0), ev(2, 4)}},
        {0, 4, 0, true, 0, {ev(2, 0)}},
        {2, 5, 0, true, 0, {ev(2, 0)}},
        {0, 9, 0, true, 0, {ev(2, 0), ev(2, 1)}},
        {2, 0, 0, true, 0, {ev(2, 0), ev(2, 2)}},
        {1, 0, 0, true, 0, {ev(2, 0)}},
        {0, 0, 0, false, 0, {ev(2, 0), ev(2, 7), ev(3, 12, kKiller)}},
        {0, 0, 0, false, 1, {ev(2, 0), ev(2, 7), ev(3, 14, kKiller)}},
        {0, 0, 0, false, 3, {ev(2, 0), ev(2, 7), ev(3, 17, kKiller)}},
        {0, 0, 0, false, 4, {ev(2, 0), ev(2, 7), ev(3, 16, kKiller)}},
    };
    for (const Case& c : cases) {
        Death d;
        d.notice.bytes = {c.cause, c.kind};
        d.host.kind_4_counts = c.kind_4_counts;
        d.host.killer_hostile = [&c](std::uint64_t) { return c.hostile; };
        d.statistics.words[25] = c.level_friendly_kills;
        // Called directly, without run(), so the lists hold the events of the kill count and
        // nothing from the steps around it.
        count_npc_kill(d.notice, d.host, d.events);
        EXPECT_EQ(d.events, c.events) << int(c.cause) << " " << int(c.kind);
    }
}

TEST(NpcDeathNotice, KillersThatDoNotCountLocallyAndMissingServices) {
    Death unknown;  // no killer handle: the killer is never asked
    unknown.notice.key = 0;
    count_npc_kill(unknown.notice, unknown.host, unknown.events);
    EXPECT_TRUE(unknown.events.empty());
    EXPECT_TRUE(unknown.calls.empty());

    Death uncounted;
    // With the first flag clear not even counter 0 goes up, although the second flag still marks
    // the killer as local.
    uncounted.host.killer = [](std::uint64_t) { return std::optional<NpcKillerView>({0, 1}); };
    count_npc_kill(uncounted.notice, uncounted.host, uncounted.events);
    EXPECT_TRUE(uncounted.events.empty());

    Death remote;
    remote.host.killer = [](std::uint64_t) { return std::optional<NpcKillerView>({1, 0}); };
    // A kill by a remote killer must not need the local record, so the call has to succeed without
    // one.
    remote.host.statistics = nullptr;
    std::vector<std::uint64_t> sent;
    remote.host.remote_statistics = [&](std::uint64_t a, std::uint64_t k, std::uint8_t kind,
                                        std::uint8_t cause) {
        sent = {a, k, kind, cause};
    };
    // The notice stores cause before kind, while the service takes kind before cause: {2, 9} has
    // to arrive as 9, 2. Both are std::uint8_t, so a swap would compile without a word.
    remote.notice.bytes = {2, 9};
    count_npc_kill(remote.notice, remote.host, remote.events);
    EXPECT_EQ(sent, (std::vector<std::uint64_t>{kDead, kKiller, 9, 2}));
    EXPECT_TRUE(remote.events.empty());
    remote.host.remote_statistics = nullptr;
    EXPECT_EQ(error_of([&] { count_npc_kill(remote.notice, remote.host, remote.events); }),
              "NPC death notice 0014f680: host remote_statistics required");

    Death no_record;
    // The fixture's killer is a local one, so here the missing record is an error and the kill is
    // not silently dropped.
    no_record.host.statistics = nullptr;
    EXPECT_EQ(error_of([&] { no_record.run(); }),
              "NPC death notice 0014f680: the agent record's statistics (001314f0(004ffb50, -1)) "
              "are not supplied");

    Death no_random;
    no_random.host.random = nullptr;
    EXPECT_EQ(error_of([&] { no_random.run(); }),
              "NPC death notice 0014f680: host random required");
    // The random draw for the gun's rounds comes before the awareness list is emptied, so after
    // this failure both entries are still there.
    EXPECT_EQ(no_random.awareness.size(), 2u);

    Death no_list;
    no_list.host.remove_from_think_list = nullptr;
    EXPECT_EQ(error_of([&] { no_list.run(); }),
              "NPC death notice 0014f680: host remove_from_think_list required");
}

// A dead NPC with droppable weapons 1 (slot 2) and 2 (slot 4) and the
// undroppable weapon 4 (slot 0); a host that records the backpack's contents.
struct Drop {
    test::WeaponRecords w{5};
    WeaponInventory inventory;
    WeaponInventoryHost inventory_host;
    std::vector<WeaponInventoryEvent> inventory_events;
    WeaponInventoryOps ops{inventory, w.database, inventory_host, inventory_events};
    DeadStateDropFacts facts;
    DeadStateDropHost host;
    std::vector<std::string> calls;

    Drop() {
        w.u8(1, weapon_field::kDroppable, 1).u8(2, weapon_field::kDroppable, 1);
        // After its first field a slot holds the weapon id, the loaded rounds and the reserve. The
        // backpack takes the last two the other way round: slot 2 with 5 loaded and 20 in reserve
        // is logged as "20 5".
        inventory.slots[0] = {1, 4, 3, 3};
        inventory.slots[2] = {1, 1, 5, 20};
        inventory.slots[4] = {1, 2, 0, 8};
        facts.controlled = 1;
        facts.armour = {50, 100};
        host.items_3528 = [this](const WeaponInventory&, const WeaponDatabase&,
                                 const DeadStateDropFacts&) {
            // Logged so that a test can tell whether the item test was asked at all; it is not
            // when something else already calls for a backpack.
            calls.push_back("items");
            return true;
        };
        host.create_backpack = [this] {
            calls.push_back("backpack");
            return std::uint64_t{77};
        };
        host.add_weapon = [this](std::uint64_t b, std::int32_t id, std::int32_t reserve,
                                 std::int32_t loaded) {
            calls.push_back("weapon " + std::to_string(b) + " " + std::to_string(id) + " " +
                            std::to_string(reserve) + " " + std::to_string(loaded));
        };
        host.add_armor = [this](std::uint64_t b, std::int32_t a, std::int32_t c) {
            calls.push_back("armour " + std::to_string(b) + " " + std::to_string(a) + " " +
                            std::to_string(c));
        };
    }
    std::optional<std::uint64_t> run() { return drop_dead_npc_items(ops, facts, host); }
};

TEST(DeadStateDrop, DroppableWeaponsMoveIntoTheBackpackFromTheLastSlotDown) {
    Drop d;
    std::uint64_t finalized = 0;
    d.host.finalizer = [&](std::uint64_t b) { finalized = b; };
    EXPECT_EQ(d.run(), std::optional<std::uint64_t>(77));
    // Weapon 2 from slot 4 goes in before weapon 1 from slot 2, and the armour comes last. There
    // is no "items" entry, because an NPC with weapons and armour drops a backpack without the
    // item test.
    EXPECT_EQ(d.calls, (std::vector<std::string>{"backpack", "weapon 77 2 8 0", "weapon 77 1 20 5",
                                                 "armour 77 50 100"}));
    EXPECT_EQ(finalized, 77u);
    EXPECT_EQ(d.inventory.slots[2].weapon_id, -1);
    EXPECT_EQ(d.inventory.slots[4].weapon_id, -1);
    EXPECT_EQ(d.inventory.slots[0].weapon_id, 4);

    Drop kept;  // keep-weapons: only the armour goes
    // Held weapons call for a backpack even when they may not go into it, so the item test is
    // again not asked. Armour of {0, 0} adds no armour call, which leaves the creation as the only
    // entry.
    kept.inventory.keep_weapons = 1;
    kept.facts.armour = {0, 0};
    EXPECT_EQ(kept.run(), std::optional<std::uint64_t>(77));
    EXPECT_EQ(kept.calls, (std::vector<std::string>{"backpack"}));
    EXPECT_EQ(kept.inventory.slots[2].weapon_id, 1);
}

TEST(DeadStateDrop, WhenNoBackpackIsLeft) {
    Drop skipped;
    skipped.facts.skip = 1;
    EXPECT_EQ(skipped.run(), std::nullopt);
    EXPECT_TRUE(skipped.calls.empty());

    Drop uncontrolled;
    uncontrolled.facts.controlled = 0;
    EXPECT_EQ(uncontrolled.run(), std::nullopt);
    EXPECT_TRUE(uncontrolled.calls.empty());

    // Empty-handed: the item test decides, unless armour or a body in the
    // world makes the drop anyway.
    struct Case {
        std::int32_t armour;
        std::uint8_t present, pickupable;
        bool items;
        std::vector<std::string> calls;
    };
    // Only the first armour number varies; the second stays at the fixture's 100, and a first
    // number of 0 gives no armour call. Being present is not enough to skip the item test: present
    // and pickupable must both be set.
    const Case cases[] = {
        {0, 0, 0, false, {"items"}},
        {0, 1, 0, false, {"items"}},
        {0, 0, 0, true, {"items", "backpack"}},
        {5, 0, 0, false, {"backpack", "armour 77 5 100"}},
        {0, 1, 1, false, {"backpack"}},
    };
    for (const Case& c : cases) {
        Drop d;
        for (WeaponSlot& slot : d.inventory.slots) slot = {};
        d.facts.armour[0] = c.armour;
        d.facts.present = c.present;
        d.facts.pickupable = c.pickupable;
        d.host.items_3528 = [&d, &c](const WeaponInventory&, const WeaponDatabase&,
                                     const DeadStateDropFacts&) {
            d.calls.push_back("items");
            return c.items;
        };
        // An expected log that ends with the item test has no backpack after it, so run() must
        // return no handle in just those cases.
        EXPECT_EQ(d.run().has_value(), c.calls.back() != "items") << c.armour;
        EXPECT_EQ(d.calls, c.calls) << c.armour << int(c.present) << int(c.pickupable);
    }

    Drop bare;
    // With no weapons and no armour, and no body set as present, the item test has to decide, so
    // leaving it out is an error.
    for (WeaponSlot& slot : bare.inventory.slots) slot = {};
    bare.facts.armour = {0, 0};
    bare.host.items_3528 = nullptr;
    EXPECT_EQ(error_of([&] { bare.run(); }),
              "AI dead-state drop 001a3520: host items_3528 required");
    Drop no_pack;
    // This NPC still has its weapons and armour, so it gets past the decision and fails only when
    // the backpack is to be made.
    no_pack.host.create_backpack = nullptr;
    EXPECT_EQ(error_of([&] { no_pack.run(); }),
              "AI dead-state drop 001a3520: host create_backpack required");
}

TEST(AgentStatistics, CountersZeroToTwelveAreBankedPerLevel) {
    AgentStatistics s;
    // Counters 0 to 12 are written twice, the second time 18 words further on: 0 also goes to 18,
    // 7 to 25 and 12 to 30. Counter 13 has no such copy, so undo_level leaves its 4 alone.
    s.add(0, 2);
    s.add(7, 1);
    s.add(12, 3);
    s.add(13, 4);
    s.add(31, 9);  // no such counter
    s.add(5, 0);   // nothing added
    s.add(5, -2);
    EXPECT_EQ(s.value(0), 2u);
    EXPECT_EQ(s.value(18), 2u);
    EXPECT_EQ(s.value(25), 1u);
    EXPECT_EQ(s.value(30), 3u);
    EXPECT_EQ(s.value(13), 4u);
    EXPECT_EQ(s.value(31), 0u);
    EXPECT_EQ(s.value(5), 0u);

    // Undoing the level takes its copy off the total, 10 - 2 = 8, and then clears the copy at 18.
    // Word 40 belongs to neither range and is cleared too.
    s.words[0] = 10;  // eight from earlier levels
    s.words[40] = 6;
    s.undo_level();
    EXPECT_EQ(s.value(0), 8u);
    EXPECT_EQ(s.value(7), 0u);
    EXPECT_EQ(s.value(13), 4u);
    EXPECT_EQ(s.value(18), 0u);
    EXPECT_EQ(s.words[40], 0u);
}

// A dead NPC's corpse 30 units from the reference point, which its AI lets
// go (bit 2), with the eye the removal measures from.
NpcCorpseView corpse_at(float x) {
    NpcCorpseView v;
    v.life_state = 3;
    v.ai_flags = 0x04;
    v.enabled = 1;
    v.present = 1;
    v.state_38 = 0;
    // The tests measure from the origin, so x by itself is the corpse's distance.
    v.corpse_words = [x] { return std::array<float, 4>{x, 0.0f, 0.0f, 1.0f}; };
    return v;
}

TEST(CorpseRemoval, WhichCorpsesMayLeaveTheWorld) {
    struct Case {
        const char* name;
        NpcCorpseView own;
        std::size_t listed;  // corpses in the dead list, the own one last
        float removal_distance;
        bool allowed;
        bool removable;
    };
    NpcCorpseView lying = corpse_at(30.0f);
    lying.pickupable = 1;
    NpcCorpseView kept = corpse_at(30.0f);
    kept.ai_flags = 0;
    // Life state 2 passes corpse_allows_removal and is turned down only by dead_npc_removable, so
    // this case expects allowed but not removable.
    NpcCorpseView dying = corpse_at(30.0f);
    dying.life_state = 2;
    NpcCorpseView near = corpse_at(19.0f);
    // For 128 a fixed 20 units takes the place of the removal distance: at 19 the corpse stays
    // even with a distance of 0, and at 25 it goes even with 1000.
    near.state_38 = 128;
    NpcCorpseView classed = corpse_at(25.0f);
    classed.state_38 = 128;
    const Case cases[] = {
        {"beyond the removal distance", corpse_at(30.0f), 1, 25.0f, true, true},
        {"within the removal distance", corpse_at(30.0f), 1, 35.0f, true, false},
        {"a present pickupable body stays", lying, 1, 0.0f, false, false},
        {"its AI keeps it", kept, 1, 0.0f, false, false},
        {"not dead yet", dying, 1, 0.0f, true, false},
        {"class 128 closer than 20", near, 1, 0.0f, true, false},
        {"class 128 beyond 20 at any distance", classed, 1, 1000.0f, true, true},
        {"the newest of five waits for the distance", corpse_at(30.0f), 5, 35.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corpse_allows_removal(c.own), c.allowed);
        // The dead list runs from oldest to newest, so the corpse under test goes in last and its
        // index is size() - 1.
        std::vector<NpcCorpseView> list(c.listed - 1, corpse_at(30.0f));
        list.push_back(c.own);
        EXPECT_EQ(dead_npc_removable(c.own, list, list.size() - 1, {0.0f, 0.0f, 0.0f, 1.0f},
                                     c.removal_distance),
                  c.removable);
    }

    // Of five corpses the oldest that may go goes at once, even 10 units away.
    std::vector<NpcCorpseView> five(5, corpse_at(10.0f));
    // Index 0 may not leave, which makes index 1 the oldest that may, and it goes although 10 is
    // within 35. Index 2 has an older candidate before it, so the distance still decides and keeps
    // it.
    five[0] = lying;
    EXPECT_TRUE(dead_npc_removable(five[1], five, 1, {0.0f, 0.0f, 0.0f, 1.0f}, 35.0f));
    EXPECT_FALSE(dead_npc_removable(five[2], five, 2, {0.0f, 0.0f, 0.0f, 1.0f}, 35.0f));

    NpcCorpseView blind = corpse_at(30.0f);
    // Even a removal distance of 0 needs the corpse's position, so an unset function is an error
    // and not a yes.
    blind.corpse_words = nullptr;
    EXPECT_EQ(error_of([&] {
                  dead_npc_removable(blind, {blind}, 0, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f);
              }),
              "NPC dead removal 00159020: the actor's eye (virtual +c0) is not hosted");
}

TEST(CorpseRemoval, StimuliFillTheAwarenessListAndReportEachCorpseOnce) {
    std::vector<NpcAwarenessEntry> awareness(1);
    awareness[0].object = 0x100007;
    awareness[0].id = 7;
    std::vector<std::uint64_t> corpses;

    // Heard 100 units away: a new entry at the front, held back for 0.2 s,
    // and a second sound changes nothing while it is.
    NpcAwarenessRecord heard;
    heard.object = 0x100001;
    heard.id = 1;
    note_npc_stimulus(awareness, heard, 4, 100.0f, corpses);
    ASSERT_EQ(awareness.size(), 2u);
    EXPECT_EQ(awareness[0].object, heard.object);
    EXPECT_EQ(awareness[0].age, -0.2f);
    EXPECT_FLOAT_EQ(awareness[0].interest, 0.2f);
    // The second sound comes from another place and from 0 units away, so if it were taken in, the
    // position or the interest would show it.
    heard.position = {5.0f, 0.0f, 0.0f, 1.0f};
    note_npc_stimulus(awareness, heard, 8, 0.0f, corpses);
    EXPECT_EQ(awareness[0].position, (NpcPoint{0.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_FLOAT_EQ(awareness[0].interest, 0.2f);

    // A body lying in the world is reported once; one taken away is not
    // noticed at all.
    NpcAwarenessRecord body;
    body.object = 0x100002;
    body.id = 2;
    body.life_state = 3;
    body.is_actor = body.enabled = body.present = body.pickupable = 1;
    note_npc_stimulus(awareness, body, 6, 0.0f, corpses);
    note_npc_stimulus(awareness, body, 6, 0.0f, corpses);
    EXPECT_EQ(corpses, (std::vector<std::uint64_t>{0x100002}));
    EXPECT_EQ(awareness.size(), 3u);
    // The copy gets a handle of its own, so it cannot be mistaken for the entry already listed;
    // only present = 0 keeps it out.
    NpcAwarenessRecord gone = body;
    gone.object = 0x100003;
    gone.present = 0;
    note_npc_stimulus(awareness, gone, 6, 0.0f, corpses);
    EXPECT_EQ(awareness.size(), 3u);
    // New entries go in at the front, so the one from the start ends up last, behind the two that
    // were added.
    EXPECT_EQ(awareness[2].object, 0x100007u);
}

}  // namespace npc_death_notice_test
