/*
 * Drives a per-frame targeting routine, two candidate picks and a bearing calculation against
 * in-memory fakes, and compares the events, state and records that come out. World answers the
 * routine's host callbacks from plain fields and Session adds the state carried between frames,
 * while Pick does the same job for the automatic and lock picks. The callbacks read those fields
 * when they are called, so a test changes a field between two calls to change the answer. Session
 * keeps its lock, timers and flags from one frame to the next, so the order of the frame calls in
 * a test is part of what it checks.
 */
#include "player_targeting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"

namespace player_targeting_test {

using namespace tovik;
using tovik::test::error_of;

// Handle of the player in the fakes. Other objects need different handles, because World keeps the
// player in the same map and Pick answers for this handle separately.
constexpr std::uint64_t kPlayer = 0x100000;
constexpr CombatMatrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

struct Thing {
    std::int32_t id = 1;
    CombatPoint position{};
    RootBytes root{1, 1, 0};
    std::int32_t subtargets = 0;
};

// The player at the origin looking along +y; objects by handle. The picks
// answer what the test sets and record what they were asked.
struct World {
    std::map<std::uint64_t, Thing> things{{kPlayer, {}}};
    std::set<std::uint64_t> blocked;
    std::uint64_t lock_answer = 0;
    std::uint64_t auto_answer = 0;
    std::uint64_t view_answer = 0;
    // The lock handed in at each request for a pick, with 0 for no lock. Tests also use its size
    // to show that a frame asked for no pick at all.
    std::vector<std::uint64_t> lock_asks;
    // Any value but -1 stands for something held in these tests; -1 means there is no current
    // item.
    std::int32_t item = 3;
    std::uint8_t hold = 0;
    std::uint8_t kind = 0;
    bool pointer = false;
    bool unlock = true;
    bool hud_changed = false;
    std::vector<TargetingRecord> records;
    PlayerTargetingHost host;

    // The callbacks capture this, so a World must stay where it was built: a copy's host would
    // still read and write the first object's fields.
    World() {
        // The lookups use at(), which throws for an unknown handle, so asking about handle 0 or an
        // object the test did not add fails loudly instead of giving a default Thing.
        host.object_id = [this](std::uint64_t o) { return things.at(o).id; };
        host.root_bytes = [this](std::uint64_t o) { return things.at(o).root; };
        host.position_e4 = [this](std::uint64_t o) { return things.at(o).position; };
        host.subtarget_count_d0 = [this](std::uint64_t o) { return things.at(o).subtargets; };
        host.player = kPlayer;
        host.actor_matrix_f4 = [] {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        };
        host.current_item = [this] { return item; };
        host.hold_class = [this] { return hold; };
        host.item_kind = [this] { return kind; };
        host.pointer_33ec = [this] { return pointer; };
        host.agent_unlock_2 = [this] { return unlock; };
        host.lock_pick = [this](std::uint64_t current) {
            lock_asks.push_back(current);
            return lock_answer;
        };
        host.auto_pick = [this](std::uint64_t) { return auto_answer; };
        // A nonzero handle means that something is in the way. The one returned is not a key of
        // things, so looking the blocker up as an object would throw.
        host.blocker = [this](std::uint64_t o, std::int32_t, bool) {
            return blocked.count(o) ? std::uint64_t{0xB0000001} : std::uint64_t{0};
        };
        host.aim_view_pick = [this] { return view_answer; };
        // The second row is the view direction and the fourth the position, as the expected aim
        // shows: (10, 20, 30) plus 100 times (0, 0, 1) gives (10, 20, 130).
        host.camera_da0 = [] {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {10, 20, 30, 1}}};
        };
        host.hud_target_changed = [this] { return hud_changed; };
        // The two factors multiply to 0.5 * 0.75 = 0.375, the strength expected on the HUD. Both
        // are exact in binary, so the test can compare for equality.
        host.aim_update = [](std::uint64_t, std::int32_t, std::int32_t) {
            return std::array<float, 2>{0.5f, 0.75f};
        };
        host.write_record = [this](const TargetingRecord& r) { records.push_back(r); };
    }
};

struct Session {
    World world;
    TargetingState state;
    LockState lock;
    std::vector<TargetingEvent> events;
    // Returns the session's own event list, which holds the latest frame's events alone. Check it
    // before the next call, as the reference then shows the new frame.
    std::vector<TargetingEvent>& frame(bool lock_button, bool subtarget_button = false,
                                       float dt = 0.05f) {
        return player_targeting(events, state, lock, lock_button, subtarget_button, dt,
                                world.host);
    }
    // Looks by kind, wherever the event stands in the latest frame. Tests that care about order
    // compare the whole list instead.
    bool has(TargetingEventKind kind) const {
        for (const TargetingEvent& e : events)
            if (e.kind == kind) return true;
        return false;
    }
};

// Handle of the one object besides the player that the Session tests add. Its id of 42 is what the
// events carry, while the lock keeps the handle.
constexpr std::uint64_t kGuard = 0x100005;

TargetingEvent set_target(std::int32_t id) {
    TargetingEvent e;
    e.code = kSetTargetCode;
    e.variant = kSetTargetVariant;
    e.value_a = id;
    return e;
}
// A subtarget of -1 aims at the object as a whole; values from 0 up name one of its subtargets.
TargetingEvent aim_at(std::int32_t id, std::int32_t subtarget) {
    TargetingEvent e;
    e.code = kAimCode;
    e.variant = kAimAtObjectVariant;
    e.value_a = id;
    e.value_b = subtarget;
    return e;
}
TargetingEvent clear_target() {
    TargetingEvent e;
    e.code = kClearTargetCode;
    return e;
}
// The point's w matters: 1 marks a place, as in the aim view, and 0 a direction, as in the aim
// straight ahead.
TargetingEvent aim_point(CombatPoint point) {
    TargetingEvent e;
    e.code = kAimCode;
    e.variant = kAimPointVariant;
    e.point = point;
    return e;
}
// For events told apart by kind alone. The builders above leave kind at its default and set a code
// instead.
TargetingEvent of_kind(TargetingEventKind kind) {
    TargetingEvent e;
    e.kind = kind;
    return e;
}
TargetingEvent lock_on(std::int32_t id, std::int32_t subtarget) {
    TargetingEvent e = of_kind(TargetingEventKind::hud_lock_on);
    e.hud_object = id;
    e.hud_subtarget = subtarget;
    return e;
}
TargetingEvent strength(float value) {
    TargetingEvent e = of_kind(TargetingEventKind::hud_strength);
    e.value = value;
    return e;
}

TEST(PlayerTargeting, AHeldLockStaysShownAndOutlivesTheReleaseByItsTimer) {
    Session s;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 0};
    s.world.lock_answer = kGuard;
    // The order is part of the check: the target is set before the aim that refers to it, and the
    // HUD events follow.
    EXPECT_EQ(s.frame(true), (std::vector<TargetingEvent>{set_target(42), aim_at(42, -1),
                                                          lock_on(42, -1), strength(0.375f)}));
    EXPECT_EQ(s.world.lock_asks, (std::vector<std::uint64_t>{0}));
    for (int k = 0; k < 10; ++k) {
        s.frame(true);
        // The timer reads a full 0.25 after every held frame although 0.05 passes in each, so
        // holding the button refills it.
        EXPECT_EQ(s.lock.lock_timer, 0.25f);
        EXPECT_EQ(s.state.flags & kTargetLockShown, kTargetLockShown);
        EXPECT_EQ(s.state.top_flag, 5);
    }
    EXPECT_EQ(s.world.lock_asks.size(), 1u);  // held: no new pick
    // Released: the timer runs 0.1875, 0.125, 0.0625, 0 and the lock stays.
    for (int k = 0; k < 4; ++k) {
        // A step of 0.0625 is a power of two, so 0.25 reaches exactly 0 on the fourth frame with
        // no rounding left over. On that frame the shown flag falls, yet the lock itself is still
        // there.
        s.frame(false, false, 0.0625f);
        EXPECT_EQ(s.state.flags & kTargetLockShown, k < 3 ? kTargetLockShown : 0u) << k;
        EXPECT_EQ(s.lock.lock.object, kGuard) << k;
        EXPECT_FALSE(s.has(TargetingEventKind::forget_lock_cycle));
        EXPECT_EQ(s.has(TargetingEventKind::hud_lock_on), true);
    }
    // With no flag left set, the top flag is -1 and not 0, which would name the lowest bit.
    EXPECT_EQ(s.state.top_flag, -1);
    // This frame starts with the timer already at 0, and that is what finally drops the lock and
    // its cycle list.
    s.frame(false, false, 0.0625f);
    EXPECT_TRUE(s.has(TargetingEventKind::forget_lock_cycle));
    EXPECT_EQ(s.lock.lock, TargetRef{});
    EXPECT_TRUE(s.has(TargetingEventKind::hud_released));
}

TEST(PlayerTargeting, AReplacedObjectCountsAsAbsent) {
    Session s;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 0};
    s.world.lock_answer = kGuard;
    s.frame(true);
    // A reference holds both handle and id. The handle still resolves, but id 43 does not match
    // the stored 42, so the lock counts as gone.
    s.world.things[kGuard].id = 43;  // the slot now holds another object
    s.world.lock_answer = 0;
    s.frame(true);
    // Held, but the lock is no longer valid: a new pick is asked for with no lock.
    EXPECT_EQ(s.world.lock_asks, (std::vector<std::uint64_t>{0, 0}));
    EXPECT_EQ(s.state.target, TargetRef{});
    EXPECT_FALSE(s.has(TargetingEventKind::hud_lock_on));
    // The clear comes first because the button is held: the event that forgets the cycle list,
    // which leads the list in frames without a lock or button, is not sent.
    EXPECT_EQ(s.events.front(), clear_target());
}

TEST(PlayerTargeting, ALockLostWhileHeldWaitsForARelease) {
    Session s;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 0};
    s.world.lock_answer = kGuard;
    s.frame(true);
    // Blocking the object loses the lock but, unlike a replaced object, also sets the dropped
    // mark, which holds back new picks.
    s.world.blocked.insert(kGuard);
    s.frame(true);
    EXPECT_EQ(s.lock.dropped, 1);
    EXPECT_EQ(s.lock.lock, TargetRef{});
    // The way is clear again, yet two more held frames ask for nothing. Only the released frame
    // followed by a new press leads to the second request.
    s.world.blocked.clear();
    s.frame(true);
    s.frame(true);
    EXPECT_EQ(s.world.lock_asks.size(), 1u);
    s.frame(false);
    s.frame(true);
    EXPECT_EQ(s.world.lock_asks.size(), 2u);
    EXPECT_EQ(s.lock.lock.object, kGuard);
}

TEST(PlayerTargeting, SubtargetsStepInReachAndWrapToNone) {
    Session s;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 3};
    s.world.lock_answer = kGuard;
    s.frame(true);
    std::vector<std::int32_t> seen;
    // Three subtargets give four stops. Starting from -1 the presses give 0, 1, 2 and then -1
    // again, so the whole object is one of the steps.
    for (int k = 0; k < 4; ++k) {
        s.frame(true, true);
        seen.push_back(s.state.subtarget);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, -1}));
    s.frame(true, true);
    // The event at index 0 sets the target, so the aim with its subtarget is at index 1.
    EXPECT_EQ(s.events[1], aim_at(42, 0));
    // Out of reach (32 units) the subtarget is dropped and does not step.
    s.world.things[kGuard].position = {0, 33, 0, 1};
    // At 33 units the press would otherwise step from 0 to 1; instead the subtarget goes back to
    // -1.
    s.frame(true, true);
    EXPECT_EQ(s.state.subtarget, -1);
}

TEST(PlayerTargeting, AnAutomaticTargetNeverLocksOnTheHud) {
    Session s;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 0};
    s.world.auto_answer = kGuard;
    // The same list on each of three frames shows that the target is sent again every frame, not
    // just when it changes, and that events do not pile up.
    for (int k = 0; k < 3; ++k) {
        // Without a lock every frame forgets the cycle list.
        EXPECT_EQ(s.frame(false), (std::vector<TargetingEvent>{
                                      of_kind(TargetingEventKind::forget_lock_cycle),
                                      set_target(42), aim_at(42, -1),
                                                               of_kind(TargetingEventKind::hud_released)}));
    }
    s.world.hud_changed = true;
    s.frame(false);
    EXPECT_EQ(s.events.back(), of_kind(TargetingEventKind::hud_refresh));
}

// With no target, a running timer keeps a level aim 5000 units ahead. Once it is at 0, kind 5
// still aims level, the pointer with kind 0 lowers the aim by 750 (0.15 of 5000), and with neither
// the aim is dropped. The w of 0 makes each aim a direction.
TEST(PlayerTargeting, WithoutATargetThePlayerAimsAheadThenDropsTheAim) {
    struct Case {
        bool pointer;
        std::uint8_t kind;
        float timer;
        std::optional<CombatPoint> aim;  // none: the aim flag is cleared
    };
    const Case cases[] = {
        {false, 0, 0.3f, CombatPoint{0, 5000, 0, 0}},
        {true, 0, 0.3f, CombatPoint{0, 5000, 0, 0}},
        {true, 0, 0.0f, CombatPoint{0, 5000, -750, 0}},
        {true, 5, 0.0f, CombatPoint{0, 5000, 0, 0}},
        {false, 5, 0.0f, CombatPoint{0, 5000, 0, 0}},
        {false, 0, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        Session s;
        s.world.pointer = c.pointer;
        s.world.kind = c.kind;
        // Multiplayer is switched on so that each frame also writes a record, which must tell the
        // same story as the aim event.
        s.world.host.multiplayer = true;
        s.state.no_target_timer = c.timer;
        s.frame(false);
        ASSERT_EQ(s.events.size(), 4u);
        EXPECT_EQ(s.events[0], of_kind(TargetingEventKind::forget_lock_cycle));
        EXPECT_EQ(s.events[1], clear_target());
        ASSERT_EQ(s.world.records.size(), 1u);
        if (c.aim) {
            EXPECT_EQ(s.events[2], aim_point(*c.aim));
            EXPECT_EQ(s.world.records[0],
                      (TargetingRecord{TargetingRecordKind::aim_point, 0, -1, -1, *c.aim}));
        } else {
            TargetingEvent flag;
            flag.code = kAimCode;
            flag.variant = kAimFlagVariant;
            EXPECT_EQ(s.events[2], flag);
            EXPECT_EQ(s.world.records[0].kind, TargetingRecordKind::no_target);
        }
        EXPECT_EQ(s.events[3], of_kind(TargetingEventKind::hud_released));
        EXPECT_EQ(s.lock.no_target, 1);
        // The timer stops at 0: 0.3 becomes 0.25 after one frame, while 0 stays 0 and does not
        // turn into -0.05.
        EXPECT_EQ(s.state.no_target_timer, std::max(0.0f, c.timer - 0.05f));
    }
    Session held;
    // In this mode the timer stands at 0.5 after the frame, unlike the cases above, which lose the
    // frame's 0.05.
    held.lock.mode = kLockModeHoldTimer;
    held.frame(false);
    EXPECT_EQ(held.state.no_target_timer, 0.5f);
}

TEST(PlayerTargeting, TheAimViewTakesTheObjectUnderTheView) {
    Session s;
    s.lock.mode = kLockModeAimView;
    s.world.things[kGuard] = {42, {0, 10, 0, 1}, {1, 1, 0}, 0};
    s.world.view_answer = kGuard;
    // The extra 0x2 stands for a flag that is not the lock's. It must survive when the shown flag
    // is cleared, which the expired timer below brings about.
    s.state.set_flags(kTargetLockShown | 0x2);
    s.lock.lock_timer = 0.0f;
    // The aim goes to the view's point, 100 units along the view, and not to the object, so there
    // is no aim at id 42 even though it becomes the target.
    EXPECT_EQ(s.frame(false), (std::vector<TargetingEvent>{
                                  of_kind(TargetingEventKind::forget_lock_cycle),
                                  aim_point({10, 20, 130, 1}), set_target(42)}));
    EXPECT_EQ(s.state.flags, 0x2u);
    // Only 0x2 is left, which is bit 1, so the top flag is 1.
    EXPECT_EQ(s.state.top_flag, 1);

    s.world.hold = 1;  // a thrown item: no target, but still the view aim
    s.frame(false);
    EXPECT_EQ(s.events, (std::vector<TargetingEvent>{
                            of_kind(TargetingEventKind::forget_lock_cycle),
                            of_kind(TargetingEventKind::thrown_from_aim_view),
                            aim_point({10, 20, 130, 1}), clear_target()}));

    s.world.item = -1;  // nothing held: cleared without any view aim
    s.frame(false);
    EXPECT_EQ(s.events, (std::vector<TargetingEvent>{
                            of_kind(TargetingEventKind::forget_lock_cycle),
                            of_kind(TargetingEventKind::no_current_item), clear_target()}));
}

// In a network game the aim view's record names where its rounds go, as
// the host finds it (along the line they leave by, which the head's aim
// turns off the rig's camera), so that the other consoles' figures fire
// there; the player's own aim still takes the rig camera's point. Without
// the host's answer the record takes that point too.
TEST(PlayerTargeting, TheAimViewsRecordNamesWhereItsRoundsGo) {
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        Session s;
        s.world.host.multiplayer = true;
        // The callback is optional and World leaves it unset, which gives the second pass its
        // fallback to the camera's point.
        if (known) s.world.host.view_point = [] { return CombatPoint{11, 29, 0, 1}; };
        s.lock.mode = kLockModeAimView;
        s.frame(false);
        EXPECT_EQ(s.events, (std::vector<TargetingEvent>{of_kind(TargetingEventKind::forget_lock_cycle),
                                                         aim_point({10, 20, 130, 1}), clear_target()}));
        const CombatPoint sent = known ? CombatPoint{11, 29, 0, 1} : CombatPoint{10, 20, 130, 1};
        EXPECT_EQ(s.world.records,
                  (std::vector<TargetingRecord>{{TargetingRecordKind::aim_point, 0, -1, -1, sent}}));
    }
}

TEST(PlayerTargeting, MissingOperationsAreNamed) {
    Session s;
    // A record is due in a multiplayer frame, so the empty write_record is reported by name
    // instead of being called.
    s.world.host.multiplayer = true;
    s.world.host.write_record = nullptr;
    EXPECT_EQ(error_of([&] { s.frame(false); }),
              "Player targeting 00247d60: the multiplayer record writes (00249420, 00249490, "
              "002494e0) are not hosted");
    // A new session is needed, as the first one's host would still fail on its missing record
    // writer.
    Session t;
    t.world.host.lock_pick = nullptr;
    EXPECT_EQ(error_of([&] { t.frame(true); }), "Player targeting 00247d60: host lock_pick required");
}

// Candidates for the picks, by handle: their identity, position and eye,
// stealth and threat.
struct Candidate {
    std::int32_t id = 7;
    CombatPoint position{};
    std::int32_t stealth = 0;
    std::optional<TargetPickThreat> threat;
    // Once set, the candidate no longer qualifies, not even as the current lock with no rival.
    bool flag_346c = false;
};

struct Pick {
    std::map<std::uint64_t, Candidate> things;
    std::set<std::uint64_t> blocked;
    // Each blocker question in order, with its fresh flag. The flag is only noted down; the fake
    // answer depends on the handle alone.
    std::vector<std::pair<std::uint64_t, bool>> blocker_asks;
    // The second number is the range. The first decides whether an automatic target is allowed at
    // all: 2 is, while several other values are refused below. An empty optional also gives no
    // target.
    std::optional<HeldTargetRecord> held = HeldTargetRecord{2, 100};
    TargetPickHost host;

    // As in World, the callbacks capture this, so a Pick must not be copied or moved once built.
    Pick() {
        host.player = kPlayer;
        host.object_id = [this](std::uint64_t o) { return o == kPlayer ? 1 : things.at(o).id; };
        host.root_bytes = [](std::uint64_t) { return RootBytes{1, 1, 0}; };
        host.position_e4 = [this](std::uint64_t o) {
            return o == kPlayer ? CombatPoint{0, 0, 0, 1} : things.at(o).position;
        };
        host.eye_c0 = [this](std::uint64_t o) { return things.at(o).position; };
        host.kind_c4 = [](std::uint64_t) { return std::uint8_t{2}; };
        host.stealth_44 = [this](std::uint64_t o) { return things.at(o).stealth; };
        host.actor_flag_346c = [this](std::uint64_t o) { return things.at(o).flag_346c; };
        host.controller = [this](std::uint64_t o) { return things.at(o).threat; };
        host.enemy = [](std::uint64_t) { return true; };
        host.blocker = [this](std::uint64_t o, std::int32_t, bool fresh) {
            blocker_asks.push_back({o, fresh});
            return blocked.count(o) ? std::uint64_t{0xB0000001} : std::uint64_t{0};
        };
        host.actor_matrix_f4 = [] { return kIdentity; };
        host.actor_frame_d8 = [] {
            return CombatMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -5, 1}}};
        };
        host.camera_frame_d8 = [] { return kIdentity; };
        host.held_record = [this] { return held; };
    }
    // The id is stored twice, in the map and in the host's candidate list. A test makes the two
    // differ to stand for an object replaced after the list was made.
    void add(std::uint64_t object, std::int32_t id, CombatPoint position,
             std::int32_t stealth = 0) {
        Candidate& c = things[object];
        c.id = id;
        c.position = position;
        c.stealth = stealth;
        host.candidates.push_back({object, id});
    }
};

TEST(TargetPick, AutoTargetTakesTheNearestInTheConeWithinRange) {
    Pick p;
    p.add(0x100001, 7, {0, 60, 0, 1});
    p.add(0x100002, 8, {0, 40, 0, 1});
    p.add(0x100003, 9, {30, 5, 0, 1});  // nearer, but far off the forward axis
    // The third candidate is about 30.4 units away but some 80 degrees off the axis. By the score
    // in the next test, 1 - angle/pi, it gets about 0.55, so the one at 40 wins.
    EXPECT_EQ(pick_auto_target(p.host, 0), 0x100002u);
    p.blocked.insert(0x100002);
    EXPECT_EQ(pick_auto_target(p.host, 0), 0x100001u);
    p.host.candidates[0].id = 99;  // a replaced object is no candidate
    EXPECT_EQ(pick_auto_target(p.host, 0), 0u);

    Pick edge;
    edge.add(0x100001, 7, {0, 100, 0, 1});  // exactly at the range
    // The range is exclusive: a distance of 100 fails against a range of 100, and 99.5 passes.
    EXPECT_EQ(pick_auto_target(edge.host, 0), 0u);
    edge.things[0x100001].position = {0, 99.5f, 0, 1};
    EXPECT_EQ(pick_auto_target(edge.host, 0), 0x100001u);
    // The candidate is still at 99.5, which was just accepted, so a 0 comes from the held value
    // alone. 0x101 has 1 as its low byte and is refused like 1.
    for (std::int32_t thrown : {1, 3, 4, 10, 0x101}) {
        edge.held = HeldTargetRecord{thrown, 100};
        EXPECT_EQ(pick_auto_target(edge.host, 0), 0u) << thrown;
    }
    edge.held.reset();
    EXPECT_EQ(pick_auto_target(edge.host, 0), 0u);
}

TEST(TargetPick, TheCurrentTargetsBonusWidensItsCone) {
    // 0.6 rad off the axis scores 1 - 0.6/pi = 0.809: out of the cone unless
    // it is the current target (0.859).
    Pick p;
    // Sine and cosine turn the candidate by 0.6 rad while keeping it 20 units away, well within
    // range, so the angle alone decides.
    p.add(0x100001, 7, {20 * std::sin(0.6f), 20 * std::cos(0.6f), 0, 1});
    EXPECT_EQ(pick_auto_target(p.host, 0), 0u);
    EXPECT_EQ(pick_auto_target(p.host, 0x100001), 0x100001u);
}

TEST(TargetPick, StealthHidesOrDistancesACandidate) {
    struct Case {
        std::int32_t stealth;
        std::uint8_t vision;
        float effect_timer;
        std::uint64_t expected;
    };
    // Stealth stretches the distance by 1 / (1 - stealth/100): 20 units seem 40 at 50 and 25 at
    // 20, to be compared with the rival's plain 30. At 100 the candidate is out altogether.
    const Case cases[] = {
        {100, 0, 0, 0x100002},  // hidden: the farther one is taken
        {100, 1, 0, 0x100001},  // vision mode 1 sees through stealth
        {50, 0, 0, 0x100002},   // 20 units seem 40: 30 is nearer
        {20, 0, 0, 0x100001},   // 20 units seem 25
        {0, 0, 0.5f, 0},        // nothing qualifies under the effect timer
    };
    for (const Case& c : cases) {
        Pick p;
        p.add(0x100001, 7, {0, 20, 0, 1}, c.stealth);
        p.add(0x100002, 8, {0, 30, 0, 1});
        p.host.vision_mode = c.vision;
        p.host.effect_timer = c.effect_timer;
        EXPECT_EQ(pick_auto_target(p.host, 0), c.expected) << c.stealth;
        std::vector<TargetRef> cycle;
        // This asks only whether the lock pick finds something, not which. The first four rows
        // must find a candidate, and the last, with its effect timer running, must not.
        EXPECT_EQ(pick_lock_target(p.host, 0, cycle) != 0,
                  c.expected != 0 || c.effect_timer == 0);
    }
}

TEST(TargetPick, RepeatedLockPicksWalkThroughTheCandidates) {
    Pick p;
    p.add(0x100001, 7, {0, 20, 0, 1});
    p.add(0x100002, 8, {3, 30, 0, 1});
    p.add(0x100003, 9, {-3, 40, 0, 1});
    std::vector<TargetRef> cycle;
    std::vector<std::uint64_t> picked;
    std::uint64_t lock = 0;
    // Each result is passed on as the next call's current lock, and the shared cycle list
    // remembers what was picked before.
    for (int k = 0; k < 4; ++k) picked.push_back(lock = pick_lock_target(p.host, lock, cycle));
    EXPECT_EQ(picked,
              (std::vector<std::uint64_t>{0x100001, 0x100002, 0x100003, 0x100001}));
    // The list runs from the oldest pick to the latest. After 1, 2 and 3 the oldest comes round
    // again and moves to the end, leaving 2, 3, 1.
    EXPECT_EQ(cycle, (std::vector<TargetRef>{{0x100002, 8}, {0x100003, 9}, {0x100001, 7}}));
    // A candidate blocked on a fresh look is passed over.
    p.blocked.insert(0x100002);
    // The earlier picks have filled the list of questions, so it is emptied to show this one
    // call's questions.
    p.blocker_asks.clear();
    EXPECT_EQ(pick_lock_target(p.host, 0x100001, cycle), 0x100003u);
    EXPECT_EQ(p.blocker_asks, (std::vector<std::pair<std::uint64_t, bool>>{
                                  {0x100002, true}, {0x100003, true}}));
    // Alone and still qualifying, the current lock stays.
    Pick alone;
    alone.add(0x100001, 7, {0, 20, 0, 1});
    std::vector<TargetRef> none;
    EXPECT_EQ(pick_lock_target(alone.host, 0x100001, none), 0x100001u);
    // Keeping the current lock for want of a rival adds nothing to the cycle list.
    EXPECT_TRUE(none.empty());
    alone.things[0x100001].flag_346c = true;
    EXPECT_EQ(pick_lock_target(alone.host, 0x100001, none), 0u);
}

TEST(TargetPick, AThreatOfThePlayerRaisesItsGrade) {
    // Behind the view both grade 4; the one about to strike the player wins
    // though it is farther.
    Pick p;
    p.add(0x100001, 7, {0, -5, 5, 1});
    p.add(0x100002, 8, {0, -8, 5, 1});
    // The threat names the player as its aim and is 0.8 of the way through. That outweighs
    // distance: about 9.4 units against 7.1.
    p.things[0x100002].threat = TargetPickThreat{kPlayer, 0.8f};
    std::vector<TargetRef> cycle;
    EXPECT_EQ(pick_lock_target(p.host, 0, cycle), 0x100002u);
    // At 0.75 the threat no longer counts, so the limit is not met by 0.75 itself and the nearer
    // candidate wins.
    p.things[0x100002].threat->progress = 0.75f;
    // The first call left its pick in the list. Without clearing it, the second result could come
    // from the cycling and not from the lower grade.
    cycle.clear();
    EXPECT_EQ(pick_lock_target(p.host, 0, cycle), 0x100001u);
}

TEST(TargetPick, SeventeenScoredCandidatesOverflow) {
    Pick p;
    // Counting starts at 1 because 0x100000 is the player. The candidates stand straight ahead at
    // 11 to 27 units, so all 17 qualify and pass the limit of 16 by one.
    for (std::uint64_t k = 1; k <= 17; ++k)
        p.add(0x100000 + k, static_cast<std::int32_t>(k), {0, 10.0f + k, 0, 1});
    std::vector<TargetRef> cycle;
    EXPECT_EQ(error_of([&] { pick_lock_target(p.host, 0, cycle); }),
              "Lock pick 0022ad30: more than 16 scored candidates overflow the original's stack "
              "arrays");
    p.host.enemy = nullptr;
    EXPECT_EQ(error_of([&] { pick_auto_target(p.host, 0); }),
              "Target pick (0022b660 / 0022ad30): host enemy required");
}

// Yaw grows towards -x and pitch towards +z. The horizontal distance leaves height out: the point
// (0, 10, 10) gives 10, not 14.1.
TEST(BearingInFrame, AnglesOffTheForwardAxis) {
    struct Case {
        CombatMatrix frame;
        CombatPoint point;
        float pitch, yaw, horizontal;
    };
    // The fourth row is the frame's position. The point (5, 15) less (5, 5) is (0, 10), straight
    // ahead; taking the position off the direction (0, 10) as well would give (-5, 5) and a false
    // yaw.
    const CombatMatrix placed{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 5, 0, 1}}};
    // The second row is the forward axis, here (1, 0, 0), so a point on +x has no yaw.
    const CombatMatrix turned{{{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}}};
    const float quarter = 0.785398185f;
    const Case cases[] = {
        {kIdentity, {0, 10, 0, 1}, 0, 0, 10},
        {kIdentity, {-10, 10, 0, 1}, 0, quarter, std::sqrt(200.0f)},
        {kIdentity, {0, 10, 10, 1}, quarter, 0, 10},
        {placed, {5, 15, 0, 1}, 0, 0, 10},    // the frame's own position is removed
        {placed, {0, 10, 0, 0}, 0, 0, 10},    // a direction (w 0) is not moved
        {turned, {10, 0, 0, 1}, 0, 0, 10},    // forward is +x here
    };
    for (const Case& c : cases) {
        const FrameBearing b = bearing_in_frame(c.frame, c.point);
        EXPECT_FLOAT_EQ(b.pitch, c.pitch);
        EXPECT_FLOAT_EQ(b.yaw, c.yaw);
        EXPECT_FLOAT_EQ(b.horizontal, c.horizontal);
        EXPECT_EQ(b.zero_1, 0.0f);
        EXPECT_EQ(b.zero_3, 0.0f);
    }
}

}  // namespace player_targeting_test
