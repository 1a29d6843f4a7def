#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "aim_view.h"
#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"
#include "play_hud_bindings.h"
#include "player_targeting.h"

namespace play_hud_combat_bindings_test {
namespace {

using tovik::test::error_of;

struct BoundHud {
    tovik::test::FixtureHudServices services;
    tovik::HudObject hud =
        tovik::test::fixture_hud(services, true, tovik::test::three_segment_lock_ramp());
    std::ostringstream out;
    std::uint32_t frame = 12;
    tovik::PlayHudCombatBindings b;
    BoundHud() {
        b.hud = &hud;
        b.frame = &frame;
        b.out = &out;
    }
};

tovik::TargetingEvent targeting(tovik::TargetingEventKind kind, std::int32_t object = -1,
                                std::int32_t subtarget = -1, float value = 0.0f) {
    tovik::TargetingEvent event;
    event.kind = kind;
    event.hud_object = object;
    event.hud_subtarget = subtarget;
    event.value = value;
    return event;
}

tovik::AimViewHudEvent aim(std::uint8_t kind, float value = 0.0f, std::int32_t id = -1) {
    tovik::AimViewHudEvent event;
    event.kind = kind;
    event.value = value;
    event.id = id;
    return event;
}

// A lock-on is reported once per object; its release only while a lock is
// reported and its tracker lives; a release with nothing locked still
// reaches the HUD and says nothing. The lock's progress needs the scripts'
// lock alphas; a lock whose reticle has closed in is said to have settled,
// once per lock.
TEST(PlayHudCombatBindings, LocksAreReportedWhenTheirObjectChanges) {
    using Kind = tovik::TargetingEventKind;
    BoundHud h;
    h.b.targeting(targeting(Kind::hud_lock_on, 458754));
    h.b.targeting(targeting(Kind::hud_lock_on, 458754));
    ASSERT_GE(h.hud.lock_element, 0);
    const std::int32_t element = h.hud.lock_element;
    EXPECT_EQ(error_of([&] { h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.5f)); }),
              "00244340: game::lockAlpha and game::NVlockAlpha without the mission scripts");
    h.b.lock_alphas = [] { return tovik::HudLockAlpha{1.0f, 1.0f}; };
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.5f));
    EXPECT_EQ(h.hud.screen->element(element).playhead.time, 7.5f);
    // Settled the first frame the progress holds above zero, said once: a
    // rise and a drop are not.
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.8f));
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.96f));
    EXPECT_EQ(h.hud.screen->element(element).playhead.time, 15.0f);
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.9f));
    EXPECT_EQ(h.out.str().find("settled"), std::string::npos) << h.out.str();
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.898f));
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.9f));
    h.b.targeting(targeting(Kind::hud_released));
    EXPECT_EQ(h.hud.lock_element, -1);
    h.b.targeting(targeting(Kind::hud_released));  // nothing locked: no line
    h.frame = 20;
    h.b.targeting(targeting(Kind::hud_lock_on, 458755, 2));
    h.b.targeting(targeting(Kind::hud_refresh));  // dropped at once
    EXPECT_EQ(h.hud.lock_element, -1);
    EXPECT_EQ(h.b.locked_object, -2);
    h.b.targeting(targeting(Kind::hud_lock_on, 458755, 2));
    // A new lock settles anew; the last lock's progress is not its own.
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.7f));
    h.b.targeting(targeting(Kind::hud_strength, -1, -1, 0.7f));
    EXPECT_EQ(h.out.str(),
              "HUD lock-on at frame 12 (00244380): object 458754 subtarget -1, element " +
                  std::to_string(element) +
                  ", tracker 0\n"
                  "HUD lock settled at frame 12 (00244340): object 458754, progress 0.898\n"
                  "HUD lock-on released at frame 12 (00244280)\n"
                  "HUD lock-on at frame 20 (00244380): object 458755 subtarget 2, element " +
                  std::to_string(h.hud.trackers[1].element) +
                  ", tracker 1\n"
                  "HUD lock-on at frame 20 (00244380): object 458755 subtarget 2, element " +
                  std::to_string(h.hud.lock_element) + ", tracker " +
                  std::to_string(h.hud.lock_tracker) +
                  "\n"
                  "HUD lock settled at frame 20 (00244340): object 458755, progress 0.7\n");
}

// The aim view's events: "nofire" shown and hidden, the headshot popup over
// its object, the thrown marker (which needs the player camera) reported
// once, and the lock colour reported when its bytes change.
TEST(PlayHudCombatBindings, AimViewEventsReachTheHudAndReportTheirChanges) {
    BoundHud h;
    h.b.aim_view(aim(0));
    EXPECT_TRUE(h.hud.screen->element(h.hud.nofire).shown);
    h.b.aim_view(aim(1));
    EXPECT_FALSE(h.hud.screen->element(h.hud.nofire).shown);
    std::vector<std::int32_t> popups;
    h.b.aim_view(aim(3, 0.0f, 7));  // no popup service: nothing
    h.b.headshot_popup = [&popups](std::int32_t object) { popups.push_back(object); };
    h.b.aim_view(aim(3, 0.0f, 458754));
    EXPECT_EQ(popups, std::vector<std::int32_t>{458754});

    // The lock colour, without a lock element, colours nothing and says
    // nothing; it needs the lock alphas all the same.
    EXPECT_EQ(error_of([&] { h.b.aim_view(aim(2, 0.25f)); }),
              "00244960: game::lockAlpha and game::NVlockAlpha without the mission scripts");
    h.b.lock_alphas = [] { return tovik::HudLockAlpha{1.0f, 1.0f}; };
    h.b.aim_view(aim(2, 0.25f));
    EXPECT_EQ(h.out.str(), "");
    h.hud.lock_on(458754, -1);
    h.b.aim_view(aim(2, 0.0f));
    h.b.aim_view(aim(2, 0.0f));  // the same bytes: one line
    h.b.aim_view(aim(2, 0.5f));
    const std::string colours = h.out.str();
    EXPECT_EQ(colours,
              "HUD lock colour at frame 12 (00244960 -> 00260d90 / 003e7ee0): meter 0, fptarget "
              "+1a..+1d = ff0000ff\n"
              "HUD lock colour at frame 12 (00244960 -> 00260d90 / 003e7ee0): meter 0.5, "
              "fptarget +1a..+1d = 00ff00ff\n");

    tovik::AimViewHudEvent thrown = aim(4);
    thrown.point = {1.0f, 2.0f, 3.0f, 1.0f};
    thrown.vector = {0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(error_of([&] { h.b.aim_view(thrown); }),
              "00244580: the thrown marker before the player camera exists");
    h.b.player_camera_view = [] {
        return std::optional<tovik::ConsoleMatrix>(
            tovik::ConsoleMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -5, 0, 1});
    };
    h.b.aim_view(thrown);
    h.b.aim_view(thrown);
    const std::string marker = h.out.str().substr(colours.size());
    const tovik::IeElement& element = h.hud.screen->element(h.hud.lock_element);
    std::ostringstream view;
    view << element.offset[0] << ", " << element.offset[1] << ", " << element.offset[2];
    EXPECT_EQ(marker, "HUD thrown marker at frame 12 (00244580): point (1, 2, 3), direction (0, 1, "
                      "0), view +20 (" +
                          view.str() + ")\n");
}

// The player's crosshair state switches the HUD's reticles: the first call
// says what is held, each change of index names the old and new index and
// how many element calls the switch made; the answer is the switch's mode.
TEST(PlayHudCombatBindings, TheCrosshairStateSwitchesTheReticles) {
    tovik::test::FixtureHudServices services;
    services.screen_fixture = "IARCADEN_CALLOUTS";  // with two reticle nodes
    tovik::HudObject hud = tovik::test::fixture_hud(services);
    hud.add_reticles({"reticlea", "reticleb"});
    std::ostringstream out;
    std::uint32_t frame = 7;
    tovik::PlayHudCombatBindings b;
    b.hud = &hud;
    b.frame = &frame;
    b.out = &out;
    b.drawn = true;
    const tovik::HudCrosshairRecord pistol{0, 1, 3, 1};  // reticle index 1: element 2
    EXPECT_EQ(b.reticle_switch(true, false, pistol, std::nullopt), 3);
    EXPECT_EQ(hud.current_reticle, 2);
    frame = 8;
    EXPECT_EQ(b.reticle_switch(true, false, pistol, std::nullopt), 3);  // no change: no line
    frame = 9;
    EXPECT_EQ(b.reticle_switch(false, false, std::nullopt, std::nullopt), 0);  // aiming off
    EXPECT_EQ(hud.current_reticle, -1);
    EXPECT_EQ(out.str(),
              "HUD reticle switch first call at frame 7 (00241ec0, drawn by 003e7670): held +130 1, index 2\n"
              "HUD reticle at frame 7 (00241ec0, drawn by 003e7670): index -1 -> 2, 5 element calls\n"
              "HUD reticle at frame 9 (00241ec0, drawn by 003e7670): index 2 -> -1, 3 element calls\n");
}

TEST(PlayHudCombatBindings, TheFirstReticleCallWithoutTheOverlayAndNothingHeld) {
    BoundHud h;
    EXPECT_EQ(h.b.reticle_switch(true, true, std::nullopt, std::nullopt), 0);
    EXPECT_EQ(h.out.str(),
              "HUD reticle switch first call at frame 12 (00241ec0, not drawn without --gui-overlay): held +130 "
              "none, index -1\n");
}

}  // namespace
}  // namespace play_hud_combat_bindings_test
