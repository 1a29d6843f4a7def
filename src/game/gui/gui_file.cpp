#include "gui_file.h"

#include <string_view>

#include "asset_reader.h"

namespace tovik {
namespace {

enum class NodeKind { text, text_edit, plain, unknown };

NodeKind kind_of(const std::string& class_name) {
    static constexpr std::string_view kPlain[] = {
        "GuiWidget",           "GuiBitmapWidget", "GuiTextListWidget",  "GuiScrollBarWidget",
        "GuiCharacterDisplay", "GuiSliderWidget", "GuiTextArrayWidget", "GuiWeaponDisplay",
        "GuiMLTextWidget",     "GuiMissionList",  "GuiChatWindow",      "GuiSubTitleDisplay",
        "GuiAgentDisplay",     "GuiWeaponStats",  "GuiQuickChat",       "GuiNetMessageArray",
        "GuiMissionStatList"};
    if (class_name == "GuiTextWidget" || class_name == "GuiButtonWidget") return NodeKind::text;
    if (class_name == "GuiTextEditWidget") return NodeKind::text_edit;
    for (std::string_view plain : kPlain) {
        if (class_name == plain) return NodeKind::plain;
    }
    return NodeKind::unknown;
}

constexpr int kMaxDepth = 64;

GuiNode read_node(AssetReader& reader, int depth) {
    if (depth > kMaxDepth) reader.fail("widget tree deeper than 64 levels");
    GuiNode node;
    node.class_name = reader.read_string();
    node.decorator_class = reader.read_string();
    reader.check_name(node.class_name);
    reader.check_name(node.decorator_class);
    if (depth == 0 && node.class_name != "GuiWidget") {
        reader.fail("root class '" + node.class_name + "' is not GuiWidget");
    }
    const NodeKind kind = kind_of(node.class_name);
    if (kind == NodeKind::unknown)
        reader.fail("widget class '" + node.class_name + "' has no hosted Load");
    node.name = reader.read_string();
    reader.align4();
    for (float& v : node.rect) v = reader.read_f32();
    node.shown = reader.read_u16();
    node.enabled = reader.read_u16();
    if (kind == NodeKind::text || kind == NodeKind::text_edit) {
        GuiTextRecord text;
        text.text = reader.read_string();
        text.font = reader.read_string();
        reader.align4();
        for (float& v : text.colour) v = reader.read_f32();
        text.style = reader.read_u32();
        node.text = std::move(text);
    }
    if (kind == NodeKind::text_edit) {
        GuiTextEditRecord edit;
        edit.max_length = static_cast<std::int32_t>(reader.read_u32());
        edit.masked = reader.read_u16();
        node.text_edit = edit;
    }
    if (node.decorator_class == "GuiInterfaceDecorator") {
        GuiDecoratorRecord decorator;
        decorator.ie_name = reader.read_string();
        decorator.node_name = reader.read_string();
        reader.align4();
        for (float& v : decorator.transform) v = reader.read_f32();
        const std::uint16_t clips = reader.read_u16();
        for (std::uint16_t c = 0; c < clips; ++c) {
            GuiDecoratorClip clip;
            clip.name = reader.read_string();
            reader.align4();
            clip.mode = reader.read_u16();
            clip.first_frame = reader.read_u16();
            clip.last_frame = reader.read_u16();
            decorator.clips.push_back(std::move(clip));
        }
        node.decorator = std::move(decorator);
    } else if (!node.decorator_class.empty()) {
        reader.fail("decorator class '" + node.decorator_class + "' is not hosted");
    }
    const std::uint16_t children = reader.read_u16();
    // Room for the children is reserved as they are read, not from the
    // count: a lying count must not allocate before the bytes say so.
    for (std::uint16_t c = 0; c < children; ++c)
        node.children.push_back(read_node(reader, depth + 1));
    return node;
}

}  // namespace

std::uint16_t GuiNode::widget_flags() const {
    return static_cast<std::uint16_t>(0x20 | (shown ? 2 : 0) | (enabled ? 4 : 0));
}

GuiNode* find_named_node(GuiNode& node, const std::string& name) {
    if (node.name == name) return &node;
    for (GuiNode& child : node.children)
        if (GuiNode* found = find_named_node(child, name)) return found;
    return nullptr;
}

GuiFile parse_gui_file(const std::uint8_t* data, std::size_t size) {
    AssetReader reader{data, size, 0, "GUI"};
    reader.require(3);
    if (data[0] != 'G' || data[1] != 'U' || data[2] != 'I') reader.fail("bad magic");
    reader.offset = 4;
    GuiFile file;
    file.version = static_cast<std::int16_t>(reader.read_u16());
    file.root = read_node(reader, 0);
    file.consumed = reader.offset;
    return file;
}

}  // namespace tovik
