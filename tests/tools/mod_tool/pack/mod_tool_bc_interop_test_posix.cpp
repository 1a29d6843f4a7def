// The encoder's blocks against outside readers: libsquish decompresses them to
// exactly what the game's decoder shows, PIL and ImageMagick open the DDS
// files, and the fit is no worse than libsquish's own range fit.

#include <gtest/gtest.h>

#include <squish.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bc_blocks.h"
#include "interop_support.h"
#include "mod_tool_bc_encoder.h"

namespace mod_tool_bc_interop_test {

using namespace tovik::mod_tool;
using tovik::test::Bytes;
namespace test = tovik::test;

// A photograph-like picture: smooth gradients, edges and grain, with an
// alpha ramp and fully clear and opaque areas.
Bytes photo(std::uint32_t w, std::uint32_t h, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> grain(0.0f, 6.0f);
    Bytes px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const bool edge = (x / 13 + y / 11) % 3 == 0;
            const float base[3] = {40 + 180 * fx, 60 + 120 * std::sin(6.0f * fy) * fx + 60,
                                   edge ? 200.0f : 30 + 90 * fy};
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(std::clamp(base[c] + grain(rng), 0.0f, 255.0f));
            p[3] = x < w / 4 ? 0 : x > 3 * w / 4 ? 255 : std::uint8_t(255 * fy);
        }
    return px;
}

double rmse(const Bytes& a, const Bytes& b, bool with_alpha) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3 && !with_alpha) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++n;
    }
    return std::sqrt(sum / double(n));
}

TEST(BcInterop, SquishDecodesTheBlocksAsTheGameDoesAndTheFitIsNoWorseThanRangeFit) {
    struct Case {
        std::uint32_t w, h, block_bytes;
        int flags;
    };
    for (const Case c : {Case{64, 48, 8, squish::kDxt1}, Case{37, 29, 16, squish::kDxt5},
                         Case{256, 256, 8, squish::kDxt1}, Case{256, 256, 16, squish::kDxt5}}) {
        const Bytes px = photo(c.w, c.h, c.w + c.block_bytes);
        const Bytes blocks = compress_bc(px, c.w, c.h, c.block_bytes);
        const Bytes ours = tovik::decode_bc_texture(blocks, c.w, c.h, c.block_bytes);
        Bytes peer(px.size());
        squish::DecompressImage(peer.data(), int(c.w), int(c.h), blocks.data(), c.flags);
        EXPECT_EQ(peer, ours) << c.w << "x" << c.h << " " << c.block_bytes;

        Bytes range_blocks(squish::GetStorageRequirements(int(c.w), int(c.h), c.flags));
        squish::CompressImage(px.data(), int(c.w), int(c.h), range_blocks.data(),
                              c.flags | squish::kColourRangeFit);
        Bytes range(px.size());
        squish::DecompressImage(range.data(), int(c.w), int(c.h), range_blocks.data(), c.flags);
        // BC1 of transparent texels: squish's range fit spends entries on
        // punch-through alpha, so both are judged on colour only there.
        const bool alpha = c.block_bytes == 16;
        EXPECT_LE(rmse(px, ours, alpha), rmse(px, range, alpha)) << c.w << "x" << c.h;
    }
}

TEST(BcInterop, DdsFilesOpenInPilAndImageMagick) {
    test::InteropTempDir dir("mod_tool_dds");
    const std::string py = test::python_with_pil();
    ASSERT_FALSE(py.empty()) << "no python3 with PIL on the PATH";
    for (const std::uint32_t block_bytes : {8u, 16u}) {
        const std::uint32_t w = 24, h = 16;
        const Bytes px = photo(w, h, block_bytes);
        BlockTexture t{w, h, block_bytes, {}};
        for (std::uint32_t lw = w, lh = h, i = 0; i < 3; ++i, lw /= 2, lh /= 2) {
            // Each level from its own box-filtered picture is not needed here:
            // any pixels of the right size make a valid chain.
            t.levels.push_back(compress_bc(photo(lw, lh, i), lw, lh, block_bytes));
        }
        t.levels[0] = compress_bc(px, w, h, block_bytes);
        const auto path = dir / ("t" + std::to_string(block_bytes) + ".dds");
        test::write_file(path, write_dds(t));
        const Bytes want = tovik::decode_bc_texture(t.levels[0], w, h, block_bytes);

        const auto pil = test::run_command(
            py +
            " -c \"import sys; from PIL import Image; im=Image.open(sys.argv[1]); "
            "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush(); "
            "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\" " +
            test::quoted(path));
        ASSERT_EQ(pil.status, 0) << pil.output;
        const std::string head = std::to_string(w) + " " + std::to_string(h) + "\n";
        ASSERT_EQ(pil.output.substr(0, head.size()), head);
        const Bytes shown(pil.output.begin() + std::ptrdiff_t(head.size()), pil.output.end());
        EXPECT_EQ(shown, want) << block_bytes;

        const auto id = test::run_command("identify -format '%w %h %m ' " + test::quoted(path) + " 2>&1");
        EXPECT_EQ(id.status, 0) << id.output;
        EXPECT_EQ(id.output.substr(0, 10), "24 16 DDS ") << id.output;
        const auto im = test::run_command("convert " + test::quoted(path) + "[0] -depth 8 rgba:- 2>/dev/null");
        ASSERT_EQ(im.status, 0);
        ASSERT_EQ(im.output.size(), want.size());
        int worst = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(int(std::uint8_t(im.output[i])) - int(want[i])));
        // ImageMagick widens and blends the end points in its own rounding.
        EXPECT_LE(worst, 8) << block_bytes;
    }
}

}  // namespace mod_tool_bc_interop_test
