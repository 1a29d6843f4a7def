#pragma once
// The sparse image of the console's main memory that translated routines
// work in. Every byte written is kept under its 32-bit console address; a
// byte never written reads as zero while the image is open, and is an error
// once the owner has sealed the image (a "sealed mirror" of exactly the
// memory one translated block may touch).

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
    // The same without the inline fast path (every access ends here when its
    // page is not in the cache or not fully written, or when it crosses a
    // page).
    std::uint32_t read_checked(std::uint32_t address, std::uint32_t size);
    void write_checked(std::uint32_t address, std::uint32_t size, std::uint32_t value);
    // Stores the characters of `text` and a terminating zero byte.
    void write_string(std::uint32_t address, const char* text);

    // True when the byte at `address` has ever been written.
    bool contains(std::uint32_t address) const;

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
    void write_sized(std::uint32_t address, std::uint32_t value);
    // Marks `count` bytes from `offset` of the page written, keeping its count
    // of written bytes (and the cache's copy of "every byte written") current.
    void mark_present(Page& page, std::uint32_t index, std::uint32_t offset, std::uint32_t count);

    std::unique_ptr<Pages> pages_;
    // Direct-mapped cache of recently used pages in front of the page map,
    // slot = page index modulo kCacheSlots. Per slot: the cached page's index
    // (kNoPage when empty) and bytes, and `full_base_`, the page's first
    // address when every byte of the page has been written, otherwise the
    // first address of a page that maps to another slot (so it never
    // matches). An access inside a fully written page needs no presence
    // check in either mode, so the common access is one subtraction, one
    // compare and one load.
    static constexpr std::uint32_t kPageShift = 12;
    static constexpr std::uint32_t kPageSize = 1u << kPageShift;
    static constexpr std::uint32_t kCacheSlots = 64;
    static constexpr std::uint32_t kNoPage = 0xFFFFFFFFu;  // above every page index
    static constexpr std::uint32_t no_full_base(std::uint32_t slot) {
        return ((slot + 1) % kCacheSlots) << kPageShift;
    }
    mutable std::uint32_t full_base_[kCacheSlots];
    mutable std::uint32_t cached_index_[kCacheSlots];
    mutable std::uint8_t* cached_data_[kCacheSlots];  // kPageSize bytes, then their presence flags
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
    static constexpr bool fast_size(std::uint32_t size) {
        return size == 1 || size == 2 || size == 4;
    }
    static constexpr std::uint32_t slot_of(std::uint32_t address) {
        return (address >> kPageShift) % kCacheSlots;
    }
};

// Translated code reads and writes console fields constantly. An access
// inside a cached page is served inline: at once when the page is fully
// written, after the presence check otherwise (an open image reads unwritten
// bytes as the zeros a page starts with). Everything else, including bytes
// written for the first time and the size and sealed-mode errors, goes
// through the checked path.
//
// The size is nearly always the same at one call site, so what depends on it
// alone stays out of a loop's body, and a branch on it is predicted: past the
// first step each size runs code with its size fixed.
inline std::uint32_t LevelLoadMemory::read(std::uint32_t address, std::uint32_t size) {
    // A fully written page: one 4-byte load masked to the size (the bytes
    // beyond the access lie in the same page); an invalid size has a bound
    // no offset meets.
    const std::uint32_t bound = fast_size(size) ? kPageSize - 3 : 0;
    const std::uint32_t slot = slot_of(address);
    const std::uint32_t offset = address - full_base_[slot];
    if (offset < bound) return load(cached_data_[slot] + offset, 4) & low_bytes(size);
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
    switch (size) {
        case 4:
            return write_sized<4>(address, value);
        case 2:
            return write_sized<2>(address, value);
        case 1:
            return write_sized<1>(address, value);
        default:
            return write_checked(address, size, value);
    }
}

// A page not fully written, or not cached at the front: the presence check,
// or the checked path.
template <std::uint32_t size>
std::uint32_t LevelLoadMemory::read_partial(std::uint32_t address) {
    const std::uint32_t slot = slot_of(address);
    const std::uint32_t in_page = address & (kPageSize - 1);
    if (cached_index_[slot] == address >> kPageShift && in_page <= kPageSize - size) {
        const std::uint8_t* at = cached_data_[slot] + in_page;
        if (!sealed || load(at + kPageSize, size) == all_present(size)) return load(at, size);
    }
    return read_checked(address, size);
}

template <std::uint32_t size>
void LevelLoadMemory::write_sized(std::uint32_t address, std::uint32_t value) {
    const std::uint32_t slot = slot_of(address);
    const std::uint32_t offset = address - full_base_[slot];
    if (offset <= kPageSize - size) {
        store(cached_data_[slot] + offset, size, value);
        return;
    }
    const std::uint32_t in_page = address & (kPageSize - 1);
    if (cached_index_[slot] == address >> kPageShift && in_page <= kPageSize - size) {
        std::uint8_t* at = cached_data_[slot] + in_page;
        if (load(at + kPageSize, size) == all_present(size)) {
            store(at, size, value);
            return;
        }
    }
    write_checked(address, size, value);
}

}  // namespace tovik
