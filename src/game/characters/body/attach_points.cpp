/*
 * Turns marker triangles in a character mesh into attach slots, each a bone index plus a frame.
 * compute_attach_points takes the chunks one at a time: query_chunk_positions moves the vertices
 * through the inverse-bind matrices, then attach_point_from_triple visits the triples of each bone
 * group. The first vertex's texture coordinate chooses the slot, and the triangle's shape gives
 * the axes and origin. Nothing is kept between calls except what is written into the caller's
 * slots, where a later marker with the same code replaces an earlier one. Malformed input throws
 * through fail, so slots written before the throw stay written.
 */
#include "attach_points.h"

#include <algorithm>
#include <cmath>

#include "body_vector_math.h"

namespace tovik {
namespace {

using namespace body_math;

constexpr float kUploadOffset = 32896.0f;
constexpr std::size_t kMaxChunkVertices = 30;
constexpr std::size_t kMaxChunkGroups = 8;
constexpr char kZeroVector[] = "Attach points: normalizing a zero vector";

// w is 1 so that transform_point adds the matrix's translation row in full.
ConsoleVector bind_point(const SkmVertex& vertex) {
    return {vertex.position[0], vertex.position[1], vertex.position[2], 1.0f};
}

// The unit's comparisons treat an unordered pair as "less than".
bool less(float a, float b) {
    // A NaN on either side gives true, so swapping the operands or negating the test is not
    // equivalent: !less(a, b) is false for NaN, while b <= a would be false and less_or_equal(b,
    // a) true.
    return std::isnan(a) || std::isnan(b) || a < b;
}
bool less_or_equal(float a, float b) {
    return std::isnan(a) || std::isnan(b) || a <= b;
}

// A texture coordinate clamped to [0, 1]; NaN counts as 1.
float clamp_unit(float x) {
    if (std::isnan(x)) return 1.0f;
    return std::min(std::max(0.0f, x), 1.0f);
}

float edge_length(const ConsoleVector& a, const ConsoleVector& b) {
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(std::fabs((dy * dy + dx * dx) + dz * dz));
}

// The values index the rows of `ends` and `apex` in attach_point_from_triple, so the order here
// and there must change together.
enum Edge { kAB, kBC, kCA };

}  // namespace

// The addition costs precision: floats from 32768 up to 65536 are 1/256 apart, so a coordinate of
// 0.3 is held as 32896.30078125. The third normal component travels with the position, the first
// two with the texture coordinate.
std::array<ConsoleVector, 2> vertex_upload_quadwords(const SkmVertex& v) {
    return {{{v.position[0] + kUploadOffset, v.position[1] + kUploadOffset,
              v.position[2] + kUploadOffset, v.normal[2] + kUploadOffset},
             {v.uv[0] + kUploadOffset, v.uv[1] + kUploadOffset, v.normal[0] + kUploadOffset,
              v.normal[1] + kUploadOffset}}};
}

std::vector<ConsoleVector> query_chunk_positions(const SkmChunk& chunk,
                                                 std::span<const ConsoleMatrix> matrices) {
    const std::size_t n = chunk.vertices.size();
    if (n < 1 || n > kMaxChunkVertices) fail("Hit volumes: unsupported chunk vertex count");
    const auto& groups = chunk.influences;
    if (groups.empty() || groups.size() > kMaxChunkGroups)
        fail("Hit volumes: unsupported chunk group count");
    for (const SkmInfluence& group : groups) {
        // The unsigned cast turns a negative bone into a huge index, so the one upper-bound test
        // below rejects it as well.
        const auto bone = static_cast<std::uint32_t>(group.bone);
        if (bone >= matrices.size() || bone >= kQueryMatrixCount)
            fail("Hit volumes: group bone outside the 21 query matrices");
        // first_vertex is compared with n before the subtraction, which would otherwise wrap
        // around and let a bad range through. Empty groups are refused too.
        if (group.weights.empty() || group.first_vertex > n ||
            group.weights.size() > n - group.first_vertex) {
            fail("Hit volumes: group range outside the chunk");
        }
    }
    if (groups[0].first_vertex != 0)
        fail("Hit volumes: the query program starts the first group at vertex 0");

    std::vector<ConsoleVector> result(n, ConsoleVector{});
    const SkmInfluence& first = groups[0];
    const ConsoleMatrix& m0 = matrices[static_cast<std::uint32_t>(first.bone)];
    const std::size_t m = first.weights.size();
    // With one group the weights are not multiplied in; their count only decides how many vertices
    // are transformed.
    if (groups.size() == 1) {
        for (std::size_t j = 0; j < n; ++j) {
            result[j] = j < m ? transform_point(bind_point(chunk.vertices[j]), m0)
                              : vertex_upload_quadwords(chunk.vertices[j])[1];
        }
        return result;
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (j < m) {
            const ConsoleVector p = transform_point(bind_point(chunk.vertices[j]), m0);
            for (int c = 0; c < 4; ++c) result[j][c] = p[c] * first.weights[j];
        } else {
            // The first group initializes every vertex, since the later groups only add. Those
            // past its weights start from its translation row times zero, which is zero for finite
            // matrices.
            for (int c = 0; c < 4; ++c) result[j][c] = m0[12 + c] * 0.0f;
        }
    }
    // Groups may overlap, and a vertex sums its share from each. With weights 0.75 and 0.25 it
    // ends at 0.75 of the first bone's result plus 0.25 of the second's. The sums are not
    // renormalized, so w is the total of the weights when the matrices keep w at 1.
    for (std::size_t g = 1; g < groups.size(); ++g) {
        const SkmInfluence& group = groups[g];
        const ConsoleMatrix& mg = matrices[static_cast<std::uint32_t>(group.bone)];
        for (std::size_t k = 0; k < group.weights.size(); ++k) {
            ConsoleVector& out = result[group.first_vertex + k];
            const ConsoleVector p =
                transform_point(bind_point(chunk.vertices[group.first_vertex + k]), mg);
            for (int c = 0; c < 4; ++c) out[c] = out[c] + p[c] * group.weights[k];
        }
    }
    return result;
}

// Rows 0 and 2 are built perpendicular to the axis. For a = (0, 0, 1) the helper is the x axis,
// row 0 becomes (0, 1, 0), row 1 (0, 0, 1) and row 2 (1, 0, 0). Row 1 keeps the w of the input
// unscaled.
ConsoleMatrix attach_frame_from_axis(const ConsoleVector& a) {
    const ConsoleVector h = std::fabs(a[2]) < 0.707f ? ConsoleVector{0.0f, 0.0f, 1.0f, 0.0f}
                                                     : ConsoleVector{1.0f, 0.0f, 0.0f, 0.0f};
    const float a2 = squared_length3(a);
    if (a2 == 0.0f) fail(kZeroVector);
    const ConsoleVector r0 = cross3(a, h);
    const float r2 = squared_length3(r0);
    // The cross product is zero when the axis is parallel to the helper; dividing by its length
    // would fill row 0 with infinities or NaN.
    if (r2 == 0.0f) fail(kZeroVector);
    const ConsoleVector row0 = scaled3(r0, reciprocal_length(r2), 0.0f);
    const ConsoleVector row1 = scaled3(a, reciprocal_length(a2), a[3]);
    const ConsoleVector row2 = cross3(row0, row1);
    return {row0[0], row0[1], row0[2], row0[3], row1[0], row1[1], row1[2], row1[3],
            row2[0], row2[1], row2[2], row2[3], 0.0f,    0.0f,    0.0f,    1.0f};
}

void attach_point_from_triple(const SkmChunk& chunk, std::span<const ConsoleVector> positions,
                              std::uint32_t first, std::uint32_t bone, const BoneScales& scales,
                              AttachSet& slots) {
    const std::size_t n = chunk.vertices.size();
    if (first >= n || first >= positions.size())
        fail("Attach points: a triple starts past its chunk (the original reads stale WX0 memory)");
    const auto& uv = chunk.vertices[first].uv;
    // Each coordinate contributes its quarter, 0 to 4. (0.5, 0.25) gives 2 + 4 = 6 and (0.25, 0.5)
    // gives 1 + 8 = 9. A u of exactly 1 counts as 4, so (1, 0) and (0, 0.25) both name slot 4.
    const int code =
        static_cast<int>(4.0f * clamp_unit(uv[0])) + 4 * static_cast<int>(4.0f * clamp_unit(uv[1]));
    // Codes above 9 are ordinary triangles. This return comes before the next range check, so an
    // unmarked triple may run past the chunk's end without an error, and it also keeps the slot
    // index within the ten slots.
    if (code > 9) return;
    if (std::size_t{first} + 2 >= n || std::size_t{first} + 2 >= positions.size()) {
        fail(
            "Attach points: a triple reaches past its chunk (the original reads stale "
            "scratchpad)");
    }

    const ConsoleVector& a = positions[first];
    const ConsoleVector& b = positions[first + 1];
    const ConsoleVector& c = positions[first + 2];
    const float ab = edge_length(a, b), bc = edge_length(b, c), ca = edge_length(c, a);
    // A tie between AB and BC goes to AB, and CA must be strictly longer to win. An unordered
    // comparison with CA selects CA.
    const float longest_length = !less(ab, bc) ? ab : bc;
    const Edge longest = less(longest_length, ca) ? kCA : (less(ab, bc) ? kBC : kAB);
    const float shortest_length = less_or_equal(ab, bc) ? ab : bc;
    // Ties go to the earlier edge here as well, so three equal edges make AB both longest and
    // shortest.
    const Edge shortest =
        less_or_equal(shortest_length, ca) ? (less_or_equal(ab, bc) ? kAB : kBC) : kCA;

    // The edges' endpoints in the order AB -> (A, B), BC -> (B, C), CA -> (C, A).
    const ConsoleVector* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    // The corner opposite each edge, in Edge order.
    const ConsoleVector* apex[3] = {&c, &a, &b};
    const ConsoleVector& p = *apex[longest];
    const ConsoleVector* q0 = ends[longest][0];
    const ConsoleVector* r = ends[longest][1];
    // Makes q0 the corner shared by the longest and shortest edges, so that p - q0 runs along the
    // shortest one. With AB = 3, BC = 4, CA = 5, p is B and q0 starts as C; C is not on AB, so the
    // swap makes q0 = A and r = C. When both edges are the same, the listed order stands.
    if (shortest != longest && q0 != ends[shortest][0] && q0 != ends[shortest][1]) std::swap(q0, r);

    ConsoleMatrix scale = kConsoleIdentity;
    if (scales.present) {
        if (bone >= scales.matrices.size()) fail("Attach points: bone outside the bone scales");
        scale = scales.matrices[bone];
    }
    // Only the origin goes through the bone scale; the axes below come from the unscaled
    // positions.
    const ConsoleVector w = transform_point(p, scale);

    const ConsoleVector u = {p[0] - (*q0)[0], p[1] - (*q0)[1], p[2] - (*q0)[2], p[3] - (*q0)[3]};
    const ConsoleVector v = {p[0] - (*r)[0], p[1] - (*r)[1], p[2] - (*r)[2], 0.0f};
    const ConsoleVector nrm = cross3(u, v);

    ConsoleVector x{}, y{}, z{};
    // A non-zero cross product means a real triangle. For A = (3, 0, 0), B = (0, 0, 0), C = (0, 4,
    // 0), u is (-3, 0, 0) and the normal (0, 0, 12), giving x = (0, 1, 0), y = (-1, 0, 0), z = (0,
    // 0, 1), a right-handed frame.
    if (nrm[0] != 0.0f || nrm[1] != 0.0f || nrm[2] != 0.0f) {
        const float u2 = squared_length3(u);
        if (u2 == 0.0f) fail(kZeroVector);
        const ConsoleVector un = scaled3(u, reciprocal_length(u2), 0.0f);
        const float n2 = squared_length3(nrm);
        // Can still be zero although a component is not, because the square of a very small float
        // underflows.
        if (n2 == 0.0f) fail(kZeroVector);
        const ConsoleVector nn = scaled3(nrm, reciprocal_length(n2), 0.0f);
        const ConsoleVector side = cross3(nn, un);
        x = {-side[0], -side[1], -side[2], 0.0f};
        y = {un[0], un[1], un[2], u[3]};
        z = nn;
    } else {
        // The corners lie on a line or coincide, so there is no normal. The direction of u alone
        // sets the frame, and a zero u takes the identity, because attach_frame_from_axis throws
        // on a zero axis.
        const ConsoleMatrix f = (u[0] == 0.0f && u[1] == 0.0f && u[2] == 0.0f)
                                    ? kConsoleIdentity
                                    : attach_frame_from_axis(u);
        // Row 2 is negated because rows 0 and 1 trade places as z and y; this keeps x = y cross z,
        // as in the triangle case.
        x = {0.0f - f[8], 0.0f - f[9], 0.0f - f[10], 0.0f - f[11]};
        y = {f[4], f[5], f[6], f[7]};
        z = {f[0], f[1], f[2], f[3]};
    }

    AttachSlot& slot = slots[static_cast<std::size_t>(code)];
    slot.node_word = bone & 0xFFu;
    for (int k = 0; k < 4; ++k) {
        slot.frame[k] = x[k];
        slot.frame[4 + k] = y[k];
        slot.frame[8 + k] = z[k];
        slot.frame[12 + k] = w[k];
    }
    slot.present = 1;
}

void compute_attach_points(std::span<const SkmChunk> chunks,
                           std::span<const ConsoleMatrix> inverse_binds, const BoneScales& scales,
                           AttachSet& slots) {
    if (inverse_binds.size() < kQueryMatrixCount)
        fail("Attach points: the setup loads 21 inverse-bind matrices; the skeleton has fewer");
    if (scales.present && scales.matrices.size() < kQueryMatrixCount)
        fail("Attach points: bone scales for fewer than 21 nodes");
    const auto binds = inverse_binds.first(kQueryMatrixCount);
    for (const SkmChunk& chunk : chunks) {
        // Must run before the group loop: it rejects a chunk without groups, which makes
        // influences[0] below valid, and bones of 21 or more.
        const std::vector<ConsoleVector> positions = query_chunk_positions(chunk, binds);
        const std::size_t n = chunk.vertices.size();
        std::size_t covered = 0;
        for (std::size_t g = 0; covered < n; ++g) {
            if (g >= chunk.influences.size()) {
                fail(
                    "Attach points: groups end before the triples cover the chunk (the original "
                    "reads past them)");
            }
            const SkmInfluence& group = chunk.influences[g];
            // A group's triples start at its output address relative to the first group's, not at
            // first_vertex. A group placed before the first one wraps to a huge index, which
            // attach_point_from_triple refuses.
            const auto start = static_cast<std::uint32_t>(
                static_cast<std::int32_t>(group.output_address) -
                static_cast<std::int32_t>(chunk.influences[0].output_address));
            const std::size_t m = group.weights.size();
            for (std::size_t k = 0; k < m; k += 3) {
                attach_point_from_triple(chunk, positions, start + static_cast<std::uint32_t>(k),
                                         static_cast<std::uint32_t>(group.bone), scales, slots);
            }
            // Counts whole triples, as the loop above steps: 4 weights mean triples at 0 and 3, so
            // 6 vertices are covered. Groups left over once n is reached are not visited.
            covered += 3 * ((m + 2) / 3);
        }
    }
    // Copies the present byte too, so slot 7 ends up absent when slot 0 is, and a marker coded 7
    // is overwritten. It has to follow the chunk loop.
    slots[7] = slots[0];
}

}  // namespace tovik
