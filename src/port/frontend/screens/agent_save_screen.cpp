// GuiAgentSave: the card slot list a new agent is saved into. A slot button
// starts the card save flow (the runtime serves its messages and popups);
// Triangle goes back to the agent create screen; a finished save goes on to
// the command center or the online-offline choice.

#include "agent_edit_screens.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

constexpr std::uint8_t kAgentSaveScreenTextType = 1;

}  // namespace

void agent_save_wake(gui::GuiRuntime& runtime, gui::Widget& screen) {
    gui::Widget* title = gui::GuiRuntime::find_widget(&screen, "menutitle");
    if (title && title->type == kAgentSaveScreenTextType)
        runtime.set_text(*title, runtime.host().GetString("MC_SAVETITLE").value_or(""), false);
    runtime.al_slots(screen);
    runtime.wake_widget(screen);
}

bool agent_save_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                      const gui::GuiInputEvent& event) {
    if (!gui::pad_pressed(event, gui::kPadTriangle)) return false;
    switch_to(runtime, screen, "GuiAgentCreate", "AGENTNEW");
    return true;
}

void agent_save_finished(gui::GuiRuntime& runtime, gui::Widget& screen) {
    if (runtime.command_center_flag)
        switch_to(runtime, screen, "GuiCommandCenter", "CMDCENTR");
    else
        switch_to(runtime, screen, "GuiOnlineOfflineSelect", "onoffsel");
}

}  // namespace tovik::frontend_screens
