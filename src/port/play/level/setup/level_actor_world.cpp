/*
 * Assembles a level's actor world from its collision and player, then connects that world to the
 * NPC AI, the route work and the navigation tuning. make_level_actor_world comes first, because
 * the other functions that take a LevelActorWorld dereference its world or its player index. What
 * they install are closures that hold references to the level, the AI system or the output stream,
 * so those must stay at the same address for as long as the world can call back. The movement
 * order is computed on demand from the AI's think list, with a version number telling the world
 * when an earlier order is out of date.
 */
#include "level_actor_world.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <ostream>
#include <stdexcept>
#include <type_traits>

#include "actor_world_random.h"
#include "level_load_steps.h"
#include "level_npc_services.h"
#include "npc_ai_component.h"
#include "play_options.h"
#include "solo_los_world.h"

namespace tovik::play {

std::unique_ptr<LevelActorWorld> make_level_actor_world(SoloCollisionWorld collision,
                                                        const SoloActorConfig& start,
                                                        const PlayerActorRecord& player,
                                                        std::ostream& out) {
    auto level = std::make_unique<LevelActorWorld>();
    // The filters are set on `collision` before it is moved into the world; afterwards the local
    // object is moved-from and setting them there would not reach the world.
    const CollisionFilterSlots& slots = *level->filters;
    collision.set_terrain_key_filter(geometry_filter(slots.kind));
    collision.set_owner_filter(owner_filter(slots.nie, slots.object));
    level->world = std::make_unique<ActorWorld>(std::move(collision));
    level->player = level->world->add_player(start, player.animation, player.tuning,
                                             SoloActorControlFields{}, true);
    level->world->set_action_sink(record_contact(level->contacts, out));
    level->world->set_log_sink([&out](std::string_view line) { out << line << "\n"; });
    // Built from the world's own collision, since the `collision` parameter was already moved
    // from.
    level->los_world = solo_los_world(level->world->collision_world());
    return level;
}

std::vector<std::uint64_t> movement_order(const NpcAiSystem& ai, std::span<const LevelAiActor> actors,
                                          const ActorWorld& world) {
    // A one-off index starts empty, so the first think-list entry misses and triggers the build;
    // an empty think list never builds it.
    MovementOrderIndex index;
    return movement_order(ai, actors, world, index);
}

std::vector<std::uint64_t> movement_order(const NpcAiSystem& ai, std::span<const LevelAiActor> actors,
                                          const ActorWorld& world, MovementOrderIndex& index) {
    const auto rebuild = [&] {
        // Clearing matters because emplace never overwrites: a component's old position would
        // survive the rebuild. For components A, B, A the index ends as A at 0 and B at 1.
        index.where.clear();
        // The first actor of a component, as a scan from the front finds it.
        for (std::size_t i = 0; i < actors.size(); ++i) index.where.emplace(actors[i].component, i);
    };
    const auto find = [&](const NpcAiComponent* component) -> const LevelAiActor* {
        const auto at = index.where.find(component);
        // A remembered position is only a hint, as the list may have shrunk or been reordered
        // since. If B was stored at 2 and the list now has two actors, the bounds test makes this
        // a miss instead of a read past the end.
        if (at == index.where.end() || at->second >= actors.size() ||
            actors[at->second].component != component)
            return nullptr;
        return &actors[at->second];
    };
    std::vector<std::uint64_t> order;
    order.reserve(ai.think_list.size());
    for (const NpcThinkListEntry& entry : ai.think_list) {
        const LevelAiActor* owner = find(entry.component);
        if (owner == nullptr) {
            rebuild();
            owner = find(entry.component);
        }
        // Still missing after a fresh rebuild means that no AI actor has this component, so the
        // whole order is abandoned instead of returned with a gap.
        if (owner == nullptr) {
            throw std::runtime_error("Actor movement list: a think-list entry without an NPC actor");
        }
        // The size test must come first, since it keeps deleted() from being asked about an index
        // beyond the world. Skipped actors make the result shorter than the think list.
        if (owner->actor < world.size() && !world.deleted(owner->actor)) {
            order.push_back(owner->actor);
        }
    }
    return order;
}

void install_movement_order(LevelActorWorld& level, const NpcAiSystem& ai) {
    // The order changes only with the think list or the level's AI actors
    // (and the world's own actors, which the world follows itself), so it is
    // made once a frame, not once a mover: the version moves when either
    // differs from what the last order was made from.
    struct Seen {
        std::uint64_t think_list = 0;
        std::vector<LevelAiActor> ai_actors;
        std::uint64_t version = 0;
    };
    // The first callback makes the order and the second answers its version. The index sits behind
    // a shared_ptr, so copies of the first callback share one index, while `seen` is a value that
    // the mutable second callback updates between calls.
    level.world->set_movement_list_provider(
        [&level, &ai, index = std::make_shared<MovementOrderIndex>()] {
            return movement_order(ai, level.ai_actors, *level.world, *index);
        },
        [&level, &ai, seen = Seen{}]() mutable {
            // Every mover asks, so the roster is compared as bytes: a member
            // by member comparison of every actor for every mover grew with
            // the square of the NPCs.
            static_assert(std::has_unique_object_representations_v<LevelAiActor>);
            // Sizes are compared first so that one byte count fits both arrays, and the empty case
            // is settled without handing memcmp a possibly null pointer.
            const bool same_actors =
                seen.ai_actors.size() == level.ai_actors.size() &&
                (level.ai_actors.empty() ||
                 std::memcmp(seen.ai_actors.data(), level.ai_actors.data(),
                             level.ai_actors.size() * sizeof(LevelAiActor)) == 0);
            if (seen.think_list != ai.think_list.version() || !same_actors) {
                seen.think_list = ai.think_list.version();
                seen.ai_actors = level.ai_actors;
                // One counter covers both sources. If the think list's version stays the same but
                // an actor joins the roster, this still goes from, say, 3 to 4.
                ++seen.version;
            }
            return seen.version;
        });
}

void link_npc_ai_to_level(NpcAiSystem& ai, const LevelActorWorld& level,
                          std::span<const LightSectionBytes> sections) {
    // The AI keeps a pointer into `level`, so the level must outlive the AI's use of it.
    ai.world_los = &level.los_world;
    const float far = build_level_lights(select_level_light_pools(sections), {}).far_distance();
    ai.player_position = player_position(level.world->actor(level.player));
    // The far distance of the level's light environment is how far its NPCs
    // see and wake.
    ai.search_radius = far;
}

// The services behind npc.los, npc.routes and npc.route_trace_frame are dereferenced during
// installation, so they must exist before this call. The player is captured by index and looked up
// again on each call, so no reference to the actor itself is held between frames.
void install_frame_route_update(LevelActorWorld& level, LevelNpcServices& npc, std::ostream& out) {
    ActorWorld& world = *level.world;
    const std::uint64_t player = level.player;
    NpcLosService& los = *npc.los;
    level.world->set_ai_done_hook(route_manager_update(
        {*npc.routes, *npc.route_trace_frame, [&world, player] { return world.actor(player).step(); },
         [&world, player]() -> std::optional<NpcVec4> {
             return world.actor(player).root_matrix().position;
         },
         [&los, provider = npc_los_provider(level.los_world)](std::uint32_t) {
             los.update(provider);
         },
         out}));
}

void load_navigation_tuning(LevelActorWorld& level, const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read navigation tuning");
    // The member is assigned only once the reader has returned, so an unopened file or a reader
    // error leaves the level's earlier tuning in place.
    level.navigation = read_navigation_tuning(file);
    level.world->actor(level.player).set_navigation_tuning(*level.navigation);
}

bool report_ai_hosting(const PlayOptions& options, std::ostream& out) {
    const bool hosted = ai_hosted(options);
    if (options.mission_scripts && !hosted) {
        out << "Mission script NPCs not hosted (no --navigation-tuning): the AI natives are "
               "deferred\n";
    }
    return hosted;
}

}  // namespace tovik::play
