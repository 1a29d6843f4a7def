/*
 * Turns the mission script host's growing logs into text, with a cursor per log so that a record
 * is printed by one report only. The frame report prints calls, outcomes and progression keys,
 * then hands the same cursor to the objective state report, which can also be called alone with
 * another tag. The zone report keeps no cursor: it summarises the one switch it is given and then
 * names the objects that belong to its known sets.
 */
#include "script_reports.h"

#include <ostream>
#include <variant>

#include "mission_script_host.h"

namespace tovik::play {
namespace {

// The records of a list from the cursor's count to its end; the count then
// covers them all.
template <class List, class Print>
void print_new(const List& list, std::size_t& printed, Print print) {
    // With 3 records printed and 5 in the list, indexes 3 and 4 are printed and the cursor becomes
    // 5. This relies on the host only appending: a record inserted earlier in the list would be
    // passed over.
    for (std::size_t i = printed; i < list.size(); ++i) print(list[i]);
    printed = list.size();
}

void print_outcome(const ObjectiveOutcomeRecord& outcome, std::uint32_t frame, std::ostream& out) {
    out << "Objective " << outcome.id << (outcome.success ? " succeeded" : " failed")
        << " at frame " << frame << ": " << outcome.succeeded << "/" << outcome.counted
        << " complete";
    if (outcome.progress_cue) out << ", threshold " << *outcome.progress_cue;
    for (const auto& element : outcome.elements) {
        if (const auto* text = std::get_if<std::string>(&element)) {
            out << ", notification \"" << *text << "\"";
        } else {
            // Whatever is not a string must be a voice cue, since std::get throws on any other
            // alternative.
            const ObjectiveVoiceCue& cue = std::get<ObjectiveVoiceCue>(element);
            out << ", voice action " << cue.level_number << "_" << cue.code << "_" << cue.third
                << (outcome.cues_played ? " (00245400, delivered)" : " (not delivered)");
        }
    }
    out << (outcome.texts_shown ? " (notification on the HUD ticker 00242b00)"
                                : " (notifications not delivered)")
        << "\n";
}

}  // namespace

void print_script_frame_report(const MissionScriptHost& host, ScriptReportCursor& cursor,
                               std::uint32_t frame, std::ostream& out) {
    print_new(host.mission_calls, cursor.native_calls,
              [&](const MissionScriptHost::CallRecord& call) {
                  // The native's name is cut at its first parenthesis, so that "Foo(int)" prints
                  // as "Foo(" followed by the actual arguments. A name without one is kept whole,
                  // because find then gives npos.
                  out << "Script frame " << frame << " [" << call.activity << "] "
                      << call.native.substr(0, call.native.find('(')) << "(";
                  for (std::size_t i = 0; i < call.arguments.size(); ++i) {
                      out << (i == 0 ? "" : ", ") << call.arguments[i];
                  }
                  out << ")";
                  // A call without a result prints no equals sign, which keeps it distinct from
                  // one that returned 0.
                  if (call.result) out << " = " << *call.result;
                  out << (call.served ? "" : " (deferred)") << "\n";
              });
    print_new(host.objective_natives.outcome_log(), cursor.objective_results,
              [&](const ObjectiveOutcomeRecord& outcome) { print_outcome(outcome, frame, out); });
    print_new(host.objective_natives.awards_key_log(), cursor.progression_objectives,
              [&](const ObjectiveAwardsKey& key) {
                  out << "Progression objective \"" << key.key << "\" (index "
                      << key.registration_index << ") added at frame " << frame << "\n";
              });
    // Sharing the cursor means a state report made earlier in the same frame leaves nothing here
    // to print twice.
    print_objective_state_report(host, cursor, "frame " + std::to_string(frame), out);
}

void print_objective_state_report(const MissionScriptHost& host, ScriptReportCursor& cursor,
                                  const std::string& tag, std::ostream& out) {
    print_new(host.display_labels, cursor.display_labels,
              [&](const MissionScriptHost::DisplayLabel& label) {
                  out << "Display label \"" << label.key << "\" at " << tag;
                  if (label.text) {
                      out << ": \"" << *label.text << "\" (00242b00 ticker notice)\n";
                  } else {
                      out << ": unresolved, no notification\n";
                  }
              });
    print_new(host.unresolved_labels, cursor.unresolved_labels,
              [&](const MissionScriptHost::UnresolvedLabel& label) {
                  out << "Objective label \"" << label.key << "\" of " << label.native << " at "
                      << tag << ": not in the string pools, the key shown in its place\n";
              });
    // The size is read once, so it is the number of markers listed now and not after each event.
    // If two were added and one removed since the last report, starting from none, all three lines
    // say 1 listed.
    const std::size_t listed = host.objective_natives.markers().markers().size();
    print_new(host.objective_natives.marker_events(), cursor.objective_markers,
              [&](const ObjectiveMarkerEvent& event) {
                  const ObjectiveMarker& marker = event.marker;
                  out << "HUD objective marker "
                      << (event.action == MarkerAction::removed ? "removed" : "added") << " for "
                      << marker.object_id;
                  // Only for kind 1 is the marker's value printed, as the number of an objective.
                  if (marker.kind == 1) {
                      out << " (kind 1, SetMapObject of objective " << marker.value << ")";
                  }
                  out << " at " << tag << ": \"" << marker.name << "\"";
                  if (!marker.label.empty()) out << " cue \"" << marker.label << "\"";
                  out << " (" << listed << " listed)\n";
              });
    print_new(
        host.item_changes, cursor.item_changes, [&](const MissionScriptHost::ItemChange& change) {
            out << "Item \"" << change.key << "\" " << (change.removed ? "removal" : "addition")
                << " of " << change.requested << " at " << tag;
            // Actor 0 stands for no NPC, so the line then names none.
            if (change.actor != 0) out << " (NPC " << change.actor << ")";
            // A negative item number marks a key that was not registered; the applied amount and
            // the new count are left out, as nothing changed.
            if (change.item < 0) {
                out << ": not registered, no change\n";
            } else {
                out << ": " << (change.removed ? "removed " : "added ") << change.applied
                    << ", now " << change.count_after << "\n";
            }
        });
}

void print_zone_activation_report(const ZoneActivation& activation,
                                  const ZoneReportObjects& objects, const std::string& tag,
                                  std::ostream& out) {
    std::size_t activations = 0;
    // Every entry is either present or not, so the deactivations are the remainder: 5 entries with
    // 3 present give 3 and 2.
    for (const ZoneActivation::Entry& entry : activation.entries)
        activations += entry.present ? 1 : 0;
    std::size_t absent = 0;
    for (const std::uint32_t box : objects.hosted_hotboxes) {
        // Without a presence callback each hosted hotbox counts as absent.
        if (!objects.present || !objects.present(box)) ++absent;
    }
    // The forced mark is taken from the first entry alone and stands for the whole switch; the
    // empty test must come before front().
    out << "Zone " << tag << ": terrain " << activation.zone << ", " << activations
        << " activations, " << activation.entries.size() - activations << " deactivations"
        << (!activation.entries.empty() && activation.entries.front().forced ? " (forced)" : "")
        << "; " << absent << " of " << objects.hosted_hotboxes.size()
        << " hosted hotboxes not present (kept present by the solo host)\n";
    for (const ZoneActivation::Entry& entry : activation.entries) {
        // An object found in more than one set is named by the first match in this order.
        const char* kind = objects.pathed_objects.contains(entry.object) ? "pathed object "
                           : objects.generators.contains(entry.object)   ? "generator "
                           : objects.fire_zones.contains(entry.object)   ? "fire zone "
                                                                         : nullptr;
        // Objects outside the three sets get no line of their own, but they are included in the
        // totals above.
        if (kind == nullptr) continue;
        out << "Zone presence: " << kind << entry.object
            << (entry.present ? " present (+2d set)" : " absent (+2d clear)") << "\n";
    }
}

}  // namespace tovik::play
