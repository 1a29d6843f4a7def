/*
 * Tests the readers of the GUI, font and interface-element formats on whole, cut and altered
 * images. Most checks go through error_of, which yields an empty string when nothing is thrown, so
 * success and failure are both compared as text. Error messages carry the format's label and the
 * offset at which reading stopped, and the offsets expected here show how wide the reads are.
 * Tests that need the generated fixtures are compiled only when those were made; the others build
 * their bytes in place.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "error_text.h"
#include "binary_writer.h"
#include "font_file.h"
#include "gui_file.h"
#include "gui_fixture_files.h"
#include "ie_file.h"

namespace tovik {
namespace {

using test::error_of;

// Takes the string's full length, so zero bytes inside it are kept.
std::vector<std::uint8_t> bytes_of(const std::string& text) {
    return {text.begin(), text.end()};
}

// The result's consumed count, or the error text.
std::string parse(const std::string& kind, const std::uint8_t* data, std::size_t size,
                  std::uint64_t& consumed) {
    // A kind other than gui or fnt is read as an interface-element file. When the reader throws,
    // consumed keeps the caller's value, so it means something only if the returned text is empty.
    return error_of([&] {
        if (kind == "gui")
            consumed = parse_gui_file(data, size).consumed;
        else if (kind == "fnt")
            consumed = parse_font_file(data, size).consumed;
        else
            consumed = parse_ie_file(data, size).consumed;
    });
}

#ifdef TOVIK_HAVE_GUI_FIXTURES
const test::GuiFixtureFile& fixture(const std::string& name) {
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        if (name == test::kGuiFixtureFiles[i].name) return test::kGuiFixtureFiles[i];
    }
    // Throwing makes a misspelt name fail the test at once, where a null result would be
    // dereferenced by the caller.
    throw std::runtime_error("no fixture " + name);
}
#endif

TEST(GuiFiles, GeneratedFilesGiveTheirResultsOrErrors) {
#ifdef TOVIK_HAVE_GUI_FIXTURES
    // Guards against a generator that wrote few or no files, which would let the loop pass with
    // little tested.
    ASSERT_GT(test::kGuiFixtureFileCount, 30u);
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        std::uint64_t consumed = 0;
        EXPECT_EQ(parse(f.kind, f.data, f.size, consumed), f.error) << f.name;
        // A file that must fail has no meaningful consumed count, so the count is compared only
        // where the expected error is empty.
        if (*f.error == 0) {
            EXPECT_EQ(consumed, f.consumed) << f.name;
        }
    }
#else
    GTEST_SKIP() << "no python3 when the build was configured: the fixture files were not made";
#endif
}

TEST(GuiFiles, HeadersAndShortFiles) {
    struct Case {
        std::string bytes;
        const char* error;
    };
    // The magic is read as three bytes together, so GU fails at offset 0. The fourth byte is
    // passed over whatever it holds, and the version takes two bytes at offset 4: five bytes still
    // fail at 4, while six get as far as 6. Strings with an inner zero need their length given, or
    // they would end at that zero.
    const Case cases[] = {
        {"", "GUI: read past the end of the file at offset 0"},
        {"GU", "GUI: read past the end of the file at offset 0"},
        {"GUX", "GUI: bad magic at offset 0"},
        {"GUI", "GUI: read past the end of the file at offset 4"},
        {std::string("GUI\0\1", 5), "GUI: read past the end of the file at offset 4"},
        {std::string("GUI\xff\x34\x12", 6), "GUI: read past the end of the file at offset 6"},
    };
    for (const auto& c : cases) {
        const auto data = bytes_of(c.bytes);
        EXPECT_EQ(error_of([&] { parse_gui_file(data.data(), data.size()); }), c.error)
            << c.bytes.size();
    }
    // The first field is two bytes wide, so one byte fails at offset 0. With three bytes the next
    // read starts at offset 2 and is still short.
    const struct {
        std::string bytes;
        const char* error;
    } ie_cases[] = {
        {"x", "IE: read past the end of the file at offset 0"},
        {"xy", "IE: read past the end of the file at offset 2"},
        {"xyz", "IE: read past the end of the file at offset 2"},
    };
    for (const auto& c : ie_cases) {
        const auto data = bytes_of(c.bytes);
        EXPECT_EQ(error_of([&] { parse_ie_file(data.data(), data.size()); }), c.error) << c.bytes;
    }
    const auto empty_font = bytes_of(std::string("\3\0", 2));
    EXPECT_EQ(error_of([&] { parse_font_file(empty_font.data(), empty_font.size()); }),
              "FNT: read past the end of the file at offset 2");
    // The length byte says 5 but only three letters follow. The name is read up to the end of the
    // data, so the offset is 6, not the 3 where the name began.
    const auto unterminated = bytes_of(std::string("\3\0\5abc", 6));
    EXPECT_EQ(error_of([&] { parse_font_file(unterminated.data(), unterminated.size()); }),
              "FNT: read past the end of the file at offset 6");
}

// A font cut anywhere in or just after its glyph table stops at the first
// float it cannot read whole; the whole file gives every glyph bit for bit.
TEST(GuiFiles, FontGlyphTableCutAnywhere) {
    // Version 3, a name of two bytes with its zero, the header byte, the line height and the glyph
    // count take 8 bytes, so the glyph floats begin at offset 8.
    std::vector<std::uint8_t> whole = {3, 0, 2, 'a', 0, 0x5a, 16, 3};
    // The patterns include a NaN, a denormal, a negative zero and an infinity. Comparing floats by
    // value would fail on the NaN and miss a lost sign on zero, hence the bit casts below.
    const std::uint32_t bits[12] = {0x3e800000, 0x7fc00001, 0x00000001, 0x80000000,
                                    0xff800000, 0x3f800000, 0x12345678, 0x9abcdef0,
                                    0x00800000, 0x7f7fffff, 0xc1200000, 0x3d4ccccd};
    for (std::uint32_t v : bits) append_u32(whole, v);
    whole.push_back(7);  // space width
    whole.push_back(0);  // no kerning
    const GuiFontFile font = parse_font_file(whole.data(), whole.size());
    ASSERT_EQ(font.glyphs.size(), 3u);
    for (std::size_t g = 0; g < 3; ++g) {
        const GuiFontGlyph& glyph = font.glyphs[g];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(glyph.left), bits[4 * g]) << g;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(glyph.right), bits[4 * g + 1]) << g;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(glyph.top), bits[4 * g + 2]) << g;
        EXPECT_EQ(std::bit_cast<std::uint32_t>(glyph.bottom), bits[4 * g + 3]) << g;
    }
    EXPECT_EQ(font.space_width, 7);
    EXPECT_EQ(font.consumed, whole.size());
    for (std::size_t cut = 8; cut < whole.size(); ++cut) {
        // Twelve floats fill offsets 8 to 55. A cut at 13 leaves one byte of the second float, so
        // reading stops at 8 + 5 / 4 * 4 = 12. From 56 on the fields are single bytes and reading
        // stops at the cut itself.
        const std::size_t stop = cut < 56 ? 8 + (cut - 8) / 4 * 4 : cut;
        const std::vector<std::uint8_t> part(whole.begin(), whole.begin() + cut);
        EXPECT_EQ(error_of([&] { parse_font_file(part.data(), part.size()); }),
                  "FNT: read past the end of the file at offset " + std::to_string(stop))
            << cut;
    }
}

#ifdef TOVIK_HAVE_GUI_FIXTURES
TEST(GuiFiles, RecordsOfEveryKind) {
    const auto& every = fixture("gui_every_kind");
    const GuiFile file = parse_gui_file(every.data, every.size);
    EXPECT_EQ(file.version, 7);
    ASSERT_TRUE(file.root.decorator.has_value());
    EXPECT_TRUE(file.root.decorator->clips.empty());
    // Three text-like children come first, then 17 that must hold no text record, then the
    // decorated one, which is reached with back().
    ASSERT_EQ(file.root.children.size(), 3u + 17u + 1u);
    const GuiNode& text = file.root.children[0];
    EXPECT_EQ(text.class_name, "GuiTextWidget");
    EXPECT_EQ(text.rect, (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_EQ(text.widget_flags(), 0x22);
    ASSERT_TRUE(text.text.has_value());
    EXPECT_EQ(text.text->text, "$HELLO");
    EXPECT_EQ(text.text->font, "callout");
    EXPECT_EQ(text.text->colour, (std::array<float, 3>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(text.text->style, 0x1234u);
    EXPECT_FALSE(text.text_edit.has_value());
    const GuiNode& edit = file.root.children[2];
    ASSERT_TRUE(edit.text_edit.has_value());
    EXPECT_EQ(edit.text_edit->max_length, 12);
    EXPECT_EQ(edit.text_edit->masked, 1);
    for (std::size_t i = 3; i < 20; ++i) EXPECT_FALSE(file.root.children[i].text.has_value()) << i;
    const GuiNode& decorated = file.root.children.back();
    ASSERT_TRUE(decorated.decorator.has_value());
    EXPECT_EQ(decorated.decorator->ie_name, "HUD");
    EXPECT_EQ(decorated.decorator->node_name, "node_a");
    EXPECT_EQ(decorated.decorator->transform[11], 11.0f);
    ASSERT_EQ(decorated.decorator->clips.size(), 2u);
    EXPECT_EQ(decorated.decorator->clips[1].name, "close_clip");
    EXPECT_EQ(decorated.decorator->clips[1].mode, 0x101);
    EXPECT_EQ(decorated.decorator->clips[1].last_frame, 30);
    EXPECT_EQ(
        parse_gui_file(fixture("gui_name_300").data, fixture("gui_name_300").size).root.name.size(),
        300u);

    const auto& big = fixture("fnt_v3_180_kerned");
    const GuiFontFile font = parse_font_file(big.data, big.size);
    EXPECT_EQ(font.texture_name, "FONT_TEX.TDX");
    EXPECT_EQ(font.glyph_count, 180u);
    EXPECT_EQ(font.kerning.size(), 180u * 180u);
    // Kerning entries are signed bytes: 7 - 128 is -121, which an unsigned reading would give as
    // 135.
    EXPECT_EQ(font.kerning[1], static_cast<std::int8_t>(7 - 128));
    EXPECT_EQ(font.header_byte, 0x5A);
    EXPECT_EQ(font.line_height, 16);
    EXPECT_EQ(font.space_width, 7);
    // The expected name has its letters in upper case, while the byte 0xe9, outside ASCII, is left
    // as it is.
    const auto& lower = fixture("fnt_lower_case_name");
    EXPECT_EQ(parse_font_file(lower.data, lower.size).texture_name, "LOWER_\xe9.TDX");
    const auto& v4 = fixture("fnt_v4");
    EXPECT_EQ(parse_font_file(v4.data, v4.size).glyph_count, 142u);
    const auto& short_field = fixture("fnt_short_name_field");
    const GuiFontFile shifted = parse_font_file(short_field.data, short_field.size);
    // The name runs on to the first zero byte, past the length its field states, and so takes in Z
    // (0x5A), 0x10 and 0x02. The header is still read from where the stated length ends, so the
    // same bytes also give the header byte 0x5A and the glyph count 2.
    EXPECT_EQ(shifted.texture_name, "ABCDZ\x10\x02");
    EXPECT_EQ(shifted.header_byte, 0x5A);
    EXPECT_EQ(shifted.glyph_count, 2u);

    const auto& full = fixture("ie_full");
    const IeFile ie = parse_ie_file(full.data, full.size);
    EXPECT_EQ(ie.root.positions.size(), 2u);
    EXPECT_EQ(ie.root.faces[0][1], 1u);
    ASSERT_EQ(ie.root.tracks.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(ie.root.tracks[k].kind, k);
    EXPECT_EQ(ie.root.tracks[0].vertex_tracks.size(), 2u);
    EXPECT_EQ(ie.root.tracks[1].colour_keys[1].time, 15.0f);
    ASSERT_EQ(ie.root.texts.size(), 2u);
    EXPECT_EQ(ie.root.texts[0].points.size(), 2u);
    EXPECT_EQ(ie.root.texts[1].kind, 1);
    EXPECT_EQ(ie.root.children[0].texture_name, "");
    const auto& counts = fixture("ie_v2_text_counts");
    const IeFile texts = parse_ie_file(counts.data, counts.size);
    // A stored count of 0 still yields one point, so count and points.size() can differ.
    EXPECT_EQ(texts.root.texts[0].count, 0);
    EXPECT_EQ(texts.root.texts[0].points.size(), 1u);
    EXPECT_EQ(texts.root.texts[2].points.size(), 2u);
    const auto& v1 = fixture("ie_v1_text");
    EXPECT_EQ(parse_ie_file(v1.data, v1.size).root.texts[0].count, 1);
}

// Every one-byte change of a valid file gives a result or one of the
// readers' errors, never a read outside the image (run under the address
// sanitizer), and never an error without the reader's label.
TEST(GuiFiles, OneByteMutants) {
    std::size_t parsed = 0, refused = 0;
    for (std::size_t i = 0; i < test::kGuiFixtureFileCount; ++i) {
        const auto& f = test::kGuiFixtureFiles[i];
        // Files that already fail are left out, as are large ones: each byte costs three full
        // parses, so the work grows with the square of the size.
        if (*f.error != 0 || f.size > 4096) continue;
        const std::string label = std::string(f.kind) == "gui"
                                      ? "GUI: "
                                      : (std::string(f.kind) == "fnt" ? "FNT: " : "IE: ");
        std::vector<std::uint8_t> copy(f.data, f.data + f.size);
        for (std::size_t at = 0; at < copy.size(); ++at) {
            // The byte may already be 0 or 0xff, but the exclusive or with 0x41 always changes it.
            // The three values are worked out before the loop body first writes to the byte.
            for (std::uint8_t value : {std::uint8_t{0}, std::uint8_t{0xff},
                                       static_cast<std::uint8_t>(copy[at] ^ 0x41)}) {
                const std::uint8_t kept = copy[at];
                copy[at] = value;
                std::vector<std::uint8_t> exact(copy);  // no slack after the image
                std::uint64_t consumed = 0;
                const std::string error = parse(f.kind, exact.data(), exact.size(), consumed);
                if (error.empty()) {
                    ++parsed;
                    EXPECT_LE(consumed, exact.size()) << f.name;
                } else {
                    ++refused;
                    // With a start position of 0, rfind can match only at the front, which makes
                    // this a prefix test.
                    EXPECT_EQ(error.rfind(label, 0), 0u) << f.name << " at " << at << ": " << error;
                }
                // The byte is put back so that the next mutant again differs from the file in one
                // place.
                copy[at] = kept;
            }
        }
    }
    // Both outcomes must occur; otherwise one branch above was never tested.
    EXPECT_GT(parsed, 0u);
    EXPECT_GT(refused, 0u);
}
#endif

TEST(GuiFiles, FindNamedNodeWalksDepthFirstFromTheNodeItself) {
    GuiNode root;
    root.name = "root";
    GuiNode group;
    // Children are copied into their parent, so a node must be complete before it is added. The
    // two nodes named row are told apart by rect[0].
    group.name = "group";
    GuiNode deep;
    deep.name = "row";
    deep.rect[0] = 1.0f;
    group.children.push_back(deep);
    GuiNode later;
    later.name = "row";
    later.rect[0] = 2.0f;
    root.children = {group, later};
    EXPECT_EQ(find_named_node(root, "root"), &root);
    // The first child's subtree is searched before the second child.
    EXPECT_EQ(find_named_node(root, "row")->rect[0], 1.0f);
    // The address compared is that of the copy inside root, since the local variable later is
    // another object.
    EXPECT_EQ(find_named_node(root.children[1], "row"), &root.children[1]);
    EXPECT_EQ(find_named_node(root, "none"), nullptr);
}

}  // namespace
}  // namespace tovik
