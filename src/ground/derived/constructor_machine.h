#pragma once
// A strict model of the console's main processor for running constructor
// functions of the boot executable: a bounded subset of instructions over
// registers that are either known or unknown, a private 2 MiB stack and
// read-only access to the executable. Calls are never followed: every JAL is
// handed to the owner's call hook. Anything outside the subset, any read of an
// unknown value, any write outside the stack and any runaway loop stops the
// run with an error naming the console address; nothing is guessed.
//
// Used only by the derived-data builders (and their tests and benchmarks).

#include "elf_image.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace tovik::derived {

struct MachineWord {
    std::uint32_t value = 0;
    bool known = false;
};

// One byte to store; an unknown cell makes the stack byte uninitialized.
struct StackCell {
    std::uint8_t value = 0;
    bool known = false;
};

// Bytes written to the stack, by address; absent means uninitialized. Shared
// by a builder's machine and the nested machines its hooks start.
using MachineStack = std::unordered_map<std::uint32_t, std::uint8_t>;

inline constexpr std::uint32_t machine_stack_base = 0x70000000;
inline constexpr std::uint32_t machine_stack_end = 0x70200000;  // exclusive
inline constexpr std::uint32_t machine_return_sentinel = 0xFFFFFFFF;

class Machine {
public:
    using CallHook = std::function<void(Machine&, std::uint32_t target)>;

    // Every register unknown except r0 = 0, sp (r29) = 0x701FFF00 and the
    // return address (r31) = the sentinel; pc = 0.
    Machine(const ElfImage& image, CallHook hook, std::shared_ptr<MachineStack> stack);

    // Runs the function at `start` until it returns to the sentinel; returns
    // the number of instructions executed (delay slots included). Fails with
    // "Constructor instruction budget exhausted" when `budget` is reached.
    std::uint32_t run(std::uint32_t start, std::optional<std::uint32_t> r4, std::uint32_t budget);

    // Executes one non-branching instruction at pc.
    void step(std::uint32_t word);

    std::uint32_t gpr(unsigned n) const {
        if (!r[n].known) {
            unknown_register(n);
        }
        return r[n].value;
    }
    double fpr(unsigned n) const;

    std::vector<std::uint8_t> read_bytes(std::uint32_t address, std::uint32_t count) const;
    MachineWord load_word(std::uint32_t address) const;
    void store_bytes(std::uint32_t address, std::span<const StackCell> cells);

    // What a call leaves behind: r1 to r15, r24, r25 and f0 to f19 unknown.
    void clobber_call_registers();

    // Rounds to single precision; fails with "Nonfinite constructor
    // arithmetic" on an infinity or NaN.
    static double to_single(double value);
    static std::uint32_t to_single_bits(double value);

    const ElfImage& image;
    std::array<MachineWord, 32> r{};
    std::array<MachineWord, 32> f{};
    std::shared_ptr<MachineStack> stack;
    std::uint32_t pc = 0;
    CallHook hook;

private:
    [[noreturn]] void unknown_register(unsigned n) const;
    std::uint32_t fetch(std::uint32_t address);

    ElfImage::Window code_;  // where the last instruction was fetched from

    void store_word(std::uint32_t address, MachineWord word, unsigned extra, bool extra_zero);
};

}  // namespace tovik::derived
