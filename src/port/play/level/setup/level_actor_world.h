#pragma once
// The level's actor world: the collision world's two query filters over
// slots that later steps fill, the world made around the level collision with
// the player as actor 0, the hooks through which the world asks the
// session for its movement order, reports actor contacts and runs the
// per-frame route work, the NPC AI's view of the player, the navigation
// tuning and the AI actors of a level whose AI is hosted.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "actor_animation_tuning.h"
#include "actor_navigation.h"
#include "actor_world.h"
#include "level_lights.h"
#include "level_load_callbacks.h"
#include "npc_ai_system.h"
#include "npc_los_service.h"
#include "npc_roster.h"
#include "solo_actor_records.h"
#include "world_los.h"

namespace tovik {
class SoloActorAnimation;
struct NpcAiComponent;
}  // namespace tovik

namespace tovik::play {

struct PlayOptions;
struct LevelNpcServices;

// The slots the collision filters read; empty until a later step installs
// what answers them (the kind filter and the object filter answer true while
// theirs is empty, the NI event object filter false).
struct CollisionFilterSlots {
    GeometryPredicate kind;
    OwnerPredicate object;
    OwnerPredicate nie;
};

// What the player's body hands the actor world: the player's animation and
// the animation tuning prepared with it.
struct PlayerActorRecord {
    SoloActorAnimation* animation = nullptr;
    std::optional<ActorAnimationTuning> tuning;
};

// An AI actor of the world and the AI component whose think-list entries
// stand for it.
struct LevelAiActor {
    const NpcAiComponent* component = nullptr;
    std::uint64_t actor = 0;
    bool operator==(const LevelAiActor&) const = default;
};

struct LevelActorWorld {
    // Made before the world, whose collision filters read them.
    std::shared_ptr<CollisionFilterSlots> filters = std::make_shared<CollisionFilterSlots>();
    ContactQueue contacts;
    std::vector<LevelAiActor> ai_actors;  // roster order
    std::unique_ptr<ActorWorld> world;
    std::uint64_t player = 0;
    // The segment queries over the world's collision, which the NPC AI's
    // line-of-sight requests are answered with.
    NpcLosWorld los_world;
    // Read when the AI is hosted; the player's actor takes it.
    std::optional<NavigationTuning> navigation;
};

// Installs the filters in `collision`, moves it into a new actor world and
// adds the player (zeroed control fields, present). The contact hook queues
// each contact and prints a pair's line once, on `out`.
std::unique_ptr<LevelActorWorld> make_level_actor_world(SoloCollisionWorld collision,
                                                        const SoloActorConfig& start,
                                                        const PlayerActorRecord& player,
                                                        std::ostream& out);

// The actors in the order of the AI system's think list, leaving out those
// the world no longer holds; "Actor movement list: a think-list entry
// without an NPC actor" for an entry of no AI actor.
std::vector<std::uint64_t> movement_order(const NpcAiSystem& ai, std::span<const LevelAiActor> actors,
                                          const ActorWorld& world);

// Where each AI actor's component stands in the level's list, kept between
// calls: the world asks for the order once per mover and frame, so finding
// each think-list entry by scanning made a frame's movement cubic in NPCs.
// An entry found stale (the list changed) rebuilds the index.
struct MovementOrderIndex {
    std::unordered_map<const NpcAiComponent*, std::size_t> where;
};
std::vector<std::uint64_t> movement_order(const NpcAiSystem& ai, std::span<const LevelAiActor> actors,
                                          const ActorWorld& world, MovementOrderIndex& index);

// Gives the world the movement order of `level`'s AI actors under `ai`.
void install_movement_order(LevelActorWorld& level, const NpcAiSystem& ai);

// Gives the NPC AI the segment queries over the level's collision (the
// ground probe of a dying NPC that lost its floor asks them), the player's
// position (actor 0's) and the far distance of the current environment of a
// light set built from `sections` and then dropped ("level lights: no
// current environment for the far distance" without one). Every level load
// calls it before its first NPC actor exists.
void link_npc_ai_to_level(NpcAiSystem& ai, const LevelActorWorld& level,
                          std::span<const LightSectionBytes> sections);

// Installs the per-frame route work (route_manager_update: the frame for
// the --npc-trace lines, the player's region from actor 0's root position
// and step, the line-of-sight service's pending work answered from the
// world's collision) as the world's AI-done hook.
void install_frame_route_update(LevelActorWorld& level, LevelNpcServices& npc, std::ostream& out);

// Reads --navigation-tuning ("Cannot read navigation tuning" when the file
// does not open; the reader's errors pass through) and hands it to the
// player's actor.
void load_navigation_tuning(LevelActorWorld& level, const std::filesystem::path& path);

// "Mission script NPCs not hosted (no --navigation-tuning): ..." when the
// mission scripts run but the AI is not hosted; answers whether the AI is.
bool report_ai_hosting(const PlayOptions& options, std::ostream& out);

}  // namespace tovik::play
