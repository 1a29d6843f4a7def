// GuiAgentCreate: the player builds a new agent from the two default bodies
// on the disc (the male one in working slot 0, the female one in slot 1):
// sex, a random look, body and head options, and a name typed on the
// on-screen keyboard. Square stores the look and hands over to the agent save
// screen, or without a card asks whether to go on without one.

#include <algorithm>
#include <bit>
#include <cstring>

#include "agent_create_edit.h"
#include "agent_edit_screens.h"
#include "appearance_block.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

constexpr std::uint8_t kTextType = 1;
constexpr std::uint8_t kButtonType = 2;
constexpr std::uint8_t kKeyboardType = 7;
// The three reply codes travel out with a keyboard or popup and come back as p1 of
// kMsgPopupAnswered. agent_create_message tells the dialogs apart by them alone, so they must stay
// distinct.
constexpr std::int32_t kNameReply = 1;
constexpr std::int32_t kNameAndFinishReply = 2;
constexpr std::int32_t kNoCardReply = 3;
constexpr std::int32_t kNameLength = 15;
// Moving right into a group puts both flags on its options. Moving left puts both back on the main
// buttons.
constexpr std::uint16_t kSelectableFocusable = gui::kWidgetEnabled | gui::kWidgetFocusable;

// The array index is the working slot, and agent_create_setup reads slot 0 as the male body, so
// the order matters.
constexpr const char* kDefaultBodies[2] = {"GAMEDATA\\FRONTEND\\MALE.SKL",
                                           "GAMEDATA\\FRONTEND\\FEMALE.SKL"};

// For handlers that cannot run without the record: a missing record, or one of another type,
// raises an error here instead of giving a null pointer.
AgentCreateState& state_of(Widget& screen) {
    AgentCreateState* state = agent_create_state(screen);
    if (!state) throw_gui_runtime_unhosted(kCreateFactorySite, "GuiAgentCreate without its state");
    return *state;
}

// A profile without a name reads as an empty string, so callers need only one test for both a
// missing and a blank name.
std::string agent_name(GuiRuntime& runtime) {
    return gui::string_before_nul(runtime.host().profile_agent_name(agent_of(runtime)).value_or(""));
}

// Copies the editor's category table into the runtime, which outlives this screen's state. It is
// called after each step here that may change the choices, so that remembered_selection can start
// the next editor from them.
void remember_selection(GuiRuntime& runtime, const AgentCreateEdit& edit) {
    // The copy is raw bytes, so both tables must have the same size. remembered_selection relies
    // on this check too when it copies the other way.
    static_assert(sizeof(edit.categories) == sizeof(runtime.create_selection));
    std::memcpy(runtime.create_selection.data(), edit.categories.data(),
                runtime.create_selection.size());
}

// The remembered selection a new editor starts from; a runtime whose create
// screen never ran has none yet (every entry names its category's kind once
// one did), so the editor starts from the template.
CreateCategoryTable remembered_selection(const GuiRuntime& runtime) {
    CreateCategoryTable table{};
    const bool never_set =
        std::all_of(runtime.create_selection.begin(), runtime.create_selection.end(),
                    [](std::uint8_t b) { return b == 0; });
    if (never_set) {
        init_create_category_template(table);
        return table;
    }
    std::memcpy(table.data(), runtime.create_selection.data(), runtime.create_selection.size());
    return table;
}

void show_indicator_value(GuiRuntime& runtime, Widget& screen, AgentCreateState& state) {
    if (state.indicator)
        runtime.send_message(&screen, state.indicator, gui::kMsgAnimationStart,
                             state.edit.slider_percent, 0);
    set_text_of(runtime, state.value_slot, state.edit.value_label);
}

void select_category(GuiRuntime& runtime, Widget& screen, AgentCreateState& state,
                     const std::string& name) {
    AgentPartCache& cache = part_cache_or_fail(runtime, kCreateSelectSite);
    // Kept from before the call because select_create_category may change it. The indicator and
    // label are touched only when the category really moved.
    const std::int8_t before = state.edit.category;
    cache.select_create_category(state.edit, name);
    remember_selection(runtime, state.edit);
    if (state.edit.category == before) return;
    if (state.edit.category < kCreateCategoryCount) {
        gui::set_widget_flag(state.indicator, gui::kWidgetShown, true);
        show_indicator_value(runtime, screen, state);
    } else {
        // An index at or past kCreateCategoryCount has no option value to show, so the indicator
        // is hidden and the label emptied.
        gui::set_widget_flag(state.indicator, gui::kWidgetShown, false);
        set_text_of(runtime, state.value_slot, "");
    }
}

void cycle_option(GuiRuntime& runtime, Widget& screen, AgentCreateState& state, bool forward) {
    AgentPartCache& cache = part_cache_or_fail(runtime, kCreateCycleSite);
    const std::int32_t before = state.edit.change_counter;
    // Exactly one of the two flags is true: L1 passes true, false and R1 passes false, true.
    cache.step_create_choice(state.edit, !forward, forward);
    remember_selection(runtime, state.edit);
    // Without a valid category, or with no choices in it, there is nothing to show, so the
    // function leaves before the sound and the indicator.
    if (state.edit.category < 0 || state.edit.category >= kCreateCategoryCount ||
        state.edit.choices < 1)
        return;
    // The sound depends on the change counter, so a press that leaves the choice as it was stays
    // silent while the indicator is still refreshed.
    if (state.edit.change_counter != before)
        runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 6, 0);
    show_indicator_value(runtime, screen, state);
}

// A random look, seeded with the number of updates since the screen was
// built.
void random_look(GuiRuntime& runtime, AgentCreateState& state) {
    AgentPartCache& cache = part_cache_or_fail(runtime, kCreateRandomSite);
    cache.reroll_create_alternates(state.edit, 1, false,
                                   static_cast<std::uint32_t>(state.update_count));
    remember_selection(runtime, state.edit);
}

// Brings the figure record in line with the editor: camera first, then the looks and the animation
// time. It runs on wake and on each update, and does nothing while the screen is not awake or no
// figure widget was found.
void figure_update(GuiRuntime& runtime, Widget& screen, AgentCreateState& state) {
    if (!screen.has(gui::kWidgetAwake) || !state.figure.figure) return;
    if (AgentPartCache* cache = runtime.host().part_cache()) {
        // The current record's 32 bytes go in at offset 8 of the 40-byte model, and the first 8
        // bytes stay zero.
        std::array<std::uint8_t, 40> model{};
        std::memcpy(model.data() + 8, state.edit.current().pair_order.sort.record.data(), 32);
        // The editor keeps this count unsigned while the camera call takes a signed variable, so
        // it goes through a local and is written back afterwards. turn_figure ignores L2 and R2 as
        // long as the count is not 0.
        auto counter = static_cast<std::int32_t>(state.edit.category_changed);
        // The default view is used while one of the main buttons has the focus, or when the chosen
        // category has no pair (a negative index). The pair is then passed as 0, so a negative
        // index is never narrowed to a byte.
        const bool use_default = state.focus_on_group == 1 || state.edit.pair < 0;
        cache->approach_camera(state.camera, counter, model,
                               static_cast<std::uint8_t>(use_default ? 0 : state.edit.pair),
                               use_default, kCreateFigureSite);
        state.edit.category_changed = static_cast<std::uint32_t>(counter);
    }
    // The time is cut to whole thirtieths: 0.05 s is 1.5 steps, which rounds down to 1 and gives
    // about 0.033 s.
    state.figure.anim_time_quantised = quantised_time(state.figure.anim_time);
    // The list is rebuilt on each pass in the order of the editor's records, since the selected
    // index is taken over from the editor unchanged.
    state.figure.looks.clear();
    for (const EditedAppearance& look : state.edit.records)
        state.figure.looks.push_back(look.block.bytes);
    state.figure.selected = state.edit.current_record;
    state.figure.camera = std::bit_cast<gui::GuiFigureCamera>(state.camera);
    state.figure.camera_counter = static_cast<std::int32_t>(state.edit.category_changed);
}

// The reply code decides what follows the typing: kNameReply only takes the name,
// kNameAndFinishReply also finishes the agent. If the keyboard screen cannot be loaded, nothing
// opens and no reply is awaited.
void open_name_keyboard(GuiRuntime& runtime, Widget& screen, std::int32_t reply) {
    Widget* keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD"));
    if (!keyboard) return;
    runtime.open_keyboard(*keyboard, runtime.host().GetString("SetAgentName"), agent_name(runtime),
                          &screen, kNameLength, reply, 1);
}

// The agent stored without a card goes to the command center, or to the
// online-offline choice.
void go_on(GuiRuntime& runtime, Widget& screen) {
    if (runtime.command_center_flag)
        switch_to(runtime, screen, "GuiCommandCenter", "CMDCENTR");
    else
        switch_to(runtime, screen, "GuiOnlineOfflineSelect", "onoffsel");
}

// The new agent's record is reset and takes the look; with a card the save
// screen follows, without one the player is asked.
void finish_agent(GuiRuntime& runtime, Widget& screen, AgentCreateState& state) {
    // The look is taken from the editor as a copy without its blank pairs, so the editor's own
    // block keeps them.
    const gui::AppearanceBlock compact = compact_edited_block(state.edit.current().block.bytes);
    AgentPartCache& cache = part_cache_or_fail(runtime, kCreateFinishSite);
    // Ends the narrowing of the key lists that blank_locked_keys made on activation, before the
    // look is stored.
    cache.restore_key_lists();
    gui::GuiHost& host = runtime.host();
    const std::uint32_t agent = agent_of(runtime);
    for (const std::int32_t offset : {2268, 2332, 2396}) host.profile_byte_store(agent, offset, 0);
    for (const std::int32_t offset : {2460, 2464}) host.profile_word_store(agent, offset, -1);
    // The look is in the agent record before the card is considered, so both the save screen and
    // the no-card question start from a finished record.
    host.store_appearance(agent, compact, gui::AgentRecordBytes{});
    if (runtime.card_present) {
        switch_to(runtime, screen, "GuiAgentSave", "AGENTOPN");
    } else {
        runtime.open_popup(4, host.GetString("MC_ALERT"), host.GetString("MC_NOCARDCONT"), &screen,
                           kNoCardReply);
    }
}

void keyboard_answered(GuiRuntime& runtime, Widget& screen, AgentCreateState& state,
                       Widget* sender, std::int32_t reply) {
    if (!sender || sender->type != kKeyboardType)
        throw_gui_runtime_unhosted(kCreateMessageSite,
                                   "a keyboard reply from a widget not a GuiKeyboard");
    // A keyboard without data or without a result counts as empty text. The old name then stays
    // and the agent is not finished, even for kNameAndFinishReply.
    const gui::GuiKeyboardData* keyboard = sender->data.keyboard.get();
    const std::string text =
        keyboard && keyboard->result ? gui::string_before_nul(*keyboard->result) : std::string();
    if (!text.empty()) {
        runtime.host().rename_agent(agent_of(runtime), text);
        set_text_of(runtime, child_of_type(screen, "value_agent_name", kTextType), text);
    }
    if (reply == kNameAndFinishReply && !text.empty()) {
        finish_agent(runtime, screen, state);
    } else if (Widget* name = GuiRuntime::find_widget(&screen, "agentname")) {
        runtime.set_focus(name);
    }
}

void focus_gained(GuiRuntime& runtime, Widget& screen, AgentCreateState& state, Widget* sender) {
    if (!sender) throw_gui_runtime_unhosted(kCreateMessageSite, "an activation without a sender");
    // Cleared first and set again only at the end, for the five main buttons. For another widget,
    // such as an option of a group, the early return leaves it at 0 and keeps the group, which is
    // how Left later knows where to go back to.
    state.focus_on_group = 0;
    const std::string name = gui::string_before_nul(sender->name);
    select_category(runtime, screen, state, name);
    if (name == "gender") {
        state.group = 0;
    } else if (name == "randomize") {
        // Body and head close each other when they open, while this button closes body and the
        // name button closes head.
        hide_group(runtime, state.body);
        state.group = 1;
        random_look(runtime, state);
    } else if (name == "body") {
        show_group(runtime, sender);
        hide_group(runtime, state.head);
        state.group = 2;
    } else if (name == "head") {
        show_group(runtime, sender);
        hide_group(runtime, state.body);
        // This must follow show_group, which sets the shown flag on every child of the group. Sex
        // 0 is female here, although the female body sits in working slot 1.
        hide_beard_when_female(state.beard, state.edit.sex);
        state.group = 3;
    } else if (name == "agentname") {
        hide_group(runtime, state.head);
        state.group = 4;
    } else {
        return;
    }
    state.focus_on_group = 1;
}

}  // namespace

void load_default_bodies(GuiRuntime& runtime) {
    // No slot is selected while the two are being filled. Slot 0 is chosen only after both are
    // done, so an exception on the way leaves -1.
    runtime.working_slot = -1;
    for (std::size_t slot = 0; slot < 2; ++slot) {
        const std::vector<std::uint8_t> file = runtime.host().read_disc_file(kDefaultBodies[slot]);
        const AppearancePacking packing = pack_appearance(file.data(), file.size());
        gui::AppearanceBlock& target = runtime.working_appearance[slot];
        // Only bytes the packing marked as written are copied; the others keep what the slot held
        // before.
        for (std::size_t i = 0; i < target.size(); ++i)
            if (packing.written[i]) target[i] = packing.block.bytes[i];
    }
    runtime.working_slot = 0;
}

AgentCreateState* agent_create_state(Widget& screen) {
    // The slot holds the base record type. The cast gives null both for an empty slot and for a
    // record of another screen.
    return dynamic_cast<AgentCreateState*>(screen.data.agent_create.get());
}

void agent_create_setup(gui::GuiWidgetStore& store, Widget& screen) {
    auto* runtime = dynamic_cast<GuiRuntime*>(&store);
    if (!runtime) throw_gui_runtime_unhosted(kCreateFactorySite, "GuiAgentCreate outside a GUI runtime");
    auto state = std::make_unique<AgentCreateState>();
    // The bodies must be in the working slots before the editor is built, because male and female
    // are copied from there just below.
    load_default_bodies(*runtime);
    AgentPartCache& cache = part_cache_or_fail(*runtime, kCreateFactorySite);
    AppearanceBlock male;
    AppearanceBlock female;
    male.bytes = runtime->working_appearance[0];
    female.bytes = runtime->working_appearance[1];
    build_agent_create_edit(state->edit, cache, male, female, remembered_selection(*runtime));
    // Written back at once, so the runtime also holds the starting choices when they came from the
    // template.
    remember_selection(*runtime, state->edit);
    state->camera = std::bit_cast<AgentCameraPreset>(state->edit.camera_presets.bytes);
    // The state is handed over last. If an earlier step throws, the screen is left without a
    // half-built record.
    screen.data.agent_create = std::move(state);
}

void agent_create_activate(GuiRuntime& runtime, Widget& screen) {
    runtime.activate_widget(screen);
    AgentCreateState& state = state_of(screen);
    // The link goes both ways: the state knows the figure, and the figure names this screen as its
    // owner. agent_edit_release undoes both. Without the widget, figure_update does nothing.
    if (Widget* figure = child_of_type(screen, "playercharacter", kFigureType)) {
        state.figure.figure = figure;
        figure->data.figure_owner = &screen;
    }
    state.group_widget = GuiRuntime::find_widget(&screen, "createagent_grp");
    state.body = child_of_type(screen, "body", kButtonType);
    state.head = child_of_type(screen, "head", kButtonType);
    state.beard = child_of_type(screen, "beard", kButtonType);
    state.indicator = GuiRuntime::find_widget(&screen, "selectindicator");
    state.value_slot = child_of_type(screen, "value_slot", kTextType);
    set_text_of(runtime, state.value_slot, "");
    AgentPartCache& cache = part_cache_or_fail(runtime, kCreateActivateSite);
    // Takes the agent's locked parts out of the cache's key lists. The cache belongs to the host,
    // so the full lists must be restored later, which finish_agent and agent_edit_release do.
    cache.blank_locked_keys(runtime.host().locked_parts(agent_of(runtime)));
}

void agent_create_wake(GuiRuntime& runtime, Widget& screen) {
    runtime.wake_widget(screen);
    AgentCreateState& state = state_of(screen);
    // L1 and R1 repeat while held only on screens that ask for it. agent_edit_sleep takes the two
    // bits away again.
    runtime.repeat_buttons |= gui::kPadL1 | gui::kPadR1;
    if (state.indicator)
        runtime.send_message(&screen, state.indicator, gui::kMsgAnimationStart, 0, 0);
    set_text_of(runtime, text_child(screen, "value_agent_name"), agent_name(runtime));
    figure_update(runtime, screen, state);
}

void agent_create_update(GuiRuntime& runtime, Widget& screen, float frames) {
    runtime.update_children(screen, frames);
    AgentCreateState& state = state_of(screen);
    // Turning comes before figure_update, so the new yaw reaches the figure in the same update.
    // The animation time is advanced afterwards and shows one update later.
    turn_figure(runtime, state.camera.angle_z, state.edit.category_changed, frames);
    figure_update(runtime, screen, state);
    // Frames are thirtieths of a second: 2 frames add about 0.067 s.
    state.figure.anim_time = gui::gui_add(state.figure.anim_time, gui::gui_div(frames, 30.0f));
    runtime.card_expected = runtime.card_present;
    ++state.update_count;
}

bool agent_create_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                          std::int32_t p1, std::int32_t) {
    AgentCreateState& state = state_of(screen);
    if (id == gui::kMsgPlaySound && p1 == 1) return true;
    // Keyboard replies end here. The no-card answer and a gained focus are handled and then still
    // passed to the default handler.
    if (id == gui::kMsgPopupAnswered && (p1 == kNameReply || p1 == kNameAndFinishReply)) {
        keyboard_answered(runtime, screen, state, sender, p1);
        return true;
    }
    if (id == gui::kMsgPopupAnswered && p1 == kNoCardReply) {
        runtime.card_expected = 0;
        runtime.agent_card_id = -1;
        runtime.host().agent_create(static_cast<std::int32_t>(agent_of(runtime)), 0, 1);
        go_on(runtime, screen);
    } else if (id == gui::kMsgFocusGained) {
        focus_gained(runtime, screen, state, sender);
    }
    return runtime.default_widget_message(screen, sender, id);
}

bool agent_create_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    // Only fresh presses from the first port count; releases and other event kinds are left to the
    // caller.
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    AgentCreateState& state = state_of(screen);
    switch (event.code) {
        case gui::kPadSquare:
            // The look goes into the selected working slot before the name is checked, so it is
            // there even when the keyboard opens first.
            runtime.selected_working_appearance() =
                compact_edited_block(state.edit.current().block.bytes);
            if (!agent_name(runtime).empty())
                finish_agent(runtime, screen, state);
            else
                open_name_keyboard(runtime, screen, kNameAndFinishReply);
            return true;
        case gui::kPadTriangle:
            switch_to(runtime, screen, "GuiTitleScreen", "titlescr");
            return true;
        case gui::kPadRight: {
            // Right acts only from a main button, and only for body, head and name (groups 2 to
            // 4), as gender and randomize open nothing.
            if (state.focus_on_group != 1 || state.group < 2) return false;
            runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
            if (state.group == 4) {
                open_name_keyboard(runtime, screen, kNameReply);
                return false;
            }
            Widget* group = state.group == 2 ? state.body : state.head;
            // The group's buttons become focusable and the main ones stop being so. Only then is
            // first_focusable asked, so that it does not pick a main button again.
            flag_button_children(group, kSelectableFocusable, true);
            flag_button_children(state.group_widget, gui::kWidgetFocusable, false);
            if (state.group == 3) hide_beard_when_female(state.beard, state.edit.sex);
            if (Widget* target = runtime.first_focusable(screen)) runtime.set_focus(target);
            return false;
        }
        case gui::kPadLeft: {
            // Left acts only while an option has the focus. It reverses Right: the main buttons
            // become focusable first, then the focus returns to the body or head button the option
            // belongs to.
            if (state.focus_on_group != 0) return false;
            runtime.send_message(&screen, &runtime.canvas, gui::kMsgPlaySound, 0, 0);
            flag_button_children(state.group_widget, kSelectableFocusable, true);
            Widget* group = state.group == 2 ? state.body : state.head;
            flag_button_children(group, gui::kWidgetFocusable, false);
            if (group) runtime.set_focus(group);
            return false;
        }
        case gui::kPadL1:
        case gui::kPadR1:
            // Returns false although the press was used, as Left and Right do; only Square and
            // Triangle report the event as handled.
            cycle_option(runtime, screen, state, event.code == gui::kPadR1);
            return false;
        default:
            return false;
    }
}

}  // namespace tovik::frontend_screens
