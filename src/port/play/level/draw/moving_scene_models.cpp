/*
 * Places moving models again inside a scene mesh that already holds their vertices. move computes
 * placed vertices from the kept unplaced ones and marks the key; apply later writes the marked
 * models into the mesh and the scene records. Placed results stay after apply, so placement and
 * each_placed still answer for models that moved in earlier frames.
 */
#include "moving_scene_models.h"

#include <stdexcept>
#include <string>

#include "population.h"
#include "terrain_aggregate.h"

namespace tovik::play {

void MovingSceneModels::add(std::uint32_t key, MovingModelEntry entry) {
    // Only what a placement moves is kept: the scene holds the rest.
    entry.source.indices.clear();
    entry.source.meshes.clear();
    entry.source.textures.clear();
    entry.source.materials.clear();
    // Adding a key again replaces its entry but leaves an earlier placement and a pending change
    // as they were.
    entries_[key] = std::move(entry);
}

void MovingSceneModels::move(std::uint32_t key, const ModelPlacement& placement) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    PopulationObject at;
    // Elements 3, 7 and 11 are the row padding and are skipped.
    at.basis = {placement[0], placement[1], placement[2], placement[4], placement[5],
                placement[6], placement[8], placement[9], placement[10]};
    at.position = {placement[12], placement[13], placement[14]};
    // Each move starts from a copy of the unplaced model, so moves do not add up: going to x = 5
    // and then x = 7 ends at 7, not 12.
    WxmModel model = found->second.source;
    std::vector<std::array<float, 3>> no_collision;
    transform_object_geometry(model, no_collision, at);
    // Members are touched only after the transform has succeeded, so an exception from it leaves
    // the last placement and the change list intact.
    Placed& placed = placed_[key];
    placed.placement = placement;
    placed.vertices = std::move(model.vertices);
    changed_.insert(key);
}

void MovingSceneModels::apply(std::vector<SceneObjectRecord>& records, Mesh& scene,
                              const Upload& upload) {
    // Every changed entry is checked in a loop of its own, before the first write, so a bad entry
    // cannot leave the mesh half updated.
    for (const std::uint32_t key : changed_) {
        const MovingModelEntry& entry = entries_.at(key);
        const Placed& placed = placed_.at(key);
        if (entry.record >= records.size()) {
            throw std::runtime_error("Moving models: object " + std::to_string(key) +
                                     " names scene object record " + std::to_string(entry.record) +
                                     " of " + std::to_string(records.size()));
        }
        // The first test keeps the unsigned subtraction in the second from wrapping. In a mesh of
        // 100 vertices, a model starting at 90 may have at most 10.
        if (entry.first_vertex > scene.vertices.size() ||
            placed.vertices.size() > scene.vertices.size() - entry.first_vertex) {
            throw std::runtime_error("Moving models: object " + std::to_string(key) +
                                     "'s vertices lie outside the scene mesh");
        }
    }
    for (const std::uint32_t key : changed_) {
        const MovingModelEntry& entry = entries_.at(key);
        const Placed& placed = placed_.at(key);
        for (std::size_t v = 0; v < placed.vertices.size(); ++v) {
            const WxmVertex& from = placed.vertices[v];
            MeshVertex& to = scene.vertices[entry.first_vertex + v];
            to.x = from.x, to.y = from.y, to.z = from.z;
            to.nx = from.nx, to.ny = from.ny, to.nz = from.nz;
        }
        records[entry.record].placement = placed.placement;
        // A model without vertices still passes its placement to the record but has no range to
        // upload.
        if (upload && !placed.vertices.empty()) upload(entry.first_vertex, placed.vertices.size());
    }
    // Emptied only after the whole loop, so if an upload throws, the next apply writes all the
    // changed models again.
    changed_.clear();
}

const ModelPlacement* MovingSceneModels::placement(std::uint32_t key) const {
    const auto found = placed_.find(key);
    return found != placed_.end() ? &found->second.placement : nullptr;
}

std::vector<std::uint64_t> MovingSceneModels::records() const {
    std::vector<std::uint64_t> records;
    records.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) records.push_back(entry.record);
    return records;
}

void MovingSceneModels::each_placed(
    const std::function<void(std::uint64_t record, const ModelPlacement&)>& visit) const {
    // The lookup cannot miss: move places only keys that have an entry, and entries are not
    // removed.
    for (const auto& [key, placed] : placed_) visit(entries_.at(key).record, placed.placement);
}

}  // namespace tovik::play
