// The level the command center works with: the selection, which levels are
// open, the information panel with the level's title, the bonus missions
// list and the movie group with the movies it starts.

#include <stdexcept>

#include "gui_arith.h"
#include "gui_level_table.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::int32_t kBonusTableRow = 3;
constexpr std::int32_t kMovieCategory = 5;
constexpr std::int32_t kIdleMovieRequest = 4;
// Above 16, so fill_info_panel handles it as a button rather than a level, and fill_movie_group
// must test for it before it uses level_name.
constexpr std::int32_t kGuiLevelSelectUnlockSlot = 20;

// Callers use the returned reference without a check of their own, because a screen that carries
// no record throws here.
GuiCommandCenterData& record_of(Widget& screen) {
    if (!screen.data.command_center)
        throw_gui_runtime_unhosted(0, "a command center without its record");
    return *screen.data.command_center;
}

std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// A shorter name passes whole, so "TORONTO1" gives "toronto1". Only A to Z are changed, whatever
// the locale.
std::string lowercase_level_key(std::string_view level_name) {
    return lowercase(level_name.substr(0, 16));
}

// Slots 0 to 17 copy the table row into the runtime. Any other slot, such as -1, clears both names
// and sets the two indexes to -1, while selected_level and locked_loadout keep their last values.
// level_title is not filled here but by fill_info_panel.
void GuiRuntime::select_level(std::int32_t slot) {
    if (slot >= 0 && slot < static_cast<std::int32_t>(kGuiLevels.size())) {
        const GuiLevel& level = kGuiLevels[static_cast<std::size_t>(slot)];
        selected_level_name = std::string(level.name);
        online_segment = level.online_segment;
        level_slot = slot;
        locked_loadout = level.locked_loadout;
        selected_level = slot;
        return;
    }
    selected_level_name.clear();
    level_title.clear();
    online_segment = -1;
    level_slot = -1;
}

void GuiRuntime::level_availability(Widget& screen) {
    GuiCommandCenterData& c = record_of(screen);
    const std::uint32_t agent = host().current_agent();
    std::vector<std::int32_t> rows;
    // The bonus rows are read only while the pending flag is set. Later calls recompute what is
    // open and leave level_bonus_row as it was found the first time.
    if (bonus_rows_pending) rows = host().profile_bonus_vector(agent, kBonusTableRow);
    for (std::size_t b = 0; b < kGuiLevels.size(); ++b) {
        const GuiLevel& level = kGuiLevels[b];
        // The order matters: with the check switched off, or for the training level, the profile
        // is not asked at all.
        const bool open =
            !level_unlock_check || b == 17 ||
            host().profile_level_completed(agent, lowercase_level_key(level.name)) != 0;
        if (bonus_rows_pending) {
            level_bonus_row[b] = -1;
            // A bonus row is three words: the string id first.
            for (std::size_t r = 0; r < rows.size() / 3; ++r) {
                // The first row whose string key matches the level name wins, and a level without
                // a match keeps -1, which fill_bonus_list takes as "hide the panel". Words left
                // over after the last full row are ignored: 7 words make 2 rows.
                const std::string key = string_before_nul(host().string_table_key(rows[3 * r]));
                if (equals_ignore_case(key, level.name)) {
                    level_bonus_row[b] = static_cast<std::int32_t>(r);
                    break;
                }
            }
        }
        // The training level has table index 17 but its availability lives at index 23, and it is
        // open only offline. The other levels use their own index.
        if (b == 17)
            c.available[23] = open && !online_mode;
        else
            c.available[b] = open && (!online_mode || level.online_playable);
    }
    bonus_rows_pending = false;
}

void GuiRuntime::fill_info_panel(Widget& screen) {
    GuiCommandCenterData& c = record_of(screen);
    if (!c.level_name_1 || !c.level_name_2 || !c.caption) return;
    // All three texts are blanked before any decision, so each early return below leaves no text
    // from the previous selection.
    set_text(*c.level_name_1, "", false);
    set_text(*c.level_name_2, "", false);
    set_text(*c.caption, "", false);
    const std::int32_t s = c.selected_slot;
    if (s == -1) return;
    const auto text_of = [&](const std::string& key) {
        return string_before_nul(host().GetString(key).value_or(""));
    };
    if (s > 16) {
        Widget* w = c.selected_widget;
        if (!w) return;
        // These slots have no row in the level table, so the button is recognised by its widget
        // pointer. Training alone goes to the title lines instead of the caption. level_name and
        // level_title are left as they were.
        if (w == c.online_button)
            set_text(*c.caption, text_of("Online"), false);
        else if (w == c.personnel_button)
            set_text(*c.caption, text_of("Personnel"), false);
        else if (w == c.unlock_button)
            set_text(*c.caption, text_of("UnlockedMedia"), false);
        else if (w == c.training_button)
            set_level_title(screen, host().GetString("Training"));
        return;
    }
    const auto slot = static_cast<std::size_t>(s);
    // A closed level returns before level_name and level_title are written, so both still describe
    // the last open level.
    if (!c.available[slot]) {
        set_text(*c.caption, text_of("Classified"), false);
        return;
    }
    const std::string name(kGuiLevels[slot].name);
    level_name = name;
    // The slot is marked as cached even when the lookup finds nothing, so each title is requested
    // once and a missing one falls back to the table name from then on.
    if (!c.title_cached[slot]) {
        if (const std::optional<std::string> title = host().GetString(name))
            c.titles[slot] = *title;
        c.title_cached[slot] = 1;
    }
    std::string shown;
    if (!c.titles[slot].empty()) {
        set_level_title(screen, c.titles[slot]);
        shown = c.titles[slot];
    } else {
        set_text(*c.level_name_1, name, false);
        shown = name;
    }
    // At most 63 characters fit, leaving room for the terminator. A title of 64 to 111 characters
    // passes the limit in set_level_title and stops here, after the widgets have already been
    // written.
    if (shown.size() >= 64) throw_gui_runtime_unhosted(0x00294E18u, "strcpy overflow of app +1c8");
    level_title = shown;
}

// Splits a title at its first colon over the two name lines: "ALPHA: ONE" has its colon at 5, the
// text resumes at 7, and the lines read "ALPHA" and "ONE". Without a colon the second line is not
// touched, so the caller must have blanked it.
void GuiRuntime::set_level_title(Widget& screen, const std::optional<std::string>& title) {
    if (!title) return;
    GuiCommandCenterData& c = record_of(screen);
    const std::string t = string_before_nul(*title);
    if (t.size() >= 112)
        throw_gui_runtime_unhosted(0x00294B40u, "strcpy overflow of the level title");
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) {
        if (c.level_name_1) set_text(*c.level_name_1, t, false);
        return;
    }
    // If only spaces follow the colon, rest ends equal to the size, which substr accepts and
    // answers with an empty string.
    std::size_t rest = colon + 1;
    while (rest < t.size() && t[rest] == ' ') ++rest;
    if (c.level_name_1) set_text(*c.level_name_1, t.substr(0, colon), false);
    if (c.level_name_2) set_text(*c.level_name_2, t.substr(rest), false);
}

// The row is an index into the same bonus table that level_availability searched, so a value from
// level_bonus_row can be passed directly, including its -1 for no match.
void GuiRuntime::fill_bonus_list(Widget& screen, std::int32_t row) {
    GuiCommandCenterData& c = record_of(screen);
    if (!c.bonus_panel || !c.bonus_list) return;
    const auto hide_panel = [&] {
        c.bonus_panel->flags &= static_cast<std::uint16_t>(~kWidgetShown);
    };
    if (row == -1) {
        hide_panel();
        return;
    }
    const std::uint32_t agent = host().current_agent();
    const std::vector<std::int32_t> rows = host().profile_bonus_vector(agent, kBonusTableRow);
    const std::size_t count = rows.size() / 3;
    // This check also makes the read below valid: row 2 reads word 7, which exists only if there
    // are at least three full rows.
    if (row < 0 || static_cast<std::size_t>(row) >= count)
        throw std::runtime_error("gui runtime: bonus row " + std::to_string(row) +
                                 " out of range (00296b70)");
    // Only the low byte of the row's second word is compared, so 0x0101 hides the panel just as 1
    // does.
    if ((rows[3 * static_cast<std::size_t>(row) + 1] & 0xFF) == 1) {
        hide_panel();
        return;
    }
    c.bonus_panel->flags |= kWidgetShown;
    list_clear(*c.bonus_list);
    const std::vector<BonusItem> items = host().profile_bonus_items(agent, kBonusTableRow, row);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const BonusItem& item = items[i];
        // Status 2 gives flag 0, status 1 gives flag 1 and the rest give 2. Status 0 also hides
        // the item's name behind "Classified", so only the other statuses need a name.
        const std::uint8_t flag = item.status == 2 ? 0 : item.status == 1 ? 1 : 2;
        std::string key = "Classified";
        if (item.status != 0) {
            if (!item.name) throw_gui_runtime_unhosted(0x00296D00u, "bonus item without a name");
            key = string_before_nul(*item.name);
        }
        const std::optional<std::string> text = host().GetString(key);
        if (!text)
            throw_gui_runtime_unhosted(0x00296D0Cu, "bonus item string '" + key + "' missing");
        const std::string cut = string_before_nul(*text);
        if (cut.size() >= 128)
            throw_gui_runtime_unhosted(0x00296D0Cu, "bonus item string overflow");
        // The row's value is the item's index, which list_row_value can return later. Adding a row
        // selects row 0 again, so the filled list starts at the top.
        list_add_row(*c.bonus_list, cut, static_cast<std::int32_t>(i), flag);
    }
}

// Gives each movie button one of three states: hidden, shown but disabled with the classified
// text, or enabled with a value that play_level_movie understands. A missing button returns false,
// with the buttons before it already hidden.
bool GuiRuntime::fill_movie_group(Widget& screen) {
    GuiCommandCenterData& c = record_of(screen);
    for (Widget* button : c.movie_buttons) {
        if (!button) return false;
        button->flags &= static_cast<std::uint16_t>(~(kWidgetShown | kWidgetEnabled));
        // play_level_movie ignores -1, so a button that is not offered starts nothing.
        button->value = -1;
    }
    const auto text_of = [&](const std::string& key) {
        return string_before_nul(host().GetString(key).value_or(""));
    };
    const std::string classified = text_of("Classified");
    const std::uint32_t agent = host().current_agent();
    const auto offer = [&](Widget& button, std::int32_t value, const std::string& text) {
        button.flags |= kWidgetEnabled;
        button.value = value;
        set_text(button, text, false);
    };
    if (c.selected_slot == kGuiLevelSelectUnlockSlot) {
        for (std::int32_t i = 0; i < 10; ++i) {
            Widget& button = *c.movie_buttons[static_cast<std::size_t>(i)];
            button.flags |= kWidgetShown;
            const std::optional<std::string> text =
                host().GetString("FINAL_SEGMENT_" + std::to_string(i));
            // Both the unlock and the text are needed. For i = 3 the text is FINAL_SEGMENT_3 and
            // the value 10003, which play_level_movie turns into "17_4".
            if (host().agent_ziri_unlock(agent, 18, kMovieCategory, i) != 0 && text)
                offer(button, 10000 + i, string_before_nul(*text));
            else
                set_text(button, classified, false);
        }
        return true;
    }
    const std::string& b = level_name;
    // Index of the first free button. TORONTO1 spends button 0 on the intro, which needs no
    // unlock, and so shifts the opening movie to button 1.
    std::size_t used = 0;
    if (equals_ignore_case(b, "TORONTO1")) {
        Widget& intro = *c.movie_buttons[0];
        intro.flags |= kWidgetShown;
        offer(intro, 0, text_of("INTRO_MOVIE"));
        used = 1;
    }
    Widget& opening = *c.movie_buttons[used];
    opening.flags |= kWidgetShown;
    if (host().agent_ziri_unlock(agent, c.selected_slot + 1, kMovieCategory, 0) != 0)
        offer(opening, 2, text_of(b + "_SOL"));
    else
        set_text(opening, classified, false);
    const std::string bonus = text_of(b + "_BONUS");
    const std::string tag = text_of(b + "_BTAG");
    std::size_t next = used + 1;
    // A level lacking either text uses no button for a bonus movie, and the closing movie moves up
    // to take its place.
    if (!bonus.empty() && !tag.empty()) {
        Widget& extra = *c.movie_buttons[used + 1];
        extra.flags |= kWidgetShown;
        bool offered = false;
        // The tag is one character, a colon and a profile flag: "2:abc" means objective 2 and flag
        // "abc". A first character that is no digit counts as objective 0, and a tag of another
        // form leaves the button classified.
        if (tag.size() >= 3 && tag[1] == ':') {
            const std::int32_t objective = tag[0] >= '0' && tag[0] <= '9' ? tag[0] - '0' : 0;
            const std::string key = tag.substr(2);
            if (key.size() >= 64)
                throw_gui_runtime_unhosted(0x0029472Cu,
                                           "strcpy overflow of the bonus movie's objective");
            if (host().profile_flag(agent, key)) {
                // Kept in the record because the button's value is just 3; play_level_movie needs
                // the objective to build the name, "19_2" for objective 2.
                c.bonus_objective = objective;
                offer(extra, 3, bonus);
                offered = true;
            }
        }
        if (!offered) set_text(extra, classified, false);
        next = used + 2;
    }
    Widget& closing = *c.movie_buttons[next];
    closing.flags |= kWidgetShown;
    const std::optional<std::string> end = host().GetString(b + "_EOL");
    const std::string key = host().profile_lookup(agent, b);
    // The empty key is ruled out before the flag is looked up, since the flag's name is built from
    // it. UKRAINE gets value 1, which plays "FINAL" instead of the level's own _EOL movie.
    if (end && !key.empty() && host().profile_flag(agent, string_before_nul(key) + "_COMPLETED"))
        offer(closing, equals_ignore_case(b, "UKRAINE") ? 1 : 4, string_before_nul(*end));
    else
        set_text(closing, classified, false);
    return true;
}

// Translates the value set by fill_movie_group into a movie name and the numbers for
// mission_start. It reads level_name and selected_slot again, so both must still be those the
// buttons were filled for.
void GuiRuntime::play_level_movie(Widget& screen, Widget& button) {
    GuiCommandCenterData& c = record_of(screen);
    const std::int32_t n = c.selected_slot + 1;
    const std::string& b = level_name;
    std::string name;
    std::int32_t level = -1;
    std::int32_t item = 0;
    const std::int32_t v = button.value;
    if (v == 0) {
        name = "INTRO";
    } else if (v == 1) {
        name = "FINAL";
        level = 17;
        item = 1;
    } else if (v == 2) {
        name = b + "_SOL";
        level = n;
    } else if (v == 3) {
        name = "19_" + std::to_string(c.bonus_objective);
        level = n;
        item = 2;
    } else if (v == 4) {
        name = b + "_EOL";
        level = n;
        item = 1;
    } else if (v >= 10000 && v <= 10009) {
        name = "17_" + std::to_string(v - 10000 + 1);
        level = 18;
        item = v - 10000;
    } else {
        return;
    }
    // The intro leaves level at -1 and is therefore not reported to the host.
    if (level != -1) host().mission_start(host().current_agent(), level, kMovieCategory, item, 1);
    refresh_new_files(screen);
    if (name.size() >= 32)
        throw_gui_runtime_unhosted(0x002965DCu, "strcpy overflow of the app's movie name");
    movie_pending = 1;
    movie_name = name;
    // The current request has to be saved before the next line overwrites it.
    previous_flow_request = flow_request;
    flow_request = kIdleMovieRequest;
}

}  // namespace tovik::gui
