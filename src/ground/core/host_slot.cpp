/*
 * Builds the sentence for an empty slot and throws it as std::runtime_error, with the overloads
 * taking an address reduced to the ones taking a detail text.
 */
#include "host_slot.h"

#include <stdexcept>

#include "console_address.h"

namespace tovik {

std::string unfilled_host_slot_message(std::string_view bundle, std::string_view slot,
                                       std::string_view detail) {
    std::string text(bundle);
    text += ": the host has no ";
    text += slot;
    text += " service";
    // Appended as it stands, so a detail has to bring its own leading space.
    text += detail;
    text += '.';
    return text;
}

std::string unfilled_host_slot_message(std::string_view bundle, std::string_view slot,
                                       std::optional<std::uint32_t> address) {
    // The explicit empty string_view selects the detail overload; passing the empty optional on
    // would call this function again without end.
    if (!address) return unfilled_host_slot_message(bundle, slot, std::string_view{});
    return unfilled_host_slot_message(bundle, slot, " (console routine " + hex8(*address) + ")");
}

void raise_unfilled_host_slot(std::string_view bundle, std::string_view slot,
                              std::optional<std::uint32_t> address) {
    throw std::runtime_error(unfilled_host_slot_message(bundle, slot, address));
}

void raise_unfilled_host_slot(std::string_view bundle, std::string_view slot,
                              std::string_view detail) {
    throw std::runtime_error(unfilled_host_slot_message(bundle, slot, detail));
}

}  // namespace tovik
