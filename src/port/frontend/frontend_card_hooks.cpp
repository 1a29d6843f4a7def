/*
 * Lays simulated states over a folder card and attempts a backup when the card calls its change
 * hook. The constructor installs that hook, which lands in before_change(), and the destructor
 * takes it out again. Each attempt asks the clock function for a wall and a steady reading, hands
 * both to the backup store, and turns the result or the exception into log text and a yes or no
 * for the card.
 */
#include "frontend_card_hooks.h"

#include <ostream>

namespace tovik {

std::string set_card_simulation(FolderAgentCard& card, const std::string& spec, const std::string& label,
                                std::int64_t frame) {
    // The spec is parsed before the assignment, so a parse that throws leaves the earlier
    // simulation in place.
    card.simulation = parse_card_simulation(spec);
    return "Front end: simulated memory card (PORT-ONLY test, " + label + ") at front-end frame " +
           std::to_string(frame) + ": " + card_simulation_text(card.simulation);
}

FrontendCardBackups::FrontendCardBackups(FolderAgentCard& card, int keep, std::ostream& out, std::ostream& err,
                                         Clocks clocks)
    : card_(card), backups_(card.save_directory, keep, 2000), out_(out), err_(err), clocks_(std::move(clocks)) {
    card.before_change = [this] { return before_change(); };
}

// The hook holds a pointer to this object, so a card change after destruction would otherwise call
// into freed memory.
FrontendCardBackups::~FrontendCardBackups() { card_.before_change = nullptr; }

FrontendCardBackups::Clocks FrontendCardBackups::system_clocks() {
    return [] {
        using namespace std::chrono;
        const auto wall = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
        const auto steady = duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
        return std::pair<std::int64_t, std::int64_t>{wall, steady};
    };
}

FrontendCardBackups::Clocks FrontendCardBackups::game_time_clocks(
    std::function<std::int64_t()> played_frames) {
    return [wall_clock = system_clocks(), played_frames = std::move(played_frames)] {
        // Multiplying before dividing keeps whole seconds exact: 60 frames give 1,000,000,000 ns,
        // while 60 truncated steps of 16,666,666 would give 999,999,960.
        const std::int64_t steady = played_frames() * 1'000'000'000 / 60;
        return std::pair<std::int64_t, std::int64_t>{wall_clock().first, steady};
    };
}

std::string FrontendCardBackups::describe() const {
    std::string line = "Front end: memory card backups (port-only): ";
    if (backups_.keep == 0) return line + "off (card_backups=0)";
    return line + std::to_string(backups_.keep) + " kept in " + backups_.backups_folder.string();
}

bool FrontendCardBackups::before_change() {
    try {
        const auto [wall, steady] = clocks_();
        const CardBackupResult result = backups_.take(wall, steady);
        if (result.written) {
            out_ << "Memory card backup (port-only): " << result.path.string();
            if (!result.deleted.empty()) out_ << ", " << result.deleted.size() << " old deleted";
            out_ << "\n";
            if (const std::string note = backup_unflushed_note(result, backups_.backups_folder);
                !note.empty())
                err_ << "Memory card backup (port-only): " << result.path.string() << " " << note
                     << "\n";
        } else if (result.reason != "the same save") {
            // Skipped backups are logged except for "the same save", which is matched by its exact
            // text.
            out_ << "Memory card backup (port-only): none (" << result.reason << ")\n";
        }
        // A skipped backup still lets the change go on; an exception alone blocks it.
        return true;
    } catch (const std::exception& error) {
        err_ << "Memory card backup (port-only): failed: " << error.what()
             << "; the memory card was not changed\n";
        return false;
    }
}

}  // namespace tovik
