#include "tdx_lookup_avx512.h"

#include <cpuid.h>
#include <immintrin.h>

#include <algorithm>
#include <array>

namespace tovik::tdx_detail {
namespace {

// Texel i of the unpacked output lies at this position of the index vector:
// byte unpacking works inside 128-bit lanes, so lane l of output vector k
// must come from lane k's texels 4 l .. 4 l + 3.
constexpr std::uint32_t unpacked_position(std::uint32_t i) {
    return 16 * ((i >> 2) & 3u) + 4 * (i >> 4) + (i & 3u);
}

// For 64 texels of a tile row: the byte of the two loaded source vectors
// (128 bytes of one word row for 8-bit texels; for 4-bit ones, the 32-byte
// runs of two chunks, each at the start of its vector) that holds each
// texel's index, in texel order and in unpacking order.
struct Patterns {
    // [four_bit][byte select][swap][unpacking order]
    alignas(64) std::array<
        std::array<std::array<std::array<std::array<std::uint8_t, 64>, 2>, 2>, 2>, 2> byte{};
};

constexpr Patterns make_patterns() {
    Patterns p;
    for (unsigned four_bit = 0; four_bit < 2; ++four_bit)
        for (unsigned select = 0; select < 2; ++select)
            for (unsigned swap = 0; swap < 2; ++swap) {
                TileRow row;
                row.chunk_stride = 64;  // the second run is loaded into the second vector
                row.select = select;
                row.swap = swap * 16;
                auto source = [&](std::uint32_t t) {
                    const std::uint32_t q = t >> 2;
                    return std::uint8_t(quad_offset(row, four_bit != 0, q) + 4 * (t & 3u) +
                                        quad_byte(row, four_bit != 0, q));
                };
                for (std::uint32_t t = 0; t < 64; ++t) {
                    p.byte[four_bit][select][swap][0][t] = source(t);
                    p.byte[four_bit][select][swap][1][t] = source(unpacked_position(t));
                }
            }
    return p;
}

constexpr Patterns kPatterns = make_patterns();

#define TOVIK_TDX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))

TOVIK_TDX_AVX512 inline __m512i load(const void* p) {
    return _mm512_loadu_si512(p);
}

// One palette plane in four registers (the first alone for 16 colours).
struct Plane {
    __m512i part[4];
};

TOVIK_TDX_AVX512 inline Plane load_plane(const std::uint8_t* plane) {
    return Plane{{load(plane), load(plane + 64), load(plane + 128), load(plane + 192)}};
}

template <bool kFourBit>
TOVIK_TDX_AVX512 inline __m512i look_up(__m512i index, const Plane& plane) {
    // The zero-masked form: the plain one starts from an undefined vector,
    // which some compilers warn about.
    if constexpr (kFourBit)
        return _mm512_maskz_permutexvar_epi8(~__mmask64(0), index, plane.part[0]);
    const __m512i low = _mm512_permutex2var_epi8(plane.part[0], index, plane.part[1]);
    const __m512i high = _mm512_permutex2var_epi8(plane.part[2], index, plane.part[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// The tables stay in registers across the rows; the stored alpha, rarely
// kept, is read from memory to leave them room.
template <bool kFourBit, bool kRawAlpha>
TOVIK_TDX_AVX512 void sample_rows(const std::uint8_t* words, const WordsLayout& layout,
                                  std::uint32_t w, std::uint32_t first, std::uint32_t count,
                                  const PalettePlanes& palette, std::uint8_t* out,
                                  std::uint8_t* out_alpha) {
    const Plane red = load_plane(palette.plane[0]);
    const Plane green = load_plane(palette.plane[1]);
    const Plane blue = load_plane(palette.plane[2]);
    const Plane alpha = load_plane(palette.plane[3]);
    const __m512i low_nibble = _mm512_set1_epi8(0x0F);
    const std::uint32_t tile_width = std::min(w, 128u);
    const std::uint32_t tiles = w / tile_width;
    for (std::uint32_t y = first; y < first + count; ++y) {
        for (std::uint32_t tx = 0; tx < tiles; ++tx) {
            const TileRow row = words_tile_row(words, layout, kFourBit, y, tx);
            const auto& patterns =
                kPatterns.byte[kFourBit][kFourBit ? 0 : row.select][row.swap != 0];
            const __m512i unpacking = load(patterns[1].data());
            const __m128i shift = _mm_cvtsi32_si128(int(kFourBit ? row.select : 0));
            for (std::uint32_t block = 0; block < tile_width / 64; ++block) {
                __m512i a;
                __m512i b;
                if constexpr (kFourBit) {
                    // Two 32-byte runs, a chunk of 32 texels apart.
                    const std::uint8_t* s = row.source + 2 * block * row.chunk_stride;
                    a = _mm512_maskz_loadu_epi8(0xFFFFFFFFu, s);
                    b = _mm512_maskz_loadu_epi8(0xFFFFFFFFu, s + row.chunk_stride);
                } else {
                    const std::uint8_t* s = row.source + 128 * block;
                    a = load(s);
                    b = load(s + 64);
                }
                __m512i index = _mm512_permutex2var_epi8(a, unpacking, b);
                if constexpr (kFourBit)
                    index = _mm512_and_si512(_mm512_srl_epi16(index, shift), low_nibble);
                const __m512i r = look_up<kFourBit>(index, red);
                const __m512i g = look_up<kFourBit>(index, green);
                const __m512i bl = look_up<kFourBit>(index, blue);
                const __m512i al = look_up<kFourBit>(index, alpha);
                const __m512i rg_low = _mm512_unpacklo_epi8(r, g);
                const __m512i rg_high = _mm512_unpackhi_epi8(r, g);
                const __m512i ba_low = _mm512_unpacklo_epi8(bl, al);
                const __m512i ba_high = _mm512_unpackhi_epi8(bl, al);
                const std::uint64_t x = std::uint64_t(tx) * tile_width + 64 * block;
                std::uint8_t* o = out + (std::uint64_t(y - first) * w + x) * 4;
                _mm512_storeu_si512(o, _mm512_unpacklo_epi16(rg_low, ba_low));
                _mm512_storeu_si512(o + 64, _mm512_unpackhi_epi16(rg_low, ba_low));
                _mm512_storeu_si512(o + 128, _mm512_unpacklo_epi16(rg_high, ba_high));
                _mm512_storeu_si512(o + 192, _mm512_unpackhi_epi16(rg_high, ba_high));
                if constexpr (kRawAlpha) {
                    __m512i plain = _mm512_permutex2var_epi8(a, load(patterns[0].data()), b);
                    if constexpr (kFourBit)
                        plain = _mm512_and_si512(_mm512_srl_epi16(plain, shift), low_nibble);
                    _mm512_storeu_si512(out_alpha + std::uint64_t(y - first) * w + x,
                                        look_up<kFourBit>(plain, load_plane(palette.plane[4])));
                }
            }
        }
    }
}

}  // namespace

bool avx512_lookup_supported() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    if ((ecx & (1u << 27)) == 0) return false;  // no XGETBV
    unsigned xcr0 = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
    // The system must save the SSE, AVX, mask and both halves of the ZMM state.
    if ((xcr0 & 0xE6u) != 0xE6u) return false;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
    const bool f = (ebx & (1u << 16)) != 0;
    const bool bw = (ebx & (1u << 30)) != 0;
    const bool vbmi = (ecx & (1u << 1)) != 0;
    return f && bw && vbmi;
}

void sample_rows_avx512(const std::uint8_t* words, const WordsLayout& layout, bool four_bit,
                        std::uint32_t w, std::uint32_t first, std::uint32_t count,
                        const PalettePlanes& palette, std::uint8_t* out, std::uint8_t* out_alpha) {
    if (four_bit && out_alpha)
        sample_rows<true, true>(words, layout, w, first, count, palette, out, out_alpha);
    else if (four_bit)
        sample_rows<true, false>(words, layout, w, first, count, palette, out, out_alpha);
    else if (out_alpha)
        sample_rows<false, true>(words, layout, w, first, count, palette, out, out_alpha);
    else
        sample_rows<false, false>(words, layout, w, first, count, palette, out, out_alpha);
}

}  // namespace tovik::tdx_detail
