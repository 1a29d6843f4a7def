// The natives that message an actor by its object ID find the live actor of
// the object: the player by its record, an NPC figure by its ID; an object
// without a live actor is unserved, and nothing is queued.

#include "script_object_actors.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

#include "actor_world.h"
#include "simulation_script_world.h"
#include "solo_actor_simulation.h"

namespace script_object_actors_test {
namespace {

using tovik::play::ScriptObjectActors;

constexpr std::uint32_t kPlayerRecord = 0x00070001, kFigure = 0x00070002, kGone = 0x00070003,
                        kNobody = 0x00070009;

struct ActorsLevel {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    std::uint64_t player = world.add_player({}, nullptr, std::nullopt, {}, true);
    std::uint64_t figure = world.add_player({}, nullptr, std::nullopt, {}, true);
    std::uint32_t player_id = kPlayerRecord;
    std::ostringstream out;
    tovik::play::SimulationScriptWorld scripts{world.actor(player), *world.random_state(), out};

    ScriptObjectActors actors() {
        ScriptObjectActors made{&world, player, &player_id, nullptr, {}};
        made.named_npc = [this](std::uint32_t object) -> std::optional<std::uint64_t> {
            if (object == kFigure) return figure;
            if (object == kGone) return 99;  // a figure whose actor the world no longer holds
            return std::nullopt;
        };
        return made;
    }
};

TEST(ScriptObjectActors, TheLiveActorOfAnObject) {
    ActorsLevel level;
    const ScriptObjectActors actors = level.actors();
    EXPECT_EQ(script_object_actor(actors, kPlayerRecord), level.player);
    EXPECT_EQ(script_object_actor(actors, kFigure), level.figure);
    EXPECT_EQ(script_object_actor(actors, kNobody), std::nullopt);
    // The scripts have not named the player yet: its record is nobody.
    ScriptObjectActors unnamed = actors;
    unnamed.player_id = nullptr;
    EXPECT_EQ(script_object_actor(unnamed, kPlayerRecord), std::nullopt);
    EXPECT_EQ(script_object_actor(actors, kGone), std::nullopt);
}

TEST(ScriptObjectActors, BodyTossAndSuperJumpQueueTheirFlagMessages) {
    struct Case {
        const char* what;
        bool super_jump;
        std::uint32_t object;
        bool served;
    };
    const Case cases[] = {
        {"the player's body toss", false, kPlayerRecord, true},
        {"the figure's super jump", true, kFigure, true},
        {"a super jump of nobody", true, kNobody, false},
        {"a body toss of nobody", false, kNobody, false},
    };
    for (const Case& c : cases) {
        ActorsLevel level;
        install_actor_flag_handlers(level.scripts, level.actors());
        const std::size_t before = level.world.actor(level.player).queued_messages() +
                                   level.world.actor(level.figure).queued_messages();
        const bool served = c.super_jump ? level.scripts.enable_super_jump(c.object, true)
                                         : level.scripts.activate_body_toss(c.object, true);
        EXPECT_EQ(served, c.served) << c.what;
        const std::size_t after = level.world.actor(level.player).queued_messages() +
                                  level.world.actor(level.figure).queued_messages();
        EXPECT_EQ(after - before, c.served ? 1u : 0u) << c.what;
    }
}

}  // namespace
}  // namespace script_object_actors_test
