#pragma once
// The port-only test entries that call a game service at a given frame,
// before the world step: --debug-ni-play, --pda-quip, --debug-script-call,
// --test-lan-effects and --reset-npc. Each fires in the step pass whose frame
// counter equals its frame. --debug-ni-play plays an event object where the
// level has its event-object world (and is passed over elsewhere);
// --pda-quip adds a PDA message to the HUD the in-level overlay draws;
// --debug-script-call calls the mission scripts; --reset-npc resets a script
// NPC through the level's reset host and reports the rebuilt actor. The frame
// loop does not hand --test-lan-effects the LAN core: it fails while its
// frame is set, naming what it needs, as the others do without their
// services.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <set>
#include <vector>

#include "hud_object.h"
#include "play_options.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
class MissionScriptHost;
class NiEventWorld;
}  // namespace tovik

namespace tovik::play {

struct FrameTestEntries {
    std::vector<NiPlay> ni_plays;
    std::vector<PdaQuip> pda_quips;
    std::vector<ScriptCall> script_calls;
    std::optional<std::uint32_t> lan_effects;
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
};

FrameTestEntries frame_test_entries(const PlayOptions& options);

// The entries of `frame`, in their order, then the objective snapshot of a
// --debug-objective-state frame (only where the mission scripts run).
void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play
