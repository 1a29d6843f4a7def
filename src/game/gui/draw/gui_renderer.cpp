/*
 * Builds, replaces and rebuilds the device objects that GUI drawing depends on. Both constructors
 * and reset_device go through create_states for the fixed states and the two one-texel textures,
 * while set_texture fills the numbered image slots that slot_view later resolves. Slot images pass
 * through upload_gui_image, which checks the pixels before the device sees them. The image copies
 * kept by set_texture are the source from which reset_device refills the slots on a new device.
 */
#include "gui_renderer.h"

#include <stdexcept>
#include <string>

#include "bc_texture_upload.h"
#include "device_lost.h"
#include "gui_wide_layout.h"

namespace tovik {

namespace {

// Runs inside the constructors' initializer lists, so a null device throws before any constructor
// body dereferences it.
std::shared_ptr<gfx::Device> checked_device(std::shared_ptr<gfx::Device> device) {
    if (!device) throw std::runtime_error("GUI renderer: no device");
    return device;
}

gfx::BlendDesc gui_blend_desc(bool enable) {
    gfx::BlendDesc desc;
    gfx::BlendTargetDesc& t = desc.targets[0];
    t.enable = enable;
    t.src_color = gfx::blend_src_alpha;
    t.dst_color = gfx::blend_inv_src_alpha;
    t.color_op = gfx::blend_op_add;
    t.src_alpha = gfx::blend_one;
    t.dst_alpha = gfx::blend_inv_src_alpha;
    t.alpha_op = gfx::blend_op_add;
    return desc;
}

// The destination's colour plus or minus the source; its alpha kept.
gfx::BlendDesc shade_blend_desc(std::uint8_t colour_op) {
    gfx::BlendDesc desc;
    gfx::BlendTargetDesc& t = desc.targets[0];
    t.enable = true;
    t.src_color = gfx::blend_one;
    t.dst_color = gfx::blend_one;
    // Reverse subtract is destination minus source, so a source of 0.25 darkens 0.75 to 0.5; add
    // brightens it to 1.0.
    t.color_op = colour_op;
    t.src_alpha = gfx::blend_zero;
    t.dst_alpha = gfx::blend_one;
    t.alpha_op = gfx::blend_op_add;
    return desc;
}

gfx::SamplerDesc sampler_desc(std::uint8_t filter, bool clamp) {
    gfx::SamplerDesc desc;
    desc.filter = filter;
    desc.clamp = clamp;
    // A maximum level of detail of zero keeps sampling on the largest level, even for a texture
    // uploaded with more levels.
    desc.max_lod = 0.0f;
    desc.compare_always = false;
    return desc;
}

// Makes a 1x1 opaque grey from one value repeated in red, green and blue. The texture is
// immutable, so its texel has to be supplied at creation; the 4 is the byte length of its single
// row.
std::shared_ptr<gfx::Texture> one_texel(gfx::Device& device, std::uint8_t rgb, const char* create,
                                        const char* view) {
    const std::array<std::uint8_t, 4> texel{rgb, rgb, rgb, 0xFF};
    gfx::TextureDesc desc;
    desc.width = desc.height = 1;
    desc.format = gfx::format_rgba8;
    desc.usage = gfx::usage_immutable;
    desc.bind = gfx::bind_sampled;
    const gfx::SubresourceData data{texel.data(), 4};
    gfx::TextureLabels labels;
    labels.create = create;
    labels.sampled_view = view;
    return device.create_texture(desc, &data, labels);
}

}  // namespace

// Only DeviceLost is swallowed here; any other failure in create_states leaves the constructor as
// an exception.
GuiRenderer::GuiRenderer(std::shared_ptr<gfx::Device> shared)
    : device(checked_device(std::move(shared))), scratch(std::make_unique<FrameScratch>()) {
    try {
        create_states();
    } catch (const DeviceLost&) {
        // The owner makes a new device and a new renderer (or resets).
    }
}

// Unlike the constructor above, this one lets DeviceLost reach the caller, so a constructed
// offscreen renderer has its target and all its states.
GuiRenderer::GuiRenderer(std::shared_ptr<gfx::Device> shared, std::uint32_t width,
                         std::uint32_t height)
    : device(checked_device(std::move(shared))),
      target_width(width),
      target_height(height),
      scratch(std::make_unique<FrameScratch>()) {
    gfx::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = gfx::format_bgra8;
    desc.usage = gfx::usage_default;
    desc.bind = gfx::bind_render_target;
    gfx::TextureLabels labels;
    labels.create = "Create GUI target";
    labels.target_view = "Create GUI target view";
    target = device->create_texture(desc, nullptr, labels);
    create_states();
}

// Defined here because the header only declares FrameScratch, and destroying the unique_ptr needs
// the complete type.
GuiRenderer::~GuiRenderer() = default;

// The objects are assigned one after another, so an exception part way leaves the later members as
// they were: null in a new renderer, and null after the releases in reset_device.
void GuiRenderer::create_states() {
    gfx::Device& d = *device;
    d.prepare(kGuiProgram);
    gui_blend = d.create_blend_state(gui_blend_desc(true), "Create GUI blend state");
    raster = d.create_raster_state(gfx::RasterDesc{}, "Create GUI rasterizer state");
    gui_depth_state =
        d.create_depth_state({false, false, gfx::compare_always}, "Create GUI depth state");
    // Figures test and write depth so that their nearer parts hide the farther ones, while the GUI
    // state above ignores depth and leaves draw order to decide.
    figure_depth_state =
        d.create_depth_state({true, true, gfx::compare_less}, "Create GUI figure depth state");
    linear_sampler =
        d.create_sampler_state(sampler_desc(gfx::filter_linear, true), "Create GUI sampler");
    point_sampler =
        d.create_sampler_state(sampler_desc(gfx::filter_point, true), "Create GUI point sampler");
    wrap_sampler =
        d.create_sampler_state(sampler_desc(gfx::filter_linear, true), "Create GUI wrap sampler");
    figure_sampler = d.create_sampler_state(sampler_desc(gfx::filter_linear, false),
                                            "Create GUI figure sampler");
    opaque_blend = d.create_blend_state(gui_blend_desc(false), "Create GUI opaque blend state");
    fade_blend = d.create_blend_state(shade_blend_desc(gfx::blend_op_reverse_subtract),
                                      "Create GUI fade blend state");
    brightness_blend = d.create_blend_state(shade_blend_desc(gfx::blend_op_add),
                                            "Create GUI brightness blend state");
    white_texture = one_texel(d, 0xFF, "Create GUI white texture", "Create GUI white view");
    untextured_texture =
        one_texel(d, 0x80, "Create GUI RQ untextured texture", "Create GUI RQ untextured view");
}

// A loss marked outside this device object counts only for a resettable renderer; the device's own
// flag counts for both kinds.
bool GuiRenderer::device_unusable() const {
    return device->device_lost() || (resettable && device_loss_marked());
}

void GuiRenderer::set_texture(std::uint32_t slot, const Texture& image) {
    // The copy is stored before the upload is tried, so an image set while the device is lost can
    // still be uploaded by reset_device.
    if (resettable && keep_image_copies) image_copies[slot] = image;
    // Indexing creates the entry even if the upload then fails. The old texture is dropped first,
    // so a failed replacement leaves a null slot, not the previous image.
    std::shared_ptr<gfx::Texture>& entry = slot_textures[slot];
    entry.reset();
    try {
        if (device_unusable()) return;
        entry = create_texture(image);
    } catch (const DeviceLost&) {
        // The slot stays empty until the next set_texture or reset_device.
    } catch (...) {
        // An image the device refused must not be kept for reset_device,
        // which would then fail on every later reset.
        image_copies.erase(slot);
        throw;
    }
}

// Afterwards slot_view throws for this slot and reset_device does not bring it back. Removing an
// unknown slot does nothing.
void GuiRenderer::remove_texture(std::uint32_t slot) {
    slot_textures.erase(slot);
    image_copies.erase(slot);
}

std::shared_ptr<gfx::Texture> upload_gui_image(gfx::Device& device, const Texture& image,
                                               const char* invalid,
                                               const gfx::TextureLabels& labels) {
    // A replacement from a compressed DDS has only its compressed levels.
    const Texture* shown = image.replacement ? image.replacement.get() : &image;
    // Both a block size and at least one compressed level are needed; otherwise the image is
    // judged by its rgba bytes.
    const bool compressed = shown->block_size != 0 && !shown->block_compressed_levels.empty();
    // A 64x32 image needs exactly 8192 rgba bytes. The cast makes the product 64-bit, so large
    // dimensions cannot wrap round to a small matching size.
    if (shown->width == 0 || shown->height == 0 ||
        (!compressed && shown->rgba.size() != std::uint64_t(shown->width) * shown->height * 4))
        throw std::runtime_error(invalid);
    // The create call below receives a pointer into this object's levels, so it must stay alive
    // until that call returns.
    const TextureUpload upload = upload_texture_levels(&device, *shown, false);
    return device.create_texture(upload.desc, upload.levels.data(), labels);
}

std::shared_ptr<gfx::Texture> GuiRenderer::create_texture(const Texture& image) {
    return upload_gui_image(*device, image, "Invalid GUI texture image",
                            {"Create GUI texture", nullptr, "Create GUI texture view"});
}

gfx::Texture* GuiRenderer::slot_view(std::uint32_t slot) const {
    // find is used because operator[] would add a null entry, and a slot that was never set would
    // then stop being reported.
    const auto found = slot_textures.find(slot);
    if (found == slot_textures.end())
        throw std::runtime_error("GUI draw with no image bound to texture slot " +
                                 std::to_string(slot));
    return found->second.get();
}

void GuiRenderer::reset_device(std::shared_ptr<gfx::Device> new_device) {
    // All three checks come before the first release, so a refused reset leaves the renderer as it
    // was.
    if (!new_device) throw std::runtime_error("GUI renderer: no device to reset onto");
    if (!resettable)
        throw std::runtime_error("GUI renderer: an offscreen renderer has no device to reset");
    if (!keep_image_copies)
        throw std::runtime_error(
            "GUI renderer: no image copies to reset with (keep_image_copies off)");
    commands.commands.clear();
    commands.payload.clear();
    depth_buffer.reset();
    // The size is cleared together with the buffer so that it never describes a depth buffer that
    // is gone.
    depth_width = depth_height = 0;
    figure_depth_state.reset();
    figure_sampler.reset();
    gui_blend.reset();
    opaque_blend.reset();
    fade_blend.reset();
    brightness_blend.reset();
    raster.reset();
    gui_depth_state.reset();
    linear_sampler.reset();
    point_sampler.reset();
    wrap_sampler.reset();
    white_texture.reset();
    untextured_texture.reset();
    vertex_buffer.reset();
    // A capacity left over from the old buffer would claim room that no longer exists.
    vertex_capacity = 0;
    retained.clear();
    slot_textures.clear();
    channel_restore_blends.clear();
    noise_textures.clear();
    wide_backgrounds.clear();
    blur_copy.reset();
    screen_fx_buf.reset();
    device = std::move(new_device);
    create_states();
    // There is no catch here or around create_states, so a second device loss during the reset
    // reaches the caller, with the remaining slots still absent.
    for (const auto& [slot, copy] : image_copies) slot_textures[slot] = create_texture(copy);
}

}  // namespace tovik
