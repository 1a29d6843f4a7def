#pragma once
// The console's 4 x 4 matrix kernel: row-major matrices used with row vectors
// (a point is multiplied on the left, the translation sits in row 3). The
// plain product rounds every term in single precision with no flushing; the
// rigid inverse flushes its translation terms as the console's vector code
// does, so callers that chain them get the console's bits.

#include <array>

namespace tovik {

using ConsoleMatrix = std::array<float, 16>;
using ConsoleVector = std::array<float, 4>;

inline constexpr ConsoleMatrix kConsoleIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// (v.xyz x the upper-left 3 x 3 block of m, w): each component is
// flush(flush(flush(x m0j) + y m1j) + z m2j), the products after the first
// added unflushed.
ConsoleVector rotate_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v, float w);

// v x m with all four rows: each component is
// flush(flush(flush(flush(x m0j) + y m1j) + z m2j) + w m3j).
ConsoleVector transform_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v);

// b x a, the second argument the right-hand factor: row i of the result is
// transform_vector_flushed of row i of b by a, so every first product and
// running sum is flushed. With no denormal on the way it equals
// multiply_matrices(b, a).
ConsoleMatrix multiply_matrices_flushed(const ConsoleMatrix& a, const ConsoleMatrix& b);

// The axis swap: a row vector multiplied by it has y and z exchanged.
inline constexpr ConsoleMatrix kYzSwapMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
inline ConsoleMatrix yz_swap_matrix() {
    return kYzSwapMatrix;
}

// a x b: element (i, j) = ((a[i][0] b[0][j] + a[i][1] b[1][j]) + a[i][2] b[2][j])
// + a[i][3] b[3][j] in plain single precision.
ConsoleMatrix multiply_matrices(const ConsoleMatrix& a, const ConsoleMatrix& b);

// The inverse of a rotation plus translation: the 3 x 3 block transposed and,
// unless the translation is all zero (either sign), row 3 replaced by the
// negated translation rotated by the transposed block, keeping m[3][3]. An
// all-zero translation is copied unchanged, negative zeros included. Nothing
// checks that m is rigid.
ConsoleMatrix invert_rigid_matrix(const ConsoleMatrix& m);

}  // namespace tovik
