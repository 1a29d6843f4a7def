#pragma once
// The single-precision arithmetic of the actor routines, checked the way one
// family of routines checks it: every operand and result must be finite and,
// unless the family flushes, zero or normal; a flushing family turns a
// subnormal value into a zero of its sign. A value that fails raises the
// family's own message. Vector forms work component by component over x, y,
// z and w.

#include <cmath>

#include "actor_root_attachments.h"

namespace tovik {

struct CheckedArithmetic {
    const char* message;
    bool flush_subnormal = false;

    // A normal value or a zero, nearly every value, passes inline: a call per
    // operand and result was a twentieth of a level's frame.
    [[gnu::always_inline]] float operator()(float v) const {
        if (std::isnormal(v) || v == 0.0f) [[likely]]
            return v;
        return unusual(v);
    }
    // The check of an infinite, NaN or subnormal value.
    float unusual(float v) const;
    // Inline as well, and always: the physical frame makes thousands of
    // these an actor, and the compiler left them calls in its larger routines.
    [[gnu::always_inline]] float add(float a, float b) const {
        return (*this)((*this)(a) + (*this)(b));
    }
    [[gnu::always_inline]] float sub(float a, float b) const {
        return (*this)((*this)(a) - (*this)(b));
    }
    [[gnu::always_inline]] float mul(float a, float b) const {
        return (*this)((*this)(a) * (*this)(b));
    }
    // The quotient checked like any result: a zero divisor fails through it.
    float div(float a, float b) const { return (*this)((*this)(a) / (*this)(b)); }

    Float4 check(const Float4& a) const;
    Float4 add(const Float4& a, const Float4& b) const;
    Float4 sub(const Float4& a, const Float4& b) const;
    Float4 scale(const Float4& a, float s) const;
    // ((a + 0) + b t) - a t.
    Float4 blend(const Float4& a, const Float4& b, float t) const;

    // The Hamilton product p x q, in the order of evaluation the game uses.
    Float4 product(const Float4& p, const Float4& q) const;
    // (-x, -y, -z, w).
    Float4 conjugate(const Float4& q) const;
    // q x (v, 0) x conj(q), keeping v.w.
    Float4 rotate(const Float4& q, const Float4& v) const;
};

}  // namespace tovik
