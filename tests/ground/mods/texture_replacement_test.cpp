// Replacement textures from image files: the halving rule, levels and raw
// alpha planes, PNG and DDS decoding (stored BC chains used as they are), and
// the decode hook with its once-per-key decoding, failures and level batches.

#include "texture_replacement.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "error_text.h"
#include "image_files.h"
#include "mod_set.h"
#include "mods_test_support.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "zip_archive.h"
#include "zip_writer.h"

namespace texture_replacement_test {

using namespace tovik;
using namespace tovik::mods;
using Bytes = std::vector<std::uint8_t>;

// Both sides are halved together until neither is above the wanted side. A step that would bring
// either of them below its floor is refused as a whole, so the proportions are kept.
TEST(HalveToSide, HalvesBothSidesAndStopsAtTheFloors) {
    struct Case {
        std::uint32_t w, h, fw, fh, side, want_w, want_h;
    };
    for (const Case& c : {
             // Third row traced: 300x200 becomes 150x100, still wider than 128, but the next step
             // would be 75x50 and 50 is under the floor of 64. In 1x5 the side of 1 stays at 1
             // while the other goes 5, 2, 1.
             Case{1024, 1024, 64, 64, 512, 512, 512},
             Case{256, 256, 64, 64, 512, 256, 256},
             Case{300, 200, 64, 64, 128, 150, 100},  // the height's floor stops it above the side
             Case{3, 3, 0, 0, 1, 1, 1},
             Case{1, 5, 0, 0, 1, 1, 1},
             Case{2048, 512, 0, 0, 256, 256, 64},
             Case{640, 480, 640, 480, 1, 640, 480},  // floor equal to the size: never shrunk
             Case{900, 900, 1, 1, 0, 900, 900},      // no side, no halving
         }) {
        const HalvedSize got = halve_to_side(c.w, c.h, c.fw, c.fh, c.side);
        EXPECT_EQ(format_size(got.width, got.height), format_size(c.want_w, c.want_h))
            << format_size(c.w, c.h) << " side " << c.side;
    }
}

TEST(HalveRgba, AveragesTwoByTwoAndDropsAnOddLastColumn) {
    // 3x3: the output pixel comes from the first two columns and rows only.
    Bytes three(3 * 3 * 4, 0);
    // The 250s fill the last column and row. If they were sampled, the average would be far above
    // the expected 2.
    const std::uint8_t values[9] = {1, 2, 250, 2, 2, 250, 250, 250, 250};
    for (int i = 0; i < 9; ++i) {
        // Red carries the values and alpha is full; green and blue stay zero, which shows that the
        // channels are averaged separately.
        three[i * 4] = values[i];
        three[i * 4 + 3] = 255;
    }
    EXPECT_EQ(halve_rgba(three, 3, 3), (Bytes{2, 0, 0, 255}));  // (1+2+2+2+2)/4 = 2

    // 1x5 becomes 1x2 (rows 0+1 and 2+3; a single column pairs with itself),
    // then 1x1.
    Bytes column;
    // Traced with the rounding term of 2: (10+10+20+20+2)/4 = 15 and (30+30+41+41+2)/4 = 36. The
    // last row, 99, has no partner and is dropped. Halving once more gives (15+15+36+36+2)/4 = 26.
    for (std::uint8_t v : {10, 20, 30, 41, 99}) {
        column.insert(column.end(), {v, v, v, v});
    }
    const Bytes two = halve_rgba(column, 1, 5);
    EXPECT_EQ(two, (Bytes{15, 15, 15, 15, 36, 36, 36, 36}));
    EXPECT_EQ(halve_rgba(two, 1, 2), (Bytes{26, 26, 26, 26}));

    // A 2x2 image needs 16 bytes; 12 are refused with an exception before anything is averaged.
    EXPECT_EQ(test::error_of([] { (void)halve_rgba(Bytes(12), 2, 2); }),
              "Invalid replacement image");
}

TEST(BuildTextureLevels, MipChainAndRawPlanes) {
    Image image{5, 3, Bytes(5 * 3 * 4, 0)};
    for (std::size_t i = 0; i < 15; ++i) {
        // Alpha climbs in steps of 17 from 0 to 238, so the last texel has a known value for the
        // plane check below.
        image.rgba[i * 4 + 3] = static_cast<std::uint8_t>(i * 17);
    }
    Texture templ;
    templ.alpha = true;
    // A single empty plane is enough to ask for raw alpha: the builder looks at whether the
    // template has planes, not at what they contain.
    templ.raw_alpha.emplace_back();
    const Texture built = build_texture_levels(image, templ);
    EXPECT_EQ(built.width, 5u);
    EXPECT_TRUE(built.alpha);
    // The mips leave out the base level. 5x3 halves to 2x1 and then 1x1, with odd columns and rows
    // dropped.
    ASSERT_EQ(built.mips.size(), 2u);  // 2x1, 1x1
    EXPECT_EQ(built.mips[0].size(), 2u * 1 * 4);
    EXPECT_EQ(built.mips[1].size(), 4u);
    // The planes include the base level, so plane n belongs to mip n - 1 and there is one more
    // plane than there are mips.
    ASSERT_EQ(built.raw_alpha.size(), 3u);
    EXPECT_EQ(built.raw_alpha[0].size(), 15u);
    // Raw planes hold half the alpha, rounded up: (238 + 1) / 2 = 119.
    EXPECT_EQ(built.raw_alpha[0][14], (238 + 1) / 2);
    EXPECT_EQ(built.raw_alpha[2][0], (built.mips[1][3] + 1) / 2);
    EXPECT_TRUE(build_texture_levels(image, Texture{}).raw_alpha.empty());

    // A side of zero and a pixel buffer one byte short (15 for 2x2) are both refused.
    for (const Image& bad : {Image{0, 1, {}}, Image{2, 2, Bytes(15)}}) {
        EXPECT_EQ(test::error_of([&] { (void)build_texture_levels(bad, templ); }),
                  "Invalid replacement image");
    }
}

// A w x h RGBA gradient PNG written by PIL.
void pil_png(const std::filesystem::path& path, int w, int h) {
    // This helper throws when PIL is missing, as it cannot skip the test for its caller. Tests
    // that use it check for PIL first.
    const std::string python = mods_test::pil_python();
    if (python.empty()) {
        throw std::runtime_error("no python3 with PIL");
    }
    std::filesystem::create_directories(path.parent_path());
    // Alpha runs from 128 to 255, so no pixel is fully transparent. The path is written as a raw
    // Python string, which keeps backslashes in it from being read as escapes.
    const std::string script =
        "from PIL import Image\n"
        "im = Image.new('RGBA', (" + std::to_string(w) + ", " + std::to_string(h) + "))\n"
        "im.putdata([((x * 7) % 256, (y * 5) % 256, (x + y) % 256, 128 + x % 128) for y in "
        "range(" + std::to_string(h) + ") for x in range(" + std::to_string(w) + ")])\n"
        "im.save(r'" + path.string() + "')\n";
    mods_test::write_file(path.parent_path() / "make.py", mods_test::bytes_of(script));
    // A failed assertion in a helper leaves the helper alone and not the calling test, which would
    // run on without its image.
    ASSERT_EQ(mods_test::run_in(path.parent_path(), python + " make.py"), 0);
}

// A BC3 DDS of side x side with `levels` stored levels; level i's blocks hold
// the byte i + 1 throughout.
Bytes bc3_dds(std::uint32_t side, std::uint32_t levels) {
    // The four bytes of magic and the 124-byte header make 128 bytes; the first level's blocks
    // follow directly.
    Bytes dds(128, 0);
    test::store_u32(dds, 0, 0x20534444);  // "DDS "
    test::store_u32(dds, 4, 124);
    test::store_u32(dds, 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);
    test::store_u32(dds, 12, side);
    test::store_u32(dds, 16, side);
    test::store_u32(dds, 28, levels);
    test::store_u32(dds, 76, 32);
    test::store_u32(dds, 80, 0x4);
    test::store_u32(dds, 84, 0x35545844);  // "DXT5"
    test::store_u32(dds, 108, 0x1000 | 0x400000 | 0x8);
    std::uint32_t s = side;
    for (std::uint32_t i = 0; i < levels; ++i) {
        // Sides are rounded up to whole 4x4 blocks, so levels of 2x2 and 1x1 still occupy one
        // block of 16 bytes. For a side of 16 the levels take 256, 64, 16, 16 and 16 bytes.
        const std::uint32_t blocks = ((s + 3) / 4) * ((s + 3) / 4);
        // Filling each level with its own number lets a test tell from the bytes which stored
        // level it was given.
        dds.insert(dds.end(), std::size_t{blocks} * 16, static_cast<std::uint8_t>(i + 1));
        s = std::max(1u, s / 2);
    }
    return dds;
}

TEST(DecodeReplacement, PngScaledToTheSideAboveItsFloors) {
    if (mods_test::pil_python().empty()) GTEST_SKIP() << "no python3 with PIL";
    mods_test::TempDir dir;
    const auto png = dir.path() / "t" / "wall.png";
    pil_png(png, 64, 32);
    // Two halvings, 64x32 to 32x16 to 16x8. The height ends exactly on its floor of 8, which is
    // allowed.
    const DecodedReplacement got =
        decode_replacement({"k", png, false, false, 8, 8}, 16);
    ASSERT_TRUE(got.texture) << got.error;
    EXPECT_EQ(format_size(got.texture->width, got.texture->height), "16x8");
    EXPECT_EQ(format_size(got.scaled_from_width, got.scaled_from_height), "64x32");
    // The same file, loaded and shrunk directly, serves as the reference, so the check covers
    // every pixel and not just the size.
    Image reference = load_image_file(png);
    shrink_rgba(reference, 16, 8);
    EXPECT_EQ(got.texture->rgba, reference.rgba);
    EXPECT_EQ(got.texture->mips.size(), 4u);  // 8x4 4x2 2x1 1x1

    // Side 0 keeps the full size, and a "scaled from" width of 0 marks that. The raw flag adds one
    // plane for each level from 64x32 down to 1x1, seven in all.
    const DecodedReplacement whole = decode_replacement({"k", png, true, true, 8, 8}, 0);
    ASSERT_TRUE(whole.texture);
    EXPECT_EQ(whole.scaled_from_width, 0u);
    EXPECT_TRUE(whole.texture->alpha);
    EXPECT_EQ(whole.texture->raw_alpha.size(), 7u);

    const auto missing = dir.path() / "none.png";
    // A file that cannot be opened comes back as an error text with no texture; no exception
    // leaves the call.
    const DecodedReplacement failed = decode_replacement({"k", missing, false, false, 1, 1}, 0);
    EXPECT_FALSE(failed.texture);
    EXPECT_EQ(failed.error, "Cannot open image " + missing.string());
}

TEST(DecodeReplacement, CompleteBcChainIsUsedAsStored) {
    mods_test::TempDir dir;
    const auto full = dir.path() / "full.dds";
    const auto partial = dir.path() / "partial.dds";
    // A side of 16 needs five levels (16, 8, 4, 2, 1) for a complete chain. The partial file stops
    // after 8x8.
    mods_test::write_file(full, bc3_dds(16, 5));
    mods_test::write_file(partial, bc3_dds(16, 2));

    // Scaling a stored chain means leaving out its top levels: side 4 skips 16x16 and 8x8, and no
    // block is decoded or compressed again.
    const DecodedReplacement stored = decode_replacement({"k", full, true, false, 1, 1}, 4);
    ASSERT_TRUE(stored.texture) << stored.error;
    EXPECT_EQ(format_size(stored.texture->width, stored.texture->height), "4x4");
    EXPECT_EQ(stored.texture->block_size, 16u);
    ASSERT_EQ(stored.texture->block_compressed_levels.size(), 3u);  // 4x4, 2x2, 1x1
    // The first level kept is the file's third, whose single block is filled with 3. This shows
    // that the bytes were copied from the right place.
    EXPECT_EQ(stored.texture->block_compressed_levels[0], Bytes(16, 3));
    EXPECT_TRUE(stored.texture->rgba.empty());
    EXPECT_EQ(format_size(stored.scaled_from_width, stored.scaled_from_height), "16x16");

    const DecodedReplacement unscaled = decode_replacement({"k", full, true, false, 1, 1}, 0);
    ASSERT_TRUE(unscaled.texture);
    EXPECT_EQ(unscaled.texture->block_compressed_levels.size(), 5u);
    EXPECT_EQ(unscaled.scaled_from_width, 0u);

    // Without the full chain, and for a raw job, the image is decoded and rebuilt.
    for (const ReplacementJob& job : {ReplacementJob{"k", partial, true, false, 1, 1},
                                      ReplacementJob{"k", full, true, true, 1, 1}}) {
        // A block size of 0 marks decoded texels. The base is 4x4 here, so two mips follow, 2x2
        // and 1x1. Raw planes need alpha values per texel, which is why a raw job cannot use the
        // blocks even when the chain is complete.
        const DecodedReplacement rebuilt = decode_replacement(job, 4);
        ASSERT_TRUE(rebuilt.texture) << rebuilt.error;
        EXPECT_EQ(rebuilt.texture->block_size, 0u);
        EXPECT_EQ(format_size(rebuilt.texture->width, rebuilt.texture->height), "4x4");
        EXPECT_EQ(rebuilt.texture->mips.size(), 2u);
        EXPECT_EQ(rebuilt.texture->raw_alpha.empty(), !job.raw);
    }
}

// Gives the original texture without looking for a replacement, so a test can compute its hash
// with no image attached, no failure remembered and no line logged. The earlier setting is
// restored, not simply switched on, so calls may nest.
Texture decode_quietly(const Bytes& file) {
    const bool saved = suppress_texture_replacement();
    Texture texture = decode_tdx(file);
    restore_texture_replacement(saved);
    return texture;
}

class ReplaceTexture : public ::testing::Test {
protected:
    mods_test::TempDir dir;
    // Guards `lines`, since a message may come from a thread other than the test's own, as with
    // the menu thread in the batch test.
    std::mutex lines_mutex;
    std::vector<std::string> lines;

    // The installed callback points at this fixture, so the set is removed before the fixture goes
    // away.
    void TearDown() override { install_mod_set(nullptr); }

    // The name comes from the hash of the decoded texture, not of the TDX file's bytes, and the
    // decoding is quiet so that naming a file has no effect on what the test then observes.
    std::filesystem::path by_hash(const Bytes& tdx) {
        return dir.path() / "Alpha" / "textures" / "by-hash" /
               (hex16(texture_content_hash(decode_quietly(tdx))) + ".png");
    }

    void install() { install_root(dir.path() / "Alpha", {}); }

    // For an unpacked mod the archive path stays empty. A zipped mod passes the archive as root as
    // well, so its members have paths that lie below the zip file. Calling this again starts a new
    // generation in which failed images may be tried once more.
    void install_root(const std::filesystem::path& root, const std::filesystem::path& archive) {
        auto set = std::make_shared<ModSet>();
        set->mods.push_back({"Alpha", root, {}, archive});
        std::vector<std::string> log;
        set->build_entries(log);
        install_mod_set(set, [this](const std::string& line) {
            const std::lock_guard hold(lines_mutex);
            lines.push_back(line);
        });
    }
};

TEST_F(ReplaceTexture, DecodesOnceSharesAndReportsFailuresOnce) {
    if (mods_test::pil_python().empty()) GTEST_SKIP() << "no python3 with PIL";
    const Bytes good = test::true_colour_tdx(1);
    const Bytes bad = test::true_colour_tdx(2);
    pil_png(by_hash(good), 32, 32);
    mods_test::write_file(by_hash(bad), mods_test::bytes_of("not a png"));
    install();

    const Texture first = decode_tdx(good);
    const Texture second = decode_tdx(good);
    ASSERT_TRUE(first.replacement);
    // Comparing the pointers, not the pixels, proves that the second decode shares the first one's
    // image.
    EXPECT_EQ(first.replacement, second.replacement);
    EXPECT_EQ(format_size(first.replacement->width, first.replacement->height), "32x32");

    const Texture broken = decode_tdx(bad);
    EXPECT_FALSE(broken.replacement);
    // Mended on disk, it is still not tried again in this generation...
    pil_png(by_hash(bad), 16, 16);
    // The failure is remembered by key, so a bad image costs one attempt and one line however
    // often its texture is drawn.
    EXPECT_FALSE(decode_tdx(bad).replacement);

    // The hash covers the original texels. It is the same with a replacement attached, so `first`
    // still gives the name of its file.
    const std::string good_name = "textures/by-hash/" + hex16(texture_content_hash(first));
    const std::string bad_name = "textures/by-hash/" + hex16(texture_content_hash(broken));
    // The reason is taken from the image reader itself, so the expected line follows its wording.
    const std::string read_error =
        test::error_of([] { (void)read_image(mods_test::bytes_of("not a png")); });
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Mods (port-only): " + good_name + " <- Alpha (16x16 -> 32x32)",
                         "Mods (port-only): " + bad_name + " from Alpha not used (" + read_error +
                             "); the original is drawn"}));

    // ...but after the mods change it is.
    install();
    ASSERT_TRUE(decode_tdx(bad).replacement);
    EXPECT_FALSE(decode_quietly(good).replacement);  // suppressed on this thread
}

TEST_F(ReplaceTexture, LevelBatchDecodesAheadAndTheMenuThreadWaitsForIt) {
    if (mods_test::pil_python().empty()) GTEST_SKIP() << "no python3 with PIL";
    std::vector<Bytes> files;
    // Widths run from 18 to 23, a different one for each file, so an image attached to the wrong
    // texture would show.
    for (std::uint8_t seed = 10; seed < 16; ++seed) {
        files.push_back(test::true_colour_tdx(seed));
        pil_png(by_hash(files.back()), 8 + seed, 8);
    }
    install();
    std::vector<Texture> level;
    for (const Bytes& file : files) {
        level.push_back(decode_quietly(file));
    }
    // The list may contain null pointers, and this one must be passed over.
    std::vector<Texture*> pointers = {nullptr};
    for (Texture& texture : level) {
        pointers.push_back(&texture);
    }
    prepare_level_textures(pointers);
    {
        TextureReplacementState& state = texture_replacement_state();
        const std::lock_guard hold(state.lock);
        // The results wait here until a texture claims them, and no key may stay marked as in
        // progress: a thread asking for it would wait for a batch that has already ended.
        EXPECT_EQ(state.pre_decoded.size(), files.size());
        EXPECT_TRUE(state.in_progress.empty());
    }
    EXPECT_TRUE(lines.empty());  // messages come with the attaching
    for (std::size_t i = 0; i < level.size(); ++i) {
        run_texture_decoded_hook(&replace_texture, level[i]);
        ASSERT_TRUE(level[i].replacement) << i;
        EXPECT_EQ(level[i].replacement->width, 18u + i);
    }
    EXPECT_EQ(lines.size(), files.size());

    // A texture whose key a batch holds in progress: another thread waits and
    // attaches the batch's result instead of decoding the (missing) file.
    const Bytes late = test::true_colour_tdx(40);
    const Texture late_texture = decode_quietly(late);
    // The file has to exist while the entries are built, or there would be no entry to look up. It
    // is removed afterwards, so a thread that tried to decode it would fail and end up without a
    // replacement.
    mods_test::write_file(by_hash(late), mods_test::bytes_of("placeholder"));
    install();
    std::filesystem::remove(by_hash(late));
    // The key is made from the path, the alpha flag and the raw flag. It must equal the one the
    // hook computes; with a different key the menu thread would not wait but go for the missing
    // file.
    const std::string key = replacement_cache_key(by_hash(late), late_texture.alpha, false);
    TextureReplacementState& state = texture_replacement_state();
    {
        // The key is marked before the thread starts, so the thread cannot get to the texture
        // first.
        const std::lock_guard hold(state.lock);
        state.refresh();
        state.in_progress.insert(key);
    }
    Texture menu_texture;
    // No delay is needed. If the thread comes early it waits for the signal, and if it comes late
    // it finds the finished result. Both ways end with the same pointer.
    std::thread menu([&] { menu_texture = decode_tdx(late); });
    auto batch_result = std::make_shared<Texture>();
    batch_result->width = batch_result->height = 4;
    {
        // Both changes happen under one lock. Otherwise the waiting thread could see the key
        // neither in progress nor decoded and start decoding by itself.
        const std::lock_guard hold(state.lock);
        state.in_progress.erase(key);
        state.pre_decoded[key] = DecodedReplacement{batch_result, "", 0, 0};
    }
    // Without this signal a thread already waiting could sleep on, and the join below would not
    // return.
    state.decoded_signal.notify_all();
    // `menu_texture` is written by the other thread, so it may be read only after the join.
    menu.join();
    EXPECT_EQ(menu_texture.replacement, batch_result);
}

// A zipped mod's textures draw as the same mod unpacked: the mounted
// archive answers the image reads of the paths inside it.
TEST_F(ReplaceTexture, AZippedModsTexturesAreReadFromItsArchive) {
    const Bytes tdx = test::true_colour_tdx(3);
    const std::string member =
        "textures/by-hash/" + hex16(texture_content_hash(decode_quietly(tdx))) + ".png";
    // Encoded in the process, so this test needs no Python.
    const Bytes png = write_png(Image{24, 8, Bytes(24 * 8 * 4, 200)});
    const std::filesystem::path archive = dir.path() / "Alpha.zip";
    mods_test::write_file(archive, build_zip({make_zip_entry(member, png)}));
    // The archive is opened before the set is installed, so its members can be found while the
    // entries are built.
    open_zip_archive(archive);
    install_root(archive, archive);

    const Texture texture = decode_tdx(tdx);
    // On failure the last logged line is shown, which usually names the reason; with no lines the
    // message is empty.
    ASSERT_TRUE(texture.replacement) << (lines.empty() ? std::string() : lines.back());
    EXPECT_EQ(format_size(texture.replacement->width, texture.replacement->height), "24x8");
    // Reading through the archive path returns the member's bytes unchanged, the same PNG that was
    // packed.
    EXPECT_EQ(read_image_bytes(archive / "textures" / "by-hash" /
                               (hex16(texture_content_hash(texture)) + ".png")),
              png);
    EXPECT_EQ(read_image_file_info(archive / member).width, 24u);
    // A missing member is the archive's own refusal, not a file of that name.
    EXPECT_EQ(test::error_of([&] { read_image_bytes(archive / "textures" / "none.png"); }),
              "Cannot open " + (archive / "textures" / "none.png").string() +
                  " (no such member in Alpha.zip)");
    // The two readers word the same refusal differently: this one gives the general image message,
    // without the archive's own note.
    EXPECT_EQ(test::error_of([&] { read_image_file_info(archive / "textures" / "none.png"); }),
              "Cannot open image " + (archive / "textures" / "none.png").string());
}

}  // namespace texture_replacement_test
