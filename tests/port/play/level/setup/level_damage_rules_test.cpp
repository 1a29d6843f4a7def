#include "level_damage_rules.h"

#include <gtest/gtest.h>

#include <sstream>

#include "partner_shield.h"
#include "port_cheats.h"

namespace level_damage_rules_test {

using tovik::play::ActorTeamOf;

struct ShieldReset {
    ShieldReset() { tovik::clear_partner_friendly_sources(); }
    ~ShieldReset() {
        tovik::clear_partner_friendly_sources();
        tovik::set_port_cheat(tovik::PortCheat::InfiniteHealth, false);
    }
};

// Actor 1 a guard of team 2, actors 3 and 4 the partners (team 0); the
// rest have no AI controller.
std::optional<std::int32_t> level_team(std::uint64_t actor) {
    if (actor == 1) return 2;
    if (actor == 3 || actor == 4) return 0;
    return std::nullopt;
}

// The cheat states are read at each hit, not copied at level start.
TEST(LevelDamageRules, CheatsAreReadAtTheHit) {
    ShieldReset reset;
    const tovik::SoloActorDamageRules rules = tovik::play::level_damage_rules();
    ASSERT_TRUE(rules.cheat_on);
    EXPECT_EQ(rules.cheat_on(0), 0);
    tovik::set_port_cheat(tovik::PortCheat::InfiniteHealth, true);
    EXPECT_EQ(rules.cheat_on(0), 1);
    EXPECT_EQ(rules.cheat_on(1), 0);
    // Outside the cheat rows: off, never an out-of-range read.
    EXPECT_EQ(rules.cheat_on(-1), 0);
    EXPECT_EQ(rules.cheat_on(10), 0);
}

// Partner 3 (first handle 0x100003): the player (actor 0), the other
// partner and a team-0 ally are its friends, a guard of team 2 is not.
TEST(LevelDamageRules, APartnersEntryNamesThePlayerAndItsTeamAsFriends) {
    for (const bool friendly_fire : {false, true}) {
        SCOPED_TRACE(friendly_fire);
        ShieldReset reset;
        std::ostringstream out;
        tovik::play::register_partner_friendly_fire(0, level_team, {3, 4}, friendly_fire, &out);
        EXPECT_EQ(out.str(),
                  friendly_fire ? "Coop partner (port-only): partner_friendly_fire on (the original damage paths; "
                                  "Super Agent never raises a friendly hit)\n"
                                : "Coop partner (port-only): partner_friendly_fire off (the player's and allies' "
                                  "damage on the partner is dropped)\n");
        const tovik::SoloActorDamageRules rules = tovik::play::level_damage_rules();
        const std::optional<tovik::SoloActorPartnerShield> entry = rules.partner_entry(0x100003);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->friendly_fire, friendly_fire ? 1 : 0);
        struct Case {
            std::uint64_t source;
            bool friendly;
        };
        for (const Case c : {Case{0x100000, true}, Case{0x100004, true}, Case{0x100001, false},
                             Case{0x100009, false}, Case{0, false}}) {
            SCOPED_TRACE(c.source);
            EXPECT_EQ(entry->friend_test(c.source), c.friendly);
        }
        // Not a partner: no entry, by actor index or by handle.
        EXPECT_FALSE(rules.partner_entry(0x100001));
        EXPECT_FALSE(rules.partner_entry(3));
    }
}

// Without combat the choice is registered but not announced.
TEST(LevelDamageRules, NoLineWithoutAStreamOrPartners) {
    ShieldReset reset;
    std::ostringstream out;
    tovik::play::register_partner_friendly_fire(0, level_team, {}, true, &out);
    EXPECT_EQ(out.str(), "");
    tovik::play::register_partner_friendly_fire(0, ActorTeamOf{}, {3}, true, nullptr);
    EXPECT_TRUE(tovik::play::level_damage_rules().partner_entry(0x100003));
}

}  // namespace level_damage_rules_test
