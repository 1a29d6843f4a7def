/*
 * Checks one frame of decal drawing, from decals added to the lists, through runs gathered per
 * object, to the triangle lists and model matrices handed to a draw callback. The callback records
 * what it receives in a Drawn, and its return value feeds the triangle counts that
 * draw_decal_frame returns, totals and logs. A single context is then reused for an empty frame, a
 * disabled one and one without a callback.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "decal_draw_frame.h"

namespace decal_draw_frame_test {
namespace {

using namespace tovik;

struct Drawn {
    std::vector<std::size_t> vertices;
    std::vector<std::array<float, 16>> models;
    std::vector<PieceVertex> first;
};

// The context points at lists and host, and its callback holds drawn by reference, so all three
// must outlive it. The callback reads batches[0] and so needs at least one batch; 18 vertices
// return 6 triangles.
DecalDrawContext context(DecalLists& lists, const DecalObjectHost& host, Drawn& drawn) {
    DecalDrawContext c;
    c.decals_enabled = true;
    c.decals = &lists;
    c.objects = &host;
    c.draw = [&drawn](const std::vector<ShatterPieceBatch>& batches, const std::array<float, 16>& model) {
        drawn.vertices.push_back(batches[0].pieces.size());
        drawn.models.push_back(model);
        if (drawn.first.empty()) drawn.first = batches[0].pieces;
        return std::uint64_t(batches[0].pieces.size() / 3);
    };
    return c;
}

ConsoleMatrix at(float x) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    return m;
}

TEST(DecalDrawFrame, RunsBecomeTriangleListsUnderTheirObject) {
    DecalObjectHost host;
    // An object's transform is its number as an x offset, so object 0 gets the identity and object
    // 7 gets at(7), which tells the two runs apart by matrix.
    host.transform = [](std::uint64_t o) { return DecalObjectTransform{at(float(o)), true}; };
    host.state = [](std::uint64_t) { return std::array<std::uint8_t, 3>{1, 1, 0}; };
    DecalLists lists;
    init_decal_lists(lists, 10, 4);
    for (int i = 0; i < 3; ++i) add_decal(lists, at(0), 5, 0x04, 0, 1.0f, host);
    add_decal(lists, at(9), 6, 0x04, 7, 1.0f, host);
    // Ages only the second decal; its quad starts at vertex 6 of the first run, where the alpha is
    // expected to have dropped to 0.5.
    lists.marks.decals[1].age = 1.0f;
    Drawn drawn;
    DecalDrawContext c = context(lists, host, drawn);
    c.frame = 12;
    c.report_frames = {12};
    std::ostringstream log;
    EXPECT_EQ(draw_decal_frame(c, log), 8u);
    EXPECT_EQ(log.str(), "Decal draw frame 12: 4 decals, 2 runs, 8 triangles\n");
    EXPECT_EQ(c.triangle_total, 8u);
    // Each quad takes 6 vertices: the three decals on object 0 make 18, the one on object 7 makes
    // 6, giving 6 + 2 = 8 triangles.
    EXPECT_EQ(drawn.vertices, (std::vector<std::size_t>{18, 6}));
    EXPECT_EQ(drawn.models[0], kConsoleIdentity);
    EXPECT_EQ(drawn.models[1], at(7));
    // Triangles (0, 1, 2) and (1, 2, 3) of each quad, colours on a 1.0 scale.
    EXPECT_EQ(drawn.first[3].position, drawn.first[1].position);
    EXPECT_EQ(drawn.first[5].position[0], 1.0f);
    EXPECT_EQ(drawn.first[5].position[2], 1.0f);
    EXPECT_EQ(drawn.first[0].colour, (std::array<float, 4>{1, 1, 1, 1}));
    EXPECT_EQ(drawn.first[6].colour[3], 0.5f);
    EXPECT_EQ(drawn.first[0].u, 2048.0f);
    EXPECT_EQ(drawn.first[0].v, 2049.0f);

    // A frame without runs draws nothing and still reports; other frames
    // print nothing.
    kill_all_decals(lists);
    std::ostringstream quiet;
    c.frame = 13;
    EXPECT_EQ(draw_decal_frame(c, quiet), 0u);
    EXPECT_EQ(quiet.str(), "");
    c.report_frames.insert(13);
    EXPECT_EQ(draw_decal_frame(c, quiet), 0u);
    EXPECT_EQ(quiet.str(), "Decal draw frame 13: 4 decals, 0 runs, 0 triangles\n");
    EXPECT_EQ(c.triangle_total, 8u);
    // Disabled, or no renderer: nothing at all.
    c.decals_enabled = false;
    EXPECT_EQ(draw_decal_frame(c, quiet), 0u);
    c.decals_enabled = true;
    c.draw = nullptr;
    std::ostringstream none;
    EXPECT_EQ(draw_decal_frame(c, none), 0u);
    EXPECT_EQ(none.str(), "");
}

}  // namespace
}  // namespace decal_draw_frame_test
