/*
 * Exercises the chooser, a pop-up list on the game canvas that reports the player's pick to a
 * receiver. The tests set a receiver and title, add rows, show the chooser with a context pointer,
 * and then close it by a pick, triangle, hiding or walking away. Answers arrive through
 * chooser_answer_hook, and closing a shown chooser sends -255 through it. The last test runs the
 * same calls on a canvas that has no chooser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_game_canvas_fixture.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::GameCanvasTest;

using Strings = std::vector<std::string>;

// A lift on the canvas's chooser: its answers as "receiver context choice".
struct ChooserTest : GameCanvasTest {
    Strings answers;
    int lift = 0;  // the context the lift hands over

    // The base set-up and the opened game GUI have to come first, because the helpers below read
    // runtime.chooser_list without a null check.
    void SetUp() override {
        GameCanvasTest::SetUp();
        open_game_gui();
        runtime.chooser_answer_hook = [this](std::int32_t receiver, void* context,
                                             std::int32_t choice) {
            // The context is compared by address, so "7 lift 1" means receiver 7 got choice 1 with
            // the very pointer given to chooser_show; a different pointer would appear as "?".
            answers.push_back(std::to_string(receiver) + (context == &lift ? " lift " : " ? ") +
                              std::to_string(choice));
        };
    }
    // Prepares the chooser but does not show it. The three floors are rows 0 to 2, and a Cancel
    // row joins them only in chooser_show.
    void fill_floors(std::int32_t receiver = 7) {
        runtime.chooser_set_receiver(receiver);
        runtime.chooser_set_title("LIFT_TITLE");
        for (const char* floor : {"Floor 1", "Floor 2", "Floor 3"})
            runtime.chooser_add_item(std::string(floor));
    }
    Strings rows() const {
        Strings out;
        for (const GuiListRow& row : runtime.chooser_list->data.text_list->entries)
            out.push_back(row.text);
        return out;
    }
    std::uint32_t selected() const { return runtime.chooser_list->data.text_list->selected_row; }
    // The player moves the list's selection down `steps` rows and confirms.
    void pick(int steps) {
        // The selection starts at row 0, so the number of steps is also the index of the row
        // confirmed.
        for (int i = 0; i < steps; ++i) pad(kPadDown);
        pad(kPadCross);
    }
};

// Rows can be filled while the chooser is hidden; it counts as shown only once chooser_show has
// run.
TEST_F(ChooserTest, ShowingAddsCancelFocusesTheListAndPlaysTheOpenSound) {
    fill_floors();
    EXPECT_EQ(runtime.chooser_title->text, "LIFT_TITLE");
    EXPECT_FALSE(runtime.chooser_shown());
    runtime.chooser_show(&lift);
    EXPECT_TRUE(runtime.chooser_shown());
    EXPECT_EQ(rows(), (Strings{"Floor 1", "Floor 2", "Floor 3", "Cancel"}));
    EXPECT_EQ(runtime.focused(), runtime.chooser_list);
    EXPECT_EQ(messages.back(), "choosemenu>canvas 16 2");
    EXPECT_EQ(runtime.chooser_context, &lift);
}

TEST_F(ChooserTest, PicksReachTheReceiverAndEveryCloseSendsMinus255) {
    struct Case {
        const char* what;
        int steps;
        bool cancel_text;
        Strings answers;
    };
    // Row 1 sends its index and then the closing -255. The last row is always treated as cancel,
    // so it sends only -255; without a Cancel text that last row is "Floor 3", and picking it
    // cancels too.
    const Case cases[] = {
        {"second floor", 1, true, {"7 lift 1", "7 lift -255"}},
        {"cancel row", 3, true, {"7 lift -255"}},
        {"last floor without a cancel row", 2, false, {"7 lift -255"}},
    };
    for (const Case& c : cases) {
        // The erased string is not put back, so the case without a cancel row has to stay last.
        if (!c.cancel_text) host.strings.erase("Cancel");
        answers.clear();
        host.calls.clear();
        fill_floors();
        runtime.chooser_show(&lift);
        pick(c.steps);
        EXPECT_EQ(answers, c.answers) << c.what;
        EXPECT_FALSE(runtime.chooser_shown()) << c.what;
        EXPECT_TRUE(rows().empty()) << c.what;
        // A close clears the receiver, context and rows, so fill_floors must run again before the
        // next show.
        EXPECT_EQ(runtime.chooser_receiver, 0) << c.what;
        EXPECT_EQ(runtime.chooser_context, nullptr) << c.what;
        EXPECT_EQ(runtime.focused(), root) << c.what;
        EXPECT_EQ(calls_of({"pad_reset"}), Strings{"pad_reset()"}) << c.what;
    }
}

TEST_F(ChooserTest, TriangleAndWalkingAwayCloseIt) {
    fill_floors();
    runtime.chooser_show(&lift);
    EXPECT_TRUE(pad(kPadTriangle));
    EXPECT_EQ(answers, Strings{"7 lift -255"});

    struct Case {
        std::array<float, 4> position;
        bool open;
    };
    // The rows form one walk with the same open chooser, so their order matters. The limit is 3.0
    // units from the first position: 5.01 - 2 = 3.01 closes it. In the third row counting w would
    // give a distance of 5 and close it too early.
    const Case cases[] = {
        {{4.0f, 2.0f, 10.0f, 1.0f}, true},  // the origin is taken at the first watch
        {{7.0f, 2.0f, 10.0f, 1.0f}, true},  // exactly 3.0 units
        {{4.0f, 2.0f, 7.0f, 5.0f}, true},   // w does not count
        {{4.0f, 2.0f + 3.01f, 10.0f, 1.0f}, false},
    };
    answers.clear();
    fill_floors();
    runtime.chooser_show(&lift);
    for (const Case& c : cases) {
        runtime.chooser_watch_position(c.position);
        EXPECT_EQ(runtime.chooser_shown(), c.open) << c.position[1];
    }
    EXPECT_EQ(answers, Strings{"7 lift -255"});
}

TEST_F(ChooserTest, AnEmptyChooserClosesAtOnceAndRowSelectionIsBounded) {
    runtime.chooser_set_receiver(9);
    // With no rows there is nothing to choose, so showing it ends at once and the hook gets no
    // answer, not even -255.
    runtime.chooser_show(&lift);
    EXPECT_FALSE(runtime.chooser_shown());
    EXPECT_TRUE(answers.empty());  // the context was never taken

    fill_floors();
    runtime.chooser_select(2);
    EXPECT_EQ(selected(), 2u);
    // Before chooser_show there are only rows 0 to 2, so 3, 4 and -1 are out of range. Row 0 is
    // refused as well, and the selection stays at 2.
    for (std::int32_t row : {0, 3, 4, -1}) {
        runtime.chooser_select(row);
        EXPECT_EQ(selected(), 2u) << row;
    }
    runtime.chooser_add_item(std::nullopt);  // no row
    runtime.chooser_add_item(std::string("Floor 4"));
    // After the two adds the selection is back at row 0, so a row has to be selected after the
    // list is filled.
    EXPECT_EQ(selected(), 0u);
    EXPECT_EQ(rows().back(), "Floor 4");
}

TEST_F(ChooserTest, MissingHookAndTitleAreErrors) {
    EXPECT_EQ(error_of([&] { runtime.chooser_set_title(std::nullopt); }),
              "gui runtime: unhosted the chooser title's NULL string (0045bf28) (0041beb0)");
    fill_floors();
    runtime.chooser_show(&lift);
    // The hook is removed only after showing, so the errors below come from sending an answer and
    // not from opening.
    runtime.chooser_answer_hook = nullptr;
    pad(kPadDown);
    EXPECT_EQ(error_of([&] { pad(kPadCross); }),
              "gui runtime: unhosted the chooser's MSGGAME_MENU_CHOICE to the lift (003c9420) "
              "(0045be68)");
    // Hiding sends -255 and so needs the hook as well; the different ending of the text tells this
    // send from the pick above.
    EXPECT_EQ(error_of([&] { runtime.chooser_hide(); }),
              "gui runtime: unhosted the chooser's MSGGAME_MENU_CHOICE to the lift (003c9420) "
              "(0045bfe8)");
    EXPECT_FALSE(runtime.chooser_shown());  // the close had hidden it already
}

// Without a chooser these calls do nothing except that the receiver is still stored. Even the null
// title, an error on a canvas with a chooser, passes here.
TEST_F(GameCanvasTest, ACanvasWithoutChooserIgnoresItsOperations) {
    open_game_gui(tovik::test::game_gui_file(false));
    // Opening the GUI makes host calls of its own, so the record is cleared to leave only those of
    // the chooser operations.
    host.calls.clear();
    runtime.chooser_set_receiver(3);
    runtime.chooser_set_title(std::nullopt);
    runtime.chooser_add_item(std::string("Floor"));
    runtime.chooser_show(nullptr);
    runtime.chooser_hide();
    runtime.chooser_watch_position({1.0f, 2.0f, 3.0f, 4.0f});
    EXPECT_FALSE(runtime.chooser_shown());
    EXPECT_EQ(runtime.chooser_receiver, 3);
    EXPECT_TRUE(calls_of({"pad_reset", "GetString"}).empty());
}

}  // namespace
}  // namespace tovik::gui
