#pragma once
// One actor of a level: the player, an agent, a remote human or the body of
// an NPC. Everything outside the actor's own routines reaches it through this
// facade; its state lives in the private Impl. The world makes actors and
// gives each its first handle (slot index + 0x100000), the identity other
// actors, messages and the network know it by.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actor_ai_controller.h"
#include "actor_animation_tuning.h"
#include "actor_health.h"
#include "actor_world_stack.h"
#include "animation_float.h"
#include "host_slot.h"
#include "hotbox_registry.h"
#include "pad_combat_hooks.h"
#include "root_animation.h"
#include "solo_actor_animation.h"
#include "solo_actor_frame.h"
#include "solo_actor_records.h"

namespace tovik {

class ActorMovementWorldHost;
class MaterialPropertyTable;
class SoloActorAnimation;
class SoloCollisionWorld;
struct ActorAnimationReceiverHost;
struct ActorAnimationReceiverState;
struct ActorLedgeActionMessage;
struct ActorStunnedActionResult;
struct SoloActorInventoryReceiver;
struct ActorAnimationSoundRequest;
struct ActorCheckpoint;
struct ActorFader;
struct ActorLevelEndState;
struct ActorPhysicalFrameState;
struct ActorWorldStack;
struct PlayerButtonState;
struct SecondaryModeInput;
struct ActorSecondaryState;
struct NavigationTuning;

// The combat session's four world callbacks, each given the first handle of
// the actor that calls it. Every actor holds the world's record, so a later
// installation reaches actors made earlier.
struct ActorCombatHostCallbacks {
#define TOVIK_ACTOR_COMBAT_HOST_SLOT(name, serves, ...) __VA_ARGS__ name;
#include "actor_combat_host_slots.inl"
#undef TOVIK_ACTOR_COMBAT_HOST_SLOT
};

// The interact prompt's view of the player, handed to the interact hook.
struct PadInteractPromptInput {
    float interact_value = 0.0f;        // 0 while bit 11 of the movement flags is set
    std::uint8_t interact_nonzero = 0;  // of the previous pad frame
    std::uint8_t pickup_menu = 0;
    std::uint8_t edge_request = 0;  // the last kind-2 edge request was not zero
    std::array<std::uint8_t, 2> interact_flags{};
    std::uint8_t player = 1;
    std::uint8_t has_relation = 0;  // the relation target resolves to an actor
    std::uint8_t hold = 0;          // bit 1 of the movement flags
    std::uint8_t look_off = 0;      // bit 8 of the movement flags
    std::int32_t action = 0;        // the priority action
    std::uint32_t motion_flags = 0;
};

// The interact box of the priority action: its registry index and its text.
struct PadInteractBox {
    std::uint64_t box = 0;
    std::optional<std::string> name;
};
using PadInteractBoxQuery = std::function<std::optional<PadInteractBox>()>;

// The combat session's per-actor callbacks that mode requests 16 and 17 call
// when they are set; the player's pad frame has its own (PadCombatHooks).
struct SoloActorCombatActorHost {
    std::function<void()> respawn_request_hook;
    std::function<void(std::uint32_t pad_flags, std::uint32_t code)> selector_observer;
};

// The three named roots of an actor, as the 32-bit little-endian words of
// their four-character keys.
inline constexpr std::uint32_t kFloorRootKey = 0x726f6c66;   // "flor"
inline constexpr std::uint32_t kEdgeRootKey = 0x65676465;    // "edge"
inline constexpr std::uint32_t kLadderRootKey = 0x6464616c;  // "ladd"

// An AI notification that a mission script or the damage handling sends an
// actor.
struct ActorAiNotification {
    std::uint32_t key = 0;
    std::int32_t first = -1;
    std::int32_t second = -1;
    std::uint64_t sender = 0;
    std::int32_t argument = -1;
    std::uint16_t word = 0;
    std::uint8_t byte = 0;
};

// The jump-zone action a hotbox hands the actor's hotbox action routine.
struct JumpZoneRecord {
    std::uint8_t zone_kind = 6;
    std::uint32_t box_id = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// The level's surface services of an actor: the material table its support
// rows come from, and the footfall's sound and surface-effect operations.
struct SoloActorSurfaceServices {
    std::shared_ptr<const MaterialPropertyTable> materials;
    std::function<void(std::int32_t sound_id, const std::string& name, const Float4& point)>
        footstep_sound;
    std::function<void(std::int32_t effect, const Matrix16& frame)> surface_effect;
};

// Who set an actor on fire.
struct SoloFireSetter {
    std::uint64_t key = 0;
    std::uint32_t view = 0;
    Float4 position{};
};

// The throws' four callbacks of a burning actor.
struct SoloActorBurningCallbacks {
    std::function<void(float elapsed)> frame_hook_3;
    std::function<void()> ignite;
    std::function<std::optional<SoloFireSetter>()> burning_source;
    std::function<void()> extinguish;
};

// How a teleport moves an actor: the low byte of the mode argument.
enum class ActorTeleportMode : std::uint8_t {
    Place = 0,           // the floor root moves to the target's translation
    Orient = 1,          // the actor takes the target's rotation
    PlaceAndOrient = 2,  // both
    Move = 3,            // everything moves by the target's translation row
    Turn = 4,            // the actor turns by the target's rotation
};

// Rows 0 to 2 the rotation's axes, row 3 the translation.
using ActorTeleportTarget = std::array<std::array<float, 4>, 4>;

struct SoloActorTeleportResult {
    std::uint8_t done = 0;
    // The translation applied, for an actor without an AI controller only
    // (zero when the teleport only turned it).
    std::optional<Float4> offset;
};

// One hit as combat hands it to its victim: who deals it, how it is to be
// split between armour and hit points, and how much.
struct ActorHitRequest {
    std::uint64_t source = 0;
    ActorControllerView source_view{};  // bytes 0..2 the view, byte 3 set when known
    std::uint8_t armour_mode = 0;
    std::uint8_t damage_type = 0;  // 4 fire, 7 instant kill
    std::optional<std::int32_t> counter;
    // Passed to the damage rules unchanged; the first byte marks a hit that
    // was already reported.
    struct HitDetails {
        std::uint8_t first = 0;
        std::array<std::uint8_t, 16> bytes{};
        std::uint8_t second = 0;
        std::uint16_t word = 0;
        std::uint8_t third = 0;
    } details;
    float amount = 0.0f;
    std::optional<std::array<float, 4>> source_position;
    std::uint8_t own_update = 0;  // the actor damages itself inside its own step
};

// What a hit did: the damage result and, for a hit outside the victim's own
// step, the frame effects it produced (empty inside the step).
struct ActorDamageOutcome {
    ActorDamageResult result;
    SoloActorFrame frame;
};

// The co-op partner entry of an actor (the in-game GUI's partner table): its
// friendly-fire switch and its friend test.
struct SoloActorPartnerShield {
    std::uint8_t friendly_fire = 0;
    std::function<bool(std::uint64_t key)> friend_test;
};

// The port-only rules of the in-game GUI that damage obeys: the state of a
// cheat (0 Infinite Health, 1 Infinite Armour, 4 Super Agent) and the
// partner entry of an actor.
struct SoloActorDamageRules {
    std::function<std::uint8_t(std::int32_t cheat)> cheat_on;
    std::function<std::optional<SoloActorPartnerShield>(std::uint64_t key)> partner_entry;
};

// What the world step hands the play session's message pump: the smallest
// sequence still waiting (nothing when all are delivered), and the delivery
// of every waiting message up to a sequence, in global order.
struct ActorMessagePump {
    std::function<std::optional<std::uint64_t>()> next_sequence;
    std::function<void(std::uint64_t limit)> deliver_through;
};

// The multiplayer level-end services of the player actor: a word whose first
// byte says this program hosts, and four callbacks.
struct SoloActorLevelEndServices {
    std::uint32_t word = 0;
    std::function<void()> end_start;
    // Code 5 when this program hosts, else 1; the kind; whether the kind is 2.
    std::function<void(std::uint8_t code, std::uint8_t kind, bool kind_is_2)> end_broadcast;
    std::function<bool(std::uint32_t requester, std::uint32_t one)> end_finish;
    std::function<void(std::uint8_t state, std::uint8_t kind, std::uint32_t value)> incoming_end;
};

class SoloActorSimulation {
public:
    struct Impl;
    using Resolver = std::function<SoloActorSimulation*(std::uint64_t handle)>;
    using Pose = std::array<float, 8>;  // rotation quaternion, then position

    // An actor outside any world: it answers other actors' questions for itself
    // alone and, without the world's water services, builds its own.
    static std::unique_ptr<SoloActorSimulation> make_alone(
        SoloActorWorldLink link, const SoloActorConfig& config, SoloActorAnimation* animation,
        std::optional<ActorAnimationTuning> tuning, SoloActorControlFields control_fields,
        const SoloActorController& controller, bool present);

    ~SoloActorSimulation();
    SoloActorSimulation(const SoloActorSimulation&) = delete;
    SoloActorSimulation& operator=(const SoloActorSimulation&) = delete;

    // ---- What the world uses ----
    void set_movement_host(ActorMovementWorldHost* host);
    void set_state_report(std::function<void(std::uint8_t kind, std::uint8_t value)> report);
    // Where the actor says what it skipped; an actor without one (made alone)
    // writes to standard output.
    void set_log_sink(std::function<void(std::string_view line)> sink);
    void bind_world(Resolver resolver, const ActorCombatHostCallbacks* combat_host);
    // Refuses a step that is not finite and above 0 ("Simulation step must be positive").
    void set_step(float step);
    void detach();
    // Moves this actor's surviving messages onto the other's and swaps the
    // private states; refused while this actor's own stage runs.
    void exchange_state(SoloActorSimulation& other);
    void take_traversal_slot(SoloActorSimulation& replacement, SoloActorFrame& frame,
                             const SoloActorFrameInput& input);
    bool detached() const;
    // The cell the merged delivery reaches the slot's actor through; made on
    // first use (empty for a detached actor).
    std::shared_ptr<SoloActorSimulation*> ensure_delivery_cell();

    // ---- Lifecycle ----
    void activate(bool run_callback);
    void deactivate(bool run_hook);

    // ---- Read accessors ----
    ActorAnimationReceiverState& status_record();
    // The combat side hands the actor its inventory view: the view's fields
    // go into the status record, the weapons-blocked byte with its present
    // flag, and the view is marked present.
    void set_inventory_view(const ActorAnimationReceiverState& view,
                            std::optional<std::uint8_t> weapons_blocked);
    PlayerButtonState& button_state();
    std::uint8_t controlled() const;
    // The stun-immune byte (+346a): a stun baton's hit is refused.
    std::uint8_t stun_immune() const;
    void set_stun_immune(std::uint8_t value);
    // The gassed byte a gas cloud sets; the actor's own routines read it.
    void mark_gassed();
    std::uint8_t gassed() const;
    // The byte +346d: while set a fire on the actor is quenched.
    std::uint8_t flag_346d() const;
    void set_flag_346d(std::uint8_t value);
    std::uint8_t present() const;
    bool enabled() const;
    std::array<std::uint8_t, 3> root() const;
    std::uint8_t center_from_model() const;
    std::uint8_t has_backpack() const;
    std::uint8_t second_pad_byte() const;
    ActorCheckpoint& checkpoint();
    Float4 current_position() const;
    Float4 position() const;
    Float4 center_position() const;
    Pose root_pose();
    RootTransform root_matrix();
    RootTransform edge_root_matrix();
    RootTransform ladder_root_matrix();
    Float4 world_transform();
    // The byte that makes `position` the published one inside the frame too.
    std::uint8_t has_published_position() const;
    std::array<float, 6> body_shape() const;
    std::array<std::uint32_t, 3>& held_item();
    SoloActorControlFields& control_fields();
    std::array<std::uint32_t, 3>& action_words();
    ActorPhysicalFrameState& physical_state();
    ActorAiController::ControllerView controller_view() const;
    bool is_player() const;
    std::uint64_t handle() const;
    std::uint64_t second_handle() const;
    std::uint32_t state_serial() const;
    std::uint32_t respawn_stamp() const;
    ActorLevelEndState& level_end_state();
    ActorFader& fader();
    std::uint8_t pickupable() const;
    // The console's byte at actor +346c: a set flag keeps the actor out of lock picks.
    std::uint8_t flag_346c() const;
    // The player's PlayerDeaths counter (console 00176540); it never goes down.
    std::uint32_t player_deaths_counter() const;
    std::uint8_t has_disguise() const;
    std::int32_t weapon_slot() const;
    float step() const;
    SoloCollisionWorld& collision_world();
    std::optional<std::uint64_t> world_object(std::uint64_t key) const;
    std::uint8_t script_flag_0() const;
    std::uint8_t script_flag_1() const;
    std::uint8_t script_flag_2() const;
    std::span<const Matrix16> node_matrices() const;
    Matrix16 node_matrix(std::int32_t index) const;
    Float4 node_position(std::int32_t index) const;
    bool roots_unbound();
    bool can_ignite() const;
    ActorWorldStack& active_world_objects();
    void visit_button_state(std::int32_t value,
                            const std::function<void(std::int32_t, PlayerButtonState&)>& callback);
    // The animation model's value for root 0 ('flor'), 1 ('edge') or 2
    // ('ladd'), else the actor's own weight of that root.
    float anchor_value(std::size_t root) const;
    std::uint8_t movement_host_flag() const;
    HotboxRegistry& hotboxes();
    std::uint8_t logic_flag() const;
    std::uint8_t frame_mark_byte() const;
    std::uint8_t pad_state_byte() const;
    std::int32_t movement_word() const;
    std::uint32_t& event_word();
    std::uint8_t network_word() const;
    std::int32_t combat_word() const;
    // The handle of the actor at the end of this actor's relation chain.
    std::uint64_t relation_root() const;
    ActorAiController* ai_controller() const;

    // ---- Plain setters ----
    void set_enabled(std::uint8_t value);
    void set_controlled(std::uint8_t value);
    void set_second_pad_byte(std::uint8_t value);
    void set_has_disguise(std::uint8_t value);
    void set_pickupable(std::uint8_t value);
    void set_flag_346c(std::uint8_t value);
    // One more death of the player (the counter's only change).
    void count_player_death();
    // The footstep sound radius (game::SetFootstepSoundRadius): how far a
    // loud step of the actor is heard.
    void set_script_parameter(float value);
    // Gives the actor its footstep component when its model walks in steps
    // (has motions of the gait groups 0 and 5): from then on its per-frame
    // logic plays a footfall at each step of the walk cycle and a loud one
    // counts as noise. Answers whether the actor has the component.
    bool add_footstep_component();
    void set_fire_heat(std::int32_t value);
    void set_fireproof(std::uint8_t value);
    void set_killed(std::uint8_t value);
    void set_level_end_pair(std::uint8_t first, std::uint8_t second);
    void set_multiplayer_flag(std::uint8_t value);
    void set_turn_flags(std::uint32_t bits, bool on);
    void set_placement(const Float4& position, float yaw, float value);
    // The movement vector the network last gave a remote-driven actor, and
    // whether one was given since it was made.
    void set_network_motion(const Float4& motion);
    std::optional<Float4> network_motion() const;
    // The stamp of the newest locomotion or ignition the network applied;
    // a received message with a smaller stamp is stale. `apply_network_stamp`
    // keeps the larger of the two, so a late old message never lowers it.
    std::uint32_t network_stamp() const;
    void apply_network_stamp(std::uint32_t stamp);
    // The named NPC record's state byte, which the network publishes with an
    // authored NPC's record unchanged.
    std::uint8_t npc_record_state_byte() const;
    void set_npc_record_state_byte(std::uint8_t value);
    // The bytes a human's network block mirrors of the actor, published and
    // followed unchanged: the locomotion record's bytes 24 and 25 (+31b3 and
    // +31b4, which the byte actions 3 and 4 write), the character state byte
    // (+31b5) and the two state bytes of byte action 0x43. The health
    // record's byte after the invulnerable one is the block's +33a5.
    struct LocomotionRecord {
        std::uint8_t byte_24 = 0;
        std::uint8_t byte_25 = 0;
    };
    LocomotionRecord& locomotion();
    // The locomotion another console's owner of the actor last sent: a
    // vector, two floats and the record's type. Storing it ends any
    // placement this console still had pending for the actor.
    struct NetworkLocomotion {
        Float4 vector{};
        float first = 0.0f;
        float second = 0.0f;
        std::uint8_t type = 0;
    };
    void receive_network_locomotion(const Float4& vector, float first, float second, std::uint8_t type);
    std::optional<NetworkLocomotion> network_locomotion() const;
    std::uint8_t net_byte_31b5() const;
    void set_net_byte_31b5(std::uint8_t value);
    void set_net_byte_33a5(std::uint8_t value);
    std::array<std::uint8_t, 2> paired_state_bytes() const;
    void set_paired_state_bytes(std::uint8_t value);
    // The status byte the network mirrors at a human block's +0x3269.
    std::uint8_t network_state_byte() const;
    std::uint8_t set_control(const Float4& vector, float a, float b, std::uint8_t type);
    void set_remote_plane(const Float4& plane);
    void clear_movement_flag();
    void set_script_flag(std::uint8_t type, std::uint8_t value, bool from_network);
    // A script's flag message to the actor (SetNotGasable posts type 1): the
    // same flag write, its network report held back when suppress is set.
    void post_script_message(std::uint8_t type, std::uint8_t value, std::uint8_t suppress);
    void set_indexed_byte(std::uint32_t offset, std::uint8_t value);
    void start_fade();
    void set_network_binding(bool network_game, bool host,
                             std::function<bool(const ActorDamageEvent&)> damage_receiver);
    void set_burning_callbacks(SoloActorBurningCallbacks callbacks);

    // ---- Callback setters: each replaces the previous callback; an empty one
    // empties the member ----
    void set_activation_hook(std::function<std::uint8_t()> hook);
    void set_deactivation_hook(std::function<void()> hook);
    void set_activation_callback(std::function<void()> callback);
    void set_presence_observer(std::function<void(bool)> observer);
    void set_script_query(std::function<bool()> query);
    void set_hotbox_event_receiver(std::function<bool(const HotboxActorEvent&)> receiver);
    void set_hotbox_event_observer(std::function<void(const HotboxActorEvent&)> observer);
    void set_remote_actor_sink(std::function<void(std::uint32_t, const HotboxActorEvent&)> sink);
    void set_checkpoint_query(std::function<bool()> query);
    void set_respawn_query(std::function<bool()> query);
    void set_npc_query(std::function<bool()> query);
    void set_link_query(std::function<bool(bool)> query);
    void set_link_message_receiver(
        std::function<SoloActorFrame::LinkMessageEvent::Effect(bool, std::int32_t)> receiver);
    void set_hotbox_link_sink(std::function<void(const HotboxLinkMessage&)> sink);
    void set_environment_controller(std::function<void(const HotboxEnvironmentAction&)> controller);
    // Adds each receiver of the actor still empty to `empty`, under `owner`.
    void list_empty_receivers(EmptyHostSlots& empty, std::string_view owner) const;
    void set_hotbox_trigger_receiver(std::function<bool(const HotboxTrigger&)> receiver);
    void set_trigger_receiver(std::function<bool(const HotboxTrigger&)> receiver);
    void set_button_trigger(std::function<bool(std::uint32_t)> claim,
                            std::function<void(std::uint32_t, PlayerButtonState&)> action);
    void set_handle_receiver(std::function<void(std::uint64_t, std::int32_t)> receiver);
    void set_out_of_ammo_query(std::function<bool(std::int32_t)> query);
    void set_weapon_visibility_query(std::function<bool(std::int32_t)> query);
    void set_weapon_visibility_receiver(std::function<bool(std::int32_t)> receiver);
    void set_frame_stamp_source(std::function<std::uint32_t()> source);
    void set_network_pad_notifier(std::function<void(bool, std::uint8_t)> notifier);
    void set_network_burning_notifier(std::function<void(bool, std::uint8_t)> notifier);
    void set_combat_receiver(std::function<void(float)> receiver);
    void set_sound_receiver(std::function<void(const ActorAnimationSoundRequest&, bool)> receiver);
    void set_choose_menu_update(std::function<void(Float4*)> update);
    void set_frame_end_hook(std::function<void(float)> hook);
    void set_early_frame_hook(std::function<void(float)> hook);
    void set_frame_hook_pair(std::function<void(float)> hook_2, std::function<void(float)> hook_4);
    void set_button_callback(std::function<void()> callback);
    void set_interact_hook(
        std::function<void(const PadInteractPromptInput&, const PadInteractBoxQuery&)> hook);
    void set_combat_actor_host(SoloActorCombatActorHost host);
    // The player's combat hooks of the pad frame; an empty bundle removes them.
    void set_pad_combat_hooks(PadCombatHooks hooks);
    const PadCombatHooks& pad_combat_hooks() const;
    void set_network_revive_callback(std::function<void()> callback);
    void set_respawn_callback(std::function<void()> callback);
    void set_effect_host(std::function<void(std::int32_t, std::string, Float4, bool)> host);
    void set_voice_host(std::function<void(std::int32_t)> host);
    // The actor says a friendly-kill voice line through its voice host;
    // nothing without one.
    void friendly_kill_voice(std::int32_t line);
    void set_timer_host(std::function<void(std::int32_t, std::function<void()>)> host);
    void set_secondary_mode_hooks(std::function<SecondaryModeInput()> input,
                                  std::function<void(std::uint8_t)> byte);
    // The actor's secondary (upper-body) record in the combat world, asked
    // afresh by actions 64 and 65; null while the actor has none.
    void set_secondary_component(std::function<ActorSecondaryState*()> component);
    void set_pair_query(std::function<std::pair<bool, std::uint8_t>()> query);

    // ---- Queueing: every operation numbers a message from the process-wide
    // sequence and appends it to the actor's queue; it is delivered at the
    // next message stage ----
    void queue_hotbox_event(const HotboxActorEvent& event);
    void script_ai_notification(const ActorAiNotification& notification, bool flag);
    void queue_flag_message(std::uint8_t flag);
    // The super jump switch (kind 21): its byte becomes the first pad byte.
    void queue_super_jump_flag(std::uint8_t flag);
    void queue_trigger_event(const HotboxType3Trigger& trigger);
    void request_cancel(std::uint8_t first, std::uint32_t second);
    void queue_target_message(std::uint64_t actor_key, std::uint8_t code);
    void queue_carry_pickup(std::uint32_t gobj_key, std::uint8_t code,
                            std::function<std::uint64_t(std::uint32_t)> resolver);
    void add_checkpoint(float x, float y, float z, float yaw, std::string name);
    void queue_link_message(std::uint8_t enable, std::uint32_t value);
    void send_out_of_ammo(std::uint32_t code);
    void receive_ignition(std::uint32_t stamp, std::function<void()> callback);
    void receive_remote_hotbox(std::uint64_t box, std::uint8_t action, std::uint32_t occupant);
    void queue_notice(std::optional<std::uint32_t> stamp);
    // A respawn another console sent for this actor: its own respawn
    // notice, stamped with the message's value.
    void receive_respawn(std::uint32_t value);
    void queue_vector_message(std::uint32_t code, const Float4& vector);
    void queue_hotbox_action(const JumpZoneRecord& record);
    void queue_pad_byte(std::uint8_t value);
    void send_trigger(const HotboxTrigger& trigger);
    void weapon_visibility_changed(std::uint32_t code);
    void apply_ai_action(std::uint32_t code, bool immediate);

    // ---- What the NPC AI's actor host reads and runs ----
    // The navigation record a placement request leaves: its ready byte (set by
    // `set_placement`, cleared by `set_control`), the navigation's arrival
    // byte, the requested speed and the goal it walks to.
    struct NavigationState {
        std::uint8_t ready = 0;
        std::uint8_t arrived = 0;
        float speed = 0.0f;
        Float4 goal{0.0f, 0.0f, 0.0f, 1.0f};
    };
    NavigationState navigation_state() const;
    // Zeroes the physical state's velocity.
    void clear_motion();
    // The landing of a hanging or falling actor, as 001a0b30(actor, 0).
    void run_landing();
    // The dead landing with the actor's own dead-landing flag byte.
    void run_dead_landing();
    // The stealth state's words the AI reads: word 1 is the movement flags
    // word the pad frame keeps (bit 0x08 crouched); word 4's bit 0x10 keeps
    // the actor's flashlight beam from lighting actors.
    struct StealthState {
        std::uint32_t movement_flags = 0;  // word 1
        std::uint32_t word_4 = 0;
    };
    StealthState stealth_state() const;
    void set_stealth_word_4(std::uint32_t word);
    // A hidden actor has no centre and no motion for others to aim by.
    std::uint8_t hidden() const;
    void set_hidden(std::uint8_t hidden);
    // A weapon aim notice: another actor's aim at this one has settled
    // (its aim, 0 to 1, and the damage it expects). A player that is
    // enabled and alive takes it and keeps the last one taken; any other
    // actor refuses it.
    struct AimNotice {
        float aim = 0.0f;
        std::int32_t expected_damage = 0;
        bool operator==(const AimNotice&) const = default;
    };
    bool accept_aim_notice(float aim, std::int32_t expected_damage);
    std::optional<AimNotice> last_aim_notice() const;
    // The request word: the landing step asks for bit 1 and a ground probe
    // that finds no floor for bit 2. It only gathers bits.
    void or_request_bits(std::uint32_t bits);
    std::uint32_t request_word() const;

    // ---- Interact-object actions ----
    // An action an actor plays at an object of the level (a button, a body,
    // a partner's boost).
    struct ObjectAction {
        std::uint32_t action = 0;
        std::optional<std::uint32_t> object_key;  // not 0 and not one of the actor's handles
        std::array<float, 3> node_position{};
        float node_yaw = 0.0f;  // radians
        std::uint8_t has_node = 0;
        std::uint64_t push_key = 0;  // the world object the action pushes, 0 none
        float value = -1.0f;
        std::int32_t motion_id = -1;
        std::uint8_t flag = 0;
        std::array<char, 48> motion_name{};  // up to its first zero byte
        std::uint8_t named = 0;
        std::uint8_t name_flag = 0;
    };
    // The compact form the network binding receives.
    struct TypedObjectAction {
        std::uint8_t action = 0;
        std::uint8_t kind = 0;  // must be 7
        std::int32_t typed_key = -1;
        std::uint32_t motion_id = 0;
        float value = 0.0f;
        std::uint8_t flag = 0;
    };
    // What a typed action's resolver answers for its key.
    struct ResolvedObjectAction {
        std::uint32_t object_key = 0;
        std::array<float, 3> node_position{};
        float node_yaw = 0.0f;
        std::uint8_t has_node = 0;
        std::uint64_t push_key = 0;
    };
    using ObjectActionResolver = std::function<std::optional<ResolvedObjectAction>(std::uint32_t)>;
    void object_action(const ObjectAction& action);
    // A typed object action (the compact form, its object resolved at
    // delivery) delivered at once; the network's queued object actions take
    // the plain form (queue_object_action).
    void perform_typed_object_action(const TypedObjectAction& action,
                                     ObjectActionResolver resolver);

    // ---- Immediate forms ----
    void perform_basic_message(std::uint32_t code);
    void perform_hotbox_action(const JumpZoneRecord& record);
    bool perform_cancel_request(std::uint8_t first, std::uint32_t second);
    void perform_vector_message(std::uint32_t code, const Float4& vector);
    // A death code played at once as a queued one would be: 66 in the
    // frame's notes, the code in its death word, then the death action.
    void perform_death_code(std::uint32_t code);
    // A death another console sent for this actor (its copy of one of that
    // console's actors, or this console's own): played as a local death.
    void receive_death_action(std::uint32_t code);
    void set_body_toss(std::uint8_t value);
    std::uint8_t body_toss() const;
    bool deliver_ai_notification(const ActorAiNotification& notification);
    // Messages waiting for the next message stage.
    std::size_t queued_messages() const;

    // ---- The hotbox table ----
    struct HotboxListEntry {
        std::uint64_t box = 0;
        std::uint32_t key = 0;
        std::uint32_t zero0 = 0;
        std::uint32_t zero1 = 0;
        std::uint8_t one = 1;
        bool operator==(const HotboxListEntry&) const = default;
    };
    const std::vector<std::uint64_t>& active_hotboxes() const;
    // The boxes that contain the actor's position, as its last occupancy
    // refresh found them (the co-op box trip reads the player's).
    const HotboxOccupancy& box_occupancy() const;
    std::vector<HotboxListEntry> hotbox_list() const;
    std::uint64_t add_network_npc_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                      const HotboxPoint& max);
    std::uint64_t add_object_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                 const HotboxPoint& max);
    std::uint64_t add_runtime_box(std::int32_t id, std::int32_t value, const HotboxPoint& min,
                                  const HotboxPoint& max);
    void release_box(std::uint64_t index);
    void release_pending_boxes();
    void set_hotbox_bounds(std::uint64_t index, const std::array<float, 3>& first,
                           const std::array<float, 3>& second);
    void set_hotbox_value(std::uint64_t index, std::int32_t value);
    void set_hotbox_text(std::uint64_t index, std::optional<std::string> text);
    void set_hotbox_word(std::uint64_t index, std::uint32_t offset, std::int32_t value);
    void set_remote_hotbox_sender(
        std::function<void(std::uint64_t, std::uint8_t, std::int32_t)> sender);
    void set_remote_script_filter(
        std::function<bool(std::uint64_t, std::uint8_t, std::uint32_t)> filter);
    void set_hotbox_message_receiver(std::function<bool(std::uint64_t, std::uint8_t)> receiver);
    void set_remote_trigger_sink(std::function<void(std::uint32_t, const HotboxTrigger&)> sink);
    void set_type3_trigger_sinks(std::function<void(const HotboxType3Trigger&)> sink,
                                 std::function<void(const HotboxType3Trigger&)> network_sink);
    // The network game's sink of the same triggers alone; the first sink
    // stays.
    void set_network_type3_trigger_sink(std::function<void(const HotboxType3Trigger&)> sink);
    void set_trigger_event_query(std::function<bool(const HotboxType3Trigger&)> query);
    // Lets a network client's own type-8 contact triggers pass.
    void set_remote_contact_filter(std::function<bool(const HotboxTrigger&)> filter);
    void set_ai_notification_receivers(
        std::function<bool(const ActorAiNotification&)> receiver,
        std::function<bool(const ActorAiNotification&)> network_receiver);
    // Only the network game's receiver: the script binding's local receiver
    // stays. It takes a notice over (true) before the actor queues it.
    void set_network_ai_notification_receiver(
        std::function<bool(const ActorAiNotification&)> receiver);

    // ---- Root bindings and relations ----
    // The roots of this actor bound under another actor: root index, holder
    // handle, root key.
    std::vector<std::array<std::uint64_t, 3>> root_bindings() const;
    // The roots of other actors bound under this one: child handle, child
    // root index, root key.
    std::vector<std::array<std::uint64_t, 3>> root_children() const;
    void bind_root(std::uint64_t root, std::uint64_t holder, std::uint32_t key, bool reset);
    void unbind_root(std::uint64_t root);
    void detach_children(std::uint32_t key);
    void bind_related(std::uint32_t key);
    void relate(std::uint64_t body);
    void clear_relations();
    float edge_root_weight() const;

    // ---- Body states ----
    // Moves or turns the actor's roots, anchors, stored positions and heading
    // as one change; refused (done = false) while a root hangs under another.
    SoloActorTeleportResult teleport(std::uint32_t mode, const ActorTeleportTarget& target);

    // ---- Level end, checkpoints and requests of one controller kind ----
    // {state changed, fade started}.
    std::array<std::uint8_t, 2> request_level_end(std::uint8_t kind);
    std::array<std::uint8_t, 2> receive_level_end_message(std::uint8_t kind, std::uint32_t value,
                                                          bool from_network);
    // Refuses services without the end-start, end-broadcast or end-finish
    // callback (std::invalid_argument).
    void set_level_end_services(SoloActorLevelEndServices services);
    bool finish_level_end_fade(std::uint32_t requester);
    // {result, taken}.
    std::array<std::uint8_t, 2> take_level_end_result();
    void set_level_end_notifier(std::function<void(std::uint8_t)> notifier);
    // An incoming end message with value 1 arrived since the services were installed.
    std::uint8_t level_end_arrived() const;
    void store_checkpoint_now(float x, float y, float z, float yaw, std::string name);
    void reset_health_and_checkpoint(const Matrix16& transform, std::int32_t hit_points);
    void port_revive();
    bool track_peak(float value, bool held);

    // ---- Navigation ----
    // The three numbers of the navigation tuning file, copied into the actor.
    void set_navigation_tuning(const NavigationTuning& tuning);

    // ---- Per-frame body ----
    void set_surface_services(SoloActorSurfaceServices services);
    // The material row of the support the last physical frame stood on.
    std::uint8_t support_row() const;

    // ---- Health ----
    // The record itself, writable (combat, throws, NPC AI, HUD, partners).
    ActorHealth& health();
    // 0 alive, 2 dying, 3 dead, from the record and the priority action.
    std::uint8_t life_state() const;
    void restore_health();
    void set_health(float hit_points);
    void set_armour(std::int32_t armour, std::int32_t max_armour);
    // Also tells the network burning notifier, when installed.
    void set_invulnerable(std::uint8_t value);
    void set_burning(std::uint8_t value);
    // The only way damage enters an actor; refused from another actor during
    // this actor's own step.
    ActorDamageOutcome apply_damage(const ActorHitRequest& request);
    void set_damage_rules(SoloActorDamageRules rules);
    // The target check and script handler of the controller messages the
    // actor sends itself.
    struct ControllerMessageTarget {
        std::function<bool()> target_check;
        std::function<bool()> script_handler;
    };
    void set_controller_message_target(std::function<ControllerMessageTarget()> target);

    // ---- Stuns, takedowns, burning and revive ----
    ActorStunnedActionResult receive_stunned_action(std::uint32_t code);
    void install_motion(const MotionRequest& request, MotionInstallMode mode);
    ActorMotionRegistration motion_by_name(std::string_view name);
    ActorMotionRegistration retained_motion();
    void set_death_motion(const char* name, std::size_t length, std::uint8_t code);
    void ignite();

    // ---- Interact parameters of a remote player (the network binding) ----
    // Action 20 a jump to grab, 30 to 35 a ladder exit, 42 a ledge action.
    void receive_interact_params(std::int32_t action, std::uint32_t value,
                                 const ActorLedgeActionMessage& placement, const Float4& first,
                                 const Float4& second);

    // ---- Motion effects ----
    // Delivers the effect with the shared empty delivery view.
    void receive_motion_effect(const MotionEffect& effect);
    // The throws' inventory receiver data (cleared when none is given) and
    // receiver host, which the holster, the inventory restore and the motion
    // effects use.
    void set_inventory_receiver(std::optional<SoloActorInventoryReceiver> inventory,
                                ActorAnimationReceiverHost host);

    // ---- Active world objects ----
    // Stores the snapshot under the key, pushes the key and marks the stack
    // pending with it (the taser and melee).
    void push_pending_world_object(std::uint64_t key, const ActorWorldObjectSnapshot& snapshot);
    void push_world_object(std::uint64_t key);
    std::uint64_t pop_world_object();
    void remove_world_object(std::uint64_t key);
    void finish_pending_world_object();

    // ---- The animation model's upper body, for the combat throws ----
    UpperBodyNodes upper_body_nodes() const;
    void write_upper_body_nodes(std::span<const NodeLocalWrite> records,
                                const std::optional<Float4>& node0_translation);
    RootTransform base_aggregate() const;
    Float4 node0_rotation_cache() const;

    // ---- Sounds ----
    // The sound of a static sound descriptor (NPC AI); a clear flag queues it.
    void play_sound_by_id(std::uint32_t id, bool flag);
    // What a pending timed event reaches its actor through: cleared when the
    // actor is destroyed or detached, so a late event finds no actor.
    struct TimedEventReceiver {
        SoloActorSimulation* actor = nullptr;
    };

    // ---- Further operations of the frame and the hosts ----
    void notify_body_pickup();

    Impl& impl() { return *impl_; }
    const Impl& impl() const { return *impl_; }

    // ---- The staged step ----
    // Unless a footstep component sets it, the input's held byte becomes the
    // actor's last-foot byte.
    void adopt_input(const SoloActorFrameInput& input);

private:
    friend class ActorWorld;

    // An actor added during a step and stepped in it.
    struct AppendedActor {
        SoloActorSimulation* actor = nullptr;
        SoloActorFrame* frame = nullptr;
        const SoloActorFrameInput* input = nullptr;
    };
    // The stages of one world step over the traversal (see ActorWorld::step_staged).
    static void run_frame_staged(
        std::span<SoloActorSimulation* const> actors, std::span<SoloActorFrameInput> inputs,
        std::span<SoloActorFrame> frames, const std::function<void()>& after_ai,
        const std::function<void()>& after_logic,
        const std::function<std::optional<AppendedActor>()>& append,
        std::span<const std::uint8_t> flags,
        const std::function<void(ActorMessagePump&, std::function<void()>)>& dispatch);

    SoloActorSimulation(SoloActorWorldLink link, const SoloActorConfig& config,
                        SoloActorAnimation* animation, std::optional<ActorAnimationTuning> tuning,
                        SoloActorControlFields control_fields,
                        const SoloActorController& controller, bool present);

    std::unique_ptr<Impl> impl_;
    std::shared_ptr<SoloActorSimulation*> delivery_cell_;
    std::shared_ptr<TimedEventReceiver> timed_event_receiver_;
};

}  // namespace tovik
