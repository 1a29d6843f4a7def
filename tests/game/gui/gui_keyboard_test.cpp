/*
 * These tests drive the on-screen keyboard, the text edit box under it and the character-code map
 * through a GuiRuntime built on a recording host. The keyboard fixture loads a character map and
 * the keyboard screen, then feeds pad frames, so a tap travels through focus, key and modifier
 * handling into the edit box. Observers on the runtime collect the sounds and popup answers that
 * come out. The remaining tests call the edit and map functions directly, checking return values,
 * resulting state and the exact text of raised errors.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_char_map.h"
#include "gui_frame_driver.h"
#include "gui_keyboard_layouts.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::test {
// Without extern, each const here would define an empty vector private to this translation unit
// instead of naming the shared data.
extern const std::vector<std::uint8_t> kCharMapThree;
extern const std::vector<std::uint8_t> kCharMapVersion2;
extern const std::vector<std::uint8_t> kCharMapCount223;
extern const std::vector<std::uint8_t> kCharMapPrefixAlone;
extern const std::vector<std::uint8_t> kCharMapNineDigits;
extern const std::vector<std::uint8_t> kCharMapTooFewLines;
extern const std::vector<std::uint8_t> kCharMapFirstNotSpace;
extern const std::vector<std::uint8_t> kCharMapFivePages;
extern const std::vector<std::uint8_t> kCharMapCodeTooLarge;
extern const std::vector<std::uint8_t> kCharMapExact2048;
extern const std::vector<std::uint8_t> kCharMapExact2047;
}  // namespace tovik::test

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::GuiFrameDriver;
using tovik::test::keyboard_file;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// A map whose codes 0x20 to 0x7E draw as themselves.
std::vector<std::uint8_t> ascii_map() {
    // The count has to agree with the lines that follow: 0x20 to 0x7E is 95 codes. The first code
    // has to be the space, as the refused files further down show.
    std::string text = "[CHARACTER_CODE_MAP VERSION(1) CHAR_COUNT(95)]\n";
    const char* hex = "0123456789ABCDEF";
    // A character is 32 plus the line's position, so an unbroken run from 0x20 maps to itself. For
    // 0x41 the digits are 65 / 16 = 4 and 65 % 16 = 1, on the line at position 33, giving 32 + 33
    // = 65.
    for (int c = 0x20; c < 0x7F; ++c) text += std::string("0x") + hex[c / 16] + hex[c % 16] + "\n";
    return {text.begin(), text.end()};
}

// Key indexes in the grid.
constexpr int kKeyOne = 1, kKeyQ = 15, kKeyAlt = 14, kKeyCaps = 28, kKeyA = 29, kKeyShift = 41,
              kKeySpace = 54;

// Declaration order matters: the runtime is built on the host and the driver on the runtime, so
// each must exist before the next. Every test gets a freshly loaded keyboard, which stays closed
// until open() is called.
struct KeyboardTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    GuiFrameDriver driver{runtime};
    Widget* keyboard = nullptr;
    std::vector<std::string> answers;
    std::vector<std::int32_t> sounds;
    std::uint32_t now = 1000;

    void SetUp() override {
        host.on_play_widget_sound = [](auto...) { return true; };
        host.on_pad_reset = [] {};
        // The same bytes are served with and without the extension, so the screen is found under
        // either name.
        host.files["KEYBOARD"] = host.files["KEYBOARD.GUI"] = gui_bytes(keyboard_file());
        runtime.native_screens = true;
        const std::vector<std::uint8_t> map = ascii_map();
        // The caller stores the load result in the flag. While it is false a lookup such as 0x41
        // answers 255, so typed letters would not come out as themselves.
        runtime.char_map.loaded = load_char_map(runtime.char_map, map, true);
        ASSERT_TRUE(runtime.char_map.loaded);
        keyboard = runtime.load_screen("GuiKeyboard", std::string("KEYBOARD"));
        // A fatal assertion, because the observers and helpers below use this pointer unchecked.
        ASSERT_NE(keyboard, nullptr);
        runtime.message_observer = [this](Widget* sender, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            // A keyboard sound is picked up either here, as a message to the canvas, or in the
            // bubble observer below. Both append to the same list, so a sound reported by both
            // would be counted twice.
            if (receiver == &runtime.canvas && id == kMsgPlaySound && sender == keyboard)
                sounds.push_back(p1);
            // An answer is kept as message id, space, first parameter, for example "27 7". The 7
            // is the number that open() hands to open_keyboard.
            if (receiver == &runtime.canvas && (id == kMsgPopupAnswered || id == kMsgPopupDeclined))
                answers.push_back(std::to_string(id) + " " + std::to_string(p1));
        };
        runtime.bubble_observer = [this](Widget* widget, std::uint16_t id, std::int32_t p1,
                                         std::int32_t) {
            if (widget == keyboard && id == kMsgPlaySound) sounds.push_back(p1);
        };
    }
    GuiKeyboardData& data() { return *keyboard->data.keyboard; }
    Widget& edit() { return *data().edit_box; }
    void open(std::int32_t max_length = 20, const std::string& text = "") {
        runtime.open_keyboard(*keyboard, std::string("Name"), text, &runtime.canvas, max_length, 7,
                              0);
    }
    // One frame with the buttons down and one with them up, so that a repeated tap counts as a new
    // press. The clock moves on 20 per frame and never repeats: the first tap runs at 1020 and
    // 1040.
    void tap(std::uint32_t buttons) {
        driver.frame_at(now += 20, buttons);
        driver.frame_at(now += 20, 0);
    }
    // Moves the focus to a key and presses cross on it.
    void press(int index) {
        // The index and the focus are set together to keep them in step. Tests that only steer
        // with the direction buttons set the index alone, since the move itself then places the
        // focus.
        data().current_key = index;
        runtime.keyboard_focus_key(*keyboard, data().keys[static_cast<std::size_t>(index)]);
        tap(kPadCross);
    }
    std::string label(int index) { return data().keys[static_cast<std::size_t>(index)]->text; }
};

TEST_F(KeyboardTest, ActivationBuildsTheGridAndItsNavigation) {
    open();
    // Fatal, since the checks below index up to key 56.
    ASSERT_EQ(data().keys.size(), 57u);
    EXPECT_EQ(data().key_ids[13], 42);
    EXPECT_EQ(data().key_ids[56], 79);
    EXPECT_EQ(data().keys[56]->value, 56);
    EXPECT_EQ(data().title->text, "Name");
    EXPECT_EQ(edit().edit_byte, 1);
    EXPECT_EQ(label(kKeyQ), "q");
    EXPECT_EQ(label(kKeyAlt), "");
    // Row 0 up lands on row 4, row 4 down on row 0, left wraps.
    struct Move {
        int from;
        std::uint16_t button;
        int to;
    };
    // Rows differ in length, so vertical moves do not keep a fixed offset. Key 27 ends its row and
    // goes down to 40, the end of a shorter one. The bottom row has only keys 54 to 56, so 0 and 8
    // go up to 54 and 55, yet 54 goes down to 6, not back to 0.
    const Move moves[] = {{0, kPadUp, 54},    {9, kPadUp, 56},    {54, kPadDown, 6},
                          {56, kPadDown, 9},  {0, kPadLeft, 13},  {13, kPadRight, 0},
                          {41, kPadDown, 54}, {27, kPadDown, 40}, {55, kPadUp, 48},
                          {8, kPadUp, 55}};
    for (const Move& m : moves) {
        data().current_key = m.from;
        tap(m.button);
        EXPECT_EQ(data().current_key, m.to) << m.from;
        EXPECT_EQ(keyboard->focus, data().keys[static_cast<std::size_t>(m.to)]);
    }
}

TEST_F(KeyboardTest, CrossOnKeysTypesIntoTheEditBox) {
    open();
    data().current_key = 0;
    tap(kPadDown);   // to the alternate key
    tap(kPadRight);  // to q
    tap(kPadCross);
    EXPECT_EQ(edit().text, "q");
    EXPECT_EQ(edit().layout->text, "#");  // the node's edit box is masked

    // Shift lasts one character and the labels return to lower case.
    press(kKeyShift);
    EXPECT_EQ(label(kKeyA), "A");
    press(kKeyA);
    press(kKeyA);
    EXPECT_EQ(edit().text, "qAa");
    EXPECT_EQ(label(kKeyA), "a");

    // Caps lock then shift: a letter is lower case, a digit key shifted.
    press(kKeyCaps);
    press(kKeyShift);
    press(kKeyA);
    press(kKeyShift);
    press(kKeyOne);
    EXPECT_EQ(edit().text, "qAaa!");
}

TEST_F(KeyboardTest, AFirstSpaceAndTheAlternateKeyAreRefused) {
    open();
    // Drops whatever was recorded while opening, so the list holds only the two refusals, one
    // sound 4 each.
    sounds.clear();
    press(kKeySpace);
    EXPECT_EQ(edit().text, "");
    press(kKeyAlt);
    EXPECT_EQ(data().modifier_flags, 0);
    EXPECT_EQ(sounds, (std::vector<std::int32_t>{4, 4}));
    // A space is accepted once the box holds text.
    press(kKeyQ);
    press(kKeySpace);
    EXPECT_EQ(edit().text, "q ");
}

TEST_F(KeyboardTest, TheEditBoxHoldsOneLessThanItsMaximum) {
    open();
    // Replaces the 20 given by open(). Six presses against a maximum of 5 leave four characters.
    edit().max_length = 5;
    for (int k = 0; k < 6; ++k) press(kKeyQ);
    EXPECT_EQ(edit().text, "qqqq");
}

TEST_F(KeyboardTest, TriangleCancelsAndSquareAcceptsTheTrimmedText) {
    open(20, "xyz");
    tap(kPadTriangle);
    EXPECT_EQ(answers, (std::vector<std::string>{"27 7"}));
    // Cancelling leaves the result empty even though the box was opened with "xyz", and the
    // keyboard is detached from its parent.
    EXPECT_EQ(data().result, std::string());
    EXPECT_EQ(keyboard->parent, nullptr);

    answers.clear();
    open(20, "  abc  ");
    tap(kPadSquare);
    EXPECT_EQ(answers, (std::vector<std::string>{"26 7"}));
    EXPECT_EQ(data().result, std::string("abc"));
}

TEST_F(KeyboardTest, KeyboardErrorsNameTheirCause) {
    open();
    // Layouts are numbered 0 to 5, so 6 is the first invalid one.
    EXPECT_EQ(error_of([&] { runtime.keyboard_set_layout(*keyboard, 6); }),
              "gui runtime: unhosted keyboard layout past the six of 0052af60 (0032d0d0)");
    // Stays null for the rest of the test. Only a space needs to look at the box, so 'a' is still
    // allowed without one.
    data().edit_box = nullptr;
    EXPECT_TRUE(runtime.keyboard_space_allowed(*keyboard, 'a'));
    EXPECT_EQ(error_of([&] { runtime.keyboard_space_allowed(*keyboard, ' '); }),
              "gui runtime: unhosted keyboard space without an edit box (0032af20)");
    Widget* right = data().keys[56];
    EXPECT_EQ(error_of([&] { runtime.send_message(right, keyboard, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted keyboard cursor key without an edit box (0032c548)");
}

TEST_F(KeyboardTest, DeadKeysComposeWithTheNextKey) {
    // The German layout: the key right of the zero key is a dead acute.
    open();
    runtime.keyboard_set_layout(*keyboard, 4);
    const int acute = 12;
    const int e_key = 17;
    ASSERT_EQ(data().key_ids[acute], 46);
    // With the map unloaded every character comes back as 255, so the return values say nothing
    // about the composed letter. What is tested is the pending dead key: the acute sets it and the
    // next key consumes it.
    runtime.char_map.loaded = false;
    EXPECT_EQ(runtime.keyboard_key_character(*keyboard, data().layout_slots[acute]), 255);
    ASSERT_NE(data().dead_key, nullptr);
    EXPECT_EQ(data().dead_key->code, 0xB4);
    EXPECT_EQ(runtime.keyboard_key_character(*keyboard, data().layout_slots[e_key]), 255);
    EXPECT_EQ(data().dead_key, nullptr);
    const std::size_t dead_counts[6] = {0, 0, 4, 0, 3, 5};
    for (std::size_t l = 0; l < 6; ++l) {
        EXPECT_EQ(keyboard_layout_table(l).entries.size(), 49u);
        EXPECT_EQ(keyboard_layout_table(l).dead_keys.size(), dead_counts[l]) << l;
    }
}

struct TextEditTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    // Must follow runtime, which the factory call uses during construction.
    Widget& edit = widget_factory_by_id(runtime, 5);
};

TEST_F(TextEditTest, CursorPositionsAreClamped) {
    struct Case {
        std::int32_t position;
        bool answer;
        std::int32_t cursor;
    };
    edit.text = "abcd";
    // -1 is a valid request for the end of the text, while other out-of-range values are clamped
    // and answered with false: in "abcd", 9 becomes 4 and -3 becomes 0.
    for (const Case& c : {Case{-1, true, 4}, Case{2, true, 2}, Case{9, false, 4},
                          Case{-3, false, 0}, Case{4, true, 4}}) {
        EXPECT_EQ(runtime.text_edit_set_cursor(edit, c.position), c.answer) << c.position;
        EXPECT_EQ(edit.cursor, c.cursor) << c.position;
    }
}

TEST_F(TextEditTest, DeletesAndInsertsAtTheCursor) {
    edit.text = "";
    // The flag picks the side: false removes the character before the cursor, true the one after
    // it. Nothing on that side means a false return.
    EXPECT_FALSE(runtime.text_edit_delete(edit, false));
    EXPECT_FALSE(runtime.text_edit_delete(edit, true));
    edit.text = "abc";
    edit.cursor = 0;
    EXPECT_FALSE(runtime.text_edit_delete(edit, false));
    // Here -1 stands for the end: nothing follows it, but "c" lies before it, and deleting that
    // leaves the cursor at a real position, 2.
    edit.cursor = -1;
    EXPECT_FALSE(runtime.text_edit_delete(edit, true));
    EXPECT_TRUE(runtime.text_edit_delete(edit, false));
    EXPECT_EQ(edit.text, "ab");
    EXPECT_EQ(edit.cursor, 2);
    edit.cursor = 0;
    EXPECT_TRUE(runtime.text_edit_delete(edit, true));
    EXPECT_EQ(edit.text, "b");
    EXPECT_TRUE(runtime.text_edit_insert(edit, "xy"));
    EXPECT_EQ(edit.text, "xyb");
    EXPECT_EQ(edit.cursor, 2);
    edit.cursor = 7;
    EXPECT_EQ(error_of([&] { runtime.text_edit_insert(edit, "z"); }),
              "gui runtime: unhosted substr out of range (003b52b0)");

    // Typed keys: a limit of -1 takes any number, 5 at most four.
    for (std::int32_t limit : {5, -1}) {
        edit.text.clear();
        // The cursor was left at 7 above, which is past the end of the emptied text.
        edit.cursor = 0;
        edit.max_length = limit;
        GuiInputEvent key;
        key.kind = 2;
        key.code = 4;
        key.character = 'a';
        for (int k = 0; k < 8; ++k) runtime.text_edit_input(edit, key);
        EXPECT_EQ(edit.text, limit == 5 ? "aaaa" : "aaaaaaaa");
    }
}

// ------------------------------------------------------ character-code map

TEST(CharMap, LooksCodesUpByPage) {
    GuiCharMap map;
    EXPECT_EQ(char_map_lookup(map, 0x41), 255);
    map.loaded = load_char_map(map, tovik::test::kCharMapThree, true);
    ASSERT_TRUE(map.loaded);
    EXPECT_EQ(map.count, 3);
    struct Case {
        std::uint16_t code;
        std::uint8_t character;
    };
    // 0x42 is missing from a page that the map has, so it gives 32, the space. 0x3042 lies on a
    // page the map lacks and gives 255. Code 10 passes through unchanged.
    for (const Case& c : {Case{0x20, 32}, Case{0x41, 33}, Case{0x20AC, 34}, Case{0x42, 32},
                          Case{0x3042, 255}, Case{10, 10}})
        EXPECT_EQ(char_map_lookup(map, c.code), c.character) << c.code;
}

TEST(CharMap, BadFilesAreNotLoaded) {
    const std::vector<std::uint8_t>* refused[] = {
        &tovik::test::kCharMapVersion2,    &tovik::test::kCharMapCount223,
        &tovik::test::kCharMapTooFewLines, &tovik::test::kCharMapFirstNotSpace,
        &tovik::test::kCharMapFivePages,   &tovik::test::kCharMapCodeTooLarge};
    for (const auto* file : refused) {
        GuiCharMap map;
        EXPECT_FALSE(load_char_map(map, *file, true));
    }
    GuiCharMap map;
    const std::vector<std::uint8_t> short_file(50, 'x');
    EXPECT_FALSE(load_char_map(map, short_file, true));
    // The same map object still loads after a refusal. At 2047 bytes the file just fits; the
    // 2048-byte one raises an error in the next test.
    EXPECT_TRUE(load_char_map(map, tovik::test::kCharMapExact2047, true));
}

TEST(CharMap, MalformedNumbersAndMissingFilesRaise) {
    struct Case {
        const std::vector<std::uint8_t>* file;
        bool opened;
        std::string error;
    };
    const Case cases[] = {
        {&tovik::test::kCharMapPrefixAlone, true,
         "gui runtime: unhosted char map \"0x\" without a hex digit (0043fe20)"},
        {&tovik::test::kCharMapNineDigits, true,
         "gui runtime: unhosted char map hex number over 8 digits (0043fe20)"},
        {&tovik::test::kCharMapExact2048, true,
         "gui runtime: unhosted char map parse past the read buffer (0043fe20)"},
        {&tovik::test::kCharMapThree, false,
         "gui runtime: unhosted char map file that does not open (003696b0)"},
    };
    for (const Case& c : cases) {
        GuiCharMap map;
        EXPECT_EQ(error_of([&] { load_char_map(map, *c.file, c.opened); }), c.error);
    }
    const std::string digits = "1234567890";
    const CharMapReader reader(
        std::span(reinterpret_cast<const std::uint8_t*>(digits.data()), digits.size()));
    std::int64_t values[1] = {0};
    EXPECT_EQ(error_of([&] { parse_char_map(reader, 0, "%d", values); }),
              "gui runtime: unhosted char map decimal number over 9 digits (0043fe20)");
    // Offset 10 is the end of the ten digits, so there is nothing to read and the answer is -1.
    // From offset 8 the rest is "90", which is stored as 90.
    EXPECT_EQ(parse_char_map(reader, 10, "%d", values), -1);
    EXPECT_EQ(parse_char_map(reader, 8, "%d", values), 1);
    EXPECT_EQ(values[0], 90);
}

}  // namespace
}  // namespace tovik::gui
