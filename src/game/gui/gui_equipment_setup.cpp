// The network loadout lobby ("eqsetup"): one row per player with code name,
// agent name, rank, status and headset, the players' figures, the ready
// button, the host's ten-second start countdown, and the close of the
// loadout once play begins.

#include <algorithm>

#include "console_address.h"
#include "gui_arith.h"
#include "gui_loadout_format.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// The slot number (1 to 4) a network key carries in bits 24 to 30.
std::int32_t key_slot(std::int32_t key) {
    // The unsigned cast keeps a negative key from filling the shift with sign bits, and the mask
    // drops bit 31: 0x82000005 shifts to 0x82 and gives slot 2.
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(key) >> 24) & 0x7F);
}

// Moves a widget and everything below it right.
void shift_subtree(GuiRuntime& runtime, Widget& widget, float dx) {
    runtime.move_widget(widget, gui_add(widget.rect[0], dx), widget.rect[1]);
    for (Widget* child : widget.children) shift_subtree(runtime, *child, dx);
}

// Statuses 3 and 4 read the same in the lobby, although 3 is a player waiting for the start and 4
// one who has gone into play.
const char* status_key(std::uint8_t status) {
    if (status <= 1) return "EQS_STAT_EQUIP";
    return status == 2 ? "EQS_STAT_READY" : "EQS_STAT_INGAME";
}

}  // namespace

// Resets the lobby state and then registers the local player's sound. The screen must already
// carry its equipment_setup data, because it is used here without a test, unlike in the activate
// and update methods.
void GuiRuntime::equipment_setup_created(Widget& screen) {
    GuiEquipmentSetupData& data = *screen.data.equipment_setup;
    screen.flags &= static_cast<std::uint16_t>(~kWidgetReleaseWhenClosed);
    data.disguise_count = host().disguise_skeleton_count();
    for (EquipmentSetupRow& row : data.rows) row.figure_shown = 1;
    // Zeroing both arrays makes the first updates announce the players again and restart the delay
    // before names and ranks appear.
    player_announced.fill(0);
    roster_text_updates.fill(0);
    for (std::string& sound : player_sounds) {
        // Indexes up to 3 are written below, so a shorter name is first padded to four characters;
        // a longer one keeps its other characters.
        sound.resize(std::max<std::size_t>(sound.size(), 4), '\0');
        sound[0] = '\x02';
        sound[1] = '\x14';
        sound[3] = '1';
    }
    host().set_local_player_status(1);
    std::optional<GuiHost::NetworkPlayer> local;
    // The search stops at the first local player in the four map entries. Without one there is no
    // key, and so no slot to choose a sound by.
    for (std::int32_t index = 0; index < 4 && !local; ++index) {
        const GuiHost::NetworkPlayer player = host().network_player_map(index);
        if (player.present && player.local) local = player;
    }
    if (!local)
        throw_gui_runtime_unhosted(
            0x002a5254u,
            "g_LocalPlayer +30 +c (the local player is not in the network game's map)");
    const std::int32_t slot = key_slot(local->key);
    if (slot < 1 || slot > 4)
        throw_gui_runtime_unhosted(0x002a5288u,
                                   "a local player slot outside 0048baa0's four names");
    // Slots count from 1 and the sounds from 0, so slot 3 uses entry 2; the range check above
    // keeps the index inside the array.
    host().roster_player_sound(player_sounds[static_cast<std::size_t>(slot - 1)], local->key);
    host().set_local_player_status(1);
    data.start_state = 0;
    data.start_state_shown = 0;
    countdown_ready = 0;
    countdown_elapsed = 0.0f;
    data.waiting_label = nullptr;
    data.started_mark = 0;
    data.spin = 0.0f;
    // The fourth character is '1' while the local player's sound is registered above and '2' from
    // here on, so the sounds that equipment_setup_update registers later go out with '2'. Moving
    // this line up would change the local one.
    for (std::string& sound : player_sounds) sound[3] = '2';
}

// Fills in texts and layout from the strings, the network flags and roster_size. Whatever changes
// while the lobby is open, such as statuses and the countdown, is refreshed by
// equipment_setup_update.
void GuiRuntime::equipment_setup_activate(Widget& screen) {
    activate_widget(screen);
    GuiEquipmentSetupData* found = screen.data.equipment_setup.get();
    if (!found) return;
    GuiEquipmentSetupData& data = *found;
    if (Widget* figure = find_widget(&screen, "playercharacter"); figure && figure->type == 28) {
        figure->data.figure_owner = &screen;
        figure->data.figure_callback = 0x2A5460;
    }

    Widget* ready = find_widget(&screen, "readybutton");
    if (ready && ready->type != 2) ready = nullptr;
    // Later choices override earlier ones: EQS_START outside a network game, EQS_WAITING for the
    // host, EQS_EQUIP for a client, and EQS_WAITING again for a player whose status is already 3.
    // A missing string leaves the button as it is.
    std::optional<std::string> ready_text = host().GetString("EQS_START");
    if (network_game)
        ready_text = host().GetString(hosting_network_game ? "EQS_WAITING" : "EQS_EQUIP");
    if (host().local_player_status() == 3) ready_text = host().GetString("EQS_WAITING");
    if (ready_text && ready) set_text(*ready, *ready_text, false);

    if (const std::optional<std::string> equipping = host().GetString("EQS_STAT_EQUIP")) {
        for (int n = 1; n <= 4; ++n)
            if (Widget* status = find_text_widget(&screen, std::to_string(n) + "value_status"))
                set_text(*status, *equipping, false);
    }
    for (int n = 1; n <= 4; ++n) {
        const std::string name = std::to_string(n) + "value_codename";
        Widget* code_name = find_text_widget(&screen, name);
        // The code name fields are mandatory, while a missing status field above is just skipped.
        if (!code_name)
            throw_gui_runtime_unhosted(0x002a3d9cu, "0041beb0 on the missing \"" + name + "\"");
        code_name->text = player_code_name(n - 1);
        commit_text(*code_name);
    }

    std::array<Widget*, 4> groups{};
    for (int n = 1; n <= 4; ++n) {
        groups[static_cast<std::size_t>(n - 1)] =
            find_widget(&screen, std::to_string(n) + "player_stats_grp");
        // Rows beyond the number of players are hidden here; the placements below then centre the
        // remaining ones.
        if (n > roster_size)
            set_widget_flag(groups[static_cast<std::size_t>(n - 1)], kWidgetShown, false);
    }
    struct Placement {
        std::int32_t players;
        float shift;
        std::array<float, 3> x;
    };
    // Each missing row moves the others right by 81.5, half the distance between two rows: one
    // player has three rows missing and shifts by 244.5. The figures stand 2.8 apart around x = 0.
    // Four players match no entry, so the screen's own layout stays.
    static constexpr Placement kPlacements[] = {
        {1, 244.5f, {0.0f}}, {2, 163.0f, {-1.4f, 1.4f}}, {3, 81.5f, {-2.8f, 0.0f, 2.8f}}};
    for (const Placement& placement : kPlacements) {
        if (placement.players != roster_size) continue;
        for (std::size_t i = 0; i < static_cast<std::size_t>(placement.players); ++i) {
            data.figure_positions[i] = {placement.x[i], 5.0f, -2.0f, 1.0f};
            if (groups[i]) shift_subtree(*this, *groups[i], placement.shift);
        }
    }

    // A level label is shown only after its text has been set, so a missing string leaves the
    // label's visibility as it was.
    for (int n = 1; n <= 2; ++n) {
        const std::optional<std::string> level =
            host().GetString("level_techname" + std::to_string(n));
        Widget* label = find_text_widget(&screen, "levelname" + std::to_string(n));
        if (level && label) {
            set_text(*label, *level, false);
            set_widget_flag(label, kWidgetShown, true);
        }
    }

    data.waiting_label = find_text_widget(&screen, "waitingforhost");
    // The label is hidden only when no countdown runs, so activating the screen again during a
    // countdown does not make it vanish. Without a countdown the label must exist.
    if (countdown_ready == 0) {
        if (!data.waiting_label)
            throw_gui_runtime_unhosted(
                0x002a4510u,
                "EQSETUP without its GuiTextWidget \"waitingforhost\" (+d0 +14 of null)");
        set_widget_flag(data.waiting_label, kWidgetShown, false);
    }
    // The flag is written both ways, since the lock may differ from one activation to the next.
    if (Widget* equip = find_widget(&screen, "equipbutton")) {
        if (locked_loadout)
            equip->flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
        else
            equip->flags |= kWidgetEnabled;
    }
    data.countdown_format = host().GetString("EQS_COUNTDOWN").value_or("Starting in %d Seconds...");
}

// The index counts from 0, so row 1 shows PlayerName0. The result is upper case in brackets, with
// a control byte just inside each bracket: alpha becomes [, 0x11, ALPHA, 0x10, ].
std::string GuiRuntime::player_code_name(std::int32_t index) {
    const std::string key = "PlayerName" + std::to_string(index);
    const std::optional<std::string> text = host().GetString(key);
    if (!text)
        throw_gui_runtime_unhosted(0x0035cb60u, "sprintf %s of the missing string '" + key + "'");
    std::string name = "[\x11" + *text + "\x10]";
    for (char& c : name) {
        // Plain char may be signed, in which case the test for 0x80 and above would never be true
        // without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            throw_gui_runtime_unhosted(
                0x0012b290u, "toupper of a byte >= 0x80 (reads below the ctype table 00499c71)");
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 'a' + 'A');
    }
    return name;
}

// Computes how far the game may start: 2 when nobody holds it back, 1 when somebody is still
// equipping but the host may begin the countdown, 0 when it is blocked. The value starts at 2 and
// is only lowered; outside a network game it stays 2.
void GuiRuntime::equipment_setup_start_state(Widget& screen) {
    GuiEquipmentSetupData& data = *screen.data.equipment_setup;
    data.start_state = 2;
    if (!network_game) return;
    if (hosting_network_game) {
        const std::int32_t valid = host().valid_client_count();
        const std::int32_t clients = host().client_count();
        const bool sending = host().pending_world_sends();
        // The host needs at least two valid clients, no more valid clients than the client count,
        // and no world data still being sent. Two valid of two passes, one of one does not.
        if (valid > clients || sending || valid < 2) data.start_state = 0;
    }
    for (std::int32_t index = 0; index < 4; ++index) {
        const GuiHost::NetworkPlayer player = host().network_player_map(index);
        if (!player.present) continue;
        // The test for a state above 1 keeps a status of 1 from raising a blocked state, so the
        // order of players does not matter: statuses 0, 1, 2 and 2, 1, 0 both end at 0.
        if (player.status == 0)
            data.start_state = 0;
        else if (player.status == 1 && data.start_state > 1)
            data.start_state = 1;
    }
}

bool GuiRuntime::equipment_setup_message(Widget& screen, Widget* sender, std::uint16_t id,
                                         std::int32_t p1, std::int32_t p2) {
    (void)p2;
    if (!screen.data.equipment_setup) return default_widget_message(screen, sender, id);
    GuiEquipmentSetupData& data = *screen.data.equipment_setup;
    // Recomputed before the message is looked at, so that a button press is judged by the present
    // player map and not by that of the last update.
    equipment_setup_start_state(screen);
    const auto start_playing = [&] {
        host().level_start_after_loadout();
        switch_screen(&screen, nullptr);
    };
    if (id == kMsgPressed && sender && sender->name == "readybutton") {
        if (!network_game) {
            start_playing();
        } else if (hosting_network_game) {
            // The host presses twice to skip the wait. The first press needs state 1 or 2 and sets
            // status 3, which makes equipment_setup_update run the countdown. A second press at
            // status 3 starts play at once, but only in state 2, when nobody is still equipping.
            if (host().local_player_status() == 3) {
                if (data.start_state == 2) {
                    host().level_start_after_loadout();
                    host().send_play_game();
                    switch_screen(&screen, nullptr);
                    host().set_local_player_status(4);
                }
            } else if (data.start_state == 1 || data.start_state == 2) {
                host().set_local_player_status(3);
                host().set_network_ready_byte(1);
                // Keeps mark_game_started to one call per created lobby, even when a countdown is
                // cancelled and the host presses again; equipment_setup_created clears the mark.
                if (!data.started_mark) {
                    data.started_mark = 1;
                    host().mark_game_started();
                }
            }
        } else if (host().network_game_playing()) {
            // A client that presses Ready while the game is already being played goes straight in,
            // without the ready toggle below.
            start_playing();
            host().set_local_player_status(4);
        } else {
            // A press toggles the client between 1, equipping, and 2, ready. A status other than 1
            // goes back to 1, so pressing again withdraws the ready mark and restores the
            // EQS_EQUIP text.
            const bool readying = host().local_player_status() == 1;
            host().set_local_player_status(readying ? 2 : 1);
            const std::optional<std::string> text =
                host().GetString(readying ? "EQS_WAITING" : "EQS_EQUIP");
            if (text) {
                if (sender->type != 2)
                    throw_gui_runtime_unhosted(readying ? 0x002a2440u : 0x002a2490u,
                                               "0041beb0 on a ready button that is not a "
                                               "GuiButtonWidget");
                set_text(*sender, *text, false);
            }
        }
        return true;
    }
    if (id == kMsgPressed && sender && sender->name == "equipbutton") {
        Widget* modify = load_screen("GuiEquipmentModify", std::string("eqmodify"));
        if (!modify)
            throw_gui_runtime_unhosted(0x002a24f0u,
                                       "00418a80 GuiEquipmentModify \"eqmodify\" failed");
        // In a network game the loadout screen shows the wait and the
        // start's countdown on its "waitingforhost" text, which every update
        // needs; a screen without one stays shut and the lobby stays.
        if (network_game != 0 && !find_text_widget(modify, "waitingforhost")) {
            release_screen(modify);
            diagnostic_lines.push_back(
                "002a24f0 EQUIP (port-only): the disc's eqmodify has no \"waitingforhost\" text for a network "
                "game's wait and countdown; the equipment screen stays shut");
            return true;
        }
        // Opening the loadout screen withdraws a ready mark. If the status stayed at 2, the start
        // state could still be 2 while this player changes weapons.
        host().set_local_player_status(1);
        switch_screen(&screen, modify);
        return true;
    }
    // Answer 0 leaves the lobby and ends the mission; other answers go to the default handling.
    if (id == kMsgPopupAnswered && p1 == 0) {
        switch_screen(&screen, nullptr);
        host().mission_end_request(3);
        return true;
    }
    return default_widget_message(screen, sender, id);
}

// Only port 0 is served. Releases matter as well as presses, because L2 and R2 turn the figures
// for as long as they are held.
bool GuiRuntime::equipment_setup_input(Widget& screen, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    GuiEquipmentSetupData* data = screen.data.equipment_setup.get();
    const bool press = event.released == 0;
    switch (event.code) {
        case kPadUp:
        case kPadDown:
            return press;
        case kPadLeft:
        case kPadRight: {
            if (!press) return false;
            Widget* current = canvas.focus;
            send_message(current, &canvas, kMsgPlaySound, 0, 0);
            set_focus(next_focusable(screen, current, true));
            return true;
        }
        case kPadTriangle: {
            if (!press) return false;
            const std::optional<std::string> title = host().GetString("QuitTitle");
            const std::optional<std::string> message = host().GetString("QuitMessage");
            // The popup opens only if both strings exist, but the press counts as handled either
            // way.
            if (title && message) open_popup(5, title, message, &screen, 0);
            return true;
        }
        case kPadL2:
        case kPadR2:
            if (data) {
                const bool left = event.code == kPadL2;
                // A press adds the button's direction and its release takes it away again, so
                // opposite buttons cancel out. Pressing L2 gives 1, pressing R2 as well gives 0,
                // and then releasing L2 gives -1.
                data->spin = gui_add(data->spin, left == press ? 1.0f : -1.0f);
            }
            return true;
        default:
            return false;
    }
}

// The caller value ends up in the error, which tells the many uses of this helper apart when a
// field is missing.
void GuiRuntime::equipment_setup_row_text(const std::string& row, Widget* widget,
                                          const std::string& text, std::uint32_t caller) {
    if (!widget)
        throw_gui_runtime_unhosted(caller,
                                   "0041beb0 on a missing EQSETUP text field of player " + row);
    set_text(*widget, text, false);
}

void GuiRuntime::equipment_setup_update(Widget& screen, float frames) {
    if (!screen.data.equipment_setup) {
        update_children(screen, frames);
        return;
    }
    GuiEquipmentSetupData& data = *screen.data.equipment_setup;
    ++data.update_count;
    // Must run before the row loop, which only lowers this state further and decides by it whether
    // the countdown may go on.
    equipment_setup_start_state(screen);
    std::string report;
    std::optional<std::int32_t> headset_owner;
    for (std::int32_t index = 0; index < 4; ++index) {
        const std::string row = std::to_string(index + 1);
        Widget* name_text = find_text_widget(&screen, row + "value_agentname");
        Widget* rank_text = find_text_widget(&screen, row + "value_rank");
        Widget* status_text = find_text_widget(&screen, row + "value_status");
        Widget* headset = find_widget(&screen, row + "headset");
        if (name_text) {
            // Agent names stay on one line, shortened with "..." when too wide.
            name_text->text_option_a = 1;
            name_text->text_option_b = 1;
            if (name_text->layout) {
                name_text->layout->option_a = 1;
                name_text->layout->option_b = 1;
            }
        }
        const std::string headset_missing = "the missing \"" + row + "headset\" (+14 of null)";
        const GuiHost::NetworkPlayer player = host().network_player_map(index);
        if (!player.present) {
            data.rows[static_cast<std::size_t>(index)].row_absent = -1;
            // An empty row still needs all its widgets, since they are hidden or blanked here on
            // each update.
            if (!headset) throw_gui_runtime_unhosted(0x002a3488u, headset_missing);
            set_widget_flag(headset, kWidgetShown, false);
            equipment_setup_row_text(row, name_text, "", 0x002a349cu);
            equipment_setup_row_text(row, rank_text, "", 0x002a34b0u);
            equipment_setup_row_text(row, status_text, "", 0x002a34c4u);
            player_announced[static_cast<std::size_t>(index)] = 0;
            roster_text_updates[static_cast<std::size_t>(index)] = 0;
            report += " " + row + ":-";
            continue;
        }
        // Slots 1 to 4 become entries 0 to 3, and max also puts slot 0 in entry 0 instead of at
        // -1. From here on, figures, sounds and counters go by client, while the text fields go by
        // map index; the two can differ.
        const std::int32_t client = std::max(key_slot(player.key) - 1, 0);
        if (client > 3)
            throw_gui_runtime_unhosted(0x002a3080u,
                                       "a player slot above 3 (00506518 / display +48 index)");
        const auto c = static_cast<std::size_t>(client);
        // Runs once per entry until its flag is cleared. Entry 0 gets its disguise and agent data
        // like the others but no sound.
        if (!player_announced[c]) {
            player_announced[c] = 1;
            if (data.disguise_count != 0) host().add_disguise(index, client, 0x2a30d8);
            if (client != 0) host().roster_player_sound(player_sounds[c], player.key);
            host().send_agent_data();
        }
        EquipmentSetupRow& figure = data.rows[c];
        figure.weapons = host().player_attach_table(index).attach;
        figure.figure_shown = 1;
        figure.figure_loaded = 1;
        figure.row_absent = 0;

        AgentRecordBytes record;
        if (host().player_agent_record(index, record)) {
            // Name and rank stay blank for the first 11 updates that have a record. The counter is
            // compared before it is raised, so values 0 to 10 write blanks and the twelfth update
            // shows the texts.
            if (roster_text_updates[c] >= 11) {
                std::string name = host().agent_name(index);
                // A network tag goes in front of the name: tag AB and name Red give [AB] Red.
                if (const std::optional<std::string> tag = host().network_agent_name(index))
                    name = "[" + *tag + "] " + name;
                const std::string rank = host().network_rank_text(index);
                equipment_setup_row_text(row, name_text, name, 0x002a3170u);
                equipment_setup_row_text(row, rank_text, rank, 0x002a3190u);
            } else {
                equipment_setup_row_text(row, name_text, "", 0x002a31b0u);
                equipment_setup_row_text(row, rank_text, "", 0x002a31c4u);
            }
            ++roster_text_updates[c];
        } else {
            equipment_setup_row_text(row, name_text, "", 0x002a31e0u);
            equipment_setup_row_text(row, rank_text, "", 0x002a31f4u);
        }

        if (player.status == 0)
            data.start_state = 0;
        else if (player.status == 1)
            data.start_state = std::min(data.start_state, 1);
        Widget* label = data.waiting_label;
        if (!label)
            throw_gui_runtime_unhosted(
                0x002a3270u,
                "the countdown widget +d0 is null (002a3bf0 found no \"waitingforhost\")");
        if (player.status == 3) {
            if (data.start_state != 0) {
                // Grows by one for each player at status 3 on each update. The countdown tests it
                // only against zero, so its size means nothing there.
                ++countdown_ready;
                set_widget_flag(label, kWidgetShown, true);
            } else {
                // Nobody may stay in game while the game cannot start.
                countdown_ready = 0;
                data.start_state = 0;
                // Falling back to status 1 means Ready has to be pressed again before a new
                // countdown can begin.
                host().set_network_player_status(index, 1);
                set_widget_flag(label, kWidgetShown, false);
                if (host().network_ready_byte() != 0) host().set_network_ready_byte(0);
            }
        } else if (index == 0 && label->has(kWidgetShown)) {
            // Only map entry 0 cancels the countdown this way. The other rows pass here with
            // status 1 or 2 while it runs and must not stop it.
            countdown_ready = 0;
            set_widget_flag(label, kWidgetShown, false);
        }
        const std::optional<std::string> status = host().GetString(status_key(player.status));
        if (!status)
            throw_gui_runtime_unhosted(0x002a32f0u,
                                       "0041beb0 of a null status string (EQS_STAT_*)");
        equipment_setup_row_text(row, status_text, *status, 0x002a32f0u);
        if (player.local) host().headset_update(index);
        if (!headset)
            throw_gui_runtime_unhosted(player.headset ? 0x002a3330u : 0x002a3398u, headset_missing);
        set_widget_flag(headset, kWidgetShown, player.headset != 0);
        if (player.headset) {
            // The owner is fetched at most once per update, and only if some player has a headset.
            // The mark sent is 0 for a headset whose player is not the owner, 1 for a local owner
            // and 2 for a remote one.
            if (!headset_owner) headset_owner = host().headset_owner();
            const std::int32_t mark = index != *headset_owner ? 0 : (player.local ? 1 : 2);
            send_message(&screen, headset, kMsgAnimationStart, mark, 0);
        }
        if (player.local) roster_row = index;
        report += " " + row + ":" + hex8(static_cast<std::uint32_t>(player.key)) + "/" +
                  std::to_string(player.status) + (player.local ? "L" : "");
    }

    if (network_game) {
        if (countdown_ready != 0) {
            countdown_elapsed = gui_add(countdown_elapsed, frames);
            if (!data.waiting_label)
                throw_gui_runtime_unhosted(0x002a3500u, "the countdown widget +d0 is null");
            set_text(*data.waiting_label,
                     countdown_text(data.countdown_format, countdown_elapsed, 0x002a34f0u), false);
            // The elapsed time counts frames, and at 30 frames a second, the rate used for the
            // turn below, 300 are ten seconds. Clients show the same countdown but only the host
            // sends the start.
            if (hosting_network_game && countdown_elapsed > 300.0f) host().send_play_game();
        } else {
            // Back to zero, so that a cancelled countdown begins again at its full length.
            countdown_elapsed = 0.0f;
        }
        if (hosting_network_game) {
            data.start_state_shown = data.start_state;
            Widget* ready = find_widget(&screen, "readybutton");
            // The host may press Ready in state 1 too, so the button offers the start while
            // somebody is still equipping.
            const bool can_start = data.start_state == 1 || data.start_state == 2;
            const std::optional<std::string> text =
                host().GetString(can_start ? "EQS_START" : "EQS_WAITING");
            if (ready && ready->type == 2 && text) set_text(*ready, *text, false);
        }
    }

    // The figures turn only while the lobby is the topmost screen, the last child of the canvas.
    if (!canvas.children.empty() && canvas.children.back() == &screen) {
        float& yaw = data.turn[2];
        // A spin of 1 turns by pi in 30 frames, so one frame adds about 0.105. The single
        // correction below keeps the yaw between -pi and pi as long as a step stays under a full
        // turn.
        yaw = gui_add(yaw, gui_mul(gui_mul(gui_div(frames, 30.0f), kGuiPi), data.spin));
        if (yaw > kGuiPi)
            yaw = gui_sub(yaw, 2.0f * kGuiPi);
        else if (yaw < -kGuiPi)
            yaw = gui_add(yaw, 2.0f * kGuiPi);
    } else {
        // A button held when another screen opens may be released there, and this screen would
        // never see it. Dropping the spin keeps the figures from turning on by themselves later.
        data.spin = 0.0f;
    }
    update_children(screen, frames);

    report += " start level " + std::to_string(data.start_state);
    if (countdown_ready != 0) report += " countdown running";
    // A line is logged only when the report changes. The report therefore says just that a
    // countdown is running; with the growing countdown_ready value in it, it would differ on each
    // update.
    if (report != roster_report) {
        roster_report = report;
        diagnostic_lines.push_back("002a2f00 roster:" + report +
                                   " (00506508 = " + std::to_string(countdown_ready) + ")");
    }
}

void GuiRuntime::equipment_setup_wake(Widget& screen) {
    wake_widget(screen);
    if (GuiEquipmentSetupData* data = screen.data.equipment_setup.get()) {
        data->spin = 0.0f;
        // Each wake starts the figures at half a turn, whatever the yaw was before.
        data->turn[2] = kGuiPi;
    }
}

// Does nothing and returns false until the network game is being played, so it can be called
// repeatedly while waiting. Then it closes the lobby, the loadout screen and the popups, and sets
// status 4 as the Ready paths do.
bool GuiRuntime::close_loadout_for_play() {
    if (!network_game || !host().network_game_playing()) return false;
    host().loadout_pending_clear();
    if (Widget* lobby = find_open_screen("GuiEquipmentSetup")) {
        destroy_widget(lobby);
        discard_root(lobby, true);
    }
    if (Widget* modify = find_open_screen("GuiEquipmentModify")) destroy_widget(modify);
    // Popups can be stacked, so closing repeats until close_popup reports that nothing was closed.
    while (close_popup(-1)) {
    }
    host().set_local_player_status(4);
    return true;
}

}  // namespace tovik::gui
