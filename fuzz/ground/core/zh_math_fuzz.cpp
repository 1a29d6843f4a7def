// Every console math routine on arbitrary bit patterns: a finite argument
// gives a finite result or a refusal (std::runtime_error), never a crash,
// undefined behaviour, an infinity or a NaN. The large-argument kernel is
// also fed arbitrary chunks and exponents, which it must refuse cleanly.

#include "zh_math.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

float take(const std::uint8_t*& data, std::size_t& size) {
    std::uint32_t bits = 0;
    const std::size_t n = size < 4 ? size : 4;
    std::memcpy(&bits, data, n);
    data += n;
    size -= n;
    return std::bit_cast<float>(bits);
}

void check(float result) {
    if (!std::isfinite(result)) {
        std::abort();
    }
}

template <typename F>
void run(F&& call) {
    try {
        check(call());
    } catch (const std::runtime_error&) {
        // A refusal names the routine; that is an allowed outcome.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace zh = tovik::zh_math;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t selector = data[0];
    ++data;
    --size;
    const float a = take(data, size);
    const float b = take(data, size);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        // Non-finite arguments are refused, whatever the routine.
        try {
            zh::sinf(a);
            zh::powf(a, b);
            zh::atan2f(a, b);
        } catch (const std::runtime_error&) {
            return 0;
        }
        std::abort();
    }
    switch (selector % 10) {
    case 0: run([&] { return zh::sinf(a); }); break;
    case 1: run([&] { return zh::cosf(a); }); break;
    case 2: run([&] { return zh::tanf(a); }); break;
    case 3: run([&] { return zh::asinf(a); }); break;
    case 4: run([&] { return zh::acosf(a); }); break;
    case 5: run([&] { return zh::atanf(a); }); break;
    case 6: run([&] { return zh::atan2f(a, b); }); break;
    case 7: run([&] { return zh::powf(a, b); }); break;
    case 8: run([&] { return zh::scalbnf(a, std::bit_cast<std::int32_t>(b)); }); break;
    default: {
        const float tx[3] = {a, b, take(data, size)};
        const std::int32_t e0 = static_cast<std::int32_t>(take(data, size) == 0.0f ? 0 : selector);
        const std::int32_t nx = 1 + (selector / 10) % 4;
        run([&] {
            const zh::RemPio2 r = zh::kernel_rem_pio2f(tx, e0, nx);
            check(r.y1);
            return r.y0;
        });
        break;
    }
    }
    return 0;
}
