#pragma once
// The mission scripts of a level pass: the level's compiled scripts read from
// its SCRIPTS.HOG, the material preload, the script world the scripts act
// through, the level's lifts with their recipient boxes and door extras, the
// spawn generators, the string pools, the AWARDS image and the mission script
// host itself; then, at the level start, the host's start and its reports.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data_overrides_apply.h"
#include "disc_image.h"
#include "elevator.h"
#include "generator_world.h"
#include "level_zones.h"
#include "material_table.h"
#include "mission_script_host.h"
#include "path_world.h"
#include "population.h"
#include "script_clock.h"
#include "script_image.h"
#include "script_reports.h"
#include "simulation_script_world.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class HotboxRegistry;
class SoloActorSimulation;
}  // namespace tovik

namespace tovik::play {

struct PlayOptions;

// The level's scripts by module name (a member's name up to its first ".",
// lower-cased as the script context keys modules), read from
// GAMEDATA/<level>/SCRIPTS.HOG.
std::map<std::string, Script> read_level_scripts(DiscImage& disc, const std::string& level);

// A population link (kind, ID) names the key kind x 65536 + ID when kind is
// below 256 and ID below 65536; other links name nothing.
std::optional<std::uint32_t> population_link_key(const PopulationReference& link);

// The lifts of the level (GOB records of kind 3) with what the script world
// and the zone step keep of them.
struct LevelLifts {
    ElevatorWorld world;
    // By lift ID: the IDs of the type-8 boxes that serve the lift, and the
    // keys of its usable links.
    std::map<std::uint32_t, std::vector<std::uint32_t>> recipient_boxes;
    std::map<std::uint32_t, std::vector<std::uint32_t>> link_keys;
    // By lift ID: the placement of each linked door (GOB kind 1 or 4), a
    // 3 x 3 rotation then a position. The lifts read their doors through the
    // world pump's door view, which follows a carried door and a pathed
    // door's waypoint.
    std::map<std::uint32_t, std::map<std::uint32_t, std::array<float, 12>>> door_extras;
};


// Builds the lifts, prints their lines and parents the path points of a
// linked pathed object (GOB kind 2) to its lift through `paths`. A recipient
// box must be a box of the player's registry. The lifts' door views read
// `population`, which outlives them.
void build_level_lifts(LevelLifts& lifts, const Population& population, const HotboxRegistry& boxes,
                       PathWorld& paths, std::ostream& out);

// What the mission script steps take from the level load; everything
// outlives the record they make.
struct MissionScriptInputs {
    DiscImage& disc;
    const PlayOptions& options;
    const Population& population;
    ActorWorld& actors;
    std::uint64_t player = 0;              // the player's actor slot
    std::uint32_t player_model_nodes = 0;  // the player's skeleton
    // The level load's script NPCs; null when they are not hosted.
    ActorWorldScriptNpcs* script_npcs = nullptr;
};

// The pass's mission script objects, in their order of construction (the
// record destroys them in reverse).
struct MissionScriptLevel {
    MissionScriptLevel() = default;
    MissionScriptLevel(const MissionScriptLevel&) = delete;
    MissionScriptLevel& operator=(const MissionScriptLevel&) = delete;
    // Takes the script hooks off the player's actor, which outlives the host.
    ~MissionScriptLevel();

    const Population* population = nullptr;       // the level load's
    SoloActorSimulation* player = nullptr;        // the player's actor
    ActorWorldScriptNpcs* script_npcs = nullptr;  // the level load's, when hosted
    std::map<std::string, Script> scripts;        // released at the level start
    std::shared_ptr<MaterialPropertyTable> materials;
    PathWorld paths{PathWorld::kLevelQueueLimit};
    std::unique_ptr<SimulationScriptWorld> world;
    LevelLifts lifts;
    std::unique_ptr<GeneratorWorld> generators;
    std::set<std::uint32_t> known_object_keys;  // GOB, BOX and GEN record IDs
    // The generators the level start marked present for good, in record
    // order (a LAN level's network start enters them again).
    std::vector<std::uint32_t> present_for_good;
    std::uint32_t player_model_nodes = 0;
    std::unique_ptr<MissionScriptHost> host;
    // What the script reports printed of the host's records so far.
    ScriptReportCursor reports;
    // The play clock in whole milliseconds, which the scripts' deferred
    // calls (and the blast waves on their scheduler) fall due on.
    ScriptClock clock;
    // Takes a hotbox link message to one of the level's sound objects (into
    // the world pump's queue) and answers true; unset, or false, when the
    // level built no sound objects or the target is none of them.
    std::function<bool(std::uint32_t target, bool enable)> sound_object_link;
    // What the level built that lives in terrain zones, and the worlds the
    // zones' changes reach; the level start builds `zones` from them when
    // the level has terrain zones.
    LevelZoneContent zone_content;
    LevelZoneWorld zone_links;
    std::unique_ptr<LevelZones> zones;
    // In a LAN game, runs a level-start step with the core's background load
    // pump stopped; unset, the steps run at once.
    std::function<void(const std::function<void()>&)> load_transaction;
};

// The script images, the material preload, the script world, the lifts, the
// generators, the string pools, the AWARDS image, the objective inputs and
// the mission script host, with their report lines on `out`.
std::unique_ptr<MissionScriptLevel> set_up_mission_scripts(const MissionScriptInputs& inputs,
                                                           std::ostream& out);

// The load-time hotbox link messages of the player's hotboxes that name no
// script NPC, by receiver.
struct HotboxLinkCounts {
    std::size_t generators = 0;
    std::size_t sound_objects = 0;
};

// The script NPCs' part of the level start: they connect to the host, then
// take the player's hotbox link messages; a link to a sound object goes to
// `sound_object_link`, a link to a generator goes to the
// scripts once they started, and to the generator itself when no script
// takes it. Prints the "Hotbox link messages: " line.
void connect_script_npcs(MissionScriptLevel& level, std::ostream& out);

// The level start of the mission scripts: the vision light distances
// init::Init set, the level start itself (unless the loadout screen starts
// it), the level animation line, the script NPCs' connection and hotbox
// links, the player's script
// hooks and the pathed objects' messages bound to the host, the "set moving"
// line of each pathed object the level start leaves moving, the generators that
// are present for good, the mission script line with the script report of
// the level start and the team relations; then the scripts map is released.
void start_mission_level(MissionScriptLevel& level, const PlayOptions& options, std::ostream& out);

struct FrameLoop;

// The mission scripts in the frame loop: before each world step the script
// world takes the frame number (its "at frame" lines), and after it the
// script frame report prints what the step's deliveries made the scripts do.
void attach_mission_scripts(MissionScriptLevel& level, FrameLoop& loop);

// Marks the generators whose region word names neither a terrain zone nor a
// population record as present for good and counts them; a region naming
// another population record is refused.
std::size_t mark_generators_present_for_good(MissionScriptLevel& level);

struct LevelNpcFigure;
struct LevelPartnerRecords;

// The NPCs the port spawned join the scripts as spawned NPCs, by object ID,
// in this order: partner 1 when the level load derived it for the port, the
// LAN remote humans in list order, then partners 2 and up. A record without
// its figure is passed over.
void register_port_npcs(MissionScriptHost& host, const LevelPartnerRecords& partners,
                        const std::vector<std::shared_ptr<LevelNpcFigure>>& figures);

// Sets each [tohit] value of the mods' data overrides into the scripts'
// game::ToHit structure, as a float; answers how many it set.
std::size_t apply_mod_to_hit(EngineStruct& to_hit, const std::vector<DataOverrideEntry>& overrides);

// "Team relations: N cells changed from the defaults[: a->b, c-/>d]".
std::string team_relations_line(const TeamTable& table);

}  // namespace tovik::play
