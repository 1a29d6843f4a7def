// The world objects an actor works with (an object it holds while tased or in
// melee, one a mission script hands it): the translated world-stack routines
// keep the stack and tell the actor which object becomes active. Also the
// combat throws' access to the model's upper body.

#include <stdexcept>
#include <string>

#include "solo_actor_animation.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void solo_actor_world_objects_fail(const std::string& message) {
    throw std::runtime_error(message);
}

// The largest signed 32-bit value: a key up to this fits the snapshot's index without changing
// sign.
constexpr std::uint64_t kPopulationKeyLimit = 0x7fffffff;

// A snapshot is kept in 8 bytes: the object key (32-bit, little-endian), a
// byte, the active byte and a byte, then one unused byte.
std::uint64_t pack(const ActorWorldObjectSnapshot& s) {
    // The index passes through an unsigned 32-bit type first; widened directly, an index of -1
    // would set all the upper bits and swamp the three bytes. Index 5 with known and entered at 1
    // and blocked at 0 packs to 0x0000010100000005.
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.index)) |
           static_cast<std::uint64_t>(s.known) << 32 |
           static_cast<std::uint64_t>(s.entered) << 40 |
           static_cast<std::uint64_t>(s.blocked) << 48;
}

ActorWorldObjectSnapshot unpack(std::uint64_t v) {
    ActorWorldObjectSnapshot s;
    // Each cast keeps just the low bits of the shifted value, so this exactly reverses pack(),
    // negative indexes included.
    s.index = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    s.known = static_cast<std::uint8_t>(v >> 32);
    s.entered = static_cast<std::uint8_t>(v >> 40);
    s.blocked = static_cast<std::uint8_t>(v >> 48);
    return s;
}

}  // namespace

// Builds the callbacks through which the stack reads and marks objects. They hold this pointer, so
// a host must not outlive the actor; the methods below build a new one for each call.
ActorWorldStackHost SoloActorSimulation::Impl::world_stack_host() {
    // Records an object as entered (1) or left (0). Only a stored snapshot is updated; a key
    // without one is not added, but the frame still gets its note.
    const auto mark = [this](std::uint64_t key, std::uint8_t active) {
        const auto found = world_objects.find(key);
        if (found != world_objects.end()) {
            ActorWorldObjectSnapshot s = unpack(found->second);
            s.entered = active;
            found->second = pack(s);
        }
        // The state sits in the lowest bit: key 5 is noted as 11 on entering and 10 on leaving.
        if (current_frame != nullptr) current_frame->world_stack_notes.push_back(key << 1 | active);
    };
    ActorWorldStackHost host;
    host.snapshot = [this](std::uint64_t key) {
        // A stored snapshot is returned whatever its key. Otherwise the key itself becomes the
        // index, which is why it must be in range; the fresh snapshot is not stored, so a later
        // mark finds nothing to update.
        const auto found = world_objects.find(key);
        if (found != world_objects.end()) return unpack(found->second);
        if (key > kPopulationKeyLimit)
            solo_actor_world_objects_fail(
                "Solo actor: world object key outside the population range");
        ActorWorldObjectSnapshot fresh;
        fresh.index = static_cast<std::int32_t>(key);
        return fresh;
    };
    // mark is captured by value because the local lambda is gone once the host has been returned.
    host.enter = [mark](std::uint64_t key, ActorWorldStack&) { mark(key, 1); };
    host.leave = [mark](std::uint64_t key, ActorWorldStack&) { mark(key, 0); };
    return host;
}

// Hands the actor an object together with its snapshot and leaves it pending until
// finish_pending_world_object() flushes it. Key 0 is refused.
void SoloActorSimulation::push_pending_world_object(std::uint64_t key,
                                                    const ActorWorldObjectSnapshot& snapshot) {
    Impl& s = *impl_;
    if (key == 0) solo_actor_world_objects_fail("Solo actor: a pending world object needs a key");
    // Stored before the push so that the host's callbacks find it; an earlier snapshot under the
    // same key is replaced.
    s.world_objects[key] = pack(snapshot);
    s.world_stack.push(key, s.world_stack_host());
    // Set after the push, so a push that throws leaves the pending fields as they were.
    s.world_stack.pending = 1;
    s.world_stack.pending_key = key;
}

// Unlike the pending form this brings no snapshot, so the host answers from an earlier one or
// makes one from the key.
void SoloActorSimulation::push_world_object(std::uint64_t key) {
    impl_->world_stack.push(key, impl_->world_stack_host());
}

std::uint64_t SoloActorSimulation::pop_world_object() {
    return impl_->world_stack.pop(impl_->world_stack_host());
}

void SoloActorSimulation::remove_world_object(std::uint64_t key) {
    impl_->world_stack.remove(key, impl_->world_stack_host());
}

void SoloActorSimulation::finish_pending_world_object() {
    impl_->world_stack.flush_pending(impl_->world_stack_host());
}

// This and the three methods below pass straight through to the model and throw when there is
// none, so a caller never works on made-up nodes.
UpperBodyNodes SoloActorSimulation::upper_body_nodes() const {
    if (impl_->animation == nullptr)
        solo_actor_world_objects_fail("Solo actor: the upper-body nodes need an animation model");
    return impl_->animation->upper_body_nodes();
}

void SoloActorSimulation::write_upper_body_nodes(std::span<const NodeLocalWrite> records,
                                                 const std::optional<Float4>& node0_translation) {
    if (impl_->animation == nullptr)
        solo_actor_world_objects_fail(
            "Solo actor: the upper-body node writes need an animation model");
    impl_->animation->apply_upper_body(records, node0_translation);
}

RootTransform SoloActorSimulation::base_aggregate() const {
    if (impl_->animation == nullptr)
        solo_actor_world_objects_fail("Solo actor: the base aggregate needs an animation model");
    return impl_->animation->base_aggregate();
}

Float4 SoloActorSimulation::node0_rotation_cache() const {
    if (impl_->animation == nullptr)
        solo_actor_world_objects_fail(
            "Solo actor: node 0's rotation cache needs an animation model");
    return impl_->animation->node0_rotation();
}

}  // namespace tovik
