#include "reserved_address_space.h"

#include <windows.h>

#include <new>

namespace tovik {

// The span is reserved without commit; a commit asks the system for the
// pages, which it hands out zero-filled and backs with memory on first touch.
std::uint8_t* ReservedAddressSpace::reserve_span(std::size_t size) {
    void* at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (at == nullptr) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(at);
}

void ReservedAddressSpace::release_span(std::uint8_t* data, std::size_t) noexcept {
    VirtualFree(data, 0, MEM_RELEASE);
}

bool ReservedAddressSpace::commit_span(std::uint8_t* data, std::size_t size) noexcept {
    return VirtualAlloc(data, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

}  // namespace tovik
