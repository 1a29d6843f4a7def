/*
 * Turns RGBA8 pictures into BC1 or BC3 blocks and wraps finished level chains in a DDS file.
 * compress_bc cuts a level into 4x4 blocks and encodes each one separately, colour through a
 * principal axis fit with least squares refinement, and alpha through a choice of two palettes.
 * Both paths rest on fit functions that take a pair of endpoints, pick the nearest palette entry
 * for each texel and return the squared error, by which candidates are compared. write_dds does no
 * encoding: it checks the sizes of the levels it is given and joins them behind the header.
 */
#include "mod_tool_bc_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "bc_blocks.h"

namespace tovik::mod_tool {

namespace {

// Weight of c0 for each colour index; c1 takes 1 minus it.
constexpr std::array<float, 4> kC0Weight = {1.0f, 0.0f, 2.0f / 3.0f, 1.0f / 3.0f};

// Writes the low byte first by shifting, so the result does not depend on the host's byte order.
void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v & 0xFFu);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

// Overwrites four bytes in place and does not grow the vector, which must already reach at + 4.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Lays out the 8-byte colour part: c0, c1, then 2 bits per texel with texel 0 lowest. If texel 1
// alone has index 3, word is 3 << 2 = 12 and byte 4 becomes 0x0C.
void write_colour_part(std::uint8_t* out, const Bc1ColourFit& fit) {
    put_u16(out, fit.c0);
    put_u16(out + 2, fit.c1);
    std::uint32_t word = 0;
    for (int k = 0; k < 16; ++k) word |= std::uint32_t(fit.indices[k] & 3u) << (2 * k);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

}  // namespace

// The order of a0 and a1 matters: a0 > a1 selects the palette of eight steps, otherwise six values
// plus 0 and 255. Both must lie in 0..255, since the palette is built from them cast to bytes. On
// a tie the lowest index wins.
Bc3AlphaFit fit_bc3_alpha(const BlockAlphas& alphas, int a0, int a1) {
    Bc3AlphaFit fit;
    fit.a0 = a0;
    fit.a1 = a1;
    const auto palette =
        bc3_alpha_palette(static_cast<std::uint8_t>(a0), static_cast<std::uint8_t>(a1));
    for (int k = 0; k < 16; ++k) {
        int best = 0;
        int best_diff = std::abs(alphas[k] - palette[0]);
        for (int e = 1; e < 8; ++e) {
            const int diff = std::abs(alphas[k] - palette[e]);
            if (diff < best_diff) {
                best = e;
                best_diff = diff;
            }
        }
        fit.indices[k] = static_cast<std::uint8_t>(best);
        fit.error += std::int64_t(best_diff) * best_diff;
    }
    return fit;
}

void encode_bc3_alpha_block(std::span<std::uint8_t, 8> out, const BlockAlphas& alphas) {
    const auto [lo_it, hi_it] = std::minmax_element(alphas.begin(), alphas.end());
    const int lo = *lo_it;
    const int hi = *hi_it;
    Bc3AlphaFit fit;
    // Equal endpoints reproduce a uniform block exactly through index 0, with error 0.
    if (lo == hi) {
        fit = fit_bc3_alpha(alphas, lo, lo);
    } else {
        // hi goes first to select the eight-step palette, which spans the whole range of the
        // block.
        fit = fit_bc3_alpha(alphas, hi, lo);
        // Alphas 0, 100, 110 and 255 show the gain: eight steps over 0..255 lie about 36 apart, so
        // 100 lands near 109, while endpoints 100 and 110 in the six-value palette hit all four
        // exactly.
        if (lo == 0 || hi == 255) {
            // The six-value palette holds exact 0 and 255 beside the inner range.
            int g = 256;
            int h = -1;
            for (const int a : alphas) {
                if (a == 0 || a == 255) continue;
                g = std::min(g, a);
                h = std::max(h, a);
            }
            // g > h means no alpha lay strictly between 0 and 255. Endpoints 0, 0 then still offer
            // both extremes, so the block is exact. Otherwise g <= h keeps the six-value order.
            const Bc3AlphaFit second = g > h ? fit_bc3_alpha(alphas, 0, 0) : fit_bc3_alpha(alphas, g, h);
            if (second.error < fit.error) fit = second;
        }
    }
    out[0] = static_cast<std::uint8_t>(fit.a0);
    out[1] = static_cast<std::uint8_t>(fit.a1);
    std::uint64_t bits = 0;
    // Sixteen 3-bit indices make 48 bits, hence the 64-bit accumulator and the six bytes written
    // below.
    for (int k = 0; k < 16; ++k) bits |= std::uint64_t(fit.indices[k] & 7u) << (3 * k);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The clamps are needed because fitted endpoints can overshoot the byte range. Mid grey 128 gives
// 15.56, 31.62 and 15.56, rounded to 16, 32 and 16, which pack to 0x8410.
std::uint16_t pack_rgb565(float r, float g, float b) {
    r = std::clamp(r, 0.0f, 255.0f);
    g = std::clamp(g, 0.0f, 255.0f);
    b = std::clamp(b, 0.0f, 255.0f);
    const long r5 = std::clamp(std::lroundf(r * 31.0f / 255.0f), 0L, 31L);
    const long g6 = std::clamp(std::lroundf(g * 63.0f / 255.0f), 0L, 63L);
    const long b5 = std::clamp(std::lroundf(b * 31.0f / 255.0f), 0L, 31L);
    return static_cast<std::uint16_t>((r5 << 11) | (g6 << 5) | b5);
}

Bc1ColourFit fit_bc1_colours(const BlockColours& colours, std::uint16_t first,
                             std::uint16_t second) {
    Bc1ColourFit fit;
    // BC1 reads c0 > c1 as the four-colour mode, so the endpoints are sorted here and callers may
    // pass them in either order. The indices refer to the sorted pair.
    fit.c0 = std::max(first, second);
    fit.c1 = std::min(first, second);
    const auto palette = bc1_palette(fit.c0, fit.c1, true);
    // With equal endpoints only index 0 is tried: BC1 decoders may read that case as the
    // three-colour mode, where index 3 is black.
    const int entries = fit.c0 == fit.c1 ? 1 : 4;
    for (int k = 0; k < 16; ++k) {
        int best = 0;
        std::int64_t best_distance = std::numeric_limits<std::int64_t>::max();
        for (int e = 0; e < entries; ++e) {
            std::int64_t distance = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = colours[k][c] - palette[e][c];
                distance += std::int64_t(d) * d;
            }
            if (distance < best_distance) {
                best = e;
                best_distance = distance;
            }
        }
        fit.indices[k] = static_cast<std::uint8_t>(best);
        fit.error += best_distance;
    }
    return fit;
}

// Finds the line through the texels' colours along which they vary most, takes its two extremes as
// endpoints, then refines them while the error falls.
Bc1ColourFit encode_bc1_colour_block(const BlockColours& colours) {
    std::array<float, 3> mean{};
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 3; ++c) mean[c] += static_cast<float>(colours[k][c]) * 0.0625f;

    // Covariance sums (not divided by 16): rr, rg, rb, gg, gb, bb.
    float m[3][3] = {};
    for (int k = 0; k < 16; ++k) {
        float d[3];
        for (int c = 0; c < 3; ++c) d[c] = static_cast<float>(colours[k][c]) - mean[c];
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) m[i][j] += d[i] * d[j];
    }
    // Only the upper triangle was summed; the matrix is symmetric, so the rest is mirrored for the
    // multiplication below.
    m[1][0] = m[0][1];
    m[2][0] = m[0][2];
    m[2][1] = m[1][2];

    std::array<float, 3> v = {1.0f, 1.0f, 1.0f};
    // Power iteration: repeated multiplication by the matrix turns v towards the direction of
    // greatest variance, and dividing by the largest component keeps it in range. A uniform block
    // has all sums zero, so the loop stops at once with v unchanged and both endpoints become the
    // mean.
    for (int round = 0; round < 8; ++round) {
        std::array<float, 3> u{};
        for (int i = 0; i < 3; ++i) u[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
        const float largest = std::max({std::fabs(u[0]), std::fabs(u[1]), std::fabs(u[2])});
        if (largest < 1e-6f) break;
        for (int i = 0; i < 3; ++i) v[i] = u[i] / largest;
    }

    float tmin = std::numeric_limits<float>::max();
    float tmax = std::numeric_limits<float>::lowest();
    for (int k = 0; k < 16; ++k) {
        float t = 0.0f;
        for (int c = 0; c < 3; ++c) t += (static_cast<float>(colours[k][c]) - mean[c]) * v[c];
        tmin = std::min(tmin, t);
        tmax = std::max(tmax, t);
    }
    // v is not of unit length, so the projections are divided by its squared length. That is at
    // least 1, because v starts as all ones and later has a component of magnitude 1.
    const float length2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    std::array<float, 3> low{}, high{};
    for (int c = 0; c < 3; ++c) {
        low[c] = mean[c] + v[c] * tmin / length2;
        high[c] = mean[c] + v[c] * tmax / length2;
    }
    Bc1ColourFit fit = fit_bc1_colours(colours, pack_rgb565(high[0], high[1], high[2]),
                                       pack_rgb565(low[0], low[1], low[2]));

    // Each round keeps the indices and solves for the two endpoints that minimise the squared
    // error. An exact block or one with equal endpoints has nothing to gain.
    for (int round = 0; round < 2 && fit.error > 0 && fit.c0 != fit.c1; ++round) {
        float a = 0.0f, b = 0.0f, c = 0.0f;
        std::array<float, 3> p{}, q{};
        for (int k = 0; k < 16; ++k) {
            const float w = kC0Weight[fit.indices[k]];
            const float w1 = 1.0f - w;
            a += w * w;
            b += w1 * w1;
            c += w * w1;
            for (int ch = 0; ch < 3; ++ch) {
                p[ch] += w * static_cast<float>(colours[k][ch]);
                q[ch] += w1 * static_cast<float>(colours[k][ch]);
            }
        }
        const float det = b * a - c * c;
        // The two equations do not determine both endpoints when the texels share one weight: with
        // index 0 throughout, a is 16, b and c are 0, and det is 0.
        if (std::fabs(det) < 1e-6f) break;
        std::array<float, 3> x{}, y{};
        for (int ch = 0; ch < 3; ++ch) {
            x[ch] = (p[ch] * b - q[ch] * c) / det;
            y[ch] = (q[ch] * a - p[ch] * c) / det;
        }
        const Bc1ColourFit next = fit_bc1_colours(colours, pack_rgb565(x[0], x[1], x[2]),
                                                  pack_rgb565(y[0], y[1], y[2]));
        // Rounding to 565 can undo the gain, so a result that is no better is dropped and the last
        // fit stands.
        if (next.error >= fit.error) break;
        fit = next;
    }
    return fit;
}

std::vector<std::uint8_t> compress_bc(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                      std::uint32_t height, std::uint32_t block_bytes) {
    check_bc_block_size(block_bytes);
    // The product is taken in 64 bits so that large dimensions cannot wrap and match a small
    // buffer.
    if (width == 0 || height == 0 || pixels.size() != std::uint64_t(width) * height * 4)
        throw std::runtime_error("Block compression: the image is not width * height RGBA8 texels");
    std::vector<std::uint8_t> out(bc_level_size(width, height, block_bytes), 0);
    const std::uint32_t blocks_x = (width + 3) / 4;
    const std::uint32_t blocks_y = (height + 3) / 4;
    std::uint8_t* block = out.data();
    for (std::uint32_t by = 0; by < blocks_y; ++by) {
        for (std::uint32_t bx = 0; bx < blocks_x; ++bx, block += block_bytes) {
            BlockAlphas alphas{};
            BlockColours colours{};
            for (std::uint32_t k = 0; k < 16; ++k) {
                // Blocks reaching past the edge repeat the last column or row. At width 5 the
                // second block asks for columns 4 to 7 and gets column 4 each time.
                const std::uint32_t x = std::min(bx * 4 + k % 4, width - 1);
                const std::uint32_t y = std::min(by * 4 + k / 4, height - 1);
                const std::uint8_t* texel = pixels.data() + (std::size_t(y) * width + x) * 4;
                colours[k] = {texel[0], texel[1], texel[2]};
                alphas[k] = texel[3];
            }
            if (block_bytes == 16) encode_bc3_alpha_block(std::span<std::uint8_t, 8>(block, 8), alphas);
            // The colour part fills the last 8 bytes: offset 0 in a BC1 block, 8 in a BC3 block
            // after the alpha part. For BC1 the gathered alphas go unused.
            write_colour_part(block + block_bytes - 8, encode_bc1_colour_block(colours));
        }
    }
    return out;
}

std::vector<std::uint8_t> write_dds(const BlockTexture& texture) {
    if (texture.block_bytes != 8 && texture.block_bytes != 16)
        throw std::runtime_error("A DDS holds BC1 (8) or BC3 (16) blocks");
    if (texture.width == 0 || texture.height == 0 || texture.levels.empty())
        throw std::runtime_error("Invalid image for DDS");
    std::uint64_t total = 128;
    for (std::size_t i = 0; i < texture.levels.size(); ++i) {
        // Each level halves the one before, rounding down but not below 1. The test on i avoids
        // shifting a 32-bit value by 32 or more, which is undefined.
        const std::uint32_t w = i < 32 ? std::max<std::uint32_t>(texture.width >> i, 1) : 1;
        const std::uint32_t h = i < 32 ? std::max<std::uint32_t>(texture.height >> i, 1) : 1;
        if (texture.levels[i].size() != bc_level_size(w, h, texture.block_bytes))
            throw std::runtime_error("DDS level size mismatch");
        total += texture.levels[i].size();
    }
    // The 128 bytes are the 4-byte magic and the 124-byte header; fields not set below stay zero.
    // An 8x8 BC1 chain of four levels adds 32 + 8 + 8 + 8 bytes, 184 in all.
    std::vector<std::uint8_t> out(128, 0);
    out.reserve(total);
    out[0] = 'D';
    out[1] = 'D';
    out[2] = 'S';
    out[3] = ' ';
    put_u32(out, 4, 124);
    put_u32(out, 8, 0x000A1007u);
    put_u32(out, 12, texture.height);
    put_u32(out, 16, texture.width);
    put_u32(out, 20,
            static_cast<std::uint32_t>(bc_level_size(texture.width, texture.height, texture.block_bytes)));
    put_u32(out, 28, static_cast<std::uint32_t>(texture.levels.size()));
    put_u32(out, 76, 32);
    put_u32(out, 80, 4);
    const char* fourcc = texture.block_bytes == 8 ? "DXT1" : "DXT5";
    for (int i = 0; i < 4; ++i) out[84 + i] = static_cast<std::uint8_t>(fourcc[i]);
    put_u32(out, 108, texture.levels.size() > 1 ? 0x401008u : 0x1000u);
    for (const auto& level : texture.levels) out.insert(out.end(), level.begin(), level.end());
    return out;
}

}  // namespace tovik::mod_tool
