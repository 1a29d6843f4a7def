/*
 * Supplies the fallbacks for a host that implements only `call`: the variants whose values `call`
 * cannot carry throw `std::runtime_error` with the address, and the stack-pointer variant is
 * passed on to `call`.
 */
#include "level_load_host.h"

#include <stdexcept>
#include <string>

#include "console_address.h"
#include "level_load_memory.h"

namespace tovik {

LevelLoadHost::~LevelLoadHost() = default;

// `call` returns 32 bits, so forwarding there would lose the upper half of the result.
std::uint64_t LevelLoadHost::call_returning_64(LevelLoadMemory&, std::uint32_t address,
                                               std::span<const std::uint32_t>) {
    throw std::runtime_error("Level load: unhosted ZH 64-bit return service at " + hex8(address));
}

std::uint32_t LevelLoadHost::call_with_64_args(LevelLoadMemory&, std::uint32_t address,
                                               std::span<const std::uint64_t>) {
    throw std::runtime_error("Level load: unhosted ZH 64-bit argument service at " + hex8(address));
}

// `call` has no parameter for the floats, so dropping them silently is ruled out by throwing.
std::uint32_t LevelLoadHost::call_with_float_args(LevelLoadMemory&, std::uint32_t address,
                                                  std::span<const std::uint32_t>,
                                                  std::span<const float>) {
    throw std::runtime_error("Level load: unhosted ZH float-argument service at " + hex8(address));
}

// The stack pointer is dropped here: `host_call_sp(host, memory, address, sp, 1, 2)` reaches the
// derived host's `call` with just {1, 2}.
std::uint32_t LevelLoadHost::call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                     std::span<const std::uint32_t> args,
                                                     std::uint32_t /*stack_pointer*/) {
    return call(memory, address, args);
}

}  // namespace tovik
