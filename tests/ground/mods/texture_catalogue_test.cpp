// The replacement texture catalogue: content hashes and cache keys, matching
// by place (members of nested HOG archives, animation frames) and by hash,
// its once-per-generation bookkeeping and its mods log lines.

#include "texture_catalogue.h"

#include <gtest/gtest.h>

#include <thread>

#include "error_text.h"
#include "hog_fixture.h"
#include "mod_resolve.h"
#include "mod_set.h"
#include "mod_texture_hook.h"
#include "mods_test_support.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace texture_catalogue_test {

using namespace tovik;
using namespace tovik::mods;
using Bytes = std::vector<std::uint8_t>;

// A 16x16 true-colour TDX with `extra_frames` animation frames after its
// base image; every image differs by its seed.
Bytes tdx_file(std::uint8_t seed, int extra_frames = 0) {
    test::TdxFixture f;
    f.format = 32;
    f.sampling_width = 1;
    // Frame 0 is the base image, so extra_frames = 3 writes four images.
    for (int frame = 0; frame <= extra_frames; ++frame) {
        Bytes texels;
        for (int t = 0; t < 256; ++t) {
            // The sum wraps at 256. Each frame shifts the pattern by 40, so frame 1 of seed 2
            // equals the base image of seed 42; seeds in one test must not meet in this way, or
            // two images would share a hash.
            const auto i = static_cast<std::uint8_t>(t + seed + 40 * frame);
            texels.insert(texels.end(), {i, std::uint8_t(i * 3), 200, 0x40});
        }
        // A true-colour image leaves the palette and the index levels empty and fills only the
        // texels; paletted_tdx does the reverse.
        f.frames.push_back({{}, {}, texels});
    }
    return test::write_tdx(f).bytes;
}

// A 16x16 8-bit paletted TDX whose alpha flag follows the header's flags;
// palette alpha above 128 keeps raw alpha planes.
Bytes paletted_tdx(std::uint16_t flags, std::uint8_t palette_alpha) {
    test::TdxFixture f;
    f.flags = flags;
    f.frames.push_back({test::ramp_palette(256, palette_alpha),
                        {{TdxLevelMode::words8, test::counting_indices(16, 16, 256)}},
                        {}});
    return test::write_tdx(f).bytes;
}

// Frame 0 means the base image and frame n means frames[n - 1]; at() throws when there is no such
// frame. Replacement is suppressed during the decode so that the hash belongs to the original
// image, and the previous flag is put back afterwards, which keeps a caller's own suppression in
// force.
std::uint64_t hash_of(const Bytes& file, int frame = 0) {
    const bool saved = suppress_texture_replacement();
    const Texture texture = decode_tdx(file);
    restore_texture_replacement(saved);
    return texture_content_hash(frame == 0 ? texture : texture.frames.at(frame - 1));
}

// Runs the reader itself to get its message, so the expected log lines follow its wording instead
// of repeating it.
std::string error_of_hog(const Bytes& bytes) {
    return test::error_of([&] { (void)read_hog_index(bytes); });
}

std::string error_of_tdx(const Bytes& bytes) {
    return test::error_of([&] { (void)decode_tdx(bytes); });
}

Bytes hog(const std::vector<std::pair<std::string, Bytes>>& members) {
    return mods_test::make_hog(members, 16);
}

// Accepts a hook and does nothing with it. The fixture registers this as the hook switch, and its
// tests then question the catalogue directly through source_of and pending.
void ignore_hook(TextureDecodeHook) {}

TEST(TextureContentHash, HashesSizeAndLevelZeroOnly) {
    Texture texture;
    texture.width = 2;
    texture.height = 1;
    texture.rgba = {1, 2, 3, 4, 250, 251, 252, 253};
    // The value is pinned because by-hash replacement files carry this hash in their names: a
    // changed hash function would leave existing files without a match.
    EXPECT_EQ(texture_content_hash(texture), 0x32690f317918c5e6ull);
    // Mip levels, the alpha flag and raw alpha planes do not count.
    texture.mips = {{9, 9, 9, 9}};
    texture.alpha = true;
    texture.raw_alpha = {{1, 2}};
    EXPECT_EQ(texture_content_hash(texture), 0x32690f317918c5e6ull);
    // A texture without any pixels still has a defined hash.
    EXPECT_EQ(texture_content_hash(Texture{}), 0xa8c7f832281a39c5ull);

    // File names need a fixed form: 16 digits, filled with leading zeros, in lower case.
    EXPECT_EQ(hex16(0xabcull), "0000000000000abc");
    EXPECT_EQ(hex16(0xFEDCBA9876543210ull), "fedcba9876543210");
}

TEST(TextureContentHash, CacheKeyNamesAlphaAndRawPlanes) {
    struct Case {
        bool alpha;
        bool raw;
        const char* key;
    };
    // The alpha mark is present in each key, as "a" or "-", while "|raw" is added only when raw
    // planes are wanted. The four uses of one file therefore get four different keys.
    for (const Case& c : {Case{false, false, "mods/A/x.png|-"}, Case{true, false, "mods/A/x.png|a"},
                          Case{false, true, "mods/A/x.png|-|raw"},
                          Case{true, true, "mods/A/x.png|a|raw"}}) {
        EXPECT_EQ(replacement_cache_key("mods/A/x.png", c.alpha, c.raw), c.key);
    }
}

TEST(TextureKeysBelow, WalksOnlyKeysUnderTheFolder) {
    ModSet set;
    // The near misses matter here: "A/B.HOGX" begins with the folder's text but has no slash after
    // it, "A/B.HOG" is the folder itself, and "A/B.HO" is shorter. Keys in deeper folders do
    // count.
    for (const char* key : {"A/B.HOG/C.TDX", "A/B.HOG/C.TDX.1", "A/B.HOGX/D.TDX", "A/B.HOG",
                            "A/B.HO/E.TDX", "A/B.HOG/F.HOG/G.TDX"}) {
        set.texture_entries[key] = FileEntry{};
    }
    EXPECT_EQ(set.texture_keys_below("A/B.HOG"),
              (std::vector<std::string>{"A/B.HOG/C.TDX", "A/B.HOG/C.TDX.1", "A/B.HOG/F.HOG/G.TDX"}));
    EXPECT_TRUE(set.texture_keys_below("Z").empty());
}

TEST(TextureSuppression, FlagIsPerThreadAndRestored) {
    // The call returns the state from before it, so the first gives false and the second true.
    EXPECT_FALSE(suppress_texture_replacement());
    EXPECT_TRUE(texture_replacement_suppressed());
    EXPECT_TRUE(suppress_texture_replacement());
    // Starts as true, so that a false afterwards can only have been written by the thread.
    bool other = true;
    std::thread([&] { other = texture_replacement_suppressed(); }).join();
    EXPECT_FALSE(other);
    // Restoring sets the flag to the given value and does not count levels: one call undoes both
    // suppressions above.
    restore_texture_replacement(false);
    EXPECT_FALSE(texture_replacement_suppressed());
}

constexpr const char* kTex = "GAMEDATA/COMMON/TEX.HOG";

// Tests call install first, then serve archives through catalogue_textures, and read the outcome
// from the logged lines, source_of and pending. The catalogue state lives outside the fixture, so
// what a test installs has to be removed again in TearDown.
class TextureCatalogue : public ::testing::Test {
protected:
    mods_test::TempDir dir;
    std::vector<std::string> lines;

    // The switch must be in place before a test installs its first set.
    void SetUp() override { set_texture_hook_switch(&ignore_hook); }
    void TearDown() override {
        // The set's log callback captures this fixture, so the set is removed while the fixture
        // still exists, and the hook switch is cleared after it.
        install_mod_set(nullptr);
        set_texture_hook_switch(nullptr);
    }

    // Writes one mod "Alpha" (and "Beta" when given) holding the files
    // below textures/, builds and installs the set.
    const ModSet& install(const std::vector<std::string>& alpha,
                          const std::vector<std::string>& beta = {}) {
        auto set = std::make_shared<ModSet>();
        for (const auto& [name, files] :
             {std::pair{std::string("Alpha"), alpha}, std::pair{std::string("Beta"), beta}}) {
            // A mod without files is left out, so a call with one list gives a set that holds only
            // Alpha.
            if (files.empty()) {
                continue;
            }
            for (const std::string& file : files) {
                // Three bytes are no image, but they are enough: these tests look at names,
                // sources and queued jobs and do not decode the replacements.
                mods_test::write_file(dir.path() / name / "textures" / file, {1, 2, 3});
            }
            set->mods.push_back({name, dir.path() / name, {}, {}});
        }
        std::vector<std::string> log;
        // Runs once all mods are in the vector, since entries can point to their mod and a growing
        // vector would move it. The messages of this step go to a separate log that is dropped.
        set->build_entries(log);
        install_mod_set(set, [this](const std::string& line) { lines.push_back(line); });
        // The reference is to the installed set, so use it only until the next install or
        // TearDown.
        return *active_mod_set();
    }

    std::filesystem::path file(const std::string& mod, const std::string& name) const {
        // The catalogue's keys spell the path with the platform's separator.
        return (dir.path() / mod / "textures" / name).make_preferred();
    }

    // The catalogue's own lines, without the install's.
    std::vector<std::string> catalogue_lines() const {
        std::vector<std::string> out;
        for (const std::string& line : lines) {
            // rfind with position 0 tests for a prefix without searching the rest of the line.
            if (line.rfind("Mods (port-only): textures", 0) == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    // Asks for a replacement the way a decoded image would be looked up, by its content hash. The
    // lock is held over both steps, and refresh comes first so that what was recorded for an
    // earlier set is not used. The result is empty when neither a place nor a by-hash file
    // matches.
    static std::optional<ReplacementSource> source_of(const ModSet& set, const Texture& texture) {
        TextureReplacementState& state = texture_replacement_state();
        const std::lock_guard hold(state.lock);
        state.refresh();
        return find_replacement(state, set, texture, texture_content_hash(texture));
    }

    // Returns a copy, so that a test can examine the jobs after the lock is released.
    static std::map<std::string, ReplacementJob, std::less<>> pending() {
        TextureReplacementState& state = texture_replacement_state();
        const std::lock_guard hold(state.lock);
        state.refresh();
        return state.pending;
    }
};

std::string prefixed(const std::string& line) {
    return "Mods (port-only): " + line;
}

TEST_F(TextureCatalogue, MatchesMembersFramesAndReportsTheRest) {
    const Bytes wall = tdx_file(1);
    // Three extra frames, numbered 1 to 3, so the file for ANIM.TDX.4 has nothing to match.
    const Bytes anim = tdx_file(2, 3);
    const ModSet& set = install({
        "GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png",
        "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.1.png",
        "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.2.dds",
        "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.3.png",
        "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.4.png",
        "GAMEDATA/COMMON/TEX.HOG/GONE.TDX.png",
        // Byte-identical to WALL: one replacement can stand for the image.
        "GAMEDATA/COMMON/TEX.HOG/TWIN.TDX.png",
    });
    // The lower-case member must still match the WALL.TDX entry. The order counts too: wall.tdx
    // stands before TWIN.TDX, so WALL's file is kept for the shared image, although TWIN comes
    // first by name.
    const Bytes archive = hog({{"ANIM.TDX", anim}, {"wall.tdx", wall}, {"TWIN.TDX", wall},
                               {"OTHER.TDX", tdx_file(9)}});
    set.catalogue_textures(kTex, archive);

    EXPECT_EQ(catalogue_lines(),
              (std::vector<std::string>{
                  prefixed("textures/GAMEDATA/COMMON/TEX.HOG/TWIN.TDX has the same original image "
                           "as textures/GAMEDATA/COMMON/TEX.HOG/WALL.TDX; using Alpha's "
                           "GAMEDATA/COMMON/TEX.HOG/WALL.TDX"),
                  prefixed("textures/GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.4 matched no texture (no such "
                           "member or animation frame)"),
                  prefixed("textures/GAMEDATA/COMMON/TEX.HOG/GONE.TDX matched no texture (no such "
                           "member or animation frame)"),
              }));

    // Every matched image now finds its file by content, frames included.
    const Texture anim_texture = decode_tdx(anim);
    const Texture wall_texture = decode_tdx(wall);
    struct Case {
        const Texture* image;
        std::filesystem::path file;
        std::string name;
    };
    // File suffixes count from 1 and the frames vector from 0, so ANIM.TDX.1 belongs to frames[0].
    for (const Case& c : {
             Case{&wall_texture, file("Alpha", "GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png"),
                  "textures/GAMEDATA/COMMON/TEX.HOG/WALL.TDX"},
             Case{&anim_texture.frames[0], file("Alpha", "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.1.png"),
                  "textures/GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.1"},
             Case{&anim_texture.frames[1], file("Alpha", "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.2.dds"),
                  "textures/GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.2"},
             Case{&anim_texture.frames[2], file("Alpha", "GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.3.png"),
                  "textures/GAMEDATA/COMMON/TEX.HOG/ANIM.TDX.3"},
         }) {
        const auto source = source_of(set, *c.image);
        ASSERT_TRUE(source) << c.name;
        EXPECT_EQ(source->file, c.file);
        EXPECT_EQ(source->display_name, c.name);
        EXPECT_EQ(source->mod->name, "Alpha");
        EXPECT_EQ(source->cache_key, replacement_cache_key(c.file, c.image->alpha, false));
    }
    // The base image of ANIM has no entry, so it has no replacement.
    EXPECT_FALSE(source_of(set, anim_texture));

    // One job per file; TWIN shares WALL's.
    const auto jobs = pending();
    // WALL and ANIM frames 1 to 3 make the four jobs. ANIM.TDX.4 and GONE have no original image
    // and so no job.
    ASSERT_EQ(jobs.size(), 4u);
    const std::string wall_key = replacement_cache_key(
        file("Alpha", "GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png"), wall_texture.alpha, false);
    ASSERT_EQ(jobs.count(wall_key), 1u);
    // A job carries the alpha flag and the 16x16 size of the original image, which cannot be
    // learned from the replacement's path.
    EXPECT_EQ(jobs.at(wall_key),
              (ReplacementJob{wall_key, file("Alpha", "GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png"),
                              wall_texture.alpha, false, 16, 16}));

    // The same key served again in this generation is not catalogued again,
    // even with other bytes.
    const Bytes changed = tdx_file(11);
    set.catalogue_textures(kTex, hog({{"WALL.TDX", changed}}));
    EXPECT_FALSE(source_of(set, decode_tdx(changed)));
}

TEST_F(TextureCatalogue, PlaceWinsOverHashAndHashMatchesAnywhere) {
    const Bytes wall = tdx_file(1);
    const Bytes loose = tdx_file(5);
    const std::string wall_hash = hex16(hash_of(wall));
    // WALL has a file of each kind, by place and by hash, while the loose image has only one by
    // hash.
    const ModSet& set = install({"GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png", "by-hash/" + wall_hash + ".png",
                                 "by-hash/" + hex16(hash_of(loose)) + ".dds"});
    // Before the catalogue has seen WALL, its by-hash file answers.
    const Texture wall_texture = decode_tdx(wall);
    auto source = source_of(set, wall_texture);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->display_name, "textures/by-hash/" + wall_hash);

    // Serving the archive ties this image to its place, and from then on the same lookup gives the
    // place's file instead of the by-hash one.
    set.catalogue_textures(kTex, hog({{"WALL.TDX", wall}}));
    source = source_of(set, wall_texture);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->display_name, "textures/GAMEDATA/COMMON/TEX.HOG/WALL.TDX");

    // This image was in no served archive, so its hash alone has to find the file.
    source = source_of(set, decode_tdx(loose));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->file, file("Alpha", "by-hash/" + hex16(hash_of(loose)) + ".dds"));
    EXPECT_EQ(source->display_name, "textures/by-hash/" + hex16(hash_of(loose)));
    // Seed 77 has neither a place nor a by-hash file.
    EXPECT_FALSE(source_of(set, decode_tdx(tdx_file(77))));
}

TEST_F(TextureCatalogue, AlphaAndRawPlanesMakeSeparateJobs) {
    // One file stands for two identical-looking places whose originals differ
    // in alpha flag and raw planes: each kind of use gets its own job.
    const Bytes plain = paletted_tdx(0, 0x80);
    const Bytes alpha = paletted_tdx(0x2, 0x80);
    const Bytes raw = paletted_tdx(0x2, 0xC0);
    const ModSet& set = install({"GAMEDATA/COMMON/TEX.HOG/A.TDX.png",
                                 "by-hash/" + hex16(hash_of(plain)) + ".png"});
    const Texture plain_texture = decode_tdx(plain);
    const Texture alpha_texture = decode_tdx(alpha);
    const Texture raw_texture = decode_tdx(raw);
    // These checks guard the test's own premises: if the fixtures stopped differing in alpha and
    // raw planes, the comparisons below would prove nothing.
    ASSERT_FALSE(plain_texture.alpha);
    ASSERT_TRUE(alpha_texture.alpha);
    ASSERT_FALSE(raw_texture.raw_alpha.empty());
    // The alpha flag is not part of the hash, so one by-hash file answers for both images and only
    // the cache keys tell the two uses apart.
    ASSERT_EQ(texture_content_hash(plain_texture), texture_content_hash(alpha_texture));

    const auto plain_source = source_of(set, plain_texture);
    const auto alpha_source = source_of(set, alpha_texture);
    ASSERT_TRUE(plain_source && alpha_source);
    EXPECT_EQ(plain_source->file, alpha_source->file);
    EXPECT_NE(plain_source->cache_key, alpha_source->cache_key);

    set.catalogue_textures(kTex, hog({{"A.TDX", raw}}));
    const auto jobs = pending();
    // The two lookups above queued nothing. The single job comes from serving the archive, and it
    // takes both its alpha flag and its raw flag from the original image.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_TRUE(jobs.begin()->second.raw);
    EXPECT_TRUE(jobs.begin()->second.alpha);
    EXPECT_EQ(jobs.begin()->first,
              replacement_cache_key(file("Alpha", "GAMEDATA/COMMON/TEX.HOG/A.TDX.png"), true, true));
}

TEST_F(TextureCatalogue, NestingStopsBelowFourArchives) {
    // The served file and four nested archives are opened; a fifth is not.
    const Bytes leaf = tdx_file(6);
    Bytes inner = hog({{"DEEP.TDX", leaf}});
    std::string key = kTex;
    std::vector<std::string> names = {"L1.HOG", "L2.HOG", "L3.HOG", "L4.HOG", "L5.HOG"};
    // Builds from the inside out: the first round wraps the innermost archive as L5.HOG and the
    // last adds L1.HOG. Each round also puts a DEEP.TDX beside the nested archive, so there is one
    // texture to find at every depth.
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        inner = hog({{*it, inner}, {"DEEP.TDX", leaf}});
    }
    std::vector<std::string> entries;
    std::string path = kTex;
    for (const std::string& name : names) {
        // The path grows with each round, from TEX.HOG/L1.HOG to TEX.HOG/L1.HOG/L2.HOG and on,
        // which gives one entry per depth.
        path += "/" + name;
        entries.push_back(path + "/DEEP.TDX.png");
    }
    entries.push_back(std::string(kTex) + "/DEEP.TDX.png");
    // Different files for identical originals would log "same original";
    // the test reads only the unmatched lines.
    const ModSet& set = install(entries);
    set.catalogue_textures(kTex, inner);
    std::vector<std::string> unmatched;
    for (const std::string& line : catalogue_lines()) {
        if (line.find("matched no texture") != std::string::npos) {
            unmatched.push_back(line);
        }
    }
    // Of the six entries, the one in the served file and those in L1 to L4 are matched. L5.HOG
    // would be the fifth nested archive, so only its texture is left over.
    EXPECT_EQ(unmatched,
              (std::vector<std::string>{prefixed(
                  "textures/GAMEDATA/COMMON/TEX.HOG/L1.HOG/L2.HOG/L3.HOG/L4.HOG/L5.HOG/DEEP.TDX "
                  "matched no texture (no such member or animation frame)")}));
}

TEST_F(TextureCatalogue, BrokenFilesAreReportedAndTheRestStillRuns) {
    const ModSet& set = install({"GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png",
                                 "GAMEDATA/COMMON/BAD.HOG/BROKEN.TDX.png",
                                 "GAMEDATA/COMMON/SKY.TDX.png", "GAMEDATA/COMMON/SKY.TDX.2.png"});
    // Three bytes cannot be read as an archive. That gives one line for the archive and one for
    // the WALL entry below it, which stays unmatched.
    set.catalogue_textures(kTex, Bytes{1, 2, 3});
    Bytes broken = tdx_file(1);
    // Cuts the texture to 40 bytes, so that the archive around it can still be read and only the
    // decoding of its member fails.
    broken.resize(40);
    set.catalogue_textures("GAMEDATA/COMMON/BAD.HOG", hog({{"BROKEN.TDX", broken}}));
    // A served TDX answers only for its own key: its missing frame .2 does not
    // lie below it and is not reported here.
    set.catalogue_textures("GAMEDATA/COMMON/SKY.TDX", tdx_file(2));
    // The same broken bytes go through the readers once more, to obtain the messages quoted in the
    // expected lines.
    const std::string hog_error = error_of_hog(Bytes{1, 2, 3});
    const std::string tdx_error = error_of_tdx(broken);
    EXPECT_EQ(catalogue_lines(),
              (std::vector<std::string>{
                  prefixed("textures below GAMEDATA/COMMON/TEX.HOG ignored: it is not a HOG archive (" +
                           hog_error + ")"),
                  prefixed("textures/GAMEDATA/COMMON/TEX.HOG/WALL.TDX matched no texture (no such "
                           "member or animation frame)"),
                  prefixed("textures/GAMEDATA/COMMON/BAD.HOG/BROKEN.TDX ignored: the original "
                           "texture does not decode (" +
                           tdx_error + ")"),
                  prefixed("textures/GAMEDATA/COMMON/BAD.HOG/BROKEN.TDX matched no texture (no such "
                           "member or animation frame)"),
              }));
    // The decode that failed must not leave replacement switched off for this thread.
    EXPECT_FALSE(texture_replacement_suppressed());
    // The files that failed before it do not keep SKY from being catalogued.
    ASSERT_TRUE(source_of(set, decode_tdx(tdx_file(2))));
}

TEST_F(TextureCatalogue, ANewSetCataloguesAgain) {
    const Bytes archive = hog({{"WALL.TDX", tdx_file(1)}});
    const ModSet* set = &install({"GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png", "GAMEDATA/COMMON/TEX.HOG/NO.TDX.png"});
    set->catalogue_textures(kTex, archive);
    // The one line is for NO.TDX, which the archive lacks, and the one job is for WALL.TDX.
    EXPECT_EQ(catalogue_lines().size(), 1u);
    EXPECT_EQ(pending().size(), 1u);

    // Cleared so that the count at the end covers the second set alone.
    lines.clear();
    set = &install({"GAMEDATA/COMMON/TEX.HOG/WALL.TDX.png", "GAMEDATA/COMMON/TEX.HOG/NO.TDX.png"});
    // The new set starts without the jobs of the old one, even though its file list is the same.
    EXPECT_TRUE(pending().empty());
    // A match by place is known only after the archive has been served, and it does not carry over
    // from the previous set.
    EXPECT_FALSE(source_of(*set, decode_tdx(tdx_file(1))));
    // The same key and bytes are accepted again because a new set has been installed since; within
    // one set a repeated key is passed over.
    set->catalogue_textures(kTex, archive);
    EXPECT_EQ(catalogue_lines().size(), 1u);
    EXPECT_TRUE(source_of(*set, decode_tdx(tdx_file(1))));
}

}  // namespace texture_catalogue_test
