// The NI event models of the frame draw: filing from the world's draw
// records, placements, the vertex rewrites by the asset matrix (once while
// it stays, every frame without one), the capture report and the bounds of
// what the entries name.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "nie_model_draw.h"

namespace nie_model_draw_test {
namespace {

using tovik::Mesh;
using tovik::NiModelDraw;
using tovik::ZhMatrix;
using namespace tovik::play;

// Points are row vectors here: rows 0 to 2 are the basis and row 3 holds the translation, so a
// point p comes out as p + (x, y, z).
ZhMatrix moved_by(float x, float y, float z) {
    return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}};
}

struct Models {
    // Model 5 on record 1 with two vertices from vertex 1; model 6 on record
    // 2 with one vertex from vertex 3.
    NieModelPlacement placement;
    std::vector<SceneObjectRecord> records = std::vector<SceneObjectRecord>(3);
    Mesh scene;
    // An id mapped to nullopt is a model that cannot be drawn this frame. An id missing from the
    // map makes draws.at throw, so a test must set a draw for each entry it keeps.
    std::map<std::uint32_t, std::optional<NiModelDraw>> draws;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> changed;

    Models() {
        scene.vertices.resize(4);
        placement.entries.push_back({5, 1, 1, {{1, 0, 0}, {0, 1, 0}}, std::nullopt});
        placement.entries.push_back({6, 2, 3, {{0, 0, 2}}, std::nullopt});
    }
    // The list is cleared first, so changed holds only the ranges this one frame rewrote.
    void frame() {
        changed.clear();
        placement.place([this](std::uint32_t id) { return draws.at(id); }, records, scene,
                        [this](std::uint64_t first, std::uint64_t count) {
                            changed.emplace_back(first, count);
                        });
    }
};

TEST(NieModelPlacement, AFiledModelTakesItsWorldAndMovesItsVerticesOnceWhileItsMatrixStays) {
    Models m;
    NiModelDraw gate;
    gate.world = moved_by(4, 5, 6);
    gate.asset = gate.world;
    gate.has_asset_matrix = true;
    m.draws[5] = gate;
    m.draws[6] = std::nullopt;  // cannot be drawn now
    m.frame();
    EXPECT_EQ(m.records[1].not_filed, 0);
    ASSERT_TRUE(m.records[1].placement);
    // Elements 12 to 14 of the flat placement are row 3 of the world matrix.
    EXPECT_EQ((*m.records[1].placement)[12], 4.0f);
    EXPECT_EQ((*m.records[1].placement)[14], 6.0f);
    EXPECT_EQ(m.records[2].not_filed, 1);
    // Source vertex (1, 0, 0) moved by (4, 5, 6) lands at (5, 5, 6), and (0, 1, 0) at (4, 6, 6).
    EXPECT_EQ(m.scene.vertices[1].x, 5.0f);
    EXPECT_EQ(m.scene.vertices[2].y, 6.0f);
    EXPECT_EQ(m.scene.vertices[0].x, 0.0f);  // not the model's
    // Both vertices are handed on as one range, first vertex and count; the undrawn model 6 adds
    // none.
    EXPECT_EQ(m.changed, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}}));
    EXPECT_EQ(m.placement.report(3), "NIE models frame 3: 1 of 2 drawn\n  NIE model 5 at (4, 5, 6)\n");
    // The same matrix again: nothing is rewritten.
    m.frame();
    EXPECT_TRUE(m.changed.empty());
    // A turned matrix: rows 0 to 2 turn the source, row 3 moves it.
    gate.asset = {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 1, 1}}};
    // The map holds a copy of gate, so the new asset matrix must be stored again. The world matrix
    // stays as it was: the asset matrix alone brings on the rewrite.
    m.draws[5] = gate;
    m.frame();
    EXPECT_EQ(m.changed.size(), 1u);
    // (1, 0, 0) takes row 0 plus row 3, giving (0, 1, 1); (0, 1, 0) takes row 1 plus row 3, giving
    // (-1, 0, 1).
    EXPECT_EQ(m.scene.vertices[1].x, 0.0f);
    EXPECT_EQ(m.scene.vertices[1].y, 1.0f);
    EXPECT_EQ(m.scene.vertices[2].x, -1.0f);
    EXPECT_EQ(m.scene.vertices[2].z, 1.0f);
}

TEST(NieModelPlacement, AModelWithoutAnAssetMatrixIsRewrittenEveryFrameUntransformed) {
    Models m;
    NiModelDraw lamp;
    lamp.world = moved_by(1, 2, 3);
    m.draws[5] = std::nullopt;
    m.draws[6] = lamp;
    // A value other than the source's 2 shows that the first frame writes. In the second frame z
    // is already 2, so only the changed range shows the rewrite.
    m.scene.vertices[3].z = 9.0f;
    for (int frame = 0; frame < 2; ++frame) {
        m.frame();
        EXPECT_EQ(m.changed, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 1}}));
        // The source z stays 2 and not 5: the world's move goes to the record's placement, not
        // into the vertices.
        EXPECT_EQ(m.scene.vertices[3].z, 2.0f);
    }
    EXPECT_EQ(m.placement.report(7),
              "NIE models frame 7: 1 of 2 drawn\n  NIE model 6 at (1, 2, 3) (no asset matrix)\n");
}

TEST(NieModelPlacement, AModelJustBecomePresentIsNotFiledAndCounted) {
    Models m;
    NiModelDraw absent;
    absent.world_absent = true;
    m.draws[5] = absent;
    m.draws[6] = absent;
    m.frame();
    EXPECT_EQ(m.records[1].not_filed, 1);
    EXPECT_EQ(m.records[2].not_filed, 1);
    EXPECT_TRUE(m.changed.empty());
    // The count goes up once per entry whose draw has world_absent set, here both.
    EXPECT_EQ(m.placement.not_drawn_on_becoming_present, 2u);
    EXPECT_EQ(m.placement.report(1), "NIE models frame 1: 0 of 2 drawn\n");
}

TEST(NieModelPlacement, EntriesPastTheRecordsOrTheSceneAreRefusedByName) {
    struct Case {
        const char* name;
        std::uint64_t record, first_vertex;
        const char* error;
    };
    const Case cases[] = {
        {"record", 3, 0, "NIE models: model 5 names scene object record 3 of 3"},
        {"vertices", 1, 3, "NIE models: model 5's vertices lie outside the scene mesh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Models m;
        // Model 6 is dropped, so its id is never looked up in draws.
        m.placement.entries.resize(1);
        m.placement.entries[0].record = c.record;
        m.placement.entries[0].first_vertex = c.first_vertex;
        // The bounds are checked even for a model that is not drawn this frame.
        m.draws[5] = std::nullopt;
        EXPECT_EQ(tovik::test::error_of([&] { m.frame(); }), c.error);
    }
}

}  // namespace
}  // namespace nie_model_draw_test
