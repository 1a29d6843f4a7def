/*
 * Checks the SBlk sound bank reader against banks assembled byte by byte in memory. sample_bank
 * describes a small bank, build lays it out as a file and notes where each table landed, and the
 * tests read that file back or overwrite single fields at the noted offsets and expect a given
 * message. Offsets in Built count from the start of the file, while those stored inside the head
 * count from the head, which begins 24 bytes later. The expected numbers depend on the exact order
 * of sounds, grains and tones in sample_bank, so a change there moves results in three tests.
 */
#include "binary_writer.h"
#include "sound_bank.h"

#include <gtest/gtest.h>

#include "sound_test_errors.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::audio {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Tone {
    std::int8_t note;
    std::int8_t fine;
    std::uint32_t sample;
};
struct Sound {
    // Written as it stands, as a byte offset into the grain table: 8 means grain 1, because a
    // grain takes 8 bytes.
    std::uint32_t first_grain_word;
    std::int8_t grains;
};
struct Grain {
    std::uint8_t type;
    // build multiplies a type 1 index by 20, the size of a tone, so the file holds a byte offset;
    // values of other types go in unchanged.
    std::uint32_t value;  // tone index for type 1
};
struct Name {
    std::string text;
    std::int16_t sound;
};

// Head layout: sound table at 64, grain table after it, tones after that,
// then the name table; the body follows the head.
struct BankDesc {
    std::vector<Sound> sounds;
    std::vector<Grain> grains;
    std::vector<Tone> tones;
    std::vector<Name> names;
    bool name_table = true;
    Bytes body;
};

struct Built {
    Bytes file;
    std::size_t head = 24, sounds = 0, grains = 0, tones = 0, names = 0, body = 0;
};

int bucket_of(const std::string& n) {
    // Characters count as signed bytes and positions past the end count as 0. The sum can
    // therefore be negative for bytes above 127, and abs keeps the bucket within 0 to 31.
    // "SHOT_DUP" gives 83 + 95 = 178, bucket 18; "SHOT" gives 83, bucket 19.
    auto at = [&](std::size_t i) { return i < n.size() ? static_cast<std::int8_t>(n[i]) : 0; };
    return std::abs(at(0) + at(4) + at(8) + at(12)) % 32;
}

Built build(const BankDesc& desc) {
    Built b;
    const std::size_t sounds = 64, grains = sounds + 12 * desc.sounds.size(),
                      tones = grains + 8 * desc.grains.size(),
                      names = tones + 20 * desc.tones.size();
    // Names grouped by bucket, each bucket ended by a zero entry.
    std::vector<std::vector<Name>> buckets(32);
    for (const Name& n : desc.names) buckets[bucket_of(n.text)].push_back(n);
    // A bucket without names keeps -1 as its first entry; the others hold an index into the flat
    // entry list, not a byte offset.
    std::vector<std::int16_t> first(32, -1);
    std::vector<Name> list;
    for (int k = 0; k < 32; ++k) {
        if (buckets[k].empty()) continue;
        first[k] = static_cast<std::int16_t>(list.size());
        for (const Name& n : buckets[k]) list.push_back(n);
        // The closing zero entry takes a place in the list too, so the next bucket starts after
        // it. The four names of sample_bank fill eight entries, with buckets 18, 19, 20 and 28
        // starting at 0, 2, 4 and 6.
        list.push_back(Name{"", 0});
    }
    // The 88 bytes are the name table's own header: 24 bytes, then 32 bucket starts of 2 bytes
    // each.
    const std::size_t head_size = names + 88 + 20 * list.size();
    Bytes head(head_size, 0);
    std::memcpy(head.data(), "SBlk", 4);
    if (desc.name_table) head[9] = 1;
    put_u16_at(head, 22, static_cast<std::int32_t>(desc.sounds.size()));
    put_u16_at(head, 24, static_cast<std::int32_t>(desc.grains.size()));
    put_u32_at(head, 28, sounds);
    put_u32_at(head, 32, grains);
    put_u32_at(head, 52, tones);
    put_u32_at(head, 56, names);
    for (std::size_t i = 0; i < desc.sounds.size(); ++i) {
        head[sounds + 12 * i + 4] = static_cast<std::uint8_t>(desc.sounds[i].grains);
        put_u32_at(head, sounds + 12 * i + 8, desc.sounds[i].first_grain_word);
    }
    for (std::size_t g = 0; g < desc.grains.size(); ++g) {
        const std::uint32_t v =
            desc.grains[g].type == 1 ? desc.grains[g].value * 20 : desc.grains[g].value;
        put_u32_at(head, grains + 8 * g, v);
        // Must follow the 32-bit write, which covers this byte as well. The type ends up in the
        // top byte and the value keeps the low 24 bits.
        head[grains + 8 * g + 3] = desc.grains[g].type;
    }
    for (std::size_t t = 0; t < desc.tones.size(); ++t) {
        head[tones + 20 * t + 2] = static_cast<std::uint8_t>(desc.tones[t].note);
        head[tones + 20 * t + 3] = static_cast<std::uint8_t>(desc.tones[t].fine);
        put_u32_at(head, tones + 20 * t + 16, desc.tones[t].sample);
    }
    std::memcpy(head.data() + names, "BANKNAME", 8);
    put_u32_at(head, names + 8, 88);
    for (int k = 0; k < 32; ++k) put_u16_at(head, names + 24 + 2 * k, first[k]);
    for (std::size_t e = 0; e < list.size(); ++e) {
        const std::size_t at = names + 88 + 20 * e;
        // A name of 16 characters fills its field with no closing NUL, and the sound index follows
        // directly; longer names are cut.
        std::memcpy(head.data() + at, list[e].text.data(),
                    std::min<std::size_t>(16, list[e].text.size()));
        put_u16_at(head, at + 16, list[e].sound);
    }
    // The file header is six words: 3, 2, then offset and size of the head, then offset and size
    // of the body.
    b.file.assign(24, 0);
    put_u32_at(b.file, 0, 3);
    put_u32_at(b.file, 4, 2);
    put_u32_at(b.file, 8, 24);
    put_u32_at(b.file, 12, static_cast<std::uint32_t>(head_size));
    put_u32_at(b.file, 16, static_cast<std::uint32_t>(24 + head_size));
    put_u32_at(b.file, 20, static_cast<std::uint32_t>(desc.body.size()));
    b.file.insert(b.file.end(), head.begin(), head.end());
    b.file.insert(b.file.end(), desc.body.begin(), desc.body.end());
    b.sounds = 24 + sounds;
    b.grains = 24 + grains;
    b.tones = 24 + tones;
    b.names = 24 + names;
    b.body = 24 + head_size;
    return b;
}

// A body of blocks with the given flag bytes.
Bytes body_of(const std::vector<std::uint8_t>& flags) {
    Bytes body(flags.size() * 16, 0);
    // The flags sit in the second byte of each 16-byte block; all other bytes stay 0.
    for (std::size_t i = 0; i < flags.size(); ++i) body[16 * i + 1] = flags[i];
    return body;
}

BankDesc sample_bank() {
    BankDesc s;
    // Sample at 0: 2 blocks, no loop. Sample at 0x20: 4 blocks looping from block 1.
    s.body = body_of({4, 1, 4, 6, 2, 3});
    s.tones = {{60, 0, 0x20}, {48, 0, 0}, {-60, 0, 0x20}};
    s.grains = {{1, 1}, {2, 0}, {1, 0}, {1, 2}};
    // Sound 1 covers grains 1 to 3, sound 3 has no grains, and sound 4 points at byte 4, which is
    // no grain's start. Neither sound 3 nor sound 4 may turn up in a sample's names.
    s.sounds = {{0, 1}, {8, 3}, {24, 1}, {0, 0}, {4, 1}, {16, 1}};
    s.names = {{"EXPLODE", 1}, {"ABCDEFGHIJKLMNOP", 2}, {"SHOT", 0}, {"SHOT_DUP", 0}};
    return s;
}

using testing::error_of;

TEST(SoundBank, ListsSharedAndLoopingSamplesWithNames) {
    const Built b = build(sample_bank());
    ASSERT_TRUE(is_sblk_bank(b.file));
    const BankLayout layout = read_bank_layout(b.file);
    EXPECT_EQ(layout.head_offset, 24u);
    EXPECT_EQ(layout.body_offset, b.body);
    // Six blocks of 16 bytes.
    EXPECT_EQ(layout.body_size, 96u);
    const auto names = read_bank_sound_names(b.file, layout);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.at(2), "ABCDEFGHIJKLMNOP");  // 16 characters, no NUL
    EXPECT_EQ(names.at(0), "SHOT_DUP");  // its bucket is walked first: the first name met wins

    const auto samples = parse_bank_file(b.file);
    ASSERT_EQ(samples.size(), 2u);
    const BankSample& a = samples[0];
    EXPECT_EQ(a.number, 0u);
    EXPECT_EQ(a.body_offset, 0u);
    EXPECT_EQ(a.block_count, 2u);
    EXPECT_FALSE(a.looping);
    EXPECT_EQ(a.loop_start, 0u);
    EXPECT_EQ(a.note, 48);
    EXPECT_EQ(a.rate, 88200u);
    EXPECT_EQ(a.names, std::vector<std::string>{"SHOT_DUP"});
    // Shared by the tones of grains 2 and 3: the lower grain's tone wins.
    const BankSample& l = samples[1];
    EXPECT_EQ(l.number, 1u);
    EXPECT_EQ(l.body_offset, 0x20u);
    EXPECT_EQ(l.block_count, 4u);
    EXPECT_TRUE(l.looping);
    EXPECT_EQ(l.loop_start, 1u);
    EXPECT_EQ(l.note, 60);
    EXPECT_EQ(l.fine_tune, 0);
    EXPECT_EQ(l.rate, 44100u);
    // Names follow the order of the sounds that reach the sample: 1, 2 and 5. Sound 5 has no entry
    // in the name table, so its index stands in.
    EXPECT_EQ(l.names, (std::vector<std::string>{"EXPLODE", "ABCDEFGHIJKLMNOP", "#5"}));
}

TEST(SoundBank, ToneRates) {
    struct Case {
        int note, fine;
        std::uint32_t rate;
    };
    // An octave up halves the rate and 128 fine steps make one semitone: 60 with fine 128 gives
    // 44100 * 2^(1/12), about 46722. Negative notes use their magnitude with 48000 as the base, so
    // -60 gives 48000. Note 0 would reach 1411200 by doubling alone, but 191988 is expected.
    const std::vector<Case> cases = {{60, 0, 44100},   {-60, 0, 48000},  {48, 0, 88200},
                                     {0, 0, 191988},   {72, 0, 22050},   {60, 128, 46722},
                                     {127, -128, 868}, {-128, 127, 1001}};
    for (const Case& c : cases)
        EXPECT_EQ(bank_tone_rate(c.note, c.fine), c.rate) << c.note << " " << c.fine;
}

TEST(SoundBank, NameTableDamageCostsOnlyTheNames) {
    Built b = build(sample_bank());
    // Replaces the offset 88 that leads to the entries. The samples must still be listed, with
    // every sound shown by its index.
    put_u32_at(b.file, b.names + 8, 0x7FFFFFF0);  // entry list far past the file
    auto samples = parse_bank_file(b.file);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].names, std::vector<std::string>{"#0"});
    EXPECT_EQ(samples[1].names, (std::vector<std::string>{"#1", "#2", "#5"}));
    BankDesc no_table = sample_bank();
    no_table.name_table = false;
    EXPECT_TRUE(read_bank_sound_names(build(no_table).file, read_bank_layout(build(no_table).file))
                    .empty());
}

TEST(SoundBank, EmptyTablesAndMalformedBanks) {
    BankDesc empty;
    empty.body = body_of({1});
    EXPECT_TRUE(parse_bank_file(build(empty).file).empty());

    const Built good = build(sample_bank());
    auto with32 = [&](std::size_t at, std::uint32_t v) {
        Bytes f = good.file;
        put_u32_at(f, at, v);
        return f;
    };
    Bytes sbv2 = good.file;
    sbv2[26] = 'v';
    sbv2[27] = '2';
    Bytes no_end = good.file;
    // Block 5 is the last of the sample at 0x20. Flag 2 in place of 3 clears the end bit, so the
    // search for an end runs out of body.
    no_end[good.body + 5 * 16 + 1] = 2;
    Bytes tone_far = good.file;
    // Sets the third byte of the little-endian offset, turning 20 into 0x400014.
    tone_far[good.grains + 2] = 0x40;  // grain 0's tone offset beyond the head
    // 0x18 lies within the 96 bytes of the body but not on a 16-byte block; 96 itself is the first
    // offset past the body.
    Bytes sample_18 = with32(good.tones + 16, 0x18);
    Bytes sample_out = with32(good.tones + 16, 96);
    Bytes many_grains = good.file;
    // The grain count, at byte 24 of the head. 3000 grains would need 24000 bytes, far more than
    // the head has.
    put_u16_at(many_grains, 24 + 24, 3000);
    Bytes table_out = with32(24 + 28, 0x10000);
    struct Case {
        Bytes file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Bytes(good.file.begin(), good.file.begin() + 27), "not a 743snd SBlk bank"},
        {sbv2, "not a 743snd SBlk bank"},
        {with32(0, 4), "not a 743snd SBlk bank"},
        {with32(8, 28), "not a 743snd SBlk bank"},
        {with32(12, 0x10000), "the bank head runs past the file"},
        {with32(20, 97), "the bank body runs past the file"},
        {table_out, "the sound table outside the bank head"},
        {many_grains, "the grain table outside the bank head"},
        {tone_far, "a tone outside the bank head"},
        {sample_18, "a tone sample at body offset 0x18 outside the body"},
        {sample_out, "a tone sample at body offset 0x60 outside the body"},
        {no_end, "the sample at body offset 0x20 has no end block"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of([&] { parse_bank_file(c.file); }), c.message);

    // A head too small to hold the table offsets it declares: reads stop at the file's end.
    Bytes tiny(24 + 8, 0);
    put_u32_at(tiny, 0, 3);
    put_u32_at(tiny, 4, 2);
    put_u32_at(tiny, 8, 24);
    put_u32_at(tiny, 12, 8);
    put_u32_at(tiny, 16, 32);
    std::memcpy(tiny.data() + 24, "SBlk", 4);
    // Byte 52 is 24 + 28, the place of the sound table's offset, while the file is only 32 bytes
    // long.
    EXPECT_EQ(error_of([&] { parse_bank_file(tiny); }), "bank truncated at byte 52");
}

}  // namespace
}  // namespace tovik::audio
