#pragma once
// Hand-built SKM chunks for the body tests: vertices at given bind positions,
// bone groups with their output bases and weights, and raw upload words that
// match the counts as the reader would leave them.

#include <array>
#include <cstdint>
#include <vector>

#include "console_matrix.h"
#include "skm_model.h"

namespace tovik::test {

struct GroupSpec {
    std::int32_t bone = 0;
    std::uint32_t first = 0;
    std::vector<float> weights;
};

inline SkmVertex vertex_at(float x, float y, float z, float s = 1.0f, float t = 1.0f) {
    SkmVertex v;
    v.position = {x, y, z};
    v.normal = {0.5f, 0.25f, 0.125f};
    v.uv = {s, t};
    return v;
}

// Output bases start at 10 so that a base is never mistaken for a vertex index.
inline SkmChunk make_chunk(std::vector<SkmVertex> vertices, const std::vector<GroupSpec>& groups,
                           std::uint32_t strip_records = 3) {
    SkmChunk chunk;
    chunk.program = 22;
    chunk.output_base = 10;
    chunk.vertices = std::move(vertices);
    std::size_t raw = (strip_records + 3) / 4;
    for (const GroupSpec& g : groups) {
        chunk.influences.push_back(
            {static_cast<std::uint16_t>(10 + g.first), 0, g.bone, g.first, g.weights});
        if (groups.size() >= 2) raw += (g.weights.size() + 3) / 4;
    }
    chunk.primitives.assign(strip_records, SkmPrimitive{});
    for (std::size_t i = 0; i < raw; ++i)
        chunk.raw_words.push_back({0x3F800000u, static_cast<std::uint32_t>(i), 0x40000000u, 7u});
    return chunk;
}

// One group of bone `bone` over every vertex, weights 1.
inline SkmChunk single_group_chunk(std::vector<SkmVertex> vertices, std::int32_t bone = 0) {
    const std::size_t n = vertices.size();
    return make_chunk(std::move(vertices), {{bone, 0, std::vector<float>(n, 1.0f)}});
}

inline ConsoleMatrix moved(float x, float y, float z) {
    ConsoleMatrix m = kConsoleIdentity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline std::vector<ConsoleMatrix> identities(std::size_t count = 21) {
    return std::vector<ConsoleMatrix>(count, kConsoleIdentity);
}

}  // namespace tovik::test
