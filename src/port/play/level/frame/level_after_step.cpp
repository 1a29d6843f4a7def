/*
 * Turns the results of a finished world step into sense events, pad vibrations, pad resets and log
 * lines. run_after_step goes through loop.results and loop.bump_pairs in a fixed order and empties
 * the bumps once they have become events. report_team_relations is called separately and compares
 * the team table with the copy kept in the loop, which it renews after each reported change.
 */
#include "level_after_step.h"

#include <ostream>
#include <stdexcept>
#include <string>

#include "actor_level_end.h"
#include "actor_world.h"
#include "combat_frame_stage.h"
#include "level_frame_loop.h"
#include "pad_vibration.h"
#include "play_frame_message_pump.h"
#include "play_gui_overlay.h"
#include "solo_actor_simulation.h"
#include "team_table.h"

namespace tovik::play {
namespace {

constexpr std::uint32_t kPadVibrationEffect = 13;
// An event of this kind carries only a source; a bump event also fills in the other actor.
constexpr std::uint8_t kSenseAtSource = 0;
constexpr std::uint8_t kSenseBump = 2;
constexpr std::uint8_t kBumpClass = 7;

// The actors' sense reports, each heard at its actor, and the bumps, each
// heard between the bumping actor and its target; only actors that have
// both a result and an object ID take part.
void append_step_sense_events(FrameLoop& loop) {
    // Without an event list or object IDs nothing is queued, yet run_after_step still discards the
    // step's bumps.
    if (loop.sense_events == nullptr || loop.object_ids == nullptr) return;
    const std::vector<std::int32_t>& ids = *loop.object_ids;
    // The shorter list sets the limit: a result without an ID is passed over.
    for (std::size_t i = 0; i < loop.results.size() && i < ids.size(); ++i) {
        for (const SoloActorFrame::SenseReport& report : loop.results[i].sense_reports) {
            PlaySenseEvent event;
            event.kind = kSenseAtSource;
            event.sense_class = report.sense_class;
            event.strength = report.strength;
            event.source = ids[i];
            push_sense_event(*loop.sense_events, event);
        }
        // Scanning all pairs for each actor groups the events by actor. With pairs (2,0) and
        // (0,1), actor 0's reports and its bump into 1 are queued before actor 2's.
        for (const auto& [actor, target] : loop.bump_pairs) {
            if (actor != i) continue;
            if (target >= ids.size()) {
                // Ending the level for it would end a LAN game or a spawned
                // NPC's level the first time anyone walked into such an actor.
                if (loop.unheard_bumps.emplace(actor, target).second)
                    loop.out << "Bump at frame " << loop.frame << ": actor " << actor << " against actor "
                             << target << ", which has no object ID (0016b380): nobody hears it\n";
                continue;
            }
            PlaySenseEvent event;
            event.kind = kSenseBump;
            event.sense_class = kBumpClass;
            event.source = ids[i];
            // The index is in range here because larger targets were turned away above.
            event.other = ids[static_cast<std::size_t>(target)];
            push_sense_event(*loop.sense_events, event);
        }
    }
}

void start_pad_vibrations(FrameLoop& loop) {
    for (std::size_t i = 0; i < loop.results.size(); ++i) {
        for (const SoloActorFrame::EffectRequest& request : loop.results[i].effect_requests) {
            if (request.kind != kPadVibrationEffect) continue;
            // Checked per request, so a level without a manager runs on until an actor first asks
            // for vibration.
            if (loop.pad_vibration == nullptr) {
                throw std::runtime_error(
                    "Pad vibration request of actor " + std::to_string(i) + " at frame " +
                    std::to_string(loop.frame) +
                    ": the level has no pad vibration manager (it comes with the in-level GUI, "
                    "--gui-overlay)");
            }
            // Only the low byte of the second word is passed on: 0x012C becomes 0x2C.
            loop.pad_vibration->start(static_cast<std::int32_t>(request.words[0]),
                                      static_cast<std::uint8_t>(request.words[1] & 0xFFu),
                                      static_cast<std::int32_t>(request.words[2]),
                                      static_cast<std::int32_t>(request.words[3]), request.time);
        }
    }
}

// The overlay's GUI pad state, when the overlay takes the pad, names the
// buttons the reset covers and drops them from its own edges; otherwise
// every button is covered.
void reset_player_pad(FrameLoop& loop, const SoloActorFrame& player) {
    if (player.pad_reset == 0) return;
    PlayGuiOverlay* overlay = loop.gui_overlay;
    const bool gui = overlay != nullptr && overlay->overlay_takes_input();
    // Copied before consume_pad_edges runs, so the marking does not depend on what that call does
    // to the overlay's edges.
    const std::uint32_t mask = gui ? overlay->pad_edges.consume_mask : 0xFFFFFFFFu;
    // Flags each covered digital control that is non-zero in loop.controls. Later passes zero a
    // flagged control until it reads zero by itself: a held cross of 1.0 reads 0 until the button
    // is let go.
    mark_held_after_reset(loop.pad_reset, loop.controls, mask);
    if (gui) overlay->consume_pad_edges();
    loop.out << "Pad reset at frame " << loop.frame
             << " (0036a240(0055a300): the held buttons read released until let go)\n";
}

void report_node_moves(FrameLoop& loop) {
    if (loop.node_moves == nullptr) return;
    for (const CoopTestMove& move : *loop.node_moves) {
        // Teleports are left out, and so are moves whose frame has not come yet.
        if (move.teleport || move.frame > loop.frame) continue;
        // Both bounds matter, since the index is used on the world and on the results below.
        if (move.actor >= loop.world.size() || move.actor >= loop.results.size()) continue;
        if (loop.world.deleted(move.actor) || !loop.world.actor(move.actor).enabled()) continue;
        const SoloActorFrame& frame = loop.results[static_cast<std::size_t>(move.actor)];
        // A step that delivered nothing prints no line.
        if (frame.delivered_actions.empty() && frame.component_codes.empty()) continue;
        loop.out << "--move-to-node (diagnostic) actor " << move.actor << " at frame " << loop.frame
                 << ": delivered actions";
        for (const std::int32_t action : frame.delivered_actions) loop.out << " " << action;
        loop.out << ", component codes";
        for (const std::int32_t code : frame.component_codes) loop.out << " " << code;
        loop.out << "\n";
    }
}

}  // namespace

void report_team_relations(FrameLoop& loop) {
    if (loop.team_table == nullptr) return;
    const TeamTable& now = *loop.team_table;
    // Collected first because the count is printed ahead of the list.
    std::string cells;
    std::size_t changed = 0;
    for (std::uint32_t i = 0; i < 16; ++i) {
        for (std::int32_t j = 0; j < 16; ++j) {
            // Each ordered pair is tested, so i towards j and j towards i are reported as separate
            // cells.
            const bool enemy = teams_are_enemies(now, i, j);
            if (enemy == teams_are_enemies(loop.team_relations, i, j)) continue;
            // The post-increment counts the cell and picks its separator. If 2 becomes hostile to
            // 5 while 5 stops being hostile to 2, the line ends in "2 cells changed: 2->5, 5-/>2".
            cells += (changed++ == 0 ? ": " : ", ") + std::to_string(i) + (enemy ? "->" : "-/>") +
                     std::to_string(j);
        }
    }
    if (changed == 0) return;
    loop.out << "Team relations at frame " << loop.frame << ": " << changed << " cells changed" << cells
             << "\n";
    // Skipped when no cell differs, as the old copy then gives the same answers for all 256 pairs.
    loop.team_relations = now;
}

void run_after_step(FrameLoop& loop) {
    append_step_sense_events(loop);
    // Must follow the sense events, which read these pairs; emptying them keeps a bump from being
    // heard again after the next step.
    loop.bump_pairs.clear();
    start_pad_vibrations(loop);
    const bool has_player = loop.player < loop.results.size();
    if (has_player) reset_player_pad(loop, loop.results[static_cast<std::size_t>(loop.player)]);
    report_node_moves(loop);
    // Tests the range, then deletion, before the actor is touched; a loop without a player skips
    // the shortcut.
    if (loop.gui_overlay != nullptr && loop.player < loop.world.size() && !loop.world.deleted(loop.player)) {
        loop.gui_overlay->pause_shortcut(loop.world.actor(loop.player).level_end_state().state);
    }
}

}  // namespace tovik::play
