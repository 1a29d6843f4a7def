/*
 * Poses a character's mesh chunks straight into ray space, where component 1 is depth along the
 * ray and the other two give the distance from it, so a hit test is a comparison per vertex.
 * HitVolumeQuery::run builds the frame and matrices, scan_hit_parts looks for vertices near the
 * axis, gore_pass marks the finer mesh and may improve the hit, and resolve_hit_point turns the
 * winning indexes into a point and bone groups. The steps share one HitVolumeRecord, whose radius
 * must be set beforehand, and one Wx0Image that each chunk query overwrites in part. Resolving
 * therefore has to come after the scan.
 */
#include "hit_volumes.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "body_vector_math.h"

namespace tovik {
namespace {

using namespace body_math;

constexpr char kUnpackPastImage[] = "Hit volumes: chunk UNPACK reaches the WX0 metadata qwords";
constexpr char kNearestUnwritten[] = "Hit volumes: record +28 read before it was written";
constexpr char kDegenerateSide[] = "Hit volumes: degenerate ray side axis";
constexpr float kStartNearest = 10000000.0f;
constexpr float kGoreRadiusSquared = 0.04f;
constexpr std::size_t kMaxParts = 0xFFFF;
// Quadwords below this hold vertices; the hit point is read only from there.
constexpr std::size_t kVertexImageEnd = 64;

// A ray-space point's squared distance from the axis and its score: lower is
// nearer the ray's start and its axis.
float axis_distance_squared(const ConsoleVector& v) {
    // Component 1 is left out because it is depth, not offset. The result stays squared, so
    // callers compare it with squared radii.
    return v[0] * v[0] + v[2] * v[2];
}
float hit_score(const ConsoleVector& v, float l) {
    // Depth counts a quarter and the squared offset counts in full: depth 8 with offset squared
    // 0.04 scores 2.04. A vertex behind the ray's start has negative depth, which lowers its
    // score.
    return v[1] * 0.25f + std::fabs(l);
}

// Bit 0x100 is set in every result, so a returned flag word cannot be mistaken for the 0 that run
// gives for no hit.
std::uint32_t flags_of_class(std::int32_t klass) {
    switch (klass) {
        case 4:
        case 16:
            return 0x140;
        case 12:
            return 0x180;
        case 20:
            return 0x120;
        default:
            return 0x100;
    }
}

HitEffectKind entry_kind(std::int32_t klass) {
    if (klass == 16) return HitEffectKind::kEntryClass16;
    if (klass == 12) return HitEffectKind::kEntryClass12;
    return HitEffectKind::kEntry;
}

// The point `distance` along the frame's direction from its origin.
ConsoleVector point_along(const ConsoleMatrix& r, float distance) {
    ConsoleVector out{};
    // This is the row vector (0, distance, 0, 1) times the frame, written out. The fourth
    // component becomes r[7] * distance + 1, which is 1 when the ray direction's own fourth
    // component is 0.
    for (int c = 0; c < 4; ++c)
        out[c] = ((r[c] * 0.0f + r[4 + c] * distance) + r[8 + c] * 0.0f) + r[12 + c] * 1.0f;
    return out;
}

// One ray-space vertex against the nearest and the farthest hit so far.
void consider_vertex(HitVolumeRecord& record, const ConsoleVector& v, float score,
                     std::int32_t klass, std::size_t vertex, std::size_t chunk, std::size_t part) {
    // The strict comparison lets the earlier vertex keep a tie, so the order in which parts and
    // chunks are visited decides between equal scores.
    if (record.nearest_score > score) {
        record.nearest_score = score;
        record.nearest_distance = v[1];
        record.nearest_class = klass;
        record.nearest_written = 1;
        record.nearest_vertex = static_cast<std::uint16_t>(vertex);
        record.nearest_chunk = static_cast<std::uint16_t>(chunk);
        record.nearest_part = static_cast<std::uint16_t>(part);
    }
    // Ties keep the earlier vertex here too. No vertex, chunk or part index is stored for the
    // farthest hit, since the exit effect needs just its distance and class.
    if (!(record.farthest_score >= score)) {
        record.farthest_score = score;
        record.farthest_distance = v[1];
        record.farthest_class = klass;
        record.farthest_written = 1;
    }
}

void put_quadword(Wx0Image& image, std::size_t at, const ConsoleVector& value) {
    // Valid slots are 0 to 103. The check comes before both writes, so a chunk that is too large
    // cannot touch memory beyond the image.
    if (at >= kWx0ImageQuadwords) fail(kUnpackPastImage);
    image.quadwords[at] = value;
    image.written[at] = 1;
}

}  // namespace

void Wx0Image::clear() {
    quadwords.fill(ConsoleVector{});
    written.fill(0);
    complete = 1;
}

RayFrame make_ray_frame(const ConsoleVector& p, const ConsoleVector& d) {
    const float s2 = (d[1] * d[1] + d[0] * d[0]) + d[2] * d[2];
    if (s2 == 0.0f) fail("Hit volumes: zero-length ray direction");
    const ConsoleVector dn = scaled3(d, reciprocal_length(s2), 0.0f);
    ConsoleVector side{}, third{};
    bool built = false;
    // The side axis here is the direction crossed with the z axis, which shrinks to nothing as the
    // two line up. From a z of 0.707 upwards the other construction, based on the x axis, is used
    // instead.
    if (dn[2] < 0.707f) {
        side = {dn[1], -dn[0], 0.0f, 0.0f};
        const float side2 = squared_length3(side);
        // A ray straight down has no side axis this way; it takes the frame
        // of the other branch below, which has one, instead of stopping play.
        if (side2 != 0.0f) {
            side = scaled3(side, reciprocal_length(side2), 0.0f);
            third = cross3(side, dn);
            built = true;
        }
    }
    if (!built) {
        // For a direction of (0, 0, -1) this gives third = (0, 1, 0) and then side = (1, 0, 0).
        // Both branches produce the same handedness, because side x direction = third holds in
        // each.
        third = {0.0f, -dn[2], dn[1], 0.0f};
        const float third2 = squared_length3(third);
        if (third2 == 0.0f) fail(kDegenerateSide);
        third = scaled3(third, reciprocal_length(third2), 0.0f);
        side = cross3(dn, third);
    }
    RayFrame ray;
    // The origin's fourth component is replaced by 1. The direction's is carried over without
    // being normalised, and it reappears in the exit effect's direction.
    ray.frame = {side[0],  side[1],  side[2],  0.0f, dn[0], dn[1], dn[2], d[3],
                 third[0], third[1], third[2], 0.0f, p[0],  p[1],  p[2],  1.0f};
    ray.inverse = invert_rigid_matrix(ray.frame);
    ray.direction = {dn[0], dn[1], dn[2], d[3]};
    return ray;
}

QueryMatrices build_query_matrices(std::span<const ConsoleMatrix> nodes,
                                   std::span<const ConsoleMatrix> inverse_binds,
                                   const ConsoleMatrix& root, const ConsoleMatrix& ray_inverse) {
    if (nodes.size() < kQueryMatrixCount)
        fail("Hit volumes: the query loads 21 node matrices; the skeleton has fewer");
    if (inverse_binds.size() != nodes.size())
        fail("Hit volumes: inverse bind count differs from the node count");
    // Root and ray inverse are the same for every node, so their product is formed once outside
    // the loop.
    const ConsoleMatrix s = multiply_matrices(root, ray_inverse);
    QueryMatrices q;
    for (std::size_t i = 0; i < kQueryMatrixCount; ++i)
        q[i] = multiply_matrices(multiply_matrices(inverse_binds[i], nodes[i]), s);
    return q;
}

void write_query_image(Wx0Image& image, const SkmChunk& chunk,
                       std::span<const ConsoleVector> result) {
    // Vertices fill quadwords 4 to 2n + 3 and the raw words start at 2n + 4: with 10 vertices that
    // is 4 to 23, then 24 onwards. The query results go in last because they must replace the odd
    // upload quadword of each vertex.
    const std::size_t n = chunk.vertices.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto words = vertex_upload_quadwords(chunk.vertices[i]);
        put_quadword(image, 2 * i + 4, words[0]);
        put_quadword(image, 2 * i + 5, words[1]);
    }
    // Entries are packed four to a quadword and each list is rounded up by itself. Five primitives
    // with groups of 4 and 6 weights need 2 + 1 + 2 = 5; with a single group the weights are not
    // counted.
    std::size_t expected = (chunk.primitives.size() + 3) / 4;
    if (chunk.influences.size() >= 2) {
        for (const SkmInfluence& group : chunk.influences)
            expected += (group.weights.size() + 3) / 4;
    }
    // The flag is only lowered here and stays down until clear(), so one chunk with a mismatch
    // marks the image for the rest of the scan.
    if (chunk.raw_words.size() != expected) image.complete = 0;
    for (std::size_t i = 0; i < chunk.raw_words.size(); ++i) {
        const auto& raw = chunk.raw_words[i];
        // The bit patterns are kept as they are; converting the integers to float values would
        // change what a later read of these slots returns.
        put_quadword(image, 2 * n + 4 + i,
                     {std::bit_cast<float>(raw[0]), std::bit_cast<float>(raw[1]),
                      std::bit_cast<float>(raw[2]), std::bit_cast<float>(raw[3])});
    }
    for (std::size_t i = 0; i < result.size(); ++i) put_quadword(image, 2 * i + 5, result[i]);
}

std::vector<ConsoleVector> query_into_image(Wx0Image& image, const SkmChunk& chunk,
                                            std::span<const ConsoleMatrix> matrices) {
    std::vector<ConsoleVector> result = query_chunk_positions(chunk, matrices);
    write_query_image(image, chunk, result);
    return result;
}

void gore_pass(const HitPart& part, std::size_t part_index, std::span<std::uint8_t> gore_bytes,
               std::span<const ConsoleMatrix> matrices, HitVolumeRecord& record, Wx0Image& image) {
    if (part.lod0 == nullptr) fail("Hit volumes: gore pass on a part without a LOD0 mesh");
    const auto& chunks = part.lod0->chunks;
    if (gore_bytes.size() / kGoreBytesPerChunk < chunks.size())
        fail("Hit volumes: gore array shorter than its LOD0 chunks");
    // The mask leaves a multiple of 4 from 0 to 28. This pass takes the class from gore_class,
    // whereas the scan takes it from scan_class, so the same part can report either.
    const std::int32_t klass = part.gore_class & 0x1C;
    for (std::size_t r = 0; r < chunks.size(); ++r) {
        const std::vector<ConsoleVector> v = query_into_image(image, chunks[r], matrices);
        for (std::size_t i = 0; i < v.size(); ++i) {
            const float l = axis_distance_squared(v[i]);
            // Gore reaches 0.2 units from the axis whatever the record's radius is. The negated
            // test also skips a vertex whose distance is NaN.
            if (!(l < kGoreRadiusSquared)) continue;
            consider_vertex(record, v[i], hit_score(v[i], l), klass, i, r, part_index);
            // The amount falls off with squared distance: 200 on the axis, 40 at 0.01, and the
            // minimum of 1 from about 0.0125 outwards.
            const auto added = std::max(1, static_cast<int>(200.0f - 16000.0f * l));
            std::uint8_t& byte = gore_bytes[kGoreBytesPerChunk * r + i];
            // The sum is an int so that it cannot wrap within a byte. A vertex that gains 40 per
            // hit goes 40, 80, then 120, which is past 90 and becomes kGoreFull.
            const int sum = byte + added;
            byte = sum >= 91 ? kGoreFull : static_cast<std::uint8_t>(sum);
        }
    }
}

void resolve_hit_point(std::span<const HitPart> parts, std::span<const ConsoleMatrix> matrices,
                       HitVolumeRecord& record, Wx0Image& image) {
    if (record.nearest_part >= parts.size()) fail("Hit volumes: hit part outside the model");
    const HitPart& part = parts[record.nearest_part];
    if (part.lod0 == nullptr)
        fail("Hit volumes: hit part without a LOD0 mesh (the original reads a null record)");
    // The indexes may come from the LOD1 scan, so they need not exist in the LOD0 mesh and are
    // checked before use.
    if (record.nearest_chunk >= part.lod0->chunks.size()) {
        fail(
            "Hit volumes: chunk index outside the LOD0 mesh (the original reads past its "
            "descriptors)");
    }
    const SkmChunk& chunk = part.lod0->chunks[record.nearest_chunk];
    query_into_image(image, chunk, matrices);

    const std::size_t vertex = record.nearest_vertex;
    const std::size_t q = 2 * vertex + 5;
    // Vertex 29 maps to quadword 63, the last one accepted; vertex 30 would map to 65.
    if (q >= kVertexImageEnd || !image.written[q])
        fail("Hit volumes: 0038ba80 reads a WX0 qword this query did not write");
    // A vertex index beyond this chunk lands on raw words or on what an earlier chunk left behind.
    // That content is accepted only if every chunk's raw words matched their counts.
    if (vertex >= chunk.vertices.size() && !image.complete) {
        fail(
            "Hit volumes: 0038ba80 reads past the LOD0 chunk and a chunk lacks its raw UNPACK "
            "words");
    }
    record.hit_point = image.quadwords[q];
    record.hit_point_written = 1;

    const auto& groups = chunk.influences;
    if (groups.empty() || groups.size() > 8) fail("Hit volumes: unsupported group count");
    record.group_count = static_cast<std::uint8_t>(groups.size() & 0x0F);
    record.groups_written = 1;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const SkmInfluence& group = groups[i];
        // Taken relative to the first group, the output address becomes a starting vertex index.
        // Signed arithmetic lets a group placed before the first one yield a negative start.
        const std::int64_t start = std::int64_t{group.output_address} - groups[0].output_address;
        const auto v = static_cast<std::int64_t>(vertex);
        const auto bone = static_cast<std::uint8_t>(group.bone);
        if (start <= v && v <= start + static_cast<std::int64_t>(group.weights.size())) {
            record.groups[i] = static_cast<std::int8_t>(bone);
            if (!record.nearest_written) fail(kNearestUnwritten);
            // Groups act in order on the class left by the previous one. From class 8, bone 9 then
            // bone 5 gives 4 and then 12, while bone 5 then bone 9 gives 12 and stays there.
            if ((bone == 2 || bone == 5 || bone == 8 || bone == 10) && record.nearest_class != 20)
                record.nearest_class = 12;
            if ((bone == 9 || bone == 14) && record.nearest_class == 8) record.nearest_class = 4;
        } else {
            // Bone 7 is stored as -7. Bone 0 has no negative, so it reads the same inside and
            // outside its group.
            record.groups[i] = static_cast<std::int8_t>(static_cast<std::uint8_t>(0u - bone));
        }
    }
}

std::int32_t scan_hit_parts(std::span<const HitPart> parts, ActorGoreState& gore,
                            std::span<const ConsoleMatrix> matrices, std::int32_t mode,
                            HitVolumeRecord& record, Wx0Image& image) {
    if (matrices.size() < kQueryMatrixCount) fail("Hit volumes: 21 query matrices are required");
    if (gore.arrays.size() != parts.size())
        fail("Hit volumes: gore arrays differ from the part count");
    // Part indexes are stored in 16 bits; at this limit the highest is 65534, which still fits.
    if (parts.size() > kMaxParts) fail("Hit volumes: part count above +23c0");

    // Only the scores are reset, so the written flags keep their incoming values and each query
    // needs a fresh record.
    record.nearest_score = kStartNearest;
    record.farthest_score = -kStartNearest;
    const float r2 = record.radius * record.radius;
    // Cleared once per scan and not between chunks, because resolve_hit_point may read what
    // earlier chunks left.
    image.clear();
    if (parts.empty()) return 0;

    bool in_range = false;
    bool gore_applied = false;
    for (std::size_t d = parts.size(); d-- > 0;) {
        const HitPart& part = parts[d];
        const std::int32_t klass = part.scan_class & 0x1C;
        // In mode 1 a part of class 8 stops at its first vertex in range and one of class 12 is
        // scanned to the end. Bit 0x80 of gore_class then overrides this, so such a part never
        // stops or takes gore.
        bool stop = mode == 2 || (mode == 1 && klass < 12);
        if ((part.gore_class & 0x80) != 0) stop = false;
        if (part.lod1 == nullptr || klass == 28) continue;

        const auto& chunks = part.lod1->chunks;
        // The chunk count doubles as the mark for a scan that did not stop, which is why the loop
        // and the test after it compare against it.
        std::size_t stopped_at = chunks.size();
        for (std::size_t f = 0; f < chunks.size() && stopped_at == chunks.size(); ++f) {
            const std::vector<ConsoleVector> v = query_into_image(image, chunks[f], matrices);
            for (std::size_t i = 0; i < v.size(); ++i) {
                const float l = axis_distance_squared(v[i]);
                if (!(r2 > l)) continue;
                in_range = true;
                consider_vertex(record, v[i], hit_score(v[i], l), klass, i, f, d);
                if (stop) {
                    stopped_at = f;
                    break;
                }
            }
        }
        if (stopped_at == chunks.size()) continue;

        // The unit has already fetched the next chunk when the scan stops.
        if (stopped_at + 1 < chunks.size())
            query_into_image(image, chunks[stopped_at + 1], matrices);
        GoreArray& array = gore.arrays[d];
        if (part.lod0 == nullptr) fail("Hit volumes: gore pass on a part without a LOD0 mesh");
        // A part's gore bytes are created, zeroed, the first time it takes gore; later hits add to
        // the existing values.
        if (!array.present) {
            array.bytes.assign(kGoreBytesPerChunk * part.lod0->chunks.size(), 0);
            array.present = 1;
        }
        gore_applied = true;
        gore_pass(part, d, array.bytes, matrices, record, image);
    }
    if (!in_range) return 0;
    resolve_hit_point(parts, matrices, record, image);
    if (gore_applied) gore.counter = 1;
    if (!record.nearest_written) fail(kNearestUnwritten);
    // The class is read after resolve_hit_point, which may have changed it according to the bones.
    return record.nearest_class;
}

std::uint32_t HitVolumeQuery::run(const ConsoleVector& point, const ConsoleVector& direction,
                                  std::int32_t mode, HitVolumeRecord& record,
                                  std::vector<HitEffectRecord>& effects) const {
    if (gore == nullptr || wound_mark == nullptr) fail("Hit volumes: actor gore state missing");
    const RayFrame ray = make_ray_frame(point, direction);
    const QueryMatrices q = build_query_matrices(nodes, inverse_binds, root, ray.inverse);
    apply_pending_gore(parts, *gore);
    Wx0Image image;
    const std::int32_t c = scan_hit_parts(parts, *gore, q, mode, record, image);
    if (c == 0) return 0;
    const std::uint32_t flags = flags_of_class(c);
    // Modes of 0 and below report flags alone, with no effect records and no wound mark, though
    // the scan has already updated the gore state.
    if (mode <= 0) return flags;

    // Records are handed over only once every check has passed.
    std::array<HitEffectRecord, 2> found;
    std::size_t found_count = 0;
    const ConsoleMatrix& r = ray.frame;
    ConsoleVector back{};
    for (int k = 0; k < 4; ++k) back[k] = 0.0f - r[4 + k];
    found[found_count++] = {entry_kind(c), point_along(r, record.nearest_distance), back};
    bool exit = true;
    // Mode 2 always adds an exit. Other modes need both ends below class 12: classes 8 and 4 give
    // an entry and an exit, 8 and 12 just an entry.
    if (mode != 2) {
        if (!record.farthest_written) fail("Hit volumes: record +3c read before it was written");
        if (record.farthest_class >= 12 || c >= 12) exit = false;
    }
    if (exit) {
        found[found_count++] = {HitEffectKind::kExit,
                                point_along(r, record.farthest_distance),
                                {r[4], r[5], r[6], r[7]}};
    }
    effects.insert(effects.end(), found.begin(), found.begin() + found_count);
    if (exit && life_state != kLifeDying && life_state != kLifeDead && *wound_mark == 0)
        *wound_mark = 1;
    return flags;
}

BulletHitVolumes hit_volumes(const HitVolumeQuery& query, const ConsoleVector& point,
                             const ConsoleVector& direction, std::int32_t mode, float radius,
                             std::vector<HitEffectRecord>& effects) {
    BulletHitVolumes result;
    HitVolumeRecord record;
    record.radius = radius;
    result.flags = query.run(point, direction, mode, record, effects);
    // Without a hit the distance stays 0 and the group list stays empty.
    if (result.flags != 0) {
        if (!record.groups_written) fail("Hit volumes: record +48 read before it was written");
        result.distance = record.nearest_distance;
        result.groups.assign(record.groups.begin(), record.groups.begin() + record.group_count);
    }
    return result;
}

}  // namespace tovik
