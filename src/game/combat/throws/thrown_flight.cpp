/*
 * Builds thrown items and moves them one time step at a time, from launch to the blast, area and
 * sounds that end them. A step hands the item's motion to the shared projectile integrator, tests
 * the path against the level and then against actors, and bounces, sticks or detonates the item.
 * The world is reached through the host's callbacks, while a list of events tells the caller what
 * happened. The item carries its state between steps, so its steps must run in order. Arithmetic
 * goes through checked operations that raise on bad values; plain arithmetic replaces them where
 * the result is provably the same.
 */
#include "thrown_flight.h"

#include <bit>
#include <cmath>
#include <stdexcept>

#include "console_int_float.h"
#include "guarded_frames.h"
#include "projectile_flight.h"
#include "weapon_hit_rules.h"
#include "world_los.h"
#include "zh_math.h"

namespace tovik {

namespace {

[[noreturn]] void thrown_fail(const char* message) {
    throw std::runtime_error(std::string("Thrown projectile: ") + message);
}

// Hands the slot back so that it can be checked and called in one expression; an empty one raises
// with the caller's text rather than std::bad_function_call.
template <class F>
const F& thrown_need(const F& slot, const char* missing) {
    if (!slot) thrown_fail(missing);
    return slot;
}

ThrownItemEvent thrown_event_of(std::int32_t kind) {
    ThrownItemEvent event;
    event.kind = kind;
    return event;
}

// Several fields change name on the way: sound_timer travels as age, done as at_rest, resting as
// frozen and launch_velocity as launch_step. take_integration_state must undo the same pairs, so a
// field added here belongs there too.
ProjectileState integration_state_of(const ThrownItem& item) {
    ProjectileState state;
    state.position = item.position;
    state.previous_position = item.previous_position;
    state.velocity = item.velocity;
    state.acceleration = item.acceleration;
    state.force = item.force;
    state.launch_step = item.launch_velocity;
    state.inverse_mass = item.inverse_mass;
    state.previous_dt = item.previous_dt;
    state.age = item.sound_timer;
    state.at_rest = item.done != 0;
    state.frozen = item.resting != 0;
    state.first_step = item.first_step != 0;
    return state;
}

// Overwrites previous_dt and first_step as well, so a caller that needs their old values must read
// them before this call.
void take_integration_state(ThrownItem& item, const ProjectileState& state) {
    item.position = state.position;
    item.previous_position = state.previous_position;
    item.velocity = state.velocity;
    item.acceleration = state.acceleration;
    item.force = state.force;
    item.launch_velocity = state.launch_step;
    item.inverse_mass = state.inverse_mass;
    item.previous_dt = state.previous_dt;
    item.sound_timer = state.age;
    item.done = state.at_rest ? 1 : 0;
    item.resting = state.frozen ? 1 : 0;
    item.first_step = state.first_step ? 1 : 0;
}

// previous + 0.9·(target − previous), all four components.
CombatPoint ninety_percent_toward(const CombatPoint& previous, const CombatPoint& target) {
    // From x = 10 toward x = 20 this gives 19, a little short of the target. Two points with w = 1
    // give a point with w = 1.
    return vec_add(previous, vec_scale(vec_sub(target, previous), 0.9f));
}

// Reflects the displacement at the surface: the tangential parts halve and
// the normal part reverses and halves.
CombatPoint bounce_displacement(const CombatPoint& d, const CombatPoint& n) {
    // The helper axis must not run along the normal, or the cross product would vanish and t1
    // could not be normalised. A floor normal (0, 0, 1) therefore takes the x axis and a wall
    // normal (1, 0, 0) the z axis.
    const CombatPoint axis =
        std::fabs(n[2]) <= 0.5f ? CombatPoint{0, 0, 1, 1} : CombatPoint{1, 0, 0, 1};
    const CombatPoint t1 = vec_normalize(vec_cross(n, axis));
    const CombatPoint t2 = vec_normalize(vec_cross(n, t1));
    const CombatPoint nn = vec_normalize(vec_cross(t1, t2));
    // Dot product with one axis of the surface basis; the axis counts as having w = 0, so d's w
    // adds nothing.
    const auto along = [&](const CombatPoint& t) {
        return thrown_add(thrown_add(thrown_add(thrown_mul(d[0], t[0]), thrown_mul(d[1], t[1])),
                                     thrown_mul(d[2], t[2])),
                          thrown_mul(d[3], 0.0f));
    };
    // Example: d = (2, 0, -4) on a floor with normal (0, 0, 1) has t1 = (0, 1, 0), t2 = (-1, 0, 0)
    // and nn = (0, 0, 1). The projections 0, -2 and -4 become 0, -1 and 2, which add up to the
    // displacement (1, 0, 2).
    const CombatPoint local{thrown_mul(along(t1), 0.5f), thrown_mul(along(t2), 0.5f),
                            thrown_mul(along(nn), -0.5f), thrown_mul(d[3], 1.0f)};
    constexpr CombatPoint kW{0, 0, 0, 1};
    CombatPoint r{};
    for (int i = 0; i < 4; ++i)
        r[i] = thrown_add(
            thrown_add(thrown_add(thrown_mul(local[0], t1[i]), thrown_mul(local[1], t2[i])),
                       thrown_mul(local[2], nn[i])),
            thrown_mul(local[3], kW[i]));
    return r;
}

}  // namespace

void thrown_float_nonfinite() {
    thrown_fail("nonfinite arithmetic");
}

void thrown_division_by_zero() {
    thrown_fail("division by zero");
}

// A std::logic_error, unlike the other failures here, so a handler for std::runtime_error does not
// catch it.
void ThrownItemEvents::overflow() {
    throw std::logic_error("Thrown projectile: a step raised more events than a step can");
}

// The limit is 2^31, beyond which the cast would be undefined; the negated test also refuses a
// NaN. -2^31 itself is refused although it would fit. The cast drops the fraction: 3.9 gives 3 and
// -3.9 gives -3.
std::int32_t thrown_float_to_int(float value) {
    const float v = thrown_float(value);
    if (!(std::fabs(v) < 2147483648.0f)) thrown_fail("value outside the integer range");
    return static_cast<std::int32_t>(v);
}

// Sets up an item at the launch matrix's fourth row. Velocity, force, launch velocity and previous
// position are not set here and keep the defaults of ThrownItem.
ThrownItem init_thrown_item(std::uint64_t key, std::int32_t launch_number,
                            const ObjectWeakHandle& owner, const CombatMatrix& launch_matrix,
                            const WeaponRecord& record, std::int32_t weapon_index,
                            const ThrownProjectileTuning& tuning) {
    ThrownItem item;
    item.key = key;
    item.launch_number = launch_number;
    item.weapon = weapon_index;
    item.position = launch_matrix[3];
    item.mass = 2.0f;
    item.inverse_mass = thrown_div(1.0f, item.mass);
    // An owner without a handle becomes the one null value, whatever its other fields held.
    item.owner = owner.handle == 0 ? kNullWeakHandle : owner;
    // Hold class 1 keeps the launch orientation and takes its second spin rate from the tuning.
    // Other classes start with level axes at the launch point, and of these only class 7 is given
    // a spin, about z.
    const std::uint8_t hold = weapon_record_u8(record, weapon_field::kHoldClass);
    if (hold == 1) {
        item.spin = {-1.0f, tuning.first, 3.0f, 0.0f};
        item.orientation = launch_matrix;
    } else {
        if (hold == 7) item.spin = {0.0f, 0.0f, 10.0f, 0.0f};
        item.orientation = {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                            CombatPoint{0, 0, 1, 0}, launch_matrix[3]};
    }
    // Makes the first step use its own dt as the previous one, as there is no earlier step to
    // compare with.
    item.first_step = 1;
    item.fuse = thrown_float(weapon_record_f32(record, 192));
    return item;
}

// Position-based integration: the last displacement, scaled to the new step length, plus force
// times dt squared over mass. With x going from 0 to 1, ratio 1, force 2, inverse mass 0.5 and dt
// 0.1, the next x is 1 + 1 + 0.01 = 2.01 and the velocity 1.01 / 0.1 = 10.1. Velocity is derived
// from positions, so changing it alone does not alter this path.
void advance_thrown_item(ThrownItem& item, float time_ratio, float dt_squared, float inverse_dt) {
    const CombatPoint t = vec_scale(vec_sub(item.position, item.previous_position), time_ratio);
    const CombatPoint u = vec_add(t, item.position);
    const CombatPoint g = vec_scale(item.force, thrown_mul(dt_squared, item.inverse_mass));
    const CombatPoint next = vec_add(g, u);
    item.previous_position = item.position;
    // w is set outright, so that a w in the force cannot leak into the point.
    item.position = {next[0], next[1], next[2], 1.0f};
    // Kept before the overwrite, because the acceleration is the change between the two
    // velocities.
    const CombatPoint old = item.velocity;
    item.velocity = vec_scale(vec_sub(item.position, item.previous_position), inverse_dt);
    item.acceleration = vec_scale(vec_sub(item.velocity, old), inverse_dt);
}

namespace {

// The turn of one spin step, a function of the three angles alone.
CombatMatrix spin_turn(float ax, float ay, float az) {
    // For row vectors the matrix is a turn about y, then x, then z. With ax = ay = 0 its first row
    // is (cos az, sin az, 0), so a quarter turn about z carries x to y.
    const float cx = zh_math::cosf(ax), sx = zh_math::sinf(ax);
    const float cy = zh_math::cosf(ay), sy = zh_math::sinf(ay);
    const float cz = zh_math::cosf(az), sz = zh_math::sinf(az);
    // Gathers the faults of all the operations, so that one check after the matrix is formed can
    // raise for the lot instead of a branch per operation.
    std::uint32_t bad = 0;
    const auto m = [&bad](float a, float b) { return thrown_flush(a * b, bad); };
    const auto add = [&bad](float a, float b) { return thrown_flush(a + b, bad); };
    const auto sub = [&bad](float a, float b) { return thrown_flush(a - b, bad); };
    const CombatMatrix turn{CombatPoint{sub(m(cz, cy), m(m(sz, sy), sx)),
                                        add(m(m(cz, sy), sx), m(sz, cy)), m(-cx, sy), 0.0f},
                            CombatPoint{m(-sz, cx), m(cz, cx), sx, 0.0f},
                            CombatPoint{add(m(m(sz, cy), sx), m(cz, sy)),
                                        sub(m(sz, sy), m(m(cz, cy), sx)), m(cx, cy), 0.0f},
                            CombatPoint{0.0f, 0.0f, 0.0f, 1.0f}};
    thrown_check_run(bad);
    return turn;
}

// The last turn formed on this thread, by the bit patterns of its angles:
// every item of a kind spins at the same rates, and the world steps them all
// with the frame's one time step, so a frame forms the same few turns over
// and over. The turn is a function of the patterns, so a kept one is the
// turn itself.
struct SpinTurnMemo {
    std::uint32_t x = 0, y = 0, z = 0;
    // Needed because the zero patterns above would match an item with no spin before any turn has
    // been formed.
    bool valid = false;
    bool moderate = false;  // every entry of the turn is moderate
    CombatMatrix turn{};
};

// Zero or between 2^-40 and 2^40 in magnitude: the magnitude's bits less
// those of 2^-40 fall below the span up to 2^40, or the value is zero.
[[gnu::always_inline]] inline std::uint32_t moderate(float value) {
    const std::uint32_t magnitude = std::bit_cast<std::uint32_t>(value) & 0x7FFFFFFFu;
    // Example: 1.0f is 0x3F800000 and leaves 0x14000000, inside the span. A magnitude below 2^-40
    // wraps round to a huge unsigned number and fails, as do 2^40 itself, infinity and NaN.
    return static_cast<std::uint32_t>(magnitude - 0x2B800000u < 0x28000000u) |
           static_cast<std::uint32_t>(magnitude == 0);
}

// 1 when the matrix's entries are all moderate: zero, or between 2^-40 and
// 2^40 in magnitude. A product of two moderate values is then zero or
// between 2^-80 and 2^80, so normal and a multiple of 2^-103; sums of such
// products are multiples of 2^-103 again (below 2^-80 a sum is exact, above
// it its last place is 2^-103 or coarser), so never denormal, and far from
// overflowing. A row vector of moderate values times a moderate matrix
// therefore meets no value that the checked arithmetic would change or
// refuse, and plain arithmetic gives its very result.
std::uint32_t moderate_matrix(const CombatMatrix& m) {
    std::uint32_t all = 1;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) all &= moderate(m[i][k]);
    return all;
}

// x, y and z (w is never computed with).
[[gnu::always_inline]] inline std::uint32_t moderate_xyz(const CombatPoint& v) {
    return moderate(v[0]) & moderate(v[1]) & moderate(v[2]);
}

// The reference points into this thread's single memo, so it holds only until the next call on the
// thread with other angles. Comparing patterns keeps 0.0 and -0.0 apart and needs no rule for NaN.
const SpinTurnMemo& memo_spin_turn(float ax, float ay, float az) {
    thread_local SpinTurnMemo memo;
    const std::uint32_t x = std::bit_cast<std::uint32_t>(ax);
    const std::uint32_t y = std::bit_cast<std::uint32_t>(ay);
    const std::uint32_t z = std::bit_cast<std::uint32_t>(az);
    if (!memo.valid || memo.x != x || memo.y != y || memo.z != z) {
        // Formed first: a failing turn leaves the memo as it was.
        const CombatMatrix turn = spin_turn(ax, ay, az);
        memo.turn = turn;
        memo.moderate = moderate_matrix(turn) != 0;
        memo.x = x;
        memo.y = y;
        memo.z = z;
        memo.valid = true;
    }
    return memo;
}

}  // namespace

// Turns the item about its own axes: the turn stands on the left of the current orientation. A z
// rate of 10 with dt = 0.1 gives an az of 1 for the step.
void spin_thrown_item(ThrownItem& item, float dt) {
    const float ax = thrown_mul(dt, item.spin[0]);
    const float ay = thrown_mul(dt, item.spin[1]);
    const float az = thrown_mul(dt, item.spin[2]);
    const SpinTurnMemo& memo = memo_spin_turn(ax, ay, az);
    const CombatMatrix& turn = memo.turn;
    CombatMatrix frame = item.orientation;
    // The turn's last row is (0, 0, 0, 1), so this row comes through the product unchanged and
    // orientation[3] becomes the current position. The end of a step reads its blast point from
    // there, which ties that point to the last spin.
    frame[3] = item.position;
    CombatMatrix turned;
    if (memo.moderate && moderate_matrix(frame) != 0) {
        // Plain arithmetic, in the order of the checked one.
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 4; ++k)
                turned[i][k] = ((turn[i][0] * frame[0][k] + turn[i][1] * frame[1][k]) +
                                turn[i][2] * frame[2][k]) +
                               turn[i][3] * frame[3][k];
    } else {
        // Taken when an entry of either matrix, the position included, lies outside the moderate
        // range; here a bad value raises before the item's orientation is replaced.
        std::uint32_t bad = 0;
        for (int i = 0; i < 4; ++i) turned[i] = thrown_transform_run(turn[i], frame, bad);
        thrown_check_run(bad);
    }
    item.orientation = turned;
}

// The thrower may go away during the flight, so it is looked up at each use instead of once at
// launch. A dead one turns into the null handle and the item goes on without an owner. An item
// with no owner never needs the host's check.
ObjectWeakHandle live_owner_handle(const ObjectWeakHandle& owner,
                                   const ThrownProjectileHost& host) {
    if (owner.handle == 0) return kNullWeakHandle;
    return thrown_need(host.handle_alive, "no weak-handle check")(owner) ? owner : kNullWeakHandle;
}

namespace {

// The same operations in plain arithmetic, for values that cannot meet a
// denormal or nonfinite result.
struct PlainThrownOps {
    static float add(float a, float b) { return a + b; }
    static float sub(float a, float b) { return a - b; }
    static float mul(float a, float b) { return a * b; }
    static float div(float a, float b) { return a / b; }
    static float value(float v) { return v; }
};

}  // namespace

CombatMatrix direction_frame(const CombatPoint& direction, const CombatPoint& origin) {
    // A moderate direction (see moderate_matrix) gives a horizontal row, a
    // squared length, its root and inverse and the normalised rows without a
    // value the checked arithmetic would change or refuse: the crosses with
    // the axes multiply by 0 and 1, a squared length lies between 2^-80 and
    // 3·2^80, and a normalised component between 2^-81 and 1. The up row is
    // a cross of the two normalised rows, safe when they are moderate as
    // well; otherwise the checked steps form the frame from the start.
    if (moderate_xyz(direction) != 0) {
        // The plain frame is a trial: its first two rows are known to be moderate only once they
        // exist, and if they are not, the frame is thrown away.
        const CombatMatrix frame = guarded_frame_along<PlainThrownOps>(direction, origin);
        if ((moderate_xyz(frame[0]) & moderate_xyz(frame[1])) != 0) return frame;
    }
    return guarded_frame_along<ThrownCheckedOps>(direction, origin);
}

// Tests the segment from origin to origin + displacement against the level; no hit gives nullopt.
std::optional<ProjectileLosHit> projectile_los_hit(const NpcLosWorld& world,
                                                   const CombatPoint& origin,
                                                   const CombatPoint& displacement) {
    WorldLosQuery query;
    query.from = origin;
    query.delta = displacement;
    query.required_material = 0x00;
    query.excluded_material = 0x10;
    const WorldLosHit hit = world_los_query(world, query);
    if (hit.hit == 0) return std::nullopt;
    // The owner of the hit geometry comes first, and the owner named by the hit itself is the
    // fallback. Both can be missing, so object may be 0 in a valid hit; step_thrown_projectile
    // refuses that for hold class 7.
    std::uint64_t object = 0;
    if (world.geometry_owner && hit.source.geometry != 0)
        object = world.geometry_owner(hit.source.geometry);
    if (object == 0) object = hit.source.owner;
    return ProjectileLosHit{hit.point, hit.normal, object};
}

// Runs in a fixed order: integrate, test the level, test actors, bounce or stick, spin, then
// decide whether the item ends. gravity is read and may be written back. A moving item needs a
// nonzero dt, because the step divides by it; a resting one does not. A failure raised part way
// leaves the item partly stepped.
ThrownItemStep step_thrown_projectile(ThrownItem& item, float dt, CombatPoint& gravity,
                                      const WeaponRecord& record, const ThrownProjectileHost& host,
                                      std::uint8_t scan_byte) {
    ThrownItemStep result;
    if (item.done != 0) return result;
    // Called for its check alone, so a refused dt raises before the item changes.
    thrown_float(dt);
    const std::uint8_t hold = weapon_record_u8(record, weapon_field::kHoldClass);
    // Mode 2 ends on contact and ignores the fuse; the others bounce or stick until the fuse runs
    // out.
    const std::uint8_t mode = weapon_record_u8(record, weapon_field::kLauncherClass);
    bool hit_this_step = false;
    bool has_impact = false;
    bool detonate = false;
    CombatPoint impact{};
    auto& events = result.events;

    // A resting item is neither moved, tested nor spun, but the fuse below still runs for it.
    if (item.resting != 0) {
        item.sound_timer = thrown_add(item.sound_timer, dt);
    } else {
        // Must be read before take_integration_state, which replaces both fields.
        const float history_dt = item.first_step != 0 ? dt : item.previous_dt;
        ProjectileStep input;
        input.dt = dt;
        input.gravity = gravity;
        input.gravity_scale = 2.0f;
        input.kind = hold;
        input.gravity_offset = 10.0f;
        const ProjectileStepResult integrated =
            integrate_projectile(integration_state_of(item), input);
        // A result without a displacement leaves no path to test, so it raises before any of it
        // reaches the item.
        if (integrated.status != 2 || !integrated.displacement)
            thrown_fail("integration did not reach the world query");
        take_integration_state(item, integrated.state);
        // The change goes to the caller's vector, so whatever is stepped with the same vector
        // afterwards sees it.
        if (integrated.kind7_gravity_z) gravity[2] = *integrated.kind7_gravity_z;
        CombatPoint d = *integrated.displacement;
        d[3] = 0.0f;
        const float dt_squared = thrown_mul(dt, dt);
        const float inverse_dt = thrown_div(1.0f, dt);
        // Scales the last displacement to this step's length: dt 0.02 after a step of 0.04 gives
        // 0.5, so the carried motion halves and the speed stays the same.
        const float ratio = thrown_div(dt, history_dt);

        // An item that has dropped this far is removed quietly: no blast, area or sound, and
        // result.ended is not set, although done stops later steps.
        if (item.previous_position[2] < -1000.0f) {
            events.push_back(thrown_event_of(thrown_event::kRemoval));
            ThrownItemEvent landed = thrown_event_of(thrown_event::kLanded);
            landed.amount = 5.0f;
            events.push_back(std::move(landed));
            item.done = 1;
            return result;
        }

        CombatPoint origin = item.previous_position;
        origin[3] = 1.0f;
        // Built in place: these two are raised on every moving step. The
        // query's point and vector are copied whole from whole vectors and
        // their w set there: a vector whose w was just written over is read
        // back slowly as a whole.
        ThrownItemEvent& query = events.emplace_back(
            thrown_event::kWorldQuery, item.previous_position, *integrated.displacement, item.key);
        query.point[3] = 1.0f;
        query.vector[3] = 0.0f;
        const std::optional<ProjectileLosHit> level_hit =
            thrown_need(host.projectile_los, "no LOS manager (004ea0b0)")(origin, d);

        bool after_hit = false;
        if (level_hit) {
            // Touching the level frees an item that had struck an actor, so later steps scan for
            // actors again.
            item.stuck = 0;
            impact = level_hit->point;
            has_impact = hit_this_step = true;
            if (hold == 7) {
                // The damage call below needs an object to act on.
                if (level_hit->object == 0)
                    thrown_fail("hold-7 hit without a hit object (the original dereferences it)");
                const ObjectWeakHandle owner = live_owner_handle(item.owner, host);
                const float damage = int_to_float_truncated(weapon_band_damage(record, 0.0f));
                const auto type =
                    static_cast<std::int8_t>(weapon_record_u8(record, weapon_field::kDamageType));
                ThrownItemEvent hit = thrown_event_of(thrown_event::kObjectHit);
                hit.object = level_hit->object;
                hit.other = owner.handle;
                hit.code = type;
                hit.amount = damage;
                events.push_back(std::move(hit));
                thrown_need(host.damage_object, "no static-object damage (+100)")(
                    level_hit->object, owner.handle, type, damage);
            }
            // Compares squares to avoid a root: a displacement of 0.15 gives 0.0225, below 0.04,
            // and the item rests. That takes effect from the next step; this one still runs its
            // bounce and spin.
            if (vec_length_squared(d) < thrown_mul(0.2f, 0.2f)) item.resting = 1;
            after_hit = true;
        } else if (item.stuck == 0) {
            const std::uint64_t shooter = live_owner_handle(item.owner, host).handle;
            const CombatMatrix frame = direction_frame(d, item.previous_position);
            const float length = thrown_float(std::sqrt(std::fabs(vec_length_squared(d))));
            // Every field named: a request left to its defaults is cleared
            // whole first, which costs a step more than filling it.
            BulletHitRequest scan{.shooter = shooter,
                                  .frame = frame,
                                  .target = 0,
                                  .hit = 0,
                                  .aim_view = scan_byte,
                                  .target_node = -1,
                                  .step = length,
                                  .record = &record,
                                  .traveled = 0.0f,
                                  .no_damage = static_cast<std::uint8_t>(hold != 7 ? 1 : 0),
                                  .penetration = 0,
                                  .hit_radius = 0.4f,
                                  .may_hit_actors = 1,
                                  .pellet = 1,
                                  .hit_code = 0,
                                  .hit_distance = 0.0f,
                                  .victim = 0,
                                  .hit_node = 0,
                                  .damage = 0.0f};
            events.emplace_back(thrown_event::kActorScan, scan.frame[3], {}, 0, 0,
                                hold != 7 ? 1 : 0, scan.step);
            // The answer comes back in the request itself, in hit_code and hit_distance.
            thrown_need(host.actor_scan, "no actor scan (0022ba30)")(scan);
            if (scan.hit_code != 0) {
                // done stops later steps only; the rest of this one still runs and can detonate
                // the item.
                if (hold == 7) item.done = 1;
                item.stuck = 1;
                // With both positions equal the next step has no motion to carry on, so the item
                // drops from here under gravity.
                item.previous_position = item.position;
                item.velocity = {};
                // The frame's y axis runs along the flight, so the hit distance is placed on y and
                // carried into the world.
                impact =
                    vec_transform(CombatPoint{0.0f, scan.hit_distance, 0.0f, 1.0f}, scan.frame);
                has_impact = hit_this_step = true;
                after_hit = true;
            } else {
                hit_this_step = false;
            }
        }

        // Leaves out the bounce and the spin, so orientation[3] keeps the place of the last spin.
        if (after_hit && mode == 2) {
            detonate = true;
        } else {
            if (after_hit) {
                // Takes an item that hit the level back to the start of its step. After an actor
                // hit the two positions are already equal and nothing moves.
                item.position = item.previous_position;
                if (item.stuck == 0) {
                    // level_hit is set whenever this is reached: a hit with stuck still 0 can only
                    // be a level hit, since the actor branch sets stuck.
                    const CombatPoint r = bounce_displacement(d, level_hit->normal);
                    // Rewrites the history so that the last displacement appears to be r; the
                    // advance then carries the item off the surface by r times the ratio, plus the
                    // force term.
                    item.previous_position = vec_sub(item.position, r);
                    advance_thrown_item(item, ratio, dt_squared, inverse_dt);
                    // Limits how often bounces are heard: at 0.3 on the timer a bounce is silent,
                    // at 0.6 it raises both events and restarts the timer.
                    if (item.sound_timer > 0.5f) {
                        ThrownItemEvent noise = thrown_event_of(thrown_event::kBounceNoise);
                        noise.object = item.key;
                        noise.code = 5;
                        noise.amount = 15.0f;
                        events.push_back(std::move(noise));
                        ThrownItemEvent sound = thrown_event_of(thrown_event::kBounceSound);
                        sound.object = item.key;
                        sound.name = weapon_record_string(record, weapon_field::kName, 16);
                        events.push_back(std::move(sound));
                        item.sound_timer = 0.0f;
                    }
                }
            }
            spin_thrown_item(item, dt);
        }
    }

    bool ends;
    if (mode == 2) {
        ends = detonate;
    } else {
        // Runs for resting and stuck items too. A fuse of 0.05 with dt 0.02 falls to 0.03, 0.01
        // and -0.01, ending the item on the third step.
        item.fuse = thrown_sub(item.fuse, dt);
        ends = item.fuse <= 0.0f;
    }
    if (!ends) return result;

    result.ended = 1;
    // After a fuse this is the current position, as the spin has just stored it. A contact hit
    // skipped its spin, so this is where the previous step left the item, or the launch point when
    // the hit comes in the first step.
    const CombatPoint blast_point = item.orientation[3];
    const ObjectWeakHandle owner = live_owner_handle(item.owner, host);
    const std::uint8_t type = weapon_record_u8(record, weapon_field::kDamageType);
    // Type 4 gets both this blast and the area further down; 2 and 13 get the blast alone, and 3
    // and 5 to 8 the area alone.
    if (type == 2 || type == 4 || type == 13) {
        // The fraction goes before the halving and the halving is in integers: 5.5 becomes 5 and,
        // for type 4, then 2.
        std::int32_t r1 =
            thrown_float_to_int(weapon_record_f32(record, weapon_field::kExplosionRadius));
        std::int32_t r2 =
            thrown_float_to_int(weapon_record_f32(record, weapon_field::kExplosionOuter));
        if (type == 4) {
            r1 /= 2;
            r2 /= 2;
        }
        ProjectileBlastCall call;
        call.owner = owner;
        call.damage = weapon_record_i32(record, weapon_field::kDamageMid);
        call.position = blast_point;
        call.blast_scale = 3.0f;
        call.radius_1 = int_to_float_truncated(r1);
        call.radius_2 = int_to_float_truncated(r2);
        ThrownItemEvent blast = thrown_event_of(thrown_event::kBlast);
        blast.point = blast_point;
        blast.vector = {3.0f, call.radius_1, call.radius_2, 0.0f};
        blast.object = owner.handle;
        blast.code = call.damage;
        events.push_back(std::move(blast));
        thrown_need(host.blast, "no explosion (0021a200)")(call);
        ThrownItemEvent notice = thrown_event_of(thrown_event::kBlastNotice);
        notice.point = blast_point;
        events.push_back(std::move(notice));
        // A negative id means there is no effect to show; the blast itself has already been made.
        const std::int32_t effect =
            thrown_need(host.effect_id, "no effect id lookup (00236f20)")(37);
        if (effect >= 0) {
            ThrownItemEvent shown = thrown_event_of(thrown_event::kBlastEffect);
            // Stops short of the struck surface, or uses the blast point when nothing was hit in
            // this step.
            shown.point =
                ninety_percent_toward(item.previous_position, has_impact ? impact : blast_point);
            shown.code = effect;
            shown.amount = 5.0f;
            events.push_back(std::move(shown));
        }
    }
    // Without a live thrower there is nobody to tell, so the event is left out.
    if (owner.handle != 0) {
        ThrownItemEvent told = thrown_event_of(thrown_event::kOwnerNotice);
        told.point = blast_point;
        told.object = owner.handle;
        told.code = 4;
        told.amount = weapon_record_f32(record, weapon_field::kImpactNoise);
        events.push_back(std::move(told));
    }
    if (type >= 3 && type <= 8) {
        ProjectileAreaCall call;
        call.owner = owner;
        call.weapon = item.weapon;
        call.point = blast_point;
        // Type 3 stays at the blast point at full size. The others move to just short of the
        // impact if something was hit in this step, and otherwise stay at the blast point too.
        if (type == 3) {
            call.full_size = 1;
        } else if (hit_this_step) {
            // The two flags are set together above, so this guards later changes to the hit
            // branches.
            if (!has_impact) thrown_fail("hit without an impact point");
            call.point = ninety_percent_toward(item.previous_position, impact);
        }
        ThrownItemEvent area = thrown_event_of(thrown_event::kArea);
        area.point = call.point;
        area.object = owner.handle;
        area.code = call.full_size;
        events.push_back(std::move(area));
        thrown_need(host.area, "no area object (0025a2d0)")(call);
    }
    const std::uint32_t impact_sound = weapon_record_u32(record, weapon_field::kImpactParticleId);
    // A field with every bit set means no sound.
    if (impact_sound != 0xFFFFFFFFu) {
        ThrownItemEvent sound = thrown_event_of(thrown_event::kImpactSound);
        sound.point = blast_point;
        sound.code = static_cast<std::int32_t>(impact_sound);
        events.push_back(std::move(sound));
    }
    ThrownItemEvent end_sound = thrown_event_of(thrown_event::kEndSound);
    end_sound.object = item.key;
    // The order matters: hold class 7 wins even when the weapon's class is 8. Class 8 takes the
    // name from its own record, and the rest share one fixed name.
    if (hold == 7)
        end_sound.name = "T_STAR_ROCK";
    else if (weapon_record_u8(record, weapon_field::kClass) == 8)
        end_sound.name = weapon_record_string(record, weapon_field::kFireSound, 16);
    else
        end_sound.name = "G_GREN_EXP";
    events.push_back(std::move(end_sound));
    events.push_back(thrown_event_of(thrown_event::kRemoval));
    ThrownItemEvent landed = thrown_event_of(thrown_event::kLanded);
    landed.amount = 5.0f;
    events.push_back(std::move(landed));
    // Set last, after every callback has returned; from now on a step on this item returns at once
    // with no events.
    item.done = 1;
    return result;
}

}  // namespace tovik
