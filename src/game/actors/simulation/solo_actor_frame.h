#pragma once
// The two records that cross between an actor and its world each step: what
// the pad, the camera and the network give the actor, and everything the
// actor produced in the step, which the play session, combat, sound, the HUD
// and the network binding read afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "actor_health.h"
#include "animation_float.h"
#include "object_action_records.h"
#include "pad_move_records.h"
#include "physical_frame.h"
#include "root_animation.h"

namespace tovik {

struct SoloActorFrameInput {
    PadMoveInput pad_move;
    std::uint8_t has_pad = 0;
    float use_value = 0.0f;
    float confirm_value = 0.0f;
    float roll_value = 0.0f;
    std::array<float, 2> trigger_values{};
    float aim_motion = 0.0f;
    std::uint8_t has_aim_motion = 0;
    std::array<Float4, 2> camera_rows{};
    std::uint8_t has_camera_rows = 0;
    float aim_scale = 0.0f;
    std::uint8_t has_aim_scale = 0;
    float aim_distance = 0.0f;
    std::uint8_t has_aim_distance = 0;
    float field_of_view = 0.0f;
    std::uint8_t has_field_of_view = 0;
    float zoom_in = 0.0f;
    float zoom_out = 0.0f;
    std::array<float, 4> pickup_buttons{};
    std::uint8_t choose_menu = 0;
    float interact_value = 0.0f;
    std::array<std::uint8_t, 2> interact_flags{};
    std::array<float, 2> second_stick{};
    RootAccumulationSums root_frame{};  // moves a body without an animation model
    std::uint8_t has_root_frame = 0;
    std::uint8_t held = 0;  // the last-foot byte of an actor without a footstep component
};

// The members of an actor's frame record; SoloActorFrame adds its value
// operations.
struct SoloActorFrameRecord {
    // A link message delivered to the actor and what its receiver made of it.
    struct LinkMessageEvent {
        struct Effect {
            std::uint8_t handled = 0;
            std::uint8_t value = 0;
        };
        std::uint8_t enable = 0;
        std::int32_t value = 0;
        Effect effect;
    };

    struct PadRequest {
        PadMoveRequest request;
        std::uint8_t present = 0;
    };

    struct LedgeRequest {
        std::uint64_t value = 0;
        std::uint8_t present = 0;
        std::array<std::uint8_t, 3> bytes{};
        std::uint32_t word = 0;
    };

    struct LookTarget {
        std::uint64_t value = 0;
        std::uint32_t word = static_cast<std::uint32_t>(-1);
        std::uint32_t second_word = 0;
        std::uint8_t present = 0;
        std::uint32_t trailing = 0;
    };

    struct FallTrace {
        std::array<Float4, 3> vectors{};
        std::uint32_t word = 0;
        std::uint8_t present = 0;
    };

    struct DeathOutput {
        std::array<std::uint32_t, 4> words{};
        std::vector<std::string> motions;
    };

    // An AI notification delivered to the actor: its message type, its
    // value (a DamageMsg's damage), its word (the low byte a DamageMsg's
    // location) and byte (a DamageMsg's type), and whether a receiver took it.
    struct AiNotificationNote {
        std::uint32_t key = 0;
        std::int32_t argument = -1;
        std::uint16_t word = 0;
        std::uint8_t byte = 0;
        std::uint8_t handled = 0;
    };

    // A type-3 box's GOBJTriggerEventMsg delivered to the actor: the box's
    // number, the trigger's action word and whether a script took it.
    struct TriggerEventNote {
        std::int32_t box = 0;
        std::int32_t action = 0;
        std::uint8_t handled = 0;
    };

    struct CheckpointLabel {
        std::string text;
        std::array<std::uint8_t, 16> bytes{};
    };

    struct Teleport {
        Float4 offset{};
    };

    // A sound the actor made that others may sense: its class and how far
    // it carries.
    struct SenseReport {
        std::uint8_t sense_class = 0;
        float strength = 0.0f;
    };

    // An effect the actor asks the play session for; kind 13 is a pad
    // vibration (port, flag, two motor values, then its time).
    struct EffectRequest {
        std::uint32_t kind = 0;
        std::array<std::uint32_t, 4> words{};
        float time = 0.0f;
    };

    ActorPhysicalFrameResult physical{};
    std::array<std::uint32_t, 2> animation_event_counts{};
    std::vector<std::array<std::uint8_t, 32>> animation_events;
    std::array<Float4, 4> vectors{};
    std::uint64_t vectors_word = 0;
    PadRequest pad_request;
    std::uint8_t quick_turn = 0;
    std::string quick_turn_motion;
    std::uint32_t root_word = 0;
    std::vector<std::int32_t> delivered_actions;
    std::uint8_t edges_detected = 0;
    std::uint32_t edge_request_count = 0;
    LedgeRequest ledge_request;
    std::vector<std::string> notes;
    // Named roots a button's motion asked for that the motion set lacks; the
    // motion was left out (the play session says so).
    std::vector<std::string> missing_motions;
    std::vector<std::string> carry_actions;
    std::uint32_t root_publication_word = 0;
    std::uint32_t selector = 0;
    std::vector<std::string> sound_requests;
    std::uint32_t footstep_count = 0;  // loud footfalls of the footstep pass
    std::uint32_t ledge_word = 0;
    std::vector<std::int32_t> pad_actions;
    std::vector<std::uint32_t> motion_events;
    std::vector<std::int32_t> note_codes;
    std::array<std::uint8_t, 4> landing_bytes{};
    std::array<std::uint32_t, 5> landing_words{};
    std::vector<std::int32_t> ladder_exits;
    std::uint8_t ladder_ran = 0;
    std::uint8_t ladder_host_byte = 0;
    std::uint8_t linked_body_ran = 0;
    std::vector<std::uint64_t> presence_events;
    std::vector<std::uint64_t> hotbox_messages;
    std::vector<TriggerEventNote> trigger_events;
    std::vector<std::uint64_t> triggers;
    std::vector<std::uint64_t> after_triggers;
    std::array<std::uint8_t, 16> contact{};
    std::vector<std::uint64_t> contact_list;
    std::vector<std::uint64_t> spare_lists_a;
    std::vector<std::uint64_t> spare_lists_b;
    std::optional<std::vector<std::uint8_t>> object_action;
    std::vector<std::uint64_t> object_action_list;
    std::uint64_t object_action_word = 0;
    std::uint8_t object_action_byte = 0;
    // The last object action result of the frame, and every motion the
    // frame's object actions installed.
    std::optional<ObjectActionResult> object_action_result;
    std::vector<std::string> object_action_motions;
    std::vector<std::string> host_notes;
    std::vector<std::uint64_t> world_stack_notes;  // (key << 1) | active
    std::vector<AiNotificationNote> ai_notifications;
    std::vector<LinkMessageEvent> link_events;
    std::vector<std::uint64_t> delivery_notes;
    std::uint32_t camera_request = 0;
    std::uint32_t camera_flags = 0;
    float field_of_view = 0.0f;
    std::uint8_t has_field_of_view = 0;
    std::uint8_t pickup_confirmed = 0;
    Float4 camera_step{};
    std::uint8_t has_camera_step = 0;
    LookTarget look_target;
    Float4 turn_vector{};
    Float4 aim_vector{};
    std::uint8_t has_aim_vector = 0;
    std::array<std::uint8_t, 16> hotbox_action{};
    std::array<std::uint8_t, 8> hotbox_action_tail{};
    FallTrace fall_trace;
    std::vector<ActorDamageEvent> damage_events;
    std::uint8_t damage_byte = 0;
    std::array<std::uint8_t, 4> death_code{};
    std::uint32_t death_code_word = 0;
    std::vector<std::int32_t> hit_turns;
    std::optional<DeathOutput> death_output;
    std::optional<std::int32_t> death_action_code;  // the code of the step's death action
    std::uint8_t dead_state = 0;                    // the actor entered its dead state
    std::vector<std::uint64_t> death_list;
    std::uint32_t death_word = 0;
    std::vector<std::string> death_sounds;
    // Motion effect, fader alpha, mode request, respawn notice, checkpoint stored.
    std::array<std::uint8_t, 5> notice_bytes{};
    std::optional<CheckpointLabel> checkpoint_label;
    std::array<std::uint8_t, 2> revive_bytes{};
    std::vector<std::uint64_t> revive_notices;  // (message position << 1) | NPC query took it
    std::vector<std::int32_t> out_of_ammo;
    std::vector<std::int32_t> weapon_visibility;
    std::uint8_t marked = 0;
    std::array<std::uint8_t, 5> timed_state_bytes{};
    std::uint32_t respawn_word = 0;
    std::vector<Teleport> teleports;
    // The secondary-component bytes of the death host and the codes the
    // revive notes.
    std::vector<std::uint8_t> secondary_components;
    std::vector<std::int32_t> revive_codes;
    // What the play session turns into sense events, pad vibration and a
    // reset of the player's pad records after the step, and the component
    // codes its --move-to-node diagnostic prints beside the delivered actions.
    std::vector<SenseReport> sense_reports;
    std::vector<EffectRequest> effect_requests;
    std::uint8_t pad_reset = 0;
    std::vector<std::int32_t> component_codes;
};

struct SoloActorFrame : SoloActorFrameRecord {
    SoloActorFrame() = default;
    SoloActorFrame(const SoloActorFrame&) = default;
    SoloActorFrame(SoloActorFrame&&) noexcept = default;
    SoloActorFrame& operator=(const SoloActorFrame&) = default;
    // Moving a record onto itself leaves it as it was.
    SoloActorFrame& operator=(SoloActorFrame&& other) noexcept {
        if (this != &other) SoloActorFrameRecord::operator=(std::move(other));
        return *this;
    }
};

}  // namespace tovik
