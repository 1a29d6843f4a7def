/*
 * Gives blast code one view over several kinds of object: actors in the world, registered objects,
 * host objects and script sources. Actor handles are resolved by range, the others by linear
 * search, and object IDs catch a handle that now means something else. apply_hit passes actors to
 * their own damage routine and host objects to host_damage_rule, and both paths append to a damage
 * log. Script sources are kept in sources_ once found, so that later lookups by handle know them.
 * The world is held by reference and must outlive this object.
 */
#include "actor_world_blast_objects.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "host_slot.h"
#include "object_damage.h"

namespace tovik {
namespace {

constexpr const char* kBlastHostBundle = "BlastHostObjects";

// Being [[noreturn]], it can close functions such as lookup_object that have no value left to
// return.
[[noreturn]] void blast_world_fail(const std::string& message) {
    throw std::runtime_error("Blast world: " + message);
}

ObjectDamageMessage damage_message_of(const BlastHit& hit) {
    return {zh_damage_float_to_int(hit.amount), hit.source, hit.kind, hit.blast};
}

}  // namespace

// An empty networked_host_role means the game is not networked and a hit gives a local message;
// otherwise the host role also gives a local one and a client gives a network one. Living objects
// lose health in all three cases. hp 10 with amount 4 leaves 6; amount 12 leaves exactly 0 and
// sets destroyed.
HostDamageOutcome host_damage_rule(float& hp, const BlastHit& hit,
                                   std::optional<bool> networked_host_role, std::uint8_t extra) {
    HostDamageOutcome outcome;
    // A hit without a source changes nothing, and even zero_health keeps its default.
    if (hit.source == 0) return outcome;
    const auto lose = [&] {
        hp = object_flush(hp - object_flush(hit.amount));
    };
    const auto hit_zero = [&] {
        // The test is on the converted integer, so a leftover fraction that converts to 0 also
        // destroys the object.
        if (zh_damage_float_to_int(hp) <= 0) {
            hp = 0.0f;
            outcome.destroyed = true;
        }
    };
    if (!networked_host_role) {
        if (object_flush(hp) > 0.0f) {
            lose();
            outcome.local_message = damage_message_of(hit);
            hit_zero();
        }
    } else {
        const bool host_role = *networked_host_role;
        if (object_flush(hp) > 0.0f) {
            lose();
            outcome.msg_2e = extra;
            if (host_role) {
                outcome.local_message = damage_message_of(hit);
            } else {
                outcome.network_message = damage_message_of(hit);
            }
            hit_zero();
        } else if (!host_role && extra == 0) {
            // A client still reports damage on a dead object: the host decides.
            outcome.msg_2e = 0;
            outcome.network_message = damage_message_of(hit);
        }
    }
    // Unlike destroyed, which marks the hit that used up the health, this is also set by a hit on
    // an object already at 0.
    outcome.zero_health = zh_damage_float_to_int(hp) == 0;
    return outcome;
}

ActorWorldBlastObjects::ActorWorldBlastObjects(ActorWorld& world, BlastObjectsSetup setup)
    : world_(world),
      object_ids_(std::move(setup.object_ids)),
      registered_(std::move(setup.registered)),
      hosts_(std::move(setup.hosts)),
      script_source_(std::move(setup.script_source)),
      actor_record_(std::move(setup.actor_record)) {
    // object_ids_ runs parallel to the world's actor slots, so one index means the same actor in
    // both.
    if (object_ids_.size() != world_.size()) blast_world_fail("one object ID per actor");
}

void ActorWorldBlastObjects::append_object_id(std::int32_t object_id) {
    // The world must grow first: with 5 IDs stored, its size has to be 6 here. A missed call makes
    // the next one throw.
    if (world_.size() != object_ids_.size() + 1)
        blast_world_fail("append one object ID right after the world appends its actor");
    object_ids_.push_back(object_id);
}

bool ActorWorldBlastObjects::live_slot(std::uint64_t index) const {
    // index must already be in range; callers check it before asking.
    return !world_.deleted(index) && world_.traversable(index);
}

std::optional<std::uint64_t> ActorWorldBlastObjects::actor_slot(std::uint64_t handle) const {
    // An actor handle is the base plus the slot, so base + 3 is slot 3. The lower bound is tested
    // first because the unsigned subtraction would wrap. A deleted actor still resolves, which is
    // why callers that need a living one also ask live_slot.
    if (handle < ActorWorld::kFirstHandleBase) return std::nullopt;
    const std::uint64_t index = handle - ActorWorld::kFirstHandleBase;
    if (index >= world_.size()) return std::nullopt;
    return index;
}

// Builds a fresh list on each call: actors, then registered objects, then host objects; script
// sources are not listed. Flags and health are snapshots, but position_of reads the position when
// it is called, through references to the actor or to this object, so entries must not outlive
// them.
std::vector<BlastObject> ActorWorldBlastObjects::registry() {
    std::vector<BlastObject> entries;
    for (std::uint64_t i = 0; i < world_.size(); ++i) {
        if (!live_slot(i)) continue;
        SoloActorSimulation& actor = world_.actor(i);
        const auto root = actor.root();
        BlastObject entry;
        entry.who = {ActorWorld::kFirstHandleBase + i, object_ids_.at(i)};
        entry.is_actor = true;
        entry.enabled = root[0] != 0;
        entry.present = root[1] != 0;
        entry.retired = root[2] != 0;
        entry.controlled = actor.controlled() != 0;
        entry.is_player = actor.is_player();
        entry.player_known = true;
        entry.hit_points = actor.health().hit_points;
        entry.position_of = [&actor] { return actor.position(); };
        entries.push_back(std::move(entry));
    }
    for (const RegisteredBlastObject& registered : registered_) {
        // One registered object that is not hosted makes the whole call throw; it is not skipped.
        if (!registered.hosted)
            blast_world_fail("the object registry 00571748 holds " + registered.name +
                             ", whose health +40 and damage class are not hosted");
        entries.push_back(registered.object);
    }
    if (!hosts_.objects.empty()) {
        if (!hosts_.health || !hosts_.present || !hosts_.position)
            blast_world_fail("host objects without their +40 / +2d / +e4 services");
        for (std::uint64_t j = 0; j < hosts_.objects.size(); ++j) {
            BlastObject entry;
            entry.who = {hosts_.objects[j].handle, hosts_.objects[j].object_id};
            // enabled is the optional service here: without it host objects count as enabled,
            // whereas the other three are required as soon as one host object exists.
            entry.enabled =
                !hosts_.enabled ||
                host_slot(hosts_.enabled, kBlastHostBundle, "enabled")(j);
            entry.present = host_slot(hosts_.present, kBlastHostBundle, "present")(j);
            entry.controlled = true;
            entry.hit_points = host_slot(hosts_.health, kBlastHostBundle, "health")(j);
            entry.position_of = [this, j] {
                return host_slot(hosts_.position, kBlastHostBundle, "position")(j);
            };
            entries.push_back(std::move(entry));
        }
    }
    return entries;
}

bool ActorWorldBlastObjects::is_live(const ObjectWeakHandle& who) {
    if (who.handle == 0) return false;
    // The ID must match as well as the handle, so a weak handle kept from another object counts as
    // dead. An actor handle is settled here and does not reach the searches below.
    if (const auto index = actor_slot(who.handle))
        return live_slot(*index) && object_ids_.at(*index) == who.object_id;
    for (const auto& [key, source] : sources_) {
        // A source with the right handle but another ID does not end the search, unlike the two
        // loops below, where a matching handle settles the answer.
        if (source.who.handle == who.handle && source.who.object_id == who.object_id) return true;
    }
    for (const RegisteredBlastObject& registered : registered_) {
        if (registered.object.who.handle == who.handle)
            return registered.object.who.object_id == who.object_id;
    }
    for (const BlastHostObject& host : hosts_.objects) {
        if (host.handle == who.handle) return host.object_id == who.object_id;
    }
    return false;
}

// Answers for living actors, script sources and host objects; registered_ is not searched. A
// script source comes back with its stored position, a host object with the one its callback gives
// now.
BlastSource ActorWorldBlastObjects::lookup_object(std::uint64_t handle) {
    if (handle == 0) blast_world_fail("003cc820 of a null object");
    if (const auto index = actor_slot(handle)) {
        if (!live_slot(*index)) blast_world_fail("003cc820 of a removed actor GOBJ");
        const SoloActorSimulation& actor = world_.actor(*index);
        return {{handle, object_ids_.at(*index)}, actor.controlled() != 0, actor.position()};
    }
    for (const auto& [key, source] : sources_) {
        if (source.who.handle == handle) return source;
    }
    if (const auto j = index_of(handle)) {
        return {{handle, hosts_.objects[*j].object_id},
                true,
                host_slot(hosts_.position, kBlastHostBundle, "position")(*j)};
    }
    blast_world_fail("003cc820 of an object the world does not know");
}

// The result is the index the host callbacks take, not an actor slot; the two must not be mixed.
std::optional<std::uint64_t> ActorWorldBlastObjects::index_of(std::uint64_t handle) const {
    for (std::uint64_t j = 0; j < hosts_.objects.size(); ++j) {
        if (hosts_.objects[j].handle == handle) return j;
    }
    return std::nullopt;
}

std::optional<std::int32_t> ActorWorldBlastObjects::object_id_of(std::uint64_t handle) const {
    // Only host objects and script sources are searched, not actors. For a script source the
    // answer is the key it is stored under, not its who.object_id.
    if (const auto j = index_of(handle)) return hosts_.objects[*j].object_id;
    for (const auto& [key, source] : sources_) {
        if (source.who.handle == handle) return key;
    }
    return std::nullopt;
}

void ActorWorldBlastObjects::damage_host(std::uint64_t index, const BlastHit& hit,
                                         std::uint8_t extra) {
    float hp = host_slot(hosts_.health, kBlastHostBundle, "health")(index);
    // The health is written back even when the rule left it unchanged, and the log keeps the value
    // after the hit.
    const HostDamageOutcome outcome =
        host_damage_rule(hp, hit, network_game_ ? std::optional<bool>(host_role_) : std::nullopt,
                         extra);
    host_slot(hosts_.set_health, kBlastHostBundle, "set_health")(index, hp);
    host_damage_.push_back({index, hit, hp, outcome});
}

void ActorWorldBlastObjects::apply_hit(const BlastHit& hit) {
    // Host objects are tried first and finish here, with extra 0, which lets a client report a hit
    // on a dead one. The checks further down apply to actors only.
    if (const auto j = index_of(hit.victim)) {
        if (!hosts_.set_health) blast_world_fail("host objects without the +40 setter");
        damage_host(*j, hit, 0);
        return;
    }
    const auto index = actor_slot(hit.victim);
    if (!index)
        blast_world_fail(
            "blast damage on an object that is neither an actor nor a host object (its +100 is "
            "not hosted)");

    ActorHitRequest request;
    if (hit.source != 0) {
        request.source = hit.source;
        // The position is sought among actors, then script sources, then host objects. An unknown
        // source throws, so the victim is not handed a source without a position. Only an actor
        // source also supplies a view.
        if (const auto source_index = actor_slot(hit.source)) {
            const SoloActorSimulation& source = world_.actor(*source_index);
            const auto view = source.controller_view();
            request.source_view = {view[0], view[1], view[2], 1};
            request.source_position = source.position();
        } else {
            for (const auto& [key, source] : sources_) {
                if (source.who.handle == hit.source) request.source_position = source.position;
            }
            if (!request.source_position) {
                const auto j = index_of(hit.source);
                if (!j) blast_world_fail("a blast source that is neither an actor nor a script object");
                request.source_position =
                    host_slot(hosts_.position, kBlastHostBundle, "position")(*j);
            }
        }
    }
    SoloActorSimulation& victim = world_.actor(*index);
    // The slot computed from the handle must hold the actor that reports this same handle. This
    // check and the next come before apply_damage, so a refused hit leaves the victim unchanged.
    if (victim.handle() != hit.victim)
        throw std::runtime_error("Explosion damage: call for another victim");
    // Read as a signed byte, kinds 0x80 to 0xFF are negative and refused.
    if (static_cast<std::int8_t>(hit.kind) < 0)
        throw std::runtime_error("Explosion damage: negative type byte");
    request.armour_mode = hit.blast;
    request.damage_type = hit.kind;
    // The blast centre rides in the hit details with its present byte.
    static_assert(sizeof(request.details.bytes) == sizeof(hit.centre));
    std::memcpy(request.details.bytes.data(), hit.centre.data(), sizeof(hit.centre));
    request.details.second = 1;
    request.amount = hit.amount;
    const ActorDamageOutcome outcome = victim.apply_damage(request);
    actor_damage_.push_back({*index, hit, outcome.result});
}

// Builds a hit from loose values for a host object. In a networked game extra is passed on in
// msg_2e while the object has health, and a non-zero value holds back a client's report on one
// that has none.
void ActorWorldBlastObjects::host_object_damage(std::uint64_t victim, std::uint64_t source,
                                                std::uint8_t blast, std::uint8_t kind,
                                                float amount, std::uint8_t extra) {
    const auto j = index_of(victim);
    if (!j) blast_world_fail("003ccb00 on an object that is not a host object");
    if (!hosts_.health || !hosts_.set_health)
        blast_world_fail("host objects without their +40 services");
    BlastHit hit;
    hit.victim = victim;
    hit.source = source;
    hit.blast = blast;
    hit.kind = kind;
    hit.amount = amount;
    damage_host(*j, hit, extra);
}

// Searches the actor records, the remembered script sources, the host objects and last the script
// callback; the first match wins.
std::optional<std::uint64_t> ActorWorldBlastObjects::object_by_id(std::int32_t object_id) {
    if (object_id == 0) return std::nullopt;
    if (actor_record_) {
        if (const auto index = actor_record_(static_cast<std::uint32_t>(object_id))) {
            if (*index >= world_.size())
                blast_world_fail("the actor record lookup returned an index outside the world");
            // A removed actor ends the search: its ID is not tried against the other kinds of
            // object.
            if (!live_slot(*index)) return std::nullopt;
            return ActorWorld::kFirstHandleBase + *index;
        }
    }
    for (const auto& [key, source] : sources_) {
        if (key == object_id) return source.who.handle;
    }
    for (const BlastHostObject& host : hosts_.objects) {
        if (host.object_id == object_id) return host.handle;
    }
    if (script_source_) {
        if (const auto source = script_source_(static_cast<std::uint32_t>(object_id))) {
            if (source->who.handle == 0 || actor_slot(source->who.handle))
                blast_world_fail("a script source must be a distinct non-actor object");
            // Storing the source saves asking the callback again for this ID and lets is_live,
            // lookup_object and apply_hit recognise the handle. Its position stays as stored until
            // register_host_source replaces it. A failed lookup is not stored, so it is repeated
            // next time.
            sources_.emplace_back(object_id, *source);
            return source->who.handle;
        }
    }
    return std::nullopt;
}

// ID 0 means no object and gives handle 0, while an ID that can't be resolved throws; object_by_id
// answers nullopt in both cases.
std::uint64_t ActorWorldBlastObjects::script_object(std::int32_t object_id) {
    if (object_id == 0) return 0;
    if (const auto handle = object_by_id(object_id)) return *handle;
    blast_world_fail("the script object " + std::to_string(object_id) +
                     " (003cc820) is not hosted");
}

std::uint64_t ActorWorldBlastObjects::register_host_source(std::int32_t key,
                                                           const BlastSource& source) {
    if (source.who.handle == 0 || actor_slot(source.who.handle))
        blast_world_fail("a host source must be a distinct non-actor object");
    for (auto& [existing_key, existing] : sources_) {
        if (existing_key != key) continue;
        // Calling again with the same key refreshes the stored data, such as a moved position, but
        // the handle and ID behind a key may not change.
        if (existing.who != source.who)
            blast_world_fail("the host source " + std::to_string(key) + " changed its handle");
        existing = source;
        return source.who.handle;
    }
    // lookup_object and object_id_of stop at the first matching handle, so a second key with the
    // same handle would stay hidden behind the first.
    for (const auto& [existing_key, existing] : sources_) {
        if (existing.who.handle == source.who.handle)
            blast_world_fail("two host sources share one handle");
    }
    sources_.emplace_back(key, source);
    return source.who.handle;
}

}  // namespace tovik
