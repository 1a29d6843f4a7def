#pragma once
// One gun part for the decoder's tests and its users: a HOG whose .SKM
// chunks start 32 bytes in, and a model record whose part 0 at LOD 0 points
// at them, with texture id -7. The gear tests build it over a whole gun.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gun_model.h"
#include "skm_fixture.h"

namespace tovik::test {

struct GunPartFixture {
    GunModel model;
    std::vector<std::uint8_t> hog;

    explicit GunPartFixture(const std::vector<SkmChunkSpec>& specs, GunModel base = {})
        : model(std::move(base)) {
        const std::size_t chunks = specs.size();
        std::vector<std::vector<std::uint8_t>> bytes;
        std::vector<std::uint8_t> counts;
        for (const SkmChunkSpec& chunk : specs) {
            bytes.push_back(skm_chunk(chunk));
            counts.push_back(static_cast<std::uint8_t>(chunk.vertices.size()));
        }
        const auto file = skm_file(bytes, counts);
        hog.assign(32, 0xEE);
        hog.insert(hog.end(), file.begin(), file.end());
        const auto head = static_cast<std::uint32_t>(16 * (chunks / 8 + 1));
        const auto quadwords = static_cast<std::uint32_t>((file.size() - head) / 16);
        gun_store_u32(model, 0x2C0, 32 + head);
        gun_store_u32(model, 0x2C4, quadwords | static_cast<std::uint32_t>(chunks) << 24);
        gun_store_u32(model, 0x2C8, 32);
        gun_store_u16(model, 0x3C0, 0xFFF9);
    }
    // `chunks` copies of `spec(program)`.
    explicit GunPartFixture(std::size_t chunks, std::uint16_t program = 8, GunModel base = {})
        : GunPartFixture(std::vector<SkmChunkSpec>(chunks, spec(program)), std::move(base)) {}

    // Three vertices on one group of bone `bone_address` / 7 - 19.
    static SkmChunkSpec spec(std::uint16_t program, std::uint16_t bone_address = 133) {
        SkmChunkSpec spec;
        spec.vertices = {skm_vertex(1, 0, 0, 0, 0, 1, 0, 0), skm_vertex(0, 1, 0, 0, 0, 1, 0, 0),
                         skm_vertex(0, 0, 1, 0, 0, 1, 0, 0)};
        spec.rows = {{0, 3, bone_address, 0}};
        spec.strip = {0, 1, 2};
        spec.program = program;
        return spec;
    }
    // The same vertices in two groups: vertex 0 on bone 0, then vertices 1
    // and 2 on bone 1.
    static SkmChunkSpec two_groups(std::uint16_t program) {
        SkmChunkSpec two = spec(program);
        two.rows = {{1, 2, 140, 1}, {0, 1, 133, 0}};
        two.weights = {{1.0f}, {1.0f, 1.0f}};
        return two;
    }
};

}  // namespace tovik::test
