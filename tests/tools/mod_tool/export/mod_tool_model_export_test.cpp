// export-model on an xorriso-made disc: parts with their textures and morph
// shapes, level models and archives with their notes, gun archives, the
// closing line and exit status, and every exported models/ file accepted by
// the game's own importers against the same disc model.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "character_import.h"
#include "error_text.h"
#include "export_disc_fixture.h"
#include "gun_hog_loader.h"
#include "gun_part_names.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_disc_source.h"
#include "mod_tool_level_export.h"
#include "mod_tool_model_export.h"
#include "mod_tool_texture_export.h"
#include "morph_resources.h"
#include "morph_shapes.h"
#include "png_image.h"
#include "static_import.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"
#include "temp_dir.h"

namespace mod_tool_model_export_test {
namespace {

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::mod_tool;
using tovik::test::error_of;

// Returns the decoded RGBA bytes alone, so a comparison with decode_tdx(...).rgba covers the
// pixels but not width or height. The file is opened in binary mode because text translation on
// some platforms would alter PNG bytes.
std::vector<std::uint8_t> png_pixels(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    return read_png(bytes).rgba;
}

// The status starts at -1, which is neither the 0 nor the 1 these tests expect, so an Outcome that
// was never filled in cannot pass for a finished run.
struct Outcome {
    int status = -1;
    std::string out, err;
};

class ModelExport : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the bodies can open the
    // image without checking its path again.
    void SetUp() override {
        if (export_test::export_disc().empty()) GTEST_SKIP() << "xorriso and isoinfo make the disc image";
    }
    // Calls export_model in this process with string streams in place of the console. An exception
    // leaves before an Outcome exists, which is why the tests of refused arguments wrap run in
    // error_of and compare the message instead of reading err. Every call within one test writes
    // into the same Mod folder, so a later run finds the files of an earlier one.
    Outcome run(std::vector<std::string> paths, const std::string& skeleton = "", const std::string& match = "") {
        Options options = export_test::run_options("export-model", dir.path() / "Mod", std::move(paths));
        options.skeleton = skeleton;
        options.match = match;
        std::ostringstream out, err;
        Outcome r;
        r.status = export_model(options, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }
    fs::path mod() const { return dir.path() / "Mod"; }
    // Builds the expected last line for a given model count. The tool prints the absolute folder
    // and ends the two folder names with the platform's separator, so both are worked out here
    // rather than written as fixed text.
    std::string closing(std::uint64_t count) const {
        const std::string slash(1, fs::path::preferred_separator == '\\' ? '\\' : '/');
        return "Exported " + std::to_string(count) + " model(s) to " + fs::absolute(mod()).string() +
               " (models" + slash + " replaces; reference" + slash + " is for viewing)\n";
    }
    // gtest builds a new fixture object for each test, so runs share this folder within a test but
    // not between tests.
    test::TempDir dir;
};

TEST_F(ModelExport, APartWithItsShapesIsImportedBack) {
    // The first name is given in lower case and without archive or extension, yet the output has
    // the disc's spelling and full key. The leading digit picks the skeleton: 1HEADA goes on
    // MALE.SKEL and 2HEADB on FEMALE.SKEL. Text after "=" names the texture, so only the second
    // line says "textured".
    const Outcome r = run({"1heada", "2HEADB=SKIN.TDX"});
    const fs::path face = mod() / "models/GAMEDATA/COMMON/MORPH.HOG/1HEADA.SKM.gltf";
    const fs::path other = mod() / "models/GAMEDATA/COMMON/MORPH.HOG/2HEADB.SKM.gltf";
    EXPECT_EQ(r.out, "GAMEDATA/COMMON/MORPH.HOG/1HEADA.SKM (MALE.SKEL, 2 face shapes) -> " +
                         (mod() / "models/GAMEDATA/COMMON/MORPH.HOG/1HEADA.SKM").string() + ".gltf\n" +
                         "GAMEDATA/COMMON/MORPH.HOG/2HEADB.SKM (FEMALE.SKEL, textured) -> " +
                         (mod() / "models/GAMEDATA/COMMON/MORPH.HOG/2HEADB.SKM").string() + ".gltf\n" + closing(2));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(fs::exists(mod() / "manifest.txt"));
    EXPECT_TRUE(fs::exists(mod() / "models/GAMEDATA/COMMON/MORPH.HOG/2HEADB.SKM.png"));

    // The file must be read against the same skeleton that the export line names, here the male
    // one.
    const gfx::ReplacementModel back = mods::load_character_gltf(face, export_test::male_skeleton());
    EXPECT_EQ(back.vertices.size(), 3u);
    ASSERT_EQ(back.shapes.size(), 2u);
    // Both shapes of this face are called BLINK, so the second carries its index after "@" to stay
    // distinguishable.
    EXPECT_EQ(back.shapes[1].name, "BLINK@1");
    // Two table entries with the same name make the name alone ambiguous. The result {0, 1} shows
    // that "BLINK@1" is resolved to entry 1 instead of falling back to the first BLINK.
    ShapeNameTable table(2);
    std::memcpy(table[0].data(), "BLINK", 5);
    std::memcpy(table[1].data(), "BLINK", 5);
    EXPECT_EQ(mods::map_morph_shapes(back, table), (std::vector<std::int16_t>{0, 1}));
    // Shape 1 moves the first vertex 0.125 along the game's x.
    ASSERT_FALSE(back.shapes[1].position_deltas.empty());
    EXPECT_NEAR(back.shapes[1].position_deltas[0][0], 0.125f, 1e-6f);
    EXPECT_TRUE(fs::exists(other));
}

TEST_F(ModelExport, HandPartsTakeTheirSexAndVariantTable) {
    // The names 1HAND1_R and 1HAND2_R differ only in byte 5, counted from 0, so that character
    // alone decides between the three shapes here and the failure at the end of the test.
    const Outcome r = run({"1HAND1_R"});
    const fs::path hand = mod() / "models/GAMEDATA/COMMON/MORPH.HOG/1HAND1_R.SKM";
    EXPECT_EQ(r.out, "GAMEDATA/COMMON/MORPH.HOG/1HAND1_R.SKM (MALE.SKEL, 3 hand shapes) -> " + hand.string() +
                         ".gltf\n" + closing(1));
    const gfx::ReplacementModel back = mods::load_character_gltf(hand.string() + ".gltf", export_test::male_skeleton());
    ASSERT_EQ(back.shapes.size(), 3u);
    // A name that occurs once is written as it stands, without an "@" index.
    EXPECT_EQ(back.shapes[2].name, "OPEN");
    ASSERT_FALSE(back.shapes[2].position_deltas.empty());
    EXPECT_NEAR(back.shapes[2].position_deltas[0][2], 0.1875f, 1e-6f);
    // Byte 5 "2" asks for the male variant-0 table, which no member fills.
    EXPECT_EQ(error_of([&] { run({"1HAND2_R"}); }), "Invalid morph counts");
}

TEST_F(ModelExport, PartNamesSkeletonsAndTextureFailures) {
    // --skeleton binds a "2" part to the male skeleton; the bare texture
    // name without extension is not found and the part goes untextured.
    const Outcome r = run({"GAMEDATA/COMMON/MANSKM.HOG/arm.skm=SKIN", "2headb=BAD.TDX"}, "male.skel");
    // Both lines lack ", textured", since neither requested texture could be used. The skeleton
    // option is matched without regard to case and overrides the female skeleton that the leading
    // 2 would select.
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM (MALE.SKEL) -> "), std::string::npos);
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/MORPH.HOG/2HEADB.SKM (MALE.SKEL) -> "), std::string::npos);
    // The two texture failures differ: SKIN is not found on the disc at all, while BAD.TDX is
    // found in MANTEX.HOG but cannot be used. Either one costs a line on err and leaves the status
    // at 0.
    EXPECT_NE(r.err.find("  SKIN: No disc file SKIN (exported untextured)\n"), std::string::npos);
    EXPECT_NE(r.err.find("  GAMEDATA/COMMON/MANTEX.HOG/BAD.TDX: "), std::string::npos);
    EXPECT_EQ(r.status, 0);
    // A missing part is treated more strictly than a missing texture: it throws and ends the run.
    // The message shows that .SKM was added to the bare name before the lookup.
    EXPECT_EQ(error_of([&] { run({"NOSUCH"}); }), "No disc file NOSUCH.SKM");
}

TEST_F(ModelExport, LevelArchivesWithTheirTexturesAndNotes) {
    // Naming an archive exports the models inside it, including those in nested archives. ROOM.WXM
    // lies directly in it, DEEP.WXM one archive down and LOST.WXM two down, which makes the 3 of
    // the summary. BROKEN.WXM is counted apart as undecodable and does not stop the others.
    const Outcome r = run({"gamedata/m01/mapwxm.hog"});
    const std::string room = (mod() / "models/GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM").string();
    EXPECT_NE(r.out.find("GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM ("), std::string::npos);
    EXPECT_NE(r.out.find(" triangles, 2 textures, 1 found) -> " + room + ".gltf\n"
                         "  note: a replacement keeps the disc's animated material_01 (UV scroll / texture "
                         "frames), kept with the disc's textures\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEP.WXM ("), std::string::npos);
    EXPECT_NE(r.out.find("GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEPER.HOG/LOST.WXM ("), std::string::npos);
    // The summary and closing line are searched for as one string, so the test also fixes that
    // nothing is printed between them.
    EXPECT_NE(r.out.find("GAMEDATA/M01/MAPWXM.HOG: 3 level model(s), 1 undecodable\n" + closing(3)),
              std::string::npos);
    EXPECT_NE(r.err.find("  GAMEDATA/M01/MAPWXM.HOG/BROKEN.WXM: not decodable ("), std::string::npos);
    EXPECT_EQ(r.out.find("GONE.WXM"), std::string::npos);  // a third level of archives is not opened
    // The level's texture archive comes before the archive holding the model.
    EXPECT_EQ(png_pixels(room + ".0.png"), decode_tdx(test::true_colour_tdx(5)).rgba);
    // The second of the two textures was not found, so its slot gets no file.
    EXPECT_FALSE(fs::exists(room + ".1.png"));

    // The game's static import takes the file back against the disc's model.
    DiscSource disc(export_test::export_disc());
    // The disc's own model is parsed afresh as the reference for the import, so the exported file
    // is judged against the source and not against itself.
    const WxmModel model = parse_wxm_model(read_disc_member(disc.image, "GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM").bytes);
    const gfx::StaticReplacement back = mods::import_static_gltf_file(room + ".gltf", model);
    // Three indices make a triangle, so this compares triangle counts and leaves the vertex count
    // free to change on the way through glTF. The origins {0, 1} show that both slots return in
    // their order even though slot 1 has no picture.
    EXPECT_EQ(back.mesh.indices.size() / 3, model.indices.size() / 3);
    EXPECT_EQ(back.slot_origin, (std::vector<std::uint32_t>{0, 1}));
    // The optional must be asserted before the next check reads through it.
    ASSERT_TRUE(back.images[0].has_value());
    EXPECT_EQ(back.images[0]->width, 16u);
}

// A texture that cannot be decoded leaves its material untextured and is
// named; the model and the archive's other models are still exported.
TEST_F(ModelExport, AnUndecodableTextureIsNamedAndTheModelsAreStillExported) {
    const Outcome r = run({"GAMEDATA/M03/DATA.HOG"});
    const std::string ground = (mod() / "models/GAMEDATA/M03/DATA.HOG/GROUND.HOG/GROUND.WXM").string();
    EXPECT_EQ(r.status, 0) << r.err;
    // MUD.TDX exists but cannot be decoded, so it counts among the 2 textures and not among those
    // found.
    EXPECT_NE(r.out.find(" triangles, 2 textures, 1 found) -> " + ground + ".gltf\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("GAMEDATA/M03/DATA.HOG/CLOUDS.HOG/CLOUDS.WXM ("), std::string::npos) << r.out;
    // This summary has no "undecodable" part, unlike that of MAPWXM.HOG, because it counts models
    // that fail and here only a texture did.
    EXPECT_NE(r.out.find("GAMEDATA/M03/DATA.HOG: 2 level model(s)\n" + closing(2)), std::string::npos)
        << r.out;
    // The message is checked in two pieces around the decoder's reason, so a change in the
    // reason's wording does not break the test.
    EXPECT_NE(r.err.find("  GAMEDATA/M03/DATA.HOG/GROUND.HOG/GROUND.WXM: texture MUD.TDX not decodable ("),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("); its material is exported untextured\n"), std::string::npos) << r.err;
    // The number in a PNG's name is the texture's slot, not a running count of files written. With
    // slot 0 unusable, the good texture stays at .1.png, and .0.png is absent.
    EXPECT_EQ(png_pixels(ground + ".1.png"), decode_tdx(test::true_colour_tdx(13)).rgba);
    EXPECT_FALSE(fs::exists(ground + ".0.png"));
}

TEST_F(ModelExport, ObjectModelsLookInTheirOwnArchiveFirst) {
    const Outcome r = run({"GAMEDATA/M02/OBJECTS.HOG", "GAMEDATA/M02/OBJECTS.HOG/CRATE.WXM"});
    const std::string crate = (mod() / "models/GAMEDATA/M02/OBJECTS.HOG/CRATE.WXM").string();
    // Comparing pixels tells which texture was taken; the mere existence of the PNG would not show
    // whether the search began in the right archive.
    EXPECT_EQ(png_pixels(crate + ".0.png"), decode_tdx(test::true_colour_tdx(11)).rgba);
    // The same model named twice is written twice and counted twice.
    EXPECT_NE(r.out.find(closing(2)), std::string::npos);
}

TEST_F(ModelExport, NothingExportedEndsWithStatusOne) {
    // The filter rejects the one model named. The argument still gets its line with a count of 0,
    // no models folder is created, and the status becomes 1.
    const Outcome r = run({"GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM"}, "", "nothing-like-it");
    EXPECT_EQ(r.out, "GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM: 0 level model(s)\n" + closing(0));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(mod() / "models"));
}

TEST_F(ModelExport, AMemberNamedUpwardsIsRefusedAndNothingLeavesTheFolder) {
    // The member's name is refused by an exception, not by a skipped line.
    EXPECT_EQ(error_of([&] { run({"GAMEDATA/M02/BAD.HOG"}); }),
              "GAMEDATA/M02/BAD.HOG/../ESCAPE.WXM: .. cannot be a file name");
    // Three places are checked: where ".." would lead from the archive's folder, the archive's own
    // folder, and the temporary folder outside Mod. The second being absent shows that the name is
    // refused before a folder is made for it.
    EXPECT_FALSE(fs::exists(mod() / "models/GAMEDATA/M02/ESCAPE.WXM.gltf"));
    EXPECT_FALSE(fs::exists(mod() / "models/GAMEDATA/M02/BAD.HOG"));
    EXPECT_FALSE(fs::exists(dir.path() / "ESCAPE.WXM.gltf"));
}

TEST_F(ModelExport, GunArchivesWriteTheirPartsAndTheWholeGun) {
    // A texture after "=" has no effect on a gun archive, since guns bring their own textures.
    const Outcome r = run({"GAMEDATA/COMMON/wpnhog.hog=ignored"});
    const fs::path body = mod() / "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM";
    const fs::path mag = mod() / "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/MAG.SKM";
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM (part 0, LOD 0, 1 chunks, textured) -> " +
                         body.string() + ".gltf\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/MAG.SKM (part 1, LOD 0, 1 chunks, textured, flare) -> "),
              std::string::npos);
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG: whole gun -> " +
                         (mod() / "reference" / "RIFLE").string() + ".gltf\n"),
              std::string::npos);
    // PISTOL.HOG counts as one of the 2 guns although it is reported on err. Only parts count as
    // models: BODY and MAG give the 2, while the whole gun and the omitted GRIP add nothing to the
    // closing count.
    EXPECT_NE(r.out.find("GAMEDATA/COMMON/WPNHOG.HOG: 2 gun(s), 2 part model(s)\n" + closing(2)), std::string::npos);
    EXPECT_NE(r.err.find("  GAMEDATA/COMMON/WPNHOG.HOG/PISTOL.HOG: "), std::string::npos);
    // A part of points only would be a mesh of empty accessors, which glTF
    // forbids: it is left out, with a line, and no file is written for it.
    EXPECT_NE(r.err.find("  GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/GRIP.SKM (part 2, LOD 0): no triangles, "
                         "only points; not exported\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(mod() / "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/GRIP.SKM.gltf"));
    for (const std::string& written : {body.string() + ".gltf", mag.string() + ".gltf",
                                    (mod() / "reference/RIFLE.gltf").string()}) {
        std::ifstream file(written);
        const std::string text(std::istreambuf_iterator<char>(file), {});
        // The first search must succeed for the next two to mean anything: a missing file, or a
        // writer that spaced its JSON differently, would contain no "count": 0 either and pass
        // unnoticed.
        EXPECT_NE(text.find("\"count\": "), std::string::npos) << written;
        EXPECT_EQ(text.find("\"count\": 0,"), std::string::npos) << written;
        EXPECT_EQ(text.find("\"byteLength\": 0,"), std::string::npos) << written;
    }
    EXPECT_TRUE(fs::exists(mod() / "reference/RIFLE.gltf"));
    EXPECT_EQ(r.status, 0);

    // The game's gun replacement reads each part against the gun's skeleton.
    DiscSource disc(export_test::export_disc());
    const DiscMember gun = read_disc_member(disc.image, "GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG");
    // The gun is read again from the disc to obtain its skeleton. The texture host needs its
    // archive and index before read_gun_hog can ask it for textures, and gun_skeleton is called
    // only once the model has been read. The HogView points into gun.bytes, so gun must stay alive
    // during the read.
    GunModel model;
    init_gun_model(model, "RIFLE", 0xFFFF, 0, 1, 0, 0, std::nullopt);
    ToolGunTextures textures;
    textures.archive = gun.bytes;
    textures.members = mods::read_hog_index(gun.bytes);
    read_gun_hog(model, HogView{gun.bytes.data(), static_cast<std::int64_t>(gun.bytes.size()), nullptr, false},
                 &textures);
    const SkeletonDefinition skeleton = mods::gun_skeleton(model);
    const gfx::ReplacementModel part = mods::load_character_gltf(body.string() + ".gltf", skeleton);
    ASSERT_EQ(part.vertices.size(), 3u);
    EXPECT_EQ(part.vertices[0].bones[0], 0);
    EXPECT_TRUE(part.image.has_value());
    const gfx::ReplacementModel flare = mods::load_character_gltf(mag.string() + ".gltf", skeleton);
    // Bone 3 rests at (1, 0.25, 0): the flare's first vertex stands on it.
    EXPECT_EQ(flare.vertices[0].bones[0], 3);
    EXPECT_NEAR(flare.vertices[0].position[0], 1.0f, 1e-5f);
    EXPECT_NEAR(flare.vertices[0].position[1], 0.25f, 1e-5f);
}

TEST_F(ModelExport, ACharacterWritesItsPartsAndTheWholeBody) {
    const Outcome r = run({"GAMEDATA/M01/SKL.HOG/agent.skl=ignored"});
    // Builds the expected line for one part. The key is printed with its slashes, while
    // disc_relative_path turns it into the output path below models.
    const auto line = [&](const std::string& key, const std::string& what) {
        return key + " (" + what + ") -> " + (mod() / "models" / disc_relative_path(key)).string() + ".gltf\n";
    };
    // The parts come from three archives, one of the mission and two common. The body's line
    // repeats the argument as typed, "=ignored" included, while the reference file takes the
    // upper-case name. The closing count is 3 because the whole body is not counted.
    EXPECT_EQ(r.out, line("GAMEDATA/M01/NPCSKM.HOG/1HAIR_SHT_BRNA0.SKM", "MALE.SKEL, textured") +
                         line("GAMEDATA/COMMON/MANSKM.HOG/1BOOT_LTH_BLKA0.SKM", "MALE.SKEL, textured") +
                         line("GAMEDATA/COMMON/MORPH.HOG/1FACE_STD_WHTA0.SKM", "MALE.SKEL, 2 face shapes") +
                         "GAMEDATA/M01/SKL.HOG/agent.skl=ignored: 3 part(s) on MALE.SKEL; whole body -> " +
                         (mod() / "reference" / "AGENT").string() + ".gltf\n" + closing(3));
    EXPECT_EQ(r.status, 0);
    // The whole body holds every part on one skeleton.
    const gfx::ReplacementModel body =
        mods::load_character_gltf(mod() / "reference/AGENT.gltf", export_test::male_skeleton());
    EXPECT_EQ(body.vertices.size(), 9u);

    // A character whose only part matches just a "1" variant still gets its
    // skeleton-only reference file, and the run exports nothing.
    const Outcome bare = run({"GAMEDATA/M01/SKL.HOG/BARE.SKL"});
    // A reference file alone does not make a run successful: BARE.gltf is written, yet the count
    // is 0 and the status 1.
    EXPECT_EQ(bare.out, "GAMEDATA/M01/SKL.HOG/BARE.SKL: 0 part(s) on MALE.SKEL; whole body -> " +
                            (mod() / "reference" / "BARE").string() + ".gltf\n" + closing(0));
    EXPECT_EQ(bare.status, 1);
    EXPECT_TRUE(fs::exists(mod() / "reference/BARE.gltf"));
    EXPECT_EQ(
        error_of([&] { run({"GAMEDATA/M01/SKL.HOG/NOBODY.SKL"}); }),
        "Character appearance: manifest NOBODY is not in the mission registry (COMMON/SKL.HOG "
        "fallback not supported)");
}

TEST_F(ModelExport, ArgumentKindsAndTheirErrors) {
    // A gun inside the archive is accepted as well as the archive itself. The second case shows
    // that a name merely beginning like a gun archive is not enough.
    EXPECT_TRUE(is_gun_archive_path({"GAMEDATA", "M01", "WPN.HOG", "X.HOG"}));
    EXPECT_FALSE(is_gun_archive_path({"GAMEDATA", "M01", "WPNHOG.HOGX"}));
    // The disc path is the text before "=", which is empty here.
    EXPECT_EQ(error_of([&] { run({"=X"}); }), "empty disc path");
    EXPECT_EQ(error_of([&] { run({"GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/GUN.SKL"}); }),
              "GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/GUN.SKL: a gun is <gun archive>/<X>.HOG");
    EXPECT_EQ(error_of([&] { run({"GAMEDATA/M01/X.SKL"}); }),
              "a character is GAMEDATA/<MISSION>/SKL.HOG/<NAME>.SKL");
    // The summary names the archive even when one gun is asked for, and its gun count drops from 2
    // to 1.
    const Outcome one = run({"GAMEDATA/COMMON/WPNHOG.HOG/rifle.hog"});
    EXPECT_NE(one.out.find("GAMEDATA/COMMON/WPNHOG.HOG: 1 gun(s), 2 part model(s)\n"), std::string::npos);
}

TEST(ModToolLevelNotes, ColourPatchesAndAnimatedMaterials) {
    WxmModel model;
    model.colour_patches.resize(2);
    model.materials.resize(4);
    model.materials[0].flags = 2;
    model.materials[3].flags = 4;
    model.materials[1].flags = 0x10;
    // The first number of each mesh is its material index. Materials 0 and 3 have flags that count
    // as animated, while 0x10 on material 1 does not. The list is sorted and free of repeats
    // although material 3 comes first and twice, and index 9 lies beyond the four materials and is
    // passed over.
    model.meshes = {{3, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {9, 0, 0, 0}, {3, 0, 0, 0}};
    EXPECT_EQ(replacement_model_notes(model),
              "2 colour patch sets (its lights switch its vertex colours), remapped to the replacement's nearest "
              "vertices; animated material_00, material_03 (UV scroll / texture frames), kept with the disc's "
              "textures");
    // Materials 0 and 3 keep their flags, but the only mesh left uses material 1. An animated
    // material that no mesh uses therefore yields no note.
    model.colour_patches.clear();
    model.meshes = {{1, 0, 0, 0}};
    EXPECT_EQ(replacement_model_notes(model), "");
}

}  // namespace
}  // namespace mod_tool_model_export_test
