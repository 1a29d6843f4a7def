/*
 * Keeps red-black trees in console memory balanced: nodes are addresses, links are words read and
 * written through LevelLoadMemory, and 0 means no node. The fix-ups work on a TreeRoot, so the
 * same code serves a native variable or a root kept elsewhere. A rotation updates the root slot
 * and the parent's link separately, since the header's first word is a second record of the root.
 * In the fix-ups, d is the side (0 left, 1 right) of the uncle or sibling, opposite the node being
 * repaired.
 */
#include "console_tree.h"

#include "level_load_memory.h"

namespace tovik {

std::uint32_t tree_child(LevelLoadMemory& memory, std::uint32_t node, int d) {
    return memory.read(node + (d != 0 ? 4u : 0u), 4);
}
std::uint32_t tree_parent(LevelLoadMemory& memory, std::uint32_t node) {
    // Bit 0 is the colour, so it is masked off: a word of 0x1001 is a red node whose parent is at
    // 0x1000.
    return memory.read(node + 8, 4) & ~1u;
}
bool tree_is_red(LevelLoadMemory& memory, std::uint32_t node) {
    return node != 0 && (memory.read(node + 8, 4) & 1u) != 0;
}
void tree_set_child(LevelLoadMemory& memory, std::uint32_t node, int d, std::uint32_t child) {
    memory.write(node + (d != 0 ? 4u : 0u), 4, child);
}
void tree_set_parent(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t parent) {
    // Only the address part is replaced, so relinking a node leaves its colour alone.
    memory.write(node + 8, 4, (parent & ~1u) | (memory.read(node + 8, 4) & 1u));
}
void tree_set_red(LevelLoadMemory& memory, std::uint32_t node, bool red) {
    memory.write(node + 8, 4, (memory.read(node + 8, 4) & ~1u) | (red ? 1u : 0u));
}

namespace {
// In `parent`, the child link that pointed at `old_child` now points at
// `new_child` (the header's first word is the root word, so this also keeps
// the header up to date).
void replace_child(LevelLoadMemory& memory, std::uint32_t parent, std::uint32_t old_child,
                   std::uint32_t new_child) {
    if (parent == 0) return;
    if (tree_child(memory, parent, 0) == old_child) {
        tree_set_child(memory, parent, 0, new_child);
    } else if (tree_child(memory, parent, 1) == old_child) {
        tree_set_child(memory, parent, 1, new_child);
    }
}
}  // namespace

void TreeRoot::rotate(LevelLoadMemory& memory, std::uint32_t x, int d) {
    rotate_node(memory, x, d, *this);
}
std::uint32_t TreeRoot::successor(LevelLoadMemory& memory, std::uint32_t z) {
    return tree_successor(memory, z);
}

// Child y on side d rises into x's place, x goes down on y's other side, and y's inner subtree
// crosses over to x, which keeps the key order. y must exist: its links are used without a check
// for 0.
void rotate_node(LevelLoadMemory& memory, std::uint32_t x, int d, TreeRoot& root) {
    const std::uint32_t y = tree_child(memory, x, d);
    if (x == root.get()) root.set(y);
    const std::uint32_t inner = tree_child(memory, y, 1 - d);
    tree_set_child(memory, x, d, inner);
    if (inner != 0) tree_set_parent(memory, inner, x);
    // Read while x still points up; the last step makes y its parent.
    const std::uint32_t parent = tree_parent(memory, x);
    tree_set_parent(memory, y, parent);
    replace_child(memory, parent, x, y);
    tree_set_child(memory, y, 1 - d, x);
    tree_set_parent(memory, x, y);
}

// With root 5, its right child 8 and 8's left child 6, the successor of 5 is 6 (down the right
// subtree) and that of 6 is 8 (one step up).
std::uint32_t tree_successor(LevelLoadMemory& memory, std::uint32_t z) {
    std::uint32_t right = tree_child(memory, z, 1);
    if (right != 0) {
        while (tree_child(memory, right, 0) != 0) right = tree_child(memory, right, 0);
        return right;
    }
    std::uint32_t node = z;
    std::uint32_t parent = tree_parent(memory, node);
    while (parent != 0 && tree_child(memory, parent, 1) == node) {
        node = parent;
        parent = tree_parent(memory, node);
    }
    return parent;
}

// x must already be linked into the tree, with the root up to date. Example: black 30 has a red
// left child 10, whose right child 20 is new. d is 1, the first rotation lifts 20 over 10, the
// second lifts it over 30, and black 20 ends up above red 10 and 30.
void tree_insert_rebalance(LevelLoadMemory& memory, std::uint32_t x, TreeRoot& root) {
    tree_set_red(memory, x, true);
    while (x != root.get() && tree_is_red(memory, tree_parent(memory, x))) {
        std::uint32_t p = tree_parent(memory, x);
        const std::uint32_t g = tree_parent(memory, p);
        const int d = tree_child(memory, g, 0) == p ? 1 : 0;
        const std::uint32_t u = tree_child(memory, g, d);
        // A red uncle needs no rotation: the grandparent's black moves down to both its children,
        // and the grandparent, now red, may clash with its own parent, so the loop goes on from
        // there.
        if (tree_is_red(memory, u)) {
            tree_set_red(memory, p, false);
            tree_set_red(memory, u, false);
            tree_set_red(memory, g, true);
            x = g;
            continue;
        }
        // An inner grandchild is first turned into an outer one, because the rotation at the
        // grandparent would only move it to the other side.
        if (x == tree_child(memory, p, d)) {
            root.rotate(memory, p, d);
            x = p;
        }
        p = tree_parent(memory, x);
        tree_set_red(memory, p, false);
        tree_set_red(memory, tree_parent(memory, p), true);
        root.rotate(memory, tree_parent(memory, p), 1 - d);
    }
    // Recolouring can carry red up to the root, which must stay black.
    tree_set_red(memory, root.get(), false);
}

// Takes z out, putting its in-order successor y in its place when z has two children, then repairs
// the black counts. Example: black 20 has black children 10 and 30, and 30 has a red right child
// 40. Erasing 10 gives x = 0, d = 1 and w = 30; the far child 40 is red, so 40 turns black and 30
// is lifted over 20.
void tree_erase_rebalance(LevelLoadMemory& memory, std::uint32_t z, TreeRoot& root) {
    const bool z_was_root = z == root.get();
    const bool two_children = tree_child(memory, z, 0) != 0 && tree_child(memory, z, 1) != 0;
    const std::uint32_t y = two_children ? root.successor(memory, z) : z;
    std::uint32_t x =
        tree_child(memory, y, 0) != 0 ? tree_child(memory, y, 0) : tree_child(memory, y, 1);

    // Step y out of its place; x takes it.
    const std::uint32_t y_parent = tree_parent(memory, y);
    // Taken before y is unlinked. x may be 0, so its side and its parent xp cannot be found from x
    // later.
    int d = tree_child(memory, y_parent, 0) == y ? 1 : 0;  // 1: x stands on the left
    if (x != 0) tree_set_parent(memory, x, y_parent);
    replace_child(memory, y_parent, y, x);
    if (y == root.get()) root.set(x);
    // Saved now, because y is about to take z's colour.
    const bool removed_red = tree_is_red(memory, y);
    std::uint32_t xp = y_parent;

    if (y != z) {
        // y takes z's place, children and colour.
        const std::uint32_t z_parent = tree_parent(memory, z);
        tree_set_parent(memory, y, z_parent);
        replace_child(memory, z_parent, z, y);
        const std::uint32_t left = tree_child(memory, z, 0);
        tree_set_child(memory, y, 0, left);
        if (left != 0)
            tree_set_parent(memory, left, y);
        else
            xp = y;
        // Read again after y stepped out: if y was z's own right child, this link now holds x, and
        // y does not become its own child.
        const std::uint32_t right = tree_child(memory, z, 1);
        tree_set_child(memory, y, 1, right);
        if (right != 0)
            tree_set_parent(memory, right, y);
        else
            xp = y;
        tree_set_red(memory, y, tree_is_red(memory, z));
        if (z_was_root) root.set(y);
        if (x != 0) xp = tree_parent(memory, x);
    }

    if (y == z && x == 0 && z_was_root) return;  // the tree is now empty
    // Taking out a red node leaves the black counts as they were.
    if (removed_red) return;

    while (x != root.get()) {
        if (tree_is_red(memory, x)) break;
        std::uint32_t w = tree_child(memory, xp, d);
        // A red sibling is rotated up so that x gets a black sibling, which the cases below rely
        // on.
        if (tree_is_red(memory, w)) {
            tree_set_red(memory, w, false);
            tree_set_red(memory, xp, true);
            root.rotate(memory, xp, d);
            w = tree_child(memory, xp, d);
        }
        const std::uint32_t near = tree_child(memory, w, 1 - d);
        std::uint32_t far = tree_child(memory, w, d);
        if (!tree_is_red(memory, near) && !tree_is_red(memory, far)) {
            // Painting the sibling red makes both sides equally short, so the shortage moves up to
            // the parent.
            tree_set_red(memory, w, true);
            x = xp;
            xp = tree_parent(memory, x);
            d = tree_child(memory, xp, 0) == x ? 1 : 0;
            continue;
        }
        // Only the near child is red: this turn puts a red node on the far side, as the final
        // rotation needs.
        if (!tree_is_red(memory, far)) {
            tree_set_red(memory, near, false);
            tree_set_red(memory, w, true);
            root.rotate(memory, w, 1 - d);
            w = tree_child(memory, xp, d);
            far = tree_child(memory, w, d);
        }
        // The sibling takes over the parent's colour, so nothing above changes, while the parent,
        // now black, gives x's side the missing black.
        tree_set_red(memory, w, tree_is_red(memory, xp));
        tree_set_red(memory, xp, false);
        tree_set_red(memory, far, false);
        root.rotate(memory, xp, d);
        break;
    }
    if (x != 0) tree_set_red(memory, x, false);
}

void LevelLoadMemory::rb_insert_rebalance(std::uint32_t node, std::uint32_t& root) {
    NativeRoot ref{root};
    tree_insert_rebalance(*this, node, ref);
}

void rb_erase_rebalance(LevelLoadMemory& memory, std::uint32_t z, std::uint32_t& root) {
    NativeRoot ref{root};
    tree_erase_rebalance(memory, z, ref);
}

void rb_rotate_console_root(LevelLoadMemory& memory, std::uint32_t x, std::uint32_t root_in,
                            std::uint32_t root_out, int d) {
    std::uint32_t root = memory.read(root_in, 4);
    // Decided before the rotation, which moves the local root on to the lifted child.
    const bool was_root = x == root;
    NativeRoot ref{root};
    rotate_node(memory, x, d, ref);
    if (was_root) memory.write(root_out, 4, root);
}

}  // namespace tovik
