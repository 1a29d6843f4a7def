#pragma once
// The native pack virtuals: the message classes whose copy, destructor and
// packer the core serves itself.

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

class LanNativePacks final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    std::optional<std::uint32_t> native_pack(LevelLoadMemory& memory, std::uint32_t address,
                                             std::span<const std::uint32_t> args);
    // cNetLocalTimerMsg's copy (console 0x002699f0; 0 when the heap is
    // full), destructor (0x00267980, freeing for a flag above 0) and packer
    // (0x00269880: the two payload words at the message stream's cursor).
    std::uint32_t clone_local_timer_message(std::uint32_t source);
    std::uint32_t destroy_local_timer_message(std::uint32_t message, std::int32_t flag);
    void pack_local_timer_message(std::uint32_t message);
};

}  // namespace tovik::lan
