/*
 * Keeps the effect objects in a map by ID, beside an ordered update list and a queue of pending
 * unregistrations. A fire light and an authored zone enter the update list as they are made, while
 * a fire effect is only stored and waits for register_object. Unregistering clears a flag and
 * queues the ID; drop_unregistered later takes it out of the list. Releasing marks an object but
 * leaves it in the map, so find still returns it while live throws.
 */
#include "effect_objects.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "burning_arithmetic.h"

namespace tovik {

namespace {

[[noreturn]] void effect_objects_fail(const std::string& message) {
    throw std::runtime_error("Combat throws: " + message);
}

// The log's argument fields are integers, so a float is stored by its bit pattern: 1.0f becomes
// 0x3F800000. Nothing is rounded, and logged calls can be compared exactly.
std::int32_t float_bits(float value) {
    return std::bit_cast<std::int32_t>(value);
}

}  // namespace

// These counts must equal the sizes of the tables in fire_effect.cpp. fire_descriptor_record
// checks its index against this number alone, so a larger count here would let it read past the
// end of a table.
std::uint32_t fire_descriptor_records(std::uint32_t descriptor) {
    switch (descriptor) {
    case kFlamesDescriptor: return 10;
    case kSmokeDescriptor: return 1;
    case kShockDescriptor: return 13;
    default:
        throw std::runtime_error("Actor burning: descriptor " + std::to_string(descriptor) +
                                 " is not one of 0049d600 / 0049d730 / 0049d760");
    }
}

// Turns two corners into a center and half extents: 2 and 10 on one axis give center 6 and half
// extent 4. On every axis q must lie above p, since update_fire_zone tests a distance against the
// half extent and no distance is below a negative or zero one.
FireZone make_fir_zone(std::uint32_t key, const CombatPoint& p, const CombatPoint& q,
                       float rate_seconds) {
    FireZone zone;
    zone.damage_rate = zh_tenths(rate_seconds);
    for (std::size_t i = 0; i < 3; ++i) {
        zone.center[i] = burning_checked((p[i] + q[i]) * 0.5f);
        zone.half_extents[i] = burning_checked((q[i] - p[i]) * 0.5f);
    }
    zone.active = 1;
    zone.key = key;
    return zone;
}

void set_fire_zone_active(FireZone& zone, std::uint8_t value) {
    zone.active = value;
}

// The store keeps a second flag, EffectObject::on, which this does not touch. A zero value leaves
// following as it was.
void set_fire_zone_on(FireZone& zone, std::uint8_t value) {
    zone.on = value;
    if (value != 0) zone.following = 0;
}

// Both checks come before the map is indexed, because indexing inserts; a refused zone leaves the
// store unchanged. The upper bound keeps authored keys apart from the IDs that add hands out. The
// object holds a copy, so later changes to the caller's zone do not reach it.
void EffectObjectStore::register_fir_zone(const FireZone& zone) {
    if (zone.key == 0 || objects_.contains(zone.key))
        effect_objects_fail("FIR: zone " + std::to_string(zone.key) +
                            " is already an object of the world");
    if (zone.key >= kFirstEffectObject)
        effect_objects_fail("FIR: zone key " + std::to_string(zone.key) +
                            " collides with the session's effect object keys");
    EffectObject& object = objects_[zone.key];
    object.id = zone.key;
    object.registered = 1;
    object.on = zone.on != 0 ? 1 : 0;
    object.fire_zone = zone;
    object.authored = 1;
    update_list_.push_back(zone.key);
}

// The reference stays good while other objects are added, since std::map does not move its
// elements and nothing here erases them.
EffectObject& EffectObjectStore::live(std::uint32_t id) {
    const auto found = objects_.find(id);
    if (found == objects_.end() || found->second.released != 0)
        effect_objects_fail("00185d40 on an effect object that does not exist");
    return found->second;
}

EffectObject& EffectObjectStore::find(std::uint32_t id) {
    const auto found = objects_.find(id);
    if (found == objects_.end())
        effect_objects_fail("object " + std::to_string(id) + " is not an effect object");
    return found->second;
}

const EffectObject* EffectObjectStore::find_if(std::uint32_t id) const {
    const auto found = objects_.find(id);
    return found == objects_.end() ? nullptr : &found->second;
}

// The ID is its own key, so the lookup serves only to reject unknown IDs. A released object still
// passes.
std::uint32_t EffectObjectStore::object_key(std::uint32_t id) const {
    if (find_if(id) == nullptr)
        effect_objects_fail("00185d40 reads +c of an object that is not an effect object");
    return id;
}

// IDs only count up and are not handed out again after a release: 0xE00001, then 0xE00002. The new
// object starts unregistered and switched off.
std::uint32_t EffectObjectStore::add(std::uint64_t owner) {
    const std::uint32_t id = next_++;
    EffectObject& object = objects_[id];
    object.id = id;
    object.owner = owner;
    return id;
}

std::uint32_t EffectObjectStore::create_fire_effect(std::uint64_t actor,
                                                    std::uint64_t owner_handle,
                                                    std::uint32_t descriptor, std::uint32_t count,
                                                    float level, std::vector<EffectCall>& log) {
    // Checked before add, so a refused request uses up no ID and logs nothing. A smaller count is
    // fine: 4 flame states use the first 4 records.
    if (count > fire_descriptor_records(descriptor))
        effect_objects_fail("more states than the descriptor's records");
    const std::uint32_t id = add(actor);
    FireEffect effect;
    effect.owner_handle = owner_handle;
    effect.descriptor = descriptor;
    // Emitter handle 0 makes update_fire_effect create the particle emitter on its first frame.
    effect.emitters.assign(count, FireEmitterState{0, level, {}});
    objects_[id].fire_effect = std::move(effect);
    log.push_back({actor, "create", id, static_cast<std::int32_t>(descriptor),
                   static_cast<std::int32_t>(count), float_bits(level), 0});
    return id;
}

std::uint32_t EffectObjectStore::create_fire_light(std::uint64_t actor, std::uint64_t owner_handle,
                                                   std::int32_t owner_object_id,
                                                   float half_extent, float seconds,
                                                   std::vector<EffectCall>& log) {
    // The center stays at the origin until update_fire_zone copies the owner's position into it.
    // The zone's own key stays 0, as the object is found by its ID.
    FireZone zone;
    zone.owner_handle = owner_handle;
    zone.owner_object_id = owner_object_id;
    zone.damage_rate = zh_tenths(seconds);
    zone.half_extents = {half_extent, half_extent, half_extent, 0.0f};
    zone.active = 1;
    zone.on = 1;
    const std::uint32_t id = add(actor);
    EffectObject& object = objects_[id];
    object.fire_zone = zone;
    object.registered = 1;
    object.on = 1;
    update_list_.push_back(id);
    log.push_back({actor, "light", id, 0, 0, float_bits(half_extent), float_bits(seconds)});
    return id;
}

// ID 0 stands for no object: the call is logged and nothing else happens. Any other ID is appended
// without a search for an earlier entry, so registering twice lists the object twice.
void EffectObjectStore::register_object(std::uint64_t actor, std::uint32_t id,
                                        std::vector<EffectCall>& log) {
    if (id != 0) {
        live(id).registered = 1;
        update_list_.push_back(id);
    }
    log.push_back({actor, "register", id, 0, 0, 0, 0});
}

// The ID stays in the update list for now, so a caller walking that list can unregister objects
// without disturbing the walk. Unlike register_object, this throws on ID 0.
void EffectObjectStore::unregister_object(std::uint64_t actor, std::uint32_t id,
                                          std::vector<EffectCall>& log) {
    live(id).registered = 0;
    pending_.push_back(static_cast<std::int32_t>(id));
    log.push_back({actor, "unregister", id, 0, 0, 0, 0});
}

void EffectObjectStore::switch_object(std::uint64_t actor, std::uint32_t id, bool on,
                                      std::vector<EffectCall>& log) {
    live(id).on = on ? 1 : 0;
    log.push_back({actor, on ? "on" : "off", id, 0, 0, 0, 0});
}

// With a list of 5, 7, 5, 9 and 5 pending, 7 and 9 remain. The queue is emptied afterwards, or an
// ID registered again later would be dropped by the next call.
void EffectObjectStore::drop_unregistered() {
    std::erase_if(update_list_, [this](std::uint32_t id) {
        return std::find(pending_.begin(), pending_.end(), static_cast<std::int32_t>(id)) !=
               pending_.end();
    });
    pending_.clear();
}

// Unregister before releasing: unregister_object goes through live, which throws once the mark is
// set, as a second release does. The registered and on flags and the update list are left alone
// here.
void EffectObjectStore::release_object(std::uint64_t actor, std::uint32_t id, std::int32_t a,
                                       std::vector<EffectCall>& log) {
    live(id).released = 1;
    log.push_back({actor, "release", id, 0, 0, a, 0});
}

}  // namespace tovik
