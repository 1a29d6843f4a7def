#include "play_frame_conversions.h"

namespace tovik::play {

PieceVertex arc_piece_vertex(const ArcVertex& vertex) {
    PieceVertex out;
    out.position = vertex.position;
    out.colour = {static_cast<float>(vertex.red) / 255.0f, static_cast<float>(vertex.green) / 255.0f,
                  static_cast<float>(vertex.blue) / 255.0f, static_cast<float>(vertex.alpha) / 128.0f};
    out.u = 2048.0f;
    out.v = 2048.0f;
    out.extra = {1.0f, 0.0f};
    return out;
}

std::array<float, 3> fog_colour_floats(const std::array<std::uint8_t, 3>& bytes) {
    return {bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f};
}

}  // namespace tovik::play
