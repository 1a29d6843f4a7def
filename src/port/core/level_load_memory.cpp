/*
 * Keeps the console image in pages created on first write, and serves the accesses that the
 * header's inline paths hand over. An address splits into a page index (upper 20 bits) and an
 * offset (low 12 bits); find_page tries the cache slot, then the map, and refills the slot on a
 * hit in the map. Writes of new bytes end in mark_present, whose count decides when a page
 * qualifies for the fastest path. The cache holds raw pointers into the pages, so it must be
 * cleared whenever the pages change owner.
 */
#include "level_load_memory.h"

#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "console_address.h"

namespace tovik {

namespace {

constexpr std::uint32_t kPageMask = (1u << 12) - 1;

[[noreturn]] void throw_unmodelled(const char* word, std::uint32_t address) {
    throw std::runtime_error(std::string("ZH memory ") + word + " at " + hex8(address) +
                             " is not modelled (sealed mirror)");
}

bool valid_size(std::uint32_t size) {
    return size == 1 || size == 2 || size == 4;
}

}  // namespace

// Bytes are stored in 4 KiB pages, each with one presence byte per data byte,
// so that the sealed mode and the zero default still know exactly which bytes
// were written while an access costs one page look-up instead of one hash
// look-up per byte. The count of written bytes tells when a page is full.
struct LevelLoadMemory::Page {
    // The two arrays must stay first and in this order: find_page casts a cached data pointer back
    // to its Page, and the inline paths look for the flags at data + kPageSize.
    std::uint8_t data[kPageSize] = {};
    std::uint8_t present[kPageSize] = {};
    std::uint32_t written = 0;
};

struct LevelLoadMemory::Pages {
    // Each page is its own allocation, so growth of the map does not move it and cached pointers
    // stay valid.
    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> map;
};

LevelLoadMemory::LevelLoadMemory() : pages_(std::make_unique<Pages>()) {
    clear_cache();
}
LevelLoadMemory::~LevelLoadMemory() = default;
LevelLoadMemory::LevelLoadMemory(LevelLoadMemory&& other) noexcept
    : sealed(other.sealed), pages_(std::move(other.pages_)) {
    // The cache is not carried over. The source must forget its entries too, as they point into
    // pages this object now owns.
    clear_cache();
    other.clear_cache();
}
LevelLoadMemory& LevelLoadMemory::operator=(LevelLoadMemory&& other) noexcept {
    sealed = other.sealed;
    // This frees the pages held before, so the old cache entries dangle until the clear below.
    pages_ = std::move(other.pages_);
    clear_cache();
    other.clear_cache();
    return *this;
}

void LevelLoadMemory::remember(std::uint32_t index, Page* page) const {
    static_assert(offsetof(Page, present) == kPageSize,
                  "the cache finds a page's presence flags right after its bytes");
    const std::uint32_t slot = index % kCacheSlots;
    cached_index_[slot] = index;
    cached_data_[slot] = page->data;
    // Page 0x166 falls in slot 38. When full, its base is 0x166000; otherwise the slot gets
    // 0x27000, the base of page 39, and an address of slot 38 minus that is always at least a
    // page, so the fast compare fails.
    full_base_[slot] = page->written == kPageSize ? index << kPageShift : no_full_base(slot);
}

void LevelLoadMemory::clear_cache() noexcept {
    for (std::uint32_t slot = 0; slot < kCacheSlots; ++slot) {
        cached_index_[slot] = kNoPage;
        cached_data_[slot] = nullptr;
        full_base_[slot] = no_full_base(slot);
    }
}

LevelLoadMemory::Page* LevelLoadMemory::find_page(std::uint32_t index) const {
    const std::uint32_t slot = index % kCacheSlots;
    // The bytes are the page's first member.
    if (cached_index_[slot] == index) return reinterpret_cast<Page*>(cached_data_[slot]);
    // A moved-from image has no page table; it reads as empty, and page_for_write makes a new
    // table on the next write.
    if (!pages_) return nullptr;
    auto it = pages_->map.find(index);
    if (it == pages_->map.end()) return nullptr;
    remember(index, it->second.get());
    return it->second.get();
}

// Creates a missing page whether or not the image is sealed, so callers must do the sealed check
// first.
LevelLoadMemory::Page* LevelLoadMemory::page_for_write(std::uint32_t index) {
    if (Page* page = find_page(index)) return page;
    if (!pages_) pages_ = std::make_unique<Pages>();
    auto& owned = pages_->map[index];
    owned = std::make_unique<Page>();
    remember(index, owned.get());
    return owned.get();
}

void LevelLoadMemory::mark_present(Page& page, std::uint32_t index, std::uint32_t offset,
                                   std::uint32_t count) {
    std::uint32_t added = 0;
    for (std::uint32_t i = offset; i < offset + count; ++i) {
        // Only flags going from 0 to 1 count, so rewriting bytes cannot push the total past the
        // page size.
        added += page.present[i] == 0 ? 1 : 0;
        page.present[i] = 1;
    }
    page.written += added;
    // Refresh the slot only while it still holds this page; otherwise the next find_page that
    // loads it sets the full base.
    if (page.written == kPageSize && cached_index_[index % kCacheSlots] == index) {
        remember(index, &page);
    }
}

bool LevelLoadMemory::contains(std::uint32_t address) const {
    const Page* page = find_page(address >> kPageShift);
    return page != nullptr && page->present[address & kPageMask] != 0;
}

std::uint32_t LevelLoadMemory::read_checked(std::uint32_t address, std::uint32_t size) {
    if (!valid_size(size)) throw std::invalid_argument("level load read size");
    const std::uint32_t offset = address & kPageMask;
    // Four bytes at offset 0xFFC still fit (4092 + 4 = 4096); at 0xFFD they cross into the next
    // page and take the slow path.
    if (offset + size <= kPageSize) {
        if (const Page* page = find_page(address >> kPageShift)) {
            // Unwritten bytes of a page hold zero, which is what an open
            // image reads for them.
            if (!sealed || load(page->present + offset, size) == all_present(size)) {
                return load(page->data + offset, size);  // little-endian host
            }
        } else if (!sealed) {
            // No page exists, so the answer is zero, and reading does not create one.
            return 0;
        }
    }
    // Also reached when a sealed page lacks some of the bytes; the byte loop then reports the
    // first missing address.
    return read_slow(address, size);
}

std::uint32_t LevelLoadMemory::read_slow(std::uint32_t address, std::uint32_t size) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        // Unsigned addition wraps, so four bytes at 0xFFFFFFFE continue at addresses 0 and 1.
        const std::uint32_t at = address + i;
        const Page* page = find_page(at >> kPageShift);
        if (page != nullptr && page->present[at & kPageMask] != 0) {
            value |= std::uint32_t{page->data[at & kPageMask]} << (8 * i);
        } else if (sealed) {
            throw_unmodelled("read", at);
        }
    }
    return value;
}

void LevelLoadMemory::write_checked(std::uint32_t address, std::uint32_t size,
                                    std::uint32_t value) {
    if (!valid_size(size)) throw std::invalid_argument("level load write size");
    const std::uint32_t offset = address & kPageMask;
    if (offset + size <= kPageSize) {
        Page* page =
            sealed ? find_page(address >> kPageShift) : page_for_write(address >> kPageShift);
        // Only a sealed image can get a null page here, since page_for_write creates one.
        if (page == nullptr) throw_unmodelled("write", address);
        if (load(page->present + offset, size) != all_present(size)) {
            if (sealed) {
                // At least one flag is missing, so this loop throws before anything is stored or
                // marked.
                for (std::uint32_t i = 0; i < size; ++i) {
                    if (page->present[offset + i] == 0) throw_unmodelled("write", address + i);
                }
            }
            mark_present(*page, address >> kPageShift, offset, size);
        }
        store(page->data + offset, size, value);
        return;
    }
    write_slow(address, size, value);
}

void LevelLoadMemory::write_slow(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
    // All bytes are checked before the first is stored, so a refused write across two pages leaves
    // both unchanged.
    if (sealed) {
        for (std::uint32_t i = 0; i < size; ++i) {
            if (!contains(address + i)) throw_unmodelled("write", address + i);
        }
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = address + i;
        Page* page = page_for_write(at >> kPageShift);
        page->data[at & kPageMask] = static_cast<std::uint8_t>(value >> (8 * i));
        mark_present(*page, at >> kPageShift, at & kPageMask, 1);
    }
}

void LevelLoadMemory::write_string(std::uint32_t address, const char* text) {
    for (const char* c = text; *c != '\0'; ++c, ++address) {
        if (sealed && !contains(address)) throw_unmodelled("write", address);
        Page* page = page_for_write(address >> kPageShift);
        page->data[address & kPageMask] = static_cast<std::uint8_t>(*c);
        mark_present(*page, address >> kPageShift, address & kPageMask, 1);
    }
    // The address now lies just past the last character: "AB" at 0x1000 puts its zero at 0x1002,
    // and an empty text stores only the zero.
    write(address, 1, 0);
}

}  // namespace tovik
