/*
 * Decodes single gun parts from a model record and its HOG, and checks the chunks, the texture id
 * and the tests that depend on them. GunPartFixture builds a matching pair, with the .SKM member
 * 32 bytes into the HOG and the record's part 0 at LOD 0 pointing to it. The refusal cases then
 * change one side so that the two disagree. The last test varies programs and groups to pin down
 * how a part is classed as single-group, all-flare or plain.
 */
#include "gun_part_decode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "gun_part_fixture.h"

namespace tovik::gun_part_decode_test {
namespace {

using test::GunPartFixture;

// The texture id is stored as 0xFFF9 and comes back as -7, so the decoder reads it as a signed
// 16-bit number.
TEST(GunPartDecode, ReadsThePartsChunksAndTextureId) {
    GunPartFixture f(3);
    const GunPartMesh part = mods::decode_gun_part(f.model, f.hog, 0, 0);
    EXPECT_EQ(part.model.chunks.size(), 3u);
    EXPECT_EQ(part.chunks.size(), 3u);
    EXPECT_EQ(part.texture_slot, -7);

    // Nine chunks put the chunk start 32 bytes after the descriptors.
    GunPartFixture nine(9);
    // The member starts at 32 and nine chunks need 9 / 8 + 1 = 2 blocks of counts, so the chunks
    // start at 32 + 32 = 64. The value fits in the word's low byte, so one byte is enough to
    // compare.
    EXPECT_EQ(nine.model.bytes[0x2C0], 64);
    const GunPartMesh nine_part = mods::decode_gun_part(nine.model, nine.hog, 0, 0);
    EXPECT_EQ(nine_part.model.chunks.size(), 9u);
    EXPECT_EQ(nine_part.chunks.size(), 9u);
}

TEST(GunPartDecode, PartRecordsThatDoNotMatchTheHog) {
    struct Case {
        const char* what;
        std::function<void(GunPartFixture&)> change;
        std::string message;
    };
    // With three chunks the counts take bytes 32 to 47 and the chunks start at 48. So 64 is a
    // wrong start, a HOG cut to 36 bytes ends inside the counts, and one cut by 16 bytes ends
    // inside the chunks. The texture message gives its offset in decimal: 961 is 0x3C1.
    const std::vector<Case> cases = {
        {"no chunk start", [](GunPartFixture& f) { gun_store_u32(f.model, 0x2C0, 0); },
         "003855d0: the part has no chunks"},
        {"no chunk count", [](GunPartFixture& f) { gun_store_byte(f.model, 0x2C7, 0); },
         "003855d0: the part has no chunks"},
        {"start off", [](GunPartFixture& f) { gun_store_u32(f.model, 0x2C0, 64); },
         "003855d0: record +0 is not the chunk start after the descriptors (not ported)"},
        {"descriptors past", [](GunPartFixture& f) { f.hog.resize(36); },
         "003855d0: descriptors run past the HOG"},
        {"qwc", [](GunPartFixture& f) { gun_store_byte(f.model, 0x2C4, 1); },
         "003855d0: record +4 (the REF tag's QWC) differs from the chunk descriptors"},
        {"chunks past", [](GunPartFixture& f) { f.hog.resize(f.hog.size() - 16); },
         "003855d0: chunks run past the HOG"},
        {"texture byte", [](GunPartFixture& f) { gun_clear_written(f.model, 0x3C1, 1); },
         "003855d0: gun model byte +961 undefined"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, since `change` edits the record or the HOG in place.
        GunPartFixture f(3);
        c.change(f);
        EXPECT_EQ(test::error_of([&] { mods::decode_gun_part(f.model, f.hog, 0, 0); }), c.message)
            << c.what;
    }
    // Here the data is sound and only the arguments are out of range: part 8 and LOD 2 are the
    // first values past the limits.
    GunPartFixture f(3);
    EXPECT_EQ(test::error_of([&] { mods::decode_gun_part(f.model, f.hog, 8, 0); }),
              "003855d0: part outside 0..7");
    EXPECT_EQ(test::error_of([&] { mods::decode_gun_part(f.model, f.hog, 0, 2); }),
              "003855d0: LOD 2 outside 0..1 (the records +2c0 / +340)");
}

// Each chunk's group count and second word (its bone) come from the SKM
// groups, and the part's tests follow from them.
TEST(GunPartDecode, ChunkTestsOfADecodedPart) {
    using Spec = test::SkmChunkSpec;
    struct Case {
        const char* what;
        std::vector<Spec> chunks;
        // One pair per chunk: its number of groups, then whether its second word is set.
        std::vector<std::pair<std::uint32_t, bool>> groups_and_second_word;
        bool single_group;
        bool all_flare;
        bool plain;
    };
    // Bone address 133 is bone 0 and 140 is bone 1. A chunk outside the flare programs 12 and 14
    // has its second word set by two groups or by bone 1. A flare looks only at its first group,
    // so two_groups(12), which starts on bone 0, leaves it clear. A part is plain when no chunk
    // has the word set, and all-flare when every chunk runs a flare program. Program 24 fails the
    // single-group test even with one group.
    const std::vector<Case> cases = {
        {"one group on bone 0", {GunPartFixture::spec(8)}, {{1, false}}, true, false, true},
        {"one group on bone 1", {GunPartFixture::spec(10, 140)}, {{1, true}}, true, false, false},
        {"two groups", {GunPartFixture::two_groups(8)}, {{2, true}}, false, false, false},
        {"two groups of program 10", {GunPartFixture::two_groups(10)}, {{2, true}}, false, false,
         false},
        {"a blended program", {GunPartFixture::spec(24)}, {{1, false}}, false, false, true},
        {"flare on bone 0", {GunPartFixture::spec(12)}, {{1, false}}, true, true, true},
        {"flare whose first group is bone 1",
         {GunPartFixture::spec(14), GunPartFixture::spec(12, 140)},
         {{1, false}, {1, true}},
         true,
         true,
         false},
        {"flare of two groups, only the first (bone 0) tested", {GunPartFixture::two_groups(12)},
         {{2, false}}, true, true, true},
        {"a flare beside a plain chunk", {GunPartFixture::spec(8), GunPartFixture::spec(12)},
         {{1, false}, {1, false}}, true, false, true},
    };
    for (const Case& c : cases) {
        GunPartFixture f(c.chunks);
        const GunPartMesh part = mods::decode_gun_part(f.model, f.hog, 0, 0);
        // Ends the test on a wrong count, because the loop below indexes both lists by the same i.
        ASSERT_EQ(part.chunks.size(), c.groups_and_second_word.size()) << c.what;
        for (std::size_t i = 0; i < part.chunks.size(); ++i) {
            EXPECT_EQ(part.chunks[i].program, static_cast<std::int16_t>(c.chunks[i].program))
                << c.what;
            EXPECT_EQ(part.chunks[i].groups, c.groups_and_second_word[i].first) << c.what;
            EXPECT_EQ(part.chunks[i].second_word, c.groups_and_second_word[i].second) << c.what;
            // part.chunks and part.model.chunks run in parallel, and a quadword is 16 bytes.
            EXPECT_EQ(part.chunks[i].byte_count, 16 * part.model.chunks[i].quadwords) << c.what;
        }
        EXPECT_EQ(gun_parts_single_group(part), c.single_group) << c.what;
        EXPECT_EQ(gun_parts_all_flare(part), c.all_flare) << c.what;
        EXPECT_EQ(gun_parts_plain(part), c.plain) << c.what;
    }
    // A part with no chunks must not pass as all-flare, as a bare "every chunk" loop would let it.
    EXPECT_FALSE(gun_parts_all_flare(GunPartMesh{}));
}

}  // namespace
}  // namespace tovik::gun_part_decode_test
