#pragma once
// The private state of one actor: everything the translated actor routines
// keep for one actor, as native records. The records of the actor actions and
// physics routines (root attachments, heading stack, receiver state, physical
// frame state, health, world stack) are embedded as those routines define
// them, so the routines work on them in place.
//
// Only the actor simulation's own sources include this header.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_animation_snapshot.h"
#include "actor_animation_tuning.h"
#include "actor_checkpoint.h"
#include "actor_death.h"
#include "actor_fader.h"
#include "actor_health.h"
#include "actor_level_end.h"
#include "actor_navigation.h"
#include "actor_root_attachments.h"
#include "actor_world_stack.h"
#include "air_state.h"
#include "body_carry.h"
#include "choke_and_stun.h"
#include "collision_candidates.h"
#include "edge_requests.h"
#include "hang_actions.h"
#include "hang_view.h"
#include "heading_stack.h"
#include "hotbox_registry.h"
#include "ladder_body.h"
#include "ladder_exits.h"
#include "ledge_actions.h"
#include "ledge_motion.h"
#include "object_action_records.h"
#include "pad_move_records.h"
#include "physical_frame.h"
#include "physical_state.h"
#include "player_buttons.h"
#include "quick_actions.h"
#include "secondary_states.h"
#include "solo_actor_simulation.h"
#include "solo_collision_world.h"
#include "solo_movement_host.h"
#include "support_history.h"
#include "water_effects.h"
#include "water_support.h"

namespace tovik {

class SoloActorAnimation;
struct ActorAnimationStepHost;
struct ActorAnimationPatch;
struct ActorAnimationEvent;
struct ObjectActionHost;

// A 4x4 placement (row vectors, translation in the last row) as a start or
// teleport placement: its rotation and translation, and the heading its
// first two rows give.
struct TeleportPlacement {
    RootParentTransform placement;
    float yaw = 0.0f;
};
TeleportPlacement teleport_placement(const Matrix16& rows);

struct SoloActorSimulation::Impl {
    // A message queued to the actor, numbered from the process-wide message
    // sequence. The queue's delivery completes the record.
    // One record serves every kind; each kind fills a few fields and leaves
    // the others at their defaults.
    struct QueuedMessage {
        struct LocalHotboxEvent {
            std::uint64_t box = 0;
            std::uint8_t action = 0;
            std::uint32_t box_type = 0;
            std::uint8_t box_class = 0;  // 1 for box types 5 and 18, else 2
        };

        std::uint64_t sequence = 0;
        std::uint32_t stamp = 0;
        std::function<bool()> target_check;
        std::function<bool()> script_handler;
        std::function<void()> ignition_callback;
        std::function<bool(std::int32_t)> visibility_receiver;
        std::uint32_t kind = 0;  // 0 to 21
        std::uint32_t code = 0;
        std::uint64_t box_index = 0;
        std::uint8_t byte_argument = 0;
        std::uint32_t word_argument = 0;
        JumpZoneRecord jump_zone;
        Float4 vector{};
        LocalHotboxEvent local_event;
        std::optional<std::uint32_t> remote_occupant;
        HotboxTrigger trigger;
        std::array<float, 3> checkpoint_position{};
        float checkpoint_yaw = 0.0f;
        std::string checkpoint_name;
        ObjectAction object_action;
        std::optional<std::uint32_t> typed_key;
        ObjectActionResolver typed_resolver;
        std::function<std::uint64_t(std::uint32_t)> gobj_resolver;
        std::uint64_t target = 0;
        ActorAiNotification ai_notification;
        std::uint8_t flag_byte = 0;
        HotboxType3Trigger trigger_event;
    };

    // A root of this actor bound under a root of another actor.
    struct RootBinding {
        std::uint64_t holder = 0;
        std::uint32_t key = 0;
    };

    // A root of another actor bound under one of this actor's roots.
    struct RootChild {
        std::uint64_t child = 0;
        std::uint64_t root = 0;
        std::uint32_t key = 0;
    };

    struct PlacementRequest {
        std::uint8_t flag = 0;
        std::uint8_t arrived = 0;  // the navigation's answer
        Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
        float yaw = 0.0f;
        float minus_sin_yaw = 0.0f;
        float cos_yaw = 0.0f;
        std::array<std::uint8_t, 8> zero{};
        float value = 0.0f;
    };

    struct FloorOverride {
        RootParentTransform transform;
        std::uint8_t present = 0;
    };

    // The callbacks the play session, combat, the throws and the network
    // binding install; empty means absent.
    struct Receivers {
#define TOVIK_SOLO_ACTOR_RECEIVER(name, serves, ...) __VA_ARGS__ name;
#include "solo_actor_receivers.inl"
#undef TOVIK_SOLO_ACTOR_RECEIVER
        SoloActorBurningCallbacks burning;
    };

    explicit Impl(SoloActorSimulation& owner);

    // Motion effects of the animation model; their receiver is not built yet.
    void receive_motion_effect(const MotionEffect& effect, const MotionDeliveryView& view);

    // The movement state's start state: the body values seed it, and other
    // actors' movement routines then see the movement flag set.
    void reset_body();
    // The standard centroid weights for the skeleton's node count.
    void cache_node_weights();
    // The anchor value of root 0 ('flor'), 1 ('edge') or 2 ('ladd').
    float anchor_value(std::size_t root) const;
    // Other actors of the world by first handle; nothing outside a world.
    SoloActorSimulation* resolve(std::uint64_t handle) const;

    // ---- The host bundles of the physical frame ----
    // Fills the callback members; the last step of construction.
    void build_hosts();
    // Root index + 1 of "flor", "edge" or "ladd".
    std::uint64_t root_handle_of(const RootKey& key) const;
    // The key of a root handle the physical frame publishes.
    const RootKey& published_root_key(std::uint64_t root_handle) const;
    void check_geometry(std::uint64_t geometry) const;
    void handle_edge_requests(ActorEdgePresetState& preset);
    // The body point in the world: turned by the floor rotation (the carried
    // one while carried) about the working position.
    Float4 carried_point() const;
    // The first point of the index-th candidate's source triangle, re-read
    // from the collision world.
    std::array<float, 3> collision_point(std::uint64_t index) const;

    // ---- Per-frame body operations ----
    void publish_roots(const SoloActorFrameInput& input);
    // The box the frame gathers collision candidates in, from the edge slots,
    // the movement mode, the last step and the floor root.
    GatherBoundsInput gather_bounds_input();
    void follow_root_bindings();
    void refresh_bounds();
    void footstep_pass();
    // The sound and surface effect of a footfall (kind 1 or 2 names the foot).
    void landing_effect(std::uint8_t kind, bool loud);
    // A sound request to the sound receiver; dropped without one.
    void play_sound(std::int32_t id, std::string_view name, bool flag);
    // Schedules a delayed landing footfall (kind 0) or shimmy sound (kind 1)
    // through the timer host, drawing the delay from the world's random state.
    void timed_event(std::uint8_t kind);

    // ---- Active world objects ----
    ActorWorldStackHost world_stack_host();

    // ---- Mode requests ----
    // Sets or clears bits of the pad flag word and picks the next pad
    // selector; code 16 starts the respawn fade, 17 tells the selector
    // observer.
    void apply_mode_request(std::uint32_t code);
    // Sets or clears pad flag bits and takes the highest set selector bit
    // (11 down to 0, else -1) as the requested selector.
    void set_turn_flags(std::uint32_t bits, bool on);
    // Locally without an AI controller; through the controller (slot 20)
    // unless a player drives it or the controller is suppressed.
    void request_mode(std::uint32_t code);
    // The receiver state's priority action ("no priority action" when none).
    std::int32_t priority_action() const;

    // ---- Hanging and ledges ----
    // The four motion members of the hanging routines; needs the model.
    ActorHangMotionHost hang_host();
    // The working view of the physical state that one jump or hang routine
    // acts on, and its write-back when the actor is physical.
    ActorHangPhysicalView make_physical_view() const;
    // Writes back what a routine changed in `view` since it was `made`.
    void write_back_physical_view(const ActorHangPhysicalView& view,
                                  const ActorHangPhysicalView& made);
    // Catches a ledge in the air with an open physical view.
    void ledge_catch(ActorHangPhysicalView& view);
    // The ledge routine's catch: opens the actor's own physical view for the
    // call ("nested jump/hang physical views" while one is open) and writes
    // it back afterwards.
    void ledge_catch_in_own_view();
    // What a ledge catch reported: frame notes, the shimmy sounds and their
    // timed events.
    void report_ledge_catch(const LedgeCatchResult& result);
    // The landing of a hanging or falling actor.
    void land();
    // The jump straight up to grab the ledge at the grab transform.
    void hang_action(const RootParentTransform& grab);

    // ---- Body states ----
    SoloActorTeleportResult teleport(std::uint32_t mode, const ActorTeleportTarget& target);
    // Ends a ladder climb through the translated ladder cancel.
    void cancel_ladder();

    // ---- Motion effects and the animation receivers' host ----
    // What the receivers see of this actor for every effect.
    ActorReceiverView receiver_view() const;
    // The 31 callbacks that connect the receivers to this actor.
    ActorAnimationReceiverHost receiver_host();
    // Inventory receiver view: the actor's keys and a copy of its inventory
    // receiver data (the holster and the inventory restore).
    ActorReceiverView inventory_view() const;

    // ---- Damage and death ----
    ActorDamageResult damage(const ActorDamageInput& input,
                             const std::optional<std::array<float, 4>>& source_position,
                             const std::optional<SoloFireSetter>& burning_source);
    ActorDamageHost damage_host(const ActorDamageInput& input,
                                const std::optional<std::array<float, 4>>& source_position,
                                const std::optional<SoloFireSetter>& burning_source);
    // The 18 callbacks of the translated death routine; needs the model.
    ActorDeathHost death_host();
    void death_action(std::int32_t code);
    std::int32_t hit_direction(const std::array<float, 4>& source, std::int32_t argument);
    // The dead pose: code 146 delivered to the actor itself.
    void dead_state_effect();
    void dead_landing(bool flag);
    // The victim view from the AI controller; (1, 0, 0) without one or while
    // it is suppressed.
    ActorControllerView own_controller_view() const;
    bool player_driven() const;
    // The damage events' queued notifications and death codes.
    void queue_ai_notification(std::uint32_t key, const ActorDamageEvent& event);

    // ---- Stuns, takedowns, burning and revive ----
    void extinguish();
    void revive();
    // A respawn notice: a living player gets the dead state (it revives
    // through its own respawn poll), anyone else is revived.
    void deliver_respawn_notice(std::uint32_t stamp);

    // ---- Body carrying ----
    ActorBodyCarryHost carry_host(std::uint64_t other);
    void leave_carry();
    // Kind 13: picks up the target's body (a GOBJ key goes through the
    // resolver first); actions 44 and 45 lay the carried body down or toss it.
    void deliver_carry_pickup(std::uint64_t target, std::uint8_t code,
                              const std::function<std::uint64_t(std::uint32_t)>& resolver,
                              std::optional<std::uint32_t> gobj_key);
    void deliver_carry_action(std::int32_t code);
    // The carried body while it still resolves to an actor of the world.
    Impl* carried_actor();
    void holster();
    void inventory_restore();
    void body_moved(std::uint64_t body, bool moved);

    // ---- Air state, rolls and controller messages ----
    void update_air_state(float elapsed);
    ActorAirStateHost air_state_host(ActorHangPhysicalView& view);
    void queue_controller_message(std::uint32_t code);
    // A roll through the translated roll routine (basic action 8, the pad).
    void deliver_roll();
    // The movement byte the roll and the player's button view both read:
    // while it is set an actor in its weapon stance (bit 4 of the current
    // action word) neither rolls nor lets go of a use box. It is the body's
    // landing latch, set when the body meets its support after being free
    // and held while it still comes down, so a stance held on the floor
    // rolls and leaves use boxes as a person expects.
    std::uint8_t roll_latch() const { return movement_state.response.landing; }
    ActorRollHost roll_host();
    // The named root of a motion a button starts; unresolved (and listed in
    // the frame's missing motions) when the motion set lacks it.
    ActorMotionRegistration button_root(std::string_view name);
    // Slot 17 of the AI controller, else a controller message to the actor.
    void post_ai_event(std::int32_t code);

    // ---- Host bundles of the frame logic ----
    // ---- Frame logic ----
    // The per-frame update of the actor, run by the world's logic stage.
    void logic(const SoloActorFrameInput& input);
    // The pad-driven part of the update for a player with a pad input.
    void pad_frame(const SoloActorFrameInput& input);
    // The player buttons' host: the aim-view camera test reads `input`, and
    // fails without one (hotbox events arrive outside a pad frame).
    PlayerButtonHost player_button_host(const SoloActorFrameInput* input);
    // Whether the relation target is this actor or another actor of the world.
    bool relation_resolves() const;
    // The interact box of the priority action, when the hotboxes hold one.
    std::optional<PadInteractBox> interact_box() const;
    // The animation step's host; `self` is the host the ladder body hands
    // back to the animation values and must outlive the ladder's call.
    ActorAnimationStepHost animation_step_host(const ActorAnimationStepHost* self);
    void apply_animation_patch(const ActorAnimationPatch& patch);
    void animation_event(const ActorAnimationEvent& event);
    ActorChokeState choke_state;
    PadCombatHooks pad_combat_hooks;
    PadLockRecord pad_lock;
    PadCombatFields pad_combat_fields(std::array<std::uint8_t, 2> aim_distance);
    // Raised by an animation patch.
    std::uint8_t animation_latch = 0;
    // The heading routine's view of the actor and its commands.
    ActorHeadingHost heading_host();
    ActorHeadingSnapshot heading_snapshot() const;
    void heading_command(const ActorHeadingCommand& command);
    // The model's motion members for the choke and the quick turn.
    ActorChokeHost choke_host();
    ActorQuickTurnHost quick_turn_host();

    // ---- Ladders ----
    // The ladder body's eleven members over the frame's animation host (none
    // outside a frame), which must outlive the returned host.
    ActorLadderBodyHost ladder_body_host(const ActorAnimationStepHost* animation_host);
    // The animation host's ladder member: one frame of the translated ladder
    // body with the ladder fields of the actor.
    void run_ladder_body(const ActorAnimationStepHost* animation_host, float value);
    ActorLadderPhysicalView ladder_view();
    void request_ladder_exit(std::int32_t exit);
    ActorLadderExitRequestHost ladder_exit_request_host();
    ActorLadderExitHost ladder_exit_host();
    void deliver_ladder_exit(const ActorLadderExitMessage& message);
    void dismount_ladder();
    void ladder_sound();
    // Places root 0 ('flor'), 1 ('edge') or 2 ('ladd') at the transform with
    // a reset, and the model's anchor of that root when it has one.
    void place_root(std::size_t root, const RootParentTransform& transform);
    // ---- Ledges ----
    void deliver_ledge_action(const ActorLedgeActionMessage& message);
    ActorLedgeActionHost ledge_action_host();
    // The owner placement of a geometry's transform, none without one.
    std::optional<RootParentTransform> geometry_placement(std::uint64_t geometry) const;

    // ---- The message queue ----
    // Numbers the message from the process-wide sequence and appends it.
    void enqueue(QueuedMessage&& message);
    // The message stage: the queue becomes the snapshot that the merged
    // delivery works on.
    void take_snapshot();
    void deliver_queued_message(const QueuedMessage& message, std::uint64_t message_position,
                                const std::shared_ptr<SoloActorSimulation*>& cell,
                                bool from_snapshot);
    void deliver_basic_message(const QueuedMessage& message);
    // The death code's handling (queued kind 12 and its immediate forms).
    void deliver_death_code(std::uint32_t code);
    // What a hotbox message does once no gate took it.
    void deliver_hotbox_message(const QueuedMessage& message);
    void queue_basic_message(std::uint32_t code);
    // Queues the cancel (code 41) when the cancel test allows it.
    bool request_cancel(std::uint8_t first, std::uint32_t second);
    // A pad code through the translated pad routine (alternate: code 40 only).
    void deliver_pad_action(std::uint32_t code, bool alternate);
    bool authority() const { return network_game == 0 || network_host != 0; }

    // ---- Hotboxes ----
    void presence_pass();
    bool contact_pass();
    void deliver_actor_hotbox(const HotboxActorEvent& event);
    void deliver_link_message(bool enable, std::int32_t value);
    bool receive_ai_notification(const ActorAiNotification& notification);

    // ---- Root bindings and relations ----
    // This actor for its own handle, else the world's answer (null when the
    // handle does not resolve).
    Impl* find_actor(std::uint64_t other);
    Impl& resolve_body(std::uint64_t handle);
    std::uint64_t root_index(std::uint32_t key) const;
    // The key of this actor's floor, edge or ladder root by index.
    std::uint32_t carried_root_key(std::uint64_t root) const;
    void bind_root(std::uint64_t root, Impl& holder, std::uint32_t key, bool reset);
    void unbind_root(std::uint64_t root);
    void detach_children(std::uint32_t key);
    void bind_related(std::uint32_t key);
    void set_relation(std::uint64_t body);
    void clear_relations();
    void release_child_roots();

    std::shared_ptr<SoloCollisionWorld> collision_world;
    CollisionCandidateBatch candidate_batch;
    std::uint64_t handle = 0x100000;
    std::uint64_t second_handle = 0x200000;
    SoloActorController controller;
    PlacementRequest placement_request;
    std::uint8_t controller_suppressed = 0;
    std::array<std::uint32_t, 3> held_item_words{};
    std::uint8_t heading_flag = 0;
    std::uint8_t enabled = 1;
    std::uint8_t present = 0;
    std::uint8_t retired = 0;
    std::uint8_t deactivated = 0;
    std::uint8_t center_from_model = 1;
    std::uint8_t has_backpack = 1;
    std::uint64_t own_random_state = 0;
    std::uint64_t* random_state = &own_random_state;
    std::uint32_t own_frame_counter = 0;
    std::uint32_t* frame_counter = &own_frame_counter;
    Float4 start_position{0.0f, 0.0f, 0.0f, 1.0f};
    float start_yaw_degrees = 0.0f;
    float body_scalar = 1.74f;
    std::int32_t body_mode = 3;
    std::uint8_t body_flag = 1;
    float step = 1.0f / 60.0f;
    std::vector<PopulationHotbox> hotbox_records;
    HotboxHostIds hotbox_side_tables;
    SoloActorPopulationParameters population_parameters;
    std::optional<std::uint8_t> health_flag;
    float start_value = 0.0f;
    SoloActorSpawnTransform spawn_transform;
    SoloActorAnimation* animation = nullptr;
    std::optional<ActorAnimationTuning> tuning;
    ActorRootAttachments roots;
    std::array<std::uint64_t, 3> root_indexes{};  // floor, edge, ladder
    std::array<float, 3> root_weights{1.0f, 0.0f, 0.0f};
    SoloActorControlFields control_fields;
    std::array<std::uint32_t, 3> action_words{};
    Float4 patch_vector{};
    std::uint8_t patch_byte = 0;
    std::array<std::uint32_t, 2> patch_words{};
    ActorHeadingStack heading;
    FloorOverride floor_override;
    ActorAnimationReceiverState receiver_state;
    std::optional<std::uint8_t> receiver_pad_flag;  // reset by activation while engaged
    Float4 position{0.0f, 0.0f, 0.0f, 1.0f};
    Float4 carried_rotation{};
    Float4 carried_position{};
    std::uint8_t carried = 0;
    Float4 published_position{0.0f, 0.0f, 0.0f, 1.0f};
    std::uint8_t has_published_position = 0;
    std::uint8_t inside_frame = 0;
    std::uint8_t response_published = 0;
    std::vector<float> node_weights;
    std::array<float, 6> bounds{3.4028235e38f,  3.4028235e38f,  3.4028235e38f,
                                -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    Float4 body_point{0.0f, 0.0f, 0.0f, 1.0f};  // the body centre in the floor root's frame
    // The nodes and weights the bounds and body centre were last measured
    // from, and what they measured: a figure that holds its pose measures
    // the same box every frame.
    struct BoundsSource {
        bool valid = false;
        std::vector<Matrix16> nodes;
        std::vector<float> weights;
        std::array<float, 6> bounds{};
        Float4 body_point{};
    };
    BoundsSource bounds_source;
    Float4 center_offset{};                     // added to the centre's base point
    std::optional<Float4> center_override;      // the base point instead of node 0
    // Node 0 carried by a teleport until the model's next step poses the
    // skeleton where the roots now stand: the others' pushes read the
    // centre in between, and the skeleton's last pose is where the actor was.
    std::optional<Float4> teleported_node0;
    ActorPhysicalFrameState movement_state;
    // The motion priority that the hang, ladder and air routines lower and
    // raise is the physical state's requested mode pair itself, so the mode
    // the next physical frame takes follows them.
    ActorMotionPriorityRef motion_priority() {
        return {movement_state.requested_mode, movement_state.requested_mode_bits};
    }
    // Set while a jump or hang routine has a physical view open.
    bool physical_view = false;
    // The jump and fall record: its air time, fall start height and fall
    // distance are the fall timer that a teleport resets.
    ActorJumpState jump;
    SoloMovementHost movement_host;
    ActorMovementWorldHost* world_movement_host = nullptr;
    ActorPhysicalFrameHost response_host;  // filled when the actor's hosts are built
    std::unique_ptr<WaterEffectSet> own_water_effects;
    SoloWaterActors water_actors_view;
    SoloWaterSink water_sink_view;
    WaterEffectSet* water_effects = nullptr;
    WaterEffectActorHost* water_actors = nullptr;
    WaterEffectSink* water_sink = nullptr;
    WaterSupportHost water_support_host;
    WaterEffectSet* link_water_effects = nullptr;  // the world's, when it has water
    std::uint32_t water_support_count = 0;         // water-support calls that acted
    std::uint8_t edge_request_byte = 0;
    float footstep_phase = 0.0f;
    float shimmy_phase = 0.0f;
    std::uint8_t support_row = 0;
    SoloActorSurfaceServices surface_services;
    SoloCollisionWorld::ExpandScratch expand_scratch;
    // Pad state.
    PadMoveState pad_move_state;
    std::array<float, 2> previous_stick{};
    PlayerButtonState button_state;
    std::uint32_t movement_flags = 0;
    std::int32_t requested_selector = 0;
    std::uint32_t pad_flag_word = 0;
    std::int32_t pad_selector = 0;
    std::int32_t previous_selector = 0;
    Float4 aim_offset{};
    std::uint8_t aim_invert = 0;
    std::uint8_t aim_stick_flags = 0;
    std::array<std::uint8_t, 4> button_held{};
    std::uint8_t interact_nonzero = 0;
    std::uint8_t button_byte = 0;  // set by the player buttons on entering and leaving the aim view
    std::int32_t heading_entry = -1;  // the pad's own heading stack entry, -1 for none
    std::array<std::uint8_t, 2> pad_bytes{};
    Float4 remote_plane{};
    std::uint8_t action_6_request = 0;
    std::map<std::uint64_t, ActorSupportHistoryComponent> support_records;  // by geometry handle
    std::array<ActorSupportHistoryRoot, 3> support_roots{};
    SoloActorFrame* current_frame = nullptr;
    std::uint8_t in_step = 0;
    std::vector<QueuedMessage> message_queue;
    std::vector<QueuedMessage> delivery_snapshot;
    std::uint8_t movement_host_flag = 0;
    std::array<std::uint8_t, 3> script_flags{};  // flag 2, 1, 0
    std::function<void(std::uint8_t kind, std::uint8_t value)> state_report;
    std::function<void(std::string_view line)> log_sink;
    // One line to the log sink, or to standard output without one.
    void log_line(std::string_view line) const;
    HotboxRegistry hotboxes;
    Receivers receivers;
    std::uint8_t network_game = 0;
    std::uint8_t network_host = 0;
    std::uint8_t last_foot = 0;
    std::uint8_t has_footstep_component = 0;
    ActorHealth health;
    ActorCheckpoint checkpoint;
    ActorFader fader;
    ActorLevelEndState level_end_state;
    std::uint32_t respawn_stamp = 0;
    // The network's word on a remote-driven actor: the stamp of the newest
    // locomotion or ignition applied, and the last movement vector.
    std::uint32_t network_stamp = 0;
    std::uint8_t npc_record_state_byte = 0;
    SoloActorSimulation::LocomotionRecord locomotion;
    std::uint8_t net_byte_31b5 = 0;
    std::array<std::uint8_t, 2> paired_state_bytes{};
    std::optional<Float4> network_motion;
    std::optional<SoloActorSimulation::NetworkLocomotion> network_locomotion;
    ActorRespawnPoll respawn_poll;
    SoloActorSimulation* owner = nullptr;
    std::uint8_t detached = 0;
    // Relation state: the actor that holds this one and the actors it holds.
    std::uint64_t relation_holder = 0;
    std::uint8_t has_relation = 0;
    std::vector<std::uint64_t> related_actors;
    std::map<std::uint64_t, RootBinding> root_bindings;  // by own root index
    std::vector<RootChild> root_children;
    std::function<SoloActorSimulation*(std::uint64_t)> world_resolver;
    const ActorCombatHostCallbacks* combat_host = nullptr;
    // Components and single bytes that one caller each reads.
    ActorWorldStack world_stack;
    std::map<std::uint64_t, std::uint64_t> world_objects;
    std::array<std::uint8_t, 3> option_bytes{};
    std::uint8_t stun_immune = 0;  // +346a: a stun baton leaves the actor standing
    std::uint8_t gassed = 0;       // a gas cloud reached the actor
    std::uint8_t flag_346d = 0;    // +346d: a fire on the actor burns down fast
    std::uint8_t has_disguise = 0;
    std::uint8_t pickupable = 0;
    std::uint8_t flag_346c = 0;       // keeps the actor out of lock picks
    std::uint32_t player_deaths = 0;  // PlayerDeaths (00176540), never goes down
    float script_parameter = 0.0f;
    std::uint8_t multiplayer_flag = 0;
    std::uint8_t ladder_lock = 0;
    std::uint8_t activation_byte = 0;
    std::uint8_t body_toss = 0;
    std::vector<std::uint64_t> active_hotboxes;
    std::vector<std::uint64_t> pending_box_releases;
    HotboxOccupancy hotbox_occupancy;
    // What the animation model's motion-effect receiver reaches; the model is
    // borrowed and may outlive this state, so its receiver holds only a weak
    // share and does nothing once the state is gone.
    std::shared_ptr<Impl*> motion_effect_target;
    std::uint8_t logic_flag = 0;
    std::uint8_t frame_mark_byte = 0;
    std::uint8_t pad_state_byte = 0;
    std::int32_t movement_word = 0;
    std::uint32_t event_word = 0;
    std::uint8_t network_word = 0;
    std::int32_t combat_word = 0;

    // ---- Hang, jump and cancel messages ----
    // Code 41: back to the retained motion over the motion transition.
    void deliver_cancel();
    // Code 17: the pull-up onto the ledge in the actor's own physical view.
    void deliver_pull_up();
    // Kind 17: the jump to grab (code 20) or a running jump (21, 22).
    void deliver_vector_message(std::uint32_t code, const Float4& vector);
    // Code 23: the running jump of the jump zone the record names.
    void deliver_hotbox_action(const JumpZoneRecord& record);
    // The fall away from a hang that the drop from a hang asks for.
    void run_drop_hang();
    // A remote body sunk below its network ground plane is lifted above it.
    void keep_above_plane();
    // The timing a cancel, roll or exit hands from one motion to the next.
    MotionTimingOverride motion_transition;
    // The ground plane keep_above_plane last acted on.
    Float4 applied_plane{};
    // The kind-7 message of a typed object action, checked.
    QueuedMessage make_typed_object_action(const TypedObjectAction& action,
                                           ObjectActionResolver resolver) const;
    // Actions 64 and 65: the flashbang hide and unhide of the secondary layer.
    void deliver_component_action(std::uint32_t code);
    // Bit 8: the secondary layer is hidden by a flashbang.
    std::uint32_t alternate_flags = 0;
    // The animation input snapshot of this frame.
    ActorAnimationSnapshot animation_input(float elapsed);
    // The tuned channel values of this frame handed to the animation model.
    void apply_animation_tuning(float elapsed);
    // A paired action's frame: the carry pose written to this actor's model
    // and to the linked body's, then the tuning of both.
    void apply_linked_channel(float elapsed);
    // Damage, death and revive.
    SoloActorDamageRules damage_rules;
    std::function<ControllerMessageTarget()> controller_message_target;
    std::uint8_t motion_mode = 3;   // the death routine's mode byte
    std::uint8_t body_at_rest = 0;  // set by the death, the dead landing and the revive
    std::uint8_t network_death = 0;
    std::uint8_t dead_landing_flag = 0;
    std::uint32_t request_word = 0;  // bits the NPC AI's landing step asks for
    std::uint32_t stealth_word_4 = 0;
    std::uint8_t hidden = 0;
    std::optional<SoloActorSimulation::AimNotice> aim_notice;
    std::array<std::int32_t, 12> death_motions{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::uint32_t, 4> death_placement{};
    std::uint32_t death_notices = 0;
    std::optional<MotionTiming> revive_timing;  // used once by the next revive
    std::uint8_t landing_byte = 0;
    float body_height = 1.74f;
    // The animation receivers' installed host and inventory data.
    ActorAnimationReceiverHost installed_receiver_host;
    std::optional<SoloActorInventoryReceiver> inventory_receiver;
    // Carrying.
    std::uint64_t carried_body = 0;
    std::uint8_t carrying = 0;
    std::array<std::uint32_t, 2> carry_state_words{};
    // The interact objects the actor has touched (their keys).
    std::vector<std::uint64_t> touched_objects;
    ActorActionHistory action_history;
    // The revive's protection run by the respawn timer.
    ActorRespawnTimer respawn_timer;
    std::uint8_t respawn_shown = 0;
    // Ladders and ledges.
    struct LedgeSupport {
        std::uint64_t geometry = 0;
        RootParentTransform parent;
        RootParentTransform owner_placement;
        std::uint8_t present = 0;
    };
    ActorLadderBodyFields ladder_fields;
    ActorLadderExitState ladder_exit;
    ActorLadderSpan ladder_span;
    Float4 ledge_vector{0.0f, 0.0f, 0.0f, 1.0f};
    std::array<LedgeSupport, 3> ledge_supports{};
    // ---- Edge detection and navigation ----
    // The edge step's detection over the actor's roots and collision world.
    void detect_edges(ActorEdgePresetState& state);
    // The navigation input as the actor fills it.
    ActorNavigationInput navigation_input();
    // The driver's host as the actor fills it.
    ActorNavigationHost navigation_host();
    // One frame of the navigation driver with the actor's tuning.
    void navigation_body();
    NavigationTuning navigation_tuning;
    // ---- Level end and checkpoints ----
    // The level-end routine with the installed services.
    std::array<std::uint8_t, 2> run_level_end(std::uint8_t kind);
    // Refuses hit points the checkpoint's whole-number field cannot hold.
    void store_checkpoint(const std::array<float, 3>& node, float yaw, std::string name);
    std::optional<SoloActorLevelEndServices> level_end_services;
    std::uint8_t level_end_arrived = 0;
    float peak = 0.0f;
    // ---- The staged step ----
    // One snapshot message to the slot's actor now; a rebuilt actor skips
    // the kinds that stay with the state they were queued to.
    static void deliver_snapshot_message(SoloActorSimulation& actor, const Impl* snapshot_state,
                                         const QueuedMessage& message, std::uint64_t position,
                                         const std::shared_ptr<SoloActorSimulation*>& cell);
    // Ticks the respawn timer by the step and records its outcome.
    void respawn_step();
    // The input stage: the respawn step, then the respawn poll, whose firing
    // queues a respawn notice.
    void respawn_input_stage();
    // ---- Interact-object actions ----
    // A kind-7 message: the typed key resolved at delivery, then the action.
    void deliver_pending_object_action(const QueuedMessage& message);
    // Runs the generic action, the buddy climb or its cancel and keeps the
    // result in the frame.
    void deliver_object_action(const ObjectAction& action);
    // The handle receiver hears of it; codes 13 and 15 trigger the object.
    void deliver_object_notice(std::uint64_t key, std::int32_t code);
    // Notes the notice in the frame, then delivers it.
    void notify_object(std::uint64_t key, std::int32_t code);
    // The frame's object-notice list holds each notice as its key, then its code.
    void note_object_notice(std::uint64_t key, std::int32_t code);
    // Notes the notice and queues it (kind 8) for the next delivery.
    void queue_object_notice(std::uint64_t key, std::int32_t code);
    ObjectActionHost object_action_host();
    ObjectActionActorState object_action_state;
};

}  // namespace tovik
