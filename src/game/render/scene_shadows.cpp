// Shadow slots rendered into the shadow buffers before the scene, and the
// receiver passes drawn over the scene surfaces that take them.

#include <cmath>
#include <stdexcept>

#include "command_recording.h"
#include "scene_renderer.h"
#include "scene_renderer_impl.h"

namespace tovik {
namespace {

// The `Shadow` constant block of the shadow programs (128 bytes).
struct ShadowConstants {
    std::array<float, 16> clip{};
    std::array<float, 4> scale{};
    std::array<float, 4> offset{};
    std::array<float, 4> facing{};
    // The two users fill this differently: render_shadow_slots writes {silhouette colour, type, 0,
    // textured flag} and leaves facing zero, while draw_shadow_receivers writes {0, type, buffer
    // layer, raw-alpha flag}.
    std::array<float, 4> params{};
};
// A 64-byte matrix and four 16-byte vectors; the struct is uploaded byte for byte, so a new field
// would shift or outgrow what the programs read.
static_assert(sizeof(ShadowConstants) == 128);

// Bits of a scene part entry's flags; draw_shadow_receivers passes over surfaces that lack the bit
// for the kind of shadow being drawn.
constexpr std::uint32_t kReceivesSilhouette = 0x10;
constexpr std::uint32_t kReceivesCharacter = 0x20;

// Records an update of the whole block, so a change to any field takes effect only once this is
// called again ahead of the draw.
void write_shadow_constants(gfx::CommandList& list, gfx::Buffer& buffer,
                            const ShadowConstants& constants) {
    gfx::record_update_buffer(
        list, buffer,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&constants),
                                      sizeof constants));
}

}  // namespace

// Slot k is drawn into layer k of the shadow buffers, the index a receiver pass later names, so
// the order of the slots matters. State is recorded straight onto the list rather than through the
// frame's cached fields, and nothing is put back at the end: the last layer stays the render
// target.
void SceneRenderer::Impl::render_shadow_slots(Frame& f) {
    SceneRenderer& r = f.r;
    const std::vector<ShadowSlotDraw>& slots = r.shadow_frame_->slots;
    if (slots.empty()) return;
    if (slots.size() > kShadowBufferCount) {
        throw std::runtime_error("More shadow slots than shadow buffers");
    }
    // GPU-skinned casters bring their own vertex and index buffers, so the overlay buffers may be
    // absent while skins exist; a plain caster with indices then raises inside the loop.
    const bool buffers_ready = r.overlay_vertices_ && r.overlay_indices_;
    if (!buffers_ready && !(r.gpu_skins && !r.gpu_skins->empty())) {
        throw std::runtime_error("Shadow slots need the caster overlay mesh");
    }
    gfx::CommandList& list = f.list;

    // Texture slot 1 is where draw_shadow_receivers reads the shadow buffers; it is emptied
    // because they are about to be render targets and cannot be read at the same time.
    gfx::Texture* none[] = {nullptr};
    gfx::record_set_textures(list, 1, none);
    // Covers texels 1 to 126 of each 128-texel side, so a one-texel border keeps the clear value
    // whatever the casters cover.
    gfx::record_set_viewport(list, 1.0f, 1.0f, 126.0f, 126.0f, 0.0f, 1.0f);
    gfx::record_set_raster(list, r.solid_raster_.get());
    gfx::record_set_depth(list, r.overlay_depth_.get());
    gfx::record_set_blend(list, r.opaque_blend_.get());
    gfx::record_set_program(list, 1);
    if (buffers_ready) {
        gfx::record_set_vertex_buffer(list, r.overlay_vertices_.get(), 60);
        gfx::record_set_index_buffer(list, r.overlay_indices_.get());
    }
    // These three mirror what is bound on the list so that repeated casters skip the binds; false
    // stands for program 1 with the overlay buffers, as set above.
    bool skinned = false;
    gfx::Buffer* bound_skin = nullptr;
    const GpuSkinModel* bound_model = nullptr;
    gfx::Buffer* constants_buffer[] = {r.shadow_constants_.get()};
    gfx::record_set_constant_buffers(list, 1, constants_buffer,
                                     gfx::stage_vertex | gfx::stage_pixel);
    gfx::record_set_sampler(list, 0, r.texture_sampler_.get());

    // Without an overlay mesh the count is 0, so a slot passes the range checks below only with
    // first_caster 0 and a count of 0 or kToLastSurface.
    const std::size_t surface_count = r.overlay_mesh_ ? r.overlay_mesh_->surfaces.size() : 0;
    for (std::uint32_t k = 0; k < slots.size(); ++k) {
        const ShadowSlotDraw& slot = slots[k];
        // Character layers start at zero in all four channels; silhouette layers start black with
        // an alpha of 128/255, about 0.502.
        std::array<float, 4> clear{};
        if (slot.type == ShadowSlotDraw::kSilhouette) {
            clear = {0.0f, 0.0f, 0.0f, 128.0f / 255.0f};
        } else if (slot.type != ShadowSlotDraw::kCharacter) {
            throw std::runtime_error("Unsupported shadow slot type");
        }
        gfx::record_clear_color(list, *r.shadow_buffers_, k, clear);
        gfx::Texture* targets[] = {r.shadow_buffers_.get()};
        const std::uint32_t layers[] = {k};
        gfx::record_set_targets(list, targets, layers, nullptr);

        ShadowConstants constants;
        constants.clip = slot.clip;
        constants.scale = slot.scale;
        constants.offset = slot.offset;
        constants.params = {slot.silhouette_colour / 255.0f, float(slot.type), 0.0f, 0.0f};

        // With kToLastSurface a start past the end would satisfy the later check and quietly draw
        // nothing, so the start is tested by itself.
        if (slot.first_caster > surface_count) {
            throw std::runtime_error("Shadow caster surfaces outside the overlay");
        }
        // The sum is made in 64 bits so that it cannot wrap: first 10 with count 3 ends at 13 and
        // draws 10 to 12, while first 2 with count 0xFFFFFFFE gives 0x100000000 and raises.
        const std::uint64_t end = slot.caster_count == ShadowSlotDraw::kToLastSurface
                                      ? surface_count
                                      : std::uint64_t{slot.first_caster} + slot.caster_count;
        if (end > surface_count) {
            throw std::runtime_error("Shadow caster surfaces outside the overlay");
        }
        // Silhouette casters share one block for the whole slot; character casters rewrite it per
        // surface below, since params[3] depends on the surface's texture.
        if (slot.type == ShadowSlotDraw::kSilhouette) {
            write_shadow_constants(list, *r.shadow_constants_, constants);
        }
        for (std::uint64_t i = slot.first_caster; i < end; ++i) {
            const MeshSurface& surface = r.overlay_mesh_->surfaces[i];
            const GpuSkinModel* model = nullptr;
            if (surface.gpu_draw != 0) {
                // An empty skin is passed over before any upload, and a skin with no device copy
                // this frame casts no shadow instead of raising.
                if (surface.index_count == 0) continue;
                model = upload_gpu_skin(r, list, surface);
                if (!model) continue;
                if (!skinned) {
                    gfx::record_set_program(list, 12);
                    skinned = true;
                    // Forgetting the buffer lets the next test bind constant slot 2 again after a
                    // switch of program, even for the same skin.
                    bound_skin = nullptr;
                }
                if (r.current_skin_constants_ != bound_skin) {
                    gfx::Buffer* skin_constants[] = {r.current_skin_constants_};
                    gfx::record_set_constant_buffers(list, 2, skin_constants, gfx::stage_vertex);
                    bound_skin = r.current_skin_constants_;
                }
                if (model != bound_model) {
                    gfx::record_set_vertex_buffer(list, model->vertices.get(), 72);
                    gfx::record_set_index_buffer(list, model->indices.get());
                    bound_model = model;
                }
            } else {
                if (!buffers_ready) {
                    if (surface.index_count == 0) continue;
                    throw std::runtime_error("Shadow slots need the caster overlay mesh");
                }
                if (skinned) {
                    gfx::record_set_program(list, 1);
                    gfx::record_set_vertex_buffer(list, r.overlay_vertices_.get(), 60);
                    gfx::record_set_index_buffer(list, r.overlay_indices_.get());
                    skinned = false;
                    // The overlay buffers have just replaced the model's, so the next skin has to
                    // bind its own again even if it is the same model.
                    bound_model = nullptr;
                }
            }
            if (slot.type == ShadowSlotDraw::kCharacter) {
                const MeshMaterial& material = r.overlay_mesh_->part_entries.at(surface.part_entry);
                // A negative index or one past the overlay textures means untextured: a null
                // texture is bound and params[3] tells the program so.
                gfx::Texture* texture =
                    material.texture_index >= 0 &&
                            std::uint64_t(material.texture_index) < r.overlay_textures_.size()
                        ? r.overlay_textures_[material.texture_index].get()
                        : nullptr;
                constants.params[3] = texture ? 1.0f : 0.0f;
                write_shadow_constants(list, *r.shadow_constants_, constants);
                gfx::Texture* bound[] = {texture};
                gfx::record_set_textures(list, 0, bound);
            }
            std::array<std::uint32_t, 2> indices{surface.index_count, surface.first_index};
            // Skins may draw a coarser index range, chosen with the slot's own projection; the
            // scale's magnitudes serve as half sizes because its components can be negative.
            if (model) {
                indices = skin_level_of_detail(r, surface, *model, slot.clip,
                                               std::fabs(slot.scale[0]), std::fabs(slot.scale[1]));
            }
            f.draw(indices[0], indices[1]);
        }
    }
}

// Draws over the scene surfaces once for each pass that they accept. The shadow buffers must
// already hold this frame's slots, so render_shadow_slots has to be recorded first.
void SceneRenderer::Impl::draw_shadow_receivers(Frame& f, const std::array<float, 6>& viewport,
                                                std::uint32_t first, std::uint32_t count) {
    SceneRenderer& r = f.r;
    const ShadowDrawFrame& frame = *r.shadow_frame_;
    if (frame.receivers.empty()) return;
    gfx::CommandList& list = f.list;
    gfx::record_set_viewport(list, viewport[0], viewport[1], viewport[2], viewport[3], viewport[4],
                             viewport[5]);
    gfx::record_set_raster(list, r.solid_raster_.get());
    gfx::record_set_depth(list, r.shadow_depth_.get());
    gfx::record_set_blend(list, r.shadow_blend_.get());
    gfx::record_set_vertex_buffer(list, r.scene_vertices_.get(), 60);
    gfx::record_set_index_buffer(list, r.scene_indices_.get());
    gfx::record_set_program(list, 2);
    // Consecutive entries fill slots 0 and 1, which keeps the shadow block at slot 1, where
    // render_shadow_slots binds it too.
    gfx::Buffer* constants_buffers[] = {r.camera_buffer_.get(), r.shadow_constants_.get()};
    gfx::record_set_constant_buffers(list, 0, constants_buffers,
                                     gfx::stage_vertex | gfx::stage_geometry | gfx::stage_pixel);
    gfx::Texture* buffers[] = {r.shadow_buffers_.get()};
    gfx::record_set_textures(list, 1, buffers);
    gfx::record_set_sampler(list, 1, r.shadow_sampler_.get());

    const Mesh& mesh = r.scene_mesh_;
    for (const ShadowReceiverDraw& receiver : frame.receivers) {
        // A receiver belongs to the call whose range holds its first surface and is then drawn
        // whole, even past the range's end. Subtracting avoids overflow in first + count: for
        // first 100 and count 50, a start of 149 is taken and 150 is left out.
        if (receiver.first_surface < first || receiver.first_surface - first >= count) continue;
        if (std::uint64_t{receiver.first_surface} + receiver.count > mesh.surfaces.size()) {
            throw std::runtime_error("Shadow receiver surfaces outside the scene mesh");
        }
        for (const std::vector<ShadowPassDraw>& passes : receiver.pass_lists) {
            for (const ShadowPassDraw& pass : passes) {
                bool raw = false;
                if (pass.type == ShadowPassDraw::kSilhouetteShadow ||
                    pass.type == ShadowPassDraw::kCharacterShadow) {
                    // Layers from slots.size() upward were not drawn this frame, so a pass may not
                    // look them up.
                    if (pass.slot >= frame.slots.size()) {
                        throw std::runtime_error("Shadow pass names a missing buffer");
                    }
                } else if (pass.type == ShadowPassDraw::kTextureProjector) {
                    if (pass.projector_texture < 0 ||
                        std::uint64_t(pass.projector_texture) >= r.projector_textures_.size() ||
                        !r.projector_textures_[pass.projector_texture].texture) {
                        throw std::runtime_error("Shadow projector names a missing texture");
                    }
                    const ProjectorTexture& projector =
                        r.projector_textures_[pass.projector_texture];
                    raw = projector.raw_alpha;
                    gfx::Texture* bound[] = {projector.texture.get()};
                    gfx::record_set_textures(list, 2, bound);
                } else {
                    throw std::runtime_error("Unsupported shadow pass type");
                }
                // Passes of different kinds can follow each other in a list, so the blend is
                // chosen again for each one.
                gfx::record_set_blend(list, pass.type == ShadowPassDraw::kCharacterShadow
                                                ? r.reflection_blend_.get()
                                                : r.shadow_blend_.get());
                ShadowConstants constants;
                constants.clip = pass.clip;
                constants.scale = pass.scale;
                constants.offset = pass.offset;
                constants.facing = pass.facing;
                // A character pass on layer 3 gives {0, 2, 3, 0}; a projector with raw alpha gives
                // {0, 3, 0, 1}.
                constants.params = {
                    0.0f, float(pass.type),
                    pass.type == ShadowPassDraw::kTextureProjector ? 0.0f : float(pass.slot),
                    raw ? 1.0f : 0.0f};
                write_shadow_constants(list, *r.shadow_constants_, constants);
                // Projector passes also land on the character bit here, but the loop below exempts
                // them from the flag test, so they cover the receiver's whole run.
                const std::uint32_t receive = pass.type == ShadowPassDraw::kSilhouetteShadow
                                                  ? kReceivesSilhouette
                                                  : kReceivesCharacter;
                for (std::uint32_t s = receiver.first_surface;
                     s < receiver.first_surface + receiver.count; ++s) {
                    const MeshSurface& surface = mesh.surfaces[s];
                    if (pass.type != ShadowPassDraw::kTextureProjector &&
                        (mesh.part_entries.at(surface.part_entry).flags & receive) == 0) {
                        continue;
                    }
                    f.draw(surface.index_count, surface.first_index);
                }
            }
        }
    }
    // Empties slots 1 and 2, the shadow buffers and the projector texture, so that the buffers can
    // become render targets again.
    gfx::Texture* none[] = {nullptr, nullptr};
    gfx::record_set_textures(list, 1, none);
}

}  // namespace tovik
