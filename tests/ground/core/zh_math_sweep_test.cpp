// The short differential sweep of the console math library against the
// host's double-precision functions; bench/ground/core runs the long one.

#include "zh_math_sweep.h"

#include <gtest/gtest.h>

namespace tovik::zh_math::sweep {
namespace {

TEST(ZhMathSweep, EveryFunctionStaysWithinItsBoundOrFollowsTheConsoleRules) {
    // Every exponent with both signs and a few mantissas, the reduction's
    // boundaries and the 400 first multiples of pi/4.
    const Sizes sizes{6, 0, 6, 400};
    for (const Stats& stats : run_all(sizes, Bounds{})) {
        SCOPED_TRACE(stats.function);
        EXPECT_GT(stats.within_bound, 0u);
        for (const std::string& fault : stats.faults) {
            ADD_FAILURE() << fault;
        }
    }
}

TEST(ZhMathSweep, ErrorIsMeasuredInUnitsOfTheReferencesLastPlace) {
    struct Case {
        const char* what;
        float result;
        double reference;
        double ulps;
    };
    const Case cases[] = {
        {"exact", 1.0f, 1.0, 0.0},
        {"one ulp above one", 0x1.000002p0f, 1.0, 1.0},
        {"halfway between the two floats below two", 0x1.fffffep0f, 2.0 - 0x1.0p-24, 0.5},
        {"denormal spacing below the smallest normal", 0.0f, 0x1.0p-149, 1.0},
        {"largest exponent", 0x1.fffffcp127f, 0x1.fffffep127, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ulp_error(c.result, c.reference), c.ulps) << c.what;
    }
}

}  // namespace
}  // namespace tovik::zh_math::sweep
