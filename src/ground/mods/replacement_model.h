#pragma once
// A mod's replacement model of one character or gear part, as the drawing
// code and the scene renderer use it: vertices in the skeleton's bind pose
// with up to eight bone influences each, triangles, and the per-bone boxes
// that give the posed bounds, with the base-colour image and the morph shapes
// the glTF import gives it. Once imported and given its levels of detail a
// model is not changed again and is shared.
//
// A skin palette entry is two 4x4 float matrices, column-major: the position
// matrix, then the normal matrix (of which the upper-left 3x3 is used).

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "png_image.h"

namespace tovik::gfx {

using SkinPaletteEntry = std::array<float, 32>;

inline constexpr std::size_t kGpuSkinBoneLimit = 128;

struct ReplacementVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};
    std::array<std::uint8_t, 8> bones{};
    std::array<float, 8> weights{};
    std::uint8_t influences = 0;  // 0..8
};

struct ReplacementBoneBox {
    std::array<float, 3> min{};
    std::array<float, 3> max{};
};
using BoneBox = ReplacementBoneBox;

// One named morph target of a model: the vertices it moves, each with its
// position and normal delta in the game's axes, turned by the vertex's bind
// matrix. A vertex whose deltas are all zero is not listed.
struct MorphShape {
    std::string name;
    std::vector<std::uint32_t> vertices;
    std::vector<std::array<float, 3>> position_deltas;
    std::vector<std::array<float, 3>> normal_deltas;
};

struct SkinnedReplacementVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
};

// One generated level of detail: its triangles (indexing the model's own
// vertices) and its error in model units.
struct ReplacementLod {
    std::vector<std::array<std::uint32_t, 3>> triangles;
    float error = 0.0f;
};

struct ReplacementModel {
    std::vector<ReplacementVertex> vertices;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::optional<Image> image;  // the base-colour image, each side at most 8192
    std::uint64_t bone_count = 0;  // bones of the skeleton it was imported against
    std::vector<MorphShape> shapes;  // at most 1024, names unique
    // Per bone; a box whose min x lies above its max x is empty.
    std::vector<ReplacementBoneBox> bone_boxes;
    // Levels of detail, finest first; empty when the model has none.
    std::vector<ReplacementLod> lods;

    // The vertex moved by its influences through the palette, after the
    // morph deltas when given (a position delta per vertex, then a normal
    // delta per vertex, three floats each). A bone past the palette throws
    // "model replacement: bone <b> outside the palette".
    SkinnedReplacementVertex skin_vertex(std::span<const SkinPaletteEntry> palette,
                                         const std::vector<float>* morph, std::uint64_t v) const;
    // Every vertex as skin_vertex gives it, into `out` (one entry a vertex:
    // position and 1, normal and 0, texture coordinate); `out` must hold
    // exactly the model's vertices.
    void skin_vertices(std::span<const SkinPaletteEntry> palette, const std::vector<float>* morph,
                       std::span<std::array<float, 10>> out) const;
    // True when the renderer may skin the model: triangles, no morph shapes,
    // at most 128 bones and every bone the model uses inside the palette.
    bool gpu_skinnable(std::size_t palette_length) const;
    // The box around the bone boxes placed by the palette; false (nothing
    // written) when no box was used.
    bool posed_bounds(std::span<const SkinPaletteEntry> palette, std::array<float, 3>& min,
                      std::array<float, 3>& max) const;
    // The number of leading levels whose error, times `scale` (the size of a
    // model unit on screen), stays within `limit` (0: the full triangles).
    std::size_t lod_for_scale(float scale, float limit) const;
    // Replaces `lods` with the simplifier's levels of the model's positions
    // (none with morph shapes or under 4096 triangles); their number.
    std::size_t generate_levels();
};

// One replaced part of one character for one frame.
struct ReplacementDraw {
    const ReplacementModel* model = nullptr;  // null: the part is not replaced
    std::vector<SkinPaletteEntry> palette;
    const std::vector<float>* morph = nullptr;
};

// One replacement part the renderer skins on the GPU this frame, from its
// own buffers.
struct GpuReplacementDraw {
    std::shared_ptr<const ReplacementModel> part;
    std::vector<SkinPaletteEntry> bone_palette;
    std::array<float, 4> colour{1, 1, 1, 1};
    std::uint8_t thermal = 0;
    std::array<float, 6> thermal_axes{};  // axes a and b of the thermal projection
};

}  // namespace tovik::gfx

namespace tovik::mods {

// One box per bone number from 0 to the highest bone any vertex uses, each
// around the vertices that the bone influences; a bone no vertex uses keeps
// an empty box (minimum 3.4028235e38, maximum -3.4028235e38).
std::vector<gfx::BoneBox> bone_boxes(const gfx::ReplacementModel& model);

// The replacement models of one character: per level of detail (0, 1) one
// entry per part, null where the part is not replaced; per part its shape map
// (the model shape standing for each entry of the part's shape table, or -1;
// empty when the part's shapes do not move it), its key, and the flag set
// when its shapes were first drawn and logged.
struct CharacterModelOverrides {
    std::array<std::vector<std::shared_ptr<const gfx::ReplacementModel>>, 2> lods;
    std::vector<std::vector<std::int16_t>> shape_maps;
    std::vector<std::string> part_keys;
    std::shared_ptr<std::vector<std::atomic<bool>>> shapes_logged;
};

}  // namespace tovik::mods

namespace tovik {

// A mod's replacement gun part: the image it carries (null when it carries
// none), the model the gear drawing skins and the gun's bind-pose bone
// positions that model was rigged to (the skin palette undoes them).
struct GunReplacementPart {
    std::shared_ptr<const Image> image;
    std::shared_ptr<const gfx::ReplacementModel> model;
    std::array<std::array<float, 3>, 11> bone_positions{};
};

// The replaced parts of one gun model: LOD 0 and LOD 1, eight parts each,
// empty where the part is not replaced. A part may be shared between models
// and between the two LODs.
struct GunPartReplacements {
    std::array<std::array<std::shared_ptr<const GunReplacementPart>, 8>, 2> parts;
};

// The replaced gun models of a level, by model handle.
using GunOverrides = std::map<std::uint32_t, std::shared_ptr<const GunPartReplacements>>;

// What figure building attaches to a character and the skinning pass draws:
// its replacement models per level of detail and part.
struct CharacterReplacementModel : mods::CharacterModelOverrides {};

}  // namespace tovik
