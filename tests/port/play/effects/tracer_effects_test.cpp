#include "tracer_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect_handle_cases.h"
#include "error_text.h"

namespace tracer_effects_test {

using namespace tovik;
using namespace tovik::play;
using test::error_of;

// A trail whose one type-1 emitter lives 50 s, with a scale spread.
particle::ParticleDefinition trail_definition() {
    namespace f = particle::par_field;
    particle::ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, 1);
    d.put<std::int32_t>(f::kRepeatCount, 1);
    d.put<std::int32_t>(f::kCount, 3);
    d.put<float>(f::kType1Lifetime, 50.0f);
    d.put<std::uint32_t>(f::kType1Integer, 2);
    d.put<float>(f::kScaleSpread, 0.5f);
    return d;
}

struct Trails {
    particle::ParticleDefinition trail = trail_definition();
    PlayParticleState state{{&trail}};
    CombatEffectServices services;
    Trails() { install_tracer_effects(services, state, nullptr); }
};

const CombatMatrix kAt = test::kEffectPlacement;

// The combat world's services 3 to 8 run over the state's trail table:
// handles count from 1 and are never reused, a width scales the instance by
// its own modifier, a stop marks it finished and a removal frees it.
TEST(TracerEffects, TheCombatWorldsTrailServicesRunOverTheTrailTable) {
    Trails t;
    ASSERT_TRUE(t.services.tracer_create && t.services.tracer_width && t.services.tracer_move &&
                t.services.tracer_stop && t.services.tracer_visible && t.services.tracer_destroy);
    EXPECT_FALSE(t.services.tracer_scale);  // no script: the bullets' default scale
    EXPECT_EQ(t.services.tracer_create(0, kAt, 1.0f), 1u);
    EXPECT_EQ(t.services.tracer_create(0, kAt, 2.0f), 2u);
    particle::EffectInstance& first = tracer_instance(t.state, 1);
    EXPECT_TRUE(t.services.tracer_visible(1));
    t.services.tracer_width(1, 3.0f);
    EXPECT_FLOAT_EQ(first.scale, 3.0f + 3.0f * first.spread);
    t.services.tracer_width(1, 0.0f);
    EXPECT_EQ(first.scale, 0.0f);
    t.services.tracer_move(1, kAt, 0.25f);
    EXPECT_FLOAT_EQ(first.time, 0.25f);
    t.services.tracer_stop(1);
    EXPECT_EQ(first.no_repeat, 1);
    t.services.tracer_destroy(1);
    EXPECT_EQ(t.state.tracer_instances.instances.count(1), 0u);
    EXPECT_EQ(t.services.tracer_create(0, kAt, 1.0f), 3u);
    std::ostringstream report;
    report_tracer_effects(t.state, report);
    EXPECT_EQ(report.str(), "Tracer trails (port-only) at the pass end: 3 started, 1 removed, 2 live\n");
}

// Every service given a handle the table does not hold (never made, or
// removed) raises the map's out-of-range error and changes nothing.
TEST(TracerEffects, AHandleTheTableDoesNotHoldIsOutOfRangeForEveryService) {
    Trails t;
    t.services.tracer_create(0, kAt, 1.0f);
    t.services.tracer_destroy(1);
    test::expect_unheld_handle_errors({
        {"width", [&] { t.services.tracer_width(1, 1.0f); }},
        {"move", [&] { t.services.tracer_move(7, kAt, 0.1f); }},
        {"stop", [&] { t.services.tracer_stop(1); }},
        {"visible", [&] { t.services.tracer_visible(1); }},
        {"destroy", [&] { t.services.tracer_destroy(1); }},
    });
    EXPECT_EQ(t.state.tracer_instances.removed, 1u);
}

// A trail the particle world cannot start takes no handle.
TEST(TracerEffects, ATrailTheWorldCannotStartUsesNoHandle) {
    Trails t;
    EXPECT_EQ(error_of([&] { t.services.tracer_create(4, kAt, 1.0f); }),
              error_of([&] { t.state.world.definition(4); }));
    EXPECT_EQ(t.services.tracer_create(0, kAt, 1.0f), 1u);
    EXPECT_EQ(t.state.tracer_instances.started, 1u);
}

}  // namespace tracer_effects_test
