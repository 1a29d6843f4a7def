#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "error_text.h"
#include "hud_object.h"
#include "ie_draw_state.h"
#include "ie_screen_draw.h"
#include "hud_test_services.h"

namespace hud_ticker_test {

using tovik::HudObject;

// The HUD with its info bar, stepped as the frame steps it: the screen's
// text clock in milliseconds, then the ticker.
tovik::HudInterfaceSettings white_text() {
    tovik::HudInterfaceSettings settings;
    settings.set_text_colour(0, 255, 255, 255, 1.0f);
    return settings;
}

struct Ticker {
    tovik::test::FixtureHudServices services;
    HudObject hud = tovik::test::fixture_hud(services, true, white_text());
    std::int32_t clock = 1000;

    void run(float seconds, float dt = 0.1f) {
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            clock += static_cast<std::int32_t>(dt * 1000.0f + 0.5f);
            hud.screen->step_text(clock, {});
            hud.update_ticker(dt);
        }
    }
    std::string shown() {
        return hud.screen->text_object(hud.info_bar_text).text.value_or("(none)");
    }
    float alpha() { return hud.screen->text_object(hud.info_bar_text).colour[3]; }
};

TEST(HudTickerFrames, AMessageFadesInShowsAndFadesOut) {
    Ticker t;
    t.hud.post_ticker_notice("Reach the dock");
    t.run(0.1f);
    EXPECT_EQ(t.hud.ticker_current, 0);
    EXPECT_EQ(t.shown(), "Reach the dock");
    EXPECT_TRUE(t.hud.fading_in);
    EXPECT_EQ(t.hud.hosted_calls.back(),
              "3d0850 T" + std::to_string(t.hud.info_bar_text) + " 3f800000 3f000000");
    t.run(0.6f);
    EXPECT_FALSE(t.hud.fading_in);
    EXPECT_EQ(t.alpha(), 1.0f);
    // Five seconds of display, then five seconds of fading out.
    t.run(4.8f);
    EXPECT_FALSE(t.hud.fading_out_after_maximum);
    t.run(0.3f);
    EXPECT_TRUE(t.hud.fading_out_after_maximum);
    t.run(4.8f);
    EXPECT_EQ(t.hud.ticker_current, 0);
    t.run(0.4f);
    EXPECT_EQ(t.hud.ticker_current, -1);
    EXPECT_FALSE(t.hud.ticker_slots[0].in_use);
    EXPECT_EQ(t.shown(), "");
}

TEST(HudTickerFrames, PrioritiesWaitingAndRemoval) {
    Ticker t;
    t.hud.set_ticker_text("first", {1, 1, 1, 1}, 1, false);
    t.run(0.7f);  // faded in
    t.hud.set_ticker_text("older", {1, 1, 1, 1}, 1, false);
    t.run(0.2f);
    t.hud.set_ticker_text("newer", {1, 1, 1, 1}, 1, false);
    t.hud.set_ticker_text("urgent", {1, 0, 0, 1}, 3, false);
    t.hud.set_ticker_text("idle", {1, 1, 1, 1}, 0, false);
    t.run(0.1f);
    EXPECT_FALSE(t.hud.ticker_slots[4].in_use);  // priority 0 never waits
    // A higher priority waiting: the current text goes after 1.5 s shown.
    t.run(1.0f);
    EXPECT_FALSE(t.hud.fading_out_for_room);
    t.run(0.3f);
    EXPECT_TRUE(t.hud.fading_out_for_room);
    t.run(0.7f);
    EXPECT_EQ(t.shown(), "urgent");
    t.hud.remove_ticker_priority(3, true);
    EXPECT_EQ(t.hud.ticker_current, -1);
    EXPECT_EQ(t.alpha(), 1.0f);
    t.run(0.1f);
    EXPECT_EQ(t.shown(), "older");  // the longer wait goes first
    // (A fade out from an alpha the fade-in has not raised yet would run
    // at rate 0 and never end; the frames let the fade-in start.)
    t.run(0.2f);

    t.hud.set_ticker_minimum(2);
    EXPECT_TRUE(t.hud.fading_out_for_room);
    t.run(0.7f);
    EXPECT_EQ(t.hud.ticker_current, -1);  // "newer" stays below the minimum
    t.hud.set_ticker_minimum(0);
    t.run(0.1f);
    EXPECT_EQ(t.shown(), "newer");
    t.hud.clear_ticker();
    EXPECT_EQ(t.hud.ticker_current, -1);
    for (const auto& slot : t.hud.ticker_slots) EXPECT_FALSE(slot.in_use);

    // Replacing the shown text of its priority fades it out to make room.
    t.hud.set_ticker_text("map A", {1, 1, 1, 1}, 2, false);
    t.run(0.3f);
    t.hud.set_ticker_text("map B", {1, 1, 1, 1}, 2, true);
    EXPECT_TRUE(t.hud.fading_out_for_room);
    t.run(0.7f);
    EXPECT_EQ(t.shown(), "map B");
}

// A line keeps the colour it was posted in once it has faded in, as the
// HUD's screen is drawn each frame in the interface's (white) text colour:
// a departed player's notice stays red, a notice in the interface colour
// white.
TEST(HudTickerFrames, ALineKeepsItsOwnColourAfterItsFadeIn) {
    struct Case {
        const char* what;
        tovik::HudColour colour;
    };
    for (const Case& c : {Case{"red", {1.0f, 0.0f, 0.0f, 1.0f}}, Case{"white", {1.0f, 1.0f, 1.0f, 1.0f}},
                          Case{"half-faded green", {0.0f, 1.0f, 0.0f, 0.5f}}}) {
        SCOPED_TRACE(c.what);
        Ticker t;
        t.hud.screen->text_colour = {1.0f, 1.0f, 1.0f, 1.0f};
        t.hud.set_ticker_text("Agent 2 left the game", c.colour, 1, false);
        // The info bar drawn in front of the camera, as the HUD's screen
        // draw places it.
        const auto draw = [&t] {
            tovik::IeDrawState state;
            state.top_matrix()[14] = 1.0f;
            tovik::GuiDrawList list;
            tovik::IeScreen& screen = *t.hud.screen;
            const auto node = static_cast<std::int32_t>(screen.element(t.hud.info_bar_element).node);
            tovik::draw_ie_element(list, state, screen, node, t.hud.info_bar_element, 0);
        };
        for (int frame = 0; frame < 20; ++frame) {
            t.run(0.1f);
            draw();
        }
        EXPECT_FALSE(t.hud.fading_in);
        EXPECT_EQ(t.shown(), "Agent 2 left the game");
        const std::array<float, 4> drawn = t.hud.screen->text_object(t.hud.info_bar_text).colour;
        EXPECT_EQ(drawn, (std::array<float, 4>{c.colour[0], c.colour[1], c.colour[2], c.colour[3]}));
    }
}

}  // namespace hud_ticker_test
