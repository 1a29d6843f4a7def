#include "npc_attack_stages.h"

#include <cstdlib>
#include <stdexcept>

#include "npc_ai_component.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_conversions.h"
#include "npc_sub_hosts.h"

namespace tovik {
namespace {

NpcAttackHost& attack_of(NpcAiHost& host) {
    if (host.attack == nullptr) {
        throw std::runtime_error("NPC AI: the attack stages need their host (NpcAiHost::attack)");
    }
    return *host.attack;
}

NpcLookSlot& look_slot_of(const NpcAiComponent& c, NpcAiSystem& system) {
    if (c.look_slot < 0 || c.look_slot >= static_cast<std::int32_t>(system.look_slots.size())) {
        throw std::runtime_error("NPC AI: the look slot +1b8 is read before Activate assigned one");
    }
    return system.look_slots[static_cast<std::size_t>(c.look_slot)];
}

void notice_shot(NpcAiComponent& c, NpcAiSystem& system, std::uint64_t object, NpcAiHost& host,
                 NpcAttackHost& attack) {
    NpcLookSlot& slot = look_slot_of(c, system);
    slot.shots_since_notice += 1;
    if (std::abs(static_cast<std::int64_t>(system.frame_count) - slot.notice_frame) <= 90) return;
    if (!host.send) throw std::runtime_error("NPC AI host: send");
    NpcAiSend s;
    s.kind = 3;
    s.notice_type = kAiWeaponFiredMsg;
    s.notice_object = object;
    s.notice_value = attack_member(attack.slot_item, "slot_item")(
        attack_member(attack.inventory_84, "inventory_84")());
    s.notice_value2 = slot.shots_since_notice;
    s.notice_flag = attack_member(attack.held_class, "held_class")() == 1 ? 1 : 0;
    host.send(s);
    slot.shots_since_notice = 0;
    slot.notice_frame = system.frame_count;
}

void count_burst(NpcAiComponent& c, NpcAttackHost& attack) {
    if (c.forced_fire_pending <= 0) {
        c.burst_fired -= 1;
        if (c.burst_fired == 0) {
            c.burst_pause = (0.2f + 0.01f * static_cast<float>(attack.seed & 15u)) * 4.0f;
        }
        c.shot_cooldown = c.reaction_delay;
        return;
    }
    c.forced_fire_pending -= 1;
    c.shot_cooldown = static_cast<float>(c.forced_fire_interval);
    if (c.forced_fire_pending == 0 && c.saved_weapon >= 0) {
        attack_member(attack.select_item, "select_item")(c.saved_weapon);
        c.saved_weapon = -1;
    }
}

}  // namespace

std::int32_t current_item(const NpcAttackHost& attack) {
    const std::uint8_t slot = attack_member(attack.inventory_84, "inventory_84")();
    if (slot == 6) return -1;
    return attack_member(attack.slot_item, "slot_item")(slot);
}

bool reload_needed(const NpcAiComponent& c, const NpcAttackHost& attack) {
    if (attack_member(attack.reloading_a0, "reloading_a0")()) return true;
    return attack_member(attack.clip, "clip")() < c.burst_count;
}

void count_shots(NpcAiComponent& c, NpcAiSystem& system, const std::vector<NpcFireNoticeCall>& shots,
                 NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    for (const NpcFireNoticeCall& shot : shots) {
        if (shot.flag == 0) notice_shot(c, system, shot.object, host, attack);
        count_burst(c, attack);
    }
}

void count_reported_shot(NpcAiComponent& c, NpcAiSystem& system, std::uint64_t object,
                         bool from_network, NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    if (!from_network) notice_shot(c, system, object, host, attack);
    count_burst(c, attack);
}

void force_weapon_fire(NpcAiComponent& c, std::int32_t shots, std::int32_t item, float interval,
                       NpcAiHost& host) {
    NpcAttackHost& attack = attack_of(host);
    const float spacing = interval == 0.0f ? c.reaction_delay : interval;
    c.forced_fire_interval = npc_float_to_int(spacing);
    const std::int32_t held = current_item(attack);
    if (item >= 0 && item != held) {
        c.saved_weapon = held;
        c.forced_fire_pending = shots;
        attack_member(attack.select_item, "select_item")(item);
        return;
    }
    c.saved_weapon = -1;
    c.forced_fire_pending = shots;
}

void set_forced_burst(NpcAiComponent& c, std::int32_t shots, float interval) {
    c.forced_fire_interval = npc_float_to_int(interval);
    c.saved_weapon = -1;
    c.forced_fire_pending = shots;
}

}  // namespace tovik
