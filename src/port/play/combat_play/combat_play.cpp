/*
 * Binds a combat session to an actor world: it checks the configuration, builds the adapter, the
 * combat world and the optional throws in that order, arms the actors and hooks each one. The
 * hooks and services are lambdas that capture the implementation's address, so the destructor has
 * to take the actor hooks back out of the world. Per-actor data lies in parallel arrays indexed by
 * actor number, which is why appending and resetting an actor follow the same sequence as
 * construction. The lookups translate between actor numbers, handles and object IDs, and read
 * their replaceable callbacks at call time.
 */
#include "combat_play.h"

#include <stdexcept>
#include <utility>

#include "actor_death.h"
#include "actor_fire.h"
#include "combat_play_impl.h"
#include "combat_throw_host.h"
#include "console_address.h"
#include "npc_node_graph.h"
#include "weapon_model_library.h"

namespace tovik {

// Throws unconditionally, so a function such as actor_index may end on it without returning a
// value, and code after a check can rely on the condition that was checked.
void combat_play_fail(const std::string& sentence) {
    throw std::runtime_error("Combat play: " + sentence);
}

namespace {

// One bit per actor, least significant first, as the combat world takes them.
std::vector<std::uint32_t> inventory_flag_words(const std::vector<bool>& flags) {
    // The size is rounded up to whole words: 33 actors give (33 + 31) / 32 = 2 words, and actor 32
    // is bit 0 of the second. No actors give an empty vector.
    std::vector<std::uint32_t> words((flags.size() + 31) / 32, 0);
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) words[i / 32] |= 1u << (i % 32);
    return words;
}

// An actor without a model still contributes a default one, so the adapter's model list keeps one
// element per actor and stays aligned with the actor numbers.
ActorHitModel hit_model_or_empty(const std::optional<ActorHitModel>& model) {
    return model ? *model : ActorHitModel{};
}

}  // namespace

// ---- Construction ----

CombatPlaySession::Impl::Impl(ActorWorld& world_in, const WeaponDatabase& database_in,
                              CombatPlayConfig config_in)
    : world(world_in), database(database_in), config(std::move(config_in)) {
    // The checks run before a host or hook is installed, so a refused configuration throws without
    // having changed the actor world. The code below then indexes the per-actor arrays by actor
    // number on the strength of the equal sizes.
    const std::uint64_t n = world.size();
    if (config.player >= n || !world.actor(config.player).is_player())
        combat_play_fail("the player index does not name a player actor");
    if (config.object_ids.size() != n || config.models.size() != n ||
        config.inventory_flags.size() != n || config.loadouts.size() != n)
        combat_play_fail("one object ID, model, inventory flag and record entry per actor");
    if (config.frame_counter_start < 50)
        combat_play_fail("the start value of the frame counter 0055a818 must be at least 50");
    // give_starting_weapons dereferences this optional without a test of its own, so its absence
    // has to be refused here.
    if (!config.increased_ammo_unlock)
        combat_play_fail("IncreasedAmmo (agent-data unlock 5) is not supplied");
    frame_counter = config.frame_counter_start;
    for (std::uint64_t i = 0; i < n; ++i) handles.push_back(world.actor(i).handle());

    ActorWorldCombatConfig actors;
    actors.object_ids = config.object_ids;
    for (const std::optional<ActorHitModel>& model : config.models)
        actors.models.push_back(hit_model_or_empty(model));
    // The lookup is read when the adapter asks, not now, so one installed later by
    // set_actor_lookup takes effect. Until then the answer is 0.
    actors.object_id_override = [this](std::uint64_t actor) -> std::uint32_t {
        return id_of_actor ? static_cast<std::uint32_t>(id_of_actor(actor)) : 0u;
    };
    if (config.neck_snap_unlock) actors.agent_unlock_0 = *config.neck_snap_unlock ? 1 : 0;
    actors.effects_optional = config.effects_absent ? 1 : 0;
    actors.effect_table = config.effect_id;
    if (config.weapon_rating_of)
        actors.weapon_rating = [this](std::uint64_t actor) {
            return static_cast<std::int32_t>(config.weapon_rating_of(actor));
        };
    actors.video_frame_rate = config.video_frame_rate;
    // A missing camera is refused when the aim view is asked for, not at construction, so a
    // session that never uses the aim view can run without one. Another actor than the configured
    // player is refused even with a camera supplied.
    actors.aim_view_camera = [this](std::uint64_t actor) -> CombatMatrix {
        if (actor != config.player)
            combat_play_fail(
                "the aim-view shot frame of an actor that is not the local player is not hosted");
        if (!config.aim_view_camera)
            combat_play_fail(
                "the camera +50 transform of the aim view (00176400, 00249b10, 002497c0) is not "
                "supplied");
        return config.aim_view_camera();
    };
    actors.light_manager = config.lights;
    actors.bullet_static_collision = config.bullet_static_hit;
    // A configured bullet test wins; the session's own is a fallback that needs a line-of-sight
    // world. With neither, the slot stays empty. The first hit of a flight has no previous hit, so
    // a default point is passed in its place.
    if (!actors.bullet_static_collision && config.los_world != nullptr)
        actors.bullet_static_collision = [this](const CombatPoint& from,
                                                const std::optional<BulletStaticHit>& previous,
                                                std::uint64_t) -> std::optional<BulletStaticHit> {
            return bullet_static_hit(from, previous ? previous->point : CombatPoint{});
        };
    if (config.materials != nullptr)
        actors.static_material = [this](const BulletStaticHit& hit) {
            return static_hit_material(hit);
        };
    actors.static_object_generation = [this](std::uint64_t handle) {
        return static_hit_object_id(handle);
    };
    actors.damage_static_object = [this](std::uint64_t handle, std::uint64_t source,
                                         std::uint8_t kind, float amount) {
        static_damage(handle, source, kind, amount);
    };
    // combat_world is still null at this point, because it is built from the adapter further down.
    // The lambda reaches it through this at call time, so the adapter must not ask for an offset
    // before construction has got that far. A slot whose model is 0 has no offset.
    if (config.weapon_models != nullptr)
        actors.attach_offset = [this](std::uint64_t actor,
                                      std::uint8_t slot) -> std::optional<CombatPoint> {
            const std::int32_t model = combat_world->attached_models(actor).at(slot);
            if (model == 0) return std::nullopt;
            return config.weapon_models->model_float4(model);
        };
    combat_actors = std::make_unique<ActorWorldCombat>(world, std::move(actors));
    // The actor world asks the session about the backpack a body holds.
    world.set_combat_host(body_backpack_host());

    // The combat world is constructed on the adapter, so the adapter has to exist first; the
    // hit-effect cursor, which reads the combat world, can only be connected after this line.
    combat_world = std::make_unique<CombatWorld>(database, *combat_actors, world.random_state());
    combat_actors->set_hit_effect_cursor([this] { return hit_effect_cursor(); });
    combat_world->set_weapon_models(config.weapon_models);
    combat_world->player_query = [this](std::uint64_t actor) { return player_driven(actor); };
    combat_world->clip_bonus_query = [this](std::uint64_t actor) { return increased_ammo(actor); };
    // The inventories must exist before give_starting_weapons fills them in the loop below.
    combat_world->construct_inventories(inventory_flag_words(config.inventory_flags), n);

    aim_penalties.assign(n, 0.0f);
    fire_notices.resize(n);
    for (std::uint64_t i = 0; i < n; ++i) give_starting_weapons(i);
    lit_spot_ids.assign(n, -1);
    for (std::uint64_t i = 0; i < n; ++i) hook(i);
    combat_actors->attach_secondary_update();
    if (config.throws) build_throws();
    if (config.hit_innocent_npc_chance) combat_world->hit_chance_scale = config.hit_innocent_npc_chance;
    // The views are written last, so they show the inventories with the starting weapons already
    // in them.
    combat_actors->write_inventory_views(*combat_world);
}

// An event's place is a count plus a word telling which list it counts in. With 12 events in the
// frame the cursor is {12, 0}; inside a bullet update it is the combat world's own event count
// with 1. Without the second word equal counts from the two lists could not be told apart.
ActorHitEffect::Cursor CombatPlaySession::Impl::hit_effect_cursor() const {
    ActorHitEffect::Cursor cursor;
    if (in_bullet_update) {
        cursor.words = {combat_world->update_event_count(), 1};
    } else {
        cursor.words = {frame.events.size(), 0};
    }
    return cursor;
}

// Two passes: create_flashlight has run for each actor, disabled ones included, before the first
// enabled actor is registered.
void CombatPlaySession::Impl::register_enabled_actors(CombatPlaySession& session) {
    for (std::uint64_t i = 0; i < handles.size(); ++i) create_flashlight(i);
    for (std::uint64_t i = 0; i < handles.size(); ++i)
        if (world.actor(i).enabled()) session.register_actor(i);
}

// The actor world must still be alive here, and it keeps running afterwards, so a hook left in it
// would call into a destroyed object. The throws go first because they were given pointers to the
// adapter and the combat world.
CombatPlaySession::Impl::~Impl() {
    throws.reset();
    world.set_combat_host({});
    if (config.player < world.size()) {
        world.actor(config.player).set_pad_combat_hooks({});
        world.actor(config.player).set_button_trigger({}, {});
    }
    // The loop is bounded by both sizes, because the world may already hold an actor that
    // append_actor has not taken in; such an actor has no hooks of this session.
    if (combat_actors)
        for (std::uint64_t i = 0; i < world.size() && i < aim_penalties.size(); ++i) {
            unhook(i);
            world.actor(i).set_combat_receiver({});
        }
}

// An entry with give 0 leaves the inventory as it was constructed. A weapon ID of -1 is skipped,
// so {5, -1} adds one weapon. The events are collected across the additions and the equipping, and
// the models they call for are requested once at the end.
void CombatPlaySession::Impl::give_starting_weapons(std::uint64_t actor) {
    const ActorLoadoutEntry& entry = config.loadouts.at(actor);
    if (entry.give == 0) return;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops =
        combat_world->install_inventory_host(actor, *config.increased_ammo_unlock, true, events);
    for (const std::int32_t id : {entry.first, entry.second})
        if (id != -1) WeaponInventory::add_weapon(ops, id, true, false);
    WeaponInventory::equip_first_weapon(ops);
    combat_world->require_weapon_models(events);
}

// Runs only when config.throws is set, since that is dereferenced below. The session bundle
// carries raw pointers to the world, the adapter, the database, the registrations and the
// statistics, so these must outlive the throws.
void CombatPlaySession::Impl::build_throws() {
    CombatThrowSession session;
    session.world = &world;
    session.adapter = combat_actors.get();
    session.combat_world = combat_world.get();
    // The throws reach the combat world and its adapter (inventories, item
    // triggers, hit scans) through this bundle; without it the IR switch of
    // the pickup menu and every item trigger stop. The throws hand the
    // adapter all three of their hooks: a fire of a grenade or star starts
    // its throw, a melee fire the attack, and the secondary playback plays
    // every actor's layer (a reload's one-shot hands the layer back to the
    // aim through it).
    session.combat = combat_throw_host(*combat_world, *combat_actors);
    session.database = &database;
    session.registrations = &registrations;
    session.object_ids = config.object_ids;
    session.object_id = [this](std::uint64_t actor) { return actor_object_id(actor); };
    session.lookup = [this](std::int32_t id) { return handle_of_object_id(id); };
    // An empty slot in fire_notices means that no controller was linked for this actor. The throw
    // is then refused with a clear text instead of calling an empty function.
    session.fire_notice = [this](std::uint64_t actor, std::uint64_t object, bool flag) {
        if (actor >= fire_notices.size() || !fire_notices[actor])
            combat_play_fail(
                "the fire notice +cc (0014f460) of an AI thrower without a linked controller");
        fire_notices[actor](object, flag);
    };
    if (config.agent_statistics) session.statistics = &*config.agent_statistics;
    // Resolves what is not an actor, and answers none for an actor handle so that the throws treat
    // it as one of their own actors. A listed object is asked before a node, so where one key
    // names both, the listed object's ID is used.
    session.base_object =
        [this](std::uint64_t handle) -> std::optional<CombatThrowSession::BaseObject> {
        if (is_actor_handle(handle)) return std::nullopt;
        if (const std::optional<ListedObject> object = listed(handle))
            return CombatThrowSession::BaseObject{object->object_id, 0, {}};
        if (const std::optional<std::int32_t> node = node_of_key(handle))
            return CombatThrowSession::BaseObject{
                static_cast<std::int32_t>(node_graph->node(*node).id_word), 0, {}};
        return std::nullopt;
    };
    // The throws take a copy, so the session's own configuration stays complete for later readers
    // of config().
    CombatThrowConfig throw_config = *config.throws;
    throws = std::make_unique<CombatThrows>(std::move(session), std::move(throw_config));

    // These services dereference throws without a test. They are installed only once the object
    // exists, and the combat world must not run them after the destructor has reset it.
    CombatEffectServices& e = combat_world->effect_services;
    e.area_call = [this](const BulletAreaCall& call) { throws->bullet_area(call); };
    e.blast_call = [this](const BulletBlastCall& call, const BulletObjectShooter* shooter) {
        throws->bullet_blast(call, shooter);
    };
    // A launcher's shot leaves as a thrown item of the throw session.
    e.launch_projectile = [this](const ObjectWeakHandle& owner, const ShotRequest& shot,
                                 const CombatPoint& point, float value) {
        throws->launch_item(owner, shot, point, value);
    };
    // A hold class 5 item (the air taser) fires its wire instead of a bullet,
    // and the held item steps with the actor's weapon update; without these a
    // player's taser never leaves the hand.
    e.hold_class_5_fire = [this](std::uint64_t actor, std::uint64_t target, bool aim_view,
                                 std::int32_t node) {
        return throws->fire_air_taser(actor, target, aim_view ? 1 : 0,
                                      static_cast<std::uint32_t>(node));
    };
    e.update_notify = [this](std::uint64_t actor, float dt) { throws->step_air_taser(actor, dt); };
}

// ---- Per-actor hooks ----

void CombatPlaySession::Impl::hook(std::uint64_t n) {
    // The lambdas capture the actor number and look the state up on each call. A captured
    // reference into per-actor storage could dangle once append_actor makes that storage grow.
    // reset_actor calls this again for a number that is already in use.
    SoloActorSimulation& a = world.actor(n);
    a.set_frame_end_hook([this, n](float dt) { combat_update(n, dt); });
    a.set_secondary_component([this, n] { return &combat_actors->secondary_state(n); });
    // The death of an actor holding an item reads its secondary mode input and
    // hands back the held item's secondary value, which goes to the secondary
    // record by the guarded write.
    a.set_secondary_mode_hooks([this, n] { return secondary_mode_input(n, 0); },
                               [this, n](std::uint8_t value) {
                                   ActorSecondaryState& state = combat_actors->secondary_state(n);
                                   set_state_byte_guarded(state.request, state.request2, value);
                               });
    // Answers whether the actor is armed and the kind of its held item. With a nonzero first view
    // byte a weapon in any slot counts; otherwise only an active slot does. Slots holding -1, 12,
    // -1 with none active give {true, 0} in the first case and {false, 0} in the second.
    a.set_pair_query([this, n]() -> std::pair<bool, std::uint8_t> {
        const WeaponInventory& weapons = inventory(n);
        bool armed = false;
        if (world.actor(n).controller_view()[0] != 0) {
            for (const WeaponSlot& slot : weapons.slots) armed = armed || slot.weapon_id != -1;
        } else {
            armed = weapons.active_slot != kNoSlot;
        }
        if (weapons.active_slot == kNoSlot) return {armed, 0};
        const std::int32_t held = weapons.slots.at(weapons.active_slot).weapon_id;
        return {armed, weapon_record_u8(database.record(held), weapon_field::kItemKind)};
    });
    // An actor that comes back (re-activation, or activation while present)
    // starts its upper-body layer afresh: the secondary record with its
    // one-shots, the AI's reload byte of its weapon block, and the secondary
    // mode its held item asks for now. (A LAN level's authored NPC enters the
    // network through the actor's activation callback, not through this.)
    a.set_activation_hook([this, n]() -> std::uint8_t {
        // The record is cleared before the request is applied; the other way round the new mode
        // would be wiped at once. The caller gets the high byte of the 16-bit result, so 0x0302
        // returns 3.
        combat_actors->secondary_state(n) = ActorSecondaryState{};
        inventory(n).ai_reloading = 0;
        const std::uint16_t mode =
            combat_actors->apply_secondary_request(n, secondary_mode_input(n, 0));
        return static_cast<std::uint8_t>(mode >> 8);
    });
    a.set_deactivation_hook([this, n] {
        if (throws) {
            for (std::uint32_t slot = 0; slot < 3; ++slot) throws->release_effect_slot(n, slot);
            return;
        }
        line("00185d40 actor " + std::to_string(n) + ": slots off, sound stop G_TASER_BODY");
    });
    // The hooks are installed while the Impl is being constructed, but owner_session is set only
    // afterwards by the session's constructor. A presence change in between is dropped by this
    // test.
    a.set_presence_observer([this, n](bool present) {
        if (owner_session != nullptr) owner_session->presence_changed(n, present);
    });
}

// Mirrors hook setter for setter. A hook added there needs its counterpart here, or it would stay
// in the actor world with a pointer to a destroyed Impl.
void CombatPlaySession::Impl::unhook(std::uint64_t n) {
    SoloActorSimulation& a = world.actor(n);
    a.set_frame_end_hook({});
    a.set_secondary_component({});
    a.set_secondary_mode_hooks({}, {});
    a.set_pair_query({});
    a.set_activation_hook({});
    a.set_deactivation_hook({});
    a.set_presence_observer({});
}

// ---- Lookups ----

bool CombatPlaySession::Impl::is_actor_handle(std::uint64_t handle) const {
    // A result of find_actor is an actor number only when it lies below handles.size(); the other
    // lookups here use the same test for not found.
    return find_actor(handle) < handles.size();
}

// The location goes into the error text, so a foreign handle can be traced to the lookup that
// received it.
std::uint64_t CombatPlaySession::Impl::actor_index(std::uint64_t handle,
                                                   std::source_location where) const {
    if (const std::uint64_t i = find_actor(handle); i < handles.size()) return i;
    combat_play_fail("object 0x" + hex_text(handle) + " is not an actor of the world (combat_play:" +
                     std::to_string(where.line()) + ")");
}

// The installed lookup goes first, and its 0 means no answer: an actor whose table entry is 41
// keeps ID 41 when the lookup returns 0, and takes 90 when it returns 90.
std::int32_t CombatPlaySession::Impl::actor_object_id(std::uint64_t actor) const {
    if (id_of_actor)
        if (const std::int32_t id = id_of_actor(actor); id != 0) return id;
    return static_cast<std::int32_t>(config.object_ids.at(actor));
}

std::optional<ListedObject> CombatPlaySession::Impl::listed(std::uint64_t handle) const {
    // A lit spot answers for itself, even where a hotbox shares its key.
    if (!listed_object || is_actor_handle(handle) || is_spot_key(handle)) return std::nullopt;
    return listed_object(handle);
}

std::int32_t CombatPlaySession::Impl::object_id(std::uint64_t handle) const {
    if (const std::uint64_t i = find_actor(handle); i < handles.size()) return actor_object_id(i);
    // A lit spot and a node answer for themselves: the target manager's list
    // holds them beside the actors, and the HUD and the picks ask each entry.
    if (is_spot_key(handle)) return lit_spot_ids.at(handle - kLitSpotIdBase);
    if (const std::optional<std::int32_t> node = node_of_key(handle))
        return static_cast<std::int32_t>(node_graph->node(*node).id_word);
    if (listed_object)
        if (const std::optional<ListedObject> object = listed_object(handle))
            return object->object_id;
    // The handle was already found not to be an actor, so this call does not return an index: it
    // serves to throw the common refusal for an unknown object.
    return actor_object_id(actor_index(handle, std::source_location::current()));
}

// Returns a handle, not an actor number, and 0 when nothing matches. A nonzero answer of the
// installed lookup is taken as it is, without the traversal test that the scans below apply.
std::uint64_t CombatPlaySession::Impl::actor_of(std::int32_t id) const {
    if (handle_of_id)
        if (const std::uint64_t handle = handle_of_id(id); handle != 0) return handle;
    if (!id_of_actor) {
        // The table's own IDs: a plain scan, the traversal asked only on a match.
        const auto wanted = static_cast<std::uint32_t>(id);
        const std::uint32_t* const ids = config.object_ids.data();
        const std::size_t count = handles.size();
        // The first traversable match wins. If actors 2 and 5 share an ID and actor 2 is not
        // traversable, the handle of actor 5 is returned.
        for (std::size_t i = 0; i < count; ++i)
            if (ids[i] == wanted && world.traversable(i)) return handles[i];
        return 0;
    }
    for (std::uint64_t i = 0; i < handles.size(); ++i)
        if (actor_object_id(i) == id && world.traversable(i)) return handles[i];
    return 0;
}

// The view byte decides first. The configured player with a zero byte answers false before the
// remote list is asked, so listing it there has no effect. Empty entries of the list are skipped.
bool CombatPlaySession::Impl::player_driven(std::uint64_t actor) const {
    if (world.actor(actor).controller_view()[0] != 0) return true;
    if (actor == config.player || !config.remote_humans) return false;
    for (const std::optional<std::uint64_t>& human : config.remote_humans())
        if (human && *human == actor) return true;
    return false;
}

// Three answers: the local player's own unlock, a remote player's as far as it is known, and none
// for an actor no player drives. The local player is tested first, so its answer does not depend
// on whether player_driven holds at the moment.
std::optional<bool> CombatPlaySession::Impl::increased_ammo(std::uint64_t actor) const {
    if (actor == config.player) return config.increased_ammo_unlock.value_or(false);
    if (player_driven(actor)) {
        if (!config.increased_ammo_of) return false;
        return config.increased_ammo_of(actor).value_or(false);
    }
    return std::nullopt;
}

// Null means that no slot is active, so callers must test the result.
const WeaponRecord* CombatPlaySession::Impl::held_record(std::uint64_t actor) {
    const WeaponInventory& weapons = inventory(actor);
    if (weapons.active_slot == kNoSlot) return nullptr;
    return &database.record(weapons.slots.at(weapons.active_slot).weapon_id);
}

// Text produced outside a frame is held in pending_lines instead of being added to a frame record
// that is not being filled.
void CombatPlaySession::Impl::line(std::string text) {
    if (in_frame)
        frame.lines.push_back(std::move(text));
    else
        pending_lines.push_back(std::move(text));
}

// ---- The session ----

CombatPlaySession::CombatPlaySession(ActorWorld& world, const WeaponDatabase& database,
                                     CombatPlayConfig config)
    : impl_(std::make_unique<Impl>(world, database, std::move(config))) {
    // The back pointer is set before the registration, which works through the session. This
    // cannot happen inside the Impl's constructor, because impl_ is not assigned until that has
    // returned.
    impl_->owner_session = this;
    impl_->register_enabled_actors(*this);
    impl_->install_pad_hooks(*this);
    impl_->install_button_hooks(*this);
}

CombatPlaySession::~CombatPlaySession() = default;

void CombatPlaySession::append_actor(std::uint32_t object_id, std::optional<ActorHitModel> model,
                                     bool inventory_flag, ActorLoadoutEntry loadout,
                                     std::optional<SecondaryMotionRegistry> motion_registry) {
    Impl& s = *impl_;
    const std::uint64_t n = s.config.object_ids.size();
    // With 5 actors in the tables the world must hold exactly 6, and the new one is number 5. The
    // checks precede the first push_back, so a refused call leaves the parallel arrays at equal
    // length.
    if (s.world.size() != n + 1) combat_play_fail("append one actor right after the world appends it");
    if (s.world.actor(n).is_player()) combat_play_fail("an appended actor is an AI actor");
    if (s.throws && !motion_registry)
        combat_play_fail("an appended actor needs its motion registry for the throw flow");
    s.handles.push_back(s.world.actor(n).handle());
    s.config.object_ids.push_back(object_id);
    s.config.models.push_back(model);
    s.config.inventory_flags.push_back(inventory_flag);
    s.config.loadouts.push_back(loadout);
    s.combat_actors->append_actor(object_id, hit_model_or_empty(model));
    s.combat_world->append_inventory(inventory_flag);
    s.aim_penalties.push_back(0.0f);
    s.fire_notices.emplace_back();
    // The loadout entry and the inventory for this number had to be appended above, since this
    // reads the one and fills the other.
    s.give_starting_weapons(n);
    s.create_flashlight(n);
    s.hook(n);
    if (s.throws) s.throws->append_actor(object_id, std::move(motion_registry));
    s.combat_actors->write_inventory_view(n, *s.combat_world);
}

// The actor keeps its number, handle, object ID and inventory flag; its model, loadout and combat
// state are replaced. The inventory is reset before the starting weapons are given, so they go
// into the new inventory and are not wiped by the reset.
void CombatPlaySession::reset_actor(std::uint64_t actor, std::optional<ActorHitModel> model,
                                    ActorLoadoutEntry loadout,
                                    std::optional<SecondaryMotionRegistry> motion_registry) {
    Impl& s = *impl_;
    if (actor >= s.config.object_ids.size()) combat_play_fail("reset of an unknown actor");
    if (s.world.actor(actor).is_player()) combat_play_fail("a reset actor is an AI actor");
    if (s.throws && !motion_registry)
        combat_play_fail("a reset actor needs its motion registry for the throw flow");
    s.config.models[actor] = model;
    s.config.loadouts[actor] = loadout;
    s.combat_actors->reset_actor(actor, hit_model_or_empty(model));
    s.combat_world->reset_inventory(actor, s.config.inventory_flags[actor]);
    s.aim_penalties[actor] = 0.0f;
    s.give_starting_weapons(actor);
    s.hook(actor);
    if (s.throws) s.throws->reset_actor(actor, std::move(motion_registry));
    s.combat_actors->write_inventory_view(actor, *s.combat_world);
}

std::int32_t CombatPlaySession::object_id(std::uint64_t handle) const {
    return impl_->object_id(handle);
}

std::uint64_t CombatPlaySession::actor_of(std::int32_t object_id) const {
    return impl_->actor_of(object_id);
}

bool CombatPlaySession::has_actor(std::int32_t object_id) const { return actor_of(object_id) != 0; }

// A zero handle answers false, but an unknown nonzero one throws through object_id.
bool CombatPlaySession::object_has_id(std::uint64_t handle, std::int32_t object_id) const {
    const Impl& s = *impl_;
    if (handle == 0) return false;
    if (const std::uint64_t i = s.find_actor(handle); i < s.handles.size())
        return s.actor_object_id(i) == object_id;
    return s.object_id(handle) == object_id;
}

// An actor answers with its node position, a listed object with the position in its record. A lit
// spot is never taken as a listed object, so its key is refused here although object_id accepts
// it.
CombatPoint CombatPlaySession::object_point(std::uint64_t handle) {
    Impl& s = *impl_;
    if (const std::uint64_t i = s.find_actor(handle); i < s.handles.size())
        return s.combat_actors->node_position(i, 255);
    if (const std::optional<ListedObject> object = s.listed(handle)) return object->position;
    combat_play_fail("the virtual +c0 of an object that is neither an actor nor a hosted object");
}

std::uint64_t CombatPlaySession::actor_index(std::uint64_t handle,
                                             std::source_location where) const {
    return impl_->actor_index(handle, where);
}

// Registrations store the object ID they were made with, so the actors among them are rewritten
// after the new lookup is in place. Entries for other objects keep their ID.
void CombatPlaySession::set_actor_lookup(std::function<std::int32_t(std::uint64_t)> id_of_actor) {
    Impl& s = *impl_;
    s.id_of_actor = std::move(id_of_actor);
    for (AreaObjectEntry& entry : s.registrations)
        if (const std::uint64_t i = s.find_actor(entry.handle); i < s.handles.size())
            entry.object_id = s.actor_object_id(i);
}

void CombatPlaySession::set_object_lookup(std::function<std::uint64_t(std::int32_t)> handle_of_id) {
    impl_->handle_of_id = std::move(handle_of_id);
}

void CombatPlaySession::set_listed_object_lookup(
    std::function<std::optional<ListedObject>(std::uint64_t)> listed_object) {
    impl_->listed_object = std::move(listed_object);
}

const CombatPlayConfig& CombatPlaySession::config() const { return impl_->config; }
ActorWorldCombat& CombatPlaySession::combat_actors() { return *impl_->combat_actors; }
CombatWorld& CombatPlaySession::combat_world() { return *impl_->combat_world; }
CombatThrows* CombatPlaySession::combat_throws() { return impl_->throws.get(); }
std::optional<AgentStatistics>& CombatPlaySession::agent_statistics() {
    return impl_->config.agent_statistics;
}
bool CombatPlaySession::reset_agent_statistics() {
    if (!impl_->config.agent_statistics) return false;
    // Only the level's share goes: the career totals gathered before this
    // level began are the agent's and must survive a scripted restart.
    impl_->config.agent_statistics->undo_level();
    return true;
}
std::vector<AreaObjectEntry>& CombatPlaySession::target_registrations() {
    return impl_->registrations;
}
TargetingState& CombatPlaySession::target_focus() { return impl_->targeting; }
LockState& CombatPlaySession::lock_state() { return impl_->lock; }
std::uint64_t CombatPlaySession::player() const {
    return impl_->config.player;
}
void CombatPlaySession::set_target_candidates(std::vector<TargetRef> candidates) {
    impl_->candidates = std::move(candidates);
}

// A list that was set wins even when it is empty: an empty one gives the HUD no candidates, and
// only a list never set falls back to the registrations.
std::vector<TargetRef> CombatPlaySession::Impl::hud_candidates() const {
    if (candidates) return *candidates;
    std::vector<TargetRef> listed;
    listed.reserve(registrations.size());
    for (const AreaObjectEntry& entry : registrations) listed.push_back({entry.handle, entry.object_id});
    return listed;
}

// Shares the explicit list with hud_candidates but falls back to the HUD's hostile entries, so
// without a set list the picks depend on what hud_state holds.
std::vector<TargetRef> CombatPlaySession::Impl::pick_candidates() const {
    return candidates ? *candidates : hud_state.hostile;
}

// Digits come out lowest first and are inserted at the front: 0x1a yields a, then 1 before it. The
// loop body runs once before the test, so 0 gives "0" and not an empty text.
std::string CombatPlaySession::hex_text(std::uint64_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), kDigits[value & 0xf]);
        value >>= 4;
    } while (value != 0);
    return text;
}

std::string CombatPlaySession::hex8_text(std::uint32_t value) { return hex8(value); }

// The included list expands the macro once per slot, using the name both as the config member and
// as the reported text. A slot marked as network is checked only when networked is true, so a solo
// game does not report it as empty.
void list_empty_combat_config_slots(const CombatPlayConfig& config, bool networked,
                                    EmptyHostSlots& empty) {
#define TOVIK_COMBAT_CONFIG_SLOT(name, network, serves, ...) \
    if (networked || !(network)) list_if_empty(empty, config.name, "CombatPlayConfig", #name, serves);
#include "combat_play_config_slots.inl"
#undef TOVIK_COMBAT_CONFIG_SLOT
}

}  // namespace tovik
