// Archives made by Info-ZIP zip and by Python's zipfile give their members or
// their exact messages; archives we write pass unzip -t and zipfile's
// testzip() and read back byte for byte. Skipped where the tools are missing
// (under Wine).

#include "binary_writer.h"
#include "error_text.h"
#include "mods_test_support.h"
#include "zip_archive.h"
#include "zip_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tovik::mods {
namespace {

using mods_test::Bytes;
using mods_test::bytes_of;
using mods_test::run_in;
using mods_test::TempDir;
using test::error_of;

// Each test gets a new folder with the same three source files, since their contents come from
// fixed seeds. The outside tools run with that folder as working directory, so scripts and
// commands use relative names.
class ZipInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!mods_test::tool_on_path("zip") || !mods_test::tool_on_path("unzip") ||
            !mods_test::tool_on_path("python3")) {
            // A skip in SetUp keeps the test body from running, so no test starts with a tool
            // missing.
            GTEST_SKIP() << "needs Info-ZIP zip and unzip and python3";
        }
        mods_test::write_file(dir.path() / "src" / "readme.txt", bytes_of("Read me.\n"));
        mods_test::write_file(dir.path() / "src" / "textures" / "words.txt", words);
        mods_test::write_file(dir.path() / "src" / "textures" / "noise.bin", noise);
    }
    // A failed ASSERT leaves only this helper, not the calling test; the command and its output go
    // into the message.
    void make(const std::string& command) {
        std::string output;
        ASSERT_EQ(run_in(dir.path(), command, &output), 0) << command << "\n" << output;
    }
    void python(const std::string& script) {
        mods_test::write_file(dir.path() / "make.py", bytes_of(script));
        make("python3 make.py");
    }
    // The expected names are sorted and leave out the textures/ entry that zip -r adds for the
    // folder. Only words.txt has its method compared, because a tool may store the tiny readme and
    // the random noise even when told to deflate.
    void expect_members(const std::filesystem::path& archive, std::uint16_t text_method) {
        const auto zip = read_zip_directory(archive);
        std::vector<std::string> names;
        for (const auto& member : zip->members) {
            names.push_back(member.name);
        }
        EXPECT_EQ(names, (std::vector<std::string>{"readme.txt", "textures/noise.bin",
                                                   "textures/words.txt"}));
        EXPECT_EQ(zip->find_member("textures/words.txt")->method, text_method);
        EXPECT_EQ(read_zip_member_bytes(archive, "readme.txt"), bytes_of("Read me.\n"));
        EXPECT_EQ(read_zip_member_bytes(archive, "textures/words.txt"), words);
        EXPECT_EQ(read_zip_member_bytes(archive, "TEXTURES/NOISE.BIN"), noise);
    }

    TempDir dir;
    const Bytes words = mods_test::words(150000, 11);
    const Bytes noise = mods_test::pseudo_random(20000, 12);
};

TEST_F(ZipInterop, InfoZipStoredDeflatedCommentedAndEncrypted) {
    // Running inside src makes member names start at readme.txt and textures/, with no src/ before
    // them. -0 stores, -9 deflates hardest, and -X leaves out extra file attributes.
    make("cd src && zip -q -r -X -0 ../stored.zip readme.txt textures");
    make("cd src && zip -q -r -X -9 ../deflated.zip readme.txt textures");
    expect_members(dir.path() / "stored.zip", 0);
    expect_members(dir.path() / "deflated.zip", 8);

    // The longest comment zip can carry.
    python(
        "import zipfile\nz = zipfile.ZipFile('deflated.zip', 'a')\nz.comment = b'#' * "
        "65535\nz.close()\n");
    make("unzip -tq deflated.zip");
    expect_members(dir.path() / "deflated.zip", 8);

    // -P sets the encryption flag in the directory, so listing alone refuses the archive, before
    // any data is read.
    make("cd src && zip -q -X -P secret ../encrypted.zip readme.txt");
    EXPECT_EQ(error_of([&] { read_zip_directory(dir.path() / "encrypted.zip"); }),
              "Mod archive encrypted.zip: member readme.txt is encrypted (not read)");
}

TEST_F(ZipInterop, PythonZip64BackslashesAndCase) {
    // force_zip64 puts a zip64 extra field in the local header of readme.txt. The four backslashes
    // in this literal are two in the script and one in the member name.
    python(
        "import zipfile\n"
        "with zipfile.ZipFile('z64.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
        "    with z.open('readme.txt', 'w', force_zip64=True) as f: "
        "f.write(open('src/readme.txt','rb').read())\n"
        "    z.write('src/textures/noise.bin', 'textures/noise.bin')\n"
        "    z.write('src/textures/words.txt', 'textures/words.txt')\n"
        "with zipfile.ZipFile('slash.zip', 'w') as z:\n"
        "    z.writestr(zipfile.ZipInfo('Textures\\\\A.PNG'), b'png bytes')\n"
        "with zipfile.ZipFile('case.zip', 'w') as z:\n"
        "    z.writestr('a.txt', b'1')\n"
        "    z.writestr('A.TXT', b'2')\n"
        "with zipfile.ZipFile('many.zip', 'w') as z:\n"
        "    for i in range(70000): z.writestr('f%d' % i, b'')\n");
    // Forced zip64 local headers with a classic directory read fine.
    expect_members(dir.path() / "z64.zip", 8);
    const auto slash = read_zip_directory(dir.path() / "slash.zip");
    ASSERT_EQ(slash->members.size(), 1u);
    EXPECT_EQ(slash->members[0].name, "Textures/A.PNG");
    EXPECT_EQ(read_zip_member_bytes(dir.path() / "slash.zip", "textures/a.png"),
              bytes_of("png bytes"));
    EXPECT_EQ(error_of([&] { read_zip_directory(dir.path() / "case.zip"); }),
              "Mod archive case.zip: members a.txt and A.TXT differ only in case (or repeat)");
    // More than 65,535 members needs a zip64 end record.
    EXPECT_EQ(error_of([&] { read_zip_directory(dir.path() / "many.zip"); }),
              "Mod archive many.zip: zip64 archives are not read");
}

TEST_F(ZipInterop, PatchedPythonArchives) {
    python(
        "import zipfile\n"
        "with zipfile.ZipFile('p.zip', 'w') as z:\n"
        "    z.writestr('stored.bin', b'0123456789' * 10)\n");
    const Bytes base = mods_test::read_file(dir.path() / "p.zip");
    const std::size_t h = mods_test::first_central_header(base);
    Bytes sizes = base;
    // The member is stored, the default of zipfile, so both sizes are 100 and a packed size of 99
    // contradicts them while the directory is read.
    put_u32_at(sizes, h + 20, 99);
    mods_test::write_file(dir.path() / "sizes.zip", sizes);
    EXPECT_EQ(error_of([&] { read_zip_directory(dir.path() / "sizes.zip"); }),
              "Mod archive sizes.zip: member stored.bin: stored sizes differ");
    Bytes crc = base;
    // Flips one bit in the second byte of the recorded CRC-32. The directory still reads; the
    // mismatch shows only once the member's data is read.
    crc[h + 17] ^= 0x40;
    mods_test::write_file(dir.path() / "crc.zip", crc);
    EXPECT_EQ(error_of([&] { read_zip_member_bytes(dir.path() / "crc.zip", "stored.bin"); }),
              "Mod archive crc.zip: member stored.bin: CRC-32 mismatch (damaged archive)");
}

TEST_F(ZipInterop, OurArchivesPassUnzipAndZipfile) {
    // Covers an empty member, a movie, which is stored though it would shrink, long runs, a name
    // outside ASCII, and 3 MiB of data (3 << 20), far more than the 32 KiB deflate window.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"manifest.txt", bytes_of("name=Ours\n")},
        {"files/GAMEDATA/COMMON/words.txt", words},
        {"files/noise.bin", noise},
        {"movies/intro.mp4", Bytes(5000, 'm')},
        {"empty.txt", {}},
        {"caf\xC3\xA9/run.txt", Bytes(100000, 'r')},
        {"big/mixed.bin", mods_test::words(3 << 20, 13)},
    };
    const auto path = dir.path() / "ours.zip";
    pack_zip(path, files);
    std::string output;
    EXPECT_EQ(run_in(dir.path(), "unzip -t ours.zip", &output), 0) << output;
    EXPECT_NE(output.find("No errors detected"), std::string::npos) << output;
    // testzip returns the name of the first bad member or None. sys.exit with a text ends python
    // with status 1, which fails the check in make. Slashes become underscores so that each member
    // lands in one flat file, such as py_files_noise.bin.
    python(
        "import zipfile, sys\n"
        "z = zipfile.ZipFile('ours.zip')\n"
        "bad = z.testzip()\n"
        "if bad is not None: sys.exit('bad member ' + bad)\n"
        "for i in z.infolist():\n"
        "    open('py_' + i.filename.replace('/', '_'), 'wb').write(z.read(i))\n");
    make("mkdir -p out && cd out && LC_ALL=C.UTF-8 unzip -q ../ours.zip");
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_zip_member_bytes(path, name), bytes);
        // Info-ZIP's unzip reads names of archives made on FAT hosts (ours
        // say so, like every classic writer) in the DOS code page despite the
        // UTF-8 flag, so only ASCII names are compared in its output.
        if (std::all_of(name.begin(), name.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            EXPECT_EQ(mods_test::read_file(dir.path() / "out" / name), bytes);
        }
        std::string flat = name;
        std::replace(flat.begin(), flat.end(), '/', '_');
        EXPECT_EQ(mods_test::read_file(dir.path() / mods::path_from_utf8("py_" + flat)), bytes);
    }

    // A member replaced in a zip-made archive keeps the others byte for byte.
    make("cd src && zip -q -r -X -9 ../theirs.zip readme.txt textures");
    // The name has to match readme.txt without regard to case. Were it added beside it, the
    // archive would hold two names that differ only in case, which the reader refuses.
    replace_zip_member(dir.path() / "theirs.zip", "README.TXT", bytes_of("Changed.\n"));
    // unzip -t checks the CRC of the members carried over as well as of the new one.
    EXPECT_EQ(run_in(dir.path(), "unzip -tq theirs.zip", &output), 0) << output;
    EXPECT_EQ(read_zip_member_bytes(dir.path() / "theirs.zip", "readme.txt"),
              bytes_of("Changed.\n"));
    EXPECT_EQ(read_zip_member_bytes(dir.path() / "theirs.zip", "textures/words.txt"), words);
}

}  // namespace
}  // namespace tovik::mods
