// GuiDossiers lists the agent's own file and the personnel dossiers, each
// opened by a required rank; GuiRanks lists the ranks with the agent's own
// marked; GuiTovikBrenth lists the agency's requirements with the share of
// them met. A chosen item's picture shows in the slide show.

#include <algorithm>
#include <cstdio>

#include "agent_info_screen.h"
#include "dossier_screens.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

// The kind handed to requirement_list, not a number of requirements; how many there are is the
// size of the list that comes back.
constexpr std::int32_t kTovikRequirements = 4;

// An absent key is not looked up, so its row still goes to the list, only without text.
std::optional<std::string> personnel_lists_screens_key_text(GuiRuntime& runtime,
                                                            const std::optional<std::string>& key) {
    if (!key) return std::nullopt;
    return runtime.host().GetString(*key);
}

// The value was stored with the row by dossier_rows or rank_rows and is an index into the host's
// list. Without a list the result is -1, which the callers must turn away before indexing.
std::int32_t chosen_value(gui::DossierScreenState& state, std::int32_t row) {
    return state.item_list ? GuiRuntime::list_row_value(*state.item_list, row) : -1;
}

// A slide show of one picture for the chosen row; leaving it comes back to
// this screen with the row selected.
void open_slide(GuiRuntime& runtime, Widget& screen, std::int32_t row, const std::string& image,
                const std::string& sound) {
    Widget* show = runtime.load_screen("GuiSlideShow", std::string("ZEUSHELL"));
    if (!show) return;
    gui::DossierScreenState& state = dossier_state(screen);
    // The owner record gets the list row, not the value stored in it, since the row is what has to
    // be selected on return.
    runtime.slide_show_set_owner(*show, std::string(gui::widget_class_name_of(screen.type)),
                                 screen.name, static_cast<std::uint32_t>(row));
    runtime.slide_show_clear(*show);
    const std::optional<std::string> title =
        state.item_list ? GuiRuntime::list_row_text(*state.item_list, row) : std::nullopt;
    const std::int32_t group = runtime.slide_show_add_group(*show, title);
    runtime.slide_show_add_slide(*show, group, image, runtime.host().bitmap_set(), sound);
    runtime.switch_screen(&screen, show);
}

// Nothing is stored between calls. The row indexes in choose_requirement and
// requirement_cursor_moved therefore count on the host giving the same order as when
// requirement_rows filled the list.
std::vector<gui::RequirementRecord> tovik_requirements(GuiRuntime& runtime) {
    return runtime.host().requirement_list(agent_of(runtime), kTovikRequirements, 0);
}

}  // namespace

// Row 0 is the agent, under the profile name, and stands in for entry 0 of dossier_list. The loop
// therefore starts at 1 and each value stays equal to the dossier's index: four dossiers give the
// values 0, 1, 2 and 3.
void dossier_rows(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (!state.item_list) return;
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    runtime.list_add_row(*state.item_list, host.profile_agent_name(agent), 0, 0);
    const std::int32_t rank = host.agent_rank_number(agent);
    const std::vector<gui::PersonnelRecord> dossiers = host.dossier_list();
    // The last argument is 1 when the agent's rank is below the required one: rank 2 against a
    // required 3 gives 1, against 2 gives 0. choose_dossier refuses by the same comparison, so the
    // two must change together.
    for (std::size_t i = 1; i < dossiers.size(); ++i)
        runtime.list_add_row(
            *state.item_list, personnel_lists_screens_key_text(runtime, dossiers[i].key),
            static_cast<std::int32_t>(i), rank < dossiers[i].required_rank ? 1 : 0);
}

void choose_dossier(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    gui::DossierScreenState& state = dossier_state(screen);
    gui::GuiHost& host = runtime.host();
    const std::int32_t v = chosen_value(state, row);
    const std::vector<gui::PersonnelRecord> dossiers = host.dossier_list();
    // The range tests come first because || stops at the first true one; otherwise -1 or a value
    // past the end would index the vector. Value 0 passes through the same tests, so the agent's
    // own row also needs an entry 0 whose rank is met.
    const bool refused = v < 0 || static_cast<std::size_t>(v) >= dossiers.size() ||
                         host.agent_rank_number(agent_of(runtime)) <
                             dossiers[static_cast<std::size_t>(v)].required_rank;
    if (refused) {
        play_interface_sound(runtime, screen, 4);
        return;
    }
    play_interface_sound(runtime, screen, 0);
    if (v == 0) {
        Widget* info = runtime.load_screen("GuiAgentInfo", std::string("AGNTINFO"));
        if (!info) return;
        show_own_agent_info(runtime, *info);
        runtime.switch_screen(&screen, info);
        return;
    }
    // The stored value is the picture number as it stands, since value 0 has returned above: value
    // 3 gives "0_1_3.tdx".
    open_slide(runtime, screen, row, formatted("0_%d_%d.tdx", 1, v), "");
}

// The agent's own rank is found by rank number, not by index. A matching row gets 0 as its last
// argument and the others 1, whether they lie below or above it.
void rank_rows(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (!state.item_list) return;
    const std::int32_t current = runtime.host().agent_rank_row(agent_of(runtime)).number;
    const std::vector<gui::PersonnelRecord> ranks = runtime.host().rank_list();
    for (std::size_t i = 0; i < ranks.size(); ++i)
        runtime.list_add_row(*state.item_list,
                             personnel_lists_screens_key_text(runtime, ranks[i].key),
                             static_cast<std::int32_t>(i), ranks[i].number == current ? 0 : 1);
}

// A value above the agent's rank number is refused with sound 4: with number 3, values 0 to 3 pass
// and 4 does not. A missing choice, -1, returns without a sound.
void choose_rank(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    gui::DossierScreenState& state = dossier_state(screen);
    const std::int32_t v = chosen_value(state, row);
    if (v == -1) return;
    const std::int32_t current = runtime.host().agent_rank_row(agent_of(runtime)).number;
    if (current < v) {
        play_interface_sound(runtime, screen, 4);
        return;
    }
    play_interface_sound(runtime, screen, 1);
    const std::vector<gui::PersonnelRecord> ranks = runtime.host().rank_list();
    if (v < 0 || static_cast<std::size_t>(v) >= ranks.size())
        throw_gui_runtime_unhosted(0x0034e6f0, "rank row read past 00532b50");
    const gui::PersonnelRecord& rank = ranks[static_cast<std::size_t>(v)];
    std::string sound;
    if (rank.has_voice) {
        // The search stays inside the fixed array, and only the characters before the first NUL
        // form the clip name. A rank without a voice leaves the name empty.
        const auto end = std::find(rank.voice_name.begin(), rank.voice_name.end(), '\0');
        if (end == rank.voice_name.end())
            throw_gui_runtime_unhosted(0x0034e6f8, "rank voice name of 16 characters (no NUL)");
        sound.assign(rank.voice_name.begin(), end);
    }
    // Picture numbers start at 1 and values at 0: with bitmap_kind 2, value 0 gives "0_2_1.tdx".
    open_slide(runtime, screen, row, formatted("0_%d_%d.tdx", state.bitmap_kind, v + 1), sound);
}

void requirement_rows(GuiRuntime& runtime, Widget& screen) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (state.item_list) add_requirement_rows(runtime, *state.item_list, tovik_requirements(runtime));
}

// The list row itself indexes the requirements, without list_row_value. Only state 2 opens a
// picture, the same state requirements_wake counts as met; a row outside the list does nothing,
// not even a sound.
void choose_requirement(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    const std::vector<gui::RequirementRecord> requirements = tovik_requirements(runtime);
    if (row < 0 || static_cast<std::size_t>(row) >= requirements.size()) return;
    const gui::RequirementRecord& requirement = requirements[static_cast<std::size_t>(row)];
    if (requirement.state != 2) {
        play_interface_sound(runtime, screen, 4);
        return;
    }
    play_interface_sound(runtime, screen, 1);
    open_slide(runtime, screen, row,
               formatted("%d_%d_%d.tdx", requirement.slide_a, requirement.slide_b, requirement.slide_c),
               "");
}

// The count is the divisor, so zero is turned away first. The share is rounded to a whole number
// and padded to three places: 3 of 7 is 42.857 and gives " 43%", 4 of 4 gives "100%".
std::string requirements_percentage(std::size_t met, std::size_t count) {
    if (count == 0)
        throw_gui_runtime_unhosted(0x0034f010,
                                   "Tovik Brenth percentage of no requirements (div.s by zero)");
    const float share = gui::gui_mul(
        gui::gui_div(static_cast<float>(met), static_cast<float>(count)), 100.0f);
    char text[64];
    std::snprintf(text, sizeof text, "%3.0f%%", static_cast<double>(share));
    return text;
}

void requirements_wake(GuiRuntime& runtime, Widget& screen) {
    dossiers_wake(runtime, screen);
    Widget* percentage = GuiRuntime::find_widget(&screen, "value_percentage");
    // Leaving here also skips the percentage call, so a screen without a text widget of that name
    // does not meet its throw on an empty list.
    if (!percentage || (percentage->type != 1 && percentage->type != 2 && percentage->type != 5))
        return;
    const std::vector<gui::RequirementRecord> requirements = tovik_requirements(runtime);
    const auto met = static_cast<std::size_t>(
        std::count_if(requirements.begin(), requirements.end(),
                      [](const gui::RequirementRecord& r) { return r.state == 2; }));
    runtime.set_text(*percentage, requirements_percentage(met, requirements.size()), false);
}

// No rank comparison is made here, unlike in choose_rank, so ranks above the agent's own get a
// preview too.
void rank_cursor_moved(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    gui::DossierScreenState& state = dossier_state(screen);
    const std::int32_t v = chosen_value(state, row);
    if (v == -1) return;
    const std::vector<gui::PersonnelRecord> ranks = runtime.host().rank_list();
    if (v < 0 || static_cast<std::size_t>(v) >= ranks.size())
        throw_gui_runtime_unhosted(0x0034e7c4, "rank row read past 00532b50");
    show_item_preview(runtime, screen, v, ranks[static_cast<std::size_t>(v)].preview_id);
}

void requirement_cursor_moved(GuiRuntime& runtime, Widget& screen, std::int32_t row) {
    const std::vector<gui::RequirementRecord> requirements = tovik_requirements(runtime);
    if (row < 0 || static_cast<std::size_t>(row) >= requirements.size()) return;
    show_item_preview(runtime, screen, row, requirements[static_cast<std::size_t>(row)].preview_id);
}

}  // namespace tovik::frontend_screens
