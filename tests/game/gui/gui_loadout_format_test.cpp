#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_loadout_format.h"
#include "gui_runtime.h"
#include "loadout_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::LoadoutWeapons;
using tovik::test::RecordingGuiHost;

TEST(LoadoutRatings, StatisticsAreRatedAgainstTheirFourLimits) {
    struct Case {
        std::int32_t value;
        const RatingLimits* limits;
        std::string text;
    };
    const Case cases[] = {
        {1, &kFireRateLimits, "I"},  {4, &kFireRateLimits, "III"}, {9, &kFireRateLimits, "V"},
        {12, &kFireRateLimits, "V"}, {3, &kFireRateLimits, "II"},  {8, &kFireRateLimits, "IV"},
        {35, &kDamageLimits, "III"}, {36, &kDamageLimits, "IV"},   {51, &kDamageLimits, "V"},
        {-7, &kDamageLimits, "I"},   {0, &kDamageLimits, "---"},   {0, &kFireRateLimits, "---"},
    };
    for (const Case& c : cases) EXPECT_EQ(rated_statistic(c.value, *c.limits), c.text) << c.value;
}

TEST(LoadoutRatings, TheNumeralIsGreedyAndLeavesLargeValuesAlone) {
    struct Case {
        std::int32_t value;
        std::string text;
    };
    // The largest part that fits is taken each time, with the subtractive pairs as parts: 1994 is
    // M, CM, XC, IV. From 4000 on the string is not written at all, so the caller keeps what was
    // in it.
    const Case cases[] = {{4, "IV"},        {5, "V"},          {9, "IX"},
                          {14, "XIV"},      {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"},
                          {4000, "before"}, {70000, "before"}};
    for (const Case& c : cases) {
        std::string text = "before";
        write_roman_numeral(text, c.value);
        EXPECT_EQ(text, c.text) << c.value;
    }
}

TEST(LoadoutCountdown, TheFormatTakesOneNumberAndLiteralPercents) {
    struct Case {
        std::string format;
        std::int32_t value;
        std::string text;
    };
    const Case cases[] = {
        {"Starting in %d Seconds...", 9, "Starting in 9 Seconds..."},
        {"T%d", -2, "T-2"},
        {"100%% in %d", 3, "100% in 3"},
        {"no number", 5, "no number"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_countdown(c.format, c.value, 0x2c0650), c.text);
    // Anything but a single %d and doubled percents is refused, including a lone percent at the
    // end. The third argument only turns up as the address in the message.
    for (const std::string format : {"%d and %d", "%s", "ends in %", "%x %d"})
        EXPECT_EQ(error_of([&] { format_countdown(format, 1, 0x2a34f0); }),
                  "gui runtime: unhosted sprintf of the countdown format '" + format +
                      "' (only one %d is hosted) (002a34f0)");
    // The count starts at ten and drops by one for each full 30 units of time: 45 holds one,
    // giving 9, 299 holds nine, giving 1, and 300 gives 0.
    EXPECT_EQ(countdown_text("%d", 45.0f, 0), "9");
    EXPECT_EQ(countdown_text("%d", 299.0f, 0), "1");
    EXPECT_EQ(countdown_text("%d", 300.0f, 0), "0");
}

// A weapon statistics array over the test weapons.
struct WeaponStatsTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    LoadoutWeapons weapons;
    Widget* stats = nullptr;

    void SetUp() override {
        weapons.install(host);
        host.strings = {{"WeaponStat0", "Fire rate"},
                        {"WeaponStat1", "Damage"},
                        {"WeaponStat2", "Clip"},
                        {"WeaponStat3", "Rounds"}};
        host.on_font_handle = [](const std::string& name) { return name == "callout" ? 13 : 12; };
        // The two fonts differ in height so that the row height shows which one was used: 10 + 4 =
        // 14 is the callout font, while the other would give 11.
        host.on_font_line_height = [](std::int32_t font) {
            return static_cast<std::uint8_t>(font == 13 ? 10 : 7);
        };
        stats = &widget_factory_by_id(runtime, 25);
        stats->rect = {0.0f, 0.0f, 300.0f, 80.0f};
        runtime.activate_child(*stats);
    }
    std::vector<std::string> column(std::uint32_t c) {
        std::vector<std::string> out;
        for (std::uint32_t row = 0; row < 4; ++row)
            out.push_back(GuiRuntime::text_array_cell(*stats, c, row)->text);
        return out;
    }
};

TEST_F(WeaponStatsTest, ActivationLaysOutTwoColumnsOfLabels) {
    const GuiTextListWidgetData& list = *stats->data.text_list;
    EXPECT_EQ(list.columns, 2u);
    EXPECT_EQ(list.rows, 4u);
    EXPECT_EQ(list.column_widths, (std::vector<std::int32_t>{115, 185}));
    EXPECT_EQ(list.row_height, 14);
    EXPECT_EQ(stats->data.text_array->font, 13u);
    EXPECT_EQ(column(0), (std::vector<std::string>{"Fire rate", "Damage", "Clip", "Rounds"}));
    EXPECT_EQ(column(1), (std::vector<std::string>{"", "", "", ""}));
}

TEST_F(WeaponStatsTest, ARecordFillsTheValuesAndAnUnknownItemOnlyTheLabels) {
    struct Case {
        std::int32_t item;
        std::vector<std::string> values;
    };
    // The cases share one widget and their order matters: item 999 has no record, so it must still
    // show the values that item 21 left behind.
    const Case cases[] = {
        {10, {"III", "IV", "30", "180"}},  // 30 rounds x (3 clips doubled)
        {11, {"I", "V", "5", "40"}},
        {21, {"V", "---", "---", "---"}},   // no clip: both clip rows stay empty
        {999, {"V", "---", "---", "---"}},  // no record: the values are left as they were
    };
    for (const Case& c : cases) {
        runtime.show_weapon_stats(*stats, c.item);
        EXPECT_EQ(column(1), c.values) << c.item;
        EXPECT_EQ(column(0)[0], "Fire rate");
    }
}

TEST(WeaponDisplayActivation, OnlyATextWidgetBecomesTheNameLabel) {
    struct Case {
        std::uint8_t label_type;
        bool bound;
    };
    // The name and place in the tree are the same in each case and only the type differs, so the
    // type alone decides the binding. Activation succeeds either way and leaves the label null.
    for (const Case c : {Case{1, true}, Case{2, false}, Case{0, false}}) {
        RecordingGuiHost host;
        GuiRuntime runtime{host};
        Widget& display = widget_factory_by_id(runtime, 26);
        Widget& label = widget_factory_by_id(runtime, c.label_type);
        label.name = "value_weaponname";
        label.parent = &display;
        display.children.push_back(&label);
        runtime.activate_child(display);
        EXPECT_TRUE(display.has(kWidgetActivated));
        EXPECT_EQ(display.data.weapon_display->name_label, c.bound ? &label : nullptr)
            << int(c.label_type);
    }
}

}  // namespace
}  // namespace tovik::gui
