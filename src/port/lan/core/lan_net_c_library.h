#pragma once
// The C library routines the LAN core serves natively: the game heap arena
// and the engine's bump arena, and the small accessors beside them.

#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

class LanCLibrary final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The game heap arena (console 0x01d00000 to 0x01d20000): 16-byte
    // blocks handed out first fit from the holes, else from `heap_top`.
    std::uint32_t heap_allocate(std::uint32_t size);
    void heap_free(std::uint32_t address);
    // The engine's bump arena (console 0x01c00000 to 0x01d00000).
    std::uint32_t hne_arena_allocate(std::uint32_t size);
    // The C library routines, the allocator and the small accessors served
    // natively; nothing for any other address.
    std::optional<std::uint32_t> c_library_call(LevelLoadMemory& memory, std::uint32_t address,
                                                std::span<const std::uint32_t> args);
    // The game heap: blocks handed out (address -> size) and the free holes
    // below `heap_top`, never adjacent to each other or to the top.
    std::uint32_t heap_top = 0x01D00000u;
    std::map<std::uint32_t, std::uint32_t> heap_allocated;
    std::map<std::uint32_t, std::uint32_t> heap_holes;
    std::int32_t heap_free_calls = 0;
    std::uint32_t hne_arena_cursor = 0x01C00000u;
};

}  // namespace tovik::lan
