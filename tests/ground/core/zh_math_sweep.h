#pragma once
// Differential sweep of the console math library against the host's
// double-precision library. Shared by the short sweep the tests run and the
// long sweep of the benchmark executable.
//
// Every result is either within an error bound of the exactly rounded value
// (measured in units in the last place of the float nearest the reference)
// or one of the console's own outcomes, checked against its rule instead: a
// flushed zero where the true value is below the smallest normal float, a
// saturated or refused result where it is beyond the largest, and the
// refusals of arguments outside a function's domain.

#include "zh_math.h"
#include "zh_math_two_over_pi.h"

#include "../../support/error_text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::zh_math::sweep {

inline std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }
inline float float_of(std::uint32_t b) { return std::bit_cast<float>(b); }

// |result - reference| in units of the last place of a float of the
// reference's size (the denormal spacing below the smallest normal).
inline double ulp_error(float result, double reference) {
    const double magnitude = std::abs(reference);
    int exponent = magnitude > 0.0 ? std::ilogb(magnitude) : -126;
    exponent = std::clamp(exponent, -126, 127);
    const double ulp = std::ldexp(1.0, exponent - 23);
    return std::abs(static_cast<double>(result) - reference) / ulp;
}

struct Stats {
    std::string function;
    const char* unit = "ulp";  // what worst_ulp counts
    double worst_ulp = 0.0;
    float worst_a = 0.0f;
    float worst_b = 0.0f;
    std::uint64_t within_bound = 0;   // compared against the reference
    std::uint64_t by_rule = 0;        // flushed, saturated or refused by rule
    std::vector<std::string> faults;  // first few results that broke a rule

    void fault(const std::string& text) {
        if (faults.size() < 20) {
            faults.push_back(text);
        }
    }
};

inline std::string show(float v) {
    char text[48];
    std::snprintf(text, sizeof text, "%.9g (0x%08X)", static_cast<double>(v), bits_of(v));
    return text;
}

// Finite floats covering every exponent (denormals included) with both signs:
// the smallest and largest mantissa and `per_exponent` more from a fixed
// generator, so runs are repeatable.
inline std::vector<float> exponent_sweep(int per_exponent, std::uint32_t seed) {
    std::vector<float> out;
    std::uint32_t state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 9;  // 23 bits
    };
    for (std::uint32_t e = 0; e <= 254; ++e) {
        std::vector<std::uint32_t> mantissas = {e == 0 ? 1u : 0u, 0x7FFFFFu};
        for (int i = 0; i < per_exponent; ++i) {
            mantissas.push_back(next());
        }
        for (std::uint32_t m : mantissas) {
            for (std::uint32_t sign : {0u, 0x80000000u}) {
                out.push_back(float_of(sign | (e << 23) | m));
            }
        }
    }
    out.push_back(0.0f);
    out.push_back(-0.0f);
    return out;
}

// Arguments around the changes of method of the reduction (direct, one
// quadrant, medium with its table of multiples, large) and close to
// multiples of pi/2 and pi/4, where the reduced value loses the most bits.
inline std::vector<float> reduction_boundaries(int multiples) {
    std::vector<float> out;
    auto around = [&out](std::uint32_t b, int reach) {
        for (int d = -reach; d <= reach; ++d) {
            const std::uint32_t v = b + static_cast<std::uint32_t>(d);
            if ((v & 0x7F800000u) == 0x7F800000u) {
                continue;  // the sweep covers finite inputs only
            }
            out.push_back(float_of(v));
            out.push_back(float_of(v | 0x80000000u));
        }
    };
    for (std::uint32_t b : {0x3F490FD8u, 0x3F490FDAu, 0x3FC90FD0u, 0x3FC90FDBu, 0x4016CBE4u,
                            0x43490F80u, 0x3F2CA140u, 0x32000000u, 0x31800000u, 0x3E99999Au,
                            0x3F480000u, 0x7F7FFFFFu}) {
        around(b, 4);
    }
    constexpr double quarter_pi = 0.78539816339744830962;
    for (int k = 1; k <= multiples; ++k) {
        around(bits_of(static_cast<float>(k * quarter_pi)), 2);
    }
    // Floats closest to multiples of pi/2 among large arguments.
    for (float x : {22.0f, 102.0f, 8248.251f, 16777216.0f, 1.0e22f, 6.9017022e36f, 2.6286394e33f,
                    1.3176795e17f, 7.0366596e13f, 3.1415926e20f}) {
        around(bits_of(x), 2);
    }
    return out;
}

using Unary = float (*)(float);

// Checks one result against its reference and the flushing rule.
inline void judge(Stats& stats, float result, double reference, double bound, float a, float b) {
    if (std::abs(reference) < 0x1.0p-126 && (bits_of(result) & 0x7FFFFFFFu) == 0) {
        // A zero where the true value is below the smallest normal float is
        // the console's flush; it keeps the sign of the value it replaces.
        if (reference != 0.0 && std::signbit(result) != std::signbit(reference)) {
            stats.fault("flushed zero with the wrong sign at " + show(a) + ", " + show(b));
        }
        ++stats.by_rule;
        return;
    }
    const double error = ulp_error(result, reference);
    if (error > stats.worst_ulp) {
        stats.worst_ulp = error;
        stats.worst_a = a;
        stats.worst_b = b;
    }
    if (error > bound) {
        stats.fault(stats.function + " off by " + std::to_string(error) + " ulp at " + show(a) + ", " + show(b) +
                    ": got " + show(result) + ", reference " + std::to_string(reference));
    }
    ++stats.within_bound;
}

inline bool refused_with(const std::function<float()>& call, const std::string& message, std::string& got) {
    got = test::error_of(call);
    if (got.empty()) {
        got = "(no error)";
    }
    return got == message;
}

// x reduced by pi/2 exactly: x = (4k + quadrant) pi/2 + angle with
// |angle| <= pi/4, from the digits of 2/pi in integer arithmetic. The host's
// own sin and cos cannot serve as the reference here: some C libraries (the
// x87 ones among them) reduce large arguments with a 66-bit pi.
struct ExactReduction {
    int quadrant = 0;
    double angle = 0.0;
};

inline ExactReduction exact_reduction(float x) {
    const std::uint32_t b = bits_of(x) & 0x7FFFFFFFu;
    const std::uint32_t field = b >> 23;
    const std::uint64_t m = field != 0 ? ((b & 0x7FFFFFu) | 0x800000u) : (b & 0x7FFFFFu);
    const int e = static_cast<int>(field != 0 ? field : 1) - 150;  // x = m 2^e
    // x 2/pi = m sum d_i 2^(e - 8i) over the digits d_1, d_2, ... Terms with
    // e - 8i >= 2 are multiples of 4 and drop out; twelve digits from the
    // first that can reach below 2^2 leave an error below 2^-62 quadrants.
    const int first = std::max(1, (e - 2 >= 0 ? (e - 2) / 8 : -1) + 1);
    constexpr int digits = 12;
    unsigned __int128 sum = 0;
    for (int i = first; i < first + digits; ++i) {
        sum = (sum << 8) + m * detail::two_over_pi[i - 1];
    }
    // sum 2^-shift is x 2/pi reduced modulo 4 (plus the digits' tail).
    const int shift = 8 * (first + digits - 1) - e;
    std::uint64_t whole = 0;
    double fraction;
    if (shift >= 127) {
        fraction = std::ldexp(static_cast<double>(sum), -shift);
    } else {
        const unsigned __int128 one = static_cast<unsigned __int128>(1) << shift;
        whole = static_cast<std::uint64_t>(sum >> shift);
        fraction = std::ldexp(static_cast<double>(sum & (one - 1)), -shift);
    }
    if (fraction > 0.5) {
        whole += 1;
        fraction -= 1.0;
    }
    ExactReduction out;
    out.quadrant = static_cast<int>(whole & 3);
    out.angle = fraction * 1.57079632679489661923;
    if (std::signbit(x)) {
        out.quadrant = (4 - out.quadrant) & 3;
        out.angle = -out.angle;
    }
    return out;
}

enum class Periodic { sine, cosine, tangent };

// sinf, cosf and tanf in two halves. The kernels are compared with the host
// at the argument the console's reduction produced (x = n pi/2 + y0 + y1),
// which isolates them from the reduction; the reduction is measured on its
// own as the absolute error of y0 + y1 in radians. The console's constants
// for pi/2 sit one unit low, so near zeros of the functions the result's
// relative error is far above one ulp while the reduced argument is still
// accurate to about 2^-33: a whole-function ulp bound would either fail or
// be too loose to catch anything.
//
// Where the large-argument kernel leaves the remainder in [pi/4, pi/2) (it
// never rounds the high chunk up when that chunk's top bit is taken by its
// shift: arguments in every eighth binade from 2^15 up), the kernels are
// evaluated beyond the interval their polynomials were made for. Those
// results are judged apart, by their absolute error (for the tangent, the
// error of the angle whose tangent it is) in units of 2^-24: near a zero of
// the sine or cosine and near a pole of the tangent the relative error is
// large while the value is still close.
inline void sweep_periodic(Stats& kernel, Stats& beyond, Stats& reduction, Periodic which, Unary f,
                           const std::vector<float>& inputs, double bound, double beyond_bound,
                           double reduction_bound) {
    const char* name = which == Periodic::sine ? "sinf" : which == Periodic::cosine ? "cosf" : "tanf";
    kernel.function = name;
    beyond.function = std::string(name) + " beyond pi/4";
    beyond.unit = "2^-24 absolute (tanf: of its angle)";
    reduction.function = "rem_pio2f";
    reduction.unit = "2^-24 radians";
    const std::uint32_t direct = which == Periodic::tangent ? 0x3F490FDAu : 0x3F490FD8u;
    constexpr double half_pi = 1.57079632679489661923;
    for (float x : inputs) {
        RemPio2 r;
        if ((bits_of(x) & 0x7FFFFFFFu) <= direct) {
            r.y0 = x;
        } else {
            r = rem_pio2f(x, name);
            const double reduced = static_cast<double>(r.y0) + static_cast<double>(r.y1);
            const ExactReduction exact = exact_reduction(x);
            // The quadrants agree except where the angle sits on pi/4 itself.
            double angle = exact.angle;
            const int off = ((r.n & 3) - exact.quadrant) & 3;
            if (off == 1) {
                angle -= half_pi;
            } else if (off == 3) {
                angle += half_pi;
            } else if (off == 2) {
                reduction.fault("reduction of " + show(x) + " is two quadrants away");
            }
            const double error = std::abs(reduced - angle) * 0x1.0p24;
            if (error > reduction.worst_ulp) {
                reduction.worst_ulp = error;
                reduction.worst_a = x;
            }
            if (error > reduction_bound) {
                reduction.fault("reduction of " + show(x) + " off by " + std::to_string(error) + " x 2^-24");
            }
            ++reduction.within_bound;
        }
        const double a = static_cast<double>(r.y0) + static_cast<double>(r.y1);
        const int q = r.n & 3;
        double reference;
        switch (which) {
        case Periodic::sine: {
            const double v[4] = {std::sin(a), std::cos(a), -std::sin(a), -std::cos(a)};
            reference = v[q];
            break;
        }
        case Periodic::cosine: {
            const double v[4] = {std::cos(a), -std::sin(a), -std::cos(a), std::sin(a)};
            reference = v[q];
            break;
        }
        default:
            reference = (q & 1) == 0 ? std::tan(a) : -1.0 / std::tan(a);
            break;
        }
        if (std::abs(a) > 0.7854) {
            const float result = f(x);
            const double error =
                which == Periodic::tangent
                    ? std::abs(std::atan(static_cast<double>(result)) - std::atan(reference)) *
                          0x1.0p24
                    : std::abs(static_cast<double>(result) - reference) * 0x1.0p24;
            if (error > beyond.worst_ulp) {
                beyond.worst_ulp = error;
                beyond.worst_a = x;
            }
            if (error > beyond_bound) {
                beyond.fault(beyond.function + " off by " + std::to_string(error) + " x 2^-24 at " +
                             show(x) + ": got " + show(result) + ", reference " +
                             std::to_string(reference));
            }
            ++beyond.within_bound;
            continue;
        }
        judge(kernel, f(x), reference, bound, x, 0.0f);
    }
}

inline Stats sweep_unary(const char* name, Unary f, double (*reference)(double), const std::vector<float>& inputs,
                         double bound) {
    Stats stats;
    stats.function = name;
    for (float x : inputs) {
        judge(stats, f(x), reference(static_cast<double>(x)), bound, x, 0.0f);
    }
    return stats;
}

// acosf and asinf: inside [-1, 1] against the reference, outside refused.
inline Stats sweep_inverse_trig(const char* name, Unary f, double (*reference)(double), const char* refusal,
                                const std::vector<float>& inputs, double bound) {
    Stats stats;
    stats.function = name;
    for (float x : inputs) {
        if (std::abs(x) > 1.0f) {
            std::string got;
            if (!refused_with([&] { return f(x); }, refusal, got)) {
                stats.fault(std::string(name) + " of " + show(x) + " was not refused: " + got);
            }
            ++stats.by_rule;
            continue;
        }
        judge(stats, f(x), reference(static_cast<double>(x)), bound, x, 0.0f);
    }
    return stats;
}

inline Stats sweep_atan2(const std::vector<float>& ys, const std::vector<float>& xs, double bound) {
    Stats stats;
    stats.function = "atan2f";
    for (float y : ys) {
        for (float x : xs) {
            const float result = zh_math::atan2f(y, x);
            const std::uint32_t my = bits_of(y) & 0x7FFFFFFFu;
            const std::uint32_t mx = bits_of(x) & 0x7FFFFFFFu;
            if (my <= 0x007FFFFFu || mx <= 0x007FFFFFu) {
                // Zero and denormal operands take the special cases: y itself
                // for a positive x, +-pi for a negative x, +-pi/2 for x zero,
                // with the console's pi and pi/2.
                std::uint32_t expected;
                if (my <= 0x007FFFFFu) {
                    expected = !std::signbit(x) ? bits_of(y) : (std::signbit(y) ? 0xC0490FDAu : 0x40490FDAu);
                } else {
                    expected = std::signbit(y) ? 0xBFC90FDAu : 0x3FC90FDAu;
                }
                if (bits_of(result) != expected) {
                    stats.fault("atan2f(" + show(y) + ", " + show(x) + ") gave " + show(result));
                }
                ++stats.by_rule;
                continue;
            }
            judge(stats, result, std::atan2(static_cast<double>(y), static_cast<double>(x)), bound, y, x);
        }
    }
    return stats;
}

// Exponents that, for one x, carry |x|^y across the whole float range:
// from far below the smallest normal to far beyond the largest float, with
// odd and even integers for negative bases and a few beyond 2^27.
inline std::vector<float> pow_exponents(float x, int count, std::uint32_t seed) {
    std::vector<float> out = {2.0f, 0.5f, -1.0f, 3.0f, -3.0f, 4.0f, 1.0e9f, -1.0e9f, 0x1.000002p27f};
    const double log2x = std::log2(std::abs(static_cast<double>(x)));
    const double reach = std::abs(log2x) > 1e-12 ? std::min(160.0 / std::abs(log2x), 1.0e9) : 1.0e9;
    std::uint32_t state = seed ^ bits_of(x);
    for (int i = 0; i < count; ++i) {
        state = state * 1664525u + 1013904223u;
        const double unit = static_cast<double>(state >> 8) / 16777216.0;  // [0, 1)
        const float y = static_cast<float>((2.0 * unit - 1.0) * reach);
        out.push_back(y);
        out.push_back(std::trunc(y));
    }
    return out;
}

// The console's logarithm in powf keeps fewer bits than the algorithm was
// designed for (its split of x + bp and its head of 2/(3 ln 2) are not exact
// products), so log2|x| is only good to about 2^-24 of itself instead of
// carrying extra bits, and the error of the power grows with |y log2|x||:
// the bound is base + per_unit * |y log2|x|| ulps.
inline Stats sweep_pow(const std::vector<float>& xs, int exponents_per_x, double base, double per_unit) {
    Stats stats;
    stats.function = "powf";
    const std::string overflow = "powf 0011e170 overflow";
    for (float x : xs) {
        const std::uint32_t mx = bits_of(x) & 0x7FFFFFFFu;
        if (mx != 0 && mx <= 0x007FFFFFu) {
            std::string got;
            if (!refused_with([&] { return zh_math::powf(x, 1.5f); },
                              "powf 0011e170 of a subnormal x (ZH and interpreter disagree)", got)) {
                stats.fault("powf of the denormal " + show(x) + " was not refused: " + got);
            }
            ++stats.by_rule;
            continue;
        }
        for (float y : pow_exponents(x, exponents_per_x, 0x5EEDu)) {
            const double reference = std::pow(static_cast<double>(x), static_cast<double>(y));
            float result = 0.0f;
            std::string error;
            try {
                result = zh_math::powf(x, y);
            } catch (const std::runtime_error& e) {
                error = e.what();
            }
            if (!error.empty()) {
                // Refused: only results at or beyond 2^128 (less a rounding).
                if (error.rfind(overflow, 0) != 0 || !(std::abs(reference) >= 0x1.fffffp127)) {
                    stats.fault("powf(" + show(x) + ", " + show(y) + ") refused: " + error);
                }
                ++stats.by_rule;
                continue;
            }
            if (std::isnan(reference)) {
                // A negative base with a non-integer exponent saturates.
                if (bits_of(result) != 0x7F7FFFFFu) {
                    stats.fault("powf(" + show(x) + ", " + show(y) + ") of a negative base gave " + show(result));
                }
                ++stats.by_rule;
                continue;
            }
            if ((bits_of(result) & 0x7FFFFFFFu) == 0x7F7FFFFFu &&
                (std::abs(reference) > 0x1.fffffep127 || (bits_of(x) & 0x7FFFFFFFu) == 0)) {
                // Saturated instead of an infinity (|y| beyond 2^27, or 1/0).
                ++stats.by_rule;
                continue;
            }
            if ((bits_of(result) & 0x7FFFFFFFu) == 0 && std::abs(reference) < 0x1.02p-126) {
                // The console's power underflows at 2^-126 itself.
                if (std::signbit(result) != std::signbit(reference)) {
                    stats.fault("powf(" + show(x) + ", " + show(y) + ") underflowed with the wrong sign");
                }
                ++stats.by_rule;
                continue;
            }
            const double scale = std::abs(static_cast<double>(y) * std::log2(std::abs(static_cast<double>(x))));
            judge(stats, result, reference, base + per_unit * scale, x, y);
        }
    }
    return stats;
}

inline Stats sweep_scalbn(const std::vector<float>& xs) {
    Stats stats;
    stats.function = "scalbnf";
    for (float x : xs) {
        for (std::int32_t n : {-300, -254, -150, -127, -126, -64, -23, -1, 0, 1, 23, 64, 126, 127, 254, 300}) {
            const std::uint32_t mx = bits_of(x) & 0x7FFFFFFFu;
            const double exact = std::ldexp(static_cast<double>(x), n);
            std::string got;
            if (mx <= 0x007FFFFFu) {
                if (bits_of(zh_math::scalbnf(x, n)) != bits_of(x)) {
                    stats.fault("scalbnf changed the zero or denormal " + show(x));
                }
                ++stats.by_rule;
            } else if (std::abs(exact) >= 0x1.0p128) {
                if (!refused_with([&] { return zh_math::scalbnf(x, n); }, "scalbnf 00121860 overflow", got)) {
                    stats.fault("scalbnf(" + show(x) + ", " + std::to_string(n) + ") was not refused: " + got);
                }
                ++stats.by_rule;
            } else {
                judge(stats, zh_math::scalbnf(x, n), std::abs(exact) < 0x1.0p-126 ? 0.0 * exact : exact, 0.0, x,
                      static_cast<float>(n));
            }
        }
    }
    return stats;
}

struct Sizes {
    int per_exponent;       // mantissas per exponent for the unary functions
    int pair_per_exponent;  // mantissas per exponent for each atan2f operand
    int pow_per_x;          // random exponents per base
    int multiples;          // multiples of pi/4 near which to test reduction
};

// Error bounds in ulps (the reduction's and the results beyond pi/4 in
// units of 2^-24), a little above the worst the long sweep finds (acosf
// 0.81, asinf 0.75, atanf 1.62, atan2f 1.98, cosf 1.30, sinf 1.32, tanf 0.82
// ulp, beyond pi/4 2.60, the reduction 0.0025, powf 1 + 0.27 per unit of
// |y log2|x||).
struct Bounds {
    double acosf = 1.0, asinf = 1.0, atanf = 1.75, atan2f = 2.25, cosf = 1.5, sinf = 1.5,
           tanf = 1.0, beyond_quarter = 3.0, reduction = 0.004, powf_base = 1.0,
           powf_per_unit = 0.4;
};

inline std::vector<Stats> run_all(const Sizes& sizes, const Bounds& bounds) {
    std::vector<float> unary = exponent_sweep(sizes.per_exponent, 0x1234567u);
    const std::vector<float> boundaries = reduction_boundaries(sizes.multiples);
    unary.insert(unary.end(), boundaries.begin(), boundaries.end());
    for (float v : {1.0f, -1.0f, 0.5f, -0.5f, 0.975f, -0.975f, 1.1875f, 2.4375f, 0.4375f, 0.6875f}) {
        for (int d = -2; d <= 2; ++d) {
            unary.push_back(float_of(bits_of(v) + static_cast<std::uint32_t>(d)));
        }
    }
    const std::vector<float> pair = exponent_sweep(sizes.pair_per_exponent, 0x7654321u);
    auto sinf = [](float x) { return zh_math::sinf(x); };
    auto cosf = [](float x) { return zh_math::cosf(x); };
    auto tanf = [](float x) { return zh_math::tanf(x); };
    auto atanf = [](float x) { return zh_math::atanf(x); };
    auto acosf = [](float x) { return zh_math::acosf(x); };
    auto asinf = [](float x) { return zh_math::asinf(x); };
    auto ref_atan = [](double x) { return std::atan(x); };
    auto ref_acos = [](double x) { return std::acos(x); };
    auto ref_asin = [](double x) { return std::asin(x); };
    std::vector<Stats> out;
    out.push_back(sweep_inverse_trig("acosf", acosf, ref_acos, "acosf outside [-1, 1]", unary, bounds.acosf));
    out.push_back(
        sweep_inverse_trig("asinf", asinf, ref_asin, "asinf outside [-1, 1] (0011d46c)", unary, bounds.asinf));
    out.push_back(sweep_unary("atanf", atanf, ref_atan, unary, bounds.atanf));
    out.push_back(sweep_atan2(pair, pair, bounds.atan2f));
    Stats reduction;
    const struct {
        Periodic which;
        Unary f;
        double bound;
    } periodic[] = {{Periodic::cosine, cosf, bounds.cosf},
                    {Periodic::sine, sinf, bounds.sinf},
                    {Periodic::tangent, tanf, bounds.tanf}};
    for (const auto& p : periodic) {
        Stats kernel;
        Stats beyond;
        sweep_periodic(kernel, beyond, reduction, p.which, p.f, unary, p.bound,
                       bounds.beyond_quarter, bounds.reduction);
        out.push_back(kernel);
        out.push_back(beyond);
    }
    out.push_back(reduction);
    out.push_back(sweep_pow(pair, sizes.pow_per_x, bounds.powf_base, bounds.powf_per_unit));
    out.push_back(sweep_scalbn(pair));
    return out;
}

}  // namespace tovik::zh_math::sweep
