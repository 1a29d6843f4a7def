#include "frame_test_entries.h"

#include <stdexcept>

namespace tovik::play {
namespace {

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

FrameTestEntries frame_test_entries(const PlayOptions& options) {
    FrameTestEntries entries;
    entries.pda_quips = options.pda_quips;
    entries.script_calls = options.debug_script_calls;
    entries.lan_effects = options.test_lan_effects;
    entries.reset_npc = options.reset_npc;
    return entries;
}

void run_frame_test_entries(const FrameTestEntries& entries, std::uint32_t frame) {
    if (fires_at(entries.pda_quips, frame)) entry_needs("--pda-quip needs the HUD (--gui-overlay)");
    if (fires_at(entries.script_calls, frame)) entry_needs("--debug-script-call needs --mission-scripts");
    // Checked in every step pass while its frame is set.
    if (entries.lan_effects) entry_needs("--test-lan-effects needs a LAN host and --mission-scripts");
    if (fires_at(entries.reset_npc, frame)) {
        entry_needs("--reset-npc needs the mission script NPCs (--mission-scripts --navigation-tuning)");
    }
}

}  // namespace tovik::play
