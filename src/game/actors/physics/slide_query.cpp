/*
 * Moves a sphere past a list of triangles and shortens or bends its motion at each one it touches.
 * A query is started from a setup, which derives direction, squared length and bounds from the
 * motion; a run then tests the faces in list order, and each contact changes the motion that later
 * faces see. The position stays at the start throughout, so the motion is the running result.
 * Contact normals gather in the history, which the crease test reads to tell when two surfaces
 * wedge the sphere between them.
 */
#include "slide_query.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "candidate_faces.h"

namespace tovik {
namespace {

using V = SlideVector;

// Caps the triangles of one run, the contact history and the count of examined faces, which adds
// up over the runs of a query.
constexpr std::size_t kLimit = 1000000;

[[noreturn]] void slide_query_fail(const char* message) {
    throw std::runtime_error(message);
}

// Wraps the intermediate results too, so an overflow raises where it arises instead of reaching a
// comparison. Subnormal values pass.
float slide_query_f(float v) {
    if (!std::isfinite(v)) slide_query_fail("Nonfinite slide-query arithmetic");
    return v;
}
V add(const V& a, const V& b) {
    return {slide_query_f(a[0] + b[0]), slide_query_f(a[1] + b[1]), slide_query_f(a[2] + b[2])};
}
V sub(const V& a, const V& b) {
    return {slide_query_f(a[0] - b[0]), slide_query_f(a[1] - b[1]), slide_query_f(a[2] - b[2])};
}
V scale(const V& a, float k) {
    return {slide_query_f(a[0] * k), slide_query_f(a[1] * k), slide_query_f(a[2] * k)};
}
float slide_query_dot(const V& a, const V& b) {
    return slide_query_f(slide_query_f(slide_query_f(a[0] * b[0]) + slide_query_f(a[1] * b[1])) +
                         slide_query_f(a[2] * b[2]));
}
V slide_query_cross(const V& e1, const V& e2) {
    return {slide_query_f(slide_query_f(e1[1] * e2[2]) - slide_query_f(e1[2] * e2[1])),
            slide_query_f(slide_query_f(e1[2] * e2[0]) - slide_query_f(e2[2] * e1[0])),
            slide_query_f(slide_query_f(e2[1] * e1[0]) - slide_query_f(e1[1] * e2[0]))};
}
bool is_zero(const V& v) {
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f;
}
// A zero vector stays zero, which gives a motionless query a zero direction. A nonzero vector so
// small that its squared length underflows to 0 raises instead.
V slide_query_normalize(const V& v) {
    if (is_zero(v)) return {};
    const float sq = slide_query_dot(v, v);
    if (!(sq > 0.0f)) slide_query_fail("Undefined slide-query normalization");
    const float s = slide_query_f(std::sqrt(sq));
    return scale(v, slide_query_f(1.0f / s));
}
void slide_query_check(const V& v) {
    for (const float c : v) slide_query_f(c);
}
void check_mode(std::uint32_t mode) {
    if (mode != 4 && mode != 5) slide_query_fail("Slide query supports only recovered modes4/5");
}

void validate_slide_query(const SlideQuerySetup& s) {
    slide_query_check(s.position);
    slide_query_check(s.requested_motion);
    for (const float v : {s.radius, s.min_distance, s.min_approach, s.slide_approach,
                          s.max_end_distance})
        slide_query_f(v);
    if (s.radius < 0.0f) slide_query_fail("Negative slide-query radius");
}

// Must follow a change of motion, or later faces are culled against old bounds. The box holds
// start and end grown by the radius: x from 0 with motion 2 and radius 0.5 spans -0.5..2.5.
// Without with_direction the earlier direction stays in force for the approach and crease tests.
void finish_slide_step(SlideQuery& q, bool with_direction) {
    if (with_direction) q.direction = slide_query_normalize(q.motion);
    q.motion_length_sq = slide_query_dot(q.motion, q.motion);
    const V e = add(q.position, q.motion);
    for (int k = 0; k < 3; ++k) {
        q.bounds[k] = slide_query_f(std::min(q.position[k], e[k]) - q.radius);
        q.bounds[3 + k] = slide_query_f(std::max(q.position[k], e[k]) + q.radius);
    }
}

// Vertices, normal and the edge cross product must be finite for a transformed face too; only the
// comparison of normal and plane is skipped for it.
void validate_slide_face(const FaceCandidate& face) {
    slide_query_check(face.vertex0);
    slide_query_check(face.vertex1);
    slide_query_check(face.vertex2);
    slide_query_check(face.normal);
    const V e2 = sub(face.vertex2, face.vertex0);
    const V e1 = sub(face.vertex1, face.vertex0);
    const V c = slide_query_cross(e1, e2);
    if (face.transformed) return;
    const bool zero_c = is_zero(c), zero_n = is_zero(face.normal);
    // A triangle without area is accepted only together with a zero normal; just one of the two
    // being zero raises.
    if (zero_c && zero_n) return;
    if (zero_c || zero_n) slide_query_fail("Degenerate slide-query candidate");
    // The absolute value accepts either winding. The limit allows a tilt of about 0.8 degrees.
    if (std::fabs(slide_query_dot(slide_query_normalize(c), slide_query_normalize(face.normal))) <
        1.0f - 0.0001f)
        slide_query_fail("Slide-query normal differs from triangle plane");
}

// Tells whether n and an earlier contact normal form a crease that the sphere is heading into.
// Only normals more than 90 degrees apart count, and the direction must lie within about 30
// degrees of straight against their sum. Normals (0.8, -0.6, 0) and (-0.8, -0.6, 0) sum to (0,
// -1.2, 0), so direction (0, 1, 0) gives -1 and is blocked.
bool crease_blocked(const SlideQuery& q, const V& n) {
    if (!q.history_check) return false;
    for (const V& k : q.history) {
        if (slide_query_dot(n, k) >= 0.0f) continue;
        const V b = add(k, n);
        if (slide_query_dot(q.direction, b) >= 0.0f || is_zero(b)) continue;
        if (slide_query_dot(q.direction, slide_query_normalize(b)) < -0.866f) return true;
    }
    return false;
}

// Turns an infinite quotient or product into the largest float of the same sign, so a nearly flat
// triangle yields a plain inside or outside answer; NaN still raises.
float sat(float x) {
    if (std::isnan(x)) slide_query_fail("Nonfinite slide-query arithmetic");
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::isinf(x) ? std::copysign(kMax, x) : x;
}

// Drops the axis where the normal is largest and solves p = vertex0 + s e1 + t e2 in the other
// two; points on the border count as inside. With e1 = (2, 0), e2 = (0, 2) and d = (1, 0.5), det =
// 4, s = 0.5 and t = 0.25, and their sum 0.75 is inside.
bool point_in_face(const FaceCandidate& face, const V& p) {
    const V e1 = sub(face.vertex1, face.vertex0), e2 = sub(face.vertex2, face.vertex0);
    const V d = sub(p, face.vertex0);
    const float ax = float(std::fabs(double(face.normal[0])));
    const float ay = float(std::fabs(double(face.normal[1])));
    const float az = float(std::fabs(double(face.normal[2])));
    int u = 0, v = 1;  // z dropped: (x, y)
    if (ax > ay) {
        if (ax >= az) u = 1, v = 2;  // x dropped: (y, z)
    } else if (ay > az) {
        u = 2, v = 0;  // y dropped: (z, x)
    }
    const float det = slide_query_f(slide_query_f(e2[v] * e1[u]) - slide_query_f(e2[u] * e1[v]));
    constexpr float kMax = std::numeric_limits<float>::max();
    const float inv = det == 0.0f ? std::copysign(kMax, det) : sat(1.0f / det);
    const float s =
        sat(slide_query_f(slide_query_f(d[u] * e2[v]) - slide_query_f(d[v] * e2[u])) * inv);
    const float t =
        sat(slide_query_f(slide_query_f(d[v] * e1[u]) - slide_query_f(d[u] * e1[v])) * inv);
    return s >= 0.0f && t >= 0.0f && sat(t + s) <= 1.0f;
}

void record(SlideQuery& q, const V& normal, const V& point, const FaceCandidate& face,
            std::uint32_t kind) {
    q.hit_normal = normal;
    q.hit_point = point;
    q.hit_source = face.source_index;
    q.hit_kind = kind;
    q.has_hit = true;
}

// A body whose round sinks less than this into a face's plane at the start
// rests on that plane: an edge of the face that it touches then is a seam in
// the plane it stands on (a quad's diagonal, the line between two quads of a
// slope), no step's edge. A step met from the front sinks the body into the
// plane of its top by the step's whole height.
constexpr float kRestingDepth = 0.02f;

// Tries the face's edges and corners with the current motion. On a touch the contact's motion
// replaces the query's, but the direction is kept, because the caller still needs the approach
// direction for its crease test. Without a touch the query is unchanged.
bool edge_vertex_slide(SlideQuery& q, const FaceCandidate& face) {
    FaceQuery request;
    request.start = q.position;
    request.radius = q.radius;
    FaceContact contact;
    contact.motion = q.motion;
    if (!edge_vertex_query(request, contact, query_face(face))) return false;
    q.motion = contact.motion;
    q.hit_normal = contact.normal;
    q.hit_point = contact.point;
    q.hit_source = contact.source;
    q.hit_kind = contact.contact_type;
    q.has_hit = true;
    finish_slide_step(q, false);
    return true;
}

// Returns true when the face gave a contact whose normal belongs in the history, even if the
// motion was left as it was.
bool slide_face_test(SlideQuery& q, FaceCandidate& face) {
    ++q.faces_examined;
    if ((face.flags & q.required_flags) != q.required_flags || (face.flags & q.excluded_flags)) {
        ++q.faces_flag_rejected;
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        const float low = std::min({face.vertex0[k], face.vertex1[k], face.vertex2[k]});
        const float high = std::max({face.vertex0[k], face.vertex1[k], face.vertex2[k]});
        if (high < q.bounds[k] || low > q.bounds[3 + k]) return false;
    }
    ++q.faces_in_bounds;
    const V& p = q.position;
    const float r = q.radius;
    // Signed distance of the sphere's centre from the plane at the start, positive on the normal's
    // side.
    float h = slide_query_dot(sub(p, face.vertex0), face.normal);
    if ((face.flags & FaceCandidate::kTwoSided) && h < 0.0f) {
        face.normal = scale(face.normal, -1.0f);
        h = -h;
    }
    const V n = face.normal;
    if (h < q.min_distance) return false;
    // How squarely the motion meets the face: 1 is head on, 0 is along it, below 0 is moving away.
    const float a = slide_query_f(-slide_query_dot(q.direction, n));
    if (a < q.min_approach) return false;
    const float m = slide_query_dot(q.motion, n);
    if (slide_query_f(h + m) > q.max_end_distance) return false;
    const bool blocked = crease_blocked(q, n);
    // Motion along or away from the plane always takes the slide path below. Motion into it slides
    // if a is under slide_approach and no crease blocks; a blocked one stops here, and an
    // unblocked one at or above that limit gives no contact.
    if (!((a < q.slide_approach && !blocked) || slide_query_f(-m) <= 0.0f)) {
        if (!blocked) return false;
        // Fraction of the motion after which the sphere's surface reaches the plane; -m is above 0
        // on this path. h = 2, r = 0.5 and m = -3 give 0.5, and a sphere already sunk in is
        // clamped to 0 and stops at once.
        float t = slide_query_f(slide_query_f(h - r) / slide_query_f(-m));
        t = std::clamp(t, 0.0f, 1.0f);
        const V moved = scale(q.motion, t);
        const V point = add(moved, sub(p, scale(n, r)));
        if (!point_in_face(face, point)) return edge_vertex_slide(q, face);
        record(q, n, point, face, 1);
        q.motion = moved;
        finish_slide_step(q, false);
        return true;
    }
    const V end = add(p, q.motion);
    const float w = slide_query_dot(sub(end, face.vertex0), n);
    const V projected = sub(end, scale(n, w));
    if (point_in_face(face, projected)) {
        record(q, n, projected, face, 1);
        // Moving away, or ending with the sphere clear of the plane, records the contact but keeps
        // the motion.
        if (a < 0.0f || r <= w) return true;
        // Lifts the end until the sphere rests on the plane. From (0, 0, 1) with r = 0.5, motion
        // (2, 0, -1) over a floor at z = 0 becomes (2, 0, -0.5).
        q.motion = sub(add(projected, scale(n, r)), p);
        finish_slide_step(q, true);
        return true;
    }
    if (!edge_vertex_slide(q, face)) return false;
    const V normal = q.hit_normal;
    // In a crease the motion stays cut at the touch, since sliding on would push the sphere into
    // the other surface.
    if (crease_blocked(q, normal)) return true;
    // The part of the motion lost at the touch; only its share along the contact normal is taken
    // off the wanted end, so the rest becomes the slide.
    const V cut = sub(end, add(p, q.motion));
    const float along = slide_query_dot(cut, normal);
    q.motion = sub(sub(end, scale(normal, along)), p);
    // A body resting on the face's plane touches the seams in it (pressed
    // into a slope it sinks a hair into the plane, and reaches each seam
    // over a few hundredths on either side). The climb's flattened normal
    // would turn the slide along the slope into a wall at every seam, and
    // the touch's own normal, leaning a little, would lift the body off the
    // plane: such a touch slides the body along the plane, as the face's
    // neighbour across the seam does.
    const bool in_plane = slide_query_f(r - h) < kRestingDepth;
    // With r = 0.5, a start height of 0.49 is 0.01 deep and counts as resting, while 0.3 is 0.2
    // deep and does not.
    if (q.mode == 5 && in_plane) {
        q.motion = sub(sub(end, scale(n, slide_query_dot(cut, n))), p);
    } else if (q.mode == 5 && (q.motion[2] > 0.0f) == (normal[2] > 0.0f)) {
        // Applies when the slid motion and the normal agree on going up or not. Normal (0.6, 0,
        // 0.8) with climb_scale 0 becomes (1, 0, 0), so the edge acts as an upright wall; if
        // nothing is left of the normal, the plain slide above stands.
        const float z = slide_query_f(normal[2] * q.climb_scale);
        if (!(normal[0] == 0.0f && normal[1] == 0.0f && z == 0.0f)) {
            const V s = slide_query_normalize({normal[0], normal[1], z});
            const float u = slide_query_dot(cut, s);
            q.motion = sub(sub(end, scale(s, u)), p);
        }
    }
    finish_slide_step(q, true);
    return true;
}

}  // namespace

SlideQuery start_slide_query(const SlideQuerySetup& setup, float climb_scale, bool history_check,
                             std::uint32_t mode) {
    validate_slide_query(setup);
    slide_query_f(climb_scale);
    check_mode(mode);
    SlideQuery q;
    static_cast<SlideQuerySetup&>(q) = setup;
    q.mode = mode;
    q.climb_scale = climb_scale;
    q.history_check = history_check;
    q.motion = setup.requested_motion;
    finish_slide_step(q, true);
    return q;
}

// Everything is checked again because the query's fields are open to the caller between runs. A
// query may be run on several lists in turn: motion, history and counters carry over.
void run_slide_query(SlideQuery& query, std::span<FaceCandidate> triangles) {
    if (triangles.size() > kLimit || query.history.size() > kLimit ||
        query.faces_examined + triangles.size() > kLimit)
        slide_query_fail("Slide-query diagnostic limit exceeded");
    validate_slide_query(query);
    slide_query_f(query.climb_scale);
    slide_query_check(query.motion);
    slide_query_check(query.direction);
    check_mode(query.mode);
    slide_query_f(query.motion_length_sq);
    for (const float b : query.bounds) slide_query_f(b);
    for (const V& h : query.history) slide_query_check(h);
    for (const FaceCandidate& face : triangles) validate_slide_face(face);

    SlideQuery work = query;
    // The faces are worked on in a copy, so a failure leaves the caller's
    // untouched; the copy's storage is kept from call to call on the thread.
    static thread_local std::vector<FaceCandidate> faces;
    faces.assign(triangles.begin(), triangles.end());
    // The normal is stored only after its own face is done, so the crease test compares a face
    // with earlier contacts and not with itself.
    for (FaceCandidate& face : faces) {
        if (!slide_face_test(work, face)) continue;
        if (work.history.size() >= kLimit)
            slide_query_fail("Slide-query contact history limit exceeded");
        work.history.push_back(work.hit_normal);
    }
    // Results are handed back only here, after the last step that raises an error of this code.
    query = std::move(work);
    std::copy(faces.begin(), faces.end(), triangles.begin());
}

}  // namespace tovik
