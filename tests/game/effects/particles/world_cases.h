#pragma once
// Traces of the particle world's numpy models (make_world_cases.py).
//
// Emitter list: definition 0 is a type-0 parent (priority 5, lifetime parts
// 2.0 + 1.5, no repeat) with child 1 fired at 0.5 s and 1.25 s and child 2
// at 2.0 s; definition 1 is type-1 (priority 7, lifetime parts 0.5 and 0.25,
// multiplier 2); definition 2 is type-0 (priority 5, lifetime parts 0.75 +
// 0.25, repeat count 3). One instance of definition 0 stepped 600 frames of
// 1/60 s with an identity node matrix.
//
// Wind: set_wind(30, -12, 20, 4, 1.5) on a new world, then 1,000 advances
// of 1/60 s; each row holds W0..W3 (x, y, z) after an advance.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

struct WorldTraceEmitter {
    int definition;
    std::uint32_t start_bits;
};
extern const WorldTraceEmitter kWorldTraceEmitters[];
extern const std::size_t kWorldTraceOffsets[];  // frame k: [offsets[k], offsets[k + 1])
extern const std::size_t kWorldTraceFrames;

extern const float kWindTrace[][12];
extern const std::size_t kWindTraceFrames;

}  // namespace tovik::test
