#pragma once
// Distances as the path code computes them: single precision with each
// step's subnormal result flushed to zero, the way the console's FPU did.

#include "npc_node_graph.h"

namespace tovik {

float npc_length3(float x, float y, float z);
float npc_distance3(const NpcVec4& a, const NpcVec4& b);
float npc_distance3_squared(const NpcVec4& a, const NpcVec4& b);

}  // namespace tovik
