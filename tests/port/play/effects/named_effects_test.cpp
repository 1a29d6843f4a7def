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

// A definition that does not repeat: its emitter keeps no node matrix of
// its own, so its particles lie about wherever the effect is placed.
std::string unattached_par_text(const std::string& name) {
    std::string t = test::minimal_par_text(name);
    const std::string tail = "1 1 ;E1\n1 1 ;E2\n1 1 ;E3\n1 1 ;friction\n1 ;E5\n1 1 ;E6\n";
    t.replace(t.find(tail), tail.size(), "0.5 0.5 ;E1\n0 0 ;E2\n0.3 0.1 ;E3\n0.0001 0 ;friction\n0 ;E5\n30 0 ;E6\n");
    return t;
}

// A library holding the assets "Flame" and "Smoke" (unattached), loaded,
// and the particle state over their definitions.
struct Named {
    ParticleAssetLibrary library{[](const std::string& file) -> std::optional<std::string> {
        if (file == "Smoke.par") return unattached_par_text("Smoke");
        if (file != "Flame.par") return std::nullopt;
        return test::minimal_par_text("Flame");
    }};
    std::unique_ptr<PlayParticleState> state;
    CombatThrowConfig throws;
    Named() {
        library.load_asset("Flame");
        library.load_asset("Smoke");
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
    EXPECT_EQ(n.library.size(), 2u);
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

// A burning actor's flames follow its body: each named effect's particles
// are drawn about the matrix the throws placed it at last, not about the
// world's origin.
TEST(NamedEffects, ANamedEffectIsDrawnWhereTheThrowsLastPlacedIt) {
    Named n;
    CombatMatrix moved = kAt;
    moved[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    CombatMatrix other = kAt;
    other[3] = {-3.0f, 2.0f, 0.5f, 1.0f};
    ASSERT_EQ(n.throws.emitter_create("Smoke", kAt, 1.0f), 1u);
    ASSERT_EQ(n.throws.emitter_create("Smoke", other, 1.0f), 2u);
    n.throws.emitter_move(1, moved, nullptr, 0.5f);
    n.throws.emitter_move(2, other, nullptr, 0.5f);
    std::vector<particle::EffectDraw> draws;
    draw_named_effects(*n.state, draws);
    ASSERT_EQ(draws.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CombatMatrix& placed = i == 0 ? moved : other;
        EXPECT_FALSE(draws[i].batches.empty()) << i;
        for (std::size_t r = 0; r < 4; ++r)
            for (std::size_t c = 0; c < 4; ++c)
                EXPECT_FLOAT_EQ(draws[i].matrix[r][c], placed[r][c]) << i << " " << r << " " << c;
    }
    // A released effect is no longer drawn.
    n.throws.emitter_release(1);
    draws.clear();
    draw_named_effects(*n.state, draws);
    EXPECT_EQ(draws.size(), 1u);
}

}  // namespace named_effects_test
