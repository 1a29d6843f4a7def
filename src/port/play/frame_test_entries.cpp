/*
 * Turns test options into lists of entries and runs the ones due at a given frame: event plays
 * first, then script calls. Entries whose needed host is not available to this runner raise
 * std::runtime_error instead of being ignored.
 */
#include "frame_test_entries.h"

#include <ostream>
#include <stdexcept>

#include "mission_script_host.h"
#include "ni_event_world.h"

namespace tovik::play {
namespace {

// Works for entry types with a frame member, and tells only whether one is due, not how many.
template <typename Entry>
bool fires_at(const std::vector<Entry>& entries, std::uint32_t frame) {
    for (const Entry& entry : entries) {
        if (entry.frame == frame) return true;
    }
    return false;
}

[[noreturn]] void entry_needs(const char* message) {
    throw std::runtime_error(message);
}

}  // namespace

// The event world and script host are not set here; the caller has to fill them in before running
// the entries.
FrameTestEntries frame_test_entries(const PlayOptions& options) {
    FrameTestEntries entries;
    entries.ni_plays = options.debug_ni_play;
    entries.pda_quips = options.pda_quips;
    entries.script_calls = options.debug_script_calls;
    entries.lan_effects = options.test_lan_effects;
    entries.reset_npc = options.reset_npc;
    return entries;
}

void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame, std::ostream& out) {
    // Without an event world the plays are skipped silently, unlike script calls, which raise.
    if (entries.ni_world != nullptr) {
        for (const NiPlay& play : entries.ni_plays) {
            if (play.frame != frame) continue;
            // Checked per entry, so plays listed earlier for the same frame have already run when
            // this raises.
            if (!entries.ni_world->contains(play.event_object)) {
                throw std::runtime_error("--debug-ni-play: " + std::to_string(play.event_object) +
                                         " is not an NIE:/NIL: record");
            }
            entries.ni_world->play(play.event_object);
            out << "Harness Play(event object " << play.event_object << ") at frame " << frame
                << " (--debug-ni-play, not a script call)\n";
        }
    }
    if (fires_at(entries.pda_quips, frame)) entry_needs("--pda-quip needs the HUD (--gui-overlay)");
    for (const ScriptCall& call : entries.script_calls) {
        if (call.frame != frame) continue;
        // Tested only when a call is due, so a run without scripts goes on until that frame.
        if (entries.scripts == nullptr) entry_needs("--debug-script-call needs --mission-scripts");
        out << "Harness call of " << call.function << " at frame " << frame
            << " (--debug-script-call, a port test entry)\n";
        // Runs after its line is written, so the output names the call even if it throws.
        entries.scripts->harness_call(call.function);
    }
    // Checked in every step pass while its frame is set.
    if (entries.lan_effects) entry_needs("--test-lan-effects needs a LAN host and --mission-scripts");
    if (fires_at(entries.reset_npc, frame)) {
        entry_needs("--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)");
    }
}

}  // namespace tovik::play
