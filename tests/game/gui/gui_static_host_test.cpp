/*
 * Checks a host that answers texts from a lookup function, fonts from a font set and the time from
 * a plain field, and that logs some calls as text. Requests it cannot answer raise an error that
 * names the slot, and error_of turns that error into a string to compare. The tests therefore pin
 * three outcomes apart from each other: a value, no value, and an error.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "error_text.h"
#include "gui_static_host.h"

namespace tovik {
namespace {

using test::error_of;

// Glyphs '!' and '"' 16 pixels wide on a 64-pixel texture, lines 11 high.
GuiFontSet one_font_set(std::uint32_t handle) {
    GuiFontFile file;
    file.version = 3;
    file.glyph_count = 2;
    file.line_height = 11;
    // The first two numbers of a glyph run across the texture: 0.25 of 64 pixels is the width of
    // 16.
    file.glyphs = {{0.0f, 0.25f, 0.0f, 1.0f}, {0.25f, 0.5f, 0.0f, 1.0f}};
    file.space_width = 5;
    GuiFontSet set;
    set.insert(handle, make_gui_font(file, handle, 64));
    return set;
}

// One known key is enough to tell a hit from a miss; any other key gives no value.
std::optional<std::string> known_strings(const std::string& key) {
    if (key == "MB_On") return "On";
    return std::nullopt;
}

TEST(GuiStaticHostSlots, StringsThroughTheLookupOrItsError) {
    GuiFontSet fonts;
    GuiStaticHost host(fonts, known_strings);
    EXPECT_EQ(host.GetString("MB_On"), std::optional<std::string>("On"));
    // A lookup without the key gives no value and raises nothing.
    EXPECT_EQ(host.GetString("TOSSystem"), std::nullopt);
    // Having no lookup at all is an error, unlike a lookup that does not know the key.
    GuiStaticHost bare(fonts, nullptr);
    EXPECT_EQ(error_of([&] { bare.GetString("TOSSystem"); }),
              "unhosted(0x3fdb50): GetString TOSSystem");
}

TEST(GuiStaticHostSlots, ClockAndCallLog) {
    GuiFontSet fonts;
    GuiStaticHost host(fonts, nullptr);
    EXPECT_EQ(host.clock_ms(), 0u);
    host.clock = 123456;
    EXPECT_EQ(host.clock_ms(), 123456u);
    EXPECT_EQ(host.clock_ms(), 123456u);  // the host never advances it
    host.profile_select(4096);
    host.play_music(-1);
    host.play_music(2);
    // Each entry is the slot's number in hex followed by the argument, in call order.
    EXPECT_EQ(host.call_log, (std::vector<std::string>{"3361b0 4096", "2c9af0 -1", "2c9af0 2"}));
}

TEST(GuiStaticHostSlots, FontsFromTheSetAndNamesWithoutIt) {
    const GuiFontSet fonts = one_font_set(13);
    GuiStaticHost host(fonts, nullptr);
    // The default handle is 12 although the set holds just 13, so it is not taken from the set.
    // Asking for the line height of 12 fails further down for that reason.
    EXPECT_EQ(host.default_font(), 12);
    EXPECT_EQ(host.font_line_height(13), 11);
    const std::string text = "!\"!";
    const GuiFont* font = fonts.find(13);
    ASSERT_NE(font, nullptr);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.c_str());
    // The host has to agree with the font itself; the check that follows rules out both being
    // zero.
    EXPECT_EQ(host.text_width(13, text, 2), font->text_width(bytes, text.size(), 2));
    EXPECT_GT(host.text_width(13, text, 2), 0);
    // The width stops at a zero byte, as the console's copy does.
    const std::string with_nul("!\0!", 3);
    EXPECT_EQ(host.text_width(13, with_nul, 3), host.text_width(13, "!", 1));

    EXPECT_EQ(error_of([&] { host.font_line_height(12); }), "unhosted(0x36a2f0): font handle 12");
    EXPECT_EQ(error_of([&] { host.text_width(14, "abc", 3); }),
              "unhosted(0x36aa50): font handle 14");

    // Font names map without consulting the (empty) set.
    GuiFontSet empty;
    GuiStaticHost bare(empty, nullptr);
    // A handle given here does not mean that the font is loaded: measuring with it would still
    // need it in the set.
    EXPECT_EQ(bare.font_handle("CALLOUT"), 13);
    EXPECT_EQ(bare.font_handle("LargeFnt"), 14);
    EXPECT_EQ(bare.font_handle("tiny"), 12);
}

TEST(GuiStaticHostSlots, FixedTextsAndFailedCallsLeaveTheHostAlone) {
    GuiFontSet fonts;
    GuiStaticHost host(fonts, nullptr);
    // A clock other than 0 and one logged call, so that a failed call that touched either would
    // show at the end.
    host.clock = 7;
    host.play_music(0);
    EXPECT_EQ(error_of([&] { host.world_fader(1); }), "unhosted(0x131470)");
    EXPECT_EQ(error_of([&] { host.wait_begin(); }), "unhosted(0x2c82f0)");
    EXPECT_EQ(error_of([&] { host.wait_end(); }), "unhosted(0x2c81d0)");
    EXPECT_EQ(error_of([&] { host.host_popup_open(0, "t", "m", nullptr, 0); }),
              "unhosted(0x2cae30)");
    EXPECT_EQ(error_of([&] { host.host_popup_close(3); }), "unhosted(0x2cac80)");
    EXPECT_EQ(error_of([&] { host.host_popup_open_query(3); }), "unhosted(0x2caba0)");
    EXPECT_EQ(error_of([&] { host.host_screen_create("TITLE", std::nullopt); }),
              "unhosted(0x418a80): screen TITLE");
    EXPECT_EQ(error_of([&] { host.port_cheat_select(0); }), "port cheats: no cheat host");
    EXPECT_EQ(error_of([&] { host.profile_byte(4096, 2920); }),
              "gui runtime: unhosted profile byte (001314f0)");
    EXPECT_EQ(host.clock, 7u);
    EXPECT_EQ(host.call_log, std::vector<std::string>{"2c9af0 0"});
}

}  // namespace
}  // namespace tovik
