#pragma once
// The host through which a translated console routine reaches every other
// console routine and native service: by the console address of the routine
// it stands for, with the memory image as the first argument. The runtime
// only carries the calls; which native code serves an address is decided by
// the top tier's host from the game areas' host tables.

#include <array>
#include <cstdint>
#include <span>

namespace tovik {

class LevelLoadMemory;

class LevelLoadHost {
public:
    virtual ~LevelLoadHost();

    // Runs the routine at `address` with its register arguments in order and
    // returns its 32-bit result (0 for routines without one).
    virtual std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                               std::span<const std::uint32_t> args) = 0;
    virtual std::uint64_t call_returning_64(LevelLoadMemory& memory, std::uint32_t address,
                                            std::span<const std::uint32_t> args);
    virtual std::uint32_t call_with_64_args(LevelLoadMemory& memory, std::uint32_t address,
                                            std::span<const std::uint64_t> args);
    virtual std::uint32_t call_with_float_args(LevelLoadMemory& memory, std::uint32_t address,
                                               std::span<const std::uint32_t> args,
                                               std::span<const float> float_args);
    // As `call`, with the caller's console stack pointer: the callee may keep
    // its frame in the console memory just below it. The base forwards to
    // `call`; a host that serves a translated routine needing the frame (an
    // area's host table says which) overrides it.
    virtual std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                  std::span<const std::uint32_t> args,
                                                  std::uint32_t stack_pointer);
};

// host_call(host, memory, 0x36B180, 0, size, file, line): the argument list
// without building a container at every call site.
template <class... Args>
std::uint32_t host_call(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                        Args... args) {
    const std::array<std::uint32_t, sizeof...(Args)> list{static_cast<std::uint32_t>(args)...};
    return host.call(memory, address, std::span<const std::uint32_t>(list.data(), list.size()));
}

template <class... Args>
std::uint32_t host_call_sp(LevelLoadHost& host, LevelLoadMemory& memory, std::uint32_t address,
                           std::uint32_t stack_pointer, Args... args) {
    const std::array<std::uint32_t, sizeof...(Args)> list{static_cast<std::uint32_t>(args)...};
    return host.call_with_register_args(
        memory, address, std::span<const std::uint32_t>(list.data(), list.size()), stack_pointer);
}

}  // namespace tovik
