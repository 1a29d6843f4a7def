/*
 * Draws 3000 random sets of lights around a caster, lets add_light_entries fill the caster's
 * record and has a Python script rank the same lights to check the result. Inputs and entries go
 * into one flat list of 32-bit words at a fixed stride of 128 + 61 = 189, so a case starts at its
 * index times 189. The list is written out once, after the last case, and the script runs a single
 * time over it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "character_shadows.h"
#include "python_reference.h"
#include "shadow_light_fixture.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"

namespace light_ranking_reference_test {
namespace {

using namespace tovik;

// Random point, spot and directional lights (at most one directional, so
// that no two keys tie) around a caster: the entries its record gets are
// checked by a brute-force numpy float32 ranking. Each case writes 128 input
// words (caps, centre, up to 8 lights of 15 words) and 61 result words.
TEST(LightRankingReference, EntriesMatchTheBruteForceRanking) {
    std::mt19937 random(4157);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::vector<std::uint32_t> words;
    // Floats are stored by their bits, not converted, so the script reads exactly the values the
    // ranking used.
    auto put = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    for (int k = 0; k < 3000; ++k) {
        CharacterShadowInput in;
        in.entry_cap = int(random() % 7);
        in.caster_cap = int(random() % 5);
        in.lights_present = 1;
        CasterRecord record{0, int(random() % 2) + 1, {}};
        const ConsoleVector centre = {unit(random) * 10, unit(random) * 10, unit(random) * 3, 1};
        const int count = int(random() % 9);
        bool directional = false;
        for (int i = 0; i < count; ++i) {
            FlatLight l;
            const unsigned pick = random() % 8;
            // Picks 0 to 3 give type 4, 4 to 6 give type 16 and 7 gives type 2; a second type 2 in
            // the same case is turned into type 4.
            l.type = pick < 4 ? 4 : pick < 7 ? 16 : 2;
            if (l.type == 2 && directional) l.type = 4;
            directional = directional || l.type == 2;
            l.value = (random() % 6 == 0) ? 0.0f : fraction(random) * 2.0f;
            l.range = 2.0f + fraction(random) * 30.0f;
            l.attenuation_start = fraction(random) * l.range * 0.5f;
            l.inverse_intensity = 0.1f + fraction(random) * 3.0f;
            l.position = {centre[0] + unit(random) * 25, centre[1] + unit(random) * 25,
                          centre[2] + 0.5f + fraction(random) * 10, 1};
            // z lies between -0.3 and -1.3, so the length is at least 0.3 and the division below
            // cannot be by zero.
            l.direction = {unit(random), unit(random), -0.3f - fraction(random), 0};
            const float len = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                                        l.direction[2] * l.direction[2]);
            for (int c = 0; c < 3; ++c) l.direction[c] /= len;
            l.cosine_outer = 0.2f + fraction(random) * 0.5f;
            // The inner cosine is not below the outer one, and about a quarter of the lights have
            // exactly 1.
            l.cosine_inner = (random() % 4 == 0) ? 1.0f : l.cosine_outer + fraction(random) * (1.0f - l.cosine_outer);
            tovik::test::add_shadow_light(in, l);
        }
        add_light_entries(in, record, centre);

        words.push_back(std::uint32_t(in.entry_cap));
        words.push_back(std::uint32_t(in.caster_cap));
        words.push_back(std::uint32_t(record.max_entries));
        for (float c : centre) put(c);
        words.push_back(std::uint32_t(count));
        // Unused places are filled with zeros, which keeps this block at 8 * 15 = 120 words
        // whatever the count.
        for (int i = 0; i < 8; ++i) {
            if (i >= count) {
                words.insert(words.end(), 15, 0u);
                continue;
            }
            const FlatLight& l = in.flat_lights[std::size_t(i)];
            words.push_back(l.type);
            for (float v : {l.value, l.attenuation_start, l.range, l.inverse_intensity}) put(v);
            for (float v : l.position) put(v);
            for (float v : l.direction) put(v);
            put(l.cosine_outer);
            put(l.cosine_inner);
        }
        words.push_back(std::uint32_t(record.entries.size()));
        for (const ShadowEntry& e : record.entries) {
            words.push_back(e.type);
            put(e.strength);
            for (float v : e.position) put(v);
            for (float v : e.direction) put(v);
        }
        // An entry takes 10 words. entry_cap is at most 6, and six entries fill the 60 words
        // exactly; the subtraction is unsigned, so a seventh would wrap it to a huge count.
        words.insert(words.end(), 60 - 10 * record.entries.size(), 0u);
    }
    tovik::test::TempDir dir;
    const auto path = dir.path() / "ranking_cases.bin";
    {
        // The stream has its own scope so that it is flushed and closed before the script opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure = tovik::test::run_python_reference(TOVIK_LIGHT_RANKING_REFERENCE_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace light_ranking_reference_test
