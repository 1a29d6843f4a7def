/*
 * Turns the bytes of a weapon file into fixed-size records and fills in fields that matter only at
 * run time. WeaponDatabase::parse checks the header, copies the records and resets such fields;
 * bind_effects and build_weapon_reticles then write particle ids and reticle indices into the same
 * record bytes. Both must run after parse, which starts the reticle index and bullet particle id
 * at -1. A name with no NUL before the end of its record raises an exception rather than being cut
 * short.
 */
#include "weapon_database.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace tovik {
namespace {

constexpr const char* kFieldOutside = "Weapon record field outside the record";
constexpr const char* kCtypeBelowStart =
    "Weapon reticles 00128e80: a byte >= 0x80 indexes the ctype table 0x499c71 below its start";

void check_field(std::uint64_t offset, std::uint64_t width) {
    if (!fits_in_input(kWeaponRecordSize, offset, width)) throw std::runtime_error(kFieldOutside);
}

// The text from `offset` to its NUL, which must come before the record ends.
std::string terminated_name(const WeaponRecord& record, std::uint64_t offset, const char* message) {
    // The offset is not checked here, so callers must pass one inside the record. The search runs
    // to the record's end, not to the end of a 16-byte field, so a name that fills its field
    // continues into the bytes after it.
    const auto begin = record.bytes.begin() + std::ptrdiff_t(offset);
    const auto nul = std::find(begin, record.bytes.end(), std::uint8_t(0));
    if (nul == record.bytes.end()) throw std::runtime_error(message);
    return std::string(begin, nul);
}

// The console compared these names through its C library's case table, whose
// signed index reaches below the table for bytes of 0x80 and above.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // The shorter text is padded with zeros, so "m4" against "m4a" compares 0 with 'a' at index 2
    // and differs. Two equal texts both reach 0 at the same index, which ends the loop.
    for (std::size_t i = 0;; ++i) {
        const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        // A byte of 0x80 or above raises only if the loop reaches it; texts that differ earlier
        // have already returned false.
        if (ca >= 0x80 || cb >= 0x80) throw std::runtime_error(kCtypeBelowStart);
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(ca) != lower(cb)) return false;
        if (ca == 0) return true;
    }
}

}  // namespace

void weapon_record_field_outside() {
    throw std::runtime_error(kFieldOutside);
}

std::string weapon_record_string(const WeaponRecord& record, std::uint64_t offset,
                                 std::uint64_t max_length) {
    // The whole window must lie inside the record, even when the text in it is shorter. Without a
    // NUL the result is exactly max_length characters long.
    check_field(offset, max_length);
    const auto begin = record.bytes.begin() + std::ptrdiff_t(offset);
    const auto end = begin + std::ptrdiff_t(max_length);
    return std::string(begin, std::find(begin, end, std::uint8_t(0)));
}

void set_weapon_record_u8(WeaponRecord& record, std::uint64_t offset, std::uint8_t value) {
    check_field(offset, 1);
    record.bytes[offset] = value;
}

void set_weapon_record_u32(WeaponRecord& record, std::uint64_t offset, std::uint32_t value) {
    check_field(offset, 4);
    // The copy works at any byte offset, aligned or not, and mirrors the load in
    // weapon_record_u32.
    std::memcpy(record.bytes.data() + offset, &value, 4);
}

std::uint32_t weapon_class_slot(std::uint32_t weapon_class) {
    // Several classes share a slot: 0 and 3 both map to slot 0, 1 and 4 to slot 1. The results run
    // from 0 to 7, which fits the inventory's eight slots.
    static constexpr std::uint32_t kSlots[10] = {0, 1, 2, 0, 1, 3, 6, 7, 4, 5};
    if (weapon_class >= 10)
        throw std::runtime_error("Weapon class outside the 00489d60 slot table");
    return kSlots[weapon_class];
}

std::string weapon_reticle_name(const WeaponRecord& record) {
    return terminated_name(record, weapon_field::kReticleName,
                           "Weapon reticles: the name at record +90 runs past the record");
}

WeaponDatabase WeaponDatabase::parse(ByteSpan file) {
    if (file.size() < 16) throw std::runtime_error("Weapon database: file shorter than its header");
    if (read_u32_at(file, 0) != 4)
        throw std::runtime_error(
            "Weapon database: header word is not 4 (00147400 rejects the file)");
    const std::int32_t count = read_i32_at(file, 4);
    WeaponDatabase db;
    db.header_word2 = read_u32_at(file, 8);
    db.header_word3 = read_u32_at(file, 12);
    // A zero or negative count gives an empty database that still carries the two header words;
    // record_index raises on it.
    if (count <= 0) return db;
    // Dividing the space left avoids multiplying an unchecked count. A file of 656 bytes has room
    // for (656 - 16) / 320 = 2 records, so a count of 3 is refused before anything is allocated;
    // extra bytes at the end are ignored.
    if ((file.size() - 16) / kWeaponRecordSize < std::uint64_t(count))
        throw std::runtime_error("Weapon database: record count exceeds the file");
    db.records.resize(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        WeaponRecord& r = db.records[std::size_t(i)];
        const ByteSpan bytes =
            read_bytes_at(file, 16 + kWeaponRecordSize * std::uint64_t(i), kWeaponRecordSize);
        std::copy(bytes.begin(), bytes.end(), r.bytes.begin());
        // The run-time fields start empty whatever the file holds.
        set_weapon_record_u8(r, weapon_field::kModelReferences, 0);
        set_weapon_record_u32(r, weapon_field::kReticleIndex, 0xFFFFFFFFu);
        set_weapon_record_u32(r, weapon_field::kBulletParticleId, 0xFFFFFFFFu);
        set_weapon_record_u32(r, weapon_field::kModelHandle, 0);
        set_weapon_record_u32(r, weapon_field::kSkeletonPartHandle, 0);
        // Pellet weapons store their damage five times larger; in memory it is
        // per pellet.
        if (weapon_record_u8(r, weapon_field::kDamageType) == 1) {
            // The division is signed and drops the remainder: a stored 52 becomes 10 and -7
            // becomes -1. It happens once per parse, so later readers must not divide again.
            for (const std::uint64_t at :
                 {weapon_field::kDamageMid, weapon_field::kDamageNear, weapon_field::kDamageFar}) {
                const auto stored = static_cast<std::int32_t>(weapon_record_u32(r, at));
                set_weapon_record_u32(r, at, static_cast<std::uint32_t>(stored / 5));
            }
        }
    }
    return db;
}

std::size_t WeaponDatabase::record_index(std::int32_t id) const {
    if (records.empty()) throw std::runtime_error("Weapon database: lookup in an empty database");
    // The sign is tested before the cast, since a negative id would turn into a huge index. The id
    // -1 that marks an empty inventory slot therefore reads record 0.
    if (id < 0 || std::size_t(id) >= records.size()) return 0;
    return std::size_t(id);
}

// A resolver call or a missing NUL can raise partway through, and records already visited then
// keep their new ids.
void WeaponDatabase::bind_effects(const std::function<std::int32_t(const std::string&)>& resolver) {
    constexpr const char* kRunsPast = "Weapon particle resource name runs past the record";
    for (WeaponRecord& r : records) {
        const std::string bullet = terminated_name(r, weapon_field::kBulletParticleName, kRunsPast);
        // A skeleton part model is bound by the weapon model library instead.
        if (!bullet.empty() && bullet.find(".skl") == std::string::npos &&
            bullet.find(".SKL") == std::string::npos)
            set_weapon_record_u32(r, weapon_field::kBulletParticleId,
                                  static_cast<std::uint32_t>(resolver(bullet)));
        const std::string impact = terminated_name(r, weapon_field::kImpactParticleName, kRunsPast);
        // The name "na" in either case means no impact effect and stores -1 without asking the
        // resolver. An empty name is not "na" and does go to the resolver.
        const std::int32_t id = equal_ignoring_ascii_case(impact, "na") ? -1 : resolver(impact);
        set_weapon_record_u32(r, weapon_field::kImpactParticleId, static_cast<std::uint32_t>(id));
    }
}

// Makes the same size and header checks as WeaponDatabase::parse, with its own messages and
// without copying records.
std::uint64_t weapons_wdb_record_count(ByteSpan file) {
    if (file.size() < 16) throw std::runtime_error("WEAPONS.WDB is shorter than its header");
    if (read_u32_at(file, 0) != 4) throw std::runtime_error("WEAPONS.WDB is not version 4");
    const std::int32_t count = read_i32_at(file, 4);
    if (count <= 0) return 0;
    if ((file.size() - 16) / kWeaponRecordSize < std::uint64_t(count))
        throw std::runtime_error("WEAPONS.WDB is shorter than its " + std::to_string(count) +
                                 " records");
    return std::uint64_t(count);
}

// Names are compared in record order, so the first spelling found becomes the entry. Records named
// "Dot", "" and "DOT" get indices 0, -1 and 0, with record_ids holding just 0 and a capacity of 1.
WeaponReticleList build_weapon_reticles(WeaponDatabase& database) {
    constexpr std::uint64_t kLimit = 0x1800000;
    WeaponReticleList list;
    std::vector<std::string> names;
    for (std::size_t id = 0; id < database.records.size(); ++id) {
        WeaponRecord& r = database.records[id];
        if (weapon_record_u8(r, weapon_field::kReticleName) == 0) {
            set_weapon_record_u32(r, weapon_field::kReticleIndex, 0xFFFFFFFFu);
            continue;
        }
        const std::string name = weapon_reticle_name(r);
        std::size_t index = 0;
        while (index < names.size() && !equal_ignoring_ascii_case(names[index], name)) ++index;
        if (index == names.size()) {
            const std::uint64_t wanted = names.size() + 1;
            if (wanted > kLimit)
                throw std::runtime_error(
                    "Weapon reticles: the list grows past 0x1800000 (00139200 aborts)");
            // Capacity grows 1, 2, 4, 8 and so on, so five names leave it at 8. From 0xC00000
            // upwards the next step is the limit itself, and the check above keeps wanted within
            // that limit, so the loop ends.
            while (list.capacity < wanted)
                list.capacity = list.capacity == 0         ? 1
                                : list.capacity < 0xC00000 ? list.capacity * 2
                                                           : std::uint32_t(kLimit);
            names.push_back(name);
            list.record_ids.push_back(id);
        }
        set_weapon_record_u32(r, weapon_field::kReticleIndex, static_cast<std::uint32_t>(index));
    }
    return list;
}

}  // namespace tovik
