#pragma once
// What an actor's death tells the AI controller that drives it: the death
// value, the key of the actor that caused it and two flag bytes.

#include <array>
#include <cstdint>

namespace tovik {

struct ActorDeathNotice {
    std::int32_t value = 0;
    std::uint64_t key = 0;
    std::array<std::uint8_t, 2> bytes{};
};

}  // namespace tovik
