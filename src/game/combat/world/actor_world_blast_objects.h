#pragma once
// What a blast can hurt in a level: the actors of the actor world, objects
// registered at construction and the host objects (event objects and the
// other world objects whose health lives outside the actor world, reached
// through the BlastHostObjects callbacks). It also names the cause of a
// blast and lands a delivered hit: actors take it through their damage
// routine, host objects lose health and produce damage messages for their
// script and for the network. Both outcomes wait in lists that the world
// message router takes once a frame.
//
// Error texts (std::runtime_error), each starting "Blast world: ":
//   "one object ID per actor"
//   "append one object ID right after the world appends its actor"
//   "the object registry 00571748 holds <name>, whose health +40 and damage
//    class are not hosted"
//   "host objects without their +40 / +2d / +e4 services"
//   "host objects without the +40 setter"
//   "host objects without their +40 services"
//   "003cc820 of a null object", "003cc820 of a removed actor GOBJ",
//   "003cc820 of an object the world does not know"
//   "blast damage on an object that is neither an actor nor a host object
//    (its +100 is not hosted)"
//   "a blast source that is neither an actor nor a script object"
//   "003ccb00 on an object that is not a host object"
//   "the actor record lookup returned an index outside the world"
//   "a script source must be a distinct non-actor object"
//   "the script object <ID> (003cc820) is not hosted"
//   "a host source must be a distinct non-actor object"
//   "the host source <key> changed its handle"
//   "two host sources share one handle"
// A hit on an actor may also raise "Explosion damage: call for another
// victim" or "Explosion damage: negative type byte"; the host damage rule
// raises the "Object damage: " texts of its arithmetic.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actor_health.h"
#include "explosion.h"

namespace tovik {

class ActorWorld;

struct BlastHostObject {
    std::uint64_t handle = 0;
    std::int32_t object_id = 0;
    friend bool operator==(const BlastHostObject&, const BlastHostObject&) = default;
};

// The host objects and their services, each by the object's position in the list.
struct BlastHostObjects {
    std::vector<BlastHostObject> objects;
    std::function<float(std::uint64_t)> health;                 // +40
    std::function<void(std::uint64_t, float)> set_health;       // +40 written
    std::function<bool(std::uint64_t)> present;                 // +2d
    std::function<bool(std::uint64_t)> enabled;                 // empty: every one is
    std::function<BlastVector(std::uint64_t)> position;         // +e4
};

struct RegisteredBlastObject {
    BlastObject object;
    bool hosted = false;  // its health and damage class are served
    std::string name;
};

struct ObjectDamageMessage {
    std::int32_t amount = 0;
    std::uint64_t source = 0;
    std::uint8_t kind = 0;
    std::uint8_t blast = 0;
    friend bool operator==(const ObjectDamageMessage&, const ObjectDamageMessage&) = default;
};

struct HostDamageOutcome {
    std::optional<ObjectDamageMessage> local_message;    // for the object's own script
    std::optional<ObjectDamageMessage> network_message;  // for the network
    std::uint8_t msg_2e = 1;
    bool destroyed = false;    // this hit took the health to zero
    bool zero_health = false;  // the health truncates to 0 after the hit
    friend bool operator==(const HostDamageOutcome&, const HostDamageOutcome&) = default;
};

struct ActorBlastDamage {
    std::uint64_t actor = 0;
    BlastHit hit;
    ActorDamageResult result;
};

struct HostObjectDamage {
    std::uint64_t host = 0;
    BlastHit hit;
    float health = 0.0f;  // after the hit
    HostDamageOutcome outcome;
};

struct BlastObjectsSetup {
    std::vector<std::int32_t> object_ids;  // one per actor slot
    std::vector<RegisteredBlastObject> registered;
    BlastHostObjects hosts;
    std::function<std::optional<BlastSource>(std::uint32_t)> script_source;
    std::function<std::optional<std::uint64_t>(std::uint32_t)> actor_record;
};

// The host damage rule: `hp` is the object's health, changed in place. The
// networked variant is taken when `networked` holds a host-role flag.
HostDamageOutcome host_damage_rule(float& hp, const BlastHit& hit,
                                   std::optional<bool> networked_host_role, std::uint8_t extra);

class ActorWorldBlastObjects final : public BlastObjects {
public:
    ActorWorldBlastObjects(ActorWorld& world, BlastObjectsSetup setup);

    std::vector<BlastObject> registry() override;
    bool is_live(const ObjectWeakHandle& who) override;
    void apply_hit(const BlastHit& hit) override;
    BlastSource lookup_object(std::uint64_t handle) override;

    void append_object_id(std::int32_t object_id);
    std::optional<std::uint64_t> index_of(std::uint64_t handle) const;
    std::optional<std::int32_t> object_id_of(std::uint64_t handle) const;
    // The host object at a position of the host list (a damage record's host index).
    const BlastHostObject& host_object(std::uint64_t index) const { return hosts_.objects.at(index); }
    std::optional<std::uint64_t> object_by_id(std::int32_t object_id);
    std::uint64_t script_object(std::int32_t object_id);
    std::uint64_t register_host_source(std::int32_t key, const BlastSource& source);
    void host_object_damage(std::uint64_t victim, std::uint64_t source, std::uint8_t blast,
                            std::uint8_t kind, float amount, std::uint8_t extra);

    std::vector<ActorBlastDamage> take_actor_damage() { return std::exchange(actor_damage_, {}); }
    std::vector<HostObjectDamage> take_host_damage() { return std::exchange(host_damage_, {}); }

    // Set by the play session when a network game runs.
    void set_network(bool network_game, bool host_role) {
        network_game_ = network_game;
        host_role_ = host_role;
    }

private:
    // The live actor slot with this handle, if the handle names an actor slot at all.
    std::optional<std::uint64_t> actor_slot(std::uint64_t handle) const;
    bool live_slot(std::uint64_t index) const;
    void damage_host(std::uint64_t index, const BlastHit& hit, std::uint8_t extra);

    ActorWorld& world_;
    std::vector<std::int32_t> object_ids_;
    std::vector<RegisteredBlastObject> registered_;
    BlastHostObjects hosts_;
    std::function<std::optional<BlastSource>(std::uint32_t)> script_source_;
    std::function<std::optional<std::uint64_t>(std::uint32_t)> actor_record_;
    std::vector<std::pair<std::int32_t, BlastSource>> sources_;
    std::vector<ActorBlastDamage> actor_damage_;
    std::vector<HostObjectDamage> host_damage_;
    bool host_role_ = false;
    bool network_game_ = false;
};

}  // namespace tovik
