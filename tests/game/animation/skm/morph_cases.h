#pragma once
// Morph cases made by make_morph_cases.py at build time, with the morphed
// components a numpy float32 model gives.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct MorphCase {
    bool face;
    std::size_t vertices;
    const std::uint16_t* halfwords;  // eight per vertex, as the file stores them
    std::size_t targets;
    const std::uint8_t* blocks;  // one block per target (32 or 48 bytes)
    const std::uint32_t* weights;
    const std::uint32_t* expected;  // float bits, components in order
    std::size_t expected_count;
};

extern const MorphCase kMorphCases[];
extern const std::size_t kMorphCaseCount;

}  // namespace tovik::test
