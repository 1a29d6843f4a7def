#include "reserved_address_space.h"

#include <windows.h>

#include <new>

namespace tovik {

namespace {

constexpr std::size_t kCommitUnit = 4096;

}  // namespace

// The span is reserved without commit; a commit asks the system for the
// pages, which it hands out zero-filled and backs with memory on first touch.
ReservedAddressSpace::ReservedAddressSpace(std::size_t size) : size_(size) {
    void* at = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
    if (at == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(at);
}

ReservedAddressSpace::~ReservedAddressSpace() {
    VirtualFree(data_, 0, MEM_RELEASE);
}

void ReservedAddressSpace::commit(std::size_t offset, std::size_t size) {
    if (size == 0) return;
    const std::size_t first = offset / kCommitUnit * kCommitUnit;
    std::size_t end = (offset + size + kCommitUnit - 1) / kCommitUnit * kCommitUnit;
    if (end > size_) end = size_;
    if (VirtualAlloc(data_ + first, end - first, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        throw std::bad_alloc();
    }
}

}  // namespace tovik
