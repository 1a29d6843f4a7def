#pragma once
// The level of a pass as the program plays it: the level load, the level
// setup in its order and the frame loop, with every object of the pass
// destroyed in reverse order of construction before the pass closes.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "actor_animation_tuning.h"
#include "level_setup.h"
#include "play_level_pass.h"

namespace tovik {
struct DiscImage;
struct AgentData;
}

namespace tovik::play {

struct LevelRunnerContext {
    DiscImage& disc;
    std::string disc_digest;  // the image's SHA-256, which the graphs must name
    std::optional<ActorAnimationTuning> tuning;
    bool gameplay_60 = false;
    // The session's services for the setup, made once per pass.
    std::function<LevelSetupServices()> services;
    std::ostream& out;
    // The front end's agent record, which the debrief's screens read; empty
    // or null: the front end holds none (the debrief is then skipped).
    std::function<const AgentData*()> agent_record;
};

// The local player's key that a LAN level's load derives the other consoles'
// humans and the part cache from: the LAN core's, in a network level that
// has one; none otherwise (a network level without its core fails in the
// setup, naming the core).
std::optional<std::uint32_t> level_lan_local_key(const LevelPass& pass,
                                                 const LevelSetupServices& services);

// Loads, sets up and plays the pass's level.
LevelPassEnd play_level(LevelRunnerContext& context, LevelPass& pass);

// The runner of the level-pass loop over `context`, which outlives it.
LevelPassRunner level_runner(LevelRunnerContext& context);

}  // namespace tovik::play
