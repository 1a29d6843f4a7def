#pragma once
// The translated console routines that read a gun's model record for
// drawing: which parts show at an attach point or as a holster, the draw kind
// of a part, the bone matrices of the gun's small skeleton with its spinning
// bone, the flash counters of the two hands and the lighting of a vertex
// under a figure's light rig. Each error names the console routine it
// follows by its address; none is caught here, and none changes the record.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "console_matrix.h"
#include "figure_light_rigs.h"
#include "gun_model.h"
#include "gun_model_draw.h"
#include "gun_part_decode.h"
#include "replacement_model.h"
#include "skm_model.h"
#include "skm_skinning.h"

namespace tovik {
struct GunModelRoutines;
struct GunReplacementPart;
class WeaponModelLibrary;
}

namespace tovik::mods {

using GunBoneMatrices = std::array<ConsoleMatrix, 11>;
using GunPartList = std::vector<std::uint64_t>;
// One signed byte per hand: 0 idle, else the frames since that hand fired
// plus one.
using FlashCounters = std::array<std::uint8_t, 2>;
// Rows of a 3 x 3 rotation.
using Rotation3 = std::array<float, 9>;

// True when `flag` is false and the record's unattached byte is 0.
bool gun_model_attach_default(const GunModel& model, bool flag);

// The parts shown at attach point `point` (0..7), ascending; the flash part
// may appear twice while bone 3 spins.
GunPartList gun_parts_at_attach_point(const GunModel& model, std::uint32_t point,
                                      const FlashCounters& flash, std::int64_t lod, bool skip,
                                      bool light);
// The LOD 0 parts that are none of the holster, flash, light and hidden parts.
GunPartList collect_gun_part_records(const GunModel& model);
// The holster part at `lod`, none when the record names none or its record
// is empty.
std::optional<std::uint64_t> gun_holster_part(const GunModel& model, std::int64_t lod);
// 4 for the flash part, 1 for any other part below the part count.
std::uint32_t gun_part_draw_kind(const GunModel& model, std::uint64_t part);

// Replaces the bone's axes A by R x A; the translation stays.
void rotate_bone_matrix(ConsoleMatrix& bone, const Rotation3& rotation);
// The 11 bones from the identity at animation counter `counter`.
GunBoneMatrices compute_gun_bone_matrices(const GunModel& model, std::uint32_t counter);
// The 11 bones from `root`; `spin_x` also turns bone 3 about X.
GunBoneMatrices gun_attach_bone_matrices(const GunModel& model, const ConsoleMatrix& root,
                                         bool spin_x, std::uint32_t counter,
                                         std::string_view routine);
// The bones at attach point `point` (0..7), spinning about X while that
// hand's flash counter is 1 or 2.
GunBoneMatrices gun_attach_point_matrix(const GunModel& model, const ConsoleMatrix& attach,
                                        std::uint32_t point, const FlashCounters& flash,
                                        std::uint32_t counter);
// The matrix with its translation moved by bone 0's offset.
ConsoleMatrix offset_gun_part_matrix(const GunModel& model, const ConsoleMatrix& matrix);

// A vertex's colour under the rig's four lights, each component at most
// `maximum` and at least 0.
std::array<std::int32_t, 3> light_vertex_colour(const LightRig& rig,
                                                const std::array<float, 3>& normal,
                                                float maximum);

// Decodes the part's meshes posed by the 11 bones (each bone's matrix as
// both the position and the normal matrix) into `mesh`; only flare and
// single-group programs are ported.
void check_gun_part_chunks(const GunPartMesh& part, const GunBoneMatrices& bones, SkmMesh& mesh);
SkmMesh skin_gun_part(const GunPartMesh& part, const GunBoneMatrices& bones);

// The gun's bind-pose bone positions, bone by bone.
using GunBonePositions = std::array<std::array<float, 3>, 11>;
// The skin palette of a replaced part: each bone's matrix with its bind
// translation undone first, as both the position and the normal matrix.
std::vector<gfx::SkinPaletteEntry> gun_bone_palette(const GunBonePositions& positions,
                                                    const GunBoneMatrices& bones);
// The same for a replacement part, from the bind pose its model was rigged
// to: what the gear drawing poses a replaced part with.
std::vector<gfx::SkinPaletteEntry> gun_replacement_palette(const GunReplacementPart& part,
                                                           const GunBoneMatrices& bones);

// What a gun worn as gear draws this frame; the other fields are unset
// when `valid` is false.
struct GearDraw {
    std::uint8_t alpha = 0;
    std::array<std::uint32_t, 4> parameters{};  // 1, 5, the alpha source, 3
    std::int32_t flags = 0;
    std::int32_t lod = 0;
    GunBoneMatrices bones{};  // in the world
    GunPartList parts;
    bool valid = false;
};

// The lighting's composition of a model's draw flags (base, input, mode).
using ComposeDrawFlags = std::function<std::int32_t(std::int32_t base, std::int32_t input,
                                                    std::int32_t mode)>;

// The draw record of a gun worn as gear at view-space `position`.
GearDraw gear_model_draw(const GunModel& model, std::int32_t alpha, std::int32_t flag_input,
                         const ConsoleMatrix& world, const std::array<float, 3>& position,
                         std::uint32_t counter, const ComposeDrawFlags& compose_draw_flags);

// The view tables of a backpack or projectile: its gear draw record with the
// fade as the alpha value, the value's bits as the draw flag input, the
// palette's first matrix as the model matrix and the camera-relative
// position, as the gear drawing reads it (the fade byte 128 for a model
// that does not fade, else the fade). Not drawn when the record is not
// valid.
GearView gear_view(const GunModel& model, std::int8_t fade, float value,
                   const GunBoneMatrices& palette, const std::array<float, 4>& position,
                   std::uint32_t frame, const ComposeDrawFlags& compose_draw_flags);

// Fills the record-reading, decoding and skinning slots of the gear drawing
// with these routines; the parts are decoded from the library's HOG bytes,
// so the library must outlive the routines.
void fill_gun_model_routines(GunModelRoutines& routines, const WeaponModelLibrary& library);

}  // namespace tovik::mods
