#pragma once
// The port-only test entries that call a game service at a given frame,
// before the world step: --debug-ni-play, --pda-quip, --debug-script-call,
// --test-lan-effects and --reset-npc. Each fires in the step pass whose frame
// counter equals its frame. --debug-ni-play plays an event object where the
// level has its event-object world (and is passed over elsewhere);
// --pda-quip adds a PDA message to the HUD the in-level overlay draws;
// --debug-script-call calls the mission scripts; --reset-npc resets a script
// NPC through the level's reset host and reports the rebuilt actor.
// --test-lan-effects waits in a LAN host's level for a live remote human,
// then starts the snow, sends the holster and NPC-count messages and calls
// the script world's effect callbacks; without the LAN level it fails while
// its frame is set, naming what it needs, as the others do without their
// services.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "hud_object.h"
#include "hud_services.h"
#include "play_options.h"

namespace tovik {
class ActorWorld;
class CombatPlaySession;
class ActorWorldScriptNpcs;
class MissionScriptHost;
class NiEventWorld;
}  // namespace tovik

namespace tovik::play::netbind {
class LevelLanSession;
}

namespace tovik::play {

struct LevelWorldPump;
struct ScoresSlotDraw;

// What --test-lan-effects reads and calls in a LAN level. A missing call is
// null; the entry names what it needs when it reaches one.
struct LanEffectsHost {
    using Point = std::array<float, 3>;
    std::function<std::uint8_t(std::uint32_t address)> byte;  // the LAN core's memory
    bool scripts = false;                                     // the mission script host
    // The LAN key of the first live remote human (none while there is none).
    std::function<std::optional<std::uint32_t>()> remote_human;
    std::function<bool(std::uint32_t kind)> start_atmosphere;
    std::function<void(std::uint32_t key)> send_force_holster;
    std::function<void(std::uint32_t key, std::int32_t count)> send_max_active_npcs;
    std::function<std::uint32_t()> local_key;
    // The script world's callbacks and its first world object (GOB).
    std::function<bool(std::uint32_t object, std::uint8_t effect)> particle;
    std::function<bool(std::uint32_t object, float a, float b)> light;
    std::optional<std::uint32_t> first_gob;
    std::function<bool(std::uint32_t key, const Point& at, std::uint8_t effect)> actor_particle;
    std::function<bool(std::uint32_t key, const Point& at, float a, float b)> actor_light;
    std::function<std::optional<Point>()> player_position;
    std::function<std::optional<Point>(std::uint32_t key)> remote_position;
};

// The entry's state over the level pass: its frame while it may still run
// and the frame a live remote human was first seen.
struct LanEffectsEntry {
    std::optional<std::uint32_t> frame;
    bool actor_effects = false;  // --test-lan-actor-effects
    std::optional<std::uint32_t> first_seen;
    LanEffectsHost host;
};

struct FrameTestEntries {
    std::vector<NiPlay> ni_plays;
    std::vector<PdaQuip> pda_quips;
    std::vector<ScriptCall> script_calls;
    std::optional<std::uint32_t> lan_effects;
    bool lan_actor_effects = false;
    // The LAN level's --test-lan-effects; null outside a LAN level.
    LanEffectsEntry* lan = nullptr;
    // The LAN level's session, for a test that lends it what a front end
    // would; null outside a LAN level.
    netbind::LevelLanSession* lan_session = nullptr;
    std::vector<FrameActor> reset_npc;
    // --debug-objective-state: the frames whose step prints the mission's
    // objective records (after the entries, before the world step).
    std::set<std::uint32_t> objective_snapshots;
    // What the entries call; null where the level has none.
    NiEventWorld* ni_world = nullptr;
    MissionScriptHost* scripts = nullptr;
    // --pda-quip: the HUD while the in-level overlay draws it, and the
    // translator of the message's ticker notice.
    HudObject* hud = nullptr;
    HudObject::Localize pda_text_of_key;
    // --reset-npc: the script NPCs and the world their actors live in.
    ActorWorldScriptNpcs* npcs = nullptr;
    ActorWorld* world = nullptr;
    // The --combat level's session (what a harness's touch of a backpack
    // goes through); null without combat.
    CombatPlaySession* combat = nullptr;
    // The HUD's clock and value timers, where the level has a HUD timer
    // host (what a test reads of the mission timers).
    const HudUpdateFields* timer_fields = nullptr;
    // The scores display's figure callback of the level (its figures'
    // source and the display it hands them to).
    std::shared_ptr<ScoresSlotDraw> scores_display;
    // The level's world pump, whose world step hooks a wiring listing reads;
    // null where the level steps no world of its own.
    LevelWorldPump* world_pump = nullptr;
};

FrameTestEntries frame_test_entries(const PlayOptions& options);

// The entries of `frame`, in their order, then the objective snapshot of a
// --debug-objective-state frame (only where the mission scripts run).
void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame,
                            std::ostream& out);

}  // namespace tovik::play
