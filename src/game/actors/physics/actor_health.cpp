/*
 * Works out what a hit does to an actor: how much the armour takes, how many hit points go, and
 * whether the actor dies or is knocked out. apply_actor_damage settles source, penetration and
 * armour, then hands the remaining share to apply_hit_point_loss, which calls kill_actor when the
 * hit points run out. All three change the same ActorHealth and append their effects, in order, to
 * the caller's event list. Questions about the world go through host slots, which are checked only
 * when a path needs them.
 */
#include "actor_health.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "console_int_float.h"
#include "sound_descriptors.h"

namespace tovik {
namespace {

[[noreturn]] void actor_health_fail(const char* message) {
    throw std::runtime_error(message);
}

// Returns the slot itself, so the caller can check and call it in one expression; an empty slot
// throws the given message.
template <class F>
const F& need(const F& slot, const char* message) {
    if (!slot) actor_health_fail(message);
    return slot;
}

float checked(float v) {
    if (!std::isfinite(v)) actor_health_fail("Actor damage: nonfinite arithmetic");
    if (v != 0.0f && !std::isnormal(v)) return std::signbit(v) ? -0.0f : 0.0f;
    return v;
}

// Truncates toward zero, so 0.9 becomes 0. Callers rely on this to treat a fraction of a hit point
// as none.
std::int32_t to_int(float v) {
    v = checked(v);
    if (std::fabs(v) >= 2147483648.0f)
        actor_health_fail("Actor damage: value outside the integer range");
    return static_cast<std::int32_t>(v);
}

// Beyond 2^24 a float no longer holds every integer (16777217 would round to 16777216), so larger
// values are refused.
float to_float(std::int32_t v) {
    if (v < -16777216 || v > 16777216)
        actor_health_fail("Actor damage: integer not exactly representable as a float");
    return static_cast<float>(v);
}

std::int32_t descriptor(std::string_view name) {
    for (const StaticSoundDescriptor& d : static_sound_descriptors())
        if (d.name == name) return static_cast<std::int32_t>(d.identifier);
    throw std::logic_error("Actor damage: the static sound table lacks a damage sound");
}

const char* const kTopActionRequired = "Actor damage: top action host required";

// Byte 3 gates the view: while it is zero, the helpers below ignore the other bytes.
bool known(const ActorControllerView& v) {
    return v[3] != 0;
}
bool player_driven(const ActorControllerView& v) {
    return v[3] != 0 && v[0] != 0;
}
bool ai_driven(const ActorControllerView& v) {
    return v[3] != 0 && (v[1] != 0 || v[2] != 0);
}

ActorDamageEvent event_of(std::int32_t kind) {
    ActorDamageEvent e;
    e.kind = kind;
    return e;
}

ActorDamageEvent sound_event(std::string_view name, std::uint8_t flag) {
    ActorDamageEvent e = event_of(12);
    e.value = descriptor(name);
    e.flag = flag;
    return e;
}

ActorDamageEvent report(std::int32_t value, std::uint64_t source, std::uint8_t type,
                        std::uint8_t zone, std::uint8_t code, std::uint8_t flag) {
    ActorDamageEvent e = event_of(0);
    e.value = value;
    e.source = source;
    e.type = type;
    e.zone = zone;
    e.report_code = code;
    e.report_flag = flag;
    return e;
}

}  // namespace

ActorHealth make_actor_health(std::int32_t hit_points, std::int32_t armour) {
    ActorHealth h;
    h.hit_points = to_float(hit_points);
    h.max_hit_points = hit_points;
    h.armour = armour;
    h.max_armour = armour;
    return h;
}

void ActorHealth::reset_armour(std::int32_t value) {
    max_armour = value;
    armour = value;
}

// The order matters: action 27 gives 2 even at zero hit points, but a knocked out actor or action
// 31 gives 3 first. The last test is for exactly 0 after truncation, which is why
// apply_hit_point_loss stores 0 instead of leaving a negative value.
std::int32_t ActorHealth::life_state(std::int32_t top_action) const {
    if (knocked_out != 0 || top_action == 31) return 3;
    if (top_action == 27) return 2;
    return to_int(hit_points) == 0 ? 3 : 0;
}

std::int32_t ActorHealth::life_state(const ActorDamageHost& host) const {
    return life_state(need(host.top_action, kTopActionRequired)());
}

// Picks a death code from type, zone and hit direction, lets a known victim's controller replace
// it, then starts the death action. Without authority it only clears knocked_out and emits
// nothing.
void kill_actor(ActorHealth& health, const ActorKillRecord& kill, const ActorDamageHost& host,
                std::vector<ActorDamageEvent>& events) {
    if (kill.authoritative == 0) {
        health.knocked_out = 0;
        return;
    }
    events.push_back(event_of(6));
    const std::string_view voice = health.female_voice == 1 ? "V_NPC_DETH_F" : "V_NPC_DETH_M";
    bool voice_on = true;
    std::int32_t code = 0;
    switch (kill.type) {
        case 11:
            code = 8;
            voice_on = false;
            break;
        case 12:
            code = 9;
            break;
        case 14:
            code = 10;
            break;
        case 15:
            code = 11;
            break;
        case 1:
        case 2:
        case 13: {
            const auto& classify = need(
                host.hit_direction, "Actor kill: hit-direction classifier 00186950 is not hosted");
            // The host is asked for the source's position only if the request brought none, so
            // that slot may stay empty otherwise.
            const std::array<float, 4> from =
                kill.has_source_position != 0
                    ? kill.source_position
                    : need(
                          host.object_position,
                          "Actor damage: object position (virtual +e4) is not hosted")(kill.source);
            code = classify(from, kill.type == 1 ? 6 : 4);
            break;
        }
        default:
            // Zone decides the code only for types not listed above; a type 12 hit in zone 2 keeps
            // code 9.
            if (kill.zone == 2) {
                code = 1;
                voice_on = false;
            }
            break;
    }
    // The controller's answer replaces the code before the event and the death action use it, so
    // both see the same value.
    if (known(kill.victim_view)) {
        code = need(host.controller_death_code, "Actor kill: controller virtual +84 is not hosted")(
            static_cast<std::uint8_t>(code));
        if (code == 2 && kill.zone != 2 && kill.victim_view[1] != 0) events.push_back(event_of(8));
    }
    ActorDamageEvent death = event_of(4);
    death.value = code;
    // Flag 1 marks a death; the knock-out in apply_actor_damage sends the same event kind with
    // flag 0.
    death.flag = 1;
    events.push_back(death);
    need(host.death_action,
         "Actor kill: the death action (action 0x42, transport 1) is not hosted")(code);
    if (voice_on) events.push_back(sound_event(voice, 0));
    if (known(kill.victim_view)) {
        ActorDamageEvent notice = event_of(9);
        notice.value = kill.amount;
        notice.source = kill.source;
        notice.type = kill.type;
        notice.zone = kill.zone;
        events.push_back(notice);
    }
    health.knocked_out = 0;
}

// Returns whether the life state is 3 afterwards. A zero source changes nothing and returns false.
bool apply_hit_point_loss(ActorHealth& health, ActorDamageInput request, std::uint64_t source,
                          std::uint8_t type, float share, const ActorDamageHost& host,
                          std::vector<ActorDamageEvent>& events) {
    if (source == 0) return false;
    const ActorControllerView& vv = request.victim_view;
    // An actor already at zero is not killed again; at most a report goes out.
    if (health.hit_points <= 0.0f) {
        if (request.replicated != 0 && request.replicated_dead_quiet == 0 && !known(vv) &&
            request.reported == 0)
            events.push_back(report(to_int(share), source, type, request.zone, 2, 0));
        return health.life_state(host) == 3;
    }
    // For a replicated hit on a known victim with view byte 2 set, the hit points stay as they
    // are, though the report and the zero test below still run.
    if (!(request.replicated != 0 && known(vv) && vv[2] != 0))
        health.hit_points = checked(health.hit_points - share);
    ActorDamageEvent r = report(to_int(share), source, type, request.zone, 5, 1);
    bool keep = true;
    // Replicated hits use report code 2. A known victim's report is kept only with authority; for
    // an unknown one the flag tells whether the hit was already reported.
    if (request.replicated != 0) {
        if (known(vv)) {
            keep = request.authoritative != 0;
        } else {
            r.report_flag = request.reported != 0 ? 1 : 0;
        }
        r.report_code = 2;
    }
    if (keep) events.push_back(r);
    // Compares the truncated value: 10.5 minus 10 leaves 0.5, which counts as 0 and kills.
    if (to_int(health.hit_points) <= 0) {
        health.hit_points = 0;
        ActorKillRecord kill;
        kill.victim = request.victim;
        kill.victim_view = vv;
        kill.authoritative = request.authoritative;
        kill.amount = to_int(share);
        kill.source = source;
        kill.zone = request.zone;
        kill.type = type;
        kill.source_position = request.source_position;
        kill.has_source_position = request.has_source_position;
        kill_actor(health, kill, host, events);
    } else if (known(vv) && source != request.victim) {
        ActorDamageEvent hit = event_of(7);
        hit.value = to_int(share);
        hit.source = source;
        events.push_back(hit);
    }
    return health.life_state(host) == 3;
}

// Steps depend on each other: armour is settled before hit points, and the knock-out comes after
// the loss. Early exits return the penetration unchanged.
ActorDamageResult apply_actor_damage(ActorHealth& health, const ActorDamageInput& request,
                                     const ActorDamageHost& host,
                                     std::vector<ActorDamageEvent>& events) {
    ActorDamageResult result;
    std::uint64_t source = request.source;
    ActorControllerView sv = request.source_view;
    std::uint8_t type = request.type;
    // Fire is credited to the igniter when there is no source or the source is not player driven.
    // View and source are swapped together, since the zone 2 and armour rules read the view.
    if (type == 4 && request.credit_igniter != 0 && (source == 0 || sv[3] == 0 || sv[0] == 0)) {
        source = request.igniter;
        sv = request.igniter_view;
    }
    if (source == 0 || health.invulnerable != 0 || (type == 4 && health.fire_immune != 0)) {
        result.penetration = request.penetration;
        return result;
    }
    if (type == 2) {
        std::array<float, 4> from =
            need(host.object_position,
                 "Actor damage: object position (virtual +e4) is not hosted")(source);
        // A position in the request wins over the object's own, but the host slot is required
        // either way.
        if (request.has_source_position != 0) from = request.source_position;
        const std::array<float, 4> victim = need(
            host.victim_position, "Actor damage: victim position (virtual +c0) is not hosted")();
        ActorDamageEvent probe = event_of(1);
        // w is 1 for the point and 0 for the direction, which is the full offset to the victim and
        // not a unit vector. The event goes out even if the explosion turns out to be blocked.
        probe.position = {from[0], from[1], from[2], 1.0f};
        probe.direction = {checked(victim[0] - from[0]), checked(victim[1] - from[1]),
                           checked(victim[2] - from[2]), 0.0f};
        events.push_back(probe);
        if (need(host.explosion_blocked,
                 "Actor damage: explosion LOS request (003caa50) is not hosted")(probe.position,
                                                                                 probe.direction)) {
            result.penetration = request.penetration;
            return result;
        }
    }

    // Splits the amount into h, which meets the armour, and l, which passes it. Penetration 20
    // gives a bypass of (20 - 10) / 20 = 0.5, so 40 splits into 20 and 20; at 10 or less nothing
    // bypasses, and type 4 bypasses entirely.
    std::int32_t p = request.penetration.value_or(0);
    float bypass = 0.0f;
    if (type == 4)
        bypass = 1.0f;
    else if (p >= 11)
        bypass = checked(checked(to_float(p) - 10.0f) / to_float(p));
    const float g = checked(request.amount);
    float h = checked(g * checked(1.0f - bypass));
    float l = checked(g - h);

    const ActorControllerView& vv = request.victim_view;
    std::string_view impact = player_driven(vv) ? "B_HIT_PC_M" : "B_HIT_NPC_M";
    if (request.zone == 2) {
        if (type == 7) type = 0;
        // Zone 2 ignores armour. Unless both sides are AI driven, the amount is replaced by
        // 100000.
        l = ai_driven(sv) && ai_driven(vv) ? g : 100000.0f;
        p -= 2;
    } else if (request.zone == 3) {
        // Any armour turns a type 7 hit into a harmless type 0, so the knock-out further down does
        // not happen.
        if (type == 7 && health.armour > 0) {
            type = 0;
            h = 0.0f;
            l = 0.0f;
        }
        // The armour covers all of h, so only l reaches the hit points. The remainder is
        // truncated: 100 minus 15.5 leaves 84. Type 9 never wears armour down.
        if (health.armour != 0 && to_float(health.armour) >= h) {
            p -= 10;
            if (type != 9) health.armour = to_int(checked(to_float(health.armour) - h));
            impact = "B_HIT_KEVLAR";
            if (player_driven(sv) && !player_driven(vv)) events.push_back(event_of(2));
        } else {
            // Armour too weak for h: with armour 10, h = 20, l = 20 and penetration 20,
            // penetration drops by 10 / 20 * 10 to 15 and l grows to 30. The test for zero guards
            // the division.
            if (h != 0.0f)
                p = to_int(
                    checked(to_float(p) - checked(checked(to_float(health.armour) / h) * 10.0f)));
            l = checked(l + checked(h - to_float(health.armour)));
            if (type != 9) health.armour = 0;
        }
        p -= 4;
    } else {
        l = g;
        p -= 4;
    }

    bool impact_on = true;
    if (type == 4) {
        // Fire damage adds up over hits as a whole number. Once it is above 20, each further
        // authoritative fire hit asks for ignition again unless no_ignition is set.
        health.fire_damage = to_int(checked(to_float(health.fire_damage) + l));
        if (health.fire_damage > 20 && health.no_ignition == 0 && request.authoritative != 0)
            events.push_back(event_of(3));
        impact_on = false;
    } else if (type == 5 || type == 10 || type == 11) {
        impact_on = false;
    }

    // Must be read before the loss, so that an actor felled by this very hit still gets its hit
    // voice.
    const std::int32_t before = health.life_state(host);
    const bool was_down = before == 2 || before == 3;

    ActorDamageInput copy = request;
    copy.penetration = p;
    // Source and type are passed separately because they may have been changed above, while the
    // copy still holds the requested ones.
    apply_hit_point_loss(health, copy, source, type, l, host, events);

    if (request.authoritative == 0 && request.reported == 0) {
        // Reports the full amount g, not the share left after armour. Bit 64 is set when g is at
        // least the whole hit points that remain after the loss.
        ActorDamageEvent summary = report(to_int(g), source, type, request.zone, 8, 0);
        const std::int32_t top = need(host.top_action, kTopActionRequired)();
        const std::int32_t whole = to_int(health.hit_points);
        if (health.knocked_out == 0 && top != 27 && top != 31 && whole != 0 && g >= to_float(whole))
            summary.report_bits = 64;
        events.push_back(summary);
    }

    // Has to follow the loss, because kill_actor clears knocked_out.
    if (type == 7 && health.invulnerable == 0) {
        health.knocked_out = 1;
        ActorDamageEvent knock = event_of(4);
        knock.value = 1;
        knock.flag = 0;
        events.push_back(knock);
        if (request.authoritative != 0) {
            ActorDamageEvent message = event_of(5);
            message.source = source;
            events.push_back(message);
        }
    }

    std::string_view voice;
    if (!was_down && known(vv) && type != 4 && type != 11) {
        need(host.top_action, kTopActionRequired);
        if (vv[0] != 0) {
            voice = health.female_voice == 1 ? "V_PC_HIT_F" : "V_PC_HIT_M";
            if (request.authoritative != 0) {
                const std::uint32_t drawn =
                    need(host.random, "Actor damage: the game RNG (00127dd0) is not hosted")();
                if (drawn > 0x7FFFFFFFu)
                    actor_health_fail("Actor damage: RNG value outside 0..2^31-1");
                // Truncating keeps the largest draw below 1, so n is 0 to 4; ordinary rounding
                // could give 1 and n = 5.
                const float unit = checked(
                    int_to_float_truncated(static_cast<std::int32_t>(drawn)) / 2147483648.0f);
                const std::int32_t n = to_int(checked(unit * 5.0f));
                const float thirtieth = 1.0f / 30.0f;
                ActorDamageEvent first = event_of(13);
                first.pulse_low = 1;
                first.pulse_on = 1;
                first.pulse_delay = checked(to_float(n) * thirtieth);
                events.push_back(first);
                ActorDamageEvent second = event_of(13);
                second.pulse_high = g < 50.0f ? 127 : 225;
                second.pulse_on = 1;
                // The second pulse comes five thirtieths after the first: for n = 3 the delays are
                // 3/30 and 8/30.
                second.pulse_delay = checked(to_float(n + 5) * thirtieth);
                events.push_back(second);
            }
        } else {
            voice = health.female_voice == 1 ? "V_NPC_HIT_F" : "V_NPC_HIT_M";
        }
    }

    if (!(type == 9 && request.zone == 2)) {
        if (!voice.empty() && type != 10) events.push_back(sound_event(voice, 1));
        if (impact_on) events.push_back(sound_event(impact, 1));
    }
    // A caller that gave no penetration gets none back, although p was worked out from 0.
    if (request.penetration.has_value()) result.penetration = p;
    // Also true after a knock-out, since life_state gives 3 while knocked_out is set.
    result.killed = health.life_state(host) == 3;
    return result;
}

}  // namespace tovik
