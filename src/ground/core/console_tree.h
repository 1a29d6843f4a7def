#pragma once
// Red-black map trees kept in console memory, as the console's network library
// keeps its registries. Node layout (4-byte little-endian words):
//   +0 left child (0 when absent), +4 right child, +8 parent address with the
//   colour in bit 0 (1 red, 0 black), +12 payload (the key of integer maps).
// A map's header node sits at map+4 (its first word is the root), so the
// root's parent is the header and the header stands for end().

#include <cstdint>

namespace tovik {

class LevelLoadMemory;

// Where a tree's root lives while a fix-up runs: a native slot, or console
// words. Rotations and successor look-ups go natively unless a subclass
// reaches console routines for them.
class TreeRoot {
public:
    virtual ~TreeRoot() = default;
    virtual std::uint32_t get() = 0;
    virtual void set(std::uint32_t root) = 0;
    virtual void rotate(LevelLoadMemory& memory, std::uint32_t x, int d);
    virtual std::uint32_t successor(LevelLoadMemory& memory, std::uint32_t z);
};

struct NativeRoot final : TreeRoot {
    explicit NativeRoot(std::uint32_t& root_slot) : slot(root_slot) {}
    std::uint32_t get() override { return slot; }
    void set(std::uint32_t root) override { slot = root; }
    std::uint32_t& slot;
};

// Node field access.
std::uint32_t tree_child(LevelLoadMemory& memory, std::uint32_t node, int d);
std::uint32_t tree_parent(LevelLoadMemory& memory, std::uint32_t node);
bool tree_is_red(LevelLoadMemory& memory, std::uint32_t node);  // absent nodes are black
void tree_set_child(LevelLoadMemory& memory, std::uint32_t node, int d, std::uint32_t child);
void tree_set_parent(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t parent);
void tree_set_red(LevelLoadMemory& memory, std::uint32_t node, bool red);

// Rotation lifting x.child[d], natively, with the root held by `root`.
void rotate_node(LevelLoadMemory& memory, std::uint32_t x, int d, TreeRoot& root);
// In-order successor: leftmost of the right subtree, else the first ancestor
// reached from a left child (the header after the last node).
std::uint32_t tree_successor(LevelLoadMemory& memory, std::uint32_t z);

// The fix-ups, on any root reference.
void tree_insert_rebalance(LevelLoadMemory& memory, std::uint32_t x, TreeRoot& root);
void tree_erase_rebalance(LevelLoadMemory& memory, std::uint32_t z, TreeRoot& root);

// The console's own rotation: the root is read from `root_in` and, when x was
// the root, the new root is written to `root_out` (callers may pass one word
// twice).
void rb_rotate_console_root(LevelLoadMemory& memory, std::uint32_t x, std::uint32_t root_in,
                            std::uint32_t root_out, int d);
// Unlinks z and restores the red-black rules; the root is held natively.
void rb_erase_rebalance(LevelLoadMemory& memory, std::uint32_t z, std::uint32_t& root);

}  // namespace tovik
