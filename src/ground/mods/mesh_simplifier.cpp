/*
 * Shrinks a triangle mesh step by step by collapsing a vertex onto one of its neighbours, and
 * keeps a copy of the triangles at each level. The constructor welds equal positions, sums the
 * planes of the surrounding faces at every welded point and adds planes along open borders. Each
 * pass then rebuilds the vertex-to-triangle lists, classifies vertices, finds every movable
 * vertex's cheapest collapse and applies the cheapest of these in order. Classification and search
 * run on several threads with one Scratch each, while collapses are applied on the calling thread
 * alone. Vertices are never moved or created, so every level indexes the caller's own vertex
 * array.
 */
#include "mesh_simplifier.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tovik::mods {

namespace {

// Fills all three corners of a removed triangle, so testing the first is enough. The constructor
// refuses meshes large enough for this to be a real vertex index.
constexpr std::uint32_t kDeleted = 0xFFFFFFFFu;
constexpr std::size_t kThreadedVertices = 0x8000;
constexpr std::size_t kMaxThreads = 8;
constexpr int kMaxPasses = 64;

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double length(const Vec3& a) { return std::sqrt(dot(a, a)); }

bool has_duplicate(const std::vector<std::uint32_t>& sorted) {
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

void sort_unique(std::vector<std::uint32_t>& values) {
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// hardware_concurrency may return 0 when the count is unknown, which is taken as one thread. A
// machine reporting 16 gets 8.
std::size_t threads_for(std::size_t vertices) {
    if (vertices < kThreadedVertices) return 1;
    const std::size_t hardware = std::thread::hardware_concurrency();
    return std::clamp<std::size_t>(hardware == 0 ? 1 : hardware, 1, kMaxThreads);
}

// Each level continues from the triangles the one before left, so errors and removed detail carry
// over.
std::vector<SimplifiedLevel> run(MeshSimplifier& simplifier, std::uint64_t input_count,
                                 const SimplifyOptions& options) {
    std::vector<SimplifiedLevel> levels;
    std::uint64_t previous = input_count;
    while (levels.size() < options.max_levels && previous > options.min_triangles) {
        const auto aimed = static_cast<std::uint64_t>(static_cast<double>(previous) * options.ratio);
        // With a ratio of 0.25 and a minimum of 512, a mesh of 10000 triangles aims at 2500, then
        // 625, then 512 (not 156), provided each target is met exactly.
        const std::uint64_t target = std::max(options.min_triangles, aimed);
        bool progress = true;  // a level that welding alone made small enough counts
        for (int pass = 0; pass < kMaxPasses && simplifier.live_count() > target; ++pass) {
            progress = simplifier.simplify_pass(target);
            if (!progress) break;
        }
        if (!simplifier.take_level(levels, previous, options)) break;
        previous = simplifier.live_count();
        // A pass without progress has tried every candidate, so a lower target could not shrink
        // the mesh either. The level reached so far has been kept all the same.
        if (!progress) break;
    }
    return levels;
}

// A ratio of 1 or more would ask for no reduction, and a NaN ratio fails both comparisons.
bool simplifiable(std::size_t triangles, const SimplifyOptions& options) {
    return triangles > options.min_triangles && options.ratio > 0.0f && options.ratio < 1.0f;
}

}  // namespace

std::vector<SimplifiedLevel> simplify_mesh(std::span<const std::array<float, 3>> positions,
                                           std::span<const std::array<std::uint32_t, 3>> triangles,
                                           const SimplifyOptions& options) {
    if (!simplifiable(triangles.size(), options)) return {};
    MeshSimplifier simplifier(positions, triangles);
    return run(simplifier, triangles.size(), options);
}

std::vector<SimplifiedLevel> simplify_mesh_on_threads(std::span<const std::array<float, 3>> positions,
                                                      std::span<const std::array<std::uint32_t, 3>> triangles,
                                                      const SimplifyOptions& options, std::size_t threads) {
    if (!simplifiable(triangles.size(), options)) return {};
    MeshSimplifier simplifier(positions, triangles);
    simplifier.set_thread_count(threads);
    return run(simplifier, triangles.size(), options);
}

MeshSimplifier::MeshSimplifier(std::span<const std::array<float, 3>> positions,
                               std::span<const std::array<std::uint32_t, 3>> triangles)
    : positions_(positions) {
    if (positions.size() >= kDeleted) throw std::runtime_error("simplify: too many vertices");
    const auto count = static_cast<std::uint32_t>(positions.size());

    // Weld bit-identical positions onto their lowest vertex.
    std::vector<std::array<std::uint32_t, 4>> records(count);
    for (std::uint32_t v = 0; v < count; ++v)
        records[v] = {std::bit_cast<std::uint32_t>(positions[v][0]), std::bit_cast<std::uint32_t>(positions[v][1]),
                      std::bit_cast<std::uint32_t>(positions[v][2]), v};
    // The vertex index is the last sort key, so equal positions end up side by side with the
    // lowest index first.
    std::sort(records.begin(), records.end());
    weld_.resize(count);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const bool same = i > 0 && records[i][0] == records[i - 1][0] && records[i][1] == records[i - 1][1] &&
                          records[i][2] == records[i - 1][2];
        // Each copy takes over its predecessor's answer, which leads back to the first of the run:
        // for equal vertices 2, 5 and 9, all three get 2. The comparison is on bits, so 0.0 and
        // -0.0 stay apart.
        weld_[records[i][3]] = same ? weld_[records[i - 1][3]] : records[i][3];
    }

    std::vector<std::uint8_t> used(count, 0);
    triangles_.reserve(triangles.size());
    for (const auto& t : triangles) {
        // Has to come before the weld_ lookups, which these indices would otherwise overrun.
        if (t[0] >= count || t[1] >= count || t[2] >= count)
            throw std::runtime_error("simplify: a triangle names a vertex outside the mesh");
        const std::uint32_t r0 = weld_[t[0]], r1 = weld_[t[1]], r2 = weld_[t[2]];
        // Two corners at one point leave no area. Dropping such triangles here means the rest of
        // the class can count on three distinct welded corners.
        if (r0 == r1 || r1 == r2 || r0 == r2) continue;
        // The caller's indices are stored, not the welded ones, so corners that share a position
        // but are separate vertices stay separate in the output.
        triangles_.push_back(t);
        used[t[0]] = used[t[1]] = used[t[2]] = 1;
    }
    // Counts how many different vertices in use lie at each welded point. More than one marks a
    // seam, and classify_vertex keeps such points in place.
    use_count_.assign(count, 0);
    for (std::uint32_t v = 0; v < count; ++v)
        if (used[v] != 0) ++use_count_[weld_[v]];

    quadrics_.assign(count, Quadric{});
    for (const auto& t : triangles_) {
        const Vec3 p0 = position(t[0]), p1 = position(t[1]), p2 = position(t[2]);
        const Vec3 n = cross(sub(p1, p0), sub(p2, p0));
        const double area2 = length(n);
        // The cross product's length is twice the area. Written as a negation, the test also skips
        // NaN, and no normal is divided by zero.
        if (!(area2 > 0)) continue;
        const Vec3 unit{n[0] / area2, n[1] / area2, n[2] / area2};
        const double d = -dot(unit, p0);
        const double area = area2 * 0.5;
        for (const std::uint32_t corner : t) {
            add_plane(weld_[corner], unit, d, area);
            // Only face areas enter `weight`; the border planes added later do not, so they raise
            // the cost of leaving the outline without being averaged away.
            quadrics_[weld_[corner]].weight += area;
        }
    }

    scratch_.resize(threads_for(count));
    // The border search below walks around(), which needs these lists; this call also sets live_
    // for the first live_count().
    build_vertex_triangles();

    // Border edges pull their vertices towards the outline with a plane
    // standing on the edge.
    for (const auto& t : triangles_) {
        const std::array<std::uint32_t, 3> r{weld_[t[0]], weld_[t[1]], weld_[t[2]]};
        const Vec3 face = cross(sub(position(r[1]), position(r[0])), sub(position(r[2]), position(r[0])));
        for (int i = 0; i < 3; ++i) {
            const std::uint32_t u = r[i], v = r[(i + 1) % 3];
            // An edge u to v is a border when no triangle around v runs from v back to u. The
            // comparison uses welded vertices, so a seam between two touching faces is not taken
            // for a border.
            bool border = true;
            for (const std::uint32_t other : around(v)) {
                const auto& o = triangles_[other];
                for (int c = 0; c < 3 && border; ++c)
                    if (weld_[o[c]] == v && weld_[o[(c + 1) % 3]] == u) border = false;
                if (!border) break;
            }
            if (!border) continue;
            const Vec3 e = sub(position(v), position(u));
            const Vec3 m = cross(e, face);
            const double ml = length(m);
            if (!(ml > 0)) continue;
            const Vec3 unit{m[0] / ml, m[1] / ml, m[2] / ml};
            const double d = -dot(unit, position(u));
            // The weight grows with the squared edge length, as an area would: an edge of length 2
            // gives 40.
            const double weight = 10.0 * dot(e, e);
            add_plane(u, unit, d, weight);
            add_plane(v, unit, d, weight);
        }
    }
}

// The number of Scratch entries is the number of threads parallel_for uses, so it may not drop to
// 0 or change during a pass.
void MeshSimplifier::set_thread_count(std::size_t threads) { scratch_.resize(std::max<std::size_t>(threads, 1)); }

std::array<double, 3> MeshSimplifier::position(std::uint32_t v) const {
    return {positions_[v][0], positions_[v][1], positions_[v][2]};
}

// The span views the lists as the last build_vertex_triangles left them. During a pass it can name
// triangles deleted since, which is why the callers that run between collapses test for kDeleted.
std::span<const std::uint32_t> MeshSimplifier::around(std::uint32_t v) const {
    return std::span<const std::uint32_t>(vertex_triangles_).subspan(offsets_[v], offsets_[v + 1] - offsets_[v]);
}

// Adds the weighted square of the plane equation n.x + d as the ten distinct terms of a symmetric
// 4 by 4 matrix. Sums of such terms give the summed squared distances to all the planes.
void MeshSimplifier::add_plane(std::uint32_t v, const std::array<double, 3>& n, double d, double weight) {
    Quadric& q = quadrics_[v];
    q.aa += weight * n[0] * n[0];
    q.ab += weight * n[0] * n[1];
    q.ac += weight * n[0] * n[2];
    q.bb += weight * n[1] * n[1];
    q.bc += weight * n[1] * n[2];
    q.cc += weight * n[2] * n[2];
    q.ad += weight * n[0] * d;
    q.bd += weight * n[1] * d;
    q.cd += weight * n[2] * d;
    q.dd += weight * d * d;
}

void MeshSimplifier::build_vertex_triangles() {
    const std::size_t count = weld_.size();
    offsets_.assign(count + 1, 0);
    live_ = 0;
    for (const auto& t : triangles_) {
        if (t[0] == kDeleted) continue;
        ++live_;
        // Counting into the slot after the vertex lets the running sum below turn counts into
        // start offsets: counts 2, 0, 3 become 0, 2, 2, 5.
        for (const std::uint32_t corner : t) ++offsets_[weld_[corner] + 1];
    }
    for (std::size_t v = 0; v < count; ++v) offsets_[v + 1] += offsets_[v];
    vertex_triangles_.resize(offsets_[count]);
    // The filling loop advances these copies, so offsets_ keeps the starts that around() needs.
    fill_.assign(offsets_.begin(), offsets_.end() - 1);
    for (std::uint32_t i = 0; i < triangles_.size(); ++i) {
        const auto& t = triangles_[i];
        if (t[0] == kDeleted) continue;
        for (const std::uint32_t corner : t) vertex_triangles_[fill_[weld_[corner]]++] = i;
    }
}

// Calls `step` once for each index, passing the number of the range as its second argument. That
// number selects a Scratch, so no two threads work in the same one. If steps fail, the first
// exception caught is thrown again after every thread is joined.
void MeshSimplifier::parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& step) {
    const std::size_t n = scratch_.size();
    if (n < 2) {
        for (std::size_t i = 0; i < count; ++i) step(i, 0);
        return;
    }
    std::mutex failure_mutex;
    std::exception_ptr failure;
    const auto run_range = [&](std::size_t j) {
        try {
            // The ranges meet without gap or overlap: 10 items in 4 ranges split at 0, 2, 5, 7 and
            // 10.
            const std::size_t begin = count * j / n, end = count * (j + 1) / n;
            for (std::size_t i = begin; i < end; ++i) step(i, j);
        } catch (...) {
            std::lock_guard lock(failure_mutex);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    std::vector<std::size_t> left;
    threads.reserve(n - 1);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        try {
            threads.emplace_back(run_range, j);
        } catch (const std::system_error&) {
            left.push_back(j);
        }
    }
    // The calling thread takes the last range and any range whose thread could not be started.
    left.push_back(n - 1);
    for (const std::size_t j : left) run_range(j);
    for (std::thread& thread : threads) thread.join();
    if (failure) std::rethrow_exception(failure);
}

// Class 0 stays put, 1 is surrounded by faces, 2 lies on a border. Seam points, unused points and
// vertices that are not their own weld target keep class 0.
void MeshSimplifier::classify_vertex(std::uint32_t v, std::size_t thread) {
    if (weld_[v] != v || use_count_[v] != 1 || offsets_[v] == offsets_[v + 1]) return;
    Scratch& s = scratch_[thread];
    s.next.clear();
    s.previous.clear();
    for (const std::uint32_t index : around(v)) {
        const auto& t = triangles_[index];
        for (int c = 0; c < 3; ++c) {
            if (weld_[t[c]] != v) continue;
            s.next.push_back(weld_[t[(c + 1) % 3]]);
            s.previous.push_back(weld_[t[(c + 2) % 3]]);
        }
    }
    std::sort(s.next.begin(), s.next.end());
    std::sort(s.previous.begin(), s.previous.end());
    // A neighbour listed twice means two triangles run the same edge in the same direction, so the
    // surface around v is no simple fan.
    if (has_duplicate(s.next) || has_duplicate(s.previous)) return;
    std::size_t j = 0, k = 0;
    std::uint32_t b = 0, c = 0;
    // A neighbour that only follows or only precedes v is the far end of an open edge. Triangles
    // (v,1,2) and (v,2,3) give next {1,2} and previous {2,3}: 1 and 3 are left over, so v is class
    // 2 with border {1,3}. Adding (v,3,1) closes the ring and gives class 1.
    for (const std::uint32_t value : s.next)
        if (!std::binary_search(s.previous.begin(), s.previous.end(), value)) ++j, b = value;
    for (const std::uint32_t value : s.previous)
        if (!std::binary_search(s.next.begin(), s.next.end(), value)) ++k, c = value;
    if (j == 0 && k == 0) {
        classes_[v] = 1;
    } else if (j == 1 && k == 1) {
        classes_[v] = 2;
        border_[v] = {b, c};
    }
}

// Costs moving v onto t by evaluating both vertices' summed planes at t's position. Dividing by
// the face area and taking the root gives a length in mesh units: one plane of area 2 at distance
// 0.1 gives the root of 0.02 / 2, which is 0.1.
double MeshSimplifier::collapse_cost(std::uint32_t v, std::uint32_t t) const {
    const Quadric& a = quadrics_[v];
    const Quadric& b = quadrics_[t];
    const double aa = a.aa + b.aa, ab = a.ab + b.ab, ac = a.ac + b.ac, bb = a.bb + b.bb, bc = a.bc + b.bc,
                 cc = a.cc + b.cc, ad = a.ad + b.ad, bd = a.bd + b.bd, cd = a.cd + b.cd, dd = a.dd + b.dd;
    const Vec3 x = position(t);
    const double q = aa * x[0] * x[0] + 2 * ab * x[0] * x[1] + 2 * ac * x[0] * x[2] + bb * x[1] * x[1] +
                     2 * bc * x[1] * x[2] + cc * x[2] * x[2] + 2 * (ad * x[0] + bd * x[1] + cd * x[2]) + dd;
    // Rounding can push the sum slightly below zero, and the tiny lower bound keeps a vertex
    // without area from dividing by zero.
    return std::sqrt(std::max(q, 0.0) / std::max(a.weight + b.weight, 1e-30));
}

void MeshSimplifier::best_collapse(std::uint32_t v, std::size_t thread) {
    if (classes_[v] == 0) return;
    Scratch& s = scratch_[thread];
    s.candidates.clear();
    if (classes_[v] == 2) {
        // A border vertex may only slide along its border; moving it inwards would eat into the
        // outline.
        for (const std::uint32_t t : border_[v]) s.candidates.push_back({0, v, t});
    } else {
        for (const std::uint32_t index : around(v)) {
            const auto& t = triangles_[index];
            for (int c = 0; c < 3; ++c)
                if (weld_[t[c]] == v) s.candidates.push_back({0, v, weld_[t[(c + 1) % 3]]});
        }
    }
    const Vec3 from = position(v);
    for (CollapseCandidate& candidate : s.candidates) candidate.error = collapse_cost(v, candidate.target);
    const auto distance = [&](std::uint32_t t) {
        const Vec3 d = sub(position(t), from);
        return dot(d, d);
    };
    // Equal errors, as on flat areas, go to the nearer target and then to the lower index, so the
    // choice does not depend on the order of the triangles. Entries with the same target also end
    // up adjacent, as the erase below needs.
    std::sort(s.candidates.begin(), s.candidates.end(), [&](const CollapseCandidate& x, const CollapseCandidate& y) {
        if (x.error != y.error) return x.error < y.error;
        const double dx = distance(x.target), dy = distance(y.target);
        if (dx != dy) return dx < dy;
        return x.target < y.target;
    });
    s.candidates.erase(std::unique(s.candidates.begin(), s.candidates.end(),
                                   [](const CollapseCandidate& x, const CollapseCandidate& y) {
                                       return x.target == y.target;
                                   }),
                       s.candidates.end());
    for (const CollapseCandidate& candidate : s.candidates) {
        // Falls through to the next cheapest target; when every target is refused, v offers no
        // candidate in this pass.
        if (collapse_flips_face(v, candidate.target)) continue;
        s.best.push_back(candidate);
        return;
    }
}

bool MeshSimplifier::collapse_flips_face(std::uint32_t a, std::uint32_t t) const {
    const Vec3 moved = position(t);
    for (const std::uint32_t index : around(a)) {
        const auto& tri = triangles_[index];
        if (tri[0] == kDeleted) continue;
        const std::array<std::uint32_t, 3> r{weld_[tri[0]], weld_[tri[1]], weld_[tri[2]]};
        // A triangle that already touches t disappears in the collapse, so its shape does not
        // matter.
        if (r[0] == t || r[1] == t || r[2] == t) continue;
        std::array<Vec3, 3> p{position(r[0]), position(r[1]), position(r[2])};
        const Vec3 n_old = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        for (int c = 0; c < 3; ++c)
            if (r[c] == a) p[c] = moved;
        const Vec3 n_new = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        const double old_length = length(n_old), new_length = length(n_new);
        if (new_length <= 1e-12 * std::max(old_length, 1e-30)) return true;
        // Refuses a collapse that turns a face by more than about 75 degrees (cosine 0.25), not
        // just one that turns it over.
        if (dot(n_old, n_new) < 0.25 * old_length * new_length) return true;
    }
    return false;
}

// Checks everything first and changes the mesh only after the last test, so a refusal leaves
// triangles and quadrics as they were.
bool MeshSimplifier::apply_collapse(std::uint32_t a, std::uint32_t t) {
    ring_.clear();
    opposite_.clear();
    common_.clear();
    bool any = false;
    bool containing = false;
    std::uint32_t b = 0;
    for (const std::uint32_t index : around(a)) {
        const auto& tri = triangles_[index];
        if (tri[0] == kDeleted) continue;
        any = true;
        for (const std::uint32_t corner : tri) {
            const std::uint32_t r = weld_[corner];
            if (r != a) ring_.push_back(r);
        }
        for (const std::uint32_t corner : tri) {
            if (weld_[corner] != t) continue;
            // The triangles on the edge must agree on which of the vertices welded at t they use,
            // because a's other triangles are about to take over that one.
            if (containing && corner != b) return false;
            containing = true;
            b = corner;
            for (const std::uint32_t other : tri) {
                const std::uint32_t r = weld_[other];
                if (r != a && r != t) opposite_.push_back(r);
            }
        }
    }
    if (!any || !containing) return false;
    sort_unique(ring_);
    sort_unique(opposite_);
    for (const std::uint32_t index : around(t)) {
        const auto& tri = triangles_[index];
        if (tri[0] == kDeleted) continue;
        for (const std::uint32_t corner : tri) {
            const std::uint32_t r = weld_[corner];
            if (r != a && r != t && std::binary_search(ring_.begin(), ring_.end(), r)) common_.push_back(r);
        }
    }
    sort_unique(common_);
    // The neighbours a and t share must be exactly the corners opposite their common edge. If
    // opposite_ is {p,q} but both also touch w, the collapse would pinch the surface together at
    // the edge from t to w.
    if (common_ != opposite_) return false;
    if (collapse_flips_face(a, t)) return false;

    for (const std::uint32_t index : around(a)) {
        auto& tri = triangles_[index];
        if (tri[0] == kDeleted) continue;
        if (weld_[tri[0]] == t || weld_[tri[1]] == t || weld_[tri[2]] == t) {
            // Only marked here: erasing would shift the triangle numbers that the vertex lists
            // hold.
            tri = {kDeleted, kDeleted, kDeleted};
            --live_;
            continue;
        }
        for (std::uint32_t& corner : tri)
            if (weld_[corner] == a) corner = b;
    }
    // t takes over the planes a stood for, so later costs still measure against the surface of
    // earlier levels.
    Quadric& into = quadrics_[t];
    const Quadric& from = quadrics_[a];
    into.aa += from.aa;
    into.ab += from.ab;
    into.ac += from.ac;
    into.bb += from.bb;
    into.bc += from.bc;
    into.cc += from.cc;
    into.ad += from.ad;
    into.bd += from.bd;
    into.cd += from.cd;
    into.dd += from.dd;
    into.weight += from.weight;
    // The lists are not rebuilt within a pass, so t's list lacks the triangles it just gained and
    // the stored costs around it are out of date. Marking the whole ring keeps those vertices out
    // until the next pass.
    touched_[t] = touched_[a] = 1;
    for (const std::uint32_t r : ring_) touched_[r] = 1;
    return true;
}

bool MeshSimplifier::simplify_pass(std::uint64_t target) {
    const std::size_t count = weld_.size();
    build_vertex_triangles();
    // Also guards the unsigned subtraction in the batch size below.
    if (live_ <= target) return false;
    classes_.assign(count, 0);
    // Old entries may remain, but only class 2 vertices are looked up, and classify_vertex writes
    // their pair when it sets that class.
    border_.resize(count);
    parallel_for(count, [this](std::size_t v, std::size_t thread) {
        classify_vertex(static_cast<std::uint32_t>(v), thread);
    });
    candidates_.clear();
    for (Scratch& s : scratch_) s.best.clear();
    parallel_for(count, [this](std::size_t v, std::size_t thread) {
        best_collapse(static_cast<std::uint32_t>(v), thread);
    });
    for (const Scratch& s : scratch_) candidates_.insert(candidates_.end(), s.best.begin(), s.best.end());
    if (candidates_.empty()) return false;
    // Each source offers at most one candidate, so error and source give one definite order,
    // whatever the number of threads.
    std::sort(candidates_.begin(), candidates_.end(), [](const CollapseCandidate& x, const CollapseCandidate& y) {
        if (x.error != y.error) return x.error < y.error;
        return x.source < y.source;
    });
    // A collapse inside the surface removes two triangles, so half the excess plus one is about
    // what the target takes: from 10000 down to 2500 that is 3751 candidates. It is at least 1,
    // which keeps the index below valid.
    const std::uint64_t batch = std::min<std::uint64_t>((live_ - target) / 2 + 1, candidates_.size());
    const double threshold = candidates_[batch - 1].error;

    touched_.assign(count, 0);
    bool progress = false;
    for (const CollapseCandidate& candidate : candidates_) {
        // Past the threshold only while nothing of the batch could be made:
        // a few refused cheapest pairs must not end the levels of a mesh that
        // can still shrink.
        if (live_ <= target || (candidate.error > threshold && progress)) break;
        if (touched_[candidate.source] != 0 || touched_[candidate.target] != 0) continue;
        if (!apply_collapse(candidate.source, candidate.target)) continue;
        // Never reset, so the error stored with a level covers all collapses since the input mesh.
        largest_error_ = std::max(largest_error_, candidate.error);
        progress = true;
    }
    if (progress)
        std::erase_if(triangles_, [](const std::array<std::uint32_t, 3>& t) { return t[0] == kDeleted; });
    return progress;
}

bool MeshSimplifier::take_level(std::vector<SimplifiedLevel>& levels, std::uint64_t previous,
                                const SimplifyOptions& options) const {
    // A level has to be clearly smaller than the one before: with a min_reduction of 0.1 and 1000
    // triangles before, 950 is refused and 850 is taken.
    if (static_cast<double>(live_) > (1.0 - static_cast<double>(options.min_reduction)) * static_cast<double>(previous))
        return false;
    levels.push_back({triangles_, static_cast<float>(largest_error_)});
    return true;
}

}  // namespace tovik::mods
