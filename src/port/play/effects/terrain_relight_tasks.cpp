/*
 * Recolours terrain vertices for point lights one batch at a time, in two passes over a shared
 * PlayTerrainRelight. The first pass picks a batch's lights from its bounding box and records the
 * vertices they reach. The second works out which of those lights are on, compares them with the
 * lights the mesh colours were made for, and then keeps, swaps or recomputes the colours. It reads
 * the light list the first pass left in the batch, so gathering has to come first. Bad indexes,
 * missing objects and mismatched list sizes raise std::runtime_error.
 */
#include "terrain_relight_tasks.h"

#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void refuse(const std::string& text) {
    throw std::runtime_error("terrain relight: " + text);
}

// Turns a null pointer into an error that names the missing object, such as "no level lights", and
// otherwise gives a reference.
template <typename T>
const T& terrain_relight_tasks_part_of(const T* part, const char* what) {
    if (part == nullptr) refuse(std::string("no ") + what);
    return *part;
}

// The batch's vertex range, checked against the scene mesh and its colours.
void check_range(const PlayTerrainRelight& relight, const TerrainBatchLighting& batch) {
    const Mesh& mesh = terrain_relight_tasks_part_of(relight.mesh, "scene mesh");
    const SceneVertexColours& scene = terrain_relight_tasks_part_of(relight.scene, "scene colours");
    // Colours take three bytes per vertex, so the shorter of the two arrays sets the limit: 10
    // vertices with 27 colour bytes allow only 9.
    const std::uint64_t limit =
        std::min<std::uint64_t>(mesh.vertices.size(), scene.colour_bytes.size() / 3);
    // Comparing with the room left avoids a sum that could wrap, and the first test keeps the
    // subtraction from going below zero. With limit 100 and first 90, a count of 10 passes and 11
    // is refused.
    if (batch.first_vertex > limit || batch.vertex_count > limit - batch.first_vertex) {
        refuse("batch vertices " + std::to_string(batch.first_vertex) + ".." +
               std::to_string(batch.first_vertex + batch.vertex_count) + " outside the " +
               std::to_string(limit) + " scene vertices");
    }
}

TerrainBatchLighting& batch_at(PlayTerrainRelight& relight, std::uint64_t batch) {
    if (batch >= relight.batches.size()) {
        refuse("batch " + std::to_string(batch) + " outside the " +
               std::to_string(relight.batches.size()) + " terrain batches");
    }
    return relight.batches[batch];
}

// The element order is relied on by relight_range, which reads r, g and b back from positions 8, 9
// and 10.
TerrainVertex terrain_vertex_of(const MeshVertex& v) {
    return {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, v.r, v.g, v.b, v.a, v.g0, v.g1, v.g2};
}

// The batch's colours recomputed from its base colours and current lights.
void relight_range(PlayTerrainRelight& relight, const TerrainBatchLighting& batch,
                   const TerrainRelightState& state) {
    Mesh& mesh = *relight.mesh;
    const auto first = static_cast<std::size_t>(batch.first_vertex);
    const auto count = static_cast<std::size_t>(batch.vertex_count);
    // One scratch buffer per thread, so batches relit in parallel don't share it; clear() keeps
    // its capacity for the next batch.
    thread_local std::vector<TerrainVertex> vertices;
    vertices.clear();
    for (std::size_t v = 0; v < count; ++v) {
        vertices.push_back(terrain_vertex_of(mesh.vertices[first + v]));
    }
    // Base bytes start at the same vertex as the mesh range: a batch whose first vertex is 4
    // starts at byte 12.
    const std::span<const std::uint8_t> base(relight.scene->colour_bytes.data() + 3 * first,
                                             3 * count);
    relight_terrain_span(state.current,
                         terrain_bounds_sphere({batch.box_min[0], batch.box_min[1], batch.box_min[2]},
                                               {batch.box_max[0], batch.box_max[1], batch.box_max[2]}),
                         count, base, vertices);
    // Only the three colour channels go back to the mesh; its positions, normals and alpha stay as
    // they were.
    for (std::size_t v = 0; v < count; ++v) {
        MeshVertex& out = mesh.vertices[first + v];
        out.r = vertices[v][8];
        out.g = vertices[v][9];
        out.b = vertices[v][10];
    }
}

}  // namespace

void relight_terrain_batch(PlayTerrainRelight& relight, std::uint64_t batch) {
    TerrainBatchLighting& lighting = batch_at(relight, batch);
    if (relight.reach.size() != relight.batches.size()) refuse("reach lists differ from the batches");
    std::vector<TerrainVertexReach>& out = relight.reach[batch];
    // Emptied before the remaining checks, so a batch that fails them or has no lights doesn't
    // keep an older reach list.
    out.clear();
    check_range(relight, lighting);
    select_terrain_lights(terrain_relight_tasks_part_of(relight.lights, "level lights"),
                          terrain_relight_tasks_part_of(relight.table, "light table"),
                          lighting.box_min, lighting.box_max, kTerrainLightMask, lighting.lights);
    if (lighting.lights.empty()) return;
    const Mesh& mesh = *relight.mesh;
    for (std::uint64_t v = lighting.first_vertex; v < lighting.first_vertex + lighting.vertex_count;
         ++v) {
        const MeshVertex& vertex = mesh.vertices[v];
        // Passing the vertex as both box corners tests the lights against that single point
        // instead of the whole batch.
        const std::array<float, 3> point{vertex.x, vertex.y, vertex.z};
        const std::uint32_t mask =
            terrain_reach_mask(lighting.lights, terrain_bounds_sphere(point, point));
        // Unreached vertices are left out, so the list is sparse. The stored index counts from the
        // start of the scene mesh, not of the batch, and rises through the list.
        if (mask != 0) out.emplace_back(v, mask);
    }
}

void swap_relit_vertex_colours(PlayTerrainRelight& relight, std::uint64_t position) {
    if (position >= relight.to_relight.size()) {
        refuse("relight position " + std::to_string(position) + " outside the " +
               std::to_string(relight.to_relight.size()) + " batches to relight");
    }
    // The position selects an entry of to_relight, and that entry is the batch index. A batch must
    // not be listed twice in a parallel run, or two tasks would write the same state and vertices.
    const std::uint64_t b = relight.to_relight[position];
    const TerrainBatchLighting& batch = batch_at(relight, b);
    if (relight.states.size() != relight.batches.size() ||
        relight.marked.size() != relight.batches.size()) {
        refuse("relight states differ from the batches");
    }
    check_range(relight, batch);
    TerrainRelightState& state = relight.states[b];
    std::uint32_t mask = 0;
    // A negative light set means the batch names none, and the mask stays 0.
    if (batch.light_set >= 0) {
        if (static_cast<std::size_t>(batch.light_set) >= relight.set_masks.size()) {
            refuse("batch " + std::to_string(b) + " names light set " +
                   std::to_string(batch.light_set) + " of " +
                   std::to_string(relight.set_masks.size()));
        }
        mask = relight.set_masks[static_cast<std::size_t>(batch.light_set)];
    }
    std::vector<TerrainLight> wanted = terrain_lights_on(batch, mask);
    const auto relight_batch = [&] {
        relight.marked[b] = 1;
        relight_range(relight, batch, state);
    };
    // With swapping off, the flags and saved colours are neither read nor updated.
    if (!relight.swapping) {
        state.current = std::move(wanted);
        relight_batch();
        return;
    }
    const bool valid = (state.flags & TerrainRelightState::kCurrentValid) != 0;
    // The mesh already shows these lights, so the batch is left unmarked.
    if (valid && state.current == wanted) return;

    Mesh& mesh = *relight.mesh;
    const auto first = static_cast<std::size_t>(batch.first_vertex);
    const auto count = static_cast<std::size_t>(batch.vertex_count);
    const std::uint8_t next_flags = valid ? 3 : 1;
    // The size test keeps the loop below inside the saved bytes if the batch's vertex count no
    // longer matches them.
    if ((state.flags & TerrainRelightState::kAlternateSaved) != 0 && state.alternate == wanted &&
        state.saved_colours.size() == 3 * count) {
        // Exchanging rather than copying keeps both colour sets. If a lamp goes off and on again,
        // the first change relights, and each later one only swaps.
        for (std::size_t v = 0; v < count; ++v) {
            MeshVertex& vertex = mesh.vertices[first + v];
            std::swap(vertex.r, state.saved_colours[3 * v]);
            std::swap(vertex.g, state.saved_colours[3 * v + 1]);
            std::swap(vertex.b, state.saved_colours[3 * v + 2]);
        }
        std::swap(state.current, state.alternate);
        state.flags = next_flags;
        relight.marked[b] = 1;
        return;
    }
    // The present colours must be saved before relight_batch overwrites them in the mesh.
    if (valid) {
        state.saved_colours.resize(3 * count);
        for (std::size_t v = 0; v < count; ++v) {
            const MeshVertex& vertex = mesh.vertices[first + v];
            state.saved_colours[3 * v] = vertex.r;
            state.saved_colours[3 * v + 1] = vertex.g;
            state.saved_colours[3 * v + 2] = vertex.b;
        }
        // Moves the old light list to the alternate, beside its saved colours; what lands in
        // current is replaced on the next line.
        std::swap(state.current, state.alternate);
    }
    state.current = std::move(wanted);
    state.flags = next_flags;
    relight_batch();
}

// Without a pool the indexes run in rising order, and an exception from one leaves the later ones
// unrun.
void run_terrain_relight_tasks(WorkerPool* pool, std::uint64_t count,
                               const WorkerPool::IndexJob& task) {
    if (pool != nullptr) {
        pool->for_each_index(count, task);
        return;
    }
    for (std::uint64_t i = 0; i < count; ++i) task(i);
}

}  // namespace tovik
