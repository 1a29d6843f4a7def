#include "reserved_address_space.h"

#include <sys/mman.h>

#include <new>

namespace tovik {

// The span is mapped without access and without reserving swap; a commit
// gives its pages read and write access, and the kernel supplies zero pages
// on first touch.
std::uint8_t* ReservedAddressSpace::reserve_span(std::size_t size) {
    void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::uint8_t*>(at);
}

void ReservedAddressSpace::release_span(std::uint8_t* data, std::size_t size) noexcept {
    munmap(data, size);
}

bool ReservedAddressSpace::commit_span(std::uint8_t* data, std::size_t size) noexcept {
    return mprotect(data, size, PROT_READ | PROT_WRITE) == 0;
}

}  // namespace tovik
