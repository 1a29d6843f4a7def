#pragma once
// The attack stages' shot bookkeeping: every shot of the NPC's weapon counts
// toward its look slot's weapon-fired notice and its burst, or toward a
// forced burst that a script ordered.

#include <cstdint>
#include <vector>

#include "npc_combat_link.h"

namespace tovik {

struct NpcAiComponent;
struct NpcAiHost;
struct NpcAiSystem;
struct NpcAttackHost;

// The weapon record id held now, -1 when nothing is held.
std::int32_t current_item(const NpcAttackHost& attack);
bool reload_needed(const NpcAiComponent& c, const NpcAttackHost& attack);

// 2 take cover, 3 fight from cover, 4 attack in the open.
std::int32_t attack_decision(NpcAiComponent& c, NpcAiHost& host);
// Mode 4, Attack in the open: true when the message was handled.
bool attack_mode(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host);
// Whether the NPC should change to or from its close-range weapon.
bool weapon_switch_due(const NpcAiComponent& c, NpcAiHost& host);
void aim_step(NpcAiComponent& c, NpcAiHost& host);
void firing_gate(NpcAiComponent& c, NpcAiSystem& system, float frame_time, NpcAiHost& host);
void weapon_posture_step(NpcAiComponent& c, NpcAiSystem& system, NpcAiHost& host);

void count_shots(NpcAiComponent& c, NpcAiSystem& system,
                 const std::vector<NpcFireNoticeCall>& shots, NpcAiHost& host);
// One shot the combat link reports (0014f460); a shot from the network
// counts for the burst but not toward the weapon-fired notice.
void count_reported_shot(NpcAiComponent& c, NpcAiSystem& system, std::uint64_t object,
                         bool from_network, NpcAiHost& host);

void force_weapon_fire(NpcAiComponent& c, std::int32_t shots, std::int32_t item, float interval,
                       NpcAiHost& host);
void set_forced_burst(NpcAiComponent& c, std::int32_t shots, float interval);

}  // namespace tovik
