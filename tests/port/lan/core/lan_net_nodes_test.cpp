// Nodes built from level data streams of versions 63 and 64 and from
// explicit arguments.
#include "console_vector.h"
#include "lan_npc_console.h"
#include "net_nodes.h"
#include "population.h"

#include "error_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

namespace lan_net_nodes_test {

namespace lan = tovik::lan;
using lan::test::NpcConsole;
using lan::test::NpcEngine;
using tovik::test::error_of;

// Builds nodes in emulated memory in two ways and reads their fields back by offset. The fixture
// writes a stream header and one entry, then runs the stream constructor on a fixed node address;
// the last test calls node_construct with explicit values instead. Handlers stand in for the
// routines the constructors call, and some record their arguments for later checks. Tests that use
// the stream must call stream() before build(), because build() reads whatever header and cursor
// are in memory.
constexpr std::uint32_t kNode = 0x00680000;
constexpr std::uint32_t kStream = 0x00690000;
constexpr std::uint32_t kWords = 0x00691000;

std::uint32_t f(float v) {
    return std::bit_cast<std::uint32_t>(v);
}

class NetNodes : public ::testing::Test {
protected:
    NetNodes() {
        engine.consoles = {&c};
        // Only a second argument of 7 finds an object, so a linked word of 8 exercises a lookup
        // that is made but fails.
        c.handlers[0x0040C480] = [this](const std::vector<std::uint32_t>& a) {
            found_parts = a;
            return a[1] == 7 ? 0x00685000u : 0u;
        };
        c.handlers[0x0015CA10] = [this](const std::vector<std::uint32_t>& a) {
            c.wr(a[0] + 4, 0);
            return 0u;
        };
    }
    // The stream of one node entry; `linked` only for version 64 on.
    void stream(std::uint32_t version, std::uint32_t linked, std::vector<std::uint32_t> pairs,
                float basis3 = 1.0f) {
        std::vector<std::uint32_t> w = {0x12, 0x34};
        if (version >= 64) w.push_back(linked);
        w.push_back(0x99);
        for (const float p : {10.0f, 20.0f, 30.0f}) w.push_back(f(p));
        for (const float b : {0.0f, 0.0f, 1.0f, basis3, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f})
            w.push_back(f(b));
        w.push_back(0x55);
        // The count is in pairs, so the vector needs an even length: {1, 2, 3, 4} writes 2.
        w.push_back(static_cast<std::uint32_t>(pairs.size() / 2));
        w.insert(w.end(), pairs.begin(), pairs.end());
        // A sentinel past the entry, left out of `words`, so reading one word too many shows up in
        // the cursor check.
        w.push_back(0xDEADBEEF);  // the next entry
        for (std::size_t i = 0; i < w.size(); ++i)
            c.wr(kWords + 4 * static_cast<std::uint32_t>(i), w[i]);
        c.wr(kStream, version);
        // Word +12 is the read cursor, which the constructor advances; it has to be reset for each
        // build.
        c.wr(kStream + 12, kWords);
        words = static_cast<std::uint32_t>(w.size()) - 1;
    }
    std::uint32_t build() { return c.run(0x0015C390, {kNode, kStream, 0x4242}); }

    // Declared before the console, whose initializer takes a reference to it.
    NpcEngine engine;
    NpcConsole c{engine, 0};
    std::vector<std::uint32_t> found_parts;
    std::uint32_t words = 0;
};

TEST_F(NetNodes, StreamVersionsAndPairs) {
    struct Case {
        std::uint32_t version;
        std::uint32_t linked;
        std::uint32_t object;  // +96
    };
    for (const Case k :
         {Case{63, 0, 0}, Case{64, 0xFFFFFFFFu, 0}, Case{64, 7, 0x00685000}, Case{64, 8, 0}}) {
        // The fixture lives through all four cases, so an earlier lookup would otherwise still be
        // recorded.
        found_parts.clear();
        stream(k.version, k.linked, {1, 2, 3, 4});
        EXPECT_EQ(build(), kNode);
        // With two pairs, version 63 takes 21 words and ends at kWords + 84; version 64 takes 22
        // because of the linked word.
        EXPECT_EQ(c.rd(kStream + 12), kWords + 4 * words) << k.version;  // the entry, exactly
        EXPECT_EQ(c.rd(kNode), lan::kNodeClass);
        // The first two stream words share one field: 0x12 in the high half, 0x34 in the low.
        EXPECT_EQ(c.rd(kNode + 12), 0x00120034u);
        EXPECT_EQ(c.rd(kNode + 96), k.object) << k.linked;
        EXPECT_EQ(found_parts.empty(), k.version < 64 || k.linked == 0xFFFFFFFFu);
        EXPECT_EQ(c.rd(kNode + 100), 0x99u) << k.version;
        EXPECT_EQ(c.rd(kNode + 120), 0x4242u);
        EXPECT_EQ(c.rd(kNode + 124), 0x55u);
        EXPECT_EQ(c.rd(kNode + 128), f(10.0f));
        EXPECT_EQ(c.rd(kNode + 136), f(30.0f));
        tovik::PopulationNode node;
        node.basis = {0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
        EXPECT_EQ(c.rd(kNode + 140), f(tovik::node_yaw(node)));
        // Rules out a match where both yaws are merely zero.
        EXPECT_NE(c.rd(kNode + 140), 0u);
        EXPECT_EQ(c.rd(kNode + 45, 1), 0u);
        EXPECT_EQ(c.rd(kNode + 116, 1), 1u);
        const std::uint32_t begin = lan::vector_begin(c.m, kNode + 104);
        ASSERT_NE(begin, 0u);
        EXPECT_EQ(lan::vector_size(c.m, kNode + 104), 2u);
        EXPECT_EQ(c.rd(begin), 1u);
        // Pairs lie contiguously at 8 bytes each, so +12 is the second half of the second pair.
        EXPECT_EQ(c.rd(begin + 12), 4u);
        c.run(0x0015C2F0, {kNode, 0});
    }
    // No pairs: no block.
    const std::size_t blocks = c.live_blocks.size();
    stream(63, 0, {});
    build();
    EXPECT_EQ(lan::vector_begin(c.m, kNode + 104), 0u);
    EXPECT_EQ(c.live_blocks.size(), blocks);
    EXPECT_EQ(c.run(0x0015C2F0, {0, 1}), 0u);
}

TEST_F(NetNodes, ANonfiniteBasisRowIsRefused) {
    // 0x7FC00000 is a NaN, placed in the first element of the second basis row.
    stream(64, 0xFFFFFFFFu, {}, std::bit_cast<float>(0x7FC00000u));
    EXPECT_EQ(error_of([&] { build(); }), "Node yaw: nonfinite basis row");
}

TEST_F(NetNodes, TheArgumentFormKeepsThePlacementRotation) {
    for (std::uint32_t i = 0; i < 16; ++i) c.wr(0x0055C9F0 + 4 * i, 0x100 + i);
    std::vector<std::uint32_t> matrix;
    c.wr(lan::kNodeClass + 144, 0x00F00000);
    c.handlers[0x00F00000] = [&](const std::vector<std::uint32_t>& a) {
        EXPECT_EQ(a[0], kNode);
        // Copied while the call is running, since the matrix is only passed by address.
        for (std::uint32_t i = 0; i < 16; ++i) matrix.push_back(c.rd(a[1] + 4 * i));
        return 0u;
    };
    c.framed(192, [&](std::uint32_t top) {
        return lan::node_construct(c.m, c, kNode, 0x11, 0x22, 0x33, 1.0f, 2.0f, 3.0f, top);
    });
    std::vector<std::uint32_t> expected;
    // The first 12 words come through unchanged; the last four, 0x10C to 0x10F, give way to the
    // position and 1.0.
    for (std::uint32_t i = 0; i < 12; ++i) expected.push_back(0x100 + i);
    for (const float v : {1.0f, 2.0f, 3.0f, 1.0f}) expected.push_back(f(v));
    EXPECT_EQ(matrix, expected);
    EXPECT_EQ(c.rd(kNode + 100), 0x11u);
    EXPECT_EQ(c.rd(kNode + 120), 0x33u);
    EXPECT_EQ(c.rd(kNode + 124), 0x22u);
    EXPECT_EQ(c.rd(kNode + 45, 1), 0u);
    EXPECT_EQ(lan::vector_begin(c.m, kNode + 104), 0u);
}

}  // namespace lan_net_nodes_test
