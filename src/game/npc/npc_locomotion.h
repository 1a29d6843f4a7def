#pragma once
// One frame of an NPC's movement along its path: whether it stands on the
// path, snapping a sunken NPC back to the path height, the follower's
// advance, where it faces and one immediate move record for its actor.

#include <array>
#include <cstdint>

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;

void run_npc_locomotion(NpcAiComponent& c, NpcAiHost& host);
// The console landing routine 001b0a50.
void host_landing(NpcAiHost& host, std::uint8_t moving, std::uint8_t snap, float path_height);
void host_move(NpcAiHost& host, const std::array<float, 4>& point, float heading, float speed);
void posture_sound_check(NpcAiComponent& c, NpcAiHost& host);

// yaw(v) = atan2(-x, y) and a heading difference wrapped into [-pi, pi].
float npc_yaw(const std::array<float, 4>& v);
float wrap_heading(float angle);

}  // namespace tovik
