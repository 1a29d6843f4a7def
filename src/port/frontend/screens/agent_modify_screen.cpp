// GuiAgentModify: the player changes the agent's tattoos, patches, body and
// head. Four group buttons ("tattoos", "patches", "body", "head") under
// "createagent_grp" each hold their category buttons; the focus picks the
// category, L1 and R1 step its option, Square stores the look and saves the
// agent, Triangle leaves for the command center (asking first when
// something changed).

#include <bit>
#include <cstring>
#include <span>

#include "agent_edit_screens.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

// Runs an editing session on a copy of the agent's look, kept in AgentModifyState. Setup builds
// the edit from the selected working appearance, activation finds the widgets and the look's
// tattoo and patch slots, and focus messages then choose the category that L1 and R1 step. Every
// update moves the camera and hands the edited look to the figure. The working slot and the agent
// record receive the look in save_look alone. Both ways out end in go_to_command_center, which
// also restores the part cache's key lists after setup has restricted them.
constexpr std::uint8_t kAgentModifyScreenTextType = 1;
constexpr std::uint8_t kAgentModifyScreenButtonType = 2;
constexpr std::uint8_t kAgentModifyScreenBitmapType = 23;
// The tag passed to open_popup, which comes back as p1 in the answer; it tells the question about
// unsaved changes from other popups.
constexpr std::int32_t kNoSaveReply = 12;
constexpr std::uint32_t kClipOnActivate = 0x004c01d0u;
constexpr std::uint32_t kClipOnDeactivate = 0x004c01e0u;
constexpr std::uint16_t kAgentModifyScreenSelectableFocusable =
    gui::kWidgetEnabled | gui::kWidgetFocusable;

// The order must match the ModifyButton values, since both index state.buttons. Entries 0 to 2 are
// the tattoo slots and 3 to 5 the patch slots, which refresh_slot_marks relies on; the last entry
// is the widget around the four groups.
constexpr const char* kButtonNames[] = {"leftarm", "rightarm", "back",    "leftarm2",
                                        "rightarm2", "hat2",    "body",    "head",
                                        "tattoos",  "patches", "createagent_grp"};
// Parallel to the first six button names: the part in slot_pairs[i] decides how buttons[i] is
// marked.
constexpr const char* kSlotNames[] = {"TATT1", "TATT2", "TATT3", "PATC1", "PATC2", "PATC3"};

// The form for handlers that cannot work without the state; agent_modify_setup must have run for
// the screen.
AgentModifyState& agent_modify_screen_state_of(Widget& screen) {
    AgentModifyState* state = agent_modify_state(screen);
    if (!state) throw_gui_runtime_unhosted(kModifyFactorySite, "GuiAgentModify without its state");
    return *state;
}

// A child found by name that is of the wanted type, or none.
void agent_modify_screen_remember_selection(GuiRuntime& runtime, const AgentModifyEdit& edit) {
    // The table is copied as raw bytes, so both sides must have the same size. The copy belongs to
    // the runtime and outlives the screen.
    static_assert(sizeof(edit.categories) == sizeof(runtime.modify_selection));
    std::memcpy(runtime.modify_selection.data(), edit.categories.data(),
                runtime.modify_selection.size());
}

// The way back from the function above: a new session starts with the choices the last one left.
ModifyCategoryTable agent_modify_screen_remembered_selection(const GuiRuntime& runtime) {
    ModifyCategoryTable table{};
    std::memcpy(table.data(), runtime.modify_selection.data(), runtime.modify_selection.size());
    return table;
}

// The button of the open group.
Widget* open_group_button(AgentModifyState& state) {
    switch (state.group) {
        case kTattooGroup:
            return state.buttons[kTattoosButton];
        case kPatchGroup:
            return state.buttons[kPatchesButton];
        case kBodyGroup:
            return state.buttons[kBodyButton];
        case kHeadGroup:
            return state.buttons[kHeadButton];
        // Reached before any group has been opened, so callers have to test for null.
        default:
            return nullptr;
    }
}

// The enabled flag and the decorator's clip follow the same value and cannot disagree. A button
// without a decorator gets the flag alone, and a null button is skipped.
void mark(GuiRuntime& runtime, Widget& screen, Widget* button, bool filled) {
    if (!button) return;
    gui::set_widget_flag(button, gui::kWidgetEnabled, filled);
    if (button->decorator)
        runtime.decorator_event(*button, &screen, 4,
                                static_cast<std::int32_t>(filled ? kClipOnActivate : kClipOnDeactivate),
                                0);
}

// The tattoo and patch buttons are marked while their slot holds a part,
// and their group button while one of its three does.
void refresh_slot_marks(GuiRuntime& runtime, Widget& screen, AgentModifyState& state) {
    for (std::size_t group = 0; group < 2; ++group) {
        bool any = false;
        for (std::size_t k = 0; k < 3; ++k) {
            // Group 0 covers indexes 0 to 2, group 1 covers 3 to 5; for example group 1 with k = 2
            // is index 5, "hat2" and "PATC3".
            const std::size_t i = group * 3 + k;
            const std::int32_t pair = state.slot_pairs[i];
            // A negative pair means the look has no such slot. It is tested first, so the block is
            // not read with a negative index.
            const bool filled = pair >= 0 && !appearance_pair_blank(state.edit.block.bytes, pair);
            any = any || filled;
            mark(runtime, screen, state.buttons[i], filled);
        }
        mark(runtime, screen, state.buttons[group == 0 ? kTattoosButton : kPatchesButton], any);
    }
}

void agent_modify_screen_show_indicator_value(GuiRuntime& runtime, Widget& screen,
                                              AgentModifyState& state) {
    if (state.indicator)
        runtime.send_message(&screen, state.indicator, gui::kMsgAnimationStart,
                             state.edit.slider_percent, 0);
    set_text_of(runtime, state.value_slot, state.edit.value_label);
}

void agent_modify_screen_select_category(GuiRuntime& runtime, Widget& screen,
                                         AgentModifyState& state, const std::string& name) {
    // The cache changes the edit in place, so the earlier category is kept to see whether the name
    // led to another one.
    const std::int8_t before = state.edit.category;
    AgentPartCache& cache = part_cache_or_fail(runtime, kModifyFactorySite);
    cache.select_modify_category(state.edit, name);
    // Focus returning to the same category leaves the stored selection and the indicator as they
    // are.
    if (state.edit.category == before) return;
    agent_modify_screen_remember_selection(runtime, state.edit);
    // Three outcomes: a category with a pair shows the indicator and its value; one without a pair
    // hides the indicator and keeps the label; a number past the real categories hides the
    // indicator and empties the label.
    if (state.edit.category < kModifyCategoryCount && state.edit.pair != -1) {
        gui::set_widget_flag(state.indicator, gui::kWidgetShown, true);
        agent_modify_screen_show_indicator_value(runtime, screen, state);
    } else {
        gui::set_widget_flag(state.indicator, gui::kWidgetShown, false);
        if (state.edit.category >= kModifyCategoryCount) set_text_of(runtime, state.value_slot, "");
    }
}

void agent_modify_screen_cycle_option(GuiRuntime& runtime, Widget& screen, AgentModifyState& state,
                                      bool forward) {
    // Nothing can be stepped before a category is chosen, on a number past the real categories, or
    // when the category offers no choices.
    if (state.edit.category < 0 || state.edit.category >= kModifyCategoryCount ||
        state.edit.choices < 1)
        return;
    const std::int32_t before = state.edit.change_counter;
    AgentPartCache& cache = part_cache_or_fail(runtime, kModifyFactorySite);
    // The two flags are backward and forward; exactly one of them is true.
    cache.step_modify_choice(state.edit, !forward, forward);
    agent_modify_screen_remember_selection(runtime, state.edit);
    // The counter shows whether the step changed anything, so a step without effect makes no
    // sound.
    if (state.edit.change_counter != before)
        runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 6, 0);
    agent_modify_screen_show_indicator_value(runtime, screen, state);
    // After a body step the slots are read again, since the parts they hold may differ. In the
    // other groups the marks are renewed when the focus moves.
    if (state.group == kBodyGroup) refresh_slot_marks(runtime, screen, state);
}

// The figure's camera glides toward the preset of the current category's
// pair (the first preset while the focus rests on a group button), and the
// figure shows the edited look.
void agent_modify_screen_figure_update(GuiRuntime& runtime, Widget& screen,
                                       AgentModifyState& state) {
    // Also called from the wake handler, it does nothing until the screen carries the awake flag
    // and activation has found the figure.
    if (!screen.has(gui::kWidgetAwake) || !state.figure.figure) return;
    if (AgentPartCache* cache = runtime.host().part_cache()) {
        // The cache expects 40 bytes: 8 that stay zero here, then the 32 of the sort record.
        std::array<std::uint8_t, 40> model{};
        std::memcpy(model.data() + 8, state.edit.pair_order.sort.record.data(), 32);
        // approach_camera takes the counter by reference as a signed number, so it is copied out
        // here and stored back after the call.
        auto counter = static_cast<std::int32_t>(state.edit.category_changed);
        // With no pair, -1 would turn into 255 in the cast below; index 0 is passed along with the
        // default flag instead.
        const bool use_default = state.focus_on_group == 1 || state.edit.pair < 0;
        cache->approach_camera(state.camera, counter, model,
                               static_cast<std::uint8_t>(use_default ? 0 : state.edit.pair),
                               use_default, kModifyFigureSite);
        state.edit.category_changed = static_cast<std::uint32_t>(counter);
    }
    state.figure.anim_time_quantised = quantised_time(state.figure.anim_time);
    // Replaces the list with the one edited look at each call, so a step made with L1 or R1
    // appears at the next update.
    state.figure.looks.assign(1, state.edit.block.bytes);
    state.figure.camera = std::bit_cast<gui::GuiFigureCamera>(state.camera);
    state.figure.camera_counter = static_cast<std::int32_t>(state.edit.category_changed);
}

std::string bounded_text(const std::string& text) {
    return gui::string_before_nul(text);
}

// The award's name of an award patch, by its list (d2) and number.
std::optional<std::string> award_patch_name(GuiRuntime& runtime, char list, std::int32_t n) {
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    const auto from_awards = [&](std::int32_t kind, std::int32_t row) -> std::optional<std::string> {
        const std::vector<gui::AwardRecord> rows = host.award_list(agent, kind);
        // A row outside the list gives no name, and the preview then shows "missing string".
        if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return std::nullopt;
        return host.Loc_GetTextById(static_cast<std::int32_t>(rows[static_cast<std::size_t>(row)].id));
    };
    switch (list) {
        case '2':
            return from_awards(2, n);
        case '4':
            return from_awards(1, n);
        case '3': {
            // List 3 joins two sources: rows 0 to 24 are ratings and rows from 25 on are awards. A
            // patch numbered 26 arrives as n = 25 and names award row 0.
            if (n > 24) return from_awards(0, n - 25);
            const std::vector<gui::RatingRow> rows = host.agent_rating_rows(agent);
            if (n < 0 || static_cast<std::size_t>(n) >= rows.size()) return std::nullopt;
            return host.Loc_GetTextById(rows[static_cast<std::size_t>(n)].id);
        }
        case '6':
            // Adds n to the id of the first rank's text, which relies on the rank texts having
            // consecutive ids; n = 4 gives the fifth rank.
            return host.Loc_GetTextById(host.Loc_FindKey("RANK_01") + n);
        default:
            return std::nullopt;
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The picture of the patch in the current slot and, for a patch that stands
// for an award, the award's name.
void patch_preview(GuiRuntime& runtime, AgentModifyState& state) {
    Widget* picture = state.bitmap_preview;
    Widget* name = state.value_name;
    if (state.focus_on_group == 1) {
        if (picture) {
            runtime.set_bitmap(*picture, "", 0);
            gui::set_widget_flag(picture, gui::kWidgetShown, false);
        }
        set_text_of(runtime, name, "");
        gui::set_widget_flag(name, gui::kWidgetShown, false);
        return;
    }
    if (picture) runtime.set_bitmap(*picture, "", 0);
    const std::int32_t a = state.edit.pair;
    // The name of pair a takes 16 bytes from 80 + 32a, so it ends at 96 + 32a. Pair 3 reads bytes
    // 176 to 191. The lowest pair let through, -2, starts at byte 16, which keeps the offset from
    // going negative.
    if (a < -2 || a * 32 + 96 > static_cast<std::int32_t>(kAppearanceBlockSize))
        throw_gui_runtime_unhosted(kModifyPatchPreviewSite, "a patch pair outside the packing");
    const std::size_t offset = static_cast<std::size_t>(80 + 32 * a);
    // The field may fill all 16 bytes without a NUL, so the string is built with a fixed length
    // and cut at the first NUL afterwards.
    std::string texture(reinterpret_cast<const char*>(state.edit.block.bytes.data() + offset), 16);
    texture = bounded_text(texture);
    const std::string base = texture;
    // Padding back to 16 characters makes the fixed positions 6 to 13 readable for short names
    // too. `base` keeps the unpadded text for the file name.
    texture.resize(16, '\0');
    const bool award = texture.compare(6, 3, "IPC") == 0 && texture[10] != 'B';
    if (award) {
        // Characters 10 to 13 spell the picture. "1326" gives the file "1_3_26s.TDX", list 3 and
        // number 26; "125" followed by a NUL gives "1_2_5s.TDX", list 2 and number 5. Numbers
        // count from 1, so the name lookup gets one less.
        const char d1 = texture[10], d2 = texture[11], d3 = texture[12], d4 = texture[13];
        const bool two_digits = is_digit(d4);
        std::string file{d1, '_', d2, '_', d3};
        if (two_digits) file += d4;
        file += "s.TDX";
        if (picture) runtime.set_bitmap(*picture, file, runtime.host().bitmap_set());
        const std::int32_t number =
            two_digits ? (d3 - '0') * 10 + (d4 - '0') : static_cast<std::int32_t>(d3 - '0');
        const std::optional<std::string> text = award_patch_name(runtime, d2, number - 1);
        set_text_of(runtime, name, text ? bounded_text(*text) : std::string("missing string"));
        gui::set_widget_flag(name, gui::kWidgetShown, true);
    } else {
        // An ordinary patch uses its own texture name as the file, from bitmap set 0 and not the
        // host's current set, and shows no name.
        if (picture) runtime.set_bitmap(*picture, base + ".TDX", 0);
        set_text_of(runtime, name, "");
        gui::set_widget_flag(name, gui::kWidgetShown, false);
    }
    gui::set_widget_flag(picture, gui::kWidgetShown, true);
}

void go_to_command_center(GuiRuntime& runtime, Widget& screen) {
    // The cache belongs to the host and outlasts this screen, so the key lists that setup blanked
    // for locked parts must be put back before another screen uses them.
    if (AgentPartCache* cache = runtime.host().part_cache()) cache->restore_key_lists();
    runtime.host().world_pending_clear();
    if (Widget* next = runtime.load_screen("GuiCommandCenter", std::string("CMDCENTR")))
        runtime.switch_screen(&screen, next);
}

// Square: the look goes into the chosen working slot and the agent record,
// then the agent is saved to its card.
void save_look(GuiRuntime& runtime, Widget& screen, AgentModifyState& state) {
    // This changes the edit block itself and so has to precede the compacting, or the stored look
    // would miss it.
    copy_vest_look_to_hard_mesh(state.edit.block);
    const gui::AppearanceBlock compact = compact_edited_block(state.edit.block.bytes);
    // The next setup starts from this slot; the agent record below gets the same compact look.
    runtime.selected_working_appearance() = compact;
    AgentPartCache& cache = part_cache_or_fail(runtime, kModifyFactorySite);
    cache.restore_key_lists();
    // The record is written before save_start, so that the save carries the new look.
    runtime.host().store_appearance(agent_of(runtime), compact, gui::AgentRecordBytes{});
    runtime.host().lobby_agent_updated();
    state.save.mode = 1;
    // No screen is switched here; agent_modify_save_finished does the leaving.
    runtime.save_start(screen);
}

// The group a focused group button opens, with the groups it hides.
struct GroupButton {
    // Compared with the name of the widget that gained focus, so it has to equal that button's
    // entry in kButtonNames.
    const char* name;
    ModifyGroup group;
    ModifyButton shown;
};
// Also walked by agent_modify_activate to hide all four groups, so a new group needs an entry here
// to start out hidden.
constexpr GroupButton kGroupButtons[] = {
    {"head", kHeadGroup, kHeadButton},
    {"body", kBodyGroup, kBodyButton},
    {"tattoos", kTattooGroup, kTattoosButton},
    {"patches", kPatchGroup, kPatchesButton},
};

void agent_modify_screen_focus_gained(GuiRuntime& runtime, Widget& screen, AgentModifyState& state,
                                      Widget* sender) {
    if (!sender) throw_gui_runtime_unhosted(kModifyActivationSite, "an activation without a sender");
    // Assumes a category button until the name turns out to be one of the four group buttons. The
    // camera and the Left and Right keys depend on this flag.
    state.focus_on_group = 0;
    const std::string name = gui::string_before_nul(sender->name);
    // Runs before the group test and for group buttons as well, so the patch preview below already
    // works with the new category's pair.
    agent_modify_screen_select_category(runtime, screen, state, name);
    for (const GroupButton& entry : kGroupButtons) {
        if (name != entry.name) continue;
        for (const GroupButton& other : kGroupButtons)
            if (other.shown != entry.shown) hide_group(runtime, state.buttons[other.shown]);
        show_group(runtime, state.buttons[entry.shown]);
        // Comes after show_group, so that showing the group's buttons does not bring the beard
        // button back for a female agent.
        if (entry.group == kHeadGroup) hide_beard_when_female(state.beard, state.edit.sex);
        state.group = entry.group;
        state.focus_on_group = 1;
    }
    // A preview needs a patch category under the focus; on the group button itself there is no
    // patch to show.
    if (state.focus_on_group == 0 && state.group == kPatchGroup) patch_preview(runtime, state);
    refresh_slot_marks(runtime, screen, state);
}

}  // namespace

// Gives null both for a screen without this data and for data of another type. Code that must have
// the state uses the throwing wrapper above.
AgentModifyState* agent_modify_state(Widget& screen) {
    return dynamic_cast<AgentModifyState*>(screen.data.agent_modify.get());
}

void agent_modify_setup(gui::GuiWidgetStore& store, Widget& screen) {
    auto* runtime = dynamic_cast<GuiRuntime*>(&store);
    if (!runtime) throw_gui_runtime_unhosted(kModifyFactorySite, "GuiAgentModify outside a GUI runtime");
    auto state = std::make_unique<AgentModifyState>();
    const gui::AppearanceBlock& look = runtime->selected_working_appearance();
    AgentPartCache& cache = part_cache_or_fail(*runtime, kModifyFactorySite);
    AppearanceBlock stored;
    stored.bytes = look;
    build_agent_modify_edit(state->edit, cache, stored,
                            agent_modify_screen_remembered_selection(*runtime));
    state->group = kNoGroup;
    state->focus_on_group = 0;
    // Parts the agent has not unlocked are taken out of the shared key lists for this session;
    // restore_key_lists undoes it.
    cache.blank_locked_keys(runtime->host().locked_parts(agent_of(*runtime)));
    agent_modify_screen_remember_selection(*runtime, state->edit);
    // The camera starts at the preset itself, and later updates move this copy on from there.
    state->camera = std::bit_cast<AgentCameraPreset>(state->edit.camera_presets.bytes);
    state->figure.looks.assign(1, state->edit.block.bytes);
    state->figure.camera = std::bit_cast<gui::GuiFigureCamera>(state->camera);
    // Attached last, so an exception on the way leaves the screen without half-built state.
    screen.data.agent_modify = std::move(state);
}

void agent_modify_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    AgentModifyState& state = agent_modify_screen_state_of(screen);
    // Finds each slot's place in the look; a negative result means the look has none. The marks
    // and the loop below depend on it.
    for (std::size_t i = 0; i < 6; ++i)
        state.slot_pairs[i] = find_category_pair(state.edit.block, kSlotNames[i]);
    AgentPartCache& cache = part_cache_or_fail(runtime, kModifyFactorySite);
    // Indexes 3 to 5 are the patch slots; the last one, "PATC3", is settled with flag 1 and the
    // others with 0.
    for (std::size_t i = 3; i < 6; ++i)
        if (state.slot_pairs[i] >= 0)
            cache.settle_patch_texture(state.edit, state.slot_pairs[i], i == 5 ? 1 : 0);
    for (std::size_t i = 0; i < kGroupWidget; ++i)
        state.buttons[i] = child_of_type(screen, kButtonNames[i], kAgentModifyScreenButtonType);
    // This one is found by name alone, because the surrounding widget need not be a button.
    state.buttons[kGroupWidget] = GuiRuntime::find_widget(&screen, kButtonNames[kGroupWidget]);
    state.indicator = GuiRuntime::find_widget(&screen, "selectindicator");
    state.value_slot = child_of_type(screen, "value_slot", kAgentModifyScreenTextType);
    state.beard = child_of_type(screen, "beard", kAgentModifyScreenButtonType);
    state.bitmap_preview = child_of_type(screen, "bitmap_preview", kAgentModifyScreenBitmapType);
    state.value_name = text_child(screen, "value_name");
    // All groups start hidden, matching the kNoGroup that setup stored; the first focused group
    // button opens its own.
    for (const GroupButton& entry : kGroupButtons) hide_group(runtime, state.buttons[entry.shown]);
    if (Widget* figure = child_of_type(screen, "playercharacter", kFigureType)) {
        state.figure.figure = figure;
        // The figure widget merely points back to the screen; its look, camera and times stay in
        // this screen's state.
        figure->data.figure_owner = &screen;
    }

    Widget* agent_text = text_child(screen, "value_agent");
    Widget* rank_text = text_child(screen, "value_rank");
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    std::string agent_name;
    std::string rank;
    // When this profile byte is zero, the screen shows "Player" and the text one id after
    // "Rank_00" instead of the profile's own name and rank.
    if (host.profile_byte(agent, 2928) != 0) {
        agent_name = bounded_text(host.profile_agent_name(agent).value_or(""));
        rank = bounded_text(host.profile_rank_string(agent).value_or(""));
    } else {
        agent_name = "Player";
        rank = bounded_text(host.Loc_GetTextById(host.Loc_FindKey("Rank_00") + 1));
    }
    if (!agent_text)
        throw_gui_runtime_unhosted(kModifyValueAgentSite, "AGENTMOD without its value_agent text");
    if (!rank_text)
        throw_gui_runtime_unhosted(kModifyValueRankSite, "AGENTMOD without its value_rank text");
    runtime.set_text(*agent_text, agent_name, false);
    runtime.set_text(*rank_text, rank, false);
    set_text_of(runtime, state.value_slot, "");
    refresh_slot_marks(runtime, screen, state);
}

void agent_modify_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    AgentModifyState& state = agent_modify_screen_state_of(screen);
    // Holding L1 or R1 then goes on stepping through the options. The bits are added, so buttons
    // already set to repeat keep doing so.
    runtime.repeat_buttons |= gui::kPadL1 | gui::kPadR1;
    if (state.indicator)
        runtime.send_message(&screen, state.indicator, gui::kMsgAnimationStart, 0, 0);
    // Hidden until a category with a pair gains focus.
    gui::set_widget_flag(state.indicator, gui::kWidgetShown, false);
    const std::uint32_t agent = agent_of(runtime);
    runtime.host().profile_byte_store(agent, 2920, 0);
    runtime.host().profile_byte_store(agent, 2930, 1);
    // Triangle thus asks just about changes made after this wake.
    state.edit.edited = 0;
    // Gives the figure its look and camera at once, without waiting for the first update. It has
    // to follow wake_widget, since it does nothing for a screen that is not awake.
    agent_modify_screen_figure_update(runtime, screen, state);
}

void agent_modify_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    AgentModifyState& state = agent_modify_screen_state_of(screen);
    // The player's turning is applied before the camera glides, so the figure drawn from this
    // update already includes it.
    turn_figure(runtime, state.camera.angle_z, state.edit.category_changed, frames);
    agent_modify_screen_figure_update(runtime, screen, state);
    // The clock moves on after the figure was refreshed, so the quantised time belongs to the
    // start of this step. Thirty frames make one second.
    state.figure.anim_time = gui::gui_add(state.figure.anim_time, gui::gui_div(frames, 30.0f));
}

bool agent_modify_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                          std::int32_t p1, std::int32_t p2) {
    AgentModifyState& state = agent_modify_screen_state_of(screen);
    // Reports sound 1 as handled, so it goes no further from here.
    if (id == gui::kMsgPlaySound && p1 == 1) return true;
    if (id == gui::kMsgPopupAnswered && p1 == kNoSaveReply) {
        go_to_command_center(runtime, screen);
        return true;
    }
    // Does not return: the save handling below sees the focus message as well.
    if (id == gui::kMsgFocusGained)
        agent_modify_screen_focus_gained(runtime, screen, state, sender);
    return runtime.save_widget_event(screen, sender, id, p1, p2);
}

bool agent_modify_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    // Presses on the first pad alone are handled; a release is left to others.
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    AgentModifyState& state = agent_modify_screen_state_of(screen);
    switch (event.code) {
        case gui::kPadSquare:
            save_look(runtime, screen, state);
            return true;
        case gui::kPadTriangle:
            if (state.edit.edited) {
                gui::GuiHost& host = runtime.host();
                // The screen stays open meanwhile; the answer arrives in agent_modify_message with
                // the same tag.
                runtime.open_popup(5, host.GetString("MC_ALERT"), host.GetString("AGM_NOSAVE"),
                                   &screen, kNoSaveReply);
            } else {
                go_to_command_center(runtime, screen);
            }
            return true;
        case gui::kPadRight:
            if (state.focus_on_group != 1) return false;
            runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
            if (Widget* group = open_group_button(state)) {
                // Right moves from the group button into its categories: these become selectable,
                // while the group buttons lose their focusable flag but stay enabled.
                flag_button_children(group, kAgentModifyScreenSelectableFocusable, true);
                flag_button_children(state.buttons[kGroupWidget], gui::kWidgetFocusable, false);
                // The flags just set apply to all children of the group, so the beard button has
                // to be hidden again for a female agent.
                if (state.group == kHeadGroup) hide_beard_when_female(state.beard, state.edit.sex);
                // For the same reason the slot buttons have all been enabled, including those of
                // empty slots; the marks set them by their contents again.
                if (state.group == kTattooGroup || state.group == kPatchGroup)
                    refresh_slot_marks(runtime, screen, state);
            }
            // Searched after the flags have changed, so that the group buttons are passed over and
            // a category is found.
            if (Widget* target = runtime.first_focusable(screen)) runtime.set_focus(target);
            return false;
        case gui::kPadLeft:
            if (state.focus_on_group != 0) return false;
            if (Widget* group = open_group_button(state)) {
                runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
                // Reverses what Right did. The group buttons must be focusable again before the
                // focus is put on one of them.
                flag_button_children(state.buttons[kGroupWidget],
                                     kAgentModifyScreenSelectableFocusable, true);
                flag_button_children(group, gui::kWidgetFocusable, false);
                runtime.set_focus(group);
            }
            // Enabling all the group buttons also enabled the tattoo and patch groups without
            // parts, so their marks are worked out again.
            refresh_slot_marks(runtime, screen, state);
            return false;
        case gui::kPadL1:
        case gui::kPadR1:
            agent_modify_screen_cycle_option(runtime, screen, state, event.code == gui::kPadR1);
            // Brings the picture and the award name in line with the option just chosen.
            if (state.focus_on_group == 0 && state.group == kPatchGroup) patch_preview(runtime, state);
            return false;
        default:
            return false;
    }
}

// Receives no result of the save, so it leaves the screen whenever it is called.
void agent_modify_save_finished(GuiRuntime& runtime, Widget& screen) {
    go_to_command_center(runtime, screen);
}

}  // namespace tovik::frontend_screens
