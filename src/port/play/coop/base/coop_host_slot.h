#pragma once
// The partner logic reaches the NPC controller, the actor and the renderer
// through host bundles of callables the level binds; a call through a slot
// the level left empty fails naming the slot.

#include <stdexcept>
#include <string>

namespace tovik {

// Throws std::runtime_error "<owner>: the host's <name> is not linked".
template <typename Slot>
const Slot& coop_host_slot(const Slot& slot, const char* owner, const char* name) {
    if (!slot) {
        throw std::runtime_error(std::string(owner) + ": the host's " + name + " is not linked");
    }
    return slot;
}

}  // namespace tovik
