/*
 * Loads small synthetic banks into a started engine and checks, by reading the engine's memory,
 * which files and head addresses are refused, how a loaded head is relocated and linked into the
 * bank list, and how sound RAM is taken and given back. make_bank turns a BankSpec into a bank
 * file. Each test has its own engine, but the steps inside a test build on each other, since the
 * list, the error codes and the free total carry over.
 */
#include <gtest/gtest.h>

#include "bank_fixture.h"
#include "error_text.h"

namespace tovik::snd743 {
namespace {

using tovik::test::error_of;
using namespace bankfix;
namespace map = addresses;

// A grain's first number is the byte offset of its tone, and a tone takes 20 bytes, so 0 names the
// first tone and 20 the second. The flag on "shot" gives the load a bit to clear.
BankSpec two_sound_bank() {
    BankSpec spec;
    spec.tones = {ToneSpec{.sample = 0x100}, ToneSpec{.sample = 0x200}};
    spec.sounds = {
        SoundSpec{.flags = 1u << 14, .grains = {{0, kToneGrain}, {20, kToneGrain}}, .name = "shot"},
        SoundSpec{.grains = {{0, kToneGrain}}, .name = "door_open"}};
    return spec;
}

TEST(Banks, RefusesBadFiles) {
    StartedEngine e;
    const auto good = make_bank(two_sound_bank());
    std::vector<std::uint8_t> short_file(good.begin(), good.begin() + 15);
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 1);
    auto magic = good;
    magic[4] = 3;
    struct Case {
        std::vector<std::uint8_t> file;
        std::uint32_t head;
        const char* message;
    };
    // The head starts 24 bytes into the file and the image ends at 0x80000, so the last address
    // puts the head's end one byte past the image.
    const Case cases[] = {
        {short_file, 0x30000, "743snd: bank file truncated"},
        {cut, 0x30000, "743snd: bank file truncated"},
        {magic, 0x30000, "743snd: not a bank file"},
        {good, 0x2fff0, "743snd: bank head outside the host area"},
        {good, static_cast<std::uint32_t>(0x80000 - (good.size() - 24) + 1),
         "743snd: bank head outside the host area"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { e.engine.load_bank(c.file, c.head); }), c.message) << c.message;
    }
    auto tag = good;
    tag[24] = 'X';
    EXPECT_EQ(error_of([&] { e.engine.load_bank(tag, 0x30000); }),
              "743snd 000093ac not hosted: a bank head other than SBlk");
    // A head ending exactly at the end of the image loads.
    const auto at = static_cast<std::uint32_t>(0x80000 - (good.size() - 24));
    EXPECT_EQ(e.engine.load_bank(good, at), at);
}

TEST(Banks, LoadRelocatesAndRegisters) {
    StartedEngine e;
    BankSpec spec = two_sound_bank();
    // The first tone is named by three grains: it moves three times.
    spec.sounds[1].grains.push_back({0, kToneGrain});
    const auto file = make_bank(spec);
    const std::uint32_t a = 0x30000;
    ASSERT_EQ(e.engine.load_bank(file, a), a);
    EXPECT_EQ(e.engine.read_u32(a + 36), 0x5040u);
    EXPECT_EQ(e.engine.free_sound_ram_total(), 0x1fafc0u - 0x400);
    EXPECT_EQ(e.engine.read_u8(a + 8), 5);
    // The tables lie back to back from a + 64: two sounds of 12 bytes, four grains of 8, then the
    // tones.
    const std::uint32_t sounds = e.engine.read_u32(a + 28), grains = e.engine.read_u32(a + 32);
    EXPECT_EQ(sounds, a + 64);
    EXPECT_EQ(grains, a + 64 + 24);
    const std::uint32_t tones = e.engine.read_u32(a + 52);
    EXPECT_EQ(tones, grains + 8 * 4);
    // A sample offset grows by the sample base once for each grain that names the tone: 0x100 + 3
    // * 0x5040 = 0xf1c0 here, 0x200 + 0x5040 = 0x5240 for the second tone.
    EXPECT_EQ(e.engine.read_u32(tones + 16), 0x100u + 3 * 0x5040);
    EXPECT_EQ(e.engine.read_u32(tones + 20 + 16), 0x200u + 0x5040);
    EXPECT_EQ(e.engine.read_u32(sounds + 8), grains);
    EXPECT_EQ(e.engine.read_u32(sounds + 12 + 8), grains + 16);
    EXPECT_EQ(e.engine.read_u16(sounds + 6), 0);  // the played bit is cleared
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), a);

    // A second bank goes to the end of the list; names find it.
    BankSpec other;
    other.name = "OTHER";
    other.tones = {ToneSpec{}};
    other.sounds = {SoundSpec{.grains = {{0, kToneGrain}}, .name = "alarm"},
                    SoundSpec{.grains = {{0, kToneGrain}}, .name = "shot"}};
    const std::uint32_t b = 0x40000;
    ASSERT_EQ(e.engine.load_bank(make_bank(other), b), b);
    EXPECT_EQ(e.engine.read_u32(a + 48), b);
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), a);

    const auto put_name = [&](std::uint32_t at, const std::string& name, std::size_t size) {
        for (std::uint32_t i = 0; i < size; ++i) {
            e.engine.write_u8(at + i, i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
        }
    };
    const std::uint32_t name = 0x2ff80, out = 0x2ffa0;
    put_name(name, "OTHER", 8);
    EXPECT_EQ(e.engine.find_bank_by_name(name), b);
    put_name(name, "NONE", 8);
    EXPECT_EQ(e.engine.find_bank_by_name(name), 0u);
    struct Look {
        std::uint32_t bank;
        const char* name;
        std::int32_t index;
        std::uint32_t found_in;
    };
    // Bank 0 searches the list in order, so "shot" comes from a although b has one too. A name
    // that only another bank has, or just the start of a name, gives -1.
    const Look looks[] = {{0, "alarm", 0, b},     {0, "shot", 0, a},   {b, "shot", 1, b},
                          {a, "door_open", 1, a}, {a, "alarm", -1, 0}, {0, "missing", -1, 0},
                          {a, "door_ope", -1, 0}};
    for (const Look& l : looks) {
        put_name(name, l.name, 16);
        // Zeroed for each row, so that a bank found by the row before can't pass for this row's
        // result.
        e.engine.write_u32(out, 0);
        EXPECT_EQ(e.engine.find_sound_by_name(l.bank, name, out), l.index) << l.name;
        EXPECT_EQ(e.engine.read_u32(out), l.found_in) << l.name;
    }

    // Unloading frees the samples; a second unload appends 0x16.
    EXPECT_TRUE(e.engine.unload_bank(a));
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), b);
    EXPECT_FALSE(e.engine.unload_bank(a));
    EXPECT_FALSE(e.engine.unload_bank(0));
    EXPECT_FALSE(e.engine.unload_bank(0xffffffff));
    EXPECT_EQ(e.engine.error_codes(), (std::vector<std::int32_t>{0x16, 0x14, 0x14}));
    EXPECT_TRUE(e.engine.unload_bank(b));
    EXPECT_EQ(e.engine.free_sound_ram_total(), 0x1fafc0u);
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), 0u);
    // The second unload of a gave a code while the tag was intact. With the tag gone the call
    // throws, although a is off the list in both cases.
    e.engine.write_u8(a, 'X');
    EXPECT_EQ(error_of([&] { e.engine.unload_bank(a); }),
              "743snd 00008f2c not hosted: unloading a bank head other than SBlk");
}

TEST(Banks, SoundRamForSamples) {
    StartedEngine e;
    BankSpec fixed = two_sound_bank();
    fixed.allocated = false;
    fixed.fixed_address = 0x10000;
    ASSERT_EQ(e.engine.load_bank(make_bank(fixed), 0x30000), 0x30000u);
    EXPECT_EQ(e.engine.read_u32(0x30000 + 36), 0x10000u);
    EXPECT_EQ(e.engine.free_sound_ram_total(), 0x1fafc0u - 0x400);
    // The same fixed range again: it is taken.
    EXPECT_EQ(e.engine.load_bank(make_bank(fixed), 0x40000), 0u);
    BankSpec huge = two_sound_bank();
    huge.sample_bytes = 0x300000;
    EXPECT_EQ(e.engine.load_bank(make_bank(huge), 0x50000), 0u);
    // The codes pile up over calls: the two refused loads leave four between them, in order.
    EXPECT_EQ(e.engine.error_codes(), (std::vector<std::int32_t>{0x23, 0x1b, 0x20, 0x1a}));
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), 0x30000u);
    EXPECT_EQ(e.engine.read_u32(0x30000 + 48), 0u);

    // Loading a head again at the same place keeps one list entry.
    BankSpec again = two_sound_bank();
    ASSERT_EQ(e.engine.load_bank(make_bank(again), 0x30000), 0x30000u);
    EXPECT_EQ(e.engine.read_u32(map::kBankListHead), 0x30000u);
    // A head linked to itself would make a walk of the list endless.
    EXPECT_EQ(e.engine.read_u32(0x30000 + 48), 0u);
}

}  // namespace
}  // namespace tovik::snd743
