#pragma once
// The TDX read-back of fully written levels with AVX-512 (F, BW and VBMI):
// byte permutes pick a row's indices out of the uploaded words, 64 at a time,
// and look them up in the palette held in registers. Only
// tdx_lookup_avx512.cpp is compiled for those instructions; the rest of the
// program stays on the baseline set and calls in here only after
// `avx512_lookup_supported()` said yes.

#include <cstdint>

#include "tdx_words_rows.h"

namespace tovik::tdx_detail {

// The palette as planes of 256 bytes: red, green, blue, alpha as decoded,
// and the stored alpha.
struct PalettePlanes {
    alignas(64) std::uint8_t plane[5][256] = {};
};

// CPUID reports AVX-512 F, BW and VBMI and the system saves their registers.
bool avx512_lookup_supported();

// Rows `first` .. `first + count - 1` of a w x h level whose sampled pages
// are all fully written; w a multiple of 64. Writes 4 w bytes a row to
// `out` and, when `out_alpha` is not null, w stored alpha bytes a row.
void sample_rows_avx512(const std::uint8_t* words, const WordsLayout& layout, bool four_bit,
                        std::uint32_t w, std::uint32_t first, std::uint32_t count,
                        const PalettePlanes& palette, std::uint8_t* out, std::uint8_t* out_alpha);

}  // namespace tovik::tdx_detail
