#pragma once
// The player's help: what `TovikBrenth --help` prints whatever the program
// is called. It names the launcher's own options, the keys as the default
// bindings and window hotkeys give them, and where the program keeps its
// files; the options for tests and diagnostics are behind --help-all.

#include <string>

namespace tovik::launcher {

// The default bindings of the "play" profile, one line per input that has
// keys ("  cross: Space"), in the profile's order.
std::string default_key_lines();

// The whole help text, ending with a line feed.
std::string player_help_text();

}  // namespace tovik::launcher
