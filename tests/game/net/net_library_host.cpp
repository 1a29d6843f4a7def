/*
 * Sets up a host for container tests: an allocator that hands out rising addresses and tracks live
 * blocks, and handlers that unpack the argument words and run the translated routine for a console
 * address. Where a routine takes a host, the handler passes this object, so nested calls come back
 * to the same handlers and the same heap.
 */
#include "net_library_host.h"

#include "console_map.h"
#include "console_vector.h"
#include "message_list.h"

#include <stdexcept>
#include <string>

namespace tovik::lan::test {

using Words = std::vector<std::uint32_t>;

LibraryHost::LibraryHost() {
    quiet = {0x13CF60, 0x13CFF0, 0x13A2A0};
    handlers[0x36B180] = [this](LevelLoadMemory&, const Words& a) {
        // Sizes round up to 16, so a request for 20 moves next_block by 32. A request for 0 rounds
        // to 0 and takes 16 instead; otherwise the next block would get the same address and
        // overwrite this entry in live. The map keeps the size asked for, not the rounded one.
        const std::uint32_t size = (a.at(1) + 15) & ~15u;
        const std::uint32_t block = next_block;
        next_block += size == 0 ? 16 : size;
        live[block] = a.at(1);
        return block;
    };
    // Both free handlers hold a copy of this lambda, but it captures this, so they share one
    // counter and one map of live blocks.
    const auto release = [this](std::uint32_t block) {
        ++frees;
        // A null block is counted in frees but not looked up in live, where it would be unknown
        // and throw.
        if (block == 0) return 0u;
        // The entry is removed on the first free, so a second free of the same block throws just
        // like a foreign address.
        if (live.erase(block) == 0)
            throw std::runtime_error("a free of a block not handed out: " + std::to_string(block));
        return 0u;
    };
    // The two free routines differ in where the block stands: second argument here, first in
    // 0x100740.
    handlers[0x36B130] = [release](LevelLoadMemory&, const Words& a) { return release(a.at(1)); };
    handlers[0x100740] = [release](LevelLoadMemory&, const Words& a) { return release(a.at(0)); };
    handlers[0x13CF60] = [](LevelLoadMemory& m, const Words& a) {
        tree_rotate_left(m, a.at(0), a.at(1));
        return 0u;
    };
    handlers[0x13CFF0] = [](LevelLoadMemory& m, const Words& a) {
        tree_rotate_right(m, a.at(0), a.at(1));
        return 0u;
    };
    handlers[0x13A2A0] = [](LevelLoadMemory& m, const Words& a) {
        tree_iterator_next(m, a.at(0));
        return 0u;
    };
    handlers[0x13CD40] = [this](LevelLoadMemory& m, const Words& a) {
        tree_insert_rebalance(m, *this, a.at(0), a.at(1));
        return 0u;
    };
    handlers[0x13C800] = [this](LevelLoadMemory& m, const Words& a) {
        tree_erase_rebalance(m, *this, a.at(0), a.at(1), a.at(1), kFrame - 4);
        return 0u;
    };
    handlers[0x139200] = [this](LevelLoadMemory& m, const Words& a) {
        word_vector_insert(m, *this, a.at(0), a.at(1), a.at(2), a.at(3));
        return 0u;
    };
    handlers[0x1BD860] = [](LevelLoadMemory& m, const Words& a) {
        return word_vector_erase(m, a.at(0), a.at(1), a.at(2));
    };
    handlers[0x134EE0] = [this](LevelLoadMemory& m, const Words& a) {
        return word_vector_destroy(m, *this, a.at(0), a.at(1));
    };
    for (const std::uint32_t swap : {0x174FF0u, 0x15D130u})
        handlers[swap] = [](LevelLoadMemory& m, const Words& a) {
            vector_swap(m, a.at(0), a.at(1));
            return 0u;
        };
    handlers[0x15CC70] = [this](LevelLoadMemory& m, const Words& a) {
        pair_vector_insert(m, *this, a.at(0), a.at(1), a.at(2), a.at(3), kFrame);
        return 0u;
    };
    handlers[0x15CB10] = [](LevelLoadMemory& m, const Words& a) {
        return pair_vector_erase(m, a.at(0), a.at(1), a.at(2));
    };
    handlers[0x40CFF0] = [this](LevelLoadMemory& m, const Words& a) {
        return key_map_insert_node(m, *this, a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), kFrame);
    };
    handlers[0x40CD10] = [this](LevelLoadMemory& m, const Words& a) {
        key_map_erase_subtree(m, *this, a.at(0), a.at(1));
        return 0u;
    };
    handlers[0x3C9EA0] = [this](LevelLoadMemory& m, const Words& a) {
        list_erase_range(m, *this, a.at(0), a.at(1), a.at(2), a.at(3));
        return 0u;
    };
    handlers[0x3CA0E0] = [this](LevelLoadMemory& m, const Words& a) {
        list_insert(m, *this, a.at(0), a.at(1), a.at(2), a.at(3), kFrame);
        return 0u;
    };
    handlers[0x3CB010] = [this](LevelLoadMemory& m, const Words& a) {
        // The owner's list erase runs 0x138C60, which the test serves as the
        // plain range erase.
        const std::uint32_t list = a.at(0);
        // The range erase takes both ends by address, so the address list + 4 and the node read
        // from list + 8 are first stored in the frame. The slot at kFrame - 4 is left for the
        // routine's own result.
        m.write(kFrame - 12, 4, list + 4);
        m.write(kFrame - 8, 4, m.read(list + 8, 4));
        list_erase_range(m, *this, kFrame - 4, list, kFrame - 8, kFrame - 12);
        return list;
    };
}

}  // namespace tovik::lan::test
