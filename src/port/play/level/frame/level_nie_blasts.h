#pragma once
// The NI event objects' blasts in a --combat level: a blast event of an NI
// event object explodes at the object through the combat session's
// explosion world, and its tremor joins the player camera's.

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "tremors.h"

namespace tovik {
class NiEventWorld;
struct NiBlastRecord;
}  // namespace tovik

namespace tovik::play {

struct LevelBlasts;
struct LevelCombat;
struct LevelMissionEffects;

// One blast (00239960 calling 0021a200): the first object of the world's
// table with the record's id is the source (0xa0000000 + its index, at the
// record's position) among the blast objects; "NIE blast <id> (00239960 ->
// 0021a200): damage ..., strength ..., inner ..., outer ... at (x, y, z)",
// the explosion world's blast, its tremor (durations 1 and 1, the result's
// radii) and "NIE blast <id>: <n> damage events; tremor at frame <frame>
// (0021a35c -> 002727b0): inner ..., outer ...". The record carries the
// damage in its blast type and strength, inner and outer radius in its
// values. No object with the id: "00239960: the blast source is not an NIE:
// record".
void explode_nie_blast(const NiEventWorld& world, LevelBlasts& blasts, std::vector<Tremor>& tremors,
                       const NiBlastRecord& record, std::uint32_t frame, std::ostream& out);

// Once the player camera holds the level's tremors: the NI event world's
// blasts explode through the combat's blasts (`frame` is the frame loop's
// counter). Nothing without blast objects or an NI event world; the combat
// empties the slot when it goes.
void link_nie_blasts(LevelMissionEffects& effects, LevelCombat& combat, std::vector<Tremor>& tremors,
                     const std::uint32_t& frame, std::ostream& out);

}  // namespace tovik::play
