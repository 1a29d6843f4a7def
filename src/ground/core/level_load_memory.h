#pragma once
// The sparse image of the console's main memory that translated routines
// work in. Every byte written is kept under its 32-bit console address; a
// byte never written reads as zero while the image is open, and is an error
// once the owner has sealed the image (a "sealed mirror" of exactly the
// memory one translated block may touch).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace tovik {

class LevelLoadMemory {
public:
    LevelLoadMemory();
    ~LevelLoadMemory();
    LevelLoadMemory(LevelLoadMemory&&) noexcept;
    LevelLoadMemory& operator=(LevelLoadMemory&&) noexcept;
    LevelLoadMemory(const LevelLoadMemory&) = delete;
    LevelLoadMemory& operator=(const LevelLoadMemory&) = delete;

    // Little-endian value of `size` (1, 2 or 4) bytes at `address`,
    // zero-extended; addresses wrap modulo 2^32.
    std::uint32_t read(std::uint32_t address, std::uint32_t size);
    // Stores the low `size` (1, 2 or 4) bytes of `value`, little-endian.
    void write(std::uint32_t address, std::uint32_t size, std::uint32_t value);
    // The same without the inline fast paths (every access ends here when
    // its page and the next are not both fully written and its page is not in
    // the cache, or when it crosses a page).
    std::uint32_t read_checked(std::uint32_t address, std::uint32_t size);
    void write_checked(std::uint32_t address, std::uint32_t size, std::uint32_t value);
    // Stores the characters of `text` and a terminating zero byte.
    void write_string(std::uint32_t address, const char* text);

    // True when the byte at `address` has ever been written.
    bool contains(std::uint32_t address) const;

    // Host memory committed for the image's console bytes, and the least its
    // written pages need: every commit unit (64 KiB) that holds a written
    // page. A reused address space may carry commits of an earlier image.
    std::size_t committed_bytes() const noexcept;
    std::size_t written_unit_bytes() const;

    // Red-black insert fix-up of a console map tree whose root lives in a
    // native slot (see console_tree.h for the node layout).
    void rb_insert_rebalance(std::uint32_t node, std::uint32_t& root);

    // Set by the owner after seeding; never cleared on the same image.
    bool sealed = false;

private:
    struct Page;
    struct Pages;
    Page* find_page(std::uint32_t index) const;
    Page* page_for_write(std::uint32_t index);
    std::uint32_t read_slow(std::uint32_t address, std::uint32_t size);
    void write_slow(std::uint32_t address, std::uint32_t size, std::uint32_t value);
    template <std::uint32_t size>
    std::uint32_t read_partial(std::uint32_t address);
    template <std::uint32_t size>
    void write_partial(std::uint32_t address, std::uint32_t value);
    // Marks `count` bytes from `offset` of the page written, keeping its count
    // of written bytes (and the table of full pages) current.
    void mark_present(Page& page, std::uint32_t index, std::uint32_t offset, std::uint32_t count);
    void reset_views() noexcept;

    static constexpr std::uint32_t kPageShift = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageShift;
    static constexpr std::uint32_t kPageCount = 1u << (32 - kPageShift);

    // Every byte of the image lives at `bytes_ + address` in one reservation
    // of the console's whole address space, committed page by page on first
    // write; pages keep only which of their bytes were written. Right before
    // the bytes lies the table of full pages, one mark per console page:
    // kFull when every byte of the page was written, kFullToNext when the
    // next page is full too. An access of up to 4 bytes starting in a
    // kFullToNext page reads and writes `bytes_` directly with no presence
    // check in either mode, even when it crosses into the next page (a 4-byte
    // load masked to the size). One pointer serves both, so that a loop of
    // accesses loads one member. While the image holds no page, `bytes_`
    // points just past a table of zeros, and no byte is read through it.
    std::unique_ptr<Pages> pages_;
    std::uint8_t* bytes_ = nullptr;
    static constexpr std::uint8_t kFull = 1;
    static constexpr std::uint8_t kFullToNext = 2;
    std::uint8_t full_mark(std::uint32_t address) const {
        return bytes_[static_cast<std::ptrdiff_t>(address >> kPageShift) - kPageCount];
    }

    // Direct-mapped cache of the presence flags of recently used pages, for
    // accesses to pages not (or not both) full: slot = page index modulo
    // kCacheSlots, kNoPage when empty.
    static constexpr std::uint32_t kCacheSlots = 64;
    static constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;  // above every page index
    mutable std::uint32_t cached_index_[kCacheSlots];
    mutable std::uint8_t* cached_present_[kCacheSlots];
    void clear_cache() noexcept;
    void remember(std::uint32_t index, Page* page) const;

    // Presence flags of `size` bytes all set, as one little-endian value.
    static constexpr std::uint32_t all_present(std::uint32_t size) {
        return size == 4 ? 0x01010101u : size == 2 ? 0x0101u : 0x01u;
    }
    static std::uint32_t load(const std::uint8_t* from, std::uint32_t size) {
        if (size == 1) return from[0];
        if (size == 2) {
            std::uint16_t v;
            std::memcpy(&v, from, 2);
            return v;
        }
        std::uint32_t v;
        std::memcpy(&v, from, 4);
        return v;
    }
    static void store(std::uint8_t* to, std::uint32_t size, std::uint32_t value) {
        if (size == 1) {
            to[0] = static_cast<std::uint8_t>(value);
        } else if (size == 2) {
            const auto v = static_cast<std::uint16_t>(value);
            std::memcpy(to, &v, 2);
        } else {
            std::memcpy(to, &value, 4);
        }
    }
    // The mask of the low `size` (1, 2 or 4) bytes of a value.
    static constexpr std::uint32_t low_bytes(std::uint32_t size) {
        return 0xFFFFFFFFu >> (32 - 8 * size);
    }
    // The least full-page mark an access of `size` bytes is served at once
    // from: kFullToNext for 1, 2 and 4, a mark no page has otherwise. Free of
    // branches, so that a loop reading or writing with a run-time size keeps
    // it in a register, and one test of the page's mark also turns away a
    // size the inline paths do not serve.
    static constexpr std::uint8_t direct_mark(std::uint32_t size) {
        const std::uint32_t valid =
            ((0x16u >> (size & 31)) & 1u) & static_cast<std::uint32_t>(size < 5);
        return static_cast<std::uint8_t>(kFullToNext + 1 - valid);
    }
    static constexpr std::uint32_t slot_of(std::uint32_t address) {
        return (address >> kPageShift) % kCacheSlots;
    }
};

// Translated code reads and writes console fields constantly. An access
// starting in a page marked kFullToNext is one table look-up and one move
// (a write of a run-time size tests the size once more, for 4 bytes or
// fewer).
// Otherwise an access inside a cached page is served inline after the
// presence check (an open image reads unwritten bytes as the zeros a
// committed page starts with). Everything else, including bytes written for
// the first time and the size and sealed-mode errors, goes through the
// checked path.
inline std::uint32_t LevelLoadMemory::read(std::uint32_t address, std::uint32_t size) {
    if (full_mark(address) >= direct_mark(size)) [[likely]] {
        return load(bytes_ + address, 4) & low_bytes(size);
    }
    switch (size) {
        case 4:
            return read_partial<4>(address);
        case 2:
            return read_partial<2>(address);
        case 1:
            return read_partial<1>(address);
        default:
            return read_checked(address, size);
    }
}

inline void LevelLoadMemory::write(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
    if (full_mark(address) >= direct_mark(size)) [[likely]] {
        std::uint8_t* const to = bytes_ + address;
        if (size == 4) {
            std::memcpy(to, &value, 4);
        } else {
            // 1 or 2 bytes without a second test: the second byte at the
            // last place, then the first byte, which for a size of 1 writes
            // over it.
            to[size - 1] = static_cast<std::uint8_t>(value >> 8);
            to[0] = static_cast<std::uint8_t>(value);
        }
        return;
    }
    switch (size) {
        case 4:
            return write_partial<4>(address, value);
        case 2:
            return write_partial<2>(address, value);
        case 1:
            return write_partial<1>(address, value);
        default:
            return write_checked(address, size, value);
    }
}

// A page not marked kFullToNext: the presence check in a cached page, or the
// checked path.
template <std::uint32_t size>
std::uint32_t LevelLoadMemory::read_partial(std::uint32_t address) {
    const std::uint32_t slot = slot_of(address);
    const std::uint32_t in_page = address & (kPageSize - 1);
    if (cached_index_[slot] == address >> kPageShift && in_page <= kPageSize - size) {
        if (!sealed || load(cached_present_[slot] + in_page, size) == all_present(size)) {
            return load(bytes_ + address, size);
        }
    }
    return read_checked(address, size);
}

template <std::uint32_t size>
void LevelLoadMemory::write_partial(std::uint32_t address, std::uint32_t value) {
    const std::uint32_t slot = slot_of(address);
    const std::uint32_t in_page = address & (kPageSize - 1);
    if (cached_index_[slot] == address >> kPageShift && in_page <= kPageSize - size &&
        load(cached_present_[slot] + in_page, size) == all_present(size)) {
        store(bytes_ + address, size, value);
        return;
    }
    write_checked(address, size, value);
}

}  // namespace tovik
