#include "level_bullet_draw.h"
#include "combat_frame_stage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace level_bullet_draw_test {

using namespace tovik;
using namespace tovik::play;

// A round in flight down +y from (1, 2, 1), its weapon's tracer on.
PooledBullet flying(std::uint8_t phase) {
    PooledBullet bullet;
    bullet.in_use = 1;
    bullet.moving = 1;
    bullet.tracer = 1;
    bullet.frame = {std::array<float, 4>{1, 0, 0, 0}, std::array<float, 4>{0, 1, 0, 0},
                    std::array<float, 4>{0, 0, 1, 0}, std::array<float, 4>{1, 2, 1, 1}};
    bullet.trail_texture = 7;
    bullet.trail_phase = phase;
    return bullet;
}

// A record shows its prism while it is in use, flying and a tracer, in its
// trail texture and UV phase.
TEST(LevelBulletDraw, OnlyAFlyingTracerRoundShowsItsPrism) {
    BulletPool pool;
    pool.bullets[3] = flying(8);
    pool.bullets[4] = flying(4);
    pool.bullets[4].moving = 0;  // stopped: its trail may still fade
    pool.bullets[5] = flying(0);
    pool.bullets[5].tracer = 0;
    const auto inputs = bullet_tracer_inputs(pool);
    const std::vector<BulletTracerMesh> meshes = bullet_tracer_frame(inputs);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0].texture, 7u);
    EXPECT_EQ(meshes[0].kind, 8);
    EXPECT_EQ(meshes[0].positions[0], (std::array<float, 4>{1.3f, 2, 1, 1}));
}

// Without the particle renderer (no --textured) the prisms are counted, not
// drawn; the line comes the first time, then on capture frames only, and
// never for a frame without a prism.
TEST(LevelBulletDraw, UndrawnPrismsAreReportedFirstAndOnCaptureFrames) {
    BulletPool pool;
    std::ostringstream out;
    LevelBulletDraw bullets;
    bullets.pool = &pool;
    bullets.out = &out;
    draw_level_bullets(bullets, nullptr, 3, true);
    EXPECT_EQ(out.str(), "");
    pool.bullets[0] = flying(4);
    draw_level_bullets(bullets, nullptr, 4, false);
    draw_level_bullets(bullets, nullptr, 5, false);
    draw_level_bullets(bullets, nullptr, 6, true);
    const std::string line = ": 1 tracer prism(s), 0 triangles, effect 0x1a texture 7, cBullet::sUvSets phase 4, "
                             "ALPHA 0x44, nearest (not drawn without --textured)\n";
    EXPECT_EQ(out.str(), "Bullet draw (002755f0 / 002757a0) at frame 4" + line +
                             "Bullet draw (002755f0 / 002757a0) at frame 6" + line);
    EXPECT_EQ(bullets.frames_drawn, 0u);
}

// The arc an aimed throw previewed is the frame's to draw once: without
// the particle renderer it is counted, reported the first time and on
// capture frames, and cleared, so a frame without a new preview draws none;
// every frame with one counts as drawn, which ends the preview's own line.
TEST(LevelBulletDraw, TheThrowArcIsReportedAndClearedEachFrameItIsDrawn) {
    CombatFrameStage stage;
    std::ostringstream out;
    LevelBulletDraw bullets;
    bullets.throws = &stage;
    bullets.out = &out;
    draw_level_throw_arc(bullets, nullptr, true, 3, true);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(stage.throw_arc_draws, 0u);
    ThrowArc arc;
    arc.points = {{0, 0, 1, 1}, {0, 1, 1.2f, 1}, {0, 2, 1.1f, 1}, {0, 3, 0.5f, 1}};
    arc.half_width = {0.2f, 0, 0, 0};
    for (const std::uint32_t frame : {4u, 5u, 6u}) {
        stage.throw_arc = arc;
        draw_level_throw_arc(bullets, nullptr, true, frame, frame == 6);
        EXPECT_FALSE(stage.throw_arc.has_value()) << frame;
    }
    draw_level_throw_arc(bullets, nullptr, true, 7, true);
    EXPECT_EQ(stage.throw_arc_draws, 3u);
    const std::string line = ": 4 points, 8 strip vertices, 0 triangles (not drawn without --textured)\n";
    EXPECT_EQ(out.str(), "Throw arc draw (0025c650) at frame 4" + line + "Throw arc draw (0025c650) at frame 6" + line);
}

}  // namespace level_bullet_draw_test
