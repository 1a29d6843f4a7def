#pragma once
// The level of a pass as the program plays it: the level load, the level
// setup in its order and the frame loop, with every object of the pass
// destroyed in reverse order of construction before the pass closes.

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

// Loads, sets up and plays the pass's level.
LevelPassEnd play_level(LevelRunnerContext& context, LevelPass& pass);

// The runner of the level-pass loop over `context`, which outlives it.
LevelPassRunner level_runner(LevelRunnerContext& context);

}  // namespace tovik::play
