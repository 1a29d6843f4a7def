// The texture memory cap: the halving rule against a brute-force model, the
// side chosen for a level, one more image fitted beside what is held, and a
// level planned and decoded under a cap with its summary line.

#include "texture_memory_cap.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "mod_set.h"
#include "hog_fixture.h"
#include "mods_test_support.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "texture_replacement.h"

namespace texture_memory_cap_test {

using namespace tovik;
using namespace tovik::mods;
using Bytes = std::vector<std::uint8_t>;
using tovik::Image;

// Each row gives the images' own sizes and floors with a cap, and the plan expected from them.
// Sizes count the whole mip chain: 1024x1024 at four bytes a texel is 4,194,304 bytes, and
// 5,592,404 with its mips down to 1x1.
TEST(ChooseTextureSide, LevelExamples) {
    struct Case {
        // The braces hold width, height, floor width, floor height and bytes per block. A zero in
        // the last place means plain four-byte texels, while 8 makes the chain count in 4x4
        // blocks, so a 2x2 or 1x1 mip still costs a full 8 bytes.
        std::vector<ImageFootprint> footprints;
        std::uint64_t cap;
        // Order of the values: chosen side, bytes unscaled, bytes at that side, and whether those
        // bytes fit. Side 0 means no scaling was needed, which a cap of 0 (no cap) also gives.
        SidePlan want;
    };
    // First row traced: 5,592,404 + 349,524 = 5,941,928 bytes, above the cap of 2,097,152. At side
    // 512 the large image drops to 1,398,100 while the 256 one stays as it is, giving 1,747,624,
    // which fits. The third row has a cap equal to the total, which still counts as fitting.
    const std::vector<Case> cases = {
        {{{1024, 1024, 64, 64, 0}, {256, 256, 64, 64, 0}}, 2 << 20, {512, 5941928, 1747624, true}},
        {{{1024, 1024, 64, 64, 0}}, 0, {0, 5592404, 5592404, true}},
        {{{1024, 1024, 64, 64, 0}}, 5592404, {0, 5592404, 5592404, true}},
        // Floors equal to the sizes: nothing shrinks, side 1, over the cap.
        {{{300, 200, 300, 200, 0}}, 1000, {1, 319840, 319840, false}},
        // 1025 a side: the first candidate is 1024, which halves it once.
        {{{1025, 1, 1, 1, 0}}, 8000, {1024, 8192, 4092, true}},
        // BC1 16x16: 128 + 32 + 8 + 8 + 8 bytes; at side 8, 32 + 8 + 8 + 8.
        {{{16, 16, 1, 1, 8}}, 100, {8, 184, 56, true}},
    };
    for (const Case& c : cases) {
        const SidePlan got = choose_texture_side(c.footprints, c.cap);
        EXPECT_EQ(got.side, c.want.side);
        EXPECT_EQ(got.full_bytes, c.want.full_bytes);
        EXPECT_EQ(got.scaled_bytes, c.want.scaled_bytes);
        EXPECT_EQ(got.fits, c.want.fits);
    }
    // One decimal of 1,048,576-byte units. The edge lies at 52,428.8 bytes, a twentieth of a unit,
    // so 52,429 rounds up to 0.1 and 52,428 down to 0.0.
    EXPECT_EQ(format_mib(5941928), "5.7 MB");
    EXPECT_EQ(format_mib(1747624), "1.7 MB");
    EXPECT_EQ(format_mib(0), "0.0 MB");
    EXPECT_EQ(format_mib(1 << 20), "1.0 MB");
    EXPECT_EQ(format_mib(52429), "0.1 MB");  // half a tenth rounds up
    EXPECT_EQ(format_mib(52428), "0.0 MB");
    // The text may be in lower case but the suffix is given in capitals. A text shorter than the
    // suffix has to give false and not be read before its start.
    EXPECT_TRUE(ends_with_upper("a/wall.tdx", ".TDX"));
    EXPECT_FALSE(ends_with_upper("DX", ".TDX"));
}

// The halving rule written again in Python from its description agrees on
// random footprints.
TEST(ChooseTextureSide, HalvingAgreesWithAPythonModel) {
    // A trial run of an empty program tells whether python3 can be started, so a machine without
    // it skips the test instead of failing it.
    if (mods_test::run_in(".", "python3 -c 'pass' 2>/dev/null") != 0) {
        GTEST_SKIP() << "no python3";
    }
    mods_test::TempDir dir;
    // The fixed seed makes each run check the same sizes. Floors are drawn from 0 up to the size
    // itself, so both a missing floor and one that forbids any halving can come up. In the model,
    // 5x3 with no floors and side 2 becomes 2x1, and a step that would take either side below its
    // floor is not made at all.
    mods_test::write_file(dir.path() / "model.py", mods_test::bytes_of(R"(import random
random.seed(7)
for _ in range(2000):
    w, h = random.randint(1, 5000), random.randint(1, 5000)
    fw, fh = random.randint(0, w), random.randint(0, h)
    s = random.choice([0, 1, 2, 3, 64, 100, 512, 4096])
    ow, oh = w, h
    while s > 0 and (w > s or h > s) and (w > 1 or h > 1):
        nw, nh = max(1, w // 2), max(1, h // 2)
        if nw < fw or nh < fh:
            break
        w, h = nw, nh
    print(ow, oh, fw, fh, s, w, h)
)"));
    std::string output;
    ASSERT_EQ(mods_test::run_in(dir.path(), "python3 model.py", &output), 0);
    std::istringstream in(output);
    int checked = 0;
    // Read in the order the model prints them: size, floors, side, then the resulting size.
    std::uint32_t w, h, fw, fh, s, rw, rh;
    while (in >> w >> h >> fw >> fh >> s >> rw >> rh) {
        const HalvedSize got = halve_to_side(w, h, fw, fh, s);
        // Comparing the formatted sizes puts both in a failure message as width x height, and the
        // streamed text adds the input that led to them.
        ASSERT_EQ(format_size(got.width, got.height), format_size(rw, rh))
            << format_size(w, h) << " floors " << format_size(fw, fh) << " side " << s;
        ++checked;
    }
    // The loop ends quietly at the first token that is not a number, or at once on empty output.
    // Without the count, a model that printed nothing would pass.
    EXPECT_EQ(checked, 2000);
}

// The cap and the installed mod set outlive a single test, as both are set through free functions.
// Every test here therefore starts from the state that the teardown restores: no cap and no mods.
class TextureCap : public ::testing::Test {
protected:
    mods_test::TempDir dir;
    std::vector<std::string> lines;

    // Removing the set also drops the line callback, which holds a pointer to this fixture. It
    // must go before the fixture is destroyed.
    void TearDown() override {
        set_texture_memory_cap(0);
        install_mod_set(nullptr);
    }
    // The entries are built from the Alpha folder as it is at this moment, so a test writes its
    // files first. Messages from the building go to a local log and stay out of `lines`, which
    // receives what is reported after the set is installed.
    void install() {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back({"Alpha", dir.path() / "Alpha", {}, {}});
        std::vector<std::string> log;
        set->build_entries(log);
        install_mod_set(set, [this](const std::string& line) { lines.push_back(line); });
    }
};

TEST_F(TextureCap, FitsOneMoreImageAfterEvictingWhatNobodyHolds) {
    install();
    // One and a half MiB: room for one 512x512 chain (1,398,100 bytes), but not for that and a
    // 256x256 chain (349,524) together, which would take 1,747,624.
    set_texture_memory_cap(1572864);
    TextureReplacementState& state = texture_replacement_state();
    auto held = std::make_shared<Texture>();
    // No pixels are filled in. The use count comes out at 349,524 all the same, so it is worked
    // out from the width and height.
    held->width = held->height = 256;
    // The test reads and changes the shared state directly, so it holds the lock throughout,
    // including across the calls that take the state as an argument.
    const std::lock_guard hold(state.lock);
    state.refresh();
    state.decoded_cache["held"] = held;
    const ImageFootprint big{512, 512, 1, 1, 0};
    EXPECT_EQ(replacement_bytes_in_use(state), 349524u);
    // 512 does not fit beside the held image, but 256 does: 349,524 + 349,524 = 699,048. The
    // cached entry survives the call because `held` still refers to it, and dropping it would free
    // no memory.
    EXPECT_EQ(fit_side_under_cap(state, big, 0), 256u);
    EXPECT_EQ(state.decoded_cache.size(), 1u);
    held.reset();  // the cache's reference is now the only one
    // With no outside owner the entry is evicted, and the 1,398,100 bytes of the 512 chain fit
    // alone.
    EXPECT_EQ(fit_side_under_cap(state, big, 0), 512u);
    EXPECT_TRUE(state.decoded_cache.empty());
    // An empty cache does not lift the cap: a 4096 image is halved to 1024, still 5,592,404 bytes,
    // and then to 512.
    EXPECT_EQ(fit_side_under_cap(state, {4096, 4096, 1, 1, 0}, 0), 512u);
}

TEST_F(TextureCap, ImagesMadeUnderTheCapCountWhileHeld) {
    // A set with an entry is published, so its log lines are written.
    mods_test::write_file(dir.path() / "Alpha" / "files" / "GAMEDATA" / "X.TXT", {1});
    install();
    const Image big{1024, 1024, Bytes(1024 * 1024 * 4, 7)};
    // The template's 64x64 is the floor for shrinking, far enough below the sizes expected here
    // that the cap alone decides them.
    Texture templ;
    templ.width = templ.height = 64;
    EXPECT_EQ(capped_image_texture(big, templ)->width, 1024u);  // no cap
    set_texture_memory_cap(2 << 20);
    // The returned pointer is kept on purpose. 1,398,100 of the 2,097,152 bytes are now taken,
    // which leaves 699,052: too little for a second 512 chain, enough for a 256 one.
    auto first = capped_image_texture(big, templ);
    EXPECT_EQ(first->width, 512u);
    // The first still counts: the next one gets less room.
    EXPECT_EQ(capped_image_texture(big, templ)->width, 256u);
    // Letting go of the first image gives its bytes back, so the next call reaches 512 again.
    first.reset();
    EXPECT_EQ(capped_image_texture(big, templ)->width, 512u);
    // Four calls, two lines: the unscaled image is not reported, and the second result at 512x512
    // does not repeat its message.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mods (port-only): model image 1024x1024 drawn at 512x512 (scaled by the "
                         "memory cap)",
                         "Mods (port-only): model image 1024x1024 drawn at 256x256 (scaled by the "
                         "memory cap)"}));
}

TEST_F(TextureCap, LevelPlannedAndDecodedUnderTheCap) {
    const std::string python = mods_test::pil_python();
    if (python.empty()) GTEST_SKIP() << "no python3 with PIL";
    std::vector<Texture> level;
    // The seed shifts one byte of every texel, so the two textures get different content hashes
    // and with them different replacement files.
    for (std::uint8_t seed : {1, 2}) {
        test::TdxFixture f;
        f.format = 32;
        f.sampling_width = 1;
        Bytes texels;
        for (int t = 0; t < 256; ++t) {
            texels.insert(texels.end(), {std::uint8_t(t + seed), 9, 9, 0x40});
        }
        f.frames.push_back({{}, {}, texels});
        // Decoding with replacement suppressed yields the bare original, whose hash names the
        // image file. The earlier setting is put back right after, so the later steps run with
        // replacement as it was.
        const bool saved = suppress_texture_replacement();
        level.push_back(decode_tdx(test::write_tdx(f).bytes));
        restore_texture_replacement(saved);
    }
    const auto folder = dir.path() / "Alpha" / "textures" / "by-hash";
    std::filesystem::create_directories(folder);
    const std::string big = hex16(texture_content_hash(level[0]));
    const std::string small = hex16(texture_content_hash(level[1]));
    ASSERT_EQ(mods_test::run_in(folder, python + " -c \"from PIL import Image; "
                                                 "Image.new('RGBA', (1024, 1024), (9, 8, 7, 255)).save('" +
                                                     big + ".png'); Image.new('RGBA', (256, 256), (1, 2, 3, 255)).save('" +
                                                     small + ".png')\""),
              0);
    // Installing comes after the images are on disk, since the entries are built from what the
    // folder holds then. The cap has to be set before the level is prepared, because the side is
    // planned there.
    install();
    set_texture_memory_cap(2 << 20);
    std::vector<Texture*> pointers = {&level[0], &level[1]};
    // Preparing measures the level as a whole, chooses one side for it and decodes ahead. The hook
    // below then attaches a result to each texture.
    prepare_level_textures(pointers);
    for (Texture* texture : pointers) {
        run_texture_decoded_hook(&replace_texture, *texture);
    }
    ASSERT_TRUE(level[0].replacement && level[1].replacement);
    EXPECT_EQ(level[0].replacement->width, 512u);
    EXPECT_EQ(level[1].replacement->width, 256u);
    // The totals are those of the first row in LevelExamples: 5,941,928 bytes scaled to 1,747,624.
    // The plan is reported before the textures, and the 256 image, already below 512, has no
    // "scaled from" part.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mods (port-only): texture memory cap 2.0 MB: the level's 2 replacement "
                         "images take 5.7 MB, scaled to at most 512 px a side: 1.7 MB",
                         "Mods (port-only): textures/by-hash/" + big +
                             " <- Alpha (16x16 -> 512x512, scaled from 1024x1024 by the memory cap)",
                         "Mods (port-only): textures/by-hash/" + small +
                             " <- Alpha (16x16 -> 256x256)"}));
}

// A true-colour TDX of side x side texels.
Bytes square_tdx(std::uint16_t side, std::uint8_t seed) {
    test::TdxFixture f;
    f.format = 32;
    f.width = f.height = side;
    // Never zero: sides below 64 would divide down to 0, so they are raised to 1.
    f.sampling_width = static_cast<std::uint16_t>(std::max(1, side / 64));
    Bytes texels;
    for (int t = 0; t < side * side; ++t) {
        // The bytes wrap at 256. Seed and side together keep the textures of this test apart,
        // which matters because they are told apart by content.
        texels.insert(texels.end(), {std::uint8_t(t + seed), std::uint8_t(t / 7), 9, 0x40});
    }
    f.frames.push_back({{}, {}, texels});
    return test::write_tdx(f).bytes;
}

TEST_F(TextureCap, ReplacedFilesTexturesAreMeasuredAndShrunkAboveTheDiscsSize) {
    // The mod's file replaces a HOG: A grows to 64x64, B stays byte for byte,
    // C is new at its place.
    const Bytes disc = mods_test::make_hog({{"A.TDX", square_tdx(16, 1)}, {"B.TDX", square_tdx(16, 2)}}, 16);
    // The served archive spells one name in lower case. It must still pair with the disc's A.TDX,
    // whose 16x16 then becomes the floor for the 64x64 texture.
    const Bytes served = mods_test::make_hog(
        {{"a.tdx", square_tdx(64, 3)}, {"B.TDX", square_tdx(16, 2)}, {"C.TDX", square_tdx(32, 4)}}, 16);
    mods_test::write_file(dir.path() / "Alpha" / "files" / "GAMEDATA" / "TEX.HOG", served);
    install();
    measure_replaced_file("GAMEDATA/TEX.HOG", served, disc);  // no cap: nothing measured
    {
        // The inner block releases the lock before the code under test is called again.
        TextureReplacementState& state = texture_replacement_state();
        const std::lock_guard hold(state.lock);
        EXPECT_TRUE(state.replaced_textures.empty());
    }
    set_texture_memory_cap(20000);  // 64x64 takes 21,844 bytes with its mips
    measure_replaced_file("GAMEDATA/TEX.HOG", served, disc);
    {
        TextureReplacementState& state = texture_replacement_state();
        const std::lock_guard hold(state.lock);
        // A and C are recorded. B has the same bytes on the disc, so it is not a replaced texture
        // and takes no part in the plan.
        ASSERT_EQ(state.replaced_textures.size(), 2u);
        EXPECT_TRUE(state.replaced_textures_exist);
    }
    // The decoder is handed bytes without a file name, so the shrunken version has to be found by
    // content. At 64x64 A alone is over the cap. At 32x32 A and C take 5,460 bytes each, 10,920
    // together, which fits.
    const Texture a = decode_tdx(square_tdx(64, 3));
    ASSERT_TRUE(a.replacement);
    EXPECT_EQ(format_size(a.replacement->width, a.replacement->height), "32x32");
    // C has no disc counterpart: its own size is its floor, so it is kept.
    EXPECT_FALSE(decode_tdx(square_tdx(32, 4)).replacement);
    EXPECT_FALSE(decode_tdx(square_tdx(16, 2)).replacement);
    // One line, for the one texture that was shrunk. It names A in capitals although the archive
    // has it in lower case.
    EXPECT_EQ(lines, (std::vector<std::string>{"Mods (port-only): files/GAMEDATA/TEX.HOG/A.TDX: 64x64 "
                                               "drawn at 32x32 (scaled by the memory cap)"}));
}

}  // namespace texture_memory_cap_test
