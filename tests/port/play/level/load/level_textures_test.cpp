/*
 * Checks how a loaded level's texture names become decoded textures and what the binding prints. A
 * small disc image is generated on the fly, the level loading steps run over it in order, and
 * bind_level_textures then fills a LevelTextures and rewrites the material indices in the same
 * LevelContainers. Tests vary the disc through TextureLevel before it is built, or alter the
 * containers between the load and the binding. Expected report text is compared word for word, so
 * a change of wording or of slot order shows up here.
 */
#include "level_textures.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "col5_fixture.h"
#include "error_text.h"
#include "hog_archive.h"
#include "iso_fixture.h"
#include "level_load.h"
#include "population_fixture.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"
#include "wxm_fixture.h"

namespace level_textures_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper. It has to come before the first TextureDisc, whose constructor already
// makes the image.
#define SKIP_WITHOUT_ISO_TOOLS() \
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing"

// A mesh made of this strip counts as 4 triangles, so the level's five meshes give the 20 in the
// expected report.
tovik::test::WxmStripDesc one_strip() {
    tovik::test::WxmStripDesc strip;
    strip.halves = {tovik::test::zigzag_batch(4), tovik::test::zigzag_batch(4, 1024)};
    return strip;
}

// The ground: a two-pass material over "grass" (its second pass blends) and a
// plain one over `second`.
Bytes ground_wxm(const std::vector<std::string>& textures) {
    // Needs at least two names, since the second material refers to texture 1. Further names are
    // bound and decoded too, though no material uses them.
    tovik::test::WxmModelDesc desc;
    desc.textures = textures;
    tovik::test::WxmMaterialDesc two_pass;
    two_pass.passes = {{0, 2, 0}, {0, 2, 0x44}};
    desc.materials = {two_pass, tovik::test::WxmMaterialDesc{{}, {}, {{1, 2, 0}}}};
    desc.meshes = {{0, {one_strip()}}, {1, {one_strip()}}};
    return tovik::test::write_wxm(desc).bytes;
}

// `flags` becomes the material's flags word. The barrel passes 0x2, which gives it a material
// class row of its own in the report.
Bytes object_wxm(const std::string& texture, std::uint32_t flags = 0) {
    tovik::test::WxmModelDesc desc;
    desc.textures = {texture};
    desc.materials = {tovik::test::WxmMaterialDesc{flags, {}, {{0, 2, 0}}}};
    desc.meshes = {{0, {one_strip()}}};
    return tovik::test::write_wxm(desc).bytes;
}

Bytes small_col() {
    return tovik::test::write_col5(tovik::test::lattice_col5(2, 2, 7)).bytes;
}

// What a test may change before the disc is built. Models name textures in lower case without an
// extension while the archives hold upper case names with .TDX, so "grass" has to find GRASS.TDX.
struct TextureLevel {
    std::vector<std::string> ground_textures{"grass", "mud"};
    // The second entry is 13 bytes long: too malformed to decode, yet long enough to have header
    // bytes 10 and 11. It is therefore counted as undecodable and does not stop the load.
    std::vector<std::pair<std::string, Bytes>> tex_hog{
        {"GRASS.TDX", tovik::test::true_colour_tdx(1)}, {"MUD.TDX", bytes_of("not a texture")}};
    // Packed into CRATE.HOG and not into TEX.HOG, so it is the one texture that comes from an
    // object archive.
    Bytes wood = tovik::test::true_colour_tdx(2);
};

// TRAINING with the ground, two crates of one model and a barrel whose
// texture is on no archive.
struct TextureDisc {
    // Declared before `open`, so the opened image is destroyed before the directory its file was
    // made in.
    tovik::test::TempDir dir;
    std::unique_ptr<tovik::disc_test::OpenImage> open;
    tovik::Population population;

    explicit TextureDisc(const TextureLevel& level = {}, bool second_crate = true) {
        population = tovik::test::rich_population();
        // The piece and its zone carry the same id, 0x00010002; keep the two equal when changing
        // either.
        population.terrain_pieces = {{0x00010002u, "ground.wxm"}};
        population.adjacency_lists = {{}};
        population.terrain_zones = {{0x00010002u, 0, {-1, -2, -3}, {1, 2, 3}}};
        tovik::PopulationObject crate;
        crate.kind = 4;
        crate.id = 0x00020010u;
        crate.model = "crate.wxm";
        crate.basis = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        // Copied after the model and basis are set, so both crates name crate.wxm and differ in id
        // and position alone. That makes the second one an instance of the first's template.
        tovik::PopulationObject second = crate;
        second.id = 0x00020011u;
        second.position = {5, 0, 0};
        tovik::PopulationObject barrel = crate;
        barrel.kind = 1;
        barrel.id = 0x00020012u;
        barrel.model = "barrel.wxm";
        population.objects = {crate, second, barrel};
        // Leaves the crate and the barrel, so index 1 is then the barrel. This must happen before
        // the population is written to DATA.POP below.
        if (!second_crate) population.objects.erase(population.objects.begin() + 1);
        const Bytes pop = tovik::test::pop_file_of(population, {});
        // BARREL.HOG holds no TDX and "paint" is not in TEX.HOG either, which sends that name to
        // the common ERROR.TDX.
        const auto iso = tovik::disc_test::make_iso(
            dir.path(), "textures",
            {{"GAMEDATA/COMMON/ERROR.TDX", tovik::test::true_colour_tdx(9)},
             {"GAMEDATA/TRAINING/DATA.POP", pop},
             {"GAMEDATA/TRAINING/TEX.HOG", make_hog(level.tex_hog)},
             {"GAMEDATA/TRAINING/DATA.HOG",
              make_hog({{"GROUND.HOG", make_hog({{"GROUND.WXM", ground_wxm(level.ground_textures)},
                                                 {"GROUND.COL", small_col()}})}})},
             {"GAMEDATA/TRAINING/OBJECTS.HOG",
              make_hog({{"CRATE.HOG", make_hog({{"CRATE.WXM", object_wxm("wood")},
                                                {"CRATE.COL", small_col()},
                                                {"WOOD.TDX", level.wood}})},
                        {"BARREL.HOG", make_hog({{"BARREL.WXM", object_wxm("paint", 0x2)},
                                                 {"BARREL.COL", small_col()}})}})}});
        open = std::make_unique<tovik::disc_test::OpenImage>(iso);
    }
    tovik::DiscImage& disc() { return open->image; }

    // The order fixes the numbering the tests rely on: terrain first makes the ground group 0 with
    // texture slots 0 and 1, then the crates are groups 1 and 2 with slots 2 and 3, and the barrel
    // is group 3 with slot 4.
    void load(LevelContainers& containers) {
        const LevelPopulation pop = read_level_population(disc(), "TRAINING");
        create_level_containers(containers, pop.population);
        load_terrain_pieces(disc(), "TRAINING", pop.population, containers);
        collect_referenced_object_keys(pop.population, containers);
        load_level_objects(disc(), "TRAINING", pop.population, containers, true);
    }
};

// Takes the message from the decoder itself, so the expected reports follow its wording. They use
// the first 60 characters only.
std::string decode_error(const Bytes& bytes) {
    return error_of([&] { tovik::decode_tdx(bytes); });
}

TEST(LevelTextures, TheGeneratedLevelBindsDecodesAndReports) {
    SKIP_WITHOUT_ISO_TOOLS();
    TextureDisc disc;
    LevelContainers containers;
    disc.load(containers);
    std::ostringstream out;
    const LevelTextures textures =
        bind_level_textures(disc.disc(), "TRAINING", containers, false, out);

    const std::string mud_error = decode_error(bytes_of("not a texture"));
    // The 4 entries are grass, mud, wood and ERROR.TDX. The 3 independent bindings are the ground,
    // the first crate and the barrel, and the second crate is the 1 sharing instance. The 12
    // triangles of the plain class come from the mud material and the two crates, 4 each.
    const std::string golden =
        "Texture binding (00377570): 4 texman entries (2 from TEX.HOG, 1 from object HOGs), 0 "
        "reused by name, 1 names bound to ERROR.TDX, 1 undecodable\n"
        "WXM texture gate (00377920): 0 empty models skipped\n"
        "WXM templates (003951b0): 3 independent bindings, 1 instances share texture handles "
        "without acquiring references\n"
        "  ERROR.TDX for BARREL.HOG:paint\n"
        "Multipass materials drawn with all passes: 1\n"
        "  multipass: [2] GRASS.TDX [2] GRASS.TDX\n"
        "  material class passes 1 shader 2 flags 0: 12 of 20 triangles\n"
        "  material class passes 1 shader 2 flags 2: 4 of 20 triangles\n"
        "  material class passes 2 shader 2 flags 0 pass shaders 2 2: 4 of 20 triangles\n"
        "Textures: 4 distinct, 2 absent/undecodable; materials drawn untextured: 1 of 5; colour "
        "patch sets: 0 (the PNT lights toggle them, 003767e0).\n"
        "  1 x " +
        mud_error.substr(0, 60) +
        "\n"
        "  e.g. mud.TDX\n";
    EXPECT_EQ(out.str(), golden);

    EXPECT_EQ(textures.names,
              (std::vector<std::string>{"GRASS.TDX", "MUD.TDX", "WOOD.TDX", "ERROR.TDX"}));
    // One id per texture name in the scene: grass, mud, wood, wood, paint. Both wood slots give 2,
    // and paint gives 3, the ERROR.TDX entry.
    EXPECT_EQ(textures.slot_ids, (std::vector<std::int32_t>{0, 1, 2, 2, 3}));
    EXPECT_EQ(textures.group_ids[2], textures.group_ids[1]);  // the second crate shares the first's
    ASSERT_EQ(textures.decoded.size(), 4u);
    EXPECT_EQ(textures.decoded[0].width, 16u);
    EXPECT_EQ(textures.decoded[1].width, 0u);  // undecodable: drawn empty
    // Each material indexes its decoded texture; the two-pass one draws whole.
    std::vector<std::uint32_t> material_textures;
    for (const tovik::WxmMaterial& m : containers.scene.materials)
        material_textures.push_back(m.texture);
    EXPECT_EQ(material_textures, (std::vector<std::uint32_t>{0, 1, 2, 2, 3}));
    EXPECT_EQ(textures.all_passes, (std::vector<bool>{true, false, false, false, false}));
    // First textures of the groups with their header bytes 10 and 11.
    ASSERT_EQ(textures.first_textures.size(), 4u);
    // Entry 2 belongs to the second crate: it keeps its own name and header word although its
    // texture handle is shared.
    EXPECT_EQ(textures.first_textures[2].name, "wood");
    // Byte 10 is the low half and byte 11 the high half. A default TextureLevel yields the same
    // wood bytes as the disc under test.
    EXPECT_EQ(textures.first_textures[2].header_word,
              static_cast<std::uint16_t>(TextureLevel{}.wood[10] | (TextureLevel{}.wood[11] << 8)));
    EXPECT_EQ(textures.first_textures[3].decoded, std::optional<std::size_t>(3));
    // The crates are lit objects of their own groups; the HOG images are released.
    ASSERT_EQ(containers.lit_objects.size(), 2u);
    // Group 2 and not 1: sharing a template's textures does not merge the groups.
    EXPECT_EQ(containers.lit_objects[1].texture_group, 2);
    EXPECT_TRUE(containers.object_archive_images.empty());
}

// Counts the disc reads of the object step with one crate and with two. The population is read
// before the counter is sampled, so its reads stay out of the difference.
TEST(LevelTextures, ASecondObjectOfOneArchiveIsServedWithoutReadingTheDiscAgain) {
    SKIP_WITHOUT_ISO_TOOLS();
    std::uint64_t reads[2] = {};
    for (const bool second : {false, true}) {
        TextureDisc disc({}, second);
        const LevelPopulation pop = read_level_population(disc.disc(), "TRAINING");
        LevelContainers containers;
        create_level_containers(containers, pop.population);
        const std::uint64_t before = disc.disc().reads;
        load_level_objects(disc.disc(), "TRAINING", pop.population, containers, true);
        reads[second ? 1 : 0] = disc.disc().reads - before;
        // Index 1 is the barrel in the first round and the second crate in the second, so both
        // rounds check an object that follows the first crate.
        EXPECT_EQ(containers.objects[1].loaded, true);
    }
    EXPECT_GT(reads[0], 0u);
    EXPECT_EQ(reads[1], reads[0]);
}

// At namespace scope because the hook is a plain function pointer and cannot capture; a test has
// to clear it before use.
std::vector<std::uint32_t> hooked_widths;
void record_hook(tovik::Texture& texture) {
    hooked_widths.push_back(texture.width);
}

TEST(LevelTextures, TheReplacementHookSeesTheBatchAfterTheDecodingAndIsPutBack) {
    SKIP_WITHOUT_ISO_TOOLS();
    TextureDisc disc;
    LevelContainers containers;
    disc.load(containers);
    hooked_widths.clear();
    tovik::set_texture_decoded_hook(&record_hook);
    std::ostringstream out;
    const LevelTextures textures =
        bind_level_textures(disc.disc(), "TRAINING", containers, false, out);
    // Read before the hook is cleared, to see that the binding left it installed. Clearing it
    // comes ahead of the expectations so that later tests decode without it.
    const tovik::TextureDecodedHook after = tovik::texture_decoded_hook();
    tovik::set_texture_decoded_hook(nullptr);
    EXPECT_EQ(after, &record_hook);
    // Once per texture, the undecodable one's empty texture included.
    EXPECT_EQ(hooked_widths, (std::vector<std::uint32_t>{16, 0, 16, 16}));
    EXPECT_EQ(textures.decoded.size(), 4u);
}

TEST(LevelTextures, FirstPassDrawsEveryCandidateFromItsBasePass) {
    SKIP_WITHOUT_ISO_TOOLS();
    TextureDisc disc;
    LevelContainers containers;
    disc.load(containers);
    std::ostringstream out;
    const LevelTextures textures =
        bind_level_textures(disc.disc(), "TRAINING", containers, true, out);
    EXPECT_NE(out.str().find("Multipass materials drawn with all passes: 0 (--first-pass: base "
                             "pass only)\n"),
              std::string::npos);
    // The ground's two-pass material, true in the default mode, is false here like the other four.
    EXPECT_EQ(textures.all_passes, std::vector<bool>(5, false));
    // The candidate is not drawn untextured either.
    EXPECT_NE(out.str().find("materials drawn untextured: 1 of 5"), std::string::npos);
}

TEST(LevelTextures, SevenUndecodableTexturesShareOneErrorLineAndShowSixExamples) {
    SKIP_WITHOUT_ISO_TOOLS();
    TextureLevel level;
    // Both lists are emptied and refilled together, so that each ground name has its entry in
    // TEX.HOG.
    level.ground_textures.clear();
    level.tex_hog.clear();
    // Runs from 'a' to 'g'. Subtracting 32 gives the ASCII capital (97 becomes 65, 'A'), and the
    // cast is needed because the difference is an int, which cannot be appended to a string.
    for (char c = 'a'; c < 'a' + 7; ++c) {
        level.ground_textures.push_back(std::string("bad") + c);
        level.tex_hog.push_back(
            {std::string("BAD") + static_cast<char>(c - 32) + ".TDX", bytes_of("not a texture")});
    }
    TextureDisc disc(level);
    LevelContainers containers;
    disc.load(containers);
    std::ostringstream out;
    bind_level_textures(disc.disc(), "TRAINING", containers, false, out);
    const std::string text = out.str();
    EXPECT_NE(text.find("0 reused by name, 1 names bound to ERROR.TDX, 7 undecodable\n"),
              std::string::npos);
    // All seven fail with one message, hence a single "7 x" line. The examples stop at badf, so
    // badg is counted but not listed.
    const std::string tail = "  7 x " + decode_error(bytes_of("not a texture")).substr(0, 60) +
                             "\n  e.g. bada.TDX\n  e.g. badb.TDX\n  e.g. badc.TDX\n"
                             "  e.g. badd.TDX\n  e.g. bade.TDX\n  e.g. badf.TDX\n";
    // Guards the subtraction below, which is unsigned and would wrap to a huge position if the
    // report were shorter than the tail.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST(LevelTextures, ALevelWhoseTexturesAllDecodePrintsNoErrorLines) {
    SKIP_WITHOUT_ISO_TOOLS();
    TextureLevel level;
    // Replaces the contents of MUD.TDX, the one entry that fails to decode by default.
    level.tex_hog[1].second = tovik::test::true_colour_tdx(3);
    TextureDisc disc(level);
    LevelContainers containers;
    disc.load(containers);
    std::ostringstream out;
    bind_level_textures(disc.disc(), "TRAINING", containers, false, out);
    const std::string text = out.str();
    EXPECT_NE(text.find(", 0 undecodable\n"), std::string::npos);
    // " x " occurs in the count line of each error message and "e.g." in the examples, so finding
    // neither shows that the error part is left out.
    EXPECT_EQ(text.find(" x "), std::string::npos);
    EXPECT_EQ(text.find("e.g."), std::string::npos);
    const std::string last = "(the PNT lights toggle them, 003767e0).\n";
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
}

TEST(LevelTextures, BrokenTemplatesAndHeaderlessTexturesStopTheLoadBeforeAnyLine) {
    SKIP_WITHOUT_ISO_TOOLS();
    struct Case {
        const char* name;
        // Applied after the load and before the binding, so the load itself sees a consistent
        // level.
        std::function<void(LevelContainers&)> change;
        Bytes wood;
        std::string error;
    };
    const Bytes good = tovik::test::true_colour_tdx(2);
    // Texture slot 3 and group 2 both belong to the second crate, so the first two cases make it
    // disagree with its template, group 1. The last case changes the disc instead: "short" has 5
    // bytes and so no bytes 10 and 11.
    const Case cases[] = {
        {"other texture names", [](LevelContainers& c) { c.scene.textures[3] = "oak"; }, good,
         "003951b0: WXM template and instance have different texture names"},
        {"other model tables", [](LevelContainers& c) { c.texture_groups[2].material_count = 2; },
         good, "003951b0: WXM template and instance have different model tables"},
        {"template after its instance",
         [](LevelContainers& c) {
             // Makes group 1 an instance of group 2, which comes later and is not yet bound when
             // group 1 needs it.
             c.group_templates = {{1, 2}};
         },
         good, "003951b0: WXM template was not constructed before its instance"},
        {"texture without header", [](LevelContainers&) {}, bytes_of("short"),
         "0025f3a8: wood.TDX has no header +a"},
    };
    // Each case gets its own disc and containers, so one case's change cannot reach the next.
    for (const Case& c : cases) {
        TextureLevel level;
        level.wood = c.wood;
        TextureDisc disc(level);
        LevelContainers containers;
        disc.load(containers);
        c.change(containers);
        std::ostringstream out;
        EXPECT_EQ(
            error_of([&] { bind_level_textures(disc.disc(), "TRAINING", containers, false, out); }),
            c.error)
            << c.name;
        // The checks have to run before the report is written: a refused level leaves no partial
        // output.
        EXPECT_EQ(out.str(), "") << c.name;
    }
}

}  // namespace
}  // namespace level_textures_test
