#pragma once
// One actor's physical frame: mode advance, prediction under gravity, the
// edge detection step, support, the physical response when the movement mode
// takes it, the support history, the auxiliary probes and the water report.

#include <array>
#include <functional>
#include <optional>

#include "actor_support.h"
#include "auxiliary_probe.h"
#include "physical_response.h"
#include "support_history.h"

namespace tovik {

struct ActorPhysicalFrameHost {
    std::function<void(ActorPhysicalFrameState&)> initialize;
    std::function<void(ActorPhysicalFrameState&)> detect_edges;
    ActorSupportHost support;
    std::array<RootKey, 3> support_roots = kActorRootKeys;
    ActorPhysicalResponseHost response;
    ActorSupportHistoryHost history;
    std::function<Float4()> fallback_position;
    ActorAuxiliaryProbeHost auxiliary;
    std::function<void(float surface, float height, float normal_z)> report_water;
};

struct ActorPhysicalFrameResult {
    float water_surface = 0.0f;
    ActorPhysicalPredictionOutput prediction;
    ActorSupportResult support;
    std::optional<ActorPhysicalResponseResult> response;
    Float4 probe_point{};
    ActorAuxiliaryProbeResult auxiliary;
};

ActorPhysicalFrameResult& run_actor_physical_frame(ActorPhysicalFrameResult& result,
                                                   ActorPhysicalFrameState& state, float elapsed,
                                                   const ActorPhysicalFrameHost& host,
                                                   const ActorPhysicalTuning& tuning,
                                                   const Float4& gravity);

}  // namespace tovik
