#pragma once
// The pilot of --pilot: once the input script's lines are used up, its
// commands steer the player through the left stick (turn and walk), hold pad
// states, wait and teleport, one command after another, and the run ends
// when the last one is done.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "pilot_file.h"

#include "spawned_npc_records.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class SoloActorSimulation;
struct NpcLosWorld;
struct PlayerCamera;
}

namespace tovik::play {

struct FrameControls;
class ScriptRecorder;

// The world the commands look at: the actors by the combat session's
// object-ID table (empty without --combat, so the commands that wait for an
// actor by its ID time out and those that need one fail naming it). The
// frame loop has no co-op partners and no pathed objects for the pilot yet.
struct PilotWorldView {
    ActorWorld* world = nullptr;
    std::vector<std::uint32_t> object_ids;  // one per world actor slot
    std::optional<std::uint32_t> partner_command_frame;  // the last co-op partner command
    // --combat: its backpacks, the HUD's target focus and the player's aim.
    CombatPlaySession* session = nullptr;
    // The segment queries over the level's collision (the aim's line of
    // sight), the player camera the aim is measured from and the NPCs the
    // generators spawned (the aim's spawn groups); null: none.
    const NpcLosWorld* los = nullptr;
    const PlayerCamera* camera = nullptr;
    const SpawnedNpcRecords* spawned = nullptr;
    bool combat = false;           // --combat
    bool mission_scripts = false;  // --mission-scripts
};

struct PilotState {
    std::vector<PilotCommand> commands;
    std::size_t current = 0;
    std::uint32_t elapsed = 0;  // frames the current command has run
    std::optional<float> previous_distance;  // goto's distance in the last step
    // The player's heading and horizontal place at the previous pilot step;
    // none at the start and after a teleport.
    std::optional<float> previous_heading;
    std::optional<std::array<float, 2>> previous_position;
    // stalk and strike: frames Square is still held, the elapsed count from
    // which the next press is allowed, and the presses so far.
    std::uint32_t fire_hold = 0;
    std::uint32_t next_fire = 0;
    std::uint32_t presses = 0;
    // npcwatch: the radius and the period in frames (0: no watch).
    float watch_radius = 0.0f;
    std::uint32_t watch_period = 0;
    // pickup: the backpack walked to and those given up (reached or not),
    // by their session numbers; the given-up ones stay for the whole run.
    std::optional<std::uint64_t> backpack;
    std::set<std::uint64_t> given_up_backpacks;
    // aim, hunt and clear: what one command keeps from step to step.
    struct Aim {
        std::uint32_t aim_frames = 0;
        std::uint32_t locked_frames = 0;
        std::uint32_t dead_hold = 0;
        bool aiming = false;
        bool walking_back = false;
        std::optional<std::array<float, 3>> anchor;
        std::set<std::uint32_t> seen_dead;
        bool group_seen = false;
        // The cover probe: the target pressed at, its health plus armour and
        // the presses since; and the targets judged behind cover, each with
        // the player's and its own place when judged.
        std::int64_t probed = -1;
        float probed_value = 0.0f;
        std::uint32_t probe_presses = 0;
        struct Cover {
            std::array<float, 2> player{};
            std::array<float, 2> target{};
        };
        std::map<std::uint32_t, Cover> cover;
    } aim;
    PilotWorldView world;
};

// The player as one pilot step measures it.
struct PilotMeasure {
    float heading = 0.0f;  // degrees
    float rate = 0.0f;     // heading change since the previous step
    float speed = 0.0f;    // horizontal distance since the previous step
};

// Steers toward `target` degrees: move x turns, move y walks when asked and
// nearly facing it (within 20 degrees while moving, else `near_limit`).
// Returns the remaining angle's size.
float steer_pilot_heading(float target, bool may_advance, float near_limit, const PilotMeasure& player,
                          FrameControls& controls);

struct PilotStepContext {
    SoloActorSimulation& player;
    ScriptRecorder* recorder = nullptr;
    std::uint32_t frame = 0;
    std::ostream& out;
    const PilotWorldView* view = nullptr;  // none: an empty world view
    // Run right after a teleport command's move (empty: nothing goes along).
    std::function<void()> after_teleport = {};
};

// The step is done: its "Pilot: " line with the player's place and heading,
// then the next command with the per-command state started over.
void finish_pilot_step(PilotState& pilot, const PilotCommand& command, std::uint32_t frame,
                       SoloActorSimulation& player, std::ostream& out);

// The NPC checks of a step's targets. An NPC is taken from the step's
// generators ("g") when the generator that spawned its key is among them
// (never for a step without generators or a key no generator spawned).
bool npc_from_step_generators(const PilotCommand& command, std::int32_t npc_key,
                              const std::map<std::int32_t, std::int32_t>& generator_of_npc);
// Within the step's radius ("r", 0 or less: no limit) of the player in the
// x-y plane; heights play no part.
bool npc_within_step_radius(const PilotCommand& command, const std::array<float, 4>& npc,
                            const std::array<float, 4>& player);
// Every target the step names from argument `first` on (negative ones
// skipped) is among the downed NPC keys; a step naming none is done.
bool step_targets_all_down(const PilotCommand& command, std::size_t first,
                           const std::vector<std::int32_t>& downed);

// Whether a life state is dying (2) or dead (3).
bool pilot_actor_down(std::uint8_t life_state);
// The heading (degrees) from one place toward another in the x-y plane.
float pilot_heading_toward(const std::array<float, 4>& from, const std::array<float, 4>& to);

// One step of aim, hunt or clear in the lock-on mode (tolerance 0): true
// when the command is done, false when it holds the step.
bool run_pilot_aim(PilotState& pilot, const PilotCommand& command, const PilotMeasure& measure,
                   FrameControls& controls, PilotStepContext& context);

// The backpack a pickup step walks to: among the session's backpacks that
// have an owner (+768), are not destroyed and still have their pickup box (a
// carried body's backpack has lost it), and are not given up, the nearest
// to the player in the x-y plane that lies less than 30 above or below it
// and nearer than `radius`.
std::optional<std::uint64_t> pilot_pickup_choice(const CombatPlaySession& session,
                                                 const std::set<std::uint64_t>& given_up,
                                                 const std::array<float, 3>& player, float radius);

// One pilot step: runs commands until one yields. False once every command
// is done ("Pilot: commands finished at frame " F): the run ends.
bool run_pilot_step(PilotState& pilot, FrameControls& controls, PilotStepContext& context);

}  // namespace tovik::play
