/*
 * Creates widgets by class id and by class name and checks the type, flags, data records and
 * default values they come out with. The store owns each widget it makes and carries the host, the
 * optional front-end handlers and the optional equipment hooks that creation consults. Tables in
 * the test state which data slots each class must fill, and a helper reads the filled slots back
 * from a widget for comparison. Later tests cover moving widgets, replacing records, the focus
 * rule, decorators and the recording host, whose call log the other tests rely on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_widget_factory.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

// The owned data slots a widget holds, by slot number.
std::set<int> filled_slots(const Widget& w) {
    const WidgetDataSlots& d = w.data;
    // Each entry reduces an owning pointer to whether it is set, so a widget's whole record layout
    // can be compared as one set of numbers. A newly added slot needs an entry here and in
    // kSlotClasses, or the tests will not notice it being filled.
    const std::pair<int, bool> slots[] = {
        {1, !!d.keyboard},
        {2, !!d.text_list},
        {3, !!d.command_center},
        {4, !!d.start_menu},
        {5, !!d.slider},
        {6, !!d.game_options},
        {7, !!d.scroll_bar},
        {8, !!d.ml_text},
        {10, !!d.radio_log},
        {11, !!d.subtitles},
        {12, !!d.slide_show},
        {13, !!d.bitmap},
        {14, !!d.text_array},
        {15, !!d.weapon_display},
        {16, !!d.equipment_pane},
        {19, !!d.scores_equip},
        {20, !!d.port_cheats},
        {21, !!d.port_settings},
        {22, !!d.equipment_modify},
        {23, !!d.equipment_setup},
        {24, !!d.agent_modify},
        {25, !!d.agent_create},
        {26, !!d.agent_save},
        {27, !!d.end_game},
        {28, !!d.end_game_statistics},
        {29, !!d.end_game_awards},
        {30, !!d.auto_saver},
        {31, !!d.mission_statistics},
        {32, !!d.mission_stat_list},
        {33, !!d.agent_display},
        {34, !!d.agent_info},
        {35, !!d.online_connect},
        {36, !!d.mission_setup},
        {37, !!d.account_login},
        {38, !!d.net_join_mission},
        {39, !!d.mission_list},
        {40, !!d.online_options},
        {41, !!d.net_messages},
        {42, !!d.net_message_array},
    };
    std::set<int> out;
    for (const auto& [slot, filled] : slots)
        if (filled) out.insert(slot);
    return out;
}

// Which classes fill each data slot.
const std::map<int, std::vector<int>> kSlotClasses = {
    {1, {7}},           {2, {8, 24, 25, 41, 54, 59}},
    {3, {11}},          {4, {12, 13, 36, 63}},
    {5, {15}},          {6, {16}},
    {7, {17}},          {8, {18, 55}},
    {10, {20}},         {11, {21}},
    {12, {22}},         {13, {23, 28}},
    {14, {24, 25, 41}}, {15, {26}},
    {16, {27}},         {19, {29, 37}},
    {20, {30}},         {21, {42}},
    {22, {31}},         {23, {62}},
    {24, {32}},         {25, {33}},
    {26, {34}},         {27, {36, 37, 38}},
    {28, {37}},         {29, {38}},
    {30, {39}},         {31, {40, 43, 44, 45, 46, 47, 48}},
    {32, {41}},         {33, {50}},
    {34, {49}},         {35, {51}},
    {36, {52}},         {37, {56}},
    {38, {53, 60, 61}}, {39, {54}},
    {40, {57}},         {41, {58}},
    {42, {59}},
};

// Deriving from the record base lets one type fill both the agent_modify and the agent_create
// slot.
struct AgentRecordStub : GuiAgentEditRecord {
    int marker = 0;
};

// Front-end hooks that make the agent screens' records, and count calls.
struct CountingFrontend {
    FrontendScreenHandlers handlers;
    std::vector<std::string> seen;
    CountingFrontend() {
        handlers.agent_modify_setup = [this](GuiWidgetStore& store, Widget& w) {
            // Logging the store's size shows when the hook runs: class 32 is the 33rd widget when
            // ids are made from 0 upwards, so "modify 33" means that the widget was already
            // stored.
            seen.push_back("modify " + std::to_string(store.widgets().size()));
            w.data.agent_modify = std::make_unique<AgentRecordStub>();
        };
        handlers.agent_create_setup = [this](GuiWidgetStore&, Widget& w) {
            seen.push_back("create");
            w.data.agent_create = std::make_unique<AgentRecordStub>();
        };
    }
};

// The three values differ in two bits: 0x00A6 is the common 0x0026 with 0x0080 added, and 0x0006
// is the common value without 0x0020.
std::uint16_t expected_flags(int id) {
    if (id == 2 || id == 5 || id == 8 || id == 15 || id == 41) return 0x00A6;
    if (id == 7 || id == 11 || id == 13 || id == 14 || id == 63) return 0x0006;
    return 0x0026;
}

TEST(GuiWidgetFactory, EveryIdMakesItsClassWithItsFlagsAndRecords) {
    RecordingGuiHost host;
    CountingFrontend frontend;
    GuiWidgetStore store(host, &frontend.handlers);
    // The ids run in ascending order into one store, and the final size check and the "modify 33"
    // entry both depend on that order and on starting empty.
    for (int id = 0; id < 64; ++id) {
        Widget& w = widget_factory_by_id(store, static_cast<std::uint8_t>(id));
        EXPECT_EQ(w.type, id);
        EXPECT_EQ(w.flags, expected_flags(id)) << id;
        // The table maps slots to classes, so it is searched backwards for each id. Class 37, for
        // example, is listed under slots 19, 27 and 28 and must fill exactly those three.
        std::set<int> expected;
        for (const auto& [slot, classes] : kSlotClasses)
            if (std::find(classes.begin(), classes.end(), id) != classes.end())
                expected.insert(slot);
        EXPECT_EQ(filled_slots(w), expected) << "class " << id;
        // Comparing addresses proves that the returned reference is the stored widget itself and
        // not a copy.
        EXPECT_EQ(store.widgets().back().get(), &w);
        // The defaults every widget starts with.
        EXPECT_EQ(w.value, -1);
        EXPECT_EQ(w.popup_id, -2);
        EXPECT_EQ(w.countdown, 10.0f);
        EXPECT_EQ(w.max_length, 100);
        EXPECT_EQ(w.colour, (std::array<float, 4>{0, 0, 0, 1.0f}));
        EXPECT_EQ(w.save_mode, id == 34 ? 1 : 0);
        // Creation leaves the text layout unbuilt, even for the text classes.
        EXPECT_FALSE(w.layout.has_value());
    }
    EXPECT_EQ(store.widgets().size(), 64u);
    // The hooks ran once each, after their widget was stored.
    EXPECT_EQ(frontend.seen, (std::vector<std::string>{"modify 33", "create"}));
    // The one GuiNetMessageArray asked for the system text.
    EXPECT_EQ(host.calls_of("GetString"), std::vector<std::string>{"GetString(\"TOSSystem\")"});
}

TEST(GuiWidgetFactory, ClassSettingsOfTheRecords) {
    RecordingGuiHost host;
    host.on_GetString = [](const std::string& key) -> std::optional<std::string> {
        if (key == "TOSSystem") return "Tovik Operating System";
        return std::nullopt;
    };
    GuiWidgetStore store(host);
    // Each call adds a new widget to the store, so settings are read from a fresh record each time
    // and a store flag changed later affects only the widgets made after it.
    auto make = [&](int id) -> Widget& {
        return widget_factory_by_id(store, static_cast<std::uint8_t>(id));
    };

    EXPECT_EQ(make(44).data.mission_statistics->bitmap_kind, 6);
    EXPECT_EQ(make(45).data.mission_statistics->bitmap_kind, 3);
    EXPECT_EQ(make(46).data.mission_statistics->bitmap_kind, 8);
    // Classes 43 to 46 use the same record type and are told apart by the values set at creation.
    // The reference stays usable because the store keeps the widget and the widget keeps its
    // record.
    const DossierScreenState& dossiers = *make(43).data.mission_statistics;
    EXPECT_EQ(dossiers.bitmap_kind, 0);
    EXPECT_EQ(dossiers.bitmap_base, 1);
    EXPECT_EQ(dossiers.selected_row, 0);
    EXPECT_EQ(dossiers.menu_row, -1);
    EXPECT_EQ(dossiers.quip_channel, -1);

    // Classes 60, 61 and 53 share one record type, and the navigator index is what differs: 4, 3
    // and 2.
    EXPECT_EQ(make(60).data.net_join_mission->navigator_index, 4);
    EXPECT_EQ(make(61).data.net_join_mission->navigator_index, 3);
    EXPECT_EQ(make(53).data.net_join_mission->navigator_index, 2);
    EXPECT_EQ(make(52).data.mission_setup->navigator_index, 6);
    EXPECT_EQ(make(56).data.account_login->navigator_index, 7);
    EXPECT_EQ(make(57).data.online_options->navigator_index, 5);
    EXPECT_EQ(make(58).data.net_messages->navigator_index, 9);
    EXPECT_EQ(make(58).data.net_messages->save.popup, -2);

    EXPECT_EQ(make(59).data.net_message_array->system_text, "Tovik Operating System");

    Widget& stat_list = make(41);
    EXPECT_EQ(stat_list.data.mission_stat_list->widths,
              (std::array<std::int32_t, 11>{110, 45, 45, 15, 50, 50, 20, 80, 30, 80, 0}));
    EXPECT_EQ(stat_list.data.mission_stat_list->statistics, nullptr);
    EXPECT_EQ(stat_list.data.text_list->rows, 1u);
    EXPECT_EQ(stat_list.data.text_list->mode, 2);
    // These two classes fill the same text list and text array slots as class 41, but their list
    // mode is 0 where class 41 has 2.
    for (int id : {24, 25}) {
        Widget& w = make(id);
        EXPECT_EQ(w.data.text_list->rows, 1u);
        EXPECT_EQ(w.data.text_list->mode, 0);
        EXPECT_EQ(w.data.text_array->style, 2u);
        EXPECT_EQ(w.data.text_array->colour, kWhite);
    }
    const GuiTextListWidgetData& list = *make(8).data.text_list;
    EXPECT_EQ(list.rows, 0u);
    EXPECT_EQ(list.mode, 2);
    EXPECT_EQ(list.row_height, 24);
    EXPECT_EQ(list.column_widths, std::vector<std::int32_t>{60});
    EXPECT_EQ(list.colour_2, (Colour{0.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(list.colour_3, (Colour{0.6f, 0.6f, 0.6f, 1.0f}));

    EXPECT_EQ(make(37).data.scores_equip->show_connection, 0);
    EXPECT_EQ(make(29).data.scores_equip->show_connection, 1);
    EXPECT_EQ(make(29).data.scores_equip->figure_positions[0],
              (std::array<float, 4>{3.2f, 8.0f, -1.7f, 1.0f}));
    EXPECT_EQ(make(29).data.scores_equip->figure_slots[3].attach[9], -1);
    // The angle comes from a call, so it is compared with a small floating-point tolerance, while
    // the stored positions must match their literals exactly.
    EXPECT_FLOAT_EQ(make(29).data.scores_equip->figure_angle(), kGuiPi);
    // The flag has to be set before the next widgets are made, because their figure positions are
    // checked straight after creation with no other call in between.
    store.network_game = true;
    EXPECT_EQ(make(37).data.scores_equip->figure_positions[0],
              (std::array<float, 4>{-3.2f, 8.0f, -2.0f, 1.0f}));
    EXPECT_EQ(make(29).data.scores_equip->figure_positions[1],
              (std::array<float, 4>{-0.4f, 8.0f, -2.0f, 1.0f}));

    Widget& display = make(50);
    EXPECT_EQ(display.data.agent_display->placement, (std::array<float, 4>{0.0f, 0.0f, kGuiPi, 0.0f}));
    const GuiCommandCenterData& centre = *make(11).data.command_center;
    EXPECT_TRUE(std::all_of(centre.available.begin(), centre.available.end(),
                            [](auto b) { return b == 1; }));
    EXPECT_EQ(centre.selected_slot, -1);
    EXPECT_EQ(centre.navigator_index, 1);
    EXPECT_EQ(centre.popup_id, -1);
    EXPECT_EQ(make(36).data.start_menu->live_clock, 0);
    EXPECT_EQ(make(12).data.start_menu->live_clock, 1);
    EXPECT_EQ(make(12).data.start_menu->selected_objective, -1);
    EXPECT_EQ(make(28).data.bitmap->texture, -1);
    EXPECT_EQ(make(23).data.bitmap->colour, kWhite);
    EXPECT_EQ(make(38).data.end_game_awards->current, -1);
    EXPECT_EQ(make(38).data.end_game->voice_kind, -1);
    EXPECT_EQ(make(15).data.slider->step, 10);
    EXPECT_EQ(make(15).data.slider->maximum, 100);
    EXPECT_EQ(make(17).data.scroll_bar->range_high, 10);
    EXPECT_EQ(make(7).data.keyboard->layout_number, -1);
    EXPECT_EQ(make(31).data.equipment_modify->edit_class, 2);
    EXPECT_EQ(make(62).data.equipment_setup->figure_positions[3],
              (std::array<float, 4>{4.2f, 5.0f, -2.0f, 1.0f}));
    EXPECT_EQ(make(26).data.weapon_display->orientation[5], 1.0f);
    EXPECT_EQ(make(16).data.game_options->options.sfx_volume, 0.8f);
    EXPECT_EQ(make(51).data.online_connect->select_popup, -2);
    EXPECT_EQ(make(51).data.online_connect->shown_group, 4);
    EXPECT_EQ(make(56).data.account_login->wait_popup, -1);
    EXPECT_EQ(make(57).data.online_options->current, -1);
    EXPECT_EQ(make(39).data.auto_saver->save.popup, -2);
}

TEST(GuiWidgetFactory, SystemTextStaysEmptyWithoutTheKey) {
    RecordingGuiHost host;
    // The host answers every key with no value, and the factory must turn that into an empty
    // string instead of an error.
    host.on_GetString = [](const std::string&) { return std::optional<std::string>(); };
    GuiWidgetStore store(host);
    EXPECT_EQ(widget_factory_by_id(store, 59).data.net_message_array->system_text, "");
}

// There are two ways for a hook to be absent: the store has no handler table at all, or it has a
// table whose entry was never filled. Both must end in an error naming the handler, since the
// factory does not make the agent record itself.
TEST(GuiWidgetFactory, AgentScreensNeedTheirFrontEndHooks) {
    RecordingGuiHost host;
    GuiWidgetStore bare(host);
    EXPECT_EQ(error_of([&] { widget_factory_by_id(bare, 32); }),
              "gui runtime: unhosted the front-end screen handler 'agent_modify_setup' (00000000)");
    FrontendScreenHandlers empty;
    GuiWidgetStore unregistered(host, &empty);
    EXPECT_EQ(error_of([&] { widget_factory_by_id(unregistered, 33); }),
              "gui runtime: unhosted the front-end screen handler 'agent_create_setup' (00000000)");
    // The check can also be called directly with an empty handler, and the name passed as the
    // second argument is what appears in the error.
    EXPECT_EQ(error_of([] {
                  FrontendScreenHandlers::require(FrontendTypeHandlers{}.wake, "ratings_wake");
              }),
              "gui runtime: unhosted the front-end screen handler 'ratings_wake' (00000000)");
}

TEST(GuiWidgetFactory, EquipmentHooksRunWhenInstalled) {
    RecordingGuiHost host;
    GuiWidgetStore store(host);
    std::vector<int> seen;
    widget_factory_by_id(store, 31);  // no hook installed: nothing runs
    store.equipment_modify_created = [&](GuiWidgetStore&, Widget& w) { seen.push_back(w.type); };
    store.equipment_setup_created = [&](GuiWidgetStore&, Widget& w) {
        // Adding 1000 shows which of the two hooks ran: class 62 logs 1062, while a call of the
        // wrong hook would log a plain 62.
        seen.push_back(w.type + 1000);
    };
    widget_factory_by_id(store, 31);
    widget_factory_by_id(store, 62);
    // Class 30 belongs to neither hook, so it must leave the log at two entries although both
    // hooks are installed.
    widget_factory_by_id(store, 30);
    EXPECT_EQ(seen, (std::vector<int>{31, 1062}));
}

// Variant 0 returns the name as it is, 1 in lower case, 2 in upper case and 3 alternating from a
// lower-case start, so "GuiWidget" becomes "gUiWiDgEt". The conversion to unsigned char is needed
// because the character functions are undefined for negative values other than EOF.
std::string with_case(std::string_view name, int variant) {
    std::string out(name);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (variant == 1) out[i] = static_cast<char>(std::tolower(c));
        if (variant == 2) out[i] = static_cast<char>(std::toupper(c));
        if (variant == 3) out[i] = static_cast<char>(i % 2 ? std::toupper(c) : std::tolower(c));
    }
    return out;
}

TEST(GuiWidgetFactory, EveryRegisteredNameInAnyCase) {
    // These nine names are registered but cannot be made by name: asking for one is an error, not
    // a null result. GuiFrontendCanvas is among them although widget_class_name gives that name
    // for id 4.
    const std::set<std::string_view> without_id = {
        "GuiZiriShell",  "GuiQuickChat",   "GuiPersonnelScreen",
        "GuiCanvas",     "GuiArrayWidget", "GuiSaveAgentWidget",
        "GuiGameScreen", "GuiGameCanvas",  "GuiFrontendCanvas"};
    RecordingGuiHost host;
    CountingFrontend frontend;
    GuiWidgetStore store(host, &frontend.handlers);
    const auto& names = registered_widget_classes();
    ASSERT_EQ(names.size(), 69u);
    for (std::string_view canonical : names) {
        for (int variant = 0; variant < 4; ++variant) {
            const std::string name = with_case(canonical, variant);
            if (without_id.count(canonical)) {
                // The request uses the altered spelling but the message must contain the canonical
                // one, which shows that the name was matched in the registered list before the
                // failure.
                EXPECT_EQ(error_of([&] { widget_factory_by_name(store, name); }),
                          "gui runtime: unhosted widget class '" + std::string(canonical) +
                              "' (0041f960)");
                continue;
            }
            Widget* w = widget_factory_by_name(store, name);
            ASSERT_NE(w, nullptr) << name;
            // The next two classes need explicit numbers because widget_class_name returns an
            // empty string for ids 28 and 29, so converting the type back to a name would not work
            // for them.
            if (canonical == "GuiCharacterDisplay") {
                EXPECT_EQ(w->type, 28);
            } else if (canonical == "GuiScoresEquip") {
                EXPECT_EQ(w->type, 29);
            } else {
                EXPECT_EQ(widget_class_name(w->type), canonical) << name;
            }
        }
    }
    // One letter too many and one too few around "GuiTextWidget" show that the whole name is
    // compared. An unregistered name gives null and no error.
    EXPECT_EQ(widget_factory_by_name(store, "GuiTextWidgets"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, "GuiTextWidge"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, ""), nullptr);
    // Every name went to the host first.
    EXPECT_EQ(host.calls_of("suppress_widget_class").front(),
              "suppress_widget_class(\"GuiTitleScreen\")");
}

TEST(GuiWidgetFactory, PortClassesFollowTheHostAndMatchExactly) {
    RecordingGuiHost host;
    GuiWidgetStore store(host);
    // With no host callbacks installed, the port classes count as unavailable, and the refusal
    // must leave no half-made widget in the store.
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiCheats"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiSettings"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiMenu"), nullptr);
    EXPECT_TRUE(store.widgets().empty());

    // The overrides return neutral values because the test needs just a page object to point at; a
    // page returned by the host is what makes the settings class available.
    struct Page : PortSettingsScreen {
        std::string page_title() const override { return {}; }
        std::string row_label(std::int32_t) const override { return {}; }
        std::string value_text(std::int32_t) const override { return {}; }
        bool activate_row(std::int32_t, std::int32_t) override { return false; }
        std::uint64_t revision() const override { return 0; }
        bool back() override { return false; }
        void reset() override {}
        void leave() override {}
    } page;
    host.on_port_cheats_available = [] { return true; };
    host.on_port_settings_page = [&]() -> PortSettingsScreen* { return &page; };
    host.on_port_menu_available = [] { return true; };
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiCheats")->type, 30);
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiSettings")->type, 42);
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiMenu")->type, 63);
    // Written in another case, the port classes are not registered names.
    EXPECT_EQ(widget_factory_by_name(store, "portguimenu"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, "PORTGUICHEATS"), nullptr);
    // The three successful requests are the only ones that stored a widget; the two misspelt ones
    // added nothing.
    EXPECT_EQ(store.widgets().size(), 3u);

    // A refused class makes nothing, port classes included.
    host.on_suppress_widget_class = [](const std::string& name) {
        return name == "PortGuiMenu" || name == "GuiWidget";
    };
    EXPECT_EQ(widget_factory_by_name(store, "PortGuiMenu"), nullptr);
    EXPECT_EQ(widget_factory_by_name(store, "GuiWidget"), nullptr);
    // The host's filter compares exact spellings and receives the name as it was requested.
    // "guiwidget" therefore passes the filter and is then matched without regard to case, while
    // "GuiWidget" is refused.
    EXPECT_NE(widget_factory_by_name(store, "guiwidget"), nullptr);
}

TEST(GuiWidgetClassNames, ByIdWithTheLowByteOnly) {
    EXPECT_STREQ(widget_class_name(0), "GuiWidget");
    EXPECT_STREQ(widget_class_name(4), "GuiFrontendCanvas");
    EXPECT_STREQ(widget_class_name(42), "PortGuiSettings");
    EXPECT_STREQ(widget_class_name(63), "PortGuiMenu");
    // Ids without a name give an empty string and not a null pointer, a difference that the string
    // comparison here would detect. The list holds the unnamed ids 28 to 30 and values from 64 up
    // to the byte limit.
    for (std::uint32_t id : {28u, 29u, 30u, 64u, 200u, 255u})
        EXPECT_STREQ(widget_class_name(id), "") << id;
    // Higher bits are discarded before the lookup: 0x101 reads as id 1 and 0x23E as id 62.
    EXPECT_STREQ(widget_class_name(0x100 + 1), "GuiTextWidget");
    EXPECT_STREQ(widget_class_name_of(0x200 + 62), "GuiEquipmentSetup");
}

TEST(GuiWidgetRecords, NeverSharedAndReplacedOnStore) {
    RecordingGuiHost host;
    GuiWidgetStore store(host);
    Widget& a = widget_factory_by_id(store, 44);
    Widget& b = widget_factory_by_id(store, 44);
    ASSERT_NE(a.data.mission_statistics.get(), b.data.mission_statistics.get());
    a.data.mission_statistics->bitmap_kind = 99;
    EXPECT_EQ(b.data.mission_statistics->bitmap_kind, 6);

    a.data.mission_statistics->selected_row = 5;
    // Replacing a record gives the plain defaults of its type and not the class settings:
    // bitmap_kind becomes 0, although the factory had given class 44 the value 6. References to
    // the previous record must not be used after this.
    GuiMissionStatisticsData& fresh = store_new_record(a.data.mission_statistics);
    EXPECT_EQ(&fresh, a.data.mission_statistics.get());
    EXPECT_EQ(fresh.selected_row, 0);
    EXPECT_EQ(fresh.bitmap_kind, 0);
}

TEST(GuiWidgetRecords, MovingAWidgetTakesEverySlot) {
    RecordingGuiHost host;
    GuiWidgetStore store(host);
    Widget& source = widget_factory_by_id(store, 41);
    Widget& linked = widget_factory_by_id(store, 18);
    source.name = "statlist";
    source.text = "a text long enough to live on the heap, not inside the string";
    source.data.linked_text = &linked;
    source.data.figure_owner = &linked;
    source.data.figure_callback = 7;
    source.decorator = std::make_unique<GuiInterfaceDecorator>();
    source.data.text_list->entries.push_back({"row", 1, 0});
    // The raw address is kept so that the test can tell a moved record from a copied one: after
    // the move the target must hold this same object.
    const GuiTextListWidgetData* list = source.data.text_list.get();

    // The target starts as class 37 with records of its own, so the assignment below has to
    // release records that class 41 does not use as well as take over new ones.
    Widget target = std::move(widget_factory_by_id(store, 37));
    ASSERT_TRUE(target.data.scores_equip);
    target = std::move(source);
    EXPECT_EQ(target.type, 41);
    EXPECT_EQ(target.name, "statlist");
    EXPECT_EQ(target.data.text_list.get(), list);
    EXPECT_EQ(target.data.text_list->entries.size(), 1u);
    EXPECT_TRUE(target.data.text_array && target.data.mission_stat_list && target.decorator);
    EXPECT_EQ(target.data.linked_text, &linked);
    EXPECT_EQ(target.data.figure_callback, 7u);
    // The target's own records went; the source keeps nothing.
    EXPECT_FALSE(target.data.scores_equip);
    EXPECT_FALSE(target.data.end_game);
    EXPECT_TRUE(filled_slots(source).empty());
    // These links and the callback number are not owning pointers. A plain member-wise move would
    // copy them and leave the old values in the source, so the move has to reset them explicitly.
    EXPECT_EQ(source.data.linked_text, nullptr);
    EXPECT_EQ(source.data.figure_owner, nullptr);
    EXPECT_EQ(source.data.figure_callback, 0u);
    EXPECT_FALSE(source.decorator);
    EXPECT_TRUE(source.text.empty());
}

TEST(GuiWidgetRecords, FocusRuleAndDecoratorFromTheNode) {
    Widget w;
    EXPECT_FALSE(w.can_take_focus());
    w.flags |= kWidgetFocusable;
    EXPECT_TRUE(w.can_take_focus());
    // The complement is computed as an int, hence the cast back to the 16-bit flag type. Losing
    // focus here also shows that a default widget starts out enabled.
    w.flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
    EXPECT_FALSE(w.can_take_focus());
    // Any non-null container makes the widget focusable again even though it is not enabled; its
    // own address is simply a convenient pointer.
    w.container = &w;
    EXPECT_TRUE(w.can_take_focus());

    GuiDecoratorRecord node;
    node.node_name = "logo";
    for (int i = 0; i < 12; ++i)
        node.transform[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    node.clips = {{"onWake", 1, 0, 30}};
    // The node's twelve floats are read as four rows of three and widened to four columns. The
    // added column is 0 in the first row and 1 in the last, so 1 to 12 ends with the row 10, 11,
    // 12, 1.
    GuiInterfaceDecorator d = make_interface_decorator(node, "TITLE");
    EXPECT_EQ(d.ie_name, "TITLE");
    EXPECT_EQ(d.node_name, "logo");
    EXPECT_EQ(d.element_id, -1);
    EXPECT_EQ(d.transform[0], (std::array<float, 4>{1, 2, 3, 0}));
    EXPECT_EQ(d.transform[3], (std::array<float, 4>{10, 11, 12, 1.0f}));
    ASSERT_EQ(d.clips.size(), 1u);
    EXPECT_EQ(d.clips[0].last_frame, 30);
    // The second argument is a fallback, used while the node has no ie_name; once the node has
    // one, that name wins.
    node.ie_name = "CMDCENTR";
    EXPECT_EQ(make_interface_decorator(node, "TITLE").ie_name, "CMDCENTR");
}

TEST(RecordingGuiHostTest, LogsCallsAnswersAndServesFiles) {
    RecordingGuiHost host;
    host.files["TITLE.GUI"] = {1, 2, 3};
    host.on_clock_ms = [] { return 1234u; };
    EXPECT_EQ(host.clock_ms(), 1234u);
    EXPECT_EQ(host.stream_open("TITLE.GUI", 0), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(host.resource_lookup("TITLE.GUI"), (std::vector<std::uint8_t>{1, 2, 3}));
    // A lookup of an absent file returns no value, while opening a stream on the same name is an
    // error. Code that may meet a missing file has to pick the call accordingly.
    EXPECT_EQ(host.resource_lookup("NONE.GUI"), std::nullopt);
    EXPECT_EQ(error_of([&] { host.stream_open("NONE.GUI", 0); }),
              "gui runtime: unhosted stream open 'NONE.GUI' (0036e1b0)");
    Widget owner;
    owner.name = "cmdcentr";
    host.on_host_popup_open = [](std::int32_t, const std::optional<std::string>&,
                                 const std::optional<std::string>&, Widget*,
                                 std::int32_t) { return 5; };
    EXPECT_EQ(host.host_popup_open(2, "MC_ALERT", std::nullopt, &owner, -1), 5);
    host.on_mission_start = [](std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::uint8_t) { return 0; };
    host.mission_start(4096, 3, 5, 0, 1);
    host.strings["MB_On"] = "On";
    EXPECT_EQ(host.GetString("MB_On"), std::optional<std::string>("On"));
    EXPECT_EQ(host.GetString("MB_Off"), std::nullopt);
    // No callback is installed for this call, so it fails, but the expected log below still
    // contains it: a call is recorded before it is answered.
    EXPECT_EQ(error_of([&] { host.profile_word(4096, 2460); }),
              "gui runtime: unhosted profile word (001314f0)");
    // The log prints strings in quotes, an absent optional as none and a widget as its name in
    // angle brackets, so expectations in other tests must use the same forms.
    EXPECT_EQ(host.call_texts(),
              (std::vector<std::string>{
                  "clock_ms()", "stream_open(\"TITLE.GUI\", 0)", "resource_lookup(\"TITLE.GUI\")",
                  "resource_lookup(\"NONE.GUI\")", "stream_open(\"NONE.GUI\", 0)",
                  "host_popup_open(2, \"MC_ALERT\", none, <cmdcentr>, -1)",
                  "mission_start(4096, 3, 5, 0, 1)", "GetString(\"MB_On\")",
                  "GetString(\"MB_Off\")", "profile_word(4096, 2460)"}));
    EXPECT_EQ(host.calls[0].slot, 5);
    EXPECT_EQ(host.calls.back().slot, 53);
}

}  // namespace
}  // namespace tovik::gui
