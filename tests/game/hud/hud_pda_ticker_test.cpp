#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_object.h"

namespace hud_pda_ticker_test {

using tovik::HudObject;
using tovik::test::error_of;
using Pda = HudObject::PdaRecord;

// Texts for the keys a HUD looks up; "PDAMsg" only when asked for.
HudObject::Localize texts(bool with_notice) {
    return [with_notice](const std::string& key) -> std::optional<std::string> {
        if (with_notice && key == "PDAMsg") return "New PDA message";
        return std::nullopt;
    };
}

// The name and text are kept whole: a long text does not run over the
// sender's name, nor is a 16-byte name cut, as they would in the console's
// one 33-byte record.
TEST(HudPda, RecordsKeepTheNameAndTheTextWhole) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> text;
        std::optional<Pda> stored;  // none: nothing added
        std::string error;
    };
    const std::string name16 = "Sixteen-letters!";
    const std::string name30(30, 'n');
    const std::vector<Case> cases = {
        {"Kerr", "Meet at the dock", Pda{false, "Meet at the dock", "Kerr"}, ""},  // 16 bytes
        {"Kerr", "Twenty bytes of text", Pda{false, "Twenty bytes of text", "Kerr"}, ""},
        {name16, "Ten bytes.", Pda{false, "Ten bytes.", name16}, ""},
        {name30, std::string(46, 't'), Pda{false, std::string(46, 't'), name30}, ""},
        {"Kerr", "", Pda{false, "PDAMsg", "Kerr"}, ""},
        {"Kerr", std::nullopt, Pda{false, "PDAMsg", "Kerr"}, ""},
        {std::nullopt, "Ignored", std::nullopt, ""},
        {std::string(31, 'n'), "x", std::nullopt,
         "HUD 00241db8: a PDA name longer than 30 bytes overruns the frame"},
        {"Kerr", std::string(47, 't'), std::nullopt,
         "HUD 00241dc4: a PDA text longer than 46 bytes overruns the frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        HudObject hud;
        const std::string error =
            error_of([&] { hud.add_pda_message(c.name, c.text, texts(false), false); });
        EXPECT_EQ(error, c.error);
        if (c.stored) {
            EXPECT_EQ(hud.pda_messages, std::vector<Pda>{*c.stored});
            EXPECT_EQ(hud.hosted_calls, (std::vector<std::string>{"41e0f0 10 5", "3fdb50 PDAMsg"}));
        } else {
            EXPECT_TRUE(hud.pda_messages.empty());
            EXPECT_TRUE(hud.hosted_calls.empty());
        }
    }
}

TEST(HudPda, ReturnsTheMessageAndAnnouncesIt) {
    HudObject hud;
    hud.interface_settings.set_text_colour(0, 255, 0, 51, 1.0f);
    hud.interface_settings.set_text_colour(1, 0, 255, 0, 0.5f);
    EXPECT_EQ(hud.add_pda_message(std::string("Kerr"), std::string(""), texts(true), true),
              (std::pair<std::string, std::string>{"Kerr", "PDAMsg"}));
    hud.colour_index = 1;  // night vision
    EXPECT_EQ(hud.add_pda_message(std::string("Kerr"), std::string("Go"), texts(true), false),
              std::nullopt);
    const HudObject::TickerSlot normal{"New PDA message", {1.0f, 0.0f, 0.2f}, 1.0f, 1, true, 0, 0};
    const HudObject::TickerSlot night{"New PDA message", {0.0f, 1.0f, 0.0f}, 0.5f, 1, true, 0, 0};
    EXPECT_EQ(hud.ticker_slots[0], normal);
    EXPECT_EQ(hud.ticker_slots[1], night);
    // Without a text for "PDAMsg" the ticker stays as it was.
    hud.add_pda_message(std::string("Kerr"), std::string("Go"), texts(false), false);
    EXPECT_FALSE(hud.ticker_slots[2].in_use);
    EXPECT_EQ(hud.pda_messages.size(), 3u);
}

TEST(HudTicker, SlotsPrioritiesAndLimits) {
    HudObject hud;
    for (int i = 0; i < 9; ++i) hud.post_ticker_notice("notice " + std::to_string(i));
    // The ninth finds no free slot and is dropped.
    for (std::size_t i = 0; i < HudObject::kTickerSlots; ++i) {
        EXPECT_EQ(hud.ticker_slots[i].text, "notice " + std::to_string(i));
    }
    hud.post_ticker_notice(std::nullopt);  // nothing

    HudObject replacing;
    replacing.set_ticker_text("low", {1, 1, 1, 1}, 0, false);
    replacing.set_ticker_text("map A", {1, 1, 1, 1}, 2, false);
    replacing.set_ticker_text("map B", {1, 1, 1, 1}, 2, true);  // frees "map A" first
    EXPECT_EQ(replacing.ticker_slots[0].text, "low");
    EXPECT_EQ(replacing.ticker_slots[1].text, "map B");
    EXPECT_FALSE(replacing.ticker_slots[2].in_use);

    EXPECT_EQ(error_of([&] { replacing.set_ticker_text(std::string(128, 'x'), {}, 1, false); }),
              "HUD 003fa43c: a ticker text of 128 bytes or more overruns the slot");
    replacing.set_ticker_text(std::string(127, 'x'), {}, 1, false);
    EXPECT_EQ(replacing.ticker_slots[2].text.size(), 127u);
}

}  // namespace hud_pda_ticker_test

namespace hud_pda_ticker_test {

TEST(HudDisplayName, PrefixNameAndLimit) {
    const std::vector<std::uint8_t> abc = {'a', 'b', 'c', 0, 'x'};
    EXPECT_EQ(tovik::player_display_name(std::nullopt, abc, false), " [\x11" "abc\x10]");
    EXPECT_EQ(tovik::player_display_name("Kerr:", abc, true), "Kerr:\n[\x11" "abc\x10]");
    // At most 15 bytes of the name.
    const std::vector<std::uint8_t> long_name(20, 'n');
    EXPECT_EQ(tovik::player_display_name(std::nullopt, long_name, false),
              " [\x11" + std::string(15, 'n') + "\x10]");
    // A prefix past 125 bytes ends with a line break and takes no name.
    EXPECT_EQ(tovik::player_display_name(std::string(130, 'p'), abc, false),
              std::string(126, 'p') + "\n");
    EXPECT_EQ(tovik::player_display_name(std::string(124, 'p'), abc, false),
              std::string(124, 'p') + " [\n");
}

}  // namespace hud_pda_ticker_test
