#pragma once
// Runs of the sound module's R250 generator made by make_random_cases.py at
// build time.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct RandomRun {
    const std::uint16_t* table;  // 250 words
    std::uint16_t index;
    const std::uint16_t* drawn;
    std::size_t count;
    const std::uint16_t* end_table;
    std::uint16_t end_index;
};

extern const RandomRun kRandomRuns[];
extern const std::size_t kRandomRunCount;

}  // namespace tovik::test
