/*
 * Checks how an ELF32 sound module is read and how a bank engine starts from it. module_file
 * copies a built module into a byte vector, and the header helpers find fields in that copy, so a
 * test can damage one field and compare the exact error text. load_sound_module is tested on its
 * own first, with whole and broken files; start_bank_engine follows, with a bank played on the
 * engine it returns. Built without the modules, the suite holds one skipped test.
 */
#include <gtest/gtest.h>

// Bank specs name only the fields a case cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <functional>
#include <string>
#include <vector>

#include "binary_writer.h"
#include "bank_fixture.h"
#include "error_text.h"
#include "sound_module.h"
#include "sound_module_fixture.h"

namespace tovik::snd743 {
namespace {

using tovik::test::error_of;
namespace map = addresses;
namespace vc = addresses::voice;

#ifdef TOVIK_HAVE_SOUND_MODULES

using Bytes = std::vector<std::uint8_t>;

// The fixture bytes are const, so a test that edits a module needs this copy. n is not checked and
// must be below kModuleFixtureCount.
Bytes module_file(std::size_t n) {
    const auto& m = tovik::test::kModuleFixtures[n];
    return Bytes(m.bytes, m.bytes + m.size);
}

std::uint32_t u32(const Bytes& f, std::size_t at) {
    // Little-endian. The top byte is widened before its shift, because as an int a value of 0x80
    // or more shifted by 24 would reach the sign bit.
    return f[at] | (f[at + 1] << 8) | (f[at + 2] << 16) |
           (static_cast<std::uint32_t>(f[at + 3]) << 24);
}
std::uint16_t u16(const Bytes& f, std::size_t at) {
    return static_cast<std::uint16_t>(f[at] | (f[at + 1] << 8));
}

// Where section `index`'s header lies.
std::size_t header_of(const Bytes& f, std::size_t index) {
    // Word 32 of the ELF header is the file offset of the section headers, 40 bytes each: with the
    // table at 0x200, header 3 lies at 0x278.
    return u32(f, 32) + 40 * index;
}

std::size_t index_named(const Bytes& f, const std::string& name) {
    // Half-word 50 is the index of the section that holds the names, and word 16 of its header is
    // where they start in the file. The first word of a section's header is an offset into them.
    const std::size_t names = u32(f, header_of(f, u16(f, 50)) + 16);
    for (std::size_t i = 0; i < u16(f, 48); ++i) {
        if (reinterpret_cast<const char*>(f.data() + names + u32(f, header_of(f, i))) == name)
            return i;
    }
    // ADD_FAILURE does not end the test, so an index must still be returned; 0 is the ELF null
    // section.
    ADD_FAILURE() << "no section " << name;
    return 0;
}

TEST(SoundModule, FindsTheSectionsReadelfLists) {
    for (std::size_t n = 0; n < tovik::test::kModuleFixtureCount; ++n) {
        const auto& fixture = tovik::test::kModuleFixtures[n];
        SCOPED_TRACE(fixture.made_by);
        const std::span<const std::uint8_t> file(fixture.bytes, fixture.size);
        ASSERT_GE(fixture.section_count, 3u);
        for (std::size_t s = 0; s < fixture.section_count; ++s) {
            const auto& listed = fixture.sections[s];
            SCOPED_TRACE(listed.name);
            const SoundModuleSection section = load_sound_module(file, listed.name);
            EXPECT_EQ(section.address, listed.address);
            EXPECT_EQ(section.size, listed.size);
            // The result is a view into the file's own bytes, not a copy, so the file must outlive
            // the section.
            EXPECT_EQ(section.bytes.data(), fixture.bytes + listed.offset);
            EXPECT_EQ(section.bytes.size(), listed.size);
        }
        const SoundModuleSection read_only = load_sound_module(file, ".rodata");
        EXPECT_EQ(read_only.address, map::kGrainHandlerTable);
        EXPECT_EQ(read_only.bytes[4], 0x08);  // grain type 1: the tone routine 0x4a08
        EXPECT_EQ(read_only.bytes[5], 0x4a);
    }
}

TEST(SoundModule, RefusesWhatItCannotRead) {
    const Bytes good = module_file(0);
    // Both indexes come from the unchanged module. The lambdas below capture them by reference and
    // use them on damaged copies, where a search by name might fail.
    const std::size_t data = index_named(good, ".data");
    const std::size_t names_index = u16(good, 50);
    // One broken file: change edits a fresh copy, name is the section then asked for, and error is
    // the whole expected text.
    struct Case {
        const char* what;
        std::function<void(Bytes&)> change;
        std::string name;
        std::string error;
    };
    // An ELF32 file header takes 52 bytes, so 51 is the longest file too short for one.
    const std::vector<Case> cases = {
        {"51 bytes with the magic", [](Bytes& f) { f.resize(51); }, ".data",
         "743snd: not an KMX (ELF) file"},
        {"a wrong magic", [](Bytes& f) { f[1] = 'e'; }, ".data", "743snd: not an KMX (ELF) file"},
        {"a name table index equal to the count",
         [](Bytes& f) { put_u16_at(f, 50, u16(f, 48)); }, ".data",
         "743snd: KMX without a section name table"},
        {"the name table's header past the end",
         [&](Bytes& f) {
             // Puts the name table's header 19 bytes before the end. Its offset field takes bytes
             // 16 to 19, so just the last byte of that field is missing.
             put_u32_at(f, 32, static_cast<std::uint32_t>(f.size() - 40 * names_index - 19));
         },
         ".data", "743snd: KMX header outside the file"},
        {"a section one byte past the end",
         [&](Bytes& f) {
             const std::size_t h = header_of(f, data);
             // Size is the distance from the section's offset to the end of the file, plus one.
             // With offset 0x100 in a file of 0x500 bytes that gives 0x401, the smallest size that
             // must be refused.
             put_u32_at(f, h + 20, static_cast<std::uint32_t>(f.size() - u32(f, h + 16) + 1));
         },
         ".data", "743snd: KMX section .data outside the file"},
        {"a section whose offset wraps",
         [&](Bytes& f) { put_u32_at(f, header_of(f, data) + 16, 0xffffffffu); }, ".data",
         "743snd: KMX section .data outside the file"},
        {"no section of the name", [](Bytes&) {}, ".bss", "743snd: KMX section .bss missing"},
        {"more headers than the file holds",
         [](Bytes& f) { put_u16_at(f, 48, static_cast<std::uint16_t>(u16(f, 48) + 3)); },
         ".bss", "743snd: KMX header outside the file"},
    };
    for (const auto& c : cases) {
        // Every case starts from the whole module, so no damage carries over to the next.
        Bytes file = good;
        c.change(file);
        EXPECT_EQ(error_of([&] { load_sound_module(file, c.name); }), c.error) << c.what;
    }

    // A section that ends exactly at the end of the file is whole.
    Bytes to_end = good;
    const std::size_t h = header_of(to_end, data);
    // The largest size that still fits: offset plus size equals the file size. Together with the
    // case one byte larger, this pins the limit from both sides.
    const std::uint32_t rest = static_cast<std::uint32_t>(to_end.size() - u32(to_end, h + 16));
    put_u32_at(to_end, h + 20, rest);
    EXPECT_EQ(load_sound_module(to_end, ".data").size, rest);
}

TEST(SoundModule, ReadsNoHeaderPastTheEndOfTheFile) {
    // The name table moves to the first section's header, and the file ends
    // ten bytes into the last header: its name is readable, its size is not.
    Bytes file = module_file(0);
    const std::size_t last = u16(file, 48) - 1;
    const std::size_t names = u16(file, 50);
    // Header 1 now points at the same names as the old name table's header, so every name stays
    // readable even if the old header is the one that gets cut.
    put_u32_at(file, header_of(file, 1) + 16, u32(file, header_of(file, names) + 16));
    put_u16_at(file, 50, 1);
    // Copied into a string before the file is shortened, as it is needed for the lookup
    // afterwards.
    const std::string last_name = reinterpret_cast<const char*>(
        file.data() + u32(file, header_of(file, 1) + 16) + u32(file, header_of(file, last)));
    // Ten bytes keep the name word (0 to 3) but lose the address at 12, the offset at 16 and the
    // size at 20. The name matches, and the lookup must still fail.
    file.resize(header_of(file, last) + 10);
    EXPECT_EQ(error_of([&] { load_sound_module(file, last_name); }),
              "743snd: KMX header outside the file");

    // A name that runs into the end of the file is cut there.
    // (Section 0's name starts past the end: it is empty.)
    Bytes cut = module_file(0);
    // The name table becomes the last three bytes of the file, with no terminating zero after
    // them.
    put_u32_at(cut, header_of(cut, names) + 16, static_cast<std::uint32_t>(cut.size() - 3));
    cut[cut.size() - 3] = 'a';
    cut[cut.size() - 2] = 'b';
    cut[cut.size() - 1] = 'c';
    // Offset 3 is exactly the end of the file. Section 1 gets offset 0 and so the name abc; asking
    // for abcd must not match on the shared start.
    put_u32_at(cut, header_of(cut, 0), 3);
    put_u32_at(cut, header_of(cut, 1), 0);
    EXPECT_EQ(load_sound_module(cut, "abc").address, map::kGrainHandlerTable);
    EXPECT_EQ(load_sound_module(cut, "").size, 0u);
    EXPECT_EQ(error_of([&] { load_sound_module(cut, "abcd"); }),
              "743snd: KMX section abcd missing");
}

TEST(SoundModule, TakesTheFirstOfTwoSectionsOfOneName) {
    Bytes file = module_file(0);
    const std::size_t read_only = index_named(file, ".rodata");
    const std::size_t data = index_named(file, ".data");
    // The duplicate tells something only if .rodata comes first: the lookup must then return it
    // instead of the real .data.
    ASSERT_LT(read_only, data);
    // The earlier section takes the later one's name.
    put_u32_at(file, header_of(file, read_only), u32(file, header_of(file, data)));
    const SoundModuleSection section = load_sound_module(file, ".data");
    EXPECT_EQ(section.address, map::kGrainHandlerTable);
    // 176 bytes are 44 words, so the handler table ends with entry 43, which the start-up test
    // reads.
    EXPECT_EQ(section.size, 176u);
    EXPECT_EQ(error_of([&] { load_sound_module(file, ".rodata"); }),
              "743snd: KMX section .rodata missing");
}

TEST(SoundModule, StartUpLeavesVoicesAndSoundRamFree) {
    for (std::size_t n = 0; n < tovik::test::kModuleFixtureCount; ++n) {
        SCOPED_TRACE(tovik::test::kModuleFixtures[n].made_by);
        const Bytes file = module_file(n);
        bankfix::ProcessorStub voices;
        VolumeState volumes;
        auto engine = start_bank_engine(file, voices, volumes);
        // The module's tables are where its routines read them.
        EXPECT_EQ(engine->read_u32(map::kGrainHandlerTable + 4 * 1), 0x4a08u);
        EXPECT_EQ(engine->read_u32(map::kGrainHandlerTable + 4 * 43), 0x5038u);
        EXPECT_EQ(engine->read_u16(map::kRandomIndex), tovik::test::kModuleRandomIndex);
        // Entry 3 is 3 * 40503 + 1 = 121510, which is 0xdaa6 in 16 bits.
        EXPECT_EQ(engine->read_u16(map::kRandomTable + 2 * 3), (3 * 40503 + 1) & 0xffff);

        // A bank plays on it; the resets then free what the play took.
        bankfix::BankSpec spec;
        spec.tones = {bankfix::ToneSpec{.sample = 0}};
        spec.sounds = {bankfix::SoundSpec{.grains = {{0, bankfix::kToneGrain}}}};
        ASSERT_EQ(engine->load_bank(bankfix::make_bank(spec), 0x30000), 0x30000u);
        engine->write_u32(map::kHostCommandArea, 0x30000);
        engine->write_u16(map::kHostCommandArea + 16, 0);
        engine->write_u8(map::kHostCommandArea + 40, 3);
        ASSERT_NE(engine->play(map::kHostCommandArea), 0u);
        // Spoils one voice range, so that the check after the resets shows it was written again
        // and not merely left alone.
        engine->write_u16(map::kVoiceRanges + 4 * 5, 0x0a0b);
        ASSERT_EQ(engine->read_u32(map::kVoiceTable + vc::kStatus), 1u);
        ASSERT_EQ(engine->set_reverb_type(0, 1), 0);
        // The area is cut from the top of sound RAM: 0x200000 - 0x6000 = 0x1fa000.
        EXPECT_EQ(engine->read_u32(map::kReverbArea), 0x200000u - tovik::test::kModuleReverbSize1);

        // From here each state changed above must be back: the voice in use, the range of entry 5
        // and the RAM held by the reverb.
        engine->reset_voices();
        engine->reset_sound_ram();
        for (std::uint32_t v = 0; v < map::kVoiceCount; ++v) {
            const std::uint32_t r = map::kVoiceTable + vc::kSize * v;
            EXPECT_EQ(engine->read_u32(r + vc::kStatus), 0u) << v;
            EXPECT_EQ(engine->read_u32(r + vc::kOwner), 0u) << v;
            EXPECT_EQ(engine->read_u32(r + vc::kNumber), v);
        }
        EXPECT_EQ(engine->read_u32(map::kWatchListHead), 0u);
        EXPECT_EQ(engine->read_u32(map::kPendingKeyOnMask), 0u);
        for (std::uint32_t g = 0; g < 16; ++g) {
            EXPECT_EQ(engine->read_u16(map::kVoiceRanges + 4 * g), 0u) << g;
            EXPECT_EQ(engine->read_u16(map::kVoiceRanges + 4 * g + 2), 47u) << g;
        }
        EXPECT_EQ(engine->free_sound_ram_total(), 0x1fafc0u);
        // One allocation of the whole total succeeds only if the free memory is a single block:
        // 0x5040 + 0x1fafc0 = 0x200000.
        EXPECT_EQ(engine->allocate_sound_ram(0x1fafc0), 0x5040u);
        EXPECT_EQ(engine->free_sound_ram_total(), 0u);
    }
}

TEST(SoundModule, StartUpRefusesSectionsOutsideTheEngineMemory) {
    Bytes file = module_file(0);
    // Word 12 of a section header is its load address. The file itself stays well formed, so the
    // refusal comes from placing the section in engine memory.
    put_u32_at(file, header_of(file, index_named(file, ".data")) + 12, 0x7f900);
    bankfix::ProcessorStub voices;
    VolumeState volumes;
    EXPECT_EQ(error_of([&] { start_bank_engine(file, voices, volumes); }),
              "743snd: KMX sections outside the bank engine memory");
    Bytes without_data = module_file(0);
    // Adds the start of the names and the offset of this name, then one more byte to skip the dot:
    // .data becomes .Data, and the exact lookup finds nothing.
    without_data[u32(without_data, header_of(without_data, u16(without_data, 50)) + 16) +
                 u32(without_data, header_of(without_data, index_named(without_data, ".data"))) +
                 1] = 'D';
    EXPECT_EQ(error_of([&] { start_bank_engine(without_data, voices, volumes); }),
              "743snd: KMX section .data missing");
}

#else

TEST(SoundModule, FindsTheSectionsReadelfLists) {
    GTEST_SKIP() << "python3 was not found when the build was configured";
}

#endif

}  // namespace
}  // namespace tovik::snd743
