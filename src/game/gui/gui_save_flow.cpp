// The runtime's side of the card-save flow: which widgets own a save, one
// step of the flow bound to the host and the widget, the answers of the save
// popups, and what each class does when its save has finished.

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "agent_file_names.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

// Runs a card save one step at a time for whichever widget owns it, then acts on the outcome by
// widget type. save_flow builds a SaveAgentFlow from the state in the widget's record, binds its
// services to the host, runs the given step and writes the state and the card fields back.
// save_start supplies the opening step and save_widget_event one step per message. When the flow
// calls finish, control reaches save_finished. The record and the runtime's card fields are what
// carry a save from one step to the next.
constexpr std::uint32_t kSaveFlowSite = 0x00441A10u;
constexpr std::int32_t kNameMaximum = 16;
constexpr std::int32_t kProfileNameOffset = 2220;
constexpr std::int32_t kProfileSlotOffset = 4;

// Works for any record type that has a member called save. The pointer leads into the record, so
// it lives no longer than the record does; a widget without its record gives null.
template <class Record>
SaveFlowState* state_in(const std::unique_ptr<Record>& record) {
    return record ? &record->save : nullptr;
}

}  // namespace

// Null means that this widget runs no save flow, either because its type is not listed or because
// its record was never made. save_widget_event takes its other path on null, while save_flow
// raises an error.
SaveFlowState* GuiRuntime::save_state_of(Widget& widget) {
    WidgetDataSlots& d = widget.data;
    switch (widget.type) {
        case 11:
            return state_in(d.command_center);
        case 16:
            return state_in(d.game_options);
        case 32:
            return state_in(d.agent_modify);
        case 34:
            return state_in(d.agent_save);
        case 39:
            return state_in(d.auto_saver);
        case 51:
            return state_in(d.online_connect);
        case 52:
            return state_in(d.mission_setup);
        case 53:
        // These three types keep their save in the same kind of record, so they share one slot.
        case 60:
        case 61:
            return state_in(d.net_join_mission);
        case 56:
            return state_in(d.account_login);
        case 57:
            return state_in(d.online_options);
        case 58:
            return state_in(d.net_messages);
        default:
            return nullptr;
    }
}

// Every service below captures locals by reference or the runtime itself, so the flow must not
// outlive this call. The sender is not used. The result is whatever the step returns.
std::int32_t GuiRuntime::save_flow(Widget& widget, Widget*,
                                   const std::function<std::int32_t(SaveAgentFlow&)>& step) {
    SaveFlowState* const record = save_state_of(widget);
    if (!record) throw_gui_runtime_unhosted(kSaveFlowSite, "the agent save flow of this widget");

    // The flow sees the card's owner only as busy or not; write_back turns busy back into an owner
    // value.
    SaveCardRecord card{card_expected, agent_card_id,
                        static_cast<std::uint8_t>(card_owner == kCardOwnerSaveFlow ? 1 : 0)};
    // Declared ahead of the services because write_back reads the state through it, and it can
    // only be set once the flow has been built from those same services.
    SaveAgentFlow* flow = nullptr;
    // The nested frames a card wait runs, and whoever the save finishes
    // into, see the save as it stands.
    const auto write_back = [&] {
        card_expected = card.card_seen;
        agent_card_id = card.card_identity;
        card_owner = card.busy ? kCardOwnerSaveFlow : 0;
        *record = flow->state;
    };
    // Busy is tested again on each pass, so a wait of 4 polls the host at most four times and not
    // at all while the card is free. The write-back comes before each poll because the poll can
    // run frames that read these fields.
    const auto wait_frames = [&](int frames) {
        for (int k = 0; k < frames; ++k) {
            if (!card.busy) continue;
            write_back();
            host().card_wait_poll();
        }
    };
    // Read once, so the whole step works on the same agent even if the host's current agent
    // changes during a card wait.
    const std::uint32_t agent = host().current_agent();

    SaveFlowHost services;
    services.refresh_card = [&] {
        host().refresh_card_status();
        wait_frames(4);
    };
    services.card_status = [this] {
        return SaveCardStatus{card_present, card_formatted, card_has_save_directory, card_free_kb,
                              card_id};
    };
    services.create_save_folder = [&] {
        const auto result = static_cast<std::uint32_t>(host().card_create_directory());
        wait_frames(1);
        return result;
    };
    services.format_card = [this] { return static_cast<std::uint32_t>(host().card_format()); };
    services.card_files = [this] { return card_entries; };
    services.remove_file = [&](const std::string& entry) {
        host().card_remove_entry(entry);
        wait_frames(1);
    };
    services.needed_kb = [this](std::uint32_t bytes) {
        return host().card_state(static_cast<std::int32_t>(bytes));
    };
    services.find_file = [this](const std::string& entry) {
        return host().card_find_entry(entry) ? 1u : 0u;
    };
    services.flow_text = [this](const std::string& key) {
        std::optional<std::string> text = host().GetString(key);
        if (!text)
            throw_gui_runtime_unhosted(0x003FDB50u, "a NULL string " + key + " in the save flow");
        return *text;
    };
    services.open_popup = [&](std::int32_t kind, const std::optional<std::string>& title,
                              const std::optional<std::string>& text, std::int32_t reply) {
        return open_popup(kind, title, text, &widget, reply);
    };
    services.close_popup = [this](std::int32_t id) { close_popup(id); };
    // The result is cut to its low byte here, since save_finished takes eight bits.
    services.finish = [&](std::int32_t result) {
        write_back();
        save_finished(widget, static_cast<std::uint8_t>(result));
    };
    // Takes the messages the flow does not handle itself. The id is the low 16 bits of the message
    // word, so 0x0001000F counts as 15, the sleep query. Returning 1 means handled and 0 means
    // not.
    services.other_message = [&](std::uint32_t, std::uint32_t message, std::int32_t,
                                 std::uint32_t) -> std::int32_t {
        const std::uint32_t id = message & 0xFFFF;
        if (id == kMsgSleepQuery) {
            widget.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
            return 1;
        }
        if (id == kMsgClosed && widget.has(kWidgetReleaseWhenClosed)) {
            release_screen(&widget);
            return 1;
        }
        return 0;
    };
    services.agent_name = [this, agent] {
        return host().profile_string(agent, kProfileNameOffset);
    };
    services.agent_slot = [this, agent] { return host().profile_word(agent, kProfileSlotOffset); };
    services.rename_agent = [this, agent](const std::string& name) {
        host().rename_agent(agent, name);
    };
    services.save_agent = [&] {
        const auto result = static_cast<std::uint32_t>(host().save_agent_profile(agent));
        wait_frames(1);
        return result;
    };
    services.create_agent = [this, agent](std::int32_t slot, std::uint32_t no_card) {
        return host().agent_create(static_cast<std::int32_t>(agent), slot, no_card);
    };
    services.write_options = [&] {
        const auto result = static_cast<std::uint32_t>(host().options_file(committed_options));
        wait_frames(1);
        return result;
    };
    // The character map is offered to the decoder only when it is loaded and has entries.
    services.decode_file_name = [this](const std::string& entry) {
        return decode_agent_file_name(entry, kNameMaximum, char_map.loaded && char_map.count != 0,
                                      static_cast<std::uint32_t>(char_map.count));
    };

    SaveAgentFlow run(*record, services, card);
    // Must be set before the step runs, because the step can call services that end in write_back.
    flow = &run;
    if (!step)
        throw std::invalid_argument("gui runtime: the agent save flow was given no step to run.");
    const std::int32_t result = step(run);
    // Needed even when no service wrote back, since a step may change the state without waiting or
    // finishing.
    write_back();
    return result;
}

// The widget must have a save state, or save_flow raises an error. The step's own result carries
// nothing, hence the constant 0.
void GuiRuntime::save_start(Widget& widget) {
    save_flow(widget, nullptr, [](SaveAgentFlow& flow) {
        flow.start_step();
        return 0;
    });
}

// A widget with a save state hands every message to the flow as a reply. One without it only
// answers the popup messages, where p1 is the popup's reply number, and passes the rest to the
// default handler.
bool GuiRuntime::save_widget_event(Widget& widget, Widget* sender, std::uint16_t id,
                                   std::int32_t p1, std::int32_t p2) {
    if (save_state_of(widget)) {
        const std::int32_t handled = save_flow(
            widget, sender, [&](SaveAgentFlow& flow) { return flow.reply_step(0, id, p1, p2); });
        // Only the low byte decides: a result of 256 would count as not handled.
        return static_cast<std::uint8_t>(handled) != 0;
    }
    const auto one_of = [p1](std::initializer_list<std::int32_t> kinds) {
        return std::find(kinds.begin(), kinds.end(), p1) != kinds.end();
    };
    switch (id) {
        case kMsgPopupDeclined:
            if (one_of({0, 1, 2, 3, 5, 9}))
                throw_gui_runtime_unhosted(0x00441D04u, "save-agent popup reply (event 0x1b)");
            return false;
        case kMsgPopupAnswered:
            // Reply 10 finishes the save with result 0, without a flow having run.
            if (p1 == 10) {
                save_finished(widget, 0);
                return true;
            }
            if (one_of({0, 1, 2, 3, 5, 7, 9}))
                throw_gui_runtime_unhosted(0x00441DF0u, "save-agent popup reply (event 0x1a)");
            return true;
        default:
            return default_widget_message(widget, sender, id);
    }
}

// Only type 16 keeps the result; the other types act on the fact that the save has ended. A type
// that is not listed raises an error, so a new class that saves needs a case here as well as in
// save_state_of.
void GuiRuntime::save_finished(Widget& widget, std::uint8_t result) {
    switch (widget.type) {
        case 16:
            if (widget.data.game_options) widget.data.game_options->saved = result;
            return;
        case 11:
            leave_command_center(widget);
            return;
        case 32:
        case 34:
        case 56:
        case 57:
            run_frontend_hook(&FrontendTypeHandlers::save_finished, widget, "save finished");
            return;
        case 39:
            remove_auto_saver(widget);
            return;
        // These types need nothing done at the end of a save.
        case 9:
        case 51:
        case 52:
        case 53:
        case 58:
        case 60:
        case 61:
            return;
        default:
            throw_gui_runtime_unhosted(kSaveFlowSite, "vtable +5c of this save widget");
    }
}

// The name is built first because both failures report it: no handler table at all, and a table
// whose hook for this type is empty.
void GuiRuntime::run_frontend_hook(
    std::function<void(GuiRuntime&, Widget&)> FrontendTypeHandlers::*hook, Widget& widget,
    const char* what) {
    const std::string name = std::string(widget_class_name_of(widget.type)) + " " + what;
    if (!frontend()) FrontendScreenHandlers::throw_unregistered(name);
    // The mask keeps the index within 0 to 63, so the table needs an entry for each of those
    // values.
    FrontendScreenHandlers::require(frontend()->types[widget.type & 63].*hook, name)(*this, widget);
}

void GuiRuntime::auto_saver_wake(Widget& saver) {
    wake_widget(saver);
    if (!saver.data.auto_saver) return;
    // Set before save_start, which builds the flow from this state.
    saver.data.auto_saver->save.mode = 2;
    save_start(saver);
}

// An open screen and a nested saver go different ways, since only the first is a child of the
// canvas.
void GuiRuntime::remove_auto_saver(Widget& saver) {
    if (std::find(canvas.children.begin(), canvas.children.end(), &saver) !=
        canvas.children.end()) {
        destroy_widget(&saver);
        return;
    }
    // Inside a screen: the saver leaves its parent and is freed, so the
    // screen goes on without it.
    if (saver.has(kWidgetAwake)) sleep_by_type(saver);
    if (canvas.focus == &saver) set_focus(nullptr);
    // Clears the focus of every ancestor that points at the saver, so none keeps a pointer to a
    // freed widget. This has to come before the parent link is cut, as the walk starts from it.
    for (Widget* up = saver.parent; up; up = up->parent)
        if (up->focus == &saver) up->focus = nullptr;
    if (Widget* parent = saver.parent) {
        auto& siblings = parent->children;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &saver), siblings.end());
        saver.parent = nullptr;
    }
    // Tested because the calls above may already have freed the saver, and it must not be freed
    // twice.
    if (!saver.freed) free_widget(saver);
}

}  // namespace tovik::gui
