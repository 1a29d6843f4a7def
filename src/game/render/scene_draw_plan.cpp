// The scene renderer's frame: the camera, the frame targets' clears, the walk
// over the draw plan, and the material and overlay passes that reproduce the
// console rasterizer's blending and alpha test.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "command_recording.h"
#include "device_lost.h"
#include "material_pass_blend.h"
#include "scene_renderer.h"
#include "scene_renderer_impl.h"

namespace tovik {
namespace {

using Matrix = std::array<float, 16>;
using Vec3 = std::array<float, 3>;

// Records a frame from a camera and a list of draw items and hands it to the device, in one go or
// in pieces around hook items. draw_plan sets up the matrices, clears the targets and walks the
// items, sending scene surfaces to draw_material_pass and overlay surfaces to
// draw_overlay_surfaces. Both work on one Frame, whose constant block and cached bindings mirror
// what has been recorded, so unchanged state is not recorded again. Code that changes state
// without updating that mirror must be followed by restore_scene_state, which records a known
// state and resets the cache.
constexpr float kOrbitFov = 0.9599311f;
constexpr std::uint8_t kAlphaTestFlag = 0x01;

Vec3 sub(const Vec3& a, const Vec3& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
float dot(const Vec3& a, const Vec3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Needs a vector of non-zero length; a zero vector divides by zero and spreads NaN into the matrix
// built from it.
Vec3 normalize(const Vec3& v) {
    const float length = std::sqrt(dot(v, v));
    return {v[0] / length, v[1] / length, v[2] / length};
}

// Right-handed view matrix for row vectors: the translation sits in the last row and the camera
// looks down its negative z axis. forward must not be parallel to up, or the cross product that
// gives x has no length.
Matrix look_to(const Vec3& eye, const Vec3& forward, const Vec3& up) {
    const Vec3 z = normalize({-forward[0], -forward[1], -forward[2]});
    const Vec3 x = normalize(cross(up, z));
    const Vec3 y = cross(z, x);
    return {x[0], y[0], z[0], 0.0f, x[1],         y[1],         z[1],         0.0f,
            x[2], y[2], z[2], 0.0f, -dot(x, eye), -dot(y, eye), -dot(z, eye), 1.0f};
}

// Takes the full vertical angle. View depth -near_plane maps to 0 and -far_plane to 1: at the far
// plane clip z is q * (near_plane - far_plane) = far_plane, and w is far_plane too. This agrees
// with the depth clear to 1.0 in draw_plan.
Matrix perspective(float fov, float aspect, float near_plane, float far_plane) {
    const float h = std::cos(fov / 2.0f) / std::sin(fov / 2.0f);
    const float w = h / aspect;
    const float q = far_plane / (near_plane - far_plane);
    return {w, 0, 0, 0, 0, h, 0, 0, 0, 0, q, -1.0f, 0, 0, q * near_plane, 0};
}

// With row vectors the product applies a first and b second, hence view times projection in
// draw_plan.
Matrix scene_draw_plan_multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
            out[row * 4 + col] = sum;
        }
    }
    return out;
}

// Pass shaders of extra material passes and the pass mode each selects.
std::optional<float> pass_mode_of(std::uint32_t shader) {
    // Shaders 10 and 11 share mode 1, the one that draw_material_pass accepts only for
    // rotation-only materials. An unlisted shader gives no mode, which the caller turns into an
    // error instead of drawing something wrong.
    switch (shader) {
        case 2:
            return 0.0f;
        case 10:
        case 11:
            return 1.0f;
        case 12:
            return 2.0f;
        case 14:
            return 3.0f;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Aims at the centre of the box and uses half its diagonal as radius. A box of 2 by 2 by 1 has a
// diagonal of 3, so the radius is 1.5 and the camera stands 4.2 away.
PreviewCamera preview_camera(float min_x, float min_y, float min_z, float max_x, float max_y,
                             float max_z) {
    PreviewCamera camera;
    camera.target = {(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f, (min_z + max_z) * 0.5f};
    // Widened to double before subtracting, so that extents near the float limits do not overflow
    // in the difference or the squares.
    const double dx = double(max_x) - min_x, dy = double(max_y) - min_y, dz = double(max_z) - min_z;
    camera.radius = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz) * 0.5);
    // Written as a negated comparison so that NaN fails as well as zero; a box shrunk to a point
    // is therefore rejected. The centre is tested separately because its float sums can overflow
    // on their own.
    if (!std::isfinite(camera.radius) || !(camera.radius > 0.0f) || camera.radius > 10000000.0f ||
        !std::isfinite(camera.target[0]) || !std::isfinite(camera.target[1]) ||
        !std::isfinite(camera.target[2])) {
        throw std::runtime_error("Model bounds cannot define a finite preview camera");
    }
    camera.explicit_camera = false;
    camera.distance = camera.radius * 2.8f;
    camera.yaw = -0.85f;
    camera.pitch = 0.65f;
    return camera;
}

// The fourth colour component carries the on/off flag, so switching fog needs no other field.
void SceneRenderer::Impl::copy_fog_block(SceneConstants& block, const FogBlock& fog) {
    block.fog_colour = {fog.r, fog.g, fog.b, fog.enabled ? 1.0f : 0.0f};
    block.fog_terms = {fog.term_x, fog.term_y, 0.0f, 0.0f};
}

// Records the whole block, not just the changed fields. A change to block reaches the draws only
// through this call, so it has to come before the draw that depends on it.
void SceneRenderer::Impl::Frame::write_block() {
    gfx::record_update_buffer(
        list, *r.camera_buffer_,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&block), sizeof block));
}

// bound_texture has three states: empty means the binding is unknown, a null pointer means that no
// texture is bound on purpose, and anything else is the bound texture. Only a known and equal
// binding is skipped.
void SceneRenderer::Impl::Frame::bind_texture(gfx::Texture* texture) {
    if (bound_texture && *bound_texture == texture) return;
    gfx::Texture* textures[] = {texture};
    gfx::record_set_textures(list, 0, textures);
    bound_texture = texture;
}

void SceneRenderer::Impl::Frame::draw(std::uint32_t count, std::uint32_t first) {
    gfx::record_draw_indexed_merged(list, count, first);
}

// Records the complete state for unskinned scene surfaces and sets the cached flags to match. It
// reads fog, depth and options and leaves block.mvp and block.eye alone, so those must be set
// before the first call.
void SceneRenderer::Impl::Frame::restore_scene_state() {
    block.options = {options.textured ? 1.0f : 0.0f, 0.0f,
                     options.vertex_lighting_only ? 1.0f : 0.0f, 0.0f};
    block.alpha_test = {-1.0f, 0.0f, 0.0f, 0.0f};
    block.uv_offset = {};
    copy_fog_block(block, fog);
    write_block();
    gfx::record_set_program(list, 0);
    gfx::Buffer* constants[] = {r.camera_buffer_.get()};
    gfx::record_set_constant_buffers(list, 0, constants, gfx::stage_vertex | gfx::stage_pixel);
    gfx::record_set_raster(list,
                           options.wireframe ? r.wireframe_raster_.get() : r.solid_raster_.get());
    gfx::record_set_depth(list, depth);
    gfx::record_set_blend(list, r.preview_blend_.get());
    gfx::record_set_sampler(list, 0, r.texture_sampler_.get());
    gfx::record_set_vertex_buffer(list, r.scene_vertices_.get(), 60);
    gfx::record_set_index_buffer(list, r.scene_indices_.get());
    // Forgets the binding instead of assuming one, which forces the next bind_texture to record
    // even if the pointer is the same as before.
    bound_texture.reset();
    textured_present = options.textured;
    overlay_mode = false;
    skinned_bound = false;
    bound_skin_constants = nullptr;
    bound_model = nullptr;
}

// raw matters only for selections 1 and 2, where it picks the premultiplied state that goes with
// the raw alpha texture. Callers must therefore choose texture and state from the same flag.
gfx::BlendState* SceneRenderer::Impl::blend_state_for(SceneRenderer& r, std::uint32_t selection,
                                                      bool raw) {
    switch (selection) {
        case 0:
            return r.preview_blend_.get();
        case 1:
            return raw ? r.premultiplied_add_blend_.get() : r.alpha_add_blend_.get();
        case 2:
            return raw ? r.premultiplied_subtract_blend_.get() : r.alpha_subtract_blend_.get();
        case 3:
            return r.constant_blend_.get();
        case 4:
            return r.additive_blend_.get();
        case 5:
            return r.subtractive_blend_.get();
        default:
            throw std::runtime_error("Unknown RQ blend");
    }
}

// Draws one scene surface: base texture and blend first, a second draw for alpha-tested materials,
// then the extra passes. The caller has to check surface_index against the mesh; only the part
// entry is checked here. It leaves the preview blend and f.depth bound for the next surface.
void SceneRenderer::Impl::draw_material_pass(Frame& f, std::uint32_t surface_index) {
    SceneRenderer& r = f.r;
    const MeshSurface& surface = r.scene_mesh_.surfaces[surface_index];
    const MeshMaterial& material = r.scene_mesh_.part_entries.at(surface.part_entry);

    gfx::Texture* texture = nullptr;
    gfx::Texture* raw_texture = nullptr;
    if (f.options.textured) {
        // When missing textures are tolerated this returns, texture stays null and the surface is
        // drawn with the texture option off.
        const auto untextured = [&] {
            if (!f.options.tolerate_missing_textures) {
                throw std::runtime_error("Textured draw has no decoded material texture");
            }
        };
        // The size test comes first, so a flag list shorter than the part entries marks the
        // remaining ones as textured.
        const bool bit =
            surface.part_entry < r.untextured_.size() && r.untextured_[surface.part_entry];
        const std::int64_t index = material.texture_index;
        if (bit || index < 0 || std::uint64_t(index) >= r.material_textures_.size()) {
            untextured();
        } else {
            const std::uint32_t frame =
                std::uint64_t(index) < r.current_frame.size() ? r.current_frame[index] : 0;
            const auto& frames = r.frame_textures_[index];
            // Frame 0 is the base texture and frame n is frames[n - 1], so a frame equal to the
            // size is still valid. With three extra frames, 3 picks frames[2] and 4 throws.
            if (frame > frames.size()) {
                throw std::runtime_error("Texture frame " + std::to_string(frame) +
                                         " outside the decoded animation");
            }
            texture = frame == 0 ? r.material_textures_[index].get() : frames[frame - 1].get();
            const auto& raws = r.raw_alpha_textures_[index];
            // The raw list counts from the base texture, so frame indexes it directly without the
            // shift by one used above. A missing entry just means the ordinary texture is used.
            if (frame < raws.size()) raw_texture = raws[frame].get();
            if (!texture) untextured();
        }
        if ((texture != nullptr) != f.textured_present) {
            f.textured_present = texture != nullptr;
            f.block.options[0] = f.textured_present ? 1.0f : 0.0f;
            f.write_block();
        }
    }

    AlphaBlend blend;
    if (material.rq_alpha) blend = require_rq_alpha(*material.rq_alpha);
    // Limited to the two kinds for which blend_state_for has a premultiplied variant.
    const bool raw = texture && raw_texture && (blend.kind == 1 || blend.kind == 2);
    f.bind_texture(raw ? raw_texture : texture);

    const bool alpha_test = (material.alpha_flags & kAlphaTestFlag) != 0;
    const std::array<float, 3> test{alpha_test ? 64.0f : 0.0f, 0.0f, raw ? 1.0f : 0.0f};
    bool dirty = false;
    // Only three components are compared; the fourth is used by overlay surfaces and is zeroed by
    // restore_scene_state. Collecting the changes first needs at most one block write.
    for (int k = 0; k < 3; ++k) {
        if (f.block.alpha_test[k] != test[k]) {
            f.block.alpha_test[k] = test[k];
            dirty = true;
        }
    }
    if (dirty) f.write_block();
    // Surfaces beyond the end of the offset list are drawn unshifted.
    const std::array<float, 2> offset = surface_index < r.surface_texture_offsets.size()
                                            ? r.surface_texture_offsets[surface_index]
                                            : std::array<float, 2>{0.0f, 0.0f};
    if (f.block.uv_offset[0] != offset[0] || f.block.uv_offset[1] != offset[1]) {
        f.block.uv_offset = {offset[0], offset[1], 0.0f, 0.0f};
        f.write_block();
    }

    const float factor[4] = {blend.factor, blend.factor, blend.factor, blend.factor};
    if (blend.kind != 0) gfx::record_set_blend(f.list, blend_state_for(r, blend.kind, raw), factor);
    f.draw(surface.index_count, surface.first_index);
    // An alpha-tested surface is drawn twice: first with alpha_test[1] at 0 and the normal depth
    // state, then with it at 1 and failing_depth. The 1 stays in the block afterwards; the
    // comparison above sees it on the next surface and sets it back to 0.
    if (alpha_test) {
        f.block.alpha_test[1] = 1.0f;
        f.write_block();
        gfx::record_set_depth(f.list, f.failing_depth);
        f.draw(surface.index_count, surface.first_index);
        gfx::record_set_depth(f.list, f.depth);
    }
    if (blend.kind != 0) gfx::record_set_blend(f.list, r.preview_blend_.get());

    // Pass 0 is the surface just drawn, so a material needs at least two entries to have anything
    // left to do. Without a base texture the extra passes are left out too.
    if (!f.options.material_passes || !texture || material.passes.size() < 2) return;
    f.block.alpha_test = {-1.0f, 0.0f, 0.0f, 0.0f};
    f.block.uv_offset = {};
    for (std::size_t p = 1; p < material.passes.size(); ++p) {
        const MeshMaterialPass& pass = material.passes[p];
        const std::optional<AlphaBlend> pass_blend = pass_alpha_blend(pass.shader, pass.rq_alpha);
        const std::optional<float> mode = pass_mode_of(pass.shader);
        if (!pass_blend || !mode) {
            throw std::runtime_error("Unsupported material pass shader " +
                                     std::to_string(pass.shader) + " or ALPHA_1");
        }
        // Checked for mode 1 alone, that is for shaders 10 and 11.
        if (*mode == 1.0f && !material.rotation_only) {
            throw std::runtime_error("Reflection pass needs a rotation-only model placement");
        }
        gfx::Texture* pass_texture = pass.texture < r.material_textures_.size()
                                         ? r.material_textures_[pass.texture].get()
                                         : nullptr;
        if (!pass_texture) throw std::runtime_error("Material pass has no decoded texture");
        gfx::Texture* pass_raw = nullptr;
        // Extra passes take entry 0 of the raw list and the base texture, whatever animation frame
        // the first draw used. The texture index was already checked when pass_texture was found.
        if ((pass_blend->kind == 1 || pass_blend->kind == 2) &&
            !r.raw_alpha_textures_[pass.texture].empty()) {
            pass_raw = r.raw_alpha_textures_[pass.texture][0].get();
        }
        f.block.options[0] = 1.0f;
        f.block.options[3] = *mode;
        f.block.up = {material.axis[0], material.axis[1], material.axis[2], 0.0f};
        f.block.alpha_test[2] = pass_raw ? 1.0f : 0.0f;
        f.write_block();
        const float pass_factor[4] = {pass_blend->factor, pass_blend->factor, pass_blend->factor,
                                      pass_blend->factor};
        gfx::record_set_blend(f.list, blend_state_for(r, pass_blend->kind, pass_raw != nullptr),
                              pass_factor);
        f.bind_texture(pass_raw ? pass_raw : pass_texture);
        f.draw(surface.index_count, surface.first_index);
    }
    // The pass mode has to be cleared before the next surface, whose own comparisons do not look
    // at options[3]. options[0] remains 1, and textured_present is set below to agree with it.
    f.block.options[3] = 0.0f;
    f.write_block();
    gfx::record_set_blend(f.list, r.preview_blend_.get());
    f.textured_present = true;
}

// Draws a run of overlay surfaces, which may mix skinned and unskinned ones; program and buffers
// are switched only where the kind or the model changes. The first call after scene drawing enters
// overlay mode, which lasts over later overlay items until restore_scene_state ends it.
void SceneRenderer::Impl::draw_overlay_surfaces(Frame& f, std::uint32_t first,
                                                std::uint32_t count) {
    SceneRenderer& r = f.r;
    // Comes before the mesh check, so an empty item is accepted even with no overlay mesh.
    if (count == 0) return;
    const bool buffers_ready = r.overlay_vertices_ && r.overlay_indices_;
    const bool skins = r.gpu_skins && !r.gpu_skins->empty();
    if (!r.overlay_mesh_ || (!buffers_ready && !skins)) {
        throw std::runtime_error("Draw plan names overlay surfaces without an overlay mesh");
    }
    const Mesh& mesh = *r.overlay_mesh_;
    // Added in 64 bits, because a 32-bit sum could wrap: 0xFFFFFFFF plus 2 would give 1 and pass
    // the test.
    if (std::uint64_t{first} + count > mesh.surfaces.size()) {
        throw std::runtime_error("Draw plan names surfaces outside the overlay mesh");
    }
    if (!f.overlay_mode) {
        f.block.options[0] = 0.0f;
        f.block.options[2] = 0.0f;
        f.block.options[3] = 0.0f;
        f.block.alpha_test = {-1.0f, 0.0f, 0.0f, 0.0f};
        f.block.uv_offset = {};
        copy_fog_block(f.block, r.overlay_fog);
        f.write_block();
        // Kept in step with options[0] and options[2] just written, since the loop writes the
        // block only when a surface differs from these two flags.
        f.textured_present = false;
        f.overlay_vertex_lighting = false;
        if (buffers_ready) {
            gfx::record_set_vertex_buffer(f.list, r.overlay_vertices_.get(), 60);
            gfx::record_set_index_buffer(f.list, r.overlay_indices_.get());
        }
        f.overlay_mode = true;
    }
    for (std::uint32_t i = first; i < first + count; ++i) {
        // Comparing the distance from the first hidden surface avoids an overflowing end. With
        // first 4 and count 2, surfaces 4 and 5 are hidden; with count 0, none.
        if (i >= r.hidden_overlay_first && i - r.hidden_overlay_first < r.hidden_overlay_count) {
            continue;
        }
        const MeshSurface& surface = mesh.surfaces[i];
        const GpuSkinModel* model = nullptr;
        if (surface.gpu_draw != 0) {
            if (surface.index_count == 0) continue;
            model = upload_gpu_skin(r, f.list, surface);
            // No model means that there is nothing to draw for this surface; it is passed over
            // without an error and before any state changes.
            if (!model) continue;
            if (!f.skinned_bound) {
                gfx::record_set_program(f.list, 11);
                f.skinned_bound = true;
                // Forgotten on each switch to the skinned program, so that slot 2 is bound again
                // before the first skinned draw.
                f.bound_skin_constants = nullptr;
            }
            if (r.current_skin_constants_ != f.bound_skin_constants) {
                gfx::Buffer* constants[] = {r.current_skin_constants_};
                gfx::record_set_constant_buffers(f.list, 2, constants, gfx::stage_vertex);
                f.bound_skin_constants = r.current_skin_constants_;
            }
            if (model != f.bound_model) {
                gfx::record_set_vertex_buffer(f.list, model->vertices.get(), 72);
                gfx::record_set_index_buffer(f.list, model->indices.get());
                f.bound_model = model;
            }
        } else {
            // Going back from skinned to unskinned needs program 0 and the shared buffers with
            // their 60-byte vertices in place of the 72-byte ones. bound_model is cleared because
            // its buffers are being replaced, so the same model binds again later.
            const bool was_skinned = f.skinned_bound;
            if (was_skinned) {
                gfx::record_set_program(f.list, 0);
                f.skinned_bound = false;
                f.bound_model = nullptr;
            }
            // With skins alone there are no shared buffers. An empty unskinned surface is harmless
            // then, but one with indices has nothing to draw from.
            if (!buffers_ready) {
                if (surface.index_count == 0) continue;
                throw std::runtime_error(
                    "Draw plan names overlay surfaces without an overlay mesh");
            }
            if (was_skinned) {
                gfx::record_set_vertex_buffer(f.list, r.overlay_vertices_.get(), 60);
                gfx::record_set_index_buffer(f.list, r.overlay_indices_.get());
            }
        }
        const MeshMaterial& material = mesh.part_entries.at(surface.part_entry);
        // A missing overlay texture is no error, unlike in draw_material_pass: the surface is
        // drawn with the texture option off.
        gfx::Texture* texture =
            material.texture_index >= 0 &&
                    std::uint64_t(material.texture_index) < r.overlay_textures_.size()
                ? r.overlay_textures_[material.texture_index].get()
                : nullptr;
        const bool lighting_only = material.vertex_lighting_only != 0;
        if ((texture != nullptr) != f.textured_present ||
            lighting_only != f.overlay_vertex_lighting) {
            f.textured_present = texture != nullptr;
            f.overlay_vertex_lighting = lighting_only;
            f.block.options[0] = f.textured_present ? 1.0f : 0.0f;
            f.block.options[2] = lighting_only ? 1.0f : 0.0f;
            f.write_block();
        }
        const AlphaRange* range = nullptr;
        const auto contains = [i](const AlphaRange& a) {
            return i >= a.first && i - a.first < a.count;
        };
        // The override wins over the list, and within the list the first range that contains the
        // surface wins, so order matters where ranges overlap.
        if (r.override_alpha_active && contains(r.override_alpha_range)) {
            range = &r.override_alpha_range;
        } else {
            for (const AlphaRange& a : r.alpha_ranges) {
                if (contains(a)) {
                    range = &a;
                    break;
                }
            }
        }
        // The added 1 keeps a range with vertex_alpha 0, which gives 1, apart from no range, which
        // gives 0. The reference likewise uses -1 for no range.
        const float w = range ? float(range->vertex_alpha) + 1.0f : 0.0f;
        const float x = range ? float(range->reference) : -1.0f;
        if (f.block.alpha_test[0] != x || f.block.alpha_test[3] != w ||
            f.block.alpha_test[1] != 0.0f) {
            f.block.alpha_test[0] = x;
            f.block.alpha_test[3] = w;
            f.block.alpha_test[1] = 0.0f;
            f.write_block();
        }
        f.bind_texture(texture);
        std::array<std::uint32_t, 2> indices{surface.index_count, surface.first_index};
        // The level is chosen from the current matrix and half the target size, so it follows the
        // render scale. The result replaces the surface's own index count and first index, in that
        // order.
        if (model) {
            indices =
                skin_level_of_detail(r, surface, *model, f.block.mvp, float(f.target_width) / 2.0f,
                                     float(f.target_height) / 2.0f);
        }
        f.draw(indices[0], indices[1]);
        // Surfaces in a range get the same two draws as alpha-tested materials. Here alpha_test[1]
        // is put back and written at once, so the block again describes a first draw.
        if (range) {
            f.block.alpha_test[1] = 1.0f;
            f.write_block();
            gfx::record_set_depth(f.list, r.shadow_depth_.get());
            f.draw(indices[0], indices[1]);
            gfx::record_set_depth(f.list, r.scene_depth_.get());
            f.block.alpha_test[1] = 0.0f;
            f.write_block();
        }
    }
}

// Draws the frame for one camera. An empty plan stands for the whole scene followed by the
// overlay. Errors in the plan throw in the middle of recording; the next call starts by clearing
// the list.
void SceneRenderer::draw_plan(const PreviewCamera& camera, const DrawOptions& options) {
    // With the device lost the matrices are still worked out, so view_ and projection_ follow the
    // camera; the function returns before it touches any target.
    const bool skip = Impl::device_is_lost(*this);
    scaled_this_frame_ = false;
    if (!skip) {
        Impl::ensure_back_buffer(*this);
        if (render_scale != applied_render_scale_) {
            list_.commands.clear();
            list_.payload.clear();
            // The old targets are unbound and that command is executed before they are released,
            // so the device does not still have them bound while new ones are created.
            gfx::record_set_targets(list_, {}, {}, nullptr);
            device_->execute(list_);
            scaled_target_.reset();
            depth_buffer_.reset();
            frame_alpha_.reset();
            Impl::create_frame_targets(*this);
        }
    }
    const std::uint32_t tw = scaled_target_ ? target_width_ : width_;
    const std::uint32_t th = scaled_target_ ? target_height_ : height_;

    // Uses the window size and not the scaled one, so the render scale does not alter the
    // picture's shape. Zero sizes fall back to 4:3, which also avoids dividing by zero.
    const float aspect = stretch_aspect || width_ == 0 || height_ == 0
                             ? 4.0f / 3.0f
                             : float(width_) / float(height_);
    Vec3 eye;
    if (!camera.explicit_camera) {
        // Places the eye on a sphere around the target with z up. Yaw 0 and pitch 0 put it on the
        // positive x side; a positive pitch raises it.
        const float cp = std::cos(camera.pitch);
        eye = {camera.target[0] + camera.distance * (cp * std::cos(camera.yaw)),
               camera.target[1] + camera.distance * (cp * std::sin(camera.yaw)),
               camera.target[2] + camera.distance * std::sin(camera.pitch)};
        view_ = look_to(eye, sub(camera.target, eye), {0.0f, 0.0f, 1.0f});
        // A thousandth of the radius, but at least 0.005: radius 1.5 gives 0.005 and radius 100
        // gives 0.1. The far plane lies four radii beyond the target, well behind the model.
        const float near_plane = camera.radius * 0.001f > 0.005f ? camera.radius * 0.001f : 0.005f;
        projection_ =
            perspective(kOrbitFov, aspect, near_plane, camera.radius * 4.0f + camera.distance);
    } else {
        eye = camera.eye;
        view_ = look_to(eye, camera.forward, camera.up);
        // The explicit camera stores half the angle, while perspective expects all of it.
        projection_ =
            perspective(2.0f * camera.half_fov, aspect, camera.near_plane, camera.far_plane);
    }
    if (skip) return;
    if (scaled_target_) scaled_this_frame_ = true;
    list_.commands.clear();
    list_.payload.clear();
    level_cache_.clear();
    std::fill(skins_written_.begin(), skins_written_.end(), false);

    gfx::Texture* colour = scaled_target_ ? scaled_target_.get() : back_buffer_.get();
    Impl::Frame f(*this, options, list_);
    // These fields must be filled before restore_scene_state, which reads fog and depth from the
    // frame.
    f.colour_target = colour;
    f.target_width = tw;
    f.target_height = th;
    f.fog = scene_fog;
    f.depth = scene_depth_.get();
    f.failing_depth = shadow_depth_.get();

    // Runs before the frame's own targets are bound, so bind_targets and restore_scene_state below
    // replace whatever it leaves set.
    if (shadow_frame_) Impl::render_shadow_slots(f);
    gfx::record_clear_color(list_, *frame_alpha_, 0, {0, 0, 0, 0});
    gfx::record_clear_color(list_, *colour, 0, {0, 0, 0, 1});
    gfx::record_clear_depth(list_, *depth_buffer_, true, 1.0f, true, 0);
    // Kept as a lambda because a hook item needs the same targets and viewport bound again.
    const auto bind_targets = [&] {
        gfx::Texture* targets[] = {colour};
        const std::uint32_t levels[] = {0};
        gfx::record_set_targets(list_, targets, levels, depth_buffer_.get());
        gfx::record_set_viewport(list_, 0.0f, 0.0f, float(tw), float(th), 0.0f, 1.0f);
    };
    bind_targets();

    f.block.mvp = scene_draw_plan_multiply(view_, projection_);
    f.block.eye = {eye[0], eye[1], eye[2], 1.0f};
    f.restore_scene_state();

    if (shadow_frame_) {
        // All receivers are checked before the first item is walked, because the walk itself
        // compares only where each receiver starts.
        for (const ShadowReceiverDraw& receiver : shadow_frame_->receivers) {
            if (std::uint64_t{receiver.first_surface} + receiver.count >
                scene_mesh_.surfaces.size()) {
                throw std::runtime_error("Shadow receiver surfaces outside the scene mesh");
            }
        }
    }

    std::vector<DrawPlanItem> default_plan;
    const std::vector<DrawPlanItem>* items = &plan;
    if (plan.empty()) {
        default_plan.push_back({DrawPlanItem::kScene, 0,
                                static_cast<std::uint32_t>(scene_mesh_.surfaces.size()), false});
        if (overlay_mesh_ &&
            ((overlay_vertices_ && overlay_indices_) || (gpu_skins && !gpu_skins->empty()))) {
            default_plan.push_back({DrawPlanItem::kOverlay, 0,
                                    static_cast<std::uint32_t>(overlay_mesh_->surfaces.size()),
                                    false});
        }
        items = &default_plan;
    }

    const FogBlock no_fog{};
    for (const DrawPlanItem& item : *items) {
        if (item.kind == DrawPlanItem::kHook) {
            if (!draw_hook) throw std::runtime_error("Draw plan has a hook item but no draw hook");
            // Sends everything recorded so far, so that the hook's drawing lands on top of the
            // earlier items and below the later ones.
            device_->execute(list_);
            draw_hook(item.first);
            bind_targets();
            // Empties the first four texture slots before restore_scene_state forgets the cached
            // binding, so nothing the hook bound there is carried into the following draws.
            gfx::Texture* none[4] = {};
            gfx::record_set_textures(list_, 0, none);
            f.restore_scene_state();
        } else if (item.kind == DrawPlanItem::kScene) {
            // Items without depth are drawn without fog as well. In overlay mode nothing is
            // recorded yet: fog and depth are only stored in the frame, and restore_scene_state
            // below records both. That is why it has to come after these assignments.
            const FogBlock& fog = item.no_depth ? no_fog : scene_fog;
            if (!(fog == f.fog) && !f.overlay_mode) {
                f.fog = fog;
                Impl::copy_fog_block(f.block, fog);
                f.write_block();
            }
            f.fog = fog;
            gfx::DepthState* depth = item.no_depth ? overlay_depth_.get() : scene_depth_.get();
            f.failing_depth = item.no_depth ? overlay_depth_.get() : shadow_depth_.get();
            if (depth != f.depth && !f.overlay_mode) gfx::record_set_depth(list_, depth);
            f.depth = depth;
            if (f.overlay_mode) f.restore_scene_state();
            if (std::uint64_t{item.first} + item.count > scene_mesh_.surfaces.size()) {
                throw std::runtime_error("Draw plan names surfaces outside the scene mesh");
            }
            for (std::uint32_t s = item.first; s < item.first + item.count; ++s) {
                Impl::draw_material_pass(f, s);
            }
            if (shadow_frame_) {
                for (const ShadowReceiverDraw& receiver : shadow_frame_->receivers) {
                    // The first test guards the subtraction from wrapping below zero. An item with
                    // first 10 and count 5 accepts receivers that start at 10 to 14.
                    if (receiver.first_surface < item.first ||
                        receiver.first_surface - item.first >= item.count) {
                        continue;
                    }
                    f.block.alpha_test = {-1.0f, 0.0f, 0.0f, 0.0f};
                    f.block.uv_offset = {};
                    f.block.options[3] = 0.0f;
                    f.write_block();
                    // Gets the whole range of the item, so one matching receiver is enough; the
                    // break prevents the same range from being drawn again for the next one. The
                    // restore in between undoes the state changed for the shadows.
                    Impl::draw_shadow_receivers(f, {0.0f, 0.0f, float(tw), float(th), 0.0f, 1.0f},
                                                item.first, item.count);
                    f.restore_scene_state();
                    break;
                }
            }
        } else {
            if (item.no_depth)
                throw std::runtime_error("Draw plan asks an overlay item for no depth");
            Impl::draw_overlay_surfaces(f, item.first, item.count);
        }
    }

    // Drawn last, as wireframe and with the overlay depth state, over everything in the plan. The
    // last item may have left the skinned program bound, which does not fit these 60-byte
    // vertices, so program 0 is put back first.
    if (options.collision_overlay && collision_index_count_ != 0) {
        if (f.skinned_bound) gfx::record_set_program(list_, 0);
        f.block.options = {0.0f, 1.0f, 0.0f, 0.0f};
        f.write_block();
        gfx::record_set_vertex_buffer(list_, collision_vertices_.get(), 60);
        gfx::record_set_index_buffer(list_, collision_indices_.get());
        gfx::record_set_raster(list_, wireframe_raster_.get());
        gfx::record_set_depth(list_, overlay_depth_.get());
        gfx::record_draw_indexed(list_, collision_index_count_, 0);
    }
    device_->execute(list_);
}

}  // namespace tovik
