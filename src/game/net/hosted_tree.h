#pragma once
// The console map tree's fix-ups in the form the network library runs them:
// the root in console words, rotations and the iterator step through the
// console routines the host serves (see console_tree.h for the node layout
// and the native form).

#include <cstdint>

namespace tovik {
class LevelLoadHost;
class LevelLoadMemory;
}  // namespace tovik

namespace tovik::net {

// Insert fix-up whose root is the console word at `root_word`; rotations call
// console 0x13CF60 (direction 1) and 0x13CFF0 (direction 0) with
// (node, root word address).
void rb_insert_rebalance_hosted(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t x,
                                std::uint32_t root_word);
// As rb_erase_rebalance with the root read from `root_in` and written to
// `root_out`; the successor comes from console 0x13A2A0 called with the
// address of the caller's iterator word (which holds z, then the successor),
// rotations as in rb_insert_rebalance_hosted.
void rb_erase_rebalance_hosted(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t z,
                               std::uint32_t root_in, std::uint32_t root_out,
                               std::uint32_t iterator_word);

}  // namespace tovik::net
