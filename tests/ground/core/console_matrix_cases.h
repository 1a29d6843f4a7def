#pragma once
// Expected results of the console's float reading, flushed scalar operations
// and matrix routines, made by make_console_matrix_cases.py at build time
// with a numpy float32 model.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

// Digests over one million bit patterns a_i = i * 0x9E3779B1 + 0x12345 and
// b_i = i * 0x85EBCA6B + 0x2F1 (modulo 2^32): the sum of r_i * (2i + 1) *
// 0x9E3779B97F4A7C15 modulo 2^64 over the results r_i (a double's 64 bits,
// a float's 32 with every NaN as 0x7FC00000).
extern const std::uint64_t kConsoleReadDigest;  // console_float_to_double(a_i)
extern const std::uint64_t kFlushDigest;        // flush_denormal(a_i)
extern const std::uint64_t kAddFlushDigest;     // add_flush_denormal(a_i, b_i)
extern const std::uint64_t kSubFlushDigest;
extern const std::uint64_t kMulFlushDigest;

struct MatrixCase {
    std::uint32_t a[16];
    std::uint32_t b[16];
    std::uint32_t flushed[16];  // multiply_matrices_flushed(a, b) = b x a
    std::uint32_t plain[16];    // multiply_matrices(b, a), unflushed
    std::uint32_t rigid[16];
    std::uint32_t inverse[16];  // invert_rigid_matrix(rigid)
};
extern const MatrixCase kMatrixCases[];
extern const std::size_t kMatrixCaseCount;

}  // namespace tovik::test
