/*
 * Connects one actor's morph host to the combat session and to the shared counters, log and
 * resources. The prepare call loads the expression phase, hand flashes and grips into the host's
 * state and decides whether it animates. The report call later hands the phase back to the combat
 * session and records both hand phases, which the next prepare call picks up as its starting
 * point. For an actor index past the combat session's count, prepare just switches animation off
 * and report does nothing.
 */
#include "morph_host_callbacks.h"

#include <sstream>
#include <stdexcept>

#include "actor_world_random.h"
#include "gun_flash_hands.h"

namespace tovik {

namespace {

constexpr std::int32_t kFlashEvent = 8;

[[noreturn]] void fail(const std::string& text) {
    throw std::runtime_error(text);
}

std::string hand_text(const MorphHand& hand, int index) {
    std::ostringstream out;
    out << "; hand " << index << ' ' << static_cast<unsigned>(hand.shape_a) << '/'
        << static_cast<unsigned>(hand.shape_b) << " w " << hand.weight_a << '/' << hand.weight_b;
    return out.str();
}

}  // namespace

ActorMorphCallbacks::ActorMorphCallbacks(std::size_t actor, std::uint32_t shape_table,
                                         const MorphCallbackShared& shared)
    : actor_(actor), shape_table_(shape_table), shared_(shared) {}

// The limit belongs to the shared counters, not to one actor. Past it lines are dropped silently,
// but the event counters go on, so the summary still covers everything.
void ActorMorphCallbacks::detail(const std::string& line) {
    MorphReportCounters& counters = shared_.counters;
    if (counters.detail_lines >= kMorphDetailLines) return;
    ++counters.detail_lines;
    shared_.log << line;
}

void ActorMorphCallbacks::morph_host_prepare(MorphHostState& state, MorphHostInput& input,
                                             AnimatedCharacterResourceInput& resources) {
    MorphCombatHost& combat = shared_.combat;
    MorphReportCounters& counters = shared_.counters;
    // Cleared before the early return, so it is set only in a step that really draws a number
    // further down.
    input.random_present = false;
    if (actor_ >= combat.actor_count()) {
        input.animate = false;
        return;
    }
    const std::uint32_t frame = shared_.frame;
    // Draw mode 0 stops only the animation: the phase, flash and grip work below still runs, and
    // the step is counted in actor_steps too.
    input.animate = combat.draw_mode(actor_) != 0;
    if (!input.animate) ++counters.draw_mode_zero_steps;
    ++counters.actor_steps;

    // An index above 1 is tolerated as long as nothing has to look into a table; the two failures
    // below fire once something would.
    const bool known_table = shape_table_ <= 1;
    state.sequence_phase = combat.expression(actor_);
    if (input.animate && state.sequence_phase == 1) {
        ++counters.emo_shot_starts;
        // Falling back to set 0 merely keeps the index in range for the log line: with an unknown
        // table, phase 1 makes this same step fail further down.
        const CharacterMorphCurves& curves =
            shared_.resources.morph_sets[known_table ? shape_table_ : 0];
        std::ostringstream line;
        line << "Morph EMO_SHOT (0038b530) at frame " << frame << ": actor " << actor_ << " table "
             << shape_table_ << " shape " << static_cast<unsigned>(curves.sequence_shape) << '\n';
        detail(line.str());
    }

    if (shared_.weapons != nullptr) {
        // A hand that flashed in the last step keeps blending; this frame's
        // shots from the actor mark their hands again.
        std::array<std::uint8_t, 2> flash{};
        if (actor_ < counters.flash_records.size()) {
            for (int h = 0; h < 2; ++h) {
                // A record of -1 means that nothing was reported for this actor yet, and counts as
                // a hand at rest.
                const std::int16_t kept = counters.flash_records[actor_][h];
                flash[h] = kept < 0 ? 0 : static_cast<std::uint8_t>(kept);
            }
        }
        for (const CombatFrameEvent& event : combat.frame_events()) {
            if (event.actor != actor_ || event.active == 0 || event.kind != kFlashEvent) continue;
            // A new shot restarts a counter that is still running: a hand at 5 goes back to 1.
            mods::mark_flash_hand(flash, event.hand);
        }
        state.hands[0].phase = flash[0];
        state.hands[1].phase = flash[1];

        const AttachedModels models = combat.attached_models(actor_);
        GripRequest grips;
        for (std::uint32_t hand = 0; hand < 2; ++hand) {
            const std::uint32_t handle = models[hand];
            if (handle == 0) continue;
            const GunGripBytes bytes = shared_.weapons->grip_bytes(handle);
            // Hand 0 needs two grip bytes, since its second one becomes the support key; hand 1
            // needs only the first.
            if (!bytes.grip || (hand == 0 && !bytes.second_grip)) {
                fail("0038c5e0: hand " + std::to_string(hand) + " model " + std::to_string(handle) +
                     " without +40d / +40e");
            }
            if (hand == 0) {
                grips.hand0_key = *bytes.grip;
                grips.support_key = *bytes.second_grip;
                grips.hand0_enabled = 1;
            } else {
                grips.hand1_key = *bytes.grip;
                grips.unused = 0;
                grips.hand1_enabled = 1;
            }
        }
        if (!known_table && (grips.hand0_enabled != 0 || grips.hand1_enabled != 0)) {
            fail("0038c5e0: actor " + std::to_string(actor_) + " with shape table +2c0c " +
                 std::to_string(shape_table_) +
                 " reads past the grip tables 00571510 (not hosted)");
        }
        // Grips are set again only when the pair of handles changes. An unknown table gets here
        // only with both hands empty, as the check above has thrown otherwise.
        if (models != last_models_) {
            if (known_table) {
                state.set_grips(shared_.resources.grip_maps[shape_table_], grips);
                ++counters.grip_refreshes;
                std::ostringstream line;
                line << "Morph grips (0038c5e0) at frame " << frame << ": actor " << actor_
                     << " items " << models[0] << " / " << models[1] << hand_text(state.hands[0], 0)
                     << hand_text(state.hands[1], 1) << '\n';
                detail(line.str());
            }
            last_models_ = models;
        }
        // The map and the request are handed over in each step, not just when the models change.
        if (known_table) {
            resources.grip_map = shared_.resources.grip_maps[shape_table_];
            resources.grip_map_present = true;
        }
        resources.grip_request = grips;
    }

    // With an unknown table an animated actor passes only while no shape is needed, that is at
    // phase 0 with a negative periodic counter.
    if (!known_table && input.animate &&
        (state.sequence_phase != 0 || state.periodic_counter >= 0)) {
        fail("0038b530: actor " + std::to_string(actor_) + " with shape table +2c0c " +
             std::to_string(shape_table_) +
             " reads its shapes past 0053b340 / 0053b348 (not hosted)");
    }

    if (input.animate && state.periodic_reset_due()) {
        // The number is drawn only when a reset is due, because an extra draw would shift what
        // later users of the shared random state receive.
        const std::uint32_t value = next_random(shared_.random_state);
        input.random = static_cast<std::uint16_t>(value);
        input.random_present = true;
        ++counters.blink_resets;
        std::ostringstream line;
        // The low ten bits plus 300 give a wait of 300 to 1323 frames: 0x12345 leaves 0x345 = 837,
        // so 1137. The 16-bit copy in the input keeps those bits.
        line << "Morph blink reset (0038b530, 00127dd0) at frame " << frame << ": actor " << actor_
             << " next in " << ((value & 0x3FFu) + 300) << " frames\n";
        detail(line.str());
    }
}

void ActorMorphCallbacks::morph_host_report(const MorphHostState& state) {
    MorphCombatHost& combat = shared_.combat;
    MorphReportCounters& counters = shared_.counters;
    if (actor_ >= combat.actor_count()) return;
    const std::uint8_t expression = state.sequence_phase;
    // The combat session still holds the phase from before this step, so the comparison must come
    // before set_expression; nonzero there and zero here marks an end.
    if (combat.expression(actor_) != 0 && expression == 0) ++counters.expression_ends;
    // Logs at phases 13, 25, 37 and so on up to 253; the first test keeps phase 1 out.
    if (expression >= 12 && expression % 12 == 1) {
        if (state.active_count > kMorphActiveTargets) fail("Invalid morph active count");
        std::ostringstream line;
        line << "Morph slots (0038b530) at frame " << shared_.frame << ": actor " << actor_
             << " +2d92 " << static_cast<unsigned>(expression) << ',';
        for (std::size_t i = 0; i < state.active_count; ++i) {
            line << ' ' << state.active[i].shape << '@' << state.active[i].weight;
        }
        line << '\n';
        detail(line.str());
    }
    combat.set_expression(actor_, expression);
    if (counters.flash_records.size() <= actor_) {
        // Actors below this index without a report get -1 in both hands, which prepare reads as 0.
        counters.flash_records.resize(actor_ + 1, {-1, -1});
    }
    counters.flash_records[actor_] = {static_cast<std::int16_t>(state.hands[0].phase),
                                      static_cast<std::int16_t>(state.hands[1].phase)};
}

std::optional<std::string> morph_report_summary(const MorphReportCounters& c) {
    // Without a single prepared step there is no summary at all, rather than a line of zeros.
    if (c.actor_steps == 0) return std::nullopt;
    std::ostringstream out;
    out << "Morph expressions (0038b530): " << c.actor_steps << " actor steps ("
        << c.draw_mode_zero_steps << " with draw mode 0), " << c.emo_shot_starts
        << " EMO_SHOT starts, " << c.expression_ends << " ends, " << c.blink_resets
        << " blink resets (00127dd0), " << c.grip_refreshes
        << " grip refreshes (0038c5e0); grip counters equal to the draw's in "
        << c.grip_counters_equal << " actor frames, different in " << c.grip_counters_different
        << " (a flash after the actor's model update)";
    return out.str();
}

}  // namespace tovik
