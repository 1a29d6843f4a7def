/*
 * Tests the callbacks a level load hands to its services: archive member readers, forwarding
 * filters, the contact recorder, a shared random draw and queries on the level. The reader tests
 * build and open a small ISO image for each test, index an archive once and make both readers from
 * that index. The forwarder tests create a callback first and fill its slot afterwards, because
 * the callback looks at the slot on each call. The slots, queues and counters therefore have to
 * outlive the callbacks made over them.
 */
#include "level_load_callbacks.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "actor_fixtures.h"
#include "col5_fixture.h"
#include "error_text.h"
#include "iso_fixture.h"
#include "temp_dir.h"

namespace level_load_callbacks_test {
namespace {

using namespace tovik::play;
using tovik::disc_test::bytes_of;
using tovik::test::error_of;
using Bytes = std::vector<std::uint8_t>;

// A gun archive cut two bytes short: its index still lists both members,
// but the last one ends past the archive.
Bytes cut_hog() {
    Bytes hog = tovik::disc_test::make_hog({{"PISTOL.WXM", bytes_of("pistol")},
                                            {"RIFLE.WXM", bytes_of("rifle")}});
    hog.resize(hog.size() - 2);
    return hog;
}

class LevelLoadReaders : public ::testing::Test {
protected:
    // Skipping here keeps the test bodies from running, so disc() is not reached while open_ is
    // still null.
    void SetUp() override {
        if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
        const Bytes wpn = tovik::disc_test::make_hog({{"PISTOL.WXM", bytes_of("pistol")},
                                                      {"RIFLE.WXM", bytes_of("rif")},
                                                      {"KNIFE.WXM", bytes_of("knife!")}});
        iso_ = tovik::disc_test::make_iso(
            dir_.path(), "level",
            {{"GAMEDATA/COMMON/WPN.HOG", wpn},
             {"GAMEDATA/TRAINING/TEX.HOG",
              tovik::disc_test::make_hog({{"WALL.TDX", bytes_of("wall texture")}})},
             {"GAMEDATA/COMMON/CUT.HOG", cut_hog()}});
        open_ = std::make_unique<tovik::disc_test::OpenImage>(iso_);
    }
    tovik::DiscImage& disc() { return open_->image; }

    // Declared first so that it is destroyed last, after the image opened from a file inside it.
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
    // The count is a limit: 3 + 6 bytes follow PISTOL in the archive, so asking for 100 gives
    // nine. A limit of 4 crosses the member border and takes rif and one byte of the next member.
    EXPECT_EQ(after(0, 100), bytes_of("rifknife!"));
    EXPECT_EQ(after(0, 4), bytes_of("rifk"));
    EXPECT_EQ(after(1, 0), Bytes{});
    // The last member ends where its archive ends.
    EXPECT_EQ(after(2, 100), Bytes{});

    EXPECT_THROW(by_index(3), std::out_of_range);
    EXPECT_THROW(after(3, 1), std::out_of_range);
    // The index is checked before the disc is touched, which the unchanged read count shows. The
    // largest index is tried because adding one to it would wrap to 0.
    const std::uint64_t before = disc().reads;
    EXPECT_THROW(by_index(~std::uint64_t{0}), std::out_of_range);
    EXPECT_EQ(disc().reads, before);
}

TEST_F(LevelLoadReaders, AMemberPastItsArchivesEndIsRefusedByBothReaders) {
    const IndexedArchive archive = index_archive(disc(), {"GAMEDATA", "COMMON", "CUT.HOG"});
    ASSERT_EQ(archive.members, (std::vector<std::string>{"PISTOL.WXM", "RIFLE.WXM"}));
    const IndexedMemberReader by_index = read_member_by_index(disc(), archive);
    const AfterMemberReader after = read_after_member(disc(), archive);
    // The disc checks every member's range when it looks one up, before the
    // reader's own check of the member's end; its error passes through.
    EXPECT_EQ(error_of([&] { by_index(0); }), "HOG member outside archive");
    EXPECT_EQ(error_of([&] { by_index(1); }), "HOG member outside archive");
    EXPECT_EQ(error_of([&] { after(0, 100); }), "HOG member outside archive");
    EXPECT_EQ(error_of([&] { after(1, 100); }), "HOG member outside archive");
}

TEST(LevelLoadForwarders, EmptySlotsAnswerTheirDefaultsAndFilledOnesForward) {
    GeometryPredicate geometry;
    OwnerPredicate nie;
    OwnerPredicate object;
    const auto by_geometry = geometry_filter(geometry);
    const auto by_owner = owner_filter(nie, object);

    // With the slots empty, the geometry filter lets the handle through, and the owner filter
    // refuses both ends of the range 0xa0000000 to 0xafffffff while accepting the handles just
    // outside it.
    EXPECT_TRUE(by_geometry(0));
    EXPECT_FALSE(by_owner(0xa0000000u));
    EXPECT_FALSE(by_owner(0xafffffffu));
    EXPECT_TRUE(by_owner(0x9fffffffu));
    EXPECT_TRUE(by_owner(0xb0000000u));

    // Filled after the forwarders were made, as the later services do.
    geometry = [](std::uint32_t v) { return v & 6u; };
    // Once filled, nie answers for handles of the 0xa range and object for the others, so
    // 0xb0000000, accepted by default above, is now refused.
    nie = [](std::uint64_t h) { return h == 0xa0000005u; };
    object = [](std::uint64_t h) { return h == 7; };
    EXPECT_FALSE(by_geometry(1));
    EXPECT_TRUE(by_geometry(4));
    EXPECT_TRUE(by_owner(0xa0000005u));
    EXPECT_FALSE(by_owner(0xa0000006u));
    EXPECT_TRUE(by_owner(7));
    EXPECT_FALSE(by_owner(0xb0000000u));
}

TEST(LevelLoadForwarders, ContactsQueueEveryPairAndReportEachOnce) {
    ContactQueue queue;
    std::ostringstream out;
    const auto contact = record_contact(queue, out);
    // Before the frame loop is there to take them, a contact is reported only.
    contact(1, 2);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bumps;
    // From here the queue gets each contact, repeats included, while the report goes by ordered
    // pair: 1 against 2 was printed above and stays silent now, and 2 against 1 is a new pair.
    queue.pairs = &bumps;
    contact(1, 2);
    contact(2, 1);
    using Pairs = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(bumps, (Pairs{{1, 2}, {2, 1}}));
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
    // The state steps by a multiply and an add that wrap at 64 bits; a draw is its upper half with
    // the top bit cleared. The partner's draw is the second value of the sequence, not a first one
    // of its own, because both callbacks advance the same state.
    expected = expected * 0x5851F42D4C957F2DULL + 1;
    EXPECT_EQ(npc(), static_cast<std::uint32_t>(expected >> 32) & 0x7FFFFFFFu);
    expected = expected * 0x5851F42D4C957F2DULL + 1;
    EXPECT_EQ(partner(), static_cast<std::uint32_t>(expected >> 32) & 0x7FFFFFFFu);
    EXPECT_EQ(state, expected);
}

TEST(LevelLoadQueries, GeometryPlayerAndObjectiveQueries) {
    tovik::SoloCollisionWorld collision;
    const std::array<float, 16> placement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
    const std::uint64_t handle = collision.add_geometry(
        tovik::test::write_col5(tovik::test::lattice_col5(2, 2, 7)).bytes, "CRATE", placement);
    const std::uint64_t terrain = collision.add_geometry(
        tovik::test::write_col5(tovik::test::lattice_col5(2, 2, 7)).bytes, "GROUND", std::nullopt);
    const auto matrix = geometry_matrix(collision);
    EXPECT_EQ(matrix(handle), (std::optional<std::array<float, 16>>(placement)));
    EXPECT_EQ(matrix(terrain), std::nullopt);  // placed as it stands
    // One past the last handle issued: an unknown handle is an error, unlike a known one that has
    // no placement.
    EXPECT_EQ(error_of([&] { matrix(terrain + 1); }), "Unknown COL geometry handle");

    auto actor = tovik::test::lone_actor();
    const tovik::Float4 at = actor->position();
    EXPECT_EQ(player_position(*actor)(),
              (std::optional<std::array<float, 4>>{{at[0], at[1], at[2], at[3]}}));

    tovik::ObjectiveStages stages;
    const std::uint32_t open = stages.add(0);
    const std::uint32_t won = stages.add(0);
    const std::uint32_t lost = stages.add(0);
    stages.set_outcome(won, true);
    stages.set_outcome(lost, false);
    // An objective is open while it is held and has no outcome; winning closes it just as losing
    // does. The stages pointer may be null.
    const auto query = objective_open(&stages);
    EXPECT_TRUE(query(open));
    EXPECT_FALSE(query(won));
    EXPECT_FALSE(query(lost));
    EXPECT_FALSE(query(99));                      // not held
    EXPECT_FALSE(objective_open(nullptr)(open));  // no mission scripts
}

TEST(LevelLoadQueries, TheActorsLanKeyIsTheLanCoresOrNone) {
    LanKeyLookup lan;
    const auto key = actor_lan_key(lan);
    EXPECT_EQ(key(0), 0u);  // no LAN core: no key, not even the player's
    EXPECT_EQ(key(5), 0u);
    // Filled after the callback was made, which still finds it at the next call.
    lan = [](std::uint64_t actor) -> std::uint32_t { return actor == 0 ? 0x11u : 0u; };
    EXPECT_EQ(key(0), 0x11u);
    EXPECT_EQ(key(5), 0u);
}

TEST(LevelLoadQueries, EachRegionChangeOfTheFirstPlayerPrintsOneLine) {
    // Region 0 around x 0 to 10, region 1 around x 20 to 30.
    tovik::NpcNodeGraph graph;
    for (const float x : {0.0f, 10.0f, 20.0f, 30.0f}) {
        tovik::NpcPathNode node;
        node.position = {x, 0, 0};
        node.flags = 0x80;
        node.region = x < 15 ? 0 : 1;
        graph.nodes.push_back(node);
    }
    tovik::NpcRegionGroups regions;
    regions.groups = {{0, 1}, {2, 3}};
    tovik::NpcRouteManager manager(&graph, &regions);
    std::uint32_t frame_counter = 0;
    tovik::NpcVec4 root{5, 0, 0, 1};
    std::vector<std::uint32_t> sight_frames;
    std::ostringstream out;
    const auto update = route_manager_update(
        {manager, frame_counter, [] { return 1.0f / 30.0f; }, [&] { return std::optional(root); },
         [&](std::uint32_t frame) { sight_frames.push_back(frame); }, out});
    update(4);
    update(8);  // the same region: no line
    root = {25, 0, 0, 1};
    // Frames 4, 8 and 12 divide by 4 and look at slot 0, while 9 leaves 1. The move to x = 25 is
    // therefore reported at 12, although the sight callback ran on each of the four updates.
    update(9);  // slot 1's frame: slot 0 is not looked at
    update(12);
    EXPECT_EQ(out.str(),
              "Player region 004ed9c0[0] (00163ad0 -> 0015d790): -1 -> 0 at frame 4\n"
              "Player region 004ed9c0[0] (00163ad0 -> 0015d790): 0 -> 1 at frame 12\n");
    EXPECT_EQ(frame_counter, 12u);
    EXPECT_EQ(sight_frames, (std::vector<std::uint32_t>{4, 8, 9, 12}));

    // An empty service is an error that names the service, not something a default stands in for.
    RouteUpdateSources missing{manager, frame_counter, {}, {}, {}, out};
    EXPECT_EQ(
        error_of([&] { route_manager_update(missing)(16); }),
        "RouteUpdateSources: the host has no frame_delta service (console routine 00163ad0).");
}

}  // namespace
}  // namespace level_load_callbacks_test
