#pragma once
// The NPC copy record (736 bytes), the payload of a copy message that
// carries an NPC's state to its new owner: construction, assignment field
// by field, assignment of its head and clearing of its first sub-record.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

std::uint32_t copy_record_construct(LevelLoadMemory& memory, LevelLoadHost& host,
                                    std::uint32_t record);
std::uint32_t copy_record_assign(LevelLoadMemory& memory, LevelLoadHost& host,
                                 std::uint32_t destination, std::uint32_t source);
std::uint32_t copy_record_assign_head(LevelLoadMemory& memory, std::uint32_t destination,
                                      std::uint32_t source);
std::uint32_t copy_record_clear_head(LevelLoadMemory& memory, std::uint32_t record);

}  // namespace tovik::lan
