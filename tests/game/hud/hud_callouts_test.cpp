/*
 * Drives a fixture HUD through the life of its callouts: placing, updating, moving to a screen
 * edge, drawing, clearing and syncing from a script's list. A placed callout has a record in
 * hud.callouts, a tracker in hud.trackers and an element on the screen, and the tests read all
 * three to see that they agree. A record is erased as soon as its callout ends, but its tracker
 * stays in the list, closing, until it is collected and deleted. Indexes into the two lists
 * therefore drift apart after a clear. Operations the HUD refuses are checked by their error text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_object.h"
#include "hud_test_services.h"

namespace hud_callouts_test {

using tovik::ConsoleVector;
using tovik::HudCallout;
using tovik::HudCalloutObject;
using tovik::HudCalloutUpdate;
using tovik::HudObject;
using tovik::test::error_of;
using tovik::test::fixture_hud;
using tovik::test::FixtureHudServices;

constexpr std::array<std::uint8_t, 4> kCalloutColour = {143, 187, 218, 255};
// An object at the origin that passes the visibility checks. Its last value is the status an edge
// callout looks at, where 0 keeps the callout and 3 ends it.
const HudCalloutObject kLiveObject{{1, 1, 0}, std::array<float, 4>{0, 0, 0, 1}, std::uint8_t{0}};

// The HUD screen whose callout nodes all have TEXT frames.
FixtureHudServices callout_services() {
    FixtureHudServices services;
    services.screen_fixture = "IARCADEN_CALLOUTS";
    return services;
}

// A HUD whose line count is the text's lines and whose fonts are 16 high.
struct CalloutHud {
    // Must stay declared before hud: members are initialised in declaration order, and fixture_hud
    // is handed the services.
    FixtureHudServices services = callout_services();
    HudObject hud = fixture_hud(services);
    CalloutHud() {
        // Counts newlines plus one, so "a\nb\nc" is three lines and a missing or empty text is
        // still one.
        hud.line_count = [](const tovik::IeTextObject& text) {
            const std::string s = text.text.value_or("");
            return static_cast<std::int32_t>(std::count(s.begin(), s.end(), '\n') + 1);
        };
        hud.font_height = [](std::int32_t) { return 16; };
    }
    tovik::IeScreen& screen() { return *hud.screen; }
    // Takes an index into hud.callouts, not into hud.trackers, and at() throws when it is out of
    // range. After a clear the later callouts move down by one.
    tovik::IeElement& element_of(std::size_t callout) {
        return screen().element(hud.callouts.at(callout).element);
    }
    std::string text_of(std::size_t callout) {
        return screen().text_object(element_of(callout).text_object).text.value_or("<none>");
    }
    std::string node_of(std::size_t callout) {
        return screen().node(static_cast<std::int32_t>(element_of(callout).node)).name;
    }
};

// The lookup ignores the key it is given and answers with its own copy of the object, so every
// callout on the HUD sees the same one.
HudCalloutUpdate update_with(const std::optional<HudCalloutObject>& object, float elapsed = 0.0f,
                             bool distance_test = false, std::array<float, 3> viewer = {}) {
    HudCalloutUpdate update;
    update.elapsed = elapsed;
    update.viewer = viewer;
    update.distance_test = distance_test;
    update.lookup = [object](std::uint32_t) { return object; };
    return update;
}

TEST(HudCallouts, PlacingTheSameObjectAndKindTwiceUpdatesOneRecord) {
    CalloutHud h;
    EXPECT_TRUE(h.hud.place_callout(7, std::string("one"), 0, false, false, 5.0f, 0.0f, nullptr));
    ASSERT_EQ(h.hud.callouts.size(), 1u);
    ASSERT_EQ(h.hud.trackers.size(), 1u);
    EXPECT_EQ(h.node_of(0), "hscallout");
    EXPECT_EQ(h.text_of(0), "one");
    EXPECT_FALSE(h.element_of(0).shown);  // the update shows it
    EXPECT_EQ(h.element_of(0).playhead.end, 10.0f);
    EXPECT_EQ(h.element_of(0).colour, kCalloutColour);
    EXPECT_EQ(h.screen().text_object(h.element_of(0).text_object).float_6c, 1.0f);
    const tovik::HudTracker& t = h.hud.trackers[0];
    EXPECT_TRUE(t.visible && t.active && t.callout_tracker);
    EXPECT_FALSE(t.map_tracker || t.closing || t.deleted);
    EXPECT_EQ(t.object_key, 7u);

    // Object key and kind together identify a callout. Key 7 with kind 0 again overwrites the text
    // and the timer (5 becomes 3), while key 7 with kind 4 gets a record and a tracker of its own.
    h.hud.place_callout(7, std::string("two"), 0, false, false, 3.0f, 0.0f, nullptr);
    h.hud.place_callout(7, std::string("other kind"), 4, false, false, 0.0f, 0.0f, nullptr);
    ASSERT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_EQ(h.hud.trackers.size(), 2u);
    EXPECT_EQ(h.text_of(0), "two");
    EXPECT_EQ(h.hud.callouts[0].timer, 3.0f);
    EXPECT_EQ(h.hud.trackers[1].kind, 4u);
}

TEST(HudCallouts, NodesLinesAndColoursFollowTheKindOfCallout) {
    CalloutHud h;
    // The fifth argument makes this an edge callout, which starts on the bottom node. The ramp of
    // -1 gives a white text, and the playhead for these three lines ends at 12, where the single
    // plain line of the test above ended at 10.
    h.hud.place_callout(1, std::string("a\nb\nc"), 0, false, true, 0.0f, -1.0f, nullptr);
    EXPECT_EQ(h.node_of(0), "hscallout_bottom");
    EXPECT_EQ(h.element_of(0).playhead.end, 12.0f);
    EXPECT_FALSE(h.element_of(0).follows_screen_colour);
    const auto white = std::array<float, 4>{1, 1, 1, 1};
    EXPECT_EQ(h.screen().text_object(h.element_of(0).text_object).colour, white);

    // The fourth argument makes this a map callout with a map tracker. A missing text is stored as
    // an empty string, not left unset.
    h.hud.place_callout(2, std::nullopt, 4, true, false, 0.0f, -1.0f, nullptr);
    EXPECT_EQ(h.node_of(1), "origincallout2");
    EXPECT_TRUE(h.hud.trackers[1].map_tracker);
    const tovik::IeTextObject& map_text = h.screen().text_object(h.element_of(1).text_object);
    EXPECT_EQ(map_text.byte_1f, 1);
    EXPECT_EQ(map_text.mode, 2);
    EXPECT_EQ(map_text.text, std::string());

    // A ramp above 0 takes the lock ramp's colour and a yellow text.
    tovik::HudLockAlpha alphas{0.5f, 0.25f};
    // Both segments are the same red, so a ramp of 1.0 gives red wherever it falls between 0 and
    // 2. The alpha follows from the first lock alpha: 0.5 × 255 = 127.5, cut to 127.
    h.hud.interface_settings.set_lock_segment(false, 0, 0.0f, 255, 0, 0);
    h.hud.interface_settings.set_lock_segment(false, 1, 2.0f, 255, 0, 0);
    h.hud.place_callout(3, std::string("headshot"), 0, false, false, 0.1f, 1.0f, &alphas);
    EXPECT_EQ(h.element_of(2).colour, (std::array<std::uint8_t, 4>{255, 0, 0, 127}));
    const auto yellow = std::array<float, 4>{1, 1, 0, 1};
    EXPECT_EQ(h.screen().text_object(h.element_of(2).text_object).colour, yellow);
    // A ramp above 0 needs the lock alphas. With a null pointer the call is refused, where the
    // earlier calls with a ramp of 0 or -1 accept null.
    EXPECT_EQ(error_of([&] {
                  h.hud.place_callout(4, std::string("x"), 0, false, false, 0.0f, 1.0f, nullptr);
              }),
              "HUD callout 00260d90: a lock-ramp callout colour without the lock alphas");
}

TEST(HudCallouts, RefusalsNameTheirConsoleCode) {
    CalloutHud h;
    // Element -1 counts as null, while nofire is a real element that has no text object: two
    // separate refusals. The code passed in is repeated in the message, so a refusal can be traced
    // to its caller.
    EXPECT_EQ(error_of([&] { h.hud.set_callout_text(-1, std::string("x"), "00243340"); }),
              "HUD callout 00243340: 003e7ec0 on a null callout element");
    EXPECT_EQ(error_of([&] { h.hud.set_callout_text(h.hud.nofire, std::string("x"), "00242cd4"); }),
              "HUD callout 00242cd4: 003d08b0 on a callout element without a text object");
    EXPECT_EQ(error_of([&] { h.hud.clear_callouts(1, 0, false, true, true); }),
              "HUD callout 00242b80: the multiplayer callout clear message is not hosted");
    // Done after the other checks on this HUD, because placing a text callout fails from here on.
    // The last check needs a HUD of its own for that reason.
    h.hud.line_count = nullptr;
    EXPECT_EQ(error_of([&] {
                  h.hud.place_callout(1, std::string("x"), 0, false, false, 0.0f, 0.0f, nullptr);
              }),
              "HUD callout 002432b0: 003d04c0: the callout text's line count needs the host's "
              "font layout");
    FixtureHudServices services = callout_services();
    HudObject bare = fixture_hud(services);
    bare.interface_settings.bytes[tovik::HudInterfaceSettings::kCalloutNode + 20] = 0xFF;
    // Four bytes of 0xFF read as an index of -1, so the settings name no node for the map callout,
    // and placing one is refused.
    std::fill_n(bare.interface_settings.bytes.begin() + tovik::HudInterfaceSettings::kCalloutNode + 20, 4,
                0xFF);
    EXPECT_EQ(error_of([&] {
                  bare.place_callout(1, std::string("x"), 4, true, false, 0.0f, 0.0f, nullptr);
              }),
              "HUD callout 0024315c: 003ef010 on a null origincallout2 node");
}

TEST(HudCallouts, ClearingStartsTheTrackersCloseAndKeepsTheOtherCalloutsInOrder) {
    CalloutHud h;
    for (std::uint32_t key : {1u, 2u, 3u})
        h.hud.place_callout(key, std::to_string(key), 0, false, false, 0.0f, 0.0f, nullptr);
    // A key that matches nothing returns false and leaves the list as it was.
    EXPECT_FALSE(h.hud.clear_callouts(9, 0, false, false, false));
    EXPECT_EQ(h.hud.callouts.size(), 3u);
    EXPECT_TRUE(h.hud.clear_callouts(2, 0, true, true, false));
    ASSERT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_EQ(h.hud.callouts[0].object_key, 1u);
    EXPECT_EQ(h.hud.callouts[1].object_key, 3u);
    // The record of key 2 is gone, but its tracker keeps index 1 between those of keys 1 and 3.
    // The reference stays good because nothing below adds a tracker.
    const tovik::HudTracker& closed = h.hud.trackers[1];
    EXPECT_TRUE(closed.closing);
    const tovik::IeElement& e = h.screen().element(closed.element);
    EXPECT_FALSE(e.shown);
    EXPECT_EQ(e.playhead.time, 0.0f);
    EXPECT_EQ(e.playhead.end, 0.0f);
    EXPECT_EQ(h.screen().text_object(e.text_object).text, std::string());

    // The closed tracker is reported once its element is back below frame
    // 0.5, then deleted; its index stays in the list.
    const auto at = [](std::uint32_t, std::uint32_t) {
        return std::optional<ConsoleVector>(ConsoleVector{1, 2, 3, 1});
    };
    // Clearing set the closed element's time to 0, which is already below 0.5, so the first
    // collection reports tracker 1 and makes it inactive. The same pass gives the live trackers
    // their new positions.
    EXPECT_EQ(h.hud.collect_finished_trackers(at), std::vector<std::int32_t>{1});
    EXPECT_FALSE(h.hud.trackers[1].active);
    EXPECT_EQ(h.hud.trackers[0].position, (ConsoleVector{1, 2, 3, 1}));
    h.hud.delete_tracker(1);
    EXPECT_TRUE(h.hud.trackers[1].deleted);
    // Read through element_unchecked because the element has been freed by now. The tracker itself
    // is just marked deleted, which keeps the indexes of the later trackers valid.
    EXPECT_TRUE(h.screen().element_unchecked(closed.element).freed);
    EXPECT_EQ(h.hud.trackers.size(), 3u);
    // Index 1 is a deleted tracker and index 3 is one past the end, and the two are refused with
    // different messages.
    EXPECT_EQ(error_of([&] { h.hud.delete_tracker(1); }),
              "HUD 003e9ba0: a deleted target-lock tracker");
    EXPECT_EQ(error_of([&] { h.hud.delete_tracker(3); }), "HUD 003e9ba0: a null target-lock tracker");
    // A position function without an answer makes the tracker invisible.
    h.hud.collect_finished_trackers([](std::uint32_t, std::uint32_t) { return std::nullopt; });
    EXPECT_FALSE(h.hud.trackers[0].visible);
}

TEST(HudCallouts, TimersRunOutOnTheUpdateThatReachesThem) {
    CalloutHud h;
    // Two updates of 0.05 take 0.1 to exactly 0, since 0.05f is half of 0.1f. The callout must go
    // on that second update, so a timer at 0 has run out and does not wait to fall below it.
    h.hud.place_callout(1, std::string("brief"), 0, false, false, 0.1f, 0.0f, nullptr);
    h.hud.place_callout(2, std::string("lasting"), 0, false, false, -1.0f, 0.0f, nullptr);
    h.hud.update_callouts(update_with(kLiveObject, 0.05f));
    EXPECT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_TRUE(h.element_of(0).shown);
    h.hud.update_callouts(update_with(kLiveObject, 0.05f));
    ASSERT_EQ(h.hud.callouts.size(), 1u);
    EXPECT_EQ(h.hud.callouts[0].object_key, 2u);
    // A timer of -1 does not count down: after 100 more seconds the callout is still there.
    for (int i = 0; i < 100; ++i) h.hud.update_callouts(update_with(kLiveObject, 1.0f));
    EXPECT_EQ(h.hud.callouts.size(), 1u);
}

TEST(HudCallouts, VisibilityFollowsTheObjectTheGuiAndTheDistance) {
    struct Case {
        const char* name;
        std::optional<HudCalloutObject> object;
        bool hide_all;
        bool gui_busy;
        std::int32_t gui_state;
        std::array<float, 3> viewer;
        bool shown;
        float distance;
    };
    // Differs from the live object in its third status byte alone, and that is enough to hide the
    // callout.
    const HudCalloutObject retired{{1, 1, 1}, std::array<float, 4>{0, 0, 0, 1}, std::uint8_t{0}};
    // The limit is inclusive and compared squared: 90 × 90 = 8100 is still shown. Moving the
    // viewer 0.7071 sideways adds 0.5, and 8100.5 is hidden.
    const HudCalloutObject far_off{{1, 1, 0}, std::array<float, 4>{90, 0, 0, 1}, std::uint8_t{0}};
    const std::vector<Case> cases = {
        {"alive and near", kLiveObject, false, false, 0, {0, 0, 0}, true, 0.0f},
        {"no object", std::nullopt, false, false, 0, {0, 0, 0}, false, 0.0f},
        {"retired", retired, false, false, 0, {0, 0, 0}, false, 0.0f},
        {"hide all", kLiveObject, true, false, 0, {0, 0, 0}, false, 0.0f},
        {"GUI busy", kLiveObject, false, true, 2, {0, 0, 0}, false, 0.0f},
        {"GUI busy in state 1", kLiveObject, false, true, 1, {0, 0, 0}, true, 0.0f},
        {"at 90 units", far_off, false, false, 0, {0, 0, 0}, true, 8100.0f},
        {"just past 90 units", far_off, false, false, 0, {0, 0.70710677f, 0}, false, 8100.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new HUD for each row, so that neither visibility nor distance carries over from the
        // row before.
        CalloutHud h;
        h.hud.place_callout(1, std::string("x"), 0, false, false, 0.0f, 0.0f, nullptr);
        HudCalloutUpdate update = update_with(c.object, 0.0f, true, c.viewer);
        update.hide_all = c.hide_all;
        update.gui_busy = c.gui_busy;
        update.gui_state = c.gui_state;
        h.hud.update_callouts(update);
        EXPECT_EQ(h.element_of(0).shown, c.shown);
        EXPECT_EQ(h.hud.callouts[0].distance_squared, c.distance);
    }
}

TEST(HudCallouts, APlainCalloutHidesUnderTheMapWithoutADistanceTest) {
    CalloutHud h;
    h.hud.place_callout(1, std::string("plain"), 0, false, false, 0.0f, 0.0f, nullptr);
    h.hud.place_callout(2, std::string("edge"), 0, false, true, 0.0f, 0.0f, nullptr);
    h.hud.map_shown = true;
    // No point: a distance test would be refused.
    const HudCalloutObject pointless{{1, 1, 0}, std::nullopt, std::uint8_t{0}};
    // The distance test is on and the object has no point, yet nothing is refused: under the map
    // the plain callout is hidden before its distance is needed. The edge callout stays shown.
    h.hud.update_callouts(update_with(pointless, 0.0f, true));
    EXPECT_FALSE(h.element_of(0).shown);
    EXPECT_TRUE(h.element_of(1).shown);
    // With the map gone the same update does need the point, and the missing one is now an error.
    h.hud.map_shown = false;
    EXPECT_EQ(error_of([&] { h.hud.update_callouts(update_with(pointless, 0.0f, true)); }),
              "HUD callout 00242538: the callout object's virtual +e4 is not hosted");
}

TEST(HudCallouts, AnEdgeCalloutGoesWithItsDeadObjectAndNeedsItsStatus) {
    CalloutHud h;
    h.hud.place_callout(1, std::string("edge"), 0, false, true, 0.0f, 0.0f, nullptr);
    // A missing status is refused, not taken as alive or dead. For an edge callout the HUD must
    // know which it is.
    const HudCalloutObject unknown{{1, 1, 0}, std::array<float, 4>{}, std::nullopt};
    EXPECT_EQ(error_of([&] { h.hud.update_callouts(update_with(unknown)); }),
              "HUD callout 002424b4: an hscallout_bottom callout's object without its virtual "
              "+108");
    const HudCalloutObject dead{{1, 1, 0}, std::array<float, 4>{}, std::uint8_t{3}};
    // The dead object's callout is erased in this one update, though its timer has not run out.
    // The tracker is left closing, as after a clear.
    h.hud.update_callouts(update_with(dead));
    EXPECT_TRUE(h.hud.callouts.empty());
    EXPECT_TRUE(h.hud.trackers[0].closing);
}

TEST(HudCallouts, EdgePlacementLiftsMovesOrLeavesTheCallout) {
    // Positions are measured from the middle of the screen, so x runs from -320 to 320 and y from
    // -224 at the bottom to 224.
    constexpr float kWidth = 640.0f;
    constexpr float kHeight = 448.0f;
    const auto nowhere = [](std::uint32_t, std::uint32_t) { return std::optional<ConsoleVector>(); };
    {
        SCOPED_TRACE("lifted off the bottom strip");
        CalloutHud h;
        h.hud.place_callout(1, std::string("edge"), 0, false, true, 0.0f, 0.0f, nullptr);
        // Placing leaves the element hidden and no update runs in this test, so it is made visible
        // by hand.
        h.screen().set_element_visible(h.hud.callouts[0].element, true);
        h.hud.trackers[0].position = {0.0f, -200.0f, 5.0f, 1.0f};
        h.hud.callout_edges(std::nullopt, nowhere, kWidth, kHeight);
        // The node's bottom is at -220: 112 pixels above the screen's bottom
        // at -224 is an offset of 108.
        const ConsoleVector lifted{0.0f, 108.0f, 10.0f, 1.0f};
        EXPECT_EQ(h.hud.trackers[0].position, lifted);
        EXPECT_EQ(h.element_of(0).offset, lifted);
        EXPECT_EQ(h.node_of(0), "hscallout_bottom");
    }
    {
        SCOPED_TRACE("moved onto the left edge node");
        CalloutHud h;
        h.hud.place_callout(1, std::string("left"), 0, false, true, 0.0f, 0.0f, nullptr);
        const std::int32_t old = h.hud.callouts[0].element;
        h.screen().set_element_visible(old, true);
        h.screen().set_element_time(old, 7.0f);
        h.hud.callouts[0].distance_squared = 100.0f;
        // At x = -310 the callout is 10 pixels from the left side, so it changes to the left
        // edge's node. That means a new element: the callout and its tracker must both point to
        // it, the old one is freed, and text, colour and playhead time are carried over. The time
        // of 7 set above shows that the animation does not restart.
        h.hud.trackers[0].position = {-310.0f, 0.0f, 5.0f, 1.0f};
        h.hud.callout_edges(std::nullopt, nowhere, kWidth, kHeight);
        EXPECT_EQ(h.node_of(0), "hscallout_left");
        EXPECT_EQ(h.hud.trackers[0].element, h.hud.callouts[0].element);
        EXPECT_TRUE(h.screen().element_unchecked(old).freed);
        EXPECT_EQ(h.text_of(0), "left");
        EXPECT_EQ(h.element_of(0).playhead.time, 7.0f);
        EXPECT_EQ(h.element_of(0).colour, kCalloutColour);
        // Also below the strip: lifted, staying on the left edge.
        EXPECT_EQ(h.element_of(0).offset, (ConsoleVector{-20.0f, 108.0f, 10.0f, 1.0f}));
    }
    {
        SCOPED_TRACE("behind the camera and beyond 60 units");
        CalloutHud h;
        h.hud.place_callout(1, std::string("far"), 0, false, true, 0.0f, 0.0f, nullptr);
        h.screen().set_element_visible(h.hud.callouts[0].element, true);
        // Just over 60 × 60 = 3600. An object behind the camera at this distance gets no edge
        // placement, so the tracker's position and the element's offset stay unchanged.
        h.hud.callouts[0].distance_squared = 3600.5f;
        const ConsoleVector behind{10.0f, 10.0f, -1.0f, 1.0f};
        h.hud.trackers[0].position = behind;
        tovik::HudCalloutEdgeCamera camera{tovik::kConsoleIdentity, 0.6f};
        camera.rows = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Straight behind, 0.3 radians up.
        const auto target = [](std::uint32_t, std::uint32_t) {
            return std::optional<ConsoleVector>(ConsoleVector{0.0f, -50.0f, 15.47f, 1.0f});
        };
        h.hud.callout_edges(camera, target, kWidth, kHeight);
        EXPECT_EQ(h.hud.trackers[0].position, behind);
        EXPECT_EQ(h.element_of(0).offset, (ConsoleVector{0.0f, 0.0f, 0.0f, 1.0f}));
        // The camera is demanded even though the callout is too far away to be placed, so the
        // refusal does not depend on the distance.
        EXPECT_EQ(error_of([&] { h.hud.callout_edges(std::nullopt, target, kWidth, kHeight); }),
                  "HUD callout 00243668: the off-screen callout placement without the game camera "
                  "(*004ffc1c)");
        // Within 60 units it lands on the right edge, above the strip.
        h.hud.callouts[0].distance_squared = 3600.0f;
        h.hud.callout_edges(camera, target, kWidth, kHeight);
        EXPECT_EQ(h.node_of(0), "hscallout_right");
        EXPECT_EQ(h.element_of(0).offset[0], 20.0f);
        EXPECT_GT(h.element_of(0).offset[1], 108.0f);
    }
}

TEST(HudCallouts, TrackersDrawThroughTheirCameras) {
    CalloutHud h;
    h.hud.place_callout(1, std::string("plain"), 0, false, false, 0.0f, 0.0f, nullptr);
    h.hud.place_callout(2, std::string("map"), 4, true, false, 0.0f, 0.0f, nullptr);
    // The plain tracker needs the render camera and the map tracker needs the map's view.
    // Supplying the render camera alone gets past the first refusal and meets the second.
    EXPECT_EQ(error_of([&] { h.hud.draw_trackers(std::nullopt, nullptr, nullptr); }),
              "HUD 003e97d0: a callout tracker's draw without the render camera (00374bc0)");
    tovik::HudRenderCamera camera{0, 0, 640, 448, 1, 101, tovik::kConsoleIdentity};
    EXPECT_EQ(error_of([&] { h.hud.draw_trackers(std::nullopt, &camera, nullptr); }),
              "HUD 003e9460: a map callout tracker's draw without the map's view 0055a290 and the "
              "render camera");
    // The map view reuses the same camera, so both trackers project to the same point and differ
    // only in the sign of the depth.
    const tovik::HudMapView map{tovik::kConsoleIdentity, camera};
    // Behind the viewer (forward y below 0): the depth is negated.
    h.hud.trackers[0].position = {2.0f, -4.0f, 1.0f, 1.0f};
    h.hud.trackers[1].position = {2.0f, -4.0f, 1.0f, 1.0f};
    h.hud.draw_trackers(tovik::kConsoleIdentity, &camera, &map);
    ConsoleVector plain = tovik::project_to_screen(camera, {2.0f, -4.0f, 1.0f, 1.0f});
    ConsoleVector on_map = plain;
    // The plain tracker's depth is negated because its object lies behind the viewer, while the
    // map tracker takes the absolute depth.
    plain[2] = -plain[2];
    on_map[2] = std::fabs(on_map[2]);
    EXPECT_EQ(h.element_of(0).offset, plain);
    // Drawing writes the projected point back over the tracker's world position. A second draw
    // without a new position would project a screen point, which is why the test sets the position
    // again below.
    EXPECT_EQ(h.hud.trackers[0].position, plain);
    EXPECT_EQ(h.element_of(1).offset, on_map);
    // The map path draws both through the map's camera.
    h.hud.trackers[0].position = {2.0f, 4.0f, 1.0f, 1.0f};
    h.hud.draw_map_path(std::nullopt, &map);
    EXPECT_EQ(h.element_of(0).offset, tovik::project_to_screen(camera, {2.0f, 4.0f, 1.0f, 1.0f}));
}

}  // namespace hud_callouts_test

namespace hud_callouts_test {

TEST(HudCallouts, TheScriptsListReachesTheHudOnlyOnceTheTextLayoutIsBound) {
    CalloutHud h;
    std::vector<tovik::HudScriptCallout> shown;
    const std::vector<tovik::HudScriptCallout> first = {{7, 0, "Guard", 0.0f, false},
                                                        {9, 0, "Door", 3.0f, true}};
    // Until the text layout is bound the call changes nothing. The shown list also stays empty, so
    // the entries still count as new and are placed by the next call.
    h.hud.sync_script_callouts(first, shown);
    EXPECT_TRUE(h.hud.callouts.empty());
    EXPECT_TRUE(shown.empty());

    h.hud.text_layout_bound = true;
    h.hud.sync_script_callouts(first, shown);
    ASSERT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_EQ(h.node_of(1), "hscallout_bottom");
    EXPECT_EQ(h.hud.callouts[1].timer, 3.0f);
    EXPECT_EQ(shown, first);

    // An unchanged entry is left alone (its timer runs on); a changed text
    // is set; a removed entry closes its tracker.
    h.hud.callouts[0].timer = 0.5f;
    const std::vector<tovik::HudScriptCallout> second = {{7, 0, "Guard", 0.0f, false},
                                                         {11, 0, "Exit", 0.0f, false}};
    // Compared with what was shown, key 7 is unchanged, key 9 is gone and key 11 is new. Key 11
    // takes the second callout slot but a third tracker, because tracker 1 stays in the list while
    // it closes.
    h.hud.sync_script_callouts(second, shown);
    ASSERT_EQ(h.hud.callouts.size(), 2u);
    EXPECT_EQ(h.hud.callouts[0].timer, 0.5f);
    EXPECT_EQ(h.hud.callouts[1].object_key, 11u);
    EXPECT_TRUE(h.hud.trackers[1].closing);
    const std::vector<tovik::HudScriptCallout> renamed = {{7, 0, "Sentry", 0.0f, false}};
    h.hud.sync_script_callouts(renamed, shown);
    ASSERT_EQ(h.hud.callouts.size(), 1u);
    EXPECT_EQ(h.text_of(0), "Sentry");
    // The new text went into the existing callout of key 7, so no fourth tracker appears. The
    // three are those of keys 7, 9 and 11, though one callout is left.
    EXPECT_EQ(h.hud.trackers.size(), 3u);
}

}  // namespace hud_callouts_test
