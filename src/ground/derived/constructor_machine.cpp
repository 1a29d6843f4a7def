/*
 * Interprets constructor code one instruction at a time over registers and stack bytes that are
 * each known or unknown. run owns the control flow: it fetches words, handles calls, returns and
 * branches itself, and passes other words and the delay slots to step. Loads and stores let
 * unknown values pass between registers and stack; the error comes when gpr or fpr needs such a
 * value for arithmetic, an address or a comparison. pc has to stay on the instruction being
 * executed, because error messages take their address from it. The stack map can be shared, so one
 * machine sees what another wrote there.
 */
#include "constructor_machine.h"

#include "console_address.h"
#include "derived_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace tovik::derived {

namespace {

// Compared with the whole word, so a jump through a register other than r31 goes to step and is
// refused there.
constexpr std::uint32_t jr_ra = 0x03E00008;

// Takes the whole instruction and uses its low half: 0xFFF0 becomes 0xFFFFFFF0, and adding that
// wraps modulo 2^32, which subtracts 16.
std::uint32_t sign_extended(std::uint32_t word) {
    return static_cast<std::uint32_t>(
        static_cast<std::int32_t>(static_cast<std::int16_t>(word & 0xFFFF)));
}

// Tests a single address, not a range; store_bytes checks the full length of a write itself.
bool in_stack(std::uint32_t address) {
    return address >= machine_stack_base && address < machine_stack_end;
}

[[noreturn]] void unsupported(std::uint32_t word, std::uint32_t pc) {
    throw std::runtime_error("Unsupported constructor instruction " + hex8(word) + " at " +
                             format_address(pc));
}

[[noreturn]] void budget_exhausted() {
    throw std::runtime_error("Constructor instruction budget exhausted");
}

}  // namespace

// A null stack gives the machine a fresh one of its own, while a given one keeps the bytes already
// in it. An empty hook is accepted here and becomes an error only when run reaches a call.
Machine::Machine(const ElfImage& image_, CallHook hook_, std::shared_ptr<MachineStack> stack_)
    : image(image_), stack(std::move(stack_)), hook(std::move(hook_)) {
    if (!stack) {
        stack = std::make_shared<MachineStack>();
    }
    r[0] = {0, true};
    r[29] = {0x701FFF00, true};
    r[31] = {machine_return_sentinel, true};
}

void Machine::unknown_register(unsigned n) const {
    throw std::runtime_error("Unknown register r" + std::to_string(n) + " at " +
                             format_address(pc));
}

std::uint32_t Machine::fetch(std::uint32_t address) {
    std::uint64_t at = std::uint64_t{address} - code_.start;
    // Keeps the last window so that straight-line code does not look it up again for each word.
    // The first test is needed on its own: for an address 4 below the start, at + 4 wraps round to
    // 0 and would pass the size test. The bytes are read below without a second check, so
    // window_at has to cover all four.
    if (address < code_.start || at + 4 > code_.bytes.size()) {
        code_ = image.window_at(address);
        at = address - code_.start;
    }
    // Little-endian: the bytes 08 00 E0 03 give 0x03E00008, the word of jr_ra.
    const std::uint8_t* p = code_.bytes.data() + at;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

// Widening to double is exact. Infinities and NaNs are refused here, at arithmetic use, although a
// register may hold such bits after a load or a move.
double Machine::fpr(unsigned n) const {
    if (!f[n].known) {
        throw std::runtime_error("Unknown FP register f" + std::to_string(n) + " at " +
                                 format_address(pc));
    }
    const float value = std::bit_cast<float>(f[n].value);
    if (!std::isfinite(value)) {
        throw std::runtime_error("Nonfinite constructor float");
    }
    return value;
}

// The first address picks the source, image or stack. Unlike load_word, an uninitialized stack
// byte is an error here, so callers get complete data or an exception.
std::vector<std::uint8_t> Machine::read_bytes(std::uint32_t address, std::uint32_t count) const {
    if (!in_stack(address)) {
        const std::span<const std::uint8_t> view = image.bytes_at(address, count);
        return std::vector<std::uint8_t>(view.begin(), view.end());
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto found = stack->find(address + i);
        if (found == stack->end()) {
            throw std::runtime_error("Uninitialized constructor stack: " +
                                     format_address(address + i));
        }
        bytes.push_back(found->second);
    }
    return bytes;
}

// One missing byte makes the whole word unknown, without an error. This lets a function save and
// restore a register whose value was never known.
MachineWord Machine::load_word(std::uint32_t address) const {
    MachineWord word{0, true};
    for (std::uint32_t i = 0; i < 4; ++i) {
        const auto found = stack->find(address + i);
        if (found == stack->end()) {
            return MachineWord{};
        }
        word.value |= std::uint32_t{found->second} << (8 * i);
    }
    return word;
}

void Machine::store_bytes(std::uint32_t address, std::span<const StackCell> cells) {
    // The whole range is checked before any byte changes, so a refused write leaves the stack as
    // it was. The sum is 64-bit because 0xFFFFFFF8 plus 16 cells would wrap to 8 in 32 bits and
    // pass the end test.
    if (address < machine_stack_base || std::uint64_t{address} + cells.size() > machine_stack_end) {
        throw std::runtime_error("Constructor write outside stack: " + format_address(address));
    }
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto at = static_cast<std::uint32_t>(address + i);
        if (cells[i].known) {
            (*stack)[at] = cells[i].value;
        } else {
            // The old byte must go, or a later load would return a value that has been
            // overwritten.
            stack->erase(at);
        }
    }
}

// Registers model only their low 32 bits, so the extra upper bytes of a wider store are known
// zeros just for r0. SD of r0 writes eight zero bytes; SD of a known r5 writes four bytes and
// makes the next four uninitialized. extra may be at most 12, the room left in cells.
void Machine::store_word(std::uint32_t address, MachineWord word, unsigned extra, bool extra_zero) {
    std::array<StackCell, 16> cells{};
    for (unsigned i = 0; i < 4; ++i) {
        cells[i] = StackCell{static_cast<std::uint8_t>(word.value >> (8 * i)), word.known};
    }
    for (unsigned i = 4; i < 4 + extra; ++i) {
        cells[i] = StackCell{0, extra_zero};
    }
    store_bytes(address, std::span<const StackCell>(cells.data(), 4 + extra));
}

// run does not do this after a call; a hook that wants the registers lost has to call it.
void Machine::clobber_call_registers() {
    std::fill(r.begin() + 1, r.begin() + 16, MachineWord{});
    r[24] = MachineWord{};
    r[25] = MachineWord{};
    std::fill(f.begin(), f.begin() + 20, MachineWord{});
}

// The cast does the rounding, and a double too large for a float, such as 1e39, turns infinite and
// is refused.
double Machine::to_single(double value) {
    const auto single = static_cast<float>(value);
    if (!std::isfinite(single)) {
        throw std::runtime_error("Nonfinite constructor arithmetic");
    }
    return single;
}

std::uint32_t Machine::to_single_bits(double value) {
    return std::bit_cast<std::uint32_t>(static_cast<float>(to_single(value)));
}

// Leaves pc to run, which also uses this for delay slots. A call, return or branch placed in a
// delay slot matches no case here and is refused.
void Machine::step(std::uint32_t word) {
    const std::uint32_t op = word >> 26;
    const unsigned rs = (word >> 21) & 31;
    const unsigned rt = (word >> 16) & 31;
    const unsigned rd = (word >> 11) & 31;
    const unsigned fd = (word >> 6) & 31;
    const std::uint32_t function = word & 63;
    const std::uint32_t immediate = word & 0xFFFF;
    const auto address = [&] { return gpr(rs) + sign_extended(word); };
    // Loads read only the stack: constants of the image are not loaded this way.
    const auto stack_address = [&](const char* refusal) {
        const std::uint32_t at = address();
        if (!in_stack(at)) {
            throw std::runtime_error(refusal);
        }
        return at;
    };
    switch (op) {
        case 0:
            // Needed before the function tests, which accept no shift and would refuse the
            // all-zero word.
            if (word == 0) {
                break;  // NOP
            }
            // The 64-bit form can share the 32-bit addition, since the low half of a sum does not
            // depend on the upper halves.
            if (function == 33 || function == 45) {  // ADDU, DADDU
                r[rd] = {gpr(rs) + gpr(rt), true};
            } else if (function == 37) {  // OR
                r[rd] = {gpr(rs) | gpr(rt), true};
            } else {
                unsupported(word, pc);
            }
            break;
        case 15:  // LUI
            r[rt] = {immediate << 16, true};
            break;
        case 9:   // ADDIU
        case 25:  // DADDIU
            r[rt] = {gpr(rs) + sign_extended(word), true};
            break;
        case 13:  // ORI
            // Not sign-extended, unlike ADDIU. After LUI 0x0030, an immediate of 0xFFF0 gives
            // 0x0030FFF0 here but 0x002FFFF0 with ADDIU.
            r[rt] = {gpr(rs) | immediate, true};
            break;
        case 35:  // LW
        case 55:  // LD
        case 30:  // LQ
            // The wider loads also keep just the low four bytes, matching what store_word puts
            // first.
            r[rt] = load_word(stack_address("Unsupported non-stack constructor load"));
            break;
        case 43:  // SW
            // Reads r[rt] directly instead of through gpr, so an unknown register can be saved;
            // the address must still be known.
            store_word(address(), r[rt], 0, false);
            break;
        case 63:  // SD
            store_word(address(), r[rt], 4, rt == 0);
            break;
        case 31:  // SQ
            store_word(address(), r[rt], 12, rt == 0);
            break;
        case 57:  // SWC1
            store_word(address(), f[rt], 0, false);
            break;
        case 49:  // LWC1
            f[rt] = load_word(stack_address("Unsupported non-stack constructor FP load"));
            break;
        case 17:
            if (rs == 4) {  // MTC1
                f[rd] = {gpr(rt), true};
            } else if (rs == 16) {  // single-precision arithmetic
                switch (function) {
                    case 0:
                        f[fd] = {to_single_bits(fpr(rd) + fpr(rt)), true};
                        break;
                    case 1:
                        f[fd] = {to_single_bits(fpr(rd) - fpr(rt)), true};
                        break;
                    case 2:
                        f[fd] = {to_single_bits(fpr(rd) * fpr(rt)), true};
                        break;
                    case 3: {
                        const double dividend = fpr(rd);
                        const double divisor = fpr(rt);
                        // Also true for negative zero.
                        if (divisor == 0.0) {
                            throw std::runtime_error("Zero divisor in constructor arithmetic");
                        }
                        f[fd] = {to_single_bits(dividend / divisor), true};
                        break;
                    }
                    case 6:  // MOV.S copies the bit pattern
                        if (!f[rd].known) {
                            throw std::runtime_error("Unknown constructor FP move");
                        }
                        f[fd] = f[rd];
                        break;
                    case 7:
                        f[fd] = {to_single_bits(-fpr(rd)), true};
                        break;
                    default:
                        unsupported(word, pc);
                }
            } else {
                unsupported(word, pc);
            }
            break;
        default:
            unsupported(word, pc);
    }
    // The cases above write their target without testing for r0, so its fixed zero is restored
    // after each instruction.
    r[0] = {0, true};
}

std::uint32_t Machine::run(std::uint32_t start, std::optional<std::uint32_t> r4,
                           std::uint32_t budget) {
    // Without a value r4 keeps its content, as do the other registers except r31, so a caller can
    // set them up before the run.
    if (r4) {
        r[4] = {*r4, true};
    }
    r[31] = {machine_return_sentinel, true};
    if (budget == 0) {
        budget_exhausted();
    }
    // The budget also bounds the code range for branches: 100 instructions from 0x100000 end at
    // 0x100190.
    const std::uint64_t region_end = std::uint64_t{start} + std::uint64_t{budget} * 4;
    std::uint32_t count = 0;
    pc = start;
    for (;;) {
        const std::uint32_t word = fetch(pc);
        const std::uint32_t op = word >> 26;
        if (op == 3) {  // JAL: the callee is the hook's
            const std::uint32_t call = pc;
            const std::uint32_t target = ((call + 4) & 0xF0000000) | ((word & 0x03FFFFFF) << 2);
            // Set before the delay slot runs. A function that makes calls must therefore reload
            // its saved r31 before returning, or the sentinel test below fails.
            r[31] = {call + 8, true};
            pc = call + 4;
            step(fetch(pc));
            // Back on the call, so that the hook and its errors see the call's address rather than
            // the delay slot's.
            pc = call;
            if (!hook) {
                throw std::runtime_error("Constructor call to " + format_address(target) +
                                         " has no call hook at " + format_address(call));
            }
            hook(*this, target);
            pc = call + 8;
            count += 2;
        } else if (word == jr_ra) {
            // Read before the delay slot, which may change r31 without affecting this jump.
            const std::uint32_t return_address = gpr(31);
            const std::uint32_t jump = pc;
            pc = jump + 4;
            step(fetch(pc));
            pc = jump;
            if (return_address != machine_return_sentinel) {
                throw std::runtime_error("Constructor return address was not restored");
            }
            // Returns without the budget test, so a function of exactly budget instructions
            // succeeds.
            return count + 2;
        } else if (op == 4 || op == 5) {  // BEQ, BNE
            // Both operands are read before the delay slot, which may overwrite them.
            const std::uint32_t a = gpr((word >> 21) & 31);
            const std::uint32_t b = gpr((word >> 16) & 31);
            const std::uint32_t branch = pc;
            // Counted in words from the delay slot: at 0x100010 an offset of 0xFFFC (-4) leads to
            // 0x100004. The range test applies even if the branch is not taken.
            const std::uint32_t target = branch + 4 + (sign_extended(word) << 2);
            if (target < start || target >= region_end) {
                throw std::runtime_error("Constructor branch leaves bounded function region");
            }
            pc = branch + 4;
            step(fetch(pc));
            pc = ((a == b) == (op == 4)) ? target : branch + 8;
            count += 2;
        } else {
            step(word);
            pc += 4;
            count += 1;
        }
        if (count >= budget) {
            budget_exhausted();
        }
    }
}

}  // namespace tovik::derived
