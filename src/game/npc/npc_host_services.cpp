/*
 * Connects an NPC's component with its perception and the host's callbacks: awareness, heard
 * sounds, looks, targets, the choice of mode and the travel speed. Perception calls collect
 * notices in a list, which send_perception_notices turns into host sends. Looks share three slots
 * and an index naming the current one, and priorities decide whether a new look may replace it. A
 * host piece is checked where it is needed, and a missing one usually throws with a message naming
 * it.
 */
#include "npc_host_services.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include "console_int_float.h"
#include "host_slot.h"
#include "npc_ai_component.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "npc_attack_stages.h"
#include "npc_conversions.h"
#include "npc_cover.h"
#include "npc_mode_support.h"
#include "npc_thinker.h"
#include "weapon_database.h"
#include "weapon_inventory.h"

namespace tovik {

namespace {

NpcLookEntry& current_look(NpcAiComponent& c) {
    // The index is plain component data, so it is checked on each access; 0, 1 and 2 are valid.
    if (c.look_entry > 2) {
        throw std::runtime_error("NPC AI: look entry index +164 outside the three entries");
    }
    return c.looks[c.look_entry];
}

// Takes the slot without any priority test, which is the caller's job. The slot given becomes the
// current one.
void take_look(NpcAiComponent& c, std::size_t index, std::uint64_t object, std::int32_t id,
               std::int32_t priority, float value) {
    NpcLookEntry& current = current_look(c);
    // The current entry is retired before the new fields are written. When it is the same slot,
    // clearing it afterwards would wipe the look just set.
    if (current.active) clear_look_entry(current);
    NpcLookEntry& e = c.looks[index];
    e.object = object;
    e.object_id = object != 0 ? id : -1;
    e.timer = value;
    e.priority = priority;
    e.active = 1;
    e.changed = 1;
    c.look_entry = static_cast<std::uint8_t>(index);
}

// The NPC's current target, 0 when it has none or the target is gone.
std::uint64_t current_target(const NpcAiHost& host) {
    // After this check callers may use host.perception and host.sense directly, as
    // react_to_ai_message does for the threat score.
    require_perception(host);
    return resolved_target(host);
}

// The byte that tells an NPC that walks its path from one that holds its
// place: set by the locomotion while the NPC stands on its path.
bool mobile(const NpcAiComponent& c) {
    return c.grounded != 0;
}

bool ignored(const NpcPerceptionHost& h, std::uint64_t object) {
    // Without an ignore callback no object is ignored.
    return h.ignores && h.ignores(object);
}

}  // namespace

// Called before perception or sense is dereferenced; both must be present, since perception calls
// take the sense views as an argument.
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
            // The reason travels only with type 7; for other types the last field is 0 even if the
            // notice carries a reason.
            s.message = NpcAiMessage{0, n.type, n.arg, n.type == 7 ? n.reason : 0};
        } else if (n.kind == 1) {
            s.kind = 3;
            s.notice_type = kAiNewAwarenessNotice;
            s.notice_object = n.object;
            s.notice_flag = n.reason;
        } else {
            // Reached by any kind other than 0 and 1, and sent without the reason.
            s.kind = 3;
            s.notice_type = kAiPickupableAwarenessNotice;
            s.notice_object = n.object;
        }
        host.send(s);
    }
}

void script_add_awareness(std::uint64_t object, NpcAiHost& host,
                          std::vector<NpcPerceptionNotice>& notices) {
    // A script supplies neither cause nor distance, so reason 1 and distance 0 stand in.
    add_awareness_with(object, 1, 0.0f, host, notices);
}

void add_awareness_with(std::uint64_t object, std::uint8_t reason, float distance, NpcAiHost& host,
                        std::vector<NpcPerceptionNotice>& notices) {
    require_perception(host);
    if (object == 0) {
        throw std::runtime_error(
            "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    }
    host.perception->add_awareness(*host.sense, object, reason, distance, notices);
}

void add_awareness_of_targets(NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices) {
    require_perception(host);
    for (const std::uint64_t object : host.sense->players) {
        // Empty player entries are skipped here, whereas add_awareness_with treats a null object
        // as an error.
        if (object != 0) host.perception->add_awareness(*host.sense, object, 1, 0.0f, notices);
    }
}

// Cause 5, a landed projectile, is handled apart: it can make the NPC aware of the thrower and
// then changes posture or mode. Other causes go straight to the perception as the awareness
// reason.
void hear_sound(NpcAiComponent& c, std::uint8_t cause, float distance, std::uint64_t object,
                NpcAiHost& host, std::vector<NpcPerceptionNotice>& notices) {
    if (object == 0) return;
    if (cause == 5) {
        // An NPC already in mode 10 is dealing with a projectile, so a further one changes neither
        // its mode object nor its awareness.
        if (c.mode == 10) return;
        if (!host.projectile) {
            throw std::runtime_error(
                "NPC AI: hearing a landed projectile (00152fd0 cause 5) needs the projectile view "
                "(NpcAiHost::projectile)");
        }
        const std::optional<NpcProjectileView> projectile = host.projectile(object);
        if (!projectile) {
            throw std::runtime_error(
                "NPC AI: 00152fd0 cause 5 from an object that is not a thrown projectile");
        }
        require_perception(host);
        const NpcPerceptionHost& sense = *host.sense;
        // The NPC's own throw, or one without an owner, makes it aware of nobody. The thrower must
        // also still be live, and is added with reason 2, not 5.
        if (projectile->owner != 0 && projectile->owner != sense.self) {
            const std::optional<NpcSenseObject> thrower =
                sense.object ? sense.object(projectile->owner) : std::nullopt;
            if (thrower && thrower->live()) {
                host.perception->add_awareness(sense, projectile->owner, 2, distance, notices);
            }
        }
        if (projectile->damage_type == 3) {
            // Damage type 3 asks for a posture and leaves the mode alone.
            npc_posture_request(c, 8, 0, 5.0f, host);
        } else if (request_mode(c, 10, 50)) {
            // A thrown item is no object the perception's views list (they
            // hold nodes, actors and the level's objects); its object ID is
            // its launch number, which its own view carries.
            const std::optional<NpcSenseObject> view =
                sense.object ? sense.object(object) : std::nullopt;
            // Set only once the request for mode 10 has been accepted, so a refused request leaves
            // the present mode's object untouched.
            c.mode_object = view ? view->id : projectile->launch_number;
        }
        return;
    }
    require_perception(host);
    host.perception->add_awareness(*host.sense, object, cause, distance, notices);
}

// Delivers one sound either to a single named target (kind 2) or to the listeners in range. A
// source that no longer exists makes the sound vanish without an error, while a missing target of
// a directed sound throws.
void broadcast_ai_sound(const NpcAiSound& sound, const NpcSoundWorld& world) {
    if (!world.object_of)
        throw std::runtime_error("NPC AI sound: the object lookup 0040c540 is not hosted");
    const std::uint64_t source = world.object_of(sound.source_id);
    if (source == 0) return;
    if (sound.kind == 2) {
        // Cause 7 is the only one a directed sound delivers; others are dropped before the target
        // is even looked up.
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
    // Kind 0 sounds from where the source is now; other undirected kinds carry their own point.
    const std::array<float, 3> at = sound.kind == 0 ? world.position_of(source) : sound.point;
    for (const NpcSoundListener& l : world.listeners()) {
        // The source does not hear itself, and dying or dead listeners (life states 2 and 3) hear
        // nothing.
        if (!l.present || l.id == sound.source_id || l.life_state == 2 || l.life_state == 3 ||
            !l.hears) {
            continue;
        }
        if (!l.heard) throw std::runtime_error("NPC AI sound: a listener without its +d0");
        if (l.deaf_time <= 0.0f) {
            const float dx = l.position[0] - at[0], dy = l.position[1] - at[1],
                        dz = l.position[2] - at[2];
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The comparison is strict: at a radius of 10, a listener 9.9 away hears the sound and
            // one exactly 10 away does not.
            if (d < sound.radius) l.heard(sound.cause, source, d);
        }
        // A second way to notice a landed projectile, by seeing its owner. It ignores both
        // deafness and radius and reports distance 0, so a listener in range that also sees the
        // owner is told twice. The owner itself is left out.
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

// Turns a sensed event into a glance at an enemy. Event 4 can bring in a second object, which is
// made known to the perception and may be looked at when the sensed object is no enemy.
void react_to_sensed_object(NpcAiComponent& c, std::uint8_t event_type, std::uint64_t object,
                            NpcAiHost& host) {
    require_perception(host);
    NpcPerception& perception = *host.perception;
    const NpcPerceptionHost& sense = *host.sense;
    if (object == 0 || ignored(sense, object)) return;
    std::vector<NpcPerceptionNotice> notices;
    std::uint64_t second = 0;
    if (event_type == 4) {
        const NpcSenseObject view = object_view(sense, object);
        if (view.controller_kind == 1) {
            if (sense.player == 0) {
                throw std::runtime_error(
                    "NPC AI: 00152c50 reads the local player (*004ffc0c), which the host does not "
                    "name");
            }
            // What is being aimed at is read from sense.player, the local player, and not from the
            // sensed object's own view.
            second = object_view(sense, sense.player).targeting;
        } else if (view.controller_kind == 2) {
            second = view.flashlight_spot;
        }
        if (second != 0 && !ignored(sense, second) && second != sense.self) {
            perception.add_awareness(sense, second, 2, 0.0f, notices);
        }
    }
    // Sent before the tests below, so awareness of the second object is reported even when no look
    // follows.
    send_perception_notices(notices, host);

    const std::uint64_t target = resolved_target(host);
    // Calm means a target priority under 50 and either no target or a threat of at most 0.1.
    // Anything else keeps the NPC's attention where it is, except for event 7.
    const bool calm =
        perception.target_priority < 50 && (target == 0 || perception.threat_score(target) <= 0.1f);
    if (!calm && event_type != 7) return;
    std::uint64_t look = 0;
    if (perception.is_enemy(c, sense, object)) {
        look = object;
    } else if (second != 0 && perception.is_enemy(c, sense, second)) {
        look = second;
    } else {
        return;
    }
    // Both bits must be set to stop here; a value with only 0x01 or only 0x04 goes on.
    if ((c.perception_flags & 0x05) == 0x05) return;
    if (c.look_entry0_set != 0 && host.attack == nullptr) {
        throw std::runtime_error(
            "NPC AI: 00152c50 reads +80 after a look request reset it; +80 is advanced by the "
            "look-at selection 0014e0c0, which this host leaves out (NpcAiHost::attack)");
    }
    // request_look sets this clock back to 0, so looks made through it are spaced by more than 5.
    if (!(c.look_clock > 5.0f)) return;
    const std::int32_t id = object_view(sense, look).id;
    const NpcAwarenessEntry* entry = perception.live_entry(look);
    if (entry != nullptr && entry->visible != 0) {
        // An enemy in plain view goes straight into slot 1, provided the current look is at 20 or
        // less. Slot 0 and the look clock stay as they are, unlike with request_look below.
        if (current_look(c).priority >= 21) return;
        take_look(c, 1, look, id, 20, 1.0f);
        return;
    }
    request_look(c, look, id, 20, 1.0f);
}

// Returns 0 when the event has been dealt with or the object is gone, otherwise the object for the
// caller to handle. An existing object with value2 7 is reacted to and gives 0; with value2 5 it
// is handed back.
std::uint64_t dispatch_ai_event_7(NpcAiComponent& c, const NpcAiMessage& event, NpcAiHost& host) {
    if (!host.object_by_id) {
        throw std::runtime_error(
            "NPC AI: the dispatcher's AI event 7 needs the object lookup 0040c540");
    }
    const std::uint64_t object = host.object_by_id(event.value);
    const std::int32_t type = event.value2;
    if (object != 0 && (type == 2 || type == 3 || type == 4 || type == 7)) {
        react_to_sensed_object(c, static_cast<std::uint8_t>(type), object, host);
        return 0;
    }
    return object;
}

// Mode 1, in which the NPC settles what to do next. Category 1 messages return false whatever they
// did; category 0 types 0 and 3 make the decision and return true.
bool react_to_ai_message(NpcAiComponent& c, const NpcAiMessage& message, NpcAiHost& host) {
    if (message.category == 1) {
        switch (message.type) {
            case 1:
            case 3:
                if (has_actor_target(c, host)) {
                    request_mode(c, 5, 0);
                } else {
                    c.notice_countdown = 60;
                }
                break;
            case 2:
                // The follow-up mode starts only while mode 1 is what requested the work, so a
                // finish meant for another mode changes nothing.
                if (c.requesting_mode == 1) request_mode(c, c.follow_up_mode, 0);
                break;
            case 5:
            case 6:
                c.notice_countdown = 1;
                break;
            default:
                break;
        }
        return false;
    }
    if (message.category != 0 || (message.type != 0 && message.type != 3)) return false;
    // Without a region there is nowhere to search from, yet the message still counts as handled.
    if (c.path.region == -1) return true;
    if (!host.held_weapon_rating) {
        throw std::runtime_error("NPC AI: mode 1 needs the held weapon's rating (00142b50)");
    }
    const std::int32_t rating = host.held_weapon_rating();
    const std::uint64_t target = current_target(host);
    const float threat = target != 0 ? host.perception->threat_score(target) : 0.0f;
    // The rating scaled by aggressiveness is set against the threat. A rating of 10 at 0.5 gives
    // 5, so a threat of 6 sends the NPC to cover, while 4 lets it look for a firing position. From
    // 0.9 upward it skips that search and asks for mode 4, if it is grounded.
    if (int_to_float_truncated(rating) * c.aggressiveness < threat) {
        cover_search_from(c, host, 1);
    } else if (c.aggressiveness < 0.9f) {
        firing_position_search_from(c, host, 1);
    } else if (mobile(c)) {
        request_mode(c, 4, 0);
    }
    return true;
}

// Slot 0 has its own priority gate, then the current look has another. With slot 0 at 0 and a
// current look at 60, a request at 20 passes the first and fails the second: the look stays, but
// the clock restarts and the flag is set all the same.
void request_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                  float value) {
    if (priority < c.looks[0].priority) return;
    if (priority >= current_look(c).priority) take_look(c, 0, object, id, priority, value);
    c.look_clock = 0.0f;
    c.look_entry0_set = 1;
}

void override_look(NpcAiComponent& c, std::uint64_t object, std::int32_t id, std::int32_t priority,
                   float value) {
    // Slot 2 has to win against its own entry and the current look; equal priority is enough for
    // both.
    if (priority < c.looks[2].priority || priority < current_look(c).priority) return;
    take_look(c, 2, object, id, priority, value);
}

void clear_looks_at(NpcAiComponent& c, std::int32_t id) {
    for (NpcLookEntry& e : c.looks) {
        // The slot index is not moved. If the current entry is cleared, its priority of 0 lets the
        // next request at 0 or above take over.
        if (e.active && e.object_id == id) clear_look_entry(e);
    }
}

// Object, ID and timer keep their old values, so readers must test active before trusting them.
void clear_look_entry(NpcLookEntry& e) {
    e.active = 0;
    e.priority = 0;
}

void end_look(NpcAiComponent& c, NpcLookEntry& entry, NpcAiHost& host) {
    clear_look_entry(entry);
    c.look_around_active = 0;
    c.look_priority = 0;
    // Movement resumes last, after the look and its priority have been dropped.
    if (c.look_resume != 0) resume_movement(c, host);
}

void release_look(NpcAiComponent& c, NpcAiHost& host) {
    NpcLookEntry& current = current_look(c);
    // Looks above 50 hold on until someone calls end_look or clears them directly; exactly 50 can
    // be released.
    if (current.priority > 50) return;
    end_look(c, current, host);
}

void set_target_object(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host) {
    std::int32_t id = -1;
    if (object != 0) {
        require_perception(host);
        id = object_view(*host.sense, object).id;
    }
    // A range of 4 and a cleared 0x10 flag are the defaults; callers needing others use
    // set_target_fields.
    set_target_fields(c, object, id, 4.0f, false);
}

void set_target_fields(NpcAiComponent& c, std::uint64_t object, std::int32_t id, float range,
                       bool flag) {
    c.aim_object = object;
    c.throw_spread = range;
    // A null object forces the ID to -1, so the two fields cannot disagree about having no target.
    c.aim_object_id = object != 0 ? id : -1;
    c.ai_flags = static_cast<std::uint8_t>(flag ? c.ai_flags | 0x10 : c.ai_flags & ~0x10);
}

void relax_mode_request(NpcAiComponent& c, NpcAiHost& host) {
    if (c.pending_mode_priority <= 20) return;
    // Zeroed first, because the request that follows has priority 0 and could otherwise lose to
    // the old one.
    c.pending_mode_priority = 0;
    request_mode(c, current_target(host) != 0 ? 1 : 0, 0);
}

bool has_actor_target(const NpcAiComponent& c, NpcAiHost& host) {
    if (!mobile(c)) return false;
    const std::uint64_t target = current_target(host);
    // Having no target also answers true; the result is false only for an NPC not grounded or a
    // target that is no actor.
    return target == 0 || object_view(*host.sense, target).is_actor != 0;
}

void set_flag_04(NpcAiComponent& c, bool value) {
    c.ai_flags = static_cast<std::uint8_t>(value ? c.ai_flags | 0x04 : c.ai_flags & ~0x04);
}

// Fires a forced burst at a target just noticed. The cheap component tests run first, then the
// secondary weapon's two states, then how fresh and how visible the target is; failing any of them
// ends the check quietly.
void snap_burst_check(NpcAiComponent& c, NpcAiHost& host) {
    const std::uint64_t target = current_target(host);
    if (target == 0 || (c.perception_flags & 0x05) == 0x05 || c.forced_fire_pending != 0 ||
        (c.perception_flags & 0x08) == 0) {
        return;
    }
    if (!host.secondary_3314) {
        throw std::runtime_error(
            "NPC AI: the snap-burst check reads the secondary component +3314 "
            "(NpcAiActor::secondary_3314)");
    }
    const std::optional<std::array<std::uint8_t, 2>> states = host.secondary_3314();
    // An empty answer means there are no states to test, which is an ordinary outcome, unlike the
    // missing callback above.
    if (!states) return;
    if (host.system == nullptr || !host.system->secondary_state_entry) {
        throw std::runtime_error(
            "NPC AI: the snap-burst check reads the secondary state table 0049f790 "
            "(NpcAiSystem::secondary_state_entry)");
    }
    if (!host.system->secondary_state_entry((*states)[0]) ||
        !host.system->secondary_state_entry((*states)[1])) {
        return;
    }
    const NpcPerception& perception = *host.perception;
    const NpcAwarenessEntry* entry = perception.live_entry(target);
    // Visibility alone is not enough: the entry must be younger than 1 and have reason 3 or 4. The
    // negated comparison also turns away a NaN age.
    if (entry == nullptr || entry->visible == 0 || !(entry->age < 1.0f) ||
        (entry->reason != 3 && entry->reason != 4)) {
        return;
    }
    const NpcSenseObject view = object_view(*host.sense, target);
    // The cone is tested toward the last known position, with the target's stealth halved.
    if (!perception.in_view_cone(*host.sense, perception.last_known_position, true,
                                 view.stealth / 2)) {
        return;
    }
    force_weapon_fire(c, c.burst_count, -1, 0.0f, host);
}

void set_target_with_priority(NpcAiComponent& c, std::uint64_t object, NpcAiHost& host) {
    require_perception(host);
    host.perception->set_target(c, *host.sense, object, 100, std::nullopt);
}

void reset_target_priority(NpcAiHost& host) {
    require_perception(host);
    // The target itself stays; only its priority drops, which lets the calm test in
    // react_to_sensed_object pass again if the threat is low.
    host.perception->target_priority = 0;
}

std::int32_t travel_speed_enum(std::int32_t speed_class, std::int32_t k) {
    static constexpr std::int32_t kTable[6][4] = {{3, 2, 3, 2}, {1, 2, 2, 3}, {1, 2, 2, 3},
                                                  {2, 2, 3, 3}, {2, 3, 2, 3}, {2, 3, 2, 3}};
    // Classes run from 1 to 6 and others give speed 1. Class 1 with k 2 yields 3, and any k beyond
    // 3 is treated as 3.
    if (speed_class < 1 || speed_class > 6) return 1;
    return kTable[speed_class - 1][std::clamp(k, 0, 3)];
}

// Picks a speed from a distance, a random draw and aggressiveness. The distance a is 0 without a
// route buffer and the way to the route's point when that is valid. Otherwise it is the length of
// the NPC's own position, taken either at once for an actor loaded with the level or only after
// the draw shows that it matters.
std::int32_t choose_travel_speed(NpcAiComponent& c, std::int32_t speed_class, NpcAiHost& host) {
    std::optional<float> a;
    const auto position_length = [&host] {
        const NpcMatrix m = host_slot(host.world_matrix, "NpcAiHost", "world_matrix")();
        return std::sqrt(m[12] * m[12] + m[13] * m[13] + m[14] * m[14]);
    };
    const auto bump = [&host](std::size_t i) {
        // A null counter is simply not counted, though counter 2 also decides below whether the
        // calculation may go on.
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
    // At the ends of the signed 32-bit range the draw adds about -0.66 or 0.66 to the
    // aggressiveness.
    const float q = int_to_float_truncated(r) * 3.0733646e-10f + c.aggressiveness;
    if (!a) {
        // Up to this limit q - 0.33 is not positive, so k ends up 0 for any distance and the
        // unknown one can be taken as 0.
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
    // With q at 0.93 and a at 20, 0.6 * 20 / 5 is 2.4, so k is 2, which gives speed 3 for class 1
    // and speed 2 for class 2.
    const std::int32_t k = std::clamp(npc_float_to_int((q - 0.33f) * *a / 5.0f), 0, 3);
    const std::int32_t speed_enum = travel_speed_enum(speed_class, k);
    const float speed = npc_travel_speed(speed_enum);
    // A speed held at priority 1 or more stays in force; the chosen enum is returned even so, and
    // need not match the speed in use.
    if (c.travel_speed_priority < 1) {
        c.travel_speed = speed;
        c.travel_speed_priority = 0;
        c.ai_flags = static_cast<std::uint8_t>(c.ai_flags & ~0x40);
    }
    // A follower with no waypoint left has nowhere to walk, and nothing will
    // ever report the walk's end: an NPC put in motion here would count as
    // moving while it stands, and the attack modes that wait for it to stop
    // would hold their countdowns off for ever. The route that gives it a
    // place to go starts the walk itself once it is ready.
    if (!c.path.finished()) npc_move_request(c, 1, 20, host);
    return speed_enum;
}

std::int32_t held_weapon_rating(const WeaponInventory& inventory, const WeaponDatabase& database) {
    // Empty hands rate 0, which makes any positive threat send the NPC to cover in mode 1.
    if (inventory.active_slot == kNoSlot) return 0;
    const std::int32_t id = inventory.slots.at(inventory.active_slot).weapon_id;
    const std::int32_t word = weapon_record_i32(database.record(id), 100);
    return npc_float_to_int(1.0f * int_to_float_truncated(word));
}

// For objects that have to be known: an absent view throws. Code that can live without one, such
// as hear_sound with a projectile, asks host.object itself.
NpcSenseObject object_view(const NpcPerceptionHost& host, std::uint64_t object) {
    if (!host.object)
        throw std::runtime_error("NPC AI: no object views (NpcPerceptionHost::object)");
    const std::optional<NpcSenseObject> view = host.object(object);
    if (!view) throw std::runtime_error("NPC AI: an object the AI reads is not known to the host");
    return *view;
}

}  // namespace tovik
