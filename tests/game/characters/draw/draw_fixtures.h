#pragma once
// Fixtures of the character drawing tests: TDX files, a disc image made by
// xorriso and the disc host filled over it, counting the texture decodes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character_mesh_host.h"
#include "disc_test_support.h"
#include "iso_fixture.h"
#include "tdx_texture.h"

namespace tovik::draw_test {

using Bytes = std::vector<std::uint8_t>;

// A 16 x 16 true-colour TDX whose texel t is (t + seed, 3 (t + seed), 200, 0x40).
Bytes texture_file(std::uint8_t seed);

// TDX files are at least 8 texels on a side; the test host decodes this
// stand-in (a tag and four bytes) into a 1 x 1 image of that pixel.
Bytes one_pixel_file(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

// A disc image made by xorriso from the files, opened, with a host over it
// whose decoder counts its calls.
struct DrawDisc {
    disc_test::TempDir dir;
    std::unique_ptr<disc_test::OpenImage> opened;
    CharacterMeshHost host;
    std::shared_ptr<int> decodes = std::make_shared<int>(0);
    std::string printed;
};
std::unique_ptr<DrawDisc> make_disc(const std::vector<disc_test::FixtureFile>& files);

// The host's decoder alone: TDX files and the one-pixel stand-in.
Texture decode_test_texture(const std::vector<std::uint8_t>& bytes);

}  // namespace tovik::draw_test

#define TOVIK_NEED_DISC_TOOLS()                     \
    if (!::tovik::disc_test::iso_tools_available()) \
    GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image fixtures"
