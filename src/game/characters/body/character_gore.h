#pragma once
// Gore: every LOD0 vertex of a hit part has a gore byte (0 clean, up to 90)
// that hits raise around the ray and that keeps growing for a while after a
// hit, frame by frame, until it settles. For drawing, the bytes become gore
// words. Parts are also classed here by name (head, body, armour, never hit)
// for the hit volumes.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "skm_model.h"

namespace tovik {

// One hit part of an actor, in part order. The class bytes hold the class in
// bits 2-4 (4 head, 8 body, 12, 16, 20, 28 never hit) and, in bit 7, a flag
// that keeps the part from ending a scan or receiving gore.
struct HitPart {
    const SkmModel* lod0 = nullptr;  // gore bytes and the hit point refer to its chunks
    const SkmModel* lod1 = nullptr;  // the mesh a ray is scanned against
    std::uint8_t gore_class = 0;
    std::uint8_t scan_class = 0;
};

inline constexpr std::size_t kGoreBytesPerChunk = 32;
inline constexpr std::uint8_t kGoreFull = 90;

struct GoreArray {
    std::vector<std::uint8_t> bytes;  // 32 per LOD0 chunk: byte 32j + k is vertex k of chunk j
    std::uint8_t present = 0;
};

struct ActorGoreState {
    std::vector<GoreArray> arrays;  // one per hit part
    // 0 no growth pending, above 0 growing, -1 settled.
    std::int32_t counter = 0;
};

// High byte the drawn level m (0..90), low byte ((m / 4) + 1) / 2.
using CharacterGoreSubtract = std::uint16_t;

std::uint8_t part_hit_class(std::string_view name);

// Adds the growth counter to every non-zero byte (a sum of 91 or more, read
// unsigned, gives 90), then sets the counter to 1. Nothing when it is 0.
void apply_pending_gore(std::span<const HitPart> parts, ActorGoreState& state);

// Every non-zero byte becomes 90.
void settle_gore(std::span<const HitPart> parts, ActorGoreState& state);

// One frame of growth; true when the bytes were settled.
bool step_gore_growth(std::span<const HitPart> parts, ActorGoreState& state,
                      std::uint8_t growth_flag, std::uint32_t frame);

// The level offset the drawing adds: max(0, counter).
std::int32_t pending_gore_offset(std::int32_t counter);

// One word per LOD0 vertex in chunk order.
std::vector<CharacterGoreSubtract> apply_character_gore(std::span<const SkmChunk> chunks,
                                                        std::span<const std::uint8_t> bytes,
                                                        std::int32_t offset,
                                                        std::size_t expected_vertices);
// The same into `words`, reusing its storage.
void apply_character_gore(std::span<const SkmChunk> chunks, std::span<const std::uint8_t> bytes,
                          std::int32_t offset, std::size_t expected_vertices,
                          std::vector<CharacterGoreSubtract>& words);

}  // namespace tovik
