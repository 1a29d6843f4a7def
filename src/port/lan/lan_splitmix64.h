#pragma once
// The published SplitMix64 generator that drives the chance decisions of the
// test networks: the same seed and the same traffic give the same decisions.

#include <array>
#include <cstdint>

namespace tovik::lan {

class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state = 0) : state_(state) {}

    std::uint64_t next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // The next four outputs, taken together for one decision.
    std::array<std::uint64_t, 4> next_four() { return {next(), next(), next(), next()}; }

    std::uint64_t state() const { return state_; }

    // An output as a fraction in [0, 1): its top 53 bits times 2^-53.
    static double fraction(std::uint64_t output) {
        return static_cast<double>(output >> 11) * (1.0 / 9007199254740992.0);
    }

private:
    std::uint64_t state_;
};

}  // namespace tovik::lan
