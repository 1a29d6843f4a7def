#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "real_combat_level.h"

namespace throw_melee_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

constexpr std::int32_t kKnife = 2;
constexpr std::int32_t kBaton = 3;
constexpr std::int32_t kTorch = 4;
constexpr std::uint64_t kVictim = 0x100001;

// A level whose player holds `weapon` in slot 5, drawn, in its inventory
// view and its combat inventory alike.
struct MeleeLevel : RealLevel {
    std::uint8_t knife_damage = 1;

    MeleeLevel() {
        set_weapon_record_u8(database.records[kKnife], weapon_field::kHoldClass, 3);
        set_weapon_record_u32(database.records[kKnife], 100, 25);
        set_weapon_record_u32(database.records[kKnife], 248, 7);
        set_weapon_record_u8(database.records[kBaton], weapon_field::kHoldClass, 4);
        set_weapon_record_u8(database.records[kTorch], weapon_field::kHoldClass, 10);
        adjust_config = [this](CombatThrowConfig& c) {
            c.knife_damage = [this] { return knife_damage; };
        };
    }

    void hold(std::int32_t weapon, std::uint8_t slot = 5) {
        ActorAnimationReceiverState& view = w.world.actor(0).status_record();
        view.inventory_view = 1;
        view.selection = slot;
        view.slots[5] = {weapon, 1};
        WeaponInventory& inventory = combat->inventory(0);
        inventory.slots[5] = {0, weapon, 0, 1};
    }
};

TEST(ThrowMelee, EachMeleeItemActsOnTheVictim) {
    struct Case {
        const char* name;
        std::int32_t weapon;
        std::uint8_t slot;
        std::uint8_t knife_damage;
        std::uint8_t stun_immune;
        MeleeOutcome outcome;
    };
    const Case cases[] = {
        {"knife", kKnife, 5, 1, 0, MeleeOutcome::damaged},
        {"baton", kBaton, 5, 1, 0, MeleeOutcome::stunned},
        {"baton on the stun-immune", kBaton, 5, 1, 1, MeleeOutcome::unhurt},
        {"torch", kTorch, 5, 1, 0, MeleeOutcome::ignited},
        {"knife damage off", kKnife, 5, 0, 0, MeleeOutcome::nothing},
        {"another slot drawn", kKnife, 2, 1, 0, MeleeOutcome::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeLevel level;
        level.knife_damage = c.knife_damage;
        auto throws = level.make();
        level.hold(c.weapon, c.slot);
        level.w.world.actor(1).set_stun_immune(c.stun_immune);
        throws->melee_hit(0, kVictim);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.melee_hit_log.size(), 1u);
        EXPECT_EQ(frame.melee_hit_log[0].attacker, 0u);
        EXPECT_EQ(frame.melee_hit_log[0].victim, kVictim);
        EXPECT_EQ(frame.melee_hit_log[0].result.outcome, c.outcome);
        const auto damage = level.adapter->take_damage_results();
        switch (c.outcome) {
            case MeleeOutcome::damaged:
                ASSERT_EQ(damage.size(), 1u);
                EXPECT_EQ(damage[0].first, 1u);
                EXPECT_TRUE(frame.melee_hit_log[0].result.hit_volume_shown);
                break;
            case MeleeOutcome::stunned:
                EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, false}));
                EXPECT_EQ(level.stun_messages,
                          (std::vector<std::string>{"1 0 0.500000 10000.000000"}));
                break;
            case MeleeOutcome::ignited:
                EXPECT_EQ(throws->fire_state(1).burning, 1);
                EXPECT_EQ(throws->fire_state(1).source, 0x100000u);
                break;
            default:
                EXPECT_TRUE(damage.empty());
                EXPECT_EQ(throws->stun_entry(1).timer, -1.0f);
                EXPECT_EQ(throws->fire_state(1).burning, 0);
        }
    }
}

TEST(ThrowMelee, TheKnifeSwitchIsAskedBeforeTheVictim) {
    MeleeLevel level;
    level.adjust_config = {};
    auto throws = level.make();
    level.hold(kKnife);
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, kVictim); }),
              "Combat throws: doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not "
              "supplied");
    EXPECT_TRUE(throws->take_frame().melee_hit_log.empty());
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, 0x5000); }),
              "Combat throws: doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not "
              "supplied");
}

TEST(ThrowMelee, ANonActorVictimIsNamed) {
    MeleeLevel level;
    auto throws = level.make();
    level.hold(kBaton);
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, 0x5000); }),
              "Combat throws: object 20480 is not an actor of the world (its class is not hosted)");
}

}  // namespace throw_melee_test
