#include "play_frame_conversions.h"

namespace tovik::play {

PieceVertex arc_piece_vertex(const ArcVertex& vertex) {
    PieceVertex out;
    out.position = vertex.position;
    // The ribbon's colours are the console's vertex colours, 128 full
    // intensity for all four (0.3 x 128 = 38 is its red).
    out.colour = {static_cast<float>(vertex.red) / 128.0f, static_cast<float>(vertex.green) / 128.0f,
                  static_cast<float>(vertex.blue) / 128.0f, static_cast<float>(vertex.alpha) / 128.0f};
    out.u = 2048.0f;
    out.v = 2048.0f;
    out.extra = {1.0f, 0.0f};
    return out;
}

std::array<float, 3> fog_colour_floats(const std::array<std::uint8_t, 3>& bytes) {
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
}

}  // namespace tovik::play
