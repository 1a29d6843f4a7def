// The math library over every argument of its reduction range against
// digests pinned from the independent reference implementation, on the game
// thread's control bits (flush-to-zero and denormals-are-zero).

#include "control_bits_threads.h"
#include "worker_pool.h"
#include "zh_math.h"
#include "zh_math_digest.h"

#include <gtest/gtest.h>

namespace tovik::zh_math {
namespace zh_math_range_test {

using test::kGameThread;
using test::on_thread;

// Unoptimised and sanitizer builds take minutes over the whole range; they
// still compare with the reference on the spread of arguments the core tests
// check (zh_math_reference_test.cpp).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

TEST(ZhMathReference, EveryArgumentFromTwoToTheFifteenthToTheSeventeenthMatchesItsPinnedDigest) {
    if (kSlowBuild) {
        GTEST_SKIP() << "the whole range runs in optimised builds only";
    }
    // About 16.8 million arguments per function, computed on the game
    // thread's control bits (the pool's workers take them from the caller).
    on_thread(kGameThread, [] {
        WorkerPool pool(3);
        const digest::RangeDigests got = digest::range_digests(
            pool, [](float x) { return sinf(x); }, [](float x) { return cosf(x); },
            [](float x) { return tanf(x); }, [](float x) { return rem_pio2f(x, "sinf"); });
        const digest::RangeDigests& pinned = digest::kPinnedRange;
        EXPECT_EQ(got.sinf, pinned.sinf) << std::hex << "sinf: 0x" << got.sinf;
        EXPECT_EQ(got.cosf, pinned.cosf) << std::hex << "cosf: 0x" << got.cosf;
        EXPECT_EQ(got.tanf, pinned.tanf) << std::hex << "tanf: 0x" << got.tanf;
        EXPECT_EQ(got.rem_pio2f, pinned.rem_pio2f) << std::hex << "rem_pio2f: 0x" << got.rem_pio2f;
    });
}

}  // namespace zh_math_range_test
}  // namespace tovik::zh_math
