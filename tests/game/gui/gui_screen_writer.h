#pragma once
// Writes widget trees out in the .GUI layout, so that tests serve their own
// screen files through the recording host.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "binary_writer.h"

namespace tovik::test {

// A widget description written out in the .GUI layout.
struct NodeSpec {
    std::string class_name = "GuiWidget";
    std::string name;
    std::vector<NodeSpec> children;
    bool shown = true;
    bool enabled = true;
    std::vector<std::string> clips;  // non-empty: the node is decorated
    bool decorated = false;
    std::array<float, 4> rect{10.0f, 20.0f, 100.0f, 40.0f};  // x, y, width, height
    // A decorated node's clip ranges (mode, first and last frame), one per
    // clip name; clips without one play frames 0 to 30 once.
    std::vector<std::array<std::uint16_t, 3>> clip_ranges;
    // A decorated node's four rows of three; empty writes 0 to 11.
    std::vector<float> decorator_transform;
    // A text, button or text edit node's text record: its text, font name,
    // colour (red, green, blue) and style (0 left, 1 right, 2 centred, 3
    // scrolled).
    std::string text = "Hello";
    std::string font = "callout";
    std::array<float, 3> text_colour{0.25f, 0.5f, 0.75f};
    std::uint32_t text_style = 3;
    // A text edit node's longest text and whether it shows '#' for each
    // character typed.
    std::uint32_t edit_max_length = 12;
    bool edit_masked = true;
};

class GuiWriter {
public:
    std::vector<std::uint8_t> bytes;
    void string(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    void pad4() {
        while (bytes.size() % 4) bytes.push_back(0xEE);
    }
    void u16(std::uint16_t v) { append_u16(bytes, v); }
    void u32(std::uint32_t v) { append_u32(bytes, v); }
    void f32(float v) {
        std::uint32_t b;
        std::memcpy(&b, &v, 4);
        u32(b);
    }
    void node(const NodeSpec& spec) {
        const bool decorated = spec.decorated || !spec.clips.empty();
        string(spec.class_name);
        string(decorated ? "GuiInterfaceDecorator" : "");
        string(spec.name);
        pad4();
        for (float v : spec.rect) f32(v);
        u16(spec.shown ? 1 : 0);
        u16(spec.enabled ? 1 : 0);
        const bool text = spec.class_name == "GuiTextWidget" ||
                          spec.class_name == "GuiButtonWidget" ||
                          spec.class_name == "GuiTextEditWidget";
        if (text) {
            string(spec.text);
            string(spec.font);
            pad4();
            for (float v : spec.text_colour) f32(v);
            u32(spec.text_style);
        }
        if (spec.class_name == "GuiTextEditWidget") {
            u32(spec.edit_max_length);
            u16(spec.edit_masked ? 1 : 0);
        }
        if (decorated) {
            string("");
            string("node_" + spec.name);
            pad4();
            for (int i = 0; i < 12; ++i)
                f32(spec.decorator_transform.size() == 12 ? spec.decorator_transform[static_cast<std::size_t>(i)]
                                                          : static_cast<float>(i));
            u16(static_cast<std::uint16_t>(spec.clips.size()));
            for (std::size_t c = 0; c < spec.clips.size(); ++c) {
                string(spec.clips[c]);
                pad4();
                const std::array<std::uint16_t, 3> range =
                    c < spec.clip_ranges.size() ? spec.clip_ranges[c] : std::array<std::uint16_t, 3>{1, 0, 30};
                for (const std::uint16_t word : range) u16(word);
            }
        }
        u16(static_cast<std::uint16_t>(spec.children.size()));
        for (const NodeSpec& child : spec.children) node(child);
    }
};

// A node of a class with a name and nothing else set.
inline NodeSpec node(const std::string& class_name, const std::string& name) {
    NodeSpec spec;
    spec.class_name = class_name;
    spec.name = name;
    return spec;
}

// The message box file: three layouts, the third with a text edit.
inline NodeSpec message_box_file() {
    NodeSpec root = node("GuiWidget", "msgbox");
    for (int k = 0; k < 3; ++k) {
        const std::string d = std::to_string(k);
        NodeSpec frame = node("GuiWidget", "messagebox" + d);
        frame.children = {node("GuiTextWidget", "title" + d),
                          node(k == 2 ? "GuiTextEditWidget" : "GuiTextWidget", "message" + d),
                          node("GuiButtonWidget", "button1" + d),
                          node("GuiButtonWidget", "button2" + d)};
        root.children.push_back(frame);
    }
    return root;
}

// The keyboard screen: a title, the edit box and five rows of keys.
inline NodeSpec keyboard_file() {
    NodeSpec root = node("GuiWidget", "keyboard");
    root.children = {node("GuiTextWidget", "label_title"), node("GuiTextEditWidget", "editbox2")};
    NodeSpec keys = node("GuiWidget", "keys");
    for (int count : {14, 14, 13, 13, 3}) {
        NodeSpec row = node("GuiWidget", "row");
        for (int c = 0; c < count; ++c) row.children.push_back(node("GuiButtonWidget", "key"));
        keys.children.push_back(row);
    }
    root.children.push_back(keys);
    return root;
}

// The end-of-game summary page "SUMMARY": the mission's par, time and
// completed labels without lists to pick from, so Cross reaches the screen
// itself.
inline NodeSpec summary_screen_file() {
    NodeSpec group = node("GuiWidget", "current_parameters_grp");
    for (const char* name : {"value_par", "label_par", "value_time", "label_time",
                             "value_completed", "label_objectives_missed"})
        group.children.push_back(node("GuiTextWidget", name));
    NodeSpec root = node("GuiWidget", "SUMMARY");
    root.children = {group};
    return root;
}

inline std::vector<std::uint8_t> gui_bytes(const NodeSpec& root) {
    GuiWriter w;
    w.bytes = {'G', 'U', 'I', 0};
    w.u16(7);
    w.node(root);
    return w.bytes;
}

}  // namespace tovik::test
