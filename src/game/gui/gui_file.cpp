/*
 * Turns the bytes of a .GUI screen into a tree of GuiNode records and back. Parsing moves one
 * AssetReader forward through the data while read_node calls itself for each child, so fields have
 * to be read in exactly the order they are stored. The writer emits the same sequence, and a
 * change to one side needs the matching change on the other. The reader picks a node's optional
 * records by its class names, whereas the writer goes by which optionals are filled, so the two
 * must agree in a tree built by hand.
 */
#include "gui_file.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "asset_reader.h"

namespace tovik {
namespace {

enum class NodeKind { text, text_edit, plain, unknown };

// The result decides which records follow a node's common fields: text has a text record,
// text_edit a text record and then an edit record, plain neither. Names are compared exactly, case
// included.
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

// Bounds the recursion, and with it the stack a file can use up. The root is depth 0, so a node at
// depth 64 is still read and one at depth 65 fails.
constexpr int kMaxDepth = 64;

GuiNode read_node(AssetReader& reader, int depth) {
    if (depth > kMaxDepth) reader.fail("widget tree deeper than 64 levels");
    GuiNode node;
    node.class_name = reader.read_string();
    node.decorator_class = reader.read_string();
    reader.check_name(node.class_name);
    reader.check_name(node.decorator_class);
    // Only the root is tied to one class; below it any class that kind_of knows may appear,
    // GuiWidget included.
    if (depth == 0 && node.class_name != "GuiWidget") {
        reader.fail("root class '" + node.class_name + "' is not GuiWidget");
    }
    const NodeKind kind = kind_of(node.class_name);
    // Records carry no length, so a class of unknown layout cannot be skipped: the reader would
    // not know where the next field starts.
    if (kind == NodeKind::unknown)
        reader.fail("widget class '" + node.class_name + "' has no hosted Load");
    node.name = reader.read_string();
    // The strings before this can end at any offset, while the floats start on a multiple of 4.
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
        // The stored word is unsigned; 0xffffffff becomes -1, which stands for no limit.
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
            // The padding is repeated for each clip, because each name has its own length.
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

// Builds the file image by appending, low byte first. Padding is worked out from the start of
// `bytes`, so the six header bytes must already be there when node() is called.
class GuiFileWriter {
public:
    std::vector<std::uint8_t> bytes;

    // The zero byte is what ends the string, so the text itself must not contain one.
    void text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
    }
    // Rounds the size up to a multiple of 4: 13 becomes 16, and 16 stays 16.
    void align4() { bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0); }
    void u16(std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // Stores the float's bit pattern rather than a converted value, so negative zero keeps its
    // sign.
    void f32(float v) {
        std::uint32_t word = 0;
        std::memcpy(&word, &v, sizeof word);
        u32(word);
    }
    // Fails instead of narrowing: 65536 would be written as 0, and the entries after it would be
    // read as other fields.
    std::uint16_t count(std::size_t n) {
        if (n > 0xffff) throw std::runtime_error("GUI: a count above 0xffff cannot be written");
        return static_cast<std::uint16_t>(n);
    }

    void node(const GuiNode& node) {
        text(node.class_name);
        // A filled `decorator` decides the class name, so code that builds a node need not set
        // decorator_class as well. Without one, decorator_class should be empty, since read_node
        // accepts no other class without a record.
        text(node.decorator ? "GuiInterfaceDecorator" : node.decorator_class);
        text(node.name);
        align4();
        for (const float v : node.rect) f32(v);
        u16(node.shown);
        u16(node.enabled);
        if (node.text) {
            text(node.text->text);
            text(node.text->font);
            align4();
            for (const float v : node.text->colour) f32(v);
            u32(node.text->style);
        }
        if (node.text_edit) {
            u32(static_cast<std::uint32_t>(node.text_edit->max_length));
            u16(node.text_edit->masked);
        }
        if (node.decorator) {
            text(node.decorator->ie_name);
            text(node.decorator->node_name);
            align4();
            for (const float v : node.decorator->transform) f32(v);
            u16(count(node.decorator->clips.size()));
            for (const GuiDecoratorClip& clip : node.decorator->clips) {
                text(clip.name);
                align4();
                u16(clip.mode);
                u16(clip.first_frame);
                u16(clip.last_frame);
            }
        }
        u16(count(node.children.size()));
        for (const GuiNode& child : node.children) this->node(child);
    }
};

}  // namespace

// The name starts after four magic bytes and two version bytes. The search for its zero stops at
// the end of the data, so a short file or an unterminated name gives nullopt. The magic is not
// compared here.
std::optional<std::string> gui_file_root_class(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kRootOffset = 6;
    if (bytes.size() <= kRootOffset) return std::nullopt;
    const auto* start = bytes.data() + kRootOffset;
    const void* end = std::memchr(start, 0, bytes.size() - kRootOffset);
    if (!end) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(start), static_cast<const std::uint8_t*>(end) - start);
}

std::vector<std::uint8_t> write_gui_file(const GuiFile& file) {
    GuiFileWriter writer;
    writer.bytes = {'G', 'U', 'I', 0};
    writer.u16(static_cast<std::uint16_t>(file.version));
    writer.node(file.root);
    // A member of a local is not moved implicitly on return; without std::move the whole image
    // would be copied.
    return std::move(writer.bytes);
}

// Any nonzero value counts as set: shown 1 with enabled 0 gives 0x22, both set give 0x26.
std::uint16_t GuiNode::widget_flags() const {
    return static_cast<std::uint16_t>(0x20 | (shown ? 2 : 0) | (enabled ? 4 : 0));
}

// When names repeat, the earliest node in file order wins. An empty name matches the first unnamed
// node.
const GuiNode* find_named_node(const GuiNode& node, const std::string& name) {
    if (node.name == name) return &node;
    for (const GuiNode& child : node.children)
        if (const GuiNode* found = find_named_node(child, name)) return found;
    return nullptr;
}

GuiNode* find_named_node(GuiNode& node, const std::string& name) {
    // The cast removes only the const added for this call; the node came in as non-const.
    return const_cast<GuiNode*>(find_named_node(static_cast<const GuiNode&>(node), name));
}

GuiFile parse_gui_file(const std::uint8_t* data, std::size_t size) {
    AssetReader reader{data, size, 0, "GUI"};
    reader.require(3);
    if (data[0] != 'G' || data[1] != 'U' || data[2] != 'I') reader.fail("bad magic");
    // The fourth byte is passed over without being compared; write_gui_file puts a zero there.
    reader.offset = 4;
    GuiFile file;
    file.version = static_cast<std::int16_t>(reader.read_u16());
    file.root = read_node(reader, 0);
    file.consumed = reader.offset;
    return file;
}

}  // namespace tovik
