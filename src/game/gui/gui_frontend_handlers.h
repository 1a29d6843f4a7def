#pragma once
// The front-end screens' handlers, create hooks and release routines live in
// the top tier, while the GUI runtime is game code: their owner registers
// them here as callables, and the runtime reaches them only through this
// table. Calling an entry nobody registered raises the unhosted error naming
// it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tovik::gui {

class GuiRuntime;
class GuiWidgetStore;
struct Widget;
struct GuiInputEvent;

// A cell of the online mission list as the lobby screens give it.
struct MissionListCell {
    std::string text;
    std::array<float, 4> colour{};
    std::uint8_t ellipsis = 0;
};

// A cell of the network message array: column 0 is the icon widget, the
// others a text.
struct NetMessageCell {
    Widget* icon = nullptr;
    std::string text;
    std::uint8_t alignment = 0;
    std::uint8_t ellipsis = 0;
    std::array<float, 4> colour{};
};

// One shown rating: the label widget it is drawn over and its percentage.
struct RatingsLabel {
    const Widget* label = nullptr;
    std::string text;
};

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
    // The cells the painter draws for the lists of the front-end screens;
    // none where the table has no cell.
    std::function<std::optional<MissionListCell>(GuiRuntime&, const Widget& list,
                                                 std::uint32_t column, std::uint32_t row)>
        mission_list_cell;
    std::function<std::optional<std::array<float, 4>>(const Widget& list, std::uint32_t column,
                                                      std::uint32_t row)>
        mission_stat_colour;
    std::function<std::optional<NetMessageCell>(GuiRuntime&, const Widget& array,
                                                std::uint32_t column, std::uint32_t row)>
        net_message_cell;
    // The shown ratings of a GuiRatings screen (45) in order.
    std::function<std::vector<RatingsLabel>(GuiRuntime&, const Widget& ratings)> ratings_labels;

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
