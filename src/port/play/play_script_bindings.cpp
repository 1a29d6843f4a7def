/*
 * Reads engine variables of the mission scripts as floats and formats two short texts for reports.
 */
#include "play_script_bindings.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "script_context.h"

namespace tovik::play {

float read_script_float(ScriptContext& context, const char* name) {
    const Value& value = context.engine_cell(name);
    // The cell has to hold the 32-bit word alternative, whose bits are reinterpreted and not
    // converted: 0x3F800000 reads as 1.0.
    const auto* word = std::get_if<std::uint32_t>(&value);
    if (word == nullptr) {
        throw std::runtime_error(std::string("Engine variable ") + name + " holds no number");
    }
    return std::bit_cast<float>(*word);
}

ScriptTuningReaders read_script_tuning(ScriptContext& context) {
    // A variable that cannot be read throws out of here, so the caller never gets a partly filled
    // set.
    ScriptTuningReaders readers;
    readers.player_aim_time = read_script_float(context, "game::PlayerAimTimePct");
    readers.global_npc_skill = read_script_float(context, "game::globalNpcSkill");
    readers.npc_damage_aim_threshold = read_script_float(context, "game::NpcDmgAimThresh");
    readers.npc_ammunition_range.first = read_script_float(context, "game::MinNpcAmmoPct");
    readers.npc_ammunition_range.second = read_script_float(context, "game::MaxNpcAmmoPct");
    return readers;
}

std::string upper_level_name(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string format_float4(float a, float b, float c, float d) {
    // A fresh stream has default formatting, so 0.5 prints as 0.5 and 1.0 as 1.
    std::ostringstream text;
    text << "(" << a << ", " << b << ", " << c << ", " << d << ")";
    return text.str();
}

}  // namespace tovik::play
