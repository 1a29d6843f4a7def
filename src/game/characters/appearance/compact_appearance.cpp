/*
 * Turns an appearance block into a short table of list indexes and back again. Making the table
 * looks each key up in the cache's lists, writes the 16-bit values first and then appends the keys
 * that got no index. Expanding reads the values through CompactReader, which hands out the raw
 * keys strictly in the order they are asked for, so both directions must visit the values in the
 * same order. Either direction stops with an appearance error when a sex or a list does not fit.
 */
#include "compact_appearance.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "appearance_keys.h"
#include "binary_writer.h"

namespace tovik {
namespace {

constexpr std::int16_t kRawKey = -1;
constexpr char kMaleSkeleton[] = "MALE.SKEL";
constexpr char kFemaleSkeleton[] = "FEMALE.SKEL";

// A list index as a table value: -1 (send the key raw) when there is none,
// when it is not below the list's limit, or when 16 bits cannot carry it (a
// larger index would read back as another key or as -1 on the peer).
std::int16_t index_value(std::size_t index, std::size_t limit) {
    // The largest index sent is 32767; from 32768 on, the key itself travels instead.
    if (index >= limit || index > 0x7FFF) return kRawKey;
    return static_cast<std::int16_t>(index);
}

// Each sex has one flat byte list cut into rows of 16, so entry 3 starts at byte 48. Nothing is
// checked here: the caller must have made sure that the sex is 0 or 1 and that the row lies inside
// the list.
const std::uint8_t* compact_appearance_morph_entry(const AgentPartCache& cache, int sex,
                                                   std::size_t index) {
    return cache.shape_morph_lists[static_cast<std::size_t>(sex)].data() + 16 * index;
}

[[noreturn]] void expand_error(const std::string& text) {
    raise_appearance_error(kExpandCompactRoutine, text);
}

std::string index_message(const char* subject, long value, std::size_t size) {
    return std::string(subject) + " index " + std::to_string(value) + " reads past its " +
           std::to_string(size) + " keys";
}

// Reads the compact form front to back: the table values by number and the
// raw keys in order.
class CompactReader {
public:
    CompactReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::int16_t value(int number) const {
        const std::size_t at = 2 * static_cast<std::size_t>(number);
        if (size_ < at + 2)
            expand_error("short " + std::to_string(number) + " past the compact appearance");
        // Value 3 is bytes 6 and 7, low byte first. The cast to a signed 16-bit type is what turns
        // 0xFFFF into -1.
        return static_cast<std::int16_t>(data_[at] | (data_[at + 1] << 8));
    }

    void start_keys(std::size_t at) { next_key_ = at; }

    // The next raw key for -1, else the listed key the value indexes.
    AppearanceKey key_for(std::int16_t value, const std::vector<AppearanceKey>& list,
                          const char* subject) {
        // Each -1 uses up one raw key, so a skipped or swapped call would give every later raw
        // field the wrong key.
        if (value == kRawKey) return next_key();
        // The -1 has been dealt with, so any other negative value is an error here and not a
        // request for a raw key.
        if (value < 0 || static_cast<std::size_t>(value) >= list.size())
            expand_error(index_message(subject, value, list.size()));
        return list[static_cast<std::size_t>(value)];
    }

    AppearanceKey next_key() {
        // The first test keeps the subtraction from wrapping around when the table alone is longer
        // than the data.
        if (next_key_ > size_ || size_ - next_key_ < kAppearanceKeySize)
            expand_error("a key block past the compact appearance");
        AppearanceKey key;
        std::memcpy(key.data(), data_ + next_key_, key.size());
        next_key_ += key.size();
        return key;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_key_ = 0;
};

void put_key(AppearanceBlock& block, std::size_t offset, const AppearanceKey& key) {
    // Comparing with the block size less one key needs no addition to the offset; 0x430 is the
    // last offset accepted.
    if (offset > kAppearanceBlockSize - kAppearanceKeySize)
        expand_error("a key past the 0x440-byte packing");
    std::memcpy(block.bytes.data() + offset, key.data(), key.size());
}

AppearanceKey skeleton_key(const char* name) {
    // The zeroed key supplies the bytes after the name. The two names have 9 and 11 characters, so
    // both fit in 16 bytes.
    AppearanceKey key{};
    std::memcpy(key.data(), name, std::strlen(name));
    return key;
}

}  // namespace

void make_compact_appearance(CompactAppearance& out, const AgentPartCache& cache,
                             const AppearanceBlock& block) {
    out.clear();
    const int sex = appearance_sex(block);
    // The sex selects one of the two morph lists further down, so it is checked before it serves
    // as an index.
    if (sex != 0 && sex != 1)
        raise_appearance_error(kMakeCompactRoutine,
                               "sex " + std::to_string(sex) + " indexes past D_005712f8");
    const int n = appearance_pair_count(block);
    // Every value starts as -1, so a key without a match needs no handling of its own. Pair n is
    // included: for n = 2 there are 5 + 2 * 3 = 11 values.
    std::vector<std::int16_t> values(5 + 2 * (static_cast<std::size_t>(n) + 1), kRawKey);
    values[0] = static_cast<std::int16_t>(n);

    const std::uint8_t* bytes = block.bytes.data();
    for (std::size_t i = 0; i < cache.bone_preset_keys.size(); ++i) {
        // The search stops at the first match, so the lowest index is sent when two presets share
        // a name.
        if (compare_bounded_names(bytes + kBonePresetOffset,
                                  kAppearanceBlockSize - kBonePresetOffset,
                                  cache.bone_preset_keys[i].data(), kAppearanceKeySize) == 0) {
            values[1] = index_value(i, cache.bone_preset_keys.size());
            break;
        }
    }
    const auto slot = static_cast<std::size_t>(sex);
    for (std::uint64_t i = 0; i < cache.shape_morph_counts[slot]; ++i) {
        // A count the list's bytes do not cover is a broken cache, not a miss.
        if (16 * i + 16 > cache.shape_morph_lists[slot].size())
            raise_appearance_error(kMakeCompactRoutine, "morph entry " + std::to_string(i) +
                                                            " past its list (D_005712f8)");
        if (compare_bounded_names(bytes + kShapeMorphOffset,
                                  kAppearanceBlockSize - kShapeMorphOffset,
                                  compact_appearance_morph_entry(cache, sex, i), 16) == 0) {
            values[2] = index_value(i, cache.shape_morph_counts[slot]);
            break;
        }
    }

    // Parts match without regard to the variant, so the expanded block gets the variant of the
    // listed key. Textures further down must match in all 16 bytes.
    const AppearanceKey& but_variant = appearance_key_mask(KEY_ALL_BUT_VARIANT);
    auto part_value = [&](const AppearanceKey& key) {
        const auto found = std::find_if(
            cache.part_keys.begin(), cache.part_keys.end(),
            [&](const AppearanceKey& k) { return keys_equal_under(k, key, but_variant); });
        if (found == cache.part_keys.end()) return kRawKey;
        return index_value(static_cast<std::size_t>(found - cache.part_keys.begin()),
                           cache.part_key_count);
    };
    values[3] = part_value(block_key(block, kHardMeshOffset));
    // The value is 1 for the male name and 0 for the female one; any other name stays -1 and
    // travels as a raw key.
    if (std::memcmp(bytes + kSkeletonNameOffset, kMaleSkeleton, 9) == 0)
        values[4] = 1;
    else if (std::memcmp(bytes + kSkeletonNameOffset, kFemaleSkeleton, 11) == 0)
        values[4] = 0;

    for (int k = 0; k <= n; ++k) {
        values[5 + 2 * static_cast<std::size_t>(k)] =
            part_value(block_key(block, pair_part_offset(k)));
        const AppearanceKey texture = block_key(block, pair_texture_offset(k));
        const auto found = std::find(cache.texture_keys.begin(), cache.texture_keys.end(), texture);
        if (found != cache.texture_keys.end())
            values[6 + 2 * static_cast<std::size_t>(k)] =
                index_value(static_cast<std::size_t>(found - cache.texture_keys.begin()),
                            cache.texture_key_count);
    }

    for (std::int16_t value : values) append_u16(out, static_cast<std::uint16_t>(value));
    for (std::size_t v = 1; v < values.size(); ++v) {
        // Value v belongs to the 16-byte row v - 1 of the block, so value 5, the part of pair 0,
        // is copied from byte 64. Value 0 is the count and has no key, hence the start at 1.
        if (values[v] != kRawKey) continue;
        const std::uint8_t* key = bytes + 16 * (v - 1);
        out.insert(out.end(), key, key + kAppearanceKeySize);
    }
}

void expand_compact_appearance(const AgentPartCache& cache, const std::uint8_t* data,
                               std::size_t size, AppearanceBlock& block) {
    CompactReader reader(data, size);
    int n = reader.value(0);
    // Peers rely on this: a count the pair table cannot hold reads as one pair.
    if (n < 1 || n > 31) n = 1;
    // The table has 5 + 2 * (n + 1) values of two bytes, so the raw keys start at byte 18 for n =
    // 1. The count must be brought into range first because this start depends on it.
    reader.start_keys(4 * static_cast<std::size_t>(n) + 14);

    const std::int16_t preset = reader.value(1);
    if (preset == kRawKey) {
        put_key(block, kBonePresetOffset, reader.next_key());
    } else {
        if (cache.bone_preset_keys.empty())
            expand_error("a bone preset index with no presets registered (D_00571304)");
        // Read as unsigned, -2 becomes 65534, so a negative index falls back to preset 0 like any
        // other index past the list.
        std::size_t index = static_cast<std::uint16_t>(preset);
        if (index >= cache.bone_preset_keys.size()) index = 0;
        const AppearanceKey& name = cache.bone_preset_keys[index];
        put_key(block, kBonePresetOffset,
                appearance_key_from_name(reinterpret_cast<const char*>(name.data()), name.size()));
    }

    const std::int16_t morph = reader.value(2);
    // A raw morph key is taken now to keep the key order. An index has to wait, because its list
    // depends on the sex, which is read from the block once the new keys are in place.
    if (morph == kRawKey) put_key(block, kShapeMorphOffset, reader.next_key());

    put_key(block, kHardMeshOffset,
            reader.key_for(reader.value(3), cache.part_keys, "the hard mesh"));

    const std::int16_t skeleton = reader.value(4);
    // Only 1 gives the male name; every other value except -1 gives the female one.
    if (skeleton == kRawKey)
        put_key(block, kSkeletonNameOffset, reader.next_key());
    else
        put_key(block, kSkeletonNameOffset,
                skeleton_key(skeleton == 1 ? kMaleSkeleton : kFemaleSkeleton));

    for (int k = 0; k <= n; ++k) {
        put_key(block, pair_part_offset(k),
                reader.key_for(reader.value(2 * k + 5), cache.part_keys, "a pair's mesh"));
        put_key(block, pair_texture_offset(k),
                reader.key_for(reader.value(2 * k + 6), cache.texture_keys, "a pair's texture"));
    }

    // Clearing pair n + 1 keeps an old pair of the block from following directly on the new ones.
    // For n = 30 that is pair 31, the last; n = 31 leaves no room for it and fails here with its
    // pairs already written.
    const std::size_t after = pair_part_offset(n + 1);
    if (after + 32 > kAppearanceBlockSize)
        expand_error("pair n + 1's zero quads past the 0x440-byte packing");
    std::fill_n(block.bytes.begin() + static_cast<std::ptrdiff_t>(after), 32, std::uint8_t{0});

    if (morph == kRawKey) return;
    const int sex = appearance_sex(block);
    if (sex != 0 && sex != 1)
        expand_error("sex " + std::to_string(sex) + " indexes past D_005712f0");
    const auto slot = static_cast<std::size_t>(sex);
    // An index at or past the count becomes 0: with 4 entries, 7 reads entry 0. The cap of 0x8000
    // lies above every 16-bit value and keeps the conversion to long exact. A value below -1
    // passes this comparison and is stopped by the next test.
    const long index =
        morph < static_cast<long>(std::min<std::uint64_t>(cache.shape_morph_counts[slot], 0x8000))
            ? morph
            : 0;
    if (index < 0) expand_error("morph index " + std::to_string(morph) + " reads before its list");
    const std::vector<std::uint8_t>& list = cache.shape_morph_lists[slot];
    // This also catches an empty list, where index 0 was chosen although there is no entry 0.
    if (16 * static_cast<std::size_t>(index) + 16 > list.size())
        expand_error("morph entry " + std::to_string(morph) + " past its list (D_005712f8)");
    // The entry's name up to its NUL, the rest of the row zero.
    AppearanceKey name{};
    const std::uint8_t* entry = list.data() + 16 * static_cast<std::size_t>(index);
    for (std::size_t i = 0; i < name.size() && entry[i] != 0; ++i) name[i] = entry[i];
    put_key(block, kShapeMorphOffset, name);
}

}  // namespace tovik
