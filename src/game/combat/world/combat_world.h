#pragma once
// The weapon state of every actor of a level: one weapon inventory, aim
// record, inventory host, table of attached weapon models with render and
// hidden bytes, and shell block per actor; the level's bullet pool, the
// queue of fire requests and the non-actor shooters. It turns weapon use into
// combat events in the order the weapon routines report them. Actors are
// reached only through CombatActors, the weapon routines only through the
// host bundles built here (an operation's bundles are kept for the next one
// while the services they reach stay the same, so a steady frame allocates
// nothing), the play session's services only through the callbacks it
// installs.
//
// Error texts begin "Combat world: " (those standing for a console routine
// with its address); a per-actor index past the end raises the standard
// "invalid vector subscript" out-of-range error.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "actor_fire.h"
#include "actor_throws.h"
#include "actor_weapon_block.h"
#include "bullet_pool.h"
#include "combat_actors.h"
#include "combat_hosts.h"
#include "console_matrix.h"
#include "equipment_accept.h"
#include "explosion.h"
#include "weapon_database.h"
#include "weapon_discharge.h"
#include "weapon_hit_rules.h"
#include "weapon_inventory.h"

namespace tovik {

class WeaponModelLibrary;

// One queued fire request.
struct FireRequest {
    std::uint64_t actor = 0;
    WeaponFireInput input;
};

// What the session lends the bullet routines about targets that are not
// actors; each may be empty.
struct CombatTargetServices {
    std::function<std::vector<BulletCandidate>()> bullet_candidates;
    std::function<bool(std::uint64_t handle)> is_listed_object;
    std::function<CombatPoint(std::uint64_t handle)> listed_object_point;
};

// The fourteen effect services, by index; each may be empty. 0, 1, 2 and 10
// to 12 forward to the throw session, 3 to 9 are the play code's tracers, 13
// the bullet hits' scale (0.3 without it).
struct CombatEffectServices {
    std::function<void(const BulletAreaCall&)> area_call;                                // 0
    std::function<void(const BulletBlastCall&, const BulletObjectShooter*)> blast_call;  // 1
    std::function<void(const ObjectWeakHandle&, const ShotRequest&, const CombatPoint& point,
                       float)>
        launch_projectile;  // 2
    std::function<std::uint64_t(std::int32_t style, const CombatMatrix& frame, float scale)>
        tracer_create;                                                    // 3
    std::function<void(std::uint64_t tracer, float width)> tracer_width;  // 4
    std::function<void(std::uint64_t tracer, const CombatMatrix& frame, float elapsed)>
        tracer_move;                                           // 5
    std::function<void(std::uint64_t tracer)> tracer_stop;     // 6
    std::function<bool(std::uint64_t tracer)> tracer_visible;  // 7
    std::function<void(std::uint64_t tracer)> tracer_destroy;  // 8
    std::function<BulletTracerScale()> tracer_scale;           // 9
    std::function<bool(std::uint64_t actor, std::uint64_t target, bool aim_view,
                       std::int32_t node)>
        hold_class_5_fire;                                                // 10
    std::function<void(std::uint64_t actor, float value)> update_notify;  // 11
    std::function<void(std::uint64_t actor)> throw_notice;                // 12
    std::function<float()> hit_scale;                                     // 13
};

// The combat routines' nested-row matrices and the flat console matrices
// share one layout: row 3 the position.
inline CombatMatrix combat_matrix(const ConsoleMatrix& m) {
    CombatMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = m[4 * r + c];
    return out;
}
inline ConsoleMatrix console_matrix(const CombatMatrix& m) {
    ConsoleMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[4 * r + c] = m[r][c];
    return out;
}

// An actor's attach points 0..9 (0 and 1 the hands).
inline constexpr std::size_t kCombatAttachPoints = 10;
using AttachedModelTable = std::array<std::int32_t, kCombatAttachPoints>;
using AttachPointBytes = std::array<std::uint8_t, kCombatAttachPoints>;

// The attach point of each inventory slot 0..7.
inline constexpr std::array<std::uint8_t, 8> kSlotAttachPoint = {3, 4, 2, 5, 8, 9, 6, 7};

class CombatWorld {
public:
    CombatWorld(const WeaponDatabase& database, CombatActors& actors, std::uint64_t* random_state);
    ~CombatWorld();
    CombatWorld(const CombatWorld&) = delete;
    CombatWorld& operator=(const CombatWorld&) = delete;

    // ---- Set-up, in the session's order ----
    void set_weapon_models(WeaponModelLibrary* library);
    // One flag per actor (bit i of word i / 32, least significant first).
    void construct_inventories(const std::vector<std::uint32_t>& flags, std::size_t flag_count);
    void append_inventory(bool construct_flag);
    void reset_inventory(std::uint64_t actor, bool construct_flag);
    void promote_inventory(std::uint64_t actor);

    // ---- Per actor ----
    WeaponInventory& inventory(std::uint64_t actor);
    ActorCombatState& actor_combat_state(std::uint64_t actor);
    ActorWeaponBlock& actor_weapon_block(std::uint64_t actor);
    // What one frame's shell step saw.
    struct ShellStep {
        std::uint64_t hands_without_attach_point = 0;  // a held gun whose hand has no frame
        std::int32_t most_live = 0;                    // the largest live count of an actor
    };
    // Once a frame: every hand that holds a model has its position tracked
    // (the next eject takes the hand's motion from it) and every actor's
    // shells fly, fall and die by `elapsed_seconds`. Nothing without weapon
    // models, since no shell is ejected then.
    ShellStep step_shells(float elapsed_seconds);
    // Every shell step of the level so far: its hands without a frame added
    // up and the largest live count any actor reached.
    const ShellStep& shell_totals() const { return shell_totals_; }
    const AttachedModelTable& attached_models(std::uint64_t actor) const;
    // What the actor's throw, goggle and melee clips have reached.
    ItemTriggerState& item_trigger_state(std::uint64_t actor);
    std::uint8_t hidden_byte(std::uint64_t actor, std::uint8_t point) const;
    std::uint8_t render_byte(std::uint64_t actor, std::uint8_t point) const;
    void set_slot_flag(std::uint64_t actor, std::uint8_t slot, std::uint8_t value);
    void set_slot_visible(std::uint64_t actor, std::uint8_t slot, std::uint8_t visible);
    void clear_attached_model(std::uint64_t actor, std::uint8_t point);
    // Swaps two attach points' models; answers the new model at `first`.
    std::int32_t swap_attached_models(std::uint64_t actor, std::uint64_t first,
                                      std::uint64_t second);
    WeaponInventoryHost inventory_host(std::uint64_t actor, bool clip_bonus, bool with_notify);
    // Stores the host as the actor's and returns the view one inventory
    // operation runs on.
    WeaponInventoryOps install_inventory_host(std::uint64_t actor, bool clip_bonus,
                                              bool with_notify,
                                              std::vector<WeaponInventoryEvent>& events);
    const WeaponInventoryHost& stored_inventory_host(std::uint64_t actor) const;
    std::uint8_t target_stance(std::uint64_t target, std::string_view label);

    // ---- Weapon use; each appends combat events to the caller's vector ----
    bool discharge(std::uint64_t actor, const WeaponDischargeInput& input,
                   std::vector<CombatEvent>& events);
    void fire_request(std::uint64_t actor, const WeaponFireInput& input);
    void pump(std::vector<CombatEvent>& events);
    void update_inventory(std::uint64_t actor, float dt, std::vector<CombatEvent>& events);
    void update_bullets(float dt, std::vector<CombatEvent>& events);
    std::uint64_t request_bullet(const ShotRequest& request, const BulletObjectShooter& shooter,
                                 std::vector<CombatEvent>& events);
    void apply_event(std::uint64_t actor, const WeaponInventoryEvent& event);
    void require_weapon_models(const std::vector<WeaponInventoryEvent>& events) const;

    // ---- Host bundles ----
    BulletPoolHost pool_host(std::vector<CombatEvent>& events);
    WeaponDischargeHost discharge_host(std::uint64_t actor, std::vector<CombatEvent>& events);

    // ---- Callbacks the session installs (assignment replaces) ----
    std::function<float()> hit_chance_scale;
    std::uint8_t no_out_of_ammo_event = 0;
    std::function<bool(std::uint64_t actor)> player_query;
    std::function<std::optional<bool>(std::uint64_t actor)> clip_bonus_query;
    std::function<void(std::uint64_t actor, std::uint8_t kind, std::uint8_t slot,
                       std::int32_t value)>
        inventory_notify;
    // True for an actor that stands in for a human of another console: its
    // shots are shown here (flash, sound, tracers, impacts) while the damage
    // they do is its owner's console's to send, so its bullets hurt nobody.
    std::function<bool(std::uint64_t actor)> replica_shooter;
    // Where such an actor's owner aims, when it aims at a point or a
    // target: its shots here leave its gun that way (replica_shot_frame),
    // whatever way its figure faces yet. Empty, or none: along its gun.
    std::function<std::optional<ReplicaShotAim>(std::uint64_t actor)> replica_aim;
    CombatTargetServices target_services;
    CombatEffectServices effect_services;
    // The answer for an attached model handle (its weapon id and attach
    // class), asked by kind-3 events of a non-zero model. Empty: the weapon
    // model library answers from the model's record (model_info).
    AttachedModelLookup attached_model_lookup;

    // ---- Read-only state ----
    const WeaponDatabase& database() const { return database_; }
    CombatActors& actors() { return actors_; }
    WeaponModelLibrary* weapon_models() const { return weapon_models_; }
    std::uint64_t inventory_count() const { return inventories_.size(); }
    const BulletPool& bullet_pool() const { return bullet_pool_; }
    std::size_t queued_fire_requests() const { return fire_requests_.size() - fire_head_; }
    const std::map<std::uint64_t, BulletObjectShooter>& bullet_shooters() const {
        return bullet_shooters_;
    }
    bool collecting_bullet_events() const { return bullet_event_sink_ != nullptr; }
    std::uint64_t update_event_count() const { return update_event_count_; }

private:
    // The lists one operation collects into, kept between frames so a steady
    // frame reuses their storage; an operation started from inside another
    // (through a callback) takes the next set.
    struct Scratch {
        std::vector<CombatEvent> collected;
        std::vector<BulletEvent> bullets;
        std::vector<BulletHitNotice> notices;
        // What the operation's discharge host serves: the actor, the
        // target handle and its stance label, and a pumped request.
        std::uint64_t actor = 0;
        std::uint64_t target = 0;
        const char* stance_label = "";
        const FireRequest* request = nullptr;
        // The discharge host and the pool host its shots use, kept between
        // operations with the masks of the services they were built with.
        std::optional<WeaponDischargeHost> discharge;
        std::uint32_t discharge_services = 0;
        std::optional<BulletPoolHost> pool;
        std::uint32_t pool_services = 0;
        bool pool_in_use = false;
    };
    // Which actor a discharge host's members serve: fixed when the host is
    // built, or the operation's, read from its scratch when called.
    struct FixedActor {
        std::uint64_t actor;
        std::uint64_t operator()() const { return actor; }
    };
    struct ScratchActor {
        const Scratch* scratch;
        std::uint64_t operator()() const { return scratch->actor; }
    };
    class ScratchLease {
    public:
        explicit ScratchLease(CombatWorld& world);
        ~ScratchLease() { --world_.scratch_depth_; }
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        Scratch& operator*() const { return scratch_; }
        Scratch* operator->() const { return &scratch_; }

    private:
        CombatWorld& world_;
        Scratch& scratch_;
    };

    std::optional<std::uint64_t> actor_of(std::uint64_t handle) const;
    std::uint32_t random();
    bool player_flag(std::uint64_t actor);
    WeaponInventory build_inventory(std::uint64_t actor, bool construct_flag);
    void append_actor_records();
    CombatPoint target_point(std::uint64_t handle);
    bool snapshot_keep(std::uint64_t actor);
    std::uint8_t bullet_hit(std::uint64_t victim, BulletHitRequest& request,
                            std::vector<CombatEvent>& events);
    void eject_shell_of(std::uint64_t actor, bool second_hand);
    // The members every discharge host shares, and its plain values.
    template <class Actor>
    void fill_discharge_members(WeaponDischargeHost& host, Actor actor);
    void set_discharge_values(WeaponDischargeHost& host, std::uint64_t actor);
    // The operations' host: its members capture only the world and the
    // operation's scratch, so it is built without allocating, and kept.
    const WeaponDischargeHost& discharge_host(Scratch& scratch);
    std::uint64_t add_bullet(std::uint64_t actor, const ShotRequest& shot,
                             const BulletPoolHost& pool, std::vector<CombatEvent>& events);
    std::span<const BulletCandidate> listed_actor_candidates();
    // One bit per service the pool host's members depend on.
    std::uint32_t installed_pool_services() const;

    const WeaponDatabase& database_;
    CombatActors& actors_;
    std::uint64_t* random_state_;
    std::vector<WeaponInventory> inventories_;
    std::vector<ActorCombatState> combat_states_;
    std::vector<WeaponInventoryHost> inventory_hosts_;
    WeaponModelLibrary* weapon_models_ = nullptr;
    ShellStep shell_totals_;
    std::vector<AttachedModelTable> attached_models_;
    std::vector<ItemTriggerState> item_trigger_states_;
    std::vector<AttachPointBytes> render_bytes_;
    std::vector<AttachPointBytes> hidden_bytes_;
    std::vector<ActorWeaponBlock> weapon_blocks_;
    // A FIFO: requests before fire_head_ have been taken; the storage is
    // kept between frames.
    std::vector<FireRequest> fire_requests_;
    std::size_t fire_head_ = 0;
    BulletPool bullet_pool_;
    std::map<std::uint64_t, BulletObjectShooter> bullet_shooters_;
    std::vector<BulletEvent>* bullet_event_sink_ = nullptr;
    std::uint64_t update_event_count_ = 0;
    // The actors as bullet candidates, listed once per pool host; the
    // session's list of the last step.
    std::vector<BulletCandidate> actor_candidates_;
    bool candidates_listed_ = false;
    std::vector<BulletCandidate> session_candidates_;
    std::vector<std::unique_ptr<Scratch>> scratch_;
    std::size_t scratch_depth_ = 0;
};

}  // namespace tovik
