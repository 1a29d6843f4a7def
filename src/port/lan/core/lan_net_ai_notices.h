#pragma once
// The nine networked cAI*Msg classes, one row each: the class (its
// descriptor word), the receive and send routines, the registration word,
// the message size, the payload layout and the send flags. The sender
// searches the table by class, the receive service by its routine.
//
// Layouts: 0 the target key at +8; 1 the target key at +8 and a byte at
// +12; 2 nothing after the header; 3 two words at +8 and +12.

#include <cstdint>

namespace tovik::lan {

struct AiNoticeClass {
    std::uint32_t klass;
    std::uint32_t receive_routine;
    std::uint32_t send_routine;
    std::uint32_t registration;
    std::uint32_t size;
    std::uint8_t layout;
    std::uint32_t flags;
};

inline constexpr AiNoticeClass kAiNoticeClasses[] = {
    {0x004FF278, 0x00270030, 0x00270180, 0x004FF0F0, 16, 0, 64},
    {0x004FF270, 0x00270210, 0x00270330, 0x004FF0E8, 8, 2, 0},
    {0x004FF268, 0x00270390, 0x00270500, 0x004FF0E0, 12, 0, 64},
    {0x004FF288, 0x0026FD50, 0x0026FF60, 0x004FF0F8, 16, 3, 64},
    {0x004FF290, 0x0026FA90, 0x0026FC80, 0x004FF100, 16, 3, 64},
    {0x004FF298, 0x0026F850, 0x0026F9E0, 0x004FF108, 16, 1, 64},
    {0x004FF2B0, 0x0026F610, 0x0026F7A0, 0x004FF110, 16, 1, 64},
    {0x004FF2C0, 0x0026F1D0, 0x0026F360, 0x004FF120, 12, 0, 64},
    {0x004FF2B8, 0x0026F400, 0x0026F570, 0x004FF118, 12, 0, 64},
};

}  // namespace tovik::lan
