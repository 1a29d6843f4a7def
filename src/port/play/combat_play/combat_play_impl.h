#pragma once
// The session's private state, shared by its source files.

#include <deque>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "combat_play.h"

namespace tovik {

struct NpcThinkListEntry;

[[noreturn]] void combat_play_fail(const std::string& sentence);

// The 4 x 4 rows (translation last) of an actor's root transform.
CombatMatrix combat_play_root_rows(const RootTransform& root);

struct CombatPlaySession::Impl {
    Impl(ActorWorld& world, const WeaponDatabase& database, CombatPlayConfig config);
    ~Impl();

    ActorWorld& world;
    const WeaponDatabase& database;
    CombatPlaySession* owner_session = nullptr;  // for the actors' presence
    CombatPlayConfig config;
    std::unique_ptr<ActorWorldCombat> combat_actors;
    std::unique_ptr<CombatWorld> combat_world;
    // Each actor's handle by index (fixed per slot), scanned by the lookups.
    std::vector<std::uint64_t> handles;
    std::vector<AreaObjectEntry> registrations;
    std::function<std::optional<ListedObject>(std::uint64_t handle)> listed_object;
    std::function<std::uint64_t(std::int32_t object_id)> handle_of_id;
    std::function<std::int32_t(std::uint64_t actor)> id_of_actor;
    // A caller's own list of the HUD's and the picks' targets; without one
    // the HUD tracks what is registered with the target manager and the
    // picks choose among the enemies it tracked last frame.
    std::optional<std::vector<TargetRef>> candidates;
    std::vector<TargetRef> hud_candidates() const;
    std::vector<TargetRef> pick_candidates() const;
    TargetingState targeting;
    LockState lock;
    std::vector<TargetRef> lock_history;
    std::vector<float> aim_penalties;
    std::int32_t frame_counter = 0;
    bool in_frame = false;
    CombatPlayFrameInput input;
    CombatPlayFrame frame;
    bool in_bullet_update = false;
    std::uint64_t bullet_update_start = 0;
    std::deque<CombatActorAction> actions;
    std::vector<std::function<void(std::uint64_t, bool)>> fire_notices;
    std::unique_ptr<CombatThrows> throws;
    WeaponSwitchState switch_state;
    std::uint32_t deaths_counted = 0;
    // The frame's events that may count a statistic, noted while they are
    // fresh so that the hand-out does not walk a large frame again: indices
    // into frame.events, and how far they have been looked at.
    std::vector<std::uint32_t> statistic_events;
    std::size_t statistics_noted = 0;
    // Lines written outside a frame wait for the next frame's report.
    std::vector<std::string> pending_lines;
    // The host-object registry (slots and pair records); `registrations` is its list.
    TargetVisibility target_list;
    std::shared_ptr<CombatPerceptionWorld> perception_world;
    const NpcNodeGraph* node_graph = nullptr;
    std::shared_ptr<SessionVisibility> session_visibility;
    std::vector<std::int32_t> lit_spot_ids;  // per actor, -1 none
    HudTargets hud_state;
    // Flashlights: one entry per actor, set for the actors with a flashlight.
    std::vector<std::optional<FlashlightState>> flashlights;
    std::vector<GogglesButtonBytes> goggles_bytes;
    DynamicIdCounters own_dynamic_ids{};
    // Backpacks: every record of the level, the addresses still in the world
    // (creation order), the backpack each actor carries and the crate snapshot.
    std::vector<CombatBackpack> backpack_records;
    std::vector<std::uint32_t> backpack_list;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> owner_map;
    float backpack_clock = 0.0f;
    std::vector<CrateSnapshotRecord> snapshot;
    std::vector<std::uint64_t> data_only_backpacks;
    std::optional<std::uint64_t> menu_backpack;  // the open pickup menu's backpack
    // The open pickup menu: its record and handle; the panels the build
    // stores and the ledger live as long as the session.
    struct OpenPickupMenu {
        PickupMenuRecord menu;
        std::uint64_t backpack = 0;
        std::uint32_t handle = 0;
    };
    std::optional<OpenPickupMenu> open_menu;
    PickupMenuPanels menu_panels;
    PickupMenuLedger menu_ledger;
    class MenuHost;
    class PartnerMenuHost;
    void pickup_menu_call(const char* routine, const std::function<void(MenuHost&)>& body);
    void flush_menu_ledger();
    // Set only while receive_actor_action runs: a reload that a received
    // action makes necessary goes back to the caller instead of the queue.
    std::function<void(std::uint64_t actor, const NpcAiSend&)> action_sink;

    // ---- Lookups ----
    // The index of the actor with the handle; handles.size() when none.
    std::uint64_t find_actor(std::uint64_t handle) const {
        const std::uint64_t* const first = handles.data();
        const std::size_t count = handles.size();
        std::size_t i = 0;
        while (i < count && first[i] != handle) ++i;
        return i;
    }
    std::uint64_t actor_index(std::uint64_t handle, std::source_location where) const;
    std::int32_t actor_object_id(std::uint64_t actor) const;
    std::int32_t object_id(std::uint64_t handle) const;
    std::uint64_t actor_of(std::int32_t id) const;  // 0 none
    std::optional<ListedObject> listed(std::uint64_t handle) const;
    bool is_actor_handle(std::uint64_t handle) const;
    bool player_driven(std::uint64_t actor) const;
    std::optional<bool> increased_ammo(std::uint64_t actor) const;
    WeaponInventory& inventory(std::uint64_t actor) { return combat_world->inventory(actor); }
    const WeaponRecord* held_record(std::uint64_t actor);
    void line(std::string text);

    // ---- Construction and hooks ----
    void give_starting_weapons(std::uint64_t actor);
    void hook(std::uint64_t actor);
    void unhook(std::uint64_t actor);
    // The player's pad hooks, installed once and emptied by the destructor.
    void install_pad_hooks(CombatPlaySession& session);
    // With a backpack world, the player's two button hooks: whether an
    // object is a backpack of the session, and its pickup (001774c8).
    void install_button_hooks(CombatPlaySession& session);
    // Whether a stored reference still names an actor with the same object ID.
    bool actor_reference_valid(const TargetRef& ref) const;
    void build_throws();

    // ---- Frame ----
    void combat_update(std::uint64_t actor, float dt);
    void vision_hud_step(std::uint64_t actor);
    void aim_penalty_update(std::size_t from);
    void statistics_update();
    void note_statistic_events();
    void add_statistic(std::uint8_t counter, const char* routine);

    // ---- Weapons ----
    void switch_body(bool forward);
    void pad_to_targeting(const PadCombatFields& pad);
    void targeting_to_pad(PadCombatFields& pad) const;
    void fire_notices_from(std::size_t from);
    void fire_event_followups(std::size_t from);
    CombatActorAction decode_received_action(std::uint64_t actor, const NpcAiSend& message) const;

    // ---- Registry, visibility and NPC links ----
    void register_enabled_actors(CombatPlaySession& session);
    // Adds a key to the registry's slots: false when present or full.
    bool add_registered(std::uint64_t key, std::int32_t object_id);
    VisibilityHost visibility_host();
    // The handle of an object ID: the session's lookup, then the path nodes; 0 none.
    std::uint64_t handle_of_object_id(std::int32_t id) const;
    RootBytes root_of(std::uint64_t handle) const;
    // The flashlight record a lit-spot handle names while it is on; null otherwise.
    const FlashlightState* lit_record(std::uint64_t handle) const;
    // Whether the handle names a lit spot whose flashlight record is set
    // (lit or not).
    bool is_spot_key(std::uint64_t handle) const;
    void create_flashlight(std::uint64_t actor);
    void register_lit_spot(std::uint64_t actor);
    void apply_flashlight_notices(std::uint64_t actor, const std::vector<GogglesEvent>& notices);
    std::uint32_t goggles_switch(std::uint64_t actor, std::uint32_t mode, bool forced, bool send);
    LevelLights& light_pools();
    std::optional<std::int32_t> node_of_key(std::uint64_t key) const;
    // The non-player actor whose controller (the perception world's lookup)
    // owns the think-list entry's component; "a think-list entry whose actor
    // the session does not know" when none does.
    std::uint64_t think_list_actor(const CombatPerceptionWorld& perception,
                                   const NpcThinkListEntry& entry) const;
    bool shielded(std::uint64_t handle) const;
    bool two_hands(std::uint64_t actor);
    // ---- Backpacks ----
    std::uint64_t make_body_backpack(std::uint64_t owner);
    std::uint64_t make_backpack(std::uint64_t owner, bool carried);
    // 00257640's construction; a remote ID makes the copy a peer announced.
    std::uint64_t construct_backpack(std::uint64_t owner, bool carried,
                                     std::optional<std::uint32_t> remote_id, bool attach_owner);
    void run_backpack(std::uint64_t n, const std::function<void(WeaponBackpackOps&)>& routine);
    void backpack_add_weapon(std::uint64_t key, std::int32_t weapon, std::int32_t reserve,
                             std::int32_t loaded);
    void backpack_mark(std::uint64_t key, std::int32_t armour, std::int32_t maximum);
    std::optional<std::uint64_t> backpack_of_owner(std::uint64_t actor) const;
    // The record of the backpack the body of a first handle holds, by the map
    // of body backpacks: none without an entry or with a key of 0.
    std::optional<std::uint64_t> body_backpack(std::uint64_t handle);
    // The actor world's four questions about a body's backpack.
    ActorCombatHostCallbacks body_backpack_host();
    CombatBackpack& backpack_by_key(std::uint64_t key);
    CombatBackpack& backpack_at(std::uint32_t address);
    WeaponBackpackHost weapon_host(std::uint64_t n);
    WeaponBackpackOwner owner_view(std::uint64_t actor) const;
    std::uint64_t owner_index(std::uint32_t address) const;
    std::uint64_t new_backpack_record(std::uint64_t owner, bool crate);
    std::uint32_t make_backpack_box(std::uint64_t n);
    void update_backpack_box(std::uint64_t n);
    void place_backpack(std::uint64_t n, const CombatMatrix& matrix, bool placement);
    void attach_backpack_owner(std::uint64_t n, std::uint32_t owner_address);
    void give_crate_box(std::uint64_t n);
    // A box for the backpack: object events 8 and 9 and its ID at +764.
    void give_box(std::uint64_t n);
    CombatMatrix transform_at_owner(std::uint64_t owner) const;
    void show_backpack(std::uint64_t n);
    void object_event(std::uint64_t n, std::uint32_t kind, std::uint32_t a = 0,
                      std::uint32_t b = 0, std::uint32_t c = 0);
    void apply_object_events(std::uint64_t n, std::size_t from);
    void apply_backpack_events(std::uint64_t n, std::size_t from);
    void evict_backpack();
    void destroy_backpack_object(std::uint32_t address, std::vector<BackpackObjectEvent>& events);
    void distribute_destroys(std::vector<BackpackObjectEvent>& events, const char* routine);
    void remove_box_from_records(std::uint64_t box_index);
    bool owner_counts(const CombatBackpack& record) const;
    // ---- Static hits ----
    std::int32_t static_hit_object_id(std::uint64_t handle) const;
    void static_damage(std::uint64_t handle, std::uint64_t source, std::uint8_t kind,
                       float amount);
    std::optional<BulletStaticHit> bullet_static_hit(const CombatPoint& from,
                                                     const CombatPoint& travel);
    const MaterialRow* static_hit_material(const BulletStaticHit& hit);
    // The hit-effect cursor of this moment: during the bullet pool update the
    // update's own count of hit records, flagged; else the frame's events.
    ActorHitEffect::Cursor hit_effect_cursor() const;

    // ---- Targeting and aim ----
    FlashlightButtonState flashlight_button_state;
    PlayerTargetingHost targeting_host(std::uint64_t player);
    ActorAimHost aim_host(std::uint64_t actor);
    SecondaryModeInput secondary_mode_input(std::uint64_t actor, std::uint8_t mode);
    // The player's crosshair state (status byte 277) for this pad frame.
    void crosshair_state(const PadCombatFields& pad);
    // Whether the actor's secondary component (+3314) is there: it is enabled
    // and its fire state has hand states.
    bool has_secondary_component(std::uint64_t actor);
    // Hands the message to the actor aim action handler; a refusal fails with the text.
    void run_aim_action(std::uint64_t actor, const AimAction& action, const char* refusal);
    std::uint64_t aim_view_pick(std::uint64_t actor);
    void aim_view_thrown(std::uint64_t actor);
    // The level's line of sight along a probe's segment.
    WorldLosHit level_los(const FlashlightLosRequest& los) const;
    void deliver_aim_view_events(const std::vector<AimViewHudEvent>& events);
    FlashlightProbeResult beam_probe(std::uint64_t actor, const FlashlightProbeRequest& request,
                                     std::vector<BulletEvent>& events);
    // What hides the target from the viewer (0 clear): the configured blocker
    // for the local player when supplied, else the session's target visibility.
    std::uint64_t blocker(std::uint64_t viewer, std::uint64_t target, std::int32_t min_age,
                          bool fresh);
    std::array<float, 2> aim_update(std::uint64_t actor, std::uint64_t target, std::int32_t weapon,
                                    std::int32_t stance);
};

}  // namespace tovik
