// check-models on the exporter tests' xorriso disc: the models export-model
// writes from it are accepted, and one-change mutants of them are refused
// with the game's own reasons.

#include <gtest/gtest.h>

#include <fstream>

#include "check_fixture.h"
#include "error_text.h"
#include "export_disc_fixture.h"
#include "mod_tool_model_check.h"
#include "mod_tool_model_export.h"
#include "mod_tool_validate.h"
#include "temp_dir.h"

namespace mod_tool_model_check_test {

using namespace tovik;
using namespace tovik::mod_tool;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on any platform. A file that cannot be opened gives an
// empty string, not an error.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Replaces a file that exists, which the settings test needs to rewrite its manifest. The stream
// is a temporary, so it is flushed and closed at the end of the statement and the next reader
// finds the whole text.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A copy of the file set STEM.gltf / STEM.bin under another stem, with the
// text changed by `edit`.
void mutant(const fs::path& from_gltf, const fs::path& to_gltf,
            const std::function<void(std::string&)>& edit) {
    std::string text = read_text(from_gltf);
    // stem() drops the last extension alone: ARM.SKM.gltf gives ARM.SKM, so the buffer is
    // ARM.SKM.bin.
    const std::string from_bin = from_gltf.stem().string() + ".bin";
    const std::string to_bin = to_gltf.stem().string() + ".bin";
    // The glTF text names its buffer file, so each mention has to follow the new stem, or the copy
    // would point at a file its folder lacks.
    for (std::size_t at = text.find(from_bin); at != std::string::npos; at = text.find(from_bin, at)) {
        text.replace(at, from_bin.size(), to_bin);
        // Searching on from behind the inserted name keeps the loop finite when the new name
        // contains the old one, as XARM.SKM.bin would contain ARM.SKM.bin.
        at += to_bin.size();
    }
    // The edit comes after the renaming and sees the text as it will be written. The .bin is
    // copied unchanged, so an edit must leave the buffer's layout valid unless breaking it is the
    // point.
    edit(text);
    write_text(to_gltf, text);
    fs::create_directories(to_gltf.parent_path());
    fs::copy_file(from_gltf.parent_path() / from_bin, to_gltf.parent_path() / to_bin,
                  fs::copy_options::overwrite_existing);
}

// Exports models from the shared disc into a mod named "good" before each test, then lets the test
// add or switch mods and read the check's text and exit status. The mods live in the fixture's own
// folder, so a mutant made by one test is not seen by another.
class ModelChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (export_test::export_disc().empty()) GTEST_SKIP() << "xorriso and isoinfo make the disc image";
        const fs::path good = mods() / "good";
        // Four selectors of different kinds, a member path, a bare name and two whole archives,
        // give the seven models that the expected texts count as "7 file(s)": ARM, 1HEADA, BODY,
        // MAG, DEEP, LOST and ROOM.
        Options options = export_test::run_options(
            "export-model", good,
            {"GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM", "1HEADA", "GAMEDATA/COMMON/WPNHOG.HOG",
             "GAMEDATA/M01/MAPWXM.HOG"});
        std::ostringstream out, err;
        // A failed ASSERT in SetUp also stops the test body, so a broken export shows as this
        // failure and not as a wrong listing later.
        ASSERT_EQ(export_model(options, out, err), 0) << err.str();
        // What remains is the models folder; with the manifest written next, the export becomes a
        // mod that the scan can load.
        fs::remove_all(good / "reference");
        write_text(good / "manifest.txt", "name=good\n");
    }
    fs::path mods() const { return dir.path() / "mods"; }
    // Runs check_models over the mods folder and returns its text; the exit status goes to
    // `status`, which the next call overwrites, so a test must look at it before checking again.
    // Without a settings path it names a file that no test writes, so the manifests alone decide.
    std::string check(const std::string& match = "", const std::string& skeleton = "",
                      const fs::path& settings = {}) {
        Options o = export_test::run_options("check-models", {}, {});
        o.mods = mods();
        o.settings = settings.empty() ? dir.path() / "no_settings.txt" : settings;
        o.match = match;
        o.skeleton = skeleton;
        std::ostringstream out;
        status = check_models(o, out);
        return out.str();
    }
    test::TempDir dir;
    // Starts at -1, which neither a pass (0) nor a refusal (1) gives, so a test that reads it
    // before check() fails.
    int status = -1;
};

// Sets the seven exported models against five copies that must be refused. Four of the copies are
// unchanged in content and wrong only in the key their path makes, so their refusal comes from
// what the disc holds under that key.
TEST_F(ModelChecks, ExportedModelsAreAcceptedAndMutantsRefused) {
    const fs::path good = mods() / "good" / "models" / "GAMEDATA";
    const fs::path mut = mods() / "mut" / "models" / "GAMEDATA";
    write_text(mods() / "mut" / "manifest.txt", "name=mut\n");
    const auto rename_bone = [](std::string& text) {
        const std::size_t at = text.find("\"bone_01\"");
        // ASSERT_NE needs a function returning void and leaves just this lambda: when the name is
        // missing, the mutant is still written, unedited, and the test is marked failed.
        ASSERT_NE(at, std::string::npos);
        // The 9 characters are bone_01 and its two quotes; with the quotes in the search, a longer
        // name that starts the same does not match.
        text.replace(at, 9, "\"bone_77\"");
    };
    const auto same = [](std::string&) {};
    const fs::path arm = good / "COMMON/MANSKM.HOG/ARM.SKM.gltf";
    // The one mutant with changed content: the key is a proper character part, so the joint name
    // is what the check trips over.
    mutant(arm, mut / "COMMON/MANSKM.HOG/1GLOV_LTH_BLKA0.SKM.gltf", rename_bone);
    // The key names a texture on the disc, so the original cannot be read as a model to compare
    // with.
    mutant(arm, mut / "COMMON/MANTEX.HOG/SKIN.TDX.gltf", same);
    const fs::path body = good / "COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM.gltf";
    // The gun archive is real but draws no part of this name, while the next copy's key stops at
    // the outer archive and names no gun at all.
    mutant(body, mut / "COMMON/WPNHOG.HOG/RIFLE.HOG/NOPE.SKM.gltf", same);
    mutant(body, mut / "COMMON/WPNHOG.HOG.gltf", same);
    // The disc's own BROKEN.WXM cannot be parsed, so even a good replacement is refused.
    mutant(good / "M01/MAPWXM.HOG/ROOM.WXM.gltf", mut / "M01/MAPWXM.HOG/BROKEN.WXM.gltf", same);
    // The models of both mods come in one list ordered by key, not mod by mod. One refusal is
    // enough for exit status 1, however many models are accepted.
    EXPECT_EQ(check(),
              "mod good \"good\" priority 0: 7 file(s)\n"
              "mod mut \"mut\" priority 0: 5 file(s)\n"
              "models/GAMEDATA/COMMON/MANSKM.HOG/1GLOV_LTH_BLKA0.SKM from mut REFUSED (joint 1 is named \"bone_77\" (bone_00 .. bone_03 expected) (MALE.SKEL)); the disc's model would be drawn\n"
              "models/GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM <- good (MALE.SKEL, 3 vertices, 1 triangles)\n"
              "models/GAMEDATA/COMMON/MANTEX.HOG/SKIN.TDX from mut REFUSED (SKM unsupported envelope); the disc's model would be drawn\n"
              "models/GAMEDATA/COMMON/MORPH.HOG/1HEADA.SKM <- good (MALE.SKEL, 3 vertices, 1 triangles, 2 morph targets on 2 of 2 shapes)\n"
              "models/GAMEDATA/COMMON/WPNHOG.HOG from mut REFUSED (not a gun part key (<gun archive>/<X>.HOG/<member>)); the disc's model would be drawn\n"
              "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM <- good (RIFLE.HOG's bones, 3 vertices, 1 triangles, image 16x16; part 0 LOD 0, part 0 LOD 1)\n"
              "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/MAG.SKM <- good (RIFLE.HOG's bones, 3 vertices, 1 triangles, image 16x16; part 1 LOD 0, part 1 LOD 1)\n"
              "models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/NOPE.SKM from mut REFUSED (the gun RIFLE draws no part from NOPE.SKM); the disc's model would be drawn\n"
              "models/GAMEDATA/M01/MAPWXM.HOG/BROKEN.WXM from mut REFUSED (Binary field outside input); the disc's model would be drawn\n"
              "models/GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEP.WXM <- good (static, 7 vertices, 3 triangles, 1 materials, 1 images)\n"
              "models/GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEPER.HOG/LOST.WXM <- good (static, 7 vertices, 3 triangles, 1 materials, 1 images)\n"
              "models/GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM <- good (static, 14 vertices, 6 triangles, 2 materials, 1 images, 1 animated surfaces kept)\n"
              "12 model(s): 7 accepted, 5 refused\n");
    EXPECT_EQ(status, 1);

    // Lower-case --match text selects upper-case keys; a key shorter than it
    // is passed over.
    const std::string rifle = check("rifle.hog/");
    // BODY and MAG from "good" and NOPE from "mut" have this text in their keys; the copy keyed
    // WPNHOG.HOG stops short of it.
    EXPECT_TRUE(rifle.ends_with("3 model(s): 2 accepted, 1 refused\n")) << rifle;
    // The text is BODY's whole key plus two characters, so it is longer than the key it starts
    // like. Selecting no model counts as success, hence status 0.
    EXPECT_EQ(check("GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM/X"),
              "mod good \"good\" priority 0: 7 file(s)\nmod mut \"mut\" priority 0: 5 file(s)\n"
              "0 model(s): 0 accepted, 0 refused\n");
    EXPECT_EQ(status, 0);
}

TEST_F(ModelChecks, ASkeletonOptionTheArchiveLacksRefusesEachCharacterPart) {
    // The name is given in lower case and comes back as GIANT.SKEL, so it is put in upper case
    // before the archive is searched. "MANSKM" leaves ARM.SKM as the one model checked, and there
    // is no falling back to MALE.SKEL, which would accept it.
    const std::string out = check("MANSKM", "giant.skel");
    EXPECT_EQ(out, "mod good \"good\" priority 0: 7 file(s)\n"
                   "models/GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM from good REFUSED (HOG member not "
                   "found: GIANT.SKEL); the disc's model would be drawn\n"
                   "1 model(s): 0 accepted, 1 refused\n");
    EXPECT_EQ(status, 1);
}

// The mods checked are those the game would load: the settings' switch of a
// mod holds over its manifest's, both ways.
TEST_F(ModelChecks, TheSettingsSwitchesChooseTheModsAsInTheGame) {
    // The export's manifest is replaced, so the same seven files now belong to a mod that is off
    // by default.
    write_text(mods() / "good" / "manifest.txt", "name=good\nenabled=0\n");
    const fs::path settings = dir.path() / "port_settings.txt";
    // The settings file is not written yet and check() is not given its path, so the manifest's
    // switch decides and no model is left to check.
    EXPECT_EQ(check("ARM"), "skipped good: disabled in its manifest\n0 model(s): 0 accepted, 0 refused\n");
    write_text(settings, "mod.good=1\n");
    EXPECT_EQ(check("ARM", "", settings),
              "good: enabled in the settings (mod.good=1) over its manifest's enabled=0\n"
              "mod good \"good\" priority 0: 7 file(s)\n"
              "models/GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM <- good (MALE.SKEL, 3 vertices, 1 triangles)\n"
              "1 model(s): 1 accepted, 0 refused\n");
    EXPECT_EQ(status, 0);
    // The reverse case: the manifest no longer turns the mod off, and the settings do. Both files
    // have to be rewritten, as they still hold the values of the first case.
    write_text(mods() / "good" / "manifest.txt", "name=good\n");
    write_text(settings, "mod.good=0\n");
    // Looks just for the absence of the accepted line, so the wording of the skip message is free
    // to change here.
    EXPECT_EQ(check("ARM", "", settings).find("ARM.SKM <- good"), std::string::npos);
}

// Checks the summary texts on models built in memory, so it needs no disc and runs where the
// fixture's tests are skipped.
TEST(ModelSummaries, SkinningByPaletteBonesAndMorphTargets) {
    // Makes three equal vertices, bound to bone 0 and to `highest_bone`. The flags add one
    // triangle and one morph shape, the two other things the summaries depend on.
    const auto model = [](std::uint8_t highest_bone, bool shapes, bool triangles) {
        gfx::ReplacementModel m;
        gfx::ReplacementVertex v;
        v.bones = {0, highest_bone};
        v.influences = 2;
        m.vertices = {v, v, v};
        if (triangles) m.triangles.push_back({0, 1, 2});
        if (shapes) m.shapes.push_back({"SMILE", {0}, {{0, 0, 1}}, {{0, 0, 0}}});
        return m;
    };
    struct Case {
        gfx::ReplacementModel model;
        std::uint64_t palette;
        const char* text;
    };
    // The bones used are the highest index plus one: index 5 makes 6, more than a 4-bone palette
    // holds, so the model goes to the CPU. Index 3 makes 4 and fits, unless the palette itself is
    // over the limit, as 200 is over 128. Morph targets force the CPU even when the bones fit, and
    // a model without triangles gets no text.
    const std::vector<Case> cases = {
        {model(3, false, false), 4, ""},
        {model(3, false, true), 4, "GPU"},
        {model(3, true, true), 4, "CPU (morph targets)"},
        {model(5, false, true), 4, "CPU (6 bones used of a 4-bone palette; the GPU limit is 128)"},
        {model(3, false, true), 200, "CPU (4 bones used of a 200-bone palette; the GPU limit is 128)"},
    };
    for (const Case& k : cases) EXPECT_EQ(skinning_summary(k.model, k.palette), k.text) << k.text;
    // Vertices without triangles are not called hidden here; the empty model below, with no
    // vertices either, is.
    EXPECT_EQ(model_summary(model(1, false, false), "MALE.SKEL"), "MALE.SKEL, 3 vertices, 0 triangles");
    EXPECT_EQ(model_summary(gfx::ReplacementModel{}, "X"), "X, 0 vertices, 0 triangles, hidden");
    EXPECT_EQ(count_text(1, "model(s): "), "1 model(s): ");
}

// Runs the whole validate command on the exported mod, where the model checks above went through
// check-models.
TEST_F(ModelChecks, ValidatePrintsSkinningAndModelImages) {
    Options o = export_test::run_options("validate", {}, {});
    o.mods = mods();
    o.settings = dir.path() / "none.txt";
    std::ostringstream out;
    EXPECT_EQ(validate_mods(o, out), 0);
    // Of the seven models three are skinned on the GPU and one on the CPU, and the remaining three
    // are static or hidden, which the totals leave out. The CPU line is the single note and does
    // not affect the result 0. The five images are one each for BODY, MAG, DEEP, LOST and ROOM.
    EXPECT_EQ(out.str(),
              "Mods folder " + fs::absolute(o.mods).string() + ": 1 enabled mod(s)\n"
              "  mod good \"good\" priority 0: 7 file(s)\n"
              "Checking 7 entries against the disc\n"
              "  models/GAMEDATA/COMMON/MANSKM.HOG/ARM.SKM <- good: skinned on the GPU\n"
              "  note: models/GAMEDATA/COMMON/MORPH.HOG/1HEADA.SKM <- good: skinned on the CPU (morph targets)\n"
              "  models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/BODY.SKM <- good: skinned on the GPU\n"
              "  models/GAMEDATA/COMMON/WPNHOG.HOG/RIFLE.HOG/MAG.SKM <- good: skinned on the GPU\n"
              "  models/GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEP.WXM <- good: static or hidden\n"
              "  models/GAMEDATA/M01/MAPWXM.HOG/NEST.HOG/DEEPER.HOG/LOST.WXM <- good: static or hidden\n"
              "  models/GAMEDATA/M01/MAPWXM.HOG/ROOM.WXM <- good: static or hidden\n"
              "Checked 0 texture image(s), 0 by-hash image(s) (matched by content at run time; not checked against the disc), 7 model(s) (3 skinned on the GPU, 1 on the CPU), 0 sound(s), 0 movie(s), 0 file(s), 0 data field(s)\n"
              "Model images (glTF materials; not in the table: under a texture memory cap they are halved by the running total, never below the part's original texture): 5, 0.0 MB\n"
              "validate: 0 error(s), 0 warning(s), 1 note(s)\n");
}

}  // namespace mod_tool_model_check_test
