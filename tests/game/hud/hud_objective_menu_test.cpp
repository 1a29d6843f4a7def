/*
 * Builds an objective menu from rows and their properties, then filters its lists.
 * build_objective_menu keeps an entry for each row and sorts the indexes of the usable ones into
 * an every-stage and a current-stage list. filter_objectives walks those lists in that order, up
 * to a limit.
 */
#include "hud_objective_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hud_objective_menu_test {

using namespace tovik;

std::vector<std::int32_t> ids(const std::vector<const ObjectiveMenuEntry*>& entries) {
    std::vector<std::int32_t> out;
    for (const ObjectiveMenuEntry* e : entries) out.push_back(e->objective_id);
    return out;
}

TEST(HudObjectiveMenu, PropertiesCountOnlyWithOneValueOfTheirKind) {
    struct Case {
        const char* what;
        ObjectiveProperties properties;
        std::uint8_t type;
        std::string text;
        bool has_text;
    };
    // A property counts only with exactly one value of the expected kind; otherwise the defaults
    // stay. The type keeps its low byte, so 0x105 becomes 5.
    const Case cases[] = {
        {"both", {{"SetType", {Value(std::uint32_t{0x105})}}, {"SetMenuString", {Value(std::string("Go"))}}},
         5, "Go", true},
        {"type as a string", {{"SetType", {Value(std::string("5"))}}}, 0, "", false},
        {"two types", {{"SetType", {Value(std::uint32_t{5}), Value(std::uint32_t{5})}}}, 0, "", false},
        {"text as a number", {{"SetMenuString", {Value(std::uint32_t{3})}}}, 0, "", false},
        {"no values", {{"SetMenuString", {}}}, 0, "", false},
    };
    for (const Case& c : cases) {
        const ObjectiveMenuRow row{1, 0, 1, 0, false};
        const ObjectiveMenu menu = build_objective_menu({&row, 1}, 0, {&c.properties, 1});
        ASSERT_EQ(menu.entries.size(), 1u) << c.what;
        EXPECT_EQ(menu.entries[0].type, c.type) << c.what;
        EXPECT_EQ(menu.entries[0].menu_text, c.text) << c.what;
        EXPECT_EQ(menu.entries[0].has_menu_text, c.has_text) << c.what;
    }
}

TEST(HudObjectiveMenu, ListsKeepEveryStageThenTheCurrentStageWithoutRemovedRows) {
    // For stage 2, row 2 has stage -1 and belongs to every stage, rows 1 and 6 match, row 4 is for
    // stage 1, and rows 3 and 5 are removed.
    const std::vector<ObjectiveMenuRow> rows = {
        {1, 2, 1, 0, false}, {2, -1, 1, 0, false}, {3, 2, 1, 0, true},
        {4, 1, 1, 0, false}, {5, -1, 1, 0, true},  {6, 2, 0, 0, false},
    };
    const ObjectiveMenu menu = build_objective_menu(rows, 2, {});  // no properties at all
    EXPECT_EQ(menu.entries.size(), 6u);
    // These are positions in entries, not objective ids: position 1 is objective 2.
    EXPECT_EQ(menu.every_stage, (std::vector<std::size_t>{1}));
    EXPECT_EQ(menu.current_stage, (std::vector<std::size_t>{0, 5}));
    const ObjectiveMenuLists lists = menu.lists();
    EXPECT_EQ(lists.count(), 3u);
    EXPECT_EQ(ids(filter_objectives(lists, 10, ObjectiveFilter{})), (std::vector<std::int32_t>{2, 1, 6}));
    EXPECT_EQ(ids(filter_objectives(lists, 10, ObjectiveFilter::open())), (std::vector<std::int32_t>{2, 1}));
    // The limit cuts after the joined order, so the every-stage objective wins the single place.
    EXPECT_EQ(ids(filter_objectives(lists, 1, ObjectiveFilter{})), (std::vector<std::int32_t>{2}));
    // A test value other than -1 and 1 asks that the fact does not hold.
    ObjectiveFilter inactive;
    inactive.active = 7;
    EXPECT_EQ(ids(filter_objectives(lists, 10, inactive)), (std::vector<std::int32_t>{6}));
}

}  // namespace hud_objective_menu_test
