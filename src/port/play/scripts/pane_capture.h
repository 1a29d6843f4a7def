#pragma once
// A broken window's picture for its shards. The ShatterWindow effect cuts
// the window into shards whose texture coordinates span the window's plane
// and draws them with an image of the window in its texture slot; the game
// leaves making that image to the host. Here it is made from the window's
// own model: its textured triangles, where the window stood when it broke,
// are drawn onto the shards' plane as seen from the side it was broken
// from, so that each shard shows the piece of the window it was.
//
// Pure functions over the level's data; game thread.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tdx_texture.h"

namespace tovik::play {

struct PaneVertex {
    std::array<float, 3> position{};  // in the world
    float u = 0.0f, v = 0.0f;         // its texture's coordinates
    // Its colour, 1.0 drawing the texture as it is (the model's 0x80).
    std::array<float, 4> colour{1.0f, 1.0f, 1.0f, 1.0f};
};

struct PaneTriangle {
    std::array<PaneVertex, 3> corners{};
    const Texture* texture = nullptr;  // null: the colours alone
};

// The plane the shards are cut from: the shards' texture (s, t) is the world
// point origin + s across + t up; `toward` points to the side the window is
// seen from, whose nearest surface the picture shows.
struct PanePictureFrame {
    std::array<float, 3> origin{};
    std::array<float, 3> across{};
    std::array<float, 3> up{};
    std::array<float, 3> toward{};
};

struct PanePicture {
    Texture image;             // RGBA, square, rows from t = 0 up
    std::uint64_t covered = 0;  // texels a triangle of the window covers
};

inline constexpr std::uint32_t kPanePictureSize = 128;

// Draws the triangles onto the frame's plane along its normal into a square
// image of `size` texels a side, whose texel (column c, row r) holds the
// window at s = (c + 0.5) / size, t = (r + 0.5) / size, and where no
// triangle lies, clear (alpha 0). A texel shows the texture (nearest texel,
// wrapped) times the corners' colours, as the scene draws the model. None
// when the frame spans no area, `size` is 0 or above 1024, or no triangle
// covers a texel.
std::optional<PanePicture> capture_pane_picture(const std::vector<PaneTriangle>& triangles,
                                                const PanePictureFrame& frame,
                                                std::uint32_t size = kPanePictureSize);

}  // namespace tovik::play
