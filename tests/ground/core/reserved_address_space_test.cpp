#include "reserved_address_space.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace tovik {
namespace {

// A reservation far larger than the memory it ends up using: committed bytes
// read zero, keep what is written through a second commit of the same range,
// and the last byte of the span can be committed and used.
TEST(ReservedAddressSpace, CommittedBytesReadZeroAndKeepTheirValues) {
    const std::size_t size = std::size_t{1} << 33;  // 8 GiB of address space
    ReservedAddressSpace space(size);
    ASSERT_NE(space.data(), nullptr);
    EXPECT_EQ(space.size(), size);

    struct Range {
        std::size_t offset;
        std::size_t size;
    };
    const Range ranges[] = {
        {0, 1},                        // the first byte
        {4095, 2},                     // across a host page boundary
        {std::size_t{3} << 30, 4096},  // far inside
        {size - 3, 3},                 // the end of the span
    };
    for (const Range& r : ranges) {
        space.commit(r.offset, r.size);
        for (std::size_t i = 0; i < r.size; ++i) {
            EXPECT_EQ(space.data()[r.offset + i], 0) << r.offset + i;
            space.data()[r.offset + i] = static_cast<std::uint8_t>(0xA0 + i % 16);
        }
    }
    for (const Range& r : ranges) {
        space.commit(r.offset, r.size);
        for (std::size_t i = 0; i < r.size; ++i) {
            EXPECT_EQ(space.data()[r.offset + i], 0xA0 + i % 16) << r.offset + i;
        }
    }
    space.commit(5, 0);  // nothing to do
}

TEST(ReservedAddressSpace, ImpossibleReservationThrowsBadAlloc) {
    EXPECT_THROW(ReservedAddressSpace(~std::size_t{0} - 4095), std::bad_alloc);
}

}  // namespace
}  // namespace tovik
