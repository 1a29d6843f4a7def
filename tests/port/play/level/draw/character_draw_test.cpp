// The character draw's gates: the clip matrix of a camera frame, the cull
// code, flags, depth and draw mode of a character's box, its man-draw alpha
// and the player's gate text; and the window title that follows the player.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "character_draw.h"
#include "error_text.h"
#include "frame_draw.h"

namespace character_draw_test {
namespace {

using tovik::play::camera_clip_matrix;
using tovik::play::CameraFrame;
using tovik::play::character_draw_state;
using tovik::play::character_gate;
using tovik::play::CharacterGate;
using tovik::play::player_gate_text;

// A camera at the origin looking along +y with z up, 90 degrees wide.
CameraFrame looking_north() {
    CameraFrame frame;
    frame.view[0] = {1, 0, 0, 0};
    frame.view[1] = {0, 1, 0, 0};
    frame.view[2] = {0, 0, 1, 0};
    frame.view[3] = {0, 0, 0, 1};
    frame.fov = std::numbers::pi_v<float> / 2.0f;
    return frame;
}

std::array<float, 4> clip_of(const tovik::ConsoleMatrix& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int c = 0; c < 4; ++c) out[c] = x * m[c] + y * m[4 + c] + z * m[8 + c] + m[12 + c];
    return out;
}

TEST(CharacterDraw, TheClipMatrixPutsTheViewEdgesAtPlusMinusW) {
    const tovik::ConsoleMatrix clip = camera_clip_matrix(looking_north(), 2.0f, 0.5f, 100.0f);
    // Ten units ahead: w is the depth; at the edge of the view x reaches w
    // (twice as wide as high), z of the near plane is -w.
    const auto ahead = clip_of(clip, 0, 10, 0);
    EXPECT_FLOAT_EQ(ahead[3], 10.0f);
    EXPECT_NEAR(clip_of(clip, 20, 10, 0)[0], 10.0f, 1e-4f);
    EXPECT_NEAR(clip_of(clip, 0, 10, 10)[1], 10.0f, 1e-4f);
    const auto near_plane = clip_of(clip, 0, 0.5f, 0);
    EXPECT_NEAR(near_plane[2], -near_plane[3], 1e-5f);
    const auto far_plane = clip_of(clip, 0, 100, 0);
    EXPECT_NEAR(far_plane[2], far_plane[3], 1e-3f);
}

TEST(CharacterDraw, TheGateFollowsTheBoxAgainstTheView) {
    const CameraFrame frame = looking_north();
    const tovik::ConsoleMatrix clip = camera_clip_matrix(frame, 1.0f, 0.1f, 1000.0f);
    struct Case {
        const char* name;
        std::array<float, 3> low, high, at;
        std::uint8_t gate_byte;
        CharacterGate want;
    };
    const Case cases[] = {
        {"inside", {-1, 9, 0}, {1, 11, 2}, {0, 10, 0}, 0, {1, 0x480000u, 10.0f, 1}},
        {"at the side", {5, 9, 0}, {15, 11, 2}, {10, 10, 0}, 0, {2, 0x480000u, 10.0f, 1}},
        {"behind", {-1, -11, 0}, {1, -9, 2}, {0, -10, 0}, 0, {128, 0x80000000u, -10.0f, 0}},
        // Across the near plane: too close to draw with gate byte 0, drawn
        // with the near-plane handling further out or with gate byte 1, and
        // never with gate byte 2.
        {"near, close", {-1, -1, 0}, {1, 1, 2}, {0, 1, 0}, 0, {4, 0x40480000u, 1.0f, 0}},
        {"near, further", {-1, -1, 0}, {1, 3, 2}, {0, 3, 0}, 0, {4, 0x40480000u, 3.0f, 2}},
        {"near, byte 1", {-1, -1, 0}, {1, 1, 2}, {0, 1, 0}, 1, {4, 0x40480000u, 1.0f, 2}},
        {"near, byte 2", {-1, -1, 0}, {1, 3, 2}, {0, 3, 0}, 2, {4, 0x40480000u, 3.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CharacterGate gate = character_gate(clip, frame, c.low, c.high, c.at, c.gate_byte);
        EXPECT_EQ(gate.cull_code, c.want.cull_code);
        EXPECT_EQ(gate.flags, c.want.flags);
        EXPECT_FLOAT_EQ(gate.depth, c.want.depth);
        EXPECT_EQ(gate.mode, c.want.mode);
    }
}

TEST(CharacterDraw, TheAlphaFadesCloseToTheCameraAndTheGateTextSaysSo) {
    CharacterGate gate;
    gate.flags = 0x480000u;
    struct Case {
        float depth;
        std::int32_t alpha;
        std::int32_t reference;
        const char* text;
    };
    const Case cases[] = {
        {10.0f, 128, 128, "mode 1, +2e00 0, alpha 0x80 (RGBAQ.A 0x80, ATST GEQUAL 0x80)"},
        {3.0f, 52, 51, "mode 1, +2e00 0, alpha translucent (RGBAQ.A 0x34, ATST GEQUAL 0x33)"},
        {1.0f, 2, 1, "mode 1, +2e00 0, alpha translucent (RGBAQ.A 0x2, ATST GEQUAL 0x1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        gate.depth = c.depth;
        const tovik::ManDrawAlphaState state = character_draw_state(gate, 128, "Player");
        EXPECT_EQ(state.alpha_int, c.alpha);
        EXPECT_EQ(state.test_reference, c.reference);
        EXPECT_EQ(player_gate_text(1, 0, state), c.text);
    }
    gate.depth = 10.0f;
    EXPECT_EQ(player_gate_text(0, 2, character_draw_state(gate, 128, "Player")),
              "mode 0 (not drawn), +2e00 2, alpha 0x80 (RGBAQ.A 0x80, ATST GEQUAL 0x80)");
}

TEST(CharacterDraw, TheWindowTitleFollowsThePlayer) {
    EXPECT_EQ(tovik::play::play_window_title("TESTLVL", {1.04f, -2.0f, 0.3f},
                                             std::numbers::pi_v<float> / 2.0f, 0.5f),
              L"Tovik sandbox | TESTLVL | pos 1.0, -2.0, 0.3 | heading 90.0 | speed cmd 0.50 | "
              L"WASD/E/Q, P pause, O wire");
}

}  // namespace
}  // namespace character_draw_test
