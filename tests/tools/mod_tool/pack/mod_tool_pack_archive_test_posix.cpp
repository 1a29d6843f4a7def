// The archive writer of pack: a new archive replaces an older one only once
// it has been proven, and nothing of a failed one stays behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "interop_support.h"
#include "mod_tool_pack.h"

namespace mod_tool_pack_archive_test {

using namespace tovik::mod_tool;
using tovik::test::Bytes;
using tovik::test::error_of;
namespace test = tovik::test;
namespace fs = std::filesystem;

// The manifest text is all that differs between two calls, so an old and a new archive can be told
// apart byte by byte while files/A.TXT stays the same 300 bytes.
std::vector<PackEntry> entries_of(const std::string& text) {
    return {{"manifest.txt", Bytes(text.begin(), text.end())},
            {"files/A.TXT", Bytes(300, 'a')}};
}

TEST(PackArchive, AFailedProofLeavesTheOlderArchiveAndNoTemporaryFile) {
    test::InteropTempDir dir("mod_tool_pack_archive");
    const fs::path archive = dir / "mod.zip";
    // A proof accepts the archive by returning and refuses it by throwing; this empty one lets the
    // older archive come into being.
    write_zip_archive(archive, entries_of("name=old\n"), [](const fs::path&) {});
    const Bytes old = test::read_file(archive);
    fs::path seen;
    const std::string error = error_of([&] {
        write_zip_archive(archive, entries_of("name=new\n"), [&](const fs::path& written) {
            seen = written;
            // The new archive is whole on disk while it is proven.
            EXPECT_EQ(test::read_file(written), build_zip_bytes(entries_of("name=new\n")));
            throw std::runtime_error(archive.string() + ": member files/A.TXT reads back wrong");
        });
    });
    // The proof's own message has to come out unchanged, with nothing put before or after it.
    EXPECT_EQ(error, archive.string() + ": member files/A.TXT reads back wrong");
    EXPECT_EQ(seen, fs::path(archive.string() + ".tmp"));
    EXPECT_EQ(test::read_file(archive), old);
    EXPECT_FALSE(fs::exists(seen));

    // The same name can be written again after the failure, and with a proof that returns the new
    // bytes take the older archive's place.
    write_zip_archive(archive, entries_of("name=new\n"), [](const fs::path&) {});
    EXPECT_EQ(test::read_file(archive), build_zip_bytes(entries_of("name=new\n")));
    EXPECT_FALSE(fs::exists(seen));
}

TEST(PackArchive, NamesAreCheckedBeforeAnythingIsWritten) {
    test::InteropTempDir dir("mod_tool_pack_names");
    struct Case {
        std::vector<std::string> names;
        std::string error;
    };
    // The last case needs two entries: a.txt and A.TXT break no rule alone and clash only
    // together.
    const Case cases[] = {
        {{"/abs.txt"}, "Cannot pack \"/abs.txt\": an absolute or empty member name"},
        {{"a/../b.txt"}, "Cannot pack \"a/../b.txt\": an empty, '.' or '..' path component"},
        {{"a.txt", "A.TXT"}, "Cannot pack A.TXT beside a.txt: names differ only in case"},
    };
    for (const Case& c : cases) {
        std::vector<PackEntry> entries;
        for (const std::string& n : c.names) entries.push_back({n, Bytes(3, 'x')});
        const fs::path archive = dir / "bad.zip";
        EXPECT_EQ(error_of([&] { write_zip_archive(archive, entries, [](const fs::path&) {}); }), c.error);
        // The cases share one folder, so a file left behind by one of them would fail the next
        // ones too.
        EXPECT_FALSE(fs::exists(archive));
        EXPECT_FALSE(fs::exists(archive.string() + ".tmp"));
    }
}

}  // namespace mod_tool_pack_archive_test
