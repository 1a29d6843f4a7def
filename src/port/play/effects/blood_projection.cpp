/*
 * Answers what the decal code asks about the owner of a blood record, and adds the blood to a
 * frame's shadow data. The number range of an owner identifier picks the source of its hidden
 * state, transform, flags and receiver instance. A blood ray goes the other way and turns a
 * collision hit into an identifier that those lookups accept. The frame pass lends its frame to
 * the owner world, gathers the blood entries under the hidden test, and tries to add a projector
 * slot for each. When the pass ends the frame is taken back, and known owners then count as
 * hidden.
 */
#include "blood_projection.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "host_slot.h"
#include "ni_event_world.h"
#include "shadow_scene.h"
#include "shadow_vector.h"
#include "world_los.h"
#include "zone_tracker.h"

namespace tovik {

namespace {

[[noreturn]] void blood_error(const std::string& text) {
    throw std::runtime_error(text);
}

std::string id_text(std::uint64_t id) {
    return std::to_string(id);
}

// k when `owner` is base + k with k below `count`.
std::optional<std::uint64_t> owner_index(std::uint64_t owner, std::uint64_t base,
                                         std::size_t count) {
    // Testing the lower bound first keeps the unsigned subtraction from wrapping. With base
    // 0xc8000000 and count 5, 0xc8000002 gives 2 and 0xc8000005 gives none.
    if (owner < base || owner - base >= count) return std::nullopt;
    return owner - base;
}

// Actor identifiers start at 1, so 0 never names an actor and actor n uses entry n - 1.
bool is_actor(const BloodOwnerWorld& world, std::uint64_t owner) {
    return owner >= 1 && owner <= world.actor_zone_keys.size();
}

[[noreturn]] void not_hosted_owner(std::uint64_t owner) {
    blood_error("002792f0: blood record object " + id_text(owner) + " is not a hosted owner");
}

// The frame's receiver record of an instance; none when there is no frame
// or the frame holds no such record.
const ShadowReceiver* frame_receiver(const BloodOwnerWorld& world, std::uint64_t instance) {
    if (world.frame == nullptr || instance >= world.frame->input.receivers.size()) return nullptr;
    return &world.frame->input.receivers[instance];
}

// A missing receiver, a missing frame and an instance beyond the frame's list all count as hidden,
// so the cull can reject such blood before the projection needs a receiver.
bool instance_hidden(const BloodOwnerWorld& world, const BloodReceiverRef& ref) {
    if (ref.present == 0) return true;
    const ShadowReceiver* r = frame_receiver(world, ref.instance);
    return r == nullptr || r->hidden != 0;
}

// Element [r][c] goes to index 4r + c, so row 3, column 1 lands at 13.
ConsoleMatrix from_rows(const ZhMatrix& m) {
    ConsoleMatrix out{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[static_cast<std::size_t>(r * 4 + c)] = m[r][c];
    return out;
}

// `k` must already be a valid GOB index. A missing node or transform raises before the callback is
// asked, so a moving GOB needs both as well. An empty answer from the callback falls back to the
// stored matrix.
ConsoleMatrix gob_node_matrix(const BloodOwnerWorld& world, std::uint64_t k, std::string_view routine,
                              std::string_view missing_node) {
    const BloodGob& gob = world.gobs[k];
    const std::string number = id_text(k);
    if (!gob.has_model_node)
        blood_error(std::string(routine) + ": " + std::string(missing_node) + number +
                    " without a model node");
    if (!gob.node_has_transform)
        blood_error(std::string(routine) + ": GOB " + number + "'s model has no transform");
    if (world.moved_node) {
        if (const std::optional<ConsoleMatrix> moved = world.moved_node(k)) return *moved;
    }
    return gob.node_matrix;
}

// Dereferences `zones`, so callers check it for null first.
bool zone_active(const BloodOwnerWorld& world, std::uint32_t key) {
    return ZoneTracker::is_active(*world.zones, key);
}

// An actor's or GOB's bytes: the script host's zone value and the zone's activity.
std::array<std::uint8_t, 3> scripted_zone_flags(const BloodOwnerWorld& world, std::uint32_t key,
                                                const std::string& missing) {
    if (!world.script_zone_value || world.zones == nullptr) blood_error(missing);
    return {world.script_zone_value(key),
            static_cast<std::uint8_t>(zone_active(world, key) ? 1 : 0), 0};
}

// The receiver instance a blood record's owner projects onto.
std::uint64_t receiving_instance(const BloodOwnerWorld& world, std::uint64_t owner) {
    // The instance comes straight from the identifier, so the frame's receivers must begin with
    // the actors in identifier order: owner 3 gives instance 2.
    if (is_actor(world, owner)) return owner - 1;
    if (const auto k = owner_index(owner, kBloodGobBase, world.gobs.size())) {
        const BloodReceiverRef& ref = world.gobs[*k].receiver;
        if (ref.present == 0)
            blood_error("002792f0: blood on GOB " + id_text(*k) + " without a model sub-instance");
        return ref.instance;
    }
    if (const auto k = owner_index(owner, kBloodNieAssetBase, world.nies.size())) {
        const BloodReceiverRef& ref = world.nies[*k].receiver;
        if (ref.present == 0)
            blood_error("002792f0: blood on NIE " + world.nies[*k].name +
                        " without an asset instance");
        return ref.instance;
    }
    not_hosted_owner(owner);
}

void print_vector3(std::ostream& out, const ConsoleVector& v) {
    out << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
}

// The first blood on a GOB is reported once, with where it landed and, on a
// posed receiver, how its basis turns the slot's facing.
void report_gob_blood(std::ostream& log, const BloodGob& gob, std::uint64_t owner,
                      std::uint64_t frame_number, std::uint64_t instance,
                      const ReceiverEntry& entry, const BloodProjectorRecord& record,
                      const ShadowReceiver& receiver, const ShadowSlot& slot) {
    const float s = record.size;
    // This is s + 2s, so for a record of size 4 the log places the projector 12 times the
    // direction away from the record's position.
    const float f = add_flush_denormal(s, mul_flush_denormal(2.0f, s));
    const ConsoleVector projector =
        vec_add_flushed(record.position, vec_scale_flushed(record.direction, f));
    log << "Blood projector on GOB " << owner << " (" << gob.name << ", kind " << gob.kind
        << ") at frame " << frame_number << ": receiver instance " << instance
        << ", record centre ";
    print_vector3(log, entry.centre);
    log << ", " << entry.slots.size() << " slot(s), projector at ";
    print_vector3(log, projector);
    log << " size " << s;
    if (receiver.has_transform != 0) {
        const ConsoleMatrix& m = receiver.transform;
        log << ", basis x ";
        print_vector3(log, {m[0], m[1], m[2], 0.0f});
        log << " y ";
        print_vector3(log, {m[4], m[5], m[6], 0.0f});
        log << " z ";
        print_vector3(log, {m[8], m[9], m[10], 0.0f});
        log << ", slot facing ";
        print_vector3(log, slot.direction);
        log << " -> posed-normal facing ";
        print_vector3(log, turn_by_rotation(m, slot.direction));
    }
    log << "\n";
}

}  // namespace

// Without a frame a known owner reads as hidden, but an identifier outside the actor, GOB and NIE
// asset ranges raises. Object handles (0xb0000000 + k) raise here too, so blood on a GOB must
// carry its 0xd0000000 + k form.
bool blood_owner_hidden(const BloodOwnerWorld& world, std::uint64_t owner) {
    if (is_actor(world, owner)) {
        const ShadowReceiver* r = frame_receiver(world, owner - 1);
        return r == nullptr || r->hidden != 0;
    }
    if (const auto k = owner_index(owner, kBloodGobBase, world.gobs.size()))
        return instance_hidden(world, world.gobs[*k].receiver);
    if (const auto k = owner_index(owner, kBloodNieAssetBase, world.nies.size()))
        return instance_hidden(world, world.nies[*k].receiver);
    not_hosted_owner(owner);
}

std::optional<std::uint64_t> object_handle_gob(const BloodOwnerWorld& world, std::uint64_t owner,
                                               std::string_view routine) {
    // The bound is the number just below the first object handle. With 4 GOBs, 0xb0000003 gives 3
    // and 0xb0000004 raises.
    if (owner <= 0xafffffffu) return std::nullopt;
    if (const auto k = owner_index(owner, kBloodObjectHandleBase, world.gobs.size())) return k;
    blood_error(std::string(routine) + ": decal on object handle " + id_text(owner) +
                " (its +50 node is not hosted)");
}

// None means there is no matrix to offer, as for an actor or for an NIE asset whose world matrix
// is not given. The GOB identifier and the object handle of one GOB lead to the same matrix; only
// the wording of an error differs.
std::optional<ConsoleMatrix> blood_owner_transform(const BloodOwnerWorld& world,
                                                   std::uint64_t owner) {
    if (const auto k = owner_index(owner, kBloodNieAssetBase, world.nies.size())) {
        if (world.ni_world == nullptr)
            blood_error("0027a370: blood on an NIE asset without the NIE world");
        const std::optional<ZhMatrix> m = world.ni_world->asset_world(world.nies[*k].object);
        if (!m) return std::nullopt;
        return from_rows(*m);
    }
    if (const auto k = owner_index(owner, kBloodGobBase, world.gobs.size()))
        return gob_node_matrix(world, *k, "0027a370", "blood on GOB ");
    // The upper bound keeps NIE asset and GOB identifiers past the end of their lists out of the
    // handle lookup, which would raise; they give none instead.
    if (owner >= kBloodObjectHandleBase && owner < kBloodNieAssetBase) {
        const std::optional<std::uint64_t> k = object_handle_gob(world, owner, "0027a570");
        if (!k) return std::nullopt;
        return gob_node_matrix(world, *k, "0027a570", "decal on GOB ");
    }
    return std::nullopt;
}

// One GOB answers differently by the identifier used: 0xd0000002 gives its zone's activity in both
// bytes, while the handle 0xb0000002 gives the script host's value and then the activity, as for
// an actor. An NIE asset gives its presence twice.
std::array<std::uint8_t, 3> blood_owner_flags(const BloodOwnerWorld& world, std::uint64_t owner) {
    if (const auto k = owner_index(owner, kBloodNieAssetBase, world.nies.size())) {
        if (world.ni_world == nullptr)
            blood_error("00279630: an NIE asset's +2c / +2d without the NIE world");
        const std::uint8_t on = world.ni_world->present(world.nies[*k].object) ? 1 : 0;
        return {on, on, 0};
    }
    if (const auto k = owner_index(owner, kBloodGobBase, world.gobs.size())) {
        if (world.zones == nullptr)
            blood_error("00279630: a GOB part's +2c / +2d without the zone tracker");
        const std::uint8_t on = zone_active(world, world.gobs[*k].zone_key) ? 1 : 0;
        return {on, on, 0};
    }
    if (is_actor(world, owner))
        return scripted_zone_flags(
            world, world.actor_zone_keys[owner - 1],
            "00279630: a blood owner's +2c / +2d without the script host and zone tracker");
    // Tried last because it raises for an unknown identifier above the handle range's start. A low
    // identifier that is no actor comes back empty and is reported as terrain.
    const std::optional<std::uint64_t> k = object_handle_gob(world, owner, "00279630");
    if (!k)
        blood_error("00279630: a decal under terrain object " + id_text(owner) + " (its +50 is 0)");
    return scripted_zone_flags(
        world, world.gobs[*k].zone_key,
        "00279630: a GOB's +2c / +2d without the script host and zone tracker");
}

std::optional<BloodTraceHit> blood_trace(const BloodOwnerWorld& world, const ConsoleVector& from,
                                         const ConsoleVector& to) {
    if (world.collision == nullptr)
        blood_error("002797c0: a blood probe without the collision world");
    WorldLosQuery query;
    query.from = from;
    // The query takes a start and a displacement, so the end point is made relative to the start.
    for (int c = 0; c < 4; ++c) query.delta[c] = sub_flush_denormal(to[c], from[c]);
    query.required_material = 0;
    query.excluded_material = 4;
    const WorldLosHit hit = world_los_query(*world.collision, query);
    if (hit.hit == 0) return std::nullopt;
    BloodTraceHit out;
    out.point = hit.point;
    out.normal = hit.normal;
    const std::uint64_t handle = hit.source.geometry;
    const std::uint64_t owner = host_slot(world.collision->geometry_owner, "NpcLosWorld",
                                          "geometry_owner", 0x002797c0u)(handle);
    // Owner 0 leaves only the geometry handle to tell terrain from an actor. Neither gets a decal
    // owner.
    if (owner == 0) {
        // Terrain first: its handles would otherwise pass for actors'.
        if (world.terrain && world.terrain(handle)) {
            out.kind = 0;
            out.value = handle;
            return out;
        }
        if (!is_actor(world, handle))
            blood_error("002797c0: blood probe hit COL " + id_text(handle) +
                        " without a hosted owner");
        out.kind = 1;
        out.value = handle;
        return out;
    }
    if (owner >= kBloodNieRecordBase && owner < kBloodObjectHandleBase) {
        const std::uint64_t k = owner - kBloodNieRecordBase;
        if (world.ni_world == nullptr)
            blood_error("002797c0: blood probe hit NIE record " + id_text(k) +
                        " without the NIE world");
        out.kind = 16;
        out.value = owner;
        // The record number may lie past the NIE list. Such a hit is still returned as kind 16,
        // but without a decal owner.
        if (k < world.nies.size()) {
            const BloodNie& nie = world.nies[k];
            const std::uint32_t kind = world.ni_world->kind(nie.object);
            if ((kind == 1 || kind == 3 || kind == 6) && world.ni_world->model_active(nie.object)) {
                // Decals belong to the asset instance, not to the collision record, so the index
                // is kept and the base swapped: 0xa0000003 becomes 0xc8000003. For other kinds, or
                // an inactive model, the decal owner stays 0.
                out.decal_owner = owner + (kBloodNieAssetBase - kBloodNieRecordBase);
                out.owner_byte = nie.present_byte;
            }
        }
        return out;
    }
    if (const auto k = owner_index(owner, kBloodObjectHandleBase, world.gobs.size())) {
        out.kind = 15;
        out.value = owner;
        // The same swap for a GOB: handle 0xb0000002 is recorded as 0xd0000002, the form the
        // projection can resolve, while `value` keeps the handle.
        out.decal_owner = owner + (kBloodGobBase - kBloodObjectHandleBase);
        out.owner_byte = world.gobs[*k].table_byte;
        return out;
    }
    blood_error("002797c0: blood probe hit object " + id_text(owner) + " (not a hosted GOB)");
}

// The callbacks hold `world` by reference and read it at each call, so it must outlive the host
// and later changes to it take effect.
DecalObjectHost blood_owner_host(const BloodOwnerWorld& world) {
    DecalObjectHost host;
    host.transform = [&world](std::uint64_t owner) {
        DecalObjectTransform t;
        if (const std::optional<ConsoleMatrix> m = blood_owner_transform(world, owner)) {
            t.matrix = *m;
            t.valid = true;
        }
        return t;
    };
    host.state = [&world](std::uint64_t owner) { return blood_owner_flags(world, owner); };
    return host;
}

BloodRayCaster blood_ray_caster(const BloodOwnerWorld& world) {
    // The second argument is a displacement, whereas the trace wants an end point. This closure
    // also refers to `world`, which must outlive it.
    return [&world](const ConsoleVector& from, const ConsoleVector& along) {
        ConsoleVector to{};
        for (int c = 0; c < 4; ++c) to[c] = add_flush_denormal(from[c], along[c]);
        BloodRayHit out;
        const std::optional<BloodTraceHit> hit = blood_trace(world, from, to);
        if (!hit) return out;
        out.hit = true;
        out.normal = hit->normal;
        out.kind = static_cast<std::int32_t>(hit->kind);
        out.first_object = hit->value;
        out.second_object = hit->decal_owner;
        // Decal owner 0 stands for none, so terrain and actor hits report no second object.
        out.second_present = hit->decal_owner != 0;
        out.second_flag = hit->owner_byte != 0;
        return out;
    };
}

void project_blood_decals(BloodProjectionContext& context, ShadowSceneFrame& frame) {
    if (context.world == nullptr || context.decals == nullptr || context.stats == nullptr)
        throw std::logic_error(
            "project_blood_decals: the blood projection has no owner world, decal lists or "
            "statistics");
    BloodOwnerWorld& world = *context.world;
    // The owners' hidden flags come from this frame's receivers while it is
    // being built, and from no stale frame afterwards.
    world.frame = &frame;
    // A destructor does the clearing because the errors raised below leave the function early; the
    // world would otherwise keep a pointer to a frame that may be gone.
    struct FrameRelease {
        BloodOwnerWorld& world;
        ~FrameRelease() { world.frame = nullptr; }
    } release{world};
    const DecalObjectHost host = blood_owner_host(world);
    const BloodDecalCull cull = [&world](std::uint64_t owner, std::int32_t) {
        return blood_owner_hidden(world, owner);
    };
    const std::vector<BloodDecalEntry> entries =
        make_blood_decal(context.decals->blood, host, cull, host);
    // Clamped before the cast, since a negative count such as -1 would become a huge unsigned
    // limit.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::max(context.decals->blood.count, 0));
    const BloodFogLookup fog = [&frame](const BloodProjectorRecord& r) {
        return shadow_fog_terms(frame, r.position);
    };
    BloodProjectionStats& stats = *context.stats;
    for (const BloodDecalEntry& e : entries) {
        const std::uint64_t instance = receiving_instance(world, e.object);
        // Instances come from identifiers or from level records, not from this frame, so their
        // range is checked here before the unchecked indexing below.
        if (instance >= frame.input.receivers.size())
            blood_error("002792f0: blood on receiver instance " + id_text(instance) +
                        " outside the frame's " + id_text(frame.input.receivers.size()) +
                        " receivers");
        BloodProjectorRecord record;
        record.position = e.position;
        record.direction = e.normal;
        record.size = e.half_size;
        record.strength_factor = e.alpha;
        record.tag = static_cast<std::int16_t>(e.slot);
        if (!add_blood_projector(frame.shadows, limit, frame.input.receivers[instance], instance,
                                 record, fog)) {
            // A refused projector is only counted, and the remaining entries still get their turn.
            ++stats.failed;
            continue;
        }
        // The slot just added is taken to be the last one, so this must follow a successful add
        // with no other slot appended in between.
        ShadowSlot& slot = frame.shadows.slots.back();
        // A strength of 0.5 gives an offset of 64.
        slot.texture_offset[2] = mul_flush_denormal(slot.strength, 128.0f);
        ++stats.projections;
        if (owner_index(e.object, kBloodNieAssetBase, world.nies.size())) ++stats.on_nie;
        if (const auto k = owner_index(e.object, kBloodGobBase, world.gobs.size())) {
            ++stats.on_gob;
            // The insert runs before the log is tested, so a GOB counts as reported even when
            // there is no log, and a log attached later does not mention it.
            if (stats.reported_gobs.insert(e.object).second && context.log != nullptr) {
                for (const ReceiverEntry& entry : frame.shadows.receivers)
                    if (entry.receiver == instance) {
                        report_gob_blood(*context.log, world.gobs[*k], e.object,
                                         context.frame_number, instance, entry, record,
                                         frame.input.receivers[instance], slot);
                        break;
                    }
            }
        }
    }
}

}  // namespace tovik
