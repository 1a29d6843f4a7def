#include "reserved_address_space.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

namespace tovik {

namespace {

// Commits are rounded out to 64 KiB so that a memory written in scattered
// places splits the mapping into few regions (the kernel limits their count).
constexpr std::size_t kCommitUnit = 64 * 1024;

}  // namespace

// The span is mapped without access and without reserving swap; a commit
// gives its pages read and write access, and the kernel supplies zero pages
// on first touch.
ReservedAddressSpace::ReservedAddressSpace(std::size_t size) : size_(size) {
    void* at = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(at);
}

ReservedAddressSpace::~ReservedAddressSpace() {
    munmap(data_, size_);
}

void ReservedAddressSpace::commit(std::size_t offset, std::size_t size) {
    if (size == 0) return;
    const std::size_t first = offset / kCommitUnit * kCommitUnit;
    std::size_t end = (offset + size + kCommitUnit - 1) / kCommitUnit * kCommitUnit;
    if (end > size_) end = size_;
    if (mprotect(data_ + first, end - first, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
}

}  // namespace tovik
