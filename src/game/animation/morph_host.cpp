/*
 * Advances a character's face and hand morphs one step at a time and turns equipment grips into
 * hand shapes. step_morph_host checks the old state, copies it and refills the active list in a
 * fixed order: base shape, speech, then the sequence or the periodic expression, then gaze. The
 * sources share eight entries, so earlier ones get their place first. start_speech has to load the
 * channels before they can yield targets. build_grip_map makes the table that set_grips and
 * grip_lookup index by grip key.
 */
#include "morph_host.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

namespace tovik {
namespace {

constexpr const char* kMorphHostArithmetic = "Invalid morph host arithmetic";
constexpr const char* kActiveCount = "Invalid morph active count";
constexpr const char* kGripOutside = "Equipment grip lookup outside recovered table";
// The sequence is sampled at phases 1 to 72; the step that samples 72 puts the phase back to 0.
constexpr std::int32_t kSequenceFrames = 72;
constexpr std::uint8_t kHandPhases = 8;

[[noreturn]] void morph_host_fail(const char* message) {
    throw std::runtime_error(message);
}

float morph_host_checked(float value) {
    if (!finite_normal_or_zero(value)) morph_host_fail(kMorphHostArithmetic);
    return value;
}

// Keys are unsigned with 32768 as 1.0: 16384 gives 0.5 and 65535 just under 2, so a key can exceed
// full weight.
float key_value(std::uint16_t value) {
    return morph_host_checked(static_cast<float>(value) / 32768.0f);
}

// Face shapes of the speech channels: 0..18 for channels 0..18, then 23 and 24.
std::uint64_t speech_shape(std::size_t channel) {
    // Channels 19 and 20 jump over shapes 19 to 22, which add_gaze_targets uses for the gaze.
    return channel < 19 ? channel : channel + 4;
}

// Writes a target into the next free entry; it counts only when non-zero.
void add_target(MorphHostState& state, std::uint64_t shape, float weight) {
    if (state.active_count >= kMorphActiveTargets) return;
    state.active[state.active_count] = {shape, weight};
    // A zero weight still leaves its shape in the entry past the count. The next target overwrites
    // it, and active_targets does not read it, but operator== on the state does compare it.
    if (weight != 0.0f) ++state.active_count;
}

// Moves each channel to the pair of keys around t and adds the value interpolated between them.
// key_index names the later key of the pair.
void step_speech(MorphHostState& state, std::int64_t t) {
    bool running = false;
    for (std::size_t c = 0; c < kSpeechChannels; ++c) {
        SpeechChannel& channel = state.speech[c];
        const std::size_t count = channel.keys.size();
        // An empty channel may hold index 0, as in a fresh state, or 1, as start_speech leaves it.
        // Otherwise the index must name an existing key.
        if (count >= 32768 || channel.key_index >= (count == 0 ? 2u : count))
            morph_host_fail("Invalid speech channel extent");
        morph_host_checked(channel.prev_value);
        morph_host_checked(channel.next_value);
        // One step may pass several keys. A key exactly at t is not passed, so t lands on it with
        // fraction 1.
        while (channel.next_time < t && channel.key_index + 1u < count) {
            ++channel.key_index;
            const LpdKey& key = channel.keys[channel.key_index];
            channel.prev_time = channel.next_time;
            channel.prev_value = channel.next_value;
            channel.next_time = key.time;
            channel.next_value = key_value(key.value);
            // Between two zero keys the start moves up to the end, so the test for prev_time
            // before t fails and the silent stretch takes no entry.
            if (channel.prev_value == 0.0f && channel.next_value == 0.0f)
                channel.prev_time = key.time;
        }
        // Past its last key a channel adds nothing. An empty channel has both times at 0, so it
        // counts as running only while t is 0 or less.
        if (channel.next_time < t) continue;
        running = true;
        if (channel.prev_time < t && state.active_count < kMorphActiveTargets) {
            // The span is above zero here because prev_time < t <= next_time. With keys 0.2 at
            // time 10 and 0.6 at time 20, t = 15 gives fraction 0.5 and weight 0.4.
            const float span = static_cast<float>(channel.next_time - channel.prev_time);
            const float fraction =
                morph_host_checked(static_cast<float>(t - channel.prev_time) / span);
            const float rise = morph_host_checked(channel.next_value - channel.prev_value);
            const float weight =
                morph_host_checked(channel.prev_value + morph_host_checked(rise * fraction));
            // Unlike add_target, this counts the entry even when the weight comes out as zero.
            state.active[state.active_count++] = {speech_shape(c), weight};
        }
    }
    if (!running) state.speech_active = false;
}

// The gaze vector becomes up to two targets: shapes 21/22 for -x/+x and
// 19/20 for +z/-z, weighted by the component, at most 1.
void add_gaze_targets(MorphHostState& state, const std::array<float, 3>& gaze) {
    float x = morph_host_checked(gaze[0]), y = morph_host_checked(gaze[1]),
          z = morph_host_checked(gaze[2]);
    auto normalize = [&] {
        const float length2 = morph_host_checked(
            morph_host_checked(morph_host_checked(x * x) + morph_host_checked(y * y)) +
            morph_host_checked(z * z));
        if (length2 == 0.0f) morph_host_fail("Zero morph gaze length");
        const float inverse = morph_host_checked(1.0f / morph_host_checked(std::sqrt(length2)));
        x = morph_host_checked(x * inverse);
        y = morph_host_checked(y * inverse);
        z = morph_host_checked(z * inverse);
    };
    normalize();
    // A downward gaze is flattened to the horizontal and brought back to length 1. Straight down
    // leaves x and z at zero, where a second normalize would throw, and yields no targets.
    if (y < 0.0f) {
        y = 0.0f;
        if (x != 0.0f || z != 0.0f) normalize();
    }
    // Full weight is reached once a component is 2/3 of the unit vector. A gaze of (0.6, 0.8, 0)
    // gives x = 0.9, so shape 22 at weight 0.9.
    x = morph_host_checked(x * 1.5f);
    z = morph_host_checked(z * 1.5f);
    struct Axis {
        float value;
        std::uint64_t positive, negative;
    };
    for (const Axis& axis : {Axis{x, 22, 21}, Axis{z, 19, 20}}) {
        if (axis.value == 0.0f) continue;
        // Reuses the first entry that holds either shape of this axis, and appends one only if
        // there is none.
        std::size_t entry = state.active_count;
        for (std::size_t i = 0; i < state.active_count; ++i) {
            if (state.active[i].shape == axis.positive || state.active[i].shape == axis.negative) {
                entry = i;
                break;
            }
        }
        if (entry == kMorphActiveTargets) return;
        if (entry == state.active_count) ++state.active_count;
        state.active[entry] = {axis.value > 0.0f ? axis.positive : axis.negative,
                               std::fmin(1.0f, std::fabs(axis.value))};
    }
}

std::uint8_t grip_shape(const GripMap& map, std::size_t hand, std::uint32_t key) {
    if (key >= kGripKeys) morph_host_fail(kGripOutside);
    return map.shapes[hand][key];
}

}  // namespace

// Entry 0 belongs to the base shape while it is enabled. active_count is left alone here; the next
// step starts counting from 1 or 0 according to the flag.
void MorphHostState::set_base_shape(std::uint8_t shape, bool enabled) {
    active[0].shape = shape;
    base_shape_enabled = enabled;
    if (enabled) active[0].weight = 1.0f;
}

void MorphHostState::active_targets(MorphTargets& out) const {
    if (active_count > kMorphActiveTargets) morph_host_fail(kActiveCount);
    out.clear();
    for (std::size_t i = 0; i < active_count; ++i)
        out.emplace_back(active[i].shape, active[i].weight);
}

MorphTargets MorphHostState::active_targets() const {
    MorphTargets out;
    active_targets(out);
    return out;
}

void MorphHostState::hand_shapes(std::size_t hand, MorphTargets& out) const {
    if (hand > 1) morph_host_fail("Invalid morph hand index");
    const MorphHand& h = hands[hand];
    out.clear();
    out.emplace_back(h.shape_a, h.weight_a);
    out.emplace_back(h.shape_b, h.weight_b);
}

MorphTargets MorphHostState::hand_shapes(std::size_t hand) const {
    MorphTargets out;
    hand_shapes(hand, out);
    return out;
}

// Has to agree with the reset test in step_morph_host, which throws if the random input is absent.
// A step with animate off does not reach that test.
bool MorphHostState::periodic_reset_due() const {
    return sequence_phase == 0 && periodic_counter >= 0 &&
           static_cast<std::int32_t>(periodic_counter) >= periodic_period;
}

void MorphHostState::set_grips(const GripMap& map, const GripRequest& request) {
    map.check();
    std::array<MorphHand, 2> next = hands;
    auto set_hand = [&](std::size_t hand, bool enabled, std::uint8_t key) {
        if (enabled) {
            // A grip uses two neighbouring keys, the named one for shape_a and the following one
            // for shape_b, so 22 is the highest key accepted here.
            if (key + 1u >= kGripKeys) morph_host_fail(kGripOutside);
            next[hand].shape_a = map.shapes[hand][key];
            next[hand].shape_b = map.shapes[hand][key + 1u];
            next[hand].weight_a = 1.0f;
        } else {
            next[hand].weight_a = 0.0f;
        }
    };
    set_hand(1, request.hand1_enabled != 0, request.hand1_key);
    set_hand(0, request.hand0_enabled != 0, request.hand0_key);
    // Must follow both set_hand calls: an enabled hand 0 overrides whatever hand 1 was given with
    // the support shape. Only one key is read for it, so key 23 is allowed.
    if (request.hand0_enabled != 0) {
        const std::uint8_t support = grip_shape(map, 1, request.support_key);
        next[1].shape_a = support;
        next[1].shape_b = support;
        next[1].weight_a = 1.0f;
    }
    next[0].weight_b = 0.0f;
    next[1].weight_b = 0.0f;
    hands = next;
}

void start_speech(MorphHostState& state, const SpeechChannels& channels, std::int32_t start_time) {
    std::array<SpeechChannel, kSpeechChannels> speech;
    for (std::size_t c = 0; c < kSpeechChannels; ++c) {
        const std::vector<LpdKey>& keys = channels[c];
        // Interpolation needs a pair of keys, so a single key is refused, while an empty list
        // stands for a silent channel.
        if (keys.size() == 1 || keys.size() >= 32768)
            morph_host_fail("Unsupported initial speech key count");
        SpeechChannel& channel = speech[c];
        channel.keys = keys;
        channel.key_index = 1;
        if (keys.empty()) continue;
        channel.prev_time = keys[0].time;
        channel.prev_value = key_value(keys[0].value);
        channel.next_time = keys[1].time;
        channel.next_value = key_value(keys[1].value);
        // Same rule as in step_speech: a silent first pair must not take up an entry.
        if (channel.prev_value == 0.0f && channel.next_value == 0.0f)
            channel.prev_time = channel.next_time;
    }
    state.speech = std::move(speech);
    state.speech_active = true;
    state.speech_start = start_time;
}

void step_morph_host(MorphHostState& state, const CharacterMorphCurves& curves,
                     const MorphHostInput& input) {
    if (state.active_count > kMorphActiveTargets) morph_host_fail(kActiveCount);
    for (const MorphActiveTarget& target : state.active) {
        if (target.shape >= 256) morph_host_fail("Morph shape index outside byte domain");
        morph_host_checked(target.weight);
    }
    for (const MorphHand& hand : state.hands) {
        morph_host_checked(hand.weight_a);
        morph_host_checked(hand.weight_b);
    }
    MorphHostState next = state;
    // Drops last step's targets; only the base shape in entry 0 carries over.
    next.active_count = next.base_shape_enabled ? 1 : 0;
    if (next.speech_active) {
        // Widened to 64 bits before subtracting, so that no pair of 32-bit times can overflow.
        const std::int64_t t = input.relative_time
                                   ? static_cast<std::int64_t>(input.now) -
                                         static_cast<std::int64_t>(next.speech_start)
                                   : static_cast<std::int64_t>(input.frame);
        step_speech(next, t);
    }
    // With animate off, hand weights, sequence, periodic expression and gaze stand still, but
    // speech and the hand phases still move on.
    if (input.animate) {
        const bool enabled[2] = {input.hand0_enabled, input.hand1_enabled};
        const std::uint8_t target_shape[2] = {input.hand0_shape, input.hand1_shape};
        for (std::size_t h = 0; h < 2; ++h) {
            MorphHand& hand = next.hands[h];
            if (hand.phase == 0 || !enabled[h]) continue;
            // Phase 1 is where the new grip's shape is taken in. A hand disabled during that phase
            // keeps its old shape_b.
            if (hand.phase == 1) {
                hand.shape_b = target_shape[h];
                hand.weight_a = 0.0f;
                hand.weight_b = 1.0f;
            }
            hand.weight_b = morph_host_checked(sample_morph_curve(curves.grip_curve, hand.phase));
            hand.weight_a = morph_host_checked(1.0f - hand.weight_b);
        }
        if (next.sequence_phase != 0) {
            if (next.sequence_phase == 1) {
                // While the sequence plays the periodic counter does not advance. Afterwards it
                // runs from 300 to 3000, so 2700 animated steps pass before the first random
                // reset.
                next.periodic_counter = 300;
                next.periodic_period = 3000;
            }
            if (next.active_count < kMorphActiveTargets) {
                add_target(next, curves.sequence_shape,
                           morph_host_checked(
                               sample_morph_curve(curves.sequence_curve, next.sequence_phase)));
            }
            next.sequence_phase = next.sequence_phase >= kSequenceFrames
                                      ? 0
                                      : static_cast<std::uint8_t>(next.sequence_phase + 1);
        } else if (next.periodic_counter >= 0) {
            if (static_cast<std::int32_t>(next.periodic_counter) >= next.periodic_period) {
                if (!input.random_present)
                    morph_host_fail("Morph periodic reset requires original RNG input");
                next.periodic_counter = 0;
                // Yields a period from 300 to 1323. For example, random 1500 leaves 476 after the
                // mask, giving 776.
                next.periodic_period = static_cast<std::uint16_t>(300 + (input.random & 1023));
            }
            if (next.active_count < kMorphActiveTargets) {
                add_target(next, curves.periodic_shape,
                           morph_host_checked(
                               sample_morph_curve(curves.periodic_curve, next.periodic_counter)));
            }
            next.periodic_counter = static_cast<std::int16_t>(next.periodic_counter + 1);
        }
        if (input.gaze_present) add_gaze_targets(next, input.gaze);
    }
    // Runs after the blend above, so phase 8 is still sampled before the hand goes idle.
    for (MorphHand& hand : next.hands) {
        if (hand.phase == 0) continue;
        hand.phase = hand.phase >= kHandPhases ? 0 : static_cast<std::uint8_t>(hand.phase + 1);
    }
    state = std::move(next);
}

void GripMap::check() const {
    for (std::size_t h = 0; h < 2; ++h) {
        // With at most 128 shapes, the indices accepted below stay within 0 to 127.
        if (shape_counts[h] < 1 || shape_counts[h] > 128)
            morph_host_fail("Grip shape count outside signed-index domain");
        for (std::uint8_t shape : shapes[h]) {
            if (shape >= shape_counts[h]) morph_host_fail("Grip map shape outside resource");
        }
    }
}

// The position of a name in keys becomes the grip key that GripRequest carries, so the order of
// the names matters as well as their number.
GripMap build_grip_map(std::span<const std::string> keys, const ShapeNameTable* hand0,
                       const ShapeNameTable* hand1) {
    if (keys.size() != kGripKeys) morph_host_fail("Grip key table is not the 24 names at 00493af0");
    GripMap map;
    const ShapeNameTable* tables[2] = {hand0, hand1};
    for (std::size_t h = 0; h < 2; ++h) {
        if (tables[h] == nullptr)
            morph_host_fail("Grip map hand table missing (00404060 loads both ?HAND?.BIN members)");
        if (tables[h]->empty() || tables[h]->size() > 128)
            morph_host_fail("Grip hand table count outside signed-index domain");
        map.shape_counts[h] = static_cast<std::uint16_t>(tables[h]->size());
        for (std::size_t k = 0; k < kGripKeys; ++k)
            map.shapes[h][k] = find_morph_shape(*tables[h], keys[k]);
    }
    map.check();
    return map;
}

GripShapes grip_lookup(const MorphHostState& state, const GripMap& map,
                       const GripRequest& request) {
    map.check();
    auto lookup = [&](std::size_t h, std::uint8_t key) -> std::uint8_t {
        // In phase 1 shape_b still belongs to the previous grip, so the new one is read from the
        // map with the same key + 1 as in set_grips. In other phases the hand's own shape_b is the
        // answer.
        if (state.hands[h].phase != 1) return state.hands[h].shape_b;
        if (key + 1u >= kGripKeys) morph_host_fail(kGripOutside);
        return map.shapes[h][key + 1u];
    };
    GripShapes result;
    if (request.hand0_enabled != 0) result.hand0 = lookup(0, request.hand0_key);
    if (request.hand1_enabled != 0) result.hand1 = lookup(1, request.hand1_key);
    return result;
}

}  // namespace tovik
