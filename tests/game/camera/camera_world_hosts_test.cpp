#include "camera_world_hosts.h"

#include <gtest/gtest.h>

#include "col5_fixture.h"
#include "error_text.h"

namespace camera_world_hosts_test {

using tovik::Float4;
using tovik::test::Col5ChildDesc;
using tovik::test::Col5Desc;

// A 100-unit wall across y = `y` facing -y, two triangles in one leaf, each
// with the given orientation coefficient.
Col5Desc wall(float y, float coefficient) {
    Col5Desc desc;
    desc.vertices = {{-50, y, -50, 1}, {50, y, -50, 1}, {-50, y, 50, 1}, {50, y, 50, 1}};
    desc.triangles = {{coefficient, {0, 1, 2}, 0, false, false},
                      {coefficient, {1, 3, 2}, 0, false, false}};
    desc.surfaces = {{0x00, 0, 'W', '_', 'A'}};
    desc.leaves = {{{}, {}, {0, 1}, std::nullopt}};
    desc.nodes = {{{}, {}, {Col5ChildDesc{true, 0, std::nullopt}}}};
    tovik::test::fit_col5_bounds(desc);
    return desc;
}

tovik::SoloCollisionWorld world_with(const Col5Desc& desc) {
    tovik::SoloCollisionWorld world;
    const std::uint64_t handle =
        world.add_geometry(tovik::test::write_col5(desc).bytes, "wall", std::nullopt);
    world.set_geometry_owner(handle, 77);
    return world;
}

TEST(CameraWorldHosts, TheBodyHostGathersAroundTheBodyAndSweepsWhatItKept) {
    const tovik::SoloCollisionWorld world = world_with(wall(10.0f, 1.0f));
    tovik::CameraWorldHosts hosts(world);
    const tovik::CameraCollisionHost host = hosts.collision_host();
    tovik::CameraBody body;
    body.orientation = {0, 0, 0, 1};
    body.forward = {0, 1, 0, 0};
    body.pivot = {0, 0, 0, 1};
    body.focus = {0, 2, 0, 1};
    body.wanted = {0, 20, 0, 1};
    body.current = body.wanted;
    host.gather(body);
    ASSERT_EQ(hosts.body_candidates().candidates.size(), 2u);
    const tovik::CameraCollisionResult r = host.sweep(body, body.wanted);
    EXPECT_TRUE(r.hit);
    EXPECT_NEAR(r.position[1], 10.0f - 0.86f - 1.72f, 1e-4f);

    // Far from the wall nothing is gathered and the way is clear.
    body.pivot = {0, -100, 0, 1};
    body.focus = {0, -98, 0, 1};
    body.wanted = body.current = {0, -90, 0, 1};
    host.gather(body);
    EXPECT_TRUE(hosts.body_candidates().candidates.empty());
    EXPECT_EQ(host.sweep(body, body.wanted).position, body.wanted);
}

TEST(CameraWorldHosts, TheZoomHostTakesEachTrianglesOrientationSign) {
    // A wall 5 ahead of a camera at the origin looking along +y: with one
    // orientation sign it faces the camera and widens the view, with the
    // other the sweep passes it.
    bool hits[2] = {};
    for (int k = 0; k < 2; ++k) {
        const float coefficient = k == 0 ? 1.0f : -1.0f;
        const tovik::SoloCollisionWorld world = world_with(wall(5.0f, coefficient));
        tovik::CameraWorldHosts hosts(world);
        tovik::CameraZoom zoom;
        zoom.prepare({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}}, 0.5235988f);
        zoom.run(hosts.zoom_host());
        ASSERT_EQ(hosts.zoom_candidates().size(), 2u);
        EXPECT_EQ(hosts.zoom_candidates()[0].orientation, coefficient);
        hits[k] = zoom.hit;
        EXPECT_EQ(zoom.fov > 0.5235988f, zoom.hit) << coefficient;
    }
    EXPECT_NE(hits[0], hits[1]);
}

}  // namespace camera_world_hosts_test
