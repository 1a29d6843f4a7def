/*
 * Builds and tears down nodes in the console's memory, addressing their fields by byte offset from
 * the node's address. Both constructors start with construct_base, which sets up the game object,
 * the class word and the pair vector; one then reads the fields from a level data stream, the
 * other takes them as arguments. node_destroy takes the vector down before the game object. Words
 * passed by address go in slots below sp, so the caller must keep that space free.
 */
#include "net_nodes.h"

#include "console_net.h"
#include "console_vector.h"
#include "console_words.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "population.h"
#include "runtime_addresses.h"

#include <bit>

namespace tovik::lan {

using namespace console_words;

namespace {

constexpr std::uint32_t kConstructGameObject = 0x3CF0E0;
constexpr std::uint32_t kDestroyGameObject = 0x3CEF20;
constexpr std::uint32_t kNodeScope = 0x4EA770;
constexpr std::uint32_t kPairResize = 0x15C9A0;
constexpr std::uint32_t kPairSizeReset = 0x15CA10;
constexpr std::uint32_t kPairHolderDestroy = 0x15CA20;
constexpr std::uint32_t kFindByParts = 0x40C480;
constexpr std::uint32_t kPlacementMatrix = 0x55C9F0;

// Consumes one word, so the calls below must stay in entry order and in separate statements: C++
// does not fix the order in which arguments are evaluated.
std::uint32_t next_word(LevelLoadMemory& m, std::uint32_t stream) {
    const std::uint32_t cursor = rd(m, stream + 12);
    wr(m, stream + 12, cursor + 4);
    return rd(m, cursor);
}

// The class word is written after the game object constructor, since node_construct looks up a
// method through it.
void construct_base(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t node, std::uint32_t sp) {
    wr(m, sp - 4, 0xFFFFFFFFu);
    host_call(h, m, kConstructGameObject, node, sp - 4, 10, kNodeScope);
    wr(m, node, kNodeClass);
    vector_construct(m, node + 104);
    wr(m, node + 116, 1, 1);
}

}  // namespace

std::uint32_t node_construct_from_stream(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t n,
                                         std::uint32_t s, std::uint32_t v, std::uint32_t sp) {
    construct_base(m, h, n, sp);
    const std::uint32_t object_class = next_word(m, s);
    const std::uint32_t serial = next_word(m, s);
    // Class in the upper half, serial in the lower: class 3 with serial 5 gives 0x00030005.
    wr(m, sp - 8, (object_class << 16) | serial);
    wr(m, n + 12, rd(m, sp - 8));
    wr(m, n + 96, 0);
    // The linked word is consumed even when it is negative, which keeps the cursor in step; +96
    // then stays 0.
    if (sgn(rd(m, s)) >= 64) {
        const std::uint32_t linked = next_word(m, s);
        if (sgn(linked) >= 0) wr(m, n + 96, host_call(h, m, kFindByParts, object_class, linked));
    }
    wr(m, n + 100, next_word(m, s));
    // This local only feeds node_yaw; the node keeps the position and the yaw, not the basis.
    PopulationNode node;
    node.position.x = std::bit_cast<float>(next_word(m, s));
    node.position.y = std::bit_cast<float>(next_word(m, s));
    node.position.z = std::bit_cast<float>(next_word(m, s));
    for (float& b : node.basis) b = std::bit_cast<float>(next_word(m, s));
    wr(m, n + 128, std::bit_cast<std::uint32_t>(node.position.x));
    wr(m, n + 132, std::bit_cast<std::uint32_t>(node.position.y));
    wr(m, n + 136, std::bit_cast<std::uint32_t>(node.position.z));
    wr(m, n + 140, std::bit_cast<std::uint32_t>(node_yaw(node)));
    wr(m, n + 120, v);
    wr(m, n + 124, next_word(m, s));
    const std::uint32_t count = next_word(m, s);
    wr(m, sp - 16, 0);
    wr(m, sp - 12, 0);
    host_call(h, m, kPairResize, n + 104, count, sp - 16);
    // Read after the resize, which may move the storage. Pair 2 fills bytes 16 to 23.
    const std::uint32_t pairs = vector_begin(m, n + 104);
    for (std::uint32_t j = 0; j < count; ++j) {
        wr(m, pairs + 8 * j, next_word(m, s));
        wr(m, pairs + 8 * j + 4, next_word(m, s));
    }
    wr(m, n + 45, 0, 1);
    return n;
}

std::uint32_t node_construct(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t n,
                             std::uint32_t word, std::uint32_t third, std::uint32_t fourth, float x,
                             float y, float z, std::uint32_t sp) {
    construct_base(m, h, n, sp);
    const std::uint32_t matrix = sp - 80;
    // Works on a stack copy, so setting the position leaves the shared matrix unchanged.
    for (std::uint32_t i = 0; i < 16; ++i) wr(m, matrix + 4 * i, rd(m, kPlacementMatrix + 4 * i));
    wr(m, n + 100, word);
    wr(m, matrix + 48, std::bit_cast<std::uint32_t>(x));
    wr(m, matrix + 52, std::bit_cast<std::uint32_t>(y));
    wr(m, matrix + 56, std::bit_cast<std::uint32_t>(z));
    wr(m, matrix + 60, std::bit_cast<std::uint32_t>(1.0f));
    host_call(h, m, rd(m, rd(m, n) + 144), n, matrix);
    wr(m, n + 120, fourth);
    wr(m, n + 124, third);
    wr(m, n + 45, 0, 1);
    return n;
}

// The address comes back even when the flags had the node deleted; it must not be read through
// then.
std::uint32_t node_destroy(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t n,
                           std::uint32_t flags) {
    if (n == 0) return 0;
    wr(m, n, kNodeClass);
    host_call(h, m, kPairSizeReset, n + 104);
    host_call(h, m, kPairHolderDestroy, n + 104, 0);
    host_call(h, m, kDestroyGameObject, n, 0);
    if (delete_flags_release(flags)) host_call(h, m, console::kOperatorDelete, n, flags);
    return n;
}

}  // namespace tovik::lan
