/*
 * Default answers of the level-load host: the 64-bit and float-argument calls throw with the
 * requested address in the message, and the two hooks do nothing. A call with register arguments
 * does real work here, either running the app teardown or passing the request on to call. The
 * teardown gets this host and the memory handed through, so it can make further calls on both.
 */
#include "level_load_host.h"

#include <stdexcept>
#include <string>

#include "console_address.h"
#include "level_load_memory.h"
#include "level_load_services.h"

namespace tovik {

namespace {
constexpr std::uint32_t kAppTeardown = 0x166190;
}

LevelLoadHost::~LevelLoadHost() = default;

std::uint64_t LevelLoadHost::call_returning_64(LevelLoadMemory&, std::uint32_t address,
                                               std::span<const std::uint32_t>) {
    throw std::runtime_error("Level load: unhosted ZH 64-bit return service at " + hex8(address));
}

std::uint32_t LevelLoadHost::call_with_64_args(LevelLoadMemory&, std::uint32_t address,
                                               std::span<const std::uint64_t>) {
    throw std::runtime_error("Level load: unhosted ZH 64-bit argument service at " + hex8(address));
}

std::uint32_t LevelLoadHost::call_with_float_args(LevelLoadMemory&, std::uint32_t address,
                                                  std::span<const std::uint32_t>,
                                                  std::span<const float>) {
    throw std::runtime_error("Level load: unhosted ZH float-argument service at " + hex8(address));
}

std::uint32_t LevelLoadHost::call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                     std::span<const std::uint32_t> args,
                                                     std::uint32_t stack_pointer) {
    // The teardown is caught here because it needs the stack pointer, which call does not take;
    // other addresses go on without it.
    if (address == kAppTeardown) {
        if (args.size() != 1) throw std::invalid_argument("app teardown arguments");
        app_teardown(memory, *this, args[0], stack_pointer);
        return 0;
    }
    return call(memory, address, args);
}

void LevelLoadHost::first_hook() {}
void LevelLoadHost::second_hook() {}

}  // namespace tovik
