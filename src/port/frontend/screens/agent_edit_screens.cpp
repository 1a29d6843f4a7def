// What the agent editing screens share: the part cache the host lends, the
// locked parts, group visibility, the turntable figure and its camera, the
// key auto-repeat of L1 and R1, the write-back of a finished look and the
// clean-up when a screen goes.

#include "agent_edit_screens.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "appearance_block.h"
#include "gui_arith.h"
#include "gui_host.h"

namespace tovik::frontend_screens {

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr std::uint32_t kRepeatL1R1 = gui::kPadL1 | gui::kPadR1;

}  // namespace

AgentPartCache& part_cache_or_fail(gui::GuiRuntime& runtime, std::uint32_t site) {
    AgentPartCache* cache = runtime.host().part_cache();
    if (!cache) throw_gui_runtime_unhosted(site, "the front end's character part cache (0055dda0)");
    return *cache;
}

bool appearance_pair_blank(const gui::AppearanceBlock& block, std::int32_t pair) {
    if (pair < 0) return false;
    const std::size_t offset = pair_part_offset(static_cast<std::size_t>(pair));
    if (offset + kAppearanceKeySize > block.size()) return false;
    return std::memcmp(block.data() + offset + 6, "BLA", 3) == 0;
}

void hide_group(gui::GuiRuntime& runtime, gui::Widget* group) {
    if (!group) return;
    const std::vector<gui::Widget*> children = group->children;
    for (gui::Widget* child : children) {
        if (child == group) continue;
        gui::set_widget_flag(child, gui::kWidgetShown, false);
        runtime.sleep_child(*child);
    }
}

void show_group(gui::GuiRuntime& runtime, gui::Widget* group) {
    if (!group) return;
    const std::vector<gui::Widget*> children = group->children;
    for (gui::Widget* child : children) {
        if (child == group) continue;
        gui::set_widget_flag(child, gui::kWidgetShown, true);
        runtime.wake_child(*child);
        gui::set_widget_flag(child, gui::kWidgetFocusable, false);
        gui::set_widget_flag(child, gui::kWidgetEnabled, true);
    }
}

void flag_button_children(gui::Widget* group, std::uint16_t flags, bool on) {
    if (!group) return;
    for (gui::Widget* child : group->children)
        if (child != group && child->type == 2) gui::set_widget_flag(child, flags, on);
}

void hide_beard_when_female(gui::Widget* beard, std::int32_t sex) {
    if (sex == 0) gui::set_widget_flag(beard, gui::kWidgetShown, false);
}

gui::AppearanceBlock compact_edited_block(const gui::AppearanceBlock& block) {
    AppearanceBlock copy;
    copy.bytes = block;
    AppearancePacking packing = packing_of_raw_block(copy);
    remove_blank_pairs(packing);
    return packing.block.bytes;
}

// The shared sleep: the screen sleeps, and L1 and R1 stop repeating.
void agent_edit_sleep(gui::GuiRuntime& runtime, gui::Widget& screen) {
    runtime.sleep_widget(screen);
    runtime.repeat_buttons &= ~kRepeatL1R1;
}

// The release walk: the cache's full key lists come back, the world's
// pending work is dropped and the figure forgets its owner.
void agent_edit_release(gui::GuiRuntime& runtime, gui::Widget& screen) {
    if (AgentPartCache* cache = runtime.host().part_cache()) cache->restore_key_lists();
    runtime.host().world_pending_clear();
    gui::GuiAgentEditRecord* record = screen.type == kAgentModifyType
                                          ? screen.data.agent_modify.get()
                                          : screen.data.agent_create.get();
    if (!record) return;
    if (gui::Widget* figure = record->figure.figure; figure && runtime.widget_live(figure)) {
        if (figure->data.figure_owner == &screen) figure->data.figure_owner = nullptr;
    }
    record->figure.figure = nullptr;
}

// The turntable: while no camera glide runs, L2 turns the figure one way and
// R2 the other, half a turn a second, the yaw kept in -π..π.
void turn_figure(gui::GuiRuntime& runtime, float& yaw, std::uint32_t approach, float frames) {
    const float step = gui::gui_mul(gui::gui_div(frames, 30.0f), kPi);
    if (approach != 0) return;
    const std::uint32_t pad = runtime.last_pad_buttons;
    if (pad & gui::kPadL2) {
        yaw = gui::gui_add(yaw, step);
        if (yaw > kPi) yaw = gui::gui_sub(yaw, kTwoPi);
    }
    if (pad & gui::kPadR2) {
        yaw = gui::gui_sub(yaw, step);
        if (yaw < -kPi) yaw = gui::gui_add(yaw, kTwoPi);
    }
}

float quantised_time(float seconds) {
    return gui::gui_div(std::floor(gui::gui_mul(seconds, 30.0f)), 30.0f);
}

void register_agent_edit_screens(gui::FrontendScreenHandlers& handlers) {
    gui::FrontendTypeHandlers& modify = handlers.types[kAgentModifyType];
    modify.message = agent_modify_message;
    modify.activate = agent_modify_activate;
    modify.input = agent_modify_input;
    modify.sleep = agent_edit_sleep;
    modify.update = agent_modify_update;
    modify.wake = agent_modify_wake;
    modify.release = agent_edit_release;
    modify.save_finished = agent_modify_save_finished;
    handlers.agent_modify_setup = agent_modify_setup;

    gui::FrontendTypeHandlers& create = handlers.types[kAgentCreateType];
    create.message = agent_create_message;
    create.activate = agent_create_activate;
    create.input = agent_create_input;
    create.sleep = agent_edit_sleep;
    create.update = agent_create_update;
    create.wake = agent_create_wake;
    create.release = agent_edit_release;
    handlers.agent_create_setup = agent_create_setup;

    gui::FrontendTypeHandlers& save = handlers.types[kAgentSaveType];
    save.input = agent_save_input;
    save.wake = agent_save_wake;
    save.save_finished = agent_save_finished;
}

}  // namespace tovik::frontend_screens
