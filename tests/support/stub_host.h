#pragma once
// A LevelLoadHost for tests: records every call and answers from handlers set
// per console address (unanswered addresses return 0).

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "level_load_host.h"
#include "level_load_memory.h"

namespace tovik::test {

struct RecordedCall {
    std::uint32_t address = 0;
    std::vector<std::uint32_t> args;
    bool with_stack_pointer = false;
    std::uint32_t stack_pointer = 0;
    bool operator==(const RecordedCall&) const = default;
};

RecordedCall rc(std::uint32_t address, std::vector<std::uint32_t> args);
RecordedCall rc_sp(std::uint32_t address, std::uint32_t sp, std::vector<std::uint32_t> args);
std::string describe(const std::vector<RecordedCall>& calls);

class StubHost : public LevelLoadHost {
public:
    using Handler =
        std::function<std::uint32_t(LevelLoadMemory&, const std::vector<std::uint32_t>&)>;

    std::uint32_t call(LevelLoadMemory& memory, std::uint32_t address,
                       std::span<const std::uint32_t> args) override;
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t stack_pointer) override;

    // Addresses whose calls are not recorded (tree rotations in hosted tests).
    std::vector<std::uint32_t> quiet;
    std::map<std::uint32_t, Handler> handlers;
    std::vector<RecordedCall> calls;
    // Bump allocator for console 0x36B180.
    std::uint32_t next_block = 0x00800000;
    void serve_allocations();
};

}  // namespace tovik::test
