/*
 * Builds the light shadows, ground reflections and blood marks projected onto receivers. A build
 * checks its input, sorts the draw list into caster records and receiver entries, gives the
 * records light and reflection entries, then turns those into slots holding a view, a clip matrix
 * and texture values. A new slot is matched against the receivers at once, and they refer to it by
 * index. Blood projectors append to the same lists, which a build clears, so they go in after it.
 * Flag 0x20 stands for light shadows and 0x40 for reflections, in the input as in the receivers.
 */
#include "character_shadows.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "console_float.h"
#include "host_slot.h"
#include "ranked_indices.h"
#include "shadow_vector.h"
#include "spare_pool.h"
#include "zh_math.h"

namespace tovik {

namespace {

void require_finite_scalar(float v, std::string_view text) {
    if (shadow_not_finite(v)) raise_shadow_error(text);
}

ConsoleVector row3(const ConsoleMatrix& m) {
    return {m[12], m[13], m[14], m[15]};
}

// Runs before a build touches its result, so refused input leaves the previous result as it was.
// The later steps rely on these limits and do not repeat most of them.
void validate(const CharacterShadowInput& in) {
    if (in.entry_cap < 0 || in.entry_cap > 6) raise_shadow_error("entry cap outside the 6 entries of a caster record");
    if (in.caster_cap < 0 || in.caster_cap > 4) raise_shadow_error("caster cap outside the 4 caster records");
    // Up to 0xFFFFFF every integer has an exact float, so the conversion in assign_slot_receivers
    // loses nothing.
    if (in.receiver_radius > 0xFFFFFFu) raise_shadow_error("receiver radius outside the exactly representable range");
    require_finite_scalar(in.reflection_strength, "reflection strength not finite");
    require_finite_matrix(in.camera_view, "camera view not finite");
    for (const ShadowCaster& c : in.casters) {
        require_finite_matrix(c.transform, "caster transform not finite");
        require_finite_vector(c.bounds_min, "caster bounds not finite");
        require_finite_vector(c.bounds_max, "caster bounds not finite");
        // The plane is read only when the flag is set, so its contents do not matter otherwise.
        if (c.has_ground_plane != 0) require_finite_vector(c.ground_plane, "ground plane not finite");
    }
    for (const ShadowReceiver& r : in.receivers) {
        if (r.has_transform != 0) require_finite_matrix(r.transform, "receiver transform not finite");
        require_finite_vector(r.bounds_min, "receiver bounds not finite");
        require_finite_vector(r.bounds_max, "receiver bounds not finite");
    }
    for (const FlatLight& l : in.flat_lights) {
        for (float v : {l.value, l.attenuation_start, l.range, l.inverse_intensity, l.cosine_outer, l.cosine_inner})
            require_finite_scalar(v, "light parameter not finite");
        require_finite_vector(l.position, "light position not finite");
        require_finite_vector(l.direction, "light direction not finite");
    }
    for (const LightTableEntry& e : in.light_entries) {
        require_finite_scalar(e.range, "light table value not finite");
        require_finite_scalar(e.inverse_intensity, "light table value not finite");
        require_finite_vector(e.position, "light table position not finite");
    }
    if (in.caster_cursor > 3) raise_shadow_error("caster cursor outside the 4 caster records");
}

// Storage recycled between builds so that the inner vectors need not be allocated anew. Being
// thread_local, the lists are not shared by builds on different threads.
thread_local SparePool<std::uint64_t> spare_slot_lists;
thread_local SparePool<ShadowEntry> spare_entry_lists;
thread_local std::vector<KeyedPair> light_pairs;

// Takes a recycled slot list and stores the middle of the bounds, moved to world space when the
// receiver has a transform. That centre is what the radius test in assign_slot_receivers measures
// to.
ReceiverEntry receiver_entry(const ShadowReceiver& receiver, std::uint64_t index) {
    ReceiverEntry e;
    e.slots = spare_slot_lists.take();
    e.receiver = index;
    e.centre = vec_scale_flushed(vec_add_flushed(receiver.bounds_max, receiver.bounds_min), 0.5f);
    if (receiver.has_transform != 0) e.centre = transform_vector_flushed(receiver.transform, e.centre);
    return e;
}

// World to the projector's clip space: view x (yz swap x the frame's
// perspective rows).
ConsoleMatrix projector_clip(const ConsoleMatrix& view, const ConsoleMatrix& perspective) {
    return multiply_matrices_flushed(multiply_matrices_flushed(perspective, yz_swap_matrix()), view);
}

// A square projector: equal extents and an aspect of 1 both ways, so only the half angle, the
// depth range and the depth level differ between kinds.
ProjectorParameters projector_parameters(float half, float near, float far, float depth_level) {
    ProjectorParameters p;
    p.half_angle = half;
    p.right = 1.0f;
    p.bottom = 1.0f;
    p.near = near;
    p.far = far;
    p.x_aspect = 1.0f;
    p.y_aspect = 1.0f;
    p.depth_level = depth_level;
    return p;
}

}  // namespace

// Adds an entry if its kind is enabled in the input flags and its strength is above zero; a NaN
// strength fails that comparison too. Answers whether the entry was stored.
bool add_shadow_entry(const CharacterShadowInput& input, CasterRecord& record, const ShadowEntry& entry) {
    if (entry.type > 2) raise_shadow_error("entry type other than 0, 1, 2");
    const std::uint32_t bit = entry.type == ShadowEntry::kReflection ? 0x40u : 0x20u;
    if ((input.flags & bit) == 0 || !(entry.strength > 0.0f)) return false;
    // The record's own limit, 1 or 2 as the build sets it, can be lowered further by the input's
    // cap. A limit of 0 stores nothing, since the replacement loop then finds no held entry.
    const std::int32_t limit = std::min(input.entry_cap, record.max_entries);
    if (limit < 0 || limit > 6) raise_shadow_error("caster entry limit outside the 6 entries of a record");
    if (record.entries.size() < static_cast<std::size_t>(limit)) {
        record.entries.push_back(entry);
        return true;
    }
    // A full record gives up the first held entry that is weaker than the new one, in list order.
    // With 0.3 and 0.2 held, a new 0.5 takes the place of 0.3; an equal strength replaces nothing.
    for (ShadowEntry& held : record.entries) {
        if (held.strength < entry.strength) {
            held = entry;
            return true;
        }
    }
    return false;
}

// Works in two passes: the light table is filtered to lights that reach the caster's position and
// ranked by key, then the ranked lights are given a strength and offered to add_shadow_entry.
void add_light_entries(const CharacterShadowInput& input, CasterRecord& record, const ConsoleVector& centre) {
    if (input.lights_present == 0) return;
    std::vector<KeyedPair>& pairs = light_pairs;
    // The list is shared by the calls on this thread, so what the previous caster left must go
    // first.
    pairs.clear();
    for (const LightTableEntry& e : input.light_entries) {
        if ((e.type & 0x16u) == 0) continue;
        if (e.flat_index >= input.flat_lights.size()) raise_shadow_error("light table entry without a light");
        const FlatLight& light = input.flat_lights[e.flat_index];
        float key = 0.0f;
        if ((e.type & 0x14u) != 0) {
            const float d2 = length_squared_flushed(vec_sub_flushed(centre, e.position));
            // Compares squares to avoid a root: with a range of 10, a light 12 away gives 144
            // against 100 and is dropped. A light exactly at its range is dropped too.
            if (!(d2 < mul_flush_denormal(e.range, e.range))) continue;
            // The key grows with squared distance scaled by the inverse intensity; a directional
            // light keeps key 0 because distance plays no part for it.
            key = mul_flush_denormal(e.inverse_intensity, d2);
            // An inner cosine of 1 switches the cone test off, here and in the strength below. The
            // vector runs from the caster to the light, so the light's direction is compared as
            // one pointing back towards its source.
            if (e.type == 16 && light.cosine_inner != 1.0f) {
                const ConsoleVector v =
                    normalize_or_fail(vec_sub_flushed(e.position, centre), "spot light at the caster position");
                if (!(sub_flush_denormal(1.0f, dot3_flushed(light.direction, v)) <=
                      sub_flush_denormal(1.0f, light.cosine_outer)))
                    continue;
            }
        } else if (e.type != 2) {
            continue;
        }
        pairs.push_back(KeyedPair{e.flat_index, key});
    }
    sort_keyed_pairs(pairs);
    // The caster cap also bounds how many lights are tried for one caster. A light with no
    // positive value is passed over without using a turn, but one that add_shadow_entry refuses
    // has used its turn.
    std::int32_t n = input.caster_cap;
    for (const KeyedPair& pair : pairs) {
        if (n == 0) break;
        const FlatLight& light = input.flat_lights[pair.index];
        if (!(light.value > 0.0f)) continue;
        ShadowEntry entry;
        if (light.type == 2) {
            entry.type = ShadowEntry::kDirectionalLight;
            entry.strength = light.value;
            // The stored direction points towards the light, while an entry holds the way the
            // light travels. The position is left for project_shadow_casters to work out.
            entry.direction = vec_negate_flushed(light.direction);
        } else {
            float a = 1.0f;
            if (light.type == 4 || light.type == 16) {
                const ConsoleVector v = vec_sub_flushed(light.position, centre);
                const float len = length_flushed(v);
                ConsoleVector u{};
                if (light.type == 16) {
                    if (shadow_zero(len)) raise_shadow_error("spot light at the caster position");
                    u = {shadow_divide(v[0], len), shadow_divide(v[1], len), shadow_divide(v[2], len), 0.0f};
                }
                // Full strength up to the attenuation start, then a linear fall to zero at the
                // range. With start 2, range 10 and distance 6, d is 4 and r is 8, so a is 0.5.
                // Since d is never negative, the test r > d also keeps a zero r out of the
                // division.
                const float d = std::max(sub_flush_denormal(len, light.attenuation_start), 0.0f);
                const float r = sub_flush_denormal(light.range, light.attenuation_start);
                a = r > d ? sub_flush_denormal(1.0f, shadow_divide(d, r)) : 0.0f;
                if (light.type == 16 && light.cosine_inner != 1.0f) {
                    const float f = dot3_flushed(light.direction, u);
                    if (light.cosine_outer >= f) {
                        a = 0.0f;
                    } else if (light.cosine_inner > f) {
                        // Between the two cones the strength falls linearly in the cosine. With
                        // inner 0.9, outer 0.7 and f 0.8, t is (0.2 - 0.1) / (0.3 - 0.1) = 0.5,
                        // which halves a.
                        const float inner = sub_flush_denormal(1.0f, light.cosine_inner);
                        const float t = shadow_divide(sub_flush_denormal(sub_flush_denormal(1.0f, f), inner),
                                                      sub_flush_denormal(sub_flush_denormal(1.0f, light.cosine_outer), inner));
                        a = mul_flush_denormal(sub_flush_denormal(1.0f, t), a);
                    }
                }
            }
            entry.type = ShadowEntry::kPointLight;
            entry.strength = mul_flush_denormal(light.value, std::min(1.0f, std::max(0.0f, a)));
            entry.position = light.position;
        }
        add_shadow_entry(input, record, entry);
        --n;
    }
}

// Lists a receiver that takes at least one kind of shadow while at least one kind is enabled. It
// does not look for an earlier entry of the same receiver, unlike find_or_add_receiver_entry.
bool add_receiver_entry(CharacterShadows& result, const CharacterShadowInput& input, const ShadowReceiver& receiver,
                        std::uint64_t index) {
    if ((receiver.flags & 0x60u) == 0 || receiver.present == 0 || (input.flags & 0x60u) == 0 ||
        result.receivers.size() >= kMaxReceiverEntries || receiver.hidden != 0)
        return false;
    result.receivers.push_back(receiver_entry(receiver, index));
    return true;
}

// Ignores the receiver's 0x60 flags, so blood can land on one that takes no character shadows.
// Answers a position in result.receivers, which is not the receiver's input index, or -1 if
// refused.
std::int64_t find_or_add_receiver_entry(CharacterShadows& result, const ShadowReceiver& receiver,
                                        std::uint64_t index) {
    if (result.receivers.size() >= kMaxReceiverEntries || receiver.hidden != 0 || receiver.present == 0) return -1;
    for (std::size_t i = 0; i < result.receivers.size(); ++i)
        if (result.receivers[i].receiver == index) return static_cast<std::int64_t>(i);
    result.receivers.push_back(receiver_entry(receiver, index));
    return static_cast<std::int64_t>(result.receivers.size() - 1);
}

CharacterShadows build_character_shadows(const CharacterShadowInput& input) {
    CharacterShadows result;
    build_character_shadows(input, result);
    return result;
}

namespace {
void fill_character_shadows(const CharacterShadowInput& input, CharacterShadows& result);
}  // namespace

void build_character_shadows(const CharacterShadowInput& input, CharacterShadows& result) {
    validate(input);
    // Hands the old inner vectors back before the fill, because the fill clears the outer lists
    // and would free their storage with them.
    spare_entry_lists.give_all(result.records, &CasterRecord::entries);
    spare_slot_lists.give_all(result.receivers, &ReceiverEntry::slots);
    fill_character_shadows(input, result);
    spare_entry_lists.keep_room(result.records.size());
    spare_slot_lists.keep_room(result.receivers.size());
}

namespace {
void fill_character_shadows(const CharacterShadowInput& input, CharacterShadows& result) {
    result.records.clear();
    result.receivers.clear();
    result.slots.clear();
    result.projector_count = 0;
    result.caster_cursor = input.caster_cursor;
    const bool any_kind = (input.flags & 0x60u) != 0;
    for (const ShadowDrawItem& item : input.draw_list) {
        if (item.is_caster != 0) {
            if (item.index >= input.casters.size()) raise_shadow_error("caster index out of range");
            const ShadowCaster& c = input.casters[item.index];
            // Only a caster with both flags may hold two entries, and reflective_only leaves out
            // the others altogether.
            const bool two = c.two_entries_a != 0 && c.two_entries_b != 0;
            if ((input.reflective_only != 0 && !two) || !any_kind ||
                result.records.size() >= static_cast<std::size_t>(input.caster_cap) || c.hidden != 0 ||
                c.casts_shadow == 0)
                continue;
            result.records.push_back(CasterRecord{item.index, two ? 2 : 1, spare_entry_lists.take()});
        } else {
            if (item.index >= input.receivers.size()) raise_shadow_error("receiver index out of range");
            add_receiver_entry(result, input, input.receivers[item.index], item.index);
        }
    }
    // With neither kind enabled the records and receivers are empty by now, and the cursor goes
    // back out as it came in.
    if (!any_kind) return;
    // Entries are gathered only for kinds that some listed receiver takes, which spares the light
    // search when nothing could show its result.
    bool any20 = false;
    bool any40 = false;
    for (const ReceiverEntry& e : result.receivers) {
        const ShadowReceiver& r = input.receivers[e.receiver];
        if (r.present == 0) continue;
        any20 = any20 || (r.flags & 0x20u) != 0;
        any40 = any40 || (r.flags & 0x40u) != 0;
    }
    std::uint64_t cursor = input.caster_cursor;
    for (std::size_t i = 0; i < result.records.size(); ++i) {
        const ShadowCaster& caster = input.casters[result.records[i].caster];
        const ConsoleVector p = row3(caster.transform);
        if (any20 && (input.flags & 0x20u) != 0) {
            add_light_entries(input, result.records[i], p);
            // The cursor names the record that takes the reflection below. When the light step
            // runs it follows the loop; otherwise it stays at the input's value.
            cursor = i;
        }
        if (any40 && (input.flags & 0x40u) != 0 && caster.has_ground_plane != 0) {
            const float a = caster.ground_plane[0];
            const float b = caster.ground_plane[1];
            const float c = caster.ground_plane[2];
            const float d = caster.ground_plane[3];
            float z = 0.0f;
            // Solves ax + by + cz + d = 0 for z at the caster's x and y, giving the ground point
            // under it. The plane (0, 0, 1, -2) gives s = -2 and z = 2. A plane with c of zero has
            // no single height there, so z stays 0.
            if (!shadow_zero(c)) {
                float s = add_flush_denormal(mul_flush_denormal(p[1], b), mul_flush_denormal(p[0], a));
                s = add_flush_denormal(mul_flush_denormal(c, 0.0f), s);
                s = add_flush_denormal(flush_denormal(d), s);
                z = div_flush_denormal(-s, c);
            }
            // A cursor carried in from the input can lie past the records, such as 2 when only one
            // caster was listed; no reflection is added then.
            if (cursor < result.records.size()) {
                add_shadow_entry(input, result.records[cursor],
                                 ShadowEntry{ShadowEntry::kReflection, input.reflection_strength,
                                             {p[0], p[1], z, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}});
            }
        }
    }
    result.caster_cursor = cursor;
    // Projection waits until the loop above has ended, because a reflection may go to a record
    // other than the current caster's.
    for (std::size_t i = 0; i < result.records.size(); ++i) project_shadow_casters(result, input, i);
}
}  // namespace

void project_shadow_casters(CharacterShadows& result, const CharacterShadowInput& input, std::uint64_t index) {
    if (index >= result.records.size()) raise_shadow_error("caster record index out of range");
    if (result.records[index].entries.empty()) return;
    const std::uint64_t caster_index = result.records[index].caster;
    if (caster_index >= input.casters.size()) raise_shadow_error("caster record without an input");
    const ShadowCaster& caster = input.casters[caster_index];
    const ConsoleVector mid = vec_scale_flushed(vec_add_flushed(caster.bounds_max, caster.bounds_min), 0.5f);
    const ConsoleVector centre = transform_vector_flushed(caster.transform, mid);
    // Half the diagonal of the model-space box, used below as the caster's bounding radius; the
    // transform is not applied to it.
    const float h = length_flushed(vec_sub_flushed(caster.bounds_min, mid));
    const float l = add_flush_denormal(h, 2.0f);
    const float m = sub_flush_denormal(10.0f, h);
    const float s = add_flush_denormal(h, 10.0f);
    const float g = mul_flush_denormal(h, 3.0f);
    const float kMaxPointHalf = std::bit_cast<float>(0x3EDF66F3u);  // 25 degrees
    const float kConeScale = std::bit_cast<float>(0x3F666666u);     // 0.9

    for (ShadowEntry& entry : result.records[index].entries) {
        // These are references, so the computed position and direction are written back into the
        // entry. A second call for the same record would mirror a reflection from the already
        // mirrored point.
        ConsoleVector& P = entry.position;
        ConsoleVector& D = entry.direction;
        float e = 0.0f;
        float half = 0.0f;
        float widen = 1.5f;
        float near = 0.0f;
        float far = 0.0f;
        std::uint8_t type = ShadowSlot::kLight;
        float depth_level = 0.0f;
        ConsoleVector camera{};
        if (entry.type == ShadowEntry::kPointLight) {
            const ConsoleVector v = vec_sub_flushed(centre, P);
            e = length_flushed(v);
            if (shadow_zero(e)) {
                // A light exactly at the centre has no direction, so the entry gets no slot when
                // the caster has a size. A distance that counts as zero although the components
                // are not all zero raises instead.
                if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) {
                    D = v;
                    if (h > 0.0f) continue;
                    raise_shadow_error("point light at the centre of a zero-size caster");
                }
                raise_shadow_error("point light direction below the representable length");
            }
            const float r = div_flush_denormal(1.0f, e);
            D = {mul_flush_denormal(v[0], r), mul_flush_denormal(v[1], r), mul_flush_denormal(v[2], r), v[3]};
            // The cone covers the radius plus 2 units, up to 25 degrees. With h = 1 and e = 10 it
            // is atan(0.3), about 16.7 degrees; at e = 5, atan(0.6) is about 31 and is capped. The
            // far plane reaches 25 units behind the caster, so receivers there are covered.
            half = std::min(zh_math::atanf(shadow_divide(l, e)), kMaxPointHalf);
            near = sub_flush_denormal(e, h);
            far = add_flush_denormal(add_flush_denormal(e, h), 25.0f);
        } else if (entry.type == ShadowEntry::kDirectionalLight) {
            // A directional light has no position, so its projector is set 10 units back from the
            // caster's centre. With h = 1 the depth runs from 9 to 36.
            P = vec_sub_flushed(centre, vec_scale_flushed(D, 10.0f));
            e = 10.0f;
            half = zh_math::atanf(shadow_divide(l, 10.0f));
            near = m;
            far = add_flush_denormal(s, 25.0f);
        } else {
            // The view matrix takes world to camera, so the position row of its inverse is the
            // camera's place in the world. For a reflection, e is the distance from there to the
            // ground point.
            camera = row3(invert_rigid_matrix(input.camera_view));
            e = length_flushed(vec_sub_flushed(camera, P));
            if (shadow_zero(e)) {
                if (h > 0.0f) continue;
                raise_shadow_error("camera at the ground point of a zero-size caster");
            }
            half = zh_math::atanf(shadow_divide(h, e));
            widen = 5.5f;
            near = sub_flush_denormal(sub_flush_denormal(e, g), 6.0f);
            far = add_flush_denormal(e, h);
            type = ShadowSlot::kReflection;
            depth_level = entry.strength;
        }
        // The projector would sit inside the caster's bounding radius, so no slot is made. For a
        // directional light this happens once h exceeds 10.
        if (h > e) continue;
        ShadowSlot slot;
        slot.caster = caster_index;
        slot.strength = entry.strength;
        slot.cone = mul_flush_denormal(kConeScale, half);
        slot.type = type;
        slot.tag = -1;
        if (type == ShadowSlot::kReflection) {
            // The camera mirrored in the ground.
            const ConsoleVector u = vec_sub_flushed(P, camera);
            const float d = length_flushed(u);
            const float k = div_flush_denormal(1.0f, d);
            const ConsoleVector n = {mul_flush_denormal(k, u[0]), mul_flush_denormal(k, u[1]),
                                     mul_flush_denormal(k, u[2]), u[3]};
            const float z = mul_flush_denormal(dot3_flushed(n, D), 2.0f);
            const ConsoleVector q = vec_sub_flushed(vec_scale_flushed(D, z), n);
            P = vec_add_flushed(P, vec_scale_flushed(q, d));
            D = normalize_or_fail(vec_sub_flushed(centre, P), "reflection projector at the caster centre");
        }
        slot.view = shadow_look_at(P, D);
        // The near plane is held at 1 or more, since e minus the radius can reach zero for a close
        // light.
        ProjectorFrame frame =
            projector_frame(projector_parameters(slot.cone, near < 1.0f ? 1.0f : near, far, depth_level));
        // Dividing the x and y terms of the projection by widen makes it cover a larger area, and
        // the texture scale grows by the same factor. This must come before projector_clip, whose
        // matrix also serves the receiver test.
        const float w = shadow_divide(1.0f, widen);
        frame.matrix[0] = mul_flush_denormal(frame.matrix[0], w);
        frame.matrix[5] = mul_flush_denormal(frame.matrix[5], w);
        frame.scale[0] = mul_flush_denormal(frame.scale[0], widen);
        frame.scale[1] = mul_flush_denormal(frame.scale[1], widen);
        slot.clip = projector_clip(slot.view, frame.matrix);
        slot.texture_scale = frame.scale;
        slot.texture_offset = frame.offset;
        slot.direction = type == ShadowSlot::kLight ? D : vec_negate_flushed(D);
        // A build makes at most 4 records of 2 entries, so 8 slots; the limit concerns a result
        // that already holds others.
        if (result.slots.size() > kMaxShadowSlots - 1) raise_shadow_error("more than 24 slots");
        // The slot has to be in the list first, because assign_slot_receivers reads it back by its
        // index.
        append_shadow_slot(result, slot);
        assign_slot_receivers(result, input, result.slots.size() - 1, centre);
    }
}

// Gives slot k to the receivers that take its kind, lie closer to the caster than the radius and
// pass the clip test.
void assign_slot_receivers(CharacterShadows& result, const CharacterShadowInput& input, std::uint64_t k,
                           const ConsoleVector& centre) {
    if (k >= result.slots.size()) raise_shadow_error("slot index out of range");
    const ShadowSlot& slot = result.slots[k];
    // A blood slot yields 0 and so matches no receiver here; add_blood_projector links it to its
    // single receiver itself.
    const std::uint32_t kind = slot.type == ShadowSlot::kLight ? 0x20u : slot.type == ShadowSlot::kReflection ? 0x40u : 0u;
    const float radius = static_cast<float>(input.receiver_radius);
    for (ReceiverEntry& entry : result.receivers) {
        if (entry.receiver >= input.receivers.size()) raise_shadow_error("receiver record without an input");
        const ShadowReceiver& r = input.receivers[entry.receiver];
        if (r.present == 0 || (r.flags & kind) == 0) continue;
        const float dist = length_flushed(vec_sub_flushed(centre, entry.centre));
        if (!(radius > dist)) continue;
        ConsoleVector a = r.bounds_min;
        ConsoleVector b = r.bounds_max;
        if (r.has_transform != 0) {
            a = transform_vector_flushed(r.transform, a);
            b = transform_vector_flushed(r.transform, b);
        }
        if (clip_box_flags_flushed(slot.clip, a, b, 0.0f) != 128 && entry.slots.size() < kMaxShadowSlots)
            entry.slots.push_back(k);
    }
}

void append_shadow_slot(CharacterShadows& result, const ShadowSlot& slot) {
    result.slots.push_back(slot);
}

// Projects one blood mark onto one receiver. Answers false when the projector limit or a list's
// capacity is reached, or when the receiver is refused. Only blood counts towards the limit, not
// the slots of character shadows.
bool add_blood_projector(CharacterShadows& result, std::uint64_t limit, const ShadowReceiver& receiver,
                         std::uint64_t receiver_index, const BloodProjectorRecord& record,
                         const BloodFogLookup& fog) {
    if (result.projector_count >= limit) return false;
    const std::int64_t e = find_or_add_receiver_entry(result, receiver, receiver_index);
    if (e < 0) return false;
    ReceiverEntry& entry = result.receivers[static_cast<std::size_t>(e)];
    if (entry.slots.size() >= kMaxShadowSlots || result.slots.size() >= kMaxShadowSlots) return false;
    // This is the index the new slot will get when it is appended below, so nothing in between may
    // add another slot.
    entry.slots.push_back(result.slots.size());
    const float s = record.size;
    const float t = mul_flush_denormal(2.0f, s);
    // The distances follow the size: a size of 2 puts the projector 6 away, with near 2 and far
    // 10, so the mark lies midway in the depth range. The half angle is atan(1/3), about 18.4
    // degrees, whatever the size.
    const float f = add_flush_denormal(s, t);
    const float half = zh_math::atanf(shadow_divide(s, f));
    const float far = add_flush_denormal(f, t);
    ShadowSlot slot;
    slot.caster = 0;
    // The factor is 1/255, so a fog answer of 255 leaves the record's strength factor nearly
    // unchanged and 0 makes the mark vanish.
    slot.strength = mul_flush_denormal(record.strength_factor, mul_flush_denormal(host_slot(fog, "BloodFogLookup", "fog lookup")(record), 0.003921569f));
    // The projector stands off along the record's direction and looks back the opposite way at the
    // mark.
    const ConsoleVector P = vec_add_flushed(record.position, vec_scale_flushed(record.direction, f));
    slot.view = shadow_look_at(P, vec_negate_flushed(record.direction));
    ProjectorFrame frame = projector_frame(projector_parameters(half, s, far, 0.0f));
    // The inverse of the 3.5 applied to the texture scale, the same widening that
    // project_shadow_casters does with its own factors.
    constexpr float kTwoSevenths = 0.2857143f;
    frame.matrix[0] = mul_flush_denormal(frame.matrix[0], kTwoSevenths);
    frame.matrix[5] = mul_flush_denormal(frame.matrix[5], kTwoSevenths);
    frame.scale[0] = mul_flush_denormal(frame.scale[0], 3.5f);
    frame.scale[1] = mul_flush_denormal(frame.scale[1], 3.5f);
    slot.clip = projector_clip(slot.view, frame.matrix);
    slot.cone = half;
    slot.type = ShadowSlot::kBlood;
    slot.tag = record.tag;
    slot.texture_scale = frame.scale;
    slot.texture_offset = frame.offset;
    slot.direction = vec_negate_flushed(record.direction);
    append_shadow_slot(result, slot);
    ++result.projector_count;
    return true;
}

}  // namespace tovik
