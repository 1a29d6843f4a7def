/*
 * Joins thrown items, melee, the air taser, stuns, burning and secondary motions to the actors of
 * one session world. Construction checks the session and config, gives each actor an entry in a
 * set of parallel vectors, builds the ThrowWorld and installs callbacks on the actors and the
 * adapter; much of the later work arrives through those callbacks. The rules themselves run in
 * free routines that reach the world through host structs of lambdas filled here. What happened
 * collects in one shared frame until take_frame empties it. An actor added to the world needs
 * append_actor straight afterwards, and the callbacks come off before the object dies.
 */
#include "combat_throws.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

#include "actor_animation_receivers.h"
#include "actor_world.h"
#include "actor_world_random.h"
#include "burning_actor.h"
#include "burning_arithmetic.h"
#include "camera_rig.h"
#include "combat_actors.h"
#include "combat_throw_host.h"
#include "combat_world.h"
#include "console_int_float.h"
#include "fire_effect.h"
#include "fire_zone.h"
#include "flash_timers.h"
#include "inventory_view.h"
#include "ledge_motion.h"
#include "motion_controller.h"
#include "port_cheats.h"
#include "pose_matrix.h"
#include "solo_los_world.h"
#include "sound_descriptors.h"
#include "torch_light.h"
#include "weapon_inventory.h"
#include "world_los.h"

namespace tovik {

namespace {

// The common exit for an unmet requirement. Being noreturn, it can end a function that returns a
// value, as actor_index does, without a dummy return after it.
[[noreturn]] void throws_fail(const std::string& message) {
    throw std::runtime_error("Combat throws: " + message);
}

// Tests a host callback at the moment of use, so a session that leaves one out still constructs
// and fails by name on the first path that needs it. It returns the host's own member by
// reference, ready to be called in the same expression.
template <class F>
const F& combat_member(const F& member, const char* name) {
    if (!member) throws_fail(std::string("the combat host's ") + name + " is not hosted");
    return member;
}

// Node and pose matrices keep the translation in elements 12..14: row 3.
CombatMatrix matrix_rows(const std::array<float, 16>& m) {
    CombatMatrix rows{};
    // Element 4 * r + c goes to row r, column c, so element 13 lands in rows[3][1], the second
    // component of the translation.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) rows[r][c] = m[static_cast<std::size_t>(4 * r + c)];
    return rows;
}

// The receivers' model slot of each inventory slot, first and second.
constexpr std::array<std::uint8_t, 12> kReceiverTable = {3, 4, 2, 5, 8, 9, 0, 1, 0, 0, 0, 0};
constexpr std::uint32_t kSelectionSound = 0x4F1950;
// The world object a takedown's camera runs as, and the view it is seen
// through (65 degrees).
constexpr std::uint64_t kTakedownWorldObject = 0x4FFC24;
// In radians: 65 * pi / 180 = 1.134464. takedown_camera_view builds a CameraRig from it and hands
// out that rig's half_fov.
constexpr float kTakedownViewAngle = 1.134464f;

// Accepts 0, 2 to 9 and 13; 1, 10 to 12 and everything from 14 up are refused. launch asks before
// it builds a request, so a refused item stays in its slot.
bool thrown_damage_type(std::uint8_t type) {
    return type == 0 || (type >= 2 && type <= 9) || type == 13;
}

}  // namespace

// Holds the state and serves as the AreaWorld that the ThrowWorld's areas call. Lambdas on the
// actors, the adapter and the hosts capture its address, so it must stay where it was allocated;
// CombatThrows keeps it behind a pointer for its whole life.
class CombatThrows::Impl final : public AreaWorld {
public:
    // Moves the two arguments in and does nothing else. Everything that captures this or can fail
    // waits for build.
    Impl(CombatThrowSession&& s, CombatThrowConfig&& c)
        : session(std::move(s)), config(std::move(c)) {}

    // Construction after the members moved in; raises before anything is
    // installed anywhere.
    void build() {
        // The code below uses these pointers and the lookup without testing them again. The
        // statistics pointer is not in the list; each place that counts something tests it first.
        if (session.world == nullptr || session.adapter == nullptr ||
            session.combat_world == nullptr || session.database == nullptr ||
            session.registrations == nullptr || !session.lookup)
            throws_fail(
                "the session's world, adapter, combat world, database, registrations and lookup "
                "are required");
        // The world's size fixes the length of the per-actor vectors. An actor's index in the
        // world is its index in each of them.
        const std::uint64_t count = session.world->size();
        // Both lists are read by actor index, so a shorter one would leave some actor without an
        // ID or a registry entry. An entry may still be an empty optional, which playback handles.
        if (session.object_ids.size() != count || config.motion_registry.size() != count)
            throws_fail("one object ID and one motion registry entry per actor");
        // These three optionals are dereferenced without a test later on: tuning and gravity a few
        // lines below, none_word in launch, throw_start and the receivers.
        if (!config.projectile_tuning)
            throws_fail("*004f7fe0 / *004f7fe8 (ThrownProjectileTuning) are not supplied");
        if (!config.gravity) throws_fail("the gravity vector 004f5430 is not supplied");
        if (!config.none_word) throws_fail("the none word *004bdd00 is not supplied");

        // One entry per actor in each vector. A vector added here also needs its push in
        // append_actor, or the indexes of later actors run past its end.
        flash_timers.assign(count, ActorFlashTimers{});
        stun_entries.assign(count, StunState{});
        effect_slots.assign(count, EffectSlots{});
        fire_states.assign(count, FireState{});
        fire_exposure.assign(count, 0);
        takedown_cameras.assign(count, std::nullopt);
        tasers.assign(count, AirTaserState{});
        secondary_channels.assign(count, SecondaryPlayback{});
        // Starts at 1 and drops to 0 at the actor's first playback step that is not flagged as the
        // first.
        aim_active.assign(count, 1);
        replica_launch.assign(count, 0);
        replayed_thrower.assign(count, 0);
        // One view of the collision world for the sight tests here: thrown items, area sight
        // lines, melee, the taser and the takedown camera query it.
        los_world = solo_los_world(session.world->collision_world());

        ThrowWorldHost host;
        host.schedule = config.schedule;
        host.projectile_los = [this](const CombatPoint& origin, const CombatPoint& displacement) {
            return projectile_los_hit(los_world, origin, displacement);
        };
        // The hits go into the current frame. The members are named inside the lambda, so after
        // take_frame it fills the fresh frame and not the one handed out.
        host.actor_scan = [this](BulletHitRequest& request) {
            combat_member(session.combat.bullet_hit_scan, "bullet_hit_scan")(
                request, frame.bullet_hits, frame.bullet_hit_results);
        };
        host.handle_alive = [this](const ObjectWeakHandle& who) {
            return handle_alive(AreaObjectEntry{who.handle, who.object_id});
        };
        host.damage_object = [this](std::uint64_t object, std::uint64_t owner, std::int8_t type,
                                    float damage) {
            // The type is signed on the throw world's side and unsigned on the adapter's; the cast
            // keeps the bits, so -1 arrives as 255.
            session.adapter->damage_static_object(object, owner, static_cast<std::uint8_t>(type),
                                                  damage);
        };
        host.effect_id = [this](std::int32_t kind) { return session.adapter->effect_id(kind); };
        host.blast = [this](const ProjectileBlastCall& call) { thrown_blast(call); };
        // More lenient than blast: without a callback nothing happens, and an owner that is not an
        // actor here leaves the explosion without a source, where thrown_blast would throw.
        host.replica_blast = [this](const ProjectileBlastCall& call) {
            if (!config.replica_explosion) return;
            std::optional<BlastSource> source;
            if (call.owner.handle != 0 && find_actor(call.owner.handle))
                source = actor_blast_source(call.owner);
            config.replica_explosion(blast_request_of(call, source));
        };
        ThrowWorldConfig world_config;
        world_config.tuning = *config.projectile_tuning;
        world_config.gravity = *config.gravity;
        world_config.scan_byte = 0;
        world_config.scan_byte_set = 1;
        world_config.first_identity = config.first_identity;
        world_config.first_launch_number = config.first_launch_number;
        // The throw world gets this object as its AreaWorld and the lambdas above as its host, so
        // areas and items act on actors through the same state as the rest of the class.
        throw_world = std::make_unique<ThrowWorld>(*session.database, *this, std::move(host),
                                                   world_config, config.area_rules);

        // Hooking follows the vectors and the throw world because the callbacks index the former,
        // and a launch started by the item triggers uses the latter.
        for (std::uint64_t a = 0; a < count; ++a) hook(a);
        // A session without install_hooks is accepted; its fire, melee and secondary steps then
        // have to come through the public calls or not at all.
        if (session.combat.install_hooks) {
            CombatThrowHooks hooks;
            hooks.fire_request = [this](std::uint64_t a, std::int32_t hold,
                                        const WeaponFireInput* request) {
                // The request is a pointer in the hook's signature, but a start cannot be built
                // without it, so null is an error here and not an empty throw.
                if (request == nullptr)
                    throws_fail("the fire request hook needs the queued fire request");
                throw_start(a, hold, fire_request_of(*request), 1);
            };
            // No target is named, so melee picks one itself from the registered objects.
            hooks.melee_request = [this](std::uint64_t a) { melee(a, std::nullopt); };
            hooks.secondary_step = [this](std::uint64_t a, const SecondaryStep& step, bool flag,
                                          float dt) { playback(a, step, flag, dt); };
            session.combat.install_hooks(std::move(hooks));
        }
    }

    // Takes the adapter's callbacks back before the throws go.
    void unhook() noexcept {
        // Overwrites the adapter's hooks with empty ones. The old ones capture this, so a call
        // after destruction would reach freed memory.
        if (session.combat.install_hooks) session.combat.install_hooks(CombatThrowHooks{});
        unhook_actors();
    }

    // The strict form of find_actor, for places where anything but an actor is an error. Code that
    // also meets other objects uses find_actor and decides for itself.
    std::uint64_t actor_index(std::uint64_t handle) const {
        if (const auto index = find_actor(handle)) return *index;
        throws_fail("object " + std::to_string(handle) +
                    " is not an actor of the world (its class is not hosted)");
    }

    // Walks the actors comparing handles, so each lookup costs time in proportion to their number;
    // a loop over many handles multiplies that. The result is an index into the world and the
    // per-actor vectors.
    std::optional<std::uint64_t> find_actor(std::uint64_t handle) const {
        for (std::uint64_t i = 0; i < session.world->size(); ++i)
            if (session.world->actor(i).handle() == handle) return i;
        return std::nullopt;
    }

    std::int32_t object_id_of(std::uint64_t index) const {
        // The session's own callback wins over the stored list, so the ID can differ from the one
        // given at construction when the session changes it.
        if (session.object_id) return session.object_id(index);
        return static_cast<std::int32_t>(session.object_ids.at(index));
    }

    // The plain position(), used for blast sources, launch targets, fire zones and effect records.
    // Close combat takes actor_body_point instead.
    CombatPoint actor_position(std::uint64_t index) const {
        const auto p = session.world->actor(index).position();
        return {p[0], p[1], p[2], p[3]};
    }

    // An actor's +e4 as close combat reads it: the body centre in the world
    // (`world_transform`), not its root on the floor, so a swing's reach is
    // measured and its wound is struck at the height of the body.
    CombatPoint actor_body_point(std::uint64_t index) const {
        const auto p = session.world->actor(index).world_transform();
        return {p[0], p[1], p[2], p[3]};
    }

    ActorEffectRecord effect_record(std::uint64_t source, std::uint8_t kind, std::uint8_t flags,
                                    float amount) const {
        ActorEffectRecord record;
        record.source = source;
        record.kind = kind;
        record.flags = flags;
        record.amount = amount;
        // The source is resolved while the record is built: its combat facts and position are
        // those of this moment, even if the effect is taken later. A source that is no actor
        // leaves both at their defaults.
        if (const auto index = find_actor(source)) {
            record.source_facts =
                combat_member(session.combat.combat_facts, "combat_facts")(*index);
            record.source_position = actor_position(*index);
        }
        return record;
    }

    BlastSource actor_blast_source(const ObjectWeakHandle& who) const {
        // Throws when the owner is not an actor. replica_blast therefore looks the owner up before
        // it calls this.
        const std::uint64_t index = actor_index(who.handle);
        return BlastSource{who, session.world->actor(index).controlled() != 0,
                           actor_position(index)};
    }

    void thrown_blast(const ProjectileBlastCall& call) {
        // The callback is tested when a blast happens, so a session that never sets off an
        // explosion can run without one.
        if (!config.explosion) throws_fail("the explosion 0021a200 of a thrown item is not hosted");
        std::optional<BlastSource> source;
        // Owner handle 0 means nobody: the blast goes out without a source. Any other handle has
        // to be an actor.
        if (call.owner.handle != 0) source = actor_blast_source(call.owner);
        config.explosion(blast_request_of(call, source));
    }

    // Throws what the actor holds. It checks the slot, hold class and damage type, builds a
    // request from the actor's pose and the receiver state, lets the throw world launch it and
    // then works through the notes that come back. The inventory has to be current on entry: the
    // callers in this class bring it up to date first and pass the changed slots on afterwards.
    void launch(std::uint64_t a, float value, const ActorAnimationReceiverState& state) {
        WeaponInventory& inventory = combat_member(session.combat.inventory, "inventory")(a);
        // Slot numbers above 7 name no held slot. The test has to come before the number is used
        // as an index on the next statement.
        if (inventory.active_slot > 7) throws_fail("00141e20 without a held slot");
        const WeaponRecord& record =
            session.database->record(inventory.slots[inventory.active_slot].weapon_id);
        const std::uint8_t hold = weapon_record_u8(record, weapon_field::kHoldClass);
        // A replayed throw whose figure holds nothing throwable here (a
        // figure carries its own items, not its owner's) launches nothing:
        // the thrower's console has the item and sends what it does.
        // Nor does a figure whose throws are all replays (another
        // console's player's): a replayed start the figure's own clip never
        // matched, or a second release of one clip, finds its launch flag
        // already spent, and the item is the thrower's console's anyway.
        if ((replica_launch.at(a) != 0 || replayed_thrower.at(a) != 0) && hold != 1 && hold != 7) {
            // Spends the flag even though nothing was launched, so it cannot mark a later launch
            // as a replay. replayed_thrower stays set.
            replica_launch[a] = 0;
            return;
        }
        // Classes 1 and 7 are the ones start_grenade_throw and start_star_throw ask for;
        // throw_start applies the same limit.
        if (hold != 1 && hold != 7)
            throws_fail("a launch of hold class " + std::to_string(hold) + " is not hosted");
        const std::uint8_t type = weapon_record_u8(record, weapon_field::kDamageType);
        if (!thrown_damage_type(type))
            throws_fail("a thrown item of damage type " + std::to_string(type) + " is not hosted");

        SoloActorSimulation& actor = session.world->actor(a);
        const auto view = actor.controller_view();
        // The parts of the request that come from the actor itself: the matrix of node 20, the
        // root pose, the owner. make_launch_request completes them from the receiver state, the
        // launch value and the target lookup.
        ThrowLaunchRequest partial;
        partial.launch_matrix = matrix_rows(actor.node_matrix(20));
        partial.frame_matrix = matrix_rows(pose_matrix(actor.root_pose()));
        partial.fire_notice = view[1];
        partial.owner = {actor.handle(), object_id_of(a)};
        const ThrowTargetLookup lookup =
            [this](std::uint32_t id) -> std::optional<ThrowLaunchTarget> {
            // Three outcomes: the none word and an ID the session cannot resolve both mean a throw
            // without a target, while an ID that resolves to something other than an actor makes
            // actor_index throw.
            if (id == *config.none_word) return std::nullopt;
            const std::uint64_t handle = session.lookup(static_cast<std::int32_t>(id));
            if (handle == 0) return std::nullopt;
            return ThrowLaunchTarget{handle, actor_position(actor_index(handle))};
        };
        ThrowLaunchRequest request = make_launch_request(state, value, partial, lookup);
        ThrowLaunch launched;
        {
            // "Infinite Ammo" throws without using up the item: the slots
            // come back however the launch ends.
            const SlotSnapshotGuard guard{take_slot_snapshot(
                inventory, actor.is_player() && port_cheat_on(PortCheat::InfiniteAmmo) != 0)};
            throw_world->launch_held(launched, inventory, request);
        }
        // A replayed throw's item is a copy: no notes of its own (the
        // statistics and fire notices are the thrower's console's).
        if (std::exchange(replica_launch.at(a), 0) != 0) {
            // The item is already in flight at this point; marking it by its key sets it apart
            // from the throws made here. The notes are skipped, so neither statistics nor fire
            // notices are touched.
            throw_world->mark_replica(request.key);
            frame.launches.push_back({a, std::move(launched)});
            return;
        }
        for (const ThrowLaunchNote& note : launched.notes) {
            // Kind 4 notes count towards the agent statistics, and just for a controlled player;
            // other throwers are passed over. Counter 9 goes up for each such note, and counter 11
            // as well when the note carries its flag.
            if (note.kind == 4) {
                if (view[0] == 0 || actor.controlled() == 0) continue;
                if (session.statistics == nullptr)
                    throws_fail(
                        "the star statistics 0013fe80 have no agent statistics "
                        "(CombatThrowSession::statistics)");
                session.statistics->add(9, 1);
                if (note.flag != 0) session.statistics->add(11, 1);
            } else if (note.kind == 1) {
                // Kind 1 notes must reach somebody: a missing callback is an error here. Notes of
                // other kinds fall through without effect.
                if (!session.fire_notice)
                    throws_fail("the fire notice +cc of an AI thrower is not hosted");
                session.fire_notice(a, note.value, note.flag != 0);
            }
        }
        // The launch is moved into the frame last, because the loop above still reads its notes.
        frame.launches.push_back({a, std::move(launched)});
    }

    // Frame hook A runs this for its actor. It fills a host with what the trigger routine may ask
    // or do, such as releasing the held item, switching the goggles or landing a melee strike, and
    // lets run_item_triggers decide from the clips' progress. The lambdas capture locals by
    // reference, which holds because the host does not outlive this call.
    std::uint32_t item_triggers(std::uint64_t a) {
        SoloActorSimulation& actor = session.world->actor(a);
        const CombatThrowCombatHost& combat = session.combat;
        ItemTriggerHost host;
        host.clip_progress = [&](std::string_view clip) {
            // The session's own clip phase wins where it is given. Otherwise the phase is read
            // from the channels that playback advances for this actor.
            if (combat.clip_phase) return combat.clip_phase(a, clip);
            return secondary_clip_phase(secondary_channels.at(a),
                                        combat_member(combat.secondary_state, "secondary_state")(a),
                                        clip);
        };
        host.release = [&](float value) {
            // The launch sits between the read and the write of the inventory view, as in the
            // receivers' launch: it works on current slots, and what it takes out of them reaches
            // the actor's view afterwards.
            combat_member(combat.read_inventory_view, "read_inventory_view")(a);
            launch(a, value, actor.status_record());
            combat_member(combat.write_inventory_view, "write_inventory_view")(a);
        };
        // The item a melee clip strikes is the status record's target.
        host.thrown_item = [&] {
            return static_cast<std::int32_t>(actor.status_record().projectile_id);
        };
        host.star_sound = [&] { frame.star_sounds.push_back(a); };
        host.goggle_switch = [this, a](std::uint8_t on) { switch_ir(a, on); };
        host.melee_hit = [&](std::int32_t object_id) {
            // The victim's ID is resolved when the strike lands, not when the swing began. If the
            // object is gone by then the lookup gives 0 and the strike is dropped.
            if (const std::uint64_t victim = session.lookup(object_id); victim != 0)
                melee_hit(a, victim);
        };
        const std::uint8_t ir = combat_member(combat.ir_value, "ir_value")(a);
        const std::uint32_t flags =
            run_item_triggers(combat_member(combat.item_trigger_state, "item_trigger_state")(a),
                              actor.has_backpack(), ir, host);
        // The frame gets an entry just when something fired, so an idle actor adds nothing; the
        // caller sees the flags either way, 0 included.
        if (flags != 0) frame.item_trigger_events.push_back({a, flags});
        return flags;
    }

    // Starts a throw received from elsewhere. Notify is 0, so the start is not reported back out,
    // and the two flags set here tell launch how to treat the release that follows.
    ThrowStartResult replay_throw(std::uint64_t a, std::int32_t hold, const ActorFireRequest& r) {
        const ThrowStartResult result = throw_start(a, hold, r, 0);
        // Only a throw whose clip started launches; one that did not leaves
        // the actor's next launch its own.
        replica_launch.at(a) = (result.word >> 8) != 0 ? 1 : 0;
        // Set even when the clip did not start, and kept until reset_actor. It makes launch ignore
        // a release by this actor while it holds nothing throwable.
        replayed_thrower.at(a) = 1;
        return result;
    }

    // Runs the session's start routine and logs its answer. The item itself leaves the hand later,
    // in launch. For a controlled actor and a nonzero notify, the start is also passed to the
    // callback of its hold class.
    ThrowStartResult throw_start(std::uint64_t a, std::int32_t hold, const ActorFireRequest& r,
                                 std::uint8_t notify) {
        if (hold != 1 && hold != 7)
            throws_fail("the throw start of hold class " + std::to_string(hold) + " is not hosted");
        // As an unsigned word -1 is 0xFFFFFFFF. With a different none word, a request without a
        // target would read as one aimed at an object of that ID, so the mismatch is stopped here.
        if (r.target_id == -1 && *config.none_word != 0xFFFFFFFFu)
            throws_fail(
                "a request without a target carries -1, which is not the configured none word "
                "*004bdd00");
        SoloActorSimulation& actor = session.world->actor(a);
        const ThrowStartResult result =
            combat_member(session.combat.throw_start_routine, "throw_start_routine")(
                a, hold, r, actor.has_backpack() != 0);
        frame.throw_starts.push_back({a, result.word, result.byte});
        // The frame entry above is written for replays and uncontrolled actors too; just the
        // outgoing report ends here. A replayed throw passes 0, which keeps it from being sent
        // round again.
        if (notify == 0 || actor.controlled() == 0) return result;
        const auto target = static_cast<std::uint32_t>(r.target_id);
        // The two classes read success from different parts of the result: class 7 from the byte,
        // class 1 from the word's bits above the low eight. A word of 0x0100 with byte 0 reports a
        // class 1 start but no class 7 start. The charge travels with class 1 alone.
        if (hold == 7 && result.byte != 0 && config.throw_start_class7)
            config.throw_start_class7(a, target, r.aim_point);
        if (hold == 1 && (result.word >> 8) != 0 && config.throw_start_class1)
            config.throw_start_class1(a, target, r.aim_point, r.charge);
        return result;
    }

    // ---- AreaWorld ----
    std::vector<AreaObjectEntry> objects() override { return *session.registrations; }

    // Handle and object ID must both match, so a handle that now belongs to an actor with another
    // ID counts as gone. The search covers actors, so a registered object that is none is not
    // alive by this test.
    bool handle_alive(const AreaObjectEntry& entry) override {
        const auto index = find_actor(entry.handle);
        return index && object_id_of(*index) == entry.object_id;
    }

    // Gathers what a flash's blindness depends on into one snapshot of the actor. The light
    // callback is required, since a default light level would give a wrong blindness without a
    // sign of it.
    AreaActorView stealth_light(std::uint64_t handle) override {
        const std::uint64_t a = actor_index(handle);
        if (!config.stealth_light)
            throws_fail(
                "the stealth +44 (00133ab0, model light gather 00373320) the flash's blindness "
                "reads is not hosted");
        SoloActorSimulation& actor = session.world->actor(a);
        const ActorHealth& health = actor.health();
        AreaActorView view;
        view.life_state = actor.life_state();
        view.player_view = actor.controller_view()[0];
        view.view_known = 1;
        view.controlled = actor.controlled() != 0 ? 1 : 0;
        view.has_position = 1;
        view.position = actor_position(a);
        view.root_matrix = matrix_rows(pose_matrix(actor.root_pose()));
        // The view's names and the health fields do not match one to one: fire_immune goes into
        // flag a, knocked_out into flag b.
        view.health_flag_a = health.fire_immune;
        view.invulnerable = health.invulnerable;
        // no_ignition is the health byte this class treats as "is burning"; ignite and
        // run_effect_slot read it the same way.
        view.burning = health.no_ignition;
        view.health_flag_b = health.knocked_out;
        // Without the callback the actor counts as gasable here, while gas_node_position refuses
        // to go on. A flash therefore works in a setup where gas does not.
        view.not_gasable = config.not_gasable_346b ? config.not_gasable_346b(a) : 0;
        view.bright_eyed = actor.status_record().flash_byte == 1 ? 1 : 0;
        view.light_level = static_cast<std::int32_t>(config.stealth_light(a));
        return view;
    }
    AreaControlState control_state(std::uint64_t handle) override {
        SoloActorSimulation& actor = session.world->actor(actor_index(handle));
        return {actor.controller_view()[0], 1, static_cast<std::uint8_t>(actor.controlled() != 0)};
    }
    CombatPoint gas_node_position(std::uint64_t handle, std::uint32_t node) override {
        const std::uint64_t a = actor_index(handle);
        // The callback is not called here. Its absence stops the gas exposure at its first
        // position query, before a dose is worked out without that byte.
        if (!config.not_gasable_346b)
            throws_fail(
                "the gas exposure 002596e0 reads +346b (CombatThrowConfig::not_gasable_346b)");
        const auto m = session.world->actor(a).node_matrix(static_cast<std::int32_t>(node));
        // Row 3 of the node's matrix is its place in the world, with element 15 as the fourth
        // component.
        return {m[12], m[13], m[14], m[15]};
    }
    // Returns the point where the world blocks the line, so an empty result means a clear view and
    // a value means an obstacle.
    std::optional<CombatPoint> line_of_sight(const CombatPoint& from,
                                             const CombatPoint& to) override {
        WorldLosQuery query;
        query.from = from;
        // The query takes an offset and not an end point: from (1, 0, 0, 1) to (4, 0, 0, 1) the
        // delta is (3, 0, 0, 0).
        for (std::size_t i = 0; i < 4; ++i) query.delta[i] = to[i] - from[i];
        query.required_material = 0x00;
        query.excluded_material = 0x58;
        const WorldLosHit hit = world_los_query(los_world, query);
        if (hit.hit == 0) return std::nullopt;
        return hit.point;
    }
    void ignite_actor(std::uint64_t handle, std::uint64_t source) override {
        // Fire from an area passes no_replicate 0, so it may be replicated, unlike the public
        // ignite, which passes 1.
        ignite(actor_index(handle), 1, source, 1, 0, -1.0f);
    }
    float set_flash_exposure(std::uint64_t handle, float seconds) override {
        const std::uint64_t a = actor_index(handle);
        // The stored value has gone through area_effect_float, and the caller gets that value back
        // and not the seconds it passed in.
        flash_timers.at(a).exposure = area_effect_float(seconds);
        return flash_timers.at(a).exposure;
    }
    void blind(std::uint64_t handle, float seconds) override {
        const std::uint64_t a = actor_index(handle);
        flash_timers.at(a).blindness = area_effect_float(seconds);
        SoloActorSimulation& actor = session.world->actor(a);
        // The timer is set for whichever actor is hit; the frame entry is made just for a
        // controlled player.
        if (actor.controlled() != 0 && actor.controller_view()[0] != 0)
            frame.blindness.push_back({a, flash_timers.at(a).blindness});
    }
    void mark_gassed(std::uint64_t handle) override {
        session.world->actor(actor_index(handle)).mark_gassed();
    }

    void queue_effect(std::uint64_t handle, std::uint64_t source, std::uint8_t kind,
                      std::uint8_t flags, float amount) override {
        queue_actor_effect(actor_index(handle), source, kind, flags, amount);
    }

    // ---- Effect slots ----
    std::uint64_t handle_of(std::uint64_t index) const {
        return session.world->actor(index).handle();
    }

    // Connects the slot rules to the effect store for one actor. Each action also leaves a record
    // in the frame's effect calls, so the frame can be replayed or reported in order. The host is
    // built afresh for each call and holds just this and the index.
    EffectSlotHost effect_host(std::uint64_t a) {
        EffectSlotHost host;
        host.object_key = [this](std::uint32_t id) { return effects.object_key(id); };
        host.create_effect = [this, a](std::uint32_t descriptor, std::int32_t count, float level) {
            return effects.create_fire_effect(a, handle_of(a), descriptor,
                                              static_cast<std::uint32_t>(count), level,
                                              frame.effect_calls);
        };
        host.create_fire_light = [this, a](float half_extent, float seconds) {
            // The light gets the owner's object ID besides the handle, because fire_zone_host
            // later tests the owner by both.
            return effects.create_fire_light(a, handle_of(a), object_id_of(a), half_extent, seconds,
                                             frame.effect_calls);
        };
        host.attach_0040c9d0 = [this, a](std::uint32_t id) {
            // Attaching means registering: update_effect_objects steps registered objects, and an
            // object created but not registered gets no update.
            effects.register_object(a, id, frame.effect_calls);
        };
        host.release_0040c9a0 = [this, a](std::uint32_t id) {
            effects.unregister_object(a, id, frame.effect_calls);
        };
        host.virtual_5c = [this, a](std::uint32_t id) {
            // The pair virtual_5c and virtual_60 differ in the flag alone: the first switches the
            // object on, the second off. An object that is off stays registered but is skipped by
            // the update.
            effects.switch_object(a, id, true, frame.effect_calls);
        };
        host.virtual_60 = [this, a](std::uint32_t id) {
            effects.switch_object(a, id, false, frame.effect_calls);
        };
        host.fade_003cb230 = [this, a](std::uint32_t id, float delay) {
            // The delay crosses as the float's bits in an integer, not as a rounded number: 1.0f
            // travels as 0x3F800000.
            release_object(a, id, std::bit_cast<std::int32_t>(delay));
        };
        host.stop_sound = [this, a](std::string_view name) {
            // Sounds are not played here; the name goes into the frame for whoever takes it.
            frame.effect_calls.push_back({a, "stop_sound:" + std::string(name), 0, 0, 0, 0, 0});
        };
        return host;
    }

    // A released fire effect gives its particles back at once.
    void release_object(std::uint64_t a, std::uint32_t id, std::int32_t delay_bits) {
        // The store handles its own release first and logs it; what follows deals with the drawn
        // particles, which the store does not know.
        effects.release_object(a, id, delay_bits, frame.effect_calls);
        const EffectObject& object = effects.find(id);
        // Other objects, such as fire zones, own no emitters and are done at this point.
        if (!object.fire_effect) return;
        for (const FireEmitterState& state : object.fire_effect->emitters) {
            const auto found = emitters.find(state.emitter);
            // Skips a place without an emitter (key 0), an emitter already destroyed, and one that
            // was never drawn or has given its particle back.
            if (state.emitter == 0 || found == emitters.end() || found->second.particle == 0)
                continue;
            if (config.emitter_release) config.emitter_release(found->second.particle);
            // The entry stays in the map, so the effect can still address its emitter by key.
            // Particle 0 keeps the drawing callbacks from using the returned particle and a second
            // release from giving it back twice.
            found->second.particle = 0;
        }
    }

    // The reference points into a std::map and so survives emitters being added, but not the erase
    // of this one.
    FireEmitter& emitter(std::uint32_t id) {
        const auto found = emitters.find(id);
        if (found == emitters.end()) throws_fail("00235f60 on an emitter that does not exist");
        return found->second;
    }

    // The owner is passed in by index, as stored in the effect object, and each callback asks the
    // world again, so a moving or dying owner is seen at once.
    FireEffectHost fire_effect_host(std::uint32_t id, std::uint64_t owner) {
        FireEffectHost h;
        h.node_position = [this, owner](std::int8_t node) {
            const auto p = session.world->actor(owner).node_position(node);
            return CombatPoint{p[0], p[1], p[2], p[3]};
        };
        h.quenched = [this, owner] {
            const SoloActorSimulation& actor = session.world->actor(owner);
            // Bit 5 of the stealth state's byte 4: the low byte of its word 1.
            return (actor.stealth_state().movement_flags & 0x20) != 0 || actor.flag_346d() != 0;
        };
        h.life_state = [this, owner] { return session.world->actor(owner).life_state(); };
        h.emitter_create = [this, id, owner](std::string_view name, const CombatMatrix& matrix,
                                             float scale) {
            // Keys count up from 1, so 0 in an emitter state can stand for no emitter. Keys are
            // not given out again after an emitter is destroyed.
            const std::uint32_t key = next_emitter++;
            FireEmitter made;
            made.owner = owner;
            made.object = id;
            // The name arrives as a view, so it is copied; the later destroy and fade records
            // still need it.
            made.name = std::string(name);
            made.matrix = matrix;
            made.scale = scale;
            // Without the callback the emitter exists with particle 0: the effect's logic runs and
            // is logged, but nothing is drawn.
            if (config.emitter_create) made.particle = config.emitter_create(name, matrix, scale);
            emitters[key] = std::move(made);
            frame.emitter_calls.push_back({owner, "create", key, std::string(name)});
            return key;
        };
        h.emitter_release = [this](std::uint32_t key) {
            FireEmitter& e = emitter(key);
            // The record and the particle's release both read the entry, so they come before the
            // erase, which makes the reference invalid.
            frame.emitter_calls.push_back({e.owner, "destroy", key, e.name});
            if (e.particle != 0 && config.emitter_release) config.emitter_release(e.particle);
            emitters.erase(key);
        };
        h.emitter_fade = [this](std::uint32_t key) {
            FireEmitter& e = emitter(key);
            // Fading keeps the entry and its particle. The effect destroys the emitter in a
            // separate call.
            e.fading = 1;
            frame.emitter_calls.push_back({e.owner, "fade", key, e.name});
            if (e.particle != 0 && config.emitter_fade) config.emitter_fade(e.particle);
        };
        h.emitter_move = [this](std::uint32_t key, float dt, const CombatMatrix& matrix,
                                const CombatPoint& motion) {
            FireEmitter& e = emitter(key);
            // The stored copies are updated first because the callback gets a pointer to the
            // motion kept in the entry, not to the caller's argument.
            e.matrix = matrix;
            e.motion = motion;
            if (e.particle != 0 && config.emitter_move)
                config.emitter_move(e.particle, e.matrix, &e.motion, dt);
        };
        h.emitter_strength = [this](std::uint32_t key, float value) {
            FireEmitter& e = emitter(key);
            e.strength = value;
            if (e.particle != 0 && config.emitter_strength)
                config.emitter_strength(e.particle, value);
        };
        h.emitter_level = [this](std::uint32_t key, float value) {
            FireEmitter& e = emitter(key);
            e.level = value;
            if (e.particle != 0 && config.emitter_level) config.emitter_level(e.particle, value);
        };
        return h;
    }

    // Holds the zone's ID and not a reference, so the zone is looked up anew when its owner is
    // needed.
    FireZoneHost fire_zone_host(std::uint32_t id) {
        FireZoneHost h;
        h.owner = [this, id]() -> std::optional<FireZoneOwner> {
            const FireZone& zone = *effects.find(id).fire_zone;
            // Tested before actor_index, which would throw for a missing owner. A zone whose owner
            // is gone, or carries another ID by now, simply reports none.
            if (!handle_alive({zone.owner_handle, zone.owner_object_id})) return std::nullopt;
            const std::uint64_t owner = actor_index(zone.owner_handle);
            const SoloActorSimulation& actor = session.world->actor(owner);
            return FireZoneOwner{actor.enabled(), actor_position(owner)};
        };
        // Hands out a copy of the registrations, so the zone's pass is not disturbed when damage
        // changes the list.
        h.candidates = [this] { return *session.registrations; };
        h.entry_alive = [this](std::uint64_t handle, std::int32_t object_id) {
            return handle_alive({handle, object_id});
        };
        h.target = [this](std::uint64_t handle) {
            const std::uint64_t index = actor_index(handle);
            SoloActorSimulation& actor = session.world->actor(index);
            FireZoneTarget t;
            t.live = actor.enabled() ? 1 : 0;
            t.controlled = actor.controlled() != 0 ? 1 : 0;
            t.has_life_state = 1;
            t.life_state = actor.life_state();
            t.health_byte_17 = actor.health().knocked_out;
            t.position = actor_position(index);
            t.notify = 1;
            // Player-driven is byte 0 of the controller view, the same byte the rest of the class
            // tests for a player.
            t.player_driven = actor.controller_view()[0];
            return t;
        };
        h.damage = [this, id](std::uint64_t handle, float amount) {
            const std::uint64_t index = actor_index(handle);
            // Built by hand because the source is the zone's object ID and not an actor's handle;
            // effect_record would search the actors for it. The record therefore carries a zero
            // position and default facts.
            ActorEffectRecord record{id, {}, 3, 4, amount, CombatPoint{0, 0, 0, 1.0f}};
            frame.queued_effects.push_back({index, id, 3, 4, amount});
            combat_member(session.combat.queue_actor_effect, "queue_actor_effect")(index, record);
        };
        h.notice = [this, id](std::uint64_t handle, float value) {
            // The last field tells the two origins of a notice apart: 0 from a zone, 1 from the
            // actor's own burning in burning_host.
            frame.fire_notices.push_back({actor_index(handle), id, value, 0});
        };
        return h;
    }

    // Every registered effect object that is on, in update order.
    void update_effect_objects(float dt) {
        // A copy of the list, because an update may register or unregister objects while the loop
        // runs. Objects registered during the pass wait for the next one.
        const std::vector<std::uint32_t> order = effects.update_list();
        for (const std::uint32_t id : order) {
            EffectObject& object = effects.find(id);
            // Objects switched off keep their place in the list and their state; time just does
            // not pass for them.
            if (object.on == 0) continue;
            if (object.fire_effect) {
                // Copied out before the call, so the host is built from the index and does not
                // depend on the object.
                const std::uint64_t owner = object.owner;
                update_fire_effect(*object.fire_effect, dt, fire_effect_host(id, owner));
            } else if (object.fire_zone) {
                update_fire_zone(*object.fire_zone, dt, fire_zone_host(id));
            } else {
                throws_fail("a registered object without an update");
            }
        }
        // The removal waits for the end of the loop, which works from a list taken before it
        // began.
        effects.drop_unregistered();
    }

    // The slot routine sees the actor's burning byte and hands back its end.
    void run_effect_slot(std::uint64_t a, std::uint32_t slot, std::uint32_t create, float level) {
        // Runs one slot through the slot rules; create 0 releases it. The burning byte goes in as
        // fire_flag, and just its fall to 0 is carried back: then the actor stops burning. A flag
        // raised by the rules is not passed on, since setting an actor on fire is ignite's work.
        SoloActorSimulation& actor = session.world->actor(a);
        EffectSlots& slots = effect_slots.at(a);
        const bool burning = actor.health().no_ignition != 0;
        slots.fire_flag = burning ? 1 : 0;
        apply_effect_slot(slots, static_cast<std::uint8_t>(slot), create, level, effect_host(a));
        if (slots.fire_flag == 0 && actor.health().no_ignition != 0) actor.set_burning(0);
    }

    // ---- Burning ----
    // Sets the actor on fire (on) or puts it out; the ignition routine sees
    // the actor's health bytes and leaves its burning byte behind.
    void ignite(std::uint64_t a, std::uint64_t on, std::uint64_t source, std::uint64_t value,
                std::uint64_t no_replicate, float timer) {
        // Burning lives in three places during this call: the actor's health byte, the stored
        // FireState and a local BurningState. The first two are copied into the third, the
        // ignition routine changes that one alone, and the result is copied back at the end.
        FireState& fire = fire_states.at(a);
        SoloActorSimulation& actor = session.world->actor(a);
        // Taken from the health byte and not from the stored state, because run_effect_slot can
        // end the fire without touching fire_states.
        fire.burning = actor.health().no_ignition;
        fire.block_a = actor.health().invulnerable;
        fire.block_b = actor.health().fire_immune;
        BurningState state;
        state.burning = fire.burning;
        state.immune = {fire.block_a, fire.block_b};
        state.ignite_value = fire.value;
        state.igniter = fire.source;
        state.igniter_key = fire.source_key;
        IgnitionHost host;
        host.actor = handle_of(a);
        host.effect_slot = [this, a, &state](std::uint8_t kind, std::uint64_t create, float level) {
            // Does not go through run_effect_slot: the actor's burning byte is still the old one
            // here, and the current value is in the local state. Capturing that state by reference
            // is sound because the host dies with this call.
            EffectSlots& slots = effect_slots.at(a);
            slots.fire_flag = state.burning;
            apply_effect_slot(slots, kind, create, level, effect_host(a));
            // A slot that ended the fire must also end it in the local state, or the write-back
            // below would light the actor again.
            if (slots.fire_flag == 0) state.burning = 0;
        };
        host.source_key = [this](std::uint64_t handle) {
            return object_id_of(actor_index(handle));
        };
        host.fire_sound = [this, a](std::string_view name) {
            frame.effect_calls.push_back({a, "fire_sound:" + std::string(name), 0, 0, 0, 0, 0});
        };
        host.fire_sound_stop = [this, a](std::string_view name) {
            frame.effect_calls.push_back(
                {a, "fire_sound_stop:" + std::string(name), 0, 0, 0, 0, 0});
        };
        // replicate calls the replication callback without testing it, so this answer has to say
        // whether it exists.
        host.network_game = [this] { return static_cast<bool>(config.ignition_replication); };
        host.replicate = [this, a, source](std::uint8_t burning, std::int32_t) {
            config.ignition_replication(a, source, burning != 0);
        };
        // Remembered before the routine runs, to tell a fresh fire from one that was already
        // burning.
        const bool was_burning = state.burning != 0;
        ignite_actor_state(state, on != 0, source, 0, no_replicate != 0,
                           static_cast<std::int32_t>(value), host);
        // The timer is set just on the change from not burning to burning. A second ignition of a
        // burning actor leaves its countdown where it is; a refused one leaves it too.
        if (state.burning != 0 && !was_burning) fire.timer = timer;
        fire.burning = state.burning;
        fire.source = state.igniter;
        fire.source_key = state.igniter_key;
        fire.value = state.ignite_value;
        // The byte is written back even if it did not change, so afterwards the actor, the stored
        // state and the frame entry agree.
        actor.set_burning(fire.burning != 0 ? 1 : 0);
        frame.fire_states.push_back({a, fire});
    }

    // Queues an effect record for the actor's effect reception.
    void queue_actor_effect(std::uint64_t index, std::uint64_t source, std::uint8_t kind,
                            std::uint8_t flags, float amount, bool own_update = false) {
        ActorEffectRecord record = effect_record(source, kind, flags, amount);
        // Marks damage that the actor deals to itself while its own frame runs; burning_host
        // passes true for it, and other callers leave the default.
        record.own_update = own_update ? 1 : 0;
        // The frame gets the bare numbers, while the session's queue gets the full record with the
        // source's facts and position.
        frame.queued_effects.push_back({index, source, kind, flags, amount});
        combat_member(session.combat.queue_actor_effect, "queue_actor_effect")(index, record);
    }

    // What the per-frame burning step may ask and do for one actor. Extinguishing and slot
    // releases go back through ignite and run_effect_slot, so the health byte and the stored state
    // stay in step.
    BurningActorHost burning_host(std::uint64_t a) {
        BurningActorHost h;
        h.handle = handle_of(a);
        h.slot_intensity = [this, a](std::uint32_t slot) -> std::optional<float> {
            const EffectSlotEntry& entry = effect_slots.at(a).slots.at(slot);
            // The key in a slot can outlive its object. The check comes before the find, and an
            // outdated slot reports no intensity.
            if (!slot_is_current(entry, effect_host(a))) return std::nullopt;
            const EffectObject& object = effects.find(entry.key);
            if (!object.fire_effect)
                throws_fail(
                    "an effect slot holds an object that is not an effect object (00235f60's "
                    "+80)");
            return object.fire_effect->intensity;
        };
        // On is 0, the source is nobody and no_replicate is 0, so an actor that burns out by
        // itself may be replicated.
        h.extinguish = [this, a] { ignite(a, 0, 0, 0, 0, -1.0f); };
        h.release_slot = [this, a](std::uint32_t slot) { run_effect_slot(a, slot, 0, 1.0f); };
        // The slots keep the key of the zone that lights and burns around the actor; 0 means none
        // was made. set_zone_rate relies on this having been asked first.
        h.has_fire_zone = [this, a] { return effect_slots.at(a).fire_light != 0; };
        h.set_zone_rate = [this, a](float value) {
            EffectObject& object = effects.find(effect_slots.at(a).fire_light);
            if (!object.fire_zone) throws_fail("+34e0 is not a fire zone (00262470)");
            // The rate goes through zh_tenths before it is stored, so reading the zone back can
            // give a slightly different number than was set.
            object.fire_zone->damage_rate = zh_tenths(value);
        };
        h.controlled = [this, a] { return session.world->actor(a).controlled() != 0; };
        h.burning_flag = [this, a] { return session.world->actor(a).health().no_ignition != 0; };
        h.life_state = [this, a] { return session.world->actor(a).life_state(); };
        h.fire_setter = [this, a] {
            const auto setter = fire_setter(a);
            // 0 when nobody set the fire, or when that actor is gone or carries another ID now.
            return setter ? setter->key : std::uint64_t{0};
        };
        h.damage = [this, a](std::uint64_t source, std::uint8_t kind, std::uint8_t flags,
                             float amount) {
            // Dealt from inside the actor's own frame.
            queue_actor_effect(a, source, kind, flags, amount, true);
        };
        h.player_driven = [this, a] { return session.world->actor(a).controller_view()[0] != 0; };
        h.controller_notice = [this, a](float value) {
            frame.fire_notices.push_back({a, handle_of(a), value, 1});
        };
        // Exposure rises by 1 and falls by 2, so it clears twice as fast as it builds.
        h.exposure_up = [this, a] { ++fire_exposure.at(a); };
        h.exposure_down = [this, a] {
            std::uint16_t& exposure = fire_exposure.at(a);
            // From 5 the steps are 3, 1, 0. The test for more than 2 keeps the unsigned value from
            // wrapping: 1 - 2 would otherwise become 65535.
            exposure = exposure > 2 ? static_cast<std::uint16_t>(exposure - 2) : 0;
        };
        h.hit_points = [this, a] { return session.world->actor(a).health().hit_points; };
        return h;
    }

    // Combat frame hook B: the flash timers decay, the fire-damage countdown
    // runs down and the stun steps.
    void stun_hook(std::uint64_t a, float dt) {
        ActorFlashTimers& timers = flash_timers.at(a);
        step_flash_timers(timers.blindness, timers.exposure, dt);
        // A reference into the actor, since the countdown writes the shortened value back to its
        // health.
        ActorHealth& health = session.world->actor(a).health();
        health.fire_damage = count_down_frames(health.fire_damage, dt);
        // The tovik:: is needed: without it the name would find CombatThrows::step_stun, the
        // member of the enclosing class, and not the free routine.
        tovik::step_stun(stun_entries.at(a), dt, stun_host(a));
    }

    // Who set the actor on fire, while that actor still carries the object
    // ID it had then.
    std::optional<SoloFireSetter> fire_setter(std::uint64_t a) const {
        const FireState& fire = fire_states.at(a);
        // Source 0 means a fire without an igniter, such as the actor's own ignite callback
        // starts.
        if (fire.source == 0) return std::nullopt;
        const auto setter = find_actor(fire.source);
        // The ID stored at ignition guards against the handle passing to another actor, who would
        // otherwise be blamed for the damage.
        if (!setter || object_id_of(*setter) != fire.source_key) return std::nullopt;
        const ActorCombatFacts facts =
            combat_member(session.combat.combat_facts, "combat_facts")(*setter);
        // Packs the setter's facts into one word: combat_word at the bottom, combat_byte from bit
        // 16, and bit 24 set. A word of 0x0012 and a byte of 0x03 give 0x01030012.
        return SoloFireSetter{fire.source,
                              static_cast<std::uint32_t>(facts.combat_word) |
                                  (static_cast<std::uint32_t>(facts.combat_byte) << 16) |
                                  (1u << 24),
                              session.world->actor(*setter).position()};
    }

    // The callbacks the actor's own frame and routines run.
    void hook(std::uint64_t a) {
        // Each callback holds this and the actor's index, not a reference to its entry:
        // append_actor grows the vectors, and a reference taken here could dangle. Calling hook
        // again replaces the earlier callbacks, which reset_actor relies on.
        SoloActorBurningCallbacks callbacks;
        // Source 0: the actor catches fire from its own routines, and nobody is recorded as the
        // igniter.
        callbacks.ignite = [this, a] { ignite(a, 1, 0, 0, 0, -1.0f); };
        callbacks.extinguish = [this, a] { ignite(a, 0, 0, 0, 0, -1.0f); };
        callbacks.burning_source = [this, a] { return fire_setter(a); };
        callbacks.frame_hook_3 = [this, a](float dt) {
            // The countdown is passed by reference, so the step itself writes what is left of it
            // to the stored state.
            step_burning_actor(fire_states.at(a).timer, dt, burning_host(a));
        };
        SoloActorSimulation& actor = session.world->actor(a);
        actor.set_burning_callbacks(std::move(callbacks));
        // Hook A runs the item triggers of what the actor carries over the
        // clips its secondary channels play; hook B its flash timers,
        // countdown and stun.
        actor.set_frame_hook_pair([this, a](float) { item_triggers(a); },
                                  [this, a](float dt) { stun_hook(a, dt); });
        SoloActorInventoryReceiver receiver;
        receiver.slot_table = kReceiverTable;
        // One empty entry per database record: the table must be as long as the database, since it
        // is indexed by weapon. No parts are supplied, and release_attached_part accordingly
        // refuses a part that is not null.
        receiver.item_parts.assign(session.database->records.size(), std::nullopt);
        actor.set_inventory_receiver(std::move(receiver), receiver_host(a));
    }

    void unhook_actors() noexcept {
        // Covers the actors the world holds now. Empty callbacks take the place of those that
        // capture this, which lets the world outlive the throws.
        for (std::uint64_t a = 0; a < session.world->size(); ++a) {
            session.world->actor(a).set_burning_callbacks({});
            session.world->actor(a).set_frame_hook_pair({}, {});
            session.world->actor(a).set_inventory_receiver(std::nullopt, {});
        }
    }

    // ---- Melee ----
    MeleeHost melee_hit_host(std::uint64_t victim) {
        // Host for a strike that lands. Its answers assume actors throughout, in contrast to
        // melee_target_host, which must also cope with other registered objects.
        MeleeHost host;
        host.record = [this](std::uint32_t weapon) -> std::optional<MeleeRecord> {
            const WeaponRecord& record =
                session.database->record(static_cast<std::int32_t>(weapon));
            return MeleeRecord{weapon_record_u8(record, weapon_field::kHoldClass),
                               static_cast<std::int32_t>(weapon_record_u32(record, 100)),
                               static_cast<std::int32_t>(weapon_record_u32(record, 248))};
        };
        host.player = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).controller_view()[0] != 0;
        };
        host.position = [this](std::uint64_t handle) {
            // Measured from the body and not from position(), so reach and wound lie at the height
            // of the body.
            return actor_body_point(actor_index(handle));
        };
        host.blocked = [this](const CombatPoint& from, const CombatPoint& delta,
                              std::int32_t flags) {
            WorldLosQuery query;
            query.from = from;
            query.delta = delta;
            // The rule's flags become the materials the query leaves out; just their low byte
            // counts.
            query.excluded_material = static_cast<std::uint8_t>(flags);
            return world_los_query(los_world, query).hit != 0;
        };
        host.life_state = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).life_state();
        };
        host.actor_class = [this](std::uint64_t handle) {
            // Called for its check alone: a handle that is no actor throws here, so this never
            // answers false.
            actor_index(handle);
            return true;
        };
        host.stun_immune = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).stun_immune() != 0;
        };
        host.byte_14 = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).controlled() != 0;
        };
        host.invulnerable = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).health().invulnerable != 0;
        };
        host.statistic = [this](std::int32_t counter, std::int32_t amount) {
            if (session.statistics == nullptr)
                throws_fail(
                    "the knockout statistic 00333f10 has no agent statistics "
                    "(CombatThrowSession::statistics)");
            session.statistics->add(static_cast<std::uint8_t>(counter), amount);
        };
        host.stun = [this](std::uint64_t handle, std::uint64_t to_death, std::int32_t message,
                           float duration, float value) {
            // The stun entry and its host must belong to the same actor; both come from this one
            // index.
            const std::uint64_t index = actor_index(handle);
            stun_actor(stun_entries.at(index), to_death, message != 0, duration, value,
                       stun_host(index));
        };
        host.hit_volumes = [this, victim](const CombatPoint& from, const CombatPoint& direction,
                                          std::int32_t a, float b) {
            // Tests the victim that melee_hit was given, since the rule passes no handle with this
            // call.
            session.adapter->hit_location(actor_index(victim), from, direction, a, b);
        };
        host.damage = [this](std::uint64_t target, std::uint64_t attacker, std::int32_t zone,
                             std::int32_t kind, std::int32_t second, float amount) {
            std::int32_t penetration = second;
            // A strike queues its damage at the adapter. The takedown damage in melee_attack_host
            // is applied directly instead.
            session.adapter->queue_hit_effect(actor_index(target), actor_index(attacker),
                                              static_cast<std::uint8_t>(zone),
                                              static_cast<std::uint8_t>(kind), penetration, amount);
        };
        host.ignite = [this](std::uint64_t handle, bool on, std::uint64_t source,
                             std::int32_t value, std::int32_t no_replicate, float timer) {
            // Passes the rule's own timer on, so a melee ignition may start a countdown other than
            // the -1 the other callers use.
            ignite(actor_index(handle), on ? 1 : 0, source, static_cast<std::uint64_t>(value),
                   static_cast<std::uint64_t>(no_replicate), timer);
        };
        return host;
    }

    void melee_hit(std::uint64_t a, std::uint64_t victim) {
        // The view is read before the inventory is looked at, because the active slot decides what
        // kind of hit this is.
        combat_member(session.combat.read_inventory_view, "read_inventory_view")(a);
        const WeaponInventory& inventory = combat_member(session.combat.inventory, "inventory")(a);
        if (!config.knife_damage)
            throws_fail("doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not supplied");
        MeleeHit hit;
        hit.kind = inventory.active_slot;
        // The record is that of slot 5, whichever slot is active; the active one goes along
        // separately as the kind.
        hit.record_id = static_cast<std::uint32_t>(inventory.slots[5].weapon_id);
        hit.attacker = handle_of(a);
        hit.victim = victim;
        hit.lethal = false;
        hit.armed = config.knife_damage() != 0;
        // The rule decides on damage, stun, fire and statistics through the host. Here its answer
        // is logged and nothing more.
        const MeleeHitResult result = apply_melee_hit(hit, melee_hit_host(victim));
        frame.melee_hit_log.push_back({a, victim, result});
    }

    // ---- Melee attacks ----
    // The object ID a handle carries: an actor's, else the base object's.
    std::int32_t listed_object_id(std::uint64_t handle) const {
        if (const auto index = find_actor(handle)) return object_id_of(*index);
        return listed_base_object(handle).object_id;
    }

    // What the session's lookup knows of a handle that is no actor.
    std::optional<CombatThrowSession::BaseObject> base_object_of(std::uint64_t handle) const {
        // A session without the callback and a handle it does not know give the same empty answer,
        // so callers handle both as unknown.
        if (!session.base_object) return std::nullopt;
        return session.base_object(handle);
    }

    // For callers that cannot go on without the object: an unknown one is an error here, where
    // base_object_of returns nothing.
    CombatThrowSession::BaseObject listed_base_object(std::uint64_t handle) const {
        const std::optional<CombatThrowSession::BaseObject> object = base_object_of(handle);
        if (!object)
            throws_fail("001414d0: a listed object " + std::to_string(handle) +
                        " that is neither an actor, a node nor a hosted GOB");
        return *object;
    }

    // What the target finder asks of the listed objects.
    MeleeHost melee_target_host() {
        // The target finder walks every registered object, so ID, player, life state and class are
        // answered for non-actors too. Position, matrix, eye and velocity still need an actor and
        // throw otherwise; the finder may ask for them once the class has been confirmed.
        MeleeHost host;
        host.object_id = [this](std::uint64_t handle) { return listed_object_id(handle); };
        host.player = [this](std::uint64_t handle) {
            const auto index = find_actor(handle);
            // A handle without an actor is simply no player; the index is tested before it is
            // used.
            return index && session.world->actor(*index).controller_view()[0] != 0;
        };
        host.life_state = [this](std::uint64_t handle) {
            if (const auto index = find_actor(handle))
                return session.world->actor(*index).life_state();
            return listed_base_object(handle).life_state;
        };
        host.actor_class = [this](std::uint64_t handle) { return find_actor(handle).has_value(); };
        host.position = [this](std::uint64_t handle) {
            return actor_body_point(actor_index(handle));
        };
        host.matrix = [this](std::uint64_t handle) { return root_rows(actor_index(handle)); };
        host.eye = [this](std::uint64_t handle) {
            // Node 255 is how the adapter is asked for the eye; the taser's camera uses the same
            // number for both actors.
            return session.adapter->node_position(actor_index(handle), 255);
        };
        host.invulnerable = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).health().invulnerable != 0;
        };
        // The speed of an actor whose motion comes from its physical state;
        // the others report none.
        host.velocity = [this](std::uint64_t handle) -> std::optional<float> {
            SoloActorSimulation& actor = session.world->actor(actor_index(handle));
            if (actor.hidden() == 0) return std::nullopt;
            const Float4 v = actor.physical_state().prediction.velocity;
            // The length over three components, with the fourth left out: a velocity of (3, 0, 4)
            // gives 5.
            return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        };
        return host;
    }

    CombatMatrix root_rows(std::uint64_t index) {
        return matrix_rows(pose_matrix(session.world->actor(index).root_pose()));
    }

    // A motion the takedown installs: the retained motion goes back on after
    // the paired one, every other one starts at once.
    void install_registration(std::uint64_t handle, const ActorMotionRegistration& registration) {
        // The motion's place is recognised by its node: the one the actor retains is queued behind
        // the current motion, any other crossfades in now.
        SoloActorSimulation& actor = session.world->actor(actor_index(handle));
        const ActorMotionRegistration retained = actor.retained_motion();
        // Both has_node flags are tested, since two registrations without a node could otherwise
        // compare equal and be queued by mistake.
        const bool is_retained =
            registration.has_node && retained.has_node && registration.node == retained.node;
        actor.install_motion(
            build_ledge_motion_request(registration, std::nullopt, std::nullopt, 0),
            is_retained ? MotionInstallMode::queue : MotionInstallMode::crossfade);
    }

    // Host for starting an attack, as opposed to the strike that may follow. It reuses four
    // answers of the target host and writes what it does into the caller's log entry by reference,
    // so that entry must stay in place while the host is used.
    MeleeAttackHost melee_attack_host(std::uint64_t a, const MeleeHost& target_host,
                                      MeleeAttackLogEntry& record) {
        MeleeAttackHost host;
        host.life_state = target_host.life_state;
        host.player = target_host.player;
        host.position = target_host.position;
        host.matrix = target_host.matrix;
        host.clear_physical = [this, &record](std::uint64_t handle) {
            // Clears the actor's hidden byte, the one melee read to fill in clear_attacker and
            // clear_target.
            session.world->actor(actor_index(handle)).set_hidden(0);
            record.cleared.push_back(handle);
        };
        host.physical_reset = [this](std::uint64_t handle) {
            session.world->actor(actor_index(handle)).physical_state().reset_requested = 1;
        };
        host.resolve = [this](std::uint64_t handle, std::string_view motion) {
            return session.world->actor(actor_index(handle)).motion_by_name(motion);
        };
        host.retained = [this](std::uint64_t handle) {
            return session.world->actor(actor_index(handle)).retained_motion();
        };
        host.install = [this](std::uint64_t handle, const ActorMotionRegistration& registration) {
            install_registration(handle, registration);
        };
        host.teleport = [this, &record](std::uint64_t handle, const CombatMatrix& pose) {
            // The result is kept in the log entry, so a refused or shifted teleport can be seen in
            // the melee log afterwards.
            const SoloActorTeleportResult result =
                session.world->actor(actor_index(handle)).teleport(2, pose);
            record.teleports.push_back({handle, result});
        };
        host.death_motion = [this](std::uint64_t handle, std::string_view motion,
                                   std::uint8_t code) {
            session.world->actor(actor_index(handle))
                .set_death_motion(motion.data(), motion.size(), code);
        };
        host.damage = [this](std::uint64_t target, std::uint64_t source, std::int32_t a_byte,
                             std::int32_t b_byte, std::int32_t, float amount) {
            // Applied at once and not queued. The rule's fifth argument has no counterpart in this
            // call and is dropped.
            combat_member(session.combat.apply_actor_hit_effect, "apply_actor_hit_effect")(
                actor_index(target), actor_index(source), static_cast<std::uint8_t>(a_byte),
                static_cast<std::uint8_t>(b_byte), amount);
        };
        host.push_world_object = [this, &record](std::uint64_t victim) {
            // A melee takedown has no separate attacker to frame, so nullopt goes in and the
            // camera runs on the victim; the taser passes its shooter and runs the camera there.
            record.camera = compute_takedown_camera(victim, std::nullopt);
            run_takedown_camera(actor_index(victim), *record.camera);
        };
        host.one_shot = [this, a](std::uint64_t, std::string_view clip) {
            // A character whose graph has no such swing (a figure built
            // from a body without the knife's or the baton's motion) plays
            // none: the one-shot is refused, which the melee's line says,
            // rather than the playback failing on a name it cannot resolve.
            if (const std::optional<SecondaryMotionRegistry>& registry = config.motion_registry.at(a);
                registry && registry->resolve) {
                // resolve is called just to see whether it throws. A runtime_error counts as "no
                // such motion"; other exceptions pass through.
                try {
                    registry->resolve(clip);
                } catch (const std::runtime_error&) {
                    return false;
                }
            }
            ActorSecondaryState& state =
                combat_member(session.combat.secondary_state, "secondary_state")(a);
            // The attacker is told when its swing's layer ends, with the
            // end code that releases the status record's second hold byte
            // (+25, the running attack): without it the first swing never
            // ends and every later press is refused.
            SecondaryOneShot shot;
            shot.code = kMeleeSwingEndCode;
            // The owner comes back with the end of the layer: playback puts it into the motion
            // effect as the source, next to the code.
            shot.owner = session.world->actor(a).handle();
            return add_secondary_one_shot(state, secondary_motion_key(clip.data(), clip.size()), 1,
                                          shot);
        };
        host.sound = [&record](const CombatPoint& at) { record.sounds.push_back(at); };
        // The replication carries the target's object ID taken when the
        // attack was built; the routine's handles are not sent.
        host.replicate = [this, a, target_id = record.target_id](std::uint64_t, std::uint64_t,
                                                                 bool takedown) {
            // The hook is optional; without it the attack simply stays local.
            if (config.melee_hook) config.melee_hook(a, target_id, takedown ? 1 : 0);
        };
        return host;
    }

    // The camera looks from node 14 of the subject and is tested against the world by the
    // line-of-sight callback. Without an attacker it frames the subject alone.
    TakedownCamera compute_takedown_camera(std::uint64_t handle,
                                           const std::optional<TakedownAttacker>& attacker) {
        const std::uint64_t index = actor_index(handle);
        const Float4 head = session.world->actor(index).node_position(14);
        const TakedownLos los = [this](const LosServiceRequest& request) {
            return answer_los_request(los_world, request);
        };
        // The tovik:: picks the free routine; unqualified, the name would find
        // CombatThrows::takedown_camera.
        return tovik::takedown_camera(handle, {head[0], head[1], head[2], head[3]},
                                      root_rows(index), los, attacker);
    }

    // The camera is kept on the actor it runs on until its world object
    // 0x4ffc24 has run.
    void run_takedown_camera(std::uint64_t index, const TakedownCamera& camera) {
        ActorWorldObjectSnapshot payload;
        payload.known = 1;
        // The object is only pending here. takedown_camera_view gives nothing until the actor has
        // entered it.
        session.world->actor(index).push_pending_world_object(kTakedownWorldObject, payload);
        takedown_cameras.at(index) = camera;
    }

    // One melee press from target to log entry: take or pick the target, describe the situation in
    // a request, let perform_melee decide, then note a started attack in the status record. The
    // strike comes later, when item_triggers sees the clip reach its hit point and calls
    // melee_hit.
    void melee(std::uint64_t a, const std::optional<MeleeTargetPick>& target) {
        SoloActorSimulation& actor = session.world->actor(a);
        const std::uint64_t handle = actor.handle();
        const MeleeHost target_host = melee_target_host();
        MeleeAttackLogEntry record;
        record.attacker = a;
        if (target) {
            // A given target is used as it stands, even with handle 0, which means a swing at
            // nobody. Just a missing one starts the search.
            record.target = *target;
        } else {
            std::vector<TargetRef> candidates;
            // The whole list goes in, the attacker's own entry included; choosing among them is
            // left to pick_melee_target.
            for (const AreaObjectEntry& entry : *session.registrations)
                candidates.push_back({entry.handle, entry.object_id});
            record.target = pick_melee_target(handle, candidates, target_host);
        }
        const std::uint64_t victim = record.target.target;
        // The ID is taken now and kept with the attack, so the later strike and the replication
        // name the same object even if handles change.
        if (victim != 0) record.target_id = target_host.object_id(victim);

        TakedownRequest request;
        request.attacker = handle;
        request.target = victim;
        request.target_id = record.target_id;
        request.takedown = record.target.takedown;
        request.type = static_cast<std::uint8_t>(current_hold_class(
            combat_member(session.combat.inventory, "inventory")(a), *session.database));
        request.swing = actor.has_backpack() != 0;
        request.clear_attacker = actor.hidden() != 0;
        // Empty for no target and for a target that is not an actor. clear_target tests it first,
        // so the world is not indexed with a missing value.
        const std::optional<std::uint64_t> victim_index = find_actor(victim);
        request.target_is_actor = victim_index.has_value();
        request.clear_target = victim_index && session.world->actor(*victim_index).hidden() != 0;
        if (actor.controlled() != 0) {
            // A locally owned attacker's tracker (a player's float pair on the
            // actor, an NPC's *004ffbd0) is a value nothing we know of writes:
            // the swing starts as though it had run down (the request's count
            // stays 0), and the level's log says so once.
            record.tracker_unknown = !player_tracker_noted;
            // One flag for the whole object and not one per attacker, so a single log entry
            // carries the note.
            player_tracker_noted = true;
        }

        // The status record keeps the attack: byte +25 while it runs, the
        // target's object ID at +248; +216 (controlled) marks it networked.
        ActorAnimationReceiverState& status = actor.status_record();
        // A working copy of the attack fields. perform_melee changes the copy, and the status
        // record is written below just if an attack really began.
        MeleeState state;
        state.busy = status.hold[1] != 0;
        state.networked = status.controlled != 0;
        state.target_id =
            static_cast<std::int32_t>(static_cast<std::uint32_t>(status.projectile_id));
        // Must follow the filling of record.target_id, because the replicate callback copies that
        // ID while the host is being built.
        const MeleeAttackHost host = melee_attack_host(a, target_host, record);
        record.result = perform_melee(state, request, host);
        // True just when this call began an attack: the copy is busy and the record was not. A
        // press during a running swing therefore leaves the target of that swing alone.
        if (state.busy && status.hold[1] == 0) {
            status.hold[1] = 1;
            status.projectile_id = static_cast<std::uint32_t>(state.target_id);
            // The swing's contact: the item triggers strike the target
            // named here once the clip reaches its hit point. Without this
            // the stab plays and never touches anyone.
            ItemTriggerState& trigger =
                combat_member(session.combat.item_trigger_state, "item_trigger_state")(a);
            // The two trigger fields belong together: the state arms the strike and the ID names
            // whom it is for.
            trigger.melee_state = 1;
            trigger.thrown_item = state.target_id;
        }
        // Logged whether or not an attack began; the result inside tells which.
        frame.melee_log.push_back(std::move(record));
    }

    void melee_at(std::uint64_t a, std::uint64_t target, std::uint8_t takedown) {
        // A takedown moves and animates its victim, which needs an actor. A plain swing, or one at
        // handle 0, passes.
        if (target != 0 && takedown != 0 && !find_actor(target))
            throws_fail("00196480: a takedown target without a hosted human actor");
        melee(a, MeleeTargetPick{target, takedown != 0});
    }

    // Answers in two stages: no camera was ever computed, or it was but its world object is not
    // running. The stored camera is not cleared at the end of a takedown, so the second test is
    // what hides an old one.
    std::optional<TakedownCameraView> takedown_camera_view(std::uint64_t a) const {
        const std::optional<TakedownCamera>& camera = takedown_cameras.at(a);
        if (!camera) return std::nullopt;
        const std::optional<std::uint64_t> payload =
            session.world->actor(a).world_object(kTakedownWorldObject);
        // Byte 5 of the payload: the camera's world object has been entered.
        if (!payload || ((*payload >> 40) & 0xFF) == 0) return std::nullopt;
        return TakedownCameraView{*camera, CameraRig(kTakedownViewAngle).half_fov};
    }

    // ---- The air taser ----
    // The taser command of an actor's inventory object; only inventories of
    // roles 1 and 3 carry one.
    WeaponInventory& taser_inventory(std::uint64_t a) {
        // Every taser call starts here. It copies the weapon and its presence from the inventory
        // object into the taser's own state, so a weapon changed since the last call is seen
        // before the rules run.
        WeaponInventory& inventory = combat_member(session.combat.inventory, "inventory")(a);
        if (inventory.inventory_object_exists == 0)
            throws_fail(
                "the air taser 00266200 / 00262d90 / 00263080 of an inventory without its object "
                "+0 (roles 1 / 3 only)");
        AirTaserState& taser = tasers.at(a);
        taser.weapon_id = inventory.inventory_object.weapon_id;
        taser.has_record = inventory.inventory_object.present;
        return inventory;
    }

    AirTaserOwner taser_facts(std::uint64_t a, const WeaponInventory& inventory) const {
        // An object can exist without a weapon set in it. The record lookup below would then work
        // with an ID that means nothing.
        if (inventory.inventory_object.present == 0)
            throws_fail("the air taser object +0 names no record (no hold class 5 item was set)");
        const SoloActorSimulation& actor = session.world->actor(a);
        AirTaserOwner owner;
        owner.handle = actor.handle();
        owner.noise_id = object_id_of(a);
        owner.simulated = actor.controlled() != 0 ? 1 : 0;
        // A pointer into the session's database, not a copy; it has to stay valid for as long as
        // the rule uses the owner.
        owner.record = &session.database->record(inventory.inventory_object.weapon_id);
        // Range and noise radius are read from the record by byte offset, the first as an integer
        // and the second as a float.
        owner.max_range = weapon_record_u32(*owner.record, 60);
        owner.noise_radius = weapon_record_f32(*owner.record, 252);
        return owner;
    }

    void log_taser_event(std::uint64_t a, std::string name, std::uint64_t handle,
                         std::uint8_t value, const CombatPoint& vector, std::int32_t first,
                         std::int32_t second) {
        frame.taser_events.push_back({a, std::move(name), handle, value, vector, first, second});
    }

    // Whether the handle still carries the object ID; false for a handle
    // nobody knows.
    bool carries_object_id(std::uint64_t handle, std::int32_t id) const {
        // An actor's ID is read from the session as it is now; only a handle without an actor is
        // looked up as a base object.
        if (const auto index = find_actor(handle)) return object_id_of(*index) == id;
        const auto object = base_object_of(handle);
        return object && object->object_id == id;
    }

    std::uint8_t hit_life_state(std::uint64_t handle) const {
        if (const auto index = find_actor(handle)) return session.world->actor(*index).life_state();
        if (const auto object = base_object_of(handle)) return object->life_state;
        throws_fail("the air taser's hit object " + std::to_string(handle) +
                    " is neither an actor nor a listed object");
    }

    AirTaserObjectFacts taser_object_facts(std::uint64_t handle) const {
        // An unknown handle keeps the default facts and does not throw, because the target may
        // vanish while the wire is out. An object that is no actor adds its identity and nothing
        // else.
        AirTaserObjectFacts facts;
        const auto index = find_actor(handle);
        if (!index) {
            if (const auto object = base_object_of(handle)) facts.identity = object->object_id;
            return facts;
        }
        SoloActorSimulation& actor = session.world->actor(*index);
        facts.identity = object_id_of(*index);
        facts.is_actor = 1;
        facts.action_state = actor.status_record().top_action;  // status word +20
        facts.invulnerable = actor.health().invulnerable;
        facts.immune = actor.stun_immune();
        // The low byte of the adapter's combat word: 0x0103 is reported as 3.
        facts.flak = static_cast<std::uint8_t>(session.adapter->combat_word(*index));
        return facts;
    }

    // The taser's shot of its victim: from the victim's head, seen toward
    // where the shooter stands; it runs on the shooter.
    void taser_camera(std::uint64_t victim, std::uint64_t shooter) {
        const std::uint64_t v = actor_index(victim);
        const std::uint64_t s = actor_index(shooter);
        // The victim's root orientation with the eye put in as translation, so the bearing below
        // is measured from the head and not from the feet.
        CombatMatrix eye_frame = root_rows(v);
        eye_frame[3] = session.adapter->node_position(v, 255);
        const Float4 shooter_at = session.world->actor(s).position();
        const Float4 victim_at = session.world->actor(v).position();
        TakedownAttacker attacker;
        attacker.position = {shooter_at[0], shooter_at[1], shooter_at[2], shooter_at[3]};
        // The direction from the victim's eye to the shooter's, as a yaw in the victim's own
        // frame. It tells the camera on which side the shooter stands.
        attacker.heading = bearing_in_frame(eye_frame, session.adapter->node_position(s, 255)).yaw;
        attacker.victim_root = {victim_at[0], victim_at[1], victim_at[2], victim_at[3]};
        const TakedownCamera camera = compute_takedown_camera(victim, attacker);
        // Computed for the victim but run on the shooter, so release_camera later looks at the
        // shooter's world objects.
        run_takedown_camera(s, camera);
    }

    // Links the taser rules to the world for one shooter. Most actions also leave a taser event
    // under the shooter's index, even when they act on the victim, so the frame shows the course
    // of a shot in one sequence.
    AirTaserHost taser_host(std::uint64_t a) {
        AirTaserHost h;
        // send stays empty without a hook, which leaves the rules to test it before a call.
        if (config.taser_hook)
            h.send = [this, a](std::uint8_t kind, std::uint64_t object, bool flag,
                               std::int32_t value, const CombatPoint& point) {
                config.taser_hook(a, kind, object, flag, value, point);
            };
        // The inventory is read when the frame is asked for, so a change of the active hand after
        // the host was built still counts.
        h.weapon_frame = [this, a](bool free_aim) {
            const WeaponInventory& inventory =
                combat_member(session.combat.inventory, "inventory")(a);
            return session.adapter->aim_view_shot_frame(a, inventory.active_hand, free_aim);
        };
        h.aim_range = [this, a] {
            return combat_member(session.combat.inventory, "inventory")(a)
                .inventory_object.aim_view_range;
        };
        h.target_node = [this](std::uint64_t object, std::uint32_t node) {
            // For an actor the node is used. For any other listed object the node is ignored and
            // the object's single point stands in for it.
            if (const auto index = find_actor(object))
                return session.adapter->node_position(*index, static_cast<std::int32_t>(node));
            const CombatTargetServices& listed = session.combat_world->target_services;
            if (listed.is_listed_object && listed.is_listed_object(object)) {
                if (!listed.listed_object_point)
                    throws_fail(
                        "the position of a listed object the air taser aims at (the combat "
                        "world's object position, CombatTargetServices::listed_object_point) is "
                        "not hosted");
                return listed.listed_object_point(object);
            }
            throws_fail("the air taser's target " + std::to_string(object) +
                        " is neither an actor nor a listed object");
        };
        h.object_facts = [this](std::uint64_t object) { return taser_object_facts(object); };
        h.life_state = [this](std::uint64_t object) { return hit_life_state(object); };
        h.is_player = [this](std::uint64_t object) -> std::optional<bool> {
            const auto index = find_actor(object);
            if (!index) return std::nullopt;
            return session.world->actor(*index).is_player();
        };
        h.sound_at = [this, a](std::uint32_t sound, const CombatPoint& at) {
            log_taser_event(a, "sound", 0, 0, at, static_cast<std::int32_t>(sound), 0);
        };
        h.sound_on = [this, a](std::uint32_t sound, std::uint64_t actor) {
            log_taser_event(a, "sound", actor, 0, {}, static_cast<std::int32_t>(sound), 0);
        };
        h.sound_stop = [this, a](std::uint32_t sound, std::uint64_t actor) {
            log_taser_event(a, "stop sound", actor, 0, {}, static_cast<std::int32_t>(sound), 0);
        };
        h.effect = [this, a](std::uint64_t actor, std::int32_t kind, std::int32_t on, float value) {
            log_taser_event(a, "effect", actor, 0, {value, 0, 0, 0}, kind, on);
            // Runs on the effect slots of the actor hit, while the event above is logged under the
            // shooter. on 0 releases the slot.
            run_effect_slot(actor_index(actor), static_cast<std::uint32_t>(kind),
                            static_cast<std::uint32_t>(on), value);
        };
        h.stun_action = [this](std::uint64_t actor, std::int32_t code) {
            const std::uint64_t index = actor_index(actor);
            const ActorStunnedActionResult result =
                session.world->actor(index).receive_stunned_action(
                    static_cast<std::uint32_t>(code));
            // The result of the stun goes to the frame under the victim's index, since the rules
            // do not use it.
            frame.stunned_actions.push_back({index, code, result});
        };
        h.damage = [this, a](std::uint64_t victim, std::uint64_t attacker, std::int32_t first,
                             std::int32_t second, float amount) {
            log_taser_event(a, "damage", victim, 0, {amount, 0, 0, 0}, first, second);
            // Applied at once, as for a takedown, and not through the adapter's hit queue.
            combat_member(session.combat.apply_actor_hit_effect, "apply_actor_hit_effect")(
                actor_index(victim), actor_index(attacker), static_cast<std::uint8_t>(first),
                static_cast<std::uint8_t>(second), amount);
        };
        h.count_knockout = [this, a] {
            if (session.statistics == nullptr)
                throws_fail(
                    "the knockout statistic 00333f10 has no agent statistics "
                    "(CombatThrowSession::statistics)");
            // Counter 6 is the knockout count; the event repeats the number, so the log shows
            // which one was raised.
            session.statistics->add(6, 1);
            log_taser_event(a, "statistic", 0, 6, {}, 0, 0);
        };
        h.takedown_camera = [this, a](std::uint64_t victim, std::uint64_t attacker) {
            taser_camera(victim, attacker);
            log_taser_event(a, "camera", victim, 0, {}, 0, 0);
        };
        h.release_camera = [this, a] {
            // Only the taser's own camera ends; a world object the shooter
            // entered since stays.
            SoloActorSimulation& actor = session.world->actor(a);
            // Compared with the object running now: if something else has taken its place, popping
            // would end the wrong one.
            if (actor.active_world_objects().current == kTakedownWorldObject)
                actor.pop_world_object();
            log_taser_event(a, "camera release", 0, 0, {}, 0, 0);
        };
        h.scan = [this](BulletHitRequest& request) {
            combat_member(session.combat.bullet_hit_scan, "bullet_hit_scan")(
                request, frame.bullet_hits, frame.bullet_hit_results);
        };
        h.los_blocked = [this](const CombatPoint& start, const CombatPoint& delta, std::uint64_t) {
            WorldLosQuery query;
            query.from = start;
            query.delta = delta;
            query.excluded_material = 16;
            return world_los_query(los_world, query).hit != 0;
        };
        // The wire remembers its victim's ID, and this test lets go when the handle no longer
        // carries it.
        h.identity_matches = [this](std::uint64_t object, std::int32_t identity) {
            return carries_object_id(object, identity);
        };
        h.node_matrix = [this](std::uint64_t actor, std::uint32_t node) {
            return matrix_rows(session.world->actor(actor_index(actor))
                                   .node_matrix(static_cast<std::int32_t>(node)));
        };
        h.node_world_position = [this](std::uint64_t actor, std::uint32_t node) {
            const Float4 p = session.world->actor(actor_index(actor))
                                 .node_position(static_cast<std::int32_t>(node));
            return CombatPoint{p[0], p[1], p[2], p[3]};
        };
        h.root_position = [this](std::uint64_t actor) { return root_rows(actor_index(actor))[3]; };
        // Draws from the world's own random state. Each draw moves that state on, so the number
        // and order of calls affect what comes after them.
        h.random = [this] { return next_random(*session.world->random_state()); };
        h.create_effect = [this, a](std::int32_t kind, const CombatMatrix& matrix) {
            // A key is handed out even if nothing gets drawn, so the rules can treat every line
            // alike; line_effects then has no entry for it.
            const std::uint64_t key = next_line_effect++;
            log_taser_event(a, "create effect", key, 0, matrix[3], kind, 0);
            // The entry is made just for a nonzero answer. Moving and destroying look the key up
            // first and pass over a line without a particle.
            if (config.emitter_create)
                if (const std::uint64_t made =
                        config.emitter_create("Tazer_Line_glo1", matrix, 0.8f))
                    line_effects[key] = made;
            return key;
        };
        h.move_effect = [this](std::uint64_t key, const CombatMatrix& matrix, float dt) {
            const auto found = line_effects.find(key);
            // Takes no motion, hence the null pointer, where a fire emitter passes its own.
            if (found != line_effects.end() && config.emitter_move)
                config.emitter_move(found->second, matrix, nullptr, dt);
        };
        h.destroy_effect = [this, a](std::uint64_t key, std::int32_t code) {
            log_taser_event(a, "destroy effect", key, 0, {}, code, 0);
            const auto found = line_effects.find(key);
            if (found == line_effects.end()) return;
            // The particle is given back before the entry that holds its handle is erased.
            if (config.emitter_release) config.emitter_release(found->second);
            line_effects.erase(found);
        };
        h.burn = [this, a](const CombatMatrix& matrix) {
            log_taser_event(a, "burn", 0, 0, matrix[3], 0, 0);
            if (config.line_matrix) config.line_matrix(matrix);
        };
        h.flak = [this, a](std::uint64_t object) {
            log_taser_event(a, "flak", object, 0, {}, 0, 0);
        };
        h.noise = [this, a](std::int32_t noise, const CombatPoint& at, float radius) {
            // The radius travels as its bits in the second integer: 1.0f is logged as 0x3F800000,
            // to be cast back by the reader.
            log_taser_event(a, "noise", 0, 0, at, noise, std::bit_cast<std::int32_t>(radius));
        };
        const TorchLightHost* torch = session.adapter->torch_host(a);
        // The light pool belongs to the actor's torch. An actor without a torch host gets null.
        h.pool = torch != nullptr ? torch->light_manager : nullptr;
        return h;
    }

    // The taser's state is kept with the throws; the inventory object shows
    // whether it is in use.
    void end_taser_call(std::uint64_t a, WeaponInventory& inventory) {
        // Must follow every call that can change the taser, since the inventory object holds just
        // a copy of the state.
        inventory.inventory_object.state = tasers.at(a).state;
    }

    // A state change with the state before and, leaving the attached state,
    // how long the wire had shocked (its 32-bit value, as the float's bits),
    // which the combat report prints.
    void report_taser_state(std::uint64_t a, const char* name, std::uint8_t before, float shocked) {
        const AirTaserState& taser = tasers.at(a);
        // No change, no event: a step that stays in its state adds nothing to the frame.
        if (taser.state == before) return;
        log_taser_event(a, name, taser.target, taser.state, taser.dart_frame[3],
                        std::bit_cast<std::int32_t>(shocked), before);
    }

    // Tries to start a shot at a target. The fixed order of the taser calls is seen here: refresh
    // the inventory copy, build host and owner, run the rule, publish the state, log.
    bool fire_taser(std::uint64_t a, std::uint64_t target, std::uint8_t aim, std::uint32_t node) {
        WeaponInventory& inventory = taser_inventory(a);
        AirTaserState& taser = tasers.at(a);
        const std::uint8_t before = taser.state;
        const AirTaserHost host = taser_host(a);
        const AirTaserOwner owner = taser_facts(a, inventory);
        const bool fired = tovik::fire_air_taser(taser, target, aim != 0, node, owner, host);
        end_taser_call(a, inventory);
        // A refused shot is logged too, under another name. The value is the state before the
        // call, which tells why a busy taser refused.
        log_taser_event(a, fired ? "fire" : "fire busy", target, before, taser.target_point, 0,
                        static_cast<std::int32_t>(node));
        return fired;
    }

    void step_taser(std::uint64_t a, float dt) {
        WeaponInventory& inventory = taser_inventory(a);
        AirTaserState& taser = tasers.at(a);
        const std::uint8_t before = taser.state;
        const AirTaserHost host = taser_host(a);
        const AirTaserOwner owner = taser_facts(a, inventory);
        // The state may change several ways in one step; comparing with the value saved above
        // covers them with one report.
        update_air_taser(taser, dt, owner, host);
        end_taser_call(a, inventory);
        // The attached step counts this step's time before it lets go.
        report_taser_state(a, "state", before,
                           before == kTaserAttached ? taser.time_attached : 0.0f);
    }

    void release_taser(std::uint64_t a) {
        WeaponInventory& inventory = taser_inventory(a);
        AirTaserState& taser = tasers.at(a);
        // Nothing is out, so there is nothing to let go, and the owner facts, which throw for an
        // object without a record, are not asked for.
        if (taser.state == kTaserIdle) return;
        const std::uint8_t before = taser.state;
        // Read before the release, which may clear the time. step_taser reads it after its step
        // instead, because there the step itself adds the last stretch.
        const float shocked = before == kTaserAttached ? taser.time_attached : 0.0f;
        const AirTaserHost host = taser_host(a);
        tovik::release_air_taser(taser, taser_facts(a, inventory), host);
        end_taser_call(a, inventory);
        report_taser_state(a, "release", before, shocked);
    }

    // Replays a shooter's taser as reported from elsewhere: the mode picks launch, attachment or
    // release. It publishes the state but logs no fire or state event of its own.
    void receive_taser(std::uint64_t a, std::uint8_t mode, std::uint64_t target, std::int32_t aim,
                       std::int32_t node, const CombatPoint& point) {
        // A mode above the known ones is dropped without an error, before anything is read or
        // changed.
        if (mode > kTaserSendRelease) return;
        WeaponInventory& inventory = taser_inventory(a);
        AirTaserState& taser = tasers.at(a);
        const AirTaserOwner owner = taser_facts(a, inventory);
        const AirTaserHost host = taser_host(a);
        // An attach message without a target cannot hold on to anything and ends as a release, the
        // same as the release mode itself.
        if (mode == kTaserSendFire)
            launch_air_taser(taser, target, aim != 0, static_cast<std::uint32_t>(node), point,
                             owner, host);
        else if (mode == kTaserSendAttach && target != 0)
            begin_taser_attachment(taser, target, node, point, owner, host);
        else
            tovik::release_air_taser(taser, owner, host);
        end_taser_call(a, inventory);
    }

    // ---- Secondary motions ----
    // One secondary step of the actor: its one-shot ends reach the actor,
    // then the actor's layer plays on its two channels over its registry.
    void playback(std::uint64_t a, const SecondaryStep& step, bool first, float dt) {
        const std::optional<SecondaryMotionRegistry>& registry = config.motion_registry.at(a);
        // The channels belong to this object, while the layer they play is the session's.
        // item_triggers reads clip progress from these channels unless the session gives its own.
        SecondaryPlayback& channels = secondary_channels.at(a);
        SoloActorSimulation& actor = session.world->actor(a);
        // The ends come first, so the actor has reacted to a finished one-shot, for instance by
        // freeing its attack byte, before the next motion is chosen.
        for (const SecondaryOneShotEnd& end : step.ended) {
            MotionEffect effect;
            effect.kind = 0;
            // Source and code are those given when the one-shot was added: for a swing, the
            // attacker itself and kMeleeSwingEndCode.
            effect.source = end.owner;
            effect.target = actor.handle();
            effect.value = end.code;
            effect.slot = static_cast<std::int32_t>(end.slot);
            effect.code = end.state;
            effect.route = 5;
            effect.time = end.time;
            actor.receive_motion_effect(effect);
            frame.secondary_events.push_back({a, end});
        }
        // Done once after the whole batch, however many one-shots ended. A step without ends
        // leaves the inventory alone.
        if (!step.ended.empty()) {
            combat_member(session.combat.read_inventory_view, "read_inventory_view")(a);
            combat_member(session.combat.write_inventory_view, "write_inventory_view")(a);
        }
        // Fetched after the ends were delivered, so it shows what the actor's reactions may have
        // changed.
        ActorSecondaryState& layer =
            combat_member(session.combat.secondary_state, "secondary_state")(a);
        if (!registry) {
            SecondaryMotionRegistry none;
            none.resolve = [a](std::string_view name) -> std::int32_t {
                throws_fail("actor " + std::to_string(a) + " has no motion registry for \"" +
                            std::string(name) + "\"");
            };
            none.entry = [a](std::int32_t) -> const MotionRegistryEntry* {
                throws_fail("actor " + std::to_string(a) + " has no motion registry");
            };
            play_secondary_motion(channels, layer, step, first, dt, none);
            // The first step just sets the playback up, so aim_active stays as it is then; any
            // later step clears it.
            if (!first) aim_active.at(a) = 0;
            return;
        }
        if (registry->clip_keys) {
            setup_upper_body(channels, layer, step.state_changed, step.target_set, first,
                             *registry);
            if (first) return;
            throws_fail("the upper-body pass (001ccb60) of actor " + std::to_string(a) +
                        " needs the adapter's secondary record and combat block "
                        "(ActorWorldCombat::secondary_record / combat_block), which are not "
                        "hosted");
        }
        // The ordinary path, with the actor's own registry.
        play_secondary_motion(channels, layer, step, first, dt, *registry);
        if (!first) aim_active.at(a) = 0;
    }

    // ---- Animation receivers ----
    ActorAnimationReceiverHost receiver_host(std::uint64_t a) {
        // The receivers' view of one actor. Most callbacks are given a handle and ignore it,
        // because the index captured here already says whose receivers these are. The host is
        // stored in the actor by hook, so it must come off before this object goes.
        ActorAnimationReceiverHost h;
        h.inventory_owner = [this, a](std::uint64_t) {
            const SoloActorSimulation& actor = session.world->actor(a);
            return ActorAnimationInventoryOwner{session.object_ids.at(a),
                                                actor.controller_view()[0],
                                                static_cast<std::uint8_t>(actor.controlled() != 0)};
        };
        h.attach_point_count = [](std::uint64_t) { return std::uint64_t{kCombatAttachPoints}; };
        h.attach_point_used = [this, a](std::uint64_t, std::uint64_t point) {
            // Tested before the index is used; the attach points run from 0 to kCombatAttachPoints
            // - 1.
            if (point >= kCombatAttachPoints)
                throws_fail("model slot " + std::to_string(point) +
                            " outside the ten attach points");
            return session.combat_world->attached_models(a)[point] != 0;
        };
        h.swap_attach_points = [this, a](std::uint64_t, std::uint64_t first, std::uint64_t second,
                                         ActorAnimationReceiverState&) {
            session.combat_world->swap_attached_models(a, first, second);
        };
        h.release_attached_part = [this, a](std::uint64_t, std::uint64_t point,
                                            const std::optional<ActorModelPart>& part,
                                            ActorAnimationReceiverState&) {
            if (part)
                throws_fail("a non-null attached part (record +13c) for model slot " +
                            std::to_string(point));
            // A release empties slot 0 and no other, so a different slot shows a disagreement with
            // the caller and is not cleared silently.
            if (point != 0)
                throws_fail("model slot " + std::to_string(point) + " set by the release");
            session.combat_world->clear_attached_model(a, 0);
            frame.releases.push_back(a);
        };
        h.release_filter = [this](std::uint64_t) {
            return session.combat_world->no_out_of_ammo_event != 0;
        };
        h.out_of_ammo = [this, a](std::uint64_t, std::int32_t value, ActorAnimationReceiverState&) {
            session.world->actor(a).send_out_of_ammo(static_cast<std::uint32_t>(value));
        };
        h.selection_sound = [this, a](std::uint64_t, ActorAnimationReceiverState&) {
            // A fixed descriptor goes into the frame; the sound itself is not started here.
            frame.effect_calls.push_back({a, "selection_sound", 0, kSelectionSound, 0, 0, 0});
        };
        h.token_sound_preset = [](std::int32_t token) {
            std::uint32_t descriptor = 0;
            // Two tokens have a sound, each with its own descriptor. Another value throws, as
            // there is no default to fall back on.
            if (token == 0x98)
                descriptor = 0x4F24B0;
            else if (token == 0x99)
                descriptor = 0x4F1E30;
            else
                throws_fail("a queued token sound preset other than 0x98 / 0x99");
            const GameSoundRequest request =
                static_sound_request(find_static_sound_descriptor(descriptor));
            ActorAnimationSoundPreset preset;
            preset.kind = static_cast<std::uint8_t>(request.kind);
            // Copies as many bytes as the preset's record holds, so the request's name must be at
            // least that long.
            std::memcpy(preset.record.data(), request.name.data(), preset.record.size());
            preset.word = request.owner;
            preset.byte = request.state;
            return preset;
        };
        // The session's lookup answers 0 for an ID no object carries.
        h.actor_of_object = [this](std::uint64_t id) -> std::optional<std::uint64_t> {
            // The declaration inside the if takes the handle and tests it in one go; 0 becomes an
            // empty result.
            if (const std::uint64_t handle = session.lookup(static_cast<std::int32_t>(id)))
                return handle;
            return std::nullopt;
        };
        // The lookup is copied into the lambda, unlike the other callbacks, which read the config
        // through this each time.
        h.receiver_lookup = [lookup = config.receiver_lookup](std::uint64_t target) {
            return lookup ? lookup(target) : std::nullopt;
        };
        h.token_node_matrix = [this](std::uint64_t handle, std::int8_t node) {
            const std::optional<std::uint64_t> index = find_actor(handle);
            if (!index)
                throws_fail("token 0x98: 00133ed0 of a target that is not an actor of the world");
            const auto m = session.world->actor(*index).node_matrix(node);
            ActorEffectTransform transform{};
            // The length is that of the destination, so a shorter transform simply takes the first
            // elements of the matrix.
            std::copy_n(m.begin(), transform.size(), transform.begin());
            return transform;
        };
        // Left unset without a config callback, so the receivers can see that the effect is not
        // available.
        if (config.receiver_effect)
            h.receiver_effect = [this, a](std::uint32_t value, const std::array<float, 4>& origin,
                                          const std::array<float, 4>& direction,
                                          ActorAnimationReceiverState&) {
                config.receiver_effect(a, static_cast<std::int32_t>(value), origin, direction);
            };
        h.launch = [this, a](float value, ActorAnimationReceiverState& state,
                             const MotionDeliveryView&) {
            WeaponInventory& inventory = combat_member(session.combat.inventory, "inventory")(a);
            // The state handed in is newer than the inventory during a motion event, so it is
            // applied first. After the launch the inventory is the newer one, and the slots go
            // back into the same state.
            apply_inventory_view(state, inventory);
            launch(a, value, state);
            fill_inventory_view(inventory, state);
        };
        h.release_taser = [this, a](ActorAnimationReceiverState& state, const MotionDeliveryView&) {
            const WeaponInventory& inventory =
                combat_member(session.combat.inventory, "inventory")(a);
            // An actor without a taser object may still receive this event. Returning here avoids
            // the error taser_inventory raises for it.
            if (inventory.inventory_object_exists == 0) return;
            release_taser(a);
            // The held item counts as active while the taser is out of its idle state. Without an
            // inventory view the state has nothing to update.
            if (state.inventory_view != 0)
                state.held_item_active = tasers.at(a).state != kTaserIdle ? 1 : 0;
        };
        h.none_word = [this] { return std::uint64_t{*config.none_word}; };
        return h;
    }

    // ---- The IR goggles ----
    void switch_ir(std::uint64_t a, std::uint8_t on) {
        // Turns a goggle switch into commands: goggle_commands_on_change compares the wish with
        // the trigger state, and just the commands it returns have an effect. Asking for the state
        // already in force can thus do nothing.
        SoloActorSimulation& actor = session.world->actor(a);
        const WeaponInventory& inventory = combat_member(session.combat.inventory, "inventory")(a);
        GoggleRecord goggles;
        goggles.id = inventory.slots[6].weapon_id;
        // -1 marks an empty slot and is no valid record ID, so the database is not asked and the
        // mode keeps its default.
        if (goggles.id != -1)
            goggles.mode = weapon_record_u8(session.database->record(goggles.id), 256);
        goggles.flag_a = actor.controller_view()[0];
        goggles.flag_b = actor.controlled() != 0 ? 1 : 0;
        // An actor with a published position uses its world transform; before that it falls back
        // to the current position.
        const Float4 position = actor.has_published_position() != 0 ? actor.world_transform()
                                                                    : actor.current_position();
        // Carries the position as raw bytes; the length is that of the goggles' data block.
        std::memcpy(goggles.data.data(), position.data(), goggles.data.size());
        std::vector<GoggleCommand> events;
        goggle_commands_on_change(
            combat_member(session.combat.item_trigger_state, "item_trigger_state")(a), goggles,
            on != 0, events);
        for (const GoggleCommand& event : events) {
            // Kind 1 commands change a slot flag in the combat world. Commands of other kinds are
            // just logged, in the order they came.
            if (event.kind == 1)
                session.combat_world->set_slot_flag(a, static_cast<std::uint8_t>(event.value),
                                                    event.flag);
            frame.ir_events.push_back({a, event});
        }
    }

    // ---- Stuns ----
    StunHost stun_host(std::uint64_t a) {
        // What a stun may do to its actor. It serves the starting of a stun and the stepping
        // alike, so both act on the same effect slots and the same frame.
        StunHost host;
        host.actor = handle_of(a);
        host.stun_message = [this, a](std::uint64_t to_death, float duration, float value) {
            if (config.stun_message)
                config.stun_message(a, static_cast<std::uint8_t>(to_death), duration, value);
        };
        host.shock_effect = [this, a](std::uint8_t kind, std::uint64_t create, float level) {
            // The flag arrives 64 bits wide; it becomes 1 or 0 here, so no high bits are lost in
            // the narrower argument.
            run_effect_slot(a, kind, create != 0 ? 1 : 0, level);
        };
        host.stun_sound = [this, a](std::uint32_t sound) {
            // Requests share one list: the last field is 1 to start the sound and 0 to stop it.
            frame.stun_sound_requests.push_back({a, sound, 1});
        };
        host.stun_sound_stop = [this, a](std::uint32_t sound) {
            frame.stun_sound_requests.push_back({a, sound, 0});
        };
        host.stun_action = [this, a](std::int32_t message, std::int32_t kind, std::int32_t action) {
            // One combination is supported. A different one throws before the actor is touched.
            if (message != 7 || kind != 2) throws_fail("an unexpected stun action message");
            const ActorStunnedActionResult result =
                session.world->actor(a).receive_stunned_action(static_cast<std::uint32_t>(action));
            frame.stunned_actions.push_back({a, action, result});
        };
        host.stun_damage = [this, a](std::int32_t type, float amount) {
            // The actor is both target and source, so damage from a stun is credited to nobody
            // else.
            combat_member(session.combat.apply_actor_hit_effect, "apply_actor_hit_effect")(
                a, a, 1, static_cast<std::uint8_t>(type), amount);
        };
        return host;
    }

    // Session and config are declared first and so destroyed last, after the throw world that was
    // built from them.
    CombatThrowSession session;
    CombatThrowConfig config;
    // From here on the vectors are indexed by actor and kept at equal length by build and
    // append_actor.
    std::vector<ActorFlashTimers> flash_timers;
    std::vector<StunState> stun_entries;
    std::vector<EffectSlots> effect_slots;
    // Holds the countdown and the igniter with the ID it had at the time. Whether the actor burns
    // at this moment is decided by its health byte.
    std::vector<FireState> fire_states;
    // Goes up by 1 and down by 2, stopping at 0; see the exposure callbacks in burning_host.
    std::vector<std::uint16_t> fire_exposure;
    // Filled when a takedown or taser camera starts, and overwritten by the next one on the same
    // actor.
    std::vector<std::optional<TakedownCamera>> takedown_cameras;
    // A player's swing has said once that its hotbox tracker is not known.
    bool player_tracker_noted = false;
    std::vector<AirTaserState> tasers;
    std::vector<SecondaryPlayback> secondary_channels;
    std::vector<std::uint8_t> aim_active;
    // Per actor: its next launch is a replayed throw's (replay_throw).
    std::vector<std::uint8_t> replica_launch;
    // Whether an actor's throws were replayed from another console: a
    // figure of another console's player, which throws nothing of its own.
    std::vector<std::uint8_t> replayed_thrower;
    // The wires' line effects by key (from 1) and the particle effect each
    // was drawn with.
    std::map<std::uint64_t, std::uint64_t> line_effects;
    std::uint64_t next_line_effect = 1;
    EffectObjectStore effects;
    // Ordered by key. Entries stay put in memory when others are added, which the references
    // returned by emitter rely on.
    std::map<std::uint32_t, FireEmitter> emitters;
    std::uint32_t next_emitter = 1;
    NpcLosWorld los_world;
    // Refers back to this object as its AreaWorld, so it must not outlive it.
    std::unique_ptr<ThrowWorld> throw_world;
    // Grows with every event until take_frame swaps it for an empty one.
    CombatThrowFrame frame;
};

CombatThrows::CombatThrows(CombatThrowSession&& session, CombatThrowConfig&& config)
    : impl_(std::make_unique<Impl>(std::move(session), std::move(config))) {
    // A separate call, because the lambdas it creates need the finished Impl at its final address.
    impl_->build();
}

CombatThrows::~CombatThrows() {
    // Reaches into the adapter and the world's actors, so both must still exist when the throws
    // are destroyed.
    impl_->unhook();
}

// Steps what is not bound to one actor's frame: flying items and areas first, then the effect
// objects, so fires see what the areas did in this step. Burning, stuns and item triggers run from
// the actors' own hooks.
void CombatThrows::update(float dt) {
    Impl& t = *impl_;
    ThrowWorldFrame stepped = t.throw_world->update(dt);
    // Marks where this step's outputs begin. The frame may already hold some from earlier steps,
    // and counting from 0 would add those to the statistics again.
    const std::size_t first_new = t.frame.throw_world.area_outputs.size();
    t.frame.throw_world.append(std::move(stepped));
    const auto& outputs = t.frame.throw_world.area_outputs;
    for (std::size_t i = first_new; i < outputs.size(); ++i) {
        // Kind 6 outputs count towards the gas statistic; value_a names the counter, which goes up
        // by one for each output.
        if (outputs[i].output.kind != 6) continue;
        if (t.session.statistics == nullptr)
            throws_fail(
                "the gas statistic 00333f10 has no agent statistics "
                "(CombatThrowSession::statistics)");
        t.session.statistics->add(static_cast<std::uint8_t>(outputs[i].output.value_a), 1);
    }
    t.update_effect_objects(dt);
}

CombatThrowFrame CombatThrows::take_frame() {
    // Leaves an empty frame behind, so each event is handed out once. Without regular calls the
    // frame keeps growing.
    return std::exchange(impl_->frame, {});
}

void CombatThrows::append_actor(std::uint32_t object_id,
                                std::optional<SecondaryMotionRegistry>&& registry) {
    Impl& t = *impl_;
    // With four actors known here the world must hold exactly five: the new entry takes the last
    // index, and a missed or doubled call would shift each one after it.
    if (t.session.world->size() != t.flash_timers.size() + 1)
        throws_fail("append one actor right after the world appends it");
    t.session.object_ids.push_back(object_id);
    t.config.motion_registry.push_back(std::move(registry));
    t.flash_timers.emplace_back();
    t.stun_entries.emplace_back();
    t.effect_slots.emplace_back();
    t.fire_states.emplace_back();
    t.fire_exposure.push_back(0);
    t.takedown_cameras.emplace_back();
    t.tasers.emplace_back();
    t.secondary_channels.emplace_back();
    t.aim_active.push_back(1);
    t.replica_launch.push_back(0);
    t.replayed_thrower.push_back(0);
    // Comes last, when the new index is valid in every vector the callbacks use.
    t.hook(t.fire_states.size() - 1);
}

// Gives an existing actor a fresh start under a new registry. Its index and the vectors' lengths
// do not change, so references to other entries stay valid.
void CombatThrows::reset_actor(std::uint64_t actor,
                               std::optional<SecondaryMotionRegistry>&& registry) {
    Impl& t = *impl_;
    if (actor >= t.config.motion_registry.size()) throws_fail("reset of an unknown actor");
    t.config.motion_registry[actor] = std::move(registry);
    t.flash_timers[actor] = {};
    t.stun_entries[actor] = {};
    t.effect_slots[actor] = {};
    t.fire_states[actor] = {};
    t.fire_exposure[actor] = 0;
    t.takedown_cameras[actor].reset();
    t.secondary_channels[actor] = {};
    t.aim_active[actor] = 1;
    t.replica_launch[actor] = 0;
    t.replayed_thrower[actor] = 0;
    // Installs the callbacks again in place of the old ones, which also hands the actor a new
    // inventory receiver.
    t.hook(actor);
}

// The accessors of this kind throw std::out_of_range for an unknown index. A returned reference
// lasts until append_actor grows the vector.
const SecondaryPlayback& CombatThrows::secondary_channels(std::uint64_t actor) const {
    return impl_->secondary_channels.at(actor);
}

std::uint8_t CombatThrows::aim_active(std::uint64_t actor) const {
    return impl_->aim_active.at(actor);
}

const ActorFlashTimers& CombatThrows::actor_entry(std::uint64_t actor) const {
    return impl_->flash_timers.at(actor);
}

const FireState& CombatThrows::fire_state(std::uint64_t actor) const {
    return impl_->fire_states.at(actor);
}

void CombatThrows::launch(std::uint64_t actor, float launch_value,
                          const ActorAnimationReceiverState& state) {
    impl_->launch(actor, launch_value, state);
}

std::uint32_t CombatThrows::item_triggers(std::uint64_t actor) {
    return impl_->item_triggers(actor);
}

ThrowStartResult CombatThrows::throw_start(std::uint64_t actor, std::int32_t hold_class,
                                           const ActorFireRequest& request, std::uint8_t notify) {
    return impl_->throw_start(actor, hold_class, request, notify);
}

// Starts a class 1 throw with notify 1, so a controlled actor's start is reported. The value
// travels as the request's charge.
ThrowStartResult CombatThrows::start_grenade_throw(std::uint64_t actor, std::int32_t target_id,
                                                   const CombatPoint& target_point, float value) {
    return impl_->throw_start(actor, 1, ActorFireRequest{0, target_id, -1, 0, target_point, value},
                              1);
}

// The received counterpart: the same request, but through replay_throw, which reports nothing and
// marks the coming launch as a copy.
ThrowStartResult CombatThrows::receive_grenade(std::uint64_t thrower, std::int32_t target_id,
                                               const CombatPoint& target_point, float value) {
    return impl_->replay_throw(thrower, 1,
                               ActorFireRequest{0, target_id, -1, 0, target_point, value});
}

// A class 7 throw has no charge, so the request carries 0.
ThrowStartResult CombatThrows::receive_star_throw(std::uint64_t thrower, std::int32_t target_id,
                                                  const CombatPoint& target_point) {
    return impl_->replay_throw(thrower, 7,
                               ActorFireRequest{0, target_id, -1, 0, target_point, 0.0f});
}

ThrowStartResult CombatThrows::start_star_throw(std::uint64_t actor, std::int32_t target_id,
                                                const CombatPoint& target_point) {
    return impl_->throw_start(actor, 7, ActorFireRequest{0, target_id, -1, 0, target_point, 0.0f},
                              1);
}

// Adds the outputs and the ended areas to the current frame. update counts from the end of what is
// already there, so these outputs do not reach its gas statistic.
void CombatThrows::finish_areas() {
    ThrowWorldFrame finished = impl_->throw_world->finish_areas();
    auto& into = impl_->frame.throw_world;
    into.area_outputs.insert(into.area_outputs.end(), finished.area_outputs.begin(),
                             finished.area_outputs.end());
    into.ended_areas.insert(into.ended_areas.end(), finished.ended_areas.begin(),
                            finished.ended_areas.end());
}

// The area's first outputs go straight into the current frame, next to those of the regular steps.
void CombatThrows::bullet_area(const BulletAreaCall& call) {
    impl_->throw_world->add_area({call.shooter, call.shooter_id}, call.position, call.weapon_id,
                                 call.flag, impl_->frame.throw_world);
}

// The source is chosen in three ways: the registered data of a shooter that is no actor, else the
// actor behind the handle, else nobody when the handle is 0.
void CombatThrows::bullet_blast(const BulletBlastCall& call, const BulletObjectShooter* shooter) {
    Impl& t = *impl_;
    if (!t.config.explosion) throws_fail("the explosion 0021a200 of a bullet is not hosted");
    const ObjectWeakHandle owner{call.shooter, call.shooter_id};
    BlastRequest request;
    if (shooter != nullptr) {
        // A shooter that is no actor registered its position (16 bytes) and
        // its byte with the bullet.
        CombatPoint position{};
        std::memcpy(position.data(), shooter->data.data(), sizeof position);
        // The low byte alone is the shooter's flag: a value of 0x0100 counts as 0.
        request.source = BlastSource{owner, (shooter->value & 0xFF) != 0, position};
    } else if (call.shooter != 0) {
        request.source = t.actor_blast_source(owner);
    }
    request.damage = static_cast<std::uint32_t>(call.damage);
    request.explosion_kind = call.flag != 0;
    request.centre = call.centre;
    // The bullet's plain bytes become named options: any nonzero value switches the option on.
    request.skip_humans = call.byte_a != 0;
    request.local_only = call.byte_b != 0;
    request.strength = call.value;
    request.inner_radius = call.radius;
    request.outer_radius = call.outer_radius;
    t.config.explosion(request);
}

ThrowWorld& CombatThrows::throw_world() {
    return *impl_->throw_world;
}

// Returns the whole config, of which the projectile tuning is one part.
const CombatThrowConfig& CombatThrows::projectile_tuning() const {
    return impl_->config;
}

std::optional<std::uint64_t> CombatThrows::thrown_item_key(std::int32_t launch_number) const {
    if (const ThrownItem* item = impl_->throw_world->in_flight_by_launch_number(launch_number))
        return item->key;
    return std::nullopt;
}

std::optional<AwarenessObjectView> CombatThrows::awareness_view(std::uint64_t key) const {
    // Items in flight are keyed within 32 bits, so a larger key is turned away without a search.
    if (key > 0xFFFFFFFFu) return std::nullopt;
    const ThrownItem* item = impl_->throw_world->in_flight(key);
    if (item == nullptr) return std::nullopt;
    AwarenessObjectView view;
    view.handle = key;
    view.object_id = item->launch_number;
    view.position = {0.0f, 0.0f, 0.0f, 1.0f};
    return view;
}

std::optional<NpcProjectileView> CombatThrows::thrown_item(std::uint64_t key) const {
    const ThrownItem* item = impl_->throw_world->in_flight(key);
    if (item == nullptr) return std::nullopt;
    NpcProjectileView view;
    view.launch_number = item->launch_number;
    view.bytes = {1, 1};
    view.done = item->done;
    // The owner is named just while its handle and ID still match. An item whose thrower is gone
    // reports 0.
    view.owner =
        impl_->handle_alive({item->owner.handle, item->owner.object_id}) ? item->owner.handle : 0;
    view.damage_type =
        weapon_record_u8(impl_->session.database->record(item->weapon), weapon_field::kDamageType);
    // Row 3 of the orientation matrix is the item's position.
    view.position = item->orientation[3];
    return view;
}

std::uint64_t CombatThrows::smoke_blocker(const CombatPoint& from, const CombatPoint& to) const {
    return impl_->throw_world->smoke_blocker(from, to);
}

AreaWorld& CombatThrows::area_world() {
    return *impl_;
}

std::vector<CombatThrows::LiveEmitter> CombatThrows::live_emitters() const {
    std::vector<LiveEmitter> out;
    for (const std::uint32_t id : impl_->effects.update_list()) {
        const EffectObject* object = impl_->effects.find_if(id);
        // Passes over objects that are off or released; release_object has already given a
        // released effect's particles back.
        if (object == nullptr || !object->fire_effect || object->on == 0 || object->released != 0)
            continue;
        for (const FireEmitterState& state : object->fire_effect->emitters) {
            const auto found = impl_->emitters.find(state.emitter);
            // The same three cases as in release_object: no emitter, a destroyed one, or one
            // without a particle.
            if (state.emitter == 0 || found == impl_->emitters.end() || found->second.particle == 0)
                continue;
            out.push_back({found->second.owner, found->second.particle, state.position});
        }
    }
    return out;
}

void CombatThrows::register_fir_zone(const FireZone& zone) {
    impl_->effects.register_fir_zone(zone);
}

bool CombatThrows::is_runtime_fire_zone(std::uint64_t id) const {
    // IDs have 32 bits. Without this test the cast would cut a larger number down and 0x100000001
    // would match object 1.
    if (id > 0xFFFFFFFFu) return false;
    const EffectObject* object = impl_->effects.find_if(static_cast<std::uint32_t>(id));
    // Zones made at run time, such as the one around a burning actor; fire_zone and is_fire_object
    // answer for the authored ones instead.
    return object != nullptr && object->fire_zone && object->authored == 0;
}

ActorAnimationReceiverHost CombatThrows::receiver_host(std::uint64_t actor) {
    return impl_->receiver_host(actor);
}

void CombatThrows::switch_ir(std::uint64_t actor, std::uint8_t on) {
    impl_->switch_ir(actor, on);
}

namespace {

// find_if gives read access and allows for a missing object, while find gives the object to
// change. Hence the test with the first and the second lookup with the other.
EffectObject* authored_fire_object(EffectObjectStore& store, std::uint32_t id) {
    const EffectObject* object = store.find_if(id);
    if (object == nullptr || object->authored == 0) return nullptr;
    return &store.find(id);
}

}  // namespace

bool CombatThrows::is_fire_object(std::uint64_t handle) const {
    if (handle > 0xFFFFFFFFu) return false;
    const EffectObject* object = impl_->effects.find_if(static_cast<std::uint32_t>(handle));
    return object != nullptr && object->authored != 0;
}

// Points into the store, so it should be used at once and not kept across calls that change the
// effects.
const FireZone* CombatThrows::fire_zone(std::uint32_t id) const {
    const EffectObject* object = impl_->effects.find_if(id);
    if (object == nullptr || object->authored == 0 || !object->fire_zone) return nullptr;
    return &*object->fire_zone;
}

// The return value says whether the object exists and is authored. An object without a zone
// answers true with nothing changed.
bool CombatThrows::enable_fire_object(std::uint32_t id, std::uint8_t enable) {
    EffectObject* object = authored_fire_object(impl_->effects, id);
    if (object == nullptr) return false;
    if (object->fire_zone) set_fire_zone_active(*object->fire_zone, enable);
    return true;
}

bool CombatThrows::set_fire_object_on(std::uint32_t id, std::uint8_t on) {
    EffectObject* object = authored_fire_object(impl_->effects, id);
    if (object == nullptr) return false;
    if (object->fire_zone) set_fire_zone_on(*object->fire_zone, on);
    // Zone and object each have an on state, and both are set: the update loop tests the object's
    // and skips it when that is 0.
    object->on = on;
    return true;
}

std::optional<CombatThrows::FireObjectFacts> CombatThrows::fire_object_facts(
    std::uint64_t handle) const {
    if (handle > 0xFFFFFFFFu) return std::nullopt;
    const auto id = static_cast<std::uint32_t>(handle);
    const EffectObject* object = impl_->effects.find_if(id);
    if (object == nullptr) return std::nullopt;
    FireObjectFacts facts;
    facts.handle = handle;
    facts.object_id = id;
    // An object without a zone cannot be disabled or follow anyone, so it reports active 1 and
    // following 0. Authored and run-time objects are both answered for.
    facts.active = object->fire_zone ? object->fire_zone->active : 1;
    facts.on = object->on;
    facts.following = object->fire_zone ? object->fire_zone->following : 0;
    return facts;
}

std::uint64_t CombatThrows::launch_item(const ObjectWeakHandle& owner, const ShotRequest& shot,
                                        const CombatPoint& target, float launch_value) {
    // Goes straight to the throw world: no inventory slot is used up, no notes are processed and
    // the frame's launches get no entry.
    return impl_->throw_world->launch_item(owner, shot.frame, shot.weapon_id, target, launch_value);
}

std::uint16_t CombatThrows::fire_exposure(std::uint64_t actor) const {
    return impl_->fire_exposure.at(actor);
}

void CombatThrows::melee_hit(std::uint64_t attacker, std::uint64_t victim) {
    impl_->melee_hit(attacker, victim);
}

void CombatThrows::melee_at(std::uint64_t attacker, std::uint64_t target, std::uint8_t takedown) {
    impl_->melee_at(attacker, target, takedown);
}

std::optional<TakedownCameraView> CombatThrows::takedown_camera(std::uint64_t actor) const {
    return impl_->takedown_camera_view(actor);
}

bool CombatThrows::fire_air_taser(std::uint64_t shooter, std::uint64_t target, std::uint8_t aim,
                                  std::uint32_t node) {
    return impl_->fire_taser(shooter, target, aim, node);
}

void CombatThrows::step_air_taser(std::uint64_t shooter, float dt) {
    impl_->step_taser(shooter, dt);
}

void CombatThrows::release_air_taser(std::uint64_t shooter) {
    impl_->release_taser(shooter);
}

void CombatThrows::receive_air_taser(std::uint64_t shooter, std::uint8_t mode, std::uint64_t target,
                                     std::int32_t aim, std::int32_t node,
                                     const CombatPoint& point) {
    impl_->receive_taser(shooter, mode, target, aim, node, point);
}

const AirTaserState& CombatThrows::air_taser(std::uint64_t shooter) const {
    return impl_->tasers.at(shooter);
}

// 0 for an unknown key and for a line that was never drawn.
std::uint64_t CombatThrows::line_effect_object(std::uint64_t key) const {
    const auto found = impl_->line_effects.find(key);
    return found != impl_->line_effects.end() ? found->second : 0;
}

void CombatThrows::ignite(std::uint64_t actor, std::uint64_t source, bool on) {
    // no_replicate is 1, so a fire set through this call is not sent on, and the timer of -1 is
    // taken over just if the actor was not burning yet.
    impl_->ignite(actor, on ? 1 : 0, source, 0, 1, -1.0f);
}

void CombatThrows::release_effect_slot(std::uint64_t actor, std::uint32_t slot) {
    // The slots that can be released from outside are 0, 1 and 2; both numbers are checked before
    // anything is indexed.
    if (actor >= impl_->effect_slots.size() || slot > 2)
        throws_fail("00185d40: no effect slot " + std::to_string(slot) + " of actor " +
                    std::to_string(actor));
    // create 0 means release. If that ends the fire, run_effect_slot clears the actor's burning
    // byte as well.
    impl_->run_effect_slot(actor, slot, 0, 1.0f);
}

const EffectSlots& CombatThrows::effect_slots(std::uint64_t actor) const {
    return impl_->effect_slots.at(actor);
}

const EffectObjectStore& CombatThrows::effect_objects() const {
    return impl_->effects;
}

// Starts a deadly stun unless the actor is in life state 2 or 3 or already stunned, and tells by
// its return value whether it did.
bool CombatThrows::shock_to_death(std::uint64_t actor) {
    Impl& t = *impl_;
    if (actor >= t.stun_entries.size())
        throws_fail("ShockToDeath 00185280: no stun of actor " + std::to_string(actor));
    const std::uint8_t life = t.session.world->actor(actor).life_state();
    // A negative timer means no stun is running. Exactly 0 still counts as running, so the call is
    // refused then.
    if (life == 2 || life == 3 || t.stun_entries[actor].timer >= 0.0f) return false;
    stun(actor, true, true, 0.5f, 10000.0f);
    return true;
}

void CombatThrows::stop_stun_sound(std::uint64_t actor) {
    Impl& t = *impl_;
    if (actor >= t.stun_entries.size())
        throws_fail("0020eba0: no stun of actor " + std::to_string(actor));
    // Only the request to stop goes into the frame; the stun and its timer run on.
    t.frame.stun_sound_requests.push_back({actor, kStunSound, 0});
}

const StunState& CombatThrows::stun_entry(std::uint64_t actor) const {
    return impl_->stun_entries.at(actor);
}

void CombatThrows::stun(std::uint64_t actor, bool to_death, bool send_message, float duration,
                        float value) {
    Impl& t = *impl_;
    StunState& entry = t.stun_entries.at(actor);
    // Entry and host are those of the same actor. A repeated call is passed on to stun_actor,
    // which sees the running state in the entry and decides what becomes of it.
    stun_actor(entry, to_death ? 1 : 0, send_message, duration, value, t.stun_host(actor));
}

void CombatThrows::receive_shock(std::uint64_t actor, std::uint8_t to_death, float duration,
                                 std::int32_t value) {
    if (actor >= impl_->stun_entries.size())
        throws_fail("cNetShockMsg 00184f90: target actor outside the human world");
    // No message is sent, so a shock that came in is not sent out again. The value arrives as an
    // integer and is converted for the stun.
    stun(actor, to_death != 0, false, duration, int_to_float_truncated(value));
}

// Code 69 sets the blindness and 70 the exposure, through the same two methods the areas use, so a
// received blindness is converted and logged like a local one.
void CombatThrows::receive_sensory_action(std::uint64_t actor, std::uint8_t code, float value) {
    Impl& t = *impl_;
    // Those methods take handles, so the index is turned into one here and looked up again inside.
    const std::uint64_t handle = t.handle_of(actor);
    if (code == 69)
        t.blind(handle, value);
    else if (code == 70)
        t.set_flash_exposure(handle, value);
    else
        throws_fail("unsupported received sensory action");
}

bool CombatThrows::step_stun(std::uint64_t actor, float dt) {
    Impl& t = *impl_;
    StunState& entry = t.stun_entries.at(actor);
    // Frame hook B already steps each hooked actor's stun. This is a further step by dt, and it
    // leaves the flash timers and the fire-damage countdown alone.
    return tovik::step_stun(entry, dt, t.stun_host(actor));
}

}  // namespace tovik
