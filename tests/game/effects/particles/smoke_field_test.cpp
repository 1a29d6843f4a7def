/*
 * Drives a SmokeField against a fake host that records which puffs are alive, the strength each
 * was last given and how often it was advanced. The tests call update() with the host's callbacks,
 * then compare field.puffs with the host's maps. Field and host are linked by handle alone:
 * spawn_puff issues one, later callbacks pass it back and release_puff retires it. The updated
 * fields share one set of constructor values, giving full strength up to 4, a disc of 10 and a
 * reach of 20, so those numbers recur in the expectations.
 */
#include "smoke_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "error_text.h"
#include "zh_math.h"

namespace smoke_field_test {

using namespace tovik;
using particle::Quad;
using particle::QuadMatrix;
using tovik::test::error_of;

// The play session's side: live puffs with their strength, a camera that
// the test moves, a seeded random source.
struct Host {
    std::optional<QuadMatrix> camera = particle::identity_at({0, 0, 0, 1});
    std::optional<std::int32_t> effect = 5;
    // Strength by handle. An entry exists exactly while the host counts the puff as live, so the
    // size of the map is the live count.
    std::map<std::uint64_t, float> strength;
    std::map<std::uint64_t, int> advanced;
    // Issued handles start at 1, which leaves 0 free for puffs that a test places by hand without
    // the host knowing them.
    std::uint64_t next = 1;
    std::uint64_t released = 0;
    std::uint32_t seed = 12345;
    // The callbacks capture this and read the members when called, so a test may change camera or
    // effect between updates, but the Host must outlive the bundle and stay at its address.
    SmokeFieldHost bundle() {
        SmokeFieldHost h;
        h.effect_for_type = [this](std::int32_t) { return effect; };
        h.camera = [this] { return camera; };
        h.random = [this] {
            // Unsigned overflow wraps, and the shift below clears the top bit, so the result is a
            // non-negative int32 and the sequence repeats on each run.
            seed = seed * 1103515245u + 12345u;
            return static_cast<std::int32_t>(seed >> 1);
        };
        h.spawn_puff = [this](std::int32_t e, const QuadMatrix&) {
            EXPECT_EQ(e, *effect);
            // No valid strength is negative, so a puff that is spawned but never given a strength
            // fails the range check in the camera path test.
            strength[next] = -1.0f;
            return next++;
        };
        h.release_puff = [this](std::uint64_t puff) {
            // A second release, or the release of a handle the host never issued, erases nothing
            // and fails here.
            ASSERT_EQ(strength.erase(puff), 1u);
            advanced.erase(puff);
            ++released;
        };
        h.set_puff_strength = [this](std::uint64_t puff, float s) { strength.at(puff) = s; };
        h.advance_puff = [this](std::uint64_t puff, const QuadMatrix&, float) { ++advanced[puff]; };
        return h;
    }
    void place(float x, float y, float z) { (*camera)[3] = {x, y, z, 1}; }
};

float distance(const Quad& a, const Quad& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST(SmokeField, BuildsItsRingFromTheAtmosphereValues) {
    const SmokeField field(3, 2.0f, 2.0f, 8.0f, 1.0f);
    EXPECT_EQ(field.spacing, 2.0f);
    EXPECT_EQ(field.fade, 4.0f);
    EXPECT_EQ(field.disc, 10.0f);
    EXPECT_EQ(field.step, 2.0f * zh_math::asinf(0.125f));
    // With step = 2 * asin(0.125), about 0.2507, a quarter turn holds 6.27 steps; adding 0.5 and
    // truncating gives 6 points.
    EXPECT_EQ(field.ring_points, static_cast<std::int32_t>(1.5707964f / field.step + 0.5f));
    EXPECT_EQ(error_of([] { SmokeField(3, 0.0f, 1.0f, 8.0f, 1.0f); }),
              "Smoke field: cvt.w.s out of range");

    struct Case {
        float d, expected;
    };
    // Strength is 1 up to fade (4) and falls in a straight line to 0 at disc (10), so 7 gives (10
    // - 7) / (10 - 4) = 0.5. Beyond the disc it stays 0 and does not go negative.
    for (const Case c : {Case{0, 1}, Case{4, 1}, Case{7, 0.5f}, Case{10, 0}, Case{19.9f, 0}})
        EXPECT_EQ(field.fade_strength(c.d), c.expected) << c.d;
}

TEST(SmokeField, AnUnloadedTypeOrNoCameraChangesNothing) {
    SmokeField field(3, 2.0f, 2.0f, 8.0f, 1.0f);
    Host host;
    host.place(5, 5, 5);
    for (const std::optional<std::int32_t> effect :
         {std::optional<std::int32_t>{}, std::optional<std::int32_t>{-1}}) {
        host.effect = effect;
        field.update(0.1f, host.bundle());
        EXPECT_TRUE(field.puffs.empty());
        // The camera stands at (5, 5, 5), so an untouched last_camera shows that the update
        // stopped before it recorded the position.
        EXPECT_EQ(field.last_camera, (Quad{0, 0, 0, 0}));
    }
    host.effect = 2;
    host.camera.reset();
    field.update(0.1f, host.bundle());
    EXPECT_TRUE(field.puffs.empty());
    SmokeFieldHost none;
    EXPECT_EQ(error_of([&] { field.update(0.1f, none); }),
              "SmokeFieldHost: the host has no effect_for_type service.");
}

TEST(SmokeField, FillsTheDiscThenRingsAheadOfTheCamera) {
    SmokeField field(3, 2.0f, 2.0f, 8.0f, 1.0f);
    Host host;
    host.place(0, 0, 0);
    // A stationary camera looks along its heading axis (+y here).
    field.update(0.1f, host.bundle());
    ASSERT_GE(field.puffs.size(), 25u);
    for (std::size_t i = 0; i < 25; ++i) {
        EXPECT_LE(distance(field.puffs[i].position, {0, 0, 0, 1}), 10.0f);
        EXPECT_EQ(host.strength.at(field.puffs[i].handle),
                  field.fade_strength(particle::field_length(field.puffs[i].position)));
    }
    // Puffs after the filled disc belong to the ring: they sit on the disc's edge, in the half
    // ahead of the camera, and start at strength 0 so that they do not pop into view.
    for (std::size_t i = 25; i < field.puffs.size(); ++i) {
        EXPECT_NEAR(distance(field.puffs[i].position, {0, 0, 0, 1}), 10.0f, 1e-4f);
        EXPECT_GT(field.puffs[i].position[1], 0.0f);
        EXPECT_EQ(host.strength.at(field.puffs[i].handle), 0.0f);
    }
    EXPECT_EQ(host.advanced.size(), field.puffs.size());

    // Moving along +y puts the ring's middle point straight ahead at disc.
    SmokeField moving(3, 2.0f, 2.0f, 8.0f, 1.0f);
    Host second;
    moving.puffs.push_back({0, {0, -100, 0, 1}});  // keeps the fill away
    moving.update(0.1f, second.bundle());
    // The first update recorded the origin as last_camera. Its puffs are dropped here, and the
    // distant one is put back because an empty list would trigger the fill again.
    moving.puffs.clear();
    moving.puffs.push_back({0, {0, -100, 0, 1}});
    // The step from y = 0 to y = 1 gives the direction of travel, so the ring's middle point lands
    // at 1 + 10 = 11 on y.
    second.place(0, 1, 0);
    moving.update(0.1f, second.bundle());
    bool ahead = false;
    for (const auto& puff : moving.puffs)
        if (puff.position == Quad{0, 11, 0, 1}) ahead = true;
    EXPECT_TRUE(ahead);
}

TEST(SmokeField, PuffsBeyondReachAreReleased) {
    SmokeField field(3, 2.0f, 2.0f, 8.0f, 1.0f);
    Host host;
    host.strength[100] = 5.0f;
    host.strength[101] = 5.0f;
    // Reach is 20, twice the disc: 19.9 stays at strength 0, while 20.1 and 20.5 go. The puff with
    // handle 0 is dropped without a release call, so released ends at 1.
    field.puffs = {{100, {19.9f, 0, 0, 1}}, {101, {20.1f, 0, 0, 1}}, {0, {0, 20.5f, 0, 1}}};
    field.update(0.0f, host.bundle());
    EXPECT_EQ(host.strength.at(100), 0.0f);
    EXPECT_FALSE(host.strength.count(101));
    EXPECT_EQ(host.released, 1u);
    EXPECT_EQ(field.puffs.front().handle, 100u);

    Host vanishing;
    int asked = 0;
    SmokeFieldHost bundle = vanishing.bundle();
    bundle.camera = [&]() -> std::optional<QuadMatrix> {
        // Only the first query in the update is answered; a later one finds no camera and must
        // raise the error, leaving last_camera as it was.
        if (asked++ == 0) return particle::identity_at({0, 0, 0, 1});
        return std::nullopt;
    };
    SmokeField still(3, 2.0f, 2.0f, 8.0f, 1.0f);
    EXPECT_EQ(error_of([&] { still.update(0.1f, bundle); }),
              "Smoke field: camera vanished (00234dbc)");
    EXPECT_EQ(still.last_camera, (Quad{0, 0, 0, 0}));
}

TEST(SmokeField, AlongACameraPathPuffsFadeAndRefill) {
    SmokeField field(3, 2.0f, 2.0f, 8.0f, 1.0f);
    Host host;
    std::size_t most = 0;
    bool refilled = false;
    for (int frame = 0; frame < 2000; ++frame) {
        const float t = static_cast<float>(frame) * 0.05f;
        // A loop, then a jump far away that empties the field.
        if (frame == 1000) {
            // The jump puts the old puffs far outside the reach of 20, so this one update has to
            // release them and also fill the new disc.
            host.place(500, 500, 0);
        } else {
            // The angle grows by 0.005 per frame, so the camera moves about 0.15 units along a
            // circle of radius 30. After the jump the same circle is centred on (500, 500).
            host.place(30.0f * std::cos(t * 0.1f) + (frame > 1000 ? 500.0f : 0.0f),
                       30.0f * std::sin(t * 0.1f) + (frame > 1000 ? 500.0f : 0.0f), 0);
        }
        const std::size_t before = host.released;
        field.update(1.0f / 30.0f, host.bundle());
        if (frame == 1000) {
            EXPECT_GT(host.released, before);
            refilled = field.puffs.size() >= 25;
        }
        most = std::max(most, field.puffs.size());
        const Quad camera = (*host.camera)[3];
        for (const SmokePuff& puff : field.puffs) {
            const float d = particle::field_length(particle::vec4_sub(puff.position, camera));
            ASSERT_LE(d, 20.0f);
            const float s = host.strength.at(puff.handle);
            ASSERT_GE(s, 0.0f);
            ASSERT_LE(s, 1.0f);
            if (d >= 10.0f) {
                ASSERT_EQ(s, 0.0f);
            }
        }
        // Equal sizes show that no puff was dropped without its release and none was released
        // while the field still held it.
        ASSERT_EQ(host.strength.size(), field.puffs.size());
    }
    EXPECT_TRUE(refilled);
    EXPECT_LT(most, 400u);
    std::size_t drawn = 0;
    // Drawing must follow the order of field.puffs, since drawn is used as the index of the puff
    // expected next.
    field.draw([&](std::uint64_t handle, std::int32_t alpha, const QuadMatrix& m) {
        EXPECT_EQ(alpha, 128);
        EXPECT_EQ(m[3], field.puffs[drawn].position);
        EXPECT_EQ(handle, field.puffs[drawn].handle);
        ++drawn;
    });
    EXPECT_EQ(drawn, field.puffs.size());
}

}  // namespace smoke_field_test
