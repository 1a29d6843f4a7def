// The sound-RAM allocator and the reverb work areas of the bank engine. Free
// blocks live in 129 fixed records forming a search tree ordered by size; all
// sizes are whole multiples of 64 bytes.

#include <string>

#include "bank_engine.h"
#include "bank_engine_addresses.h"

namespace tovik::snd743 {

namespace map = addresses;
namespace blk = addresses::block;

namespace {

constexpr std::uint32_t round_up_64(std::uint32_t size) {
    return (size + 63u) & ~63u;
}

constexpr std::uint32_t record_at(std::uint32_t index) {
    return map::kBlockTable + blk::kSize * index;
}

// Sound RAM below this address is never handed out; the block above it runs
// to the end of the 2 MiB.
constexpr std::uint32_t kFirstFreeByte = 0x5040;
constexpr std::uint32_t kFreeBytesAtStart = 0x1fafbf;
constexpr std::uint32_t kReverbBoundary = 0x20000;

}  // namespace

void BankEngine::reset_sound_ram() {
    write_u32(map::kFreeBlockTreeRoot, 0);
    for (std::uint32_t i = 0; i < map::kBlockCount * blk::kSize; i += 4) {
        write_u32(map::kBlockTable + i, 0);
    }
    free_sound_ram(kFirstFreeByte, kFreeBytesAtStart);
}

void BankEngine::insert_free_block(std::uint32_t record) {
    write_u32(record + blk::kInUse, 1);
    const std::uint32_t size = read_u32(record + blk::kBytes);
    std::uint32_t node = read_u32(map::kFreeBlockTreeRoot);
    if (node == 0) {
        write_u32(map::kFreeBlockTreeRoot, record);
        write_u32(record + blk::kParent, 0);
        return;
    }
    for (;;) {
        const std::uint32_t link =
            node + (size < read_u32(node + blk::kBytes) ? blk::kSmaller : blk::kLarger);
        const std::uint32_t next = read_u32(link);
        if (next == 0) {
            write_u32(link, record);
            write_u32(record + blk::kParent, node);
            return;
        }
        node = next;
    }
}

void BankEngine::remove_free_block(std::uint32_t record) {
    const std::uint32_t parent = read_u32(record + blk::kParent);
    const std::uint32_t larger = read_u32(record + blk::kLarger);
    const std::uint32_t smaller = read_u32(record + blk::kSmaller);
    std::uint32_t place = map::kFreeBlockTreeRoot;
    if (parent != 0) {
        place =
            parent + (read_u32(parent + blk::kSmaller) == record ? blk::kSmaller : blk::kLarger);
    }
    write_u32(place, larger);
    if (larger != 0) write_u32(larger + blk::kParent, parent);
    // The smaller subtree hangs again wherever its top record's size leads.
    if (smaller != 0) insert_free_block(smaller);
    write_u32(record + blk::kInUse, 0);
    write_u32(record + blk::kSmaller, 0);
    write_u32(record + blk::kLarger, 0);
}

std::uint32_t BankEngine::find_free_block(std::uint32_t record, std::uint32_t size) const {
    while (record != 0 && read_u32(record + blk::kBytes) < size) {
        record = read_u32(record + blk::kLarger);
    }
    return record;
}

std::uint32_t BankEngine::allocate_sound_ram(std::uint32_t size) {
    if (size == 0) return 0;
    size = round_up_64(size);
    std::uint32_t best = find_free_block(read_u32(map::kFreeBlockTreeRoot), size);
    if (best == 0) {
        append_error(0x20);
        return 0;
    }
    // Best fit: a big-enough block below the smaller child is a closer fit.
    for (;;) {
        const std::uint32_t closer = find_free_block(read_u32(best + blk::kSmaller), size);
        if (closer == 0) break;
        best = closer;
    }
    const std::uint32_t address = read_u32(best + blk::kAddress);
    const std::uint32_t had = read_u32(best + blk::kBytes);
    remove_free_block(best);
    write_u32(best + blk::kBytes, had - size);
    if (had > size) {
        write_u32(best + blk::kAddress, address + size);
        insert_free_block(best);
    }
    return address;
}

std::uint32_t BankEngine::reserve_sound_ram(std::uint32_t address, std::uint32_t size) {
    size = round_up_64(size);
    const std::uint32_t end = address + size;
    std::uint32_t empty = 0;
    bool found = false;
    std::int32_t after = 0;  // bytes of the cut block past the range
    for (std::uint32_t i = 0; i < map::kBlockCount; ++i) {
        const std::uint32_t record = record_at(i);
        if (read_u32(record + blk::kInUse) == 0) {
            if (empty == 0) empty = record;
            continue;
        }
        const std::uint32_t start = read_u32(record + blk::kAddress);
        const std::uint32_t bytes = read_u32(record + blk::kBytes);
        if (address < start || address - start >= bytes) continue;
        remove_free_block(record);
        if (address == start) {
            if (size > bytes) append_error(0x22);
            const std::uint32_t left = size >= bytes ? 0 : bytes - size;
            write_u32(record + blk::kAddress, end);
            write_u32(record + blk::kBytes, left);
            if (left != 0) insert_free_block(record);
            return address;
        }
        write_u32(record + blk::kBytes, address - start);
        insert_free_block(record);
        if (end == start + bytes) return address;
        found = true;
        after = static_cast<std::int32_t>(start + bytes - end);
    }
    if (!found || empty == 0) {
        append_error(0x23);
        return 0;
    }
    if (after < 0) {
        append_error(0x22);
        return address;
    }
    write_u32(empty + blk::kAddress, end);
    write_u32(empty + blk::kBytes, static_cast<std::uint32_t>(after));
    write_u32(empty + blk::kParent, 0);
    write_u32(empty + blk::kSmaller, 0);
    write_u32(empty + blk::kLarger, 0);
    insert_free_block(empty);
    return address;
}

void BankEngine::free_sound_ram(std::uint32_t address, std::uint32_t size) {
    if (size == 0) {
        append_error(0x5d);
        return;
    }
    size = round_up_64(size);
    std::uint32_t empty = 0;
    // Each record is looked at once: a neighbour met before the range grew
    // to touch it stays a separate block.
    for (std::uint32_t i = 0; i < map::kBlockCount; ++i) {
        const std::uint32_t record = record_at(i);
        if (read_u32(record + blk::kInUse) != 0) {
            const std::uint32_t start = read_u32(record + blk::kAddress);
            const std::uint32_t bytes = read_u32(record + blk::kBytes);
            if (start + bytes == address) {
                remove_free_block(record);
                address = start;
                size += bytes;
            } else if (start == address + size) {
                remove_free_block(record);
                size += bytes;
            }
        }
        if (empty == 0 && read_u32(record + blk::kInUse) == 0) empty = record;
    }
    if (empty == 0) {
        append_error(0x21);
        return;
    }
    write_u32(empty + blk::kAddress, address);
    write_u32(empty + blk::kBytes, size);
    write_u32(empty + blk::kParent, 0);
    write_u32(empty + blk::kSmaller, 0);
    write_u32(empty + blk::kLarger, 0);
    insert_free_block(empty);
}

std::uint32_t BankEngine::free_sound_ram_total() const {
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < map::kBlockCount; ++i) {
        if (read_u32(record_at(i) + blk::kInUse) != 0)
            total += read_u32(record_at(i) + blk::kBytes);
    }
    return total;
}

std::uint32_t BankEngine::allocate_reverb_area(std::uint32_t size) {
    size = round_up_64(size);
    std::uint32_t best = 0, best_bytes = 0, best_end = 0;
    for (std::uint32_t i = 0; i < map::kBlockCount; ++i) {
        const std::uint32_t record = record_at(i);
        if (read_u32(record + blk::kInUse) == 0) continue;
        const std::uint32_t start = read_u32(record + blk::kAddress);
        const std::uint32_t bytes = read_u32(record + blk::kBytes);
        const std::uint32_t end = (start + bytes) & ~(kReverbBoundary - 1);
        if (bytes < size || end <= start || end - start < size) continue;
        if (best == 0 || bytes < best_bytes) {
            best = record;
            best_bytes = bytes;
            best_end = end;
        }
    }
    if (best == 0) {
        if (free_sound_ram_total() >= size) append_error(0x58);
        return 0;
    }
    return reserve_sound_ram(best_end - size, size);
}

std::int32_t BankEngine::set_reverb_type(std::uint32_t core, std::int32_t type) {
    if (core > 1) not_hosted("0000d0e4", "a reverb core other than 0 / 1");
    const std::uint32_t type_word = map::kReverbType + 4 * core;
    if (static_cast<std::int32_t>(read_u32(type_word)) == type) return 0;
    if (static_cast<std::int32_t>(read_u32(map::kPendingReverbType + 4 * core)) > 0) {
        not_hosted("0000d18c", "a reverb with a pending previous type");
    }
    if (static_cast<std::int32_t>(read_u32(type_word)) > 0) {
        not_hosted("0000d1f8", "a reverb type change (its area freed by ef68)");
    }
    if (type < 1 || type > 9) not_hosted("0000d2d8", "reverb type " + std::to_string(type));
    const std::uint32_t area = allocate_reverb_area(read_u32(map::kReverbAreaSizes + 4 * type));
    write_u32(map::kReverbArea + 4 * core, area);
    if (area == 0) {
        write_u32(type_word, 0xffffffffu);
        append_error(0x56);
        return -11;
    }
    write_u32(type_word, static_cast<std::uint32_t>(type));
    return 0;
}

}  // namespace tovik::snd743
