#pragma once
// A .GUI file: one screen of the interface as a tree of widget descriptions,
// read into the records the GUI runtime builds its widgets from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

struct GuiTextRecord {
    std::string text;
    std::string font;
    std::array<float, 3> colour{};
    std::uint32_t style = 0;
};

struct GuiTextEditRecord {
    std::int32_t max_length = -1;  // -1: no limit
    std::uint16_t masked = 0;
};

struct GuiDecoratorClip {
    std::string name;
    std::uint16_t mode = 0;  // low byte: 1 once, 2 back and forth, 3 repeating
    std::uint16_t first_frame = 0;
    std::uint16_t last_frame = 0;
};

struct GuiDecoratorRecord {
    std::string ie_name;
    std::string node_name;
    std::array<float, 12> transform{};  // four rows of three
    std::vector<GuiDecoratorClip> clips;
};

struct GuiNode {
    std::string class_name;
    std::string decorator_class;
    std::string name;
    std::array<float, 4> rect{};  // x, y, width, height
    std::uint16_t shown = 0;
    std::uint16_t enabled = 0;
    std::optional<GuiTextRecord> text;
    std::optional<GuiTextEditRecord> text_edit;
    std::optional<GuiDecoratorRecord> decorator;
    std::vector<GuiNode> children;

    // 0x20, plus 2 when shown, plus 4 when enabled.
    std::uint16_t widget_flags() const;
};

struct GuiFile {
    std::int16_t version = 0;
    GuiNode root;
    std::uint64_t consumed = 0;  // bytes after the root record are not read
};

GuiFile parse_gui_file(const std::uint8_t* data, std::size_t size);

// The class name a .GUI file's root record names, read without parsing the
// rest: a root of another class is not an error, the load just fails.
std::optional<std::string> gui_file_root_class(const std::vector<std::uint8_t>& bytes);

// The file image parse_gui_file reads back as `file` (padding bytes zero):
// how a screen built in memory reaches the GUI runtime. A node with more
// than 0xffff children cannot be written and fails.
std::vector<std::uint8_t> write_gui_file(const GuiFile& file);

// The first node named `name` in a depth-first, pre-order walk of node and
// its subtree; null when there is none.
GuiNode* find_named_node(GuiNode& node, const std::string& name);
const GuiNode* find_named_node(const GuiNode& node, const std::string& name);

}  // namespace tovik
