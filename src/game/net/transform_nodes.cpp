/*
 * Maintains a tree of transform nodes in console memory, where a node's world matrix is its local
 * matrix times the world matrix of its parent. The world matrix at +16 is a cache, and the byte at
 * +80 marks it stale. Changes to a node mark it and its descendants, and the product is computed
 * only when a world matrix is needed, from the highest stale ancestor down. The code relies on no
 * clean node lying below a stale one. Several steps go through the node's class table, so a class
 * can supply its own routine for them.
 */
#include "transform_nodes.h"

#include "console_float.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "runtime_addresses.h"

#include <bit>
#include <cmath>
#include <stdexcept>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kDefaultMatrix = 0x55C9F0;
constexpr std::uint32_t kVectorConstruct = 0x36FCD0;
constexpr std::uint32_t kVectorDestroy = 0x36E6E0;
constexpr std::uint32_t kVectorResize = 0x1BAC40;

std::uint32_t transform_nodes_rd(LevelLoadMemory& m, std::uint32_t a, std::uint32_t size = 4) {
    return m.read(a, size);
}
void transform_nodes_wr(LevelLoadMemory& m, std::uint32_t a, std::uint32_t v,
                        std::uint32_t size = 4) {
    m.write(a, size, v);
}
// The first word of an object is the address of its class table, and the word at `offset` in that
// table is the routine to call. The class word must therefore be set before any such call.
std::uint32_t entry(LevelLoadMemory& m, std::uint32_t object, std::uint32_t offset) {
    return transform_nodes_rd(m, transform_nodes_rd(m, object) + offset);
}
bool dirty(LevelLoadMemory& m, std::uint32_t node) {
    return transform_nodes_rd(m, node + 80, 1) != 0;
}
std::uint32_t parent_of(LevelLoadMemory& m, std::uint32_t node) {
    return transform_nodes_rd(m, node + 160);
}
float at(const TransformMatrix& matrix, int row, int column) {
    return matrix[static_cast<std::size_t>(4 * row + column)];
}
float checked_product(float a, float b) {
    return checked_float(mul_flush_denormal(a, b));
}
float checked_sum(float a, float b) {
    return checked_float(add_flush_denormal(a, b));
}
void copy_matrix(LevelLoadMemory& m, std::uint32_t to, std::uint32_t from) {
    for (std::uint32_t i = 0; i < 64; i += 4)
        transform_nodes_wr(m, to + i, transform_nodes_rd(m, from + i));
}
// Stops at a node that is already marked, because its descendants are then marked too. Clearing
// the byte of a node whose parent is still marked would break this shortcut.
void mark_dirty(LevelLoadMemory& m, std::uint32_t node) {
    if (dirty(m, node)) return;
    transform_nodes_wr(m, node + 80, 1, 1);
    transform_mark_children(m, node);
}

}  // namespace

// Infinities and NaNs end the calculation with an exception instead of spreading through the tree.
float checked_float(float value) {
    if (!std::isfinite(value)) throw std::runtime_error("Nonfinite WX transform matrix arithmetic");
    return flush_denormal(value);
}

// Element (i, j) is the sum over k of left(i, k) * right(k, j), with element (i, j) at index 4 * i
// + j. Translations sit in the last row, at indexes 12 to 14. The terms are added in the order k =
// 0 to 3, and changing that order can change the rounding.
TransformMatrix matrix_multiply_checked(const TransformMatrix& left, const TransformMatrix& right) {
    TransformMatrix result{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float a = checked_float(at(right, 0, j));
            const float b = checked_float(at(left, i, 0));
            float sum = checked_product(b, a);
            for (int k = 1; k < 4; ++k) {
                const float d = checked_float(at(right, k, j));
                const float e = checked_float(at(left, i, k));
                // The product is not checked by itself: an infinite or NaN product makes the sum
                // nonfinite, and checked_sum throws.
                sum = checked_sum(sum, mul_flush_denormal(e, d));
            }
            result[static_cast<std::size_t>(4 * i + j)] = sum;
        }
    }
    return result;
}

// The words are taken bit for bit without a check, so a NaN in memory is noticed only when the
// matrix is used in arithmetic.
TransformMatrix read_matrix(LevelLoadMemory& m, std::uint32_t address) {
    TransformMatrix matrix{};
    for (std::uint32_t i = 0; i < 16; ++i)
        matrix[i] = std::bit_cast<float>(transform_nodes_rd(m, address + 4 * i));
    return matrix;
}
void write_matrix(LevelLoadMemory& m, std::uint32_t address, const TransformMatrix& matrix) {
    for (std::uint32_t i = 0; i < 16; ++i)
        transform_nodes_wr(m, address + 4 * i, std::bit_cast<std::uint32_t>(matrix[i]));
}

std::uint32_t transform_node_init(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node,
                                  std::uint32_t matrix) {
    transform_nodes_wr(m, node, kTransformBaseClass);
    copy_matrix(m, node + 16, matrix);
    // A new node starts out marked although both matrices are the same, so its first use goes
    // through a refresh.
    transform_nodes_wr(m, node + 80, 1, 1);
    transform_nodes_wr(m, node, kTransformNodeClass);
    copy_matrix(m, node + 96, matrix);
    transform_nodes_wr(m, node + 160, 0);
    host_call(h, m, kVectorConstruct, node + 164);
    // This is byte 12 of the children vector's header at +164. The vector's size is at +168 and
    // its block address at +172.
    transform_nodes_wr(m, node + 176, 1, 1);
    return node;
}
std::uint32_t transform_node_init_default(LevelLoadMemory& m, LevelLoadHost& h,
                                          std::uint32_t node) {
    return transform_node_init(m, h, node, kDefaultMatrix);
}

std::uint32_t transform_node_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node,
                                     std::uint32_t flags) {
    if (node == 0) return 0;
    // Puts this class's table back, so the calls through entries 76 and 84 below use its routines
    // even when the node belonged to another class.
    transform_nodes_wr(m, node, kTransformNodeClass);
    host_call(h, m, entry(m, node, 76), node, 1);
    // The size is read again on each pass, since the call through entry 84 is expected to remove
    // the child from the vector. If the size did not drop, the loop would not end, hence the
    // exception.
    while (const std::uint32_t size = transform_nodes_rd(m, node + 168)) {
        const std::uint32_t last =
            transform_nodes_rd(m, transform_nodes_rd(m, node + 172) + 4 * (size - 1));
        host_call(h, m, entry(m, node, 84), node, last, 1);
        if (transform_nodes_rd(m, node + 168) >= size)
            throw std::runtime_error(
                "a transform node's child detach left its children vector as long as before");
    }
    host_call(h, m, kVectorDestroy, node + 164, 0xFFFFFFFFu);
    return transform_base_destroy(m, h, node, flags);
}
std::uint32_t transform_base_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node,
                                     std::uint32_t flags) {
    if (node == 0) return 0;
    transform_nodes_wr(m, node, kTransformBaseClass);
    // Only the low 16 bits count, as a signed number: flags of 1 delete the node's block, while 0
    // and 0xFFFFFFFF (-1) leave it to the caller.
    if (static_cast<std::int16_t>(flags & 0xFFFF) > 0)
        host_call(h, m, console::kOperatorDelete, node, 0);
    return node;
}

// Uses the parent's world matrix as it stands, so callers bring the parent up to date first.
// Without a parent the world matrix is a copy of the local one.
void transform_recompute(LevelLoadMemory& m, std::uint32_t node) {
    const std::uint32_t parent = parent_of(m, node);
    if (parent == 0) {
        copy_matrix(m, node + 16, node + 96);
        return;
    }
    write_matrix(m, node + 16,
                 matrix_multiply_checked(read_matrix(m, node + 96), read_matrix(m, parent + 16)));
}
void transform_refresh(LevelLoadMemory& m, std::uint32_t node) {
    if (!dirty(m, node)) return;
    // Climbs only while ancestors are stale; a clean parent means that the ones above it are clean
    // as well.
    if (const std::uint32_t parent = parent_of(m, node); parent != 0 && dirty(m, parent))
        transform_refresh(m, parent);
    transform_recompute(m, node);
    // Cleared after the recompute, so a node whose arithmetic throws stays marked.
    transform_nodes_wr(m, node + 80, 0, 1);
}
void transform_update(LevelLoadMemory& m, std::uint32_t node) {
    if (!dirty(m, node)) return;
    if (const std::uint32_t parent = parent_of(m, node); parent != 0) transform_refresh(m, parent);
    transform_recompute(m, node);
    transform_nodes_wr(m, node + 80, 0, 1);
}
void transform_mark_children(LevelLoadMemory& m, std::uint32_t node) {
    const std::uint32_t count = transform_nodes_rd(m, node + 168);
    const std::uint32_t block = transform_nodes_rd(m, node + 172);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t child = transform_nodes_rd(m, block + 4 * i);
        // A child that is already marked has a marked subtree, so the walk does not go into it
        // again.
        if (dirty(m, child)) continue;
        transform_nodes_wr(m, child + 80, 1, 1);
        transform_mark_children(m, child);
    }
}

TransformMatrix transform_world_matrix(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node) {
    // Entry 88 has to bring the matrix at +16 up to date, because it is read straight after the
    // call.
    if (dirty(m, node)) host_call(h, m, entry(m, node, 88), node);
    return read_matrix(m, node + 16);
}

void transform_detach(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node, std::uint32_t keep,
                      std::uint32_t sp) {
    const std::uint32_t parent = parent_of(m, node);
    if (parent == 0) return;
    // The world matrix depends on the parent, so it is refreshed and saved before the link is cut.
    if (dirty(m, node)) host_call(h, m, entry(m, node, 88), node);
    copy_matrix(m, sp - 80, node + 16);
    transform_nodes_wr(m, node + 160, 0);
    const std::uint32_t block = transform_nodes_rd(m, parent + 172);
    auto last = static_cast<std::int32_t>(transform_nodes_rd(m, parent + 168)) - 1;
    for (std::int32_t j = 0; j <= last; ++j) {
        if (transform_nodes_rd(m, block + 4 * static_cast<std::uint32_t>(j)) != node) continue;
        // The last child moves into the freed slot, so the order of the children is not kept: {A,
        // N, B} without N becomes {A, B} by moving B, and the vector is then resized to 2.
        transform_nodes_wr(m, block + 4 * static_cast<std::uint32_t>(j),
                           transform_nodes_rd(m, block + 4 * static_cast<std::uint32_t>(last)));
        --last;
    }
    transform_nodes_wr(m, sp - 4, 0);
    host_call(h, m, kVectorResize, parent + 164, static_cast<std::uint32_t>(last + 1), sp - 4);
    // With `keep` set, the saved world matrix goes to entry 12 of the node's class. Otherwise the
    // local matrix stays as it is and becomes the world matrix at the next refresh, as there is no
    // parent any more.
    if (keep != 0)
        host_call(h, m, entry(m, node, 12), node, sp - 80);
    else
        mark_dirty(m, node);
}

void transform_set_world(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node,
                         std::uint32_t matrix) {
    const std::uint32_t parent = parent_of(m, node);
    if (parent == 0) {
        copy_matrix(m, node + 96, matrix);
    } else {
        // The local matrix is the wanted world matrix times the inverse of the parent's, so the
        // parent has to be current.
        if (dirty(m, parent)) host_call(h, m, entry(m, parent, 88), parent);
        const TransformMatrix g = read_matrix(m, parent + 16);
        TransformMatrix v = g;
        // The transpose stands in for the inverse of the upper 3x3 part, which holds only while
        // that part is a pure rotation without scale.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) v[static_cast<std::size_t>(4 * r + c)] = at(g, c, r);
        // A NaN compares unequal to zero and so counts as a translation.
        if (!(at(g, 3, 0) == 0.0f) || !(at(g, 3, 1) == 0.0f) || !(at(g, 3, 2) == 0.0f)) {
            // The inverse's translation is the negated one times the transposed rotation. With an
            // unrotated parent at x = 5 the row starts with -5, so a wanted world x of 7 gives a
            // local x of 2, and a later recompute gives 2 + 5 = 7 again.
            const float tx = checked_float(sub_flush_denormal(0.0f, checked_float(at(g, 3, 0))));
            const float ty = checked_float(sub_flush_denormal(0.0f, checked_float(at(g, 3, 1))));
            const float tz = checked_float(sub_flush_denormal(0.0f, checked_float(at(g, 3, 2))));
            const float w = checked_float(at(g, 3, 3));
            TransformMatrix row = v;
            for (int c = 0; c < 3; ++c) {
                const float x = checked_product(tx, checked_float(at(v, 0, c)));
                const float y = checked_sum(
                    x, mul_flush_denormal(checked_float(ty), checked_float(at(v, 1, c))));
                row[static_cast<std::size_t>(12 + c)] = checked_sum(
                    y, mul_flush_denormal(checked_float(tz), checked_float(at(v, 2, c))));
            }
            row[15] = w;
            v = row;
        }
        write_matrix(m, node + 96, matrix_multiply_checked(read_matrix(m, matrix), v));
    }
    // Only the local matrix was written; the cache at +16 keeps its old value until the next
    // refresh.
    mark_dirty(m, node);
}

// Entry 68 of the object yields its node, or 0 if it has none. Nothing happens unless that node is
// a direct child of `node`.
void transform_detach_object(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node,
                             std::uint32_t object, std::uint32_t keep) {
    if (object == 0) return;
    const std::uint32_t child = host_call(h, m, entry(m, object, 68), object);
    if (child != 0 && parent_of(m, child) == node)
        host_call(h, m, entry(m, child, 76), child, keep);
}

// Writes the matrix at +16 only and leaves the stale mark at +80 alone.
void copy_matrix_at_16(LevelLoadMemory& m, std::uint32_t record, std::uint32_t matrix) {
    copy_matrix(m, record + 16, matrix);
}

}  // namespace tovik::lan
