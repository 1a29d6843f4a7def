#pragma once
// Runs of the sound-RAM allocator made by make_sound_ram_cases.py at build
// time, with what its Python model of the free-block tree gives.

#include <cstddef>
#include <cstdint>

namespace tovik::test {

// kind 1 allocate_sound_ram(b), 2 free_sound_ram(a, b), 3 reserve_sound_ram(a,
// b), 4 allocate_reverb_area(b), 5 reset_sound_ram(); then the result, the
// free total, and the error codes appended (errors[first], count of them).
struct SoundRamOp {
    int kind;
    std::uint32_t a, b, result, total;
    int first_error, error_count;
};

// After op at[k], the tree root and the 129 records (address, size, in use,
// parent, smaller, larger) are words[775 k ..].
struct SoundRamRun {
    int seed;
    const SoundRamOp* ops;
    std::size_t op_count;
    const std::int32_t* errors;
    const std::uint32_t* words;
    const std::size_t* at;
    std::size_t snapshot_count;
};

extern const SoundRamRun kSoundRamRuns[];
extern const std::size_t kSoundRamRunCount;

}  // namespace tovik::test
