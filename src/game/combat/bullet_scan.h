#pragma once
// The search of one bullet step for the actors and listed objects it passes,
// nearest first, each handed to the pool host's `hit` with the band damage of
// the distance flown; and the candidate entries of listed world objects that
// the play session offers as candidates.
//
// The frame inverse and the candidate test are the actor physics' own
// (`tovik::rigid_inverse` and `tovik::bullet_candidate_test`); that library
// builds on this one, so it lends them through `set_bullet_scan_geometry`
// and a scan before that fails with a text naming the one missing.
//
// At most 20 candidates are handed on from one step; a further passing
// candidate is left out, and the step writes one diagnostic line saying so
// to standard output.
//
// Error texts (std::runtime_error):
//   "Bullet scan: no world object list", "Bullet scan: null candidate",
//   "Bullet scan: no designated-target eye (+c0)", "Bullet scan: no weapon record",
//   "Bullet scan: no hit entry (+104)", "Bullet scan: no controller query",
//   "Bullet scan: no object +c", "Bullet scan: no bounds (+88)", "Bullet scan: no position (+e4)",
//   "Bullet scan: the frame inverse of the actor physics (tovik::rigid_inverse) is not built"
//   "Bullet scan: the candidate test of the actor physics (tovik::bullet_candidate_test) is not
//    built"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "combat_hosts.h"

namespace tovik {

inline constexpr std::size_t kBulletScanHits = 20;
inline constexpr std::string_view kBulletScanOmitted =
    "Bullet scan: a 21st candidate (the original prints a diagnostic and omits it)";

// The actor physics' geometry the scan uses.
struct BulletScanGeometry {
    // The inverse of a rigid bullet frame.
    CombatMatrix (*rigid_inverse)(const CombatMatrix& frame) = nullptr;
    // The distance along the flight at which the sphere around `reference`
    // spanned by the bounds' corners is met within `step`; none when missed.
    std::optional<float> (*bullet_candidate_test)(const CombatMatrix& inverse,
                                                  const CombatPoint& reference,
                                                  const CombatPoint& corner_a,
                                                  const CombatPoint& corner_b,
                                                  float step) = nullptr;
};

// Installs the geometry; an empty member makes the scan fail again.
void set_bullet_scan_geometry(const BulletScanGeometry& geometry);
const BulletScanGeometry& bullet_scan_geometry();

void scan_bullet(BulletHitRequest& request, std::uint64_t bullet, const BulletPoolHost& host,
                 std::vector<BulletEvent>& events);

// A listed world object and the id it had when listed.
struct ListedObject {
    std::uint64_t handle = 0;
    std::int32_t id = 0;
};

struct ObjectCandidateHost {
    std::function<std::int32_t(std::uint64_t handle)> object_id;
    std::function<std::optional<std::pair<CombatPoint, CombatPoint>>(std::uint64_t handle)> bounds;
    std::function<CombatPoint(std::uint64_t handle)> position;
};

// One candidate per listed object whose id is still the listed one and that
// has bounds, in list order.
std::vector<BulletCandidate> object_bullet_candidates(const std::vector<ListedObject>& objects,
                                                      const ObjectCandidateHost& host);

}  // namespace tovik
