#pragma once
// The effect objects the combat throws keep by object ID: the flames, smoke
// and shock sparks an actor's effect slots show (a fire effect), the moving
// fire zone of a burning actor (its fire light), and the fire zones the
// level authors. Run-time objects take IDs from 0xe00001 upward; objects are
// never erased during a level. Every operation logs an EffectCall with the
// actor index of the one who asked.
//
// Error texts (std::runtime_error), each starting "Combat throws: ":
//   "00185d40 on an effect object that does not exist"
//   "object {ID} is not an effect object"
//   "00185d40 reads +c of an object that is not an effect object"
//   "more states than the descriptor's records"
//   "FIR: zone {key} is already an object of the world"
//   "FIR: zone key {key} collides with the session's effect object keys"
// and "Actor burning: descriptor {address} is not one of 0049d600 / 0049d730
// / 0049d760".

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bullet_records.h"

namespace tovik {

inline constexpr std::uint32_t kFirstEffectObject = 0xE00001;

// The descriptor tables of the flames (0049d600), the smoke (0049d730) and
// the shock sparks (0049d760).
inline constexpr std::uint32_t kFlamesDescriptor = 0x49D600;
inline constexpr std::uint32_t kSmokeDescriptor = 0x49D730;
inline constexpr std::uint32_t kShockDescriptor = 0x49D760;
// The record count of a descriptor table; another address raises.
std::uint32_t fire_descriptor_records(std::uint32_t descriptor);

struct FireEmitterState {
    std::uint32_t emitter = 0;  // 0: none
    float level = 0.0f;
    CombatPoint position{};
    friend bool operator==(const FireEmitterState&, const FireEmitterState&) = default;
};

struct FireEffect {
    std::uint64_t owner_handle = 0;
    std::uint32_t descriptor = 0;
    std::vector<FireEmitterState> emitters;
    float intensity = 0.01f;
    friend bool operator==(const FireEffect&, const FireEffect&) = default;
};

struct FireZone {
    std::uint64_t owner_handle = 0;       // 0: none
    std::int32_t owner_object_id = -1;    // -1: none
    std::int32_t damage_rate = 0;         // per second
    CombatPoint center{};
    CombatPoint half_extents{};
    std::uint8_t active = 0;
    std::uint8_t on = 0;
    std::uint8_t following = 0;
    std::uint32_t key = 0;
    friend bool operator==(const FireZone&, const FireZone&) = default;
};

struct EffectObject {
    std::uint32_t id = 0;
    std::uint8_t registered = 0;
    std::uint8_t on = 0;
    std::uint8_t released = 0;
    std::uint64_t owner = 0;  // actor index
    std::optional<FireEffect> fire_effect;
    std::optional<FireZone> fire_zone;
    std::uint8_t authored = 0;
};

// One operation on an effect object or a sound request of an actor's effects
// ("create", "light", "register", "unregister", "on", "off", "release",
// "stop_sound:<name>", ...).
struct EffectCall {
    std::uint64_t actor = 0;
    std::string text;
    std::uint32_t object_id = 0;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    friend bool operator==(const EffectCall&, const EffectCall&) = default;
};

// A population fire zone (FIR record) between the corners p and q: switched
// off until the play session switches it on.
FireZone make_fir_zone(std::uint32_t key, const CombatPoint& p, const CombatPoint& q,
                       float rate_seconds);
void set_fire_zone_active(FireZone& zone, std::uint8_t value);
// A nonzero value also clears the byte after it.
void set_fire_zone_on(FireZone& zone, std::uint8_t value);

// A particle emitter a fire effect placed, mirrored into the particle world
// through its handle (0: none).
struct FireEmitter {
    std::uint64_t owner = 0;   // actor index
    std::uint64_t object = 0;  // effect object ID
    std::string name;
    CombatMatrix matrix{};
    float scale = 0.0f;
    CombatPoint motion{};
    float strength = 0.0f;
    float level = 0.0f;
    std::uint8_t fading = 0;
    std::uint64_t particle = 0;
};

// "create", "destroy" or "fade" of an emitter.
struct EmitterCall {
    std::uint64_t owner = 0;
    std::string text;
    std::uint32_t emitter = 0;
    std::string name;
    friend bool operator==(const EmitterCall&, const EmitterCall&) = default;
};

class EffectObjectStore {
public:
    // An object that exists and is not released.
    EffectObject& live(std::uint32_t id);
    // An object that exists.
    EffectObject& find(std::uint32_t id);
    const EffectObject* find_if(std::uint32_t id) const;
    std::uint32_t object_key(std::uint32_t id) const;

    std::uint32_t create_fire_effect(std::uint64_t actor, std::uint64_t owner_handle,
                                     std::uint32_t descriptor, std::uint32_t count, float level,
                                     std::vector<EffectCall>& log);
    std::uint32_t create_fire_light(std::uint64_t actor, std::uint64_t owner_handle,
                                    std::int32_t owner_object_id, float half_extent, float seconds,
                                    std::vector<EffectCall>& log);
    void register_object(std::uint64_t actor, std::uint32_t id, std::vector<EffectCall>& log);
    void unregister_object(std::uint64_t actor, std::uint32_t id, std::vector<EffectCall>& log);
    void switch_object(std::uint64_t actor, std::uint32_t id, bool on,
                       std::vector<EffectCall>& log);
    void release_object(std::uint64_t actor, std::uint32_t id, std::int32_t a,
                        std::vector<EffectCall>& log);

    // An authored fire zone under its population key (1..0xe00000).
    void register_fir_zone(const FireZone& zone);

    const std::map<std::uint32_t, EffectObject>& objects() const { return objects_; }
    const std::vector<std::uint32_t>& update_list() const { return update_list_; }
    const std::vector<std::int32_t>& pending_unregistrations() const { return pending_; }
    // Removes every unregistered ID from the update list, all its
    // occurrences, keeping the order of the rest.
    void drop_unregistered();

private:
    std::uint32_t add(std::uint64_t owner);

    std::map<std::uint32_t, EffectObject> objects_;
    std::uint32_t next_ = kFirstEffectObject;
    std::vector<std::uint32_t> update_list_;
    std::vector<std::int32_t> pending_;
};

}  // namespace tovik
