// The host bundles an actor hands the translated physical frame: every
// question the frame asks about the actor (its roots, its position, the
// collision geometry near it, its movement host and water services) is a
// callback that reads the actor's state at call time, so later changes of
// roots, positions or the world's movement host are seen.

#include <stdexcept>
#include <string>

#include "actor_contact.h"
#include "body_query.h"
#include "edge_requests.h"
#include "movement_schedule.h"
#include "pose_matrix.h"
#include "solo_actor_animation.h"
#include "solo_actor_impl.h"
#include "solo_collision_world.h"
#include "specialized_body_query.h"

namespace tovik {

namespace {

// Marked noreturn so that a function with a return value may end on this call, as root_handle_of
// and published_root_key do when their loops find nothing.
[[noreturn]] void solo_actor_hosts_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The most negative finite float. report_water hands it to the water support as the third
// argument, where no finite value can compare below it.
constexpr float kLowestFloat = -3.4028235e38f;
// The reach given to the face probe. It is the same for every call and does not depend on the
// actor's state.
constexpr float kFaceRadius = 5.0f;

// Views the key's bytes in place without copying, and takes the length from the key, so no
// terminator is needed. The view is good only as long as the key it was made from; the callers
// here pass the reference that published_root_key returns.
std::string_view solo_actor_hosts_key_text(const RootKey& key) {
    return {reinterpret_cast<const char*>(key.data()), key.size()};
}

}  // namespace

// A root handle is the root's index plus one, which leaves 0 free to mean no root. If
// root_indexes[1] is 4, the key in slot 1 gives handle 5, and the support callbacks subtract the
// one again before they touch roots.
std::uint64_t SoloActorSimulation::Impl::root_handle_of(const RootKey& key) const {
    for (std::size_t r = 0; r < 3; ++r)
        if (key == kActorRootKeys[r]) return root_indexes[r] + 1;
    solo_actor_hosts_fail("Solo actor: a root key outside 'flor', 'edge' and 'ladd'");
}

// The inverse of root_handle_of. Handle 0 is ruled out before the subtraction, because 0 - 1 wraps
// to the largest unsigned value. The comparison uses the current root_indexes, so a handle kept
// from before a change of roots may fail here.
const RootKey& SoloActorSimulation::Impl::published_root_key(std::uint64_t root_handle) const {
    for (std::size_t r = 0; r < 3; ++r)
        if (root_handle != 0 && root_handle - 1 == root_indexes[r]) return kActorRootKeys[r];
    solo_actor_hosts_fail(
        "Solo actor: 001e7110 published a root outside 'flor', 'edge' and 'ladd'");
}

// Geometry handles start at 1 and the count itself is a valid handle: with three geometries 1, 2
// and 3 pass, while 0 and 4 throw. Callers that use 0 for no geometry must test for it first, as
// handle_edge_requests does.
void SoloActorSimulation::Impl::check_geometry(std::uint64_t geometry) const {
    if (geometry == 0 || geometry > collision_world->geometry_count())
        solo_actor_hosts_fail("Unknown COL geometry handle");
}

// Places body_point in the world for the frame. While the actor is carried, carried_rotation takes
// the place of the floor root's rotation, the same choice that floor_root_uprightness makes; the
// two must switch together or the body's point and its tilt would disagree.
Float4 SoloActorSimulation::Impl::carried_point() const {
    const Float4 rotation =
        carried != 0 ? carried_rotation : roots.entry(root_indexes[0]).placement.rotation;
    // The pose is a mixture: the rotation chosen above, but the translation from the actor's own
    // position and not from the floor root's.
    const RigidPose pose{rotation[0], rotation[1], rotation[2], rotation[3],
                         position[0], position[1], position[2], position[3]};
    return transform_vec4(pose_matrix(pose), body_point);
}

// Turns a candidate's source index into a point: the source triangle is refreshed through the
// collision world and the first three components of its first vertex are returned. The index
// counts within candidate_batch.sources, so it is only meaningful for the batch now held, and at()
// throws if it lies outside.
std::array<float, 3> SoloActorSimulation::Impl::collision_point(std::uint64_t index) const {
    const ExpandedCollisionTriangle triangle =
        collision_world->refresh(candidate_batch.sources.at(index));
    return {triangle.vertices[0][0], triangle.vertices[0][1], triangle.vertices[0][2]};
}

// The callbacks built here capture this, so the Impl must stay at its address and outlive the
// hosts. Local helpers such as floor, edge and world_of are captured by value, since they are gone
// once this function returns.
void SoloActorSimulation::Impl::build_hosts() {
    // 1. The actor's own movement host.
    movement_host.link(&movement_state, &position, &movement_host_flag);

    // Slot 0 of root_indexes is the floor root and slot 1 the edge root, in the order of
    // kActorRootKeys. The helpers return the index from the table rather than a fixed number.
    const auto floor = [this] { return root_indexes[0]; };
    const auto edge = [this] { return root_indexes[1]; };
    const auto world_of = [this](std::uint64_t index) { return roots.world_transform(index); };

    // 2. The physical response's questions.
    ActorPhysicalResponseHost response;
    response.floor_root_bound = [this, floor] { return roots.is_bound(floor()); };
    // The enumerator's value is used directly as the anchor slot, so the order of ActorRoot has to
    // match the slots anchor_value takes.
    response.root_weight = [this](ActorRoot root) {
        return anchor_value(static_cast<std::size_t>(root));
    };
    // For a unit quaternion, 1 - 2(x² + y²) is the height of the rotated up axis. An upright actor
    // with x = y = 0 gives 1 whatever its heading, a quarter turn about x (x about 0.7071) gives
    // 0, and a half turn (x = 1) gives -1. A quaternion that is not of unit length would not give
    // this measure.
    response.floor_root_uprightness = [this, floor] {
        const Float4 q = carried != 0 ? carried_rotation : roots.entry(floor()).placement.rotation;
        return 1.0f - 2.0f * (q[0] * q[0] + q[1] * q[1]);
    };
    response.animation_position = [this] { return carried_point(); };
    response.floor_root_height = [world_of, floor] { return world_of(floor()).position[2]; };
    // The world's movement host takes precedence when there is one; otherwise the movement goes to
    // the actor's own host, linked at the top of this function.
    response.movement_schedule = [this](const Float4& vector) {
        ActorMovementWorldHost& host =
            world_movement_host != nullptr ? *world_movement_host : movement_host;
        return schedule_actor_movement(host, handle, step, vector);
    };
    // This frame comes from the root entry's stored placement, whereas the floor root's position,
    // height and rotation callbacks go through world_transform. Keep the two sources apart when
    // changing either.
    response.floor_root_frame = [this, floor] {
        const RootPlacement& pose = roots.entry(floor()).placement;
        return RootParentTransform{pose.rotation, pose.position};
    };
    response.floor_root_position = [world_of, floor] { return world_of(floor()).position; };
    response.body_anchor = [this] { return body_point; };
    response.floor_root_motion = [this, floor] { return roots.snapshot(floor()).world_motion; };
    response.stored_offset = [this] { return position; };
    // The point and its flag are written together, so a reader that sees the flag finds a point
    // behind it. The actor's own position is left alone.
    response.store_point = [this](const Float4& point) {
        published_position = point;
        has_published_position = 1;
    };
    // Takes the callback already assigned to root_weight, so it has to follow that assignment;
    // placed before it, it would pick up an empty one. The same holds for edge_root_frame_again
    // and animation_position_direct.
    response.blend_root_weight = response.root_weight;
    // The other questions can be answered without an animation model, but node positions exist
    // only in one, so an actor without a model throws here.
    response.node_position = [this](int node) {
        if (animation == nullptr)
            solo_actor_hosts_fail("Solo actor: skeleton node positions need an animation model");
        return animation->node_position(node);
    };
    response.edge_root_frame = [world_of, edge] { return world_of(edge()); };
    response.edge_root_frame_again = response.edge_root_frame;
    response.edge_root_bound = [this, edge] { return roots.is_bound(edge()); };
    response.edge_root_position = [world_of, edge] { return world_of(edge()).position; };
    response.set_edge_root_position = [this, edge](const Float4& at) {
        roots.set_world_position(edge(), at);
    };
    // Hands out a pointer to the actor's own batch, the same one body_query and the face probe
    // read, so there is a single set of candidates for the frame.
    response.candidate_batch = [this] { return &candidate_batch; };
    response.geometry_bytes = [this](std::uint64_t geometry) {
        return collision_world->geometry_bytes(geometry);
    };
    response.geometry_matrix = [this](std::uint64_t geometry) {
        return collision_world->geometry(geometry);
    };
    // Both kinds of query differ only in how the setup is filled: the specialized one may also ask
    // for the weight and placement of the edge root or the third root. The run over the candidates
    // afterwards is common to both.
    response.body_query = [this](const ActorBodyQueryInput& input, bool specialized) {
        ActorBodyQuerySetup setup;
        if (specialized) {
            SpecializedRootHost roots_host;
            roots_host.root_weight = [this](ActorSpecializedRoot root) {
                // Edge maps to slot 1 and any other enumerator to slot 2. The weight and the
                // placement below must use the same mapping, or one root's weight would go with
                // another root's pose.
                return anchor_value(root == ActorSpecializedRoot::Edge ? 1 : 2);
            };
            roots_host.root_placement = [this](ActorSpecializedRoot root) {
                return roots.world_transform(
                    root_indexes[root == ActorSpecializedRoot::Edge ? 1 : 2]);
            };
            setup = specialized_body_query(input, roots_host);
        } else {
            build_body_query(setup, input);
        }
        ActorBodyQueryResult result;
        // The query names collision geometry by index, and the callback resolves that index
        // through the batch whose candidates are passed here. Candidates and sources therefore
        // have to come from the same gathering.
        run_body_query(result, setup, candidate_batch.candidates,
                       [this](std::uint32_t index) { return collision_point(index); });
        return result;
    };
    response.deliver_body_query = [this](const ActorBodyQueryResult& result) {
        // Only the low byte decides: flags of 0x01 count as a contact, flags of 0x100 do not.
        const bool contact = (result.contact_flags & 0xffu) != 0;
        ActorContactHost contact_host;
        // contact_geometry is an index into the batch's sources, not a geometry handle, so it is
        // translated here. Capturing result by reference works because contact_host lives only for
        // this call.
        contact_host.hit_object = [this, &result] {
            return candidate_batch.sources.at(result.contact_geometry).geometry;
        };
        // A hit geometry has no owning object here: the owner is 0, it is never active and its
        // motion is zero. A contact event is therefore not expected, and report_contact throws if
        // one comes.
        contact_host.object_owner = [](std::uint64_t) { return std::uint64_t{0}; };
        contact_host.object_active = [](std::uint64_t) { return false; };
        contact_host.object_motion = [](std::uint64_t) { return std::array<float, 4>{}; };
        contact_host.set_surface = [](const std::array<char, 4>&) {};
        contact_host.contact_normal_z = [&result, contact] {
            return contact ? result.contact_normal[2] : 0.0f;
        };
        contact_host.standing_object = [this](std::uint32_t index) {
            return movement_state.support_history.owner.at(index);
        };
        contact_host.own_motion = [this] { return movement_state.prediction.velocity; };
        contact_host.contact_normal = [&result, contact] {
            if (!contact) return std::array<float, 4>{};
            return std::array<float, 4>{result.contact_point[0], result.contact_point[1],
                                        result.contact_point[2], 0.0f};
        };
        contact_host.report_contact = [](const ActorContactEvent&) {
            solo_actor_hosts_fail("Unexpected terrain contact event");
        };
        ActorContactQuery query;
        query.hit = contact ? 1 : 0;
        query.destination = handle;
        detect_actor_contact(query, contact_host);
    };
    response.after_water_probe = [] {};
    response.floor_root_rotation = [world_of, floor] { return world_of(floor()).rotation; };
    response.animation_position_direct = response.animation_position;
    // The input is const, so a copy is changed. Whatever the caller put in root, secondary_root
    // and has_secondary_root is overwritten with the actor's current floor and edge roots; the
    // other fields pass through.
    response.place_response = [this, floor, edge](ActorResponsePlacementState& state,
                                                  const ActorResponsePlacementInput& input) {
        ActorResponsePlacementInput placed = input;
        placed.root = floor();
        placed.secondary_root = edge();
        placed.has_secondary_root = true;
        place_actor_response(state, roots, placed);
    };
    // The response is assembled in a local variable and handed over here, so a callback added to
    // the local one after this line would not reach response_host.
    response_host.response = response;

    // 3. The support step, the edge step and the root handles.
    response_host.initialize = [this, floor, world_of](ActorPhysicalFrameState& state) {
        // The init host is built anew for each call. As in the response, root_frame gives the
        // entry's stored placement while root_placement gives the world transform.
        ActorPhysicalInitHost init;
        init.root_handle = floor;
        init.root_frame = [this](std::uint64_t index) {
            const RootPlacement& pose = roots.entry(index).placement;
            return RootParentTransform{pose.rotation, pose.position};
        };
        init.local_point = [this] { return body_point; };
        init.root_placement = world_of;
        initialize_actor_physics(state, init);
    };
    // Detection and request handling are given to the step as two callbacks on an edge preset:
    // detect_edges fills it, and handle_edge_requests acts on what collect_edge_requests finds in
    // it.
    response_host.detect_edges = [this](ActorPhysicalFrameState& state) {
        ActorEdgeStepHost edges;
        edges.detect = [this](ActorEdgePresetState& preset) { detect_edges(preset); };
        edges.handle_requests = [this](ActorEdgePresetState& preset) {
            handle_edge_requests(preset);
        };
        // The step's mode word is the physical state's mode pair's word:
        // its bit 0x2, which a hang raises, keeps the hang's own slot looking
        // for the ledge to pull up onto while the actor hangs.
        run_edge_detection_step(state.edge_preset, static_cast<std::int32_t>(state.mode),
                                state.mode_bits, edges);
    };
    // A reference, so unlike the response above each assignment goes straight into response_host.
    // The history and auxiliary hosts further down work the same way.
    ActorSupportHost& support = response_host.support;
    // One test serves both as the support step's floor gate and as the history's primary gate, so
    // the two cannot disagree about whether the actor stands.
    const auto state_flag = [this] { return movement_state.response.standing != 0; };
    support.has_floor_support = state_flag;
    support.slot_owner = [this](std::uint64_t slot) {
        return movement_state.support_history.owner.at(slot);
    };
    // A geometry counts as a moving owner when it has a matrix; one without gives 0. Since handles
    // start at 1, 0 cannot be mistaken for a geometry, but passing 0 in throws.
    support.moving_owner = [this](std::uint64_t geometry) {
        check_geometry(geometry);
        return collision_world->geometry(geometry).has_value() ? geometry : 0;
    };
    support.slot_local = [this](std::uint64_t slot) {
        return movement_state.support_history.root_local.at(slot);
    };
    support.slot_owner_previous = [this](std::uint64_t slot) {
        return movement_state.support_history.owner_placement.at(slot);
    };
    support.owner_needs_refresh = [](std::uint64_t) { return false; };
    support.refresh_owner = [](std::uint64_t) {};
    // Valid only for a geometry that has a matrix, which is what a nonzero answer from
    // moving_owner says.
    support.owner_matrix = [this](std::uint64_t geometry) {
        check_geometry(geometry);
        const auto& matrix = collision_world->geometry(geometry);
        if (!matrix)
            solo_actor_hosts_fail(
                "Solo actor: 001e7110 read the +50 matrix of an object without one");
        return *matrix;
    };
    support.resolve_root = [this](const RootKey& key) { return root_handle_of(key); };
    support.root_placement = [this](std::uint64_t root) { return roots.world_transform(root - 1); };
    support.root_bound = [this](std::uint64_t root) { return roots.is_bound(root - 1); };
    // The key is looked up first because that also checks the handle before one is subtracted from
    // it. The rotation then goes to the model's anchor, if the model has one of that name, and to
    // the root table, so that both hold the same value.
    support.set_root_rotation = [this](std::uint64_t root, const Float4& rotation) {
        const RootKey& key = published_root_key(root);
        if (animation != nullptr && animation->has_anchor(solo_actor_hosts_key_text(key)))
            animation->set_anchor_rotation(solo_actor_hosts_key_text(key), rotation);
        roots.set_world_rotation(root - 1, rotation, true);
    };
    support.set_root_placement = [this](std::uint64_t root, const RootParentTransform& placement) {
        const RootKey& key = published_root_key(root);
        roots.set_world_transform(root - 1, placement, true);
        if (animation != nullptr && animation->has_anchor(solo_actor_hosts_key_text(key)))
            animation->set_anchor_pose(solo_actor_hosts_key_text(key), placement, true);
    };
    response_host.support_roots = kActorRootKeys;

    ActorSupportHistoryHost& history = response_host.history;
    history.primary_gate = state_flag;
    history.contact_owner = [this] { return movement_state.floor_geometry; };
    // A geometry without a matrix has no component and gives null. Otherwise its record is brought
    // up to date on every request, which is why dirty can be cleared: the matrix has just been
    // copied in.
    history.component = [this](std::uint64_t geometry) -> ActorSupportHistoryComponent* {
        check_geometry(geometry);
        const auto& matrix = collision_world->geometry(geometry);
        if (!matrix) return nullptr;
        ActorSupportHistoryComponent& record = support_records[geometry];
        record.matrix = *matrix;
        record.dirty = 0;
        return &record;
    };
    // Weight and placement are refreshed each time the root is asked for. The at() call rejects a
    // slot outside support_roots before root_indexes is indexed with it unchecked.
    history.root = [this](std::uint64_t slot) {
        ActorSupportHistoryRoot& root = support_roots.at(slot);
        root.weight = anchor_value(slot);
        root.placement = roots.world_transform(root_indexes[slot]);
        return &root;
    };
    // The slot is recovered from the address: a reference to the third element of support_roots
    // gives 2, and so root_indexes[2]. The root must be the element that history.root returned; a
    // copy of it would yield a meaningless slot.
    history.world_placement = [this](ActorSupportHistoryRoot& root, ActorSupportHistory&) {
        const auto slot = static_cast<std::size_t>(&root - support_roots.data());
        root.placement = roots.world_transform(root_indexes.at(slot));
        return root.placement;
    };

    // 4. The position, the faces near the actor and the water support.
    response_host.fallback_position = [this] { return position; };
    ActorAuxiliaryProbeHost& faces = response_host.auxiliary;
    faces.reach = [] { return kFaceRadius; };
    // The span covers the live batch and its elements are not const, so a change made to a face
    // through it is seen by the other users of the batch.
    faces.candidates = [this] {
        return std::optional<std::span<FaceCandidate>>(candidate_batch.candidates);
    };
    faces.edge_root_frame = [world_of, edge] { return world_of(edge()); };
    faces.contact_vector = [this](const FaceContact& contact) {
        return collision_point(contact.source);
    };
    // The three water pointers are dereferenced when the report comes, so they must be set by
    // then, either by a link or by the block below. Only an outcome with a nonzero effect raises
    // the count.
    response_host.report_water = [this](float surface, float height, float normal_z) {
        const WaterSupportResult outcome = update_water_support(
            surface, height, kLowestFloat, normal_z, static_cast<std::uint32_t>(handle),
            water_support_host, *water_effects, *water_actors, *water_sink);
        if (outcome.effect != 0) ++water_support_count;
    };

    // 5. Water effects of its own outside a world's water.
    if (link_water_effects == nullptr) {
        // The old set is destroyed before the new one is made, which leaves water_effects pointing
        // at nothing valid until it is assigned again two lines down. When water effects are
        // linked, this block is skipped and the pointers stay as they are.
        own_water_effects.reset();
        own_water_effects = make_water_effect_set(random_state);
        water_effects = own_water_effects.get();
        water_actors = &water_actors_view;
        water_sink = &water_sink_view;
    }

    // 6. What the water support asks.
    water_support_host.water_enabled = [] { return true; };
    // With no AI, or with the controller suppressed, this answers false while ai_in_water_b
    // answers true. With an AI the indexes are crossed: a reads byte 1 of the controller's view
    // and b reads byte 0.
    water_support_host.ai_in_water_a = [this]() -> std::optional<bool> {
        if (controller.ai == nullptr || controller_suppressed != 0) return false;
        return controller.ai->controller_view()[1] != 0;
    };
    water_support_host.ai_in_water_b = [this]() -> std::optional<bool> {
        if (controller.ai == nullptr || controller_suppressed != 0) return true;
        return controller.ai->controller_view()[0] != 0;
    };
    water_support_host.set_in_water = [this](bool value) { pad_state_byte = value ? 1 : 0; };
}

// Sorts the preset's requests by kind: 0 is counted and told to the AI, 1 becomes a ledge action,
// and the rest leave a byte behind. An owner of 0 means no geometry and skips the check; any other
// owner is verified before the request has an effect.
void SoloActorSimulation::Impl::handle_edge_requests(ActorEdgePresetState& preset) {
    for (const EdgeRequest& request : collect_edge_requests(preset)) {
        if (request.owner != 0) check_geometry(request.owner);
        if (request.kind == 0) {
            if (current_frame != nullptr) ++current_frame->edge_request_count;
            if (controller.ai != nullptr) controller.ai->deliver_ai_event(*owner, 8);
        } else if (request.kind == 1) {
            // Recording is optional: without a current frame the action below is still delivered.
            // With several such requests in one pass, the frame keeps the last one.
            if (current_frame != nullptr) {
                current_frame->ledge_request.value = request.slot;
                current_frame->ledge_request.present = 1;
                current_frame->ledge_request.word = request.action;
            }
            deliver_ledge_action(ledge_action_message(request, [this](std::uint64_t geometry) {
                // A geometry without a matrix sits in world space.
                const auto& placed = collision_world->geometry(geometry);
                return placed ? Matrix16(*placed)
                              : Matrix16{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            }));
        } else {
            // Only the low eight bits are kept, so a code of 0x102 is stored as 0x02, and a later
            // request of this kind replaces an earlier one.
            edge_request_byte = static_cast<std::uint8_t>(request.code);
        }
    }
}

}  // namespace tovik
