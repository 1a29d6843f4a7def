#pragma once
// The NI event models of the frame draw: every frame each NIE model asks the
// NI event world for its draw record; a model that cannot be drawn now (or
// whose world is not written yet, just become present) is not filed, a filed
// one takes its world matrix as its scene object's placement, and its
// vertices in the scene mesh are moved by its asset matrix whenever that
// matrix changes (a model without one is rewritten every frame, since no
// applied matrix can match).

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ni_event_world.h"
#include "scene_filing.h"
#include "scene_mesh.h"

namespace tovik::play {

struct NieModelEntry {
    std::uint32_t id = 0;
    std::uint64_t record = 0;        // its scene object record
    std::uint64_t first_vertex = 0;  // its first vertex in the scene mesh
    std::vector<std::array<float, 3>> source;  // its untransformed positions
    // The asset matrix last applied (inner none: the model had none); none
    // before the first write.
    std::optional<std::optional<ZhMatrix>> applied;
};

class NieModelPlacement {
public:
    using ModelDraw = std::function<std::optional<NiModelDraw>(std::uint32_t id)>;
    using Changed = std::function<void(std::uint64_t first_vertex, std::uint64_t count)>;

    // One frame over the models: not-filed flags and placements of their
    // records, their vertices rewritten in `scene` and each rewrite handed
    // to `changed`. "NIE models: model N names scene object record R of C"
    // and "NIE models: model N's vertices lie outside the scene mesh" for
    // entries past what they name.
    void place(const ModelDraw& model_draw, std::vector<SceneObjectRecord>& records, Mesh& scene,
               const Changed& changed);

    // "NIE models frame F: D of T drawn", then for each filed model
    // "  NIE model ID at (x, y, z)[ (no asset matrix)]", a line each.
    std::string report(std::uint32_t frame) const;

    std::vector<NieModelEntry> entries;
    // NIE object frames not drawn on becoming present, over the level pass.
    std::uint64_t not_drawn_on_becoming_present = 0;

private:
    std::vector<std::uint8_t> filed_;  // per entry, this frame
    std::vector<std::array<float, 3>> at_;
};

}  // namespace tovik::play
