#include "shape_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tovik::mods {

namespace {

// Sides agree when within 5 % of the disc model's largest side (scaled by
// the factor between the two).
constexpr float kSideTolerance = 0.05f;

}  // namespace

std::array<float, 3> box_sides(std::span<const std::array<float, 3>> points) {
    if (points.empty()) return {0, 0, 0};
    std::array<float, 3> lo = points.front(), hi = points.front();
    for (const std::array<float, 3>& p : points)
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    return {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
}

std::optional<std::string> shape_note(const std::array<float, 3>& want, const std::array<float, 3>& got,
                                      float size_limit) {
    const float largest = std::max({want[0], want[1], want[2]});
    const float got_largest = std::max({got[0], got[1], got[2]});
    if (!(largest > 0.0f) || !std::isfinite(largest) || !(got_largest > 0.0f) || !std::isfinite(got_largest))
        return std::nullopt;
    // One factor for the whole model: the ratio of the sides' sums, which a
    // turn does not change.
    const float factor = (got[0] + got[1] + got[2]) / (want[0] + want[1] + want[2]);
    const float tolerance = kSideTolerance * largest * factor;
    const auto near = [&](float a, float b) { return std::abs(a - factor * b) <= tolerance; };
    const bool upright = near(got[0], want[0]) && near(got[1], want[1]) && near(got[2], want[2]);
    // Turned about x, the model's height lies along y and its depth along z;
    // a model as deep as it is high looks the same either way.
    const bool turned = near(got[0], want[0]) && near(got[1], want[2]) && near(got[2], want[1]) &&
                        std::abs(want[1] - want[2]) > 2.0f * kSideTolerance * largest;
    char text[512];
    if (turned && !upright) {
        int length = std::snprintf(text, sizeof text,
                                   "it stands turned a quarter turn about x against the disc's model (%.3g x %.3g x "
                                   "%.3g against %.3g x %.3g x %.3g), as a file exported with +Y Up off does: turn "
                                   "+Y Up on in the glTF exporter (Blender: Transform > +Y Up)",
                                   got[0], got[1], got[2], want[0], want[1], want[2]);
        if (length > 0 && std::abs(factor - 1.0f) > kSideTolerance)
            std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                          "; turned back it is %.3g times the disc model's size: check the exporter's scale and "
                          "units too",
                          factor);
        return std::string(text);
    }
    const float ratio = got_largest / largest;
    if (!(ratio >= size_limit || ratio <= 1.0f / size_limit) || !std::isfinite(ratio)) return std::nullopt;
    std::snprintf(text, sizeof text,
                  "it is %.3g times the disc model's size (%.3g against %.3g at its largest side): check the "
                  "exporter's scale and units",
                  ratio, got_largest, largest);
    return std::string(text);
}

}  // namespace tovik::mods
