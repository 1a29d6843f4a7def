/*
 * Reads a table of sort records from text and uses it to put the pairs of an appearance packing in
 * order. parse_man_sort_table cuts the bytes into lines and keeps those that yield a key, a class
 * and seven numbers. sort_packing_pairs collects the pairs with man_sort_pairs, lets man_sort pick
 * a record for each and order them by record number, then moves the pairs inside the packing to
 * match. The positions in the result link each new slot to the pair's old number, which the
 * lookups by pair rely on.
 */
#include "man_sort.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace tovik {
namespace {

constexpr std::size_t kRecordSize = sizeof(ManSortRecord);
// The parser writes a record as raw bytes through these offsets, so they must agree with the
// layout of ManSortRecord: the key in bytes 0-15, the class in 16-19 and seven floats in 20-47.
constexpr std::size_t kClassOffset = 16;
constexpr std::size_t kValuesOffset = 20;

bool is_space(char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
bool man_sort_is_digit(char c) {
    return c >= '0' && c <= '9';
}

// These bytes vanish from a line instead of separating fields: a tab between "A" and "1" leaves
// "A1". Fields therefore need a space or another blank that is not dropped here.
bool is_removed_byte(std::uint8_t c) {
    return c == 0x00 || c == 0x09 || c == 0x0A || c == '#' || c == '$' || c == '*';
}

// The length of the number at the front of `text` as strtod reads decimal
// text: sign, digits with an optional point, an exponent only when it has a
// digit. 0 when there is no digit before the exponent.
std::size_t decimal_length(std::string_view text) {
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t digits = 0;
    while (at < text.size() && man_sort_is_digit(text[at])) ++at, ++digits;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && man_sort_is_digit(text[at])) ++at, ++digits;
    }
    // Both "-." and "e5" end here with 0, which tells the line parser that there are no more
    // values.
    if (digits == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        // The exponent is scanned with a second index, and the length grows only if a digit turns
        // up: "1e+5" has length 4, but "1e+" has length 1.
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        if (e < text.size() && man_sort_is_digit(text[e])) {
            while (e < text.size() && man_sort_is_digit(text[e])) ++e;
            at = e;
        }
    }
    return at;
}

// Decimal text that does not fit a double: true when it is too large (then it
// reads as infinity), false when too small (zero).
bool overflows_double(std::string_view text) {
    long long order = 0;  // decimal position of the first non-zero digit
    std::size_t at = (text[0] == '+' || text[0] == '-') ? 1 : 0;
    bool seen_point = false, seen_digit = false;
    long long integer_digits = 0, leading_fraction_zeros = 0;
    for (; at < text.size() && (man_sort_is_digit(text[at]) || text[at] == '.'); ++at) {
        if (text[at] == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_point) {
            // Zeros before the first other digit do not count, so "0012" has two integer digits.
            if (seen_digit || text[at] != '0') ++integer_digits, seen_digit = true;
        } else if (!seen_digit) {
            if (text[at] == '0')
                ++leading_fraction_zeros;
            else
                seen_digit = true;
        }
    }
    // The sign of the sum is enough because the caller already knows that the number does not fit.
    // "1e400" gives 1 + 400, too large; "0.001e-400" gives -2 - 400, too small.
    order = integer_digits > 0 ? integer_digits : -leading_fraction_zeros;
    long long exponent = 0;
    if (at < text.size()) {  // the exponent
        ++at;
        bool negative = false;
        if (text[at] == '+' || text[at] == '-') negative = text[at++] == '-';
        // The cap keeps a very long exponent from overflowing the integer while leaving it large
        // enough to decide the sign for ordinary digit counts.
        for (; at < text.size(); ++at)
            exponent = std::min(exponent * 10 + (text[at] - '0'), 100000LL);
        if (negative) exponent = -exponent;
    }
    return order + exponent > 0;
}

void store_int(std::uint8_t* raw, std::size_t offset, std::int32_t value) {
    std::memcpy(raw + offset, &value, 4);
}
void store_float(std::uint8_t* raw, std::size_t offset, float value) {
    std::memcpy(raw + offset, &value, 4);
}

// Both ends are included: first 1 and last 4 compare four bytes.
bool key_range_equal(const std::uint8_t* a, const std::uint8_t* b, std::size_t first,
                     std::size_t last) {
    return std::equal(a + first, a + last + 1, b + first);
}

bool part_key_empty(const ManSortPair& pair) {
    return std::all_of(pair.begin(), pair.begin() + 16, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

void man_sort_error(std::string_view message) {
    throw std::runtime_error("Man sort: " + std::string(message));
}

float man_sort_float(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);  // from_chars takes no '+'
    double value = 0.0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value,
                                              std::chars_format::general);
    (void)end;
    // from_chars leaves the value unset when it is out of range, so the result is built here, and
    // the sign has to be put back by hand.
    if (error == std::errc::result_out_of_range) {
        value = overflows_double(text) ? std::numeric_limits<double>::infinity() : 0.0;
        if (digits[0] == '-') value = -value;
    } else if (error != std::errc()) {
        man_sort_error("not a decimal number: " + std::string(text));
    }
    // The cast may round away from zero; stepping back one float then makes the conversion cut off
    // instead. The float nearest to 0.1 is about 0.1000000015, so 0.1 becomes about 0.0999999940.
    // Infinity equals itself here and stays as it is.
    float narrowed = static_cast<float>(value);
    if (std::fabs(static_cast<double>(narrowed)) > std::fabs(value))
        narrowed = std::nextafter(narrowed, 0.0f);
    return narrowed;
}

int parse_man_sort_line(std::string_view line, ManSortRecord& record) {
    std::size_t at = 0;
    while (at < line.size() && is_space(line[at])) ++at;
    // A blank line gives -1 and leaves the record alone, so the table parser can tell it from a
    // line with too few fields.
    if (at == line.size()) return -1;
    std::size_t token_end = at;
    while (token_end < line.size() && !is_space(line[token_end])) ++token_end;
    const std::size_t length = token_end - at;
    // The closing NUL is counted too. A token of more than 15 characters runs on into the class
    // and the values, so it is written to a raw copy of the whole record rather than to the key.
    if (length + 1 > kRecordSize) {
        man_sort_error("00403490: a %s token of " + std::to_string(length) +
                       " characters writes past its record");
    }
    std::uint8_t raw[kRecordSize];
    // Starting from the old record keeps the fields that this line does not supply.
    std::memcpy(raw, &record, kRecordSize);
    std::memcpy(raw, line.data() + at, length);
    raw[length] = 0;
    int fields = 1;
    at = token_end;

    // The class, as strtol reads it (the console's long is 32 bits).
    std::size_t p = at;
    while (p < line.size() && is_space(line[p])) ++p;
    bool negative = false;
    if (p < line.size() && (line[p] == '+' || line[p] == '-')) negative = line[p++] == '-';
    // Without a digit the line ends with one field, and no class is stored.
    if (p < line.size() && man_sort_is_digit(line[p])) {
        long long value = 0;
        for (; p < line.size() && man_sort_is_digit(line[p]); ++p) {
            // The cap of 2^40 lies far above the 32-bit range, yet ten times it still fits in 64
            // bits. The clamp below then turns 99999999999999 into 2147483647.
            value = std::min(value * 10 + (line[p] - '0'), 1LL << 40);
        }
        if (negative) value = -value;
        value = std::clamp<long long>(value, std::numeric_limits<std::int32_t>::min(),
                                      std::numeric_limits<std::int32_t>::max());
        store_int(raw, kClassOffset, static_cast<std::int32_t>(value));
        fields = 2;
        at = p;
        for (std::size_t k = 0; k < 7; ++k) {
            while (at < line.size() && is_space(line[at])) ++at;
            // Numbers need no blank between them. The class stops at a point, so "3.5" after the
            // key gives class 3 and a first value of 0.5.
            const std::size_t n = decimal_length(line.substr(at));
            if (n == 0) break;
            store_float(raw, kValuesOffset + 4 * k, man_sort_float(line.substr(at, n)));
            at += n;
            ++fields;
        }
    }
    std::memcpy(&record, raw, kRecordSize);
    return fields;
}

std::vector<ManSortRecord> parse_man_sort_table(const std::uint8_t* data, std::size_t size) {
    std::vector<ManSortRecord> table;
    ManSortRecord current{};
    std::string line;
    std::size_t i = 0;
    while (i < size) {
        std::uint8_t c = data[i];
        if (c == '/') {
            if (i + 1 >= size) man_sort_error("00403490 reads past the file after '/'");
            // Text before the slash still counts: the CR that ends the comment also ends the line
            // collected so far.
            std::size_t cr = i + 1;
            while (cr < size && data[cr] != 0x0D) ++cr;
            if (cr >= size) break;  // a comment running to the end ends the reading
            i = cr;
            c = 0x0D;
        }
        if (c == 0x0D) {
            const int result = parse_man_sort_line(line, current);
            // One key, one class and seven values make 9. After a complete record the next one
            // starts from zeros.
            if (result == 9) {
                table.push_back(current);
                current = ManSortRecord{};
            } else if (result != -1) {
                // A short line loses its key, while its class and values stay until a later line
                // overwrites them. Clearing the key keeps its letters from trailing behind a
                // shorter one.
                current.key.fill(0);
            }
            line.clear();
            i += 2;  // the line end is CR LF: the byte after the CR is not looked at
            continue;
        }
        if (!is_removed_byte(c)) line.push_back(static_cast<char>(c));
        ++i;
    }
    // A line is parsed only when its CR is met, so text after the last CR adds no record.
    return table;
}

std::vector<ManSortPair> man_sort_pairs(const AppearancePacking& packing) {
    std::vector<ManSortPair> pairs;
    const auto& bytes = packing.block.bytes;
    const auto& written = packing.written;
    for (std::size_t i = 0; i < kAppearancePairCount; ++i) {
        const std::size_t part = pair_part_offset(i);
        const std::size_t texture = pair_texture_offset(i);
        bool non_empty = false, unwritten = false;
        for (std::size_t k = 0; k < 16; ++k) {
            if (!written[part + k])
                unwritten = true;
            else if (bytes[part + k] != 0)
                non_empty = true;
        }
        // Every written byte is zero and the others are unknown, so it cannot be decided whether
        // the list ends here. A single written non-zero byte would have settled it.
        if (!non_empty && unwritten) {
            man_sort_error("00390570: pair " + std::to_string(i) +
                           "'s mesh key zero test reads unwritten bytes");
        }
        ManSortPair pair;
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(part), 32, pair.begin());
        pairs.push_back(pair);
        // The empty pair is kept as the last entry, so two real pairs give three entries.
        if (!non_empty) break;
        // man_sort compares part bytes only up to byte 13, and texture bytes 1-4, so only these
        // have to be written in a non-empty pair.
        for (std::size_t j = 0; j < 14; ++j) {
            if (!written[part + j]) {
                man_sort_error("00390570: pair " + std::to_string(i) + " mesh byte " +
                               std::to_string(j) + " unwritten");
            }
        }
        for (std::size_t j = 1; j <= 4; ++j) {
            if (!written[texture + j]) {
                man_sort_error("00390570: pair " + std::to_string(i) + " texture byte " +
                               std::to_string(j) + " unwritten");
            }
        }
    }
    return pairs;
}

ManSortResult man_sort(const ManSortPair* pairs, std::size_t pair_count,
                       const ManSortRecord* records, std::size_t record_count) {
    if (pair_count > 32) man_sort_error("more than 0x20 pairs");
    // Unused slots stay zero, so a list of fewer than 32 pairs ends at an empty part key by
    // itself.
    std::array<ManSortPair, 32> slots{};
    std::copy_n(pairs, pair_count, slots.begin());
    ManSortResult result;
    result.positions.resize(32);
    for (std::size_t k = 0; k < 32; ++k) result.positions[k] = k;
    std::size_t count = 32;
    // Only pairs before the first empty part key are counted; any behind a gap are neither scored
    // nor moved.
    for (std::size_t k = 0; k < 32; ++k) {
        if (part_key_empty(slots[k])) {
            count = k;
            break;
        }
    }
    result.count = static_cast<std::uint32_t>(count);

    std::array<long long, 32> best;
    best.fill(-1);
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* part = slots[k].data();
        const std::uint8_t* texture = part + 16;
        int best_score = 0;
        for (std::size_t r = 0; r < record_count; ++r) {
            const std::uint8_t* key = records[r].key.data();
            // Bytes 1-4 are compared with the texture key, while the scores below all use the part
            // key.
            if (!key_range_equal(key, texture, 1, 4)) continue;
            // Scores run from 1 to 16. Agreement in byte 0 outweighs everything else: with nothing
            // more it gives 2 - 1 + 8 = 9, while a match in all but byte 0 gives 4 + 4 = 8.
            int score = key_range_equal(key, part, 6, 8) ? 4 : 2;
            if (!key_range_equal(key, part, 10, 13)) score -= 1;
            if (key[0] == part[0]) score += 8;
            if (key[5] == part[5]) score += 4;
            // The strict comparison lets the earliest record win a tie. The lowest score is 1, so
            // a record that agrees in bytes 1-4 always beats the starting 0.
            if (score > best_score) {
                best_score = score;
                best[k] = static_cast<long long>(r);
            }
        }
    }

    std::size_t j = 0;
    for (; j < count; ++j) {
        std::size_t chosen = count;
        // Selection sort by record number, with unmatched pairs left at the end. Best records {5,
        // -1, 2} become {2, -1, 5}, then {2, 5, -1}, and the loop stops at slot 2. Slots,
        // positions and best must be swapped together, or a pair would get another's record.
        for (std::size_t m = j; m < count; ++m) {
            if (best[m] >= 0 && (chosen == count || best[m] < best[chosen])) chosen = m;
        }
        if (chosen == count) break;
        std::swap(slots[j], slots[chosen]);
        std::swap(result.positions[j], result.positions[chosen]);
        std::swap(best[j], best[chosen]);
        const auto index = static_cast<std::size_t>(best[j]);
        // The stored number keeps eight bits, so record 260 is stored as 4, but its class is
        // looked up with the full index.
        result.record[j] = static_cast<std::uint8_t>(index & 0xFF);
        result.klass[j] = static_cast<std::uint8_t>(records[index].klass & 0xFF);
    }
    // The remaining slots are filled as well: a pair without a record gets record 0 and class 1,
    // and an empty slot gets the last record's number and class.
    for (; j < 32; ++j) {
        if (!part_key_empty(slots[j])) {
            result.record[j] = 0;
            result.klass[j] = 1;
            continue;
        }
        if (record_count == 0)
            man_sort_error("00390570 reads record -1 (no MANSORT2 records) for an empty pair");
        result.record[j] = static_cast<std::uint8_t>((record_count - 1) & 0xFF);
        result.klass[j] = static_cast<std::uint8_t>(records[record_count - 1].klass & 0xFF);
    }
    return result;
}

ManSortResult sort_packing_pairs(AppearancePacking& packing,
                                 const std::vector<ManSortRecord>& records) {
    const std::vector<ManSortPair> pairs = man_sort_pairs(packing);
    ManSortResult result = man_sort(pairs.data(), pairs.size(), records.data(), records.size());
    // A count of 32 means that no empty pair ended the list. The test comes before the first
    // write, so a failure leaves the packing unchanged.
    if (result.count == 32)
        man_sort_error("00390570 reads beyond a 32-pair packing without a terminator");
    // Moving pairs in place would overwrite ones still to be copied, so they are read from a
    // snapshot. With positions {2, 0, 1}, old pair 2 goes to slot 0. The written flags must move
    // with their bytes to keep describing them.
    const AppearancePacking before = packing;
    for (std::size_t i = 0; i < result.count; ++i) {
        const auto from = static_cast<std::ptrdiff_t>(pair_part_offset(result.positions[i]));
        const auto to = static_cast<std::ptrdiff_t>(pair_part_offset(i));
        std::copy_n(before.block.bytes.begin() + from, 32, packing.block.bytes.begin() + to);
        std::copy_n(before.written.begin() + from, 32, packing.written.begin() + to);
    }
    return result;
}

std::size_t man_sort_slot_of_pair(const ManSortResult& result, std::uint64_t position) {
    // This reverses the positions: with {2, 0, 1}, old pair 0 is found in slot 1. man_sort fills
    // positions with 0-31, so a larger pair number fails.
    for (std::size_t j = 0; j < result.positions.size() && j < 32; ++j) {
        if (result.positions[j] == position) return j;
    }
    man_sort_error("no position holds pair " + std::to_string(position));
}

std::uint8_t man_sort_class_of_pair(const ManSortResult& result, std::uint64_t position) {
    // Classes are stored by new slot, so the old pair number must go through the slot lookup
    // first.
    return result.klass[man_sort_slot_of_pair(result, position)];
}

AppearanceKey man_sort_key(std::string_view name) {
    // The limit of 15 leaves byte 15 zero, so the key always ends in a NUL.
    if (name.size() > 15) man_sort_error("key longer than 15 characters: " + std::string(name));
    AppearanceKey key{};
    std::copy(name.begin(), name.end(), key.begin());
    return key;
}

}  // namespace tovik
