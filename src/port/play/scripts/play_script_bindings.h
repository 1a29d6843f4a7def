#pragma once
// The mission scripts' tuning values as the combat and NPC AI code read them,
// and two small texts of the play session's reports.

#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "agent_data.h"
#include "agent_load_state.h"
#include "awards_registration.h"

namespace tovik {
class FrontendSession;
class ScriptContext;
}

namespace tovik::play {

// The 32 bits of the named engine variable of the mission script context as
// a float: "Unknown engine variable: <name>" when the context has none, and
// "Engine variable <name> holds no number" when it holds another value.
float read_script_float(ScriptContext& context, const char* name);

// The tuning readers installed for the combat and NPC AI code.
struct ScriptTuningReaders {
    float player_aim_time = 0;                     // game::PlayerAimTimePct
    float global_npc_skill = 0;                    // game::globalNpcSkill
    float npc_damage_aim_threshold = 0;            // game::NpcDmgAimThresh
    std::pair<float, float> npc_ammunition_range;  // game::MinNpcAmmoPct, game::MaxNpcAmmoPct
};
ScriptTuningReaders read_script_tuning(ScriptContext& context);

// The agent record game::IsObjectiveComplete asks: the front end's agent
// while a front end plays, else a new game's agent over the awards tables.
// The tables are built the first time a question needs them and kept for
// the play session (the front end's agent changes between levels, so it is
// read at each question).
class ObjectiveAgentRecord {
public:
    using AwardsLoader = std::function<void(ProfileAwards& awards)>;
    // The front end's agent, or null while no front end plays.
    using FrontEndAgent = std::function<const AgentData*()>;

    ObjectiveAgentRecord(AwardsLoader load_awards, FrontEndAgent front_end_agent,
                         std::ostream& out);

    // The agent's objective bit of the named objective, with its report
    // line. A name of 16 characters or more, or with a byte of 0x80 or above,
    // is refused by the agent record's test.
    bool is_objective_complete(const std::string& name);

private:
    const ProfileAwards& awards();

    AwardsLoader load_awards_;
    FrontEndAgent front_end_agent_;
    std::ostream* out_;
    std::shared_ptr<const ProfileAwards> awards_;
    std::optional<AgentData> new_game_;
    AgentLoadState new_game_state_;
};

// The front end's agent over a level it handed off. At the level's start its
// level statistics and objectives are cleared and its level time unset; at
// the level's end (before the teardown, so the debrief shows the result) it
// records the level: completions, the time (asked of the mission clock while
// it has none), objectives, awards and the refill, keeping its looks to the
// parts it has unlocked, the disc's part names being those its patches may
// move to. The lines the front end queued are printed as
// "Front end: recorded <line>".
void start_agent_level_in_front_end(FrontendSession& session, std::ostream& out);
void end_agent_level_in_front_end(FrontendSession& session, bool completed,
                                  const std::function<float()>& mission_clock, std::ostream& out);

// The text with every character passed through toupper.
std::string upper_level_name(std::string text);

// "(a, b, c, d)" in the stream's float formatting.
std::string format_float4(float a, float b, float c, float d);

}  // namespace tovik::play
