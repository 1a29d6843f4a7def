// Disc paths: splitting and file names, files and HOG members read from
// xorriso-made images, data files as the mods make them, common archive
// look-ups, the archives that keys name, texture members and the manifest
// template.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "mod_tool_disc_commands.h"
#include "mod_tool_disc_paths.h"
#include "mod_tool_options.h"
#include "tdx_decoder.h"
#include "tdx_fixture.h"

namespace tovik::mod_tool {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using disc_test::bytes_of;
using test::error_of;

// Copies the bytes into a vector because a span has no comparison of its own.
Bytes to_bytes(std::span<const std::uint8_t> span) {
    return Bytes(span.begin(), span.end());
}

TEST(ModToolDiscPath, SplitsOnBothSeparatorsAndUpperCases) {
    struct Case {
        std::string path;
        std::vector<std::string> components;
    };
    // Doubled, leading and trailing separators leave no empty component behind. The two dots in
    // the last row are kept as a component here; refusing them is the task of disc_relative_path.
    const std::vector<Case> cases = {
        {"GAMEDATA/COMMON/SKL.HOG/MALE.SKL", {"GAMEDATA", "COMMON", "SKL.HOG", "MALE.SKL"}},
        {"gamedata\\common//skl.hog/", {"GAMEDATA", "COMMON", "SKL.HOG"}},
        {"/\\Readme.txt\\\\", {"README.TXT"}},
        {"a b/..\xC3\xA9", {"A B", "..\xC3\xA9"}},  // bytes above ASCII stay as they are
    };
    for (const Case& c : cases) EXPECT_EQ(split_disc_path(c.path), c.components) << c.path;
    // A path made of separators alone has no component left, so it counts as empty.
    for (const std::string empty : {"", "/", "\\//\\"}) {
        EXPECT_EQ(error_of([&] { split_disc_path(empty); }), "empty disc path") << empty;
    }
}

TEST(ModToolDiscPath, RelativePathsNeverLeaveTheirFolder) {
    struct Case {
        std::string path;
        std::string error;  // empty: accepted
    };
    // A component is refused if it is exactly one or two dots or holds a colon anywhere; three
    // dots and names that merely begin with a dot pass. The message repeats the path as typed and
    // then the component in upper case, so "X.HOG/A:" gives two colons in a row.
    const std::vector<Case> cases = {
        {"GAMEDATA/COMMON/SKL.HOG/MALE.SKL", ""},
        {"a\\b//c.d/", ""},
        {"X.HOG/...", ""},
        {"X.HOG/.HIDDEN", ""},
        {"X.HOG/..", "X.HOG/..: .. cannot be a file name"},
        {"x.hog/./y", "x.hog/./y: . cannot be a file name"},
        {"../../ESCAPE", "../../ESCAPE: .. cannot be a file name"},
        {"c:/windows", "c:/windows: C: cannot be a file name"},
        {"X.HOG/C:EVIL.BIN", "X.HOG/C:EVIL.BIN: C:EVIL.BIN cannot be a file name"},
        {"X.HOG/A:", "X.HOG/A:: A: cannot be a file name"},
    };
    for (const Case& c : cases) {
        fs::path got;
        EXPECT_EQ(error_of([&] { got = disc_relative_path(c.path); }), c.error) << c.path;
        if (c.error.empty()) {
            fs::path expected;
            // Built from split_disc_path, so an accepted path must hold the same components that a
            // disc look-up uses.
            for (const std::string& component : split_disc_path(c.path)) expected /= component;
            EXPECT_EQ(got, expected) << c.path;
            EXPECT_TRUE(got.is_relative()) << c.path;
        }
    }
    // The generic form has forward slashes on each platform, which makes the text comparable.
    EXPECT_EQ(disc_relative_path("gamedata\\common/skl.hog").generic_string(),
              "GAMEDATA/COMMON/SKL.HOG");
    EXPECT_EQ(error_of([] { disc_relative_path("//"); }), "empty disc path");
}

TEST(ModToolHogPrefixes, TheArchivesKeysLieIn) {
    // A key counts up to its first ".HOG" that is followed by a slash, so the L1 key gives
    // GAMEDATA/L1/VOX.HOG and not the archive inside it. "A.HOG" has no slash after it and gives
    // nothing, while ".HOG/" gives ".HOG".
    const std::vector<std::string> keys = {
        "GAMEDATA/COMMON/SFX.HOG/BANK.SBK",
        "GAMEDATA/COMMON/SFX.HOG/OTHER",       // the same archive once
        "GAMEDATA/L1/VOX.HOG/A.HOG/LINE.VPK",  // the first archive only
        "gamedata/l2/vox.hog/line",            // case-sensitive
        "MUSIC.VPK",
        ".HOG/",
        "X.HOG/",
        "A.HOG",
    };
    EXPECT_EQ(hog_prefixes(keys), (std::set<std::string>{".HOG", "GAMEDATA/COMMON/SFX.HOG",
                                                         "GAMEDATA/L1/VOX.HOG", "X.HOG"}));

    mods::ModSet set;
    // The mod is added before the entries and none after it, because the entries keep the address
    // of mods[0] and a growing vector would move it.
    set.mods.push_back({"M", "mods/M", {}, {}});
    for (const char* target : {"GAMEDATA/L3/VOX.HOG/HELLO", "BEEP", "GAMEDATA/COMMON/SFX.HOG/B"})
        set.audio_entries.push_back({target, "mods/M/a.wav", &set.mods[0], {}});
    // Goes into the other map: audio_hog_archives reads audio_entries only, so L4 must not appear
    // in the result. BEEP lies in no archive and adds nothing either.
    set.sound_entries["GAMEDATA/L4/VOX.HOG/BYE"] = {"mods/M/sounds/bye.wav", &set.mods[0], {}};
    EXPECT_EQ(audio_hog_archives(set),
              (std::set<std::string>{"GAMEDATA/COMMON/SFX.HOG", "GAMEDATA/L3/VOX.HOG"}));
}

TEST(ModToolHogMember, RangesInsideTheArchive) {
    const Bytes archive = bytes_of("0123456789");
    // The fields are name, offset and size: 3 bytes from offset 2 of the ten digits are "234".
    EXPECT_EQ(to_bytes(hog_member_bytes(archive, {"A", 2, 3})), bytes_of("234"));
    EXPECT_EQ(
        to_bytes(hog_member_bytes(archive, {"A", 7, std::numeric_limits<std::uint64_t>::max()})),
        bytes_of("789"));
    // An offset equal to the archive's size is still valid for an empty member; the next one, 11,
    // is refused even with size 0.
    EXPECT_TRUE(hog_member_bytes(archive, {"A", 10, 0}).empty());
    // The first ends at 11, past the 10 bytes. In the last, 2 plus the size wraps around to 0 in
    // 64 bits, so a plain "offset + size" test would let it through. Only the very largest size
    // means "up to the end", as shown above with "789".
    for (const mods::HogMember& outside :
         {mods::HogMember{"A", 8, 3}, mods::HogMember{"A", 11, 0},
          mods::HogMember{"A", 2, std::numeric_limits<std::uint64_t>::max() - 1}}) {
        EXPECT_EQ(error_of([&] { hog_member_bytes(archive, outside); }),
                  "HOG member outside archive");
    }
}

// A 32-bit true-colour texture of 16 x 16 texels.
Bytes texture_file() {
    return test::true_colour_tdx();
}

TEST(ModToolTextureMember, DecodesTheBasePicture) {
    const Bytes tdx = texture_file();
    const Bytes archive = disc_test::make_hog({{"A.BIN", bytes_of("abc")}, {"T.TDX", tdx}});
    const auto entries = mods::read_hog_index(archive);
    const Image image = decode_texture_member(archive, entries[1]);
    // Decoding the file on its own gives the picture that both archive readings below must match.
    const Texture direct = decode_tdx(tdx);
    EXPECT_EQ(image.width, 16u);
    EXPECT_EQ(image.height, 16u);
    EXPECT_EQ(image.rgba, direct.rgba);
    ASSERT_EQ(image.rgba.size(), 16u * 16u * 4u);
    // The second texel, not the first, so a wrong channel order or step between texels would show.
    EXPECT_EQ((Bytes{image.rgba[4], image.rgba[5], image.rgba[6], image.rgba[7]}),
              (Bytes{1, 3, 200, 0x80}));  // stored alpha 0x40 widened

    // An entry listed short: its frames run into the member after it, and
    // the second attempt reads them there.
    const std::size_t stated = tdx.size() - 40;
    // The 40 bytes cut from the texture open the next member. As the archive packs its members
    // without a gap, reading past the stated end finds them in the right place.
    Bytes next(tdx.begin() + static_cast<std::ptrdiff_t>(stated), tdx.end());
    next.insert(next.end(), 64, 0);
    const Bytes short_archive = disc_test::make_hog(
        {{"T.TDX", Bytes(tdx.begin(), tdx.begin() + static_cast<std::ptrdiff_t>(stated))},
         {"NEXT.BIN", next}});
    const auto short_entries = mods::read_hog_index(short_archive);
    // Proves that the stated bytes alone do not decode, so the success on the next line can come
    // only from the second attempt.
    EXPECT_NE(error_of([&] { decode_tdx(hog_member_bytes(short_archive, short_entries[0])); }), "");
    EXPECT_EQ(decode_texture_member(short_archive, short_entries[0]).rgba, direct.rgba);

    // A member that is no texture: the second attempt's error.
    const std::string second = error_of(
        [&] { decode_tdx(tdx_member_bytes(archive, entries[0].offset, entries[0].size, {})); });
    // Without this, the comparison below could pass with two empty strings, that is, with no error
    // at all.
    EXPECT_NE(second, "");
    EXPECT_EQ(error_of([&] { decode_texture_member(archive, entries[0]); }), second);
}

// Read as raw bytes, so that line ends such as "\r\n" are compared exactly.
std::string manifest_of(const fs::path& folder) {
    const Bytes bytes = test::read_file_bytes(folder / "manifest.txt");
    return std::string(bytes.begin(), bytes.end());
}

TEST(ModToolManifestTemplate, NineLinesOnceAndNeverOverAnEditedOne) {
    disc_test::TempDir dir;
    // Neither folder exists yet, so write_manifest_template must create the parents too. The last
    // component, Skins, becomes the name= value.
    const fs::path mod = dir.path() / "new" / "Skins";
    write_manifest_template(mod);
    EXPECT_EQ(manifest_of(mod),
              "# Mod manifest (research/MODDING.md). Exported by tovik_mod_tool from your own disc "
              "image: everything in this\n"
              "# folder is the original game's data. Edit the files you want to change, delete the "
              "others (anything a mod\n"
              "# does not supply comes from the disc), then set enabled=1. Do not redistribute the "
              "game's own data.\n"
              "name=Skins\nversion=0.1\nauthor=\ndescription=\npriority=0\nenabled=0\n");

    // Differs from the template in its line ends and in lacking a last one, so a rewrite of any
    // kind would be noticed.
    disc_test::write_file(mod / "manifest.txt", bytes_of("name=Mine\r\nenabled=1"));
    write_manifest_template(mod);
    EXPECT_EQ(manifest_of(mod), "name=Mine\r\nenabled=1");

    const fs::path odd = dir.path() / "odd";
    fs::create_directories(odd / "manifest.txt");  // a folder of that name counts too
    write_manifest_template(odd);
    EXPECT_TRUE(fs::is_directory(odd / "manifest.txt"));

    // Appending an empty component leaves a trailing separator, so the path's file name is empty
    // and the template gets an empty name=.
    const fs::path trailing = dir.path() / "trailing" / "";
    write_manifest_template(trailing);
    EXPECT_NE(manifest_of(trailing).find("\nname=\nversion=0.1\n"), std::string::npos);
}

// An image with archives in archives, common archives and a file above the
// image reader's largest single read.
struct DiscFixture {
    disc_test::TempDir dir;
    // The members are initialised in the order declared: inner has to stand before skl, which
    // embeds it, and the constructor body can then put all of them on the disc.
    Bytes inner = disc_test::make_hog({{"Deep.bin", bytes_of("deep bytes")}, {"X", bytes_of("x")}});
    // Holds two names that differ only in case, so a look-up of MALE.SKL must settle on the first,
    // and an archive inside it for the nested paths.
    Bytes skl = disc_test::make_hog({{"MALE.SKL", bytes_of("male skeleton")},
                                     {"inner.hog", inner},
                                     {"male.skl", bytes_of("second of the name")}});
    // 16785413 bytes: 8196 whole sectors of 2048 and 5 bytes over, so both the split into several
    // reads and the partial last sector are exercised.
    Bytes big = disc_test::pseudo_random_bytes(16 * 1024 * 1024 + 8 * 1024 + 5, 33);
    Bytes weapons = bytes_of("disc weapons");
    fs::path iso;

    // Builds the archive again to get its size, so its contents must stay the same as those of
    // MORPH.HOG below.
    std::size_t hog_size_of_morph() const {
        return disc_test::make_hog({{"ARM.SKM", bytes_of("a")}}).size();
    }

    DiscFixture() {
        // ARM.SKM is in two archives with different bytes, LEG.SKM in one, hand.skm is stored in
        // lower case, and BROKEN.HOG is no archive at all; the common look-up test depends on each
        // of these.
        iso = disc_test::make_iso(
            dir.path(), "disc",
            {{"GAMEDATA/COMMON/SKL.HOG", skl},
             {"GAMEDATA/COMMON/MORPH.HOG", disc_test::make_hog({{"ARM.SKM", bytes_of("a")}})},
             {"GAMEDATA/COMMON/MANSKM.HOG", disc_test::make_hog({{"LEG.SKM", bytes_of("l")},
                                                                 {"ARM.SKM", bytes_of("b")},
                                                                 {"hand.skm", bytes_of("h")}})},
             {"GAMEDATA/COMMON/BROKEN.HOG", bytes_of("no archive")},
             {"GAMEDATA/COMMON/BIG.BIN", big},
             {"GAMEDATA/COMMON/WEAPONS.WDB", weapons},
             {"README.TXT", bytes_of("text")}});
    }
};

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and must
// therefore expand inside the test body.
#define SKIP_WITHOUT_XORRISO() \
    if (!disc_test::tool_on_path("xorriso")) GTEST_SKIP() << "needs xorriso"

// Reads the 32-bit little-endian value at byte 16 of the archive, the offset where the first
// member's bytes begin.
std::uint64_t header_size(const Bytes& hog) {
    return disc_test::get_le32(hog, 16);
}

TEST(ModToolReadDiscMember, FilesAndMembersInsideMembers) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    disc_test::OpenImage open(f.iso);
    struct Case {
        std::string path;
        std::vector<std::string> file;
        std::vector<std::string> members;
        Bytes bytes;
        Bytes container;
        std::uint64_t offset;
        std::string name;
    };
    const std::vector<std::string> skl_file = {"GAMEDATA", "COMMON", "SKL.HOG"};
    // "male skeleton" is 13 bytes long and the next member follows it directly.
    const std::uint64_t inner_at = header_size(f.skl) + 13;
    // For a plain file the container is empty and the offset 0. For a nested member the container
    // is the innermost archive and the offset counts from its start, so DEEP.BIN is measured
    // inside INNER.HOG and not inside SKL.HOG.
    const std::vector<Case> cases = {
        {"GAMEDATA/COMMON/SKL.HOG", skl_file, {}, f.skl, {}, 0, "GAMEDATA/COMMON/SKL.HOG"},
        {"gamedata\\common//skl.hog/male.skl/",
         skl_file,
         {"MALE.SKL"},
         bytes_of("male skeleton"),
         f.skl,
         header_size(f.skl),
         "GAMEDATA/COMMON/SKL.HOG/MALE.SKL"},
        {"GAMEDATA/COMMON/SKL.HOG/INNER.HOG/deep.bin",
         skl_file,
         {"INNER.HOG", "DEEP.BIN"},
         bytes_of("deep bytes"),
         f.inner,
         header_size(f.inner),
         "GAMEDATA/COMMON/SKL.HOG/INNER.HOG/DEEP.BIN"},
        {"GAMEDATA/COMMON/SKL.HOG/INNER.HOG",
         skl_file,
         {"INNER.HOG"},
         f.inner,
         f.skl,
         inner_at,
         "GAMEDATA/COMMON/SKL.HOG/INNER.HOG"},
        {"GAMEDATA/COMMON/BIG.BIN",
         {"GAMEDATA", "COMMON", "BIG.BIN"},
         {},
         f.big,
         {},
         0,
         "GAMEDATA/COMMON/BIG.BIN"},
    };
    for (const Case& c : cases) {
        const DiscMember m = read_disc_member(open.image, c.path);
        EXPECT_EQ(m.file, c.file) << c.path;
        EXPECT_EQ(m.members, c.members) << c.path;
        // Compared inside EXPECT_TRUE so that a mismatch in the 16 MB file does not go through the
        // test library's value printer.
        EXPECT_TRUE(m.bytes == c.bytes) << c.path;
        EXPECT_TRUE(m.container == c.container) << c.path;
        EXPECT_EQ(m.offset, c.offset) << c.path;
        EXPECT_EQ(disc_member_name(m), c.name) << c.path;
    }
}

// A folder of the disc answers `members` with its entries, so a mod maker
// learns the disc's names from the top down; a file that is no ISO 9660
// image says so before any path is looked up.
TEST(ModToolMembers, AFolderListsItsEntriesAndANonIsoImageSaysSo) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    Options o;
    o.iso = f.iso;
    o.paths = {"gamedata", "GAMEDATA/COMMON/MORPH.HOG"};
    std::ostringstream out;
    EXPECT_EQ(list_members(o, out), 0);
    // Paths are answered in the order given and shown in upper case. The figure after ARM.SKM is
    // the member's size, one byte for "a".
    EXPECT_EQ(out.str(),
              "GAMEDATA/ (folder, 1 entry)\n"
              "  COMMON/\n"
              "GAMEDATA/COMMON/MORPH.HOG (" +
                  std::to_string(f.hog_size_of_morph()) +
                  " bytes)\n"
                  "  ARM.SKM  1\n");
}

TEST(ModToolMembers, TheDiscItselfIsCheckedFirst) {
    disc_test::TempDir dir;
    const fs::path text = dir.path() / "notes.txt";
    // ISO 9660 keeps its volume descriptors from sector 16, byte 32768, on. With 40000 bytes this
    // file reaches past that and fails on the content, while the one-byte file fails for want of a
    // descriptor. The temporary stream closes at the end of the statement, so the bytes are on
    // disk before the check.
    std::ofstream(text, std::ios::binary) << std::string(40000, 'n');
    const fs::path tiny = dir.path() / "tiny.iso";
    std::ofstream(tiny, std::ios::binary) << "x";
    struct Case {
        fs::path iso;
        std::string error;
    };
    const Case cases[] = {
        {text, text.string() +
                   " is not an ISO 9660 disc image with 2048-byte sectors (Expected a plain "
                   "ISO9660 image); give --iso the .iso file made from your disc"},
        {tiny, tiny.string() +
                   " is not an ISO 9660 disc image with 2048-byte sectors (ISO primary volume "
                   "descriptor not found); give --iso the .iso file made from your disc"},
        {dir.path(),
         "Cannot open " + dir.path().string() + ": it is a folder, not a disc image file"},
    };
    for (const Case& c : cases) {
        Options o;
        o.iso = c.iso;
        o.paths = {"GAMEDATA"};
        std::ostringstream out;
        EXPECT_EQ(error_of([&] { list_members(o, out); }), c.error);
        // The error must come before any output, or a listing could begin and then break off.
        EXPECT_EQ(out.str(), "");
    }
}

TEST(ModToolReadDiscMember, Errors) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    disc_test::OpenImage open(f.iso);
    struct Case {
        std::string path;
        std::string error;
    };
    // Folder errors repeat the path as typed and list the entries, folders with a slash after
    // them. Two dots are looked up as an ordinary name, not resolved. A missing member is reported
    // against the disc file even when the search was in INNER.HOG, and a path that goes on below a
    // file which is no archive fails on its header.
    const std::vector<Case> cases = {
        {"GAMEDATA/NOPE.BIN", "No disc file GAMEDATA/NOPE.BIN"},
        {"gamedata/common",
         "gamedata/common is a folder of the disc, not a file; it holds BIG.BIN, BROKEN.HOG, "
         "MANSKM.HOG, MORPH.HOG, SKL.HOG, WEAPONS.WDB"},
        {"gamedata/common/",
         "gamedata/common/ is a folder of the disc, not a file; it holds BIG.BIN, BROKEN.HOG, "
         "MANSKM.HOG, MORPH.HOG, SKL.HOG, WEAPONS.WDB"},
        {"GAMEDATA", "GAMEDATA is a folder of the disc, not a file; it holds COMMON/"},
        {"GAMEDATA/../README.TXT", "No disc file GAMEDATA/../README.TXT"},
        {"gamedata/common/skl.hog/nope", "GAMEDATA/COMMON/SKL.HOG has no member NOPE"},
        {"GAMEDATA/COMMON/SKL.HOG/INNER.HOG/NOPE", "GAMEDATA/COMMON/SKL.HOG has no member NOPE"},
        {"README.TXT/X", "Truncated HOG header"},
        {"GAMEDATA/COMMON/SKL.HOG/MALE.SKL/X", "Truncated HOG header"},
        {"\\", "empty disc path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { read_disc_member(open.image, c.path); }), c.error) << c.path;
    }
}

TEST(ModToolReadDiscMember, FilesAboveTwoGibibytesAreRefused) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    // The record of README.TXT made to claim 2 GiB + 1 bytes, the image to
    // be large enough to hold them.
    Bytes image = disc_test::read_file(f.iso);
    const std::size_t record = disc_test::find_record(image, "README.TXT;1");
    // 2147483649 bytes, one more than 2 GiB.
    const std::uint32_t size = 0x80000001u;
    // A directory record stores the length twice, little-endian at byte 10 and big-endian at byte
    // 14, and both are changed to keep the record consistent.
    put_u32_at(image, record + 10, size);
    // The shifts 24, 16, 8 and 0 write the bytes 80 00 00 01.
    for (int i = 0; i < 4; ++i)
        image[record + 14 + i] = static_cast<std::uint8_t>(size >> (24 - 8 * i));
    const fs::path patched = f.dir.path() / "patched.iso";
    disc_test::write_file(patched, image);
    std::ifstream stream(patched, std::ios::binary);
    // The size handed over is 8 GiB, not that of the real file, so the claimed length fits the
    // image and the refusal must come from the size limit.
    DiscImage disc(stream, std::uint64_t{1} << 33);
    EXPECT_EQ(error_of([&] { read_disc_member(disc, "readme.txt"); }), "readme.txt is too large");
}

// A set whose files/ entries are files of a temporary folder.
struct ReplacingMods {
    disc_test::TempDir dir;
    mods::ModSet set;
    // The only mod is added here, before supply() runs, because each entry keeps the address of
    // mods[0]; adding more mods later could move it.
    ReplacingMods() { set.mods.push_back({"Mod", dir.path() / "Mod", {}, {}}); }
    // Keys are upper-case disc paths and may lead into archives; the file on disk then lies in
    // folders named after those archives.
    void supply(const std::string& key, const Bytes& bytes) {
        const fs::path source = dir.path() / "Mod" / "files" / key;
        disc_test::write_file(source, bytes);
        set.file_entries[key] = {source, &set.mods[0], {}};
        // Registers each leading part of the key. For the DEEP.BIN key below these are GAMEDATA,
        // GAMEDATA/COMMON, SKL.HOG and INNER.HOG with their full paths, so an archive that holds a
        // replaced member is listed as a parent.
        for (std::size_t slash = key.find('/'); slash != std::string::npos;
             slash = key.find('/', slash + 1)) {
            set.file_parents.insert(key.substr(0, slash));
        }
    }
};

TEST(ModToolDataFileBytes, TheModsReplacementElseTheDisc) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    disc_test::OpenImage open(f.iso);
    ReplacingMods mods;
    EXPECT_EQ(data_file_bytes(open.image, mods.set, "GAMEDATA/COMMON/WEAPONS.WDB"), f.weapons);

    mods.supply("GAMEDATA/COMMON/WEAPONS.WDB", bytes_of("modded weapons"));
    mods.supply("GAMEDATA/COMMON/SKL.HOG/INNER.HOG/DEEP.BIN", bytes_of("modded deep"));
    EXPECT_EQ(data_file_bytes(open.image, mods.set, "GAMEDATA/COMMON/WEAPONS.WDB"),
              bytes_of("modded weapons"));
    // Looked up exactly as given: callers pass upper-case keys.
    EXPECT_EQ(data_file_bytes(open.image, mods.set, "gamedata/common/weapons.wdb"), f.weapons);

    // SKL.HOG has no entry of its own; only a member two levels down is replaced. The new bytes
    // are 11 long against the 10 on the disc, so both archives have to be laid out anew and not
    // patched in place.
    const Bytes rebuilt = data_file_bytes(open.image, mods.set, "GAMEDATA/COMMON/SKL.HOG");
    const auto outer = mods::read_hog_index(rebuilt);
    // Still three members: the second of the two equal names must survive the rebuild.
    ASSERT_EQ(outer.size(), 3u);
    const auto inner_bytes = hog_member_bytes(rebuilt, outer[1]);
    const auto inner = mods::read_hog_index(inner_bytes);
    ASSERT_EQ(inner.size(), 2u);
    // The member holds the mod's bytes, then only the padding of the archive's alignment.
    Bytes deep = to_bytes(hog_member_bytes(inner_bytes, inner[0]));
    ASSERT_GE(deep.size(), 11u);
    EXPECT_TRUE(std::all_of(deep.begin() + 11, deep.end(), [](std::uint8_t b) { return b == 0; }));
    deep.resize(11);
    EXPECT_EQ(deep, bytes_of("modded deep"));
    // The neighbour after the longer member keeps its bytes, so its offset was moved along.
    EXPECT_EQ(to_bytes(hog_member_bytes(inner_bytes, inner[1])), bytes_of("x"));

    // This path reads a disc file in one piece, so BIG.BIN exceeds the image reader's limit here,
    // although read_disc_member returns the same file whole.
    EXPECT_EQ(error_of([&] { data_file_bytes(open.image, mods.set, "GAMEDATA/COMMON/BIG.BIN"); }),
              "Disc read exceeds prototype allocation limit");
}

TEST(ModToolFindCommonMember, BareNamesInTheGivenArchivesInOrder) {
    SKIP_WITHOUT_XORRISO();
    DiscFixture f;
    disc_test::OpenImage open(f.iso);
    // The first two are a file the disc lacks and one that is no archive; both must be passed over
    // without an error for MORPH.HOG to be reached.
    const std::vector<std::string> parts = {"NOSUCH.HOG", "BROKEN.HOG", "MORPH.HOG", "MANSKM.HOG"};
    struct Case {
        std::string name;
        std::string found;
    };
    // The name asked for is put in upper case and then compared exactly, so Leg.Skm finds LEG.SKM
    // but hand.skm does not find the entry stored in lower case. A name that is not found, or that
    // holds a separator of either kind, comes back just as it was given.
    const std::vector<Case> cases = {
        {"arm.skm", "GAMEDATA/COMMON/MORPH.HOG/ARM.SKM"},  // the first archive that holds it
        {"Leg.Skm", "GAMEDATA/COMMON/MANSKM.HOG/LEG.SKM"},
        {"hand.skm", "hand.skm"},  // a stored lower-case name is not an exact match
        {"FOOT.SKM", "FOOT.SKM"},
        {"other/arm.skm", "other/arm.skm"},
        {"x\\arm.skm", "x\\arm.skm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_common_member(open.image, c.name, parts), c.found) << c.name;
    // With no archives to search, the name also comes back unchanged.
    const std::vector<std::string> none;
    EXPECT_EQ(find_common_member(open.image, "arm.skm", none), "arm.skm");
}

}  // namespace
}  // namespace tovik::mod_tool
