/*
 * Turns what lies along the view into a result and an ordered list of HUD events. The lock path
 * probes once and derives its events from that single hit; the thrown path casts a line from a
 * point ahead of the camera and falls back to the line's far end when nothing is struck. In these
 * frames row 1 is the direction of view and row 3 the position.
 */
#include "aim_view.h"

#include "aim_actions.h"
#include "combat_hosts.h"

namespace tovik {

namespace {

constexpr std::string_view kLock = "Aim-view lock 00249b10";
constexpr std::string_view kThrown = "Aim-view thrown point 002497c0";
constexpr float kLockRadius = 0.2f;
constexpr std::uint32_t kAimViewWord = 16;
constexpr std::uint32_t kActorHit = 2;

AimViewHudEvent hud(std::uint8_t kind) {
    AimViewHudEvent event;
    event.kind = kind;
    return event;
}

}  // namespace

AimViewLock aim_view_lock(const AimViewLockHost& host) {
    const CombatMatrix frame = require_host_member(host.shot_frame, kLock, "shot_frame")();
    const float range = require_host_member(host.range, kLock, "range")();
    const FlashlightProbeResult probe = require_host_member(
        host.probe, kLock, "probe")({host.owner, frame, range, kLockRadius, kAimViewWord});
    AimViewLock lock;
    lock.object = probe.hit_object;
    lock.distance = probe.distance;
    const std::uint64_t object = probe.hit_object;
    std::uint32_t code = probe.hit_kind;
    // The enemy callback is not asked when the probe struck nothing; empty space counts as clear.
    const bool clear_or_enemy =
        object == 0 || require_host_member(host.enemy, kLock, "enemy")(object);
    lock.events.push_back(hud(clear_or_enemy ? 1 : 0));
    // Zeroing the code gives a non-enemy the alpha of 1 that a clear view gets, while lock.object
    // still names what was struck.
    if (!clear_or_enemy) code = 0;
    bool locked = false;
    if (clear_or_enemy && code == kActorHit) {
        const std::uint8_t life = require_host_member(host.life_108, kLock, "life_108")(object);
        // An actor in life state 2 or 3 gets no lock event, yet its code stays 2, so the alpha is
        // still 0.
        locked = life != 2 && life != 3;
    }
    AimViewHudEvent alpha = hud(2);
    alpha.value = code == 0 ? 1.0f : 0.0f;
    lock.events.push_back(alpha);
    if (locked) {
        AimViewHudEvent target = hud(3);
        target.id = require_host_member(host.object_id, kLock, "object_id")(object);
        lock.events.push_back(target);
    }
    return lock;
}

AimViewThrownPoint aim_view_thrown_point(const AimViewThrownHost& host) {
    CombatMatrix camera = require_host_member(host.camera, kThrown, "camera")();
    AimViewThrownPoint result;
    result.events.push_back(hud(2));
    const CombatPoint start = transform_point(camera, {0.0f, 1.5f, 0.0f, 1.0f});
    // The miss branch below goes through this moved frame, so the cast and its fallback share one
    // start.
    camera[3] = start;
    const float reach =
        static_cast<float>(require_host_member(host.record_3c, kThrown, "record_3c")());
    const CombatPoint& axis = camera[1];
    FlashlightLosRequest request;
    request.start = {start[0], start[1], start[2], 1.0f};
    request.delta = {axis[0] * reach, axis[1] * reach, axis[2] * reach, 0.0f};
    request.owner = host.owner;
    request.word = kAimViewWord;
    const std::optional<AimViewLosHit> hit = require_host_member(host.los, kThrown, "los")(request);
    if (hit) {
        result.point = hit->point;
        result.normal = hit->normal;
        result.hit = 1;
    } else {
        // With a unit row 1 and a reach of 20, a miss lands 21.5 units from the camera, its normal
        // facing back along the view.
        result.point = transform_point(camera, {0.0f, reach, 0.0f, 1.0f});
        for (int i = 0; i < 4; ++i) result.normal[i] = 0.0f - axis[i];
    }
    AimViewHudEvent marker = hud(4);
    marker.point = result.point;
    marker.vector = result.normal;
    result.events.push_back(marker);
    return result;
}

CombatMatrix aim_view_muzzle_frame(const CombatMatrix& camera) {
    CombatMatrix frame = camera;
    frame[3] = transform_point(camera, {0.0f, 1.0f, 0.0f, 1.0f});
    return frame;
}

}  // namespace tovik
