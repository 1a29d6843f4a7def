/*
 * Turns a motion list and clip headers into a graph of nodes and prints that graph as line-based
 * text. The parsed motions and clips first become leaf nodes in one GraphCollector; collect_graph
 * then runs the image's builder entries with machines that refer to that same collector. Names
 * pass through register_node and resolve_node, which cut them to the same length, so both sides
 * agree on a key. The text grows in memory and bad input throws std::runtime_error, so a caller
 * gets a complete manifest or none.
 */
#include "graph_manifest_writer.h"

#include "derived_data.h"
#include "mod_set.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace tovik::derived {

namespace {

// Tab to carriage return, then 0x1C to 0x20. The controls 0x1C to 0x1F split tokens too, which
// std::isspace in the C locale would not do.
bool is_skas_separator(std::uint8_t byte) {
    return (byte >= 0x09 && byte <= 0x0D) || (byte >= 0x1C && byte <= 0x20);
}

// The tokens are views into the caller's text, so that buffer must outlive them.
std::vector<std::string_view> skas_tokens(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_skas_separator(static_cast<std::uint8_t>(text[at]))) {
            ++at;
        }
        const std::size_t start = at;
        while (at < text.size() && !is_skas_separator(static_cast<std::uint8_t>(text[at]))) {
            ++at;
        }
        // Trailing separators leave at equal to start, and no empty token is stored.
        if (at > start) {
            tokens.push_back(text.substr(start, at - start));
        }
    }
    return tokens;
}

// A decimal number in fixed or exponent notation, optionally after one "+".
double skas_duration(std::string_view token) {
    // std::from_chars takes a minus sign but no plus, so one plus is removed by hand. A second
    // sign is refused here because "+-1" would otherwise parse as -1.
    if (!token.empty() && token.front() == '+') {
        token.remove_prefix(1);
        if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
            throw std::runtime_error("Invalid SKAS default duration");
        }
    }
    double value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value,
                                        std::chars_format::general);
    // The whole token must be used up: "0.5s" stops at the "s" and fails. A value too large for a
    // double fails through result.ec. from_chars also reads "inf" and "nan", which
    // graph_manifest_text turns away.
    if (token.empty() || result.ec != std::errc() || result.ptr != token.data() + token.size()) {
        throw std::runtime_error("Invalid SKAS default duration");
    }
    return Machine::to_single(value);
}

// Does no bounds check, so the caller must know that at + 3 is inside the span. The bytes 10 27 00
// 00 (hex) give 10000.
std::uint32_t graph_manifest_writer_le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 |
           std::uint32_t{bytes[at + 2]} << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

// The manifest's lines, each field after a single space.
class ManifestLines {
public:
    // The line feed goes in front of each line but the first, so finish has just the last one to
    // add. The keyword is written as it stands and may carry fixed fields, as in "BUILDERS 17 17".
    ManifestLines& line(std::string_view keyword) {
        if (!text_.empty()) {
            text_.push_back('\n');
        }
        text_ += keyword;
        return *this;
    }
    ManifestLines& quoted(std::string_view value) { return field(quote_manifest_string(value)); }
    // Each floating-point field comes through here, so an infinity or NaN from a clip header or a
    // builder stops the manifest instead of being printed.
    ManifestLines& real(double value) {
        if (!std::isfinite(value)) {
            throw std::runtime_error("Nonfinite constructor arithmetic");
        }
        return field(format_real(value));
    }
    ManifestLines& integer(std::int64_t value) { return field(std::to_string(value)); }
    ManifestLines& flag(bool value) { return field(value ? "1" : "0"); }
    std::string finish() { return text_ + "\n"; }

private:
    ManifestLines& field(std::string_view value) {
        text_.push_back(' ');
        text_ += value;
        return *this;
    }
    std::string text_;
};

// Writes the NODE line with the rotation at its end, then the lines its type calls for, then
// ENDNODE. The range test relies on leaf and selector being the lowest and highest supported type
// values.
void write_node(ManifestLines& out, std::size_t index, const ManifestNode& node) {
    if (node.type < ManifestNode::leaf || node.type > ManifestNode::selector) {
        throw std::runtime_error("Unsupported node type in native manifest");
    }
    out.line("NODE").integer(static_cast<std::int64_t>(index)).integer(node.type).quoted(node.name);
    for (const double component : node.rotation) {
        out.real(component);
    }
    // A controlled leaf gets the same LEAF line as a plain one, followed by its CONTROL line
    // below.
    if (node.type == ManifestNode::leaf || node.type == ManifestNode::controlled_leaf) {
        out.line("LEAF")
            .quoted(node.clip)
            .integer(node.reserved)
            .flag(node.reverse)
            .flag(node.mirror)
            .real(node.start)
            .real(node.end)
            .real(node.phase)
            .real(node.scale)
            .real(node.duration)
            .integer(node.parameter)
            .integer(node.byte_parameter)
            .flag(node.clip_flag)
            .flag(node.control_flag);
    }
    if (node.type == ManifestNode::controlled_leaf) {
        out.line("CONTROL")
            .integer(node.channel)
            .real(node.control_a)
            .real(node.control_b)
            .real(node.control_vector[0])
            .real(node.control_vector[1])
            .real(node.control_vector[2]);
    } else if (node.type == ManifestNode::slider) {
        // The child count ends the line, so a reader knows how many CHILD lines follow.
        out.line("SLIDER")
            .integer(node.channel)
            .flag(node.slider_flag != 0)
            .integer(node.slider_byte)
            .integer(static_cast<std::int64_t>(node.slider_children.size()));
        for (const SliderChild& child : node.slider_children) {
            out.line("CHILD").integer(child.node).real(child.first).real(child.second);
        }
    } else if (node.type == ManifestNode::selector) {
        out.line("SELECTOR")
            .integer(node.channel)
            .integer(static_cast<std::int64_t>(node.selector_children.size()));
        for (const SelectorChild& child : node.selector_children) {
            // Rules nest the same way: each child states its rule count before its RULE lines.
            out.line("CHILD")
                .integer(child.node)
                .integer(static_cast<std::int64_t>(child.rules.size()));
            for (const SelectorRule& rule : child.rules) {
                // The two -1 fields and the closing 0 are constants, the same for each rule; only
                // the range and the two flags come from SelectorRule.
                out.line("RULE")
                    .real(rule.low)
                    .real(rule.high)
                    .integer(-1)
                    .flag(rule.flag_a)
                    .flag(rule.flag_b)
                    .integer(-1)
                    .integer(0);
            }
        }
    }
    out.line("ENDNODE");
}

}  // namespace

// Checks the bytes, splits them into tokens and reads six fixed header tokens, then a run of
// anchor and file records in any order. Since it works on tokens, line breaks and indentation
// carry no meaning. Empty input fails at the identifier test.
SkasMotionList parse_skas(std::span<const std::uint8_t> bytes) {
    std::size_t size = bytes.size();
    // Zero bytes at the end are dropped, so a padded buffer parses like its text alone. A zero
    // byte before the last text byte is still an error.
    while (size > 0 && bytes[size - 1] == 0) {
        --size;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] >= 0x80) {
            throw std::runtime_error("SKAS is not ASCII");
        }
        if (bytes[i] == 0) {
            throw std::runtime_error("Embedded NUL in SKAS");
        }
    }
    const std::vector<std::string_view> tokens =
        skas_tokens(std::string_view(reinterpret_cast<const char*>(bytes.data()), size));
    static constexpr std::string_view identifier[] = {"Identifier:", "SKA_NAME_LIST",
                                                      "Version_number:", "1"};
    // The size test must come first, as std::equal reads four tokens without knowing where the
    // vector ends.
    if (tokens.size() < 4 || !std::equal(identifier, identifier + 4, tokens.begin())) {
        throw std::runtime_error("Unsupported SKAS identifier/version");
    }
    if (tokens.size() < 6 || tokens[4] != "Default_crossfade_duration:") {
        throw std::runtime_error("Missing SKAS default duration");
    }
    SkasMotionList list;
    list.default_crossfade = skas_duration(tokens[5]);
    std::size_t at = 6;
    // The unit is optional; without it the records start directly at token 6.
    if (at < tokens.size() && tokens[at] == "(seconds)") {
        ++at;
    }
    while (at < tokens.size()) {
        const std::string_view keyword = tokens[at];
        // The bounds test is part of the match, so a keyword at the end without its value falls
        // through to the unsupported-token error.
        if (keyword == "Anchor_name:" && at + 1 < tokens.size()) {
            std::array<std::int32_t, 4> codes{};
            const std::string_view anchor = tokens[at + 1];
            // Four character codes, padded with zeros or cut: "AB" gives 65, 66, 0, 0 and "ABCDE"
            // loses its E.
            for (std::size_t i = 0; i < 4 && i < anchor.size(); ++i) {
                codes[i] = static_cast<std::uint8_t>(anchor[i]);
            }
            list.anchors.push_back(codes);
            at += 2;
        } else if (keyword == "File_name:" && at + 2 < tokens.size()) {
            for (const std::string_view name : {tokens[at + 1], tokens[at + 2]}) {
                for (const char c : name) {
                    // Separators and bytes from 0x80 up are already gone, so this catches the
                    // remaining control characters and 0x7F.
                    if (c < 0x20 || c > 0x7E) {
                        throw std::runtime_error("Invalid SKAS name");
                    }
                }
            }
            // The list names clips without a suffix: "walk" is stored as "walk.ska", the form
            // bind_clips looks up.
            list.entries.push_back(
                {std::string(tokens[at + 1]), std::string(tokens[at + 2]) + ".ska"});
            at += 3;
        } else {
            throw std::runtime_error("Unsupported SKAS token '" + std::string(keyword) + "'");
        }
    }
    return list;
}

// Uses the version at byte 0, the frame count at 4, the seconds per frame at 12 and four flag
// bytes at 16. Bytes 8 to 11 are not looked at.
ClipInfo read_clip_header(std::string_view member_name, std::span<const std::uint8_t> header) {
    if (header.size() < 20) {
        throw std::runtime_error("Truncated animation clip header");
    }
    const std::uint32_t version = graph_manifest_writer_le32(header, 0);
    const std::uint32_t frames = graph_manifest_writer_le32(header, 4);
    if (version != 3 || frames < 1 || frames > 10000) {
        throw std::runtime_error("Unsupported graph clip header");
    }
    // The four bytes are the bit pattern of a float, so they are reinterpreted, not converted.
    const double time_per_frame = std::bit_cast<float>(graph_manifest_writer_le32(header, 12));
    ClipInfo clip;
    clip.name = std::string(member_name);
    // 30 frames at 0.5 give 15. A nonfinite result is not refused here but when the LEAF line is
    // written.
    clip.duration = Machine::to_single(Machine::to_single(frames) * time_per_frame);
    // One nonzero byte among the four is enough to set the flag.
    clip.flag = header[16] != 0 || header[17] != 0 || header[18] != 0 || header[19] != 0;
    return clip;
}

// Appends the node under its cut name and returns its index, or returns -1 when the name is taken,
// leaving the first node in place. Two long names that agree in their first max_node_name
// characters count as the same name.
std::int64_t register_node(GraphCollector& collector, std::string_view name,
                           const ManifestNode& node) {
    const std::string_view cut = name.substr(0, max_node_name);
    if (node.type == ManifestNode::controlled_leaf || node.type == ManifestNode::slider) {
        // A count is one more than the highest channel seen: channel 3 raises it to at least 4.
        // This happens before the duplicate test, so a node turned down below still counts.
        collector.channel_count = std::max(collector.channel_count, node.channel + 1);
    } else if (node.type == ManifestNode::selector) {
        collector.selector_count = std::max(collector.selector_count, node.channel + 1);
    }
    if (collector.name_index.contains(cut)) {
        return -1;
    }
    // The size before the append is the new node's index. Indices stay valid because nodes are
    // only added at the end here.
    const auto index = static_cast<std::int64_t>(collector.nodes.size());
    collector.nodes.push_back(node);
    collector.nodes.back().name = std::string(cut);
    collector.name_index.emplace(std::string(cut), index);
    return index;
}

// Cuts the name exactly as register_node does; a change to one cut must be made in both, or long
// names stop resolving.
std::int64_t resolve_node(const GraphCollector& collector, std::string_view name) {
    const std::string_view cut = name.substr(0, max_node_name);
    const auto found = collector.name_index.find(cut);
    if (found == collector.name_index.end()) {
        throw std::runtime_error("Unresolved graph node '" + std::string(cut) +
                                 "'; original index-zero fallback is not substituted");
    }
    return found->second;
}

// Adds leaves in two passes, motion list entries first and then the clips under their own names.
// As register_node keeps the first holder of a name, the motion list wins where both give the same
// one.
void bind_clips(GraphCollector& collector, const SkasMotionList& motions,
                const std::vector<ClipInfo>& clips) {
    std::map<std::string, const ClipInfo*, std::less<>> by_lower_name;
    for (const ClipInfo& clip : clips) {
        // The map holds pointers into clips, good for the length of this call. Two clips that
        // differ only in case would make the lookup below depend on their order, so they are
        // refused.
        if (!by_lower_name.emplace(mods::lower_ascii(clip.name), &clip).second) {
            throw std::runtime_error("Ambiguous case-insensitive clip archive names");
        }
    }
    for (const ClipInfo& clip : clips) {
        // Durations are keyed by the clip name as given, not by its lower-case form.
        collector.clip_durations[clip.name] = clip.duration;
    }
    const auto leaf_of = [](const ClipInfo& clip) {
        ManifestNode leaf;
        leaf.clip = clip.name;
        leaf.duration = clip.duration;
        leaf.clip_flag = clip.flag;
        return leaf;
    };
    for (const SkasMotionList::Entry& entry : motions.entries) {
        const auto found = by_lower_name.find(mods::lower_ascii(entry.clip_member));
        if (found == by_lower_name.end()) {
            throw std::runtime_error("Missing SKAS clip '" + entry.clip_member + "'");
        }
        register_node(collector, entry.motion, leaf_of(*found->second));
    }
    for (const ClipInfo& clip : clips) {
        const std::string lower = mods::lower_ascii(clip.name);
        // "WALK.SKA" is registered as "walk"; a clip without ".ska" in its name gets no leaf of
        // its own.
        const std::size_t suffix = lower.rfind(".ska");
        if (lower.size() >= 4 && suffix != std::string::npos) {
            // The -1 for a name already taken is ignored on purpose of the ordering above: the
            // earlier leaf stays.
            register_node(collector, std::string_view(lower).substr(0, suffix), leaf_of(clip));
        }
    }
}

GraphCollector collect_graph(const ElfImage& image, const SkasMotionList& motions,
                             const std::vector<ClipInfo>& clips) {
    GraphCollector collector;
    // The leaves go in before any builder runs, so they hold the lowest indices and their names
    // are already there for the builders.
    bind_clips(collector, motions, clips);
    const std::vector<std::uint32_t> builders = builder_entries(image);
    for (const std::uint32_t builder : builders) {
        // Objects belong to one builder run and are cleared between runs, while nodes, names and
        // roots pile up across all of them.
        collector.objects.clear();
        // std::ref makes each machine work on this collector rather than on a copy. The stack is
        // new for each builder.
        Machine machine(image, std::ref(collector), std::make_shared<MachineStack>());
        machine.run(builder, 0x60000000, 100000);
    }
    // Tested after the loop, so an image with another number of entries has them run first and
    // then fails.
    if (builders.size() != 17) {
        throw std::runtime_error("A native manifest requires all 17 builders to complete");
    }
    return collector;
}

std::string graph_manifest_text(const ElfImage& image, const SkasMotionList& motions,
                                const std::vector<ClipInfo>& clips,
                                const ManifestProvenance& provenance,
                                std::string_view source_member) {
    return graph_manifest_text(collect_graph(image, motions, clips), motions, provenance,
                               source_member);
}

std::string graph_manifest_text(const GraphCollector& collector, const SkasMotionList& motions,
                                const ManifestProvenance& provenance,
                                std::string_view source_member) {
    // Must precede the sign test, since NaN < 0 is false and would pass it.
    if (!std::isfinite(motions.default_crossfade)) {
        throw std::runtime_error("Nonfinite constructor arithmetic");
    }
    const double crossfade = Machine::to_single(motions.default_crossfade);
    if (crossfade < 0) {
        throw std::runtime_error("Negative default crossfade duration");
    }

    ManifestLines out;
    out.line("TOVIK_GRAPH_MANIFEST 1");
    out.line("COMPLETE 1");
    out.line("SOURCE").quoted(source_member);
    out.line("DEFAULT_CROSSFADE").real(crossfade);
    out.line("PROVENANCE")
        .quoted(provenance.image_digest)
        .quoted(provenance.executable_digest)
        .quoted(provenance.motion_list_digest);
    out.line("ANCHORS").integer(static_cast<std::int64_t>(motions.anchors.size()));
    // Each anchor is one line of four integers, the character codes parse_skas stored.
    for (const auto& anchor : motions.anchors) {
        out.line("ANCHOR");
        for (const std::int32_t code : anchor) {
            out.integer(code);
        }
    }
    // Fixed text, not a count taken from the collector; collect_graph has already insisted on 17.
    out.line("BUILDERS 17 17");
    out.line("CHANNELS").integer(collector.channel_count);
    out.line("SELECTORS").integer(collector.selector_count);
    out.line("NODES").integer(static_cast<std::int64_t>(collector.nodes.size()));
    // The position in the vector is written as the node's number, the same one register_node
    // returned, so the nodes must not be reordered.
    for (std::size_t i = 0; i < collector.nodes.size(); ++i) {
        write_node(out, i, collector.nodes[i]);
    }
    out.line("ROOTS").integer(static_cast<std::int64_t>(collector.roots.size()));
    for (const ManifestRoot& root : collector.roots) {
        out.line("ROOT")
            .quoted(root.name)
            .integer(root.node)
            .integer(root.first)
            .integer(root.second);
    }
    out.line("END_MANIFEST");
    return out.finish();
}

}  // namespace tovik::derived
