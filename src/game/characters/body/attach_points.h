#pragma once
// Attach points: small marker triangles in a character's LOD0 mesh say where
// weapons, holsters and gear hang. Each marker becomes one of ten slots: the
// skeleton node it follows and a frame relative to that node. The chunk
// query below is the vector-unit program that skins a chunk's vertices by
// its bone groups; the hit volumes run it too.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "console_matrix.h"
#include "skm_model.h"

namespace tovik {

// The vector unit holds this many node matrices for a query.
inline constexpr std::size_t kQueryMatrixCount = 21;

// Per-node scale matrices; when absent every node uses the identity.
struct BoneScales {
    std::span<const ConsoleMatrix> matrices;
    bool present = false;
};

struct AttachSlot {
    std::uint32_t node_word = 0;  // node index in the low 8 bits
    ConsoleMatrix frame{};        // rows X, Y, Z, W
    std::uint8_t present = 0;
};

inline constexpr std::size_t kAttachSlotCount = 10;
using AttachSet = std::array<AttachSlot, kAttachSlotCount>;

// The two words the unit stores for a vertex, with the float offset its
// unpack leaves on them: (x, y, z, f5) and (s, t, f3, f4), each + 32896.0.
std::array<ConsoleVector, 2> vertex_upload_quadwords(const SkmVertex& vertex);

// One value per vertex: the position blended by the chunk's bone groups
// through `matrices`. A single-group chunk leaves the vertices past its
// weights holding their second upload word (+32896.0), as the unit does.
std::vector<ConsoleVector> query_chunk_positions(const SkmChunk& chunk,
                                                 std::span<const ConsoleMatrix> matrices);

// Writes the slots named by the markers of every chunk, then copies slot 0
// into slot 7. The caller clears the present bytes first; unnamed slots keep
// what they held.
void compute_attach_points(std::span<const SkmChunk> chunks,
                           std::span<const ConsoleMatrix> inverse_binds, const BoneScales& scales,
                           AttachSet& slots);

// One marker triangle at vertex `first` of the chunk, whose query result is
// `positions`.
void attach_point_from_triple(const SkmChunk& chunk, std::span<const ConsoleVector> positions,
                              std::uint32_t first, std::uint32_t bone, const BoneScales& scales,
                              AttachSet& slots);

// A frame whose row 1 is the axis (for markers that collapse to a line).
ConsoleMatrix attach_frame_from_axis(const ConsoleVector& axis);

}  // namespace tovik
