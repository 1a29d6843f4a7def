/*
 * Reserves one span and tracks its usable 64 KiB units in a bit set, so that a commit reaches the
 * platform functions only for units not yet marked.
 */
#include "reserved_address_space.h"

#include <bit>
#include <new>

namespace tovik {

ReservedAddressSpace::ReservedAddressSpace(std::size_t size)
    : data_(reserve_span(size)), size_(size), committed_((size / kCommitUnit + 1 + 63) / 64, 0) {}

ReservedAddressSpace::~ReservedAddressSpace() {
    release_span(data_, size_);
}

void ReservedAddressSpace::commit(std::size_t offset, std::size_t size) {
    if (size == 0) return;
    const std::size_t first = offset / kCommitUnit;
    const std::size_t last = (offset + size - 1) / kCommitUnit;
    for (std::size_t unit = first; unit <= last; ++unit) {
        std::uint64_t& word = committed_[unit / 64];
        const std::uint64_t bit = std::uint64_t{1} << (unit % 64);
        if ((word & bit) != 0) continue;
        const std::size_t begin = unit * kCommitUnit;
        // The end of the span may cut the last unit short: with a size of 0x18000, unit 1 ends at
        // 0x18000, not 0x20000.
        const std::size_t end = begin + kCommitUnit < size_ ? begin + kCommitUnit : size_;
        if (!commit_span(data_ + begin, end - begin)) throw std::bad_alloc();
        // Marked only after success, so a unit whose commit threw is tried again next time.
        word |= bit;
    }
}

std::size_t ReservedAddressSpace::committed_bytes() const noexcept {
    std::size_t units = 0;
    for (const std::uint64_t word : committed_)
        units += static_cast<std::size_t>(std::popcount(word));
    return units * kCommitUnit;
}

}  // namespace tovik
