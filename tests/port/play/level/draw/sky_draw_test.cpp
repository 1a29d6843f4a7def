// The frame's sky: the layers placed around the scene camera's eye from the
// last to the first, a drifting layer faded by how far it has drifted, the
// renderer told each layer's range, and the spans of the layers with indices.

#include <gtest/gtest.h>

#include "error_text.h"
#include "sky_draw.h"
#include "sky_layers.h"

namespace sky_draw_test {
namespace {

using tovik::DrawPlanItem;
using tovik::play::place_sky_layers;
using tovik::play::sky_centre;

tovik::WxmModel layer_model(float x) {
    tovik::WxmModel model;
    for (int i = 0; i < 2; ++i) {
        tovik::WxmVertex v;
        v.x = x, v.y = float(i), v.z = 1.0f;
        v.red = v.green = v.blue = 0.5f, v.alpha = 1.0f;
        model.vertices.push_back(v);
    }
    return model;
}

// A sky box layer at scene vertices 1..2 and a drifting layer at 3..4, whose
// surface has no indices.
struct SkyFixture {
    SkyFixture() {
        scene.vertices.resize(5);
        scene.surfaces = {{0, 0, 3, 0}, {0, 3, 6, 0}, {0, 9, 0, 0}};
        sky.layers.resize(2);
        sky.layers[0].flags = tovik::kSkyBoxFlag;
        sky.layers[1].flags = 0;
        sky.layers[1].wrap_limit = 4.0f;
        sky.layers[1].phase = -1.0f;  // a quarter of the way: alpha 96 of 128
        sky.layers[1].outputs = {0.0f, 2.0f, 0.0f, 1.0f};
        sky.layer_models = {layer_model(10.0f), layer_model(20.0f)};
        sky.vertex_starts = {1, 3};
        sky.surface_starts = {1, 2};
        sky.surface_counts = {1, 1};
    }
    tovik::Mesh scene;
    tovik::Skybox sky;
};

TEST(SkyDraw, TheLayersArePlacedAroundTheEyeAndTheDriftingOneFades) {
    SkyFixture f;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> updates;
    const std::vector<DrawPlanItem> items = place_sky_layers(
        f.sky, f.scene, {100.0f, 200.0f, 5.0f}, {0.0f, 1.0f},
        [&](std::uint32_t first, std::uint32_t count) { updates.emplace_back(first, count); });
    // The last layer first.
    EXPECT_EQ(updates, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{3, 2}, {1, 2}}));
    const tovik::MeshVertex& box = f.scene.vertices[2];
    EXPECT_EQ(box.x, 110.0f);
    EXPECT_EQ(box.y, 201.0f);
    EXPECT_EQ(box.z, 6.0f);
    EXPECT_EQ(box.a, 1.0f);
    const tovik::MeshVertex& cloud = f.scene.vertices[3];
    EXPECT_EQ(cloud.x, 120.0f);
    EXPECT_EQ(cloud.y, 202.0f);
    EXPECT_EQ(cloud.a, 0.75f);
    EXPECT_EQ(cloud.r, 0.5f);
    // Vertex 0 is not the sky's.
    EXPECT_EQ(f.scene.vertices[0], tovik::MeshVertex{});
    // Only the box layer's surface has indices.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, DrawPlanItem::kScene);
    EXPECT_EQ(items[0].first, 1u);
    EXPECT_EQ(items[0].count, 1u);
}

// Each step drifts every layer once: a drifting layer's offset moves by its
// speed along its direction and wraps at its extent, and the next placing
// puts its vertices where the drift has got to; the box layer stays.
TEST(SkyDraw, EachStepDriftsTheLayersAndTheNextPlacingFollows) {
    SkyFixture f;
    tovik::particle::SkyLayerDrift& cloud = f.sky.layers[1];
    cloud.flags = 0x04;
    cloud.phase = 0.0f;
    cloud.phase_rate = 1.5f;
    cloud.coefficients = {1.0f, 0.0f, 0.0f, 0.0f};
    cloud.outputs = {0.0f, 0.0f, 0.0f, 1.0f};
    const auto place = [&f] {
        place_sky_layers(f.sky, f.scene, {100.0f, 200.0f, 5.0f}, {0.0f, 1.0f}, {});
        return std::pair{f.scene.vertices[3].x, f.scene.vertices[1].x};
    };
    EXPECT_EQ(place(), (std::pair{120.0f, 110.0f}));
    tovik::play::drift_sky_layers(f.sky);
    EXPECT_EQ(cloud.phase, 1.5f);
    EXPECT_EQ(place(), (std::pair{121.5f, 110.0f}));
    tovik::play::drift_sky_layers(f.sky);
    tovik::play::drift_sky_layers(f.sky);
    EXPECT_EQ(cloud.phase, -4.0f);  // 3.0, then 4.5 past the extent 4: it comes in from -4
    EXPECT_EQ(place(), (std::pair{116.0f, 110.0f}));
    tovik::play::drift_sky_layers(f.sky);
    EXPECT_EQ(cloud.phase, -2.5f);
}

TEST(SkyDraw, ALayerOutsideTheSceneMeshOrAZeroExtentIsRefused) {
    {
        SkyFixture f;
        f.sky.vertex_starts[1] = 4;
        EXPECT_EQ(tovik::test::error_of([&] {
                      place_sky_layers(f.sky, f.scene, {}, {1, 0}, {});
                  }),
                  "Sky layers: a layer's vertices lie outside the scene mesh");
    }
    {
        SkyFixture f;
        f.sky.layers[1].wrap_limit = 0.0f;
        EXPECT_EQ(tovik::test::error_of([&] {
                      place_sky_layers(f.sky, f.scene, {}, {1, 0}, {});
                  }),
                  "Skybox: 003bc8a8: fade divided by a zero extent");
    }
}

TEST(SkyDraw, TheCentreIsTheExplicitEyeOrTheOrbitsEye) {
    tovik::PreviewCamera camera;
    camera.explicit_camera = true;
    camera.eye = {1.0f, 2.0f, 3.0f};
    EXPECT_EQ(sky_centre(camera), (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    camera.explicit_camera = false;
    camera.target = {10.0f, 0.0f, 0.0f};
    camera.distance = 2.0f;
    camera.yaw = 0.0f;
    camera.pitch = 0.0f;
    EXPECT_EQ(sky_centre(camera), (std::array<float, 3>{12.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace sky_draw_test
