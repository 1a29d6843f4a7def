#include "view_box_index.h"

#include <algorithm>
#include <cmath>

namespace tovik::play {

namespace {

constexpr std::uint32_t kLeafItems = 8;
// Box and placement values past this are handed out every frame: the tree's
// arithmetic in double precision must not meet the exact test's overflow.
constexpr double kLargestValue = 1e15;
// The exact test's clip coordinates are sums of a few single-precision
// products: each is within a few units in the last place (2^-24 each) of
// the sum of the magnitudes it adds. The margin is far wider than that.
constexpr double kRelativeMargin = 1e-4;
// Denormal results read as zero on the unit: a few such values apart.
constexpr double kAbsoluteMargin = 1e-30;
// A view whose clip coordinates could reach the single range's end is ruled
// by the exact test alone.
constexpr double kLargestClip = 1e30;

bool usable(float v) {
    return std::isfinite(v) && std::fabs(v) <= kLargestValue;
}

void widen(std::array<double, 3>& lo, std::array<double, 3>& hi, std::array<double, 3>& scale,
           const std::array<double, 3>& other_lo, const std::array<double, 3>& other_hi,
           const std::array<double, 3>& other_scale) {
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], other_lo[k]);
        hi[k] = std::max(hi[k], other_hi[k]);
        scale[k] = std::max(scale[k], other_scale[k]);
    }
}

// The clip column k of `view` as an affine function of a world point:
// clip_k = x a[0] + y a[1] + z a[2] + a[3].
std::array<double, 4> column(const ConsoleMatrix& view, int k) {
    return {view[k], view[4 + k], view[8 + k], view[12 + k]};
}

}  // namespace

ViewBoxIndex::ViewBoxIndex(std::span<const std::uint64_t> objects,
                           std::span<const SceneObjectRecord> records,
                           const std::vector<bool>& moving)
    : items_(objects.size()), item_bounds_(objects.size()) {
    std::vector<std::uint32_t> filed;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const auto item = static_cast<std::uint32_t>(i);
        const std::uint64_t r = objects[i];
        if (r >= records.size() || (r < moving.size() && moving[r])) {
            always_.push_back(item);
            continue;
        }
        const SceneObjectRecord& record = records[r];
        const ConsoleMatrix placement = record.placement ? *record.placement : kConsoleIdentity;
        bool bounded = placement[3] == 0.0f && placement[7] == 0.0f && placement[11] == 0.0f &&
                       placement[15] == 1.0f;
        for (const float v : placement) bounded = bounded && usable(v);
        for (int k = 0; k < 3; ++k)
            bounded = bounded && usable(record.bounds_min[k]) && usable(record.bounds_max[k]);
        if (!bounded) {
            always_.push_back(item);
            continue;
        }
        // The placed box's world bounds from its eight corners, and per
        // world axis the largest sum of magnitudes a corner's placing adds.
        Bounds& b = item_bounds_[i];
        b.lo = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
        b.hi = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        for (int corner = 0; corner < 8; ++corner) {
            const double p[3] = {(corner & 1) != 0 ? record.bounds_max[0] : record.bounds_min[0],
                                 (corner & 2) != 0 ? record.bounds_max[1] : record.bounds_min[1],
                                 (corner & 4) != 0 ? record.bounds_max[2] : record.bounds_min[2]};
            for (int m = 0; m < 3; ++m) {
                double at = placement[12 + m];
                double magnitude = std::fabs(placement[12 + m]);
                for (int row = 0; row < 3; ++row) {
                    at += p[row] * placement[4 * row + m];
                    magnitude += std::fabs(p[row]) * std::fabs(placement[4 * row + m]);
                    // The unit turns the box's rows before it places a corner:
                    // a row's own size enters each sum as well.
                    magnitude += std::fabs(placement[4 * row + m]);
                }
                b.lo[m] = std::min(b.lo[m], at);
                b.hi[m] = std::max(b.hi[m], at);
                b.scale[m] = std::max(b.scale[m], magnitude + 1.0);
            }
        }
        filed.push_back(item);
    }
    if (!filed.empty()) {
        nodes_.reserve(2 * (filed.size() / kLeafItems + 1));
        nodes_.emplace_back();
        build(filed, 0, 0, static_cast<std::uint32_t>(filed.size()));
        order_ = std::move(filed);
    }
}

// Files filed[first, first + count) under node `node`: a leaf of at most
// kLeafItems items, else two children side by side (a branch names only its
// first), the halves split at the median of the boxes' centres along the
// axis where they spread most.
void ViewBoxIndex::build(std::vector<std::uint32_t>& filed, std::uint32_t node, std::uint32_t first,
                         std::uint32_t count) {
    Bounds bounds;
    bounds.lo = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    bounds.hi = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    std::array<double, 3> centre_lo{HUGE_VAL, HUGE_VAL, HUGE_VAL};
    std::array<double, 3> centre_hi{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::uint32_t k = first; k < first + count; ++k) {
        const Bounds& b = item_bounds_[filed[k]];
        widen(bounds.lo, bounds.hi, bounds.scale, b.lo, b.hi, b.scale);
        for (int m = 0; m < 3; ++m) {
            const double centre = 0.5 * (b.lo[m] + b.hi[m]);
            centre_lo[m] = std::min(centre_lo[m], centre);
            centre_hi[m] = std::max(centre_hi[m], centre);
        }
    }
    nodes_[node].bounds = bounds;
    if (count <= kLeafItems) {
        nodes_[node].first = first;
        nodes_[node].count = count;
        return;
    }
    int axis = 0;
    for (int m = 1; m < 3; ++m)
        if (centre_hi[m] - centre_lo[m] > centre_hi[axis] - centre_lo[axis]) axis = m;
    const std::uint32_t half = count / 2;
    const auto begin = filed.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](std::uint32_t a, std::uint32_t b) {
        const double ca = item_bounds_[a].lo[axis] + item_bounds_[a].hi[axis];
        const double cb = item_bounds_[b].lo[axis] + item_bounds_[b].hi[axis];
        return ca < cb || (ca == cb && a < b);
    });
    const auto children = static_cast<std::uint32_t>(nodes_.size());
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[node].first = children;
    nodes_[node].count = 0;
    build(filed, children, first, half);
    build(filed, children + 1, first + half, count - half);
}

void ViewBoxIndex::candidates(const ConsoleMatrix& view, std::vector<std::uint32_t>& out) const {
    out.clear();
    bool finite = true;
    for (const float v : view) finite = finite && std::isfinite(v);
    if (!finite) {
        for (std::uint32_t i = 0; i < items_; ++i) out.push_back(i);
        return;
    }
    // Every corner is outside one plane pair when, for an axis k, each point
    // of the box has clip_k above |w| (clip_k - w and clip_k + w both
    // positive) or each has it below -|w| (both negative).
    struct Plane {
        std::array<double, 4> a{};
        std::array<double, 4> magnitude{};
    };
    std::array<Plane, 6> planes{};
    const std::array<double, 4> w = column(view, 3);
    for (int k = 0; k < 3; ++k) {
        const std::array<double, 4> c = column(view, k);
        for (int m = 0; m < 4; ++m) {
            planes[2 * k].a[m] = c[m] - w[m];
            planes[2 * k + 1].a[m] = c[m] + w[m];
            planes[2 * k].magnitude[m] = planes[2 * k + 1].magnitude[m] =
                std::fabs(c[m]) + std::fabs(w[m]);
        }
    }
    // 1: the box is wholly above on axis k; -1: wholly below; 0: neither.
    const auto outside = [&planes](const Bounds& b) {
        for (int k = 0; k < 3; ++k) {
            double low[2];
            double high[2];
            double margin = 0.0;
            for (int s = 0; s < 2; ++s) {
                const Plane& p = planes[2 * k + s];
                low[s] = high[s] = p.a[3];
                double size = p.magnitude[3];
                for (int m = 0; m < 3; ++m) {
                    const double at_lo = p.a[m] * b.lo[m];
                    const double at_hi = p.a[m] * b.hi[m];
                    low[s] += std::min(at_lo, at_hi);
                    high[s] += std::max(at_lo, at_hi);
                    size += p.magnitude[m] * b.scale[m];
                }
                margin = std::max(margin, size);
            }
            if (margin > kLargestClip) return false;
            margin = margin * kRelativeMargin + kAbsoluteMargin;
            if (low[0] > margin && low[1] > margin) return true;
            if (high[0] < -margin && high[1] < -margin) return true;
        }
        return false;
    };
    if (!nodes_.empty()) {
        std::uint32_t stack[64];
        std::size_t depth = 0;
        stack[depth++] = 0;
        while (depth != 0) {
            const Node& node = nodes_[stack[--depth]];
            if (outside(node.bounds)) continue;
            if (node.count == 0) {
                stack[depth++] = node.first;
                stack[depth++] = node.first + 1;
                continue;
            }
            for (std::uint32_t k = node.first; k < node.first + node.count; ++k) {
                const std::uint32_t item = order_[k];
                if (!outside(item_bounds_[item])) out.push_back(item);
            }
        }
    }
    out.insert(out.end(), always_.begin(), always_.end());
    std::sort(out.begin(), out.end());
}

}  // namespace tovik::play
