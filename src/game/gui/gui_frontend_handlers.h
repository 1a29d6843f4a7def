#pragma once
// The front-end screens' handlers, create hooks and release routines live in
// the top tier, while the GUI runtime is game code: their owner registers
// them here as callables, and the runtime reaches them only through this
// table. Calling an entry nobody registered raises the unhosted error naming
// it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace tovik::gui {

class GuiRuntime;
class GuiWidgetStore;
struct Widget;
struct GuiInputEvent;

struct FrontendTypeHandlers {
    std::function<bool(GuiRuntime&, Widget& receiver, Widget* sender, std::uint16_t id,
                       std::int32_t p1, std::int32_t p2)>
        message;
    std::function<void(GuiRuntime&, Widget&)> activate;
    std::function<bool(GuiRuntime&, Widget&, const GuiInputEvent&)> input;
    std::function<void(GuiRuntime&, Widget&)> sleep;
    std::function<void(GuiRuntime&, Widget&, float frames)> update;
    std::function<void(GuiRuntime&, Widget&)> wake;
    // Run when the root holding the widget is removed.
    std::function<void(GuiRuntime&, Widget&)> release;
    // Run when a card save the widget owns has finished.
    std::function<void(GuiRuntime&, Widget&)> save_finished;
    // Run when the online pages' navigator leaves the screen.
    std::function<void(GuiRuntime&, Widget&)> navigator_leave;
};

class FrontendScreenHandlers {
public:
    static constexpr std::size_t kTypeCount = 64;

    // Per type id; only the front-end screens' types have entries.
    std::array<FrontendTypeHandlers, kTypeCount> types{};
    // The create hooks of GuiAgentModify (32) and GuiAgentCreate (33); they
    // make the screen's record in the widget's agent slot. The store is the
    // runtime's widget store.
    std::function<void(GuiWidgetStore&, Widget&)> agent_modify_setup;
    std::function<void(GuiWidgetStore&, Widget&)> agent_create_setup;
    // The focus search of GuiRatings (45).
    std::function<Widget*(GuiRuntime&, Widget& root)> ratings_first_focusable;
    // Replaces the list-selection message for GuiMissionList (54).
    std::function<void(GuiRuntime&, Widget& list, std::int32_t column, std::int32_t row)>
        mission_list_select;

    // Raises "gui runtime: unhosted the front-end screen handler '<name>'
    // (00000000)" for an entry that is empty.
    template <class Callable>
    static const Callable& require(const Callable& entry, const std::string& name) {
        if (!entry) throw_unregistered(name);
        return entry;
    }
    [[noreturn]] static void throw_unregistered(const std::string& name);
};

}  // namespace tovik::gui
