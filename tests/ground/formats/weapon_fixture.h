#pragma once
// Writes WEAPONS.WDB files for the tests, field by field at the record
// offsets of the file layout.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "weapon_database.h"

namespace tovik::test {

// One 320-byte record as the file stores it.
class WdbRecord {
public:
    WdbRecord& u8(std::uint64_t offset, std::uint8_t value);
    WdbRecord& i32(std::uint64_t offset, std::int32_t value);
    WdbRecord& f32(std::uint64_t offset, float value);
    WdbRecord& text(std::uint64_t offset, const std::string& value);  // with its NUL
    const WeaponRecord& record() const { return record_; }

private:
    WeaponRecord record_;
};

// A weapon of class `weapon_class` with a clip, a clip count and an
// ammunition type; everything else zero.
WdbRecord weapon(std::uint8_t weapon_class, std::int32_t clip = 10, std::int32_t clips = 2,
                 std::int32_t ammo_type = 0);

// The file: version 4, the count (the record count unless given), the two
// header words, then the records.
std::vector<std::uint8_t> wdb_file(const std::vector<WdbRecord>& records,
                                   std::int64_t count = INT64_MIN, std::uint32_t word2 = 0x1234,
                                   std::uint32_t word3 = 0xABCD);

}  // namespace tovik::test
