/*
 * Checks sample_tremors frame by frame against a Python model. TremorRunWriter writes the starting
 * state of a run, then samples it and adds six words per frame, so the script can replay the run
 * from the same start with the same random numbers. One fixed run and 300 random ones share a
 * single generator and a single stream, which goes to the script through a temporary file.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "python_reference.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "tremors.h"

namespace tremor_reference_test {
namespace {

using namespace tovik;

// Writes one sampled run in the layout tremor_reference.py reads.
struct TremorRunWriter {
    std::vector<std::uint32_t> words;
    void put(float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); }

    // Takes the list by value, because sampling changes it while the caller's copy stays as it
    // was. The starting tremors must be written before the first sample for the same reason.
    void run(std::vector<Tremor> list, int frames, float dt, const std::array<float, 4>& camera,
             const TremorSettings& settings, std::mt19937& random) {
        words.push_back(std::uint32_t(list.size()));
        words.push_back(std::uint32_t(frames));
        put(settings.camera_factor);
        words.push_back(std::uint32_t(settings.min_rumble));
        words.push_back(std::uint32_t(settings.max_rumble));
        put(settings.random_fraction);
        for (float c : camera) put(c);
        put(dt);
        for (const Tremor& t : list) {
            for (float v : {t.duration, t.elapsed, t.inner, t.outer, t.strength}) put(v);
            for (float v : t.position) put(v);
        }
        for (int frame = 0; frame < frames; ++frame) {
            // The mask keeps 31 bits, so the number is never negative. It is drawn on each frame,
            // used or not, so the generator moves on by one step per frame whatever the sampler
            // does.
            const auto drawn = std::int32_t(random() & 0x7FFFFFFFu);
            bool used = false;
            const TremorSample sample = sample_tremors(list, dt, camera, settings, [&] {
                used = true;
                return drawn;
            });
            // The callback must be called exactly on the frames that report rumbling; a model that
            // consumes numbers on other frames would drift from the game's random sequence.
            EXPECT_EQ(used, sample.rumbling == 1);
            words.push_back(std::uint32_t(drawn));
            put(sample.total);
            put(sample.camera);
            words.push_back(std::uint32_t(sample.rumble));
            words.push_back(sample.rumbling);
            // Read after sampling, so it counts the tremors still alive once this frame has
            // passed.
            words.push_back(std::uint32_t(list.size()));
        }
    }
};

// Two blasts at different distances from the camera, sampled at 60 frames a
// second for three seconds, then random runs: each frame's strength, camera
// amount, rumble and live count equal the numpy float32 model's.
TEST(TremorReference, SampledRunsMatchTheFloat32Model) {
    std::mt19937 random(27114);
    TremorRunWriter writer;
    {
        std::vector<Tremor> list;
        // Five units is midway between the radii 2 and 8, so this blast is felt at partial
        // strength. It lasts 1 second of the 3 sampled, so the run goes on after it ends.
        add_tremor(list, {3.0f, 4.0f, 0.0f, 1.0f}, 1.0f, 1.0f, 2.0f, 8.0f);   // 5 units away
        add_tremor_with_radius(list, {-20.0f, 1.0f, 2.5f, 1.0f}, 2.5f, 0.8f, 30.0f);
        writer.run(list, 180, 1.0f / 60.0f, {0.0f, 0.0f, 0.0f, 1.0f}, TremorSettings{}, random);
    }
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    for (int k = 0; k < 300; ++k) {
        std::vector<Tremor> list;
        const int count = int(random() % 5);
        for (int i = 0; i < count; ++i) {
            const float inner = fraction(random) * 10.0f;
            // The outer radius is at least 0.5 beyond the inner one, so the band between them
            // never has zero width.
            const float outer = inner + 0.5f + fraction(random) * 30.0f;
            // About one tremor in eight has a negative strength or zero.
            const float strength = (random() % 8 == 0) ? -fraction(random) : fraction(random) * 1.5f;
            add_tremor(list, {unit(random) * 30, unit(random) * 30, unit(random) * 5, 1.0f},
                       0.2f + fraction(random) * 3.0f, strength, inner, outer);
        }
        TremorSettings settings;
        settings.camera_factor = fraction(random);
        settings.min_rumble = std::int32_t(random() % 100);
        // The maximum is never below the minimum, but equals it when the draw is 0.
        settings.max_rumble = settings.min_rumble + std::int32_t(random() % 300);
        settings.random_fraction = fraction(random);
        // The compiler may evaluate these arguments in any order, so the draws can differ between
        // builds. The comparison still holds, because the values used are the ones written to the
        // file.
        writer.run(list, 1 + int(random() % 200), 0.005f + fraction(random) * 0.05f,
                   {unit(random) * 10, unit(random) * 10, unit(random) * 2, 1.0f}, settings, random);
    }
    tovik::test::TempDir dir;
    const auto path = dir.path() / "tremor_runs.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(writer.words.data()),
                  static_cast<std::streamsize>(writer.words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure =
        tovik::test::run_python_reference(TOVIK_TREMOR_REFERENCE_SCRIPT, "\"" + path.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace tremor_reference_test
