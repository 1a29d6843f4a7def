/*
 * Drives the map camera through its public calls: map_camera_for_level() builds it from a level
 * index and bounds boxes, reset() and update() bring it onto an object, and steer(), fit_fov() and
 * tick_refollow() change it from there. The projection tests send points through the camera's
 * matrices and compare the results, so they need update() to have run first. Object positions come
 * from a lookup by key, which lets a test lose an object by swapping the lambda. The last test
 * covers the objective selection, which shares no state with the camera.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "hud_map_camera.h"
#include "hud_math.h"
#include "hud_projection.h"

namespace hud_map_camera_test {

using tovik::HudMapCamera;
using tovik::MapObjectiveSelection;
using tovik::test::error_of;

// Level names are matched with their case, so "tokyo" gives -1 like any unknown name. That -1 is
// still accepted by map_camera_for_level(), which then falls back on a scale of 0.25 and clears
// level_known.
TEST(HudMapCamera, LevelsTheirScaleAndTheBoundsTheyTakeIn) {
    EXPECT_EQ(tovik::map_level_index("TOKYO"), 12);
    EXPECT_EQ(tovik::map_level_index("TRAINING"), 17);
    EXPECT_EQ(tovik::map_level_index("tokyo"), -1);
    EXPECT_EQ(tovik::map_level_index("NOWHERE"), -1);

    const HudMapCamera tokyo = tovik::map_camera_for_level(12, {});
    EXPECT_EQ(tokyo.scale, tovik::hud_divide(128.0f, 570.0f));
    EXPECT_TRUE(tokyo.level_known);
    const HudMapCamera unknown = tovik::map_camera_for_level(-1, {});
    EXPECT_EQ(unknown.scale, 0.25f);
    EXPECT_EQ(unknown.inverse_scale, 4.0f);
    EXPECT_FALSE(unknown.level_known);
    // No valid box: nothing to take in.
    EXPECT_EQ(unknown.size, 0.0f);
    EXPECT_EQ(unknown.far_distance, 1.0f);
    EXPECT_EQ(unknown.near_distance, 2.0f);
    EXPECT_EQ(unknown.pitch, 0.35f);
    EXPECT_EQ(unknown.sprite_scale, 1.25f);

    // An invalid box and one turned inside out are left out.
    const std::vector<tovik::MapBoundsBox> boxes = {
        {{-3, -4, 0, 1}, {0, 0, 0, 1}, true},
        {{-100, -100, -100, 1}, {100, 100, 100, 1}, false},
        {{50, 0, 0, 1}, {-50, 0, 0, 1}, true},
    };
    // Only the first box counts. Its sides of 3, 4 and 0 give a diagonal of 5, and the 0.25 scale
    // of the unknown level is not applied to it.
    EXPECT_EQ(tovik::map_camera_for_level(-1, boxes).size, 5.0f);
    // 17 is the index of TRAINING, and the next one up is already refused with an error instead of
    // being treated as unknown like -1.
    EXPECT_EQ(error_of([] { tovik::map_camera_for_level(18, {}); }),
              "0026e6e0: 004acce0 has no entry 18");
}

TEST(HudMapCamera, FollowingEasesOverHalfASecondAndFallsBackOnThePlayer) {
    HudMapCamera camera = tovik::map_camera_for_level(12, {{{-100, -100, 0, 1}, {100, 100, 10, 1}, true}});
    camera.reset();
    const std::array<float, 4> player{10, 20, 0, 1};
    const std::array<float, 4> marker{30, 20, 0, 1};
    // The frame holds the yaw, the player's key and the position lookup. An empty result from the
    // lookup means the object has no position.
    tovik::MapCameraFrame frame{0.0f, 7, [&](std::uint32_t key) -> std::optional<std::array<float, 4>> {
                                    if (key == 7) return player;
                                    if (key == 9) return marker;
                                    return std::nullopt;
                                }};
    // Nothing followed yet: the player, at once.
    camera.update(0.1f, frame);
    EXPECT_EQ(camera.followed, 7u);
    EXPECT_EQ(camera.focus, player);
    camera.follow(9);
    camera.update(0.25f, frame);  // half way: the cosine curve's middle
    // The ease lasts 0.5 seconds, so 0.25 is half of it: (1 - cos(pi / 2)) / 2 = 0.5, and x is 10
    // + 0.5 * (30 - 10) = 20.
    EXPECT_EQ(camera.focus[0], 20.0f);
    camera.update(0.25f, frame);
    // At the end of the ease the focus is exactly the marker's position, without a rounding
    // remainder. The followed key becomes the previous one and the timer returns to 0, ready for
    // the next follow().
    EXPECT_EQ(camera.focus, marker);
    EXPECT_EQ(camera.previous, 9u);
    EXPECT_EQ(camera.ease_time, 0.0f);

    tovik::MapCameraFrame lost = frame;
    // Now neither the followed object nor the player has a position, so the fallback has nothing
    // to stand on and update() throws.
    lost.position = [](std::uint32_t) { return std::optional<std::array<float, 4>>(); };
    EXPECT_EQ(error_of([&] { camera.update(0.1f, lost); }),
              "0026d238: the map's player object has no position");
}

// The second argument of steer() moves the pitch and the fourth the field of view. The return
// value reports changes only: one code on the first call with input, 0 while input goes on,
// another code on the first call without it, then 0 again.
TEST(HudMapCamera, SteeringClampsAndReportsStartAndStop) {
    HudMapCamera camera = tovik::map_camera_for_level(-1, {{{-100, -100, 0, 1}, {100, 100, 10, 1}, true}});
    camera.reset();
    EXPECT_EQ(camera.steer(0, 0, 0, 0), 0);
    EXPECT_EQ(camera.steer(0, 100000.0f, 0, 0), HudMapCamera::kStartedMoving);
    EXPECT_EQ(camera.pitch, HudMapCamera::kHighestPitch);
    // The input reverses but never pauses, so this is still the same movement and returns 0. The
    // field of view stops at the fitted one, which is its lower limit.
    EXPECT_EQ(camera.steer(0, -100000.0f, 0, -100000.0f), 0);
    EXPECT_EQ(camera.pitch, HudMapCamera::kLowestPitch);
    EXPECT_EQ(camera.field_of_view, camera.fit_field_of_view);
    EXPECT_EQ(camera.steer(0, 0, 0, 100000.0f), 0);
    // The upper limit is pi / 4 in radians, the same cap that fit_fov() keeps.
    EXPECT_EQ(camera.field_of_view, 0.785398185f);
    EXPECT_EQ(camera.steer(0, 0, 0, 0), HudMapCamera::kStoppedMoving);
    EXPECT_EQ(camera.steer(0, 0, 0, 0), 0);
}

TEST(HudMapCamera, RefollowCountsDownThenTakesTheKey) {
    HudMapCamera camera = tovik::map_camera_for_level(-1, {});
    camera.followed = 3;
    camera.focus = {1, 2, 3, 1};
    camera.refollow_time = 0.2f;
    camera.tick_refollow(0.1f, 8u);
    EXPECT_EQ(camera.followed, 3u);
    // 0.1 seconds are left and 0.15 pass, so the key is taken now. The timer is set to 0 and not
    // left at -0.05, and the present focus is saved as the previous one.
    camera.tick_refollow(0.15f, 8u);
    EXPECT_EQ(camera.followed, 8u);
    EXPECT_EQ(camera.previous_focus, camera.focus);
    EXPECT_EQ(camera.refollow_time, 0.0f);
    camera.tick_refollow(1.0f, 9u);  // not counting down: nothing
    EXPECT_EQ(camera.followed, 8u);
}

TEST(HudMapCamera, FittingWidensTheFieldOfViewUpToAQuarterTurn) {
    HudMapCamera camera = tovik::map_camera_for_level(-1, {{{-100, -100, 0, 1}, {100, 100, 0, 1}, true}});
    camera.field_of_view = 0.1f;
    const float near = camera.fit_fov({0, 0, 0, 1}, {0, 0, 0, 1}, 1.0f, 1.0f);
    // fit_fov() returns the angle the points need but only ever widens the field: a needed angle
    // below the present 0.1 leaves 0.1 standing.
    EXPECT_EQ(camera.field_of_view, std::max(0.1f, near));
    // A point this far off would need more than the cap, so the field stops at pi / 4.
    camera.fit_fov({0, 0, 0, 1}, {100000, 0, 0, 1}, 4.0f, 3.0f);
    EXPECT_EQ(camera.field_of_view, 0.785398185f);
}

// Where a point at map scale lands through the map projection, after one
// update following an object at `focus`.
tovik::ConsoleVector map_clip(HudMapCamera& camera, float yaw, const std::array<float, 4>& focus,
                              const std::array<float, 3>& offset = {}) {
    // The lookup gives the same position for every key, so whichever object the camera asks for is
    // at the focus. Repeated calls with one focus therefore leave the camera in place.
    camera.update(1.0f / 60.0f, tovik::MapCameraFrame{yaw, 4, [&](std::uint32_t) {
                                                          return std::optional<std::array<float, 4>>(focus);
                                                      }});
    tovik::ConsoleVector point{};
    // The offset is added after scaling, so it is in map units: at a scale of 0.25 an offset of 1
    // stands for 4 world units.
    for (std::size_t k = 0; k < 3; ++k) point[k] = camera.scale * focus[k] + offset[k];
    point[3] = 1.0f;
    return tovik::row_times_matrix(point, tovik::map_view_projection(camera));
}

// A point is visible when x, y and z each lie within -w to w. A negative w could not pass those
// comparisons anyway; the test for w > 0 also shuts out the point that is zero in all four.
bool inside_clip_box(const tovik::ConsoleVector& clip) {
    return clip[3] > 0.0f && std::fabs(clip[0]) <= clip[3] && std::fabs(clip[1]) <= clip[3] &&
           std::fabs(clip[2]) <= clip[3];
}

// The followed object is the middle of the map, in front of the camera and
// between its near and far planes, over the pitch range, turned any way.
TEST(HudMapCamera, TheFollowedObjectProjectsIntoTheMiddleOfTheView) {
    struct Setting {
        const char* name;
        std::int32_t level;
        std::vector<tovik::MapBoundsBox> bounds;
        float pitch;
        float yaw;
        std::array<float, 4> focus;
    };
    const std::vector<tovik::MapBoundsBox> small = {{{-20, -30, -2, 1}, {40, 10, 6, 1}, true}};
    const std::vector<tovik::MapBoundsBox> tokyo = {{{-120, -90, -10, 1}, {110, 100, 30, 1}, true}};
    // The three TOKYO focuses lie outside that level's box, for example y = 300 against an upper
    // bound of 100, so the centring has to come from the followed object and not from the bounds.
    const std::vector<Setting> settings = {
        {"default, unknown level", -1, small, HudMapCamera::kStartPitch, 0.0f, {30, -20, 2, 1}},
        {"default, TOKYO", 12, tokyo, HudMapCamera::kStartPitch, 0.0f, {120, 300, 4, 1}},
        {"default, turned", 12, tokyo, HudMapCamera::kStartPitch, 2.4f, {-250, 80, 0, 1}},
        {"lowest pitch", -1, small, HudMapCamera::kLowestPitch, -1.0f, {0, 0, 0, 1}},
        {"straight down", 12, tokyo, HudMapCamera::kHighestPitch, 0.7f, {400, -100, 12, 1}},
    };
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.name);
        HudMapCamera camera = tovik::map_camera_for_level(setting.level, setting.bounds);
        camera.reset();
        camera.pitch = setting.pitch;
        // The camera's distance is negative, while w is the positive depth in front of it, hence
        // the minus signs in the comparison below.
        const tovik::ConsoleVector clip = map_clip(camera, setting.yaw, setting.focus);
        EXPECT_TRUE(inside_clip_box(clip)) << clip[0] << " " << clip[1] << " " << clip[2] << " " << clip[3];
        // The camera stands its distance back from the object.
        EXPECT_NEAR(clip[3], -camera.distance, 1e-4f * -camera.distance);
        // The tolerance grows with w, so after the division by w the point is within 1e-4 of the
        // middle at any distance.
        EXPECT_NEAR(clip[0], 0.0f, 1e-4f * clip[3]);
        EXPECT_NEAR(clip[1], 0.0f, 1e-4f * clip[3]);
    }
}

// Straight down the map is seen from above, not mirrored: what is higher is
// nearer, +x is to the right and +y up the screen. At the start pitch what
// is higher stands higher on the screen.
TEST(HudMapCamera, TheMapIsSeenFromAbove) {
    HudMapCamera camera = tovik::map_camera_for_level(-1, {{{-20, -30, -2, 1}, {40, 10, 6, 1}, true}});
    camera.reset();
    camera.pitch = HudMapCamera::kHighestPitch;
    const std::array<float, 4> focus{10, -8, 1, 1};
    // The focus is the same in all these calls, so the points differ by their offset of one map
    // unit alone.
    const tovik::ConsoleVector middle = map_clip(camera, 0.0f, focus);
    const tovik::ConsoleVector above = map_clip(camera, 0.0f, focus, {0, 0, 1});
    const tovik::ConsoleVector right = map_clip(camera, 0.0f, focus, {1, 0, 0});
    const tovik::ConsoleVector ahead = map_clip(camera, 0.0f, focus, {0, 1, 0});
    // w is the depth from the camera, so a smaller w means nearer. The sideways checks divide by w
    // first, and their signs would turn if an axis were mirrored.
    EXPECT_LT(above[3], middle[3]);
    EXPECT_GT(right[0] / right[3], 0.01f);
    EXPECT_NEAR(right[1] / right[3], 0.0f, 1e-4f);
    EXPECT_GT(ahead[1] / ahead[3], 0.01f);
    EXPECT_NEAR(ahead[0] / ahead[3], 0.0f, 1e-4f);

    camera.pitch = HudMapCamera::kStartPitch;
    const tovik::ConsoleVector raised = map_clip(camera, 0.0f, focus, {0, 0, 1});
    EXPECT_GT(raised[1] / raised[3], 0.01f);
    EXPECT_TRUE(inside_clip_box(raised));
}

// A map callout (a network player's name, an added marker) is placed
// through the map's view and render camera: it lands on the HUD's screen
// where the map draws the sprite of the same object through the sprites'
// projection, whatever the pitch, the turn and the zoom.
TEST(HudMapCamera, AMapCalloutLandsWhereTheMapDrawsItsObject) {
    const std::vector<tovik::MapBoundsBox> tokyo = {{{-120, -90, -10, 1}, {110, 100, 30, 1}, true}};
    struct Case {
        float pitch;
        float yaw;
        bool widest;
        std::array<float, 4> object;
    };
    const Case cases[] = {
        {HudMapCamera::kStartPitch, 0.0f, true, {150, 320, 4, 1}},
        {HudMapCamera::kStartPitch, 2.4f, false, {90, 260, 0, 1}},
        {HudMapCamera::kLowestPitch, -1.0f, true, {130, 290, 20, 1}},
        {HudMapCamera::kHighestPitch, 0.7f, false, {100, 330, -5, 1}},
    };
    const std::array<float, 4> player{120, 300, 4, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch + c.yaw);
        HudMapCamera camera = tovik::map_camera_for_level(12, tokyo);
        camera.reset();
        camera.pitch = c.pitch;
        // The fitted field of view is the narrowest that steer() allows, so these cases run fully
        // zoomed in.
        if (!c.widest) camera.field_of_view = camera.fit_field_of_view;
        tovik::MapCameraFrame frame;
        frame.yaw = c.yaw;
        frame.player_key = 1;
        frame.position = [&](std::uint32_t) { return std::optional<std::array<float, 4>>(player); };
        // Nothing is followed yet, so the player is taken at once and a step of 0 seconds is
        // enough.
        camera.update(0.0f, frame);
        // The sprite: the map-scale view, then the sprites' projection,
        // 320 and 224 GUI units to the clip box's edges.
        const tovik::ConsoleVector drawn = tovik::hud_transform(
            tovik::hud_transform(c.object, tovik::map_view_matrix(camera)), tovik::map_projection(camera));
        // This must stop the test, because the comparisons below divide by w.
        ASSERT_GT(drawn[3], 0.0f);
        const tovik::HudMapView view = tovik::map_tracker_view(camera, {0.0f, 0.0f, 640.0f, 448.0f});
        // The two paths end in different units: project_to_screen() already gives GUI units from
        // the middle, while the drawn point is in clip space and still needs the division by w and
        // the half sizes 320 and 224.
        const tovik::ConsoleVector placed =
            tovik::project_to_screen(view.camera, tovik::hud_transform(c.object, view.map));
        EXPECT_NEAR(placed[0], 320.0f * drawn[0] / drawn[3], 0.01f);
        EXPECT_NEAR(placed[1], 224.0f * drawn[1] / drawn[3], 0.01f);
        // Off the middle, so a callout left at the player would be told apart.
        EXPECT_GT(std::fabs(placed[0]) + std::fabs(placed[1]), 5.0f);
        // The near plane is 1.25 in every case; the far plane is carried over from the map camera.
        EXPECT_EQ(view.camera.near_distance, 1.25f);
        EXPECT_EQ(view.camera.far_distance, camera.far_distance);
    }
}

TEST(HudMapCamera, ObjectiveSelectionWrapsAndFollowsAddsAndRemovals) {
    const std::vector<std::uint32_t> list = {5, 9, 12};
    MapObjectiveSelection s;
    EXPECT_FALSE(s.select_next({}));
    EXPECT_TRUE(s.select_next(list));
    EXPECT_EQ(s.selected, 5u);
    // Writing the key directly leaves the earlier selection flag set, so the next step starts from
    // 12 and wraps to 5.
    s.selected = 12;
    EXPECT_TRUE(s.select_next(list));
    EXPECT_EQ(s.selected, 5u);
    EXPECT_TRUE(s.select_previous(list));
    EXPECT_EQ(s.selected, 12u);
    s.selected = 77;  // not in the list: unchanged, still true
    EXPECT_TRUE(s.select_next(list));
    EXPECT_EQ(s.selected, 77u);
    s.selected = 5;
    // With the selection as the only entry there is nowhere to move, so both directions report
    // false.
    EXPECT_FALSE(s.select_next({5}));
    EXPECT_FALSE(s.select_previous({5}));
    EXPECT_FALSE(s.select_first_if_none(list));

    MapObjectiveSelection added;
    EXPECT_FALSE(added.on_objective_added(4, 3));
    EXPECT_TRUE(added.on_objective_added(4, 1));
    EXPECT_FALSE(added.on_objective_added(6, 2));
    EXPECT_EQ(added.selected, 4u);

    struct Removal {
        const char* name;
        std::uint32_t id;
        std::uint8_t kind;
        std::vector<std::uint32_t> list;
        bool result;
        bool selected;
        std::uint32_t now;
    };
    // In "the only one" and "moves on" the list still holds the removed id, which is how the next
    // entry, 12 after 9, can be found. If the id is already gone from the list, the selection is
    // dropped and the result is false.
    const std::vector<Removal> removals = {
        {"another kind", 9, 0, {5, 9, 12}, false, true, 9},
        {"not the selection", 5, 1, {5, 9, 12}, false, true, 9},
        {"the only one", 9, 1, {9}, true, false, 0},
        {"moves on", 9, 2, {5, 9, 12}, true, true, 12},
        {"gone from the list", 9, 1, {5, 12}, false, false, 0},
    };
    for (const Removal& r : removals) {
        SCOPED_TRACE(r.name);
        MapObjectiveSelection m{9, true};
        EXPECT_EQ(m.on_objective_removed(r.id, r.kind, r.list), r.result);
        EXPECT_EQ(m.has_selection, r.selected);
        // Without a selection the stored key has no meaning, so it is not compared.
        if (r.selected) {
            EXPECT_EQ(m.selected, r.now);
        }
    }
    MapObjectiveSelection none;
    EXPECT_TRUE(none.select_first_if_none(list));
    EXPECT_EQ(none.selected, 5u);
}

}  // namespace hud_map_camera_test
