#pragma once
// Turns the raw RQ ALPHA_1 register value a WXM material pass carries into a
// blend equation the renderer can reproduce. The register computes
// (A - B) * C + D; only six selections of it are drawable.

#include <cstdint>
#include <optional>

namespace tovik {

struct AlphaBlend {
    // 0 dst + (src - dst) * src alpha    3 dst + (src - dst) * factor
    // 1 dst + src * src alpha            4 dst + src * factor
    // 2 dst - src * src alpha            5 dst - src * factor
    std::uint32_t kind = 0;
    float factor = 1.0f;  // FIX / 128 for kinds 3..5, else 1
    bool operator==(const AlphaBlend&) const = default;
};

std::optional<AlphaBlend> decode_rq_alpha(std::uint64_t value);

// Only pass kinds 2, 10, 11, 12 and 14 blend.
std::optional<AlphaBlend> pass_alpha_blend(std::uint32_t pass_kind,
                                           std::optional<std::uint64_t> value);

// Raises "Unsupported RQ ALPHA_1 selection 0x<hex>" for a value without a blend.
AlphaBlend require_rq_alpha(std::uint64_t value);

}  // namespace tovik
