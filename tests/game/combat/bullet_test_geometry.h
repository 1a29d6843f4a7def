#pragma once
// The actor physics' frame inverse and candidate test as the bullet scan
// expects them, for the combat tests: plain float geometry installed into
// the scan for the life of one object.

#include "bullet_scan.h"

namespace tovik::test {

CombatMatrix test_rigid_inverse(const CombatMatrix& frame);
// In the bullet's frame (y along the flight): hit when the reference point
// lies ahead, starts within the step and lies within R = |b - a| / 2 of the
// flight line; the answer is y.
std::optional<float> test_candidate_test(const CombatMatrix& inverse, const CombatPoint& reference,
                                         const CombatPoint& a, const CombatPoint& b, float step);

class ScopedBulletGeometry {
public:
    ScopedBulletGeometry();
    explicit ScopedBulletGeometry(const BulletScanGeometry& geometry);
    ~ScopedBulletGeometry();
    ScopedBulletGeometry(const ScopedBulletGeometry&) = delete;
    ScopedBulletGeometry& operator=(const ScopedBulletGeometry&) = delete;

private:
    BulletScanGeometry before_;
};

}  // namespace tovik::test
