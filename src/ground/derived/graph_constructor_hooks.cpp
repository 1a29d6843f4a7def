// The graph constructors that the console's graph builders call, done
// natively: each builds a value object at the address the console code passed
// as the object's storage, or registers a node or root. Any call this table
// does not know stops the build.

#include "console_address.h"
#include "derived_data.h"
#include "graph_collector.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace tovik::derived {

namespace {

using Kind = ConstructorObject::Kind;
using Quaternion = std::array<double, 4>;

// Callers wrap each arithmetic step in this rather than only the final result. Rounding a sum of
// two unrounded products once can give a different last bit from rounding both products and then
// the sum, so the nesting of these calls has to survive any rewrite of a formula.
double single(double value) {
    return Machine::to_single(value);
}

// Drops the upper 24 bits of a register, so an argument of 0x00000103 reads as 3. Callers use it
// for byte and flag arguments so that whatever sits in the upper bits has no effect.
std::uint8_t low_byte(std::uint32_t value) {
    return static_cast<std::uint8_t>(value & 0xFF);
}

// Goes through a signed 32-bit value before widening, so 0xFFFFFFFF becomes -1, the same value a
// node's `parameter` has by default. A direct widening would give 4294967295.
std::int64_t graph_constructor_hooks_sign_extended(std::uint32_t value) {
    return static_cast<std::int32_t>(value);
}

// Runs and restores the collector's nesting depth.
class NestingScope {
public:
    explicit NestingScope(int& depth) : depth_(depth) {
        // The check comes before the increment because a constructor that throws never runs its
        // destructor. A refused ninth level therefore leaves the depth at 8, and the eight outer
        // scopes bring it back to 0 as they unwind.
        if (depth_ >= max_constructor_nesting) {
            throw std::runtime_error("Constructor nesting limit exceeded");
        }
        ++depth_;
    }
    // Runs on exceptions too, so a nested call that throws still gives its level back.
    ~NestingScope() { --depth_; }
    // A copy would decrement the shared depth a second time for a single increment.
    NestingScope(const NestingScope&) = delete;
    NestingScope& operator=(const NestingScope&) = delete;

private:
    // Refers to the collector's own counter, which is how recursive hook calls see each other's
    // levels. The collector must outlive the scope.
    int& depth_;
};

// The hooked constructors by console address.
enum Hook : std::uint32_t {
    make_control_vector = 0x132000,
    make_angles = 0x17DE50,
    make_identity_rotation = 0x17F840,
    make_rotation_from_angles = 0x201EF0,
    make_pair = 0x1F4460,
    make_unit_range = 0x1EFE10,
    make_open_range = 0x1F1300,
    make_root_parameter = 0x18A700,
    make_root_target = 0x200660,
    make_node_handle = 0x18C5A0,
    make_empty_node_name = 0x18A890,
    node_name_from_memory = 0x1AE1A0,
    root_name_from_memory = 0x2005B0,
    node_name_from_text = 0x209570,
    root_name_from_text = 0x2070F0,
    text_from_registration = 0x1F12D0,
    text_join_registration = 0x1C00D0,
    text_join = 0x2072B0,
    text_append = 0x209620,
    copy_text = 0x207310,
    copy_node_name = 0x209510,
    make_rule_list = 0x1F3900,
    make_selector_child_list = 0x1F39F0,
    make_slider_child_list = 0x1F4470,
    append_rule = 0x1F3880,
    append_selector_child = 0x1F3200,
    append_slider_child = 0x1F4370,
    make_rule = 0x1F3AB0,
    make_selector_child = 0x1F32E0,
    make_slider_child = 0x1F43F0,
    make_controlled_leaf = 0x1F0540,
    make_slider = 0x1F3EF0,
    make_selector = 0x1F2B70,
    make_rotated_slider = 0x2019D0,
    wrap_rotated_leaf = 0x3B3B20,
    wrap_flipped_leaf = 0x3B3CC0,
    wrap_seconds_range_leaf = 0x3B3E40,
    wrap_range_leaf = 0x3B4010,
    wrap_offset_leaf = 0x3B41E0,
    wrap_parameter_leaf = 0x3B43C0,
    register_graph_node = 0x3B49A0,
    register_graph_root = 0x3B4640,
    identity_real = 0x17DD00,
    // Unlike the other entries, this address is also read as data: the hook takes its constant
    // from the two words stored there.
    degrees_to_radians = 0x1F05D0,
    // The three nested entries have no native version; `run_hook` passes them to `nested_call`,
    // which runs the console code at that address.
    nested_a = 0x2006B0,
    nested_b = 0x206F90,
    nested_c = 0x207340,
};

// Reached from the default branch of `run_hook`, so an address that also had its own case there
// would never get this far. A listed target has one effect: the object stored at the first
// argument is erased.
bool is_removal(std::uint32_t target) {
    switch (target) {
        case 0x138350:
        case 0x1F04E0:
        case 0x1F23C0:
        case 0x1F2540:
        case 0x1F26B0:
        case 0x1F2800:
        case 0x1F2990:
        case 0x1F3C70:
        case 0x1F3DC0:
        case 0x1F3E10:
        case 0x1F3E80:
        case 0x200550:
        case 0x3B28F0:
            return true;
        default:
            return false;
    }
}

// One call: the registers as they were on entry and the collector's state.
class HookCall {
public:
    // Keeps references and copies no registers, so the accessors read the machine's current state.
    // Everything a hook needs must be read before `GraphCollector::operator()` clobbers the call
    // registers.
    HookCall(GraphCollector& collector, Machine& machine)
        : collector_(collector), machine_(machine) {}

    // Integer arguments count from register 4, so `a(0)` is r4 and `a(3)` is r7. The fifth to
    // eighth arguments follow in r8 to r11 and are read with `t(0)` to `t(3)`.
    std::uint32_t a(unsigned n) const { return machine_.gpr(4 + n); }
    std::uint32_t t(unsigned n) const { return machine_.gpr(8 + n); }
    // Takes the register number itself, not an argument position: the first real argument is
    // `f(12)`, the second `f(13)`.
    double f(unsigned n) const { return machine_.fpr(n); }

    // Both a missing object and one of another kind throw, so a hook never reads fields that its
    // argument's kind does not fill. The reference stays valid while other keys are inserted, but
    // a `store` at the same key resets what it points to.
    const ConstructorObject& object(std::uint32_t key, Kind kind) const {
        const auto found = collector_.objects.find(key);
        if (found == collector_.objects.end() || found->second.kind != kind) {
            throw std::runtime_error("Expected constructor object at " + format_address(key));
        }
        return found->second;
    }
    ConstructorObject& object_to_change(std::uint32_t key, Kind kind) {
        // Run for its check alone. It must come first, because the subscript below would otherwise
        // create an empty object for an unknown key.
        object(key, kind);
        return collector_.objects[key];
    }
    // The values of the objects whose addresses a list object holds, in order.
    template <typename Item>
    std::vector<Item> items(std::uint32_t list, Kind list_kind, Kind item_kind,
                            Item ConstructorObject::*value) const {
        std::vector<Item> result;
        // A list holds addresses, so item values are read now and not when they were appended.
        // Each item must still be present with the expected kind at this point. An empty list
        // gives an empty vector, and an address appended twice gives its value twice.
        for (const std::uint32_t address : object(list, list_kind).addresses) {
            result.push_back(object(address, item_kind).*value);
        }
        return result;
    }
    // Takes the address of a node name object and returns what the registry lookup gives for its
    // text. The index is not range-checked here; `node_at` does that where a node is actually
    // read.
    std::int64_t name(std::uint32_t key) const {
        return resolve_node(collector_, object(key, ConstructorObject::node_name).text_value);
    }
    const ManifestNode& node_at(std::int64_t index) const {
        // The negative test has to come before the cast, which would turn -1 into a huge unsigned
        // number. With 5 nodes registered, indexes 0 to 4 pass and 5 throws. The returned
        // reference points into the node vector, so it must not be kept across a registration that
        // grows it.
        if (index < 0 || static_cast<std::uint64_t>(index) >= collector_.nodes.size()) {
            throw std::runtime_error("Graph node index " + std::to_string(index) +
                                     " is not registered");
        }
        return collector_.nodes[static_cast<std::size_t>(index)];
    }
    const ManifestNode& node(std::uint32_t key) const { return node_at(name(key)); }

    // A fresh object of the kind at the key. Builders store at the same few
    // keys over and over, so the object there is reset field by field rather
    // than rebuilt; only node objects ever hold a node other than the default.
    ConstructorObject& store(std::uint32_t key, Kind kind) {
        ConstructorObject& object = collector_.objects[key];
        // This must look at the old kind before it is overwritten below, since that is what tells
        // whether a node was stored here. Any new code that fills `node_value` under another kind
        // would break the shortcut and leak old node data into later objects.
        if (object.kind == ConstructorObject::node) {
            object.node_value = ManifestNode{};
        }
        object.kind = kind;
        object.text_value.clear();
        object.values = {};
        object.node_index = 0;
        object.addresses.clear();
        object.rule_value = {};
        object.selector_child_value.node = 0;
        object.selector_child_value.rules.clear();
        object.slider_child_value = {};
        object.root_values = {};
        // The caller fills the field that belongs to the kind. Since everything else was just
        // reset, a hook must finish reading its sources before calling this, as a source may live
        // at the same key.
        return object;
    }
    // Replaces the whole object, node value included. The object arrives by value, so it is
    // independent of the entry it overwrites.
    void store(std::uint32_t key, ConstructorObject object) {
        collector_.objects[key] = std::move(object);
    }

    std::uint8_t stack_byte(std::uint32_t offset) const {
        // Register 29 is the stack pointer. Arguments beyond the eight integer registers lie at
        // offsets 0, 8 and so on from it, and one byte is enough for the flags and byte parameters
        // read this way.
        return machine_.read_bytes(machine_.gpr(29) + offset, 1)[0];
    }

    GraphCollector& collector() { return collector_; }
    Machine& machine() { return machine_; }

private:
    GraphCollector& collector_;
    Machine& machine_;
};

std::string name_from_memory(const Machine& machine, std::uint32_t address, std::size_t limit) {
    std::string name;
    // A null address counts as an empty name and reads no memory.
    if (address == 0) {
        return name;
    }
    // Stops at the limit without looking for a terminator, so a 60-character name read with a
    // limit of 47 yields its first 47 characters.
    while (name.size() < limit) {
        // Reads one byte at a time so that nothing past the terminator is touched; a block read
        // could run beyond the memory that holds the string.
        const std::uint8_t byte =
            machine.read_bytes(address + static_cast<std::uint32_t>(name.size()), 1)[0];
        if (byte == 0) {
            break;
        }
        // Accepts printable ASCII, 0x20 to 0x7E. Control characters and bytes from 0x7F up stop
        // the build instead of entering a name.
        if (byte < 0x20 || byte > 0x7E) {
            throw std::runtime_error("Unsupported non-ASCII graph name");
        }
        name.push_back(static_cast<char>(byte));
    }
    return name;
}

std::string joined(std::string_view first, std::string_view second) {
    // A result of exactly 4096 characters is accepted and 4097 throws. The check is made before
    // anything is built.
    if (first.size() + second.size() > max_constructor_text) {
        throw std::runtime_error("Constructor string exceeds bounded length");
    }
    // The result is a new string, so either argument may view the string that the caller is about
    // to overwrite.
    std::string text(first);
    text += second;
    return text;
}

// The new rotation is the left factor and the source's own rotation the right one. Quaternion
// products do not commute, so swapping them would give a different orientation. Only the first
// three values of the angles object are used.
Quaternion rotation_of(const ConstructorObject& angles, const Quaternion& source) {
    return quaternion_product(
        euler_to_quaternion(angles.values[0], angles.values[1], angles.values[2]), source);
}

// Builds the wrapped leaf for one of the six leaf wrappers.
ManifestNode wrapped_leaf(HookCall& call, std::uint32_t wrapper) {
    const ManifestNode& source = call.node(call.a(1));
    // Controlled leaves are refused here as well as sliders and selectors, because the test is for
    // the plain leaf type alone.
    if (source.type != ManifestNode::leaf) {
        throw std::runtime_error("Leaf wrapper received non-leaf source");
    }
    // Edits go to the copy while `source` keeps the registered values. Several cases below read
    // `source.reverse` or `source.phase` after the copy has changed, so the two must stay apart.
    ManifestNode leaf = source;
    // The result is unnamed until `register_graph_node` registers it under a name of its own.
    leaf.name.clear();
    switch (wrapper) {
        case wrap_parameter_leaf:
            leaf.parameter = graph_constructor_hooks_sign_extended(call.a(3));
            leaf.byte_parameter = low_byte(call.t(0));
            break;
        case wrap_flipped_leaf:
            // Code 1 toggles reverse, 2 toggles mirror, and 3 toggles mirror and shifts the phase
            // by half a cycle. Any other code returns a plain copy of the source.
            switch (low_byte(call.a(3))) {
                case 1:
                    leaf.reverse = !leaf.reverse;
                    break;
                case 2:
                    leaf.mirror = !leaf.mirror;
                    break;
                case 3:
                    leaf.mirror = !leaf.mirror;
                    // Wraps the shifted phase back below 1: a phase of 0.75 becomes 1.25 and then
                    // 0.25.
                    leaf.phase = single(std::fmod(single(source.phase + 0.5), 1.0));
                    break;
                default:
                    break;
            }
            break;
        case wrap_rotated_leaf:
            leaf.rotation =
                rotation_of(call.object(call.t(0), ConstructorObject::angles), source.rotation);
            leaf.byte_parameter = low_byte(call.t(1));
            break;
        case wrap_offset_leaf: {
            leaf.rotation =
                rotation_of(call.object(call.t(1), ConstructorObject::angles), source.rotation);
            // On a reversed source the offset counts from the other end, so 0.25 becomes 0.75.
            // With a source phase of 0.5 the sum is 1.25, which wraps to 0.25.
            const double x = source.reverse ? single(1.0 - call.f(12)) : call.f(12);
            leaf.phase = single(std::fmod(single(source.phase + x), 1.0));
            // Comparing two booleans with `!=` toggles: reversing an already reversed source gives
            // forward playback again. Mirror works the same way.
            leaf.reverse = source.reverse != (call.a(3) != 0);
            leaf.mirror = source.mirror != (call.t(0) != 0);
            leaf.scale = single(call.f(13) * source.scale);
            // The duration covers just the part of the clip in use. With a factor of 2, a source
            // duration of 3 and a window of 0.25 to 0.75, it is 6 × 0.5 = 3.
            leaf.duration =
                single(single(call.f(13) * source.duration) * single(source.end - source.start));
            leaf.parameter = graph_constructor_hooks_sign_extended(call.t(2));
            leaf.byte_parameter = low_byte(call.t(3));
            // Can set the flag but never clears it; any value other than 1 leaves what was copied
            // from the source.
            if (call.stack_byte(0) == 1) {
                leaf.clip_flag = true;
            }
            break;
        }
        case wrap_range_leaf:
        case wrap_seconds_range_leaf: {
            // The range argument takes one more register than in the offset wrapper, so the
            // angles, the parameter and the stack arguments all sit one place later here.
            const ConstructorObject& range = call.object(call.t(1), ConstructorObject::range);
            const double l0 = range.values[0];
            const double h0 = range.values[1];
            leaf.rotation =
                rotation_of(call.object(call.t(2), ConstructorObject::angles), source.rotation);
            leaf.reverse = source.reverse != (call.a(3) != 0);
            leaf.mirror = source.mirror != (call.t(0) != 0);
            leaf.scale = single(source.scale * call.f(12));
            // The two wrappers differ in what the range means. Here it is a fraction of the
            // source's current window; in the other branch it is in seconds of the whole clip.
            if (wrapper == wrap_range_leaf) {
                double l = l0;
                double h = h0;
                if (source.reverse) {
                    // A reversed source mirrors the range about the middle: 0.25 to 0.5 becomes
                    // 0.5 to 0.75. The bounds swap roles, which keeps the low one first.
                    l = std::min(1.0, std::max(0.0, single(1.0 - h0)));
                    h = std::min(1.0, std::max(l, single(1.0 - l0)));
                }
                const double span = single(source.end - source.start);
                // Maps the fractions into the source window. For a window of 0.5 to 1 the span is
                // 0.5, so a range of 0.5 to 0.75 gives a start of 0.75 and an end of 0.875. Using
                // the new start as the lower bound for the end keeps the window from turning
                // inside out.
                leaf.start = std::min(1.0, std::max(0.0, single(single(span * l) + source.start)));
                leaf.end =
                    std::min(1.0, std::max(leaf.start, single(single(span * h) + source.start)));
                // Uses the range as passed in, since mirroring does not change its length. A range
                // of 0.25 to 0.5 on a source of duration 4 with factor 1 lasts 1.
                leaf.duration = single(single(h0 - l0) * single(source.duration * call.f(12)));
            } else {
                // Seconds need the clip's full duration, not the source node's, which may already
                // be scaled or cut to a window. The source's start and end play no part in this
                // branch.
                const auto found = call.collector().clip_durations.find(source.clip);
                if (found == call.collector().clip_durations.end()) {
                    throw std::runtime_error("Missing clip duration " + source.clip);
                }
                const double seconds = found->second;
                // A clip of zero length cannot be divided into, so it keeps the full window, and
                // the duration below comes out as 0.
                if (seconds == 0) {
                    leaf.start = 0;
                    leaf.end = 1;
                } else {
                    // Converts seconds to fractions of the clip. For a clip of 4 seconds k is
                    // 0.25, so a range of 1 to 3 seconds becomes 0.25 to 0.75, and with a scale of
                    // 1 the duration is 0.5 × 4 = 2.
                    const double k = single(1.0 / seconds);
                    leaf.start = clamp_scaled(k, l0, 0, 1);
                    leaf.end = clamp_scaled(k, h0, leaf.start, 1);
                }
                // Relies on `leaf.scale` having been multiplied above, so this has to stay after
                // that line.
                leaf.duration =
                    single(single(leaf.end - leaf.start) * single(seconds * leaf.scale));
            }
            leaf.parameter = graph_constructor_hooks_sign_extended(call.t(3));
            // The eight integer registers are used up by now, so the byte parameter comes from the
            // first stack slot and the clip flag from the second.
            leaf.byte_parameter = call.stack_byte(0);
            if (call.stack_byte(8) == 1) {
                leaf.clip_flag = true;
            }
            break;
        }
        default:
            break;
    }
    return leaf;
}

// What a hook leaves in r2 and f0 once the call registers are clobbered.
struct HookResult {
    // An empty field leaves the register in its clobbered state, so console code cannot pick up a
    // stale value as if it were a result. The f0 field carries the bit pattern of a
    // single-precision number, not a numeric conversion.
    std::optional<MachineWord> r2;
    std::optional<std::uint32_t> f0;
};

HookResult nested_call(GraphCollector& collector, Machine& caller, std::uint32_t target) {
    // Hooked calls made by the nested code come back through the caller's hook and may nest again;
    // this scope bounds that recursion.
    NestingScope scope(collector.depth);
    // The callee gets the caller's image, hook and stack but works on its own copies of the
    // registers. Of its register changes, just r2 travels back to the caller.
    Machine callee(caller.image, caller.hook, caller.stack);
    callee.r = caller.r;
    callee.f = caller.f;
    callee.run(target, std::nullopt, 100000);
    return HookResult{callee.r[2], std::nullopt};
}

HookResult run_hook(GraphCollector& collector, Machine& machine, std::uint32_t target) {
    HookCall call(collector, machine);
    // Many hooks return the address of the object they built, which the console code passed as the
    // first argument.
    const auto returns_a0 = [&] { return HookResult{MachineWord{call.a(0), true}, std::nullopt}; };
    // The values arrive already computed, before `store` resets the destination. A rotation can
    // therefore be built over the very angles it was derived from.
    const auto store_values = [&](Kind kind, std::array<double, 4> values) {
        call.store(call.a(0), kind).values = values;
        return returns_a0();
    };
    switch (target) {
        case make_control_vector:
            return store_values(ConstructorObject::control_vector,
                                {call.f(12), call.f(13), call.f(14), call.f(15)});
        case make_angles:
            return store_values(ConstructorObject::angles, {call.f(12), call.f(13), call.f(14), 0});
        case make_identity_rotation:
            // Returns an empty result, so r2 stays clobbered after this call, unlike after the
            // other value constructors.
            call.store(call.a(0), ConstructorObject::rotation).values = {0, 0, 0, 1};
            return {};
        case make_rotation_from_angles: {
            const auto& angles = call.object(call.a(1), ConstructorObject::angles).values;
            return store_values(ConstructorObject::rotation,
                                euler_to_quaternion(angles[0], angles[1], angles[2]));
        }
        case make_pair:
            return store_values(ConstructorObject::pair, {call.f(12), call.f(13), 0, 0});
        case make_unit_range: {
            // The high bound is clamped against the already clamped low one, so the range is never
            // inverted: -0.2 and 1.5 give 0 to 1, while 0.6 and 0.4 give 0.6 to 0.6.
            const double low = std::min(1.0, std::max(call.f(12), 0.0));
            const double high = std::min(1.0, std::max(call.f(13), low));
            return store_values(ConstructorObject::range, {low, high, 0, 0});
        }
        case make_open_range: {
            // Has no upper limit, so it can hold values above 1 such as seconds. Bounds of 2.5 and
            // 1 collapse to 2.5 and 2.5.
            const double low = std::max(call.f(12), 0.0);
            const double high = std::max(call.f(13), low);
            return store_values(ConstructorObject::range, {low, high, 0, 0});
        }
        case make_root_parameter:
            call.store(call.a(0), ConstructorObject::root_parameter).root_values = {0, call.a(1)};
            return returns_a0();
        case make_root_target: {
            // Assembled aside and stored last, so both source objects are read before the
            // destination is overwritten.
            ConstructorObject object;
            object.kind = ConstructorObject::root_target;
            object.node_index = call.name(call.a(1));
            object.root_values =
                call.object(call.a(3), ConstructorObject::root_parameter).root_values;
            call.store(call.a(0), std::move(object));
            return returns_a0();
        }
        case make_node_handle: {
            const std::int64_t index = call.name(call.a(1));
            // The handle gets a made-up key derived from the node index instead of caller storage:
            // index 3 gives 0x61000300. Asking for the same node again yields the same key, and
            // the key is what r2 returns.
            const auto key = static_cast<std::uint32_t>(0x61000000 + 256 * index);
            call.store(key, ConstructorObject::node_handle).node_index = index;
            return HookResult{MachineWord{key, true}, std::nullopt};
        }
        case make_empty_node_name:
            call.store(call.a(0), ConstructorObject::node_name);
            return returns_a0();
        case node_name_from_memory:
        case root_name_from_memory: {
            const bool node = target == node_name_from_memory;
            // The name is complete before `store` runs. Node names are cut at 47 characters and
            // root names at 31.
            std::string name =
                name_from_memory(machine, call.a(1), node ? max_node_name : max_root_name);
            call.store(call.a(0),
                       node ? ConstructorObject::node_name : ConstructorObject::root_name)
                .text_value = std::move(name);
            return returns_a0();
        }
        case node_name_from_text:
        case root_name_from_text: {
            const bool node = target == node_name_from_text;
            // Longer text is cut without an error, and `substr` makes a copy, so the text object
            // may be overwritten afterwards.
            std::string name = call.object(call.a(1), ConstructorObject::text)
                                   .text_value.substr(0, node ? max_node_name : max_root_name);
            call.store(call.a(0),
                       node ? ConstructorObject::node_name : ConstructorObject::root_name)
                .text_value = std::move(name);
            return returns_a0();
        }
        case text_from_registration: {
            // A null registration address gives an empty text and skips the image lookup.
            std::string text =
                call.a(1) == 0 ? std::string() : machine.image.registration_name(call.a(1));
            call.store(call.a(0), ConstructorObject::text).text_value = std::move(text);
            return returns_a0();
        }
        case text_join_registration:
        case text_join: {
            const std::string& first = call.object(call.a(1), ConstructorObject::text).text_value;
            // The second operand is either a text object or a registration address in the image,
            // depending on the target. Joining before the store lets the destination be one of the
            // operands.
            std::string text =
                joined(first, target == text_join
                                  ? call.object(call.a(2), ConstructorObject::text).text_value
                                  : machine.image.registration_name(call.a(2)));
            call.store(call.a(0), ConstructorObject::text).text_value = std::move(text);
            // Returns 0 in r2, not the destination address as the other text constructors do.
            return HookResult{MachineWord{0, true}, std::nullopt};
        }
        case text_append: {
            const std::string& tail = call.object(call.a(1), ConstructorObject::text).text_value;
            ConstructorObject& head = call.object_to_change(call.a(0), ConstructorObject::text);
            // Appending a text to itself works, because `joined` finishes a separate string before
            // the assignment replaces the old one.
            head.text_value = joined(head.text_value, tail);
            return {};
        }
        case copy_text:
        case copy_node_name: {
            // A real copy, not a reference, so copying an object onto its own address keeps its
            // contents.
            ConstructorObject copy =
                call.object(call.a(1), target == copy_text ? ConstructorObject::text
                                                           : ConstructorObject::node_name);
            call.store(call.a(0), std::move(copy));
            return returns_a0();
        }
        case make_rule_list:
            call.store(call.a(0), ConstructorObject::rule_list);
            return returns_a0();
        case make_selector_child_list:
            call.store(call.a(0), ConstructorObject::selector_child_list);
            return returns_a0();
        case make_slider_child_list:
            call.store(call.a(0), ConstructorObject::slider_child_list);
            return returns_a0();
        case append_rule:
        case append_selector_child:
        case append_slider_child: {
            // Item and list kinds are chosen as a pair from the same target, so a rule can go only
            // into a rule list, and likewise for the two child kinds.
            const Kind item = target == append_rule             ? ConstructorObject::rule
                              : target == append_selector_child ? ConstructorObject::selector_child
                                                                : ConstructorObject::slider_child;
            const Kind list = target == append_rule ? ConstructorObject::rule_list
                              : target == append_selector_child
                                  ? ConstructorObject::selector_child_list
                                  : ConstructorObject::slider_child_list;
            // Checks the item now, so a wrong kind is reported at the append and not later when
            // the list is consumed.
            call.object(call.a(1), item);
            // Records the address, not the value. `items` fetches the value when a child or node
            // is built from the list.
            call.object_to_change(call.a(0), list).addresses.push_back(call.a(1));
            return returns_a0();
        }
        case make_rule: {
            SelectorRule rule;
            // Low and high both take the one real argument, so the rule describes a single value:
            // 0.5 gives 0.5 to 0.5.
            rule.low = rule.high = call.f(12);
            rule.flag_a = low_byte(call.a(1)) != 0;
            rule.flag_b = low_byte(call.a(2)) != 0;
            call.store(call.a(0), ConstructorObject::rule).rule_value = rule;
            return returns_a0();
        }
        case make_selector_child: {
            SelectorChild child;
            child.node = call.name(call.a(1));
            // The rules are copied into the child here, so the list and its rules may be reset or
            // reused once this returns.
            child.rules = call.items(call.a(3), ConstructorObject::rule_list,
                                     ConstructorObject::rule, &ConstructorObject::rule_value);
            call.store(call.a(0), ConstructorObject::selector_child).selector_child_value =
                std::move(child);
            return returns_a0();
        }
        case make_slider_child: {
            SliderChild child;
            child.node = call.name(call.a(1));
            const auto& pair = call.object(call.a(3), ConstructorObject::pair).values;
            child.first = pair[0];
            child.second = pair[1];
            call.store(call.a(0), ConstructorObject::slider_child).slider_child_value = child;
            return returns_a0();
        }
        case make_controlled_leaf: {
            // The source is found through a node handle, which already holds an index, and not
            // through a name as in the leaf wrappers.
            const ManifestNode& source =
                call.node_at(call.object(call.a(2), ConstructorObject::node_handle).node_index);
            // An already controlled leaf is accepted too; its channel and control values are
            // replaced by the new ones below.
            if (source.type != ManifestNode::leaf && source.type != ManifestNode::controlled_leaf) {
                throw std::runtime_error("Controlled leaf received non-leaf source");
            }
            ManifestNode leaf = source;
            leaf.name.clear();
            leaf.type = ManifestNode::controlled_leaf;
            leaf.channel = call.a(1);
            leaf.control_a = call.f(12);
            leaf.control_b = call.f(13);
            leaf.control_vector = call.object(call.a(3), ConstructorObject::control_vector).values;
            // The byte parameter is reset, while the clip, window, rotation and the rest of the
            // source's playback fields carry over.
            leaf.byte_parameter = 0;
            leaf.control_flag = low_byte(call.t(0)) != 0;
            call.store(call.a(0), ConstructorObject::node).node_value = std::move(leaf);
            return returns_a0();
        }
        case make_slider: {
            // Starts from a default node, not from a registered source, so fields that are not set
            // here keep their defaults.
            ManifestNode slider;
            slider.type = ManifestNode::slider;
            slider.channel = call.a(1);
            slider.slider_flag = low_byte(call.a(3));
            slider.slider_byte = low_byte(call.t(0));
            slider.rotation = call.object(call.t(1), ConstructorObject::rotation).values;
            slider.slider_children =
                call.items(call.a(2), ConstructorObject::slider_child_list,
                           ConstructorObject::slider_child, &ConstructorObject::slider_child_value);
            call.store(call.a(0), ConstructorObject::node).node_value = std::move(slider);
            return returns_a0();
        }
        case make_selector: {
            ManifestNode selector;
            selector.type = ManifestNode::selector;
            selector.channel = call.a(1);
            selector.rotation = call.object(call.a(3), ConstructorObject::rotation).values;
            // Each child brings its own copied rules, so the finished selector no longer depends
            // on any object in the builder's storage.
            selector.selector_children = call.items(
                call.a(2), ConstructorObject::selector_child_list,
                ConstructorObject::selector_child, &ConstructorObject::selector_child_value);
            call.store(call.a(0), ConstructorObject::node).node_value = std::move(selector);
            return returns_a0();
        }
        case make_rotated_slider: {
            const ManifestNode& source = call.node(call.a(1));
            if (source.type != ManifestNode::slider) {
                throw std::runtime_error("Rotated slider wrapper received non-slider source");
            }
            ManifestNode slider = source;
            slider.name.clear();
            // The argument's rotation is applied on the left, as in `rotation_of`. The children
            // are copied unchanged and keep pointing at the same node indexes.
            slider.rotation = quaternion_product(
                call.object(call.a(3), ConstructorObject::rotation).values, source.rotation);
            call.store(call.a(0), ConstructorObject::node).node_value = std::move(slider);
            return returns_a0();
        }
        case wrap_rotated_leaf:
        case wrap_flipped_leaf:
        case wrap_seconds_range_leaf:
        case wrap_range_leaf:
        case wrap_offset_leaf:
        case wrap_parameter_leaf: {
            // The leaf is finished before the store, because the angles and range objects it reads
            // could lie at the destination address.
            ManifestNode leaf = wrapped_leaf(call, target);
            call.store(call.a(0), ConstructorObject::node).node_value = std::move(leaf);
            return returns_a0();
        }
        case register_graph_node: {
            // The index is -1 when the name is already taken. That is not treated as an error: it
            // is written out like any other result.
            const std::int64_t index = register_node(
                collector, call.object(call.a(2), ConstructorObject::node_name).text_value,
                call.object(call.a(3), ConstructorObject::node).node_value);
            const auto word = static_cast<std::uint32_t>(index);
            // Written low byte first: index 258, or 0x102, is stored as 02 01 00 00, and -1 as
            // four bytes of 0xFF. The result reaches the console code through memory at the first
            // argument, so no register result is set.
            const std::array<StackCell, 4> cells = {
                StackCell{static_cast<std::uint8_t>(word), true},
                StackCell{static_cast<std::uint8_t>(word >> 8), true},
                StackCell{static_cast<std::uint8_t>(word >> 16), true},
                StackCell{static_cast<std::uint8_t>(word >> 24), true}};
            machine.store_bytes(call.a(0), cells);
            return {};
        }
        case register_graph_root: {
            const std::string& name =
                call.object(call.a(1), ConstructorObject::root_name).text_value;
            const ConstructorObject& root_target =
                call.object(call.a(2), ConstructorObject::root_target);
            // The first registration of a root name wins; later ones are ignored without an error.
            // The set and the vector must be updated together or duplicates would slip through.
            if (!collector.root_names.contains(name)) {
                collector.roots.push_back(ManifestRoot{name, root_target.node_index,
                                                       root_target.root_values[0],
                                                       root_target.root_values[1]});
                collector.root_names.insert(name);
            }
            return {};
        }
        case identity_real:
            return HookResult{std::nullopt, Machine::to_single_bits(call.f(12))};
        case degrees_to_radians: {
            // The factor is read from the image, not written here. The low halves of the two words
            // form the upper and lower 16 bits of a float: 0x3F80 and 0x0000 would give 1.0. The
            // upper halves are checked first, since other instructions there would make those bits
            // meaningless.
            const std::uint32_t high = machine.image.word_at(degrees_to_radians);
            const std::uint32_t low = machine.image.word_at(degrees_to_radians + 4);
            if ((high >> 16) != 0x3C02 || (low >> 16) != 0x3442) {
                throw std::runtime_error("Unsupported angular helper constant construction");
            }
            const double k = std::bit_cast<float>((high & 0xFFFF) << 16 | (low & 0xFFFF));
            return HookResult{std::nullopt, Machine::to_single_bits(call.f(12) * k)};
        }
        case nested_a:
        case nested_b:
        case nested_c:
            return nested_call(collector, machine, target);
        default:
            // Erasing an address that holds no object does nothing, and the kind is not checked,
            // so one path serves all the removal functions.
            if (is_removal(target)) {
                collector.objects.erase(call.a(0));
                return returns_a0();
            }
            throw std::runtime_error("Unsupported graph constructor hook " + hex8(target) + " at " +
                                     format_address(machine.pc));
    }
}

}  // namespace

void GraphCollector::operator()(Machine& machine, std::uint32_t target) {
    // The order matters: the hook must read its arguments before the clobber, and its results must
    // be written after it or they would be wiped out.
    const HookResult result = run_hook(*this, machine, target);
    machine.clobber_call_registers();
    if (result.r2) {
        machine.r[2] = *result.r2;
    }
    if (result.f0) {
        machine.f[0] = {*result.f0, true};
    }
}

std::vector<std::uint32_t> builder_entries(const ElfImage& image) {
    std::vector<std::uint32_t> entries;
    Machine dispatcher(
        image,
        [&entries](Machine& machine, std::uint32_t target) {
            // Each call is recorded and then skipped, so the dispatcher yields its call order
            // without any builder running.
            entries.push_back(target);
            machine.clobber_call_registers();
        },
        std::make_shared<MachineStack>());
    dispatcher.run(0x1EFB60, 0x60000000, 512);
    // Sorting a copy brings equal entries side by side for the duplicate check, while `entries`
    // keeps the call order that is returned.
    std::vector<std::uint32_t> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    // Accepts 1 to 64 distinct targets. A repeated target is refused because that builder would
    // then be run twice.
    if (entries.empty() || entries.size() > 64 ||
        std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
        throw std::runtime_error("Unsupported constructor dispatcher shape");
    }
    return entries;
}

std::array<double, 4> euler_to_quaternion(double x, double y, double z) {
    // Quaternions use half angles. For a rotation about z alone, `sx` and `sy` are 0 and the
    // result reduces to (0, 0, sin(z/2), cos(z/2)).
    const double hx = single(x * 0.5);
    const double hy = single(y * 0.5);
    const double hz = single(z * 0.5);
    const double cx = single(std::cos(hx));
    const double cy = single(std::cos(hy));
    const double cz = single(std::cos(hz));
    const double sx = single(std::sin(hx));
    const double sy = single(std::sin(hy));
    const double sz = single(std::sin(hz));
    // These four products of the y and z terms are each used twice below, in their rounded form.
    // Expanding them in place would change the rounding.
    const double e = single(cz * cy);
    const double f = single(sz * sy);
    const double g = single(sz * cy);
    const double h = single(sy * cz);
    return {single(single(e * sx) - single(f * cx)), single(single(g * sx) + single(h * cx)),
            single(single(h * sx) + single(g * cx)), single(single(e * cx) - single(f * sx))};
}

std::array<double, 4> quaternion_product(const std::array<double, 4>& p,
                                         const std::array<double, 4>& q) {
    std::array<double, 4> r{};
    for (int i = 0; i < 3; ++i) {
        // The indexes run cyclically through x, y and z: for i = 2, j is 0 and k is 1. The product
        // of unit x and unit y therefore gives +z, from p[0] × q[1].
        const int j = (i + 1) % 3;
        const int k = (i + 2) % 3;
        // Each product and each partial sum is rounded, so regrouping the terms may change the
        // last bit even though the algebra is the same.
        r[i] =
            single(single(single(single(p[i] * q[3]) + single(p[j] * q[k])) + single(q[i] * p[3])) -
                   single(p[k] * q[j]));
    }
    // The scalar part subtracts the z, y and x products in that order, which again matters for the
    // rounding.
    r[3] = single(single(single(single(p[3] * q[3]) - single(p[2] * q[2])) - single(p[1] * q[1])) -
                  single(p[0] * q[0]));
    return r;
}

double clamp_scaled(double a, double b, double low, double high) {
    // The bounds are tested on the unrounded product, and a bound is returned exactly as passed.
    // With limits 0 and 1, 0.25 × 5 = 1.25 returns 1 and 0.25 × 3 returns 0.75.
    const double x = a * b;
    if (x >= high) {
        return high;
    }
    if (x <= low) {
        return low;
    }
    // Rounding could carry a product that lies just inside the range past a bound, so the rounded
    // value is clamped again.
    return std::min(high, std::max(low, single(x)));
}

}  // namespace tovik::derived
