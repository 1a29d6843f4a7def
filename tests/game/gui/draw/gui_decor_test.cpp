#include "gui_decor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_fixture_files.h"
#include "gui_host.h"
#include "gui_runtime.h"
#include "gui_widget.h"
#include "ie_draw_state.h"

namespace gui_decor_test {

using namespace tovik;
using gui::Widget;
using tovik::test::error_of;

IeFile fixture_file(const std::string& name) {
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        if (name == f.name) return parse_ie_file(f.data, f.size);
    }
    throw std::runtime_error("no fixture " + name);
}

// Records of every decorated node: wake plays 0..10 once, sleep 20..30
// once, focus 40..50 and 60..70 once, a ping-pong and a repeating record.
std::vector<GuiDecoratorClip> records() {
    return {{"onWake", 1, 0, 10},       {"onSleep", 1, 20, 30}, {"onGainFocus", 1, 40, 50},
            {"onLoseFocus", 1, 60, 70}, {"swing", 2, 100, 110}, {"loop", 3, 200, 210},
            {"label", 7, 5, 6}};
}

GuiNode decorated(const std::string& name, const std::string& node_name = "") {
    GuiNode node;
    node.name = name;
    node.decorator_class = "GuiInterfaceDecorator";
    GuiDecoratorRecord record;
    record.node_name = node_name;
    record.transform = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    record.clips = records();
    node.decorator = record;
    return node;
}

// Every texture is id 16.
struct OneTexture : IeTextureService {
    std::int32_t find_texture(const std::string&) override { return 16; }
    std::uint32_t texture_record_word(std::int32_t) override { return 0; }
    bool texture_words_known() override { return false; }
};

// A runtime whose canvas holds one screen "menu" with the buttons a and b,
// bound to the fixture tree's "panel" and "icon" nodes.
struct Bridge {
    gui::GuiHost host;
    gui::GuiRuntime runtime{host};
    std::vector<std::unique_ptr<Widget>> owned;
    IeFile file = fixture_file("ie_screen_tree");
    OneTexture textures;
    std::vector<std::string> asked;
    GuiDecor decor{[this](const std::string& name) -> std::optional<GuiDecoIe> {
                       asked.push_back(name);
                       if (name != "MENU_IE") return std::nullopt;
                       return GuiDecoIe{&file, &textures};
                   },
                   0};
    GuiNode root_node;
    Widget* screen = nullptr;
    Widget* a = nullptr;
    Widget* b = nullptr;

    Widget& add(Widget& parent, const std::string& name, bool decorator, std::uint8_t type = 0) {
        owned.push_back(std::make_unique<Widget>());
        Widget& w = *owned.back();
        w.name = name;
        w.type = type;
        w.parent = &parent;
        if (decorator) {
            w.decorator = std::make_unique<gui::GuiInterfaceDecorator>();
            w.decorator->ie_name = "menu_ie";
            w.decorator->transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {5, 0, 6, 1}}};
        }
        parent.children.push_back(&w);
        return w;
    }

    explicit Bridge(std::uint8_t screen_type = 3, bool drawable = false) {
        if (drawable) {
            // The panel as one lit triangle.
            IeFileNode& panel = file.root.children[0];
            panel.positions = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
            panel.uvs = {{0, 0}, {1, 0}, {0, 1}};
            panel.colours = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}};
            panel.faces = {{0, 1, 2, 0, 1, 2, 0, 1, 2}};
            panel.tracks.clear();
            panel.texts.clear();
        }
        runtime.current_gui_file = "menu_ie";
        root_node.name = "menu";
        root_node.children = {decorated("a", "panel"), decorated("b", "icon")};
        screen = &add(runtime.canvas, "menu", false, screen_type);
        a = &add(*screen, "a", true);
        b = &add(*screen, "b", true);
        decor.attach_root(runtime, *screen, root_node);
    }

    float time(const Widget& w) { return decor.element_playhead(w)->time; }
    void set_awake(Widget& w, bool on) { gui::set_widget_flag(&w, gui::kWidgetAwake, on); }
};

TEST(GuiDecor, AttachBindsEachDecoratedNodeToItsOwnHiddenElement) {
    Bridge t;
    EXPECT_EQ(t.asked, (std::vector<std::string>{"MENU_IE"}));  // once, upper-cased
    EXPECT_EQ(t.decor.binding_count(), 2u);
    const DecorBinding* a = t.decor.find_binding(*t.a);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->screen, nullptr);
    EXPECT_EQ(a->screen->nodes[a->screen->element(a->element).node].name, "panel");
    EXPECT_FALSE(a->screen->element(a->element).shown);
    // The node's four rows of three, widened.
    EXPECT_EQ(a->transform, (std::array<float, 16>{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}));
    const DecorBinding* b = t.decor.find_binding(*t.b);
    EXPECT_NE(a->element, b->element);
    EXPECT_EQ(t.decor.find_binding(*t.screen), nullptr);

    // The first catch-up copies the widget decorators' transforms over.
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(a->transform, (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 6, 1}));
    EXPECT_EQ(a->screen->element(a->element).matrix[3][2], 6.0f);
    // set_transform writes the element only.
    t.decor.set_transform(*t.a, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 9, 9, 9, 1});
    EXPECT_EQ(a->screen->element(a->element).matrix[3][0], 9.0f);
    EXPECT_EQ(a->transform[12], 5.0f);
}

// Widgets the runtime deletes leave the bridge with it: their bindings go,
// and the screens still standing keep theirs and are still stepped.
TEST(GuiDecor, ReclaimedWidgetsLeaveTheBridge) {
    Bridge t;
    t.decor.bridge_install(t.runtime);
    ASSERT_TRUE(t.runtime.widgets_reclaimed_hook);
    const std::uint64_t bindings = t.decor.binding_count();
    t.runtime.widgets_reclaimed_hook({t.a});
    EXPECT_EQ(t.decor.find_binding(*t.a), nullptr);
    EXPECT_NE(t.decor.find_binding(*t.b), nullptr);
    EXPECT_NE(t.decor.binding_count(), bindings);  // the next catch-up walks them anew
    // The whole screen goes: nothing of it is walked again.
    t.runtime.widgets_reclaimed_hook({t.screen, t.b});
    EXPECT_EQ(t.decor.find_binding(*t.b), nullptr);
    t.runtime.canvas.children.clear();
    t.owned.clear();
    t.decor.sync_runtime(t.runtime);
    t.decor.bridge_step(t.runtime, 0.1f);
}

// A screen loaded again after its widgets were all reclaimed (as the front
// end loads its screens again after every level) binds to a decorator screen
// built anew, not to one that keeps the elements of every earlier load.
TEST(GuiDecor, AScreenLoadedAgainDoesNotAddToTheOldElements) {
    Bridge t;
    t.decor.bridge_install(t.runtime);
    for (int load = 2; load <= 4; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        t.runtime.widgets_reclaimed_hook({t.screen, t.a, t.b});
        t.runtime.canvas.children.clear();
        t.screen = &t.add(t.runtime.canvas, "menu", false, 3);
        t.a = &t.add(*t.screen, "a", true);
        t.b = &t.add(*t.screen, "b", true);
        t.decor.attach_root(t.runtime, *t.screen, t.root_node);
        const DecorBinding* a = t.decor.find_binding(*t.a);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->screen, nullptr);
        EXPECT_EQ(a->screen->elements.size(), 2u);
        EXPECT_EQ(a->screen, t.decor.find_binding(*t.b)->screen);
        EXPECT_EQ(t.asked.size(), static_cast<std::size_t>(load));
    }
    // Reclaiming part of a screen keeps its decorator screen for the rest.
    const IeScreen* kept = t.decor.find_binding(*t.b)->screen;
    t.runtime.widgets_reclaimed_hook({t.a});
    EXPECT_EQ(t.decor.find_binding(*t.b)->screen, kept);
    EXPECT_EQ(kept->elements.size(), 2u);
}

TEST(GuiDecor, AttachErrorsAndUnboundDecorators) {
    struct Case {
        const char* what;
        std::function<void(Bridge&, GuiNode&)> change;
        std::string error;  // empty: attaches, leaving "a" unbound
    };
    const std::string n121(121, 'x');
    const Case cases[] = {
        {"name mismatch", [](Bridge&, GuiNode& n) { n.name = "Menu"; }, "gui decor: attach root name mismatch"},
        {"other class", [](Bridge&, GuiNode& n) { n.children[0].decorator_class = "GuiFancy"; },
         "gui decor: unhosted decorator class 'GuiFancy' (00418b10)"},
        {"no record", [](Bridge&, GuiNode& n) { n.children[0].decorator.reset(); },
         "gui decor: unhosted decorator class 'GuiInterfaceDecorator' (00418b10)"},
        {"widget without decorator", [](Bridge& t, GuiNode&) { t.a->decorator.reset(); },
         "gui decor: runtime widget 'a' has no decorator"},
        {"125 characters", [](Bridge&, GuiNode& n) { n.children[0].decorator->node_name = std::string(125, 'x'); },
         "gui decor: unhosted a decorator node name of 0x7d characters or more (004179c0)"},
        {"121 for a root",
         [n121](Bridge&, GuiNode& n) { n = decorated("menu", n121), n.children = {decorated("a", "panel")}; },
         "gui decor: unhosted a decorator root node name cut by the 0x7e limit (00417a50)"},
        {"121 for a child", [n121](Bridge&, GuiNode& n) { n.children[0].decorator->node_name = n121; }, ""},
        {"120 for a root", [](Bridge&, GuiNode& n) { n = decorated("menu", std::string(120, 'x')); }, ""},
        {"missing IE", [](Bridge& t, GuiNode&) { t.a->decorator->ie_name = "nowhere"; }, ""},
    };
    for (const Case& c : cases) {
        Bridge t;
        Widget fresh_root;
        GuiNode node = t.root_node;
        t.screen->decorator = std::make_unique<gui::GuiInterfaceDecorator>();
        t.screen->decorator->ie_name = "menu_ie";
        c.change(t, node);
        GuiDecor decor(
            [&t](const std::string& name) -> std::optional<GuiDecoIe> {
                if (name != "MENU_IE") return std::nullopt;
                return GuiDecoIe{&t.file, nullptr};
            },
            0);
        const std::string error = error_of([&] { decor.attach_root(t.runtime, *t.screen, node); });
        EXPECT_EQ(error, c.error) << c.what;
        if (c.error.empty() && decor.find_binding(*t.a) != nullptr) {
            // Unbound: no element; wake, step and the settle test do nothing.
            EXPECT_EQ(decor.element_playhead(*t.a), nullptr) << c.what;
            EXPECT_EQ(decor.query_event(*t.a, 15, {}).answer, true) << c.what;
        }
    }
    Bridge t;
    EXPECT_EQ(error_of([&] { t.decor.query_event(*t.screen, 5, {}); }),
              "gui decor: event to an undecorated widget");
}

TEST(GuiDecor, EventTableMovesThePlayhead) {
    const std::vector<GuiDecoratorClip> recs = records();
    struct Case {
        std::int32_t event, value, value2;
        float time_before;
        float time, start, end, direction;
        bool answer, handled;
        std::int32_t record;  // current record afterwards (starts at 2)
    };
    const Case cases[] = {
        {5, 0, 0, 10, 10, -1, -1, 0, true, true, 2},
        {10, 40, 0, 10, 40, 40, 40, 1, false, true, -1},
        {11, 40, 0, 10, 10, 40, 40, 1, false, true, -1},
        {12, 40, 45, 10, 40, 45, 45, 1, false, true, -1},
        // From the canvas: value 40 over time 10 jumps, then repeats 40..300.
        {13, 40, 300, 10, 40, 40, 300, 1, false, true, -1},
        {13, 40, 300, 50, 50, 40, 300, 1, false, true, -1},
        {14, 40, 60, 70, 40, 40, 60, 1, false, true, -1},
        {15, 0, 0, 10, 10, -1, -1, 0, false, true, 2},  // kind 1 short of 50
        {15, 0, 0, 50, 50, -1, -1, 0, true, true, 2},
        {9, 0, 0, 10, 10, -1, -1, 0, true, true, 2},
        {3, 0, 0, 10, 10, -1, -1, 0, false, false, 2},
    };
    for (const Case& c : cases) {
        IePlayhead playhead;
        playhead.set_time(c.time_before);
        std::int32_t record = 2;
        const DecorAnswer answer =
            answer_decorator_event(&playhead, &recs, record, c.event, {c.value, c.value2});
        EXPECT_EQ(playhead.time, c.time) << c.event << " at " << c.time_before;
        if (c.start >= 0) {
            EXPECT_EQ(playhead.start, c.start) << c.event;
            EXPECT_EQ(playhead.end, c.end) << c.event;
            EXPECT_EQ(playhead.direction, c.direction) << c.event << " at " << c.time_before;
        }
        EXPECT_EQ(answer.answer, c.answer) << c.event;
        EXPECT_EQ(answer.handled, c.handled) << c.event;
        EXPECT_EQ(record, c.record) << c.event;
    }
    // Without a playhead the moving events are not handled.
    std::int32_t record = 2;
    EXPECT_FALSE(answer_decorator_event(nullptr, &recs, record, 10, {4}).handled);
    // Records by name, the current one for an empty name.
    IePlayhead playhead;
    const std::string swing = "swing", none = "none", empty;
    DecorEventArgs find{0, 0, &swing, nullptr, true};
    EXPECT_EQ(answer_decorator_event(&playhead, &recs, record, 4, find).record, 4);
    find.name = &none;
    EXPECT_FALSE(answer_decorator_event(&playhead, &recs, record, 4, find).answer);
    find.name = &empty;
    EXPECT_EQ(answer_decorator_event(&playhead, &recs, record, 4, find).record, 2);
    find.wants_output = false;
    EXPECT_FALSE(answer_decorator_event(&playhead, &recs, record, 4, find).answer);
    // 6 plays by name: ping-pong and repeat set ranges; a label leaves the
    // playhead but becomes current.
    const std::string loop = "loop", label = "label";
    answer_decorator_event(&playhead, &recs, record, 6, {0, 0, &swing});
    EXPECT_EQ(playhead.time, 100.0f);
    EXPECT_TRUE(playhead.bounce);
    answer_decorator_event(&playhead, &recs, record, 6, {0, 0, &loop});
    EXPECT_EQ(playhead.end, 210.0f);
    EXPECT_FALSE(playhead.bounce);
    answer_decorator_event(&playhead, &recs, record, 6, {0, 0, &label});
    EXPECT_EQ(playhead.time, 200.0f);
    EXPECT_EQ(record, 6);
    // 7 advances by the step; 9 answers the time.
    const float step = 3.0f;
    playhead.set_range(200, 210, false);
    answer_decorator_event(&playhead, &recs, record, 7, {0, 0, nullptr, &step});
    EXPECT_EQ(playhead.time, 203.0f);
    EXPECT_EQ(answer_decorator_event(&playhead, &recs, record, 9, {1}).time, 203.0f);
    EXPECT_EQ(error_of([&] { answer_decorator_event(&playhead, &recs, record, 8, {1}); }),
              "gui decor: unhosted the element duration (decorator event 8) (003ee740)");
    EXPECT_EQ(error_of([&] { answer_decorator_event(&playhead, &recs, record, 18, {}); }),
              "gui decor: unhosted decorator event 0x12 (the runtime's deco_event) (004176c0)");
    EXPECT_EQ(decorator_event_name(0x4c21f8), std::optional<std::string_view>("onWake"));
    EXPECT_FALSE(decorator_event_name(0x4c21f9).has_value());
}

TEST(GuiDecor, PollingPlaysWakeFocusAndSleep) {
    Bridge t;
    t.decor.sync_runtime(t.runtime);
    t.decor.bridge_step(t.runtime, 0.0f);
    // The screen wakes: its children play onWake (their parent rose).
    t.set_awake(*t.screen, true);
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(t.decor.element_playhead(*t.a)->end, 10.0f);
    EXPECT_EQ(t.decor.element_playhead(*t.b)->end, 10.0f);
    // A step of 1/6 s moves both by 5 ticks (the canvas runs, flag 4).
    t.decor.bridge_step(t.runtime, 1.0f / 6.0f);
    EXPECT_EQ(t.time(*t.a), 5.0f);

    // Focus moves from nothing to a, then to b: a loses before b gains.
    t.runtime.canvas.focus = t.a;
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(t.time(*t.a), 40.0f);
    t.runtime.canvas.focus = t.b;
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(t.time(*t.a), 60.0f);
    EXPECT_EQ(t.time(*t.b), 40.0f);
    t.decor.bridge_step(t.runtime, 0.0f);

    // b wakes (0..10 once): the settle test holds it until it reaches 10.
    t.set_awake(*t.b, true);
    t.decor.sync_runtime(t.runtime);
    t.decor.bridge_step(t.runtime, 0.0f);
    EXPECT_EQ(t.time(*t.b), 0.0f);
    EXPECT_FALSE(t.decor.query_event(*t.b, 15, {}).answer);
    t.decor.bridge_step(t.runtime, 10.0f / 30.0f);
    EXPECT_EQ(t.time(*t.b), 10.0f);
    EXPECT_TRUE(t.decor.query_event(*t.b, 15, {}).answer);
    // b falls asleep once settled: onSleep.
    t.set_awake(*t.b, false);
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(t.time(*t.b), 20.0f);
    EXPECT_EQ(t.decor.element_playhead(*t.b)->end, 30.0f);
    t.decor.bridge_step(t.runtime, 0.0f);
    // Asleep short of its end, then a falling parent: the child check raises.
    t.set_awake(*t.b, true);
    t.decor.sync_runtime(t.runtime);  // b wakes: 0..10 once
    t.decor.bridge_step(t.runtime, 0.0f);
    t.set_awake(*t.screen, false);
    EXPECT_EQ(error_of([&] { t.decor.sync_runtime(t.runtime); }),
              "gui decor: unhosted check_sleep before a child element settles (the runtime "
              "answers 1) (0041ed20)");
}

// The runtime parses a screen file, makes its widgets and lets the file go
// before the widgets wake: the bindings keep their own records.
TEST(GuiDecor, RecordsOutliveTheParsedScreenFile) {
    Bridge t;
    Widget& other = t.add(t.runtime.canvas, "other", false, 3);
    Widget& c = t.add(other, "c", true);
    {
        GuiNode node;
        node.name = "other";
        node.children = {decorated("c", "panel")};
        t.decor.attach_root(t.runtime, other, node);
    }
    t.decor.sync_runtime(t.runtime);
    t.decor.bridge_step(t.runtime, 0.0f);
    t.set_awake(other, true);
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(t.decor.element_playhead(c)->end, 10.0f);
    t.decor.bridge_step(t.runtime, 10.0f / 30.0f);
    EXPECT_TRUE(t.decor.query_event(c, 15, {}).answer);
}

TEST(GuiDecor, InstalledFrameStepsAndChecksEventOrder) {
    Bridge t(0);
    auto observed = std::make_shared<int>(0);
    t.runtime.message_observer = [observed](Widget*, Widget*, std::uint16_t, std::int32_t) { ++*observed; };
    t.decor.bridge_install(t.runtime);
    ASSERT_TRUE(t.runtime.decorator_step_hook && t.runtime.decorator_named_hook && t.runtime.query_hook);

    // A frame: the runtime steps a, and sends message 10 to a and b.
    t.decor.sync_runtime(t.runtime);
    EXPECT_FALSE(t.decor.in_update());
    t.runtime.frame_hook();
    EXPECT_TRUE(t.decor.in_update());
    t.runtime.decorator_named_hook(*t.a, "loop");
    t.runtime.decorator_step_hook(*t.a, 4.0f);
    EXPECT_EQ(t.time(*t.a), 204.0f);
    t.runtime.message_observer(&t.runtime.canvas, t.a, 10, 7);
    EXPECT_EQ(*observed, 1);  // the observer installed before runs first
    EXPECT_EQ(t.time(*t.a), 7.0f);
    EXPECT_EQ(t.runtime.query_hook(*t.a), std::optional<float>(7.0f));
    // a was stepped by the runtime: allowed; b too once stepped.
    t.runtime.decorator_step_hook(*t.b, 1.0f);
    t.runtime.message_observer(&t.runtime.canvas, t.b, 10, 3);
    t.decor.bridge_step(t.runtime, 1.0f);
    EXPECT_EQ(t.time(*t.b), 3.0f);  // not stepped again by the bridge
    EXPECT_FALSE(t.decor.in_update());

    // Next frame b gets a message without being stepped: raises at the step.
    t.decor.sync_runtime(t.runtime);
    t.runtime.frame_hook();
    t.runtime.message_observer(&t.runtime.canvas, t.b, 10, 3);
    EXPECT_EQ(error_of([&] { t.decor.bridge_step(t.runtime, 0.0f); }),
              "gui decor: unhosted an element event inside the screens' update to an element "
              "the runtime did not step (00415950)");
    // The sets were cleared: the frame after is clean.
    t.decor.sync_runtime(t.runtime);
    t.runtime.frame_hook();
    EXPECT_NO_THROW(t.decor.bridge_step(t.runtime, 0.0f));

    // Woken by the update after its step pass (a popup it opened), b gets
    // its wake's messages without a step: allowed, and the bridge leaves
    // its clip where the message put it.
    t.decor.sync_runtime(t.runtime);
    t.runtime.frame_hook();
    t.runtime.decorator_wake_hook(*t.b);
    t.runtime.message_observer(&t.runtime.canvas, t.b, 10, 5);
    EXPECT_NO_THROW(t.decor.bridge_step(t.runtime, 1.0f));
    EXPECT_EQ(t.time(*t.b), 5.0f);
    // Its next frame is an ordinary one: a message without a step raises.
    t.decor.sync_runtime(t.runtime);
    t.runtime.frame_hook();
    t.runtime.message_observer(&t.runtime.canvas, t.b, 10, 3);
    EXPECT_NE(error_of([&] { t.decor.bridge_step(t.runtime, 0.0f); }), "");

    // Message errors.
    struct Case {
        Widget* sender;
        std::uint16_t message;
        std::int32_t value;
        std::string error;
    };
    const Case cases[] = {
        {t.a, 13, 0, "gui decor: unhosted decorator event 0xd from a widget (004173b0)"},
        {&t.runtime.canvas, 14, 0, "gui decor: unhosted decorator event 0xe (t0 not observed) (004173b0)"},
        {&t.runtime.canvas, 6, 1234, "gui decor: unhosted decorator event 6 with the name at 1234 (00417458)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { t.runtime.message_observer(c.sender, t.b, c.message, c.value); }), c.error);
    }
    // Message 6 with an address of the table plays that record; 0 the current.
    t.runtime.message_observer(&t.runtime.canvas, t.b, 6, 0x4b8cc8);
    EXPECT_EQ(t.time(*t.b), 60.0f);
    t.decor.element_playhead(*t.b)->set_time(65.0f);
    t.runtime.message_observer(&t.runtime.canvas, t.b, 6, 0);
    EXPECT_EQ(t.time(*t.b), 60.0f);
}

TEST(GuiDecor, PolledEventsInsideTheUpdateNeedOnlyPopupsRunning) {
    // Not installed, the update runs from sync_runtime to bridge_step: a
    // focus change seen there plays while a running screen that is not a
    // popup (type 3) could be stepping its elements.
    for (const std::uint8_t type : {std::uint8_t{0}, std::uint8_t{3}}) {
        Bridge t(type);
        t.decor.sync_runtime(t.runtime);
        EXPECT_TRUE(t.decor.in_update());
        t.runtime.canvas.focus = t.a;
        const std::string error = error_of([&] { t.decor.bridge_step(t.runtime, 0.0f); });
        EXPECT_EQ(error, type == 3 ? ""
                                   : "gui decor: unhosted an element event inside the screens' "
                                     "update (its order against the element steps) (00415950)");
        EXPECT_EQ(t.time(*t.a), 40.0f);
    }
}

TEST(GuiDecor, TransformSyncRetriesWhileANaNDiffers) {
    Bridge t;
    t.decor.sync_runtime(t.runtime);
    const DecorBinding* a = t.decor.find_binding(*t.a);
    t.a->decorator->transform[3][0] = std::numeric_limits<float>::quiet_NaN();
    // No change counted: nothing is synced.
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(a->transform[12], 5.0f);
    ++t.runtime.decorator_changes;
    t.decor.sync_runtime(t.runtime);
    EXPECT_TRUE(std::isnan(a->transform[12]));
    // The NaN never compares equal, so the next sync copies again.
    t.a->decorator->transform[3][1] = 8.0f;
    t.decor.sync_runtime(t.runtime);
    EXPECT_EQ(a->transform[13], 8.0f);
}

TEST(GuiDecor, DrawsTheBoundElementVisibleOnlyWhileDrawing) {
    Bridge t(3, true);
    GuiDrawList list;
    IeDrawState state;
    const DecorBinding* a = t.decor.find_binding(*t.a);
    t.decor.draw_decorated(list, &state, *t.a);
    EXPECT_FALSE(a->screen->element(a->element).shown);
    // The panel's triangle was drawn.
    EXPECT_FALSE(list.batches.empty());
    const std::size_t drawn = list.batches.size();
    t.decor.draw_decorated(list, &state, *t.screen);  // unbound: nothing
    EXPECT_EQ(list.batches.size(), drawn);
}

}  // namespace gui_decor_test
