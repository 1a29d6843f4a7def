#pragma once
// What the actor does with its published edge slots: at most one fallback for
// a wanted slot that found nothing, one ledge action for the best published
// slot and a summary of the held slots; and the once-a-frame step that reads
// the slots' latches, runs the detection and the requests and re-arms them.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "actor_root_attachments.h"
#include "edge_detection.h"

namespace tovik {

struct EdgeRequest {
    std::uint32_t kind = 0;  // 0 fallback, 1 ledge action, 2 held summary
    std::uint32_t code = 0;
    std::uint32_t action = 0;
    std::uint64_t slot = 0;
    std::uint32_t flags = 0;
    std::uint64_t owner = 0;
    EdgeVector orientation{};
    EdgeVector anchor{};
    bool operator==(const EdgeRequest&) const = default;
};

std::vector<EdgeRequest> collect_edge_requests(const ActorEdgePresetState& state);

struct ActorLedgeActionMessage {
    std::int32_t action = 0;
    std::uint32_t flags = 0;
    std::uint64_t owner = 0;
    std::uint8_t has_owner = 0;
    RootParentTransform placement;  // in the owner's frame when it has one
};

// The owner's world matrix (row vectors, translation in the last row).
using LedgeOwnerMatrix = std::function<Matrix16(std::uint64_t owner)>;

// The message a ledge-action request becomes; the hang frame is carried into
// the frame of the object that owns the edge when there is one.
ActorLedgeActionMessage ledge_action_message(const EdgeRequest& request,
                                             const LedgeOwnerMatrix& owner_matrix);

// Adds elapsed while enabled; true (and back to 0) once the sum passes 3.
bool accumulate_interval(float& accumulator, float elapsed, bool enabled);

// A slot's latch for one frame: the first answer sets it, later answers can
// only clear it.
bool update_edge_slot(ActorEdgePresetSlot& slot, bool wanted);

struct ActorEdgeStepHost {
    std::function<void(ActorEdgePresetState&)> detect;
    std::function<void(ActorEdgePresetState&)> handle_requests;
};

// True when the detection ran. The state is written only when the step
// finishes.
bool run_edge_detection_step(ActorEdgePresetState& state, std::int32_t mode,
                             std::uint32_t mode_word, const ActorEdgeStepHost& host);

}  // namespace tovik
