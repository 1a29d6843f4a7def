/*
 * Turns one frame's combat results into particle effects, point lights, decals and water splashes,
 * with log lines and running counts. A walk object goes through the frame's events in order and,
 * before handling an event, spawns the wounds and water hits that arose up to it, so effects
 * appear in the order the combat produced them. Thrown items' events follow once the combat events
 * are done. The caller's CombatFrameEffects carries the shared state: the particle service and
 * world, optional callbacks and tables, and the counts that a separate printer writes out. After
 * the walk the particle service and the decal lists are moved on by the frame's time.
 */
#include "combat_frame_effects.h"

#include <limits>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "combat_play.h"
#include "combat_world.h"
#include "frame_event_drains.h"
#include "level_lights.h"

namespace tovik::play {
namespace {

// The built-in effects of the effect table a combat event names by number.
constexpr std::int32_t kSurfaceEffectEntry = 4;
constexpr std::int32_t kMuzzleSmokeEntry = 5;
// A weapon's muzzle effect and muzzle smoke, a bullet's surface hit, blood,
// impact effect and scorch mark.
constexpr std::int32_t kMuzzleEffect = 4;
constexpr std::int32_t kMuzzleSmoke = 15;
// Weapon and bullet kinds are separate numberings: 4 means a muzzle effect when read from
// event.weapon and a surface hit when read from event.bullet. Thrown items have a third numbering,
// in which 7 is the scorch mark and not blood.
constexpr std::int32_t kSurfaceHit = 4;
constexpr std::int32_t kBloodDecal = 7;
constexpr std::int32_t kImpactEffect = 12;
constexpr std::int32_t kScorchDecal = 14;
// A thrown item's detonation light, scorch mark and impact effect.
constexpr std::int32_t kDetonationLight = 6;
constexpr std::int32_t kProjectileScorch = 7;
constexpr std::int32_t kProjectileImpact = 10;
// Blood has this fixed half size, while a scorch mark takes its size from the event's amount.
constexpr float kBloodHalfSize = 2.0f;
// The log line in projectiles() spells this radius and the duration below out as text, so a change
// here has to be made there too.
constexpr float kDetonationOuter = 10.0f;
constexpr float kDetonationSeconds = 0.5f;

// A built-in effect by its table entry. A level without the effect table
// does not draw the combat's built-in effects (its combat answered -1 for
// them), so nothing is spawned; a table whose entry is not loaded raises the
// table's own error.
bool spawn_built_in(CombatFrameEffects& effects, std::int32_t entry,
                    const particle::QuadMatrix& matrix) {
    if (effects.table == nullptr) return false;
    return spawn_table_effect(*effects.service, effects.world, *effects.table, entry, matrix);
}

// An unrotated, unscaled matrix with the translation in the fourth row: the point (5, 0, 2) gives
// m[3] = {5, 0, 2, 1}.
particle::QuadMatrix placed_at(const CombatPoint& point) {
    particle::QuadMatrix m{};
    for (std::size_t i = 0; i < 3; ++i) m[i][i] = 1.0f;
    m[3] = {point[0], point[1], point[2], 1.0f};
    return m;
}

// The write position of the blood list, where a placement's records start.
std::int32_t decal_list2_position(const DecalLists& lists) { return lists.blood.cursor; }

// The blood list is a ring, so the cursor may have wrapped since `before` was read. With capacity
// 100, before 98 and the cursor now at 1, the result is (1 - 98 + 100) % 100 = 3. Exactly one full
// turn counts as 0. An empty list answers 0 early, which also avoids a modulo by zero.
std::int32_t list2_records(const DecalLists& lists, std::int32_t before) {
    const std::int32_t capacity = lists.blood.capacity;
    if (capacity <= 0) return 0;
    return (decal_list2_position(lists) - before + capacity) % capacity;
}

// Blood and scorch marks go on every object the rays around the point meet
// (the 002797c0 placement), into the blood list; answers the records
// written.
std::int32_t place_on_objects(DecalLists& lists, const CombatFrameEffects& effects,
                              const CombatPoint& point, std::int32_t texture, float half_size) {
    // Checked before the list is touched, so this failure leaves no half-written marks.
    if (!effects.blood_rays)
        throw std::runtime_error(
            "Blood decal (002797c0): the blood rays over the level's objects are not hosted");
    // Has to be read before the placement, which moves the cursor; the difference is the record
    // count.
    const std::int32_t before = decal_list2_position(lists);
    average_blood_normal(lists, {point[0], point[1], point[2], 1.0f}, texture, std::nullopt,
                         half_size, effects.blood_rays, effects.decal_objects);
    return list2_records(lists, before);
}

void print_point(std::ostream& out, const CombatPoint& p) {
    out << "point (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
}

// Null when the level has no callback or the callback has no lists; callers must test for it and
// then skip the marks.
DecalLists* decal_lists(const CombatFrameEffects& effects) {
    return effects.decals ? effects.decals() : nullptr;
}

// The walk over a single frame, to be run once, since running it consumes the queued wounds and
// water hits. It keeps references to the frame, the effects and the stream, which must outlive it.
// Its drains hold a pointer to its own id list, so a copied walk would still point into the
// original.
class FrameEffectWalk {
public:
    FrameEffectWalk(const CombatPlayFrame& frame, CombatFrameEffects& effects,
                    const std::vector<std::int32_t>& actor_ids, std::uint32_t frame_number,
                    std::ostream& out)
        : frame_(frame), effects_(effects), frame_number_(frame_number), out_(out) {
        // The drains take unsigned ids; a negative id wraps, so -1 becomes 4294967295.
        for (const std::int32_t id : actor_ids) ids_.push_back(static_cast<std::uint32_t>(id));
        drains_.wound_ids = effects.wounds;
        drains_.actor_ids = &ids_;
        drains_.frame = frame_number;
        drains_.out = &out;
        drains_.spawn_wound_effect = [&effects](std::int32_t effect,
                                                const std::array<float, 3>& at,
                                                const std::array<float, 4>& along) {
            // Just the first three of the direction's four components are passed on. The answer is
            // 1 for a spawned effect and 0 for none.
            return spawn_oriented_effect(*effects.service, effects.world, effect, at[0], at[1],
                                         at[2], along[0], along[1], along[2])
                       ? 1
                       : 0;
        };
        // Each wound is queued under the event after which it arose.
        for (const ActorHitLocation& wound : frame.wound_effects) {
            // Tested before the cast below, which would turn a negative index into a huge unsigned
            // one.
            if (wound.kind < 0)
                throw std::runtime_error("Wound effect: a negative wound table index");
            drains_.wounds.records.push_back(
                {wound.actor,
                 static_cast<std::uint32_t>(wound.kind),
                 {wound.position[0], wound.position[1], wound.position[2]},
                 wound.direction,
                 wound.cursor.words[0]});
        }
    }

    // The order is checked before the first effect is spawned, so a badly ordered frame fails
    // without leaving part of its effects behind. An entry whose cursor equals i is spawned before
    // event i is handled. For three events and water hits with cursors 0, 2, 2 and 5, the first
    // splashes before event 0, the next two before event 2 and the last after the loop.
    void run() {
        check_order();
        for (std::uint64_t i = 0; i < frame_.events.size(); ++i) {
            catch_up(i);
            handle(frame_.events[i]);
        }
        // The largest possible index releases whatever arose after the last event, and everything
        // in a frame that has no events.
        catch_up(std::numeric_limits<std::uint64_t>::max());
        // The drains count for this frame alone, so their totals are added to the running ones,
        // and only after the last drain. If an event throws earlier, this frame's wounds are
        // missing from the totals.
        effects_.counts.wounds_requested = add(effects_.counts.wounds_requested,
                                               drains_.wound_counts.seen);
        effects_.counts.wounds_spawned = add(effects_.counts.wounds_spawned,
                                             drains_.wound_counts.spawned);
        if (frame_.throws_frame) projectiles();
    }

private:
    static std::array<std::uint64_t, 5> add(const std::array<std::uint64_t, 5>& a,
                                            const std::array<std::uint64_t, 5>& b) {
        std::array<std::uint64_t, 5> sum{};
        for (std::size_t i = 0; i < sum.size(); ++i) sum[i] = a[i] + b[i];
        return sum;
    }

    // catch_up() stops at the first entry that lies beyond the current event, so the lists must
    // not descend. With cursors 5 then 2, the second hit would wait behind the first and appear
    // late. Equal cursors are allowed and keep their list order.
    void check_order() const {
        for (std::size_t i = 1; i < frame_.wound_effects.size(); ++i)
            if (frame_.wound_effects[i].cursor.words[0] < frame_.wound_effects[i - 1].cursor.words[0])
                throw std::runtime_error("wound effects out of event order");
        for (std::size_t i = 1; i < frame_.water_hits.size(); ++i)
            if (frame_.water_hits[i].cursor.words[0] < frame_.water_hits[i - 1].cursor.words[0])
                throw std::runtime_error("water hits out of event order");
    }

    // The wounds and the water hits that arose up to event `i`.
    void catch_up(std::uint64_t i) {
        // At the same event, wounds are spawned before water splashes.
        drains_.drain_wounds(i);
        while (water_ < frame_.water_hits.size() &&
               frame_.water_hits[water_].cursor.words[0] <= i) {
            // Raised only when a hit is actually due, so a level without the splash callback plays
            // on as long as nothing hits water.
            if (!effects_.water_splash)
                throw std::runtime_error("Water splash: the actor world's water effects are not hosted");
            effects_.water_splash(frame_.water_hits[water_]);
            ++effects_.counts.water_splashes;
            ++water_;
        }
    }

    // An event yields at most one kind of effect. The two muzzle kinds return at once, so a bullet
    // in the same event is not looked at; a weapon event of another kind falls through to the
    // bullet part.
    void handle(const CombatEvent& event) {
        CombatEffectCounts& counts = effects_.counts;
        if (event.weapon && event.weapon->kind == kMuzzleEffect) {
            const WeaponEvent& w = *event.weapon;
            if (!w.shot) throw std::runtime_error("muzzle effect event without its request");
            MuzzleEffectRequest request;
            // For this kind, value is a yes/no flag for the light and value2 is the effect's
            // number.
            request.light = w.value != 0;
            request.matrix = w.shot->frame;
            request.effect = w.value2;
            const MuzzleEffectResult spawned =
                spawn_muzzle_effect(*effects_.service, effects_.world, effects_.lights, request);
            // The request is counted whatever comes of it; light and particle are counted
            // separately, as either can fail to appear without the other.
            ++counts.muzzle_requested;
            counts.muzzle_lights += spawned.light ? 1 : 0;
            counts.muzzle_particles += spawned.particle ? 1 : 0;
            return;
        }
        if (event.weapon && event.weapon->kind == kMuzzleSmoke) {
            if (!event.weapon->frame) throw std::runtime_error("muzzle smoke event without its frame");
            // Smoke is counted only when it was really spawned, so a level without the effect
            // table adds nothing here.
            if (spawn_built_in(effects_, kMuzzleSmokeEntry, *event.weapon->frame))
                ++counts.muzzle_smoke;
            return;
        }
        if (!event.bullet) return;
        const BulletEvent& b = *event.bullet;
        DecalLists* decals = decal_lists(effects_);
        // Missing decal lists do not stop a surface hit, because its particle effect and its
        // counts do not depend on them. Blood and scorch marks consist of nothing but the decal
        // and are dropped uncounted without lists.
        if (b.kind == kSurfaceHit && b.decal) {
            surface_hit(*b.decal, decals);
        } else if (b.kind == kBloodDecal && decals != nullptr) {
            blood(b, *decals);
        } else if (b.kind == kImpactEffect && b.frame) {
            const bool spawned =
                spawn_effect(*effects_.service, effects_.world, b.value, *b.frame);
            // Counts the attempt, even when no component was scheduled; the log line tells the two
            // apart.
            ++counts.bullet_impact_effects;
            out_ << "Bullet " << b.bullet << " impact effect " << b.value << " at frame "
                 << frame_number_ << " (00232460): "
                 << (spawned ? "particle component scheduled" : "no component") << "\n";
        } else if (b.kind == kScorchDecal && decals != nullptr) {
            scorch(*decals, "Bullet " + std::to_string(b.bullet), b.point, b.value, b.amount);
        }
    }

    // The mark and the particle effect are decided independently, so a hit may give both, one or
    // neither. An effect state of 1 takes the built-in table entry, 2 takes the record's own
    // effect, and any other value spawns nothing.
    void surface_hit(const ImpactDecal& record, DecalLists* decals) {
        CombatEffectCounts& counts = effects_.counts;
        ++counts.surface_hits;
        const bool has_decal = record.decal_state != 0;
        // Counts hits that ask for a mark, placed or not; surface_decals further down counts those
        // handed to the decal lists.
        counts.surface_decal_hits += has_decal ? 1 : 0;
        if (has_decal && decals != nullptr && record.texture < 0) {
            // The default mark takes its texture from the level's effect
            // table; where that has none, a mark would be drawn with no
            // texture at all and end the frame, so there is no mark.
            if (counts.surface_marks_untextured++ == 0)
                out_ << "Bullet impact (port-only) at frame " << frame_number_
                     << ": the level's effect table gives the default mark no texture (effect 36): no mark "
                        "placed, nor for later hits\n";
        } else if (has_decal && decals != nullptr) {
            // The level's static geometry does not move, so the mark is a
            // world decal.
            add_decal(*decals, console_matrix(record.frame), record.texture, record.blend, 0,
                      record.size, effects_.decal_objects);
            ++counts.surface_decals;
        }
        bool spawned = false;
        if (record.effect_state == 1) {
            spawned = spawn_built_in(effects_, kSurfaceEffectEntry, record.frame);
        } else if (record.effect_state == 2) {
            spawned = spawn_effect(*effects_.service, effects_.world, record.effect, record.frame);
        }
        counts.surface_effects += spawned ? 1 : 0;
    }

    // The decal is counted even if the rays meet no object and n is 0, so decals and records can
    // differ in either direction.
    void blood(const BulletEvent& b, DecalLists& decals) {
        const std::int32_t n = place_on_objects(decals, effects_, b.point, b.value, kBloodHalfSize);
        ++effects_.counts.blood_decals;
        effects_.counts.blood_records += static_cast<std::uint64_t>(n);
        out_ << "Blood decal at frame " << frame_number_ << " (002797c0): ";
        print_point(out_, b.point);
        out_ << ", texture " << b.value << ", " << n << " list-2 record(s)\n";
    }

    // A scorch line begins "Bullet <n>" or "Projectile <n>".
    void scorch(DecalLists& decals, const std::string& maker, const CombatPoint& point,
                std::int32_t texture, float size) {
        const std::int32_t n = place_on_objects(decals, effects_, point, texture, size);
        ++effects_.counts.scorch_decals;
        out_ << maker << " scorch decal at frame " << frame_number_ << " (002797c0): ";
        print_point(out_, point);
        out_ << ", texture " << texture << ", size " << size << ", " << n << " list-2 record(s)\n";
    }

    // Takes the thrown items' events in their stored order and passes over kinds other than the
    // three below. The caller has made sure that throws_frame is set.
    void projectiles() {
        CombatEffectCounts& counts = effects_.counts;
        for (const ThrowWorldEvent& e : frame_.throws_frame->throw_world.events) {
            const ThrownItemEvent& p = e.event;
            const particle::QuadMatrix at = placed_at(p.point);
            if (p.kind == kDetonationLight) {
                ++counts.detonation_lights_requested;
                // The request has already been counted, so a light that could not be acquired
                // shows up as a gap between the two counters, and the frame goes on.
                const PointLightResult light = spawn_point_light(
                    *effects_.service, effects_.lights, at, kDetonationOuter, kDetonationSeconds);
                out_ << "Projectile " << e.key << " detonation light at frame " << frame_number_
                     << " (00231f00, outer 10, over [0, 0.5]): ";
                if (light.acquired) {
                    ++counts.detonation_lights;
                    out_ << "point light " << light.index << "\n";
                } else {
                    out_ << "no free point light\n";
                }
            } else if (p.kind == kProjectileScorch) {
                if (DecalLists* decals = decal_lists(effects_)) {
                    scorch(*decals, "Projectile " + std::to_string(e.key), p.point, p.code,
                           p.amount);
                }
            } else if (p.kind == kProjectileImpact) {
                const bool spawned = spawn_effect(*effects_.service, effects_.world, p.code, at);
                ++counts.projectile_impact_effects;
                out_ << "Projectile " << e.key << " impact effect " << p.code << " at frame "
                     << frame_number_ << " (00232460): "
                     << (spawned ? "particle component scheduled" : "no component") << "\n";
            }
        }
    }

    const CombatPlayFrame& frame_;
    CombatFrameEffects& effects_;
    std::uint32_t frame_number_;
    std::ostream& out_;
    std::vector<std::uint32_t> ids_;
    FrameEventDrains drains_;
    // Index of the next water hit to splash; it only moves forward, so no hit is splashed twice.
    std::size_t water_ = 0;
};

}  // namespace

// Without a particle service or world nothing happens at all, and the decals do not age either.
// Spawning comes before advancing, so effects and marks made in this frame already receive this
// frame's dt.
void run_combat_frame_effects(const CombatPlayFrame& frame, CombatFrameEffects& effects,
                              const std::vector<std::int32_t>& actor_ids, std::uint32_t frame_number,
                              float dt, std::ostream& out) {
    if (effects.service == nullptr || effects.world == nullptr) return;
    FrameEffectWalk(frame, effects, actor_ids, frame_number, out).run();
    effects.service->advance(dt);
    if (DecalLists* decals = decal_lists(effects)) age_decal_lists(*decals, dt, effects.decal_objects);
}

void print_combat_effect_counts(const CombatEffectCounts& c, std::ostream& out) {
    out << "Combat effects (port-only) at the pass end: muzzle flashes " << c.muzzle_requested
        << " requested (" << c.muzzle_lights << " lights, " << c.muzzle_particles
        << " particles), muzzle smoke " << c.muzzle_smoke << "; surface hits " << c.surface_hits
        << " (" << c.surface_decal_hits << " with a decal, " << c.surface_decals << " placed, "
        << c.surface_effects << " effects); blood decals " << c.blood_decals << " ("
        << c.blood_records << " list-2 records); scorch decals " << c.scorch_decals
        << "; impact effects " << c.bullet_impact_effects << " bullet, "
        << c.projectile_impact_effects << " projectile; detonation lights "
        << c.detonation_lights << " of " << c.detonation_lights_requested << "; wound effects";
    // Each pair reads spawned/requested: 2/3 means that two of three wounds in that slot got their
    // effect.
    for (std::size_t i = 0; i < c.wounds_requested.size(); ++i)
        out << (i == 0 ? " " : ", ") << c.wounds_spawned[i] << "/" << c.wounds_requested[i];
    out << "; water splashes " << c.water_splashes << "\n";
}

}  // namespace tovik::play
