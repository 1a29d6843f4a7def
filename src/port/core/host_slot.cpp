/*
 * Builds the error text for a host service that was not supplied and throws it as a runtime error.
 */
#include "host_slot.h"

#include <stdexcept>

#include "console_address.h"

namespace tovik {

std::string unfilled_host_slot_message(std::string_view bundle, std::string_view slot,
                                       std::optional<std::uint32_t> address) {
    std::string text(bundle);
    text += ": the host has no ";
    text += slot;
    text += " service";
    // Tests for presence, not value, so address 0 is still printed.
    if (address) text += " (console routine " + hex8(*address) + ")";
    text += '.';
    return text;
}

void raise_unfilled_host_slot(std::string_view bundle, std::string_view slot,
                              std::optional<std::uint32_t> address) {
    throw std::runtime_error(unfilled_host_slot_message(bundle, slot, address));
}

}  // namespace tovik
