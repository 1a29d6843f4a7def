// Text edit widgets and the on-screen keyboard: a grid of 57 key buttons
// whose labels follow the layout and the shift, caps-lock and alternate
// states, typing through the character-code map into the keyboard's edit
// box, with dead keys that compose an accent with the next key.

#include <algorithm>
#include <array>
#include <bit>

#include "gui_arith.h"
#include "gui_keyboard_layouts.h"
#include "gui_runtime.h"

namespace tovik::gui {

namespace {

constexpr std::uint8_t kTextEditType = 5;

// Layout entries store their key number in 8 bits, so 1002, 1004, 1032 and 1064 can never match
// one. Those keys work only through code that compares the key number directly.
constexpr std::int32_t kKeyEnter = 40;
constexpr std::int32_t kKeyEscape = 41;
constexpr std::int32_t kKeyBackspace = 42;
constexpr std::int32_t kKeyCapsLock = 57;
constexpr std::int32_t kKeyDelete = 76;
constexpr std::int32_t kKeyRight = 79;
constexpr std::int32_t kKeyLeft = 80;
constexpr std::int32_t kKeyLeftShift = 1002;
constexpr std::int32_t kKeyRightShift = 1032;
constexpr std::int32_t kKeyAlternate = 1004;
constexpr std::int32_t kKeyRightAlternate = 1064;

// The bits combine in modifier_flags, so shift with caps lock is 0x3. Toggling one bit with XOR
// leaves the other two as they were.
constexpr std::int32_t kShift = 0x1;
constexpr std::int32_t kCapsLock = 0x2;
constexpr std::int32_t kAlternates = 0x4;

constexpr std::size_t kRows = 5;
constexpr std::array<std::size_t, kRows> kRowLengths{14, 14, 13, 13, 3};
// Each start is the sum of the row lengths before it: 14 + 14 + 13 + 13 gives 54 for the bottom
// row, whose three keys end the numbering at 56. Lengths, starts, key numbers and both direction
// maps must change together.
constexpr std::array<std::size_t, kRows> kRowStarts{0, 14, 28, 41, 54};

// A number's position here becomes the key's index in the per-key lists of the keyboard data, so
// the order must follow the widget rows from left to right and top to bottom.
constexpr std::int32_t kKeyNumbers[57] = {
    53,   30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 45,  46,   42,  // row 0
    1004, 20, 26, 8,  21, 23, 28, 24, 12, 18, 19, 47,  48,   49,  // row 1
    57,   4,  22, 7,  9,  10, 11, 13, 14, 15, 51, 52,  40,        // row 2
    1002, 29, 27, 6,  25, 5,  17, 16, 54, 55, 56, 137, 1032,      // row 3
    44,   80, 79};                                                // row 4

// Column in the row above (up) or below (down), by the key's column.
constexpr std::array<std::array<std::int32_t, 14>, kRows> kUpMap{{
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11},
    {4, 7, 8},
}};
// The bottom row wraps to the top one, its three keys leading to columns 6, 8 and 9. Down and up
// are not exact inverses: column 5 of row 0 leads down to column 4 of row 1, and up from there is
// column 4 of row 0. The slots past a shorter row's length are zero filler that keyboard_activate
// does not read.
constexpr std::array<std::array<std::int32_t, 14>, kRows> kDownMap{{
    {0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 11},
    {0, 0, 0, 0, 0, 0, 0, 1, 2, 2, 2, 2, 2},
    {6, 8, 9},
}};

std::int32_t text_length(const Widget& widget) {
    return static_cast<std::int32_t>(widget.text.size());
}

// A cursor of -1 stands for the end of the text. It has to be resolved before the clamp, which
// would otherwise turn it into 0, the start.
void normalise_cursor(Widget& edit) {
    const std::int32_t length = text_length(edit);
    if (edit.cursor == -1) edit.cursor = length;
    edit.cursor = std::clamp(edit.cursor, 0, length);
}

// Gives the keyboard methods one checked way to the record, so a widget without one ends in the
// runtime's error call and not in a null dereference.
GuiKeyboardData& keyboard_of(Widget& keyboard) {
    if (!keyboard.data.keyboard) throw_gui_runtime_unhosted(0, "keyboard without its record");
    return *keyboard.data.keyboard;
}

// The code index an entry types under the modifier flags.
std::size_t state_index(const GuiLayoutEntry& entry, std::int32_t flags) {
    // The result is 0 for plain, 1 for shifted, 2 for alternate and 3 for both. Caps lock inverts
    // shift, but only on entries flagged for it: on a letter, caps with shift gives 1 ^ 1 = 0, the
    // small letter, while a digit key ignores caps and stays at 1.
    const std::size_t shift = (flags & kShift) ? 1 : 0;
    const bool caps = (flags & kCapsLock) != 0;
    // The alternate pair has its own caps bit, 0x02. The layout builder sets only 0x01 and the
    // dead-key bits, so with its tables shift alone chooses between codes 2 and 3.
    if (flags & kAlternates) return 2 + ((caps && (entry.flags & 0x02)) ? shift ^ 1 : shift);
    return (caps && (entry.flags & 0x01)) ? shift ^ 1 : shift;
}

// A slot of -1 would cast to a huge index and make at() throw std::out_of_range, so callers test
// for -1 first. The reference points into the static layout tables and stays valid after the call.
const GuiLayoutEntry& entry_of(const GuiKeyboardData& data, std::int32_t entry) {
    return keyboard_layout_table(static_cast<std::size_t>(data.layout_number))
        .entries.at(static_cast<std::size_t>(entry));
}

// Returns the first match in grid order, or null when the grid has no such key or was never
// filled. Callers must handle the null.
Widget* first_key_numbered(const GuiKeyboardData& data, std::int32_t number) {
    for (std::size_t i = 0; i < data.key_ids.size() && i < data.keys.size(); ++i)
        if (data.key_ids[i] == number) return data.keys[i];
    return nullptr;
}

}  // namespace

// -------------------------------------------------------------- text edit

bool GuiRuntime::text_edit_set_cursor(Widget& edit, std::int32_t position) {
    const std::int32_t length = text_length(edit);
    // Here -1 is a valid request for the end of the text, so it is tested before the negative
    // range and returns true.
    if (position == -1) {
        edit.cursor = length;
        return true;
    }
    // An out-of-range position still moves the cursor, to the nearer end, and false only reports
    // the adjustment. With three characters, position 4 leaves the cursor at 3.
    if (position > length) {
        edit.cursor = length;
        return false;
    }
    if (position < 0) {
        edit.cursor = 0;
        return false;
    }
    edit.cursor = position;
    return true;
}

// The cursor sits between characters. With "abc" and cursor 2, a forward delete removes 'c' and
// keeps the cursor at 2, while a backward one removes 'b' and moves it to 1. False means that
// nothing changed, and commit_text is then not called.
bool GuiRuntime::text_edit_delete(Widget& edit, bool forward) {
    normalise_cursor(edit);
    if (edit.text.empty()) return false;
    const auto at = static_cast<std::size_t>(edit.cursor);
    if (forward) {
        if (at == edit.text.size()) return false;
        edit.text.erase(at, 1);
    } else {
        if (at == 0) return false;
        edit.text.erase(at - 1, 1);
        --edit.cursor;
    }
    commit_text(edit);
    return true;
}

bool GuiRuntime::text_edit_insert(Widget& edit, const std::string& text) {
    const std::int32_t length = text_length(edit);
    // The new length must stay below a positive max_length: with a limit of 10, a text of 8 takes
    // one more character and a text of 9 takes none. Zero and negative limits switch the test off
    // here. The sum is made in 64 bits so that a long insertion cannot overflow it.
    if (edit.max_length > 0 &&
        static_cast<std::int64_t>(length) + static_cast<std::int64_t>(text.size()) >=
            edit.max_length)
        return false;
    // Unlike text_edit_delete, this does not resolve a cursor of -1 first, so the caller must
    // bring a cursor already within 0 and the text length.
    if (edit.cursor < 0 || edit.cursor > length)
        throw_gui_runtime_unhosted(0x003b52b0u, "substr out of range");
    edit.text.insert(static_cast<std::size_t>(edit.cursor), text);
    edit.cursor += static_cast<std::int32_t>(text.size());
    normalise_cursor(edit);
    commit_text(edit);
    return true;
}

// Kind 1 events carry pad buttons and kind 2 events carry key numbers. Only presses on port 0 are
// taken; releases and other ports return false. Cross and Enter do not touch the text but tell the
// ancestors that the box was pressed.
bool GuiRuntime::text_edit_input(Widget& edit, const GuiInputEvent& event) {
    if (event.kind == 1) {
        if (event.port != 0 || event.released != 0 || event.code != kPadCross) return false;
        notify_ancestors(edit, kMsgPressed);
        return true;
    }
    if (event.kind != 2 || event.port != 0 || event.released != 0) return false;
    switch (event.code) {
        case kKeyBackspace:
            text_edit_delete(edit, false);
            break;
        case kKeyDelete:
            text_edit_delete(edit, true);
            break;
        case kKeyEnter:
            notify_ancestors(edit, kMsgPressed);
            break;
        default:
            // Keys without a character, such as the arrows, are left unhandled. For this test -1
            // alone means no limit, whereas text_edit_insert treats every value up to 0 that way.
            if (event.character == 0) return false;
            if (edit.max_length != -1 && text_length(edit) >= edit.max_length) return false;
            text_edit_insert(edit, std::string(1, static_cast<char>(event.character)));
            break;
    }
    return true;
}

void GuiRuntime::text_edit_mask(Widget& edit, std::size_t count) {
    if (!edit.layout) return;
    std::string shown(count, '#');
    host().filter_text(shown);
    edit.layout->text = shown;
}

// --------------------------------------------------------------- keyboard

void GuiRuntime::keyboard_activate(Widget& keyboard) {
    activate_widget(keyboard);
    GuiKeyboardData& data = keyboard_of(keyboard);
    data.owner = nullptr;
    data.value = 0;
    Widget* grid = find_widget(&keyboard, "keys");
    // The lists are filled only from a grid of the expected shape. A row of the wrong length or a
    // child that is not of type 2 ends the walk, and the keys gathered before it stay in the
    // lists.
    if (grid && grid->children.size() == kRows) {
        bool complete = true;
        for (std::size_t r = 0; r < kRows && complete; ++r) {
            Widget* row = grid->children[r];
            if (row->children.size() != kRowLengths[r]) break;
            // Adding kRows before subtracting keeps the unsigned value from wrapping. Row 0 gives
            // (0 + 4) % 5 = 4, the bottom row, while a wrapped 0 - 1 would come out as row 0
            // again.
            const std::size_t above = (r + kRows - 1) % kRows;
            const std::size_t below = (r + 1) % kRows;
            for (std::size_t c = 0; c < kRowLengths[r]; ++c) {
                Widget* key = row->children[c];
                if (key->type != 2) {
                    complete = false;
                    break;
                }
                const auto start = static_cast<std::int32_t>(kRowStarts[r]);
                const auto last = static_cast<std::int32_t>(kRowLengths[r]) - 1;
                const auto column = static_cast<std::int32_t>(c);
                // All the lists grow by one entry per key, so one index serves them all. For row
                // 0, column 8, up is 54 + 1 = 55, the left cursor key in the bottom row.
                data.keys.push_back(key);
                data.up.push_back(static_cast<std::int32_t>(kRowStarts[above]) + kUpMap[r][c]);
                data.down.push_back(static_cast<std::int32_t>(kRowStarts[below]) + kDownMap[r][c]);
                // Left and right wrap within the row. In row 2, which starts at 28 and has 13
                // keys, left from column 0 gives 28 + 12 = 40, the Enter key.
                data.left.push_back(start + (column == 0 ? last : column - 1));
                data.right.push_back(start + (column == last ? 0 : column + 1));
                const std::int32_t number = start + column;
                // keyboard_message reads this value back from the sender to learn which key was
                // pressed. It matches the position in the lists only if they were empty when the
                // walk began.
                key->value = number;
                data.key_ids.push_back(kKeyNumbers[number]);
            }
        }
    }
    // This must follow the walk, because the layout slots are sized and matched from the keys and
    // key ids collected there.
    keyboard_set_layout(keyboard, keyboard_layout);
    Widget* edit = find_widget(&keyboard, "editbox2");
    data.edit_box = edit && edit->type == kTextEditType ? edit : nullptr;
    if (data.edit_box) {
        // With the focusable bit cleared the other flags stay as they are. The keyboard edits the
        // box itself through the text_edit methods, so the box needs no focus of its own to
        // receive text.
        data.edit_box->flags &= static_cast<std::uint16_t>(~kWidgetFocusable);
        data.edit_box->edit_byte = 1;
    }
    Widget* title = find_widget(&keyboard, "label_title");
    data.title = title && title->type == 1 ? title : nullptr;
}

// Binds each key to the entry of the new layout with the same key number, then redraws the labels
// with all modifiers off. A number of 6 or more goes to the runtime's error call before anything
// changes.
void GuiRuntime::keyboard_set_layout(Widget& keyboard, std::uint32_t layout) {
    if (layout >= kKeyboardLayouts)
        throw_gui_runtime_unhosted(0x0032d0d0u, "keyboard layout past the six of 0052af60");
    GuiKeyboardData& data = keyboard_of(keyboard);
    // The pending dead key points into the table of the previous layout, so it must not survive
    // the switch.
    data.dead_key = nullptr;
    data.layout_number = data.layout_again = static_cast<std::int32_t>(layout);
    // A slot of -1 marks a key that types nothing. The 57-key grid has eight of these: Backspace,
    // alternate, caps lock, Enter, both shifts and the two cursor keys.
    data.layout_slots.assign(data.keys.size(), -1);
    if (data.keys.size() != data.key_ids.size()) return;
    data.has_alternates = 0;
    const GuiKeyboardLayout& table = keyboard_layout_table(layout);
    for (std::size_t i = 0; i < data.keys.size(); ++i) {
        for (std::size_t e = 0; e < table.entries.size(); ++e) {
            if (table.entries[e].key == data.key_ids[i]) {
                data.layout_slots[i] = static_cast<std::int32_t>(e);
                break;
            }
        }
        data.keys[i]->text.clear();
        commit_text(*data.keys[i]);
    }
    // One code in the alternate pair is enough to enable the alternate key. The United States
    // table has none, so that key does nothing there.
    for (const GuiLayoutEntry& entry : table.entries)
        if (entry.codes[2] != kNoCode || entry.codes[3] != kNoCode) data.has_alternates = 1;
    keyboard_relabel(keyboard, 0);
}

void GuiRuntime::keyboard_relabel(Widget& keyboard, std::int32_t modifier_flags) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    // The flags must be stored before the loop, since keyboard_key_label reads them from the
    // record to choose each code.
    data.modifier_flags = modifier_flags;
    for (std::size_t i = 0; i < data.keys.size(); ++i) {
        if (i >= data.layout_slots.size())
            throw_gui_runtime_unhosted(0x0032b648u, "keyboard relabel past the layout index list");
        Widget& key = *data.keys[i];
        if (data.layout_slots[i] != -1) {
            const std::uint8_t label = keyboard_key_label(keyboard, data.layout_slots[i]);
            // 255 is the value for no character, so such a key gets an empty label.
            key.text = label == 255 ? std::string() : std::string(1, static_cast<char>(label));
            commit_text(key);
            send_message(&keyboard, &key, 5, 1, 0);
        }
        if (i >= data.key_ids.size())
            throw_gui_runtime_unhosted(0x0032b900u, "keyboard relabel past the key id list");
        if (data.key_ids[i] == kKeyAlternate) send_message(&keyboard, &key, 5, 1, 0);
    }
}

std::uint8_t GuiRuntime::keyboard_key_label(Widget& keyboard, std::int32_t entry) {
    const GuiKeyboardData& data = keyboard_of(keyboard);
    const GuiLayoutEntry& e = entry_of(data, entry);
    std::uint16_t code = e.codes[state_index(e, data.modifier_flags)];
    if (data.dead_key) {
        for (const auto& [base, composed] : data.dead_key->pairs) {
            if (base == code) {
                code = composed;
                break;
            }
        }
    }
    return char_map_lookup(char_map, code);
}

// Turns a key into the byte to insert and advances the dead-key state. 255 means there is nothing
// to insert, either because the key was dead or because no character resulted.
std::uint8_t GuiRuntime::keyboard_key_character(Widget& keyboard, std::int32_t entry) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    const GuiLayoutEntry& e = entry_of(data, entry);
    const std::size_t a = state_index(e, data.modifier_flags);
    const std::uint16_t code = e.codes[a];
    // Each of the four codes has its own dead bit, so index 2 tests 0x10. On the French key 31 the
    // alternate '~' is dead while its plain and shifted codes type normally.
    if (e.flags & (0x04 << a)) {
        data.dead_key = nullptr;
        // A new dead key replaces one already waiting. The pointer leads into the static layout
        // table, so it outlives this call.
        for (const GuiDeadKey& dead :
             keyboard_layout_table(static_cast<std::size_t>(data.layout_number)).dead_keys)
            if (dead.code == code) data.dead_key = &dead;
        return 255;
    }
    std::uint8_t character = 255;
    if (data.dead_key) {
        const auto& pairs = data.dead_key->pairs;
        const auto found = std::find_if(pairs.begin(), pairs.end(),
                                        [code](const auto& pair) { return pair.first == code; });
        // A key that the accent cannot combine with drops both: circumflex followed by 'x' types
        // nothing and clears the state. A space is among the pairs and gives the accent itself.
        if (found == pairs.end()) {
            data.dead_key = nullptr;
            return 255;
        }
        character = char_map_lookup(char_map, found->second);
    } else {
        character = char_map_lookup(char_map, code);
    }
    data.dead_key = nullptr;
    return character;
}

// Refuses a space while the box is empty, so that typed text cannot begin with one.
bool GuiRuntime::keyboard_space_allowed(Widget& keyboard, std::uint8_t character) {
    if (character != ' ') return true;
    const GuiKeyboardData& data = keyboard_of(keyboard);
    if (!data.edit_box)
        throw_gui_runtime_unhosted(0x0032af20u, "keyboard space without an edit box");
    return !data.edit_box->text.empty();
}

bool GuiRuntime::keyboard_message(Widget& keyboard, Widget* sender, std::uint16_t id,
                                  std::int32_t p1, std::int32_t) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    switch (id) {
        case 0x2000:
            keyboard_finish(keyboard, false);
            return true;
        case kMsgSleepQuery:
        case kMsgClosed:
            return default_widget_message(keyboard, sender, id);
        // Only sound 1 is reported as handled here; other sounds return false.
        case kMsgPlaySound:
            return p1 == 1;
        case kMsgPressed:
            break;
        default:
            return false;
    }
    // The sender's value is the key index set in keyboard_activate, and a missing sender counts as
    // -1, which is ignored.
    const std::int32_t index = sender ? sender->value : -1;
    if (index == -1) return false;
    if (index < 0 || static_cast<std::size_t>(index) >= data.key_ids.size())
        throw_gui_runtime_unhosted(0x0032c408u, "keyboard event from a key past the key id list");
    const auto i = static_cast<std::size_t>(index);
    // Remembered so that the labels are rebuilt only when this press starts, ends or replaces a
    // dead key.
    const GuiDeadKey* dead_before = data.dead_key;
    bool used = true;
    bool character_key = false;
    std::uint8_t character = 255;
    Widget* edit = data.edit_box;
    switch (data.key_ids[i]) {
        case kKeyEnter:
            keyboard_finish(keyboard, true);
            break;
        case kKeyBackspace:
            if (edit) text_edit_delete(*edit, false);
            data.dead_key = nullptr;
            break;
        case kKeyCapsLock:
            keyboard_relabel(keyboard, data.modifier_flags ^ kCapsLock);
            break;
        case kKeyRight:
            if (!edit)
                throw_gui_runtime_unhosted(0x0032c548u, "keyboard cursor key without an edit box");
            // One step past the end is safe to ask for, as text_edit_set_cursor holds the cursor
            // at the text length.
            text_edit_set_cursor(*edit, edit->cursor + 1);
            data.dead_key = nullptr;
            break;
        case kKeyLeft:
            if (!edit)
                throw_gui_runtime_unhosted(0x0032c560u, "keyboard cursor key without an edit box");
            // The test for 0 is needed because 0 - 1 is -1, which text_edit_set_cursor would take
            // as a jump to the end.
            if (edit->cursor != 0) text_edit_set_cursor(*edit, edit->cursor - 1);
            data.dead_key = nullptr;
            break;
        case kKeyLeftShift:
        case kKeyRightShift:
            // Shift from the grid is one-shot: the latch set here makes the next character release
            // it. Caps lock has no latch and holds until it is pressed again.
            if (data.modifier_flags & kShift) {
                keyboard_relabel(keyboard, data.modifier_flags & ~kShift);
                data.shift_latched = 0;
            } else {
                keyboard_relabel(keyboard, data.modifier_flags | kShift);
                data.shift_latched = 1;
            }
            break;
        case kKeyAlternate:
        case kKeyRightAlternate:
            if (data.has_alternates)
                keyboard_relabel(keyboard, data.modifier_flags ^ kAlternates);
            else
                used = false;
            break;
        default:
            if (i >= data.layout_slots.size())
                throw_gui_runtime_unhosted(0x0032c580u, "keyboard key past the layout index list");
            character_key = true;
            used = false;
            if (data.layout_slots[i] != -1)
                character = keyboard_key_character(keyboard, data.layout_slots[i]);
            break;
    }
    // This comes after the switch, when the dead-key state is final, and before the insertion,
    // which no longer depends on it.
    if (data.dead_key != dead_before) keyboard_relabel(keyboard, data.modifier_flags);
    if (character_key && edit && character != 255) {
        if (keyboard_space_allowed(keyboard, character) && text_length(*edit) < data.max_length) {
            text_edit_insert(*edit, std::string(1, static_cast<char>(character)));
            used = true;
        }
        if (data.shift_latched) keyboard_relabel(keyboard, data.modifier_flags ^ kShift);
        data.shift_latched = 0;
    }
    bubble_message(keyboard, kMsgPlaySound, used ? 1 : 4, 0);
    return true;
}

bool GuiRuntime::keyboard_pad_input(Widget& keyboard, const GuiInputEvent& event) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    // Triangle cancels and Square accepts from any key, without moving the focus.
    if (event.kind == 1 && event.port == 0 && event.released == 0) {
        if (event.code == kPadTriangle) {
            keyboard_finish(keyboard, false);
            return true;
        }
        if (event.code == kPadSquare) {
            keyboard_finish(keyboard, true);
            return true;
        }
    }
    std::int32_t target = -1;
    const std::vector<std::int32_t>* direction = nullptr;
    switch (event.code) {
        case kPadUp:
            direction = &data.up;
            break;
        case kPadRight:
            direction = &data.right;
            break;
        case kPadDown:
            direction = &data.down;
            break;
        case kPadLeft:
            direction = &data.left;
            break;
        default:
            break;
    }
    if (direction) {
        if (data.current_key < 0 || static_cast<std::size_t>(data.current_key) >= direction->size())
            throw_gui_runtime_unhosted(0x0032bb50u,
                                       "keyboard navigation from a key past the tables");
        target = (*direction)[static_cast<std::size_t>(data.current_key)];
        // Releasing a direction does not move the focus. It puts Cross back among the repeat
        // buttons, which a direction press takes out unless the event's source is 1.
        if (event.released == 1) {
            repeat_buttons |= kPadCross;
            target = -1;
        } else if (target != -1) {
            if (target < 0 || static_cast<std::size_t>(target) >= data.keys.size())
                throw_gui_runtime_unhosted(0x0032bbccu, "keyboard key index past the keys");
            data.current_key = target;
            send_message(data.keys[static_cast<std::size_t>(target)], &canvas, kMsgPlaySound, 6, 0);
            repeat_buttons &= ~static_cast<std::uint32_t>(kPadCross);
            if (event.source == 1) repeat_buttons |= kPadCross;
        }
    }
    if (event.kind == 2 && event.port == 0 && event.released == 0) {
        Widget* edit = data.edit_box;
        // Without an edit box the key press is still reported as handled, but has no effect.
        if (!edit) return true;
        const GuiDeadKey* dead_before = data.dead_key;
        switch (event.code) {
            case kKeyEnter:
                keyboard_finish(keyboard, true);
                break;
            case kKeyEscape:
                keyboard_finish(keyboard, false);
                break;
            case kKeyBackspace:
                text_edit_delete(*edit, false);
                data.dead_key = nullptr;
                break;
            case kKeyCapsLock:
                keyboard_relabel(keyboard, data.modifier_flags ^ kCapsLock);
                break;
            case kKeyDelete:
                text_edit_delete(*edit, true);
                data.dead_key = nullptr;
                break;
            case kKeyRight:
                text_edit_set_cursor(*edit, edit->cursor + 1);
                data.dead_key = nullptr;
                break;
            case kKeyLeft:
                if (edit->cursor != 0) text_edit_set_cursor(*edit, edit->cursor - 1);
                data.dead_key = nullptr;
                break;
            default: {
                bool typed = false;
                if (text_length(*edit) < data.max_length) {
                    // The event's key number is looked up among the grid's keys, so a physical key
                    // types what its on-screen counterpart would under the current layout and
                    // modifiers, and event.character is not used.
                    const auto found =
                        std::find(data.key_ids.begin(), data.key_ids.end(), event.code);
                    if (found != data.key_ids.end()) {
                        const auto i = static_cast<std::size_t>(found - data.key_ids.begin());
                        if (i >= data.layout_slots.size())
                            throw_gui_runtime_unhosted(0x0032be44u,
                                                       "keyboard key past the layout index list");
                        if (data.layout_slots[i] != -1) {
                            const std::uint8_t character =
                                keyboard_key_character(keyboard, data.layout_slots[i]);
                            if (character != 255 && keyboard_space_allowed(keyboard, character)) {
                                text_edit_insert(*edit,
                                                 std::string(1, static_cast<char>(character)));
                                typed = true;
                            }
                        }
                    }
                }
                if (!typed) send_message(&keyboard, &canvas, kMsgPlaySound, 4, 0);
                break;
            }
        }
        // Runs for keys typed on a physical keyboard as well, so the on-screen labels follow a
        // dead key started there.
        if (data.dead_key != dead_before) keyboard_relabel(keyboard, data.modifier_flags);
        return true;
    }
    if (target != -1) {
        keyboard_focus_key(keyboard, data.keys[static_cast<std::size_t>(target)]);
        return true;
    }
    return false;
}

void GuiRuntime::keyboard_focus_key(Widget& keyboard, Widget* key) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    if (key != canvas.focus) {
        if (canvas.focus) lose_focus(*canvas.focus);
        canvas.focus = key;
        // The shifts and caps lock skip gain_focus, since keyboard_update sets their look from
        // both focus and modifier state. The old key has already lost focus by then.
        const bool toggle = key == first_key_numbered(data, kKeyLeftShift) ||
                            key == first_key_numbered(data, kKeyRightShift) ||
                            key == first_key_numbered(data, kKeyCapsLock);
        if (key && !toggle) gain_focus(*key);
    }
    // Set even when the canvas focus was already on this key, so the two never disagree on return.
    keyboard.focus = key;
}

void GuiRuntime::keyboard_wake(Widget& keyboard) {
    wake_widget(keyboard);
    GuiKeyboardData& data = keyboard_of(keyboard);
    // Each wake begins on key 0, at the top left, with modifiers off. keyboard_activate must have
    // filled the keys before, or the check below stops the wake.
    data.current_key = 0;
    data.shift_latched = 0;
    keyboard_relabel(keyboard, 0);
    if (data.keys.empty()) throw_gui_runtime_unhosted(0x0032ca40u, "keyboard wake without keys");
    keyboard_focus_key(keyboard, data.keys[0]);
    repeat_buttons |= kPadCross;
    if (!data.edit_box)
        throw_gui_runtime_unhosted(0x0032cae8u, "keyboard wake without an edit box");
    // The scale field holds the bits of a float in an integer, so 0.2f is stored as 0x3E4CCCCD and
    // not converted to 0.
    if (data.edit_box->layout) data.edit_box->layout->scale = std::bit_cast<std::uint32_t>(0.2f);
}

void GuiRuntime::keyboard_update(Widget& keyboard) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    const std::pair<std::int32_t, std::int32_t> toggles[] = {{kKeyLeftShift, kShift},
                                                             {kKeyRightShift, kShift},
                                                             {kKeyCapsLock, kCapsLock},
                                                             {kKeyAlternate, kAlternates}};
    for (const auto& [number, flag] : toggles) {
        Widget* key = first_key_numbered(data, number);
        if (!key) continue;
        send_message(&keyboard, key, kMsgClipLookup, 0, 0);
        // Focus takes precedence over an active modifier, and that over the idle look. Both shift
        // keys test the same bit, so they show as active together.
        if (key == canvas.focus)
            send_message(&keyboard, key, 6, 0x4B8CB8, 0);
        else if (data.modifier_flags & flag)
            send_message(&keyboard, key, 12, 13, 0);
        else
            send_message(&keyboard, key, 6, 0x4B8CC8, 0);
    }
}

void GuiRuntime::keyboard_finish(Widget& keyboard, bool accept) {
    GuiKeyboardData& data = keyboard_of(keyboard);
    // The owner may have gone while the keyboard was open, so its pointer is only compared with
    // the canvas and the current roots, not followed, and is dropped if it matches neither.
    if (data.owner && data.owner != &canvas &&
        std::find(roots.begin(), roots.end(), data.owner) == roots.end())
        data.owner = nullptr;
    // The record and the widget are still used below, so destroy_widget must leave them readable
    // until this method returns.
    destroy_widget(&keyboard);
    if (!accept) {
        data.result = std::string();
        send_message(&keyboard, data.owner, kMsgPopupDeclined, data.value, 0);
        return;
    }
    std::string text = data.edit_box ? string_before_nul(data.edit_box->text) : std::string();
    // The cast matters where char is signed: an accented byte such as 0xE9 would be negative
    // there, count as 32 or less and be trimmed from the ends.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && blank(text.front())) text.erase(text.begin());
    while (!text.empty() && blank(text.back())) text.pop_back();
    // The result is stored before the message goes out so that the owner can read it while
    // handling the answer. Text made only of blanks is answered as an empty string and not
    // declined.
    data.result = text;
    send_message(&keyboard, data.owner, kMsgPopupAnswered, data.value, 0);
}

}  // namespace tovik::gui
