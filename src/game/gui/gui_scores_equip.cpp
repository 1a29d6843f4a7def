// The scores screen: one row per player (up to four) with the agent's name,
// a code-name label and eleven statistics, or on its second page the weapons
// each player carries; a turnable figure of each player beside the rows and,
// in a network game, an icon per player showing the connection quality. The
// end-game statistics screen is the same screen with its own message, input
// and wake handlers.

#include <array>
#include <cmath>
#include <string>

#include "gui_arith.h"
#include "gui_debrief.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Fills a table of up to four players and lets the user switch between its scores page and its
// equipment page. Activation looks up the widgets by name once and keeps their pointers in the
// screen's scores_equip record, which the later handlers share. Waking resets the page, messages
// and input change the page or the turning speed, and scores_update rewrites the texts from the
// host on each call. The lookup must therefore come before the first update. A missing icon or
// group is skipped, but a missing text field of a row in use raises an error.
constexpr std::uint8_t kGuiScoresEquipTextType = 1;
constexpr std::uint8_t kButtonType = 2;
constexpr std::uint8_t kCharacterDisplayType = 28;
constexpr std::uint32_t kScoresFigureCallback = 0x0035df30u;
constexpr std::uint32_t kGuiScoresEquipClipOnWake = 0x004bffa8u;
constexpr std::uint16_t kMsgShowFrame = 11;

// The order must match ScoresField, since the position here is the field index in a row. The row
// number goes in front: row 0, field 7 is the widget "1value_kills".
constexpr std::array<const char*, 20> kFieldNames{
    "value_agentname", "value_codename",   "value_shots",      "value_hits",
    "value_headshots", "value_knife",      "value_grenade",    "value_kills",
    "value_marks",     "value_elf",        "value_non_lethal", "value_collateral",
    "value_deaths",    "value_agentnamee", "value_codenamee",  "value_sidearm",
    "value_back",      "value_auxiliary",  "value_grenade2",   "value_melee"};

// Statistics run from 2 to 12 and weapons from 15 to 19 without gaps; the loops and the two lookup
// tables below count on that.
enum ScoresField : std::size_t {
    kAgentName = 0,
    kCodeName = 1,
    kFirstStatistic = 2,
    kMarks = 8,
    kElf = 9,
    kLastStatistic = 12,
    kAgentNameEquip = 13,
    kCodeNameEquip = 14,
    kFirstWeapon = 15,
    kLastWeapon = 19,
};

// The statistic each scores field shows (fields 2 to 12); the two ratio
// fields are worked out apart.
constexpr std::array<std::int32_t, 11> kFieldStatistics{27, 28, 20, 19, 22, 18, 0, 0, 24, 25, 26};
// The attach point each weapon field shows (fields 15 to 19).
constexpr std::array<std::size_t, 5> kWeaponAttachPoints{3, 2, 5, 8, 9};

// Where the update stops when a row lacks a field.
constexpr std::uint32_t kClearNamesSite = 0x0035c03cu;
constexpr std::uint32_t kNameSite = 0x0035c148u;
constexpr std::uint32_t kCodeNameSite = 0x0035c1f0u;
constexpr std::uint32_t kStatisticSite = 0x0035c2d4u;
constexpr std::uint32_t kNoRecordSite = 0x0035c41cu;
constexpr std::uint32_t kWeaponSite = 0x0035c6a8u;
constexpr std::uint32_t kAbsentSite = 0x0035c844u;

constexpr std::uint32_t kHandRecordSite = 0x0035c530u;
constexpr std::uint32_t kHandClearSite = 0x0035c7bcu;

// Each caller passes its own site, so the error tells which stage of the update met the missing
// field.
Widget& row_field(GuiScoresEquipData& data, std::size_t slot, std::size_t field,
                  std::uint32_t site) {
    Widget* widget = data.rows[slot][field];
    if (!widget)
        throw_gui_runtime_unhosted(site,
                                   "0041beb0 on a GuiScoresEquip text field the screen lacks");
    return *widget;
}

// The code-name label: "[", 0x11, the text, 0x10, "]", with a-z in upper
// case. The console's toupper reads below its table for bytes of 0x80 and
// above.
std::string code_name_label(const std::string& text) {
    // The label for "Abc" is "[", 0x11, "ABC", 0x10, "]". The loop runs over the whole label, but
    // the marks around the text lie outside a-z and stay as they are.
    std::string label = std::string("[\x11") + text + "\x10]";
    for (char& c : label) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80)
            throw_gui_runtime_unhosted(
                0x0012b290u, "toupper of a byte >= 0x80 (reads below the ctype table 00499c71)");
        if (byte >= 'a' && byte <= 'z') c = static_cast<char>(byte - 'a' + 'A');
    }
    return label;
}

// The class of the weapon in hand: the attach point its model sits on.
std::size_t hand_attach_point(GuiHost& host, std::int32_t item, std::uint32_t site) {
    const GuiHost::WeaponRecord record = host.weapon_record(item);
    if (!record.present)
        throw_gui_runtime_unhosted(site, "a null weapon record of an attached model");
    if (record.weapon_class > 9)
        throw_gui_runtime_unhosted(site, "an attach point >= 10 from record +30");
    return record.weapon_class;
}

}  // namespace

// Everything found here is kept as a plain pointer. The figure is hooked up even when the screen
// has no scores record; the rest needs the record.
void GuiRuntime::scores_activate(Widget& screen) {
    activate_widget(screen);
    GuiScoresEquipData* data = screen.data.scores_equip.get();
    if (Widget* figure = find_widget(&screen, "playercharacter");
        figure && figure->type == kCharacterDisplayType) {
        figure->data.figure_owner = &screen;
        figure->data.figure_callback = kScoresFigureCallback;
    }
    if (!data) return;
    for (std::size_t r = 0; r < data->rows.size(); ++r) {
        for (std::size_t f = 0; f < kFieldNames.size(); ++f) {
            Widget* field = find_widget(&screen, std::to_string(r + 1) + kFieldNames[f]);
            // A widget of the right name but another type counts as absent, because the update
            // writes text into these fields.
            if (field && field->type != kGuiScoresEquipTextType) field = nullptr;
            data->rows[r][f] = field;
            if (!field) continue;
            field->text_option_a = 1;
            field->text_option_b = 1;
            // A layout that already exists holds its own copy of the two options, so both places
            // are set.
            if (field->layout) {
                field->layout->option_a = 1;
                field->layout->option_b = 1;
            }
        }
    }
    if (data->show_connection) {
        for (std::size_t j = 0; j < data->connection_icons.size(); ++j) {
            Widget* icon = find_widget(&screen, "networkconnection" + std::to_string(j + 1));
            data->connection_icons[j] = icon;
            // Icons start hidden; the update shows one once its player has a valid connection
            // status.
            if (icon) show_debrief_widget(*icon, false);
        }
        if (network_game && data->connection_icons[0]) {
            // The clip lookup answers through the shared found_key. It is cleared first so that an
            // unanswered message cannot leave an older key to be read as the result, and cleared
            // again afterwards so that this key does not linger.
            found_key = nullptr;
            // Only the first icon is asked, and its frame range then serves all the icons.
            send_message(&screen, data->connection_icons[0], kMsgClipLookup,
                         static_cast<std::int32_t>(kGuiScoresEquipClipOnWake), 0);
            if (found_key) {
                data->connection_first_frame = found_key->first_frame;
                data->connection_last_frame = found_key->last_frame;
            }
            found_key = nullptr;
        }
    }
    for (std::size_t j = 0; j < data->stats_groups.size(); ++j) {
        const std::string digit = std::to_string(j + 1);
        data->stats_groups[j] = find_widget(&screen, digit + "player_stats_grp");
        data->equipment_groups[j] = find_widget(&screen, digit + "player_stats_grpe");
    }
}

// The screen returns to the scores page on each wake, whatever page it was left on.
void GuiRuntime::scores_wake(Widget& screen) {
    wake_widget(screen);
    show_equipment(screen, 0);
}

// Expects 0 for scores or 1 for equipment. Any other value would hide both groups, as each is
// compared with its own number.
void GuiRuntime::show_equipment(Widget& screen, std::int32_t on) {
    if (GuiScoresEquipData* data = screen.data.scores_equip.get()) data->equipment_shown = on;
    if (Widget* scores = find_widget(&screen, "score_grp")) show_debrief_widget(*scores, on == 0);
    if (Widget* equipment = find_widget(&screen, "equipment_grp"))
        show_debrief_widget(*equipment, on == 1);
    Widget* button = find_widget(&screen, "button_equip_score");
    if (button && button->type == kButtonType) {
        // A string the host lacks leaves the button blank instead of raising an error.
        button->text = host().GetString(on ? "ScoresEquipScr1" : "ScoresEquipScr0").value_or("");
        text_box_wake(*button);
    }
}

// A press from any sender flips the page. Without a record the page counts as scores, so the press
// asks for equipment.
bool GuiRuntime::scores_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t,
                                std::int32_t) {
    if (id == kMsgPressed) {
        GuiScoresEquipData* data = screen.data.scores_equip.get();
        show_equipment(screen, data && data->equipment_shown != 0 ? 0 : 1);
        return true;
    }
    return default_widget_message(screen, sender, id);
}

// Handles only events of kind 1 from port 0. True means the event was used up; releases other than
// those of L2 and R2 are passed on.
bool GuiRuntime::scores_input(Widget& screen, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0) return false;
    GuiScoresEquipData* data = screen.data.scores_equip.get();
    const bool press = event.released == 0;
    if (event.code == kPadL2 || event.code == kPadR2) {
        // Press and release cancel out: L2 adds 1 when pressed and -1 when released, R2 the
        // reverse. Holding both gives 0, so the figure stands still.
        const float turn = (event.code == kPadL2) == press ? 1.0f : -1.0f;
        if (data) data->turn_input += turn;
        return true;
    }
    if (!press) return false;
    if (event.code == kPadTriangle) {
        // Triangle steps back one level: from equipment to scores, and from scores out to the
        // menu.
        if (data && data->equipment_shown != 0)
            show_equipment(screen, 0);
        else
            return_to_menu(screen);
        return true;
    }
    if (event.code == kPadStart) {
        if (!hud_present)
            throw_gui_runtime_unhosted(0x0035b090u, "start press without the HUD (*004ffc2c)");
        if (!menu_open) return false;
        close_page(screen);
        return true;
    }
    return false;
}

// Rewrites every row on each call, then turns the figure and updates the children last, so that
// they see this frame's values.
void GuiRuntime::scores_update(Widget& screen, float ticks) {
    GuiScoresEquipData* data = screen.data.scores_equip.get();
    if (!data) {
        update_children(screen, ticks);
        return;
    }
    const auto set_field = [&](std::size_t slot, std::size_t field, const std::string& text,
                               std::uint32_t site) {
        set_text(row_field(*data, slot, field, site), text, false);
    };
    // A row without a player: no name, "#" for the statistics, no weapons.
    const auto clear_row = [&](std::size_t slot, std::uint32_t site) {
        set_field(slot, kAgentName, "", site);
        for (std::size_t f = kFirstStatistic; f <= kLastStatistic; ++f)
            set_field(slot, f, "#", site);
        for (std::size_t f = kFirstWeapon; f <= kLastWeapon; ++f) set_field(slot, f, "", site);
    };

    for (std::size_t r = 0; r < data->rows.size(); ++r) {
        // A row without an agent-name widget counts as a row the screen does not have. When that
        // widget exists, the other three name fields must exist too.
        if (!data->rows[r][kAgentName]) continue;
        for (std::size_t f : {kAgentName, kCodeName, kAgentNameEquip, kCodeNameEquip})
            set_field(r, f, "", kClearNamesSite);
    }

    for (std::int32_t i = 0; i < 4; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const PlayerEntry entry = host().player_entry(i);
        if (entry.present) {
            // Bits 24 to 30 of the key hold the row number counted from 1. A key of 0x02000000
            // gives 2 - 1 = row 1, and a zero there gives -1, which is raised to row 0. Values of
            // 5 and more are refused below, since there are only four rows.
            std::int32_t slot = ((entry.key >> 24) & 0x7F) - 1;
            if (slot < 0) slot = 0;
            if (slot > 3)
                throw_gui_runtime_unhosted(0x0035c0acu,
                                           "a player slot above 3 (display +1a4 index)");
            // Two indexes are in use from here on: the row texts and the figure's items go by this
            // slot, the absent mark and the group visibility by the player index i.
            const auto o = static_cast<std::size_t>(slot);
            ScoresFigureSlot& figure = data->figure_slots[o];
            figure.attach = host().player_attach_table(i).attach;
            figure.filled = 1;
            data->player_present[o] = 1;
            data->figure_slots[index].absent = 0;

            AgentRecordBytes record;
            // Only the presence of the record matters here; the name and statistics come from
            // separate host calls.
            if (host().player_agent_record(i, record)) {
                const std::string name = host().agent_name(i);
                set_field(o, kAgentName, name, kNameSite);
                set_field(o, kAgentNameEquip, name, kNameSite);
                // The code name belongs to the slot and not to the agent: slot 1 shows the string
                // "PlayerName1".
                const std::string key = "PlayerName" + std::to_string(slot);
                const std::optional<std::string> label = host().GetString(key);
                if (!label)
                    throw_gui_runtime_unhosted(0x0035c16cu,
                                               "sprintf %s of the missing string '" + key + "'");
                const std::string code_name = code_name_label(*label);
                set_field(o, kCodeName, code_name, kCodeNameSite);
                set_field(o, kCodeNameEquip, code_name, kCodeNameSite);
                for (std::size_t f = kFirstStatistic; f <= kLastStatistic; ++f) {
                    std::int32_t value = 0;
                    if (f == kMarks || f == kElf) {
                        // Hits per shot, and marks per marking shot.
                        const std::int32_t numerator =
                            host().agent_statistic(i, f == kElf ? 28 : 30);
                        const std::int32_t divisor = host().agent_statistic(i, f == kElf ? 27 : 29);
                        // A zero divisor becomes 1, so a player who has not fired yet does not
                        // cause a division by zero.
                        value = statistic_percent(numerator, divisor == 0 ? 1 : divisor);
                    } else {
                        // Subtracting 2 turns the field into a table index: field 7 reads entry 5,
                        // which is statistic 18. The two zero entries belong to the ratio fields
                        // and are never read here.
                        value = host().agent_statistic(i, kFieldStatistics[f - kFirstStatistic]);
                    }
                    set_field(o, f, std::to_string(value), kStatisticSite);
                }
            } else {
                clear_row(o, kNoRecordSite);
            }

            // Entry 0 is the item in hand, and -1 marks an empty entry. The item is copied to the
            // attach point of its class so that the loop below lists it with the carried weapons.
            // An item of class 3 in hand thus appears in value_sidearm, which reads point 3.
            const std::int32_t hand = figure.attach[0];
            std::size_t hand_class = 0;
            if (hand != -1) {
                hand_class = hand_attach_point(host(), hand, kHandRecordSite);
                figure.attach[hand_class] = hand;
            }
            for (std::size_t w = 0; w < kWeaponAttachPoints.size(); ++w) {
                const std::int32_t item = figure.attach[kWeaponAttachPoints[w]];
                std::string text;
                if (item != -1) {
                    const GuiHost::WeaponRecord weapon = host().weapon_record(item);
                    // A weapon without a record shows nothing rather than
                    // reading through a missing record.
                    if (weapon.present) text = host().GetString(weapon.name).value_or(weapon.name);
                }
                set_field(o, kFirstWeapon + w, text, kWeaponSite);
            }
            // Undoes the copy after the texts are written, so the item does not stay listed at its
            // class's attach point.
            if (hand != -1) figure.attach[hand_attach_point(host(), hand, kHandClearSite)] = -1;
        } else {
            data->figure_slots[index].absent = -1;
            if (data->rows[index][kAgentName]) clear_row(index, kAbsentSite);
        }
        for (Widget* group : {data->stats_groups[index], data->equipment_groups[index]})
            if (group) show_debrief_widget(*group, entry.present != 0);
    }

    if (data->show_connection) {
        for (std::size_t j = 0; j < data->connection_icons.size(); ++j) {
            Widget* icon = data->connection_icons[j];
            if (!icon) continue;
            const auto player = static_cast<std::int32_t>(j);
            ConnectionStatus status;
            // An absent player is not asked for a status; the object keeps its initial values, and
            // their valid flag decides.
            if (host().player_entry(player).present)
                status = host().player_connection_status(player);
            if (!status.valid) {
                show_debrief_widget(*icon, false);
                continue;
            }
            // Written as a negated range test so that a NaN is refused as well.
            if (!(status.status >= 0.0f && status.status <= 1.0f))
                throw_gui_runtime_unhosted(0x0042b320u,
                                           "a connection status outside the original 0..1 range");
            show_debrief_widget(*icon, true);
            const auto span =
                static_cast<float>(data->connection_last_frame - data->connection_first_frame);
            // A full status of 1 gives the first frame and 0 the last. With frames 10 to 30 and a
            // status of 0.75 this is 20 * 0.25 + 10 = frame 15.
            const std::int32_t frame =
                gui_cvt_w_s(gui_mul(span, gui_sub(1.0f, status.status)), 0x0042b320u) +
                data->connection_first_frame;
            send_message(&screen, icon, kMsgShowFrame, frame, 0);
        }
    }

    // The figure turns only while this is the topmost screen. When another covers it the turning
    // input is dropped, because the release of a held button may then go to that other screen.
    if (!canvas.children.empty() && canvas.children.back() == &screen) {
        // One held button turns the figure by pi in 30 ticks, a full circle in 60.
        float angle = data->figure_turn[2] + ticks / 30.0f * kGuiPi * data->turn_input;
        // Keeps the angle between -pi and pi. One correction is enough as long as a single step is
        // not longer than a full circle.
        if (angle > kGuiPi)
            angle -= 2.0f * kGuiPi;
        else if (angle < -kGuiPi)
            angle += 2.0f * kGuiPi;
        data->figure_turn[2] = angle;
    } else {
        data->turn_input = 0.0f;
    }
    update_children(screen, ticks);
}

}  // namespace tovik::gui
