/*
 * Keeps the widget trees of the GUI and carries them through their life: a root is built from a
 * parsed file and activated, attached to the canvas by layer and woken, then put to sleep,
 * detached, deactivated and marked freed. The canvas holds the open screens with the topmost last,
 * while the root list also holds loaded screens that are not open. Messages go to one widget, up
 * the parents or down the children, and the dispatchers choose a handler by the widget's numeric
 * type or hand it to the registered front-end table. Closing and freeing are separate steps: a
 * released root waits in a queue, and a freed widget stays in the store until everything in it is
 * freed. Handlers may open or close screens while a loop runs, which is why many loops work on
 * copies and searches are repeated after calls.
 */
#include "gui_runtime.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <stdexcept>

#include "console_float.h"
#include "gui_arith.h"

namespace tovik::gui {

// canvas_event indexes this table with the first parameter of a play or stop sound message while
// in_game is false; its range test of 0 to 9 depends on the ten entries.
const std::uint32_t kFrontendGuiSounds[10] = {
    0x00586610u,  // GS_SELECT
    0x005867b0u,  // GS_CONFIRM
    0x005862d0u,  // GS_PAGE_OPEN
    0x00586470u,  // GS_PAGE_CLOSE
    0x00586950u,  // GS_INVALID
    0x00586af0u,  // GS_BACKGROUND
    0x00586c90u,  // GS_TEXT_MOVE
    0x00586e30u,  // GS_COMMANDOPEN
    0x00586fd0u,  // GS_COMMANDLIGHT
    0x00587170u,  // GS_LEVEL_SELECT
};

// The same indices are used here while in_game is true, so a sender need not know the mode. Index
// 2, for example, gives the page-open sound in the front end and the popup sound here; indices 2,
// 3 and 6 share one entry.
const std::uint32_t kInGameGuiSounds[10] = {
    0x00586610u,  // GS_SELECT
    0x005867b0u,  // GS_CONFIRM
    0x005874b0u,  // GS_POPUP
    0x005874b0u,  // GS_POPUP
    0x00586950u,  // GS_INVALID
    0x00587310u,  // GS_MISSION
    0x005874b0u,  // GS_POPUP
    0x00587650u,  // GS_OBJTIV_REC
    0x005877f0u,  // GS_OBJTIV_DONE
    0x00587990u,  // GS_3D_MAP_TURN
};

namespace {

constexpr std::uint8_t kCanvasType = 4;
constexpr std::uint8_t kMessageBoxType = 6;
constexpr std::uint16_t kCanvasFlags = 0x0026;

// Which dispatchers of a type go to the front-end screens' handlers.
enum FrontendRow : std::uint8_t {
    // Each dispatcher has its own bit so that a type can combine them; the six bits add up to 1 +
    // 2 + 4 + 8 + 16 + 32 = 63, which is kRowAll.
    kRowMessage = 1,
    kRowActivate = 2,
    kRowInput = 4,
    kRowSleep = 8,
    kRowWake = 16,
    kRowUpdate = 32,
    kRowAll = 63,
};

// A missing bit leaves that dispatcher to its built-in switch. Type 34 gets 4 | 16 = 20: its input
// and wake go to the registered handlers, while its messages reach agent_save_message and its
// updates agent_load_update. A type moved into this table no longer reaches its case in the
// switch.
std::uint8_t frontend_rows(std::uint8_t type) {
    switch (type) {
        case 32:
        case 33:
        case 49:
        case 51:
        case 52:
        case 53:
        case 56:
        case 57:
        case 58:
        case 60:
        case 61:
            return kRowAll;
        case 40:
        case 43:
        case 44:
        case 46:
        case 47:
            return kRowMessage | kRowActivate | kRowInput | kRowWake;
        case 45:
        case 48:
            return kRowMessage | kRowActivate | kRowInput | kRowSleep | kRowWake;
        case 50:
            return kRowWake | kRowUpdate;
        case 54:
        case 59:
            return kRowActivate | kRowSleep | kRowWake | kRowUpdate;
        case 34:
            return kRowInput | kRowWake;
        default:
            return 0;
    }
}

std::string handler_name(std::uint8_t type, const char* dispatcher) {
    return std::string(widget_class_name_of(type)) + " " + dispatcher;
}

// The front-end screens' handler of a class for one dispatcher; an empty
// entry (or no table) raises the unhosted error naming it.
template <class Handler>
const Handler& registered(const FrontendScreenHandlers* handlers, const Widget& widget,
                          Handler FrontendTypeHandlers::*member, const char* dispatcher) {
    const std::string name = handler_name(widget.type, dispatcher);
    if (!handlers) FrontendScreenHandlers::throw_unregistered(name);
    // The mask keeps the table index between 0 and 63. The types named in the switches here are
    // all below 64, so it leaves them unchanged.
    return FrontendScreenHandlers::require(handlers->types[widget.type & 63].*member, name);
}

// These types report their selected cell to their ancestors when focus arrives or leaves. Type 54
// is left out because it reports a gained focus through a front-end handler instead; lose_focus
// adds it back by hand.
bool is_list_class(std::uint8_t type) {
    return type == 8 || type == 24 || type == 25 || type == 41 || type == 59;
}

}  // namespace

GuiRuntime::GuiRuntime(GuiHost& host, const FrontendScreenHandlers* frontend)
    : GuiWidgetStore(host, frontend) {
    build_canvas();
    // The base store knows only its own type, so these hooks lead back into the runtime. The casts
    // hold only while the store passed in is a GuiRuntime.
    GuiWidgetStore::equipment_modify_created = [](GuiWidgetStore& store, Widget& screen) {
        static_cast<GuiRuntime&>(store).equipment_modify_created(screen);
    };
    GuiWidgetStore::equipment_setup_created = [](GuiWidgetStore& store, Widget& screen) {
        static_cast<GuiRuntime&>(store).equipment_setup_created(screen);
    };
}

GuiRuntime::~GuiRuntime() = default;

void GuiRuntime::build_canvas() {
    // Assigning a fresh Widget drops the old children, focus and freed mark together, so the
    // fields below have to be set after it.
    canvas = Widget{};
    canvas.type = kCanvasType;
    canvas.name = "canvas";
    canvas.flags = kCanvasFlags;
    canvas.container = &canvas;
}

// ---------------------------------------------------------------- screens

void GuiRuntime::reset_canvas() {
    // A live canvas is left untouched, so a repeated call cannot drop the open screens or restart
    // the clock. clear_canvas has to run before a real reset.
    if (canvas_live) return;
    build_canvas();
    gui_clock = 0.0f;
    last_frame_time = 0.0f;
    keyboard_input = true;
    repeat_buttons = 0xF000;
    update_snapshot.clear();
    updating = false;
    canvas_live = true;
}

// Screens are closed from the top down, and each destroy_widget call takes its screen out of the
// list, which ends the loop. The canvas is marked freed only once it has no children, since
// free_widget would otherwise mark the screens as well. The cleared live flag lets the next
// reset_canvas rebuild it.
void GuiRuntime::clear_canvas() {
    if (!canvas_live) return;
    while (!canvas.children.empty()) destroy_widget(canvas.children.back());
    free_widget(canvas);
    canvas_live = false;
}

// With native_screens off the host makes the screen. Otherwise a root of the same class is shared,
// without looking at the file argument, and each load needs its own release_screen. A newly
// created root starts with one reference.
Widget* GuiRuntime::load_screen(const std::string& class_name,
                                const std::optional<std::string>& file) {
    if (!native_screens) return host().host_screen_create(class_name, file);
    if (Widget* open = find_open_screen(class_name)) {
        // A count of zero stays zero, so a root that has already given up its last reference and
        // waits in the released queue is not taken out of it by another load.
        if (open->ref_count != 0) ++open->ref_count;
        return open;
    }
    Widget* root = create_screen(class_name, file);
    if (root) ++root->ref_count;
    return root;
}

// The class name doubles as the file name when no file is given. A successful load also activates
// the root and puts it in the root list, but does not open it on the canvas or count a reference;
// load_screen adds the count.
Widget* GuiRuntime::create_screen(const std::string& class_name,
                                  const std::optional<std::string>& file) {
    Widget* root = widget_factory_by_name(*this, class_name);
    if (!root) return nullptr;
    if (!load_gui_file(file ? *file : class_name, *root)) return nullptr;
    return root;
}

// Class names compare without regard to case, and the earliest added root wins. A root queued for
// release is still found until destroy_roots takes it out.
Widget* GuiRuntime::find_open_screen(const std::string& class_name) const {
    for (Widget* root : roots)
        if (equals_ignore_case(widget_class_name_of(root->type), class_name)) return root;
    return nullptr;
}

// The result tells whether a reference was given up, not whether the root is gone. After three
// loads of one class the count is 3: the first two releases lower it to 2 and 1, and the third
// reaches 0 and queues the root. A null pointer, an unknown root or a count of zero gives false.
bool GuiRuntime::release_screen(Widget* root) {
    if (!native_screens) {
        host().host_screen_release(root);
        return true;
    }
    if (!root || std::find(roots.begin(), roots.end(), root) == roots.end()) return false;
    if (root->ref_count == 0) return false;
    if (--root->ref_count != 0) return true;
    // The flag keeps a root from being queued twice; destroy_roots would otherwise process it
    // twice, and remove_root throws on a freed widget.
    if (!root->has(kWidgetReleased)) {
        root->flags |= kWidgetReleased;
        released.push_back(root);
    }
    return true;
}

void GuiRuntime::destroy_roots() {
    // Removing a root can close screens whose handlers release others; take
    // the queue first so that those land in the next round.
    std::vector<Widget*> queued;
    queued.swap(released);
    for (Widget* root : queued) {
        // The order matters: remove_root still runs close and release handlers on the widget and
        // throws if it has already been marked freed.
        remove_root(*root);
        free_widget(*root);
    }
}

// This path ignores the reference count. A deferred discard joins the same queue as release_screen
// and does nothing if the root is queued already; an immediate one goes ahead even then.
void GuiRuntime::discard_root(Widget* root, bool immediate) {
    if (!root || std::find(roots.begin(), roots.end(), root) == roots.end()) return;
    if (root->has(kWidgetReleased) && !immediate) return;
    root->flags |= kWidgetReleased;
    if (immediate) {
        // The root may already be queued, and destroy_roots would then try to remove it a second
        // time after it has been freed here.
        released.erase(std::remove(released.begin(), released.end(), root), released.end());
        remove_root(*root);
        free_widget(*root);
    } else {
        released.push_back(root);
    }
}

// The activated flag doubles as the sign that a widget has been added, so adding it twice has no
// effect. The root enters the list before its activation runs, which lets handlers find it there.
void GuiRuntime::add_root(Widget& root) {
    if (root.has(kWidgetActivated)) return;
    roots.push_back(&root);
    activate_child(root);
}

// Undoes add_root, closing an awake screen first. A widget that was never activated is passed over
// quietly, while a freed one or an activated non-root raises an error.
void GuiRuntime::remove_root(Widget& root) {
    if (root.freed)
        throw_gui_runtime_unhosted(0x004193d0u, "removal of a destroyed (freed) widget");
    if (!root.has(kWidgetActivated)) return;
    const auto found = std::find(roots.begin(), roots.end(), &root);
    if (found == roots.end())
        throw_gui_runtime_unhosted(0x00419488u, "removal of a widget that is not a root");
    if (root.has(kWidgetAwake)) destroy_widget(&root);
    deactivate_subtree(root);
    // The search is repeated because closing and deactivating run handlers that can change the
    // root list and leave the earlier iterator stale.
    roots.erase(std::find(roots.begin(), roots.end(), &root));
}

// Clears the flag from the widget down and lets go of what each type holds. Children are finished
// before their parent's own resources, so a registered release handler runs after those of its
// descendants.
void GuiRuntime::deactivate_subtree(Widget& widget) {
    widget.flags &= static_cast<std::uint16_t>(~kWidgetActivated);
    for (Widget* child : widget.children) deactivate_subtree(*child);
    switch (widget.type) {
        case 18:
        case 55:
            if (widget.data.ml_text) widget.data.ml_text->layout.reset();
            break;
        case 23:
            if (GuiBitmapWidgetData* bitmap = widget.data.bitmap.get()) {
                // A handle of -1 means that no texture is held. Resetting it after the release
                // keeps a second pass from releasing the same texture again.
                if (bitmap->texture != -1) {
                    host().release_bitmap_texture(bitmap->texture);
                    bitmap->texture = -1;
                    bitmap->width = 0;
                    bitmap->height = 0;
                }
                bitmap->source = 0;
                bitmap->file.clear();
            }
            break;
        case 28:
            // Unlike type 23, this type just forgets its handle and makes no release call to the
            // host.
            if (widget.data.bitmap) widget.data.bitmap->texture = -1;
            break;
        case 32:
        case 33:
        case 49:
        case 50:
        case 51: {
            registered(frontend(), widget, &FrontendTypeHandlers::release, "release")(*this,
                                                                                      widget);
            break;
        }
        default:
            break;
    }
}

// Freeing only marks the widget and its subtree; the memory stays in the store until
// reclaim_freed_widgets, so other widgets that still point here do not read lost memory. A second
// free of the same widget throws, which makes the order of removal and freeing matter to callers.
void GuiRuntime::free_widget(Widget& widget) {
    if (widget.freed) throw_gui_runtime_unhosted(0x0036b130u, "double free of a widget");
    widget.freed = 1;
    if (widget.type == 31 && widget.data.equipment_modify) {
        GuiEquipmentModifyData& data = *widget.data.equipment_modify;
        // Preloaded models that were also chosen stay loaded. With a ring of 3, 5, 7 and 5 chosen,
        // 3 and 7 are unloaded.
        for (std::int32_t item : data.preload_ring)
            if (std::find(data.chosen.begin(), data.chosen.end(), item) == data.chosen.end())
                host().weapon_model_unload(item);
        data.preload_ring.clear();
    }
    if (widget.type == 62) roster_row = 0;
    for (Widget* child : widget.children) free_widget(*child);
}

std::size_t GuiRuntime::reclaim_freed_widgets() {
    // Widgets point at each other through their records, which the runtime
    // does not walk; only when every widget of the store is freed can none
    // of them be read through another, so that is the one safe moment.
    if (canvas_live || !roots.empty() || !released.empty()) return 0;
    // One widget that is not yet freed cancels the whole pass, and the caller gets 0. Otherwise
    // the result is the number of widgets taken from the store.
    for (const auto& widget : widgets())
        if (!widget->freed) return 0;
    std::set<const Widget*> doomed;
    for (const auto& widget : widgets()) doomed.insert(widget.get());
    if (doomed.empty()) return 0;
    // Pointers are looked up by address alone, so one that does not belong to the store keeps its
    // value. Any new widget pointer kept by the runtime needs a line below, or it would dangle
    // after the pass.
    const auto drop = [&](auto*& pointer) {
        if (doomed.count(pointer) != 0) pointer = nullptr;
    };
    const auto drop_all = [&](std::vector<Widget*>& list) {
        std::erase_if(list, [&](const Widget* widget) { return doomed.count(widget) != 0; });
    };
    drop_all(update_snapshot);
    drop_all(port_menu_hidden);
    drop(next_marker);
    drop(previous_marker);
    drop(press_target);
    drop(message_box);
    for (GuiPopupRecord& popup : popup_queue) drop(popup.owner);
    // The canvas is a member of the runtime and not a widget of the store, so it outlives the pass
    // and its links have to be cleared one by one. Its container is the canvas itself and can
    // stay.
    drop(canvas.focus);
    drop(canvas.parent);
    drop(canvas.linked);
    drop(canvas.popup_owner);
    drop_all(canvas.children);
    drop(game_root);
    drop(item_count_widget);
    // A count without its slot widget has no use, so the entire record goes instead of just its
    // pointer.
    std::erase_if(item_counts,
                  [&](const GuiItemCount& count) { return doomed.count(count.slot) != 0; });
    drop(subtitle_display);
    drop(chooser);
    drop(chooser_title);
    drop(chooser_list);
    drop(codename_label);
    drop(headset_label);
    drop(talking_label);
    drop(select_widget);
    drop(select_arrows);
    drop(select_brackets);
    for (Widget*& panel : select_panels) drop(panel);
    // The hook runs before take_freed, so that holders of widget pointers outside the runtime can
    // compare theirs with the set and drop them while the widgets still exist.
    if (widgets_reclaimed_hook) widgets_reclaimed_hook(doomed);
    return take_freed().size();
}

// An empty name, an unknown resource, an empty stream or a root class other than GuiWidget gives
// no file, and the callers turn that into a null or false result.
std::optional<GuiFile> GuiRuntime::open_gui_file(const std::string& file) {
    if (file.empty()) return std::nullopt;
    if (!host().resource_lookup(file)) return std::nullopt;
    // The name is remembered for instantiate_node, which passes it on with each decorator. It is
    // set before the stream is read, so it stays changed even when the load then fails.
    current_gui_file = file;
    const std::vector<std::uint8_t> bytes = host().stream_open(file + ".GUI", 0);
    if (bytes.empty()) return std::nullopt;
    if (gui_file_root_class(bytes) != std::optional<std::string>("GuiWidget")) return std::nullopt;
    return parse_gui_file(bytes.data(), bytes.size());
}

// The caller supplies the root widget, so its type comes from the caller and not from the file.
// The tree has to be complete before add_root, because activation walks the children; the loaded
// hook sees the tree after activation.
bool GuiRuntime::load_gui_file(const std::string& file, Widget& widget) {
    const std::optional<GuiFile> parsed = open_gui_file(file);
    if (!parsed) return false;
    instantiate_node(parsed->root, widget);
    add_root(widget);
    if (widget_loaded_hook) widget_loaded_hook(widget, parsed->root);
    return true;
}

// Fills one widget from its file node and then builds its children recursively. Missing records
// and unknown classes throw instead of leaving a half-described widget in use. Nothing is
// activated here; that is left to add_root once the whole tree stands.
void GuiRuntime::instantiate_node(const GuiNode& node, Widget& widget) {
    widget.container = &widget;
    widget.name = node.name;
    widget.rect = node.rect;
    // Just these two bits come from the file. They are cleared first so that a value set by the
    // factory cannot survive a zero in the node, while its other flags are kept.
    widget.flags = static_cast<std::uint16_t>(widget.flags & ~(kWidgetShown | kWidgetEnabled));
    if (node.shown != 0) widget.flags |= kWidgetShown;
    if (node.enabled != 0) widget.flags |= kWidgetEnabled;

    if (widget.type == 1 || widget.type == 2 || widget.type == 5) {
        if (!node.text) throw_gui_runtime_unhosted(0x0041c560u, "text widget without text record");
        set_text(widget, node.text->text, true);
        widget.font = static_cast<std::uint32_t>(host().font_handle(node.text->font));
        // The node's three colour components are used and the alpha is always set to full.
        widget.colour = {node.text->colour[0], node.text->colour[1], node.text->colour[2], 1.0f};
        widget.text_style = node.text->style;
    }
    if (widget.type == 5) {
        if (!node.text_edit)
            throw_gui_runtime_unhosted(0x0041ace0u, "text edit widget without its record");
        widget.max_length = node.text_edit->max_length;
        widget.masked = node.text_edit->masked != 0 ? 1 : 0;
    }
    if (!node.decorator_class.empty()) {
        if (node.decorator_class != "GuiInterfaceDecorator" || !node.decorator)
            throw_gui_runtime_unhosted(0x00418b10u,
                                       "decorator class '" + node.decorator_class + "'");
        // The decorator is built with current_gui_file, so the node should belong to the file
        // opened last. The change counter goes up here and again when a decorated widget moves.
        widget.decorator = std::make_unique<GuiInterfaceDecorator>(
            make_interface_decorator(*node.decorator, current_gui_file));
        ++decorator_changes;
    }
    for (const GuiNode& child_node : node.children) {
        Widget* child = widget_factory_by_name(*this, child_node.class_name);
        if (!child)
            throw_gui_runtime_unhosted(0x0041f960u,
                                       "unregistered widget class '" + child_node.class_name + "'");
        // The child is filled before it is linked, because instantiate_node makes each widget its
        // own container. Setting the container earlier would be undone by that call; a root, which
        // nobody links afterwards, keeps itself.
        instantiate_node(child_node, *child);
        child->container = &widget;
        child->parent = &widget;
        widget.children.push_back(child);
    }
}

// Serves a node that the caller has parsed already and a type chosen by number. It does not go
// through open_gui_file, so decorators get whichever file name was remembered last, and the loaded
// hook is not called.
Widget* GuiRuntime::instantiate_root(const GuiNode& node, std::uint8_t type) {
    if (type == kCanvasType) throw_gui_runtime_unhosted(0x0041f960u, "root widget class");
    if (node.class_name != "GuiWidget")
        throw_gui_runtime_unhosted(0x00418b10u, "file root class '" + node.class_name + "'");
    Widget& root = widget_factory_by_id(*this, type);
    instantiate_node(node, root);
    add_root(root);
    return &root;
}

// Here the file's own root class decides what is made. A file that cannot be opened gives null,
// but a root class without a factory throws.
Widget* GuiRuntime::load_root_screen(const std::string& file) {
    const std::optional<GuiFile> parsed = open_gui_file(file);
    if (!parsed) return nullptr;
    Widget* root = widget_factory_by_name(*this, parsed->root.class_name);
    if (!root)
        throw_gui_runtime_unhosted(
            0x0041f960u, "unregistered root widget class '" + parsed->root.class_name + "'");
    instantiate_node(parsed->root, *root);
    add_root(*root);
    if (widget_loaded_hook) widget_loaded_hook(*root, parsed->root);
    return root;
}

// Searches depth first, a widget before its children and siblings in order, so the first of
// several equal names wins. The subtree's root can be the answer too, and the name has to match
// exactly.
Widget* GuiRuntime::find_widget(Widget* subtree, const std::string& name) {
    if (!subtree) return nullptr;
    if (subtree->name == name) return subtree;
    for (Widget* child : subtree->children)
        if (Widget* found = find_widget(child, name)) return found;
    return nullptr;
}

// The search order is that of find_widget, but part of a name is enough: searching for "list"
// stops at a widget named "radio_log_list".
Widget* GuiRuntime::find_widget_containing(Widget* subtree, const std::string& text) {
    if (!subtree) return nullptr;
    if (subtree->name.find(text) != std::string::npos) return subtree;
    for (Widget* child : subtree->children)
        if (Widget* found = find_widget_containing(child, text)) return found;
    return nullptr;
}

namespace {

void clear_awake_bits(Widget& widget) {
    widget.flags &= static_cast<std::uint16_t>(~(kWidgetAwake | kWidgetGoingToSleep));
    for (Widget* child : widget.children) clear_awake_bits(*child);
}

}  // namespace

// Runs after a screen has closed, to give focus to the one now on top. A focus remembered by that
// screen is preferred over a new search, so the player returns to the same widget. With no screen
// left the focus becomes null.
void GuiRuntime::focus_top_screen() {
    if (canvas.children.empty()) {
        canvas.focus = nullptr;
        return;
    }
    Widget& top = *canvas.children.back();
    canvas.focus = top.focus ? top.focus : first_focusable(top);
    if (canvas.focus) gain_focus(*canvas.focus);
}

void GuiRuntime::attach_screen(Widget* root, std::int16_t layer) {
    // The awake bit of the root serves as the sign that it is open, so opening it again does
    // nothing.
    if (!root || root->has(kWidgetAwake)) return;
    // Screens stay sorted by layer, and a new one goes above those of an equal layer. With layers
    // 0, 0 and 5 open, a screen of layer 2 is inserted at index 2, below the 5.
    auto place = canvas.children.begin();
    while (place != canvas.children.end() && (*place)->layer <= layer) ++place;
    // The position is kept as an index because the sound messages below run handlers before the
    // insertion, and an iterator would not survive a change to the list.
    const std::ptrdiff_t index = place - canvas.children.begin();
    if (root->has(kWidgetShown)) {
        // The new screen gets the first chance to handle its opening sound. If it declines, the
        // canvas plays entry 2 of the table for the current mode, with the screen as the sender.
        if (!send_message(&canvas, root, kMsgPlaySound, 2, 0))
            send_message(root, &canvas, kMsgPlaySound, 2, 0);
    }
    root->parent = &canvas;
    root->layer = layer;
    canvas.children.insert(canvas.children.begin() + index, root);
    // wake_widget returns at once for a widget whose awake bit is set, so bits left anywhere in
    // the subtree would keep those parts from waking.
    clear_awake_bits(*root);
    wake_by_type(*root);
    if (root->decorator && decorator_wake_hook) decorator_wake_hook(*root);
    send_message(&canvas, root, kMsgOpened, 0, 0);
    // A screen that went in below a higher layer takes neither the pad nor the focus. The test
    // comes after the opened message, whose handlers may have put something else on top.
    if (!canvas.children.empty() && canvas.children.back() == root) {
        host().pad_reset();
        if (canvas.focus) lose_focus(*canvas.focus);
        canvas.focus = root->focus ? root->focus : first_focusable(*root);
        if (canvas.focus) gain_focus(*canvas.focus);
    }
}

// The result says whether a background widget accepted its animation range, not whether the screen
// was opened. It is false in game, for a null root and for a screen without that widget.
bool GuiRuntime::activate_screen(Widget* root, std::int16_t layer) {
    attach_screen(root, layer);
    if (in_game || !root) return false;
    Widget* background = find_widget(root, "tempbackground");
    if (!background) return false;
    // The background starts at the shared clock's current frame, so its animation carries on from
    // one screen to the next. The range of 0 to 300 is the span at which update wraps that clock.
    send_message(&canvas, background, kMsgAnimationStart, gui_cvt_w_s(gui_clock, 0x004655bcu), 0);
    return send_message(&canvas, background, kMsgAnimationRange, 0, 300);
}

// Closes a screen without freeing it: the root stays in its list and can be attached again. A
// widget that is not a direct child of the canvas is left as it is.
void GuiRuntime::destroy_widget(Widget* widget) {
    if (!widget) return;
    // When a handler closes a screen during update_screens, this keeps that screen from being
    // updated later in the same pass.
    if (updating)
        update_snapshot.erase(std::remove(update_snapshot.begin(), update_snapshot.end(), widget),
                              update_snapshot.end());
    const auto found = std::find(canvas.children.begin(), canvas.children.end(), widget);
    if (found == canvas.children.end()) return;
    widget->parent = nullptr;
    if (canvas.children.back() == widget) host().pad_reset();
    if (widget->has(kWidgetAwake)) {
        sleep_by_type(*widget);
        if (widget->decorator && decorator_sleep_hook) decorator_sleep_hook(*widget);
    }
    // Sleep handlers may have changed the list, so the position found above is not used again.
    canvas.children.erase(std::find(canvas.children.begin(), canvas.children.end(), widget));
    // The screen is already detached when it hears of its closing. The default handler answers by
    // releasing it if its release-when-closed flag is set, so the root may be queued from here on.
    send_message(&canvas, widget, kMsgClosed, 0, 0);
    // record_focus_chain stores the focused widget in its screen, so equality means that the focus
    // lies in the closing one. The parent link is already cut, so the focus-lost notice goes no
    // higher than the screen itself. Clearing the memory makes a reopened screen search for its
    // first widget anew.
    if (canvas.focus && canvas.focus == widget->focus) lose_focus(*canvas.focus);
    widget->focus = nullptr;
    focus_top_screen();
}

// The old screen goes first, so its close and sleep handlers finish before those of the new one
// start. The new one is always placed on layer 0.
void GuiRuntime::switch_screen(Widget* old_root, Widget* new_root) {
    destroy_widget(old_root);
    activate_screen(new_root, 0);
}

void GuiRuntime::broadcast_to_screens(std::uint16_t id, std::int32_t p1, std::int32_t p2) {
    // The loop runs over a copy and checks each screen against the live list, since a handler may
    // close screens that are still to come. Screens opened meanwhile are not told, and an answer
    // of true does not stop the round.
    const std::vector<Widget*> screens = canvas.children;
    for (Widget* screen : screens) {
        if (std::find(canvas.children.begin(), canvas.children.end(), screen) ==
            canvas.children.end())
            continue;
        send_message(&canvas, screen, id, p1, p2);
    }
}

// --------------------------------------------------------------- messages

bool GuiRuntime::deliver(Widget* sender, Widget& receiver, std::uint16_t id, std::int32_t p1,
                         std::int32_t p2) {
    // A decorated widget goes through decorator_event first, which answers some ids itself and
    // passes the others on to dispatch_message. Sending straight to the dispatcher would miss
    // those answers.
    if (&receiver == &canvas) return canvas_event(sender, id, p1, p2);
    if (receiver.decorator) return decorator_event(receiver, sender, id, p1, p2);
    return dispatch_message(receiver, sender, id, p1, p2);
}

bool GuiRuntime::send_message(Widget* sender, Widget* receiver, std::uint16_t id, std::int32_t p1,
                              std::int32_t p2) {
    // The observer is given only the first parameter, so the second is left in a member before it
    // is called. Both steps come before the null test, so a message without a receiver is still
    // seen.
    last_message_param2 = p2;
    if (message_observer) message_observer(sender, receiver, id, p1);
    if (!receiver) return false;
    return deliver(sender, *receiver, id, p1, p2);
}

bool GuiRuntime::bubble_message(Widget& widget, std::uint16_t id, std::int32_t p1,
                                std::int32_t p2) {
    if (bubble_observer) bubble_observer(&widget, id, p1, p2);
    // The walk starts at the parent, so the widget never receives its own message, and it ends at
    // the first handler that returns true. A list's chosen cell reaches its page in this way.
    for (Widget* ancestor = widget.parent; ancestor; ancestor = ancestor->parent)
        if (deliver(&widget, *ancestor, id, p1, p2)) return true;
    return false;
}

// Works like bubble_message with zero parameters, but without telling the bubble observer.
bool GuiRuntime::notify_ancestors(Widget& widget, std::uint16_t id) {
    for (Widget* ancestor = widget.parent; ancestor; ancestor = ancestor->parent)
        if (deliver(&widget, *ancestor, id, 0, 0)) return true;
    return false;
}

bool GuiRuntime::broadcast_message(Widget& widget, std::uint16_t id, std::int32_t p1,
                                   std::int32_t p2) {
    // Each child is asked before its own descendants, and the first true ends the whole search.
    // The copy lets a handler change the child list during the loop.
    const std::vector<Widget*> children = widget.children;
    for (Widget* child : children) {
        last_message_param2 = p2;
        if (broadcast_observer) broadcast_observer(&widget, child, id, p1);
        if (deliver(&widget, *child, id, p1, p2)) return true;
        if (broadcast_message(*child, id, p1, p2)) return true;
    }
    return false;
}

// The widget is told of its own move so that a decorator can follow. The rectangle keeps the exact
// floats, while the message carries them converted to integers.
void GuiRuntime::move_widget(Widget& widget, float x, float y) {
    widget.rect[0] = x;
    widget.rect[1] = y;
    deliver(&widget, widget, kMsgMoved, gui_cvt_w_s(x, 0x0041ebbcu), gui_cvt_w_s(y, 0x0041ebc8u));
}

void GuiRuntime::commit_text(Widget& widget) {
    if (widget.layout) {
        host().filter_text(widget.text);
        widget.layout->text = widget.text;
    }
    // The ancestors hear of the text before the mask and the cursor are brought up to date, so a
    // handler that rewrites it is taken into account by the length read below.
    bubble_message(widget, kMsgTextCommitted, 0, 0);
    if (widget.type == 5) {
        if (widget.masked) text_edit_mask(widget, widget.text.size());
        const auto length = static_cast<std::int32_t>(widget.text.size());
        // -1 asks for the end of the text, and a cursor past the end is pulled back: with five
        // characters both -1 and 9 become 5. Other negative values become 0.
        if (widget.cursor == -1 || widget.cursor > length) widget.cursor = length;
        if (widget.cursor < 0) widget.cursor = 0;
    }
}

// Answers a few ids for a decorated widget in place of its type's handler. Several of them accept
// certain argument values only and throw on others, so a new caller has to keep to the values
// tested here.
bool GuiRuntime::decorator_event(Widget& receiver, Widget* sender, std::uint16_t id,
                                 std::int32_t p1, std::int32_t p2) {
    GuiInterfaceDecorator& decorator = *receiver.decorator;
    const auto address = static_cast<std::uint32_t>(p1);
    switch (id) {
        // The argument selects a clip name, and the answer tells whether the decorator has such a
        // clip, with found_key pointing to it. Zero rewinds the clip position instead and reports
        // false.
        case 4: {
            const char* clip_name = nullptr;
            if (address == 0x004c01d0u)
                clip_name = "onActivate";
            else if (address == 0x004c01e0u)
                clip_name = "onDeactivate";
            else if (address == 0x004bffa8u)
                clip_name = "onWake";
            else if (address == 0) {
                decorator.clip_position = 0;
                return false;
            } else {
                throw_gui_runtime_unhosted(
                    0x00417520u, "decorator event 4 with the name at " + std::to_string(address));
            }
            // Clearing the result first keeps a failed search from leaving the clip of an earlier
            // event behind.
            found_key = nullptr;
            for (const GuiDecoratorClip& clip : decorator.clips) {
                if (clip.name == clip_name) {
                    found_key = &clip;
                    break;
                }
            }
            return found_key != nullptr;
        }
        case 5:
            return true;
        case 6:
            return false;
        case 7:
            if (address == 0) return true;
            if (address == 0x7fff0000u) return flush_denormal(decorator_clock) == 0.0f;
            throw_gui_runtime_unhosted(0x00417480u,
                                       "decorator event 7 with an argument other than 00415b60's");
        case 8:
            if (address == 0) return true;
            throw_gui_runtime_unhosted(0x004174f0u, "decorator event 8 output pointer");
        case 9:
            if (address == 0x7ffe0000u) {
                if (query_hook) {
                    // If there is no hook or it has no value, decorator_frame keeps its earlier
                    // value, and the event still counts as handled.
                    if (const std::optional<float> frame = query_hook(receiver))
                        decorator_frame = *frame;
                }
                return true;
            }
            if (address == 0) return true;
            throw_gui_runtime_unhosted(0x004174c8u, "decorator event 9 output pointer");
        case kMsgSleepQuery:
            // Without a hook a decorator counts as settled at once. The default handler, which
            // clears the awake bit, is not reached on this path; sleep_widget and update_children
            // clear it themselves.
            return decorator_settled_hook ? decorator_settled_hook(receiver) : true;
        case kMsgMoved:
            // Moves the transform from the rectangle's corner to its middle: x = 100 with a
            // rect[2] of 40 gives 120, and y = -50 with a rect[3] of 20 gives -60.
            decorator.transform[3][0] = static_cast<float>(p1) + receiver.rect[2] / 2.0f;
            decorator.transform[3][2] = static_cast<float>(p2) - receiver.rect[3] / 2.0f;
            ++decorator_changes;
            return true;
        default:
            return dispatch_message(receiver, sender, id, p1, p2);
    }
}

// The last stop for messages that bubble up unhandled. Sounds are played in both modes from
// different tables; popup answers are handled in game and string popups in the front end.
bool GuiRuntime::canvas_event(Widget* sender, std::uint16_t id, std::int32_t p1, std::int32_t p2) {
    // An index outside 0 to 9 is not treated as a sound at all and goes on to the default handler,
    // so the tables are never read out of range.
    const bool sound = (id == kMsgPlaySound || id == kMsgStopSound) && p1 >= 0 && p1 < 10;
    if (in_game) {
        if (id == kMsgPopupAnswered) {
            if (p1 == 1639) {
                const bool quit = host().network_quit_answer(sender, kMsgPopupAnswered, nullptr);
                host().mission_end_request(quit ? 2 : 3);
                return true;
            }
            if (p1 == 1640) {
                host().mission_end_request(3);
                return true;
            }
            // Other popup answers are reported as unhandled here without trying the default
            // handler.
            return false;
        }
        if (sound) {
            host().play_widget_sound(static_cast<std::int32_t>(kInGameGuiSounds[p1]), sender,
                                     id == kMsgStopSound);
            return true;
        }
    } else {
        if (id == kMsgStringPopup) {
            // The open screens get the popup first. Only if none handles it does the request
            // become a flow request, with the old one saved before it is overwritten.
            if (broadcast_message(canvas, kMsgStringPopup, p1, p2)) return true;
            if (p1 == 0)
                throw_gui_runtime_unhosted(0x00465678u, "string popup of canvas event 0x1e");
            previous_flow_request = flow_request;
            flow_request = 3;
            return true;
        }
        if (sound) {
            host().play_widget_sound(static_cast<std::int32_t>(kFrontendGuiSounds[p1]), sender,
                                     id == kMsgStopSound);
            return true;
        }
    }
    return default_widget_message(canvas, sender, id);
}

// Gives the answers that a type without its own handling needs: it agrees to sleep at once, and
// releases itself on closing if flagged to. The false for other ids matters, because it lets a
// bubbling message carry on to the next ancestor.
bool GuiRuntime::default_widget_message(Widget& receiver, Widget*, std::uint16_t id) {
    if (id == kMsgSleepQuery) {
        receiver.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
        return true;
    }
    if (id == kMsgClosed) {
        if (!receiver.has(kWidgetReleaseWhenClosed)) return false;
        release_screen(&receiver);
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ focus

void GuiRuntime::record_focus_chain(Widget& widget) {
    // A handler run by gain_focus may have moved the focus elsewhere, and the older widget must
    // then not be recorded. Otherwise every ancestor below the canvas remembers it, which
    // destroy_widget and focus_top_screen rely on.
    if (canvas.focus != &widget || &widget == &canvas) return;
    for (Widget* w = &widget; w && w != &canvas; w = w->parent) w->focus = &widget;
}

void GuiRuntime::set_focus(Widget* widget) {
    if (canvas.focus == widget) return;
    if (canvas.focus) lose_focus(*canvas.focus);
    // The new focus is in place before gain_focus runs, so handlers that look at the canvas see
    // the widget they are told about.
    canvas.focus = widget;
    if (!widget) return;
    gain_focus(*widget);
    record_focus_chain(*widget);
}

void GuiRuntime::gain_focus(Widget& widget) {
    notify_ancestors(widget, kMsgFocusGained);
    if (widget.type == 15 && widget.data.slider) {
        // The slider's axis is 0 while it has the focus and 1 while it has not; slider_update
        // follows so that the change takes effect.
        widget.data.slider->axis = 0;
        slider_update(widget);
    }
    if (is_list_class(widget.type) && widget.data.text_list) {
        const GuiTextListWidgetData& list = *widget.data.text_list;
        // The ancestors learn which cell is selected as soon as the list gains focus, not just
        // when the selection moves. The column goes first and the row second, the order that
        // receivers such as the radio log expect.
        bubble_message(widget, kMsgCellEntered, static_cast<std::int32_t>(list.selected_column),
                       static_cast<std::int32_t>(list.selected_row));
    } else if (widget.type == 54 && widget.data.text_list) {
        const GuiTextListWidgetData& list = *widget.data.text_list;
        // Type 54 calls a registered function in place of bubbling, and a missing table or entry
        // is an error.
        if (!frontend()) FrontendScreenHandlers::throw_unregistered("mission_list_select");
        FrontendScreenHandlers::require(frontend()->mission_list_select, "mission_list_select")(
            *this, widget, static_cast<std::int32_t>(list.selected_column),
            static_cast<std::int32_t>(list.selected_row));
    }
}

void GuiRuntime::lose_focus(Widget& widget) {
    notify_ancestors(widget, kMsgFocusLost);
    if (widget.type == 15 && widget.data.slider) {
        widget.data.slider->axis = 1;
        slider_update(widget);
    }
    // Type 54 needs no special path here: it bubbles the cell that is being left like the other
    // lists.
    if ((is_list_class(widget.type) || widget.type == 54) && widget.data.text_list) {
        const GuiTextListWidgetData& list = *widget.data.text_list;
        bubble_message(widget, kMsgCellLeft, static_cast<std::int32_t>(list.selected_column),
                       static_cast<std::int32_t>(list.selected_row));
    }
}

// A hidden or disabled child is skipped together with all that lies below it. Children are
// preferred over the widget itself, and each container on the way back remembers the answer as its
// focus.
Widget* GuiRuntime::generic_first_focusable(Widget& root) {
    for (Widget* child : root.children) {
        if (!child->has(kWidgetShown) || !child->has(kWidgetEnabled)) continue;
        if (Widget* found = first_focusable(*child)) {
            root.focus = found;
            return found;
        }
    }
    return root.can_take_focus() ? &root : nullptr;
}

Widget* GuiRuntime::first_focusable(Widget& root) {
    switch (root.type) {
        case 11:
            if (GuiCommandCenterData* centre = root.data.command_center.get()) {
                const std::uint8_t g = centre->group;
                if (g < centre->groups.size()) {
                    Widget* remembered = centre->group_focus[g];
                    Widget* group = centre->groups[g];
                    // The remembered widget is used when a restore was asked for or when the focus
                    // lies outside this group. While the focus is already in the group the
                    // ordinary search runs. The parent test rejects a memory that no longer
                    // belongs to the group.
                    const bool elsewhere = canvas.focus && canvas.focus->parent != group;
                    if (remembered && remembered->parent == group &&
                        (centre->restore_focus || elsewhere)) {
                        centre->restore_focus = false;
                        return remembered;
                    }
                }
            }
            break;
        case 13:
            if (root.data.start_menu && root.value != -1) {
                const std::int32_t entry = root.value;
                // The requested entry is good for one search: it is reset before its range is
                // tested, so a wrong index is not tried again the next time.
                root.value = -1;
                // An entry index the menu never had falls back to the
                // ordinary search rather than reading past the table.
                if (entry >= 0 &&
                    entry < static_cast<std::int32_t>(root.data.start_menu->entries.size()))
                    return root.data.start_menu->entries[static_cast<std::size_t>(entry)];
            }
            break;
        case 37: {
            Widget* found = generic_first_focusable(root);
            if (!found)
                throw_gui_runtime_unhosted(0x0046395cu,
                                           "GuiEndGameStatistics first with no focusable widget");
            // The page takes the focus itself, and the child that the search found is hidden. A
            // second call would therefore skip that child and hide the next one that can be
            // focused.
            if (found != &root) found->flags &= static_cast<std::uint16_t>(~kWidgetShown);
            return &root;
        }
        // Type 45 has no fallback to the ordinary search: without a registered function it throws.
        case 45:
            if (frontend() && frontend()->ratings_first_focusable)
                return frontend()->ratings_first_focusable(*this, root);
            FrontendScreenHandlers::throw_unregistered("ratings_first_focusable");
        default:
            break;
    }
    return generic_first_focusable(root);
}

// Mirrors generic_first_focusable from the last child backwards, but makes no exceptions by type.
// The children are again tried before the widget itself.
Widget* GuiRuntime::last_focusable(Widget& root) {
    for (auto it = root.children.rbegin(); it != root.children.rend(); ++it) {
        Widget* child = *it;
        if (!child->has(kWidgetShown) || !child->has(kWidgetEnabled)) continue;
        if (Widget* found = last_focusable(*child)) {
            root.focus = found;
            return found;
        }
    }
    return root.can_take_focus() ? &root : nullptr;
}

// The walk has two phases: it looks for the current widget, sets the marker there, and then takes
// the next widget that can be focused. With A, B and C in a row and B current, A is passed, B sets
// the marker and C is returned. Once the marker is set, a container is tested before its children,
// and the current widget's own children are not entered.
Widget* GuiRuntime::next_in(Widget& container, Widget* current) {
    if (next_marker && container.can_take_focus()) return &container;
    if (&container == current) {
        next_marker = &container;
        return nullptr;
    }
    Widget* answer = nullptr;
    for (Widget* child : container.children) {
        if (!child->has(kWidgetShown) || !child->has(kWidgetEnabled)) continue;
        if ((answer = next_in(*child, current))) break;
    }
    // Each container searched through has its remembered focus overwritten, with null too when
    // nothing was found below it. Callers have to record the final focus again afterwards.
    container.focus = answer;
    return answer;
}

// The same two phases as next_in with the children in reverse order. A container is still tested
// before its children here, so this is not an exact reversal of the forward walk.
Widget* GuiRuntime::previous_in(Widget& container, Widget* current) {
    if (previous_marker && container.can_take_focus()) return &container;
    if (&container == current) {
        previous_marker = &container;
        return nullptr;
    }
    Widget* answer = nullptr;
    for (auto it = container.children.rbegin(); it != container.children.rend(); ++it) {
        Widget* child = *it;
        if (!child->has(kWidgetShown) || !child->has(kWidgetEnabled)) continue;
        if ((answer = previous_in(*child, current))) break;
    }
    container.focus = answer;
    return answer;
}

// restart clears the marker and also allows wrapping: with A, B and C and C current, the search
// runs out and goes back to A. Without it a marker set by an earlier call stays in force, and
// running out gives null.
Widget* GuiRuntime::next_focusable(Widget& container, Widget* current, bool restart) {
    if (restart) next_marker = nullptr;
    Widget* answer = next_in(container, current);
    if (!answer && restart) {
        container.focus = first_focusable(container);
        answer = container.focus;
    }
    return answer;
}

// Wraps the other way: from the first widget the search runs out and restarts at the container's
// last focusable one.
Widget* GuiRuntime::previous_focusable(Widget& container, Widget* current, bool restart) {
    if (restart) previous_marker = nullptr;
    Widget* answer = previous_in(container, current);
    if (!answer && restart) {
        container.focus = last_focusable(container);
        answer = container.focus;
    }
    return answer;
}

// -------------------------------------------------------------- lifecycle

void GuiRuntime::activate_child(Widget& widget) {
    activate_by_type(widget);
    if (widget.decorator) {
        widget.decorator->element_id = host().interface_element(*widget.decorator);
        // Activation goes on only if the host answers -1 for the decorator; any other element id
        // is refused with an error.
        if (widget.decorator->element_id != -1)
            throw_gui_runtime_unhosted(0x00413370u,
                                       "interface element '" + widget.decorator->ie_name + "'");
    }
}

// Type handlers that replace the default activation, such as the radio log's, call this
// themselves, since it sets the flag that add_root and remove_root test and is what reaches the
// children.
void GuiRuntime::activate_widget(Widget& widget) {
    widget.flags |= kWidgetActivated;
    for (Widget* child : widget.children) activate_child(*child);
}

void GuiRuntime::wake_widget(Widget& widget) {
    // The bit is tested and set before the children are visited, so a second wake does not wake
    // the subtree again.
    if (widget.has(kWidgetAwake)) return;
    widget.flags |= kWidgetAwake;
    const std::vector<Widget*> children = widget.children;
    for (Widget* child : children) wake_child(*child);
}

void GuiRuntime::wake_child(Widget& widget) {
    wake_by_type(widget);
    if (widget.decorator && decorator_wake_hook) decorator_wake_hook(widget);
}

void GuiRuntime::sleep_child(Widget& widget) {
    sleep_by_type(widget);
    if (widget.decorator && decorator_sleep_hook) decorator_sleep_hook(widget);
}

// Sleeping can take several frames. A widget that answers the query with false keeps its awake bit
// and its going-to-sleep bit, and update_children and settle_sleep finish the job later. The
// children are put to sleep whatever the answer was.
void GuiRuntime::sleep_widget(Widget& widget) {
    if (!widget.has(kWidgetAwake)) return;
    widget.flags |= kWidgetGoingToSleep;
    if (deliver(&widget, widget, kMsgSleepQuery, 0, 0))
        widget.flags &= static_cast<std::uint16_t>(~kWidgetAwake);
    const std::vector<Widget*> children = widget.children;
    for (Widget* child : children) sleep_child(*child);
    settle_sleep(widget);
}

// A widget has settled once it is no longer awake and each child agrees to sleep. The first
// refusal leaves the bit set for another try on a later update. Success is reported to the parent,
// and the true result comes once per sleep because the bit is then cleared.
bool GuiRuntime::settle_sleep(Widget& widget) {
    if (!widget.has(kWidgetGoingToSleep) || widget.has(kWidgetAwake)) return false;
    for (Widget* child : widget.children)
        if (!deliver(&widget, *child, kMsgSleepQuery, 0, 0)) return false;
    widget.flags &= static_cast<std::uint16_t>(~kWidgetGoingToSleep);
    if (widget.parent) deliver(&widget, *widget.parent, kMsgSettled, 0, 0);
    return true;
}

bool GuiRuntime::update_children(Widget& widget, float frames) {
    const std::vector<Widget*> children = widget.children;
    for (Widget* child : children) {
        if (child->decorator && decorator_step_hook) decorator_step_hook(*child, frames);
        // The awake bit goes before the child's own update, so that the child can settle within
        // that same update. Without a decorator or a hook there is nothing to wait for.
        if (child->has(kWidgetAwake) && child->has(kWidgetGoingToSleep)) {
            const bool settled =
                !child->decorator || !decorator_settled_hook || decorator_settled_hook(*child);
            if (settled) child->flags &= static_cast<std::uint16_t>(~kWidgetAwake);
        }
        update_by_type(*child, frames);
    }
    // The widget is tried after its children, so a sleep that ends below can reach this level in
    // the same frame.
    return settle_sleep(widget);
}

void GuiRuntime::update(float seconds) {
    no_controller_popup();
    if (frame_hook) frame_hook();
    update_screens(seconds);
    if (!in_game) {
        gui_clock = gui_add(gui_clock, gui_mul(30.0f, seconds));
        // The clock runs at 30 frames a second and wraps after ten seconds: 299.75 plus 0.5 for a
        // sixtieth of a second gives 300.25, which becomes 0.25. It stands still in game.
        if (gui_clock > 300.0f) gui_clock = gui_sub(gui_clock, 300.0f);
    }
}

void GuiRuntime::update_screens(float seconds) {
    if (!canvas.has(kWidgetEnabled)) return;
    last_frame_time = seconds;
    // Handlers receive the time in frames of a thirtieth of a second, so a step of 1/60 second is
    // passed on as 0.5.
    const float frames = gui_mul(seconds, 30.0f);
    // Screens opened during the pass are not in the snapshot and get their first update next time;
    // destroy_widget takes closed ones out while updating is set.
    update_snapshot = canvas.children;
    updating = true;
    while (!update_snapshot.empty()) {
        Widget* screen = update_snapshot.front();
        const bool hidden = port_menu_open != 0 &&
                            std::find(port_menu_hidden.begin(), port_menu_hidden.end(), screen) !=
                                port_menu_hidden.end();
        if (screen->has(kWidgetEnabled) && !hidden) update_by_type(*screen, frames);
        // The screen may have closed itself during its update and left the snapshot already.
        // Erasing the front without this test would then skip the next screen.
        if (!update_snapshot.empty() && update_snapshot.front() == screen)
            update_snapshot.erase(update_snapshot.begin());
    }
    updating = false;
}

// ------------------------------------------------------------ dispatchers

bool GuiRuntime::dispatch_message(Widget& receiver, Widget* sender, std::uint16_t id,
                                  std::int32_t p1, std::int32_t p2) {
    // The canvas and the game root are recognised by address before any type is considered, so the
    // game root gets the chooser's handler whatever its type is.
    if (receiver.type == kCanvasType && &receiver == &canvas)
        return canvas_event(sender, id, p1, p2);
    if (&receiver == game_root) return chooser_message(sender, id, p1, p2);
    if (frontend_rows(receiver.type) & kRowMessage) {
        return registered(frontend(), receiver, &FrontendTypeHandlers::message, "message")(
            *this, receiver, sender, id, p1, p2);
    }
    switch (receiver.type) {
        case 2:
            return button_message(receiver, sender, id);
        case 7:
            return keyboard_message(receiver, sender, id, p1, p2);
        case kMessageBoxType:
            return message_box_message(receiver, sender, id);
        case 12:
        case 36:
            return objectives_message(receiver, sender, id, p1, p2);
        case 13:
            return start_menu_message(receiver, sender, id, p1, p2);
        case 14:
            return backdrop_message(receiver, sender, id, p1);
        case 16:
            return game_options_message(receiver, sender, id, p1, p2);
        case 42:
            return port_settings_message(receiver, sender, id);
        case 63:
            return port_menu_message(receiver, sender, id);
        case 30:
            return port_cheats_message(receiver, sender, id);
        case 34:
            return agent_save_message(receiver, sender, id, p1, p2);
        case 3:
            return title_message(receiver, sender, id, p1);
        case 9:
            return agent_load_message(receiver, sender, id, p1, p2);
        case 10:
            return online_select_message(receiver, sender, id);
        case 11:
            return command_center_message(receiver, sender, id, p1, p2);
        case 39:
            return save_widget_event(receiver, sender, id, p1, p2);
        case 20:
            return radio_log_message(receiver, sender, id, p1, p2);
        case 31:
            return equipment_modify_message(receiver, sender, id, p1, p2);
        case 62:
            return equipment_setup_message(receiver, sender, id, p1, p2);
        case 29:
            return scores_message(receiver, sender, id, p1, p2);
        case 37:
            return end_game_statistics_message(receiver, sender, id, p1, p2);
        default:
            return default_widget_message(receiver, sender, id);
    }
}

void GuiRuntime::activate_by_type(Widget& widget) {
    // The order of tests is the same in the dispatchers below: a registered front-end row wins
    // over the switch. Cases that return bypass activate_widget at the end, so their handlers have
    // to mark the widget and activate its children.
    if (frontend_rows(widget.type) & kRowActivate) {
        registered(frontend(), widget, &FrontendTypeHandlers::activate, "activate")(*this, widget);
        return;
    }
    switch (widget.type) {
        case kMessageBoxType:
            message_box_activate(widget);
            return;
        case 8:
            list_activate(widget);
            return;
        case 18:
        case 55:
            ml_text_activate(widget);
            return;
        case 24:
        case 41:
            text_array_activate(widget);
            return;
        case 7:
            keyboard_activate(widget);
            return;
        case 15:
            slider_activate(widget);
            return;
        case 17:
            scroll_bar_activate(widget);
            return;
        case 35:
            map_screen_activate(widget);
            return;
        case 10:
            online_select_activate(widget);
            return;
        case 11:
            command_center_activate(widget);
            return;
        case 19:
            briefing_pane_activate(widget);
            return;
        case 22:
            slide_show_activate(widget);
            return;
        case 12:
        case 36:
            objectives_activate(widget);
            return;
        case 13:
            start_menu_activate(widget);
            return;
        case 14:
            backdrop_activate(widget);
            return;
        case 16:
            game_options_activate(widget);
            return;
        case 30:
            cheats_activate(widget);
            return;
        case 42:
            settings_activate(widget);
            return;
        case 63:
            port_menu_activate(widget);
            return;
        case 20:
            radio_log_activate(widget);
            return;
        case 25:
            weapon_stats_activate(widget);
            return;
        case 26:
            weapon_display_activate(widget);
            return;
        case 27:
            equipment_pane_activate(widget);
            return;
        case 31:
            equipment_modify_activate(widget);
            return;
        case 62:
            equipment_setup_activate(widget);
            return;
        case 29:
        case 37:
            scores_activate(widget);
            return;
        case 38:
            end_game_awards_activate(widget);
            return;
        default:
            break;
    }
    activate_widget(widget);
    // This count is read after the children have been activated, and any nonzero value is stored
    // as 1.
    if (widget.type == 3) widget.screen_flag = host().demo_count_1302f0() != 0 ? 1 : 0;
}

void GuiRuntime::sleep_by_type(Widget& widget) {
    if (frontend_rows(widget.type) & kRowSleep) {
        registered(frontend(), widget, &FrontendTypeHandlers::sleep, "sleep")(*this, widget);
        return;
    }
    // Cases that return bypass the shared sleep_widget, so their handlers are responsible for the
    // sleep of the children, as radio_log_sleep shows. Type 23 leaves the switch and gets its
    // extra step after the shared one.
    switch (widget.type) {
        case 1:
        case 2:
        case 5:
            text_sleep(widget);
            return;
        case kMessageBoxType:
        case 7:
            closing_sound_sleep(widget);
            return;
        case 8:
        case 24:
        case 25:
        case 41:
            list_sleep(widget);
            return;
        case 13:
            start_menu_sleep(widget);
            return;
        case 14:
            backdrop_sleep(widget);
            return;
        case 20:
            radio_log_sleep(widget);
            return;
        case 21:
            subtitles_sleep(widget);
            return;
        case 22:
            slide_show_sleep(widget);
            return;
        case 35:
            map_screen_sleep(widget);
            return;
        case 11:
            command_center_sleep(widget);
            return;
        case 16:
            game_options_sleep(widget);
            return;
        default:
            break;
    }
    sleep_widget(widget);
    if (widget.type == 23) bitmap_sleep(widget);
}

void GuiRuntime::wake_by_type(Widget& widget) {
    if (frontend_rows(widget.type) & kRowWake) {
        registered(frontend(), widget, &FrontendTypeHandlers::wake, "wake")(*this, widget);
        return;
    }
    switch (widget.type) {
        case 1:
        case 2:
        case 5:
            wake_widget(widget);
            text_box_wake(widget);
            if (widget.type == 2 && widget.layout) widget.layout->option_a = 1;
            // The whole text is masked again on waking, as in commit_text, so the masked display
            // matches text that was changed while the widget slept.
            if (widget.type == 5 && widget.masked) text_edit_mask(widget, widget.text.size());
            return;
        case 7:
            keyboard_wake(widget);
            return;
        case kMessageBoxType:
            message_box_wake(widget);
            return;
        case 8:
            list_wake(widget);
            return;
        case 24:
        case 25:
        case 41:
            text_array_wake(widget);
            return;
        case 23:
            wake_widget(widget);
            bitmap_wake(widget);
            return;
        case 17:
            // A reopened screen shows its bars where their values left them.
            wake_widget(widget);
            scroll_bar_update(widget, kMsgAnimationStart);
            return;
        case 18:
        case 55:
            wake_widget(widget);
            if (widget.data.ml_text) ml_text_sync_scroll_bar(widget);
            return;
        case 13:
            start_menu_wake(widget);
            return;
        case 14:
            backdrop_wake(widget);
            return;
        case 42:
            port_settings_wake(widget);
            return;
        case 63:
            port_menu_wake(widget);
            return;
        case 35:
            map_screen_wake(widget);
            return;
        case 3:
            title_wake(widget);
            return;
        case 9:
            agent_load_wake(widget);
            return;
        case 10:
            online_select_wake(widget);
            return;
        case 39:
            auto_saver_wake(widget);
            return;
        case 11:
            command_center_wake(widget);
            return;
        case 19:
            briefing_pane_wake(widget);
            return;
        case 22:
            slide_show_wake(widget);
            return;
        case 12:
            // Types 12 and 36 share their message and activation handlers but part ways here, so a
            // change to the shared ones affects both.
            objectives_wake(widget);
            return;
        case 36:
            end_game_objectives_wake(widget);
            return;
        case 16:
            game_options_wake(widget);
            return;
        case 30:
            wake_widget(widget);
            cheats_refresh(widget);
            return;
        case 21:
            subtitle_wake(widget);
            return;
        case 27:
            wake_widget(widget);
            equipment_pane_wake_show(widget);
            return;
        case 62:
            equipment_setup_wake(widget);
            return;
        case 29:
            scores_wake(widget);
            return;
        case 37:
            end_game_statistics_wake(widget);
            return;
        case 38:
            end_game_awards_wake(widget);
            return;
        default:
            break;
    }
    wake_widget(widget);
}

void GuiRuntime::update_by_type(Widget& widget, float frames) {
    // The game root updates its children before its own work, and it is tested by address ahead of
    // the type table.
    if (&widget == game_root) {
        update_children(widget, frames);
        game_canvas_update(frames);
        return;
    }
    if (frontend_rows(widget.type) & kRowUpdate) {
        registered(frontend(), widget, &FrontendTypeHandlers::update, "update")(*this, widget,
                                                                                frames);
        return;
    }
    // A case that returns skips update_children below, so its handler has to update the children
    // and let the widget settle. Types 7 and 38 make that call here in plain sight.
    switch (widget.type) {
        case 5:
            caret_update(widget, frames);
            return;
        case 20:
            radio_log_update(widget, frames);
            return;
        case 21:
            subtitles_update(widget, frames);
            return;
        case 42:
            port_settings_update(widget, frames);
            return;
        case 7:
            update_children(widget, frames);
            keyboard_update(widget);
            return;
        case 26:
            weapon_spin(widget, frames);
            return;
        case 31:
            equipment_modify_tick(widget, frames);
            return;
        case 62:
            equipment_setup_update(widget, frames);
            return;
        case 3:
            title_update(widget, frames);
            return;
        case 9:
        case 34:
            agent_load_update(widget, frames);
            return;
        case 10:
            online_select_update(widget, frames);
            return;
        case 11:
            command_center_update(widget, frames);
            return;
        case 12:
        case 13:
            objectives_update(widget, frames);
            return;
        case 36:
            // The debrief voices advance before the page's own update; types 36, 37 and 38 share
            // this order.
            step_debrief_voices(widget, frames);
            objectives_update(widget, frames);
            return;
        case 16:
            game_options_update(widget, frames);
            return;
        case 29:
            scores_update(widget, frames);
            return;
        case 37:
            step_debrief_voices(widget, frames);
            scores_update(widget, frames);
            return;
        case 38:
            step_debrief_voices(widget, frames);
            update_children(widget, frames);
            return;
        default:
            break;
    }
    update_children(widget, frames);
}

bool GuiRuntime::input_by_type(Widget& widget, const GuiInputEvent& event) {
    if (&widget == game_root) return game_canvas_input(event);
    // The front-end row is looked up before the canvas here, unlike in dispatch_message. The
    // canvas still gets its input because its type has no row.
    if (frontend_rows(widget.type) & kRowInput)
        return registered(frontend(), widget, &FrontendTypeHandlers::input, "input")(*this, widget,
                                                                                     event);
    if (&widget == &canvas) return canvas_input(event);
    switch (widget.type) {
        case kMessageBoxType:
            return message_box_input(widget, event);
        case 8:
        case 24:
        case 41:
        // Types 54 and 59 have front-end rows for other dispatchers but not for input, so they are
        // handled here like the plain lists.
        case 54:
        case 59:
            return list_input(widget, event);
        case 2:
            return button_input(widget, event);
        case 5:
            return text_edit_input(widget, event);
        case 7:
            return keyboard_pad_input(widget, event);
        case 13:
            return start_menu_input(widget, event);
        case 15:
            return slider_input(widget, event);
        case 63:
            return port_menu_input(widget, event);
        case 19:
            return briefing_pane_input(widget, event);
        case 20:
        case 30:
            return page_back_input(widget, event);
        case 22:
            return slide_show_input(widget, event);
        case 25:
            return weapon_stats_input(widget, event);
        case 35:
            return map_screen_input(widget, event);
        case 27:
            return equipment_pane_input(widget, event);
        case 31:
            return equipment_modify_input(widget, event);
        case 62:
            return equipment_setup_input(widget, event);
        case 3:
            return title_input(widget, event);
        case 9:
        case 10:
            return agent_load_input(widget, event);
        case 11:
            return command_center_input(widget, event);
        case 12:
            return objectives_input(widget, event);
        case 36:
            return end_game_objectives_input(widget, event);
        case 16:
            return game_options_input(widget, event);
        case 42:
            return settings_input(widget, event);
        case 29:
            return scores_input(widget, event);
        case 37:
            return end_game_statistics_input(widget, event);
        case 38:
            return end_game_awards_input(widget, event);
        default:
            // False tells the caller that the event was not used; types without a case, such as 1
            // or 4 for a widget other than the canvas, end here.
            return false;
    }
}

// Moves the focus when up or down is pressed on the first port; releases, other buttons and other
// ports are left unhandled, as is a canvas without screens or focus.
bool GuiRuntime::canvas_input(const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    if (event.code != kPadUp && event.code != kPadDown) return false;
    if (canvas.children.empty() || !canvas.focus) return false;
    // The search is confined to the topmost screen, so the focus cannot wander into one lying
    // beneath it.
    Widget& top = *canvas.children.back();
    Widget* current = canvas.focus;
    // Passing true makes the search wrap: down on the last widget leads to the first, and up on
    // the first to the last.
    Widget* result = event.code == kPadUp ? previous_focusable(top, current, true)
                                          : next_focusable(top, current, true);
    // The select sound, index 0, bubbles from the old widget before the focus moves, so that
    // widget's ancestors can intercept it. It is skipped when the search comes back to the same
    // widget.
    if (result && result != current) bubble_message(*current, kMsgPlaySound, 0, 0);
    if (result != current) {
        if (canvas.focus) lose_focus(*canvas.focus);
        canvas.focus = result;
        if (result) {
            gain_focus(*result);
            // The search has overwritten the focus memories of the containers it went through, so
            // the chain is written again from the widget that finally has the focus.
            record_focus_chain(*result);
        }
    }
    // The press counts as used even when the focus could not move.
    return true;
}

}  // namespace tovik::gui
