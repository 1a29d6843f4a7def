// Motion lists, clip headers, the node registry and the graph manifest text
// built from the graph fixture, read back by a small tokenizer.

#include "derived_data.h"
#include "derived_fixtures.h"
#include "error_text.h"
#include "graph_fixture.h"
#include "graph_manifest_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

namespace tovik::derived {
namespace {

using test::error_of;
using namespace std::string_literals;

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// The text stops after the tag of the default duration and its space, so a test appends the value
// directly, then any records.
const std::string skas_head =
    "Identifier: SKA_NAME_LIST Version_number: 1 Default_crossfade_duration: ";

SkasMotionList skas(std::string_view text) {
    return parse_skas(bytes_of(text));
}

// The message of the refusal, for comparison with the whole expected text.
std::string skas_error(std::string_view text) {
    return error_of([&] { parse_skas(bytes_of(text)); });
}

// The input puts a different separator between almost all tokens: space, tab, newline, CR LF and
// the control characters 0x1F, 0x0B and 0x1C. NUL bytes at the very end are accepted as padding.
TEST(MotionList, Records) {
    // The literals are split after \x1f and \x1c on purpose. A hex escape takes in every hex digit
    // that follows, so "ab" and the F of "File_name:" would otherwise become part of it.
    const SkasMotionList list = skas(skas_head +
                                     "+0.25 (seconds)\nAnchor_name: flor\tAnchor_name:\x1f"
                                     "ab\r\nFile_name: walk WALK_A\x0b\x1c"
                                     "File_name: run RUN" +
                                     std::string(5, '\0'));
    EXPECT_EQ(list.default_crossfade, 0.25);
    ASSERT_EQ(list.anchors.size(), 2u);
    // An anchor is kept as four character codes: f, l, o, r are 102, 108, 111, 114. A shorter one,
    // such as "ab", is filled up with zeros.
    EXPECT_EQ(list.anchors[0], (std::array<std::int32_t, 4>{102, 108, 111, 114}));
    EXPECT_EQ(list.anchors[1], (std::array<std::int32_t, 4>{97, 98, 0, 0}));
    // The file name in the list has no ending; ".ska" is added here, and the spelling of the rest
    // is kept.
    EXPECT_EQ(list.entries,
              (std::vector<SkasMotionList::Entry>{{"walk", "WALK_A.ska"}, {"run", "RUN.ska"}}));
    // Values: fixed or exponent notation, rounded to single precision.
    EXPECT_EQ(skas(skas_head + "0.1").default_crossfade, static_cast<float>(0.1));
    EXPECT_EQ(skas(skas_head + "2.5e-1").default_crossfade, 0.25);
    // -0 equals 0 in a comparison, so the sign bit is the way to see that the minus was kept.
    EXPECT_TRUE(std::signbit(skas(skas_head + "-0").default_crossfade));
    // The unit "(seconds)" may follow the value or be left out, as in the line above; it is not
    // taken for a record.
    EXPECT_EQ(skas(skas_head + "1 (seconds)").entries.size(), 0u);
    EXPECT_EQ(skas(skas_head + "1").anchors.size(), 0u);
    // Only the first four characters of an anchor count.
    EXPECT_EQ(skas(skas_head + "1 Anchor_name: abcdef").anchors[0],
              (std::array<std::int32_t, 4>{97, 98, 99, 100}));
}

TEST(MotionList, Refusals) {
    // The order of the checks shows in the messages: bytes first, then identifier and version,
    // then the default duration, then the records. "inf" and "1e39" are read as numbers and
    // refused for not being finite in single precision, while "0x1p-2" is not read at all.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {skas_head + "1\0 File_name: a b"s, "Embedded NUL in SKAS"},
        {skas_head + "1 \x80", "SKAS is not ASCII"},
        {"Identifier: SKA_NAME_LIST Version_number: 2", "Unsupported SKAS identifier/version"},
        {"Identifier: SKA_NAME_LIST", "Unsupported SKAS identifier/version"},
        {"", "Unsupported SKAS identifier/version"},
        {"Identifier: SKA_NAME_LIST Version_number: 1", "Missing SKAS default duration"},
        {"Identifier: SKA_NAME_LIST Version_number: 1 Crossfade: 1",
         "Missing SKAS default duration"},
        {skas_head + "0x1p-2", "Invalid SKAS default duration"},
        {skas_head + "+", "Invalid SKAS default duration"},
        {skas_head + "+-1", "Invalid SKAS default duration"},
        {skas_head + "1s", "Invalid SKAS default duration"},
        {skas_head + "inf", "Nonfinite constructor arithmetic"},
        {skas_head + "1e39", "Nonfinite constructor arithmetic"},
        {skas_head + "1 (seconds) (seconds)", "Unsupported SKAS token '(seconds)'"},
        {skas_head + "1 File_name: a", "Unsupported SKAS token 'File_name:'"},
        {skas_head + "1 Anchor_name:", "Unsupported SKAS token 'Anchor_name:'"},
        {skas_head + "1 File_name: a\x7f b", "Invalid SKAS name"},
        {skas_head + "1 File_name: a b\x01", "Invalid SKAS name"},
    };
    // A record that lacks one of its names is reported under its tag, since the tag is the token
    // that could not be used.
    for (const auto& c : cases) {
        EXPECT_EQ(skas_error(c.text), c.message) << c.text;
    }
}

// Builds a header with version, frame count, a filler word and the seconds per frame in bytes 0 to
// 15, and the flag in byte 18. The filler is not zero, so a reader that took it for one of the
// other fields would show up.
std::vector<std::uint8_t> clip_header(std::uint32_t version, std::uint32_t frames, float seconds,
                                      std::uint8_t flag_byte = 0, std::size_t size = 20) {
    std::vector<std::uint8_t> header(size, 0);
    const std::uint32_t words[] = {version, frames, 0xDEADBEEF,
                                   std::bit_cast<std::uint32_t>(seconds)};
    // The copy is limited to the size asked for, so a test may ask for a header shorter than the
    // four words.
    std::memcpy(header.data(), words, std::min<std::size_t>(size, 16));
    // Byte 18 exists from a size of 19 on.
    if (size > 18) {
        header[18] = flag_byte;
    }
    return header;
}

TEST(ClipHeader, Fields) {
    // The duration is the frame count times the seconds per frame: 30 * (1 / 30) rounds to exactly
    // 1 in single precision. The header here has 24 bytes, so bytes after the twentieth do no
    // harm.
    const ClipInfo clip = read_clip_header("Walk.ska", clip_header(3, 30, 1.0f / 30, 0, 24));
    EXPECT_EQ(clip.name, "Walk.ska");
    EXPECT_EQ(clip.duration, 1.0);
    EXPECT_FALSE(clip.flag);
    // 10000 frames is the highest count accepted; 10001 is among the refusals below. The lowest is
    // 1, tried in the next line.
    EXPECT_TRUE(read_clip_header("a", clip_header(3, 10000, 0.5f, 1)).flag);
    EXPECT_EQ(read_clip_header("a", clip_header(3, 1, 0.0f)).duration, 0.0);
    const struct {
        std::vector<std::uint8_t> header;
        const char* message;
    } cases[] = {
        {clip_header(3, 30, 0.1f, 0, 19), "Truncated animation clip header"},
        {clip_header(2, 30, 0.1f), "Unsupported graph clip header"},
        {clip_header(3, 0, 0.1f), "Unsupported graph clip header"},
        {clip_header(3, 10001, 0.1f), "Unsupported graph clip header"},
        {clip_header(3, 2, 3e38f), "Nonfinite constructor arithmetic"},
        {clip_header(3, 2, std::bit_cast<float>(0x7FC00000u)), "Nonfinite constructor arithmetic"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { read_clip_header("a", c.header); }), c.message);
    }
}

// The durations are 1, 2, 3 and so on in the order given, so a duration tells which clip a node
// was bound to.
std::vector<ClipInfo> clips_named(std::initializer_list<const char*> names) {
    std::vector<ClipInfo> clips;
    double duration = 1;
    for (const char* name : names) {
        clips.push_back(ClipInfo{name, duration++, false});
    }
    return clips;
}

TEST(NodeRegistry, BindClips) {
    GraphCollector collector;
    // The file names match without regard to case: WALK_a.ska finds walk_A.ska. A clip's own name
    // is put in lower case and cut at ".ska", so x.ska.bak gives "x", and these nodes follow in
    // archive order.
    bind_clips(collector, skas(skas_head + "1 File_name: walk WALK_a File_name: run crouch"),
               clips_named({"crouch.SKA", "walk_A.ska", "RUN.SKA", "README", ".ska", "x.ska.bak"}));
    std::vector<std::string> names;
    for (const ManifestNode& node : collector.nodes) {
        names.push_back(node.name);
    }
    // The motion list first (run is taken by crouch), then the clips by name.
    EXPECT_EQ(names, (std::vector<std::string>{"walk", "run", "crouch", "walk_a", "", "x"}));
    // The node takes the archive's spelling of the clip, not that of the motion list. The duration
    // 2 confirms that it is the second clip.
    EXPECT_EQ(collector.nodes[0].clip, "walk_A.ska");
    EXPECT_EQ(collector.nodes[0].duration, 2.0);
    EXPECT_EQ(collector.nodes[1].clip, "crouch.SKA");
    EXPECT_EQ(collector.clip_durations.at("RUN.SKA"), 3.0);
    // All six entries have a duration, even README, which gets no node under its name, and
    // RUN.SKA, whose name was already taken.
    EXPECT_EQ(collector.clip_durations.size(), 6u);

    GraphCollector other;
    EXPECT_EQ(
        error_of([&] {
            // Two names that differ in case alone leave no single answer for a lookup, so binding
            // refuses them even with a motion list that has no records.
            bind_clips(other, skas(skas_head + "1"), clips_named({"CROUCH.SKA", "crouch.ska"}));
        }),
        "Ambiguous case-insensitive clip archive names");
    EXPECT_EQ(error_of([&] {
                  bind_clips(other, skas(skas_head + "1 File_name: a missing"),
                             clips_named({"CROUCH.SKA"}));
              }),
              "Missing SKAS clip 'missing.ska'");
}

TEST(NodeRegistry, RegisterAndResolve) {
    GraphCollector collector;
    ManifestNode slider;
    slider.type = ManifestNode::slider;
    slider.channel = 4;
    const std::string long_name(48, 'n');
    // The name has 48 characters and 47 are kept. The lookup cuts in the same way, so the long and
    // the short spelling both find node 0.
    EXPECT_EQ(register_node(collector, long_name, slider), 0);
    EXPECT_EQ(collector.nodes[0].name, std::string(47, 'n'));
    EXPECT_EQ(resolve_node(collector, long_name), 0);
    EXPECT_EQ(resolve_node(collector, std::string(47, 'n')), 0);
    // A refused name still raises the counts.
    ManifestNode selector;
    selector.type = ManifestNode::selector;
    selector.channel = 9;
    // The name of 49 characters has the same first 47, so it counts as taken and the answer is -1.
    EXPECT_EQ(register_node(collector, long_name + "x", selector), -1);
    // Selector channel 9 makes 10. The other count stays at 5, from the slider's channel 4.
    EXPECT_EQ(collector.selector_count, 10);
    EXPECT_EQ(collector.channel_count, 5);
    EXPECT_EQ(collector.nodes.size(), 1u);
    EXPECT_EQ(error_of([&] { resolve_node(collector, "Walk"); }),
              "Unresolved graph node 'Walk'; original index-zero fallback is not substituted");
}

// A reader of the manifest's tokens: words, integers, reals and quoted texts.
class ManifestReader {
public:
    // The reader keeps a view, so the text must outlive it.
    explicit ManifestReader(std::string_view text) : text_(text) {}

    // Loads the next line for the field readers and returns it whole. Each line must end in a
    // newline, the last one too; then at_ stands at the end of the text after the last line, which
    // is what done() tests.
    std::string line() {
        const std::size_t end = text_.find('\n', at_);
        EXPECT_NE(end, std::string_view::npos);
        std::string line(text_.substr(at_, end - at_));
        at_ = end + 1;
        fields_ = line;
        field_at_ = 0;
        return line;
    }
    // Fields are parted by exactly one space. A second space would give an empty word, which
    // integer() and real() report as a failure.
    std::string word() {
        skip_space();
        const std::size_t start = field_at_;
        while (field_at_ < fields_.size() && fields_[field_at_] != ' ') {
            ++field_at_;
        }
        return fields_.substr(start, field_at_ - start);
    }
    std::int64_t integer() {
        const std::string w = word();
        std::int64_t value = 0;
        // The number must fill the whole word. from_chars stops at the first character that does
        // not fit and reports no error for it, so the end pointer is checked too.
        const auto result = std::from_chars(w.data(), w.data() + w.size(), value);
        EXPECT_TRUE(result.ec == std::errc() && result.ptr == w.data() + w.size()) << w;
        return value;
    }
    double real() {
        const std::string w = word();
        double value = 0;
        const auto result = std::from_chars(w.data(), w.data() + w.size(), value);
        EXPECT_TRUE(result.ec == std::errc() && result.ptr == w.data() + w.size()) << w;
        // Writing the value again must give the same text, so this also refuses a spelling that
        // format_real would not produce, such as 0.50 for 0.5.
        EXPECT_EQ(format_real(value), w);  // the text gives back the single exactly
        return value;
    }
    std::string quoted() {
        skip_space();
        EXPECT_EQ(fields_.at(field_at_), '"');
        std::string value;
        // at() throws at the end of the line, so a text without its closing quote ends in an
        // exception and not in a read past the end.
        for (++field_at_; fields_.at(field_at_) != '"'; ++field_at_) {
            // A backslash is dropped and the character after it is taken as it is, so an escaped
            // quote does not end the text.
            if (fields_[field_at_] == '\\') {
                ++field_at_;
            }
            value.push_back(fields_[field_at_]);
        }
        ++field_at_;
        return value;
    }
    // Moves to the next line before it compares, so fields left over on the current line are
    // dropped without notice. Where that matters, line_done() has to be asked first.
    void keyword(std::string_view expected) {
        line();
        EXPECT_EQ(word(), expected);
    }
    bool line_done() const { return field_at_ == fields_.size(); }
    bool done() const { return at_ == text_.size(); }

private:
    void skip_space() {
        if (field_at_ < fields_.size() && fields_[field_at_] == ' ') {
            ++field_at_;
        }
    }
    std::string_view text_;
    std::size_t at_ = 0;
    std::string fields_;
    std::size_t field_at_ = 0;
};

// What a reader of the manifest needs: nodes by index with their children.
struct ReadManifest {
    std::string source;
    double crossfade = 0;
    std::vector<std::string> provenance;
    std::vector<std::array<std::int64_t, 4>> anchors;
    std::int64_t channels = 0, selectors = 0;
    std::vector<ManifestNode> nodes;
    std::vector<ManifestRoot> roots;
};

// Reads the lines in the one order the writer uses and checks the fixed ones on the way. The
// checks are EXPECTs, since an ASSERT cannot be used in a function that returns a value, so
// reading goes on after a mismatch.
ReadManifest read_manifest(std::string_view text) {
    ManifestReader in(text);
    ReadManifest m;
    EXPECT_EQ(in.line(), "TOVIK_GRAPH_MANIFEST 1");
    EXPECT_EQ(in.line(), "COMPLETE 1");
    in.keyword("SOURCE");
    m.source = in.quoted();
    in.keyword("DEFAULT_CROSSFADE");
    m.crossfade = in.real();
    in.keyword("PROVENANCE");
    for (int i = 0; i < 3; ++i) {
        m.provenance.push_back(in.quoted());
    }
    in.keyword("ANCHORS");
    const std::int64_t anchors = in.integer();
    for (std::int64_t i = 0; i < anchors; ++i) {
        in.keyword("ANCHOR");
        // The calls stand in a braced list, where the language fixes the order from left to right.
        // As plain function arguments they could be read in another order; the same holds for the
        // children of a slider.
        m.anchors.push_back({in.integer(), in.integer(), in.integer(), in.integer()});
    }
    EXPECT_EQ(in.line(), "BUILDERS 17 17");
    in.keyword("CHANNELS");
    m.channels = in.integer();
    in.keyword("SELECTORS");
    m.selectors = in.integer();
    in.keyword("NODES");
    const std::int64_t nodes = in.integer();
    for (std::int64_t i = 0; i < nodes; ++i) {
        ManifestNode node;
        in.keyword("NODE");
        // The indexes must run from 0 without a gap, since children and roots name their nodes by
        // index and m.nodes is filled in this order.
        EXPECT_EQ(in.integer(), i);
        node.type = static_cast<std::int32_t>(in.integer());
        node.name = in.quoted();
        for (double& c : node.rotation) {
            c = in.real();
        }
        // Plain and controlled leaves both have a LEAF line. The comparison relies on their type
        // numbers being lower than those of sliders and selectors.
        if (node.type <= ManifestNode::controlled_leaf) {
            in.keyword("LEAF");
            node.clip = in.quoted();
            node.reserved = in.integer();
            node.reverse = in.integer() != 0;
            node.mirror = in.integer() != 0;
            node.start = in.real();
            node.end = in.real();
            node.phase = in.real();
            node.scale = in.real();
            node.duration = in.real();
            node.parameter = in.integer();
            node.byte_parameter = static_cast<std::uint8_t>(in.integer());
            node.clip_flag = in.integer() != 0;
            node.control_flag = in.integer() != 0;
        }
        if (node.type == ManifestNode::controlled_leaf) {
            in.keyword("CONTROL");
            node.channel = in.integer();
            node.control_a = in.real();
            node.control_b = in.real();
            // Three components are written although the node has four, so the last one keeps its
            // default. A control vector 1, 2, 3, 4 is read back as 1, 2, 3, 0.
            for (int c = 0; c < 3; ++c) {
                node.control_vector[c] = in.real();
            }
        } else if (node.type == ManifestNode::slider) {
            in.keyword("SLIDER");
            node.channel = in.integer();
            node.slider_flag = in.integer();
            node.slider_byte = static_cast<std::uint8_t>(in.integer());
            const std::int64_t children = in.integer();
            for (std::int64_t c = 0; c < children; ++c) {
                in.keyword("CHILD");
                node.slider_children.push_back({in.integer(), in.real(), in.real()});
            }
        } else if (node.type == ManifestNode::selector) {
            in.keyword("SELECTOR");
            node.channel = in.integer();
            const std::int64_t children = in.integer();
            for (std::int64_t c = 0; c < children; ++c) {
                in.keyword("CHILD");
                SelectorChild child;
                child.node = in.integer();
                const std::int64_t rules = in.integer();
                for (std::int64_t r = 0; r < rules; ++r) {
                    in.keyword("RULE");
                    SelectorRule rule;
                    rule.low = in.real();
                    rule.high = in.real();
                    // The third, sixth and seventh fields of a rule are the constants -1, -1 and
                    // 0. They are checked here and not stored.
                    EXPECT_EQ(in.integer(), -1);
                    rule.flag_a = in.integer() != 0;
                    rule.flag_b = in.integer() != 0;
                    EXPECT_EQ(in.integer(), -1);
                    EXPECT_EQ(in.integer(), 0);
                    // The check must stand inside the loop, because the next keyword() would drop
                    // whatever was left on this line.
                    EXPECT_TRUE(in.line_done());
                    child.rules.push_back(rule);
                }
                node.selector_children.push_back(child);
            }
        }
        // This covers the last line read for the node: LEAF, CONTROL, SLIDER, SELECTOR, or the
        // last CHILD or RULE.
        EXPECT_TRUE(in.line_done());
        EXPECT_EQ(in.line(), "ENDNODE");
        m.nodes.push_back(node);
    }
    in.keyword("ROOTS");
    const std::int64_t roots = in.integer();
    for (std::int64_t i = 0; i < roots; ++i) {
        in.keyword("ROOT");
        ManifestRoot root;
        root.name = in.quoted();
        root.node = in.integer();
        // The values are unsigned 32-bit numbers and may be as high as 4294967295, so they are
        // read as 64-bit integers before the cast.
        root.first = static_cast<std::uint32_t>(in.integer());
        root.second = static_cast<std::uint32_t>(in.integer());
        m.roots.push_back(root);
    }
    EXPECT_EQ(in.line(), "END_MANIFEST");
    // Nothing may follow the closing line.
    EXPECT_TRUE(in.done());
    return m;
}

class GraphManifest : public ::testing::Test {
protected:
    void SetUp() override { TOVIK_NEED_FIXTURES(); }

    // Goes the whole way from the bytes of a motion list to the text. The builders run anew for
    // each call, so manifests of different motion lists do not share nodes.
    std::string manifest(std::string_view member, const std::vector<std::uint8_t>& motions) {
        return graph_manifest_text(image, parse_skas(motions), derived_test::fixture_clips(),
                                   provenance, member);
    }

    ElfImage image{std::vector<std::uint8_t>(derived_test::graph_executable())};
    // Three different digests, so a swap in the order of writing would be seen.
    ManifestProvenance provenance{std::string(64, 'a'), std::string(64, 'b'), std::string(64, 'c')};
};

TEST_F(GraphManifest, ReadsBackWhatTheBuildersMade) {
    const std::string text = manifest("MALE.SKAS", derived_test::motion_list("MALE.SKAS"));
    const ReadManifest m = read_manifest(text);
    EXPECT_EQ(m.source, "MALE.SKAS");
    EXPECT_EQ(m.crossfade, 0.25);
    EXPECT_EQ(m.provenance,
              (std::vector<std::string>{provenance.image_digest, provenance.executable_digest,
                                        provenance.motion_list_digest}));
    EXPECT_EQ(m.anchors,
              (std::vector<std::array<std::int64_t, 4>>{{102, 108, 111, 114}, {97, 98, 0, 0}}));
    EXPECT_EQ(m.channels, 6);
    EXPECT_EQ(m.selectors, 2);
    ASSERT_EQ(m.nodes.size(), 25u);
    // The map points into m.nodes, which is not changed any more from here on.
    std::map<std::string, const ManifestNode*> by_name;
    for (const ManifestNode& node : m.nodes) {
        by_name[node.name] = &node;
    }
    // Checked by position and not by name, because the index is what children and roots refer to.
    EXPECT_EQ(m.nodes[3].name, "run");
    EXPECT_EQ(by_name.at("run_fast")->clip, "RUN.SKA");
    EXPECT_EQ(by_name.at("walk_ctl")->control_vector, (std::array<double, 4>{1, 2, 3, 0}));
    EXPECT_EQ(by_name.at("move")->slider_children.size(), 2u);
    EXPECT_EQ(by_name.at("stance")->selector_children.at(0).rules.size(), 2u);
    EXPECT_EQ(by_name.at("rev_range")->end, 0.5);
    EXPECT_EQ(by_name.at("idle_secs")->start, 0.25);
    EXPECT_EQ(by_name.at("phase_flip")->phase, 0.25);
    EXPECT_EQ(by_name.at("chain_leaf")->parameter, 77);
    ASSERT_EQ(m.roots.size(), 3u);
    EXPECT_EQ(m.roots[0].name, "Locomotion");
    // The root's index is followed to its node, so the numbering of the roots is checked against
    // that of the nodes.
    EXPECT_EQ(m.nodes.at(static_cast<std::size_t>(m.roots[0].node)).name, "move_turned");
    EXPECT_EQ(m.roots[0].second, 6u);

    // The same builders over another motion list give another node order.
    const ReadManifest female =
        read_manifest(manifest("FEMALE.SKAS", derived_test::motion_list("FEMALE.SKAS")));
    EXPECT_EQ(female.source, "FEMALE.SKAS");
    // The crossfade here is -0. It is not below zero, so the refusal of negative values lets it
    // pass, and the sign is still there when the text is read back.
    EXPECT_TRUE(std::signbit(female.crossfade));
    EXPECT_EQ(female.nodes.size(), 24u);
    EXPECT_EQ(female.nodes[0].clip, "idle.ska");
}

TEST_F(GraphManifest, CrossfadeMustNotBeNegative) {
    std::vector<std::uint8_t> motions = derived_test::motion_list("MALE.SKAS");
    const std::string text(motions.begin(), motions.end());
    const std::size_t at = text.find("+0.25");
    ASSERT_NE(at, std::string::npos);
    // The new value has the same five characters in length, so the rest of the motion list stays
    // where it was.
    std::copy_n("-0.50", 5, motions.begin() + static_cast<std::ptrdiff_t>(at));
    EXPECT_EQ(error_of([&] { manifest("X.SKAS", motions); }),
              "Negative default crossfade duration");
    // A motion list without the names the builders use fails in a builder.
    EXPECT_EQ(error_of([&] { manifest("X.SKAS", bytes_of(skas_head + "1")); }),
              "Unresolved graph node 'walk'; original index-zero fallback is not substituted");
}

// A graph bound from a motion list and clips alone (a made-up disc has no
// builders to run) is written the same way, roots as given; a negative
// crossfade is refused here too.
TEST(GraphManifestText, ACollectedGraphIsWrittenAsGiven) {
    // The four letters of ROOT come out as the codes 82 79 79 84 in the ANCHOR line.
    const SkasMotionList motions = skas(skas_head + "0.25 Anchor_name: ROOT File_name: idle IDLE");
    GraphCollector graph;
    // The file name IDLE becomes IDLE.ska and matches IDLE.SKA. The clip's own name is "idle" as
    // well and already taken, so one node results.
    bind_clips(graph, motions, {{"IDLE.SKA", 0.5, true}});
    // The highest 32-bit value is used to show that it is written unsigned, as 4294967295 and not
    // as -1.
    graph.roots.push_back({"idle", resolve_node(graph, "idle"), 0, 0xFFFFFFFFu});
    const ManifestProvenance provenance{std::string(64, 'a'), std::string(64, 'b'),
                                        std::string(64, 'c')};
    // The LEAF line reads: clip, reserved 0, reverse 0, mirror 0, start 0, end 1, phase 0, scale
    // 1, duration 0.5, parameter -1, byte parameter 0, clip flag 1, control flag 0. Apart from
    // clip, duration and clip flag, these are the values of a freshly bound leaf.
    EXPECT_EQ(graph_manifest_text(graph, motions, provenance, "MALE.SKAS"),
              "TOVIK_GRAPH_MANIFEST 1\nCOMPLETE 1\nSOURCE \"MALE.SKAS\"\nDEFAULT_CROSSFADE 0.25\n"
              "PROVENANCE \"" +
                  provenance.image_digest + "\" \"" + provenance.executable_digest + "\" \"" +
                  provenance.motion_list_digest +
                  "\"\nANCHORS 1\nANCHOR 82 79 79 84\nBUILDERS 17 17\nCHANNELS 0\nSELECTORS 0\n"
                  "NODES 1\nNODE 0 0 \"idle\" 0 0 0 1\n"
                  "LEAF \"IDLE.SKA\" 0 0 0 0 1 0 1 0.5 -1 0 1 0\nENDNODE\n"
                  "ROOTS 1\nROOT \"idle\" 0 0 4294967295\nEND_MANIFEST\n");
    // The graph is the one just written without complaint, so the refusal comes from the crossfade
    // alone.
    const SkasMotionList negative = skas(skas_head + "-1");
    EXPECT_EQ(error_of([&] { graph_manifest_text(graph, negative, provenance, "MALE.SKAS"); }),
              "Negative default crossfade duration");
}

}  // namespace
}  // namespace tovik::derived
