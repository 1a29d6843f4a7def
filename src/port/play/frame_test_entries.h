#pragma once
// The port-only test entries that call a game service at a given frame,
// before the world step: --debug-ni-play, --pda-quip, --debug-script-call,
// --test-lan-effects and --reset-npc. Each fires in the step pass whose frame
// counter equals its frame. --debug-ni-play plays an event object where the
// level has its event-object world (and is passed over elsewhere);
// --debug-script-call calls the mission scripts. The frame loop does not hand
// the rest their services yet (the HUD's PDA with the overlay's completion,
// the LAN core, the script NPCs' reset host): those fail where they fire,
// naming what they need.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <vector>

#include "play_options.h"

namespace tovik {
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
    // What the entries call; null where the level has none.
    NiEventWorld* ni_world = nullptr;
    MissionScriptHost* scripts = nullptr;
};

FrameTestEntries frame_test_entries(const PlayOptions& options);

// The entries of `frame`, in their order.
void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play
