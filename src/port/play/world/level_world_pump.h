#pragma once
// The level's part of every world step's message pump: the world steps of
// what the level has (its pathed objects and lifts with their path events,
// in the pump's fixed order), and the world message router over the level's
// queues, scripts, lifts, generators and NI event world. A level
// without mission scripts has none of these, so its pump stays the frame
// loop's own.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <vector>

#include "game_sound_manager.h"
#include "interact_pairing.h"
#include "interact_triggers.h"
#include "lift_effects.h"
#include "play_world_steps.h"
#include "world_message_queues.h"
#include "world_message_routing.h"

namespace tovik {
class ActorWorld;
class ActorWorldBlastObjects;
class ActorWorldScriptNpcs;
class CombatPlaySession;
class EffectService;
class NiEventWorld;
class SoloActorSimulation;
class SoundGOBJ;
struct ActorMessagePump;
struct HotboxType3Trigger;
struct LevelLights;
struct NiBlastRecord;
struct NpcSoundWorld;
}  // namespace tovik

namespace tovik::gui {
class GuiRuntime;
}

namespace tovik::play {

struct FrameLoop;
struct LevelAtmosphere;
struct LevelNpcFigure;
struct LevelShatter;
class MovingSceneModels;
struct PlayParticleState;
struct MissionScriptLevel;

struct LevelWorldPump {
    LevelWorldPump() = default;
    // Takes its hooks off the scripts and the script NPCs, which outlive it.
    ~LevelWorldPump();
    LevelWorldPump(const LevelWorldPump&) = delete;
    LevelWorldPump& operator=(const LevelWorldPump&) = delete;

    MissionScriptLevel* scripts = nullptr;
    // The script NPCs whose type-3 trigger fallback is this pump's; null until connected.
    ActorWorldScriptNpcs* trigger_npcs = nullptr;
    // The player whose interaction triggers this pump answers; null until connected.
    SoloActorSimulation* interact_player = nullptr;
    // The pathed objects and lifts move only under a mission script host.
    bool mission_host = false;
    NiEventWorld* ni_world = nullptr;  // null when the level has no NI event objects
    // The event objects' blast host, which a --combat level fills after the
    // pump is made: the world steps only while it is there, since the first
    // blast of an unhosted one would end the level.
    const std::function<void(const NiBlastRecord&)>* ni_blast = nullptr;
    // Keeps the collision of the event objects that own one on their objects
    // after each step of the world (empty: the level has no such owners).
    std::function<void(std::int64_t frame)> nie_collision_owners;
    // The session's sound manager slot, filled after the pump is made; it
    // may hold null (a level without sounds).
    GameSoundManager* const* sound_manager = nullptr;
    std::ostream* out = nullptr;

    // The level's pathed objects (kind 2) and lifts (kind 3), in population order.
    std::vector<PlaySteppedObject> stepped;
    std::vector<std::uint32_t> pathed_ids;
    // What a restarted pathed object or lift references, by its ID (every
    // kind-2 and kind-3 record has an entry), and the level's sound objects:
    // a restart triggers the sound objects among the references.
    std::map<std::uint32_t, std::vector<std::uint32_t>> restart_references;
    std::set<std::uint32_t> sound_object_ids;

    // What the lifts' events and the router work on: the lifts' collision
    // handles (filled when the router is linked to the level's objects);
    // the level has no other agents' boxes and no carried doors yet, so
    // those maps stay empty.
    std::map<std::uint32_t, std::uint64_t> geometry;
    // The pathed objects' collision handles, moved with their poses by the
    // actor world (filled with the lifts').
    std::map<std::uint32_t, std::uint64_t> pathed_geometry;
    std::map<std::uint32_t, std::uint8_t> other_boxes;
    std::map<std::uint32_t, PathMatrix> carried;
    std::map<std::uint32_t, std::uint8_t> interact_states;
    std::uint32_t generator_load_messages = 0;
    std::uint32_t interact_load_messages = 0;
    WorldMessageQueues queues;
    LiftEffectsContext lift_effects;
    // The in-level GUI's chooser as the lifts' floor chooser (empty until
    // connected to the overlay).
    LiftFloorChooser floor_chooser;
    WorldScripts world_scripts;
    // The combat session's part of the router; bound once the combat exists.
    WorldCombat world_combat;
    // The NPCs' hearing of the routed AI sounds; made with the combat part.
    std::shared_ptr<const NpcSoundWorld> hearing;
    // The actors' keys the router reads (their object IDs outside a LAN
    // game), copied from `actor_ids` at each routing so that an NPC spawned
    // since has its key.
    const std::vector<std::int32_t>* actor_ids = nullptr;
    std::vector<std::uint32_t> actor_keys;
    WorldRouterContext router;
    // What the path world delivered each pump, one line each; a trigger no
    // script took reaches the restarted object's references (its door
    // sound, its sound objects).
    PathWorld::DeliveryObserver object_delivery;
    // The player's interaction triggers: what they reach and the
    // InteractGOBJ pair states, made as their objects are first triggered.
    InteractTriggerContext interact;
    std::map<std::uint32_t, InteractPairState> pair_states;
    // The actors those triggers act on (the level's actor world, by actor
    // index): filled when the router is linked to the level's actors.
    WorldActors interact_actors;

    // The step the pump is filled for.
    std::uint32_t frame = 0;
    float frame_time = 0.0f;
    // The level's lights, whose environment blend runs on with every frame;
    // null until the level links them.
    LevelLights* lights = nullptr;
    // The effect components the scripts and the water schedule, advanced
    // here unless the combat's frame effects advance them; null: neither.
    EffectService* effect_service = nullptr;
    // The scripts' smoke field and weather record; null: the level has none.
    LevelAtmosphere* atmosphere = nullptr;
    // The panes the scripts broke; null: the level has no script world.
    LevelShatter* shatter = nullptr;
    // The level's particle state, whose runtime objects (the PLR
    // placements) move on each step; null: the level has no particle world.
    PlayParticleState* particles = nullptr;
    // The drawn models of the pathed objects and lifts, placed again with
    // each of their poses; null until the router is linked to the level's
    // objects.
    MovingSceneModels* moving_models = nullptr;
};

// The pump of a mission-scripts level; `ni_world` and `sound_manager` may be null.
std::unique_ptr<LevelWorldPump> make_level_world_pump(MissionScriptLevel& scripts,
                                                      NiEventWorld* ni_world,
                                                      GameSoundManager* const* sound_manager,
                                                      std::ostream& out);

// What the level set-up gives the router once its sound layer and combat
// are built; null members are parts the level does not have. All of it
// outlives the pump.
struct LevelRouterParts {
    ActorWorld* actors = nullptr;
    std::uint64_t player = 0;  // the local player's actor index
    SoundGOBJ* sound_objects = nullptr;
    // Keeps the sound objects' sounds on this console while a shared
    // trigger plays them (the router's `sound_objects_here_only`).
    std::function<void(bool here_only)> sound_objects_here_only;
    CombatPlaySession* combat = nullptr;
    ActorWorldBlastObjects* blast_objects = nullptr;
    // The object ID of each actor by index: the combat stage's list, which
    // grows as generators spawn NPCs. Needed with the combat session.
    const std::vector<std::int32_t>* actor_ids = nullptr;
    // The level objects' collision handles by object ID (the load's); a
    // lift's collision moves with the lift, so an actor standing on it is
    // carried by its support step.
    const std::map<std::uint32_t, std::uint64_t>* object_geometry = nullptr;
    // The NPC figures whose AI hears the routed AI sounds (read at each
    // sound, so a spawned NPC hears too); null: nobody hears them.
    const std::vector<std::shared_ptr<LevelNpcFigure>>* npc_figures = nullptr;
    // The drawn models of the level's moving objects (the load's).
    MovingSceneModels* moving_models = nullptr;
};

// The actors of the level's world as the interact triggers act on them, by
// actor index (the player actor 0, partner n actor n + 1): an agent's
// height (its position's), an object action at an InteractGOBJ's node (the
// node's last reference as the pushed object), a release as a cancel
// request, and whether an actor is gone. `actors` must outlive the answer.
WorldActors level_world_actors(ActorWorld& actors);

// Fills the router's and the lift events' view of the session: the local
// player's handle, the actors and their keys, the sound objects, and with a
// combat session its backpacks, host objects and blast damage records.
void link_level_world_router(LevelWorldPump& pump, const LevelRouterParts& parts);

// A type-3 box's enter trigger whose target is no script NPC: a pathed
// object takes a GOBJTriggerEventMsg through the path world (action and
// data words, the box as its sender), a sound object's trigger waits in the
// router's queue for the next pump. False when the target is neither.
bool route_level_type3_trigger(LevelWorldPump& pump, const HotboxType3Trigger& trigger);

// Makes `route_level_type3_trigger` the script NPCs' answer for type-3
// triggers they do not hold.
void connect_level_type3_triggers(LevelWorldPump& pump, ActorWorldScriptNpcs& npcs);

// Makes the pump the player's native receiver of interaction triggers (a
// type-8 box's object triggers): an InteractGOBJ pairs, a pathed object
// restarts, a lift's trigger waits in the router's queue for the next pump;
// and of its object notices, an InteractGOBJ's compare-and-set.
// `agent` is the player's agent key, its actor handle, which the lifts
// read as the local player. Called once the router is linked.
void connect_level_interact_triggers(LevelWorldPump& pump, SoloActorSimulation& player,
                                     std::uint64_t agent);

// The overlay's GUI chooser, for the scripts and the lifts alike: its
// answers (a row, or -255 when it closes) wait in the menu choices for the
// router, which the overlay's presence lets drain them; a lift that asks for
// its floor chooser gets the runtime's chooser when the in-level GUI has one,
// shown for the local player's object `player`. `runtime` must outlive the
// pump.
void connect_level_floor_chooser(LevelWorldPump& pump, gui::GuiRuntime& runtime, bool gui_overlay,
                                 std::uint32_t player);

// A hotbox link message to one of the sound objects the router knows joins
// the router's sound links (EnableMsg or DisableMsg at the next pump).
bool queue_level_sound_object_link(LevelWorldPump& pump, std::uint32_t target, bool enable);

// The world step hooks over the pump's level objects.
PlayWorldStepHooks level_world_step_hooks(LevelWorldPump& pump);

// One delivery of the step's world messages: the path world's pump with the
// router inside it, the actors' messages last.
void route_level_world_messages(LevelWorldPump& pump, ActorMessagePump& actors,
                                const GameSoundManager::MessagePump* sound);

// Fills the frame loop's pump with the world steps and the router.
void attach_level_world_pump(LevelWorldPump& pump, FrameLoop& loop);

}  // namespace tovik::play
