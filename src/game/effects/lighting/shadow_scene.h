#pragma once
// The frame's shadow scene: the camera matrices, fog terms and light table
// of the frame, the character shadows with their projector slots, and for
// each receiver that lists slots the slot data in batches of at most four as
// the renderer draws them. Built once a frame from the level's ShadowWorld
// and the play session's ShadowSceneInput (not at all under
// "--no-shadows"). Errors are runtime errors "shadow scene: <text>" unless a
// full message is quoted.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "actor_bounds.h"
#include "character_shadows.h"
#include "col5_collision.h"
#include "level_lights.h"
#include "light_table.h"
#include "pose_matrix.h"

namespace tovik {

class SoloCollisionWorld;

// The part of a scene model the shadow scene reads: its flags, bounds,
// surface count, and each part's flags with the kinds of its surfaces.
struct ShadowReceiverModel {
    struct Part {
        std::uint32_t flags = 0;
        std::vector<std::uint32_t> surface_kinds;
    };
    std::uint32_t flags = 0;
    std::vector<Part> parts;
    ConsoleVector bounds_min{};
    ConsoleVector bounds_max{};
    std::uint64_t surface_count = 0;
};

struct ShadowReceiverInstance {
    std::uint8_t kind = 1;
    std::uint32_t model_flags = 0;  // bit 3 sends a visible filed instance to list 2
    std::uint32_t receiver_flags = 0;
    ConsoleVector bounds_min{};
    ConsoleVector bounds_max{};
    ConsoleMatrix transform{};
    std::uint8_t has_transform = 0;
    std::uint32_t surface_count_a = 0;
    std::uint32_t surface_count_b = 0;
    std::uint8_t cullable = 1;
    std::uint8_t filed = 0;
    std::uint8_t walked = 0;
    std::uint8_t world_space = 0;
};

struct ShadowParameters {
    std::uint32_t flags = 0x75;
    std::int32_t entry_cap = 2;
    std::int32_t caster_cap = 4;
    std::uint32_t receiver_radius = 80;
    float reflection_strength = 0.33f;
    std::uint8_t reflective_only = 0;
    float aspect = 4.0f / 3.0f;
    float near = 1.0f;
};

struct ShadowWorld {
    LevelLights level_lights;
    std::vector<ShadowReceiverInstance> receivers;
    ShadowParameters parameters;
    std::uint64_t caster_cursor = 0;
};

struct ShadowCasterInput {
    ConsoleMatrix transform = kConsoleIdentity;
    ConsoleVector bounds_min{};
    ConsoleVector bounds_max{};
    std::uint8_t two_entries_a = 0;
    std::uint8_t two_entries_b = 0;
    std::uint8_t casts_shadow = 0;
    ConsoleVector ground_plane{};
    std::uint8_t has_ground_plane = 0;
    std::uint8_t enabled = 1;
};

struct ShadowSceneFrame;

struct ShadowSceneInput {
    ConsoleMatrix camera = kConsoleIdentity;  // the camera's world matrix
    float half_angle = 0.5f;
    std::vector<ShadowCasterInput> casters;
    std::span<const std::uint32_t> visibility;  // bit i of word i / 32: instance i
    std::uint64_t visibility_count = 0;
    std::uint8_t visibility_given = 0;
    std::uint8_t test_caster_visibility = 0;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    // Called once after the character shadows (the play session's blood
    // projectors); may be empty.
    std::function<void(ShadowSceneFrame&)> frame_hook;
};

struct ShadowSlotRecord {
    ConsoleMatrix clip{};
    ConsoleVector texture_scale{};
    ConsoleVector texture_offset{};
    ConsoleVector direction{};
};

struct ReceiverBatch {
    std::uint64_t first = 0;
    std::uint64_t count = 0;  // 1 to 4
    std::vector<ShadowSlotRecord> records;
};

struct ReceiverBatchList {
    std::uint64_t receiver = 0;  // the receiver instance
    std::uint64_t entry = 0;     // the receiver entry
    std::vector<ReceiverBatch> batches;
};

struct ShadowSceneFrame {
    ConsoleMatrix view{};
    ConsoleMatrix projection{};
    ConsoleMatrix clip{};  // view x yz swap x projection
    float far = 0.0f;
    std::optional<FogTerms> fog;
    LightTable light_table;
    CharacterShadowInput input;
    CharacterShadows shadows;
    std::vector<ReceiverBatchList> receiver_batches;
};

struct ShadowCameraFrame {
    ConsoleMatrix view{};
    ConsoleMatrix projection{};
    ConsoleMatrix clip{};
    float far = 0.0f;
};

// Kept by the play session for the player character.
struct CharacterCasterOptions {
    std::uint8_t option_a = 0;
    std::uint8_t option_b = 0;
    std::optional<ActorAttachment> attachment;
};

// What the caster input reads of the character's actor, given by the play
// session from its simulation: the skeleton node matrices, the root pose and
// the physical state's support flag and ground plane.
struct CharacterCasterActor {
    std::span<const NodeMatrix> node_matrices;
    RigidPose root_pose{};
    std::uint8_t supported = 0;
    ConsoleVector ground_plane{};
};

// The character as a shadow caster: the box around its bound spheres, its
// root pose as the transform, casting while supported with option A or B,
// and the ground plane while supported.
ShadowCasterInput character_caster_input(const CharacterCasterOptions& options, const CharacterCasterActor& actor);

// The floor query the caster options come from: whether it is active, and
// the triangle it targets (none: no target).
struct CasterGroundQuery {
    std::uint8_t active = 0;
    std::optional<CollisionTriangleSource> target;
};
// When the query is active and has a target, options A and B become the two
// flag bytes of that triangle refreshed in the actor's collision world;
// otherwise they stay as they were.
void caster_ground_options(CharacterCasterOptions& options, const SoloCollisionWorld& world,
                           const CasterGroundQuery& query);

std::uint32_t receiver_flags(const ShadowReceiverModel& model);
ShadowWorld make_shadow_world(LevelLights&& lights, std::vector<ShadowReceiverInstance>&& receivers,
                              const ShadowParameters& parameters);
std::uint64_t add_receiver_instance(std::vector<ShadowReceiverInstance>& receivers,
                                    const ShadowReceiverModel& model, const ConsoleMatrix& transform,
                                    std::uint32_t surface_count_a, std::uint32_t surface_count_b);
void add_filed_receiver(std::vector<ShadowReceiverInstance>& receivers, const ShadowReceiverModel& a,
                        const ShadowReceiverModel& b);
// The level load's receivers. A level model (terrain) is filed as a static
// receiver whose counts are the level scene's surfaces before it (its first
// surface) and its own; a placed object is a moving instance at its
// placement whose counts are likewise the first level-scene surface its
// geometry was merged at and its own, so its receiver passes draw its own
// surfaces. Both raise "surface count out of range" for counts past 32 bits.
void add_shadow_receiver(std::vector<ShadowReceiverInstance>& receivers,
                         const ShadowReceiverModel& model, std::uint64_t first_surface);
std::uint64_t add_shadow_object(std::vector<ShadowReceiverInstance>& receivers,
                                const ShadowReceiverModel& model, const ConsoleMatrix& placement,
                                std::uint64_t first_surface);
void set_receiver_transform(ShadowWorld& world, std::uint64_t index, const ConsoleMatrix& transform);
void set_receiver_walked(ShadowWorld& world, std::uint64_t index, std::uint8_t value);

void build_shadow_scene(ShadowWorld& world, ShadowSceneFrame& scene, const ShadowSceneInput& input);
ShadowCameraFrame camera_frame(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle);
LightTable light_table_for_camera(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle);
// The same into a table kept between frames (cleared, not freed).
void light_table_for_camera(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle,
                            LightTable& table);
// Whether any part of the box can be inside the culling volume; with a
// transform the corners go through it first.
bool box_visible(const ConsoleMatrix& culling, const ConsoleVector& min, const ConsoleVector& max,
                 const ConsoleMatrix& transform, bool has_transform);
float shadow_fog_terms(const ShadowSceneFrame& scene, const ConsoleVector& point);
// A direction turned by the rotation rows (0 to 2) of a pose, in plain single
// precision; w unchanged.
ConsoleVector turn_by_rotation(const ConsoleMatrix& pose, const ConsoleVector& direction);
std::int32_t shadow_fog_casters(const ShadowSceneFrame& scene, const ShadowSlot& slot);

}  // namespace tovik
