/*
 * Gathers one frame's camera, fog, lights, receivers and casters, has the character shadows built
 * from them, and splits each receiver's shadow slots into batches of at most four. The add
 * functions fill the world's receiver table beforehand, and build_shadow_scene then drives the
 * whole frame. Filed receivers get their visibility there, while the others rely on the value from
 * set_receiver_walked. The caster cursor lives in the world and carries over from frame to frame.
 * The frame is emptied and refilled each time, its lists recycled through pools that belong to the
 * thread. The fog functions read the clip matrix, fog and casters of a frame that has already been
 * built.
 */
#include "shadow_scene.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shadow_vector.h"
#include "solo_collision_world.h"
#include "spare_pool.h"

namespace tovik {

namespace {

[[noreturn]] void raise_scene_error(std::string_view text) {
    throw std::runtime_error("shadow scene: " + std::string(text));
}

constexpr const char* kFogUndefined =
    "Shadow fog: the environment's fog terms are undefined (001339b0: equal near and far, or overflow)";
// Limit for each of the three receiver lists in build_shadow_scene, not for all of them together.
constexpr std::size_t kListCapacity = 1024;

// The level camera's perspective lens; the orthographic values are those of
// the figure lens.
CameraLens scene_lens(const ShadowWorld& world, float half_angle, float far) {
    CameraLens lens = default_figure_lens(half_angle);
    lens.near = world.parameters.near;
    lens.far = far;
    lens.aspect = world.parameters.aspect;
    lens.orthographic = false;
    return lens;
}

// view x (yz swap x projection).
ConsoleMatrix view_clip(const ConsoleMatrix& view, const ConsoleMatrix& projection) {
    // The right-hand matrix applies first, so a point goes through the view, then the axis swap,
    // then the projection.
    return multiply_matrices_flushed(multiply_matrices_flushed(projection, yz_swap_matrix()), view);
}

// One pool set per thread, so taking and returning lists needs no lock.
thread_local SparePool<ReceiverBatch> spare_batch_lists;
thread_local SparePool<ShadowSlotRecord> spare_record_lists;

// Makes room in the spare pools for every list the frame holds, so the next
// frame's reset moves them there without growing a pool.
void reserve_spares(const ShadowSceneFrame& scene) {
    // Each batch owns one record list, so the number of batches is the number of record lists to
    // make room for.
    std::size_t records = 0;
    for (const ReceiverBatchList& list : scene.receiver_batches) records += list.batches.size();
    spare_batch_lists.keep_room(scene.receiver_batches.size());
    spare_record_lists.keep_room(records);
}

// Empties the frame, keeping every list's storage for the next one (the
// pools hand the lists back in this frame's order).
void reset_scene(ShadowSceneFrame& scene) {
    reserve_spares(scene);
    // The record lists must leave their batches before the batch lists are handed back; the other
    // way round, the batches would already be out of reach of this loop.
    for (auto list = scene.receiver_batches.rbegin(); list != scene.receiver_batches.rend(); ++list)
        spare_record_lists.give_all(list->batches, &ReceiverBatch::records);
    spare_batch_lists.give_all(scene.receiver_batches, &ReceiverBatchList::batches);
    scene.receiver_batches.clear();
    scene.view = {};
    scene.projection = {};
    scene.clip = {};
    scene.far = 0.0f;
    scene.fog.reset();
    clear_light_table(scene.light_table);
    CharacterShadowInput& in = scene.input;
    // build_shadow_scene overwrites these settings from the world's parameters straight after the
    // reset. The cleared casters, receivers and draw list matter more, because it appends to them.
    in.flags = 0x75;
    in.entry_cap = 2;
    in.caster_cap = 4;
    in.receiver_radius = 80;
    in.reflection_strength = 0.33f;
    in.reflective_only = 0;
    in.camera_view = {};
    in.lights_present = 1;
    in.flat_lights.clear();
    in.light_entries.clear();
    in.casters.clear();
    in.receivers.clear();
    in.draw_list.clear();
    in.caster_cursor = 0;
}

bool visibility_bit(std::span<const std::uint32_t> words, std::size_t i) {
    // Index 37 reads bit 5 of word 1. The span is not checked here; build_shadow_scene checks its
    // size first.
    return ((words[i / 32] >> (i % 32)) & 1u) != 0;
}

// Copies what the draw needs from each slot of one batch, adjusted to the space in which the
// receiver's vertices are held.
std::vector<ShadowSlotRecord> batch_records(const ShadowSceneFrame& scene, const ReceiverEntry& entry,
                                            std::uint64_t first, std::uint64_t count,
                                            const ShadowReceiverInstance& r) {
    if (count > 4 || first + count > entry.slots.size()) raise_scene_error("batch outside the receiver's slot list");
    // For vertices in object space the receiver's transform is folded into each slot's clip
    // matrix, so they go straight to the slot's clip space.
    const bool object = r.world_space == 0 && r.has_transform != 0;
    std::vector<ShadowSlotRecord> records = spare_record_lists.take();
    for (std::uint64_t k = first; k < first + count; ++k) {
        const std::uint64_t s = entry.slots[k];
        if (s >= scene.shadows.slots.size()) raise_scene_error("receiver slot index out of range");
        const ShadowSlot& slot = scene.shadows.slots[s];
        ShadowSlotRecord rec;
        rec.clip = object ? multiply_matrices_flushed(slot.clip, r.transform) : slot.clip;
        rec.texture_scale = slot.texture_scale;
        rec.texture_offset = slot.texture_offset;
        rec.direction = slot.direction;
        // A world-space receiver keeps the slot's clip matrix as it is, but its transform still
        // turns the direction.
        if (r.world_space != 0 && r.has_transform != 0)
            rec.direction = turn_by_rotation(r.transform, rec.direction);
        records.push_back(rec);
    }
    return records;
}

}  // namespace

// Builds the caster entry from the actor's pose, with a box around its node matrices. The options
// must already be filled, normally by caster_ground_options.
ShadowCasterInput character_caster_input(const CharacterCasterOptions& options, const CharacterCasterActor& actor) {
    const ActorBounds box = default_actor_bounds(actor.node_matrices, options.attachment);
    ShadowCasterInput c;
    c.transform = pose_matrix(actor.root_pose);
    c.bounds_min = box.min;
    c.bounds_max = box.max;
    c.two_entries_a = 1;
    c.two_entries_b = 1;
    // An actor without support stays an enabled caster but casts no shadow and gets no ground
    // plane. A supported one also needs at least one of the two options.
    c.casts_shadow = (actor.supported != 0 && (options.option_a != 0 || options.option_b != 0)) ? 1 : 0;
    c.enabled = 1;
    if (actor.supported != 0) {
        c.ground_plane = actor.ground_plane;
        c.has_ground_plane = 1;
    }
    return c;
}

ConsoleVector turn_by_rotation(const ConsoleMatrix& m, const ConsoleVector& d) {
    // Applies just the 3x3 part, so the translation has no effect and w passes through. The y, x,
    // z order of the sums is fixed: float addition is not associative, and another order could
    // change the last bit.
    return {(d[1] * m[4] + d[0] * m[0]) + d[2] * m[8], (d[1] * m[5] + d[0] * m[1]) + d[2] * m[9],
            (d[1] * m[6] + d[0] * m[2]) + d[2] * m[10], d[3]};
}

void caster_ground_options(CharacterCasterOptions& options, const SoloCollisionWorld& world,
                           const CasterGroundQuery& query) {
    // With no active query or no target the options keep the values they came in with.
    if (query.active == 0 || !query.target) return;
    const ExpandedCollisionTriangle triangle = world.refresh(*query.target);
    options.option_a = triangle.first_flag;
    options.option_b = triangle.second_flag;
}

std::uint32_t receiver_flags(const ShadowReceiverModel& model) {
    // Exactly one of three class bits is chosen, and model bit 1 wins over bit 2.
    // build_shadow_scene uses the class to pick a draw list.
    std::uint32_t flags = (model.flags & 1u) != 0 ? 0x400000u : (model.flags & 2u) != 0 ? 0x800000u : 0x200000u;
    for (const ShadowReceiverModel::Part& part : model.parts) {
        if ((part.flags & 0x10u) != 0) flags |= 0x20u;
        if ((part.flags & 0x20u) != 0) flags |= 0x40u;
        for (const std::uint32_t kind : part.surface_kinds) {
            if (kind == 14) flags |= 0x1000u;
            if (kind == 10) flags |= 0x800u;
            if (kind == 11) flags |= 0x400u;
        }
    }
    // This has to follow the loop, because it removes the 0x20 and 0x40 bits that parts may have
    // set. Model flags 0x11 with a part flagged 0x10 give 0x400020, which becomes 0x420000.
    if ((model.flags & 0x10u) != 0) flags = (flags & ~0x60u) | 0x20000u;
    return flags;
}

// Takes over the contents of both lists, so the caller should not count on what is left in them.
ShadowWorld make_shadow_world(LevelLights&& lights, std::vector<ShadowReceiverInstance>&& receivers,
                              const ShadowParameters& parameters) {
    ShadowWorld world;
    world.level_lights = std::move(lights);
    world.receivers = std::move(receivers);
    world.parameters = parameters;
    return world;
}

// Adds a placed instance and returns its index, the handle that set_receiver_transform and
// set_receiver_walked take. Reordering or erasing receivers would break such handles.
std::uint64_t add_receiver_instance(std::vector<ShadowReceiverInstance>& receivers,
                                    const ShadowReceiverModel& model, const ConsoleMatrix& transform,
                                    std::uint32_t surface_count_a, std::uint32_t surface_count_b) {
    ShadowReceiverInstance r;
    r.kind = 1;
    r.model_flags = model.flags;
    r.receiver_flags = receiver_flags(model);
    r.bounds_min = model.bounds_min;
    r.bounds_max = model.bounds_max;
    r.transform = transform;
    r.has_transform = 1;
    r.surface_count_a = surface_count_a;
    r.surface_count_b = surface_count_b;
    r.cullable = 1;
    r.world_space = 1;
    receivers.push_back(r);
    return receivers.size() - 1;
}

// Flags and bounds come from b; a supplies just its surface count, which is the number of surfaces
// that come before b's.
void add_filed_receiver(std::vector<ShadowReceiverInstance>& receivers, const ShadowReceiverModel& a,
                        const ShadowReceiverModel& b) {
    // Subtracting keeps the check itself from wrapping. With a at 0xFFFFFFFE, a count of 1 for b
    // passes and 2 throws, so the sum of both fits in 32 bits.
    if (a.surface_count > 0xFFFFFFFFu || b.surface_count > 0xFFFFFFFFu - a.surface_count)
        raise_scene_error("surface count out of range");
    ShadowReceiverInstance r;
    r.kind = 1;
    r.model_flags = b.flags;
    r.receiver_flags = receiver_flags(b);
    r.bounds_min = b.bounds_min;
    r.bounds_max = b.bounds_max;
    r.surface_count_a = static_cast<std::uint32_t>(a.surface_count);
    r.surface_count_b = static_cast<std::uint32_t>(b.surface_count);
    r.cullable = 1;
    r.filed = 1;
    receivers.push_back(r);
}

void add_shadow_receiver(std::vector<ShadowReceiverInstance>& receivers,
                         const ShadowReceiverModel& model, std::uint64_t first_surface) {
    // An otherwise default model carries the first surface number, so the range check and field
    // setup are shared with add_filed_receiver.
    ShadowReceiverModel before;
    before.surface_count = first_surface;
    add_filed_receiver(receivers, before, model);
}

std::uint64_t add_shadow_object(std::vector<ShadowReceiverInstance>& receivers,
                                const ShadowReceiverModel& model, const ConsoleMatrix& placement,
                                std::uint64_t first_surface) {
    // The same limit as in add_filed_receiver, needed here because both counts are narrowed to 32
    // bits below.
    if (first_surface > 0xFFFFFFFFu || model.surface_count > 0xFFFFFFFFu - first_surface)
        raise_scene_error("surface count out of range");
    return add_receiver_instance(receivers, model, placement,
                                 static_cast<std::uint32_t>(first_surface),
                                 static_cast<std::uint32_t>(model.surface_count));
}

void set_receiver_transform(ShadowWorld& world, std::uint64_t index, const ConsoleMatrix& transform) {
    // The same error covers an index past the end and a filed instance, whose placement cannot be
    // changed through this call.
    if (index >= world.receivers.size() || world.receivers[index].filed != 0)
        raise_scene_error("set_receiver_transform on a filed instance");
    world.receivers[index].transform = transform;
    world.receivers[index].has_transform = 1;
}

void set_receiver_walked(ShadowWorld& world, std::uint64_t index, std::uint8_t value) {
    if (index >= world.receivers.size() || world.receivers[index].filed != 0)
        raise_scene_error("set_receiver_walked on a filed instance");
    // build_shadow_scene reads this as the instance's visibility and does not clear it, so a value
    // holds until the next call.
    world.receivers[index].walked = value;
}

ShadowCameraFrame camera_frame(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle) {
    ShadowCameraFrame f;
    f.view = invert_rigid_matrix(camera);
    // The far distance comes from the level's lights, not from the shadow parameters.
    f.far = camera_far_distance(world.level_lights);
    f.projection = camera_projection(scene_lens(world, half_angle, f.far));
    f.clip = view_clip(f.view, f.projection);
    return f;
}

LightTable light_table_for_camera(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle) {
    LightTable table;
    light_table_for_camera(world, camera, half_angle, table);
    return table;
}

// Refills a table the caller owns, which lets a frame reuse one table; the overload above returns
// a fresh one.
void light_table_for_camera(const ShadowWorld& world, const ConsoleMatrix& camera, float half_angle,
                            LightTable& table) {
    // View and lens are derived just as in camera_frame, so the table matches the frame's clip
    // matrix. A change to one belongs in the other.
    build_light_table(world.level_lights, invert_rigid_matrix(camera),
                      scene_lens(world, half_angle, camera_far_distance(world.level_lights)), table);
}

// Rejects a box just when all eight corners lie beyond the same clip plane. The test is
// conservative: a box with some corners past the right edge and the others past the top counts as
// visible though it may be off screen.
bool box_visible(const ConsoleMatrix& culling, const ConsoleVector& min, const ConsoleVector& max,
                 const ConsoleMatrix& transform, bool has_transform) {
    const ConsoleMatrix& p = has_transform ? transform : culling;
    // One bit for each of the six planes; a bit survives the loop if every corner sets it. Once
    // none is left the loop ends early.
    std::uint32_t all = 63;
    for (int i = 0; i < 8 && all != 0; ++i) {
        // The bits of i pick min or max on each axis, so i = 5 is max x, min y, max z.
        const ConsoleVector corner = {(i & 1) != 0 ? max[0] : min[0], (i & 2) != 0 ? max[1] : min[1],
                                      (i & 4) != 0 ? max[2] : min[2], 1.0f};
        ConsoleVector c = transform_vector_flushed(p, corner);
        if (has_transform) c = transform_vector_flushed(culling, c);
        // Comparing with the size of w avoids a divide, so w = 0 needs no special case.
        const float a = std::fabs(c[3]);
        std::uint32_t code = 0;
        if (c[0] > a) code |= 1;
        if (c[0] < -a) code |= 2;
        if (c[1] > a) code |= 4;
        if (c[1] < -a) code |= 8;
        if (c[2] > a) code |= 16;
        if (c[2] < -a) code |= 32;
        all &= code;
    }
    return all == 0;
}

float shadow_fog_terms(const ShadowSceneFrame& scene, const ConsoleVector& point) {
    if (!scene.fog) throw std::runtime_error(kFogUndefined);
    return depth_fog_level(scene.clip, scene.fog->a, scene.fog->b, point);
}

// Gives the silhouette level of a light slot from its strength and the fog at its caster's origin,
// row 3 of the caster's transform.
std::int32_t shadow_fog_casters(const ShadowSceneFrame& scene, const ShadowSlot& slot) {
    if (slot.type != ShadowSlot::kLight)
        throw std::runtime_error("Silhouette level: only type-1 slots have one (003d2f58)");
    if (slot.caster >= scene.input.casters.size())
        throw std::runtime_error("Shadow fog: caster outside the frame's casters");
    if (!scene.fog) throw std::runtime_error(kFogUndefined);
    const ConsoleMatrix& t = scene.input.casters[slot.caster].transform;
    return silhouette_level(slot.strength, depth_fog_level(scene.clip, scene.fog->a, scene.fog->b,
                                                           {t[12], t[13], t[14], t[15]}));
}

void build_shadow_scene(ShadowWorld& world, ShadowSceneFrame& scene, const ShadowSceneInput& input) {
    // Must come first: the receivers, casters, draw list and batches below are appended to what
    // the frame holds.
    reset_scene(scene);
    const ShadowCameraFrame frame = camera_frame(world, input.camera, input.half_angle);
    scene.view = frame.view;
    scene.far = frame.far;
    scene.projection = frame.projection;
    scene.clip = frame.clip;
    scene.fog = environment_fog(world.level_lights);
    light_table_for_camera(world, input.camera, input.half_angle, scene.light_table);
    // Rounding up gives the words needed, so 33 receivers need two. visibility_bit relies on this
    // check.
    if (input.visibility_given != 0 &&
        (world.receivers.size() != input.visibility_count ||
         input.visibility.size() < (input.visibility_count + 31) / 32))
        raise_scene_error("receiver visibility does not match the table");

    CharacterShadowInput& in = scene.input;
    const ShadowParameters& p = world.parameters;
    in.flags = p.flags;
    in.entry_cap = p.entry_cap;
    in.caster_cap = p.caster_cap;
    in.receiver_radius = p.receiver_radius;
    in.reflection_strength = p.reflection_strength;
    in.reflective_only = p.reflective_only;
    in.camera_view = scene.view;
    in.lights_present = scene.light_table.has_lights ? 1 : 0;
    in.flat_lights = scene.light_table.flat_lights;
    in.light_entries = scene.light_table.entries;
    in.caster_cursor = world.caster_cursor;

    // A copy is scaled, so scene.clip stays exact for the fog and other readers. Elements 4r and
    // 4r + 1 feed clip x and y: a scale of 2 keeps just the middle half of the view, and one below
    // 1 widens it.
    ConsoleMatrix culling = scene.clip;
    for (int r = 0; r < 4; ++r) {
        if (input.x_scale != 1.0f) culling[4 * r] = culling[4 * r] * input.x_scale;
        if (input.y_scale != 1.0f) culling[4 * r + 1] = culling[4 * r + 1] * input.y_scale;
    }

    // Kept between calls to reuse their storage, hence the clearing on each frame.
    thread_local std::vector<std::uint64_t> lists[3];
    for (auto& l : lists) l.clear();
    // Every instance is appended, hidden or not, so an index means the same receiver in the
    // frame's input and in the world. The batch loop at the end depends on that.
    for (std::size_t i = 0; i < world.receivers.size(); ++i) {
        const ShadowReceiverInstance& inst = world.receivers[i];
        ShadowReceiver r;
        r.flags = inst.receiver_flags;
        r.present = 1;
        r.transform = inst.transform;
        r.has_transform = inst.has_transform;
        r.bounds_min = inst.bounds_min;
        r.bounds_max = inst.bounds_max;
        bool visible = false;
        // An instance that is not filed skips the box test and the visibility bits; its walked
        // value alone decides.
        if (inst.filed == 0) {
            visible = inst.walked != 0;
        } else if (inst.cullable != 0) {
            visible = input.visibility_given != 0
                          ? visibility_bit(input.visibility, i)
                          : box_visible(culling, inst.bounds_min, inst.bounds_max, inst.transform,
                                        inst.has_transform != 0);
        }
        r.hidden = visible ? 0 : 1;
        in.receivers.push_back(r);
        // Instances that are not filed go into the receiver table but not into the draw list.
        if (visible && inst.filed != 0 && inst.kind == 1) {
            int list = -1;
            // Model bit 8 is tested first, so it sends an instance to the last list whatever its
            // class. Class 0x800000 is left out of the draw list, 0x400000 goes after the casters
            // and the rest before them.
            if ((inst.model_flags & 8u) != 0) {
                list = 2;
            } else if ((inst.receiver_flags & 0x800000u) != 0) {
                list = -1;
            } else if ((inst.receiver_flags & 0x400000u) != 0) {
                list = 1;
            } else {
                list = 0;
            }
            // Past the capacity an instance is dropped from the draw list without an error, though
            // it stays a visible entry in the receiver table.
            if (list >= 0 && lists[list].size() < kListCapacity) lists[list].push_back(i);
        }
    }
    for (const ShadowCasterInput& c : input.casters) {
        ShadowCaster caster;
        caster.transform = c.transform;
        caster.bounds_min = c.bounds_min;
        caster.bounds_max = c.bounds_max;
        caster.two_entries_a = c.two_entries_a;
        caster.two_entries_b = c.two_entries_b;
        caster.casts_shadow = c.casts_shadow;
        caster.ground_plane = c.ground_plane;
        caster.has_ground_plane = c.has_ground_plane;
        caster.hidden = c.enabled == 0 ? 1 : 0;
        // The caster's bounds are in its own space, so its transform is always applied. Without
        // the visibility test, enabled alone decides.
        if (input.test_caster_visibility != 0 && c.enabled != 0)
            caster.hidden = box_visible(culling, c.bounds_min, c.bounds_max, c.transform, true) ? 0 : 1;
        in.casters.push_back(caster);
    }
    // The first number of each entry tells receivers (0) from casters (1), and the second indexes
    // the matching table. The order is list 0, visible casters, list 1, list 2.
    for (const std::uint64_t i : lists[0]) in.draw_list.push_back({0, i});
    for (std::size_t i = 0; i < in.casters.size(); ++i)
        if (in.casters[i].hidden == 0) in.draw_list.push_back({1, i});
    for (const std::uint64_t i : lists[1]) in.draw_list.push_back({0, i});
    for (const std::uint64_t i : lists[2]) in.draw_list.push_back({0, i});

    build_character_shadows(in, scene.shadows);
    // Stored at once, so the next frame's build starts from the cursor this one ended with.
    world.caster_cursor = scene.shadows.caster_cursor;
    // The hook sees finished shadows, but the receiver batches are still empty at this point.
    if (input.frame_hook) input.frame_hook(scene);

    for (std::size_t e = 0; e < scene.shadows.receivers.size(); ++e) {
        const ReceiverEntry& entry = scene.shadows.receivers[e];
        if (entry.receiver >= world.receivers.size()) raise_scene_error("receiver entry without an instance");
        const ShadowReceiverInstance& r = world.receivers[entry.receiver];
        ReceiverBatchList list;
        list.batches = spare_batch_lists.take();
        list.receiver = entry.receiver;
        list.entry = e;
        const std::uint64_t n = entry.slots.size();
        // Ten slots become batches of 4, 4 and 2. An entry without slots still gets a list, with
        // no batches in it.
        for (std::uint64_t first = 0; first < n; first += 4) {
            const std::uint64_t count = std::min<std::uint64_t>(4, n - first);
            list.batches.push_back(ReceiverBatch{first, count, batch_records(scene, entry, first, count, r)});
        }
        scene.receiver_batches.push_back(std::move(list));
    }
    // Growing the pools now, when the frame's list counts are known, spares the next reset from
    // doing it.
    reserve_spares(scene);
}

}  // namespace tovik
