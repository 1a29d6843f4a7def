/*
 * Builds a small widget tree, takes it through parse, write and parse again, and compares the
 * results. It then checks that the writer refuses a child list too long for its count field.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "gui_file.h"
#include "gui_screen_writer.h"

namespace gui_file_write_test {

using tovik::test::error_of;

// Bytes from the fixture writer are parsed, written and parsed again: the
// second tree equals the first, and the written image reads to its end.
TEST(GuiFileWrite, AWrittenFileReadsBackAsTheSameTree) {
    using tovik::test::node;
    tovik::test::NodeSpec root = node("GuiWidget", "screen");
    tovik::test::NodeSpec decorated = node("GuiButtonWidget", "b");
    decorated.clips = {"in", "out"};
    root.children = {decorated, node("GuiTextEditWidget", "edit"), node("GuiBitmapWidget", "pic"),
                     tovik::test::keyboard_file()};
    const std::vector<std::uint8_t> bytes = tovik::test::gui_bytes(root);
    const tovik::GuiFile first = tovik::parse_gui_file(bytes.data(), bytes.size());
    const std::vector<std::uint8_t> written = tovik::write_gui_file(first);
    const tovik::GuiFile second = tovik::parse_gui_file(written.data(), written.size());
    EXPECT_EQ(second.version, first.version);
    EXPECT_EQ(second.consumed, written.size());
    // Comparing images alone would miss a field the writer drops, since both images would lack it.
    // The checks that follow therefore read single fields from the second tree, down to the fourth
    // level.
    EXPECT_EQ(tovik::write_gui_file(second), written);
    const tovik::GuiNode& b = second.root.children[0];
    ASSERT_TRUE(b.decorator.has_value());
    EXPECT_EQ(b.decorator->clips.size(), 2U);
    EXPECT_EQ(b.decorator->clips[1].name, "out");
    EXPECT_EQ(b.text->text, "Hello");
    EXPECT_EQ(second.root.children[1].text_edit->max_length, 12);
    EXPECT_EQ(second.root.children[3].children[2].children[4].children.size(), 3U);
    // The root class is taken from the bytes directly; it is the class name, not the node's own
    // name, screen.
    EXPECT_EQ(tovik::gui_file_root_class(written), std::optional<std::string>("GuiWidget"));

    tovik::GuiFile wide = first;
    // 0x10000 is 65536, one more than a 16-bit count can hold, so the writer must throw instead of
    // storing a count of 0.
    wide.root.children.resize(0x10000, first.root.children[2]);
    EXPECT_EQ(error_of([&] { tovik::write_gui_file(wide); }),
              "GUI: a count above 0xffff cannot be written");
}

}  // namespace gui_file_write_test
