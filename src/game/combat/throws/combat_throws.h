#pragma once
// The per-level object that runs everything hand-held and area-wide in
// combat: thrown items and the areas they leave (through its throw world),
// and the area-effect side of the actor world. The combat play session
// builds it after its combat world and combat adapter, drives it once a
// frame and takes what each frame produced.
//
// The combat world's and the combat adapter's own services that the throws
// call (the effect queue, the per-actor combat facts, the bullet hit scan)
// come in as a CombatThrowCombatHost; the adapter's actor side is its
// CombatActors interface.
//
// Error texts (std::runtime_error), each starting "Combat throws: ":
//   "the session's world, adapter, combat world, database, registrations and lookup are required"
//   "one object ID and one motion registry entry per actor"
//   "*004f7fe0 / *004f7fe8 (ThrownProjectileTuning) are not supplied"
//   "the gravity vector 004f5430 is not supplied"
//   "the none word *004bdd00 is not supplied"
//   "append one actor right after the world appends it"
//   "object {handle} is not an actor of the world (its class is not hosted)"
//   "the gas statistic 00333f10 has no agent statistics (CombatThrowSession::statistics)"
//   "the explosion 0021a200 of a thrown item is not hosted"
//   "the explosion 0021a200 of a bullet is not hosted"
//   "00141e20 without a held slot"
//   "a launch of hold class N is not hosted"
//   "a thrown item of damage type N is not hosted"
//   "the star statistics 0013fe80 have no agent statistics (CombatThrowSession::statistics)"
//   "the fire notice +cc of an AI thrower is not hosted"
//   "the throw start of hold class N is not hosted"
//   "a request without a target carries -1, which is not the configured none word *004bdd00"
//   "the stealth +44 (00133ab0, model light gather 00373320) the flash's blindness reads is not
//   hosted" "the gas exposure 002596e0 reads +346b (CombatThrowConfig::not_gasable_346b)"
//   "00185d40: no effect slot {slot} of actor {index}"
//   "ShockToDeath 00185280: no stun of actor {index}"
//   "0020eba0: no stun of actor {index}"
//   "an unexpected stun action message"
//   "cNetShockMsg 00184f90: target actor outside the human world"
//   "unsupported received sensory action"
//   "an effect slot holds an object that is not an effect object (00235f60's +80)"
//   "+34e0 is not a fire zone (00262470)"
//   "doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not supplied"
//   "the knockout statistic 00333f10 has no agent statistics (CombatThrowSession::statistics)"
//   "the combat host's <member> is not hosted"
//   "the fire request hook needs the queued fire request"
//   "actor {index} has no motion registry", "actor {index} has no motion registry for \"{name}\""
//   "the upper-body pass (001ccb60) of actor {index} needs the adapter's secondary record and
//    combat block (ActorWorldCombat::secondary_record / combat_block), which are not hosted"
//   "reset of an unknown actor"
//   "model slot {N} outside the ten attach points"
//   "a non-null attached part (record +13c) for model slot {N}"
//   "model slot {N} set by the release"
//   "a queued token sound preset other than 0x98 / 0x99"
//   "token 0x98: 00133ed0 of a target that is not an actor of the world"
//   "the hotbox tracker *004ffbd0 of a locally owned non-player actor is not hosted"
//   "00196480: a takedown target without a hosted human actor"
//   "001414d0: a listed object {handle} that is neither an actor, a node nor a hosted GOB"
//   "the air taser 00266200 / 00262d90 / 00263080 of an inventory without its object +0 (roles
//    1 / 3 only)"
//   "the air taser object +0 names no record (no hold class 5 item was set)"
//   "the air taser's target {handle} is neither an actor nor a listed object"
//   "the air taser's hit object {handle} is neither an actor nor a listed object"
//   "the position of a listed object the air taser aims at (the combat world's object position,
//    CombatTargetServices::listed_object_point) is not hosted"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_effect_record.h"
#include "actor_fire.h"
#include "actor_throws.h"
#include "agent_statistics.h"
#include "air_taser.h"
#include "area_world.h"
#include "bullet_records.h"
#include "choke_and_stun.h"
#include "combat_hosts.h"
#include "effect_objects.h"
#include "effect_slots.h"
#include "melee.h"
#include "npc_combat_link.h"
#include "pad_weapon_block.h"
#include "secondary_playback.h"
#include "secondary_states.h"
#include "solo_actor_simulation.h"
#include "takedown_camera.h"
#include "throw_world.h"

namespace tovik {

class ActorWorld;
class CombatActors;
class CombatWorld;
class WeaponInventory;

// What a throw-start routine answers.
struct ThrowStartResult {
    std::uint16_t word = 0;
    std::uint8_t byte = 0;
    friend bool operator==(const ThrowStartResult&, const ThrowStartResult&) = default;
};

// The three callbacks the throws hand the combat adapter while they exist:
// a queued fire request of hold class 1 or 7, a melee request and each
// secondary motion step. Empty ones take them away again.
struct CombatThrowHooks {
    std::function<void(std::uint64_t actor, std::int32_t hold_class, const WeaponFireInput*)>
        fire_request;
    std::function<void(std::uint64_t actor)> melee_request;
    std::function<void(std::uint64_t actor, const SecondaryStep&, bool, float dt)> secondary_step;
};

// The combat world's and adapter's services the throws call
// (`combat_throw_host` builds it over the real ones).
struct CombatThrowCombatHost {
    // The adapter's effect queue: runs the actor's effect reception.
    std::function<void(std::uint64_t actor, const ActorEffectRecord& record)> queue_actor_effect;
    std::function<ActorCombatFacts(std::uint64_t actor)> combat_facts;
    // The combat world's bullet hit scan over its bullet pool host: fills
    // the request's hit code and distance and appends the pool's hit records
    // and the combat world's hit results.
    std::function<void(BulletHitRequest& request, std::vector<BulletEvent>& hits,
                       std::vector<CombatEvent>& results)>
        bullet_hit_scan;
    // The actor's combat inventory (the combat world's entry for the actor).
    std::function<WeaponInventory&(std::uint64_t actor)> inventory;
    // The throw-start routine of hold class 1 (the grenade's, which also
    // takes the request's value) or 7 (the star's) over the actor's status
    // record, its combat entry (only with `combat_entry`), the tail block of
    // its combat inventory and its handle, with the request's target id and
    // point.
    std::function<ThrowStartResult(std::uint64_t actor, std::int32_t hold_class,
                                   const ActorFireRequest& request, bool combat_entry)>
        throw_start_routine;
    // The item triggers: the actor's throw entry (what its throw, goggle and
    // melee clips have reached), the phase of a clip (-1 when the clip is not
    // playing; without this member the phase is read off the channels the
    // throws play the actor's secondary layer on), the copies of
    // its inventory view into its combat inventory and back around a launch,
    // and the byte +272 of its status record that an IR switch passes on.
    std::function<ItemTriggerState&(std::uint64_t actor)> item_trigger_state;
    std::function<float(std::uint64_t actor, std::string_view clip)> clip_phase;
    std::function<void(std::uint64_t actor)> read_inventory_view;
    std::function<void(std::uint64_t actor)> write_inventory_view;
    std::function<std::uint8_t(std::uint64_t actor)> ir_value;
    // The adapter's hit effect on an actor with an optional source actor
    // (both indices), the two bytes and the amount.
    std::function<void(std::uint64_t actor, std::optional<std::uint64_t> source, std::uint8_t a,
                       std::uint8_t b, float amount)>
        apply_actor_hit_effect;
    // The adapter's secondary motion state of the actor, where a melee
    // swing registers its one-shot clip.
    std::function<ActorSecondaryState&(std::uint64_t actor)> secondary_state;
    // Installs the throws' callbacks on the adapter (optional: without it
    // the adapter keeps its own).
    std::function<void(CombatThrowHooks hooks)> install_hooks;
};

struct CombatThrowSession {
    struct BaseObject {
        std::int32_t object_id = 0;
        std::uint8_t life_state = 0;  // 0 standing, 3 destroyed
        std::array<std::uint8_t, 3> zero{};
    };

    ActorWorld* world = nullptr;
    CombatActors* adapter = nullptr;
    CombatWorld* combat_world = nullptr;
    const WeaponDatabase* database = nullptr;
    const std::vector<AreaObjectEntry>* registrations = nullptr;  // 004f78dc, in order
    std::vector<std::uint32_t> object_ids;                        // by actor index
    std::function<std::int32_t(std::uint64_t actor)> object_id;   // optional
    std::function<std::uint64_t(std::int32_t object_id)> lookup;  // 0 when none
    std::function<void(std::uint64_t actor, std::uint64_t, bool)> fire_notice;
    AgentStatistics* statistics = nullptr;
    std::function<std::optional<BaseObject>(std::uint64_t handle)> base_object;
    CombatThrowCombatHost combat;
};

struct CombatThrowConfig {
    std::vector<std::optional<SecondaryMotionRegistry>> motion_registry;  // one per actor
    std::optional<ThrownProjectileTuning> projectile_tuning;
    std::optional<CombatPoint> gravity;
    std::function<void(std::uint64_t actor, std::uint32_t target, const CombatPoint& point,
                       float value)>
        throw_start_class1;
    std::function<void(std::uint64_t actor, std::uint32_t target, const CombatPoint& point)>
        throw_start_class7;
    // The replication 004e0180 of an ignition; its presence switches
    // replication on.
    std::function<void(std::uint64_t actor, std::uint64_t source, bool burning)>
        ignition_replication;
    // The stealth +44 light an actor gathers, and its not-gasable byte +346b.
    std::function<std::uint32_t(std::uint64_t actor)> stealth_light;
    std::function<std::uint8_t(std::uint64_t actor)> not_gasable_346b;
    // The stun message 004ef078: to-death byte, duration and value.
    std::function<void(std::uint64_t actor, std::uint8_t to_death, float duration, float value)>
        stun_message;
    std::optional<std::uint32_t> none_word;
    std::function<void(const BlastRequest&)> explosion;  // 0021a200
    // The effects and sound of a replica's blast (an item of another
    // console's throw, ThrownItem::replica): no damage and no blast message
    // go from here. Optional: without it a replica's blast shows nothing.
    std::function<void(const BlastRequest&)> replica_explosion;
    std::function<std::uint8_t()> knife_damage;          // doKnifeDmg *00489da0
    // The replication of a performed melee attack (network games): the
    // attacker, the target's object ID (-1 none) and the takedown byte.
    std::function<void(std::uint64_t actor, std::int32_t target_id, std::uint8_t takedown)>
        melee_hook;
    // The replication of a taser command (network games): the shooter, the
    // command kind (0 fire, 1 attach, 2 release), the object, the flag, the
    // value and the point.
    std::function<void(std::uint64_t actor, std::uint8_t kind, std::uint64_t object, bool flag,
                       std::int32_t value, const CombatPoint& point)>
        taser_hook;
    // The scorch mark the taser's dart leaves where it strikes the level.
    std::function<void(const CombatMatrix& matrix)> line_matrix;
    // What the actors' animation receivers ask of a target: the effect
    // descriptor it answers to and the effect itself.
    std::function<std::optional<std::uint32_t>(std::uint64_t target)> receiver_lookup;
    std::function<void(std::uint64_t actor, std::int32_t value, const CombatPoint& origin,
                       const CombatPoint& direction)>
        receiver_effect;
    // The particle world behind the fire effects' emitters; each may be
    // empty.
    std::function<std::uint64_t(std::string_view effect, const CombatMatrix& matrix, float scale)>
        emitter_create;
    std::function<void(std::uint64_t particle, const CombatMatrix& matrix,
                       const CombatPoint* motion, float dt)>
        emitter_move;
    std::function<void(std::uint64_t particle, float value)> emitter_strength;
    std::function<void(std::uint64_t particle, float value)> emitter_level;
    std::function<void(std::uint64_t particle)> emitter_fade;
    std::function<void(std::uint64_t particle)> emitter_release;
    std::uint64_t first_identity = 0;
    std::int32_t first_launch_number = 0;
    std::function<void(float seconds, std::function<void()>)> schedule;
    // The area rules the throw world starts, steps and ends its areas with:
    // the combat world's own unless a caller brings others.
    ThrowAreaRoutines area_rules = combat_area_routines();
};

// An actor's sensory entry: how blind it is and its flash exposure.
struct ActorFlashTimers {
    float blindness = 0.0f;
    float exposure = 0.0f;
    friend bool operator==(const ActorFlashTimers&, const ActorFlashTimers&) = default;
};

// An actor's burning state.
struct FireState {
    std::uint8_t burning = 0;
    std::uint8_t block_a = 0;  // the health byte +16 (invulnerable) at the last ignition
    std::uint8_t block_b = 0;  // the health byte +24 (fire immune) at the last ignition
    float timer = -1.0f;       // burn-out timer in seconds; negative: none
    std::uint64_t source = 0;  // who set the fire
    std::int32_t source_key = -2;
    std::int32_t value = 0;
    friend bool operator==(const FireState&, const FireState&) = default;
};

struct QueuedEffect {
    std::uint64_t actor = 0;
    std::uint64_t source = 0;
    std::uint8_t kind = 0;
    std::uint8_t flags = 0;
    float amount = 0.0f;
    friend bool operator==(const QueuedEffect&, const QueuedEffect&) = default;
};

struct ActorThrowStart {
    std::uint64_t actor = 0;
    std::uint16_t word = 0;
    std::uint8_t byte = 0;
    friend bool operator==(const ActorThrowStart&, const ActorThrowStart&) = default;
};

// A launch and the actor whose hand it left.
struct ActorThrowLaunch {
    std::uint64_t actor = 0;
    ThrowLaunch launch;
};

// What an actor's item triggers did in a frame: bytes 0 to 3 are throw
// launched, star sound, IR switched and melee.
struct ItemTriggerEvent {
    std::uint64_t actor = 0;
    std::uint32_t flags = 0;
    friend bool operator==(const ItemTriggerEvent&, const ItemTriggerEvent&) = default;
};

// A stun sound started (start 1) or stopped (start 0) on an actor.
struct StunSoundRequest {
    std::uint64_t actor = 0;
    std::uint32_t sound = 0;
    std::uint8_t start = 0;
    friend bool operator==(const StunSoundRequest&, const StunSoundRequest&) = default;
};

// The actor's answer to its stunned action (1 when a stun begins, 0 at its
// end).
struct StunnedAction {
    std::uint64_t actor = 0;
    std::int32_t action = 0;
    ActorStunnedActionResult result;
    friend bool operator==(const StunnedAction&, const StunnedAction&) = default;
};

// What a melee item's contact did: the melee hit routine's outcome (0
// nothing, 1 refused, 2 stunned, 3 ignited, 4 damaged), whether it counted a
// knockout and whether it struck the hit volumes.
struct MeleeHitLogEntry {
    std::uint64_t attacker = 0;  // actor index
    std::uint64_t victim = 0;    // handle
    MeleeHitResult result;
    friend bool operator==(const MeleeHitLogEntry&, const MeleeHitLogEntry&) = default;
};

// How close fire is to an actor: from its own burning (from_burning 1, the
// source its handle) or from a fire zone (the zone's object ID).
struct FireNotice {
    std::uint64_t actor = 0;
    std::uint64_t source = 0;
    float value = 0.0f;
    std::uint8_t from_burning = 0;
    friend bool operator==(const FireNotice&, const FireNotice&) = default;
};

struct ActorFireStateEntry {
    std::uint64_t actor = 0;
    FireState state;
    friend bool operator==(const ActorFireStateEntry&, const ActorFireStateEntry&) = default;
};

// A one-shot secondary clip's end, as the actor received it.
struct SecondaryEventEntry {
    std::uint64_t actor = 0;
    SecondaryOneShotEnd event;
    friend bool operator==(const SecondaryEventEntry&, const SecondaryEventEntry&) = default;
};

// What an IR switch of an actor asked for (kind 0 status, 1 hold-slot flag,
// 2 a sound at the actor).
struct IrEventEntry {
    std::uint64_t actor = 0;
    GoggleCommand event;
    friend bool operator==(const IrEventEntry&, const IrEventEntry&) = default;
};

// What one melee attack of an actor did: the target it went for, the attack
// routine's answer, and what its host was asked for on the way.
struct MeleeAttackLogEntry {
    struct Teleport {
        std::uint64_t handle = 0;
        SoloActorTeleportResult result;
    };
    std::uint64_t attacker = 0;  // actor index
    MeleeTargetPick target;
    std::int32_t target_id = -1;
    MeleeAttackResult result;
    std::vector<CombatPoint> sounds;  // swing sounds, at the attacker
    std::vector<Teleport> teleports;
    std::vector<std::uint64_t> cleared;  // handles whose physical byte was cleared
    std::optional<TakedownCamera> camera;
    // The first swing of a locally owned player, whose hotbox tracker (the
    // actor's look float pair) nothing fills: it starts as though the
    // tracker had run down, and its report says so.
    bool tracker_unknown = false;
};

// The shot of a takedown's victim while its camera runs, with the half field
// of view of the 65-degree view it is seen through.
struct TakedownCameraView {
    TakedownCamera camera;
    float half_fov = 0.0f;
};

// What the air taser did, for the combat play session: "fire", "fire busy",
// "state", "release", "sound", "stop sound", "effect", "damage",
// "statistic", "camera", "camera release", "create effect", "destroy
// effect", "burn", "flak" or "noise".
// "fire" and "fire busy" carry the target, the state before, the wire's end
// and the node (second); "state" and "release" the target, the new state, the
// dart's position, the shock time's bits and the state before; sounds their ID
// (first); "effect" the kind, the switch and the level (vector x); "damage"
// the two bytes and the amount (vector x); line effects their key (handle);
// "noise" its ID, position and the radius's bits (second).
struct TaserEvent {
    std::uint64_t actor = 0;  // the shooter's index
    std::string name;
    std::uint64_t handle = 0;
    std::uint8_t value = 0;
    CombatPoint vector{};
    std::int32_t first = 0;
    std::int32_t second = 0;
    friend bool operator==(const TaserEvent&, const TaserEvent&) = default;
};

struct CombatThrowFrame {
    std::vector<ActorThrowStart> throw_starts;
    std::vector<MeleeAttackLogEntry> melee_log;
    std::vector<MeleeHitLogEntry> melee_hit_log;
    std::vector<TaserEvent> taser_events;
    std::vector<StunSoundRequest> stun_sound_requests;
    std::vector<std::uint64_t> star_sounds;
    std::vector<EffectCall> effect_calls;
    std::vector<StunnedAction> stunned_actions;
    std::vector<ActorFireStateEntry> fire_states;
    std::vector<FireNotice> fire_notices;
    std::vector<EmitterCall> emitter_calls;
    std::vector<QueuedEffect> queued_effects;
    std::vector<ItemTriggerEvent> item_trigger_events;
    std::vector<IrEventEntry> ir_events;
    std::vector<ActorThrowLaunch> launches;
    std::vector<SecondaryEventEntry> secondary_events;
    // Actors whose animation released the part at attach point 0.
    std::vector<std::uint64_t> releases;
    // A player's blindness from a flash: {actor index, seconds}.
    std::vector<std::pair<std::uint64_t, float>> blindness;
    std::vector<BulletEvent> bullet_hits;
    std::vector<CombatEvent> bullet_hit_results;
    ThrowWorldFrame throw_world;
};

class CombatThrows {
public:
    class Impl;

    CombatThrows(CombatThrowSession&& session, CombatThrowConfig&& config);
    ~CombatThrows();
    CombatThrows(const CombatThrows&) = delete;
    CombatThrows& operator=(const CombatThrows&) = delete;

    void update(float dt);
    CombatThrowFrame take_frame();
    void append_actor(std::uint32_t object_id, std::optional<SecondaryMotionRegistry>&& registry);
    // The play session's reset of an actor: its motion registry replaced (or
    // cleared), its entries back to their first values, its hooks again.
    void reset_actor(std::uint64_t actor, std::optional<SecondaryMotionRegistry>&& registry);
    const ActorFlashTimers& actor_entry(std::uint64_t actor) const;
    const FireState& fire_state(std::uint64_t actor) const;
    // The two channels the actor's secondary layer plays on.
    const SecondaryPlayback& secondary_channels(std::uint64_t actor) const;
    // The aim record's aim-active byte (1 at the start and after a reset).
    std::uint8_t aim_active(std::uint64_t actor) const;
    void finish_areas();
    void bullet_area(const BulletAreaCall& call);
    void bullet_blast(const BulletBlastCall& call, const BulletObjectShooter* shooter);
    // The item triggers' launch (00141e20): the held item leaves the actor's
    // hand (node 20) toward the status record's target.
    void launch(std::uint64_t actor, float launch_value, const ActorAnimationReceiverState& state);
    // Runs the actor's item triggers: a throw clip past its release point
    // launches the held item, a star's also asks for the star sound; answers
    // the packed flags.
    std::uint32_t item_triggers(std::uint64_t actor);
    // A fire request of hold class 1 or 7 starts a throw; `notify` calls the
    // configured start notices.
    ThrowStartResult throw_start(std::uint64_t actor, std::int32_t hold_class,
                                 const ActorFireRequest& request, std::uint8_t notify);
    ThrowStartResult start_grenade_throw(std::uint64_t actor, std::int32_t target_id,
                                         const CombatPoint& target_point, float value);
    ThrowStartResult start_star_throw(std::uint64_t actor, std::int32_t target_id,
                                      const CombatPoint& target_point);

    // Another console's throw, as its sender's figure here replays it: the
    // throw start of hold class 1 (a grenade, with its value) or 7 (a star)
    // without the start notices, so nothing is sent back, and the item the
    // throw launches is a replica (ThrownItem::replica).
    ThrowStartResult receive_grenade(std::uint64_t thrower, std::int32_t target_id,
                                     const CombatPoint& target_point, float value);
    ThrowStartResult receive_star_throw(std::uint64_t thrower, std::int32_t target_id,
                                        const CombatPoint& target_point);

    ThrowWorld& throw_world();
    const CombatThrowConfig& projectile_tuning() const;
    std::optional<std::uint64_t> thrown_item_key(std::int32_t launch_number) const;
    std::optional<NpcProjectileView> thrown_item(std::uint64_t key) const;
    // What an NPC hit by a thrown item in flight knows of it: its key, its
    // launch number as its object ID, at (0, 0, 0, 1). None for a key wider
    // than 32 bits (no item carries one) or no such item.
    std::optional<AwarenessObjectView> awareness_view(std::uint64_t key) const;
    std::uint64_t smoke_blocker(const CombatPoint& from, const CombatPoint& to) const;

    // The area-effect side, for the area rules.
    AreaWorld& area_world();

    // ---- Fire objects ----
    // The particles of the live fire effects: {owner actor, particle handle,
    // position}, in update order.
    struct LiveEmitter {
        std::uint64_t owner = 0;
        std::uint64_t particle = 0;
        CombatPoint position{};
        friend bool operator==(const LiveEmitter&, const LiveEmitter&) = default;
    };
    std::vector<LiveEmitter> live_emitters() const;
    void register_fir_zone(const FireZone& zone);
    // A fire zone made while the level runs (an actor's fire light), not
    // one the level authors.
    bool is_runtime_fire_zone(std::uint64_t id) const;
    // The host the actor's animation receivers reach the combat side through
    // (what the actor is given when it is hooked).
    ActorAnimationReceiverHost receiver_host(std::uint64_t actor);

    // The IR goggles switch of the pickup and partner menus.
    void switch_ir(std::uint64_t actor, std::uint8_t on);

    // The authored fire objects (FIR zones) by object ID.
    bool is_fire_object(std::uint64_t handle) const;
    const FireZone* fire_zone(std::uint32_t id) const;
    bool enable_fire_object(std::uint32_t id, std::uint8_t enable);
    bool set_fire_object_on(std::uint32_t id, std::uint8_t on);
    // The facts of any effect object (authored or made at run time).
    struct FireObjectFacts {
        std::uint64_t handle = 0;
        std::uint32_t object_id = 0;
        std::uint8_t kind = 3;
        std::uint8_t active = 0;
        std::uint8_t on = 0;
        std::uint8_t following = 0;
        std::array<std::uint32_t, 4> zero{};
        float scale = 1.0f;
        friend bool operator==(const FireObjectFacts&, const FireObjectFacts&) = default;
    };
    std::optional<FireObjectFacts> fire_object_facts(std::uint64_t handle) const;
    // A thrown item's launch on behalf of a thrower this program does not
    // simulate (a network shot).
    std::uint64_t launch_item(const ObjectWeakHandle& owner, const ShotRequest& shot,
                              const CombatPoint& target, float launch_value);

    // The actor's fire exposure counter (+2df6).
    std::uint16_t fire_exposure(std::uint64_t actor) const;

    // The contact of the attacker's melee item (knife, stun baton, torch)
    // with the victim.
    void melee_hit(std::uint64_t attacker, std::uint64_t victim);

    // A melee attack against the given target (0: none), as the network
    // replays another console's; a takedown must aim at an actor.
    void melee_at(std::uint64_t attacker, std::uint64_t target, std::uint8_t takedown);
    // The shot of the actor's takedown while its takedown camera runs.
    std::optional<TakedownCameraView> takedown_camera(std::uint64_t actor) const;

    // ---- The air taser ----
    // False, reported "fire busy", while the wire is out.
    bool fire_air_taser(std::uint64_t shooter, std::uint64_t target, std::uint8_t aim,
                        std::uint32_t node);
    void step_air_taser(std::uint64_t shooter, float dt);
    void release_air_taser(std::uint64_t shooter);
    // Another console's taser command: 0 fire at the point, 1 attach (or,
    // without a target, let go), 2 let go; others are ignored.
    void receive_air_taser(std::uint64_t shooter, std::uint8_t mode, std::uint64_t target,
                           std::int32_t aim, std::int32_t node, const CombatPoint& point);
    const AirTaserState& air_taser(std::uint64_t shooter) const;
    // The particle effect drawn for a taser wire's line effect, 0 when the
    // key has none.
    std::uint64_t line_effect_object(std::uint64_t key) const;

    // The network's ignition: sets the actor on fire or puts it out, without
    // replicating it back.
    void ignite(std::uint64_t actor, std::uint64_t source, bool on);

    // ---- Effect slots and stuns ----
    // Releases an actor's flames (0), smoke (1) or shock sparks (2) when the
    // play session resets or releases the actor.
    void release_effect_slot(std::uint64_t actor, std::uint32_t slot);
    const EffectSlots& effect_slots(std::uint64_t actor) const;
    const EffectObjectStore& effect_objects() const;
    // The mission script's ShockToDeath: a half-second lethal stun; false for
    // a dying or dead actor or one already stunned.
    bool shock_to_death(std::uint64_t actor);
    void stop_stun_sound(std::uint64_t actor);
    const StunState& stun_entry(std::uint64_t actor) const;
    // Starts a stun of the actor (the melee hit's and a received shock's
    // entry); a running stun keeps the longer duration.
    void stun(std::uint64_t actor, bool to_death, bool send_message, float duration, float value);
    // Another console's shock: a stun start without a stun message back.
    void receive_shock(std::uint64_t actor, std::uint8_t to_death, float duration,
                       std::int32_t value);
    // Another console's sensory action: 69 blinds the actor, 70 sets its
    // flash exposure, as a local flash does.
    void receive_sensory_action(std::uint64_t actor, std::uint8_t code, float value);
    // The actor's stun step of its frame; true when the stun ended.
    bool step_stun(std::uint64_t actor, float dt);

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik
