#pragma once
// The Man sort: orders a character's part/texture pairs by the records of the
// MANSORT2 table and gives each pair a class byte, which the drawing code uses
// to order and hide parts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "appearance_block.h"

namespace tovik {

// One table line, laid out as the console's 48-byte record: a key token that
// is longer than 15 characters runs on into the class and the numbers.
struct ManSortRecord {
    AppearanceKey key{};
    std::int32_t klass = 0;
    std::array<float, 7> values{};
};
static_assert(sizeof(ManSortRecord) == 48);

// A part key followed by its texture key.
using ManSortPair = std::array<std::uint8_t, 32>;

struct ManSortResult {
    std::uint32_t count = 0;
    std::vector<std::uint64_t> positions;  // 32 entries: sorted slot j held pair positions[j]
    std::array<std::uint8_t, 32> record{};
    std::array<std::uint8_t, 32> klass{};
};

// Throws std::runtime_error "Man sort: " + message.
[[noreturn]] void man_sort_error(std::string_view message);

std::vector<ManSortRecord> parse_man_sort_table(const std::uint8_t* data, std::size_t size);
// -1 for a blank line, else the number of fields read (9 for a whole record).
int parse_man_sort_line(std::string_view line, ManSortRecord& record);
// Decimal text to float as the table reader stores it: the nearest double,
// then narrowed toward zero. The same bits on every platform.
float man_sort_float(std::string_view text);

std::vector<ManSortPair> man_sort_pairs(const AppearancePacking& packing);
ManSortResult man_sort(const ManSortPair* pairs, std::size_t pair_count,
                       const ManSortRecord* records, std::size_t record_count);
ManSortResult sort_packing_pairs(AppearancePacking& packing,
                                 const std::vector<ManSortRecord>& records);
std::uint8_t man_sort_class_of_pair(const ManSortResult& result, std::uint64_t position);
std::size_t man_sort_slot_of_pair(const ManSortResult& result, std::uint64_t position);
AppearanceKey man_sort_key(std::string_view name);

}  // namespace tovik
