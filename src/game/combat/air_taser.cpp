/*
 * Runs a wired dart from the shot to the rewind as a state machine: idle, flying, attached if it
 * takes hold, retracting, and idle again. fire_air_taser starts it from idle, update_air_taser
 * then advances the current state, and release_air_taser leads from flight or hold into the
 * rewind. The wire is a node list with the gun at its front and the dart at its back: flight
 * appends nodes, the hold moves them with springs, and the rewind removes them from the back.
 * Hits, cuts and the range limit are judged only where owner.simulated is set.
 */
#include "air_taser.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "aim_arithmetic.h"
#include "console_float.h"
#include "console_int_float.h"
#include "guarded_float.h"
#include "guarded_frames.h"
#include "player_targeting.h"
#include "zh_math.h"

namespace tovik {
namespace {

constexpr std::string_view kTaserPrefix = "Air taser: ";
constexpr float kDartSpeed = 100.0f;
constexpr float kSteerWindow = 0.5f;
constexpr float kSteerStep = 0.03f;
// Outer radius of the glow at launch; the flicker of a held dart widens it to 10.
constexpr float kGlowRadius = 5.0f;
constexpr float kFlickerRadius = 10.0f;
constexpr float kTaserLargest = 3.4028235e38f;

[[noreturn]] void taser_fail(std::string_view text) {
    throw std::runtime_error(std::string(kTaserPrefix) + std::string(text));
}

// An infinity or NaN ends the call with an exception rather than spreading on into the frames and
// wire nodes.
float taser_checked(float value) {
    if (!std::isfinite(value)) taser_fail("value not finite");
    return value;
}

using TF = GuardedFloat<taser_checked>;

// A callback is checked when a step needs it, so a host may leave out those that its path does not
// reach.
template <class Member>
const Member& taser_need(const Member& member, std::string_view name) {
    if (!member) taser_fail(std::string(name) + " is not hosted");
    return member;
}

LevelLights& taser_pool(const AirTaserHost& host) {
    if (host.pool == nullptr) taser_fail("the light manager 00535d20 is not hosted");
    return *host.pool;
}

LevelLight& taser_light(const AirTaserState& state, const AirTaserHost& host) {
    return point_light(taser_pool(host), state.light.index, kTaserPrefix);
}

CombatPoint taser_difference(const CombatPoint& a, const CombatPoint& b) {
    return {TF::sub(a[0], b[0]), TF::sub(a[1], b[1]), TF::sub(a[2], b[2]), TF::sub(a[3], b[3])};
}

CombatPoint taser_apply(const CombatPoint& v, const CombatMatrix& m) {
    return guarded_row_times<TF>(v, m);
}

float taser_length3(const CombatPoint& v) {
    return TF::value(std::sqrt(guarded_length_squared<TF>(v)));
}

CombatMatrix taser_inverse(const CombatMatrix& frame) {
    Matrix16 flat{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) flat[r * 4 + c] = frame[r][c];
    const Matrix16 inverse = rigid_inverse(flat);
    CombatMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = inverse[r * 4 + c];
    return out;
}

float taser_int_float(std::int32_t value) {
    return int_to_float_truncated(value);
}

// The console's truncating conversion, refused beyond the int range.
std::int32_t taser_truncate(float value) {
    // The test is negated so that NaN is refused as well; casting a float outside the int range is
    // undefined in C++.
    if (!(std::fabs(value) < 2147483648.0f)) taser_fail("cvt.w.s outside the int range");
    return static_cast<std::int32_t>(value);
}

CombatPoint taser_muzzle(const AirTaserHost& host) {
    return taser_need(host.weapon_frame, "the controller's vcall +64")(false)[3];
}

WireNode taser_node_at(const CombatPoint& world) {
    WireNode node;
    node.world = world;
    return node;
}

void taser_claim_glow(AirTaserState& state, const AirTaserHost& host) {
    // A light that is still held is kept, so one dart does not take a second one from the pool.
    if (state.light.claimed) return;
    LevelLights& pool = taser_pool(host);
    const std::optional<std::uint64_t> index = claim_point_light(pool);
    if (!index) return;  // a full pool only means no glow
    state.light = {*index, true};
    LevelLight& record = point_light(pool, *index, kTaserPrefix);
    record.class_code = kPointLightType;
    record.value = 0.0f;
    record.enabled = 0;
    record.flags = 3;
    record.type = 4;
    set_light_colour(record, {0.0f, 0.0f, 0.0f, 0.0f});
    // Reads the newest node, so the wire must already hold the muzzle node; launch_air_taser adds
    // it before calling here.
    record.position = state.wire.back().world;
    set_light_inner_radius(record, 0.0f);
    set_light_outer_radius(record, kGlowRadius);
    // A finite placeholder while the colour is black, when 1 over the squared colour length would
    // divide by zero.
    record.inverse_intensity = kTaserLargest;
    const CombatPoint colour{0.5f, 0.5f, 1.0f, 0.0f};
    set_light_colour(record, colour);
    // For the colour 0.5, 0.5, 1 the squares sum to 1.5, which stores about 0.667.
    record.inverse_intensity =
        TF::div(1.0f, TF::add(TF::add(TF::mul(colour[0], colour[0]), TF::mul(colour[1], colour[1])),
                              TF::mul(colour[2], colour[2])));
    pool.lights_changed = true;
    light_point_light(pool, record);
}

// Rows 0 to 2 turned by the pitch a and the yaw c of one frame's steering.
void taser_steer(CombatMatrix& frame, float a, float c) {
    const float sa = TF::value(zh_math::sinf(a)), ca = TF::value(zh_math::cosf(a));
    const float sc = TF::value(zh_math::sinf(c)), cc = TF::value(zh_math::cosf(c));
    // Each new row mixes old rows, so the old frame is copied first; row 1 would otherwise read a
    // row 0 that is already turned.
    const CombatMatrix base = frame;
    const float k01 = TF::mul(ca, sc), k02 = TF::mul(sa, sc);
    const float k11 = TF::mul(ca, cc), k12 = TF::mul(sa, cc);
    const float k10 = TF::sub(0.0f, sc), k21 = TF::sub(0.0f, sa);
    // Row 3 is left alone, so the dart turns on the spot. A small positive pitch tips row 1, the
    // flight direction, toward row 2, and a small positive yaw tips it away from row 0; two zero
    // angles change nothing.
    for (std::size_t k = 0; k < 4; ++k) {
        frame[0][k] = TF::add(TF::add(TF::mul(cc, base[0][k]), TF::mul(k01, base[1][k])),
                              TF::mul(k02, base[2][k]));
        frame[1][k] = TF::add(TF::add(TF::mul(k10, base[0][k]), TF::mul(k11, base[1][k])),
                              TF::mul(k12, base[2][k]));
        frame[2][k] = TF::add(TF::mul(k21, base[1][k]), TF::mul(ca, base[2][k]));
    }
}

float taser_clamp_step(float angle) {
    // The limit holds per update and is not scaled by dt: an angle of 0.2 becomes 0.03, while
    // -0.01 passes unchanged.
    return angle < -kSteerStep ? -kSteerStep : (angle > kSteerStep ? kSteerStep : angle);
}

// Whether a struck object lets the dart go rather than take it.
bool taser_refused(const AirTaserState& state, std::uint64_t victim,
                   const AirTaserObjectFacts& facts, const AirTaserOwner& owner,
                   const AirTaserHost& host) {
    const std::optional<bool> player =
        taser_need(host.is_player, "the hit object's controller vcall +54")(victim);
    // A controller callback that answers with no value counts as not a player.
    if (player.value_or(false)) return true;
    // The wire test stands last, so the line-of-sight call is made only when the plain facts would
    // let the dart take hold.
    return facts.action_state == 2 || facts.action_state == 26 || facts.invulnerable != 0 ||
           facts.immune != 0 || taser_wire_cut(state, owner, host);
}

void taser_flight(AirTaserState& state, float dt, const AirTaserOwner& owner,
                  const AirTaserHost& host) {
    // Without owner.simulated the dart still flies, steers and grows its wire here, but no cut,
    // hit or range limit ends the flight.
    if (owner.simulated != 0 && taser_wire_cut(state, owner, host)) {
        release_air_taser(state, owner, host);
        return;
    }
    // Homing stays off for the rest of the flight once the target is lost. The last target point
    // is kept, and the steering below goes on using it.
    if (taser_target(state, host) == 0) state.no_homing = 1;
    if (state.no_homing == 0)
        state.target_point =
            taser_need(host.target_node, "the target's vcall +c0")(state.target, state.target_node);

    const FrameBearing bearing = bearing_in_frame(state.dart_frame, state.target_point);
    // Beyond half a radian on either axis the previous steering stays in force, so a dart that has
    // passed its target goes on with its last turn.
    if (std::fabs(bearing.pitch) <= kSteerWindow && std::fabs(bearing.yaw) <= kSteerWindow)
        state.steering = {taser_clamp_step(bearing.pitch), 0.0f, taser_clamp_step(bearing.yaw),
                          0.0f};
    taser_steer(state.dart_frame, state.steering[0], state.steering[2]);

    // A dt of 0.02 moves the dart 2 units. A hit shortens the step to the hit distance, so the
    // wire ends there.
    float step = TF::mul(kDartSpeed, dt);
    BulletHitRequest scan;
    if (owner.simulated != 0) {
        scan = probe_scan_request(owner.handle, state.dart_frame, step, owner.record, 0.2f);
        taser_need(host.scan, "0022ba30")(scan);
        if (scan.hit_code != 0) step = scan.hit_distance;
    }

    state.distance_flown = TF::add(state.distance_flown, step);
    // Two nodes are added per update, one halfway and one at the end of the step. Both must be
    // computed before dart_frame moves to the new end, or the step would be applied twice.
    state.wire.push_back(
        taser_node_at(taser_apply({0.0f, TF::div(step, 2.0f), 0.0f, 1.0f}, state.dart_frame)));
    state.wire.push_back(taser_node_at(taser_apply({0.0f, step, 0.0f, 1.0f}, state.dart_frame)));
    state.dart_frame[3] = state.wire.back().world;
    taser_need(host.move_effect, "003a2400")(state.dart_object, state.dart_frame, dt);

    if (owner.simulated != 0 && scan.hit_code != 0 && scan.victim != 0) {
        // The target is cleared before the hit is judged, so a release on this path sends no
        // effect, stun or damage to the object that was aimed at. An attachment sets the target
        // afresh.
        state.target = 0;
        state.target_identity = -1;
        const std::uint8_t life =
            taser_need(host.life_state, "the hit object's vcall +108")(scan.victim);
        const AirTaserObjectFacts facts =
            taser_need(host.object_facts, "the object fields")(scan.victim);
        // Life states 2 and 3, objects that are not actors and refused victims end the shot with
        // nothing done to them.
        if (life == 2 || life == 3 || facts.is_actor == 0 ||
            taser_refused(state, scan.victim, facts, owner, host)) {
            release_air_taser(state, owner, host);
        } else if (scan.hit_code == 3 && facts.flak != 0) {
            // Hit code 3 on a victim with flak set uses up the shot: the flak callback runs and no
            // stun follows.
            taser_need(host.flak, "00242fa0")(scan.victim);
            release_air_taser(state, owner, host);
        } else {
            attach_air_taser(state, scan.victim, scan.hit_node, owner, host);
        }
    }

    // The gun may have moved since the last update, so the front node is pinned to it again before
    // smoothing. The nodes appended above guarantee that there is a front.
    state.wire.front().world = taser_muzzle(host);
    if (state.light.claimed)
        move_point_light(taser_pool(host), taser_light(state, host), state.dart_frame[3],
                         LightMoveRule::kAirTaser, kTaserPrefix);
    smooth_taser_wire(state, 1.0f, true);

    // The state is tested again because a hit above may already have attached or released the
    // dart, and the range limit must not then release it as well.
    if (owner.simulated != 0 && state.state == kTaserFlying &&
        taser_int_float(static_cast<std::int32_t>(owner.max_range)) < state.distance_flown) {
        state.target = 0;
        state.target_identity = -1;
        release_air_taser(state, owner, host);
    }
}

// Struck bones by the order of the actor's nodes.
constexpr std::array<std::uint32_t, 21> kTaserBoneNodes = {0,  2,  5, 9, 14, 8,  13, 17, 19, 10, 15,
                                                           18, 20, 1, 4, 7,  12, 3,  6,  11, 16};

std::uint32_t taser_bone_node(std::int32_t bone) {
    // Callers filter out negative bones, which mean that no bone was struck; one that gets this
    // far throws instead of reading outside the table.
    if (bone < 0 || bone > 20) taser_fail("bone outside the node table 0049d020");
    return kTaserBoneNodes[static_cast<std::size_t>(bone)];
}

// Every node's world position from its local one in the wire frame.
void taser_wire_to_world(AirTaserState& state) {
    for (WireNode& node : state.wire) node.world = taser_apply(node.local, state.dart_frame);
}

void taser_sparks(AirTaserState& state, float dt, const CombatMatrix& weapon,
                  const AirTaserHost& host) {
    // Spark positions count wire nodes, not distance, so a spark passes 13 nodes per unit of dt
    // however far apart they lie.
    const float travel = TF::mul(13.0f, dt);
    const float end = taser_int_float(static_cast<std::int32_t>(state.wire.size()) - 1);
    for (std::size_t i = 0; i < state.sparks.size();) {
        TaserSpark& spark = state.sparks[i];
        spark.position = TF::add(spark.position, travel);
        if (!(spark.position < end)) {
            taser_need(host.destroy_effect, "003a2ba0")(spark.object, kTaserSparkRanOff);
            // Erasing moves the next spark into slot i, so the index must not advance on this
            // branch.
            state.sparks.erase(state.sparks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Position 4.25 lies between nodes 4 and 5: j is 4, k is 5, f is 0.25, and the point takes
        // a quarter of node 5 and three quarters of node 4.
        const std::int32_t j = taser_truncate(spark.position);
        const std::int32_t k = taser_truncate(TF::add(spark.position, 1.0f));
        const float f = TF::sub(spark.position, taser_int_float(j));
        // The position is below the last index here, but adding 1 could round up to the wire's
        // size, and that index must not be read.
        if (j < 0 || k >= static_cast<std::int32_t>(state.wire.size()))
            taser_fail("spark position outside the wire");
        const CombatPoint& after = state.wire[static_cast<std::size_t>(k)].world;
        const CombatPoint& before = state.wire[static_cast<std::size_t>(j)].world;
        const float rest = TF::sub(1.0f, f);
        CombatPoint point{};
        for (std::size_t c = 0; c < 4; ++c)
            point[c] = TF::add(TF::mul(f, after[c]), TF::mul(rest, before[c]));
        spark.frame = {weapon[0], weapon[1], weapon[2], point};
        taser_need(host.move_effect, "003a2400")(spark.object, spark.frame, dt);
        ++i;
    }
}

void taser_flicker(AirTaserState& state, const AirTaserHost& host) {
    // Drawn before the light is tested, so the number of random draws does not depend on whether
    // the pool had room.
    const float m = taser_random01(host);
    if (!state.light.claimed) return;
    LevelLight& record = taser_light(state, host);
    set_light_outer_radius(record, kFlickerRadius);
    set_light_colour(record, {m, m, 1.0f, 0.0f});
    // The fixed blue of 1 keeps this sum at 1 or more, so the division does not meet zero; an m of
    // 0.5 gives 1.5.
    const float squared = TF::add(TF::add(TF::mul(m, m), TF::mul(m, m)), 1.0f);
    record.inverse_intensity = TF::div(1.0f, squared);
}

void taser_shock(AirTaserState& state, const AirTaserHost& host) {
    const auto& sound = taser_need(host.sound_on, "0020f990");
    sound(kTaserShockStartSound, state.target);
    sound(kTaserShockSound, state.target);
    const CombatPoint at = taser_need(host.node_world_position, "00132910")(state.target, 0);
    taser_need(host.burn, "00232120")({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, at}});
    taser_need(host.effect, "00185d40")(state.target, 0, 1, 1.0f);
    // Stops the hold from shocking again and makes a later release choose the heavy damage.
    state.shocked = 1;
}

}  // namespace

bool fire_air_taser(AirTaserState& state, std::uint64_t target, bool free_aim,
                    std::uint32_t target_node, const AirTaserOwner& owner,
                    const AirTaserHost& host) {
    // A dart that is flying, holding or rewinding blocks a new shot, and false tells the caller
    // that nothing was launched.
    if (state.state != kTaserIdle) return false;
    CombatPoint point{};
    if (target != 0 && !free_aim) {
        point = taser_need(host.target_node, "the target's vcall +c0")(target, target_node);
    } else {
        const float distance = free_aim
                                   ? taser_need(host.aim_range, "the aim range (inventory +f4)")()
                                   : taser_int_float(static_cast<std::int32_t>(owner.max_range));
        // With free aim or no target, the point lies straight ahead along row 1 of the weapon
        // frame, at the aim range or the maximum range.
        point = taser_apply({0.0f, distance, 0.0f, 1.0f},
                            taser_need(host.weapon_frame, "the controller's vcall +64")(free_aim));
    }
    launch_air_taser(state, target, free_aim, target_node, point, owner, host);
    // The message carries the same point the launch used. Unlike the other callbacks, send may be
    // empty, and is then skipped.
    if (owner.simulated != 0 && host.send)
        host.send(kTaserSendFire, target, free_aim, static_cast<std::int32_t>(target_node), point);
    return true;
}

// Starts a flight toward a ready point without testing for idle; fire_air_taser makes that test
// before it calls here.
void launch_air_taser(AirTaserState& state, std::uint64_t target, bool free_aim,
                      std::uint32_t target_node, const CombatPoint& target_point,
                      const AirTaserOwner& owner, const AirTaserHost& host) {
    (void)owner;
    state.state = kTaserFlying;
    state.target_point = target_point;
    state.steering = {};

    const CombatMatrix weapon = taser_need(host.weapon_frame, "the controller's vcall +64")(false);
    const CombatPoint& muzzle = weapon[3];
    CombatPoint d = taser_difference(target_point, muzzle);
    // Aimed a little high, as a dart drops: a quarter of the distance at
    // most, less for near targets.
    const float length = taser_length3(d);
    // The two lifts meet at 62.5 units. At 10 units the near one is 0.4 against 2.5, and at 100
    // units it is 40 against 25; the smaller is used.
    const float near = TF::mul(0.004f, TF::mul(length, length));
    const float far = TF::mul(0.25f, length);
    d[2] = TF::add(d[2], near < far ? near : far);
    state.dart_frame = guarded_frame_along<TF>(d, muzzle);

    taser_need(host.sound_at, "0020f860")(kTaserFireSound, muzzle);
    state.wire.clear();
    state.wire.push_back(taser_node_at(muzzle));
    state.distance_flown = 0.0f;

    state.target = 0;
    state.target_identity = -1;
    // Only an actor becomes the target; any other object is flown at through target_point alone.
    // The identity is kept beside the handle so that taser_target can check the pair later.
    if (target != 0) {
        const AirTaserObjectFacts facts =
            taser_need(host.object_facts, "the object fields")(target);
        if (facts.is_actor != 0) {
            state.target = target;
            state.target_identity = facts.identity;
        }
    }
    state.target_node = target_node;
    // Must follow the target fields, because taser_target reads them.
    state.no_homing = free_aim || taser_target(state, host) == 0 ? 1 : 0;

    taser_claim_glow(state, host);
    state.dart_object =
        taser_need(host.create_effect, "0036b180 / 003a2dd0")(kTaserDartEffect, state.dart_frame);
}

void update_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                      const AirTaserHost& host) {
    // One state runs per call, so a dart that attaches during its flight step is first held on the
    // next update.
    switch (state.state) {
        case kTaserFlying:
            taser_flight(state, dt, owner, host);
            break;
        case kTaserAttached:
            hold_air_taser(state, dt, owner, host);
            break;
        case kTaserRetracting:
            retract_air_taser(state, dt, owner, host);
            break;
        default:
            break;
    }
}

// Returns the stored handle only while the host confirms that its identity still matches, and 0
// otherwise. The state itself is not changed, so release_air_taser can still see the raw handle.
std::uint64_t taser_target(const AirTaserState& state, const AirTaserHost& host) {
    if (state.target == 0) return 0;
    return taser_need(host.identity_matches, "00174080")(state.target, state.target_identity)
               ? state.target
               : 0;
}

bool taser_wire_cut(const AirTaserState& state, const AirTaserOwner& owner,
                    const AirTaserHost& host) {
    // Fewer than two nodes make no line to test, so such a wire counts as whole.
    if (state.wire.size() < 2) return false;
    const CombatPoint& first = state.wire.front().world;
    const CombatPoint& last = state.wire.back().world;
    // Just the straight line between the two ends is tested; the nodes between them may sag or
    // sway without cutting the wire.
    const CombatPoint along = taser_difference(last, first);
    const float length = taser_length3(along);
    // From two units behind the gun, so that a wall at the muzzle counts.
    CombatPoint start{};
    for (std::size_t k = 0; k < 3; ++k)
        start[k] = TF::sub(first[k], TF::mul(2.0f, TF::div(along[k], length)));
    start[3] = 1.0f;
    CombatPoint delta{};
    // Measured from the moved start, so a 10-unit wire is tested over 12 units.
    for (std::size_t k = 0; k < 3; ++k) delta[k] = TF::sub(last[k], start[k]);
    delta[3] = 0.0f;
    return taser_need(host.los_blocked, "the LOS service 004ea0b0")(start, delta, owner.handle);
}

void smooth_taser_wire(AirTaserState& state, float strength, bool tapered) {
    std::int32_t n = static_cast<std::int32_t>(state.wire.size()) - 1;
    // Tapering limits the work to the half nearest the gun: 21 nodes give 20, then 10, so nodes 1
    // to 9 move.
    if (tapered) n = taser_truncate(TF::div(taser_int_float(n), 2.0f));
    // Leaves when there is no inner node to move. The rewind also comes here with an empty wire,
    // where n starts at -1.
    if (n < 2) return;
    const float base = TF::mul(0.99f, strength);
    const float span = taser_int_float(n - 1);
    // Nodes change in place from the gun outward, so each one sees its predecessor already
    // smoothed. Nodes 0 and n stay where they are.
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        const CombatPoint& before = state.wire[static_cast<std::size_t>(i - 1)].world;
        const CombatPoint& after = state.wire[static_cast<std::size_t>(i + 1)].world;
        CombatPoint& node = state.wire[static_cast<std::size_t>(i)].world;
        float g = base;
        // With n at 10 the weight falls from 9/9 at node 1 to 1/9 at node 9, fading out toward the
        // middle of the wire.
        if (tapered) g = TF::mul(g, TF::div(taser_int_float(n - i), span));
        const float rest = TF::sub(1.0f, g);
        for (std::size_t k = 0; k < 3; ++k) {
            const float middle = TF::div(TF::add(before[k], after[k]), 2.0f);
            node[k] = TF::add(TF::mul(g, middle), TF::mul(rest, node[k]));
        }
    }
}

// Pins the first node to the muzzle and aims dart_frame from there at the last node, so local axis
// 1 runs along the wire and axes 0 and 2 measure the offset from it. The wire must not be empty.
void taser_wire_frame(AirTaserState& state, const CombatPoint& muzzle) {
    state.wire.front().world = muzzle;
    state.dart_frame =
        guarded_frame_along<TF>(taser_difference(state.wire.back().world, muzzle), muzzle);
}

void taser_wire_to_local(AirTaserState& state, const CombatPoint& muzzle) {
    // The frame must be rebuilt before it is inverted; taser_wire_to_world later goes back through
    // the same dart_frame.
    taser_wire_frame(state, muzzle);
    const CombatMatrix inverse = taser_inverse(state.dart_frame);
    for (WireNode& node : state.wire) node.local = taser_apply(node.world, inverse);
}

void attach_air_taser(AirTaserState& state, std::uint64_t actor, std::int32_t bone,
                      const AirTaserOwner& owner, const AirTaserHost& host) {
    CombatPoint offset{};
    if (bone >= 0) {
        const auto& node_matrix = taser_need(host.node_matrix, "00133ed0");
        const CombatMatrix bone_frame = node_matrix(actor, taser_bone_node(bone));
        // Stores the dart's place in the struck bone's own space, so the hold can carry the wire's
        // end along as the bone moves.
        offset = taser_apply(state.dart_frame[3], taser_inverse(bone_frame));
    }
    // A dart without homing skips this camera, while a release from the hold calls release_camera
    // in both cases.
    if (state.no_homing == 0) taser_need(host.takedown_camera, "00131540")(actor, owner.handle);
    taser_need(host.stun_action, "the stun action")(actor, 1);
    if (owner.simulated != 0 && host.send) host.send(kTaserSendAttach, actor, false, bone, offset);
    begin_taser_attachment(state, actor, bone, offset, owner, host);
}

// Sets up the hold alone; the stun action and the message are made by attach_air_taser. The time
// and both flags start over here, because the release reads the flags to choose the damage.
void begin_taser_attachment(AirTaserState& state, std::uint64_t actor, std::int32_t bone,
                            const CombatPoint& offset, const AirTaserOwner& owner,
                            const AirTaserHost& host) {
    state.state = kTaserAttached;
    state.time_attached = 0.0f;
    state.shocked = 0;
    state.warned = 0;
    state.target = actor;
    state.target_identity =
        actor != 0 ? taser_need(host.object_facts, "the object fields")(actor).identity : -1;
    state.spark_timer = 10000.0f;  // the first spark leaves on the first held frame
    state.attach_bone = bone;
    state.attach_offset = offset;
    taser_need(host.effect, "00185d40")(actor, 2, 1, 1.0f);
    taser_need(host.sound_on, "0020f990")(kTaserHumSound, actor);
    const CombatPoint at = taser_need(host.root_position, "001ae3a0 / 001a91a0")(actor);
    taser_need(host.noise, "0016b420")(owner.noise_id, at, owner.noise_radius);
}

void hold_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                    const AirTaserHost& host) {
    // A lost target, a cut wire or an empty wire ends the hold. The last test also protects the
    // front and back accesses that follow.
    if (taser_target(state, host) == 0 ||
        (owner.simulated != 0 && taser_wire_cut(state, owner, host)) || state.wire.empty()) {
        release_air_taser(state, owner, host);
        return;
    }
    // The last node must sit on the moving bone before the local positions are built, because the
    // wire's frame is aimed at that node.
    if (state.attach_bone >= 0) {
        const std::uint64_t actor =
            taser_need(host.identity_matches, "00174080")(state.target, state.target_identity)
                ? state.target
                : 0;
        const auto& node_matrix = taser_need(host.node_matrix, "00133ed0");
        state.wire.back().world = taser_apply(
            state.attach_offset, node_matrix(actor, taser_bone_node(state.attach_bone)));
    }
    const CombatMatrix weapon = taser_need(host.weapon_frame, "the controller's vcall +64")(false);
    taser_wire_to_local(state, weapon[3]);
    taser_wire_springs(state, true, dt);
    // Node 0 is left out because it belongs to the gun.
    for (std::size_t i = 1; i < state.wire.size(); ++i) {
        WireNode& node = state.wire[i];
        for (std::size_t k = 0; k < 4; ++k)
            node.local[k] = TF::add(node.local[k], TF::mul(dt, node.velocity[k]));
    }
    // World positions have not changed since the conversion to local, so this yields the same
    // frame and the way back matches the way in.
    taser_wire_frame(state, weapon[3]);
    taser_wire_to_world(state);
    smooth_taser_wire(state, 0.7f, false);
    taser_flicker(state, host);

    state.time_attached = TF::add(state.time_attached, dt);
    state.spark_timer = TF::add(state.spark_timer, dt);
    taser_sparks(state, dt, weapon, host);
    // Older sparks have already moved above, so a new one stays at the weapon until the next
    // update.
    if (state.spark_timer > 0.6f) {
        state.spark_timer = 0.0f;
        TaserSpark spark;
        spark.object =
            taser_need(host.create_effect, "0036b180 / 003a2dd0")(kTaserSparkEffect, weapon);
        spark.frame = weapon;
        state.sparks.push_back(spark);
    }

    if (state.shocked != 0) return;
    // Up to 2 nothing is marked, above 2 the warning is set, and beyond 3 the shock follows once.
    if (state.time_attached <= 3.0f) {
        if (state.time_attached > 2.0f) state.warned = 1;
        return;
    }
    taser_shock(state, host);
}

void release_air_taser(AirTaserState& state, const AirTaserOwner& owner, const AirTaserHost& host) {
    if (state.state == kTaserIdle) return;
    if (owner.simulated != 0 && host.send) host.send(kTaserSendRelease, 0, false, 0, {});
    // Both effects and both sounds are ended whether or not the shock ever began. A cleared target
    // skips this block, as after a miss.
    if (state.target != 0) {
        const auto& effect = taser_need(host.effect, "00185d40");
        effect(state.target, 2, 0, 1.0f);
        effect(state.target, 1, 0, 1.0f);
        taser_need(host.stun_action, "the stun action")(state.target, 0);
        const auto& stop = taser_need(host.sound_stop, "0020eba0");
        stop(kTaserHumSound, state.target);
        stop(kTaserShockSound, state.target);
    }

    const auto& destroy = taser_need(host.destroy_effect, "003a2ba0");
    for (const TaserSpark& spark : state.sparks) destroy(spark.object, kTaserSparkReleased);
    state.sparks.clear();
    // Zeroing the handle keeps a later release from destroying the same effect again.
    if (state.dart_object != 0) {
        destroy(state.dart_object, kTaserDartReleased);
        state.dart_object = 0;
    }
    if (state.light.claimed) release_point_light(taser_pool(host), state.light, true, kTaserPrefix);

    // The old state is still in place here and tells a held victim from a missed shot, so it may
    // change only after this block.
    if (state.state == kTaserAttached) {
        taser_need(host.release_camera, "00131510")();
        if (state.target != 0) {
            const auto& damage = taser_need(host.damage, "the victim's vcall +100");
            // The shock is tested first because the warning flag is still set by then. Letting go
            // at 3.5 deals 10000, at 2.5 counts as a knockout, and at 1 does no damage.
            if (state.shocked != 0) {
                damage(state.target, owner.handle, 1, 4, 10000.0f);
            } else if (state.warned != 0) {
                // A knockout counts for the player who held on past the warning.
                if (owner.simulated != 0 &&
                    taser_need(host.is_player, "the owner's controller vcall +54")(owner.handle)
                        .value_or(false))
                    taser_need(host.count_knockout, "00333f10")();
                damage(state.target, owner.handle, 1, 7, 0.0f);
            }
        }
    }

    state.state = kTaserRetracting;
    state.sway_step = TF::add(5.0f, TF::mul(5.0f, taser_random01(host)));
    // The two sway amounts share a total of 6: a draw of 0.25 gives 1.5 and 4.5. The two draws
    // below then choose their signs separately.
    state.sway_x = TF::mul(6.0f, taser_random01(host));
    state.sway_z = TF::sub(6.0f, state.sway_x);
    const auto& random = taser_need(host.random, "00127dd0");
    if ((random() & 1u) != 0) state.sway_x = TF::sub(0.0f, state.sway_x);
    if ((random() & 1u) != 0) state.sway_z = TF::sub(0.0f, state.sway_z);

    // The noise comes from the dart's end of the wire; a wire of fewer than two nodes makes none.
    if (state.wire.size() >= 2)
        taser_need(host.noise, "0016b420")(owner.noise_id, state.wire.back().world,
                                           owner.noise_radius);
}

void retract_air_taser(AirTaserState& state, float dt, const AirTaserOwner& owner,
                       const AirTaserHost& host) {
    (void)owner;
    // Three nodes go per update whatever dt is, so a wire of 60 nodes is gone after 20 updates.
    for (int n = 0; n < 3 && !state.wire.empty(); ++n) state.wire.pop_back();
    if (state.wire.size() >= 2) {
        const CombatMatrix weapon =
            taser_need(host.weapon_frame, "the controller's vcall +64")(false);
        taser_wire_to_local(state, weapon[3]);
        const float w_difference = TF::sub(state.wire.back().local[3], state.wire.front().local[3]);
        // A long wire hangs straight; the sway starts once it is short.
        if (state.wire.size() < 50) sway_taser_wire(state, dt, w_difference);
        taser_wire_frame(state, weapon[3]);
        taser_wire_to_world(state);
        smooth_taser_wire(state, 1.0f, true);
        return;
    }
    smooth_taser_wire(state, 1.0f, true);
    // The weapon can fire again once the last node is gone; a single node left over keeps it
    // retracting for one more update.
    if (state.wire.empty()) state.state = kTaserIdle;
}

void taser_wire_springs(AirTaserState& state, bool boost, float dt) {
    // The two ends are not pulled, so at least one node between them is needed.
    if (state.wire.size() < 3) return;
    const float k = TF::mul(300.0f, dt);
    // The pull back toward the wire's line, doubled against the motion and
    // lifted when small while boosted.
    const auto pull = [&](float offset, float velocity) {
        // At a dt of 1/60 k is 5. An offset of 0.02 gives -0.1; against a velocity of 0.1 it
        // doubles to -0.2, and the boost lifts it to -1.4.
        float a = TF::mul(TF::sub(0.0f, offset), k);
        if ((a <= 0.0f) != (velocity <= 0.0f)) a = TF::mul(a, 2.0f);
        if (boost && std::fabs(a) < 0.5f) a = TF::mul(a, 7.0f);
        return a;
    };
    for (std::size_t i = 1; i + 1 < state.wire.size(); ++i) {
        WireNode& node = state.wire[i];
        const float ax = pull(node.local[0], node.velocity[0]);
        // The brightness follows the pull on axis 0 alone, held between 0.8 and 1: a pull of 0.225
        // gives 0.9.
        float brightness = std::fabs(TF::mul(4.0f, ax));
        if (brightness < 0.8f) brightness = 0.8f;
        if (brightness > 1.0f) brightness = 1.0f;
        node.colour[0] = brightness;
        node.colour[1] = brightness;
        node.velocity[0] = TF::add(node.velocity[0], ax);
        const float az = pull(node.local[2], node.velocity[2]);
        node.velocity[2] = TF::add(node.velocity[2], az);
    }
}

void sway_taser_wire(AirTaserState& state, float dt, float w_difference) {
    // sway_step is the number of nodes in half a wave, so a value of 5 brings the sway back to
    // zero about every fifth node.
    const float step = TF::div(3.14f, state.sway_step);
    const float ax = TF::mul(state.sway_x, dt);
    const float az = TF::mul(state.sway_z, dt);
    const std::size_t count = state.wire.size();
    // The floor of 10 calms short wires: node 4 of a 5-node wire gets a share of 0.4 instead of
    // 0.8.
    const float divisor = taser_int_float(static_cast<std::int32_t>(count < 10 ? 10 : count));
    float phase = step;
    for (std::size_t i = 1; i < count; ++i) {
        CombatPoint& local = state.wire[i].local;
        const float s = TF::value(zh_math::sinf(phase));
        const float share = TF::div(taser_int_float(static_cast<std::int32_t>(i)), divisor);
        local[0] = TF::add(local[0], TF::mul(TF::mul(share, ax), s));
        local[2] = TF::add(local[2], TF::mul(TF::mul(share, az), s));
        local[3] = TF::add(local[3], w_difference);
        phase = TF::add(phase, step);
        // Draws the nodes a tenth closer to the gun along the wire on each update, beside the
        // nodes the rewind removes.
        local[1] = TF::mul(0.9f, local[1]);
    }
}

float taser_random01(const AirTaserHost& host) {
    const std::uint32_t draw = taser_need(host.random, "00127dd0")();
    // The draw is read as signed, so values below 2147483648 land from 0 up to 1: 0x40000000 gives
    // 0.5.
    return TF::div(taser_int_float(static_cast<std::int32_t>(draw)), 2147483648.0f);
}

}  // namespace tovik
