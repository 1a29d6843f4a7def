#include "face_query.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovik {

namespace {

using V = FaceVector;

float fin(float x) {
    if (!std::isfinite(x)) throw std::runtime_error("Nonfinite face-query arithmetic");
    return x;
}
V fin(const V& v) {
    fin(v[0]);
    fin(v[1]);
    fin(v[2]);
    return v;
}
V sub(const V& a, const V& b) {
    return fin(V{a[0] - b[0], a[1] - b[1], a[2] - b[2]});
}
V add(const V& a, const V& b) {
    return fin(V{a[0] + b[0], a[1] + b[1], a[2] + b[2]});
}
V scale(const V& a, float s) {
    return fin(V{a[0] * s, a[1] * s, a[2] * s});
}
float dot(const V& a, const V& b) {
    return fin(a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}
V cross(const V& a, const V& b) {
    return fin(V{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]});
}

FaceBox swept_box(const V& start, const V& motion, float radius) {
    const std::optional<FaceBox> box = face_query_bounds(start, motion, radius);
    if (!box) throw std::runtime_error("Nonfinite face-query arithmetic");
    return *box;
}

// Whether the face's box meets the bounds. The first axis already rejects
// most faces of a level; the rest are tested without branches, since near
// and far faces come in no order a predictor could learn.
inline bool overlaps(const FaceBox& bounds, const QueryFace& face) {
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
        inside = inside && face_box_meets_axis(bounds, i, face.a[i], face.b[i], face.c[i]);
        if (i == 0 && !inside) return false;  // most faces are already out
    }
    return inside;
}

std::string number(float x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(x));
    return text;
}
std::string vector_text(const V& v) {
    return "[" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + "]";
}
std::string vertices_text(const QueryFace& f) {
    return vector_text(f.a) + " " + vector_text(f.b) + " " + vector_text(f.c);
}

bool inside_triangle(const QueryFace& face, const V& point) {
    const V& n = face.normal;
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    int u = 0, v = 1;  // drop z
    if (ax > ay && ax >= az) {
        u = 1;
        v = 2;
    } else if (ax <= ay && ay > az) {
        u = 0;
        v = 2;
    }
    const V e1 = sub(face.b, face.a);
    const V e2 = sub(face.c, face.a);
    const V p = sub(point, face.a);
    const float d = fin(e1[u] * e2[v] - e1[v] * e2[u]);
    constexpr float kMax = std::numeric_limits<float>::max();
    float inverse;
    if (d == 0.0f) {
        inverse = std::signbit(d) ? -kMax : kMax;
    } else {
        inverse = 1.0f / d;
        if (std::isinf(inverse)) inverse = inverse < 0 ? -kMax : kMax;
    }
    const float s = fin(fin(p[u] * e2[v] - p[v] * e2[u]) * inverse);
    const float r = fin(fin(e1[u] * p[v] - e1[v] * p[u]) * inverse);
    return s >= 0.0f && r >= 0.0f && fin(s + r) <= 1.0f;
}

std::optional<float> root(float a, float b, float c) {
    const float disc = fin(fin(b * b) - fin(4.0f * a * c));
    if (disc < 0.0f || a == 0.0f) return std::nullopt;
    const float two_a = fin(2.0f * a);
    const float sq = std::sqrt(disc);
    const float t = a > 0.0f ? fin((-b - sq) / two_a) : fin((sq - b) / two_a);
    if (t >= 1.0f || fin(-b / two_a) <= 0.0f) return std::nullopt;
    return std::max(t, 0.0f);
}

void record_contact(FaceContact& result, const QueryFace& face, const V& motion, V normal,
                    const V& point, std::uint32_t type) {
    const float length = std::sqrt(dot(normal, normal));
    if (length == 0.0f) throw std::runtime_error("Undefined edge/vertex contact normal");
    normal = scale(normal, 1.0f / length);
    result.kind = 1;
    result.motion = motion;
    result.normal = normal;
    result.point = point;
    result.source = face.source;
    result.contact_type = type;
    result.found = 1;
}

// Whether a sphere whose centre is `offset` from a point of the face, with
// radius squared `r2`, reaches it (a tenth of a percent of slack for the
// rounding of a root that lands the sphere exactly on it).
bool touches(const V& offset, float r2) {
    return dot(offset, offset) <= fin(fin(r2 * 1.001f) + 1e-6f);
}

bool edges_and_vertices(const V& start, float radius, FaceContact& result, const QueryFace& face) {
    const V* vertices[3] = {&face.a, &face.b, &face.c};
    const float r2 = fin(radius * radius);
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        const V& from = *vertices[i];
        const V e = sub(*vertices[(i + 1) % 3], from);
        const V d = sub(start, from);
        const V& m = result.motion;
        const float me = dot(m, e), ee = dot(e, e), mm = dot(m, m), de = dot(d, e), dm = dot(d, m),
                    dd = dot(d, d);
        const float a = fin(fin(me * me) - fin(mm * ee));
        const float b = fin(2.0f * fin(fin(me * de) - fin(ee * dm)));
        const float c = fin(fin(fin(de * de) + fin(ee * r2)) - fin(ee * dd));
        const std::optional<float> t = root(a, b, c);
        if (!t || ee == 0.0f) continue;
        const float s = fin(fin(fin(*t * me) + de) / ee);
        if (s < 0.0f || s > 1.0f) continue;
        const V point = add(from, scale(e, s));
        const V motion = scale(m, *t);
        // A motion along the edge makes a nearly zero, and its rounding can
        // pass for a root: the sphere then never reaches the line, and a
        // contact recorded there would stop it against an edge far away.
        if (!touches(sub(add(start, motion), point), r2)) continue;
        record_contact(result, face, motion, sub(add(start, motion), point), point, 2);
        found = true;
    }
    if (found) return true;
    for (const V* vertex : vertices) {
        const V d = sub(start, *vertex);
        const V& m = result.motion;
        const std::optional<float> t = root(dot(m, m), fin(2.0f * dot(d, m)), fin(dot(d, d) - r2));
        if (!t) continue;
        const V motion = scale(m, *t);
        if (!touches(add(d, motion), r2)) continue;
        record_contact(result, face, motion, add(d, motion), *vertex, 3);
        found = true;
    }
    return found;
}

// Every query validates every face, so the common case, a finite face whose
// normal clearly agrees with its triangle, is settled without roots or
// divisions: with d = n . normal, d² >= 0.99995² area2 normal2 puts the cosine
// well above the 0.9999 bound whatever the rounding of the full test. Any
// other face takes the full test below, which gives every error text.
inline bool clearly_valid(const QueryFace& f) {
    const float e1x = f.b[0] - f.a[0], e1y = f.b[1] - f.a[1], e1z = f.b[2] - f.a[2];
    const float e2x = f.c[0] - f.a[0], e2y = f.c[1] - f.a[1], e2z = f.c[2] - f.a[2];
    const float nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const float area2 = nx * nx + ny * ny + nz * nz;
    const float normal2 =
        f.normal[0] * f.normal[0] + f.normal[1] * f.normal[1] + f.normal[2] * f.normal[2];
    const float d = nx * f.normal[0] + ny * f.normal[1] + nz * f.normal[2];
    // A face already moved into a query's own space (the camera's sweeps
    // scale it) keeps its plane check out: finite values and a non-zero
    // normal are all the full test asks of it. A non-finite vertex reaches
    // area2 through the edges.
    if (f.transformed)
        return normal2 > 0.0f && std::isfinite(normal2) && std::isfinite(area2) && std::isfinite(d);
    const float lhs = d * d;
    const float rhs = 0.9999000025f * area2 * normal2;
    // A NaN or infinity anywhere (vertices included) reaches lhs or rhs.
    return normal2 > 0.0f && area2 > 0.0f && std::isfinite(lhs) && std::isfinite(rhs) && lhs >= rhs;
}

}  // namespace

void face_query_update(const QueryFace& face) {
    if (clearly_valid(face)) return;
    fin(face.a);
    fin(face.b);
    fin(face.c);
    fin(face.normal);
    const V n = cross(sub(face.b, face.a), sub(face.c, face.a));
    const float area2 = dot(n, n);
    const V& stored = face.normal;
    if (stored[0] == 0.0f && stored[1] == 0.0f && stored[2] == 0.0f &&
        (area2 == 0.0f || face.transformed))
        return;
    const float normal2 = dot(stored, stored);
    if (normal2 <= 0.0f)
        throw std::runtime_error("Face-query normal must be nonzero (source " +
                                 std::to_string(face.source) + ", flags " +
                                 std::to_string(face.flags) + ", transformed " +
                                 std::to_string(face.transformed) + ", vertices " +
                                 vertices_text(face) + ", normal " + vector_text(stored) + ")");
    if (face.transformed) return;
    if (area2 <= 0.0f) throw std::runtime_error("Degenerate face-query triangle");
    const float c =
        std::fabs(dot(scale(n, 1.0f / std::sqrt(area2)), scale(stored, 1.0f / std::sqrt(normal2))));
    if (c < 0.9999f)
        throw std::runtime_error("Face-query normal does not match triangle plane (source " +
                                 std::to_string(face.source) + ", flags " +
                                 std::to_string(face.flags) + ", |cos| " + number(c) + ", area2 " +
                                 number(area2) + ", normal2 " + number(normal2) + ", vertices " +
                                 vertices_text(face) + ", normal " + vector_text(stored) + ")");
}

std::optional<FaceBox> face_query_bounds(const FaceVector& start, const FaceVector& motion,
                                         float radius) {
    FaceBox box;
    for (int i = 0; i < 3; ++i) {
        const float end = start[i] + motion[i];
        box.low[i] = std::min(start[i], end) - radius;
        box.high[i] = std::max(start[i], end) + radius;
        if (!std::isfinite(end) || !std::isfinite(box.low[i]) || !std::isfinite(box.high[i]))
            return std::nullopt;
    }
    return box;
}

FaceContact face_query(const FaceQuery& query, std::span<QueryFace> faces, bool edge_tests) {
    fin(query.start);
    fin(query.motion);
    fin(query.radius);
    fin(query.behind_limit);
    fin(query.approach_limit);
    fin(query.second_approach_limit);
    fin(query.reach_limit);
    if (query.radius < 0.0f) throw std::runtime_error("Negative face-query radius");
    for (const QueryFace& face : faces)
        if (!clearly_valid(face)) face_query_update(face);

    const float length = std::sqrt(dot(query.motion, query.motion));
    const V dir = length == 0.0f ? V{} : scale(query.motion, 1.0f / length);
    FaceBox bounds = swept_box(query.start, query.motion, query.radius);

    FaceContact result;
    result.motion = query.motion;
    for (std::size_t index = 0; index < faces.size(); ++index) {
        QueryFace& face = faces[index];
        ++result.faces_visited;
        if ((face.flags & query.required_flags) != query.required_flags ||
            (face.flags & query.excluded_flags) != 0) {
            ++result.faces_skipped;
            continue;
        }
        if (!overlaps(bounds, face)) continue;
        ++result.faces_tested;
        float h = dot(sub(query.start, face.a), face.normal);
        if ((face.flags & kTwoSidedFace) && h < 0.0f) {
            face.normal = V{-face.normal[0], -face.normal[1], -face.normal[2]};
            h = -h;
        }
        const float approach = -dot(dir, face.normal);
        const float j = dot(result.motion, face.normal);
        if (!(h >= query.behind_limit && approach >= query.approach_limit &&
              approach >= query.second_approach_limit && j < 0.0f &&
              fin(h + j) <= query.reach_limit))
            continue;
        const float t = std::clamp(fin(fin(h - query.radius) / -j), 0.0f, 1.0f);
        const V m = scale(result.motion, t);
        const V point = add(sub(query.start, scale(face.normal, query.radius)), m);
        if (inside_triangle(face, point)) {
            result.kind = 1;
            result.normal = face.normal;
            result.point = point;
            result.source = face.source;
            result.contact_type = 1;
            result.found = 1;
            result.motion = m;
            bounds = swept_box(query.start, m, query.radius);
        } else if (!edge_tests) {
            result.kind = 2;
            result.face_index = index;
            result.incomplete = 1;
            return result;
        } else if (edges_and_vertices(query.start, query.radius, result, face)) {
            bounds = swept_box(query.start, result.motion, query.radius);
        }
    }
    return result;
}

bool edge_vertex_query(const FaceQuery& query, FaceContact& contact, const QueryFace& face) {
    fin(query.start);
    fin(query.radius);
    fin(contact.motion);
    if (query.radius < 0.0f) throw std::runtime_error("Negative edge/vertex query radius");
    face_query_update(face);
    FaceContact copy = contact;
    if (!edges_and_vertices(query.start, query.radius, copy, face)) return false;
    contact = copy;
    return true;
}

}  // namespace tovik
