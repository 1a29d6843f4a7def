/*
 * Applies partner orders and roles to CoopPartnerOrders records and pins the fields they change,
 * then checks role lookup, the role line printed at a level start and the cover sections. The
 * order tests carry one record through a whole sequence, so an expectation rests on the calls
 * above it and a call cannot be moved or dropped alone. Roles are small numbers (0 tasks, 1 cover,
 * 2 hold, 3 follow), and the level functions hand them on as commands in CoopCommandSlots, one
 * slot a partner, and as text in a stream.
 */
#include "coop_orders.h"

#include <gtest/gtest.h>

#include <sstream>

#include "coop_roles.h"
#include "error_text.h"

namespace coop_orders_test {
namespace {

using tovik::CoopPartnerOrders;
using tovik::test::error_of;

// Seven of the calls succeed and two are refused, so order_count must end at 7: a refused order is
// not counted.
TEST(CoopPartnerOrders, OrdersTakeAndClearWhatTheySay) {
    CoopPartnerOrders o;
    EXPECT_EQ(o.goto_node, -1);
    // Go there needs a node and attack needs a target, so node -1 and target 0 are refused; the
    // same two values mark an empty goto_node and attack_target.
    EXPECT_FALSE(tovik::coop_apply_order(o, tovik::kCoopOrderGoThere, 0, -1));
    EXPECT_FALSE(tovik::coop_apply_order(o, tovik::kCoopOrderAttack, 0, -1));
    EXPECT_EQ(o.order_count, 0);

    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderAttack, 0x55, -1));
    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderHold, 0, -1));
    EXPECT_EQ(o.move_order, 1);
    EXPECT_EQ(o.attack_target, 0x55u);  // hold keeps the attack target

    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderGoThere, 0, 12));
    EXPECT_EQ(o.move_order, 2);
    EXPECT_EQ(o.goto_node, 12);
    // Set by hand as if the partner had arrived and stood guard; otherwise the zeros expected
    // after regroup would prove nothing.
    o.goto_over = 1;
    o.guards_post = 1;
    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderRegroup, 0, -1));
    EXPECT_EQ(o.move_order, 0);
    EXPECT_EQ(o.goto_node, -1);
    EXPECT_EQ(o.goto_over, 0);
    EXPECT_EQ(o.guards_post, 0);
    EXPECT_EQ(o.regroup_pending, 1);
    EXPECT_EQ(o.attack_target, 0u);  // regroup clears it

    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderAttack, 0x66, -1));
    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderHoldFire, 0, -1));
    EXPECT_EQ(o.fire_order, 2);
    EXPECT_EQ(o.attack_target, 0u);
    EXPECT_TRUE(tovik::coop_apply_order(o, tovik::kCoopOrderAttack, 0x77, -1));
    EXPECT_EQ(o.fire_order, 0);  // attack under hold fire: back to normal fire
    EXPECT_EQ(o.regroup_pending, 0);
    EXPECT_EQ(o.order_count, 7);
}

// Fire order 1 comes from the cover role and goes away with it, while 2 comes from the player's
// hold fire order and has to outlive a role change.
TEST(CoopPartnerOrders, RolesSetAndTakeBackWeaponsFreeButNotHoldFire) {
    CoopPartnerOrders o;
    EXPECT_FALSE(tovik::coop_apply_role(o, tovik::kCoopRoleCover));
    EXPECT_EQ(o.fire_order, 1);
    // The result is true for hold and false for cover; TheLevelStartLine hands it back to
    // coop_start_level_roles, where the hold role ends in a posted command.
    EXPECT_TRUE(tovik::coop_apply_role(o, tovik::kCoopRoleHold));
    EXPECT_EQ(o.fire_order, 0);
    tovik::coop_apply_order(o, tovik::kCoopOrderHoldFire, 0, -1);
    tovik::coop_apply_role(o, tovik::kCoopRoleFollow);
    EXPECT_EQ(o.fire_order, 2);
    EXPECT_EQ(o.role, tovik::kCoopRoleFollow);
}

// Both watches are tested on their edge frames, so a change from "at least" to "more than" in
// either limit fails here.
TEST(CoopPartnerOrders, ProgressWatches) {
    CoopPartnerOrders o;
    tovik::coop_start_progress_watch(o, 0, 10.0f, 100);
    // Headway of 0.5 has to come within 600 frames. The watch starts at distance 10 in frame 100.
    const tovik::CoopProgressLimits limits{0.5f, 600};
    EXPECT_FALSE(tovik::coop_progress_stalled(o, limits, 9.6f, 650));  // not enough headway
    EXPECT_EQ(o.progress_frame, 100u);
    // 10 - 9.5 is exactly the 0.5 asked for, which counts as headway and moves the reference frame
    // to 690. The next deadline is therefore 690 + 600 = 1290, and frame 1289 is still in time.
    EXPECT_FALSE(tovik::coop_progress_stalled(o, limits, 9.5f, 690));
    EXPECT_EQ(o.progress_frame, 690u);
    EXPECT_FALSE(tovik::coop_progress_stalled(o, limits, 9.5f, 1289));
    EXPECT_TRUE(tovik::coop_progress_stalled(o, limits, 9.5f, 1290));

    tovik::coop_apply_order(o, tovik::kCoopOrderRegroup, 0, -1);
    tovik::coop_start_walkback(o, 30.0f, 10);
    // Headway of 1 within 300 frames, and at most one route failure survived: the second ends the
    // walk. Result 1 keeps the walk going, 2 gives it up, 0 means no walk is on.
    const tovik::CoopWalkbackLimits back{1.0f, 300, 2};
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 28.0f, 11, true, false), 1);
    // The second route failure gives up while the distance still shrinks.
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 26.0f, 12, true, false), 2);
    EXPECT_EQ(o.walkback_active, 0);
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 26.0f, 13, false, true), 0);
    tovik::coop_start_walkback(o, 30.0f, 20);
    // The distance stays at 30 here, so time alone decides: 319 - 20 is 299 frames and goes on,
    // 320 - 20 is 300 and gives up.
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 30.0f, 319, false, true), 1);
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 30.0f, 320, false, true), 2);
    tovik::coop_start_walkback(o, 30.0f, 20);
    tovik::coop_apply_order(o, tovik::kCoopOrderHold, 0, -1);
    // Raised by hand after the hold order, so the zero checked below is the work of the step and
    // not left over from the order.
    o.walkback_active = 1;
    EXPECT_EQ(tovik::coop_walkback_step(o, back, 1.0f, 21, false, false), 0);
    EXPECT_EQ(o.walkback_active, 0);
}

TEST(CoopPartnerOrders, FightingAndFiring) {
    CoopPartnerOrders o;
    EXPECT_TRUE(tovik::coop_orders_allow_fighting(o));
    tovik::coop_apply_order(o, tovik::kCoopOrderRegroup, 0, -1);
    EXPECT_FALSE(tovik::coop_orders_allow_fighting(o));
    tovik::coop_apply_order(o, tovik::kCoopOrderGoThere, 0, 3);
    EXPECT_FALSE(tovik::coop_orders_allow_fighting(o));
    // Under go there the partner may not fight on its way; guarding its post is what allows it
    // again.
    o.guards_post = 1;
    EXPECT_TRUE(tovik::coop_orders_allow_fighting(o));
    // Under normal fire the answer follows the flag passed in. Hold fire refuses even with true,
    // and an attack order allows even with false.
    EXPECT_TRUE(tovik::coop_may_fire(o, true));
    EXPECT_FALSE(tovik::coop_may_fire(o, false));
    tovik::coop_apply_order(o, tovik::kCoopOrderHoldFire, 0, -1);
    EXPECT_FALSE(tovik::coop_may_fire(o, true));
    tovik::coop_apply_order(o, tovik::kCoopOrderAttack, 9, -1);
    EXPECT_TRUE(tovik::coop_may_fire(o, false));
    // The answer is a zero-based index: {3, 0, 0} has its first tasks role at index 1, the second
    // partner.
    EXPECT_EQ(tovik::coop_first_tasks_partner({3, 0, 0}), 1u);
    EXPECT_FALSE(tovik::coop_first_tasks_partner({3, 1, 2}).has_value());
    EXPECT_FALSE(tovik::coop_role_is_not_cover(tovik::kCoopRoleCover));
}

TEST(CoopRoles, DefaultRolesAndTheirDescriptions) {
    struct Case {
        const char* level;
        std::array<std::uint8_t, 3> roles;
        const char* description;
    };
    const Case cases[] = {
        {"TORONTO1",
         {0, 1, 3},
         "TORONTO1: partner 1 the water main (level tasks), partner 2 covers the player at the "
         "laptop, partner 3 follows"},
        {"TORONTO2",
         {0, 3, 3},
         "TORONTO2: partner 1 the level's co-op boxes and commands (level tasks), the others "
         "follow"},
        {"BELARUS2",
         {0, 0, 3},
         "BELARUS2: partners 1 and 2 take C-4 at the cache and plant the bridge charges (level "
         "tasks), partner 3 follows"},
        {"UKRAINE",
         {0, 0, 0},
         "UKRAINE: partner 1 climbs at B and presses switch B, partner 2 boosts at B and at A, "
         "partner 3 climbs at A and presses switch A (level tasks)"},
    };
    for (const Case& c : cases) {
        // The same three roles are expected for one, two and three partners, so the array is
        // filled in full even when fewer partners play.
        for (std::uint32_t count = 1; count <= 3; ++count) {
            EXPECT_EQ(tovik::coop_assign_roles(c.level, count), c.roles) << c.level;
        }
        EXPECT_EQ(tovik::coop_roles_description(c.level), c.description);
    }
    // 0 and 4 lie just outside the range on either side.
    for (const std::uint32_t bad : {0u, 4u}) {
        EXPECT_EQ(error_of([&] { tovik::coop_assign_roles("TORONTO1", bad); }),
                  "Coop roles: 1 to 3 partners");
    }
}

TEST(CoopRoles, RoleWords) {
    struct Case {
        const char* word;
        // Empty marks a word the parser has to refuse; 0 could not, since it is the tasks role.
        // Case, trailing blanks and extra letters all count.
        std::optional<std::uint8_t> role;
    };
    const Case cases[] = {{"tasks", 0},  {"cover", 1}, {"hold", 2},     {"follow", 3},
                          {"Cover", {}}, {"", {}},     {"follow ", {}}, {"taskss", {}}};
    for (const Case& c : cases) EXPECT_EQ(tovik::coop_parse_role_word(c.word), c.role) << c.word;
    EXPECT_STREQ(tovik::coop_role_word(3), "follow");
    EXPECT_EQ(error_of([] { tovik::coop_role_word(4); }), "Coop command menu: unknown role");
}

TEST(CoopRoles, TheLevelStartLine) {
    struct Case {
        const char* level;
        std::uint32_t count;
        // Roles from the option. A short list is topped up from the level's defaults: BELARUS2
        // with {1} gives cover, then tasks and follow from {0, 0, 3}. Entries beyond the partner
        // count go unused, as in TORONTO2 with one partner.
        std::vector<std::uint8_t> given;
        bool option;
        const char* line;
        std::array<bool, 3> hold_posted;
    };
    const Case cases[] = {
        {"TORONTO1",
         3,
         {},
         false,
         "Coop roles (port-only, 132pw4) at the level start: partner 1 tasks, partner 2 cover, "
         "partner 3 follow (TORONTO1: partner 1 the water main (level tasks), partner 2 covers the "
         "player at the laptop, partner 3 follows)\n",
         {false, false, false}},
        {"TORONTO1", 1, {}, false, "", {false, false, false}},
        {"TORONTO2",
         1,
         {2, 1, 1},
         true,
         "Coop roles (port-only, 132pw4) at the level start: partner 1 hold (--coop-roles)\n",
         {true, false, false}},
        {"BELARUS2",
         3,
         {1},
         true,
         "Coop roles (port-only, 132pw4) at the level start: partner 1 cover, partner 2 tasks, "
         "partner 3 follow (--coop-roles)\n",
         {false, false, false}},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        tovik::CoopCommandSlots slots;
        std::vector<CoopPartnerOrders> orders(3);
        tovik::coop_start_level_roles(
            c.level, c.count, c.given, c.option,
            [&](std::size_t i, std::uint8_t role) {
                return tovik::coop_apply_role(orders[i], role);
            },
            slots, out);
        EXPECT_EQ(out.str(), c.line) << c.level;
        // Slots beyond the partner count are checked too, so a command posted for an absent
        // partner would show.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(slots[i].has_value(), c.hold_posted[i]) << c.level << i;
        }
        if (c.hold_posted[0]) {
            EXPECT_EQ(slots[0]->order, 1);
            EXPECT_EQ(slots[0]->role, std::optional<std::uint8_t>(2));
            EXPECT_EQ(slots[0]->node, -1);
        }
    }
}

TEST(CoopRoles, CoverSections) {
    // One partner is too few for a section, and TORONTO1 has none for this event whatever the
    // count.
    EXPECT_FALSE(tovik::coop_cover_section("TORONTO2", 1, "obj3_add").has_value());
    EXPECT_FALSE(tovik::coop_cover_section("TORONTO1", 3, "obj3_add").has_value());
    const auto two = tovik::coop_cover_section("TORONTO2", 2, "obj7_add");
    ASSERT_TRUE(two.has_value());
    EXPECT_FALSE(two->roles[0].has_value());
    EXPECT_EQ(two->roles[1], std::optional<std::uint8_t>(1));
    EXPECT_FALSE(two->roles[2].has_value());

    std::ostringstream out;
    tovik::CoopCommandSlots slots;
    std::vector<std::string> tickers;
    // The callback answers true for index 2, which leaves partner 3 out: the log names partner 2
    // alone and slot 2 stays empty. The ticker still names both, as it shows the section's fixed
    // description.
    const bool given = tovik::coop_offer_cover_section(
        "TORONTO3", 3, "obj3_add", 812, [](std::size_t i) { return i == 2; }, slots,
        [&](const std::string& t) { tickers.push_back(t); }, out);
    EXPECT_TRUE(given);
    EXPECT_EQ(out.str(),
              "Coop section (port-only, 132pw5) at frame 812: \"obj3_add\": partner 2 cover "
              "(TORONTO3's viral explosives: partners 2 and 3 cover the player while the player "
              "disarms them)\n");
    EXPECT_EQ(tickers,
              (std::vector<std::string>{"TORONTO3's viral explosives: partners 2 and 3 "
                                        "cover the player while the player disarms them"}));
    EXPECT_TRUE(slots[1].has_value());
    EXPECT_FALSE(slots[2].has_value());
    EXPECT_EQ(slots[1]->order, 0);
}

}  // namespace
}  // namespace coop_orders_test
