#pragma once
// The network components of objects that take part in a network game: a
// network object attached at the owner's word +88 that points back to its
// owner (+48), its scaled and human-linked kinds, and the registration of
// an object in the NetMap.

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::lan {

std::uint32_t construct_network_component(LevelLoadMemory& memory, std::uint32_t object);
std::uint32_t destroy_network_component(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t object, std::uint32_t flags);
std::uint32_t construct_scaled_component(LevelLoadMemory& memory, std::uint32_t object);
std::uint32_t destroy_scaled_component(LevelLoadMemory& memory, LevelLoadHost& host,
                                       std::uint32_t object, std::uint32_t flags);
std::uint32_t destroy_human_component(LevelLoadMemory& memory, LevelLoadHost& host,
                                      std::uint32_t object, std::uint32_t flags);
// +84 := value; in a network game also the owning human's 16-bit field.
void set_human_component_word(LevelLoadMemory& memory, std::uint32_t component,
                              std::uint32_t value);
// Binds the object under its key for the local client, creating its
// network human first when it is one that is owned here.
void register_network_object(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t object,
                             std::uint32_t sp);

}  // namespace tovik::lan
