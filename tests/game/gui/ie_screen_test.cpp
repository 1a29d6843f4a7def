/*
 * Checks how a screen is built from a parsed file, started, switched, hidden and stepped over
 * time. A fixture name goes through generated() into the IeScreen constructor, which flattens the
 * file into an indexed node list; start_node then adds an element to a node and, where the node
 * has a text box, a text object. Nodes, elements and text objects refer to one another by index,
 * so the numbers expected here depend on the order in which a test starts its nodes. Textures come
 * from a recording service or from none at all, and the clock is passed in by hand, so no test
 * waits for real time.
 */
#include "ie_screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "error_text.h"
#include "gui_fixture_files.h"
#include "ie_file.h"

namespace tovik {
namespace {

using test::error_of;

// Scans the fixture table by name and parses the bytes found. An unknown name throws, so a
// misspelt fixture shows up as its own error text and not as an empty screen.
IeFile generated(const std::string& name) {
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        if (name == f.name) return parse_ie_file(f.data, f.size);
    }
    throw std::runtime_error("no fixture " + name);
}

// Texture ids by name; every call is logged in order.
class RecordingTextures : public IeTextureService {
public:
    // A name without an entry is answered with -1, which the screen keeps as the index of a
    // missing texture.
    std::map<std::string, std::int32_t> ids;
    std::map<std::int32_t, std::uint32_t> words;
    // Must be set before the screen is built, because the constructor makes the texture queries.
    bool words_known = true;
    std::vector<std::string> calls;

    std::int32_t find_texture(const std::string& name) override {
        calls.push_back("find " + name);
        const auto it = ids.find(name);
        return it == ids.end() ? -1 : it->second;
    }
    std::uint32_t texture_record_word(std::int32_t texture) override {
        calls.push_back("word " + std::to_string(texture));
        // at() throws for an id without a word, so asking about a missing texture (-1) fails the
        // test instead of reading a made-up 0.
        return words.at(texture);
    }
    bool texture_words_known() override {
        calls.push_back("known");
        return words_known;
    }
};

// The two words differ in bit 0x100: 0x1ff has it set, while 0xfeff has all the other low sixteen
// bits set and that one clear. Panel is therefore translucent through its texture and icon is not,
// which proves that no other bit decides. "plain.TDX" is left out on purpose, to give a texture
// the set lacks.
RecordingTextures tree_textures() {
    RecordingTextures t;
    t.ids = {{"panel.TDX", 7}, {"icon.TDX", 9}};
    t.words = {{7, 0x1ffu}, {9, 0xfeffu}};
    return t;
}

// Node indices of the generated "ie_screen_tree" file, depth first.
enum TreeNode { kRoot, kPanel, kIcon, kGlow, kRow, kPreview, kSame, kPlain };

TEST(IeScreen, FlattensTheTreeDepthFirstWithTexturesAndTextBoxes) {
    RecordingTextures textures = tree_textures();
    const IeScreen screen(generated("ie_screen_tree"), 12, &textures);
    std::vector<std::string> names;
    for (const auto& n : screen.nodes) names.push_back(n.name);
    EXPECT_EQ(names, (std::vector<std::string>{"root", "panel", "icon", "glow", "row", "preview",
                                               "same", "plain"}));
    // Children are listed by index and hold direct children only: icon, glow and preview lie
    // deeper and are missing from the root's list, although their indices fall between those of
    // its children.
    EXPECT_EQ(screen.nodes[kRoot].children,
              (std::vector<std::int32_t>{kPanel, kRow, kSame, kPlain}));
    EXPECT_EQ(screen.nodes[kPanel].children, (std::vector<std::int32_t>{kIcon}));
    // Lookups as the nodes are added, translucency once a node's subtree is in.
    EXPECT_EQ(textures.calls,
              (std::vector<std::string>{"find panel.TDX", "find icon.TDX", "known", "word 9",
                                        "known", "word 7", "find plain.TDX"}));
    EXPECT_EQ(screen.version, 2);
    EXPECT_EQ(screen.text_font, 12);

    const IeNode& root = screen.nodes[kRoot];
    EXPECT_TRUE(root.active);
    EXPECT_FALSE(root.is_child);
    EXPECT_EQ(root.matrix, (IeMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}));
    // An untextured node keeps an empty name and causes no lookup, which is why neither root nor
    // glow appears in the call log above.
    EXPECT_EQ(root.texture_name, "");

    const IeNode& panel = screen.nodes[kPanel];
    // Building the screen leaves the panel inactive; starting it or switching it on activates it.
    EXPECT_FALSE(panel.active);
    EXPECT_TRUE(panel.is_child);
    EXPECT_EQ(panel.texture_name, "panel.TDX");
    EXPECT_EQ(panel.texture, 7);
    EXPECT_TRUE(panel.translucent);  // bit 0x100 of the record word, colours opaque
    EXPECT_TRUE(panel.translucency_known);
    EXPECT_EQ(panel.colours, (std::vector<std::array<std::uint8_t, 4>>{{255, 127, 0, 255}}));
    EXPECT_EQ(panel.faces,
              (std::vector<std::array<std::uint16_t, 9>>{{0x2345, 1, 2, 3, 4, 5, 6, 7, 8}}));
    // Points are stored (x, z, y): the screen's axes are the file's x and z.
    EXPECT_EQ(panel.text_corner, (std::array<float, 4>{10, 20, 0.5f, 1}));
    // The far corner has the smaller y, so a box's height is near minus far. Here the width is 110
    // - 10 = 100 and the height 20 - (-30) = 50, the numbers the started text object shows in a
    // later test.
    EXPECT_EQ(panel.text_far_corner, (std::array<float, 4>{110, -30, 0.5f, 1}));
    EXPECT_TRUE(panel.has_text_box);
    EXPECT_EQ(panel.next_offset, (std::array<float, 3>{4, 6, 5}));
    EXPECT_TRUE(panel.has_next);
    EXPECT_EQ(panel.diffuse, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(panel.uv_scale, (std::array<float, 2>{1, 1}));

    EXPECT_TRUE(screen.nodes[kIcon].translucent);  // opaque texture, colour alpha 127
    EXPECT_FALSE(screen.nodes[kGlow].translucent);
    EXPECT_TRUE(screen.nodes[kGlow].translucency_known);
    // A failed lookup still counts as a settled answer: the index is -1, but translucency is
    // known.
    EXPECT_EQ(screen.nodes[kPlain].texture, -1);  // the set has no such texture
    EXPECT_TRUE(screen.nodes[kPlain].translucency_known);
    EXPECT_FALSE(screen.nodes[kRow].has_next);
    // A second point equal to the first leaves the far corner all zero, so the node is later given
    // the default box instead of one of zero size.
    EXPECT_EQ(screen.nodes[kSame].text_far_corner,
              (std::array<float, 4>{}));  // both points at one place
}

TEST(IeScreen, TexturesWithoutAServiceOrWithoutRecordWords) {
    const IeScreen unbound(generated("ie_screen_tree"), 0, nullptr);
    EXPECT_EQ(unbound.nodes[kPanel].texture, -1);
    // Both a missing service and a missing texture give index -1; texture_bound tells them apart.
    EXPECT_FALSE(unbound.nodes[kPanel].texture_bound);
    EXPECT_FALSE(unbound.nodes[kPanel].translucency_known);
    EXPECT_FALSE(unbound.nodes[kPanel].translucent);
    EXPECT_TRUE(unbound.nodes[kGlow].texture_bound);  // untextured: nothing to bind
    EXPECT_TRUE(unbound.nodes[kGlow].translucency_known);

    RecordingTextures textures = tree_textures();
    textures.words_known = false;
    const IeScreen wordless(generated("ie_screen_tree"), 0, &textures);
    EXPECT_EQ(wordless.nodes[kPanel].texture, 7);
    EXPECT_FALSE(wordless.nodes[kPanel].translucency_known);
    // The colour alpha of 127 that makes icon translucent when the words are known does not do so
    // here, because the node's translucency stays undecided.
    EXPECT_FALSE(wordless.nodes[kIcon].translucent);
    EXPECT_TRUE(wordless.nodes[kPlain].translucency_known);  // a missing texture needs no word
    // rfind with position 0 matches at the start of the string alone, so this asks whether the
    // call begins with "word". The "known" queries are allowed; reading a word after the answer
    // was no is not.
    for (const auto& call : textures.calls)
        EXPECT_EQ(call.rfind("word", 0), std::string::npos) << call;
}

TEST(IeScreen, FilesTheScreenRefuses) {
    // An empty error means that the file must load. The names with 121 and 122 characters sit on
    // either side of the length limit.
    const struct {
        const char* file;
        const char* error;
    } cases[] = {
        {"ie_screen_preview",
         "IE screen 003e7c24: the preview element (003ef010, 003ee740, 003f4510) is not hosted"},
        {"ie_screen_texture_122", "IE screen 003ef864: a truncated texture name is not hosted"},
        {"ie_screen_vertex_past",
         "IE screen 003f0d98: a VERTEX sub-track past the node's positions (out-of-bounds binding) "
         "is not hosted"},
        {"ie_screen_texture_121", ""},
        {"ie_screen_tree", ""},  // "preview" deeper than the root's children is an ordinary node
    };
    for (const auto& c : cases) {
        // The recorder has no ids, so each lookup gives -1 and no record word is needed; the
        // outcome depends on the file alone.
        RecordingTextures textures;
        EXPECT_EQ(error_of([&] { IeScreen screen(generated(c.file), 0, &textures); }), c.error)
            << c.file;
    }
    RecordingTextures textures;
    const IeScreen longest(generated("ie_screen_texture_121"), 0, &textures);
    // 121 letters plus the four of ".TDX" make 125 characters, the longest name accepted; one
    // letter more is refused above. Node 1 is the root's first child.
    EXPECT_EQ(longest.nodes[1].texture_name.size(), 125u);
    EXPECT_EQ(textures.calls.front(), "find " + std::string(121, 'T') + ".TDX");
}

TEST(IeScreen, LookupsAndTheirErrors) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    EXPECT_EQ(screen.find_child(kRoot, "row"), kRow);
    // find_child looks one level down, while find_descendant searches the whole subtree and also
    // accepts the starting node itself, as the icon lookup below shows.
    EXPECT_EQ(screen.find_child(kRoot, "icon"), -1);  // a grandchild
    EXPECT_EQ(screen.find_child(kGlow, "glow"), -1);  // no children
    EXPECT_EQ(screen.find_descendant(kRoot, "glow"), kGlow);
    EXPECT_EQ(screen.find_descendant(kIcon, "icon"), kIcon);
    EXPECT_EQ(screen.find_descendant(kPanel, "preview"), -1);
    EXPECT_EQ(screen.find_descendant(kRoot, "preview"), kPreview);
    // A name that is not found returns -1 and creates nothing, so the next start still gets
    // element 0.
    EXPECT_EQ(screen.start_child(kRoot, "nothing"), -1);
    EXPECT_EQ(screen.start_child(kRoot, "same"), 0);
    // Leaves slot 0 in place but freed. The cases below need this state: index 0 stands for
    // something removed, and index 1 for something that was never made, and the two give different
    // errors.
    screen.remove_element(0);

    const struct {
        std::function<void()> action;
        const char* error;
    } cases[] = {
        {[&] { screen.node(-1); }, "IE screen node: null node"},
        {[&] { screen.node(8); }, "IE screen node: null node"},
        {[&] { screen.find_child(8, "x"); }, "IE screen node: null node"},
        {[&] { screen.find_descendant(-1, "x"); }, "IE screen node: null node"},
        {[&] { screen.start_node(99); }, "IE screen node: null node"},
        {[&] { screen.element(1); }, "IE screen element: null element"},
        {[&] { screen.element(-1); }, "IE screen element: null element"},
        {[&] { screen.element(0); },
         "IE screen 003eee70: use of an element its node removed and freed"},
        {[&] { screen.set_element_visible(0, false); },
         "IE screen 003eee70: use of an element its node removed and freed"},
        {[&] { screen.remove_element(0); },
         "IE screen 003eee70: use of an element its node removed and freed"},
        {[&] { screen.element_unchecked(0); }, ""},
        {[&] { screen.text_object(1); }, "IE screen 003d0940: null text object"},
        {[&] { screen.set_text(0, "x"); },
         "IE screen 003e8ec0: use of a text object its element's destructor freed"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The actions cannot be printed, so the case's position identifies a failure.
        EXPECT_EQ(error_of(cases[i].action), cases[i].error) << "case " << i;
    }
}

TEST(IeScreen, StartingANodeTwiceGivesTwoElementsAndTwoTextObjects) {
    IeScreen screen(generated("ie_screen_tree"), 13, nullptr);
    // Set before the nodes are started, because a text object takes its colour when it is created.
    screen.text_colour = {0.25f, 0.5f, 0.75f, 1.0f};
    const std::int32_t first = screen.start_node(kPanel);
    const std::int32_t second = screen.start_node(kPanel);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    // A second start does not reuse the first element; the node lists both in the order they were
    // started.
    EXPECT_EQ(screen.nodes[kPanel].elements, (std::vector<std::int32_t>{0, 1}));
    // Descendants are activated but get no elements.
    EXPECT_TRUE(screen.nodes[kIcon].active);
    EXPECT_TRUE(screen.nodes[kGlow].active);
    EXPECT_TRUE(screen.nodes[kIcon].elements.empty());
    EXPECT_TRUE(screen.nodes[kGlow].elements.empty());
    // Activation runs down from the started node and does not reach its siblings.
    EXPECT_FALSE(screen.nodes[kRow].active);

    ASSERT_EQ(screen.text_objects.size(), 2u);
    const IeTextObject& text = screen.text_object(1);
    // Position and size come from the panel's two corners: x 10, y 20, width 110 - 10 and height
    // 20 - (-30).
    EXPECT_EQ(text.x, 10);
    EXPECT_EQ(text.y, 20);
    EXPECT_EQ(text.width, 100);
    EXPECT_EQ(text.height, 50);
    EXPECT_EQ(text.font, 13);
    EXPECT_EQ(text.colour, screen.text_colour);
    // Scrolling starts one box width before zero, so a width of 100 gives -100.
    EXPECT_EQ(text.scroll_offset, -100.0f);
    EXPECT_EQ(text.scroll_divisor, 12.0f);
    EXPECT_EQ(text.wrap_factor, 0.6f);
    EXPECT_FALSE(text.text.has_value());

    const IeElement& e = screen.element(1);
    EXPECT_EQ(e.node, static_cast<std::uint32_t>(kPanel));
    EXPECT_EQ(e.text_object, 1);
    EXPECT_EQ(e.colour, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_EQ(e.offset, (std::array<float, 4>{0, 0, 0, 1}));
    EXPECT_EQ(e.matrix, (IeMatrix{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}));
    EXPECT_EQ(e.playhead.start, -1.0f);
    EXPECT_EQ(e.playhead.end, -1.0f);
    EXPECT_TRUE(e.shown);
    EXPECT_TRUE(e.follows_screen_colour);

    screen.remove_element(first);
    // The node stays active while another element still uses it; removing the last one switches it
    // off.
    EXPECT_TRUE(screen.nodes[kPanel].active);
    EXPECT_EQ(screen.shown_texts, (std::vector<std::int32_t>{1}));
    // The entry is marked as freed and not erased, which keeps the index of the second text object
    // valid.
    EXPECT_TRUE(screen.text_objects[0].freed);
    screen.remove_element(second);
    EXPECT_FALSE(screen.nodes[kPanel].active);
    EXPECT_TRUE(screen.nodes[kPanel].elements.empty());
    EXPECT_TRUE(screen.shown_texts.empty());
    std::vector<std::pair<int, int>> changes;
    for (const auto& c : screen.text_changes) changes.emplace_back(c.kind, c.text_object);
    // Kind 0 is logged when a text becomes shown, here by the two starts, and kind 1 when it goes
    // away, here by the two removals. The second number is the text object's index.
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
}

TEST(IeScreen, HidingTwiceLogsOnceAndShowingPutsTheTextLast) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    const std::int32_t panel = screen.start_node(kPanel);
    screen.start_node(kRow);
    // Without a text box the element has no text object, so hiding it changes its shown flag but
    // adds nothing to the log.
    const std::int32_t plain = screen.start_node(kPlain);  // no text box
    screen.set_element_visible(panel, false);
    // The element is already hidden, so this must leave both the list and the log unchanged.
    screen.set_element_visible(panel, false);
    EXPECT_FALSE(screen.element(panel).shown);
    EXPECT_EQ(screen.shown_texts, (std::vector<std::int32_t>{1}));
    screen.set_element_visible(panel, true);
    // Showing appends to the end: text 0 came first before it was hidden and now follows text 1.
    EXPECT_EQ(screen.shown_texts, (std::vector<std::int32_t>{1, 0}));
    screen.set_element_visible(plain, false);
    EXPECT_FALSE(screen.element(plain).shown);
    std::vector<std::pair<int, int>> changes;
    for (const auto& c : screen.text_changes) changes.emplace_back(c.kind, c.text_object);
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {0, 0}}));
}

// A decorated widget's element is shown and hidden again at every draw: a
// screen that stands for an hour keeps a bounded log of its text changes,
// the latest ones last.
TEST(IeScreen, TheTextChangeLogKeepsItsLatestChangesWithinItsLimit) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    const std::int32_t panel = screen.start_node(kPanel);
    // Two changes per frame over three times the limit make six times as many changes as the log
    // may hold, so it has to be trimmed several times.
    for (std::size_t frame = 0; frame < 3 * IeScreen::kTextChangeLimit; ++frame) {
        screen.set_element_visible(panel, false);
        screen.set_element_visible(panel, true);
        ASSERT_LE(screen.text_changes.size(), IeScreen::kTextChangeLimit);
    }
    // Trimming may drop a block of old entries at once, but at least half the limit must remain.
    EXPECT_GE(screen.text_changes.size(), IeScreen::kTextChangeLimit / 2);
    const IeTextChange& last = screen.text_changes.back();
    const IeTextChange& before = screen.text_changes[screen.text_changes.size() - 2];
    // The loop ends with a hide (1) followed by a show (0), so these must be the last two entries
    // in that order; trimming must take from the front.
    EXPECT_EQ(std::pair(int(before.kind), before.text_object), std::pair(1, 0));
    EXPECT_EQ(std::pair(int(last.kind), last.text_object), std::pair(0, 0));
    EXPECT_EQ(screen.shown_texts, (std::vector<std::int32_t>{0}));
}

TEST(IeScreen, ABoxFromOnePointIsAThousandSquare) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    // Row gives one point at (7, 8). Same gives two points that coincide at (3, 3), which counts
    // as one. Both get 1000 by 1000, and so a scroll offset of -1000.
    for (const auto& [node, x, y] : {std::tuple{kRow, 7, 8}, std::tuple{kSame, 3, 3}}) {
        const IeTextObject& t =
            screen.text_object(screen.element(screen.start_node(node)).text_object);
        EXPECT_EQ(std::tuple(t.x, t.y, t.width, t.height, t.scroll_offset),
                  std::tuple(x, y, 1000, 1000, -1000.0f))
            << screen.nodes[node].name;
    }
}

TEST(IeScreen, NodeSwitches) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    // The last argument decides whether the switch also reaches the subtree. With false the panel
    // changes alone and icon stays off.
    screen.set_node_active(kPanel, true, false);
    EXPECT_TRUE(screen.nodes[kPanel].active);
    EXPECT_FALSE(screen.nodes[kIcon].active);
    screen.set_node_active(kRoot, true, true);
    for (const auto& n : screen.nodes) EXPECT_TRUE(n.active) << n.name;
    screen.set_node_active(kPanel, false, true);
    EXPECT_FALSE(screen.nodes[kGlow].active);
    // Row is a sibling of the panel, so switching off the panel's subtree leaves it on.
    EXPECT_TRUE(screen.nodes[kRow].active);
    screen.set_node_absolute(kIcon, true);
    screen.set_node_offset_order(kIcon, 2);
    EXPECT_TRUE(screen.nodes[kIcon].absolute);
    EXPECT_EQ(screen.nodes[kIcon].offset_order, 2);
}

// A screen with the panel's text object started; the object is returned.
struct TextScreen {
    // Must stay declared before text: members are initialised in declaration order, and the next
    // initialiser starts a node on this screen. A copy of the struct would still have its text
    // bound to the original's object.
    IeScreen screen{generated("ie_screen_tree"), 12, nullptr};
    IeTextObject& text = screen.text_object(screen.element(screen.start_node(kPanel)).text_object);
};

TEST(IeScreen, TextAssignmentRestartsScrollAndFade) {
    TextScreen s;
    // Gives each field a value other than the one expected after the assignment, so a field that
    // was not reset is noticed.
    s.text.scroll_offset = 5;
    s.text.last_clock = 300;
    s.text.scroll_done = true;
    s.text.fade_to(1.0f, 2.0f);
    s.screen.set_text(0, "HELLO");
    EXPECT_EQ(s.text.text, "HELLO");
    // Back to minus the box width, as for a newly started text.
    EXPECT_EQ(s.text.scroll_offset, -100.0f);
    EXPECT_EQ(s.text.last_clock, 0.0f);
    EXPECT_EQ(s.text.fade_rate, 0.0f);
    EXPECT_FALSE(s.text.fading);
    EXPECT_FALSE(s.text.scroll_done);
}

TEST(IeScreen, FadesRunWithTheClockAndStopAtTheirTarget) {
    TextScreen s;
    s.text.fade_to(0.75f, 0.0f);  // at once
    EXPECT_EQ(s.text.colour[3], 0.75f);
    EXPECT_FALSE(s.text.fading);

    s.text.colour[3] = 0.0f;
    // Alpha has to rise by 1 in 0.1 seconds, which is 100 milliseconds.
    s.text.fade_to(1.0f, 0.1f);  // 0.01 per millisecond
    EXPECT_TRUE(s.text.fading);
    s.text.set_colour({1, 1, 1, 1});  // ignored while fading
    EXPECT_EQ(s.text.colour[0], 0.0f);
    // The first step has no earlier clock to measure from and just records this one. Counting 1000
    // ms from zero would finish the fade at once.
    s.screen.step_text(1000, {});  // first step: nothing elapsed
    EXPECT_EQ(s.text.colour[3], 0.0f);
    // 50 ms at 0.01 per millisecond give 0.5.
    s.screen.step_text(1050, {});
    EXPECT_NEAR(s.text.colour[3], 0.5f, 1e-6f);
    EXPECT_TRUE(s.text.fading);
    // Another 150 ms would carry alpha to 2.0, so the value is held at the target and the fade
    // ends.
    s.screen.step_text(1200, {});  // past the target
    EXPECT_EQ(s.text.colour[3], 1.0f);
    EXPECT_FALSE(s.text.fading);
    s.text.set_colour({0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(s.text.colour[0], 0.5f);

    s.text.fade_to(0.25f, 0.5f);  // downwards: -0.0015 per millisecond
    // 600 ms have passed since the last step, more than the 500 ms of the fade, so alpha lands
    // exactly on the target from above.
    s.screen.step_text(1800, {});
    EXPECT_EQ(s.text.colour[3], 0.25f);
    EXPECT_FALSE(s.text.fading);
}

TEST(IeScreen, ScrollingTextMovesOnlyAfterMoreThanItsDivisor) {
    TextScreen s;
    s.text.mode = 3;
    int widths = 0;
    const IeTextWidth width = [&](const IeTextObject& object) {
        EXPECT_EQ(&object, &s.text);
        ++widths;
        return 40;
    };
    const struct {
        std::int32_t clock;
        // The divisor is 12, and the offset moves by elapsed / 12 when more than 12 ms have
        // passed. From 100 to 112 is exactly 12, so nothing moves; from 112 to 136 is 24, which
        // moves it by 2 to -98. The unused 12 ms are dropped, because the clock is stored at each
        // step; carried over, they would have made it 3.
        float offset;
    } steps[] = {{100, -100}, {112, -100}, {136, -98}, {148, -98}, {172, -96}};
    for (const auto& step : steps) {
        s.screen.step_text(step.clock, width);
        EXPECT_EQ(s.text.scroll_offset, step.offset) << step.clock;
        EXPECT_EQ(s.text.last_clock, static_cast<float>(step.clock));
    }
    // The width is asked for once per step, including the steps that do not move the text.
    EXPECT_EQ(widths, 5);
    EXPECT_FALSE(s.text.scroll_done);
    // The next 24 ms add 2, which takes the offset to 41.5, past the text width of 40, and that
    // ends the scroll.
    s.text.scroll_offset = 39.5f;
    s.screen.step_text(196, width);
    EXPECT_EQ(s.text.scroll_offset, 41.5f);
    EXPECT_TRUE(s.text.scroll_done);
}

TEST(IeScreen, ScrollingWithoutAWidthServiceFailsAfterTheEarlierObjects) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    // Row becomes text object 0 and panel object 1, so the object that fails is stepped second.
    screen.start_node(kRow);
    screen.start_node(kPanel);
    screen.text_objects[1].fade_to(1.0f, 1.0f);
    // Records the first clock while the object is not yet scrolling; in mode 3 this step would
    // already need the width.
    screen.step_text(50, {});
    screen.text_objects[1].mode = 3;
    EXPECT_EQ(error_of([&] { screen.step_text(550, {}); }),
              "IE screen 0036aa50: the scroll-mode text width (font service) is not hosted");
    EXPECT_EQ(screen.text_objects[0].last_clock, 550.0f);
    // The failing object's clock and fade moved before the failure.
    EXPECT_EQ(screen.text_objects[1].last_clock, 550.0f);
    // 500 ms of a one-second fade from 0 give half the target.
    EXPECT_NEAR(screen.text_objects[1].colour[3], 0.5f, 1e-6f);

    // With font 0 the text step passes the object over, so scroll mode without a width function
    // raises no error and the clock stays at 0.
    IeScreen fontless(generated("ie_screen_tree"), 0, nullptr);
    fontless.start_node(kPanel);
    fontless.text_objects[0].mode = 3;
    fontless.step_text(50, {});
    fontless.step_text(550, {});
    EXPECT_EQ(fontless.text_objects[0].last_clock, 0.0f);  // never stepped
}

TEST(IeScreen, QueuedTextsMoveOverAtEachTextStep) {
    IeScreen screen(generated("ie_screen_tree"), 12, nullptr);
    screen.queue_text("CHECKPOINT", 3, {1, 2, 3, 4}, 200, 5);
    screen.queue_text("SECOND", 4, {}, 0, 0);
    EXPECT_EQ(screen.pending_requests.size(), 2u);
    // One step moves the whole queue from pending to current, in the order it was filled.
    screen.step_text(10, {});
    EXPECT_TRUE(screen.pending_requests.empty());
    ASSERT_EQ(screen.current_requests.size(), 2u);
    const IeTextRequest& r = screen.current_requests[0];
    EXPECT_EQ(r.text, "CHECKPOINT");
    EXPECT_EQ(r.slot, 3);
    EXPECT_EQ(r.values, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.width, 200);
    EXPECT_EQ(r.flags, 5);
    EXPECT_EQ(screen.current_requests[1].text, "SECOND");
    screen.queue_text("THIRD", 0, {}, 0, 0);
    screen.step_text(20, {});
    // Each step replaces the current requests instead of adding to them, so the first two texts
    // last for one step.
    ASSERT_EQ(screen.current_requests.size(), 1u);
    EXPECT_EQ(screen.current_requests[0].text, "THIRD");
    // A step with an empty queue clears the current list too.
    screen.step_text(30, {});
    EXPECT_TRUE(screen.current_requests.empty());
}

}  // namespace
}  // namespace tovik
