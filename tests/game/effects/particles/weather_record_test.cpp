/*
 * Checks WeatherField, which keeps effect instances for the weather volumes near a cube ahead of
 * the camera. Each update gets the camera, the list of volumes and a bundle of host callbacks; the
 * field spawns, configures, advances and releases instances through that bundle. The fake host
 * stores what each instance was last told, so the tests can compare both sides. Instances refer to
 * volumes by their index in the list, so the list must keep its order between updates. The last
 * test replays a camera path and compares the field with precomputed results frame by frame.
 */
#include "weather_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <vector>

#include "error_text.h"
#include "weather_cases.h"

namespace weather_record_test {

using namespace tovik;
using particle::EffectBounds;
using particle::Quad;
using particle::QuadMatrix;
using tovik::test::error_of;

WeatherVolume volume(std::int32_t type, Quad min, Quad max) {
    return {type, min, max};
}

// The play session's side: live instances with what they were last told.
struct Host {
    struct Instance {
        // A share is a positive fraction, so -1 marks an instance that has not been given one yet.
        float share = -1.0f;
        EffectBounds bounds{};
        bool rain = false;
        int advanced = 0;
    };
    std::map<std::uint64_t, Instance> live;
    std::vector<std::uint64_t> volumes_of;  // by handle - 1
    std::uint64_t next = 1;
    int weather_steps = 0;
    // Only a view: a test must set it before update() and keep the vector alive and unchanged in
    // size while the host is in use.
    std::span<const WeatherVolume> offered;
    WeatherFieldHost bundle() {
        WeatherFieldHost h;
        // The volume arrives as an index into offered. Points on a face count as inside, since
        // only values strictly beyond min or max are refused.
        h.point_in_volume = [this](std::uint64_t v, const Quad& p) {
            const WeatherVolume& box = offered[v];
            for (int k = 0; k < 3; ++k)
                if (p[k] < box.min[k] || p[k] > box.max[k]) return false;
            return true;
        };
        h.spawn_instance = [this](std::int32_t, const QuadMatrix&) {
            // A fresh record under a new handle. The later callbacks use at(), which throws for a
            // handle that was never issued or is already released.
            live[next] = {};
            return next++;
        };
        h.release_instance = [this](std::uint64_t handle) { ASSERT_EQ(live.erase(handle), 1u); };
        h.configure_instance = [this](std::uint64_t handle, bool rain, float, float, float) {
            live.at(handle).rain = rain;
        };
        h.set_instance_bounds = [this](std::uint64_t handle, const EffectBounds& b, bool) {
            live.at(handle).bounds = b;
        };
        h.set_instance_share = [this](std::uint64_t handle, float share) {
            live.at(handle).share = share;
        };
        h.advance_instance = [this](std::uint64_t handle, const QuadMatrix&, float) {
            ++live.at(handle).advanced;
        };
        h.advance_weather = [this](float) { ++weather_steps; };
        return h;
    }
};

WeatherCamera camera_at(float x, float y, float z) {
    WeatherCamera camera;
    camera.position = {x, y, z, 1};
    // Identity axes. The second one, +y, is the heading, the same slot that the model test fills
    // from its recorded heading.
    camera.axes = {Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}};
    camera.present = true;
    return camera;
}

TEST(WeatherField, NeedsAnEffectEntry) {
    // A missing entry (nullopt) is an error, while an entry of -1 is accepted and only sets the
    // particle count to 0.
    EXPECT_EQ(error_of([] { WeatherField(-3, 10, 1, 2, 3, std::nullopt, 5); }),
              "Weather field: 002348e0: 0x4f7a50[-3] has no entry (the original reads address 0)");
    const WeatherField unknown(23, 10, 1, 40, 3, -1, 500);
    EXPECT_EQ(unknown.particles, 0);
    const WeatherField rain(23, 10, 1, 40, 3, 4, 500);
    EXPECT_EQ(rain.particles, 500);
    // The cube is centred on the origin with half of the 40 on each side, hence -20 to 20.
    EXPECT_EQ(rain.cube.min, (Quad{-20, -20, -20, 1}));
    EXPECT_EQ(rain.cube.max, (Quad{20, 20, 20, 1}));
}

TEST(WeatherField, BoxesOverlapWhenTheyTouch) {
    const EffectBounds a{{0, 0, 0, 1}, {10, 10, 10, 1}};
    struct Case {
        EffectBounds b;
        bool overlap;
    };
    // Bounds are inclusive: boxes that share the face x = 10 overlap, and a gap of 0.001 separates
    // them. The last case is apart in z alone, which shows that one separated axis is enough.
    const Case cases[] = {
        {{{5, 5, 5, 1}, {6, 6, 6, 1}}, true},           {{{10, 0, 0, 1}, {20, 10, 10, 1}}, true},
        {{{10.001f, 0, 0, 1}, {20, 10, 10, 1}}, false}, {{{-20, 0, 0, 1}, {0, 10, 10, 1}}, true},
        {{{0, 0, -9, 1}, {10, 10, -0.5f, 1}}, false},
    };
    for (const Case& c : cases) {
        // Both orders are tried because the result must not depend on which box comes first.
        EXPECT_EQ(boxes_overlap(a, c.b), c.overlap) << c.b.min[0];
        EXPECT_EQ(boxes_overlap(c.b, a), c.overlap) << c.b.min[0];
    }
}

TEST(WeatherField, ClipBoxesWidenTo16InsideTheVolume) {
    const EffectBounds field{{0, 0, -5, 1}, {40, 40, 5, 1}};
    struct Case {
        EffectBounds volume, expected;
    };
    const Case cases[] = {
        // Wide overlap: the cube's part in x and y, the volume's own z.
        {{{-100, -100, -50, 1}, {100, 100, 50, 1}}, {{0, 0, -50, 1}, {40, 40, 50, 1}}},
        // Four wide in x: grows by 12 each way, but not past the volume.
        {{{36, -100, -50, 1}, {100, 100, 50, 1}}, {{36, 0, -50, 1}, {52, 40, 50, 1}}},
        {{{-100, 38, -50, 1}, {100, 45, 50, 1}}, {{0, 38, -50, 1}, {40, 45, 50, 1}}},
    };
    for (const Case& c : cases) {
        const EffectBounds box = weather_clip_box(field, c.volume);
        EXPECT_EQ(box.min, c.expected.min) << c.volume.min[0];
        EXPECT_EQ(box.max, c.expected.max) << c.volume.min[0];
    }
}

TEST(WeatherField, WithoutVolumesOnlyTheWeatherAdvances) {
    WeatherField field(23, 10, 1, 40, 3, 4, 500);
    Host host;
    // Both boxes contain the camera, so it is their types, 3 and -1, that keep instances from
    // being spawned.
    const std::vector<WeatherVolume> volumes = {
        volume(3, {-100, -100, -100, 1}, {100, 100, 100, 1}),
        volume(-1, {-100, -100, -100, 1}, {100, 100, 100, 1})};
    host.offered = volumes;
    for (int i = 0; i < 5; ++i) field.update(0.1f, camera_at(0, 0, 0), volumes, host.bundle());
    EXPECT_TRUE(field.instances.empty());
    EXPECT_EQ(host.weather_steps, 5);
    WeatherCamera absent = camera_at(0, 0, 0);
    absent.present = false;
    // Without a camera the update does nothing at all, so even the weather step count stays at 5.
    field.update(0.1f, absent, volumes, host.bundle());
    EXPECT_EQ(host.weather_steps, 5);
}

TEST(WeatherField, TheFarthestInactiveOfMoreThanFourIsGivenUp) {
    // Six volumes within reach of the cube around (0, 20, 0); the two at
    // x = -62 and x = -50 do not overlap it and lie behind the travel.
    std::vector<WeatherVolume> volumes;
    for (float x : {0.0f, 5.0f, 10.0f, 15.0f})
        volumes.push_back(volume(14, {x, 0, -5, 1}, {x + 2, 30, 5, 1}));
    volumes.push_back(volume(14, {-62, 0, -5, 1}, {-56, 30, 5, 1}));
    volumes.push_back(volume(14, {-50, 0, -5, 1}, {-44, 30, 5, 1}));
    WeatherField field(22, 10, 1, 40, 3, 4, 500);
    Host host;
    host.offered = volumes;
    // From x = -50 only the last two volumes are within the cube, which leaves two instances that
    // turn inactive once the camera moves to the origin.
    field.update(0.1f, camera_at(-50, 0, 0), volumes, host.bundle());
    ASSERT_EQ(field.instances.size(), 2u);
    field.update(0.1f, camera_at(0, 0, 0), volumes, host.bundle());
    // Four spawned, six held, the inactive one farther away released.
    ASSERT_EQ(field.instances.size(), 5u);
    // With six held, the limit of four lets one inactive instance go: volume 4, at x = -62, is
    // farther from the camera than volume 5 at x = -50.
    for (const WeatherInstance& w : field.instances) EXPECT_NE(w.volume, 4u);
    EXPECT_EQ(host.live.size(), 5u);
    // The share is split among the active instances only: 1 / 4, with the remaining inactive one
    // not counted.
    EXPECT_FLOAT_EQ(field.share, 0.25f);
    for (const WeatherInstance& w : field.instances) {
        if (!w.active) continue;
        const Host::Instance& state = host.live.at(w.handle);
        EXPECT_FALSE(state.rain);
        EXPECT_EQ(state.share, 0.25f);
        // The volumes are 2 wide in x. Widening to 16 is clamped to the volume, so the full width
        // of 2 has to survive.
        EXPECT_GE(state.bounds.max[0] - state.bounds.min[0], 2.0f);
    }
    int drawn = 0;
    field.draw([&](std::uint64_t, std::int32_t alpha) {
        EXPECT_EQ(alpha, 128);
        ++drawn;
    });
    // Five instances are held but the inactive one is not drawn.
    EXPECT_EQ(drawn, 4);
    std::vector<std::uint64_t> released;
    // Release covers inactive instances too. The callback given here only collects handles, so the
    // host's own map keeps its five entries.
    field.release_all([&](std::uint64_t handle) { released.push_back(handle); });
    EXPECT_EQ(released.size(), 5u);
    EXPECT_TRUE(field.instances.empty());

    // A volume list shorter than the instances know is refused.
    WeatherField held(22, 10, 1, 40, 3, 4, 500);
    held.update(0.1f, camera_at(0, 0, 0), volumes, host.bundle());
    EXPECT_EQ(error_of([&] {
                  // The instances were made from six volumes, so with two offered, index 2 is the
                  // first that no longer exists. The field must notice this before it uses the
                  // index.
                  held.update(0.1f, camera_at(0, 0, 0), std::span(volumes).first(2), host.bundle());
              }),
              "Weather field: weather volume 2 is past the 2 trigger boxes offered");
}

#ifdef TOVIK_HAVE_WEATHER_CASES
TEST(WeatherField, TwoThousandFramesMatchTheModel) {
    using namespace tovik::test;
    std::vector<WeatherVolume> volumes;
    for (std::size_t i = 0; i < kWeatherCaseVolumeCount; ++i) {
        const auto& v = kWeatherCaseVolumes[i];
        volumes.push_back(
            volume(v.type, {v.min[0], v.min[1], v.min[2], 1}, {v.max[0], v.max[1], v.max[2], 1}));
    }
    WeatherField field(23, kWeatherCaseDrops, 1, kWeatherCaseFar, 3, 4, 500);
    Host host;
    host.offered = volumes;
    std::uint64_t spawned = 0;
    for (std::size_t k = 0; k < kWeatherCaseFrameCount; ++k) {
        const WeatherCaseFrame& frame = kWeatherCaseFrames[k];
        WeatherCamera camera;
        for (int c = 0; c < 4; ++c) {
            // Positions and headings are stored as bit patterns, so the field gets exactly the
            // model's floats with no rounding through decimal text.
            camera.position[c] = std::bit_cast<float>(frame.position[c]);
            camera.axes[1][c] = std::bit_cast<float>(frame.heading[c]);
        }
        camera.present = true;
        // The host raises next by one for each spawn, so the difference after the update is the
        // number of instances started in this frame.
        const std::uint64_t before = host.next;
        field.update(1.0f / 30.0f, camera, volumes, host.bundle());
        spawned += host.next - before;
        // Comparing bits makes the smallest rounding difference in the share fail.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(field.share), frame.share) << "frame " << k;
        ASSERT_EQ(host.next - before, static_cast<std::uint64_t>(frame.spawned)) << "frame " << k;
        ASSERT_EQ(field.instances.size(), static_cast<std::size_t>(frame.kept)) << "frame " << k;
        std::uint32_t active = 0;
        for (const WeatherInstance& w : field.instances) {
            // Only weather volumes ever hold instances.
            ASSERT_EQ(volumes[w.volume].type, 14);
            // One bit per volume index, so volumes 0 and 3 give 1 + 8 = 9. A 32-bit mask requires
            // indices below 32.
            if (w.active) active |= 1u << w.volume;
        }
        ASSERT_EQ(active, frame.active) << "frame " << k;
        ASSERT_EQ(host.live.size(), field.instances.size());
    }
    // Guards against a path that hardly meets any volume, where the comparisons above would prove
    // little.
    EXPECT_GT(spawned, 20u);
}
#endif

}  // namespace weather_record_test
