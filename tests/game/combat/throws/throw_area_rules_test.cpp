/*
 * Runs the real area routines inside a ThrowWorld against one stubbed actor, to check that flash
 * and smoke areas start, act, block sight and end as their weapon records say. OneActor answers
 * the world's questions with fixed values and records only the flash exposure. The test adds both
 * areas, updates once and then finishes what is left, so each expectation depends on the steps
 * before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "throw_world.h"
#include "weapon_records_fixture.h"

namespace throw_area_rules_test {

using namespace tovik;

// One actor, controlled here, two units from the origin along +y and facing +y.
class OneActor : public AreaWorld {
public:
    std::vector<AreaObjectEntry> objects() override { return {{0x100001, 5}}; }
    bool handle_alive(const AreaObjectEntry& entry) override { return entry.object_id == 5; }
    AreaActorView stealth_light(std::uint64_t) override {
        AreaActorView v;
        v.controlled = 1;
        v.position = {0, 2, 0, 1};
        for (std::size_t i = 0; i < 4; ++i) v.root_matrix[i][i] = 1.0f;
        v.root_matrix[3] = v.position;
        return v;
    }
    // The last entry matches the controlled byte that stealth_light reports for the same actor.
    AreaControlState control_state(std::uint64_t) override { return {0, 1, 1}; }
    CombatPoint gas_node_position(std::uint64_t, std::uint32_t) override { return {0, 2, 1, 1}; }
    // An empty result means nothing blocks the line, so the flash reaches the actor at full effect
    // for its distance.
    std::optional<CombatPoint> line_of_sight(const CombatPoint&, const CombatPoint&) override {
        return std::nullopt;
    }
    void ignite_actor(std::uint64_t, std::uint64_t) override {}
    float set_flash_exposure(std::uint64_t, float v) override {
        flashes.push_back(v);
        return v;
    }
    void blind(std::uint64_t, float) override {}
    void queue_effect(std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t, float) override {}
    void mark_gassed(std::uint64_t) override {}
    std::vector<float> flashes;
};

TEST(ThrowAreaRules, TheCombatAreaRulesRunTheThrowWorldsAreas) {
    test::WeaponRecords records(2);
    // 0: a flash of radius 4 lasting 2 s; 1: sight-blocking smoke of radius 3.
    records.u8(0, weapon_field::kDamageType, 3).f32(0, 200, 4.0f).f32(0, 208, 2.0f);
    records.u8(1, weapon_field::kDamageType, 5).f32(1, 200, 3.0f).f32(1, 208, 30.0f);
    records.i32(1, 220, 1);
    OneActor actors;
    ThrowWorldConfig config;
    // Areas are numbered from here in the order they are added: the flash becomes 50, the identity
    // expected among the ended areas.
    config.first_identity = 50;
    ThrowWorld world(records.database, actors, {}, config, combat_area_routines());

    ThrowWorldFrame frame;
    world.add_area({0x100001, 5}, {0, 0, 0, 1}, 0, 1, frame);
    const std::uint64_t smoke = world.add_area({}, {20, 0, 0, 1}, 1, 1, frame);
    ASSERT_EQ(frame.area_outputs.size(), 5u);  // the flash's start, the smoke's four probes
    EXPECT_EQ(frame.area_outputs[0].output.kind, 0u);
    // The line crosses 4 units above the smoke's centre, beyond its radius of 3, and still counts
    // as blocked. The same line at x = 0 passes over the flash, which blocks nothing.
    EXPECT_EQ(world.smoke_blocker({20, -10, 4, 1}, {20, 10, 4, 1}), smoke);
    EXPECT_EQ(world.smoke_blocker({0, -10, 4, 1}, {0, 10, 4, 1}), 0u);

    const ThrowWorldFrame step = world.update(0.1f);
    // (16 - 4) / 16 x 60 = 45; the flash lasts one step.
    EXPECT_EQ(actors.flashes, (std::vector<float>{45.0f}));
    EXPECT_EQ(step.ended_areas, (std::vector<std::uint64_t>{50}));
    ASSERT_EQ(world.areas().size(), 1u);
    const ThrowWorldFrame done = world.finish_areas();
    EXPECT_EQ(done.ended_areas, (std::vector<std::uint64_t>{smoke}));
    ASSERT_EQ(done.area_outputs.size(), 2u);
    // Equals the 0.1 of the single update the smoke lived through.
    EXPECT_EQ(done.area_outputs[1].output.amount, 0.1f);
}

}  // namespace throw_area_rules_test
