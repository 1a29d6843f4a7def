/*
 * Builds small node trees in memory, wraps them in an IeScreen, starts elements on their nodes and
 * draws them into a GuiDrawList. The drawing walks the tree depth first, pushing matrices on an
 * IeDrawState and appending a batch for each mesh it draws. Text objects and items supplied by
 * hooks are placed during the same walk. The state outlives a call: a finished walk brings the
 * depth back to 0, but a failed one leaves it where it stopped, so tests that reuse a state reset
 * it. The last test compares whole draws, bit for bit, with a table of modelled cases.
 */
#include "ie_screen_draw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "error_text.h"
#include "ie_draw_model.h"

namespace tovik {
namespace ie_screen_draw_test {

using test::error_of;

// Three axis rows of three floats, then a translation of zero.
constexpr std::array<float, 12> kIdentity12 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A node of `triangles` triangles over four positions and four colours;
// the faces cycle through the corners.
IeFileNode mesh(const std::string& name, int triangles, std::string texture = {}) {
    IeFileNode n;
    n.name = name;
    n.texture_name = std::move(texture);
    n.transform = kIdentity12;
    // The corners form a 10 by 10 square in x and z, with y at 0.
    n.positions = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    n.uvs = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    n.colours = {{1, 1, 1, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (int t = 0; t < triangles; ++t) {
        // The start alternates between 0 and 1, giving corners 0 1 2 and then 1 2 3, so no index
        // passes the four entries.
        const auto a = static_cast<std::uint32_t>(t % 2);
        // The nine face words are three position indices, then three texture coordinate indices,
        // then three colour indices. The strip error test relies on this when it breaks words 0, 3
        // and 6.
        n.faces.push_back({a, a + 1, a + 2, a, a + 1, a + 2, a, a + 1, a + 2});
    }
    return n;
}

struct Textures : IeTextureService {
    std::int32_t find_texture(const std::string& name) override {
        // Nodes name their texture "PANEL" and still get slot 16, so the lookup receives the name
        // with its extension added. Other names give -1, meaning not found.
        return name == "PANEL.TDX" ? 16 : -1;
    }
    std::uint32_t texture_record_word(std::int32_t) override { return 0; }
    bool texture_words_known() override { return true; }
};

// A root with the children "panel" (two triangles, with a grandchild "dot"
// of one triangle) and "bar" (one triangle).
IeFile tree() {
    IeFile file;
    file.root.name = "root";
    file.root.transform = kIdentity12;
    IeFileNode panel = mesh("panel", 2);
    // The dot has to be in place before the panel is added to the root, because push_back copies
    // the panel with the children it has at that moment.
    panel.children.push_back(mesh("dot", 1));
    file.root.children.push_back(panel);
    file.root.children.push_back(mesh("bar", 1));
    return file;
}

// Nodes are numbered depth first with the root at 0, so the dot comes before the bar although it
// is deeper.
constexpr std::int32_t kPanel = 1, kDot = 2, kBar = 3;

ConsoleMatrix translation(float x, float y, float z) {
    // The translation lives in elements 12 to 14, the fourth row of the matrix.
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

TEST(IeScreenDraw, TextureResolutionGivesTheFlagsAndSlotModes) {
    Textures textures;
    IeFile file = tree();
    file.root.children[1].texture_name = "PANEL";
    file.root.children[0].colours[1][3] = 0.5f;  // panel: a translucent colour
    IeScreen screen(file, 0, &textures);
    struct Case {
        const char* name;
        std::int32_t node;
        float alpha;
        std::int32_t flags_before;
        std::int32_t result;
        std::int32_t slot_mode;  // -1: untextured
    };
    // The cases cover three results: 0x204 for an untextured node that is fully opaque, 4 once the
    // node alpha or one vertex colour is below 1, and 5 for a textured one. The flags set before
    // the call decide the slot mode: 4 gives 0x120, 8 gives 0x160 and 0 gives 0x80.
    for (const Case& c : {Case{"untextured, node alpha 1", kDot, 1.0f, 0, 0x204, -1},
                          Case{"untextured, node alpha 0.999", kDot, 0.999f, 0, 4, -1},
                          Case{"untextured with a translucent colour", kPanel, 1.0f, 0, 4, -1},
                          Case{"textured under the canvas flag 4", kBar, 1.0f, 4, 5, 0x120},
                          Case{"textured under flag 8", kBar, 1.0f, 8, 5, 0x160},
                          Case{"textured, plain", kBar, 1.0f, 0, 5, 0x80}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a new state, as slot modes stored by one textured case would otherwise
        // show up in the next.
        IeDrawState state;
        state.flags = c.flags_before;
        // The screen is shared by the cases, so the alpha is written every time, even when it is
        // 1.
        screen.node(c.node).diffuse[3] = c.alpha;
        // The last argument is the address that error messages name, as the two failing calls
        // below show.
        EXPECT_EQ(resolve_ie_texture(state, screen.node(c.node), 0x3ed6e4), c.result);
        if (c.slot_mode < 0) {
            EXPECT_TRUE(state.slot_modes.empty());
        } else {
            EXPECT_EQ(state.texture_slot, 16);
            EXPECT_EQ(state.slot_modes.at(16), c.slot_mode);
        }
    }
    IeDrawState state;
    IeScreen unbound(file, 0, nullptr);  // no service: the texture is never resolved
    EXPECT_EQ(error_of([&] { resolve_ie_texture(state, unbound.node(kBar), 0x3ed6e4); }),
              "IE draw 003ed6e4: node 'bar' without a resolved texture slot (+18)");
    // An unknown translucency is reported as an error instead of being treated as opaque or
    // translucent.
    screen.node(kDot).translucency_known = false;
    EXPECT_EQ(error_of([&] { resolve_ie_texture(state, screen.node(kDot), 0x3ed3e4); }),
              "IE draw 003ed3e4: node 'dot' without a resolved +63");
}

TEST(IeScreenDraw, ANodeWithThreeElementsIsDrawnThreeTimes) {
    IeScreen screen(tree(), 0, nullptr);
    const std::array<std::array<std::uint8_t, 4>, 3> colours = {
        {{255, 255, 255, 255}, {255, 0, 0, 255}, {0, 255, 0, 128}}};
    for (int i = 0; i < 3; ++i) {
        // Starting the same node again adds another element beside the earlier ones, so the panel
        // ends up with three, at x 0, 10 and 20.
        const std::int32_t e = screen.start_node(kPanel);
        screen.element(e).offset = {10.0f * static_cast<float>(i), 0.0f, 1.0f, 1.0f};
        screen.element(e).colour = colours[static_cast<std::size_t>(i)];
    }
    // With the bar off, just the panel and its dot are left: 2 batches for each of 3 elements.
    screen.node(kBar).active = false;
    GuiDrawList list;
    IeDrawState state;
    draw_ie_node(list, state, screen, 0);
    // Panel then its dot, for each element in order.
    ASSERT_EQ(list.batches.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GuiBatch& panel = list.batches[static_cast<std::size_t>(2 * i)];
        const GuiBatch& dot = list.batches[static_cast<std::size_t>(2 * i + 1)];
        const ConsoleMatrix at = translation(10.0f * static_cast<float>(i), 0.0f, 1.0f);
        EXPECT_EQ(panel.matrix, at);
        // The dot has no element and its own transform is the identity, so it lands exactly where
        // the panel's element puts the panel.
        EXPECT_EQ(dot.matrix, at);
        EXPECT_EQ(panel.strips, (std::vector<std::int32_t>{6}));
        EXPECT_EQ(panel.flush, 0x371200u);
        EXPECT_EQ(panel.primitive, (std::array<std::uint32_t, 4>{2, 98, 0, 2}));
        // The third element has alpha 128 and its panel still gets 0x204: the choice depends on
        // the node's alpha and vertex colours, not on the element's colour.
        EXPECT_EQ(panel.flags, 0x204u);
        EXPECT_FALSE(panel.perspective);
        // The first corner's colour (white) times the element's colour, of
        // 128; the dot takes the element's colour as its node colour.
        const auto& c = colours[static_cast<std::size_t>(i)];
        for (const GuiBatch* b : {&panel, &dot}) {
            // This is slightly less than 1/255, and it shows: 255 times it is just under 1, so
            // times 128 and cut it gives 127, not 128. An alpha of 128 gives 64.25, cut to 64.
            const float unit = 0.003921568f;
            EXPECT_EQ(b->vertices[0].r, static_cast<std::int32_t>(c[0] * unit * 128.0f));
            EXPECT_EQ(b->vertices[0].a, static_cast<std::int32_t>(c[3] * unit * 128.0f));
        }
    }
    EXPECT_EQ(state.depth, 0);
    // For each element, 6 vertices for the panel's two triangles and 3 for the dot's one: 27 in
    // all.
    EXPECT_EQ(state.reserved_count, 3 * (6 + 3));
}

TEST(IeScreenDraw, ElementsActiveClearOrNothingActive) {
    // The root has elements but is no child: drawn once as a drawable node,
    // in its node colour; inactive children are skipped with their subtree.
    IeFile file = tree();
    file.root = mesh("root", 1);
    file.root.children.push_back(mesh("panel", 2));
    IeScreen screen(file, 0, nullptr);
    // This gives the root an element, yet the root is drawn from its own colour: white times 0.5
    // times 128 is 64.
    screen.start_node(0);
    screen.node(kPanel).active = false;
    screen.node(0).diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
    GuiDrawList list;
    IeDrawState state;
    draw_ie_node(list, state, screen, 0);
    ASSERT_EQ(list.batches.size(), 1u);
    EXPECT_EQ(list.batches[0].vertices[0].r, 64);
    // The 3 vertices are the root's single triangle; the panel's two triangles would have made 6.
    EXPECT_EQ(list.batches[0].strips, (std::vector<std::int32_t>{3}));
}

TEST(IeScreenDraw, ThirteenTrianglesFillAStrip) {
    struct Case {
        int triangles;
        std::vector<std::int32_t> strips;
    };
    // A strip holds 13 triangles, or 39 vertices, and a new one opens as soon as it is full.
    // Exactly 13 or 26 triangles therefore end with an empty strip, which a reader of the strip
    // list has to accept.
    for (const Case& c :
         {Case{1, {3}}, Case{13, {39, 0}}, Case{14, {39, 3}}, Case{26, {39, 39, 0}}}) {
        SCOPED_TRACE(c.triangles);
        IeFile file;
        file.root = mesh("root", c.triangles);
        IeScreen screen(file, 0, nullptr);
        GuiDrawList list;
        IeDrawState state;
        draw_ie_node(list, state, screen, 0);
        ASSERT_EQ(list.batches.size(), 1u);
        EXPECT_EQ(list.batches[0].strips, c.strips);
        EXPECT_EQ(list.batches[0].vertices.size(), static_cast<std::size_t>(3 * c.triangles));
    }
}

TEST(IeScreenDraw, TexturedStripsCarryTheSlotAndCoordinates) {
    Textures textures;
    IeFile file;
    file.root = mesh("root", 1, "PANEL");
    IeScreen screen(file, 0, &textures);
    // The offset is added before scaling about the centre 0.5. The order matters: scaling first
    // would turn u 0 into -0.5, and adding 0.25 would give -0.25 instead of 0.
    screen.node(0).uv_offset = {0.25f, 0.0f};
    screen.node(0).uv_scale = {2.0f, 1.0f};
    GuiDrawList list;
    IeDrawState state;
    // Flag 4 set before the draw reaches the batch as texture_flags 0x120, the same pairing as in
    // the slot mode cases.
    state.flags = 0x4;
    draw_ie_node(list, state, screen, 0);
    ASSERT_EQ(list.batches.size(), 1u);
    const GuiBatch& b = list.batches[0];
    EXPECT_EQ(b.flags, 5u);
    EXPECT_EQ(b.slot, 16u);
    EXPECT_EQ(b.texture_flags, 0x120u);
    EXPECT_EQ(b.primitive, (std::array<std::uint32_t, 4>{3, 64, 0, 6}));
    // u = ((0.25 + u) - 0.5) x 2 + 0.5: 0 -> 0, 1 -> 2.
    EXPECT_EQ(b.vertices[0].s, 2048.0f);
    EXPECT_EQ(b.vertices[1].s, 2050.0f);
    EXPECT_EQ(b.vertices[0].extra_word, std::bit_cast<std::uint32_t>(1.0f));
}

TEST(IeScreenDraw, StripErrorsNameTheNodeAndKeepTheEarlierBatches) {
    struct Case {
        const char* name;
        std::size_t face_word;  // set to 5 in the bar's face
        bool textured;
        std::string error;
    };
    for (const Case& c :
         {Case{"position", 0, false, "IE draw 003ed880: position index past +70 in node 'bar'"},
          Case{"colour", 6, false,
               "IE draw 003ed880: colour index past the +68 scratch in node 'bar'"},
          Case{"texture coordinate", 3, true,
               "IE draw 003ed880: uv index past the +66 scratch in node 'bar'"}}) {
        SCOPED_TRACE(c.name);
        Textures textures;
        IeFile file = tree();
        // The coordinate case binds a texture, since texture coordinates matter to a textured
        // strip; the other two cases leave the bar untextured.
        if (c.textured) file.root.children[1].texture_name = "PANEL";
        // Each list has four entries, so 5 is out of range. The edit is made in the file before
        // the screen is built from it.
        file.root.children[1].faces[0][c.face_word] = 5;
        IeScreen screen(file, 0, &textures);
        // No element is started in this test, so the nodes are switched on by hand.
        screen.node(kPanel).active = true;
        screen.node(kDot).active = true;
        screen.node(kBar).active = true;
        GuiDrawList list;
        IeDrawState state;
        EXPECT_EQ(error_of([&] { draw_ie_node(list, state, screen, 0); }), c.error);
        // The bar is the last node in the walk, so the panel and the dot are already in the list
        // when it fails, and its own partial strip is not added.
        EXPECT_EQ(list.batches.size(), 2u);  // panel and dot
        // One level is the root's and one the bar's. Nothing unwinds them, so a caller that
        // catches the error and keeps the state has to reset the depth itself.
        EXPECT_EQ(state.depth, 2);           // where the failure left it
    }
}

TEST(IeScreenDraw, AnchorsAndBandsTagTheBatches) {
    IeScreen screen(tree(), 0, nullptr);
    screen.set_node_active(0, true, true);
    GuiDrawList list;
    IeDrawState state;
    // With the root as anchor node, each direct child starts a new anchor number that its subtree
    // shares: panel and dot get 1, the bar gets 2.
    state.anchor_node = 0;
    // The band applies to the named node and what lies below it, so the dot takes it over and the
    // bar keeps 0.
    state.band_node = kPanel;
    state.band = {-20.0f, 30.0f};
    draw_ie_node(list, state, screen, 0);
    ASSERT_EQ(list.batches.size(), 3u);  // panel, dot, bar
    EXPECT_EQ(list.batches[0].anchor, 1u);
    EXPECT_EQ(list.batches[1].anchor, 1u);
    EXPECT_EQ(list.batches[2].anchor, 2u);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_EQ(list.batches[i].band_low, -20.0f);
        EXPECT_EQ(list.batches[i].band_high, 30.0f);
    }
    EXPECT_EQ(list.batches[2].band_low, 0.0f);
    // The running anchor number is put back to 0 after the walk, while the band setting stays for
    // the next draw.
    EXPECT_EQ(state.anchor, 0);
    EXPECT_EQ(state.band_node, kPanel);
}

// A screen whose "label" node has a text box at (5, 7) and a child it
// draws nothing for.
struct TextScreen {
    // The screen must be declared before the element: members are initialised in declaration
    // order, and the element's value comes from calling start_node on the screen.
    IeScreen screen;
    std::int32_t element;
    static IeFile file() {
        IeFile f;
        f.root.name = "root";
        f.root.transform = kIdentity12;
        IeFileNode label = mesh("label", 1);
        IeFileText text;
        text.count = 2;
        // Two opposite corners in x and z: the box runs from 5 to 45 across and from 7 down to
        // -13, so it is 40 wide and 20 high.
        text.points = {{5.0f, 0.0f, 7.0f}, {45.0f, 0.0f, -13.0f}};
        label.texts.push_back(text);
        f.root.children.push_back(label);
        return f;
    }
    TextScreen() : screen(file(), 12, nullptr), element(screen.start_node(1)) {
        screen.text_colour = {0.25f, 0.5f, 0.75f, 1.0f};
    }
};

TEST(IeScreenDraw, TextObjectsFollowTheirElement) {
    struct Case {
        const char* name;
        float z;
        bool follows;
        std::int32_t x, y;
        std::array<float, 4> colour;
    };
    // The box corner (5, 7) plus the element offset (100, -200) gives (105, -193); the corner's z
    // is what ends up as the text's y. At depth 0 the object is moved to (1000, 1000), and the
    // screen colour is not copied even though the element follows it.
    for (const Case& c : {Case{"in front", 1.0f, true, 105, -193, {0.25f, 0.5f, 0.75f, 1.0f}},
                          Case{"own colour", 1.0f, false, 105, -193, {0, 0, 0, 0}},
                          Case{"at depth 0: parked", 0.0f, true, 1000, 1000, {0, 0, 0, 0}}}) {
        SCOPED_TRACE(c.name);
        TextScreen t;
        IeElement& e = t.screen.element(t.element);
        e.offset = {100.0f, -200.0f, c.z, 1.0f};
        e.follows_screen_colour = c.follows;
        const std::int32_t object = e.text_object;
        // Cleared so that a colour copied from the screen can be told from one left alone.
        t.screen.text_object(object).colour = {};
        GuiDrawList list;
        IeDrawState state;
        // An arbitrary value that has to turn up in the object's anchor_word in all three cases,
        // the parked one included.
        state.anchor = 7;
        draw_ie_node(list, state, t.screen, 0);
        const IeTextObject& o = t.screen.text_object(object);
        EXPECT_EQ(o.x, c.x);
        EXPECT_EQ(o.y, c.y);
        EXPECT_EQ(o.colour, c.colour);
        EXPECT_EQ(o.anchor_word, 7u);
    }
    TextScreen nan;
    // An infinite offset is refused with an error instead of yielding a meaningless text position.
    nan.screen.element(nan.element).offset = {std::numeric_limits<float>::infinity(), 0, 1, 1};
    GuiDrawList list;
    IeDrawState state;
    EXPECT_EQ(error_of([&] { draw_ie_node(list, state, nan.screen, 0); }),
              "IE draw 003e81c4: exponent-255 operand (the ZH has no Inf / NaN)");
    // The label's own mesh is appended before its text is placed, so that batch remains after the
    // failure.
    EXPECT_EQ(list.batches.size(), 1u);
}

TEST(IeScreenDraw, BoundsFitScalesTheItemIntoTheNodeBox) {
    TextScreen t;
    IeElement& e = t.screen.element(t.element);
    e.offset = {100.0f, 0.0f, 2.0f, 1.0f};
    // The id is handed unchanged to both hooks, which check that they receive 9.
    e.bounds_id = 9;
    GuiDrawList list;
    IeDrawState state;
    std::vector<ConsoleMatrix> drawn;
    // Item bounds x -1..3, y 0..2, z 1..1: centre (1, 1, 1), extent 4 x 2.
    state.element_bounds = [](std::uint32_t id) {
        EXPECT_EQ(id, 9u);
        return std::pair<ConsoleVector, ConsoleVector>{{-1, 0, 1, 1}, {3, 2, 1, 1}};
    };
    state.element_draw = [&](GuiDrawList&, IeDrawState& s, std::uint32_t id) {
        EXPECT_EQ(id, 9u);
        // The matrix is copied while the hook runs, because the level it sits on is popped once
        // the item is drawn.
        drawn.push_back(s.top_matrix());
    };
    draw_ie_node(list, state, t.screen, 0);
    ASSERT_EQ(drawn.size(), 1u);
    // Box x 5..45, y 7..-13 (40 x 20): s = min(40 / 4, 20 / 2) = 10; box
    // centre (25, -3, 0).
    const ConsoleMatrix expected = {10,      0,      0, 0, 0, 10, 0, 0, 0, 0, -10, 0, 25 + 100 - 10,
                                    -3 - 10, 2 + 10, 1};
    EXPECT_EQ(drawn[0], expected);
    EXPECT_EQ(state.depth, 0);

    struct Case {
        const char* name;
        ConsoleVector lo, hi;
        std::string error;  // empty: skipped quietly
    };
    // A zero extent in x would divide by zero and a NaN is refused, so both raise errors. Bounds
    // whose low x lies above the high x, 3 against -1, count as nothing to draw: no error, and the
    // draw hook is not called.
    for (const Case& c : {Case{"flat in x",
                               {1, 0, 0, 0},
                               {1, 2, 0, 0},
                               "IE draw 003e8398: a zero bounds extent (the ZH's div.s by zero)"},
                          Case{"inverted", {3, 0, 0, 0}, {-1, 2, 0, 0}, ""},
                          Case{"a NaN",
                               {0, std::nanf(""), 0, 0},
                               {1, 2, 0, 0},
                               "IE draw 003e8264: exponent-255 bounds operand (the ZH has no Inf / "
                               "NaN)"}}) {
        SCOPED_TRACE(c.name);
        state.element_bounds = [&](std::uint32_t) {
            return std::pair<ConsoleVector, ConsoleVector>{c.lo, c.hi};
        };
        drawn.clear();
        EXPECT_EQ(error_of([&] { draw_ie_node(list, state, t.screen, 0); }), c.error);
        EXPECT_TRUE(drawn.empty());
        // A case that raised an error left the depth raised; without this reset the next draw
        // would start from a deeper level.
        state.depth = 0;
    }
    // With neither hook set, the missing bounds hook is reported first. Once that one is supplied,
    // the missing draw hook is reported, so bounds are needed before drawing.
    IeDrawState hookless;
    EXPECT_EQ(error_of([&] { draw_ie_node(list, hookless, t.screen, 0); }),
              "IE draw 003e8254: element data +78 (its vtable +88 bounds)");
    hookless.depth = 0;
    hookless.element_bounds = [](std::uint32_t) {
        return std::pair<ConsoleVector, ConsoleVector>{{0, 0, 0, 0}, {1, 1, 1, 1}};
    };
    EXPECT_EQ(error_of([&] { draw_ie_node(list, hookless, t.screen, 0); }),
              "IE draw 003e8784: element data +78 (its vtable +58 draw)");
}

TEST(IeScreenDraw, SingleElements) {
    IeScreen screen(tree(), 0, nullptr);
    const std::int32_t e = screen.start_node(kBar);
    GuiDrawList list;
    IeDrawState state;
    EXPECT_EQ(draw_ie_element(list, state, screen, kBar, e, 0), 1);
    EXPECT_EQ(list.batches.size(), 1u);
    // A nonzero last argument is refused for an element that is shown.
    EXPECT_EQ(error_of([&] { draw_ie_element(list, state, screen, kBar, e, 1); }),
              "IE draw 003ecd60: a2 != 0 (node matrix pushed) is not reached by 00417340");
    screen.element(e).shown = false;
    // The hidden check comes before the one on the last argument, so the same call now returns 1
    // and adds no batch.
    EXPECT_EQ(draw_ie_element(list, state, screen, kBar, e, 1), 1);  // hidden: nothing asked
    EXPECT_EQ(list.batches.size(), 1u);
    // An index that matches no element raises an error; it is not handled like a hidden one.
    EXPECT_EQ(error_of([&] { draw_ie_element(list, state, screen, kBar, 99, 0); }),
              "IE screen element: null element");
}

TEST(IeScreenDraw, NodeMatricesClipAndRotation) {
    IeScreen screen(tree(), 0, nullptr);
    IeNode& bar = screen.node(kBar);
    // Row 3 of a node matrix holds its translation.
    bar.matrix[3] = {5.0f, 6.0f, 7.0f, 1.0f};
    IeDrawState state;
    state.top_matrix() = translation(1, 2, 3);
    apply_ie_node_matrix(state, bar);
    // The node matrix is combined with the current one: 1 + 5, 2 + 6 and 3 + 7.
    EXPECT_EQ(state.top_matrix(), translation(6, 8, 10));

    // The clip flag starts from the clip matrix, and with has_clip keeps it.
    bar.absolute = true;
    state.clip_matrix = translation(100, 0, 0);
    state.screen_space = 1;
    apply_ie_node_matrix(state, bar);
    // The previous top, (6, 8, 10), plays no part in this result: 100 + 5 across, and just the
    // node's own 6 and 7 for the rest.
    EXPECT_EQ(state.top_matrix(), translation(105, 6, 7));
    EXPECT_EQ(state.screen_space, 0);
    EXPECT_EQ(state.clip_used, 1);
    state.has_clip = 1;
    apply_ie_node_matrix(state, bar);
    // With has_clip set, the clip matrix is used as it stands and the node's own translation is
    // left out.
    EXPECT_EQ(state.top_matrix(), translation(100, 0, 0));

    // A quarter turn about z takes x to y.
    const ConsoleMatrix r = ie_rotation_matrix({0.0f, 0.0f, 1.5707964f});
    // The angle is a float close to a quarter turn, so its cosine is not exactly 0; hence the
    // tolerance. Elements 10 and 15 are not touched by a turn about z and must be exactly 1.
    EXPECT_NEAR(r[0], 0.0f, 1e-6f);
    EXPECT_NEAR(r[1], 1.0f, 1e-6f);
    EXPECT_NEAR(r[4], -1.0f, 1e-6f);
    EXPECT_NEAR(r[5], 0.0f, 1e-6f);
    EXPECT_EQ(r[10], 1.0f);
    EXPECT_EQ(r[15], 1.0f);
}

#ifdef TOVIK_HAVE_IE_DRAW_MODEL
float f(std::uint32_t word) {
    return std::bit_cast<float>(word);
}

// Keys of the model's flattened (time x y z) words.
std::vector<IeVertexKey> keys_of(const std::vector<std::uint32_t>& words) {
    std::vector<IeVertexKey> keys;
    // Four words make one key; an incomplete group at the end would be dropped.
    for (std::size_t i = 0; i + 3 < words.size(); i += 4)
        keys.push_back({f(words[i]), f(words[i + 1]), f(words[i + 2]), f(words[i + 3])});
    return keys;
}

// N is the number of positions and must be given by the caller, while P is deduced from the array.
// P has to be 3 times N, as the loop reads words up to 3N - 1.
template <std::size_t N, std::size_t P>
IeFileNode model_node(const char* name, const std::array<std::uint32_t, 12>& matrix,
                      const std::array<std::uint32_t, P>& positions,
                      const std::vector<std::vector<std::uint32_t>>& tracks) {
    IeFileNode n;
    n.name = name;
    for (std::size_t k = 0; k < 12; ++k) n.transform[k] = f(matrix[k]);
    for (std::size_t k = 0; k < N; ++k)
        n.positions.push_back(
            {f(positions[3 * k]), f(positions[3 * k + 1]), f(positions[3 * k + 2])});
    n.colours.assign(N, {1, 1, 1, 1});  // replaced by the model's bytes
    IeFileTrack track;
    // Each word list becomes the key track of one vertex, in order, and all of them go into a
    // single track.
    for (const auto& words : tracks) track.vertex_tracks.push_back(keys_of(words));
    n.tracks.push_back(track);
    return n;
}

template <std::size_t W>
void set_colours(IeNode& node, const std::array<std::uint32_t, W>& bytes) {
    // The node's colour count sets the loop, so the array needs four bytes for each: 16 for the
    // four of n and 12 for the three of g. The index into the array is not checked.
    for (std::size_t k = 0; k < node.colours.size(); ++k)
        for (std::size_t ch = 0; ch < 4; ++ch)
            node.colours[k][ch] = static_cast<std::uint8_t>(bytes[4 * k + ch]);
}
#endif

TEST(IeScreenDraw, MatricesAndVertexTracksMatchTheModel) {
#ifndef TOVIK_HAVE_IE_DRAW_MODEL
    GTEST_SKIP() << "python3 with numpy was not found when the tests were configured";
#else
    // Guards against a model table that is empty or cut short, with which the loop below would
    // pass without testing much.
    ASSERT_GE(test::kIeDrawModelCases.size(), 200u);
    int index = 0;
    for (const test::IeDrawModelCase& c : test::kIeDrawModelCases) {
        SCOPED_TRACE(index++);
        IeFile file;
        file.root.name = "root";
        file.root.transform = kIdentity12;
        IeFileNode n = model_node<4>("n", c.n_matrix, c.n_positions, c.n_tracks);
        n.faces = {{0, 1, 2, 0, 1, 2, 0, 1, 2}, {1, 3, 2, 1, 3, 2, 1, 3, 2}};
        IeFileNode g = model_node<3>("g", c.g_matrix, c.g_positions, c.g_tracks);
        g.faces = {{0, 1, 2, 0, 1, 2, 0, 1, 2}};
        // Children are copied in, so g goes into n before n goes into the root. The walk order
        // then makes n node 1 and g node 2.
        n.children.push_back(g);
        file.root.children.push_back(n);
        IeScreen screen(file, 0, nullptr);
        // The bytes are written to the built screen because the file holds colours as floats, and
        // a round trip through those could change a value.
        set_colours(screen.node(1), c.n_colours);
        set_colours(screen.node(2), c.g_colours);
        screen.node(1).offset_order = static_cast<std::uint8_t>(c.offset_order);
        const std::int32_t e = screen.start_node(1);
        IeElement& element = screen.element(e);
        for (std::size_t k = 0; k < 4; ++k) {
            element.offset[k] = f(c.offset[k]);
            element.colour[k] = static_cast<std::uint8_t>(c.colour[k]);
            for (std::size_t j = 0; j < 4; ++j)
                element.matrix[k][j] = f(c.element_matrix[4 * k + j]);
        }
        // The playhead is set by hand after the element is started, so the vertex tracks are
        // sampled at the model's exact time.
        element.playhead.time = f(c.time);

        GuiDrawList list;
        IeDrawState state;
        draw_ie_node(list, state, screen, 0);
        ASSERT_EQ(list.batches.size(), 2u);
        // The words are gathered in the model's order: both matrices, then all positions, then all
        // colours, n before g each time. That is 32 + 18 + 9 + 24 + 12 = 95 words.
        std::vector<std::uint32_t> got;
        for (const GuiBatch& b : list.batches)
            for (float v : b.matrix) got.push_back(std::bit_cast<std::uint32_t>(v));
        for (const GuiBatch& b : list.batches)
            for (const GuiVertex& v : b.vertices)
                for (float x : {v.x, v.y, v.z}) got.push_back(std::bit_cast<std::uint32_t>(x));
        for (const GuiBatch& b : list.batches)
            for (const GuiVertex& v : b.vertices)
                for (std::int32_t x : {v.r, v.g, v.b, v.a})
                    got.push_back(static_cast<std::uint32_t>(x));
        // Floats are compared as bit patterns, so a difference in the last bit or between 0 and -0
        // fails, and the first case that differs ends the test.
        ASSERT_EQ(got, c.expected);
    }
#endif
}

}  // namespace ie_screen_draw_test
}  // namespace tovik
