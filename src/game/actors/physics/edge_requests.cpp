/*
 * Carries the preset slots through a frame and turns them into requests. update_edge_slot latches
 * the input; run_edge_detection_step clears old results, calls the hosts for detection and request
 * handling, and then releases the latches. collect_edge_requests reads the slots and emits at most
 * one request of each of its three kinds, and ledge_action_message builds a message from a
 * request, placing it under the owner's matrix when there is an owner.
 */
#include "edge_requests.h"

#include <stdexcept>

#include "host_slot.h"
#include "rigid_placements.h"

namespace tovik {
namespace {

[[noreturn]] void edge_requests_fail(const char* message) {
    throw std::runtime_error(message);
}

bool fallback_slot(std::size_t i) {
    return i == 1 || i == 2 || i == 3 || i == 4 || i == 7 || i == 8;
}

}  // namespace

std::vector<EdgeRequest> collect_edge_requests(const ActorEdgePresetState& state) {
    std::vector<EdgeRequest> out;
    std::optional<std::size_t> best;
    float best_score = -3.4028235e38f;
    bool held = false;
    std::uint32_t held_flags = 0;
    bool fallback = false;
    for (std::size_t i = 9; i-- > 0;) {
        const ActorEdgePresetSlot& s = state.slots[i];
        if (!s.enabled) continue;
        if (s.published && s.held) {
            held_flags |= s.flags;
            held = true;
        } else if (s.published) {
            const float score = edge_math::checked(s.facing);
            // Slots run from 8 down and the comparison is strict, so on equal facing the higher
            // slot wins.
            if (score > best_score) {
                best = i;
                best_score = score;
            }
        } else if (s.held) {
            held = true;
        } else if (fallback_slot(i) && !fallback) {
            EdgeRequest r;
            r.kind = 0;
            r.code = 8;
            r.slot = i;
            out.push_back(r);
            fallback = true;
        }
    }
    if (best == 0u)
        edge_requests_fail(
            "Edge request: slot 0 running jump (physical +9a7 action) is not native");
    // Slot 6 can win and then adds no request of this kind, yet it still shuts out a slot with a
    // lower score.
    if (best && *best != 6) {
        const ActorEdgePresetSlot& s = state.slots[*best];
        EdgeRequest r;
        r.kind = 1;
        r.code = 42;
        r.action = 14;
        r.slot = *best;
        r.flags = s.flags;
        r.owner = s.edge.owner;
        r.orientation = s.orientation;
        r.anchor = s.anchor;
        out.push_back(r);
    }
    if (held) {
        EdgeRequest r;
        r.kind = 2;
        r.flags = held_flags;
        out.push_back(r);
    }
    return out;
}

ActorLedgeActionMessage ledge_action_message(const EdgeRequest& request,
                                             const LedgeOwnerMatrix& owner_matrix) {
    ActorLedgeActionMessage m;
    m.action = std::int32_t(request.action);
    m.flags = request.flags;
    m.owner = request.owner;
    m.has_owner = request.owner != 0 ? 1 : 0;
    m.placement.rotation = request.orientation;
    m.placement.position = request.anchor;
    if (m.has_owner) {
        m.placement = place_under_owner_matrix(
            m.placement,
            host_slot(owner_matrix, "LedgeOwnerMatrix", "owner_matrix")(request.owner));
    }
    return m;
}

bool accumulate_interval(float& accumulator, float elapsed, bool enabled) {
    if (!enabled) return false;
    // The excess over 3 is dropped: steps of 1 return true on the fourth call, at 4, and counting
    // restarts from 0.
    accumulator += elapsed;
    if (accumulator > 3.0f) {
        accumulator = 0.0f;
        return true;
    }
    return false;
}

bool update_edge_slot(ActorEdgePresetSlot& slot, bool wanted) {
    // The first call after a step sets held and later ones can only clear it: true, false, true
    // ends with held 0.
    if (!slot.enabled) {
        slot.held = wanted ? 1 : 0;
        slot.enabled = 1;
        return wanted;
    }
    slot.held = (slot.held && wanted) ? 1 : 0;
    return slot.held != 0;
}

bool run_edge_detection_step(ActorEdgePresetState& state, std::int32_t mode,
                             std::uint32_t mode_word, const ActorEdgeStepHost& host) {
    // Work goes into a copy that is stored at the end, so a throw from a host leaves the state and
    // its latches unchanged.
    ActorEdgePresetState copy = state;
    const bool forced = (mode_word & 0x2) != 0;
    if (forced) {
        copy.slots[6].enabled = 1;
        copy.slots[6].held = 0;
    }
    bool any = false;
    for (ActorEdgePresetSlot& s : copy.slots) {
        // Has to precede detection, because publish_edge_slot leaves a slot alone while it is
        // published.
        s.published = 0;
        s.flags = 0;
        any = any || s.enabled;
    }
    const bool run = (mode == 0 && any) || forced || mode == 9;
    if (run) {
        if (!host.detect)
            edge_requests_fail("Edge presets: detection path (001dfb80 body) is not hosted");
        host.detect(copy);
    }
    bool enabled_after = false;
    for (const ActorEdgePresetSlot& s : copy.slots) enabled_after = enabled_after || s.enabled;
    // Enabled slots are handled even when detection did not run; none is published then, so
    // collect_edge_requests can yield only held and fallback requests.
    if (enabled_after) {
        if (!host.handle_requests)
            edge_requests_fail("Edge presets: 001e1600 request handling is not hosted");
        host.handle_requests(copy);
    }
    for (ActorEdgePresetSlot& s : copy.slots) s.enabled = 0;
    state = copy;
    return run;
}

}  // namespace tovik
