/*
 * Runs weapon use for the level's actors: inventories, shots, bullets in flight and their hits.
 * Callers queue fire requests for pump, or call discharge, update_inventory and update_bullets
 * directly; these borrow a scratch, wire a host of callbacks to the actor side and the session's
 * services, run the weapon or bullet routine and append the resulting events to the caller's
 * vector. The tables are indexed by actor and must be sized by construct_inventories first, which
 * itself comes after set_weapon_models where a library is used. Shots share one bullet pool and
 * draw from one random state.
 */
#include "combat_world.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_world_random.h"
#include "bullet_hit.h"
#include "equipment_accept.h"
#include "gun_model.h"
#include "host_slot.h"
#include "inventory_view.h"
#include "port_cheats.h"
#include "projectile_candidates.h"
#include "weapon_model_library.h"
#include "weapon_update.h"

namespace tovik {
namespace {

[[noreturn]] void combat_world_fail(const std::string& text) {
    throw std::runtime_error(text);
}

constexpr const char* kKind3Unhosted =
    "Combat world: attached weapon models (record +13c, 0038c7d0) are not hosted";
constexpr const char* kEffects = "CombatEffectServices";
// Used for the hit roll while no hit_chance_scale callback is installed.
constexpr float kDefaultHitChance = 0.9f;
// Used by bullet_hit while the effect services supply no hit_scale.
constexpr float kDefaultHitScale = 0.3f;
// Offset of the gun record word that eject_shell_of tests before a shell leaves the gun; zero
// there means no shell is ejected.
constexpr std::size_t kGunShellWord = 0x404;

// Target 0 with ID -1 means no target: actor_of resolves handle 0 to nothing, so a bullet hit from
// an actor in this state reports no target. The aim modifier starts at 1, not at 0 like its
// neighbours.
ActorCombatState initial_combat_state() {
    ActorCombatState state;
    state.aim = 0.0f;
    state.accuracy = 0.0f;
    state.target = 0;
    state.target_id = -1;
    state.aim_modifier = 1.0f;
    state.aim_key = 0;
    state.time_ms = 0;
    return state;
}

bool holds_kind_3(const std::vector<WeaponInventoryEvent>& events) {
    for (const WeaponInventoryEvent& event : events)
        if (event.kind() == 3) return true;
    return false;
}

// The range is tested before the table is read. The text comes from the caller, so the error names
// the operation that was given the bad slot.
std::size_t checked_slot_point(std::uint8_t slot, const char* text) {
    if (slot > 7) combat_world_fail(text);
    return kSlotAttachPoint[slot];
}

// The bullet pool asks its static query with a start point and a travel
// vector; the actor side's query takes a point and a record whose point
// carries the travel vector.
std::optional<BulletStaticHit> pool_static_query(CombatActors& actors, const CombatPoint& start,
                                                 const CombatPoint& travel, std::uint64_t shooter) {
    BulletStaticHit ray;
    ray.point = travel;
    return actors.bullet_static_collision(start, ray, shooter);
}

// An event made in the caller's vector. A frame appends hundreds of these
// large records; made in place, each payload is moved only once.
CombatEvent& new_event(std::vector<CombatEvent>& events, std::uint64_t actor) {
    // The reference holds until the next append to the vector, which may move its contents. Fill
    // the event at once, or keep its index as pump does.
    CombatEvent& event = events.emplace_back();
    event.actor = actor;
    return event;
}

}  // namespace

// The database and the actor side are kept by reference and must outlive the world. A null random
// state is accepted here and fails at the first draw.
CombatWorld::CombatWorld(const WeaponDatabase& database, CombatActors& actors,
                         std::uint64_t* random_state)
    : database_(database), actors_(actors), random_state_(random_state) {
    // The bullet scan measures with the actor physics' frame inverse and
    // candidate test, which it cannot link itself.
    install_projectile_scan_geometry();
}

CombatWorld::~CombatWorld() = default;

// ---- Helpers ----

CombatWorld::ScratchLease::ScratchLease(CombatWorld& world)
    : world_(world), scratch_([&world]() -> Scratch& {
          // Scratches form a stack, so an operation started inside another gets its own lists. A
          // discharge at depth 0 whose shot goes through add_bullet takes depth 1, and a hit
          // reported during that call takes depth 2. Each scratch is allocated separately, so
          // growing the stack leaves references held by outer leases valid.
          if (world.scratch_depth_ == world.scratch_.size())
              world.scratch_.push_back(std::make_unique<Scratch>());
          Scratch& taken = *world.scratch_[world.scratch_depth_++];
          // The lists are emptied when a scratch is taken, so what an earlier or failed operation
          // left behind cannot leak into this one. Their storage stays for reuse, and so do the
          // kept discharge and pool hosts.
          taken.collected.clear();
          taken.bullets.clear();
          taken.notices.clear();
          return taken;
      }()) {}

// Searches the actors in index order and compares handles alone. It does not ask whether the actor
// is present or still has the expected object ID, so callers that hold an older handle check
// has_actor and the ID themselves. No result may mean a static or listed object as well as an
// unknown handle.
std::optional<std::uint64_t> CombatWorld::actor_of(std::uint64_t handle) const {
    if (handle == 0) return std::nullopt;
    const std::uint64_t count = actors_.actor_count();
    for (std::uint64_t i = 0; i < count; ++i)
        if (actors_.actor_handle(i) == handle) return i;
    return std::nullopt;
}

// The state belongs to the caller and is advanced in place, so an added, dropped or reordered draw
// changes the results of the draws after it.
std::uint32_t CombatWorld::random() {
    if (random_state_ == nullptr)
        combat_world_fail("Combat world: the actor world's random state is not supplied");
    return next_random(*random_state_);
}

// An installed player_query replaces the actor side's answer altogether; the two are not combined.
bool CombatWorld::player_flag(std::uint64_t actor) {
    return player_query ? player_query(actor) : actors_.is_player(actor);
}

// Asks the actor side directly instead of player_flag, so an actor that counts as a player through
// player_query alone does not get the infinite ammunition cheat.
bool CombatWorld::snapshot_keep(std::uint64_t actor) {
    return actors_.is_player(actor) && port_cheat_on(PortCheat::InfiniteAmmo) != 0;
}

// ---- Set-up ----

void CombatWorld::set_weapon_models(WeaponModelLibrary* library) {
    // The library has to be known while inventories are built, because build_inventory installs
    // the callback that applies their events only when it is set. Setting it later would leave the
    // models those inventories asked for unloaded and unattached, so the change is refused once an
    // inventory exists.
    if (!inventories_.empty())
        combat_world_fail(
            "Combat world: set the weapon model library before the inventories are constructed");
    weapon_models_ = library;
}

// The actor's rows in the other tables must exist before this runs. With a library set, each event
// is applied while the inventory is still being initialised, and apply_event writes the attached
// model table and the render bytes through at(), which throws for a missing row.
WeaponInventory CombatWorld::build_inventory(std::uint64_t actor, bool construct_flag) {
    WeaponInventoryHost host;
    host.player = player_flag(actor) ? 1 : 0;
    host.controlled = actors_.controlled(actor) ? 1 : 0;
    if (weapon_models_ != nullptr)
        host.on_event = [this, actor](const WeaponInventoryEvent& event) {
            apply_event(actor, event);
        };
    std::vector<WeaponInventoryEvent> events;
    WeaponInventory inventory;
    const auto owner = static_cast<std::uintptr_t>(actors_.actor_handle(actor));
    WeaponInventory::initialise(inventory, reinterpret_cast<void*>(owner), construct_flag,
                                database_, host, events);
    require_weapon_models(events);
    return inventory;
}

// Adds one row to each of the seven tables that run parallel to the inventories. A new table
// indexed by actor needs its row here and in construct_inventories, or the indexes stop matching.
void CombatWorld::append_actor_records() {
    combat_states_.push_back(initial_combat_state());
    inventory_hosts_.emplace_back();
    attached_models_.push_back({});
    item_trigger_states_.emplace_back();
    render_bytes_.push_back({});
    hidden_bytes_.push_back({});
    weapon_blocks_.emplace_back();
}

void CombatWorld::construct_inventories(const std::vector<std::uint32_t>& flags,
                                        std::size_t flag_count) {
    const std::uint64_t n = actors_.actor_count();
    // The flags are packed 32 to a word. Forty actors need two words, since 64 covers 40, while a
    // single word covers 32 and is refused.
    if (flag_count != n || flags.size() * 32 < flag_count)
        combat_world_fail("Combat world: one constructor flag per actor");
    // The old inventories go first and every table gets its n fresh rows before the loop, because
    // building an inventory can already write to its actor's rows.
    inventories_.clear();
    combat_states_.assign(n, initial_combat_state());
    inventory_hosts_.assign(n, WeaponInventoryHost{});
    attached_models_.assign(n, AttachedModelTable{});
    item_trigger_states_.assign(n, ItemTriggerState{});
    weapon_blocks_.assign(n, ActorWeaponBlock{});
    render_bytes_.assign(n, AttachPointBytes{});
    hidden_bytes_.assign(n, AttachPointBytes{});
    inventories_.reserve(n);
    // Actor i takes bit i % 32 of word i / 32: actor 37 reads bit 5 of word 1.
    for (std::uint64_t i = 0; i < n; ++i)
        inventories_.push_back(build_inventory(i, ((flags[i / 32] >> (i % 32)) & 1u) != 0));
}

void CombatWorld::append_inventory(bool construct_flag) {
    // The new inventory's index is the current inventory count, so the actor side must be exactly
    // one ahead. With five inventories and six actors the new one belongs to actor 5; with seven
    // actors it would be unclear whom the missing rows belong to, and the call fails.
    const std::uint64_t n = inventories_.size();
    if (actors_.actor_count() != n + 1)
        combat_world_fail("Combat world: append one inventory right after the actors append one");
    // The rows come before the inventory, whose construction events may write to them.
    append_actor_records();
    inventories_.push_back(build_inventory(n, construct_flag));
}

void CombatWorld::reset_inventory(std::uint64_t actor, bool construct_flag) {
    if (actor >= inventories_.size())
        combat_world_fail("Combat world: reset of an unknown inventory");
    // The rows are cleared before the inventory is rebuilt. Done afterwards, this would wipe the
    // attached models that the new inventory's construction events had just recorded.
    combat_states_[actor] = initial_combat_state();
    inventory_hosts_[actor] = WeaponInventoryHost{};
    attached_models_[actor] = AttachedModelTable{};
    item_trigger_states_[actor] = ItemTriggerState{};
    weapon_blocks_[actor] = ActorWeaponBlock{};
    inventories_[actor] = build_inventory(actor, construct_flag);
}

void CombatWorld::promote_inventory(std::uint64_t actor) {
    if (actor >= inventories_.size()) combat_world_fail("Combat world: no inventory to promote");
    // Stored in the table and not kept as a local, so the actor's stored host matches the one the
    // operation ran with. No notifications are wired, and the clip bonus is off unless
    // clip_bonus_query says otherwise.
    inventory_hosts_[actor] = inventory_host(actor, false, false);
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{inventories_[actor], database_, inventory_hosts_[actor], events};
    WeaponInventory::create_default_object(ops);
    require_weapon_models(events);
}

// Without a library the events only gather in the caller's list and nothing applies them. An event
// of kind 3 would then be an attached model that no table records, so it is reported as an error;
// with a library it has already been applied and the check passes.
void CombatWorld::require_weapon_models(const std::vector<WeaponInventoryEvent>& events) const {
    if (weapon_models_ == nullptr && holds_kind_3(events)) combat_world_fail(kKind3Unhosted);
}

// ---- Per actor ----

WeaponInventory& CombatWorld::inventory(std::uint64_t actor) {
    // An index past the end throws std::out_of_range, also before the inventories are constructed.
    // The reference is good until inventories are constructed again or one is appended.
    return inventories_.at(actor);
}

ActorCombatState& CombatWorld::actor_combat_state(std::uint64_t actor) {
    return combat_states_.at(actor);
}

ActorWeaponBlock& CombatWorld::actor_weapon_block(std::uint64_t actor) {
    return weapon_blocks_.at(actor);
}

const AttachedModelTable& CombatWorld::attached_models(std::uint64_t actor) const {
    return attached_models_.at(actor);
}

ItemTriggerState& CombatWorld::item_trigger_state(std::uint64_t actor) {
    return item_trigger_states_.at(actor);
}

std::uint8_t CombatWorld::hidden_byte(std::uint64_t actor, std::uint8_t point) const {
    const AttachPointBytes& bytes = hidden_bytes_.at(actor);
    // The actor is looked up first, so an unknown actor is reported as such even when the point is
    // bad too.
    if (point > 9) combat_world_fail("Combat world: hidden byte outside points 0..9");
    return bytes[point];
}

std::uint8_t CombatWorld::render_byte(std::uint64_t actor, std::uint8_t point) const {
    const AttachPointBytes& bytes = render_bytes_.at(actor);
    if (point > 9) combat_world_fail("Combat world: render byte outside points 0..9");
    return bytes[point];
}

void CombatWorld::set_slot_flag(std::uint64_t actor, std::uint8_t slot, std::uint8_t value) {
    // The slot is turned into its attach point here, since render bytes are stored by point and
    // not by slot.
    AttachPointBytes& bytes = render_bytes_.at(actor);
    bytes[checked_slot_point(slot, "00142e00: slot outside 0..7")] = value;
}

// Keeps two records in step: the slot's own flag and the hidden byte of its attach point, which
// has the opposite sense. Visible 1 stores hidden 0, and visible 0 stores hidden 1. Both the actor
// and the slot are checked before either is written.
void CombatWorld::set_slot_visible(std::uint64_t actor, std::uint8_t slot, std::uint8_t visible) {
    WeaponInventory& target = inventories_.at(actor);
    const std::size_t point =
        checked_slot_point(slot, "00142e40: slot outside 0..7 (00489d70 has 8 points)");
    target.slots[slot].flag = visible;
    hidden_bytes_.at(actor)[point] = static_cast<std::uint8_t>(visible ^ 1u);
}

void CombatWorld::clear_attached_model(std::uint64_t actor, std::uint8_t point) {
    // Zero marks the point as empty, which is what point_occupied and the shell code test. The
    // library is not told, so this releases no weapon model.
    attached_models_.at(actor).at(point) = 0;
}

// Returns the handle that ends up at the first point. With 7 at the first and 0 at the second, the
// first becomes empty and the result is 0. Both indexes are checked before the swap, so a bad one
// leaves the table as it was.
std::int32_t CombatWorld::swap_attached_models(std::uint64_t actor, std::uint64_t first,
                                               std::uint64_t second) {
    AttachedModelTable& models = attached_models_.at(actor);
    std::swap(models.at(first), models.at(second));
    return models[first];
}

// The callbacks hold the world's address and the actor's index, not references into the tables, so
// a host survives table growth but not the world being moved or destroyed.
WeaponInventoryHost CombatWorld::inventory_host(std::uint64_t actor, bool clip_bonus,
                                                bool with_notify) {
    WeaponInventoryHost host;
    host.player = player_flag(actor) ? 1 : 0;
    host.controlled = actors_.controlled(actor) ? 1 : 0;
    host.clip_bonus = clip_bonus ? 1 : 0;
    // The query's answer wins over the argument when it has one; an empty answer leaves the
    // argument in force.
    if (clip_bonus_query)
        if (const std::optional<bool> bonus = clip_bonus_query(actor)) host.clip_bonus = *bonus;
    if (weapon_models_ != nullptr) {
        host.point_occupied = [this, actor](std::uint8_t point) {
            return attached_models_.at(actor).at(point) != 0;
        };
        host.on_event = [this, actor](const WeaponInventoryEvent& event) {
            apply_event(actor, event);
        };
    } else {
        // Without a library apply_event cannot run, so no inventory event attaches a model and
        // each point is reported free.
        host.point_occupied = [](std::uint8_t) { return false; };
    }
    host.position = [this, actor] { return actors_.node_position(actor, -1); };
    // Left unset unless the caller asked for notifications and the session installed them. The
    // callback is looked up again at each call, so a later replacement takes effect in hosts
    // already built.
    if (with_notify && inventory_notify)
        host.notify = [this, actor](std::uint8_t kind, std::uint8_t slot, std::int32_t value) {
            host_slot(inventory_notify, "CombatWorld", "inventory_notify")(actor, kind, slot,
                                                                           value);
        };
    return host;
}

// Renews the actor's stored host and returns the operation bundle over it. The bundle refers to
// the inventory, the stored host and the caller's event list, so use it before appending an actor,
// which may move the first two.
WeaponInventoryOps CombatWorld::install_inventory_host(std::uint64_t actor, bool clip_bonus,
                                                       bool with_notify,
                                                       std::vector<WeaponInventoryEvent>& events) {
    WeaponInventory& target = inventories_.at(actor);
    inventory_hosts_.at(actor) = inventory_host(actor, clip_bonus, with_notify);
    return {target, database_, inventory_hosts_[actor], events};
}

const WeaponInventoryHost& CombatWorld::stored_inventory_host(std::uint64_t actor) const {
    return inventory_hosts_.at(actor);
}

// Runs at the moment the inventory emits an event. The attached model table is therefore up to
// date when the same operation next asks point_occupied. Word 1 of the event is the weapon and
// word 2 the attach point; kinds not handled below change nothing here.
void CombatWorld::apply_event(std::uint64_t actor, const WeaponInventoryEvent& event) {
    if (weapon_models_ == nullptr)
        combat_world_fail("Combat world: inventory events run only with the weapon model library");
    const auto weapon = static_cast<std::int32_t>(event.words[1]);
    const std::uint32_t point = event.words[2];
    switch (event.kind()) {
        case 1:
            weapon_models_->load_weapon(weapon, 0);
            break;
        case 2:
            weapon_models_->release_weapon(weapon, false);
            break;
        case 6:
            // The point comes straight from the event's words, so it is checked before it indexes
            // the ten bytes.
            if (point > 9) combat_world_fail("Combat world: clear_attach_24a2 outside points 0..9");
            render_bytes_.at(actor)[point] = 0;
            break;
        case 3:
        case 4:
        case 5: {
            // The replay takes a list, so the single event is wrapped in one. A lookup installed
            // by the session takes precedence over the library's model record.
            const std::vector<WeaponInventoryEvent> one{event};
            if (attached_model_lookup) {
                replay_equipment_events(attached_models_.at(actor), one, 0, attached_model_lookup);
                break;
            }
            // The library answers from the model's record: the id at +40a
            // and the byte after it (0038c7d0).
            replay_equipment_events(attached_models_.at(actor), one, 0, [this](std::int32_t model) {
                const GunModelInfo info = weapon_models_->model_info(model);
                return AttachedModel{static_cast<std::int16_t>(info.id), info.part_count};
            });
            break;
        }
        default:
            break;
    }
}

std::uint8_t CombatWorld::target_stance(std::uint64_t target, std::string_view label) {
    // A stance question without a target means the caller asked it in the wrong case, so it fails
    // instead of returning a default. The label puts the operation, such as fire or burst, into
    // the error text.
    if (target == 0)
        combat_world_fail("Combat world: a " + std::string(label) +
                          " target stance without a target");
    if (const std::optional<std::uint64_t> actor = actor_of(target))
        return tovik::target_stance(static_cast<std::int32_t>(actors_.stealth_word(*actor)));
    // Listed objects have no stealth word to read and count as stance 0. A handle that is neither
    // an actor nor listed is an error.
    if (target_services.is_listed_object && target_services.is_listed_object(target)) return 0;
    combat_world_fail("Combat world: " + std::string(label) +
                      " target is neither an actor nor a listed object (its +c8 is not hosted)");
}

// Accepts actors alone: a listed object has a stance in target_stance but no launch point here.
CombatPoint CombatWorld::target_point(std::uint64_t handle) {
    if (const std::optional<std::uint64_t> actor = actor_of(handle))
        return actors_.position(*actor);
    combat_world_fail(std::string(combat_world_text::kLaunchTargetNotActor));
}

// ---- Host bundles ----

std::uint64_t CombatWorld::add_bullet(std::uint64_t actor, const ShotRequest& shot,
                                      const BulletPoolHost& pool,
                                      std::vector<CombatEvent>& events) {
    // Takes a scratch of its own because the caller's is still in use. The bullet events wait in
    // it until the request returns, while hit notices go straight to the list the pool host was
    // built over. When that is the same list, the notices of a shot precede its bullet events.
    const ScratchLease scratch(*this);
    std::vector<BulletEvent>& produced = scratch->bullets;
    const std::uint64_t handle =
        tovik::request_bullet(bullet_pool_, shot, database_, pool, produced);
    for (BulletEvent& event : produced) new_event(events, actor).bullet.emplace(std::move(event));
    return handle;
}

// Builds a host that stands alone for one actor, with a fresh pool host for every shot. It holds a
// reference to the event list and must not outlive it. The questions about target stance, launch
// point, throwing and melee are not installed; the scratch version adds them.
WeaponDischargeHost CombatWorld::discharge_host(std::uint64_t actor,
                                                std::vector<CombatEvent>& events) {
    WeaponDischargeHost host;
    fill_discharge_members(host, FixedActor{actor});
    set_discharge_values(host, actor);
    host.add_bullet = [this, actor, &events](const ShotRequest& shot) {
        return add_bullet(actor, shot, pool_host(events), events);
    };
    return host;
}

const WeaponDischargeHost& CombatWorld::discharge_host(Scratch& scratch) {
    // The operation's hosts are kept in its scratch and built again only
    // when the set of installed services they depend on changed: every
    // member reads the operation's actor, target and request from the
    // scratch when called, and reaches the services through the world, so
    // a kept host answers as a new one would.
    const std::uint32_t services =
        (weapon_models_ != nullptr ? 1u : 0u) | (effect_services.launch_projectile ? 2u : 0u) |
        (effect_services.hold_class_5_fire ? 4u : 0u) | (scratch.request != nullptr ? 8u : 0u);
    // With just the library installed, a discharge gives mask 1 and a fire request gives 9,
    // because the throw and melee callbacks exist only for a request. A scratch passing from one
    // to the other therefore rebuilds its host. A further optional member needs a bit of its own,
    // or a kept host would go on with the old set.
    if (!scratch.discharge || scratch.discharge_services != services) {
        WeaponDischargeHost& host = scratch.discharge.emplace();
        scratch.discharge_services = services;
        fill_discharge_members(host, ScratchActor{&scratch});
        host.add_bullet = [this, &scratch](const ShotRequest& shot) {
            // A shot made while the kept pool host is still running, for example from one of its
            // own callbacks, gets a separate host. Rebuilding the kept one here could destroy the
            // callback being executed.
            if (scratch.pool_in_use)
                return add_bullet(scratch.actor, shot, pool_host(scratch.collected),
                                  scratch.collected);
            const std::uint32_t pool_services = installed_pool_services();
            if (!scratch.pool || scratch.pool_services != pool_services) {
                scratch.pool = pool_host(scratch.collected);
                scratch.pool_services = pool_services;
            }
            // A reused pool host does not pass through pool_host, which would drop the candidate
            // list. Actors may have moved since the last shot, so the list is dropped here.
            candidates_listed_ = false;
            scratch.pool_in_use = true;
            // Clears the flag when the shot throws as well. Left set, it would make the later
            // shots of this scratch build a new pool host each time.
            struct InUse {
                bool& flag;
                ~InUse() { flag = false; }
            } in_use{scratch.pool_in_use};
            return add_bullet(scratch.actor, shot, *scratch.pool, scratch.collected);
        };
        host.target_stance = [this, &scratch] {
            return target_stance(scratch.target, scratch.stance_label);
        };
        host.launch_target_point = [this, &scratch] { return target_point(scratch.target); };
        // The callbacks read the request pointer when they run, so a kept host follows whatever
        // request pump has put into the scratch.
        if (scratch.request != nullptr) {
            host.throw_motion = [this, &scratch](std::int32_t hold_class) {
                actors_.throw_motion(scratch.actor, hold_class, &scratch.request->input);
            };
            host.melee_attack = [this, &scratch] { actors_.melee_attack(scratch.actor); };
        }
    }
    WeaponDischargeHost& host = *scratch.discharge;
    // The handle, ID and flags are plain values copied into the host, so they are set again even
    // for a kept host, which may last have served another actor.
    set_discharge_values(host, scratch.actor);
    return host;
}

// Gives one bit to each service whose presence changes what pool_host installs. A new optional
// service must be added here too, or a kept host would miss it being installed or removed.
// Swapping one installed callable for another leaves the mask alone, and needs no rebuild because
// hosts reach it through the world.
std::uint32_t CombatWorld::installed_pool_services() const {
    const CombatEffectServices& e = effect_services;
    const bool present[] = {
        static_cast<bool>(e.tracer_create),  static_cast<bool>(e.tracer_width),
        static_cast<bool>(e.tracer_move),    static_cast<bool>(e.tracer_stop),
        static_cast<bool>(e.tracer_visible), static_cast<bool>(e.tracer_destroy),
        static_cast<bool>(e.tracer_scale),   static_cast<bool>(e.area_call),
        static_cast<bool>(e.blast_call),     static_cast<bool>(target_services.bullet_candidates)};
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < std::size(present); ++i)
        if (present[i]) mask |= 1u << i;
    return mask;
}

// Actor is a callable that yields the actor index. The members call it each time they run instead
// of reading it once here, which lets a kept host serve the next operation's actor. Optional
// services get a member only when installed, so the weapon routine can tell that they are absent.
template <class Actor>
void CombatWorld::fill_discharge_members(WeaponDischargeHost& host, Actor actor) {
    host.random = [this] { return random(); };
    host.shot_frame = [this, actor](bool second_hand, bool aim_view) {
        const std::uint64_t a = actor();
        const CombatMatrix frame = actors_.aim_view_shot_frame(a, second_hand ? 1 : 0, aim_view);
        // A shot through the aim view keeps its frame. Any other shot is turned to the replica's
        // aim when the session supplies one for this actor.
        if (aim_view || !replica_aim) return frame;
        const std::optional<ReplicaShotAim> aim = replica_aim(a);
        return aim ? replica_shot_frame(frame, *aim) : frame;
    };
    host.hit_roll = [this, actor] {
        return weapon_hit_roll(
            combat_states_.at(actor()), player_flag(actor()) ? 1 : 0, [this] { return random(); },
            hit_chance_scale ? hit_chance_scale() : kDefaultHitChance);
    };
    host.link_pellets = [this](std::uint64_t a, std::uint64_t b) {
        link_bullets(bullet_pool_, a, b);
    };
    host.effect_id = [this](std::int32_t number) { return actors_.effect_id(number); };
    host.effect_service = [this] { return actors_.effect_service_ready(); };
    host.attached_model_flag = [this](std::int32_t model) {
        if (weapon_models_ == nullptr)
            combat_world_fail(std::string(combat_world_text::kAttachedModels));
        return weapon_models_->has_flare(model);
    };
    if (weapon_models_ != nullptr)
        host.shell_eject = [this, actor](bool second_hand) {
            eject_shell_of(actor(), second_hand);
        };
    if (effect_services.launch_projectile)
        host.launch_projectile = [this, actor](const ShotRequest& shot, const CombatPoint& point,
                                               float value) {
            // The shooter travels as handle and object ID together, so a receiver can tell it from
            // a later object under the same handle.
            const ObjectWeakHandle who{actors_.actor_handle(actor()),
                                       static_cast<std::int32_t>(actors_.object_id(actor()))};
            host_slot(effect_services.launch_projectile, kEffects, "launch_projectile")(
                who, shot, point, value);
        };
    if (effect_services.hold_class_5_fire)
        host.hold_class_5_fire = [this, actor](std::uint64_t target, bool aim_view,
                                               std::int32_t node) {
            return host_slot(effect_services.hold_class_5_fire, kEffects, "hold_class_5_fire")(
                actor(), target, aim_view, node);
        };
}

void CombatWorld::set_discharge_values(WeaponDischargeHost& host, std::uint64_t actor) {
    const bool player = player_flag(actor);
    host.shooter = actors_.actor_handle(actor);
    host.shooter_id = static_cast<std::int32_t>(actors_.object_id(actor));
    host.player = player ? 1 : 0;
    // The AI flag gives the notice unless player_query is installed and names this actor a player.
    // Without that query the flag alone decides, whatever the actor side's is_player would say.
    host.target_notice = actors_.ai_flag(actor) != 0 && !(player_query && player) ? 1 : 0;
    host.controlled = actors_.controlled(actor) ? 1 : 0;
    host.no_out_of_ammo_event = no_out_of_ammo_event;
}

CombatWorld::ShellStep CombatWorld::step_shells(float elapsed_seconds) {
    ShellStep step;
    // Without a library there are no gun models to follow, so the step reports zeros and leaves
    // the weapon blocks alone.
    if (weapon_models_ == nullptr) return step;
    for (std::size_t actor = 0; actor < weapon_blocks_.size(); ++actor) {
        ActorWeaponBlock& block = weapon_blocks_[actor];
        for (std::uint8_t hand = 0; hand < 2; ++hand) {
            // The hand number is also its attach point, 0 or 1, and a zero handle means that hand
            // holds no model.
            if (actor >= attached_models_.size() || attached_models_[actor][hand] == 0) continue;
            const std::optional<CombatAttachFrames> frames =
                actors_.attach_point_frame(actor, hand);
            // A missing frame is counted and skipped here, since this runs for each armed hand of
            // every actor; eject_shell_of treats it as an error.
            if (!frames) {
                ++step.hands_without_attach_point;
                continue;
            }
            track_hand(block, hand, console_matrix(frames->point));
        }
        // Runs even when neither hand holds a gun, so shells ejected earlier keep moving. It
        // follows the hand tracking, so the hands' current frames are in the block by then.
        update_shells(block, elapsed_seconds);
        step.most_live = std::max<std::int32_t>(step.most_live, block.live_count);
    }
    // The running totals add up the missing attach points but keep the highest live count. Steps
    // with 2 and 3 missing give 5, while live counts of 4 and 6 give 6.
    shell_totals_.hands_without_attach_point += step.hands_without_attach_point;
    shell_totals_.most_live = std::max(shell_totals_.most_live, step.most_live);
    return step;
}

// Needs the model library, which it uses without a check; fill_discharge_members installs the
// callback leading here only when one is set.
void CombatWorld::eject_shell_of(std::uint64_t actor, bool second_hand) {
    const std::size_t hand = second_hand ? 1 : 0;
    const std::int32_t handle = attached_models_.at(actor)[hand];
    if (handle == 0) return;
    const GunModel& model = weapon_models_->model(handle);
    // Tells a word that was not written from one that holds zero. Zero is a valid answer meaning
    // no shell, while an unwritten word would make that answer meaningless, so it fails.
    if (!gun_record_written(model, kGunShellWord, 4))
        combat_world_fail(std::string(combat_world_text::kShellEjectGunWord));
    if (gun_record_word(model, kGunShellWord) == 0) return;
    const std::optional<CombatAttachFrames> frames =
        actors_.attach_point_frame(actor, static_cast<std::uint8_t>(hand));
    if (!frames) combat_world_fail(std::string(combat_world_text::kShellEjectFrames));
    eject_shell(weapon_blocks_.at(actor), model, hand, console_matrix(frames->point),
                console_matrix(frames->model_root), [this] { return random(); });
}

// The hit callback keeps a reference to the event list, so the list must outlive the host. The
// host kept in a scratch is built over that scratch's own list for this reason.
BulletPoolHost CombatWorld::pool_host(std::vector<CombatEvent>& events) {
    BulletPoolHost host;
    // The services are reached through the world rather than copied, so a
    // host is built without copying the session's callables; a member is
    // present exactly when its service is installed.
    if (effect_services.tracer_create)
        host.tracer_create = [this](std::int32_t style, const CombatMatrix& frame, float scale) {
            return host_slot(effect_services.tracer_create, kEffects, "tracer_create")(style, frame,
                                                                                       scale);
        };
    if (effect_services.tracer_width)
        host.tracer_width = [this](std::uint64_t tracer, float width) {
            host_slot(effect_services.tracer_width, kEffects, "tracer_width")(tracer, width);
        };
    if (effect_services.tracer_move)
        host.tracer_move = [this](std::uint64_t tracer, const CombatMatrix& frame, float elapsed) {
            host_slot(effect_services.tracer_move, kEffects, "tracer_move")(tracer, frame, elapsed);
        };
    if (effect_services.tracer_stop)
        host.tracer_stop = [this](std::uint64_t tracer) {
            host_slot(effect_services.tracer_stop, kEffects, "tracer_stop")(tracer);
        };
    if (effect_services.tracer_visible)
        host.tracer_visible = [this](std::uint64_t tracer) {
            return host_slot(effect_services.tracer_visible, kEffects, "tracer_visible")(tracer);
        };
    if (effect_services.tracer_destroy)
        host.tracer_destroy = [this](std::uint64_t tracer) {
            host_slot(effect_services.tracer_destroy, kEffects, "tracer_destroy")(tracer);
        };
    if (effect_services.tracer_scale)
        host.tracer_scale = [this] {
            return host_slot(effect_services.tracer_scale, kEffects, "tracer_scale")();
        };
    host.static_collision = [this](const CombatPoint& start, const CombatPoint& travel,
                                   std::uint64_t shooter) {
        return pool_static_query(actors_, start, travel, shooter);
    };
    host.object_id = [this](std::uint64_t handle) {
        if (const std::optional<std::uint64_t> actor = actor_of(handle))
            return static_cast<std::int32_t>(actors_.object_id(*actor));
        return actors_.static_object_generation(handle);
    };
    // A handle alone is not enough, as it may have passed to something else since the bullet took
    // it. An actor must be present and still carry the same ID; for other handles the object's
    // generation is compared.
    host.handle_valid = [this](std::uint64_t handle, std::int32_t id) {
        if (const std::optional<std::uint64_t> actor = actor_of(handle))
            return actors_.has_actor(*actor) &&
                   static_cast<std::int32_t>(actors_.object_id(*actor)) == id;
        return actors_.static_object_generation(handle) == id;
    };
    if (target_services.bullet_candidates) {
        // The session's list, asked for every step as before; the view keeps
        // the answer so the scan reads it without a further copy.
        host.candidates = [this] {
            return host_slot(target_services.bullet_candidates, "CombatTargetServices",
                             "bullet_candidates")();
        };
        // The span points into a member that the next call overwrites, so it must be used up
        // before the view is asked for again.
        host.candidate_view = [this] {
            session_candidates_ = host_slot(target_services.bullet_candidates,
                                            "CombatTargetServices", "bullet_candidates")();
            return std::span<const BulletCandidate>(session_candidates_);
        };
    } else {
        // Every actor, in index order. Bullets move no actor, so one list
        // serves every step of the call the host was built for.
        candidates_listed_ = false;
        host.candidates = [this] {
            const std::span<const BulletCandidate> listed = listed_actor_candidates();
            return std::vector<BulletCandidate>(listed.begin(), listed.end());
        };
        host.candidate_view = [this] { return listed_actor_candidates(); };
    }
    // An actor is aimed at by node, while a listed object has a single point and the node is
    // ignored. A listed object without the point callback ends in the same error as an unknown
    // handle.
    host.aim_point = [this](std::uint64_t handle, std::int32_t node) {
        if (const std::optional<std::uint64_t> actor = actor_of(handle))
            return actors_.node_position(*actor, node);
        if (target_services.is_listed_object && target_services.is_listed_object(handle) &&
            target_services.listed_object_point)
            return target_services.listed_object_point(handle);
        combat_world_fail(std::string(combat_world_text::kAimPointTarget));
    };
    host.hit = [this, &events](std::uint64_t victim, BulletHitRequest& request) {
        return bullet_hit(victim, request, events);
    };
    host.player_controlled = [this](std::uint64_t handle) {
        const std::optional<std::uint64_t> actor = actor_of(handle);
        return actor && player_flag(*actor) && actors_.controlled(*actor);
    };
    host.damage_static_object = [this](std::uint64_t object, std::uint64_t source,
                                       std::uint8_t kind, float damage) {
        actors_.damage_static_object(object, source, kind, damage);
    };
    host.is_actor = [this](std::uint64_t handle) { return actor_of(handle).has_value(); };
    host.effect_id = [this](std::int32_t number) { return actors_.effect_id(number); };
    host.static_material = [this](const BulletStaticHit& hit) {
        return actors_.static_material(hit);
    };
    // A listed object is plainly no player, but an unknown handle is an error and not a quiet
    // false.
    host.victim_is_player = [this](std::uint64_t handle) {
        if (const std::optional<std::uint64_t> actor = actor_of(handle)) return player_flag(*actor);
        if (target_services.is_listed_object && target_services.is_listed_object(handle))
            return false;
        combat_world_fail(std::string(combat_world_text::kVictimController));
    };
    if (effect_services.area_call)
        host.area_call = [this](const BulletAreaCall& call) {
            host_slot(effect_services.area_call, kEffects, "area_call")(call);
        };
    if (effect_services.blast_call)
        host.blast_call = [this](const BulletBlastCall& call) {
            // The record stays null when there is no shooter, when the shooter is an actor, or
            // when it was not registered by request_bullet. Otherwise it points into the world's
            // shooter map and is meant for the length of this call.
            const BulletObjectShooter* shooter = nullptr;
            if (call.shooter != 0 && !actor_of(call.shooter))
                if (const auto found = bullet_shooters_.find(call.shooter);
                    found != bullet_shooters_.end())
                    shooter = &found->second;
            host_slot(effect_services.blast_call, kEffects, "blast_call")(call, shooter);
        };
    return host;
}

// Builds the list on the first question after candidates_listed_ was cleared and returns the same
// list until it is cleared again. A rebuild reuses the storage, so spans handed out earlier must
// no longer be in use. Actors that are not present are left out, so positions in the list are not
// actor indexes.
std::span<const BulletCandidate> CombatWorld::listed_actor_candidates() {
    if (!candidates_listed_) {
        actor_candidates_.clear();
        const std::uint64_t count = actors_.actor_count();
        for (std::uint64_t i = 0; i < count; ++i)
            if (actors_.has_actor(i))
                actor_candidates_.push_back(
                    {actors_.actor_handle(i), actors_.bounds(i), actors_.position(i)});
        candidates_listed_ = true;
    }
    return actor_candidates_;
}

// Gathers what the hit routine must know about victim and shooter, lets it work through callbacks
// to the actor side, and files its notices. A listed object as victim returns 0 with nothing
// queued, and any other handle that is not an actor fails.
std::uint8_t CombatWorld::bullet_hit(std::uint64_t victim, BulletHitRequest& request,
                                     std::vector<CombatEvent>& events) {
    const std::optional<std::uint64_t> found = actor_of(victim);
    if (!found) {
        if (target_services.is_listed_object && target_services.is_listed_object(victim)) return 0;
        combat_world_fail(std::string(combat_world_text::kNonActorVictim));
    }
    const std::uint64_t i = *found;
    BulletVictim facts;
    facts.victim = victim;
    facts.player = player_flag(i) ? 1 : 0;
    facts.known = 1;
    facts.combat_word = static_cast<std::int32_t>(actors_.combat_word(i));
    facts.invulnerable = actors_.invulnerable(i);
    facts.is_agent = actors_.is_agent(i) ? 1 : 0;

    std::optional<BulletSource> source;
    std::optional<std::uint64_t> source_actor;
    const BulletObjectShooter* object_shooter = nullptr;
    const std::uint64_t s = request.shooter;
    // Shooter 0 leaves the source empty. An actor fills it from its combat state, and any other
    // shooter from the record that request_bullet stored.
    if (s != 0) {
        if (const std::optional<std::uint64_t> j = actor_of(s)) {
            source_actor = *j;
            const ActorCombatState& state = combat_states_.at(*j);
            std::uint64_t target = 0;
            // The shooter's target is passed on only while it is still the same actor: present,
            // and with the ID noted when it was targeted. If the handle now belongs to an actor
            // with another ID, the source names target 0.
            if (const std::optional<std::uint64_t> k = actor_of(state.target))
                if (actors_.has_actor(*k) &&
                    static_cast<std::int32_t>(actors_.object_id(*k)) == state.target_id)
                    target = state.target;
            source = BulletSource{s,
                                  static_cast<std::uint8_t>(actors_.controlled(*j) ? 1 : 0),
                                  static_cast<std::uint8_t>(player_flag(*j) ? 1 : 0),
                                  target,
                                  static_cast<std::uint8_t>(actors_.is_agent(*j) ? 1 : 0),
                                  1};
        } else {
            // An unregistered object shooter fails here, since its record supplies both the
            // controlled flag and the data queued with the hit effect.
            const auto registered = bullet_shooters_.find(s);
            if (registered == bullet_shooters_.end())
                combat_world_fail(std::string(combat_world_text::kUnknownShooter));
            object_shooter = &registered->second;
            source = BulletSource{};
            source->shooter = s;
            source->controlled = registered->second.data[0];
        }
    }

    // A replica's round hurts no one here (its player's own console sends
    // what it hurts), but it strikes the victim as any round does: the hit
    // volumes are asked with the victim's own reaction, so a round at a
    // victim whose vest is gone shows its wound where it struck.
    const bool replica = source_actor && replica_shooter && replica_shooter(*source_actor);

    // What the members need lives here for the call; they capture its
    // address, so the host is built without allocating.
    struct HitContext {
        CombatActors& actors;
        std::uint64_t victim;
        std::optional<std::uint64_t> source_actor;
        const BulletObjectShooter* object_shooter;
        bool replica;
    } const context{actors_, i, source_actor, object_shooter, replica};
    BulletHitHost host;
    host.random = [this] { return random(); };
    host.hit_volumes = [&context](const CombatPoint& point, const CombatPoint& direction,
                                  std::int32_t a, float b) {
        return context.actors.hit_location(context.victim, point, direction, a, b);
    };
    host.life_state = [&context] { return context.actors.life_state(context.victim); };
    host.apply_hit = [&context](std::uint8_t zone, std::uint8_t b, std::int32_t& penetration,
                                float damage) {
        // Only the damage is cleared. The effect is still queued with its zone and penetration,
        // which returning early would lose.
        if (context.replica) damage = 0.0f;
        if (context.object_shooter != nullptr)
            context.actors.queue_object_hit_effect(context.victim, context.object_shooter->data[0],
                                                   context.object_shooter->data, zone, b,
                                                   penetration, damage);
        else
            context.actors.queue_hit_effect(context.victim, context.source_actor, zone, b,
                                            penetration, damage);
    };
    host.hit_scale = effect_services.hit_scale ? effect_services.hit_scale() : kDefaultHitScale;

    const ScratchLease scratch(*this);
    std::vector<BulletHitNotice>& notices = scratch->notices;
    const std::int32_t result = bullet_hit_actor(facts, source, request, host, notices);
    // Notices are filed under the victim's index, not the shooter's.
    for (const BulletHitNotice& notice : notices) new_event(events, i).hit_notice = notice;
    return static_cast<std::uint8_t>(result);
}

// ---- Weapon use ----

namespace {

// A weapon routine's events made in place in the world's event list, each
// in a combat event of the operation's actor (a weapon event of a few
// hundred bytes made in a list of its own, then moved into a combat event of
// 624, was a fifth of a frame of shots). Should the operation fail, the list
// is put back as it was, so a failed operation leaves no half of its events.
class InPlaceWeaponEvents {
public:
    InPlaceWeaponEvents(std::vector<CombatEvent>& events, std::uint64_t actor)
        : events_(events), actor_(actor), start_(events.size()) {}
    ~InPlaceWeaponEvents() {
        // Compares the number of exceptions in flight with the number at construction, so the
        // events are removed only when this operation itself fails. A plain test for any exception
        // would also drop the events of an operation that succeeds inside a destructor during
        // unwinding.
        if (std::uncaught_exceptions() > unwinding_ && events_.size() > start_)
            events_.erase(events_.begin() + static_cast<std::ptrdiff_t>(start_), events_.end());
    }
    // Copying is ruled out because the list handed out holds this object's address, and a copy
    // would roll the same events back a second time.
    InPlaceWeaponEvents(const InPlaceWeaponEvents&) = delete;
    InPlaceWeaponEvents& operator=(const InPlaceWeaponEvents&) = delete;

    WeaponEventList list() { return WeaponEventList(this, &make); }

private:
    // A static function with an untyped target, because the event list stores a plain function
    // pointer and passes the object back to it. The reference returned is good until the next
    // event is made.
    static WeaponEvent& make(void* target) {
        auto& self = *static_cast<InPlaceWeaponEvents*>(target);
        return new_event(self.events_, self.actor_).weapon.emplace();
    }
    std::vector<CombatEvent>& events_;
    std::uint64_t actor_;
    std::size_t start_;
    int unwinding_ = std::uncaught_exceptions();
};

void append_collected(std::vector<CombatEvent>& collected, std::vector<CombatEvent>& events) {
    // The moved-from events stay in the collected list until the next lease of that scratch clears
    // it.
    for (CombatEvent& event : collected) events.push_back(std::move(event));
}

}  // namespace

bool CombatWorld::discharge(std::uint64_t actor, const WeaponDischargeInput& input,
                            std::vector<CombatEvent>& events) {
    if (actor >= actors_.actor_count())
        combat_world_fail("Combat world: discharge for an unknown actor");
    // Target 0 means a shot at nothing in particular and is allowed. The check comes before the
    // inventory is touched, so a refused call changes nothing.
    if (input.target != 0 && !actor_of(input.target) &&
        !(target_services.is_listed_object && target_services.is_listed_object(input.target)))
        combat_world_fail("Combat world: discharge target is neither an actor nor a listed object");
    const ScratchLease scratch(*this);
    std::vector<CombatEvent>& collected = scratch->collected;
    // The actor, target, label and request are set before discharge_host is called: it copies
    // values for the actor and picks its members by whether a request is present.
    scratch->actor = actor;
    scratch->target = input.target;
    scratch->stance_label = "discharge";
    scratch->request = nullptr;
    const WeaponDischargeHost& host = discharge_host(*scratch);
    WeaponInventory& weapons = inventories_.at(actor);
    // The snapshot is taken before the weapon routine can change the slots and is held until the
    // operation ends.
    const SlotSnapshotGuard guard{take_slot_snapshot(weapons, snapshot_keep(actor))};
    InPlaceWeaponEvents made(events, actor);
    const bool result = discharge_weapon(weapons, database_, input, host, made.list());
    // Bullet and hit events gather in the scratch while the routine runs and follow its weapon
    // events here. Appended to the caller's vector meanwhile, they could move the weapon event the
    // routine is still filling.
    append_collected(collected, events);
    return result;
}

void CombatWorld::fire_request(std::uint64_t actor, const WeaponFireInput& input) {
    // Checked when the request is queued, so the error reaches the caller who made it and not
    // whoever runs pump later.
    if (actor >= actors_.actor_count())
        combat_world_fail("Combat world: fire request for an unknown actor");
    fire_requests_.push_back({actor, input});
}

void CombatWorld::pump(std::vector<CombatEvent>& events) {
    // A request queued by a callback during this loop is handled in the same call, after those
    // already waiting. The head moves on before a request runs, so one that throws is used up, and
    // those behind it stay for the next pump.
    while (fire_head_ < fire_requests_.size()) {
        // A copy: a request queued by a callback may move the queue.
        const FireRequest request = fire_requests_[fire_head_++];
        // Emptied before the last request runs, not after. A request queued while it runs then
        // lands at index 0 with the head at 0, and the loop finds it; clearing afterwards would
        // discard it.
        if (fire_head_ == fire_requests_.size()) {
            fire_requests_.clear();
            fire_head_ = 0;
        }
        const std::uint64_t a = request.actor;
        // Read when the request is carried out, so it reflects what earlier requests in the queue
        // have done to the actor.
        const ActorFireState state = actors_.fire_state(a);
        const ScratchLease scratch(*this);
        std::vector<CombatEvent>& collected = scratch->collected;
        scratch->actor = a;
        scratch->target = request.input.target;
        scratch->stance_label = "fire";
        scratch->request = &request;
        const WeaponDischargeHost& host = discharge_host(*scratch);
        WeaponInventory& weapons = inventories_.at(a);
        const SlotSnapshotGuard guard{take_slot_snapshot(weapons, snapshot_keep(a))};
        // The request's result comes first, before the events the request
        // made: its place is taken now and its value set once known.
        InPlaceWeaponEvents made(events, a);
        // Taken after the rollback object has noted the size, so a failing request removes its
        // empty result event too. An index is kept because later events may move the vector.
        const std::size_t result_at = events.size();
        new_event(events, a);
        const std::int32_t result = actor_fire(weapons, database_, request.input, state, host, made.list());
        events[result_at].fire_result = result;
        append_collected(collected, events);
    }
}

void CombatWorld::update_inventory(std::uint64_t actor, float dt,
                                   std::vector<CombatEvent>& events) {
    WeaponInventory& weapons = inventories_.at(actor);
    const ScratchLease scratch(*this);
    std::vector<CombatEvent>& collected = scratch->collected;
    scratch->actor = actor;
    // A running burst goes on against the target stored in the inventory, so stance and launch
    // point questions during the update refer to that one.
    scratch->target = weapons.burst_target;
    scratch->stance_label = "burst";
    scratch->request = nullptr;
    const WeaponDischargeHost& host = discharge_host(*scratch);

    WeaponUpdateInput input;
    if (player_query) input.player = player_query(actor) ? 1 : 0;
    // An unknown handle is simply not valid here, where discharge treats it as an error: a burst's
    // target may have gone since the burst began.
    input.target_valid = [this](std::uint64_t handle, std::int32_t id) {
        if (const std::optional<std::uint64_t> found = actor_of(handle))
            return actors_.has_actor(*found) &&
                   static_cast<std::int32_t>(actors_.object_id(*found)) == id;
        if (target_services.is_listed_object && target_services.is_listed_object(handle))
            return actors_.static_object_generation(handle) == id;
        return false;
    };
    input.rating = actors_.weapon_rating(actor);
    // The frame rate is asked for only when the actor has a weapon rating; otherwise the callback
    // is left alone and 0 is passed.
    input.frame_rate = input.rating == kNoWeaponRating ? 0.0f : actors_.video_frame_rate();
    input.life_state = actors_.life_state(actor);
    input.torch = actors_.torch_host(actor);
    if (effect_services.update_notify)
        input.update_notify = [this, actor](float value) {
            host_slot(effect_services.update_notify, kEffects, "update_notify")(actor, value);
        };

    const SlotSnapshotGuard guard{take_slot_snapshot(weapons, snapshot_keep(actor))};
    InPlaceWeaponEvents made(events, actor);
    update_weapon(weapons, database_, dt, input, host, made.list());
    append_collected(collected, events);
}

void CombatWorld::update_bullets(float dt, std::vector<CombatEvent>& events) {
    const ScratchLease scratch(*this);
    // Both kinds of events are gathered in the scratch first, so a step that throws adds nothing
    // to the caller's vector.
    std::vector<CombatEvent>& collected = scratch->collected;
    std::vector<BulletEvent>& bullet_events = scratch->bullets;
    bullet_event_sink_ = &bullet_events;
    // The sink points into the leased scratch, so it is cleared on the way out, also after an
    // exception, before the lease ends.
    struct SinkReset {
        std::vector<BulletEvent>*& sink;
        ~SinkReset() { sink = nullptr; }
    } reset{bullet_event_sink_};
    tovik::update_bullets(bullet_pool_, dt, database_, pool_host(collected), bullet_events);
    // Counts what the step's hits collected, before the bullets' own events are added behind them.
    update_event_count_ = collected.size();
    for (CombatEvent& event : collected) events.push_back(std::move(event));
    // The pool is stepped once for the bullets of every shooter, so these events carry actor 0 as
    // a filler and not as the one who fired.
    for (BulletEvent& bullet : bullet_events)
        new_event(events, 0).bullet.emplace(std::move(bullet));
}

std::uint64_t CombatWorld::request_bullet(const ShotRequest& request,
                                          const BulletObjectShooter& shooter,
                                          std::vector<CombatEvent>& events) {
    // An actor's shots go through add_bullet, and bullet_hit reads an actor's facts from its
    // combat state, so a registered record for one would go unread.
    if (actor_of(request.shooter))
        combat_world_fail("Combat world: request_bullet is for a shooter that is not an actor");
    // Stored before the bullet is requested, because a hit may be reported during the request and
    // bullet_hit looks the shooter up. The entry stays for bullets still in flight, and a new
    // request from the same handle replaces it. Shooter 0 needs none, as a hit from it has no
    // source.
    if (request.shooter != 0) bullet_shooters_[request.shooter] = shooter;
    const ScratchLease scratch(*this);
    std::vector<BulletEvent>& produced = scratch->bullets;
    const std::uint64_t handle =
        tovik::request_bullet(bullet_pool_, request, database_, pool_host(events), produced);
    // These follow any hit notices, which the pool host has already put into the caller's vector.
    // They are filed under actor 0, since the shooter has no actor index.
    for (BulletEvent& bullet : produced) new_event(events, 0).bullet.emplace(std::move(bullet));
    return handle;
}

}  // namespace tovik
