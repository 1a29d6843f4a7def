// GuiAchievementScreen lists one of the agent's award lists (special
// ratings, commendations, medals); choosing an award opens the personnel
// sub-menu GuiPersonnelMenu with the award's title and requirements and, on
// its second page, the award's picture and voice clip. The statistics page
// opens the same sub-menu for a level.

#include <cstdio>

#include "dossier_screens.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "gui_level_table.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

constexpr std::uint8_t kPersonnelScreensBitmapType = 23;
constexpr std::int32_t kStopClip = 0;
constexpr std::int32_t kPlayClip = 2;
constexpr std::int32_t kClipChannel = 4;
// Bounds the indexes into kGuiLevels in this code, so it must not exceed that table's size.
constexpr std::int32_t kPersonnelScreensLevelCount = 17;

void set_title(GuiRuntime& runtime, Widget& title, const std::string& text) {
    title.text_option_a = 1;
    if (title.layout) title.layout->option_a = 1;
    runtime.set_text(title, text, false);
}

}  // namespace

// The resets come after the shared activation and so override what it left in these fields. A
// caller that wants another award list has to set achievement_index after this and before
// achievement_wake, which reads it.
void achievement_activate(GuiRuntime& runtime, Widget& screen) {
    dossiers_activate(runtime, screen);
    gui::DossierScreenState& state = dossier_state(screen);
    state.achievement_index = 0;
    state.return_screen.clear();
    state.bitmap_kind = 0;
    state.bitmap_base = 0;
}

// The entries are copied from the host before the shared wake runs, because achievement_rows and
// choose_achievement read state.entries and do not ask the host. Clearing first keeps a second
// wake from doubling the list.
void achievement_wake(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    gui::GuiHost& host = runtime.host();
    state.entries.clear();
    for (const gui::AwardRecord& row : host.award_list(agent_of(runtime), state.achievement_index)) {
        gui::AchievementEntry entry;
        entry.name = host.Loc_GetTextById(static_cast<std::int32_t>(row.id));
        entry.id = row.id;
        entry.earned = row.earned;
        entry.preview_id = row.preview_id;
        entry.value = row.value;
        state.entries.push_back(std::move(entry));
    }
    dossiers_wake(runtime, screen);
}

// Each row's value is the entry's index, which choose_achievement reads back. The last argument is
// 0 for an earned award and 1 for an unearned one.
void achievement_rows(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (!state.item_list) return;
    for (std::size_t i = 0; i < state.entries.size(); ++i) {
        const gui::AchievementEntry& entry = state.entries[i];
        runtime.list_add_row(*state.item_list, entry.name, static_cast<std::int32_t>(i),
                             entry.earned != 0 ? 0 : 1);
    }
}

void choose_achievement(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    gui::DossierScreenState& state = dossier_state(screen);
    const std::int32_t v =
        state.item_list ? GuiRuntime::list_row_value(*state.item_list, row) : -1;
    // Only a value outside the entries is refused; an unearned award still opens the menu, where
    // its requirements can be read.
    if (v < 0 || static_cast<std::size_t>(v) >= state.entries.size()) {
        play_interface_sound(runtime, screen, 4);
        return;
    }
    // The menu gets the list row to identify the award, while the picture number comes from the
    // stored value: value 2 with bitmap_base 1 gives picture 3.
    open_personnel_menu(runtime, screen, state.return_screen, state.achievement_index, row,
                        state.bitmap_kind, v + state.bitmap_base);
    play_interface_sound(runtime, screen, 0);
}

// The values set here are placeholders until setup_personnel_menu fills them in; a menu_row of -1
// is outside the range of levels, so a level menu would add no rows for it.
void personnel_menu_activate(GuiRuntime& runtime, Widget& menu) {
    dossiers_activate(runtime, menu);
    gui::DossierScreenState& state = dossier_state(menu);
    state.return_class.clear();
    state.return_name.clear();
    state.menu_kind = 0;
    state.menu_row = -1;
    state.menu_bitmap_kind = 0;
    state.menu_bitmap_number = 0;
    Widget* frame = GuiRuntime::find_widget(&menu, "bitmap_frame");
    // A widget of another type counts as no frame, and show_personnel_page then shows the second
    // page without setting a picture or starting a clip.
    state.bitmap_frame = frame && frame->type == kPersonnelScreensBitmapType ? frame : nullptr;
    state.group1_submenu = GuiRuntime::find_widget(&menu, "group1_submenu");
    state.group2_bitmap = GuiRuntime::find_widget(&menu, "group2_bitmap");
    state.buttonx = GuiRuntime::find_widget(&menu, "buttonx");
    if (state.item_list && state.item_list->data.text_list)
        GuiRuntime::list_set_row_height(*state.item_list,
                                        state.item_list->data.text_list->row_height - 2);
    // Has to follow the lookups above, as the page switch works on the widgets kept in the state.
    show_personnel_page(runtime, menu, false);
}

// The fields are stored first, since show_personnel_page builds the picture and clip names from
// them. A level takes its title from kGuiLevels and gets no second page; an award is found by its
// row in the agent's list of that kind and gets one only when earned.
void setup_personnel_menu(GuiRuntime& runtime, Widget& menu, const std::string& return_class,
                          const std::string& return_name, std::int32_t kind, std::int32_t row,
                          std::int32_t bitmap_kind, std::int32_t bitmap_number) {
    gui::DossierScreenState& state = dossier_state(menu);
    state.return_class = return_class;
    state.return_name = return_name;
    state.menu_kind = static_cast<std::uint8_t>(kind);
    state.menu_row = row;
    state.menu_bitmap_kind = bitmap_kind;
    state.menu_bitmap_number = bitmap_number;
    Widget* title = GuiRuntime::find_widget(&menu, "menutitle");
    if (is_text_widget(title)) {
        gui::GuiHost& host = runtime.host();
        if (kind == kLevelMenuKind) {
            if (row >= 0 && row < kPersonnelScreensLevelCount) {
                const std::string level(gui::kGuiLevels[static_cast<std::size_t>(row)].name);
                runtime.set_text(*title, gui::string_before_nul(host.GetString(level).value_or("")),
                                 false);
                title->text_option_a = 1;
                if (title->layout) title->layout->option_a = 1;
            }
            state.group2_available = false;
            show_personnel_page(runtime, menu, false);
        } else {
            const std::vector<gui::AwardRecord> awards = host.award_list(agent_of(runtime), kind);
            if (row < 0 || static_cast<std::size_t>(row) >= awards.size())
                throw_gui_runtime_unhosted(kSubMenuRowSite,
                                           "a sub-menu row past the award list (read unchecked)");
            const gui::AwardRecord& award = awards[static_cast<std::size_t>(row)];
            set_title(runtime, *title,
                      gui::string_before_nul(host.Loc_GetTextById(static_cast<std::int32_t>(award.id))));
            // Only the low byte of earned counts here: 0x0101 makes the second page available,
            // 0x0100 does not. When it is available, the menu opens on it at once.
            state.group2_available = (award.earned & 0xFF) != 0;
            show_personnel_page(runtime, menu, state.group2_available);
        }
    }
    gui::set_widget_flag(state.buttonx, gui::kWidgetShown, state.group2_available);
}

void personnel_menu_wake(GuiRuntime& runtime, Widget& menu) {
    dossiers_wake(runtime, menu);
    runtime.host().quip_heap_open();
}

// The clip is stopped first, while the state still names it, and only then is the heap closed that
// personnel_menu_wake opened. Wake and sleep have to stay paired for that reason.
void personnel_menu_sleep(GuiRuntime& runtime, Widget& menu) {
    runtime.sleep_widget(menu);
    gui::DossierScreenState& state = dossier_state(menu);
    runtime.host().radio_log_sound(kStopClip, state.quip_channel, state.quip_name, 0);
    runtime.host().quip_heap_close();
}

// Events other than kind 1 on port 0 with released at 0 are left to others. Cross counts as
// handled even when there is no second page to turn to.
bool personnel_menu_input(GuiRuntime& runtime, Widget& menu, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    gui::DossierScreenState& state = dossier_state(menu);
    switch (event.code) {
        case gui::kPadCross:
            if (state.group2_available) {
                play_interface_sound(runtime, menu, 2);
                show_personnel_page(runtime, menu, !state.showing_group2);
            }
            return true;
        case gui::kPadTriangle:
            dossier_back(runtime, menu);
            return true;
        default:
            return false;
    }
}

// For a level, menu_row is a level index: the level's name leads to an award key, and the key to
// the requirements. A row out of range or a level without an award adds no rows. For an award,
// kind and row go to the host as they are.
void personnel_menu_rows(GuiRuntime& runtime, Widget& menu) {
    gui::DossierScreenState& state = dossier_state(menu);
    if (!state.item_list) return;
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    std::vector<gui::RequirementRecord> requirements;
    if (state.menu_kind == kLevelMenuKind) {
        if (state.menu_row < 0 || state.menu_row >= kPersonnelScreensLevelCount) return;
        const std::string level(gui::kGuiLevels[static_cast<std::size_t>(state.menu_row)].name);
        const std::optional<std::string> award = host.level_award_key(agent, level);
        if (!award) return;
        requirements = host.award_requirements(agent, *award);
    } else {
        requirements = host.requirement_list(agent, state.menu_kind, state.menu_row);
    }
    add_requirement_rows(runtime, *state.item_list, requirements);
}

// Shows one of the two groups, hides the other and keeps showing_group2 in step, since Cross turns
// the page by inverting it. The early return without a frame sets it too, so the next Cross still
// leads back to the first page.
void show_personnel_page(GuiRuntime& runtime, Widget& menu, bool page2) {
    gui::DossierScreenState& state = dossier_state(menu);
    gui::GuiHost& host = runtime.host();
    std::int32_t mode = kStopClip;
    if (page2) {
        gui::set_widget_flag(state.group2_bitmap, gui::kWidgetShown, true);
        gui::set_widget_flag(state.group1_submenu, gui::kWidgetShown, false);
        if (!state.bitmap_frame) {
            state.showing_group2 = true;
            return;
        }
        runtime.set_bitmap(*state.bitmap_frame,
                           formatted("0_%d_%d.tdx", state.menu_bitmap_kind, state.menu_bitmap_number),
                           host.bitmap_set());
        gui::set_widget_flag(state.bitmap_frame, gui::kWidgetShown, true);
        // The old clip is stopped under its old channel and name before both are overwritten;
        // afterwards it could no longer be named. The new name is the picture's without the
        // extension: "0_3_5" beside "0_3_5.tdx".
        host.radio_log_sound(kStopClip, state.quip_channel, state.quip_name, 0);
        state.quip_channel = kClipChannel;
        state.quip_name = formatted("0_%d_%d", state.menu_bitmap_kind, state.menu_bitmap_number);
        mode = kPlayClip;
    } else {
        gui::set_widget_flag(state.group2_bitmap, gui::kWidgetShown, false);
        gui::set_widget_flag(state.group1_submenu, gui::kWidgetShown, true);
        if (state.bitmap_frame) {
            runtime.set_bitmap(*state.bitmap_frame, "", 0);
            gui::set_widget_flag(state.bitmap_frame, gui::kWidgetShown, false);
        }
    }
    // Both pages end here: the first with the stop mode and the clip name still held in the state,
    // the second with the play mode and the name just built.
    host.radio_log_sound(mode, state.quip_channel, state.quip_name, 0);
    state.showing_group2 = page2;
}

}  // namespace tovik::frontend_screens
