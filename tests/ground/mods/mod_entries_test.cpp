// A Mod set's entries built from mod folders and from the same mods zipped by
// Info-ZIP zip: the four top folders, the manifest's declared entries, every
// ignore, conflict and twice-supplied line and each mod's summary.

#include "mod_entries.h"

#include "data_overrides.h"
#include "error_text.h"
#include "mods_test_support.h"
#include "zip_archive.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tovik::mods {
namespace {

using mods_test::Bytes;
using mods_test::bytes_of;

TEST(ModPaths, KeysAndReasons) {
    struct Case {
        std::filesystem::path path;
        std::string key;  // empty: refused with the reason
        std::string reason;
    };
    // A trailing slash is refused because std::filesystem splits "a/" into "a" and an empty last
    // component. A space and a tilde are accepted, while a colon and a tab are refused with the
    // same reason as a non-ASCII byte.
    const std::vector<Case> cases = {
        {"GameData/common/Menu.txt", "GAMEDATA/COMMON/MENU.TXT", ""},
        {"a b/~x", "A B/~X", ""},
        {"caf\xC3\xA9.txt", "", "a path component is not plain ASCII"},
        {"a:b.txt", "", "a path component is not plain ASCII"},
        {"tab\t.txt", "", "a path component is not plain ASCII"},
        {"a/../b", "", "an empty or relative path component"},
        {"./b", "", "an empty or relative path component"},
        {"a/", "", "an empty or relative path component"},
        {"", "", "an empty path"},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so an accepted path also shows that the check leaves the
        // reason empty.
        std::string reason;
        const std::optional<std::string> key = check_mod_path(c.path, reason);
        EXPECT_EQ(key.value_or(""), c.key) << c.path;
        EXPECT_EQ(reason, c.reason) << c.path;
    }
    // The movie archive is covered together with its contents, hence the key with /A.MVX behind
    // it.
    for (const char* key :
         {"SYSTEM.CNF", "QRVM_518.30", "ZMEDIA/ZMOVIES.HOG", "ZMEDIA/ZMOVIES.HOG/A.MVX"}) {
        EXPECT_TRUE(is_irreplaceable(key)) << key;
    }
    // Near misses: SYSTEM.CNF covers nothing below it, a longer name such as ZMOVIES.HOGX is a
    // different file, the folder above a protected file is free, and the same name in another
    // folder is free too.
    for (const char* key :
         {"SYSTEM.CNF/X", "ZMEDIA/ZMOVIES.HOGX", "ZMEDIA", "GAMEDATA/SYSTEM.CNF"}) {
        EXPECT_FALSE(is_irreplaceable(key)) << key;
    }
}

TEST(ModOverrides, PatternsMatchKeysInTheirNormalForm) {
    // The steps on this pattern: backslashes become slashes, the leading slash goes, the top
    // folder textures/ goes, the text is upper-cased and one known extension is cut, leaving
    // GAMEDATA/A.TDX. Only one folder and one extension are taken off, so a.gltf.glb keeps its
    // .GLTF.
    EXPECT_EQ(override_match_key("\\textures\\GameData/a.tdx.png"), "GAMEDATA/A.TDX");
    EXPECT_EQ(override_match_key("//files/sounds/x.wav"), "SOUNDS/X");  // one folder only
    EXPECT_EQ(override_match_key("textures/*.png*"), "*.PNG*");
    EXPECT_EQ(override_match_key(".png"), ".PNG");  // never the whole text
    EXPECT_EQ(override_match_key("a.gltf.glb"), "A.GLTF");

    struct Case {
        std::vector<std::string> patterns;
        std::string key;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {{}, "ANYTHING", true},
        {{"GAMEDATA/COMMON"}, "GAMEDATA/COMMON/MENU.TXT", true},
        {{"GAMEDATA/COMMON"}, "GAMEDATA/COMMON", true},
        {{"GAMEDATA/COMMON"}, "GAMEDATA/COMMONS/MENU.TXT", false},
        {{"GAMEDATA/COMMON"}, "GAMEDATA", false},
        {{"GAMEDATA/COMMON*"}, "GAMEDATA/COMMONS/MENU.TXT", true},
        {{"*"}, "X", true},
        {{"textures/*"}, "FILES/ANYTHING", true},
        {{"textures/GAMEDATA/SKA.HOG/GUN.TDX.png"}, "GAMEDATA/SKA.HOG/GUN.TDX", true},
        {{"textures/GAMEDATA/SKA.HOG/GUN.TDX.png"}, "GAMEDATA/SKA.HOG/GUN.TDX.1", false},
        {{"MENU.TXT", "SOUNDS/WEPS.BNK"}, "WEPS.BNK/12", true},
    };
    for (const Case& c : cases) {
        Manifest manifest;
        manifest.overrides = c.patterns;
        EXPECT_EQ(manifest.overrides_allow(c.key), c.allowed) << c.key;
    }
}

// Two mods in set order: Alpha (priority 5), then Beta (priority -2).
struct ModTree {
    // Serves as the folder name, as the archive name before .zip, and as the mod's name in the log
    // lines.
    std::string name;
    std::vector<std::pair<std::string, Bytes>> files;
    // Passed to the set ready-made; no manifest file is written into the folder.
    Manifest manifest;
};

// Alpha breaks most of the naming rules once, and Beta mainly repeats keys that Alpha already
// supplies. A change to a path, a priority or the order of the two mods has to be carried into
// expected_lines and into the entry text of the folder-and-zip test.
std::vector<ModTree> mod_trees() {
    ModTree alpha{"Alpha", {}, {}};
    alpha.manifest.name = "Alpha Pack";
    alpha.manifest.version = "1.2";
    alpha.manifest.priority = 5;
    // Two pairs collide once case and extension are ignored: GUN.TDX.png with gun.tdx.dds, and the
    // two spellings of the 0123456789abcdef hash. The expected lines keep the name that sorts
    // first by bytes, where upper case precedes lower case, so the .png wins the first pair and
    // the .dds the second.
    for (const char* path : {
             "files/GameData/Common/Menu.txt",
             "files/SYSTEM.CNF",
             "files/GAMEDATA/A.HOG/INNER.HOG/X.BIN",
             "files/caf\xC3\xA9.txt",
             "textures/GAMEDATA/SKA.HOG/GUN.TDX.png",
             "textures/GAMEDATA/SKA.HOG/gun.tdx.dds",
             "textures/GAMEDATA/SKA.HOG/GUN.TDX.00.png",
             "textures/GAMEDATA/SKA.HOG/GUN.TDX.0.png",
             "textures/GAMEDATA/SKA.HOG/GUN.TDX.123456.png",
             "textures/GAMEDATA/SKA.HOG/.TDX.png",
             "textures/GUN.TDX.png",
             "textures/GAMEDATA/readme.txt",
             "textures/ZMEDIA/ZMOVIES.HOG/X.TDX.png",
             "textures/by-hash/0123456789abcdef.png",
             "textures/by-hash/0123456789ABCDEF.dds",
             "textures/by-hash/0123456789abcde.png",
             "textures/by-hash/0123456789abcdeg.png",
             "models/GAMEDATA/GUNS.HOG/GUN.gltf",
             "models/GAMEDATA/GUNS.HOG/gun.bin",
             "models/GUN.glb",
             "sounds/WEPS.BNK/12.wav",
             "sounds/WEPS.BNK/notes.txt",
             "sounds/x.ogg",
             "wide/title.png",
             "audio/a.wav",
             "audio/b.wav",
             "movies/intro.mp4",
             "movies/outro.mp4",
         }) {
        // The content is just the path's own text, so entries must be built from names alone:
        // nothing here would decode as an image, a sound or a model.
        alpha.files.push_back({path, bytes_of(path)});
    }
    alpha.files.push_back(
        {"data/a.ini", bytes_of("[weapon Pistol]\nclip = 3\n[npc * *]\nhealth_percent = 50\n")});
    alpha.files.push_back(
        {"data/b.ini", bytes_of("[weapon pistol]\nclip = 4\n[weapon 2]\nrate = 0.5\n")});
    // The second line cannot be parsed, and the whole file is then ignored with a single log line.
    alpha.files.push_back({"data/bad.ini", bytes_of("[weapon Pistol]\nno equals sign\n")});
    // The missing image is logged and left out, but the title keeps its entry through the second
    // image.
    alpha.manifest.wide = {{"title", {"wide/missing.png", "wide/title.png"}}};
    alpha.manifest.audio_overrides = {
        {"WEPS.BNK/12", "audio/a.wav"}, {"WEPS.BNK/12", "audio/b.wav"}, {"X", "audio/none.wav"}};
    // Unlike a wide title, a movie is dropped when one of its named files is missing: INTRO.MVX
    // has its picture but lacks its subtitles. GONE.MVX lacks two files and gets two lines. An
    // empty name, as in OUTRO.MVX, means the part is not given and is no error.
    alpha.manifest.movie_overrides = {{"INTRO.MVX", "movies/intro.mp4", "", "movies/intro.srt"},
                                      {"OUTRO.MVX", "movies/outro.mp4", "", ""},
                                      {"GONE.MVX", "movies/gone.mp4", "movies/gone.wav", ""}};
    alpha.manifest.data_overrides = {"data/a.ini", "data/b.ini", "data/bad.ini", "data/none.ini"};

    ModTree beta{"Beta", {}, {}};
    beta.manifest.name = "Beta";
    beta.manifest.priority = -2;
    // The patterns admit Beta's files except GAMEDATA/OTHER.BIN, which therefore gets the "not in
    // its manifest's overrides=" line. None of them names a data field, yet the expected entries
    // still hold Beta's npc and tohit fields.
    beta.manifest.overrides = {
        "GAMEDATA/COMMON", "textures/GAMEDATA/SKA.HOG", "BY-HASH", "WEPS.BNK", "title", "*.MVX"};
    for (const char* path : {
             "files/GAMEDATA/COMMON/MENU.TXT",
             "files/GAMEDATA/OTHER.BIN",
             "textures/GAMEDATA/SKA.HOG/GUN.TDX.png",
             "textures/by-hash/0123456789ABCDEF.png",
             "sounds/WEPS.BNK/12.ogg",
             "wide/title.png",
             "audio/c.wav",
             "movies/outro.mp4",
         }) {
        beta.files.push_back({path, bytes_of(path)});
    }
    // Three fields, of which clip loses to Alpha's value, so Beta's summary counts 2. The npc
    // field has its own key, T1 5 health, and does not clash with Alpha's * * health_percent.
    beta.files.push_back(
        {"data/c.ini", bytes_of("[weapon PISTOL]\nclip = 9\n[npc T1 5]\nhealth = 3\n"
                                "[tohit]\nnpcNearMul = 2\n")});
    beta.manifest.wide = {{"title", {"wide/title.png"}}};
    beta.manifest.audio_overrides = {{"WEPS.BNK/12", "audio/c.wav"}};
    beta.manifest.movie_overrides = {{"OUTRO.MVX", "movies/outro.mp4", "", ""}};
    beta.manifest.data_overrides = {"data/c.ini"};
    return {alpha, beta};
}

struct BuiltSet {
    ModSet set;
    std::vector<std::string> log;
};

// The set's entries as text, each path relative to the mods folder.
std::string describe(const ModSet& set, const std::string& root) {
    std::ostringstream out;
    // Cuts the text up to and including root, so with root "t1" the path
    // /tmp/t1/Alpha/wide/title.png becomes /Alpha/wide/title.png. Text without root is returned
    // whole, and an empty path stays empty.
    const auto rel = [&](const std::filesystem::path& path) {
        std::string text = forward_slashes(utf8_from_path(path));
        const std::size_t at = text.find(root);
        return at == std::string::npos ? text : text.substr(at + root.size());
    };
    // A name after an exclamation mark is a mod that supplied the same key and lost: "Alpha !Beta"
    // means that Alpha's file is used.
    const auto entry = [&](const auto& key, const FileEntry& e) {
        out << key << " <- " << rel(e.source) << " " << e.mod->name;
        for (const std::string& name : e.shadowed) out << " !" << name;
        out << "\n";
    };
    for (const auto& [k, e] : set.file_entries) entry("file " + k, e);
    for (const auto& [k, e] : set.texture_entries) entry("texture " + k, e);
    for (const auto& [k, e] : set.model_entries) entry("model " + k, e);
    for (const auto& [k, e] : set.sound_entries) entry("sound " + k, e);
    // The key is a number and prints in decimal: the file name 0123456789ABCDEF, read as hex,
    // appears as 81985529216486895.
    for (const auto& [k, e] : set.hash_entries) entry("hash " + std::to_string(k), e);
    for (const auto& k : set.file_parents) out << "file parent " << k << "\n";
    for (const auto& k : set.texture_parents) out << "texture parent " << k << "\n";
    for (const auto& k : set.texture_bases) out << "texture base " << k << "\n";
    for (const auto& [k, e] : set.wide_entries) {
        out << "wide " << k << " " << e.mod->name;
        for (const auto& image : e.images) out << " " << rel(image);
        for (const auto& name : e.shadowed) out << " !" << name;
        out << "\n";
    }
    for (const auto& e : set.audio_entries) {
        out << "audio " << e.target << " <- " << rel(e.source) << " " << e.mod->name;
        for (const auto& name : e.shadowed) out << " !" << name;
        out << "\n";
    }
    for (const auto& [k, e] : set.movie_entries) {
        // The bars keep the three parts apart even when some are empty: a movie with only a
        // picture prints as its path followed by two bars.
        out << "movie " << k << " " << rel(e.picture) << "|" << rel(e.sound) << "|"
            << rel(e.subtitles) << " " << e.mod->name << " " << e.volume;
        for (const auto& name : e.shadowed) out << " !" << name;
        out << "\n";
    }
    for (const auto& e : set.data_entries) {
        out << "data " << data_override_key(e.field) << " = " << e.field.value << " "
            << rel(e.source) << " " << e.mod->name;
        for (const auto& name : e.shadowed) out << " !" << name;
        out << "\n";
    }
    for (const auto& k : set.data_files) out << "data file " << k << "\n";
    out << "every level " << set.data_all_levels << "\n";
    return out.str();
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, since an empty one is found
    // at any position and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Compared whole and in order. One mod is finished before the next begins: files, textures,
// models, sounds, then the wide, audio, movie and data declarations, then the summary. Conflict
// lines appear in Beta's part, because a clash shows only when the later mod brings the key.
// <Alpha> stands for the mod's root, and <bad> for the parser's message, which the test fills in.
const std::vector<std::string> expected_lines = {
    "Alpha: ignored <Alpha>/files/caf\xC3\xA9.txt (a path component is not plain ASCII)",
    "Alpha: ignored files/SYSTEM.CNF (that disc file cannot be replaced)",
    "Alpha: ignored textures/GAMEDATA/SKA.HOG/.TDX.PNG (expected textures/<disc "
    "path>/<member>.TDX[.<frame>].png)",
    "Alpha: ignored textures/GAMEDATA/SKA.HOG/GUN.TDX.0.PNG (expected textures/<disc "
    "path>/<member>.TDX[.<frame>].png)",
    "Alpha: ignored textures/GAMEDATA/SKA.HOG/GUN.TDX.123456.PNG (expected textures/<disc "
    "path>/<member>.TDX[.<frame>].png)",
    "Alpha: textures/GAMEDATA/SKA.HOG/GUN.TDX supplied twice; kept "
    "<Alpha>/textures/GAMEDATA/SKA.HOG/GUN.TDX.png",
    "Alpha: ignored textures/GAMEDATA/README.TXT (not a .png or .dds)",
    "Alpha: ignored textures/GUN.TDX.PNG (expected textures/<disc "
    "path>/<member>.TDX[.<frame>].png)",
    "Alpha: ignored textures/ZMEDIA/ZMOVIES.HOG/X.TDX.PNG (that disc file cannot be replaced)",
    "Alpha: ignored textures/BY-HASH/0123456789ABCDE.PNG (by-hash names are 16 hex digits)",
    "Alpha: textures/by-hash/0123456789abcdef supplied twice; kept "
    "<Alpha>/textures/by-hash/0123456789ABCDEF.dds",
    "Alpha: ignored textures/BY-HASH/0123456789ABCDEG.PNG (by-hash names are 16 hex digits)",
    "Alpha: ignored models/GUN.GLB (expected models/<disc path>/<member>.gltf)",
    "Alpha: ignored sounds/WEPS.BNK/NOTES.TXT (expected sounds/<disc path>/<member>.wav or .ogg)",
    "Alpha: ignored sounds/X.OGG (expected sounds/<disc path>/<member>.wav or .ogg)",
    "Alpha: ignored wide.title image wide/missing.png (no such file in the mod)",
    "Alpha: audio_overrides WEPS.BNK/12 given twice; kept <Alpha>/audio/a.wav",
    "Alpha: ignored audio_overrides X=audio/none.wav (no such file in the mod)",
    "Alpha: ignored movie_overrides INTRO.MVX (no file movies/intro.srt in the mod)",
    "Alpha: ignored movie_overrides GONE.MVX (no file movies/gone.mp4 in the mod)",
    "Alpha: ignored movie_overrides GONE.MVX (no file movies/gone.wav in the mod)",
    "Alpha: data weapon PISTOL clip given twice (data/a.ini line 2, data/b.ini line 2); kept the "
    "first",
    "Alpha: ignored data_overrides data/bad.ini (data/bad.ini line 2: <bad>)",
    "Alpha: ignored data_overrides data/none.ini (no such file in the mod)",
    "mod Alpha \"Alpha Pack\" 1.2 priority 5: 12 file(s), 3 data field(s)",
    "conflict: files/GAMEDATA/COMMON/MENU.TXT from Alpha (priority 5) shadows Beta (priority -2)",
    "Beta: ignored files/GAMEDATA/OTHER.BIN (not in its manifest's overrides=)",
    "conflict: textures/GAMEDATA/SKA.HOG/GUN.TDX from Alpha (priority 5) shadows Beta (priority "
    "-2)",
    "conflict: textures/by-hash/0123456789abcdef from Alpha (priority 5) shadows Beta (priority "
    "-2)",
    "conflict: sounds/WEPS.BNK/12 from Alpha (priority 5) shadows Beta (priority -2)",
    "conflict: wide.title from Alpha (priority 5) shadows Beta (priority -2)",
    "conflict: audio_overrides WEPS.BNK/12 from Alpha (priority 5) shadows Beta (priority -2)",
    "conflict: movie_overrides OUTRO.MVX from Alpha (priority 5) shadows Beta (priority -2)",
    "conflict: data weapon PISTOL clip from Alpha (priority 5) shadows Beta (priority -2)",
    "mod Beta \"Beta\" priority -2: 4 file(s), 2 data field(s)",
};

class ModEntries : public testing::Test {
protected:
    // Folders and archives lie side by side in here. A second build in the same test rewrites the
    // folders with the same bytes.
    mods_test::TempDir dir;

    // Writes the trees as folders (and, with zipped, as archives made by zip)
    // and builds the set of both.
    BuiltSet build(bool zipped) {
        BuiltSet built;
        for (const ModTree& tree : mod_trees()) {
            const auto folder = dir.path() / tree.name;
            for (const auto& [path, bytes] : tree.files) {
                mods_test::write_file(folder / path, bytes);
            }
            std::filesystem::path root = folder;
            if (zipped) {
                root = dir.path() / (tree.name + ".zip");
                // zip adds to an archive that already exists, so a leftover one could keep members
                // that are no longer in the folder. Removing a file that is not there is no error.
                std::filesystem::remove(root);
                // Run inside the folder on ".", so member names start at files/ or textures/ and
                // not at the mod's name. EXPECT is used because the ASSERT macros return without a
                // value, which this function cannot do.
                EXPECT_EQ(mods_test::run_in(folder, "zip -q -r -X '" + root.string() + "' ."), 0);
                (void)open_zip_archive(root);
            }
            // The last member is the archive's path and stays empty for a plain folder.
            built.set.mods.push_back(
                {tree.name, root, tree.manifest, zipped ? root : std::filesystem::path()});
        }
        // Called once, after both mods are in the set, since the conflict lines need the two
        // together.
        built.set.build_entries(built.log);
        return built;
    }

    // The flag must be the one given to build: with false, an archive's path would turn into
    // <Alpha>.zip and match no expected line.
    std::vector<std::string> shown_lines(const BuiltSet& built, bool zipped) {
        std::vector<std::string> lines;
        for (std::string line : built.log) {
            for (const char* name : {"Alpha", "Beta"}) {
                const auto root = dir.path() / (std::string(name) + (zipped ? ".zip" : ""));
                // The root is replaced first, while the line still has the platform's own
                // separators, and only then are the slashes unified. A root like /tmp/t1/Alpha.zip
                // becomes <Alpha>, so the folder and archive logs read the same.
                line = replace_all(line, utf8_from_path(root.lexically_normal().make_preferred()),
                                   std::string("<") + name + ">");
            }
            lines.push_back(forward_slashes(line));
        }
        return lines;
    }
};

TEST_F(ModEntries, AFolderAndTheSameModZippedBuildTheSameEntriesAndLines) {
    if (!mods_test::tool_on_path("zip")) {
        GTEST_SKIP() << "needs Info-ZIP zip";
    }
    const BuiltSet folders = build(false);
    const BuiltSet archives = build(true);
    std::vector<std::string> expected = expected_lines;
    // Takes the message from the parser itself, so its wording is not fixed here. The text and the
    // name must stay equal to those of data/bad.ini in mod_trees, or the line would differ.
    const std::string bad = test::error_of([] {
        (void)parse_data_overrides(bytes_of("[weapon Pistol]\nno equals sign\n"), "data/bad.ini");
    });
    for (std::string& line : expected) {
        line = replace_all(line, "data/bad.ini line 2: <bad>", bad);
    }
    EXPECT_EQ(shown_lines(folders, false), expected);
    EXPECT_EQ(shown_lines(archives, true), expected);

    const std::string entries = describe(folders.set, dir.path().filename().string());
    // The two texts differ only in .zip after the mod names. The left side gains it for Alpha and
    // the right side loses it for Beta, so both end up with /Alpha.zip/ and /Beta/.
    EXPECT_EQ(replace_all(entries, "/Alpha/", "/Alpha.zip/"),
              replace_all(describe(archives.set, dir.path().filename().string()), "/Beta.zip/",
                          "/Beta/"));
    // Spelled out once, for the folders; the comparison above carries it over to the archives.
    // Clip is 3 because a.ini beats both b.ini's 4 and Beta's 9. GUN.TDX and its frame GUN.TDX.00
    // are two texture entries but share one texture base.
    EXPECT_EQ(
        entries,
        "file GAMEDATA/A.HOG/INNER.HOG/X.BIN <- /Alpha/files/GAMEDATA/A.HOG/INNER.HOG/X.BIN Alpha\n"
        "file GAMEDATA/COMMON/MENU.TXT <- /Alpha/files/GameData/Common/Menu.txt Alpha !Beta\n"
        "texture GAMEDATA/SKA.HOG/GUN.TDX <- /Alpha/textures/GAMEDATA/SKA.HOG/GUN.TDX.png Alpha "
        "!Beta\n"
        "texture GAMEDATA/SKA.HOG/GUN.TDX.00 <- /Alpha/textures/GAMEDATA/SKA.HOG/GUN.TDX.00.png "
        "Alpha\n"
        "model GAMEDATA/GUNS.HOG/GUN <- /Alpha/models/GAMEDATA/GUNS.HOG/GUN.gltf Alpha\n"
        "sound WEPS.BNK/12 <- /Alpha/sounds/WEPS.BNK/12.wav Alpha !Beta\n"
        "hash 81985529216486895 <- /Alpha/textures/by-hash/0123456789ABCDEF.dds Alpha !Beta\n"
        "file parent GAMEDATA\n"
        "file parent GAMEDATA/A.HOG\n"
        "file parent GAMEDATA/A.HOG/INNER.HOG\n"
        "file parent GAMEDATA/COMMON\n"
        "texture parent GAMEDATA\n"
        "texture parent GAMEDATA/SKA.HOG\n"
        "texture base GAMEDATA/SKA.HOG/GUN.TDX\n"
        "wide title Alpha /Alpha/wide/title.png !Beta\n"
        "audio WEPS.BNK/12 <- /Alpha/audio/a.wav Alpha !Beta\n"
        "movie OUTRO.MVX /Alpha/movies/outro.mp4|| Alpha 1 !Beta\n"
        "data weapon PISTOL clip = 3 /Alpha/data/a.ini Alpha !Beta\n"
        "data npc * * health_percent = 50 /Alpha/data/a.ini Alpha\n"
        "data weapon 2 rate = 0.5 /Alpha/data/b.ini Alpha\n"
        "data npc T1 5 health = 3 /Beta/data/c.ini Beta\n"
        "data tohit npcNearMul = 2 /Beta/data/c.ini Beta\n"
        "data file GAMEDATA/COMMON/WEAPONS.WDB\n"
        "data file GAMEDATA/T1/DATA.POP\n"
        "every level 1\n");
}

}  // namespace
}  // namespace tovik::mods

namespace tovik::mods {
namespace {

// No top folders and nothing declared: only the summary, without a version
// and without the data part.
TEST(ModEntriesSummary, AnEmptyModWritesItsSummaryOnly) {
    mods_test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "Empty");
    ModSet set;
    // The manifest starts from its defaults, which is where the summary's priority 0 and its
    // missing version come from. The last member is empty because this mod is a folder.
    Mod mod{"Empty", dir.path() / "Empty", {}, {}};
    mod.manifest.name = "Nothing here";
    set.mods.push_back(mod);
    std::vector<std::string> log;
    set.build_entries(log);
    EXPECT_EQ(log, std::vector<std::string>{"mod Empty \"Nothing here\" priority 0: 0 file(s)"});
    // The set still holds one mod; being empty is about having no entries.
    EXPECT_TRUE(set.is_empty());
}

}  // namespace
}  // namespace tovik::mods
