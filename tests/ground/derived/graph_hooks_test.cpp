// The graph constructor hooks, on the builders and test functions of the graph
// fixture (fixtures/graph_builders.s), with the clips of SKA.HOG bound as the
// motion list MALE.SKAS binds them: walk, run_fast, walk_a, run (node 3), idle
// (a 2 s clip), crouch.

#include "constructor_machine.h"
#include "derived_data.h"
#include "derived_fixtures.h"
#include "error_text.h"
#include "graph_collector.h"
#include "graph_fixture.h"
#include "graph_manifest_writer.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <sstream>

namespace tovik::derived {
namespace {

using derived_test::graph_symbol;
using test::error_of;

// The constants up to key_t4 are console addresses that the fixture's functions use as places for
// constructor objects. The collector files an object under its address, so a key here must match
// the address used in the assembly.
constexpr std::uint32_t key_name = 0x60000100;
constexpr std::uint32_t key_name2 = 0x60000110;
constexpr std::uint32_t key_name3 = 0x60000120;
constexpr std::uint32_t key_node = 0x60000200;
constexpr std::uint32_t key_cv = 0x60000300;
constexpr std::uint32_t key_pair = 0x60000400;
constexpr std::uint32_t key_schild = 0x60000500;
constexpr std::uint32_t key_list = 0x60000600;
constexpr std::uint32_t key_rot = 0x60000700;
constexpr std::uint32_t key_ang = 0x60000800;
constexpr std::uint32_t key_rule = 0x60000900;
constexpr std::uint32_t key_rule2 = 0x60000910;
constexpr std::uint32_t key_range = 0x60000A00;
constexpr std::uint32_t key_range2 = 0x60000A10;
constexpr std::uint32_t key_rparam = 0x60000B00;
constexpr std::uint32_t key_rtarget = 0x60000B10;
constexpr std::uint32_t key_rname = 0x60000B20;
constexpr std::uint32_t key_t0 = 0x60000C00;
constexpr std::uint32_t key_t1 = 0x60000C10;
constexpr std::uint32_t key_t2 = 0x60000C20;
constexpr std::uint32_t key_t3 = 0x60000C30;
constexpr std::uint32_t key_t4 = 0x60000C40;

using Quaternion = std::array<double, 4>;
// Components are in the order x, y, z, w, so the identity has its 1 in the last place.
constexpr Quaternion identity_rotation{0, 0, 0, 1};

// Widening a single to double is exact, so a result can be compared with EXPECT_EQ. 0x3DCCCCCD
// gives 0.100000001..., the single nearest to 0.1, which differs from the double literal 0.1.
double single_of(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Nodes, roots and counts pile up in the collector over the runs of one test, while the objects
// and the machine belong to the latest run. A test that needs nodes of an earlier builder
// therefore runs that builder first.
class GraphHooks : public ::testing::Test {
protected:
    void SetUp() override {
        TOVIK_NEED_FIXTURES();
        bytes = derived_test::graph_executable();
        // The image gets its own copy, so bytes stays as loaded and can serve as the base for
        // patched images.
        image = std::make_unique<ElfImage>(std::vector<std::uint8_t>(bytes));
        // Binding makes the six clip leaves nodes 0 to 5 in motion list order. The index and count
        // checks below rest on this: the first node a builder registers is number 6.
        bind_clips(collector, parse_skas(derived_test::motion_list("MALE.SKAS")),
                   derived_test::fixture_clips());
    }

    // Runs a builder or test function as the manifest runs a builder.
    Machine& run(const char* label) {
        // Builders put different objects at the same addresses. Clearing first means that a key
        // found after a run was written by that run, and a key not found was not left there by it.
        collector.objects.clear();
        // std::ref makes the hooks work on the fixture's collector and not on a copy, which is why
        // the tests can read their results from it. Each run also starts on a new stack, so no
        // stack word counts as written because of an earlier run.
        machine = std::make_unique<Machine>(*image, std::ref(collector),
                                            std::make_shared<MachineStack>());
        machine->run(graph_symbol(label), 0x60000000, 100000);
        return *machine;
    }

    // The collector and the machine keep the state they had at the throw, so a test can look at
    // both after the error text has been compared.
    std::string run_error(const char* label) {
        return error_of([&] { run(label); });
    }

    // An unknown name throws in resolve_node, so a node that was not registered fails the test by
    // exception. The reference leads into collector.nodes; read it before the next run, which may
    // add nodes.
    const ManifestNode& node(std::string_view name) const {
        return collector.nodes.at(static_cast<std::size_t>(resolve_node(collector, name)));
    }

    // A missing key throws from at(), while an object of the wrong kind is reported with its
    // address and the test goes on.
    const ConstructorObject& object(std::uint32_t key, ConstructorObject::Kind kind) const {
        const ConstructorObject& found = collector.objects.at(key);
        EXPECT_EQ(found.kind, kind) << format_address(key);
        return found;
    }

    std::vector<std::uint8_t> bytes;
    std::unique_ptr<ElfImage> image;
    GraphCollector collector;
    std::unique_ptr<Machine> machine;
};

TEST_F(GraphHooks, NodeHandleKeyFollowsTheNodeIndex) {
    EXPECT_EQ(resolve_node(collector, "run"), 3);
    // The key is 0x61000000 plus 0x100 times the node index: node 3 gives 0x61000300. The checks
    // for node 2 (0x61000200) and node 6 (0x61000600) further down follow the same rule.
    EXPECT_EQ(run("handle_of_run").gpr(2), 0x61000300u);
    const ConstructorObject& handle = object(0x61000300, ConstructorObject::node_handle);
    EXPECT_EQ(handle.node_index, 3);
}

TEST_F(GraphHooks, RegisteringANameTwiceStoresMinusOneTheSecondTime) {
    run("register_twice");
    EXPECT_EQ(machine->gpr(16), 6u);  // six clip leaves before it
    EXPECT_EQ(machine->gpr(2), 0xFFFFFFFFu);
    // Register 29 is the stack pointer. After the return the function's 64-byte frame lies just
    // below it, so this reads byte 16 of that frame, where the second registration left its index.
    EXPECT_EQ(machine->load_word(machine->gpr(29) - 64 + 16).value, 0xFFFFFFFFu);
    // Six clip leaves and one "twice": the refused registration adds no node and leaves the values
    // of the first one in place.
    EXPECT_EQ(collector.nodes.size(), 7u);
    EXPECT_EQ(node("twice").parameter, 1);
    EXPECT_EQ(node("twice").clip, "WALK_A.ska");
}

TEST_F(GraphHooks, ControlledLeafFromControlVectorAndHandle) {
    run("builder_01");
    EXPECT_EQ(object(key_cv, ConstructorObject::control_vector).values, (Quaternion{1, 2, 3, 4}));
    const ManifestNode& leaf = node("walk_ctl");
    EXPECT_EQ(leaf.type, ManifestNode::controlled_leaf);
    EXPECT_EQ(leaf.clip, "WALK_A.ska");
    EXPECT_EQ(leaf.channel, 2);
    EXPECT_EQ(leaf.control_a, 0.5);
    EXPECT_EQ(leaf.control_b, 0.25);
    EXPECT_EQ(leaf.control_vector, (Quaternion{1, 2, 3, 4}));
    EXPECT_TRUE(leaf.control_flag);
    EXPECT_EQ(leaf.byte_parameter, 0);
    // The count is one above the channel number: channel 2 needs the channels 0, 1 and 2.
    EXPECT_EQ(collector.channel_count, 3);
    // A low byte of zero in t0 leaves the flag clear; walk_a is node 2.
    run("builder_13");
    EXPECT_FALSE(node("walk_a_ctl").control_flag);
    EXPECT_EQ(node("walk_a_ctl").control_b, -0.5);
    EXPECT_EQ(collector.channel_count, 6);
    // The handle of walk_a is found under 0x61000000 + 2 * 0x100.
    EXPECT_EQ(collector.objects.at(0x61000200).node_index, 2);
}

TEST_F(GraphHooks, SliderFromPairsChildrenAndRotation) {
    run("builder_02");
    // Small value objects share one array of four doubles. A pair fills the first two places and
    // leaves the others zero.
    EXPECT_EQ(object(key_pair, ConstructorObject::pair).values, (Quaternion{0, 0.5, 0, 0}));
    // The list object holds the addresses of its child objects, which lie 0x10 apart. The slider
    // node below holds the children themselves, as node indexes with two values each.
    EXPECT_EQ(object(key_list, ConstructorObject::slider_child_list).addresses,
              (std::vector<std::uint32_t>{key_schild, key_schild + 0x10}));
    EXPECT_EQ(object(key_schild, ConstructorObject::slider_child).slider_child_value.node, 0);
    EXPECT_EQ(object(key_rot, ConstructorObject::rotation).values, identity_rotation);
    const ManifestNode& slider = node("move");
    EXPECT_EQ(slider.type, ManifestNode::slider);
    EXPECT_EQ(slider.channel, 3);
    EXPECT_EQ(slider.slider_flag, 1);  // the low byte of 0x101
    EXPECT_EQ(slider.slider_byte, 7);  // the low byte of 0x207
    // This must be an ASSERT, because the lines after it index the vector and would read past its
    // end if a child were lacking.
    ASSERT_EQ(slider.slider_children.size(), 2u);
    EXPECT_EQ(slider.slider_children[1].node, 3);
    EXPECT_EQ(slider.slider_children[1].first, 0.5);
    EXPECT_EQ(slider.slider_children[1].second, 1.0);
    EXPECT_EQ(collector.channel_count, 4);

    // The slider wrapped in a rotation about z by one radian.
    run("builder_04");
    const ManifestNode& turned = node("move_turned");
    EXPECT_EQ(turned.type, ManifestNode::slider);
    // The expected value goes through the same two functions as the hook, so every
    // single-precision rounding step is the same and exact equality can be asked for.
    EXPECT_EQ(turned.rotation, quaternion_product(euler_to_quaternion(0, 0, 1), identity_rotation));
    // This check does not depend on the functions under test: a turn by 1 radian about z has the z
    // component sin(1 / 2), about 0.4794. The tolerance leaves room for rounding to single.
    EXPECT_NEAR(turned.rotation[2], std::sin(0.5), 1e-7);
    // The rotated slider is a node of its own that carries the children of its source.
    EXPECT_EQ(turned.slider_children.size(), 2u);
}

TEST_F(GraphHooks, SelectorFromRulesAndChildren) {
    run("builder_03");
    const SelectorRule& first = object(key_rule, ConstructorObject::rule).rule_value;
    EXPECT_EQ(first.low, 0.5);
    EXPECT_EQ(first.high, 0.5);
    EXPECT_TRUE(first.flag_a);
    EXPECT_FALSE(first.flag_b);
    const SelectorRule& second = object(key_rule2, ConstructorObject::rule).rule_value;
    EXPECT_FALSE(second.flag_a);  // 0x100 has a low byte of zero
    EXPECT_TRUE(second.flag_b);
    // The expected angles 0.5, 0.25 and -0.5 are exact in single precision, so they bring no
    // rounding of their own into the comparison.
    EXPECT_EQ(object(key_rot, ConstructorObject::rotation).values,
              euler_to_quaternion(0.5, 0.25, -0.5));
    const ManifestNode& selector = node("stance");
    EXPECT_EQ(selector.type, ManifestNode::selector);
    EXPECT_EQ(selector.channel, 1);
    EXPECT_EQ(selector.rotation, euler_to_quaternion(0.5, 0.25, -0.5));
    ASSERT_EQ(selector.selector_children.size(), 2u);
    EXPECT_EQ(selector.selector_children[0].node, 0);
    EXPECT_EQ(selector.selector_children[0].rules.size(), 2u);
    EXPECT_EQ(selector.selector_children[0].rules[1].low, 1.5);
    // Node 5 is crouch, the last of the six clip leaves. It has no rules, and an empty rule list
    // is accepted.
    EXPECT_EQ(selector.selector_children[1].node, 5);
    EXPECT_TRUE(selector.selector_children[1].rules.empty());
    // Selector channels are counted apart from the others: channel 1 raises this count to 2 and
    // leaves channel_count at 0.
    EXPECT_EQ(collector.selector_count, 2);
    EXPECT_EQ(collector.channel_count, 0);
}

TEST_F(GraphHooks, RotatedLeafAndParameterLeaf) {
    run("builder_05");
    const ManifestNode& tilted = node("run_tilted");
    // 0x3E99999A is the single nearest to 0.3, the first of the three angles.
    EXPECT_EQ(tilted.rotation, quaternion_product(euler_to_quaternion(single_of(0x3E99999A), 0, 0),
                                                  identity_rotation));
    EXPECT_EQ(tilted.byte_parameter, 9);
    EXPECT_EQ(tilted.name, "run_tilted");
    EXPECT_TRUE(tilted.clip_flag);  // RUN.SKA is flagged

    run("builder_09");
    const ManifestNode& param = node("crouch_param");
    EXPECT_EQ(param.parameter, -5);
    EXPECT_EQ(param.byte_parameter, 0x23);
    EXPECT_EQ(param.clip, "CROUCH.SKA");
}

TEST_F(GraphHooks, RangeOnAReversedLeaf) {
    run("builder_06");
    const ManifestNode& reversed = node("rev_leaf");
    EXPECT_TRUE(reversed.reverse);
    // The bits are the singles nearest to 0.2 and 0.6, the bounds that the next step narrows.
    EXPECT_EQ(reversed.start, single_of(0x3E4CCCCD));
    EXPECT_EQ(reversed.end, single_of(0x3F19999A));
    EXPECT_EQ(reversed.parameter, 4);

    // Range 0.25..0.5 of a reversed leaf over 0.2..0.6 is 0.4..0.5.
    const ManifestNode& ranged = node("rev_range");
    // A reversed leaf is measured from its end. The source is 0.4 long, so 0.25 gives 0.6 - 0.25 *
    // 0.4 = 0.5 as the new end, and 0.5 gives 0.6 - 0.5 * 0.4 = 0.4 as the new start.
    EXPECT_NEAR(ranged.start, 0.4, 1e-7);
    EXPECT_EQ(ranged.end, 0.5);
    EXPECT_TRUE(ranged.reverse);  // a3 = 0 keeps the source's
    EXPECT_TRUE(ranged.mirror);   // t0 = 1 flips
    EXPECT_EQ(ranged.scale, 2.0);
    EXPECT_NEAR(ranged.duration, 0.2, 1e-7);
    EXPECT_EQ(ranged.byte_parameter, 5);  // sp byte 0
    EXPECT_TRUE(ranged.clip_flag);        // sp byte 8
    EXPECT_EQ(ranged.parameter, 0);
}

TEST_F(GraphHooks, PhaseOffsetAndFlips) {
    run("builder_07");
    const ManifestNode& offset = node("phase_leaf");
    EXPECT_EQ(offset.phase, 0.75);
    EXPECT_EQ(offset.parameter, -2);
    EXPECT_EQ(offset.byte_parameter, 0xFF);
    EXPECT_TRUE(offset.clip_flag);
    EXPECT_EQ(offset.duration, 2.0);
    // Flip 3 on phase 0.75: phase 0.25, mirror flipped.
    const ManifestNode& flipped = node("phase_flip");
    EXPECT_EQ(flipped.phase, 0.25);
    EXPECT_TRUE(flipped.mirror);
    EXPECT_FALSE(flipped.reverse);
    EXPECT_TRUE(node("run_reverse").reverse);  // low byte of 0x301 is 1
    // The lowest bit concerns reverse alone, so the mirror flag of this node stays clear.
    EXPECT_FALSE(node("run_reverse").mirror);
    EXPECT_TRUE(node("run_mirror").mirror);
}

TEST_F(GraphHooks, RangeInSecondsOfATwoSecondClip) {
    run("builder_08");
    const ManifestNode& leaf = node("idle_secs");
    // Start and end are fractions of the clip, not seconds. Of the 2 s clip, 0.25 to 1 covers 0.5
    // s to 2 s, which makes the duration of 1.5 s.
    EXPECT_EQ(leaf.start, 0.25);
    EXPECT_EQ(leaf.end, 1.0);
    EXPECT_EQ(leaf.duration, 1.5);
    EXPECT_EQ(leaf.parameter, 12);

    // The builder looks the duration up when it runs, under the clip name as spelled in the
    // archive. Without the entry it throws instead of assuming a length.
    collector.clip_durations.erase("idle.ska");
    EXPECT_EQ(run_error("builder_08"), "Missing clip duration idle.ska");
}

TEST_F(GraphHooks, UnitAndOpenRanges) {
    run("unit_ranges");
    // Both range objects have to be read here, since the next run clears them. A range object may
    // reach past 1, as the second one does with its upper bound of 2.
    EXPECT_EQ(object(key_range, ConstructorObject::range).values, (Quaternion{0, 1, 0, 0}));
    EXPECT_EQ(object(key_range2, ConstructorObject::range).values, (Quaternion{0, 2, 0, 0}));
    run("builder_16");
    EXPECT_EQ(node("crouch_half").start, 0.0);
    EXPECT_EQ(node("crouch_half").end, 1.0);
    EXPECT_EQ(node("crouch_half").scale, 0.5);
    EXPECT_NEAR(node("crouch_half").duration, 0.6, 1e-7);
}

TEST_F(GraphHooks, RootsRegisterOncePerName) {
    // The order matters: builder_04 wraps the slider "move" made by builder_02, and builder_10
    // makes a root of the result, "move_turned".
    run("builder_02");
    run("builder_04");
    run("builder_10");
    // The object holds the 9 of the later registration, while the root checked below keeps the 6
    // of the first. Rewriting the parameter object does not reach a root that is already
    // registered.
    EXPECT_EQ(object(key_rparam, ConstructorObject::root_parameter).root_values,
              (std::array<std::uint32_t, 2>{0, 9}));
    EXPECT_EQ(object(key_rname, ConstructorObject::root_name).text_value, "Locomotion");
    ASSERT_EQ(collector.roots.size(), 1u);
    EXPECT_EQ(collector.roots[0].name, "Locomotion");
    EXPECT_EQ(collector.roots[0].node, resolve_node(collector, "move_turned"));
    EXPECT_EQ(collector.roots[0].first, 0u);
    EXPECT_EQ(collector.roots[0].second, 6u);  // the first registration holds
}

TEST_F(GraphHooks, TextsJoinCopyAndName) {
    run("builder_11");
    EXPECT_EQ(object(key_t1, ConstructorObject::text).text_value, "Agent_");
    EXPECT_EQ(object(key_t0, ConstructorObject::text).text_value, "");
    EXPECT_EQ(object(key_t2, ConstructorObject::text).text_value, "Agent_walk");
    EXPECT_EQ(machine->gpr(16), 0u);  // the joins answer 0
    // The join adds to what stands on the left: "Agent_walk" and "Agent_" give "Agent_walkAgent_".
    // The object at key_t4 then has the same text.
    EXPECT_EQ(object(key_t3, ConstructorObject::text).text_value, "Agent_walkAgent_");
    EXPECT_EQ(object(key_t4, ConstructorObject::text).text_value, "Agent_walkAgent_");
    EXPECT_EQ(object(key_name, ConstructorObject::node_name).text_value, "Agent_walkAgent_");
    EXPECT_EQ(object(key_name2, ConstructorObject::node_name).text_value, "Agent_walkAgent_");
    EXPECT_EQ(object(key_rname, ConstructorObject::root_name).text_value, "Agent_walk");
    EXPECT_EQ(node("Agent_walkAgent_").parameter, 1);
    ASSERT_EQ(collector.roots.size(), 1u);
    EXPECT_EQ(collector.roots[0].name, "Agent_walk");

    EXPECT_EQ(run_error("text_overflow"), "Constructor string exceeds bounded length");
    // The object still holds its 4080 characters after the throw: the join that would go past the
    // bound is refused, not cut to fit.
    EXPECT_EQ(collector.objects.at(key_t0).text_value.size(), 4080u);
}

TEST_F(GraphHooks, AngularHelperAndIdentity) {
    // The bits are the single nearest to pi / 180, the factor from degrees to radians.
    const double k = single_of(0x3C8EFA35);
    run("angular_degrees");
    // The product is formed in double and rounded to single once. This exact check pins the
    // rounding, and the next one shows that the result is pi.
    EXPECT_EQ(machine->fpr(0), Machine::to_single(180 * k));
    EXPECT_NEAR(machine->fpr(0), 3.14159265, 1e-6);
    run("builder_12");
    EXPECT_EQ(machine->fpr(20), Machine::to_single(90 * k));
    EXPECT_EQ(machine->fpr(21), Machine::to_single(45 * k));
    EXPECT_EQ(machine->fpr(22), single_of(0x3DCCCCCD));  // f0 = f12
    EXPECT_EQ(
        node("crouch_turned").rotation,
        quaternion_product(euler_to_quaternion(Machine::to_single(90 * k),
                                               Machine::to_single(45 * k), single_of(0x3DCCCCCD)),
                           identity_rotation));

    // The constant must be built by LUI v0 and ORI v0.
    for (const std::uint32_t at : {0x1F05D0u, 0x1F05D4u}) {
        std::vector<std::uint8_t> patched = bytes;
        derived_test::patch_word(patched, at, 0x24020001);
        image = std::make_unique<ElfImage>(std::move(patched));
        EXPECT_EQ(run_error("angular_degrees"), "Unsupported angular helper constant construction");
    }
}

TEST_F(GraphHooks, NestedCallsShareObjectsAndStopAtEightLevels) {
    run("builder_13");
    EXPECT_EQ(object(key_name, ConstructorObject::node_name).text_value, "walk_a");
    EXPECT_EQ(machine->gpr(16), key_name);              // the callee's r2
    EXPECT_FALSE(collector.objects.contains(key_rot));  // removed by the nested helper
    EXPECT_FALSE(collector.objects.contains(key_ang));  // removed directly
    run("builder_14");                                  // eight levels deep
    EXPECT_EQ(node("chain_leaf").parameter, 77);
    // Every level entered has been left again.
    EXPECT_EQ(collector.depth, 0);
    EXPECT_EQ(run_error("nesting_too_deep"), "Constructor nesting limit exceeded");
    // The depth goes back to zero after a throw as well. Otherwise a failed run would use up
    // levels for the next run on the same collector.
    EXPECT_EQ(collector.depth, 0);
}

TEST_F(GraphHooks, EmptyNamesRemovalsAndDuplicates) {
    run("builder_15");
    EXPECT_FALSE(collector.objects.contains(key_name3));
    // A leaf bound from a motion list has the parameter -1, so this value shows that the first
    // "run" was not overwritten.
    EXPECT_EQ(node("run").parameter, -1);  // the second "run" was refused
    EXPECT_EQ(node("dup_result").parameter, -1);
    // Six clip leaves and "dup_result"; the refused "run" and the empty name added nothing.
    EXPECT_EQ(collector.nodes.size(), 7u);
}

TEST_F(GraphHooks, LongNamesAreCutAlikeWhenRegisteredAndResolved) {
    // The name is cut to 47 characters both when it is stored and when it is looked up. If one
    // side kept the full name, the lookup would fail instead of giving the handle of node 6.
    EXPECT_EQ(run("long_names").gpr(2), 0x61000600u);
    EXPECT_EQ(collector.nodes.at(6).name,
              std::string("a_name_of_forty_eight_characters_for_the_cut_a4"));
}

TEST_F(GraphHooks, FailuresNameTheirCause) {
    // The node "move" has to exist first, because the cases that need a source which is not a leaf
    // take a slider.
    run("builder_02");  // move, a slider
    // The message names the address of the call, here the fifth instruction: 16 bytes after the
    // label, at 4 bytes each.
    const std::uint32_t unknown_call = graph_symbol("unknown_hook") + 16;
    const struct {
        const char* label;
        std::string message;
    } cases[] = {
        {"unknown_hook",
         "Unsupported graph constructor hook 00100000 at " + format_address(unknown_call)},
        {"missing_angles", "Expected constructor object at 0x60000f00"},
        {"wrong_kind", "Expected constructor object at 0x60000800"},
        {"non_ascii_name", "Unsupported non-ASCII graph name"},
        {"unresolved_name",
         "Unresolved graph node 'nosuch'; original index-zero fallback is not substituted"},
        {"wrap_non_leaf", "Leaf wrapper received non-leaf source"},
        {"rotate_non_slider", "Rotated slider wrapper received non-slider source"},
        {"control_non_leaf", "Controlled leaf received non-leaf source"},
        {"wrap_unset_stack", "Uninitialized constructor stack: 0x701ffe80"},
    };
    // All cases share one collector, so the nodes of earlier cases are still there when a later
    // one runs.
    for (const auto& c : cases) {
        EXPECT_EQ(run_error(c.label), c.message) << c.label;
    }
}

TEST_F(GraphHooks, ResultsFollowTheCallClobber) {
    // r2 = a0 for value objects; a hook with a real result leaves r2 unknown.
    run("unit_ranges");
    EXPECT_EQ(machine->gpr(2), key_range2);
    run("angular_degrees");
    // A hook that answers in f0 leaves only that register known here. r2, the argument register r4
    // and f12 become unknown, so code that relied on them after the call would be noticed.
    EXPECT_TRUE(machine->f[0].known);
    EXPECT_FALSE(machine->r[2].known);
    EXPECT_FALSE(machine->r[4].known);
    EXPECT_FALSE(machine->f[12].known);
}

TEST_F(GraphHooks, BuilderListFromTheDispatcher) {
    const std::vector<std::uint32_t> entries = builder_entries(*image);
    ASSERT_EQ(entries.size(), 17u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        char label[32];
        // Entries count from 0 and labels from 1, so entry 0 is compared with builder_01. The
        // order of the calls is checked along with their number.
        std::snprintf(label, sizeof label, "builder_%02zu", i + 1);
        EXPECT_EQ(entries[i], graph_symbol(label)) << label;
    }
    const std::uint32_t dispatcher = graph_symbol("dispatcher");
    // Each variant is made from the unpatched bytes, so the patches do not add up.
    const auto patched_image = [&](std::uint32_t at, std::uint32_t word) {
        std::vector<std::uint8_t> patched = bytes;
        derived_test::patch_word(patched, at, word);
        return ElfImage(std::move(patched));
    };
    // The second builder called twice.
    const ElfImage twice = patched_image(dispatcher + 8 + 8, image->word_at(dispatcher + 8));
    EXPECT_EQ(error_of([&] { builder_entries(twice); }),
              "Unsupported constructor dispatcher shape");
    // No calls at all: the dispatcher returns at once.
    const ElfImage empty = patched_image(dispatcher, 0x03E00008);
    EXPECT_EQ(error_of([&] { builder_entries(empty); }),
              "Unsupported constructor dispatcher shape");
    // Sixteen builders run, and then the manifest is refused.
    const ElfImage sixteen = patched_image(dispatcher + 8, 0);
    EXPECT_EQ(builder_entries(sixteen).size(), 16u);
    EXPECT_EQ(error_of([&] {
                  graph_manifest_text(sixteen, parse_skas(derived_test::motion_list("MALE.SKAS")),
                                      derived_test::fixture_clips(), {}, "MALE.SKAS");
              }),
              "A native manifest requires all 17 builders to complete");
}

// The product a * b is held between low and high and rounded to single: 0.5 * 3 = 1.5 becomes 1,
// 0.5 * -1 becomes 0, and 1 * 0.3 is raised to the lower bound 0.5.
TEST(GraphArithmetic, ClampScaled) {
    const struct {
        double a, b, low, high, expected;
    } cases[] = {
        {0.5, 0.5, 0, 1, 0.25},
        {0.5, 3, 0.25, 1, 1},
        {0.5, -1, 0, 1, 0},
        {0.5, 2, 0, 1, 1},
        {0.1, 3, 0, 1, Machine::to_single(0.1 * 3)},
        {1, 0.3, 0.5, 1, 0.5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clamp_scaled(c.a, c.b, c.low, c.high), c.expected) << c.a << " " << c.b;
    }
    // 1e39 is finite as a double but above the largest single, about 3.4e38, so the limit is that
    // of single precision. In the product below the factors fit and their product, 9e76, does not.
    EXPECT_EQ(error_of([] { euler_to_quaternion(1e39, 0, 0); }),
              "Nonfinite constructor arithmetic");
    EXPECT_EQ(error_of([] {
                  quaternion_product({3e38, 0, 0, 3e38}, {0, 0, 0, 3e38});
              }),
              "Nonfinite constructor arithmetic");
}

// Single-precision results against numpy's double-precision rotations.
TEST(GraphArithmetic, QuaternionsAgreeWithDoublePrecision) {
    TOVIK_NEED_FIXTURES();
    const auto& table = derived_test::fixture("quaternions.txt");
    std::istringstream lines(std::string(table.begin(), table.end()));
    std::string line;
    int euler = 0, products = 0;
    double worst = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        std::vector<double> v;
        // The extraction fails at the end of the line, which ends the loop with all numbers of the
        // line read.
        for (double x; fields >> x;) {
            v.push_back(x);
        }
        Quaternion got{}, want{};
        // An E line holds three angles and the expected quaternion, seven numbers. A P line holds
        // two factors and their product, twelve. Lines of another kind are passed over.
        if (kind == "E") {
            ASSERT_EQ(v.size(), 7u);
            got = euler_to_quaternion(v[0], v[1], v[2]);
            std::copy(v.begin() + 3, v.end(), want.begin());
            ++euler;
        } else if (kind == "P") {
            ASSERT_EQ(v.size(), 12u);
            got = quaternion_product({v[0], v[1], v[2], v[3]}, {v[4], v[5], v[6], v[7]});
            std::copy(v.begin() + 8, v.end(), want.begin());
            ++products;
        } else {
            continue;
        }
        for (int i = 0; i < 4; ++i) {
            worst = std::max(worst, std::fabs(got[i] - want[i]));
            ASSERT_NEAR(got[i], want[i], 1e-6) << line;
            // A cast to single and back must change nothing, so the result was rounded to single
            // and not left in double.
            EXPECT_EQ(got[i], static_cast<double>(static_cast<float>(got[i])));
        }
    }
    // The counts guard against a table that is empty or cut short, with which the loop would pass
    // without comparing enough.
    EXPECT_EQ(euler, 200);
    EXPECT_EQ(products, 200);
    EXPECT_GT(worst, 0);  // the single-precision steps do round
}

}  // namespace
}  // namespace tovik::derived
