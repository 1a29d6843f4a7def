// Popups shown one at a time in the message box, the on-screen keyboard's
// opening, the decorator tick and the online screens' shared event filter.

#include <algorithm>

#include "gui_arith.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::int16_t kPopupLayer = 1000;
constexpr std::int16_t kKeyboardLayer = 100;
constexpr std::int32_t kPageOpenSound = 2;

void gui_popups_show(Widget* widget, bool shown) {
    set_widget_flag(widget, kWidgetShown, shown);
}

}  // namespace

// The pointer is compared with the owned widgets by address and is not itself read, so a stale
// pointer can be passed in. The canvas is tested apart, with its own flag.
bool GuiRuntime::widget_live(const Widget* widget) const {
    if (!widget) return false;
    if (widget == &canvas) return canvas_live;
    for (const auto& owned : widgets())
        if (owned.get() == widget) return owned->freed == 0;
    return false;
}

// Returns the popup's id, which close_popup takes, or -1 when there is no message box. The front
// of popup_queue is the popup on display, and message_box->value holds its id. The others wait in
// the queue until those ahead of them are closed.
std::int32_t GuiRuntime::open_popup(std::int32_t kind, const std::optional<std::string>& title,
                                    const std::optional<std::string>& message, Widget* owner,
                                    std::int32_t value) {
    if (!native_screens) return host().host_popup_open(kind, title, message, owner, value);
    if (!message_box) return -1;
    GuiPopupRecord record{next_popup_id++,      kind,  title.value_or(""),
                          message.value_or(""), owner, value};
    // Kind-1 popups (no controller) stay in front; a new popup of another
    // kind goes before the older ones.
    auto place = popup_queue.begin();
    while (place != popup_queue.end() && place->kind == 1) ++place;
    // This is worked out before the insert, which invalidates the iterators. With kinds 1 and 2
    // queued, a new kind 4 goes between them and stays out of sight until the kind-1 popup closes.
    // With just the kind 2 queued, it takes the front and is shown at once.
    const bool front = place == popup_queue.begin();
    popup_queue.insert(place, record);
    if (front) {
        message_box_fill(*message_box, record.kind, record.title, record.message, record.owner,
                         record.value);
        message_box->value = record.id;
        // A box already awake only gets new contents, and message_box_fill plays the opening sound
        // for it. A sleeping box is activated here and the sound is sent here, so it is played
        // once either way.
        if (!message_box->has(kWidgetAwake)) {
            activate_screen(message_box, kPopupLayer);
            send_message(message_box, &canvas, kMsgPlaySound, kPageOpenSound, 0);
        }
    }
    return record.id;
}

// An id of -1 closes the popup on display. True means that a queued popup was removed. With the
// host's own popups the answer is false even though the close was passed on, and callers that act
// on false must allow for that.
bool GuiRuntime::close_popup(std::int32_t id) {
    if (!native_screens) {
        host().host_popup_close(id);
        return false;
    }
    if (!message_box) return false;
    if (popup_queue.empty()) {
        destroy_widget(message_box);
        return false;
    }
    auto found = popup_queue.begin();
    if (id != -1)
        found = std::find_if(popup_queue.begin(), popup_queue.end(),
                             [&](const GuiPopupRecord& popup) { return popup.id == id; });
    if (found == popup_queue.end()) return false;
    // Removing a popup that was still waiting leaves the box as it is. Removing the front one
    // fills the box from the next in the queue, and the box is destroyed when none is left.
    const bool was_shown = found == popup_queue.begin();
    popup_queue.erase(found);
    if (popup_queue.empty()) {
        message_box->value = -1;
        destroy_widget(message_box);
    } else if (was_shown) {
        const GuiPopupRecord& next = popup_queue.front();
        message_box_fill(*message_box, next.kind, next.title, next.message, next.owner, next.value);
        message_box->value = next.id;
    }
    return true;
}

// The box holds several layouts, whose widgets are told apart by a digit at the end of their
// names: layout 1 uses "title1", "message1", "button11" and "button21". They are looked up once
// here, and message_box_fill works from the stored pointers.
void GuiRuntime::message_box_activate(Widget& box) {
    for (std::size_t k = 0; k < box.popup_layouts.size(); ++k) {
        MessageBoxLayout& layout = box.popup_layouts[k];
        const std::string digit = std::to_string(k);
        layout.frame = find_widget_containing(&box, "messagebox" + digit);
        layout.title = find_widget(&box, "title" + digit);
        Widget* message = find_widget(&box, "message" + digit);
        // Layout 2 takes its message from a widget of type 5, the text edit, and the others from
        // type 1. A widget of the wrong type counts as missing and is stored as null.
        const std::uint8_t message_type = k == 2 ? 5 : 1;
        layout.message = message && message->type == message_type ? message : nullptr;
        if (k == 1 && layout.message) {
            layout.message->alignment = 0;
            if (layout.message->layout) {
                layout.message->layout->align_right = 0;
                layout.message->layout->align_left = 1;
            }
        }
        Widget* button1 = find_widget(&box, "button1" + digit);
        Widget* button2 = find_widget(&box, "button2" + digit);
        layout.button1 = button1 && button1->type == 2 ? button1 : nullptr;
        layout.button2 = button2 && button2->type == 2 ? button2 : nullptr;
    }
    activate_widget(box);
}

void GuiRuntime::message_box_wake(Widget& box) {
    wake_widget(box);
    // A kind-5 popup starts on its second button, "No", so a hasty press does not confirm it. The
    // index is checked because the box can wake with no layout chosen.
    if (box.popup_kind == 5 && box.popup_index >= 0 && box.popup_index < 3)
        box.focus = box.popup_layouts[static_cast<std::size_t>(box.popup_index)].button2;
}

void GuiRuntime::message_box_fill(Widget& box, std::int32_t kind, const std::string& title,
                                  const std::string& message, Widget* owner, std::int32_t value) {
    box.popup_kind = kind;
    box.popup_owner = owner;
    box.popup_value = value;
    // Kind 6 takes layout 2, with or without a title. The rest take layout 1 when there is a title
    // and layout 0 when there is none, so a kind-4 question with an empty title appears in layout
    // 0.
    const std::size_t index = kind == 6 ? 2 : !title.empty() ? 1 : 0;
    box.popup_index = static_cast<std::int32_t>(index);
    for (std::size_t k = 0; k < box.popup_layouts.size(); ++k) {
        Widget* frame = box.popup_layouts[k].frame;
        if (!frame) continue;
        // The unused frames lose the enabled bit as well as the shown bit, so the buttons of a
        // hidden layout are cut off along with their frame.
        if (k == index)
            frame->flags |= kWidgetShown | kWidgetEnabled;
        else
            frame->flags &= static_cast<std::uint16_t>(~(kWidgetShown | kWidgetEnabled));
    }
    const MessageBoxLayout& layout = box.popup_layouts[index];
    // The buttons are set up only when the layout has both. With one missing, neither its
    // visibility nor its text is changed.
    if (layout.button1 && layout.button2) {
        const auto button_text = [&](Widget& button, const char* key) {
            set_text(button, host().GetString(key).value_or(""), false);
        };
        switch (kind) {
            case 0:
            case 1:
                gui_popups_show(layout.button1, false);
                gui_popups_show(layout.button2, false);
                break;
            case 2:
                gui_popups_show(layout.button1, true);
                button_text(*layout.button1, "MB_OK");
                gui_popups_show(layout.button2, false);
                break;
            case 4:
            case 5:
                gui_popups_show(layout.button1, true);
                button_text(*layout.button1, "MB_Yes");
                gui_popups_show(layout.button2, true);
                button_text(*layout.button2, "MB_No");
                break;
            // Kind 6, the text edit, lands here and gets "OK" and "Cancel", as does any kind
            // without a case of its own.
            default:
                gui_popups_show(layout.button1, true);
                button_text(*layout.button1, "MB_OK");
                gui_popups_show(layout.button2, true);
                button_text(*layout.button2, "MB_Cancel");
                break;
        }
    }
    if (layout.title) set_text(*layout.title, title, false);
    if (layout.message) set_text(*layout.message, message, false);
    // A sleeping box stops here: open_popup activates it and plays the sound, and message_box_wake
    // sets the kind-5 focus.
    if (!box.has(kWidgetAwake)) return;
    Widget* target = kind == 5 ? layout.button2 : first_focusable(box);
    if (target) set_focus(target);
    send_message(&box, &canvas, kMsgPlaySound, kPageOpenSound, 0);
}

namespace {

// The answer a sender gives for the popup shown: 26 for the first button
// (and the text edit of layout 2), 27 for the second, none for others.
std::optional<std::uint16_t> answer_of(const Widget& box, const Widget* sender) {
    // popup_index must already have been set by message_box_fill, as it is used here as an index
    // without a check.
    const MessageBoxLayout& layout = box.popup_layouts[static_cast<std::size_t>(box.popup_index)];
    if (sender && sender == layout.button1) return kMsgPopupAnswered;
    if (sender && box.popup_kind == 6 && sender == layout.message) return kMsgPopupAnswered;
    if (sender && sender == layout.button2) return kMsgPopupDeclined;
    return std::nullopt;
}

}  // namespace

bool GuiRuntime::message_box_message(Widget& box, Widget* sender, std::uint16_t id) {
    if (id == kMsgPressed) {
        // The id is kept because the owner's handler may close this popup or open another while
        // the answer is being sent. close_popup then removes the popup that was answered, even if
        // a newer one has taken the front.
        const std::int32_t shown = box.value;
        // The owner may have been destroyed while the popup was waiting, so it is looked up among
        // the live widgets before a message goes to it.
        if (box.popup_owner != &canvas && !widget_live(box.popup_owner)) box.popup_owner = nullptr;
        if (const std::optional<std::uint16_t> answer = answer_of(box, sender))
            send_message(&box, box.popup_owner, *answer, box.popup_value, 0);
        // When nothing was removed from the queue and the box still shows the same id, no other
        // popup has replaced it, so the box is shut here directly.
        if (!close_popup(shown) && shown == box.value) {
            box.value = -1;
            destroy_widget(&box);
        }
        return true;
    }
    return default_widget_message(box, sender, id);
}

bool GuiRuntime::message_box_input(Widget& box, const GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0 || event.code != kPadTriangle)
        return false;
    // Kinds 0 and 1 have no buttons, so Triangle cannot dismiss them, but it is swallowed to keep
    // it from reaching other widgets.
    if (box.popup_kind == 0 || box.popup_kind == 1) return true;
    const std::int32_t shown = box.value;
    if (box.popup_owner != &canvas && !widget_live(box.popup_owner)) box.popup_owner = nullptr;
    // A kind-2 popup has "OK" as its one button, so Triangle counts as that answer. For the
    // remaining kinds it means the second button.
    const std::uint16_t answer = box.popup_kind == 2 ? kMsgPopupAnswered : kMsgPopupDeclined;
    send_message(&box, box.popup_owner, answer, box.popup_value, 0);
    if (!close_popup(shown) && shown == box.value) {
        box.value = -1;
        destroy_widget(&box);
    }
    return true;
}

bool GuiRuntime::open_keyboard(Widget& keyboard, const std::optional<std::string>& title,
                               const std::optional<std::string>& text, Widget* owner,
                               std::int32_t max_length, std::int32_t value, std::uint8_t flag) {
    GuiKeyboardData* data = keyboard.data.keyboard.get();
    if (!data) return false;  // not a keyboard
    if (data->title) set_text(*data->title, title.value_or(""), false);
    if (data->edit_box) {
        set_text(*data->edit_box, text.value_or(""), false);
        // The caret goes to the end of the text as the edit box now holds it, which need not have
        // the length of the text passed in.
        data->edit_box->cursor = static_cast<std::int32_t>(data->edit_box->text.size());
    }
    data->owner = owner;
    data->max_length = max_length;
    data->value = value;
    data->open_flag = flag;
    // The owner, the length limit and the value are stored before the activation, so they are
    // ready when the keyboard wakes.
    return activate_screen(&keyboard, kKeyboardLayer);
}

void GuiRuntime::decorator_tick(float seconds) {
    if (!canvas.has(kWidgetEnabled)) return;
    // The clock is replaced on each tick and not added to. It holds the step in thirtieths of a
    // second, so a tick of 1/60 s gives 0.5.
    decorator_clock = gui_mul(seconds, 30.0f);
    broadcast_message(canvas, 7, static_cast<std::int32_t>(0x7FFF0000), 0);
}

// Events with p1 of 19 are swallowed, and the rest are handled as save_widget_event does. The
// check for id 0x2000 comes first, so that id throws whatever p1 is.
bool GuiRuntime::net_screen_event(Widget& widget, Widget* sender, std::uint16_t id, std::int32_t p1,
                                  std::int32_t p2) {
    if (id == 0x2000) throw_gui_runtime_unhosted(0x0033d0c0u, "net screen event 0x2000");
    if (p1 == 19) return true;
    return save_widget_event(widget, sender, id, p1, p2);
}

}  // namespace tovik::gui
