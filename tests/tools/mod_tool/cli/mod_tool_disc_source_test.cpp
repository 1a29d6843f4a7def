// Where the mod tool takes the disc image from: --iso, the game's settings
// file, TOVIK_ISO, a .iso file one folder down; and opening it.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "mod_tool_disc_source.h"
#include "temp_dir.h"

namespace tovik::mod_tool {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// The tests compare this text for equality, so it has to match the thrown message word for word;
// locate() puts "error: " in front of it.
const std::string kNoImage = "No disc image found; give --iso <file>";

// Parent folders come first because an ofstream does not create them. Binary mode keeps "\r\n" and
// a byte order mark exactly as the case wrote them, and the temporary stream closes at the end of
// the statement, so the file is complete before it is read.
void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A working folder with files and folders placed by the case.
struct WorkingFolder {
    test::TempDir dir;
    const fs::path& root() const { return dir.path(); }
    fs::path file(const std::string& relative, const std::string& text = "image") const {
        write_text(root() / relative, text);
        return root() / relative;
    }
    fs::path folder(const std::string& relative) const {
        fs::create_directories(root() / relative);
        return root() / relative;
    }
    // Opening the file truncates it, so a second call replaces the earlier settings instead of
    // adding to them.
    void settings(const std::string& text) const { file("local/port_settings.txt", text); }
    // The located path, or "error: " and the message.
    std::string locate(const fs::path& iso = {}) const {
        // Turning the exception into text lets one table column hold either a path or a failure.
        try {
            return locate_disc_image(iso, root()).string();
        } catch (const std::exception& e) {
            return std::string("error: ") + e.what();
        }
    }
};

TEST(ModToolDiscLocation, TheIsoOptionIsUsedUnchanged) {
    WorkingFolder w;
    // Both rival sources are in place and would succeed: the settings name an existing image and a
    // subfolder holds another. The result can therefore only come from the option.
    w.settings("iso=" + w.file("remembered.iso").string() + "\n");
    w.file("sub/found.iso");
    EXPECT_EQ(w.locate("missing.iso"), "missing.iso");  // not even tested for existence
}

TEST(ModToolDiscLocation, TheSettingsFileRemembersTheImage) {
    struct Case {
        std::string what;
        std::string settings;  // "@" stands for the folder's path
        bool searched_image;   // a .iso file lies in a subfolder
        std::string expected;  // "@" likewise; "error: ..." for a failure
    };
    // In the first case a.iso and b.iso both exist, the later line wins, and neither the empty
    // iso= nor the commented line after it displaces b.iso. Cases with a searched image show the
    // fall through to the search; those without one end in the error.
    const std::vector<Case> cases = {
        {"the last non-empty iso= line", "iso=@/a.iso\r\niso=@/b.iso\niso=\n# iso=@/c.iso\n", true,
         "@/b.iso"},
        {"a line naming a missing file falls through to the search",
         "iso=@/a.iso\niso=@/missing.iso\n", true, "@/sub/found.iso"},
        {"a line naming a folder is used", "iso=@/sub\n", false, "@/sub"},
        {"a malformed line: no iso= value", "iso=@/a.iso\nnonsense\n", true, "@/sub/found.iso"},
        {"a bad typed value: no iso= value", "iso=@/a.iso\nvsync=maybe\n", false,
         "error: " + kNoImage},
        {"only other keys", "fullscreen=1\nisos=@/a.iso\n", false, "error: " + kNoImage},
        {"a byte order mark and blanks", "\xEF\xBB\xBF  iso=@/b.iso  \n", false, "@/b.iso"},
    };
    for (const Case& c : cases) {
        WorkingFolder w;
        const std::string at = w.root().string();
        const auto place = [&](std::string text) {
            // The search resumes behind the inserted path. Starting again at i would find an "@"
            // inside the folder's own path and replace it without end.
            for (std::size_t i = text.find('@'); i != std::string::npos;
                 i = text.find('@', i + at.size()))
                text.replace(i, 1, at);
            return text;
        };
        // These two lie directly in the start folder, where the search does not look, so a result
        // naming one of them must come from the settings.
        w.file("a.iso");
        w.file("b.iso");
        w.folder("sub");
        if (c.searched_image) w.file("sub/found.iso");
        w.settings(place(c.settings));
        // Comparing as paths rather than strings lets "/" and the platform's own separator count
        // as equal.
        EXPECT_EQ(fs::path(w.locate()), fs::path(place(c.expected))) << c.what;
    }
}

TEST(ModToolDiscLocation, TheSettingsFileIsTheWorkingFoldersOwn) {
    WorkingFolder w;
    const fs::path image = w.file("b.iso");
    w.file("other/port_settings.txt", "iso=" + image.string() + "\n");  // not local/
    EXPECT_EQ(w.locate(), "error: " + kNoImage);
}

TEST(ModToolDiscSearch, OneFolderDownInListingOrder) {
    struct Case {
        std::string what;
        std::vector<std::string> files;  // a trailing "/" makes a folder
        std::string found;               // relative to the start folder; empty: none
    };
    // Contents play no part here: each file holds the word "image" or nothing else of a disc, so
    // only name, kind and depth decide.
    const std::vector<Case> cases = {
        {"an image directly in the start folder is not searched", {"game.iso"}, ""},
        {"an image one folder down", {"game.iso", "discs/game.iso"}, "discs/game.iso"},
        {"the extension in capitals", {"discs/GAME.ISO"}, "discs/GAME.ISO"},
        {"mixed case", {"discs/Game.IsO"}, "discs/Game.IsO"},
        {"two folders down is too deep", {"a/b/game.iso"}, ""},
        {"a name that is all extension has none", {"discs/.iso"}, ""},
        {"a folder named like an image is passed over", {"discs/x.iso/", "discs/y.img"}, ""},
        {"other extensions", {"discs/game.iso.bak", "discs/game.img", "discs/gameiso"}, ""},
    };
    for (const Case& c : cases) {
        WorkingFolder w;
        for (const std::string& f : c.files) {
            if (f.ends_with('/')) {
                w.folder(f);
            } else {
                w.file(f);
            }
        }
        // The second argument carries the value of TOVIK_ISO, with nullopt for unset, so the test
        // need not touch the process environment.
        const std::optional<std::string> found = find_disc_image(w.root(), std::nullopt);
        if (c.found.empty()) {
            EXPECT_EQ(found, std::nullopt) << c.what;
        } else {
            // An assertion rather than an expectation, because the next line dereferences the
            // optional.
            ASSERT_TRUE(found.has_value()) << c.what;
            EXPECT_EQ(fs::path(*found), w.root() / c.found) << c.what;
        }
    }

    // Two images in one folder: whichever the listing gives first.
    WorkingFolder two;
    two.file("discs/one.iso");
    two.file("discs/two.iso");
    fs::path first;
    // Directory order is unspecified, so the expected image is read from a listing of the same
    // unchanged folder instead of assuming that one.iso comes before two.iso.
    for (const auto& entry : fs::directory_iterator(two.root() / "discs")) {
        first = entry.path();
        break;
    }
    EXPECT_EQ(find_disc_image(two.root(), std::nullopt), first.string());
}

// The .bin file shows that a named file needs no .iso extension. The folder and the missing file
// give nothing although discs/game.iso is there for a search to find, so a set value that fails
// does not fall back.
TEST(ModToolDiscSearch, TovikIsoDecidesAloneWhenSet) {
    WorkingFolder w;
    const fs::path image = w.file("elsewhere.bin");
    const fs::path folder = w.folder("discs");
    w.file("discs/game.iso");
    EXPECT_EQ(find_disc_image(w.root(), image.string()), image.string());
    EXPECT_EQ(find_disc_image(w.root(), folder.string()), std::nullopt);
    EXPECT_EQ(find_disc_image(w.root(), (w.root() / "missing.iso").string()), std::nullopt);
    // Empty is as if unset: the search runs.
    EXPECT_EQ(fs::path(find_disc_image(w.root(), std::string()).value_or("")),
              w.root() / "discs" / "game.iso");
}

TEST(ModToolDiscSource, OpensTheFileItIsGiven) {
    WorkingFolder w;
    const fs::path image = w.file("disc.iso", std::string(4096, 'x'));
    const DiscSource disc(image);
    EXPECT_EQ(disc.image.size, 4096u);
    // The image reads through the stream held by the same DiscSource, so it must not be used after
    // that object is gone.
    EXPECT_EQ(&disc.image.stream, &disc.stream);

    EXPECT_EQ(error_of([&] { DiscSource missing(w.root() / "missing.iso"); }),
              "Cannot open " + (w.root() / "missing.iso").string());
    EXPECT_EQ(
        error_of([&] { DiscSource folder(w.folder("sub")); }),
        "Cannot open " + (w.root() / "sub").string() + ": it is a folder, not a disc image file");
    // A relative name is resolved against the directory the test runs in, which must not contain
    // such a file.
    EXPECT_EQ(error_of([] { (void)open_disc_image("no such image.iso"); }),
              "Cannot open no such image.iso");
}

}  // namespace
}  // namespace tovik::mod_tool
