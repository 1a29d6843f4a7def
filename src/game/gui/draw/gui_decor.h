#pragma once
// The decorator bridge between the GUI runtime's decorated widgets and their
// interface-element animations: one IeScreen per decorator IE file, one
// element of it per decorated widget, whose playhead follows the runtime's
// wake, sleep, focus and decorator messages and its frame clock, and whose
// transform follows the widget decorator's. The painter asks it to draw a
// decorated widget's element before the widget.
//
// One thread: the one that runs the runtime's update and drawing.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gui_decor_assets.h"
#include "gui_draw_list.h"
#include "gui_file.h"
#include "ie_screen.h"

namespace tovik {

namespace gui {
struct Widget;
struct GuiCanvasState;
}  // namespace gui

struct IeDrawState;

// "gui decor: unhosted <what> (<address>)".
[[noreturn]] void throw_gui_decor_unhosted(std::string_view what, std::uint32_t address);

struct DecorBinding {
    gui::Widget* widget = nullptr;
    IeScreen* screen = nullptr;  // null while unbound
    std::int32_t element = -1;
    // The binding's own copy of the node's records: the parsed screen file
    // the node comes from is gone once the runtime has made its widgets.
    std::shared_ptr<const std::vector<GuiDecoratorClip>> record_store;
    const std::vector<GuiDecoratorClip>* records = nullptr;
    std::int32_t record = -1;  // the record playing
    std::array<float, 16> transform{};
};

struct DecorEventArgs {
    std::int32_t value = 0;
    std::int32_t value2 = 0;
    const std::string* name = nullptr;
    const float* step = nullptr;
    bool wants_output = false;
};

struct DecorAnswer {
    bool answer = false;
    bool handled = false;
    std::int32_t record = -1;
    float time = 0.0f;
};

// Applies decorator event `event` to a playhead and its records; `record`
// is the current record index, which events 4, 6 and 10 to 14 change.
DecorAnswer answer_decorator_event(IePlayhead* playhead,
                                   const std::vector<GuiDecoratorClip>* records,
                                   std::int32_t& record, std::int32_t event,
                                   const DecorEventArgs& args);

// The record name of decorator message 6's string address; none for an
// address the game does not use.
std::optional<std::string_view> decorator_event_name(std::uint32_t address);

class GuiDecor {
public:
    using IeService = std::function<std::optional<GuiDecoIe>(const std::string& name)>;

    GuiDecor(IeService ie_service, std::uint32_t screen_id);

    void bridge_install(gui::GuiCanvasState& runtime);
    // Drops everything kept of widgets the runtime is about to delete.
    void forget(const std::set<const gui::Widget*>& doomed);
    void attach_root(gui::GuiCanvasState& runtime, gui::Widget& root, const GuiNode& node);
    void sync_runtime(const gui::GuiCanvasState& runtime);
    void bridge_step(const gui::GuiCanvasState& runtime, float seconds);

    // Draws the widget's bound element (nothing for an unbound widget).
    void draw_decorated(GuiDrawList& list, IeDrawState* state, const gui::Widget& widget);
    DecorAnswer query_event(const gui::Widget& widget, std::int32_t event,
                            const DecorEventArgs& args);
    DecorBinding* find_binding(const gui::Widget& widget);
    void set_transform(const gui::Widget& widget, const std::array<float, 16>& transform);
    IePlayhead* element_playhead(const gui::Widget& widget);

    bool installed() const { return installed_; }
    bool in_update() const { return in_update_; }
    std::uint64_t binding_count() const { return binding_count_; }

private:
    IeScreen* screen_for(const std::string& ie_name);
    void attach_decorator(gui::GuiCanvasState& runtime, gui::Widget* widget, const GuiNode& node,
                          const std::string& default_ie, bool root);
    DecorBinding bind(gui::Widget* widget, const GuiNode& node, const std::string& default_ie,
                      bool root);
    void catch_up(const gui::GuiCanvasState& runtime, bool from_canvas);
    void element_event(const gui::GuiCanvasState& runtime, gui::Widget* sender, gui::Widget* target,
                       std::uint16_t message, std::int32_t value);
    void check_event_order(const gui::GuiCanvasState& runtime, bool from_canvas,
                           gui::Widget* widget);
    bool play_named(gui::Widget& widget, const std::string& name);
    void focus_events(const gui::GuiCanvasState& runtime, bool from_canvas);
    void sync_transform(DecorBinding& binding);
    void settle_sleep(const gui::GuiCanvasState& runtime, bool from_canvas);
    bool settled(const gui::Widget& widget);
    IePlayhead* playhead_of(DecorBinding& binding);

    IeService ie_service_;
    std::uint32_t screen_id_ = 0;
    std::map<std::string, std::unique_ptr<IeScreen>> screens_;
    std::map<const gui::Widget*, DecorBinding> bindings_;
    std::uint64_t binding_count_ = 0;
    const gui::GuiCanvasState* synced_runtime_ = nullptr;
    std::uint64_t synced_change_count_ = 0;
    std::uint64_t synced_binding_count_ = 0;
    bool transforms_dirty_ = true;
    std::vector<gui::Widget*> roots_;
    std::map<const gui::Widget*, bool> awake_;
    gui::Widget* last_focus_ = nullptr;
    bool focus_pending_ = false;
    gui::Widget* pending_old_focus_ = nullptr;
    gui::Widget* pending_new_focus_ = nullptr;
    bool in_update_ = false;
    bool start_menu_pending_ = false;
    bool installed_ = false;
    std::set<const gui::Widget*> stepped_;
    std::set<const gui::Widget*> evented_;
    // Woken inside the screens' update (a popup the update opened, after its
    // step pass): its events of that update came with its wake.
    std::set<const gui::Widget*> woken_;
};

}  // namespace tovik
