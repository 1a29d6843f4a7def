/*
 * Tests the reading of HOG archives at two levels. The first tests hand header bytes and an
 * archive size straight to the parsing functions, using archives from make_hog that are damaged
 * one field at a time. The HogOnDisc tests put such archives into an ISO image and read them
 * through DiscImage, where extents count from the start of the image instead of the archive. Both
 * levels show the same split: listing names checks the header and the names, while listing entries
 * or finding a member also checks the offsets.
 */
#include "binary_writer.h"
#include "hog_archive.h"

#include "disc_test_support.h"
#include "error_text.h"
#include "iso_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tovik {
namespace {

using disc_test::bytes_of;
using test::error_of;
using disc_test::get_le32;
using Bytes = std::vector<std::uint8_t>;
using Members = std::vector<std::pair<std::string, Bytes>>;

// The sizes 10, 20 and 5 place the members at 0, 10 and 30 after the header and end the data at
// 35. The offsets expected in the tests below are these sums, so changing a size means changing
// them too.
const Members three_members = {
    {"A.DAT", disc_test::pseudo_random_bytes(10, 21)},
    {"B.DAT", disc_test::pseudo_random_bytes(20, 22)},
    {"C.DAT", disc_test::pseudo_random_bytes(5, 23)},
};

// The length comes from the archive's own header size field. The span only points into hog, which
// must outlive it.
std::span<const std::uint8_t> header_of(const Bytes& hog) { return {hog.data(), get_le32(hog, 16)}; }

// Offsets of the fields in the archives `make_hog` writes.
constexpr std::size_t count_at = 4, table_at = 8, names_at = 12, header_size_at = 16;
// Entries are four bytes each and count from the end of the header. There is one more entry than
// members: with three members, entry 3 holds the end of the last one, 35.
std::size_t offset_entry(const Bytes& hog, std::size_t i) { return get_le32(hog, table_at) + 4 * i; }
// Names lie one after another, each with a closing NUL. "A.DAT" takes six bytes, so the second
// name starts at 6 and its dot is at 7; the damage cases below rely on this.
std::size_t name_block(const Bytes& hog) { return get_le32(hog, names_at); }

TEST(HogArchive, WellFormedArchiveFindsEveryMember) {
    const Bytes hog = disc_test::make_hog(three_members);
    const std::uint64_t data = get_le32(hog, header_size_at);
    // Extents start at the archive's first byte, so the header size is added to each member's
    // offset.
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "A.DAT"), (Extent{data, 10}));
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "B.DAT"), (Extent{data + 10, 20}));
    // The last member ends exactly at the archive's end.
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "C.DAT"), (Extent{data + 30, 5}));
    EXPECT_EQ(parse_hog_index(header_of(hog), hog.size()), (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT"}));
    const std::vector<HogEntry> entries = parse_hog_entries(header_of(hog), hog.size());
    EXPECT_EQ(entries, (std::vector<HogEntry>{{"A.DAT", {data, 10}}, {"B.DAT", {data + 10, 20}},
                                              {"C.DAT", {data + 30, 5}}}));
}

TEST(HogArchive, MalformedHeadersFailWithTheirOwnError) {
    const Bytes pristine = disc_test::make_hog(three_members);
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        std::string find_error;   // of find_hog_member("A.DAT")
        // An empty text means that the call succeeds. The three offset cases expect it because
        // parse_hog_index returns names without looking at where the members lie.
        std::string index_error;  // of parse_hog_index
    };
    const std::string bounds = "Invalid HOG index bounds";
    // Each lookup asks for A.DAT, though most of the damage lies elsewhere, so the whole index
    // must be checked before a result is given. In the overlap case, for instance, entry 2 becomes
    // 5 while entry 1 stays 10, so B.DAT would end before it starts, and finding A.DAT fails.
    // Likewise 36 as the last entry is one more than the 35 data bytes.
    const std::vector<Case> cases = {
        {"no members", [](Bytes& h) { put_u32_at(h, count_at, 0); }, bounds, bounds},
        {"too many members", [](Bytes& h) { put_u32_at(h, count_at, 100001); }, bounds, bounds},
        {"offset table inside the fixed header", [](Bytes& h) { put_u32_at(h, table_at, 19); }, bounds, bounds},
        {"names inside the offset table", [](Bytes& h) { put_u32_at(h, names_at, name_block(h) - 1); }, bounds, bounds},
        {"names before the offset table", [](Bytes& h) { put_u32_at(h, names_at, 20); }, bounds, bounds},
        {"names after the header", [](Bytes& h) { put_u32_at(h, names_at, get_le32(h, header_size_at) + 1); },
         bounds, bounds},
        {"first offset not zero", [](Bytes& h) { put_u32_at(h, offset_entry(h, 0), 4); },
         "HOG first offset is not zero", ""},
        {"last member one byte past the end", [](Bytes& h) { put_u32_at(h, offset_entry(h, 3), 36); },
         "HOG member outside archive", ""},
        {"members overlap", [](Bytes& h) { put_u32_at(h, offset_entry(h, 2), 5); }, "HOG member outside archive", ""},
        {"tab in a name", [](Bytes& h) { h[name_block(h) + 1] = 0x09; }, "Invalid HOG member name",
         "Invalid HOG member name"},
        {"DEL in a later name", [](Bytes& h) { h[name_block(h) + 7] = 0x7F; }, "Invalid HOG member name",
         "Invalid HOG member name"},
        {"empty name", [](Bytes& h) { h[name_block(h) + 6] = 0; }, "Unterminated HOG member name",
         "Unterminated HOG member name"},
        {"last name without its NUL", [](Bytes& h) { h[get_le32(h, header_size_at) - 1] = 'X'; },
         "Unterminated HOG member name", "Unterminated HOG member name"},
    };
    for (const Case& c : cases) {
        // Damage goes into a fresh copy, so that no case sees the change of an earlier one.
        Bytes hog = pristine;
        c.damage(hog);
        EXPECT_EQ(error_of([&] { (void)find_hog_member(header_of(hog), hog.size(), "A.DAT"); }), c.find_error)
            << c.what;
        EXPECT_EQ(error_of([&] { (void)parse_hog_index(header_of(hog), hog.size()); }), c.index_error) << c.what;
        // Listing members checks them as a lookup does.
        const std::string entries_error = c.find_error;
        EXPECT_EQ(error_of([&] { (void)parse_hog_entries(header_of(hog), hog.size()); }), entries_error) << c.what;
    }
}

TEST(HogArchive, HeaderLargerThanTheBytesGivenOrTheArchive) {
    const Bytes hog = disc_test::make_hog(three_members);
    const auto header = header_of(hog);
    // The last fixed field starts at 16 and is four bytes long, so 20 bytes are the least that can
    // be parsed and 19 are reported as truncated.
    EXPECT_EQ(error_of([&] { (void)find_hog_member(header.first(19), hog.size(), "A.DAT"); }),
              "Truncated HOG header");
    // Here the fixed fields are complete, but the header size they state is one byte more than the
    // span holds, which counts as a bounds error instead.
    EXPECT_EQ(error_of([&] { (void)find_hog_member(header.first(header.size() - 1), hog.size(), "A.DAT"); }),
              "Invalid HOG index bounds");
    // The full header is given, but the archive is said to be one byte shorter than its header.
    EXPECT_EQ(error_of([&] { (void)parse_hog_index(header, header.size() - 1); }), "Invalid HOG index bounds");
}

TEST(HogArchive, LookupsByName) {
    // The second A.DAT adds five bytes at 35, which puts the empty ZERO.BIN at 40, exactly the end
    // of the archive.
    Members members = three_members;
    members.push_back({"A.DAT", bytes_of("again")});
    members.push_back({"ZERO.BIN", {}});
    const Bytes hog = disc_test::make_hog(members);
    const std::uint64_t data = get_le32(hog, header_size_at);
    // A lookup must not stop at its first match, or the second A.DAT would go unnoticed. Only the
    // name asked for has to be unique: B.DAT is still found in the same archive.
    EXPECT_EQ(error_of([&] { (void)find_hog_member(header_of(hog), hog.size(), "A.DAT"); }),
              "Duplicate HOG member name");
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "B.DAT"), (Extent{data + 10, 20}));
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "ZERO.BIN"), (Extent{data + 40, 0}));
    // Names are compared with case, and the error repeats the name as it was asked for.
    EXPECT_EQ(error_of([&] { (void)find_hog_member(header_of(hog), hog.size(), "b.dat"); }),
              "HOG member not found: b.dat");
    // The index keeps duplicates and archive order, so its names cannot serve as unique keys.
    EXPECT_EQ(parse_hog_index(header_of(hog), hog.size()),
              (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT", "A.DAT", "ZERO.BIN"}));
}

TEST(HogArchive, LargestMemberCountIsAccepted) {
    Members members;
    // 100000 members is the highest count allowed; the malformed headers above include 100001,
    // which is refused.
    for (int i = 0; i < 100000; ++i) {
        members.push_back({"M" + std::to_string(i), {}});
    }
    members.back().second = bytes_of("end");
    const Bytes hog = disc_test::make_hog(members);
    const std::uint64_t data = get_le32(hog, header_size_at);
    // All members before the last are empty, so M99999 starts right after the header, at offset 0
    // of the data.
    EXPECT_EQ(find_hog_member(header_of(hog), hog.size(), "M99999"), (Extent{data, 3}));
}

// Archives inside an image made by xorriso, read through the disc image.
class HogOnDisc : public ::testing::Test {
protected:
    // Building the image runs outside tools, so it is done once for the suite. Without the tools
    // both pointers stay null, and SetUp takes a null iso_ as the sign to skip.
    static void SetUpTestSuite() {
        if (!disc_test::iso_tools_available()) {
            return;
        }
        dir_ = new disc_test::TempDir;
        Bytes bad = disc_test::make_hog(three_members);
        put_u32_at(bad, offset_entry(bad, 3), 4000);  // past the archive, still inside the image
        Bytes small_header = disc_test::make_hog(three_members);
        // A header size of 16 is less than the 20 bytes of fixed fields.
        put_u32_at(small_header, header_size_at, 16);
        Bytes large_header = disc_test::make_hog(three_members);
        // This header claims to end one byte after the archive does.
        put_u32_at(large_header, header_size_at, static_cast<std::uint32_t>(large_header.size() + 1));
        iso_ = new std::filesystem::path(disc_test::make_iso(
            dir_->path(), "hogs",
            {{"LEVEL/SCRIPTS.HOG", disc_test::make_hog(three_members)},
             {"LEVEL/BAD.HOG", bad},
             {"LEVEL/TINY.HOG", Bytes(19, 1)},
             {"LEVEL/SMALLH.HOG", small_header},
             {"LEVEL/LARGEH.HOG", large_header},
             {"LEVEL/AFTER.BIN", disc_test::pseudo_random_bytes(8000, 30)}}));
    }
    static void TearDownTestSuite() {
        // Deleting iso_ frees only the path object; the image file goes with the folder when dir_
        // is deleted. Both are null after a skipped suite, which delete allows.
        delete iso_;
        delete dir_;
        iso_ = nullptr;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (iso_ == nullptr) {
            GTEST_SKIP() << "xorriso and isoinfo are needed for ISO images";
        }
        // Each test opens its own stream and DiscImage, so a read position or error state left by
        // one test does not reach the next.
        stream_.open(*iso_, std::ios::binary);
        image_ = std::make_unique<DiscImage>(stream_, std::filesystem::file_size(*iso_));
    }

    // These are static because the suite's setup has no fixture object, and every test gets a new
    // one.
    static inline disc_test::TempDir* dir_ = nullptr;
    static inline std::filesystem::path* iso_ = nullptr;
    // Declared before image_, which is built on this stream: members are destroyed in reverse
    // order, so the stream goes last.
    std::ifstream stream_;
    std::unique_ptr<DiscImage> image_;
};

TEST_F(HogOnDisc, MembersReadBackTheirBytes) {
    const DiscPath archive = {"LEVEL", "SCRIPTS.HOG"};
    const Extent whole = image_->file(archive);
    const Bytes hog = disc_test::make_hog(three_members);
    // Member extents from DiscImage can be read directly from the image, so the archive's own
    // offset in it is added to the header size.
    const std::uint64_t data = whole.offset + get_le32(hog, header_size_at);
    EXPECT_EQ(image_->hog_index(archive), (std::vector<std::string>{"A.DAT", "B.DAT", "C.DAT"}));
    const auto entries = image_->hog_entries(archive);
    EXPECT_EQ(entries, (std::vector<HogEntry>{{"A.DAT", {data, 10}}, {"B.DAT", {data + 10, 20}},
                                              {"C.DAT", {data + 30, 5}}}));
    for (std::size_t i = 0; i < three_members.size(); ++i) {
        const auto& [name, bytes] = three_members[i];
        EXPECT_EQ(image_->hog_member(archive, name), entries[i].extent);
        EXPECT_EQ(image_->read_hog_member(archive, name), bytes) << name;
        EXPECT_EQ(image_->read(entries[i].extent), bytes) << name;
    }
}

TEST_F(HogOnDisc, BytesAfterAMemberStayInsideTheArchive) {
    const DiscPath archive = {"LEVEL", "SCRIPTS.HOG"};
    // What follows A.DAT is B.DAT and then C.DAT, 20 + 5 = 25 bytes. A limit of 1000 therefore
    // returns 25 bytes and stops at the archive's end, a limit of 3 cuts within B.DAT, and nothing
    // follows C.DAT whatever the limit.
    Bytes b_then_c = three_members[1].second;
    b_then_c.insert(b_then_c.end(), three_members[2].second.begin(), three_members[2].second.end());
    struct Case {
        std::string member;
        std::uint64_t limit;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"A.DAT", 1000, b_then_c},
        {"A.DAT", 3, Bytes(b_then_c.begin(), b_then_c.begin() + 3)},
        {"B.DAT", 0, {}},
        {"C.DAT", 1000, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(image_->read_after_hog_member(archive, c.member, c.limit), c.expected) << c.member;
    }
}

TEST_F(HogOnDisc, DamagedArchivesFailWithTheirOwnError) {
    struct Case {
        std::string archive;
        std::function<void(DiscImage&, const DiscPath&)> action;
        std::string error;
    };
    // The three ways into an archive share one signature, so that the table can pair any of them
    // with any file.
    const auto index = [](DiscImage& i, const DiscPath& p) { (void)i.hog_index(p); };
    const auto entries = [](DiscImage& i, const DiscPath& p) { (void)i.hog_entries(p); };
    const auto member = [](DiscImage& i, const DiscPath& p) { (void)i.hog_member(p, "A.DAT"); };
    // TINY.HOG has 19 bytes, one too few for the fixed fields. BAD.HOG still gives its index,
    // since names are read without checking offsets. AFTER.BIN is no archive at all: the bytes at
    // 16 are read as its header size, and the fixed seed keeps that value, and so the error, the
    // same in every run.
    const std::vector<Case> cases = {
        {"TINY.HOG", index, "Truncated HOG archive"},
        {"SMALLH.HOG", member, "Invalid HOG header size"},
        {"LARGEH.HOG", entries, "Invalid HOG header size"},
        // A member running past its archive is never listed or found, even
        // though its bytes would still lie inside the image.
        {"BAD.HOG", entries, "HOG member outside archive"},
        {"BAD.HOG", member, "HOG member outside archive"},
        {"BAD.HOG", index, ""},
        {"AFTER.BIN", index, "Invalid HOG header size"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { c.action(*image_, {"LEVEL", c.archive}); }), c.error) << c.archive;
    }
}

}  // namespace
}  // namespace tovik
