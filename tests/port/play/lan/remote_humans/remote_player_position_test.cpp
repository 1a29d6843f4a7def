// Where a LAN level's scripts find another console's player: at the figure
// of its remote human slot, over a small actor world.
#include "remote_player_position.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "actor_fixtures.h"
#include "actor_world.h"
#include "lan_actor_keys.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "solo_actor_simulation.h"
#include "solo_npc_actor_host.h"

namespace remote_player_position_test {
namespace {

namespace netbind = tovik::play::netbind;
using Position = tovik::MissionScriptWorld::Position;

constexpr std::uint32_t kOtherKey = 0x02000001u;

// Client 1's figure stands 5 units to the player's right.
tovik::SoloActorConfig figure_config() {
    tovik::SoloActorConfig config = tovik::test::npc_config();
    config.position = {5.0f, 0.0f, 0.0f, 1.0f};
    return config;
}

// The player (actor 0) and client 1's figure (actor 1, driven by its AI
// controller as a remote human's proxy is), in client 1's slot.
struct Level {
    tovik::test::RecordingAnimation player_animation, figure_animation;
    tovik::ActorWorld world = tovik::test::empty_world();
    std::uint64_t player = world.add_player(tovik::test::npc_config(), &player_animation,
                                            tovik::ActorAnimationTuning{}, {}, true);
    tovik::SoloNpcActorHost actor_host;
    tovik::NpcAiSystem ai;
    tovik::NpcNodeGraph nodes;
    std::uint64_t random = 1;
    std::unique_ptr<tovik::NpcAiController> controller;
    std::uint64_t figure = 0;
    netbind::NetworkRosters rosters;

    Level() {
        ai.actors = &actor_host;
        controller = std::make_unique<tovik::NpcAiController>(ai, nodes, -1, kOtherKey, random);
        tovik::SoloActorController driven;
        driven.ai = controller.get();
        figure = world.add_ai_actor(figure_config(), &figure_animation, tovik::ActorAnimationTuning{}, driven,
                                    true, {});
        netbind::NpcFigure made;
        made.key = kOtherKey;
        made.actor = figure;
        const std::uint64_t index = rosters.add_figure(std::move(made));
        netbind::LanRemote slot;
        slot.figure = &rosters.figure(index);
        slot.client = 1;
        slot.key = kOtherKey;
        rosters.lan_remotes.push_back(slot);
    }
    std::optional<Position> figure_position() {
        const tovik::Float4 at = world.actor(figure).world_transform();
        return Position{at[0], at[1], at[2], at[3]};
    }
};

// The figure's world position answers for its key; a retired slot, a
// figure gone from the world, a slot without a figure and a key no slot
// holds answer nothing.
TEST(RemotePlayerPosition, TheRemotePlayerIsWhereItsFigureStands) {
    struct Case {
        const char* what;
        std::uint32_t key;
        std::function<void(Level&)> change;
        bool found;
    };
    const Case cases[] = {
        {"the slot's figure", kOtherKey, [](Level&) {}, true},
        {"a retired slot", kOtherKey, [](Level& l) { l.rosters.lan_remotes[0].retired = true; }, false},
        {"a deleted figure", kOtherKey, [](Level& l) {
             l.world.remove(l.figure);
             l.world.delete_actor(l.figure);
         }, false},
        {"a slot without a figure", kOtherKey, [](Level& l) { l.rosters.lan_remotes[0].figure = nullptr; }, false},
        {"another client's key", 0x03000001u, [](Level&) {}, false},
        {"key 0", 0, [](Level& l) { l.rosters.lan_remotes[0].key = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Level level;
        c.change(level);
        const auto handler = netbind::remote_player_position_handler(level.rosters, level.world);
        const std::optional<Position> at = handler(c.key);
        if (c.found) {
            EXPECT_EQ(at, level.figure_position());
            ASSERT_TRUE(at.has_value());
            EXPECT_GT(at->x, 4.0f) << "the figure's, not the player's";
        }
        else
            EXPECT_FALSE(at.has_value());
    }
}

}  // namespace
}  // namespace remote_player_position_test
