/*
 * Carries an actor along with the moving owners that support it, over three slots. For each
 * supported slot it compares the placement before and after the owner's move, reports displacement
 * and velocity, and applies the move to a model root: slot 0 only turns its root about z through
 * yaw_rotation, while slots 1 and 2 shift and turn theirs fully. A slot with no geometry or no
 * moving owner is skipped and its result entries keep their initial values.
 */
#include "actor_support.h"

#include <cmath>
#include <stdexcept>

#include "host_slot.h"
#include "rigid_placements.h"
#include "support_arithmetic.h"

namespace tovik {
namespace {

using namespace support_math;

constexpr const char* kActorSupportBundle = "ActorSupportHost";

[[noreturn]] void actor_support_fail(const char* message) {
    throw std::runtime_error(message);
}

float rounded(double v) {
    return checked(static_cast<float>(v));
}

void check_rotation(const Float4& q) {
    for (const float v : q) checked(v);
}

}  // namespace

// Reduces a rotation to its heading about z. The r values are rotation matrix entries, and the
// heading is read from the first or second row, whichever has the lower z entry, with a tie going
// to the second. For (0, 0, 0.7071, 0.7071) both z entries are 0, so atan2(1, 0) gives 1.5708 and
// the same rotation comes back.
Float4 yaw_rotation(const Float4& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    const float x2 = add(x, x), y2 = add(y, y), z2 = add(z, z);
    const float r01 = add(mul(x, y2), mul(w, z2));
    const float r00 = sub(sub(1.0f, mul(y, y2)), mul(z, z2));
    const float r10 = sub(mul(x, y2), mul(w, z2));
    const float r11 = sub(sub(1.0f, mul(x, x2)), mul(z, z2));
    const float r02 = sub(mul(x, z2), mul(w, y2));
    const float r12 = add(mul(y, z2), mul(w, x2));
    const float heading = r02 < r12 ? rounded(std::atan2(double(r01), double(r00)))
                                    : rounded(std::atan2(double(checked(-r10)), double(r11)));
    const float a = mul(0.5f, heading);
    const float s = rounded(std::sin(double(a)));
    const float c = rounded(std::cos(double(a)));
    return {mul(s, 0.0f), mul(s, 0.0f), mul(s, 1.0f), c};
}

ActorSupportResult update_actor_support(float inverse_elapsed,
                                        const std::array<RootKey, 3>& root_keys,
                                        const ActorSupportHost& h) {
    if (!h.has_floor_support || !h.slot_owner || !h.moving_owner || !h.slot_local ||
        !h.slot_owner_previous || !h.owner_needs_refresh || !h.refresh_owner || !h.owner_matrix ||
        !h.resolve_root || !h.root_placement || !h.root_bound || !h.set_root_rotation ||
        !h.set_root_placement)
        actor_support_fail("Actor support: complete live host required");
    ActorSupportResult result;
    for (std::uint64_t i = 0; i < 3; ++i) {
        if (i == 0 && !host_slot(h.has_floor_support, kActorSupportBundle, "has_floor_support")())
            continue;
        const std::uint64_t geometry =
            host_slot(h.slot_owner, kActorSupportBundle, "slot_owner")(i);
        if (geometry == 0) continue;
        const std::uint64_t owner =
            host_slot(h.moving_owner, kActorSupportBundle, "moving_owner")(geometry);
        if (owner == 0) continue;
        const auto slot_local = host_slot(h.slot_local, kActorSupportBundle, "slot_local");
        // The old placement is composed before refresh_owner can run and the new one after it, so
        // their difference covers the owner's move.
        const RootParentTransform old_placement = compose_placements(
            slot_local(i),
            host_slot(h.slot_owner_previous, kActorSupportBundle, "slot_owner_previous")(i));
        if (host_slot(h.owner_needs_refresh, kActorSupportBundle, "owner_needs_refresh")(owner))
            host_slot(h.refresh_owner, kActorSupportBundle, "refresh_owner")(owner);
        const RootParentTransform now = placement_from_matrix(
            host_slot(h.owner_matrix, kActorSupportBundle, "owner_matrix")(owner));
        const RootParentTransform new_placement = compose_placements(slot_local(i), now);
        for (int k = 0; k < 4; ++k) {
            result.displacement[i][k] = sub(new_placement.position[k], old_placement.position[k]);
            // With an inverse_elapsed of 30, a displacement of 0.1 becomes a velocity of 3.
            result.support_velocity[i][k] = mul(result.displacement[i][k], inverse_elapsed);
        }
        const std::uint64_t root =
            host_slot(h.resolve_root, kActorSupportBundle, "resolve_root")(root_keys[i]);
        // Slots are applied one by one, so a throw for a later slot leaves the roots of earlier
        // slots already changed.
        if (root == 0) actor_support_fail("Actor support: unresolved required model root");
        const auto placement = host_slot(h.root_placement, kActorSupportBundle, "root_placement");
        const auto bound = host_slot(h.root_bound, kActorSupportBundle, "root_bound");
        if (i == 0) {
            // The turn is the owner's change of rotation alone. Only its heading is kept for the
            // root, so a tilting floor does not tip the actor. A bound root is not written, though
            // the slot's displacement and velocity are still reported.
            const Float4 turn = product(new_placement.rotation, conjugate(old_placement.rotation));
            const Float4 current = placement(root).rotation;
            check_rotation(current);
            const Float4 turned = product(turn, current);
            if (bound(root)) continue;
            host_slot(h.set_root_rotation, kActorSupportBundle, "set_root_rotation")(
                root, yaw_rotation(turned));
            continue;
        }
        if (old_placement.position[3] != 1.0f)
            actor_support_fail("Actor support: placement W must be one");
        // Inverts the old placement, so that composing it with the new one gives the move between
        // them. Without rotation, an owner slot going from x 10 to x 12 gives -10 + 12 = 2, and a
        // root at x 11 goes to 13.
        const Float4 back = conjugate(old_placement.rotation);
        const Float4 moved = rotate(back, old_placement.position);
        const RootParentTransform inverse{
            back, {checked(-moved[0]), checked(-moved[1]), checked(-moved[2]), moved[3]}};
        result.relative_motion[i] = compose_placements(inverse, new_placement);
        RootParentTransform next = compose_placements(placement(root), result.relative_motion[i]);
        Float4& r = next.rotation;
        // Rounding in the products pulls the rotation away from unit length, and the root is
        // composed again on later updates, so it is rescaled before it is stored.
        const float n =
            add(add(add(mul(r[0], r[0]), mul(r[1], r[1])), mul(r[2], r[2])), mul(r[3], r[3]));
        if (n <= 0.0f) actor_support_fail("Actor support: undefined quaternion normalization");
        const float k = checked(1.0f / checked(std::sqrt(std::fabs(n))));
        for (float& v : r) v = mul(v, k);
        if (!bound(root))
            host_slot(h.set_root_placement, kActorSupportBundle, "set_root_placement")(root, next);
    }
    return result;
}

}  // namespace tovik
