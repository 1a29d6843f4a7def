#pragma once
// Hit volumes: where a ray (a bullet, a blow, a thrown object) touches a
// character. The ray is tested against the LOD1 mesh of every part in ray
// space; the nearest vertex decides the part, its class and the hit point,
// the bone groups of the hit vertex can change the class, and the hit part's
// LOD0 mesh receives gore around the ray. This is the port of a vector-unit
// query and keeps its data conventions, including its scratch memory: every
// chunk query writes into a 104-word image and the hit point is read back
// from it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "attach_points.h"
#include "character_gore.h"
#include "console_matrix.h"

namespace tovik {

struct RayFrame {
    ConsoleMatrix frame{};    // rows: side axis, direction, third axis, origin
    ConsoleMatrix inverse{};  // world to ray space
    ConsoleVector direction{};
};

inline constexpr std::size_t kWx0ImageQuadwords = 104;

// The unit's memory as the query leaves it: quadwords 2i + 4 and 2i + 5 hold
// vertex i of the last chunk written, its raw upload words follow.
struct Wx0Image {
    std::array<ConsoleVector, kWx0ImageQuadwords> quadwords{};
    std::array<std::uint8_t, kWx0ImageQuadwords> written{};
    std::uint8_t complete = 1;  // cleared once a chunk's raw words are not what its counts say

    void clear();
};

struct HitVolumeRecord {
    ConsoleVector hit_point{};
    std::uint8_t hit_point_written = 0;
    float nearest_score = 0.0f;
    float nearest_distance = 0.0f;
    std::int32_t nearest_class = 0;
    std::uint8_t nearest_written = 0;
    std::uint16_t nearest_vertex = 0;
    std::uint16_t nearest_chunk = 0;
    std::uint16_t nearest_part = 0;
    float farthest_score = 0.0f;
    float farthest_distance = 0.0f;
    std::int32_t farthest_class = 0;
    std::uint8_t farthest_written = 0;
    std::array<std::int8_t, 8> groups{};  // the bone, negated when the hit vertex is outside
    std::uint8_t group_count = 0;
    std::uint8_t groups_written = 0;
    float radius = 0.0f;
};

struct BulletHitVolumes {
    std::uint32_t flags = 0;  // 0: no hit
    float distance = 0.0f;
    std::vector<std::int8_t> groups;
};

enum class HitEffectKind : std::uint32_t {
    kExit = 0,
    kEntry = 1,
    kEntryClass12 = 2,
    kEntryClass16 = 3,
};

struct HitEffectRecord {
    HitEffectKind kind = HitEffectKind::kExit;
    ConsoleVector position{};
    ConsoleVector direction{};
};

// Actor life states.
inline constexpr std::uint8_t kLifeAlive = 0;
inline constexpr std::uint8_t kLifeDying = 2;
inline constexpr std::uint8_t kLifeDead = 3;

// One actor's hit model, built by the caller for a query. Only the gore state
// and the wound mark are written.
struct HitVolumeQuery {
    std::span<const HitPart> parts;
    ActorGoreState* gore = nullptr;
    std::span<const ConsoleMatrix> nodes;          // the skeleton's current node matrices
    std::span<const ConsoleMatrix> inverse_binds;  // as many as the nodes
    ConsoleMatrix root = kConsoleIdentity;         // model to world
    std::uint8_t life_state = kLifeAlive;
    std::uint8_t* wound_mark = nullptr;

    // Mode 2 stops each part's scan at its first vertex in range and puts
    // gore there; mode 1 does so only on parts below class 12; other modes
    // never stop. A mode above 0 appends hit effect records. Returns the flags.
    std::uint32_t run(const ConsoleVector& point, const ConsoleVector& direction, std::int32_t mode,
                      HitVolumeRecord& record, std::vector<HitEffectRecord>& effects) const;
};

BulletHitVolumes hit_volumes(const HitVolumeQuery& query, const ConsoleVector& point,
                             const ConsoleVector& direction, std::int32_t mode, float radius,
                             std::vector<HitEffectRecord>& effects);

RayFrame make_ray_frame(const ConsoleVector& point, const ConsoleVector& direction);

// Q[i] = (inverse bind i x node i) x (root x ray inverse) for the first 21
// nodes: bind-space positions into ray space. A fixed array: every bullet
// hit on an actor builds one.
using QueryMatrices = std::array<ConsoleMatrix, kQueryMatrixCount>;
QueryMatrices build_query_matrices(std::span<const ConsoleMatrix> nodes,
                                   std::span<const ConsoleMatrix> inverse_binds,
                                   const ConsoleMatrix& root, const ConsoleMatrix& ray_inverse);

void write_query_image(Wx0Image& image, const SkmChunk& chunk,
                       std::span<const ConsoleVector> result);

std::vector<ConsoleVector> query_into_image(Wx0Image& image, const SkmChunk& chunk,
                                            std::span<const ConsoleMatrix> matrices);

// The scan over every part, last part first; returns the nearest hit's class,
// or 0 when no vertex came within the record's radius.
std::int32_t scan_hit_parts(std::span<const HitPart> parts, ActorGoreState& gore,
                            std::span<const ConsoleMatrix> matrices, std::int32_t mode,
                            HitVolumeRecord& record, Wx0Image& image);

// Gore on part `part_index` around the ray, with the LOD0 vertices also
// taking part in the nearest and farthest hit.
void gore_pass(const HitPart& part, std::size_t part_index, std::span<std::uint8_t> gore_bytes,
               std::span<const ConsoleMatrix> matrices, HitVolumeRecord& record, Wx0Image& image);

// Reads the hit point back from the image after querying the nearest chunk
// of the hit part's LOD0 mesh, and the bone groups of the hit vertex.
void resolve_hit_point(std::span<const HitPart> parts, std::span<const ConsoleMatrix> matrices,
                       HitVolumeRecord& record, Wx0Image& image);

}  // namespace tovik
