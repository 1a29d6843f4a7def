// The math library against the independent reference implementation and
// against results pinned from it, on a plain thread and on a thread with the
// game thread's control bits (flush-to-zero and denormals-are-zero): the
// same arguments must give the same results on every thread.

#include "zh_math_reference.h"
#include "console_float.h"
#include "control_bits_threads.h"
#include "zh_math.h"
#include "zh_math_bits.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovik::zh_math {
namespace {

using bit_views::bits;
using bit_views::from_bits;

using test::kGameThread;
using test::kThreadControls;
using test::on_thread;

std::vector<std::uint32_t> reduced_words(const RemPio2& r) {
    return {static_cast<std::uint32_t>(r.n), bits(r.y0), bits(r.y1)};
}

TEST(ZhMathReference, SettledCasesGiveTheSameResultsOnEveryThread) {
    struct Case {
        const char* what;
        std::function<std::vector<std::uint32_t>()> compute;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        // The large-argument kernel takes the high chunk's rounding bit with
        // a shift when it is the first fractional chunk, which never rounds
        // up: n stays one lower and the remainder lies in [pi/4, pi/2).
        {"rem_pio2f(0x47080000)",
         [] { return reduced_words(rem_pio2f(from_bits(0x47080000u), "sinf")); },
         {4u, 0x3F5EC646u, 0x31B7E31Fu}},
        {"sinf(0x47080000)",
         [] { return std::vector{bits(sinf(from_bits(0x47080000u)))}; },
         {0x3F43B40Fu}},
        {"cosf(0x47080002)",
         [] { return std::vector{bits(cosf(from_bits(0x47080002u)))}; },
         {0x3F237FFEu}},
        {"rem_pio2f(-0x47080000)",
         [] { return reduced_words(rem_pio2f(from_bits(0xC7080000u), "sinf")); },
         {static_cast<std::uint32_t>(-4), 0xBF5EC646u, 0xB1B7E31Fu}},
        // Near -pi/2 the reduction adds; a tail that cancels exactly is +0.
        {"rem_pio2f(0xBFC90EDB)",
         [] { return reduced_words(rem_pio2f(from_bits(0xBFC90EDBu), "cosf")); },
         {static_cast<std::uint32_t>(-1), 0x37FFA221u, 0x00000000u}},
        {"rem_pio2f(0x3FC90EDB)",
         [] { return reduced_words(rem_pio2f(from_bits(0x3FC90EDBu), "cosf")); },
         {1u, 0xB7FFA221u, 0x00000000u}},
        // A quotient that rounds up to the smallest normal stays there.
        {"atan2f(0x00FFFFFF, 2)",
         [] { return std::vector{bits(atan2f(from_bits(0x00FFFFFFu), 2.0f))}; },
         {0x00800000u}},
        // A denormal divisor is an ordinary divisor.
        {"div_flush_denormal(0, 0x801576CA)",
         [] { return std::vector{bits(div_flush_denormal(0.0f, from_bits(0x801576CAu)))}; },
         {0x80000000u}},
        {"div_flush_denormal(2^-20, 0x801576CA)",
         [] { return std::vector{bits(div_flush_denormal(0x1.0p-20f, from_bits(0x801576CAu)))}; },
         {0xF5BED4BBu}},
    };
    for (const auto& control : kThreadControls) {
        on_thread(control, [&] {
            for (const Case& c : cases) {
                EXPECT_EQ(c.compute(), c.expected) << c.what << " on the " << control.name;
            }
        });
    }
}

TEST(ZhMathReference, PinnedCasesAreTheReferencesOwn) {
    // The settled values above come from the reference as well.
    reference::PlainIeee plain;
    const reference::Reduced r = reference::rem_pio2f(from_bits(0x47080000u));
    EXPECT_EQ(r.n, 4);
    EXPECT_EQ(bits(r.y0), 0x3F5EC646u);
    EXPECT_EQ(bits(r.y1), 0x31B7E31Fu);
    EXPECT_EQ(bits(reference::sinf(from_bits(0x47080000u))), 0x3F43B40Fu);
    EXPECT_EQ(bits(reference::cosf(from_bits(0x47080002u))), 0x3F237FFEu);
    const reference::Reduced near = reference::rem_pio2f(from_bits(0xBFC90EDBu));
    EXPECT_EQ(near.n, -1);
    EXPECT_EQ(bits(near.y0), 0x37FFA221u);
    EXPECT_EQ(bits(near.y1), 0x00000000u);
}

// Arguments over the whole float range with both signs (every 65521st
// pattern), every change of method of the reduction with its neighbours, and
// the floats nearest the multiples of pi/4 up to 2^12 of them.
std::vector<float> spread_arguments() {
    std::vector<float> out;
    for (std::uint32_t b = 0; b < 0x7F800000u; b += 65521u) {
        out.push_back(from_bits(b));
        out.push_back(from_bits(b | 0x80000000u));
    }
    for (std::uint32_t edge :
         {0x3F490FD8u, 0x3F490FDAu, 0x3FC90FD0u, 0x3FC90FDFu, 0x4016CBE4u, 0x43490F80u, 0x47000000u,
          0x47800000u, 0x48000000u, 0x4B000000u, 0x7F7FFFFFu}) {
        for (std::uint32_t d = 0; d < 9; ++d) {
            const std::uint32_t b = edge - 4 + d;
            if ((b & 0x7F800000u) != 0x7F800000u) {
                out.push_back(from_bits(b));
                out.push_back(from_bits(b | 0x80000000u));
            }
        }
    }
    for (int k = 1; k <= 4096; ++k) {
        const float x = static_cast<float>(k * 0.78539816339744830962);
        out.push_back(x);
        out.push_back(-x);
    }
    return out;
}

TEST(ZhMathReference, AgreesWithTheReferenceBitForBitOnEveryThread) {
    const std::vector<float> args = spread_arguments();
    struct Expected {
        std::uint32_t sin, cos, tan;
        reference::Reduced reduced;
    };
    std::vector<Expected> expected;
    {
        reference::PlainIeee plain;
        for (float x : args) {
            expected.push_back({bits(reference::sinf(x)), bits(reference::cosf(x)),
                                bits(reference::tanf(x)), reference::rem_pio2f(x)});
        }
    }
    for (const auto& control : kThreadControls) {
        on_thread(control, [&] {
            int reported = 0;
            for (std::size_t i = 0; i < args.size() && reported < 10; ++i) {
                const float x = args[i];
                const Expected& e = expected[i];
                const RemPio2 r = rem_pio2f(x, "sinf");
                const bool same = bits(sinf(x)) == e.sin && bits(cosf(x)) == e.cos &&
                                  bits(tanf(x)) == e.tan && r.n == e.reduced.n &&
                                  bits(r.y0) == bits(e.reduced.y0) &&
                                  bits(r.y1) == bits(e.reduced.y1);
                if (!same) {
                    ++reported;
                    ADD_FAILURE() << std::hex << "results differ from the reference at 0x"
                                  << bits(x) << " on the " << control.name;
                }
            }
        });
    }
}

}  // namespace
}  // namespace tovik::zh_math
