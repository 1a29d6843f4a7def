/*
 * Tests the scores and equipment screen of the GUI runtime against a scripted host. A test
 * describes a screen as a widget tree, has it written out as file bytes, lets the runtime load and
 * activate it, then compares widget text, shown flags and the screen's own data with expected
 * values. The host's callbacks read the fixture's player table at the moment they are called, so a
 * test fills that table before the first update and may change it between updates. Settings that
 * act during loading, such as the network game flag, must be set before the screen is opened. Some
 * tests run the runtime's whole update, others call the screen's update and input handlers
 * directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::node;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

using Strings = std::vector<std::string>;

// The order matters: two names, then eleven statistics. Expected rows are compared by position, so
// a reordering here must be matched in kEmptyRow and in the statistics lists of the tests.
const char* const kScoreFields[] = {
    "value_agentname",  "value_codename",   "value_shots", "value_hits",  "value_headshots",
    "value_knife",      "value_grenade",    "value_kills", "value_marks", "value_elf",
    "value_non_lethal", "value_collateral", "value_deaths"};
// Two names, then five weapons. The names differ from those of the score fields, as in
// "value_grenade2" against "value_grenade", so a lookup by name cannot confuse the two pages.
const char* const kEquipmentFields[] = {"value_agentnamee", "value_codenamee", "value_sidearm",
                                        "value_back",       "value_auxiliary", "value_grenade2",
                                        "value_melee"};

// A scores screen with four rows on two pages, the page button, the figure
// and four connection icons; `missing` names a field the screen lacks.
NodeSpec scores_file(const std::string& missing = "") {
    NodeSpec root = node("GuiWidget", "scores");
    NodeSpec scores = node("GuiWidget", "score_grp");
    NodeSpec equipment = node("GuiWidget", "equipment_grp");
    for (int r = 1; r <= 4; ++r) {
        const std::string digit = std::to_string(r);
        NodeSpec stats = node("GuiWidget", digit + "player_stats_grp");
        for (const char* field : kScoreFields)
            if (digit + field != missing)
                stats.children.push_back(node("GuiTextWidget", digit + field));
        scores.children.push_back(stats);
        NodeSpec gear = node("GuiWidget", digit + "player_stats_grpe");
        for (const char* field : kEquipmentFields)
            if (digit + field != missing)
                gear.children.push_back(node("GuiTextWidget", digit + field));
        equipment.children.push_back(gear);
    }
    root.children = {scores, equipment, node("GuiButtonWidget", "button_equip_score"),
                     node("GuiCharacterDisplay", "playercharacter")};
    for (int j = 1; j <= 4; ++j) {
        NodeSpec icon = node("GuiWidget", "networkconnection" + std::to_string(j));
        // Naming a clip makes the writer emit the node as decorated, with a clip table. No range
        // is given, so the clip is first written with frames 0 to 30.
        icon.clips = {"onWake"};
        root.children.push_back(icon);
    }
    return root;
}

// The file's "onWake" clips play frames 4 to 24.
std::vector<std::uint8_t> with_icon_frames(std::vector<std::uint8_t> bytes) {
    // The explicit length of 7 keeps the terminating zero in the key, so only a complete string
    // "onWake" matches and the key's end is also the end of the string in the file.
    const std::string key("onWake\0", 7);
    for (auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
         at != bytes.end(); at = std::search(at + 1, bytes.end(), key.begin(), key.end())) {
        // The writer pads after the clip name to a multiple of four counted from the start of the
        // file, and this repeats that step. A name ending at offset 101 puts the mode at 104, the
        // first frame at 106 and the last frame at 108.
        std::size_t p = static_cast<std::size_t>(at - bytes.begin()) + key.size();
        while (p % 4) ++p;
        // Only the low byte of each 16-bit frame number is replaced. That is enough because the
        // written values, 0 and 30, have a high byte of zero.
        bytes[p + 2] = 4;
        bytes[p + 4] = 24;
    }
    return bytes;
}

constexpr std::array<std::int32_t, 10> kNoWeapons{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

// A row without a player: no names, "#" for the statistics, no weapons.
const Strings kEmptyRow{"",  "",  "#", "#", "#", "#", "#", "#", "#", "#",
                        "#", "#", "#", "",  "",  "",  "",  "",  "",  ""};

// A player's row: the name and code name on both pages.
Strings player_row(const std::string& name, const std::string& code_name, const Strings& statistics,
                   const Strings& weapons) {
    // Expects eleven statistics and five weapons: 2 + 11 + 2 + 5 gives the 20 entries that row()
    // returns. With any other count the comparison fails whatever the screen shows.
    Strings row{name, code_name};
    row.insert(row.end(), statistics.begin(), statistics.end());
    row.push_back(name);
    row.push_back(code_name);
    row.insert(row.end(), weapons.begin(), weapons.end());
    return row;
}

// What the host reports for one player list entry. The top byte of `key` picks the display slot,
// counted from 1: 3 << 24 means slot 2, which is row 3 on the screen. A top byte of 0 lands in
// slot 0, just as 1 does.
struct ScoresPlayer {
    bool present = false;
    std::int32_t key = 0;
    bool record = true;
    std::array<std::int32_t, 10> attach = kNoWeapons;
    ConnectionStatus status{1.0f, 1};
};

// GoogleTest builds a fresh fixture for each test, so changes to the host, the players or the
// flags do not carry over. `runtime` is constructed from `host`, so `host` has to stay declared
// before it.
struct ScoresEquipTest : ::testing::Test {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    std::array<ScoresPlayer, 4> players{};
    Widget* screen = nullptr;
    Strings frames;  // "icon frame" of message 11

    void SetUp() override {
        runtime.native_screens = true;
        runtime.in_game = true;
        runtime.hud_present = 1;
        // "PlayerName1" is left out on purpose: the refusal case "label" relies on it, and a test
        // that puts a player with a record in slot 1 must add it. "WPN_12" has no entry either,
        // and the tests expect the key itself as the weapon's text.
        host.strings = {{"PlayerName0", "Red leader"}, {"PlayerName2", "blue two"},
                        {"WPN_PISTOL", "Pistol"},      {"WPN_FRAG", "Frag"},
                        {"ScoresEquipScr0", "Gear"},   {"ScoresEquipScr1", "Scores"}};
        host.on_font_handle = [](const std::string&) { return 13; };
        host.on_player_entry = [this](std::int32_t i) {
            // at() throws for an index outside 0 to 3, so a query beyond the player list cannot
            // pass unnoticed.
            const ScoresPlayer& p = players.at(static_cast<std::size_t>(i));
            return PlayerEntry{static_cast<std::uint8_t>(p.present ? 1 : 0), p.key};
        };
        host.on_player_agent_record = [this](std::int32_t i, AgentRecordBytes&) {
            return players.at(static_cast<std::size_t>(i)).record;
        };
        host.on_agent_name = [](std::int32_t i) { return "Agent" + std::to_string(i); };
        // Statistic n of player i is 10 × i + n, save for the test's zeros.
        host.on_agent_statistic = [this](std::int32_t i, std::int32_t n) {
            // Statistic 27 is the shots count, which is also the divisor of "value_elf". Without
            // the flag it follows the general formula, 10 × 0 + 27.
            if (i == 0 && n == 27) return zero_shots ? 0 : 27;
            return 10 * i + n;
        };
        host.on_player_attach_table = [this](std::int32_t i) {
            return AttachTable{players.at(static_cast<std::size_t>(i)).attach};
        };
        host.on_player_connection_status = [this](std::int32_t i) {
            return players.at(static_cast<std::size_t>(i)).status;
        };
        host.on_weapon_record = [this](std::int32_t item) {
            GuiHost::WeaponRecord record;
            // Item 99 stands for a weapon without a record. It still gets a name below, so an
            // empty text on the screen shows that `present` was respected.
            record.present = item == 99 ? 0 : 1;
            record.name = item == 11   ? "WPN_PISTOL"
                          : item == 13 ? "WPN_FRAG"
                                       : "WPN_" + std::to_string(item);
            // The class is the attach point where the weapon is worn, an index into the ten attach
            // entries. Item 11 belongs at point 3 and item 12 at point 2; `hand_class` lets a test
            // choose the point for the other items.
            record.weapon_class = static_cast<std::uint8_t>(item == 11   ? 3
                                                            : item == 12 ? 2
                                                                         : hand_class);
            return record;
        };
        runtime.message_observer = [this](Widget*, Widget* receiver, std::uint16_t id,
                                          std::int32_t p1) {
            // Message 11 carries the frame an icon is set to in its first parameter, so `frames`
            // lists icon changes in the order they were sent.
            if (id == 11 && receiver) frames.push_back(receiver->name + " " + std::to_string(p1));
        };
    }
    bool zero_shots = false;
    std::uint8_t hand_class = 8;

    void open(const NodeSpec& file = scores_file()) {
        // The bytes are served with and without the extension, so the load succeeds whichever of
        // the two names the runtime asks for.
        host.files["SCORES"] = host.files["SCORES.GUI"] = with_icon_frames(gui_bytes(file));
        screen = runtime.load_screen("GuiScoresEquip", std::string("SCORES"));
        ASSERT_NE(screen, nullptr);
        runtime.activate_screen(screen, 0);
    }
    GuiScoresEquipData& data() { return *screen->data.scores_equip; }
    std::string text(const std::string& name) {
        Widget* widget = runtime.find_widget(screen, name);
        // The marker keeps a field that does not exist apart from one whose text is empty, which
        // is a valid result for rows without a player.
        return widget ? widget->text : "<missing>";
    }
    // Row r's thirteen score fields, then its seven equipment fields.
    Strings row(int r) {
        // Rows count from 1, as in the widget names, while display slots and player list entries
        // count from 0.
        Strings out;
        for (const char* field : kScoreFields) out.push_back(text(std::to_string(r) + field));
        for (const char* field : kEquipmentFields) out.push_back(text(std::to_string(r) + field));
        return out;
    }
    bool shown(const std::string& name) {
        // Reads the widget's own flag, which can be set while its parent is hidden. The widget
        // must exist, as the lookup result is used unchecked.
        return runtime.find_widget(screen, name)->has(kWidgetShown);
    }
    bool press(std::uint16_t code, bool released = false) {
        GuiInputEvent event;
        event.code = code;
        event.released = released ? 1 : 0;
        // Returns whether the screen handled the event; false leaves it to others.
        return runtime.scores_input(*screen, event);
    }
};

TEST_F(ScoresEquipTest, RowsShowEachPlayerInItsDisplaySlot) {
    players[0] = {true, 0, true, {11, -1, 12, 14, -1, -1, -1, -1, 13, -1}};  // display bits 0
    // Item 99 is carried here and only loses its name. The same item in the hand, entry 0, is
    // refused, as the "hand record" case below shows.
    players[1] = {true, 3 << 24, true, {12, -1, -1, -1, -1, -1, -1, -1, -1, 99}};
    // This player falls in slot 1, which has no label string. That raises no error here because
    // the player has no agent record, so no code name is built.
    players[2] = {true, 2 << 24, false, kNoWeapons};
    zero_shots = true;
    open();
    runtime.update(1.0f / 30.0f);

    // Slot 0: player 0 with its statistics; no shots make the divisor 1.
    EXPECT_EQ(row(1),
              player_row("Agent0", "[\x11RED LEADER\x10]",
                         {"0", "28", "20", "19", "22", "18", "103", "2800", "24", "25", "26"},
                         {"Pistol", "WPN_12", "", "Frag", ""}));
    // Slot 1: player 2 without an agent record.
    EXPECT_EQ(row(2), kEmptyRow);
    // Slot 2: player 1, the rifle in hand shown on the back, no name for a
    // weapon without a record.
    EXPECT_EQ(row(3),
              player_row("Agent1",
                         "[\x11"
                         "BLUE TWO\x10]",
                         {"37", "38", "30", "29", "32", "28", "102", "102", "34", "35", "36"},
                         {"", "WPN_12", "", "", ""}));
    // Slot 3: player list entry 3 is absent.
    EXPECT_EQ(row(4), kEmptyRow);

    // The figures keep the weapon in hand only in the hand.
    EXPECT_EQ(data().figure_slots[0].attach,
              (std::array<std::int32_t, 10>{11, -1, 12, -1, -1, -1, -1, -1, 13, -1}));
    // Figures are indexed by display slot, so player 1 is found at 2. In slot 0 above, the pistol
    // in hand belongs at point 3, so item 14 was cleared from that point.
    EXPECT_EQ(data().figure_slots[2].attach,
              (std::array<std::int32_t, 10>{12, -1, -1, -1, -1, -1, -1, -1, -1, 99}));
    EXPECT_EQ(data().player_present, (std::array<std::uint8_t, 4>{1, 1, 1, 0}));
    EXPECT_EQ(data().figure_slots[2].filled, 1);
    EXPECT_EQ(data().figure_slots[3].filled, 0);
    EXPECT_EQ(data().figure_slots[3].absent, -1);
    EXPECT_EQ(data().figure_slots[0].absent, 0);
    // Groups follow the player list's entries.
    EXPECT_TRUE(shown("1player_stats_grp"));
    // The equipment page itself is hidden at this moment; its row groups carry their own flags.
    EXPECT_TRUE(shown("3player_stats_grpe"));
    EXPECT_FALSE(shown("4player_stats_grp"));
    EXPECT_FALSE(shown("4player_stats_grpe"));
    // The figure belongs to the screen.
    Widget* figure = runtime.find_widget(screen, "playercharacter");
    EXPECT_EQ(figure->data.figure_owner, screen);
    EXPECT_EQ(figure->data.figure_callback, 0x35DF30u);
}

TEST_F(ScoresEquipTest, WithoutASecondPlayerTheOtherRowsShowHashesAndTheirGroupsHide) {
    players[0] = {true, 1 << 24, true, kNoWeapons};
    open();
    runtime.update(1.0f / 30.0f);
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(row(r), kEmptyRow) << r;
        EXPECT_FALSE(shown(std::to_string(r) + "player_stats_grp"));
    }
    // The division truncates: 2800 / 27 is about 103.7, which rounding would turn into 104.
    EXPECT_EQ(text("1value_elf"), "103");    // 28 × 100 / 27
    EXPECT_EQ(text("1value_marks"), "103");  // 30 × 100 / 29
}

TEST_F(ScoresEquipTest, TheUpdateRefusesWhatItCannotShow) {
    // `script` changes the defaults before the screen opens, `missing` names the field left out of
    // the file, and `error` is the exact text expected from the first update.
    struct Case {
        std::string name;
        std::function<void()> script;
        std::string missing;
        std::string error;
    };
    // Rows 2 and 3 have no player in these cases, yet leaving out one of their fields is still
    // refused, because the update writes the empty texts there too. The slot case uses 5 << 24,
    // which gives slot 4, one past the last.
    const Case cases[] = {
        {"slot", [&] { players[0].key = 5 << 24; }, "",
         "gui runtime: unhosted a player slot above 3 (display +1a4 index) (0035c0ac)"},
        {"label", [&] { players[0].key = 2 << 24; }, "",
         "gui runtime: unhosted sprintf %s of the missing string 'PlayerName1' (0035c16c)"},
        {"toupper", [&] { host.strings["PlayerName0"] = "caf\xc3\xa9"; }, "",
         "gui runtime: unhosted toupper of a byte >= 0x80 (reads below the ctype table "
         "00499c71) (0012b290)"},
        {"hand class", [&] { players[0].attach[0] = 20, hand_class = 10; }, "",
         "gui runtime: unhosted an attach point >= 10 from record +30 (0035c530)"},
        {"hand record", [&] { players[0].attach[0] = 99; }, "",
         "gui runtime: unhosted a null weapon record of an attached model (0035c530)"},
        {"statistic field", [] {}, "1value_deaths",
         "gui runtime: unhosted 0041beb0 on a GuiScoresEquip text field the screen lacks "
         "(0035c2d4)"},
        {"absent row", [] {}, "3value_melee",
         "gui runtime: unhosted 0041beb0 on a GuiScoresEquip text field the screen lacks "
         "(0035c844)"},
        {"code name", [] {}, "2value_codename",
         "gui runtime: unhosted 0041beb0 on a GuiScoresEquip text field the screen lacks "
         "(0035c03c)"},
        {"connection",
         [&] {
             // NaN compares false with everything, so a range check has to be written to reject
             // it. The two cases after it lie just outside the limits 0 and 1, which are
             // themselves accepted.
             players[0].status = {std::numeric_limits<float>::quiet_NaN(), 1};
         },
         "",
         "gui runtime: unhosted a connection status outside the original 0..1 range (0042b320)"},
        {"connection above 1",
         [&] {
             players[0].status = {1.0001f, 1};
         },
         "",
         "gui runtime: unhosted a connection status outside the original 0..1 range (0042b320)"},
        {"connection below 0",
         [&] {
             players[0].status = {-0.0001f, 1};
         },
         "",
         "gui runtime: unhosted a connection status outside the original 0..1 range (0042b320)"},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so whatever a script may have changed is put back first,
        // and the script runs after the defaults so that it can override them.
        players = {};
        players[0] = {true, 0, true, kNoWeapons};
        host.strings["PlayerName0"] = "Red leader";
        hand_class = 8;
        // The connection status is read only in a network game, so the connection cases depend on
        // this.
        runtime.network_game = true;
        c.script();
        open(scores_file(c.missing));
        EXPECT_EQ(error_of([&] { runtime.scores_update(*screen, 1.0f); }), c.error) << c.name;
        // Each case loads a screen of its own, so this one is taken down before the next is
        // opened.
        runtime.destroy_widget(screen);
        runtime.release_screen(screen);
        runtime.destroy_roots();
    }
}

// Quality runs against the frame number: 1.0 gives the first frame, 4, and 0.0 gives the last, 24.
TEST_F(ScoresEquipTest, ConnectionIconsShowTheQualityAsAFrameOfTheirWakeClip) {
    runtime.network_game = true;
    players[0] = {true, 1 << 24, true, kNoWeapons, {1.0f, 1}};
    players[1] = {true, 2 << 24, true, kNoWeapons, {0.0f, 1}};
    players[2] = {false, 0, true, kNoWeapons, {0.5f, 1}};       // absent: not asked
    players[3] = {true, 4 << 24, true, kNoWeapons, {0.5f, 0}};  // no valid status
    // Players 1 and 3 have records and sit in slots 1 and 3, so without these labels the update
    // would stop with an error before the icons could be checked.
    host.strings["PlayerName1"] = "Two";
    host.strings["PlayerName3"] = "Four";
    open();
    EXPECT_EQ(data().connection_first_frame, 4);
    EXPECT_EQ(data().connection_last_frame, 24);
    EXPECT_FALSE(shown("networkconnection1"));  // hidden until the first update
    runtime.scores_update(*screen, 1.0f);
    EXPECT_EQ(frames, (Strings{"networkconnection1 4", "networkconnection2 24"}));
    EXPECT_TRUE(shown("networkconnection1"));
    EXPECT_TRUE(shown("networkconnection2"));
    EXPECT_FALSE(shown("networkconnection3"));
    EXPECT_FALSE(shown("networkconnection4"));
    // Player 3 is asked although its icon stays hidden: only the answer tells that its status is
    // not valid.
    EXPECT_EQ(host.calls_of("player_connection_status"),
              (Strings{"player_connection_status(0)", "player_connection_status(1)",
                       "player_connection_status(3)"}));
    // Drops the messages of the first update, so that front() is the first icon's new frame.
    frames.clear();
    players[0].status = {0.25f, 1};
    runtime.scores_update(*screen, 1.0f);
    EXPECT_EQ(frames.front(), "networkconnection1 19");  // 20 × 0.75 + 4
}

TEST_F(ScoresEquipTest, OutsideANetworkGameTheIconsKeepTheirFramesUnread) {
    players[0] = {true, 1 << 24, true, kNoWeapons};
    open();
    // The file still says 4 to 24; the zeros show that the range is not read outside a network
    // game.
    EXPECT_EQ(data().connection_first_frame, 0);
    EXPECT_EQ(data().connection_last_frame, 0);
}

TEST_F(ScoresEquipTest, TheFiguresTurnWithTheHeldButtonsOnlyWhileTheScreenIsOnTop) {
    open();
    const float pi = kGuiPi;
    struct Step {
        std::uint16_t code;
        bool released;
        float ticks;
        float turn;
        float angle;
    };
    // The steps build on each other, so their order matters. The angle starts at π and moves by
    // π/30 per tick times the turn input: 15 ticks add or take π/2, 6 ticks take 0.2π. The result
    // is kept between -π and π.
    const Step steps[] = {
        {kPadL2, false, 15.0f, 1.0f, -0.5f * pi},  // π + π/2 comes round to -π/2
        {kPadR2, false, 15.0f, 0.0f, -0.5f * pi},  // both held cancel out
        {kPadL2, true, 6.0f, -1.0f, -0.7f * pi},   // releasing one turns the other way
        {kPadR2, true, 15.0f, 0.0f, -0.7f * pi},
        {kPadR2, false, 15.0f, -1.0f, 0.8f * pi},  // -1.2π comes round to 0.8π
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(press(step.code, step.released));
        EXPECT_EQ(data().turn_input, step.turn);
        runtime.scores_update(*screen, step.ticks);
        EXPECT_NEAR(data().figure_angle(), step.angle, 1e-5f);
    }
    // A screen on top stops the turn and forgets the held button.
    host.files["POPUP"] = host.files["POPUP.GUI"] = gui_bytes(node("GuiWidget", "popup"));
    Widget* popup = runtime.load_screen("GuiWidget", std::string("POPUP"));
    runtime.activate_screen(popup, 1);
    // R2 is still held from the last step, so without the popup these 15 ticks would turn the
    // figures on from 0.8π to 0.3π.
    runtime.scores_update(*screen, 15.0f);
    EXPECT_NEAR(data().figure_angle(), 0.8f * pi, 1e-5f);
    EXPECT_EQ(data().turn_input, 0.0f);
}

TEST_F(ScoresEquipTest, TheButtonAndTriangleSwitchPagesAndTriangleThenLeaves) {
    open();
    EXPECT_EQ(data().equipment_shown, 0);
    EXPECT_TRUE(shown("score_grp"));
    EXPECT_FALSE(shown("equipment_grp"));
    EXPECT_EQ(text("button_equip_score"), "Gear");
    Widget* button = runtime.find_widget(screen, "button_equip_score");
    // Sends what a press of the page button would send, with the button as sender and the screen
    // as receiver.
    EXPECT_TRUE(runtime.send_message(button, screen, kMsgPressed, 0, 0));
    EXPECT_EQ(data().equipment_shown, 1);
    EXPECT_FALSE(shown("score_grp"));
    EXPECT_TRUE(shown("equipment_grp"));
    EXPECT_EQ(text("button_equip_score"), "Scores");
    // The layout holds its own text, which has to change together with the widget's.
    EXPECT_EQ(button->layout->text, "Scores");
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(data().equipment_shown, 0);
    EXPECT_EQ(text("button_equip_score"), "Gear");
    // On the scores page Triangle goes back to the in-game menu.
    host.calls.clear();
    EXPECT_TRUE(press(kPadTriangle));
    EXPECT_EQ(host.calls_of("resource_lookup"), Strings{"resource_lookup(\"INGAMENU\")"});
    EXPECT_FALSE(press(kPadTriangle, true));
    EXPECT_FALSE(press(kPadCross));
}

TEST_F(ScoresEquipTest, StartNeedsTheHudAndIsLeftToOthersWithoutTheMenu) {
    open();
    // The fixture reports a HUD, so the press is merely not handled; once the HUD is gone, the
    // same press is refused with an error.
    EXPECT_FALSE(press(kPadStart));
    runtime.hud_present = 0;
    EXPECT_EQ(error_of([&] { press(kPadStart); }),
              "gui runtime: unhosted start press without the HUD (*004ffc2c) (0035b090)");
}

}  // namespace
}  // namespace tovik::gui
