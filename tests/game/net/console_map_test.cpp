/*
 * Tests a red-black tree map whose header and nodes are 32-bit words inside LevelLoadMemory. The
 * header holds the count at +0, the root at +4 and the leftmost node at +12, and the address map +
 * 4 doubles as the end node. Nodes come from and go back to LibraryHost, which records each call,
 * so the tests compare both the words in memory and the order of allocations and frees. walk()
 * checks the whole structure and returns the entries in order, for comparison with fixed lists or
 * with a std::multimap.
 */
#include "console_map.h"

#include "console_tree.h"
#include "level_load_memory.h"
#include "net_library_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <utility>
#include <vector>

namespace console_map_test {

using tovik::LevelLoadMemory;
using tovik::lan::test::LibraryHost;
using tovik::test::rc;
using tovik::test::RecordedCall;
namespace lan = tovik::lan;

constexpr std::uint32_t kMap = 0x10000;
constexpr std::uint32_t kEnd = kMap + 4;
constexpr std::uint32_t kActivation = 0x582700;

// An empty map has its leftmost word pointing at its own end node. With 0 there, walk() would
// start at address 0 instead of stopping at once.
void init_map(LevelLoadMemory& m, std::uint32_t map) {
    m.write(map + 0, 4, 0);
    m.write(map + 4, 4, 0);
    m.write(map + 12, 4, map + 4);
}

// In-order (key, value) pairs from the leftmost word, checking the red-black
// rules, the parent links and the count on the way.
std::vector<std::pair<std::uint32_t, std::uint32_t>> walk(LevelLoadMemory& m, std::uint32_t map) {
    // The checks in this function are EXPECTs because gtest's ASSERT macros can be used only in
    // functions that return void.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    const std::uint32_t root = m.read(map + 4, 4);
    if (root != 0) {
        EXPECT_FALSE(tovik::tree_is_red(m, root));
        // The root's parent is the end node, which lets the successor of the last entry arrive at
        // map + 4 and end the loop below.
        EXPECT_EQ(tovik::tree_parent(m, root), map + 4);
    }
    // Black height and no red node with a red child.
    std::function<int(std::uint32_t)> height = [&](std::uint32_t n) -> int {
        // A missing child counts as one black level. A red leaf therefore has height 1, and a
        // black root above two red leaves has height 2.
        if (n == 0) return 1;
        const std::uint32_t l = m.read(n, 4), r = m.read(n + 4, 4);
        if (tovik::tree_is_red(m, n)) {
            EXPECT_FALSE(tovik::tree_is_red(m, l));
            EXPECT_FALSE(tovik::tree_is_red(m, r));
        }
        if (l != 0) {
            EXPECT_EQ(tovik::tree_parent(m, l), n);
        }
        if (r != 0) {
            EXPECT_EQ(tovik::tree_parent(m, r), n);
        }
        const int hl = height(l), hr = height(r);
        EXPECT_EQ(hl, hr);
        return hl + (tovik::tree_is_red(m, n) ? 0 : 1);
    };
    height(root);
    for (std::uint32_t n = m.read(map + 12, 4); n != map + 4; n = tovik::tree_successor(m, n)) {
        out.emplace_back(m.read(n + 12, 4), m.read(n + 16, 4));
        // Ends the walk if wrong links form a circle. The count check below then reports the
        // mismatch.
        if (out.size() > 100000) break;
    }
    EXPECT_EQ(m.read(map, 4), out.size());
    return out;
}

TEST(ConsoleMap, EdgeCasesOfOrderFindAndErase) {
    LevelLoadMemory m;
    LibraryHost host;
    init_map(m, kMap);
    EXPECT_EQ(lan::map_find(m, kMap, 3), kEnd);  // empty
    const std::uint32_t n1 = lan::map_insert_equal(m, host, kMap, 1, 10, 0x4A0000);
    const std::uint32_t n2 = lan::map_insert_equal(m, host, kMap, 2, 20, 0x4A0000);
    const std::uint32_t n3 = lan::map_insert_equal(m, host, kMap, 3, 30, 0x4A0000);
    // Inserting 1, 2, 3 in rising order would make a chain, so the tree rotates: 2 becomes the
    // black root with 1 and 3 as red children.
    EXPECT_EQ(m.read(kMap + 4, 4), n2);
    EXPECT_FALSE(tovik::tree_is_red(m, n2));
    EXPECT_TRUE(tovik::tree_is_red(m, n1));
    EXPECT_TRUE(tovik::tree_is_red(m, n3));
    EXPECT_EQ(m.read(kMap + 12, 4), n1);
    EXPECT_EQ(m.read(kMap, 4), 3u);
    // A node takes 20 bytes, and the caller's last argument is passed on to the allocation.
    EXPECT_EQ(host.calls.front(), rc(0x36B180, {0, 20, 0x4A0000, 92}));

    struct Find {
        std::int32_t key;
        std::uint32_t node;
    };
    // Key 0 has a next larger neighbour in n1, but a find must answer the end unless the keys are
    // equal.
    for (const Find& f : {Find{0, kEnd}, Find{2, n2}, Find{4, kEnd}, Find{-1, kEnd}})
        EXPECT_EQ(lan::map_find(m, kMap, f.key), f.node) << f.key;

    // A second 2 follows the first; a find still answers the first.
    const std::uint32_t again = lan::map_insert_equal(m, host, kMap, 2, 21, 0x4A0000);
    EXPECT_EQ(lan::map_find_unsigned(m, kMap, 2), n2);
    EXPECT_EQ(walk(m, kMap), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                                 {1, 10}, {2, 20}, {2, 21}, {3, 30}}));
    // 0xffffffff sorts after 1 in this unsigned map.
    lan::map_insert_equal(m, host, kMap, 0xFFFFFFFF, 99, 0x4A0000);
    EXPECT_EQ(walk(m, kMap).back().first, 0xFFFFFFFFu);

    // Erasing the leftmost moves the leftmost word to its successor.
    host.calls.clear();
    lan::map_erase_node(m, host, kMap, n1, 0x4A0010);
    EXPECT_EQ(m.read(kMap + 12, 4), n2);
    // The erased node is given back with exactly one call.
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x36B130, {0, n1, 0x4A0010, 100})}));
    lan::map_erase_node(m, host, kMap, again, 0x4A0010);
    // Of the five entries 1, 2, 2, 3 and 0xffffffff, the first and the second 2 are gone.
    EXPECT_EQ(walk(m, kMap).size(), 3u);

    lan::map_clear(m, host, kMap, 0x4A0010);
    // Clearing brings the header back to what init_map wrote, and host.live shows that no node is
    // left allocated.
    EXPECT_EQ(m.read(kMap, 4), 0u);
    EXPECT_EQ(m.read(kMap + 4, 4), 0u);
    EXPECT_EQ(m.read(kMap + 12, 4), kEnd);
    EXPECT_TRUE(host.live.empty());
    host.calls.clear();
    lan::map_clear(m, host, kMap, 0x4A0010);  // an empty map changes nothing
    EXPECT_TRUE(host.calls.empty());

    // The only node is root and leftmost at once, so erasing it must reset both words.
    const std::uint32_t only = lan::map_insert_equal(m, host, kMap, 5, 0, 0x4A0000);
    lan::map_erase_node(m, host, kMap, only, 0x4A0010);
    EXPECT_EQ(m.read(kMap, 4), 0u);
    EXPECT_EQ(m.read(kMap + 4, 4), 0u);
    EXPECT_EQ(m.read(kMap + 12, 4), kEnd);
}

TEST(ConsoleMap, TheActivationMapIsSignedAndRegistersOnce) {
    LevelLoadMemory m;
    LibraryHost host;
    init_map(m, kActivation);
    const std::uint32_t a = 0x30000, b = 0x31000;
    // The key is the word at +12 of the registered object: 0 for a and -1 for b.
    m.write(a + 12, 4, 0);
    m.write(b + 12, 4, 0xFFFFFFFF);
    EXPECT_EQ(lan::register_global_map_entry(m, host, a), 1u);
    // The address of the host's first allocation in this test, the 8-byte record. The 20-byte map
    // node is allocated after it.
    const std::uint32_t record = 0x00800000;
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x36B180, {0, 8, 0x4BFB00, 442}),
                                                     rc(0x36B180, {0, 20, 0x4AD508, 92})}));
    EXPECT_EQ(m.read(record, 4), a);
    EXPECT_EQ(lan::register_global_map_entry(m, host, b), 1u);
    // 0xffffffff before 0: signed keys.
    const auto entries = walk(m, kActivation);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, 0xFFFFFFFFu);
    // The map's value is the address of the record, and the record's first word leads back to the
    // object.
    EXPECT_EQ(m.read(entries[0].second, 4), b);

    host.calls.clear();
    // Key 0 is already present, so the call answers 0 before it allocates anything.
    EXPECT_EQ(lan::register_global_map_entry(m, host, a), 0u);
    EXPECT_TRUE(host.calls.empty());
    // Looked up now because the node is gone after the next call, which frees the record first and
    // then the node.
    const std::uint32_t node = lan::map_find(m, kActivation, 0);
    EXPECT_EQ(lan::unregister_map_entry(m, host, a), 1u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x36B130, {0, record, 0x4BFB00, 423}),
                                                     rc(0x36B130, {0, node, 0x4BFB98, 100})}));
    host.calls.clear();
    EXPECT_EQ(lan::unregister_map_entry(m, host, a), 0u);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(walk(m, kActivation).size(), 1u);
}

TEST(ConsoleMap, RandomOperationsMatchAMultimap) {
    LevelLoadMemory m;
    LibraryHost host;
    init_map(m, kMap);
    std::multimap<std::uint32_t, std::uint32_t> model;
    std::mt19937 rng(172);
    for (int step = 0; step < 3000; ++step) {
        // Six in ten steps insert and three erase. The tenth clears, but only when the step is a
        // multiple of 50, so that the tree has time to grow.
        const std::uint32_t op = rng() % 10;
        // About one key in eight is moved to the top 64 values, which must sort last in an
        // unsigned order.
        const std::uint32_t key = rng() % 64 + (rng() % 8 == 0 ? 0xFFFFFFC0u : 0u);
        if (op < 6) {
            // The step number as value makes each entry unique, so a wrong order among equal keys
            // shows up.
            lan::map_insert_equal(m, host, kMap, key, static_cast<std::uint32_t>(step), 0x4A0000);
            model.emplace(key, static_cast<std::uint32_t>(step));
        } else if (op < 9) {
            const std::uint32_t node = lan::map_find_unsigned(m, kMap, key);
            const auto it = model.find(key);
            ASSERT_EQ(node == kEnd, it == model.end());
            if (it == model.end()) continue;
            ASSERT_EQ(m.read(node + 16, 4), it->second);  // the first of the equal keys
            lan::map_erase_node(m, host, kMap, node, 0x4A0010);
            model.erase(it);
        } else if (step % 50 == 0) {
            lan::map_clear(m, host, kMap, 0x4A0010);
            model.clear();
        }
        // A multimap keeps equal keys in the order of insertion, the same rule as
        // map_insert_equal.
        const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected(model.begin(),
                                                                            model.end());
        ASSERT_EQ(walk(m, kMap), expected) << "step " << step;
        // One live allocation per entry: a node that was not freed, or was freed too early, would
        // show here.
        ASSERT_EQ(host.live.size(), model.size());
    }
}

TEST(ConsoleMap, WordRoutines) {
    LevelLoadMemory m;
    m.write_string(0x1000, "a:b:c");
    EXPECT_EQ(lan::find_last_byte(m, 0x1000, ':'), 0x1003u);
    EXPECT_EQ(lan::find_last_byte(m, 0x1000, 0x13A), 0x1003u);  // the low 8 bits
    // Searching for 0 finds the terminator behind the five characters.
    EXPECT_EQ(lan::find_last_byte(m, 0x1000, 0), 0x1005u);
    EXPECT_EQ(lan::find_last_byte(m, 0x1000, 'z'), 0u);
    EXPECT_EQ(lan::store_word(m, 0x2000, 7), 0x2000u);
    // With destination 0 nothing is stored, but the counter at 0x3000 still goes up, which is why
    // it reads 2 after the second call.
    lan::copy_word_and_count(m, 0, 0x2000, 0x3000);
    lan::copy_word_and_count(m, 0x2004, 0x2000, 0x3000);
    EXPECT_EQ(m.read(0x2004, 4), 7u);
    EXPECT_EQ(m.read(0x3000, 4), 2u);
    // The end address is not included: 0x2000 to 0x2008 is two words.
    lan::copy_word_range(m, 0x4000, 0x2000, 0x2008);
    EXPECT_EQ(m.read(0x4004, 4), 7u);
    lan::write_byte(m, 0x4000, 0x1FF);
    // Only the low byte is written. The word held 7 before, so its other bytes are zero and it
    // reads 0xFF.
    EXPECT_EQ(m.read(0x4000, 4), 0xFFu);
}

}  // namespace console_map_test
