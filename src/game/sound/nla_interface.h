#pragma once
// What the translated sound library writes to the console's sound processor:
// voice registers, voice masks and voice start addresses, as 16-bit entries
// composed the way the library composes them (bit 0 the core, bits 1-5 the
// voice, bits 8-15 the register or switch number).

#include <cstdint>

namespace tovik::snd743 {

class NlaInterface {
public:
    virtual ~NlaInterface() = default;
    virtual void set_parameter(std::uint16_t entry, std::uint16_t value) = 0;
    virtual std::uint16_t get_parameter(std::uint16_t entry) = 0;
    virtual void set_switch(std::uint16_t entry, std::uint32_t value) = 0;
    virtual std::uint32_t get_switch(std::uint16_t entry) = 0;
    virtual void set_address(std::uint16_t entry, std::uint32_t address) = 0;
};

}  // namespace tovik::snd743
