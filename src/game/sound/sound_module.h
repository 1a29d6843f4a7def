#pragma once
// The console sound module (a 32-bit little-endian ELF file on the disc)
// holds the initial tables the bank engine's routines read: the grain handler
// table, the random table, the reverb area sizes. Its sections are found by
// name and copied into the engine's image at their load addresses.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "bank_engine.h"

namespace tovik::snd743 {

// One section of the module: its console load address and its bytes, a view
// into the file buffer (valid while that buffer lives).
struct SoundModuleSection {
    std::uint32_t address = 0;
    std::span<const std::uint8_t> bytes;
    std::uint64_t size = 0;
};

// The first section named `name`; throws a runtime error when the file is
// not an ELF file, has no such section or names bytes outside itself.
SoundModuleSection load_sound_module(std::span<const std::uint8_t> file, std::string_view name);

// The engine started from a module file: its ".rodata" and ".data" copied
// in, then every voice freed and the whole of sound RAM above the reserved
// start made free.
std::unique_ptr<BankEngine> start_bank_engine(std::span<const std::uint8_t> module_file,
                                              NlaInterface& processor, VolumeState& volumes);

}  // namespace tovik::snd743
