#pragma once
// The actor animation tuning file of the derived-data cache: the accumulation
// period and the 21 transition timings the actor animation layer uses.
//
// The file is whitespace-separated text: the word "TOVIK_ACTOR_TUNING", the
// version word "1", the duration, then 21 timings, at most 4096 characters.

#include <array>
#include <istream>

namespace tovik {

struct ActorAnimationTuning {
    float duration = 0.0f;            // accumulation period in seconds, above 0
    std::array<float, 21> timings{};  // transition durations, none negative
};

// Reads the whole stream and parses it; every failure is a std::runtime_error
// with a one-sentence message.
ActorAnimationTuning read_actor_animation_tuning(std::istream& input);

}  // namespace tovik
