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
#include <vector>

#include "actor_animation_receivers.h"
#include "actor_animation_tuning.h"
#include "actor_checkpoint.h"
#include "actor_fader.h"
#include "actor_health.h"
#include "actor_level_end.h"
#include "actor_root_attachments.h"
#include "actor_world_stack.h"
#include "collision_candidates.h"
#include "heading_stack.h"
#include "hotbox_registry.h"
#include "pad_move_records.h"
#include "secondary_states.h"
#include "physical_frame.h"
#include "physical_state.h"
#include "player_buttons.h"
#include "solo_actor_simulation.h"
#include "solo_movement_host.h"
#include "support_history.h"
#include "water_effects.h"
#include "water_support.h"

namespace tovik {

class SoloActorAnimation;

struct SoloActorSimulation::Impl {
    // A message queued to the actor, numbered from the process-wide message
    // sequence. The queue's delivery completes the record.
    struct QueuedMessage {
        std::uint64_t sequence = 0;
        std::uint8_t kind = 0;  // 0 to 21
    };

    struct PlacementRequest {
        std::uint8_t flag = 0;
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
        std::function<std::uint8_t()> activation_hook;
        std::function<void()> deactivation_hook;
        std::function<void()> activation_callback;
        std::function<void(bool)> presence_observer;
        std::function<bool()> script_query;
        std::function<bool(const HotboxActorEvent&)> hotbox_event_receiver;
        std::function<void(const HotboxActorEvent&)> hotbox_event_observer;
        std::function<void(std::uint32_t, const HotboxActorEvent&)> remote_actor_sink;
        std::function<bool()> checkpoint_query;
        std::function<bool()> respawn_query;
        std::function<bool()> npc_query;
        std::function<bool(bool)> link_query;
        std::function<SoloActorFrame::LinkMessageEvent::Effect(bool, std::int32_t)>
            link_message_receiver;
        std::function<void(const HotboxLinkMessage&)> hotbox_link_sink;
        std::function<void(const HotboxEnvironmentAction&)> environment_controller;
        std::function<bool(const HotboxTrigger&)> hotbox_trigger_receiver;
        std::function<bool(const HotboxTrigger&)> trigger_receiver;
        std::function<bool(std::uint32_t)> button_claim;
        std::function<void(std::uint32_t, PlayerButtonState&)> button_action;
        std::function<void(std::uint64_t, std::int32_t)> handle_receiver;
        std::function<bool(std::int32_t)> out_of_ammo_query;
        std::function<bool(std::int32_t)> weapon_visibility_query;
        std::function<bool(std::int32_t)> weapon_visibility_receiver;
        std::function<std::uint32_t()> frame_stamp_source;
        std::function<void(bool, std::uint8_t)> network_pad_notifier;
        std::function<void(bool, std::uint8_t)> network_burning_notifier;
        std::function<void(float)> combat_receiver;
        std::function<void(const ActorAnimationSoundRequest&, bool)> sound_receiver;
        std::function<void(Float4*)> choose_menu_update;
        std::function<void(float)> frame_end_hook;
        std::function<void(float)> early_frame_hook;
        std::function<void(float)> frame_hook_2;
        std::function<void(float)> frame_hook_4;
        std::function<void()> button_callback;
        std::function<void()> network_revive_callback;
        std::function<void()> respawn_callback;
        std::function<void(std::int32_t, std::string, Float4, bool)> effect_host;
        std::function<void(std::int32_t)> voice_host;
        std::function<void(std::int32_t, std::function<void()>)> timer_host;
        std::function<bool(const ActorDamageEvent&)> network_damage_receiver;
        std::function<void(std::int32_t)> event_callback;
        SoloActorBurningCallbacks burning;
        std::function<SecondaryModeInput()> secondary_mode_input;
        std::function<void(std::uint8_t)> secondary_mode_byte;
        std::function<std::pair<bool, std::uint8_t>()> pair_query;
    };

    explicit Impl(SoloActorSimulation& owner);

    // Motion effects of the animation model; their receiver is not built yet.
    void receive_motion_effect(const MotionEffect& effect, const MotionDeliveryView& view);

    // The movement state's start state: the body values seed it, and other
    // actors' movement routines then see the movement flag set.
    void reset_movement_state();
    // The standard centroid weights for the skeleton's node count.
    void cache_node_weights();
    // The anchor value of root 0 ('flor'), 1 ('edge') or 2 ('ladd').
    float anchor_value(std::size_t root) const;
    // Other actors of the world by first handle; nothing outside a world.
    SoloActorSimulation* resolve(std::uint64_t handle) const;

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
    Float4 center_offset{};                     // added to the centre's base point
    std::optional<Float4> center_override;      // the base point instead of node 0
    ActorPhysicalFrameState movement_state;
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
    std::uint8_t button_held = 0;
    std::uint8_t interact_nonzero = 0;
    std::array<std::uint8_t, 2> pad_bytes{};
    std::int32_t turn_flag_index = -1;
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
    SoloActorSimulation* owner = nullptr;
    std::uint8_t detached = 0;
    // Relation state: the actor that holds this one and the actors it holds.
    std::uint64_t relation_holder = 0;
    std::uint8_t has_relation = 0;
    std::vector<std::uint64_t> related_actors;
    std::function<SoloActorSimulation*(std::uint64_t)> world_resolver;
    const ActorCombatHostCallbacks* combat_host = nullptr;
    // Components and single bytes that one caller each reads.
    ActorWorldStack world_stack;
    std::map<std::uint64_t, std::uint64_t> world_objects;
    std::array<std::uint8_t, 3> option_bytes{};
    std::uint8_t has_disguise = 0;
    std::uint8_t pickupable = 0;
    float script_parameter = 0.0f;
    std::uint8_t multiplayer_flag = 0;
    std::uint8_t ladder_lock = 0;
    std::uint8_t activation_byte = 0;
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
};

}  // namespace tovik
