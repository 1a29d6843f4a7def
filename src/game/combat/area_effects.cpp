/*
 * Runs timed area effects around a point, such as clouds, fire and flashes, and tests whether
 * smoke hides one point from another. An area is made by start_area, advanced by step_area each
 * frame until its age passes the record's lifetime, or closed early by end_area. The weapon
 * record's kind byte picks the behaviour, and area_shape derives the current size from the age, so
 * stepping and the smoke scan agree on it. Changes to actors go through AreaWorld, and a matching
 * AreaEvent is appended just before each one, so event order follows call order. Arithmetic runs
 * through checked helpers that throw on nonfinite results.
 */
#include "area_effects.h"

#include <cmath>
#include <stdexcept>

#include "aim_arithmetic.h"
#include "console_float.h"
#include "console_int_float.h"

namespace tovik {
namespace {

// Field positions for the weapon_record readers. The reader must match the field: kind is read as
// one byte, radius and lifetime as floats, the sight flag as a 32-bit word.
constexpr std::uint64_t kAreaKindField = 188;
constexpr std::uint64_t kAreaRadiusField = 200;
constexpr std::uint64_t kAreaLifetimeField = 208;
constexpr std::uint64_t kAreaBlocksSightField = 220;
constexpr std::uint32_t kGasNode = 14;

[[noreturn]] void area_effect_fail(const char* message) {
    throw std::runtime_error(std::string("Area effect: ") + message);
}

// Throws on infinity or NaN, otherwise passes the value through flush_denormal. The helpers below
// apply it after every single operation, so folding several into one plain expression can change
// the result or lose a throw.
float area_check(float value) {
    if (!std::isfinite(value)) area_effect_fail("nonfinite arithmetic");
    return flush_denormal(value);
}
float area_add(float a, float b) { return area_check(a + b); }
float area_sub(float a, float b) { return area_check(a - b); }
float area_mul(float a, float b) { return area_check(a * b); }
// Zero is tested first so that it gets its own message instead of the nonfinite one.
float area_div(float a, float b) {
    if (b == 0.0f) area_effect_fail("division by zero");
    return area_check(a / b);
}

std::uint8_t area_kind_of(const WeaponRecord& record) {
    return weapon_record_u8(record, kAreaKindField);
}

// Defaults describe a fully grown area. The radius is squared by the callers for their distance
// tests.
struct AreaShape {
    float growth = 1.0f;
    float half_height = 0.0f;
    float radius = 0.0f;  // current
};

// Growth rises linearly from 0 to 1 over the first five seconds, except for full-size areas and
// kind 4, which start at 1. The radius scales with growth, but the half height only goes from 4 to
// 8. At age 2.5 growth is 0.5, so the half height is (0.5 + 1) * 8 / 2 = 6 and the radius is half
// the record's.
AreaShape area_shape(const ThrownArea& area, const WeaponRecord& record) {
    AreaShape shape;
    const float age = area_check(area.age);
    if (!area.full_size && age < 5.0f && area_kind_of(record) != 4)
        shape.growth = area_div(age, 5.0f);
    shape.half_height = area_div(area_mul(area_add(shape.growth, 1.0f), 8.0f), 2.0f);
    shape.radius = area_mul(area_check(weapon_record_f32(record, kAreaRadiusField)), shape.growth);
    return shape;
}

AreaEvent area_event(std::uint32_t kind) {
    AreaEvent e;
    e.kind = kind;
    return e;
}

// Shared by expiry and early ending. Both callers test ended first, which keeps the pair of events
// from being sent twice.
void append_end_events(ThrownArea& area, std::vector<AreaEvent>& events) {
    area.ended = true;
    events.push_back(area_event(9));
    AreaEvent fade = area_event(10);
    fade.amount = 0.1f;
    events.push_back(fade);
}

CombatPoint area_difference(const CombatPoint& a, const CombatPoint& b) {
    return {area_sub(a[0], b[0]), area_sub(a[1], b[1]), area_sub(a[2], b[2]),
            area_sub(a[3], b[3])};
}

// Whether a cloud reaches the actor: any of its five probe points (the
// centre, then the extents) with a clear line to the actor's node 14.
bool cloud_reaches(const ThrownArea& area, std::uint64_t actor, const AreaActorView& view,
                   AreaWorld& world, std::vector<AreaEvent>& events) {
    if (view.not_gasable != 0) return false;
    // The extents are filled by start_area only for kinds 5 to 7, the kinds that call this.
    const std::array<CombatPoint, 5> probes{area.centre, area.extents[0], area.extents[1],
                                            area.extents[2], area.extents[3]};
    for (const CombatPoint& probe : probes) {
        AreaEvent asked = area_event(2);
        asked.actor = actor;
        asked.value_a = kGasNode;
        events.push_back(asked);
        const CombatPoint node = world.gas_node_position(actor, kGasNode);
        AreaEvent sight = area_event(1);
        sight.from = probe;
        sight.delta = area_difference(node, probe);
        events.push_back(sight);
        // An empty result means nothing was hit, so the line is clear. The first clear probe ends
        // the loop, and later probes then leave no events.
        if (!world.line_of_sight(probe, sight.delta)) return true;
    }
    return false;
}

// The centre in the actor's own frame (x right, y forward, z up).
CombatPoint area_local_point(const CombatPoint& point, const CombatMatrix& root) {
    Matrix16 flat{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = root[r][c];
    // Points are row vectors here: the translation sits in row 3 and is scaled by the point's
    // fourth component.
    const Matrix16 m = rigid_inverse(flat);
    CombatPoint out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float xy = area_add(area_mul(point[1], m[4 + i]), area_mul(point[0], m[i]));
        out[i] = area_add(area_mul(point[3], m[12 + i]),
                          area_add(area_mul(point[2], m[8 + i]), xy));
    }
    return out;
}

// A point of the segment moved along it to height h.
void move_to_height(CombatPoint& p, float h, const CombatPoint& d) {
    // The height difference d[2] must not be zero, or area_div throws. clip_to_slab calls this
    // only when the segment's ends lie on different sides of the height h or one lies on it.
    const float t = area_div(area_sub(h, p[2]), d[2]);
    p[0] = area_add(p[0], area_mul(t, d[0]));
    p[1] = area_add(p[1], area_mul(t, d[1]));
    p[2] = h;
}

// The segment clipped to bottom <= z <= top; false when nothing remains.
bool clip_to_slab(CombatPoint& a, CombatPoint& b, float bottom, float top) {
    // The direction is taken before either end moves and serves both. With a slab from 0 to 8, a
    // at 12 and b at -4, d is -16: a moves by t = 0.25 to 8, and b by t = -0.25 back up to 0.
    const CombatPoint d = area_difference(b, a);
    if (a[2] > top) {
        if (b[2] > top) return false;
        move_to_height(a, top, d);
    } else if (a[2] < bottom) {
        if (b[2] < bottom) return false;
        move_to_height(a, bottom, d);
    }
    if (b[2] > top) {
        move_to_height(b, top, d);
    } else if (b[2] < bottom) {
        move_to_height(b, bottom, d);
    }
    return true;
}

// Sums x and y before z; float rounding depends on this order.
float area_dot3(const CombatPoint& a, const CombatPoint& b) {
    return area_add(area_mul(a[2], b[2]), area_add(area_mul(a[1], b[1]), area_mul(a[0], b[0])));
}

}  // namespace

ThrownArea start_area(std::uint64_t id, const std::optional<ObjectWeakHandle>& source,
                      const CombatPoint& centre, const WeaponRecord& record,
                      std::uint32_t weapon_id, bool full_size, AreaWorld& world,
                      std::vector<AreaEvent>& events) {
    ThrownArea area;
    area.id = id;
    area.centre = centre;
    area.weapon_id = weapon_id;
    // Handle 0 stands for no source, which step_area tests for.
    area.source = source.value_or(ObjectWeakHandle{0, -1});
    area.full_size = full_size;
    area.blocks_sight = weapon_record_u32(record, kAreaBlocksSightField) != 0;
    const std::uint8_t kind = area_kind_of(record);
    if (kind == 3) events.push_back(area_event(0));
    if (kind >= 5 && kind <= 7) {
        // The probes use the record's full radius, not the grown one, because the extents are
        // fixed once at the start.
        const float r = area_check(weapon_record_f32(record, kAreaRadiusField));
        const std::array<CombatPoint, 4> directions{
            CombatPoint{0, 1, 0, 0}, CombatPoint{0, -1, 0, 0}, CombatPoint{1, 0, 0, 0},
            CombatPoint{-1, 0, 0, 0}};
        for (std::size_t k = 0; k < 4; ++k) {
            AreaEvent probe = area_event(1);
            probe.from = centre;
            for (std::size_t i = 0; i < 4; ++i) probe.delta[i] = area_mul(directions[k][i], r);
            events.push_back(probe);
            const std::optional<CombatPoint> hit = world.line_of_sight(centre, probe.delta);
            for (std::size_t i = 0; i < 4; ++i) {
                // A blocked probe stops at 90% of the way to the hit, which keeps the point off
                // the surface: a wall 10 units away gives an extent 9 units out.
                area.extents[k][i] =
                    hit ? area_add(centre[i], area_mul(area_sub((*hit)[i], centre[i]), 0.9f))
                        : area_add(centre[i], probe.delta[i]);
            }
        }
    }
    return area;
}

void step_area(ThrownArea& area, float dt, const WeaponRecord& record, AreaWorld& world,
               std::vector<AreaEvent>& events) {
    // The result is unused; the call rejects a nonfinite dt before any actor is touched.
    area_check(dt);
    const std::uint8_t kind = area_kind_of(record);
    // Size comes from the age before this step's dt is added, so a growing area at age 0 has
    // radius 0 and reaches nobody.
    const AreaShape shape = area_shape(area, record);
    const float r2 = area_mul(shape.radius, shape.radius);
    // A source whose handle is no longer alive counts as none for the whole step.
    const std::uint64_t source =
        area.source.handle != 0 &&
                world.handle_alive({area.source.handle, area.source.object_id})
            ? area.source.handle
            : 0;

    for (const AreaObjectEntry& entry : world.objects()) {
        if (entry.handle == 0 || !world.handle_alive(entry)) continue;
        const std::uint64_t actor = entry.handle;
        const AreaActorView view = world.stealth_light(actor);
        if (view.life_state == 3 && kind != 4) continue;
        const bool known_player = view.view_known != 0 && view.player_view != 0;
        // Decides whether this machine applies the effect. A known player, or any actor when there
        // is no source, goes by the actor's own controlled flag; otherwise the source's control
        // state decides.
        const bool authority = known_player || source == 0
                                   ? view.controlled != 0
                                   : world.control_state(source)[2] != 0;
        if (!authority || view.has_position == 0) continue;

        const float dx = area_sub(view.position[0], area.centre[0]);
        const float dy = area_sub(view.position[1], area.centre[1]);
        const float dz = area_sub(view.position[2], area.centre[2]);
        // The fourth component takes no part in the distance, but a nonfinite difference still
        // throws.
        if (!std::isfinite(view.position[3] - area.centre[3]))
            area_effect_fail("nonfinite arithmetic");
        const float d2 = area_add(area_mul(dy, dy), area_mul(dx, dx));
        // The volume is an upright cylinder around the centre with both limits strict. Passing
        // this test also means r2 is above zero, which the flash's division relies on.
        if (!(d2 < r2) || !(std::fabs(dz) < shape.half_height)) continue;

        // Counts only for a live source with its first three control entries set, and not when the
        // target is a known player.
        const auto statistic = [&](std::uint32_t number) {
            if (source == 0 || known_player) return;
            const AreaControlState control = world.control_state(source);
            if (control[0] == 0 || control[1] == 0 || control[2] == 0) return;
            AreaEvent e = area_event(6);
            e.value_a = number;
            events.push_back(e);
        };
        const auto cloud_effect = [&](std::uint8_t type, float amount) {
            AreaEvent e = area_event(7);
            e.actor = actor;
            e.source = source;
            e.value_a = type;
            e.value_b = kind;
            e.amount = amount;
            events.push_back(e);
            world.queue_effect(actor, source, type, kind, amount);
        };

        if (kind == 6) {
            if (cloud_reaches(area, actor, view, world, events)) {
                AreaEvent e = area_event(8);
                e.actor = actor;
                e.value_a = 6;
                events.push_back(e);
                world.mark_gassed(actor);
            }
        } else if (kind == 5) {
            // cloud_reaches comes last in these conditions because it queries the world and
            // appends events; testing it earlier would add events for actors that are exempt.
            if (view.invulnerable == 0 && view.life_state != 2 && view.life_state != 3 &&
                cloud_reaches(area, actor, view, world, events)) {
                statistic(4);
                cloud_effect(2, 1.0f);
            }
        } else if (kind == 7) {
            if (view.invulnerable == 0 && view.health_flag_a == 0 &&
                cloud_reaches(area, actor, view, world, events)) {
                statistic(6);
                cloud_effect(1, 0.0f);
            }
        } else if (kind == 4) {
            // The burning test keeps an actor already alight from being ignited again on each
            // step.
            if (view.health_flag_b == 0 && view.invulnerable == 0 && view.burning == 0) {
                AreaEvent e = area_event(3);
                e.actor = actor;
                e.source = source;
                events.push_back(e);
                world.ignite_actor(actor, source);
            }
        } else if (kind == 3) {
            // Falls from 1 at the centre to 0 at the rim with the squared distance. At half the
            // radius c is 0.75, giving an exposure of 45, which is set whichever way the actor
            // faces.
            const float c = area_div(area_sub(r2, d2), r2);
            AreaEvent exposure = area_event(4);
            exposure.actor = actor;
            exposure.amount = area_mul(c, 60.0f);
            events.push_back(exposure);
            world.set_flash_exposure(actor, exposure.amount);

            const CombatPoint local = area_local_point(area.centre, view.root_matrix);
            // Blinding needs the flash in front, within 0.9 radians both sideways and vertically.
            // The forward test comes first because it rules out a zero divisor and because atan of
            // a ratio can't tell front from back.
            if (local[1] > 0.0f &&
                std::fabs(std::atan(area_div(local[0], local[1]))) < 0.9f &&
                std::fabs(std::atan(area_div(local[2], local[1]))) < 0.9f) {
                float blinding = area_mul(c, 2.0f);
                if (view.bright_eyed != 0) blinding = area_mul(blinding, 3.0f);
                // Darkness weakens the blinding, down to half at light level 0. With c = 0.75 and
                // bright eyes the value is 4.5; at light level 40, unlit is 60 and 60 * 4.5 / 200
                // = 1.35 comes off, leaving 3.15.
                const float unlit = int_to_float_truncated(100 - view.light_level);
                blinding = area_sub(blinding, area_mul(unlit, area_div(blinding, 200.0f)));
                AreaEvent blind = area_event(5);
                blind.actor = actor;
                blind.amount = blinding;
                events.push_back(blind);
                world.blind(actor, blinding);
            }
        }
    }

    const float lifetime = area_check(weapon_record_f32(record, kAreaLifetimeField));
    if (kind == 3) area.age = lifetime;  // a flash acts in one step
    area.age = area_add(area.age, dt);
    // The comparison is strict: with a lifetime of 10, an age of exactly 10 lives on until the
    // next step. The ended flag guards only these events, not the actor loop above.
    if (area.age > lifetime && !area.ended) append_end_events(area, events);
}

// Returns false and adds nothing when the area has already ended.
bool end_area(ThrownArea& area, std::vector<AreaEvent>& events) {
    if (area.ended) return false;
    append_end_events(area, events);
    return true;
}

// Returns the id of the first blocking area in list order, or 0 for none, so an area with id 0
// could not be told from a clear view. The ended flag is not consulted.
std::uint64_t smoke_blocker_scan(
    const std::vector<ThrownArea>& areas,
    const std::function<const WeaponRecord&(std::int32_t weapon)>& record_of,
    const CombatPoint& from, const CombatPoint& to) {
    for (const ThrownArea& area : areas) {
        if (!area.blocks_sight) continue;
        const WeaponRecord& record = record_of(static_cast<std::int32_t>(area.weapon_id));
        const AreaShape shape = area_shape(area, record);
        // Smoke blocks sight only from the centre's height upwards, unlike the actor test, which
        // reaches equally far below.
        const float bottom = area.centre[2];
        const float top = area_add(area.centre[2], shape.half_height);
        CombatPoint a = from, b = to;
        if (!clip_to_slab(a, b, bottom, top)) continue;
        CombatPoint test = area.centre;
        // The radius is measured in three dimensions from a point 4 above the centre, which stays
        // inside the slab because the half height is at least 4.
        test[2] = area_add(test[2], 4.0f);
        const float r2 = area_mul(shape.radius, shape.radius);
        const CombatPoint to_a = area_difference(test, a);
        const CombatPoint to_b = area_difference(test, b);
        const float a2 = area_dot3(to_a, to_a);
        if (a2 < r2 || area_dot3(to_b, to_b) < r2) return area.id;
        const CombatPoint segment = area_difference(b, a);
        const float length2 = area_dot3(segment, segment);
        const float along = area_dot3(to_a, segment);
        // The nearest point lies between the ends only when this projection is inside the segment;
        // otherwise the end tests above have settled it. It also keeps length2 from being zero in
        // the division.
        if (along > 0.0f && along < length2) {
            // Squared distance from the test point to the line, by Pythagoras. For a test point at
            // (0, 0, 4), radius 5 and a segment from (-10, 3, 4) to (10, 3, 4), a2 is 109, along
            // 200 and length2 400, so off2 is 109 - 100 = 9, below 25, and sight is blocked.
            const float off2 = area_sub(a2, area_div(area_mul(along, along), length2));
            if (off2 < r2) return area.id;
        }
    }
    return 0;
}

}  // namespace tovik
