/*
 * Checks how a thread's SSE control register is set, read and restored. The tests write a known
 * value on a thread of their own, change it through enable_flush_to_zero or a ScopedFpControl,
 * then compare the raw register or current_fp_control, which leaves out the exception flags. Small
 * float helpers show that the bits really change arithmetic. The first write matters, since the
 * expected values build on it.
 */
#include "fp_control.h"
#include "sse_register.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace tovik {
namespace {

// Bits 0 to 5 of this register are the sticky exception flags and stay clear in these three
// values. 0x1F80 | 0x8000 | 0x40 gives 0x9FC0, and 0x1F80 | 0x6000 gives 0x7F80.
constexpr std::uint32_t kDefaultControl = 0x1F80;     // all exceptions masked, round to nearest
constexpr std::uint32_t kFlushControl = 0x9FC0;       // the same with flush-to-zero and denormals-are-zero
constexpr std::uint32_t kTowardZeroControl = 0x7F80;  // round toward zero
constexpr std::uint32_t kInexactFlag = 0x20;

// Runs the body on a thread of its own, so the test thread's register is
// never left changed.
template <typename Body>
void on_fresh_thread(Body body) {
    // Joining before the return keeps locals that the body captures by reference alive while it
    // runs.
    std::thread(body).join();
}

float denormal_product() {
    // Volatile operands make the multiplication happen at run time, under the thread's current
    // register; a constant folded beforehand would ignore it.
    volatile float small = 1e-30f;
    volatile float factor = 1e-10f;
    return small * factor;  // 1e-40 is below the smallest normal float
}

float denormal_input_doubled() {
    volatile float denormal = 1e-40f;
    volatile float two = 2.0f;
    return denormal * two;
}

float one_third() {
    volatile float one = 1.0f;
    volatile float three = 3.0f;
    return one / three;
}

TEST(FpControl, FlushToZeroFlushesDenormalResultsAndInputs) {
    on_fresh_thread([] {
        write_sse_register(kDefaultControl);
        EXPECT_NE(denormal_product(), 0.0f);
        EXPECT_NE(denormal_input_doubled(), 0.0f);

        enable_flush_to_zero();
        EXPECT_EQ(current_fp_control(), kFlushControl);
        EXPECT_EQ(denormal_product(), 0.0f);
        EXPECT_EQ(denormal_input_doubled(), 0.0f);
    });
}

TEST(FpControl, FlushToZeroKeepsEveryOtherBit) {
    on_fresh_thread([] {
        write_sse_register(kTowardZeroControl | 0x01);
        enable_flush_to_zero();
        // 0x7F80 | 0x8040 | 0x01 is 0xFFC1: the rounding mode and the flag already raised both
        // stay.
        EXPECT_EQ(read_sse_register(), kTowardZeroControl | kFlushToZero | kDenormalsAreZero | 0x01);
    });
}

TEST(FpControl, CurrentControlLeavesOutStickyFlags) {
    on_fresh_thread([] {
        write_sse_register(kDefaultControl | 0x3F);
        EXPECT_EQ(read_sse_register(), kDefaultControl | 0x3F);
        EXPECT_EQ(current_fp_control(), kDefaultControl);
    });
}

TEST(FpControl, ScopedControlAppliesBitsAndRestoresTheThreadsOwn) {
    struct Case {
        std::uint32_t own;
        std::uint64_t wanted;
    };
    const Case cases[] = {
        {kFlushControl, kDefaultControl},
        {kDefaultControl, kFlushControl},
        {kDefaultControl, kTowardZeroControl},
        {kFlushControl, kFlushControl},
    };
    for (const Case& c : cases) {
        on_fresh_thread([&] {
            write_sse_register(c.own);
            {
                ScopedFpControl guard(c.wanted);
                EXPECT_EQ(current_fp_control(), c.wanted) << std::hex << c.own << " -> " << c.wanted;
            }
            EXPECT_EQ(current_fp_control(), c.own) << std::hex << c.own << " -> " << c.wanted;
        });
    }
}

TEST(FpControl, ScopedControlRoundsAsAsked) {
    on_fresh_thread([] {
        write_sse_register(kDefaultControl);
        const float nearest = one_third();
        float toward_zero = 0;
        {
            ScopedFpControl guard(kTowardZeroControl);
            toward_zero = one_third();
        }
        // 1/3 rounds up to the float 0x3EAAAAAB at nearest and is cut to 0x3EAAAAAA toward zero,
        // so the comparison can be strict.
        EXPECT_LT(toward_zero, nearest);
        EXPECT_EQ(one_third(), nearest);
    });
}

TEST(FpControl, ScopedControlNeverCopiesStickyFlags) {
    on_fresh_thread([] {
        // Flags in the given value are ignored on the way in...
        write_sse_register(kDefaultControl);
        {
            ScopedFpControl guard(kFlushControl | 0x3F);
            EXPECT_EQ(read_sse_register(), kFlushControl);
        }
        EXPECT_EQ(read_sse_register(), kDefaultControl);

        // ...and flags raised inside the scope survive the way out.
        {
            ScopedFpControl guard(kFlushControl);
            volatile float inexact = one_third();
            (void)inexact;
        }
        // 1/3 has no exact float, so the division raises the inexact flag: 0x1F80 | 0x20 is
        // 0x1FA0.
        EXPECT_EQ(read_sse_register(), kDefaultControl | kInexactFlag);
    });
}

}  // namespace
}  // namespace tovik
