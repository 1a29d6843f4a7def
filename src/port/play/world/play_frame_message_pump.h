#pragma once
// The play session's message pump: what the actor world's staged step runs
// between the actors' own logic and the delivery of their queued messages.
// In this order: the sound frame with the world messages, the world objects
// and effects, the pad gates, the start of the combat frame, the closing of
// partner level tasks, every partner's step inside that partner's context,
// the command line's test moves, the morph hosts, and last the actor
// world's advance, called exactly once. The pump owns nothing: every frame
// the main program builds a context of references to the level's objects;
// what a level lacks is an empty hook or a null pointer.
//
// Error texts (std::runtime_error; the frame never reaches `advance`):
//   "0024c068: 00131470(G, 0) with the HUD's +6a8 set but no GUI host"
//   "--move-to-node: actor <a> is not an active NPC"
//   "--move-to-node: no node <id>"

#include <array>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "coop_box_trip.h"
#include "coop_combat_state.h"
#include "coop_command_rules.h"
#include "coop_follow.h"
#include "coop_partner_context.h"
#include "coop_partner_step.h"
#include "coop_rule_runner.h"
#include "game_sound_manager.h"
#include "npc_node_graph.h"
#include "pad_control.h"
#include "solo_actor_frame.h"

namespace tovik {
class ActorWorld;
class FrameTimer;
class NpcAiController;
struct ActorMessagePump;
}  // namespace tovik

namespace tovik::play {

// A --move-to-node or --teleport-to-node request.
struct CoopTestMove {
    std::uint32_t frame = 0;
    std::uint64_t actor = 0;
    std::uint32_t node_id = 0;
    bool teleport = false;
};

// The pad as the gates see it: the gate inputs gathered from the GUI host
// or the overlay, the pad values of this frame (both sticks at 14..17,
// Triangle at 9) and the player's level-end state.
struct PlayPadGateFrame {
    PadGateInput gate;
    std::array<float, 18> values{};
};

// A mission objective as the level-task closing reads it.
struct CoopObjectiveView {
    bool ended = false;
    std::string name;
};

struct PlayFramePumpContext {
    // Frame basics.
    std::uint32_t frame = 0;
    float frame_time = 0;
    float session_time = 0;
    FrameTimer* profile = nullptr;
    std::ostream* out = &std::cout;
    ActorWorld* world = nullptr;

    // Sound and world messages: the sound frame (when an audio output
    // exists) hands its message snapshot to `deliver_world_messages`, which
    // pumps the path world and routes everything, the actors' messages too.
    bool audio_output = false;
    std::function<void(float frame_time, const GameSoundManager::PumpCallback& deliver)> sound_frame;
    std::function<void(ActorMessagePump& actors, const GameSoundManager::MessagePump* sound)>
        deliver_world_messages;

    // The level's world objects, effects, NI events and lights, stepped in
    // their fixed order (play_world_steps.h).
    std::function<void()> world_steps;

    // Pad gates: the frame's gate inputs (empty: the level has no gated
    // pad), the GUI host's world fader (empty: no GUI host) and the write of
    // the gated values into the player's frame input.
    std::function<PlayPadGateFrame()> pad_gate_frame;
    std::function<void(std::int32_t)> world_fader;
    std::function<void(const std::array<float, 18>& values, const std::array<std::uint8_t, 3>& gates)>
        write_player_pad;
    std::int32_t* pad_gate_state = nullptr;  // the last logged gate state
    bool* triangle_held = nullptr;

    // The combat frame's start (empty: no combat session).
    std::function<void()> combat_frame_start;

    // Co-op: the partners' number (0 without partners), their context and
    // step states (the session keeps one per partner and the context swaps
    // the current partner's in), their roles (the level-tasks role is 0),
    // the level's rules, the objectives and the partner step itself (the
    // partner logic that runs inside the partner's context). Before each
    // partner's step the pump fills `follow`'s spacing from the partners
    // before it, where `partner_position` says they stand.
    std::uint32_t partners = 0;
    CoopPartnerContext* partner_context = nullptr;
    CoopPartnerStepState* partner_state = nullptr;  // the live copy
    CoopFollowSettings* follow = nullptr;
    const NpcNodeGraph* graph = nullptr;
    const std::vector<CoopCommandRule>* rules = nullptr;
    std::function<std::uint8_t(std::uint32_t partner)> partner_role;
    std::function<std::optional<CoopObjectiveView>(std::uint32_t objective)> objective;
    std::function<std::optional<CoopPoint>(std::uint32_t partner)> partner_position;
    std::function<void(std::uint32_t partner)> partner_step;
    // The partner that runs the co-op box driver this frame, or none.
    std::optional<std::uint32_t>* box_driver = nullptr;

    // Command-line test moves and the NPC registry's active controllers.
    const std::vector<CoopTestMove>* test_moves = nullptr;
    std::function<NpcAiController*(std::uint64_t actor)> active_npc;

    // Morph hosts of the player's and the NPCs' animations (combat levels).
    std::function<void()> install_morph_hosts;

    // The per-actor frame inputs, resized to the world, and the step's bump
    // pairs (actor slot, target slot), emptied.
    std::vector<SoloActorFrameInput>* inputs = nullptr;
    std::vector<std::pair<std::uint64_t, std::uint64_t>>* frame_pairs = nullptr;
};

void play_frame_message_pump(const PlayFramePumpContext& context, ActorMessagePump& actors,
                             const std::function<void()>& advance);

// ---- Pieces of the pump that stand alone ----

// Step 4: the gates, their line when the state changes, the Triangle-held
// flag and the write-back.
void run_play_pad_gates(const PlayFramePumpContext& context);

// Step 6: the level-task closing over the partners' roles and level tasks;
// answers each partner's level job number. `level_tasks[j]` is cleared
// when its objective is over (one line each).
std::vector<std::int32_t> coop_close_level_tasks(
    const std::vector<std::uint8_t>& roles, std::vector<std::uint32_t*>& level_tasks,
    const std::vector<CoopCommandRule>& rules,
    const std::function<std::optional<CoopObjectiveView>(std::uint32_t objective)>& objective,
    std::uint32_t frame, std::ostream& out);

// The session time in whole milliseconds; out of range: INT64_MIN.
std::int64_t play_session_clock_ms(double seconds);
// The analogue value of a pad button: 1.0 when its bit is set.
float play_pad_button_value(std::uint16_t buttons, std::uint16_t bit);
// A steering value as a stick value; a negative configuration value gives
// every non-zero steering at least 0.44921568.
float play_steering_stick_value(float configuration, float steering);

}  // namespace tovik::play
