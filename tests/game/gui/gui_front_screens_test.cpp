#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_frame_driver.h"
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

NodeSpec screen_of(const std::string& name, const std::vector<std::string>& buttons) {
    NodeSpec root = node("GuiWidget", name);
    for (const std::string& button : buttons)
        root.children.push_back(node("GuiButtonWidget", button));
    return root;
}

// The agent's profile as the command center reads it.
struct ScriptedProfile {
    std::set<std::string> completed;       // lower-case level keys
    std::vector<std::int32_t> bonus_rows;  // three words a row: string id, state, spare
    std::map<std::int32_t, std::string> string_keys;
    std::map<std::int32_t, std::vector<BonusItem>> bonus_items;
    std::set<std::int32_t> new_files;  // level numbers with unseen entries
    std::map<std::string, std::string> lookups;
    std::set<std::string> flags;
    std::set<std::pair<std::int32_t, std::int32_t>> unlocked;  // (level number, item) of the movies
    std::map<std::int32_t, std::uint8_t> bytes;
    std::vector<std::string> marks;  // mission_start calls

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
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    GuiRuntime runtime{host, &handlers};
    GuiFrameDriver frames{runtime};
    ScriptedCard card;
    ScriptedProfile profile;
    std::uint32_t now_ms = 0;
    std::uint32_t frame_ms = 0;
    bool card_has_agents = false;
    bool lan_offered = false;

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
        host.on_agent_save_size = [](std::uint32_t) { return 16000; };
        host.on_world_fader = [](std::int32_t) {};
        handlers.agent_create_setup = [](GuiWidgetStore&, Widget& widget) {
            widget.data.agent_create = std::make_unique<GuiAgentEditRecord>();
        };
        runtime.native_screens = true;
        runtime.char_map.loaded = true;
        runtime.char_map.count = 95;
        serve("msgbox", tovik::test::message_box_file());
        runtime.message_box = open("GuiMessageBox", "msgbox", false);
        serve("TITLESCR", screen_of("title", {"newagent", "loadagent", "options"}));
        serve("titlescr", screen_of("title", {"newagent", "loadagent", "options"}));
        serve("onoffsel", screen_of("select", {"offline", "online", "lan"}));
        serve("CMDCENTR", screen_of("center", {"start"}));
        NodeSpec load = screen_of("load", {"0", "1", "2", "3", "4", "5", "6", "7", "back"});
        load.children.push_back(node("GuiTextWidget", "menutitle"));
        serve("AGENTOPN", load);
    }
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = host.files[file + ".GUI"] = gui_bytes(root);
    }
    // Loads a screen; its buttons take the focus. Opens it unless told not to.
    Widget* open(const std::string& class_name, const std::string& file, bool activate = true) {
        Widget* root = runtime.load_screen(class_name, file);
        if (!root) return nullptr;
        make_buttons_focusable(*root);
        if (activate) runtime.activate_screen(root, 0);
        return root;
    }
    static void make_buttons_focusable(Widget& widget) {
        if (widget.type == 2) widget.flags |= kWidgetFocusable;
        for (Widget* child : widget.children) make_buttons_focusable(*child);
    }
    void frame(std::uint32_t buttons = 0) {
        frame_ms += 100;
        frames.frame_at(frame_ms, buttons);
    }
    void press(std::uint32_t button) {
        frame(button);
        frame();
    }
    Widget* top() const {
        return runtime.canvas.children.empty() ? nullptr : runtime.canvas.children.back();
    }
    bool open_on_canvas(const Widget* screen) const {
        const auto& c = runtime.canvas.children;
        return std::find(c.begin(), c.end(), screen) != c.end();
    }
    std::vector<std::string> popups() const {
        std::vector<std::string> out;
        for (const GuiPopupRecord& p : runtime.popup_queue)
            out.push_back(std::to_string(p.kind) + " " + p.title + "/" + p.message + " " +
                          std::to_string(p.value));
        return out;
    }
    Widget& child(Widget* screen, const std::string& name) const {
        Widget* found = GuiRuntime::find_widget(screen, name);
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
};

// ------------------------------------------------------------ title screen

TEST_F(FrontScreenTest, TheTitleWarnsOnceWithoutACard) {
    card.present = false;
    Widget* title = open("GuiTitleScreen", "TITLESCR");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(popups(), (std::vector<std::string>{"4 MC_ALERT/No card 1"}));
    EXPECT_EQ(title->popup_id, runtime.popup_queue.front().id);
    EXPECT_EQ(runtime.title_card_checked, 1);

    // Yes: play goes on without a card.
    runtime.card_expected = 1;
    press(kPadCross);
    EXPECT_EQ(runtime.card_expected, 0);
    EXPECT_TRUE(popups().empty());

    // A second title screen does not check again.
    runtime.destroy_widget(title);
    frame();  // the closed title is released
    const std::size_t refreshes = host.calls_of("refresh_card_status").size();
    Widget* again = open("GuiTitleScreen", "TITLESCR");
    EXPECT_EQ(host.calls_of("refresh_card_status").size(), refreshes);
    EXPECT_TRUE(popups().empty());

    // No (or back) checks again: still no card, so the alert comes back;
    // with the card in, the agent's card becomes this one.
    runtime.title_card_check(*again, true);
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
        lan_offered = offered;
        Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
        ASSERT_NE(select, nullptr);
        Widget& lan = child(select, "lan");
        EXPECT_EQ(lan.has(kWidgetShown), offered);
        EXPECT_EQ(lan.text, offered ? "Play LAN" : "Hello");
        EXPECT_EQ(runtime.focused(), &child(select, "offline"));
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
    const Case cases[] = {
        {"offline", true, true, {false, false, false}, 11},
        {"online", true, false, {true, false, false}, 0},  // no online connect file here
        {"lan", true, false, {true, true, true}, 11},
        {"lan", false, true, {true, true, true}, 11},  // modes untouched
    };
    for (const Case& c : cases) {
        lan_offered = c.offered;
        runtime.online_mode = runtime.lan_session = runtime.lan_mode = c.modes_before;
        runtime.command_center_slot = 5;
        Widget* select = open("GuiOnlineOfflineSelect", "onoffsel");
        Widget& button = child(select, c.button);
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
    card.entries = {"0b1Q1D3", "Amy.agt1", "Kim.AGT2", "ICON.SYS"};
    card.refresh(runtime);
    std::vector<std::string> shown_during_renames;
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
        EXPECT_EQ(slot.has(kWidgetEnabled), texts[k] != std::string("Empty")) << k;
    }
    // Later rebuilds find the current names and rename nothing.
    frame();
    frame();
    EXPECT_EQ(card.events.size(), 2u);
}

TEST_F(FrontScreenTest, AnEmptyCardMovesTheFocusOffTheSlots) {
    Widget* load = open("GuiAgentLoad", "AGENTOPN");
    runtime.set_focus(&child(load, "2"));
    frame();
    EXPECT_EQ(runtime.focused(), &child(load, "back"));
    for (int k = 0; k < 8; ++k) EXPECT_FALSE(child(load, std::to_string(k)).has(kWidgetEnabled));
    // An agent appearing while the screen itself has the focus draws it in.
    card.entries = {"0b1Q1D3"};
    card.refresh(runtime);
    runtime.set_focus(load);
    frame();
    EXPECT_EQ(runtime.focused(), &child(load, "3"));
}

TEST_F(FrontScreenTest, LoadingAnAgent) {
    card.entries = {"0b1Q1D3"};
    card.refresh(runtime);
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
    const auto rebuilds = [&] {
        std::size_t count = 0;
        for (const auto& call : host.calls)
            if (call.operation == "GetString" && call.arguments[0] == "\"MC_EMPTY\"") ++count;
        return count / 8;
    };
    std::vector<std::size_t> counts;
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

}  // namespace
}  // namespace tovik::gui
