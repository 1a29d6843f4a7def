#pragma once
// The console's second vector unit (WX1) as its particle microprograms use
// it: the registers and the 16 KB data memory, one machine per thread, and
// the operations the programs are written in, with the unit's number rules
// (vector_unit_float.h). The programs are fixed native routines that perform
// the console program's operations in order on this state, so positions,
// colours and packets come out bit for bit as on the console.
//
// Every component holds a console float as its 32-bit pattern. Errors quote
// the thread's current pair: the console pair number (byte address / 8) of
// the instruction pair a program is about to perform.

#include <array>
#include <cstdint>
#include <string_view>

namespace tovik::particle {

// Four 32-bit words x, y, z, w.
using Wx1Quad = std::array<std::uint32_t, 4>;

inline constexpr std::uint32_t kWx1One = 0x3F800000u;  // 1.0
inline constexpr std::size_t kWx1MemoryQuads = 1024;

// One plain value: no pointers, nothing virtual.
struct Wx1Machine {
    std::array<Wx1Quad, 32> vf{};  // vf0 always (0, 0, 0, 1.0)
    Wx1Quad acc{};
    std::uint32_t i = 0;  // immediate
    std::uint32_t q = 0;  // divide and square-root result
    std::uint32_t r = 0;  // random register, 23 bits used
    // Integer registers 1 to 14 at indices 1 to 14; register 0 reads zero
    // and index 0 is never written.
    std::array<std::int16_t, 15> vi{};
    // Quadword k at index k; every address is taken modulo 1024.
    std::array<Wx1Quad, kWx1MemoryQuads> memory{};

    Wx1Machine() { vf[0] = {0, 0, 0, kWx1One}; }

    // Registers to zero and vf0 to (0, 0, 0, 1.0); data memory is kept.
    void reset();

    Wx1Quad& quad(std::uint32_t address) { return memory[address & 0x3FFu]; }
    const Wx1Quad& quad(std::uint32_t address) const { return memory[address & 0x3FFu]; }
};

// The calling thread's machine, reset. The first call on a thread makes it
// (destroyed when the thread ends); later calls reset the registers and keep
// data memory.
Wx1Machine& particle_program_state();

// The thread's current pair, which errors quote; it keeps the last pair set,
// also after a program returns or fails. Set before every instruction pair,
// so it is inline.
namespace wx1_detail {
inline thread_local std::uint32_t thread_pair = 0;
}  // namespace wx1_detail
inline void set_current_pair(std::uint32_t pair) {
    wx1_detail::thread_pair = pair;
}
inline std::uint32_t current_pair() {
    return wx1_detail::thread_pair;
}

// Throws "WX1 particle program: <text> at pair <pair, three hex digits at
// least> (not modelled)", cut to 95 characters.
[[noreturn]] void raise_microprogram_error(std::uint32_t pair, std::string_view text);

// A result computed exactly or in double precision as a console float (see
// vector_unit::pattern_of_double); a NaN raises "a NaN result" at the
// current pair.
std::uint32_t to_console_float(double x);

}  // namespace tovik::particle
