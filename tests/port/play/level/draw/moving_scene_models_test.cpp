// The drawn models of moving objects: a move places the model's own
// vertices again (turned and moved, normals turned), the frame draw's take
// writes them over the object's range with its record's placement and hands
// the range on once however often it moved, and nothing is written for a
// key without a model, a placement the model cannot take or an entry past
// what the draw holds.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "error_text.h"
#include "moving_scene_models.h"

namespace moving_scene_models_test {
namespace {

using tovik::Mesh;
using tovik::MeshVertex;
using tovik::WxmVertex;
using namespace tovik::play;

constexpr std::uint32_t kCrate = 131092;
constexpr std::uint32_t kLift = 131089;

// A quarter turn about z (x goes to y) and a move to (3, -1, 0).
const ModelPlacement kTurnedAndMoved{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, -1, 0, 1};

WxmVertex vertex(float x, float y, float z, float nx, float ny, float nz) {
    WxmVertex v;
    v.x = x, v.y = y, v.z = z;
    v.nx = nx, v.ny = ny, v.nz = nz;
    return v;
}

struct Scene {
    // The crate's two vertices from vertex 1 on record 1; the lift's one
    // from vertex 3 on record 2. Every vertex of the mesh is coloured.
    MovingSceneModels models;
    std::vector<SceneObjectRecord> records = std::vector<SceneObjectRecord>(3);
    Mesh mesh;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> uploads;

    Scene() {
        mesh.vertices.resize(4);
        for (MeshVertex& v : mesh.vertices) v.r = 0.5f, v.x = 9;
        tovik::WxmModel crate;
        crate.vertices = {vertex(1, 0, 0, 1, 0, 0), vertex(0, 2, 1, 0, 0, 1)};
        crate.indices = {0, 1, 0};
        models.add(kCrate, {1, 1, crate});
        tovik::WxmModel lift;
        lift.vertices = {vertex(0, 0, 0, 0, 0, 1)};
        models.add(kLift, {2, 3, lift});
    }
    void take() {
        uploads.clear();
        models.apply(records, mesh, [this](std::uint64_t first, std::uint64_t count) {
            uploads.emplace_back(first, count);
        });
    }
};

TEST(MovingSceneModels, AMovedModelIsWrittenOverItsRangeWithItsPlacementOnceTaken) {
    Scene s;
    EXPECT_TRUE(s.models.has(kCrate));
    EXPECT_FALSE(s.models.has(7));
    s.models.move(kCrate, ModelPlacement{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 5, 5, 1});
    s.models.move(kCrate, kTurnedAndMoved);  // the later pose is the one drawn
    EXPECT_EQ(s.models.changed(), (std::set<std::uint32_t>{kCrate}));
    // Nothing reaches the mesh before the frame draw takes the list.
    EXPECT_EQ(s.mesh.vertices[1].x, 9.0f);
    s.take();
    EXPECT_EQ(s.uploads, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}}));
    const MeshVertex& first = s.mesh.vertices[1];
    EXPECT_FLOAT_EQ(first.x, 3.0f);
    EXPECT_FLOAT_EQ(first.y, 0.0f);
    EXPECT_FLOAT_EQ(first.ny, 1.0f);
    const MeshVertex& second = s.mesh.vertices[2];
    EXPECT_FLOAT_EQ(second.x, 1.0f);
    EXPECT_FLOAT_EQ(second.y, -1.0f);
    EXPECT_FLOAT_EQ(second.z, 1.0f);
    EXPECT_FLOAT_EQ(second.nz, 1.0f);
    // The lighting's colours stay; the lift and the rest are untouched.
    EXPECT_EQ(first.r, 0.5f);
    EXPECT_EQ(s.mesh.vertices[0].x, 9.0f);
    EXPECT_EQ(s.mesh.vertices[3].x, 9.0f);
    EXPECT_EQ(s.records[1].placement, (std::optional<std::array<float, 16>>{kTurnedAndMoved}));
    EXPECT_FALSE(s.records[2].placement.has_value());
    ASSERT_NE(s.models.placement(kCrate), nullptr);
    EXPECT_EQ(*s.models.placement(kCrate), kTurnedAndMoved);
    EXPECT_EQ(s.models.placement(kLift), nullptr);
    // Taken once: the next frame without a move writes nothing.
    EXPECT_TRUE(s.models.changed().empty());
    // What follows a moved object (its shadow receiver) still finds where it
    // went once the draw took the move, and nothing for the unmoved lift.
    std::vector<std::pair<std::uint64_t, ModelPlacement>> placed;
    s.models.each_placed([&placed](std::uint64_t record, const ModelPlacement& placement) {
        placed.emplace_back(record, placement);
    });
    EXPECT_EQ(placed, (std::vector<std::pair<std::uint64_t, ModelPlacement>>{{1, kTurnedAndMoved}}));
    s.mesh.vertices[1].x = 9;
    s.take();
    EXPECT_TRUE(s.uploads.empty());
    EXPECT_EQ(s.mesh.vertices[1].x, 9.0f);
}

TEST(MovingSceneModels, WhatAModelCannotTakeChangesNothing) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::uint32_t key;
        ModelPlacement placement;
        const char* error;  // empty: no error
    };
    const Case cases[] = {
        {"a key without a model", 7, kTurnedAndMoved, ""},
        {"a basis that is not a number", kCrate, {nan, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         "Nonfinite object basis"},
        {"a flat basis", kCrate, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
         "Singular object basis is unsupported"},
        {"a position that is not finite", kCrate,
         {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, std::numeric_limits<float>::infinity(), 0, 0, 1},
         "Nonfinite object position"},
    };
    for (const Case& c : cases) {
        Scene s;
        if (*c.error == '\0') {
            s.models.move(c.key, c.placement);
        } else {
            EXPECT_EQ(tovik::test::error_of([&] { s.models.move(c.key, c.placement); }), c.error)
                << c.name;
        }
        EXPECT_TRUE(s.models.changed().empty()) << c.name;
        EXPECT_EQ(s.models.placement(kCrate), nullptr) << c.name;
        s.take();
        EXPECT_TRUE(s.uploads.empty()) << c.name;
    }
}

TEST(MovingSceneModels, AnEntryPastTheDrawsSceneIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        std::size_t records;
        std::size_t vertices;
        const char* error;
    };
    const Case cases[] = {
        {"too few records", 2, 4, "Moving models: object 131089 names scene object record 2 of 2"},
        {"too few vertices", 3, 3, "Moving models: object 131089's vertices lie outside the scene mesh"},
    };
    for (const Case& c : cases) {
        Scene s;
        s.records.resize(c.records);
        s.mesh.vertices.resize(c.vertices);
        s.models.move(kCrate, kTurnedAndMoved);
        s.models.move(kLift, kTurnedAndMoved);
        EXPECT_EQ(tovik::test::error_of([&] { s.take(); }), c.error) << c.name;
        // The crate, which fits, is not written either.
        EXPECT_EQ(s.mesh.vertices[1].x, 9.0f) << c.name;
        EXPECT_TRUE(s.uploads.empty()) << c.name;
    }
}

}  // namespace
}  // namespace moving_scene_models_test
