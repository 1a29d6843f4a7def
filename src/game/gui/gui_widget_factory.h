#pragma once
// The widget classes by type id and name, and the two factories that create
// widgets with their data records into the runtime's widget store.

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "gui_frontend_handlers.h"
#include "gui_host.h"
#include "gui_widget.h"

namespace tovik::gui {

inline constexpr std::size_t kRegisteredClassCount = 69;

// The class name of a type id; "" for 28, 29, 30 and ids above 63. Only the
// low 8 bits of the id count.
const char* widget_class_name(std::uint32_t type);
// The same, under the entry the front-end screens use.
const char* widget_class_name_of(std::uint32_t type);
// The name factory's registered classes, in its order.
const std::array<std::string_view, kRegisteredClassCount>& registered_widget_classes();

// The part of the GUI runtime that owns its widgets. A freed widget stays in
// the store, so that a pointer kept to it still reads it as freed, until the
// runtime reclaims the freed ones at a point where nothing keeps them.
// The runtime builds on it.
class GuiWidgetStore {
public:
    explicit GuiWidgetStore(GuiHost& host, const FrontendScreenHandlers* frontend = nullptr);
    virtual ~GuiWidgetStore();
    GuiWidgetStore(const GuiWidgetStore&) = delete;
    GuiWidgetStore& operator=(const GuiWidgetStore&) = delete;

    GuiHost& host() const { return *host_; }
    const FrontendScreenHandlers* frontend() const { return frontend_; }
    const std::vector<std::unique_ptr<Widget>>& widgets() const { return widgets_; }

    // Set while a network game runs; the scores figures stand apart then.
    bool network_game = false;

    // Create hooks of GuiEquipmentModify (31) and GuiEquipmentSetup (62);
    // their screens install them.
    std::function<void(GuiWidgetStore&, Widget&)> equipment_modify_created;
    std::function<void(GuiWidgetStore&, Widget&)> equipment_setup_created;

    Widget& adopt(std::unique_ptr<Widget> widget);
    // Takes every freed widget out of the store, in store order; the store
    // no longer knows them.
    std::vector<std::unique_ptr<Widget>> take_freed();

private:
    GuiHost* host_;
    const FrontendScreenHandlers* frontend_;
    std::vector<std::unique_ptr<Widget>> widgets_;
};

// Creates a widget of the class with its records, stores it and runs the
// class's create hook. An id without a class makes a plain widget.
Widget& widget_factory_by_id(GuiWidgetStore& store, std::uint8_t type);

// Null when the host refuses the class, a port page is not available or the
// name is not registered (compared ASCII case-blind; the port classes first,
// exactly). A registered name without a class id raises the unhosted error.
Widget* widget_factory_by_name(GuiWidgetStore& store, std::string_view class_name);

}  // namespace tovik::gui
