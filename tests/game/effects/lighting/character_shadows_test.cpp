#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "character_shadows.h"
#include "error_text.h"
#include "shadow_light_fixture.h"
#include "shadow_vector.h"
#include "zh_math.h"

namespace character_shadows_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

ConsoleMatrix at(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

ShadowCaster character(float x, float y, bool two = true) {
    ShadowCaster c;
    c.transform = at(x, y, 1);
    c.bounds_min = {-0.5f, -0.5f, -1, 1};
    c.bounds_max = {0.5f, 0.5f, 1, 1};
    c.two_entries_a = 1;
    c.two_entries_b = two ? 1 : 0;
    c.casts_shadow = 1;
    return c;
}

ShadowReceiver box_receiver(std::uint32_t flags, ConsoleVector lo, ConsoleVector hi) {
    ShadowReceiver r;
    r.flags = flags;
    r.bounds_min = lo;
    r.bounds_max = hi;
    return r;
}

FlatLight point_light(ConsoleVector p, float value, float range) {
    FlatLight l;
    l.type = 4;
    l.value = value;
    l.range = range;
    l.inverse_intensity = 1;
    l.position = p;
    l.cosine_inner = 1;
    return l;
}

FlatLight directional_light(ConsoleVector d, float value) {
    FlatLight l;
    l.type = 2;
    l.value = value;
    l.direction = d;
    l.cosine_inner = 1;
    return l;
}

void add_light(CharacterShadowInput& in, const FlatLight& l) {
    tovik::test::add_shadow_light(in, l);
}

// Where a world point lands in a slot's shadow texture.
std::array<float, 2> texture_point(const ShadowSlot& slot, ConsoleVector p) {
    const ConsoleVector c = transform_vector_flushed(slot.clip, p);
    return {c[0] / c[3] * slot.texture_scale[0] + slot.texture_offset[0],
            c[1] / c[3] * slot.texture_scale[1] + slot.texture_offset[1]};
}

// Two characters, a floor that takes both kinds of shadow, a crate beside
// the first character and a wall far off, under a point light and a
// directional light.
CharacterShadowInput two_character_scene() {
    CharacterShadowInput in;
    in.casters = {character(0, 0), character(20, 0)};
    in.receivers = {box_receiver(0x60, {-50, -50, -0.1f, 1}, {50, 50, 0, 1}),
                    box_receiver(0x20, {1, -1, 0, 1}, {2, 1, 1, 1}),
                    box_receiver(0x20, {60, -5, 0, 1}, {61, 5, 10, 1})};
    in.draw_list = {{1, 0}, {0, 0}, {0, 1}, {1, 1}, {0, 2}};
    add_light(in, point_light({0, 0, 20, 1}, 1.0f, 100.0f));
    add_light(in, directional_light({0.6f, 0, -0.8f, 0}, 0.8f));
    return in;
}

TEST(CharacterShadows, TwoCharactersUnderAPointAndADirectionalLight) {
    const CharacterShadowInput in = two_character_scene();
    const CharacterShadows out = build_character_shadows(in);
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_EQ(out.caster_cursor, 1u);
    ASSERT_EQ(out.receivers.size(), 3u);
    EXPECT_EQ(out.receivers[0].centre, (ConsoleVector{0, 0, -0.05f, 1}));
    for (const CasterRecord& r : out.records) {
        EXPECT_EQ(r.max_entries, 2);
        ASSERT_EQ(r.entries.size(), 2u);
        // The directional light ranks first (key 0), then the point light.
        EXPECT_EQ(r.entries[0].type, ShadowEntry::kDirectionalLight);
        EXPECT_EQ(r.entries[0].strength, 0.8f);
        EXPECT_EQ(r.entries[1].type, ShadowEntry::kPointLight);
    }
    // 1 - 19 / 100 for the caster right below the light.
    EXPECT_NEAR(out.records[0].entries[1].strength, 0.81f, 1e-6f);
    ASSERT_EQ(out.slots.size(), 4u);
    const ConsoleVector centres[2] = {{0, 0, 1, 1}, {20, 0, 1, 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const ShadowSlot& slot = out.slots[k];
        EXPECT_EQ(slot.type, ShadowSlot::kLight);
        EXPECT_EQ(slot.caster, k / 2);
        // Each projector looks at its caster's centre: the middle of the
        // texture.
        const auto t = texture_point(slot, centres[k / 2]);
        EXPECT_NEAR(t[0], 0.5f, 1e-5f);
        EXPECT_NEAR(t[1], 0.5f, 1e-5f);
    }
    // The directional entry's direction points at the light; its projector
    // sits 10 units from the caster centre along minus that direction.
    EXPECT_EQ(out.records[0].entries[0].direction, (ConsoleVector{-0.6f, 0, 0.8f, 0}));
    EXPECT_NEAR(out.records[0].entries[0].position[0], 6.0f, 1e-5f);
    EXPECT_NEAR(out.records[0].entries[0].position[2], -7.0f, 1e-5f);
    // The floor takes every slot, the crate only the first character's, the
    // far wall none.
    EXPECT_EQ(out.receivers[0].slots, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    EXPECT_EQ(out.receivers[1].slots, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_TRUE(out.receivers[2].slots.empty());
    // Where the light projects the first character's feet onto the floor:
    // straight below for the overhead point light, shifted against the
    // light for the slanted directional one.
    const auto below = texture_point(out.slots[1], {0, 0, 0, 1});
    EXPECT_NEAR(below[0], 0.5f, 1e-5f);
    EXPECT_NEAR(below[1], 0.5f, 1e-5f);
}

TEST(CharacterShadows, EntryCapsAndReplacement) {
    CharacterShadowInput in = two_character_scene();
    in.casters[1] = character(6, 0, false);  // only flag A
    CharacterShadows out = build_character_shadows(in);
    EXPECT_EQ(out.records[0].entries.size(), 2u);
    EXPECT_EQ(out.records[1].entries.size(), 1u);
    EXPECT_EQ(out.records[1].max_entries, 1);
    // Entry cap 0: records and receiver entries, no entry and no slot.
    in.entry_cap = 0;
    out = build_character_shadows(in);
    EXPECT_EQ(out.records.size(), 2u);
    EXPECT_EQ(out.receivers.size(), 3u);
    EXPECT_TRUE(out.records[0].entries.empty());
    EXPECT_TRUE(out.slots.empty());
    // The first weaker entry is replaced, not the weakest.
    in.entry_cap = 2;
    CasterRecord record{0, 2, {}};
    add_shadow_entry(in, record, {0, 0.5f, {}, {}});
    add_shadow_entry(in, record, {0, 0.2f, {}, {}});
    EXPECT_TRUE(add_shadow_entry(in, record, {0, 0.6f, {}, {}}));
    EXPECT_EQ(record.entries[0].strength, 0.6f);
    EXPECT_EQ(record.entries[1].strength, 0.2f);
    EXPECT_FALSE(add_shadow_entry(in, record, {0, 0.1f, {}, {}}));
    EXPECT_FALSE(add_shadow_entry(in, record, {0, 0.0f, {}, {}}));
    EXPECT_EQ(error_of([&] { add_shadow_entry(in, record, {3, 1.0f, {}, {}}); }),
              "shadow: entry type other than 0, 1, 2");
}

TEST(CharacterShadows, CasterCapLimitsTheLightsConsidered) {
    CharacterShadowInput in;
    in.casters = {character(0, 0)};
    in.receivers = {box_receiver(0x20, {-50, -50, -0.1f, 1}, {50, 50, 0, 1})};
    in.draw_list = {{1, 0}, {0, 0}};
    in.entry_cap = 6;
    in.casters[0].two_entries_b = 1;
    // Five directional lights; a zero one is passed over without using up
    // the cap. The cap (4) stops after four considered.
    add_light(in, directional_light({0, 0, -1, 0}, 0.0f));
    for (int i = 0; i < 5; ++i) add_light(in, directional_light({0.1f * float(i), 0, -1, 0}, 0.1f + 0.1f * float(i)));
    CasterRecord record{0, 6, {}};
    in.flags = 0x20;
    add_light_entries(in, record, {0, 0, 1, 1});
    // Max entries 6 but entry cap also limits; with cap 6, four stored.
    ASSERT_EQ(record.entries.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(record.entries[i].strength, 0.1f + 0.1f * float(i), 1e-6f);
    // A spot at the caster's position.
    CharacterShadowInput spot = in;
    spot.flat_lights.clear();
    spot.light_entries.clear();
    FlatLight s = point_light({0, 0, 1, 1}, 1.0f, 10.0f);
    s.type = 16;
    s.cosine_inner = 0.9f;
    s.cosine_outer = 0.5f;
    s.direction = {0, 0, -1, 0};
    add_light(spot, s);
    CasterRecord other{0, 2, {}};
    EXPECT_EQ(error_of([&] { add_light_entries(spot, other, {0, 0, 1, 1}); }),
              "shadow: spot light at the caster position");
}

TEST(CharacterShadows, ProjectorGeometryOfPointLights) {
    // A caster of half diagonal 1 (a cube of side 2/sqrt(3)).
    const float a = 1.0f / std::sqrt(3.0f);
    CharacterShadowInput in;
    ShadowCaster c;
    c.transform = kConsoleIdentity;
    c.bounds_min = {-a, -a, -a, 1};
    c.bounds_max = {a, a, a, 1};
    c.casts_shadow = 1;
    in.casters = {c};
    struct Case {
        float distance;
        std::size_t slots;
    };
    const Case cases[] = {{100.0f, 1}, {1.0f, 1}, {0.5f, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.distance);
        CharacterShadows out;
        out.records.push_back(CasterRecord{0, 1, {{0, 1.0f, {k.distance, 0, 0, 1}, {}}}});
        project_shadow_casters(out, in, 0);
        ASSERT_EQ(out.slots.size(), k.slots);
        if (k.slots == 0) continue;
        const float h = length_flushed(vec_sub_flushed(c.bounds_min, {0, 0, 0, 1}));
        const float half = std::min(zh_math::atanf((h + 2.0f) / k.distance), std::bit_cast<float>(0x3EDF66F3u));
        EXPECT_FLOAT_EQ(out.slots[0].cone, 0.9f * half);
        // The depth range: near e - h (at least 1), far e + h + 25.
        const ConsoleVector n = transform_vector_flushed(out.slots[0].view, {0, 0, 0, 1});
        EXPECT_NEAR(n[1], k.distance, 1e-4f);
    }
    // A zero-size caster at the light.
    CharacterShadowInput zero = in;
    zero.casters[0].bounds_min = {0, 0, 0, 1};
    zero.casters[0].bounds_max = {0, 0, 0, 1};
    CharacterShadows out;
    out.records.push_back(CasterRecord{0, 1, {{0, 1.0f, {0, 0, 0, 1}, {}}}});
    EXPECT_EQ(error_of([&] { project_shadow_casters(out, zero, 0); }),
              "shadow: point light at the centre of a zero-size caster");
    EXPECT_NO_THROW(project_shadow_casters(out, in, 0));
    EXPECT_TRUE(out.slots.empty());
}

TEST(CharacterShadows, SlotAndReceiverLimits) {
    CharacterShadowInput in = two_character_scene();
    CharacterShadows out = build_character_shadows(in);
    ShadowSlot filler;
    while (out.slots.size() < kMaxShadowSlots) append_shadow_slot(out, filler);
    EXPECT_EQ(error_of([&] { project_shadow_casters(out, in, 0); }), "shadow: more than 24 slots");
    // A blood projector when 24 slots exist is refused without an error,
    // leaving the receiver entry it added.
    BloodProjectorRecord blood{{0, 0, 0, 1}, {0, 0, 1, 0}, 1.0f, 1.0f, 7};
    const auto fog = [](const BloodProjectorRecord&) { return 255.0f; };
    const ShadowReceiver extra = box_receiver(0x20, {0, 0, 0, 1}, {1, 1, 1, 1});
    EXPECT_FALSE(add_blood_projector(out, 100, extra, 9, blood, fog));
    EXPECT_EQ(out.receivers.back().receiver, 9u);
    EXPECT_TRUE(out.receivers.back().slots.empty());

    CharacterShadows fresh;
    EXPECT_TRUE(add_blood_projector(fresh, 100, extra, 3, blood, fog));
    ASSERT_EQ(fresh.slots.size(), 1u);
    EXPECT_EQ(fresh.projector_count, 1u);
    EXPECT_EQ(fresh.slots[0].type, ShadowSlot::kBlood);
    EXPECT_EQ(fresh.slots[0].tag, 7);
    EXPECT_EQ(fresh.slots[0].cone, zh_math::atanf(1.0f / 3.0f));
    EXPECT_EQ(fresh.receivers[0].slots, (std::vector<std::uint64_t>{0}));
    // The blood spot is the middle of the projected texture.
    const auto t = texture_point(fresh.slots[0], {0, 0, 0, 1});
    EXPECT_NEAR(t[0], 0.5f, 1e-5f);
    EXPECT_NEAR(t[1], 0.5f, 1e-5f);
    // A hidden receiver gets no projector; the limit stops further ones.
    ShadowReceiver hidden = extra;
    hidden.hidden = 1;
    EXPECT_FALSE(add_blood_projector(fresh, 100, hidden, 4, blood, fog));
    EXPECT_FALSE(add_blood_projector(fresh, 1, extra, 3, blood, fog));

    // 512 receiver entries at most.
    CharacterShadowInput many;
    CharacterShadows full;
    const ShadowReceiver r = box_receiver(0x20, {0, 0, 0, 1}, {1, 1, 1, 1});
    for (std::uint64_t i = 0; i < 512; ++i) EXPECT_TRUE(add_receiver_entry(full, many, r, i));
    EXPECT_FALSE(add_receiver_entry(full, many, r, 512));
    EXPECT_EQ(find_or_add_receiver_entry(full, r, 5), -1);
}

TEST(CharacterShadows, ValidationTexts) {
    struct Case {
        void (*change)(CharacterShadowInput&);
        const char* text;
    };
    const Case cases[] = {
        {[](CharacterShadowInput& in) { in.entry_cap = 7; }, "shadow: entry cap outside the 6 entries of a caster record"},
        {[](CharacterShadowInput& in) { in.caster_cap = -1; }, "shadow: caster cap outside the 4 caster records"},
        {[](CharacterShadowInput& in) { in.receiver_radius = 0x1000000; },
         "shadow: receiver radius outside the exactly representable range"},
        {[](CharacterShadowInput& in) { in.reflection_strength = INFINITY; }, "shadow: reflection strength not finite"},
        {[](CharacterShadowInput& in) { in.camera_view[3] = NAN; }, "shadow: camera view not finite"},
        {[](CharacterShadowInput& in) { in.casters[1].bounds_max[0] = INFINITY; }, "shadow: caster bounds not finite"},
        {[](CharacterShadowInput& in) { in.flat_lights[0].position[1] = NAN; }, "shadow: light position not finite"},
        {[](CharacterShadowInput& in) { in.light_entries[1].range = INFINITY; }, "shadow: light table value not finite"},
        {[](CharacterShadowInput& in) { in.caster_cursor = 4; }, "shadow: caster cursor outside the 4 caster records"},
        {[](CharacterShadowInput& in) { in.draw_list.push_back({1, 2}); }, "shadow: caster index out of range"},
        {[](CharacterShadowInput& in) { in.draw_list.push_back({0, 3}); }, "shadow: receiver index out of range"},
        {[](CharacterShadowInput& in) { in.light_entries[0].flat_index = 5; }, "shadow: light table entry without a light"},
    };
    for (const Case& c : cases) {
        CharacterShadowInput in = two_character_scene();
        c.change(in);
        EXPECT_EQ(error_of([&] { build_character_shadows(in); }), c.text);
    }
}

TEST(CharacterShadows, GroundReflectionGoesToTheCarriedCursor) {
    CharacterShadowInput in;
    in.casters = {character(0, 0), character(6, 0)};
    for (ShadowCaster& c : in.casters) {
        c.has_ground_plane = 1;
        c.ground_plane = {0, 0, 1, -0.5f};  // z = 0.5
    }
    in.receivers = {box_receiver(0x40, {-50, -50, -0.1f, 1}, {50, 50, 0, 1})};
    in.draw_list = {{1, 0}, {1, 1}, {0, 0}};
    in.caster_cursor = 1;
    in.camera_view = at(0, 10, -3);  // the camera at (0, -10, 3)
    const CharacterShadows out = build_character_shadows(in);
    // No receiver takes light shadows: the light pass never moves the
    // cursor, so both reflections go to record 1, the second replacing
    // nothing (equal strength is not stronger).
    EXPECT_TRUE(out.records[0].entries.empty());
    ASSERT_EQ(out.records[1].entries.size(), 2u);
    EXPECT_EQ(out.records[1].entries[0].strength, 0.33f);
    EXPECT_EQ(out.caster_cursor, 1u);
    ASSERT_EQ(out.slots.size(), 2u);
    EXPECT_EQ(out.slots[0].type, ShadowSlot::kReflection);
    EXPECT_EQ(out.slots[0].tag, -1);
    // c = 0 puts the reflection at height 0.
    in.casters[0].ground_plane = {1, 0, 0, -3};
    in.caster_cursor = 0;
    in.draw_list = {{1, 0}, {0, 0}};
    const CharacterShadows flat = build_character_shadows(in);
    ASSERT_EQ(flat.records[0].entries.size(), 1u);
}

}  // namespace
}  // namespace character_shadows_test
