/*
 * Checks how aim actions change an actor's aim state, and a few helpers for held items and points.
 * Each action carries an opcode, a kind that says where the point comes from, and two numbers; the
 * host finds the objects and supplies their points. The opcode decides which part of the state is
 * written: the aim, the second point or the aim object. The tests compare that state and the
 * logged host calls, including the cases where nothing is found or the actor is inactive.
 */
#include "aim_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "weapon_records_fixture.h"

namespace aim_actions_test {

using namespace tovik;
using tovik::test::error_of;

// The three points differ in each of x, y and z, so a stored point shows whether it came from the
// action, the object or the eye.
const CombatPoint kActionPoint{1, 2, 3, 1};
const CombatPoint kObjectPoint{7, 8, 9, 1};
const CombatPoint kEyePoint{4, 5, 6, 1};

// Identifier 12 finds object 0x100003 (id 33); no other identifier finds
// anything. The host records the mode switches.
struct Aim {
    // The state lives beside the host, so several run calls in a row build on each other. The
    // callbacks that capture this require the object to stay where it was built.
    ActorAimState state;
    ActorAimHost host;
    std::vector<std::string> calls;

    Aim() {
        host.active = 1;
        host.secondary_mode = [this](std::uint8_t on) {
            calls.push_back("mode " + std::to_string(on));
        };
        host.find_object = [](std::int32_t id) -> std::uint64_t { return id == 12 ? 0x100003 : 0; };
        host.object_id = [](std::uint64_t) { return 33; };
        host.eye_c0 = [this](std::uint64_t, std::int32_t node) {
            calls.push_back("eye " + std::to_string(node));
            return kEyePoint;
        };
        // Not logged, unlike the eye lookup, so the object cases in the table list no call for it.
        host.point_e0 = [](std::uint64_t) { return kObjectPoint; };
    }
    // The fixed 9 is the node handed to the eye lookup, which is why the log reads "eye 9". A true
    // result means the opcode was taken, even if the action changed nothing.
    bool run(std::uint8_t opcode, std::uint8_t kind, std::int32_t first = 0,
             std::int32_t second = 0) {
        return apply_aim_action(state, {opcode, kind, first, second, 9, kActionPoint}, host);
    }
};

TEST(AimActions, TheAimTable) {
    struct Case {
        const char* name;
        std::uint8_t opcode, kind;
        std::int32_t first, second;
        bool active;
        std::vector<std::string> calls;
        std::uint8_t aim_set;
        CombatPoint aim_point;
        std::uint8_t second_set;
        CombatPoint second_point;
    };
    // Kind 5 looks up the first number and kind 11 the second, so an eye case with 12 in the wrong
    // place would find nothing. The eye is read before the mode is switched. For kind 1 the low
    // byte of the first number is the mode: 0x102 gives 2, even while inactive. Opcode 0x3D stores
    // a second point without touching the mode.
    const Case cases[] = {
        {"aim at an object", 0x39, 5, 12, 0, true, {"mode 1"}, 1, kObjectPoint, 0, {}},
        {"aim at nothing found", 0x39, 5, 13, 0, true, {}, 0, {}, 0, {}},
        {"aim at an eye", 0x39, 11, 0, 12, true, {"eye 9", "mode 1"}, 1, kEyePoint, 0, {}},
        {"aim at a missing eye", 0x39, 11, 0, 13, true, {}, 0, {}, 0, {}},
        {"aim at a point", 0x39, 4, 0, 0, true, {"mode 1"}, 1, kActionPoint, 0, {}},
        {"aim inactive", 0x39, 4, 0, 0, false, {}, 0, {}, 0, {}},
        {"inactive object", 0x39, 5, 12, 0, false, {}, 0, {}, 0, {}},
        {"mode by flag", 0x39, 1, 0x102, 0, false, {"mode 2"}, 0, {}, 0, {}},
        {"other kind", 0x39, 7, 12, 0, true, {}, 0, {}, 0, {}},
        {"aim off", 0x3A, 9, 0, 0, false, {"mode 0"}, 0, {}, 0, {}},
        {"second point", 0x3D, 4, 0, 0, true, {}, 0, {}, 1, kActionPoint},
        {"second point inactive", 0x3D, 4, 0, 0, false, {}, 0, {}, 0, {}},
        {"second at an eye", 0x3D, 11, 0, 12, true, {"eye 9"}, 0, {}, 1, kEyePoint},
        {"second at an object", 0x3D, 5, 12, 0, true, {}, 0, {}, 1, kObjectPoint},
        {"second at nothing", 0x3D, 5, 1, 0, true, {}, 0, {}, 0, {}},
    };
    for (const Case& c : cases) {
        Aim a;
        a.host.active = c.active ? 1 : 0;
        EXPECT_TRUE(a.run(c.opcode, c.kind, c.first, c.second)) << c.name;
        EXPECT_EQ(a.calls, c.calls) << c.name;
        EXPECT_EQ(a.state.aim_set, c.aim_set) << c.name;
        EXPECT_EQ(a.state.aim_point, c.aim_point) << c.name;
        EXPECT_EQ(a.state.second_point_set, c.second_set) << c.name;
        EXPECT_EQ(a.state.second_point, c.second_point) << c.name;
    }
}

TEST(AimActions, SecondPointClearingAimObjectsAndUntakenOpcodes) {
    struct Case {
        std::int32_t first;
        std::uint8_t active, after;
    };
    // The low byte of the first number decides: 0x100 has a low byte of 0 and clears the point,
    // while 1 keeps it. An inactive actor keeps the point in either case.
    for (const Case c : {Case{0x100, 1, 0}, Case{1, 1, 1}, Case{0, 0, 1}}) {
        Aim a;
        a.state.second_point_set = 1;
        a.host.active = c.active;
        EXPECT_TRUE(a.run(0x3D, 1, c.first));
        EXPECT_EQ(a.state.second_point_set, c.after) << c.first;
    }

    Aim a;
    // A nonzero start value proves that setting an aim object resets this word.
    a.state.word = 5;
    EXPECT_TRUE(a.run(0x3E, 0, 12));
    EXPECT_EQ(a.state.aim_object, 0x100003u);
    EXPECT_EQ(a.state.aim_object_id, 33);
    EXPECT_EQ(a.state.word, 0);
    EXPECT_TRUE(a.run(0x3E, 0, 13));  // nothing found: no aim object
    EXPECT_EQ(a.state.aim_object, 0u);
    EXPECT_EQ(a.state.aim_object_id, -1);
    // Puts the object back so that opcode 0x3F has something to clear.
    a.run(0x3E, 0, 12);
    a.host.object_id = nullptr;  // not asked for none
    EXPECT_TRUE(a.run(0x3F, 0));
    EXPECT_EQ(a.state.aim_object_id, -1);

    // 0x38 and 0x40 lie just outside the opcodes used above. They must return false and leave the
    // whole state as it was, although kind 4 would be valid for an aim.
    const ActorAimState before = a.state;
    EXPECT_FALSE(a.run(0x40, 4));
    EXPECT_FALSE(a.run(0x38, 4));
    EXPECT_EQ(a.state, before);
}

TEST(AimActions, MissingObjectsAndHostMembers) {
    // A second point at an object that is gone (or that another console's
    // message names and this one never had) changes nothing.
    Aim missing;
    const ActorAimState untouched = missing.state;
    EXPECT_EQ(error_of([&] { EXPECT_TRUE(missing.run(0x3D, 11, 0, 13)); }), "");
    EXPECT_EQ(missing.state, untouched);

    struct Case {
        void (*clear)(ActorAimHost&);
        std::uint8_t opcode, kind;
        std::string member;
    };
    // Both numbers are 12 in these calls, so the lookup succeeds whichever one the kind reads, and
    // the run gets as far as the member that was cleared.
    const Case cases[] = {
        {[](ActorAimHost& h) { h.find_object = nullptr; }, 0x3E, 0, "find_object"},
        {[](ActorAimHost& h) { h.secondary_mode = nullptr; }, 0x3A, 0, "secondary_mode"},
        {[](ActorAimHost& h) { h.point_e0 = nullptr; }, 0x39, 5, "point_e0"},
        {[](ActorAimHost& h) { h.eye_c0 = nullptr; }, 0x3D, 11, "eye_c0"},
        {[](ActorAimHost& h) { h.object_id = nullptr; }, 0x3E, 0, "object_id"},
    };
    for (const Case& c : cases) {
        Aim a;
        c.clear(a.host);
        EXPECT_EQ(error_of([&] { a.run(c.opcode, c.kind, 12, 12); }),
                  "Actor aim action (001a92a0): host " + c.member + " required");
    }
    Aim inactive;  // a point aim while inactive needs no mode switch
    inactive.host.active = 0;
    inactive.host.secondary_mode = nullptr;
    EXPECT_TRUE(inactive.run(0x39, 4));
}

TEST(HeldItemFacts, FromTheHeldRecordAndWithoutOne) {
    test::WeaponRecords w{2};
    w.u8(1, weapon_field::kHoldClass, 7)
        .i32(1, weapon_field::kReticleIndex, 0x1234)
        .u8(1, weapon_field::kGogglesKind, 2);
    // The last field is 1 because a record is held. Without a record the facts equal a default
    // HeldItemFacts.
    EXPECT_EQ(held_item_facts(&w.database.records[1]), (HeldItemFacts{7, 0x1234, 2, 1}));
    EXPECT_EQ(held_item_facts(nullptr), HeldItemFacts{});
}

TEST(HeldItemFacts, NextHeldModeAsksTheReticleCycle) {
    test::WeaponRecords w{1};
    w.u8(0, weapon_field::kHoldClass, 2)
        .i32(0, weapon_field::kReticleIndex, 4)
        .u8(0, weapon_field::kGogglesKind, 9);
    const WeaponRecord* rifle = &w.database.records[0];
    // The 9 is the record's goggles kind, returned when the reticle cycle gives a usable step. A
    // cycle that yields a negative value, or an absent record, gives 0.
    EXPECT_EQ(next_held_mode(1, 0, rifle, std::nullopt), 9);
    EXPECT_EQ(next_held_mode(1, 1, rifle, 2), 9);
    EXPECT_EQ(next_held_mode(0, 0, rifle, 2), 0);  // cycling off: -1
    EXPECT_EQ(next_held_mode(1, 0, nullptr, 2), 0);
    // Changes the record in place, so the rifle pointer taken above now sees hold class 4.
    w.u8(0, weapon_field::kHoldClass, 4);
    EXPECT_EQ(next_held_mode(1, 0, rifle, -5), 0);  // no reticle, the cycle stays negative
}

TEST(AimActions, PadWeaponBlockHostAndPointTransform) {
    struct Block {
        std::function<void()> fire;
    } block;
    EXPECT_EQ(error_of([&] { pad_weapon_block_host(block, block.fire, "fire"); }),
              "Pad weapon block: host fire required");
    block.fire = [] {};
    // The address comparison shows that the helper hands back the caller's own block, not a copy,
    // once the named member is set.
    EXPECT_EQ(&pad_weapon_block_host(block, block.fire, "fire"), &block);

    // Points are row vectors: 2 times the first row, 3 times the second and 4 times the third add
    // up to (-3, 2, 4). With w = 1 the last row adds (5, 6, 7) and gives (2, 8, 11). With w = 0 it
    // drops out, so a direction is turned but not moved.
    const CombatMatrix frame{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    EXPECT_EQ(transform_point(frame, {2, 3, 4, 1}), (CombatPoint{2, 8, 11, 1}));
    EXPECT_EQ(transform_point(frame, {2, 3, 4, 0}), (CombatPoint{-3, 2, 4, 0}));
}

}  // namespace aim_actions_test
