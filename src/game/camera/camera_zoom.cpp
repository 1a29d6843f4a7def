#include "camera_zoom.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "camera_arith.h"
#include "camera_rotation.h"
#include "candidate_faces.h"
#include "face_query.h"
#include "host_slot.h"
#include "zh_math.h"

namespace tovik {

namespace {

constexpr const char* kCameraZoomFinite = "Camera zoom requires finite arithmetic";
constexpr const char* kCameraZoomDivision = "Camera zoom division by zero";
constexpr float kReach = 1.6121628f;
constexpr float kCameraZoomLargest = 3.4028235e38f;

const camera_arith::Checked camera_zoom_c{kCameraZoomFinite};

ZoomRows camera_zoom_diagonal(float a, float b, float d, float e) {
    return {{{a, 0, 0, 0}, {0, b, 0, 0}, {0, 0, d, 0}, {0, 0, 0, e}}};
}

Float4 project(const Float4& v) {
    const float k = zoom_quotient(1.0f, v[1]);
    const Float4 out{v[0] * k, v[1], v[2] * k, v[3]};
    camera_zoom_c.ok(out[0]);
    camera_zoom_c.ok(out[2]);
    return out;
}

}  // namespace

float zoom_quotient(float a, float b) {
    if (b == 0.0f) camera_arith::raise(kCameraZoomDivision);
    return camera_zoom_c.ok(a / b);
}

namespace {

// (x k, y, z k, w) with k = 1 / y, unchecked but for the zero depth.
Float4 project_unchecked(const Float4& v) {
    if (v[1] == 0.0f) camera_arith::raise(kCameraZoomDivision);
    const float k = 1.0f / v[1];
    return {v[0] * k, v[1], v[2] * k, v[3]};
}

}  // namespace

Float4 transform_row4(const Float4& v, const ZoomRows& m) {
    const Float4 out = camera_arith::row_times_unchecked(v, m);
    camera_zoom_c.ok4(out);
    return out;
}

ZoomRows multiply_rows4(const ZoomRows& a, const ZoomRows& b) {
    ZoomRows out{};
    for (int r = 0; r < 4; ++r) out[r] = transform_row4(b[r], a);
    return out;
}

Float4 zoom_quaternion_from_rows(const std::array<Float4, 3>& m) {
    for (const Float4& row : m) camera_zoom_c.ok4(row);
    const float trace = camera_zoom_c.add(m[2][2], camera_zoom_c.add(m[1][1], m[0][0]));
    if (trace > 0.0f) {
        const float s = camera_zoom_c.ok(std::sqrt(std::fabs(camera_zoom_c.add(trace, 1.0f))));
        if (s == 0.0f) camera_arith::raise(kCameraZoomDivision);
        Float4 q = {camera_zoom_c.sub(m[1][2], m[2][1]), camera_zoom_c.sub(m[2][0], m[0][2]),
                    camera_zoom_c.sub(m[0][1], m[1][0]), s};
        q = camera_zoom_c.scale4(q, 0.5f);
        const float k = zoom_quotient(1.0f, s);
        for (int i = 0; i < 3; ++i) q[i] = camera_zoom_c.mul(q[i], k);
        return q;
    }
    const float l = camera_zoom_c.sub(m[0][0], m[1][1]);
    const float o = camera_zoom_c.sub(m[1][1], m[2][2]);
    const float u = camera_zoom_c.sub(m[2][2], m[0][0]);
    const int axis = l < 0.0f ? (o < 0.0f ? 2 : 1) : (u < 0.0f ? 0 : 2);
    Float4 q{};
    if (axis == 0) {
        const float d = camera_zoom_c.ok(
            std::sqrt(std::fabs(camera_zoom_c.add(camera_zoom_c.sub(l, m[2][2]), 1.0f))));
        q = {d, camera_zoom_c.add(m[0][1], m[1][0]), camera_zoom_c.add(m[2][0], m[0][2]),
             camera_zoom_c.sub(m[1][2], m[2][1])};
    } else if (axis == 1) {
        const float d = camera_zoom_c.ok(
            std::sqrt(std::fabs(camera_zoom_c.add(camera_zoom_c.sub(o, m[0][0]), 1.0f))));
        q = {camera_zoom_c.add(m[0][1], m[1][0]), d, camera_zoom_c.add(m[1][2], m[2][1]),
             camera_zoom_c.sub(m[2][0], m[0][2])};
    } else {
        const float d = camera_zoom_c.ok(
            std::sqrt(std::fabs(camera_zoom_c.add(camera_zoom_c.sub(u, m[1][1]), 1.0f))));
        q = {camera_zoom_c.add(m[2][0], m[0][2]), camera_zoom_c.add(m[1][2], m[2][1]), d,
             camera_zoom_c.sub(m[0][1], m[1][0])};
    }
    const float d = q[axis];
    q = camera_zoom_c.scale4(q, 0.5f);
    const float k = zoom_quotient(1.0f, d);
    for (int i = 0; i < 4; ++i)
        if (i != axis) q[i] = camera_zoom_c.mul(q[i], k);
    return q;
}

void CameraZoom::prepare(const ZoomRows& m, float v) {
    camera_zoom_c.ok(v);
    camera_zoom_c.ok4(m[1]);
    camera_zoom_c.ok4(m[3]);
    CameraZoom next = *this;
    next.hit = false;
    next.fov = v;
    next.orientation = zoom_quaternion_from_rows({m[0], m[1], m[2]});
    const float h = camera_zoom_c.mul(v, 0.5f);
    const float d = zoom_quotient(1.0f, camera_zoom_c.ok(zh_math::tanf(h)));
    const float e = camera_zoom_c.mul(d, kReach);
    next.radius = zoom_quotient(e, camera_zoom_c.add(d, 0.05f));
    next.margin = camera_zoom_c.mul(next.radius, 0.05f);
    next.start = m[3];
    next.sweep = camera_zoom_c.scale4(m[1], camera_zoom_c.sub(e, next.margin));
    *this = next;
}

CameraZoomBounds CameraZoom::bounds() const {
    CameraZoomBounds box{{kCameraZoomLargest, kCameraZoomLargest, kCameraZoomLargest, 1.0f},
                         {-kCameraZoomLargest, -kCameraZoomLargest, -kCameraZoomLargest, 1.0f}};
    camera_zoom_c.ok4(start);
    for (int i = 0; i < 3; ++i) {
        if (start[i] < box.min[i]) box.min[i] = start[i];
        if (start[i] > box.max[i]) box.max[i] = start[i];
    }
    const Float4 end = camera_zoom_c.add4(start, sweep);
    Float4 lo{}, hi{};
    for (int i = 0; i < 3; ++i) {
        lo[i] = camera_zoom_c.sub(end[i], radius);
        hi[i] = camera_zoom_c.add(end[i], radius);
    }
    if (!(hi[0] < lo[0])) {
        for (int i = 0; i < 3; ++i) {
            if (lo[i] < box.min[i]) box.min[i] = lo[i];
            if (hi[i] > box.max[i]) box.max[i] = hi[i];
        }
    }
    for (int i = 0; i < 3; ++i) {
        box.min[i] = camera_zoom_c.sub(box.min[i], 0.25f);
        box.max[i] = camera_zoom_c.add(box.max[i], 0.25f);
    }
    return box;
}

CameraZoomSweep CameraZoom::sweep_request() const {
    camera_zoom_c.ok4(start);
    camera_zoom_c.ok4(sweep);
    camera_zoom_c.ok(fov);
    CameraZoomSweep r;
    r.origin = start;
    r.sweep = sweep;
    const auto rows = camera_rotation_matrix(orientation);
    r.rows = {rows[0], rows[1], rows[2], Float4{0.0f, 0.0f, 0.0f, 1.0f}};
    r.half_width = 1.0f;
    r.depth_scale = 0.05f;
    r.half_height = 0.75f;
    r.approach_a = 0.05f;
    r.approach_b = 0.05f;
    r.start_limit = 0.0f;
    r.end_limit = 1.0f;
    r.fov = fov;
    r.near = 1.72f;
    return r;
}

void CameraZoom::apply_hit(const CameraZoomHit& r) {
    if (r.hit) {
        const Float4& v = r.contact;
        const float sum = camera_zoom_c.add(
            camera_zoom_c.mul(v[2], v[2]),
            camera_zoom_c.add(camera_zoom_c.mul(v[1], v[1]), camera_zoom_c.mul(v[0], v[0])));
        const float dist = camera_zoom_c.ok(std::sqrt(std::fabs(sum)));
        const float h = camera_zoom_c.mul(0.62028474f, camera_zoom_c.add(margin, dist));
        fov = camera_zoom_c.mul(camera_zoom_c.ok(zh_math::atanf(zoom_quotient(1.0f, h))), 2.0f);
    }
    hit = r.hit;
}

void CameraZoom::run(const CameraZoomHost& host) {
    if (!host.gather || !host.sweep)
        camera_arith::raise(
            "Camera zoom requires the gather (00181260) and the sweep (003bcee0 / 003bced0)");
    host_slot(host.gather, "CameraZoomHost", "gather", 0x00181260)(bounds());
    const CameraZoomHit r =
        host_slot(host.sweep, "CameraZoomHost", "sweep", 0x003bcee0)(sweep_request());
    apply_hit(r);
}

Float4 clip_edge_at_depth(const Float4& a, const Float4& b, float near) {
    const Float4 d = camera_zoom_c.sub4(b, a);
    if (d[1] == 0.0f) return {};
    const float t = camera_zoom_c.ok(camera_zoom_c.sub(near, a[1]) / d[1]);
    return camera_zoom_c.add4(a, camera_zoom_c.scale4(d, t));
}

std::array<float, 3> projected_face_normal(const Float4& p0, const Float4& p1, const Float4& p2,
                                           float sign) {
    // Sums, differences and products only until the square root: a step
    // that left the finite range leaves its result non-finite, so the
    // results are checked instead of every step.
    const float e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    std::array<float, 3> n{};
    for (int j = 0; j < 3; ++j) {
        const int a = (j + 1) % 3, b = (j + 2) % 3;
        n[j] = camera_zoom_c.ok((e1[a] * e2[b] - e2[a] * e1[b]) * sign);
    }
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return n;
    const float l = camera_zoom_c.ok(n[2] * n[2] + (n[1] * n[1] + n[0] * n[0]));
    if (l <= 0.0f)
        camera_arith::raise(
            "Camera zoom sweep: a projected candidate's normal underflows (003c0020 RSQRT)");
    const float k = camera_zoom_c.ok(1.0f / std::sqrt(std::fabs(l)));
    for (float& v : n) v = camera_zoom_c.mul(v, k);
    return n;
}

namespace {

// Whether the box of a triangle's first three coordinates meets `box` on
// `axis`, as the face query tests it.
bool zoom_box_meets_axis(const FaceBox& box, const Float4& a, const Float4& b, const Float4& c,
                         int axis) {
    return face_box_meets_axis(box, axis, a[axis], b[axis], c[axis]);
}

// Coordinates this small keep every step of a projection at a near depth of
// 1 or more, and of a projected normal, finite: leaving such an entry's
// projection or normal out can hide no failure of finite arithmetic.
bool zoom_ordinary(const std::array<Float4, 3>& v) {
    constexpr float kOrdinary = 1e9f;
    for (const Float4& p : v)
        if (!(std::fabs(p[0]) < kOrdinary && std::fabs(p[1]) < kOrdinary &&
              std::fabs(p[2]) < kOrdinary))
            return false;
    return true;
}

// The box the sweep's face query will test faces against, worked out by the
// query's own rule from the motion it will be given: its sphere of radius 1
// from the origin. False where a step of it fails: nothing is then left out,
// and the sweep fails where it always did, after the clip.
bool zoom_sweep_box(const CameraZoomSweep& p, const ZoomRows& u, FaceBox& box) {
    const Float4 g =
        camera_arith::row_times_unchecked({p.sweep[0], p.sweep[1], p.sweep[2], 0.0f}, u);
    for (float c : g)
        if (!std::isfinite(c)) return false;
    if (g[1] == 0.0f) return false;
    const std::optional<FaceBox> bounds =
        face_query_bounds({0.0f, 0.0f, 0.0f}, {g[0] / g[1], g[1], g[2] / g[1]}, 1.0f);
    if (!bounds) return false;
    box = *bounds;
    return true;
}

}  // namespace

void clip_zoom_candidates(std::vector<ZoomWorkEntry>& list, const ZoomRows& u, float near,
                          const FaceBox* box) {
    // Most triangles a frame gathers lie beside or beyond the sweep. An
    // unclipped triangle keeps its view depth as its projected depth, so one
    // that misses the box in depth is left unprojected (at a near depth of 1
    // or more no projection of it could fail), and one whose projection
    // misses the box is left without its normal. Neither can hide a failure
    // of finite arithmetic (their coordinates are kept ordinary); the one
    // check such an entry no longer meets is its projected normal's
    // underflow, which only a sliver of some 1e-12 units could raise, and
    // which the query would never have looked at.
    const bool skip_projection = box != nullptr && near >= 1.0f;
    // The neighbours of vertices 2, 0 and 1, visited in that order.
    static constexpr int kOrder[3][3] = {{2, 1, 0}, {0, 2, 1}, {1, 0, 2}};
    for (std::size_t i = list.size(); i-- > 0;) {
        ZoomWorkEntry& entry = list[i];
        std::array<Float4, 3> v{};
        FiniteFaults faults;
        for (int k = 0; k < 3; ++k) {
            v[k] = camera_arith::row_times_unchecked(entry.vertices[k], u);
            faults.add(v[k]);
        }
        if (faults.any()) camera_arith::raise(kCameraZoomFinite);
        if (v[0][1] > near && v[1][1] > near && v[2][1] > near) {
            if (skip_projection && !zoom_box_meets_axis(*box, v[0], v[1], v[2], 1) &&
                zoom_ordinary(v)) {
                entry.reached = false;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                entry.vertices[k] = project_unchecked(v[k]);
                faults.add(entry.vertices[k]);
            }
            if (faults.any()) camera_arith::raise(kCameraZoomFinite);
            if (box != nullptr && zoom_ordinary(entry.vertices) &&
                !(zoom_box_meets_axis(*box, entry.vertices[0], entry.vertices[1], entry.vertices[2],
                                      0) &&
                  zoom_box_meets_axis(*box, entry.vertices[0], entry.vertices[1], entry.vertices[2],
                                      1) &&
                  zoom_box_meets_axis(*box, entry.vertices[0], entry.vertices[1], entry.vertices[2],
                                      2))) {
                entry.reached = false;
                continue;
            }
            entry.normal = projected_face_normal(entry.vertices[0], entry.vertices[1],
                                                 entry.vertices[2], entry.sign);
            continue;
        }
        Float4 out[4];
        int count = 0;
        for (const auto& visit : kOrder) {
            const Float4& self = v[visit[0]];
            if (self[1] > near) {
                out[count++] = self;
                continue;
            }
            for (int n = 1; n < 3; ++n) {
                const Float4& other = v[visit[n]];
                if (other[1] > near) out[count++] = clip_edge_at_depth(self, other, near);
            }
        }
        if (count == 0) {
            if (i != list.size() - 1) list[i] = list.back();
            list.pop_back();
            continue;
        }
        for (int k = 0; k < count; ++k) out[k] = project(out[k]);
        entry.vertices = {out[0], out[1], out[2]};
        entry.normal = projected_face_normal(out[0], out[1], out[2], entry.sign);
        if (count == 4) {
            ZoomWorkEntry extra;
            extra.vertices = {out[0], out[2], out[3]};
            extra.sign = entry.sign;
            extra.candidate = entry.candidate;
            extra.normal = projected_face_normal(out[0], out[2], out[3], entry.sign);
            list.push_back(extra);  // may move the list: `entry` is not used after this
        }
    }
}

CameraZoomHit camera_zoom_sweep(const CameraZoomSweep& p,
                                std::span<const CameraZoomCandidate> candidates,
                                std::vector<FaceCandidate>* faces_out, CameraFaceReach reach) {
    camera_zoom_c.ok4(p.origin);
    camera_zoom_c.ok4(p.sweep);
    for (const Float4& row : p.rows) camera_zoom_c.ok4(row);
    for (float v : {p.half_width, p.depth_scale, p.half_height, p.approach_a, p.approach_b,
                    p.start_limit, p.end_limit, p.fov, p.near})
        camera_zoom_c.ok(v);

    const Float4& o = p.origin;
    ZoomRows w{};
    for (int r = 0; r < 3; ++r) w[r] = {p.rows[0][r], p.rows[1][r], p.rows[2][r], 0.0f};
    w[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!(o[0] == 0.0f && o[1] == 0.0f && o[2] == 0.0f)) {
        for (int j = 0; j < 3; ++j) {
            const float sum = camera_zoom_c.add(camera_zoom_c.add(camera_zoom_c.mul(o[0], w[0][j]),
                                                                  camera_zoom_c.mul(o[1], w[1][j])),
                                                camera_zoom_c.mul(o[2], w[2][j]));
            w[3][j] = -sum;
        }
    }
    ZoomRows cw = {p.rows[0], p.rows[1], p.rows[2], Float4{o[0], o[1], o[2], 1.0f}};

    for (float scale : {p.half_height, p.depth_scale, p.half_width})
        if (scale == 0.0f) camera_arith::raise(kCameraZoomDivision);
    const ZoomRows s = camera_zoom_diagonal(p.half_width, p.depth_scale, p.half_height, 1.0f);
    const ZoomRows s_inv =
        camera_zoom_diagonal(zoom_quotient(1.0f, p.half_width), zoom_quotient(1.0f, p.depth_scale),
                             zoom_quotient(1.0f, p.half_height), 1.0f);
    ZoomRows v = multiply_rows4(cw, s);
    ZoomRows u = multiply_rows4(s_inv, w);
    if (p.fov > 0.0f) {
        const float f = camera_zoom_c.mul(
            p.depth_scale, camera_zoom_c.ok(zh_math::tanf(camera_zoom_c.mul(p.fov, 0.5f))));
        if (f == 0.0f) camera_arith::raise(kCameraZoomDivision);
        const float fi = zoom_quotient(1.0f, f);
        v = multiply_rows4(v, camera_zoom_diagonal(f, 1.0f, f, 1.0f));
        u = multiply_rows4(camera_zoom_diagonal(fi, 1.0f, fi, 1.0f), u);
    }
    const float near_v = camera_zoom_c.mul(p.near, zoom_quotient(1.0f, p.depth_scale));

    std::vector<ZoomWorkEntry> list;
    list.reserve(candidates.size() * 2);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const CameraZoomCandidate& candidate = candidates[k];
        const FaceCandidate& face = candidate.face;
        face_query_update(query_face(face));
        ZoomWorkEntry entry;
        entry.vertices = {Float4{face.vertex0[0], face.vertex0[1], face.vertex0[2], 1.0f},
                          Float4{face.vertex1[0], face.vertex1[1], face.vertex1[2], 1.0f},
                          Float4{face.vertex2[0], face.vertex2[1], face.vertex2[2], 1.0f}};
        entry.sign =
            std::isnormal(candidate.orientation) && candidate.orientation > 0.0f ? 1.0f : -1.0f;
        entry.candidate = static_cast<std::uint32_t>(k);
        list.push_back(entry);
    }
    // An entry out of the box the face query tests would be passed over by
    // it, so it need not be projected, prepared or listed; every entry is
    // when the caller asks for every projected face.
    FaceBox box;
    const bool bounded = reach == CameraFaceReach::near_the_sweep && faces_out == nullptr &&
                         zoom_sweep_box(p, u, box);
    clip_zoom_candidates(list, u, near_v, bounded ? &box : nullptr);

    // Each entry as a face: its candidate's face with the projected vertices
    // and normal, marked transformed.
    std::vector<QueryFace> query_faces;
    query_faces.reserve(list.size());
    for (const ZoomWorkEntry& entry : list) {
        if (!entry.reached) continue;
        QueryFace face = query_face(candidates[entry.candidate].face);
        face.a = {entry.vertices[0][0], entry.vertices[0][1], entry.vertices[0][2]};
        face.b = {entry.vertices[1][0], entry.vertices[1][1], entry.vertices[1][2]};
        face.c = {entry.vertices[2][0], entry.vertices[2][1], entry.vertices[2][2]};
        face.normal = entry.normal;
        face.transformed = 1;
        query_faces.push_back(face);
    }
    if (faces_out != nullptr) {
        faces_out->clear();
        faces_out->reserve(list.size());
        // Nothing was left out (`bounded` is false), so the faces stand as
        // the list does.
        for (std::size_t k = 0; k < list.size(); ++k) {
            FaceCandidate face = candidates[list[k].candidate].face;
            face.vertex0 = query_faces[k].a;
            face.vertex1 = query_faces[k].b;
            face.vertex2 = query_faces[k].c;
            face.normal = query_faces[k].normal;
            face.transformed = 1;
            faces_out->push_back(face);
        }
    }

    const Float4 g = transform_row4({p.sweep[0], p.sweep[1], p.sweep[2], 0.0f}, u);
    if (g[1] == 0.0f) camera_arith::raise(kCameraZoomDivision);
    FaceQuery query;
    query.motion = {zoom_quotient(g[0], g[1]), g[1], zoom_quotient(g[2], g[1])};
    query.radius = 1.0f;
    query.behind_limit = p.start_limit;
    query.approach_limit = p.approach_a;
    query.second_approach_limit = p.approach_b;
    query.reach_limit = p.end_limit;
    FaceContact r;
    try {
        r = face_query(query, query_faces, true);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("Camera zoom sweep (003c6fc0 -> 003bd900): ") +
                                 e.what());
    }
    if (r.kind == 2) camera_arith::raise("Camera zoom sweep: incomplete edge/vertex result");
    const float cy = r.motion[1];
    const Float4 view = {camera_zoom_c.mul(cy, r.motion[0]), cy, camera_zoom_c.mul(cy, r.motion[2]),
                         0.0f};
    return {r.kind == 1, transform_row4(view, v)};
}

}  // namespace tovik
