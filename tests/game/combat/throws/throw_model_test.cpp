#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "error_text.h"
#include "projectile_flight.h"
#include "throw_arc.h"
#include "throw_model_cases.h"
#include "thrown_flight.h"
#include "weapon_records_fixture.h"

namespace throw_model_test {

using namespace tovik;
using tovik::test::ModelBits4;

CombatPoint point_of(const ModelBits4& b) {
    return {std::bit_cast<float>(b[0]), std::bit_cast<float>(b[1]), std::bit_cast<float>(b[2]),
            std::bit_cast<float>(b[3])};
}

ModelBits4 bits_of(const CombatPoint& p) {
    return {std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1]),
            std::bit_cast<std::uint32_t>(p[2]), std::bit_cast<std::uint32_t>(p[3])};
}

#if TOVIK_HAVE_THROW_MODEL_CASES

// The model's level: a floor at z = 0, computed as the model computes it.
ThrownProjectileHost floor_host() {
    ThrownProjectileHost host;
    host.projectile_los = [](const CombatPoint& o, const CombatPoint& d) {
        std::optional<ProjectileLosHit> hit;
        const float end = o[2] + d[2];
        if (o[2] >= 0.0f && end < 0.0f) hit = ProjectileLosHit{{}, {0.0f, 0.0f, 1.0f, 0.0f}, 0x55};
        return hit;
    };
    host.actor_scan = [](BulletHitRequest&) {};
    host.handle_alive = [](const ObjectWeakHandle&) { return true; };
    host.damage_object = [](std::uint64_t, std::uint64_t, std::int8_t, float) {};
    host.effect_id = [](std::int32_t) { return -1; };
    return host;
}

TEST(ThrowModel, FlightsMatchTheFloat32ModelBitForBit) {
    test::WeaponRecords records(8);
    for (const std::int32_t hold : {1, 2, 7})
        records.u8(hold, weapon_field::kHoldClass, static_cast<std::uint8_t>(hold))
            .f32(hold, 192, 1000.0f)
            .i32(hold, 216, -1);
    const ThrownProjectileHost host = floor_host();
    std::size_t falls = 0, bounces = 0, rests = 0;
    std::array<std::size_t, 8> by_hold{};
    for (std::size_t c = 0; c < test::flight_model_cases().size(); ++c) {
        SCOPED_TRACE(c);
        const auto& model = test::flight_model_cases()[c];
        CombatMatrix launch{CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0},
                            CombatPoint{0, 0, 1, 0}, point_of(model.start)};
        const WeaponRecord& record = records.database.records.at(model.hold);
        ++by_hold[model.hold];
        ThrownItem item = init_thrown_item(1, 1, {0x100000, 0}, launch, record, model.hold,
                                           {std::bit_cast<float>(model.spin_y), 0.0f});
        item.launch_velocity = point_of(model.launch_velocity);
        CombatPoint gravity = point_of(model.gravity);
        for (std::size_t s = 0; s < model.steps.size(); ++s) {
            SCOPED_TRACE(s);
            const auto& expected = model.steps[s];
            const ThrownItemStep step = step_thrown_projectile(
                item, std::bit_cast<float>(expected.dt), gravity, record, host, 0);
            std::vector<std::int32_t> kinds;
            for (const auto& e : step.events) kinds.push_back(e.kind);
            ASSERT_EQ(kinds, expected.kinds);
            ASSERT_EQ(bits_of(item.position), expected.position);
            ASSERT_EQ(bits_of(item.previous_position), expected.previous);
            ASSERT_EQ(bits_of(item.velocity), expected.velocity);
            for (int r = 0; r < 4; ++r)
                ASSERT_EQ(bits_of(item.orientation[r]), expected.orientation[r]) << r;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(gravity[2]), expected.gravity_z);
            ASSERT_EQ(std::bit_cast<std::uint32_t>(item.sound_timer), expected.sound_timer);
            ASSERT_EQ(item.resting, expected.resting);
            ASSERT_EQ(item.done, expected.done);
            ASSERT_EQ(step.ended, 0);
            falls += kinds == std::vector<std::int32_t>{12, 13};
            bounces += kinds.size() >= 1 && kinds[0] == 0 && (kinds.size() == 1 || kinds[1] != 1);
            rests += kinds.empty();
        }
    }
    // The cases reach every path they are meant to.
    EXPECT_GT(falls, 2u);
    EXPECT_GT(bounces, 20u);
    EXPECT_GT(rests, 20u);
    EXPECT_GT(by_hold[1], 5u);
    EXPECT_GT(by_hold[2], 5u);
    EXPECT_GT(by_hold[7], 5u);
}

TEST(ThrowModel, ArcsMatchTheFloat32ModelBitForBit) {
    for (std::size_t c = 0; c < test::arc_model_cases().size(); ++c) {
        SCOPED_TRACE(c);
        const auto& model = test::arc_model_cases()[c];
        const CombatPoint origin = point_of(model.origin);
        const CombatPoint target = point_of(model.target);
        const ThrowArc arc =
            throw_arc_points(point_of(model.start), point_of(model.half_width),
                             point_of(model.velocity), point_of(model.gravity), target[2]);
        ASSERT_EQ(arc.points.size(), model.points.size());
        for (std::size_t i = 0; i < arc.points.size(); ++i)
            ASSERT_EQ(bits_of(arc.points[i]), model.points[i]) << i;
        // The point list was allocated once, to about its final size: a list
        // that had to grow would hold room for many more points.
        EXPECT_LE(arc.points.capacity(), arc.points.size() + 8);
        // The preview starts from the same point beside the aim with the same
        // ribbon width, whatever velocity the solver finds.
        const ThrowArc preview =
            preview_throw_arc(origin, target, 0.3f, 30.0f, point_of(model.gravity),
                              std::bit_cast<float>(model.gravity[2]), {0.0f, 0.2f});
        EXPECT_EQ(bits_of(preview.points.at(0)), model.start);
        EXPECT_EQ(bits_of(preview.half_width), model.half_width);
    }
}

#endif

TEST(ThrowArcPreview, PreviewIsTheSolvedLaunchCutToTheMaximumSpeed) {
    const CombatPoint origin{0, 0, 1.5f, 1}, target{20, 5, 0, 1}, gravity{0, 0, -9.8f, 0};
    for (const float maximum : {4.0f, 400.0f}) {
        SCOPED_TRACE(maximum);
        const ThrowArc arc =
            preview_throw_arc(origin, target, 0.25f, maximum, gravity, -9.8f, {0.0f, 0.3f});
        const CombatPoint start = arc.points[0];
        CombatPoint v = launch_projectile(start, target, -9.8f, 0.25f, 0.3f).launch;
        if (maximum * maximum < vec_length_squared(v)) v = scale_to_speed(v, maximum);
        const ThrowArc expected = throw_arc_points(start, arc.half_width, v, gravity, 0.0f);
        EXPECT_EQ(arc.points, expected.points);
    }
}

TEST(ThrowArcPreview, EdgeCases) {
    const CombatPoint gravity{0, 0, -9.8f, 0};
    // Straight down: no side, so the start is the origin and the ribbon flat.
    const ThrowArc down =
        preview_throw_arc({1, 2, 3, 1}, {1, 2, 0, 1}, 0.5f, 20.0f, gravity, -9.8f, {});
    EXPECT_EQ(down.points[0], (CombatPoint{1, 2, 3, 1}));
    EXPECT_EQ(down.half_width, (CombatPoint{0, 0, 0, 0}));
    // A first step that already goes down below the target ends with two points.
    const ThrowArc two = throw_arc_points({0, 0, 0, 1}, {}, {1, 0, -1, 0}, gravity, 0.0f);
    EXPECT_EQ(two.points.size(), 2u);
    EXPECT_EQ(
        tovik::test::error_of([&] {
            preview_throw_arc({0, 0, 0, 1}, {5, 0, 0, 1}, 0.5f, 20.0f, {0, 0, 1, 0}, 1.0f, {});
        }),
        "Projectile solver requires negative gravity");
}

TEST(ThrowArcPreview, TheHundredThousandAndFirstPointThrows) {
    // A rise so slow that the arc needs more than 100000 steps to come down.
    const CombatPoint gravity{0, 0, -0.00001f, 0};
    EXPECT_EQ(tovik::test::error_of([&] {
                  throw_arc_points({0, 0, 0, 1}, {}, {0, 0, 0.5f, 0}, gravity, 0.0f);
              }),
              "Throw arc preview (0025cdc0): no end after 100000 steps");
    // The same pull without the rise comes down at once.
    const ThrowArc arc = throw_arc_points({0, 0, 0, 1}, {}, {0, 0, 0, 0}, gravity, 0.0f);
    EXPECT_EQ(arc.points.size(), 2u);
}

// The arc stepped one checked operation at a time, as the flight's
// arithmetic rules read: every product, sum and difference through
// thrown_float.
ThrowArc stepwise_arc(const CombatPoint& start, const CombatPoint& velocity,
                      const CombatPoint& gravity, float end_height) {
    ThrowArc arc;
    const float dt = thrown_div(1.0f, 10.0f);
    const float dt2 = thrown_mul(dt, dt);
    CombatPoint previous = vec_sub(start, vec_scale(velocity, dt));
    CombatPoint current = start;
    arc.points.push_back(start);
    for (;;) {
        CombatPoint next{};
        for (int i = 0; i < 4; ++i)
            next[i] = thrown_add(thrown_mul(thrown_add(gravity[i], 0.0f), dt2),
                                 thrown_sub(thrown_mul(current[i], 2.0f), previous[i]));
        previous = current;
        current = {next[0], next[1], next[2], 1.0f};
        arc.points.push_back(current);
        if (thrown_sub(next[2], previous[2]) < 0.0f && end_height >= next[2]) return arc;
    }
}

TEST(ThrowArcPreview, ArcsMeetingDenormalsAndOverflowsFollowTheCheckedArithmetic) {
    constexpr float kTiny = 1.17549435e-38f;  // the least normal float
    struct Case {
        const char* name;
        CombatPoint start, velocity, gravity;
        std::string error;     // empty: the arc matches the stepwise one
        bool flushes = false;  // some point holds a zero where plain arithmetic has a denormal
    };
    const std::vector<Case> cases = {
        {"ordinary", {1, 2, 1.5f, 1}, {3, -4, 6, 0}, {0, 0, -9.8f, 0}, ""},
        // x falls by twice the least normal a step from 40.5 times it: late in
        // the arc it crosses the denormal range and is flushed to zero.
        {"x through the denormals",
         {40.5f * kTiny, 0, 0, 1},
         {-20 * kTiny, 0, 2, 0},
         {0, 0, -0.5f, 0},
         "",
         true},
        // The same with y rising from below.
        {"y through the denormals",
         {0, -30.5f * kTiny, 0, 1},
         {0, 15 * kTiny, 1, 0},
         {0, 0, -0.25f, 0},
         "",
         true},
        // A pull of gravity too small to be normal is none.
        {"denormal pull", {1, 1, 1, 1}, {1, 1, 3, 0}, {50 * kTiny, 0, -9.8f, 0}, ""},
        // The start's w is carried by the first step only.
        {"denormal start w", {1, 1, 1, kTiny / 4}, {1, 1, 3, 0}, {0, 0, -9.8f, 0}, ""},
        {"gravity w", {1, 1, 1, 1}, {1, 1, 3, 0}, {0, 0, -9.8f, 5.0f}, ""},
        // x reaches the denormals in the first step, and in the second.
        {"first step denormal",
         {1.5f * kTiny, 0, 0, 1},
         {-10 * kTiny, 0, 2, 0},
         {0, 0, -9.8f, 0},
         ""},
        {"second step denormal",
         {2.5f * kTiny, 0, 0, 1},
         {-10 * kTiny, 0, 2, 0},
         {0, 0, -9.8f, 0},
         ""},
        // The same in a start whose w is not 1.
        {"first step denormal, start w 3",
         {1.5f * kTiny, 0, 0, 3},
         {-10 * kTiny, 0, 2, 0},
         {0, 0, -9.8f, 0},
         ""},
        {"second step denormal, start w 3",
         {2.5f * kTiny, 0, 0, 3},
         {-10 * kTiny, 0, 2, 0},
         {0, 0, -9.8f, 0},
         ""},
        // A denormal start, and a pull that is normal but tiny.
        {"denormal start", {kTiny / 8, 1, 1, 1}, {1, 1, 3, 0}, {0, 0, -9.8f, 0}, ""},
        {"tiny pull", {1e-36f, 1, 1, 1}, {-1e-35f, 1, 3, 0}, {1e-35f, 0, -9.8f, 0}, ""},
        // x doubles past the largest float a few steps in.
        {"x overflows",
         {1e38f, 0, 0, 1},
         {3e38f, 0, 10, 0},
         {0, 0, -9.8f, 0},
         "Thrown projectile: nonfinite arithmetic"},
        // The start's w doubles past the largest float in the first step.
        {"start w overflows",
         {0, 0, 0, 3e38f},
         {0, 0, 10, 0},
         {0, 0, -9.8f, 0},
         "Thrown projectile: nonfinite arithmetic"},
        // z doubles past the largest float: the arc never comes down, and it
        // is the overflow that ends it, not the step limit.
        {"z overflows",
         {0, 0, 1e38f, 1},
         {0, 0, 3e38f, 0},
         {0, 0, -9.8f, 0},
         "Thrown projectile: nonfinite arithmetic"},
        // No pull at all and a slow fall: a thousand points, far more than
        // the room an arc without a pull downward starts with.
        {"slow fall without a pull", {1, 2, 10, 1}, {0.5f, 0, -0.1f, 0}, {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.error.empty()) {
            EXPECT_EQ(tovik::test::error_of(
                          [&] { throw_arc_points(c.start, {}, c.velocity, c.gravity, 0.0f); }),
                      c.error);
            continue;
        }
        const ThrowArc expected = stepwise_arc(c.start, c.velocity, c.gravity, 0.0f);
        const ThrowArc arc = throw_arc_points(c.start, {}, c.velocity, c.gravity, 0.0f);
        ASSERT_EQ(arc.points.size(), expected.points.size());
        for (std::size_t i = 0; i < arc.points.size(); ++i)
            ASSERT_EQ(bits_of(arc.points[i]), bits_of(expected.points[i])) << i;
        if (c.flushes) {
            // The case reaches the flush: a point whose plain step would be
            // a nonzero denormal holds zero.
            bool flushed = false;
            for (std::size_t i = 2; i < arc.points.size(); ++i)
                for (int k = 0; k < 2; ++k) {
                    const float plain = arc.points[i - 1][k] * 2.0f - arc.points[i - 2][k];
                    flushed |=
                        plain != 0.0f && std::fabs(plain) < kTiny && arc.points[i][k] == 0.0f;
                }
            EXPECT_TRUE(flushed);
        }
    }
}

TEST(ThrowArcRibbon, AlphaRampAndVertexPairs) {
    ThrowArc arc;
    arc.half_width = {0.5f, 0, 0, 0};
    for (int i = 0; i < 10; ++i) arc.points.push_back({0, static_cast<float>(i), 0, 1});
    const std::vector<ArcVertex> v = throw_arc_vertices(arc);
    ASSERT_EQ(v.size(), 20u);
    const std::int32_t alphas[] = {128, 116, 104, 93, 81, 70, 58, 47, 35, 24};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(v[2 * i].alpha, alphas[i]);
        EXPECT_EQ(v[2 * i + 1].alpha, alphas[i]);
        EXPECT_EQ(v[2 * i].position, (CombatPoint{-0.5f, static_cast<float>(i), 0, 1}));
        EXPECT_EQ(v[2 * i + 1].position, (CombatPoint{0.5f, static_cast<float>(i), 0, 1}));
    }
    EXPECT_EQ((std::array{v[0].red, v[0].green, v[0].blue}), (std::array{38, 76, 38}));
    EXPECT_TRUE(throw_arc_vertices(ThrowArc{}).empty());
}

TEST(ThrownItemDrawData, ModelChoiceAndBounds) {
    test::WeaponRecords records(3);
    records.i32(1, weapon_field::kSkeletonPartHandle, 0).i32(1, weapon_field::kModelHandle, 44);
    records.i32(2, weapon_field::kSkeletonPartHandle, 12).i32(2, weapon_field::kModelHandle, 44);
    ThrownItem item;
    item.orientation = {CombatPoint{0, 1, 0, 0}, CombatPoint{1, 0, 0, 0}, CombatPoint{0, 0, 1, 0},
                        CombatPoint{4, 5, 6, 1}};
    const auto none = thrown_item_draw(item, records.database.records[0]);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->model, 0);
    EXPECT_EQ(none->orientation, CombatMatrix{});
    EXPECT_EQ(none->position, (CombatPoint{4, 5, 6, 1}));
    EXPECT_EQ(thrown_item_draw(item, records.database.records[1])->model, 44);
    EXPECT_EQ(thrown_item_draw(item, records.database.records[2])->model, 12);
    EXPECT_EQ(thrown_item_draw(item, records.database.records[2])->orientation, item.orientation);
    item.done = 1;
    EXPECT_FALSE(thrown_item_draw(item, records.database.records[2]));

    const ThrownModelBounds loaded{-1, -2, -3, 1, 2, 3};
    EXPECT_EQ(thrown_item_bounds(records.database.records[1], loaded), loaded);
    EXPECT_EQ(tovik::test::error_of([&] { thrown_item_bounds(records.database.records[1], {}); }),
              "0025ac20: a loaded +13c model without its bounds");
    EXPECT_EQ(thrown_item_bounds(records.database.records[0], loaded),
              (ThrownModelBounds{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f,
                                 -3.4028235e38f, -3.4028235e38f}));
}

// The gear drawing's view of an item in flight: a flying item is drawn with
// the model its record names, posed by its orientation in every matrix; a
// weapon without a model gives model 0 and a zero palette; a done item is
// not drawn at all.
TEST(ThrownItemDrawData, FlightStateOfTheGearDrawing) {
    test::WeaponRecords records(3);
    records.i32(1, weapon_field::kSkeletonPartHandle, 0).i32(1, weapon_field::kModelHandle, 44);
    records.i32(2, weapon_field::kSkeletonPartHandle, 12).i32(2, weapon_field::kModelHandle, 44);
    ThrownItem flying;
    flying.orientation = {CombatPoint{0, 1, 0, 0}, CombatPoint{1, 0, 0, 0}, CombatPoint{0, 0, 1, 0},
                          CombatPoint{4, 5, 6, 1}};
    ThrownItem done = flying;
    done.done = 1;
    const ConsoleMatrix posed{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    struct Case {
        const char* name;
        const ThrownItem* item;
        std::size_t record;
        bool drawn;
        std::uint32_t model;
        ConsoleMatrix matrix;
    };
    const Case cases[] = {
        {"flying, the record's model", &flying, 1, true, 44, posed},
        {"flying, the skeleton part first", &flying, 2, true, 12, posed},
        {"flying, a weapon without a model", &flying, 0, true, 0, ConsoleMatrix{}},
        {"finished", &done, 2, false, 0, ConsoleMatrix{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProjectileFlight state =
            projectile_flight_state(*c.item, records.database.records[c.record]);
        EXPECT_EQ(state.drawn, c.drawn);
        EXPECT_EQ(state.model, c.model);
        for (const ConsoleMatrix& m : state.palette) EXPECT_EQ(m, c.matrix);
        if (c.drawn) {
            EXPECT_EQ(state.position, (ConsoleVector{4, 5, 6, 1}));
        }
    }
}

}  // namespace throw_model_test
