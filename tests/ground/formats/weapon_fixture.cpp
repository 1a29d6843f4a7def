/*
 * Builds weapon records and whole files as raw bytes. The setters write into one record and return
 * it for chaining, so a later write to the same offset wins, and `wdb_file` puts a header in front
 * of the finished records.
 */
#include "weapon_fixture.h"
#include "binary_writer.h"

#include <cstring>

namespace tovik::test {

WdbRecord& WdbRecord::u8(std::uint64_t offset, std::uint8_t value) {
    record_.bytes.at(offset) = value;
    return *this;
}

WdbRecord& WdbRecord::i32(std::uint64_t offset, std::int32_t value) {
    put_u32_at(record_.bytes, offset, std::uint32_t(value));
    return *this;
}

WdbRecord& WdbRecord::f32(std::uint64_t offset, float value) {
    std::uint32_t bits;
    // Copies the bit pattern: 2.5f is stored as 0x40200000, where a cast would store 2.
    std::memcpy(&bits, &value, 4);
    return i32(offset, std::int32_t(bits));
}

WdbRecord& WdbRecord::text(std::uint64_t offset, const std::string& value) {
    for (std::size_t i = 0; i < value.size(); ++i)
        record_.bytes.at(offset + i) = std::uint8_t(value[i]);
    // The text needs `value.size() + 1` bytes; a long one runs on into the next field.
    record_.bytes.at(offset + value.size()) = 0;
    return *this;
}

WdbRecord weapon(std::uint8_t weapon_class, std::int32_t clip, std::int32_t clips,
                 std::int32_t ammo_type) {
    WdbRecord r;
    r.u8(48, weapon_class).i32(112, clip).i32(116, clips).i32(268, ammo_type);
    return r;
}

std::vector<std::uint8_t> wdb_file(const std::vector<WdbRecord>& records, std::int64_t count,
                                   std::uint32_t word2, std::uint32_t word3) {
    std::vector<std::uint8_t> out(16);
    auto put = [&](std::size_t at, std::uint32_t v) { put_u32_at(out, at, v); };
    put(0, 4);
    // The default lies outside the 32-bit range, so INT32_MIN and -1 can still be written as
    // deliberate counts.
    put(4, std::uint32_t(count == INT64_MIN ? std::int64_t(records.size()) : count));
    put(8, word2);
    put(12, word3);
    for (const WdbRecord& r : records)
        out.insert(out.end(), r.record().bytes.begin(), r.record().bytes.end());
    return out;
}

}  // namespace tovik::test
