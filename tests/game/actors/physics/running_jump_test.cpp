/*
 * Checks when a running actor gets a jump from a zone, and which action, heading and take-off
 * point it receives. One zone and one runner that do produce a jump serve as the base, and the
 * tests change a field or two of them. An unfit situation gives an answer with valid 0, while an
 * unsupported side raises an error.
 */
#include "running_jump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "error_text.h"

namespace tovik::running_jump_test {

using test::error_of;

// A zone 10 feet long along x, centred at y = 5; the actor at the origin
// running along +y.
JumpZoneGeometry zone() {
    // The expected crossings lie on the box's middle line along its long axis, from (-5, 5, 1) to
    // (5, 5, 1): y is halfway between 4.5 and 5.5, and z halfway between 0 and 2.
    JumpZoneGeometry g;
    g.box_min = {-5, 4.5f, 0};
    g.box_max = {5, 5.5f, 2};
    g.found = 1;
    return g;
}

RunningJumpInput runner() {
    RunningJumpInput in;
    in.previous_frame_flags = 0x2;
    in.move_input = {0, 1, 0, 0};
    in.position = {1, 0, 0, 1};
    return in;
}

TEST(JumpZone, CrossingAhead) {
    JumpZoneMessage side1{6, 3, 1};
    // From (1, 0) along +y the path meets the line y = 5 at x = 1, and the take-off height 1 comes
    // from the zone, not from the runner at z 0.
    const RunningJumpAnswer a = find_running_jump(side1, runner(), zone());
    EXPECT_EQ(a.valid, 1);
    EXPECT_EQ(a.jump_action, 21u);
    EXPECT_EQ(a.heading, 1.0f);
    EXPECT_EQ(a.take_off, (std::array<float, 3>{1, 5, 1}));

    JumpZoneMessage side2{6, 3, 2};
    const RunningJumpAnswer b = find_running_jump(side2, runner(), zone());
    EXPECT_EQ(b.jump_action, 22u);
    // The segment's normal turned toward the runner: facing +y, heading 0.
    EXPECT_NEAR(b.heading, 0.0f, 1e-6f);

    JumpZoneMessage side3{6, 3, 3};
    EXPECT_EQ(error_of([&] { find_running_jump(side3, runner(), zone()); }),
              "Actor action 0x17: jump-zone side other than 1/2 (the original sends an "
              "uninitialized action)");
}

TEST(JumpZone, NoJump) {
    struct Case {
        const char* what;
        RunningJumpInput in;
        JumpZoneGeometry geometry;
    };
    // Every variant spoils one condition of a jump that would otherwise be found, so a failure
    // points to that condition alone.
    RunningJumpInput parallel = runner();
    parallel.move_input = {1, 0, 0, 0};
    RunningJumpInput behind = runner();
    behind.move_input = {0, -1, 0, 0};
    RunningJumpInput past_end = runner();
    past_end.position = {6, 0, 0, 1};
    RunningJumpInput player = runner();
    player.player_driven = 1;
    RunningJumpInput still = runner();
    still.move_input = {0, 0, 0, 0};
    RunningJumpInput jumping = runner();
    jumping.action = 4;
    RunningJumpInput no_flag = runner();
    no_flag.previous_frame_flags = 0;
    JumpZoneGeometry inverted = zone();
    inverted.box_max[0] = -6;
    const std::vector<Case> cases = {
        {"parallel movement line", parallel, zone()},
        {"zone behind", behind, zone()},
        {"beyond the segment", past_end, zone()},
        {"player driven", player, zone()},
        {"no movement", still, zone()},
        {"already jumping", jumping, zone()},
        {"no movement flag", no_flag, zone()},
        {"inverted box", runner(), inverted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(find_running_jump({6, 3, 1}, c.in, c.geometry).valid, 0);
    }
    // The same input was refused above as player driven; the override flag alone makes it valid.
    RunningJumpInput overridden = player;
    overridden.override_player = 1;
    EXPECT_EQ(find_running_jump({6, 3, 1}, overridden, zone()).valid, 1);
    // The crossing exactly at B, and a placed zone.
    RunningJumpInput at_end = runner();
    // The segment's end counts as part of it: x = 5 still jumps, while x = 6 above did not.
    at_end.position = {5, 0, 0, 1};
    EXPECT_EQ(find_running_jump({6, 3, 1}, at_end, zone()).take_off[0], 5.0f);
    JumpZoneGeometry moved = zone();
    moved.has_placement = 1;
    // The translation sits in the last row, so the middle line moves from y = 5 to y = 15.
    moved.placement = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 10, 0, 1}}};
    EXPECT_EQ(find_running_jump({6, 3, 1}, runner(), moved).take_off[1], 15.0f);
}

}  // namespace tovik::running_jump_test
