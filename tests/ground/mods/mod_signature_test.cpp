// The mods' signature at a level boundary: scanned twice from an unchanged
// folder it is equal; a texture replaced by one of another size, a member of
// an Info-ZIP archive edited, a mod's volume changed each change it; a file
// that cannot be read stamps " -".

#include "mod_signature.h"

#include "mod_scan.h"
#include "mods_test_support.h"

#include <gtest/gtest.h>

namespace tovik::mods {
namespace mod_signature_test {

// Each call scans the folder anew and lets the set go afterwards, so two equal signatures come
// from two separate scans and not from one remembered set.
struct Folder : mods_test::ModsFolder {
    std::unique_ptr<ModSet> scan() const {
        std::vector<std::string> log;
        return scan_mods(mods, log, {});
    }
    std::string signature() const {
        const std::unique_ptr<ModSet> set = scan();
        return mod_set_signature(set.get());
    }
};

TEST(ModSignature, NoSetAndAnEmptySetHaveTheEmptyText) {
    EXPECT_EQ(mod_set_signature(nullptr), "");
    ModSet empty;
    // A mod that supplies nothing leaves the text empty, so adding such a mod does not look like a
    // change.
    empty.mods.push_back(Mod{"A", "/m/A", {}, {}});
    EXPECT_EQ(mod_set_signature(&empty), "");
}

TEST(ModSignature, AnUnchangedFolderGivesEqualTextsAndEachChangeAnother) {
    Folder f;
    f.write("Alpha/manifest.txt", "name=Alpha\n");
    f.write("Alpha/textures/GAMEDATA/A.TDX.png", "12345");
    f.write("Alpha/files/GAMEDATA/B.TXT", "b");
    const std::string first = f.signature();
    ASSERT_NE(first, "");
    // Equal texts from two scans show that nothing tied to a single run, such as an address or the
    // time of the scan, gets into the signature.
    EXPECT_EQ(f.signature(), first);
    // The lines name the mod, its volume and its entries with their stamps.
    EXPECT_NE(first.find("mod Alpha|" + path_text(f.mods / "Alpha") + "||100 "), std::string::npos)
        << first;
    // The texture's key has lost the ".png" of the replacement file. In the stamp the size comes
    // before '@': 5 for the five bytes of "12345".
    EXPECT_NE(first.find("textures GAMEDATA/A.TDX|Alpha|" +
                         path_text(f.mods / "Alpha/textures/GAMEDATA/A.TDX.png") + " 5@"),
              std::string::npos)
        << first;

    // Seven bytes instead of five, so the stamp differs by its size even if both writes fall
    // within one tick of the file's clock.
    f.write("Alpha/textures/GAMEDATA/A.TDX.png", "1234567");
    const std::string replaced = f.signature();
    EXPECT_NE(replaced, first);

    const std::unique_ptr<ModSet> set = f.scan();
    const std::string at_full = mod_set_signature(set.get());
    EXPECT_EQ(at_full, replaced);
    // Changed in the set already scanned, with the folder left alone, so the volume is the one
    // possible cause of the difference.
    set->volumes["ALPHA"] = 50;
    EXPECT_NE(mod_set_signature(set.get()), at_full);
    EXPECT_NE(mod_set_signature(set.get()).find("mod Alpha|"), std::string::npos);
}

TEST(ModSignature, AnEditedArchiveMemberChangesTheArchiveStamp) {
    if (!mods_test::tool_on_path("zip")) {
        GTEST_SKIP() << "needs Info-ZIP zip";
    }
    Folder f;
    f.write("../pack/manifest.txt", "name=Pack\n");
    f.write("../pack/files/GAMEDATA/C.TXT", "short");
    f.zip("pack", "pack.zip");
    const std::string first = f.signature();
    ASSERT_NE(first.find("mod pack|"), std::string::npos) << first;
    // Members carry no stamp of their own: the entry line ends at the path.
    EXPECT_NE(first.find("files GAMEDATA/C.TXT|pack|"), std::string::npos) << first;
    EXPECT_EQ(f.signature(), first);

    // Info-ZIP zip updates an archive that exists already; removing it first makes the second one
    // a fresh archive.
    std::filesystem::remove(f.mods / "pack.zip");
    f.write("../pack/files/GAMEDATA/C.TXT", "a longer text than before");
    f.zip("pack", "pack.zip");
    // As the member's line has no stamp, the edit has to show through the stamp of the archive
    // file.
    EXPECT_NE(f.signature(), first);
}

TEST(ModSignature, StampsAndEntryPaths) {
    mods_test::TempDir dir;
    const std::filesystem::path file = dir.path() / "a.bin";
    mods_test::write_file(file, mods_test::bytes_of("abc"));
    struct Case {
        const char* name;
        std::filesystem::path path;
        bool folder_mod;
        std::string expected_prefix;
        bool stamped;
    };
    Mod folder{"F", dir.path(), {}, {}};
    // The non-empty archive path is what makes this an archive mod. The file z.zip is not created,
    // as nothing here has to open it.
    Mod archived{"Z", dir.path(), {}, dir.path() / "z.zip"};
    const std::vector<Case> cases = {
        {"a loose file of a folder mod", file, true, "|" + path_text(file) + " 3@", true},
        {"an unreadable file", dir.path() / "missing", true,
         "|" + path_text(dir.path() / "missing") + " -", false},
        {"a member of an archive mod", file, false, "|" + path_text(file), false},
        {"no path", {}, true, "|", false},
    };
    for (const Case& c : cases) {
        std::string text;
        append_entry_path(text, c.path, c.folder_mod ? &folder : &archived);
        EXPECT_EQ(text.rfind(c.expected_prefix, 0), 0u) << c.name << ": " << text;
        // A stamped text ends in a part that varies from run to run, so just its beginning is
        // compared. The others are known in full, and this check makes sure that nothing follows.
        if (!c.stamped) {
            EXPECT_EQ(text, c.expected_prefix) << c.name;
        }
    }
    std::string none;
    // Without a mod the path gets no stamp, even though the file exists and could be read.
    append_entry_path(none, file, nullptr);
    EXPECT_EQ(none, "|" + path_text(file));
    std::string missing;
    append_file_stamp(missing, dir.path() / "missing");
    EXPECT_EQ(missing, " -");
    // Backslashes become slashes on every platform, also where a backslash is an ordinary
    // character in a file name.
    EXPECT_EQ(path_text(std::filesystem::path("a\\b/c")), "a/b/c");
}

}  // namespace mod_signature_test
}  // namespace tovik::mods
