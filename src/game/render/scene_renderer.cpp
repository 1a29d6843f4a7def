/*
 * Owns the device objects of a 3D view and carries them through creation, resizing, presenting and
 * the loss of the device. The constructor and the device reset share one path that builds buffers,
 * states and textures and then takes the back buffer, from which the frame targets are sized.
 * Releasing drops the device objects but keeps the CPU sources or pointers to them, and the reset
 * uploads from those again. Because of that, textures and overlay meshes handed in by reference or
 * pointer must outlive their use here. Several calls absorb a device loss and leave the rebuilding
 * to the reset.
 */
#include "scene_renderer.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "bc_texture_upload.h"
#include "command_recording.h"
#include "device_lost.h"
#include "scene_renderer_impl.h"

namespace tovik {
namespace {

constexpr std::uint32_t kViewportLimit = 0x4000;
constexpr std::uint64_t kShrinkAbove = 0x100000;
constexpr std::uint32_t kShadowBufferSide = 128;

// The colour equation comes from the arguments, while alpha is one times source plus zero times
// target, so the source alpha replaces the target's. A mask of 0x07 writes only red, green and
// blue, and then the alpha settings have no effect.
gfx::BlendTargetDesc blend(std::uint8_t src, std::uint8_t dst, std::uint8_t op,
                           std::uint8_t mask = 0x0F) {
    gfx::BlendTargetDesc target;
    target.enable = true;
    target.src_color = src;
    target.dst_color = dst;
    target.color_op = op;
    target.src_alpha = gfx::blend_one;
    target.dst_alpha = gfx::blend_zero;
    target.alpha_op = gfx::blend_op_add;
    target.write_mask = mask;
    return target;
}

// Blending that leaves the target's alpha as it was.
gfx::BlendTargetDesc keep_alpha(gfx::BlendTargetDesc target) {
    target.src_alpha = gfx::blend_zero;
    target.dst_alpha = gfx::blend_one;
    return target;
}

gfx::BlendDesc one_target(const gfx::BlendTargetDesc& target) {
    gfx::BlendDesc desc;
    desc.targets[0] = target;
    return desc;
}

std::uint64_t address_of(const void* data) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
}

// The constructor and reset_device treat a zero size as an error here, whereas resize_viewport
// ignores it and has its own test of the upper limit.
void check_viewport_size(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || width > kViewportLimit || height > kViewportLimit) {
        throw std::runtime_error("Unsupported 3D viewport dimensions");
    }
}

void check_display(const SharedDisplay& display) {
    if (!display.device || !display.swap_chain) {
        throw std::runtime_error("Incomplete shared 3D display");
    }
}

}  // namespace

// A null device counts as lost, so a renderer after release_device reads as lost too. A loss that
// has been marked counts even while the device itself does not report one.
bool render_device_lost(const gfx::Device* device) {
    return device == nullptr || device->device_lost() || device_loss_marked();
}

bool SceneRenderer::Impl::device_is_lost(const SceneRenderer& r) {
    return render_device_lost(r.device_.get());
}

// Bad sizes throw, including 4 GiB and above, which would not fit a 32-bit length. A device loss
// gives null instead, so an empty result means the device is gone and not that the data was wrong.
std::shared_ptr<gfx::Buffer> SceneRenderer::Impl::create_mesh_buffer(SceneRenderer& r,
                                                                     const void* bytes,
                                                                     std::uint64_t length,
                                                                     std::uint32_t binding,
                                                                     std::uint8_t usage) {
    if (!bytes || length == 0 || length >= (std::uint64_t{1} << 32)) {
        throw std::runtime_error("Invalid mesh GPU buffer size");
    }
    try {
        return r.device_->create_buffer({length, usage, binding}, bytes, "Create mesh GPU buffer");
    } catch (const DeviceLost&) {
        return nullptr;
    }
}

// A stream the mesh lacks leaves its member untouched, so old buffers must be reset before this is
// called again. Vertices take 60 bytes each and use default usage because update_mesh_vertices
// rewrites them in place. The indices are immutable, so changing them needs new buffers.
void SceneRenderer::Impl::create_scene_buffers(SceneRenderer& r) {
    const Mesh& mesh = r.scene_mesh_;
    if (!mesh.vertices.empty()) {
        r.scene_vertices_ =
            create_mesh_buffer(r, mesh.vertices.data(), std::uint64_t{mesh.vertices.size()} * 60,
                               gfx::bind_vertex, gfx::usage_default);
    }
    if (!mesh.indices.empty()) {
        r.scene_indices_ =
            create_mesh_buffer(r, mesh.indices.data(), std::uint64_t{mesh.indices.size()} * 4,
                               gfx::bind_index, gfx::usage_immutable);
    }
    // The buffer is tagged with the address of the CPU array it was filled from. Since
    // reload_scene_mesh comes through here, the tag follows an array that has moved.
    if (r.scene_vertices_)
        r.device_->set_option(*r.scene_vertices_, address_of(mesh.vertices.data()));
    if (r.scene_indices_) r.device_->set_option(*r.scene_indices_, address_of(mesh.indices.data()));
}

std::shared_ptr<gfx::Texture> SceneRenderer::Impl::upload_model_texture(SceneRenderer& r,
                                                                        const Texture& image) {
    // A replacement is drawn whole: its own mip chain, or its block-compressed
    // levels when it came from a compressed DDS (it has no RGBA level then).
    const Texture& source = image.replacement ? *image.replacement : image;
    // An image without size gives null. Callers still store that entry, which keeps texture
    // numbers lined up with their lists.
    if (source.width == 0 || source.height == 0) return nullptr;
    const TextureUpload upload = upload_texture_levels(r.device_.get(), source, true);
    return r.device_->create_texture(upload.desc, upload.levels.data(),
                                     {"Upload model texture", "Create render target view",
                                      "Create model texture view", "Create depth view"});
}

// Uploads the image with its stored alpha planes written over the alpha of its pixels. Null means
// there is no such alpha, and set_projector_textures relies on that to fall back to the plain
// image.
std::shared_ptr<gfx::Texture> SceneRenderer::Impl::upload_raw_alpha_texture(SceneRenderer& r,
                                                                            const Texture& image) {
    if (image.raw_alpha.empty()) return nullptr;
    // A replacement keeps the stored alpha of its own levels (built at its own
    // size); the original's planes do not fit it.
    const Texture& source = image.replacement ? *image.replacement : image;
    if (source.raw_alpha.empty()) return nullptr;
    // Fields are copied one by one on purpose: the replacement is not carried over, so
    // upload_model_texture works on these patched pixels and does not go back to the unpatched
    // image.
    Texture copy;
    copy.width = source.width;
    copy.height = source.height;
    copy.rgba = source.rgba;
    copy.mips = source.mips;
    if (copy.width == 0 || copy.height == 0) return nullptr;
    copy.alpha = true;
    // There is one alpha plane for the base image and one for each mip, so three mips need four
    // planes. The loop below depends on this when it indexes mips by level - 1.
    if (source.raw_alpha.size() != copy.mips.size() + 1) {
        throw std::runtime_error("Raw alpha level count mismatch");
    }
    for (std::size_t level = 0; level < source.raw_alpha.size(); ++level) {
        std::vector<std::uint8_t>& pixels = level == 0 ? copy.rgba : copy.mips[level - 1];
        const std::vector<std::uint8_t>& raw = source.raw_alpha[level];
        // A plane has one byte a pixel against four in the image: a 4 by 4 level has 64 bytes of
        // colour and needs 16 of alpha. Each plane byte then replaces every fourth byte of the
        // level.
        if (pixels.size() % 4 != 0 || raw.size() != pixels.size() / 4) {
            throw std::runtime_error("Raw alpha level size mismatch");
        }
        for (std::size_t i = 0; i < raw.size(); ++i) pixels[i * 4 + 3] = raw[i];
    }
    return upload_model_texture(r, copy);
}

void SceneRenderer::Impl::create_shadow_states(SceneRenderer& r) {
    gfx::Device& device = *r.device_;
    device.prepare(1);
    device.prepare(2);
    r.shadow_constants_ = device.create_buffer({128, gfx::usage_default, gfx::bind_constant},
                                               nullptr, "Create shadow constants");
    // All shadow buffers are layers of a single 128 by 128 texture that is both drawn into and
    // sampled.
    gfx::TextureDesc buffers;
    buffers.width = kShadowBufferSide;
    buffers.height = kShadowBufferSide;
    buffers.array_layers = kShadowBufferCount;
    buffers.format = gfx::format_rgba8;
    buffers.bind = gfx::bind_sampled | gfx::bind_render_target;
    r.shadow_buffers_ =
        device.create_texture(buffers, nullptr,
                              {"Create shadow buffers", "Create shadow buffer target",
                               "Create shadow buffer view", "Create depth view"});
    r.opaque_blend_ = device.create_blend_state({}, "Create opaque blend state");
    // Reverse subtract takes the source away from the target: 0.8 on screen and 0.3 drawn leaves
    // 0.5. The target's alpha is protected both by its factors and by the mask.
    r.shadow_blend_ = device.create_blend_state(
        one_target(keep_alpha(
            blend(gfx::blend_one, gfx::blend_one, gfx::blend_op_reverse_subtract, 0x07))),
        "Create shadow blend state");
    r.reflection_blend_ = device.create_blend_state(
        one_target(keep_alpha(
            blend(gfx::blend_src_alpha, gfx::blend_inv_src_alpha, gfx::blend_op_add, 0x07))),
        "Create reflection blend state");
    // Shadows are tested against the scene's depth without writing their own. Accepting equal
    // depth lets them land on the very surface that is already drawn there.
    r.shadow_depth_ = device.create_depth_state({true, false, gfx::compare_less_equal},
                                                "Create shadow depth state");
    r.shadow_sampler_ = device.create_sampler_state(
        {gfx::filter_point_min_linear_mag, true, 0.0f, true}, "Create shadow sampler");
}

// Runs on a fresh device, from the constructor or from reset_device. The texture lists are only
// appended to, so they must be empty on entry. Width and height must already be read, because the
// last step sizes the frame targets from them.
void SceneRenderer::Impl::create_states(SceneRenderer& r, const SceneCollisionGeometry& collision,
                                        const std::vector<Texture>& textures) {
    gfx::Device& device = *r.device_;
    device.prepare(0);
    r.camera_buffer_ =
        device.create_buffer({sizeof(SceneConstants), gfx::usage_default, gfx::bind_constant},
                             nullptr, "Create camera buffer");
    create_scene_buffers(r);

    using gfx::blend_factor, gfx::blend_inv_factor, gfx::blend_inv_src_alpha, gfx::blend_one,
        gfx::blend_op_add, gfx::blend_op_reverse_subtract, gfx::blend_src_alpha,
        gfx::compare_less_equal, gfx::filter_linear;
    r.solid_raster_ = device.create_raster_state({false}, "Create solid rasterizer");
    r.wireframe_raster_ = device.create_raster_state({true}, "Create wireframe rasterizer");
    r.scene_depth_ =
        device.create_depth_state({true, true, compare_less_equal}, "Create depth state");
    r.overlay_depth_ =
        device.create_depth_state({false, false, compare_less_equal}, "Create overlay depth state");
    r.preview_blend_ = device.create_blend_state(
        one_target(blend(blend_src_alpha, blend_inv_src_alpha, blend_op_add)),
        "Create preview blend state");
    // The source is weighted by the blend factor, a constant set with the state at draw time, so
    // one state object serves every strength.
    r.additive_blend_ =
        device.create_blend_state(one_target(blend(blend_factor, blend_one, blend_op_add, 0x07)),
                                  "Create additive pass blend state");
    r.subtractive_blend_ = device.create_blend_state(
        one_target(blend(blend_factor, blend_one, blend_op_reverse_subtract, 0x07)),
        "Create subtractive pass blend state");
    r.alpha_add_blend_ =
        device.create_blend_state(one_target(blend(blend_src_alpha, blend_one, blend_op_add)),
                                  "Create alpha add blend state");
    r.alpha_subtract_blend_ = device.create_blend_state(
        one_target(blend(blend_src_alpha, blend_one, blend_op_reverse_subtract)),
        "Create alpha subtract blend state");
    // The factor and its inverse cross-fade: at 0.25 the result is a quarter source and three
    // quarters target, whatever the source alpha is.
    r.constant_blend_ =
        device.create_blend_state(one_target(blend(blend_factor, blend_inv_factor, blend_op_add)),
                                  "Create constant blend state");
    r.premultiplied_add_blend_ =
        device.create_blend_state(one_target(blend(blend_one, blend_one, blend_op_add)),
                                  "Create premultiplied add blend state");
    // The source is subtracted unweighted, so any scaling by alpha has to be in its colour
    // already. alpha_subtract_blend_ is the counterpart that multiplies by alpha during blending.
    r.premultiplied_subtract_blend_ = device.create_blend_state(
        one_target(blend(blend_one, blend_one, blend_op_reverse_subtract)),
        "Create premultiplied subtract blend state");
    r.texture_sampler_ = device.create_sampler_state(
        {filter_linear, false, std::numeric_limits<float>::max(), true}, "Create texture sampler");

    // Three lists grow together and share the image's index. In the raw alpha list element 0 is
    // the image itself and element i + 1 its frame i, while frame_textures_ starts directly at
    // frame 0. Null entries hold the place of images without data.
    for (const Texture& image : textures) {
        r.material_textures_.push_back(upload_model_texture(r, image));
        std::vector<std::shared_ptr<gfx::Texture>> frames;
        for (const Texture& frame : image.frames) frames.push_back(upload_model_texture(r, frame));
        r.frame_textures_.push_back(std::move(frames));
        std::vector<std::shared_ptr<gfx::Texture>> raw;
        raw.push_back(upload_raw_alpha_texture(r, image));
        for (const Texture& frame : image.frames) raw.push_back(upload_raw_alpha_texture(r, frame));
        r.raw_alpha_textures_.push_back(std::move(raw));
    }

    if (!collision.triangles.empty()) {
        std::vector<MeshVertex> vertices;
        vertices.reserve(collision.points.size());
        for (const auto& point : collision.points) {
            MeshVertex vertex;
            vertex.x = point[0];
            vertex.y = point[1];
            vertex.z = point[2];
            // Collision points carry no colour of their own, so white is stored to leave a colour
            // multiplied in later unchanged.
            vertex.r = vertex.g = vertex.b = vertex.a = 1.0f;
            vertices.push_back(vertex);
        }
        std::vector<std::uint32_t> indices;
        indices.reserve(collision.triangles.size() * 3);
        for (const auto& triangle : collision.triangles) {
            for (std::size_t k = 0; k < 3; ++k) {
                // The GPU would read past the vertex buffer otherwise.
                if (triangle[k] >= vertices.size()) {
                    throw std::runtime_error("Collision triangle names a missing point");
                }
                indices.push_back(triangle[k]);
            }
        }
        // This count survives release_device, and reset_device reads it as the sign that there is
        // a collision mesh to rebuild.
        r.collision_index_count_ = static_cast<std::uint32_t>(indices.size());
        create_collision_buffers(r, vertices, indices);
        // The geometry is only lent for the constructor call, so a renderer of a shared display
        // keeps its own converted copy for reset_device. The move has to come after the upload
        // above, which still reads both arrays.
        if (!r.private_display_) {
            r.retained_collision_vertices_ = std::move(vertices);
            r.retained_collision_indices_ = std::move(indices);
        }
    }

    create_shadow_states(r);
    acquire_back_buffer(r);
}

// Kept apart from the conversion so that reset_device can upload the retained arrays directly.
// Both arrays must be non-empty, since create_mesh_buffer throws otherwise.
void SceneRenderer::Impl::create_collision_buffers(SceneRenderer& r,
                                                   const std::vector<MeshVertex>& vertices,
                                                   const std::vector<std::uint32_t>& indices) {
    r.collision_vertices_ =
        create_mesh_buffer(r, vertices.data(), std::uint64_t{vertices.size()} * 60,
                           gfx::bind_vertex, gfx::usage_immutable);
    r.collision_indices_ = create_mesh_buffer(r, indices.data(), std::uint64_t{indices.size()} * 4,
                                              gfx::bind_index, gfx::usage_immutable);
}

// Builds the targets that depend on the frame size. At a scale of 1 or more the size stays that of
// the back buffer and no scaled target exists; below 1 the scene gets a smaller colour target.
// applied_render_scale_ records which scale the targets were made for.
void SceneRenderer::Impl::create_frame_targets(SceneRenderer& r) {
    r.applied_render_scale_ = r.render_scale;
    r.target_width_ = r.width_;
    r.target_height_ = r.height_;
    r.scaled_target_.reset();
    gfx::TextureDesc desc;
    if (r.render_scale < 1.0f) {
        // Halves round away from zero, so 1921 pixels at scale 0.5 become 961. The lower bound
        // matters for tiny views: 1 pixel at 0.3 rounds to 0, which is no valid texture size.
        r.target_width_ = static_cast<std::uint32_t>(
            std::max(1L, std::lroundf(static_cast<float>(r.width_) * r.render_scale)));
        r.target_height_ = static_cast<std::uint32_t>(
            std::max(1L, std::lroundf(static_cast<float>(r.height_) * r.render_scale)));
        desc.width = r.target_width_;
        desc.height = r.target_height_;
        desc.format = gfx::format_rgba8;
        desc.bind = gfx::bind_sampled | gfx::bind_render_target;
        r.scaled_target_ = r.device_->create_texture(
            desc, nullptr,
            {"Create scaled scene target", "Create scaled scene target view",
             "Create scaled scene view", "Create depth view"});
    }
    // Depth and frame alpha take the scaled size and not the window's, because targets bound
    // together with a depth buffer have to match it.
    desc.width = r.target_width_;
    desc.height = r.target_height_;
    desc.format = gfx::format_d24s8;
    desc.bind = gfx::bind_depth;
    r.depth_buffer_ =
        r.device_->create_texture(desc, nullptr,
                                  {"Create depth buffer", "Create render target view",
                                   "Create shader resource view", "Create depth view"});
    // The description is reused from the depth buffer, so the size carries over and only format
    // and binding change.
    desc.format = gfx::format_r8;
    desc.bind = gfx::bind_sampled | gfx::bind_render_target;
    r.frame_alpha_ =
        r.device_->create_texture(desc, nullptr,
                                  {"Create frame alpha target", "Create frame alpha target view",
                                   "Create frame alpha view", "Create depth view"});
}

void SceneRenderer::Impl::acquire_back_buffer(SceneRenderer& r) {
    r.back_buffer_ =
        r.swap_chain_->back_buffer(true, "Get swap-chain buffer", "Create render target");
    create_frame_targets(r);
}

// Reads the swap chain's size and takes its back buffer when the renderer
// holds none (after a resize or a loss).
void SceneRenderer::Impl::ensure_back_buffer(SceneRenderer& r) {
    if (r.back_buffer_) return;
    // The size has to be read before the back buffer is taken, since create_frame_targets computes
    // its sizes from width_ and height_.
    r.swap_chain_->size(r.width_, r.height_, "Read the swap chain");
    acquire_back_buffer(r);
}

// Prepares the swap chain for a resize, which needs every reference to its back buffer gone. A
// bound target counts as one, so the targets are unbound first, then the members are dropped.
void SceneRenderer::Impl::release_targets(SceneRenderer& r) {
    r.list_.commands.clear();
    r.list_.payload.clear();
    gfx::record_set_targets(r.list_, {}, {}, nullptr);
    r.device_->execute(r.list_);
    r.scaled_this_frame_ = false;
    r.back_buffer_.reset();
    r.scaled_target_.reset();
    r.depth_buffer_.reset();
    r.frame_alpha_.reset();
    // Drivers may put off destroying released objects. The flush pushes that work through before
    // the caller resizes.
    gfx::record_flush(r.list_);
    r.device_->execute(r.list_);
}

// Reuses the given buffer where it fits and otherwise creates another, so the caller must store
// the result. The buffer comes in as a shared copy, and if creation throws, the caller's member
// still holds the old one.
std::shared_ptr<gfx::Buffer> SceneRenderer::Impl::write_dynamic_buffer(
    SceneRenderer& r, std::shared_ptr<gfx::Buffer> buffer, const void* bytes, std::uint64_t length,
    std::uint32_t binding, const char* label) {
    if (!bytes || length == 0 || length >= (std::uint64_t{1} << 32)) {
        throw std::runtime_error("Invalid mesh GPU buffer size");
    }
    // A large buffer is given up once it is over four times too big: 2 MiB holding 400 KiB is
    // replaced, as 2048 exceeds 1600. Buffers of up to 1 MiB are kept however little they hold,
    // which avoids churn over small savings.
    const bool keep = buffer && buffer->desc().size >= length &&
                      !(buffer->desc().size > kShrinkAbove && buffer->desc().size > length * 4);
    if (!keep) {
        // Half as much again is reserved, so 1000 bytes get a 1500 byte buffer and a slowly
        // growing overlay does not reallocate each time. The cap keeps the size within 32 bits and
        // is still no less than the length, which was checked above.
        const std::uint64_t size = std::min<std::uint64_t>(length + length / 2, 0xFFFFFFFFu);
        buffer = r.device_->create_buffer({size, gfx::usage_dynamic, binding}, nullptr,
                                          "Create overlay GPU buffer");
    }
    // Only the given length is written. What lies behind it is undefined or left from earlier
    // data, so draws must take their counts from the mesh and not from the buffer size.
    r.device_->update_buffer(*buffer, bytes, length, label);
    return buffer;
}

SceneRenderer::SceneRenderer(const SharedDisplay& display, const Mesh& scene_mesh,
                             const SceneCollisionGeometry& collision,
                             const std::vector<Texture>& textures)
    : scene_mesh_(scene_mesh),
      private_display_(display.private_display),
      display_name_(display.display_name),
      device_(display.device),
      swap_chain_(display.swap_chain) {
    // The members above merely copy the pointers; this check has to come before the swap chain is
    // first used.
    check_display(display);
    swap_chain_->size(width_, height_, "Read the shared swap chain");
    check_viewport_size(width_, height_);
    // Only the address is kept, so the caller's vector must stay alive and in place for as long as
    // reset_device may be called.
    if (!private_display_) retained_scene_textures_ = &textures;
    Impl::create_states(*this, collision, textures);
}

SceneRenderer::~SceneRenderer() = default;

// Drops what belongs to the device and keeps what is needed to rebuild: the retained texture
// pointers, the collision arrays and their count, and the overlay mesh pointer. Afterwards present
// returns false and the renderer waits for reset_device.
void SceneRenderer::release_device() {
    if (private_display_) {
        throw std::runtime_error("release_device needs a renderer of a shared display");
    }
    list_.commands.clear();
    list_.payload.clear();
    // Unbinding is only worth doing on a live device; releasing is what the
    // recovery from a loss does first, so a lost device is dropped quietly.
    if (!Impl::device_is_lost(*this)) {
        // State bound on the device can keep objects alive, so it is cleared before the members
        // let go of them.
        gfx::record_clear_state(list_);
        try {
            device_->execute(list_);
        } catch (const DeviceLost&) {
            list_.commands.clear();
            list_.payload.clear();
        }
    }
    back_buffer_.reset();
    depth_buffer_.reset();
    frame_alpha_.reset();
    scaled_target_.reset();
    scaled_this_frame_ = false;
    camera_buffer_.reset();
    scene_vertices_.reset();
    scene_indices_.reset();
    collision_vertices_.reset();
    collision_indices_.reset();
    gpu_models_.clear();
    skin_constants_.clear();
    skins_written_.clear();
    // This is a bare pointer into skin_constants_, so it must not outlast the clearing of that
    // list.
    current_skin_constants_ = nullptr;
    // Programs are prepared per device, so the next device has to prepare them again.
    skinned_programs_prepared_ = false;
    overlay_textures_.clear();
    projector_textures_.clear();
    overlay_vertices_.reset();
    overlay_indices_.reset();
    solid_raster_.reset();
    wireframe_raster_.reset();
    scene_depth_.reset();
    overlay_depth_.reset();
    preview_blend_.reset();
    additive_blend_.reset();
    subtractive_blend_.reset();
    alpha_add_blend_.reset();
    alpha_subtract_blend_.reset();
    constant_blend_.reset();
    premultiplied_add_blend_.reset();
    premultiplied_subtract_blend_.reset();
    raw_alpha_textures_.clear();
    texture_sampler_.reset();
    material_textures_.clear();
    frame_textures_.clear();
    shadow_buffers_.reset();
    shadow_constants_.reset();
    opaque_blend_.reset();
    shadow_blend_.reset();
    reflection_blend_.reset();
    shadow_depth_.reset();
    shadow_sampler_.reset();
    // The swap chain and the device go last, after the objects that were created from them.
    swap_chain_.reset();
    device_.reset();
}

// Moves a renderer to a new device by releasing everything and uploading again from the retained
// sources. It suits only a shared display, as a private one does not retain its scene textures.
void SceneRenderer::reset_device(const SharedDisplay& display) {
    if (private_display_ || !retained_scene_textures_) {
        throw std::runtime_error("reset_device needs a renderer of a shared display");
    }
    // Checked before anything is released, so an incomplete display throws with the renderer still
    // whole.
    check_display(display);
    release_device();
    device_ = display.device;
    swap_chain_ = display.swap_chain;
    display_name_ = display.display_name;
    swap_chain_->size(width_, height_, "Read the shared swap chain");
    check_viewport_size(width_, height_);
    // The collision argument is empty because the geometry given at construction is not kept. The
    // converted arrays are uploaded separately below, guarded by the count that create_states
    // leaves alone when it gets no triangles.
    Impl::create_states(*this, {}, *retained_scene_textures_);
    if (collision_index_count_ != 0) {
        Impl::create_collision_buffers(*this, retained_collision_vertices_,
                                       retained_collision_indices_);
    }
    if (retained_overlay_textures_) set_overlay_textures(*retained_overlay_textures_);
    if (retained_projector_textures_) set_projector_textures(*retained_projector_textures_);
    // The overlay buffers were reset with the old device, so this creates fresh ones on the new
    // one. It does nothing when no overlay mesh is set.
    upload_overlay_mesh();
}

void SceneRenderer::resize_viewport(std::uint32_t width, std::uint32_t height) {
    // A minimised window reports a zero size. The old targets are kept then, since a swap chain
    // has no use for an empty frame.
    if (width == 0 || height == 0) return;
    if (width > kViewportLimit || height > kViewportLimit) {
        throw std::runtime_error("3D viewport exceeds preview limits");
    }
    try {
        // The same size is skipped only while a back buffer is held. After an interrupted resize
        // there is none, and the full path has to run again.
        if (width == width_ && height == height_ && back_buffer_) return;
        if (Impl::device_is_lost(*this)) return;
        Impl::release_targets(*this);
        swap_chain_->resize(width, height, "Resize 3D viewport");
        // The new size is stored only after the swap chain took it, and before the targets are
        // built from it. If the device is lost in between, back_buffer_ stays empty, and
        // ensure_back_buffer reads the real size the next time it runs.
        width_ = width;
        height_ = height;
        Impl::acquire_back_buffer(*this);
    } catch (const DeviceLost&) {
        list_.commands.clear();
        list_.payload.clear();
    }
}

// False means the frame could not be presented, because there is no swap chain or the device is
// lost. A covered window still counts as success.
bool SceneRenderer::present(std::uint32_t sync_interval, bool wait_when_occluded) {
    if (!swap_chain_) return false;
    const auto start = std::chrono::steady_clock::now();
    scaled_this_frame_ = false;
    if (device_loss_marked()) return false;
    const std::uint8_t result = swap_chain_->present(sync_interval, "Present 3D frame");
    if (result == gfx::present_lost) return false;
    // Presenting to a covered window can return at once without waiting for the display, and a
    // render loop would then spin. The call is padded to 30 ms from its start: after 12 ms in
    // present it sleeps for the other 18.
    if (result == gfx::present_occluded && wait_when_occluded) {
        const auto until = start + std::chrono::milliseconds(30);
        for (auto now = std::chrono::steady_clock::now(); now < until;
             now = std::chrono::steady_clock::now()) {
            // Rounding up keeps a remainder such as 0.4 ms from becoming a sleep of zero, which
            // would make the loop spin until the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
            std::this_thread::sleep_for(left);
        }
    }
    return true;
}

void SceneRenderer::clear_frame() {
    scaled_this_frame_ = false;
    if (Impl::device_is_lost(*this)) return;
    try {
        // This may take a new back buffer and build targets, so it precedes the recording, which
        // needs back_buffer_ to be set.
        Impl::ensure_back_buffer(*this);
        list_.commands.clear();
        list_.payload.clear();
        // The alpha target starts at zero while the back buffer becomes opaque black. The test is
        // needed because frame_alpha_ exists only while targets are held.
        if (frame_alpha_) gfx::record_clear_color(list_, *frame_alpha_, 0, {0, 0, 0, 0});
        gfx::record_clear_color(list_, *back_buffer_, 0, {0, 0, 0, 1});
        device_->execute(list_);
    } catch (const DeviceLost&) {
        list_.commands.clear();
        list_.payload.clear();
    }
}

// Keeps the pointer and not a copy, as reset_device uploads from it again, so the mesh must stay
// alive until another is set. After changing its contents, upload again. Null leaves the buffers
// from the last upload in place.
void SceneRenderer::set_overlay_mesh(const Mesh* mesh) {
    overlay_mesh_ = mesh;
    upload_overlay_mesh();
}

void SceneRenderer::upload_overlay_mesh() {
    if (!overlay_mesh_) return;
    const Mesh& mesh = *overlay_mesh_;
    // An empty mesh is valid and means nothing to draw. It has to be caught here, because
    // write_dynamic_buffer throws on a zero length.
    if (mesh.vertices.empty() || mesh.indices.empty()) {
        overlay_vertices_.reset();
        overlay_indices_.reset();
        return;
    }
    try {
        overlay_vertices_ = Impl::write_dynamic_buffer(
            *this, overlay_vertices_, mesh.vertices.data(),
            std::uint64_t{mesh.vertices.size()} * 60, gfx::bind_vertex, "Write overlay vertices");
        overlay_indices_ = Impl::write_dynamic_buffer(*this, overlay_indices_, mesh.indices.data(),
                                                      std::uint64_t{mesh.indices.size()} * 4,
                                                      gfx::bind_index, "Write overlay indices");
    } catch (const DeviceLost&) {
    }
}

void SceneRenderer::set_overlay_textures(const std::vector<Texture>& textures) {
    // Stored before the upload, so that a loss halfway through still leaves reset_device its
    // source. The vector is not copied and must stay alive. When reset_device passes the retained
    // vector back in, this assigns the same address, and the clear below touches only the device
    // textures.
    retained_overlay_textures_ = &textures;
    overlay_textures_.clear();
    try {
        for (const Texture& image : textures) {
            overlay_textures_.push_back(Impl::upload_model_texture(*this, image));
        }
    } catch (const DeviceLost&) {
    }
}

// Prefers the stored alpha and falls back to the ordinary image; raw_alpha records which of the
// two was uploaded. As with the overlay textures, only the address of the vector is retained.
void SceneRenderer::set_projector_textures(const std::vector<Texture>& textures) {
    retained_projector_textures_ = &textures;
    projector_textures_.clear();
    for (const Texture& image : textures) {
        ProjectorTexture projector;
        projector.texture = Impl::upload_raw_alpha_texture(*this, image);
        if (projector.texture) {
            projector.raw_alpha = true;
        } else if (image.width != 0 && image.height != 0) {
            projector.texture = Impl::upload_model_texture(*this, image);
        }
        // An image with neither alpha nor size still adds an entry without a texture, so projector
        // numbers keep matching the input list.
        projector_textures_.push_back(std::move(projector));
    }
}

void SceneRenderer::set_untextured_materials(std::vector<bool> bits) {
    untextured_ = std::move(bits);
}

// Copies a range of the CPU mesh to the device, so the mesh has to be changed before the call. It
// cannot make the buffer larger; a mesh with more vertices needs reload_scene_mesh.
void SceneRenderer::update_mesh_vertices(std::uint32_t first, std::uint32_t count) {
    const std::size_t n = scene_mesh_.vertices.size();
    // Subtracting avoids the wrap that first + count could suffer in 32 bits. With 100 vertices
    // and first 90, a count of 10 passes and 11 throws; first equal to the size passes only with
    // count 0.
    if (first > n || count > n - first) throw std::runtime_error("Vertex update outside the mesh");
    if (count == 0 || !scene_vertices_) return;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(scene_mesh_.vertices.data() + first);
    gfx::record_update_buffer(list_, *scene_vertices_,
                              std::span<const std::uint8_t>(bytes, std::size_t{count} * 60), true,
                              first * 60);
    device_->execute(list_);
}

// Both buffers are reset first because create_scene_buffers skips an empty stream, and the old
// contents would otherwise remain for a mesh that no longer has them.
void SceneRenderer::reload_scene_mesh() {
    scene_vertices_.reset();
    scene_indices_.reset();
    Impl::create_scene_buffers(*this);
}

// Called on each skin upload but does its work once per device, so scenes without skinned models
// never pay for these programs. On a device without the capability it returns quietly;
// upload_gpu_skin has already thrown in that case.
void SceneRenderer::prepare_skinned_programs() {
    if (skinned_programs_prepared_ || !device_ || !device_->capabilities().gpu_skinning) return;
    device_->prepare(11);
    device_->prepare(12);
    skinned_programs_prepared_ = true;
}

}  // namespace tovik
