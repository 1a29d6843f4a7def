#pragma once
// The console's object filer (0013e250) over the level's scene objects: every
// frame a GOB model is filed (drawn) only while the mission scripts leave it
// enabled (its +2c) and its zone is present (its +2d); the frame's draw items
// then cover the filed surface spans of the scene mesh.

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "scene_renderer.h"

namespace tovik::play {

// One GOB model, terrain piece or NI event model of the level's scene mesh.
struct SceneObjectRecord {
    std::uint16_t list_id = 0;  // the console draw list it is filed into
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    std::optional<std::array<float, 16>> placement;
    std::uint8_t not_filed = 0;  // 1: not drawn this frame
    // Its surfaces in the scene mesh.
    std::uint64_t first_surface = 0;
    std::uint64_t surface_count = 0;
};

// A GOB model of the level: its population record's ID and name, and its
// scene object record.
struct GobModelEntry {
    std::uint32_t id = 0;
    std::string name;
    std::size_t record = 0;
};

class GobFilingGate {
public:
    // Whether the scripts left object `id` enabled, and whether the zone
    // tracker has its zone active.
    std::function<bool(std::uint32_t id)> enabled;
    std::function<bool(std::uint32_t id)> zone_present;

    // One frame's filing of `entries` into `records`: the summary line on
    // the first frame, a line for each model whose enabled state changed on
    // later ones. "GOB filing: model N names scene object record R of C" for
    // an entry past the records.
    void file(const std::vector<GobModelEntry>& entries, std::vector<SceneObjectRecord>& records,
              std::uint32_t frame, std::ostream& out);

    // Totals of the level pass: model frames not filed for an absent zone,
    // and model frames disabled.
    std::uint64_t absent_frames = 0;
    std::uint64_t disabled_frames = 0;

    // Whether the gate filed a frame of a level with GOB models (it then
    // remembers each model's last state).
    bool filed_models() const { return !previous_.empty(); }

private:
    std::vector<bool> previous_;  // empty until the first frame
    bool filed_once_ = false;
};

// The frame's draw items without view planes: none while every record is
// filed (the whole scene is drawn); otherwise `sky` first, then the filed
// surface spans between the records not filed, up to the end of the scene's
// `surfaces`, then one overlay item over `overlay_surfaces` when there are
// any; a single empty span when nothing is left to draw.
std::vector<DrawPlanItem> filed_span_items(const std::vector<SceneObjectRecord>& records,
                                           std::uint64_t surfaces,
                                           const std::vector<DrawPlanItem>& sky,
                                           std::uint64_t overlay_surfaces);

}  // namespace tovik::play
