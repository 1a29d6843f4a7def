/*
 * Tests the small callables that a level load hands to other services: readers over disc archives,
 * filters that forward to predicates, a contact recorder and random draws. The reader tests share
 * a fixture with one image of two archives. The forwarders need no disc; they work on slots, a
 * queue or a state owned by the caller, and so see changes made after they were created.
 */
#include "level_load_callbacks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "error_text.h"
#include "iso_fixture.h"
#include "temp_dir.h"

namespace level_load_callbacks_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

class LevelLoadReaders : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so disc() is not reached while
        // open_ is still null.
        if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        const Bytes wpn = tovik::disc_test::make_hog(
            {{"PISTOL.WXM", bytes_of("pistol")}, {"RIFLE.WXM", bytes_of("rif")},
             {"KNIFE.WXM", bytes_of("knife!")}});
        iso_ = tovik::disc_test::make_iso(
            dir_.path(), "level",
            {{"GAMEDATA/COMMON/WPN.HOG", wpn},
             {"GAMEDATA/TRAINING/TEX.HOG",
              tovik::disc_test::make_hog({{"WALL.TDX", bytes_of("wall texture")}})}});
        open_ = std::make_unique<tovik::disc_test::OpenImage>(iso_);
    }
    tovik::DiscImage& disc() { return open_->image; }

    // Comes before open_ so that the image is closed before its directory goes.
    tovik::test::TempDir dir_;
    std::filesystem::path iso_;
    std::unique_ptr<tovik::disc_test::OpenImage> open_;
};

TEST_F(LevelLoadReaders, NamedMemberPassesTheDiscErrorsThrough) {
    const ArchiveMemberReader read =
        read_archive_member(disc(), {"GAMEDATA", "TRAINING", "TEX.HOG"});
    EXPECT_EQ(read("WALL.TDX"), bytes_of("wall texture"));
    EXPECT_NE(error_of([&] { read("MISSING.TDX"); }), "");
}

TEST_F(LevelLoadReaders, IndexedMembersAndTheBytesAfterThem) {
    const IndexedArchive archive = index_archive(disc(), {"GAMEDATA", "COMMON", "WPN.HOG"});
    ASSERT_EQ(archive.members, (std::vector<std::string>{"PISTOL.WXM", "RIFLE.WXM", "KNIFE.WXM"}));
    const IndexedMemberReader by_index = read_member_by_index(disc(), archive);
    const AfterMemberReader after = read_after_member(disc(), archive);

    EXPECT_EQ(by_index(0), bytes_of("pistol"));
    EXPECT_EQ(by_index(2), bytes_of("knife!"));
    // Reading starts right after PISTOL.WXM and runs across member borders: rif and knife! give 9
    // bytes, so a limit of 100 is cut to what is there and a limit of 4 ends inside the next
    // member.
    EXPECT_EQ(after(0, 100), bytes_of("rifknife!"));
    EXPECT_EQ(after(0, 4), bytes_of("rifk"));
    EXPECT_EQ(after(1, 0), Bytes{});
    // The last member ends where its archive ends.
    EXPECT_EQ(after(2, 100), Bytes{});

    EXPECT_THROW(by_index(3), std::out_of_range);
    EXPECT_THROW(after(3, 1), std::out_of_range);
    // The largest index would wrap to 0 if one were added to it; the unchanged read count shows
    // that it is refused before the disc is touched.
    const std::uint64_t before = disc().reads;
    EXPECT_THROW(by_index(~std::uint64_t{0}), std::out_of_range);
    EXPECT_EQ(disc().reads, before);
}

TEST(LevelLoadForwarders, EmptySlotsAnswerTheirDefaultsAndFilledOnesForward) {
    GeometryPredicate geometry;
    OwnerPredicate nie;
    OwnerPredicate object;
    // The forwarders refer to the slots and do not copy them, so the slots must outlive them.
    const auto by_geometry = geometry_filter(geometry);
    const auto by_owner = owner_filter(nie, object);

    // An empty geometry slot lets values through. Empty owner slots refuse handles from 0xa0000000
    // to 0xafffffff and accept those just outside that range.
    EXPECT_TRUE(by_geometry(0));
    EXPECT_FALSE(by_owner(0xa0000000u));
    EXPECT_FALSE(by_owner(0xafffffffu));
    EXPECT_TRUE(by_owner(0x9fffffffu));
    EXPECT_TRUE(by_owner(0xb0000000u));

    // Filled after the forwarders were made, as the later services do.
    geometry = [](std::uint32_t v) { return v & 6u; };
    nie = [](std::uint64_t h) { return h == 0xa0000005u; };
    object = [](std::uint64_t h) { return h == 7; };
    EXPECT_FALSE(by_geometry(1));
    EXPECT_TRUE(by_geometry(4));
    // Handles in the 0xa range go to the first predicate and others to the second. That is why
    // 0xb0000000, accepted while the slots were empty, is now refused: the second predicate
    // accepts only 7.
    EXPECT_TRUE(by_owner(0xa0000005u));
    EXPECT_FALSE(by_owner(0xa0000006u));
    EXPECT_TRUE(by_owner(7));
    EXPECT_FALSE(by_owner(0xb0000000u));
}

TEST(LevelLoadForwarders, ContactsQueueEveryPairAndReportEachOnce) {
    ContactQueue queue;
    std::ostringstream out;
    const auto contact = record_contact(queue, out);
    contact(1, 2);
    contact(1, 2);
    contact(2, 1);
    // The repeated pair is queued again but not printed again. Order matters, so 2 against 1 gets
    // a line of its own.
    EXPECT_EQ(queue.pairs.size(), 3u);
    EXPECT_EQ(out.str(),
              "Actor contact (001e7f40): actor 1 adjusted against actor 2; action 7 queued to "
              "the AI Sound System (0016b380)\n"
              "Actor contact (001e7f40): actor 2 adjusted against actor 1; action 7 queued to "
              "the AI Sound System (0016b380)\n");
}

TEST(LevelLoadForwarders, WorldRandomDrawsFromOneSequence) {
    std::uint64_t state = 1;
    const auto npc = world_random(state);
    const auto partner = world_random(state);
    std::uint64_t expected = 1;
    // The product wraps modulo 2 to the 64th. From state 1 the first step gives
    // 0x5851F42D4C957F2E, and the draw is its upper half with the top bit cleared, 0x5851F42D. The
    // second callable continues from there, as both advance the same state.
    expected = expected * 0x5851F42D4C957F2DULL + 1;
    EXPECT_EQ(npc(), static_cast<std::uint32_t>(expected >> 32) & 0x7FFFFFFFu);
    expected = expected * 0x5851F42D4C957F2DULL + 1;
    EXPECT_EQ(partner(), static_cast<std::uint32_t>(expected >> 32) & 0x7FFFFFFFu);
    EXPECT_EQ(state, expected);
}

}  // namespace
}  // namespace level_load_callbacks_test
