// game::Shatter as the level set-up installs it on the script world: the
// shatter runs over the level's population records, and what the level does
// not build yet stops it with a sentence naming the missing part.

#include "level_shatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "actor_world.h"
#include "error_text.h"
#include "population.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"

namespace level_shatter_test {
namespace {

using tovik::play::LevelShatter;
using tovik::play::SimulationScriptWorld;
using tovik::test::error_of;
using Position = tovik::MissionScriptWorld::Position;

constexpr std::uint32_t kWindow = 0x00030007, kMarker = 0x00030008;

// A level of two placed objects (a window with its model, a marker without
// one) and no particle world.
struct ShatterLevel {
    tovik::ActorWorld actors{tovik::SoloCollisionWorld{}};
    std::uint64_t player = actors.add_player({}, nullptr, std::nullopt, {}, true);
    std::ostringstream out;
    SimulationScriptWorld world{actors.actor(player), *actors.random_state(), out};
    tovik::Population population;
    std::unique_ptr<LevelShatter> shatter;

    ShatterLevel() {
        tovik::PopulationObject window;
        window.kind = 5;
        window.id = kWindow;
        window.model = "window.wxm";
        window.label = "OfficeWindow";
        tovik::PopulationObject marker = window;
        marker.id = kMarker;
        marker.model = "no_wxm";
        population.objects = {window, marker};
        world.frame = 12;
        shatter = tovik::play::install_level_shatter(
            {world, population, nullptr, nullptr, false, nullptr, out});
    }
    bool shatter_at(std::uint32_t glass) {
        return world.shatter(glass, Position{1, 2, 3, 1}, 0, true);
    }
};

TEST(LevelShatter, TheScriptWorldsShatterRunsOverTheLevelsRecords) {
    struct Case {
        const char* name;
        std::uint32_t glass;
        std::string line;   // the line written, when the shatter runs
        std::string error;  // the error, when it stops
    };
    const Case cases[] = {
        {"a record without a model shatters into nothing", kMarker,
         "game::Shatter(196616) at frame 12: no model (no_wxm), nothing (00230e30 -> 00231d70)\n",
         ""},
        {"a record with a model needs the model entries the level does not build", kWindow, "",
         "game::Shatter (00230e38): the model of GOB 196615 is not loaded (needs the population "
         "objects)"},
        {"an ID that is no population record", 5, "",
         "game::Shatter (00230de0): object 5 is not a population GOB (its +49 / +64 are not "
         "hosted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShatterLevel level;
        if (c.error.empty()) {
            EXPECT_TRUE(level.shatter_at(c.glass));
            EXPECT_EQ(level.out.str(), c.line);
        } else {
            EXPECT_EQ(error_of([&] { level.shatter_at(c.glass); }), c.error);
        }
        EXPECT_TRUE(level.shatter->instances.empty());
    }
}

TEST(LevelShatter, TheHandlerGoesWithTheLevelsShatter) {
    ShatterLevel level;
    level.shatter.reset();
    EXPECT_FALSE(level.shatter_at(kMarker)) << "no handler serves the native any more";
    EXPECT_EQ(level.out.str(), "");
}

}  // namespace
}  // namespace level_shatter_test
