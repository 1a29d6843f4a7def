#include "headshot_callouts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <sstream>
#include <string>

#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "localization.h"
#include "mission_script_host.h"
#include "mission_script_world.h"

namespace headshot_callouts_test {

using tovik::test::error_of;

// The keys are looked up without regard to case, so "headshot" serves the
// warning's key and the popup's "Headshot".
tovik::Localization headshot_texts(bool with_text) {
    tovik::StringPool pool;
    tovik::StringPoolEntry entry;
    std::copy_n(with_text ? "headshot" : "bodyshot", 8, entry.key.begin());
    entry.text = "Incoming!";
    pool.entries.push_back(entry);
    return tovik::Localization(pool);
}

tovik::MissionObjectiveInputs inputs_with(std::optional<tovik::Localization> localization) {
    tovik::MissionObjectiveInputs inputs;
    inputs.localization = std::move(localization);
    return inputs;
}

// A HUD whose callout nodes carry TEXT frames, and a script host whose
// localization has the headshot text or not.
struct Headshots {
    tovik::test::FixtureHudServices services = callout_services();
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    tovik::MissionScriptWorld world;
    tovik::Population population = with_player();
    tovik::MissionScriptHost scripts;
    std::ostringstream out;
    tovik::play::HeadshotCallouts callouts;

    explicit Headshots(bool with_text = true)
        : scripts({}, population, world, inputs_with(headshot_texts(with_text))) {
        hud.line_count = [](const tovik::IeTextObject&) { return 1; };
        hud.font_height = [](std::int32_t) { return 16; };
        // A red lock ramp: the callout's colour 1.0 falls in its first segment.
        hud.interface_settings.set_lock_segment(false, 0, 0.0f, 255, 0, 0);
        hud.interface_settings.set_lock_segment(false, 1, 2.0f, 255, 0, 0);
        callouts.hud = &hud;
        callouts.scripts = &scripts;
        callouts.out = &out;
    }
    static tovik::Population with_player() {
        tovik::Population p;
        tovik::PopulationNpc player;
        player.id = 1;
        p.npcs.push_back(player);
        return p;
    }
    static tovik::test::FixtureHudServices callout_services() {
        tovik::test::FixtureHudServices s;
        s.screen_fixture = "IARCADEN_CALLOUTS";
        return s;
    }
    const tovik::IeElement& element(std::size_t callout) {
        return hud.screen->element(hud.callouts.at(callout).element);
    }
};

// The first warning over an object places its callout and says so; a
// second one while it shows places it again (its timer back to 0.1 s) and
// says nothing; a key without a text prints "(null)".
TEST(HeadshotCallouts, ANewCalloutIsPrintedAndARepeatOnlyPlacedAgain) {
    Headshots h;
    h.callouts.frame = 40;
    h.callouts.warning_pending = true;
    h.callouts.incoming_warning(9);
    ASSERT_EQ(h.hud.callouts.size(), 1u);
    EXPECT_EQ(h.hud.callouts[0].object_key, 9u);
    EXPECT_EQ(h.hud.callouts[0].kind, 0u);
    EXPECT_FLOAT_EQ(h.hud.callouts[0].timer, 0.1f);
    EXPECT_FALSE(h.hud.callouts[0].edge_capable);
    EXPECT_EQ(h.hud.screen->text_object(h.element(0).text_object).text,
              std::optional<std::string>("Incoming!"));
    EXPECT_FALSE(h.callouts.warning_pending);

    h.hud.callouts[0].timer = 0.02f;
    h.callouts.frame = 41;
    h.callouts.incoming_warning(9);
    EXPECT_EQ(h.hud.callouts.size(), 1u);
    EXPECT_FLOAT_EQ(h.hud.callouts[0].timer, 0.1f);

    h.callouts.frame = 42;
    EXPECT_EQ(h.callouts.popup(12), 42u);
    ASSERT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_EQ(h.out.str(),
              "HUD incoming headshot warning at frame 40 (001765b0 -> 00242fa0): object 9, text "
              "\"Incoming!\", timer 0.1, colour 1.0\n"
              "HUD headshot popup at frame 42 (00242fa0): object 12, text \"Incoming!\", timer "
              "0.1, colour 1.0\n");

    Headshots untexted(false);
    untexted.callouts.frame = 3;
    untexted.callouts.popup(4);
    EXPECT_EQ(untexted.hud.screen->text_object(untexted.element(0).text_object).text,
              std::optional<std::string>(""));
    EXPECT_EQ(untexted.out.str(),
              "HUD headshot popup at frame 3 (00242fa0): object 4, text \"(null)\", timer 0.1, "
              "colour 1.0\n");
}

// The callout's lock-ramp colour takes its alpha from the scripts' global
// (0.9 until a script sets it).
TEST(HeadshotCallouts, TheLockAlphaComesFromTheScriptGlobal) {
    Headshots h;
    h.callouts.incoming_warning(2);
    EXPECT_EQ(h.element(0).colour, (std::array<std::uint8_t, 4>{255, 0, 0, 229}));
    h.scripts.context.engine_cell("game::lockAlpha") = std::bit_cast<std::uint32_t>(0.5f);
    h.callouts.incoming_warning(3);
    EXPECT_EQ(h.element(1).colour, (std::array<std::uint8_t, 4>{255, 0, 0, 127}));
}

// Without the overlay nothing is placed: a pending event prints its
// not-hosted line once, an event that was not pending prints nothing.
TEST(HeadshotCallouts, WithoutAHostedHudOnlyThePendingEventsArePrinted) {
    Headshots h;
    h.callouts.hud = nullptr;
    h.callouts.frame = 7;
    h.callouts.warning_pending = true;
    h.callouts.incoming_warning(5);
    h.callouts.incoming_warning(5);
    h.callouts.popup_pending = true;
    EXPECT_EQ(h.callouts.popup(6), 7u);
    h.callouts.popup(6);
    EXPECT_FALSE(h.callouts.warning_pending || h.callouts.popup_pending);
    EXPECT_TRUE(h.hud.callouts.empty());
    EXPECT_EQ(h.out.str(),
              "HUD incoming headshot warning at frame 7 (001765b0 -> 00242fa0, not hosted without "
              "--gui-overlay): object 5\n"
              "HUD headshot popup at frame 7 (00242fa0, not hosted without --gui-overlay): "
              "object 6\n");
}

TEST(HeadshotCallouts, RefusalsNameWhatIsMissing) {
    Headshots h;
    tovik::MissionScriptHost bare{{}, h.population, h.world, tovik::MissionObjectiveInputs{}};
    h.callouts.scripts = &bare;
    EXPECT_EQ(error_of([&] { h.callouts.incoming_warning(1); }),
              "HUD headshot callout: GetString 003fdb50 needs the localization");
    h.callouts.scripts = nullptr;
    EXPECT_EQ(error_of([&] { h.callouts.popup(1); }),
              "HUD headshot callout: GetString 003fdb50 needs the localization");
    h.callouts.scripts = &h.scripts;
    h.scripts.context.engine_cell("game::NVlockAlpha") = std::string("bright");
    EXPECT_EQ(error_of([&] { h.callouts.incoming_warning(1); }),
              "Engine variable game::NVlockAlpha holds no number");
    EXPECT_TRUE(h.hud.callouts.empty());
}

}  // namespace headshot_callouts_test
