// GPU skinning of replacement models: the device copy of each model (shared
// by every skin that draws it), the bone palette of a skin written once a
// frame, and the level of detail picked from the model's size on screen.

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "command_recording.h"
#include "gpu_skin_data.h"
#include "scene_renderer.h"
#include "scene_renderer_impl.h"

namespace tovik {
namespace {

// The `Skin` constant block: colour, flags, two thermal rows, then the
// 768 palette rows.
constexpr std::size_t kSkinHeaderFloats = 16;
// With 768 palette rows this is 16 + 768 * 4 = 3088 floats, and four bytes a float gives the 12352
// that the assertion pins, so a changed row count stops the build instead of shifting the layout.
constexpr std::size_t kSkinBlockFloats = kSkinHeaderFloats + mods::kGpuPaletteRows * 4;
constexpr std::size_t kSkinBlockBytes = kSkinBlockFloats * 4;
static_assert(kSkinBlockBytes == 12352);

}  // namespace

// The surface's number counts from one and zero means no skin, so number 3 reads element 2. Both
// callers go through this check before they use the number as an index themselves.
const gfx::GpuReplacementDraw& SceneRenderer::Impl::gpu_skin_of(const SceneRenderer& r,
                                                                const MeshSurface& surface) {
    if (!r.gpu_skins || surface.gpu_draw == 0 || surface.gpu_draw > r.gpu_skins->size()) {
        throw std::runtime_error("Overlay surface names a missing GPU skin");
    }
    return (*r.gpu_skins)[surface.gpu_draw - 1];
}

// Bad input throws, while an empty model, or a device lost as its mesh buffers are made, gives
// null, so callers must test the result. On null, current_skin_constants_ has not been changed.
// The returned pointer is into gpu_models_ and ends with its entry.
const SceneRenderer::GpuSkinModel* SceneRenderer::Impl::upload_gpu_skin(
    SceneRenderer& r, gfx::CommandList& list, const MeshSurface& surface) {
    const gfx::GpuReplacementDraw& skin = gpu_skin_of(r, surface);
    if (!skin.part) throw std::runtime_error("GPU skin has no model");
    if (skin.bone_palette.size() > gfx::kGpuSkinBoneLimit) {
        throw std::runtime_error("GPU skin palette past the limit");
    }
    if (!r.device_->capabilities().gpu_skinning) {
        throw std::runtime_error("GPU skin on a device without GPU skinning (" + r.device_->name() +
                                 ")");
    }
    r.prepare_skinned_programs();

    const std::size_t slot = surface.gpu_draw - 1;
    // The per-skin arrays grow to the highest number seen. New slots hold no buffer and an unset
    // written flag, which makes the steps below fill them on first use.
    if (r.skin_constants_.size() < surface.gpu_draw) r.skin_constants_.resize(surface.gpu_draw);
    if (r.skins_written_.size() < surface.gpu_draw) r.skins_written_.resize(surface.gpu_draw);
    if (!r.skin_constants_[slot]) {
        r.skin_constants_[slot] =
            r.device_->create_buffer({kSkinBlockBytes, gfx::usage_default, gfx::bind_constant},
                                     nullptr, "Create skin constants");
    }

    const gfx::ReplacementModel* key = skin.part.get();
    auto found = r.gpu_models_.find(key);
    // The map is keyed by raw address, and a new model can be allocated where a freed one stood.
    // Comparing the weak reference with the live pointer tells the two apart, so stale buffers are
    // not drawn for the new model.
    if (found != r.gpu_models_.end() && found->second.model.lock() != skin.part) {
        r.gpu_models_.erase(found);
        found = r.gpu_models_.end();
    }
    if (found == r.gpu_models_.end()) {
        // Entries whose model is gone are swept only when another model has to be added, which
        // keeps the common path to one lookup.
        for (auto it = r.gpu_models_.begin(); it != r.gpu_models_.end();) {
            it = it->second.model.expired() ? r.gpu_models_.erase(it) : std::next(it);
        }
        const gfx::ReplacementModel& model = *skin.part;
        if (model.vertices.empty() || model.triangles.empty()) return nullptr;
        GpuSkinModel entry;
        entry.model = skin.part;
        const std::vector<mods::GpuVertex> vertices = mods::gpu_skin_vertices(model);
        std::vector<std::uint32_t> indices;
        for (const auto& triangle : model.triangles) {
            indices.insert(indices.end(), triangle.begin(), triangle.end());
        }
        // All levels share one index buffer, with the full model first. If that has 100 triangles
        // and the next levels 40 and 10, the ranges are {300, 120} and {420, 30}, each as first
        // index and count.
        for (const gfx::ReplacementLod& level : model.lods) {
            entry.level_ranges.push_back({static_cast<std::uint32_t>(indices.size()),
                                          static_cast<std::uint32_t>(level.triangles.size() * 3)});
            for (const auto& triangle : level.triangles) {
                indices.insert(indices.end(), triangle.begin(), triangle.end());
            }
        }
        entry.vertices = create_mesh_buffer(
            r, vertices.data(), std::uint64_t{vertices.size()} * sizeof(mods::GpuVertex),
            gfx::bind_vertex, gfx::usage_immutable);
        entry.indices = create_mesh_buffer(r, indices.data(), std::uint64_t{indices.size()} * 4,
                                           gfx::bind_index, gfx::usage_immutable);
        if (!entry.vertices || !entry.indices) return nullptr;
        found = r.gpu_models_.emplace(key, std::move(entry)).first;
    }

    r.current_skin_constants_ = r.skin_constants_[slot].get();
    // The first surface of a skin writes its block. Later surfaces with the flag still set only
    // point current_skin_constants_ at the same buffer.
    if (!r.skins_written_[slot]) {
        r.skins_written_[slot] = true;
        std::vector<float>& block = r.skin_block_scratch_;
        // Zeroing the reused scratch block clears what the previous skin left, including the
        // unused floats 5 to 7, 11 and 15 that pad the header rows to four.
        block.assign(kSkinBlockFloats, 0.0f);
        std::memcpy(block.data(), skin.colour.data(), 16);
        block[4] = skin.thermal ? 1.0f : 0.0f;
        block[8] = skin.thermal_axes[0];
        block[9] = skin.thermal_axes[1];
        block[10] = skin.thermal_axes[2];
        block[12] = skin.thermal_axes[3];
        block[13] = skin.thermal_axes[4];
        block[14] = skin.thermal_axes[5];
        mods::write_gpu_palette(skin.bone_palette,
                                std::span<float>(block).subspan(kSkinHeaderFloats));
        gfx::record_update_buffer(
            list, *r.skin_constants_[slot],
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(block.data()),
                                          kSkinBlockBytes));
    }
    return &found->second;
}

// Returns {index count, first index}. It estimates how many pixels one model unit covers at the
// nearest part of the posed bounds and lets the model choose a level from that. Whenever the
// estimate cannot be trusted, the surface's own range comes back.
std::array<std::uint32_t, 2> SceneRenderer::Impl::skin_level_of_detail(
    SceneRenderer& r, const MeshSurface& surface, const GpuSkinModel& model,
    const std::array<float, 16>& mvp, float half_width, float half_height) {
    const std::array<std::uint32_t, 2> own{surface.index_count, surface.first_index};
    const gfx::GpuReplacementDraw& skin = gpu_skin_of(r, surface);
    const gfx::ReplacementModel& replacement = *skin.part;
    // Levels replace the whole model, so a surface that draws only part of its triangles keeps its
    // own range. The last test keeps level_ranges and the model's level list in step for the
    // indexing below.
    if (model.level_ranges.empty() || surface.first_index != 0 ||
        std::uint64_t{surface.index_count} != replacement.triangles.size() * 3 ||
        model.level_ranges.size() != replacement.lods.size()) {
        return own;
    }
    const std::size_t slot = surface.gpu_draw - 1;
    if (r.level_cache_.size() < surface.gpu_draw) r.level_cache_.resize(surface.gpu_draw);
    SkinLevelCache& cache = r.level_cache_[slot];
    // Bounds and bone scale depend on the pose but not on the camera matrix, so further surfaces
    // of the same skin reuse them.
    if (!cache.computed) {
        cache.computed = true;
        cache.bounds_valid = replacement.posed_bounds(skin.bone_palette, cache.min, cache.max);
        // Bones the model uses: its bone boxes, or the highest influence.
        std::size_t used = replacement.bone_boxes.size();
        // Without bone boxes the vertices tell: a highest bone index of 17 gives 18 bones. Palette
        // entries past that move nothing and must not raise the scale.
        if (used == 0) {
            for (const auto& vertex : replacement.vertices) {
                for (std::size_t j = 0; j < vertex.influences && j < 8; ++j) {
                    used = std::max<std::size_t>(used, std::size_t{vertex.bones[j]} + 1);
                }
            }
        }
        cache.largest_bone_scale = 0.0f;
        for (std::size_t b = 0; b < used && b < skin.bone_palette.size(); ++b) {
            const float* m = skin.bone_palette[b].data();
            for (int axis = 0; axis < 3; ++axis) {
                // Each bone is three rows of four floats. The fourth is the translation, which
                // does not stretch the model and is left out of the length.
                const float* row = m + axis * 4;
                const float length = std::sqrt(row[0] * row[0] + row[1] * row[1] + row[2] * row[2]);
                cache.largest_bone_scale = std::max(cache.largest_bone_scale, length);
            }
        }
    }
    if (!cache.bounds_valid) return own;
    // Points are row vectors, so a clip coordinate comes from one column: 0 is x, 1 is y and 3 is
    // w.
    const auto clip = [&](const std::array<float, 3>& p, int column) {
        return p[0] * mvp[column] + p[1] * mvp[4 + column] + p[2] * mvp[8 + column] +
               mvp[12 + column];
    };
    float w_min = std::numeric_limits<float>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
        // The three bits of the corner number choose min or max for each axis: corner 5 takes max
        // x, min y and max z.
        const std::array<float, 3> p{(corner & 1) ? cache.max[0] : cache.min[0],
                                     (corner & 2) ? cache.max[1] : cache.min[1],
                                     (corner & 4) ? cache.max[2] : cache.min[2]};
        w_min = std::min(w_min, clip(p, 3));
    }
    // A corner level with or behind the eye makes the perspective divide meaningless, as when the
    // camera stands inside the bounds. The negated test also turns away NaN.
    if (!(w_min > 0.0f)) return own;
    const std::array<float, 3> centre{(cache.min[0] + cache.max[0]) / 2,
                                      (cache.min[1] + cache.max[1]) / 2,
                                      (cache.min[2] + cache.max[2]) / 2};
    const float l = clip(centre, 3);
    if (!(l > 0.0f)) return own;
    const float cx = clip(centre, 0);
    const float cy = clip(centre, 1);
    float sum = 0.0f;
    for (int k = 0; k < 3; ++k) {
        // This is the quotient rule on x / w at the centre, scaled to pixels: how far the screen
        // point moves for one unit along model axis k. The root of the summed squares is at least
        // the stretch in any single direction, so detail errs on the high side.
        const float dsx = (mvp[k * 4 + 0] * l - mvp[k * 4 + 3] * cx) * half_width / (l * l);
        const float dsy = (mvp[k * 4 + 1] * l - mvp[k * 4 + 3] * cy) * half_height / (l * l);
        sum += dsx * dsx + dsy * dsy;
    }
    // The centre's size is raised to that of the nearest corner: with w 10 at the centre and 5 at
    // the corner it doubles. The largest bone scale then covers bones that enlarge their vertices.
    const float size = std::sqrt(sum) * (l / w_min) * cache.largest_bone_scale;
    const std::size_t level = replacement.lod_for_scale(size, 0.5f);
    if (level == 0) return own;
    // Level 0 is the full model and has no entry, so level 1 reads element 0. The stored pair is
    // first index then count, and the return swaps them.
    const auto& range = model.level_ranges[level - 1];
    return {range[1], range[0]};
}

}  // namespace tovik
