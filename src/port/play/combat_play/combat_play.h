#pragma once
// The combat of one level pass: the combat side of every actor (the actor
// world's combat adapter and the combat world with the weapon inventories),
// the thrown-item world when configured, the player's targeting records and
// the combat frame under construction. The main program builds it once the
// level's actor world holds every actor and destroys it before that world;
// it answers the actor world, the combat world and the throws through the
// callbacks it installs and removes every one of them when destroyed.
//
// Objects are named by 64-bit handles: an actor by its simulation handle
// (actor index + 0x100000), any other object by what the listed-object
// lookup recognises; 0 names nothing.
//
// Every failure is a std::runtime_error "Combat play: <sentence>", among them
//   "the player index does not name a player actor"
//   "one object ID, model, inventory flag and record entry per actor"
//   "the start value of the frame counter 0055a818 must be at least 50"
//   "IncreasedAmmo (agent-data unlock 5) is not supplied"
//   "object 0x<hex> is not an actor of the world (combat_play:<line>)"
//   "begin_frame twice", "dt must be positive", "end_frame without begin_frame"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "actor_world.h"
#include "actor_world_combat.h"
#include "agent_statistics.h"
#include "camera_view.h"
#include "backpack_messages.h"
#include "combat_backpacks.h"
#include "combat_play_hud.h"
#include "combat_play_links.h"
#include "combat_throws.h"
#include "throw_arc.h"
#include "coop_partner_kit.h"
#include "combat_world.h"
#include "host_slot.h"
#include "dynamic_object_id.h"
#include "flashlight.h"
#include "npc_combat_link.h"
#include "npc_death_notice.h"
#include "pad_weapon_block.h"
#include "pickup_menu_screen.h"
#include "play_loadout.h"
#include "hud_targets.h"
#include "item_table.h"
#include "team_table.h"
#include "player_targeting.h"
#include "target_visibility.h"
#include "world_los.h"
#include "weapon_switch.h"
#include "aim_actions.h"
#include "aim_view.h"
#include "material_table.h"
#include "flashlight_beam.h"
#include "flashlight_button.h"
#include "weapon_aim.h"

namespace tovik {

// Starting weapons of one actor: the give flag 0 gives none.
struct ActorLoadoutEntry {
    std::int32_t first = -1;
    std::int32_t second = -1;  // -1 none
    std::uint8_t give = 0;
};

// The default aim tuning of the weapon aim update.
struct ToHitSettings {
    float run_acc_factor = 0.7f;
    float run_aim_factor = 0.7f;
    float kneel_acc_factor = 1.3f;
    float kneel_aim_factor = 2.0f;
    float moving_targ_acc_factor = 0.7f;
    float crouch_targ_acc_factor = 0.8f;
    float roll_targ_acc_factor = 0.5f;
    float max_velocity = 20.0f;
    float npc_extra_aim_time = 1.5f;
    float npc_moving_targ_val = 0.03f;
    float npc_rolling_targ_val = 0.02f;
    float reload_aim_loss = 0.1f;
    float npc_near_dist = 12.0f;
    float npc_near_mul = 6.0f;
};

// A non-actor object the level lists: its object ID, position, bounds, its
// lifecycle bytes (enabled, present, retired) and health. The HUD and the
// picks ask its target kind of them: 1 while the health lasts, 0 after.
struct ListedObject {
    std::int32_t object_id = 0;
    CombatPoint position{};
    std::optional<std::array<CombatPoint, 2>> bounds;
    RootBytes root{};
    float health = 0.0f;
};

// Filled by the main program; moved into the session, which keeps it.
struct CombatPlayConfig {
    std::uint64_t player = 0;
    std::vector<std::uint32_t> object_ids;  // one per actor, in actor order
    std::vector<std::optional<ActorHitModel>> models;
    std::vector<bool> inventory_flags;
    std::vector<ActorLoadoutEntry> loadouts;
    std::function<std::int32_t(std::uint64_t actor)> team_of;
    const TeamTable* team_matrix = nullptr;
    std::optional<bool> neck_snap_unlock;     // agent-data unlock 0
    std::optional<bool> dual_wield_unlock;    // unlock 1
    std::optional<bool> subtargeting_unlock;  // unlock 2
    std::optional<bool> increased_ammo_unlock;  // unlock 5; required
    std::optional<AgentStatistics> agent_statistics;
    std::int32_t frame_counter_start = -1;  // at least 50
    ToHitSettings to_hit;
    std::function<ToHitSettings()> to_hit_of;
    std::function<std::int32_t(std::uint64_t actor)> stealth_of;
    // Target visibility from the local player to a target (the blocking
    // object, 0 when the line is clear) for the picks and the aim; without it
    // the session's own visibility table over the level's line of sight answers.
    std::function<std::uint64_t(std::uint64_t target, std::int32_t min_age, bool fresh)>
        target_blocker;
    bool effects_absent = false;
    std::function<std::int32_t(std::int32_t number)> effect_id;
    std::function<std::uint32_t(std::uint64_t actor)> weapon_rating_of;
    std::function<float()> video_frame_rate;
    LevelLights* lights = nullptr;
    WeaponModelLibrary* weapon_models = nullptr;
    std::optional<CombatThrowConfig> throws;
    std::function<float()> hit_innocent_npc_chance;
    std::function<CombatMatrix()> aim_view_camera;
    // The static hit of a bullet's flight step (from a point along the
    // travel vector the previous record carries); without it the session
    // answers from the bullet line of sight of los_world, whose water
    // surfaces the bullet crosses into the frame's water hits.
    std::function<std::optional<BulletStaticHit>(const CombatPoint& point,
                                                 const std::optional<BulletStaticHit>& previous,
                                                 std::uint64_t ignore)>
        bullet_static_hit;
    // The level's surface materials: the row of a bullet's static hit.
    const MaterialPropertyTable* materials = nullptr;
    // The player's pad zooms the held weapon's view (its field of view).
    bool weapon_zoom = false;
    // Replaces the crosshair state of the player's pad (00249a50's reticle
    // cycle): from the pad's two aim-view bytes, the held item's facts and the
    // cycling reticle's index, the byte the player's status record keeps.
    std::function<std::int8_t(bool, bool, const std::optional<HudCrosshairRecord>& held,
                              const std::optional<std::int32_t>& cycle)>
        crosshair;
    std::function<std::int32_t(std::uint64_t handle)> static_object_generation;
    // Level geometry objects bullets can hit: a static hit on one of these
    // keys has its object ID and takes no damage.
    std::vector<std::pair<std::uint64_t, std::int32_t>> terrain_keys;
    // A population object hit by a bullet: its object ID, and its damage.
    std::function<std::optional<std::int32_t>(std::uint64_t handle)> population_object_id;
    std::function<void(std::uint64_t handle, std::uint64_t source, std::uint8_t kind, float amount)>
        population_damage;
    // An actor-action request (kind 2 with value 60: reload) instead of a queued reload.
    std::function<void(std::uint64_t actor, std::uint8_t kind, std::int32_t value)> actor_action;
    std::function<bool(std::uint64_t actor)> skip_queued_action;
    // ---- NPC links, the host-object registry and backpacks ----
    // The level's line of sight, asked by target visibility.
    const NpcLosWorld* los_world = nullptr;
    // The mission-script item list (+3528) of an object ID, which a
    // mission-item take of the pickup menu changes.
    std::function<ItemInventory&(std::int32_t object_id)> item_list_of;
    // HUD: agents count as players on the HUD (their agent slots).
    bool agents_as_players = false;
    // The level's dynamic object IDs (flashlights take category 231); the
    // session keeps its own counters when none are given.
    DynamicIdCounters* dynamic_ids = nullptr;
    CalloutAgent callout_agent;
    // Backpacks and crates reach the level through these services; without
    // them, with backpacks_not_simulated, bodies get data-only backpacks.
    std::optional<BackpackWorld> backpack_world;
    bool backpacks_not_simulated = false;
    // ---- The pickup menu ----
    // The HUD's screen (*004ffc2c +54) the menu is built on, the text colour
    // block 004f7e70, the localization (003fdb50), the local agent's name
    // (00336170), the item table's model handle (004703b0) and item names (00470270).
    IeScreen* menu_screen = nullptr;
    std::array<float, 4> menu_colours{1.0f, 1.0f, 1.0f, 1.0f};
    std::function<std::optional<std::string>(std::string_view key)> localization;
    std::optional<std::string> agent_name;
    std::function<std::int32_t(std::int32_t item)> item_table_handle;
    // ---- LAN backpacks (cNetBackpackMsg) ----
    // Bound in a networked game with the backpack slots: this console's
    // client index and the host flag (lan_byte).
    std::optional<std::uint32_t> lan_local_index;
    std::uint8_t lan_byte = 0;
    // ---- Player targeting and aim (each may be absent) ----
    // Targeting events of kinds 2 to 5, and the HUD's count events of kind 4.
    std::function<void(const TargetingEvent&)> targeting_event_sink;
    std::function<void(const AimViewHudEvent&)> aim_view_hud_sink;
    // The aim point's camera (console camera +da0).
    std::function<CombatMatrix()> aim_point_camera;
    // The weapon aim's player aim-time factor (default 0) and NPC accuracy factor (default 1).
    std::function<float()> player_aim_time_factor;
    std::function<float()> npc_accuracy_factor;
    // A player actor's object ID when a weapon aim notice names it and it accepts the notice.
    std::function<void(std::int32_t object_id)> aim_notice;
    // The HUD's warning of an incoming headshot over an object (001765b0);
    // set only when the level has the HUD object.
    std::function<void(std::int32_t object_id)> headshot_warning;
    // ---- The level's and the LAN's services (combat_play_config_slots.inl) ----
#define TOVIK_COMBAT_CONFIG_SLOT(name, network, serves, ...) __VA_ARGS__ name;
#include "combat_play_config_slots.inl"
#undef TOVIK_COMBAT_CONFIG_SLOT
};

// Adds each service slot of `config` still empty to `empty` (owner
// "CombatPlayConfig"); the network slots only when `networked`, since a solo
// level leaves them empty by design.
void list_empty_combat_config_slots(const CombatPlayConfig& config, bool networked,
                                    EmptyHostSlots& empty);

struct CombatPlayFrameInput {
    float fire_value = 0.0f;
    std::uint8_t lock_button = 0;
    std::uint8_t second_button = 0;
    std::int32_t clock_ms = 0;
    float dt = 0.0f;
    float flashlight_value = 0.0f;
    float drop_value = 0.0f;
    std::array<std::uint8_t, 3> drop_blocks{};
    float switch_value = 0.0f;
    float reload_value = 0.0f;
    std::uint8_t switch_inhibit = 0;
    std::function<void()> choose_menu;
};

struct ReloadRecord {
    std::uint64_t actor = 0;
    std::uint32_t result = 0;
    std::vector<WeaponInventoryEvent> events;
    std::vector<std::string> notices;
};

// What one pickup-menu call or backpack pickup changed.
struct BackpackTransaction {
    std::uint64_t backpack = 0;
    std::string routine;
    std::vector<WeaponBackpackEvent> events;
    std::vector<WeaponInventoryEvent> inventory_events;
    std::vector<std::string> strings;  // the pickup notices, in order
    std::uint32_t armour = 0;
    std::uint32_t armour_maximum = 0;
    std::optional<std::uint64_t> actor;  // the partner's pickups
    friend bool operator==(const BackpackTransaction&, const BackpackTransaction&) = default;
};

struct BackpackMenuMessage {
    std::uint64_t backpack = 0;
    std::uint32_t address = 0;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint8_t kind = 0;
    std::optional<std::uint64_t> actor;
    friend bool operator==(const BackpackMenuMessage&, const BackpackMenuMessage&) = default;
};

struct ItemTransferMessage {
    std::uint64_t backpack = 0;
    std::uint32_t address = 0;
    std::int32_t item = 0;
    std::int32_t count = 0;
    friend bool operator==(const ItemTransferMessage&, const ItemTransferMessage&) = default;
};

// A water surface a bullet crossed before its static hit: the crossing
// point, the splash size, the surface's triangle and the hit-effect cursor
// of that moment.
struct BulletWaterHit {
    CombatPoint point{};
    float size = 1.25f;
    CollisionTriangleSource source;
    ActorHitEffect::Cursor cursor;
    friend bool operator==(const BulletWaterHit&, const BulletWaterHit&) = default;
};

// The zoom sound of an aiming actor's view starting or stopping, with the
// zoom level (degrees) of its weapon block at that moment.
struct ZoomSound {
    std::uint64_t actor = 0;
    bool start = false;
    float zoom = 0.0f;
    friend bool operator==(const ZoomSound&, const ZoomSound&) = default;
};

// One frame's results, moved out whole by end_frame.
struct CombatPlayFrame {
    std::vector<CombatEvent> events;
    std::vector<TargetingEvent> targeting_events;
    std::vector<std::int32_t> visible_target_counts;
    std::vector<std::pair<std::uint64_t, ActorDamageResult>> hit_effects;
    std::vector<ActorHitLocation> wound_effects;
    std::vector<BulletWaterHit> water_hits;
    std::vector<ZoomSound> zoom_sounds;
    std::vector<ActorFireRequest> fire_requests;
    std::uint64_t shot_count = 0;
    std::vector<std::string> lines;
    std::optional<CombatThrowFrame> throws_frame;
    // The throw arc the player's aimed throw previews this frame.
    std::optional<ThrowArc> throw_arc;
    std::vector<TorchLightCommand> torch_records;
    // The secondary steps the actors' combat updates made this frame (each
    // already played); taken with the other queues so none grows.
    std::vector<std::pair<std::uint64_t, SecondaryStep>> secondary_steps;
    std::vector<ReloadRecord> reload_records;
    std::vector<std::uint64_t> created_backpacks;  // backpack numbers made this frame
    std::vector<std::pair<std::uint64_t, GogglesEvent>> flashlight_notices;  // actor, notice
    std::vector<std::pair<std::uint64_t, GogglesEvent>> lit_spot_events;     // removals
    // The vision HUD step's commands (kind 3 to 7), in step order.
    std::vector<std::pair<std::uint64_t, GogglesEvent>> vision_events;  // actor, command
    std::vector<PickupMenuSound> pickup_menu_sounds;
    std::vector<BackpackTransaction> backpack_transactions;
    std::vector<BackpackMenuMessage> backpack_menu_messages;
    std::vector<ItemTransferMessage> item_transfers;
    std::vector<WeaponAimNotice> aim_notices;
    std::vector<AimViewHudEvent> aim_view_events;
    std::vector<BulletEvent> beam_probe_bullet_events;  // the aim view's probes
    std::vector<BulletEvent> flashlight_bullet_events;
    std::vector<std::pair<std::uint64_t, FlashlightLitActor>> flashlight_lit;  // actor, lit NPC
    // What the HUD targets update at end_frame answers: the highest threat
    // progress of a hostile target in the player's sight (0 when none), the
    // HUD's meter value.
    float hud_targets_result = 0.0f;
    // The radar blips' and map sprites' changes of the HUD's targets: those
    // of the targeting stage and the scripts' blips, then those of the
    // update at end_frame.
    std::vector<HudSpriteEvent> targeting_sprites;
    std::vector<HudSpriteEvent> hud_sprites;
};

// A queued combat action of one actor, run at the next begin_frame.
struct CombatActorAction {
    enum Kind : std::uint8_t { kPlayerFire = 0, kAiFire = 1, kAim = 2, kReload = 3 };
    std::uint64_t actor = 0;
    std::uint8_t kind = kPlayerFire;
    WeaponFireInput fire{};  // kind 1: target_id is the target's object ID (-1 none)
    AimAction aim{};
};

class CombatPlaySession {
public:
    CombatPlaySession(ActorWorld& world, const WeaponDatabase& database, CombatPlayConfig config);
    ~CombatPlaySession();
    CombatPlaySession(const CombatPlaySession&) = delete;
    CombatPlaySession& operator=(const CombatPlaySession&) = delete;

    // ---- Actor bookkeeping ----
    void append_actor(std::uint32_t object_id, std::optional<ActorHitModel> model,
                      bool inventory_flag, ActorLoadoutEntry loadout,
                      std::optional<SecondaryMotionRegistry> motion_registry);
    void reset_actor(std::uint64_t actor, std::optional<ActorHitModel> model,
                     ActorLoadoutEntry loadout,
                     std::optional<SecondaryMotionRegistry> motion_registry);

    // ---- Lookups ----
    std::int32_t object_id(std::uint64_t handle) const;
    std::uint64_t actor_of(std::int32_t object_id) const;  // 0 none
    bool has_actor(std::int32_t object_id) const;
    bool object_has_id(std::uint64_t handle, std::int32_t object_id) const;
    CombatPoint object_point(std::uint64_t handle);
    // The actor index of a handle; fails naming the handle and the asking line.
    std::uint64_t actor_index(std::uint64_t handle,
                              std::source_location where = std::source_location::current()) const;
    void set_actor_lookup(std::function<std::int32_t(std::uint64_t actor)> id_of_actor);
    void set_object_lookup(std::function<std::uint64_t(std::int32_t object_id)> handle_of_id);
    void set_listed_object_lookup(
        std::function<std::optional<ListedObject>(std::uint64_t handle)> listed_object);

    // ---- The frame ----
    void begin_frame(const CombatPlayFrameInput& input);
    CombatPlayFrame end_frame();
    struct EventView {
        const CombatEvent* data = nullptr;
        std::size_t count = 0;
    };
    EventView frame_events() const;
    std::uint64_t fire_object_bullet(const BulletObjectShooter& shooter, const ShotRequest& request);
    std::int32_t frame_counter() const;
    float aim_penalty(std::uint64_t actor) const;

    // ---- Targeting ----
    bool enemy(std::uint64_t a, std::uint64_t b) const;
    RootBytes root(std::uint64_t handle) const;
    std::uint8_t kind_c4(std::uint64_t handle) const;
    TargetPickHost pick_host(std::uint64_t actor);
    // The player camera's look-at: the locked object's ID, transform, root
    // bytes and eye point; built once and kept by the camera.
    PlayerCameraLookAtHost camera_look_at_host();
    // The HUD's and the picks' targets: {handle, object ID} as recorded.
    // Without this call the HUD tracks the objects registered with the
    // target manager (actors, lit spots, nodes, tank bodies) and the picks
    // choose among the enemies the HUD tracked at the last frame's end.
    void set_target_candidates(std::vector<TargetRef> candidates);
    // The player's targeting once per pad step: pad in, drop menu, flashlight
    // button, switch and reload, HUD targets, player targeting and its aim
    // actions, pad out.
    void targeting_stage(PadCombatFields& pad);
    TargetingState& target_focus();
    LockState& lock_state();
    // The local player's actor index (CombatPlayConfig::player).
    std::uint64_t player() const;

    // ---- Weapon stages of the player and actions of any actor ----
    void weapon_stage(PadCombatFields& pad);
    void weapon_switch_stage(const PadCombatFields& pad);
    void manual_reload();
    void reload(std::uint64_t actor);
    void queue_actor_action(const CombatActorAction& action);
    void run_actor_action(const CombatActorAction& action);
    // ---- Combat decided elsewhere: a LAN peer, the co-op partner, an NPC controller ----
    // A received action (an NpcAiSend of kind 2, transport 0: aim 0x39..0x3f,
    // fire 0x3b with kind 11, reload 0x3c), run now; a reload it makes
    // necessary goes to the sink. The frame need not be open.
    void receive_actor_action(std::uint64_t actor, const NpcAiSend& message,
                              const std::function<void(std::uint64_t, const NpcAiSend&)>& sink);
    // The same action, run by the next begin_frame.
    void queue_remote_actor_action(std::uint64_t actor, const NpcAiSend& message);
    // cNetUpdateStatsMsg: the kill statistics of a victim killed on another
    // machine, counted for the local player (0014f680's statistics part).
    std::vector<NpcDeathNoticeEvent> apply_remote_kill_statistics(std::uint64_t victim,
                                                                  std::uint8_t first,
                                                                  std::uint8_t second);
    // cNetWeaponMsg: 0 RemoveWeapon, 1 RemoveAmmo, 3 PickupClip, 4 PickupAmmo,
    // 5 add item; answers what was done.
    std::string apply_remote_weapon_operation(std::uint64_t actor, std::uint8_t operation,
                                              std::uint8_t slot, std::int32_t value);
    // 002c6b70: the AI stand-in of a remote human gets its six weapons (-1 none).
    void give_remote_human_inventory(std::uint64_t actor, const std::array<std::int16_t, 6>& weapons);
    // The fire-notice callback of an AI actor's combat link (kind-10 events).
    void set_fire_notice(std::uint64_t actor,
                         std::function<void(std::uint64_t object, bool flag)> notice);

    // ---- NPC links and the host-object registry ----
    // Fails with "the combat link is for an AI actor" for a player or an
    // index past the actors.
    NpcCombatLink npc_combat_link(std::uint64_t actor);
    NpcPerceptionLink npc_perception_link(CombatPerceptionWorld world);
    std::optional<NpcSenseObject> sense_object(std::uint64_t handle, double time);
    // The blocking object between two registered keys, 0 when the line is clear.
    std::uint64_t target_visibility(std::uint64_t from, std::uint64_t to, std::int32_t mode,
                                    bool flag);
    void register_actor(std::uint64_t actor);
    void presence_changed(std::uint64_t actor, bool present);
    bool register_host_object(std::uint64_t key);
    bool unregister_host_object(std::uint64_t key);
    std::optional<std::int32_t> unregister_object(std::uint64_t key);
    void register_script_target(std::uint64_t key);
    const TargetVisibility& target_list() const;

    // ---- Flashlights ----
    void create_remote_flashlight(std::uint64_t actor);
    void toggle_remote_flashlight(std::uint64_t actor, bool on);
    void remove_remote_flashlight(std::uint64_t actor);
    // The IR goggles switch of an actor (00199590): mode 0 takes the goggles
    // off, another puts them on in that mode with the "switch_on_ir" clip on
    // the hands. Unforced, the goggles' lock keeps them on; forced, it does
    // not. A switch that asks to be sent reaches `goggles_message`. Answers
    // the switch's word (byte 0 a start was tried, byte 1 the clip started,
    // byte 2 the send flag, byte 3 the mode).
    std::uint32_t goggles_switch(std::uint64_t actor, std::uint32_t mode, bool forced = false);
    // Another console's goggles switch on its figure here: forced, as the
    // sender's console already decided it, and never sent on.
    std::uint32_t receive_goggles(std::uint64_t actor, bool on);
    // The flashlight button's short (false) or long (true) press for an actor.
    void flashlight_toggle(std::uint64_t actor, bool long_press);
    void flashlight_update_stage(std::uint64_t actor, float dt);
    const FlashlightState* flashlight(std::uint64_t actor) const;
    // The glare of the first live flashlight whose glare light is point
    // light `slot`; none when no flashlight's is.
    std::optional<float> flashlight_glare(std::uint64_t slot) const;
    std::int32_t flashlight_object_id(std::uint64_t actor) const;

    // ---- HUD ----
    HudTargets& hud_targets();
    HudTargetsHost hud_host();
    VisibilityHost visibility_host();
    std::optional<HudBlipObject> hud_blip_object(std::int32_t object_id);
    std::optional<HudCalloutObject> hud_callout_object(std::int32_t object_id);
    // The threat of an actor aiming at a player-driven, controlled actor.
    std::optional<float> threat_progress(std::uint64_t handle);
    bool set_radar_blip(std::int32_t object_id, bool on);
    const CalloutAgent& callout_agent() const;

    // ---- Backpacks and crates ----
    // 001c2a10: the level's crates; answers their backpack numbers.
    std::vector<std::uint64_t> construct_crates(const std::vector<BackpackInvRecord>& records,
                                                const BackpackCollisionLookup& lookup);
    // 00257640: a backpack at the owner; answers its key.
    std::uint64_t make_backpack(std::uint64_t owner, bool carried);
    const std::vector<CombatBackpack>& backpacks() const;
    const std::vector<std::uint32_t>& backpack_addresses() const;
    float backpack_clock() const;
    // Runs a backpack routine on backpack n with its host, then applies the
    // backpack events and object events it added.
    void run_backpack(std::uint64_t n, const std::function<void(WeaponBackpackOps&)>& routine);
    std::vector<std::uint8_t> packed_contents(std::uint64_t n);
    // The terrain zones' presence of a crate: the live crate with this object
    // ID gets its presence byte (+2d) set or cleared; false when none has it.
    // The scripts' show and hide is the same presence byte.
    bool set_crate_present(std::uint32_t object_id, bool present);
    std::optional<std::uint64_t> live_backpack_of_object(std::uint32_t object_id) const;
    // 002568f0's destroy step (end_frame runs it): the clock, removal timers and destroys.
    void backpack_timer_stage(float dt);
    // 00218200: a lift carries a backpack, by its mode-3 transform message
    // (mode set) or by the message's last row added to the position.
    void carry_backpack(std::uint32_t address, bool mode, const CombatMatrix& message);
    // A lift's rider is one of the session's backpacks: carried as above,
    // `arrived` choosing the mode-3 message.
    void move_rider(std::uint32_t rider, bool arrived, const CombatMatrix& transform);
    bool lift_rider_valid(std::uint32_t address, std::uint32_t object_id);
    std::optional<WeaponBackpackOwner> backpack_owner_view(std::uint64_t n);
    // The owner hooks: the backpack put down again at its owner, and its box taken away.
    void drop_backpack_at_owner(std::uint64_t n);
    void remove_backpack_box(std::uint64_t n);
    const std::vector<CrateSnapshotRecord>& crate_snapshot();  // 00256b40
    bool restore_after_reset();                                 // 002570c0
    // ---- LAN backpacks ----
    // 00281680: one received cNetBackpackMsg, in arrival order.
    void receive_backpack(std::uint8_t type, std::uint8_t owner, std::uint32_t backpack,
                          std::uint32_t target, const std::vector<std::uint8_t>& contents);
    // 001a3520: announces a body backpack (type 0) with its contents.
    void send_backpack_identity(std::uint64_t actor, std::uint64_t key);
    // 00257040: a leaving client's holds go back to client 0; answers how many.
    std::size_t release_backpack_holds(std::uint32_t client);

    // ---- Equipment ----
    std::string apply_equipment_loadout(const EquipmentLoadoutSelection& selection);
    std::string add_player_item(std::int32_t item);
    // ---- The co-op partner's view of agents and backpacks ----
    // Any actor's combat inventory (the partner's kit reads its eight slots
    // and the current slot) and the weapon database the session runs on.
    const WeaponInventory& inventory(std::uint64_t actor);
    const WeaponDatabase& weapon_database() const;
    // An agent as the partner's pickup choice sees it; the capacity callback
    // reads the session, which must outlive the view.
    PartnerAgentView partner_agent_view(std::uint64_t actor);
    // Every live, active backpack with a pickup box, as the partner sees it.
    std::vector<PartnerBackpackRead> partner_backpacks(std::uint64_t partner);
    // The partner walks over backpack n and, given an item, presses the pickup
    // menu's Cross on it; answers the transaction it also leaves in the frame.
    BackpackTransaction partner_pickup(std::uint64_t backpack, std::uint64_t partner,
                                       std::optional<std::int32_t> item);
    // ---- The pickup menu ----
    // 001762c0 creating 00253070: the menu over a backpack (its address);
    // answers the menu handle. Every other call runs inside a frame.
    std::uint32_t open_pickup_menu(std::uint32_t backpack, std::int32_t mode, bool drop);
    void pickup_menu_cursor_up();                // 00251690
    void pickup_menu_cursor_down();              // 002517d0
    void pickup_menu_cycle(bool back);           // 00251370 (back) / 00251500
    bool pickup_menu_take();                     // 00251920
    bool pickup_menu_update();                   // 002526f0
    void close_pickup_menu();                    // 00252fb0, 00100740
    bool pickup_menu_open() const;
    // The player's drop menu (0x0024c884), once a frame from the targeting stage.
    void drop_menu_stage(const PadCombatFields& pad);
    // The player's confirm sound (0x0024c570).
    void pickup_confirm_sound();
    // The player's pickup-menu hooks: the open query, the cursor and cycle
    // buttons, the take (00251920), the close (00247320), the confirm sound
    // and an object leaving the world.
    void fill_pickup_menu_hooks(PadCombatHooks& hooks);
    // An object left the world: the menu over its backpack closes.
    void pickup_menu_object_gone(std::uint32_t object_id);
    const PickupMenuPreview* menu_preview(std::uint32_t handle) const;
    // 001774c8: the player's trigger on a backpack's box, taking without a
    // menu (or opening one); a pickup from the network may come between
    // frames. The three requests are the player's button bytes +44, +21 and
    // word +40, written back.
    struct BackpackPickupRequest {
        std::uint8_t take_all = 0;
        std::uint8_t open_menu = 0;
        std::int32_t menu_mode = 0;
    };
    void backpack_pickup(std::uint32_t object_id, BackpackPickupRequest& request, bool from_network);
    // The same pickup with the requests in the player's button state. The
    // console's button record lays its fields out in the state's order, so
    // +21 is `use_flag` (open the menu), +40 `box_13_count` (the menu mode)
    // and +44 `pickup_pending` (take all); the two bytes are written back.
    void backpack_pickup(std::uint32_t object_id, PlayerButtonState& state, bool from_network);
    // The HUD notices of a run of backpack events (00128bd0, 00242b00).
    std::vector<std::string> pickup_strings(const std::vector<WeaponBackpackEvent>& events) const;
    // ---- Script weapon operations of the player ----
    // The mission-script natives, the in-game GUI host and the teardown
    // host change and read the player's inventory here; every change runs
    // the inventory cycle (view in, fresh host, operation, model check, view
    // out) and logs one frame line.
    bool set_player_weapons(std::int32_t first, std::int32_t second);
    bool add_player_weapon(std::int32_t item);
    bool remove_player_weapon(std::int32_t item);
    bool steal_player_weapons(std::uint32_t backpack_id, const std::array<std::uint8_t, 3>& slots);
    void holster_player_if_held();
    void holster_player();
    // Shows or hides the weapon at an actor's inventory slot (0..7) where it
    // hangs on the body: the slot's attach point is drawn or skipped.
    void set_hardpoint_visible(std::uint64_t actor, std::uint8_t slot, bool visible);
    const WeaponInventory& player_inventory();
    // The ten model handles (0: empty point) of the attach table of a
    // network game's scores actor (a remote human's stand-in), or of the
    // player when none is given.
    std::array<std::int32_t, 10> player_attach_table(std::optional<std::uint64_t> scores_actor = std::nullopt);
    bool equip_player_weapon(std::int32_t item);
    std::int32_t player_loaded_rounds(std::uint32_t slot);
    std::int32_t player_reserve_rounds(std::uint32_t slot);
    std::int32_t player_clip_count(std::int32_t base_count);
    bool player_item_uses_rounds(std::int32_t item);
    std::uint8_t player_goggles_on() const;
    // The equipment pane's goggles switch: the long press of the player's
    // flashlight button, with its line.
    void switch_player_goggles();
    // 0x00144ba0 on an actor's hand: the stop of its looping fire sound, once.
    std::vector<CombatEvent> hand_weapon_events(std::uint64_t actor, std::uint8_t hand);
    // Events made outside the frame's stages (a released NPC's hand stops)
    // join the frame record, so that the next end_frame hands them on with
    // the frame's own.
    void add_frame_events(std::vector<CombatEvent> events);

    // ---- Accessors ----
    // The configuration the session was built with (what a wiring listing reads).
    const CombatPlayConfig& config() const;
    ActorWorldCombat& combat_actors();
    CombatWorld& combat_world();
    CombatThrows* combat_throws();
    std::optional<AgentStatistics>& agent_statistics();
    bool reset_agent_statistics();
    std::vector<AreaObjectEntry>& target_registrations();

    static std::string hex_text(std::uint64_t value);
    static std::string hex8_text(std::uint32_t value);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Whether the session holds a target record for an actor index: its
// flashlight record exists and is on (the light gather counts such an actor
// as targeted).
bool target_record_set(const CombatPlaySession& session, std::uint64_t actor);

}  // namespace tovik
