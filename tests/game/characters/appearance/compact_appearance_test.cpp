/*
 * Checks that a look survives the trip through its compact form, and that damaged or unusual forms
 * end as expected. The form opens with a table of 16-bit values: the pair count, then one value
 * for each 16-byte row up to the terminator pair. A value of -1 means that the row follows behind
 * the table as a raw key. A second encoder gives the expected bytes for looks drawn at random,
 * while a small fixed look pins down single cases. The maker, this encoder and the expected
 * expansion share the same row offsets, so a change of layout has to touch all three.
 */
#include "compact_appearance.h"
#include "binary_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "appearance_fixtures.h"
#include "appearance_keys.h"
#include "error_text.h"

namespace tovik {
namespace {

using test::error_of;
using test::key_bytes;

// Copies all 16 bytes, so the zeros behind a short name overwrite what the row held before. The
// caller keeps the offset at 1072 or less, or the copy would leave the 1088-byte block.
void put_block_key(AppearanceBlock& block, std::size_t offset, const AppearanceKey& key) {
    std::memcpy(block.bytes.data() + offset, key.data(), key.size());
}

// ---- An encoder written from the compact form's table alone -------------

// The NUL-terminated text at `offset` (the block's end bounds it).
std::string text_at(const std::uint8_t* bytes, std::size_t size) {
    // The length is tested before the byte is read, so text without a NUL ends at the given size.
    // A name that fills its row runs on into the next one.
    std::size_t length = 0;
    while (length < size && bytes[length] != 0) ++length;
    return std::string(reinterpret_cast<const char*>(bytes), length);
}

// Byte 14 is the variant digit and the one byte left out: 1HAIR_LNG_BLON3 and 1HAIR_LNG_BLON7
// count as the same part.
bool same_but_variant(const AppearanceKey& a, const AppearanceKey& b) {
    return std::memcmp(a.data(), b.data(), 14) == 0 && a[15] == b[15];
}

// A key found at or past the count is treated as not found. With a count of 5, index 4 stays and
// index 5 becomes -1.
int limited(int index, std::uint64_t limit) {
    return index >= 0 && static_cast<std::uint64_t>(index) < limit ? index : -1;
}

// Builds the table first and appends the raw keys afterwards, in table order. For n pairs there
// are 5 + 2 * (n + 1) values, which is 14 + 4n bytes. The sex must be 0 or 1, because it indexes
// the morph lists.
std::vector<std::uint8_t> reference_compact(const AgentPartCache& cache,
                                            const AppearanceBlock& block, int pairs, int sex) {
    const std::uint8_t* b = block.bytes.data();
    std::vector<int> values = {pairs};
    int preset = -1;
    // Presets are compared as text up to the NUL, not as whole rows, and the first match wins.
    for (std::size_t i = 0; i < cache.bone_preset_keys.size() && preset < 0; ++i)
        if (text_at(cache.bone_preset_keys[i].data(), 16) == text_at(b, 1088))
            preset = static_cast<int>(i);
    values.push_back(preset);
    int morph = -1;
    // Each sex has its own morph list, one long run of bytes with 16 per entry, so entry i begins
    // at 16 * i.
    const auto& list = cache.shape_morph_lists[static_cast<std::size_t>(sex)];
    for (std::size_t i = 0;
         i < cache.shape_morph_counts[static_cast<std::size_t>(sex)] && morph < 0; ++i)
        if (text_at(list.data() + 16 * i, 16) == text_at(b + 16, 1072)) morph = static_cast<int>(i);
    values.push_back(morph);
    // Parts match without regard to the variant digit, which is why a part sent by index comes
    // back with the digit of the list entry. The first match decides: if it lies past the count,
    // no later entry is tried.
    auto part_index = [&](std::size_t offset) {
        const AppearanceKey key = key_bytes({reinterpret_cast<const char*>(b + offset), 16});
        for (std::size_t i = 0; i < cache.part_keys.size(); ++i)
            if (same_but_variant(cache.part_keys[i], key))
                return limited(static_cast<int>(i), cache.part_key_count);
        return -1;
    };
    values.push_back(part_index(32));
    const std::string skeleton(reinterpret_cast<const char*>(b + 48), 16);
    // The test is for a prefix at position 0, so bytes behind the name do not matter. FEMALE.SKEL
    // cannot pass as male although it contains MALE.SKEL.
    values.push_back(skeleton.rfind("MALE.SKEL", 0) == 0     ? 1
                     : skeleton.rfind("FEMALE.SKEL", 0) == 0 ? 0
                                                             : -1);
    // The loop runs to k == pairs and so includes the terminator pair, whose keys are in the table
    // like those of the others.
    for (int k = 0; k <= pairs; ++k) {
        values.push_back(part_index(64 + 32 * static_cast<std::size_t>(k)));
        int texture = -1;
        for (std::size_t i = 0; i < cache.texture_keys.size(); ++i) {
            // Textures are compared over all 16 bytes, variant digit included, unlike parts.
            if (std::memcmp(cache.texture_keys[i].data(), b + 80 + 32 * k, 16) == 0) {
                texture = limited(static_cast<int>(i), cache.texture_key_count);
                break;
            }
        }
        values.push_back(texture);
    }
    std::vector<std::uint8_t> out;
    for (int v : values) append_u16(out, static_cast<std::uint16_t>(v));
    // Value v stands for the row at 16 * (v - 1): value 3 for the hard mesh at 32, value 5 for the
    // first part at 64. The count, value 0, has no row, so the loop starts at 1.
    for (std::size_t v = 1; v < values.size(); ++v)
        if (values[v] == -1) out.insert(out.end(), b + 16 * (v - 1), b + 16 * v);
    return out;
}

// ---- Random caches and blocks ---------------------------------------------

class LookMaker {
public:
    // A fixed seed repeats the engine's numbers on each run. The standard leaves the algorithm of
    // uniform_int_distribution open, so tests may not rely on particular drawn keys across
    // standard libraries.
    explicit LookMaker(std::uint32_t seed) : random_(seed) {}

    // Gives 0 to n - 1. It needs n of at least 1, since the upper bound may not lie below the
    // lower one.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // Builds 15 characters: marker, four for the category, slot, three for the form, tone, four
    // for the look, variant digit. One byte of the 16 is left, and the variant lands on byte 14,
    // where the comparisons expect it.
    AppearanceKey random_key(char marker) {
        static const char* const categories[] = {"HAIR", "HAT-", "GLAS", "SHIR",
                                                 "VEST", "LEGS", "BOOT", "TATT"};
        std::string text(1, marker);
        text += categories[below(8)];
        text += static_cast<char>("_123"[below(4)]);
        for (int i = 0; i < 3; ++i) text += static_cast<char>('A' + below(26));
        text += static_cast<char>("_0123456789"[below(11)]);
        for (int i = 0; i < 4; ++i) text += static_cast<char>('A' + below(26));
        text += static_cast<char>('0' + below(10));
        return key_bytes(text);
    }

    AppearanceKey random_name() {
        std::string name;
        // 1 to 15 letters, never 16, so a NUL still fits in the row. The names have no '.', so the
        // cut that expansion makes at a dot does not affect the round trip.
        const int length = 1 + below(15);
        for (int i = 0; i < length; ++i) name += static_cast<char>('A' + below(26));
        return key_bytes(name);
    }

    AgentPartCache cache() {
        AgentPartCache cache;
        // 4 to 43 keys, so that the counts below, up to two smaller, stay at 2 or more.
        for (int i = 0, n = 4 + below(40); i < n; ++i)
            cache.part_keys.push_back(random_key("_12"[below(3)]));
        for (int i = 0, n = 4 + below(40); i < n; ++i)
            cache.texture_keys.push_back(random_key("_12"[below(3)]));
        // Keys past the counts have no index.
        cache.part_key_count = cache.part_keys.size() - static_cast<std::size_t>(below(3));
        cache.texture_key_count = cache.texture_keys.size() - static_cast<std::size_t>(below(3));
        for (int i = 0, n = 1 + below(6); i < n; ++i)
            cache.bone_preset_keys.push_back(random_name());
        for (std::size_t sex = 0; sex < 2; ++sex) {
            const int count = below(6);
            for (int i = 0; i < count; ++i) {
                const AppearanceKey name = random_name();
                cache.shape_morph_lists[sex].insert(cache.shape_morph_lists[sex].end(),
                                                    name.begin(), name.end());
            }
            // One zero row follows the counted entries. With a count of 0 the list then still has
            // an entry 0, which is what expansion takes when an index is not below the count.
            cache.shape_morph_lists[sex].resize(cache.shape_morph_lists[sex].size() + 16, 0);
            cache.shape_morph_counts[sex] = static_cast<std::uint64_t>(count);
        }
        return cache;
    }

    // A part key from the list (with another variant byte) or a raw one.
    AppearanceKey part(const AgentPartCache& cache, char marker) {
        // Marker 0 means any marker. Otherwise the result begins with the marker asked for,
        // whether it comes from the list or is made up, since the sex of the look hangs on it for
        // pair 0.
        std::vector<AppearanceKey> fitting;
        for (const AppearanceKey& key : cache.part_keys)
            if (marker == 0 || key[0] == static_cast<std::uint8_t>(marker)) fitting.push_back(key);
        if (fitting.empty() || below(4) == 0) return random_key(marker == 0 ? '_' : marker);
        AppearanceKey key =
            fitting[static_cast<std::size_t>(below(static_cast<int>(fitting.size())))];
        // The new digit makes the key differ from its list entry in a byte that matching ignores,
        // so the test covers the loss of the original variant.
        key[14] = static_cast<std::uint8_t>('0' + below(10));
        return key;
    }

    AppearanceKey texture(const AgentPartCache& cache) {
        // About one texture in four is made up. The others may come from behind the count, and
        // these must go raw although the list holds them.
        if (below(4) == 0) return random_key('_');
        return cache.texture_keys[static_cast<std::size_t>(
            below(static_cast<int>(cache.texture_keys.size())))];
    }

    struct Look {
        AppearanceBlock block;
        int pairs;
        int sex;
    };

    Look look(const AgentPartCache& cache) {
        Look look;
        // The whole block is filled with noise first and the rows are written over it. Rows behind
        // pair n + 1 keep the noise, so bytes that coding should ignore are not conveniently zero.
        for (auto& b : look.block.bytes) b = static_cast<std::uint8_t>(below(256));
        // At most 30 pairs: pair n + 1 is written too, and for n = 30 it takes bytes 1056 to 1087,
        // the last of the block.
        look.pairs = 1 + below(30);
        look.sex = below(2);
        const auto& presets = cache.bone_preset_keys;
        put_block_key(
            look.block, 0,
            below(3) ? presets[static_cast<std::size_t>(below(static_cast<int>(presets.size())))]
                     : random_name());
        const auto& morphs = cache.shape_morph_lists[static_cast<std::size_t>(look.sex)];
        // The count bounds the choice, not the length of the list, which has the extra zero row.
        const int morph_count =
            static_cast<int>(cache.shape_morph_counts[static_cast<std::size_t>(look.sex)]);
        if (morph_count > 0 && below(3)) {
            put_block_key(
                look.block, 16,
                key_bytes(
                    {reinterpret_cast<const char*>(morphs.data()) + 16 * below(morph_count), 16}));
        } else {
            put_block_key(look.block, 16, random_name());
        }
        put_block_key(look.block, 32, part(cache, 0));
        static const char* const skeletons[] = {"MALE.SKEL", "FEMALE.SKEL"};
        put_block_key(look.block, 48, below(4) ? key_bytes(skeletons[below(2)]) : random_key('_'));
        for (int k = 0; k < look.pairs; ++k) {
            // Pair 0's marker decides the sex.
            const char marker = k == 0 ? (look.sex == 1 ? '1' : '2') : 0;
            put_block_key(look.block, 64 + 32 * static_cast<std::size_t>(k), part(cache, marker));
            put_block_key(look.block, 80 + 32 * static_cast<std::size_t>(k), texture(cache));
        }
        // The terminator pair: zero low bytes (sometimes more behind them), and
        // a texture that is usually empty.
        AppearanceKey end{};
        if (below(4) == 0) end[12] = 'Q';
        put_block_key(look.block, 64 + 32 * static_cast<std::size_t>(look.pairs), end);
        put_block_key(look.block, 80 + 32 * static_cast<std::size_t>(look.pairs),
                      below(3) ? AppearanceKey{} : texture(cache));
        // Clears pair n + 1, since expansion writes zeros there; noise left in it would make the
        // round trip differ.
        std::memset(look.block.bytes.data() + 64 + 32 * (look.pairs + 1), 0, 32);
        return look;
    }

private:
    std::mt19937 random_;
};

// The block an expansion must give: the look, but each part that went by
// index carries its list entry's variant byte.
AppearanceBlock expected_expansion(const AgentPartCache& cache,
                                   const std::vector<std::uint8_t>& compact,
                                   const AppearanceBlock& look, int pairs) {
    AppearanceBlock expected = look;
    // Joins two bytes, low byte first, and reads them as signed, so that FF FF is -1.
    auto value = [&](int v) {
        return static_cast<std::int16_t>(compact[2 * v] | (compact[2 * v + 1] << 8));
    };
    // A raw key came over whole and keeps its own digit, so just parts with an index of 0 or more
    // are changed. For pair 0 this is value 5 and byte 64 + 14 = 78.
    auto variant = [&](int v, std::size_t offset) {
        if (value(v) >= 0)
            expected.bytes[offset + 14] = cache.part_keys[static_cast<std::size_t>(value(v))][14];
    };
    variant(3, 32);
    for (int k = 0; k <= pairs; ++k) variant(5 + 2 * k, 64 + 32 * static_cast<std::size_t>(k));
    return expected;
}

TEST(CompactAppearance, RandomLooksRoundTrip) {
    LookMaker maker(20261217);
    for (int c = 0; c < 8; ++c) {
        const AgentPartCache cache = maker.cache();
        for (int i = 0; i < 60; ++i) {
            const LookMaker::Look look = maker.look(cache);
            // These two checks test the maker: if its block were read with another pair count or
            // sex, the reference below would be built on wrong inputs.
            ASSERT_EQ(appearance_pair_count(look.block), look.pairs);
            ASSERT_EQ(appearance_sex(look.block), look.sex);
            CompactAppearance compact;
            make_compact_appearance(compact, cache, look.block);
            const std::vector<std::uint8_t> reference =
                reference_compact(cache, look.block, look.pairs, look.sex);
            ASSERT_EQ(compact, reference) << "cache " << c << " look " << i;
            // What remains behind the table must be whole 16-byte keys.
            const std::size_t table = 14 + 4 * static_cast<std::size_t>(look.pairs);
            ASSERT_EQ((compact.size() - table) % 16, 0u);

            // Expanded over other content: the rewritten rows come back, the
            // bytes behind pair n + 1 keep what the target held.
            AppearanceBlock target = look.block;
            // The header, pairs 0 to n and the zero pair n + 1. For n = 1 that is 64 + 32 * 3 =
            // 160 bytes, for n = 30 the whole block of 1088.
            const std::size_t rewritten = 64 + 32 * (static_cast<std::size_t>(look.pairs) + 2);
            for (std::size_t b = 0; b < rewritten; ++b)
                target.bytes[b] = static_cast<std::uint8_t>(0xA5 ^ b);
            expand_compact_appearance(cache, compact.data(), compact.size(), target);
            ASSERT_EQ(target, expected_expansion(cache, compact, look.block, look.pairs))
                << "cache " << c << " look " << i;
        }
    }
}

// A small cache and a male look of two pairs whose keys are all known.
struct KnownLook {
    AgentPartCache cache;
    AppearanceBlock block;

    KnownLook() {
        // The hair has digit 3 in the list and 7 in the block, which shows both that it is matched
        // and which digit comes back.
        cache.part_keys = {key_bytes("1HARD_BOD_DEFA0"), key_bytes("1HAIR_LNG_BLON3"),
                           key_bytes("_SHIR_TEE_NONE0")};
        cache.texture_keys = {key_bytes("_HAIR_ALL_BLON0"), key_bytes("_SHIR_ALL_RED_0")};
        cache.part_key_count = 3;
        cache.texture_key_count = 2;
        cache.bone_preset_keys = {key_bytes("BONE_MAN")};
        // Index 1 is the male list. It holds SHAPE_A, SHAPE_B and, after the resize to 48 bytes, a
        // zero row that the count of 2 leaves out.
        cache.shape_morph_lists[1] = {'S', 'H', 'A', 'P', 'E', '_', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      'S', 'H', 'A', 'P', 'E', '_', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0};
        cache.shape_morph_lists[1].resize(48, 0);
        cache.shape_morph_counts[1] = 2;
        put_block_key(block, 0, key_bytes("BONE_MAN"));
        put_block_key(block, 16, key_bytes("SHAPE_B"));
        put_block_key(block, 32, key_bytes("1HARD_BOD_DEFA0"));
        put_block_key(block, 48, key_bytes("MALE.SKEL"));
        put_block_key(block, 64, key_bytes("1HAIR_LNG_BLON7"));
        put_block_key(block, 80, key_bytes("_HAIR_ALL_BLON0"));
        put_block_key(block, 96, key_bytes("_SHIR_TEE_NONE0"));
        put_block_key(block, 112, key_bytes("_SHIR_ALL_RED_0"));
    }

    // Encodes the cache and block as they are now, so a test can change either of them and call it
    // again.
    CompactAppearance compact() const {
        CompactAppearance out;
        make_compact_appearance(out, cache, block);
        return out;
    }
};

// The cast to 16 bits turns -1 into FF FF, so tests can write tables with plain negative numbers.
std::vector<std::uint8_t> compact_words(const std::vector<int>& values) {
    std::vector<std::uint8_t> out;
    for (int v : values) append_u16(out, static_cast<std::uint16_t>(v));
    return out;
}

TEST(CompactAppearance, KnownKeysGoByIndex) {
    KnownLook known;
    // The terminator's two zero keys go raw.
    std::vector<std::uint8_t> expected = compact_words({2, 0, 1, 0, 1, 1, 0, 2, 1, -1, -1});
    expected.resize(expected.size() + 32, 0);
    EXPECT_EQ(known.compact(), expected);

    // With a zero key in the texture list the terminator is fully indexed:
    // 14 + 4n bytes.
    known.cache.texture_keys.push_back(AppearanceKey{});
    // The counts have to grow with the lists, or the new entries would lie past them and the zero
    // keys would still go raw.
    known.cache.texture_key_count = 3;
    known.cache.part_keys.push_back(AppearanceKey{});
    known.cache.part_key_count = 4;
    EXPECT_EQ(known.compact(), compact_words({2, 0, 1, 0, 1, 1, 0, 2, 1, 3, 2}));

    // A preset name from the list is cut at its first '.'; one that is not in
    // the list goes raw and comes back byte for byte.
    known.cache.bone_preset_keys = {key_bytes("BONE.MAN")};
    put_block_key(known.block, 0, key_bytes("BONE.MAN"));
    AppearanceBlock out;
    CompactAppearance compact = known.compact();
    expand_compact_appearance(known.cache, compact.data(), compact.size(), out);
    EXPECT_EQ(block_key(out, 0), key_bytes("BONE"));
    EXPECT_EQ(block_key(out, 64), key_bytes("1HAIR_LNG_BLON3"));  // the list's variant
    put_block_key(known.block, 0, key_bytes("BONE.WOMAN"));
    compact = known.compact();
    // 22 bytes of table with the terminator indexed, and one raw key for the preset name.
    ASSERT_EQ(compact.size(), 22u + 16u);
    expand_compact_appearance(known.cache, compact.data(), compact.size(), out);
    EXPECT_EQ(block_key(out, 0), key_bytes("BONE.WOMAN"));
}

TEST(CompactAppearance, MakingRefusals) {
    KnownLook known;
    AppearanceBlock body = known.block;
    // Neither marker 1 nor 2 leads the first part, so the sex is 2, and there are morph lists for
    // just 0 and 1.
    put_block_key(body, 64, key_bytes("_BODY_STD_NONE0"));
    AppearanceBlock full = known.block;
    // 32 parts reach exactly to 64 + 32 * 32 = 1088, which leaves no room for a pair that ends
    // them.
    for (std::size_t k = 0; k < 32; ++k)
        put_block_key(full, 64 + 32 * k, key_bytes("1SHIR_TEE_NONE0"));
    KnownLook unterminated;
    std::fill(unterminated.cache.shape_morph_lists[1].begin(),
              unterminated.cache.shape_morph_lists[1].begin() + 16, 'Z');
    put_block_key(unterminated.block, 16, key_bytes("ZZZZZZZZZZZZZZZ"));
    // The key above has 15 letters and a NUL in byte 31. Overwriting that NUL gives both the list
    // entry and the row sixteen equal letters, so neither a difference nor an end is found within
    // 16 bytes.
    unterminated.block.bytes[31] = 'Z';  // the row runs on into the hard mesh name

    KnownLook overcounted;
    // The name must match none of the three entries, or the search would stop before it asks for
    // entry 3.
    overcounted.cache.shape_morph_counts[1] = 4;  // the list holds three entries
    put_block_key(overcounted.block, 16, key_bytes("SHAPE_Z"));

    struct Case {
        const AgentPartCache* cache;
        const AppearanceBlock* block;
        std::string message;
    };
    const Case cases[] = {
        {&known.cache, &body, "004073c0: sex 2 indexes past D_005712f8"},
        {&known.cache, &full, "00406dc0: no terminator pair inside the block"},
        {&unterminated.cache, &unterminated.block,
         "004073c0: an unterminated name runs off its block"},
        {&overcounted.cache, &overcounted.block,
         "004073c0: morph entry 3 past its list (D_005712f8)"},
    };
    for (const Case& c : cases) {
        CompactAppearance out;
        EXPECT_EQ(error_of([&] { make_compact_appearance(out, *c.cache, *c.block); }), c.message);
    }
}

TEST(CompactAppearance, IndexesPastSixteenBitsGoRaw) {
    KnownLook known;
    LookMaker maker(7);
    // 39000 is above 32767, the largest signed 16-bit value, and would be read back as 39000 -
    // 65536 = -26536.
    while (known.cache.part_keys.size() < 40000)
        known.cache.part_keys.push_back(maker.random_key('_'));
    put_block_key(known.block, 96, known.cache.part_keys[39000]);
    // The count is raised to the full list, so the size of the index is the reason for the raw key
    // and not the count.
    known.cache.part_key_count = known.cache.part_keys.size();
    const CompactAppearance compact = known.compact();
    // Bytes 14 and 15 are value 7, the part of pair 1, whose row is at 96.
    EXPECT_EQ(compact[14], 0xFF);
    EXPECT_EQ(compact[15], 0xFF);
    AppearanceBlock out;
    expand_compact_appearance(known.cache, compact.data(), compact.size(), out);
    EXPECT_EQ(block_key(out, 96), known.cache.part_keys[39000]);
}

// The message an expansion of the first `length` bytes of a valid form must
// give: the table is read value by value, each -1 taking its raw key at once.
std::string truncation_message(const std::vector<std::uint8_t>& compact, std::size_t length) {
    // An odd byte at the end does not make a value: lengths 18 and 19 both leave nine, and value 9
    // is the first one missing.
    const std::size_t read_values = length / 2;  // values 0 .. read_values - 1 are whole
    // Starts at 1 because the pair count never asks for a raw key. It is meant for lengths inside
    // the table: the raw keys lie behind it, so the first -1 read fails at once.
    for (std::size_t v = 1; v < read_values && 2 * v + 1 < compact.size(); ++v) {
        if (compact[2 * v] == 0xFF && compact[2 * v + 1] == 0xFF)
            return "00406ec0: a key block past the compact appearance";
    }
    return "00406ec0: short " + std::to_string(read_values) + " past the compact appearance";
}

TEST(CompactAppearance, EveryTruncationFails) {
    LookMaker maker(99);
    const AgentPartCache cache = maker.cache();
    for (int i = 0; i < 12; ++i) {
        const LookMaker::Look look = maker.look(cache);
        CompactAppearance compact;
        make_compact_appearance(compact, cache, look.block);
        const std::size_t table = 14 + 4 * static_cast<std::size_t>(look.pairs);
        for (std::size_t length = 0; length < compact.size(); ++length) {
            AppearanceBlock out;
            // From the end of the table on, the values are all there and some raw key is cut
            // short, so there is one message for each such length.
            const std::string expected = length >= table
                                             ? "00406ec0: a key block past the compact appearance"
                                             : truncation_message(compact, length);
            ASSERT_EQ(
                error_of([&] { expand_compact_appearance(cache, compact.data(), length, out); }),
                expected)
                << "look " << i << " length " << length;
        }
    }

    // A failure leaves what was written before it.
    KnownLook known;
    const CompactAppearance compact = known.compact();
    AppearanceBlock out;
    out.bytes.fill(0x33);
    // 18 bytes hold values 0 to 8, which run to the texture of pair 1. Value 9, the terminator's
    // part, is missing, so the row at 96 is written and the one at 128 is not.
    EXPECT_EQ(error_of([&] { expand_compact_appearance(known.cache, compact.data(), 18, out); }),
              "00406ec0: short 9 past the compact appearance");
    EXPECT_EQ(block_key(out, 96), key_bytes("_SHIR_TEE_NONE0"));
    EXPECT_EQ(out.bytes[128], 0x33);
}

TEST(CompactAppearance, ExpansionChecksIndexes) {
    KnownLook known;
    // The first raw key has marker 2, so a table with -1 for the first part yields a female look.
    // Further raw keys are zero.
    auto form = [](std::vector<int> values, int raw_keys = 0) {
        std::vector<std::uint8_t> bytes = compact_words(values);
        for (int r = 0; r < raw_keys; ++r) {
            const AppearanceKey key = r == 0 ? key_bytes("2SHIR_TEE_NONE0") : AppearanceKey{};
            bytes.insert(bytes.end(), key.begin(), key.end());
        }
        return bytes;
    };
    KnownLook no_presets;
    no_presets.cache.bone_preset_keys.clear();
    KnownLook empty_lists;
    // The count stays at 2, so index 1 passes as counted and the failure comes from the length of
    // the list.
    empty_lists.cache.shape_morph_lists[1].clear();

    struct Case {
        const AgentPartCache* cache;
        std::vector<std::uint8_t> compact;
        std::string message;
    };
    // A one-pair table has nine values: count, preset, morph, hard mesh, skeleton, then mesh and
    // texture for pair 0 and for the terminator. Just -1 asks for a raw key; -2, -3 and -5 are
    // taken as indexes and refused.
    const std::vector<Case> cases = {
        {&known.cache, form({1, 0, 0, 3, 1, 1, 0, 0, 0}),
         "the hard mesh index 3 reads past its 3 keys"},
        {&known.cache, form({1, 0, 0, -2, 1, 1, 0, 0, 0}),
         "the hard mesh index -2 reads past its 3 keys"},
        {&known.cache, form({1, 0, 0, 0, 1, 500, 0, 0, 0}),
         "a pair's mesh index 500 reads past its 3 keys"},
        {&known.cache, form({1, 0, 0, 0, 1, 1, -5, 0, 0}),
         "a pair's texture index -5 reads past its 2 keys"},
        {&known.cache, form({1, 0, 0, 0, 1, 1, 0, 1, 2}),
         "a pair's texture index 2 reads past its 2 keys"},
        {&no_presets.cache, form({1, 0, 0, 0, 1, 1, 0, 0, 0}),
         "a bone preset index with no presets registered (D_00571304)"},
        {&known.cache, form({1, 0, -3, 0, 1, 1, 0, 0, 0}), "morph index -3 reads before its list"},
        {&empty_lists.cache, form({1, 0, 1, 0, 1, 1, 0, 0, 0}),
         "morph entry 1 past its list (D_005712f8)"},
        // A female first pair: the female list is empty.
        {&known.cache, form({1, 0, 0, 0, 1, -1, 0, 0, 0}, 1),
         "morph entry 0 past its list (D_005712f8)"},
        // The raw key a -1 asks for is missing.
        {&known.cache, form({1, 0, 0, 0, 1, -1, 0, 0, 0}, 0),
         "a key block past the compact appearance"},
        {&known.cache, form({31, 0, 0, 0, 1, 1, 0}), "short 7 past the compact appearance"},
    };
    for (const Case& c : cases) {
        AppearanceBlock out;
        EXPECT_EQ(error_of([&] {
                      expand_compact_appearance(*c.cache, c.compact.data(), c.compact.size(), out);
                  }),
                  "00406ec0: " + c.message);
    }

    // A preset index past the list (read unsigned) and a morph index at or past
    // the count both take the first entry.
    for (const int preset : {7, -2}) {
        std::vector<std::uint8_t> far = form({1, preset, 9, 0, 1, 1, 0, 0, 0});
        AppearanceBlock block;
        expand_compact_appearance(known.cache, far.data(), far.size(), block);
        EXPECT_EQ(block_key(block, 0), key_bytes("BONE_MAN")) << preset;
        EXPECT_EQ(block_key(block, 16), key_bytes("SHAPE_A")) << preset;
    }

    // Undetermined sex after the pairs are rebuilt.
    std::vector<std::uint8_t> body = compact_words({1, 0, 0, 0, 1, -1, 0, 0, 0});
    const AppearanceKey body_key = key_bytes("_BODY_STD_NONE0");
    body.insert(body.end(), body_key.begin(), body_key.end());
    AppearanceBlock out;
    EXPECT_EQ(
        error_of([&] { expand_compact_appearance(known.cache, body.data(), body.size(), out); }),
        "00406ec0: sex 2 indexes past D_005712f0");
}

TEST(CompactAppearance, PairCountsThePeerRelyOn) {
    KnownLook known;
    // Everything behind the count: preset 0, morph 1, hard mesh 0, male skeleton, pair 0 as 1, 0
    // and the terminator row as 2, 1.
    const std::vector<int> one_pair_tail = {0, 1, 0, 1, 1, 0, 2, 1};
    struct Case {
        int count;
        int pairs;  // -1: refused
    };
    for (const Case c :
         {Case{0, 1}, Case{40, 1}, Case{-7, 1}, Case{1, 1}, Case{31, -1}, Case{30, 30}}) {
        std::vector<int> values = {c.count};
        values.insert(values.end(), one_pair_tail.begin(), one_pair_tail.end());
        const int pairs = c.pairs < 0 ? 31 : c.pairs;
        // Adds a row for each pair from 2 up to and including the terminator, since the tail
        // already holds rows 0 and 1.
        for (int k = 2; k <= pairs; ++k) values.insert(values.end(), {1, 0});
        std::vector<std::uint8_t> compact = compact_words(values);
        AppearanceBlock out;
        out.bytes.fill(0x77);
        if (c.pairs < 0) {
            EXPECT_EQ(error_of([&] {
                          expand_compact_appearance(known.cache, compact.data(), compact.size(),
                                                    out);
                      }),
                      "00406ec0: pair n + 1's zero quads past the 0x440-byte packing");
            // Pair 31 has its texture at 64 + 32 * 31 + 16 = 1072, the last row of the block; pair
            // 32 would begin at 1088.
            EXPECT_EQ(block_key(out, 1072), key_bytes("_HAIR_ALL_BLON0"));  // pair 31 was written
            continue;
        }
        expand_compact_appearance(known.cache, compact.data(), compact.size(), out);
        // The start of pair n + 1: 128 for one pair, 1056 for thirty.
        const std::size_t end = 64 + 32 * static_cast<std::size_t>(c.pairs + 1);
        EXPECT_EQ(block_key(out, end), AppearanceKey{}) << c.count;
        EXPECT_EQ(block_key(out, end + 16), AppearanceKey{}) << c.count;
        // For thirty pairs the zero pair ends the block and there is no byte behind it to look at.
        if (end + 32 < 1088) {
            EXPECT_EQ(out.bytes[end + 32], 0x77) << c.count;
        }
        EXPECT_EQ(block_key(out, 48), key_bytes("MALE.SKEL"));
        EXPECT_EQ(block_key(out, 16), key_bytes("SHAPE_B"));
        // A skeleton value other than 1 names the female skeleton.
        compact[8] = 5;
        expand_compact_appearance(known.cache, compact.data(), compact.size(), out);
        EXPECT_EQ(block_key(out, 48), key_bytes("FEMALE.SKEL"));
    }
}

}  // namespace
}  // namespace tovik
