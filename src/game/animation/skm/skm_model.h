#pragma once
// .SKM skinned models as the console shipped them: chunks of vector-unit
// upload commands that unpack an influence table, fixed-point vertices, blend
// weights and a triangle strip, then call a microprogram. The reader accepts
// exactly one command order and checks every count, address and slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tovik {

struct SkmVertex {
    std::array<float, 3> position{};
    std::array<float, 3> normal{};
    std::array<float, 2> uv{};
};

struct SkmInfluence {
    std::uint16_t output_address = 0;
    std::uint16_t bone_address = 0;
    std::int32_t bone = 0;
    std::uint32_t first_vertex = 0;
    std::vector<float> weights;  // 1.0 each until a weight stream replaces them
};

struct SkmPrimitive {
    std::uint32_t slot = 0;  // 0..37
    bool no_triangle = false;
    std::uint8_t raw = 0;
};

struct SkmChunk {
    std::uint32_t quadwords = 0;
    std::int32_t output_base = 0;
    std::uint16_t control_word = 0;
    std::uint16_t program = 0;
    std::vector<std::uint16_t> program_calls;
    std::optional<std::array<std::uint8_t, 16>> header;
    std::vector<SkmVertex> vertices;
    std::vector<SkmInfluence> influences;  // processing order: last row first
    std::vector<SkmPrimitive> primitives;
    std::vector<std::array<std::uint32_t, 4>> raw_words;
};

struct SkmModel {
    std::uint32_t bone_count = 0;
    std::vector<SkmChunk> chunks;
};

inline constexpr std::uint32_t kSkmOutputSlots = 38;

SkmModel read_skm_model(std::span<const std::uint8_t> file, std::uint32_t bone_count);
SkmChunk decode_skm_chunk(std::span<const std::uint8_t> chunk, std::uint32_t vertex_count,
                          std::uint32_t bone_count);

}  // namespace tovik
