#pragma once
// Which of a level's scene object records a frame's view may see, without
// the exact clip of every box: the records that keep their place for the
// whole level are filed once, when the level is built, in a tree of
// world-space boxes; a frame's clip matrix rules out each branch whose box
// lies wholly beyond one of the view's planes by a margin wider than any
// rounding of the exact test, and hands out what is left, with every record
// that moves, for the exact test. A record the tree rules out is one the
// exact test would have found outside (code 0x80), so a pass that skips
// the outside records gives the same result either way.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console_matrix.h"
#include "scene_filing.h"

namespace tovik::play {

class ViewBoxIndex {
public:
    ViewBoxIndex() = default;
    // Item i stands for the scene object record `records[objects[i]]`. An
    // item whose record is marked in `moving` (its placement changes during
    // the level), whose record is past `records`, or whose box and placement
    // the tree cannot bound (values that are not finite or too large, a
    // placement that is not a turn and a move) is handed out every frame.
    ViewBoxIndex(std::span<const std::uint64_t> objects, std::span<const SceneObjectRecord> records,
                 const std::vector<bool>& moving);

    // The items `view` (a clip matrix of row vectors) may see, in item order,
    // into `out` (emptied first): every item the tree does not rule out and
    // every item handed out every frame. A view with a value that is not
    // finite rules nothing out.
    void candidates(const ConsoleMatrix& view, std::vector<std::uint32_t>& out) const;

    std::size_t size() const { return items_; }
    // Items filed in the tree; the rest are handed out every frame.
    std::size_t filed() const { return order_.size(); }

private:
    // A world-space box with, per axis, a bound of the magnitudes the exact
    // test sums on the way to its clip coordinates (the rounding's scale).
    struct Bounds {
        std::array<double, 3> lo{};
        std::array<double, 3> hi{};
        std::array<double, 3> scale{};
    };
    struct Node {
        Bounds bounds;
        std::uint32_t first = 0;  // into order_ (a leaf) or nodes_ (its first child)
        std::uint32_t count = 0;  // a leaf's items; 0 for a branch of two children
    };
    void build(std::vector<std::uint32_t>& filed, std::uint32_t node, std::uint32_t first,
               std::uint32_t count);

    std::size_t items_ = 0;
    std::vector<Bounds> item_bounds_;   // by item
    std::vector<std::uint32_t> order_;  // the filed items, leaf by leaf
    std::vector<Node> nodes_;           // nodes_[0]: the root, when any item is filed
    std::vector<std::uint32_t> always_;
};

}  // namespace tovik::play
