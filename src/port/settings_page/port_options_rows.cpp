/*
 * Builds extra option rows by copying rows already in the GAMEOPT tree, then fills and switches
 * them through hooks in the front end's services. bind_port_settings_rows shares one RowsContext
 * among three callbacks: one edits the parsed tree, one writes the value texts, one handles an
 * activated widget. The tree work and the handlers meet only through node names such as
 * "value_vsync", so a name changed in one place must change in the others. A toggle is written to
 * the settings store first, then passed to the host, then shown in the widget.
 */
#include "port_options_rows.h"

#include <algorithm>
#include <cstddef>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "frontend_services.h"
#include "gui_file.h"
#include "gui_runtime.h"
#include "pause_menu_extras.h"
#include "port_settings_page.h"

namespace tovik {
namespace {

// The video rows sit closer together than the control rows.
constexpr float kVideoStep = 0.72f;
// A lower bound only: add_cpu_partner_row leaves a label that is already wider as it is.
constexpr float kLabelMinWidth = 199.9f;

// A node keeps its vertical place twice, in its rectangle and in its decorator's transform, and
// the two use different scales. A move therefore carries both amounts: dy for the rectangle, ddy
// for the decorator.
struct RowStep {
    float dy = 0.0f;
    float ddy = 0.0f;
};

// The translation row's vertical component of the decorator's transform
// (four rows of three).
float& decorator_y(GuiDecoratorRecord& decorator) {
    // Fourth row, third component: 3 * 3 + 2 = 11.
    return decorator.transform[11];
}

// Looks at immediate children only, unlike find_named_node. The pointer goes stale as soon as
// another row is inserted into the group.
GuiNode* direct_child(GuiNode& group, const std::string& name) {
    for (GuiNode& child : group.children)
        if (child.name == name) return &child;
    return nullptr;
}

GuiNode& group_named(GuiNode& root, const std::string& name, const std::string& missing) {
    GuiNode* group = find_named_node(root, name);
    if (!group) throw std::runtime_error(missing);
    return *group;
}

GuiNode& source_row(GuiNode& group, const std::string& name) {
    GuiNode* source = direct_child(group, name);
    if (!source)
        throw std::runtime_error("Port options row (port-only): GAMEOPT " + group.name +
                                 " has no " + name);
    return *source;
}

// Measures the spacing from two existing rows instead of fixing it in code: rectangles at y 100
// and 130 give dy 30. The video rows scale this same step, so they too need control_grp and both
// of its value rows.
RowStep row_step(GuiNode& root) {
    GuiNode& group = group_named(root, "control_grp",
                                 "Port options row (port-only): GAMEOPT has no control_grp");
    GuiNode& upper = source_row(group, "value_freelooky");
    GuiNode& lower = source_row(group, "value_rumble");
    if (!upper.decorator || !lower.decorator)
        throw std::runtime_error(
            "Port options row (port-only): GAMEOPT value rows have no decorator");
    return {lower.rect[1] - upper.rect[1],
            decorator_y(*lower.decorator) - decorator_y(*upper.decorator)};
}

// A deep copy of the source under the new name, moved by the step and put
// right after the source; the copy's children are not moved.
GuiNode& clone_row(GuiNode& group, const std::string& source_name, const std::string& new_name,
                   RowStep offset) {
    // Copied out before the insertion below, which can move the group's children in memory and
    // would leave a reference to the source dangling.
    GuiNode copy = source_row(group, source_name);
    copy.name = new_name;
    copy.rect[1] += offset.dy;
    if (copy.decorator) decorator_y(*copy.decorator) += offset.ddy;
    for (std::size_t i = 0; i < group.children.size(); ++i) {
        if (group.children[i].name != source_name) continue;
        // The returned reference holds only until the next insertion into this group, so a caller
        // must finish with it before cloning again.
        return *group.children.insert(group.children.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                      std::move(copy));
    }
    throw std::logic_error("port options rows: the cloned row's source went missing");
}

void relabel(GuiNode& label, const std::string& text, const std::string& missing) {
    if (!label.text) throw std::runtime_error(missing);
    label.text->text = text;
}

// A row of the Control group: its label, text background and value cloned
// one row step below their sources.
struct ControlRow {
    // Each pair of fields ending in _from and _to names a node to copy and the name its copy gets;
    // all three copies move by the same step.
    const char* owner;  // the row's name in messages
    const char* label_from;
    const char* label_to;
    const char* text;
    const char* no_text;
    const char* background_from;
    const char* background_to;
    const char* value_from;
    // Also the mark that the row exists: add_control_row looks for this name before it clones
    // anything.
    const char* value_to;
};

constexpr ControlRow kCpuPartnerRow{"CPU Partner row",
                                    "label_rumble",
                                    "label_cpupartner",
                                    "CPU PARTNER",
                                    "CPU Partner row (port-only): label_rumble has no text",
                                    "textbackground6",
                                    "textbackground_cpupartner",
                                    "value_rumble",
                                    "value_cpupartner"};
// Its sources are the nodes that kCpuPartnerRow creates, so that row has to be in the group first
// or source_row throws. One step below it puts this row two steps below the rumble row.
constexpr ControlRow kPortSettingsRow{"Port Settings row",
                                      "label_cpupartner",
                                      "label_portsettings",
                                      "PORT SETTINGS",
                                      "Port Settings row (port-only): no CPU PARTNER label text",
                                      "textbackground_cpupartner",
                                      "textbackground_portsettings",
                                      "value_cpupartner",
                                      "value_portsettings"};

// The row's new label, or null when the group holds the row already.
GuiNode* add_control_row(GuiNode& root, const ControlRow& row) {
    GuiNode& group = group_named(
        root, "control_grp", std::string(row.owner) + " (port-only): GAMEOPT has no control_grp");
    if (direct_child(group, row.value_to)) return nullptr;
    const RowStep step = row_step(root);
    GuiNode& label = clone_row(group, row.label_from, row.label_to, step);
    // The label is changed before the next clone, while the reference to it is still valid.
    relabel(label, row.text, row.no_text);
    clone_row(group, row.background_from, row.background_to, step);
    clone_row(group, row.value_from, row.value_to, step);
    // Cloning the others moved the group's children: find the label again.
    return direct_child(group, row.label_to);
}

void add_cpu_partner_row(GuiNode& root) {
    // The widening happens only when the row is new, and before PORT SETTINGS is added, so the
    // label cloned from this one inherits the wider rectangle.
    GuiNode* label = add_control_row(root, kCpuPartnerRow);
    if (!label) return;
    // Wide enough for its text, about the same centre.
    const float widen = std::max(kLabelMinWidth - label->rect[2], 0.0f);
    // A label 180 wide gets 19.9 more: its left edge moves 9.95 to the left and its width grows by
    // 19.9, which keeps the centre.
    label->rect[0] -= widen / 2.0f;
    label->rect[2] += widen;
}

// Moves the children along with the node, which clone_row does not do for its copies.
void shift_subtree(GuiNode& node, float dy, float ddy) {
    node.rect[1] += dy;
    if (node.decorator) decorator_y(*node.decorator) += ddy;
    for (GuiNode& child : node.children) shift_subtree(child, dy, ddy);
}

void add_video_rows(GuiNode& root) {
    GuiNode& group =
        group_named(root, "video_grp", "Video rows (port-only): GAMEOPT has no video_grp");
    // This node is cloned last of the six, so finding it means the whole set is already there.
    if (direct_child(group, "value_fullscreen")) return;
    const RowStep s = row_step(root);
    // With a control row step of 30, FULLSCREEN lands 21.6 below the video mode row and VSYNC 43.2
    // below it.
    const RowStep fullscreen{kVideoStep * s.dy, kVideoStep * s.ddy};
    const RowStep vsync{2.0f * kVideoStep * s.dy, 2.0f * kVideoStep * s.ddy};
    const std::string missing = "Video rows (port-only): label_videomode has no text";
    // VSYNC is cloned before FULLSCREEN because each copy goes directly behind its source: the
    // later copy pushes the earlier one back, and the children end up as video mode, fullscreen,
    // vsync. The backgrounds and values below follow the same order.
    relabel(clone_row(group, "label_videomode", "label_vsync", vsync), "VSYNC", missing);
    relabel(clone_row(group, "label_videomode", "label_fullscreen", fullscreen), "FULLSCREEN",
            missing);
    clone_row(group, "textbackground107", "textbackground_vsync", vsync);
    clone_row(group, "textbackground107", "textbackground_fullscreen", fullscreen);
    clone_row(group, "value_videomode", "value_vsync", vsync);
    clone_row(group, "value_videomode", "value_fullscreen", fullscreen);
    // The message below the video rows keeps three scaled steps of room.
    GuiNode* message = find_named_node(root, "squarebutton_message");
    GuiNode* video_mode = direct_child(group, "value_videomode");
    // The rows are usable without the message node, so a tree lacking it or a decorator keeps its
    // layout instead of failing.
    if (!message || !video_mode || !message->decorator || !video_mode->decorator) return;
    // How far the message must move to sit three scaled steps from the video mode value; a
    // negative result moves it down. With ddy -10, the value at 50 and the message at 35, f is
    // -21.6 + 50 - 35 = -6.6, and with dy 30 the rectangle moves 30 / -10 * -6.6 = 19.8. A message
    // at 20 gives 8.4 and stays put.
    const float f = 3.0f * kVideoStep * s.ddy + decorator_y(*video_mode->decorator) -
                    decorator_y(*message->decorator);
    // Rows measured without a vertical decorator step give no scale for y.
    if (f < 0.0f) shift_subtree(*message, s.ddy != 0.0f ? s.dy / s.ddy * f : 0.0f, f);
}

// What the rows' callbacks share, each holding its own copy.
struct RowsContext {
    std::shared_ptr<PortSettingsStore> store;
    std::string where;  // the settings file's path, for log lines
    TextLookup lookup;
    // Has no fallback to the stored setting, so the row is offered only when both callbacks are
    // present.
    PortToggleRow fullscreen;
    PortToggleRow vsync;
    std::function<bool()> vsync_get;

    PortSettings current() const { return store->settings(); }
    std::string text(const std::string& key) const { return frontend_text(lookup, key); }
    // The host's actual state wins; the stored setting stands in only when the host gave no
    // getter.
    bool vsync_state() const { return vsync_get ? vsync_get() : current().vsync; }
    std::string partner_text(const PortSettings& settings) const {
        return settings.coop_partner ? std::to_string(settings.coop_partners()) : text("MB_Off");
    }
};

void set_widget_text(gui::GuiRuntime& runtime, gui::Widget& screen, const std::string& name,
                     const std::string& text) {
    // Rows that were not added to this screen are skipped here, so refresh_rows can name all of
    // them without checking which exist.
    if (gui::Widget* widget = gui::GuiRuntime::find_widget(&screen, name))
        runtime.set_text(*widget, text, false);
}

void refresh_rows(const RowsContext& context, gui::GuiRuntime& runtime, gui::Widget& screen) {
    set_widget_text(runtime, screen, "value_cpupartner", context.partner_text(context.current()));
    set_widget_text(runtime, screen, "value_portsettings", "OPEN");
    if (context.fullscreen.get)
        set_widget_text(runtime, screen, "value_fullscreen",
                        context.text(context.fullscreen.get() ? "MB_On" : "MB_Off"));
    set_widget_text(runtime, screen, "value_vsync",
                    context.text(context.vsync_state() ? "MB_On" : "MB_Off"));
}

std::string port_options_rows_on_off(bool on) {
    return on ? "on" : "off";
}

// Returns false for no widget, for a name that is none of these rows, when the settings page did
// not open, or when the fullscreen callbacks are missing. An exception from a store update passes
// through before the host or the widget is touched.
bool activate_row(const RowsContext& context, gui::GuiRuntime& runtime, gui::Widget& screen,
                  gui::Widget* activated) {
    if (!activated) return false;
    const std::string& name = activated->name;
    if (name == "value_portsettings") {
        if (!runtime.open_port_settings_from_options(&screen, 0, 0)) return false;
        std::cout << "Port settings (port-only): the PORT SETTINGS row opens the Port Settings page"
                  << std::endl;
        return true;
    }
    if (name == "value_vsync") {
        // The new value is the opposite of the state in effect, not of the stored one, so the
        // switch always changes what the player sees even when the two differ.
        const bool on = !context.vsync_state();
        // One locked read, change and write of the row's own key.
        context.store->update([on](PortSettings& settings) { settings.vsync = on; });
        if (context.vsync.set) context.vsync.set(on);
        runtime.set_text(*activated, context.text(on ? "MB_On" : "MB_Off"), false);
        std::cout << "Port settings (port-only): VSync " << port_options_rows_on_off(on)
                  << " written to " << context.where << std::endl;
        return true;
    }
    if (name == "value_fullscreen") {
        if (!context.fullscreen.get || !context.fullscreen.set) return false;
        const bool on = !context.fullscreen.get();
        context.store->update([on](PortSettings& settings) { settings.fullscreen = on; });
        context.fullscreen.set(on);
        runtime.set_text(*activated, context.text(on ? "MB_On" : "MB_Off"), false);
        std::cout << "Port settings (port-only): Fullscreen " << port_options_rows_on_off(on)
                  << " written to " << context.where << std::endl;
        return true;
    }
    if (name == "value_cpupartner") {
        // The next count is worked out inside the update from the settings it hands over, not from
        // the text on screen. Activations go off, 1, 2, 3, off.
        const PortSettings settings = context.store->update([](PortSettings& changed) {
            if (changed.coop_partner) {
                const int count = changed.coop_partners();
                // The modulo below would turn a larger count into a plausible one, 5 into 6 % 4 =
                // 2, so it is refused here.
                if (count > 3)
                    throw std::runtime_error("CPU Partner row (port-only): more than 3 partners");
                const int next = (count + 1) % 4;
                // Off is held by the flag alone: after 3, next is 0 and the count is left
                // untouched. Switching on again starts from 1.
                changed.coop_partner = next != 0;
                if (next != 0) changed.set_coop_partners(next);
            } else {
                changed.coop_partner = true;
                changed.set_coop_partners(1);
            }
        });
        // Shows the settings the update returned, so the text matches what was stored.
        runtime.set_text(*activated, context.partner_text(settings), false);
        std::cout << "Port settings (port-only): CPU Partner "
                  << port_options_rows_on_off(settings.coop_partner) << " written to "
                  << context.where;
        if (settings.coop_partner) {
            const int count = settings.coop_partners();
            std::cout << " (" << count << (count == 1 ? " partner)" : " partners)");
        }
        std::cout << std::endl;
        return true;
    }
    return false;
}

}  // namespace

void add_port_option_rows(GuiNode& root, bool port_settings_row, bool video_rows) {
    add_cpu_partner_row(root);
    // Must follow the CPU partner row, whose nodes it copies.
    if (port_settings_row) add_control_row(root, kPortSettingsRow);
    if (video_rows) add_video_rows(root);
}

std::function<PortSettings()> bind_port_settings_rows(FrontendServices& services,
                                                      std::shared_ptr<PortSettingsStore> store,
                                                      PortToggleRow fullscreen, PortToggleRow vsync,
                                                      std::shared_ptr<PortSettingsPage> page) {
    if (!store) throw std::invalid_argument("Port options rows (port-only): no settings store");
    auto context = std::make_shared<RowsContext>();
    context->store = store;
    context->where = store->settings_path().empty() ? "memory (no settings file)"
                                                    : store->settings_path().string();
    context->lookup = services.text_for_key;
    context->fullscreen = std::move(fullscreen);
    context->vsync = std::move(vsync);
    // Taken from the context because the parameter has been moved from by now.
    context->vsync_get = context->vsync.get;
    // Read before the move below empties the pointer.
    const bool has_page = page != nullptr;
    services.port_settings_page = std::move(page);
    // With the rows bound the session can build the port menu's screens.
    services.has_port_menu = true;
    // The hook is called with a file name and leaves trees other than GAMEOPT unchanged.
    services.port_settings_gui = [context, has_page](const std::string& name, GuiFile& file) {
        if (name != "GAMEOPT") return;
        // pause_menu_extras() is asked each time the screen's file is handled, not once at
        // binding. Without both fullscreen callbacks neither video row is added, VSYNC included.
        add_port_option_rows(file.root, has_page && pause_menu_extras(),
                             context->fullscreen.get && context->fullscreen.set);
    };
    services.port_settings_activate = [context](gui::GuiRuntime& runtime, gui::Widget& screen) {
        refresh_rows(*context, runtime, screen);
    };
    services.port_settings_input = [context](gui::GuiRuntime& runtime, gui::Widget& screen,
                                            gui::Widget* activated) {
        return activate_row(*context, runtime, screen, activated);
    };
    // Holds its own share of the store, so the reader stays usable after the services drop their
    // hooks.
    return [store] { return store->settings(); };
}

}  // namespace tovik
