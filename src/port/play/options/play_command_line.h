#pragma once
// The play session's whole command line: the parse loop over every option
// table, the usage text of --help, and the two lists of option checks.

#include <optional>
#include <string>
#include <ostream>
#include <string_view>

#include "play_options.h"

namespace tovik::play {

// Reads argv[1] onwards into a fresh PlayOptions. "--help" writes the usage
// text to `out` and answers no value at once; nothing after it is looked at.
// An argument no table takes raises "Unknown sandbox argument; use --help".
std::optional<PlayOptions> parse_command_line(int argc, wchar_t** argv, std::ostream& out);

// The text --help writes, exactly.
std::string_view play_usage_text();

// The checks that run right after the run-and-exit commands, in their
// order; the first that fails raises its message. Completes the options
// (the session's settings file) on the way.
void check_options_first(PlayOptions& options);

// The required inputs: --iso, --graph, --tuning and 1 to 32 parts, and a
// mission name without "/", "\" or ".".
void check_required_inputs(const PlayOptions& options);

// The checks that run just before the disc image is opened (the required
// inputs first); switches on --mission-scripts, --loadout-screen and
// --weapon-models where other options imply them.
void check_options_second(PlayOptions& options);

// The options of a network level: every player passes the level's roster
// screen (GuiEquipmentSetup "eqsetup") before the world starts, so
// --no-loadout-screen, which skips the single-player loadout screen, leaves
// a network level's screen on where the GUI hosts it and no --loadout
// stands in. Answers the options to play the level with and, when they
// differ, the line that says why in `note`.
PlayOptions network_level_options(const PlayOptions& options, std::string& note);

// The AI NPCs can be hosted: --mission-scripts on, --activate-all off and
// --navigation-tuning given (a CPU partner is an AI actor).
bool ai_ready(const PlayOptions& options);

// "--card-replace needs --card-import" unless an import command is given
// with it (or --card-replace is not given).
void check_card_replace(const PlayOptions& options);

}  // namespace tovik::play
