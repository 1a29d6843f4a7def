#include "level_load_memory.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "console_address.h"
#include "reserved_address_space.h"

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

// Each page written keeps one presence byte per data byte, so that the
// sealed mode and the zero default still know exactly which bytes were
// written, and a count of written bytes that tells when the page is full.
struct LevelLoadMemory::Page {
    std::uint8_t present[kPageSize] = {};
    std::uint32_t written = 0;
};

// One reservation holds the table of full pages and, after it, the bytes of
// the whole 32-bit address space.
constexpr std::size_t kTableBytes = std::size_t{1} << 20;
static_assert(sizeof(std::size_t) >= 8, "the image reserves a whole 32-bit address space");

namespace {

// Reserving, committing and releasing address space cost the system far more
// than an image's usual work (an image is often made for one translated
// block), so a released image's space is cleared and kept for the next one:
// a few spaces, and only from images that used a modest number of pages.
class SpacePool {
public:
    static constexpr std::size_t kKept = 4;
    static constexpr std::size_t kMostPages = 1024;  // 4 MiB of console memory

    SpacePool() { kept_.reserve(kKept); }

    std::unique_ptr<ReservedAddressSpace> take() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!kept_.empty()) {
                auto space = std::move(kept_.back());
                kept_.pop_back();
                return space;
            }
        }
        auto space = std::make_unique<ReservedAddressSpace>(kTableBytes + (std::size_t{1} << 32));
        space->commit(0, kTableBytes);
        return space;
    }

    // `space` holds zeros in its table and in every byte committed.
    void give(std::unique_ptr<ReservedAddressSpace> space) noexcept {
        std::lock_guard<std::mutex> lock(mutex_);
        if (kept_.size() < kKept) kept_.push_back(std::move(space));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<ReservedAddressSpace>> kept_;
};

SpacePool& space_pool() {
    static auto* pool = new SpacePool;  // outlives every image, even static ones
    return *pool;
}

}  // namespace

struct LevelLoadMemory::Pages {
    Pages() : space(space_pool().take()) {}
    ~Pages() {
        if (map.size() > SpacePool::kMostPages) return;
        for (const auto& [index, page] : map) {
            std::memset(bytes() + (std::size_t{index} << kPageShift), 0, kPageSize);
            table()[index] = 0;
        }
        space_pool().give(std::move(space));
    }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    std::uint8_t* table() { return space->data(); }
    std::uint8_t* bytes() { return space->data() + kTableBytes; }

    std::unique_ptr<ReservedAddressSpace> space;
    std::unordered_map<std::uint32_t, std::unique_ptr<Page>> map;
};

namespace {

// The table of full pages of an image that holds none.
std::uint8_t no_full_pages[std::size_t{1} << 20];

}  // namespace

LevelLoadMemory::LevelLoadMemory() {
    reset_views();
}
LevelLoadMemory::~LevelLoadMemory() = default;
LevelLoadMemory::LevelLoadMemory(LevelLoadMemory&& other) noexcept
    : sealed(other.sealed), pages_(std::move(other.pages_)) {
    reset_views();
    other.reset_views();
}
LevelLoadMemory& LevelLoadMemory::operator=(LevelLoadMemory&& other) noexcept {
    sealed = other.sealed;
    pages_ = std::move(other.pages_);
    reset_views();
    other.reset_views();
    return *this;
}

void LevelLoadMemory::reset_views() noexcept {
    static_assert(sizeof no_full_pages == kPageCount && kTableBytes == kPageCount);
    bytes_ = pages_ ? pages_->bytes() : no_full_pages + sizeof no_full_pages;
    clear_cache();
}

void LevelLoadMemory::remember(std::uint32_t index, Page* page) const {
    const std::uint32_t slot = index % kCacheSlots;
    cached_index_[slot] = index;
    cached_present_[slot] = page->present;
}

void LevelLoadMemory::clear_cache() noexcept {
    for (std::uint32_t slot = 0; slot < kCacheSlots; ++slot) {
        cached_index_[slot] = kNoPage;
        cached_present_[slot] = nullptr;
    }
}

LevelLoadMemory::Page* LevelLoadMemory::find_page(std::uint32_t index) const {
    const std::uint32_t slot = index % kCacheSlots;
    // The presence flags are the page's first member.
    if (cached_index_[slot] == index) return reinterpret_cast<Page*>(cached_present_[slot]);
    if (!pages_) return nullptr;
    auto it = pages_->map.find(index);
    if (it == pages_->map.end()) return nullptr;
    remember(index, it->second.get());
    return it->second.get();
}

LevelLoadMemory::Page* LevelLoadMemory::page_for_write(std::uint32_t index) {
    if (Page* page = find_page(index)) return page;
    if (!pages_) {
        pages_ = std::make_unique<Pages>();
        reset_views();
    }
    auto owned = std::make_unique<Page>();
    pages_->space->commit(kTableBytes + (std::size_t{index} << kPageShift), kPageSize);
    Page* page = owned.get();
    pages_->map.emplace(index, std::move(owned));
    remember(index, page);
    return page;
}

void LevelLoadMemory::mark_present(Page& page, std::uint32_t index, std::uint32_t offset,
                                   std::uint32_t count) {
    std::uint32_t added = 0;
    for (std::uint32_t i = offset; i < offset + count; ++i) {
        added += page.present[i] == 0 ? 1 : 0;
        page.present[i] = 1;
    }
    page.written += added;
    if (added != 0 && page.written == kPageSize) {
        // The last page's next page is the first, which does not follow it
        // in the reservation.
        std::uint8_t* table = pages_->table();
        const bool next_full = index + 1 < kPageCount && table[index + 1] != 0;
        table[index] = next_full ? kFullToNext : kFull;
        if (index > 0 && table[index - 1] != 0) table[index - 1] = kFullToNext;
    }
}

bool LevelLoadMemory::contains(std::uint32_t address) const {
    const Page* page = find_page(address >> kPageShift);
    return page != nullptr && page->present[address & kPageMask] != 0;
}

std::uint32_t LevelLoadMemory::read_checked(std::uint32_t address, std::uint32_t size) {
    if (!valid_size(size)) throw std::invalid_argument("level load read size");
    const std::uint32_t offset = address & kPageMask;
    if (offset + size <= kPageSize) {
        if (const Page* page = find_page(address >> kPageShift)) {
            // Unwritten bytes of a page hold zero, which is what an open
            // image reads for them.
            if (!sealed || load(page->present + offset, size) == all_present(size)) {
                return load(bytes_ + address, size);  // little-endian host
            }
        } else if (!sealed) {
            return 0;
        }
    }
    return read_slow(address, size);
}

std::uint32_t LevelLoadMemory::read_slow(std::uint32_t address, std::uint32_t size) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = address + i;
        const Page* page = find_page(at >> kPageShift);
        if (page != nullptr && page->present[at & kPageMask] != 0) {
            value |= std::uint32_t{bytes_[at]} << (8 * i);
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
        if (page == nullptr) throw_unmodelled("write", address);
        if (load(page->present + offset, size) != all_present(size)) {
            if (sealed) {
                for (std::uint32_t i = 0; i < size; ++i) {
                    if (page->present[offset + i] == 0) throw_unmodelled("write", address + i);
                }
            }
            mark_present(*page, address >> kPageShift, offset, size);
        }
        store(bytes_ + address, size, value);
        return;
    }
    write_slow(address, size, value);
}

void LevelLoadMemory::write_slow(std::uint32_t address, std::uint32_t size, std::uint32_t value) {
    if (sealed) {
        for (std::uint32_t i = 0; i < size; ++i) {
            if (!contains(address + i)) throw_unmodelled("write", address + i);
        }
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t at = address + i;
        Page* page = page_for_write(at >> kPageShift);
        bytes_[at] = static_cast<std::uint8_t>(value >> (8 * i));
        mark_present(*page, at >> kPageShift, at & kPageMask, 1);
    }
}

void LevelLoadMemory::write_string(std::uint32_t address, const char* text) {
    for (const char* c = text; *c != '\0'; ++c, ++address) {
        if (sealed && !contains(address)) throw_unmodelled("write", address);
        Page* page = page_for_write(address >> kPageShift);
        bytes_[address] = static_cast<std::uint8_t>(*c);
        mark_present(*page, address >> kPageShift, address & kPageMask, 1);
    }
    write(address, 1, 0);
}

std::size_t LevelLoadMemory::committed_bytes() const noexcept {
    if (!pages_) return 0;
    return pages_->space->committed_bytes() - kTableBytes;
}

std::size_t LevelLoadMemory::written_unit_bytes() const {
    if (!pages_) return 0;
    constexpr std::size_t unit = ReservedAddressSpace::commit_unit();
    std::unordered_set<std::size_t> units;
    for (const auto& [index, page] : pages_->map)
        units.insert((kTableBytes + (std::size_t{index} << kPageShift)) / unit);
    return units.size() * unit;
}

}  // namespace tovik
