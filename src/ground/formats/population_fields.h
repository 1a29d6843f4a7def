#pragma once
// Field readers shared by every population section reader. A cursor reads
// only before its section's end ("Truncated population record") and inside
// its input ("Binary field outside input"); the section end is tested first.

#include "population.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tovik {

// `pos` and `end` are offsets from `data`. A required section's cursor covers
// the whole file and starts 8 bytes after its tag; an optional section's
// cursor covers its payload only, from 0 to the payload's length. Payloads
// begin 8 bytes after a 4-aligned tag, so name padding is the same either way.
struct PopulationCursor {
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::uint64_t pos = 0;
    std::uint64_t end = 0;

    // The cursor over a whole payload.
    static PopulationCursor over(std::span<const std::uint8_t> payload);
    // Bytes left before the section's end (0 when past it).
    std::uint64_t left() const { return pos <= end ? end - pos : 0; }
};

std::uint32_t read_population_word(PopulationCursor& cursor);
// Two words, high then low, each at most 65535.
std::uint32_t read_population_id(PopulationCursor& cursor);
// A finite float; subnormal values pass unchanged.
float read_population_float(PopulationCursor& cursor);
PopulationVec3 read_population_vec3(PopulationCursor& cursor);
PopulationBasis read_population_basis(PopulationCursor& cursor);
// A word of which only the low byte is kept.
std::uint8_t read_population_low_byte(PopulationCursor& cursor);
// A NUL-terminated name padded to the next multiple of 4. An asset name (a
// model file name) is further non-empty and free of '/', ':', '\' and "..".
std::string read_population_name(PopulationCursor& cursor, bool asset);
// A key count n, then (for n > 0) a lead value and n x `floats_per_key`
// floats.
PopulationTrack read_population_track(PopulationCursor& cursor, std::uint64_t floats_per_key);
// A word count followed by that many pairs of words.
std::vector<PopulationReference> read_population_references(PopulationCursor& cursor);
// The count of a section of fixed-size records, checked to fill the payload
// exactly; `label` prefixes the messages ("DIR:").
std::uint32_t population_record_count(std::uint64_t payload_length, std::uint32_t count,
                                      std::uint64_t record_size, const char* label);
// The count of a section of variable-size records of at least
// `minimum_record_size` bytes.
std::uint32_t population_variable_record_count(std::uint64_t payload_length, std::uint32_t count,
                                               std::uint64_t minimum_record_size,
                                               const char* label);
// Raises "Population section has unconsumed bytes" unless pos equals end.
void expect_section_consumed(const PopulationCursor& cursor);

// Reads `count` records with `read_record` (called with the cursor) and then
// checks that the cursor stands at the section's end.
template <typename Record, typename ReadRecord>
std::vector<Record> read_population_records(PopulationCursor& cursor, std::uint64_t count,
                                            ReadRecord read_record) {
    std::vector<Record> records;
    for (std::uint64_t i = 0; i < count; ++i) {
        records.push_back(read_record(cursor));
    }
    expect_section_consumed(cursor);
    return records;
}

}  // namespace tovik
