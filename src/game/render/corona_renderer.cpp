/*
 * Draws light flares in two stages, first on the CPU and then on the device. draw projects each
 * call, rejects those out of range, and collects probe quads, element quads and one record per
 * call; it then records probe, reduction and element passes into one command list and executes it.
 * A probe's position in probes_ ties the stages together: it is the texel that holds the
 * visibility and the index the element vertices carry. Element images are also kept in memory, so
 * reset_device can rebuild the device textures after a loss.
 */
#include "corona_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "command_recording.h"
#include "console_address.h"
#include "device_lost.h"
#include "gfx_device.h"
#include "render_addresses.h"
#include "scene_renderer.h"

namespace tovik {
namespace {

std::string corona_error(const std::string& what) {
    return hex8(render::kDrawCoronas) + ": " + what;
}

// Console screen units to the viewport's normalised coordinates.
float ndc_x(float screen_x, float f) {
    // 2048 is the screen centre and f half the screen width, so 2048 + f maps to 1.
    return (screen_x - 2048.0f) / f;
}
float ndc_y(float screen_y) {
    // Screen y grows downwards, hence the sign: 1824 maps to 1 and 2272 to -1.
    return -((screen_y - 2048.0f) / 224.0f);
}

// Two triangles over x0..x1, y0..y1 (normalised coordinates) with one colour
// and parameter set; texture coordinates run 0..1 unless `uv` is given.
void append_quad(std::vector<CoronaVertex>& out, float x0, float y0, float x1, float y1, float z,
                 const std::array<float, 4>& colour, const std::array<float, 4>& parameters,
                 const std::array<float, 2>* uv = nullptr) {
    const std::array<std::array<float, 4>, 4> corners = {
        {{x0, y0, 0.0f, 0.0f}, {x1, y0, 1.0f, 0.0f}, {x0, y1, 0.0f, 1.0f}, {x1, y1, 1.0f, 1.0f}}};
    // Both triangles share the diagonal between corners 1 and 2. Six vertices per quad is a count
    // that the draw calls and the batching in draw rely on.
    for (int k : {0, 1, 2, 2, 1, 3}) {
        CoronaVertex v;
        v.position = {corners[k][0], corners[k][1], z, 1.0f};
        // With `uv` given, all four corners sample the same point, which makes the quad one flat
        // texture colour.
        v.uv = uv ? *uv : std::array<float, 2>{corners[k][2], corners[k][3]};
        v.colour = colour;
        v.parameters = parameters;
        out.push_back(v);
    }
}

}  // namespace

std::int32_t console_word(float value) {
    // Comparisons with NaN are false, so the negated form sends NaN to the throw as well; the cast
    // below would be undefined for it.
    if (!(std::fabs(value) < 2147483648.0f)) {
        throw std::runtime_error(corona_error("cvt.w.s of a value out of range"));
    }
    return static_cast<std::int32_t>(value);
}

CoronaRenderer::CoronaRenderer(SceneRenderer& scene) : scene_(scene) {
    // A device lost here leaves some or all states empty; reset_device creates them again.
    try {
        create_states();
    } catch (const DeviceLost&) {
    }
}

CoronaRenderer::~CoronaRenderer() = default;

void CoronaRenderer::create_states() {
    gfx::Device* device = scene_.device().get();
    if (device == nullptr) return;
    device->prepare(kProbeProgram);
    device->prepare(kReduceProgram);
    device->prepare(kElementProgram);
    // Colour is added to the target, while the source alpha is multiplied by zero and the target
    // keeps its own alpha.
    gfx::BlendDesc blend;
    blend.targets[0].enable = true;
    blend.targets[0].src_color = gfx::blend_one;
    blend.targets[0].dst_color = gfx::blend_one;
    blend.targets[0].src_alpha = gfx::blend_zero;
    blend.targets[0].dst_alpha = gfx::blend_one;
    blend_ = device->create_blend_state(blend, "Create corona blend state");
    raster_ = device->create_raster_state({}, "Create corona rasterizer state");
    // Less-equal lets a probe quad at depth 0 pass anywhere, while the quad at the light's depth
    // fails behind nearer scene geometry.
    probe_depth_ = device->create_depth_state({true, false, gfx::compare_less_equal},
                                              "Create corona probe depth state");
    corona_depth_ = device->create_depth_state({false, false, gfx::compare_always},
                                               "Create corona depth state");
    corona_sampler_ = device->create_sampler_state({gfx::filter_linear, true, 0.0f, false},
                                                   "Create corona sampler");
    element_sampler_ = device->create_sampler_state({gfx::filter_linear, false, 0.0f, false},
                                                    "Create corona element sampler");
}

// Stores the image and its entry before touching the device, so a key stays registered even if the
// device is lost; the upload then happens in reset_device. Setting a key again replaces both.
void CoronaRenderer::set_element_texture(std::int64_t key, const Texture& image,
                                         std::int32_t mode) {
    // The product is taken in 64 bits so that large dimensions cannot wrap and match a small
    // buffer; four bytes per pixel are required.
    if (image.width == 0 || image.height == 0 ||
        image.rgba.size() != std::uint64_t{image.width} * image.height * 4) {
        throw std::runtime_error(corona_error("invalid element texture image"));
    }
    Texture copy;
    copy.width = image.width;
    copy.height = image.height;
    copy.alpha = image.alpha;
    copy.rgba = image.rgba;
    element_images_[key] = std::move(copy);
    element_textures_[key] = {nullptr, image.width, image.height, mode};
    if (render_device_lost(scene_.device().get())) return;
    try {
        upload_element_texture(key);
    } catch (const DeviceLost&) {
    }
}

// Needs an image already stored under the key, as at() throws otherwise. Only the device handle of
// the entry changes, and DeviceLost passes to the caller.
void CoronaRenderer::upload_element_texture(std::int64_t key) {
    const Texture& image = element_images_.at(key);
    gfx::TextureDesc desc;
    desc.width = image.width;
    desc.height = image.height;
    desc.format = gfx::format_rgba8;
    desc.usage = gfx::usage_immutable;
    desc.bind = gfx::bind_sampled;
    const gfx::SubresourceData initial{image.rgba.data(), image.width * 4};
    element_textures_[key].texture =
        scene_.device()->create_texture(desc, &initial,
                                        {"Create corona texture", "Create render target view",
                                         "Create corona texture view", "Create depth view"});
}

// Keeps a one-row float texture with one texel per probe, and a staging copy of the same size. It
// only grows: 40 probes give a width of 40, and a later draw with 10 reuses it.
void CoronaRenderer::ensure_reduce_target(std::uint32_t probe_count) {
    if (reduce_target_ && read_back_ && reduce_width_ >= probe_count) return;
    const std::uint32_t width = std::max<std::uint32_t>(32, probe_count);
    gfx::Device& device = *scene_.device();
    gfx::TextureDesc desc;
    desc.width = width;
    desc.height = 1;
    desc.format = gfx::format_r32f;
    desc.usage = gfx::usage_default;
    desc.bind = gfx::bind_sampled | gfx::bind_render_target;
    reduce_target_.reset();
    read_back_.reset();
    // Zeroed until both textures exist, so a failure between the two creations cannot leave a
    // width that claims a usable target.
    reduce_width_ = 0;
    reduce_target_ =
        device.create_texture(desc, nullptr,
                              {"Create corona reduce target", "Create corona reduce target view",
                               "Create corona reduce view", "Create depth view"});
    // The rest of the description stays the same, because the copy in draw takes the whole texture
    // and needs equal size and format.
    desc.usage = gfx::usage_staging;
    desc.bind = 0;
    read_back_ =
        device.create_texture(desc, nullptr,
                              {"Create corona read-back texture", "Create render target view",
                               "Create shader resource view", "Create depth view"});
    reduce_width_ = width;
}

// Rebuilds what lives on the device. The command list goes first because it was recorded with
// pointers to the resources released next; states and textures follow once the old handles are
// gone. DeviceLost is not caught here, unlike in the constructor.
void CoronaRenderer::reset_device() {
    list_.commands.clear();
    list_.payload.clear();
    vertex_buffer_.reset();
    vertex_capacity_ = 0;
    blend_.reset();
    raster_.reset();
    probe_depth_.reset();
    corona_depth_.reset();
    corona_sampler_.reset();
    element_sampler_.reset();
    reduce_target_.reset();
    read_back_.reset();
    reduce_width_ = 0;
    // Size and mode stay in the entry; only the device handle is dropped, and the stored images
    // refill it below.
    for (auto& [key, entry] : element_textures_) entry.texture.reset();
    create_states();
    for (const auto& [key, image] : element_images_) upload_element_texture(key);
}

// Returns one record per call, in call order, even when nothing reaches the device. A bad value,
// such as more than nine elements or an unset texture, throws and abandons the whole draw, whereas
// a light out of range only gets a status.
std::vector<CoronaDrawn> CoronaRenderer::draw(const std::vector<CoronaSpriteCall>& calls,
                                              const CoronaCamera& camera,
                                              bool read_back_visibility) {
    const bool scaled = scene_.scaled_this_frame();
    const std::uint32_t d_pixels = scaled ? scene_.target_width() : scene_.width();
    const std::uint32_t e_pixels = scaled ? scene_.target_height() : scene_.height();
    gfx::Texture* colour_target = scaled ? scene_.scaled_scene_target() : scene_.back_buffer();
    const auto& view = scene_.view();
    const auto& projection = scene_.projection();
    const float p11 = projection[5];
    if (!(p11 > 0.0f))
        throw std::runtime_error(corona_error("the scene projection has no vertical scale"));
    const float d = static_cast<float>(d_pixels);
    const float e = static_cast<float>(e_pixels);
    // Half the screen width in units where half the height is 240: 640 by 480 gives 320, and 1920
    // by 1080 gives 426.67, whose whole part 426 sets the limits 1622 and 2474.
    const float f = d * 240.0f / e;
    const std::int32_t f_whole = console_word(f);
    const float f_trunc = static_cast<float>(f_whole);
    const std::int32_t left_limit = 2048 - f_whole;
    const std::int32_t right_limit = f_whole + 2048;

    std::vector<CoronaDrawn> records(calls.size());
    probes_.clear();
    probe_vertices_.clear();
    element_vertices_.clear();
    batches_.clear();
    std::vector<gfx::Texture*>& quad_textures = quad_textures_;
    quad_textures.clear();

    for (std::size_t k = 0; k < calls.size(); ++k) {
        const CoronaSpriteCall& call = calls[k];
        CoronaDrawn& record = records[k];
        if (call.element_count == 0) {
            record.status = "no elements";
            continue;
        }
        // The per-element arrays hold nine entries, so a larger count would index past them.
        if (call.element_count > 9)
            throw std::runtime_error(corona_error("more than nine elements"));

        std::array<float, 4> eye{};
        const std::array<float, 4> world = {call.position[0], call.position[1], call.position[2],
                                            1.0f};
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            // The position is a row vector multiplied from the left, so the translation sits in
            // view[12] to view[14].
            for (int i = 0; i < 4; ++i) sum += world[i] * view[i * 4 + j];
            eye[j] = sum;
        }
        std::array<float, 4> clip{};
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int i = 0; i < 4; ++i) sum += eye[i] * projection[i * 4 + j];
            clip[j] = sum;
        }
        const float w = clip[3];
        // Negated so that a NaN w is rejected here too, before the divisions by w.
        if (!(w >= camera.near_depth && w <= camera.far_depth)) {
            record.status = "clipped in depth";
            continue;
        }
        const float nx = clip[0] / w;
        const float ny = clip[1] / w;
        // A light may lie up to half a half-screen outside the view and still flare, since its
        // elements can reach back onto the screen.
        if (!(std::fabs(nx) <= 1.5f && std::fabs(ny) <= 1.5f)) {
            record.status = "clipped (1.5 squeeze)";
            continue;
        }
        float fog_factor = 1.0f;
        if (camera.fog && w >= camera.fog_start) {
            // The fog value is scaled so that 255 becomes 128, then capped at 128: a v of 64
            // halves the alpha, and zero or less drops the light.
            const float v = (camera.fog_term_y / w + camera.fog_term_x) * 0.5019608f;
            if (!(v > 0.0f)) {
                record.status = "fogged out";
                continue;
            }
            fog_factor = std::min(v, 128.0f) / 128.0f;
        }
        // Converts to fixed point with four fraction bits and then drops them. With f at 320, an
        // nx of 0.5 gives 2208; an ny of 0.5 gives 1936.
        const std::int32_t X = console_word((nx * f + 2048.0f) * 16.0f) >> 4;
        const std::int32_t Y = console_word((2048.0f - ny * 224.0f) * 16.0f) >> 4;
        const float distance_scale = w / (0.75f * p11);
        const float s = 80.0f / distance_scale;
        // The probe shrinks with distance: a distance_scale of 4 gives s = 20 and a half size of
        // 10. At 1 or nearer the cap of 40 applies.
        const std::int32_t Q = std::min(console_word(s / 2.0f), 40);
        // Shifts the probe square fully onto the screen: with f at 320 and Q at 40, an X of 1700
        // becomes 1768. The max keeps the upper bound from falling below the lower one, which
        // std::clamp requires.
        const std::int32_t cx =
            std::clamp(X, left_limit + Q, std::max(left_limit + Q, right_limit - Q));
        const std::int32_t cy = std::clamp(Y, 1824 + Q, std::max(1824 + Q, 2272 - Q));
        record.screen_x = X;
        record.screen_y = Y;
        record.probe_half_size = Q;
        record.fog_factor = fog_factor;
        const float depth = std::clamp(clip[2] / w, 0.0f, 1.0f);

        // Counts only lights that passed the tests above, so it can differ from k; the probe
        // stores k to find its record again.
        const auto probe_index = static_cast<float>(probes_.size());
        CoronaProbe probe{k, static_cast<std::uint32_t>(probe_vertices_.size()), X, Y, cx, cy, Q};
        probes_.push_back(probe);
        const auto fx = [f](std::int32_t screen) { return ndc_x(static_cast<float>(screen), f); };
        const auto fy = [](std::int32_t screen) { return ndc_y(static_cast<float>(screen)); };
        // Three quads per probe, 18 vertices in this order. The first covers the clamped square at
        // depth 0 with alpha 0.
        append_quad(probe_vertices_, fx(cx - Q), fy(cy - Q), fx(cx + Q), fy(cy + Q), 0.0f,
                    {0, 0, 0, 0}, {0, 0, 0, 0});
        // The second carries alpha 1 at the light's own depth and unclamped place, so the part of
        // the square that lies off the screen adds nothing to the clamped area.
        append_quad(probe_vertices_, fx(X - Q), fy(Y - Q), fx(X + Q), fy(Y + Q), depth,
                    {0, 0, 0, 1}, {0, 0, 0, 0});
        const float two_f = 2.0f * f;
        // Texture coordinates of the clamped square, one unit in from its edge, and a step of 1/32
        // of its inner width. With f at 320, cx at 2048 and Q at 40, s0 is 0.4390625 and ds about
        // 0.0038.
        const float s0 = static_cast<float>(cx - Q + 1 - 2048) / two_f + 0.5f;
        const float t0 = static_cast<float>(cy - Q + 1 - 2048) / 448.0f + 0.5f;
        const float ds = static_cast<float>(2 * Q - 2) / two_f / 32.0f;
        const float dt = static_cast<float>(2 * Q - 2) / 448.0f / 32.0f;
        // Fills the whole viewport, which the reduction pass narrows to a single texel.
        append_quad(probe_vertices_, -1.0f, 1.0f, 1.0f, -1.0f, 0.0f, {0, 0, 0, 0},
                    {s0, t0, ds, dt});

        const float dx = static_cast<float>(2048 - X) / f_trunc;
        const float dy = static_cast<float>(2048 - Y) / 224.0f;
        const float a = s * call.size_scale;
        // 56 against 80 makes the vertical scale 0.7 of the horizontal one in screen units.
        const float b = 56.0f / distance_scale * call.size_scale;
        const std::array<float, 4> parameters = {probe_index, 0.0f, 0.0f, 0.0f};
        for (std::uint32_t i = 0; i < call.element_count; ++i) {
            // The offset runs along the line through the centre. For X = 1888 and f_trunc = 320,
            // dx is 0.5: an offset of -320 lands on 2048, the centre, and a positive one moves
            // outwards.
            const std::int32_t ex = console_word(static_cast<float>(X) - call.offsets[i] * dx);
            const std::int32_t ey = console_word(static_cast<float>(Y) - call.offsets[i] * dy);
            const std::int32_t hw = console_word(call.sizes[i] * a);
            const std::int32_t hh = console_word(call.sizes[i] * b);
            const auto& c = call.colours[i];
            const std::int32_t R = console_word(c[0] * 128.0f);
            const std::int32_t G = console_word(c[1] * 128.0f);
            const std::int32_t B = console_word(c[2] * 128.0f);
            const std::int32_t A = console_word(fog_factor * c[3] * 128.0f);
            // The quad must fit wholly within 1 to 4095 on both axes; an element that crosses the
            // edge is dropped, not clipped.
            const bool inside = ex >= hw + 1 && ex <= 4095 - hw && ey >= hh + 1 && ey <= 4095 - hh;
            // The lookup is skipped for elements that draw nothing, so an unset texture throws
            // only where it would be used. The glare band needs the first texture even when its
            // own element is not drawn.
            const bool needs_texture =
                (inside && A > 0) || (i == 0 && call.glare && call.glare_band);
            ElementTexture* texture = nullptr;
            if (needs_texture) {
                const std::int64_t key = call.texture_keys[i];
                auto found = element_textures_.find(key);
                if (found == element_textures_.end()) {
                    throw std::runtime_error(
                        corona_error("element texture " + std::to_string(key) + " is not set"));
                }
                if (found->second.mode != 0) {
                    // The visibility is written into the texture's alpha
                    // (TCC by 003bba10), which only a PSMCT32 texture has:
                    // a palette texture (which a level may give its glows)
                    // has no such alpha, so what would draw with it is left
                    // out and the call says so.
                    ++record.elements_left_out;
                    record.left_out = "element texture " + std::to_string(key) + " is PSM " +
                                      std::to_string(found->second.mode) + ", not PSMCT32";
                } else {
                    texture = &found->second;
                }
            }
            // Keeps the low eight bits, so a colour of 2.0, which is 256 here, wraps to 0.
            const auto low = [](std::int32_t v) { return static_cast<float>(v & 0xFF); };
            if (inside && A > 0 && texture != nullptr) {
                append_quad(element_vertices_, fx(ex - hw), fy(ey - hh), fx(ex + hw), fy(ey + hh),
                            0.0f, {low(R), low(G), low(B), low(A)}, parameters);
                // One entry per six element vertices; the batching below derives vertex positions
                // from this list, so the two must grow together.
                quad_textures.push_back(texture->texture.get());
                ++record.elements_drawn;
            }
            if (i == 0 && call.glare) {
                // The distance from the centre, with 1 at the screen edge along an axis. The
                // fourth power falls off fast: 120 at the centre, 7 at half way.
                const float reach = 1.0f - std::sqrt(dx * dx + dy * dy);
                const float square = reach * reach;
                record.glare = console_word(square * square * 120.0f);
                if (call.glare_band && texture != nullptr) {
                    const std::array<float, 2> centre = {
                        static_cast<float>(texture->width / 2) / static_cast<float>(texture->width),
                        static_cast<float>(texture->height / 2) /
                            static_cast<float>(texture->height)};
                    // Spans the full screen in the flat colour of the texture's middle, with the
                    // glare value as its alpha.
                    append_quad(element_vertices_, fx(left_limit), 1.0f, fx(right_limit), -1.0f,
                                0.0f, {low(R), low(G), low(B), low(record.glare)}, parameters,
                                &centre);
                    quad_textures.push_back(texture->texture.get());
                    ++record.elements_drawn;
                }
            }
        }
    }
    for (std::size_t q = 0; q < quad_textures.size(); ++q) {
        // Only neighbouring quads are merged, which keeps the drawing order: textures A, A, B, A
        // give batches of 12, 6 and 6 vertices starting at 0, 12 and 18.
        if (!batches_.empty() && batches_.back().texture == quad_textures[q]) {
            batches_.back().count += 6;
        } else {
            batches_.push_back({static_cast<std::uint32_t>(q * 6), 6, quad_textures[q]});
        }
    }

    gfx::Device* device = scene_.device().get();
    // The records already hold positions and statuses, with visibility still at -1.
    if (probes_.empty() || render_device_lost(device)) return records;
    try {
        // Comes before recording, because the commands take the pointer of the target as it is
        // then.
        ensure_reduce_target(static_cast<std::uint32_t>(probes_.size()));
        const std::size_t vertex_count = probe_vertices_.size() + element_vertices_.size();
        const std::uint64_t bytes = vertex_count * sizeof(CoronaVertex);
        // The buffer only grows, starting at 3584 bytes, room for 64 vertices. The capacity is
        // zero while no buffer exists, so a failed creation is retried on the next draw.
        if (vertex_capacity_ < bytes) {
            vertex_buffer_.reset();
            vertex_capacity_ = 0;
            const std::uint64_t size = std::max<std::uint64_t>(3584, bytes);
            vertex_buffer_ = device->create_buffer({size, gfx::usage_dynamic, gfx::bind_vertex},
                                                   nullptr, "Create corona vertices");
            vertex_capacity_ = size;
        }
        // One upload of probe and element vertices: the element array follows.
        probe_vertices_.insert(probe_vertices_.end(), element_vertices_.begin(),
                               element_vertices_.end());
        device->update_buffer(*vertex_buffer_, probe_vertices_.data(), bytes,
                              "Map corona vertices");
        // probe_vertices_ now holds both kinds, so the probe count has to come from the total
        // taken before the insert.
        const auto probe_vertex_count =
            static_cast<std::uint32_t>(vertex_count - element_vertices_.size());

        list_.commands.clear();
        list_.payload.clear();
        gfx::record_set_vertex_buffer(list_, vertex_buffer_.get(), sizeof(CoronaVertex));
        gfx::record_set_raster(list_, raster_.get());
        gfx::Texture* frame_alpha = scene_.frame_alpha_target();
        if (frame_alpha == nullptr) {
            // Leaves no half-recorded list behind when throwing.
            list_.commands.clear();
            list_.payload.clear();
            throw std::runtime_error(corona_error("the scene has no frame-alpha target"));
        }
        gfx::Texture* const none[2] = {nullptr, nullptr};
        std::size_t start = 0;
        // Splits the probes into runs whose squares do not touch. Each run is drawn into the
        // shared frame-alpha target and reduced before the next run may overwrite it.
        while (start < probes_.size()) {
            std::size_t end = start + 1;
            for (; end < probes_.size(); ++end) {
                const CoronaProbe& j = probes_[end];
                bool clash = false;
                for (std::size_t qi = start; qi < end && !clash; ++qi) {
                    const CoronaProbe& q = probes_[qi];
                    // Two half sizes of 40 give 84, so squares 90 apart on one axis can share a
                    // run.
                    const std::int32_t h = std::abs(q.half_size) + std::abs(j.half_size) + 4;
                    // Tests both squares of the later probe against the earlier clamped one. The
                    // earlier unclamped square needs no test, since the later probe's alpha-0 quad
                    // is drawn after it.
                    clash = (std::abs(j.clamped_x - q.clamped_x) < h &&
                             std::abs(j.clamped_y - q.clamped_y) < h) ||
                            (std::abs(j.screen_x - q.clamped_x) < h &&
                             std::abs(j.screen_y - q.clamped_y) < h);
                }
                if (clash) break;
            }
            // The previous run's reduction left the frame-alpha target bound as a texture; it must
            // be released before it becomes a target again.
            gfx::record_set_textures(list_, 0, none);
            gfx::Texture* const alpha_target[1] = {frame_alpha};
            gfx::record_set_targets(list_, alpha_target, {}, scene_.depth_buffer());
            gfx::record_set_viewport(list_, 0.0f, 0.0f, d, e);
            gfx::record_set_blend(list_, nullptr);
            gfx::record_set_depth(list_, probe_depth_.get());
            gfx::record_set_program(list_, kProbeProgram);
            for (std::size_t p = start; p < end; ++p) {
                gfx::record_draw(list_, 12, probes_[p].first_vertex);
            }
            gfx::Texture* const reduce[1] = {reduce_target_.get()};
            gfx::record_set_targets(list_, reduce, {}, nullptr);
            gfx::record_set_depth(list_, corona_depth_.get());
            gfx::record_set_program(list_, kReduceProgram);
            gfx::record_set_sampler(list_, 0, corona_sampler_.get());
            gfx::record_set_textures(list_, 0, alpha_target);
            for (std::size_t p = start; p < end; ++p) {
                // One texel at column p, the same index the element vertices carry in their first
                // parameter.
                gfx::record_set_viewport(list_, static_cast<float>(p), 0.0f, 1.0f, 1.0f);
                gfx::record_draw(list_, 6, probes_[p].first_vertex + 12);
            }
            start = end;
        }
        gfx::record_set_textures(list_, 0, none);
        gfx::Texture* const colour[1] = {colour_target};
        // Also releases the reduction target, which the element pass reads as its second texture.
        gfx::record_set_targets(list_, colour, {}, nullptr);
        gfx::record_set_viewport(list_, 0.0f, 0.0f, d, e);
        gfx::record_set_blend(list_, blend_.get());
        gfx::record_set_depth(list_, corona_depth_.get());
        gfx::record_set_program(list_, kElementProgram);
        gfx::record_set_sampler(list_, 0, element_sampler_.get());
        for (const Batch& batch : batches_) {
            gfx::Texture* const bound[2] = {batch.texture, reduce_target_.get()};
            gfx::record_set_textures(list_, 0, bound);
            // Elements follow the probes in the shared buffer, so batch positions are shifted by
            // the probe vertex count.
            gfx::record_draw(list_, batch.count, probe_vertex_count + batch.first);
        }
        gfx::record_set_textures(list_, 0, none);
        gfx::record_set_blend(list_, nullptr);
        if (read_back_visibility) gfx::record_copy_texture(list_, *read_back_, *reduce_target_);
        device->execute(list_);
        if (read_back_visibility) {
            device->read_texture(
                *read_back_, 0,
                [&](const std::uint8_t* rows, std::uint32_t) {
                    for (std::size_t p = 0; p < probes_.size(); ++p) {
                        float value = 0.0f;
                        // Copied bytewise, as the row pointer promises no float alignment. The
                        // result goes to the record of the probe's call; rejected calls keep -1.
                        std::memcpy(&value, rows + p * sizeof(float), sizeof(float));
                        records[probes_[p].call].visibility = static_cast<std::int32_t>(value);
                    }
                },
                "Map corona read-back");
        }
    } catch (const DeviceLost&) {
        // The list may be partly recorded and some visibilities may already be filled in, so both
        // are reset; positions and statuses remain valid.
        list_.commands.clear();
        list_.payload.clear();
        for (CoronaDrawn& record : records) record.visibility = -1;
    }
    return records;
}

}  // namespace tovik
