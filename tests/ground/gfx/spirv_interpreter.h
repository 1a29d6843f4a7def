#pragma once
// Runs one invocation of a built-in SPIR-V module on the CPU, so tests can
// check the programs' arithmetic without a GPU. It knows the instructions
// the built-in modules use (glslang output after HLSL legalisation, all
// functions inlined) and fails by name on any other. Textures are sampled
// nearest-texel with edges clamped: tests put their coordinates on texel
// centres.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace tovik::gfx::test {

struct TestTexture {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t layers = 1;
    std::vector<std::array<float, 4>> texels;  // layer by layer, rows top down
};

// Stage inputs by location, each a list of components (integers as values).
using StageValues = std::map<std::uint32_t, std::vector<float>>;

struct Invocation {
    StageValues inputs;                  // vertex and pixel stages
    std::array<float, 4> frag_coord{};   // pixel stage
    std::vector<StageValues> vertices;   // geometry stage: one per input vertex
    std::vector<std::array<float, 4>> vertex_positions;  // geometry stage
    std::map<std::uint32_t, std::vector<std::uint8_t>> uniforms;  // by binding
    std::map<std::uint32_t, TestTexture> textures;                // by binding
};

struct Outcome {
    bool discarded = false;
    StageValues outputs;            // by location
    std::array<float, 4> position{};  // vertex and geometry stages
    std::vector<Outcome> emitted;   // geometry stage: one per emitted vertex
};

Outcome run_spirv(std::span<const std::uint32_t> words, const Invocation& invocation);

}  // namespace tovik::gfx::test
