#pragma once
// An actor's hit model for the hit-volume tests: parts whose LOD0 and LOD1
// meshes are hand-built chunks, identity skeletons unless a test moves them,
// and the gore state and wound mark the query writes.

#include <array>
#include <memory>
#include <vector>

#include "body_fixtures.h"
#include "hit_volumes.h"

namespace tovik::test {

using Point = std::array<float, 3>;

inline std::vector<SkmVertex> vertices_at(const std::vector<Point>& points) {
    std::vector<SkmVertex> out;
    for (const Point& p : points) out.push_back(vertex_at(p[0], p[1], p[2]));
    return out;
}

struct HitScene {
    std::vector<std::unique_ptr<SkmModel>> models;
    std::vector<HitPart> parts;
    ActorGoreState gore;
    std::vector<ConsoleMatrix> nodes = identities();
    std::vector<ConsoleMatrix> binds = identities();
    ConsoleMatrix root = kConsoleIdentity;
    std::uint8_t life = kLifeAlive;
    std::uint8_t wound = 0;

    SkmModel* model(std::vector<SkmChunk> chunks) {
        models.push_back(std::make_unique<SkmModel>());
        models.back()->bone_count = 21;
        models.back()->chunks = std::move(chunks);
        return models.back().get();
    }

    // A part whose LOD0 and LOD1 meshes are one chunk at these points.
    std::size_t add_part(const std::vector<Point>& points, std::uint8_t klass) {
        SkmModel* m = model({single_group_chunk(vertices_at(points))});
        return add_part(m, m, klass);
    }

    std::size_t add_part(const SkmModel* lod0, const SkmModel* lod1, std::uint8_t klass) {
        parts.push_back({lod0, lod1, klass, klass});
        gore.arrays.emplace_back();
        return parts.size() - 1;
    }

    HitVolumeQuery query() { return {parts, &gore, nodes, binds, root, life, &wound}; }
};

}  // namespace tovik::test
