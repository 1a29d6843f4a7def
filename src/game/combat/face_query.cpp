#include "face_query.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace tovik {
namespace {

using V = FaceVector;

[[noreturn]] void fail(const std::string& message) {
    throw std::runtime_error(message);
}

float f(float v) {
    if (!std::isfinite(v)) fail("Nonfinite face-query arithmetic");
    return v;
}

V sub(const V& p, const V& q) {
    return {f(p[0] - q[0]), f(p[1] - q[1]), f(p[2] - q[2])};
}
V add(const V& p, const V& q) {
    return {f(p[0] + q[0]), f(p[1] + q[1]), f(p[2] + q[2])};
}
V scale(const V& p, float k) {
    return {f(p[0] * k), f(p[1] * k), f(p[2] * k)};
}
float dot(const V& p, const V& q) {
    return f(f(f(p[0] * q[0]) + f(p[1] * q[1])) + f(p[2] * q[2]));
}
V cross(const V& p, const V& q) {
    return {f(f(p[1] * q[2]) - f(p[2] * q[1])), f(f(p[2] * q[0]) - f(p[0] * q[2])),
            f(f(p[0] * q[1]) - f(p[1] * q[0]))};
}

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", double(v));
    return text;
}
std::string vector(const V& v) {
    return "[" + number(v[0]) + "," + number(v[1]) + "," + number(v[2]) + "]";
}
std::string describe(const QueryFace& face) {
    return "source " + std::to_string(face.source) + ", flags " + std::to_string(face.flags) +
           ", transformed " + std::to_string(face.transformed);
}
std::string geometry(const QueryFace& face) {
    return ", vertices " + vector(face.a) + vector(face.b) + vector(face.c) + ", normal " +
           vector(face.normal) + ")";
}

struct Box {
    V low, high;
};

Box swept_box(const V& start, const V& motion, float radius) {
    Box box;
    for (int k = 0; k < 3; ++k) {
        const float end = f(start[k] + motion[k]);
        box.low[k] = f(std::min(start[k], end) - radius);
        box.high[k] = f(std::max(start[k], end) + radius);
    }
    return box;
}

bool overlaps(const Box& box, const QueryFace& face) {
    for (int k = 0; k < 3; ++k) {
        const float low = std::min({face.a[k], face.b[k], face.c[k]});
        const float high = std::max({face.a[k], face.b[k], face.c[k]});
        if (high < box.low[k] || low > box.high[k]) return false;
    }
    return true;
}

bool inside(const QueryFace& face, const V& point) {
    const V& n = face.normal;
    const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
    int u = 0, v = 1;  // drop z
    if (ax > ay && ax >= az)
        u = 1, v = 2;
    else if (ax <= ay && ay > az)
        u = 0, v = 2;
    const V e1 = sub(face.b, face.a), e2 = sub(face.c, face.a), p = sub(point, face.a);
    const float d = f(f(e1[u] * e2[v]) - f(e1[v] * e2[u]));
    constexpr float kMax = std::numeric_limits<float>::max();
    float inverse = d == 0.0f ? std::copysign(kMax, d) : 1.0f / d;
    if (std::isinf(inverse)) inverse = std::copysign(kMax, inverse);
    const float s = f(f(f(p[u] * e2[v]) - f(p[v] * e2[u])) * inverse);
    const float r = f(f(f(e1[u] * p[v]) - f(e1[v] * p[u])) * inverse);
    return s >= 0.0f && r >= 0.0f && f(s + r) <= 1.0f;
}

// The earlier root of a t^2 + b t + c in [0, 1) while approaching, or none.
bool root(float a, float b, float c, float& t) {
    const float disc = f(f(b * b) - f(f(4.0f * a) * c));
    if (disc < 0.0f || a == 0.0f) return false;
    const float q = f(std::sqrt(disc));
    const float two_a = f(2.0f * a);
    const float r = a > 0.0f ? f(f(-b - q) / two_a) : f(f(q - b) / two_a);
    if (r >= 1.0f || f(-b / two_a) <= 0.0f) return false;
    t = r < 0.0f ? 0.0f : r;
    return true;
}

void record(FaceContact& contact, const V& motion, const V& normal, const V& point,
            const QueryFace& face, std::uint32_t type) {
    const float length = f(std::sqrt(dot(normal, normal)));
    if (length == 0.0f) fail("Undefined edge/vertex contact normal");
    contact.kind = 1;
    contact.motion = motion;
    contact.normal = scale(normal, f(1.0f / length));
    contact.point = point;
    contact.source = face.source;
    contact.contact_type = type;
    contact.found = 1;
}

bool edges_and_vertices(const V& start, float radius, FaceContact& contact,
                        const QueryFace& face) {
    const std::array<const V*, 3> vertex{&face.a, &face.b, &face.c};
    bool found = false;
    for (int i = 0; i < 3; ++i) {
        const V& m = contact.motion;
        const V e = sub(*vertex[(i + 1) % 3], *vertex[i]);
        const V d = sub(start, *vertex[i]);
        const float me = dot(m, e), de = dot(d, e), ee = dot(e, e), mm = dot(m, m);
        const float a = f(f(me * me) - f(mm * ee));
        const float b = f(2.0f * f(f(me * de) - f(ee * dot(d, m))));
        const float c = f(f(f(de * de) + f(ee * f(radius * radius))) - f(ee * dot(d, d)));
        float t = 0.0f;
        if (!root(a, b, c, t) || ee == 0.0f) continue;
        const float s = f(f(f(t * me) + de) / ee);
        if (s < 0.0f || s > 1.0f) continue;
        const V point = add(*vertex[i], scale(e, s));
        const V moved = scale(m, t);
        record(contact, moved, sub(add(start, moved), point), point, face, 2);
        found = true;
    }
    if (found) return true;
    for (int i = 0; i < 3; ++i) {
        const V& m = contact.motion;
        const V d = sub(start, *vertex[i]);
        float t = 0.0f;
        if (!root(dot(m, m), f(2.0f * dot(d, m)), f(dot(d, d) - f(radius * radius)), t)) continue;
        const V moved = scale(m, t);
        record(contact, moved, add(d, moved), *vertex[i], face, 3);
        found = true;
    }
    return found;
}

}  // namespace

void face_query_update(const QueryFace& face) {
    for (const V* v : {&face.a, &face.b, &face.c, &face.normal})
        for (const float x : *v) f(x);
    const V n = cross(sub(face.b, face.a), sub(face.c, face.a));
    const float area2 = dot(n, n);
    const V& stored = face.normal;
    if (stored[0] == 0.0f && stored[1] == 0.0f && stored[2] == 0.0f &&
        (area2 == 0.0f || face.transformed))
        return;
    const float normal2 = dot(stored, stored);
    if (normal2 <= 0.0f)
        fail("Face-query normal must be nonzero (" + describe(face) + geometry(face));
    if (face.transformed) return;
    if (area2 <= 0.0f) fail("Degenerate face-query triangle");
    const float c = std::fabs(
        dot(scale(n, f(1.0f / f(std::sqrt(area2)))), scale(stored, f(1.0f / f(std::sqrt(normal2))))));
    if (c < 0.9999f)
        fail("Face-query normal does not match triangle plane (source " +
             std::to_string(face.source) + ", flags " + std::to_string(face.flags) + ", |cos| " +
             number(c) + ", area2 " + number(area2) + ", normal2 " + number(normal2) +
             geometry(face));
}

FaceContact face_query(const FaceQuery& query, std::span<QueryFace> faces, bool edge_tests) {
    for (const float v : query.start) f(v);
    for (const float v : query.motion) f(v);
    for (const float v : {query.radius, query.behind_limit, query.approach_limit,
                          query.second_approach_limit, query.reach_limit})
        f(v);
    if (query.radius < 0.0f) fail("Negative face-query radius");
    for (const QueryFace& face : faces) face_query_update(face);

    const float length = f(std::sqrt(dot(query.motion, query.motion)));
    const V dir = length == 0.0f ? V{} : scale(query.motion, f(1.0f / length));
    Box bounds = swept_box(query.start, query.motion, query.radius);
    FaceContact result;
    result.motion = query.motion;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        QueryFace& face = faces[i];
        ++result.faces_visited;
        if ((face.flags & query.required) != query.required || (face.flags & query.excluded)) {
            ++result.faces_skipped;
            continue;
        }
        if (!overlaps(bounds, face)) continue;
        ++result.faces_tested;
        float h = dot(sub(query.start, face.a), face.normal);
        if ((face.flags & 0x02) && h < 0.0f) {
            for (float& v : face.normal) v = -v;
            h = -h;
        }
        const float approach = f(-dot(dir, face.normal));
        const float j = dot(result.motion, face.normal);
        if (!(h >= query.behind_limit && approach >= query.approach_limit &&
              approach >= query.second_approach_limit && j < 0.0f &&
              f(h + j) <= query.reach_limit))
            continue;
        float t = f(f(h - query.radius) / f(-j));
        t = std::clamp(t, 0.0f, 1.0f);
        const V m = scale(result.motion, t);
        const V point = add(sub(query.start, scale(face.normal, query.radius)), m);
        if (inside(face, point)) {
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
            result.face_index = i;
            result.incomplete = 1;
            return result;
        } else if (edges_and_vertices(query.start, query.radius, result, face)) {
            bounds = swept_box(query.start, result.motion, query.radius);
        }
    }
    return result;
}

bool edge_vertex_query(const FaceQuery& query, FaceContact& contact, const QueryFace& face) {
    for (const float v : query.start) f(v);
    for (const float v : contact.motion) f(v);
    f(query.radius);
    if (query.radius < 0.0f) fail("Negative edge/vertex query radius");
    face_query_update(face);
    FaceContact copy = contact;
    if (!edges_and_vertices(query.start, query.radius, copy, face)) return false;
    contact = copy;
    return true;
}

}  // namespace tovik
