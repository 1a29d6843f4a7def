/*
 * Drives the front end's screens, from the title through the command center to the slide show,
 * against a host whose answers are scripted. The three fixtures build on one another: the first
 * wires host, card, profile and message box, the second adds the full command center layout and an
 * event log, the third a ZIRI archive. Button presses travel as whole frames through the frame
 * driver into the runtime, while some tests call a runtime method or send a message directly.
 * Results are read back from the popup queue, the canvas children, widget state and the logs kept
 * by the host callbacks. Layouts and host answers have to be in place before a screen opens,
 * because activation already reads many of them.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_level_table.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"
#include "scripted_card.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::GuiFrameDriver;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;
using tovik::test::ScriptedCard;

// The buttons become direct children in the order given, and the focus tests depend on that order:
// with "newagent", "loadagent", "options", Up from "options" passes a disabled "loadagent" and
// lands on "newagent".
NodeSpec screen_of(const std::string& name, const std::vector<std::string>& buttons) {
    NodeSpec root = node("GuiWidget", name);
    for (const std::string& button : buttons)
        root.children.push_back(node("GuiButtonWidget", button));
    return root;
}

// The agent's profile as the command center reads it.
struct ScriptedProfile {
    // The keys must be in the form lowercase_level_key gives, since the lookup is an exact match.
    // CommandCenterTest starts with the keys of all levels in here, and a test closes a level by
    // erasing its key.
    std::set<std::string> completed;       // lower-case level keys
    // The list is flat, so its length is three times the number of rows: {500, 0, 0, 501, 0x0101,
    // 0} is row 0 with string 500 and row 1 with string 501. The row index is also the key of
    // bonus_items.
    std::vector<std::int32_t> bonus_rows;  // three words a row: string id, state, spare
    std::map<std::int32_t, std::string> string_keys;
    // Keyed by row index. The callback reads it with operator[], so a row that was never filled
    // answers with an empty list rather than failing; string_keys behaves the same way with an
    // empty string.
    std::map<std::int32_t, std::vector<BonusItem>> bonus_items;
    std::set<std::int32_t> new_files;  // level numbers with unseen entries
    // From level name to the prefix of its completion flag: {"TORONTO1", "T1"} goes together with
    // the flag "T1_COMPLETED" in flags. A name that is not listed gives an empty string.
    std::map<std::string, std::string> lookups;
    std::set<std::string> flags;
    // Level numbers count from 1 while slots count from 0, so slot 0 is level 1 and slot 16 is
    // level 17. The category the runtime passes is not compared, so a pair answers for whatever
    // category is asked about.
    std::set<std::pair<std::int32_t, std::int32_t>> unlocked;  // (level number, item) of the movies
    std::map<std::int32_t, std::uint8_t> bytes;
    // One line for a call, as "level category item mark". Playing the training slot, number 23,
    // therefore leaves "24 5 0 1". Tests that install their own on_mission_start no longer fill
    // this list.
    std::vector<std::string> marks;  // mission_start calls

    // The callbacks hold a pointer to this object and read its members when they are called, so a
    // test can change the profile at any time and the runtime's next question sees it. The object
    // has to stay where it is for as long as the host may call. Attaching again, or assigning a
    // callback later, replaces what was set here, which the derived fixtures use.
    void attach(RecordingGuiHost& host) {
        host.on_profile_level_completed = [this](std::uint32_t, const std::string& key) {
            return completed.count(key) ? 1 : 0;
        };
        host.on_profile_bonus_vector = [this](std::uint32_t, std::int32_t) { return bonus_rows; };
        host.on_string_table_key = [this](std::int32_t id) { return string_keys[id]; };
        host.on_profile_bonus_items = [this](std::uint32_t, std::int32_t, std::int32_t row) {
            return bonus_items[row];
        };
        host.on_profile_level_bonus = [this](std::uint32_t, std::int32_t level, std::int32_t) {
            return new_files.count(level) ? 1 : 0;
        };
        host.on_profile_lookup = [this](std::uint32_t, const std::string& key) {
            // find is used instead of operator[] so that asking about an unknown key does not add
            // it to the map.
            const auto found = lookups.find(key);
            return found == lookups.end() ? std::string() : found->second;
        };
        host.on_profile_flag = [this](std::uint32_t, const std::string& name) {
            return flags.count(name) != 0;
        };
        host.on_agent_ziri_unlock = [this](std::uint32_t, std::int32_t level, std::int32_t,
                                           std::int32_t item) {
            return unlocked.count({level, item}) ? 1 : 0;
        };
        host.on_profile_byte = [this](std::uint32_t, std::int32_t offset) {
            // Offsets that were not set read as 0. The typed zero keeps both arms of the
            // conditional a std::uint8_t, which is then the type the lambda returns.
            return bytes.count(offset) ? bytes[offset] : std::uint8_t{0};
        };
        host.on_mission_start = [this](std::uint32_t, std::int32_t level, std::int32_t category,
                                       std::int32_t item, std::uint8_t mark) {
            marks.push_back(std::to_string(level) + " " + std::to_string(category) + " " +
                            std::to_string(item) + " " + std::to_string(mark));
            return 0;
        };
        host.on_profile_agent_name = [](std::uint32_t) {
            return std::optional<std::string>("Bob");
        };
        host.on_profile_rank_string = [](std::uint32_t) {
            return std::optional<std::string>("Agent");
        };
        host.on_profile_clp = [](std::uint32_t) { return 1250; };
        host.on_font_line_height = [](std::int32_t) { return std::uint8_t{16}; };
    }
};

// The front end's first screens over a scripted card, with the message box
// serving the popups and whole frames driving them.
struct FrontScreenTest : ::testing::Test {
    // Members are constructed in the order they are declared, and this order is needed: the
    // runtime is built from the host and the handlers, and the frame driver from the runtime.
    // Moving runtime above either of the first two would pass it an object not yet constructed.
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    GuiFrameDriver frames{runtime};
    ScriptedCard card;
    ScriptedProfile profile;
    // The clock the host reports, used for the title's idle wait. It moves only when a test
    // assigns it; frame() advances frame_ms, the time behind the pad's ticks, and leaves this one
    // alone. A test can therefore jump to 30,000 ms without running the frames in between.
    std::uint32_t now_ms = 0;
    std::uint32_t frame_ms = 0;
    bool card_has_agents = false;
    bool lan_offered = false;

    // The strings, the card and the profile are attached before the message box is created and
    // before any screen can be opened. Derived fixtures call this first and then replace callbacks
    // and files, so anything they set before this call could be overwritten here.
    void SetUp() override {
        tovik::test::add_card_strings(host);
        host.strings.insert({{"MB_OK", "OK"},
                             {"MB_Yes", "Yes"},
                             {"MB_No", "No"},
                             {"MC_INITNOCARD", "No card"},
                             {"MC_INITNOSPACE", "Needs 1000 KB"},
                             {"MC_LOADTITLE", "Load agent"},
                             {"MC_EMPTY", "Empty"},
                             {"MC_CORRUPT", "Corrupt"},
                             {"MC_BADLOAD", "Bad load"}});
        card.attach(host, runtime);
        profile.attach(host);
        host.on_clock_ms = [this] { return now_ms; };
        host.on_card_has_agents = [this] { return card_has_agents; };
        host.on_online_available = [this] { return lan_offered; };
        host.on_profile_select = [](std::uint32_t) {};
        host.on_play_music = [](std::int32_t) {};
        host.on_current_agent = [] { return GuiHost::kLoadedAgent; };
        // The size that the title's space alert starts from. With 16,000 bytes, 17 KB free is
        // enough and 16 KB is not, as the cases in TheTitlesSpaceAlert show, so changing this
        // number shifts their limits.
        host.on_agent_save_size = [](std::uint32_t) { return 16000; };
        host.on_world_fader = [](std::int32_t) {};
        handlers.agent_create_setup = [](GuiWidgetStore&, Widget& widget) {
            widget.data.agent_create = std::make_unique<GuiAgentEditRecord>();
        };
        runtime.native_screens = true;
        runtime.char_map.loaded = true;
        runtime.char_map.count = 95;
        serve("msgbox", tovik::test::message_box_file());
        // The front end keeps its message box for good: no reference count.
        runtime.message_box = runtime.create_screen("GuiMessageBox", std::string("msgbox"));
        // The box is made with create_screen rather than open(), so its buttons have to be made
        // focusable here. Without that, the tests that answer a popup by pressing a pad button
        // would have no button to take the focus.
        make_buttons_focusable(*runtime.message_box);
        // The same layout goes in under both spellings, so a load by either name finds it, whether
        // the test or the runtime asks. The select screen is treated alike.
        serve("TITLESCR", screen_of("title", {"newagent", "loadagent", "options"}));
        serve("titlescr", screen_of("title", {"newagent", "loadagent", "options"}));
        serve("onoffsel", screen_of("select", {"offline", "online", "lan"}));
        serve("ONOFFSEL", screen_of("select", {"offline", "online", "lan"}));
        // A stub that is just enough for the command center to open after the select screen.
        // CommandCenterTest serves its full layout under the same name, which replaces this one.
        serve("CMDCENTR", screen_of("center", {"start"}));
        // The slot buttons are named by their number, "0" to "7", and the tests find them with
        // std::to_string. "back" comes after them and is where the focus goes when no slot can
        // take it.
        NodeSpec load = screen_of("load", {"0", "1", "2", "3", "4", "5", "6", "7", "back"});
        load.children.push_back(node("GuiTextWidget", "menutitle"));
        serve("AGENTOPN", load);
    }
    void serve(const std::string& file, const NodeSpec& root) {
        // Both the bare name and the name with ".GUI" are filled, and serving a name again
        // replaces its layout for later loads. A screen that is already loaded keeps the widgets
        // it has.
        host.files[file] = host.files[file + ".GUI"] = gui_bytes(root);
    }
    // Loads a screen; its buttons take the focus. Opens it unless told not to.
    Widget* open(const std::string& class_name, const std::string& file, bool activate = true) {
        Widget* root = runtime.load_screen(class_name, file);
        if (!root) return nullptr;
        // This comes before activation because activation may already give a button the focus: the
        // select screen has "offline" focused as soon as it is open.
        make_buttons_focusable(*root);
        // With activate false the screen is loaded but not yet running, so a test can still add
        // children. The auto-saver test needs this, because its saver acts during activation.
        if (activate) runtime.activate_screen(root, 0);
        return root;
    }
    static void make_buttons_focusable(Widget& widget) {
        // Type 2 is the button class. The walk goes through the whole tree, since command center
        // buttons sit inside group widgets and not directly under the root.
        if (widget.type == 2) widget.flags |= kWidgetFocusable;
        for (Widget* child : widget.children) make_buttons_focusable(*child);
    }
    void frame(std::uint32_t buttons = 0) {
        // Time moves before the frame runs, so the first frame is at 100 ms and no two frames
        // share a time. The step is for the pad's ticks; the runtime's update still gets the
        // driver's default of 1/60 s.
        frame_ms += 100;
        frames.frame_at(frame_ms, buttons);
    }
    void press(std::uint32_t button) {
        // The button is down for one frame and up for the next. The released frame makes the
        // following press of the same button a new press instead of a held one, and it also
        // destroys roots that the first frame queued for release. Code that counts frames or time
        // has to count a press as two frames, or 200 ms.
        frame(button);
        frame();
    }
    Widget* top() const {
        // Children at the end of the canvas list lie on top, so the last one is the screen in
        // front. The result is null when nothing is open, which is why tests assert it before
        // reading its type.
        return runtime.canvas.children.empty() ? nullptr : runtime.canvas.children.back();
    }
    bool open_on_canvas(const Widget* screen) const {
        const auto& c = runtime.canvas.children;
        // Only the pointer is compared and the screen itself is not read, so this can be asked
        // about a screen that has just been closed.
        return std::find(c.begin(), c.end(), screen) != c.end();
    }
    std::vector<std::string> popups() const {
        // Gives the queue from front to back, an entry as "kind title/message value". A popup with
        // an empty title keeps the slash, as in "0 /Updating agents to new format 0", so comparing
        // one string checks all four parts.
        std::vector<std::string> out;
        for (const GuiPopupRecord& p : runtime.popup_queue)
            out.push_back(std::to_string(p.kind) + " " + p.title + "/" + p.message + " " +
                          std::to_string(p.value));
        return out;
    }
    Widget& child(Widget* screen, const std::string& name) const {
        // The search goes below the direct children: "play_mission" is found although it sits
        // inside "mission_grp". Returning a reference lets a test read or change the widget in the
        // same expression.
        Widget* found = GuiRuntime::find_widget(screen, name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
};

// ------------------------------------------------------------ title screen

TEST_F(FrontScreenTest, TheTitleWarnsOnceWithoutACard) {
    // The title looks at the card while it is being activated, so the card has to be taken out
    // before open().
    card.present = false;
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(popups(), (std::vector<std::string>{"4 MC_ALERT/No card 1"}));
    EXPECT_EQ(title->popup_id, runtime.popup_queue.front().id);
    EXPECT_EQ(runtime.title_card_checked, 1);

    // Yes: play goes on without a card.
    runtime.card_expected = 1;
    // Cross presses the popup's focused button, Yes. card_expected was set to 1 just before so
    // that its fall to 0 can be seen as the effect of this answer.
    press(kPadCross);
    EXPECT_EQ(runtime.card_expected, 0);
    EXPECT_TRUE(popups().empty());

    // A second title screen does not check again.
    runtime.destroy_widget(title);
    frame();  // the closed title is released
    // The count is taken before the second title opens and must not grow. title_card_checked is 1
    // from the first title, so opening another neither refreshes the card status nor queues an
    // alert.
    const std::size_t refreshes = host.calls_of("refresh_card_status").size();
    Widget* again = open("GuiTitleScreen", "TITLESCR");
    EXPECT_EQ(host.calls_of("refresh_card_status").size(), refreshes);
    EXPECT_TRUE(popups().empty());

    // No (or back) checks again: still no card, so the alert comes back;
    // with the card in, the agent's card becomes this one.
    runtime.title_card_check(*again, true);
    // Called directly with true, the check runs although title_card_checked is already set.
    // Triangle then answers No, which repeats the check: the alert returns while the card is out,
    // and once card 42 is in, the same answer ends with an empty queue and 42 as the agent's card.
    ASSERT_EQ(popups().size(), 1u);
    press(kPadTriangle);
    EXPECT_EQ(popups(), (std::vector<std::string>{"4 MC_ALERT/No card 1"}));
    card.present = true;
    card.id = 42;
    press(kPadTriangle);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(runtime.agent_card_id, 42);
}

TEST_F(FrontScreenTest, TheTitlesSpaceAlert) {
    struct Case {
        const char* what;
        bool formatted;
        std::int32_t free_kb;
        bool agents;
        std::optional<std::string> text;
        std::vector<std::string> popups;
    };
    // The save size of 16,000 bytes makes 17 KB the amount needed: 17 free raises nothing, 16
    // raises the alert. In the text the first "1000" becomes the amount and a later one stays, so
    // "Needs 1000 KB, not 1000" reads "Needs 17 KB, not 1000". Texts without "1000" are shown
    // unchanged. An unformatted card or one that holds agents gets no alert, however little is
    // free.
    const Case cases[] = {
        {"exactly enough", true, 17, false, "Needs 1000 KB", {}},
        {"one KB short",
         true,
         16,
         false,
         "Needs 1000 KB, not 1000",
         {"4 MC_ALERT/Needs 17 KB, not 1000 1"}},
        {"a text without the number", true, 0, false, "No room", {"4 MC_ALERT/No room 1"}},
        {"a short text", true, 0, false, "100", {"4 MC_ALERT/100 1"}},
        {"unformatted", false, 0, false, "x", {}},
        {"agents on the card", true, 0, true, "x", {}},
    };
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    for (const Case& c : cases) {
        while (!runtime.popup_queue.empty()) runtime.close_popup(-1);
        // The card is changed after the title is open, so opening it has no part in these results.
        // The check further down is called with true because the title's own check has already
        // been made.
        card.formatted = c.formatted;
        card.free_kb = c.free_kb;
        card_has_agents = c.agents;
        if (c.text)
            host.strings["MC_INITNOSPACE"] = *c.text;
        else
            host.strings.erase("MC_INITNOSPACE");
        runtime.title_card_check(*title, true);
        EXPECT_EQ(popups(), c.popups) << c.what;
    }
    // Without the string the check raises an error instead of queueing a popup. It has to get as
    // far as the space alert for that, so it relies on the last case having left the card
    // formatted; a new last case with an unformatted card would change what is tested here.
    host.strings.erase("MC_INITNOSPACE");
    card_has_agents = false;
    card.free_kb = 0;
    EXPECT_EQ(error_of([&] { runtime.title_card_check(*title, true); }),
              "gui runtime: unhosted NULL MC_INITNOSPACE string (00288430)");
}

TEST_F(FrontScreenTest, TheLoadButtonFollowsTheCardsAgents) {
    card_has_agents = true;
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    Widget& load = child(title, "loadagent");
    // The button about to be disabled is given the focus on purpose. When the agents go, the title
    // must move the focus on to the next button, "options", in the same frame that disables this
    // one.
    runtime.set_focus(&load);
    frame();
    EXPECT_TRUE(load.has(kWidgetEnabled));
    EXPECT_EQ(runtime.focused(), &load);
    card_has_agents = false;
    frame();
    EXPECT_FALSE(load.has(kWidgetEnabled));
    EXPECT_EQ(runtime.focused(), &child(title, "options"));
    press(kPadUp);
    EXPECT_EQ(runtime.focused(), &child(title, "newagent"));  // the load button is passed over
    card_has_agents = true;
    frame();
    EXPECT_TRUE(load.has(kWidgetEnabled));
    // card_expected follows the card on every title frame.
    card.present = false;
    // Changing the scripted card does not by itself tell the runtime. refresh passes the new state
    // on, after which an ordinary title frame, with no button pressed, clears card_expected.
    card.refresh(runtime);
    runtime.card_expected = 1;
    frame();
    EXPECT_EQ(runtime.card_expected, 0);
}

TEST_F(FrontScreenTest, TheIdleMovieAfterThirtyQuietSeconds) {
    card_has_agents = true;
    host.on_demo_count_1302f0 = [] { return 1; };
    runtime.idle_movies_allowed = 1;
    runtime.flow_request = 2;
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    EXPECT_EQ(title->screen_flag, 1);
    // The wait started at 0 when the title opened, and 30,000 ms is the limit itself, which is not
    // enough. The press at 20,000 starts it again, so 30,100 is only 10,100 ms of quiet, while
    // 50,100 is 30,100 ms and starts the movie. The clock runs backwards once here, which works
    // because the test sets it freely.
    now_ms = 30000;
    frame();
    EXPECT_EQ(runtime.flow_request, 2);  // not more than 30 s yet
    now_ms = 20000;
    press(kPadDown);  // input restarts the wait
    now_ms = 30100;
    frame();
    EXPECT_EQ(runtime.flow_request, 2);
    now_ms = 50100;
    frame();
    EXPECT_EQ(runtime.flow_request, 4);
    EXPECT_EQ(runtime.previous_flow_request, 2);
    EXPECT_EQ(runtime.movie_pending, 1);
    EXPECT_EQ(runtime.movie_name, "IDLE");

    // Under another screen the wait keeps restarting.
    runtime.flow_request = 2;
    runtime.movie_pending = 0;
    // The popup lies over the title during the frame at 200,000, and that frame restarts the wait.
    // At 229,000, with the popup gone, 29,000 ms have passed and nothing starts; without the
    // restart the wait would have been far over the limit.
    runtime.open_popup(0, std::nullopt, std::string("busy"), nullptr, 0);
    now_ms = 200000;
    frame();
    runtime.close_popup(-1);
    now_ms = 229000;
    frame();
    EXPECT_EQ(runtime.flow_request, 2);
    EXPECT_EQ(runtime.movie_pending, 0);
    // Without the front end's leave nothing is asked.
    runtime.idle_movies_allowed = 0;
    // By now the title has been quiet for more than 170 seconds, so idle_movies_allowed being 0 is
    // what keeps the request at 2.
    now_ms = 400000;
    frame();
    EXPECT_EQ(runtime.flow_request, 2);
}

TEST_F(FrontScreenTest, TheTitlesButtons) {
    card_has_agents = true;
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    // A screen that does not load leaves the title in place, after the wait.
    runtime.character_data_ready = 0;
    std::vector<std::string> waits;
    host.on_wait_begin = [&] {
        waits.push_back("begin " + std::to_string(runtime.popup_queue.size()));
    };
    host.on_wait_end = [&] {
        waits.push_back("end " + std::to_string(runtime.popup_queue.size()));
    };
    host.strings["LoadCharData"] = "Loading";
    runtime.set_focus(&child(title, "newagent"));
    press(kPadCross);
    EXPECT_EQ(waits, (std::vector<std::string>{"begin 0", "end 0"}));
    EXPECT_EQ(top(), title);
    EXPECT_EQ(error_of([&] { runtime.send_message(nullptr, title, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted activation without a sender (00287e00)");

    runtime.set_focus(&child(title, "loadagent"));
    press(kPadCross);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 9);  // GuiAgentLoad
    EXPECT_FALSE(open_on_canvas(title));
}

// ------------------------------------------------- online-offline select

TEST_F(FrontScreenTest, TheSelectOffersLanOnlyWhenTheHostDoes) {
    for (bool offered : {false, true}) {
        // Set before the screen opens, since opening decides whether the LAN button is shown.
        lan_offered = offered;
        Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
        ASSERT_NE(select, nullptr);
        Widget& lan = child(select, "lan");
        EXPECT_EQ(lan.has(kWidgetShown), offered);
        EXPECT_EQ(lan.text, offered ? "Play LAN" : "Hello");
        EXPECT_EQ(runtime.focused(), &child(select, "offline"));
        // Closing takes the screen off the canvas, releasing gives back the reference that loading
        // took, and destroy_roots destroys what is then queued. Leaving one out could let the
        // second round find the first round's screen, with its LAN button already set up, instead
        // of a fresh one.
        runtime.destroy_widget(select);
        runtime.release_screen(select);
        runtime.destroy_roots();
    }
}

TEST_F(FrontScreenTest, TheOnlineAndLanButtonsFollowTheCard) {
    lan_offered = true;
    Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
    Widget& online = child(select, "online");
    Widget& lan = child(select, "lan");
    runtime.set_focus(&online);
    frame();
    EXPECT_TRUE(online.has(kWidgetEnabled));
    // After the refresh a single frame disables both network buttons. "online" had the focus, so
    // it has to be handed on, and "offline" is the one button left that can hold it.
    card.present = false;
    card.refresh(runtime);
    frame();
    EXPECT_FALSE(online.has(kWidgetEnabled));
    EXPECT_FALSE(lan.has(kWidgetEnabled));
    EXPECT_EQ(runtime.focused(), &child(select, "offline"));  // handed on first
    press(kPadDown);
    EXPECT_EQ(runtime.focused(), &child(select, "offline"));  // nothing else to take it
    card.present = true;
    card.refresh(runtime);
    frame();
    EXPECT_TRUE(online.has(kWidgetEnabled));
    EXPECT_TRUE(lan.has(kWidgetEnabled));

    // Without LAN play on offer the LAN button is left to itself.
    lan_offered = false;
    card.present = false;
    card.refresh(runtime);
    frame();
    EXPECT_TRUE(lan.has(kWidgetEnabled));
    EXPECT_FALSE(online.has(kWidgetEnabled));
}

TEST_F(FrontScreenTest, TheSelectsChoices) {
    struct Case {
        const char* button;
        bool offered;
        bool modes_before;
        std::array<bool, 3> modes;
        std::uint8_t next_type;  // 0: nothing opened
    };
    // The modes are listed as online_mode, lan_session, lan_mode. All three start at modes_before,
    // chosen as the opposite of what the choice should set, so a mode left alone shows up. The
    // last row is different: it starts with all of them true and expects them still true, because
    // pressing "lan" without LAN on offer must not write them.
    const Case cases[] = {
        {"offline", true, true, {false, false, false}, 11},
        {"online", true, false, {true, false, false}, 0},  // no online connect file here
        {"lan", true, false, {true, true, true}, 11},
        {"lan", false, true, {true, true, true}, 11},  // modes untouched
    };
    for (const Case& c : cases) {
        lan_offered = c.offered;
        runtime.online_mode = runtime.lan_session = runtime.lan_mode = c.modes_before;
        // A stale slot from an earlier visit. Choosing offline or LAN must clear it to -1, and the
        // command center that opens then starts on slot 22.
        runtime.command_center_slot = 5;
        Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
        Widget& button = child(select, c.button);
        // Without LAN on offer the button is hidden. Showing it by hand lets the last case press
        // it all the same.
        button.flags |= kWidgetShown;
        runtime.set_focus(&button);
        press(kPadCross);
        SCOPED_TRACE(std::string(c.button) + (c.offered ? " offered" : ""));
        EXPECT_EQ((std::array<bool, 3>{runtime.online_mode, runtime.lan_session, runtime.lan_mode}),
                  c.modes);
        EXPECT_FALSE(open_on_canvas(select));  // closed even when nothing loaded
        if (c.next_type) {
            ASSERT_NE(top(), nullptr);
            EXPECT_EQ(top()->type, c.next_type);
            // A fresh entry: the command center forgot where it was.
            EXPECT_EQ(runtime.command_center_slot, -1);
            EXPECT_EQ(top()->data.command_center->selected_slot, 22);
            runtime.destroy_widget(top());
        } else {
            EXPECT_EQ(top(), nullptr);
        }
        // Screens that were opened still hold references and would be found again, with their old
        // state, in the next round. The loop releases and destroys roots from the back until the
        // message box is the last one left. The box was created first in SetUp, so everything
        // behind it belongs to this test.
        while (!runtime.roots.empty() && runtime.roots.back() != runtime.message_box) {
            Widget* root = runtime.roots.back();
            while (root->ref_count > 0) runtime.release_screen(root);
            runtime.destroy_roots();
        }
    }
    Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
    EXPECT_EQ(error_of([&] { runtime.send_message(nullptr, select, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted activation without a sender (reads sender +4) (002a0204)");
    // Triangle goes back to the title screen.
    card_has_agents = true;
    press(kPadTriangle);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 3);
}

// ------------------------------------------------------- agent load screen

TEST_F(FrontScreenTest, OlderAgentsAreRenamedUnderOneNotice) {
    // The first entry already has the current form and shows as Bob in slot 3. The two old names
    // are renamed, Amy into slot 0 and Kim into slot 1, while "ICON.SYS" is no agent and takes no
    // slot.
    card.entries = {"0b1Q1D3", "Amy.agt1", "Kim.AGT2", "ICON.SYS"};
    card.refresh(runtime);
    std::vector<std::string> shown_during_renames;
    // The notice is open only while open() is running, so this callback is the place to see it. It
    // notes the card's owner and the front popup at each wait. Two renames give two waits, and
    // afterwards the owner is 0 again and the queue is empty.
    host.on_card_wait_poll = [&] {
        card.wait_owners.push_back(runtime.card_owner);
        shown_during_renames.push_back(popups().empty() ? "" : popups().front());
    };
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    ASSERT_NE(load, nullptr);
    EXPECT_EQ(card.events,
              (std::vector<std::string>{"rename Amy.agt1 0a1O1[0", "rename Kim.AGT2 0k1K1O1"}));
    EXPECT_EQ(card.wait_owners, std::vector<std::uint32_t>(2, GuiRuntime::kCardOwnerFormatUpdate));
    EXPECT_EQ(shown_during_renames,
              std::vector<std::string>(2, "0 /Updating agents to new format 0"));
    EXPECT_EQ(runtime.card_owner, 0u);
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(child(load, "menutitle").text, "Load agent");
    const char* texts[8] = {"Amy", "Kim", "Empty", "Bob", "Empty", "Empty", "Empty", "Empty"};
    for (int k = 0; k < 8; ++k) {
        Widget& slot = child(load, std::to_string(k));
        EXPECT_EQ(slot.text, texts[k]) << k;
        // std::string on one side makes this a comparison of text. Comparing two char pointers
        // would compare addresses.
        EXPECT_EQ(slot.has(kWidgetEnabled), texts[k] != std::string("Empty")) << k;
    }
    // Later rebuilds find the current names and rename nothing.
    frame();
    frame();
    EXPECT_EQ(card.events.size(), 2u);
}

TEST_F(FrontScreenTest, AnEmptyCardMovesTheFocusOffTheSlots) {
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    // The focus is put on a slot that the next frame disables because the card is empty. "back" is
    // the first button after the slots that can still take it.
    runtime.set_focus(&child(load, "2"));
    frame();
    EXPECT_EQ(runtime.focused(), &child(load, "back"));
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(child(load, std::to_string(k)).has(kWidgetEnabled));
    // An agent appearing while the screen itself has the focus draws it in.
    card.entries = {"0b1Q1D3"};
    card.refresh(runtime);
    // The focus is on the screen, not on one of its buttons. In that state the frame that lists
    // the new agent moves the focus to its slot, number 3.
    runtime.set_focus(load);
    frame();
    EXPECT_EQ(runtime.focused(), &child(load, "3"));
}

TEST_F(FrontScreenTest, LoadingAnAgent) {
    card.entries = {"0b1Q1D3"};
    card.refresh(runtime);
    // The callback reads this variable when it is called, so assigning it sets how the next load
    // ends: 2 shows "Corrupt", 1 shows "Bad load", 0 is success. After either failure the load
    // screen stays open.
    std::int32_t result = 2;
    std::vector<std::string> loads;
    host.on_agent_load = [&](std::uint32_t agent, const std::string& name, std::int32_t slot) {
        loads.push_back(std::to_string(agent) + " " + name + " " + std::to_string(slot));
        return result;
    };
    host.on_agent_loaded = [&](std::uint32_t agent) {
        loads.push_back("loaded " + std::to_string(agent));
    };
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    runtime.set_focus(&child(load, "3"));
    press(kPadCross);
    EXPECT_EQ(loads, (std::vector<std::string>{"4096 Bob 3"}));
    EXPECT_EQ(popups(), (std::vector<std::string>{"2 MC_ERROR/Corrupt -1"}));
    press(kPadCross);  // OK: nothing changes
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(top(), load);

    result = 1;
    runtime.set_focus(&child(load, "3"));
    press(kPadCross);
    EXPECT_EQ(popups(), (std::vector<std::string>{"2 MC_ERROR/Bad load -1"}));
    runtime.close_popup(-1);

    // A press from something other than a button does nothing.
    loads.clear();
    EXPECT_TRUE(runtime.send_message(&child(load, "menutitle"), load, kMsgPressed, 0, 0));
    EXPECT_TRUE(loads.empty());

    // On success the host hears first of the load and then that the agent is loaded, and the
    // screen gives way to the select screen, type 10. The failures above never reached the second
    // call.
    result = 0;
    lan_offered = false;
    runtime.set_focus(&child(load, "3"));
    press(kPadCross);
    EXPECT_EQ(loads, (std::vector<std::string>{"4096 Bob 3", "loaded 4096"}));
    EXPECT_FALSE(open_on_canvas(load));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 10);
}

TEST_F(FrontScreenTest, TriangleOnTheFirstPadLeavesTheLoadScreen) {
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    GuiInputEvent second;
    // The handler is called directly because the frame driver feeds port 0 alone. On port 1 the
    // same button is answered with false and the screen stays; the press through port 0 then leads
    // to the title, type 3.
    second.port = 1;
    second.code = kPadTriangle;
    EXPECT_FALSE(runtime.agent_load_input(*load, second));
    card_has_agents = true;
    press(kPadTriangle);
    EXPECT_FALSE(open_on_canvas(load));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 3);
}

TEST_F(FrontScreenTest, TheSlotListIsRebuiltOnceAGuiFrameHasPassed) {
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    // Counts rebuilds through a side effect. The card is empty, so a rebuild asks for the
    // "MC_EMPTY" text once for each of the eight slots, and dividing by 8 gives the number of
    // rebuilds. With an agent on the card there would be fewer requests and the division would be
    // wrong.
    const auto rebuilds = [&] {
        std::size_t count = 0;
        for (const auto& call : host.calls)
            if (call.operation == "GetString" && call.arguments[0] == "\"MC_EMPTY\"") ++count;
        return count / 8;
    };
    std::vector<std::size_t> counts;
    // Opening the screen may already have built the list, so the counts are taken relative to this
    // point. counts[k] is the total after k + 1 updates: counts[18] being 19 means that the first
    // 19 updates each rebuilt once.
    const std::size_t start = rebuilds();
    for (int k = 0; k < 23; ++k) {
        runtime.update(1.0f / 60.0f);  // half a GUI frame
        counts.push_back(rebuilds() - start);
    }
    // The first 19 updates use up the ten frames it starts with; then every
    // second update rebuilds.
    EXPECT_EQ(counts[18], 19u);
    EXPECT_EQ(counts[19], 19u);
    EXPECT_EQ(counts[20], 20u);
    EXPECT_EQ(counts[21], 20u);
    EXPECT_EQ(counts[22], 21u);
    // An update of 1/30 s is one whole GUI frame. It brings exactly one rebuild, from 21 to 22,
    // and leaves the countdown where it was, so at this rate every update behaves alike.
    const float before = load->countdown;
    runtime.update(1.0f / 30.0f);
    EXPECT_EQ(rebuilds() - start, 22u);
    EXPECT_FLOAT_EQ(load->countdown, before);
}

// ------------------------------------------------------------- auto-saver

TEST_F(FrontScreenTest, AnAutoSaverSavesOnceAndLeavesItsScreen) {
    serve("DEBRIEF", screen_of("debrief", {"next"}));
    host.on_profile_word = [](std::uint32_t, std::int32_t) { return 3; };
    host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("Bob"); };
    for (bool present : {true, false}) {
        // A new card clears the events of the round before, and it has to be attached again so
        // that the host's callbacks answer for its state. Without the reset the second round would
        // still show the first round's "save".
        card = ScriptedCard{};
        card.present = present;
        card.attach(host, runtime);
        runtime.card_expected = 0;
        runtime.agent_card_id = 7;
        Widget* screen = open("GuiWidget", "DEBRIEF", false);
        ASSERT_NE(screen, nullptr);
        // Screens place their auto-saver themselves.
        Widget& saver = widget_factory_by_id(runtime, 39);
        saver.name = "saver";
        saver.parent = screen;
        screen->children.push_back(&saver);
        runtime.activate_screen(screen, 0);
        // By the end of activation the saver has removed itself: it is marked freed and only
        // "next" remains under the screen. That happens with and without a card; the card decides
        // only whether there was a save. The card's owner is back to 0 in both rounds.
        EXPECT_TRUE(saver.freed);
        SCOPED_TRACE(present ? "with a card" : "without");
        EXPECT_EQ(card.events,
                  present ? std::vector<std::string>{"save"} : std::vector<std::string>{});
        EXPECT_EQ(screen->children.size(), 1u);
        EXPECT_EQ(screen->children[0]->name, "next");
        EXPECT_EQ(runtime.card_owner, 0u);
        EXPECT_TRUE(popups().empty());
        frame();
        runtime.destroy_widget(screen);
    }
}

// ---------------------------------------------------------- command center

constexpr const char* kLongName = "special_ratings_with_a_name_of_forty_chrs";

// Builds the widgets the command center looks up by name, so a renamed entry would no longer be
// found. Slots 0 to 16 are "level0" to "level16", and the tests also use 21 for "online", 22 for
// "personnel" and 23 for "training". Groups are numbered as well: 0 is the slot ring, 1 missions,
// 2 online, 3 personnel, 4 ZIRI files and 5 movies.
NodeSpec command_center_file() {
    NodeSpec root = node("GuiWidget", "cmdcentr");
    const auto add = [](NodeSpec& parent, const std::string& cls, const std::string& name) {
        parent.children.push_back(node(cls, name));
    };
    for (int i = 0; i < 17; ++i) add(root, "GuiWidget", "level" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) add(root, "GuiWidget", "extra" + std::to_string(i));
    for (const char* name :
         {"unlock", "online", "personnel", "training", "arrows", "navigate", "navigatea",
          "onlinebutton_grp", "offlinebutton_grp", "label_region", "start_button"})
        add(root, "GuiWidget", name);
    for (const char* name : {"levelname1", "levelname2", "personnel_online_unlocked", "value_agent",
                             "value_rank", "value_clp", "value_region"})
        add(root, "GuiTextWidget", name);
    const auto group = [&](const std::string& name, const std::vector<std::string>& buttons) {
        root.children.push_back(screen_of(name, buttons));
    };
    group("buttons_grp", {});
    group("mission_grp", {"play_mission", "join_mission", "ziri_files"});
    group("online_grp", {"agency_cell", "contacts", "online_prefs", "messages"});
    group("personnel_grp", {"modify_agent", "statistics", "dossier", kLongName});
    group("ziri_grp", {"news_reports", "mission_data", "agency_files", "political_data",
                       "conspiracy_files", "media_files"});
    std::vector<std::string> movies;
    // Single digits get a leading zero, so the ten names run from "01" to "10".
    for (int i = 1; i <= 10; ++i) movies.push_back((i < 10 ? "0" : "") + std::to_string(i));
    group("movie_grp", movies);
    NodeSpec bonus = node("GuiWidget", "bonusmissions");
    bonus.children.push_back(node("GuiTextListWidget", "textlist"));
    root.children.push_back(bonus);
    return root;
}

struct CommandCenterTest : FrontScreenTest {
    std::vector<std::string> events;  // decorator events and GUI sounds

    void SetUp() override {
        FrontScreenTest::SetUp();
        serve("CMDCENTR", command_center_file());
        // Offset 2396 gives the region that the online panel shows; other offsets read as empty.
        // Tests that need an agent name for saving replace this callback, and the region goes with
        // it.
        host.on_profile_string = [](std::uint32_t, std::int32_t offset) {
            return offset == 2396 ? std::string("Europe") : std::string();
        };
        host.on_play_widget_sound = [](std::int32_t, Widget*, bool) { return true; };
        host.on_wait_begin = [] {};
        host.on_wait_end = [] {};
        // A fixed 8 units for each character makes widths easy to predict: ten characters measure
        // 80, whatever the letters are.
        host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) {
            return count * 8;
        };
        // Starting with all levels completed keeps them open, so a test states just the levels it
        // wants closed, by erasing their keys.
        for (const GuiLevel& level : kGuiLevels)
            profile.completed.insert(lowercase_level_key(level.name));
        // Logs two kinds of messages: id 6, which carries a decorator event to a widget, and
        // sounds that arrive at the canvas. Opening a screen already produces some of them, so
        // tests clear the list right before the step they look at. A receiver without a name
        // leaves a line that starts with a space.
        runtime.message_observer = [this](Widget* sender, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            if (id == 6 && receiver) events.push_back(receiver->name + " " + event_name(p1));
            if (id == kMsgPlaySound && receiver == &runtime.canvas)
                events.push_back("sound " + std::to_string(p1) + " from " +
                                 (sender ? sender->name : std::string("-")));
        };
    }
    static std::string event_name(std::int32_t id) {
        switch (id) {
            case 0x4AA2C8:
                return "onStateOn";
            case 0x4AA2D8:
                return "onLoseFocus";
            case 0x4AA2E8:
                return "onStateOff";
            case 0x4AA2F8:
                return "onGainFocus";
            case 0x4AA308:
                return "onDeactivate";
            case 0x4B9B58:
                return "onActivate";
            case 0x4B9B68:
                return "onWake";
            default:
                // An id that is not listed appears as its decimal number, so a failed comparison
                // shows which event came in.
                return std::to_string(id);
        }
    }
    Widget* open_center(bool fresh) {
        Widget* screen = runtime.load_screen("GuiCommandCenter", "CMDCENTR");
        if (!screen) return nullptr;
        make_buttons_focusable(*screen);
        // value tells activation how the screen is entered: 1 is a fresh start that forgets the
        // last visit, -1 restores it. It has to be set after loading and before activation, which
        // is why this does not go through open().
        screen->value = fresh ? 1 : -1;
        runtime.activate_screen(screen, 0);
        return screen;
    }
    GuiCommandCenterData& centre(Widget* screen) { return *screen->data.command_center; }
};

TEST_F(CommandCenterTest, TheSlotRingAndItsGroups) {
    runtime.command_center_slot = 4;  // forgotten by a fresh entry
    Widget* screen = open_center(true);
    ASSERT_NE(screen, nullptr);
    GuiCommandCenterData& c = centre(screen);
    EXPECT_EQ(c.selected_slot, 22);
    EXPECT_EQ(c.group, 0);
    // The two shoulder buttons are added to the repeating ones while the screen is open, and
    // ComingBackRestoresGroupSlotAndFocus checks that closing it takes them out again.
    EXPECT_EQ(runtime.repeat_buttons & (kPadL1 | kPadR1), kPadL1 | kPadR1);

    runtime.select_slot(*screen, 0, true);
    events.clear();
    // R1 goes down through the slots and L1 goes up, and the ring closes at its ends: from 0, R1
    // gives 23, and L1 returns to 0. With level1 hidden, the next L1 goes from 0 straight to 2.
    press(kPadR1);
    EXPECT_EQ(c.selected_slot, 23);
    EXPECT_EQ(events, (std::vector<std::string>{"sound 9 from cmdcentr", "level0 onLoseFocus",
                                                "training onGainFocus"}));
    press(kPadL1);
    EXPECT_EQ(c.selected_slot, 0);
    child(screen, "level1").flags &= static_cast<std::uint16_t>(~kWidgetShown);
    press(kPadL1);
    EXPECT_EQ(c.selected_slot, 2);  // the hidden slot is passed over

    // Cross: an available level opens the mission group; an unavailable
    // one plays the invalid sound from its slot.
    press(kPadCross);
    EXPECT_EQ(c.group, 1);
    EXPECT_TRUE(child(screen, "mission_grp").has(kWidgetShown));
    press(kPadTriangle);
    EXPECT_EQ(c.group, 0);
    profile.completed.erase("italy");
    // Erasing the key alone changes nothing on the open screen. This call works out the
    // availability again, and slot 3, the Italy level, becomes locked.
    runtime.level_availability(*screen);
    runtime.select_slot(*screen, 3, true);
    events.clear();
    runtime.diagnostic_lines.clear();
    press(kPadCross);
    EXPECT_EQ(c.group, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"sound 4 from level3"}));
    // The refusal says why in a line, not with its sound alone.
    EXPECT_EQ(runtime.diagnostic_lines,
              (std::vector<std::string>{
                  "command centre: \"level3\" is locked for this agent (its level is not open to it yet)"}));
    // Offline the panel of the level's needs says what opens it; in LAN or
    // online play, where the panel stays hidden, the slot is handed on for
    // the front end to say why.
    EXPECT_TRUE(runtime.refused_network_slots.empty());
    // The same refusal is repeated in online mode, where slot 3 is added to refused_network_slots.
    // Both the mode and the list are reset afterwards, since the steps that follow expect offline
    // play.
    runtime.online_mode = true;
    press(kPadCross);
    EXPECT_EQ(c.group, 0);
    EXPECT_EQ(runtime.refused_network_slots, (std::vector<std::int32_t>{3}));
    runtime.online_mode = false;
    runtime.refused_network_slots.clear();

    // Triangle from the ZIRI group: to the mission group, or to the ring
    // when the unlocked media are selected.
    runtime.select_slot(*screen, 2, true);
    press(kPadCross);
    runtime.enter_group(*screen, 4);
    press(kPadTriangle);
    EXPECT_EQ(c.group, 1);
    // Availability is written directly, as nothing in this profile opens slot 20. From that slot
    // Cross enters the ZIRI group at once, without the mission group in between, so Triangle has
    // to lead back to the ring.
    c.available[20] = 1;
    runtime.select_slot(*screen, 20, true);
    press(kPadCross);
    EXPECT_EQ(c.group, 4);
    press(kPadTriangle);
    EXPECT_EQ(c.group, 0);
}

TEST_F(CommandCenterTest, ComingBackRestoresGroupSlotAndFocus) {
    Widget* screen = open_center(true);
    runtime.select_slot(*screen, 22, true);
    press(kPadCross);
    ASSERT_EQ(centre(screen).group, 3);
    runtime.set_focus(&child(screen, kLongName));
    // The focus is set both in the runtime and in the group's own record, so the two agree when
    // the screen closes and its place is saved.
    centre(screen).group_focus[3] = &child(screen, kLongName);
    runtime.destroy_widget(screen);  // another page opens
    EXPECT_EQ(runtime.command_center_group, 3);
    EXPECT_EQ(runtime.command_center_slot, 22);
    // The saved name is cut to 31 characters, so kLongName is remembered as
    // "special_ratings_with_a_name_of_". No widget has exactly that name, which is why coming back
    // must accept a button whose name contains it.
    EXPECT_EQ(runtime.command_center_focus[3], std::string(kLongName).substr(0, 31));
    EXPECT_EQ(runtime.repeat_buttons & (kPadL1 | kPadR1), 0u);
    // The screen stays loaded; only the runtime's memory says where it was.
    centre(screen).group = 0;
    centre(screen).group_focus.fill(nullptr);
    frame();

    Widget* again = open_center(false);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(centre(again).group, 3);
    EXPECT_EQ(centre(again).selected_slot, 22);
    EXPECT_EQ(runtime.focused(), &child(again, kLongName));  // found by containment
}

TEST_F(CommandCenterTest, OfflineOnlineAndLanSetups) {
    struct Case {
        const char* what;
        bool online, lan;
        std::string available;  // slots 0-23
        bool online_enabled;
        bool region;
        bool lan_entries;
        std::string play_text;
    };
    host.strings["CreateGame"] = "Create";
    host.strings["PlayMission"] = "Play";
    // With the unlock check off and no level completed, availability depends on the play mode
    // alone. That makes the three strings of slots in the table comparable.
    runtime.level_unlock_check = false;
    profile.completed.clear();
    // A string has one digit for each slot. Offline opens levels 0 to 16 and the last two slots.
    // Online and LAN open the same nine levels, 0, 1, 2, 4, 5, 8, 12, 13 and 16, along with slots
    // 21 and 22, but not training. In LAN play slot 21 counts as available although the "online"
    // widget is disabled, so the two are checked separately.
    const Case cases[] = {
        {"offline", false, false, "111111111111111110000011", false, false, true, "Play"},
        {"online", true, false, "111011001000110010000110", true, true, true, "Create"},
        {"LAN", true, true, "111011001000110010000110", false, false, false, "Create"},
    };
    for (const Case& c : cases) {
        runtime.online_mode = c.online;
        runtime.lan_session = runtime.lan_mode = c.lan;
        events.clear();
        Widget* screen = open_center(true);
        ASSERT_NE(screen, nullptr);
        SCOPED_TRACE(c.what);
        std::string available;
        for (std::uint8_t a : centre(screen).available) available += a ? '1' : '0';
        EXPECT_EQ(available, c.available);
        EXPECT_EQ(child(screen, "online").has(kWidgetEnabled), c.online_enabled);
        // Disabling the widget must send its event exactly once. events was emptied before the
        // screen opened, so one entry is from this opening and not from an earlier case.
        EXPECT_EQ(std::count(events.begin(), events.end(), "online onDeactivate"),
                  c.online_enabled ? 0 : 1);
        EXPECT_EQ(child(screen, "value_region").has(kWidgetShown), c.region);
        EXPECT_EQ(child(screen, "label_region").has(kWidgetShown), c.region);
        if (c.region) {
            EXPECT_EQ(child(screen, "value_region").text, "Europe");
        }
        EXPECT_EQ(child(screen, "onlinebutton_grp").has(kWidgetShown), c.online && !c.lan);
        EXPECT_EQ(child(screen, "offlinebutton_grp").has(kWidgetShown), !(c.online && !c.lan));
        EXPECT_EQ(child(screen, "join_mission").has(kWidgetShown), c.online);
        for (const char* entry : {"agency_cell", "contacts", "messages"})
            EXPECT_EQ(child(screen, entry).has(kWidgetShown), c.lan_entries) << entry;
        EXPECT_EQ(child(screen, "play_mission").text, c.play_text);
        EXPECT_EQ(child(screen, "value_agent").text, "Bob");
        EXPECT_EQ(child(screen, "value_clp").text, "1250");
        runtime.destroy_widget(screen);
        frame();
    }
    // A completion key of 80 characters or more.
    profile.lookups["UKRAINE"] = std::string(70, 'K');
    EXPECT_EQ(error_of([&] { open_center(true); }),
              "gui runtime: unhosted sprintf overflow of the completion key (00297938)");
}

TEST_F(CommandCenterTest, TitlesOfTheInformationPanel) {
    host.strings["TORONTO1"] = "Toronto:   The Docks";
    host.strings["TORONTO2"] = "Toronto 2:";
    host.strings["TORONTO3"] = "Harbour Front";
    host.strings["Training"] = "Training: Basics";
    Widget* screen = open_center(true);
    struct Case {
        std::int32_t slot;
        std::string line1, line2, title;
    };
    // The title is split at the colon and the spaces after it are dropped, so "Toronto:   The
    // Docks" gives two clean lines. Nothing after the colon, or no colon at all, leaves the second
    // line empty. The order of the rows matters: slot 23 is no level and keeps the title that slot
    // 3 set just before it, which is the level's name because it has no string.
    const Case cases[] = {
        {0, "Toronto", "The Docks", "Toronto:   The Docks"},
        {1, "Toronto 2", "", "Toronto 2:"},
        {2, "Harbour Front", "", "Harbour Front"},
        {3, "ITALY", "", "ITALY"},            // no title string
        {23, "Training", "Basics", "ITALY"},  // non-level slots leave the title
    };
    for (const Case& c : cases) {
        runtime.select_slot(*screen, c.slot, true);
        EXPECT_EQ(child(screen, "levelname1").text, c.line1) << c.slot;
        EXPECT_EQ(child(screen, "levelname2").text, c.line2) << c.slot;
        EXPECT_EQ(runtime.level_title, c.title) << c.slot;
    }
    EXPECT_EQ(runtime.level_name, "ITALY");
    host.strings["Personnel"] = "Personnel";
    runtime.select_slot(*screen, 22, true);
    EXPECT_EQ(child(screen, "personnel_online_unlocked").text, "Personnel");
    EXPECT_EQ(child(screen, "levelname1").text, "");
}

TEST_F(CommandCenterTest, BonusMissionsOfALevelStillClosed) {
    profile.completed.erase("yemen1");
    profile.completed.erase("minsk");
    profile.bonus_rows = {500, 0, 0, 501, 0x0101, 0};
    // The strings name the levels in different case, "yemen1" and "MINSK", and both must be
    // matched to their slots, 7 and 9. The erased completions are needed too, because an open
    // level shows no bonus list.
    profile.string_keys = {{500, "yemen1"}, {501, "MINSK"}};
    BonusItem classified;
    BonusItem found_a;
    found_a.status = 1;
    // The length is given so that the text behind the null is part of the string: 5 characters,
    // the null and 4 more make 10. The lookup must stop at the null and find "OBJ_A".
    found_a.name = std::string("OBJ_A\0junk", 10);
    BonusItem found_b;
    found_b.status = 2;
    found_b.name = "OBJ_B";
    profile.bonus_items[0] = {classified, found_a, found_b};
    host.strings.insert({{"Classified", "Classified"}, {"OBJ_A", "Find A"}, {"OBJ_B", "Find B"}});
    Widget* screen = open_center(true);
    // The array goes from slot to bonus row, with -1 for a level that has none. Row 0 belongs to
    // slot 7 and row 1 to slot 9.
    EXPECT_EQ(runtime.level_bonus_row[7], 0);
    EXPECT_EQ(runtime.level_bonus_row[9], 1);
    EXPECT_EQ(runtime.level_bonus_row[0], -1);
    runtime.select_slot(*screen, 7, true);
    Widget& panel = child(screen, "bonusmissions");
    EXPECT_TRUE(panel.has(kWidgetShown));
    const auto& rows = child(screen, "textlist").data.text_list->entries;
    ASSERT_EQ(rows.size(), 3u);
    // The flag runs opposite to the item's status: the untouched item is "Classified" with flag 2,
    // status 1 gives 1 and status 2 gives 0. A row's value is the index of its item.
    const std::pair<std::string, int> expected[] = {
        {"Classified", 2}, {"Find A", 1}, {"Find B", 0}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(rows[k].text, expected[k].first);
        EXPECT_EQ(rows[k].flag, expected[k].second);
        EXPECT_EQ(rows[k].value, static_cast<std::int32_t>(k));
    }
    runtime.select_slot(*screen, 9, true);  // its row is done
    EXPECT_FALSE(panel.has(kWidgetShown));
    runtime.select_slot(*screen, 0, true);  // an open level has no bonus list
    EXPECT_FALSE(panel.has(kWidgetShown));
    // There are two rows, 0 and 1, so 2 is the first index past the end. The second error needs
    // row 0 to be valid and fails at its item without a name.
    EXPECT_EQ(error_of([&] { runtime.fill_bonus_list(*screen, 2); }),
              "gui runtime: bonus row 2 out of range (00296b70)");
    profile.bonus_items[0][1].name.reset();
    EXPECT_EQ(error_of([&] { runtime.fill_bonus_list(*screen, 0); }),
              "gui runtime: unhosted bonus item without a name (00296d00)");
}

TEST_F(CommandCenterTest, MovieGroupsAndTheMoviesTheyStart) {
    host.strings.insert({{"Classified", "Classified"},
                         {"INTRO_MOVIE", "Intro"},
                         {"TORONTO1_SOL", "Opening"},
                         {"TORONTO1_BONUS", "Bonus"},
                         {"TORONTO1_BTAG", "3:OBJ_X"},
                         {"TORONTO1_EOL", "Closing"},
                         {"UKRAINE_SOL", "Last opening"},
                         {"UKRAINE_EOL", "The end"}});
    profile.unlocked = {{1, 0}};
    profile.flags = {"OBJ_X", "T1_COMPLETED", "UKR_COMPLETED"};
    profile.lookups = {{"TORONTO1", "T1"}, {"UKRAINE", "UKR"}};
    Widget* screen = open_center(true);
    runtime.select_slot(*screen, 0, true);
    runtime.enter_group(*screen, 5);
    ASSERT_EQ(centre(screen).group, 5);
    // Lists the visible buttons as "text=value", with " off" added when disabled. A button's
    // position in the list is not its value: for the first level "Bonus" is button 2 with value 3.
    const auto shown_movies = [&] {
        std::vector<std::string> out;
        for (Widget* button : centre(screen).movie_buttons)
            if (button->has(kWidgetShown))
                out.push_back(button->text + "=" + std::to_string(button->value) +
                              (button->has(kWidgetEnabled) ? "" : " off"));
        return out;
    };
    EXPECT_EQ(shown_movies(),
              (std::vector<std::string>{"Intro=0", "Opening=2", "Bonus=3", "Closing=4"}));
    std::vector<std::string> order;
    // The log includes flow_request as it is at the time of the call. Seeing 1 there and 4
    // afterwards shows that the movie is marked as seen before the front end is asked to play it.
    host.on_mission_start = [&](std::uint32_t, std::int32_t level, std::int32_t category,
                                std::int32_t item, std::uint8_t) {
        order.push_back("mark " + std::to_string(level) + " " + std::to_string(category) + " " +
                        std::to_string(item) + " request " + std::to_string(runtime.flow_request));
        return 0;
    };
    runtime.flow_request = 1;
    // Two numbers of the button are used: its position, 2, is the item in the mark, and its value,
    // 3, ends the movie's name "19_3". The level in the mark is slot 0 plus 1.
    runtime.play_level_movie(*screen, *centre(screen).movie_buttons[2]);
    EXPECT_EQ(order, (std::vector<std::string>{"mark 1 5 2 request 1"}));
    EXPECT_EQ(runtime.movie_name, "19_3");
    EXPECT_EQ(runtime.flow_request, 4);
    EXPECT_EQ(runtime.previous_flow_request, 1);
    EXPECT_EQ(runtime.movie_pending, 1);

    // UKRAINE's closing movie is the final one; its opening is still locked.
    runtime.select_slot(*screen, 16, true);
    runtime.enter_group(*screen, 5);
    EXPECT_EQ(shown_movies(), (std::vector<std::string>{"Classified=-1 off", "The end=1"}));
    order.clear();
    runtime.play_level_movie(*screen, *centre(screen).movie_buttons[1]);
    // The request already reads 4 because the first movie's request was not reset; this call did
    // not put it there before marking.
    EXPECT_EQ(order, (std::vector<std::string>{"mark 17 5 1 request 4"}));
    EXPECT_EQ(runtime.movie_name, "FINAL");
    // A tag without its colon leaves the bonus classified.
    host.strings["TORONTO1_BTAG"] = "OBJ_X";
    runtime.select_slot(*screen, 0, true);
    runtime.enter_group(*screen, 5);
    EXPECT_EQ(shown_movies(),
              (std::vector<std::string>{"Intro=0", "Opening=2", "Classified=-1 off", "Closing=4"}));
}

TEST_F(CommandCenterTest, SelectingALevel) {
    runtime.select_level(3);
    EXPECT_EQ(runtime.selected_level_name, "ITALY");
    EXPECT_TRUE(runtime.locked_loadout);
    EXPECT_EQ(runtime.online_segment, -1);
    runtime.select_level(16);
    // Level 16 is the ninth of the levels that OfflineOnlineAndLanSetups finds open online, which
    // is 8 when counted from 0. Level 3 is not among them and has segment -1.
    EXPECT_EQ(runtime.online_segment, 8);
    EXPECT_FALSE(runtime.locked_loadout);
    runtime.select_level(3);
    runtime.level_title = "Italy";
    // -1 clears the names and the slot but keeps the last real level and its locked loadout. Level
    // 3 is selected again just before so that both have a value that could be lost.
    runtime.select_level(-1);
    EXPECT_EQ(runtime.selected_level, 3);
    EXPECT_TRUE(runtime.locked_loadout);
    EXPECT_EQ(runtime.selected_level_name, "");
    EXPECT_EQ(runtime.level_title, "");
    EXPECT_EQ(runtime.level_slot, -1);
    EXPECT_EQ(lowercase_level_key("TORONTO1"), "toronto1");
    // The key is cut to 16 characters: of these 19 letters, Q, R and S are dropped.
    EXPECT_EQ(lowercase_level_key("ABCDEFGHIJKLMNOPQRS"), "abcdefghijklmnop");
}

TEST_F(CommandCenterTest, TheBriefingPaneFillsOnEveryWake) {
    // One unit for each character lets the 16 characters of the briefing fit easily into a width
    // of 400, so the filled text is exactly one line.
    host.on_text_width = [](std::int32_t, const std::string&, std::int32_t count) { return count; };
    host.strings["level_briefing"] = "Get in. Get out.";
    Widget& pane = widget_factory_by_id(runtime, 19);
    const auto attach = [&](std::uint8_t type, const std::string& name) -> Widget& {
        Widget& w = widget_factory_by_id(runtime, type);
        w.name = name;
        w.parent = &pane;
        w.rect = {0, 0, 400, 100};
        pane.children.push_back(&w);
        return w;
    };
    Widget& text = attach(18, "value_briefing");
    Widget& bar = attach(17, "vscroll");
    Widget& header = attach(1, "label_briefingheader");
    runtime.activate_by_type(pane);
    EXPECT_EQ(pane.data.linked_text, &text);
    EXPECT_EQ(text.data.ml_text->scroll_bar, &bar);
    EXPECT_TRUE(text.has(kWidgetFocusable));
    runtime.wake_by_type(pane);
    runtime.sleep_by_type(pane);
    // Waking a second time must replace the text and not add to it; with two copies there would be
    // more than one line.
    runtime.wake_by_type(pane);
    EXPECT_EQ(text.data.ml_text->lines.size(), 1u);
    EXPECT_EQ(header.text, "TEST");  // no title string for the level yet
    host.strings["TOKYO"] = "Tokyo";
    runtime.level_name = "TOKYO";
    // A pane that is awake does not notice the new level name. It takes a sleep and a wake for the
    // header to be read again.
    runtime.sleep_by_type(pane);
    runtime.wake_by_type(pane);
    EXPECT_EQ(header.text, "Tokyo");

    // A briefing part of another class binds nothing.
    Widget& other = widget_factory_by_id(runtime, 19);
    Widget& plain = widget_factory_by_id(runtime, 1);
    plain.name = "value_briefing";
    plain.parent = &other;
    other.children.push_back(&plain);
    runtime.activate_by_type(other);
    EXPECT_EQ(other.data.linked_text, nullptr);
}

TEST_F(CommandCenterTest, LobbyStrings) {
    host.strings["LOBBY_STR44"] = "Hello $1, meet $2 and $3$4$9$$";
    // Without arguments the marks $1 to $4 vanish, while $9 and $$ are no marks and stay as they
    // are.
    EXPECT_EQ(runtime.lobby_string(44), "Hello , meet  and $9$$");
    // 300 gives the same text as 44, and 300 - 256 = 44: the id is taken modulo 256.
    EXPECT_EQ(runtime.lobby_string(300), "Hello , meet  and $9$$");
    EXPECT_EQ(runtime.lobby_string(45), "");
    // An argument is put between control characters, \x11 before the first, \x12 before the second
    // and \x10 after either. The expected text is split into pieces because the A of "Ann" is a
    // hex digit and would otherwise be read as part of \x11.
    EXPECT_EQ(runtime.format_lobby_string(44, std::string("Ann"), std::nullopt),
              "Hello \x11"
              "Ann\x10, meet  and $9$$");
    // The first argument ends at its null character, so "A\0B" is inserted as "A".
    EXPECT_EQ(runtime.format_lobby_string(44, std::string("A\0B", 3), std::string("Cy")),
              "Hello \x11"
              "A\x10, meet \x12"
              "Cy\x10 and $9$$");
    // The buffer holds 0x400, or 1024, bytes and one goes to the closing null, so a text that is
    // too long is cut to 1023 characters.
    host.strings["LOBBY_STR1"] = std::string(2000, 'x');
    EXPECT_EQ(runtime.lobby_string(1).size(), 1023u);
    EXPECT_EQ(runtime.format_lobby_string(1, std::nullopt, std::nullopt).size(), 1023u);
    // An argument is not cut like the text around it: 1020 characters, the opening control
    // character and the 5 letters of "fives" come to 1026, which is past the buffer, and that
    // raises an error.
    host.strings["LOBBY_STR2"] = std::string(1020, 'x') + "$1";
    EXPECT_EQ(error_of([&] { runtime.format_lobby_string(2, std::string("fives"), std::nullopt); }),
              "gui runtime: unhosted a lobby string argument reaching the 0x400-byte buffer's end "
              "(0033d778)");
}

TEST_F(CommandCenterTest, LeavingThroughTheSelect) {
    Widget* screen = open_center(true);
    // Nothing to save: straight to the select screen, memory forgotten.
    press(kPadTriangle);
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 10);
    EXPECT_FALSE(open_on_canvas(screen));
    EXPECT_EQ(runtime.command_center_slot, -1);

    // With a save due, the automatic save runs first and the select opens
    // when it finishes.
    runtime.destroy_widget(top());
    frame();
    // The byte at this offset is what says that a save is due. The first half left it unset, so it
    // read 0 and Triangle led straight to the select screen.
    profile.bytes[2931] = 1;
    host.on_profile_word = [](std::uint32_t, std::int32_t) { return 3; };
    host.on_profile_string = [](std::uint32_t, std::int32_t) { return std::string("Bob"); };
    runtime.agent_card_id = 7;
    Widget* again = open_center(true);
    press(kPadTriangle);
    // One press is enough for the whole way: the save runs, and when it is done the select is
    // already in front and the command center is off the canvas.
    EXPECT_EQ(card.events, (std::vector<std::string>{"save"}));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 10);
    EXPECT_FALSE(open_on_canvas(again));
}

TEST_F(CommandCenterTest, TheNavigatorBetweenOnlinePages) {
    host.strings["LOBBY_STR120"] = "Opening";
    host.strings["LOBBY_STR121"] = "Joining";
    std::vector<std::string> waits;
    host.on_wait_begin = [&] { waits.push_back("begin"); };
    host.on_wait_end = [&] { waits.push_back("end"); };
    serve("JOINMIS", screen_of("join", {"back"}));
    handlers.types[53].activate = [](GuiRuntime& r, Widget& w) { r.activate_widget(w); };
    Widget* screen = open_center(true);

    // On the LAN path without a chosen mission the join page is refused.
    runtime.lan_mode = true;
    // Having no online segment is what makes the LAN path refuse the page. The page has been
    // loaded by then, so the wait must still be ended and the page given back, and the command
    // center stays in front.
    runtime.online_segment = -1;
    EXPECT_FALSE(runtime.net_navigator(*screen, 2));
    EXPECT_EQ(waits, (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(popups().empty());
    EXPECT_EQ(top(), screen);
    // The loaded page goes again.
    EXPECT_TRUE(std::any_of(runtime.released.begin(), runtime.released.end(),
                            [](const Widget* w) { return w->type == 53; }));

    // A page that does not load still leaves the command center.
    waits.clear();
    // No layout is served for this page, so the load fails. The answer is true all the same and
    // the command center closes, unlike the refused page above, which returned false and left it
    // open.
    EXPECT_TRUE(runtime.net_navigator(*screen, 4));
    EXPECT_EQ(waits, (std::vector<std::string>{"begin", "end"}));
    EXPECT_FALSE(open_on_canvas(screen));
    EXPECT_FALSE(centre(screen).set_up);
    EXPECT_TRUE(popups().empty());
    frame();

    // From the messages page back to the command center: no wait popup.
    FrontendScreenHandlers& table = handlers;
    std::vector<std::string> left;
    // The hook belongs to the type of the screen being left, so it runs for the messages page and
    // must run once. The empty list of waits shows that the way back to the command center has
    // none.
    table.types[58].navigator_leave = [&](GuiRuntime&, Widget& w) { left.push_back(w.name); };
    Widget& messages = widget_factory_by_id(runtime, 58);
    messages.name = "messages";
    waits.clear();
    EXPECT_TRUE(runtime.net_navigator(messages, 1));
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(left, (std::vector<std::string>{"messages"}));
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 11);

    Widget& plain = widget_factory_by_id(runtime, 0);
    EXPECT_EQ(error_of([&] { runtime.net_navigator(plain, 1); }),
              "gui runtime: unhosted the navigator from a screen whose +84 is not modelled "
              "(00000000)");
    EXPECT_EQ(error_of([&] { runtime.net_navigator(plain, 5); }),
              "gui runtime: unhosted the navigator's vt +68 of this screen (00000000)");
}

TEST_F(CommandCenterTest, ServerNoticeAndLeavingTheLobby) {
    Widget& button = widget_factory_by_id(runtime, 2);
    // -1 is neither of the two states, so the first successful poll counts as a change and sends
    // its event.
    button.value = -1;
    EXPECT_FALSE(runtime.show_server_notice(button, &button));  // no lobby
    bool present = true;
    bool state = true;
    std::string notice;
    host.on_lobby_present = [&] { return present; };
    host.on_online_active = [&] { return present; };
    host.on_lobby_poll = [&](std::string& text) {
        // The callback writes the notice and always answers true, while the state comes from a
        // callback of its own. With the state false, the expected false can therefore not have
        // come from here.
        text = notice;
        return true;
    };
    host.on_lobby_poll_state = [&] { return state; };
    events.clear();
    EXPECT_TRUE(runtime.show_server_notice(button, &button));
    EXPECT_EQ(button.value, 1);
    EXPECT_TRUE(runtime.show_server_notice(button, &button));  // no change, no event
    state = false;
    // The answer is the poll state, not the poll's own answer.
    EXPECT_FALSE(runtime.show_server_notice(button, &button));
    EXPECT_EQ(button.value, 0);
    // Three polls give two events, because the poll that repeated the state sends none. The button
    // has no name, which is why both lines start with a space.
    EXPECT_EQ(events, (std::vector<std::string>{" onActivate", " onWake"}));
    notice = "Maintenance";
    EXPECT_EQ(error_of([&] { runtime.show_server_notice(button, nullptr); }),
              "gui runtime: unhosted the server's notice (00532dc8, 003fd2d0, 002ca640, "
              "002ca6f0): Maintenance (00532dc8)");

    std::vector<std::string> calls;
    host.on_policy_request_end = [&] { calls.push_back("policy end"); };
    host.on_online_leave = [&](std::int32_t reason) {
        calls.push_back("leave " + std::to_string(reason));
        return 5;
    };
    runtime.lobby_info_loaded = true;
    // The policy request is ended before the lobby is left, and the host's answer, 5, is passed
    // through. When the host reports no online session, neither call is made and the answer is 0.
    EXPECT_EQ(runtime.leave_online(1), 5);
    EXPECT_EQ(calls, (std::vector<std::string>{"policy end", "leave 1"}));
    EXPECT_FALSE(runtime.lobby_info_loaded);
    present = false;
    calls.clear();
    EXPECT_EQ(runtime.leave_online(1), 0);
    EXPECT_TRUE(calls.empty());
}

// ------------------------------------------------------------- slide show

struct SlideShowTest : CommandCenterTest {
    std::set<std::string> members;
    // The triples are level, category and entry, the last two counted from 0, while the file names
    // count from 1: {3, 1, 0} belongs to "3_2_1.tdx".
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> unlocked_entries;
    std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t>> viewed;
    bool archive = true;
    std::vector<std::string> voices;
    std::vector<std::string> bitmaps;
    Widget* show = nullptr;

    void SetUp() override {
        CommandCenterTest::SetUp();
        NodeSpec root = node("GuiWidget", "zeushell");
        root.children = {
            node("GuiBitmapWidget", "bitmap_frame"), node("GuiTextWidget", "menutitle"),
            node("GuiTextWidget", "value_slot"),     node("GuiTextWidget", "label_new"),
            node("GuiWidget", "navigate"),           node("GuiWidget", "buttondpad")};
        serve("ZEUSHELL", root);
        host.on_ziri_archive_present = [this] { return archive; };
        host.on_ziri_member_lookup = [this](std::int32_t, const std::string& member) {
            return members.count(member) ? 1 : -1;
        };
        // This replaces the profile's answer, which ignores the category. The slide show needs all
        // three numbers to tell its entries apart.
        host.on_agent_ziri_unlock = [this](std::uint32_t, std::int32_t l, std::int32_t k,
                                           std::int32_t e) {
            return unlocked_entries.count({l, k, e}) ? 1 : 0;
        };
        host.on_agent_ziri_viewed = [this](std::uint32_t, std::int32_t l, std::int32_t k,
                                           std::int32_t e) {
            return viewed.count({l, k, e}) ? 1 : 0;
        };
        host.on_mission_start = [this](std::uint32_t, std::int32_t l, std::int32_t k,
                                       std::int32_t e, std::uint8_t) {
            // Marking an entry also makes it viewed, so the next time it is shown it is no longer
            // new. The mark goes into the same list as the voices, which lets a test check the
            // order between them.
            viewed.insert({l, k, e});
            voices.push_back("mark " + std::to_string(l) + "_" + std::to_string(k) + "_" +
                             std::to_string(e));
            return 0;
        };
        host.on_radio_log_sound = [this](std::int32_t mode, std::int32_t kind,
                                         const std::string& sound, std::int32_t) {
            voices.push_back((mode == 0 ? "stop " : "play ") + std::to_string(kind) + " " + sound);
        };
        host.on_load_bitmap_texture = [this](std::int32_t, const std::string& file) {
            bitmaps.push_back(file);
            return GuiHost::BitmapTexture{5, 64, 64};
        };
        host.on_release_bitmap_texture = [](std::int32_t) {};
        host.on_options_wake = [] {};
        host.on_options_sleep = [] {};
        host.strings.insert({{"ZiriCategory0", "News"}, {"ZiriCategory1", "Missions"}});
        // The show is loaded but not activated. A test adds its slides first, since activation
        // already shows one of them and plays its voice.
        show = runtime.load_screen("GuiSlideShow", "ZEUSHELL");
        ASSERT_NE(show, nullptr);
    }
    GuiSlideShowData& data() { return *show->data.slide_show; }
    std::vector<std::string> images(std::size_t group) {
        std::vector<std::string> out;
        for (const GuiSlide& slide : data().groups[group].slides) out.push_back(slide.image);
        return out;
    }
    // Gives "group:slide" for the current place. It needs a current group, because the index -1 of
    // an empty show would be used to read the vector.
    std::string position() {
        return std::to_string(data().current_group) + ":" +
               std::to_string(
                   data().groups[static_cast<std::size_t>(data().current_group)].current);
    }
};

TEST_F(SlideShowTest, ALevelsZiriFiles) {
    members = {"3_1_1.tdx", "3_1_2.tdx", "3_1_3.tdx", "3_2_1.tdx", "3_2_2.tdx", "3_2_4.tdx"};
    unlocked_entries = {{3, 0, 0}, {3, 0, 2}, {3, 1, 0}, {3, 1, 1}, {3, 1, 3}};
    runtime.slide_show_load_ziri(*show, 3, 1, -1, false);
    ASSERT_EQ(data().groups.size(), 5u);
    EXPECT_EQ(data().groups[0].title, "News");
    // Entry 2 of the first category is in the archive but not unlocked, so a placeholder slide
    // without a caption takes its place and the positions stay aligned. A file missing from the
    // archive is another matter: it ends its category, and 3_2_4 is not reached although it exists
    // and is unlocked.
    EXPECT_EQ(images(0), (std::vector<std::string>{"3_1_1.tdx", "0_0_0.tdx", "3_1_3.tdx"}));
    // The missing 3_2_3 ends the category.
    EXPECT_EQ(images(1), (std::vector<std::string>{"3_2_1.tdx", "3_2_2.tdx"}));
    EXPECT_TRUE(images(2).empty());
    EXPECT_EQ(data().current_group, 1);
    EXPECT_EQ(data().groups[1].current, -1);
    const GuiSlide& last = data().groups[0].slides[2];
    EXPECT_EQ(last.caption, "3_1_3");
    EXPECT_EQ((std::array<std::int32_t, 3>{last.level, last.category, last.entry}),
              (std::array<std::int32_t, 3>{3, 0, 2}));
    EXPECT_EQ(data().groups[0].slides[1].caption, "");

    // With the last argument true, locked entries are left out instead of being replaced by the
    // placeholder, so the first category shrinks from three slides to two.
    runtime.slide_show_load_ziri(*show, 3, 0, -1, true);
    EXPECT_EQ(images(0), (std::vector<std::string>{"3_1_1.tdx", "3_1_3.tdx"}));

    for (std::uint32_t level : {0u, 19u}) {
        // Category 7 would be out of range, yet there is no error: a level outside the valid
        // range, like a missing archive further down, ends the load before the category is looked
        // at.
        runtime.slide_show_load_ziri(*show, level, 7, 0, false);
        EXPECT_TRUE(data().groups.empty());
        EXPECT_EQ(data().current_group, -1);
    }
    archive = false;
    runtime.slide_show_load_ziri(*show, 3, 7, 0, false);
    EXPECT_TRUE(data().groups.empty());
    archive = true;
    // The five categories have index 0 to 4, so 5 is the first bad one. The error comes after the
    // groups are built, which leaves five groups and no current one.
    EXPECT_EQ(error_of([&] { runtime.slide_show_load_ziri(*show, 3, 5, 0, false); }),
              "gui runtime: unhosted a ZIRI category index out of range (5) (00326fd4)");
    EXPECT_EQ(data().groups.size(), 5u);
    EXPECT_EQ(data().current_group, -1);
}

TEST_F(SlideShowTest, SteppingAcrossGroups) {
    EXPECT_FALSE(runtime.slide_show_step(*show, true));  // nothing to show
    const std::int32_t a = runtime.slide_show_add_group(*show, std::string("A"));
    runtime.slide_show_add_group(*show, std::nullopt);  // stays empty
    const std::int32_t c = runtime.slide_show_add_group(*show, std::string("C"));
    EXPECT_EQ(runtime.slide_show_add_slide(*show, a, "a0.tdx", 0, std::nullopt), 0);
    EXPECT_EQ(runtime.slide_show_add_slide(*show, a, "a1.tdx", 0, std::nullopt), 1);
    EXPECT_EQ(runtime.slide_show_add_slide(*show, c, "c0.tdx", 0, std::nullopt), 0);
    EXPECT_EQ(runtime.slide_show_add_slide(*show, 5, "x.tdx", 0, std::nullopt), -1);
    runtime.activate_screen(show, 0);
    EXPECT_EQ(position(), "0:0");
    EXPECT_EQ(child(show, "value_slot").text, "1/2");
    struct Step {
        bool forward;
        std::string position;
        std::string counter;
    };
    // The empty group 1 is stepped over both ways. Going forward, the last slide is followed by
    // the first; going back enters a group at its last slide, as from 2:0 to 0:1. The counter is
    // per group, so "c0.tdx" reads "1/1" although there are three slides in all.
    const Step steps[] = {{true, "0:1", "2/2"},  {true, "2:0", "1/1"},  {true, "0:0", "1/2"},
                          {false, "2:0", "1/1"}, {false, "0:1", "2/2"}, {false, "0:0", "1/2"}};
    for (const Step& step : steps) {
        EXPECT_TRUE(runtime.slide_show_step(*show, step.forward));
        EXPECT_EQ(position(), step.position);
        EXPECT_EQ(child(show, "value_slot").text, step.counter);
        EXPECT_EQ(child(show, "menutitle").text, step.position[0] == '0' ? "A" : "C");
    }
    EXPECT_EQ(bitmaps.back(), "A0.TDX");
    EXPECT_TRUE(child(show, "navigate").has(kWidgetShown));
    // Showing an empty group returns the picture and empties the texts.
    runtime.slide_show_show(*show, 1, 0);
    EXPECT_EQ(child(show, "value_slot").text, "");
    EXPECT_EQ(child(show, "menutitle").text, "");
    EXPECT_EQ(child(show, "bitmap_frame").data.bitmap->file, "");

    // One slide in all: no counter, no navigation.
    runtime.destroy_widget(show);
    // Closing the show does not remove its slides. They are cleared by hand so that the new one is
    // the only slide.
    runtime.slide_show_clear(*show);
    runtime.slide_show_add_slide(*show, runtime.slide_show_add_group(*show, std::nullopt), "z.tdx",
                                 0, std::nullopt);
    runtime.activate_screen(show, 0);
    for (const char* name : {"value_slot", "navigate", "buttondpad"})
        EXPECT_FALSE(child(show, name).has(kWidgetShown)) << name;
    runtime.slide_show_clear(*show);
    EXPECT_EQ(error_of([&] { runtime.slide_show_show(*show, 0, 0); }),
              "gui runtime: unhosted a ZIRI slide shown without categories (reads a null vector) "
              "(00327578)");
}

TEST_F(SlideShowTest, NewEntriesAndTheirVoices) {
    members = {"3_1_1.tdx", "3_1_2.tdx", "3_1_3.tdx"};
    unlocked_entries = {{3, 0, 0}, {3, 0, 2}};
    runtime.slide_show_load_ziri(*show, 3, 0, -1, false);
    runtime.activate_screen(show, 0);
    // The first stop has kind -1 and no name because nothing was playing before. The label for a
    // new entry is still shown after the mark, so newness is decided before the entry is marked as
    // viewed.
    EXPECT_EQ(voices, (std::vector<std::string>{"stop -1 ", "play 4 3_1_1", "mark 3_0_0"}));
    EXPECT_TRUE(child(show, "label_new").has(kWidgetShown));
    voices.clear();
    runtime.slide_show_step(*show, true);  // the placeholder: the voice plays on
    EXPECT_TRUE(voices.empty());
    EXPECT_FALSE(child(show, "label_new").has(kWidgetShown));
    // The placeholder neither stopped nor started a voice, so the voice that is stopped here is
    // the one of the slide before it.
    runtime.slide_show_step(*show, true);
    EXPECT_EQ(voices, (std::vector<std::string>{"stop 4 3_1_1", "play 4 3_1_3", "mark 3_0_2"}));
    voices.clear();
    runtime.slide_show_step(*show, true);  // back to the first: seen now
    EXPECT_EQ(voices, (std::vector<std::string>{"stop 4 3_1_3", "play 4 3_1_1"}));
    EXPECT_FALSE(child(show, "label_new").has(kWidgetShown));

    // Group 1 exists but is empty, since the archive lists no file of that category, so this slide
    // gets index 0. Its voice name has 16 characters, the shortest length that is refused. By the
    // time the error is raised the old voice has been stopped and the new picture loaded.
    runtime.slide_show_add_slide(*show, 1, "long.tdx", 0, std::string(16, 'v'));
    voices.clear();
    EXPECT_EQ(error_of([&] { runtime.slide_show_show(*show, 1, 0); }),
              "gui runtime: unhosted a ZIRI voice name of 16 or more characters ('" +
                  std::string(16, 'v') + "') (001ca0c4)");
    EXPECT_EQ(voices, (std::vector<std::string>{"stop 4 3_1_1"}));
    EXPECT_EQ(bitmaps.back(), "LONG.TDX");
}

TEST_F(SlideShowTest, TheCommandCentersZiriButtonsOpenTheShow) {
    members = {"3_2_1.tdx"};
    unlocked_entries = {{3, 1, 0}};
    Widget* screen = open_center(true);
    // Slot 2 is level 3, so the show looks for files that start with "3_", and "mission_data"
    // picks category 1. Together they lead to 3_2_1 at position 1:0. The screen that opens is the
    // one SetUp loaded, and it notes the class and name of the screen it was opened from.
    runtime.select_slot(*screen, 2, true);
    runtime.enter_group(*screen, 4);
    EXPECT_TRUE(
        runtime.dispatch_message(*screen, &child(screen, "mission_data"), kMsgPressed, 0, 0));
    EXPECT_EQ(top(), show);
    EXPECT_EQ(data().owner_class, "GuiCommandCenter");
    EXPECT_EQ(data().owner_name, "cmdcentr");
    EXPECT_EQ(position(), "1:0");
    EXPECT_EQ(bitmaps.back(), "3_2_1.TDX");
}

// -------------------------------------------------- command center actions

TEST_F(CommandCenterTest, PlayMissionStartsTheSelectedLevel) {
    Widget* screen = open_center(true);
    runtime.select_slot(*screen, 23, true);
    press(kPadCross);
    ASSERT_EQ(centre(screen).group, 1);
    runtime.set_focus(&child(screen, "play_mission"));
    runtime.flow_request = 0;
    press(kPadCross);
    EXPECT_TRUE(runtime.start_training);
    EXPECT_TRUE(runtime.start_requested);
    EXPECT_EQ(runtime.selected_level, 17);
    EXPECT_EQ(runtime.level_name, "TRAINING");
    EXPECT_EQ(runtime.flow_request, 3);
    // The mark counts levels from 1, so slot 23 gives 24, while selected_level for training is 17.
    EXPECT_EQ(profile.marks, (std::vector<std::string>{"24 5 0 1"}));

    for (std::int32_t slot : {20, 21, 22}) {
        runtime.flow_request = 0;
        profile.marks.clear();
        // The slot is written directly, so the panel and the group stay as they are and just the
        // choice of level is tested. These three slots have no level: the press is handled, but
        // the names are cleared, 17 stays from before and nothing is started.
        centre(screen).selected_slot = slot;
        EXPECT_TRUE(
            runtime.dispatch_message(*screen, &child(screen, "play_mission"), kMsgPressed, 0, 0));
        EXPECT_EQ(runtime.selected_level, 17) << slot;  // kept
        EXPECT_EQ(runtime.selected_level_name, "") << slot;
        EXPECT_EQ(runtime.flow_request, 0) << slot;
        EXPECT_TRUE(profile.marks.empty()) << slot;
    }
    EXPECT_EQ(error_of([&] { runtime.dispatch_message(*screen, nullptr, kMsgPressed, 0, 0); }),
              "gui runtime: unhosted activation without a sender (reads sender +1c) (002958b0)");
    EXPECT_EQ(error_of([&] { runtime.dispatch_message(*screen, nullptr, 0x2000, 0, 0); }),
              "gui runtime: unhosted net screen event 0x2000 (0033d0c0)");
}

// On the LAN path "join_mission" opens the join-mission screen, which joins
// a listed game before the level starts; while this console's LAN link
// hosts a game the move is refused and the lobby's notice says so. Neither
// asks the front end's flow to start the level.
TEST_F(CommandCenterTest, TheLanJoinOpensTheJoinMissionScreen) {
    host.strings["LOBBY_STR91"] = "No games here";
    serve("JOINMIS", screen_of("joinmis", {"back"}));
    FrontendTypeHandlers& join = handlers.types[53];
    // Type 53 gets simple handlers that treat the page as a plain widget, so it can open, run
    // frames and close without its real behavior.
    join.activate = [](GuiRuntime& r, Widget& w) { r.activate_widget(w); };
    join.wake = [](GuiRuntime& r, Widget& w) { r.wake_widget(w); };
    join.sleep = [](GuiRuntime& r, Widget& w) { r.sleep_widget(w); };
    join.update = [](GuiRuntime& r, Widget& w, float seconds) { r.update_children(w, seconds); };
    join.input = [](GuiRuntime&, Widget&, const GuiInputEvent&) { return false; };
    join.message = [](GuiRuntime&, Widget&, Widget*, std::uint16_t, std::int32_t, std::int32_t) { return false; };
    bool hosting = false;
    host.on_lan_session_present = [&] { return hosting; };
    host.on_lan_session_busy = [] { return false; };
    struct Case {
        const char* what;
        bool hosting;
        bool opened;
        std::vector<std::string> popups;
    };
    const Case cases[] = {
        {"listening", false, true, {}},
        {"hosting", true, false, {"2 /No games here 24"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hosting = c.hosting;
        runtime.online_mode = runtime.lan_session = runtime.lan_mode = true;
        Widget* screen = open_center(true);
        ASSERT_NE(screen, nullptr);
        runtime.select_slot(*screen, 1, true);
        // Both values are cleared before the press because the checks that follow expect them
        // unchanged; a request left from the case before would make them fail.
        runtime.flow_request = 0;
        runtime.start_requested = false;
        EXPECT_TRUE(runtime.dispatch_message(*screen, &child(screen, "join_mission"), kMsgPressed, 0, 0));
        EXPECT_EQ(runtime.flow_request, 0);
        EXPECT_FALSE(runtime.start_requested);
        Widget* joined = nullptr;
        for (Widget* open : runtime.canvas.children)
            if (open->type == 53) joined = open;
        EXPECT_EQ(joined != nullptr, c.opened);
        EXPECT_EQ(open_on_canvas(screen), !c.opened);
        EXPECT_EQ(popups(), c.popups);
        // The queue is emptied directly and not by an answer, so no reply reaches the command
        // center. After that, whichever of the two screens is open is closed and a frame releases
        // it before the next case.
        runtime.popup_queue.clear();
        if (joined) runtime.destroy_widget(joined);
        if (open_on_canvas(screen)) runtime.destroy_widget(screen);
        frame();
    }
}

TEST_F(CommandCenterTest, TheCellNameRoad) {
    host.files["KEYBOARD"] = host.files["KEYBOARD.GUI"] = gui_bytes(tovik::test::keyboard_file());
    host.strings.insert({{"LOBBY_STR92", "No cell"},
                         {"LOBBY_STR93", "Cell name"},
                         {"LOBBY_STR94", "Cell"},
                         {"LOBBY_STR96", "$1 is taken"},
                         {"LOBBY_STR126", "Creating $1"}});
    serve("AGENTCEL", screen_of("cell", {"back"}));
    handlers.types[61].activate = [](GuiRuntime& r, Widget& w) { r.activate_widget(w); };
    host.on_lobby_present = [] { return true; };
    host.on_online_active = [] { return true; };
    host.on_lobby_state = [] { return 4; };
    host.on_lobby_poll = [](std::string&) { return true; };
    host.on_lobby_poll_state = [] { return false; };
    host.on_my_cells = [] { return false; };
    std::vector<std::string> created;
    host.on_cell_create = [&](const std::string& name) {
        // Notes the popup that is in front while the host is asked to create the cell. It is the
        // progress text, which is gone from the queue once the call has failed.
        created.push_back(name + " while " + (popups().empty() ? "" : popups().front()));
        return false;
    };
    host.on_lobby_error_code = [] { return 26; };
    runtime.online_mode = true;
    Widget* screen = open_center(true);
    runtime.select_slot(*screen, 21, true);
    press(kPadCross);
    ASSERT_EQ(centre(screen).group, 2);
    runtime.set_focus(&child(screen, "agency_cell"));
    press(kPadCross);
    EXPECT_EQ(popups(), (std::vector<std::string>{"5 /No cell 26"}));

    // Yes: the keyboard asks for the name.
    const auto answer_yes = [&] {
        Widget* box = runtime.message_box;
        runtime.set_focus(box->popup_layouts[static_cast<std::size_t>(box->popup_index)].button1);
        press(kPadCross);
    };
    answer_yes();
    ASSERT_NE(top(), nullptr);
    ASSERT_EQ(top()->type, 7);
    Widget* keyboard = top();
    EXPECT_EQ(keyboard->data.keyboard->owner, screen);
    EXPECT_EQ(keyboard->data.keyboard->value, 27);
    EXPECT_EQ(keyboard->data.keyboard->max_length, 15);

    // The name comes back; the cell cannot be created.
    keyboard->data.keyboard->result = "Wolves";
    runtime.destroy_widget(keyboard);
    EXPECT_TRUE(runtime.dispatch_message(*screen, keyboard, kMsgPopupAnswered, 27, 0));
    EXPECT_EQ(created, (std::vector<std::string>{"Wolves while 0 /Creating \x11Wolves\x10 0"}));
    EXPECT_EQ(popups(), (std::vector<std::string>{"5 Cell/\x11Wolves\x10 is taken 28"}));
    // Its answer asks for the name again.
    answer_yes();
    ASSERT_NE(top(), nullptr);
    EXPECT_EQ(top()->type, 7);
}

TEST_F(CommandCenterTest, UnseenContentPulsesUntilSeen) {
    profile.new_files = {3};
    profile.bytes[2920] = 1;
    Widget* screen = open_center(true);
    runtime.select_slot(*screen, 2, true);
    Widget& ziri = child(screen, "ziri_files");
    // A gray that is neither white nor changing, so a frame that touched the color would show. In
    // the ring, group 0, nothing writes it, even though level 3 has unseen entries.
    ziri.colour = {0.5f, 0.5f, 0.5f, 1.0f};
    frame();  // group 0 touches no colour
    EXPECT_EQ(ziri.colour, (Colour{0.5f, 0.5f, 0.5f, 1.0f}));
    press(kPadCross);
    ASSERT_EQ(centre(screen).group, 1);
    frame();
    EXPECT_NE(ziri.colour, kWhite);
    // The pulse moves the three color parts between 96/255, about 0.376, and 1; the small margin
    // allows for rounding. The fourth part is not checked.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_GT(ziri.colour[k], 96.0f / 255.0f - 1e-6f);
        EXPECT_LE(ziri.colour[k], 1.0f);
    }
    profile.new_files.clear();  // the host now reports them seen
    frame();
    EXPECT_EQ(ziri.colour, kWhite);

    press(kPadTriangle);
    runtime.select_slot(*screen, 22, true);
    press(kPadCross);
    ASSERT_EQ(centre(screen).group, 3);
    frame();
    EXPECT_NE(child(screen, "modify_agent").colour, kWhite);
    // The byte at 2920 does for "modify_agent" what the level's entries do for the ZIRI button:
    // while it is set the button pulses, and the frame after it is cleared puts the color back to
    // white.
    profile.bytes[2920] = 0;
    frame();
    EXPECT_EQ(child(screen, "modify_agent").colour, kWhite);
}

}  // namespace
}  // namespace tovik::gui
