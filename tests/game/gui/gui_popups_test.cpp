/*
 * Exercises popups, the on-screen keyboard, the decorator tick and net screen events on a real
 * GuiRuntime. The fixture loads a message box screen from generated bytes and registers it with
 * the runtime; open_popup then fills one of its three layouts, and replies travel from a button
 * through the box to an owner widget, whose messages an observer records. Popups take this path
 * when native_screens is set and a message box is registered. Without native_screens, the same
 * calls go to the host's popup slots.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::GuiFrameDriver;
using tovik::test::message_box_file;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// box is the loaded message box and owner the widget that receives the replies. A reply is logged
// with its message id first and then the value given to open_popup, so "26 7" is message 26 for a
// popup opened with 7.
struct PopupTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    Widget* box = nullptr;
    Widget* owner = nullptr;
    // Messages the owner received, as "id value".
    std::vector<std::string> answers;

    void SetUp() override {
        host.strings = {{"MB_OK", "OK"},           {"MB_Cancel", "Cancel"},
                        {"MB_Yes", "Yes"},         {"MB_No", "No"},
                        {"NoCtrlTitle", "No pad"}, {"NoCtrlMessage", "Connect a pad"}};
        host.on_world_fader = [](std::int32_t) {};
        // The same bytes are stored under both names, so the load works with or without the
        // extension.
        host.files["msgbox"] = host.files["msgbox.GUI"] = gui_bytes(message_box_file());
        runtime.native_screens = true;
        box = runtime.load_screen("GuiMessageBox", "msgbox");
        // A fatal failure in SetUp makes the test framework skip the test body, so no test runs
        // with a null box.
        ASSERT_NE(box, nullptr);
        // This runs before any popup opens; the kind 5 test later expects the focus to be on one
        // of these widgets.
        for (const auto& widget : runtime.widgets())
            if (widget->type == 2) widget->flags |= kWidgetFocusable;
        runtime.message_box = box;
        owner = &widget_factory_by_id(runtime, 0);
        owner->name = "owner";
        // The observer sees messages for other widgets too, so it filters by receiver; the null
        // check covers messages sent without one.
        runtime.message_observer = [this](Widget*, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            if (receiver && receiver == owner)
                answers.push_back(std::to_string(id) + " " + std::to_string(p1));
        };
    }
    const MessageBoxLayout& layout(int k) const { return box->popup_layouts[k]; }
    // Valid only while popup_index names one of the three layouts, so tests call it after opening
    // a popup.
    const MessageBoxLayout& shown() const { return box->popup_layouts[box->popup_index]; }
    // The box exists from SetUp onwards; being open means being among the canvas children.
    bool open() const {
        return std::find(runtime.canvas.children.begin(), runtime.canvas.children.end(), box) !=
               runtime.canvas.children.end();
    }
    std::string shown_message() const { return shown().message->text; }
};

// Binding goes by name: the digit at the end of a widget's name is the index of its layout. Layout
// 2 differs from the others in that its message is a widget of type 5, a text edit, where the user
// can type.
TEST_F(PopupTest, TheMessageBoxBindsItsThreeLayouts) {
    for (int k = 0; k < 3; ++k) {
        const std::string d = std::to_string(k);
        ASSERT_NE(layout(k).frame, nullptr);
        EXPECT_EQ(layout(k).frame->name, "messagebox" + d);
        EXPECT_EQ(layout(k).title->name, "title" + d);
        EXPECT_EQ(layout(k).message->name, "message" + d);
        EXPECT_EQ(layout(k).button1->name, "button1" + d);
        EXPECT_EQ(layout(k).button2->name, "button2" + d);
    }
    EXPECT_EQ(layout(2).message->type, 5);
}

// Ids count up from 0, and box->value holds the id being shown, or -1 when there is none. Closing
// B brings A back with its own text and id. An unknown id such as 77 returns false, while -1
// stands for the popup on show and fails once nothing is open.
TEST_F(PopupTest, TheNewestPopupShowsFirstAndClosingShowsTheNext) {
    const std::int32_t a = runtime.open_popup(3, std::nullopt, "A", owner, 1);
    ASSERT_TRUE(open());
    EXPECT_EQ(box->layer, 1000);
    const std::int32_t b = runtime.open_popup(3, std::nullopt, "B", owner, 2);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(box->value, b);
    EXPECT_EQ(shown_message(), "B");
    EXPECT_TRUE(runtime.close_popup(b));
    EXPECT_EQ(shown_message(), "A");
    EXPECT_EQ(box->value, a);
    EXPECT_FALSE(runtime.close_popup(77));
    EXPECT_TRUE(runtime.close_popup(-1));
    EXPECT_EQ(box->value, -1);
    EXPECT_FALSE(open());
    EXPECT_FALSE(runtime.close_popup(-1));
    // The page-open sound each time the box opened.
    EXPECT_EQ(host.calls_of("play_widget_sound").front(),
              "play_widget_sound(5792464, <msgbox>, false)");
}

// The usual rule that the newest popup shows first gives way to kind 1: the kinds 4 and 2 opened
// later stay hidden behind it. Closing a hidden popup still returns true. When the kind 1 popup
// goes, the waiting one appears with its own id.
TEST_F(PopupTest, AKindOnePopupKeepsOthersWaiting) {
    const std::int32_t first = runtime.open_popup(1, std::nullopt, "no pad", nullptr, 0);
    const std::int32_t second = runtime.open_popup(4, std::nullopt, "sure?", owner, 0);
    EXPECT_EQ(shown_message(), "no pad");
    // A hidden popup goes without touching the screen.
    const std::int32_t third = runtime.open_popup(2, std::nullopt, "later", owner, 0);
    EXPECT_TRUE(runtime.close_popup(third));
    EXPECT_EQ(shown_message(), "no pad");
    EXPECT_EQ(box->value, first);
    EXPECT_TRUE(runtime.close_popup(first));
    EXPECT_EQ(shown_message(), "sure?");
    EXPECT_EQ(box->value, second);
}

// Kind 6 takes layout 2 with or without a title; otherwise a title selects layout 1 and no title
// layout 0. The kind alone decides the buttons, so {4, "T"} gives layout 1 with Yes and No. Kind 9
// behaves like kind 3, which shows the fallback for an unlisted kind.
TEST_F(PopupTest, LayoutsAndButtonsFollowTheKindAndTitle) {
    struct Case {
        std::int32_t kind;
        std::optional<std::string> title;
        int layout;
        std::optional<std::string> button1, button2;  // absent: hidden
    };
    const Case cases[] = {
        {3, std::nullopt, 0, "OK", "Cancel"},
        {3, "Title", 1, "OK", "Cancel"},
        {6, std::nullopt, 2, "OK", "Cancel"},
        {6, "Title", 2, "OK", "Cancel"},
        {0, std::nullopt, 0, std::nullopt, std::nullopt},
        {2, std::nullopt, 0, "OK", std::nullopt},
        {4, "T", 1, "Yes", "No"},
        {5, std::nullopt, 0, "Yes", "No"},
        {9, std::nullopt, 0, "OK", "Cancel"},
    };
    for (const Case& c : cases) {
        const std::int32_t id = runtime.open_popup(c.kind, c.title, "text", owner, 0);
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        EXPECT_EQ(box->popup_index, c.layout);
        // Exactly one frame may be shown, so a popup has to hide the layout its predecessor used.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(layout(k).frame->has(kWidgetShown), k == c.layout) << k;
        const MessageBoxLayout& l = shown();
        // A popup without a title must clear the title text, otherwise one from an earlier popup
        // could remain in the layout.
        EXPECT_EQ(l.title->text, c.title.value_or(""));
        EXPECT_EQ(l.message->text, "text");
        EXPECT_EQ(l.button1->has(kWidgetShown), c.button1.has_value());
        EXPECT_EQ(l.button2->has(kWidgetShown), c.button2.has_value());
        if (c.button1) {
            EXPECT_EQ(l.button1->text, *c.button1);
        }
        if (c.button2) {
            EXPECT_EQ(l.button2->text, *c.button2);
        }
        // Closing before the next row matters because open popups stack up behind one another.
        runtime.close_popup(id);
    }
}

// The focus starts on the second button, so a hasty confirm does not answer Yes. The back button
// is sent through the full pad routing here, whereas the next test calls message_box_input
// directly.
TEST_F(PopupTest, KindFiveFocusesNoAndTheBackButtonAnswersIt) {
    runtime.open_popup(5, std::nullopt, "Quit?", owner, 1639);
    EXPECT_EQ(runtime.focused(), layout(0).button2);
    EXPECT_EQ(host.strings["MB_No"], runtime.focused()->text);
    GuiInputEvent back;
    back.code = kPadTriangle;
    EXPECT_TRUE(runtime.route_pad_event(back));
    EXPECT_EQ(answers, std::vector<std::string>{"27 1639"});
    EXPECT_FALSE(open());
}

// The first button answers with message 26 and the second with 27. The back button acts as the
// second one for kinds 3 and 6, but for kind 2, which has just an OK button, it answers 26. For
// kinds 0 and 1 it is still reported as handled, yet it sends nothing and leaves the box open.
TEST_F(PopupTest, ButtonsAnswerTheOwnerAndADestroyedOwnerHearsNothing) {
    struct Case {
        std::int32_t kind;
        int button;  // 1, 2, or 0 for the back button
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {3, 1, {"26 7"}}, {3, 2, {"27 7"}}, {2, 1, {"26 7"}}, {2, 0, {"26 7"}},
        {3, 0, {"27 7"}}, {6, 0, {"27 7"}}, {0, 0, {}},       {1, 0, {}},
    };
    for (const Case& c : cases) {
        answers.clear();
        runtime.open_popup(c.kind, std::nullopt, "m", owner, 7);
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " button " + std::to_string(c.button));
        if (c.button == 0) {
            GuiInputEvent back;
            back.code = kPadTriangle;
            EXPECT_TRUE(runtime.message_box_input(*box, back));
        } else {
            Widget* button = c.button == 1 ? shown().button1 : shown().button2;
            // Message 2 sent from a button to the box stands in for the user pressing that button.
            EXPECT_TRUE(runtime.send_message(button, box, 2, 0, 0));
        }
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(open(), c.kind <= 1);  // kinds 0 and 1 ignore the back button
        // Kinds 0 and 1 are still open here and have to be closed by hand, or the next row would
        // start with a popup waiting.
        if (open()) runtime.close_popup(-1);
    }
    // The text edit of layout 2 confirms a kind-6 popup.
    answers.clear();
    runtime.open_popup(6, std::nullopt, "name?", owner, 8);
    runtime.send_message(layout(2).message, box, 2, 0, 0);
    EXPECT_EQ(answers, std::vector<std::string>{"26 8"});

    answers.clear();
    runtime.open_popup(3, std::nullopt, "m", owner, 9);
    // Freeing the owner has to clear the pointer the box keeps to it, since the reply would
    // otherwise go to a destroyed widget. The button still closes the popup.
    runtime.free_widget(*owner);
    runtime.send_message(shown().button1, box, 2, 0, 0);
    EXPECT_TRUE(answers.empty());
    EXPECT_EQ(box->popup_owner, nullptr);
    EXPECT_FALSE(open());
}

TEST_F(PopupTest, NoControllerPopupFromTheThirdFrameWithoutAController) {
    std::vector<std::string> fader;
    // Replaces the empty handler from SetUp to record the fader values in order.
    host.on_world_fader = [&](std::int32_t on) { fader.push_back(std::to_string(on)); };
    GuiFrameDriver driver{runtime};
    runtime.pad_state = 0;
    driver.frame_at(0, 0);
    driver.frame_at(16, 0);
    EXPECT_FALSE(open());
    driver.frame_at(32, 0);
    ASSERT_TRUE(open());
    // The popup is of kind 1, so the back button cannot dismiss it, and it has a title, which
    // selects layout 1.
    EXPECT_EQ(box->popup_kind, 1);
    EXPECT_EQ(box->popup_index, 1);
    EXPECT_EQ(shown().title->text, "No pad");
    EXPECT_EQ(shown_message(), "Connect a pad");
    EXPECT_EQ(fader, std::vector<std::string>{"1"});
    driver.frame_at(48, kPadTriangle);  // the back button leaves it open
    EXPECT_TRUE(open());
    runtime.pad_state = 6;
    driver.frame_at(64, 0);
    EXPECT_FALSE(open());
    EXPECT_EQ(runtime.no_controller_popup_id, -1);
    EXPECT_EQ(fader, (std::vector<std::string>{"1", "0"}));
}

// Without native_screens the runtime passes on the id the host returns. close_popup reports false
// even though the host was called, because the host's close slot returns nothing. With
// native_screens set but no message box, opening yields -1 and the host is no longer asked, so its
// call lists hold one entry each.
TEST(PopupsThroughTheHost, GoToItsPopupSlots) {
    RecordingGuiHost host;
    host.on_host_popup_open = [](std::int32_t, const std::optional<std::string>&,
                                 const std::optional<std::string>&, Widget*,
                                 std::int32_t) { return 12; };
    host.on_host_popup_close = [](std::int32_t) {};
    GuiRuntime runtime{host};
    EXPECT_EQ(runtime.open_popup(4, "t", std::nullopt, nullptr, 5), 12);
    EXPECT_FALSE(runtime.close_popup(-1));
    EXPECT_EQ(host.calls_of("host_popup_open"),
              std::vector<std::string>{"host_popup_open(4, \"t\", none, null, 5)"});
    EXPECT_EQ(host.calls_of("host_popup_close"), std::vector<std::string>{"host_popup_close(-1)"});
    runtime.native_screens = true;  // and no message box
    EXPECT_EQ(runtime.open_popup(4, "t", std::nullopt, nullptr, 5), -1);
    EXPECT_FALSE(runtime.close_popup(-1));
}

TEST_F(PopupTest, TheKeyboardOpensWithItsTitleTextAndOwner) {
    Widget& keyboard = widget_factory_by_id(runtime, 7);
    keyboard.name = "keyboard";
    keyboard.container = &keyboard;
    Widget& title = widget_factory_by_id(runtime, 1);
    Widget& edit = widget_factory_by_id(runtime, 5);
    title.name = "label_title";
    edit.name = "editbox2";
    // The link is made in both directions, from child to parent and from parent to child.
    for (Widget* child : {&title, &edit}) {
        child->parent = &keyboard;
        keyboard.children.push_back(child);
    }
    keyboard.data.keyboard->title = &title;
    keyboard.data.keyboard->edit_box = &edit;
    // Waking needs a key to focus.
    Widget& key = widget_factory_by_id(runtime, 2);
    keyboard.data.keyboard->keys = {&key};
    // keys, key_ids and layout_slots are filled with one entry each, so that the same index
    // describes the same key in all three.
    keyboard.data.keyboard->key_ids = {53};
    keyboard.data.keyboard->layout_slots = {-1};
    runtime.add_root(keyboard);
    runtime.open_keyboard(keyboard, "Name", "Bond", owner, 15, 4, 1);
    EXPECT_EQ(title.text, "Name");
    EXPECT_EQ(edit.text, "Bond");
    // The initial text has four letters, so the cursor stands just behind the last one.
    EXPECT_EQ(edit.cursor, 4);
    EXPECT_EQ(keyboard.data.keyboard->owner, owner);
    EXPECT_EQ(keyboard.data.keyboard->max_length, 15);
    EXPECT_EQ(keyboard.data.keyboard->value, 4);
    EXPECT_EQ(keyboard.data.keyboard->open_flag, 1);
    EXPECT_EQ(keyboard.layer, 100);
    // A keyboard opened over other screens is the last child of the canvas.
    EXPECT_EQ(runtime.canvas.children.back(), &keyboard);
}

// A tick of 0.1 sets the clock to 3.0, a rate of 30 per unit of time, and the broadcast reaches
// the parent before its child. The walk goes on while the clock is not zero; with a zero clock it
// ends at the first decorated widget.
TEST(DecoratorTick, ReachesEveryDecoratedWidgetWhileTheClockRuns) {
    RecordingGuiHost host;
    host.on_interface_element = [](GuiInterfaceDecorator&) { return -1; };
    GuiRuntime runtime{host};
    Widget& screen = widget_factory_by_id(runtime, 0);
    screen.name = "screen";
    screen.container = &screen;
    Widget& inner = widget_factory_by_id(runtime, 0);
    inner.name = "inner";
    inner.parent = &screen;
    screen.children.push_back(&inner);
    screen.decorator = std::make_unique<GuiInterfaceDecorator>();
    inner.decorator = std::make_unique<GuiInterfaceDecorator>();
    runtime.add_root(screen);
    runtime.attach_screen(&screen, 0);
    std::vector<std::string> reached;
    runtime.broadcast_observer = [&](Widget*, Widget* receiver, std::uint16_t id, std::int32_t p1) {
        EXPECT_EQ(id, 7);
        EXPECT_EQ(static_cast<std::uint32_t>(p1), 0x7FFF0000u);
        reached.push_back(receiver->name);
    };
    runtime.decorator_tick(0.1f);
    EXPECT_FLOAT_EQ(runtime.decorator_clock, 3.0f);
    EXPECT_EQ(reached, (std::vector<std::string>{"screen", "inner"}));
    reached.clear();
    runtime.decorator_tick(0.0f);  // a stopped clock: the first decorated widget takes it
    EXPECT_EQ(reached, std::vector<std::string>{"screen"});
    reached.clear();
    runtime.canvas.flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
    // At the same rate this tick would give 15, but a disabled canvas leaves the clock at 0 and
    // sends no broadcast.
    runtime.decorator_tick(0.5f);
    EXPECT_TRUE(reached.empty());
    EXPECT_EQ(runtime.decorator_clock, 0.0f);
}

// For event 26 the value that follows decides: 19 is accepted, while 3 raises an error naming the
// popup reply. This is the same message id a popup sends its owner for the first button, printed
// as 0x1a in the error. An event id without a handler, such as 0x2000, is refused with that id in
// the text.
TEST_F(PopupTest, NetScreenEventsFilterAndWaitForTheSaveFlow) {
    EXPECT_EQ(error_of([&] { runtime.net_screen_event(*owner, nullptr, 0x2000, 0, 0); }),
              "gui runtime: unhosted net screen event 0x2000 (0033d0c0)");
    EXPECT_TRUE(runtime.net_screen_event(*owner, nullptr, 26, 19, 0));
    EXPECT_EQ(error_of([&] { runtime.net_screen_event(*owner, nullptr, 26, 3, 0); }),
              "gui runtime: unhosted save-agent popup reply (event 0x1a) (00441df0)");
}

}  // namespace
}  // namespace tovik::gui
