#pragma once
// The object that runs a set of GUI screens: it owns every widget it creates,
// keeps the canvas whose children are the open screens (topmost last), keeps
// the loaded root screens with their reference counts, turns .GUI files
// served by the host into widget trees, delivers messages between widgets,
// moves the focus, wakes and puts to sleep, and updates the open screens
// once per frame. Behaviour that differs by widget class goes through six
// dispatchers switching on the type id.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_canvas_state.h"
#include "gui_card_state.h"
#include "gui_char_map.h"
#include "gui_debrief.h"
#include "gui_file.h"
#include "gui_frontend_handlers.h"
#include "gui_host.h"
#include "gui_hud_state.h"
#include "gui_input_event.h"
#include "gui_menu_state.h"
#include "gui_mission_state.h"
#include "gui_online_state.h"
#include "gui_pad_state.h"
#include "gui_widget.h"
#include "gui_widget_factory.h"
#include "save_agent_flow.h"

namespace tovik::gui {

// Message ids the runtime itself defines.
enum GuiMessage : std::uint16_t {
    kMsgFocusGained = 0,
    kMsgFocusLost = 1,
    kMsgPressed = 2,
    kMsgSettled = 3,
    kMsgClipLookup = 4,
    kMsgAnimationStart = 10,
    kMsgAnimationRange = 13,
    kMsgSleepQuery = 15,
    kMsgPlaySound = 16,
    kMsgStopSound = 17,
    kMsgMoved = 18,
    kMsgCellChosen = 19,
    kMsgCellEntered = 20,
    kMsgCellLeft = 21,
    kMsgConfirm = 22,
    kMsgOpened = 24,
    kMsgClosed = 25,
    kMsgPopupAnswered = 26,
    kMsgPopupDeclined = 27,
    kMsgTextCommitted = 28,
    kMsgSliderValue = 29,
    kMsgStringPopup = 30,
};

// One ammunition text the drawing writes under a weapon select panel.
struct GuiAmmoLabel {
    Widget* panel = nullptr;
    std::string text;
    std::array<float, 4> box{};  // the panel's x, y, width and height
    float fade = 0.0f;
};

// The sound codes the canvas hands to the host for GUI sounds 0-9.
extern const std::uint32_t kFrontendGuiSounds[10];
extern const std::uint32_t kInGameGuiSounds[10];

// What it keeps is in parts, each with its own header, so a screen or a
// host that needs one part reads that part alone.
class GuiRuntime : public GuiWidgetStore,
                   public GuiCanvasState,
                   public GuiPadState,
                   public GuiMenuState,
                   public GuiHudState,
                   public GuiCardState,
                   public GuiMissionState,
                   public GuiOnlineState {
public:
    explicit GuiRuntime(GuiHost& host, const FrontendScreenHandlers* frontend = nullptr);
    ~GuiRuntime() override;

    // A network game runs: the world fader leaves the world as it is. It
    // hides the widget store's flag of the same name, so it stays here.
    bool network_game = false;

    // Its members by what they serve, each set in a file of its own.
#include "gui_runtime_widgets.inl"
#include "gui_runtime_navigation.inl"
#include "gui_runtime_drawing.inl"
#include "gui_runtime_front_end_screens.inl"
#include "gui_runtime_command_center.inl"
#include "gui_runtime_loadout_screens.inl"
#include "gui_runtime_in_game.inl"
#include "gui_runtime_debrief.inl"

private:
    void build_canvas();
    // Loads the next screen, closes this one whether or not that loaded,
    // then opens the next at layer 0.
    Widget* replace_screen(Widget& current, const std::string& class_name, const std::string& file,
                           std::optional<std::int32_t> value);
    void remove_auto_saver(Widget& saver);
    // Runs a front-end screen's hook of the widget's class; an empty one
    // raises the unhosted error naming "<class> <what>".
    void run_frontend_hook(std::function<void(GuiRuntime&, Widget&)> FrontendTypeHandlers::*hook,
                           Widget& widget, const char* what);
    // The root node of "<file>.GUI"; nothing when the host has no such
    // file or its root is not a plain GuiWidget.
    std::optional<GuiFile> open_gui_file(const std::string& file);
    bool deliver(Widget* sender, Widget& receiver, std::uint16_t id, std::int32_t p1,
                 std::int32_t p2);
    void deactivate_subtree(Widget& widget);
    void record_focus_chain(Widget& widget);
    void focus_top_screen();
    Widget* next_in(Widget& container, Widget* current);
    Widget* previous_in(Widget& container, Widget* current);
};

}  // namespace tovik::gui
