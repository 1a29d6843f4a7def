#pragma once
// The sparse image of the console's main memory that translated routines
// work in. Every byte written is kept under its 32-bit console address; a
// byte never written reads as zero while the image is open, and is an error
// once the owner has sealed the image (a "sealed mirror" of exactly the
// memory one translated block may touch).

#include <cstdint>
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

    std::unique_ptr<Pages> pages_;
    // Direct-mapped cache of recently used pages in front of the page map.
    static constexpr std::uint32_t kCacheSlots = 64;
    struct CacheSlot {
        std::uint32_t index = 0;
        Page* page = nullptr;
    };
    mutable CacheSlot cache_[kCacheSlots] = {};
    void clear_cache() noexcept;
};

}  // namespace tovik
