#pragma once
// The port-only test entries that call a game service at a given frame,
// before the world step: --debug-ni-play, --pda-quip, --debug-script-call,
// --test-lan-effects and --reset-npc. Each fires in the step pass whose frame
// counter equals its frame. The sandbox's frame loop hosts none of their
// services yet (the event-object world, the HUD, the mission script host, the
// LAN core, the script NPCs): an entry fails where it fires, naming what it
// needs, and --debug-ni-play, which acts only where the event-object world
// exists, is passed over.

#include <cstdint>
#include <optional>
#include <vector>

#include "play_options.h"

namespace tovik::play {

struct FrameTestEntries {
    std::vector<PdaQuip> pda_quips;
    std::vector<ScriptCall> script_calls;
    std::optional<std::uint32_t> lan_effects;
    std::vector<FrameActor> reset_npc;
};

FrameTestEntries frame_test_entries(const PlayOptions& options);

// The entries of `frame`, in their order.
void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame);

}  // namespace tovik::play
