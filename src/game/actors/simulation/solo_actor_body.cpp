// The per-frame body operations: the root publication that hands the
// animation's roots to the root table, runs the physical response and
// measures the body; the footstep and shimmy pass; and the landing effect of a
// footfall. They move the body between the animation, the root attachments
// and the physical frame.

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "actor_bounds.h"
#include "footsteps.h"
#include "material_table.h"
#include "response_bounds.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"

namespace tovik {

namespace {

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

constexpr std::string_view kFloor{"flor", 4};
constexpr std::string_view kEdge{"edge", 4};
constexpr std::string_view kLadder{"ladd", 4};
constexpr std::array<float, 3> kResponseExtents{22.0f, 12.0f, 5.0f};

std::string_view key_text(const std::uint32_t& key) {
    return {reinterpret_cast<const char*>(&key), 4};
}

// The COL version a geometry's bytes declare ("COL" and a version byte).
int col_version(ByteSpan bytes) {
    if (bytes.size() < 4 || bytes[0] != 'C' || bytes[1] != 'O' || bytes[2] != 'L') return 0;
    return bytes[3];
}

// A sound request of the actor by name (names are shorter than 16).
ActorAnimationSoundRequest named_sound(std::string_view name, std::uint64_t actor) {
    ActorAnimationSoundRequest request;
    std::copy(name.begin(), name.end(), request.record.begin());
    request.key = actor;
    return request;
}

}  // namespace

void SoloActorSimulation::set_surface_services(SoloActorSurfaceServices services) {
    impl_->surface_services = std::move(services);
}

std::uint8_t SoloActorSimulation::support_row() const { return impl_->support_row; }

void SoloActorSimulation::Impl::publish_roots(const SoloActorFrameInput& input) {
    const float dt = step;
    const std::uint64_t floor = root_indexes[0];
    if (animation != nullptr) {
        AnchorConstraint support;
        support.kind = 1;
        support.axis = {movement_state.floor_plane[0], movement_state.floor_plane[1],
                        movement_state.floor_plane[2]};
        support.value = 1.0f;
        support.enabled = true;
        animation->set_anchor_constraint(kFloor, support);
        follow_root_bindings();
        animation->step(dt);
        roots.assign(floor, animation->anchor_state(kFloor));
        if (animation->has_anchor(kEdge)) roots.assign(root_indexes[1], animation->anchor_state(kEdge));
        if (animation->has_anchor(kLadder))
            roots.assign(root_indexes[2], animation->anchor_state(kLadder));
        if (const auto carried_pose = animation->root_frame()) {
            carried_rotation = carried_pose->rotation;
            carried_position = carried_pose->position;
            carried = 1;
        } else {
            carried = 0;
        }
    } else {
        if (input.has_root_frame == 0) fail("A root frame is required without an animation model");
        RootPlacement placement = roots.entry(floor).placement;
        evaluate_root_animation(placement, input.root_frame, RootMotionConstraint{});
        roots.assign(floor, placement);
    }

    position = carried != 0 ? carried_position : roots.entry(floor).placement.position;
    has_published_position = 0;
    inside_frame = 1;
    response_published = 0;

    // The candidates of the response box around the floor root.
    const std::array<float, 6> box =
        response_bounds(roots.world_transform(floor).position, kResponseExtents);
    const Bounds reach{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    const auto& triangles = collision_world->expand(reach, expand_scratch, 0);
    CollisionCandidateBatch::xyz_query(triangles, candidate_batch);

    ActorPhysicalFrameResult result;
    run_actor_physical_frame(result, movement_state, dt, response_host, ActorPhysicalTuning{},
                             kActorGravity);
    if (current_frame != nullptr) current_frame->physical = result;
    response_published = 1;

    if (surface_services.materials && result.response && result.response->floor_probe.found) {
        const CollisionTriangleSource& source = result.response->floor_probe.source;
        check_geometry(source.geometry);
        if (col_version(collision_world->geometry_bytes(source.geometry)) < 3)
            fail("Solo actor: the pre-version-3 COL default surface (001e1dc0) is not hosted");
        const ExpandedCollisionTriangle triangle = collision_world->refresh(source);
        support_row = surface_services.materials->surface_row(triangle.surface);
    }

    if (animation != nullptr) {
        animation->set_anchor_pose(kFloor, roots.world_transform(floor), false);
        if (animation->has_anchor(kEdge))
            animation->set_anchor_pose(kEdge, roots.world_transform(root_indexes[1]), false);
    }
    if (current_frame != nullptr) {
        current_frame->root_publication_word = pad_flag_word;
        current_frame->selector = static_cast<std::uint32_t>(pad_selector);
    }
    if (receivers.combat_receiver) receivers.combat_receiver(dt);
    refresh_bounds();
}

void SoloActorSimulation::Impl::follow_root_bindings() {
    const auto bindings = root_bindings;
    for (const auto& [root, binding] : bindings) {
        Impl* holder = find_actor(binding.holder);
        if (holder == nullptr) {
            unbind_root(root);
            continue;
        }
        const RootParentTransform transform =
            holder->roots.world_transform(holder->root_index(binding.key));
        roots.attach_external(root, transform, false);
        const std::uint32_t key = carried_root_key(root);
        if (animation != nullptr && animation->has_anchor(key_text(key)))
            animation->set_anchor_pose(key_text(key), transform, false);
    }
}

void SoloActorSimulation::Impl::refresh_bounds() {
    if (animation == nullptr || !animation->has_node_collection()) return;
    const std::span<const Matrix16> nodes = animation->node_matrices();
    const ActorBounds measured = default_actor_context_bounds(nodes);
    bounds = {measured.min[0], measured.min[1], measured.min[2],
              measured.max[0], measured.max[1], measured.max[2]};
    if (node_weights.empty()) node_weights.assign(nodes.size(), 0.0f);
    body_point = human_model_centroid(nodes, node_weights);
}

void SoloActorSimulation::Impl::footstep_pass() {
    const auto gait = [this](std::int32_t group) -> std::optional<GaitSample> {
        if (animation == nullptr) return std::nullopt;
        GaitSample sample = animation->gait_sample(group);
        if (!sample.value) return std::nullopt;
        return sample;
    };
    const auto walking = gait(0);
    if (!walking) fail("Solo actor: footsteps need the model's gait sample (00198f30)");
    const StepEvent step_event = footstep_phase_step(footstep_phase, *walking, true,
                                                     movement_state.response.standing != 0);
    if (step_event.kind != 0) last_foot = step_event.kind;
    if (step_event.loud != 0) {
        if (current_frame != nullptr) ++current_frame->footstep_count;
        landing_effect(step_event.kind, false);
    }
    footstep_phase = step_event.phase;

    const auto shimmy = gait(5);
    if (!shimmy) fail("Solo actor: the shimmy move needs the model's group-5 sample (0019801c)");
    const StepEvent shimmy_event = shimmy_phase_step(shimmy_phase, *shimmy);
    shimmy_phase = shimmy_event.phase;
    if (shimmy_event.kind != 0) {
        if (current_frame != nullptr) current_frame->sound_requests.push_back("M_SHIMMY_MOVE");
        if (receivers.sound_receiver) {
            ActorAnimationSoundRequest request = named_sound("M_SHIMMY_MOVE", handle);
            request.second_key = 1;
            request.payload_word = 1;
            request.one = 0;
            receivers.sound_receiver(request, true);
        }
    }
}

void SoloActorSimulation::Impl::landing_effect(std::uint8_t, bool) {
    if (center_from_model == 0) return;
    const float water = movement_state.response.water_height;
    if (water != kNoHeight) {
        const float depth = water - roots.world_transform(root_indexes[0]).position[2];
        const char* name = depth <= 0.1f   ? "F_WATERPUDDLE_M"
                           : depth <= 0.4f ? "F_WATER_ANKLE_M"
                                           : "F_WATERDEEP_M";
        if (current_frame != nullptr) current_frame->sound_requests.push_back(name);
        if (receivers.sound_receiver) {
            receivers.sound_receiver(named_sound(name, handle), true);
        }
        return;
    }
    if (surface_services.materials)
        fail("Solo actor: the footfall's surface sound and effect (landing_effect over a "
             "material table, footstep surfaces) are not hosted");
}

}  // namespace tovik
