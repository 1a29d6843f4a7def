/*
 * Tests the core of ParticleWorld: how an instance's emitter list grows, is ordered and runs out,
 * and how wind, random numbers, game light and a type-1 chain are worked out. Small definitions
 * are built byte field by byte field with make and add_child, then handed to a world as a list of
 * pointers whose order gives the definition ids. create_instance starts the first emitter, and
 * each update_emitter call moves the whole instance on, starting children and dropping finished
 * emitters. The emitter list and the wind are compared frame by frame with generated traces when
 * those are built in; the other tests carry their expected values themselves.
 */
#include "particle_world.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "error_text.h"
#include "par_parser.h"
#include "particle_fixtures.h"
#include "world_cases.h"

namespace particle_world_test {

using namespace tovik::particle;
using tovik::test::error_of;
namespace f = par_field;

constexpr QuadMatrix kIdentity{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0},
                               Quad{0, 0, 0, 1}};

constexpr auto put_name = tovik::test::put_name_key;
// Writes row by row: 16 bytes a row and 4 a column, so m[3][1] lands at offset + 52.
void put_matrix(ParticleDefinition& d, std::size_t offset, const QuadMatrix& m) {
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) d.put<float>(offset + 16 * r + 4 * c, m[r][c]);
}

// A bare definition of a kind with its name, identity matrices and a
// lifetime of `lifetime` seconds.
ParticleDefinition make(const char* name, std::uint8_t kind, std::int32_t priority) {
    ParticleDefinition d;
    d.put<std::uint8_t>(f::kEmitterType, kind);
    d.put<std::int32_t>(f::kPriority, priority);
    // One run, no repeats. childb in Scene raises this to 3 so that the trace also covers an
    // emitter that starts over.
    d.put<std::int32_t>(f::kRepeatCount, 1);
    put_name(d, f::kName, name);
    put_matrix(d, f::kOrientation, kIdentity);
    return d;
}

// Appends a child entry. The current child count is the index of the new entry, so a second call
// writes at kChildren + kChildSize. The child is linked by name, so a definition of that name has
// to be in the world's list. Each time in the list starts one emitter of the child, and a negative
// time leaves the start to hits.
void add_child(ParticleDefinition& d, const char* name, std::initializer_list<float> times) {
    const auto i = static_cast<std::size_t>(d.get<std::int32_t>(f::kChildCount));
    const std::size_t base = f::kChildren + f::kChildSize * i;
    put_name(d, base, name);
    d.put<std::uint32_t>(base + f::kChildTriggerCount, static_cast<std::uint32_t>(times.size()));
    std::size_t k = 0;
    for (float t : times) d.put<float>(base + f::kChildTriggerTimes + 4 * k++, t);
    put_matrix(d, base + f::kChildPlacement, kIdentity);
    // Raised last, because the entry's offset was worked out from the old count.
    d.put<std::int32_t>(f::kChildCount, static_cast<std::int32_t>(i + 1));
}

// A parent with two kinds of children: childa starts at 0.5 s and again at 1.25 s, childb at 2 s.
// Emitters point into these members, so the Scene has to outlive the world and its instances.
struct Scene {
    ParticleDefinition parent = make("parent", 0, 5);
    ParticleDefinition child_a = make("childa", 1, 7);
    ParticleDefinition child_b = make("childb", 0, 5);
    Scene() {
        parent.put<float>(0x9B8, 2.0f);
        parent.put<float>(0x9BC, 1.5f);
        add_child(parent, "childa", {0.5f, 1.25f});
        add_child(parent, "childb", {2.0f});
        child_a.put<float>(f::kType1Lifetime, 0.5f);
        child_a.put<float>(f::kType1Lifetime + 4, 0.25f);
        child_a.put<std::uint32_t>(f::kType1Integer, 2);
        child_b.put<float>(0x9B8, 0.75f);
        child_b.put<float>(0x9BC, 0.25f);
        child_b.put<std::int32_t>(f::kRepeatCount, 3);
    }
    // The order fixes the ids: parent 0, childa 1, childb 2. The recorded trace uses the same
    // numbers to name an emitter's definition, so reordering the list breaks it.
    std::vector<ParticleDefinition*> list() { return {&parent, &child_a, &child_b}; }
};

#ifdef TOVIK_HAVE_WORLD_CASES
TEST(ParticleWorld, EmitterListFollowsTheModelAndReleaseEmptiesIt) {
    Scene scene;
    ParticleWorld world(scene.list());
    EffectInstance instance, released;
    world.create_instance(instance, 0, 1.0f, nullptr);
    // A second instance takes the same steps in the same world. The first must match its trace
    // regardless, both while the second runs and after it has been released.
    world.create_instance(released, 0, 1.0f, nullptr);
    const float dt = 1.0f / 60.0f;
    std::size_t most = 0;
    for (std::size_t frame = 0; frame < tovik::test::kWorldTraceFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        world.update_emitter(instance, &kIdentity, false, dt, nullptr);
        world.update_emitter(released, &kIdentity, false, dt, nullptr);
        // The offsets mark half-open ranges in one flat emitter array, so there is one more offset
        // than frames. Offsets 4 and 7, for example, mean that emitters 4, 5 and 6 are alive in
        // that frame.
        const std::size_t begin = tovik::test::kWorldTraceOffsets[frame];
        const std::size_t end = tovik::test::kWorldTraceOffsets[frame + 1];
        ASSERT_EQ(instance.live_count, static_cast<std::int32_t>(end - begin));
        ASSERT_EQ(instance.emitters.size(), end - begin);
        most = std::max(most, end - begin);
        std::size_t k = begin;
        for (const auto& e : instance.emitters) {
            const auto& expected = tovik::test::kWorldTraceEmitters[k++];
            ASSERT_EQ(e->definition, scene.list()[static_cast<std::size_t>(expected.definition)]);
            // Compared as bits, so a start time that is off by a single rounding step fails.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(e->start_time), expected.start_bits);
        }
        // After 151 updates of 1/60 s the effect is about 2.5 s old, past the last trigger at 2 s,
        // so the release has several emitters to drop.
        if (frame == 150) {
            ASSERT_GT(released.live_count, 1);
            world.release_instance(released);
            EXPECT_EQ(released.live_count, 0);
            EXPECT_TRUE(released.emitters.empty());
        }
        // Updates go on for the released instance, and they must not bring any emitter back.
        if (frame > 150) {
            ASSERT_TRUE(released.emitters.empty());
        }
    }
    // The effect grew (children and repeats) and ran out.
    EXPECT_GE(most, 3u);
    EXPECT_EQ(instance.live_count, 0);
}

TEST(ParticleWorld, WindFollowsTheOscillatorModel) {
    Scene scene;
    ParticleWorld world(scene.list());
    world.set_wind(30.0f, -12.0f, 20.0f, 4.0f, 1.5f);
    EXPECT_EQ(world.wind_marker, 0xffffffffu);
    for (std::size_t frame = 0; frame < tovik::test::kWindTraceFrames; ++frame) {
        world.advance_wind(1.0f / 60.0f);
        // Four wind vectors of three components are laid end to end: i = 7 is wind[2][1].
        for (std::size_t i = 0; i < 12; ++i) {
            const float model = tovik::test::kWindTrace[frame][i];
            // The console sine and numpy's float32 sine may differ in the
            // last place.
            ASSERT_NEAR(world.wind[i / 3][i % 3], model, 2e-6f + std::fabs(model) * 4e-6f)
                << "frame " << frame << " component " << i;
        }
    }
}
#endif

TEST(ParticleWorld, WindAtTimeZeroIsTheBaseWind) {
    Scene scene;
    ParticleWorld world(scene.list());
    world.set_wind(30.0f, -12.0f, 20.0f, 4.0f, 1.5f);
    // The wind is worked out for the time before the step, and then the clock moves on. This first
    // call therefore gives the wind at time 0, with wind_time at 0.5 afterwards. The base is the
    // set wind scaled: 30 * 0.024444444, about 0.733.
    world.advance_wind(0.5f);
    EXPECT_EQ(world.wind[0][0], 30.0f * 0.024444444f);
    EXPECT_EQ(world.wind[0][1], -12.0f * 0.024444444f);
    EXPECT_EQ(world.wind[0][2], 0.0f);
    EXPECT_EQ(world.wind[1][0], 0.0f);
    EXPECT_EQ(world.wind_time, 0.5f);
    const Quad mixed = world.wind_at(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(mixed[0], 0.0f);
}

TEST(ParticleWorld, RandomTableAndCounts) {
    Scene scene;
    scene.parent.put<std::int32_t>(f::kCount, 3);
    // 3 + T(1.0 u + 0.5): rounding the extra count gives 3 or 4.
    scene.parent.put<float>(f::kCountValue, 1.0f);
    ParticleWorld world(scene.list());
    // Starts at 1 because word 0 holds the draw counter, whose bits are not a number from 0 to 1.
    for (std::size_t i = 1; i < 260; ++i) {
        const float u = world.random_word(i);
        ASSERT_TRUE(u >= 0.0f && u < 1.0f) << i;
    }
    // The 256th draw starts at word 0: the counter's own bits.
    Quad draw{};
    // Nothing may draw from the table before this loop. The counter must stand at exactly 256
    // after it for the check on word 0 to hold.
    for (int k = 0; k < 256; ++k) draw = world.random_quad();
    EXPECT_EQ(std::bit_cast<std::uint32_t>(draw[0]), 256u);
    EXPECT_EQ(draw[1], world.random_word(1));
    std::set<std::int32_t> counts;
    // With u = 0.2 the extra is T(0.7) = 0 and the count 3; with u = 0.6 it is T(1.1) = 1 and the
    // count 4. As u stays below 1, the sum stays below 1.5 and 5 cannot come up. 200 instances
    // give both results ample chance to appear.
    for (int k = 0; k < 200; ++k) {
        EffectInstance instance;
        counts.insert(world.create_instance(instance, 0, 1.0f, nullptr)->particle_count);
    }
    EXPECT_EQ(counts, (std::set<std::int32_t>{3, 4}));
}

TEST(ParticleWorld, ChildrenFireInPriorityOrderAndOnlyOnce) {
    Scene scene;
    ParticleDefinition low = make("low", 1, 1);
    ParticleDefinition same = make("same", 1, 5);
    // 50 s is far longer than the 1.5 s simulated, so nothing runs out and the final list shows
    // each emitter that was started.
    for (auto* d : {&low, &same}) {
        d->put<float>(f::kType1Lifetime, 50.0f);
        d->put<std::uint32_t>(f::kType1Integer, 1);
    }
    ParticleDefinition root = make("root", 0, 5);
    root.put<float>(0x9B8, 50.0f);
    add_child(root, "low", {0.1f, 5.0f, 6.0f});  // three at once after 0.1 s
    add_child(root, "same", {0.2f});
    add_child(root, "root", {0.3f});             // itself: one copy, no more
    add_child(root, "low", {-1.0f});             // fired by hits only
    ParticleWorld world({&root, &low, &same});
    EffectInstance instance;
    world.create_instance(instance, 0, 1.0f, nullptr);
    // In 1.5 s the root starts three low after 0.1 s, same at 0.2 s and its copy at 0.3 s. The
    // copy then starts three low and one same of its own. That makes 2 root, 2 same and 6 low, the
    // 10 expected. The times 5 and 6 lie far beyond the run, yet their emitters start along with
    // the one at 0.1.
    for (int k = 0; k < 30; ++k) world.update_emitter(instance, &kIdentity, false, 0.05f, nullptr);
    std::vector<std::string> order;
    for (const auto& e : instance.emitters)
        order.push_back(read_definition_name(*e->definition, f::kName));
    // Newest first among equal priorities, lower priorities last; the copy of
    // root fires its other children but not itself.
    EXPECT_EQ(order, (std::vector<std::string>{"same", "root", "same", "root", "low", "low", "low",
                                               "low", "low", "low"}));
    EXPECT_EQ(instance.live_count, 10);
}

TEST(ParticleWorld, ErrorsNameTheirReasons) {
    Scene scene;
    ParticleWorld world(scene.list());
    EffectInstance instance;
    // The list has ids 0 to 2, so 3 is the first one past the end. Neither refused call may spoil
    // the instance, which is created properly right after.
    EXPECT_EQ(error_of([&] { world.create_instance(instance, 3, 1.0f, nullptr); }),
              "particle runtime: unhosted definition id (00234bb0)");
    EXPECT_EQ(error_of([&] { world.create_instance(instance, -1, 1.0f, nullptr); }),
              "particle runtime: unhosted definition id (00234bb0)");
    world.create_instance(instance, 0, 1.0f, nullptr);
    const Quad wind{1, 2, 3, 0};
    // Passes a wind as well as the missing node, so that the next update can show that the failed
    // call did not leave its wind behind.
    EXPECT_EQ(error_of([&] { world.update_emitter(instance, nullptr, false, 0.1f, &wind); }),
              "particle runtime: unhosted the node matrix (node+10) of a type-0 emitter update "
              "(00394590)");
    // The wind slot came back after the error.
    EXPECT_EQ(world.update_emitter(instance, &kIdentity, false, 0.0f, nullptr), nullptr);
    Scene other;
    other.parent.put<std::int32_t>(f::kGameLight, 1);
    ParticleWorld lit(other.list());
    EffectInstance glow;
    // Creation succeeds without a light service; the service is first needed when the emitter is
    // updated.
    lit.create_instance(glow, 0, 1.0f, nullptr);
    EXPECT_EQ(error_of([&] { lit.update_emitter(glow, &kIdentity, false, 0.1f, nullptr); }),
              "particle runtime: unhosted game light sample (applyGameLight) (003a17c8)");
    EXPECT_EQ(error_of([&] { world.game_random(); }),
              "ParticleWorldHost: the host has no game_random service.");
    other.parent.put<float>(f::kWindResponse, 0.5f);
    // The game light flag is still set on this parent, so the host gets a light function. Without
    // it the update would stop at the light and not reach the wind error.
    ParticleWorld windy(other.list(), {[](const Quad&) { return Quad{128, 64, 0, 0}; }, {}});
    EffectInstance gust;
    windy.create_instance(gust, 0, 1.0f, nullptr);
    EXPECT_EQ(error_of([&] { windy.update_emitter(gust, &kIdentity, true, 0.1f, nullptr); }),
              "particle runtime: unhosted type-0 emitter wind without the velocity vector "
              "(00398bfc)");
    EffectInstance bare;
    EXPECT_EQ(error_of([&] { effect_bounds(bare); }),
              "particle runtime: unhosted the effect bounds of an instance without a definition "
              "(+24) (003a2a9c)");
}

TEST(ParticleWorld, GameLightAndRandomComeFromTheHost) {
    Scene scene;
    scene.parent.put<std::int32_t>(f::kGameLight, 1);
    scene.parent.put<float>(f::kLightColour, 2.0f);
    scene.parent.put<float>(f::kLightColour + 4, 1.0f);
    scene.parent.put<float>(f::kLightColour + 8, 0.5f);
    Quad asked{};
    // Light and colour multiply and are divided by 128: 2 * 64, 1 * 128 and 0.5 * 256 all give
    // 128, hence 1.0 in each channel. A mixed-up channel would show, as the factors differ.
    ParticleWorld world(scene.list(), {[&](const Quad& at) {
                                           asked = at;
                                           return Quad{64, 128, 256, 9};
                                       },
                                       [] { return 0x40000000u; }});
    // The host's word is scaled by 2^31: 0x40000000 is 2^30, which gives 0.5.
    EXPECT_EQ(world.game_random(), 0.5f);
    QuadMatrix node = kIdentity;
    // The instance was created without a matrix, so the place at which the light is asked for
    // comes from row 3 of the node passed to the update.
    node[3] = {5, 6, 7, 1};
    EffectInstance instance;
    ParticleEmitter* e = world.create_instance(instance, 0, 1.0f, nullptr);
    world.update_emitter(instance, &node, false, 0.1f, nullptr);
    EXPECT_EQ(asked, (Quad{5, 6, 7, 1}));
    EXPECT_EQ(e->light_colour[0], 1.0f);
    EXPECT_EQ(e->light_colour[1], 1.0f);
    EXPECT_EQ(e->light_colour[2], 1.0f);
    EXPECT_EQ(e->updated, 1);
}

TEST(ParticleWorld, Type1ChainStartsStraightAndSwaysInTheWind) {
    ParticleDefinition chain = make("chain", 1, 0);
    chain.put<float>(f::kType1Lifetime, 100.0f);
    chain.put<std::uint32_t>(f::kType1Integer, 1);
    // Puts the three rest points at z = 1, 2 and 3. With the origin as the curve's start they are
    // evenly spaced on a line, so the cubic and square terms of the Bezier cancel and z = 3t is
    // left.
    for (std::size_t k = 0; k < 3; ++k) {
        chain.put<float>(f::kType1Rest + 16 * k + 8, static_cast<float>(k + 1));
        chain.put<float>(f::kType1Rest + 16 * k + 12, 1.0f);
    }
    chain.put<float>(f::kWindResponse, 0.5f);
    chain.put<float>(f::kStiffness, 0.1f);
    chain.put<float>(f::kDamping, 0.5f);
    ParticleWorld world({&chain});
    EffectInstance instance;
    ParticleEmitter* e = world.create_instance(instance, 0, 1.0f, nullptr);
    EXPECT_EQ(e->lifetime, 101.0f);
    EXPECT_EQ(e->float_at(0x170), 1.0f);
    EXPECT_EQ(e->float_at(0x174), 1.0f);
    // Row z of the Bezier: (3 P0 - 3 P1 + P2, -6 P0 + 3 P1, 3 P0).
    EXPECT_EQ(e->quad_at(0x0F0), (Quad{3 - 6 + 3, -6 + 6, 3, 0}));
    // No wind: a straight chain stays where it is.
    const Quad calm{0, 0, 0, 0};
    // Calm is a real zero vector. With the wind flag set, a null pointer is an error and does not
    // mean still air, as the last check shows.
    world.update_emitter(instance, &kIdentity, true, 0.1f, &calm);
    EXPECT_EQ(e->quad_at(0x130)[0], 0.0f);
    EXPECT_EQ(e->quad_at(0x130)[1], 0.0f);
    // The last rest point was at z = 3, so the chain has neither sagged nor stretched.
    EXPECT_EQ(e->quad_at(0x130)[2], 3.0f);
    // A wind along x pulls the tip over, and no further than the pull limit.
    const Quad gust{10, 0, 0, 0};
    world.update_emitter(instance, &kIdentity, true, 0.1f, &gust);
    EXPECT_GT(e->quad_at(0x110)[0], 0.0f);
    EXPECT_LE(e->quad_at(0x110)[0], 0.1f * 1.0f + 1e-6f);
    EXPECT_EQ(error_of([&] { world.update_emitter(instance, &kIdentity, true, 0.1f, nullptr); }),
              "particle runtime: unhosted emitter wind without the velocity vector (003a057c)");
}

}  // namespace particle_world_test
