/*
 * Turns sprite batches in sixteenth-pixel units into clip-space triangles. build_particle_vertices
 * walks the batches twice: the first pass checks each batch and reserves its vertex range, the
 * second writes the vertices in the same order. Plain and heat-haze sprites go to separate arrays,
 * so a run's first vertex counts within the array of its own kind, while the runs keep the order
 * of the batches. A failed check throws with the list partly rebuilt, so it must be built again
 * before it is drawn.
 */
#include "particle_draw_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace tovik {
namespace {

// Depth is an integer on a 24-bit scale: 8388608 becomes 0.5.
constexpr float kDepthScale = 1.0f / 16777216.0f;
// A channel of 128 becomes 1.0 and 255 about 1.99; nothing is clamped here.
constexpr float kColourScale = 1.0f / 128.0f;

struct Corners {
    float x0, y0, x1, y1, z;
    float u0, v0, u1, v1;
    float colour[4];
};

// With a width of 640, x = 5120 is pixel 320 and lands at clip x 0. Rows count downwards but clip
// y upwards, so y is turned over: row 0 becomes +1.
Corners corners_of(const particle::ParticleSprite& s, float width, float height) {
    Corners c{};
    c.x0 = static_cast<float>(s.xy0[0]) / 16.0f / width * 2.0f - 1.0f;
    c.x1 = static_cast<float>(s.xy1[0]) / 16.0f / width * 2.0f - 1.0f;
    c.y0 = 1.0f - static_cast<float>(s.xy0[1]) / 16.0f / height * 2.0f;
    c.y1 = 1.0f - static_cast<float>(s.xy1[1]) / 16.0f / height * 2.0f;
    c.z = static_cast<float>(static_cast<std::uint32_t>(s.z1)) * kDepthScale;
    c.u0 = s.stq0[0] / s.stq0[2];
    c.v0 = s.stq0[1] / s.stq0[2];
    c.u1 = s.stq1[0] / s.stq1[2];
    c.v1 = s.stq1[1] / s.stq1[2];
    for (int i = 0; i < 4; ++i) c.colour[i] = static_cast<float>(s.colour[i]) * kColourScale;
    return c;
}

// The two triangles of a sprite, as corner pairs (0 first, 1 second).
constexpr int kCornerX[6] = {0, 1, 0, 0, 1, 1};
// Read together with kCornerX, the corners are (0,0) (1,0) (0,1), then (0,1) (1,0) (1,1).
constexpr int kCornerY[6] = {0, 0, 1, 1, 0, 1};

// The six corners of a sprite's two triangles; heat-haze vertices carry the
// ScreenFxBuf coordinates after the texture's.
template <bool kHaze>
float* write_sprite(float* out, const particle::ParticleSprite& s, float width, float height) {
    // Writes 54 floats for a plain sprite or 66 for heat haze and returns the position after them,
    // where the next sprite of that kind goes.
    const Corners c = corners_of(s, width, height);
    const float x[2] = {c.x0, c.x1};
    const float y[2] = {c.y0, c.y1};
    const float u[2] = {c.u0, c.u1};
    const float v[2] = {c.v0, c.v1};
    for (int k = 0; k < 6; ++k) {
        *out++ = x[kCornerX[k]];
        *out++ = y[kCornerY[k]];
        *out++ = c.z;
        *out++ = u[kCornerX[k]];
        *out++ = v[kCornerY[k]];
        if constexpr (kHaze) {
            *out++ = kCornerX[k] == 0 ? s.uv0[0] : s.uv1[0];
            *out++ = kCornerY[k] == 0 ? s.uv0[1] : s.uv1[1];
        }
        for (int i = 0; i < 4; ++i) *out++ = c.colour[i];
    }
    return out;
}

// The smaller edge is taken because a sprite may be mirrored, then rounded down; upper_pixel
// rounds the larger edge up. Edges 24 and 40 (1.5 and 2.5 pixels) give 1 and 3, so partly covered
// pixels are included.
std::uint32_t lower_pixel(std::int32_t a, std::int32_t b, float limit) {
    return static_cast<std::uint32_t>(
        std::clamp(static_cast<float>(std::min(a, b)) * 0.0625f, 0.0f, limit));
}

std::uint32_t upper_pixel(std::int32_t a, std::int32_t b, float limit) {
    return static_cast<std::uint32_t>(
        std::ceil(std::clamp(static_cast<float>(std::max(a, b)) * 0.0625f, 0.0f, limit)));
}

HazeCopyBox copy_box_of(const particle::ParticleSprite& s, float width, float height) {
    HazeCopyBox box;
    box.left = lower_pixel(s.xy0[0], s.xy1[0], width);
    box.top = lower_pixel(s.xy0[1], s.xy1[1], height);
    // A sprite wholly off the target clamps to an empty box, which the renderer skips.
    box.right = std::max(box.left, upper_pixel(s.xy0[0], s.xy1[0], width));
    box.bottom = std::max(box.top, upper_pixel(s.xy0[1], s.xy1[1], height));
    return box;
}

}  // namespace

std::int32_t particle_blend_index(std::uint64_t alpha_1) {
    // The whole 64-bit value must match. The results index the blend table that
    // ParticleRenderer::create_states fills, so both must keep the same order; 4 is outside that
    // table and selects the shatter blend.
    switch (alpha_1) {
        case 0x8000000044: return 0;
        case 0x8000000068: return 1;
        case 0x8000000048: return 2;
        case 0x8000000046: return 3;
        case 0x8000000042: return 4;
        default: break;
    }
    char message[96];
    std::snprintf(message, sizeof message, "particle draw: RQ ALPHA_1 %016llx (def+d0) is not hosted",
                  static_cast<unsigned long long>(alpha_1));
    throw std::runtime_error(message);
}

void build_particle_vertices(const std::vector<particle::ParticleSpriteBatch>& batches,
                             const ParticleTextureLookup& lookup, bool screen_fx_ready,
                             bool frame_copy_ready, float width, float height,
                             ParticleDrawList& list) {
    list.runs.clear();
    list.runs.reserve(batches.size());
    // First every batch is checked and its run placed, so that a batch the
    // renderer cannot draw fails before anything is written; then the
    // vertices go straight into storage sized once (kept from frame to
    // frame, so a steady frame neither allocates nor clears).
    std::size_t plain = 0;
    std::size_t haze = 0;
    for (const auto& batch : batches) {
        const bool is_haze = batch.program == particle::kHeatHazeProgram;
        const std::int32_t blend = is_haze ? kHeatHazeBlend : particle_blend_index(batch.blend);
        gfx::Texture* texture = lookup ? lookup(batch.definition) : nullptr;
        if (texture == nullptr) {
            throw std::runtime_error(is_haze
                                         ? "heat-haze draw: no texture for the batch's definition"
                                         : "particle draw: no texture for the batch's definition");
        }
        if (is_haze && !screen_fx_ready) {
            throw std::runtime_error("heat-haze draw: ScreenFxBuf (0037bd40) was not copied");
        }
        if (is_haze && !frame_copy_ready) {
            throw std::runtime_error("heat-haze draw: no frame copy for Cd (0037bd40)");
        }
        std::size_t& sprites = is_haze ? haze : plain;
        // An empty batch gets no run, though it has still passed the checks above. Plain batches
        // of 2 and 3 sprites give runs (0, 12) and (12, 18).
        if (!batch.sprites.empty()) {
            list.runs.push_back({static_cast<std::int32_t>(sprites * 6),
                                 static_cast<std::int32_t>(batch.sprites.size() * 6), texture,
                                 blend});
        }
        sprites += batch.sprites.size();
    }
    list.particle_vertices.resize(plain * 6 * kParticleVertexFloats);
    list.heat_haze_vertices.resize(haze * 6 * kHeatHazeVertexFloats);
    list.copy_boxes.resize(haze);

    float* plain_out = list.particle_vertices.data();
    float* haze_out = list.heat_haze_vertices.data();
    HazeCopyBox* box = list.copy_boxes.data();
    // This order must match the first pass, or the runs would point at other batches' vertices.
    // Box n belongs to heat-haze vertices 6n to 6n + 5.
    for (const auto& batch : batches) {
        if (batch.program == particle::kHeatHazeProgram) {
            for (const auto& sprite : batch.sprites) {
                *box++ = copy_box_of(sprite, width, height);
                haze_out = write_sprite<true>(haze_out, sprite, width, height);
            }
        } else {
            for (const auto& sprite : batch.sprites) {
                plain_out = write_sprite<false>(plain_out, sprite, width, height);
            }
        }
    }
}

}  // namespace tovik
