/*
 * Runs the set of water effects against an actor host and a sink made for the tests, and checks
 * when records start, ripple, fade and free their slot. The set asks the host about an actor by
 * key and reports splashes and requests to the sink, so a test steers it by editing the actor map
 * and reads the outcome from the sink's lists and the slots. Records are started by consider for
 * an actor or by start_at for a point; stop ends the tie to the actor, and update then lets the
 * record run out. Random numbers come from a state the caller owns, which makes the draws
 * repeatable.
 */
#include "water_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"

namespace tovik::water_effects_test {

using test::error_of;

// The defaults describe an actor that gets an effect as it stands. The eligibility cases spoil one
// property at a time.
struct Actor {
    std::int32_t generation = 1;
    WaterVector position{0, 0, 0, 1};
    std::uint8_t state = 2;
    bool may_ripple = true;
    WaterActorBounds bounds = kWaterActorBox;
};

// Actors by key; `before_generation` lets a test change an actor between
// two of the set's questions.
struct Actors final : WaterEffectActorHost {
    std::map<std::uint32_t, Actor> actors;
    // Counts the calls to generation, but only while the hook is set. It is mutable because the
    // host's questions are const.
    mutable int generation_calls = 0;
    std::function<void(int)> before_generation;

    // A missing key gives no value, which is how a destroyed actor looks to the set. The other
    // questions use at(), which throws for a missing key.
    std::optional<std::int32_t> generation(std::uint32_t key) const override {
        // The hook runs before the lookup and gets the number of the call, counted from 1, so a
        // change it makes is already seen in this answer.
        if (before_generation) before_generation(++generation_calls);
        const auto found = actors.find(key);
        if (found == actors.end()) return std::nullopt;
        return found->second.generation;
    }
    bool may_ripple(std::uint32_t key) const override { return actors.at(key).may_ripple; }
    WaterActorBounds bounds(std::uint32_t key) const override { return actors.at(key).bounds; }
    std::uint8_t water_state(std::uint32_t key) const override { return actors.at(key).state; }
    WaterVector position(std::uint32_t key) const override { return actors.at(key).position; }
    WaterVector ripple_position(std::uint32_t key) const override {
        WaterVector p = actors.at(key).position;
        // Shifted by half a unit along x, so a ripple shows which of the two positions it was made
        // from.
        p[0] += 0.5f;
        return p;
    }
};

struct Sink final : WaterEffectSink {
    struct Splash {
        std::int32_t kind;
        WaterVector point, owner_position;
    };
    std::vector<WaterEffectRequest> requests;
    std::vector<Splash> splashes;
    // The three values differ from each other, so a record that swapped splash id, ripple id and
    // frame count would be noticed.
    WaterEffectStyle style() const override { return {7, 8, 4}; }
    void deliver(const WaterEffectRequest& request) override { requests.push_back(request); }
    void splash(std::int32_t kind, const WaterVector& point, const WaterVector& owner) override {
        splashes.push_back({kind, point, owner});
    }
};

TEST(WaterEffects, RandomUnitsAndTruncatingConversion) {
    struct Case {
        std::int32_t in;
        float out;
    };
    // A float holds 24 significant bits. Above 2^24 neighbours are 2 apart and just below 2^31
    // they are 128 apart, so 2147483647 is cut to 2147483648 - 128 = 2147483520.
    const std::vector<Case> cases = {
        {0, 0.0f},
        {16777215, 16777215.0f},
        {16777219, 16777218.0f},      // rounding would give 16777220
        {2147483647, 2147483520.0f},  // rounding would give 2^31
        {-2147483647, -2147483520.0f},
        {std::numeric_limits<std::int32_t>::min(), -2147483648.0f},
    };
    for (const Case& c : cases) EXPECT_EQ(int_to_float_truncated(c.in), c.out) << c.in;

    std::uint64_t a = 5, b = 5;
    const std::uint32_t raw = next_random(a);
    EXPECT_EQ(random_unit(b), int_to_float_truncated(std::int32_t(raw)) / 2147483648.0f);
    // Equal states show that random_unit takes exactly one draw from the generator.
    EXPECT_EQ(a, b);
    std::uint64_t top = 0;
    // Cutting instead of rounding keeps the result below 1: the largest draw gives 2147483520 /
    // 2147483648, where rounding would give 1 itself.
    for (int i = 0; i < 1000; ++i) EXPECT_LT(random_unit(top), 1.0f);
}

TEST(WaterEffects, ConstructionDrawsFortyEightValues) {
    std::uint64_t state = 1234, copy = 1234, expected = 1234;
    const auto set = make_water_effect_set(&state);
    for (int i = 0; i < 48; ++i) next_random(expected);
    EXPECT_EQ(state, expected);
    const auto twin = make_water_effect_set(&copy);
    EXPECT_EQ(set->jitter(), twin->jitter());

    std::uint64_t replay = 1234;
    const float a = random_unit(replay), b = random_unit(replay), c = random_unit(replay);
    // The draws fill a point from z back to x: the first becomes z, the third becomes x.
    EXPECT_EQ(set->jitter()[0], (WaterVector{c, b, a, 1.0f}));
    // The corners form rows of four, with x rising along a row and y falling from row to row in
    // steps of 1/3. Index 6 is row 1, column 2: x = -0.5 + 2/3 and y = 0.5 - 1/3. The exact digits
    // fix the rounding as well.
    EXPECT_EQ(set->quad_corners()[6], (WaterVector{0.16666669f, 0.16666666f, 0, 1}));
    EXPECT_EQ(set->quad_corners()[15], (WaterVector{0.5f, -0.5f, 0, 1}));
    EXPECT_EQ(set->quad_texture_points()[9], (WaterVector{0.33333334f, 0.6666667f, 1, 0}));
    EXPECT_EQ(set->sine_table()[0], std::sin(-3.14159265f));
    // The table starts at minus pi and moves on by pi / 32 per entry, so index 16 is minus pi / 2
    // and index 48 is plus pi / 2.
    EXPECT_NEAR(set->sine_table()[16], -1.0f, 1e-6f);
    EXPECT_NEAR(set->sine_table()[48], 1.0f, 1e-6f);
    EXPECT_EQ(set->allocated(), 0);
    // A slot in range without a record gives null, while an index of 20 or more is an error.
    EXPECT_EQ(set->slot(19), nullptr);
    EXPECT_EQ(error_of([&] { set->slot(20); }), "Water effect slot out of range");
}

TEST(WaterEffects, ConsiderSplashesFromAboveTheSurface) {
    struct Case {
        const char* name;
        float height;  // of the actor above a surface at 10
        std::vector<std::int32_t> kinds;
    };
    const std::vector<Case> cases = {
        {"wading", 10.5f, {}},
        {"1.5 above", 11.5f, {}},
        {"falling in", 11.75f, {kSplashSmall}},
    };
    for (const Case& c : cases) {
        std::uint64_t state = 1;
        WaterEffectSet set(&state);
        Actors actors;
        // The actor has generation 3 and the height of the case; its other properties keep their
        // defaults.
        actors.actors[0x100001] = {3, {4, 5, c.height, 1}};
        Sink sink;
        set.consider(10.0f, 0x100001, actors, sink);
        // Each case gets a record. The height only decides whether a splash comes with it, and 1.5
        // above the surface is not yet enough.
        ASSERT_EQ(set.allocated(), 1) << c.name;
        EXPECT_EQ(set.active(), 1);
        std::vector<std::int32_t> kinds;
        for (const auto& s : sink.splashes) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        const WaterEffectRecord& r = *set.slot(0);
        EXPECT_EQ(r.owner, 0x100001u);
        EXPECT_EQ(r.owner_generation, 3);
        // This is about 1.414, below the 2.0 where large splashes begin, so the actor that falls
        // in makes a small one.
        EXPECT_EQ(r.radius, 0.5f * std::sqrt(8.0f));
        // The record keeps the surface 0.2 above the height that was passed in.
        EXPECT_EQ(r.surface, 10.2f);
        EXPECT_EQ(r.splash_id, 7);
        EXPECT_EQ(r.ripple_id, 8);
        EXPECT_EQ(r.ripple_frames, 4);
        EXPECT_EQ(r.ripple_start_radius, r.radius * 0.6f);
        ASSERT_EQ(sink.requests.size(), 1u);
        EXPECT_EQ(sink.requests[0], (WaterEffectRequest{0, 0, 0x100001, {4, 5, c.height, 1}, 0}));
        if (!c.kinds.empty()) {
            EXPECT_EQ(r.splash_timer, 5.0f);
            // The splash lies a quarter of the radius below the stored surface, at about 10.2 -
            // 0.354 = 9.846.
            EXPECT_EQ(sink.splashes[0].point, (WaterVector{4, 5, 10.2f - r.radius * 0.25f, 1.0f}));
        }
        set.consider(10.0f, 0x100001, actors, sink);  // already has one
        EXPECT_EQ(set.allocated(), 1);
    }

    // Radii of 2 and more make the large splash.
    for (const auto& [radius, kind] : std::vector<std::pair<float, std::int32_t>>{
             {1.99f, kSplashSmall}, {2.0f, kSplashLarge}, {3.0f, kSplashLarge}}) {
        std::uint64_t state = 1;
        WaterEffectSet set(&state);
        Sink sink;
        set.start_at(radius, 0.0f, {1, 2, 3, 1}, sink);
        ASSERT_EQ(sink.splashes.size(), 1u);
        EXPECT_EQ(sink.splashes[0].kind, kind) << radius;
        // An effect started at a point has no actor: its generation is -1, it does not count as
        // active and it sends no request.
        EXPECT_EQ(set.slot(0)->owner_generation, -1);
        EXPECT_EQ(set.active(), 0);
        EXPECT_TRUE(sink.requests.empty());
    }
}

TEST(WaterEffects, ConsiderLimitsAndEligibility) {
    std::uint64_t state = 1;
    WaterEffectSet set(&state);
    Actors actors;
    Sink sink;
    for (std::uint32_t k = 1; k <= 9; ++k) actors.actors[k] = {};
    for (std::uint32_t k = 1; k <= 9; ++k) set.consider(0.0f, k, actors, sink);
    EXPECT_EQ(set.active(), 8);  // the ninth actor gets nothing
    EXPECT_EQ(set.find(9, actors), -1);
    // Slots are handed out in order from 0, so the eighth actor has slot 7.
    EXPECT_EQ(set.find(8, actors), 7);
    set.stop(1, actors, sink);
    EXPECT_EQ(sink.requests.back(), (WaterEffectRequest{1, 0, 1, {}, 0}));
    EXPECT_EQ(set.active(), 7);
    EXPECT_EQ(set.allocated(), 8);  // the record stays until it fades
    set.consider(0.0f, 9, actors, sink);
    // The stopped actor made room among the eight active effects, but its fading record still
    // holds slot 0. The new one therefore goes to slot 8.
    EXPECT_EQ(set.find(9, actors), 8);

    // Nine records exist by now, so eleven more fill all 20 slots.
    for (int i = 0; i < 11; ++i) set.start_at(1.0f, 0.0f, {}, sink);
    EXPECT_EQ(set.allocated(), 20);
    set.start_at(1.0f, 0.0f, {}, sink);  // no slot: silently nothing
    // Stopping one brings the active count below its limit of 8. The refusal that follows is then
    // due to the 20 occupied slots alone.
    set.stop(2, actors, sink);
    set.consider(0.0f, 1, actors, sink);  // 20 allocated
    // The fading record that actor 1 left in slot 0 is not found either, since it was stopped.
    EXPECT_EQ(set.find(1, actors), -1);

    struct Case {
        const char* name;
        std::function<void(Actor&)> change;
        bool started;
    };
    const std::vector<Case> cases = {
        {"may not ripple", [](Actor& a) { a.may_ripple = false; }, false},
        {"no bounds", [](Actor& a) { a.bounds.present = 0; }, false},
        {"not swimming", [](Actor& a) { a.state = 1; }, false},
        {"swimming", [](Actor&) {}, true},
    };
    for (const Case& c : cases) {
        WaterEffectSet fresh(&state);
        Actors one;
        c.change(one.actors[5]);
        fresh.consider(0.0f, 5, one, sink);
        EXPECT_EQ(fresh.allocated(), c.started ? 1 : 0) << c.name;
    }
    WaterEffectSet fresh(&state);
    Actors none;
    // The key is missing from the map, so the host has no generation to give, and the set reports
    // this as an error instead of skipping the actor.
    EXPECT_EQ(error_of([&] { fresh.consider(0.0f, 5, none, sink); }),
              "Water effect read a destroyed actor through a live pointer");
    fresh.consider(0.0f, 0, none, sink);  // key 0 is no actor
    Actors changing;
    changing.actors[5] = {};
    // The third answer carries another generation than the first two. The set has to notice that
    // the actor was replaced while it was still deciding.
    changing.before_generation = [&](int call) {
        if (call == 3) changing.actors[5].generation = 2;  // rebuilt between two questions
    };
    EXPECT_EQ(error_of([&] { fresh.consider(0.0f, 5, changing, sink); }),
              "Water effect actor generation changed during eligibility (original null "
              "dereference)");
}

TEST(WaterEffects, UpdateMakesRipplesAndFreesFadedRecords) {
    std::uint64_t state = 77;
    WaterEffectSet set(&state);
    Actors actors;
    actors.actors[1] = {1, {0, 0, 2, 1}};
    Sink sink;
    set.consider(0.0f, 1, actors, sink);  // splashes: 2 is above 0 + 1.5
    // Holds only while slot 0 keeps its record. The checks after the stop ask for the slot again,
    // because the record may be gone by then.
    const WaterEffectRecord& r = *set.slot(0);
    EXPECT_EQ(error_of([&] { set.update(-0.1f, actors); }),
              "Water effect update requires finite nonnegative time");
    EXPECT_EQ(error_of([&] { set.update(std::numeric_limits<float>::infinity(), actors); }),
              "Water effect update requires finite nonnegative time");
    set.update(0.0f, actors);  // out of the water (0.2 is below 0 + 2): nothing moves
    EXPECT_EQ(r.splash_timer, 5.0f);
    EXPECT_TRUE(r.ripples.empty());

    // Walking along y in the water. A long frame banks ripple time (its own
    // ripple fades at once); frames of no time then make one ripple each.
    actors.actors[1].position = {0, 0, -1, 1};
    set.update(2.0f, actors);
    EXPECT_TRUE(r.ripples.empty());
    for (int i = 1; i <= 33; ++i) {
        // One unit further along y each time, so each update of no time sees a step of (0, 1).
        actors.actors[1].position[1] = float(i);
        set.update(0.0f, actors);
        if (i == 1) {
            EXPECT_EQ(r.ripples.size(), 1u);
        }
    }
    EXPECT_EQ(r.ripples.size(), 32u);  // the 33rd replaced the oldest
    // New ripples go to the front of the list, and the oldest drops off the end once there are 32.
    const WaterRipple& newest = r.ripples.front();
    // x carries the 0.5 that the host adds to the ripple position, and z is the stored surface of
    // 0.2, not the actor's own -1.
    EXPECT_EQ(newest.point, (WaterVector{0.5f, 33, 0.2f, 1}));
    // Moving along +y: the angle is atan2(0, 1) = 0, no rotation.
    const float h = std::sqrt(0.5f);
    // Each corner is at distance sqrt(0.5 + 0.5) = 1 from the centre before any scaling.
    EXPECT_EQ(newest.corners[0], (WaterVector{-h, -h, 0, 0}));
    EXPECT_EQ(newest.corners[3], (WaterVector{h, h, 0, 0}));
    EXPECT_EQ(newest.sinking, 0.0f);
    EXPECT_TRUE(newest.variant == 0 || newest.variant == 2 || newest.variant == 3);
    EXPECT_TRUE(newest.frame >= 0 && newest.frame <= 2);
    // The movement is the last step, from y = 32 to y = 33, and not the whole walk.
    EXPECT_EQ(r.movement, (WaterVector{0, 1, 0, 0}));

    // Stopped: the record keeps its ripples and splash until both run out.
    set.stop(1, actors, sink);
    set.update(1.0f, actors);
    ASSERT_NE(set.slot(0), nullptr);
    EXPECT_FALSE(set.slot(0)->ripples.empty());
    // Together with the update before it this makes 2.5 units of time, enough for the ripples to
    // run out but not the splash.
    set.update(1.5f, actors);
    ASSERT_NE(set.slot(0), nullptr);  // 0.5 of the splash left (the long frame took 2)
    EXPECT_TRUE(set.slot(0)->ripples.empty());
    // This uses up the remaining 0.5 of the splash. With no ripples left either, the record is
    // freed and the allocated count returns to 0.
    set.update(1.0f, actors);
    EXPECT_EQ(set.slot(0), nullptr);
    EXPECT_EQ(set.allocated(), 0);
}

TEST(WaterEffects, SoloHosts) {
    WaterVector working{1, 2, 3, 1};
    // The host keeps the pointer, so the later change to working shows up in its answers. The key
    // makes no difference here: 99 and 1 both get an answer.
    const SoloWaterActors actors(&working);
    EXPECT_EQ(actors.generation(99), 1);
    EXPECT_TRUE(actors.may_ripple(99));
    EXPECT_EQ(actors.water_state(99), 2);
    working[2] = 4;
    EXPECT_EQ(actors.position(1), working);
    EXPECT_EQ(actors.ripple_position(1), working);
    EXPECT_EQ(actors.bounds(1).max, (WaterVector{1, 1, 6, 1}));
    SoloWaterSink sink;
    EXPECT_EQ(sink.style().splash_id, 40);
    EXPECT_EQ(sink.style().ripple_id, 39);
    EXPECT_EQ(sink.style().ripple_frames, 1);
    std::uint64_t state = 3;
    WaterEffectSet set(&state);
    // The actor is at height 4, under the surface at 4.5, so this starts an effect for an actor
    // already in the water.
    set.consider(4.5f, 0x100000, actors, sink);
    EXPECT_EQ(set.find(0x100000, actors), 0);
    set.update(0.05f, actors);
    // The position did not change since the effect began, so a short step of time is enough for a
    // first ripple even without movement.
    EXPECT_EQ(set.slot(0)->ripples.size(), 1u);
}

}  // namespace tovik::water_effects_test
