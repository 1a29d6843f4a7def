#pragma once
// The checked single-precision arithmetic of the support code: every operand
// and result must be zero or a normal number, else "Actor support:
// unsupported nonfinite/subnormal arithmetic".

#include "actor_root_attachments.h"

namespace tovik::support_math {

float checked(float v);
float add(float a, float b);
float sub(float a, float b);
float mul(float a, float b);
// The Hamilton product p x q.
Float4 product(const Float4& p, const Float4& q);
// (-x, -y, -z, w), the negations checked.
Float4 conjugate(const Float4& q);
// v turned by q, w kept.
Float4 rotate(const Float4& q, const Float4& v);

}  // namespace tovik::support_math
