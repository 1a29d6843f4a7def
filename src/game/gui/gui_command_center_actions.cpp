// What the command center's buttons do (missions, personnel pages, online
// pages, the ZIRI files, movies) and its answers to its own popups, and the
// per-frame update that checks the server's notice and makes buttons with
// unseen content pulse.

#include <cmath>

#include "gui_arith.h"
#include "gui_level_table.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Values 24 to 28 are handed to open_popup or open_keyboard as the answer id and come back as p1
// of kMsgPopupAnswered, so each must stay distinct.
constexpr std::int32_t kGuiCommandCenterActionsLeavePopup = 25;
constexpr std::int32_t kAskCellName = 26;
constexpr std::int32_t kCellNameEntered = 27;
constexpr std::int32_t kCellNameAgain = 28;
constexpr std::int32_t kNoPagePopup = 24;
// Slots 20 and 23 lie outside the mission range 0 to 16, so range tests on the slot must treat
// them separately.
constexpr std::int32_t kGuiCommandCenterActionsUnlockSlot = 20;
constexpr std::int32_t kGuiCommandCenterActionsTrainingSlot = 23;
constexpr std::int32_t kStartMission = 3;
constexpr std::uint16_t kNetScreenEvent = 0x2000;
constexpr float kPulsePeriodMs = 500.0f;
constexpr float kMsPerFrame = 33.333332f;
constexpr Colour kPulseBase{96.0f / 255.0f, 126.0f / 255.0f, 132.0f / 255.0f, 1.0f};
constexpr std::int32_t kBackgroundCues[] = {34, 159, 280, 397, 509, 621, 723, 824, 928, 1009, 1108};

// Ties a button's name to the screen it opens. When achievement is 0 or more it indexes
// kAchievementLists instead, and class_name and file stay null and must not be loaded.
struct PersonnelPage {
    const char* button;
    const char* class_name;
    const char* file;
    std::int32_t achievement;  // -1: an ordinary page
};

constexpr PersonnelPage kPersonnelPages[] = {
    {"modify_agent", "GuiAgentModify", "AGENTMOD", -1},
    {"statistics", "GuiMissionStatistics", "STATS", -1},
    {"dossier", "GuiDossiers", "DOSSIERS", -1},
    {"rank", "GuiRanks", "RANKS", -1},
    {"ratings", "GuiRatings", "RATINGS", -1},
    {"special_ratings", nullptr, nullptr, 0},
    {"commendations", nullptr, nullptr, 1},
    {"medals", nullptr, nullptr, 2},
    {"tovik_brenth", "GuiTovikBrenth", "TOVIK", -1},
};

// One row per achievement kind. The row order must match the achievement numbers in
// kPersonnelPages: "medals" has 2 and so gets the MEDALS row.
struct AchievementList {
    const char* file;
    std::int32_t bitmap_kind;
    std::int32_t bitmap_base;
};

constexpr AchievementList kAchievementLists[3] = {
    {"SARATING", 3, 26}, {"COMENDAT", 4, 1}, {"MEDALS", 2, 1}};

}  // namespace

Widget* GuiRuntime::open_achievement_screen(std::int32_t kind) {
    // Guards the index into the three-row table below.
    if (kind < 0 || kind > 2) return nullptr;
    const AchievementList& list = kAchievementLists[kind];
    Widget* screen = load_screen("GuiAchievementScreen", list.file);
    if (!screen) return nullptr;
    if (GuiMissionStatisticsData* record = screen->data.mission_statistics.get()) {
        record->achievement_index = kind;
        record->return_screen = "CSUBMENU";
        record->bitmap_kind = list.bitmap_kind;
        record->bitmap_base = list.bitmap_base;
    }
    return screen;
}

// Returns true when the message is used up here, otherwise whatever save_widget_event answers.
// Only popup answers and presses get past the first switch; a press is then told apart by the
// group widget that is the sender's parent. The screen must carry command center data, which is
// read without a null test.
bool GuiRuntime::command_center_message(Widget& screen, Widget* sender, std::uint16_t id,
                                        std::int32_t p1, std::int32_t p2) {
    GuiCommandCenterData& c = *screen.data.command_center;
    const auto pass_on = [&] {
        if (p1 == 19) return true;
        return save_widget_event(screen, sender, id, p1, p2);
    };
    // A page that failed to load leaves the command center standing. Otherwise the screen is
    // destroyed before the page is activated, so callers must not touch the screen, its data or
    // the sender afterwards.
    const auto open_page = [&](Widget* page) {
        if (!page) return;
        destroy_widget(&screen);
        activate_screen(page, 0);
    };
    switch (id) {
        case kMsgFocusGained:
            // Remembers the focused widget separately for each group; the bound test keeps an
            // out-of-range group from writing past the array. The message is still passed on.
            if (c.group < c.group_focus.size()) c.group_focus[c.group] = sender;
            return pass_on();
        case kMsgPlaySound:
            if (p1 == 1) return true;
            return pass_on();
        case kMsgOpened:
            c.restore_focus = true;
            return true;
        case kNetScreenEvent:
            throw_gui_runtime_unhosted(0x0033D0C0u, "net screen event 0x2000");
        case kMsgPopupAnswered:
            break;
        case kMsgPressed:
            break;
        default:
            return pass_on();
    }
    if (id == kMsgPopupAnswered) {
        if (p1 == kGuiCommandCenterActionsLeavePopup) {
            // The lobby's records go to the agent before save_and_leave runs, so the order of
            // these two calls matters.
            if (host().lobby_present()) host().lobby_records_to_agent();
            save_and_leave(screen);
            close_popup(c.popup_id);
            return true;
        }
        // The first question and the retry share this path. A refused name goes round in a loop:
        // answer 26 opens the keyboard, the keyboard answers 27, a failed creation opens popup 28,
        // and its answer opens the keyboard again.
        if (p1 == kAskCellName || p1 == kCellNameAgain) {
            if (Widget* keyboard = load_screen("GuiKeyboard", "KEYBOARD"))
                open_keyboard(*keyboard, lobby_string(93), std::string(), &screen, 15,
                              kCellNameEntered, 0);
            return true;
        }
        if (p1 == kCellNameEntered) {
            // For this answer the sender is expected to be the keyboard. A sender without keyboard
            // data, an empty result, a leading NUL or an absent lobby all end the dialogue quietly
            // with true.
            const GuiKeyboardData* entered =
                sender && sender->data.keyboard ? sender->data.keyboard.get() : nullptr;
            if (host().lobby_present() && entered && entered->result && !entered->result->empty() &&
                entered->result->front() != '\0') {
                // Cuts the text at the first NUL, so "AB" followed by a NUL and leftovers becomes
                // just "AB".
                const std::string name = string_before_nul(*entered->result);
                // This popup has no widget to answer to; its id is kept because closing it below
                // is the only use made of it.
                const std::int32_t wait = open_popup(
                    0, std::nullopt, format_lobby_string(126, name, std::nullopt), nullptr, 0);
                if (host().cell_create(name)) {
                    net_navigator(screen, 3);
                } else {
                    const std::int32_t error = host().lobby_error_code();
                    // Picks the lobby string for the error: 26 gives string 96, for example, and a
                    // code not listed gives 99.
                    const std::int32_t message = error == 3    ? 97
                                                 : error == 26 ? 96
                                                 : error == 27 ? 95
                                                 : error == 28 ? 98
                                                               : 99;
                    open_popup(5, lobby_string(94),
                               format_lobby_string(message, name, std::nullopt), &screen,
                               kCellNameAgain);
                }
                // Runs after success and failure alike. It closes by id because the error popup
                // may have been opened in the meantime and has to stay.
                close_popup(wait);
            }
            return true;
        }
        return pass_on();
    }

    // A button of one of the groups was pressed.
    if (!sender)
        throw_gui_runtime_unhosted(0x002958B0u, "activation without a sender (reads sender +1c)");
    // The group tests below also require a non-null parent, so a sender without one cannot match a
    // group entry that is itself null.
    Widget* group = sender->parent;
    const std::string& name = sender->name;
    // A copy, so the calls below cannot change the slot halfway through handling the press.
    const std::int32_t slot = c.selected_slot;
    if (group && group == c.groups[1]) {
        // Handled before a level is worked out, so it also works for slots that have none.
        if (name == "ziri_files") {
            enter_group(screen, 4);
            return true;
        }
        // Slots 0 to 16 are their own level index and slot 23 becomes level 17; others, slot 20
        // included, stay at -1.
        std::int32_t level = -1;
        if (slot >= 0 && slot <= 16)
            level = slot;
        else if (slot == kGuiCommandCenterActionsTrainingSlot)
            level = 17;
        select_level(level);
        // Must come before the kGuiLevels lookup, which -1 would index out of bounds. The
        // selection has already been passed on as -1 by then.
        if (level == -1) return true;
        level_name = std::string(kGuiLevels[static_cast<std::size_t>(level)].name);
        if (name == "play_mission") {
            if (!online_mode) {
                start_requested = true;
                start_networked = false;
                start_training = slot == kGuiCommandCenterActionsTrainingSlot;
                // The old request has to be saved before the next line overwrites it.
                previous_flow_request = flow_request;
                flow_request = kStartMission;
                // The mission number is the slot plus one: slot 0 starts 1 and the training slot
                // 23 passes 24, not its level index 17.
                host().mission_start(host().current_agent(), slot + 1, 5, 0, 1);
            } else if (lan_session && !lan_mode) {
                throw_gui_runtime_unhosted(0x00295D44u,
                                           "the command centre's mission setup from a lobby room");
            } else if (!net_navigator(screen, 6)) {
                open_popup(2, std::nullopt, lobby_string(91), &screen, kNoPagePopup);
            }
        } else if (name == "join_mission") {
            if (lan_mode) {
                // A LAN join goes through the join-mission screen, which
                // lists the games the LAN link finds and joins the chosen
                // one before its level starts: starting the level here would
                // start it alone, with no game joined.
                if (!net_navigator(screen, 2))
                    open_popup(2, std::nullopt, lobby_string(91), &screen, kNoPagePopup);
            } else if (!lan_session && slot >= 0 && slot <= 16 && online_segment >= 0) {
                // Outside LAN mode only slots 0 to 16 get here; the training slot has a level but
                // its join press does nothing.
                if (!net_navigator(screen, 2))
                    open_popup(2, std::nullopt, lobby_string(91), &screen, kNoPagePopup);
            }
        }
        return true;
    }
    if (group && group == c.groups[3]) {
        for (const PersonnelPage& page : kPersonnelPages) {
            if (name != page.button) continue;
            open_page(page.achievement >= 0 ? open_achievement_screen(page.achievement)
                                            : load_screen(page.class_name, page.file));
            // Stops at once because name refers into the sender, which may have just been
            // destroyed along with the screen.
            break;
        }
        return true;
    }
    if (group && group == c.groups[2]) {
        // Drops the level selection before an online page opens; -1 is the same "no level" value
        // the mission group uses.
        select_level(-1);
        if (name == "agency_cell") {
            // When the cell page cannot be reached, the popup's answer (26) starts the naming
            // dialogue handled above.
            if (!net_navigator(screen, 3))
                open_popup(5, std::nullopt, lobby_string(92), &screen, kAskCellName);
        } else if (name == "contacts") {
            net_navigator(screen, 4);
        } else if (name == "online_prefs") {
            // Set before the navigator call, so the value is in place when the page opens.
            online_options_entry = 1;
            net_navigator(screen, 5);
        } else {
            enter_group(screen, 0);
        }
        return true;
    }
    if (group && group == c.groups[4]) {
        // The button's value is the category: 5 leads to the movie group, -1 does nothing, and
        // other values open the slide show.
        const std::int32_t category = sender->value;
        if (category == 5) {
            enter_group(screen, 5);
        } else if (category != -1) {
            if (Widget* show = load_screen("GuiSlideShow", "ZEUSHELL")) {
                slide_show_set_owner(*show, "GuiCommandCenter", screen.name, 0);
                const bool media = slot == kGuiCommandCenterActionsUnlockSlot;
                // The unlock slot uses the fixed number 18 with the media flag set; other slots
                // use slot plus one, so slot 4 loads 5.
                slide_show_load_ziri(*show, media ? 18u : static_cast<std::uint32_t>(slot + 1),
                                     category, -1, media);
                switch_screen(&screen, show);
            }
        }
        return true;
    }
    if (group && group == c.groups[5]) play_level_movie(screen, *sender);
    return true;
}

// The elapsed time arrives in frames and is turned into milliseconds for the pulse. Colours are
// worked out afresh on each call from the profile, so a button stops pulsing without being told.
void GuiRuntime::command_center_update(Widget& screen, float frames) {
    GuiCommandCenterData& c = *screen.data.command_center;
    if (c.background_circle) {
        send_message(&screen, c.background_circle, 9, 0, 0);
        for (std::int32_t cue : kBackgroundCues) {
            if (static_cast<float>(cue) <= frames) {
                send_message(&screen, &canvas, kMsgPlaySound, 8, 0);
                break;
            }
        }
    }
    update_children(screen, frames);
    show_server_notice(screen, c.start_button);
    // The other groups have no pulsing buttons; while one of them is open the pulse time stands
    // still.
    if (c.group != 1 && c.group != 3 && c.group != 4 && c.group != 5) return;

    // Wraps within 500 ms: from 490, one frame more gives 523.33, which becomes 23.33.
    c.pulse_time = gui_fmod(gui_add(c.pulse_time, gui_mul(frames, kMsPerFrame)), kPulsePeriodMs);
    // A triangle wave from 1 down to 0 and back: 0 ms gives 1, 125 ms gives 0.5, 250 ms gives 0
    // and 375 ms gives 0.5 again.
    const float s = std::fabs(gui_sub(1.0f, gui_div(gui_mul(2.0f, c.pulse_time), kPulsePeriodMs)));
    Colour pulse{};
    // Blends from the base colour at s = 0 to white at s = 1; at 0.5 red is about 0.69. Alpha
    // stays 1 because its base is 1.
    for (std::size_t k = 0; k < 4; ++k)
        pulse[k] = gui_add(kPulseBase[k], gui_mul(s, gui_sub(1.0f, kPulseBase[k])));
    // Writes white when not pulsing, so a button never stays stuck at a half-blended colour. Null
    // widgets are skipped.
    const auto colour = [&](Widget* widget, bool pulsing) {
        if (widget) set_text_colour(*widget, pulsing ? pulse : kWhite);
    };
    const std::uint32_t agent = host().current_agent();
    const std::int32_t slot = c.selected_slot;
    switch (c.group) {
        case 1:
            // Slots 20 and 23 fail the first test, so the profile is not asked and the button
            // stays white.
            if (c.ziri_files_button)
                colour(c.ziri_files_button,
                       slot <= 16 && host().profile_level_bonus(agent, slot + 1, -1) != 0);
            break;
        case 3:
            colour(c.modify_agent_button, host().profile_byte(agent, 2920) != 0);
            break;
        case 4: {
            // Counted from 1 here, unlike the level index used for presses: slot 0 is 1 and slot
            // 20 is 18. Slot 23 keeps -1, which leaves the buttons white.
            std::int32_t level = -1;
            if (slot >= 0 && slot <= 16) level = slot + 1;
            if (slot == kGuiCommandCenterActionsUnlockSlot) level = 18;
            // The position in ziri_buttons is the item number asked for, so the order of that
            // array matters.
            for (std::size_t k = 0; k < c.ziri_buttons.size(); ++k) {
                Widget* button = c.ziri_buttons[k];
                if (!button) continue;
                colour(button, level != -1 && host().profile_level_bonus(
                                                  agent, level, static_cast<std::int32_t>(k)) != 0);
            }
            break;
        }
        case 5:
            for (std::size_t k = 0; k < c.movie_buttons.size(); ++k) {
                Widget* button = c.movie_buttons[k];
                // A hidden button keeps its colour, while a shown but disabled one is set to white
                // just below.
                if (!button || !button->has(kWidgetShown)) continue;
                if (!button->has(kWidgetEnabled)) {
                    colour(button, false);
                    continue;
                }
                // Outside the unlock slot the item comes from the button's value, not its
                // position: slot 4 with value 3 asks for level 5, item 2. Values 1 and 4 share
                // item 1, so both follow the same viewed mark.
                std::int32_t level = slot + 1;
                std::int32_t item = static_cast<std::int32_t>(k);
                if (slot == kGuiCommandCenterActionsUnlockSlot) {
                    level = 18;
                } else if (button->value == 1 || button->value == 4) {
                    item = 1;
                } else if (button->value == 3) {
                    item = 2;
                } else if (button->value == 2) {
                    item = 0;
                } else {
                    colour(button, false);
                    continue;
                }
                // Pulses until the item counts as viewed, the reverse of the tests above, where a
                // non-zero answer starts the pulse.
                colour(button, host().agent_ziri_viewed(agent, level, 5, item) == 0);
            }
            break;
        default:
            break;
    }
}

}  // namespace tovik::gui
