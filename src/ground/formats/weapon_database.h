#pragma once
// The weapon records of GAMEDATA/COMMON/WEAPONS.WDB: one 320-byte record per
// weapon, kept byte for byte as the file stores them and read through
// bounds-checked accessors at fixed offsets (the overrides file, the weapon
// model library and translated routines all address fields by offset).
//
// File: u32 version (4), i32 record count, two header words kept as read,
// then the records. A record's id is its index in the file.
//
// Error texts (std::runtime_error):
//   "Weapon database: file shorter than its header"
//   "Weapon database: header word is not 4 (00147400 rejects the file)"
//   "Weapon database: record count exceeds the file"
//   "Weapon database: lookup in an empty database"
//   "Weapon record field outside the record"
//   "Weapon class outside the 00489d60 slot table"
//   "Weapon reticles: the name at record +90 runs past the record"
//   "Weapon reticles 00128e80: a byte >= 0x80 indexes the ctype table 0x499c71 below its start"
//   "Weapon reticles: the list grows past 0x1800000 (00139200 aborts)"
//   "Weapon particle resource name runs past the record"
// and, for the overrides path's record count, "WEAPONS.WDB is shorter than its
// header", "WEAPONS.WDB is not version 4", "WEAPONS.WDB is shorter than its N records".

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "binary_reader.h"

namespace tovik {

inline constexpr std::uint64_t kWeaponRecordSize = 320;

// Record offsets with a use in the port's own code.
namespace weapon_field {
inline constexpr std::uint64_t kFireSound = 16;  // 16 characters
inline constexpr std::uint64_t kName = 32;       // 16 characters
inline constexpr std::uint64_t kClass = 48;
inline constexpr std::uint64_t kRangeNear = 52;
inline constexpr std::uint64_t kRangeMid = 56;
inline constexpr std::uint64_t kRangeFar = 60;
inline constexpr std::uint64_t kAccuracyNear = 64;
inline constexpr std::uint64_t kAccuracyMid = 68;
inline constexpr std::uint64_t kItemKind = 72;  // also the reload's hold class
inline constexpr std::uint64_t kAccuracyFar = 76;
inline constexpr std::uint64_t kAimTimeNear = 80;
inline constexpr std::uint64_t kAimTimeFar = 84;
inline constexpr std::uint64_t kBurst = 92;
inline constexpr std::uint64_t kDamageMid = 100;
inline constexpr std::uint64_t kDamageNear = 104;
inline constexpr std::uint64_t kDamageFar = 108;
inline constexpr std::uint64_t kClip = 112;
inline constexpr std::uint64_t kClips = 116;
inline constexpr std::uint64_t kFullAuto = 120;
inline constexpr std::uint64_t kDisplayKey = 128;
inline constexpr std::uint64_t kReticleName = 144;
inline constexpr std::uint64_t kTracerInterval = 160;
inline constexpr std::uint64_t kRate = 164;
inline constexpr std::uint64_t kDroppable = 168;  // a dead NPC's backpack takes it
inline constexpr std::uint64_t kZoomSweepTime = 172;  // f32: seconds across a continuous zoom
inline constexpr std::uint64_t kSmoothZoom = 176;     // non-zero: the view glides
inline constexpr std::uint64_t kZoomSteps = 180;      // 0: a continuous zoom
inline constexpr std::uint64_t kNoiseRadius = 184;
inline constexpr std::uint64_t kDamageType = 188;       // 1: pellets, damage stored x5 in the file
inline constexpr std::uint64_t kExplosionRadius = 196;  // f32; above 0 a blast ends the flight
inline constexpr std::uint64_t kExplosionOuter = 200;   // f32
inline constexpr std::uint64_t kLauncherClass = 212;    // 1 or 2: a launched projectile
inline constexpr std::uint64_t kImpactParticleId = 216;
inline constexpr std::uint64_t kImpactParticleName = 224;
inline constexpr std::uint64_t kHoldClass = 240;
inline constexpr std::uint64_t kLevel = 244;        // i32: the inventory level it raises
inline constexpr std::uint64_t kPenetration = 248;  // i32: actors a round passes through
inline constexpr std::uint64_t kImpactNoise = 252;  // f32
inline constexpr std::uint64_t kGogglesKind = 256;  // byte: the goggles' mode
inline constexpr std::uint64_t kPower = 260;
inline constexpr std::uint64_t kZoomMin = 272;  // f32: the widest level's magnification
inline constexpr std::uint64_t kZoomMax = 276;  // f32: the narrowest level's magnification
inline constexpr std::uint64_t kAmmoType = 268;
inline constexpr std::uint64_t kLoopingSound = 280;
inline constexpr std::uint64_t kSkeletonPartHandle = 284;
inline constexpr std::uint64_t kBulletParticleName = 288;
inline constexpr std::uint64_t kReticleIndex = 304;
inline constexpr std::uint64_t kBulletParticleId = 308;
inline constexpr std::uint64_t kModelReferences = 312;
inline constexpr std::uint64_t kModelKept = 313;
inline constexpr std::uint64_t kKick = 314;
inline constexpr std::uint64_t kModelHandle = 316;
}  // namespace weapon_field

struct WeaponRecord {
    std::array<std::uint8_t, kWeaponRecordSize> bytes{};
};

// Raises "Weapon record field outside the record".
[[noreturn]] void weapon_record_field_outside();

// Combat, actor and NPC code read records from hundreds of places: each read
// is a bounds check and one load, inline.
inline std::uint8_t weapon_record_u8(const WeaponRecord& record, std::uint64_t offset) {
    if (offset >= kWeaponRecordSize) weapon_record_field_outside();
    return record.bytes[offset];
}
inline std::uint32_t weapon_record_u32(const WeaponRecord& record, std::uint64_t offset) {
    if (offset > kWeaponRecordSize - 4) weapon_record_field_outside();
    std::uint32_t value;
    std::memcpy(&value, record.bytes.data() + offset, 4);  // little-endian, as every target
    return value;
}
inline std::int32_t weapon_record_i32(const WeaponRecord& record, std::uint64_t offset) {
    return static_cast<std::int32_t>(weapon_record_u32(record, offset));
}
inline float weapon_record_f32(const WeaponRecord& record, std::uint64_t offset) {
    return std::bit_cast<float>(weapon_record_u32(record, offset));
}
// The characters from `offset` up to the first NUL or `max_length` bytes.
std::string weapon_record_string(const WeaponRecord& record, std::uint64_t offset,
                                 std::uint64_t max_length);
void set_weapon_record_u8(WeaponRecord& record, std::uint64_t offset, std::uint8_t value);
void set_weapon_record_u32(WeaponRecord& record, std::uint64_t offset, std::uint32_t value);

// Inventory slot of a weapon class (0..9).
std::uint32_t weapon_class_slot(std::uint32_t weapon_class);

// The reticle name at 144, up to its NUL.
std::string weapon_reticle_name(const WeaponRecord& record);

class WeaponDatabase {
public:
    static WeaponDatabase parse(ByteSpan file);

    // The record an id reads: ids below 0 or past the records read record 0.
    std::size_t record_index(std::int32_t id) const;
    const WeaponRecord& record(std::int32_t id) const { return records[record_index(id)]; }
    WeaponRecord& record(std::int32_t id) { return records[record_index(id)]; }

    // Binds the particle asset names at 288 and 224 to ids at 308 and 216.
    void bind_effects(const std::function<std::int32_t(const std::string&)>& resolver);

    std::uint32_t header_word2 = 0;
    std::uint32_t header_word3 = 0;
    std::vector<WeaponRecord> records;
};

// The record count the file's header gives, checked against its size; 0 for
// a zero or negative count.
std::uint64_t weapons_wdb_record_count(ByteSpan file);

struct WeaponReticleList {
    std::uint32_t capacity = 0;
    // The record that introduced each distinct reticle name, in order.
    std::vector<std::uint64_t> record_ids;
};

// Writes each record's reticle index (304): the position of its reticle name
// among the distinct names, compared ignoring ASCII case; -1 without a name.
WeaponReticleList build_weapon_reticles(WeaponDatabase& database);

}  // namespace tovik
