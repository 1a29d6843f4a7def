#pragma once
// The actor body query: the actor's collision body, a sphere or a vertically
// stretched ellipsoid, moved by a planned displacement through the face
// candidates around the actor with one or two slide passes. Ellipsoids are
// carried into the space where they are a sphere of the body radius and the
// results carried back.

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "actor_root_attachments.h"
#include "slide_query.h"

namespace tovik {

struct ActorBodyQueryInput {
    std::array<float, 3> position{};
    std::array<float, 3> motion{};
    float floor_height = 0.0f;
    float radius = 0.0f;
    float height_scale = 1.0f;
    float clearance = 0.0f;
    float flagged_clearance = 0.0f;
    std::uint8_t response_level = 0;  // 0, 1 sphere; 2 ellipsoid; 3+ ellipsoid, two passes
    std::uint32_t movement_flags = 0;  // bit 1: flagged clearance and slide mode 5
    std::uint8_t standing = 0;
    std::uint8_t keep_contacts = 0;
    float floor_deviation = 0.0f;
    float edge_weight = 0.0f;
    float ladder_weight = 0.0f;
};

struct ActorBodyQuerySetup {
    bool ellipsoid = false;
    std::array<float, 3> centre{};
    std::array<float, 3> scale{1.0f, 1.0f, 1.0f};
    float extra = 1.0f;
    Matrix16 local_to_world{};
    Matrix16 world_to_local{};
    Matrix16 normal_to_local{};
    Matrix16 normal_to_world{};
    SlideQuery slide;
    std::int32_t passes = 1;
};

struct ActorBodyQueryResult : SlideQuery {
    std::array<float, 3> final_motion{};
    std::array<float, 3> contact_normal{};
    std::array<float, 3> contact_point{};
    std::uint32_t contact_geometry = 0;
    std::int32_t contact_kind = 0;
    std::uint32_t contact_flags = 0;  // low byte: a contact was found
    std::array<float, 3> surface_vector{};
    std::uint8_t surface_known = 0;
};

// The point of a collision geometry that an edge or corner contact reports.
using BodyQueryGeometryPoint = std::function<std::array<float, 3>(std::uint32_t geometry)>;

void build_body_query(ActorBodyQuerySetup& setup, const ActorBodyQueryInput& input);
void build_specialized_body_query(ActorBodyQuerySetup& setup, const ActorBodyQueryInput& input,
                                  const std::array<float, 3>& centre,
                                  const std::array<float, 3>& scale, float extra);
void run_body_query(ActorBodyQueryResult& result, const ActorBodyQuerySetup& setup,
                    std::span<FaceCandidate> candidates,
                    const BodyQueryGeometryPoint& geometry_point);

}  // namespace tovik
