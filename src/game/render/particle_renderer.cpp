/*
 * Draws particle sprites, heat haze, shatter pieces, bullet tracers and weather into the scene's
 * targets. Sprites become a ParticleDrawList, which is checked, uploaded and recorded; shatter
 * pieces, tracers and weather pieces share draw_pieces, which transforms vertices on the CPU. All
 * recordings reuse one command list, so each starts by clearing it. copy_screen_fx_buffer must run
 * before heat haze is drawn, because it makes the two textures the haze samples. A lost device
 * makes draws return 0, and reset_device then rebuilds the device objects from the images kept
 * here.
 */
#include "particle_renderer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "bc_texture_upload.h"
#include "command_checks.h"
#include "command_recording.h"
#include "device_lost.h"
#include "gfx_device.h"
#include "scene_renderer.h"
#include "weather_field.h"

namespace tovik {
namespace {

// 36 bytes for a plain vertex and 44 for a heat-haze one.
constexpr std::uint32_t kParticleStride = kParticleVertexFloats * sizeof(float);
constexpr std::uint32_t kHeatHazeStride = kHeatHazeVertexFloats * sizeof(float);

// Colour writes of the sprite blends keep the frame's alpha: the scene keeps
// the console frame buffer's alpha there and sprites never changed it.
gfx::BlendDesc colour_blend(std::uint8_t source, std::uint8_t destination,
                            std::uint8_t operation = gfx::blend_op_add) {
    gfx::BlendDesc desc;
    gfx::BlendTargetDesc& target = desc.targets[0];
    target.enable = true;
    target.src_color = source;
    target.dst_color = destination;
    target.color_op = operation;
    // Alpha becomes source times zero plus destination times one, so it stays as it was although
    // the write mask covers all four channels.
    target.src_alpha = gfx::blend_zero;
    target.dst_alpha = gfx::blend_one;
    target.alpha_op = gfx::blend_op_add;
    target.write_mask = 0x0F;
    return desc;
}

// These pointers own nothing, so the set is gathered again for each recording instead of being
// stored.
struct Targets {
    gfx::Texture* colour = nullptr;
    gfx::Texture* depth = nullptr;
    gfx::Texture* frame_alpha = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

Targets scene_targets(const SceneRenderer& scene) {
    // Colour target and size must be chosen together: vertices and copy boxes are computed from
    // this size, and would miss the target if it belonged to the other one. Depth and frame alpha
    // are the same in both cases.
    const bool scaled = scene.scaled_this_frame();
    return {scaled ? scene.scaled_scene_target() : scene.back_buffer(), scene.depth_buffer(),
            scene.frame_alpha_target(), scaled ? scene.target_width() : scene.width(),
            scaled ? scene.target_height() : scene.height()};
}

// The scene's colour and depth targets over the whole target, with the
// particle raster and depth states: how every sprite and piece pass starts.
void record_scene_pass(gfx::CommandList& list, const Targets& targets, gfx::RasterState* raster,
                       gfx::DepthState* depth) {
    gfx::Texture* const colour[1] = {targets.colour};
    gfx::record_set_targets(list, colour, {}, targets.depth);
    gfx::record_set_viewport(list, 0.0f, 0.0f, static_cast<float>(targets.width),
                             static_cast<float>(targets.height), 0.0f, 1.0f);
    gfx::record_set_raster(list, raster);
    gfx::record_set_depth(list, depth);
}

// A list built elsewhere is checked before anything is recorded: every run
// names one of the blends and stays inside its vertices (and, for heat haze,
// its copy boxes).
void check_runs(const ParticleDrawList& list) {
    const auto particle_count = list.particle_vertices.size() / kParticleVertexFloats;
    const auto haze_count = list.heat_haze_vertices.size() / kHeatHazeVertexFloats;
    for (const ParticleRun& run : list.runs) {
        if (run.blend_index < kHeatHazeBlend || run.blend_index > 4) {
            throw std::runtime_error("particle draw: a run has blend index " +
                                     std::to_string(run.blend_index) +
                                     ", not one of the sprite blends");
        }
        const bool haze = run.blend_index == kHeatHazeBlend;
        const std::uint64_t available = haze ? haze_count : particle_count;
        // Negative values are refused before the sum, which is done in 64 bits so that it cannot
        // wrap. For heat haze, a run ending at vertex 18 needs at least 3 copy boxes, one for each
        // six vertices.
        if (run.first_vertex < 0 || run.vertex_count < 0 ||
            std::uint64_t(run.first_vertex) + std::uint64_t(run.vertex_count) > available ||
            (haze && (std::uint64_t(run.first_vertex) + std::uint64_t(run.vertex_count)) / 6 >
                         list.copy_boxes.size())) {
            throw std::runtime_error("particle draw: a run reaches past the list's vertices");
        }
    }
}

// Row vectors: a x b applies a first.
std::array<float, 16> multiply(const std::array<float, 16>& a, const std::array<float, 16>& b) {
    // Element r * 4 + c is row r, column c.
    std::array<float, 16> out{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = sum;
        }
    }
    return out;
}

constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The console's 2048 texture offset, taken off in single precision.
constexpr float kTextureOffset = 2048.0f;

// Piece passes know fewer equations than sprites: the console drew pieces
// only with these four.
gfx::BlendState* piece_blend(std::uint64_t alpha_1,
                             const std::array<std::shared_ptr<gfx::BlendState>, 4>& particle,
                             const std::shared_ptr<gfx::BlendState>& shatter, const char* prefix) {
    // The results agree with particle_blend_index for the values both know; 0x8000000046 is
    // missing here and throws. The returned pointer stays owned by the renderer and is dropped by
    // reset_device.
    switch (alpha_1) {
        case 0x8000000044:
            return particle[0].get();
        case 0x8000000068:
            return particle[1].get();
        case 0x8000000048:
            return particle[2].get();
        case 0x8000000042:
            return shatter.get();
        default:
            break;
    }
    char message[128];
    std::snprintf(message, sizeof message, "%s: RQ ALPHA_1 %016llx (0x4bc1b0) is not hosted",
                  prefix, static_cast<unsigned long long>(alpha_1));
    throw std::runtime_error(message);
}

// Both numbers count vertices, not bytes or triangles.
struct PieceRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    gfx::Texture* texture = nullptr;
    gfx::BlendState* blend = nullptr;
};

}  // namespace

// Used for a handle registered without an image, so that the handle still has a texture to bind.
Texture white_pixel_image() {
    Texture image;
    image.width = 1;
    image.height = 1;
    image.alpha = true;
    image.rgba = {255, 255, 255, 255};
    return image;
}

// Grows the buffer when needed and uploads the data; it does not shrink. A device loss is
// swallowed here, so the caller must ask device_lost() before it records a draw from the buffer.
void ensure_vertex_buffer(gfx::Device& device, std::shared_ptr<gfx::Buffer>& buffer,
                          std::uint64_t& capacity, const void* data, std::uint64_t bytes,
                          std::uint64_t minimum, const char* name) {
    if (capacity < bytes) {
        // Capacity is in bytes. With a minimum of 4096, a request for 100 bytes makes a buffer of
        // 4096, and one for 5000 makes 5000.
        capacity = std::max(bytes, minimum);
        buffer.reset();
        try {
            buffer = device.create_buffer({capacity, gfx::usage_dynamic, gfx::bind_vertex}, nullptr,
                                          name);
        } catch (const DeviceLost&) {
            // Zero makes the next call create the buffer again instead of trusting a size that no
            // buffer has.
            capacity = 0;
            return;
        }
    }
    try {
        device.update_buffer(*buffer, data, bytes, name);
    } catch (const DeviceLost&) {
    }
}

ParticleRenderer::ParticleRenderer(SceneRenderer& scene) : scene_(scene) {
    // A device lost during construction leaves the states empty; reset_device creates them later.
    try {
        create_states();
    } catch (const DeviceLost&) {
    }
}

ParticleRenderer::~ParticleRenderer() = default;

void ParticleRenderer::create_states() {
    gfx::Device* device = scene_.device().get();
    // Without a device there is nothing to create, and the states stay empty until reset_device.
    if (device == nullptr) return;
    for (std::uint8_t program :
         {kParticleProgram, kShatterProgram, kHeatHazeProgram, kScreenFxCopyProgram}) {
        device->prepare(program);
    }
    // The order is fixed by particle_blend_index and piece_blend. Entry 0 mixes by source alpha, 1
    // adds, 2 adds the source scaled by its alpha, and 3 only darkens: with source alpha 0.25 a
    // destination of 0.8 becomes 0.6.
    const std::array<gfx::BlendDesc, 4> blends = {
        colour_blend(gfx::blend_src_alpha, gfx::blend_inv_src_alpha),
        colour_blend(gfx::blend_one, gfx::blend_one),
        colour_blend(gfx::blend_src_alpha, gfx::blend_one),
        colour_blend(gfx::blend_zero, gfx::blend_inv_src_alpha)};
    for (std::size_t i = 0; i < blends.size(); ++i) {
        particle_blends_[i] = device->create_blend_state(blends[i], "Create particle blend state");
    }
    // Takes the scaled source away from the destination: source 0.4 at alpha 0.5 over 0.7 leaves
    // 0.5.
    shatter_blend_ = device->create_blend_state(
        colour_blend(gfx::blend_src_alpha, gfx::blend_one, gfx::blend_op_reverse_subtract),
        "Create shatter blend state");
    gfx::BlendDesc haze;
    haze.two_targets = true;
    // Mask 0x07 writes red, green and blue and leaves the colour target's alpha alone. The second
    // target is the scene's frame-alpha texture, where mask 0x01 writes just the first channel.
    haze.targets[0].write_mask = 0x07;
    haze.targets[1].write_mask = 0x01;
    haze_blend_ = device->create_blend_state(haze, "Create heat-haze blend state");
    raster_ = device->create_raster_state({false}, "Create particle rasterizer state");
    particle_depth_ = device->create_depth_state({true, false, gfx::compare_less_equal},
                                                 "Create particle depth state");
    // The ScreenFxBuf pass binds no depth target, so its compare lets everything through.
    screen_fx_depth_ = device->create_depth_state({false, false, gfx::compare_always},
                                                  "Create ScreenFxBuf depth state");
    particle_sampler_ = device->create_sampler_state({gfx::filter_linear, true, 0.0f, false},
                                                     "Create particle sampler");
    // Tracers are sampled by nearest texel; sprites, shatter and weather pieces use the linear
    // sampler above.
    tracer_sampler_ = device->create_sampler_state({gfx::filter_point, true, 0.0f, false},
                                                   "Create bullet tracer sampler");
}

bool ParticleRenderer::device_lost() const {
    return render_device_lost(scene_.device().get());
}

std::shared_ptr<gfx::Texture> ParticleRenderer::make_texture(const Texture& given) {
    // A replacement image wins over the given one, and the checks below then apply to the
    // replacement.
    const Texture& image = given.replacement ? *given.replacement : given;
    // Block-compressed images carry their data in levels, so they skip the rgba size check. An
    // uncompressed 64 x 32 image must have exactly 8192 bytes.
    const bool compressed = image.block_size != 0 && !image.block_compressed_levels.empty();
    if (image.width == 0 || image.height == 0 ||
        (!compressed && image.rgba.size() != std::uint64_t{image.width} * image.height * 4)) {
        throw std::runtime_error("Invalid particle texture image");
    }
    gfx::Device& device = *scene_.device();
    const TextureUpload upload = upload_texture_levels(&device, image, true);
    return device.create_texture(upload.desc, upload.levels.data(),
                                 {"Create particle texture", "Create render target view",
                                  "Create particle texture view", "Create depth view"});
}

void ParticleRenderer::set_definition_texture(const particle::ParticleDefinition* definition,
                                              const Texture& image) {
    // The image is copied and stored before the device is asked, so that reset_device can make the
    // texture even if the device is lost now.
    definition_images_[definition] = image;
    // Dropping the old texture first means a failed creation leaves none, not one showing the
    // previous image.
    definition_textures_[definition].reset();
    if (device_lost()) return;
    try {
        definition_textures_[definition] = make_texture(definition_images_[definition]);
    } catch (const DeviceLost&) {
    }
}

gfx::Texture* ParticleRenderer::definition_texture(
    const particle::ParticleDefinition* definition) const {
    // Looks up without inserting. Null covers both an unknown definition and one whose texture
    // could not be made; build_particle_vertices turns either into an error.
    const auto found = definition_textures_.find(definition);
    return found == definition_textures_.end() ? nullptr : found->second.get();
}

gfx::Texture* ParticleRenderer::texture_for_handle(std::int32_t handle, const Texture* image) {
    // Just the pointer is kept, unlike the definition images. The image must stay alive until
    // release_handle_texture, because reset_device reads it again.
    handle_images_[handle] = image;
    auto& texture = handle_textures_[handle];
    // The handle stays registered with an empty texture, and reset_device fills it in.
    if (device_lost()) {
        texture.reset();
        return nullptr;
    }
    try {
        const Texture copy = image ? *image : white_pixel_image();
        texture = make_texture(copy);
    } catch (const DeviceLost&) {
    }
    return texture.get();
}

void ParticleRenderer::release_handle_texture(std::int32_t handle) {
    // Both entries must go: a leftover image pointer would be read by the next reset_device,
    // perhaps after its owner has freed the image.
    handle_images_.erase(handle);
    handle_textures_.erase(handle);
}

// Call this once the scene has its new device. It drops whatever belonged to the old one, then
// rebuilds states and textures. Unlike in the constructor, a DeviceLost thrown during the rebuild
// reaches the caller.
void ParticleRenderer::reset_device() {
    clear_list();
    particle_buffer_.reset();
    // Each capacity must be zeroed with its buffer, or the next upload would take the missing
    // buffer for one that is large enough.
    particle_capacity_ = 0;
    haze_buffer_.reset();
    haze_capacity_ = 0;
    screen_fx_buffer_.reset();
    screen_fx_capacity_ = 0;
    piece_buffer_.reset();
    piece_capacity_ = 0;
    for (auto& blend : particle_blends_) blend.reset();
    shatter_blend_.reset();
    haze_blend_.reset();
    raster_.reset();
    particle_depth_.reset();
    screen_fx_depth_.reset();
    particle_sampler_.reset();
    tracer_sampler_.reset();
    // These two are not rebuilt below; the next copy_screen_fx_buffer makes them at the size of
    // the target it finds.
    frame_copy_.reset();
    screen_fx_target_.reset();
    definition_textures_.clear();
    handle_textures_.clear();
    create_states();
    // The image maps are left untouched by a reset and are the source for the new textures.
    for (const auto& [definition, image] : definition_images_) {
        definition_textures_[definition] = make_texture(image);
    }
    for (const auto& [handle, image] : handle_images_) {
        const Texture copy = image ? *image : white_pixel_image();
        handle_textures_[handle] = make_texture(copy);
    }
}

// Recordings begin with this so that commands left by an earlier execution, or by one that failed
// halfway, are not run again.
void ParticleRenderer::clear_list() {
    list_.commands.clear();
    list_.payload.clear();
}

std::uint64_t ParticleRenderer::draw(const std::vector<particle::ParticleSpriteBatch>& batches) {
    if (device_lost()) return 0;
    // The vertices are built for this size, and draw_prepared looks the scene's targets up again,
    // so the scene must not change its targets in between.
    const Targets targets = scene_targets(scene_);
    try {
        build_particle_vertices(
            batches,
            [this](const particle::ParticleDefinition* definition) {
                return definition_texture(definition);
            },
            screen_fx_ready(), frame_copy_ready(), static_cast<float>(targets.width),
            static_cast<float>(targets.height), draw_list_);
    } catch (...) {
        clear_list();
        throw;
    }
    return draw_prepared(draw_list_);
}

// Takes a list that may have been built on another thread. Its runs hold plain texture pointers,
// so it must be drawn before those textures are replaced or reset. A device loss gives 0; other
// errors are thrown on after the half-made recording is cleared.
std::uint64_t ParticleRenderer::draw_prepared(const ParticleDrawList& list) {
    if (device_lost()) return 0;
    try {
        return record_and_execute(list);
    } catch (const DeviceLost&) {
        clear_list();
        return 0;
    } catch (...) {
        clear_list();
        throw;
    }
}

std::uint64_t ParticleRenderer::record_and_execute(const ParticleDrawList& list) {
    // A list with its own targets was sized for them, so they are used even if the scene has since
    // switched targets.
    const Targets targets = list.has_targets
                                ? Targets{list.colour_target, list.depth_target,
                                          list.frame_alpha_target, list.width, list.height}
                                : scene_targets(scene_);
    if (list.particle_vertices.empty() && list.heat_haze_vertices.empty()) return 0;
    check_runs(list);
    gfx::Device& device = *scene_.device();
    if (!list.particle_vertices.empty()) {
        ensure_vertex_buffer(device, particle_buffer_, particle_capacity_,
                             list.particle_vertices.data(),
                             list.particle_vertices.size() * sizeof(float), kParticleBufferMinimum,
                             "Particle vertex buffer");
    }
    if (!list.heat_haze_vertices.empty()) {
        ensure_vertex_buffer(device, haze_buffer_, haze_capacity_, list.heat_haze_vertices.data(),
                             list.heat_haze_vertices.size() * sizeof(float), kHeatHazeBufferMinimum,
                             "Heat-haze vertex buffer");
    }
    // ensure_vertex_buffer hides a device loss, and recording past this point could bind a buffer
    // that was not made.
    if (device_lost()) return 0;

    clear_list();
    gfx::Texture* const colour[1] = {targets.colour};
    record_scene_pass(list_, targets, raster_.get(), particle_depth_.get());
    gfx::record_set_sampler(list_, 0, particle_sampler_.get());

    // Kinds are 1 for sprites and -1 for heat haze, so 0 matches neither and the first run sets up
    // all its state. Later runs do so only when the kind changes.
    int previous = 0;
    for (const ParticleRun& run : list.runs) {
        const bool haze = run.blend_index == kHeatHazeBlend;
        const int kind = haze ? -1 : 1;
        if (kind != previous) {
            if (haze) {
                gfx::record_set_vertex_buffer(list_, haze_buffer_.get(), kHeatHazeStride, 0);
                gfx::record_set_program(list_, kHeatHazeProgram);
                gfx::Texture* const fx[1] = {screen_fx_target_.get()};
                gfx::record_set_textures(list_, 1, fx);
                gfx::record_set_blend(list_, haze_blend_.get());
                // Nothing has been executed yet, so throwing here draws none of the list.
                if (targets.frame_alpha == nullptr) {
                    throw std::runtime_error(
                        "0037d3d8: the scene has no frame-alpha target for sprite A");
                }
                // Heat haze writes colour and frame alpha in one draw, hence two targets; the
                // sprite branch goes back to one.
                gfx::Texture* const both[2] = {targets.colour, targets.frame_alpha};
                gfx::record_set_targets(list_, both, {}, targets.depth);
            } else {
                gfx::record_set_vertex_buffer(list_, particle_buffer_.get(), kParticleStride, 0);
                gfx::record_set_program(list_, kParticleProgram);
                gfx::Texture* const none[1] = {nullptr};
                gfx::record_set_textures(list_, 1, none);
                gfx::record_set_blend(list_, nullptr);
                gfx::record_set_targets(list_, colour, {}, targets.depth);
            }
            previous = kind;
        }
        gfx::Texture* const texture[1] = {run.texture};
        if (!haze) {
            gfx::BlendState* blend =
                run.blend_index == 4
                    ? shatter_blend_.get()
                    : particle_blends_.at(static_cast<std::size_t>(run.blend_index)).get();
            gfx::record_set_blend(list_, blend);
            gfx::record_set_textures(list_, 0, texture);
            gfx::record_draw(list_, static_cast<std::uint32_t>(run.vertex_count),
                             static_cast<std::uint32_t>(run.first_vertex));
            continue;
        }
        gfx::record_set_textures(list_, 0, texture);
        // Heat-haze sprites are drawn one by one, each after a fresh copy of the pixels under it,
        // so that overlapping sprites distort what the earlier ones drew. A single draw for the
        // run would lose that.
        for (std::int32_t v = run.first_vertex; v + 6 <= run.first_vertex + run.vertex_count;
             v += 6) {
            const HazeCopyBox& box = list.copy_boxes.at(static_cast<std::size_t>(v / 6));
            // An empty box means the sprite is off the target. It is not drawn, but still counts
            // in the returned number.
            if (box.right <= box.left || box.bottom <= box.top) continue;
            if (!frame_copy_)
                throw std::runtime_error("heat-haze draw: no frame copy for Cd (0037bd40)");
            gfx::Texture* const none[1] = {nullptr};
            // The previous sprite left the frame copy bound for sampling; it must be unbound
            // before it is written.
            gfx::record_set_textures(list_, 2, none);
            const gfx::TextureBox region{box.left,  box.top,    box.front,
                                         box.right, box.bottom, box.back};
            // The region lands at the same pixel position in the copy as in the colour target, so
            // both can be addressed with the same coordinates.
            gfx::record_copy_region(list_, *frame_copy_, 0, box.left, box.top, *targets.colour, 0,
                                    &region);
            gfx::Texture* const copy[1] = {frame_copy_.get()};
            gfx::record_set_textures(list_, 2, copy);
            gfx::record_draw(list_, 6, static_cast<std::uint32_t>(v));
        }
    }
    // Unbinding the three slots lets later passes write to these textures without a clash.
    gfx::Texture* const none[3] = {nullptr, nullptr, nullptr};
    gfx::record_set_textures(list_, 0, none);
    // If the last run was heat haze, the frame-alpha texture is still bound as second target and
    // is taken off here.
    if (previous == -1) gfx::record_set_targets(list_, colour, {}, targets.depth);
    device.execute(list_);
    // Counts sprites, not triangles: 108 plain floats and 132 heat-haze floats are 12 vertices
    // each, so 4 sprites.
    return (list.heat_haze_vertices.size() / kHeatHazeVertexFloats +
            list.particle_vertices.size() / kParticleVertexFloats) /
           6;
}

// Copies the whole colour target into the frame copy, then draws that copy into the 256 x 256
// ScreenFxBuf. The frame copy is later reused by record_and_execute, which refreshes the part
// under each heat-haze sprite.
void ParticleRenderer::copy_screen_fx_buffer() {
    if (device_lost()) return;
    const Targets targets = scene_targets(scene_);
    if (targets.colour == nullptr) {
        throw std::runtime_error("The ScreenFxBuf copy (0037bd40) has no colour target");
    }
    const gfx::TextureDesc& target = targets.colour->desc();
    if (target.samples > 1) {
        throw std::runtime_error("The ScreenFxBuf copy (0037bd40) of a multisampled target");
    }
    gfx::Device& device = *scene_.device();
    try {
        // A direct texture copy needs equal size and format, so any difference remakes the pair.
        // Both are dropped first: if the device is lost between the two creations, the missing
        // ScreenFxBuf makes the next call start over.
        if (!frame_copy_ || frame_copy_->desc().width != target.width ||
            frame_copy_->desc().height != target.height ||
            frame_copy_->desc().format != target.format || !screen_fx_target_) {
            frame_copy_.reset();
            screen_fx_target_.reset();
            gfx::TextureDesc desc;
            desc.width = target.width;
            desc.height = target.height;
            desc.format = target.format;
            desc.usage = gfx::usage_default;
            desc.bind = gfx::bind_sampled;
            frame_copy_ =
                device.create_texture(desc, nullptr,
                                      {"Create ScreenFxBuf frame copy", "Create render target view",
                                       "Create ScreenFxBuf frame copy view", "Create depth view"});
            // The format set above carries over, so ScreenFxBuf has the colour target's format at
            // its own fixed size.
            desc.width = 256;
            desc.height = 256;
            desc.bind = gfx::bind_sampled | gfx::bind_render_target;
            screen_fx_target_ =
                device.create_texture(desc, nullptr,
                                      {"Create ScreenFxBuf", "Create ScreenFxBuf target",
                                       "Create ScreenFxBuf view", "Create depth view"});
        }
        clear_list();
        // The colour target is unbound before it serves as the source of the copy.
        gfx::record_set_targets(list_, {}, {}, nullptr);
        gfx::record_copy_texture(list_, *frame_copy_, *targets.colour);
        device.execute(list_);

        // The unit square shifted by half a ScreenFxBuf texel, as the console
        // sampled it.
        constexpr float lo = -1.0f / 512.0f;
        // The shift makes pixel n read coordinate n / 256 instead of its texel centre: at pixel 0
        // the centre adds 1/512 to lo, giving 0.
        constexpr float hi = 511.0f / 512.0f;
        const float quad[6][kParticleVertexFloats] = {
            {-1, 1, 0, lo, lo, 1, 1, 1, 1},  {1, 1, 0, hi, lo, 1, 1, 1, 1},
            {-1, -1, 0, lo, hi, 1, 1, 1, 1}, {-1, -1, 0, lo, hi, 1, 1, 1, 1},
            {1, 1, 0, hi, lo, 1, 1, 1, 1},   {1, -1, 0, hi, hi, 1, 1, 1, 1}};
        // The quad has a fixed size, so the buffer is made once and then just refilled.
        ensure_vertex_buffer(device, screen_fx_buffer_, screen_fx_capacity_, quad, sizeof(quad),
                             sizeof(quad), "ScreenFxBuf vertices");
        if (device_lost()) {
            clear_list();
            return;
        }
        clear_list();
        gfx::Texture* const fx[1] = {screen_fx_target_.get()};
        gfx::record_set_targets(list_, fx, {}, nullptr);
        gfx::record_set_viewport(list_, 0.0f, 0.0f, 256.0f, 256.0f, 0.0f, 1.0f);
        gfx::record_set_raster(list_, raster_.get());
        gfx::record_set_depth(list_, screen_fx_depth_.get());
        gfx::record_set_blend(list_, nullptr);
        gfx::record_set_program(list_, kScreenFxCopyProgram);
        gfx::record_set_vertex_buffer(list_, screen_fx_buffer_.get(), kParticleStride, 0);
        gfx::record_set_sampler(list_, 0, particle_sampler_.get());
        gfx::Texture* const copy[1] = {frame_copy_.get()};
        gfx::record_set_textures(list_, 0, copy);
        gfx::record_draw(list_, 6, 0);
        gfx::Texture* const none[1] = {nullptr};
        // The frame copy and ScreenFxBuf are both released from the pipeline, because heat haze
        // next writes the first and samples the second.
        gfx::record_set_textures(list_, 0, none);
        gfx::record_set_targets(list_, {}, {}, nullptr);
        device.execute(list_);
    } catch (const DeviceLost&) {
        clear_list();
    }
}

// Fixes the targets and size now, so the list can be filled on another thread and recorded later.
// Pass the same width and height to build_particle_vertices, which leaves the target fields alone.
ParticleDrawList ParticleRenderer::target_snapshot() const {
    const Targets targets = scene_targets(scene_);
    ParticleDrawList list;
    list.has_targets = true;
    list.colour_target = targets.colour;
    list.depth_target = targets.depth;
    list.frame_alpha_target = targets.frame_alpha;
    list.width = targets.width;
    list.height = targets.height;
    return list;
}

ParticleFrame ParticleRenderer::particle_frame(const std::array<float, 16>& world) const {
    const std::array<float, 16>& projection = scene_.projection();
    std::array<float, 16> clip = multiply(multiply(world, scene_.view()), projection);
    // Moves depth from the range 0 to w to the range -w to w, which the viewport terms below
    // expect. A depth of half w becomes 0, the viewport takes it to 8388608, and kDepthScale in
    // the draw list brings it back to 0.5.
    for (int r = 0; r < 4; ++r) clip[r * 4 + 2] = 2.0f * clip[r * 4 + 2] - clip[r * 4 + 3];
    const Targets targets = scene_targets(scene_);
    const float w = static_cast<float>(targets.width);
    const float h = static_cast<float>(targets.height);
    ParticleFrame frame;
    frame.clip = clip;
    frame.clip_copy = clip;
    // Results are in sixteenths of a pixel, the unit corners_of takes. With a width of 640, clip x
    // of 1 gives 5120 + 5120 = 10240, the right edge; the minus sign turns y downwards.
    frame.viewport_scale = {w * 8.0f, -h * 8.0f, 8388608.0f, 0.0f};
    frame.viewport_offset = {w * 8.0f, h * 8.0f, 8388608.0f, 0.0f};
    frame.projection_terms = {projection[0] / 2.0f, projection[5] / 3.0f, projection[10],
                              projection[15]};
    frame.half_extent = {0.5f, -0.5f, 1.0f, 1.0f};
    // The last two terms bring sixteenths of a pixel back to a fraction of the target: 10240 at a
    // width of 640 gives 1.
    frame.texel_terms = {0.5f, 0.5f, 1.0f / (w * 16.0f), 1.0f / (h * 16.0f)};
    return frame;
}

// Transforms the pieces of all batches into one vertex array, then draws one run per batch in the
// given order, which matters because they blend. Blends and triangle counts are checked before
// anything is uploaded or recorded.
std::uint64_t ParticleRenderer::draw_pieces(const std::vector<PieceBatch>& batches,
                                            const std::array<float, 16>& model,
                                            gfx::SamplerState* sampler, const char* prefix) {
    if (device_lost()) return 0;
    // Depth keeps the projection's own range here, as these vertices go straight to the device and
    // not through the viewport terms of particle_frame.
    const std::array<float, 16> m = multiply(multiply(model, scene_.view()), scene_.projection());
    piece_vertices_.clear();
    std::vector<PieceRun> runs;
    for (const PieceBatch& batch : batches) {
        gfx::BlendState* blend =
            piece_blend(batch.alpha_1, particle_blends_, shatter_blend_, prefix);
        if (batch.pieces.size() % 3 != 0) {
            throw std::runtime_error(std::string(prefix) + ": a flush that is not whole triangles");
        }
        // A piece vertex is 10 floats: clip x, y, z and w, then u, v and four colour values. The
        // colour is passed on unscaled, unlike a sprite's.
        const auto first = static_cast<std::uint32_t>(piece_vertices_.size() / 10);
        for (const PieceVertex& vertex : batch.pieces) {
            for (int c = 0; c < 4; ++c) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) sum += vertex.position[k] * m[k * 4 + c];
                piece_vertices_.push_back(sum);
            }
            piece_vertices_.push_back(vertex.u - kTextureOffset);
            piece_vertices_.push_back(vertex.v - kTextureOffset);
            piece_vertices_.insert(piece_vertices_.end(), vertex.colour.begin(),
                                   vertex.colour.end());
        }
        // An empty batch still has its blend checked but gets no run.
        if (!batch.pieces.empty()) {
            runs.push_back(
                {first, static_cast<std::uint32_t>(batch.pieces.size()), batch.texture, blend});
        }
    }
    const std::uint64_t count = piece_vertices_.size() / 10;
    if (count == 0) return 0;
    gfx::Device& device = *scene_.device();
    try {
        // Capacity counts vertices here, not bytes as in ensure_vertex_buffer, so the two must not
        // be mixed.
        if (piece_capacity_ < count) {
            piece_capacity_ = std::max(count, kPieceBufferMinimum);
            piece_buffer_.reset();
            piece_buffer_ = device.create_buffer(
                {piece_capacity_ * kPieceStride, gfx::usage_dynamic, gfx::bind_vertex}, nullptr,
                "Create shatter vertex buffer");
        }
        device.update_buffer(*piece_buffer_, piece_vertices_.data(), count * kPieceStride,
                             "Map shatter vertices");
        const Targets targets = scene_targets(scene_);
        clear_list();
        record_scene_pass(list_, targets, raster_.get(), particle_depth_.get());
        gfx::record_set_program(list_, kShatterProgram);
        gfx::record_set_vertex_buffer(list_, piece_buffer_.get(), kPieceStride, 0);
        gfx::record_set_sampler(list_, 0, sampler);
        for (const PieceRun& run : runs) {
            gfx::record_set_blend(list_, run.blend);
            gfx::Texture* const texture[1] = {run.texture};
            gfx::record_set_textures(list_, 0, texture);
            gfx::record_draw(list_, run.count, run.first);
        }
        gfx::Texture* const none[1] = {nullptr};
        gfx::record_set_textures(list_, 0, none);
        device.execute(list_);
    } catch (const DeviceLost&) {
        // A buffer that may not have been made must be made again.
        if (!piece_buffer_) piece_capacity_ = 0;
        clear_list();
        return 0;
    }
    // Three vertices make a triangle, so this counts triangles, where draw counts sprites.
    return count / 3;
}

gfx::Texture* ParticleRenderer::loaded_handle_texture(std::int32_t handle,
                                                      const char* missing) const {
    const auto found = handle_textures_.find(handle);
    // A handle that was never registered and one whose texture could not be made both throw the
    // caller's message.
    if (found == handle_textures_.end() || !found->second) throw std::runtime_error(missing);
    return found->second.get();
}

std::uint64_t ParticleRenderer::draw_shatter(const std::vector<ShatterPieceBatch>& batches,
                                             const std::array<float, 16>& model) {
    std::vector<PieceBatch> pieces;
    pieces.reserve(batches.size());
    for (const ShatterPieceBatch& batch : batches) {
        // Textures are looked up for all batches before draw_pieces runs, so a missing one stops
        // the call with nothing drawn.
        pieces.push_back({loaded_handle_texture(batch.texture_handle,
                                                "shatter draw: no texture for the em+170 slot"),
                          batch.alpha_1, batch.pieces});
    }
    return draw_pieces(pieces, model, particle_sampler_.get(), "shatter draw");
}

std::uint64_t ParticleRenderer::draw_bullet_tracers(const std::vector<BulletTracerMesh>& meshes) {
    // The indexed meshes are unrolled into plain vertex lists, because draw_pieces takes no
    // indices.
    std::vector<std::vector<PieceVertex>> vertices(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        const BulletTracerMesh& mesh = meshes[i];
        if (mesh.texture_filter != 0) {
            throw std::runtime_error("bullet tracer draw: unsupported texture filter");
        }
        for (const std::uint16_t index : mesh.indices) {
            // A mesh has eight vertices, so 7 is the last index that stays inside its arrays.
            if (index > 7) {
                throw std::runtime_error("bullet tracer draw: vertex index outside the mesh");
            }
            const auto& texture = mesh.texture_coordinates[index];
            PieceVertex vertex;
            vertex.position = mesh.positions[index];
            vertex.colour = mesh.colours[index];
            // draw_pieces takes this offset off again; without it the tracer coordinates would end
            // up 2048 too low.
            vertex.u = texture[0] + kTextureOffset;
            vertex.v = texture[1] + kTextureOffset;
            vertex.extra = {texture[2], texture[3]};
            vertices[i].push_back(vertex);
        }
    }
    std::vector<PieceBatch> pieces;
    pieces.reserve(meshes.size());
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        // The two state words form the value piece_blend looks up, low word first: 0x44 and 0x80
        // give 0x8000000044, which is particle blend 0.
        pieces.push_back(
            {loaded_handle_texture(static_cast<std::int32_t>(meshes[i].texture),
                                   "bullet tracer draw: effect 0x1a texture handle is not loaded"),
             std::uint64_t{meshes[i].state[0]} | (std::uint64_t{meshes[i].state[1]} << 32), vertices[i]});
    }
    // The identity model means the mesh positions pass through just the view and projection.
    return draw_pieces(pieces, kIdentity, tracer_sampler_.get(), "bullet tracer draw");
}

// Draws primitives in their given order while joining neighbours of the same kind: two sprite
// fields, a piece and another sprite field make three draws. The result counts piece triangles;
// sprites are added to the separate counter, which is not cleared here and may be null.
std::uint64_t ParticleRenderer::draw_weather(const std::vector<WeatherPrimitive>& primitives,
                                             const std::array<float, 16>& model,
                                             std::uint64_t* sprites) {
    std::uint64_t triangles = 0;
    std::vector<particle::ParticleSpriteBatch> pending_sprites;
    std::vector<PieceBatch> pending_pieces;
    std::optional<WeatherFrameConstants> frame;
    const auto flush_pieces = [&] {
        if (pending_pieces.empty()) return;
        triangles += draw_pieces(pending_pieces, model, particle_sampler_.get(), "weather draw");
        pending_pieces.clear();
    };
    const auto flush_sprites = [&] {
        if (pending_sprites.empty()) return;
        const std::uint64_t drawn = draw(pending_sprites);
        if (sprites != nullptr) *sprites += drawn;
        pending_sprites.clear();
    };
    // Every texture is checked before the first flush draws anything.
    for (const WeatherPrimitive& primitive : primitives) {
        if (definition_texture(primitive.definition) == nullptr) {
            throw std::runtime_error("weather draw: no texture for the def+74 bind (003820e0)");
        }
    }
    for (const WeatherPrimitive& primitive : primitives) {
        gfx::Texture* texture = definition_texture(primitive.definition);
        if (primitive.sprite_field) {
            // Pieces that came earlier must be drawn before this sprite field joins the queue, or
            // the blending order would change.
            flush_pieces();
            // The constants are the same for the whole call, so they are worked out once, at the
            // first sprite field.
            if (!frame) {
                const ParticleFrame whole = particle_frame(model);
                frame.emplace();
                // The 64 bytes left out are the size of one 4 x 4 float matrix. The check holds
                // the two sizes together but not the order of the members, so a reordered
                // ParticleFrame would compile and copy wrong values.
                static_assert(sizeof(WeatherFrameConstants) == sizeof(ParticleFrame) - 64);
                std::memcpy(frame->data(), reinterpret_cast<const std::uint8_t*>(&whole) + 64,
                            sizeof(WeatherFrameConstants));
            }
            pending_sprites.push_back(weather_sprite_batch(primitive, *frame));
        } else {
            flush_sprites();
            pending_pieces.push_back({texture, primitive.alpha_1, primitive.pieces});
        }
    }
    // At most one of the two queues still holds anything, since adding to one empties the other,
    // so the order of these calls does not matter.
    flush_sprites();
    flush_pieces();
    return triangles;
}

}  // namespace tovik
