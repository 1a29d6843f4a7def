#pragma once
// Small callbacks the play session hands to other areas: the word reader of
// its .COL check, the to-hit settings read from the mission's ToHitSettings
// script object and the network step of an authored NPC's position report.
// (The combat configuration's LAN key resolver is the LAN actor keys' own.)

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace tovik {
class EngineStruct;
}
namespace tovik::lan {
class LanNetCore;
}

namespace tovik::play {

// The little-endian word at `offset` of the level's .COL bytes; an offset
// whose word would pass the end raises "00231ec0: the .COL word at <offset>
// lies past the end of the file".
std::uint32_t read_col_word(std::span<const std::uint8_t> col, std::uint64_t offset);

// The float held by the first field named `name` ("<object> has no field
// <name>" when none is; std::bad_variant_access when it holds no number).
float read_tohit_setting(EngineStruct& settings, const std::string& name);
// The fields of the combat session's to-hit settings, in their order.
inline constexpr std::array<const char*, 14> kToHitSettingNames = {
    "runAccFactor",     "runAimFactor",      "kneelAccFactor",      "kneelAimFactor",
    "movingTargAccFactor", "crouchTargAccFactor", "rollTargAccFactor", "maxVelocity",
    "npcExtraAimTime",  "npcMovingTargVal",  "npcRollingTargVal",   "reloadAimLoss",
    "npcNearDist",      "npcNearMul"};
// All fourteen, in that order, read afresh; the first missing one raises
// after the ones before it were read.
std::array<float, 14> read_tohit_settings(EngineStruct& settings);

// The inner step of an authored NPC's position report in a network game:
// the core's NPC figure routine with the NPC's stable key, the in-terrain
// byte and the first three floats; the fourth is not passed on and the
// routine's result is not used.
void forward_npc_figure_vector(lan::LanNetCore& core, std::uint32_t key, std::uint8_t in_terrain,
                               const std::array<float, 4>& values);

}  // namespace tovik::play
