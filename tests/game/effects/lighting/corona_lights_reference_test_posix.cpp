/*
 * Runs the corona light update over 400 generated cases and hands inputs and results to a Python
 * script for comparison. Each case builds a light set, picks a vision mode, a random table of
 * visible lights and a held slot, then calls the update with a callback that serves glare factors.
 * Everything is appended as 32-bit words to one buffer, written to a temporary file after the last
 * case. Nothing in the buffer names a field, so the order of the pushes is the file format, and
 * writer and reader have to change together.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "corona_lights.h"
#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace corona_lights_reference_test {
namespace {

using namespace tovik;

// A generated level's light set: PNT lights (spot pool) with random flare
// and glare flags, two directional lights, goggle-style point lights and
// the flashlight's two lights in the point pool.
LevelLights generated_level_lights(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    LightSections sections;
    sections.pnt.emplace();
    for (std::uint32_t k = 0; k < 10; ++k) {
        PntRecord r;
        r.group = 1;
        r.number = k;
        r.position = {unit(random) * 50, unit(random) * 50, fraction(random) * 10};
        r.colour = {fraction(random), fraction(random), fraction(random)};
        r.range = 1.0f + fraction(random) * 40.0f;
        r.direction = {0.0f, 0.0f, -1.0f};
        r.outer_angle = 60.0f;
        r.inner_angle = 30.0f;
        r.flag_a = random() % 3 == 0;
        r.flag_b = random() % 3 == 0;
        sections.pnt->push_back(r);
    }
    sections.dir.emplace(2);
    sections.env.emplace(1);
    sections.env->front().references = {0x10000, 0x10000, 0x10000, 0x10000};
    LevelLights lights = build_level_lights(sections, {});
    lights.default_range = 4.0f + fraction(random) * 10.0f;
    for (int k = 0; k < 6; ++k) {
        const std::optional<std::uint64_t> slot = claim_point_light(lights);
        LevelLight& l = lights.point_pool.at(*slot);
        l.enabled = 1;
        l.colour = {fraction(random), fraction(random), fraction(random), 0.0f};
        l.position = {unit(random) * 20, unit(random) * 20, unit(random) * 5, 1.0f};
        l.range = fraction(random) * 25.0f;
        l.flags = std::uint8_t((random() % 2 ? 0x08 : 0) | (random() % 2 ? 0x10 : 0));
        l.class_code = k < 4 ? kPointLightClass : kDefaultRangeLightClass;
        l.type = k < 4 ? kPointLightTypeBit : 0x40;  // the flashlight's second light
    }
    return lights;
}

// Coronas in vision modes 0 to 4 over generated levels' light tables (the
// held point light among them): every record and its lens-flare rows equal
// the float32 model's.
TEST(CoronaLightsReference, RecordsMatchTheModel) {
    std::mt19937 random(27117);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::vector<std::uint32_t> words;
    // Floats go in as their bit patterns, so no rounding or text conversion can hide a difference
    // in the last bit.
    auto put = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    for (int k = 0; k < 400; ++k) {
        const LevelLights lights = generated_level_lights(random);
        // The first 300 cases cycle through modes 0, 1 and 3 (k = 5 gives 5 % 3 = 2, hence mode
        // 3). Modes 2 and 4 can come up just in the last 100, drawn at random.
        const std::int32_t mode = k < 300 ? std::int32_t(k % 3 == 2 ? 3 : k % 3) : std::int32_t(random() % 5);
        std::vector<VisibleLight> rows;
        std::vector<float> factors;
        for (std::uint8_t pool : {kSpotPool, kPointPool, kDirectionalPool}) {
            const std::vector<LevelLight>& p = light_pool(lights, pool);
            for (std::uint64_t slot = 0; slot < p.size(); ++slot) {
                // Free slots are left out of the table for the spot and point pools; directional
                // slots are taken whatever their id.
                if (p[slot].id == kFreeLightId && pool != kDirectionalPool) continue;
                if (random() % 5 == 0) continue;
                rows.push_back({pool, slot, std::uint8_t(1 + random() % 3)});
                // Pushed in step with rows: factors[i] belongs to rows[i], which the callback and
                // the writer below both rely on.
                factors.push_back(0.25f + fraction(random) * 3.0f);
            }
        }
        const HeldPointLight held{random() % 6, std::uint8_t(random() % 2)};
        const std::vector<CoronaLightRecord> records =
            update_corona_lights(mode, lights, rows, held, [&](const VisibleLight& row) {
                for (std::size_t i = 0; i < rows.size(); ++i)
                    if (rows[i] == row) return factors[i];
                ADD_FAILURE() << "glare factor asked for a row not in the table";
                return 0.0f;
            });
        words.push_back(std::uint32_t(mode));
        words.push_back(std::uint32_t(held.slot));
        words.push_back(held.held);
        put(lights.default_range);
        words.push_back(std::uint32_t(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const LevelLight& l = light_pool(lights, rows[i].pool)[rows[i].slot];
            // A row takes sixteen words: six integers, three colour channels, four position
            // floats, the range, the factor and a closing zero. The fourth colour channel is not
            // written.
            words.push_back(rows[i].pool);
            words.push_back(std::uint32_t(rows[i].slot));
            words.push_back(rows[i].light_class);
            words.push_back(l.class_code);
            words.push_back(l.type);
            words.push_back(l.flags);
            for (int c = 0; c < 3; ++c) put(l.colour[std::size_t(c)]);
            for (float v : l.position) put(v);
            put(l.range);
            put(factors[i]);
            words.push_back(0);
        }
        words.push_back(std::uint32_t(records.size()));
        for (const CoronaLightRecord& r : records) {
            words.push_back(r.pool);
            words.push_back(std::uint32_t(r.slot));
            for (float v : r.position) put(v);
            for (const auto& row : r.rows)
                for (float v : row) put(v);
            words.push_back(r.row_count);
            words.push_back(r.glare);
            words.push_back(r.ordinary);
            put(r.radius);
        }
        // Zeros stand in for the rows that gave no record. A record is 46 words (2 + 4 + 9 x 4 +
        // 4), so a case with n rows is 6 + 62n words long whatever the update returned; 10 rows
        // and 4 records leave 276 zeros. The subtraction is unsigned and needs no more records
        // than rows.
        words.insert(words.end(), 46 * (rows.size() - records.size()), 0u);
    }
    tovik::test::TempDir dir;
    const auto path = dir.path() / "corona_cases.bin";
    {
        // The inner scope closes the stream, and so flushes it, before the script opens the file.
        // Words are in the machine's own byte order.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure = tovik::test::run_python_reference(TOVIK_CORONA_LIGHTS_REFERENCE_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    // A machine without Python skips the test; rfind with position 0 matches just at the start of
    // the text.
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace corona_lights_reference_test
