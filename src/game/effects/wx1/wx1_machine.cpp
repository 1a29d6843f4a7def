/*
 * Holds the per-thread machine's lifetime and the errors that stop a program. Errors raised by the
 * number rules quote the thread's current pair, so a program must set it before each operation for
 * the message to name the right place.
 */
#include "wx1_machine.h"

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "wx1_operations.h"

namespace tovik::particle {
void Wx1Machine::reset() {
    for (Wx1Quad& v : vf) v = {};
    vf[0] = {0, 0, 0, kWx1One};
    acc = {};
    i = 0;
    q = 0;
    r = 0;
    vi = {};
}

Wx1Machine& particle_program_state() {
    // Made on the thread's first call and freed when the thread ends; the
    // 16 KB of data memory is never cleared again.
    thread_local std::unique_ptr<Wx1Machine> machine;
    // A new machine already has its registers in the reset state, so only a reused one needs the
    // call.
    if (!machine) {
        machine = std::make_unique<Wx1Machine>();
    } else {
        machine->reset();
    }
    return *machine;
}

void raise_microprogram_error(std::uint32_t pair, std::string_view text) {
    char message[96];
    // A string_view need not end in a zero byte, which %s requires, hence the copy.
    const std::string body(text);
    std::snprintf(message, sizeof message, "WX1 particle program: %s at pair %03x (not modelled)",
                  body.c_str(), pair);
    throw std::runtime_error(message);
}

std::uint32_t to_console_float(double x) {
    return Wx1Arithmetic::from_double(x);
}

void Wx1Rules::nan_result() {
    raise_microprogram_error(current_pair(), "a NaN result");
}

void Wx1Rules::max_of_signed_zeros() {
    raise_microprogram_error(current_pair(), "MAX/MINI of equal values with different bits");
}

}  // namespace tovik::particle
