#pragma once
// A small reader of what a SPIR-V module declares: its version, entry point,
// stage inputs and outputs by location with their types, resource bindings
// and the member offsets of its uniform blocks. Enough to check the built-in
// modules against the tables the Vulkan back end builds its pipelines from.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tovik::gfx::test {

enum class ResourceKind { uniform_buffer, sampled_image, sampler, other };

struct ModuleResource {
    std::uint32_t set = 0;
    ResourceKind kind = ResourceKind::other;
    bool arrayed = false;                  // sampled images: an array texture
    std::vector<std::uint32_t> offsets;    // uniform buffers: member offsets
    std::vector<std::uint32_t> array_strides;  // uniform buffers: strides of array members
};

struct ModuleInfo {
    std::uint32_t version = 0;
    std::uint32_t execution_model = 0xFFFFFFFFu;  // 0 vertex, 3 geometry, 4 fragment
    std::string entry;
    std::size_t entry_points = 0;
    // Location -> type text ("float3", "uint4", "float", "float3[3]").
    std::map<std::uint32_t, std::string> inputs;
    std::map<std::uint32_t, std::string> outputs;
    std::map<std::uint32_t, ModuleResource> resources;  // by binding
    // Fused multiply-adds, and float arithmetic (negate, add, subtract,
    // multiply, divide, matrix and vector products) that a compiler or
    // driver may still contract because it lacks NoContraction.
    std::size_t fused_multiply_adds = 0;
    std::size_t contractible_arithmetic = 0;
    // Conditional branches and switches decided by uniform-block values (and
    // constants) alone: a driver may fold the values in and compile the
    // stage again whenever a draw's constants change.
    std::size_t constant_decided_branches = 0;
};

// Throws std::runtime_error for a module it cannot read.
ModuleInfo reflect_spirv(std::span<const std::uint32_t> words);

}  // namespace tovik::gfx::test
