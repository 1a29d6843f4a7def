/*
 * Runs the shared tree fix-ups against a root kept in console memory. Each entry point builds a
 * short-lived HostedRoot and passes it to the rebalance routine; rotations and the successor step
 * become host calls on console addresses. The root is read once, at construction, and cached from
 * then on, so cache and console word must change together.
 */
#include "hosted_tree.h"

#include "console_tree.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"

namespace tovik::net {

namespace {

// Root in console words; rotations (and, for erasure, the successor) are
// console routines reached through the host.
class HostedRoot final : public TreeRoot {
public:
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
        // Read before the call, because the rotation relinks x. The console routine receives the
        // output word's address, so only the cache is updated here: lifting 0x200 over root 0x100
        // makes root_ 0x200.
        const std::uint32_t lifted = tree_child(memory, x, d);
        host_call(host_, memory, d != 0 ? kTreeRotateLeft : kTreeRotateRight, x, out_);
        if (x == root_) root_ = lifted;
    }
    std::uint32_t successor(LevelLoadMemory& memory, std::uint32_t z) override {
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

void rb_insert_rebalance_hosted(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t x,
                                std::uint32_t root_word) {
    // The iterator word is 0 here, so this root must not be asked for a successor.
    HostedRoot ref(memory, host, root_word, root_word, 0);
    tree_insert_rebalance(memory, x, ref);
}

void rb_erase_rebalance_hosted(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t z,
                               std::uint32_t root_in, std::uint32_t root_out,
                               std::uint32_t iterator_word) {
    HostedRoot ref(memory, host, root_in, root_out, iterator_word);
    tree_erase_rebalance(memory, z, ref);
}

}  // namespace tovik::net
