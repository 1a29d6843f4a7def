#pragma once
// The animation graph as the derived-data builder collects it from the
// console's graph builder functions: the records written into a graph
// manifest, the node registry, and `GraphCollector`, the call hook that does
// natively what each hooked constructor did on the console.
//
// These records are the builder's own view of what it writes; the animation
// subsystem reads the manifest text into its own types and does not share
// them.

#include "constructor_machine.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::derived {

// A motion list (a ".SKAS" member of SKAS.HOG) as parsed.
struct SkasMotionList {
    struct Entry {
        std::string motion;       // node name to register
        std::string clip_member;  // clip base name with ".ska" appended
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    double default_crossfade = 0;  // single precision
    std::vector<std::array<std::int32_t, 4>> anchors;
    std::vector<Entry> entries;
};

// One member of the clip archive SKA.HOG, from its header.
struct ClipInfo {
    std::string name;  // as the archive stores it
    double duration = 0;
    bool flag = false;
};

struct SelectorRule {
    double low = 0;
    double high = 0;
    bool flag_a = false;
    bool flag_b = false;
};

struct SelectorChild {
    std::int64_t node = 0;
    std::vector<SelectorRule> rules;
};

struct SliderChild {
    std::int64_t node = 0;
    double first = 0;
    double second = 0;
};

// One node of a graph manifest. Reals hold single-precision values.
struct ManifestNode {
    enum Type : std::int32_t { leaf = 0, controlled_leaf = 1, slider = 2, selector = 3 };
    std::int32_t type = leaf;
    std::string name;
    std::array<double, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w
    std::string clip;
    std::int64_t reserved = 0;
    bool reverse = false;
    bool mirror = false;
    double start = 0;
    double end = 1;
    double phase = 0;
    double scale = 1;
    double duration = 0;
    std::int64_t parameter = -1;
    std::uint8_t byte_parameter = 0;
    bool clip_flag = false;
    bool control_flag = false;
    std::int64_t channel = 0;
    double control_a = 0;
    double control_b = 0;
    std::array<double, 4> control_vector{};
    std::int64_t slider_flag = 0;
    std::uint8_t slider_byte = 0;
    std::vector<SliderChild> slider_children;
    std::vector<SelectorChild> selector_children;
};

struct ManifestRoot {
    std::string name;  // at most 31 characters
    std::int64_t node = 0;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// A value object that a hooked constructor built at a console address.
struct ConstructorObject {
    enum Kind : std::int32_t {
        text = 0,
        node_name = 1,
        root_name = 2,
        pair = 3,
        rotation = 4,
        angles = 5,
        control_vector = 6,
        node = 7,
        node_handle = 8,
        slider_child_list = 9,
        rule_list = 10,
        selector_child_list = 11,
        rule = 12,
        selector_child = 13,
        slider_child = 14,
        range = 15,
        root_parameter = 16,
        root_target = 17,
    };
    std::int32_t kind = text;
    std::string text_value;
    std::array<double, 4> values{};
    ManifestNode node_value;
    std::int64_t node_index = 0;
    std::vector<std::uint32_t> addresses;
    SelectorRule rule_value;
    SelectorChild selector_child_value;
    SliderChild slider_child_value;
    std::array<std::uint32_t, 2> root_values{};
};

inline constexpr std::size_t max_node_name = 47;
inline constexpr std::size_t max_root_name = 31;
inline constexpr std::size_t max_constructor_text = 4096;
inline constexpr int max_constructor_nesting = 8;

// Registry of one manifest, filled by `bind_clips` and the 17 builders, and
// the call hook those builders run with.
class GraphCollector {
public:
    // The hook: emulates the called constructor (see graph_constructor_hooks.cpp).
    void operator()(Machine& machine, std::uint32_t target);

    // Lasting registry.
    std::vector<ManifestNode> nodes;
    std::map<std::string, std::int64_t, std::less<>> name_index;
    std::vector<ManifestRoot> roots;
    std::set<std::string, std::less<>> root_names;
    std::map<std::string, double, std::less<>> clip_durations;
    std::int64_t channel_count = 0;
    std::int64_t selector_count = 0;
    int depth = 0;

    // Value objects of the running builder, by console address; emptied
    // before each builder.
    std::map<std::uint32_t, ConstructorObject> objects;
};

// Registers a copy of the node under its name cut to 47 characters and
// returns its index, or -1 when the name is taken. Channel and selector
// counts grow either way.
std::int64_t register_node(GraphCollector& collector, std::string_view name,
                           const ManifestNode& node);

// The index of a registered name (cut to 47 characters).
std::int64_t resolve_node(const GraphCollector& collector, std::string_view name);

// Registers a leaf per motion-list entry, then one per clip named after the
// clip's lower-cased member name up to ".ska".
void bind_clips(GraphCollector& collector, const SkasMotionList& motions,
                const std::vector<ClipInfo>& clips);

// The graph builder functions in call order, from the dispatcher.
std::vector<std::uint32_t> builder_entries(const ElfImage& image);

// Quaternion (x, y, z, w) of the rotation about z, then x, then y; every step
// rounded to single precision.
std::array<double, 4> euler_to_quaternion(double x, double y, double z);

// Hamilton product p·q in single precision.
std::array<double, 4> quaternion_product(const std::array<double, 4>& p,
                                         const std::array<double, 4>& q);

// a × b clamped to low..high, rounded to single precision inside the range.
double clamp_scaled(double a, double b, double low, double high);

}  // namespace tovik::derived
