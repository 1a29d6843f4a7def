#pragma once
// Small reads the fighting modes share: whether the target is seen, the
// NPC's own position, the resolved target and the attack host, each with the
// message the attack stages raise when the host lacks what they read.

#include <cstdint>

#include "npc_ai_host.h"
#include "npc_combat_link.h"

namespace tovik {

struct NpcAiComponent;

// Bits of `perception_flags`: the target is in the view cone, the line of
// sight to it is clear; both mean "seen".
inline constexpr std::uint8_t kNpcTargetInCone = 0x01;
inline constexpr std::uint8_t kNpcTargetClear = 0x04;
inline constexpr std::uint8_t kNpcLastKnownSet = 0x10;
// Bit 0 of `ai_flags`: the last check found the line of fire clear.
inline constexpr std::uint8_t kNpcLineOfFire = 0x01;

bool target_seen(const NpcAiComponent& c);
// "NPC AI: the attack stages need their host (NpcAiHost::attack)".
NpcAttackHost& attack_of(NpcAiHost& host);
// "NPC AI: the attack stages read the perception (+1ac), which is not hosted".
void require_sense(const NpcAiHost& host);
// "NPC AI host: world_matrix" when missing.
NpcMatrix host_world_matrix(NpcAiHost& host);
NpcVec4f own_position(NpcAiHost& host);
// The perception's target when it still resolves, 0 otherwise (perception required).
std::uint64_t resolved_target(const NpcAiHost& host);
float distance3(const NpcVec4f& a, const NpcVec4f& b);
// "NPC AI host: send" when missing.
void send_record(NpcAiHost& host, const NpcAiSend& record);
// A kind-2 actor action record.
NpcAiSend action_record(std::int32_t number, std::uint8_t argument);
bool moving(const NpcAiComponent& c);

}  // namespace tovik
