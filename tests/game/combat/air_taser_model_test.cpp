/*
 * Replays wire cases through taser_wire_springs and smooth_taser_wire and compares each node bit
 * for bit with the expected words. Inputs and expected results share one stream, read once from
 * front to back, so the reads must keep the stream's order. The test is compiled when
 * TOVIK_HAVE_TASER_WIRE_CASES is defined.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>

#include "air_taser.h"

#if defined(TOVIK_HAVE_TASER_WIRE_CASES)

namespace tovik::test {
extern const std::uint32_t kTaserWireWords[];
extern const std::size_t kTaserWireWordCount;
}  // namespace tovik::test

namespace air_taser_model_test {

using namespace tovik;

// Reads the model's word stream (make_taser_wire_cases.py) in order.
class Words {
public:
    // Past the end it records a failure and returns 0 without moving on, so the array is not read
    // out of bounds.
    std::uint32_t next() {
        if (at_ >= tovik::test::kTaserWireWordCount) {
            ADD_FAILURE() << "the taser wire cases end early";
            return 0;
        }
        return tovik::test::kTaserWireWords[at_++];
    }
    float next_float() { return std::bit_cast<float>(next()); }
    // Braces evaluate their items left to right, which keeps the four components in stream order;
    // function-call arguments have no such guarantee.
    CombatPoint next4() { return {next_float(), next_float(), next_float(), next_float()}; }
    bool at_end() const { return at_ == tovik::test::kTaserWireWordCount; }

private:
    std::size_t at_ = 0;
};

// Comparing bits tells -0.0 from 0.0 and lets equal NaN patterns match, neither of which float
// equality does.
std::array<std::uint32_t, 4> bits_of(const CombatPoint& p) {
    return {std::bit_cast<std::uint32_t>(p[0]), std::bit_cast<std::uint32_t>(p[1]),
            std::bit_cast<std::uint32_t>(p[2]), std::bit_cast<std::uint32_t>(p[3])};
}

// The springs and the smoothing of random wires agree bit for bit with the
// float32 model.
TEST(AirTaserWireModel, SpringsAndSmoothingAgreeWithTheModel) {
    Words words;
    const std::uint32_t cases = words.next();
    ASSERT_GT(cases, 0u);
    for (std::uint32_t c = 0; c < cases; ++c) {
        const std::uint32_t count = words.next();
        const float dt = words.next_float();
        const bool boost = words.next() != 0;
        const float strength = words.next_float();
        const bool tapered = words.next() != 0;
        AirTaserState state;
        state.wire.resize(count);
        for (WireNode& node : state.wire) {
            node.world = words.next4();
            node.local = words.next4();
            node.velocity = words.next4();
        }
        // Springs run before smoothing, and the expected words hold the state after both.
        taser_wire_springs(state, boost, dt);
        smooth_taser_wire(state, strength, tapered);
        for (std::uint32_t i = 0; i < count; ++i) {
            const WireNode& node = state.wire[i];
            EXPECT_EQ(bits_of(node.world), bits_of(words.next4())) << "case " << c << " node " << i;
            EXPECT_EQ(bits_of(node.local), bits_of(words.next4())) << "case " << c << " node " << i;
            EXPECT_EQ(bits_of(node.velocity), bits_of(words.next4()))
                << "case " << c << " node " << i;
            EXPECT_EQ(bits_of(node.colour), bits_of(words.next4())) << "case " << c << " node " << i;
        }
    }
    // Leftover words would mean that the reads and the stream disagree on the layout.
    EXPECT_TRUE(words.at_end());
}

}  // namespace air_taser_model_test

#endif
