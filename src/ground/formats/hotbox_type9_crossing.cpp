// The partners' clear-walk test through the level's type-9 boxes: the
// segment is sampled every 0.25 or less, and a run of samples inside one box
// that spans 1.0 or more blocks the walk.

#include <algorithm>
#include <cmath>

#include "hotbox_registry.h"

namespace tovik {

bool HotboxRegistry::segment_crosses_type9_box(const HotboxPoint& from,
                                               const HotboxPoint& to) const {
    const HotboxPoint start{from[0], from[1], from[2] + 0.5f, 1.0f};
    const HotboxPoint end{to[0], to[1], to[2] + 0.5f, 1.0f};
    const float dx = end[0] - start[0];
    const float dy = end[1] - start[1];
    const float dz = end[2] - start[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.25f)));
    for (const Hotbox& box : boxes) {
        if (box.type != 9 || !box.live() || box.contains(start) || box.contains(end)) continue;
        int inside = 0;
        for (int i = 1; i < steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            const HotboxPoint sample{start[0] + dx * t, start[1] + dy * t, start[2] + dz * t, 1.0f};
            inside = box.contains(sample) ? inside + 1 : 0;
            if (static_cast<float>(inside) * length / static_cast<float>(steps) >= 1.0f) return true;
        }
    }
    return false;
}

}  // namespace tovik
