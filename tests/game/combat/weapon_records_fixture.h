#pragma once
// A small weapon database for the combat tests, its records written field by
// field at their record offsets.

#include <bit>
#include <cstdint>
#include <string>

#include "weapon_database.h"

namespace tovik::test {

struct WeaponRecords {
    WeaponDatabase database;

    explicit WeaponRecords(std::size_t count = 1) { database.records.resize(count); }

    WeaponRecords& u8(std::int32_t id, std::uint64_t at, std::uint8_t v) {
        set_weapon_record_u8(database.records.at(id), at, v);
        return *this;
    }
    WeaponRecords& i32(std::int32_t id, std::uint64_t at, std::int32_t v) {
        set_weapon_record_u32(database.records.at(id), at, static_cast<std::uint32_t>(v));
        return *this;
    }
    WeaponRecords& f32(std::int32_t id, std::uint64_t at, float v) {
        set_weapon_record_u32(database.records.at(id), at, std::bit_cast<std::uint32_t>(v));
        return *this;
    }
    // Up to `length` characters, NUL-filled.
    WeaponRecords& text(std::int32_t id, std::uint64_t at, const std::string& value,
                        std::size_t length = 16) {
        for (std::size_t i = 0; i < length; ++i)
            u8(id, at + i, i < value.size() ? static_cast<std::uint8_t>(value[i]) : 0);
        return *this;
    }
};

}  // namespace tovik::test
