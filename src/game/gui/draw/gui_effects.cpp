/*
 * Draws passes that cover the whole target outside the draw lists: fades, brightness, the vision
 * effect, blurred side strips and wide backgrounds. Each builds quads in effect_vertices, in GUI
 * units with x from -320 to 320 and y from 224 at the top to -224, and hands them to
 * draw_effect_vertices, which uploads, records and executes at once. Blurring passes the picture
 * from the target through blur_copy into the small screen_fx_buf. Targets are unbound between
 * passes, since a texture cannot be rendered to and sampled together. When the device is lost, the
 * public drawing methods empty the command list and return.
 */
#include <algorithm>
#include <stdexcept>

#include "command_recording.h"
#include "device_lost.h"
#include "display_settings.h"
#include "gui_renderer.h"
#include "mod_set.h"
#include "wide_images.h"

namespace tovik {

namespace {

using Colour = std::array<float, 4>;

GuiDeviceVertex effect_vertex(float x, float y, float u, float v, const Colour& c) {
    return {x, y, u, v, c[0], c[1], c[2], c[3], 0, 1};
}

// The standard quad: top-left, top-right, bottom-left, bottom-left,
// top-right, bottom-right.
void append_quad_uv(std::vector<GuiDeviceVertex>& out, float x0, float y0, float x1, float y1,
                    float u0, float u1, float v0, float v1, const Colour& c) {
    const GuiDeviceVertex tl = effect_vertex(x0, y0, u0, v0, c),
                          tr = effect_vertex(x1, y0, u1, v0, c),
                          bl = effect_vertex(x0, y1, u0, v1, c),
                          br = effect_vertex(x1, y1, u1, v1, c);
    out.insert(out.end(), {tl, tr, bl, bl, tr, br});
}

// Shows the whole texture once, with v = 0 along the y0 edge.
void append_quad(std::vector<GuiDeviceVertex>& out, float x0, float y0, float x1, float y1,
                 const Colour& c) {
    append_quad_uv(out, x0, y0, x1, y1, 0, 1, 0, 1, c);
}

// A full-height band between x0 and x1. Passing left_u greater than right_u mirrors the image,
// which draw_wide_fill uses for its side strips.
void append_band(std::vector<GuiDeviceVertex>& out, float x0, float x1, float left_u, float right_u,
                 float top_v, float bottom_v, float shade) {
    append_quad_uv(out, x0, 224, x1, -224, left_u, right_u, top_v, bottom_v,
                   {shade, shade, shade, 1});
}

// Commands and their payload belong together and are cleared together. This runs before recording
// and again after a device loss, so that a half-recorded list is not executed later.
void empty(gfx::CommandList& list) {
    list.commands.clear();
    list.payload.clear();
}

// Unbinds the render targets (so that the last target may be sampled next),
// copying `from` into `to` first when given.
void unbind_targets(GuiRenderer& r, gfx::Texture* to = nullptr, gfx::Texture* from = nullptr) {
    // Executes straight away as a list of its own. The copy comes after the unbinding because its
    // source is usually the target just drawn to. `from` must be valid whenever `to` is given.
    empty(r.commands);
    gfx::record_set_targets(r.commands, {}, {}, nullptr);
    if (to != nullptr) gfx::record_copy_texture(r.commands, *to, *from);
    r.device->execute(r.commands);
}

// One opaque, filtered pass of the effect vertices from `source` into `to`.
void opaque_pass(GuiRenderer& r, const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                 std::uint32_t height, gfx::Texture* source) {
    // Draws whatever effect_vertices holds, so the caller fills it first and may reuse the same
    // quad for several passes.
    r.draw_effect_vertices(to, width, height, r.effect_vertices.data(), r.effect_vertices.size(),
                           r.opaque_blend.get(), r.linear_sampler.get(), source);
}

gfx::TextureDesc offscreen_desc(std::uint32_t width, std::uint32_t height, std::uint8_t format,
                                std::uint32_t bind) {
    gfx::TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = format;
    desc.usage = gfx::usage_default;
    desc.bind = bind;
    return desc;
}

}  // namespace

// Uploads the vertices and executes one complete draw before it returns, so passes can share the
// one vertex buffer. A loss during the upload skips the draw silently; a loss while executing is
// thrown to the caller.
void GuiRenderer::draw_effect_vertices(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                                       std::uint32_t height, const GuiDeviceVertex* vertices,
                                       std::uint64_t count, gfx::BlendState* blend,
                                       gfx::SamplerState* sampler, gfx::Texture* texture,
                                       const char* label) {
    if (count == 0) return;
    // Comes before recording, because the upload may replace the vertex buffer bound below.
    if (!upload_vertices(*this, vertices, count, 1536, label)) return;
    empty(commands);
    gfx::Texture* const targets[] = {to.get()};
    const std::uint32_t layers[] = {0};
    gfx::record_set_targets(commands, targets, layers, nullptr);
    // The viewport is the whole target, not the 4:3 area of gui_viewport, so x from -320 to 320
    // also covers the side areas.
    gfx::record_set_viewport(commands, 0, 0, float(width), float(height), 0, 1);
    gfx::record_set_raster(commands, raster.get());
    gfx::record_set_depth(commands, gui_depth_state.get());
    gfx::record_set_program(commands, kGuiProgram);
    gfx::record_set_vertex_buffer(commands, vertex_buffer.get(), sizeof(GuiDeviceVertex));
    gfx::record_set_blend(commands, blend);
    gfx::record_set_sampler(commands, 0, sampler);
    gfx::Texture* const textures[] = {texture};
    gfx::record_set_textures(commands, 0, textures);
    gfx::record_draw(commands, static_cast<std::uint32_t>(count), 0);
    // Lets the next pass use this texture as its target.
    gfx::Texture* const none[] = {nullptr};
    gfx::record_set_textures(commands, 0, none);
    device->execute(commands);
}

// The texture coordinates are all zero, as the white texture looks the same everywhere. The colour
// is the shade with alpha 1, and the blend state alone decides whether that darkens or brightens.
void GuiRenderer::full_screen_quad(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                                   std::uint32_t height, float shade, gfx::BlendState* blend) {
    effect_vertices.clear();
    append_quad_uv(effect_vertices, -320, 224, 320, -224, 0, 0, 0, 0, {shade, shade, shade, 1});
    draw_effect_vertices(to, width, height, effect_vertices.data(), effect_vertices.size(), blend,
                         point_sampler.get(), white_texture.get(), "Map GUI fade vertices");
}

void GuiRenderer::draw_fade(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                            std::uint32_t height, std::uint32_t amount) {
    // Just the low byte counts: 0x180 acts as 0x80, a shade of about 0.5, and 0x100 draws nothing.
    if (device_unusable() || (amount & 0xFF) == 0) return;
    try {
        full_screen_quad(to, width, height, float(amount & 0xFF) / 255.0f, fade_blend.get());
    } catch (const DeviceLost&) {
        empty(commands);
    }
}

// Works like draw_fade, with the brightness blend state in place of the fade one.
void GuiRenderer::draw_brightness(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t amount) {
    if (device_unusable() || (amount & 0xFF) == 0) return;
    try {
        full_screen_quad(to, width, height, float(amount & 0xFF) / 255.0f, brightness_blend.get());
    } catch (const DeviceLost&) {
        empty(commands);
    }
}

void GuiRenderer::draw_brightness_product(const std::shared_ptr<gfx::Texture>& to,
                                          std::uint32_t width, std::uint32_t height,
                                          std::uint8_t colour, std::uint8_t alpha) {
    // An alpha of 128 stands for 1. Colour 200 with alpha 64 gives 12800 / 128 = 100, a shade of
    // about 0.39. Products below 128 would round down to zero and are skipped; 255 times 255 gives
    // 508, which is capped at 255.
    const std::uint32_t product = std::uint32_t(colour) * alpha;
    if (device_unusable() || product < 128) return;
    try {
        full_screen_quad(to, width, height,
                         float(std::min<std::uint32_t>(product / 128, 255)) / 255.0f,
                         brightness_blend.get());
    } catch (const DeviceLost&) {
        empty(commands);
    }
}

void GuiRenderer::draw_full_texture(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                                    std::uint32_t height, gfx::Texture* texture) {
    if (device_unusable() || !to || !texture) return;
    try {
        // The texture may be the target drawn to last, so it is released before it is sampled.
        unbind_targets(*this);
        effect_vertices.clear();
        append_quad(effect_vertices, -320, 224, 320, -224, {1, 1, 1, 1});
        opaque_pass(*this, to, width, height, texture);
    } catch (const DeviceLost&) {
        empty(commands);
    }
}

// Returns a state that overwrites just the channels in mask and leaves the others as they are.
// States are created on first use and kept for each mask.
gfx::BlendState* GuiRenderer::channel_restore_blend(std::uint8_t mask) {
    std::shared_ptr<gfx::BlendState>& state = channel_restore_blends[mask];
    if (!state) {
        gfx::BlendDesc desc;
        desc.targets[0].enable = false;
        desc.targets[0].src_color = gfx::blend_one;
        desc.targets[0].dst_color = gfx::blend_zero;
        desc.targets[0].write_mask = mask;
        state = device->create_blend_state(desc, "Create GUI channel restore blend state");
    }
    return state.get();
}

// The cache key is the image's address, so the caller must keep the image in place and unchanged
// while it is in use; new pixels at the same address would not be uploaded.
gfx::Texture* GuiRenderer::noise_texture(const Texture& image) {
    const auto found = noise_textures.find(&image);
    if (found != noise_textures.end()) return found->second.get();
    std::shared_ptr<gfx::Texture> texture =
        upload_gui_image(*device, image, "Invalid vision noise image",
                         {"Create vision noise texture", nullptr, "Create vision noise view"});
    noise_textures[&image] = texture;
    return texture.get();
}

// Makes the blur textures fit the target's size and format. blur_copy is the one compared, so the
// three textures are dropped together. wide_fill_image is not recreated here; draw_wide_fill does
// that when it needs it.
void GuiRenderer::ensure_blur_targets(const gfx::TextureDesc& to) {
    if (blur_copy && blur_copy->desc().width == to.width && blur_copy->desc().height == to.height &&
        blur_copy->desc().format == to.format)
        return;
    blur_copy.reset();
    screen_fx_buf.reset();
    wide_fill_image.reset();
    gfx::TextureLabels copy_labels;
    copy_labels.create = "Create vision blur copy";
    copy_labels.sampled_view = "Create vision blur copy view";
    // The copy needs the size and format of the target, because it is filled by a plain texture
    // copy and not by a draw.
    blur_copy = device->create_texture(
        offscreen_desc(to.width, to.height, to.format, gfx::bind_sampled), nullptr, copy_labels);
    gfx::TextureLabels fx_labels;
    fx_labels.create = "Create ScreenFxBuf";
    fx_labels.target_view = "Create ScreenFxBuf target";
    fx_labels.sampled_view = "Create ScreenFxBuf view";
    screen_fx_buf = device->create_texture(
        offscreen_desc(256, 256, to.format, gfx::bind_render_target | gfx::bind_sampled), nullptr,
        fx_labels);
}

// Applies the vision effect in four steps, each on top of the last: blacken masked channels, lay
// noise tiles, draw a dark band, then blur the result. The blur comes last so that it softens the
// others too. Returns the number of noise tiles, or 0 when the device is lost, even if earlier
// steps were already drawn.
std::uint64_t GuiRenderer::draw_vision(const std::shared_ptr<gfx::Texture>& to, std::uint32_t width,
                                       std::uint32_t height, const VisionParams& params) {
    if (device_unusable()) return 0;
    std::uint64_t tiles = 0;
    try {
        std::uint8_t mask = 0;
        // Each of the low three bytes of fbmsk that is not zero selects its whole channel; the top
        // byte is ignored. 0x00FFFF00 gives mask 6, which is green and blue.
        for (int c = 0; c < 3; ++c)
            if (((params.fbmsk >> (8 * c)) & 0xFF) != 0) mask |= std::uint8_t(1u << c);
        if (mask != 0) {
            effect_vertices.clear();
            // The quad is black, so the selected channels become 0 while the rest of the picture
            // stays.
            append_quad(effect_vertices, -320, 224, 320, -224, {0, 0, 0, 1});
            draw_effect_vertices(to, width, height, effect_vertices.data(), effect_vertices.size(),
                                 channel_restore_blend(mask), point_sampler.get(),
                                 white_texture.get());
        }
        // Sizes of zero or less skip the tiles; the loops below would not end with them.
        if (params.tile_width > 0 && params.tile_height > 0) {
            if (!params.noise_image)
                throw std::runtime_error(
                    "The vision noise tiles (0025ec20) without the noise image");
            gfx::Texture* noise = noise_texture(*params.noise_image);
            // Tiles start at the top left and may run over the right and bottom edges. Tiles of
            // 128 by 128 take 5 columns and, as 448 / 128 is 3.5, 4 rows, so 20 tiles.
            effect_vertices.clear();
            for (float y = 224; y > -224; y -= params.tile_height)
                for (float x = -320; x < 320; x += params.tile_width) {
                    append_quad(effect_vertices, x, y, x + params.tile_width,
                                y - params.tile_height, {1, 1, 1, params.tile_alpha});
                    ++tiles;
                }
            draw_effect_vertices(to, width, height, effect_vertices.data(), effect_vertices.size(),
                                 gui_blend.get(), linear_sampler.get(), noise);
        }
        effect_vertices.clear();
        append_quad(effect_vertices, -320, params.band_top, 320, params.band_bottom,
                    {0, 0, 0, params.band_alpha});
        draw_effect_vertices(to, width, height, effect_vertices.data(), effect_vertices.size(),
                             gui_blend.get(), point_sampler.get(), white_texture.get());

        // The copy below goes into a texture with one sample per pixel, which a plain copy from a
        // multisampled target cannot fill.
        if (to->desc().samples > 1)
            throw std::runtime_error("The vision blur (0037b770) on a multisampled target");
        ensure_blur_targets(to->desc());
        // The target cannot be read while it is being written, so the blur starts from a copy.
        unbind_targets(*this, blur_copy.get(), to.get());
        effect_vertices.clear();
        append_quad(effect_vertices, -320, 224, 320, -224, {1, 1, 1, 1});
        // Shrinking to 256 by 256 and stretching back with a linear filter is what makes the blur.
        opaque_pass(*this, screen_fx_buf, 256, 256, blur_copy.get());
        unbind_targets(*this);
        // Reuses the full quad from the previous pass; effect_vertices has not changed since.
        opaque_pass(*this, to, width, height, screen_fx_buf.get());
    } catch (const DeviceLost&) {
        empty(commands);
        return 0;
    }
    return tiles;
}

// Fills the areas left and right of the 4:3 picture with mirrored, darkened and blurred copies of
// its edges. It does nothing unless the aspect is wide and the target wider than 4:3. The picture
// must already be in the target, since it is the source.
void GuiRenderer::draw_wide_fill(const std::shared_ptr<gfx::Texture>& to, std::uint32_t w,
                                 std::uint32_t h) {
    if (device_unusable() || !to || !wide_layout || display_aspect() != kAspectWide || w == 0 ||
        h == 0 || std::uint64_t(h) * 4 >= std::uint64_t(w) * 3)
        return;
    if (to->desc().samples > 1)
        throw std::runtime_error("The wide side fill on a multisampled target");
    try {
        ensure_blur_targets(to->desc());
        if (!wide_fill_image) {
            gfx::TextureLabels labels;
            labels.create = "Create wide fill image";
            labels.target_view = "Create wide fill target";
            labels.sampled_view = "Create wide fill view";
            wide_fill_image =
                device->create_texture(offscreen_desc(32, 32, to->desc().format,
                                                      gfx::bind_render_target | gfx::bind_sampled),
                                       nullptr, labels);
        }
        // Width of the 4:3 picture and its left margin in pixels, rounded as in gui_viewport:
        // 1920x1080 gives f = 1440 and g = 240.
        const std::int64_t f = (8 * std::int64_t(h) + 3) / 6;
        const std::int64_t g = (std::int64_t(w) - f) / 2;
        // Coordinates are relative to the texture's real size, which may differ from w and h. For
        // a 1920 wide texture, u runs from 0.125 to 0.875 and leaves out the side areas.
        const float tw = float(to->desc().width), th = float(to->desc().height);
        const float u0 = float(g) / tw, u1 = float(f + g) / tw, v1 = float(h) / th;

        unbind_targets(*this, blur_copy.get(), to.get());
        effect_vertices.clear();
        append_band(effect_vertices, -320, 320, u0, u1, 0, v1, 1);
        opaque_pass(*this, screen_fx_buf, 256, 256, blur_copy.get());
        unbind_targets(*this);
        effect_vertices.clear();
        append_band(effect_vertices, -320, 320, 0, 1, 0, 1, 1);
        // A second reduction, from 256 to 32 pixels a side, blurs far more strongly than the first
        // alone.
        opaque_pass(*this, wide_fill_image, 32, 32, screen_fx_buf.get());
        unbind_targets(*this);

        // The picture in GUI units: t is its centre, b its half width and a its full width.
        // 1920x1080 gives s = 0.75, t = 0, b = 240 and a = 480. t differs from 0 when the margins
        // are uneven by a pixel.
        const float s = float(f) / float(w);
        const float t = float(2 * g + f - std::int64_t(w)) * 320.0f / float(w);
        const float b = 320.0f * s, a = 640.0f * s;
        effect_vertices.clear();
        // Width of the left strip as a share of the picture: (0 - 240 + 320) / 480 is about 0.167.
        // u therefore falls from 0.167 to 0 at the picture's edge, so the mirror image meets it
        // without a jump. The limit of 1 keeps u within the image.
        const float left = (t - b + 320.0f) / a;
        if (left > 0)
            append_band(effect_vertices, -320, t - b, std::min(left, 1.0f), 0, 0, 1, 0.45f);
        // The same on the right, with u running from 1 down to about 0.833.
        const float right = (320.0f - (b + t)) / a;
        if (right > 0)
            append_band(effect_vertices, b + t, 320, 1, 1 - std::min(right, 1.0f), 0, 1, 0.45f);
        opaque_pass(*this, to, w, h, wide_fill_image.get());
    } catch (const DeviceLost&) {
        empty(commands);
    }
}

// Draws the best matching wide image from the active mod set. Returns true once it has been drawn;
// on false no background was completed.
bool GuiRenderer::draw_wide_background(std::string_view name,
                                       const std::shared_ptr<gfx::Texture>& to, std::uint32_t w,
                                       std::uint32_t h) {
    if (!wide_layout || std::uint64_t(h) * 4 >= std::uint64_t(w) * 3 ||
        mods::active_mod_set() == nullptr)
        return false;
    const std::shared_ptr<const std::vector<mods::WideImage>> images = mods::wide_images(name);
    if (!images) return false;
    const mods::WideImage* image = mods::best_wide_image(*images, w, h);
    if (image == nullptr || device_unusable() || !to) return false;
    try {
        const Texture* key = image->texture.get();
        auto found = wide_backgrounds.find(key);
        if (found == wide_backgrounds.end()) {
            // Holds at most eight images: a ninth empties the whole cache first. Each entry also
            // keeps the source image, so its address, which is the key, is not reused by another
            // image while the entry exists.
            if (wide_backgrounds.size() > 7) wide_backgrounds.clear();
            std::shared_ptr<gfx::Texture> view = upload_gui_image(
                *device, *image->texture, "Invalid GUI wide background image",
                {"Create GUI wide background texture", nullptr, "Create GUI wide background view"});
            found = wide_backgrounds.emplace(key, std::pair{image->texture, std::move(view)}).first;
        }
        const mods::WidePlacement place =
            mods::wide_image_placement(image->width, image->height, w, h);
        // Converts pixels to GUI units: left 240 and width 1440 in a 1920 wide target give -240
        // and 240. The height is not taken from the placement; the image fills the target from top
        // to bottom.
        const double x0 = (2 * place.left / w - 1) * 320;
        const double x1 = (2 * (place.left + place.width) / w - 1) * 320;
        effect_vertices.clear();
        append_quad(effect_vertices, float(x0), 224, float(x1), -224, {1, 1, 1, 1});
        opaque_pass(*this, to, w, h, found->second.second.get());
        // A loss while writing the vertices skips the draw without throwing.
        if (device_unusable()) return false;
    } catch (const DeviceLost&) {
        empty(commands);
        return false;
    }
    // Reached after a completed draw, so skipped and failed attempts are not counted.
    ++wide_background_draws;
    return true;
}

}  // namespace tovik
