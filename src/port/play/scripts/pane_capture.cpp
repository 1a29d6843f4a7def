/*
 * Rasterizes a window's world-space triangles into a small square RGBA image laid on the plane its
 * shards are cut from. The frame's two edge vectors become dual axes that map a world point to
 * texel coordinates, with a depth along the viewing direction, and each triangle is then filled
 * texel by texel with barycentric weights. A depth buffer keeps the surface nearest the viewer, so
 * the order of the triangles matters only between equal depths. All working state is local to the
 * call.
 */
#include "pane_capture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik::play {
namespace {

using Vec3 = std::array<float, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A corner on the plane: its (s, t) in texels and how far toward the
// viewing side it stands.
struct Placed {
    // x and y lie in 0 .. size on the picture and outside it for a corner off the pane. Depth
    // scales with the length of `toward`, so depths compare only within one frame.
    float x = 0.0f, y = 0.0f, depth = 0.0f;
};

// The texel of an image at (u, v), wrapped; false for an image whose texels
// do not fill it.
bool sample(const Texture& image, float u, float v, std::array<float, 4>& out) {
    const std::size_t w = image.width, h = image.height;
    if (w == 0 || h == 0 || image.rgba.size() < w * h * 4) return false;
    // Takes the fraction, so -0.25 becomes 0.75 and picks texel 3 of 4. For a tiny negative
    // coordinate the float fraction rounds to 1.0, which would index n itself; the min keeps it on
    // the last texel.
    const auto wrap = [](float c, std::size_t n) {
        const float f = c - std::floor(c);
        return std::min(static_cast<std::size_t>(f * static_cast<float>(n)), n - 1);
    };
    const std::size_t at = (wrap(v, h) * w + wrap(u, w)) * 4;
    for (std::size_t k = 0; k < 4; ++k) out[k] = static_cast<float>(image.rgba[at + k]) / 255.0f;
    return true;
}

// The image the scene draws for a texture: a mod's replacement when it has
// its texels.
const Texture* drawn_image(const Texture* texture) {
    // The result is borrowed: it points into the texture or its replacement, which must outlive
    // the use.
    if (texture == nullptr) return nullptr;
    if (texture->replacement && !texture->replacement->rgba.empty()) return texture->replacement.get();
    return texture;
}

std::uint8_t byte_of(float value) {
    const float clamped = std::clamp(value, 0.0f, 1.0f);
    return static_cast<std::uint8_t>(std::lround(clamped * 255.0f));
}

}  // namespace

std::optional<PanePicture> capture_pane_picture(const std::vector<PaneTriangle>& triangles,
                                                const PanePictureFrame& frame, std::uint32_t size) {
    if (size == 0 || size > 1024) return std::nullopt;
    const Vec3& across = frame.across;
    const Vec3& up = frame.up;
    const Vec3 normal = cross(across, up);
    // |across x up|^2: the plane's area term; (across, up, normal) solve a
    // point's (s, t) through the dual basis.
    const float area = dot(normal, normal);
    // Written as a negated comparison so that a NaN area is rejected along with a flat one, before
    // anything divides by it.
    if (!finite(frame.origin) || !finite(across) || !finite(up) || !finite(frame.toward) ||
        !(area > 1e-8f))
        return std::nullopt;
    // With across (2, 0, 0) and up (0, 3, 0) the normal is (0, 0, 6), the area term 36 and s_axis
    // (18, 0, 0): a point 1 along x gets s = 18 / 36 = 0.5, texel 64 of 128. The axes need not be
    // perpendicular or of unit length.
    const Vec3 s_axis = cross(up, normal);
    const Vec3 t_axis = cross(normal, across);
    const float scale = static_cast<float>(size);
    const auto place = [&](const Vec3& p) {
        const Vec3 d = sub(p, frame.origin);
        return Placed{dot(d, s_axis) / area * scale, dot(d, t_axis) / area * scale, dot(d, frame.toward)};
    };

    PanePicture picture;
    picture.image.width = size;
    picture.image.height = size;
    picture.image.alpha = true;
    picture.image.rgba.assign(std::size_t{size} * size * 4, 0);
    std::vector<float> nearest(std::size_t{size} * size, -std::numeric_limits<float>::infinity());

    for (const PaneTriangle& triangle : triangles) {
        std::array<Placed, 3> c;
        bool usable = true;
        for (std::size_t k = 0; k < 3; ++k) {
            if (!finite(triangle.corners[k].position)) usable = false;
            c[k] = place(triangle.corners[k].position);
        }
        // Twice the triangle's signed area on the plane; one seen edge on
        // covers nothing.
        const float twice = (c[1].x - c[0].x) * (c[2].y - c[0].y) - (c[2].x - c[0].x) * (c[1].y - c[0].y);
        // Either sign passes: dividing by the signed area makes the weights of inside points
        // positive for both windings, so back faces are drawn too.
        if (!usable || !std::isfinite(twice) || std::fabs(twice) < 1e-6f) continue;
        const float lo_x = std::min({c[0].x, c[1].x, c[2].x}), hi_x = std::max({c[0].x, c[1].x, c[2].x});
        const float lo_y = std::min({c[0].y, c[1].y, c[2].y}), hi_y = std::max({c[0].y, c[1].y, c[2].y});
        if (hi_x < 0.0f || hi_y < 0.0f || lo_x > scale || lo_y > scale) continue;
        // The range errs outward: corners from 10.2 to 12.7 give columns 9 to 13, and the weights
        // reject those whose centres lie outside.
        const auto first = [](float lo) { return static_cast<std::uint32_t>(std::max(0.0f, std::floor(lo - 0.5f))); };
        const auto last = [size](float hi) {
            return static_cast<std::uint32_t>(std::clamp(std::ceil(hi - 0.5f), 0.0f, static_cast<float>(size - 1)));
        };
        const Texture* image = drawn_image(triangle.texture);
        for (std::uint32_t row = first(lo_y); row <= last(hi_y); ++row) {
            for (std::uint32_t column = first(lo_x); column <= last(hi_x); ++column) {
                const float px = static_cast<float>(column) + 0.5f, py = static_cast<float>(row) + 0.5f;
                // Barycentric weights of the texel's centre, either winding.
                const float w0 = ((c[1].x - px) * (c[2].y - py) - (c[2].x - px) * (c[1].y - py)) / twice;
                const float w1 = ((c[2].x - px) * (c[0].y - py) - (c[0].x - px) * (c[2].y - py)) / twice;
                const float w2 = 1.0f - w0 - w1;
                // The slight slack lets both neighbours claim a texel centred on their shared
                // edge, so rounding leaves no clear seam between them.
                constexpr float kEdge = -1e-5f;
                if (w0 < kEdge || w1 < kEdge || w2 < kEdge) continue;
                const std::size_t texel = std::size_t{row} * size + column;
                const float depth = w0 * c[0].depth + w1 * c[1].depth + w2 * c[2].depth;
                if (depth <= nearest[texel]) continue;
                const PaneVertex& a = triangle.corners[0];
                const PaneVertex& b = triangle.corners[1];
                const PaneVertex& d = triangle.corners[2];
                std::array<float, 4> colour{};
                for (std::size_t k = 0; k < 4; ++k)
                    colour[k] = w0 * a.colour[k] + w1 * b.colour[k] + w2 * d.colour[k];
                std::array<float, 4> texture_texel{1.0f, 1.0f, 1.0f, 1.0f};
                if (image != nullptr &&
                    !sample(*image, w0 * a.u + w1 * b.u + w2 * d.u, w0 * a.v + w1 * b.v + w2 * d.v, texture_texel))
                    texture_texel = {1.0f, 1.0f, 1.0f, 1.0f};
                // Must run before the depth is stored: minus infinity marks a texel not yet drawn,
                // so an overdrawn texel counts once.
                if (nearest[texel] == -std::numeric_limits<float>::infinity()) ++picture.covered;
                nearest[texel] = depth;
                // The nearer surface replaces all four channels; nothing is blended, so a
                // translucent front hides what lies behind it.
                for (std::size_t k = 0; k < 4; ++k)
                    picture.image.rgba[texel * 4 + k] = byte_of(colour[k] * texture_texel[k]);
            }
        }
    }
    if (picture.covered == 0) return std::nullopt;
    return picture;
}

}  // namespace tovik::play
