/*
 * Applies a pad code to a view of the actor by changing flag bits, the code-28 state or
 * edge-request slots. run_pad_action returns true for a known code even when its conditions block
 * the effect, so the result does not tell whether something changed. alternate_pad_accepts is a
 * separate test that changes nothing.
 */
#include "pad_actions.h"

#include <stdexcept>

#include "edge_requests.h"

namespace tovik {

void reset_edge_slot(PadActionView& view, std::size_t index) {
    if (view.edge_slots == nullptr) {
        throw std::runtime_error("Actor pad action: physical edge slots are not hosted");
    }
    // at() throws for an index past the ninth slot.
    update_edge_slot(view.edge_slots->at(index), false);
}

bool run_pad_action(PadActionView& view, std::uint32_t code) {
    const bool enabled = view.enabled_flag != 0;
    const bool claimed = view.controlled && view.claim_gate && view.player_driven;
    const bool unclaimed_driven = !view.controlled && view.claim_gate && view.player_driven;
    switch (code) {
    case 1:
        if (enabled && view.code_1_flag) view.pad_flags |= 0x1u;
        return true;
    case 2:
        view.pad_flags &= ~0x1u;
        return true;
    case 9:
        view.pad_flags |= 0x2u;
        return true;
    case 10:
        view.pad_flags &= ~0x2u;
        return true;
    case 15:
        if (!enabled || view.priority_action != 0) return true;
        if (claimed) {
            // The object state counts only for a claimed actor, and must be resolved before it is
            // read.
            if (!view.object_resolved) {
                throw std::runtime_error("Actor pad action: +3524 object is unresolved");
            }
            if (view.object_state) return true;
        }
        for (std::size_t slot : {2u, 3u, 8u}) reset_edge_slot(view, slot);
        if (view.slot_4_flag) reset_edge_slot(view, 4);
        return true;
    case 16:
        if ((view.pad_flags & 0x10u) == 0 && enabled && view.priority_action == 0 &&
            !unclaimed_driven) {
            reset_edge_slot(view, 1);
        }
        return true;
    case 26:
    case 27:
        if ((view.control_word & 0x10000u) == 0 && enabled && !unclaimed_driven) {
            reset_edge_slot(view, 7);
            if (code == 26) reset_edge_slot(view, 8);
        }
        return true;
    case 28:
        if (enabled && view.code_28_flag) view.code_28_state = 1;
        return true;
    case 29:
        view.code_28_state = 0;
        return true;
    default:
        return false;
    }
}

bool alternate_pad_accepts(std::int32_t priority_action, std::uint32_t flags,
                           const AlternatePadMessage& message) {
    if (priority_action < 17 || priority_action > 20) return false;
    if (message.kind != 1 && message.kind != 2) return true;
    // Kind 1 looks at the low byte, so 0x100 counts as 0. A zero value passes only if flag bit 0
    // is set; kinds other than 1 and 2 pass whatever the value.
    const std::uint32_t value = message.kind == 1 ? (message.value & 0xffu) : message.value;
    return value != 0 || (flags & 0x1u) != 0;
}

}  // namespace tovik
