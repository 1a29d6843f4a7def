#pragma once
// The senders of the generic game messages (lan_net_generic_records.h holds
// their kinds): free functions of the core, declared apart from its class,
// so a new kind's sender rebuilds the files that send generic kinds, not
// every user of the core.

#include "lan_net_core_types.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tovik::lan {

// The senders of the generic message's kinds. Those that take an
// `actor` key find its console object in the NetMap and send from it
// through their _object entry, which ends silently when the object is
// absent or says it does not send. Refusals by state, host or owner are
// silent; the results are the send routine's, 0 when nothing was sent.
void send_add_objective(LanNetCore& core, std::int32_t string_index);
void send_agent_update(LanNetCore& core, std::span<const std::uint8_t> agent_data);
std::uint32_t send_atmosphere(LanNetCore& core, std::uint8_t effect);
void send_backpack(LanNetCore& core, std::uint8_t type, std::uint8_t owner, std::uint32_t backpack_key, std::uint32_t key,
                   std::int16_t target, const std::vector<std::uint8_t>& contents);
void send_backpack_notice(LanNetCore& core, std::uint8_t generic_id, std::int32_t key, std::uint32_t value_a,
                          std::uint32_t value_b, std::uint32_t value_c, bool to_host);
void send_beam(LanNetCore& core, std::int32_t key, std::uint32_t value);
void send_body_toss(LanNetCore& core, std::uint32_t actor, bool active);
void send_body_toss_object(LanNetCore& core, std::uint32_t object, bool active);
std::uint32_t send_client_interact(LanNetCore& core, bool clear, std::uint32_t target, std::uint32_t value, std::uint8_t extra);
std::uint32_t send_clear_client_interact(LanNetCore& core, std::uint32_t target);
std::uint32_t send_display_client_interact(LanNetCore& core, std::uint32_t target, std::uint32_t value, std::uint8_t extra);
void send_force_holster(LanNetCore& core, std::uint32_t actor);
void send_force_holster_object(LanNetCore& core, std::uint32_t object);
std::uint32_t send_global_timer(LanNetCore& core, float seconds, std::string_view localization_key);
std::uint32_t send_goggles(LanNetCore& core, std::uint32_t actor, std::uint8_t on);
std::uint32_t send_goggles_object(LanNetCore& core, std::uint32_t object, std::uint8_t on);
void send_grenade(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3],
                  std::uint32_t value);
void send_grenade_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key, const std::int32_t vector[3],
                         std::uint32_t value);
std::uint32_t send_human_flag(LanNetCore& core, std::uint32_t actor, std::uint8_t flag, std::uint8_t value);
std::uint32_t send_human_flag_object(LanNetCore& core, std::uint32_t object, std::uint8_t flag, std::uint8_t value);
std::uint32_t send_item_inventory(LanNetCore& core, std::uint32_t actor, std::uint16_t item, std::uint8_t count,
                                  std::uint8_t flag);
std::uint32_t send_item_inventory_object(LanNetCore& core, std::uint32_t object, std::uint16_t item, std::uint8_t count,
                                         std::uint8_t flag);
// cNetUpdateStatsMsg to the killer's client: the victim must be a
// registered NPC and the killer a remote player's key.
void send_kill_statistics(LanNetCore& core, std::uint32_t victim, std::uint32_t killer, std::uint8_t type,
                          std::uint8_t category);
void send_melee_attack(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, bool takedown);
void send_melee_attack_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key, bool takedown);
void send_max_active_npc_count(LanNetCore& core, std::uint32_t actor, std::int32_t count);
void send_max_active_npc_count_object(LanNetCore& core, std::uint32_t object, std::int32_t count);
void send_quick_chat(LanNetCore& core, std::uint32_t key, std::uint32_t item, std::uint32_t value, std::uint32_t target);
void send_shock(LanNetCore& core, std::uint32_t actor, std::uint8_t lethal, float duration, float value);
void send_shock_object(LanNetCore& core, std::uint32_t object, std::uint8_t lethal, float duration, float value);
std::uint32_t send_spec_fx(LanNetCore& core, bool light, std::uint32_t key, std::uint8_t particle_value, float light_a,
                           float light_b);
std::uint32_t send_spec_fx_light(LanNetCore& core, std::uint32_t key, float a, float b);
std::uint32_t send_spec_fx_particle(LanNetCore& core, std::uint32_t key, std::uint8_t value);
void send_star_throw(LanNetCore& core, std::uint32_t actor, std::uint32_t target_key, const std::int32_t vector[3]);
void send_star_throw_object(LanNetCore& core, std::uint32_t object, std::uint32_t target_key, const std::int32_t vector[3]);
void send_super_jump(LanNetCore& core, std::uint32_t actor, bool on);
void send_super_jump_object(LanNetCore& core, std::uint32_t object, bool on);
void send_taser(LanNetCore& core, std::uint32_t actor, std::uint8_t mode, std::uint32_t target_key,
                const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c);
void send_taser_object(LanNetCore& core, std::uint32_t object, std::uint8_t mode, std::uint32_t target_key,
                       const std::int32_t vector[3], std::uint8_t a, std::uint8_t b, std::uint8_t c);
void send_tank_create(LanNetCore& core, std::uint32_t key, std::span<const std::uint8_t> body);
void send_tank_update(LanNetCore& core, std::uint32_t key, std::span<const std::uint8_t> body);

}  // namespace tovik::lan
