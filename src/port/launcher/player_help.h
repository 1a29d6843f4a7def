#pragma once
// The player's help: what `TovikBrenth --help` prints whatever the program
// is called. It names the launcher's own options, the keys as the default
// bindings and window hotkeys give them, and where the program keeps its
// files; the options for tests and diagnostics are behind --help-all.

#include <string>
#include <vector>

namespace tovik::launcher {

// The default bindings of the "play" profile, one line per input that has
// keys ("  cross: Space"), in the profile's order.
std::string default_key_lines();

// The whole help text, ending with a line feed.
std::string player_help_text();

// One state of the player's key table: its heading and its rows, one per
// input of the profile the state reads (every button and stick, bound or
// not) and then the keys the window and the level viewer take themselves.
struct KeyTableRow {
    std::string keys;    // "Enter, Space"; "(no key)" for an input bound to none
    std::string button;  // the console pad's input ("cross"), or "window" / "view"
    std::string does;    // what a press does here; "does nothing here" when nothing
};

struct KeyTableState {
    std::string name;     // "menus", "on_foot"...: the sweep's name for the state
    std::string heading;  // the table's heading on the playing page
    std::vector<KeyTableRow> rows;
};

// Every state of the table, from the default bindings and hotkeys.
std::vector<KeyTableState> key_table_states();
// The states as the playing page shows them: a "### heading" and a table each.
std::string key_table_markdown();

}  // namespace tovik::launcher
