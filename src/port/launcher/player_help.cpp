/*
 * Builds the command line's help text and the tables of what the keys do in each state of the
 * game. Both take the bound keys from the binding tables, while the descriptions are written here
 * by hand. player_help_text() sets the play keys between two fixed texts; key_table_states() pairs
 * the entries of kStates with a key profile, and key_table_markdown() prints the result. The link
 * between keys and words is the index alone: input i of a profile, binding_input_name(i) and
 * does[i] must mean the same input.
 */
#include "player_help.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "key_bindings.h"
#include "keyboard_state.h"

namespace tovik::launcher {
namespace {

// Joins the key names in list order, with a comma before all but the first: two keys A and B give
// "A, B". An empty list gives an empty text; row_keys() is the variant for table cells, where that
// would leave a blank.
std::string key_list_text(const KeyList& keys) {
    std::string text;
    for (const std::uint8_t key : keys) {
        text += (text.empty() ? "" : ", ") + key_name(key);
    }
    return text;
}

// Ends with the heading of the key list, so the key lines must follow it directly. Adjacent
// literals join into one string: a piece without \n, like the one before "(docs/playing.md)", runs
// on into the next.
constexpr const char* kStart =
    "TovikBrenth, the PC port of Zolvan Kreesh: The Tovik Brenth (USA). It ships no game data:\n"
    "it plays from an image of your own disc.\n"
    "\n"
    "  TovikBrenth [--iso <disc image>] [options]\n"
    "\n"
    "Starting:\n"
    "  --iso <file>       your disc image (.iso, 2048-byte sectors; research/REQUIRED_DISC.md\n"
    "                     says how to make one); a relative path is taken from the folder you\n"
    "                     start in. The image is checked once and remembered (iso= in\n"
    "                     local/port_settings.txt), so later starts need no --iso.\n"
    "  --no-search        do not look for the image in the game folder, Downloads, Documents\n"
    "                     and Desktop\n"
    "  --verify-iso       check the whole image again even when it was checked before\n"
    "  --no-dialogs       report problems on the console only, never in a window\n"
    "  --level <NAME>     go straight into the disc's level NAME (as if chosen, its equipment\n"
    "                     screen first); after its end the front end starts at its title\n"
    "  --mod-panel        open the mod panel before the game (or hold Shift while it starts)\n"
    "  --card-export <file.vq3>, --card-import <file.vq3> [--card-replace],\n"
    "  --card-restore <file.vq3>\n"
    "                     copy the memory card to or from a card image, and start nothing\n"
    "  --help             this text; --help-all lists the options for tests and diagnostics\n"
    "Other options go to the game: --fullscreen, --window-size <width> <height>, --renderer\n"
    "d3d11|vulkan, --mods <folder>, --no-mods and the keys of the settings file "
    "(docs/playing.md).\n"
    "\n"
    "Playing together (docs/playing.md, LAN play):\n"
    "  --lan-play         LAN on the online choice (or lan_play=1 in local/port_settings.txt);\n"
    "                     with --unlock-all-levels a new agent may host the co-op level\n"
    "  --lan-address <a.b.c.d>\n"
    "                     the network to play on, on a machine with more than one\n"
    "  --lan-game-port <n>, --lan-discovery-port <n>\n"
    "                     the game's two UDP ports (every player gives the same)\n"
    "  --lan-session <hex>\n"
    "                     only the players who give the same id see the game\n"
    "  --online-server <address>\n"
    "                     the lobby server online play signs in to (online_server= in the\n"
    "                     settings file)\n"
    "In the mission setup Shift (the square button) hosts the game; the join-mission screen\n"
    "lists the games it hears, and Enter on one joins it.\n"
    "\n"
    "Keys while playing (the console pad's buttons; change them on the port menu's Port Settings\n"
    "page or with bind.play.<input>= lines in local/port_settings.txt):\n";

// Starts at the beginning of a line because the hotkey sentence before it ends with \n. The 60%
// for walking also stands in the walk texts of kStates, so a change of that figure has to be made
// in both.
constexpr const char* kEnd =
    "Shift held walks (the stick at 60%). The keys of every screen (the menus, aiming, the pause\n"
    "menu, the map, the debrief) and the port's view keys: the key tables of docs/playing.md.\n"
    "A pad (XInput, or the supported HID pads) stands for\n"
    "the console's pad and may be plugged in or pulled at any time.\n"
    "\n"
    "Files, all under the game folder's local/ folder:\n"
    "  port_settings.txt  the settings, the disc image's path and the key bindings\n"
    "  frontend_card/     the memory card (saved agents); backups/ keeps copies of it\n"
    "  derived/           data built once from your disc (motion graphs and tunings)\n"
    "  tovik_brenth.log   the log, when the game is started without a console\n"
    "  crashes/           a report of each crash, to attach to a bug report\n"
    "More: docs/playing.md.\n";


// Shared by the state table and by the rows added in key_table_states(), so an input without
// effect reads the same wherever it is listed.
constexpr const char* kNothing = "does nothing here";

// What each input of a profile does in one state, in the profile's order:
// the 16 buttons, then for the play profile the two sticks' directions and
// walk. A state names every input, so a binding nobody described cannot
// slip past the table.
struct StateText {
    // A short identifier, handed on with the state; the Markdown prints only the heading.
    const char* name;
    const char* heading;
    // Picks the profile and the number of inputs: true reads the play bindings with sticks and
    // walk, false the menu bindings with the 16 buttons only.
    bool play;
    // Sized for the play profile: 16 buttons, 8 stick directions and walk make 25. A state that
    // lists only 16 texts leaves the last nine as null pointers, so code reading this array must
    // stop at the buttons for the menu states and for the pages.
    std::array<const char*, kWalkInput + 1> does;
    bool level;  // the window's level keys (the viewer's) are read here
    bool menu_up = false;  // a level's menu or map is up: the port menu waits
    bool between = false;  // between the level and the front end: no port menu, no overlay
    // An in-level GUI page: the menus' keys and the play keys both press
    // its buttons (the arrows move, Enter chooses, Backspace goes back), and
    // no stick walks or looks.
    bool page = false;
    // The on-screen keyboard: the keys a person types reach it as typed
    // keys, not as the buttons they are bound to.
    bool typing = false;
};

// The tables come out in this order. The flags after the texts go by position: level, menu_up,
// between, page, typing. So "true, true, false, true" is a page of the pause menu inside a level,
// and the keyboard's four false values lead up to typing. Flags left out are false. In the present
// entries level is true for exactly the states that use the play profile. A new state needs 25
// texts if it is a play state without page, and 16 otherwise.
constexpr StateText kStates[] = {
    {"menus",
     "In the menus (the title, the agent screens, the online choice)",
     false,
     {kNothing, kNothing, "on New agent, the option before", "on New agent, the next option",
      "goes back to the screen before", kNothing, "chooses the highlighted entry",
      "on New agent, takes the agent (first opening the keyboard for a name)", kNothing,
      kNothing, kNothing, kNothing, "moves the highlight up", "moves the highlight right",
      "moves the highlight down", "moves the highlight left"},
     false},
    {"command_centre",
     "In the command centre",
     false,
     {kNothing, kNothing, "turns the ring to the slot before", "turns the ring to the next slot",
      "goes back to the online choice", kNothing,
      "opens the slot's missions; on a mission, plays it", kNothing, kNothing, kNothing,
      kNothing, kNothing, kNothing, kNothing, kNothing, kNothing},
     false},
    {"keyboard",
     "On the on-screen keyboard (New agent's name)",
     false,
     {kNothing, kNothing, kNothing, kNothing, "goes back to New agent", kNothing,
      "types the highlighted key", "takes the name typed", kNothing, kNothing, kNothing,
      kNothing, "moves over the keys", "moves over the keys", "moves over the keys",
      "moves over the keys"},
     false, false, false, false, true},
    // A question's box (YES and NO, or one OK) stacks its buttons: Up and
    // Down move between them, Left and Right move nothing.
    {"question",
     "In a question's box (YES and NO, or OK)",
     false,
     {kNothing, kNothing, kNothing, kNothing,
      "answers NO (CANCEL; an OK box: OK)", kNothing, "answers with the highlighted button", kNothing,
      kNothing, kNothing, kNothing, kNothing, "moves the highlight between YES and NO",
      "does nothing here (Up and Down move the highlight)", "moves the highlight between YES and NO",
      "does nothing here (Up and Down move the highlight)"},
     false},
    {"on_foot",
     "On foot in a level",
     true,
     {"steps sideways to the left", "steps sideways to the right",
      "held, takes the aim view (below)", "locks on the nearest target in sight",
      "confirms a prompt", "rolls forward", "uses what is in reach (doors, switches, pick-ups)",
      "fires the item in hand; the knife stabs the guard in reach (from behind, a takedown)",
      "tapped, opens and closes the map (the item in hand stays); held, the weapon select (Q or I step "
      "it on, E or U back; letting go takes the item shown)",
      kNothing, "reloads", "opens the pause menu",
      "in a co-op level the partners' order menu; a pick-up menu's first choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "walks and runs ahead", "walks back, facing ahead",
      "turns left as it walks on; with a gun in hand, turns and steps sideways to the left",
      "turns right as it walks on; with a gun in hand, turns and steps sideways to the right",
      "lifts the camera over the agent toward a view from above",
      "brings the camera back down behind the agent", "turns left", "turns right",
      "held, walks (the stick at 60%)"},
     true},
    {"aiming",
     "Aiming (L1 held)",
     true,
     {"steps sideways to the left", "steps sideways to the right",
      "released, leaves the aim view", "locks on the nearest target in sight",
      "does nothing today", "does nothing today", "uses what is in reach", "fires at the aim point",
      "tapped, opens and closes the map; held, the weapon select", kNothing, "reloads", "opens the pause menu",
      kNothing,
      kNothing, kNothing, kNothing, "aims up, as T does", "aims down, as G does", "aims left, as F does",
      "aims right, as H does", "aims up", "aims down", "aims left", "aims right",
      "held, walks (the stick at 60%)"},
     true},
    {"pause_menu",
     "In the pause menu (Start)",
     true,
     {kNothing, kNothing, kNothing, kNothing, "closes the menu", kNothing,
      "opens the highlighted entry's page (a page the disc lacks: one line says so, the menu stays)",
      kNothing, kNothing, kNothing, kNothing, "closes the menu", "moves the highlight up", kNothing,
      "moves the highlight down", kNothing},
     true, true, false, true},
    {"equipment",
     "On the pause menu's equipment page",
     true,
     {"the item before", "the next item", kNothing, kNothing, "goes back to the pause menu", kNothing,
      "equips the item shown", kNothing, kNothing, kNothing, kNothing, "closes the menu", kNothing,
      kNothing, kNothing, kNothing},
     true, true, false, true},
    {"pause_question",
     "In the pause menu's QUIT question",
     true,
     {kNothing, kNothing, kNothing, kNothing, "answers NO: back to the pause menu", kNothing,
      "answers with the highlighted button: YES ends the level into the debrief, NO goes back to the pause menu",
      kNothing, kNothing, kNothing, kNothing, kNothing, "moves the highlight between YES and NO",
      "does nothing here (Up and Down move the highlight)", "moves the highlight between YES and NO",
      "does nothing here (Up and Down move the highlight)"},
     true, true, false, true},
    {"map",
     "On the map (Select)",
     true,
     {kNothing, kNothing, kNothing, kNothing, kNothing, "rolls (the map stays up)", kNothing,
      "fires the item in hand (the map stays up)",
      "tapped, closes the map; held, the weapon select (the map closes)", kNothing,
      "reloads (the map stays up)",
      "opens the pause menu (the map closes)", kNothing, kNothing,
      kNothing, kNothing, "walks ahead and tilts the map toward a low look (the level goes on)",
      "walks back and tilts the map toward straight down", "turns left as it walks on", "turns right as it walks on",
      "zooms the map in, up to its closest view (the made-up level's map opens at it)", "zooms the map out", "the map's turning sound; the map does not move sideways",
      "the map's turning sound; the map does not move sideways", "held, walks (the stick at 60%)"},
     true, true},
    {"weapon_select",
     "In the weapon select (Select held)",
     true,
     {"steps on to the next item", "steps back to the item before", "steps on to the next item",
      "locks on the nearest target in sight, as on foot (E steps back)", "confirms a prompt", "rolls (the select stays up)",
      "uses what is in reach", "fires the item in hand (the select stays up)",
      "let go, takes the item shown (the hand holsters) and closes the select; let go at once, the next item",
      kNothing, "reloads (the select stays up)",
      "does nothing here (one line says so: let Select go first)",
      "in a co-op level the partners' order menu; a pick-up menu's first choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "in a co-op level the partners' order menu; a pick-up menu's choice",
      "walks and runs ahead (the level goes on)", "walks and runs back", "walks and runs left",
      "walks and runs right", "looks up", "looks down", "turns left", "turns right",
      "held, walks (the stick at 60%)"},
     true},
    // A crate's pickup menu: the pad's arrows move its cursor and change
    // the entry's offer, Cross takes the entry (the menu stays up for the
    // next), Triangle closes it; Select's interact goes to the menu, so no
    // map opens over it. The rest of the pad plays on under it.
    {"pickup_menu",
     "In a crate's pickup menu (R in its reach)",
     true,
     {"steps sideways to the left", "steps sideways to the right",
      "held, takes the aim view", "locks on the nearest target in sight",
      "closes the menu", "rolls forward",
      "takes the highlighted entry: a weapon into its slot (the one held there goes into the crate), "
      "the crate's ammo or armour; the menu stays up",
      "fires the item in hand", "does nothing here (the map opens once the menu is closed)",
      kNothing, "reloads", "opens the pause menu (the pickup menu stays up under it)",
      "highlights the entry above (from the first, nothing)",
      "the highlighted entry's next offer, when the crate holds another weapon of its kind",
      "highlights the entry below (from the last, nothing)",
      "the highlighted entry's offer before, when the crate holds another weapon of its kind",
      "walks and runs ahead", "walks back, facing ahead",
      "turns left as it walks on", "turns right as it walks on",
      "lifts the camera over the agent toward a view from above",
      "brings the camera back down behind the agent", "turns left", "turns right",
      "held, walks (the stick at 60%)"},
     true},
    {"debrief",
     "On the debrief (after a level)",
     false,
     {kNothing, kNothing, kNothing, kNothing, kNothing, kNothing,
      "the next page; after the last, back to the command centre", kNothing, kNothing,
      kNothing, kNothing, kNothing, kNothing, kNothing, kNothing, kNothing},
     false, false, true},
};

// An unbound input still shows in its table, as "(no key)", instead of leaving an empty cell.
std::string row_keys(const KeyList& keys) {
    return keys.empty() ? std::string("(no key)") : key_list_text(keys);
}

// A bare pipe would end the Markdown cell early, so "a|b" becomes "a\|b". This happens only while
// printing; the rows themselves keep the plain text.
std::string cell(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// One indented line per input of the play profile, as name, colon and keys. The list stops before
// kMenuDpadUp.
std::string default_key_lines() {
    const KeyBindingProfile play = build_binding_table(true);
    std::string lines;
    for (std::size_t i = 0; i < kMenuDpadUp; ++i) {
        // An input without keys gets no line here, unlike in the key tables, where it is listed as
        // "(no key)".
        if (play.inputs[i].empty()) continue;
        lines += "  " + binding_input_name(i) + ": " + key_list_text(play.inputs[i]) + "\n";
    }
    return lines;
}

// The hotkeys are a default-constructed WindowHotkeys, so the sentence about pause, port menu and
// full screen names that type's initial keys. Pause/Break, Alt+Enter and Alt+F4 are written out by
// hand and do not follow a change there.
std::string player_help_text() {
    const WindowHotkeys hotkeys;
    std::string text = kStart + default_key_lines();
    text += "  " + key_list_text(hotkeys.pause) +
            " (or Pause/Break) pauses the game and resumes it; " +
            key_list_text(hotkeys.port_menu) + " opens the port menu; " +
            key_list_text(hotkeys.fullscreen) +
            " or Alt+Enter switches full screen; Alt+F4 ends the game.\n";
    return text + kEnd;
}

}  // namespace tovik::launcher

namespace tovik::launcher {

// Builds one table per entry of kStates. The input rows come from one of three branches: page
// merges two profiles, typing splits one into buttons and typed keys, and the rest list their
// profile as it is. The mouse, window and view rows are then added in a fixed order, which is also
// the order in which they are printed.
std::vector<KeyTableState> key_table_states() {
    const KeyBindingSet bindings = default_binding_set();
    const WindowHotkeys hotkeys;
    std::vector<KeyTableState> states;
    for (const StateText& text : kStates) {
        KeyTableState state{text.name, text.heading, {}};
        // The page branch does not use this choice for its rows: it reads the menu and the play
        // bindings both.
        const KeyBindingProfile& profile = text.play ? bindings.play : bindings.menu;
        // This limit keeps the menu states from reaching the null texts at the end of does.
        const std::size_t inputs = text.play ? kWalkInput + 1 : kPadButtonCount;
        if (text.page) {
            // Each button's keys are the menus' and then the play keys; a
            // stick's or walk's key that no button took does nothing.
            KeyList listed;
            // With menu keys A and B and play keys B and C on the same button, the row reads A, B,
            // C: the menu's order first, and no key twice.
            for (std::size_t i = 0; i < kPadButtonCount; ++i) {
                KeyList keys = bindings.menu.inputs[i];
                for (const std::uint8_t key : bindings.play.inputs[i])
                    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
                // Remembers the keys taken by the buttons. A key on two buttons is entered twice,
                // which does no harm because the list is only searched.
                listed.insert(listed.end(), keys.begin(), keys.end());
                state.rows.push_back({row_keys(keys), binding_input_name(i), text.does[i]});
            }
            // Has to wait until all buttons are done, since a stick's key may belong to a later
            // button. With stick keys A and D, and A already listed for a button, the row shows D
            // alone.
            for (std::size_t i = kPadButtonCount; i < inputs; ++i) {
                KeyList keys;
                for (const std::uint8_t key : bindings.play.inputs[i])
                    if (std::find(listed.begin(), listed.end(), key) == listed.end()) keys.push_back(key);
                // The text is kNothing and not does[i], because the page states give no texts
                // beyond the buttons. A stick direction whose keys were all taken gets no row.
                if (!keys.empty()) state.rows.push_back({row_keys(keys), binding_input_name(i), kNothing});
            }
        } else if (text.typing) {
            // A button keeps the keys that do not type (the arrows, Tab);
            // the others are the keyboard's typed keys below.
            KeyList typed;
            // Sorts each button's keys into two groups: a button bound to Tab and a letter keeps
            // Tab in its own row, and the letter goes to the shared typed row.
            for (std::size_t i = 0; i < inputs; ++i) {
                KeyList keys;
                for (const std::uint8_t key : profile.inputs[i]) {
                    // Enter and the codes 16 and 17 are typing keys too, but they are left out of
                    // the typed row, because Enter, Shift and Ctrl get rows of their own below.
                    if (!is_typing_key(key))
                        keys.push_back(key);
                    else if (key != kEnterKey && key != 16 && key != 17)
                        typed.push_back(key);
                }
                // A button whose keys all type disappears from the table, and its text with it.
                if (!keys.empty()) state.rows.push_back({row_keys(keys), binding_input_name(i), text.does[i]});
            }
            state.rows.push_back({row_keys(typed), "typed",
                                  "typed on the name, as is every letter, digit and punctuation key (Backspace "
                                  "takes back the letter before)"});
            // Written whether or not Enter is bound to a button, as is the row for Shift and Ctrl.
            state.rows.push_back({key_name(kEnterKey), "typed", "takes the name typed"});
            state.rows.push_back({"Shift, Ctrl", "modifier", "held, go with the key typed (Shift: the other case)"});
        } else {
            // Lists every input of the profile, bound or not, so the table has 25 input rows for a
            // play state and 16 for a menu state.
            for (std::size_t i = 0; i < inputs; ++i) {
                state.rows.push_back({row_keys(profile.inputs[i]), binding_input_name(i), text.does[i]});
            }
        }
        // The play profile needs no such row: mouse buttons bound there would already stand among
        // the keys of their inputs.
        if (!text.play) {
            // The menus' profile binds no mouse button.
            state.rows.push_back({"MouseLeft, MouseRight, MouseMiddle", "mouse", kNothing});
        }
        // The window's keys come before the game sees a key, in every state
        // but the keyboard, which takes Esc to cancel the name and the keys
        // while it is on top (the port menu and the overlay wait).
        constexpr const char* kPauses =
            "pauses the whole program: the picture holds under a PAUSED notice (ESC OR PAUSE RESUMES) and the "
            "window's title ends in [PAUSED]; again, resumes";
        // Elsewhere the pause hotkey and the Pause key share a row, because they do the same. On
        // the keyboard the hotkey cancels the name, so the two are split and only Pause keeps the
        // pausing text.
        if (text.typing) {
            state.rows.push_back({key_list_text(hotkeys.pause), "window", "cancels the name: back to New agent"});
            state.rows.push_back({"Pause", "window", kPauses});
        } else {
            state.rows.push_back({key_list_text(hotkeys.pause) + ", Pause", "window", kPauses});
        }
        // The order of the tests matters: between and typing win over menu_up. So the debrief and
        // the keyboard read "does nothing here", the pause menu and the map say that the port menu
        // waits, and a state with none of the flags, such as on foot, opens it.
        state.rows.push_back({key_list_text(hotkeys.port_menu), "window",
                              text.between || text.typing ? kNothing
                              : text.menu_up ? "does nothing here (the port menu opens once the "
                                               "menu or the map is closed)"
                                             : "opens the port menu (Port Settings, Cheats)"});
        state.rows.push_back({key_list_text(hotkeys.fullscreen) + ", Alt+Enter", "window",
                              "switches between a window and full screen"});
        // menu_up is not asked here, so the overlay is listed as working over the pause menu and
        // the map, where the port menu has to wait.
        state.rows.push_back({"F3", "window",
                              text.between || text.typing ? kNothing : "shows and hides the frame-time overlay"});
        state.rows.push_back({"Alt+F4", "window", "ends the game"});
        // The flag is also set for the pause menu's pages and the map, so these rows appear there
        // as well as on foot.
        if (text.level) {
            // The port's own view keys, for looking at a level as it is built.
            state.rows.push_back(
                {key_name(kViewOrbitKey), "view", "the orbit camera around the agent, and back"});
            state.rows.push_back({"MouseWheel", "view", "in the orbit camera, nearer and farther"});
            state.rows.push_back({key_name(kViewLightingKey), "view", "the full lighting, or the vertex lighting only"});
            state.rows.push_back({key_name(kViewWireframeKey), "view", "the wireframe view and back"});
        }
        // Moved, so the finished rows are handed over without being copied; state is not used
        // after this.
        states.push_back(std::move(state));
    }
    return states;
}

// Prints each state as a heading and a three-column table. The blank line after the heading and
// the one after the last row are needed: without the latter, the next heading would follow the
// table directly.
std::string key_table_markdown() {
    std::string text;
    for (const KeyTableState& state : key_table_states()) {
        text += "### " + state.heading + "\n\n| keys | button | what it does |\n|---|---|---|\n";
        for (const KeyTableRow& row : state.rows) {
            // Keys and description pass through cell(), but the button name is written as it
            // stands, so it must not contain a pipe. The Alt+F4 row, for example, comes out as "|
            // Alt+F4 | window | ends the game |".
            text += "| " + cell(row.keys) + " | " + row.button + " | " + cell(row.does) + " |\n";
        }
        text += "\n";
    }
    return text;
}

}  // namespace tovik::launcher
