/*
 * Checks the partner command menu at two levels. The first tests drive the menu state directly:
 * opening it, reading the four entries of a page and pressing a direction, which moves to another
 * page or yields a finished choice. The later ones run the per-frame driver through `MenuLoop`,
 * which feeds it button states and records the overlay, tickers and log. There a finished choice
 * ends as commands in the partners' slots, and the returned buttons are those withheld from the
 * game.
 */
#include "coop_command_menu.h"

#include <gtest/gtest.h>

#include <sstream>

#include "error_text.h"

namespace coop_command_menu_test {
namespace {

using tovik::CoopCommandMenuState;
using tovik::CoopMenuEntry;
using tovik::CoopMenuPress;
using tovik::CoopMenuTask;
using tovik::PartnerCommand;
using tovik::test::error_of;

// Ids start at 10 so that they can't be mistaken for list positions: task 2 has id 12.
std::vector<CoopMenuTask> menu_tasks(int n) {
    std::vector<CoopMenuTask> tasks;
    for (int i = 0; i < n; ++i) tasks.push_back({10 + i, "Task " + std::to_string(i)});
    return tasks;
}

std::vector<std::string> menu_labels(const CoopCommandMenuState& state) {
    std::vector<std::string> out;
    // Entries come in the order Up, Down, Left, Right; one without a label is shown as "-".
    for (const CoopMenuEntry& e : tovik::coop_command_menu(state))
        out.push_back(e.label.value_or("-"));
    return out;
}

TEST(CoopCommandMenu, OpeningAndTheFixedPages) {
    CoopCommandMenuState s;
    EXPECT_EQ(error_of([&] { tovik::coop_command_menu_open(s, 4, menu_tasks(2)); }),
              "Coop command menu: 1 to 3 partners");
    EXPECT_FALSE(s.open);
    // With a single partner there is nobody to choose, so the menu starts on page 1 with target 0.
    // With more it starts on page 0, and target 3, meaning all partners, stands until one is
    // picked.
    tovik::coop_command_menu_open(s, 1, {});
    EXPECT_EQ(s.page, 1);
    EXPECT_EQ(s.target, 0);
    // The menu is still open from the call before; opening it again simply starts it afresh.
    tovik::coop_command_menu_open(s, 2, {});
    EXPECT_EQ(s.page, 0);
    EXPECT_EQ(s.target, 3);
    EXPECT_EQ(menu_labels(s), (std::vector<std::string>{"Partner 1", "Partner 2", "-", "All"}));
    EXPECT_EQ(tovik::coop_command_menu(s)[0], (CoopMenuEntry{"PlayerName1", "Partner 1"}));
    const struct {
        std::int32_t page;
        std::vector<std::string> labels;
    } pages[] = {
        {1, {"Command", "Fire", "Tasks", "-"}},
        {2, {"Follow", "Stay", "Go there", "Regroup"}},
        {3, {"Weapons free", "Hold fire", "Attack my target", "-"}},
        {4, {"Level tasks", "Hold here", "Cover me", "Follow me"}},
        {6, {"Partner 1", "Partner 2", "-", "-"}},
    };
    for (const auto& p : pages) {
        s.page = p.page;
        EXPECT_EQ(menu_labels(s), p.labels) << p.page;
    }
    s.page = 1;
    EXPECT_EQ(tovik::coop_command_menu(s)[0], (CoopMenuEntry{"QC_MENU_4", "Command"}));
    s.page = 2;
    EXPECT_EQ(tovik::coop_command_menu(s)[1], (CoopMenuEntry{"QC_ITEM_18", "Stay"}));
    s.page = 7;
    EXPECT_EQ(error_of([&] { tovik::coop_command_menu(s); }), "Coop command menu: bad menu");
    EXPECT_EQ(error_of([&] { tovik::coop_command_menu_press(s, 0); }),
              "Coop command menu: bad menu");
    // The page is still the bad 7, yet the direction error comes out, so the direction is checked
    // before the page.
    EXPECT_EQ(error_of([&] { tovik::coop_command_menu_press(s, 4); }),
              "Coop command menu: D-pad direction out of range");
}

TEST(CoopCommandMenu, EntriesAndNamesRefuseValuesOutOfRange) {
    EXPECT_EQ(error_of([] { tovik::coop_order_entry(7); }), "Coop command menu: unknown order");
    EXPECT_EQ(error_of([] { tovik::coop_order_word(7); }), "Coop command menu: unknown order");
    EXPECT_EQ(error_of([] { tovik::coop_role_entry(4); }), "Coop command menu: unknown role");
    // Partner indexes count from 0 but messages count from 1: index 3 is reported as partner 4,
    // and -1 as partner 0.
    EXPECT_EQ(error_of([] { tovik::coop_partner_entry(3); }), "Coop command menu: no partner 4");
    EXPECT_EQ(error_of([] { tovik::coop_partner_entry(-1); }), "Coop command menu: no partner 0");
    EXPECT_EQ(error_of([] { tovik::coop_command_target_name(4); }),
              "Coop command menu: target out of range");
    // Target 2 is the third partner, who does not exist when there are two. Target 3 below expands
    // to the indexes of all partners present.
    EXPECT_EQ(error_of([] { tovik::coop_command_addressees(2, 2); }),
              "Coop command menu: no partner 3");
    EXPECT_EQ(tovik::coop_command_addressees(3, 3), (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(tovik::coop_command_target_name(3), "all partners");
    EXPECT_EQ(tovik::coop_command_target_name(1), "partner 2");
    EXPECT_STREQ(tovik::coop_order_word(1), "hold");
    EXPECT_STREQ(tovik::coop_order_word(6), "attack my target");
    CoopCommandMenuState s;
    EXPECT_EQ(error_of([&] { tovik::coop_command_menu_task_at(s, 9); }),
              "Coop command menu: D-pad direction out of range");
}

TEST(CoopCommandMenu, FiveTasksPageAndFourDoNot) {
    CoopCommandMenuState s;
    // Four tasks fit the four directions. A fifth turns Down into "Next page" and leaves three
    // tasks per page, so five tasks make pages of three and two.
    tovik::coop_command_menu_open(s, 2, menu_tasks(5));
    s.page = 5;
    EXPECT_EQ(menu_labels(s),
              (std::vector<std::string>{"Task 0", "Next page", "Task 1", "Task 2"}));
    EXPECT_TRUE(tovik::coop_command_menu_press(s, 1).handled);
    EXPECT_EQ(s.list_page, 1u);
    EXPECT_EQ(menu_labels(s), (std::vector<std::string>{"Task 3", "Next page", "Task 4", "-"}));
    tovik::coop_command_menu_press(s, 3);  // empty slot: nothing
    EXPECT_EQ(s.page, 5);
    // "Next page" wraps round: from list page 1 of 0 and 1 it returns to 0.
    tovik::coop_command_menu_press(s, 1);
    EXPECT_EQ(s.list_page, 0u);
    tovik::coop_command_menu_press(s, 1);
    // On list page 1, Left is the second task of that page: 3 + 1 = 4, which has id 14. The menu
    // then asks for a partner on page 6.
    tovik::coop_command_menu_press(s, 2);  // task 4
    EXPECT_EQ(s.page, 6);
    // Right is empty on page 6, so the press is ignored and the menu stays open for a valid
    // choice.
    CoopMenuPress press = tovik::coop_command_menu_press(s, 3);  // no "All" here
    EXPECT_TRUE(s.open);
    press = tovik::coop_command_menu_press(s, 1);
    EXPECT_EQ(press.task, std::optional<std::int32_t>(14));
    EXPECT_EQ(press.target, 1);
    EXPECT_FALSE(s.open);

    tovik::coop_command_menu_open(s, 1, menu_tasks(4));
    s.page = 5;
    EXPECT_EQ(menu_labels(s), (std::vector<std::string>{"Task 0", "Task 1", "Task 2", "Task 3"}));
    // With one partner the page 6 question is skipped: the task is final at once and goes to
    // target 0.
    press = tovik::coop_command_menu_press(s, 1);
    EXPECT_EQ(press.task, std::optional<std::int32_t>(11));
    EXPECT_EQ(press.target, 0);
}

// The frame loop's side over a recording overlay and HUD.
struct MenuLoop {
    // The driver carries the menu state and the button history from frame to frame, so one
    // `MenuLoop` must be used for a whole sequence of presses.
    tovik::CoopCommandMenuDriver driver;
    tovik::CoopCommandSlots slots;
    tovik::CoopMenuFrameHost host;
    std::ostringstream out;
    std::vector<std::string> shown;
    std::vector<std::string> tickers;
    std::vector<CoopMenuTask> open_tasks;
    // One flag per possible partner; `holds_post` and `leave_post` index it by partner number from
    // 0.
    std::vector<bool> posts{false, false, false};
    std::uint32_t frame = 0;
    std::uint64_t partners = 1;
    std::uint64_t pick = 0;
    bool l1 = false;

    // The callbacks capture `this`, so a copied or moved `MenuLoop` would still act on the old
    // object. Keep it as a local variable.
    MenuLoop() {
        host.open_tasks = [this] { return open_tasks; };
        host.entry_text = [](const CoopMenuEntry& e) {
            // Partner 2 gets a name that differs from its label, which shows that log lines and
            // tickers use the host's text and not the built-in label.
            if (e.text_id == std::optional<std::string>("PlayerName2")) return std::string("Vasq");
            return e.label.value_or("");
        };
        host.show_quick_menu = [this](const std::array<std::string, 4>& t) {
            // Only the Up text is kept, enough to tell that the overlay was drawn; hiding it
            // leaves a marker in the same list, so the order of the two can be seen.
            shown.push_back(t[0]);
        };
        host.hide_quick_menu = [this] { shown.push_back("(hidden)"); };
        host.ticker = [this](const std::string& t) { tickers.push_back(t); };
        host.holds_post = [this](std::size_t i) { return posts[i]; };
        host.leave_post = [this](std::size_t i) { posts[i] = false; };
    }
    tovik::CoopMenuButtons run(tovik::CoopMenuButtons down) {
        tovik::CoopMenuFrame f;
        // The counter rises before use, so the first frame is 1. As `press` takes two frames,
        // press number n of a loop falls on frame 2n - 1; the frame numbers in the expected logs
        // follow from that.
        f.frame = ++frame;
        f.down = down;
        f.l1_held = l1;
        f.r1_pick = pick;
        f.level = "TORONTO1";
        f.partner_count = partners;
        return tovik::coop_command_menu_frame(driver, f, host, slots, out);
    }
    // One press and release of a D-pad direction (4: Triangle).
    void press(std::size_t button) {
        tovik::CoopMenuButtons down{};
        down[button] = true;
        run(down);
        // The release frame is needed: a button that stays down is not a new press, so the same
        // direction twice in a row would count once.
        run({});
    }
    void presses(std::initializer_list<std::size_t> buttons) {
        for (const std::size_t b : buttons) press(b);
    }
};

PartnerCommand menu_command(std::uint8_t order, std::optional<std::uint8_t> role,
                            std::uint64_t addressee, std::uint64_t target = 0,
                            std::int32_t task = 0, std::uint8_t shoulder = 0) {
    // Without a role the command is a plain order; a role, even 0, marks it as coming from the
    // task pages.
    PartnerCommand c;
    c.order = order;
    c.role = role;
    c.addressee = addressee;
    c.target = target;
    c.task = task;
    c.shoulder = shoulder;
    return c;
}

TEST(CoopCommandMenuFrame, OnePartnerGivesEveryCommandToPartnerOne) {
    struct Case {
        const char* what;
        std::vector<std::size_t> presses;
        PartnerCommand command;
    };
    // Plain orders carry the R1 pick 0x42 and the held L1 as shoulder 1; role and level task
    // commands leave both at 0. "Hold here" is order 1 with role 2, while the other roles use
    // order 0. The level task presses end on Down, the second task, so its id is 11.
    const Case cases[] = {
        {"follow", {0, 0, 0}, menu_command(0, {}, 0, 0x42, 0, 1)},
        {"stay", {0, 0, 1}, menu_command(1, {}, 0, 0x42, 0, 1)},
        {"go there", {0, 0, 2}, menu_command(2, {}, 0, 0x42, 0, 1)},
        {"regroup", {0, 0, 3}, menu_command(3, {}, 0, 0x42, 0, 1)},
        {"weapons free", {0, 1, 0}, menu_command(4, {}, 0, 0x42, 0, 1)},
        {"hold fire", {0, 1, 1}, menu_command(5, {}, 0, 0x42, 0, 1)},
        {"attack my target", {0, 1, 2}, menu_command(6, {}, 0, 0x42, 0, 1)},
        {"hold here", {0, 2, 1}, menu_command(1, 2, 0)},
        {"cover me", {0, 2, 2}, menu_command(0, 1, 0)},
        {"follow me", {0, 2, 3}, menu_command(0, 3, 0)},
        {"level task", {0, 2, 0, 1}, menu_command(0, 0, 0, 0, 11)},
    };
    for (const Case& c : cases) {
        MenuLoop m;
        m.pick = 0x42;
        m.l1 = true;
        m.open_tasks = menu_tasks(2);
        for (const std::size_t b : c.presses) m.press(b);
        ASSERT_TRUE(m.slots[0].has_value()) << c.what;
        EXPECT_EQ(*m.slots[0], c.command) << c.what;
        EXPECT_FALSE(m.slots[1].has_value()) << c.what;
        EXPECT_FALSE(m.driver.state.open) << c.what;
    }
}

TEST(CoopCommandMenuFrame, ThreePartnersLinesTickersAndPosts) {
    MenuLoop m;
    m.partners = 3;
    // Partners 1 and 3 hold a post and partner 2 does not, so only two "leaves its post" lines
    // follow the order line.
    m.posts = {true, false, true};
    m.presses({0, 3, 0, 1});  // open, All, Command, Stay
    EXPECT_EQ(m.out.str(),
              "Coop command menu (port-only) at frame 1: opened, menu 0 (Up \"Partner 1\", Down "
              "\"Vasq\", Left \"Partner 3\", Right \"All\")\n"
              "Coop command menu (port-only) at frame 3: menu 1 (Up \"Command\", Down \"Fire\", "
              "Left \"Tasks\", Right \"\"), for all partners\n"
              "Coop command menu (port-only) at frame 5: menu 2 (Up \"Follow\", Down \"Stay\", "
              "Left \"Go there\", Right \"Regroup\"), for all partners\n"
              "Coop command menu (port-only) at frame 7: order \"hold\" to all partners (R1 pick "
              "0x0); ticker \"All: Stay\"\n"
              "Coop team task (port-only, 132pw5) at frame 7: partner 1 leaves its post (the "
              "player's order)\n"
              "Coop team task (port-only, 132pw5) at frame 7: partner 3 leaves its post (the "
              "player's order)\n");
    for (std::uint64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(m.slots[i].has_value());
        // An order to all is split into one command per slot, each with its own addressee.
        EXPECT_EQ(*m.slots[i], menu_command(1, {}, i));
    }
    EXPECT_EQ(m.tickers, (std::vector<std::string>{"All: Stay"}));
    EXPECT_EQ(m.shown.back(), "(hidden)");

    // The slots are emptied so that slot 0 staying empty proves the next order reached partner 2
    // alone.
    m.slots = {};
    m.out.str("");
    m.presses({0, 1, 1, 1});  // open, partner 2, Fire, Hold fire
    EXPECT_EQ(
        m.out.str().substr(m.out.str().rfind("Coop")),
        "Coop command menu (port-only) at frame 15: order \"hold fire\" to partner 2 (R1 pick "
        "0x0); ticker \"Vasq: Hold fire\"\n");
    EXPECT_TRUE(m.slots[1].has_value());
    EXPECT_FALSE(m.slots[0].has_value());

    m.out.str("");
    m.open_tasks = {};
    // With no open task the last press gives a ticker and closes the menu. The next sequence
    // relies on that, as its first Up must open the menu again.
    m.presses({0, 2, 2, 0});  // open, partner 3, Tasks, Level tasks
    EXPECT_EQ(m.out.str().substr(m.out.str().rfind("Coop")),
              "Coop command menu (port-only) at frame 23: Level tasks: no task is open in "
              "TORONTO1\n");
    EXPECT_EQ(m.tickers.back(), "No level tasks open");

    m.out.str("");
    m.open_tasks = menu_tasks(3);
    m.posts = {false, true, false};
    // "All" is picked first, but the partner chosen after the task replaces it, so only partner 2
    // gets task 12 and leaves its post.
    m.presses({0, 3, 2, 0, 2, 1});  // open, All, Tasks, Level tasks, Task 2, partner 2
    EXPECT_EQ(m.out.str().substr(m.out.str().find("Coop command menu (port-only) at frame 35")),
              "Coop command menu (port-only) at frame 35: level task \"Task 2\" (objective 12) to "
              "partner 2; ticker \"Vasq: Task 2\"\n"
              "Coop team task (port-only, 132pw5) at frame 35: partner 2 leaves its post (the "
              "player's task)\n");
    EXPECT_EQ(*m.slots[1], menu_command(0, 0, 0, 0, 12));

    m.out.str("");
    m.presses({0, 4});
    EXPECT_EQ(m.out.str().substr(m.out.str().rfind("Coop")),
              "Coop command menu (port-only) at frame 39: closed (Triangle)\n");
}

TEST(CoopCommandMenuFrame, TwoPartnersHaveNoLeftEntry) {
    MenuLoop m;
    m.partners = 2;
    m.presses({0, 2});  // Left: no third partner
    EXPECT_EQ(m.driver.state.page, 0);
    // These presses carry on from page 0, since the empty Left changed nothing.
    m.presses({3, 2, 3});  // All, Tasks, Follow me
    EXPECT_EQ(*m.slots[0], menu_command(0, 3, 0));
    EXPECT_EQ(*m.slots[1], menu_command(0, 3, 1));
    EXPECT_NE(m.out.str().find("role \"follow\" to all partners; ticker \"All: Follow me\"\n"),
              std::string::npos);
}

TEST(CoopCommandMenuFrame, OpeningRulesAndWithheldButtons) {
    MenuLoop m;
    m.partners = 0;
    m.press(0);
    EXPECT_FALSE(m.driver.state.open);
    m.partners = 1;
    tovik::CoopMenuFrame f;
    f.frame = 1;
    f.down = {true, false, false, false, false};
    f.partner_count = 1;
    // While the chooser is shown, Up does not open the menu, although there is a partner to
    // command.
    f.chooser_shown = true;
    tovik::coop_command_menu_frame(m.driver, f, m.host, m.slots, m.out);
    EXPECT_FALSE(m.driver.state.open);
    // A frame with nothing down lets Up go, so that the next Up counts as a fresh press.
    m.run({});

    // Opening withholds the pad; held Up is no new press.
    EXPECT_EQ(m.run({true, false, false, false, false}),
              (tovik::CoopMenuButtons{true, true, true, true, true}));
    EXPECT_TRUE(m.driver.state.open);
    EXPECT_EQ(m.run({true, false, false, false, false}),
              (tovik::CoopMenuButtons{true, true, true, true, true}));
    // Page 1 is where a one-partner menu opens; had the held Up counted again, it would have
    // chosen "Command" and moved to page 2.
    EXPECT_EQ(m.driver.state.page, 1);
    // Closing with Triangle while Down is held: both stay withheld until let go.
    EXPECT_EQ(m.run({false, true, false, false, true}),
              (tovik::CoopMenuButtons{true, true, true, true, true}));
    EXPECT_FALSE(m.driver.state.open);
    // Triangle has been let go and drops out, but Down is still held. Passing it on now would give
    // the game a press that was meant for the menu.
    EXPECT_EQ(m.run({false, true, false, false, false}),
              (tovik::CoopMenuButtons{false, true, false, false, false}));
    EXPECT_EQ(m.run({false, false, false, false, false}), (tovik::CoopMenuButtons{}));
    // After a frame with Down released, a new Down belongs to the game, as the menu is closed.
    EXPECT_EQ(m.run({false, true, false, false, false}), (tovik::CoopMenuButtons{}));
}

}  // namespace
}  // namespace coop_command_menu_test
