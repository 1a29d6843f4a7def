/*
 * Rebuilds the support record of an actor on a working copy and assigns it back at the end, so a
 * throw midway leaves the caller's history untouched. Slot 0 is derived afresh from the current
 * contact when the primary gate opens; slots 1 and 2 keep the owner already stored until their
 * weight runs out. A recorded slot takes the root's world placement times the inverse of the
 * owner's matrix, plus the owner's own placement. The vector helpers at the end share no state
 * with this.
 */
#include "support_history.h"

#include <cmath>
#include <stdexcept>

#include "console_float.h"
#include "footsteps.h"
#include "host_slot.h"
#include "npc_vector_math.h"
#include "rigid_placements.h"

namespace tovik {
namespace {

constexpr const char* kSupportHistoryBundle = "ActorSupportHistoryHost";
constexpr const char* kArithmetic = "Support history requires finite normal-or-zero arithmetic";

[[noreturn]] void support_history_fail(const char* message) {
    throw std::runtime_error(message);
}

float support_history_checked(float v) {
    if (!is_normal_or_zero_float(v)) support_history_fail(kArithmetic);
    return v;
}

// A missing root is an error, unlike a missing component, which component_of hands back as null
// for the caller to handle.
ActorSupportHistoryRoot& root_of(const ActorSupportHistoryHost& host, std::uint64_t slot) {
    if (!host.root) support_history_fail("Support history has no root lookup");
    ActorSupportHistoryRoot* root = host_slot(host.root, kSupportHistoryBundle, "root")(slot);
    if (root == nullptr) support_history_fail("Support history registry root is missing");
    return *root;
}

ActorSupportHistoryComponent* component_of(const ActorSupportHistoryHost& host,
                                           std::uint64_t handle) {
    if (!host.component) support_history_fail("Support history has no component lookup");
    return host_slot(host.component, kSupportHistoryBundle, "component")(handle);
}

// The refresh callback is demanded only for a dirty component, so a host without one works while
// its components stay clean.
void refresh_if_dirty(ActorSupportHistoryComponent& component,
                      const ActorSupportHistoryHost& host) {
    if (!component.dirty) return;
    if (!host.refresh) support_history_fail("Support history dirty component has no refresh");
    host_slot(host.refresh, kSupportHistoryBundle, "refresh")(component);
}

}  // namespace

std::array<float, 16> invert_owner_matrix(const std::array<float, 16>& m) {
    for (const float v : m) support_history_checked(v);
    // Translation sits in elements 12 to 14, so the fourth column must be exactly 0, 0, 0, 1.
    if (m[3] != 0.0f || m[7] != 0.0f || m[11] != 0.0f || m[15] != 1.0f)
        support_history_fail("Support history requires an affine owner matrix");
    // Transposing the 3x3 part inverts it only if its rows are orthonormal; scale is not tested
    // here.
    std::array<float, 16> r = m;
    std::swap(r[1], r[4]);
    std::swap(r[2], r[8]);
    std::swap(r[6], r[9]);
    if (m[12] == 0.0f && m[13] == 0.0f && m[14] == 0.0f) return r;
    const float nx = support_history_checked(-m[12]), ny = support_history_checked(-m[13]),
                nz = support_history_checked(-m[14]);
    // The new translation is the negated old one turned by the transposed rotation. With rows
    // (0,1,0), (-1,0,0), (0,0,1) and translation (5,0,0), r[1] is -1, so r[13] = -5 * -1 = 5 and
    // the result moves (5,0,0) back to the origin.
    for (int i = 0; i < 3; ++i) {
        const float xy = support_history_checked(support_history_checked(nx * r[i]) +
                                                 support_history_checked(ny * r[4 + i]));
        r[12 + i] = support_history_checked(xy + support_history_checked(nz * r[8 + i]));
    }
    return r;
}

void record_support_slot(ActorSupportHistory& history, std::uint64_t slot,
                         ActorSupportHistoryRoot& root, ActorSupportHistoryComponent& component,
                         const ActorSupportHistoryHost& host) {
    refresh_if_dirty(component, host);
    const RootParentTransform inverse =
        placement_from_matrix(invert_owner_matrix(component.matrix));
    if (!host.world_placement)
        support_history_fail("Support history has no world placement getter");
    const RootParentTransform world =
        host_slot(host.world_placement, kSupportHistoryBundle, "world_placement")(root, history);
    history.root_local.at(slot) = compose_placements(world, inverse);
    // The getter ran since the first refresh and may have left the component dirty, so the flag is
    // tested again before the matrix is read for the stored placement.
    refresh_if_dirty(component, host);
    history.owner_placement.at(slot) = placement_from_matrix(component.matrix);
}

void update_actor_support_history(ActorSupportHistory& history,
                                  const ActorSupportHistoryHost& host) {
    if (!host.primary_gate) support_history_fail("Support history has no primary gate");
    ActorSupportHistory next = history;
    if (host_slot(host.primary_gate, kSupportHistoryBundle, "primary_gate")()) {
        if (!host.contact_owner)
            support_history_fail("Support history has no contact owner lookup");
        const std::uint64_t contact =
            host_slot(host.contact_owner, kSupportHistoryBundle, "contact_owner")();
        // With the gate open the slot is emptied first, so no contact, or a contact whose
        // component is gone, leaves it empty. With the gate closed the old owner and placements
        // stay.
        next.owner[0] = 0;
        if (contact != 0) {
            if (ActorSupportHistoryComponent* c = component_of(host, contact)) {
                ActorSupportHistoryRoot& r = root_of(host, 0);
                // Set before recording, because the world placement getter is handed this history.
                next.owner[0] = contact;
                record_support_slot(next, 0, r, *c, host);
            }
        }
    }
    next.keep[0] = 0;
    for (std::uint64_t i = 1; i < 3; ++i) {
        if (next.owner[i] == 0) continue;
        ActorSupportHistoryRoot& r = root_of(host, i);
        // A set keep flag holds a slot through zero weight until the weight first turns positive.
        // With keep 1 and weights 0, 0.4, 0 over three updates, the slot is held, then recorded
        // with keep cleared, then released. If the component is gone, the owner and its last
        // placements stay.
        if (support_history_checked(r.weight) > 0.0f || next.keep[i]) {
            if (ActorSupportHistoryComponent* c = component_of(host, next.owner[i]))
                record_support_slot(next, i, r, *c, host);
        } else {
            next.owner[i] = 0;
        }
        if (support_history_checked(r.weight) > 0.0f) next.keep[i] = 0;
    }
    history = next;
}

std::array<float, 4> vector_difference(const std::array<float, 4>& a,
                                       const std::array<float, 4>& b) {
    return {sub_flush_denormal(b[0], a[0]), sub_flush_denormal(b[1], a[1]),
            sub_flush_denormal(b[2], a[2]), sub_flush_denormal(b[3], a[3])};
}

std::array<float, 16> impact_frame(const std::array<float, 4>& direction,
                                   const std::array<float, 4>& normal,
                                   const std::array<float, 4>& point) {
    std::array<float, 4> d = direction;
    const float s = add_flush_denormal(
        add_flush_denormal(mul_flush_denormal(normal[1], d[1]), mul_flush_denormal(normal[0], d[0])),
        mul_flush_denormal(normal[2], d[2]));
    // A positive dot product means the direction leaves along the normal, so it is reversed; zero
    // leaves it as given.
    if (s > 0.0f)
        for (float& v : d) v = -v;
    // The helper axis must not be nearly parallel to d, or the cross product shrinks toward zero
    // and cannot be normalized. The 0.707 limit presumes a direction of about unit length.
    const std::array<float, 4> up = std::fabs(d[2]) < 0.707f ? std::array<float, 4>{0, 0, 1, 0}
                                                             : std::array<float, 4>{1, 0, 0, 0};
    const std::array<float, 4> along = normalize3_checked(d);
    const std::array<float, 4> across = normalize3_checked(cross_product(d, up));
    const std::array<float, 4> third = cross_product(across, along);
    std::array<float, 16> frame{};
    for (int k = 0; k < 4; ++k) {
        frame[k] = across[k];
        frame[4 + k] = along[k];
        frame[8 + k] = third[k];
        // The offset uses d, not the normalized row, so it scales with the direction's length: a
        // unit d of (0,0,-1) takes z from 10 to 9.92.
        frame[12 + k] = add_flush_denormal(point[k], mul_flush_denormal(d[k], 0.08f));
    }
    return frame;
}

}  // namespace tovik
