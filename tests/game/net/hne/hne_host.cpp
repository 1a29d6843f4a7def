/*
 * Routes a call by its address: library routines and net registrations are logged in calls and run
 * on a lowered stack pointer, and the rest goes to StubHost::call. The constructor installs two
 * handlers, one that hands out blocks from heap_top and one that passes control to
 * register_late_messages.
 */
#include "hne_host.h"

#include "hne_library.h"
#include "net_registrations.h"

namespace tovik::lan::test {

HneHost::HneHost() {
    handlers[0x00125368] = [this](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        if (heap_exhausted) return 0u;
        const std::uint32_t block = heap_top;
        // Sizes are rounded up to 16, so a request for 20 bytes moves heap_top by 32 and blocks
        // stay aligned.
        heap_top += (a.at(0) + 15) & ~15u;
        return block;
    };
    handlers[0x003FB250] = [this](LevelLoadMemory& m, const std::vector<std::uint32_t>&) {
        register_late_messages(m, *this);
        return 0u;
    };
}

std::uint32_t HneHost::call(LevelLoadMemory& memory, std::uint32_t address,
                            std::span<const std::uint32_t> args) {
    const bool library = is_hne_library_routine(address);
    const bool registration = is_net_registration(address);
    if (!library && !registration) return StubHost::call(memory, address, args);
    calls.push_back(tovik::test::rc(address, {args.begin(), args.end()}));
    const std::uint32_t saved = stack_pointer;
    stack_pointer -= registration ? 0x1000 : 0x200;
    // Restored by a destructor because the routine may leave by an exception, which would
    // otherwise shift the frame of later calls.
    struct Restore {
        HneHost& host;
        std::uint32_t sp;
        ~Restore() { host.stack_pointer = sp; }
    } restore{*this, saved};
    return registration ? net_registration_call(memory, *this, address, saved)
                        : hne_library_call(memory, *this, address, args, saved);
}

std::uint32_t start_library(LevelLoadMemory& memory, HneHost& host) {
    constexpr std::uint32_t kConfig = 0x00E00000;
    constexpr std::uint32_t kStatus = 0x00E00100;
    memory.write(kConfig, 4, 1);
    write_net_library_constants(memory);
    return host_call(host, memory, 0x002E94E0, kConfig, kStatus);
}

}  // namespace tovik::lan::test
