#pragma once
// The level's generator step: once a frame, after the actors' logic, the
// spawn generators tick over the actor world (the prelogic questions about
// the NPCs they made, the spawn of new ones), a spawned NPC is built by the
// level's figure builders as an AI actor and registered with the mission
// scripts and their NPCs, and the generators' SpawnedNPCMsg notices go to
// the scripts; a spawned NPC its generator lets go is released a second
// later through the NPC AI's spawned-NPC teardown. In a LAN level the step
// also takes the network's generator messages, ticks with the core's
// prelogic and lists the spawned NPCs every 60th frame (`lend_network`).
// Game thread only.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dynamic_object_id.h"
#include "generator_frame_step.h"
#include "generator_spawn_host.h"
#include "generator_world.h"
#include "npc_books.h"
#include "secondary_playback.h"
#include "spawned_npc_records.h"
#include "spawned_npc_teardown.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class ActorWorldScriptNpcs;
class CombatPlaySession;
class MissionScriptHost;
class NpcAiController;
class NpcNodeGraph;
class SoloActorSimulation;
struct NpcAiSystem;
struct NpcLosWorld;
struct NpcPerceptionLink;
struct Population;
}  // namespace tovik

namespace tovik::play {

struct LevelNpcFigure;
struct LevelCombat;

// What a released NPC's teardown lets go that the combat session holds: its
// effect slots, its inventory hands, its stun and its loop sounds. An empty
// member leaves its part of the teardown unhosted, and the teardown names it
// when the NPC needs it ("... needs the effect slots (00185d40)").
struct SpawnedNpcTeardownSteps {
    std::function<void(std::uint32_t actor, std::uint32_t slot)> effect_slot_off;
    std::function<void(std::uint32_t actor, std::uint32_t hand)> release_hand;
    // Whether the actor is stunned (the destructor stops the stun's sound).
    std::function<bool(std::uint32_t actor)> stunned;
    std::function<void(std::uint32_t actor)> stop_stun_sound;
    std::function<std::vector<std::string>(std::uint32_t actor)> loop_sounds;
    std::function<void(const std::string& sound)> stop_loop_sound;
};

// The spawned NPC destructor's input and context for one NPC's teardown:
// its lifecycle bytes, route release byte and stun float, and the steps,
// route release and spawned-actor services its child calls reach. The steps
// must outlive the parts.
struct NpcTeardownParts {
    SpawnedNpcTeardownInput input;
    SpawnedNpcTeardownContext context;
};
NpcTeardownParts npc_teardown_parts(const SpawnedNpcTeardownSteps& steps, SoloActorSimulation& who,
                                    std::uint32_t actor, std::uint32_t key, const NpcAiSystem* ai,
                                    const NpcAiController& controller);

// The teardown steps of a level with combat, over its combat session: the
// throws (when the session has them) turn the effect slots off, tell a stun
// and stop its sound; a hand's release stops the hand's looping fire sound
// through the session's frame record, whose sounds go out with the frame's
// own. The session outlives the steps.
SpawnedNpcTeardownSteps combat_teardown_steps(CombatPlaySession& session);

// What a spawned NPC joins in a level with combat, right after the world
// adds its actor: the combat session (under the NPC's key), the object-ID
// table the combat frame names actors by, the blast objects, and its
// controller's combat and perception links. Everything outlives the step.
struct SpawnedNpcCombatJoin {
    CombatPlaySession* session = nullptr;
    std::vector<std::int32_t>* actor_ids = nullptr;
    // Null: the join fails naming them.
    ActorWorldBlastObjects* blasts = nullptr;
    // Null: the level's NPCs run without perception.
    const NpcPerceptionLink* perception = nullptr;
    // The NPC's secondary-motion registry, which a session with the throw
    // flow needs; empty gives none, and such a session then refuses the NPC.
    std::function<std::optional<SecondaryMotionRegistry>(const LevelNpcFigure& figure)>
        motion_registry;
};

// The join of a level's combat: its session, its frame stage's object-ID
// table, its blast objects and its NPCs' perception link when it has them.
SpawnedNpcCombatJoin spawned_npc_combat_join(LevelCombat& combat);

// Builds the figure and inactive AI actor of a spawned NPC from its spawn
// call, its GEN record and its label; none when its look lists no parts.
using SpawnedNpcBuilder = std::function<std::shared_ptr<LevelNpcFigure>(
    const GeneratorSpawnCall& call, const PopulationGenerator& record, const std::string& label)>;

// What the step reaches; everything outlives it.
struct LevelGeneratorInputs {
    ActorWorld& world;
    std::uint64_t player = 0;  // the local player's actor
    const NpcLosWorld& los;    // the segment queries over the player's collision world
    const Population& population;
    const NpcNodeGraph& nodes;
    NpcAiSystem* ai = nullptr;  // null without the NPC AI: a spawn is refused
    GeneratorWorld& generators;
    MissionScriptHost& host;
    // Null when the script NPCs are not hosted: a spawn is then refused.
    ActorWorldScriptNpcs* script_npcs = nullptr;
    SpawnedNpcBuilder build_npc;
    // The level's NPC figures; a spawned NPC's figure joins them and its
    // record names its place there.
    std::vector<std::shared_ptr<LevelNpcFigure>>& figures;
    float dt = 1.0f / 60.0f;
    std::ostream& out;
};

class LevelGenerators {
public:
    explicit LevelGenerators(LevelGeneratorInputs inputs);
    LevelGenerators(const LevelGenerators&) = delete;
    LevelGenerators& operator=(const LevelGenerators&) = delete;
    // Takes the step off the actor world and its waiting releases off the
    // scripts' scheduler.
    ~LevelGenerators();

    // Makes the step the actor world's hook after the actors' logic.
    void install();
    // One frame: the NPC limit the scripts gave (SetMaxActiveNpcCount)
    // reaches the NPC AI, the generators tick, then the SpawnedNPCMsg
    // notices go to the scripts once they started.
    void frame(std::uint32_t frame);

    const SpawnedNpcRecords& records() const { return records_; }
    // After a world step: each spawned NPC whose removal was asked for and
    // that has left the traversal is flushed from the scripts' traversal,
    // once. A record whose ID a newer spawn took, or whose actor is already
    // deleted, no longer names its NPC to the scripts and is left alone.
    void flush_removed();
    // The prelogic host of the generators' tick, bound to the step.
    const GeneratorActorHost& actor_host() const { return actors_; }

    // Told of each NPC actor a spawn made, with its object ID, so it gets
    // the hooks the actors present at setup have; may be empty.
    std::function<void(std::uint64_t actor, std::uint32_t object)> actor_made;
    SpawnedNpcTeardownSteps teardown_steps;

    // From now on each spawned NPC joins the level's combat; without a call
    // (a level without combat) it joins nothing.
    void join_combat(SpawnedNpcCombatJoin join);
    // The keys of the spawned NPCs that joined the combat, in spawn order,
    // and the generator that made each.
    const std::vector<std::uint32_t>& combat_npc_keys() const { return combat_keys_; }
    const std::map<std::uint32_t, std::uint32_t>& key_generators() const { return key_generators_; }

    // The spawn session, whose network game side a LAN level binds to its
    // core.
    GeneratorSpawnSession& spawn_session() { return session_; }
    // From now on the step is a network game's: each frame takes the
    // network's pending generator messages, ticks with the core's prelogic
    // host, whose NPC object virtuals the step serves over the actor world
    // (+20, +24, +5c(0), +60(0)), and lists the spawned NPCs on every 60th
    // frame; every NPC made or let go tells the core's object-ID registry.
    // `remote_human` may be empty (no remote human has a figure here).
    void lend_network(GeneratorFrameNetwork network);
    // A generator notice of the network's message pump, with the network's
    // side of its delivery: the scripts take it first when the network game
    // says so (the NPC it names found in the step's books), else it goes to
    // the generator's data.
    bool deliver_network_notice(const GeneratorNotice& notice, GeneratorNoticeHosts hosts);
    // The level's spawn stamp, which a LAN level's network start sets.
    std::optional<std::int32_t>& spawn_stamp() { return spawn_stamp_; }
    // The other clients' humans by key, for the health messages: the actor
    // of the one that is not gone.
    std::function<std::optional<std::uint32_t>(std::uint32_t word)> remote_human;

    // A generator forced out of its zone outside a network game lets each
    // NPC it spawned go at once: the actor deactivated, a DespawnedNPCMsg
    // for the scripts (a network game's zone requests take the network's
    // path). The zone step's despawn callback.
    GeneratorWorld::Despawn despawner();

    // The call log of the last released NPC's teardown.
    const std::vector<std::string>& last_teardown() const { return last_teardown_; }

private:
    LevelNpcFigure& figure_of(const SpawnedNpcRecord& record) const;
    GeneratorNetPrelogicHost network_prelogic();
    GeneratorSpawnReceiveHost network_receive();
    GeneratorMessageActors message_actors();
    void network_line(std::uint32_t actor, const char* how);
    void deliver_notices();
    void join_spawned_npc(const GeneratorSpawnCall& call, LevelNpcFigure& figure);
    void schedule_release(std::uint32_t actor);
    // A release come due, inside the network core's load transaction when
    // the level has one.
    void run_release(DeferredNpcRelease release);
    SpawnedNpcTeardownResult tear_down(std::uint32_t actor);
    // With the cleanups, the same in a network game, inside the core's
    // deletion of the NPC.
    SpawnedNpcTeardownResult tear_down(std::uint32_t actor,
                                       const std::function<void()>* controller_cleanup,
                                       const std::function<void()>* network_cleanup);

    LevelGeneratorInputs in_;
    SpawnedNpcRecords records_;
    DynamicIdCounters id_counters_{};
    std::int32_t serial_counter_ = 0;
    std::optional<std::int32_t> spawn_stamp_;
    std::uint32_t frame_ = 0;
    GeneratorActorHost actors_;
    HandleGeneratorSpawnHost handle_;
    GeneratorSpawnSession session_;
    // SpawnedNPCMsg (kind 1) and DespawnedNPCMsg (kind 2) notices.
    struct Notice {
        std::uint32_t generator = 0;
        std::uint32_t actor = 0;
        std::uint8_t kind = 1;
    };
    std::vector<Notice> notices_;
    DeferredNpcReleaseHost release_host_;
    std::vector<std::uint32_t> releases_;  // the scheduler's handles of the releases
    std::vector<std::string> last_teardown_;
    std::optional<SpawnedNpcCombatJoin> combat_;
    std::vector<std::uint32_t> combat_keys_;
    std::map<std::uint32_t, std::uint32_t> key_generators_;  // key, generator ID
    std::optional<GeneratorFrameNetwork> network_;
    // The messages taken from the network that the step has not applied.
    GeneratorFrameMessages messages_;
    // Where each spawned NPC was built: the position and rotation a
    // received spawn's place message puts it at.
    std::map<std::uint32_t, std::array<std::array<float, 4>, 4>> placed_at_;
};

struct LevelLoad;
struct MissionScriptLevel;
struct PlayOptions;

// The level's generator step over the level load and its mission scripts,
// installed on the actor world; a spawned NPC is built by the level's figure
// builders with the NPCs' animation tuning and --motion.
std::unique_ptr<LevelGenerators> install_level_generators(LevelLoad& load,
                                                          MissionScriptLevel& mission,
                                                          const PlayOptions& options,
                                                          std::ostream& out);

}  // namespace tovik::play
