#pragma once
// Scenarios for the sound processor model made by make_voice_cases.py at build
// time, with the output its Python model gives for every render.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct VoiceRamWrite {
    std::uint32_t address;
    const std::uint8_t* data;
    std::size_t size;
};

// kind 0 unused, 1 set_parameter(a, b), 2 set_switch(a, b), 3 set_address(a, b),
// 4 render a frames into a buffer filled with the 16-bit value b, whose
// expected output starts at c.
struct VoiceOp {
    int kind;
    std::uint32_t a, b, c;
};

struct VoiceScenario {
    int seed;
    const VoiceRamWrite* ram;
    std::size_t ram_count;
    const VoiceOp* ops;
    std::size_t op_count;
    const std::int16_t* expected;
    std::size_t expected_count;
};

extern const VoiceScenario kVoiceScenarios[];
extern const std::size_t kVoiceScenarioCount;

}  // namespace tovik::test
