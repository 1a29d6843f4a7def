#include "named_effects.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "effect_handle_cases.h"
#include "error_text.h"
#include "par_text_fixture.h"

namespace named_effects_test {

using namespace tovik;
using namespace tovik::play;

// A library holding the one asset "Flame", loaded, and the particle state
// over its definitions.
struct Named {
    ParticleAssetLibrary library{[](const std::string& file) -> std::optional<std::string> {
        if (file != "Flame.par") return std::nullopt;
        return test::minimal_par_text("Flame");
    }};
    std::unique_ptr<PlayParticleState> state;
    CombatThrowConfig throws;
    Named() {
        library.load_asset("Flame");
        state = std::make_unique<PlayParticleState>(library.definition_list());
        install_named_effects(throws, *state, library);
    }
};

const CombatMatrix kAt = test::kEffectPlacement;

// The throws start a named effect through their emitter callback: ids run
// 1, 2, ... in the order of successful starts; a name no loaded asset
// carries answers 0, is counted and uses no id, and loads nothing.
TEST(NamedEffects, IdsCountSuccessfulStartsAndAnUnknownNameIsCountedAsAMiss) {
    Named n;
    ASSERT_TRUE(n.throws.emitter_create && n.throws.emitter_move && n.throws.emitter_strength &&
                n.throws.emitter_level && n.throws.emitter_fade && n.throws.emitter_release);
    EXPECT_EQ(n.throws.emitter_create("Flame", kAt, 1.0f), 1u);
    EXPECT_EQ(n.throws.emitter_create("FireHumanSmoke", kAt, 1.0f), 0u);
    EXPECT_EQ(n.library.size(), 1u);
    EXPECT_EQ(n.throws.emitter_create("Flame", kAt, 2.0f), 2u);
    particle::EffectInstance& first = named_effect(*n.state, 1);
    n.throws.emitter_strength(1, 2.0f);
    EXPECT_FLOAT_EQ(first.scale, 2.0f + 2.0f * first.spread);
    n.throws.emitter_level(1, 0.25f);
    EXPECT_FLOAT_EQ(first.fade_level, 0.25f);
    const CombatPoint velocity{0, 0, 1, 0};
    n.throws.emitter_move(1, kAt, &velocity, 0.5f);
    n.throws.emitter_move(1, kAt, nullptr, 0.5f);
    EXPECT_FLOAT_EQ(first.time, 1.0f);
    n.throws.emitter_fade(1);
    EXPECT_EQ(first.no_repeat, 1);
    n.throws.emitter_release(1);
    std::ostringstream report;
    report_named_effects(*n.state, report);
    EXPECT_EQ(report.str(),
              "Named effects (port-only) at the pass end: 2 started, 1 unknown names, 1 removed, 1 live\n");
}

// Every callback given an id the map does not hold (never made, or
// released) raises the map's out-of-range error.
TEST(NamedEffects, AnIdTheMapDoesNotHoldIsOutOfRangeForEveryCallback) {
    Named n;
    n.throws.emitter_create("Flame", kAt, 1.0f);
    n.throws.emitter_release(1);
    test::expect_unheld_handle_errors({
        {"move", [&] { n.throws.emitter_move(1, kAt, nullptr, 0.1f); }},
        {"strength", [&] { n.throws.emitter_strength(1, 1.0f); }},
        {"level", [&] { n.throws.emitter_level(5, 1.0f); }},
        {"fade", [&] { n.throws.emitter_fade(1); }},
        {"release", [&] { n.throws.emitter_release(1); }},
    });
    EXPECT_EQ(n.state->named_effects.removed, 1u);
}

}  // namespace named_effects_test
