#pragma once
// A span of the process's address space reserved once, whose pages become
// usable (reading zero until written) only when committed. It lets a sparse
// 32-bit console memory keep every byte at `data() + address` while costing
// memory only for the parts actually used.

#include <cstddef>
#include <cstdint>
#include <vector>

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
    // their values and asks nothing of the system. Throws std::bad_alloc when
    // the system refuses.
    void commit(std::size_t offset, std::size_t size);
    // The bytes committed so far (whole commit units).
    std::size_t committed_bytes() const noexcept;
    static constexpr std::size_t commit_unit() noexcept { return kCommitUnit; }

private:
    // Commits are made in units of 64 KiB (the allocation granularity of
    // Windows), so that a memory written in scattered places splits the
    // mapping into few regions and the committed units fit a small bit set.
    static constexpr std::size_t kCommitUnit = 64 * 1024;
    // The system's side, one file per platform.
    static std::uint8_t* reserve_span(std::size_t size);
    static void release_span(std::uint8_t* data, std::size_t size) noexcept;
    static bool commit_span(std::uint8_t* data, std::size_t size) noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint64_t> committed_;  // one bit per commit unit
};

}  // namespace tovik
