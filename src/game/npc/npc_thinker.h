#pragma once
// One AI frame of one NPC: the choice of the frame's thinker (the one NPC
// that runs perception and the stuck watch this frame), timers, pending mode
// changes, locomotion, the attack stages when the host offers them, dead
// removal and the current mode's frame update. Steps the program does not
// run are returned as notes naming the console routine.

#include <array>
#include <cstdint>

#include "npc_ai_component.h"

namespace tovik {

struct NpcAiHost;
struct NpcAiSystem;

struct NpcThinkResult {
    std::uint8_t was_thinker = 0;
    NpcNotes notes;
};

NpcThinkResult npc_think(NpcAiComponent& c, float dt, NpcAiSystem& system, NpcAiHost& host);
// The same into a result the caller keeps, so its notes reuse their room.
void npc_think(NpcAiComponent& c, float dt, NpcAiSystem& system, NpcAiHost& host,
               NpcThinkResult& result);
void mode_notices(NpcAiComponent& c, float dt, NpcAiHost& host);
void resume_movement(NpcAiComponent& c, NpcAiHost& host);
void stuck_watch(NpcAiComponent& c, NpcAiHost& host);
void relocate_stuck_npc(NpcAiComponent& c, NpcAiHost& host);

// a x b with every intermediate flushed to a signed zero when subnormal.
std::array<float, 4> cross3_flushed(const std::array<float, 4>& a, const std::array<float, 4>& b);

}  // namespace tovik
