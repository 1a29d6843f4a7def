/*
 * Turns an actor's position and planned motion into a slide query and runs it over a set of face
 * candidates. One of the two public builders first settles the body's centre and scale, then hands
 * over to a shared builder for the matrices, slide limits and pass count; the finished setup goes
 * to the run step, which reads it without changing it. For an ellipsoid, faces are mapped into a
 * space centred on the body and hits are mapped back to world space. Nonfinite arithmetic and bad
 * inputs raise a runtime_error at the step that meets them.
 */
#include "body_query.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "candidate_faces.h"
#include "ordinary_lanes.h"

namespace tovik {
namespace {

using V = std::array<float, 3>;

constexpr std::size_t kBodyQueryMaxCandidates = 500000;
constexpr Matrix16 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

[[noreturn]] void body_query_fail(const char* message) {
    throw std::runtime_error(message);
}

// Returns the value unchanged, so it can wrap each step of an expression and stop at the first one
// that overflows.
float f(float v) {
    if (!std::isfinite(v)) body_query_fail("Nonfinite actor body-query arithmetic");
    return v;
}
// Negative zero compares equal to zero, so it fails here too, with its own message instead of the
// nonfinite one.
float div(float a, float b) {
    if (b == 0.0f) body_query_fail("Actor body-query division by zero");
    return f(a / b);
}
void body_query_check(const V& v) {
    for (const float c : v) f(c);
}

// X . Y, row vectors on the left.
// Each step of these sums is checked for a finite value only, and with no
// division a step that overflows or is NaN leaves every later step of its
// chain infinite or NaN: the results alone tell, and the lanes give each
// sum's bits.
Matrix16 body_query_multiply(const Matrix16& x, const Matrix16& y) {
    Matrix16 out;
    if (!finite_row_products<FastLanes>(x.data(), y.data(), out.data()))
        body_query_fail("Nonfinite actor body-query arithmetic");
    return out;
}

// With w = 1 the matrix's translation row is added, for points; with w = 0 it drops out, for
// motions and normals. The mask 0x888 takes the sign bits of the x, y and z lanes, so an overflow
// in the w column alone does not fail.
V transform(const V& p, float w, const Matrix16& m) {
    using Lanes = FastLanes;
    const float weights[4] = {p[0], p[1], p[2], w};
    const Lanes::V sum = row_product<Lanes>(weights, Lanes::load(m.data()), Lanes::load(m.data() + 4),
                                            Lanes::load(m.data() + 8), Lanes::load(m.data() + 12));
    // The fourth lane (the w column) is left out of the answer.
    if ((Lanes::byte_mask(nonfinite_signs<Lanes>(sum)) & 0x888) != 0)
        body_query_fail("Nonfinite actor body-query arithmetic");
    alignas(16) float lanes[4];
    Lanes::store(lanes, sum);
    return {lanes[0], lanes[1], lanes[2]};
}

// A zero vector comes back as it is. A nonzero one whose squares all underflow, such as (1e-30, 0,
// 0), has a squared length of 0 and raises.
V normalize(const V& v) {
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) return v;
    const float sq = f(f(f(v[0] * v[0]) + f(v[1] * v[1])) + f(v[2] * v[2]));
    if (!(sq > 0.0f)) body_query_fail("Undefined actor body-query normal");
    const float k = div(1.0f, f(std::sqrt(sq)));
    return {f(v[0] * k), f(v[1] * k), f(v[2] * k)};
}

Matrix16 translation(const V& v) {
    Matrix16 m = kIdentity;
    m[12] = v[0];
    m[13] = v[1];
    m[14] = v[2];
    return m;
}

// Expects centre, ellipsoid and scale to be set already. The specialized builder does no checks of
// its own on centre, motion or radius, so they are made here.
void common_builder(ActorBodyQuerySetup& setup, const ActorBodyQueryInput& input) {
    body_query_check(setup.centre);
    body_query_check(input.motion);
    f(input.radius);
    if (!(input.radius > 0.0f)) body_query_fail("Actor body query requires positive radius");
    setup.local_to_world = setup.world_to_local = setup.normal_to_local = setup.normal_to_world =
        kIdentity;
    SlideQuerySetup slide;
    slide.position = setup.centre;
    slide.requested_motion = input.motion;
    if (setup.ellipsoid) {
        for (const float s : setup.scale)
            if (!(f(s) > 0.0f)) body_query_fail("Actor body-query scale must be positive");
        const V& c = setup.centre;
        const bool at_origin = c[0] == 0.0f && c[1] == 0.0f && c[2] == 0.0f;
        const Matrix16 to = translation(c);
        const Matrix16 back = at_origin
                                  ? kIdentity
                                  : translation({f(0.0f - c[0]), f(0.0f - c[1]), f(0.0f - c[2])});
        Matrix16 s = kIdentity, inverse = kIdentity;
        for (int k = 0; k < 3; ++k) {
            s[k * 5] = setup.scale[k];
            inverse[k * 5] = div(1.0f, setup.scale[k]);
        }
        // Row vectors apply the left matrix first: scale then move out, or move back then unscale.
        // With radius 0.5, z scale 2 and centre z 1, the body's top at world z 2 becomes (2 - 1) /
        // 2 = 0.5, the radius.
        setup.local_to_world = body_query_multiply(s, to);
        setup.world_to_local = body_query_multiply(back, inverse);
        // Normals need the inverse transpose of the point mapping, so the scale is used where
        // points use its inverse, and the other way round. They are transformed with w = 0, which
        // cancels the translation in both matrices.
        setup.normal_to_local = body_query_multiply(back, s);
        setup.normal_to_world = body_query_multiply(inverse, to);
        slide.position = {0.0f, 0.0f, 0.0f};
        slide.requested_motion = transform(input.motion, 0.0f, setup.world_to_local);
    }
    slide.radius = input.radius;
    slide.min_distance = 0.0f;
    slide.min_approach = -0.1f;
    slide.slide_approach = 2.0f;
    slide.max_end_distance = input.radius;
    slide.required_flags = 0;
    slide.excluded_flags = 0x80;
    const bool flagged = (input.movement_flags & 0x2u) != 0;
    // The conditional binds last: mode 5 applies when the flag is set, whatever the other two say,
    // or when standing without keep_contacts.
    const std::uint32_t mode = (input.standing && !input.keep_contacts) || flagged ? 5 : 4;
    setup.passes = input.response_level < 3 ? 1 : 2;
    // The double subtraction is not a no-op in floats: a deviation of 1e-9 rounds to 0. A
    // deviation of 1.4 is clamped to 1.
    const float climb =
        std::clamp(f(1.0f - f(1.0f - f(input.floor_deviation))), 0.0f, 1.0f);
    setup.slide =
        start_slide_query(slide, climb, mode == 5 && input.response_level >= 3, mode);
}

}  // namespace

void build_body_query(ActorBodyQuerySetup& setup, const ActorBodyQueryInput& input) {
    if (f(input.edge_weight) != 0.0f || f(input.ladder_weight) != 0.0f)
        body_query_fail(
            "Ordinary body query requires zero secondary/tertiary weights; use the specialized "
            "builder");
    // Clears whatever an earlier build left, so a reused setup starts from the defaults.
    setup = ActorBodyQuerySetup{};
    setup.centre = input.position;
    body_query_check(setup.centre);
    body_query_check(input.motion);
    f(input.radius);
    if (!(input.radius > 0.0f)) body_query_fail("Actor body query requires positive radius");
    setup.ellipsoid = input.response_level >= 2;
    if (setup.ellipsoid) {
        // The top of the sphere stays fixed while the body stretches down towards the floor. With
        // z 1, radius 0.5, floor 0, clearance 0.1 and height_scale 1: top 1.5, h 1.4, half height
        // 0.7, centre z 0.8, scale 1.4, and the bottom sits at 0.1, the clearance. When h is small
        // or negative, radius times height_scale sets the half height.
        const float top = f(input.position[2] + input.radius);
        const bool flagged = (input.movement_flags & 0x2u) != 0;
        const float h = f(f(top - input.floor_height) -
                          (flagged ? input.flagged_clearance : input.clearance));
        const float l = std::max(f(input.radius * input.height_scale), f(0.5f * h));
        setup.centre[2] = f(top - l);
        setup.scale[2] = l == input.radius ? 1.0f : div(l, input.radius);
    }
    common_builder(setup, input);
}

// Takes centre and scale from the caller, so the input's position, floor height and clearances go
// unread. The body is an ellipsoid at every response_level, which here affects only the pass count
// and slide settings.
void build_specialized_body_query(ActorBodyQuerySetup& setup, const ActorBodyQueryInput& input,
                                  const std::array<float, 3>& centre,
                                  const std::array<float, 3>& scale, float extra) {
    setup = ActorBodyQuerySetup{};
    setup.ellipsoid = true;
    setup.centre = centre;
    setup.scale = scale;
    setup.extra = f(extra);
    common_builder(setup, input);
}

void run_body_query(ActorBodyQueryResult& result, const ActorBodyQuerySetup& setup,
                    std::span<FaceCandidate> candidates,
                    const BodyQueryGeometryPoint& geometry_point) {
    if (setup.passes != 1 && setup.passes != 2)
        body_query_fail("Actor body-query pass count must be one or two");
    if (candidates.size() > kBodyQueryMaxCandidates)
        body_query_fail("Actor body-query candidate limit exceeded");
    // The query's own copy of the candidates, its storage kept from call to
    // call on the thread.
    static thread_local std::vector<FaceCandidate> work;
    // The buffer is shared by all calls on the thread, so geometry_point must not start another
    // body query: that would replace the faces a second pass still needs.
    work.assign(candidates.begin(), candidates.end());
    if (setup.ellipsoid) {
        for (FaceCandidate& c : work) {
            face_query_update(query_face(c));
            c.vertex0 = transform(c.vertex0, 1.0f, setup.world_to_local);
            c.vertex1 = transform(c.vertex1, 1.0f, setup.world_to_local);
            c.vertex2 = transform(c.vertex2, 1.0f, setup.world_to_local);
            // Scaling changes a normal's length, so it is made unit again.
            c.normal = normalize(transform(c.normal, 0.0f, setup.normal_to_local));
            c.transformed = 1;
        }
    }
    // Only the slide part is replaced. Contact fields from an earlier run stay in a reused result,
    // so read them only when the low byte of contact_flags is set.
    static_cast<SlideQuery&>(result) = setup.slide;
    result.final_motion = {0.0f, 0.0f, 0.0f};
    result.contact_flags &= ~0xFFu;
    result.surface_known = 0;
    // A second pass continues from the state the first left in result. A pass without a hit still
    // updates final_motion but keeps the contact of the pass before.
    for (std::int32_t pass = 0; pass < setup.passes; ++pass) {
        run_slide_query(result, work);
        result.final_motion = setup.ellipsoid
                                  ? transform(result.motion, 0.0f, setup.local_to_world)
                                  : result.motion;
        if (!result.has_hit) continue;
        result.contact_normal = result.hit_normal;
        result.contact_point = result.hit_point;
        result.contact_geometry = result.hit_source;
        result.contact_kind = static_cast<std::int32_t>(result.hit_kind);
        result.contact_flags = (result.contact_flags & ~0xFFu) | 1u;
        if (setup.ellipsoid) {
            result.contact_point = transform(result.hit_point, 1.0f, setup.local_to_world);
            result.contact_normal = normalize(transform(
                result.hit_normal, 0.0f,
                result.hit_kind == 1 ? setup.normal_to_world : setup.local_to_world));
        }
        // For kind 1 surface_vector holds a direction, the contact normal; for other kinds it
        // holds a point. Without a geometry_point callback the old vector stays and surface_known
        // is 0.
        if (result.hit_kind == 1) {
            result.surface_vector = result.contact_normal;
            result.surface_known = 1;
        } else if (geometry_point) {
            const std::array<float, 3> point = geometry_point(result.contact_geometry);
            body_query_check(point);
            result.surface_vector = point;
            result.surface_known = 1;
        } else {
            result.surface_known = 0;
        }
    }
    // A sphere's faces stayed in world space, so they can be copied back to the caller. An
    // ellipsoid's are in the body's local space, and the caller's candidates are left untouched.
    if (!setup.ellipsoid) std::copy(work.begin(), work.end(), candidates.begin());
}

}  // namespace tovik
