/*
 * Runs a fixed pool of bullets from the shot to the freed slot. request_bullet looks up the static
 * obstacle once, when the shot is fired, and stores it with the distance left; each update_bullet
 * then moves the bullet, scans for actors on the way, and settles impact, blast and end. A stopped
 * bullet keeps its slot until its trail has died out, and free_bullet releases it in a later
 * update. Effects go out both as events appended to the caller's list and as host callbacks, with
 * the event recorded before the matching blast, area or damage call.
 */
#include "bullet_pool.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "bullet_scan.h"
#include "console_int_float.h"
#include "impact_decal.h"
#include "weapon_hit_rules.h"

namespace tovik {

namespace {

constexpr std::size_t kLinksKept = 8;  // a blast links each pellet to four others
// This and the next three are the numbers handed to host.effect_id, which turns them into the ids
// that events and bullets carry.
constexpr std::int32_t kTrailTextureEffect = 26;
constexpr std::int32_t kDefaultDecalEffect = 36;
constexpr std::int32_t kBlastEffect = 37;
constexpr std::int32_t kBloodEffect = 38;
constexpr std::uint8_t kHoldClassWidening = 8;  // widening trail, area end on a live obstacle
constexpr std::uint8_t kHoldClassArea = 9;
// A record of this class causes no static impact, no blood and no blast, though its bullet still
// stops in an actor.
constexpr std::int8_t kPelletClassNoImpact = 4;
constexpr std::int8_t kPelletClassNoBlood = 7;
constexpr std::int8_t kPelletClassFive = 1;
// The farthest the static obstacle may lie behind a struck actor for blood to appear.
constexpr float kBloodReach = 7.0f;
constexpr float kAreaRadius = 10.0f;

constexpr std::string_view kNoWeakHandle = "Bullet update: no weak-handle check";
constexpr std::string_view kNoEffectId = "Bullet update: no effect id lookup (00236f20)";
constexpr std::string_view kNoActorTest = "Bullet update: no actor class test";
constexpr std::string_view kNoBlast = "Bullet update: no blast (0021a200)";

BulletEvent event_of(std::int32_t kind, std::uint64_t bullet) {
    BulletEvent event;
    event.kind = kind;
    event.bullet = bullet;
    return event;
}

std::uint8_t hold_class_of(const WeaponRecord& record) {
    return weapon_record_u8(record, weapon_field::kHoldClass);
}
std::int8_t pellet_class_of(const WeaponRecord& record) {
    return static_cast<std::int8_t>(weapon_record_u8(record, weapon_field::kDamageType));
}
std::int32_t impact_effect_of(const WeaponRecord& record) {
    return weapon_record_i32(record, weapon_field::kImpactParticleId);
}
const CombatPoint& position_of(const PooledBullet& bullet) {
    return bullet.frame[3];
}

// A zero handle is dead without asking the host. Handle and id are checked together, so both must
// be stored when the bullet is made.
bool alive(const BulletPoolHost& host, std::uint64_t handle, std::int32_t id) {
    return handle != 0 && require_callback(host.handle_valid, kNoWeakHandle)(handle, id);
}

void emit_impact_effect(const PooledBullet& bullet, std::uint64_t index, const WeaponRecord& record,
                        std::vector<BulletEvent>& events) {
    const std::int32_t number = impact_effect_of(record);
    // A record number of -1 means no impact effect.
    if (number == -1) return;
    BulletEvent effect = event_of(12, index);
    effect.value = number;
    effect.point = position_of(bullet);
    effect.frame = bullet.frame;
    events.push_back(effect);
}

// The trail's width along a hold-class-8 flight: start + (end - start) x f^n.
float widening_width(const PooledBullet& bullet, const WeaponRecord& record,
                     const BulletPoolHost& host) {
    const BulletTracerScale scale = host.tracer_scale ? host.tracer_scale() : BulletTracerScale{};
    const float f = bullet.traveled /
                    int_to_float_truncated(weapon_record_i32(record, weapon_field::kRangeFar));
    // Counts whole multiplications, so a fractional exponent rounds up: 2 gives f x f, 2.5 gives f
    // cubed, and 0 leaves the power at 1, which is the end width. With start 1, end 5, f 0.5 and
    // exponent 2 the width is 1 + 4 x 0.25 = 2.
    float power = 1.0f;
    for (int i = 0; static_cast<float>(i) < scale.exponent; ++i) power *= f;
    return scale.start + (scale.end - scale.start) * power;
}

// Releases the slot and takes its index out of the lists of the bullets it links to, so that a
// later shot reusing the slot is not mistaken for the old pellet. The bullet's own list is left
// for request_bullet to clear.
void free_bullet(BulletPool& pool, std::uint64_t index, std::vector<BulletEvent>& events) {
    PooledBullet& bullet = pool.bullets[index];
    bullet.in_use = 0;
    for (const std::uint64_t other : bullet.links) {
        if (other >= kBulletPoolSize) continue;
        std::vector<std::uint64_t>& links = pool.bullets[other].links;
        // Removal moves the last entry into the gap and does not advance i, so the moved entry is
        // tested too. The order of links is not kept.
        for (std::size_t i = 0; i < links.size();) {
            if (links[i] == index) {
                links[i] = links.back();
                links.pop_back();
            } else {
                ++i;
            }
        }
    }
    events.push_back(event_of(16, index));
}

// Copies the leading bytes of the hit's surface data as a point; without a hit the result is all
// zeros.
CombatPoint surface_vector(const std::optional<BulletStaticHit>& hit) {
    CombatPoint vector{};
    if (hit) std::memcpy(vector.data(), hit->surface.data(), sizeof vector);
    return vector;
}

}  // namespace

BulletPool::BulletPool() {
    for (PooledBullet& bullet : bullets) bullet.links.reserve(kLinksKept);
}

// Fills the first free slot and returns its index plus 1, so that 0 can mean a full pool. The
// bullet does not move here; that begins with the next update.
std::uint64_t request_bullet(BulletPool& pool, const ShotRequest& shot,
                             const WeaponDatabase& database, const BulletPoolHost& host,
                             std::vector<BulletEvent>& events) {
    const WeaponRecord& record = database.record(shot.weapon_id);
    const CombatPoint& position = shot.frame[3];
    const CombatPoint& direction = shot.frame[1];
    CombatPoint start{}, travel{};
    // The query starts 2 units behind the muzzle, so a surface close in front of or around it is
    // still crossed. The travel keeps its full length: for a unit direction and range 100, it runs
    // from -2 to 98.
    for (int i = 0; i < 4; ++i) {
        start[i] = position[i] - 2.0f * direction[i];
        travel[i] = direction[i] * shot.range;
    }
    const std::optional<BulletStaticHit> obstacle =
        require_callback(host.static_collision, "Bullet request: no static LOS query (00148290)")(
            start, travel, shot.shooter);
    float remaining = shot.range;
    if (obstacle) {
        // Measured from the muzzle and not from the shifted start, because the bullet flies from
        // the muzzle; remaining is what update_bullet counts down.
        const float dx = obstacle->point[0] - position[0];
        const float dy = obstacle->point[1] - position[1];
        const float dz = obstacle->point[2] - position[2];
        remaining = std::sqrt(dx * dx + dy * dy + dz * dz);
    }

    std::size_t index = 0;
    while (index < kBulletPoolSize && pool.bullets[index].in_use) ++index;
    // With every slot taken, the request is reported with its weapon id and dropped; no running
    // bullet is displaced.
    if (index == kBulletPoolSize) {
        BulletEvent full = event_of(1, 0);
        full.value = shot.weapon_id;
        events.push_back(full);
        return 0;
    }

    // Gives the id that is later checked with the handle; -1 goes with a zero handle.
    const auto id_of = [&host](std::uint64_t handle) -> std::int32_t {
        if (handle == 0) return -1;
        return require_callback(host.object_id, "Bullet request: no object ids")(handle);
    };
    PooledBullet& bullet = pool.bullets[index];
    // A freed slot keeps its old values, so the links, obstacle and trail of the previous bullet
    // have to be wiped before the new ones are set.
    bullet.links.clear();
    bullet.static_hit.reset();
    bullet.static_object = 0;
    bullet.static_object_id = -1;
    bullet.hit_point = {};
    bullet.trail = 0;
    bullet.frame = shot.frame;
    bullet.speed = shot.speed;
    bullet.target = shot.target;
    bullet.target_id = id_of(shot.target);
    bullet.shooter = shot.shooter;
    bullet.shooter_id = id_of(shot.shooter);
    bullet.hit = shot.hit;
    bullet.aim_view = shot.aim_view;
    bullet.target_node = shot.target_node;
    bullet.in_use = 1;
    bullet.moving = 1;
    if (obstacle) {
        bullet.static_object = obstacle->object;
        bullet.static_object_id = id_of(obstacle->object);
        bullet.static_hit = obstacle;
        bullet.hit_point = obstacle->point;
    }
    bullet.tracer = shot.tracer;
    bullet.weapon_id = shot.weapon_id;
    bullet.remaining = remaining;
    bullet.traveled = 0;

    const std::int32_t style = weapon_record_i32(record, weapon_field::kBulletParticleId);
    // A negative style leaves trail at 0, and update_bullet then skips the tracer calls and frees
    // the bullet without waiting.
    if (style >= 0)
        bullet.trail =
            require_callback(host.tracer_create, "Bullet tracer: 003a2dd0 is not hosted")(
                style, bullet.frame, shot.tracer_scale);
    bullet.trail_texture = require_callback(
        host.effect_id,
        "Bullet request: no tracer texture lookup (*00236f20(0x1a))")(kTrailTextureEffect);
    // The bullet takes the present phase before the pool advances it. Masking with 12 makes
    // successive shots run 0, 4, 8, 12 and back to 0, since 16 & 12 is 0.
    bullet.trail_phase = pool.trail_phase;
    pool.trail_phase = static_cast<std::uint8_t>((pool.trail_phase + 4) & 12);
    bullet.penetration = weapon_record_i32(record, weapon_field::kPenetration);
    bullet.may_hit_actors = 1;

    BulletEvent added = event_of(0, index);
    added.distance = bullet.remaining;
    added.value = shot.weapon_id;
    added.amount = shot.speed;
    events.push_back(added);
    return index + 1;
}

// Links one way: b is added to a's list only. A pair that should affect each other needs a second
// call with the handles swapped.
void link_bullets(BulletPool& pool, std::uint64_t a, std::uint64_t b) {
    // Handles are 1-based as request_bullet returns them, and the lists hold 0-based indices. The
    // check also catches the 0 of a failed request, which would wrap around in the subtraction.
    if (a < 1 || a > kBulletPoolSize || b < 1 || b > kBulletPoolSize)
        throw std::runtime_error("Bullet pool: invalid bullet handle");
    pool.bullets[a - 1].links.push_back(b - 1);
}

// Returns the shooter's handle while it is still valid, otherwise 0, so a call made late in the
// flight does not pass on a stale handle.
std::uint64_t live_shooter(const PooledBullet& bullet,
                           const std::function<bool(std::uint64_t, std::int32_t)>& handle_valid) {
    if (bullet.shooter == 0) return 0;
    return require_callback(handle_valid, kNoWeakHandle)(bullet.shooter, bullet.shooter_id)
               ? bullet.shooter
               : 0;
}

// Sets off the explosion of a record that has one and returns whether it did. The impact effect is
// emitted here as well, so a bullet without a blast radius gets none from this path.
bool bullet_blast(const PooledBullet& bullet, std::uint64_t index, const WeaponRecord& record,
                  const BulletPoolHost& host, std::vector<BulletEvent>& events) {
    const std::uint32_t radius_bits = weapon_record_u32(record, weapon_field::kExplosionRadius);
    // Tests the bits of the float: an exponent of 0 is zero or a denormal, and the top bit marks a
    // negative number. 0x3F800000 (1.0) goes on, 0xBF800000 (-1.0) does not.
    if ((radius_bits & 0x7F800000u) == 0 || (radius_bits & 0x80000000u) != 0) return false;
    emit_impact_effect(bullet, index, record, events);
    CombatPoint centre{};
    // Pulls the centre 2 units back along the flight, off the surface that was hit.
    for (int i = 0; i < 4; ++i) centre[i] = bullet.hit_point[i] - 2.0f * bullet.frame[1][i];

    // Checked even when the bullet has no shooter, where live_shooter would not need it, so a host
    // lacking the callback fails at once.
    require_callback(host.handle_valid, kNoWeakHandle);
    const auto& blast = require_callback(host.blast_call, kNoBlast);
    BulletBlastCall call;
    call.shooter = live_shooter(bullet, host.handle_valid);
    call.shooter_id = call.shooter != 0 ? bullet.shooter_id : -1;
    call.damage = weapon_record_i32(record, weapon_field::kDamageMid);
    call.centre = centre;
    call.byte_a = 0;
    call.byte_b = 1;
    call.value = 1.0f;
    call.radius = std::bit_cast<float>(radius_bits);
    call.outer_radius = weapon_record_f32(record, weapon_field::kExplosionOuter);
    BulletEvent blasted = event_of(13, index);
    blasted.object = call.shooter;
    blasted.value = call.damage;
    blasted.amount = 1.0f;
    blasted.point = centre;
    events.push_back(blasted);
    blast(call);

    const std::int32_t id = require_callback(host.effect_id, kNoEffectId)(kBlastEffect);
    if (id >= 0) {
        BulletEvent effect = event_of(14, index);
        effect.value = id;
        effect.amount = 5.0f;
        effect.point = centre;
        events.push_back(effect);
    }
    return true;
}

// Returns whether the bullet must stop, and for the two hold classes above also lays down the area
// and its blast. Other classes that hit an actor or used up their distance stop with no further
// action.
bool bullet_end(const PooledBullet& bullet, std::uint64_t index, std::uint64_t victim, bool ended,
                const WeaponRecord& record, const BulletPoolHost& host,
                std::vector<BulletEvent>& events) {
    if (victim == 0 && !ended) return false;
    require_callback(host.handle_valid, kNoWeakHandle);
    const std::uint8_t hold_class = hold_class_of(record);
    if (hold_class != kHoldClassWidening && hold_class != kHoldClassArea) return true;
    if (hold_class == kHoldClassWidening && victim == 0)
        return !alive(host, bullet.static_object, bullet.static_object_id);

    emit_impact_effect(bullet, index, record, events);
    const std::uint64_t shooter = live_shooter(bullet, host.handle_valid);
    const std::int32_t shooter_id = shooter != 0 ? bullet.shooter_id : -1;
    if (victim != 0) {
        // update_bullet scans for victims only with a live shooter, so this is reached when the
        // shooter became invalid during the callbacks made since.
        if (shooter == 0)
            throw std::runtime_error(
                "Bullet update: the hold block reads +58 of a null shooter (002775f8)");
        // The event goes out for an area-class shot by a player-controlled shooter at an actor
        // that is not a player. Evaluation stops at the first failed condition, so the later
        // callbacks are needed only when the earlier ones hold.
        if (require_callback(host.player_controlled,
                             "Bullet update: no controller query")(shooter) &&
            hold_class == kHoldClassArea &&
            !require_callback(host.victim_is_player,
                              "Bullet update: no victim controller query (00277698)")(victim) &&
            require_callback(host.is_actor, kNoActorTest)(victim)) {
            BulletEvent alarmed = event_of(8, index);
            alarmed.object = victim;
            alarmed.distance = 0;
            alarmed.value = 10;
            events.push_back(alarmed);
        }
    }

    // Fetched before the event is recorded, so a missing callback leaves no area event behind for
    // an area that was never made.
    const auto& area = require_callback(host.area_call, "Bullet update: no area object (0025a2d0)");
    BulletAreaCall area_call;
    area_call.shooter = shooter;
    area_call.shooter_id = shooter_id;
    area_call.position = position_of(bullet);
    area_call.weapon_id = bullet.weapon_id;
    BulletEvent area_event = event_of(9, index);
    area_event.object = shooter;
    area_event.value = bullet.weapon_id;
    area_event.point = position_of(bullet);
    events.push_back(area_event);
    area(area_call);

    // A second, fixed blast follows the area: damage 1 with both radii 10, whatever the record
    // says, centred on the bullet and not on the stored hit point.
    const auto& blast = require_callback(host.blast_call, kNoBlast);
    BulletBlastCall blast_call;
    blast_call.shooter = shooter;
    blast_call.shooter_id = shooter_id;
    blast_call.damage = 1;
    blast_call.centre = position_of(bullet);
    blast_call.byte_a = 1;
    blast_call.byte_b = 1;
    blast_call.value = 0.0f;
    blast_call.radius = kAreaRadius;
    blast_call.outer_radius = kAreaRadius;
    BulletEvent blast_event = event_of(10, index);
    blast_event.object = shooter;
    blast_event.value = 1;
    blast_event.point = position_of(bullet);
    events.push_back(blast_event);
    blast(blast_call);

    // The value tells which point is given: 0 for the obstacle's hit point, 1 for the bullet's own
    // position when nothing static lay ahead.
    if (hold_class == kHoldClassArea) {
        BulletEvent end_point = event_of(11, index);
        end_point.value = bullet.static_hit ? 0 : 1;
        end_point.point = bullet.static_hit ? bullet.hit_point : position_of(bullet);
        events.push_back(end_point);
    }
    return true;
}

// Advances one bullet by one step. The order matters: the scan may shorten the step, the position
// moves by the shortened step, and impact, damage and end then use the new position and distance.
void update_bullet(BulletPool& pool, std::uint64_t index, float elapsed,
                   const WeaponDatabase& database, const BulletPoolHost& host,
                   std::vector<BulletEvent>& events) {
    PooledBullet& bullet = pool.bullets.at(index);
    const WeaponRecord& record = database.record(bullet.weapon_id);
    const std::uint8_t hold_class = hold_class_of(record);
    const std::int8_t pellet_class = pellet_class_of(record);

    // Runs before the movement, so the trail is placed where the last step ended. It also runs for
    // stopped bullets, which lets the trail fade out.
    if (bullet.trail != 0) {
        if (hold_class == kHoldClassWidening)
            require_callback(host.tracer_width, "Bullet tracer: 003a2680 is not hosted")(
                bullet.trail, widening_width(bullet, record, host));
        require_callback(host.tracer_move, "Bullet tracer: 003a2400 is not hosted")(
            bullet.trail, bullet.frame, elapsed);
    }

    // A stopped bullet winds down over several updates: it waits while the tracer is visible,
    // destroys it in one update, and frees the slot in the next, once trail is 0.
    if (!bullet.moving) {
        if (bullet.trail == 0) {
            free_bullet(pool, index, events);
            return;
        }
        if (require_callback(host.tracer_visible,
                             "Bullet tracer: emitter count is not hosted")(bullet.trail))
            return;
        require_callback(host.tracer_destroy,
                         "Bullet tracer: 003a2ba0 is not hosted")(bullet.trail);
        bullet.trail = 0;
        return;
    }

    float step = elapsed * bullet.speed;
    // The comparison is strict. With 10 left and a step of 10 the bullet covers the distance but
    // ends in the following update, where 0 is less than the step and the movement is cut to 0.
    const bool ended = bullet.remaining < step;
    if (step > bullet.remaining) step = bullet.remaining;

    // Handles that have become invalid since the shot enter the request as 0, so the scan never
    // sees a stale one.
    const bool shooter_alive = alive(host, bullet.shooter, bullet.shooter_id);
    const bool target_alive = alive(host, bullet.target, bullet.target_id);
    BulletHitRequest request;
    request.shooter = shooter_alive ? bullet.shooter : 0;
    request.frame = bullet.frame;
    request.target = target_alive ? bullet.target : 0;
    request.hit = bullet.hit;
    request.aim_view = bullet.aim_view;
    request.target_node = bullet.target_node;
    request.step = step;
    request.record = &record;
    request.traveled = bullet.traveled;
    request.no_damage = 0;
    request.penetration = bullet.penetration;
    request.hit_radius = 0.2f;
    request.may_hit_actors = bullet.may_hit_actors;
    request.pellet = pellet_class == kPelletClassFive ? 1 : 0;

    // Without a live shooter there is no scan: the bullet flies on through actors and can still
    // mark the obstacle.
    if (shooter_alive) {
        scan_bullet(request, index, host, events);
        // Keeps what penetration the scan left over, so that actors already pierced count in later
        // steps.
        bullet.penetration = request.penetration;
        // A victim cuts the step to the hit distance, so the bullet halts at the actor and not at
        // the end of its full step.
        if (request.victim != 0) step = request.hit_distance;
    }

    bullet.remaining -= step;
    bullet.traveled += step;
    const CombatPoint previous = position_of(bullet);
    for (int i = 0; i < 3; ++i) bullet.frame[3][i] += step * bullet.frame[1][i];

    const bool static_alive = alive(host, bullet.static_object, bullet.static_object_id);
    // An actor takes precedence over the obstacle behind it: when both lie within the last step,
    // the obstacle gets no impact.
    const bool static_impact =
        ended && static_alive && request.victim == 0 && pellet_class != kPelletClassNoImpact;
    if (static_impact) {
        const std::uint8_t item_kind = weapon_record_u8(record, weapon_field::kItemKind);
        BulletEvent impact = event_of(4, index);
        impact.object = bullet.static_object;
        impact.value = item_kind;
        impact.point = bullet.hit_point;
        impact.vector = surface_vector(bullet.static_hit);
        // The decal is optional. With no material lookup, or no row for the surface, the impact
        // event still goes out without one.
        if (host.static_material && bullet.static_hit) {
            if (const MaterialRow* row = host.static_material(*bullet.static_hit)) {
                ImpactDecal decal = make_impact_decal(
                    *row, item_kind, bullet.static_hit->normal,
                    subtract_flushed(position_of(bullet), previous), bullet.hit_point);
                if (decal.decal_state == 1)
                    decal.texture =
                        require_callback(host.effect_id, kNoEffectId)(kDefaultDecalEffect);
                impact.decal = std::move(decal);
            }
        }
        events.push_back(std::move(impact));

        // Noise and damage are credited to the shooter, so once its handle is invalid the obstacle
        // gets the impact event alone.
        if (shooter_alive) {
            BulletEvent noise = event_of(5, index);
            noise.object = bullet.shooter;
            noise.value = bullet.shooter_id;
            noise.amount = weapon_record_f32(record, weapon_field::kImpactNoise);
            noise.point = bullet.hit_point;
            events.push_back(noise);
            // Uses the distance after this step was added, so the damage band is the one at the
            // obstacle.
            const float damage =
                int_to_float_truncated(weapon_band_damage(record, bullet.traveled));
            BulletEvent damaged = event_of(6, index);
            damaged.object = bullet.static_object;
            damaged.code = 1;
            damaged.value = pellet_class;
            damaged.amount = damage;
            damaged.point = bullet.hit_point;
            events.push_back(damaged);
            require_callback(host.damage_static_object,
                             "Bullet update: no static-object damage (+100)")(
                bullet.static_object, bullet.shooter, static_cast<std::uint8_t>(pellet_class),
                damage);
        }
    }

    if ((static_impact || request.victim != 0) && pellet_class != kPelletClassNoImpact) {
        // By now remaining is the distance from the struck actor on to the obstacle, since the
        // step was already taken off. Blood therefore needs zone 2 and a live obstacle less than 7
        // units behind.
        if (request.victim != 0 && request.hit_code == 2 && static_alive &&
            pellet_class != kPelletClassNoBlood && bullet.remaining < kBloodReach &&
            require_callback(host.is_actor, kNoActorTest)(request.victim)) {
            const std::int32_t id = require_callback(host.effect_id, kNoEffectId)(kBloodEffect);
            if (id >= 0) {
                BulletEvent blood = event_of(7, index);
                blood.object = request.victim;
                blood.value = id;
                // Places the point a fifth of the way from the obstacle back to the bullet: with
                // the wall at 10 and the bullet at 5, it lies at 9.
                for (int i = 0; i < 4; ++i)
                    blood.point[i] =
                        bullet.hit_point[i] + 0.2f * (position_of(bullet)[i] - bullet.hit_point[i]);
                events.push_back(blood);
            }
        }
        bullet_blast(bullet, index, record, host, events);
    }

    if (bullet_end(bullet, index, request.victim, ended, record, host, events)) {
        // bullet_hit_actor counts a landed shot only while this flag is set, so a linked pellet
        // that hits later is not counted again. A pellet that has lost the flag does not pass the
        // loss on.
        if (request.victim != 0 && bullet.may_hit_actors)
            for (const std::uint64_t other : bullet.links)
                if (other < kBulletPoolSize) pool.bullets[other].may_hit_actors = 0;
        // Only the movement ends here; in_use stays set so that the tracer can run out before the
        // slot is reused.
        bullet.moving = 0;
        if (bullet.trail != 0)
            require_callback(host.tracer_stop,
                             "Bullet tracer: stop byte +6a is not hosted")(bullet.trail);
        BulletEvent stopped = event_of(15, index);
        stopped.object = request.victim;
        stopped.distance = bullet.traveled;
        stopped.code = request.hit_code;
        stopped.value = 0;
        stopped.point = position_of(bullet);
        events.push_back(stopped);
    }
}

void update_bullets(BulletPool& pool, float elapsed, const WeaponDatabase& database,
                    const BulletPoolHost& host, std::vector<BulletEvent>& events) {
    // Slots run in index order, so a flag cleared on a linked bullet takes effect in this same
    // pass for higher indices and in the next pass for lower ones.
    for (std::uint64_t index = 0; index < kBulletPoolSize; ++index)
        if (pool.bullets[index].in_use) update_bullet(pool, index, elapsed, database, host, events);
}

}  // namespace tovik
