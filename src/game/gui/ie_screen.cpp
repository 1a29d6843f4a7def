/*
 * Turns a parsed node tree into flat tables and runs live elements and text objects on top of
 * them. The constructor copies the tree depth first through add_node; start_node later puts an
 * element on a node, with a text object if the node has a text box, and the setters work on these
 * by index. Removal only sets a freed flag, so indices keep their meaning, whereas references die
 * when their table grows. step_text visits the texts in shown_texts, which must stay in step with
 * the elements' shown flags.
 */
#include "ie_screen.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "console_float.h"

namespace tovik {

void raise_ie_screen_error(std::string_view site, std::string_view message) {
    std::string text = "IE screen ";
    text += site;
    text += ": ";
    text += message;
    throw std::runtime_error(text);
}

namespace {

// The screen's 2-D axes are the file's x and z; y is depth.
std::array<float, 4> screen_point(const std::array<float, 3>& p) {
    // The fourth component marks a point as present: text_far_corner is zeroed when there is none,
    // and start_node tests that component to tell the two apart.
    return {p[0], p[2], p[1], 1.0f};
}

void erase_all(std::vector<std::int32_t>& list, std::int32_t value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

}  // namespace

IeScreen::IeScreen(const IeFile& file, std::int32_t font, IeTextureService* textures)
    : version(file.version), text_font(font) {
    nodes[add_node(file.root, textures, false)].active = true;
    for (const IeFileNode& child : file.root.children) {
        if (child.name == "preview") {
            raise_ie_screen_error(
                "003e7c24", "the preview element (003ef010, 003ee740, 003f4510) is not hosted");
        }
    }
}

// Takes its slot before it descends, so a parent's index is lower than those of its descendants.
// Filling the node is confined to the inner block because the recursion grows the table and would
// leave the reference n dangling.
std::int32_t IeScreen::add_node(const IeFileNode& file_node, IeTextureService* textures,
                                bool is_child) {
    const auto index = static_cast<std::int32_t>(nodes.size());
    nodes.emplace_back();
    {
        IeNode& n = nodes.back();
        n.name = file_node.name;
        n.is_child = is_child;
        n.texture = -1;
        n.texture_bound = true;
        if (!file_node.texture_name.empty()) {
            n.texture_name = file_node.texture_name + ".TDX";
            // The limit counts the four-character suffix: a 121-character name gives 125 and
            // passes, 122 gives 126 and throws.
            if (n.texture_name.size() > 125) {
                raise_ie_screen_error("003ef864", "a truncated texture name is not hosted");
            }
            if (textures != nullptr) {
                n.texture = textures->find_texture(n.texture_name);
            } else {
                n.texture_bound = false;
            }
        }
        n.colours.reserve(file_node.colours.size());
        for (const auto& c : file_node.colours) {
            std::array<std::uint8_t, 4> bytes{};
            for (std::size_t k = 0; k < 4; ++k)
                bytes[k] = static_cast<std::uint8_t>(unit_to_byte(c[k]));
            n.colours.push_back(bytes);
        }
        const auto& t = file_node.transform;
        // Twelve floats form four rows of three; the added column is 0, 0, 0, 1. Floats 9 to 11
        // land in row 3, the translation that place_element reads.
        for (std::size_t row = 0; row < 4; ++row) {
            for (std::size_t col = 0; col < 3; ++col) n.matrix[row][col] = t[row * 3 + col];
            n.matrix[row][3] = row == 3 ? 1.0f : 0.0f;
        }
        n.positions = file_node.positions;
        n.tracks.reserve(file_node.tracks.size());
        for (const IeFileTrack& file_track : file_node.tracks) {
            IeTrack track;
            track.kind = file_track.kind;
            track.scalar_keys = file_track.scalar_keys;
            track.colour_keys = file_track.colour_keys;
            if (file_track.vertex_tracks.size() > n.positions.size()) {
                raise_ie_screen_error("003f0d98",
                                      "a VERTEX sub-track past the node's positions (out-of-bounds "
                                      "binding) is not hosted");
            }
            for (std::size_t i = 0; i < file_track.vertex_tracks.size(); ++i) {
                IeVertexTrack sub;
                sub.vertex = static_cast<std::uint32_t>(i);
                sub.keys = file_track.vertex_tracks[i];
                track.vertex_tracks.push_back(std::move(sub));
            }
            n.tracks.push_back(std::move(track));
        }
        n.uvs = file_node.uvs;
        n.faces.reserve(file_node.faces.size());
        for (const auto& face : file_node.faces) {
            std::array<std::uint16_t, 9> words{};
            for (std::size_t k = 0; k < 9; ++k) words[k] = static_cast<std::uint16_t>(face[k]);
            n.faces.push_back(words);
        }
        for (const IeFileText& text : file_node.texts) {
            if (text.points.empty()) continue;
            if (text.kind == 0) {
                n.text_corner = screen_point(text.points[0]);
                n.text_far_corner = {};
                if (text.count >= 2 && text.points.size() >= 2) {
                    const auto& p0 = text.points[0];
                    const auto& p1 = text.points[1];
                    // Squared distance between the two points. When they coincide the far corner
                    // stays zeroed, and start_node gives the box its default size.
                    float spread = 0.0f;
                    for (std::size_t k = 0; k < 3; ++k) {
                        const float d = sub_flush_denormal(p1[k], p0[k]);
                        spread = add_flush_denormal(spread, mul_flush_denormal(d, d));
                    }
                    if (spread != 0.0f) n.text_far_corner = screen_point(p1);
                }
                n.has_text_box = true;
            } else {
                const auto& p = text.points[0];
                n.next_offset = {p[0], p[2], p[1]};
                n.has_next = true;
            }
        }
    }
    std::vector<std::int32_t> children;
    children.reserve(file_node.children.size());
    for (const IeFileNode& child : file_node.children) {
        children.push_back(add_node(child, textures, true));
    }
    IeNode& n = nodes[static_cast<std::size_t>(index)];
    n.children = std::move(children);
    // Short-circuiting guards the textures pointer: it may be null only when the node is
    // untextured (texture is -1) or unbound, and both are settled before it is used. An unbound
    // texture, or one whose words are not known, leaves translucency_known false.
    if (n.texture_bound && (n.texture < 0 || textures->texture_words_known())) {
        bool translucent =
            n.texture >= 0 && (textures->texture_record_word(n.texture) & 0x100u) != 0;
        if (!translucent) {
            translucent = std::any_of(n.colours.begin(), n.colours.end(),
                                      [](const auto& c) { return c[3] != 255; });
        }
        n.translucent = translucent;
        n.translucency_known = true;
    }
    return index;
}

IeNode& IeScreen::node(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= nodes.size()) {
        raise_ie_screen_error("node", "null node");
    }
    return nodes[static_cast<std::size_t>(index)];
}

// Checks only the range and so also returns freed elements, whose slots stay in the table.
IeElement& IeScreen::element_unchecked(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= elements.size()) {
        raise_ie_screen_error("element", "null element");
    }
    return elements[static_cast<std::size_t>(index)];
}

IeElement& IeScreen::element(std::int32_t index) {
    IeElement& e = element_unchecked(index);
    if (e.freed) raise_ie_screen_error("003eee70", "use of an element its node removed and freed");
    return e;
}

IeTextObject& IeScreen::text_object(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= text_objects.size()) {
        raise_ie_screen_error("003d0940", "null text object");
    }
    IeTextObject& object = text_objects[static_cast<std::size_t>(index)];
    if (object.freed) {
        raise_ie_screen_error("003e8ec0", "use of a text object its element's destructor freed");
    }
    return object;
}

// Looks at direct children only and compares case-sensitively; among equal names the first in file
// order wins.
std::int32_t IeScreen::find_child(std::int32_t node_index, std::string_view name) {
    for (std::int32_t child : node(node_index).children) {
        if (nodes[static_cast<std::size_t>(child)].name == name) return child;
    }
    return -1;
}

// Depth first, the node itself included: a match deep under the first child wins over the second
// child itself.
std::int32_t IeScreen::find_descendant(std::int32_t node_index, std::string_view name) {
    if (node(node_index).name == name) return node_index;
    // Copied: the recursion takes references into the table afresh.
    const std::vector<std::int32_t> children = nodes[static_cast<std::size_t>(node_index)].children;
    for (std::int32_t child : children) {
        const std::int32_t found = find_descendant(child, name);
        if (found >= 0) return found;
    }
    return -1;
}

// Activates the node and its whole subtree but makes an element for this node alone. Each call
// appends another element. A new text object goes straight into shown_texts because an element
// begins with shown set.
std::int32_t IeScreen::start_node(std::int32_t node_index) {
    node(node_index).active = true;
    for (std::int32_t child : nodes[static_cast<std::size_t>(node_index)].children) {
        set_node_active(child, true, true);
    }
    const IeNode& n = nodes[static_cast<std::size_t>(node_index)];
    std::int32_t object_index = -1;
    if (n.has_text_box) {
        IeTextObject object;
        object.x = cvt_w_s(n.text_corner[0]);
        object.y = cvt_w_s(n.text_corner[1]);
        if (n.text_far_corner[3] <= 0.0f) {
            object.width = 1000;
            object.height = 1000;
        } else {
            // Width runs from the corner to the far corner, height the other way round, so the far
            // corner is expected at a smaller second coordinate. Corner (10, 20) and far corner
            // (110, 5) give width 100 and height 15.
            object.width = cvt_w_s(sub_flush_denormal(n.text_far_corner[0], n.text_corner[0]));
            object.height = cvt_w_s(sub_flush_denormal(n.text_corner[1], n.text_far_corner[1]));
        }
        object.font = text_font;
        object.colour = text_colour;
        object.scroll_offset = -static_cast<float>(object.width);
        object_index = static_cast<std::int32_t>(text_objects.size());
        text_objects.push_back(std::move(object));
        log_text_change(0, object_index);
        shown_texts.push_back(object_index);
    }
    IeElement e;
    e.node = static_cast<std::uint32_t>(node_index);
    for (std::size_t k = 0; k < 4; ++k)
        e.colour[k] = static_cast<std::uint8_t>(unit_to_byte(n.diffuse[k]));
    for (std::size_t k = 0; k < 4; ++k) e.matrix[k][k] = 1.0f;
    e.text_object = object_index;
    const auto element_index = static_cast<std::int32_t>(elements.size());
    elements.push_back(e);
    nodes[static_cast<std::size_t>(node_index)].elements.push_back(element_index);
    return element_index;
}

std::int32_t IeScreen::start_child(std::int32_t node_index, std::string_view name) {
    const std::int32_t child = find_child(node_index, name);
    return child < 0 ? -1 : start_node(child);
}

void IeScreen::set_node_active(std::int32_t node_index, bool value, bool recursive) {
    node(node_index).active = value;
    if (!recursive) return;
    for (std::int32_t child : nodes[static_cast<std::size_t>(node_index)].children) {
        set_node_active(child, value, true);
    }
}

void IeScreen::set_node_visible(std::int32_t node_index, bool value) {
    node(node_index).visible = value;
}

void IeScreen::set_node_absolute(std::int32_t node_index, bool value) {
    node(node_index).absolute = value;
}

void IeScreen::set_node_offset_order(std::int32_t node_index, std::uint8_t value) {
    node(node_index).offset_order = value;
}

void IeScreen::log_text_change(std::uint8_t kind, std::int32_t text_object) {
    // Past the limit the older half goes at once, so that each change costs
    // the same on average however long the screen stands.
    if (text_changes.size() >= kTextChangeLimit)
        text_changes.erase(text_changes.begin(), text_changes.begin() + kTextChangeLimit / 2);
    text_changes.push_back({kind, text_object});
}

void IeScreen::set_element_visible(std::int32_t element_index, bool shown) {
    IeElement& e = element(element_index);
    // Without this return, showing a shown element would list its text twice in shown_texts and
    // step_text would step it twice per call.
    if (e.shown == shown) return;
    if (e.text_object >= 0) {
        if (shown) {
            log_text_change(0, e.text_object);
            shown_texts.push_back(e.text_object);
        } else {
            log_text_change(1, e.text_object);
            erase_all(shown_texts, e.text_object);
        }
    }
    e.shown = shown;
}

// Retires the element without moving others: it and its text object are flagged freed but stay in
// their tables, so existing indices keep their meaning and later use through element or
// text_object throws.
void IeScreen::remove_element(std::int32_t element_index) {
    IeElement& e = element(element_index);
    IeNode& n = node(static_cast<std::int32_t>(e.node));
    for (std::int32_t listed : n.elements) {
        if (listed != element_index) continue;
        if (e.text_object >= 0) {
            log_text_change(1, e.text_object);
            erase_all(shown_texts, e.text_object);
            text_objects.at(static_cast<std::size_t>(e.text_object)).freed = true;
        }
        e.freed = true;
    }
    // Done after the loop because the loop iterates this same list. A node left without elements
    // goes inactive; its children keep their own flags.
    erase_all(n.elements, element_index);
    if (n.elements.empty()) n.active = false;
}

void IeScreen::place_element(std::int32_t element_index, float v) {
    IeElement& e = element(element_index);
    const IeMatrix& m = node(static_cast<std::int32_t>(e.node)).matrix;
    // Subtracts the node's translation so that the two add up to the target. With a translation of
    // (40, 10, 5) and v of 200 the offset is (120, -10, 195).
    e.offset = {160.0f - m[3][0], -m[3][1], v - m[3][2], 1.0f};
}

void IeTextObject::assign_text(std::string value) {
    text = std::move(value);
    // Zero makes the next step_scroll take its own clock as the starting point, so time spent
    // under the old text is not counted.
    last_clock = 0.0f;
    scroll_offset = -static_cast<float>(width);
    fade_rate = 0.0f;
    fading = false;
    scroll_done = false;
}

void IeTextObject::set_colour(const std::array<float, 4>& value) {
    if (!fading) colour = value;
}

void IeTextObject::fade_to(float target, float seconds) {
    if (seconds == 0.0f) {
        colour[3] = target;
        fading = false;
        return;
    }
    fade_target = target;
    // The rate is alpha per millisecond, signed by direction: from 1 to 0 over 2 seconds is -1 /
    // 2000 = -0.0005.
    fade_rate = div_flush_denormal(sub_flush_denormal(target, colour[3]),
                                   mul_flush_denormal(seconds, 1000.0f));
    fading = true;
}

void IeTextObject::step_scroll(std::int32_t clock, const IeTextWidth& width_of) {
    if (font == 0) return;
    const auto c = static_cast<float>(clock);
    // On the first step elapsed becomes 0, so a fade does not move yet.
    if (last_clock == 0.0f) last_clock = c;
    const float elapsed = sub_flush_denormal(c, last_clock);
    last_clock = c;
    if (fading) {
        colour[3] = add_flush_denormal(colour[3], mul_flush_denormal(elapsed, fade_rate));
        // The fade is over once the remaining distance and the rate disagree in sign. Falling from
        // 1 to 0 at -0.0005, after 1500 ms the alpha is 0.25 and the remainder -0.25 agrees; after
        // 2100 ms it is -0.05, the remainder 0.05 disagrees, and the alpha is snapped to 0.
        if ((sub_flush_denormal(fade_target, colour[3]) <= 0.0f) != (fade_rate <= 0.0f)) {
            colour[3] = fade_target;
            fading = false;
        }
    }
    if (mode != 3) return;
    if (!width_of) {
        raise_ie_screen_error("0036aa50",
                              "the scroll-mode text width (font service) is not hosted");
    }
    const std::int32_t w = width_of(*this);
    // The divisor is both a threshold and the milliseconds per unit of offset: at the default 12 a
    // step of 36 ms moves the text by 3, and one of 12 ms or less leaves it in place.
    if (elapsed > scroll_divisor) {
        scroll_offset =
            add_flush_denormal(scroll_offset, div_flush_denormal(elapsed, scroll_divisor));
        if (scroll_offset > static_cast<float>(w)) scroll_done = true;
    }
}

void IeScreen::set_text(std::int32_t text_object_index, std::string text) {
    text_object(text_object_index).assign_text(std::move(text));
}

void IeScreen::step_text(std::int32_t clock, const IeTextWidth& width) {
    // Requests queued since the last step replace the previous batch. The clear guarantees an
    // empty queue, which a moved-from vector does not promise.
    current_requests = std::move(pending_requests);
    pending_requests.clear();
    // No freed check is needed here because remove_element takes freed texts out of this list.
    for (std::int32_t index : shown_texts) {
        text_objects[static_cast<std::size_t>(index)].step_scroll(clock, width);
    }
}

void IeScreen::queue_text(std::string text, std::int32_t slot, const std::array<float, 4>& values,
                          std::int32_t width, std::int32_t flags) {
    pending_requests.push_back({std::move(text), slot, values, width, flags});
}

int IeScreen::anchor_kind(std::uint32_t tag, std::ostream& errors) const {
    if (tag == 0) return 0;
    // The painter's tags of the canvas children.
    if ((tag & 0x10000u) != 0) return 1;
    // The rest of the tag is the node index plus one, so that 0 can mean no tag: 0x20003 gives 3
    // and names nodes[2].
    const std::uint32_t index = tag & ~0x20000u;
    if (index == 0 || index > nodes.size()) {
        errors << "Play GUI (port-only, 132fx1 wide): ignoring invalid HUD anchor tag " << index
               << " for a screen with " << nodes.size() << " nodes\n";
        return 0;
    }
    std::string name = nodes[index - 1].name;
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    const auto has = [&name](std::initializer_list<std::string_view> parts) {
        for (const std::string_view part : parts)
            if (name.find(part) != std::string::npos) return true;
        return false;
    };
    // Order matters when a name holds words of both lists: one with lockon and reticle in it is
    // free, not centred. A name matching neither is anchored.
    if (has({"callout", "target_lock", "targetlock", "fptarget", "lockon"})) return 2;
    if (has({"reticle", "crosshair", "scope"})) return 0;
    return 1;
}

}  // namespace tovik
