/*
 * Looks up a handler by address, hands it the memory and a copy of the arguments, and returns its
 * answer, or 0 without one. Calls are recorded before their handler runs, so calls a handler makes
 * back into the host are logged after the one that caused them.
 */
#include "stub_host.h"

#include <algorithm>
#include <cstdio>

namespace tovik::test {

RecordedCall rc(std::uint32_t address, std::vector<std::uint32_t> args) {
    return RecordedCall{address, std::move(args), false, 0};
}

RecordedCall rc_sp(std::uint32_t address, std::uint32_t sp, std::vector<std::uint32_t> args) {
    return RecordedCall{address, std::move(args), true, sp};
}

std::string describe(const std::vector<RecordedCall>& calls) {
    std::string text;
    char buffer[32];
    for (const auto& c : calls) {
        // The # flag adds no prefix to zero: address 0x10 with arguments 1 and 0 prints as
        // 0x10(0x1, 0). The longest piece, the stack pointer's, fits the buffer with room to
        // spare.
        std::snprintf(buffer, sizeof buffer, "%#x(", static_cast<unsigned>(c.address));
        text += buffer;
        for (std::size_t i = 0; i < c.args.size(); ++i) {
            std::snprintf(buffer, sizeof buffer, "%s%#x", i ? ", " : "",
                          static_cast<unsigned>(c.args[i]));
            text += buffer;
        }
        text += ")";
        if (c.with_stack_pointer) {
            std::snprintf(buffer, sizeof buffer, " sp=%#x", static_cast<unsigned>(c.stack_pointer));
            text += buffer;
        }
        text += "\n";
    }
    return text;
}

std::uint32_t StubHost::call(LevelLoadMemory& memory, std::uint32_t address,
                             std::span<const std::uint32_t> args) {
    std::vector<std::uint32_t> list(args.begin(), args.end());
    // A quiet address loses only its log entry; its handler still runs.
    if (std::find(quiet.begin(), quiet.end(), address) == quiet.end())
        calls.push_back(rc(address, list));
    auto it = handlers.find(address);
    return it == handlers.end() ? 0 : it->second(memory, list);
}

std::uint32_t StubHost::call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                                std::span<const std::uint32_t> args,
                                                std::uint32_t stack_pointer) {
    std::vector<std::uint32_t> list(args.begin(), args.end());
    // The quiet list is not consulted here, so these calls are always recorded.
    calls.push_back(rc_sp(address, stack_pointer, list));
    auto it = handlers.find(address);
    return it == handlers.end() ? 0 : it->second(memory, list);
}

void StubHost::serve_allocations() {
    // Replaces any handler already set for this address.
    handlers[0x36B180] = [this](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        const std::uint32_t block = next_block;
        // The second argument is the size, rounded up to 16: a request for 20 moves next_block by
        // 32, from 0x800000 to 0x800020. With fewer than two arguments, at() throws.
        next_block += (a.at(1) + 15) & ~15u;
        return block;
    };
}

}  // namespace tovik::test
