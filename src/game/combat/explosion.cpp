/*
 * Resolves a blast in two stages: victims are chosen at once from a snapshot of the registry, and
 * each hit lands through a scheduled call. blast validates the centre, forwards the request if
 * needed, has victims compute the events, records the blast and schedules deliver for each event.
 * Because objects can vanish during the delay, events carry weak handles that deliver checks
 * again. The values from set_network and set_host decide forwarding and whether the dead are
 * skipped, so they must be current before a blast.
 */
#include "explosion.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "script_scheduler.h"
#include "water_effects.h"

namespace tovik {
namespace {

[[noreturn]] void explosion_fail(const char* message) {
    throw std::runtime_error(message);
}

// The blast's checked step: a non-finite value fails, a denormal becomes a
// zero of its sign.
float flush(float value) {
    if (!std::isfinite(value)) explosion_fail("Explosion: nonfinite arithmetic");
    return flush_denormal(value);
}

// How far from the origin a blast's centre may lie: the squares and sums
// of the distances it measures to the level's objects stay finite far
// past any level, so a centre within this reach never fails the blast's
// arithmetic halfway through its victims.
constexpr float kBlastCentreReach = 1.0e15f;

// Truncates toward zero, so 2.9 gives 2; the strict bound also refuses -2147483648.
std::int32_t explosion_to_integer(float value) {
    const float v = flush(value);
    if (!(std::fabs(v) < 2147483648.0f))
        explosion_fail("Explosion: value outside the integer range");
    return static_cast<std::int32_t>(v);
}

}  // namespace

ExplosionWorld::ExplosionWorld(BlastObjects& objects, ScriptScheduler& scheduler)
    : objects_(objects), scheduler_(scheduler) {}

void ExplosionWorld::set_network(bool network_game,
                                 std::function<void(const BlastRequest&)> sender) {
    network_game_ = network_game;
    sender_ = std::move(sender);
}

BlastResult ExplosionWorld::blast(const BlastRequest& request, bool remote) {
    // A centre no blast can measure from is refused before the blast is
    // sent on or anything of it applied.
    if (request.centre)
        for (const float c : *request.centre)
            if (!std::isfinite(c) || std::fabs(c) > kBlastCentreReach)
                explosion_fail("Explosion: a centre outside the level's reach");
    // Blasts marked remote are not sent on again. Both checks precede the send and any local
    // change, so a refusal leaves nothing half done.
    if (network_game_ && !remote && !request.local_only) {
        if (!request.source) explosion_fail("0021a200: network blast without a source GOBJ");
        if (!sender_) explosion_fail("0021a200: network blast sender is not hosted");
        sender_(request);
    }
    const std::vector<BlastObject> registry = objects_.registry();
    // A client still hits objects it believes dead: the host decides.
    const bool skip_dead = !network_game_ || host_;
    BlastResult result = victims(request, registry, skip_dead);
    past_.push_back({result.centre, result.inner_radius, result.tremor_outer});
    // The event is captured by value, since the result goes back to the caller, while `this` is
    // captured as a pointer and must outlive the scheduled calls.
    for (const BlastDamageEvent& event : result.events)
        scheduler_.schedule(event.delay_ms, [this, event] { deliver(event); });
    return result;
}

BlastResult ExplosionWorld::victims(const BlastRequest& request,
                                    const std::vector<BlastObject>& registry,
                                    bool skip_dead) const {
    // The results are dropped; these calls only make a non-finite request fail even when the
    // registry is empty.
    flush(request.strength);
    flush(request.inner_radius);
    flush(request.outer_radius);
    BlastResult result;
    if (request.centre) {
        result.centre = *request.centre;
    } else if (request.source) {
        result.centre = request.source->position;
    } else {
        result.centre = {0, 0, 0, 1};
    }
    for (float c : result.centre) {
        if (!std::isfinite(c)) explosion_fail("Explosion: nonfinite arithmetic");
    }
    result.inner_radius = flush(request.inner_radius);
    result.tremor_outer = flush(mul_flush_denormal(request.outer_radius, 2.0f));
    // A blast without a source counts as owned here; one with a source only when that source is
    // controlled here.
    const bool source_authority = !(request.source && !request.source->controlled);
    const ObjectWeakHandle source = request.source ? request.source->who : ObjectWeakHandle{0, -1};

    for (const BlastObject& entry : registry) {
        if (request.skip_humans) {
            if (entry.who.handle == 0)
                explosion_fail("Explosion: skip-humans reads +4c of a null registry entry");
            if (entry.is_actor) continue;
        } else if (entry.who.handle == 0) {
            continue;
        }
        if (!entry.present || !entry.enabled || entry.retired) continue;
        // A known player is judged by its own controlled flag, everything else by the source's, so
        // another machine's blast can still hurt the player driven here.
        const bool authority =
            entry.player_known && entry.is_player ? entry.controlled : source_authority;
        if (!authority) continue;
        // Hit points are truncated first, so 0.9 counts as dead; a non-finite value fails the
        // blast.
        if (explosion_to_integer(entry.hit_points) <= 0 && skip_dead) continue;
        const BlastVector position =
            entry.position_of ? entry.position_of() : entry.stored_position;
        std::array<float, 3> d{};
        for (std::size_t k = 0; k < 3; ++k)
            d[k] = flush(sub_flush_denormal(position[k], result.centre[k]));
        // The fourth component is only checked for finiteness and takes no part in the distance.
        if (!std::isfinite(sub_flush_denormal(position[3], result.centre[3])))
            explosion_fail("Explosion: nonfinite arithmetic");
        const float squared = flush(
            add_flush_denormal(flush(mul_flush_denormal(d[2], d[2])),
                               flush(add_flush_denormal(flush(mul_flush_denormal(d[1], d[1])),
                                                        flush(mul_flush_denormal(d[0], d[0]))))));
        const float distance = flush(std::sqrt(std::fabs(squared)));
        if (!(request.outer_radius > distance)) continue;

        float amount = int_to_float_truncated(static_cast<std::int32_t>(request.damage));
        float strength = request.strength;
        // Linear falloff: with inner 100, outer 300 and distance 150, g is 1 - 50 / 200 = 0.75, so
        // damage 80 becomes 60. At exactly the inner radius g is 1.
        if (!(request.inner_radius > distance)) {
            const float span =
                flush(sub_flush_denormal(request.outer_radius, request.inner_radius));
            if (span == 0.0f) explosion_fail("Explosion: division by zero");
            const float into = flush(sub_flush_denormal(distance, request.inner_radius));
            const float g = flush(sub_flush_denormal(1.0f, flush(div_flush_denormal(into, span))));
            strength = flush(mul_flush_denormal(request.strength, g));
            amount = flush(mul_flush_denormal(g, amount));
        }
        BlastDamageEvent event;
        // Kind 0 marks a hit whose scaled strength is not positive; its damage amount is kept.
        event.kind = strength <= 0.0f ? 0 : (request.explosion_kind ? 2 : 13);
        // A victim 150 units away is hit after 1000 ms, one at 75 after 500.
        event.delay_ms = explosion_to_integer(
            flush(mul_flush_denormal(flush(div_flush_denormal(distance, 150.0f)), 1000.0f)));
        event.amount = explosion_to_integer(amount);
        event.victim = entry.who;
        event.source = source;
        event.centre = result.centre;
        result.events.push_back(event);
    }
    return result;
}

void ExplosionWorld::deliver(const BlastDamageEvent& event) {
    // Counts each delivery attempt, including those dropped below because the victim is gone.
    ++hits_delivered_;
    if (event.victim.handle == 0 || !objects_.is_live(event.victim)) return;
    BlastHit hit;
    hit.victim = event.victim.handle;
    // A vanished source does not cancel the hit; it is reported as 0.
    hit.source =
        event.source.handle != 0 && objects_.is_live(event.source) ? event.source.handle : 0;
    hit.blast = 1;
    hit.kind = event.kind;
    hit.centre = event.centre;
    hit.amount = int_to_float_truncated(event.amount);
    objects_.apply_hit(hit);
}

// Leaves the centre unset, so the blast starts at the source's position, or at the origin when
// source is 0. In a network game a source of 0 makes blast fail.
BlastResult ExplosionWorld::create_blast(std::uint64_t source, std::uint32_t damage, float strength,
                                         float inner_radius, float outer_radius) {
    BlastRequest request;
    if (source != 0) request.source = objects_.lookup_object(source);
    request.damage = damage;
    request.explosion_kind = true;
    request.strength = strength;
    request.inner_radius = inner_radius;
    request.outer_radius = outer_radius;
    return blast(request, false);
}

}  // namespace tovik
