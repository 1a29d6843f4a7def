// The core's native C library: the game heap arena, the engine's bump arena,
// the printing and string routines and a few accessors the network modules
// call by console address.

#include "lan_net_core.h"
#include "lan_net_handler_rows.h"

#include "console_address.h"
#include "lan_net_c_library.h"

#include <string>

namespace tovik::lan {
namespace {

constexpr std::uint32_t kHeapBase = 0x01D00000;
constexpr std::uint32_t kHeapEnd = 0x01D20000;
constexpr std::uint32_t kHneArenaEnd = 0x01D00000;

constexpr std::uint32_t kMalloc = 0x0036B180;
constexpr std::uint32_t kFree = 0x0036B130;
constexpr std::uint32_t kOperatorDelete = 0x00100740;
constexpr std::uint32_t kHneAllocate = 0x002CAA70;
constexpr std::uint32_t kSnprintf = 0x00128AA8;
constexpr std::uint32_t kSprintf = 0x00128BD0;

std::string read_text(LevelLoadMemory& memory, std::uint32_t address) {
    std::string text;
    for (std::uint32_t b = memory.read(address, 1); b != 0; b = memory.read(++address, 1))
        text.push_back(static_cast<char>(b));
    return text;
}

void write_text(LevelLoadMemory& memory, std::uint32_t address, const std::string& text) {
    for (const char c : text) memory.write(address++, 1, static_cast<unsigned char>(c));
    memory.write(address, 1, 0);
}

}  // namespace

std::uint32_t LanCLibrary::heap_allocate(std::uint32_t size) {
    // Sizes near 2^32 must not wrap to a small block.
    const std::uint64_t rounded = (static_cast<std::uint64_t>(size) + 15) & ~std::uint64_t{15};
    const std::uint64_t n = rounded < 16 ? 16 : rounded;
    for (auto hole = heap_holes.begin(); hole != heap_holes.end(); ++hole) {
        if (hole->second < n) continue;
        const std::uint32_t block = hole->first;
        const std::uint32_t rest = hole->second - static_cast<std::uint32_t>(n);
        heap_holes.erase(hole);
        if (rest != 0) heap_holes.emplace(block + static_cast<std::uint32_t>(n), rest);
        heap_allocated.emplace(block, static_cast<std::uint32_t>(n));
        return block;
    }
    if (heap_top + n > kHeapEnd) LanNetCore::throw_unhosted(kMalloc, "the port's game heap arena is full");
    const std::uint32_t block = heap_top;
    heap_top += static_cast<std::uint32_t>(n);
    heap_allocated.emplace(block, static_cast<std::uint32_t>(n));
    return block;
}

void LanCLibrary::heap_free(std::uint32_t address) {
    if (address == 0) return;
    const auto found = heap_allocated.find(address);
    if (found == heap_allocated.end())
        LanNetCore::throw_unhosted(kFree,
                       "a free of a block the game heap did not hand out (" + hex8(address) + ")");
    std::uint32_t start = address;
    std::uint32_t size = found->second;
    heap_allocated.erase(found);
    if (const auto above = heap_holes.find(start + size); above != heap_holes.end()) {
        size += above->second;
        heap_holes.erase(above);
    }
    if (auto below = heap_holes.lower_bound(start); below != heap_holes.begin()) {
        --below;
        if (below->first + below->second == start) {
            start = below->first;
            size += below->second;
            heap_holes.erase(below);
        }
    }
    if (start + size == heap_top)
        heap_top = start;
    else
        heap_holes.emplace(start, size);
}

std::uint32_t LanCLibrary::hne_arena_allocate(std::uint32_t size) {
    const std::uint32_t block = hne_arena_cursor;
    const std::uint64_t next = (static_cast<std::uint64_t>(block) + size + 15) & ~std::uint64_t{15};
    // A refused request leaves the cursor where it was, so one oversized
    // request does not make every later small one fail.
    if (next > kHneArenaEnd)
        LanNetCore::throw_unhosted(kHneAllocate, "the port's HNE allocation arena is full");
    hne_arena_cursor = static_cast<std::uint32_t>(next);
    return block;
}

// The console routines this handler serves, one for each case of its
// switch: its row in the core's handler table.
std::span<const std::uint32_t> handler_addresses::c_library() {
    static constexpr std::uint32_t kServed[] = {
        0x0010F388, 0x00127358, kSnprintf, kSprintf, 0x001260F0, 0x00128F58, 0x001294F8, 0x00129A70,
        kOperatorDelete, kFree, kMalloc, kHneAllocate, 0x0015B800, 0x00184CD0, 0x002699E0,
        0x004294C0, 0x0015CA10, 0x003060C0, 0x003CCF20,
    };
    return kServed;
}

std::optional<std::uint32_t> LanCLibrary::c_library_call(LevelLoadMemory& m, std::uint32_t address,
                                                        std::span<const std::uint32_t> args) {
    const std::uint32_t a0 = arg(args, 0);
    const std::uint32_t a1 = arg(args, 1);
    const std::uint32_t a2 = arg(args, 2);
    switch (address) {
        case 0x0010F388:
        case 0x00127358: {
            std::string line = "printf " + hex8(a0);
            for (std::size_t i = 1; i < args.size(); ++i) line += " " + hex8(args[i]);
            core_.log_lines.push_back(std::move(line));
            return 0u;
        }
        case kSnprintf: {
            std::string text;
            for (std::uint32_t at = a2;; ++at) {
                const std::uint32_t b = m.read(at, 1);
                if (b == 0) break;
                if (b == '%') LanNetCore::throw_unhosted(address, "an snprintf format with a conversion");
                text.push_back(static_cast<char>(b));
            }
            if (a1 != 0) {
                if (text.size() >= a1) text.resize(a1 - 1);
                write_text(m, a0, text);
            }
            core_.log_lines.push_back("128aa8: " + text);
            return static_cast<std::uint32_t>(text.size());
        }
        case kSprintf: {
            std::string text;
            std::size_t next = 2;
            for (std::uint32_t at = a1;; ++at) {
                const std::uint32_t b = m.read(at, 1);
                if (b == 0) break;
                if (b != '%') {
                    text.push_back(static_cast<char>(b));
                    continue;
                }
                if (m.read(at + 1, 1) != 's')
                    LanNetCore::throw_unhosted(address, "a sprintf format other than %s");
                text += read_text(m, arg(args, next++));
                ++at;
            }
            write_text(m, a0, text);
            return static_cast<std::uint32_t>(text.size());
        }
        case 0x001260F0:
            for (std::uint32_t i = 0; i < a2; ++i) m.write(a0 + i, 1, a1 & 0xFF);
            return a0;
        case 0x00128F58: {
            std::uint32_t end = a0;
            while (m.read(end, 1) != 0) ++end;
            write_text(m, end, read_text(m, a1));
            return a0;
        }
        case 0x001294F8:
            return static_cast<std::uint32_t>(read_text(m, a0).size());
        case 0x00129A70: {
            bool ended = false;
            for (std::uint32_t i = 0; i < a2; ++i) {
                const std::uint32_t b = ended ? 0 : m.read(a1 + i, 1);
                m.write(a0 + i, 1, b);
                if (b == 0) ended = true;
            }
            return a0;
        }
        case kOperatorDelete:
            ++heap_free_calls;
            heap_free(a0);
            return 0u;
        case kFree:
            ++heap_free_calls;
            heap_free(a1);
            return 0u;
        case kMalloc:
            return heap_allocate(a1);
        case kHneAllocate:
            return hne_arena_allocate(a0);
        case 0x0015B800:
            return m.read(a0 + 0x54, 4);
        case 0x00184CD0:
            return m.read(a0 + 0x3598, 1);
        case 0x002699E0:
            return m.read(0x004F8588, 4);
        case 0x004294C0: {
            const std::uint32_t word = m.read(0x00572480, 4);
            return word != 0 && m.read(0x00572488, 1) != 0 ? word : 0u;
        }
        case 0x0015CA10:
            m.write(a0 + 4, 4, 0);
            return 0u;
        case 0x003060C0:
            m.write(a0, 4, 0);
            return 0u;
        case 0x003CCF20:
            m.write(a0 + 0x30, 4, a1);
            return 0u;
        default:
            return std::nullopt;
    }
}

}  // namespace tovik::lan
