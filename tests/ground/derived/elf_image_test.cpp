// The executable reader over files made by the mipsel assembler and linker.

#include "elf_image.h"
#include "derived_data.h"
#include "derived_fixtures.h"
#include "error_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tovik::derived {
namespace {

using derived_test::fixture;
using derived_test::symbol;
using test::error_of;

std::string elf_error(std::vector<std::uint8_t> bytes) {
    return error_of([&] { ElfImage image(std::move(bytes)); });
}

TEST(ElfImage, SegmentTableMatchesReadelf) {
    TOVIK_NEED_FIXTURES();
    for (const std::string name : {"constructors", "segment_layout"}) {
        const ElfImage image(fixture(name + ".elf"));
        const auto listed = derived_test::listed_segments(name + ".segments");
        ASSERT_EQ(image.segments().size(), listed.size()) << name;
        ASSERT_FALSE(listed.empty());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const ElfSegment& segment = image.segments()[i];
            EXPECT_EQ(segment.type == 1, listed[i].type == "LOAD") << name << " " << i;
            EXPECT_EQ(segment.file_offset, listed[i].offset) << name << " " << i;
            EXPECT_EQ(segment.virtual_address, listed[i].virtual_address) << name << " " << i;
            EXPECT_EQ(segment.file_size, listed[i].file_size) << name << " " << i;
        }
    }
}

TEST(ElfImage, RefusesWhatIsNotLittleEndianElf32) {
    TOVIK_NEED_FIXTURES();
    const std::vector<std::uint8_t>& good = fixture("constructors.elf");
    std::vector<std::uint8_t> short_file(good.begin(), good.begin() + 51);
    std::vector<std::uint8_t> bad_magic = good;
    bad_magic[1] = 'e';
    for (const auto& bytes : {short_file, fixture("big_endian.o"), fixture("elf64.o"), bad_magic}) {
        EXPECT_EQ(elf_error(bytes), "Expected little-endian ELF32");
    }
}

TEST(ElfImage, ProgramHeaderRunningPastTheEndIsRefused) {
    TOVIK_NEED_FIXTURES();
    const std::vector<std::uint8_t>& good = fixture("constructors.elf");
    // The table starts at 52; the second entry starts at 84.
    EXPECT_EQ(elf_error(std::vector<std::uint8_t>(good.begin(), good.begin() + 84 + 19)),
              "Derived data: truncated word");
    EXPECT_EQ(elf_error(std::vector<std::uint8_t>(good.begin(), good.begin() + 84 + 20)), "");
    std::vector<std::uint8_t> far_table = good;
    far_table[28] = 0xF0;
    far_table[31] = 0xFF;  // table offset 0xFF0000F0
    EXPECT_EQ(elf_error(far_table), "Derived data: truncated word");
}

TEST(ElfImage, BytesAtTranslatesFileBackedAddresses) {
    TOVIK_NEED_FIXTURES();
    const std::vector<std::uint8_t>& file = fixture("segment_layout.elf");
    const ElfImage image(file);
    const auto view = image.bytes_at(0x10C, 4);
    ASSERT_EQ(view.size(), 4u);
    EXPECT_EQ(view.data(), image.bytes().data() + 0x4C);
    EXPECT_EQ(std::vector<std::uint8_t>(view.begin(), view.end()),
              (std::vector<std::uint8_t>{0x4C, 0x4D, 0x4E, 0x4F}));
    EXPECT_EQ(image.word_at(0x100), 0x43424140u);
    EXPECT_EQ(image.bytes_at(0x100, 16).size(), 16u);
    EXPECT_EQ(image.bytes_at(0x110, 0).size(), 0u);

    struct Case {
        std::uint32_t address, length;
        const char* message;
    };
    for (const Case& c :
         {Case{0x10E, 4, "Address outside file-backed executable: 0x10e"},
          Case{0xFF, 1, "Address outside file-backed executable: 0xff"},
          Case{0x110, 1, "Address outside file-backed executable: 0x110"},
          Case{0x200, 4, "Address outside file-backed executable: 0x200"},  // note segment only
          Case{0xFFFFFFFF, 2, "Address outside file-backed executable: 0xffffffff"},
          Case{0, 1, "Address outside file-backed executable: 0"}}) {
        EXPECT_EQ(error_of([&] { image.bytes_at(c.address, c.length); }), c.message);
    }
    EXPECT_EQ(error_of([&] { image.word_at(0x10E); }),
              "Address outside file-backed executable: 0x10e");
}

TEST(ElfImage, SegmentBeyondTheFileIsReported) {
    TOVIK_NEED_FIXTURES();
    std::vector<std::uint8_t> file = fixture("segment_layout.elf");
    file[0x54] = 0x88;  // the loadable segment's file offset becomes 0x88, its bytes past the end
    const ElfImage image(file);
    EXPECT_EQ(error_of([&] { image.bytes_at(0x100, 16); }), "ELF segment outside the file");
    EXPECT_EQ(image.bytes_at(0x100, 8).size(), 8u);
}

TEST(ElfImage, LinkedCodeAndDataReadByAddress) {
    TOVIK_NEED_FIXTURES();
    const ElfImage image(fixture("constructors.elf"));
    // addiu sp, sp, -16 ; sw ra, 12(sp) as the assembler encoded them.
    EXPECT_EQ(image.word_at(symbol("frame_function")), 0x27BDFFF0u);
    EXPECT_EQ(image.word_at(symbol("frame_function") + 4), 0xAFBF000Cu);
    EXPECT_EQ(image.registration_name(symbol("name_plain")), "HeroIdle");
    // The zero-filled tail of the data segment has no file bytes.
    EXPECT_EQ(error_of([&] { image.bytes_at(symbol("zero_filled"), 1); }),
              "Address outside file-backed executable: " + format_address(symbol("zero_filled")));
}

TEST(ElfImage, RegistrationNames) {
    TOVIK_NEED_FIXTURES();
    const ElfImage image(fixture("constructors.elf"));
    EXPECT_EQ(image.registration_name(symbol("name_255")), std::string(255, 'A'));
    EXPECT_EQ(error_of([&] { image.registration_name(symbol("name_256")); }),
              "Registration name exceeds limit");
    EXPECT_EQ(error_of([&] { image.registration_name(symbol("name_with_tab")); }),
              "Not a printable registration name at " + format_address(symbol("name_with_tab")));
    EXPECT_EQ(image.registration_name(symbol("name_with_tab") + 5), "Idle");
    // A name that runs into the unbacked tail.
    EXPECT_EQ(
        error_of([&] { image.registration_name(symbol("name_at_end")); }),
        "Address outside file-backed executable: " + format_address(symbol("name_at_end") + 3));
}

}  // namespace
}  // namespace tovik::derived

namespace tovik::derived {
namespace {

// The fetch window must give the same word as `word_at` for every address,
// also where a later loadable segment overlaps an earlier one.
TEST(ElfImage, FetchWindowAgreesWithWordAt) {
    TOVIK_NEED_FIXTURES();
    std::vector<std::uint8_t> file = derived_test::fixture("segment_layout.elf");
    file[0x70] = 1;     // the note segment becomes loadable...
    file[0x79] = 0x01;  // ...at 0x104, overlapping the first
    file[0x78] = 0x04;
    const ElfImage image(file);
    ASSERT_EQ(image.segments()[1], (ElfSegment{1, 0x40, 0x104, 0x10}));
    for (std::uint32_t address = 0xF0; address < 0x120; ++address) {
        const std::string expected = test::error_of([&] { image.word_at(address); });
        const std::string got = test::error_of([&] { image.window_at(address); });
        ASSERT_EQ(got, expected) << address;
        if (!expected.empty()) {
            continue;
        }
        const ElfImage::Window window = image.window_at(address);
        for (std::uint32_t other = window.start; other + 4 <= window.start + window.bytes.size();
             ++other) {
            const std::uint8_t* p = window.bytes.data() + (other - window.start);
            const std::uint32_t word =
                p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
            ASSERT_EQ(word, image.word_at(other)) << address << " " << other;
        }
    }
    EXPECT_EQ(image.window_at(0x110).bytes.size(), 4u);  // served by the later segment only
    EXPECT_EQ(image.window_at(0x100).bytes.size(), 16u);
}

}  // namespace
}  // namespace tovik::derived
