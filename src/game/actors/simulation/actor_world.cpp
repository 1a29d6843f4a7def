/*
 * Keeps a level's actors in slots, connects them to the state they share and delivers the messages
 * queued for them. add and rebuild both build an actor through make, which hands it pointers into
 * the world and lambdas that call back into it. A slot is never erased: bit vectors record
 * requested, completed and final removal, and a generation number counts rebuilds, so an index or
 * handle keeps naming the same slot. Messages take two calls, snapshot_messages and then
 * deliver_snapshots, which merges all actors' snapshots by sequence number. The nested hosts turn
 * handles back into slots for the movement and water code.
 */
#include "actor_world.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_message_merge.h"
#include "pose_matrix.h"
#include "solo_actor_impl.h"

namespace tovik {

namespace {

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

}  // namespace

// ---- Construction and teardown ----

ActorWorld::ActorWorld(SoloCollisionWorld collision_world)
    : collision_world_(std::make_shared<SoloCollisionWorld>(std::move(collision_world))) {
    // These four helpers must exist before the first add, because make copies their raw pointers
    // into each actor. They keep references to this world and to random_state_, which stay valid
    // because the world can be neither copied nor assigned.
    movement_host_ = std::make_unique<MovementHost>(*this);
    water_effects_ = make_water_effect_set(&random_state_);
    water_actors_ = std::make_unique<WaterActors>(*this);
    default_water_sink_ = std::make_unique<DefaultWaterSink>();
}

ActorWorld::~ActorWorld() {
    default_water_sink_.reset();
    water_actors_.reset();
    water_effects_.reset();
    movement_host_.reset();
    // The hooks are emptied before actors_ is cleared, so a state report or log line raised while
    // an actor is being torn down finds no receiver and is dropped by the lambdas from make.
    state_report_ = nullptr;
    ai_done_hook_ = nullptr;
    logic_done_hook_ = nullptr;
    movement_list_provider_ = nullptr;
    combat_host_ = {};
    action_sink_ = nullptr;
    log_sink_ = nullptr;
    removal_requested_bits_.clear();
    removed_bits_.clear();
    deleted_bits_.clear();
    generations_.clear();
    actors_.clear();
    collision_world_.reset();
    retained_.clear();
    retired_.clear();
}

// ---- Bits ----

bool ActorWorld::bit(const std::vector<std::uint32_t>& bits, std::uint64_t index) {
    // 32 flags share one word: index 37 reads bit 5 of word 1. There is no range check here, so
    // callers compare the index with actors_.size() first.
    return ((bits[index / 32] >> (index % 32)) & 1u) != 0;
}

void ActorWorld::set_bit(std::vector<std::uint32_t>& bits, std::uint64_t index) {
    bits[index / 32] |= 1u << (index % 32);
}

// ---- Adding actors ----

std::uint64_t ActorWorld::add_player(const SoloActorConfig& config, SoloActorAnimation* animation,
                                     std::optional<ActorAnimationTuning> tuning,
                                     SoloActorControlFields control_fields, bool present) {
    // A default SoloActorController has no AI, and add takes that missing AI as the mark of a
    // player when it fills agent slot 0.
    return add(config, animation, std::move(tuning), control_fields, SoloActorController{},
               present);
}

std::uint64_t ActorWorld::add_ai_actor(const SoloActorConfig& config, SoloActorAnimation* animation,
                                       ActorAnimationTuning tuning,
                                       const SoloActorController& controller, bool present,
                                       SoloActorControlFields control_fields) {
    // Both pointers are checked here because add accepts a null AI or animation for players.
    if (controller.ai == nullptr) fail("Actor world: an AI actor needs its AI controller");
    if (animation == nullptr) fail("Actor world: an AI actor needs an animation model");
    return add(config, animation, std::move(tuning), control_fields, controller, present);
}

std::uint64_t ActorWorld::add(const SoloActorConfig& config, SoloActorAnimation* animation,
                              std::optional<ActorAnimationTuning> tuning,
                              SoloActorControlFields control_fields,
                              const SoloActorController& controller, bool present) {
    // The first actor's configured step becomes the world's step until set_step replaces it;
    // move_geometry divides by it.
    if (!world_step_) world_step_ = config.step;
    // With at most 0x100000 actors the highest first handle is 0x1FFFFF, one below
    // kSecondHandleBase, so the two handle ranges cannot overlap.
    if (actors_.size() >= kMaxActors) fail("Actor world: too many actors for the handle ranges");
    const std::uint64_t index = actors_.size();
    // The actor is built before any list grows, so an exception from make leaves the slots, bits
    // and generations in step with each other.
    auto made = make(index, config, animation, std::move(tuning), control_fields, controller,
                     present);
    actors_.push_back(std::move(made));
    // Each bit vector gains a word for every 32 slots: index 0 adds the first word, index 32 the
    // second, and indexes 1 to 31 find theirs already there.
    if (index % 32 == 0) {
        removal_requested_bits_.push_back(0);
        removed_bits_.push_back(0);
        deleted_bits_.push_back(0);
    }
    // Generations start at 1 and rebuild raises them, so the first key of slot 0 is (1 << 32) | 1.
    generations_.push_back(1);
    // The first actor without an AI controller takes slot 0 for good; later players leave it
    // alone, and set_agent_slot refuses to change it.
    if (controller.ai == nullptr && !agent_slots_[0]) agent_slots_[0] = index;
    ++roster_version_;
    return index;
}

std::unique_ptr<SoloActorSimulation> ActorWorld::make(std::uint64_t index,
                                                      const SoloActorConfig& config,
                                                      SoloActorAnimation* animation,
                                                      std::optional<ActorAnimationTuning> tuning,
                                                      SoloActorControlFields control_fields,
                                                      const SoloActorController& controller,
                                                      bool present) {
    // The link carries raw pointers to world members, so an actor must not be used after its
    // world. The collision world is the exception: the actor holds a share of it.
    SoloActorWorldLink link;
    link.collision_world = collision_world_;
    link.handle = index + kFirstHandleBase;
    link.second_handle = index + kSecondHandleBase;
    link.random_state = &random_state_;
    link.frame_counter = &frame_count_;
    link.water_effects = water_effects_.get();
    link.water_actors = water_actors_.get();
    link.water_sink = default_water_sink_.get();
    std::unique_ptr<SoloActorSimulation> made(new SoloActorSimulation(
        std::move(link), config, animation, std::move(tuning), control_fields, controller,
        present));
    made->set_movement_host(movement_host_.get());
    // The lambda captures the index and looks up state_report_ at call time, so a report hook set
    // or replaced later also serves actors that already exist. The log sink below works the same
    // way.
    made->set_state_report([this, index](std::uint8_t kind, std::uint8_t value) {
        if (state_report_) state_report_(index, kind, value);
    });
    made->set_log_sink([this](std::string_view line) {
        if (log_sink_) log_sink_(line);
    });
    // An explicit step overrides the one in the config, so an actor added or rebuilt after
    // set_step runs at the same step as the others.
    if (explicit_step_) made->set_step(*explicit_step_);
    made->set_damage_rules(damage_rules_);
    // Actors find each other by first handle through resolve. While make runs for a new slot, its
    // own handle still resolves to null because the slot has not been appended yet.
    made->bind_world([this](std::uint64_t handle) { return resolve(handle); }, &combat_host_);
    return made;
}

SoloActorSimulation* ActorWorld::resolve(std::uint64_t handle) const {
    // Without this test a small handle would wrap around in the unsigned subtraction below.
    if (handle < kFirstHandleBase) return nullptr;
    const std::uint64_t index = handle - kFirstHandleBase;
    // A deleted actor's object stays in actors_, so the bit is what hides it from lookups by
    // handle.
    if (index >= actors_.size() || bit(deleted_bits_, index)) return nullptr;
    return actors_[index].get();
}

// ---- Lifecycle of a slot ----

void ActorWorld::remove(std::uint64_t index) {
    if (index >= actors_.size()) fail("Actor world: removal of an unknown actor");
    // This only records the request. The actor stays in its slot, removal_pending turns true until
    // the removed bit is set too, and rebuild refuses the slot from here on. Repeating the request
    // changes nothing.
    set_bit(removal_requested_bits_, index);
}

bool ActorWorld::removal_requested(std::uint64_t index) const {
    if (index >= actors_.size()) fail("Actor world: removal query of an unknown actor");
    return bit(removal_requested_bits_, index);
}

bool ActorWorld::removal_pending(std::uint64_t index) const {
    if (index >= actors_.size()) fail("Actor world: removal query of an unknown actor");
    return bit(removal_requested_bits_, index) && !bit(removed_bits_, index);
}

bool ActorWorld::traversable(std::uint64_t index) const {
    if (index >= actors_.size()) fail("Actor world: traversal query of an unknown actor");
    // This follows the removed bit, not the request, so an actor whose removal is still pending
    // counts as traversable.
    return !bit(removed_bits_, index);
}

void ActorWorld::delete_actor(std::uint64_t index) {
    if (index >= actors_.size()) fail("Actor world: deletion of an unknown actor");
    if (bit(deleted_bits_, index)) fail("Actor world: an actor deleted twice");
    if (!bit(removal_requested_bits_, index))
        fail("Actor world: 0040bf50 deletes only an actor whose removal was requested");
    if (actors_[index]->is_player()) fail("Actor world: the player's deletion is not hosted");
    // The bit is set before detach, so anything that resolves this handle while detach runs
    // already gets null. The object itself stays in the slot, which keeps later indexes unchanged.
    set_bit(deleted_bits_, index);
    ++roster_version_;
    actors_[index]->detach();
}

bool ActorWorld::deleted(std::uint64_t index) const {
    if (index >= actors_.size()) fail("Actor world: deletion query of an unknown actor");
    return bit(deleted_bits_, index);
}

// Gives a slot a newly made actor under the same index and handles. With `replace` the new object
// takes the slot; without it the object in the slot stays at its address and only exchanges its
// state with the new one. Either way the old state ends up in `aside`.
void ActorWorld::rebuild(std::uint64_t index, const SoloActorConfig& config,
                         SoloActorAnimation* animation, ActorAnimationTuning tuning,
                         const SoloActorController& controller, bool present,
                         SoloActorControlFields control_fields, bool replace) {
    if (index >= actors_.size()) fail("Actor world: rebuild of an unknown actor");
    if (controller.ai == nullptr || animation == nullptr)
        fail("Actor world: an AI actor needs its AI controller and animation model");
    if (actors_[index]->is_player()) fail("Actor world: the player's rebuild is not hosted");
    if (bit(removal_requested_bits_, index) || bit(deleted_bits_, index))
        fail("Actor world: rebuild of a removed or deleted actor");

    // Made before anything is touched, so a failing construction leaves the old actor fully in
    // place.
    auto fresh = make(index, config, animation, std::move(tuning), control_fields, controller,
                      present);
    SoloActorSimulation& old = *actors_[index];
    if (stepping_) {
        if (step_context_.indexes == nullptr || step_context_.traversal == nullptr ||
            step_context_.frames == nullptr || step_context_.inputs == nullptr)
            fail("Actor world: a rebuild during a step outside the traversal");
        const auto& indexes = *step_context_.indexes;
        // The step's lists are parallel, so the position of the index in `indexes` also finds the
        // actor's frame, input and traversal pointer. An actor added during the step is in none of
        // them.
        const auto found = std::find(indexes.begin(), indexes.end(), index);
        if (found == indexes.end())
            fail("Actor world: an actor appended in this step rebuilt in it (not hosted)");
        const auto k = static_cast<std::size_t>(found - indexes.begin());
        old.take_traversal_slot(*fresh, (*step_context_.frames)[k], (*step_context_.inputs)[k]);
        // The traversal holds raw pointers, so it must follow a new object. Without `replace` the
        // address does not change and the entry is still right.
        if (replace) (*step_context_.traversal)[k] = fresh.get();
    }

    ++roster_version_;
    std::unique_ptr<SoloActorSimulation> aside;
    if (replace) {
        old.detach();
        aside = std::move(actors_[index]);
        actors_[index] = std::move(fresh);
    } else {
        // Code that holds a reference to the slot's actor keeps a valid one; after the exchange
        // `fresh` carries the old state.
        old.exchange_state(*fresh);
        aside = std::move(fresh);
    }
    // The old state may be the one delivering the message that asked for
    // the rebuild; it lives until the step or the delivery ends.
    if (stepping_ || delivering_) retired_.push_back(std::move(aside));
    // If the old state was moved to retired_, `aside` is already null and this does nothing;
    // otherwise the old state is destroyed here.
    aside.reset();
    // Changes the slot's key while its handles stay: slot 4 goes from (1 << 32) | 5 to (2 << 32) |
    // 5.
    ++generations_[index];
}

void ActorWorld::set_damage_rules(const SoloActorDamageRules& rules) {
    damage_rules_ = rules;
    for (const std::unique_ptr<SoloActorSimulation>& actor : actors_) actor->set_damage_rules(rules);
}

// at() throws std::out_of_range for an unknown index, unlike the checks above that throw through
// fail.
void ActorWorld::activate(std::uint64_t index) { actors_.at(index)->activate(true); }

void ActorWorld::deactivate(std::uint64_t index, bool run_hook) {
    actors_.at(index)->deactivate(run_hook);
}

// ---- Queries ----

SoloActorSimulation& ActorWorld::actor(std::uint64_t index) { return *actors_.at(index); }

const SoloActorSimulation& ActorWorld::actor(std::uint64_t index) const {
    return *actors_.at(index);
}

std::uint64_t ActorWorld::key(std::uint64_t index) const {
    return (static_cast<std::uint64_t>(generations_.at(index)) << 32) | (index + 1);
}

bool ActorWorld::is_agent(std::uint64_t index) const {
    // Only slots 1 to 3 are searched, so the first player in slot 0 is not an agent by this test.
    // Callers that want players as well ask is_player too.
    for (int slot = 1; slot < 4; ++slot)
        if (agent_slots_[slot] == index) return true;
    return false;
}

std::optional<std::uint64_t> ActorWorld::agent_slot(int slot) const {
    if (slot < 0 || slot > 3) return std::nullopt;
    return agent_slots_[slot];
}

// ---- Setters ----

void ActorWorld::set_agent_slot(int slot, std::optional<std::uint64_t> index) {
    // A slot outside the range throws here, while agent_slot answers the same mistake with an
    // empty optional.
    if (slot < 1 || slot > 3)
        fail("Actor world: agent slots are 1..3 (slot 0 is the first player)");
    if (!index) {
        agent_slots_[slot].reset();
        ++roster_version_;
        return;
    }
    if (*index >= actors_.size()) fail("Actor world: an agent slot names an unknown actor");
    if (agent_slots_[0] == *index) fail("Actor world: the first player is slot 0");
    agent_slots_[slot] = *index;
    ++roster_version_;
}

void ActorWorld::set_combat_host(ActorCombatHostCallbacks callbacks) {
    combat_host_ = std::move(callbacks);
}

void ActorWorld::set_step(float step) {
    // The actors get the step first, so if one of them throws, the stored steps keep their old
    // values.
    for (auto& actor : actors_) actor->set_step(step);
    // An empty world still refuses a step its actors would refuse.
    if (actors_.empty() && !(std::isfinite(step) && step > 0.0f))
        fail("Simulation step must be positive");
    // explicit_step_ is what make passes to later actors; world_step_ is what move_geometry
    // divides by.
    explicit_step_ = step;
    world_step_ = step;
}

void ActorWorld::list_empty_hooks(EmptyHostSlots& empty) const {
// Each entry of the included list expands to one list_if_empty call, so a hook added to that list
// is reported here without another edit.
#define TOVIK_ACTOR_WORLD_HOOK(member, name, serves, type) \
    list_if_empty(empty, member, "ActorWorld", #name, serves);
#include "actor_world_hooks.inl"
#undef TOVIK_ACTOR_WORLD_HOOK
#define TOVIK_ACTOR_COMBAT_HOST_SLOT(name, serves, ...) \
    list_if_empty(empty, combat_host_.name, "ActorWorld combat host", #name, serves);
#include "actor_combat_host_slots.inl"
#undef TOVIK_ACTOR_COMBAT_HOST_SLOT
}

void ActorWorld::set_state_report(StateReport report) { state_report_ = std::move(report); }

void ActorWorld::set_movement_list_provider(MovementListProvider provider,
                                            MovementListVersion version) {
    movement_list_provider_ = std::move(provider);
    movement_list_version_ = std::move(version);
    // A new provider may report the same version number as the old one. Moving the roster version
    // makes the cached list stale anyway.
    ++roster_version_;
}

void ActorWorld::set_ai_done_hook(FrameHook hook) { ai_done_hook_ = std::move(hook); }
void ActorWorld::set_logic_done_hook(FrameHook hook) { logic_done_hook_ = std::move(hook); }
void ActorWorld::set_action_sink(ActionSink sink) { action_sink_ = std::move(sink); }
void ActorWorld::set_log_sink(LogSink sink) { log_sink_ = std::move(sink); }

void ActorWorld::set_water_sink_target(WaterEffectSink* target) {
    // Actors hold a pointer to the forwarding sink and not to the target, so a change reaches all
    // of them at once. Null returns to the default style and dropped requests.
    default_water_sink_->set_target(target);
}

void ActorWorld::snapshot_messages() {
    for (const auto& actor : actors_)
        if (actor) actor->impl().take_snapshot();
}

// Merges the actors' snapshots through a heap that holds one entry per actor, its next undelivered
// message. With sequences {3, 8} and {5} the order is 3, 5, 8; with a limit of 5 the loop ends
// before 8. Each actor's own sequences must rise for this to hold.
void ActorWorld::deliver_snapshots(std::uint64_t limit) {
    if (delivering_) fail("Recursive actor message snapshot delivery");
    delivering_ = true;
    struct Clear {
        ActorWorld& world;
        // Runs on exceptions too, so a failing delivery does not block the next one. Inside a step
        // the retired states are kept, since the step may still refer to them. Declared before
        // `entries`, it is destroyed after them, so their state pointers never outlive the states
        // retired here.
        ~Clear() {
            world.delivering_ = false;
            if (!world.stepping_) world.retired_.clear();
        }
    } clear{*this};

    // One entry per actor with messages: the state it was taken from, the
    // cell through which the slot's actor is reached now, and the messages.
    struct Entry {
        const SoloActorSimulation::Impl* state = nullptr;
        std::shared_ptr<SoloActorSimulation*> cell;
        std::vector<SoloActorSimulation::Impl::QueuedMessage> messages;
        std::vector<std::uint64_t> sequences;
    };
    std::vector<Entry> entries;
    ActorMessageHeap heap;
    heap.reserve(actors_.size());
    // All snapshots are collected before the first delivery, so a message that adds or rebuilds
    // actors cannot disturb this loop over actors_.
    for (const auto& actor : actors_) {
        if (!actor || actor->impl().delivery_snapshot.empty()) continue;
        Entry entry;
        entry.state = &actor->impl();
        entry.cell = actor->ensure_delivery_cell();
        // Moving the messages out empties the actor's snapshot, so the same messages cannot be
        // collected by a later call. Those above `limit` go away with the local entries.
        entry.messages = std::move(actor->impl().delivery_snapshot);
        actor->impl().delivery_snapshot.clear();
        snapshot_sequences(entry.messages, entry.sequences);
        heap.push({entry.sequences.front(), static_cast<std::uint32_t>(entries.size()), 0, 0});
        entries.push_back(std::move(entry));
    }
    while (!heap.empty() && heap.top().sequence <= limit) {
        // The message leaves the order before it is delivered, so a failing
        // delivery does not deliver it again.
        const ActorMessageMergeEntry next = heap.top();
        // The reference stays valid during delivery because `entries` no longer grows.
        Entry& entry = entries[next.entry];
        SoloActorSimulation* actor = *entry.cell;
        // A null cell drops the actor's whole remaining list at once, not just this message.
        if (actor == nullptr || next.position + 1 >= entry.sequences.size()) {
            heap.pop();
        } else {
            heap.replace_top({entry.sequences[next.position + 1], next.entry, next.position + 1u, 0});
        }
        if (actor == nullptr) continue;  // detached or destroyed since the snapshot
        // The original state is passed along with the current actor because a rebuild may have
        // changed what the slot holds since the snapshot.
        SoloActorSimulation::Impl::deliver_snapshot_message(
            *actor, entry.state, entry.messages[next.position], next.position, entry.cell);
    }
}

void ActorWorld::move_geometry(std::uint64_t handle, const CollisionTransform& transform) {
    // The old transform must be read before set_transform overwrites it.
    const std::optional<CollisionTransform> previous = collision_world_->geometry(handle);
    collision_world_->set_transform(handle, transform);
    std::optional<CollisionVelocity> velocity;
    if (world_step_ && previous) {
        const float step = *world_step_;
        // Velocity comes from the translation elements alone: moving x from 2.0 to 2.5 with a step
        // of 0.5 gives 1.0. A pure rotation gives none.
        const CollisionVelocity v{(transform[12] - (*previous)[12]) / step,
                                  (transform[13] - (*previous)[13]) / step,
                                  (transform[14] - (*previous)[14]) / step, 0.0f};
        if (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f) velocity = v;
    }
    // Also called with an empty velocity, so a geometry that stops, or has no previous transform,
    // does not keep an earlier speed.
    collision_world_->set_velocity(handle, velocity);
}

void ActorWorld::retain(std::shared_ptr<void> resource) {
    if (stepping_ && resource) retained_.push_back(std::move(resource));
}

// ---- Movement host ----

std::uint64_t ActorWorld::MovementHost::actor_index(Handle handle) const {
    // Handle 0x100005 gives index 5. A second handle is refused as well: less the base it is at
    // least 0x100000, which no slot index reaches.
    if (handle < kFirstHandleBase || handle - kFirstHandleBase >= world_.actors_.size())
        fail("Actor world: the movement pass named an unknown actor");
    const std::uint64_t index = handle - kFirstHandleBase;
    if (bit(world_.deleted_bits_, index)) fail("Actor world: the movement pass read a deleted actor");
    return index;
}

SoloActorSimulation& ActorWorld::MovementHost::target(Handle handle) const {
    return *world_.actors_[actor_index(handle)];
}

bool ActorWorld::MovementHost::status_bit(Handle actor) {
    return (target(actor).action_words()[1] & 1u) != 0;
}

std::uint8_t ActorWorld::MovementHost::life_state(Handle actor) {
    SoloActorSimulation& t = target(actor);
    return static_cast<std::uint8_t>(
        t.impl().health.life_state(t.status_record().top_action));
}

std::optional<bool> ActorWorld::MovementHost::agent_friendly(Handle actor) {
    const std::uint64_t index = actor_index(actor);
    // Agents in slots 1 to 3 count as friendly even though they may be AI actors; agent_hostile
    // gives the exact opposite for every actor.
    if (world_.is_agent(index)) return true;
    return world_.actors_[index]->is_player();
}

std::optional<bool> ActorWorld::MovementHost::agent_hostile(Handle actor) {
    const std::uint64_t index = actor_index(actor);
    if (world_.is_agent(index)) return false;
    return !world_.actors_[index]->is_player();
}

std::optional<std::uint8_t> ActorWorld::MovementHost::default_team() { return 0; }

std::uint32_t ActorWorld::MovementHost::movement_mode(Handle actor) {
    return target(actor).physical_state().mode;
}

bool ActorWorld::MovementHost::movement_host_flag(Handle actor) {
    return target(actor).movement_host_flag() != 0;
}

std::array<float, 6> ActorWorld::MovementHost::body_shape(Handle actor) {
    return target(actor).body_shape();
}

std::array<float, 16> ActorWorld::MovementHost::root_transform(Handle actor) {
    return pose_matrix(target(actor).root_pose());
}

bool ActorWorld::MovementHost::root_enabled(Handle actor) { return target(actor).root()[0] != 0; }
bool ActorWorld::MovementHost::root_present(Handle actor) { return target(actor).root()[1] != 0; }
bool ActorWorld::MovementHost::root_retired(Handle actor) { return target(actor).root()[2] != 0; }
std::uint8_t ActorWorld::MovementHost::controlled(Handle actor) {
    return target(actor).controlled();
}

std::uint8_t ActorWorld::MovementHost::handle_kind(Handle actor) {
    // Called only for its check: an unknown or deleted handle throws before the fixed answer is
    // given.
    actor_index(actor);
    return 2;
}

std::array<float, 4> ActorWorld::MovementHost::position(Handle actor) {
    return target(actor).center_position();
}

bool ActorWorld::MovementHost::same_relation_root(Handle first, Handle second) {
    const std::uint64_t a = target(first).relation_root();
    return a == target(second).relation_root();
}

std::uint64_t ActorWorld::MovementHost::reserved_zero() { return 0; }

std::uint64_t ActorWorld::MovementHost::link_query() {
    // Every mover of a step asks; with a version the list is made once and
    // kept until the provider's version or the world's roster moves.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> made_from;
    // Without a version function made_from stays empty, and the test below then never accepts the
    // cached list.
    if (world_.movement_list_provider_ && world_.movement_list_version_)
        made_from.emplace(world_.movement_list_version_(), world_.roster_version_);
    // Both numbers must match. A list made from versions {7, 12} is made again after one deletion,
    // because delete_actor moves the roster version to 13.
    if (made_from && made_from == list_made_from_) return movement_list_.size();
    // Cleared before the provider runs, so if it throws, the next query starts over instead of
    // trusting a half-made list.
    list_made_from_.reset();
    movement_list_ = world_.movement_list_provider_ ? world_.movement_list_provider_()
                                                    : std::vector<std::uint64_t>{};
    // As the pass would read each entry: an unknown one is refused there, a
    // deleted one skipped, and a friendly one may push any mover.
    list_may_push_unfriendly_ = false;
    for (const std::uint64_t entry : movement_list_) {
        if (entry >= world_.actors_.size()) {
            // An unknown entry sets the flag so that the pass is not skipped and reaches the error
            // in movement_list_entry.
            list_may_push_unfriendly_ = true;
            break;
        }
        if (bit(world_.deleted_bits_, entry)) continue;
        if (world_.is_agent(entry) || world_.actors_[entry]->is_player()) {
            list_may_push_unfriendly_ = true;
            break;
        }
    }
    list_made_from_ = made_from;
    return movement_list_.size();
}

ActorWorld::MovementHost::Handle ActorWorld::MovementHost::next_handle(Handle handle) {
    return handle + 1;
}

std::optional<ActorWorld::MovementHost::Handle> ActorWorld::MovementHost::movement_list_entry(
    std::uint64_t position) {
    // Reads the list left by the last link_query; at() throws for a position past its end. Entries
    // are slot indexes, so entry 5 is returned as handle 0x100005.
    const std::uint64_t entry = movement_list_.at(position);
    if (entry >= world_.actors_.size())
        fail("Actor world: a movement list entry names an unknown actor");
    if (bit(world_.deleted_bits_, entry)) return std::nullopt;
    return entry + kFirstHandleBase;
}

std::optional<ActorWorld::MovementHost::Handle> ActorWorld::MovementHost::checked_handle(
    Handle actor) {
    // A bad handle throws here, so the optional that is returned always has a value.
    actor_index(actor);
    return actor;
}

std::optional<ActorWorld::MovementHost::Handle> ActorWorld::MovementHost::agent_handle(
    std::uint64_t slot) {
    if (slot > 3) return std::nullopt;
    const std::optional<std::uint64_t> index = world_.agent_slots_[slot];
    if (!index) return std::nullopt;
    // Slots 1 to 3 keep their index after the actor is deleted, so the bit has to be tested. Slot
    // 0 holds a player, which delete_actor refuses.
    if (slot != 0 && bit(world_.deleted_bits_, *index)) return std::nullopt;
    return *index + kFirstHandleBase;
}

float ActorWorld::MovementHost::edge_anchor_value(Handle actor) {
    return target(actor).anchor_value(1);
}

float ActorWorld::MovementHost::ladder_anchor_value(Handle actor) {
    return target(actor).anchor_value(2);
}

void ActorWorld::MovementHost::send_action(Handle sender, Handle target_handle,
                                           std::uint32_t action) {
    if (action != 7) fail("Actor world: 001e7f40 sends only action 7");
    // Both handles are checked even when no sink is set. The sink receives slot indexes, not
    // handles.
    const std::uint64_t from = actor_index(sender);
    const std::uint64_t to = actor_index(target_handle);
    if (world_.action_sink_) world_.action_sink_(from, to);
}

// ---- Water actors ----

std::uint64_t ActorWorld::WaterActors::index_of(std::uint32_t key) const {
    // The lower bound is tested first because the later tests subtract the base, and the size is
    // tested before the bit so that the bit vector is not read past its end.
    if (key < kFirstHandleBase || key - kFirstHandleBase >= world_.actors_.size() ||
        bit(world_.deleted_bits_, key - kFirstHandleBase))
        fail("Actor world: a water-effect read of an unknown or deleted actor");
    return key - kFirstHandleBase;
}

std::optional<std::int32_t> ActorWorld::WaterActors::generation(std::uint32_t key) const {
    if (key < kFirstHandleBase) return std::nullopt;
    const std::uint64_t index = key - kFirstHandleBase;
    // A missing actor is a normal answer here, unlike in index_of, which throws. A changed
    // generation tells the caller that the slot was rebuilt.
    if (index >= world_.actors_.size() || bit(world_.deleted_bits_, index)) return std::nullopt;
    return static_cast<std::int32_t>(world_.generations_[index]);
}

// This answer and the two below are the same for every actor and do not check the key.
bool ActorWorld::WaterActors::may_ripple(std::uint32_t) const { return true; }
WaterActorBounds ActorWorld::WaterActors::bounds(std::uint32_t) const { return kWaterActorBox; }
std::uint8_t ActorWorld::WaterActors::water_state(std::uint32_t) const { return 2; }

WaterVector ActorWorld::WaterActors::position(std::uint32_t key) const {
    return world_.actors_[index_of(key)]->current_position();
}

WaterVector ActorWorld::WaterActors::ripple_position(std::uint32_t key) const {
    return world_.actors_[index_of(key)]->current_position();
}

// ---- Default water sink ----

WaterEffectStyle ActorWorld::DefaultWaterSink::style() const {
    return target_ != nullptr ? target_->style() : WaterEffectStyle{};
}

void ActorWorld::DefaultWaterSink::deliver(const WaterEffectRequest& request) {
    if (target_ != nullptr) target_->deliver(request);
}

void ActorWorld::DefaultWaterSink::splash(std::int32_t kind, const WaterVector& point,
                                          const WaterVector& owner_position) {
    if (target_ != nullptr) target_->splash(kind, point, owner_position);
}

}  // namespace tovik
