/*
 * Feeds weapon_field_of_view single frames and checks both what it returns and what it leaves in
 * the inventory: zoom level, step latch, settling flag and sound flag. A one-weapon database is
 * built from a Zoom, and Sounds builds each frame's input and records the sound calls. Since state
 * lives in the inventory, frames on one inventory depend on the frames before them. Stepped zoom,
 * continuous zoom, the view outside aiming and the refused inputs each have a test.
 */
#include "weapon_zoom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::weapon_zoom_test {

using test::error_of;

// Degrees to radians. The inventory's zoom level is in degrees, while the current and returned
// views are in radians, so comparisons between them need this factor.
constexpr float kRad = 0.017453292f;

// min and max are magnifications, so min gives the widest view and max the narrowest.
struct Zoom {
    float min = 1.0f, max = 4.0f, sweep = 1.0f;
    std::uint32_t smooth = 0, steps = 0;
    std::uint8_t hold_class = 2;
};

// Record 0 is the fallback record; the weapon under test is id 1.
WeaponDatabase database_with(const Zoom& z) {
    WeaponDatabase db;
    db.records.resize(2);
    WeaponRecord& w = db.records[1];
    // The record keeps raw 32-bit words, so the float's bits are stored as they are; a plain
    // conversion would turn 1.0f into the integer 1.
    set_weapon_record_u32(w, weapon_field::kZoomMin, std::bit_cast<std::uint32_t>(z.min));
    set_weapon_record_u32(w, weapon_field::kZoomMax, std::bit_cast<std::uint32_t>(z.max));
    set_weapon_record_u32(w, weapon_field::kZoomSweepTime, std::bit_cast<std::uint32_t>(z.sweep));
    set_weapon_record_u32(w, weapon_field::kSmoothZoom, z.smooth);
    set_weapon_record_u32(w, weapon_field::kZoomSteps, z.steps);
    set_weapon_record_u8(w, weapon_field::kHoldClass, z.hold_class);
    return db;
}

WeaponInventory holding() {
    WeaponInventory r;
    r.active_slot = 0;
    r.slots[0].weapon_id = 1;
    return r;
}

struct Sounds {
    std::vector<bool> calls;
    WeaponFieldOfViewInput input(std::uint8_t held, std::int32_t direction, float fov,
                                 float elapsed) {
        WeaponFieldOfViewInput in;
        in.zoom_held = held;
        in.direction = direction;
        in.current_fov = fov;
        in.elapsed = elapsed;
        // True is a sound start and false a stop. The lambda points back at this object, so Sounds
        // has to outlive each input it makes.
        in.zoom_sound = [this](bool start) { calls.push_back(start); };
        return in;
    }
};

TEST(WeaponZoom, OutsideAimTheBaseViewAndAPlayingSoundStops) {
    const WeaponDatabase db = database_with({});
    const float o = zoom_field_of_view(1.0f, 65.0f);
    EXPECT_NEAR(o, 65.0f, 1e-4f);
    // Magnification divides the tangent of the half angle: for 90 degrees at 2x, tan(45) / 2 =
    // 0.5, which gives about 53.13 degrees.
    EXPECT_NEAR(zoom_field_of_view(2.0f, 90.0f), 2.0f * std::atan(0.5f) * 57.2957795f, 1e-4f);
    // Id -1 matches no record in the database, so its level comes out as 180 instead of o. The
    // returned view is the 65 degree base for both ids, whatever the current view of 0.3 was.
    for (std::int32_t weapon : {1, -1}) {
        WeaponInventory r = holding();
        r.slots[0].weapon_id = weapon;
        r.zoom_sound_on = 1;
        Sounds s;
        EXPECT_EQ(weapon_field_of_view(r, db, s.input(0, 1, 0.3f, 0.016f)), 65.0f * kRad);
        EXPECT_EQ(s.calls, std::vector<bool>{false});
        EXPECT_EQ(r.zoom_sound_on, 0);
        EXPECT_EQ(r.zoom, weapon == 1 ? o : 180.0f);  // back to the widest level
    }
    // Slot 6 holds no weapon record; a hold class 1 weapon does not aim.
    WeaponInventory none = holding();
    none.active_slot = 6;
    Sounds s;
    EXPECT_EQ(weapon_field_of_view(none, db, s.input(1, 1, 65.0f * kRad, 0.016f)), 65.0f * kRad);
    WeaponInventory pistol = holding();
    Zoom class_one;
    // The zoom button is held here too, so a zoom_held_last of 0 shows that the hold class keeps
    // the press from counting as aiming.
    class_one.hold_class = 1;
    weapon_field_of_view(pistol, database_with(class_one), s.input(1, 1, 65.0f * kRad, 0.016f));
    EXPECT_EQ(pistol.zoom_held_last, 0);
    EXPECT_EQ(pistol.zoom, o);
}

TEST(WeaponZoom, SteppedZoomMovesOneStepPerPress) {
    Zoom z;
    z.steps = 3;
    const WeaponDatabase db = database_with(z);
    const float o = zoom_field_of_view(z.min, 65.0f);
    const float r = zoom_field_of_view(z.max, 65.0f);
    // Narrower means fewer degrees, so the step is negative. With o at 65 and r near 18.1 it is
    // about -15.6, and the levels are 65, 49.4, 33.7 and 18.1.
    const float step = (r - o) / 3.0f;
    WeaponInventory rec = holding();
    rec.zoom = o;
    Sounds s;
    struct Frame {
        std::int32_t direction;
        float level;
    };
    // Frames 1 to 3 hold one direction and move a single step; the 0 in frame 4 releases the latch
    // so that frame 5 can step again. Frame 9 presses at the narrowest level and stays at r. The
    // last two frames show the same latch for the way back out.
    const Frame frames[] = {{1, o + step},         {1, o + step},         {1, o + step},
                            {0, o + step},         {1, o + step + step},  {0, o + 2 * step},
                            {1, o + 3 * step},     {0, o + 3 * step},     {1, r},
                            {0, r},                {-1, r - step},        {-1, r - step}};
    for (const Frame& f : frames) {
        const float fov = weapon_field_of_view(rec, db, s.input(1, f.direction, 1.0f, 0.1f));
        EXPECT_NEAR(rec.zoom, f.level, 1e-4f);
        // These limits have no tolerance: adding the step three times may round past r, so the
        // level itself must be clamped.
        EXPECT_GE(rec.zoom, r);
        EXPECT_LE(rec.zoom, o);
        EXPECT_GT(fov, 0.0f);
    }
    // Elapsed 0 moves nothing and clears the step latch.
    EXPECT_EQ(rec.zoom_step_latch, 1);
    const float level = rec.zoom;
    weapon_field_of_view(rec, db, s.input(1, 1, 1.0f, 0.0f));
    EXPECT_EQ(rec.zoom, level);
    EXPECT_EQ(rec.zoom_step_latch, 0);
}

TEST(WeaponZoom, ContinuousZoomGlideAndSound) {
    Zoom z;
    z.smooth = 1;
    z.sweep = 2.0f;
    const WeaponDatabase db = database_with(z);
    const float o = zoom_field_of_view(z.min, 65.0f);
    const float r = zoom_field_of_view(z.max, 65.0f);
    WeaponInventory rec = holding();
    rec.zoom = o;
    Sounds s;
    // Zooming in over 0.5 s crosses a quarter of the range, and the view
    // glides toward it with the sound started once.
    float fov = o * kRad;
    fov = weapon_field_of_view(rec, db, s.input(1, 1, fov, 0.5f));
    EXPECT_NEAR(rec.zoom, o + (r - o) * 0.25f, 1e-4f);
    // The view moves by elapsed time * 7 * the gap to the level, with the gap held at -0.3 rad or
    // above. Here the level is about 53.3 degrees, the gap about -0.205 rad, so the cap is not
    // reached and the view moves 3.5 * -0.205, about -0.716 rad.
    const float d = 0.5f * std::max(-0.3f, rec.zoom * kRad - o * kRad) * 7.0f;
    EXPECT_NEAR(fov, o * kRad + d, 1e-6f);
    fov = weapon_field_of_view(rec, db, s.input(1, 1, fov, 0.05f));
    EXPECT_EQ(s.calls, std::vector<bool>{true});
    EXPECT_EQ(rec.zoom_settling, 1);  // the aim just started
    // No direction: the glide goes on without sound, which stops.
    fov = weapon_field_of_view(rec, db, s.input(1, 0, fov, 0.05f));
    EXPECT_EQ(s.calls, (std::vector<bool>{true, false}));
    // At the narrowest level, a small step (between 0.001 and 0.01) ends
    // the settling but keeps a sound running.
    rec.zoom = r;
    rec.zoom_sound_on = 1;
    s.calls.clear();
    // At 0.1 s the view covers 0.1 * 7 = 0.7 of the gap, so a gap of 0.004 / 0.7 makes a step of
    // 0.004, inside the band between the two thresholds.
    const float near = r * kRad + 0.004f / 0.7f;
    weapon_field_of_view(rec, db, s.input(1, 1, near, 0.1f));
    EXPECT_EQ(rec.zoom, r);
    EXPECT_EQ(rec.zoom_settling, 0);
    EXPECT_TRUE(s.calls.empty());
    // A step of at most 0.001 stops it.
    weapon_field_of_view(rec, db, s.input(1, 1, rec.zoom * kRad, 0.1f));
    EXPECT_EQ(s.calls, std::vector<bool>{false});

    // zoom_min above zoom_max: pinned at o, gliding without sound.
    Zoom wrong = z;
    wrong.min = 4.0f;
    wrong.max = 1.0f;
    WeaponInventory w = holding();
    Sounds quiet;
    const float wo = zoom_field_of_view(wrong.min, 65.0f);
    // The view starts at 1.0 rad, about 57 degrees, far from wo at about 18, so the silence does
    // not come from a view that has already arrived.
    weapon_field_of_view(w, database_with(wrong), quiet.input(1, 1, 1.0f, 0.1f));
    EXPECT_EQ(w.zoom, wo);
    EXPECT_TRUE(quiet.calls.empty());
}

TEST(WeaponZoom, Refusals) {
    Zoom z;
    z.smooth = 1;
    const WeaponDatabase db = database_with(z);
    Zoom flat;
    flat.min = 0.0f;
    // smooth and steps are both 0 in this one, so the sweep time has to be nonzero even without
    // the smooth flag.
    Zoom no_sweep;
    no_sweep.sweep = 0.0f;
    struct Case {
        const char* name;
        Zoom zoom;
        std::uint8_t slot;
        WeaponFieldOfViewInput input;
        bool sound_on;
        const char* error;
    };
    Sounds s;
    WeaponFieldOfViewInput silent = s.input(1, 1, 1.0f, 0.1f);
    silent.zoom_sound = nullptr;
    // Not aiming and with the sound marked as on, the frame has to stop it, which needs the
    // callback. The input above is aiming instead and needs it for the start.
    WeaponFieldOfViewInput silent_off = s.input(0, 0, 65.0f * kRad, 0.1f);
    silent_off.zoom_sound = nullptr;
    const Case cases[] = {
        {"direction", z, 0, s.input(1, 2, 1.0f, 0.1f), false,
         "Weapon field of view: zoom direction outside -1..1"},
        {"slot", z, 8, s.input(1, 1, 1.0f, 0.1f), false,
         "Weapon field of view: current slot outside the slot array"},
        {"nan", z, 0, s.input(1, 1, std::nanf(""), 0.1f), false,
         "Weapon field of view: nonfinite arithmetic"},
        {"magnification", flat, 0, s.input(1, 1, 1.0f, 0.1f), false,
         "Weapon field of view: division by zero"},
        {"sweep", no_sweep, 0, s.input(1, 1, 1.0f, 0.1f), false,
         "Weapon field of view: division by zero"},
        {"start", z, 0, silent, false,
         "Weapon field of view: the zoom sound start (0020f990 / 003c9420) has no host"},
        {"stop", z, 0, silent_off, true,
         "Weapon field of view: the zoom sound stop (0020eba0 / 003c9420) has no host"},
    };
    for (const Case& c : cases) {
        WeaponInventory rec = holding();
        // Slot 8 is refused, unlike slot 6 in the first test, which is inside the array and just
        // yields the base view.
        rec.active_slot = c.slot;
        rec.zoom_sound_on = c.sound_on;
        const WeaponDatabase d = database_with(c.zoom);
        EXPECT_EQ(error_of([&] { weapon_field_of_view(rec, d, c.input); }), c.error) << c.name;
    }
    // The limits are 0.01 and 179.99 degrees, given and returned in radians: 4.0 rad is about 229
    // degrees and is cut, while 1.0 rad, about 57, comes back unchanged.
    EXPECT_EQ(clamp_field_of_view(4.0f), 179.99f * kRad);
    EXPECT_EQ(clamp_field_of_view(-1.0f), 0.01f * kRad);
    EXPECT_EQ(clamp_field_of_view(1.0f), 1.0f);
}

}  // namespace tovik::weapon_zoom_test
