// The per-frame body operations: the root publication that hands the
// animation's roots to the root table, runs the physical response and
// measures the body; the footstep and shimmy pass; and the landing effect of a
// footfall. They move the body between the animation, the root attachments
// and the physical frame.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "actor_bounds.h"
#include "actor_level_end.h"
#include "actor_world_random.h"
#include "host_slot.h"
#include "sound_descriptors.h"
#include "footsteps.h"
#include "hang_actions.h"
#include "pose_matrix.h"
#include "solo_los_world.h"
#include "material_table.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"
#include "water_support.h"

namespace tovik {

namespace {

// Moves the body through one frame and turns its contacts into sounds and effects. publish_roots
// steps the animation, copies its anchors to the root table, runs the physical response on them
// and hands the corrected roots back to the animation. It also keeps the surface row under the
// body, which landing_effect later uses to choose a sound and an effect, whether called from the
// footstep pass, a landing or a timer. The bounds are measured last, from the node matrices.
// Missing optional services mostly mean silence, while missing model data that a step depends on
// throws std::runtime_error.
[[noreturn]] void solo_actor_body_fail(const std::string& message) {
    throw std::runtime_error(message);
}

constexpr std::string_view kFloor{"flor", 4};
// The sense class of a sound heard where its maker stands (the NPC
// perception's reason 4, heard).
constexpr std::uint8_t kFootstepSenseClass = 4;
constexpr std::string_view kEdge{"edge", 4};
constexpr std::string_view kLadder{"ladd", 4};

// Views the key's four bytes in memory order, without a terminator. On a little-endian machine
// 0x726F6C66 reads as "flor". The view borrows the key, so the key must outlive it.
std::string_view key_text(const std::uint32_t& key) {
    return {reinterpret_cast<const char*>(&key), 4};
}

}  // namespace

// Replaces the whole set, so a member left empty in the new set is gone. Without materials,
// landings on dry ground make neither sound nor effect.
void SoloActorSimulation::set_surface_services(SoloActorSurfaceServices services) {
    impl_->surface_services = std::move(services);
}

// The row of the last floor whose surface was resolved; it stays in place while the body is in the
// air or no materials are set.
std::uint8_t SoloActorSimulation::support_row() const { return impl_->support_row; }

// The order matters: bindings and the support plane go into the animation before its step, the
// roots come out after it, the response corrects them, and only then do they return to the
// animation. The input is read only when there is no model.
void SoloActorSimulation::Impl::publish_roots(const SoloActorFrameInput& input) {
    const float dt = step;
    const std::uint64_t floor = root_indexes[0];
    if (animation != nullptr) {
        AnchorConstraint support;
        // The support direction is the floor normal as it stands before this frame's response,
        // since the response runs further down.
        support.kind = 1;
        support.axis = {movement_state.floor_plane[0], movement_state.floor_plane[1],
                        movement_state.floor_plane[2]};
        support.value = 1.0f;
        support.enabled = true;
        animation->set_anchor_constraint(kFloor, support);
        // Must come before the step, so that anchors held by another actor start from where the
        // holder is now.
        follow_root_bindings();
        animation->step(dt);
        teleported_node0.reset();
        roots.assign(floor, animation->anchor_state(kFloor));
        // The floor anchor is required, but edge and ladder are optional: without them their roots
        // keep the placement they had.
        if (animation->has_anchor(kEdge)) roots.assign(root_indexes[1], animation->anchor_state(kEdge));
        if (animation->has_anchor(kLadder))
            roots.assign(root_indexes[2], animation->anchor_state(kLadder));
        // A root frame from the model overrides the floor root as the body's position below and as
        // the pose run_drop_hang reads.
        if (const auto carried_pose = animation->root_frame()) {
            carried_rotation = carried_pose->rotation;
            carried_position = carried_pose->position;
            carried = 1;
        } else {
            carried = 0;
        }
    } else {
        if (input.has_root_frame == 0)
            solo_actor_body_fail("A root frame is required without an animation model");
        // Without a model the caller's root frame is applied to a copy of the floor placement,
        // which replaces the entry only once it is complete.
        RootPlacement placement = roots.entry(floor).placement;
        evaluate_root_animation(placement, input.root_frame, RootMotionConstraint{});
        roots.assign(floor, placement);
    }

    position = carried != 0 ? carried_position : roots.entry(floor).placement.position;
    has_published_position = 0;
    inside_frame = 1;
    // This flag is 0 while the physical response runs and 1 from its end on, so it tells whether
    // the response data belongs to this frame.
    response_published = 0;

    // The candidates of the gather box around the floor root: it reaches up
    // as far as the enabled ledge slots look (22 for slot 4, 12 for slot 3),
    // over the whole ladder span in ladder mode, and along the last step.
    const std::array<float, 6> box = gather_bounds(gather_bounds_input(), GatherReach{});
    const Bounds reach{{box[0], box[1], box[2]}, {box[3], box[4], box[5]}};
    const auto& triangles = collision_world->expand(reach, expand_scratch, 0);
    // Refilled each frame from the box just computed, ahead of the physical response.
    CollisionCandidateBatch::xyz_query(triangles, candidate_batch);

    ActorPhysicalFrameResult result;
    run_actor_physical_frame(result, movement_state, dt, response_host, ActorPhysicalTuning{},
                             kActorGravity);
    if (current_frame != nullptr) current_frame->physical = result;
    response_published = 1;

    // All three conditions must hold, or support_row keeps its last value; a body in the air thus
    // still has the row of the ground it left.
    if (surface_services.materials && result.response && result.response->floor_probe.found) {
        const CollisionTriangleSource& source = result.response->floor_probe.source;
        // The geometry is checked before its bytes are read for the version, and a version below 3
        // throws before any surface is looked up.
        check_geometry(source.geometry);
        if (col_version(collision_world->geometry_bytes(source.geometry)) < 3)
            solo_actor_body_fail(
                "Solo actor: the pre-version-3 COL default surface (001e1dc0) is not hosted");
        const ExpandedCollisionTriangle triangle = collision_world->refresh(source);
        support_row = surface_services.materials->surface_row(triangle.surface);
    }

    // Gives the corrected roots back to the animation, so its next step starts from where the
    // response left the body and not from where the motion alone had put it.
    if (animation != nullptr) {
        animation->set_anchor_pose(kFloor, roots.world_transform(floor), false);
        if (animation->has_anchor(kEdge))
            animation->set_anchor_pose(kEdge, roots.world_transform(root_indexes[1]), false);
    }
    if (current_frame != nullptr) {
        current_frame->root_publication_word = pad_flag_word;
        current_frame->selector = static_cast<std::uint32_t>(pad_selector);
    }
    // Called after the roots are final and before the bounds are measured, so nodes it moves are
    // already in the new box.
    if (receivers.combat_receiver) receivers.combat_receiver(dt);
    refresh_bounds();
}

GatherBoundsInput SoloActorSimulation::Impl::gather_bounds_input() {
    const auto& slots = movement_state.edge_preset.slots;
    GatherBoundsInput input;
    input.slot_4_flag = slots[4].enabled;
    input.slot_3_flag = slots[3].enabled;
    // No actor state raises the reach; the flag stays clear.
    input.raised_reach = 0;
    input.slot_1_flag = slots[1].enabled;
    input.movement_mode = static_cast<std::int32_t>(movement_state.mode);
    // Slots 1, 3 and 4 are passed twice, by name above and again in this list, which covers every
    // slot.
    for (std::size_t k = 0; k < slots.size(); ++k) input.slot_flags[k] = slots[k].enabled;
    // The sweep runs from the previous predicted position to the current one, while the base is
    // the floor root's place in the world.
    input.sweep_end = movement_state.prediction.position;
    input.sweep_start = movement_state.prediction.previous_position;
    input.base = roots.world_transform(root_indexes[0]).position;
    return input;
}

void SoloActorSimulation::Impl::follow_root_bindings() {
    // The loop walks a copy because unbind_root can change root_bindings, which would invalidate
    // the iterators of the original.
    const auto bindings = root_bindings;
    for (const auto& [root, binding] : bindings) {
        // A holder that can no longer be found ends the binding, and the remaining bindings are
        // still followed.
        Impl* holder = find_actor(binding.holder);
        if (holder == nullptr) {
            unbind_root(root);
            continue;
        }
        const RootParentTransform transform =
            holder->roots.world_transform(holder->root_index(binding.key));
        // The root keeps its place under the holder's root and moves with it.
        roots.move_external(root, transform);
        // Kept in a named variable because key_text returns a view of its bytes. The model's
        // anchor gets the same transform as the root, or the next step would pull the two apart.
        const std::uint32_t key = carried_root_key(root);
        if (animation != nullptr && animation->has_anchor(key_text(key)))
            animation->set_anchor_pose(key_text(key), transform, false);
    }
}

// Measures the box and centroid from the node matrices, or reuses the last result when neither
// matrices nor weights have changed. Without a node collection the old bounds stay.
void SoloActorSimulation::Impl::refresh_bounds() {
    if (animation == nullptr || !animation->has_node_collection()) return;
    const std::span<const Matrix16> nodes = animation->node_matrices();
    // An empty weight list is filled with one zero for each node, which also gives the comparison
    // below a list of the right length.
    if (node_weights.empty()) node_weights.assign(nodes.size(), 0.0f);
    BoundsSource& source = bounds_source;
    // Bits, not values: the same bits measure the same box.
    if (source.valid && source.nodes.size() == nodes.size() &&
        source.weights.size() == node_weights.size() &&
        std::memcmp(source.nodes.data(), nodes.data(), nodes.size() * sizeof(Matrix16)) == 0 &&
        std::memcmp(source.weights.data(), node_weights.data(),
                    node_weights.size() * sizeof(float)) == 0) {
        bounds = source.bounds;
        body_point = source.body_point;
        return;
    }
    // Cleared before the measurement, so an exception on the way can't leave a half-updated cache
    // that passes for a good one.
    source.valid = false;
    const ActorBoundsAndCentroid measured = human_bounds_and_centroid(nodes, node_weights);
    bounds = {measured.box.min[0], measured.box.min[1], measured.box.min[2],
              measured.box.max[0], measured.box.max[1], measured.box.max[2]};
    body_point = measured.centroid;
    source.nodes.assign(nodes.begin(), nodes.end());
    source.weights.assign(node_weights.begin(), node_weights.end());
    source.bounds = bounds;
    source.body_point = body_point;
    source.valid = true;
}

// Advances two independent phases, the feet from gait group 0 and the shimmy from group 5. Each is
// kept between calls so that a step is reported when the motion passes it. A model must have both
// groups, even if neither is playing.
void SoloActorSimulation::Impl::footstep_pass() {
    // A model gives a sample of each group it has motions of; one the
    // current motion does not play (a stand, a roll, a hang without its
    // shimmy) comes back not found and makes no step.
    const auto gait = [this](std::int32_t group) -> std::optional<GaitSample> {
        if (animation == nullptr || !animation->has_gait_group(group)) return std::nullopt;
        return animation->gait_sample(group);
    };
    const auto walking = gait(0);
    if (!walking)
        solo_actor_body_fail("Solo actor: footsteps need the model's gait sample (00198f30)");
    const StepEvent step_event = footstep_phase_step(footstep_phase, *walking, true,
                                                     movement_state.response.standing != 0);
    // Kind 0 means no step, so last_foot keeps the foot that came down last.
    if (step_event.kind != 0) last_foot = step_event.kind;
    if (step_event.loud != 0) {
        if (current_frame != nullptr) {
            ++current_frame->footstep_count;
            // A loud step is noise too: heard by those within the actor's
            // footstep sound radius, as a combat noise is.
            if (script_parameter > 0.0f)
                current_frame->sense_reports.push_back({kFootstepSenseClass, script_parameter});
        }
        // The false here picks the surface's ordinary step sound; it is separate from the event's
        // own loud field, which only decides whether the step is heard at all.
        landing_effect(step_event.kind, false);
    }
    footstep_phase = step_event.phase;

    const auto shimmy = gait(5);
    if (!shimmy)
        solo_actor_body_fail(
            "Solo actor: the shimmy move needs the model's group-5 sample (0019801c)");
    const StepEvent shimmy_event = shimmy_phase_step(shimmy_phase, *shimmy);
    // Stored whether or not a shimmy sound follows, so the next pass continues from here.
    shimmy_phase = shimmy_event.phase;
    if (shimmy_event.kind != 0) {
        if (current_frame != nullptr) current_frame->sound_requests.push_back("M_SHIMMY_MOVE");
        play_sound(0, "M_SHIMMY_MOVE", true);
    }
}

// Water is tried first and ends the call. On dry ground the foot must be near the floor plane,
// then the surface row picks a sound and perhaps an effect. Kind 1 probes node selector 1, and any
// other kind selector 2.
void SoloActorSimulation::Impl::landing_effect(std::uint8_t kind, bool loud) {
    if (center_from_model == 0) return;
    const float water = movement_state.response.water_height;
    if (water != kNoHeight) {
        // Not a number counts as deep water.
        const float depth = water - roots.world_transform(root_indexes[0]).position[2];
        // With the surface at 10.3 and the root at 10.0 the depth is 0.3, which gives the ankle
        // sound; 0.05 gives the puddle and 1.0 the deep one. A root above the surface has a
        // negative depth and also counts as a puddle.
        const char* name = depth <= 0.1f   ? "F_WATERPUDDLE_M"
                           : depth <= 0.4f ? "F_WATER_ANKLE_M"
                                           : "F_WATERDEEP_M";
        if (current_frame != nullptr) current_frame->sound_requests.push_back(name);
        play_sound(0, name, true);
        return;
    }
    if (!surface_services.materials) return;

    const FootQuery foot_probe = [this](std::uint32_t node) {
        if (animation == nullptr || !animation->has_node_collection())
            solo_actor_body_fail(
                "Solo actor: the foot probe without a node collection (001e20c0 / 00132020) is "
                "not hosted");
        const Float4 p = animation->node_position(static_cast<std::int32_t>(node));
        return FootPosition{p[0], p[1], p[2]};
    };
    const FootPlaneContact contact =
        foot_plane_contact(movement_state.response.standing != 0, kind == 1 ? 1u : 2u,
                           movement_state.floor_plane, 2.25f, foot_probe);
    if (contact.near == 0) return;
    // A negative action would turn into a huge unsigned number in the call below, so it stops
    // here.
    if (receiver_state.top_action < 0)
        solo_actor_body_fail("Solo actor: no priority action is active");
    // Relies on support_row from the last root publication that found a floor.
    const FootstepSurface surface = select_footstep_surface(
        surface_services.materials->row(support_row), action_words[1],
        static_cast<std::uint32_t>(receiver_state.top_action), loud);
    // A surface without a footstep sound makes no request of an empty name.
    if (surface.kind != 0) {
        // The request is recorded even if no receiver plays it, so the frame lists what was asked
        // for, not what was heard.
        if (current_frame != nullptr) current_frame->sound_requests.push_back(surface.sound_name);
        // Kind 1 goes through the actor's own sound receiver, without a place; the other kind goes
        // to the footstep service with the contact point, and is silent when that service is
        // empty.
        if (kind == 1) {
            play_sound(surface.sound_id, surface.sound_name, true);
        } else if (surface_services.footstep_sound) {
            host_slot(surface_services.footstep_sound, "SoloActorSurfaceServices",
                      "footstep_sound")(surface.sound_id, surface.sound_name, contact.point);
        }
    }
    // The values -1 and -2 both mean no effect. Any other number needs the effect service, and a
    // missing one throws, unlike a missing footstep service.
    if (surface.effect != -1 && surface.effect != -2) {
        if (!surface_services.surface_effect)
            solo_actor_body_fail("Solo actor: a resolved surface effect (00232460) is not hosted");
        // The effect is turned to the ground normal of the response and placed at the foot's
        // contact point.
        const EffectFrame frame =
            effect_frame_from_normal(movement_state.response.ground_normal, contact.point);
        host_slot(surface_services.surface_effect, "SoloActorSurfaceServices", "surface_effect",
                  0x00232460)(surface.effect, frame);
        if (current_frame != nullptr) ++current_frame->landing_words[4];
    }
    if (surface.effect_pending != 0 && current_frame != nullptr) ++current_frame->landing_words[3];
}

void SoloActorSimulation::Impl::play_sound(std::int32_t id, std::string_view name, bool flag) {
    if (!receivers.sound_receiver) return;
    // The limit lets 15 characters through, which "F_WATERPUDDLE_M" uses in full. With no receiver
    // the call returns earlier and the length goes unchecked.
    if (name.size() >= 16)
        solo_actor_body_fail("Solo actor: a sound name of 16 or more characters");
    ActorAnimationSoundRequest request;
    request.word = static_cast<std::uint32_t>(id);
    std::copy(name.begin(), name.end(), request.record.begin());
    request.key = handle;
    request.second_key = 1;
    request.payload_word = 1;
    request.one = 0;
    receivers.sound_receiver(request, flag);
}

// Looks the name up by its number. The "queued " prefix for a false flag appears only in the
// frame's record; the receiver gets the plain name with the flag. May be called outside a frame.
void SoloActorSimulation::play_sound_by_id(std::uint32_t id, bool flag) {
    Impl& s = *impl_;
    const StaticSoundDescriptor& descriptor = find_static_sound_descriptor(id);
    if (s.current_frame != nullptr)
        s.current_frame->sound_requests.push_back(flag ? std::string(descriptor.name)
                                                       : "queued " + std::string(descriptor.name));
    s.play_sound(static_cast<std::int32_t>(descriptor.identifier), descriptor.name, flag);
}

void SoloActorSimulation::Impl::timed_event(std::uint8_t kind) {
    // Named, not bound, so the lambda below may capture it.
    const std::pair<std::uint8_t, std::int32_t> timed =
        timed_event_delay(kind, next_random(*random_state));
    const std::uint8_t event_kind = timed.first;
    const std::int32_t delay = timed.second;
    // The random number is drawn before this check, so the shared random sequence advances the
    // same way with or without a timer.
    if (!receivers.timer_host) return;
    auto& receiver = owner->timed_event_receiver_;
    // The receiver is created on first use and shared by later events of this actor. A detached
    // actor's receiver gets no actor pointer, and an event firing through it throws.
    if (!receiver) {
        receiver = std::make_shared<TimedEventReceiver>();
        if (detached == 0) receiver->actor = owner;
    }
    // The timer holds only a weak pointer, so a pending event doesn't keep the receiver alive. If
    // it fires after the receiver is gone, it throws instead of reaching into a destroyed actor.
    const std::weak_ptr<TimedEventReceiver> weak = receiver;
    host_slot(receivers.timer_host, "SoloActorSimulation", "timer_host", 0x004da870)(
        delay, [weak, event_kind] {
            const auto held = weak.lock();
            if (!held || held->actor == nullptr)
                solo_actor_body_fail("Actor timed event 004da870 outlived its native receiver");
            Impl& target = held->actor->impl();
            if (event_kind == 1) {
                target.play_sound(1, "M_SHIMMY_ON", true);
            } else {
                // Water, floor and foot are read when the timer fires, so the effect fits where
                // the body is then, not where it landed.
                target.landing_effect(1, true);
            }
        });
}

void SoloActorSimulation::Impl::run_drop_hang() {
    // The carried pose takes precedence, as it does for the body's position in publish_roots.
    const RootPlacement& floor = roots.entry(root_indexes[0]).placement;
    const Float4& rotation = carried != 0 ? carried_rotation : floor.rotation;
    const Float4& at = carried != 0 ? carried_position : floor.position;
    const Matrix16 matrix = pose_matrix(RigidPose{rotation[0], rotation[1], rotation[2],
                                                  rotation[3], at[0], at[1], at[2], at[3]});
    ActorHangFallInput input;
    input.present = center_from_model;
    input.velocity = movement_state.prediction.velocity;
    // The matrix's second group of four is the forward direction; for an unrotated body it starts
    // 0, 1, 0.
    input.forward = {matrix[4], matrix[5], matrix[6], matrix[7]};
    input.actor = handle;
    // Without a model the fall still changes the receiver state, but with an empty host.
    const ActorHangMotionHost host = animation != nullptr ? hang_host() : ActorHangMotionHost{};
    const HangActionResult result = fall_from_hang(receiver_state, input, host);
    if (current_frame == nullptr) return;
    // Landing byte 2: the actor dropped away from a hang this frame.
    current_frame->landing_bytes[2] = 1;
    for (const auto& [name, mode] : result.motions) current_frame->notes.push_back(name);
}

// Corrects a body moved by the network that has sunk below the plane it was sent. It applies only
// to an uncontrolled actor with its controller suppressed, in movement mode 0 and with action bits
// 0x30 clear.
void SoloActorSimulation::Impl::keep_above_plane() {
    if (network_game == 0 || controller_suppressed == 0 || receiver_state.controlled != 0) return;
    if (movement_state.mode != 0 || (receiver_state.action_mask & 0x30u) != 0) return;
    const Float4 plane = remote_plane;
    // Four zeros stand for no plane at all.
    if (plane[0] == 0.0f && plane[1] == 0.0f && plane[2] == 0.0f && plane[3] == 0.0f) return;
    const Float4 floor = roots.world_transform(root_indexes[0]).position;
    // Solves the plane equation for the height at the body's x and y: plane (0, 0, 1, -5) gives 5.
    // A vertical plane has no such height, and 0 takes its place to avoid dividing by zero.
    const float height =
        plane[2] == 0.0f ? 0.0f : -((plane[1] * floor[1] + plane[0] * floor[0]) + plane[3]) / plane[2];
    // With a height of 5, a root at 4.5 is left alone and one at 3.5 is corrected. Written as a
    // negation so that a NaN also returns.
    if (!(floor[2] < height - 1.0f)) return;

    const std::int32_t life = health.life_state(receiver_state.top_action);
    if ((life == 2 || life == 3) && (held_item_words[0] & 0x2u) == 0) {
        // A body that still has ground under it stays where it fell; one
        // without is lifted from the next frame on.
        const Float4 center = owner->center_position();
        // Looks 100 units straight down from the body's center, leaving out the actor's own two
        // handles so that it can't hit itself.
        LosServiceRequest probe;
        probe.from = {center[0], center[1], center[2], 1.0f};
        probe.delta = {0.0f, 0.0f, -100.0f, 0.0f};
        probe.exclusions = {handle, second_handle};
        if (answer_los_request(solo_los_world(*collision_world), probe).hit != 0) {
            // On a hit the plane counts as applied and nothing moves. On a miss only the bit is
            // set, and the plane stays unapplied for the later lift.
            applied_plane = plane;
        } else {
            held_item_words[1] |= 0x2u;
        }
        return;
    }
    // A teleport refuses a body whose roots hang under another actor, so
    // only a free body is lifted; a bound one just loses its stale contact.
    if (!owner->roots_unbound()) {
        movement_state.contact_normal = {};
        movement_state.floor_plane = {};
        movement_state.floor_geometry = 0;
        movement_state.floor_found = 0;
        movement_state.floor_source = {};
    } else {
        // Zero for a level plane and growing with its slope. At height 5 a level plane puts the
        // target at 5 - 1 - 0.1 = 3.9; with a normal z of 0.6, k is 0.4 and the target is 2.1.
        const float k = std::clamp(1.0f - std::fabs(plane[2]), 0.0f, 1.0f);
        // The first three rows are the identity, so the body loses its rotation; x and y stay as
        // they were and only the height changes.
        ActorTeleportTarget target{};
        target[0] = {1.0f, 0.0f, 0.0f, 0.0f};
        target[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        target[2] = {0.0f, 0.0f, 1.0f, 0.0f};
        target[3] = {floor[0], floor[1], height - 1.0f - (4.5f * k + 0.1f), 1.0f};
        teleport(0, target);
    }
    // Reached by both branches, so a bound body that only lost its contact is marked as handled
    // too.
    held_item_words[1] |= 0x1u;
    applied_plane = plane;
}

}  // namespace tovik
