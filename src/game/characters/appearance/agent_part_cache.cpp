/*
 * Fills the lists an AgentPartCache holds and reads camera framing back out of them. The loaders
 * turn archive member names into 16-byte keys without duplicates and refresh the matching count at
 * their end. Locked names are blanked inside the live lists, after one saved copy is taken, and
 * the restore step puts that copy back. The Man sort records double as camera presets, so both
 * camera routines depend on that table having been loaded first.
 */
#include "agent_part_cache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "appearance_keys.h"

namespace tovik {
namespace {

constexpr std::size_t kVariantByte = 14;

// Keys that agree under the mask count as one part, so the first one appended stays and later
// variants of it are dropped. The order of the loader calls therefore decides which variant the
// list holds.
void append_part_key(std::vector<AppearanceKey>& keys, const AppearanceKey& key) {
    const AppearanceKey& mask = appearance_key_mask(KEY_ALL_BUT_VARIANT);
    const bool known = std::any_of(keys.begin(), keys.end(), [&](const AppearanceKey& k) {
        return keys_equal_under(k, key, mask);
    });
    if (!known) keys.push_back(key);
}

bool all_zero(const std::uint8_t* bytes, std::size_t count) {
    return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

}  // namespace

// A record starting with 16 zero bytes ends the table, and so does reaching `size` exactly. The
// old rules are cleared first, so a failure leaves just the rules read before the short record.
void AgentPartCache::load_swap_rules(const std::uint8_t* data, std::size_t size) {
    swap_rules.clear();
    for (std::size_t c = 0; c < size; c += sizeof(SwapRule)) {
        // The terminator needs only 16 bytes, so its size is tested apart from that of a full
        // rule: 272 bytes made of two rules and 16 zeros load two rules.
        if (size - c < 16)
            raise_appearance_error(kSwapRuleLoader, "rule record past the end of SWAPIT.TBL");
        if (all_zero(data + c, 16)) return;
        if (size - c < sizeof(SwapRule))
            raise_appearance_error(kSwapRuleLoader, "rule record past the end of SWAPIT.TBL");
        SwapRule rule;
        std::memcpy(rule.bytes.data(), data + c, rule.bytes.size());
        swap_rules.push_back(rule);
    }
}

void AgentPartCache::load_man_sort_records(const std::uint8_t* data, std::size_t size) {
    if (man_sort_records.empty()) man_sort_records = parse_man_sort_table(data, size);
}

void AgentPartCache::add_texture_keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        AppearanceKey key = appearance_key_from_name(name);
        // With byte 14 forced to '0', names that differ just there give equal keys, and the plain
        // comparison below keeps one of them.
        key[kVariantByte] = '0';
        if (std::find(texture_keys.begin(), texture_keys.end(), key) == texture_keys.end())
            texture_keys.push_back(key);
    }
    texture_key_count = texture_keys.size();
}

// Drops the saved copies, so a later restore does nothing until names are blanked again. The live
// part keys are not cleared: the members' keys are appended to whatever the list holds.
void AgentPartCache::reset_part_keys(const std::vector<AgentPartMember>& members) {
    saved_part_keys.clear();
    part_keys_saved = false;
    saved_texture_keys.clear();
    texture_keys_saved = false;
    for (const AgentPartMember& member : members) {
        // Empty members add no key here, while add_mesh_part_keys sees names alone and cannot make
        // that distinction.
        if (member.size == 0) continue;
        const std::string extension = name_extension(member.name);
        if (extension != ".SKM" && extension != ".SKF") continue;
        append_part_key(part_keys, appearance_key_from_name(member.name));
    }
    part_key_count = part_keys.size();
}

void AgentPartCache::add_mesh_part_keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (name_extension(name) == ".SKM")
            append_part_key(part_keys, appearance_key_from_name(name));
    }
    part_key_count = part_keys.size();
}

void AgentPartCache::load_bone_presets(const std::vector<AgentPartMember>& members) {
    for (const AgentPartMember& member : members) {
        if (member.size != 0 && name_extension(member.name) == ".BON")
            bone_preset_keys.push_back(appearance_key_from_name(member.name));
    }
}

void AgentPartCache::blank_locked_keys(const std::vector<std::string>& names) {
    // Saving happens once per restore. Without the flag, a second call would save lists that are
    // already partly blanked and the first call's keys could not come back.
    if (!part_keys_saved) {
        saved_part_keys = part_keys;
        part_keys_saved = true;
        saved_texture_keys = texture_keys;
        texture_keys_saved = true;
    }
    for (const std::string& name : names) {
        if (name.find('.') != std::string::npos) continue;
        const AppearanceKey key = appearance_key_from_name(name);
        bool matched = false;
        for (AppearanceKey& part : part_keys) {
            if (part == key) {
                // The key is zeroed in place, not erased, so every other key keeps its index in
                // the list.
                part.fill(0);
                matched = true;
            }
        }
        // Textures are tried only for a name no part key matched, so a name present in both lists
        // blanks the part and leaves the texture alone.
        if (matched) continue;
        for (AppearanceKey& texture : texture_keys) {
            if (texture == key) texture.fill(0);
        }
    }
}

void AgentPartCache::restore_key_lists() {
    if (!part_keys_saved) return;
    // Tested before anything is copied, so a failure leaves the live lists, the saved ones and the
    // flags as they were.
    if (saved_part_keys.empty() || saved_texture_keys.empty())
        raise_appearance_error(kRestoreKeyLists,
                               "restoring an empty key list (the original copies one entry)");
    // The saved entries go back over the live ones in place; keys a loader
    // appended after the lists were saved stay (the original would have
    // copied past a shorter live list, so a longer saved one grows it).
    const auto restore = [](std::vector<AppearanceKey>& live,
                            const std::vector<AppearanceKey>& saved) {
        if (live.size() < saved.size()) live.resize(saved.size());
        std::copy(saved.begin(), saved.end(), live.begin());
    };
    restore(part_keys, saved_part_keys);
    restore(texture_keys, saved_texture_keys);
    saved_part_keys.clear();
    saved_part_keys.shrink_to_fit();
    part_keys_saved = false;
    if (texture_keys_saved) {
        saved_texture_keys.clear();
        saved_texture_keys.shrink_to_fit();
        texture_keys_saved = false;
    }
}

CameraPresets& AgentPartCache::camera_presets(CameraPresets& out) const {
    if (man_sort_records.empty())
        raise_appearance_error(kCameraPresetCopy,
                               "the camera preset copy without MANSORT2 records (cache +11c10)");
    static_assert(sizeof(ManSortRecord) == sizeof(out.bytes));
    std::memcpy(out.bytes.data(), &man_sort_records.front(), out.bytes.size());
    return out;
}

AgentCameraPreset AgentPartCache::camera_presets() const {
    CameraPresets bytes;
    camera_presets(bytes);
    return std::bit_cast<AgentCameraPreset>(bytes.bytes);
}

// Called once per frame while `counter` is nonzero. The caller starts a glide by making it
// nonzero, and it returns to 0 on the frame the camera arrives. That last frame still answers
// true.
bool AgentPartCache::approach_camera(AgentCameraPreset& camera, std::int32_t& counter,
                                     std::span<const std::uint8_t> model_record, std::uint8_t pair,
                                     bool use_default, std::uint32_t routine) const {
    if (counter == 0) return false;
    if (man_sort_records.empty())
        raise_appearance_error(routine,
                               "the camera approach without MANSORT2 records (cache +11c10)");
    std::size_t index = 0;
    if (!use_default) {
        const std::size_t offset = std::size_t{pair} + 8;
        // The pair is unsigned here, so a pair of -1 arrives as 255 and fails this test. The
        // message converts it back to the signed value.
        if (pair > 31 || offset >= model_record.size())
            raise_appearance_error(routine, "pair " +
                                                std::to_string(static_cast<std::int8_t>(pair)) +
                                                " outside the model's +2e10 record bytes");
        // The record byte is signed: 0x80 and above read as negative and are refused before the
        // index is formed.
        const auto d = static_cast<std::int8_t>(model_record[offset]);
        if (d < 0 || static_cast<std::size_t>(d) >= man_sort_records.size())
            raise_appearance_error(routine, "record " + std::to_string(d) + " outside MANSORT2's " +
                                                std::to_string(man_sort_records.size()));
        index = static_cast<std::size_t>(d);
    }
    const auto target = std::bit_cast<AgentCameraPreset>(man_sort_records[index]);

    constexpr float kPi = 3.1415927f;
    constexpr float kTwoPi = 6.2831855f;
    float largest = 0.0f;
    // Each call covers an eighth of the remaining distance, so a value going from 0 to 8 reads 1,
    // then 1.875. `largest` collects the biggest step of all seven values, angles included.
    auto glide = [&](float& value, float wanted) {
        const float step = (wanted - value) / 8.0f;
        value += step;
        largest = std::max(largest, std::fabs(step));
    };
    // Shifts the current angle by one full turn when the target is more than half a turn away.
    // From 3.0 to -3.0 the difference is -6.0, so the value becomes about -3.283 and glides 0.283
    // upward instead of 6.0 down. The angle may leave the range -pi to pi on the way.
    auto turn = [&](float& value, float wanted) {
        if (wanted - value > kPi) {
            value += kTwoPi;
        } else if (wanted - value < -kPi) {
            value -= kTwoPi;
        }
        glide(value, wanted);
    };
    glide(camera.half_fov, target.half_fov);
    glide(camera.eye_x, target.eye_x);
    glide(camera.eye_y, target.eye_y);
    glide(camera.eye_z, target.eye_z);
    turn(camera.angle_x, target.angle_x);
    turn(camera.angle_y, target.angle_y);
    turn(camera.angle_z, target.angle_z);
    counter += 1;
    // Eighths alone would approach the target without arriving, so once the largest step is under
    // 1e-4 (less than 0.0008 left in each value) the preset is copied whole. This also removes any
    // full turn added to an angle.
    if (largest < 1e-4f) {
        camera = target;
        counter = 0;
    }
    return true;
}

// The list is checked to its terminator before the cache is touched, so a malformed member leaves
// the earlier list in place. A later member for the same sex replaces the list.
void load_morph_list(AgentPartCache& cache, std::string_view name, const std::uint8_t* data,
                     std::size_t size) {
    if (size == 0 || name.empty() || name[0] == '1' || name[0] == '2') return;
    const std::size_t slot =
        appearance_key_from_name(name) == appearance_key_from_name("FEMALE") ? 0 : 1;
    const std::string unterminated =
        "morph list " + std::string(name) + " has no terminating entry";
    if (size < 8) raise_appearance_error(kMorphListLoader, unterminated);
    std::size_t a = 0;
    while (!all_zero(data + 16 * a, 8)) {
        // Makes sure the next entry's first 8 bytes lie inside the data before the loop condition
        // reads them. With 40 bytes, entries 0, 1 and 2 can be tested, the last at bytes 32 to 39.
        if (16 * a + 24 > size) raise_appearance_error(kMorphListLoader, unterminated);
        ++a;
    }
    // The whole file is kept, terminator and anything after it included. The count tells how many
    // entries are in use.
    cache.shape_morph_lists[slot].assign(data, data + size);
    cache.shape_morph_counts[slot] = a;
}

}  // namespace tovik
