/*
 * Checks the two decal lists, marks and blood, from placing through ageing to drawing, against a
 * small in-memory world. A test sizes the lists first, since adding to unsized lists is an error,
 * then places marks directly or blood through a scripted ray caster. Ageing and drawing work on
 * the same lists and ask the object host for matrices and state, so moving or hiding an object
 * between calls changes what comes out. An age of -1 means not fading, the fade runs from 0 to 2,
 * and dead decals carry a marker age.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "decals.h"
#include "error_text.h"

namespace decals_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Movable objects by handle: their world matrices and whether they are
// present (state bytes 1, 1, 0).
struct Objects {
    // A handle missing here gives a default transform; for a decal's owner the draw treats that as
    // an error.
    std::map<std::uint64_t, ConsoleMatrix> matrices;
    std::map<std::uint64_t, bool> present;
    // The callbacks hold a pointer to this Objects, not copies of the maps: later changes show
    // through a host made earlier, and the host must not outlive the object.
    DecalObjectHost host() {
        DecalObjectHost h;
        h.transform = [this](std::uint64_t o) {
            const auto it = matrices.find(o);
            return it == matrices.end() ? DecalObjectTransform{} : DecalObjectTransform{it->second, true};
        };
        h.state = [this](std::uint64_t o) {
            const auto it = present.find(o);
            const bool here = it == present.end() || it->second;
            return std::array<std::uint8_t, 3>{1, static_cast<std::uint8_t>(here ? 1 : 0), 0};
        };
        return h;
    }
};

ConsoleMatrix at(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Every ray meets `object` (kind 1) with the given normal.
BloodRayCaster every_ray_meets(std::uint64_t object, ConsoleVector normal) {
    return [=](const ConsoleVector&, const ConsoleVector&) {
        BloodRayHit hit;
        hit.hit = true;
        hit.kind = 1;
        hit.first_object = object;
        hit.normal = normal;
        return hit;
    };
}

BloodDecalCull no_cull() {
    return [](std::uint64_t, std::int32_t) { return false; };
}

TEST(Decals, FullMarksListFadesTenAheadOfTheCursor) {
    Objects objects;
    DecalLists lists;
    init_decal_lists(lists, 100, 20);
    // A tenth of the list's size in both cases: 100 gives 10, 20 gives 2.
    EXPECT_EQ(lists.marks.fade_ahead, 10);
    EXPECT_EQ(lists.blood.fade_ahead, 2);
    ASSERT_EQ(lists.directions.size(), 32u);
    for (int i = 0; i < 100; ++i) add_decal(lists, at(float(i), 0, 0), 5, 0x04, 0, 0.5f, objects.host());
    for (const Decal& d : lists.marks.decals) EXPECT_EQ(d.age, -1.0f);
    // The 101st mark wraps to slot 0 and starts the fade ten slots on, in slot 10, so a mark is
    // already fading before its slot is reused. Flags 0x104 are stored as 0x05: bit 0x100 is
    // dropped and bit 0x01 set.
    add_decal(lists, at(500, 0, 0), 5, 0x104, 0, 0.5f, objects.host());
    EXPECT_EQ(lists.marks.count, 100);
    EXPECT_EQ(lists.marks.cursor, 1);
    EXPECT_EQ(lists.marks.decals[0].transform[12], 500.0f);
    EXPECT_EQ(lists.marks.decals[0].flags, 0x05u);
    EXPECT_EQ(lists.marks.decals[10].age, 0.0f);
    EXPECT_EQ(lists.marks.decals[11].age, -1.0f);
    // A dead decal is not brought back to fading.
    kill_all_decals(lists);
    add_decal(lists, at(501, 0, 0), 5, 0x04, 0, 0.5f, objects.host());
    // The new mark went into slot 1, so slot 11 (1 + 10) was next to fade, but it stays dead. The
    // new mark itself is alive.
    EXPECT_EQ(lists.marks.decals[11].age, kDeadDecal);
    EXPECT_EQ(lists.marks.decals[1].age, -1.0f);

    EXPECT_EQ(error_of([&] { init_decal_lists(lists, 0, 20); }), "0027a020: decal list sizes must be positive");
    DecalLists never;
    EXPECT_EQ(error_of([&] { add_decal(never, at(0, 0, 0), 5, 0, 0, 1, objects.host()); }),
              "0027a020: decal list sizes must be positive");
}

TEST(Decals, TwentyFiveBloodDecalsFadeTheOldestFirst) {
    Objects objects;
    DecalLists lists;
    init_decal_lists(lists, 100, 20);
    for (std::uint64_t k = 1; k <= 25; ++k) {
        objects.matrices[k] = kConsoleIdentity;
        // All 32 rays meet the same object, so a call places one decal, in slot k - 1 until the
        // list wraps at k = 21.
        average_blood_normal(lists, {0, 0, 0, 1}, 9, std::nullopt, 2.0f, every_ray_meets(k, {0, 0, 1, 0}),
                             objects.host());
    }
    // Decals 21 to 25 took slots 0 to 4; the oldest left, 6 and 7 in slots
    // 5 and 6, are fading, the rest not.
    for (int s = 0; s < 20; ++s) {
        // Slot 4 shows why just two are left fading: decal 23, in slot 2, started the fade in slot
        // 4, then decal 25 overwrote slot 4 with an age of -1 and started slot 6.
        const Decal& d = lists.blood.decals[std::size_t(s)];
        EXPECT_EQ(d.object, s < 5 ? std::uint64_t(21 + s) : std::uint64_t(s + 1)) << s;
        EXPECT_EQ(d.age, (s == 5 || s == 6) ? 0.0f : -1.0f) << s;
        EXPECT_EQ(d.flags, 10u);
    }
    // Ageing moves just the two fading decals, from 0 to 1, half way to the end at 2; the others
    // keep -1 and the full alpha of 0.33.
    age_decal_lists(lists, 1.0f, objects.host());
    std::vector<BloodDecalEntry> entries = make_blood_decal(lists.blood, objects.host(), no_cull(), objects.host());
    ASSERT_EQ(entries.size(), 20u);
    EXPECT_EQ(entries[5].alpha, 0.5f * 0.33f);
    EXPECT_EQ(entries[4].alpha, 0.33f);
    // At age 2 slots 5 and 6 drop out. Entries are packed, so index 5 now holds slot 7.
    age_decal_lists(lists, 1.0f, objects.host());
    entries = make_blood_decal(lists.blood, objects.host(), no_cull(), objects.host());
    ASSERT_EQ(entries.size(), 18u);
    EXPECT_EQ(entries[5].slot, 7);
    EXPECT_EQ(entries[5].object, 8u);
    // The blood pass's cull test and a hidden owner both leave a decal out;
    // an owner gone from the world kills its decal at the next ageing.
    entries = make_blood_decal(lists.blood, objects.host(),
                               [](std::uint64_t o, std::int32_t) { return o == 21; }, objects.host());
    EXPECT_EQ(entries.size(), 17u);
    objects.present[22] = false;
    EXPECT_EQ(make_blood_decal(lists.blood, objects.host(), no_cull(), objects.host()).size(), 17u);
    // A step of zero shows that the kill comes from the owner's state, not from time passing.
    // Object 22 sits in slot 1.
    age_decal_lists(lists, 0.0f, objects.host());
    EXPECT_EQ(lists.blood.decals[1].age, kDeadDecal);
}

TEST(Decals, BloodOnAMovingDoorFollowsIt) {
    Objects objects;
    DecalLists lists;
    init_decal_lists(lists, 100, 20);
    // The door turned 90 degrees about z, at (10, 0, 0).
    objects.matrices[7] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1};
    // The decal sits at the point passed in; the rays supply the object and the normal. Taking the
    // door's origin from (10, 1, 0) leaves (0, 1, 0), which lies along the door's x axis, hence
    // (1, 0, 0). The normal of length 2 is brought to length 1 before it is stored.
    average_blood_normal(lists, {10, 1, 0, 1}, 9, std::nullopt, 2.0f, every_ray_meets(7, {2, 0, 0, 0}),
                         objects.host());
    ASSERT_EQ(lists.blood.count, 1);
    // Kept in the door's space: the point (1, 0, 0), the normal (0, -1, 0).
    const ConsoleMatrix& local = lists.blood.decals[0].transform;
    EXPECT_EQ((ConsoleVector{local[12], local[13], local[14], local[15]}), (ConsoleVector{1, 0, 0, 1}));
    EXPECT_EQ((ConsoleVector{local[4], local[5], local[6], local[7]}), (ConsoleVector{0, -1, 0, 0}));
    std::vector<BloodDecalEntry> entries = make_blood_decal(lists.blood, objects.host(), no_cull(), objects.host());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].position, (ConsoleVector{10, 1, 0, 1}));
    EXPECT_EQ(entries[0].normal, (ConsoleVector{1, 0, 0, 0}));
    // The door swings back and slides to (20, 0, 0).
    objects.matrices[7] = at(20, 0, 0);
    // The new matrix alone moves the decal: local x 1 + 20 = 21, and with no turn left the world
    // normal is the local one.
    entries = make_blood_decal(lists.blood, objects.host(), no_cull(), objects.host());
    EXPECT_EQ(entries[0].position, (ConsoleVector{21, 0, 0, 1}));
    EXPECT_EQ(entries[0].normal, (ConsoleVector{0, -1, 0, 0}));
    EXPECT_EQ(entries[0].half_size, 2.0f);
    EXPECT_EQ(entries[0].texture, 9);

    // A bullet hole on the door is drawn in its space with its matrix.
    add_decal(lists, at(21, 0, 0), 3, 0x08, 7, 0.5f, objects.host());
    // Moved after the add: the mark was stored at x = 21 - 20 = 1, and the batch takes the matrix
    // found at the draw. The corner at 1 - 0.5 = 0.5 is in door space, not in the world.
    objects.matrices[7] = at(30, 0, 0);
    const std::vector<DecalBatch> batches = draw_decals(lists.marks, objects.host());
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].object_transform, at(30, 0, 0));
    EXPECT_TRUE(batches[0].object_valid);
    EXPECT_EQ(batches[0].quads[0][0].position, (ConsoleVector{0.5f, 0, -0.5f, 1}));
}

TEST(Decals, RaysMeetingObjectsPlaceOneDecalEach) {
    Objects objects;
    objects.matrices[1] = kConsoleIdentity;
    objects.matrices[2] = kConsoleIdentity;
    DecalLists lists;
    init_decal_lists(lists, 100, 20);
    int ray = 0;
    // Rays alternate between the floor (kind 1, object 1, normal up) and a
    // wall (kind 15 with its flagged second object 2, normal along x); one
    // in three meets nothing usable.
    const BloodRayCaster cast = [&](const ConsoleVector& from, const ConsoleVector& along) {
        EXPECT_EQ(from, (ConsoleVector{0, 0, 0, 1}));
        // Rays reach twice the size passed in, 2 x 1.5.
        EXPECT_NEAR(std::sqrt(along[0] * along[0] + along[1] * along[1] + along[2] * along[2]), 3.0f, 1e-5f);
        BloodRayHit hit;
        const int k = ray++;
        // The third ray of each round still fills in object 2 below, but with hit false none of it
        // may count; ten more wall normals would tilt the average.
        hit.hit = k % 3 != 2;
        if (k % 3 == 0) {
            hit.kind = 1;
            hit.first_object = 1;
            hit.normal = {0, 0, 1, 0};
        } else {
            hit.kind = 15;
            hit.second_object = 2;
            hit.second_present = true;
            hit.second_flag = true;
            hit.normal = {1, 0, 0, 0};
        }
        return hit;
    };
    average_blood_normal(lists, {0, 0, 0, 1}, 9, std::nullopt, 1.5f, cast, objects.host());
    EXPECT_EQ(ray, 32);
    ASSERT_EQ(lists.blood.count, 2);
    EXPECT_EQ(lists.blood.decals[0].object, 1u);
    EXPECT_EQ(lists.blood.decals[1].object, 2u);
    // 11 floor hits, 11 wall hits: the same averaged normal on both.
    const float c = 1.0f / std::sqrt(2.0f);
    // The sum (11, 0, 11) normalizes to about (0.7071, 0, 0.7071). Both objects have identity
    // matrices, so the stored normals equal the world ones.
    for (int s = 0; s < 2; ++s) {
        EXPECT_NEAR(lists.blood.decals[s].transform[4], c, 1e-6f);
        EXPECT_NEAR(lists.blood.decals[s].transform[6], c, 1e-6f);
    }
    // A fixed normal with no object met places nothing.
    const BloodRayCaster miss = [](const ConsoleVector&, const ConsoleVector&) {
        BloodRayHit hit;
        hit.hit = true;
        hit.kind = 16;
        hit.second_object = 3;
        hit.second_present = true;  // not flagged
        return hit;
    };
    // The given normal takes the place of the average, yet an object still has to be met before a
    // decal is placed.
    average_blood_normal(lists, {0, 0, 0, 1}, 9, ConsoleVector{0, 0, 1, 0}, 1.5f, miss, objects.host());
    EXPECT_EQ(lists.blood.count, 2);
    // Normals that cancel out.
    int flip = 0;
    const BloodRayCaster cancel = [&](const ConsoleVector&, const ConsoleVector&) {
        BloodRayHit hit;
        hit.hit = true;
        hit.kind = 1;
        hit.first_object = 1;
        // The 32 rays give 16 normals up and 16 down, which sum to exactly zero. That has no
        // direction, so the call reports an error instead of storing a normal.
        hit.normal = {0, 0, (flip++ % 2) != 0 ? 1.0f : -1.0f, 0};
        return hit;
    };
    EXPECT_EQ(error_of([&] {
                  average_blood_normal(lists, {0, 0, 0, 1}, 9, std::nullopt, 1.5f, cancel, objects.host());
              }),
              "00279b48: averaged blood normal: normalizing a zero-length vector");
    EXPECT_EQ(error_of([&] { average_blood_normal(lists, {0, 0, 0, 1}, 9, std::nullopt, 1.5f, {}, objects.host()); }),
              "BloodRayCaster: the host has no blood ray service (console routine 00279b48).");
}

TEST(Decals, MarksAreBatchedByTextureBlendAndObject) {
    Objects objects;
    objects.matrices[4] = at(1, 2, 3);
    DecalLists lists;
    init_decal_lists(lists, 10, 4);
    struct Add {
        std::int32_t texture;
        std::uint32_t flags;
        std::uint64_t object;
    };
    // Traced in order: the first two share a batch, 0x10 changes the blend, the lone texture 6
    // mark without an object fades out and leaves no batch, then object 4's four marks split in
    // two by blend, since 0x00 and 0x0C end up with the same one.
    const Add adds[] = {{5, 0x04, 0}, {5, 0x04, 0}, {5, 0x10, 0}, {6, 0x10, 0},
                        {6, 0x10, 4}, {6, 0x10, 4}, {6, 0x00, 4}, {6, 0x0C, 4}};
    for (const Add& a : adds) add_decal(lists, at(0, 0, 0), a.texture, a.flags, a.object, 1.0f, objects.host());
    lists.marks.decals[1].age = 1.0f;  // half faded
    // Ages are set by hand with no ageing call before the draw, so the draw itself has to mark
    // this one dead.
    lists.marks.decals[3].age = 2.5f;  // faded out at the draw
    const std::vector<DecalBatch> batches = draw_decals(lists.marks, objects.host());
    struct Expected {
        std::int32_t texture;
        std::uint64_t blend;
        std::uint64_t object;
        std::size_t quads;
    };
    const Expected expected[] = {{5, 0x8000000044ull, 0, 2}, {5, 0x8000000048ull, 0, 1},
                                 {6, 0x8000000048ull, 4, 2}, {6, 0x8000000042ull, 4, 2}};
    ASSERT_EQ(batches.size(), std::size(expected));
    for (std::size_t b = 0; b < batches.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(batches[b].texture, expected[b].texture);
        EXPECT_EQ(batches[b].blend, expected[b].blend);
        EXPECT_EQ(batches[b].object, expected[b].object);
        EXPECT_EQ(batches[b].quads.size(), expected[b].quads);
    }
    EXPECT_EQ(lists.marks.decals[3].age, kDeadDecal);
    EXPECT_EQ(batches[0].quads[0][0].colour, (std::array<std::int32_t, 4>{128, 128, 128, 128}));
    // 128 x 0.5, at age 1 of 2.
    EXPECT_EQ(batches[0].quads[1][0].colour[3], 64);
    const DecalQuad& q = batches[0].quads[0];
    EXPECT_EQ(q[1].position, (ConsoleVector{-1, 0, 1, 1}));
    EXPECT_EQ(q[2].s, 2049.0f);
    EXPECT_EQ(q[2].t, 2049.0f);
    EXPECT_EQ(q[3].q, 1.0f);
    // The object's decals store their transform in its space.
    EXPECT_EQ(lists.marks.decals[4].transform[12], -1.0f);
    EXPECT_EQ(batches[2].object_transform, at(1, 2, 3));

    // Texture handles that were never bound, and an object gone at the draw.
    struct Failure {
        std::int32_t first_texture;
        std::uint32_t second_flags;
        std::int32_t second_texture;
        std::uint64_t object;
        const char* text;
    };
    const Failure failures[] = {
        {-1, 0, -1, 0, "00278a14: decal texture handle -1 bound through 003820e0 (not hosted)"},
        {5, 0x04, -3, 0, "00278a14: decal texture handle -3 bound through 003820e0 (not hosted)"},
        {5, 0x04, 5, 9, "00278ae4: decal object without a +50 node at the draw"},
    };
    for (const Failure& f : failures) {
        init_decal_lists(lists, 10, 4);
        add_decal(lists, at(0, 0, 0), f.first_texture, 0, 0, 1.0f, objects.host());
        add_decal(lists, at(0, 0, 0), f.second_texture, f.second_flags, 0, 1.0f, objects.host());
        lists.marks.decals[1].object = f.object;  // its owner vanished after the add
        EXPECT_EQ(error_of([&] { draw_decals(lists.marks, objects.host()); }), f.text);
    }
    // The same negative handle again after a blend change.
    init_decal_lists(lists, 10, 4);
    add_decal(lists, at(0, 0, 0), 5, 0, 0, 1.0f, objects.host());
    lists.marks.decals[0].texture = -1;
    add_decal(lists, at(0, 0, 0), -1, 0x04, 0, 1.0f, objects.host());
    lists.marks.decals[0].age = 2.0f;
    lists.marks.decals[0].texture = -1;
    EXPECT_EQ(error_of([&] { draw_decals(lists.marks, objects.host()); }),
              "00278a14: decal texture handle -1 bound through 003820e0 (not hosted)");
}

TEST(Decals, BloodRayDirectionsCoverTheSphere) {
    const std::vector<ConsoleVector> d = decal_directions(32);
    ASSERT_EQ(d.size(), 32u);
    EXPECT_EQ(d[0][2], -1.0f);
    EXPECT_LT(std::fabs(d[0][0]), 1e-6f);
    // Six longitudes on the first ring (0 to 318.2 degrees by 63.6396),
    // then the latitude rises by 31.8198 degrees.
    const double lat = (-90.0 + 180.0 / std::sqrt(32.0)) * 3.14159265358979 / 180.0;
    // Index 6 opens the second ring, at latitude -90 + 31.82 = -58.18 degrees, so z is about
    // -0.8497.
    EXPECT_NEAR(d[6][2], std::sin(lat), 1e-5);
    // The first ring sits at the pole (its x and y come from the cosine of
    // the float -90 degrees, a tiny negative value); the second starts at
    // 381.8 - 360 degrees.
    const auto longitude = [&](std::size_t i) { return std::atan2(d[i][1], d[i][0]) * 180.0 / 3.14159265358979; };
    // The longitude runs on from ring to ring: 6 x 63.6396 = 381.84 passes 360 and leaves 21.84
    // degrees, so the second ring does not start at 0.
    EXPECT_NEAR(longitude(6), 6 * 63.6396 - 360.0, 1e-3);
    EXPECT_NEAR(longitude(7) - longitude(6), 63.6396, 1e-3);
    for (const ConsoleVector& v : d) {
        EXPECT_NEAR(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1.0f, 1e-6f);
        EXPECT_EQ(v[3], 0.0f);
    }
    EXPECT_EQ(error_of([] { decal_directions(0); }), "00278460: direction count must be positive");
    EXPECT_EQ(to_float_toward_zero(1.0 + 1e-12), 1.0f);
    // Rounding to nearest would give -1 here; cutting toward zero gives the float just inside it.
    EXPECT_EQ(to_float_toward_zero(-(1.0 - 1e-12)), -std::nextafter(1.0f, 0.0f));
    // 1e-40 is below the smallest normal float and comes out as zero with its sign kept. As -0.0
    // compares equal to 0.0, the sign needs its own check.
    EXPECT_EQ(std::signbit(to_float_toward_zero(-1e-40)), true);
    EXPECT_EQ(to_float_toward_zero(-1e-40), 0.0f);
}

}  // namespace
}  // namespace decals_test
