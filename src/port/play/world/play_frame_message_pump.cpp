/*
 * Runs one frame's work in a fixed order, from message delivery through pad gates and partner
 * steps to the actor world's advance. The context is passed by const reference, but its pointers
 * lead to live session state, so the steps share results through it: level tasks are closed and
 * jobs numbered before the partner steps that follow. Absent hooks mostly just skip their step. An
 * exception from any step leaves the rest of the frame, including the advance, undone.
 */
#include "play_frame_message_pump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "actor_world.h"
#include "coop_orders.h"
#include "frame_timer.h"
#include "npc_ai_controller.h"

namespace tovik::play {

namespace {

constexpr std::size_t kTriangleValue = 9;
// Both sticks lie in a row from here, two values each: indices 14 to 17.
constexpr std::size_t kFirstStickValue = 14;

// With a router installed, the actors' queue is handed to it whole; `sound` is null when the frame
// has no sound snapshot.
void deliver_world_messages(const PlayFramePumpContext& context, ActorMessagePump& actors,
                            const GameSoundManager::MessagePump* sound) {
    if (context.deliver_world_messages) {
        context.deliver_world_messages(actors, sound);
    } else if (actors.next_sequence()) {
        // No router in this level: the actors' own messages still go out.
        actors.deliver_through(UINT64_MAX);
    }
}

// Step 7.1: partner n keeps its distance from partners 0 .. n-1, where
// they stand and where they are heading; the first partner keeps none.
void refresh_follow_others(const PlayFramePumpContext& context, std::uint32_t n) {
    if (context.follow == nullptr) return;
    std::vector<CoopPoint>& others = context.follow->others;
    // Cleared before the early return, so the first partner doesn't inherit the list left by the
    // last partner of the previous frame.
    others.clear();
    if (n == 0 || context.partner_state == nullptr || context.partner_context == nullptr) return;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::optional<CoopPoint> at =
            context.partner_position ? context.partner_position(k) : std::nullopt;
        // Asked of the partner context by index, because the live state belongs to whichever
        // partner is currently swapped in.
        const CoopPartnerStepState& state =
            context.partner_context->partner_member(*context.partner_state, static_cast<int>(k));
        coop_add_follow_other(others, context.graph, at, state.follow.target_node, state.follow_point);
    }
}

void close_partner_level_tasks(const PlayFramePumpContext& context) {
    // Reset ahead of the early return, so a frame without partners leaves no driver from an
    // earlier frame.
    if (context.box_driver != nullptr) context.box_driver->reset();
    if (context.partners == 0 || context.partner_state == nullptr ||
        context.partner_context == nullptr)
        return;
    std::vector<std::uint8_t> roles;
    std::vector<std::uint32_t*> level_tasks;
    std::vector<CoopPartnerStepState*> states;
    for (std::uint32_t j = 0; j < context.partners; ++j) {
        CoopPartnerStepState& state =
            context.partner_context->partner_member(*context.partner_state, static_cast<int>(j));
        states.push_back(&state);
        level_tasks.push_back(&state.level_task);
        // Without a role hook a partner gets 0xff, which is not the level-tasks role 0, so it
        // receives no ordinal job number.
        roles.push_back(context.partner_role ? context.partner_role(j) : 0xff);
    }
    // Only the first level-tasks partner runs the co-op box driver.
    std::array<std::uint8_t, 3> first_three{0xff, 0xff, 0xff};
    // With fewer than three partners the remaining places keep 0xff; a fourth partner and later
    // ones are not considered for the box driver.
    std::copy_n(roles.begin(), std::min(roles.size(), first_three.size()), first_three.begin());
    if (context.box_driver != nullptr) {
        if (const std::optional<std::size_t> first = coop_first_tasks_partner(first_three))
            *context.box_driver = static_cast<std::uint32_t>(*first);
    }
    static const std::vector<CoopCommandRule> kNoRules;
    const std::vector<std::int32_t> jobs =
        coop_close_level_tasks(roles, level_tasks, context.rules ? *context.rules : kNoRules,
                               context.objective, context.frame, *context.out);
    // The closing returns one number per role, and the roles were gathered one per state, so the
    // indices match.
    for (std::size_t j = 0; j < states.size(); ++j) states[j]->level_job = jobs[j];
}

void run_test_moves(const PlayFramePumpContext& context) {
    if (context.test_moves == nullptr) return;
    for (const CoopTestMove& move : *context.test_moves) {
        // A move runs only on the frame it names, so it is neither repeated nor made up for later.
        if (move.frame != context.frame) continue;
        NpcAiController* controller = context.active_npc ? context.active_npc(move.actor) : nullptr;
        if (controller == nullptr) {
            throw std::runtime_error("--move-to-node: actor " + std::to_string(move.actor) +
                                     " is not an active NPC");
        }
        std::optional<std::int32_t> index;
        if (context.graph != nullptr) {
            // The command line gives a node's ID word, while the controller takes an index; the
            // first node with that word ends the search.
            for (std::int32_t i = 0; i < context.graph->node_count() && !index; ++i) {
                if (context.graph->nodes[static_cast<std::size_t>(i)].id_word == move.node_id) index = i;
            }
        }
        if (!index) throw std::runtime_error("--move-to-node: no node " + std::to_string(move.node_id));
        std::ostream& out = *context.out;
        if (move.teleport) {
            controller->script_teleport_to_node(context.world->actor(move.actor), *index);
            out << "--teleport-to-node (diagnostic) at frame " << context.frame << ": Teleport("
                << move.actor << ", " << move.node_id << ")\n";
        } else {
            const bool result = controller->script_move_to_node(*index);
            out << "--move-to-node (diagnostic) at frame " << context.frame << ": MoveToNode("
                << move.actor << ", " << move.node_id << " index " << *index << ") = " << result
                << "\n";
        }
    }
}

}  // namespace

// Needs `pad_gate_frame` to be set; the pump checks that before calling.
void run_play_pad_gates(const PlayFramePumpContext& context) {
    PlayPadGateFrame pad = context.pad_gate_frame();
    std::array<std::uint8_t, 3> gates{};
    apply_pad_gates(gates, pad.values, pad.gate);
    std::ostream& out = *context.out;
    // This gate acts at once through the world fader, and it is not part of the logged state
    // below.
    if (gates[2] != 0) {
        if (!context.world_fader) {
            throw std::runtime_error("0024c068: 00131470(G, 0) with the HUD's +6a8 set but no GUI host");
        }
        context.world_fader(0);
        out << "Triangle with the start menu open at frame " << context.frame
            << ": 002261c0 (objective manager +ac clear), 00131470(G, 0)\n";
    }
    // Packs two gates into a number for comparison: gate 0 alone gives 1, gate 1 alone 2, both 3.
    // A line is printed only when this differs from the last logged value, so a held state doesn't
    // fill the log.
    const std::int32_t state = (gates[1] != 0 ? 2 : 0) | (gates[0] != 0 ? 1 : 0);
    if (context.pad_gate_state != nullptr && state != *context.pad_gate_state) {
        out << "Pad gates at frame " << context.frame << ": "
            << (gates[0] != 0 ? "disabled (0x0024be28: input +0, 004ffc29, 00241ac0 or state 0x13)"
                              : "open");
        if (gates[1] != 0) out << ", HUD screen (0x0024bff0: +6a8 / +6a9 / +6aa)";
        const auto& v = pad.values;
        out << ", state 0x" << std::hex << static_cast<unsigned>(pad.gate.state) << std::dec
            << ", sticks (" << v[kFirstStickValue] << ", " << v[kFirstStickValue + 1] << ") ("
            << v[kFirstStickValue + 2] << ", " << v[kFirstStickValue + 3] << ")\n";
        *context.pad_gate_state = state;
    }
    if (context.write_player_pad) context.write_player_pad(pad.values, gates);
    if (context.triangle_held != nullptr) *context.triangle_held = pad.values[kTriangleValue] != 0.0f;
}

std::vector<std::int32_t> coop_close_level_tasks(
    const std::vector<std::uint8_t>& roles, std::vector<std::uint32_t*>& level_tasks,
    const std::vector<CoopCommandRule>& rules,
    const std::function<std::optional<CoopObjectiveView>(std::uint32_t objective)>& objective,
    std::uint32_t frame, std::ostream& out) {
    std::vector<std::int32_t> numbers(roles.size(), 0);
    std::int32_t ordinal = 0;
    for (std::size_t j = 0; j < roles.size(); ++j) {
        // Level-tasks partners are numbered from 1 in partner order, others stay 0: roles {0, 2,
        // 0} give {1, 0, 2}.
        if (roles[j] == 0) numbers[j] = ++ordinal;
    }
    // Pairs of task and number given out so far, so that partners sharing a task can be told
    // apart.
    std::vector<std::pair<std::uint32_t, std::int32_t>> served;
    for (std::size_t j = 0; j < level_tasks.size() && j < numbers.size(); ++j) {
        std::uint32_t& task = *level_tasks[j];
        // A partner without a level task keeps its number from the role pass.
        if (task == 0) continue;
        const std::optional<CoopObjectiveView> view = objective ? objective(task) : std::nullopt;
        if (view && !view->ended) {
            std::vector<std::int32_t> taken;
            // Only numbers given for the same task count as taken. If partners 0 and 1 both have
            // task 7, partner 1's lookup sees the number partner 0 received.
            for (const auto& [served_task, number] : served) {
                if (served_task == task) taken.push_back(number);
            }
            const std::int32_t next = coop_next_task_number(rules, task, taken);
            // An answer of 0 keeps the role-based number and records nothing as served.
            if (next != 0) {
                numbers[j] = next;
                served.emplace_back(task, next);
            }
            continue;
        }
        // `task` refers to the partner's own state, so the ID is copied before clearing for the
        // line below. An objective that can't be found is closed the same way as an ended one,
        // with an empty name.
        const std::uint32_t ended = task;
        task = 0;
        out << "Coop partner";
        // The first partner is printed without a number; index 1 prints as "Coop partner 2".
        if (j > 0) out << " " << j + 1;
        out << " (port-only) level task \"" << (view ? view->name : std::string()) << "\" (objective "
            << ended << ") over at frame " << frame << "\n";
    }
    return numbers;
}

void play_frame_message_pump(const PlayFramePumpContext& context, ActorMessagePump& actors,
                             const std::function<void()>& advance) {
    const auto started = std::chrono::steady_clock::now();
    if (context.audio_output && context.sound_frame) {
        // Delivery happens inside the sound frame's callback, because the sound message snapshot
        // is handed over there.
        context.sound_frame(context.frame_time, [&](const GameSoundManager::MessagePump& sound) {
            deliver_world_messages(context, actors, &sound);
        });
    } else {
        deliver_world_messages(context, actors, nullptr);
    }
    if (context.profile != nullptr) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        accumulate_phase_ms(*context.profile, 1, elapsed.count());
    }
    if (context.world_steps) context.world_steps();
    if (context.pad_gate_frame) run_play_pad_gates(context);
    if (context.combat_frame_start) context.combat_frame_start();
    close_partner_level_tasks(context);
    // Runs at least once: with no partners, the step hook is still called for index 0.
    for (std::uint32_t n = 0; n < std::max<std::uint32_t>(1, context.partners); ++n) {
        refresh_follow_others(context, n);
        const auto step = [&context, n] {
            if (context.partner_step) context.partner_step(n);
        };
        if (context.partner_context != nullptr) {
            // The spacing was filled before entering the partner's context; the step then runs
            // with that partner's state swapped in.
            coop_in_partner_context(*context.partner_context, static_cast<int>(n), step);
        } else {
            step();
        }
    }
    run_test_moves(context);
    if (context.install_morph_hosts) context.install_morph_hosts();
    // Done just before the advance so that there is one input slot for each actor now in the
    // world, including any added by the steps above.
    if (context.inputs != nullptr && context.world != nullptr) context.inputs->resize(context.world->size());
    if (context.frame_pairs != nullptr) context.frame_pairs->clear();
    advance();
}

std::int64_t play_session_clock_ms(double seconds) {
    // Floor rounds toward minus infinity, so -0.0005 seconds becomes -1 ms, not 0.
    const double ms = std::floor(seconds * 1000.0);
    // 2^63 as a double: the first value past the signed 64-bit range.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, which fails every comparison, also takes this
    // branch. The upper bound is exclusive because 2^63 itself doesn't fit; converting such a
    // value would be undefined.
    if (!(ms >= -kLimit && ms < kLimit)) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(ms);
}

float play_pad_button_value(std::uint16_t buttons, std::uint16_t bit) {
    return (buttons & bit) != 0 ? 1.0f : 0.0f;
}

float play_steering_stick_value(float configuration, float steering) {
    // Zero stays zero even with a negative configuration, so a centred stick isn't lifted to the
    // minimum.
    if (configuration >= 0.0f || steering == 0.0f) return std::clamp(steering, -1.0f, 1.0f);
    // Maps the magnitude onto the range from 0.44921568 to 1: steering -0.5 gives about 0.7246,
    // and the sign is put back below. The two constants add up to slightly more than 1, which the
    // minimum trims along with oversized input.
    const float magnitude = std::min(1.0f, std::fabs(steering) * 0.55078435f + 0.44921568f);
    return std::copysign(magnitude, steering);
}

}  // namespace tovik::play
