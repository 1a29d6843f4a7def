/*
 * Transforms vectors and combines 4x4 matrices stored row by row, treating vectors as rows
 * multiplied from the left, with the translation in elements 12 to 14. The flushed product and the
 * rigid inverse are built on the vector transforms, while the plain product uses ordinary float
 * arithmetic.
 */
#include "console_matrix.h"

#include "console_float.h"

namespace tovik {

// Uses only the upper 3x3 part; v[3] and the translation are not read, and `w` is passed through.
ConsoleVector rotate_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v, float w) {
    ConsoleVector out{};
    for (int j = 0; j < 3; ++j) {
        float s = mul_flush_denormal(v[0], m[j]);
        s = mul_add_flush(s, v[1], m[4 + j]);
        s = mul_add_flush(s, v[2], m[8 + j]);
        out[j] = s;
    }
    out[3] = w;
    return out;
}

ConsoleVector transform_vector_flushed(const ConsoleMatrix& m, const ConsoleVector& v) {
    ConsoleVector out{};
    for (int j = 0; j < 4; ++j) {
        float s = mul_flush_denormal(v[0], m[j]);
        s = mul_add_flush(s, v[1], m[4 + j]);
        s = mul_add_flush(s, v[2], m[8 + j]);
        s = mul_add_flush(s, v[3], m[12 + j]);
        out[j] = s;
    }
    return out;
}

// Each row of b is transformed by a, so the result applies b first and then a, the reverse of
// `multiply_matrices`.
ConsoleMatrix multiply_matrices_flushed(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        const ConsoleVector row = transform_vector_flushed(
            a, ConsoleVector{b[4 * i], b[4 * i + 1], b[4 * i + 2], b[4 * i + 3]});
        for (int j = 0; j < 4; ++j) out[4 * i + j] = row[j];
    }
    return out;
}

ConsoleMatrix multiply_matrices(const ConsoleMatrix& a, const ConsoleMatrix& b) {
    ConsoleMatrix out{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] =
                ((a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j]) + a[4 * i + 2] * b[8 + j]) +
                a[4 * i + 3] * b[12 + j];
        }
    }
    return out;
}

// Transposing inverts only a pure rotation, so a scaled matrix does not give its inverse here.
ConsoleMatrix invert_rigid_matrix(const ConsoleMatrix& m) {
    ConsoleMatrix out = m;
    out[1] = m[4];
    out[4] = m[1];
    out[2] = m[8];
    out[8] = m[2];
    out[6] = m[9];
    out[9] = m[6];
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f) return out;
    const ConsoleVector t = {sub_flush_denormal(0.0f, m[12]), sub_flush_denormal(0.0f, m[13]),
                             sub_flush_denormal(0.0f, m[14]), 0.0f};
    // The new translation is the negated old one turned by the transposed rotation. For rows
    // (0,1,0), (-1,0,0), (0,0,1) and translation (5,0,0) it is (0,5,0).
    const ConsoleVector row = rotate_vector_flushed(out, t, m[15]);
    for (int j = 0; j < 4; ++j) out[12 + j] = row[j];
    return out;
}

}  // namespace tovik
