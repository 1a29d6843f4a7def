#pragma once
// Levels of detail of one triangle mesh by half-edge collapses: a vertex is
// removed and its triangles re-attached to a neighbour that keeps its place,
// so every level is a new triangle list over the input's own vertices and a
// level draws with the part's vertex buffer and only another index list.
// Vertices on attribute seams (several vertices at one position) and
// vertices whose neighbourhood is not a simple fan or a simple border are
// never removed. Large meshes classify and rate their vertices on up to
// eight threads; the levels do not depend on the number of threads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <span>
#include <vector>

namespace tovik::mods {

struct SimplifyOptions {
    float ratio = 0.25f;  // each level aims at this share of the one before; strictly between 0 and 1
    std::uint64_t min_triangles = 512;  // no level aims below this; a mesh this small gets no levels
    float min_reduction = 0.1f;  // a level must undercut the one before by this share
    std::uint64_t max_levels = 6;
};

struct SimplifiedLevel {
    std::vector<std::array<std::uint32_t, 3>> triangles;  // indexing the input vertices
    float error = 0.0f;  // the largest collapse cost accepted up to this level
};

// The plane quadric p^T A p + 2 b^T p + c (A from aa..cc, b = ad, bd, cd,
// c = dd) and the summed area of the faces that contributed.
struct Quadric {
    double aa = 0, ab = 0, ac = 0, bb = 0, bc = 0, cc = 0, ad = 0, bd = 0, cd = 0, dd = 0;
    double weight = 0;
};

struct CollapseCandidate {
    double error = 0;
    std::uint32_t source = 0;  // the vertex removed
    std::uint32_t target = 0;  // the vertex kept
};

// The levels of a mesh, finest first (possibly none). Throws
// "simplify: too many vertices" and "simplify: a triangle names a vertex
// outside the mesh". Holds nothing after it returns.
std::vector<SimplifiedLevel> simplify_mesh(std::span<const std::array<float, 3>> positions,
                                           std::span<const std::array<std::uint32_t, 3>> triangles,
                                           const SimplifyOptions& options);
// The same with the per-vertex steps on `threads` threads (at least one)
// whatever the mesh's size; for checking that the thread count changes
// nothing and for measuring.
std::vector<SimplifiedLevel> simplify_mesh_on_threads(std::span<const std::array<float, 3>> positions,
                                                      std::span<const std::array<std::uint32_t, 3>> triangles,
                                                      const SimplifyOptions& options, std::size_t threads);

// The working state of one run.
class MeshSimplifier {
public:
    MeshSimplifier(std::span<const std::array<float, 3>> positions,
                   std::span<const std::array<std::uint32_t, 3>> triangles);

    // One batch of independent collapses towards `target` live triangles;
    // true when at least one was made.
    bool simplify_pass(std::uint64_t target);
    // Appends the current triangles as a level when they undercut `previous`
    // enough.
    bool take_level(std::vector<SimplifiedLevel>& levels, std::uint64_t previous,
                    const SimplifyOptions& options) const;

    void classify_vertex(std::uint32_t v, std::size_t thread);
    void best_collapse(std::uint32_t v, std::size_t thread);
    bool collapse_flips_face(std::uint32_t a, std::uint32_t t) const;
    bool apply_collapse(std::uint32_t a, std::uint32_t t);
    void build_vertex_triangles();
    // Runs step(i, thread) for 0..count-1 split into contiguous ranges, one
    // per thread, the last on the calling thread; a range whose thread cannot
    // start runs on the calling thread too. Every started thread is joined
    // before the first error of a step is raised.
    void parallel_for(std::size_t count, const std::function<void(std::size_t, std::size_t)>& step);

    std::uint64_t live_count() const { return live_; }
    std::size_t thread_count() const { return scratch_.size(); }
    void set_thread_count(std::size_t threads);

private:
    struct Scratch {
        std::vector<std::uint32_t> next;
        std::vector<std::uint32_t> previous;
        std::vector<CollapseCandidate> candidates;
        std::vector<CollapseCandidate> best;
    };

    std::array<double, 3> position(std::uint32_t v) const;
    std::span<const std::uint32_t> around(std::uint32_t v) const;
    double collapse_cost(std::uint32_t v, std::uint32_t t) const;
    void add_plane(std::uint32_t v, const std::array<double, 3>& normal, double d, double weight);

    std::span<const std::array<float, 3>> positions_;
    std::vector<std::uint32_t> weld_;
    std::vector<std::uint32_t> use_count_;
    std::vector<Quadric> quadrics_;
    std::vector<std::array<std::uint32_t, 3>> triangles_;
    std::vector<std::uint32_t> offsets_;
    std::vector<std::uint32_t> vertex_triangles_;
    std::vector<std::uint32_t> fill_;
    std::vector<std::uint8_t> classes_;
    std::vector<std::array<std::uint32_t, 2>> border_;
    std::vector<std::uint8_t> touched_;
    std::vector<CollapseCandidate> candidates_;
    std::vector<Scratch> scratch_;
    std::vector<std::uint32_t> ring_;
    std::vector<std::uint32_t> opposite_;
    std::vector<std::uint32_t> common_;
    std::uint64_t live_ = 0;
    double largest_error_ = 0;
};

}  // namespace tovik::mods
