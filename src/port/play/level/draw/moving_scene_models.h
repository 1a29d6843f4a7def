#pragma once
// The drawn models of the level's moving objects (its pathed objects and
// lifts, and the objects lifts carry): each was merged into the level scene
// in world space at its placement, so when the object moves its vertices are
// placed again from the model's own, its scene object takes the new
// placement (which places its box for the clip tests), and the move waits
// on the change list until the frame draw writes it into the scene mesh.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "scene_filing.h"
#include "scene_mesh.h"
#include "wxm_model.h"

namespace tovik::play {

// A placement: three basis rows padded with 0, then the position with 1.
using ModelPlacement = std::array<float, 16>;

struct MovingModelEntry {
    std::uint64_t record = 0;        // its scene object record
    std::uint64_t first_vertex = 0;  // its first vertex in the scene mesh
    // Its model as the level's object files hold it, before any placement
    // (only its vertices are kept).
    WxmModel source;
};

class MovingSceneModels {
public:
    using Upload = std::function<void(std::uint64_t first_vertex, std::uint64_t count)>;

    void add(std::uint32_t key, MovingModelEntry entry);
    bool has(std::uint32_t key) const { return entries_.count(key) != 0; }

    // Places the key's model at `placement` (positions by the basis and
    // position, normals by the basis) and notes the key on the change list
    // once. A key without a model changes nothing; a placement the model
    // cannot take raises the placement's error and changes nothing.
    void move(std::uint32_t key, const ModelPlacement& placement);

    // The frame draw's take of the change list: each changed model's
    // vertices are written into `scene` (positions and normals only, so the
    // lighting's colours stay) and its placement into its scene object
    // record, each written range is handed to `upload`, and the list is
    // emptied. "Moving models: object N names scene object record R of C"
    // and "Moving models: object N's vertices lie outside the scene mesh"
    // for an entry past what the draw holds; nothing is written then.
    void apply(std::vector<SceneObjectRecord>& records, Mesh& scene, const Upload& upload);

    // The keys moved since the frame draw last took them, in key order.
    const std::set<std::uint32_t>& changed() const { return changed_; }
    // The placement the key's model was last moved to (none: never moved).
    const ModelPlacement* placement(std::uint32_t key) const;
    // Each moved model's scene object record with the placement it was last
    // moved to, in key order: what else stands for the object in the scene
    // (its shadow receiver) follows it from these.
    void each_placed(const std::function<void(std::uint64_t record, const ModelPlacement&)>& visit) const;
    std::size_t size() const { return entries_.size(); }
    // The scene object records of every model that can move, in key order.
    std::vector<std::uint64_t> records() const;

private:
    struct Placed {
        ModelPlacement placement{};
        std::vector<WxmVertex> vertices;
    };
    std::map<std::uint32_t, MovingModelEntry> entries_;
    std::map<std::uint32_t, Placed> placed_;
    std::set<std::uint32_t> changed_;
};

}  // namespace tovik::play
