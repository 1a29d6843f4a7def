/*
 * Builds binary trees of map nodes inside an emulated memory and checks that the insert and erase
 * fix-ups keep them ordered, linked and red-black. bst_insert places a node by key without
 * balancing, the fix-up under test then rebalances and updates the root, and check_tree walks the
 * result and returns its keys in order. The root is held both in a local variable and in the word
 * at kHeader, and the two must agree after each operation. The random test runs the same seeded
 * operations through the native and the hosted fix-ups against a std::map.
 */
#include "console_map.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "console_net.h"
#include "console_tree.h"
#include "level_load_memory.h"
#include "net_host_table.h"
#include "stub_host.h"

namespace tovik::net {
namespace {

using test::StubHost;

// A console map: header at kMap (count, root, comparison word, leftmost),
// nodes allocated from a simple pool.
constexpr std::uint32_t kMap = 0x10000;
constexpr std::uint32_t kHeader = kMap + 4;
constexpr std::uint32_t kNodes = 0x20000;
// Five words: left child at +0, right child at +4, parent at +8 with the colour in bit 0 (set
// means red), key at +12 and a value at +16 that these tests never write. Node addresses are
// multiples of 4, so bit 0 of a parent link is free for the colour.
constexpr std::uint32_t kNodeSize = 20;

std::uint32_t node_at(int index) {
    return kNodes + kNodeSize * static_cast<std::uint32_t>(index);
}
std::int32_t key_of(LevelLoadMemory& m, std::uint32_t node) {
    return static_cast<std::int32_t>(m.read(node + 12, 4));
}

// Plain binary-search-tree insertion below the header (signed keys, equal
// keys to the right); returns the node for the fix-up to balance.
void bst_insert(LevelLoadMemory& m, std::uint32_t& root, std::uint32_t node, std::int32_t key) {
    // Both links are cleared first because the random test reuses freed nodes, which may still
    // hold old children.
    m.write(node + 0, 4, 0);
    m.write(node + 4, 4, 0);
    m.write(node + 12, 4, static_cast<std::uint32_t>(key));
    if (root == 0) {
        // The header acts as the root's parent. The parent word is stored with bit 0 clear, so the
        // node enters as black and colouring it is left to the fix-up.
        m.write(node + 8, 4, kHeader);
        m.write(kHeader, 4, node);
        root = node;
        return;
    }
    std::uint32_t parent = root;
    for (;;) {
        // Keys compare as signed, and an equal key goes right: inserting 20 below an existing 20
        // gives d = 1, which keeps the earlier node first in order.
        const int d = key < key_of(m, parent) ? 0 : 1;
        const std::uint32_t next = tree_child(m, parent, d);
        if (next == 0) {
            tree_set_child(m, parent, d, node);
            m.write(node + 8, 4, parent);
            return;
        }
        parent = next;
    }
}

// Checks the red-black rules and the links; returns the black height.
int check_subtree(LevelLoadMemory& m, std::uint32_t node, std::uint32_t parent,
                  std::vector<std::int32_t>& keys, std::string& problem) {
    // A missing child counts as one black level, so a lone black node has height 2 and a lone red
    // one has height 1.
    if (node == 0) return 1;
    if (tree_parent(m, node) != parent) problem = "bad parent link";
    if (tree_is_red(m, node) &&
        (tree_is_red(m, tree_child(m, node, 0)) || tree_is_red(m, tree_child(m, node, 1)))) {
        problem = "red node with red child";
    }
    const int left = check_subtree(m, tree_child(m, node, 0), node, keys, problem);
    // Pushing the key between the two recursive calls yields the keys in tree order, which the
    // callers compare with a sorted list.
    keys.push_back(key_of(m, node));
    const int right = check_subtree(m, tree_child(m, node, 1), node, keys, problem);
    if (left != right) problem = "unequal black heights";
    return left + (tree_is_red(m, node) ? 0 : 1);
}

std::vector<std::int32_t> check_tree(LevelLoadMemory& m, std::uint32_t root) {
    std::vector<std::int32_t> keys;
    std::string problem;
    // These expectations are non-fatal: the walk still runs, and the random test looks for such
    // failures itself. An empty tree returns no keys and needs a header word of 0.
    EXPECT_EQ(m.read(kHeader, 4), root) << "header word out of step with the root";
    if (root != 0) {
        EXPECT_FALSE(tree_is_red(m, root)) << "red root";
        check_subtree(m, root, kHeader, keys, problem);
    }
    EXPECT_EQ(problem, "");
    return keys;
}

// Serves the console tree routines the hosted fix-ups call from the area's
// host table, whose native forms they are, so both forms can be compared on
// the same operations.
void serve_tree_routines(StubHost& host) {
    for (std::uint32_t address : {0x13CF60u, 0x13CFF0u, 0x13A2A0u}) {
        // The handler keeps a reference to the host it is stored in, so that host must stay in
        // place for as long as its handlers can run.
        host.handlers[address] = [&host, address](LevelLoadMemory& m,
                                                  const std::vector<std::uint32_t>& a) {
            return dispatch_net_routine(host, m, address, a);
        };
    }
}

enum class Form { native, hosted };

class RandomTreeTest : public ::testing::TestWithParam<Form> {};

TEST_P(RandomTreeTest, MatchesOrderedMapOverLongRandomSequence) {
    const Form form = GetParam();
    LevelLoadMemory m;
    StubHost host;
    serve_tree_routines(host);
    const std::uint32_t root_word = 0x30000;  // hosted form keeps the root here
    std::uint32_t root = 0;
    m.write(kHeader, 4, 0);
    m.write(root_word, 4, 0);
    std::map<std::int32_t, int> oracle;  // key -> node index
    std::vector<int> free_nodes;
    for (int i = 599; i >= 0; --i) free_nodes.push_back(i);
    std::mt19937 rng(12345);

    for (int step = 0; step < 6000; ++step) {
        // rng() is drawn here only when the tree isn't empty and a node is free. The fixed seed
        // gives both forms the same operations, and with all 600 nodes in use an erase is forced.
        const bool insert = oracle.empty() || (free_nodes.size() > 0 && rng() % 100 < 55);
        if (insert) {
            std::int32_t key = static_cast<std::int32_t>(rng() % 2000) - 1000;
            // A duplicate key ends the step at once, with no change and no checks.
            if (oracle.count(key)) continue;
            const int index = free_nodes.back();
            free_nodes.pop_back();
            const std::uint32_t node = node_at(index);
            bst_insert(m, root, node, key);
            if (form == Form::native) {
                m.rb_insert_rebalance(node, root);
            } else {
                // The hosted fix-up takes the address of a root word instead of a reference, so
                // the local root is copied out before the call and read back after it.
                m.write(root_word, 4, root);
                lan::tree_insert_rebalance(m, host, node, root_word);
                root = m.read(root_word, 4);
            }
            oracle[key] = index;
        } else {
            auto it = oracle.begin();
            std::advance(it, static_cast<long>(rng() % oracle.size()));
            const std::uint32_t node = node_at(it->second);
            if (form == Form::native) {
                rb_erase_rebalance(m, node, root);
            } else {
                m.write(root_word, 4, root);
                lan::tree_erase_rebalance(m, host, node, root_word, root_word, 0x30010);
                root = m.read(root_word, 4);
            }
            free_nodes.push_back(it->second);
            oracle.erase(it);
        }
        const auto keys = check_tree(m, root);
        std::vector<std::int32_t> expected;
        for (const auto& [k, v] : oracle) expected.push_back(k);
        ASSERT_EQ(keys, expected) << "after step " << step;
        // Stops at the first bad step; otherwise one broken link could be reported again in each
        // later step.
        if (::testing::Test::HasFailure()) FAIL() << "after step " << step;
        // Every present key is found; a missing neighbour is not.
        if (!oracle.empty()) {
            const auto probe = oracle.begin()->first;
            EXPECT_EQ(lan::map_find(m, kMap, probe), node_at(oracle.begin()->second));
            if (!oracle.count(probe - 1)) {
                EXPECT_EQ(lan::map_find(m, kMap, probe - 1), kHeader);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothForms, RandomTreeTest, ::testing::Values(Form::native, Form::hosted));

TEST(ConsoleTree, FirstInsertIsBlackRoot) {
    LevelLoadMemory m;
    std::uint32_t root = 0;
    bst_insert(m, root, node_at(0), 5);
    m.rb_insert_rebalance(node_at(0), root);
    EXPECT_EQ(root, node_at(0));
    EXPECT_FALSE(tree_is_red(m, root));
    EXPECT_EQ(tree_parent(m, root), kHeader);
}

TEST(ConsoleTree, AscendingInsertsBalanceAroundTheMiddle) {
    LevelLoadMemory m;
    std::uint32_t root = 0;
    for (int i = 0; i < 3; ++i) {
        bst_insert(m, root, node_at(i), i + 1);
        m.rb_insert_rebalance(node_at(i), root);
    }
    // With keys 1, 2, 3 the third node lands below red node 1, which has no sibling, so a left
    // rotation about node 0 makes node 1 the black root with two red children.
    EXPECT_EQ(root, node_at(1));
    EXPECT_EQ(m.read(kHeader, 4), node_at(1));
    EXPECT_FALSE(tree_is_red(m, node_at(1)));
    EXPECT_TRUE(tree_is_red(m, node_at(0)));
    EXPECT_TRUE(tree_is_red(m, node_at(2)));
}

TEST(ConsoleTree, ErasingOnlyNodeEmptiesTree) {
    LevelLoadMemory m;
    std::uint32_t root = 0;
    bst_insert(m, root, node_at(0), 1);
    m.rb_insert_rebalance(node_at(0), root);
    StubHost host;
    m.write(0x30000, 4, root);
    lan::tree_erase_rebalance(m, host, node_at(0), 0x30000, 0x30000, 0x30010);
    EXPECT_EQ(m.read(0x30000, 4), 0u);
    EXPECT_EQ(m.read(kHeader, 4), 0u);
    EXPECT_TRUE(host.calls.empty());  // no successor, no rotation
    // Only the header word and the root are restored; the node's own links are used as the first
    // erase left them.
    m.write(kHeader, 4, node_at(0));
    root = node_at(0);
    rb_erase_rebalance(m, node_at(0), root);
    EXPECT_EQ(root, 0u);
}

TEST(ConsoleTree, ErasingNodeWhoseSuccessorIsItsRightChild) {
    // 20 (black) with children 10 and 30 (black), 30 with right child 40 (red).
    LevelLoadMemory m;
    std::uint32_t root = 0;
    for (int key : {20, 10, 30, 40}) {
        const int i = key / 10;
        bst_insert(m, root, node_at(i), key);
        m.rb_insert_rebalance(node_at(i), root);
    }
    rb_erase_rebalance(m, node_at(3), root);  // successor of 30 is 40, its right child
    EXPECT_EQ(check_tree(m, root), (std::vector<std::int32_t>{10, 20, 40}));
    EXPECT_EQ(tree_parent(m, node_at(4)), node_at(2));
    // 20 has both children here, so 40 moves up from its right side to become the root and takes
    // 10 as its left child.
    rb_erase_rebalance(m, node_at(2), root);  // the root, successor 40 = its right child
    EXPECT_EQ(check_tree(m, root), (std::vector<std::int32_t>{10, 40}));
    EXPECT_EQ(root, node_at(4));
}

TEST(ConsoleTree, RotationWithSeparateOutputWord) {
    LevelLoadMemory m;
    // x at 0x100 with right child y at 0x200; x is the root held in 0x900.
    m.write(0x100 + 4, 4, 0x200);
    m.write(0x100 + 8, 4, 0);
    m.write(0x200 + 8, 4, 0x100 | 1);
    m.write(0x900, 4, 0x100);
    // A marker value, so the checks below show that the new root was written here while 0x900 kept
    // the old one.
    m.write(0x904, 4, 0xDEAD);
    rb_rotate_console_root(m, 0x100, 0x900, 0x904, 1);
    EXPECT_EQ(m.read(0x904, 4), 0x200u);
    EXPECT_EQ(m.read(0x900, 4), 0x100u);
    EXPECT_EQ(tree_child(m, 0x200, 0), 0x100u);
    EXPECT_EQ(tree_parent(m, 0x100), 0x200u);
    EXPECT_TRUE(tree_is_red(m, 0x200));  // colours stay with their nodes
    EXPECT_EQ(tree_child(m, 0x100, 1), 0u);
}

TEST(ConsoleMaps, FindEdgeCasesAndKeyOrder) {
    LevelLoadMemory m;
    EXPECT_EQ(lan::map_find(m, kMap, 3), kHeader);  // empty map
    std::uint32_t root = 0;
    const std::int32_t keys[] = {10, 20, -1, 20};
    for (int i = 0; i < 4; ++i) {
        bst_insert(m, root, node_at(i), keys[i]);
        m.rb_insert_rebalance(node_at(i), root);
    }
    EXPECT_EQ(lan::map_find(m, kMap, 5), kHeader);      // between keys
    EXPECT_EQ(lan::map_find(m, kMap, -7), kHeader);     // below every key
    EXPECT_EQ(lan::map_find(m, kMap, -1), node_at(2));  // signed: -1 sorts first
    EXPECT_EQ(lan::map_find(m, kMap, 20), node_at(1));  // first of the equal keys
    // The same tree read with unsigned keys is out of order for 0xFFFFFFFF,
    // which is exactly why the two finds differ.
    LevelLoadMemory u;
    // Linked by hand, since bst_insert compares as signed and would put 0xFFFFFFFF, read as -1, to
    // the left of 1.
    std::uint32_t uroot = 0;
    for (int i = 0; i < 2; ++i) {
        const std::uint32_t node = node_at(i);
        u.write(node, 4, 0);
        u.write(node + 4, 4, 0);
    }
    u.write(node_at(0) + 12, 4, 1);
    u.write(node_at(0) + 8, 4, kHeader);
    u.write(kHeader, 4, node_at(0));
    u.write(node_at(0) + 4, 4, node_at(1));  // 0xFFFFFFFF after 1: unsigned order
    u.write(node_at(1) + 8, 4, node_at(0));
    u.write(node_at(1) + 12, 4, 0xFFFFFFFF);
    uroot = node_at(0);
    EXPECT_EQ(lan::map_find_unsigned(u, kMap, 0xFFFFFFFF), node_at(1));
    EXPECT_EQ(lan::map_find_unsigned(u, kMap, 1), node_at(0));
    EXPECT_EQ(tree_successor(u, node_at(0)), node_at(1));
    // The last node has no successor, so climbing from it ends at the header.
    EXPECT_EQ(tree_successor(u, node_at(1)), kHeader);
    EXPECT_EQ(uroot, node_at(0));
}

}  // namespace
}  // namespace tovik::net
