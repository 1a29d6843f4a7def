/*
 * Owns gun models and their textures, and hands out integer handles that are stored in the weapon
 * database's records. A model comes from a mission archive or, on demand, from a HOG source; in
 * the second case blank clones go into the records naming the HOG, the file is read once, and
 * distribute_loaded fills the clones. A handle is a slot index plus one, so 0 means no model, and
 * slots are marked unloaded instead of erased so that handles keep their meaning. Models count
 * references at +0x41C, textures in their own slots.
 */
#include "weapon_model_library.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <utility>

#include "tdx_decoder.h"

namespace tovik {

namespace {

constexpr std::uint32_t kMaxSlots = 0xFFFF;
// Keeps ids inside the positive range of a signed 16-bit value, which is how release_texture reads
// them; the highest id is 32766.
constexpr std::size_t kMaxTextures = 32767;
constexpr std::string_view kPopTag = "001457c0 (POP WPN: section)";
constexpr std::string_view kTableTag = "0036d2a0 (HOG member table)";
constexpr std::size_t kRecordNameLimit = 32;

// Ammo type to shell part (the console's table at 00489ce0); -1 no shell.
constexpr std::array<std::int8_t, 32> kShellParts{0, 0, -1, 0, 1,  0,  0,  0, 6, -1, 1,
                                                  4, 4, 4,  2, -1, 5,  1,  1, 2, 2,  2,
                                                  3, 3, 5,  1, -1, -1, -1, 0, 0, 0};

// Weapon record fields of this library.
constexpr std::size_t kName = 0;
constexpr std::size_t kByte40d = 204;
constexpr std::size_t kByte40e = 264;
constexpr std::size_t kAmmoType = 268;
// Holds the handle of the model named at kSecondName, as kHandle does for the one named at kName;
// 0 means none.
constexpr std::size_t kSecondHandle = 284;
constexpr std::size_t kSecondName = 288;
constexpr std::size_t kUseCount = 312;
constexpr std::size_t kFirstUseFlag = 313;
constexpr std::size_t kHandle = 316;

[[noreturn]] void weapon_model_library_refuse(std::string text) {
    throw std::runtime_error(std::move(text));
}

std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Folds ASCII letters only, independent of the locale; other bytes pass through unchanged.
std::uint8_t fold(char c) {
    const auto b = static_cast<std::uint8_t>(c);
    return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

// A model's name: its bytes from +0 up to the first NUL, at most 32.
std::string model_name(const GunModel& model) {
    std::string name;
    for (std::size_t i = 0; i < kRecordNameLimit && model.bytes[i] != 0; ++i) {
        name.push_back(static_cast<char>(model.bytes[i]));
    }
    return name;
}

// Does not test the written flags, so callers ask gun_record_written about the two bytes first.
std::uint16_t model_u16(const GunModel& model, std::size_t offset) {
    return static_cast<std::uint16_t>(gun_raw_byte(model, offset) | gun_raw_byte(model, offset + 1)
                                                                        << 8);
}

// Cuts at the first dot, the same place where weapon_names_equal ends a name: "A.B.HOG" gives "A".
std::string base_of(std::string_view name) {
    const std::size_t dot = name.find('.');
    return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

}  // namespace

std::string upper_name(std::string_view bytes, std::string_view tag) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            weapon_model_library_refuse(std::string(tag) +
                                        ": name byte >= 0x80 (outside the ctype table)");
        }
        out.push_back(static_cast<char>(fold(c)));
    }
    return out;
}

// Ignores case and stops at the first NUL or dot, so "gun.HOG" equals "GUN.skl". Both names must
// end at the same place: "GUN" and "GUN2" differ. Two empty names are equal.
bool weapon_names_equal(std::string_view a, std::string_view b) {
    for (std::size_t i = 0;; ++i) {
        const bool a_ends = i >= a.size() || a[i] == '\0' || a[i] == '.';
        const bool b_ends = i >= b.size() || b[i] == '\0' || b[i] == '.';
        if (a_ends || b_ends) return a_ends && b_ends;
        if (fold(a[i]) != fold(b[i])) return false;
    }
}

std::vector<std::int32_t> read_pop_weapon_list(std::span<const std::uint8_t> data) {
    // 103 heads the list whatever the data holds, and is the only entry when there is no WPN: tag.
    std::vector<std::int32_t> ids{103};
    if (data.size() < 4) return ids;
    // The data size serves as the not-found mark, since a real tag position is at least 4 below
    // it. Tags are looked for at multiples of 4 only.
    std::size_t tag = data.size();
    for (std::size_t p = 0; p + 4 <= data.size(); p += 4) {
        if (data[p] != 'W' || data[p + 1] != 'P' || data[p + 2] != 'N' || data[p + 3] != ':')
            continue;
        if (tag != data.size()) {
            weapon_model_library_refuse(
                std::string(kPopTag) +
                ": more than one WPN: tag (00178bb0's result depends on the reader cursor)");
        }
        tag = p;
    }
    if (tag == data.size()) return ids;
    std::size_t cursor = tag + 4;
    auto next = [&] {
        // The cursor starts at most at the end of the data and moves only after this test, so the
        // subtraction cannot wrap.
        if (data.size() - cursor < 4)
            weapon_model_library_refuse(std::string(kPopTag) + ": read past the data");
        const std::uint32_t value = le32(data, cursor);
        cursor += 4;
        return value;
    };
    // The section holds a group count, then for each group an item count and that many ids. The
    // words 2, 1, 5, 2, 5, 9 yield the list 103, 5, 9: the second group's 5 is a repeat.
    const std::uint32_t groups = next();
    for (std::uint32_t g = 0; g < groups; ++g) {
        const std::uint32_t count = next();
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto id = static_cast<std::int32_t>(next());
            // Repeats are dropped before the size test, so a list that already has 128 entries
            // still accepts them. The result names each weapon once, which makes
            // load_mission_weapons count one use for each.
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
            if (ids.size() >= 128) {
                weapon_model_library_refuse(
                    std::string(kPopTag) +
                    ": more than 128 items (the stack list 0x70..0x270 overflows)");
            }
            ids.push_back(id);
        }
    }
    return ids;
}

std::string weapon_record_name(const WeaponRecord& record, std::size_t offset,
                               std::string_view tag) {
    std::string name;
    for (std::size_t at = offset; at < kWeaponRecordSize; ++at) {
        if (record.bytes[at] == 0) return name;
        name.push_back(static_cast<char>(record.bytes[at]));
    }
    weapon_model_library_refuse(std::string(tag) +
                                ": record name not NUL-terminated within the record");
}

std::vector<HogMember> read_hog_member_table(std::span<const std::uint8_t> bytes) {
    const std::uint64_t length = bytes.size();
    auto past = [] {
        weapon_model_library_refuse(std::string(kTableTag) + ": read past the data");
    };
    // The last header word read below, at 16, ends at byte 20.
    for (std::uint64_t need : {8u, 12u, 16u, 20u}) {
        if (length < need) past();
    }
    const std::uint32_t count = le32(bytes, 4);
    const std::uint64_t table = le32(bytes, 8);
    std::uint64_t cursor = le32(bytes, 12);
    const std::uint64_t base = le32(bytes, 16);
    std::vector<HogMember> members;
    for (std::uint32_t j = 0; j < count; ++j) {
        HogMember member;
        for (;; ++cursor) {
            if (cursor >= length)
                weapon_model_library_refuse(std::string(kTableTag) +
                                            ": member name runs past the HOG");
            if (bytes[cursor] == 0) break;
            member.name.push_back(static_cast<char>(bytes[cursor]));
        }
        // Steps over the NUL to the next name; the names lie back to back in the same order as the
        // offsets.
        ++cursor;
        // Member j lies between offset words j and j + 1, so the table has one word more than
        // there are members. Offsets 0, 100, 250 with base 64 put member 1 at 164 with size 150.
        if (table + 4 * std::uint64_t{j} + 8 > length) past();
        const auto lo = static_cast<std::int32_t>(le32(bytes, table + 4 * j));
        const auto hi = static_cast<std::int32_t>(le32(bytes, table + 4 * j + 4));
        if (hi < lo)
            weapon_model_library_refuse(std::string(kTableTag) + ": member offsets decrease");
        member.offset = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(lo));
        member.size = static_cast<std::int32_t>(static_cast<std::int64_t>(hi) - lo);
        // A negative offset is accepted as long as it stays at or above the start of the HOG. The
        // first test rules out a wrapped unsigned offset before the second one uses it.
        if (static_cast<std::int64_t>(base) + lo < 0 ||
            member.offset + static_cast<std::uint64_t>(member.size) > length) {
            weapon_model_library_refuse(std::string(kTableTag) + ": member runs past the HOG");
        }
        members.push_back(std::move(member));
    }
    return members;
}

// The callbacks that load_member passes capture its locals by reference, so an object built there
// must not outlive that call.
LibraryTextures::LibraryTextures(std::function<std::uint16_t(const std::string&)> lookup,
                                 std::function<std::uint16_t()> error_id)
    : lookup_(std::move(lookup)), error_id_(std::move(error_id)) {}

std::uint16_t LibraryTextures::texture_id(const std::array<std::uint8_t, 16>& name,
                                          const std::array<std::uint8_t, 16>& written) {
    for (std::size_t i = 0; i < 16; ++i) {
        // The flag is tested before the value of each byte, and the loop ends at the NUL, so bytes
        // after it may be unwritten.
        if (written[i] == 0) weapon_model_library_refuse("00380d40: undefined texture name byte");
        if (name[i] == 0)
            return lookup_(std::string(reinterpret_cast<const char*>(name.data()), i));
    }
    weapon_model_library_refuse("00380d40: texture name not NUL-terminated within 16 bytes");
}

// Neither argument is used: a request for a fallback gets the shared error texture.
std::uint16_t LibraryTextures::fallback_texture_id(std::uint64_t, std::string_view) {
    return error_id_();
}

WeaponModelLibrary::WeaponModelLibrary(WeaponDatabase* database, GunHogSource source,
                                       std::vector<std::uint8_t> error_texture_bytes)
    : database_(database),
      source_(std::move(source)),
      error_texture_bytes_(std::move(error_texture_bytes)) {}

// A null database counts as an empty one, so loops over the records do nothing and weapon_record
// refuses any index.
std::size_t WeaponModelLibrary::record_count() const {
    return database_ == nullptr ? 0 : database_->records.size();
}

void WeaponModelLibrary::load_member(GunModel& model, const GunHogBytes& hog,
                                     FollowOnReader reader) {
    // Filled from the HOG's member table by the first texture lookup and reused by the later
    // lookups of the same load.
    std::vector<HogMember> cache;
    LibraryTextures textures(
        [&](const std::string& name) { return texture_id_by_name(cache, hog, reader, name); },
        [this] { return error_texture(); });
    static const std::vector<std::uint8_t> kEmpty;
    const std::vector<std::uint8_t>& bytes = hog ? *hog : kEmpty;
    // No defined map is passed, so the HOG's length alone bounds the reads.
    const HogView view{bytes.data(), static_cast<std::int64_t>(bytes.size()), nullptr, false};
    (void)read_gun_hog(model, view, &textures);
}

std::uint16_t WeaponModelLibrary::texture_id_by_name(std::vector<HogMember>& cache,
                                                     const GunHogBytes& hog,
                                                     const FollowOnReader& reader,
                                                     const std::string& name) {
    const std::vector<std::uint8_t>& bytes = *hog;
    if (cache.empty()) cache = read_hog_member_table(bytes);
    // A texture name "barrel" is looked up as "BARREL.TDX", ignoring case on both sides.
    const std::string key = upper_name(name + ".TDX", "00380d40");
    const auto found = std::find_if(cache.begin(), cache.end(), [&](const HogMember& member) {
        return upper_name(member.name, "00380d40") == key;
    });
    // A miss is reported instead of thrown, which leaves room for the loader to ask for the
    // fallback id.
    if (found == cache.end()) return kTextureNotFound;
    const HogMember& member = *found;
    const auto size = static_cast<std::uint64_t>(member.size);
    // The header fields read below end at byte 60 of the member, so a size of 64 keeps them inside
    // it; read_hog_member_table has already checked that the member ends within the HOG.
    if (reader && size >= 64) {
        const std::uint64_t at = member.offset;
        // Bytes the texture uploads: the word at +56 times the 16-bit value at +34, plus 64. A
        // word of 4096 and a value of 1 give 4160; with 4100 bytes left in the HOG, 60 are
        // lacking.
        const std::uint64_t upload =
            std::uint64_t{le32(bytes, at + 56)} *
                static_cast<std::uint16_t>(bytes[at + 34] | bytes[at + 35] << 8) +
            64;
        const std::uint64_t after = bytes.size() - at;
        // Both conditions are needed: an upload longer than its member can still be covered by the
        // bytes that follow it in the same HOG.
        if (size < upload && after < upload) {
            const std::uint64_t missing = upload - after;
            std::vector<std::uint8_t> copy = bytes;
            const std::vector<std::uint8_t> extra = reader(missing);
            // The borrowed bytes must begin with the expected first word, and the word at +16, the
            // data base in read_hog_member_table, must not be below the shortfall. So the upload
            // takes bytes of the next header only, not of that member's data.
            const bool next_header = extra.size() >= missing && extra.size() >= 20 &&
                                     le32(extra, 0) == 0x40465C42u && le32(extra, 16) >= missing;
            if (!next_header) {
                weapon_model_library_refuse(
                    "003bba10: " + member.name + " uploads " + std::to_string(missing) +
                    " bytes past its gun HOG, beyond the next member's header (not hosted)");
            }
            // Appends to a copy, since the HOG bytes are shared between slots; the member's offset
            // stays valid because the new bytes come last.
            copy.insert(copy.end(), extra.begin(), extra.end());
            return register_texture(member, tdx_member_bytes(copy, at, size, {}));
        }
    }
    return register_texture(member, tdx_member_bytes(bytes, member.offset, size, {}));
}

std::uint16_t WeaponModelLibrary::register_texture(const HogMember& member,
                                                   std::vector<std::uint8_t> image) {
    const std::string key = upper_name(member.name, "00380d40");
    for (std::size_t id = 0; id < textures_.size(); ++id) {
        TextureSlot& slot = textures_[id];
        // A held texture of the same name gains a reference, and the image passed in is dropped.
        // Slots at count 0 are skipped, so the name of a freed texture gets a new slot and a new
        // id.
        if (slot.reference_count > 0 && upper_name(slot.name, "00380d40") == key) {
            ++slot.reference_count;
            return static_cast<std::uint16_t>(id);
        }
    }
    if (textures_.size() >= kMaxTextures)
        weapon_model_library_refuse("00380d40: texture ids exhausted");
    textures_.push_back(TextureSlot{member.name, std::move(image), 1});
    // changes_ moves when a slot is added, filled or freed, but not when only a reference count
    // changes.
    ++changes_;
    return static_cast<std::uint16_t>(textures_.size() - 1);
}

std::uint16_t WeaponModelLibrary::error_texture() {
    // Reuses the error texture while something holds it. Once its count has dropped to 0 the image
    // is gone, so a new slot is made from the stored bytes.
    if (error_texture_set_ && textures_[error_texture_].reference_count > 0) {
        ++textures_[error_texture_].reference_count;
        return error_texture_;
    }
    if (textures_.size() >= kMaxTextures)
        weapon_model_library_refuse("00381000: texture ids exhausted");
    textures_.push_back(TextureSlot{"ERROR.TDX", error_texture_bytes_, 1});
    ++changes_;
    error_texture_ = static_cast<std::uint16_t>(textures_.size() - 1);
    error_texture_set_ = true;
    return error_texture_;
}

void WeaponModelLibrary::release_texture(std::uint16_t id) {
    // Read as signed, the not-found id 0xFFFF is -1 and is refused like any other id outside the
    // slots.
    const auto signed_id = static_cast<std::int16_t>(id);
    if (signed_id < 0 || static_cast<std::size_t>(signed_id) >= textures_.size()) {
        weapon_model_library_refuse("003813a0: texture id " + std::to_string(signed_id) +
                                    " outside the records (the original reads past the table)");
    }
    ++stats_.texture_releases;
    TextureSlot& slot = textures_[static_cast<std::size_t>(signed_id)];
    // A count already at 0 stays there, though the call has been counted in stats_.
    if (slot.reference_count <= 0) return;
    // Tests the count from before the decrement: 2 becomes 1 and the image stays, 1 becomes 0 and
    // the code goes on to free it.
    if (slot.reference_count-- >= 2) return;
    // Swapping with an empty vector gives the memory back, which clear() need not do. The slot
    // itself stays, so the ids after it keep their positions.
    std::vector<std::uint8_t>().swap(slot.image);
    ++stats_.textures_freed;
    ++changes_;
}

std::uint32_t WeaponModelLibrary::add_model(const GunModel& model, GunHogBytes hog) {
    if (models_.size() + 1 > kMaxSlots) {
        weapon_model_library_refuse(
            "weapon model handles exhausted (the loadout stand-ins start at 0x10000)");
    }
    models_.push_back(ModelSlot{model, std::move(hog), false});
    ++changes_;
    // The size after the push is the new slot's index plus one, so the first model gets handle 1.
    return static_cast<std::uint32_t>(models_.size());
}

bool WeaponModelLibrary::is_loaded(std::int64_t handle) const {
    // The range tests come first because the slot lookup relies on them: 0, negative and too large
    // handles end here without touching models_.
    return handle >= 1 && static_cast<std::uint64_t>(handle) <= models_.size() &&
           !models_[static_cast<std::size_t>(handle - 1)].unloaded;
}

const ModelSlot& WeaponModelLibrary::valid_slot(std::int64_t handle) const {
    if (!is_loaded(handle))
        weapon_model_library_refuse("weapon model handle " + std::to_string(handle) +
                                    " not loaded");
    return models_[static_cast<std::size_t>(handle - 1)];
}

ModelSlot& WeaponModelLibrary::valid_slot(std::int64_t handle) {
    // Reuses the const overload's check. Dropping const again is allowed because this overload is
    // called on a non-const library.
    return const_cast<ModelSlot&>(std::as_const(*this).valid_slot(handle));
}

GunModel& WeaponModelLibrary::model(std::int64_t handle) {
    return valid_slot(handle).model;
}

const GunModel& WeaponModelLibrary::model(std::int64_t handle) const {
    return valid_slot(handle).model;
}

std::span<const std::uint8_t> WeaponModelLibrary::model_parts(std::int64_t handle) const {
    const ModelSlot& slot = valid_slot(handle);
    // A blank clone or a placeholder fixed model has no HOG and yields an empty span. Otherwise
    // the span points into the shared bytes and is valid only while something still holds them.
    if (!slot.hog) return {};
    return {slot.hog->data(), slot.hog->size()};
}

std::array<float, 4> WeaponModelLibrary::model_float4(std::int64_t handle) const {
    const GunModel& m = model(handle);
    return {gun_record_float(m, 0x130), gun_record_float(m, 0x134), gun_record_float(m, 0x138),
            gun_record_float(m, 0x13C)};
}

GunModelInfo WeaponModelLibrary::model_info(std::int64_t handle) const {
    const GunModel& m = model(handle);
    // Three bytes from +0x40A cover both values returned: the 16-bit id and the part count at
    // +0x40C.
    if (!gun_record_written(m, 0x40A, 3))
        weapon_model_library_refuse("0038c7d0: model +40a / +40c undefined");
    return {model_u16(m, 0x40A), gun_raw_byte(m, 0x40C)};
}

bool WeaponModelLibrary::has_flare(std::int64_t handle) const {
    const GunModel& m = model(handle);
    if (!gun_record_written(m, 0x411, 1))
        weapon_model_library_refuse("0013ff40: model +411 undefined");
    // init_gun_model stores 0xFF here, so a model has no flare until something stores another
    // value.
    return gun_raw_byte(m, 0x411) != 0xFF;
}

std::uint32_t WeaponModelLibrary::table_entry(std::uint64_t index) const {
    if (index >= kFixedModelCount)
        weapon_model_library_refuse("db+b8: table index outside the 7 entries");
    return fixed_[index];
}

WeaponRecord& WeaponModelLibrary::weapon_record(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= record_count()) {
        weapon_model_library_refuse("00145710 / 00145630: item " + std::to_string(index) +
                                    " outside the weapon table (the original reads past it)");
    }
    return database_->records[database_->record_index(index)];
}

// Finds the shell part for a record's ammo type. The result is absent, not an error, for a
// negative type, a type without a shell, no shells model, or a part beyond that model's part
// count. Type 11 maps to part 4, so a shells model with 3 parts yields nothing.
ShellInfo WeaponModelLibrary::shell_info(const WeaponRecord& record) {
    const auto type = static_cast<std::int32_t>(weapon_record_u32(record, kAmmoType));
    if (type < 0) return {};
    if (type > 31) weapon_model_library_refuse("00147880: ammo type outside the 00489ce0 table");
    const std::int32_t part = kShellParts[static_cast<std::size_t>(type)];
    if (part < 0) return {};
    const std::uint32_t shells = fixed_[kShellsModel];
    if (shells == 0) return {};
    const GunModel& m = model(shells);
    if (!gun_record_written(m, 0x40C, 1))
        weapon_model_library_refuse("00147880: shells model +40c undefined");
    if (part >= gun_raw_byte(m, 0x40C)) return {};
    if (!gun_record_written(m, 0x3C0, 2))
        weapon_model_library_refuse("00147880: shells model +3c0 undefined");
    // This is the LOD 0 texture id of part 0, taken whichever shell part was asked for.
    shells_texture_ = model_u16(m, 0x3C0);
    shells_texture_set_ = true;
    const std::size_t b = static_cast<std::size_t>(part);
    if (!gun_record_written(m, 0x2C4 + 16 * b, 2))
        weapon_model_library_refuse("00147880: shell record +4 undefined");
    ++stats_.shell_lookups;
    // Reads the same LOD 0 part records as decode_gun_part: part 4 has its start at 0x2C0 + 64 =
    // 0x300 and its block count at 0x304.
    return {true, gun_record_word(m, 0x2C0 + 16 * b), model_u16(m, 0x2C4 + 16 * b)};
}

// Stores the fields that depend on the weapon record instead of the HOG. It has to run after a
// whole record has been copied into the slot, because that copy would overwrite them. Without
// shells, +0x404 and +0x408 keep what the source model had.
void WeaponModelLibrary::stamp_first_model(GunModel& m, const WeaponRecord& record,
                                           std::size_t index) {
    gun_store_u16(m, 0x40A, static_cast<std::uint16_t>(index));
    gun_store_byte(m, 0x40D, weapon_record_u8(record, kByte40d));
    gun_store_byte(m, 0x40E, weapon_record_u8(record, kByte40e));
    const ShellInfo shells = shell_info(record);
    if (shells.present) {
        gun_store_u32(m, 0x404, shells.data_offset);
        gun_store_u16(m, 0x408, shells.block_count);
    }
}

// Adds a separate model for each matching name field, so that each has its own id and reference
// count while the HOG bytes are shared. A record whose two names both match gets two models. A
// null hog makes blank clones for distribute_loaded to fill.
void WeaponModelLibrary::clone_into_records(const GunModel& source, const GunHogBytes& hog) {
    const std::string name = model_name(source);
    for (std::size_t i = 0; i < record_count(); ++i) {
        WeaponRecord& record =
            database_->records[database_->record_index(static_cast<std::int32_t>(i))];
        if (weapon_names_equal(weapon_record_name(record, kName, "00146b80"), name)) {
            const std::uint32_t h = add_model(source, hog);
            set_weapon_record_u32(record, kHandle, h);
            stamp_first_model(models_[h - 1].model, record, i);
        }
        if (weapon_names_equal(weapon_record_name(record, kSecondName, "00146b80"), name)) {
            const std::uint32_t h = add_model(source, hog);
            set_weapon_record_u32(record, kSecondHandle, h);
            GunModel& m = models_[h - 1].model;
            gun_store_u16(m, 0x40A, static_cast<std::uint16_t>(i));
            // Marks the clone as a second model, the byte that init_gun_model sets from
            // second_model.
            gun_store_byte(m, 0x419, 1);
        }
    }
}

// Loads the archive members in order. A member that matches a fixed name goes into that entry of
// fixed_; the others are cloned into the records that name them. Stamping looks up the shells
// model at that moment, so a weapon member takes its shell data from here only if the shells model
// came earlier in the archive.
void WeaponModelLibrary::load_mission_archive_146040(const WeaponModelArchive& archive) {
    for (std::uint64_t k = 0; k < archive.member_names.size(); ++k) {
        // One shared copy of the bytes serves every clone made from this member.
        const GunHogBytes bytes =
            std::make_shared<const std::vector<std::uint8_t>>(archive.member_bytes(k));
        FollowOnReader reader;
        if (archive.follow_on_bytes) {
            // k is captured by value and the archive by reference; the reader lasts no longer than
            // this iteration.
            reader = [&archive, k](std::uint64_t count) {
                return archive.follow_on_bytes(k, count);
            };
        }
        bool fixed = false;
        for (std::size_t i = 0; i < kFixedModelCount && !fixed; ++i) {
            const std::string name = upper_name(kFixedModelNames[i], "001457c0");
            if (!weapon_names_equal(name, archive.member_names[k])) continue;
            GunModel model;
            init_gun_model(model, name, static_cast<std::uint16_t>(i), 0, 0, 0, 0, std::nullopt);
            load_member(model, bytes, reader);
            fixed_[i] = add_model(model, bytes);
            fixed = true;
        }
        if (fixed) continue;
        GunModel model;
        // on_demand is 0 here, which makes unload_by_name treat these models as permanent.
        init_gun_model(model, archive.member_names[k], 0, 0, 0, 0, 0, std::nullopt);
        load_member(model, bytes, reader);
        clone_into_records(model, bytes);
    }
}

void WeaponModelLibrary::load_mission_weapons(const std::vector<std::int32_t>& ids,
                                              const WeaponModelArchive* archive) {
    fixed_.fill(0);
    // Goes before the weapon list: it fills handles and the shells model, and load_weapon turns to
    // the HOG source only for a record that still has no handle.
    if (archive != nullptr) load_mission_archive_146040(*archive);
    for (std::int32_t id : ids) load_weapon(id, 1);
    for (std::size_t i = 0; i < kFixedModelCount; ++i) {
        // A fixed name the archive did not supply gets a model without HOG bytes, so that
        // table_entry has a handle for it. Its reference count becomes 0 + 1 = 1.
        if (fixed_[i] != 0) continue;
        GunModel model;
        init_gun_model(model, upper_name(kFixedModelNames[i], "001457c0"),
                       static_cast<std::uint16_t>(i), 0, 0, 0, 255, std::nullopt);
        fixed_[i] = add_model(model, nullptr);
        set_model_refcount(fixed_[i], gun_record_word(models_[fixed_[i] - 1].model, 0x41C) + 1);
    }
    for (std::size_t j = 0; j < record_count(); ++j) {
        const auto index = static_cast<std::int32_t>(j);
        const std::string second =
            weapon_record_name(weapon_record(index), kSecondName, "001457c0");
        const bool skl = second.size() >= 4 && (second.find(".skl") != std::string::npos ||
                                                second.find(".SKL") != std::string::npos);
        // The handle test skips records already served: the archive, or the load for an earlier
        // record naming the same HOG, also fills this record's second handle.
        if (skl && weapon_record_u32(weapon_record(index), kSecondHandle) == 0) {
            load_weapon_hog(second, kSecondHandle, index, 1, 255, 255);
        }
    }
}

void WeaponModelLibrary::set_model_refcount(std::int64_t handle, std::uint32_t value) {
    gun_store_u32(model(handle), 0x41C, value);
}

// Raises the record's use count and the model's reference count together. If the record already
// has a model, the reference is taken at the top; otherwise the first use loads the HOG and takes
// the reference at the end. Later uses return early, so flag is stored on the first use only.
void WeaponModelLibrary::load_weapon(std::int32_t index, std::uint8_t flag) {
    WeaponRecord& record = weapon_record(index);
    const auto uses = static_cast<std::uint8_t>(weapon_record_u8(record, kUseCount) + 1);
    set_weapon_record_u8(record, kUseCount, uses);
    if (const std::uint32_t h = weapon_record_u32(record, kHandle); h != 0) {
        set_model_refcount(h, gun_record_word(model(h), 0x41C) + 1);
    }
    if (uses >= 2) return;
    set_weapon_record_u8(record, kFirstUseFlag, flag);
    // A handle present at this point has received its reference above, so going on would count
    // this use twice.
    if (weapon_record_u32(record, kHandle) != 0) return;
    const std::string name = weapon_record_name(record, kName, "00145710");
    load_weapon_hog(name, kHandle, index, 0, weapon_record_u8(record, kByte40d),
                    weapon_record_u8(record, kByte40e));
    // Reads the handle anew because load_weapon_hog has stored it in the record. It is 0 when the
    // source has no such HOG, and then no reference is taken.
    if (const std::uint32_t h = weapon_record_u32(weapon_record(index), kHandle); h != 0) {
        set_model_refcount(h, gun_record_word(model(h), 0x41C) + 1);
    }
}

void WeaponModelLibrary::release_weapon(std::int32_t index, bool unload) {
    WeaponRecord& record = weapon_record(index);
    const auto uses = static_cast<std::uint8_t>(weapon_record_u8(record, kUseCount) - 1);
    set_weapon_record_u8(record, kUseCount, uses);
    // Every use took a model reference, so every release gives one back; the
    // console gave one back only with the last use and so never unloaded a
    // weapon used twice.
    const std::uint32_t h = weapon_record_u32(record, kHandle);
    if (h == 0) return;
    set_model_refcount(h, gun_record_word(model(h), 0x41C) - 1);
    if (uses != 0) return;
    // Compared as signed, so a count that went below zero is treated as used up too.
    if (!unload || static_cast<std::int32_t>(gun_record_word(model(h), 0x41C)) > 0) return;
    const GunModel& m = model(h);
    // The name is taken from the model's own record. It was cut at the dot, which does not matter
    // since weapon_names_equal stops there too.
    std::string name;
    for (std::size_t i = 0;; ++i) {
        if (i == kRecordNameLimit)
            weapon_model_library_refuse("00146460: model name not NUL-terminated within +0..+1f");
        if (!gun_byte_written(m, i))
            weapon_model_library_refuse("00146460: model name byte undefined");
        if (gun_raw_byte(m, i) == 0) break;
        name.push_back(static_cast<char>(gun_raw_byte(m, i)));
    }
    unload_by_name(name);
}

std::pair<std::uint64_t, bool> WeaponModelLibrary::find_source_member(std::string_view name) const {
    const std::string key = upper_name(name, "0036d2a0");
    for (std::uint64_t i = 0; i < source_.member_names.size(); ++i) {
        if (upper_name(source_.member_names[i], "0036d2a0") == key) return {i, true};
    }
    // The flag decides, not the index: 0 is also the position of the first member.
    return {0, false};
}

// Loads a HOG for the record at index and for the other records that name it. Blank clones come
// first, then the file is read into a local model, then distribute_loaded copies that into the
// clones.
void WeaponModelLibrary::load_weapon_hog(std::string_view name, std::size_t handle_offset,
                                         std::int32_t index, std::uint8_t second_model,
                                         std::uint8_t byte_40d, std::uint8_t byte_40e) {
    // Cleared before the search, so a HOG that is not in the source leaves the handle at 0.
    set_weapon_record_u32(weapon_record(index), handle_offset, 0);
    const std::string hog = base_of(name) + ".HOG";
    const auto [member, found] = find_source_member(hog);
    if (!found) return;
    const ShellInfo shells = shell_info(weapon_record(index));
    GunModel model;
    init_gun_model(
        model, hog, static_cast<std::uint16_t>(index), second_model, 1, byte_40d, byte_40e,
        shells.present ? std::optional<GunShellData>({shells.data_offset, shells.block_count})
                       : std::nullopt);
    // distribute_loaded throws on a matching record without a handle, so the clones have to exist
    // before it runs.
    clone_into_records(model, nullptr);
    const GunHogBytes bytes =
        std::make_shared<const std::vector<std::uint8_t>>(source_.member_reader(member));
    // The empty reader turns off the borrowing of follow-on bytes in texture_id_by_name; a texture
    // is then taken from its member as it stands.
    load_member(model, bytes, {});
    distribute_loaded(model, bytes);
}

// Loads a HOG that need not belong to any weapon record and returns its handle, or 0 when the
// source does not have it. Records that do name it are filled as well, as in load_weapon_hog.
std::uint32_t WeaponModelLibrary::load_preload_list(std::string_view name) {
    const std::string hog = base_of(name) + ".HOG";
    const auto [member, found] = find_source_member(hog);
    if (!found) return 0;
    GunModel model;
    init_gun_model(model, hog, 0xFFFF, 0, 1, 0, 0, std::nullopt);
    clone_into_records(model, nullptr);
    const GunHogBytes bytes =
        std::make_shared<const std::vector<std::uint8_t>>(source_.member_reader(member));
    load_member(model, bytes, {});
    // One model beyond the records' clones. No record holds its handle, so unload_by_name, which
    // walks the records, does not reach it.
    const std::uint32_t h = add_model(model, bytes);
    distribute_loaded(model, bytes);
    return h;
}

void WeaponModelLibrary::distribute_loaded(const GunModel& source, const GunHogBytes& hog) {
    const std::string name = model_name(source);
    // Copies the loaded record into a clone's slot, keeping its reference count.
    auto fill = [&](std::uint32_t h) {
        ModelSlot& slot = valid_slot(h);
        // Has to be taken before the assignment below, which replaces values and flags alike.
        // Afterwards the four count bytes come back with their flags, so a count of 2 stays 2.
        GunModel kept = slot.model;
        slot.model = source;
        gun_copy_bytes(slot.model, 0x41C, kept, 0x41C, 4);
        slot.hog = hog;
        ++changes_;
        // A reference wrapper lets the caller stamp the record in the slot; a plain return from
        // this lambda would give a copy.
        return std::ref(slot.model);
    };
    for (std::size_t i = 0; i < record_count(); ++i) {
        WeaponRecord& record =
            database_->records[database_->record_index(static_cast<std::int32_t>(i))];
        if (weapon_names_equal(weapon_record_name(record, kName, "001468e0"), name)) {
            const std::uint32_t h = weapon_record_u32(record, kHandle);
            if (h == 0) {
                weapon_model_library_refuse(
                    "001468e0: a record naming the HOG has no model (00146b80 cloned one into "
                    "every such record");
            }
            // The stamp follows the fill, because the copied record carries the id and bytes of
            // the weapon it was loaded for.
            stamp_first_model(fill(h), record, i);
        }
        if (weapon_names_equal(weapon_record_name(record, kSecondName, "001468e0"), name)) {
            const std::uint32_t h = weapon_record_u32(record, kSecondHandle);
            if (h == 0)
                weapon_model_library_refuse(
                    "001468e0: a record naming the HOG at +120 has no +11c model");
            GunModel& m = fill(h);
            gun_store_u16(m, 0x40A, static_cast<std::uint16_t>(i));
            // Stored again because the source may have been loaded as a first model, with 0 in
            // this byte.
            gun_store_byte(m, 0x419, 1);
        }
    }
}

// Works in two passes over the records. The first adds up the reference counts of the slots naming
// the model and changes nothing; the second unloads them, and only if the sum is 0 or less. Two
// records with counts 1 and 0 therefore both keep their models.
void WeaponModelLibrary::unload_by_name(std::string_view name) {
    constexpr std::array<std::pair<std::size_t, std::size_t>, 2> kPairs{
        {{kName, kHandle}, {kSecondName, kSecondHandle}}};
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < record_count(); ++k) {
        const WeaponRecord& record =
            database_->records[database_->record_index(static_cast<std::int32_t>(k))];
        for (const auto& [name_at, handle_at] : kPairs) {
            if (!weapon_names_equal(weapon_record_name(record, name_at, "00146460"), name))
                continue;
            const std::uint32_t h = weapon_record_u32(record, handle_at);
            if (!is_loaded(h)) {
                weapon_model_library_refuse(
                    "00146460: record " + std::to_string(k) +
                    " names the model with no model at its slot (reads +41c of 0)");
            }
            const GunModel& m = models_[h - 1].model;
            if (!gun_record_written(m, 0x418, 1))
                weapon_model_library_refuse("00146460: model +418 undefined");
            const std::uint32_t r = gun_record_word(m, 0x41C);
            // One permanent match ends the whole call, including for on-demand slots already added
            // up.
            if (gun_raw_byte(m, 0x418) == 0) return;  // permanent models stay
            sum += static_cast<std::int32_t>(r);
        }
    }
    if (sum > 0) return;
    // Counts the slots unloaded so far. distribute_loaded gave each clone the same texture ids, so
    // releasing them per slot would also take away references that belong to other models.
    std::size_t j = 0;
    for (std::size_t k = 0; k < record_count(); ++k) {
        WeaponRecord& record =
            database_->records[database_->record_index(static_cast<std::int32_t>(k))];
        for (const auto& [name_at, handle_at] : kPairs) {
            if (!weapon_names_equal(weapon_record_name(record, name_at, "00146460"), name))
                continue;
            const std::uint32_t h = weapon_record_u32(record, handle_at);
            if (!is_loaded(h)) {
                weapon_model_library_refuse("00146460: record " + std::to_string(k) +
                                            " names the model with no model at its slot");
            }
            ModelSlot& slot = models_[h - 1];
            GunModel& m = slot.model;
            if (j == 0) {
                // The textures of one load are released once, by its first slot.
                if (!gun_record_written(m, 0x417, 2))
                    weapon_model_library_refuse("0038cc70: model +417 / +418 undefined");
                gun_store_byte(m, 0x418, 0);
                // Values from 0x80 up are negative as a signed byte, like the 0xFF from
                // init_gun_model; such a model skips the texture release and is marked 0xFE. Below
                // 0x80 the ids are released and the mark is 0xFD.
                if (gun_raw_byte(m, 0x417) >= 0x80) {
                    gun_store_byte(m, 0x417, 0xFE);
                } else {
                    if (!gun_record_written(m, 0x40C, 1))
                        weapon_model_library_refuse("0038cc70: model +40c undefined");
                    for (std::size_t o = 0; o < gun_raw_byte(m, 0x40C); ++o) {
                        if (!gun_record_written(m, 0x3C0 + 2 * o, 2) ||
                            !gun_record_written(m, 0x3D0 + 2 * o, 2)) {
                            weapon_model_library_refuse("0038cc70: part texture id undefined");
                        }
                        const std::uint16_t lod0 = model_u16(m, 0x3C0 + 2 * o);
                        const std::uint16_t lod1 = model_u16(m, 0x3D0 + 2 * o);
                        // A part whose two LODs share an id gives it back once: ids 4 and 4 make
                        // one release, 4 and 7 make two.
                        if (lod1 != lod0) release_texture(lod1);
                        release_texture(lod0);
                    }
                    gun_store_byte(m, 0x417, 0xFD);
                }
            }
            // The slot stays in the list but is_loaded now refuses its handle. Its HOG bytes are
            // freed once the last slot sharing them lets go.
            slot.unloaded = true;
            slot.hog.reset();
            // With the handle back at 0, the next first use in load_weapon reads the HOG again.
            set_weapon_record_u32(record, handle_at, 0);
            ++stats_.slots_unloaded;
            ++changes_;
            ++j;
        }
    }
}

}  // namespace tovik
