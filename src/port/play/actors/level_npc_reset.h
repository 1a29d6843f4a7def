#pragma once
// A script's ResetNpc on an authored NPC of the level: the NPC keeps its
// number, its actor slot and key, its roster record, spawn node, maximum
// health and pose, while its figure, animation, AI controller, combat side
// and links are torn down and built again in place. The script NPCs decide
// whether a reset applies and re-register the NPC; this is the play
// session's reset host that does the work. In a network game the LAN core
// drives the two phases. Game thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "actor_animation_tuning.h"
#include "actor_world_script_npcs.h"
#include "animation_float.h"
#include "secondary_playback.h"
#include "level_generators.h"
#include "level_npc_figures.h"
#include "spawned_npc_records.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class MissionScriptHost;
class NpcNodeGraph;
class SoloActorAnimation;
struct NpcAiSystem;
struct NpcPerceptionLink;
struct NpcRosterEntry;
namespace lan {
class LanNetCore;
}
}  // namespace tovik

namespace tovik::play {

// What the figure builders make of a roster record for a reset: the new
// figure with its body and character animation, and the animation model
// its actor is rebuilt with (the figure's own in a level).
struct RebuiltNpcBody {
    std::shared_ptr<LevelNpcFigure> figure;
    SoloActorAnimation* animation = nullptr;
};

// Builds the body of a reset NPC from its roster record, its label and its
// saved pose (row 3 the position, yaw 0, the rows above its basis); none
// when the look resolves no drawable parts.
using NpcResetBodyBuilder = std::function<std::optional<RebuiltNpcBody>(
    const NpcRosterEntry& entry, const std::string& label, const Matrix16& pose)>;

// What a reset reaches of the level; everything outlives the reset host.
struct NpcResetLevel {
    ActorWorld& world;
    NpcAiSystem& ai;
    const NpcNodeGraph& nodes;
    // The level's NPC figures; a reset figure takes its old one's place.
    std::vector<std::shared_ptr<LevelNpcFigure>>& figures;
    const std::vector<NpcRosterEntry>& roster;
    NpcResetBodyBuilder build_body;
    ActorAnimationTuning tuning;  // the NPC actors' animation tuning
    std::string motion;           // the NPC animation (--motion)
    float step_time = 1.0f / 60.0f;
    std::ostream& out;

    // The generator-spawned NPCs, which a reset never reaches.
    const SpawnedNpcRecords* spawned = nullptr;
    // The mission scripts, whose item list of the NPC empties.
    MissionScriptHost* host = nullptr;
    // What the teardown lets go that the combat session holds (effect
    // slots, hands, stun): `combat_teardown_steps` of the level's session.
    SpawnedNpcTeardownSteps teardown_steps{};
    // With combat: the session, the NPC's secondary-motion registry and the
    // perception link its controller gets (null: the level's NPCs run
    // without perception).
    CombatPlaySession* combat = nullptr;
    std::function<std::optional<SecondaryMotionRegistry>(const LevelNpcFigure& figure)>
        motion_registry{};
    const NpcPerceptionLink* perception = nullptr;
    // The light level entry of the actor in the model light gather.
    std::function<void(std::uint64_t actor)> clear_light_level{};
    // Told of the rebuilt actor: with its figure's key, then alone.
    std::function<void(std::uint64_t actor, std::uint32_t key)> actor_made_keyed{};
    std::function<void(std::uint64_t actor)> actor_made{};
    // Set once a reset rebuilt an NPC.
    std::uint8_t* rebuilt = nullptr;

    // A network game: its LAN core and the network binding's two services
    // (publish_named_npc and assign_authored_npc_stable_key); the reset
    // names each that is missing.
    lan::LanNetCore* lan = nullptr;
    std::function<void(const LevelNpcFigure& figure)> publish_named_npc{};
    std::function<void(LevelNpcFigure& figure)> assign_stable_key{};
};

// The reset host (console 00148600): tears the NPC of `actor` down and
// rebuilds it in place, calling `deactivate` exactly once; answers the same
// actor key with the new, inactive controller.
ActorWorldScriptNpcs::ResetActor reset_npc_actor(NpcResetLevel& level, std::uint32_t npc,
                                                 std::uint64_t actor,
                                                 const std::function<void()>& deactivate);

// The level's body builder for resets: the roster record's look taken
// whole through the figure builders, with its character animation over
// the NPC actors' services. Both outlive the builder.
NpcResetBodyBuilder npc_reset_body_builder(LevelFigureBuilders& builders,
                                           const NpcActorServices& services);

// The script NPCs' reset host and wrapper over the level: the wrapper runs
// the step inside the LAN core's load transaction in a network game.
void install_npc_reset(ActorWorldScriptNpcs& npcs, NpcResetLevel& level);

struct LevelCombat;
struct LevelLoad;
struct MissionScriptLevel;
struct PlayOptions;

// The reset of a level that hosts script NPCs: the NPC actors' services the
// body builder reads and the level's reset record, kept together.
struct LevelNpcReset {
    NpcActorServices services;
    NpcResetLevel level;
    // The script NPCs the reset is installed on; it takes itself off them
    // when it goes.
    ActorWorldScriptNpcs* installed = nullptr;
    ~LevelNpcReset();
};

// Installs the script NPCs' reset over the level load, its mission scripts
// and, with --combat, its combat; none when the level hosts no script NPCs
// or no figure builders.
std::unique_ptr<LevelNpcReset> install_level_npc_reset(LevelLoad& load,
                                                       MissionScriptLevel& mission,
                                                       LevelCombat* combat,
                                                       const PlayOptions& options,
                                                       std::ostream& out);

}  // namespace tovik::play
