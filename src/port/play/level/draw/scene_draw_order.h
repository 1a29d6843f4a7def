#pragma once
// The console's scene draw order of a frame (0013e1b0): while the frame has
// view planes, every filed scene object, the player, the overlay parts after
// the player, each drawn NPC and each particle object become draw-order
// entries; the order builder groups them by the vision mode's step sequence,
// and the order turns into the draw items the scene renderer runs, with the
// hooked console routines in their places.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console_matrix.h"
#include "draw_order.h"
#include "scene_filing.h"
#include "scene_renderer.h"

namespace tovik {
struct LitModelRecord;
}

namespace tovik::play {

struct CameraFrame;

// The level's scene object records, one per placed model's draw record
// (terrain pieces, placed objects and NI event models in load order, each
// with its placement or none): its light-mode code as the list it is filed
// into, its declared box, its placement and its surfaces; every one filed.
// The draw records past the placements are the sky's layers, which open the
// frame as the sky items instead. "Scene objects: N draw records but M
// placements" for fewer records than placements.
std::vector<SceneObjectRecord> level_scene_objects(
    std::span<const LitModelRecord> records,
    std::span<const std::optional<std::array<float, 16>>> placements);

// The frame's two sets of view planes as clip matrices (row vectors: clip =
// position x matrix): the wide view, the output's own aspect, and the 4:3
// view of the same camera.
struct FrameViewPlanes {
    ConsoleMatrix wide{};
    ConsoleMatrix four_three{};
};
FrameViewPlanes frame_view_planes(const CameraFrame& frame, std::uint32_t width,
                                  std::uint32_t height);

// The clip tester: a record's clip code in one view (0x80: outside) and its
// sort key, the pattern of its negated largest clip-space z. A record with a
// placement is tested with its box placed.
struct RecordClip {
    std::uint32_t code = 0x80;
    std::uint32_t sort_key = 0;
};
RecordClip clip_scene_record(const SceneObjectRecord& record, const ConsoleMatrix& view);

// One character's surfaces in the frame's character mesh, which the scene
// renderer draws as its overlay.
struct CharacterSpan {
    bool player = false;
    bool drawn = false;  // its gate draws it this frame
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    float parameter = 0.0f;  // its depth along the camera's forward axis
};

struct SceneDrawOrderInputs {
    std::span<const SceneObjectRecord> records;
    const FrameViewPlanes* planes = nullptr;
    std::span<const CharacterSpan> characters;  // in mesh order
    std::uint64_t overlay_surfaces = 0;
    // The player's draw value: 128 puts its entry into list 0x7140, any
    // other value into 0x10e0.
    std::int16_t player_draw_value = 128;
    float player_parameter = 0.0f;
    std::span<const float> particle_keys;  // one sort key per particle object
    int vision_mode = 0;
    std::span<const DrawPlanItem> sky;
};

struct SceneDrawOrderFrame {
    enum class Source : std::uint8_t { record, player, after_player, npc, particle };
    struct EntrySource {
        Source source = Source::record;
        std::uint64_t index = 0;  // the record, character span or particle object
    };
    std::vector<DrawItem> entries;
    std::vector<EntrySource> sources;  // one per entry
    DrawOrder order;
    std::vector<DrawPlanItem> items;
};

// Which records give their projection receiver this frame's slot: those
// filed and placed, in a list the mode-0 step sequence walks, and inside the
// wide view (the walk reaches them); one flag per record.
std::vector<bool> walked_scene_records(std::span<const SceneObjectRecord> records,
                                       const FrameViewPlanes& planes);

// The frame's entries, their order and its draw items: the sky items first,
// then step by step a hooked routine's call (a kind-3 step calls 0025f230
// with a value, 0025f270 without; calls of routines the play session does
// not host are dropped) or the items of the walk's entries. "Scene draw
// order: the frame has no view planes" without them.
SceneDrawOrderFrame build_scene_draw_order(const SceneDrawOrderInputs& inputs);

// "4110=2 7140=1 8150=1; 0 past 0x400, 0 sorted walk(s) in list order (no
// NPC distance)": the frame's entries by list in increasing order.
std::string scene_draw_order_text(const SceneDrawOrderFrame& frame);

}  // namespace tovik::play
