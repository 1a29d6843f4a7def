#pragma once
// A span of the process's address space reserved once, whose pages become
// usable (reading zero until written) only when committed. It lets a sparse
// 32-bit console memory keep every byte at `data() + address` while costing
// memory only for the parts actually used.

#include <cstddef>
#include <cstdint>

namespace tovik {

class ReservedAddressSpace {
public:
    // Reserves `size` bytes, none of them usable yet; throws std::bad_alloc
    // when the system refuses.
    explicit ReservedAddressSpace(std::size_t size);
    ~ReservedAddressSpace();
    ReservedAddressSpace(const ReservedAddressSpace&) = delete;
    ReservedAddressSpace& operator=(const ReservedAddressSpace&) = delete;

    std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // Makes the bytes [offset, offset + size) readable and writable; bytes
    // never written read as zero. Committing bytes already committed keeps
    // their values. Throws std::bad_alloc when the system refuses.
    void commit(std::size_t offset, std::size_t size);

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tovik
