// The loadout screen before a level starts ("eqmodify"): a column of slot
// buttons, the list of weapons that fit the focused slot, two stat columns
// comparing the attached weapon with the listed one, the preloaded weapon
// models, and in a network game the wait for the host and its countdown.

#include <algorithm>
#include <cstdint>

#include "console_float.h"
#include "gui_arith.h"
#include "gui_loadout_format.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Edits a working copy of the player's ten-entry loadout and hands it to the host when Square is
// pressed. Focusing a slot button sets the mode and edited class, then rebuilds, places and fills
// the weapon list; entering the list sets list_active, which lets row messages change the loadout.
// Entry 0 is the weapon in hand and held_class tells which class slot it was taken from, so the
// two must change together. The screen's own state lives in its equipment_modify data, while the
// countdown and the player announcements are kept in the runtime.
struct SlotButton {
    const char* name;
    std::int32_t mode;
    std::int32_t index;  // the loadout index the button edits
};

// The mode is the button's position in kModeButtons, while the index addresses the chosen and
// remembered arrays: "hipbutton" is mode 2 but edits entry 3. The two numbers are not
// interchangeable.
constexpr SlotButton kSlotButtons[] = {
    {"backbutton", 1, 2},    {"hipbutton", 2, 3},   {"legbutton", 3, 5},
    {"grenadebutton", 4, 8}, {"meleebutton", 5, 9}, {"equipbutton", 6, 0},
};

// Indexed by mode, so the order must match the modes in kSlotButtons; mode 0 is the reset button.
constexpr const char* kModeButtons[] = {"resetbutton",   "backbutton",  "hipbutton",  "legbutton",
                                        "grenadebutton", "meleebutton", "equipbutton"};

// The weapon classes the player chooses; the hand weapon is taken out of
// one of them.
constexpr std::int32_t kChoosableClasses[] = {2, 3, 5, 8, 9};

// Larger than the ten loadout entries, so a full ring of distinct items has at least three that
// are not attached and may be unloaded.
constexpr std::size_t kPreloadRingSize = 13;
constexpr std::uint32_t kDecoratorGainFocus = 0x4AC360;

// Turns an absent record into a throw that carries the caller's address and text, so callers can
// use the result without testing it.
GuiHost::WeaponRecord required_record(GuiHost& host, std::int32_t item, std::uint32_t address,
                                      const char* what) {
    GuiHost::WeaponRecord record = host.weapon_record(item);
    if (!record.present) throw_gui_runtime_unhosted(address, what);
    return record;
}

bool holds(const std::array<std::int32_t, 10>& loadout, std::int32_t item) {
    return std::find(loadout.begin(), loadout.end(), item) != loadout.end();
}

// The product is formed in 64 bits and then cut to its low 32, so a large one wraps instead of
// overflowing a signed integer: 4294967296 becomes 0.
std::int32_t clip_rounds_total(GuiHost& host, const GuiHost::WeaponRecord& record) {
    // The console multiplies in 32 bits.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(record.clip) *
                                     host.player_clips(record.clips));
}

}  // namespace

void GuiRuntime::equipment_modify_created(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    data.initialised = 1;
    // No slot button has had the focus yet; a mode below 1 keeps Right and a press from entering
    // the list.
    data.mode = -1;
    data.edit_class = 2;
    data.held_class = 0;
    // The saved copy is what the reset button restores; edits go to the chosen copy made from it
    // below.
    data.saved = host().player_attach_table(roster_row).attach;
    if (!network_game && host().disguise_skeleton_count() != 0)
        host().add_disguise(roster_row, 0, 0x2C1100);
    data.chosen = data.saved;
    if (data.saved[0] != -1) {
        const GuiHost::WeaponRecord record = required_record(
            host(), data.saved[0], 0x002c1150u, "a null weapon record of the player's held model");
        // The class later serves as an index into the ten loadout entries, so only 1 to 9 is
        // accepted; 0 stands for no known slot.
        if (record.weapon_class >= 1 && record.weapon_class <= 9)
            data.held_class = record.weapon_class;
    }
    data.saved_held_class = data.held_class;
    // Remembers what the player came in with, so that equipment_modify_build_list can offer these
    // weapons even when they are not among the unlocked ones.
    data.starting_weapons.clear();
    for (std::int32_t item : data.chosen)
        if (item != -1) data.starting_weapons.push_back(item);
    data.box1 = nullptr;
    data.box2 = nullptr;
    data.listed.clear();
    data.selected = 0;
    data.list_active = 0;
    data.remembered.fill(0);
    data.preload_ring.clear();
}

// Looks up the widgets the other methods depend on and caches them with the list geometry. The
// weapon list and the highlight must exist, while the figure displays may be missing.
void GuiRuntime::equipment_modify_activate(Widget& screen) {
    activate_widget(screen);
    GuiEquipmentModifyData* found = screen.data.equipment_modify.get();
    if (!found) return;
    GuiEquipmentModifyData& data = *found;

    // Returns null unless the widget exists and has type 28, so a box pointer is either null or a
    // display already tied to this screen.
    const auto bind_display = [&](const char* name, std::uint32_t callback) -> Widget* {
        Widget* display = find_widget(&screen, name);
        if (!display || display->type != 28) return nullptr;
        display->data.figure_owner = &screen;
        display->data.figure_callback = callback;
        return display;
    };
    bind_display("playercharacter", 0x2C2340);
    data.box1 = bind_display("1weaponbox", 0x2C2290);
    data.box2 = bind_display("2weaponbox", 0x2C21C0);

    Widget* list = find_widget(&screen, "weaponlist");
    if (!list || list->type != 8 || !list->data.text_list)
        throw_gui_runtime_unhosted(
            0x002c0924u,
            "EQMODIFY without its GuiTextListWidget \"weaponlist\" (+34 of a null list)");
    data.weapon_list = list;
    data.list_x = cvt_w_s(list->rect[0]);
    data.list_y = cvt_w_s(list->rect[1]);
    data.row_height = list->data.text_list->row_height;
    // One row less than the height holds: a list 200 high with rows of 20 gives 10 - 1 = 9.
    data.visible_rows =
        cvt_w_s(gui_sub(gui_div(list->rect[3], static_cast<float>(data.row_height)), 1.0f));

    data.highlight = find_widget(&screen, "select_weapon_highlight");
    if (!data.highlight)
        throw_gui_runtime_unhosted(
            0x002c0998u, "EQMODIFY without its \"select_weapon_highlight\" (+14 of a null widget)");
    // Neither is focusable to begin with; equipment_modify_enter_list gives the list its focus
    // explicitly.
    set_widget_flag(data.highlight, kWidgetFocusable, false);
    set_widget_flag(list, kWidgetFocusable, false);

    AgentRecordBytes record;
    const bool has_agent = host().player_agent_record(roster_row, record);
    Widget* agent = find_text_widget(&screen, "value_agent");
    if (!agent)
        throw_gui_runtime_unhosted(0x002c0a54u,
                                   "0041beb0 on an EQMODIFY text field the screen lacks");
    agent->text = has_agent ? host().agent_name(roster_row) : std::string("Player");
    commit_text(*agent);
    Widget* rank = find_text_widget(&screen, "value_rank");
    if (!rank)
        throw_gui_runtime_unhosted(0x002c0a94u,
                                   "0041beb0 on an EQMODIFY text field the screen lacks");
    // Without an agent record the rank comes from the string pool, and the host's agent rank is
    // not asked for.
    const std::optional<std::string> rank_text =
        has_agent ? std::optional<std::string>(host().agent_rank())
                  : host().string_from_pool("Rank_00", 1);
    if (!rank_text) throw_gui_runtime_unhosted(0x002c0ab8u, "0041beb0 of a null string");
    rank->text = *rank_text;
    commit_text(*rank);

    // A locked loadout disables all six slot buttons and empties the list. The reset button is not
    // in this group.
    if (locked_loadout) {
        for (const char* name : {"equipbutton", "backbutton", "hipbutton", "legbutton",
                                 "grenadebutton", "meleebutton"}) {
            Widget* button = find_widget(&screen, name);
            if (!button || button->type != 2)
                throw_gui_runtime_unhosted(0x002c0b14u, "EQMODIFY without its GuiButtonWidget \"" +
                                                            std::string(name) + "\"");
            set_widget_flag(button, kWidgetEnabled, false);
        }
        list_clear(*list);
        set_widget_flag(list, kWidgetFocusable, false);
        set_widget_flag(data.highlight, kWidgetFocusable | kWidgetShown, false);
    }

    for (int n = 1; n <= 2; ++n) {
        const std::optional<std::string> name =
            host().GetString("level_techname" + std::to_string(n));
        Widget* label = find_widget(&screen, "levelname" + std::to_string(n));
        if (name && label) set_text(*label, *name, false);
    }

    data.waiting_label = find_text_widget(&screen, "waitingforhost");
    data.countdown_format = host().GetString("EQS_COUNTDOWN").value_or("Starting in %d Seconds...");
    // countdown_ready belongs to the runtime and not to the screen, so a countdown already running
    // keeps the label visible when this screen opens.
    if (!(countdown_ready != 0 && network_game))
        set_widget_flag(data.waiting_label, kWidgetShown, false);

    if (Widget* previous = find_text_widget(&screen, "previousmenu")) {
        const std::optional<std::string> text =
            host().GetString(network_game ? "ExitScreen" : "ExitMission");
        if (!text) throw_gui_runtime_unhosted(0x002c0edcu, "0041beb0 of a null string");
        previous->text = *text;
        commit_text(*previous);
    }
}

// Handles focus, presses, row choices and the quit popup's answer. Rows are previewed by
// kMsgCellEntered and attached to the loadout only by kMsgCellChosen.
bool GuiRuntime::equipment_modify_message(Widget& screen, Widget* sender, std::uint16_t id,
                                          std::int32_t p1, std::int32_t p2) {
    GuiEquipmentModifyData* found = screen.data.equipment_modify.get();
    if (!found) return default_widget_message(screen, sender, id);
    GuiEquipmentModifyData& data = *found;
    const bool from_reset = sender && sender->name == "resetbutton";
    switch (id) {
        case kMsgFocusGained: {
            if (!sender) return false;
            for (const SlotButton& slot : kSlotButtons) {
                if (sender->name != slot.name) continue;
                data.mode = slot.mode;
                data.edit_class = slot.index;
                // Each class keeps its own last row, so going back to a slot returns to the place
                // the player left.
                data.selected = data.remembered[static_cast<std::size_t>(slot.index)];
                // equipment_modify_place_list lines the list up with this position, so it must be
                // stored before the list is built.
                data.button_y = cvt_w_s(sender->rect[1]);
                // The equip button lists the weapons already chosen for the slots; the others list
                // what is available in one class.
                if (slot.mode == 6)
                    equipment_modify_equip_list(screen);
                else
                    equipment_modify_build_list(screen);
                return false;
            }
            // Reset has no list of its own, so both stat columns and the list are emptied; mode 0
            // also keeps equipment_modify_show_attached blank.
            if (from_reset) {
                equipment_modify_show_stats(screen, '1', nullptr, 0x002bdf90u);
                equipment_modify_show_stats(screen, '2', nullptr, 0x002bdf90u);
                data.mode = 0;
                if (data.weapon_list) list_clear(*data.weapon_list);
            }
            return false;
        }
        case kMsgPressed:
            if (data.mode >= 1) {
                equipment_modify_enter_list(screen, sender);
            } else if (from_reset) {
                // The loadout and held_class are restored together, because held_class names the
                // slot that is empty while its weapon sits in entry 0.
                data.chosen = data.saved;
                data.held_class = data.saved_held_class;
                equipment_modify_show_attached(screen);
            }
            return false;
        case kMsgSleepQuery:
            screen.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
            return true;
        case kMsgPlaySound:
            // The reset button makes no confirm sound.
            return p1 == 1 && from_reset;
        case kMsgCellChosen: {
            // Row messages count only after the player has entered the list.
            if (!data.list_active) return false;
            data.selected = p2;
            data.remembered[static_cast<std::size_t>(data.edit_class)] =
                static_cast<std::uint16_t>(p2);
            // The "None" row has the index listed.size(), which fails the range test below, so the
            // choice stays -1 and empties the slot.
            std::int32_t choice = -1;
            if (p2 >= 0 && static_cast<std::size_t>(p2) < data.listed.size()) {
                const std::int32_t item = data.listed[static_cast<std::size_t>(p2)];
                const GuiHost::WeaponRecord record = required_record(
                    host(), item, 0x002bd600u, "a null weapon record of a listed item");
                // A weapon without a model counts as the "None" row.
                if (record.model != 0) choice = item;
            }
            std::array<std::int32_t, 10>& chosen = data.chosen;
            if (data.edit_class != 0) {
                // If this class supplies the weapon in hand, the choice replaces entry 0: with
                // held_class 2, picking item 14 in the back list sets chosen[0] and leaves
                // chosen[2] alone.
                chosen[static_cast<std::size_t>(
                    data.edit_class == data.held_class ? 0 : data.edit_class)] = choice;
            } else {
                // The old hand weapon goes back to its slot before the search, so picking it again
                // still finds its class. With 7 in hand from class 2 and 9 in chosen[3], picking 9
                // gives chosen[2] = 7, held_class = 3, chosen[0] = 9 and chosen[3] = -1.
                if (chosen[0] != -1) chosen[static_cast<std::size_t>(data.held_class)] = chosen[0];
                for (std::int32_t weapon_class : kChoosableClasses)
                    if (chosen[static_cast<std::size_t>(weapon_class)] == choice)
                        data.held_class = weapon_class;
                chosen[0] = choice;
                // A weapon must not be both in hand and in its slot. For "None" the test keeps the
                // weapon that was just put back.
                if (choice != -1) chosen[static_cast<std::size_t>(data.held_class)] = -1;
            }
            // Entries 1 and 4 are derived doubles of the hand and hip weapons. Hip weapon 9 in its
            // slot gives chosen[4] = 9; once in hand it gives chosen[1] = 9 and chosen[4] = -1.
            if (host().dual_wield_perk()) {
                chosen[1] = data.held_class == 3 ? chosen[0] : -1;
                chosen[4] = chosen[3];
            }
            equipment_modify_show_attached(screen);
            send_message(sender, &canvas, kMsgPlaySound, 1, 0);
            return false;
        }
        case kMsgCellEntered:
            if (!data.list_active) return false;
            data.selected = p2;
            data.remembered[static_cast<std::size_t>(data.edit_class)] =
                static_cast<std::uint16_t>(p2);
            // Preloads the row under the cursor and its neighbour on each side, so the next step
            // up or down finds its model already requested.
            equipment_modify_preload(screen, 3);
            equipment_modify_show_listed(screen);
            return false;
        case kMsgClosed:
            return default_widget_message(screen, sender, id);
        case kMsgPopupAnswered:
            // Only answer 0 leaves the mission; any other answer keeps the screen open with the
            // loadout unchanged.
            if (p1 != 0) return false;
            destroy_widget(&screen);
            host().mission_end_request(3);
            return true;
        default:
            return false;
    }
}

void GuiRuntime::equipment_modify_equip_list(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    data.listed.clear();
    // Entries 1 and 4 are left out because they only double the weapons of entries 0 and 3.
    for (std::size_t index : {0, 2, 3, 5, 8, 9})
        if (data.chosen[index] != -1) data.listed.push_back(data.chosen[index]);
    // The remembered row may lie past the end of a list that has since shrunk: row 4 with three
    // weapons goes back to row 0.
    if (data.selected < 0 || static_cast<std::size_t>(data.selected) >= data.listed.size())
        data.selected = 0;
    equipment_modify_place_list(screen, false);
    equipment_modify_fill_list(screen);
    equipment_modify_show_attached(screen);
    equipment_modify_show_listed(screen);
}

// Collects the weapons of the edited class: the host's whole table when the loadout is
// unrestricted, otherwise the unlocked ones followed by the starting ones. Filling comes last, as
// it reads the finished list and the selected row.
void GuiRuntime::equipment_modify_build_list(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    data.listed.clear();
    if (host().loadout_unrestricted()) {
        const std::int32_t count = host().weapon_count();
        for (std::int32_t item = 0; item < count; ++item) {
            const GuiHost::WeaponRecord record =
                required_record(host(), item, 0x002bf18cu, "a null weapon record");
            if (record.weapon_class == data.edit_class) data.listed.push_back(item);
        }
    } else {
        std::vector<std::int32_t> unlocked;
        host().unlocked_weapons(unlocked);
        for (std::int32_t item : unlocked) {
            const GuiHost::WeaponRecord record =
                required_record(host(), item, 0x002bf124u, "a null weapon record");
            if (record.weapon_class == data.edit_class) data.listed.push_back(item);
        }
        for (std::int32_t item : data.starting_weapons) {
            const GuiHost::WeaponRecord record =
                required_record(host(), item, 0x002bf260u, "a null weapon record");
            // A starting weapon that is also unlocked is already listed and must not appear twice.
            if (record.weapon_class == data.edit_class &&
                std::find(data.listed.begin(), data.listed.end(), item) == data.listed.end())
                data.listed.push_back(item);
        }
    }
    host().loadout_list(data.listed);
    // Only the selected row is loaded while the player moves between slots; the neighbours follow
    // once rows are entered.
    equipment_modify_preload(screen, 1);
    equipment_modify_place_list(screen, true);
    equipment_modify_fill_list(screen);
    equipment_modify_show_attached(screen);
    equipment_modify_show_listed(screen);
}

// Moves the list in whole rows from its original position toward the focused button, so that about
// half its rows lie on each side of it. The bounded form also caps the shift, and the flag picks
// the address reported for a zero row height.
void GuiRuntime::equipment_modify_place_list(Widget& screen, bool bounded) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    if (!data.weapon_list) return;
    if (data.row_height == 0)
        throw_gui_runtime_unhosted(bounded ? 0x002bf2c0u : 0x002bf434u,
                                   "div by a zero row height (+a4)");
    // Worked in 64 bits: the positions are whole pixels that may be far
    // apart, and the quotients truncate toward zero as the console's do.
    const std::int64_t count = static_cast<std::int64_t>(data.listed.size());
    const std::int64_t height = data.row_height;
    const std::int64_t distance = static_cast<std::int64_t>(data.list_y) - data.button_y;
    // With list_y 300, button_y 170, rows of 20 and four weapons, the distance is 130 and the
    // shift 130 / 20 - 4 / 2 = 4 rows.
    std::int64_t rows = std::max<std::int64_t>(0, distance / height - count / 2);
    // The shift may not exceed the spare rows: seven visible rows and four weapons allow 3, and a
    // list that fills the view is not shifted by rows at all.
    if (bounded) rows = std::min(rows, std::max<std::int64_t>(0, data.visible_rows - count));
    // The remainder keeps the offset from the button constant. In the example above y is 300 - 80
    // - 10 + 1 = 211, which is two rows and one pixel from 170.
    const std::int64_t y = data.list_y - height * rows - distance % height + 1;
    move_widget(*data.weapon_list, static_cast<float>(data.list_x), static_cast<float>(y));
}

// Rebuilds the rows from data.listed, so row numbers equal indices into it, with "None" as one
// extra row at the end. Message handling depends on this match.
void GuiRuntime::equipment_modify_fill_list(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    if (!data.weapon_list) return;
    Widget& list = *data.weapon_list;
    const auto count = static_cast<std::uint32_t>(data.listed.size());
    // A negative selection is raised to 0 first, since the unsigned conversion would turn it into
    // a huge row number.
    const auto selected = static_cast<std::uint32_t>(std::max(data.selected, 0));
    list_clear(list);
    set_list_extent(list, 1, count + 1);
    // Never views more rows than exist: three weapons with nine visible rows give 4, counting
    // "None", and twenty weapons give 9.
    const std::int64_t view =
        std::clamp<std::int64_t>(data.visible_rows, 0, static_cast<std::int64_t>(count) + 1);
    list_set_view(list, 1, static_cast<std::uint32_t>(view));
    list_select(list, 0, selected);
    GuiTextListWidgetData& rows = *list.data.text_list;
    rows.wrap = 1;
    rows.cursor = data.highlight;
    // The highlight stays hidden while a slot button has the focus; equipment_modify_enter_list
    // shows it again.
    if (data.highlight && canvas.focus != &list)
        set_widget_flag(data.highlight, kWidgetShown, false);
    for (std::uint32_t row = 0; row < count; ++row) {
        const GuiHost::WeaponRecord record = required_record(
            host(), data.listed[row], 0x002befb0u, "a null weapon record of a listed item");
        // A name without a localized string is shown as its raw key.
        list_add_row(list, host().GetString(record.name).value_or(record.name),
                     static_cast<std::int32_t>(row), 0);
    }
    list_add_row(list, host().GetString("NoneOption"), static_cast<std::int32_t>(count), 0);
    list_select(list, 0, selected);
    set_widget_flag(&list, kWidgetFocusable, false);
    set_widget_flag(data.highlight, kWidgetFocusable, false);
}

// Requests the models in a window centred on the selected row and keeps the ring ordered from
// least to most recently used. The count is 1 when a list is built and 3 while rows are browsed.
void GuiRuntime::equipment_modify_preload(Widget& screen, std::int32_t count) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    const auto listed = static_cast<std::int64_t>(data.listed.size());
    for (std::int32_t i = 0; i < count; ++i) {
        // With row 0 selected, five weapons and a count of 3, the positions are -1, 0 and 1; the
        // first wraps to 4, the last weapon.
        std::int64_t position = static_cast<std::int64_t>(data.selected) - count / 2 + i;
        if (position < 0)
            position += listed;
        else if (position > listed)
            position -= listed;
        // The "None" row (position n) has no model.
        if (position < 0 || position >= listed) continue;
        const std::int32_t item = data.listed[static_cast<std::size_t>(position)];
        std::vector<std::int32_t>& ring = data.preload_ring;
        // A model already loaded only moves to the back of the ring, which makes it the last to be
        // unloaded.
        if (auto held = std::find(ring.begin(), ring.end(), item); held != ring.end()) {
            ring.erase(held);
            ring.push_back(item);
            continue;
        }
        if (ring.size() >= kPreloadRingSize) {
            // Takes the oldest entry that is not in the loadout, as the attached weapons must keep
            // their models.
            const auto oldest = std::find_if(ring.begin(), ring.end(), [&](std::int32_t loaded) {
                return !holds(data.chosen, loaded);
            });
            if (oldest == ring.end())
                throw_gui_runtime_unhosted(
                    0x002bde98u, "a full preload ring with every entry attached (the +958 store)");
            // The old model is released before the new one is requested, so this ring never
            // accounts for more than its 13 models.
            host().weapon_model_unload(*oldest);
            ring.erase(oldest);
        }
        ring.push_back(item);
        host().weapon_model_preload(item);
    }
}

// Fills column 1 from the working loadout. It is called after each change to that loadout and
// comes out blank for the reset button or an empty slot.
void GuiRuntime::equipment_modify_show_attached(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    std::optional<GuiHost::WeaponRecord> record;
    if (data.mode != 0) {
        std::int32_t item = data.chosen[static_cast<std::size_t>(data.edit_class)];
        // The slot of the held class is empty while its weapon is in hand, so the weapon is looked
        // up in entry 0 instead.
        if (item == -1 && data.edit_class == data.held_class) item = data.chosen[0];
        if (item != -1)
            record = required_record(host(), item, 0x002be95cu,
                                     "a null weapon record of an attached model");
    }
    equipment_modify_show_stats(screen, '1', record ? &*record : nullptr, 0x002be910u);
}

void GuiRuntime::equipment_modify_show_listed(Widget& screen) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    std::optional<GuiHost::WeaponRecord> record;
    // Column 2 stays blank until the list is entered, and also on the "None" row, whose index lies
    // outside data.listed.
    if (data.list_active && data.selected >= 0 &&
        static_cast<std::size_t>(data.selected) < data.listed.size())
        record = required_record(host(), data.listed[static_cast<std::size_t>(data.selected)],
                                 0x002be3c4u, "a null weapon record of a listed item");
    equipment_modify_show_stats(screen, '2', record ? &*record : nullptr, 0x002be380u);
}

// Writes five text fields whose names end in the column character, such as "value_damage2". A null
// record clears them, and a field the screen lacks is skipped. The caller address serves only to
// report a missing string.
void GuiRuntime::equipment_modify_show_stats(Widget& screen, char column,
                                             const GuiHost::WeaponRecord* record,
                                             std::uint32_t caller) {
    const std::string suffix(1, column);
    const auto write = [&](const char* name, const auto& text_of) {
        Widget* widget = find_text_widget(&screen, name + suffix);
        if (!widget) return;
        widget->text = record ? text_of(*record) : std::string();
        commit_text(*widget);
    };
    write("value_weaponname", [&](const GuiHost::WeaponRecord& r) {
        return host().GetString(r.name).value_or(r.name);
    });
    write("value_firerate", [](const GuiHost::WeaponRecord& r) {
        return rated_statistic(r.fire_rating, kFireRateLimits);
    });
    write("value_damage", [&](const GuiHost::WeaponRecord& r) {
        // Only damage kind 7 with zero damage gets the wording from the string table; kind 7 with
        // a nonzero value is rated like any other weapon.
        if (r.damage_kind != 7 || r.damage != 0) return rated_statistic(r.damage, kDamageLimits);
        const std::optional<std::string> text = host().GetString("DMG_NONLETH");
        if (!text)
            throw_gui_runtime_unhosted(caller, "sprintf %s of the missing string 'DMG_NONLETH'");
        return *text;
    });
    write("value_clip_size",
          [](const GuiHost::WeaponRecord& r) { return counted_statistic(r.clip); });
    write("value_max_rounds", [&](const GuiHost::WeaponRecord& r) {
        return counted_statistic(clip_rounds_total(host(), r));
    });
}

Widget* GuiRuntime::equipment_modify_button(Widget& screen, std::int32_t mode) {
    // The mode is -1 until a button has been focused, so it has to be checked before it indexes
    // the name table.
    if (mode < 0 || mode > 6) return nullptr;
    return find_widget(&screen, kModeButtons[mode]);
}

// Shared by a press on a slot button and by Right on the pad. The button may be null, and then its
// message and the sound are left out.
void GuiRuntime::equipment_modify_enter_list(Widget& screen, Widget* button) {
    GuiEquipmentModifyData& data = *screen.data.equipment_modify;
    // Set before the focus moves, because row messages are ignored while it is zero.
    data.list_active = 1;
    if (data.weapon_list && canvas.focus != data.weapon_list) set_focus(data.weapon_list);
    if (data.highlight) data.highlight->flags |= kWidgetShown | kWidgetAwake;
    if (button) {
        send_message(&screen, button, 6, static_cast<std::int32_t>(kDecoratorGainFocus), 0);
        send_message(button, &canvas, kMsgPlaySound, 0, 0);
    }
}

// Leaves for the network lobby. The lobby is loaded first, so a failed load throws while this
// screen still exists; the game resumes only after the lobby is active.
void GuiRuntime::equipment_modify_hand_over(Widget& screen, std::uint32_t caller) {
    Widget* lobby = load_screen("GuiEquipmentSetup", std::string("eqsetup"));
    if (!lobby) throw_gui_runtime_unhosted(caller, "00418a80 GuiEquipmentSetup \"eqsetup\" failed");
    destroy_widget(&screen);
    activate_screen(lobby, 0);
    host().game_resume_after_loadout();
}

bool GuiRuntime::equipment_modify_input(Widget& screen, const GuiInputEvent& event) {
    // Only presses from port 0 are handled; releases and other kinds of event are passed on as
    // unhandled.
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    GuiEquipmentModifyData* found = screen.data.equipment_modify.get();
    if (!found) return false;
    GuiEquipmentModifyData& data = *found;
    switch (event.code) {
        case kPadSquare: {
            std::array<std::int32_t, 10>& chosen = data.chosen;
            // Puts the hand weapon back in its class slot before the host reads the loadout, since
            // held_class is passed separately. With 9 in hand from class 3, chosen[3] becomes 9,
            // chosen[0] becomes -1, and a double in entry 1 moves to entry 4.
            if (chosen[0] != -1 && data.held_class != 0) {
                chosen[static_cast<std::size_t>(data.held_class)] = chosen[0];
                chosen[0] = -1;
                if (chosen[1] != -1) {
                    chosen[4] = chosen[1];
                    chosen[1] = -1;
                }
            }
            host().inventory_from_loadout(chosen, data.held_class);
            if (network_game) {
                equipment_modify_hand_over(screen, 0x002bcd48u);
                return true;
            }
            host().level_start_after_loadout();
            destroy_widget(&screen);
            host().game_resume_after_loadout();
            return true;
        }
        case kPadTriangle: {
            // This way back to the lobby skips inventory_from_loadout, so the edits are not handed
            // to the host.
            if (network_game) {
                equipment_modify_hand_over(screen, 0x002bce20u);
                return true;
            }
            const std::optional<std::string> title = host().GetString("QuitTitle");
            const std::optional<std::string> message = host().GetString("QuitMessage");
            // The answer comes back to this screen as kMsgPopupAnswered. If either string is
            // missing no popup opens, but the press still counts as handled.
            if (title && message) open_popup(5, title, message, &screen, 0);
            return true;
        }
        case kPadLeft: {
            Widget* button = equipment_modify_button(screen, data.mode);
            if (!button || canvas.focus == button) return true;
            // Cleared before the focus moves, so a list rebuilt by the button's focus message
            // leaves column 2 blank.
            data.list_active = 0;
            set_focus(button);
            set_widget_flag(data.highlight, kWidgetFocusable, false);
            set_widget_flag(data.weapon_list, kWidgetFocusable, false);
            send_message(button, &canvas, kMsgPlaySound, 0, 0);
            return true;
        }
        case kPadRight:
            // Before any slot is focused, and on the reset button, there is no list to enter.
            if (data.mode < 1) return false;
            if (canvas.focus != data.weapon_list) {
                data.list_active = 1;
                equipment_modify_enter_list(screen, equipment_modify_button(screen, data.mode));
            }
            return true;
        default:
            return false;
    }
}

// Runs the network part of the screen: it follows the state of four players, announces each one
// once and advances the countdown while one is running.
void GuiRuntime::equipment_modify_update(Widget& screen, float frames) {
    GuiEquipmentModifyData* found = screen.data.equipment_modify.get();
    if (!found) return;
    GuiEquipmentModifyData& data = *found;
    for (std::int32_t index = 0; index < 4; ++index) {
        const GuiHost::NetworkPlayer player = host().network_player_map(index);
        if (!player.present) continue;
        Widget* label = data.waiting_label;
        if (!label)
            throw_gui_runtime_unhosted(0x002c0478u, "EQMODIFY's +958 \"waitingforhost\" is null");
        if (player.status == 3) {
            // Grows on every update for each player with status 3, so it is no count of players;
            // the screen only tests whether it is zero.
            ++countdown_ready;
            label->flags |= kWidgetShown;
        } else if (index == 0 && label->has(kWidgetShown)) {
            countdown_ready = 0;
            countdown_elapsed = 0.0f;
            set_widget_flag(label, kWidgetShown, false);
            if (host().network_ready_byte() != 0) host().set_network_ready_byte(0);
        }
        std::uint8_t& announced = player_announced[static_cast<std::size_t>(index)];
        // The mark is kept per player index in the runtime, so a player already announced is not
        // announced again by later updates. Player 0 gets no sound.
        if (!announced) {
            announced = 1;
            if (host().disguise_skeleton_count() != 0) host().add_disguise(index, index, 0x2C0560);
            if (index > 0)
                host().roster_player_sound(player_sounds[static_cast<std::size_t>(index)],
                                           player.key);
            host().send_agent_data();
        }
    }
    if (countdown_ready == 0) return;
    // Elapsed time is counted in frames and added up through gui_add; countdown_text turns it into
    // the label.
    countdown_elapsed = gui_add(countdown_elapsed, frames);
    if (data.waiting_label)
        set_text(*data.waiting_label,
                 countdown_text(data.countdown_format, countdown_elapsed, 0x002c0650u), false);
    // Only the hosting machine starts the game, and only past 300 frames: exactly 300 is not
    // enough.
    if (hosting_network_game && countdown_elapsed > 300.0f) host().send_play_game();
}

}  // namespace tovik::gui
