#include "effect_texture_lookups.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "disc_image.h"
#include "iso_fixture.h"
#include "temp_dir.h"

namespace effect_texture_lookups_test {

using tovik::play::specfx_texture_handle;
using tovik::play::tdx_header_u16;

// A TDX member whose header says width, height and frames; `size` bytes.
std::vector<std::uint8_t> tdx_member(std::uint16_t width, std::uint16_t height,
                                     std::uint16_t frames, std::size_t size = 64) {
    std::vector<std::uint8_t> bytes(size, 0xEE);
    const auto put = [&bytes](std::size_t at, std::uint16_t value) {
        if (at + 1 >= bytes.size()) return;
        bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    put(4, width);
    put(6, height);
    put(34, frames);
    return bytes;
}

// SPECFX.HOG on a disc xorriso made: upper-case members, one listed in
// lower case, and names with digits and an underscore.
struct SpecfxDisc {
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    std::set<std::string> members;

    SpecfxDisc() {
        open = std::make_unique<tovik::disc_test::OpenImage>(tovik::disc_test::make_iso(
            dir.path(), "specfx",
            {{"GAMEDATA/COMMON/SPECFX.HOG",
              tovik::disc_test::make_hog({{"CORONA1.TDX", tdx_member(16, 8, 1)},
                                          {"FLARE0.TDX", tdx_member(32, 32, 4)},
                                          {"lower.tdx", tdx_member(8, 8, 1)},
                                          {"BLOOD_01.TDX", tdx_member(4, 4, 2)}})}}));
        const std::vector<std::string> index =
            open->image.hog_index({"GAMEDATA", "COMMON", "SPECFX.HOG"});
        members = std::set<std::string>(index.begin(), index.end());
    }
};

TEST(EffectTextureLookups, NamesMatchSpecfxMembersExactlyAfterUpperCasing) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SpecfxDisc disc;
    ASSERT_EQ(disc.members.size(), 4u);
    // The archive's names are printable ASCII; a set holding a byte above
    // 127 shows that such bytes are compared and stored as they are.
    disc.members.insert(std::string("A_\xE9") + "1.TDX");
    std::vector<std::string> textures = {"EARLIER.TDX"};
    const auto handle = specfx_texture_handle(textures, disc.members);
    struct Case {
        std::string name;
        std::int32_t handle;
    };
    const std::vector<Case> cases = {
        {"Corona1.tdx", 1},
        // Asked again: a second entry, not the first one found.
        {"CORONA1.TDX", 2},
        {"blood_01.tdx", 3},
        // Only a to z change: the byte above 127 keeps its value.
        {std::string("a_\xE9") + "1.tdx", 4},
        // The archive lists this one in lower case: the upper-cased name
        // cannot match it.
        {"lower.tdx", -1},
        {"LOWER.TDX", -1},
        {"missing.tdx", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = textures.size();
        EXPECT_EQ(handle(c.name), c.handle);
        if (c.handle < 0) {
            EXPECT_EQ(textures.size(), before);
            continue;
        }
        ASSERT_EQ(textures.size(), before + 1);
        EXPECT_EQ(static_cast<std::size_t>(c.handle), before);
    }
    EXPECT_EQ(textures, (std::vector<std::string>{"EARLIER.TDX", "CORONA1.TDX", "CORONA1.TDX",
                                                  "BLOOD_01.TDX",
                                                  std::string("A_\xE9") + "1.TDX"}));
}

TEST(EffectTextureLookups, HeaderFieldsAreLittleEndianWordsOfTheMember) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    SpecfxDisc disc;
    const std::vector<std::uint8_t> flare =
        disc.open->image.read_hog_member({"GAMEDATA", "COMMON", "SPECFX.HOG"}, "FLARE0.TDX");
    EXPECT_EQ(tdx_header_u16(flare, 4), 32u);
    EXPECT_EQ(tdx_header_u16(flare, 6), 32u);
    EXPECT_EQ(tdx_header_u16(flare, 34), 4u);

    std::vector<std::uint8_t> bytes(36, 0);
    bytes[4] = 0x34;
    bytes[5] = 0x12;
    bytes[34] = 0xFF;
    bytes[35] = 0x80;
    EXPECT_EQ(tdx_header_u16(bytes, 4), 0x1234u);
    // Offset 34 of a 36-byte member reads its last two bytes.
    EXPECT_EQ(tdx_header_u16(bytes, 34), 0x80FFu);
}

}  // namespace effect_texture_lookups_test
