/*
 * Builds a small disc image with several HOG archives and checks what the member listing returns
 * for each. A good archive yields name and size pairs in the order of its index, and a damaged or
 * empty one makes the archive reader's own error text come through. The image is made with
 * external tools, so the test is skipped where they are missing.
 */
#include "level_service_callbacks.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "iso_fixture.h"
#include "temp_dir.h"

namespace level_service_callbacks_test {
namespace {

using tovik::disc_test::make_hog;
using tovik::test::error_of;
using Listing = std::vector<std::pair<std::string, std::uint64_t>>;

TEST(LevelServiceCallbacks, ListsHogMembersInIndexOrderOrPassesTheArchiveErrorsOn) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    tovik::test::TempDir dir;
    std::vector<std::uint8_t> truncated = make_hog({{"A.SKM", {1, 2}}});
    // Eight bytes are left, too few for the archive to be read, which gives the truncation error
    // rather than the header size error tested last.
    truncated.resize(8);
    std::vector<std::uint8_t> oversized = make_hog({{"A.SKM", {1, 2}}});
    oversized[16] = 0xff;  // a header larger than the archive
    oversized[17] = 0xff;
    const auto iso = tovik::disc_test::make_iso(
        dir.path(), "disc",
        {{"GAMEDATA/COMMON/MORPH.HOG", make_hog({{"HEADA.MRP", std::vector<std::uint8_t>(40, 7)},
                                                 {"EMPTY.MRP", {}},
                                                 {"BODY.MRP", {1, 2, 3}}})},
         {"GAMEDATA/TRAINING/NPCSKM.HOG", make_hog({})},
         {"GAMEDATA/BAD/NPCSKM.HOG", truncated},
         {"GAMEDATA/WORSE/NPCSKM.HOG", oversized}});
    tovik::disc_test::OpenImage open(iso);
    // The names are not in alphabetical order, so sorting would be noticed, and the empty member
    // must stay in the list with size 0.
    EXPECT_EQ(tovik::play::list_hog_members(open.image, {"GAMEDATA", "COMMON", "MORPH.HOG"}),
              (Listing{{"HEADA.MRP", 40}, {"EMPTY.MRP", 0}, {"BODY.MRP", 3}}));
    // The disc's archive reader refuses an archive without members, and
    // the listing passes that on.
    EXPECT_EQ(error_of([&] {
                  tovik::play::list_hog_members(open.image, {"GAMEDATA", "TRAINING", "NPCSKM.HOG"});
              }),
              "Invalid HOG index bounds");
    // The listing has to fail by throwing before it returns. The assignment then never happens,
    // and the caller's earlier value survives instead of being replaced by a half-read list.
    Listing partial{{"stale", 1}};
    EXPECT_EQ(error_of([&] {
                  partial = tovik::play::list_hog_members(open.image, {"GAMEDATA", "BAD", "NPCSKM.HOG"});
              }),
              "Truncated HOG archive");
    EXPECT_EQ(partial, (Listing{{"stale", 1}}));
    EXPECT_EQ(error_of([&] {
                  tovik::play::list_hog_members(open.image, {"GAMEDATA", "WORSE", "NPCSKM.HOG"});
              }),
              "Invalid HOG header size");
}

}  // namespace
}  // namespace level_service_callbacks_test
