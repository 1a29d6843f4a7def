#pragma once
// Rigid placements of the actor code: an owner's affine matrix turned into a
// rotation and translation, and two placements composed. Every float read or
// produced is checked; NaN, infinite and subnormal values are refused.

#include "actor_root_attachments.h"

namespace tovik {

// The placement with the matrix's rotation (as a unit quaternion) and its
// translation (elements 12..15). Raises "Actor support: owner matrix must be
// affine" unless elements 3, 7 and 11 are 0 and element 15 is 1.
RootParentTransform placement_from_matrix(const Matrix16& matrix);

// B after A: rotation B.rotation x A.rotation, translation A's turned by B's
// rotation plus B's; both translations' w must be 1.
RootParentTransform compose_placements(const RootParentTransform& a,
                                       const RootParentTransform& b);

// `local` placed under the rigid inverse of a collision owner's matrix (row
// vectors, translation in the last row): for a ledge given relative to the
// object that carries it.
RootParentTransform place_under_owner_matrix(const RootParentTransform& local,
                                             const Matrix16& owner);

}  // namespace tovik
