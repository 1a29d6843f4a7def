/*
 * Supplies plain float geometry for the bullet scan and installs it for the life of one object.
 * The inverse carries world points into the bullet's frame, and the candidate test then measures
 * them there. Constructing the scope object saves the current geometry before replacing it, and
 * destroying it puts the saved one back, so nested scopes must end in reverse order.
 */
#include "bullet_test_geometry.h"

#include <cmath>

namespace tovik::test {

CombatMatrix test_rigid_inverse(const CombatMatrix& frame) {
    CombatMatrix inverse{};
    // The transpose inverts the upper 3x3 only while its rows are orthonormal; scale would break
    // it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inverse[i][j] = frame[j][i];
    // Uses the rotation filled in above: with no rotation, a translation of (0, 10, 0) becomes (0,
    // -10, 0).
    for (int j = 0; j < 3; ++j) {
        float sum = 0;
        for (int k = 0; k < 3; ++k) sum += frame[3][k] * inverse[k][j];
        inverse[3][j] = -sum;
    }
    inverse[3][3] = 1.0f;
    return inverse;
}

std::optional<float> test_candidate_test(const CombatMatrix& inverse, const CombatPoint& reference,
                                         const CombatPoint& a, const CombatPoint& b, float step) {
    float local[3];
    for (int j = 0; j < 3; ++j) {
        local[j] = inverse[3][j];
        for (int k = 0; k < 3; ++k) local[j] += reference[k] * inverse[k][j];
    }
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    const float radius = std::sqrt(dx * dx + dy * dy + dz * dz) / 2.0f;
    const float y = local[1];
    // The returned y may exceed the step: 50.5 with radius 1 and step 50 is a hit, 51 is not.
    if (y > 0.0f && y - radius < step &&
        local[0] * local[0] + local[2] * local[2] < radius * radius)
        return y;
    return std::nullopt;
}

ScopedBulletGeometry::ScopedBulletGeometry()
    : ScopedBulletGeometry(BulletScanGeometry{&test_rigid_inverse, &test_candidate_test}) {}

ScopedBulletGeometry::ScopedBulletGeometry(const BulletScanGeometry& geometry)
    : before_(bullet_scan_geometry()) {
    set_bullet_scan_geometry(geometry);
}

ScopedBulletGeometry::~ScopedBulletGeometry() {
    set_bullet_scan_geometry(before_);
}

}  // namespace tovik::test
