#pragma once
// The mission scripts' tuning values as the combat and NPC AI code read them,
// and two small texts of the play session's reports.

#include <string>
#include <utility>

namespace tovik {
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

// The text with every character passed through toupper.
std::string upper_level_name(std::string text);

// "(a, b, c, d)" in the stream's float formatting.
std::string format_float4(float a, float b, float c, float d);

}  // namespace tovik::play
