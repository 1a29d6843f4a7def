/*
 * Builds small gun HOGs in memory, loads them into a freshly initialised model record and checks
 * the record's bytes, along with the calls made to a recording texture host. A load test makes the
 * HOG, keeps it in a local, calls fresh() and then passes a view to read_gun_hog. Expected mesh
 * offsets come from read_gun_hog_members on the same bytes, so they follow the fixture's layout.
 * Refused input is compared by its exact message. Some tests skip the full load and call the
 * descriptor builder, the member table reader or the zero test directly.
 */
#include "gun_hog_loader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <map>

#include "error_text.h"
#include "gun_hog_fixture.h"

namespace gun_hog_loader_test {

using tovik::GunModel;
using tovik::test::error_of;
using tovik::test::text_bytes;

// These four lines stand before the part list. After them the lines go in pairs, part name then
// texture name, until an empty line; a text that stops without that empty line is refused.
constexpr char kHeader[] = "HDR\r\nHDR\r\nHDR\r\nHDR\r\n";

// Has to run before a load, because the tests also check bytes that hold init_gun_model's own
// values, such as the 0xFF at 0x410 for a role that no part takes.
GunModel fresh() {
    GunModel model;
    tovik::init_gun_model(model, "TESTGUN", 3, 0, 1, 0, 0, std::nullopt);
    return model;
}

// The view borrows the vector's bytes, so the HOG must be a named local that outlives it. No map
// of defined bytes is passed here.
tovik::HogView view_of(const std::vector<std::uint8_t>& hog) {
    return tovik::HogView{hog.data(), static_cast<std::int64_t>(hog.size()), nullptr, false};
}

// Bone 3 hangs on bone 2 and bone 2 on bone 0, so the chain's x is 0.5 + 1 + 1 = 2.5. The bones
// left out have zero offsets and parent 0. Bone 0 is its own parent, which is why a mesh on it
// moves by its offset twice.
std::array<tovik::test::GunBone, 12> bones() {
    std::array<tovik::test::GunBone, 12> out{};
    out[0] = {{1.0f, 0, 0}, 0};
    out[2] = {{1.0f, 2.0f, 3.0f}, 0};
    out[3] = {{0.5f, 0.25f, 0.125f}, 2};
    return out;
}

// Records what the loader asks; texture names listed in `ids` are found.
struct RecordingTextures : tovik::GunTextureHost {
    // Keyed by the name up to its first zero byte. A name not listed here is reported as not
    // found, which leads the loader to ask for a fallback.
    std::map<std::string, std::uint16_t> ids;
    std::vector<std::string> calls;
    void begin_textures() override { calls.push_back("begin"); }
    void member_list(const std::vector<tovik::HogMember>& members) override {
        calls.push_back("members " + std::to_string(members.size()));
    }
    // Logs all 16 bytes with zeros as dots, so that a digit placed behind the padding shows up in
    // the log. The lookup key stops at the first zero, so "GUNTEX" and the same name with a '1' at
    // byte 14 find the same id.
    std::uint16_t texture_id(const std::array<std::uint8_t, 16>& name,
                             const std::array<std::uint8_t, 16>&) override {
        std::string text;
        for (std::size_t i = 0; i < 16; ++i)
            text.push_back(name[i] == 0 ? '.' : static_cast<char>(name[i]));
        calls.push_back("texture " + text);
        const std::string key(reinterpret_cast<const char*>(name.data()));
        const auto found = ids.find(key);
        return found == ids.end() ? tovik::kTextureNotFound : found->second;
    }
    // Returns 77, a value no entry of `ids` uses, so an id that came from the fallback can be told
    // apart in the record.
    std::uint16_t fallback_texture_id(std::uint64_t offset, std::string_view tag) override {
        calls.push_back("fallback " + tovik::hex_offset(offset) + " " + std::string(tag));
        return 77;
    }
    void end_textures() override { calls.push_back("end"); }
};

// The part name is 14 characters and then a digit at index 14, and the two meshes differ only in
// that digit: 0 gives the LOD0 mesh, 1 the LOD1 mesh. Lower case, the tab and the trailing spaces
// in the text test how names are normalised.
std::vector<std::uint8_t> two_part_gun() {
    return tovik::test::make_gun_hog({
        {"GUN.SKL", text_bytes(std::string(kHeader) +
                               "barrelxxxxxxxx0\r\nguntex\r\n_flar  \r\nmis\tsing\r\n\r\n")},
        {"GUN.GUN", tovik::test::gun_member(bones())},
        {"BARRELXXXXXXXX0.SKM", tovik::test::one_bone_skm(0, {{9, 9, 9}})},
        {"BARRELXXXXXXXX1.SKM", tovik::test::one_bone_skm(0, {{1, 2, 3}, {-1, 0.5f, 2}})},
        {"GUNTEX.TDX", std::vector<std::uint8_t>(16, 1)},
    });
}

std::array<float, 4> floats_at(const GunModel& model, std::size_t at) {
    return {tovik::gun_record_float(model, at), tovik::gun_record_float(model, at + 4),
            tovik::gun_record_float(model, at + 8), tovik::gun_record_float(model, at + 12)};
}

TEST(GunHogLoaderTest, ATwoPartGunLoadsPartsMeshesTexturesAttachPointAndBox) {
    const auto hog = two_part_gun();
    const auto members = tovik::read_gun_hog_members(view_of(hog));
    // Stops the test here on a wrong count, since members[2] and members[3] are indexed below.
    ASSERT_EQ(members.size(), 5u);
    GunModel model = fresh();
    RecordingTextures textures;
    textures.ids = {{"GUNTEX", 4}};
    const auto chunks = tovik::read_gun_hog(model, view_of(hog), &textures);

    EXPECT_EQ(tovik::model_byte_checked(model, 0x40C, "t"), 2);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x417, "t"), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x20])), "BARRELXXXXXXXX0");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x30])), "GUNTEX");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x40])), "_FLAR");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x50])), "MISSING");
    // Part 0 takes its LOD0 and LOD1 meshes from the two members.
    const std::uint32_t lod0_at = static_cast<std::uint32_t>(members[2].offset);
    const std::uint32_t lod1_at = static_cast<std::uint32_t>(members[3].offset);
    // A descriptor's first word is the chunk start and its third the member start. They lie 16
    // bytes apart because one chunk needs one block of counts ahead of the data.
    EXPECT_EQ(tovik::gun_record_word(model, 0x2C0), lod0_at + 16);
    EXPECT_EQ(tovik::gun_record_word(model, 0x2C8), lod0_at);
    EXPECT_EQ(tovik::gun_record_word(model, 0x340), lod1_at + 16);
    EXPECT_EQ(tovik::gun_record_word(model, 0x348), lod1_at);
    EXPECT_EQ(model.bytes[0x347], 1);  // chunk count
    // The mask drops the chunk count in the word's top byte. What is left is the member's size in
    // 16-byte blocks, less the one block ahead of the chunks.
    EXPECT_EQ(tovik::gun_record_word(model, 0x344) & 0xFFFF,
              static_cast<std::uint32_t>(members[3].size / 16 - 1));
    // The flare part matches no mesh: six written zeros, the rest never stored.
    EXPECT_TRUE(tovik::gun_record_written(model, 0x2D0, 6));
    // The remaining bytes of the flare's descriptor must stay unwritten, so that a later read of
    // them is refused instead of giving a zero.
    EXPECT_FALSE(tovik::gun_record_written(model, 0x2D6, 1));
    EXPECT_TRUE(tovik::gun_record_written(model, 0x350, 6));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x356, 1));
    // The byte holds a part index: _FLAR is part 1. At 0x410 the 0xFF from fresh() remains.
    EXPECT_EQ(tovik::model_byte_checked(model, 0x411, "t"), 1);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x410, "t"), 0xFF);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x415, "t"), 0);
    // Texture ids: a short name asks for the same texture at LOD1; the
    // missing one falls back, and its LOD1 copies the fallback.
    EXPECT_EQ(tovik::gun_record_word(model, 0x3C0) & 0xFFFF, 4u);
    // Ids are 16 bits per part, LOD0 from 0x3C0 and LOD1 from 0x3D0, so a word's low half belongs
    // to part 0 and its high half to part 1.
    EXPECT_EQ(tovik::gun_record_word(model, 0x3D0) & 0xFFFF, 4u);
    EXPECT_EQ(tovik::gun_record_word(model, 0x3C0) >> 16, 77u);
    EXPECT_EQ(tovik::gun_record_word(model, 0x3D0) >> 16, 77u);
    // The order matters as much as the content: the host hears of the start and the member list
    // before any lookup, and the fallback is asked for once, after both lookups of MISSING have
    // failed.
    EXPECT_EQ(textures.calls, (std::vector<std::string>{
                                  "begin", "members 5", "texture GUNTEX..........",
                                  "texture GUNTEX........1.", "texture MISSING.........",
                                  "texture MISSING.......1.", "fallback 3c3 0038cd90", "end"}));
    // The attach point: bone 3, plus its parent 2, plus bone 0.
    EXPECT_EQ(floats_at(model, 0x130), (std::array<float, 4>{2.5f, 2.25f, 3.125f, 1.0f}));
    // The box over the LOD1 mesh on bone 0 (translation 1 + 1 along x).
    ASSERT_EQ(chunks.size(), 1u);
    // There is one chunk in the result, as the flare has no LOD1 data to add.
    EXPECT_EQ(chunks[0].hog_offset, lod1_at + 16);
    // The vertices (1, 2, 3) and (-1, 0.5, 2) move by 2 along x, to (3, 2, 3) and (1, 0.5, 2). The
    // LOD0 vertex (9, 9, 9) would have raised the maximum, so its absence shows that LOD0 is not
    // measured.
    EXPECT_EQ(floats_at(model, 0x3E0), (std::array<float, 4>{1.0f, 0.5f, 2.0f, 1.0f}));
    EXPECT_EQ(floats_at(model, 0x3F0), (std::array<float, 4>{3.0f, 2.0f, 3.0f, 1.0f}));
}

// A null host is accepted and the rest of the load goes on. The ids then keep no value, so reading
// one fails with the highest stale byte of its word, 3c3.
TEST(GunHogLoaderTest, WithoutAHostTheTextureIdsStayUnwritten) {
    const auto hog = two_part_gun();
    GunModel model = fresh();
    tovik::read_gun_hog(model, view_of(hog), nullptr);
    EXPECT_FALSE(tovik::gun_record_written(model, 0x3C0, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x3D3, 1));
    EXPECT_EQ(error_of([&] { (void)tovik::gun_record_word(model, 0x3C0); }),
              "gun model: stale byte +3c3");
}

// With no .SKL text there are no part names to match the mesh against, so the part count stays 0
// and no chunks come back. The .GUN block is still copied: 0x150 is bone 0's x, and 0x1B4 = 0x150
// + 32 * 3 + 4 is bone 3's y.
TEST(GunHogLoaderTest, WithoutASkeletonNoPartsButGunBytesAreTaken) {
    auto gun = tovik::test::gun_member(bones());
    const auto hog = tovik::test::make_gun_hog(
        {{"GUN.GUN", gun}, {"A.SKM", tovik::test::one_bone_skm(0, {{1, 1, 1}})}});
    GunModel model = fresh();
    EXPECT_TRUE(tovik::read_gun_hog(model, view_of(hog), nullptr).empty());
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40C, "t"), 0);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x417, "t"), 0xFE);
    EXPECT_EQ(tovik::gun_record_float(model, 0x150), 1.0f);
    EXPECT_EQ(tovik::gun_record_float(model, 0x1B4), 0.25f);
}

// The .GUN member is last and only 8 bytes long, so the HOG ends halfway through the 16-byte block
// that is copied to 0x140.
TEST(GunHogLoaderTest, AShortGunMemberCopiesOneBlockAndLeavesBytesPastTheHogUnwritten) {
    const auto hog =
        tovik::test::make_gun_hog({{"A.SKL", text_bytes(std::string(kHeader) + "\r\n")},
                                   {"A.GUN", {1, 2, 3, 4, 5, 6, 7, 8}}});
    GunModel model = fresh();
    tovik::read_gun_hog(model, view_of(hog), nullptr);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40C, "t"), 0);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x417, "t"), 0);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(model.bytes[0x140 + i], i + 1);
    // init_gun_model had marked this range written, so the load itself must clear the flags of the
    // 8 bytes it could not read. The bones from 0x150 on keep their initial values.
    EXPECT_FALSE(tovik::gun_record_written(model, 0x148, 1));
    EXPECT_FALSE(tovik::gun_record_written(model, 0x14F, 1));
    EXPECT_TRUE(tovik::gun_record_written(model, 0x150, 0x2C0 - 0x150));
}

TEST(GunHogLoaderTest, RefusalsNameTheRoutine) {
    struct Case {
        const char* what;
        tovik::test::HogMembers members;
        std::string error;
    };
    tovik::test::HogMembers seventeen;
    // M0 to M16 make seventeen meshes, the smallest count that is refused.
    for (int i = 0; i < 17; ++i) {
        seventeen.push_back(
            {"M" + std::to_string(i) + ".SKM", tovik::test::one_bone_skm(0, {{1, 1, 1}})});
    }
    const Case cases[] = {
        {"seventeen meshes", seventeen,
         "0038cd90: more than sixteen SKM members (the seventeenth overwrites the loader's reader "
         "struct)"},
        {"no terminator line",
         {{"A.SKL", text_bytes(std::string(kHeader) + "P\r\nT\r\n")}},
         "00406570: a zero test reads stale bytes"},
        {"a chain index outside the bones",
         [] {
             // 12 is the first index past the bones. Bone 3 starts the attach point's chain, so
             // the load follows this parent; at 0x150 + 32 * 12 = 0x2D0 it would land in the LOD0
             // descriptors.
             auto b = bones();
             b[3].parent = 12;
             return tovik::test::HogMembers{{"A.SKL", text_bytes(std::string(kHeader) + "\r\n")},
                                            {"A.GUN", tovik::test::gun_member(b)}};
         }(),
         "0038cd90: +13c chain index outside the 12 GUN bones (reads the LOD records)"},
    };
    for (const Case& c : cases) {
        const auto hog = tovik::test::make_gun_hog(c.members);
        GunModel model = fresh();
        // Each case gets its own model, so a load that was refused halfway leaves nothing behind
        // for the next one.
        EXPECT_EQ(error_of([&] { tovik::read_gun_hog(model, view_of(hog), nullptr); }), c.error)
            << c.what;
    }
}

// Nine parts are read without an error, but only eight are kept. The last name sits at 0x20 + 32 *
// 7 = 0x100 and its 32 bytes end at 0x120, where other fields begin.
TEST(GunHogLoaderTest, PartsBeyondEightFallOutsideTheRecords) {
    std::string text(kHeader);
    for (int i = 0; i < 9; ++i) text += "P" + std::to_string(i) + "\r\nT\r\n";
    const auto hog = tovik::test::make_gun_hog({{"A.SKL", text_bytes(text + "\r\n")}});
    GunModel model = fresh();
    tovik::read_gun_hog(model, view_of(hog), nullptr);
    EXPECT_EQ(tovik::model_byte_checked(model, 0x40C, "t"), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x20 + 32 * 7])), "P7");
}

// The block count is the member's size in 16-byte blocks, less chunks / 8 + 1 blocks of counts,
// less the zero blocks at the end. The descriptor holds the chunk start, the chunk count in the
// top byte over that block count, the member start and a zero.
TEST(GunHogLoaderTest, MeshDescriptorsCountTrailingZeroBlocks) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> hog;
        std::int64_t offset;
        std::int32_t size;
        std::int64_t undefined;
        std::string error;
        std::array<std::uint32_t, 4> descriptor;
    };
    // Six blocks, of which blocks 3 to 5 stay zero, so the expected count is 6 - 3 - 1 = 2.
    std::vector<std::uint8_t> mesh(96, 0);
    mesh[16] = 1;
    mesh[32] = 1;
    mesh[0] = 2;  // chunks; two zero blocks trail the data
    std::vector<std::uint8_t> big(64 + 48, 0);
    big[64] = 9;  // nine chunks: two descriptor blocks
    // Lies in the upper half of the last block, whose lower 8 bytes are zero, so both halves must
    // be tested before a block counts as zero.
    big[64 + 40] = 1;
    const Case cases[] = {
        {"trailing zeros", mesh, 0, 96, -1, "", {16, 0x02000000u | (6 - 0 - 3 - 1), 0, 0}},
        {"nine chunks", big, 64, 48, -1, "", {64 + 32, 0x09000000u | (3 - 1 - 0 - 1), 64, 0}},
        {"before the HOG",
         std::vector<std::uint8_t>(16, 0),
         0,
         8,
         -1,
         "00400090: the trailing-zero scan runs before the HOG",
         {}},
        {"all zero back to the start",
         std::vector<std::uint8_t>(32, 0),
         0,
         32,
         -1,
         "00400090: the trailing-zero scan runs before the HOG",
         {}},
        {"past the HOG",
         mesh,
         0,
         112,
         -1,
         "00400090: the trailing-zero scan reads outside the HOG",
         {}},
        {"undefined trailing bytes",
         mesh,
         0,
         96,
         90,
         "00400090: the trailing-zero scan reads undefined HOG bytes",
         {}},
    };
    for (const Case& c : cases) {
        // One flag per HOG byte. Only the last case clears one, byte 90, which lies in the final
        // block where the scan begins.
        std::vector<std::uint8_t> defined(c.hog.size(), 1);
        if (c.undefined >= 0) defined[static_cast<std::size_t>(c.undefined)] = 0;
        const tovik::HogView view{c.hog.data(), static_cast<std::int64_t>(c.hog.size()),
                                  defined.data(), true};
        tovik::ReaderStruct reader;
        EXPECT_EQ(
            error_of([&] { tovik::make_skm_descriptor(reader, 0x440, view, c.offset, c.size); }),
            c.error)
            << c.what;
        // A refused case has no descriptor to compare.
        if (!c.error.empty()) continue;
        std::array<std::uint32_t, 4> words{};
        std::memcpy(words.data(), &reader.bytes[0x440], 16);
        EXPECT_EQ(words, c.descriptor) << c.what;
    }
}

// After the cut, hog.size() is the offset of the byte that was removed, which is the first one the
// load cannot read.
TEST(GunHogLoaderTest, MemberTablesAreBoundedByTheHog) {
    auto hog = tovik::test::make_gun_hog({{"A.SKL", text_bytes("x")}});
    hog.resize(hog.size() - 1);  // the last member runs past the end
    GunModel model = fresh();
    EXPECT_EQ(error_of([&] { tovik::read_gun_hog(model, view_of(hog), nullptr); }),
              "00406570: reads HOG +" + tovik::hex_offset(hog.size()) + " (outside the HOG)");
    // Only 8 bytes long, so the word at +8 does not exist; the message names that word's last
    // byte, +b.
    const std::vector<std::uint8_t> stub{0, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(
        error_of([&] { (void)tovik::read_gun_hog_members(view_of(stub)); }),
        "0038cd90 (HOG reader 0036d200 / 0036d380 / 0036d4e0): reads HOG +b (outside the HOG)");
    // The extension starts at the last dot and includes it. Without a dot the whole name is
    // returned.
    EXPECT_EQ(tovik::member_extension("A.B.SKM"), ".SKM");
    EXPECT_EQ(tovik::member_extension("NODOT"), "NODOT");
}

TEST(GunHogLoaderTest, SklTextLinesCollapseAndTheLastMeshOfANameWins) {
    const auto hog = tovik::test::make_gun_hog({
        {"A.SKL", text_bytes(std::string(kHeader) + "pa\trt  \r\ntex\r\n\r\n")},
        {"PART.SKM", tovik::test::one_bone_skm(0, {{1, 1, 1}})},
        {"PART.SKM", tovik::test::one_bone_skm(0, {{2, 2, 2}})},
    });
    const auto members = tovik::read_gun_hog_members(view_of(hog));
    GunModel model = fresh();
    tovik::read_gun_hog(model, view_of(hog), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&model.bytes[0x20])), "PART");
    // Both meshes match PART, and the record points at members[2], the second of them.
    EXPECT_EQ(tovik::gun_record_word(model, 0x2C8), members[2].offset);
    // A short part name cannot match a LOD1 mesh: LOD1 copies LOD0.
    EXPECT_EQ(tovik::gun_record_word(model, 0x348), members[2].offset);
}

// The second array holds the written flags. Bytes are tested in order: a written nonzero byte
// settles the answer, while a stale byte met before that is an error.
TEST(GunHogLoaderTest, ZeroTestsAndReaderStores) {
    const std::uint8_t zeros[8] = {};
    const std::uint8_t all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const std::uint8_t some[8] = {1, 0, 1, 1, 1, 1, 1, 1};
    const std::uint8_t nonzero[8] = {0, 5, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(tovik::is_zero8(zeros, all, "t"));
    EXPECT_FALSE(tovik::is_zero8(nonzero, all, "t"));
    EXPECT_EQ(error_of([&] { (void)tovik::is_zero8(zeros, some, "t"); }),
              "t: a zero test reads stale bytes");
    // A written nonzero byte answers before a later stale one.
    const std::uint8_t first_only[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(tovik::is_zero8(all, first_only, "t"));
    tovik::ReaderStruct reader;
    // A word stored at 1597 covers bytes 1597 to 1600, and the store is refused instead of running
    // over the end.
    EXPECT_EQ(error_of([&] { tovik::reader_store_word(reader, 1597, 0, "00400090"); }),
              "00400090: writes past the loader's stack buffers (reader struct)");
}

}  // namespace gun_hog_loader_test
