/*
 * Plays clips on the elements of IE screens in answer to what happens to GUI widgets. attach_root
 * walks a node tree beside its widget tree and stores a binding for each decorated widget found;
 * later work looks its element up in bindings_. Changes come in through the hooks of
 * bridge_install or, without them, by comparing recorded waking and focus state in sync_runtime.
 * An update is open from the frame hook or sync_runtime until bridge_step, which closes it and
 * advances the elements not stepped during it. Event orders the code does not model throw.
 */
#include "gui_decor.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "console_address.h"
#include "console_float.h"
#include "gui_canvas_state.h"
#include "gui_widget.h"
#include "ie_screen_draw.h"

namespace tovik {
namespace {

constexpr std::uint16_t kDecorWakeMessage = 0x18;
constexpr std::uint16_t kDecorFocusMessage = 0x19;
constexpr std::size_t kDecorNodeNameLimit = 0x7d;

using gui::Widget;

// A freed widget counts as asleep even if its awake flag is still set.
bool decor_awake(const Widget& widget) {
    return widget.freed == 0 && widget.has(gui::kWidgetAwake);
}

// Children before their parent.
void decor_post_order(Widget* widget, std::vector<Widget*>& out) {
    for (Widget* child : widget->children) decor_post_order(child, out);
    out.push_back(widget);
}

// Each child before its own children; freed subtrees are left out.
void decor_descendants(const Widget* widget, std::vector<Widget*>& out) {
    for (Widget* child : widget->children) {
        if (child->freed != 0) continue;
        out.push_back(child);
        decor_descendants(child, out);
    }
}

std::string decor_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The record of this name; an empty or absent name is the current one.
std::int32_t decor_find_record(const std::vector<GuiDecoratorClip>* records,
                               std::int32_t current, const std::string* name) {
    if (records == nullptr) return -1;
    // An empty name means the clip already current, whose index is checked because it may be -1.
    if (name == nullptr || name->empty()) {
        return current >= 0 && static_cast<std::size_t>(current) < records->size() ? current : -1;
    }
    for (std::size_t i = 0; i < records->size(); ++i)
        if ((*records)[i].name == *name) return static_cast<std::int32_t>(i);
    return -1;
}

// Kind 1 (play once) still running short of its end.
bool decor_unsettled(const IePlayhead* playhead, const std::vector<GuiDecoratorClip>* records,
                     std::int32_t record) {
    if (playhead == nullptr || records == nullptr || record < 0 ||
        static_cast<std::size_t>(record) >= records->size()) {
        return false;
    }
    const GuiDecoratorClip& clip = (*records)[static_cast<std::size_t>(record)];
    // Only the low byte of mode is the kind. The compare is exact: a time of 39.5 against last
    // frame 40 is still unsettled.
    return (clip.mode & 0xFF) == 1 && playhead->time != static_cast<float>(clip.last_frame);
}

// The record argument is both input, for an empty name, and output, and it changes only when a
// clip is found. A clip of kind 1 from 10 to 40 jumps to 10 and seeks 40; kinds 2 and 3 set the
// same range with a different flag. Another kind leaves the playhead alone but still becomes
// current.
bool decor_play_record(IePlayhead* playhead, const std::vector<GuiDecoratorClip>* records,
                       std::int32_t& record, const std::string* name) {
    if (playhead == nullptr) return false;
    const std::int32_t found = decor_find_record(records, record, name);
    if (found < 0) return false;
    const GuiDecoratorClip& clip = (*records)[static_cast<std::size_t>(found)];
    const float start = static_cast<float>(clip.first_frame);
    const float end = static_cast<float>(clip.last_frame);
    switch (clip.mode & 0xFF) {
        case 1:
            playhead->set_time(start);
            playhead->seek(end);
            break;
        case 2:
            playhead->set_time(start);
            playhead->set_range(start, end, true);
            break;
        case 3:
            playhead->set_time(start);
            playhead->set_range(start, end, false);
            break;
        default:
            break;
    }
    record = found;
    return true;
}

std::array<float, 16> decor_flat(const std::array<std::array<float, 4>, 4>& matrix) {
    std::array<float, 16> out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r * 4 + c] = matrix[r][c];
    return out;
}

IeMatrix decor_matrix(const std::array<float, 16>& flat) {
    IeMatrix out{};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) out[r][c] = flat[r * 4 + c];
    return out;
}

}  // namespace

void throw_gui_decor_unhosted(std::string_view what, std::uint32_t address) {
    throw std::runtime_error("gui decor: unhosted " + std::string(what) + " (" + hex8(address) +
                             ")");
}

// Maps console addresses to names, several addresses to one name. element_event raises on an
// address not in the table, so a name seen for the first time needs an entry here.
std::optional<std::string_view> decorator_event_name(std::uint32_t address) {
    static const std::map<std::uint32_t, std::string_view> names = {
        {0x4b8cb8, "onGainFocus"},  {0x4b8cc8, "onLoseFocus"}, {0x4aa2c8, "onStateOn"},
        {0x4aa2d8, "onLoseFocus"},  {0x4aa2e8, "onStateOff"},  {0x4aa2f8, "onGainFocus"},
        {0x4aa308, "onDeactivate"}, {0x4bbc58, "onGainFocus"}, {0x4ac360, "onPressed"},
        {0x4b9b68, "onWake"},       {0x4c21f8, "onWake"},      {0x4c2200, "onSleep"},
        {0x4c2278, "onActivate"},   {0x4c2470, "onDeactivate"}, {0x4c2498, "onActivate"},
        {0x4ba850, "onActivate"},   {0x4ba860, "onDeactivate"}, {0x4b9c68, "onPressed"},
        {0x4b9b58, "onActivate"},   {0x4ba378, "onWake"},
    };
    const auto found = names.find(address);
    if (found == names.end()) return std::nullopt;
    return found->second;
}

DecorAnswer answer_decorator_event(IePlayhead* playhead,
                                   const std::vector<GuiDecoratorClip>* records,
                                   std::int32_t& record, std::int32_t event,
                                   const DecorEventArgs& args) {
    DecorAnswer out;
    const float value = static_cast<float>(args.value);
    const float value2 = static_cast<float>(args.value2);
    // Direct control of the playhead leaves no clip current: with record -1, decor_unsettled
    // answers false and an empty name finds nothing.
    const auto moved = [&] {
        out.handled = true;
        record = -1;
    };
    switch (event) {
        case 4: {
            out.handled = true;
            // Only looks the clip up; nothing is played and record stays as it is.
            const std::int32_t found = decor_find_record(records, record, args.name);
            if (found >= 0 && args.wants_output) {
                out.record = found;
                out.answer = true;
            }
            return out;
        }
        case 5:
            out.answer = out.handled = true;
            return out;
        case 6:
            // Handled even when no clip has the name.
            decor_play_record(playhead, records, record, args.name);
            out.handled = true;
            return out;
        case 7:
            out.handled = true;
            // A missing or zero step moves nothing and answers true.
            if (args.step == nullptr || *args.step == 0.0f) {
                out.answer = true;
            } else if (playhead != nullptr) {
                playhead->advance(*args.step);
            }
            return out;
        case 8:
            if (args.value != 0 && playhead != nullptr) {
                throw_gui_decor_unhosted("the element duration (decorator event 8)", 0x003ee740);
            }
            out.answer = out.handled = true;
            return out;
        case 9:
            if (args.value != 0 && playhead != nullptr) out.time = playhead->time;
            out.answer = out.handled = true;
            return out;
        case 10:
            if (playhead == nullptr) return out;
            playhead->set_time(value);
            playhead->seek(value);
            moved();
            return out;
        case 11:
            if (playhead == nullptr) return out;
            playhead->seek(value);
            moved();
            return out;
        case 12:
            if (playhead == nullptr) return out;
            playhead->set_time(value);
            playhead->seek(value2);
            moved();
            return out;
        case 13:
        case 14:
            if (playhead == nullptr) return out;
            // A time already inside the new range is kept: for 100 to 300, 150 plays on and 350
            // goes back to 100.
            if (value > playhead->time || playhead->time > value2) playhead->set_time(value);
            playhead->set_range(value, value2, event == 14);
            moved();
            return out;
        case 15:
            out.handled = true;
            out.answer = !decor_unsettled(playhead, records, record);
            return out;
        case 18:
            throw_gui_decor_unhosted("decorator event 0x12 (the runtime's deco_event)", 0x004176c0);
        default:
            return out;
    }
}

GuiDecor::GuiDecor(IeService ie_service, std::uint32_t screen_id)
    : ie_service_(std::move(ie_service)), screen_id_(screen_id) {}

// The key is upper-cased, so names differing only in case share a screen. A name without a file is
// stored as null, so the service is not asked again. The caller gets a borrowed pointer, good
// until forget drops the screen.
IeScreen* GuiDecor::screen_for(const std::string& ie_name) {
    const std::string key = decor_upper(ie_name);
    const auto found = screens_.find(key);
    if (found != screens_.end()) return found->second.get();
    if (!ie_service_) throw_gui_decor_unhosted("the decorator IE service", 0x00413124);
    std::unique_ptr<IeScreen> screen;
    if (const std::optional<GuiDecoIe> answer = ie_service_(key); answer && answer->file) {
        screen = std::make_unique<IeScreen>(*answer->file, static_cast<std::int32_t>(screen_id_),
                                            answer->textures);
    }
    return screens_.emplace(key, std::move(screen)).first->second.get();
}

void GuiDecor::forget(const std::set<const Widget*>& doomed) {
    const auto gone = [&](const Widget* widget) { return doomed.count(widget) != 0; };
    // Widgets are only compared by address here, never read. Each container that holds one must be
    // pruned, or a later lookup would use a dead pointer.
    std::erase_if(roots_, gone);
    std::erase_if(bindings_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(awake_, [&](const auto& entry) { return gone(entry.first); });
    std::erase_if(stepped_, gone);
    std::erase_if(evented_, gone);
    std::erase_if(woken_, gone);
    if (gone(last_focus_)) last_focus_ = nullptr;
    if (gone(pending_old_focus_)) pending_old_focus_ = nullptr;
    if (gone(pending_new_focus_)) pending_new_focus_ = nullptr;
    ++binding_count_;  // the bindings changed: the next sync walks them anew
    // A decorator screen with no binding left on it goes too. Its elements
    // never shrink, and the widgets of a screen loaded again (the front end
    // loads its screens again after every level) bind to new ones, so it
    // would keep every earlier load's; the next bind builds it again from
    // its file, which the IE service keeps.
    std::erase_if(screens_, [&](const auto& entry) {
        // Runs after bindings_ is pruned, since it looks for a binding still in use. Null entries
        // stay, as they only record that a name has no file.
        return entry.second != nullptr &&
               std::none_of(bindings_.begin(), bindings_.end(), [&](const auto& bound) {
                   return bound.second.screen == entry.second.get();
               });
    });
}

// Install once per runtime: the message, broadcast and reclaim hooks call what they replace, so a
// second install would handle each message twice. The other hooks are replaced outright. The
// lambdas keep this object's address and the runtime's, so both must stay in place while the hooks
// can run.
void GuiDecor::bridge_install(gui::GuiCanvasState& runtime) {
    gui::GuiCanvasState* rt = &runtime;
    auto previous_message = std::move(runtime.message_observer);
    runtime.message_observer = [this, rt, previous_message](Widget* sender, Widget* target,
                                                            std::uint16_t id, std::int32_t p1) {
        if (previous_message) previous_message(sender, target, id, p1);
        element_event(*rt, sender, target, id, p1);
    };
    auto previous_broadcast = std::move(runtime.broadcast_observer);
    runtime.broadcast_observer = [this, rt, previous_broadcast](Widget* parent, Widget* child,
                                                                std::uint16_t id, std::int32_t p1) {
        if (previous_broadcast) previous_broadcast(parent, child, id, p1);
        element_event(*rt, parent, child, id, p1);
    };
    auto previous_reclaimed = std::move(runtime.widgets_reclaimed_hook);
    runtime.widgets_reclaimed_hook = [this, previous_reclaimed](
                                         const std::set<const Widget*>& doomed) {
        if (previous_reclaimed) previous_reclaimed(doomed);
        forget(doomed);
    };
    // Earlier changes are caught up before in_update_ is set, so their events are not taken for
    // ones inside the update.
    runtime.frame_hook = [this, rt] {
        catch_up(*rt, false);
        in_update_ = true;
        start_menu_pending_ = rt->start_menu_switch_pending;
    };
    runtime.decorator_wake_hook = [this, rt](Widget& widget) {
        catch_up(*rt, false);
        // Noted so that bridge_step accepts an event to this widget during the update instead of
        // raising.
        if (in_update_) woken_.insert(&widget);
        play_named(widget, "onWake");
    };
    runtime.decorator_sleep_hook = [this, rt](Widget& widget) {
        catch_up(*rt, false);
        play_named(widget, "onSleep");
    };
    runtime.decorator_settled_hook = [this, rt](Widget& widget) {
        catch_up(*rt, false);
        return settled(widget);
    };
    runtime.decorator_step_hook = [this, rt](Widget& widget, float ticks) {
        catch_up(*rt, false);
        if (IePlayhead* playhead = element_playhead(widget)) {
            playhead->advance(flush_denormal(ticks));
        }
        // Noted even without a playhead; it keeps bridge_step from advancing the element a second
        // time in the frame.
        stepped_.insert(&widget);
    };
    runtime.decorator_named_hook = [this, rt](Widget& widget, const std::string& name) {
        catch_up(*rt, false);
        play_named(widget, name);
    };
    runtime.query_hook = [this, rt](Widget& widget) -> std::optional<float> {
        catch_up(*rt, false);
        if (IePlayhead* playhead = element_playhead(widget)) return playhead->time;
        return std::nullopt;
    };
    // From here settle_sleep returns at once: waking and sleeping come from the hooks, while focus
    // and transforms are still compared in focus_events.
    installed_ = true;
}

void GuiDecor::attach_root(gui::GuiCanvasState& runtime, Widget& root, const GuiNode& node) {
    if (root.name != node.name) throw std::runtime_error("gui decor: attach root name mismatch");
    attach_decorator(runtime, &root, node, runtime.current_gui_file, true);
    roots_.push_back(&root);
    // The present waking state is the starting point, so settle_sleep plays clips only for changes
    // after the attach.
    std::vector<Widget*> tree;
    decor_post_order(&root, tree);
    for (const Widget* widget : tree) awake_[widget] = widget->has(gui::kWidgetAwake);
}

void GuiDecor::attach_decorator(gui::GuiCanvasState& runtime, Widget* widget, const GuiNode& node,
                                const std::string& default_ie, bool root) {
    // Search position among the widget's children: it moves past each match, so equal names pair
    // up in order. Nodes A, A against widgets A, B, A take indices 0 and 2. A node with no match
    // leaves it unchanged.
    std::size_t from = 0;
    for (const GuiNode& child_node : node.children) {
        Widget* child = nullptr;
        if (widget != nullptr) {
            for (std::size_t i = from; i < widget->children.size(); ++i) {
                if (widget->children[i]->name == child_node.name) {
                    child = widget->children[i];
                    from = i + 1;
                    break;
                }
            }
        }
        attach_decorator(runtime, child, child_node, default_ie, false);
    }
    if (node.decorator_class.empty()) return;
    if (node.decorator_class != "GuiInterfaceDecorator" || !node.decorator) {
        throw_gui_decor_unhosted("decorator class '" + node.decorator_class + "'", 0x00418b10);
    }
    if (widget != nullptr && !widget->decorator) {
        throw std::runtime_error("gui decor: runtime widget '" + widget->name +
                                 "' has no decorator");
    }
    // Runs for a node without a widget too: its element, if found, is still started, hidden and
    // placed, though no binding is kept.
    DecorBinding binding = bind(widget, node, default_ie, root);
    if (widget == nullptr) return;
    bindings_[widget] = binding;
    // A change counter, not a size; focus_events compares it to see whether transforms need
    // another walk.
    ++binding_count_;
}

DecorBinding GuiDecor::bind(Widget* widget, const GuiNode& node, const std::string& default_ie,
                            bool root) {
    const GuiDecoratorRecord& decorator = *node.decorator;
    DecorBinding binding;
    binding.widget = widget;
    // The clips are copied into shared storage, so records stays valid in every copy of the
    // binding and after the node is gone.
    binding.record_store = std::make_shared<const std::vector<GuiDecoratorClip>>(decorator.clips);
    binding.records = binding.record_store.get();
    // Four rows of three become four of four, the last column being 0, 0, 0, 1: row 3, column 1
    // moves from index 10 to 13.
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 3; ++c) binding.transform[r * 4 + c] = decorator.transform[r * 3 + c];
        binding.transform[r * 4 + 3] = r == 3 ? 1.0f : 0.0f;
    }
    // A widget's own decorator decides, even with an empty name; the record's name and then the
    // default serve only without one.
    std::string ie_name = default_ie;
    if (widget != nullptr && widget->decorator) {
        ie_name = widget->decorator->ie_name;
    } else if (!decorator.ie_name.empty()) {
        ie_name = decorator.ie_name;
    }
    IeScreen* screen = screen_for(ie_name);
    // Still returns a binding, so find_binding succeeds for the widget although no element was
    // set.
    if (screen == nullptr) return binding;
    std::string element_name = decorator.node_name.empty() ? node.name : decorator.node_name;
    if (element_name.size() >= kDecorNodeNameLimit) {
        throw_gui_decor_unhosted("a decorator node name of 0x7d characters or more", 0x004179c0);
    }
    if (root) {
        // Names go up to 124 characters, or 120 for a root, whose five-character suffix must fit
        // within 125.
        if (element_name.size() + 5 > kDecorNodeNameLimit) {
            throw_gui_decor_unhosted("a decorator root node name cut by the 0x7e limit",
                                     0x00417a50);
        }
        element_name += "_root";
    }
    const std::int32_t found = screen->find_descendant(0, element_name);
    if (found < 0) return binding;
    const std::int32_t element = screen->start_node(found);
    // Elements rest hidden; draw_decorated shows one just for its own drawing.
    screen->set_element_visible(element, false);
    screen->element(element).matrix = decor_matrix(binding.transform);
    binding.screen = screen;
    binding.element = element;
    return binding;
}

void GuiDecor::catch_up(const gui::GuiCanvasState& runtime, bool from_canvas) {
    // Sleep and wake come before focus. Callers run this first, so clips owed to earlier changes
    // start before the event in hand.
    if (!installed_) settle_sleep(runtime, from_canvas);
    focus_events(runtime, from_canvas);
}

void GuiDecor::sync_runtime(const gui::GuiCanvasState& runtime) {
    catch_up(runtime, false);
    // With hooks the frame hook opens the update; without them this call does.
    in_update_ = !installed_;
    start_menu_pending_ = runtime.start_menu_switch_pending;
}

void GuiDecor::bridge_step(const gui::GuiCanvasState& runtime, float seconds) {
    catch_up(runtime, false);
    in_update_ = false;
    // Taken and emptied before any return, so nothing carries into the next frame; clear follows
    // because a moved-from set has no promised content.
    const std::set<const Widget*> stepped = std::move(stepped_);
    const std::set<const Widget*> evented = std::move(evented_);
    const std::set<const Widget*> woken = std::move(woken_);
    stepped_.clear();
    evented_.clear();
    woken_.clear();
    if (!runtime.canvas.has(gui::kWidgetEnabled)) return;
    // Thirty ticks a second: 0.5 seconds give 15.
    const float ticks = mul_flush_denormal(seconds, 30.0f);
    std::vector<Widget*> collected;
    for (const Widget* child : runtime.canvas.children) {
        // Only widgets below an enabled child of the canvas are collected; that child itself is
        // not.
        if (child->has(gui::kWidgetEnabled)) decor_descendants(child, collected);
    }
    for (Widget* widget : collected) {
        if (stepped.count(widget) != 0) continue;
        if (evented.count(widget) != 0) {
            // Opened by this update after it stepped the screens: its clip
            // starts from the events that woke it, and steps from the next
            // frame on.
            if (woken.count(widget) != 0) continue;
            throw_gui_decor_unhosted(
                "an element event inside the screens' update to an element the runtime did "
                "not step",
                0x00415950);
        }
        if (IePlayhead* playhead = element_playhead(*widget)) playhead->advance(ticks);
    }
}

void GuiDecor::element_event(const gui::GuiCanvasState& runtime, Widget* sender, Widget* target,
                             std::uint16_t message, std::int32_t value) {
    const bool from_canvas = sender == &runtime.canvas;
    if (message == kDecorWakeMessage && target != nullptr && !installed_ &&
        awake_.count(target) != 0) {
        // Without hooks a wake message marks the subtree as asleep, so settle_sleep just below
        // finds each awake widget risen and plays onWake even if it was awake before.
        std::vector<Widget*> tree;
        decor_post_order(target, tree);
        for (const Widget* widget : tree) awake_[widget] = false;
    }
    if (!installed_) settle_sleep(runtime, from_canvas);
    focus_events(runtime, from_canvas);
    if (message == kDecorFocusMessage && target != nullptr) {
        // Only noted: the next focus_events plays the clips, going by the canvas's focus at that
        // time.
        focus_pending_ = true;
        pending_old_focus_ = runtime.canvas.focus;
        pending_new_focus_ = target->focus;
        return;
    }
    if (target == nullptr) return;
    DecorBinding* binding = find_binding(*target);
    if (binding == nullptr || binding->element < 0) return;
    DecorEventArgs args;
    args.value = value;
    std::string name;
    switch (message) {
        case 6:
            // The value is the console address of a clip name; 0 passes no name and so replays the
            // current clip.
            if (value != 0) {
                const auto found = decorator_event_name(static_cast<std::uint32_t>(value));
                if (!found) {
                    throw_gui_decor_unhosted(
                        "decorator event 6 with the name at " + std::to_string(value),
                        0x00417458);
                }
                name = std::string(*found);
                args.name = &name;
            }
            break;
        case 10:
        case 11:
            break;
        case 12:
            args.value2 = runtime.last_message_param2;
            break;
        case 13:
            if (!from_canvas) throw_gui_decor_unhosted("decorator event 0xd from a widget", 0x004173b0);
            // The message brings only the start, so a value of 100 gives the range 100 to 300.
            args.value2 = 300;
            break;
        case 14:
            throw_gui_decor_unhosted("decorator event 0xe (t0 not observed)", 0x004173b0);
        case 15:
            if (!installed_ && decor_unsettled(playhead_of(*binding), binding->records, binding->record)) {
                throw_gui_decor_unhosted(
                    "decorator event 0xf before the element settles (the runtime answers 1)",
                    0x00417400);
            }
            return;
        default:
            return;
    }
    // With hooks bridge_step later checks that the target was stepped or woken; without them the
    // order has to be settled now.
    if (installed_ && in_update_) {
        evented_.insert(target);
    } else {
        check_event_order(runtime, from_canvas, nullptr);
    }
    answer_decorator_event(playhead_of(*binding), binding->records, binding->record, message,
                           args);
}

void GuiDecor::check_event_order(const gui::GuiCanvasState& runtime, bool from_canvas,
                                 Widget* widget) {
    // Outside an update there is no order to check. Inside it, hooks allow the check to wait for
    // bridge_step, so the widget is only noted. Otherwise the event passes when it comes from the
    // canvas with the start-menu switch pending, or when no enabled canvas child has a type other
    // than 3; anything else raises.
    if (!in_update_) return;
    if (installed_ && widget != nullptr) {
        evented_.insert(widget);
        return;
    }
    if (from_canvas && start_menu_pending_) return;
    for (const Widget* child : runtime.canvas.children) {
        if (child->has(gui::kWidgetEnabled) && child->type != 3) {
            throw_gui_decor_unhosted(
                "an element event inside the screens' update (its order against the element "
                "steps)",
                0x00415950);
        }
    }
}

IePlayhead* GuiDecor::playhead_of(DecorBinding& binding) {
    if (binding.screen == nullptr || binding.element < 0) return nullptr;
    return &binding.screen->element(binding.element).playhead;
}

bool GuiDecor::play_named(Widget& widget, const std::string& name) {
    DecorBinding* binding = find_binding(widget);
    if (binding == nullptr || binding->element < 0) return false;
    // The result is ignored: true means the widget has an element, not that a clip of this name
    // was found.
    decor_play_record(playhead_of(*binding), binding->records, binding->record, &name);
    return true;
}

bool GuiDecor::settled(const Widget& widget) {
    DecorBinding* binding = find_binding(widget);
    if (binding == nullptr) return true;
    return !decor_unsettled(playhead_of(*binding), binding->records, binding->record);
}

void GuiDecor::sync_transform(DecorBinding& binding) {
    if (binding.widget == nullptr || !binding.widget->decorator) return;
    const std::array<float, 16> wanted = decor_flat(binding.widget->decorator->transform);
    // binding.transform holds the last value taken over, so an unchanged matrix is not written
    // again.
    if (wanted == binding.transform) return;
    binding.transform = wanted;
    if (binding.screen != nullptr && binding.element >= 0) {
        binding.screen->element(binding.element).matrix = decor_matrix(wanted);
    }
    // A NaN never compares equal: the next sync looks again.
    if (!(wanted == binding.transform)) transforms_dirty_ = true;
}

void GuiDecor::focus_events(const gui::GuiCanvasState& runtime, bool from_canvas) {
    Widget* focus = runtime.canvas.focus;
    // A noted focus message: onLoseFocus plays only if the old focus and the target's are the same
    // widget, then onGainFocus plays for the present focus. Without a message, a changed focus
    // plays one clip on the widget left and one on the widget entered.
    if (focus_pending_) {
        focus_pending_ = false;
        if (pending_old_focus_ != nullptr && pending_old_focus_ == pending_new_focus_ &&
            find_binding(*pending_old_focus_) != nullptr &&
            play_named(*pending_old_focus_, "onLoseFocus")) {
            check_event_order(runtime, from_canvas, pending_old_focus_);
        }
        if (focus != nullptr && find_binding(*focus) != nullptr &&
            play_named(*focus, "onGainFocus")) {
            check_event_order(runtime, from_canvas, focus);
        }
    } else if (focus != last_focus_) {
        if (last_focus_ != nullptr && last_focus_->freed == 0 &&
            play_named(*last_focus_, "onLoseFocus")) {
            check_event_order(runtime, from_canvas, last_focus_);
        }
        if (focus != nullptr && play_named(*focus, "onGainFocus")) {
            check_event_order(runtime, from_canvas, focus);
        }
    }
    last_focus_ = focus;
    // The walk over the bindings is skipped while the runtime, its decorator change count and the
    // bindings are as at the last one and transforms_dirty_ is clear.
    if (&runtime == synced_runtime_ && runtime.decorator_changes == synced_change_count_ &&
        binding_count_ == synced_binding_count_ && !transforms_dirty_) {
        return;
    }
    // Cleared before the walk, as sync_transform may set it again.
    transforms_dirty_ = false;
    for (auto& [widget, binding] : bindings_) sync_transform(binding);
    synced_runtime_ = &runtime;
    synced_change_count_ = runtime.decorator_changes;
    synced_binding_count_ = binding_count_;
}

void GuiDecor::settle_sleep(const gui::GuiCanvasState& runtime, bool from_canvas) {
    if (installed_) return;
    std::vector<Widget*> widgets;
    // Freed widgets are listed too, and decor_awake reports them asleep, so freeing an awake
    // widget counts as falling asleep.
    for (Widget* root : roots_) decor_post_order(root, widgets);
    const auto recorded = [&](const Widget* widget) {
        const auto found = awake_.find(widget);
        return found != awake_.end() && found->second;
    };
    const auto fell = [&](const Widget* widget) {
        return widget != nullptr && recorded(widget) && !decor_awake(*widget);
    };
    const auto rose = [&](const Widget* widget) {
        return widget != nullptr && decor_awake(*widget) && !recorded(widget);
    };
    // Checked for the whole list before the first onSleep, so raising here comes before this call
    // has started a clip.
    for (Widget* widget : widgets) {
        if (!fell(widget)) continue;
        DecorBinding* binding = find_binding(*widget);
        if (binding != nullptr &&
            decor_unsettled(playhead_of(*binding), binding->records, binding->record)) {
            throw_gui_decor_unhosted(
                "a sleeping decorator whose element has not settled (the runtime answers 1)",
                0x00417400);
        }
    }
    for (Widget* widget : widgets) {
        // The parent's change counts as well: when a parent falls asleep, a child plays onSleep
        // even if its own flag did not change.
        if (!fell(widget) && !fell(widget->parent)) continue;
        if (fell(widget)) {
            // Children come earlier in the list, so an onSleep clip just started on a child counts
            // when its parent is tested.
            for (Widget* child : widget->children) {
                DecorBinding* binding = find_binding(*child);
                if (binding != nullptr &&
                    decor_unsettled(playhead_of(*binding), binding->records, binding->record)) {
                    throw_gui_decor_unhosted(
                        "check_sleep before a child element settles (the runtime answers 1)",
                        0x0041ed20);
                }
            }
        }
        if (play_named(*widget, "onSleep")) check_event_order(runtime, from_canvas, widget);
    }
    for (Widget* widget : widgets) {
        if (!rose(widget) && !rose(widget->parent)) continue;
        if (play_named(*widget, "onWake")) check_event_order(runtime, from_canvas, widget);
    }
    // Written last, because fell and rose read the recorded state in the loops above.
    for (const Widget* widget : widgets) awake_[widget] = decor_awake(*widget);
}

void GuiDecor::draw_decorated(GuiDrawList& list, IeDrawState* state, const Widget& widget) {
    DecorBinding* binding = find_binding(widget);
    if (binding == nullptr || binding->screen == nullptr || binding->element < 0 ||
        state == nullptr) {
        return;
    }
    // Picks up a transform changed since the last focus_events walk.
    sync_transform(*binding);
    IeScreen& screen = *binding->screen;
    const std::int32_t node = static_cast<std::int32_t>(screen.element(binding->element).node);
    screen.set_element_visible(binding->element, true);
    try {
        draw_ie_element(list, *state, screen, node, binding->element, 0);
    } catch (...) {
        // Hidden again on a throw too, or the element would stay visible at rest.
        screen.set_element_visible(binding->element, false);
        throw;
    }
    screen.set_element_visible(binding->element, false);
}

DecorAnswer GuiDecor::query_event(const Widget& widget, std::int32_t event,
                                  const DecorEventArgs& args) {
    // Goes straight to the playhead without catch_up, so clips owed to earlier changes are not
    // started first; events that play or move do so here too.
    DecorBinding* binding = find_binding(widget);
    if (binding == nullptr) throw std::runtime_error("gui decor: event to an undecorated widget");
    return answer_decorator_event(playhead_of(*binding), binding->records, binding->record, event,
                                  args);
}

DecorBinding* GuiDecor::find_binding(const Widget& widget) {
    const auto found = bindings_.find(&widget);
    return found == bindings_.end() ? nullptr : &found->second;
}

void GuiDecor::set_transform(const Widget& widget, const std::array<float, 16>& transform) {
    DecorBinding* binding = find_binding(widget);
    if (binding == nullptr || binding->screen == nullptr || binding->element < 0) return;
    // binding.transform is left alone, so this matrix holds until the widget's decorator transform
    // differs from the value cached there.
    binding->screen->element(binding->element).matrix = decor_matrix(transform);
}

IePlayhead* GuiDecor::element_playhead(const Widget& widget) {
    DecorBinding* binding = find_binding(widget);
    return binding == nullptr ? nullptr : playhead_of(*binding);
}

}  // namespace tovik
