/*
 * Drives rain and snow emitters with a camera and checks where their drops go, which emitters get
 * drops and how they are drawn. Drops live in pools owned by the world, not in the emitters: an
 * update claims a pool for an emitter and releasing the instance gives it back. Before the first
 * update a test sets weather_definitions, sizes the pools, creates the instance with a matrix and
 * hands over the camera through a setter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "error_text.h"
#include "particle_fixtures.h"
#include "particle_world.h"

namespace particle_weather_test {

using namespace tovik::particle;
using tovik::test::error_of;
namespace f = par_field;
constexpr double kPi = 3.14159265358979323846;

// Row 3 of the result holds the position; the box test reads it back as node[3][0] and node[3][1].
QuadMatrix at(float x, float y, float z) { return tovik::test::placed_at(x, y, z); }
constexpr auto put_name = tovik::test::put_name_key;

// A rain definition with a splash child fired by drops, and the splash.
struct Weather {
    ParticleDefinition rain, splash;
    std::uint64_t state = 7;
    ParticleWorldHost host() { return tovik::test::seeded_random_host(state); }
    Weather() {
        for (auto* d : {&rain, &splash}) {
            for (std::size_t r = 0; r < 4; ++r) d->put<float>(f::kOrientation + 20 * r, 1.0f);
            d->put<float>(f::kSize, 0.05f);
            d->put<float>(f::kColourA, 0.8f);
            d->put<float>(f::kLightColour, 100.0f);
        }
        put_name(rain, f::kName, "raintokyo");
        put_name(splash, f::kName, "splash");
        // One fall step of 0.4 is also the extra room given to the lower height limit in the box
        // test.
        rain.put<float>(f::kRainFall, 0.4f);
        // The number of drops comes from the pool size, not from this 1: with pools of 10 the snow
        // emitters report a particle_count of 10.
        rain.put<std::int32_t>(f::kCount, 1);
        rain.put<std::int32_t>(f::kChildCount, 1);
        put_name(rain, f::kChildren, "splash");
        rain.put<std::uint32_t>(f::kChildren + f::kChildTriggerCount, 1);
        rain.put<float>(f::kChildren + f::kChildTriggerTimes, -1.0f);
        splash.put<float>(0x9B8, 0.2f);
    }
};

TEST(RainEmitter, DropsStayInTheirBoxAndBandAroundAMovingCamera) {
    Weather weather;
    ParticleWorld world({&weather.rain, &weather.splash}, weather.host());
    // The place in this list picks the weather: definition 0 stands first here and draws streaks,
    // while the four-pool test puts it second and gets snow sprites. A -1 leaves a place empty.
    world.weather_definitions = {0, -1, -1};
    world.resize_drop_pools(240);
    EffectInstance instance;
    const QuadMatrix start = at(0, 0, 0);
    world.create_instance(instance, 0, 1.0f, &start);
    // The setter takes the camera's address and the position is written later, in the loop, so the
    // camera has to stay alive while the emitter is updated.
    WeatherCamera camera;
    camera.forward = {0.98f, 0.0f, -0.2f, 0.0f};
    set_weather_emitter_area(instance, &camera, true, 10.0f, 30.0f, 0);
    set_weather_emitter_density(instance, 1.0f, 0.3f);
    // Half of the 30 given as area, and the mean of 10 and 30.
    const float h = 15.0f, mid = 20.0f;
    int live_frames = 0;
    std::int32_t most_emitters = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // 0.2 a frame adds up to about 60 units over the run, two widths of the box, so drops that
        // were not brought back around the camera would fail the limits below.
        camera.position = {0.2f * static_cast<float>(frame), 0.0f, 2.0f, 1.0f};
        const QuadMatrix node = at(camera.position[0], 0.0f, 0.0f);
        world.update_emitter(instance, &node, false, 1.0f / 60.0f, nullptr);
        const ParticleEmitter& rain = *instance.emitters.back();  // splashes go first
        ASSERT_EQ(rain.kind, kWeatherEmitter);
        ASSERT_EQ(rain.drop_pool, 0);
        // The band the drops live in, as the camera's pitch opens it.
        const double theta = std::atan2(-0.2, 0.98), s = std::tan(0.3);
        // Here theta is about -0.201 and s about 0.309, so hi = 0.309 and lo = -0.201 - 0.309 =
        // -0.511. With the camera at height 2 that gives top = 5.94 and bottom = -4.50. The max
        // and min with s keep the band open around the level view however the camera is pitched.
        const double hi = std::min(kPi / 2, std::max(s, theta + s));
        const double lo = std::max(-kPi / 2, std::min(-s, theta - s));
        const double top = hi / (kPi / 2) * mid + 2.0;
        const double bottom = std::max(0.0 - h, lo / (kPi / 2) * mid + 2.0);
        const double band = top - bottom;
        int visible = 0;
        for (const RainDrop& drop : world.drop_pools[0].drops) {
            ASSERT_LE(std::fabs(drop.x - node[3][0]), h + 1.0f + 1e-3f) << frame;
            ASSERT_LE(std::fabs(drop.y - node[3][1]), h + 1.0f + 1e-3f) << frame;
            ASSERT_GE(drop.z, bottom - 1.0 - 0.4 - 1e-3) << frame;
            // Drops may be up to half a band above the top: 5.94 + 5.22 + 1, about 12.2.
            ASSERT_LE(drop.z, top + band / 2 + 1.0 + 1e-3) << frame;
            visible += drop.alpha > 0.001f ? 1 : 0;
        }
        live_frames += visible > 0 ? 1 : 0;
        most_emitters = std::max(most_emitters, instance.live_count);
    }
    EXPECT_GT(live_frames, 250);
    // The rain emitter itself counts as one, so more than one means that a splash was started.
    EXPECT_GT(most_emitters, 1);
    // Drops that reached the floor started splashes, which run out.
    std::vector<ParticleBatch> batches;
    std::vector<PrimitiveBatch> primitives;
    world.draw_effect(instance, 0, batches, std::nullopt, &primitives);
    ASSERT_FALSE(primitives.empty());
    const PrimitiveBatch& streaks = primitives.back();
    EXPECT_EQ(streaks.sprites, 0);
    EXPECT_EQ(streaks.vertices.size() % 3, 0u);
    EXPECT_EQ(streaks.blend, 0x0000008000000044ull);
    EXPECT_EQ(error_of([&] { world.draw_effect(instance, 0, batches); }),
              "particle runtime: unhosted the rain / snow draw without a primitive sink (00399080)");
    // Release must clear the owner, or the pool would stay tied to an emitter that is gone.
    world.release_instance(instance);
    EXPECT_EQ(world.drop_pools[0].owner, nullptr);
}

TEST(RainEmitter, FourPoolsGoToTheNearestEmitters) {
    Weather weather;
    // This world holds no splash definition, so the child entry that names it is switched off.
    weather.rain.put<std::int32_t>(f::kChildCount, 0);
    ParticleWorld world({&weather.rain}, weather.host());
    world.weather_definitions = {-1, 0, -1};
    world.resize_drop_pools(10);
    WeatherCamera camera;
    camera.position = {0, 0, 0, 1};
    camera.forward = {1, 0, 0, 0};
    std::vector<EffectInstance> instances(6);
    const float distances[] = {10, 20, 30, 40, 50, 12};
    const QuadMatrix identity = at(0, 0, 0);
    for (std::size_t k = 0; k < instances.size(); ++k) {
        world.create_instance(instances[k], 0, 1.0f, &identity);
        set_weather_emitter_value(instances[k], &camera, {-5, -5, -5, 1}, {5, 5, 5, 1}, false);
    }
    std::vector<std::int32_t> pools, counts;
    for (std::size_t k = 0; k < instances.size(); ++k) {
        const QuadMatrix node = at(distances[k], 0, 0);
        // Pools are handed out during updates, so the order of this loop matters. At 50 the fifth
        // is 10 farther than the farthest owner and gets nothing. At 12 the sixth is just 2
        // farther than the owner at 10, within the margin of 5, and takes pool 0 from it.
        world.update_emitter(instances[k], &node, false, 0.1f, nullptr);
        pools.push_back(instances[k].emitters.front()->drop_pool);
        counts.push_back(instances[k].emitters.front()->particle_count);
    }
    // The fifth finds no pool whose owner is less than 5 nearer; the sixth
    // takes the first owner's.
    EXPECT_EQ(pools, (std::vector<std::int32_t>{0, 1, 2, 3, -1, 0}));
    // An emitter without a pool has no drops at all, not a reduced number.
    EXPECT_EQ(counts, (std::vector<std::int32_t>{10, 10, 10, 10, 0, 10}));
    EXPECT_EQ(world.drop_pools[0].owner, instances[5].emitters.front().get());
    // Snow drops drift along their own fixed direction and draw as sprites.
    std::vector<ParticleBatch> batches;
    std::vector<PrimitiveBatch> sprites;
    for (int k = 0; k < 30; ++k) {
        const QuadMatrix node = at(12, 0, 0);
        world.update_emitter(instances[5], &node, false, 0.1f, nullptr);
    }
    world.draw_effect(instances[5], 0, batches, std::nullopt, &sprites);
    ASSERT_EQ(sprites.size(), 1u);
    EXPECT_EQ(sprites[0].sprites, 1);
    EXPECT_EQ(error_of([&] { world.resize_drop_pools(-1); }),
              "particle runtime: unhosted a negative drop count (0039b210)");
    EffectInstance bare;
    // The refused creation leaves bare without emitters, which is the state the density setter is
    // then tested on.
    EXPECT_EQ(error_of([&] { world.create_instance(bare, 0, 1.0f, nullptr); }),
              "particle runtime: unhosted the rain / snow emitter (0x140 bytes) of an effect "
              "instance without a matrix (0039b3a0)");
    EXPECT_EQ(error_of([&] { set_weather_emitter_density(bare, 1, 1); }),
              "particle runtime: unhosted a weather setter on an instance without emitters "
              "(003a3310)");
}

}  // namespace particle_weather_test
