#pragma once
// The combat of a --combat level: the combat configuration filled from the
// level's actors and their NPC figures, the co-op partners, the agent record
// and the mission's gear pack; the combat play session built from it; the
// object-ID table (one object ID per world actor, the player's first) that
// the frame's sounds, report and sense events name actors by; and the
// session report.
//
// Errors (std::runtime_error):
//   "Combat: an actor without an NPC figure"
//   "00336170: an agent name without a NUL"
//   "Combat: the mission WPN.HOG has <n> GEARPACK members"

#include <array>
#include <functional>
#include <map>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actor_world_blast_objects.h"
#include "animation_player.h"
#include "blood_projection.h"
#include "combat_config_callbacks.h"
#include "combat_frame_stage.h"
#include "combat_play.h"
#include "decals.h"
#include "explosion.h"
#include "figure_builder.h"
#include "npc_host_services.h"
#include "population.h"
#include "remote_rebuild_combat.h"
#include "script_scheduler.h"
#include "team_table.h"
#include "tremors.h"
#include "level_zone_hooks.h"
#include "zone_tracker.h"

namespace tovik {
class ActorWorld;
struct AnimationGraphManifest;
class MissionScriptHost;
class NpcNodeGraph;
class NpcRouteManager;
struct DiscImage;
struct NpcRosterEntry;
class GameSoundManager;
class HudObject;
struct NpcAiSystem;
struct NpcLosWorld;
struct NiBlastRecord;
struct PlayerCamera;
class WeaponDatabase;
class ParticleAssetLibrary;
struct AgentData;
}  // namespace tovik

namespace tovik::play {

struct LevelUnlockAll;
struct PlayParticleState;
class PlayerCameraStep;
class SimulationScriptWorld;
struct LevelWorldPump;
struct FrameControls;
struct FrameLoop;
struct LevelNpcFigure;
struct PlaySoundWorld;
class PlaySoundRequests;
struct LevelHud;
struct LevelLoad;
struct LevelContainers;
struct MissionScriptLevel;
struct LevelMissionEffects;
struct PlayOptions;

// The level's 2936-byte agent data record; the agent name starts at 2220.
inline constexpr std::size_t kAgentRecordSize = 2936;
inline constexpr std::size_t kAgentNameOffset = 2220;
using AgentRecord = std::array<std::uint8_t, kAgentRecordSize>;

// The name up to its NUL, which must lie within the record.
std::string agent_record_name(const AgentRecord& record);

// The member of the mission's WPN.HOG whose name before the first "." is
// "GEARPACK"; there must be exactly one.
std::string gear_pack_member(std::span<const std::string> members);

// The gear pack member loaded as a gun model with no texture host: its box
// (minimum, maximum: the record's floats at +992 and +1008), which every
// dropped backpack's pickup box is built around.
BackpackBounds gear_pack_box(const std::vector<std::uint8_t>& member);

// "Co-op HUD (port-only): ..." for the partners' object IDs (slot i+1 each),
// or nothing without partners or with --no-coop-hud.
std::optional<std::string> coop_hud_line(std::span<const std::uint32_t> partner_ids,
                                         bool no_coop_hud);

// One object ID per actor of the world, the player's first, each NPC's from
// its figure; an actor past the player without a figure is refused. Each
// NPC's combat model comes from its figure's attach model (none without).
std::vector<std::uint32_t> combat_actor_object_ids(
    const ActorWorld& world, std::uint32_t player_id,
    std::span<const std::shared_ptr<LevelNpcFigure>> figures);

// "Combat session: <n> actors, <m> registered with the target manager; ...".
std::string combat_session_line(std::uint64_t actors, std::uint64_t registered, bool effect_table);

// The level's fire zones (FIR records) as the throws' authored zones: each
// record's ID, its two corners and its rate in seconds; each zone waits
// switched off until a terrain zone that lists it becomes present. Prints
// the "Fire zones: " count line.
void register_level_fire_zones(CombatThrows& throws, const Population& population,
                               std::ostream& out);

// --goggles-item: the item added to the player's inventory through the
// session (00143df0 with the goggles' arguments); the line with the
// session's answer.
std::string give_goggles_item(CombatPlaySession& session, std::int32_t item);

// --loadout: the player's selection accepted on the session, as the loadout
// screen's Accept would; answers the selection (the level's accepted
// loadout) and writes its "Loadout accept" line. The value's own errors pass
// through.
EquipmentLoadoutSelection accept_level_loadout(CombatPlaySession& session, const std::string& value,
                                               std::ostream& out, const LevelUnlockAll* unlocked = nullptr);

// What the NPCs' perception reads of the level; everything outlives the
// combat.
struct LevelPerceptionInputs {
    NpcAiSystem* ai = nullptr;
    NpcRouteManager* routes = nullptr;
    const NpcNodeGraph* nodes = nullptr;
};

// The perception world the session lends the NPCs: the controller of an
// actor by the lookup, the AI system's think list, the players' regions
// (004ed9c0) and the region walk (0015d790) of the route manager, the node
// graph. The light level stays with the session (its stealth callback). A
// flashlight's Sight request for the player or an actor without a controller
// raises "Flashlight: a Sight request for an actor without an AI
// controller"; an NPC's controller becomes aware of each lit object with
// reason 6 (seen) through the actor of `actors`, which outlives the world.
CombatPerceptionWorld level_perception_world(
    std::function<NpcAiController*(std::uint64_t actor)> controllers,
    const LevelPerceptionInputs& inputs, ActorWorld& actors);

// "NPC perception linked: ..." once the NPCs' perception is linked.
inline constexpr char kNpcPerceptionLinkedLine[] =
    "NPC perception linked: stealth +44 from the stealth pass 00133ab0 (flashlight from the "
    "combat session); regions from the route manager (0015d790, 004ed9c0)\n";

// An NPC figure's controller joins the combat, whether the level loaded it
// or a generator spawned it: the session's combat link for its actor and,
// in a level whose NPCs perceive, the session's perception link. A co-op
// partner's or remote human's inventory keeps counting its ammunition. A
// figure without an actor or a controller is refused.
void link_npc_combat(CombatPlaySession& session, const NpcPerceptionLink* perception,
                     LevelNpcFigure& figure);

// The combat session's object ID of the player: its roster record's, the
// ID the scripts, the sound owners and the HUD know the player by (the
// sounds of its shots play on it).
std::uint32_t combat_player_object_id(const std::vector<NpcRosterEntry>& roster,
                                      const Population& population);

struct LevelCombatInputs {
    ActorWorld& world;
    const WeaponDatabase& database;
    std::uint32_t player_id = 0;  // the player's population record's object ID
    std::span<const std::shared_ptr<LevelNpcFigure>> figures;
    const TeamTable* teams = nullptr;  // the mission's team relations
    std::vector<std::uint32_t> partner_ids;
    bool no_coop_hud = false;
    AgentRecord agent{};
    std::vector<std::string> wpn_hog_members;  // GAMEDATA/<level>/WPN.HOG
    bool effect_table = false;
    std::int32_t player_weapon = -1;  // the player's first weapon, -1 none
    MissionScriptHost* host = nullptr;
    // The segment queries over the player's collision world: target
    // visibility, the aim view and the beam probe look through it.
    const NpcLosWorld* los = nullptr;
    // The player's combat model: its hit parts and inverse binds, and the
    // attach points its shots leave the hand from; none without one.
    std::optional<ActorHitModel> player_model;
    // The mission's surface materials, which a bullet's static hit looks up.
    const MaterialPropertyTable* materials = nullptr;
    // The level's figure list itself, which the generators' spawns grow
    // after the setup: when set, the session's later lookups (an NPC's team)
    // read it, so they see a spawned NPC and never a list that moved.
    const std::vector<std::shared_ptr<LevelNpcFigure>>* live_figures = nullptr;
    // With --npc-perception: what the NPCs' perception reads besides the
    // session (the AI system's think list, the route manager's regions, the
    // node graph); none: the NPCs run without perception. With it the level
    // switches its stealth lighting on: the session's stealth callback reads
    // the stealth pass's light levels.
    std::optional<LevelPerceptionInputs> perception = std::nullopt;
    // The level's population: a bullet that stops on a terrain piece names
    // its terrain key, one that stops on a placed object (GOB) names the
    // object's ID and damages it through the blast objects. None: such a
    // hit stops the level naming the class it cannot host.
    const Population* population = nullptr;
    // With the level's effect table: a built-in effect's handle by table
    // entry, which the muzzle effects and marks of the combat name (an
    // entry that is not loaded raises); none: the combat's effects are not
    // drawn.
    std::function<std::int32_t(std::int32_t entry)> effect_table_value = nullptr;
    // The level's particle state and its assets, in which the throws start
    // their named effects (a burning actor's flames); none: the throws start
    // none.
    PlayParticleState* named_effects = nullptr;
    const ParticleAssetLibrary* effect_library = nullptr;
    // The level's light pools, which the actors' flashlights claim their
    // point lights from; none: a flashlight switched on stops the level.
    LevelLights* lights = nullptr;
    // The level's clips, over which each NPC figure's graph gives the
    // throw flow its secondary motion registry; none: no actor has one.
    const AnimationClipLibrary* clips = nullptr;
    // The player's graph, over which the player's layer finds its clips;
    // none: the player has no motion registry.
    const AnimationGraphManifest* player_graph = nullptr;
    // The level's weapon models (--weapon-models, or turned on by a
    // loadout): the attached models of every actor's weapons, an NPC's and
    // a partner's too; none: a weapon with a model (+13c) stops the level.
    WeaponModelLibrary* weapon_models = nullptr;
    // In a LAN level: the core and the LAN session's actor keys, over which
    // a kill of an NPC here by another console's player goes to that
    // player's console. None: the level is no LAN level.
    std::optional<CombatConfigLan> lan = std::nullopt;
    // With the mission's HUD: its screen, on which a backpack's pickup menu
    // is built, and the interface script's pickup text colour. None: the
    // session refuses the menu, naming the missing screen.
    IeScreen* menu_screen = nullptr;
    std::array<float, 4> menu_colours{1.0f, 1.0f, 1.0f, 1.0f};
    // Whether `agent` is the front end's record (the front end ran the
    // level): the combat's statistics start from its block, else from zero.
    bool frontend_agent = false;
    // The box of WPN.HOG's gear pack member, which every dropped backpack's
    // pickup box is built around.
    BackpackBounds gear_pack_box{};
};

// The HUD's side of the combat events, with the mission's HUD: the aim
// view's and the targeting's events and the incoming headshot warning.
struct CombatHudSinks {
    std::function<void(const AimViewHudEvent&)> aim_view;
    std::function<void(const TargetingEvent&)> targeting;
    std::function<void(std::int32_t object_id)> headshot_warning;
    // The player's crosshair state on the HUD's reticles.
    std::function<std::int8_t(bool, bool, const std::optional<HudCrosshairRecord>&,
                              const std::optional<std::int32_t>&)>
        crosshair;
};

using ::tovik::actor_hit_model;

// The presence (+2d) a blast asks of a placed object (GOB): the level's
// terrain zones (TER, ACL, INL) with each GOB in the zone nearest its record
// position, seen from the player's zone. Null when the level has no terrain
// zones, and then a blast that reaches a GOB stops naming the zone tracker.
struct LevelGobPresence {
    ZoneTracker tracker;
    ZoneView view;
    // The zone each NPC's body centre was last found in, where the next
    // question starts.
    ZonePositionCache npc_zones;
};
std::unique_ptr<LevelGobPresence> level_gob_presence(const Population& population);
// The zone view as the player at `player` sees it.
void refresh_gob_presence(LevelGobPresence& presence, const ZonePoint& player);
// The NPC AI's region of an actor's body centre: the flag bytes of the
// terrain zone that holds it (1, the zone's active flag, 0), remembered per
// actor; none in a level without zones or outside every zone. A carried body
// stays on the ground while its region is an active zone's.
std::optional<std::array<std::uint8_t, 3>> npc_region_at(LevelGobPresence* presence, std::uint64_t actor,
                                                          const std::array<float, 4>& centre);
// Whether the GOB with this ID is present with the player at `player`.
bool gob_present(LevelGobPresence& presence, const ZonePoint& player, std::uint32_t id);
// The same question where the player actor stands now; empty without
// terrain zones.
std::function<bool(std::uint32_t id)> player_gob_presence(LevelGobPresence* presence, ActorWorld& world,
                                                         std::uint64_t player);

struct LevelBlasts;
class LevelHostObjects;
struct ScriptedEffectsWorld;
struct StealthPassWorld;

struct LevelCombat {
    LevelCombat();
    ~LevelCombat();
    LevelCombat(const LevelCombat&) = delete;
    LevelCombat& operator=(const LevelCombat&) = delete;
    // In a level whose NPCs perceive, the stealth pass whose light levels the
    // session's stealth callback answers; made first, so it goes last.
    std::unique_ptr<StealthPassWorld> stealth;
    std::unique_ptr<CombatPlaySession> session;
    // The session's host-object resolver over the level's objects, made once
    // the world pump and the sound objects are; goes before the session.
    std::unique_ptr<LevelHostObjects> host_objects;
    // The session's object-ID table: one per world actor, the player's first.
    std::vector<std::uint32_t> object_ids;
    // Built after the session; goes before it.
    std::unique_ptr<LevelBlasts> blasts;
    // The particle state that holds the rounds' tracer trails (none: the
    // level has no particle world, and no round leaves a trail).
    PlayParticleState* tracer_trails = nullptr;
    // What the scripts' CreateBlast reaches: the explosion world and the
    // player camera's tremors.
    std::unique_ptr<ScriptedEffectsWorld> script_blasts;
    std::string agent_name;
    std::string gear_pack;
    CombatFrameStage stage;
    // What the frame's effects reach of the level's effect world (the stage
    // points at it once the level has one).
    CombatFrameEffects frame_effects;
    // What the frame loop stores from its second frame on; the session reads it.
    float frame_rate = 0.0f;
    // The mission scripts' world whose player weapon natives reach the
    // session; its handler is taken back when the combat goes.
    SimulationScriptWorld* script_world = nullptr;
    // The level's player camera record, built after the combat: the aim
    // view and the aim point read it from the first frame on.
    const PlayerCamera* player_camera = nullptr;
    // What the player camera asks of a locked object; lent to the camera.
    PlayerCameraLookAtHost look_at;
    // The session's perception link that every NPC controller holds a copy
    // of; none when the level's NPCs run without perception.
    std::optional<NpcPerceptionLink> perception;
    // What the blasts ask of the placed objects' presence.
    std::unique_ptr<LevelGobPresence> gob_presence;
    // The level's decals, which the frame's blood and scorch marks go into,
    // and the objects they stick to (the frame draw's shadow pass projects
    // the same lists).
    DecalLists decals;
    BloodOwnerWorld blood_owners;
    // A level without terrain zones shows every placed object: the view its
    // blood owners read then.
    ZoneView unzoned;
    // The NI event world's blast slot this combat filled; emptied when the
    // combat goes.
    std::function<void(const NiBlastRecord&)>* nie_blast = nullptr;
    // The player's accepted loadout (--loadout), which a co-op partner with
    // partner_loadout copy copies.
    std::optional<EquipmentLoadoutSelection> accepted_loadout;
    // Told of an Accept the equipment screen makes after the set-up (the
    // co-op partners' copy mode).
    std::function<void(const EquipmentLoadoutSelection&)> loadout_accepted;
    // The secondary motion registry an NPC figure the level spawns or resets
    // joins the throw flow with.
    std::function<std::optional<SecondaryMotionRegistry>(const LevelNpcFigure& figure)>
        motion_registry;
    // With --unlock-all (and no front end): the new game's unlocked record
    // and the weapons it gives, the partners' loadout pool and the list the
    // --loadout items must come from.
    std::unique_ptr<LevelUnlockAll> unlock_all;
    // The in-game GUI host's object markers, which the target markers reach:
    // set by the GUI overlay while it exists, empty before and after.
    std::function<void(std::int32_t object, std::uint32_t mode)> object_marker;
};

// The blood owners of a level: its placed objects (GOB k is population
// object k, present in the zone of its ID, with its placement as its node
// matrix and its shadow receiver, when the level loaded its model), its NI
// event objects over `ni_world` (null: none), the collision `los`, on which
// the terrain pieces (geometry 1 to the piece count, added first) are
// terrain.
BloodOwnerWorld level_blood_owners(const Population& population, const LevelContainers& containers,
                                   const NpcLosWorld& los, const NiEventWorld* ni_world);

// Once the player camera exists: the session's aim view and aim point read
// its record, and the camera resolves its lock through the session.
void link_player_camera(LevelCombat& combat, PlayerCameraStep& camera);

// The terrain pieces as bullets meet them: the collision geometry of piece i
// (handle i + 1, the terrain being added first) with its terrain key.
std::vector<std::pair<std::uint64_t, std::int32_t>> combat_terrain_keys(const Population& population);

// The object ID of the population object (GOB) a bullet stopped on: its
// collision owner is 0xb0000000 plus the record's index; none for another
// owner.
std::optional<std::int32_t> combat_population_object_id(const Population& population,
                                                        std::uint64_t handle);

// The level's throw flow over `actors` actors: the grenade spin and minimum
// elevation, the world's gravity, the none word -1, explosions through
// `explode` and landed items kept through `scheduler` (milliseconds; none:
// no landed copies). The actors carry no secondary motion registry.
CombatThrowConfig level_throw_config(std::size_t actors,
                                     std::function<void(const BlastRequest&)> explode,
                                     ScriptScheduler* scheduler);

// The secondary motion registry of an NPC figure: its animation graph's
// nodes over the level's clips; none for a figure without its graph.
std::optional<SecondaryMotionRegistry> figure_motion_registry(const LevelNpcFigure& figure,
                                                              const AnimationClipLibrary& clips);

// Fills the configuration, builds the session and prints the set-up lines.
std::unique_ptr<LevelCombat> set_up_level_combat(LevelCombatInputs inputs, std::ostream& out,
                                                 CombatHudSinks hud = {});

// What blasts hurt in the level: the actors by their object IDs (the
// player's first) and the population's objects (GOBs) as host objects keyed
// 0xb0000000 plus the record's index, whose health is what the mission scripts
// gave them and whose presence is the zone tracker's.
struct LevelBlastInputs {
    ActorWorld& world;
    std::vector<std::int32_t> actor_ids;
    const Population& population;
    std::map<std::uint32_t, float>& hit_points;  // the mission script host's
    // Whether an object ID is active in the terrain zones; empty until the
    // zone tracker exists.
    std::function<bool(std::uint32_t id)> zone_active;
    ScriptScheduler& scheduler;  // the mission script host's, for the blast wave
};

struct LevelBlasts {
    explicit LevelBlasts(const LevelBlastInputs& inputs);
    ActorWorldBlastObjects objects;
    ExplosionWorld explosions;
};

// game::AddTremor: a tremor where the script object's blast record stands
// (an actor or a placed object) with the scripts' duration, strength and
// radius (full strength within a third of it), then "AddTremor(<ID>, ...)
// at frame ..." and true. An object the blast objects do not know stops the
// level with their message.
bool add_blast_tremor(LevelBlasts& blasts, std::vector<Tremor>& tremors, std::uint32_t id,
                      float duration, float strength, float radius, std::uint32_t frame,
                      std::ostream& out);

// The scripts' tank targets through the session: a world actor by its
// object ID, else a population object, else (when the level lists NI event
// objects) an NI event object; the handler goes with the combat.
void install_tank_target_handler(LevelCombat& combat, const Population& population);

// Once the player camera holds the level's tremors, the scripts' AddTremor
// adds to them and their CreateBlast explodes at its source object through
// the explosion world, with its tremor ("CreateBlast(...): <n> damage
// events; tremor at frame ..."); a level without mission scripts or blast
// objects has neither handler. `frame` is the frame loop's counter.
void link_level_tremors(LevelCombat& combat, std::vector<Tremor>& tremors,
                        const std::uint32_t& frame, std::ostream& out);

// The throws' explosion: blasts through the explosion world and prints
// "Thrown item explosion: <n> damage events"; without the explosion world
// "Combat: a thrown item exploded before the explosion world exists".
std::function<void(const BlastRequest&)> thrown_item_explosion(LevelBlasts* blasts,
                                                               std::ostream& out);

// The pad part of a combat frame's input: Square fires, R1 locks, Select
// switches the weapon and R3 reloads; the clock is the play clock in whole
// milliseconds.
CombatPlayFrameInput combat_frame_input(const FrameControls& controls, float dt,
                                        double play_clock);

// Select held 200 ms opens the in-game GUI's weapon select (0045ca20) and
// prints "Weapon select opened at frame F (0045ca20): N entries, ..."; a
// level without one prints "Weapon select at frame F: ...; Select held does
// nothing" and goes on.
void open_weapon_select(FrameLoop& loop);
// Gives the frame's input that opener, and holds back the weapon cycle of a
// Select release while the select is open (the select's own pick).
void hold_select_for_weapon_select(CombatPlayFrameInput& input, FrameLoop& loop);

// A sound directed at an NPC figure another console runs: whether it hears
// it, and its delivery (sent to the console that runs it). Both empty
// outside a LAN level.
struct NpcRemoteHearing {
    std::function<bool(std::uint64_t target)> can_hear;
    std::function<void(std::uint64_t target, std::uint8_t cause, std::uint64_t source, float value)>
        deliver;
};

// The combat frame of every world step of the loop: the NPC figures hear the
// previous step's sense events, the session's frame opens inside the step and
// closes after it (its sounds, report and new sense events).
void install_combat_frame(FrameLoop& loop, LevelCombat& combat,
                          const std::vector<std::shared_ptr<LevelNpcFigure>>* figures,
                          NpcRemoteHearing remote = {});

// The level sound requests' hearing rule over the level's NPC figures that
// another console runs, their records refreshed at each sound (a hand-over
// or a spawn changes who runs which). Empty without figures.
NpcRemoteHearing remote_npc_hearing(PlaySoundWorld& sounds, PlaySoundRequests& requests,
                                    ActorWorld& world,
                                    const std::vector<std::shared_ptr<LevelNpcFigure>>* figures);

// The NPCs' hearing over the level's figures: a listener per NPC whose AI
// controller has its perception, a source found by the object-ID table. The
// list is read at each hearing, so a spawned NPC's figure hears too; null:
// no NPC hears. With the combat's throws a landed projectile, whose sound
// names its thrower, reaches an NPC as the thrower's item in flight. A
// sound directed at an NPC another console runs goes to `remote`.
NpcSoundWorld level_sound_world(ActorWorld& world, const std::vector<std::int32_t>& actor_ids,
                                const std::vector<std::shared_ptr<LevelNpcFigure>>* figures,
                                CombatThrows* throws = nullptr, NpcRemoteHearing remote = {});

// The vision HUD's goggles commands (kinds 3 to 5): the level's vision
// mode (not at once), the HUD's night-vision colours and, with the effect
// table, the particles' night flag; other kinds do nothing here. A vision
// mode before the level's vision state, or HUD colours without the HUD,
// raise.
void apply_goggles_event(CombatFrameStage& stage, const GogglesEvent& event);

// What the combat half of each step reaches besides the session: the game
// sound manager the frame's sound requests go to (null: the level has no
// sounds) and the HUD the report forwards to (null: none).
void link_combat_frame_services(LevelCombat& combat, GameSoundManager* sounds, HudObject* hud);

// The level setup's combat step (--combat): the inputs taken from the loaded
// level, the mission's scripts and the disc.
// With the mission's HUD the combat events reach its combat bindings.
// With the level's particle state the combat's effects spawn in its effect
// world (and, with its effect table, the combat names its built-in effects).
// A level the front end handed off plays the front end's agent record: its
// name and its perks.
std::unique_ptr<LevelCombat> set_up_mission_combat(
    LevelLoad& load, MissionScriptLevel& mission, DiscImage& disc, const PlayOptions& options,
    std::ostream& out, LevelHud* hud = nullptr, LevelMissionEffects* effects = nullptr,
    const AgentData* frontend_agent = nullptr, std::optional<CombatConfigLan> lan = std::nullopt);

// The combat frame's effects in the level's effect world: its effect
// service and particle world, its effect table and wound effect IDs, the
// level's point lights and the actor world's water effects.
void link_combat_frame_effects(LevelCombat& combat, LevelMissionEffects& effects,
                               LevelLights* lights, ActorWorld& world);

}  // namespace tovik::play
