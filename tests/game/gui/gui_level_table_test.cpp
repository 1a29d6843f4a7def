/*
 * Checks that level_online_playable accepts nine level names and matches them exactly: lower-case
 * "toronto1", "TORONTO" without its number and the empty string are refused, like the other
 * unlisted levels.
 */
#include "gui_arith.h"

#include <gtest/gtest.h>

namespace gui_level_table_test {
namespace {

TEST(GuiLevelTable, OnlyTheOnlineCoopLevelsOfferACpuPartner) {
    for (const char* level : {"TORONTO1", "TORONTO2", "TORONTO3", "BELARUS1", "BELARUS2", "YEMEN2",
                              "TOKYO", "MYANMAR", "UKRAINE"}) {
        EXPECT_TRUE(tovik::gui::level_online_playable(level)) << level;
    }
    for (const char* level : {"TRAINING", "ITALY", "YEMEN1", "toronto1", "TORONTO", ""}) {
        EXPECT_FALSE(tovik::gui::level_online_playable(level)) << level;
    }
}

}  // namespace
}  // namespace gui_level_table_test
