/*
 * Recomputes the light on terrain vertices batch by batch and uploads the vertex ranges that were
 * marked as changed. A relight has two task passes: the first gathers what reaches each batch, the
 * second updates the batches reached now or in the previous relight. State carries over from one
 * call to the next, so calls on one object must not overlap.
 */
#include "terrain_lighting.h"

#include <algorithm>
#include <stdexcept>

#include "worker_pool.h"

namespace tovik::play {

bool relight_terrain_this_step(bool textured, bool last_step) {
    return textured && last_step;
}

void check_terrain_receivers(const std::vector<ShadowReceiverInstance>& receivers,
                             std::uint64_t terrain_instances) {
    const bool short_list = receivers.size() < terrain_instances;
    // With 3 terrain instances and 5 receivers, receivers[3] must have filed 0; with exactly 3
    // there is nothing after the terrain to test.
    const bool terrain_after =
        !short_list && receivers.size() > terrain_instances && receivers[terrain_instances].filed != 0;
    if (short_list || terrain_after) {
        throw std::runtime_error("Terrain lights: receiver instances differ from the terrain instances");
    }
}

std::vector<TerrainVertexUpload> terrain_vertex_uploads(std::vector<TerrainVertexUpload> ranges,
                                                       bool memo) {
    std::sort(ranges.begin(), ranges.end(), [](const TerrainVertexUpload& a, const TerrainVertexUpload& b) {
        return a.first < b.first;
    });
    if (!memo) return ranges;
    std::vector<TerrainVertexUpload> merged;
    for (const TerrainVertexUpload& range : ranges) {
        // Works because the ranges are sorted: {0,4}, {4,2}, {8,3} become {0,6}, {8,3}.
        if (!merged.empty() && merged.back().first + merged.back().count == range.first) {
            merged.back().count += range.count;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

TerrainLighting::TerrainLighting(PlayTerrainRelight relight, bool memo)
    : relight_(std::move(relight)), memo_(memo) {
    const std::size_t batches = relight_.batches.size();
    relight_.states.resize(batches);
    relight_.reach.resize(batches);
    relight_.marked.assign(batches, 0);
}

std::uint64_t TerrainLighting::relight(const LightTable& table, WorkerPool* pool, const Upload& upload) {
    PlayTerrainRelight& r = relight_;
    r.table = &table;
    const std::uint64_t batches = r.batches.size();
    WorkerPool* threads = pool != nullptr && pool->thread_count() != 0 ? pool : nullptr;
    run_terrain_relight_tasks(threads, batches,
                              [&r](std::uint64_t b) { relight_terrain_batch(r, b); });

    // The batches some light reaches now, and those changed by the last
    // relight (whose lights may have gone), once each, in order.
    std::vector<std::uint64_t> changed;
    for (std::uint64_t b = 0; b < batches; ++b) {
        if (!r.reach[b].empty()) changed.push_back(b);
    }
    // A batch that has just lost its last light must be redone too, or it would stay lit: reached
    // {5,7} with previous {2,5} gives {2,5,7}.
    std::vector<std::uint64_t> wanted = changed;
    wanted.insert(wanted.end(), previous_.begin(), previous_.end());
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    r.to_relight.assign(wanted.begin(), wanted.end());
    // Old marks must go before the swap tasks run, since the marks choose the ranges uploaded
    // below.
    r.marked.assign(batches, 0);
    run_terrain_relight_tasks(threads, r.to_relight.size(),
                              [&r](std::uint64_t p) { swap_relit_vertex_colours(r, p); });

    std::vector<TerrainVertexUpload> ranges;
    for (const std::size_t b : r.to_relight) {
        if (r.marked[b] != 0) ranges.push_back({r.batches[b].first_vertex, r.batches[b].vertex_count});
    }
    const std::vector<TerrainVertexUpload> uploads = terrain_vertex_uploads(std::move(ranges), memo_);
    for (const TerrainVertexUpload& u : uploads) upload(u.first, u.count);
    // Keeps the reached batches, not `wanted`, so a batch without lights is revisited once and
    // then dropped.
    previous_ = std::move(changed);
    r.table = nullptr;
    ++relights_;
    return uploads.size();
}

}  // namespace tovik::play
