#pragma once
// The flashlight's beam, once per frame for every flashlight holding its
// beam light: probe how far the beam reaches (world geometry through a
// line-of-sight service, actors and objects through the bullets' candidate
// scan), smooth the beam's length, place and colour the lit spot, drive the
// glare by how directly the beam points at the camera, and list the NPCs
// standing in the lit spot for their perception.
//
// Every failure is a runtime error beginning "Flashlight: "; every float
// result passes the flashlight's guard (flashlight_flush).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "bullet_records.h"
#include "combat_hosts.h"
#include "flashlight.h"

namespace tovik {

struct FlashlightTuning {
    float beam_range = 100.0f;
    float restricted_range = 2.5f;
    float probe_radius = 1.5f;
    float near_cut = 1.0f;
    float outer_radius_near = 9.0f;
    float outer_radius_far = 25.0f;
    float inner_radius_near = 0.0f;
    float inner_radius_far = 5.0f;
    float red_green_floor = 0.1f;
    float blue_floor = 0.05f;
    float smoothing_gain = 1.0f;     // per second
    float smoothing_limit = 200.0f;  // per second
    float unused = 8.0f;
    float glare_threshold = 0.0f;  // cosine below which there is no glare
};

struct FlashlightProbeRequest {
    std::uint64_t owner = 0;
    // Rows 0..2 of the attach frame; row 3 the beam's origin.
    CombatMatrix frame{};
    float range = 0.0f;
    float radius = 0.0f;
    std::uint32_t word = 0;
    friend bool operator==(const FlashlightProbeRequest&, const FlashlightProbeRequest&) = default;
};

struct FlashlightProbeResult {
    float distance = 0.0f;
    std::uint32_t hit_kind = 0;  // 0: nothing hit
    std::uint64_t hit_object = 0;
    friend bool operator==(const FlashlightProbeResult&, const FlashlightProbeResult&) = default;
};

// One NPC that thinks this frame.
struct FlashlightThinkEntry {
    std::uint64_t handle = 0;
    CombatPoint position{};
    std::uint8_t eligible = 0;
    std::uint8_t object_present = 0;  // 0: a stale entry
};

struct FlashlightUpdateInput {
    // The owner's attach point 7 in world space: row 1 the beam axis, row 3
    // the attach position.
    CombatMatrix attach{};
    float dt = 0.0f;
    std::optional<CombatPoint> camera_position;
    std::uint8_t restricted = 0;
    std::function<FlashlightProbeResult(const FlashlightProbeRequest&)> beam_probe;
    std::vector<FlashlightThinkEntry> think_list;
};

struct FlashlightLitActor {
    std::uint64_t index = 0;  // in the think list
    std::uint64_t npc = 0;
    std::uint64_t owner = 0;
    std::uint64_t code = 6;
    friend bool operator==(const FlashlightLitActor&, const FlashlightLitActor&) = default;
};

struct FlashlightUpdateResult {
    std::optional<FlashlightProbeRequest> request;
    float distance = 0.0f;
    float target = 0.0f;
    CombatPoint beam_end{};
    std::vector<FlashlightLitActor> lit;
};

// Does nothing (and leaves the result empty) unless the beam light is
// claimed.
void update_flashlight(FlashlightUpdateResult& result, FlashlightState& state, LevelLights& pool,
                       const FlashlightTuning& tuning, const FlashlightUpdateInput& input);

struct FlashlightLosRequest {
    CombatPoint start{};
    CombatPoint delta{};
    std::uint64_t owner = 0;
    std::uint32_t word = 0;
    friend bool operator==(const FlashlightLosRequest&, const FlashlightLosRequest&) = default;
};

struct FlashlightLosHit {
    bool hit = false;
    CombatPoint point{};
};

struct FlashlightProbeHost {
    std::function<FlashlightLosHit(const FlashlightLosRequest&)> line_of_sight;
    std::function<void(BulletHitRequest&)> candidate_scan;
    const WeaponRecord* held_record = nullptr;  // null when nothing is held
};

FlashlightProbeResult probe_flashlight_beam(const FlashlightProbeRequest& request,
                                            const FlashlightProbeHost& host);

// Runs the bullet scan (bullet index 0) over `host`, appending to `events`;
// holds the two references only, so both must outlive it.
std::function<void(BulletHitRequest&)> flashlight_candidate_scan(const BulletPoolHost& host,
                                                                 std::vector<BulletEvent>& events);

}  // namespace tovik
