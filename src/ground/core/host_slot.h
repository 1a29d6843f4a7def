#pragma once
// One check for every callable slot of a host bundle. Translated code calls
// the port only through its area's `...Host` bundles; a slot the top tier
// left empty must stop with a sentence naming the bundle, the slot and the
// console routine it stands for, never with the standard library's bare
// complaint about calling an empty function.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// A slot a bundle's wiring listing found empty: the bundle (with which one
// when a level builds several), the slot's name and the console routine or
// service a call of it stands for.
struct EmptyHostSlot {
    std::string owner;
    std::string slot;
    std::string routine;
};
using EmptyHostSlots = std::vector<EmptyHostSlot>;

// Adds `slot` of `owner` to `empty` unless it is filled: the listing line
// every bundle's slot list expands to.
template <class Slot>
void list_if_empty(EmptyHostSlots& empty, const Slot& slot, std::string_view owner,
                   std::string_view name, std::string_view routine) {
    if (!slot) empty.push_back({std::string(owner), std::string(name), std::string(routine)});
}

// "<bundle>: the host has no <slot> service (console routine 003e7670)." or,
// without an address, "<bundle>: the host has no <slot> service."
std::string unfilled_host_slot_message(std::string_view bundle, std::string_view slot,
                                       std::optional<std::uint32_t> address = std::nullopt);
// "<bundle>: the host has no <slot> service<detail>.", where the detail says
// what the slot stands for when no single console routine does
// (" (the archives were never opened)").
std::string unfilled_host_slot_message(std::string_view bundle, std::string_view slot,
                                       std::string_view detail);

[[noreturn]] void raise_unfilled_host_slot(std::string_view bundle, std::string_view slot,
                                           std::optional<std::uint32_t> address = std::nullopt);
[[noreturn]] void raise_unfilled_host_slot(std::string_view bundle, std::string_view slot,
                                           std::string_view detail);

// The slot itself when it is filled; raises the message above otherwise.
template <class Slot>
const Slot& host_slot(const Slot& slot, std::string_view bundle, std::string_view name,
                      std::optional<std::uint32_t> address = std::nullopt) {
    if (!slot) raise_unfilled_host_slot(bundle, name, address);
    return slot;
}

template <class Slot>
const Slot& host_slot(const Slot& slot, std::string_view bundle, std::string_view name,
                      std::string_view detail) {
    if (!slot) raise_unfilled_host_slot(bundle, name, detail);
    return slot;
}

}  // namespace tovik
