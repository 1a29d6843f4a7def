// Feeds arbitrary bytes to the actor animation tuning reader. Every outcome
// must be a tuning within its bounds or a std::runtime_error; anything else
// (a crash, a hang, another exception type, an accepted negative or
// non-finite value) is a fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "actor_animation_tuning.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    try {
        const tovik::ActorAnimationTuning tuning = tovik::read_actor_animation_tuning(input);
        if (size > 4096 || !std::isnormal(tuning.duration) || tuning.duration <= 0.0f) std::abort();
        for (const float t : tuning.timings) {
            if (!std::isfinite(t) || t < 0.0f) std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
