/*
 * Checks a registry of shielded actors with separate exclusions, and a second one that maps an
 * actor to a flag and a predicate for friendly sources. Both are reached through free functions
 * and belong to the calling thread, so the tests share state with one another unless it is cleared
 * on that same thread.
 */
#include "partner_shield.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "error_text.h"

namespace partner_shield_test {

using tovik::test::error_of;

// The registry is the game thread's: every test leaves this thread's empty.
struct PartnerShield : ::testing::Test {
    // Runs even after a failed ASSERT has left the test body early, so leftovers cannot reach the
    // next test.
    void TearDown() override {
        tovik::clear_partner_shields();
        tovik::clear_partner_friendly_sources();
    }
};

TEST_F(PartnerShield, AnExcludedMemberIsNotShielded) {
    tovik::set_partner_shield(7, true);
    tovik::set_partner_shield(8, true);
    tovik::set_partner_shield_exclusion(8, true);
    // An exclusion is kept apart from membership: it blocks the shield of a member but does not
    // make actor 9 one.
    tovik::set_partner_shield_exclusion(9, true);  // excluded but never listed
    struct Case {
        std::uint64_t actor;
        bool member;
        bool shielded;
    };
    for (const Case c : {Case{7, true, true}, Case{8, true, false}, Case{9, false, false}}) {
        EXPECT_EQ(tovik::is_partner_shield_member(c.actor), c.member) << c.actor;
        EXPECT_EQ(tovik::is_partner_shielded(c.actor), c.shielded) << c.actor;
    }
    // Lifting the exclusion brings the shield back without listing the actor again.
    tovik::set_partner_shield_exclusion(8, false);
    EXPECT_TRUE(tovik::is_partner_shielded(8));
    tovik::set_partner_shield(7, false);
    EXPECT_FALSE(tovik::is_partner_shield_member(7));
    tovik::clear_partner_shields();
    EXPECT_FALSE(tovik::is_partner_shield_member(8));
}

TEST_F(PartnerShield, FriendlySourcesAskTheActorsOwnTest) {
    std::vector<std::uint64_t> asked;
    // The predicate holds asked by reference, so it must not be called once this test body has
    // ended.
    tovik::register_partner_friendly_source(
        1, {2, [&](std::uint64_t source) { asked.push_back(source); return source == 5; }});
    const tovik::PartnerFriendlySource* entry = tovik::partner_friendly_source(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->flag, 2);
    EXPECT_EQ(tovik::partner_friendly_source(2), nullptr);

    const std::uint64_t five = 5;
    const std::uint64_t six = 6;
    const std::uint64_t one = 1;
    EXPECT_TRUE(tovik::is_friendly_source(entry, 1, &five));
    EXPECT_FALSE(tovik::is_friendly_source(entry, 1, &six));
    EXPECT_FALSE(tovik::is_friendly_source(entry, 1, &one));      // itself: never asked
    EXPECT_FALSE(tovik::is_friendly_source(entry, 1, nullptr));   // no source
    EXPECT_FALSE(tovik::is_friendly_source(nullptr, 1, &five));   // no entry
    // The actor itself, a null source and a null entry are turned down before the predicate runs,
    // so it saw just 5 and 6.
    EXPECT_EQ(asked, (std::vector<std::uint64_t>{5, 6}));

    // A registration without a test fails and keeps the earlier entry.
    EXPECT_EQ(error_of([] { tovik::register_partner_friendly_source(1, {9, {}}); }),
              "Port partner shield: no friendly-source predicate");
    // Still 2 and not 9: the refused registration changed nothing.
    EXPECT_EQ(tovik::partner_friendly_source(1)->flag, 2);
    // A second registration replaces flag and test.
    tovik::register_partner_friendly_source(1, {0, [](std::uint64_t) { return true; }});
    EXPECT_EQ(tovik::partner_friendly_source(1)->flag, 0);
    // Source 6 was refused by the first predicate, so its acceptance shows that the new one is in
    // use.
    EXPECT_TRUE(tovik::is_friendly_source(tovik::partner_friendly_source(1), 1, &six));
    tovik::clear_partner_friendly_sources();
    EXPECT_EQ(tovik::partner_friendly_source(1), nullptr);
}

// Two consoles' levels played on two threads of one process: each game
// thread's level start clears and fills its own registry, and the other's
// entries stay as they were.
TEST_F(PartnerShield, EachGameThreadKeepsItsOwnRegistry) {
    tovik::set_partner_shield(8, true);
    tovik::register_partner_friendly_source(8, {1, [](std::uint64_t) { return true; }});
    // Both flags start at the failing value, so the checks hold only if the other thread really
    // set them.
    bool other_saw_eight = true;
    bool other_kept_its_own = false;
    std::thread other([&] {
        other_saw_eight = tovik::is_partner_shield_member(8) || tovik::partner_friendly_source(8) != nullptr;
        tovik::set_partner_shield(9, true);
        // With a shared registry these clears would wipe actor 8, which is checked after the join.
        tovik::clear_partner_shields();
        tovik::clear_partner_friendly_sources();
        tovik::set_partner_shield(9, true);
        other_kept_its_own = tovik::is_partner_shielded(9);
        tovik::clear_partner_shields();
    });
    // The join must come before the flags are read, since the other thread writes them without a
    // lock.
    other.join();
    EXPECT_FALSE(other_saw_eight);
    EXPECT_TRUE(other_kept_its_own);
    EXPECT_TRUE(tovik::is_partner_shielded(8));
    ASSERT_NE(tovik::partner_friendly_source(8), nullptr);
    EXPECT_EQ(tovik::partner_friendly_source(8)->flag, 1);
    EXPECT_FALSE(tovik::is_partner_shield_member(9));
}

}  // namespace partner_shield_test
