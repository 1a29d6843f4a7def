/*
 * Checks build_character_shadows against a Python model on 600 seeded random scenes. Each scene is
 * built as a CharacterShadowInput, flattened into 32-bit words and run through the pass, whose
 * output is appended to the same stream; a temporary file then hands all the words to the script.
 * SceneWriter carries the stream, which holds no field names, so the order of the put calls and
 * the zero padding are the file format. The script does the comparing, and the text it returns
 * decides between pass, skip and failure.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "character_shadows.h"
#include "python_reference.h"
#include "shadow_light_fixture.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace shadow_slots_reference_test {
namespace {

using namespace tovik;

// Two characters, a floor and a wall under one point and one directional
// light, with the pass's caps, flags, cursor, camera, ground planes, hidden
// objects and draw order drawn at random. Each case writes 166 input words
// and 266 result words: the caster records with their ranked entries, the
// slots and the receiver entries with the slots listed on them. A numpy
// float32 model builds the records and slots again and lists each slot on
// the receivers a brute-force radius and box test gives it.
constexpr std::size_t kInputWords = 166;
// Room for the largest output: the record count, 2 records of 23 words, the cursor and slot count,
// 4 slots of 49, the receiver count and 2 receiver entries of 10, so 1 + 46 + 2 + 196 + 1 + 20 =
// 266. Smaller outputs are filled up with zeros, which keeps each part at a fixed offset.
constexpr std::size_t kResultWords = 266;

ConsoleMatrix translation(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

struct SceneWriter {
    std::vector<std::uint32_t> words;
    // An int or a 64-bit count converts equally well to float and to uint32, so passing one is
    // ambiguous and does not compile; callers cast first. The bit copy keeps -0 distinct from +0.
    void put(float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); }
    void put(std::uint32_t v) { words.push_back(v); }
    template <std::size_t N>
    void put(const std::array<float, N>& v) {
        for (float c : v) put(c);
    }
    // Fills with zeros up to word start + count. The block must not be longer than that already:
    // the subtraction is unsigned, so one word too many would wrap round to a huge insert.
    void pad_to(std::size_t start, std::size_t count) {
        words.insert(words.end(), start + count - words.size(), 0u);
    }
};

TEST(ShadowSlotsReference, TwoCharactersAFloorAndAWallMatchTheBruteForceModel) {
    std::mt19937 random(4158);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    // True about once in one_in calls. Each call uses up one draw, so adding or moving one changes
    // the scenes that follow.
    auto chance = [&](unsigned one_in) { return random() % one_in == 0; };
    SceneWriter w;
    constexpr int kCases = 600;
    // These counters guard against an empty agreement: if pass and model both made nothing in all
    // 600 cases, their words would match, but the lower bounds after the loop would fail.
    int slots_made = 0;
    int reflections = 0;
    int listed = 0;
    int walls_listed = 0;
    for (int k = 0; k < kCases; ++k) {
        const std::size_t start = w.words.size();
        CharacterShadowInput in;
        // Half the draws give 0x75. The others clear bits from it: 0x35 lacks 0x40, 0x55 lacks
        // 0x20 and 0x15 lacks both.
        const std::uint32_t flag_sets[] = {0x75, 0x75, 0x75, 0x35, 0x55, 0x15};
        in.flags = flag_sets[random() % 6];
        in.entry_cap = int(random() % 4);
        in.caster_cap = chance(5) ? int(random() % 4) : 4;
        in.receiver_radius = chance(3) ? 5 + random() % 40 : 80;
        in.reflection_strength = chance(2) ? 0.33f : 0.1f + fraction(random);
        in.reflective_only = chance(8) ? 1 : 0;
        in.caster_cursor = random() % 4;
        const std::array<float, 3> camera = {unit(random) * 20, unit(random) * 20, 2 + fraction(random) * 8};
        // A view without rotation brings the camera to the origin, so its offset is the negated
        // position. The stream carries the position, not this matrix.
        in.camera_view = translation(-camera[0], -camera[1], -camera[2]);
        for (int c = 0; c < 2; ++c) {
            ShadowCaster s;
            s.transform = translation(unit(random) * 10, unit(random) * 10, 0.8f + fraction(random) * 0.6f);
            const float hx = 0.3f + fraction(random) * 0.4f;
            const float hy = 0.3f + fraction(random) * 0.4f;
            const float hz = 0.8f + fraction(random) * 0.4f;
            s.bounds_min = {-hx, -hy, -hz, 1};
            s.bounds_max = {hx, hy, hz, 1};
            s.hidden = chance(10) ? 1 : 0;
            s.two_entries_a = chance(6) ? 0 : 1;
            s.two_entries_b = chance(3) ? 0 : 1;
            s.casts_shadow = chance(10) ? 0 : 1;
            if (!chance(3)) {
                s.has_ground_plane = 1;
                // One plane in six has a zero z component, so no height can be solved from it. The
                // others have z = 1 and a tilt of at most 0.1 on x and y.
                s.ground_plane = chance(6) ? ConsoleVector{0.1f, 0, 0, 0.2f}
                                           : ConsoleVector{unit(random) * 0.1f, unit(random) * 0.1f, 1,
                                                           unit(random) * 0.2f};
            }
            in.casters.push_back(s);
        }
        ShadowReceiver floor;
        floor.flags = chance(4) ? 0x20 : 0x60;
        floor.bounds_min = {-50, -50, -0.1f, 1};
        floor.bounds_max = {50, 50, 0, 1};
        ShadowReceiver wall;
        const std::uint32_t wall_flags[] = {0x20, 0x40, 0x60, 0x00};
        wall.flags = wall_flags[random() % 4];
        wall.hidden = chance(10) ? 1 : 0;
        wall.bounds_min = {-0.5f, -5, 0, 1};
        wall.bounds_max = {0.5f, 5, 6, 1};
        const float wall_x = unit(random) * 25;
        if (chance(2)) {
            // The wall gets to its place in one of two ways: a matrix that also turns it about z,
            // or a shift of the box itself along x. Elements 0, 1, 4 and 5 hold the turn column by
            // column, in keeping with the offset in 12 to 14.
            wall.has_transform = 1;
            const float angle = unit(random) * 3.0f;
            wall.transform = translation(wall_x, unit(random) * 10, 0);
            wall.transform[0] = std::cos(angle);
            wall.transform[1] = std::sin(angle);
            wall.transform[4] = -std::sin(angle);
            wall.transform[5] = std::cos(angle);
        } else {
            wall.bounds_min[0] += wall_x;
            wall.bounds_max[0] += wall_x;
        }
        // The wall has to stay second: the walls_listed counter below knows it as receiver 1.
        in.receivers = {floor, wall};
        in.draw_list = {{1, 0}, {1, 1}, {0, 0}, {0, 1}};
        std::shuffle(in.draw_list.begin(), in.draw_list.end(), random);

        FlatLight point;
        point.type = 4;
        point.value = chance(8) ? 0.0f : 0.2f + fraction(random) * 1.3f;
        point.range = 10 + fraction(random) * 50;
        point.attenuation_start = fraction(random) * point.range * 0.5f;
        point.inverse_intensity = 0.5f + fraction(random) * 1.5f;
        point.position = {unit(random) * 15, unit(random) * 15, 5 + fraction(random) * 20, 1};
        point.cosine_inner = 1;
        // Now and then the point light sits inside the first character's
        // box: that entry makes no slot.
        if (chance(12)) {
            // This transform only moves the box, so elements 12 to 14 are its centre. The offsets
            // 0.1, 0.1 and 0.2 are less than the smallest half sizes 0.3, 0.3 and 0.8, which puts
            // the light inside whatever box was drawn.
            const ConsoleMatrix& t = in.casters[0].transform;
            point.position = {t[12] + 0.1f, t[13] - 0.1f, t[14] + 0.2f, 1};
        }
        FlatLight sun;
        sun.type = 2;
        sun.value = chance(8) ? 0.0f : 0.1f + fraction(random) * 0.9f;
        // Pointing at the light, which is above the scene.
        sun.direction = {unit(random), unit(random), 0.5f + fraction(random) * 0.5f, 0};
        // The z component is at least 0.5 at this point, so the length cannot be zero and the
        // division below is defined.
        const float len = std::sqrt(sun.direction[0] * sun.direction[0] + sun.direction[1] * sun.direction[1] +
                                    sun.direction[2] * sun.direction[2]);
        for (int c = 0; c < 3; ++c) sun.direction[c] /= len;
        sun.cosine_inner = 1;
        if (chance(2)) {
            test::add_shadow_light(in, point);
            test::add_shadow_light(in, sun);
        } else {
            test::add_shadow_light(in, sun);
            test::add_shadow_light(in, point);
        }

        w.put(in.flags);
        w.put(std::uint32_t(in.entry_cap));
        w.put(std::uint32_t(in.caster_cap));
        w.put(in.receiver_radius);
        w.put(in.reflection_strength);
        w.put(std::uint32_t(in.reflective_only));
        w.put(std::uint32_t(in.caster_cursor));
        w.put(camera);
        for (const ShadowCaster& s : in.casters) {
            w.put(s.transform);
            w.put(s.bounds_min);
            w.put(s.bounds_max);
            for (std::uint8_t b : {s.hidden, s.two_entries_a, s.two_entries_b, s.casts_shadow, s.has_ground_plane})
                w.put(std::uint32_t(b));
            w.put(s.ground_plane);
        }
        for (const ShadowReceiver& r : in.receivers) {
            w.put(r.flags);
            for (std::uint8_t b : {r.present, r.hidden, r.has_transform}) w.put(std::uint32_t(b));
            w.put(r.transform);
            w.put(r.bounds_min);
            w.put(r.bounds_max);
        }
        for (const ShadowDrawItem& item : in.draw_list)
            w.put(std::uint32_t(item.is_caster) << 8 | std::uint32_t(item.index));
        for (const FlatLight& l : in.flat_lights) {
            w.put(std::uint32_t(l.type));
            for (float v : {l.value, l.attenuation_start, l.range, l.inverse_intensity}) w.put(v);
            w.put(l.position);
            w.put(l.direction);
            w.put(l.cosine_outer);
            w.put(l.cosine_inner);
        }
        // 10 scene words, 2 casters of 33, 2 receivers of 28, 4 draw items and 2 lights of 15 make
        // 166. A field left out or written twice stops the test here instead of shifting the words
        // after it.
        ASSERT_EQ(w.words.size() - start, kInputWords);

        CharacterShadows out;
        try {
            out = build_character_shadows(in);
        } catch (const std::runtime_error& e) {
            FAIL() << "case " << k << ": " << e.what();
        }
        ASSERT_LE(out.records.size(), 2u);
        ASSERT_LE(out.slots.size(), 4u);
        ASSERT_LE(out.receivers.size(), 2u);
        w.put(std::uint32_t(out.records.size()));
        for (const CasterRecord& r : out.records) {
            // A record is 3 header words and up to 2 entries of 10, so 23. Padding from its own
            // start keeps the second record in place when the first has fewer entries.
            const std::size_t at = w.words.size();
            w.put(std::uint32_t(r.caster));
            w.put(std::uint32_t(r.max_entries));
            w.put(std::uint32_t(r.entries.size()));
            ASSERT_LE(r.entries.size(), 2u);
            for (const ShadowEntry& e : r.entries) {
                w.put(std::uint32_t(e.type));
                w.put(e.strength);
                w.put(e.position);
                w.put(e.direction);
            }
            w.pad_to(at, 23);
        }
        w.pad_to(start + kInputWords, 47);
        w.put(std::uint32_t(out.caster_cursor));
        w.put(std::uint32_t(out.slots.size()));
        for (const ShadowSlot& s : out.slots) {
            w.put(std::uint32_t(s.caster));
            w.put(s.strength);
            w.put(s.cone);
            w.put(std::uint32_t(s.type));
            // Cutting to 16 bits first stops sign extension: a tag of -1 is written as 0x0000FFFF.
            w.put(std::uint32_t(std::uint16_t(s.tag)));
            w.put(s.view);
            w.put(s.clip);
            w.put(s.texture_scale);
            w.put(s.texture_offset);
            w.put(s.direction);
            ++slots_made;
            reflections += s.type == ShadowSlot::kReflection;
        }
        w.pad_to(start + kInputWords, 48 + 197);
        w.put(std::uint32_t(out.receivers.size()));
        for (const ReceiverEntry& r : out.receivers) {
            const std::size_t at = w.words.size();
            w.put(std::uint32_t(r.receiver));
            w.put(r.centre);
            w.put(std::uint32_t(r.slots.size()));
            // Ten words per entry leave room for four slot numbers after the index, the four
            // centre floats and the count.
            for (std::uint64_t s : r.slots) w.put(std::uint32_t(s));
            listed += int(r.slots.size());
            walls_listed += r.receiver == 1 && !r.slots.empty();
            w.pad_to(at, 10);
        }
        w.pad_to(start + kInputWords, kResultWords);
    }
    // The draws reach every kind of slot and listing.
    EXPECT_GT(slots_made, kCases / 2);
    EXPECT_GT(reflections, 20);
    EXPECT_GT(listed, kCases / 2);
    EXPECT_GT(walls_listed, 20);

    tovik::test::TempDir dir;
    const auto path = dir.path() / "slot_cases.bin";
    {
        // The inner scope closes the stream, and so flushes it, before the script opens the file.
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(w.words.data()),
                   static_cast<std::streamsize>(w.words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure = tovik::test::run_python_reference(TOVIK_SHADOW_SLOTS_REFERENCE_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace shadow_slots_reference_test
