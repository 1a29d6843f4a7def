/*
 * Drives the GUI runtime against a recording host and compares exact, ordered lists of host calls,
 * messages and error texts. Screens come either from in-memory files that the host serves or from
 * widgets built by hand with the factory and linked through parent, container and children. They
 * then go through loading, attaching to the canvas, focus changes, messages, closing, release and
 * reclaiming. Order matters throughout: a widget has to be focusable before its screen is
 * attached, a released root stays until roots are destroyed, and freed widgets can still be read
 * until they are reclaimed. Tests that need per-type behaviour construct their own runtime with a
 * handler table, which must outlive it.
 */
#include "gui_runtime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_frame_driver.h"
#include "gui_screen_writer.h"
#include "recording_gui_host.h"

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::gui_bytes;
using tovik::test::NodeSpec;
using tovik::test::RecordingGuiHost;

// Buttons of this class come out of the loader as type 2, the type that make_focusable looks for.
NodeSpec button(const std::string& name) {
    NodeSpec spec;
    spec.class_name = "GuiButtonWidget";
    spec.name = name;
    return spec;
}

// A screen with two buttons, and a "tempbackground" when asked.
NodeSpec screen(const std::string& prefix, bool background = false) {
    // The class name stays at the spec's default, which the loader accepts for a root;
    // LoadsThatFailQuietly overrides it to get a refusal.
    NodeSpec root;
    root.name = prefix + "_root";
    // Tests address the buttons by index, so _a must stay child 0 and _b child 1. The background
    // is appended after them.
    root.children = {button(prefix + "_a"), button(prefix + "_b")};
    if (background) {
        NodeSpec bg;
        bg.name = "tempbackground";
        root.children.push_back(bg);
    }
    return root;
}

// Marks the direct type 2 children, so a button nested deeper is not reached. It has to run before
// attach_screen, which picks the screen's first focus among the focusable widgets.
void make_focusable(Widget* root) {
    for (Widget* child : root->children)
        if (child->type == 2) child->flags |= kWidgetFocusable;
}

struct GuiRuntimeTest : ::testing::Test {
    // Declared before the runtime, which is constructed from a reference to it. Members are built
    // in declaration order and destroyed in reverse, so the host outlives the runtime.
    RecordingGuiHost host;
    GuiRuntime runtime{host};

    void SetUp() override {
        // With this set, load_screen builds widgets from the served files. When it is false the
        // request goes to the host instead, as HostedScreensGoToTheHost shows.
        runtime.native_screens = true;
        // The title screen, the stand-in screen here, greets the agent on waking.
        host.on_profile_select = [](std::uint32_t) {};
        host.on_play_music = [](std::int32_t) {};
        host.on_options_wake = [] {};  // so does the slide show
        // Objectives screens stand in for any screen here: a level without
        // objectives leaves their lists empty.
        host.on_has_objective_manager = [] { return false; };
    }
    // Registers the same bytes under two names because a load asks twice: resource_lookup uses the
    // bare name, then stream_open uses the name with ".GUI" added.
    void serve(const std::string& file, const NodeSpec& root) {
        host.files[file] = gui_bytes(root);
        host.files[file + ".GUI"] = gui_bytes(root);
    }
    // Goes from class and file name to an attached screen: load with one reference, flag the
    // buttons, attach. A higher layer lies nearer the top of the canvas.
    Widget* open(const std::string& cls, const std::string& file, std::int16_t layer) {
        Widget* root = runtime.load_screen(cls, file);
        EXPECT_NE(root, nullptr) << cls;
        make_focusable(root);
        runtime.attach_screen(root, layer);
        return root;
    }
};

TEST_F(GuiRuntimeTest, ConstructionBuildsTheCanvas) {
    EXPECT_EQ(runtime.canvas.type, 4);
    EXPECT_EQ(runtime.canvas.name, "canvas");
    EXPECT_EQ(runtime.canvas.flags, 0x0026);
    // The canvas is its own container, the same self reference that the top widget of a hand-built
    // tree gets.
    EXPECT_EQ(runtime.canvas.container, &runtime.canvas);
    EXPECT_EQ(runtime.current_gui_file, "frontend");
    EXPECT_TRUE(runtime.canvas_live);
}

// Follows the reference count through a whole life: 1 after the first load, 2 after the second,
// then down to 0, where the root is queued for destruction.
TEST_F(GuiRuntimeTest, OneRootForTwoLoadsQueuedOnceThenReleaseRefused) {
    serve("title", screen("t"));
    Widget* first = runtime.load_screen("GuiTitleScreen", std::string("title"));
    ASSERT_NE(first, nullptr);
    // The list is exact and ordered. The screen class is checked before its file is looked up,
    // each button is checked before it asks for its font, and the demo count comes last, when the
    // finished title screen is activated.
    EXPECT_EQ(host.call_texts(),
              (std::vector<std::string>{
                  "suppress_widget_class(\"GuiTitleScreen\")", "resource_lookup(\"title\")",
                  "stream_open(\"title.GUI\", 0)", "suppress_widget_class(\"GuiButtonWidget\")",
                  "font_handle(\"callout\")", "suppress_widget_class(\"GuiButtonWidget\")",
                  "font_handle(\"callout\")", "demo_count_1302f0()"}));
    EXPECT_EQ(runtime.current_gui_file, "title");
    EXPECT_EQ(first->name, "t_root");
    ASSERT_EQ(first->children.size(), 2u);
    EXPECT_EQ(first->children[0]->text, "Hello");
    EXPECT_EQ(first->children[0]->parent, first);
    EXPECT_TRUE(first->has(kWidgetActivated));
    EXPECT_TRUE(first->children[1]->has(kWidgetActivated));

    // Class names are matched without regard to case, so this finds the root already loaded and
    // raises its count instead of building a second one.
    Widget* second = runtime.load_screen("gUITITLEsCREEN", std::string("title"));
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->ref_count, 2);
    EXPECT_EQ(runtime.roots.size(), 1u);

    // The first release takes the count from 2 to 1 and queues nothing. The second reaches 0 and
    // queues the root. The third is refused, so the root cannot be queued twice.
    EXPECT_TRUE(runtime.release_screen(first));
    EXPECT_TRUE(runtime.released.empty());
    EXPECT_TRUE(runtime.release_screen(first));
    EXPECT_EQ(runtime.released, std::vector<Widget*>{first});
    EXPECT_FALSE(runtime.release_screen(first));
    EXPECT_EQ(runtime.released.size(), 1u);

    // Destroying the queued root frees its children with it and empties both lists.
    runtime.destroy_roots();
    EXPECT_TRUE(runtime.roots.empty());
    EXPECT_TRUE(runtime.released.empty());
    // Reading the widget here is valid because freeing marks it and leaves it in the widget store.
    // Its memory goes in reclaim_freed_widgets, which this test does not call.
    EXPECT_TRUE(first->freed);
    EXPECT_TRUE(first->children[0]->freed);
    EXPECT_FALSE(first->has(kWidgetActivated));
    // The freed mark is what lets a second free be reported as an error.
    EXPECT_EQ(error_of([&] { runtime.free_widget(*first); }),
              "gui runtime: unhosted double free of a widget (0036b130)");
}

TEST_F(GuiRuntimeTest, FindOpenScreenIsCaseBlindButNeverMatchesUnnamedClasses) {
    serve("title", screen("t"));
    serve("scores", screen("s"));
    ASSERT_NE(runtime.load_screen("GuiTitleScreen", std::string("title")), nullptr);
    Widget* scores = runtime.create_screen("GuiScoresEquip", std::string("scores"));
    ASSERT_NE(scores, nullptr);
    // create_screen builds the root without counting a reference, unlike load_screen. That is why
    // release_screen refuses it below.
    EXPECT_EQ(scores->ref_count, 0);
    EXPECT_NE(runtime.find_open_screen("guititlescreen"), nullptr);
    EXPECT_EQ(runtime.find_open_screen("GuiScoresEquip"), nullptr);
    EXPECT_EQ(runtime.find_open_screen(""), scores);  // its class has no name
    EXPECT_FALSE(runtime.release_screen(scores));     // never counted
}

// An unsuitable root class in the file, a file that is not served and an unknown screen class each
// give null without raising an error, and leave no root behind.
TEST_F(GuiRuntimeTest, LoadsThatFailQuietly) {
    NodeSpec other = screen("o");
    other.class_name = "GuiTextListWidget";
    serve("other", other);
    EXPECT_EQ(runtime.load_screen("GuiTitleScreen", std::string("other")), nullptr);
    EXPECT_EQ(runtime.load_screen("GuiTitleScreen", std::string("missing")), nullptr);
    EXPECT_EQ(runtime.load_screen("GuiNoSuchClass", std::string("other")), nullptr);
    EXPECT_TRUE(runtime.roots.empty());
    EXPECT_EQ(runtime.current_gui_file, "other");
    EXPECT_EQ(runtime.load_root_screen("other"), nullptr);
}

TEST_F(GuiRuntimeTest, HostedScreensGoToTheHost) {
    runtime.native_screens = false;
    Widget stand_in;
    host.on_host_screen_create = [&](const std::string&, const std::optional<std::string>&) {
        return &stand_in;
    };
    EXPECT_EQ(runtime.load_screen("GuiTitleScreen"), &stand_in);
    EXPECT_TRUE(runtime.release_screen(&stand_in));
    EXPECT_EQ(host.call_texts(),
              (std::vector<std::string>{"host_screen_create(\"GuiTitleScreen\", none)",
                                        "host_screen_release(<>)"}));
}

// Covers where a new screen lands among the open ones and which widget holds the focus as screens
// open and close.
TEST_F(GuiRuntimeTest, LayerOrderAndFocus) {
    serve("a", screen("a"));
    serve("b", screen("b"));
    serve("c", screen("c"));
    serve("d", screen("d"));
    // The map screen tells the HUD when it wakes and sleeps; the slide show
    // stops its voice when it sleeps.
    host.on_hud_map_open = [] {};
    host.on_hud_map_close = [] {};
    host.on_radio_log_sound = [](auto...) {};
    host.on_options_sleep = [] {};
    Widget* a = open("GuiTitleScreen", "a", 0);
    Widget* b = open("GuiObjectives", "b", 0);
    // The newest screen on the highest layer in use is topmost, so opening b takes the focus from
    // a.
    EXPECT_EQ(runtime.focused(), b->children[0]);
    Widget* c = open("GuiSlideShow", "c", 1);
    EXPECT_EQ(runtime.focused(), c->children[0]);
    Widget* d = open("GuiMapScreen", "d", 0);
    // Children are kept from bottom to top by layer, with the newest last within its layer. So d,
    // opened last on layer 0, goes after b but before c on layer 1.
    EXPECT_EQ(runtime.canvas.children, (std::vector<Widget*>{a, b, d, c}));
    EXPECT_EQ(runtime.focused(), c->children[0]);  // d is not topmost
    EXPECT_TRUE(d->has(kWidgetAwake));
    EXPECT_EQ(runtime.canvas.children.size(), 4u);

    // Close the top: the focus goes back to the widget focused below it.
    runtime.set_focus(d->children[1]);
    // A covered screen keeps its own focus in its root. Closing c therefore returns to d's second
    // button, not to its first focusable one.
    EXPECT_EQ(d->focus, d->children[1]);
    runtime.destroy_widget(c);
    EXPECT_EQ(runtime.focused(), d->children[1]);
    // Closing unlinks the root from the canvas and puts the whole tree to sleep, buttons included.
    EXPECT_EQ(c->parent, nullptr);
    EXPECT_FALSE(c->has(kWidgetAwake));
    EXPECT_FALSE(c->children[0]->has(kWidgetAwake));

    runtime.destroy_widget(d);
    runtime.destroy_widget(b);
    runtime.destroy_widget(a);
    EXPECT_EQ(runtime.focused(), nullptr);
    // Opening a, b and c each made a new top, while d went in beneath c and adds nothing. Each of
    // c, d, b and a was the top when it closed, so 3 + 4 = 7.
    EXPECT_EQ(host.calls_of("pad_reset").size(), 7u);  // three top openings, four top closings
}

TEST_F(GuiRuntimeTest, OpeningAndClosingSendTheirMessagesAndSounds) {
    serve("a", screen("a"));
    std::vector<std::string> seen;
    // Records sender, receiver, id and first parameter in order of sending, so the list shows
    // direction as well as content.
    runtime.message_observer = [&](Widget* from, Widget* to, std::uint16_t id, std::int32_t p1) {
        seen.push_back((from ? from->name : "null") + ">" + (to ? to->name : "null") + " " +
                       std::to_string(id) + "," + std::to_string(p1));
    };
    Widget* a = runtime.load_screen("GuiTitleScreen", std::string("a"));
    runtime.attach_screen(a, 0);
    runtime.attach_screen(a, 0);  // already awake: nothing
    runtime.destroy_widget(a);
    // Opening sends 16 from the canvas to the root, and the root sends 16 back. Closing sends 24
    // and then 25. The repeated attach adds no entry, since the screen is already awake.
    EXPECT_EQ(seen, (std::vector<std::string>{"canvas>a_root 16,2", "a_root>canvas 16,2",
                                              "canvas>a_root 24,0", "canvas>a_root 25,0"}));
    // The sound comes from the root's 16 to the canvas, so one opening plays one sound.
    // CanvasSoundsAndStringPopups sends that message directly.
    EXPECT_EQ(host.calls_of("play_widget_sound"),
              std::vector<std::string>{"play_widget_sound(5792464, <a_root>, false)"});
    // Closed with release-when-closed: message 25 released the one reference.
    EXPECT_EQ(runtime.released, std::vector<Widget*>{a});
}

TEST_F(GuiRuntimeTest, TempBackgroundStartsAtTheGuiClockOutsideGames) {
    serve("a", screen("a", true));
    serve("b", screen("b", true));
    std::vector<std::string> seen;
    runtime.message_observer = [&](Widget*, Widget* to, std::uint16_t id, std::int32_t p1) {
        // The observer is not handed the second parameter. It can be read from the runtime because
        // it is stored before the observer runs.
        if (to && to->name == "tempbackground")
            seen.push_back(std::to_string(id) + "," + std::to_string(p1) + "," +
                           std::to_string(runtime.last_message_param2));
    };
    runtime.gui_clock = 123.9f;
    EXPECT_FALSE(
        runtime.activate_screen(runtime.load_screen("GuiTitleScreen", std::string("a")), 0));
    // The clock reaches message 10 as a whole number, 123.9 cut to 123. Message 13 follows with
    // 300 as its second parameter, the value at which the GUI clock wraps.
    EXPECT_EQ(seen, (std::vector<std::string>{"10,123,0", "13,0,300"}));
    seen.clear();
    // During a game, activating a screen leaves its background without these messages.
    runtime.in_game = true;
    runtime.activate_screen(runtime.load_screen("GuiObjectives", std::string("b")), 0);
    EXPECT_TRUE(seen.empty());
}

TEST_F(GuiRuntimeTest, RootRemovalErrorsAndDiscard) {
    serve("a", screen("a"));
    Widget* a = runtime.create_screen("GuiTitleScreen", std::string("a"));
    // Made by the factory but not passed to add_root, so the widget store knows it while the roots
    // do not.
    Widget& loose = widget_factory_by_id(runtime, 0);
    loose.flags |= kWidgetActivated;
    EXPECT_EQ(error_of([&] { runtime.remove_root(loose); }),
              "gui runtime: unhosted removal of a widget that is not a root (00419488)");
    // The widget is still not a root, yet the error changes: the freed mark is tested before
    // membership in the roots.
    loose.freed = 1;
    EXPECT_EQ(error_of([&] { runtime.remove_root(loose); }),
              "gui runtime: unhosted removal of a destroyed (freed) widget (004193d0)");

    runtime.attach_screen(a, 0);
    // With false the root is only queued, and asking again does not queue it twice. It works here
    // although create_screen counted no reference.
    runtime.discard_root(a, false);
    runtime.discard_root(a, false);
    EXPECT_EQ(runtime.released, std::vector<Widget*>{a});
    // With true the root is destroyed at once and also leaves the release queue, the roots and the
    // canvas, so no list keeps a freed widget.
    runtime.discard_root(a, true);
    EXPECT_TRUE(runtime.released.empty());
    EXPECT_TRUE(runtime.roots.empty());
    EXPECT_TRUE(runtime.canvas.children.empty());
    EXPECT_TRUE(a->freed);
}

// A screen opened and closed over and over, with a level's hand-off between
// the visits, as the command centre is on every return from a level: the
// widgets of the closed screens must not pile up.
TEST_F(GuiRuntimeTest, ReturnsFromLevelsKeepTheWidgetStoreFlat) {
    serve("a", screen("a"));
    serve("b", screen("b"));
    const auto visit = [&] {
        // A visit ends with clear_canvas, which leaves the canvas not live, so the next one has to
        // reset it before opening anything.
        runtime.reset_canvas();
        Widget* a = open("GuiTitleScreen", "a", 0);
        Widget* b = open("GuiObjectives", "b", 0);
        // Closing sends message 25, which drops the one reference taken by the load and queues a.
        // destroy_roots then frees a and spares b, whose reference still stands.
        runtime.destroy_widget(a);  // closing it releases it
        runtime.destroy_roots();
        // Reclaiming is all or nothing: a's three widgets are already freed, but b's three are
        // not, so the result is 0 and a can still be read on the next line.
        EXPECT_EQ(runtime.reclaim_freed_widgets(), 0u);  // b is still loaded
        EXPECT_TRUE(a->freed) << "kept until the hand-off";
        runtime.discard_root(b, true);
        runtime.clear_canvas();
        // Both trees are freed now, so this call really drops them. Neither a nor b may be
        // dereferenced after it.
        return runtime.reclaim_freed_widgets();
    };
    // Each root counts with its two buttons: 2 * (1 + 2) = 6.
    EXPECT_EQ(visit(), 6u);  // two roots with two buttons each
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(visit(), 6u) << "round " << round;
        EXPECT_TRUE(runtime.widgets().empty()) << "round " << round;
    }
    // A widget nobody freed keeps every freed one: its records may name them.
    runtime.reset_canvas();
    Widget& loose = widget_factory_by_id(runtime, 0);
    Widget* a = open("GuiTitleScreen", "a", 0);
    runtime.discard_root(a, true);
    runtime.clear_canvas();
    EXPECT_EQ(runtime.reclaim_freed_widgets(), 0u);
    // The three freed widgets of a and the loose one make 4. One unfreed widget was enough to hold
    // back the other three.
    EXPECT_EQ(runtime.widgets().size(), 4u);
    EXPECT_FALSE(loose.freed);
}

// What the runtime and its watchers keep of reclaimed widgets is dropped
// with them: a popup's owner, the focus, the decorator hook's view.
TEST_F(GuiRuntimeTest, ReclaimingDropsEveryPointerTheRuntimeKeepsToTheWidgets) {
    serve("a", screen("a"));
    Widget* a = open("GuiTitleScreen", "a", 0);
    Widget* kept = a->children[0];
    Widget* other = a->children[1];
    // One record for each place the runtime keeps a widget pointer: a popup's owner, the hidden
    // list, the marker and the press target. The focus was already set by open.
    runtime.popup_queue.push_back(GuiPopupRecord{7, 2, "t", "m", kept, 0});
    runtime.port_menu_hidden = {a};
    runtime.next_marker = kept;
    runtime.press_target = kept;
    // Holds addresses to compare, not widgets to read, because the widgets are gone by the time
    // the set is checked.
    std::set<const Widget*> told;
    runtime.widgets_reclaimed_hook = [&](const std::set<const Widget*>& doomed) { told = doomed; };
    runtime.discard_root(a, true);
    runtime.clear_canvas();
    ASSERT_EQ(runtime.reclaim_freed_widgets(), 3u);
    EXPECT_EQ(told, (std::set<const Widget*>{a, kept, other}));
    // The popup itself survives with a null owner, whereas an entry in the hidden list is removed
    // altogether.
    ASSERT_EQ(runtime.popup_queue.size(), 1u);
    EXPECT_EQ(runtime.popup_queue[0].owner, nullptr);
    EXPECT_TRUE(runtime.port_menu_hidden.empty());
    EXPECT_EQ(runtime.next_marker, nullptr);
    EXPECT_EQ(runtime.press_target, nullptr);
    EXPECT_EQ(runtime.canvas.focus, nullptr);
    EXPECT_FALSE(runtime.widget_live(kept));
}

// A pointer kept from a closed screen stays refused however many screens are
// opened after it, even when their widgets come from the same memory.
TEST_F(GuiRuntimeTest, AWidgetOfAClosedScreenStaysRefused) {
    serve("a", screen("a"));
    Widget* first = open("GuiTitleScreen", "a", 0);
    // From here on the pointer serves as a bare address to ask widget_live about, and is not
    // followed.
    const Widget* kept = first->children[0];
    EXPECT_TRUE(runtime.widget_live(kept));
    // Discarding with true is enough to end a widget's life for widget_live, before any reclaiming
    // is asked for.
    runtime.discard_root(first, true);
    EXPECT_FALSE(runtime.widget_live(kept));
    EXPECT_FALSE(runtime.widget_live(first));
    // Every round opens the same three-widget screen and discards it, giving twenty chances for an
    // old address to be mistaken for a new widget.
    for (int round = 0; round < 20; ++round) {
        Widget* again = open("GuiTitleScreen", "a", 0);
        EXPECT_FALSE(runtime.widget_live(kept)) << "round " << round;
        EXPECT_FALSE(runtime.widget_live(first)) << "round " << round;
        runtime.discard_root(again, true);
    }
}

TEST_F(GuiRuntimeTest, ClearAndResetCanvas) {
    serve("a", screen("a"));
    serve("b", screen("b"));
    Widget* a = open("GuiTitleScreen", "a", 0);
    Widget* b = open("GuiObjectives", "b", 0);
    runtime.gui_clock = 50.0f;
    // Clearing empties the canvas and puts its screens to sleep, but a and b remain readable
    // because neither was discarded or reclaimed.
    runtime.clear_canvas();
    EXPECT_FALSE(runtime.canvas_live);
    EXPECT_TRUE(runtime.canvas.children.empty());
    EXPECT_FALSE(a->has(kWidgetAwake));
    EXPECT_FALSE(b->has(kWidgetAwake));
    runtime.clear_canvas();  // not live: nothing
    // Resetting makes the canvas usable again: live, not freed, its own container once more, and
    // with the GUI clock taken from 50 back to 0.
    runtime.reset_canvas();
    EXPECT_TRUE(runtime.canvas_live);
    EXPECT_FALSE(runtime.canvas.freed);
    EXPECT_EQ(runtime.gui_clock, 0.0f);
    EXPECT_EQ(runtime.canvas.container, &runtime.canvas);
}

// Each node below is complete up to the one thing it lacks, so the error text shows which check
// stopped it.
TEST_F(GuiRuntimeTest, InstantiationErrors) {
    GuiNode text;
    text.class_name = "GuiWidget";
    GuiNode child;
    child.class_name = "GuiTextWidget";
    text.children.push_back(child);
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(text, 12); }),
              "gui runtime: unhosted text widget without text record (0041c560)");
    // The text record is supplied here so that the first check passes and the missing edit record
    // is the one reported.
    GuiNode edit = text;
    edit.children[0].class_name = "GuiTextEditWidget";
    edit.children[0].text = GuiTextRecord{};
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(edit, 12); }),
              "gui runtime: unhosted text edit widget without its record (0041ace0)");
    GuiNode deco;
    deco.class_name = "GuiWidget";
    deco.decorator_class = "Other";
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(deco, 12); }),
              "gui runtime: unhosted decorator class 'Other' (00418b10)");
    GuiNode unknown;
    unknown.class_name = "GuiWidget";
    unknown.children.push_back(GuiNode{});
    unknown.children[0].class_name = "Mystery";
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(unknown, 12); }),
              "gui runtime: unhosted unregistered widget class 'Mystery' (0041f960)");
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(GuiNode{}, 4); }),
              "gui runtime: unhosted root widget class (0041f960)");
    // This node has no text record either, but the error names its class: the root class is
    // checked before the records.
    EXPECT_EQ(error_of([&] { runtime.instantiate_root(child, 12); }),
              "gui runtime: unhosted file root class 'GuiTextWidget' (00418b10)");
}

// A plain tree built by hand: a root with children (type 0).
Widget& plain(GuiRuntime& runtime, const std::string& name, Widget* parent = nullptr) {
    Widget& w = widget_factory_by_id(runtime, 0);
    w.name = name;
    // A child takes over its parent's container, so a whole tree shares its top widget. The focus
    // is stored on that container, as root.focus shows in the focus tests.
    w.container = parent ? parent->container : &w;
    if (parent) {
        w.parent = parent;
        parent->children.push_back(&w);
    }
    return w;
}

// Compares the three routes a message can take: up through the ancestors, down through the tree,
// and straight to one receiver.
TEST_F(GuiRuntimeTest, DeliveryBubblingAndBroadcastOrder) {
    FrontendScreenHandlers handlers;
    std::vector<std::string> log;
    handlers.types[40].message = [&](GuiRuntime& rt, Widget& receiver, Widget* sender,
                                     std::uint16_t id, std::int32_t p1, std::int32_t p2) {
        // Logs the parameter passed in next to the one the runtime stored, which shows the routes
        // that store it and the one that does not.
        log.push_back(receiver.name + "<" + (sender ? sender->name : "null") + " " +
                      std::to_string(id) + "," + std::to_string(p1) + "," + std::to_string(p2) +
                      " p2=" + std::to_string(rt.last_message_param2));
        // A true result means the message was taken. Renaming a widget is enough to turn it into
        // one that takes messages.
        return receiver.name == "taker";
    };
    // The table is passed by pointer and is declared first, so it is destroyed after the runtime
    // that uses it.
    GuiRuntime rt{host, &handlers};
    auto node = [&](const std::string& name, Widget* parent) -> Widget& {
        Widget& w = widget_factory_by_id(rt, 40);
        w.name = name;
        if (parent) {
            w.parent = parent;
            parent->children.push_back(&w);
        }
        return w;
    };
    Widget& top = node("top", nullptr);
    Widget& mid = node("mid", &top);
    Widget& leaf = node("leaf", &mid);
    Widget& side = node("side", &top);

    std::vector<std::string> observed;
    rt.bubble_observer = [&](Widget* w, std::uint16_t id, std::int32_t p1, std::int32_t p2) {
        observed.push_back("bubble " + w->name + " " + std::to_string(id) + "," +
                           std::to_string(p1) + "," + std::to_string(p2));
    };
    rt.broadcast_observer = [&](Widget* from, Widget* to, std::uint16_t id, std::int32_t p1) {
        observed.push_back("broadcast " + from->name + ">" + to->name + " " + std::to_string(id) +
                           "," + std::to_string(p1));
    };
    // Bubbling starts at the parent, not at leaf itself, and leaf stays the sender all the way up.
    // It leaves the stored parameter alone, so the log shows 0 beside a passed 2.
    EXPECT_FALSE(rt.bubble_message(leaf, 19, 1, 2));
    // Broadcasting goes depth first, and each parent is the sender to its own children: top to
    // mid, mid to leaf, then top to side.
    EXPECT_FALSE(rt.broadcast_message(top, 30, 7, 8));
    // A null receiver gives false, but the second parameter has been stored by then.
    EXPECT_FALSE(rt.send_message(&leaf, nullptr, 5, 0, 9));
    EXPECT_EQ(rt.last_message_param2, 9);
    EXPECT_EQ(log, (std::vector<std::string>{"mid<leaf 19,1,2 p2=0", "top<leaf 19,1,2 p2=0",
                                             "mid<top 30,7,8 p2=8", "leaf<mid 30,7,8 p2=8",
                                             "side<top 30,7,8 p2=8"}));
    // The bubble observer fires once for the whole climb, the broadcast observer once for each
    // delivery.
    EXPECT_EQ(observed,
              (std::vector<std::string>{"bubble leaf 19,1,2", "broadcast top>mid 30,7",
                                        "broadcast mid>leaf 30,7", "broadcast top>side 30,7"}));
    log.clear();
    side.name = "taker";
    mid.name = "taker";
    // mid takes the message first, so neither leaf below it nor side after it is reached, although
    // side would take it too.
    EXPECT_TRUE(rt.broadcast_message(top, 30, 0, 0));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(rt.notify_ancestors(leaf, 0));
}

TEST_F(GuiRuntimeTest, PlainWidgetSettlesAtOnceDecoratedOneWhenTheHookSays) {
    FrontendScreenHandlers handlers;
    std::vector<std::string> reports;
    handlers.types[40].message = [&](GuiRuntime& rt, Widget& receiver, Widget* sender,
                                     std::uint16_t id, std::int32_t, std::int32_t) {
        // Notes a settled message and then still passes it on, so type 40 behaves like a plain
        // widget apart from the record.
        if (id == kMsgSettled) reports.push_back(receiver.name + " settled " + sender->name);
        return rt.default_widget_message(receiver, sender, id);
    };
    // Type 40 has to be given its own wake handler; this one applies the ordinary waking, which
    // spreads to the children.
    handlers.types[40].wake = [](GuiRuntime& rt, Widget& w) { rt.wake_widget(w); };
    GuiRuntime rt{host, &handlers};
    Widget& parent = widget_factory_by_id(rt, 40);
    parent.name = "parent";
    // The screen hangs below a type 40 widget so that its settled message arrives at a handler
    // that records it.
    Widget& screen_root = plain(rt, "screen", &parent);
    Widget& child = plain(rt, "child", &screen_root);
    rt.wake_widget(parent);
    ASSERT_TRUE(child.has(kWidgetAwake));
    // Without decorators nothing has to finish, so this one call puts child and screen to sleep,
    // clears the transitional flag and tells the parent.
    rt.sleep_widget(screen_root);
    EXPECT_FALSE(screen_root.has(kWidgetAwake));
    EXPECT_FALSE(screen_root.has(kWidgetGoingToSleep));
    EXPECT_FALSE(child.has(kWidgetAwake));
    EXPECT_EQ(reports, std::vector<std::string>{"parent settled screen"});

    reports.clear();
    // A decorator on the child makes going to sleep wait: the child stays awake, and the screen
    // keeps its going-to-sleep flag, until the settled hook returns true.
    child.decorator = std::make_unique<GuiInterfaceDecorator>();
    bool finished = false;
    int sleeps = 0;
    rt.decorator_settled_hook = [&](Widget&) { return finished; };
    rt.decorator_sleep_hook = [&](Widget&) { ++sleeps; };
    rt.wake_widget(screen_root);
    EXPECT_TRUE(child.has(kWidgetAwake));
    rt.sleep_widget(screen_root);
    EXPECT_EQ(sleeps, 1);
    EXPECT_TRUE(child.has(kWidgetAwake));
    EXPECT_TRUE(screen_root.has(kWidgetGoingToSleep));
    EXPECT_TRUE(reports.empty());
    // The hook is asked during updates. It still returns false here, so the state holds and the
    // parent hears nothing.
    rt.update_children(screen_root, 3.0f);
    EXPECT_TRUE(reports.empty());
    finished = true;
    // Now the child settles, then the screen, and the parent gets a single report for the whole
    // screen.
    rt.update_children(screen_root, 3.0f);
    EXPECT_FALSE(child.has(kWidgetAwake));
    EXPECT_FALSE(screen_root.has(kWidgetGoingToSleep));
    EXPECT_EQ(reports, std::vector<std::string>{"parent settled screen"});
}

TEST_F(GuiRuntimeTest, GuiClockCountsFramesAndWraps) {
    std::vector<float> clock;
    for (int i = 0; i < 101; ++i) {
        // The clock counts frames at thirty to the second, so 0.1 seconds adds 3.
        runtime.update(0.1f);
        clock.push_back(runtime.gui_clock);
    }
    EXPECT_FLOAT_EQ(clock[0], 3.0f);
    EXPECT_FLOAT_EQ(clock[1], 6.0f);
    // The hundredth update reaches 100 * 3 = 300 and stays there. The next would make 303 and
    // wraps to 3, so the clock lies above 0 and at most at 300. The tolerance allows for rounding
    // in the repeated additions.
    EXPECT_NEAR(clock[99], 300.0f, 1e-3f);
    EXPECT_NEAR(clock[100], 3.0f, 1e-3f);
    for (float c : clock) {
        EXPECT_GT(c, 0.0f);
        EXPECT_LE(c, 300.0f);
    }
    EXPECT_FLOAT_EQ(runtime.last_frame_time, 0.1f);

    // During a game the GUI clock stands still.
    runtime.in_game = true;
    const float held = runtime.gui_clock;
    runtime.update(0.1f);
    EXPECT_EQ(runtime.gui_clock, held);
    // A disabled canvas makes update_screens return before it records the frame time, so 0.1 stays
    // and 0.5 is not taken over.
    runtime.canvas.flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
    runtime.update_screens(0.5f);
    EXPECT_FLOAT_EQ(runtime.last_frame_time, 0.1f);
}

TEST_F(GuiRuntimeTest, CanvasSoundsAndStringPopups) {
    Widget& sender = plain(runtime, "s");
    // The first parameter of 16 and 17 picks the sound, and 17 passes true to the host where 16
    // passes false. A value without a sound, such as 10, gives false and plays nothing.
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 16, 2, 0));
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 17, 9, 0));
    EXPECT_FALSE(runtime.send_message(&sender, &runtime.canvas, 16, 10, 0));
    runtime.in_game = true;
    // The same message picks a different sound during a game: 5797040 instead of 5792464.
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 16, 2, 0));
    EXPECT_EQ(host.calls_of("play_widget_sound"),
              (std::vector<std::string>{"play_widget_sound(5792464, <s>, false)",
                                        "play_widget_sound(5796208, <s>, true)",
                                        "play_widget_sound(5797040, <s>, false)"}));
    EXPECT_FALSE(runtime.send_message(&sender, &runtime.canvas, 30, 0, 0));
    host.on_mission_end_request = [](std::int32_t) {};
    host.on_network_quit_answer = [](Widget*, std::int32_t, const GuiInputEvent*) { return true; };
    // Two values of message 26 become mission end requests, 1640 giving 3 and 1639 giving 2. The
    // value 7 matches nothing and is refused.
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 26, 1640, 0));
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 26, 1639, 0));
    EXPECT_FALSE(runtime.send_message(&sender, &runtime.canvas, 26, 7, 0));
    EXPECT_EQ(host.calls_of("mission_end_request"),
              (std::vector<std::string>{"mission_end_request(3)", "mission_end_request(2)"}));
    runtime.in_game = false;
    EXPECT_EQ(error_of([&] { runtime.send_message(&sender, &runtime.canvas, 30, 0, 0); }),
              "gui runtime: unhosted string popup of canvas event 0x1e (00465678)");
    // Message 30 goes unhandled in a game. Outside one, parameter 0 raises the error above, while
    // 1 sets the flow request to 3 and keeps the old value, here 5, as the previous one.
    runtime.flow_request = 5;
    EXPECT_TRUE(runtime.send_message(&sender, &runtime.canvas, 30, 1, 0));
    EXPECT_EQ(runtime.flow_request, 3);
    EXPECT_EQ(runtime.previous_flow_request, 5);
}

TEST_F(GuiRuntimeTest, DecoratorEvents) {
    Widget& w = plain(runtime, "w");
    w.rect = {0.0f, 0.0f, 40.0f, 20.0f};
    w.decorator = std::make_unique<GuiInterfaceDecorator>();
    // Two clips share a name so that the lookup can show that the first match wins.
    w.decorator->clips = {{"onWake", 1, 0, 10}, {"onActivate", 1, 5, 9}, {"onActivate", 1, 7, 8}};
    // Message 4 searches the clips for the name that its first parameter denotes and leaves the
    // result in found_key. The next value matches no clip, and found_key is cleared instead of
    // keeping the earlier result.
    EXPECT_TRUE(runtime.send_message(&w, &w, 4, 0x004c01d0, 0));
    EXPECT_EQ(runtime.found_key, &w.decorator->clips[1]);
    EXPECT_FALSE(runtime.send_message(&w, &w, 4, static_cast<std::int32_t>(0x004c01e0), 0));
    EXPECT_EQ(runtime.found_key, nullptr);
    // A zero parameter names no clip. It sends the clip position back from 4 to 0 and still
    // returns false.
    w.decorator->clip_position = 4;
    EXPECT_FALSE(runtime.send_message(&w, &w, 4, 0, 0));
    EXPECT_EQ(w.decorator->clip_position, 0);
    EXPECT_EQ(error_of([&] { runtime.send_message(&w, &w, 4, 1234, 0); }),
              "gui runtime: unhosted decorator event 4 with the name at 1234 (00417520)");
    EXPECT_TRUE(runtime.send_message(&w, &w, 7, 0x7fff0000, 0));
    // The clock is all that the test changes between two equal messages, and the answer turns from
    // true to false.
    runtime.decorator_clock = 2.0f;
    EXPECT_FALSE(runtime.send_message(&w, &w, 7, 0x7fff0000, 0));
    // Message 9 gets its frame from this hook and stores it in decorator_frame.
    runtime.query_hook = [](Widget&) { return std::optional<float>(12.5f); };
    EXPECT_TRUE(runtime.send_message(&w, &w, 9, 0x7ffe0000, 0));
    EXPECT_EQ(runtime.decorator_frame, 12.5f);
    const std::uint64_t changes = runtime.decorator_changes;
    runtime.move_widget(w, 100.0f, 50.0f);
    // The decorator is placed by the centre of the widget: 100 + 40 / 2 = 120 across and 50 - 20 /
    // 2 = 40 for the other coordinate.
    EXPECT_EQ(w.decorator->transform[3][0], 120.0f);
    EXPECT_EQ(w.decorator->transform[3][2], 40.0f);
    // One move counts as one decorator change.
    EXPECT_EQ(runtime.decorator_changes, changes + 1);
    EXPECT_FALSE(runtime.send_message(&w, &w, 24, 0, 0));  // to the type's default
}

TEST_F(GuiRuntimeTest, FocusMovesAndListsReportTheirCell) {
    Widget& root = plain(runtime, "root");
    Widget& list = widget_factory_by_id(runtime, 8);
    list.name = "list";
    list.parent = &root;
    list.container = &root;
    list.flags |= kWidgetFocusable;
    root.children.push_back(&list);
    // Column and row differ so that the expected texts also prove the order of the two parameters.
    list.data.text_list->selected_column = 1;
    list.data.text_list->selected_row = 4;
    Widget& other = plain(runtime, "other", &root);
    other.flags |= kWidgetFocusable;
    std::vector<std::string> bubbles;
    runtime.bubble_observer = [&](Widget* w, std::uint16_t id, std::int32_t p1, std::int32_t p2) {
        bubbles.push_back(w->name + " " + std::to_string(id) + "," + std::to_string(p1) + "," +
                          std::to_string(p2));
    };
    runtime.set_focus(&list);
    // Focusing the widget that already has the focus does nothing, so message 20 appears once in
    // the list.
    runtime.set_focus(&list);
    EXPECT_EQ(root.focus, &list);
    runtime.set_focus(&other);
    runtime.set_focus(nullptr);
    EXPECT_EQ(runtime.focused(), nullptr);
    // The list bubbles 20 when it gains the focus and 21 when it loses it, each with column 1 and
    // row 4. The plain widget reports neither.
    EXPECT_EQ(bubbles, (std::vector<std::string>{"list 20,1,4", "list 21,1,4"}));

    EXPECT_EQ(runtime.first_focusable(root), &list);
    EXPECT_EQ(runtime.last_focusable(root), &other);
    EXPECT_EQ(runtime.next_focusable(root, &list, true), &other);
    EXPECT_EQ(runtime.next_focusable(root, &other, true), &list);  // wraps
    // Backwards, the search goes from other to list, and from list, the first child, round to the
    // last.
    EXPECT_EQ(runtime.previous_focusable(root, &other, true), &list);
    EXPECT_EQ(runtime.previous_focusable(root, &list, true), &other);
}

TEST_F(GuiRuntimeTest, DispatchRows) {
    FrontendScreenHandlers handlers;
    std::vector<std::string> calls;
    handlers.types[50].wake = [&](GuiRuntime&, Widget&) { calls.push_back("50 wake"); };
    handlers.types[50].update = [&](GuiRuntime&, Widget&, float f) {
        calls.push_back("50 update " + std::to_string(static_cast<int>(f)));
    };
    GuiRuntime rt{host, &handlers};
    // Type 50 has handlers here for waking and updating. Activating and sleeping fall back to the
    // defaults, and an unhandled message simply returns false.
    Widget& display = widget_factory_by_id(rt, 50);
    rt.activate_by_type(display);  // activate_widget
    EXPECT_TRUE(display.has(kWidgetActivated));
    rt.wake_by_type(display);
    rt.update_by_type(display, 3.0f);
    rt.sleep_by_type(display);  // the default
    EXPECT_EQ(calls, (std::vector<std::string>{"50 wake", "50 update 3"}));
    EXPECT_FALSE(rt.dispatch_message(display, nullptr, 24, 0, 0));

    Widget& unregistered = widget_factory_by_id(rt, 40);
    // Type 40 is stricter than type 50: a message without a registered handler raises an error
    // that names the class and the operation.
    EXPECT_EQ(error_of([&] { rt.dispatch_message(unregistered, nullptr, 1, 0, 0); }),
              "gui runtime: unhosted the front-end screen handler 'GuiMissionStatistics message' "
              "(00000000)");

    // The default row: 15 clears awake, 25 releases when release-when-closed.
    for (std::uint8_t type : {0, 28, 1, 17}) {
        Widget& w = widget_factory_by_id(runtime, type);
        w.flags |= kWidgetAwake;
        EXPECT_TRUE(runtime.dispatch_message(w, nullptr, 15, 0, 0)) << int(type);
        EXPECT_FALSE(w.has(kWidgetAwake));
        // True because the factory sets release-when-closed on a new widget. Once the flag is
        // cleared below, the same message is refused.
        EXPECT_TRUE(runtime.dispatch_message(w, nullptr, 25, 0, 0));
        w.flags &= static_cast<std::uint16_t>(~kWidgetReleaseWhenClosed);
        EXPECT_FALSE(runtime.dispatch_message(w, nullptr, 25, 0, 0));
        EXPECT_FALSE(runtime.dispatch_message(w, nullptr, 2, 0, 0));
    }

    // The title screen turns the demo count into a flag when it is activated, so a count of 2 is
    // stored as 1.
    host.on_demo_count_1302f0 = [] { return 2; };
    Widget& title = widget_factory_by_id(runtime, 3);
    runtime.activate_by_type(title);
    EXPECT_EQ(title.screen_flag, 1);
}

}  // namespace
}  // namespace tovik::gui

namespace tovik::gui {
namespace {

using tovik::test::error_of;
using tovik::test::RecordingGuiHost;

Widget& child_of(GuiRuntime& runtime, Widget& parent, std::uint8_t type, const std::string& name) {
    Widget& w = widget_factory_by_id(runtime, type);
    w.name = name;
    w.parent = &parent;
    // Unlike plain, this makes the direct parent the container even if the parent sits inside
    // another widget. A group nested in a screen thus holds its own focus.
    w.container = &parent;
    w.flags |= kWidgetFocusable;
    parent.children.push_back(&w);
    return w;
}

TEST(GuiRuntimeFirstFocusable, ClassRules) {
    RecordingGuiHost host;
    GuiRuntime runtime{host};

    Widget& menu = widget_factory_by_id(runtime, 13);
    menu.container = &menu;
    Widget& first = child_of(runtime, menu, 0, "first");
    Widget& third = child_of(runtime, menu, 0, "third");
    menu.data.start_menu->entries[2] = &third;
    // The value selects the entry to focus first, here entry 2. It works once: the call resets it
    // to -1, and the next call returns the ordinary first child.
    menu.value = 2;
    EXPECT_EQ(runtime.first_focusable(menu), &third);
    EXPECT_EQ(menu.value, -1);
    EXPECT_EQ(runtime.first_focusable(menu), &first);
    menu.value = 40;  // no such entry
    EXPECT_EQ(runtime.first_focusable(menu), &first);

    Widget& stats = widget_factory_by_id(runtime, 37);
    stats.container = &stats;
    Widget& hidden = child_of(runtime, stats, 0, "hidden");
    // This class returns the widget itself although it has a focusable child, and the child is not
    // shown afterwards.
    EXPECT_EQ(runtime.first_focusable(stats), &stats);
    EXPECT_FALSE(hidden.has(kWidgetShown));
    Widget& lonely = widget_factory_by_id(runtime, 37);
    // With a null container the call raises an error instead of returning the widget.
    lonely.container = nullptr;
    EXPECT_EQ(error_of([&] { runtime.first_focusable(lonely); }),
              "gui runtime: unhosted GuiEndGameStatistics first with no focusable widget "
              "(0046395c)");

    Widget& centre = widget_factory_by_id(runtime, 11);
    centre.container = &centre;
    Widget& group = child_of(runtime, centre, 0, "group");
    Widget& a = child_of(runtime, group, 0, "a");
    Widget& b = child_of(runtime, group, 0, "b");
    centre.data.command_center->groups[0] = &group;
    // Remembers b as the group's last focus. It is used only while restore_focus is set, and the
    // call that uses it clears the flag, so a later call starts from a again.
    centre.data.command_center->group_focus[0] = &b;
    EXPECT_EQ(runtime.first_focusable(centre), &a);  // nothing focused elsewhere
    centre.data.command_center->restore_focus = true;
    EXPECT_EQ(runtime.first_focusable(centre), &b);
    EXPECT_FALSE(centre.data.command_center->restore_focus);
}

// Root screens of a class whose update the test handlers record, opened on
// layer 0 in the given order.
std::vector<Widget*> open_agent_displays(GuiRuntime& runtime,
                                         std::initializer_list<const char*> names) {
    std::vector<Widget*> screens;
    for (const char* name : names) {
        Widget& w = widget_factory_by_id(runtime, 50);
        w.name = name;
        w.container = &w;
        // Nothing was loaded from a file, so the root has to be registered by hand; remove_root
        // raises an error for a widget that is not a root.
        runtime.add_root(w);
        runtime.attach_screen(&w, 0);
        screens.push_back(&w);
    }
    return screens;
}

TEST(GuiRuntimeFrames, AReleasedScreenIsGoneOnTheNextFrameAndUpdatesRunInOrder) {
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    std::vector<std::string> updates;
    Widget* closing = nullptr;
    // Gives type 50 the ordinary waking when its screen is attached.
    handlers.types[50].wake = [](GuiRuntime& rt, Widget& w) { rt.wake_widget(w); };
    std::vector<std::string> releases;
    handlers.types[50].release = [&](GuiRuntime&, Widget& w) { releases.push_back(w.name); };
    handlers.types[50].update = [&](GuiRuntime& rt, Widget& w, float frames) {
        updates.push_back(w.name + " " + std::to_string(static_cast<int>(frames)));
        // The first screen closes the second while the update runs.
        if (closing && &w != closing) rt.destroy_widget(closing);
    };
    GuiRuntime runtime{host, &handlers};
    tovik::test::GuiFrameDriver driver{runtime};
    std::uint32_t now = 0;
    const auto run_frame = [&](GuiRuntime&, float seconds) {
        driver.frame_at(now += 100, 0, seconds);
    };
    const std::vector<Widget*> screens = open_agent_displays(runtime, {"one", "two"});
    run_frame(runtime, 0.1f);
    EXPECT_EQ(updates, (std::vector<std::string>{"one 3", "two 3"}));
    updates.clear();
    closing = screens[1];
    run_frame(runtime, 0.1f);
    // two was closed before its turn came, so it gets no update even in the frame that closed it.
    EXPECT_EQ(updates, std::vector<std::string>{"one 3"});
    EXPECT_EQ(runtime.canvas.children, std::vector<Widget*>{screens[0]});

    runtime.discard_root(screens[0], false);
    // Discarding with false only queues the root; both roots are still there until the next frame
    // runs.
    EXPECT_EQ(runtime.roots.size(), 2u);
    run_frame(runtime, 0.1f);
    // The frame destroys one, calling its release handler once. two was merely taken off the
    // canvas and is still a root.
    EXPECT_EQ(runtime.roots, std::vector<Widget*>{screens[1]});
    EXPECT_TRUE(runtime.canvas.children.empty());
    EXPECT_TRUE(screens[0]->freed);
    EXPECT_EQ(releases, std::vector<std::string>{"one"});
}

TEST(GuiRuntimeFrames, ScreensUnderAnOpenPortMenuAreNotUpdated) {
    RecordingGuiHost host;
    FrontendScreenHandlers handlers;
    std::vector<std::string> updates;
    handlers.types[50].wake = [](GuiRuntime& rt, Widget& w) { rt.wake_widget(w); };
    handlers.types[50].update = [&](GuiRuntime&, Widget& w, float) { updates.push_back(w.name); };
    GuiRuntime runtime{host, &handlers};
    const std::vector<Widget*> screens = open_agent_displays(runtime, {"under", "menu"});
    // Being in the hidden list does not stop a screen's updates by itself. They stop once
    // port_menu_open is set as well.
    runtime.port_menu_hidden = {screens[0]};
    runtime.update(0.1f);
    EXPECT_EQ(updates, (std::vector<std::string>{"under", "menu"}));  // the menu is not open
    updates.clear();
    runtime.port_menu_open = 1;
    runtime.update(0.1f);
    EXPECT_EQ(updates, std::vector<std::string>{"menu"});
}

TEST(GuiRuntimeFrames, AnInGameRootGoesToTheChooserAndTheCanvas) {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    Widget& root = widget_factory_by_id(runtime, 0);
    root.container = &root;
    // Naming the widget as game root changes how its type 0 is handled: updating it now runs the
    // game screen's update, which raises an error without the widget it needs.
    runtime.game_root = &root;
    // Messages pass the chooser (absent here) to the default handling.
    root.flags |= kWidgetAwake;
    EXPECT_TRUE(runtime.send_message(nullptr, &root, kMsgSleepQuery, 0, 0));
    EXPECT_FALSE(root.has(kWidgetAwake));
    GuiInputEvent triangle;
    triangle.code = kPadTriangle;
    EXPECT_FALSE(runtime.input_by_type(root, triangle));
    EXPECT_EQ(error_of([&] { runtime.update_by_type(root, 1.0f); }),
              "gui runtime: unhosted the game screen's update without \"headset_playing\" (a NULL "
              "+120) (0045db40)");
}

}  // namespace
}  // namespace tovik::gui

namespace tovik::gui {
namespace {

using tovik::test::RecordingGuiHost;

// A released value of 0 stands for a press, the case most of the input tests send.
GuiInputEvent gui_runtime_test_pad(std::uint16_t code, std::uint16_t released = 0) {
    GuiInputEvent event;
    event.code = code;
    event.released = released;
    return event;
}

TEST(GuiRuntimeInput, EventsTravelUpThePlainClassesToTheCanvas) {
    RecordingGuiHost host;
    host.on_font_line_height = [](std::int32_t) -> std::uint8_t { return 16; };
    FrontendScreenHandlers handlers;
    std::vector<std::string> offers;
    handlers.types[40].input = [&](GuiRuntime&, Widget& w, const GuiInputEvent& event) {
        offers.push_back(w.name + " " + std::to_string(event.code));
        // Takes the cross button alone, so that one event stops at the screen and the other goes
        // on to the canvas.
        return event.code == kPadCross;
    };
    handlers.types[40].wake = [](GuiRuntime& rt, Widget& w) { rt.wake_widget(w); };
    handlers.types[40].activate = [](GuiRuntime& rt, Widget& w) { rt.activate_widget(w); };
    handlers.types[40].message = [](GuiRuntime& rt, Widget& w, Widget* sender, std::uint16_t id,
                                    std::int32_t, std::int32_t) {
        return rt.default_widget_message(w, sender, id);
    };
    GuiRuntime runtime{host, &handlers};
    Widget& screen_root = widget_factory_by_id(runtime, 40);
    screen_root.name = "screen";
    screen_root.container = &screen_root;
    Widget* parent = &screen_root;
    // A GuiWidget, GuiTextWidget, GuiScrollBarWidget, GuiMLTextWidget and
    // GuiBitmapWidget, each inside the previous one.
    for (std::uint8_t type : {0, 1, 17, 18, 23}) {
        Widget& w = widget_factory_by_id(runtime, type);
        w.name = "t" + std::to_string(type);
        w.parent = parent;
        // The whole chain shares the screen as container, so the focus of the innermost widget is
        // recorded on the screen.
        w.container = &screen_root;
        parent->children.push_back(&w);
        parent = &w;
    }
    // Only the innermost widget can take the focus, so an event has to climb through all five
    // plain classes to reach the screen.
    parent->flags |= kWidgetFocusable;
    runtime.add_root(screen_root);
    runtime.attach_screen(&screen_root, 0);
    ASSERT_EQ(runtime.focused(), parent);
    EXPECT_TRUE(runtime.route_pad_event(gui_runtime_test_pad(kPadCross)));
    EXPECT_FALSE(runtime.route_pad_event(gui_runtime_test_pad(kPadTriangle)));
    // None of the five plain classes takes either button. The screen accepts cross, 64, and
    // refuses triangle, 16, which the canvas does not take either.
    EXPECT_EQ(offers, (std::vector<std::string>{"screen 64", "screen 16"}));

    // Up or down with one focusable widget: handled, the focus stays.
    EXPECT_TRUE(runtime.route_pad_event(gui_runtime_test_pad(kPadDown)));
    // The focus keys act on the press; the same key with a released value is not handled.
    EXPECT_FALSE(runtime.route_pad_event(gui_runtime_test_pad(kPadDown, 1)));
    EXPECT_EQ(runtime.focused(), parent);
}

TEST(GuiRuntimeInput, CanvasMovesTheFocusWithASelectSound) {
    RecordingGuiHost host;
    GuiRuntime runtime{host};
    Widget& root = widget_factory_by_id(runtime, 0);
    root.name = "root";
    root.container = &root;
    std::vector<Widget*> items;
    for (const char* name : {"a", "b", "c"}) {
        Widget& w = widget_factory_by_id(runtime, 0);
        w.name = name;
        w.parent = &root;
        w.container = &root;
        w.flags |= kWidgetFocusable;
        root.children.push_back(&w);
        items.push_back(&w);
    }
    runtime.add_root(root);
    runtime.attach_screen(&root, 0);
    ASSERT_EQ(runtime.focused(), items[0]);
    EXPECT_TRUE(runtime.route_pad_event(gui_runtime_test_pad(kPadDown)));
    EXPECT_EQ(runtime.focused(), items[1]);
    EXPECT_EQ(root.focus, items[1]);
    EXPECT_TRUE(runtime.route_pad_event(gui_runtime_test_pad(kPadUp)));
    EXPECT_TRUE(runtime.route_pad_event(gui_runtime_test_pad(kPadUp)));
    EXPECT_EQ(runtime.focused(), items[2]);  // wrapped to the last
    // The opening sound comes first and names the root. Each move then names the widget that the
    // focus left: a for a to b, b for b to a, and a for the wrap from a to c.
    EXPECT_EQ(
        host.calls_of("play_widget_sound"),
        (std::vector<std::string>{
            "play_widget_sound(5792464, <root>, false)", "play_widget_sound(5793296, <a>, false)",
            "play_widget_sound(5793296, <b>, false)", "play_widget_sound(5793296, <a>, false)"}));
}

}  // namespace
}  // namespace tovik::gui
