#pragma once
// The application's side of the folder card: the simulated card states a
// test lays over it, and the rolling backups taken before every change the
// front end makes to an agent file.

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "card_backups.h"
#include "folder_agent_card.h"

namespace tovik {

// Replaces the card's simulation whole ("off" ends it) and returns the log
// line, naming the source of the spec and the front-end frame.
std::string set_card_simulation(FolderAgentCard& card, const std::string& spec, const std::string& label,
                                std::int64_t frame);

// Backups of the card's save directory, kept in "backups" beside it; the
// clocks are parameters so tests can space the saves.
class FrontendCardBackups {
public:
    using Clocks = std::function<std::pair<std::int64_t, std::int64_t>()>;  // wall (100 ns), steady (ns)

    // `keep` 0 turns backups off; the hook is installed into the card either way.
    FrontendCardBackups(FolderAgentCard& card, int keep, std::ostream& out, std::ostream& err,
                        Clocks clocks = system_clocks());
    // The card outlives the keeper only without its hook.
    ~FrontendCardBackups();
    FrontendCardBackups(const FrontendCardBackups&) = delete;
    FrontendCardBackups& operator=(const FrontendCardBackups&) = delete;
    // The line the application prints when it sets the backups up.
    std::string describe() const;
    // The hook's body: one backup attempt and its line. A failed backup is
    // reported and stops the card change (false), as the card commands stop:
    // the game then shows its card-error message and the save is untouched.
    bool before_change();
    static Clocks system_clocks();
    // A scripted run's clocks: the wall clock still names the backups, but
    // the same-save window is measured in the run's game time (60 Hz frames),
    // so whether two saves share a backup does not depend on how fast the
    // machine plays the frames.
    static Clocks game_time_clocks(std::function<std::int64_t()> played_frames);

private:
    FolderAgentCard& card_;
    CardBackups backups_;
    std::ostream& out_;
    std::ostream& err_;
    Clocks clocks_;
};

}  // namespace tovik
