/*
 * Checks how build_draw_texture_list joins part, LOD-1, gun, replacement and thermal textures into
 * one list and writes the tables that index it. Textures are told apart by their first byte, so
 * the order of a list can be compared as plain numbers. Level owns the sources that the builder
 * reads and writes through pointers, Library plays the weapon models, and ArmedLevel joins the
 * two. Several tests build more than once on the same sources, because decoded gun textures and
 * index tables are kept there between builds.
 */
#include "draw_texture_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw_fixtures.h"
#include "error_text.h"

namespace tovik::texture_list_test {
namespace {

using draw_test::Bytes;
using test::error_of;

// texture_file gives its first texel the seed as red, so the decoded ERROR.TDX shows up in a list
// as this number.
constexpr std::uint8_t kErrorTag = 0xE0;

// A texture told apart by the first byte of its level 0.
Texture tagged(std::uint8_t tag) {
    Texture texture;
    texture.width = 1;
    texture.height = 1;
    texture.rgba = {tag, 0, 0, 0};
    return texture;
}

// Reduces a list to its first bytes; a texture without pixels gives -1, which no tag can be.
std::vector<int> tags(const std::vector<Texture>& list) {
    std::vector<int> out;
    for (const Texture& texture : list) out.push_back(texture.rgba.empty() ? -1 : texture.rgba[0]);
    return out;
}

// The weapon model library as the list reads it: models 1..3 with model 2
// not loaded, and a record of every replacement image made.
struct Library {
    std::uint32_t models = 3;
    std::uint32_t generation = 7;
    std::vector<GunTextureEntry> textures;
    std::map<std::uint32_t, std::shared_ptr<const GunPartReplacements>> overrides;
    std::map<std::uint32_t, std::array<std::array<std::int32_t, 8>, 2>> texture_ids;
    std::vector<std::string> images_made;
    WeaponModelTextures services;

    // The services capture this, so a Library has to stay where it was built.
    Library() {
        services.model_count = [this] { return models; };
        // Model 2 is never loaded, so replacements registered for it must not reach the list.
        services.is_loaded = [](std::uint32_t handle) { return handle != 2; };
        services.generation = [this] { return generation; };
        services.gun_textures = [this]() -> const std::vector<GunTextureEntry>& {
            return textures;
        };
        services.gun_part_texture_id = [this](std::uint32_t handle, std::uint32_t part,
                                              std::uint32_t lod) {
            const auto found = texture_ids.find(handle);
            // The table is indexed by LOD first and part second, the other way round from the
            // arguments. A model without an entry has no texture for any part and gives -1.
            return found == texture_ids.end() ? -1 : found->second[lod][part];
        };
        services.load_overrides = [this](std::uint32_t handle, std::string_view level) {
            // A throw from this service makes the builder skip the model, so a wrong folder would
            // show up as missing replacement images rather than as an error.
            if (level != "M01") throw std::runtime_error("wrong level folder");
            if (handle == 3) throw std::runtime_error("a mod's gun data does not read");
            const auto found = overrides.find(handle);
            return found == overrides.end() ? nullptr : found->second;
        };
        services.load_replacement_image = [this](const GunReplacementPart& part,
                                                 const Texture& replaced) {
            // Reads the image without a null check, so a replacement part that has none must be
            // left out before this service is called.
            const std::uint8_t image_tag = part.image->rgba[0];
            images_made.push_back(
                std::to_string(image_tag) + " over " +
                (replaced.rgba.empty() ? "nothing" : std::to_string(replaced.rgba[0])));
            return tagged(image_tag);
        };
    }
};

// A replacement part with a one-pixel image whose first byte is the tag, and a null second member.
std::shared_ptr<const GunReplacementPart> replacement(std::uint8_t tag) {
    auto image = std::make_shared<Image>();
    image->width = 1;
    image->height = 1;
    image->rgba = {tag, 0, 0, 255};
    return std::make_shared<GunReplacementPart>(GunReplacementPart{image, nullptr});
}

// The level's textures: two player parts (the first with a LOD-1 texture),
// figure A with one part and its LOD-1 texture, figure B with two parts and
// none, and the five thermal images, the blank class 0 without a texture.
struct Level {
    CharacterMeshHost host;
    std::shared_ptr<int> decodes = std::make_shared<int>(0);
    std::vector<Texture> player = {tagged(1), tagged(2)};
    std::vector<std::optional<Texture>> player_lod1 = {tagged(11), std::nullopt};
    std::vector<std::int32_t> player_lod1_indices;
    std::vector<Texture> figure_a = {tagged(3)};
    std::vector<std::optional<Texture>> figure_a_lod1 = {tagged(13)};
    std::vector<std::int32_t> figure_a_indices;
    std::vector<Texture> figure_b = {tagged(4), tagged(5)};
    std::vector<std::optional<Texture>> figure_b_lod1 = {std::nullopt, std::nullopt};
    std::vector<std::int32_t> figure_b_indices;
    std::vector<ThermalImage> thermal;
    int mesh_cache_clears = 0;
    DrawTextureSources sources;

    // The sources point at this object's own members, so a Level must not be moved. A test may
    // change the vectors between builds, and the next build sees it.
    Level() {
        host.read_file = [](const HogPath& path) {
            // Only ERROR.TDX may come from the disc; the bytes of the gun textures come from the
            // library.
            if (path != HogPath{"GAMEDATA", "COMMON", "ERROR.TDX"})
                throw std::runtime_error("unexpected file");
            return draw_test::texture_file(kErrorTag);
        };
        host.decode_tdx = [decodes = decodes](std::span<const std::uint8_t> bytes) {
            ++*decodes;
            return draw_test::decode_test_texture(Bytes(bytes.begin(), bytes.end()));
        };
        // Class 0 has no image and takes ERROR.TDX in the list; classes 1 to 4 carry the tags 201
        // to 204.
        thermal.push_back({std::nullopt, "blank"});
        for (std::uint8_t k = 1; k < 5; ++k) thermal.push_back({tagged(200 + k), "class"});
        sources.host = &host;
        sources.player_textures = &player;
        sources.player_lod1_textures = &player_lod1;
        sources.player_lod1_indices = &player_lod1_indices;
        sources.figures = {{&figure_a, &figure_a_lod1, &figure_a_indices},
                           {&figure_b, &figure_b_lod1, &figure_b_indices}};
        sources.level_folder = "M01";
        sources.thermal_images = &thermal;
        sources.clear_gun_part_meshes = [this] { ++mesh_cache_clears; };
    }
};

// Gun textures 0x40 and 0x42 and, between them, an entry without bytes that
// stands for ERROR.TDX.
std::vector<GunTextureEntry> gun_textures() {
    // The last value decides what missing bytes mean: with 0 the entry takes ERROR.TDX, with a
    // positive count it is decoded and the build fails.
    return {{"GUNA.TDX", draw_test::texture_file(0x40), 1},
            {"EMPTY.TDX", {}, 0},
            {"GUNB.TDX", draw_test::texture_file(0x42), 1}};
}

// The level with a weapon model library holding gun_textures().
struct ArmedLevel : Level {
    Library library;
    ArmedLevel() {
        library.textures = gun_textures();
        sources.weapons = &library.services;
    }
};

TEST(DrawTextureList, KeepsItsGroupOrderAndWritesTheIndexTables) {
    ArmedLevel level;

    const std::vector<Texture> list = build_draw_texture_list(level.sources);
    // Part textures, LOD-1 overlays, gun textures, thermal images (ERROR.TDX
    // in the blank class's place).
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3, 4, 5, 11, 13, 0x40, kErrorTag, 0x42, kErrorTag,
                                            201, 202, 203, 204}));
    // Two player parts, one of figure A and two of figure B fill 0 to 4, so the overlays land at 5
    // and 6. The player's second slot is empty and falls back to its own part, 1.
    EXPECT_EQ(level.player_lod1_indices, (std::vector<std::int32_t>{5, 1}));
    EXPECT_EQ(level.figure_a_indices, (std::vector<std::int32_t>{6}));
    EXPECT_EQ(level.figure_b_indices, (std::vector<std::int32_t>{3, 4}))
        << "an empty LOD-1 slot names its own LOD-0 texture";
    // Seven textures come before the guns, and three gun entries move the thermal images to 10.
    EXPECT_EQ(level.sources.gun_texture_base, 7);
    EXPECT_EQ(level.sources.thermal_base, 10);
    // A first build has no older gun textures that cached meshes could name, so nothing is
    // cleared.
    EXPECT_EQ(level.mesh_cache_clears, 0);
}

TEST(DrawTextureList, GunTexturesAreDecodedOncePerLibraryGeneration) {
    ArmedLevel level;
    Library& library = level.library;

    const std::vector<Texture> first = build_draw_texture_list(level.sources);
    // Two gun textures and ERROR.TDX once for the empty entry and the blank class.
    EXPECT_EQ(*level.decodes, 3);

    const std::vector<Texture> second = build_draw_texture_list(level.sources);
    EXPECT_EQ(*level.decodes, 3) << "same generation: nothing decoded";
    EXPECT_EQ(tags(second), tags(first));
    EXPECT_EQ(level.player_lod1_indices, (std::vector<std::int32_t>{5, 1}));
    EXPECT_EQ(level.mesh_cache_clears, 0);

    library.textures.push_back({"GUNC.TDX", draw_test::texture_file(0x44), 1});
    // The changed generation is what makes the builder look at the library's textures again. Those
    // already decoded are kept, so the count goes from 3 to 4.
    ++library.generation;
    const std::vector<Texture> third = build_draw_texture_list(level.sources);
    EXPECT_EQ(*level.decodes, 4) << "only the new texture is decoded";
    EXPECT_EQ(level.mesh_cache_clears, 1) << "the decoded gun part meshes name the old textures";
    EXPECT_EQ(tags(third), (std::vector<int>{1, 2, 3, 4, 5, 11, 13, 0x40, kErrorTag, 0x42, 0x44,
                                             kErrorTag, 201, 202, 203, 204}));
    EXPECT_EQ(level.sources.thermal_base, 11);
}

TEST(DrawTextureList, AReplacementPartSharedByModelsAndLodsGetsOneImage) {
    ArmedLevel level;
    Library& library = level.library;
    const auto shared = replacement(0x90);
    const auto lone = replacement(0x91);
    // A replacement part without an image gets neither a texture nor a table entry.
    const auto no_image = std::make_shared<GunReplacementPart>();
    auto model1 = std::make_shared<GunPartReplacements>();
    model1->parts[0][0] = shared;
    // The same object at LOD 0 and LOD 1 of part 0; sharing is judged by the object, so one image
    // serves both.
    model1->parts[1][0] = shared;
    model1->parts[0][3] = lone;
    model1->parts[0][4] = no_image;
    auto model2 = std::make_shared<GunPartReplacements>();
    model2->parts[0][1] = shared;
    auto model4 = std::make_shared<GunPartReplacements>();
    // Model 4 brings no new image, only another use of the shared part, yet its overrides must
    // still be listed.
    model4->parts[1][7] = shared;
    library.models = 4;
    library.overrides = {{1, model1}, {2, model2}, {4, model4}};
    // The shared part is first met at LOD 0, where id 2 is the texture 0x42, hence "144 over 66".
    // Had LOD 1 come first, id 0 would have given 64. Id 3 has no texture, so the lone part
    // replaces nothing.
    library.texture_ids[1][0] = {2, -1, -1, 3, -1, -1, -1, -1};  // part 3's id is past the textures
    library.texture_ids[1][1] = {0, -1, -1, -1, -1, -1, -1, -1};

    const std::vector<Texture> list = build_draw_texture_list(level.sources);
    // Model 2 is not loaded and model 3's overrides do not load: both are
    // skipped without a word.
    EXPECT_EQ(library.images_made, (std::vector<std::string>{"144 over 66", "145 over nothing"}));
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3, 4, 5, 11, 13, 0x40, kErrorTag, 0x42, 0x90,
                                            0x91, kErrorTag, 201, 202, 203, 204}));
    // Replacement images follow the gun textures: base 7 plus three entries gives 10 and 11, and
    // the thermal images start at 12.
    const ReplacementPartTextures expected = {{shared, 10}, {lone, 11}};
    EXPECT_EQ(level.sources.replacement_part_textures, expected);
    const std::map<std::uint32_t, std::shared_ptr<const GunPartReplacements>> models = {
        {1, model1}, {4, model4}};
    EXPECT_EQ(level.sources.gun_model_overrides, models);
}

TEST(DrawTextureList, WithoutALibraryTheGunTablesStayAsTheyWere) {
    Level level;
    // 99, 98 and 97 are values that no build of this level would give, so a write to one of these
    // fields would be seen.
    level.sources.gun_texture_base = 99;
    level.sources.replacement_part_textures = {{replacement(1), 98}};
    level.thermal.clear();
    level.sources.thermal_base = 97;

    const std::vector<Texture> list = build_draw_texture_list(level.sources);
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3, 4, 5, 11, 13}));
    EXPECT_EQ(level.sources.gun_texture_base, 99);
    EXPECT_EQ(level.sources.replacement_part_textures.size(), 1u);
    EXPECT_EQ(level.sources.thermal_base, 97) << "no thermal images yet";
    // Without gun entries or thermal classes nothing needs ERROR.TDX, so not even that is decoded.
    EXPECT_EQ(*level.decodes, 0);
}

TEST(DrawTextureList, AGunTextureThatDoesNotDecodeLeavesTheTablesOfTheHeldList) {
    ArmedLevel level;
    Library& library = level.library;
    build_draw_texture_list(level.sources);

    library.textures.push_back({"BROKEN.TDX", Bytes(96, 0x5A), 1});
    library.textures.push_back({"NOBYTES.TDX", {}, 2});
    ++library.generation;
    // A build that got through would now write 0 and 5 to the player's table, so finding 5 and 1
    // proves that it was not touched.
    level.player_lod1 = {std::nullopt, tagged(12)};
    // Decodes the same bytes directly to get the decoder's own message, so the test does not
    // depend on its wording.
    const std::string broken = error_of([&] { draw_test::decode_test_texture(Bytes(96, 0x5A)); });
    EXPECT_EQ(error_of([&] { build_draw_texture_list(level.sources); }),
              "003bba10: gun texture BROKEN.TDX (id 3) not decoded: " + broken);
    EXPECT_EQ(level.player_lod1_indices, (std::vector<std::int32_t>{5, 1}))
        << "the tables still index the list the caller holds";
    // The library is at 8 by now. Because the sources stay at 7, the next build tries the new
    // textures again.
    EXPECT_EQ(level.sources.gun_texture_generation, 7u);

    // Mended without a new generation: the failed build left the sources behind the library, and
    // that alone brings the retry.
    library.textures[3] = {"FIXED.TDX", draw_test::texture_file(0x46), 1};
    const std::string empty = error_of([] { draw_test::decode_test_texture({}); });
    EXPECT_EQ(error_of([&] { build_draw_texture_list(level.sources); }),
              "003bba10: gun texture NOBYTES.TDX (id 4) not decoded: " + empty)
        << "an entry without bytes but a positive count is decoded, and fails";
    // The three first entries and FIXED.TDX make four; a later attempt has only the failed entry
    // left to decode.
    EXPECT_EQ(level.sources.decoded_gun_textures.size(), 4u) << "FIXED.TDX stays decoded";
}

TEST(DrawTextureList, OverlayAppendsEngagedSlotsAndMapsEmptyOnesToTheirBase) {
    std::vector<Texture> list = {tagged(1), tagged(2), tagged(3)};
    // An empty slot k gives the base plus k, a filled one the list's size before the append. Slot
    // 0 gives 1 + 0 = 1, slot 1 gives the size 3, and slot 2 gives 1 + 2 = 3, so the two threes
    // come about in different ways.
    const std::vector<std::int32_t> indices =
        overlay_lod1_textures(list, {std::nullopt, tagged(9), std::nullopt}, 1);
    EXPECT_EQ(indices, (std::vector<std::int32_t>{1, 3, 3}));
    EXPECT_EQ(tags(list), (std::vector<int>{1, 2, 3, 9}));
}

TEST(DrawTextureList, RefusesSourcesItWasNotGiven) {
    Level level;
    level.sources.figures[1].lod1_indices = nullptr;
    EXPECT_EQ(error_of([&] { build_draw_texture_list(level.sources); }),
              "Character drawing: the draw texture list was given no NPC figure LOD-1 index "
              "table.");
    // A library that is given but lacks a service is an error, unlike a level with no library at
    // all, which simply gets no gun textures.
    Library library;
    library.services.generation = nullptr;
    Level other;
    other.sources.weapons = &library.services;
    EXPECT_EQ(error_of([&] { build_draw_texture_list(other.sources); }),
              "Weapon model library: the host has no generation service (the library is not "
              "built).");
}

}  // namespace
}  // namespace tovik::texture_list_test
