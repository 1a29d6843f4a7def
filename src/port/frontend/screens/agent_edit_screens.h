#pragma once
// The agent editing screens: GuiAgentModify (widget type 32) changes the
// tattoos, patches, body and head of the agent, with the part cache's modify
// editor over the GUI runtime's chosen working look; GuiAgentCreate (33)
// builds a new agent from the two default bodies with the create editor;
// GuiAgentSave (34) saves the new agent into a card slot. They show the result on
// the turnable figure (the screen's "playercharacter", widget type 28) and
// write it back into the agent record through the GUI host. Their state
// records live in the widget's agent slot, as the runtime's other screens'
// do; the figure drawing reads the looks and the camera from there.

#include <array>
#include <cstdint>
#include <string>

#include "agent_create_edit.h"
#include "agent_modify_edit.h"
#include "gui_runtime.h"

namespace tovik::frontend_screens {

// The sites that fetch the part cache, for the error when the host has none.
inline constexpr std::uint32_t kModifyFactorySite = 0x0022a220;
inline constexpr std::uint32_t kModifyValueAgentSite = 0x003435cc;
inline constexpr std::uint32_t kModifyValueRankSite = 0x003435f4;
inline constexpr std::uint32_t kModifyPatchPreviewSite = 0x003403d0;
inline constexpr std::uint32_t kModifyActivationSite = 0x00340ce0;
inline constexpr std::uint32_t kModifyFigureSite = 0x003428d0;

inline constexpr std::uint32_t kCreateFactorySite = 0x0028f760;
inline constexpr std::uint32_t kCreateActivateSite = 0x0028ed60;
inline constexpr std::uint32_t kCreateFinishSite = 0x0028ba90;
inline constexpr std::uint32_t kCreateSelectSite = 0x0028d610;
inline constexpr std::uint32_t kCreateCycleSite = 0x0028c390;
inline constexpr std::uint32_t kCreateRandomSite = 0x0028cb20;
inline constexpr std::uint32_t kCreateMessageSite = 0x0028bbe0;
inline constexpr std::uint32_t kCreateFigureSite = 0x0028e640;

inline constexpr std::uint8_t kAgentModifyType = 32;
inline constexpr std::uint8_t kAgentCreateType = 33;
inline constexpr std::uint8_t kAgentSaveType = 34;
inline constexpr std::uint8_t kFigureType = 28;

// The modify screen's groups.
enum ModifyGroup : std::int32_t {
    kNoGroup = -1,
    kTattooGroup = 0,
    kPatchGroup = 1,
    kBodyGroup = 2,
    kHeadGroup = 3,
};

// The modify screen's state record.
struct AgentModifyState : gui::GuiAgentEditRecord {
    gui::Widget* indicator = nullptr;      // "selectindicator"
    gui::Widget* value_slot = nullptr;     // "value_slot"
    gui::Widget* bitmap_preview = nullptr; // "bitmap_preview"
    gui::Widget* value_name = nullptr;     // "value_name"
    gui::Widget* beard = nullptr;          // "beard"
    std::int32_t group = kNoGroup;
    std::int32_t focus_on_group = 0;
    // The pairs of TATT1-3 and PATC1-3, -1 when the block has none.
    std::array<std::int32_t, 6> slot_pairs{-1, -1, -1, -1, -1, -1};
    // "leftarm", "rightarm", "back", "leftarm2", "rightarm2", "hat2",
    // "body", "head", "tattoos", "patches", then "createagent_grp".
    std::array<gui::Widget*, 11> buttons{};
    AgentModifyEdit edit;
    AgentCameraPreset camera;
};

// The create screen's state record. Its groups: 0 "gender", 1 "randomize",
// 2 "body", 3 "head", 4 "agentname".
struct AgentCreateState : gui::GuiAgentEditRecord {
    gui::Widget* group_widget = nullptr;  // "createagent_grp"
    gui::Widget* body = nullptr;
    gui::Widget* head = nullptr;
    gui::Widget* beard = nullptr;
    gui::Widget* indicator = nullptr;   // "selectindicator"
    gui::Widget* value_slot = nullptr;  // "value_slot"
    AgentCreateEdit edit;
    AgentCameraPreset camera;
    // Updates since the screen was built: the seed of a random look.
    std::int32_t update_count = 0;
    std::int32_t group = kNoGroup;
    std::int32_t focus_on_group = 1;
};

// The button indexes of `AgentModifyState::buttons`.
enum ModifyButton : std::size_t {
    kLeftArm = 0,
    kRightArm,
    kBack,
    kLeftArm2,
    kRightArm2,
    kHat2,
    kBodyButton,
    kHeadButton,
    kTattoosButton,
    kPatchesButton,
    kGroupWidget,
};

// The part cache the host lends; raises "gui runtime: unhosted the front
// end's character part cache (0055dda0) (<site>)" when it has none.
AgentPartCache& part_cache_or_fail(gui::GuiRuntime& runtime, std::uint32_t site);

// Whether a block's pair is blank: characters 6 to 8 of its part name read
// "BLA".
bool appearance_pair_blank(const gui::AppearanceBlock& block, std::int32_t pair);

// Hides every child of a group (its shown flag off, put to sleep with its
// decorator), or shows and wakes them and makes them selectable and
// focusable again.
void hide_group(gui::GuiRuntime& runtime, gui::Widget* group);
void show_group(gui::GuiRuntime& runtime, gui::Widget* group);

// Sets or clears flags on every button child of a group widget.
void flag_button_children(gui::Widget* group, std::uint16_t flags, bool on);
// The beard button goes out of sight for a female look (sex 0).
void hide_beard_when_female(gui::Widget* beard, std::int32_t sex);

// The working look written back: a copy with its blank pairs removed, stored
// into the chosen working slot; the cache's full key lists come back before
// the host stores the look in the agent record.
gui::AppearanceBlock compact_edited_block(const gui::AppearanceBlock& block);

// The turntable step of a frame (elapsed in thirtieths of a second): L2 and
// R2 turn the yaw half a turn a second while no camera glide runs.
void turn_figure(gui::GuiRuntime& runtime, float& yaw, std::uint32_t approach, float frames);
// Seconds rounded down to whole thirtieths.
float quantised_time(float seconds);

// The modify screen's handlers and its create hook.
AgentModifyState* agent_modify_state(gui::Widget& screen);
void agent_modify_setup(gui::GuiWidgetStore& store, gui::Widget& screen);
void agent_modify_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_modify_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_modify_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
void agent_edit_sleep(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_edit_release(gui::GuiRuntime& runtime, gui::Widget& screen);
bool agent_modify_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                          std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool agent_modify_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                        const gui::GuiInputEvent& event);
void agent_modify_save_finished(gui::GuiRuntime& runtime, gui::Widget& screen);

// The create screen's handlers and its create hook.
// Packs the default male and female bodies of the disc into working slots 0
// and 1 (only the bytes the packing writes) and selects slot 0.
void load_default_bodies(gui::GuiRuntime& runtime);
AgentCreateState* agent_create_state(gui::Widget& screen);
void agent_create_setup(gui::GuiWidgetStore& store, gui::Widget& screen);
void agent_create_activate(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_create_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
void agent_create_update(gui::GuiRuntime& runtime, gui::Widget& screen, float frames);
bool agent_create_message(gui::GuiRuntime& runtime, gui::Widget& screen, gui::Widget* sender,
                          std::uint16_t id, std::int32_t p1, std::int32_t p2);
bool agent_create_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                        const gui::GuiInputEvent& event);

// The agent save screen's handlers (its messages are the runtime's).
void agent_save_wake(gui::GuiRuntime& runtime, gui::Widget& screen);
bool agent_save_input(gui::GuiRuntime& runtime, gui::Widget& screen,
                      const gui::GuiInputEvent& event);
void agent_save_finished(gui::GuiRuntime& runtime, gui::Widget& screen);

// Registers the agent editing screens' handlers in the runtime's table.
void register_agent_edit_screens(gui::FrontendScreenHandlers& handlers);

}  // namespace tovik::frontend_screens
