#pragma once
// A host for the engine library's tests: it serves the library's own
// addresses and the net registrations the way the LAN core does (each call
// on a frame of its own below the caller's), a bump heap for the console
// allocator, and records every other call.

#include "stub_host.h"

#include <cstdint>

namespace tovik::lan::test {

class HneHost : public tovik::test::StubHost {
public:
    HneHost();
    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;

    std::uint32_t stack_pointer = 0x00F00000;
    std::uint32_t heap_top = 0x01C00000;
    // When set, the console allocator answers 0.
    bool heap_exhausted = false;
};

// Starts the library with a version-1 configuration; returns its status.
std::uint32_t start_library(LevelLoadMemory& memory, HneHost& host);

}  // namespace tovik::lan::test
