/*
 * Checks the colour patch path from file bytes to vertices: parse_colour_patches turns a table of
 * lists into spans bound to strip vertices, toggle_colour_patch adds or subtracts the deltas on a
 * byte array of colours, and copy_changed_colours carries the touched vertices into float vertex
 * arrays. The vertex list that the toggle appends to is the input of the copy step. The earlier
 * tests use small hand-built data whose offsets can be added up by hand; the last one runs the
 * whole path on a model from write_wxm. Error cases compare the full message, so rewording a
 * message breaks them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binary_writer.h"
#include "error_text.h"
#include "wxm_fixture.h"
#include "wxm_model.h"

namespace tovik {
namespace {

using test::error_of;
using Bytes = std::vector<std::uint8_t>;

// A patch table at offset 16 followed by its lists, written word by word.
struct PatchFile {
    Bytes bytes = Bytes(16, 0);
    void word(std::uint32_t v) { append_u32(bytes, v); }
};

// Two strips share the colour array at 1000 (a copied strip); a third lies at 2000.
const std::vector<WxmColourStrip> kStrips = {{1000, 10, 0}, {2000, 5, 10}, {1000, 10, 15}};

// Table of `lists.size()` entries (keys 100, 101, ...), each list of items
// {target, deltas} closed by a zero target.
PatchFile patch_file(
    const std::vector<std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>>& lists) {
    PatchFile f;
    const std::uint64_t table = f.bytes.size();
    for (std::size_t e = 0; e < lists.size(); ++e) {
        f.word(std::uint32_t(100 + e));
        // Placeholder for the list offset, which is known once the lists before it have been
        // written.
        f.word(0);
    }
    for (std::size_t e = 0; e < lists.size(); ++e) {
        // An entry is 8 bytes, key then list offset, so entry 0 has its offset word at 20. In a
        // one-entry file the list itself starts at 24.
        put_u32_at(f.bytes, table + 8 * e + 4, std::uint32_t(f.bytes.size()));
        for (const auto& [target, deltas] : lists[e]) {
            f.word(target);
            f.word(std::uint32_t(deltas.size()));
            for (std::uint32_t d : deltas) f.word(d);
        }
        f.word(0);
    }
    return f;
}

// A target is a byte offset into a strip's colour array at 3 bytes per vertex. Offset 1006 is
// vertex 2 of the array at 1000, which strips 0 and 2 share, so it yields one span at 0 + 2 and
// another at 15 + 2 = 17.
TEST(WxmColourPatches, ParseBindsTargetsToEveryStripHoldingThem) {
    const PatchFile f = patch_file({
        {},                                                   // empty list
        {{1000 + 3 * 2, {0x010203, 0x040506}}, {2000, {7}}},  // shared array, then strip 1
        {{1000 + 3 * 8, {1, 2}}},                             // last two vertices
    });
    const auto patches = parse_colour_patches(f.bytes, 3, 16, kStrips);
    ASSERT_EQ(patches.size(), 3u);
    EXPECT_EQ(patches[0], (WxmColourPatch{100, {}}));
    EXPECT_EQ(patches[1].key, 101u);
    EXPECT_EQ(patches[1].spans, (std::vector<WxmColourPatchSpan>{{1006, 2, {0x010203, 0x040506}},
                                                                 {1006, 17, {0x010203, 0x040506}},
                                                                 {2000, 10, {7}}}));
    EXPECT_EQ(patches[2].spans.size(), 2u);
    // Offset 1024 is vertex 8 of ten, so two deltas just fit; in the strip that starts at vertex
    // 15 the span begins at 23.
    EXPECT_EQ(patches[2].spans[1].first_vertex, 23u);
    // With a count of zero the table offset is not examined: 3 is not a multiple of 4, yet the
    // result is simply empty.
    EXPECT_TRUE(parse_colour_patches(f.bytes, 0, 3, kStrips).empty());
}

TEST(WxmColourPatches, ParseErrors) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> list;
        std::string error;
    };
    // The array at 2000 holds five vertices, so it ends at 2015. A target there is accepted with
    // no deltas and refused with one. Three deltas from 1024 would need vertex 10 of a ten-vertex
    // array.
    const std::vector<Case> cases = {
        {"deltas run past the last vertex",
         {{1000 + 3 * 8, {1, 2, 3}}},
         "WXMS color patch target is outside decoded RGB attributes"},
        {"not a whole vertex",
         {{1001, {1}}},
         "WXMS color patch target is outside decoded RGB attributes"},
        {"before every array",
         {{999, {1}}},
         "WXMS color patch target is outside decoded RGB attributes"},
        {"past every array",
         {{2015, {1}}},
         "WXMS color patch target is outside decoded RGB attributes"},
        {"zero deltas just past an array", {{2015, {}}}, ""},
    };
    for (const Case& c : cases) {
        const PatchFile f = patch_file({c.list});
        EXPECT_EQ(error_of([&] { parse_colour_patches(f.bytes, 1, 16, kStrips); }), c.error)
            << c.name;
    }

    // Layout of this 40-byte file: key at 16, list offset at 20, target at 24, delta count at 28,
    // the delta at 32 and the closing zero at 36. The edits below rely on these positions.
    const PatchFile f = patch_file({{{1000, {1}}}});
    // The table would also run past the input here, but the count is refused first, with the
    // table's own message.
    EXPECT_EQ(error_of([&] { parse_colour_patches(f.bytes, 65537, 16, kStrips); }),
              "Invalid WXMS color patch table");
    EXPECT_EQ(error_of([&] { parse_colour_patches(f.bytes, 1, 18, kStrips); }),
              "Invalid WXMS color patch table");
    EXPECT_EQ(error_of([&] { parse_colour_patches(f.bytes, 100, 16, kStrips); }),
              "Binary field outside input");
    Bytes unaligned = f.bytes;
    put_u32_at(unaligned, 20, 26);
    EXPECT_EQ(error_of([&] { parse_colour_patches(unaligned, 1, 16, kStrips); }),
              "Unaligned WXMS color patch list");
    Bytes unterminated = f.bytes;
    // Dropping the last word removes the closing zero, so the reader looks for another target
    // beyond the input.
    unterminated.resize(unterminated.size() - 4);
    EXPECT_EQ(error_of([&] { parse_colour_patches(unterminated, 1, 16, kStrips); }),
              "Binary field outside input");
    Bytes huge = f.bytes;
    // One over a million deltas hits the limit before the missing bytes are noticed; a count of
    // 1000 further down reports the missing bytes instead.
    put_u32_at(huge, 28, 1000001);
    EXPECT_EQ(error_of([&] { parse_colour_patches(huge, 1, 16, kStrips); }),
              "WXMS color patch payload exceeds supported limits");
    Bytes past_end = f.bytes;
    put_u32_at(past_end, 28, 1000);
    EXPECT_EQ(error_of([&] { parse_colour_patches(past_end, 1, 16, kStrips); }),
              "Binary field outside input");

    // The delta limit counts the words of every list of the model together.
    PatchFile big;
    big.word(1);
    big.word(0);
    big.word(2);
    big.word(0);
    const WxmColourStrip wide{0, 253, 0};
    for (int e = 0; e < 2; ++e) {
        put_u32_at(big.bytes, 16 + 8 * e + 4, std::uint32_t(big.bytes.size()));
        // The first list has 2000 items of 250 deltas, 500,000 in total. The second has one item
        // more, which brings the sum to 1,000,250.
        for (int item = 0; item < 1000000 / 250 / 2 + (e == 1); ++item) {
            // The target has to be non-zero, since a zero word would end the list. Deltas from
            // vertex 1 reach vertex 250, inside the 253 of the strip.
            big.word(3);  // vertex 1 of the wide strip
            big.word(250);
            big.bytes.resize(big.bytes.size() + 1000, 0);
        }
        big.word(0);
    }
    EXPECT_EQ(error_of([&] {
                  parse_colour_patches(big.bytes, 2, 16, {&wide, 1});
              }),
              "WXMS color patch payload exceeds supported limits");
    // The first list alone stays under the limit, and with a single strip each item gives one
    // span.
    EXPECT_EQ(parse_colour_patches(big.bytes, 1, 16, {&wide, 1})[0].spans.size(), 2000u);
}

TEST(WxmColourPatches, ToggleAppliesAndRevertsExactly) {
    // The lowest byte of a delta goes to red, the next to green and the third to blue, each added
    // modulo 256. Blue of vertex 1 is 30 + 255 = 285, stored as 29.
    WxmColourPatch patch{5, {{0, 1, {0x00FF0180, 0x00000000, 0x00808080}}, {0, 0, {0x00010101}}}};
    Bytes colours = {250, 0, 255, 10, 20, 30, 0, 0, 0, 200, 100, 128, 9, 9, 9};
    const Bytes original = colours;
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> changed;

    EXPECT_TRUE(toggle_colour_patch(mask, patch, 35, true, colours, &changed));
    EXPECT_EQ(mask, 1u << 3);  // bit 35 modulo 32
    // Vertex 1 gets (0x80, 0x01, 0xFF) wrapping past 255; vertex 0 gets 1 each.
    EXPECT_EQ(colours, (Bytes{251, 1, 0, 138, 21, 29, 0, 0, 0, 72, 228, 0, 9, 9, 9}));
    // Vertices are listed in span order, not sorted, and vertex 2 is included although its delta
    // is zero.
    EXPECT_EQ(changed, (std::vector<std::uint32_t>{1, 2, 3, 0}));

    // Index 3 is the same bit as 35 and is already set, so the call returns false, leaves the
    // colours alone and appends nothing.
    EXPECT_FALSE(toggle_colour_patch(mask, patch, 3, true, colours, &changed));
    EXPECT_EQ(changed.size(), 4u);

    // Turning the patch off subtracts modulo 256, which undoes the wrapped sums exactly: 29 - 255
    // gives 30 again.
    EXPECT_TRUE(toggle_colour_patch(mask, patch, 3, false, colours, nullptr));
    EXPECT_EQ(colours, original);
    EXPECT_EQ(mask, 0u);
    EXPECT_FALSE(toggle_colour_patch(mask, patch, 3, false, colours, nullptr));
}

TEST(WxmColourPatches, ToggleFailureLeavesBitAndEarlierSpans) {
    // The caller abandons the level on this error, so nothing is rolled back.
    WxmColourPatch patch{5, {{0, 0, {0x00010101}}, {0, 4, {1, 1}}}};
    Bytes colours(15, 10);
    std::uint32_t mask = 0;
    EXPECT_EQ(error_of([&] { toggle_colour_patch(mask, patch, 0, true, colours); }),
              "003767e0: colour patch span outside the vertex colours");
    EXPECT_EQ(mask, 1u);
    EXPECT_EQ(colours[0], 11);
    // The second span covers vertices 4 and 5 of five. Vertex 4 exists but keeps its value,
    // because a span is checked as a whole before its first write.
    EXPECT_EQ(colours[12], 10);

    WxmColourPatch past{5, {{0, 6, {}}}};
    // The failed call left bit 0 set. Without this reset the next call would find the patch
    // already on and return false instead of reaching the span check.
    mask = 0;
    EXPECT_EQ(error_of([&] { toggle_colour_patch(mask, past, 0, true, colours); }),
              "003767e0: colour patch span outside the vertex colours");
}

TEST(WxmColourPatches, CopyChangedColours) {
    const Bytes colours = {0, 0, 0, 128, 64, 32, 0, 0, 0, 0, 0, 0, 255, 1, 2};
    std::vector<WxmVertex> local_a(3), local_b(2);
    local_a[1].alpha = 0.5f;
    local_a[1].u = 7;
    const std::vector<WxmVertexCopySpan> copies = {{0, local_a.data(), 3}, {3, local_b.data(), 2}};

    // The result counts list entries, so the repeated 1 counts twice. Scene vertex 4 falls in the
    // second copy, which starts at 3, and lands in local_b[1].
    EXPECT_EQ(copy_changed_colours(std::vector<std::uint32_t>{1, 1, 4}, colours, copies), 3u);
    EXPECT_EQ(local_a[1].red, 1.0f);
    EXPECT_EQ(local_a[1].green, 0.5f);
    EXPECT_EQ(local_a[1].blue, 0.25f);
    EXPECT_EQ(local_a[1].alpha, 0.5f);
    EXPECT_EQ(local_a[1].u, 7.0f);
    EXPECT_EQ(local_b[1].red, 255.0f / 128.0f);
    EXPECT_EQ(local_b[0].red, 0.0f);
    EXPECT_EQ(copy_changed_colours({}, colours, copies), 0u);

    struct Case {
        std::vector<std::uint32_t> changed;
        std::vector<WxmVertexCopySpan> copies;
        std::string error;
    };
    std::vector<WxmVertex> spare(8);
    // Five vertices are in play. The list may repeat a vertex but not descend, so the span-ordered
    // output of a toggle may need sorting first. An empty copy may start at 5, the end, but not at
    // 6.
    const std::vector<Case> cases = {
        {{2, 1}, copies, "003767e0: invalid changed colour vertex list"},
        {{5}, copies, "003767e0: invalid changed colour vertex list"},
        {{1},
         {{0, spare.data(), 3}, {4, spare.data(), 2}},
         "003767e0: local colour copy outside the scene"},
        {{1}, {{6, spare.data(), 0}}, "003767e0: local colour copy outside the scene"},
        {{1}, {{5, spare.data(), 0}}, ""},
    };
    for (const Case& c : cases) {
        std::vector<WxmVertex> before = spare;
        EXPECT_EQ(error_of([&] { copy_changed_colours(c.changed, colours, c.copies); }), c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(spare, before);  // checked before anything is copied
        }
    }
}

TEST(WxmColourPatches, ModelPatchRoundTripOverItsColours) {
    // A model whose patch names vertex 1 of its first batch; toggling it on the
    // model's own colour bytes and copying into the vertices matches the deltas.
    test::WxmModelDesc desc;
    test::WxmMeshDesc mesh;
    test::WxmStripDesc strip;
    strip.halves = {test::zigzag_batch(4), test::zigzag_batch(3, 1024)};
    strip.halves[0].colours = {{1, 2, 3}, {250, 128, 0}, {7, 7, 7}, {8, 8, 8}};
    mesh.strips.push_back(strip);
    desc.meshes.push_back(mesh);
    desc.patches.push_back({77, {{0, 1, std::nullopt, {0x00FF1010, 0x00010101}}}});
    const test::WxmFile file = test::write_wxm(desc);
    WxmModel model = parse_wxm_model(file.bytes);
    ASSERT_EQ(model.colour_patches.size(), 1u);
    const WxmColourPatch& patch = model.colour_patches[0];
    EXPECT_EQ(patch.key, 77u);
    ASSERT_EQ(patch.spans.size(), 1u);
    EXPECT_EQ(patch.spans[0].first_vertex, 1u);
    EXPECT_EQ(patch.spans[0].target, file.layout.batches[0].colour + 3);

    Bytes colours;
    // Vertex colours are bytes divided by 128, which a float holds exactly, so multiplying by 128
    // gives back the original byte without rounding.
    for (const WxmVertex& v : model.vertices)
        for (float c : {v.red, v.green, v.blue}) colours.push_back(std::uint8_t(c * 128.0f));
    std::uint32_t mask = 0;
    std::vector<std::uint32_t> changed;
    // The one span yields 1 and 2, already ascending, so the list can go to the copy unsorted.
    ASSERT_TRUE(toggle_colour_patch(mask, patch, 0, true, colours, &changed));
    const WxmVertexCopySpan all{0, model.vertices.data(), model.vertices.size()};
    EXPECT_EQ(copy_changed_colours(changed, colours, {&all, 1}), 2u);
    EXPECT_EQ(model.vertices[1].red, 10.0f / 128.0f);  // 250 + 16 wraps to 10
    EXPECT_EQ(model.vertices[1].green, 144.0f / 128.0f);
    EXPECT_EQ(model.vertices[1].blue, 255.0f / 128.0f);
    EXPECT_EQ(model.vertices[2].red, 8.0f / 128.0f);
}

}  // namespace
}  // namespace tovik
