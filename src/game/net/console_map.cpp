/*
 * Keeps ordered maps as balanced trees in console memory, reached by 32-bit addresses. A map M has
 * its count at M+0, its root at M+4 and its leftmost node at M+12, and the address M+4 also serves
 * as the end position. A node's words are left, right, parent, key and value, at +0 to +16.
 * Searches and inserts on one map must use the same key order. The activation map is built on
 * these helpers, and the tree wrappers near the end apply the rebalancing to a root held in a
 * console word.
 */
#include "console_map.h"

#include "console_net.h"
#include "console_tree.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

namespace tovik::lan {

using console::kAllocate;
using net::kTreeIteratorNext;
using net::kTreeRotateLeft;
using net::kTreeRotateRight;

namespace {

constexpr std::uint32_t kActivationMap = 0x582700;
constexpr std::uint32_t kActivationNodeTag = 0x4AD508;
constexpr std::uint32_t kActivationRecordTag = 0x4BFB00;
constexpr std::uint32_t kUnregisterNodeTag = 0x4BFB98;

// Finds the first node with the key. An equal key sends the descent left, so among duplicates the
// earliest in order wins, and a miss returns M+4 rather than 0.
template <class Less>
std::uint32_t find_first(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key, Less less) {
    const std::uint32_t end = map + 4;
    std::uint32_t candidate = end;
    std::uint32_t node = memory.read(map + 4, 4);
    while (node != 0) {
        if (!less(memory.read(node + 12, 4), key)) {
            candidate = node;
            node = memory.read(node + 0, 4);
        } else {
            node = memory.read(node + 4, 4);
        }
    }
    // The candidate is the smallest key not below the wanted one, so it may be larger: among 3, 5
    // and 9, a search for 4 stops at 5 and returns the end.
    if (candidate != end && less(key, memory.read(candidate + 12, 4))) return end;
    return candidate;
}

// The orders differ once the top bit is set: 0xFFFFFFFF comes before 1 here and after it in
// unsigned_less.
bool signed_less(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b);
}
bool unsigned_less(std::uint32_t a, std::uint32_t b) {
    return a < b;
}

std::uint32_t locked_allocate(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t size,
                              std::uint32_t tag, std::uint32_t line) {
    // Lives until the function returns, so it covers the host call.
    const NetInterruptLock lock(memory, host);
    return host_call(host, memory, kAllocate, 0, size, tag, line);
}

// Links a fresh node {key, value} below the place a descent found and runs
// the runtime's insert fix-up on the tree rooted at the word M+4.
template <class Less>
std::uint32_t insert_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                          std::uint32_t key, std::uint32_t value, std::uint32_t tag, Less less) {
    // An empty map leaves the parent at M+4 with direction 0, so the link written below lands in
    // the root word itself.
    std::uint32_t parent = map + 4;
    int direction = 0;
    bool leftmost = true;
    for (std::uint32_t node = memory.read(map + 4, 4); node != 0;) {
        parent = node;
        // Equal keys go right, so a duplicate is placed after those already there and find_first
        // still returns the older one.
        direction = less(key, memory.read(node + 12, 4)) ? 0 : 1;
        // One step to the right means some node comes before the new one.
        if (direction == 1) leftmost = false;
        node = memory.read(node + 4 * direction, 4);
    }
    const std::uint32_t node = locked_allocate(memory, host, 20, tag, 92);
    memory.write(node + 12, 4, key);
    memory.write(node + 16, 4, value);
    memory.write(node + 4, 4, 0);
    memory.write(node + 0, 4, 0);
    memory.write(node + 8, 4, parent);
    memory.write(parent + 4 * direction, 4, node);
    memory.write(map, 4, memory.read(map, 4) + 1);
    // Read after the link is written, since that write may have set the root. The fix-up works on
    // this local copy, which is then stored back.
    std::uint32_t root = memory.read(map + 4, 4);
    NativeRoot ref{root};
    tovik::tree_insert_rebalance(memory, node, ref);
    memory.write(map + 4, 4, root);
    // Rotations keep the key order, so the answer from the descent still holds after the fix-up.
    if (leftmost) memory.write(map + 12, 4, node);
    return node;
}

// The root in console words; rotations and, for erasure, the successor are
// console routines reached through the host.
class HostedRoot final : public TreeRoot {
public:
    // The root is read once from root_in, while changes go to root_out, which may be another word.
    // iterator_word is scratch space for successor and is not touched otherwise.
    HostedRoot(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t root_in,
               std::uint32_t root_out, std::uint32_t iterator_word)
        : memory_(memory),
          host_(host),
          out_(root_out),
          iterator_(iterator_word),
          root_(memory.read(root_in, 4)) {}
    std::uint32_t get() override { return root_; }
    void set(std::uint32_t root) override {
        root_ = root;
        memory_.write(out_, 4, root);
    }
    void rotate(LevelLoadMemory& memory, std::uint32_t x, int d) override {
        // Read before the rotation, which changes x's children. The host updates the console word,
        // so the cached root has to follow here when x was the root.
        const std::uint32_t lifted = tree_child(memory, x, d);
        host_call(host_, memory, d != 0 ? kTreeRotateLeft : kTreeRotateRight, x, out_);
        if (x == root_) root_ = lifted;
    }
    std::uint32_t successor(LevelLoadMemory& memory, std::uint32_t z) override {
        // The host routine advances the iterator in place, so the node goes through a console word
        // and is read back from it.
        memory.write(iterator_, 4, z);
        host_call(host_, memory, kTreeIteratorNext, iterator_);
        return memory.read(iterator_, 4);
    }

private:
    LevelLoadMemory& memory_;
    LevelLoadHost& host_;
    std::uint32_t out_;
    std::uint32_t iterator_;
    std::uint32_t root_;
};

}  // namespace

std::uint32_t map_find(LevelLoadMemory& memory, std::uint32_t map, std::int32_t key) {
    return find_first(memory, map, static_cast<std::uint32_t>(key), signed_less);
}

std::uint32_t map_find_unsigned(LevelLoadMemory& memory, std::uint32_t map, std::uint32_t key) {
    return find_first(memory, map, key, unsigned_less);
}

// Accepts duplicate keys and sorts them as unsigned. The signed map_find agrees with that order
// only while no key has its top bit set.
std::uint32_t map_insert_equal(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                               std::uint32_t key, std::uint32_t value, std::uint32_t tag) {
    return insert_node(memory, host, map, key, value, tag, unsigned_less);
}

void map_erase_node(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map,
                    std::uint32_t node, std::uint32_t tag) {
    // Must come before the unlinking, because the successor is found through the node's own links.
    if (node == memory.read(map + 12, 4)) memory.write(map + 12, 4, tree_successor(memory, node));
    std::uint32_t root = memory.read(map + 4, 4);
    NativeRoot ref{root};
    tovik::tree_erase_rebalance(memory, node, ref);
    memory.write(map + 4, 4, root);
    // Freed only after the tree no longer links to it. The value word is not followed, so whatever
    // it points to is the caller's to free.
    if (node != 0) locked_free(memory, host, node, tag, 100);
    memory.write(map, 4, memory.read(map, 4) - 1);
}

void map_clear(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t map, std::uint32_t tag) {
    const std::uint32_t root = memory.read(map + 4, 4);
    if (root == 0) return;
    free_tree_nodes(memory, host, root, tag);
    memory.write(map + 0, 4, 0);
    memory.write(map + 4, 4, 0);
    // An empty map has its leftmost word at the end position, so a walk from first to end visits
    // nothing.
    memory.write(map + 12, 4, map + 4);
}

// Files a block under the key at block+12. The node's value is the address of an 8-byte record
// {block, key}. A key already present returns 0 before anything is allocated.
std::uint32_t register_global_map_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                        std::uint32_t block) {
    const std::uint32_t key = memory.read(block + 12, 4);
    if (map_find(memory, kActivationMap, static_cast<std::int32_t>(key)) != kActivationMap + 4)
        return 0;
    const std::uint32_t record = locked_allocate(memory, host, 8, kActivationRecordTag, 442);
    memory.write(record + 0, 4, block);
    memory.write(record + 4, 4, key);
    // Uses the signed order because map_find searches this map with it.
    insert_node(memory, host, kActivationMap, key, record, kActivationNodeTag, signed_less);
    return 1;
}

std::uint32_t unregister_map_entry(LevelLoadMemory& memory, LevelLoadHost& host,
                                   std::uint32_t block) {
    const std::uint32_t node =
        map_find(memory, kActivationMap, static_cast<std::int32_t>(memory.read(block + 12, 4)));
    if (node == kActivationMap + 4) return 0;
    // The record goes first, since its address is stored in the node that the next call frees.
    locked_free(memory, host, memory.read(node + 16, 4), kActivationRecordTag, 423);
    map_erase_node(memory, host, kActivationMap, node, kUnregisterNodeTag);
    return 1;
}

void tree_iterator_next(LevelLoadMemory& memory, std::uint32_t slot) {
    memory.write(slot, 4, tree_successor(memory, memory.read(slot, 4)));
}

// The root is read from and written to the same slot; 0 stands in for the iterator word, which the
// insert has no use for.
void tree_insert_rebalance(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                           std::uint32_t root_slot) {
    HostedRoot ref(memory, host, root_slot, root_slot, 0);
    tovik::tree_insert_rebalance(memory, node, ref);
}

// Lets the old root be read from one word and the new one stored in another.
void tree_erase_rebalance(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t node,
                          std::uint32_t root_in, std::uint32_t root_out,
                          std::uint32_t iterator_word) {
    HostedRoot ref(memory, host, root_in, root_out, iterator_word);
    tovik::tree_erase_rebalance(memory, node, ref);
}

void tree_rotate_left(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t root_slot) {
    rb_rotate_console_root(memory, node, root_slot, root_slot, 1);
}

void tree_rotate_right(LevelLoadMemory& memory, std::uint32_t node, std::uint32_t root_slot) {
    rb_rotate_console_root(memory, node, root_slot, root_slot, 0);
}

std::uint32_t store_word(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t value) {
    memory.write(address, 4, value);
    return address;
}

// Returns the address of the last match, or 0 if there is none. For "a/b/c" at 0x100, a slash
// gives 0x103. A zero byte matches the terminator, because the comparison comes before the end
// test.
std::uint32_t find_last_byte(LevelLoadMemory& memory, std::uint32_t text, std::uint32_t byte) {
    const std::uint32_t wanted = byte & 0xFF;
    std::uint32_t found = 0;
    for (std::uint32_t at = text;; ++at) {
        const std::uint32_t b = memory.read(at, 1);
        if (b == wanted) found = at;
        if (b == 0) return found;
    }
}

// The counter goes up even when the destination is 0 and nothing is copied.
void copy_word_and_count(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t source,
                         std::uint32_t counter) {
    if (destination != 0) memory.write(destination, 4, memory.read(source, 4));
    memory.write(counter, 4, memory.read(counter, 4) + 1);
}

void copy_word_range(LevelLoadMemory& memory, std::uint32_t destination, std::uint32_t begin,
                     std::uint32_t end) {
    // The end is tested for equality, so the range must be a whole number of words. Copying
    // upwards suits an overlapping destination only when it lies below the source.
    for (std::uint32_t at = begin; at != end; at += 4, destination += 4)
        memory.write(destination, 4, memory.read(at, 4));
}

void write_byte(LevelLoadMemory& memory, std::uint32_t address, std::uint32_t value) {
    memory.write(address, 1, value & 0xFF);
}

}  // namespace tovik::lan
