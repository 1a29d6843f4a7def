#pragma once
// Pad actions: the small codes the player's buttons and hotboxes send to a
// pad-controlled actor. The actor simulation fills a view of the actor for
// each code and stores the pad flags and the code-28 state back when the
// handler knows the code.

#include <array>
#include <cstdint>

#include "edge_detection.h"

namespace tovik {

struct PadActionView {
    std::uint32_t pad_flags = 0;     // bit 0 code 1, bit 1 code 9, bit 4 blocks code 16
    std::uint32_t control_word = 0;  // bit 16 blocks codes 26 and 27
    std::int32_t priority_action = 0;
    std::uint8_t controlled = 0;
    std::uint8_t player_driven = 0;
    std::uint8_t claim_gate = 0;
    std::uint8_t object_state = 0;
    std::uint8_t object_resolved = 0;
    std::uint8_t slot_4_flag = 0;
    std::uint8_t code_28_state = 0;
    std::uint8_t enabled_flag = 0;
    std::uint8_t code_1_flag = 0;
    std::uint8_t code_28_flag = 0;
    std::array<ActorEdgePresetSlot, 9>* edge_slots = nullptr;
};

// False for a code the handler does not know.
bool run_pad_action(PadActionView& view, std::uint32_t code);

// Latches the edge-request slot with false: enabled set, held clear.
void reset_edge_slot(PadActionView& view, std::size_t index);

struct AlternatePadMessage {
    std::uint8_t kind = 0;  // 1 a byte value, 2 a 32-bit value
    std::uint32_t value = 0;
};

bool alternate_pad_accepts(std::int32_t priority_action, std::uint32_t flags,
                           const AlternatePadMessage& message);

}  // namespace tovik
