/*
 * Turns manifest text into an AnimationGraphManifest in one forward pass and throws at the first
 * thing that does not fit. load_graph_manifest opens the file, parse_graph_manifest gathers its
 * bytes under a size cap, and parse_graph_manifest_text does the parsing. That last function pulls
 * values from a single Tokens cursor, so the order of its calls is the grammar: moving or adding a
 * read changes which files are accepted. Channel, selector and node counts are read early because
 * later records are checked against them. The result is built after the end marker, so a caller
 * gets a whole manifest or an exception.
 */
#include "graph_manifest.h"

#include <bit>
#include <charconv>
#include <fstream>
#include <istream>
#include <limits>
#include <stdexcept>

namespace tovik {

namespace {

// Being [[noreturn]] lets functions such as flag() and root() end on a call to this without a
// return statement. The common prefix is added here, so callers pass just the rest of the message.
[[noreturn]] void graph_manifest_fail(std::string_view text) {
    throw std::runtime_error("Animation graph manifest: " + std::string(text));
}

// Shared cap on slider children, selector entries, rules and waypoints, summed over the whole
// manifest. Each such list is limited to 256, but nesting multiplies: 256 entries of 256 rules of
// 256 waypoints would be over 16 million records in a single node.
constexpr std::uint64_t kAggregateBudget = 100000;

// A fixed ASCII set, independent of the locale. Because '\r' is in it, files with CRLF line ends
// parse the same as files with LF.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Forward cursor over text it does not own: the text must outlive both the cursor and the views
// token() returns. at_ stays at or below text_.size(), and a read cannot be undone.
class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    void skip_space() {
        while (at_ < text_.size() && is_space(text_[at_])) ++at_;
    }

    std::string_view token() {
        skip_space();
        const std::size_t start = at_;
        while (at_ < text_.size() && !is_space(text_[at_])) ++at_;
        // at_ == start means the text ran out, since leading space is already skipped. A token of
        // exactly 128 bytes still passes.
        if (at_ == start || at_ - start > 128) graph_manifest_fail("missing or oversized token");
        return text_.substr(start, at_ - start);
    }

    void keyword(std::string_view word) {
        // A missing or oversized token is reported as such before the word.
        if (token() != word) graph_manifest_fail("expected " + std::string(word));
    }

    // Unsigned decimal from 0 to limit inclusive. Signs are refused, leading zeros are not: "007"
    // reads as 7.
    std::uint64_t count(std::uint64_t limit) {
        const std::string_view t = token();
        std::uint64_t value = 0;
        for (char c : t) {
            if (c < '0' || c > '9') graph_manifest_fail("invalid number");
            const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, so the sum cannot wrap round to a small value that would
            // pass the limit. For the maximum 18446744073709551615, the last digit 5 meets
            // 1844674407370955161 on both sides and passes; a last digit of 6 lowers the right
            // side by one and fails.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
                graph_manifest_fail("invalid number");
            }
            value = value * 10 + digit;
        }
        if (value > limit) graph_manifest_fail("count exceeds supported limit");
        return value;
    }

    std::uint32_t u32() {
        const std::string_view t = token();
        std::uint64_t value = 0;
        for (char c : t) {
            if (c < '0' || c > '9') graph_manifest_fail("invalid number");
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
            // Checking after each digit keeps value below 2^32 before the next multiplication, so
            // the 64-bit arithmetic cannot overflow even on a 128-digit token.
            if (value > 0xFFFFFFFFull) graph_manifest_fail("invalid number");
        }
        return static_cast<std::uint32_t>(value);
    }

    std::int32_t i32() {
        std::string_view t = token();
        // front() is valid because token() does not return an empty view. A lone "-" becomes empty
        // once the sign is removed and is refused below.
        const bool negative = t.front() == '-';
        if (negative) t.remove_prefix(1);
        if (t.empty()) graph_manifest_fail("invalid number");
        std::int64_t value = 0;
        for (char c : t) {
            if (c < '0' || c > '9') graph_manifest_fail("invalid number");
            value = value * 10 + (c - '0');
            // Admits 2147483648, one more than the largest int32, because the sign is not applied
            // yet: "-2147483648" is valid. The same digits without the minus are refused by the
            // check after the negation.
            if (value > 2147483648LL) graph_manifest_fail("invalid number");
        }
        if (negative) value = -value;
        if (value > 2147483647LL) graph_manifest_fail("invalid number");
        return static_cast<std::int32_t>(value);
    }

    bool flag() {
        const std::string_view t = token();
        if (t == "0") return false;
        if (t == "1") return true;
        graph_manifest_fail("flag must be 0 or 1");
    }

    float real() {
        const std::string_view t = token();
        // Only decimal text: from_chars would also take "inf", "nan" and hex.
        std::size_t i = 0;
        if (i < t.size() && t[i] == '-') ++i;
        std::size_t digits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
        if (i < t.size() && t[i] == '.') {
            ++i;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
        }
        // Digits on either side of the point are enough, so "5." and ".5" pass while "-" and "."
        // do not. A leading '+' is not skipped above and fails here too.
        if (digits == 0) graph_manifest_fail("invalid number");
        if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
            ++i;
            if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
            std::size_t exponent_digits = 0;
            while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++exponent_digits;
            if (exponent_digits == 0) graph_manifest_fail("invalid number");
        }
        if (i != t.size()) graph_manifest_fail("invalid number");
        // Parsed as double so that the range can be judged before narrowing. "1e39" fits a double
        // and is stopped by the float limit; "1e-40" passes that limit, becomes a subnormal float
        // and is refused after the cast.
        double value = 0.0;
        const auto result = std::from_chars(t.data(), t.data() + t.size(), value);
        if (result.ptr != t.data() + t.size()) graph_manifest_fail("invalid number");
        if (result.ec == std::errc::result_out_of_range) {
            // Below the double range is a subnormal; above it is out of range.
            const std::size_t e = t.find_first_of("eE");
            if (e != std::string_view::npos && e + 1 < t.size() && t[e + 1] == '-') {
                graph_manifest_fail("unsupported floating value");
            }
            graph_manifest_fail("invalid number");
        }
        if (result.ec != std::errc()) graph_manifest_fail("invalid number");
        // From the largest float plus half a step on, rounding gives infinity.
        constexpr double kFloatLimit = 0x1.ffffffp127;
        if (value >= kFloatLimit || value <= -kFloatLimit) graph_manifest_fail("invalid number");
        const float single = static_cast<float>(value);
        // A value that rounds to zero from a nonzero text was subnormal too.
        if (!is_normal_or_zero_float(single) || (single == 0.0f && value != 0.0)) {
            graph_manifest_fail("unsupported floating value");
        }
        return single;
    }

    // Reads a double-quoted string and returns an owned copy, which stays valid after the source
    // text is gone. Spaces inside the quotes are kept, and the 128-byte token limit does not
    // apply.
    std::string quoted(bool allow_empty) {
        skip_space();
        if (at_ >= text_.size() || text_[at_] != '"') graph_manifest_fail("quoted string required");
        ++at_;
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) graph_manifest_fail("invalid string extent");
            char c = text_[at_++];
            if (c == '"') break;
            if (c == '\\') {
                if (at_ >= text_.size()) graph_manifest_fail("invalid string extent");
                c = text_[at_++];
            }
            // The unsigned cast matters where char is signed: bytes from 128 up, as in UTF-8 text,
            // would otherwise be negative and count as control characters. The test runs after
            // unescaping, so a backslash does not let a line break in.
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 32 || byte == 127) graph_manifest_fail("control character in string");
            out.push_back(c);
            // The longest accepted string is 255 bytes, counted after unescaping.
            if (out.size() >= 256) graph_manifest_fail("invalid string extent");
        }
        if (out.empty() && !allow_empty) graph_manifest_fail("invalid string extent");
        return out;
    }

    // Accepting lowercase alone gives a digest a single spelling, so two of them can be compared
    // as plain strings.
    std::string digest() {
        std::string d = quoted(false);
        if (d.size() != 64) graph_manifest_fail("SHA-256 length is invalid");
        for (char c : d) {
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
                graph_manifest_fail("SHA-256 must use lowercase hexadecimal");
            }
        }
        return d;
    }

    bool at_end() {
        skip_space();
        return at_ == text_.size();
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// Adds count to total or throws. total starts at 0 and stays within the budget, so the subtraction
// cannot wrap: at 99,900 spent, 100 more is accepted and 101 is not. Call it before reading the
// list it pays for.
void spend(std::uint64_t& total, std::uint64_t count) {
    if (count > kAggregateBudget - total) graph_manifest_fail("aggregate entry budget exceeded");
    total += count;
}

}  // namespace

// Linear search by exact name; the parser refuses duplicates, so a parsed manifest has at most one
// match. The reference points into roots and lasts only while that vector is alive and unchanged.
// An absent name throws.
const GraphManifestRoot& AnimationGraphManifest::root(std::string_view name) const {
    for (const auto& r : roots) {
        if (r.name == name) return r;
    }
    graph_manifest_fail("named root is absent");
}

AnimationGraphManifest parse_graph_manifest_text(std::string_view text) {
    Tokens in(text);
    in.keyword("TOVIK_GRAPH_MANIFEST");
    if (in.u32() != 1) graph_manifest_fail("unsupported version");
    in.keyword("COMPLETE");
    if (!in.flag()) graph_manifest_fail("extraction is incomplete");
    in.keyword("SOURCE");
    std::string source = in.quoted(false);
    in.keyword("DEFAULT_CROSSFADE");
    const float crossfade = in.real();
    if (crossfade < 0.0f) graph_manifest_fail("negative default crossfade");
    in.keyword("PROVENANCE");
    std::array<std::string, 3> provenance;
    for (auto& d : provenance) d = in.digest();
    in.keyword("ANCHORS");
    const std::uint64_t anchor_count = in.count(256);
    if (anchor_count == 0) graph_manifest_fail("no anchor keys");
    std::vector<std::uint32_t> anchors;
    for (std::uint64_t i = 0; i < anchor_count; ++i) {
        in.keyword("ANCHOR");
        std::uint32_t key = 0;
        // The four bytes are written lowest first: "1 2 3 4" gives 0x04030201.
        for (int b = 0; b < 4; ++b) key |= static_cast<std::uint32_t>(in.count(255)) << (8 * b);
        for (std::uint32_t earlier : anchors) {
            if (earlier == key) graph_manifest_fail("duplicate anchor key");
        }
        anchors.push_back(key);
    }
    in.keyword("BUILDERS");
    const std::uint64_t declared = in.count(256);
    const std::uint64_t completed = in.count(256);
    // Both counts must agree and be nonzero, so a manifest with some builders unfinished is
    // refused as a whole.
    if (declared == 0 || declared != completed) graph_manifest_fail("builders are incomplete");
    in.keyword("CHANNELS");
    const std::uint64_t channel_count = in.count(4096);
    in.keyword("SELECTORS");
    const std::uint64_t selector_count = in.count(4096);
    in.keyword("NODES");
    const std::uint64_t node_count = in.count(4096);

    std::uint64_t aggregate = 0;
    std::vector<AnimationGraphNode> nodes;
    nodes.reserve(node_count);
    for (std::uint64_t m = 0; m < node_count; ++m) {
        AnimationGraphNode node;
        in.keyword("NODE");
        // The written index must equal the node's position, since children, waypoints and roots
        // refer to nodes by number.
        if (in.count(4095) != m) graph_manifest_fail("nonsequential node index");
        node.kind = static_cast<std::uint8_t>(in.count(3));
        node.name = in.quoted(true);
        for (auto& v : node.rotation) v = in.real();
        // Kinds 0 and 1 share the LEAF block. Kind 1 then continues with CONTROL, while kind 0
        // goes straight to ENDNODE.
        if (node.kind == 0 || node.kind == 1) {
            GraphLeaf& leaf = node.leaf;
            in.keyword("LEAF");
            leaf.key = in.quoted(false);
            leaf.leaf_code = in.u32();
            leaf.reverse = in.flag();
            leaf.mirror = in.flag();
            leaf.range_start = in.real();
            leaf.range_end = in.real();
            leaf.phase_offset = in.real();
            leaf.rate = in.real();
            leaf.duration = in.real();
            leaf.group = in.i32();
            leaf.leaf_byte = static_cast<std::uint8_t>(in.count(255));
            leaf.loop = in.flag();
            leaf.leaf_flag = in.flag();
        }
        if (node.kind == 1) {
            in.keyword("CONTROL");
            node.channel = in.count(4095);
            node.min_angle = in.real();
            node.max_angle = in.real();
            for (auto& v : node.axis) v = in.real();
        } else if (node.kind == 2) {
            in.keyword("SLIDER");
            node.channel = in.count(4095);
            node.smooth = in.flag();
            node.slider_byte = static_cast<std::uint8_t>(in.count(255));
            const std::uint64_t children = in.count(256);
            spend(aggregate, children);
            for (std::uint64_t c = 0; c < children; ++c) {
                GraphSliderChild child;
                in.keyword("CHILD");
                // Bounded by the largest possible index and not compared with node_count here, so
                // a child may name a node that comes later in the file. Selector entries and
                // waypoints are read the same way.
                child.node = in.count(4095);
                child.threshold_start = in.real();
                child.threshold_end = in.real();
                node.children.push_back(child);
            }
        } else if (node.kind == 3) {
            in.keyword("SELECTOR");
            node.channel = in.count(4095);
            const std::uint64_t entries = in.count(256);
            spend(aggregate, entries);
            for (std::uint64_t e = 0; e < entries; ++e) {
                GraphSelectorEntry entry;
                in.keyword("CHILD");
                entry.node = in.count(4095);
                const std::uint64_t rules = in.count(256);
                spend(aggregate, rules);
                for (std::uint64_t r = 0; r < rules; ++r) {
                    GraphSelectorRule rule;
                    in.keyword("RULE");
                    rule.min_duration = in.real();
                    rule.max_duration = in.real();
                    rule.duration_channel = in.i32();
                    rule.reversible = in.flag();
                    rule.smooth = in.flag();
                    rule.redirect = in.i32();
                    const std::uint64_t waypoints = in.count(256);
                    spend(aggregate, waypoints);
                    for (std::uint64_t w = 0; w < waypoints; ++w) {
                        GraphWaypoint waypoint;
                        in.keyword("WAYPOINT");
                        waypoint.node = in.count(4095);
                        waypoint.start = in.real();
                        waypoint.end = in.real();
                        rule.waypoints.push_back(waypoint);
                    }
                    // A negative channel skips the range check. The sign is tested first because
                    // the cast would turn -1 into a huge unsigned number and refuse it.
                    if (rule.duration_channel >= 0 &&
                        static_cast<std::uint64_t>(rule.duration_channel) >= channel_count) {
                        graph_manifest_fail("rule channel exceeds declared context");
                    }
                    entry.rules.push_back(std::move(rule));
                }
                node.entries.push_back(std::move(entry));
            }
        }
        // Kinds 1 and 2 index the channels, kind 3 the selectors; kind 0 reads no channel and is
        // not checked. With a declared count of 0, any node of the matching kind fails.
        if (((node.kind == 1 || node.kind == 2) && node.channel >= channel_count) ||
            (node.kind == 3 && node.channel >= selector_count)) {
            graph_manifest_fail("node channel exceeds declared context");
        }
        in.keyword("ENDNODE");
        nodes.push_back(std::move(node));
    }

    in.keyword("ROOTS");
    const std::uint64_t root_count = in.count(10000);
    if (root_count == 0) graph_manifest_fail("no named roots");
    std::vector<GraphManifestRoot> roots;
    for (std::uint64_t i = 0; i < root_count; ++i) {
        GraphManifestRoot root;
        in.keyword("ROOT");
        root.name = in.quoted(false);
        root.node = in.count(4095);
        root.unresolved = in.u32();
        root.group = in.u32();
        // A manifest with no nodes also ends here, because even index 0 is then out of range.
        bool bad = root.node >= node_count;
        for (const auto& earlier : roots) bad = bad || earlier.name == root.name;
        if (bad) graph_manifest_fail("invalid or duplicate named root");
        roots.push_back(std::move(root));
    }
    in.keyword("END_MANIFEST");
    if (!in.at_end()) graph_manifest_fail("trailing content");

    // The values follow the field order of AnimationGraphManifest. Four neighbouring fields are
    // std::uint64_t, so swapping two of them would still compile.
    return AnimationGraphManifest{AnimationGraph(std::move(nodes)),
                                  std::move(source),
                                  std::move(provenance),
                                  crossfade,
                                  std::move(anchors),
                                  declared,
                                  completed,
                                  channel_count,
                                  selector_count,
                                  std::move(roots)};
}

AnimationGraphManifest parse_graph_manifest(std::istream& input) {
    std::string buffer;
    char block[8192];
    for (;;) {
        input.read(block, sizeof block);
        const auto got = static_cast<std::size_t>(input.gcount());
        if (got > 0) {
            // Checked before appending, so the buffer does not grow past the cap; a file of
            // exactly the maximum size is accepted.
            if (buffer.size() + got > kGraphManifestMaxBytes)
                graph_manifest_fail("file exceeds supported size");
            buffer.append(block, got);
        }
        // End of input is tested before failure because a short read sets both flags. A
        // 10,000-byte file gives 8,192 bytes, then 1,808 with eof and fail set, and those last
        // bytes are already appended above.
        if (input.eof()) break;
        if (input.fail() || input.bad()) graph_manifest_fail("input read failed");
    }
    // Catches a stream that reported end of input and a read error together, since the loop leaves
    // on eof before looking at bad().
    if (input.bad()) graph_manifest_fail("input read failed");
    return parse_graph_manifest_text(buffer);
}

AnimationGraphManifest load_graph_manifest(const std::filesystem::path& path) {
    // Binary mode passes the bytes through untranslated, so the size cap counts what is really in
    // the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) graph_manifest_fail("cannot open input");
    return parse_graph_manifest(file);
}

}  // namespace tovik
