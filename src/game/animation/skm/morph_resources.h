#pragma once
// Morph resources of faces and hands: per-shape byte deltas for an .SKM
// model (face shapes sparse, hand shapes dense), shape names, lip-sync (LPD)
// tables and small key curves, read and checked, with the shape lookup by
// name and the curve value at a frame.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tovik {

struct MorphData {
    std::uint32_t kind = 0;  // 0 face, 1 hand
    std::uint32_t chunk_count = 0;
    // One entry per shape, one block per chunk: absent, or 32 (face) or 48
    // (hand) bytes, byte b a delta of (b - 128) / 256.
    std::vector<std::vector<std::optional<std::vector<std::uint8_t>>>> shapes;
};

using ShapeNameTable = std::vector<std::array<std::uint8_t, 16>>;

struct LpdKey {
    std::int16_t time = 0;
    std::uint16_t value = 0;  // weight = value / 32768
    bool operator==(const LpdKey&) const = default;
};
using LpdTable = std::array<std::vector<LpdKey>, 21>;

struct MorphCurveKey {
    std::int32_t frame = 0;
    float value = 0;
};
using MorphCurve = std::vector<MorphCurveKey>;

MorphData read_morph_table(std::span<const std::uint8_t> bytes, std::uint32_t kind,
                           std::uint32_t shape_count, std::uint32_t chunk_count);
ShapeNameTable read_shape_names(std::span<const std::uint8_t> bytes);
// An absent name gives 0, the same as the first entry.
std::uint8_t find_morph_shape(const ShapeNameTable& table, std::string_view name);
LpdTable read_lpd_table(std::span<const std::uint8_t> bytes);
MorphCurve read_morph_curve(std::span<const std::uint8_t> bytes);
void check_morph_curve(const MorphCurve& curve);
float sample_morph_curve(const MorphCurve& curve, std::int32_t frame);

// Finite and not subnormal (zero allowed).
bool finite_normal_or_zero(float value);

}  // namespace tovik
