/*
 * Checks how a CalloutList keeps its callouts, which are told apart by object and slot together.
 * The set call returns true for a new pair and false when it changed an existing one, and clear
 * returns whether it removed anything. The rows helper turns the list into tuples, so one
 * comparison covers order and content at once.
 */
#include "callouts.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace tovik {
namespace {

using Row = std::tuple<std::int32_t, std::int32_t, std::string, float, bool>;

std::vector<Row> rows(const CalloutList& list) {
    std::vector<Row> out;
    for (const Callout& c : list.callouts())
        out.emplace_back(c.object, c.slot, c.text, c.number, c.flag);
    return out;
}

TEST(CalloutList, SettingAgainReplacesTextAndNumberInPlace) {
    CalloutList list;
    EXPECT_TRUE(list.set(7, 0, "first", 1.0f, true));
    EXPECT_TRUE(list.set(8, 0, "other", 2.0f, false));
    EXPECT_TRUE(list.set(7, 1, "slot one", 3.0f, false));
    // The pair (7, 0) exists, so text and number change but place and flag stay: false is passed
    // here, yet the first row still holds true.
    EXPECT_FALSE(list.set(7, 0, "second", 4.5f, false));
    EXPECT_EQ(rows(list), (std::vector<Row>{{7, 0, "second", 4.5f, true},
                                            {8, 0, "other", 2.0f, false},
                                            {7, 1, "slot one", 3.0f, false}}));
}

TEST(CalloutList, ClearRemovesOnlyTheMatchingCallout) {
    CalloutList list;
    list.set(1, 0, "a", 0.0f, false);
    list.set(2, 0, "b", 0.0f, false);
    list.set(3, 0, "c", 0.0f, false);
    // Both parts must match: object 2 is listed, but only under slot 0.
    EXPECT_FALSE(list.clear(2, 1));
    EXPECT_FALSE(list.clear(4, 0));
    EXPECT_EQ(list.callouts().size(), 3u);
    EXPECT_TRUE(list.clear(2, 0));
    EXPECT_FALSE(list.clear(2, 0));
    EXPECT_EQ(rows(list), (std::vector<Row>{{1, 0, "a", 0.0f, false}, {3, 0, "c", 0.0f, false}}));
    // Set again after clearing, it goes to the end with its new flag.
    EXPECT_TRUE(list.set(2, 0, "b again", 1.0f, true));
    EXPECT_EQ(rows(list), (std::vector<Row>{{1, 0, "a", 0.0f, false},
                                            {3, 0, "c", 0.0f, false},
                                            {2, 0, "b again", 1.0f, true}}));
}

}  // namespace
}  // namespace tovik
