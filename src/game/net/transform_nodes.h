#pragma once
// The transform nodes of the network modules' objects (class 0x4DF640 on the
// base 0x4DF6A0): +16 cached world matrix, byte +80 world dirty, +96 local
// matrix relative to the parent, +160 parent (0 for a root), +164 the
// children's word vector {capacity, size, block}, byte +176 its ownership.
// Matrices are row-major 4x4 floats with the translation in row 3; a
// node's world is its local matrix times its parent's world. The arithmetic
// is the console vector unit's: every operand and result finite, subnormals
// flushed to a zero of their sign, products rounded before they are added.

#include <array>
#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

inline constexpr std::uint32_t kTransformNodeClass = 0x4DF640;
inline constexpr std::uint32_t kTransformBaseClass = 0x4DF6A0;

using TransformMatrix = std::array<float, 16>;

// A subnormal becomes a zero of its sign; an infinity or NaN raises
// "Nonfinite WX transform matrix arithmetic".
float checked_float(float value);
// left x right, each operand and each step checked; nothing is returned
// when a check fails.
TransformMatrix matrix_multiply_checked(const TransformMatrix& left, const TransformMatrix& right);

TransformMatrix read_matrix(LevelLoadMemory& memory, std::uint32_t address);
void write_matrix(LevelLoadMemory& memory, std::uint32_t address, const TransformMatrix& matrix);

std::uint32_t transform_node_init(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                                  std::uint32_t matrix);
// With the default matrix at 0x55C9F0.
std::uint32_t transform_node_init_default(LevelLoadMemory& memory, LevelLoadHost& host,
                                          std::uint32_t node);
std::uint32_t transform_node_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t node, std::uint32_t flags);
std::uint32_t transform_base_destroy(LevelLoadMemory& memory, LevelLoadHost& host,
                                     std::uint32_t node, std::uint32_t flags);
// Recomputes a dirty node's world matrix, refreshing dirty ancestors first.
void transform_update(LevelLoadMemory& memory, std::uint32_t node);
void transform_refresh(LevelLoadMemory& memory, std::uint32_t node);
void transform_recompute(LevelLoadMemory& memory, std::uint32_t node);
// Marks the children dirty, and their subtrees, stopping at dirty ones.
void transform_mark_children(LevelLoadMemory& memory, std::uint32_t node);
// The world matrix, brought up to date through the node's entry 88 first.
TransformMatrix transform_world_matrix(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t node);
// Leaves the parent; with `keep` the node keeps its world placement.
void transform_detach(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                      std::uint32_t keep, std::uint32_t sp);
// Sets the local matrix so that the world matrix becomes the given one.
void transform_set_world(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                         std::uint32_t matrix);
void transform_detach_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                             std::uint32_t object, std::uint32_t keep);
void copy_matrix_at_16(LevelLoadMemory& memory, std::uint32_t record, std::uint32_t matrix);

}  // namespace tovik::lan
