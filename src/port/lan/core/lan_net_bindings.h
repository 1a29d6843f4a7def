#pragma once
// The console addresses the LAN core serves with a translated routine, as
// data: see lan_net_bindings.cpp.

#include <cstdint>
#include <span>

namespace tovik::lan {

struct LanBinding {
    enum class Host : std::uint8_t { none, core, receive };
    std::uint32_t address;
    const char* routine;
    bool memory;
    Host host;
    // One character per passed word: '0'..'9' argument word N, 'd' before a
    // digit N argument word N or 1 when the caller passed fewer words, 's' the
    // frame top, '*' the whole argument list.
    const char* words;
    std::uint32_t frame;
    bool returns_result;
};

// In address order.
std::span<const LanBinding> lan_bindings();
const LanBinding* find_lan_binding(std::uint32_t address);

}  // namespace tovik::lan
