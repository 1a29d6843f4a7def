#include "npc_host_services.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "console_int_float.h"
#include "host_slot.h"
#include "npc_ai_component.h"
#include "npc_ai_host.h"
#include "npc_conversions.h"

namespace tovik {

namespace {

void clear_entry(NpcLookEntry& e) {
    e.active = 0;
    e.priority = 0;
}

NpcLookEntry& current_look(NpcAiComponent& c) {
    if (c.look_entry > 2) {
        throw std::runtime_error("NPC AI: look entry index +164 outside the three entries");
    }
    return c.looks[c.look_entry];
}

void take_look(NpcAiComponent& c, std::size_t index, std::uint64_t object, std::int32_t id,
               std::int32_t priority, float value) {
    NpcLookEntry& current = current_look(c);
    if (current.active) clear_entry(current);
    NpcLookEntry& e = c.looks[index];
    e.object = object;
    e.object_id = object != 0 ? id : -1;
    e.timer = value;
    e.priority = priority;
    e.active = 1;
    e.changed = 1;
    c.look_entry = static_cast<std::uint8_t>(index);
}

}  // namespace

void require_perception(const NpcAiHost& host) {
    if (host.perception == nullptr || host.sense == nullptr) {
        throw std::runtime_error(
            "NPC AI: the perception (+1ac) is not hosted (NpcAiHost::perception / sense)");
    }
}

void send_perception_notices(const std::vector<NpcPerceptionNotice>& notices, NpcAiHost& host) {
    for (const NpcPerceptionNotice& n : notices) {
        if (!host.send) throw std::runtime_error("NPC AI host: send");
        NpcAiSend s;
        s.immediate = 0;
        if (n.kind == 0) {
            s.kind = 0;
            s.message = NpcAiMessage{0, n.type, n.arg, n.type == 7 ? n.reason : 0};
        } else if (n.kind == 1) {
            s.kind = 3;
            s.notice_type = kAiNewAwarenessNotice;
            s.notice_object = n.object;
            s.notice_flag = n.reason;
        } else {
            s.kind = 3;
            s.notice_type = kAiPickupableAwarenessNotice;
            s.notice_object = n.object;
        }
        host.send(s);
    }
}

void script_add_awareness(std::uint64_t object, NpcAiHost& host,
                          std::vector<NpcPerceptionNotice>& notices) {
    require_perception(host);
    if (object == 0) {
        throw std::runtime_error(
            "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    }
    host.perception->add_awareness(*host.sense, object, 1, 0.0f, notices);
}

void hear_sound(NpcAiComponent& c, std::uint8_t cause, float distance, std::uint64_t object,
                NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices) {
    if (object == 0) return;
    if (cause == 5) {
        if (c.mode == 10) return;
        throw std::runtime_error(
            "NPC AI: hearing a landed projectile (00152fd0 cause 5) needs the projectile view "
            "(NpcAiHost::projectile)");
    }
    require_perception(host);
    host.perception->add_awareness(*host.sense, object, cause, distance, notices);
}

void broadcast_ai_sound(const NpcAiSound& sound, const NpcSoundWorld& world) {
    if (!world.object_of)
        throw std::runtime_error("NPC AI sound: the object lookup 0040c540 is not hosted");
    const std::uint64_t source = world.object_of(sound.source_id);
    if (source == 0) return;
    if (sound.kind == 2) {
        if (sound.cause != 7) return;
        const std::uint64_t target = world.object_of(sound.target_id);
        if (target == 0) {
            throw std::runtime_error(
                "NPC AI sound: a directed sound to an object that does not exist");
        }
        if (!world.directed_filter || !world.directed_deliver) {
            throw std::runtime_error("NPC AI sound: directed sounds are not hosted");
        }
        if (world.directed_filter(target)) world.directed_deliver(target, 7, source, 0.0f);
        return;
    }
    if (!world.listeners || !world.position_of) {
        throw std::runtime_error("NPC AI sound: the think list is not hosted");
    }
    std::uint64_t owner = 0;
    if (sound.cause == 5) {
        if (!world.projectile_owner) {
            throw std::runtime_error(
                "NPC AI sound: a landed projectile (cause 5) needs its owner +124 "
                "(NpcSoundWorld::projectile_owner)");
        }
        owner = world.projectile_owner(source);
    }
    const std::array<float, 3> at = sound.kind == 0 ? world.position_of(source) : sound.point;
    for (const NpcSoundListener& l : world.listeners()) {
        if (!l.present || l.id == sound.source_id || l.life_state == 2 || l.life_state == 3 ||
            !l.hears) {
            continue;
        }
        if (!l.heard) throw std::runtime_error("NPC AI sound: a listener without its +d0");
        if (l.deaf_time <= 0.0f) {
            const float dx = l.position[0] - at[0], dy = l.position[1] - at[1],
                        dz = l.position[2] - at[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (d < sound.radius) l.heard(sound.cause, source, d);
        }
        if (sound.cause == 5 && owner != 0 && owner != l.object) {
            if (!l.sees) {
                throw std::runtime_error(
                    "NPC AI sound: cause 5 needs the listener's sensed record "
                    "(NpcSoundListener::sees)");
            }
            if (l.sees(owner)) l.heard(5, source, 0.0f);
        }
    }
}

bool look_entry_active(const NpcAiComponent& c, std::size_t index) {
    return c.looks.at(index).active != 0;
}

std::int32_t look_entry_priority(const NpcAiComponent& c, std::size_t index) {
    return c.looks.at(index).priority;
}

void request_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                  float value) {
    if (priority < c.looks[0].priority) return;
    if (priority >= current_look(c).priority) take_look(c, 0, object, id, priority, value);
    c.look_clock = 0.0f;
    c.look_entry0_set = 1;
}

void override_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                   float value) {
    if (priority < c.looks[2].priority || priority < current_look(c).priority) return;
    take_look(c, 2, object, id, priority, value);
}

void clear_looks_at(NpcAiComponent& c, std::int32_t id) {
    for (NpcLookEntry& e : c.looks) {
        if (e.active && e.object_id == id) clear_entry(e);
    }
}

void set_target_with_priority(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host) {
    require_perception(host);
    host.perception->set_target(c, *host.sense, object, 100, std::nullopt);
}

void request_mode_if_valid(NpcAiComponent& c, std::int32_t mode) {
    if (mode >= 0 && mode <= 6) request_mode(c, mode, 100);
}

void reset_target_priority(NpcAiHost& host) {
    require_perception(host);
    host.perception->target_priority = 0;
}

void relax_mode_request(NpcAiComponent& c, NpcAiHost& host) {
    if (c.pending_mode_priority <= 20) return;
    c.pending_mode_priority = 0;
    const bool has_target = host.perception != nullptr && host.perception->target != 0;
    request_mode(c, has_target ? 1 : 0, 0);
}

std::int32_t travel_speed_enum(std::int32_t speed_class, std::int32_t k) {
    static constexpr std::int32_t kTable[6][4] = {{3, 2, 3, 2}, {1, 2, 2, 3}, {1, 2, 2, 3},
                                                  {2, 2, 3, 3}, {2, 3, 2, 3}, {2, 3, 2, 3}};
    if (speed_class < 1 || speed_class > 6) return 1;
    return kTable[speed_class - 1][std::clamp(k, 0, 3)];
}

std::int32_t choose_travel_speed(NpcAiComponent& c, std::int32_t speed_class, NpcAiHost& host) {
    std::optional<float> a;
    const auto position_length = [&host] {
        const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
        return std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]);
    };
    const auto bump = [&host](std::size_t i) {
        if (host.route_point_counters[i] != nullptr) ++*host.route_point_counters[i];
    };
    if (c.path.route) {
        if (c.path.route->point_valid) {
            const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
            a = c.path.distance_to_route_point({m[12], m[13], m[14], 1.0f});
        } else if (host.loaded_with_level) {
            a = position_length();
            bump(0);
        }
    } else {
        a = 0.0f;
    }
    if (!host.random) throw std::runtime_error("NPC AI: 0014d730 needs the game RNG (00127dd0)");
    const auto r = static_cast<std::int32_t>(host.random());
    const float q = int_to_float_truncated(r) * 3.0733646e-10f + c.aggressiveness;
    if (!a) {
        if (q <= 0.32999906f) {
            bump(1);
            a = 0.0f;
        } else if (host.route_point_counters[2] == nullptr) {
            std::ostringstream text;
            text << q;
            throw std::runtime_error(
                "NPC AI: 0014d730 reads an unwritten route buffer point (00160130) of an actor not "
                "loaded with the level (heap content, not reproducible), and its speed depends on "
                "it (a = " +
                text.str() + ")");
        } else {
            a = position_length();
            bump(2);
        }
    }
    const std::int32_t k = std::clamp(npc_float_to_int((q - 0.33f) * *a / 5.0f), 0, 3);
    const std::int32_t speed_enum = travel_speed_enum(speed_class, k);
    const float speed = npc_travel_speed(speed_enum);
    if (c.travel_speed_priority < 1) {
        c.travel_speed = speed;
        c.travel_speed_priority = 0;
        c.ai_flags = static_cast<std::uint8_t>(c.ai_flags & ~0x40);
    }
    npc_move_request(c, 1, 20, host);
    return speed_enum;
}

}  // namespace tovik
