#pragma once

#include <cstdint>

namespace tovik::mpeg2 {

// The inverse transform's fast paths. Every one gives exactly the result of
// the plain exact transform (inverse_dct_reference) for coefficients within
// -2048..2047; rows outside row_mask must be all zero. out may not alias f.

// The fast paths' coefficients lie in -idct_fast_limit..idct_fast_limit - 1.
constexpr int32_t idct_fast_limit = 2048;

// Picks the cheapest exact path for the block: a flat result for a lone DC,
// the vector lanes where the build has them, else the plain transform.
void inverse_dct_fast(const int32_t* f, uint32_t row_mask, int32_t* out);

// The fast paths' result written into 8 x 8 samples at dst (rows stride
// apart): the samples themselves (intra) or, with add, differences added to
// the prediction there; each limited to 0..255. The same samples as
// inverse_dct_fast's values added and limited, without the 32-bit block.
void inverse_dct_into(const int32_t* f, uint32_t row_mask, bool add, uint8_t* dst, int stride);

// Any coefficients: the fast paths where they are within range, else the
// plain transform.
void inverse_dct_any(const int32_t* f, int32_t* out);

// Whether the vector-lane transform is there (always: the lanes header runs it
// in plain C++ where the processor has no vector lanes).
bool inverse_dct_has_lanes();

// The vector-lane transform alone (16-bit products summed in 32-bit lanes);
// only when inverse_dct_has_lanes() says yes.
void inverse_dct_lanes(const int32_t* f, uint32_t row_mask, int32_t* out);

// The plain exact transform: 32-bit rows and double columns.
void inverse_dct_plain(const int32_t* f, uint32_t row_mask, int32_t* out);

// Sets 64 coefficients to zero with wide stores (a string store instruction,
// which compilers pick for a plain fill of this size, costs more than a
// block's whole decoding).
void clear_coefficients(int32_t* f);

}  // namespace tovik::mpeg2
