/*
 * Checks the graph manifest reader by writing manifests as text, parsing them and comparing the
 * outcome with the values that were written. A ManifestSpec goes through write_manifest to text
 * and through parse_text back to a manifest, whose nodes expect_same_nodes compares with the
 * originals. Error tests change one token of a good text, or exceed one limit, and expect the
 * exact message. The random test builds acyclic graphs under the reader's rules, so a change to a
 * rule or to the record layout must be made in the writer and the generators as well.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "graph_manifest.h"
#include "temp_dir.h"

namespace tovik {
namespace {

using test::error_of;

// The manifest as the derived-data step writes it, one record a line.
struct ManifestSpec {
    // The defaults are valid on their own, but nodes and roots start out empty and a manifest
    // without a usable root is refused.
    std::string source = "MALE.SKAS";
    // Held as text and written as it stands, so the spelling is not altered by number formatting.
    std::string crossfade = "0.25";
    // Four byte values, lowest first: 82, 79, 79, 84 are 0x52, 0x4F, 0x4F, 0x54 and read back as
    // the key 0x544F4F52. A value of 256 is refused.
    std::vector<std::array<int, 4>> anchors = {{82, 79, 79, 84}};
    std::vector<AnimationGraphNode> nodes;
    // Upper bounds for node channels. Sliders and controlled leaves are held to channels, selector
    // nodes to selectors, and a channel must be below its count.
    std::uint64_t channels = 2;
    std::uint64_t selectors = 1;
    std::vector<GraphManifestRoot> roots;
};

std::string number(float v) {
    char text[64];
    // to_chars gives the shortest text that reads back as the same float, so the tests can compare
    // with exact equality. It adds no terminating zero, hence the explicit end pointer. The
    // mutation test also relies on this spelling, for example 0.75.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Only the quote and the backslash need escaping. Control characters pass through
        // unchanged, and the reader refuses them.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string write_manifest(const ManifestSpec& spec) {
    std::ostringstream out;
    // The record order is part of the format: the reader expects each keyword at its place. The
    // three provenance strings must be 64 lowercase hexadecimal digits, which a, b and c are.
    out << "TOVIK_GRAPH_MANIFEST 1\nCOMPLETE 1\nSOURCE " << quote(spec.source)
        << "\nDEFAULT_CROSSFADE " << spec.crossfade << "\nPROVENANCE "
        << quote(std::string(64, 'a')) << ' ' << quote(std::string(64, 'b')) << ' '
        << quote(std::string(64, 'c')) << "\nANCHORS " << spec.anchors.size() << '\n';
    for (const auto& a : spec.anchors) {
        out << "ANCHOR " << a[0] << ' ' << a[1] << ' ' << a[2] << ' ' << a[3] << '\n';
    }
    // The two builder counts must be equal and above zero, as the 3 2 and 0 0 mutants show.
    out << "BUILDERS 3 3\nCHANNELS " << spec.channels << "\nSELECTORS " << spec.selectors
        << "\nNODES " << spec.nodes.size() << '\n';
    for (std::size_t m = 0; m < spec.nodes.size(); ++m) {
        const auto& n = spec.nodes[m];
        // The kind is an 8 bit integer that a stream would print as a character; int{} makes it a
        // number. The same goes for leaf_byte and slider_byte below.
        out << "NODE " << m << ' ' << int{n.kind} << ' ' << quote(n.name);
        for (float v : n.rotation) out << ' ' << number(v);
        out << '\n';
        // Kinds 0 and 1 both carry a LEAF record, and kind 1 adds a CONTROL record after it. Kinds
        // 2 and 3 have no leaf and write their own record with nested children.
        if (n.kind <= 1) {
            const auto& l = n.leaf;
            out << "LEAF " << quote(l.key) << ' ' << l.leaf_code << ' ' << l.reverse << ' '
                << l.mirror << ' ' << number(l.range_start) << ' ' << number(l.range_end) << ' '
                << number(l.phase_offset) << ' ' << number(l.rate) << ' ' << number(l.duration)
                << ' ' << l.group << ' ' << int{l.leaf_byte} << ' ' << l.loop << ' ' << l.leaf_flag
                << '\n';
        }
        if (n.kind == 1) {
            out << "CONTROL " << n.channel << ' ' << number(n.min_angle) << ' '
                << number(n.max_angle);
            for (float v : n.axis) out << ' ' << number(v);
            out << '\n';
        } else if (n.kind == 2) {
            out << "SLIDER " << n.channel << ' ' << n.smooth << ' ' << int{n.slider_byte} << ' '
                << n.children.size() << '\n';
            for (const auto& c : n.children) {
                out << "CHILD " << c.node << ' ' << number(c.threshold_start) << ' '
                    << number(c.threshold_end) << '\n';
            }
        } else if (n.kind == 3) {
            out << "SELECTOR " << n.channel << ' ' << n.entries.size() << '\n';
            for (const auto& e : n.entries) {
                out << "CHILD " << e.node << ' ' << e.rules.size() << '\n';
                // Counts precede their lists at every level, so the reader knows how many RULE and
                // WAYPOINT records follow.
                for (const auto& r : e.rules) {
                    out << "RULE " << number(r.min_duration) << ' ' << number(r.max_duration) << ' '
                        << r.duration_channel << ' ' << r.reversible << ' ' << r.smooth << ' '
                        << r.redirect << ' ' << r.waypoints.size() << '\n';
                    for (const auto& w : r.waypoints) {
                        out << "WAYPOINT " << w.node << ' ' << number(w.start) << ' '
                            << number(w.end) << '\n';
                    }
                }
            }
        }
        out << "ENDNODE\n";
    }
    out << "ROOTS " << spec.roots.size() << '\n';
    for (const auto& r : spec.roots) {
        out << "ROOT " << quote(r.name) << ' ' << r.node << ' ' << r.unresolved << ' ' << r.group
            << '\n';
    }
    out << "END_MANIFEST\n";
    return out.str();
}

// The kind stays at its default, which must be a leaf kind, or write_manifest would leave out the
// LEAF record and the key with it.
AnimationGraphNode manifest_leaf(std::string key) {
    AnimationGraphNode node;
    node.leaf.key = std::move(key);
    return node;
}

// Selector (node 0) over a slider (1) over two leaves (2, 3) and a controlled leaf (4).
ManifestSpec small_spec() {
    ManifestSpec spec;
    AnimationGraphNode selector;
    selector.kind = 3;
    // The quotes in the name make sure that escaping is exercised in both directions.
    selector.name = "Top \"quoted\"";
    GraphSelectorRule rule;
    rule.min_duration = 0.5f;
    rule.max_duration = 1.0f;
    // -1 stands for no channel. Values from 0 up must be below the declared channel count.
    rule.duration_channel = -1;
    rule.waypoints = {{4, 0.25f, 0.5f}};
    // Two entries, each with two rules: every entry holds as many rules as the selector has
    // entries, and the random test keeps to the same shape.
    selector.entries = {{1, {rule, rule}}, {4, {rule, rule}}};
    AnimationGraphNode slider;
    slider.kind = 2;
    // Channel 1 makes 2 the smallest channel count that passes, so lowering CHANNELS to 1 is
    // enough to trigger the context error.
    slider.channel = 1;
    slider.smooth = true;
    slider.slider_byte = 7;
    slider.children = {{2, 0.0f, 0.25f}, {3, 0.75f, 1.0f}};
    AnimationGraphNode controlled = manifest_leaf("TURN.SKA");
    controlled.kind = 1;
    controlled.max_angle = 1.5f;
    controlled.axis = {0.0f, 1.0f, 0.0f};
    auto walk = manifest_leaf("WALK.SKA");
    walk.leaf.group = 3;
    walk.leaf.loop = true;
    walk.leaf.duration = 1.25f;
    spec.nodes = {selector, slider, walk, manifest_leaf("RUN.SKA"), controlled};
    // 4294967295 is the largest 32 bit value, which tests that the group is read as unsigned.
    spec.roots = {{"main", 0, 0, 4294967295u}, {"legs", 1, 1, 2}};
    return spec;
}

AnimationGraphManifest parse_text(const std::string& text) {
    std::istringstream in(text);
    return parse_graph_manifest(in);
}

std::string parse_error(const std::string& text) {
    // The result is an empty string when the text is accepted, so tests compare with "" to state
    // that no error is expected.
    return error_of([&] { parse_text(text); });
}

void expect_same_nodes(const std::vector<AnimationGraphNode>& a,
                       const std::vector<AnimationGraphNode>& b) {
    // The size checks are fatal because the loops index both lists. A fatal failure leaves this
    // helper only; the calling test carries on.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].kind, b[i].kind);
        EXPECT_EQ(a[i].name, b[i].name);
        EXPECT_EQ(a[i].rotation, b[i].rotation);
        EXPECT_EQ(a[i].leaf.key, b[i].leaf.key);
        EXPECT_EQ(a[i].leaf.group, b[i].leaf.group);
        EXPECT_EQ(a[i].leaf.loop, b[i].leaf.loop);
        EXPECT_EQ(a[i].leaf.duration, b[i].leaf.duration);
        EXPECT_EQ(a[i].channel, b[i].channel);
        EXPECT_EQ(a[i].axis, b[i].axis);
        EXPECT_EQ(a[i].max_angle, b[i].max_angle);
        EXPECT_EQ(a[i].smooth, b[i].smooth);
        EXPECT_EQ(a[i].slider_byte, b[i].slider_byte);
        ASSERT_EQ(a[i].children.size(), b[i].children.size());
        for (std::size_t c = 0; c < a[i].children.size(); ++c) {
            EXPECT_EQ(a[i].children[c].node, b[i].children[c].node);
            EXPECT_EQ(a[i].children[c].threshold_start, b[i].children[c].threshold_start);
            EXPECT_EQ(a[i].children[c].threshold_end, b[i].children[c].threshold_end);
        }
        ASSERT_EQ(a[i].entries.size(), b[i].entries.size());
        for (std::size_t e = 0; e < a[i].entries.size(); ++e) {
            EXPECT_EQ(a[i].entries[e].node, b[i].entries[e].node);
            ASSERT_EQ(a[i].entries[e].rules.size(), b[i].entries[e].rules.size());
            for (std::size_t r = 0; r < a[i].entries[e].rules.size(); ++r) {
                const auto& x = a[i].entries[e].rules[r];
                const auto& y = b[i].entries[e].rules[r];
                EXPECT_EQ(x.min_duration, y.min_duration);
                EXPECT_EQ(x.duration_channel, y.duration_channel);
                EXPECT_EQ(x.redirect, y.redirect);
                ASSERT_EQ(x.waypoints.size(), y.waypoints.size());
                for (std::size_t w = 0; w < x.waypoints.size(); ++w) {
                    EXPECT_EQ(x.waypoints[w].node, y.waypoints[w].node);
                    EXPECT_EQ(x.waypoints[w].start, y.waypoints[w].start);
                    EXPECT_EQ(x.waypoints[w].end, y.waypoints[w].end);
                }
            }
        }
    }
}

TEST(GraphManifest, ReadsEveryMember) {
    const auto spec = small_spec();
    const auto manifest = parse_text(write_manifest(spec));
    EXPECT_EQ(manifest.source, "MALE.SKAS");
    EXPECT_EQ(manifest.default_crossfade, 0.25f);
    EXPECT_EQ(manifest.provenance[2], std::string(64, 'c'));
    EXPECT_EQ(manifest.anchors, std::vector<std::uint32_t>{0x544F4F52u});
    EXPECT_EQ(manifest.builders_declared, 3u);
    EXPECT_EQ(manifest.channel_count, 2u);
    EXPECT_EQ(manifest.selector_count, 1u);
    EXPECT_EQ(manifest.root("legs").node, 1u);
    EXPECT_EQ(manifest.root("legs").unresolved, 1u);
    EXPECT_EQ(manifest.root("main").group, 4294967295u);
    // Names are matched exactly, so Main does not find main.
    EXPECT_EQ(error_of([&] { manifest.root("Main"); }),
              "Animation graph manifest: named root is absent");
    expect_same_nodes(manifest.graph.nodes(), spec.nodes);
    EXPECT_EQ(manifest.graph.nodes()[0].name, "Top \"quoted\"");
}

TEST(GraphManifest, LoadsFromFile) {
    test::TempDir dir;
    const auto path = dir.path() / "graph.manifest";
    // Binary mode keeps the line ends as written. The stream is a temporary, so the file is closed
    // and complete before it is loaded on the next line.
    std::ofstream(path, std::ios::binary) << write_manifest(small_spec());
    EXPECT_EQ(load_graph_manifest(path).roots.size(), 2u);
    EXPECT_EQ(error_of([&] { load_graph_manifest(dir.path() / "absent.manifest"); }),
              "Animation graph manifest: cannot open input");
}

TEST(GraphManifest, SizeAndTokenLimits) {
    // Pad with trailing whitespace up to exactly 16 MiB, then one byte more.
    std::string text = write_manifest(small_spec());
    // Trailing blanks are no content to the reader, so the padded text stays valid and size alone
    // decides.
    text.resize(kGraphManifestMaxBytes, ' ');
    EXPECT_EQ(parse_error(text), "");
    text.push_back(' ');
    EXPECT_EQ(parse_error(text), "Animation graph manifest: file exceeds supported size");

    const std::string good = write_manifest(small_spec());
    auto with_key = [&](const std::string& keyword) {
        std::string t = good;
        // 20 is the length of the keyword being replaced. A token of 128 characters is still read
        // and then rejected as the wrong word, whereas 129 already fails as a token.
        t.replace(t.find("TOVIK_GRAPH_MANIFEST"), 20, keyword);
        return t;
    };
    EXPECT_EQ(parse_error(with_key(std::string(128, 'X'))),
              "Animation graph manifest: expected TOVIK_GRAPH_MANIFEST");
    EXPECT_EQ(parse_error(with_key(std::string(129, 'X'))),
              "Animation graph manifest: missing or oversized token");
    EXPECT_EQ(parse_error(""), "Animation graph manifest: missing or oversized token");
}

// Replace the first occurrence of `from` (whole text after `after`) with `to`.
std::string mutate(std::string text, const std::string& after, const std::string& from,
                   const std::string& to) {
    // The search for `from` starts at the first character of `after`, not behind it, so part of
    // the marker itself can be changed: with NODE 1 and 1 the index in the marker is replaced.
    // Both strings must occur in the text, as replace throws out_of_range at npos.
    const auto start = text.find(after);
    const auto at = text.find(from, start);
    text.replace(at, from.size(), to);
    return text;
}

TEST(GraphManifest, OneTokenMutantsGiveExactErrors) {
    const std::string good = write_manifest(small_spec());
    // If the unchanged text were refused, the mutants would prove nothing, so the test stops here.
    ASSERT_EQ(parse_error(good), "");
    // An empty error means the mutant must be accepted. The limits come in pairs around an edge:
    // -2147483648 still fits the signed field and gets past the reader, while -2147483649 is no
    // longer a number for it; root node 5 is one past the last of five nodes. Without its closing
    // quote the source string runs on into the line end, which is why that case reports a control
    // character.
    struct Case {
        std::string after, from, to, error;
    } cases[] = {
        {"TOVIK_GRAPH_MANIFEST", "1", "2", "unsupported version"},
        {"TOVIK_GRAPH_MANIFEST", "1", "-1", "invalid number"},
        {"COMPLETE", "1", "0", "extraction is incomplete"},
        {"COMPLETE", "1", "2", "flag must be 0 or 1"},
        {"COMPLETE", "COMPLETE", "complete", "expected COMPLETE"},
        {"SOURCE", "\"MALE.SKAS\"", "\"\"", "invalid string extent"},
        {"SOURCE", "\"MALE.SKAS\"", "MALE.SKAS", "quoted string required"},
        {"SOURCE", "\"MALE.SKAS\"", "\"MALE\tSKAS\"", "control character in string"},
        {"SOURCE", "\"MALE.SKAS\"", "\"MALE.SKAS", "control character in string"},
        {"DEFAULT_CROSSFADE", "0.25", "-0.25", "negative default crossfade"},
        {"DEFAULT_CROSSFADE", "0.25", "1e39", "invalid number"},
        {"DEFAULT_CROSSFADE", "0.25", "1e-40", "unsupported floating value"},
        {"DEFAULT_CROSSFADE", "0.25", "inf", "invalid number"},
        {"DEFAULT_CROSSFADE", "0.25", "0x1p2", "invalid number"},
        {"PROVENANCE", "aaaa", "Aaaa", "SHA-256 must use lowercase hexadecimal"},
        {"PROVENANCE", "aaaa", "aaa", "SHA-256 length is invalid"},
        {"ANCHORS", "1", "0", "no anchor keys"},
        {"ANCHORS", "1", "257", "count exceeds supported limit"},
        {"ANCHOR ", "82", "256", "count exceeds supported limit"},
        {"ANCHOR ", "82", "+82", "invalid number"},
        {"BUILDERS", "3 3", "3 2", "builders are incomplete"},
        {"BUILDERS", "3 3", "0 0", "builders are incomplete"},
        {"CHANNELS", "2", "99999999999999999999", "invalid number"},
        {"CHANNELS", "2", "1", "node channel exceeds declared context"},
        {"SELECTORS", "1", "0", "node channel exceeds declared context"},
        {"NODE 1", "1", "2", "nonsequential node index"},
        {"NODE 1", " 2 ", " 4 ", "count exceeds supported limit"},
        {"RULE", "-1", "0", ""},
        {"RULE", "-1", "-2147483648", "graph"},
        {"RULE", "-1", "2", "rule channel exceeds declared context"},
        {"RULE", "-1", "+5", "invalid number"},
        {"RULE", "-1", "-2147483649", "invalid number"},
        {"LEAF", "4294967295", "4294967296", "invalid number"},
        {"ROOTS", "2", "0", "no named roots"},
        {"ROOT \"legs\"", "1 1", "5 1", "invalid or duplicate named root"},
        {"ROOT \"legs\"", "legs", "main", "invalid or duplicate named root"},
        {"END_MANIFEST", "END_MANIFEST", "END_MANIFEST x", "trailing content"},
        {"ENDNODE", "ENDNODE", "END", "expected ENDNODE"},
    };
    for (const auto& c : cases) {
        const std::string text = mutate(good, c.after, c.from, c.to);
        // "graph": the reader passed it and the graph's own check refused it.
        const std::string expected = c.error.empty() ? ""
                                     : c.error == "graph"
                                         ? "Animation graph selector rule is unsupported"
                                         : "Animation graph manifest: " + c.error;
        EXPECT_EQ(parse_error(text), expected) << c.after << ": " << c.from << " -> " << c.to;
    }
    // Records may be separated by blanks as well as line ends, so reading gets as far as the
    // string. Here the text ends before any quote or line end, which gives a different message
    // from the unclosed string in the table.
    EXPECT_EQ(parse_error("TOVIK_GRAPH_MANIFEST 1 COMPLETE 1 SOURCE \"MALE"),
              "Animation graph manifest: invalid string extent");
    // 255 characters is the longest string accepted, not counting the quotes.
    EXPECT_EQ(parse_error(mutate(good, "SOURCE", "MALE.SKAS", std::string(255, 'M'))), "");
    EXPECT_EQ(parse_error(mutate(good, "SOURCE", "MALE.SKAS", std::string(256, 'M'))),
              "Animation graph manifest: invalid string extent");
    EXPECT_EQ(parse_error(mutate(good, "DEFAULT_CROSSFADE", "0.25", "-0")), "");
    // The graph's own checks propagate unchanged.
    EXPECT_EQ(parse_error(mutate(good, "SLIDER", "0.75", "0.125")),
              "Animation graph slider thresholds are unordered");
    // A zero node count leaves every root invalid.
    ManifestSpec empty;
    empty.roots = {{"main", 0, 0, 0}};
    EXPECT_EQ(parse_error(write_manifest(empty)),
              "Animation graph manifest: invalid or duplicate named root");
}

TEST(GraphManifest, AggregateBudget) {
    // 400 sliders of 250 children each reach exactly 100,000; one more child fails.
    ManifestSpec spec;
    // The sliders use channel 0, so one channel is enough, and zero selectors are fine as long as
    // there is no selector node.
    spec.channels = 1;
    spec.selectors = 0;
    // The leaf is added after the 400 sliders, so its index is 400 and all children point forward
    // to it.
    const std::uint64_t leaf = 400;
    for (int i = 0; i < 400; ++i) {
        AnimationGraphNode slider;
        slider.kind = 2;
        slider.children.assign(250, {leaf, 0.0f, 0.0f});
        spec.nodes.push_back(slider);
    }
    spec.nodes.push_back(manifest_leaf("A.SKA"));
    spec.roots = {{"main", 0, 0, 0}};
    EXPECT_EQ(parse_error(write_manifest(spec)), "");
    // The extra child goes to the last slider, so the budget runs out at the last child that is
    // read.
    spec.nodes[399].children.push_back({leaf, 0.0f, 0.0f});
    EXPECT_EQ(parse_error(write_manifest(spec)),
              "Animation graph manifest: aggregate entry budget exceeded");
}

TEST(GraphManifest, RandomGraphsRoundTrip) {
    // A fixed seed makes a failure repeatable; the number sequence of mt19937 is set by the
    // standard.
    std::mt19937 rng(108);
    // Gives values from -10 to 17. Dividing by 37 mostly yields fractions with no short decimal
    // form, which puts the float text to the test.
    auto real = [&] { return static_cast<float>(rng() % 1000) / 37.0f - 10.0f; };
    for (int round = 0; round < 100; ++round) {
        ManifestSpec spec;
        spec.channels = 1 + rng() % 5;
        spec.selectors = 1 + rng() % 5;
        const std::size_t count = 1 + rng() % 20;
        for (std::size_t i = 0; i < count; ++i) {
            // Number of nodes behind this one. Children are picked from i + 1 up to count - 1, so
            // edges point forward and no cycle can arise: with 5 nodes and i = 2, above is 2 and a
            // child is 3 or 4. The last node has none behind it and must be a leaf, which also
            // keeps rng() % above from dividing by zero.
            const std::size_t above = count - 1 - i;
            const unsigned kind = above == 0 ? rng() % 2 : rng() % 4;
            AnimationGraphNode node;
            node.kind = static_cast<std::uint8_t>(kind);
            // The backslash in the name has to survive escaping and reading.
            node.name = rng() % 2 ? "" : "n\\" + std::to_string(i);
            // w is 1 or 0.5, so the rotation can't be all zeros.
            node.rotation = {0.0f, real() / 100.0f, 0.0f, rng() % 2 ? 1.0f : 0.5f};
            if (kind <= 1) {
                node.leaf.key = "CLIP" + std::to_string(rng() % 7) + ".SKA";
                node.leaf.leaf_code = static_cast<std::uint32_t>(rng());
                node.leaf.mirror = rng() % 2;
                node.leaf.phase_offset = real();
                node.leaf.duration = std::abs(real());
                // Group runs from -1 to 3, so the signed case is covered too.
                node.leaf.group = static_cast<std::int32_t>(rng() % 5) - 1;
                node.leaf.leaf_byte = static_cast<std::uint8_t>(rng());
                node.leaf.leaf_flag = rng() % 2;
            }
            if (kind == 1) {
                node.channel = rng() % spec.channels;
                node.min_angle = real();
                node.max_angle = real();
                node.axis = {real(), real(), real()};
            } else if (kind == 2) {
                node.channel = rng() % spec.channels;
                node.smooth = rng() % 2;
                node.slider_byte = static_cast<std::uint8_t>(rng());
                // Each range starts where the one before ended and grows by 0 to 3 eighths, so
                // thresholds never go backwards; empty ranges are allowed. Eighths are exact in
                // float.
                float at = 0.0f;
                for (std::size_t c = 0, n = 1 + rng() % 4; c < n; ++c) {
                    const float start = at;
                    at += static_cast<float>(rng() % 4) * 0.125f;
                    node.children.push_back({i + 1 + rng() % above, start, at});
                }
            } else if (kind == 3) {
                // Selector nodes draw from the selector count, not the channel count.
                node.channel = rng() % spec.selectors;
                const std::size_t entries = 1 + rng() % 3;
                for (std::size_t e = 0; e < entries; ++e) {
                    GraphSelectorEntry entry{i + 1 + rng() % above, {}};
                    for (std::size_t r = 0; r < entries; ++r) {
                        GraphSelectorRule rule;
                        rule.min_duration = std::abs(real());
                        rule.max_duration = std::abs(real());
                        // Gives -1 up to channels - 1. The cast comes before the subtraction so
                        // that 0 turns into -1 in signed arithmetic.
                        rule.duration_channel =
                            static_cast<std::int32_t>(rng() % (spec.channels + 1)) - 1;
                        // Like the duration channel, -1 or an index, here into the selector's own
                        // entries.
                        rule.redirect = static_cast<std::int32_t>(rng() % (entries + 1)) - 1;
                        if (rng() % 2)
                            rule.waypoints.push_back({i + 1 + rng() % above, 0.25f, 0.5f});
                        entry.rules.push_back(rule);
                    }
                    node.entries.push_back(entry);
                }
            }
            spec.nodes.push_back(node);
        }
        // Any node may be a root, including a leaf, and other nodes may be left unreachable from
        // it.
        spec.roots = {
            {"root" + std::to_string(round), rng() % count, 0, static_cast<std::uint32_t>(rng())}};
        const auto manifest = parse_text(write_manifest(spec));
        expect_same_nodes(manifest.graph.nodes(), spec.nodes);
        EXPECT_EQ(manifest.roots[0].group, spec.roots[0].group);
    }
}

}  // namespace
}  // namespace tovik
