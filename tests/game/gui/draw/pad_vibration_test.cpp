/*
 * Exercises the bookkeeping of timed vibration effects and the output word built for both ports.
 * Effects are started with a port, period and lifetime; while enabled, an update advances a shared
 * tick counter, ages them and combines those due. Each test runs one object through a sequence, so
 * ids, ticks and surviving effects carry over and the order of calls matters.
 */
#include "pad_vibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"

namespace pad_vibration_test {

using tovik::PadVibration;
using tovik::test::error_of;

TEST(PadVibration, StartsAndIds) {
    PadVibration v;
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 7; ++i) ids.push_back(v.start(0, 0, 1, -1, 1.0F));
    // A port holds six effects: the seventh start returns 0 and uses up no id, so the other port
    // gets 7 next.
    EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 0}));
    EXPECT_EQ(v.start(1, 0, 1, -1, 1.0F), 7);  // ids run across both ports
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(error_of([&] { v.start(2, 0, 0, -1, 1.0F); }),
              "0026bde0: pad vibration port 2 outside the two ports");
    EXPECT_EQ(error_of([&] { v.start(-1, 0, 0, -1, 1.0F); }),
              "0026bde0: pad vibration port -1 outside the two ports");
    EXPECT_EQ(error_of([&] { v.start(1, 0, 0, -1, inf); }),
              "0026bde0: nonfinite vibration time (the ZH has no inf / NaN)");
    EXPECT_EQ(v.start(1, 0, 1, -1, 1.0F), 8);  // a failed start took no id
    EXPECT_EQ(error_of([&] { v.update(std::nanf("")); }),
              "0026bc20: nonfinite vibration time (the ZH has no inf / NaN)");
    v.stop();
    // stop() makes room on the full port again but does not restart the ids.
    EXPECT_EQ(v.start(0, 0, 1, -1, 1.0F), 9);
}

TEST(PadVibration, WordsPeriodsAndExpiry) {
    PadVibration v;
    v.set_enabled(1);
    v.start(0, 1, 200, -1, 0.01F);  // fires on its first tick, then expires
    v.start(0, 0, 100, -1, -1.0F);  // endless
    std::array<tovik::VibrationOutput, 2> out{};
    // The return value is port 1's word, hence 0 here while port 0 gets 89.
    EXPECT_EQ(v.update(1.0F / 60.0F, &out), 0);
    // The strength sits above bit 0 and the small motor in it: 44 * 2 + 1 = 89.
    EXPECT_EQ(out[0].word, 89);  // 300 modulo 256 = 44, small motor on
    EXPECT_EQ(v.outputs()[0].word, 89);
    EXPECT_EQ(v.update(1.0F / 60.0F), 0);
    EXPECT_EQ(v.outputs()[0].word, 200);
    // Period 3 on port 1 fires on ticks 3, 6, 9 of the shared counter.
    v.start(1, 0, 5, 3, -1.0F);
    std::vector<std::uint16_t> words;
    for (int tick = 3; tick <= 9; ++tick) words.push_back(v.update(0.0F));
    EXPECT_EQ(words, (std::vector<std::uint16_t>{10, 0, 0, 10, 0, 0, 10}));
    // Disabled: words 0 and nothing ages.
    v.set_enabled(0x100);  // only the low byte counts
    EXPECT_EQ(v.update(100.0F), 0);
    EXPECT_EQ(v.outputs()[0].word, 0);
    v.set_enabled(1);
    v.update(0.0F);
    EXPECT_EQ(v.outputs()[0].word, 200);
    v.stop(&out);
    EXPECT_EQ(out[0].word, 0);
    EXPECT_EQ(out[1].port, 1);
    v.update(0.0F);
    EXPECT_EQ(v.outputs()[0].word, 0);
    v.start(0, 0, 1, 0, 1.0F);
    // start() accepts a period of 0; the refusal comes from update().
    EXPECT_EQ(error_of([&] { v.update(0.0F); }), "0026bc20: pad vibration period 0 (div by zero)");
}

}  // namespace pad_vibration_test
