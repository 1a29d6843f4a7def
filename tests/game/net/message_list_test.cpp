/*
 * Checks linked lists, and the owners and trees built on them, that live in simulated memory. A
 * list is 12 bytes: the count at 0, then an end node whose back link is at 4 and forward link at
 * 8. Other nodes have the same two links at 0 and 4 and their payload from 8. LibraryHost records
 * the calls made in h.calls and tracks handed-out blocks in h.live, so the tests can compare the
 * order of destructors and frees and notice a leaked block.
 */
#include "message_list.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "net_library_host.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <random>
#include <vector>

namespace message_list_test {

using tovik::LevelLoadMemory;
using tovik::lan::test::LibraryHost;
using tovik::test::error_of;
using tovik::test::rc;
using tovik::test::rc_sp;
using tovik::test::RecordedCall;
namespace lan = tovik::lan;

constexpr std::uint32_t kList = 0x10000;
// Iterators are passed by address: a slot is a word holding a node's address, and must be written
// before the call that reads it. Erase and insert store their resulting iterator in kResult the
// same way.
constexpr std::uint32_t kSlot = 0x11000;
constexpr std::uint32_t kSlot2 = 0x11004;
constexpr std::uint32_t kResult = 0x11008;
constexpr std::uint32_t kEntry = 0x11010;
constexpr std::uint32_t kFrame = LibraryHost::kFrame;

// The first payload word of every node, first to last, checking the back
// links and the count.
std::vector<std::uint32_t> walk(LevelLoadMemory& m, std::uint32_t list) {
    std::vector<std::uint32_t> out;
    std::uint32_t previous = list + 4;
    for (std::uint32_t n = m.read(list + 8, 4); n != list + 4; n = m.read(n + 4, 4)) {
        EXPECT_EQ(m.read(n, 4), previous);
        out.push_back(m.read(n + 8, 4));
        previous = n;
        // Stops a damaged chain that never returns to the end node. The longest list here stays
        // below 2000 nodes, so intact lists don't reach the limit.
        if (out.size() > 10000) break;
    }
    // The end node's back link must name the last node, or the end node itself when the list is
    // empty.
    EXPECT_EQ(m.read(list + 4, 4), previous);
    EXPECT_EQ(m.read(list, 4), out.size());
    return out;
}

// The node at index i (end() for i == size).
std::uint32_t node_at(LevelLoadMemory& m, std::uint32_t list, std::size_t i) {
    // The last node's forward link names the end node at list + 4, which is why i == size gives
    // end(). A larger i would wrap round to the first node.
    std::uint32_t n = m.read(list + 8, 4);
    while (i-- > 0) n = m.read(n + 4, 4);
    return n;
}

TEST(MessageList, InsertAtBothEndsAndAdvance) {
    LevelLoadMemory m;
    LibraryHost h;
    EXPECT_EQ(lan::init_list_head(m, kList), kList);
    EXPECT_EQ(walk(m, kList), std::vector<std::uint32_t>{});
    EXPECT_EQ(m.read(kList + 8, 4), kList + 4);
    for (std::uint32_t v : {1u, 2u}) {
        m.write(kEntry, 4, v);
        m.write(kSlot, 4, kList + 4);  // end(): appends
        lan::list_insert(m, h, kResult, kList, kSlot, kEntry, 0x00E00000);
    }
    m.write(kEntry, 4, 0);
    m.write(kSlot, 4, m.read(kList + 8, 4));  // begin(): prepends
    lan::list_insert(m, h, kResult, kList, kSlot, kEntry, 0x00E00000);
    EXPECT_EQ(walk(m, kList), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(m.read(kResult, 4), m.read(kList + 8, 4));
    // The first insert asks for 20 bytes: 8 for the two links and 12 for a payload of three words.
    // The frame argument matters too, as the call is expected 144 bytes below it.
    EXPECT_EQ(h.calls.front(), rc_sp(0x36B180, 0x00E00000 - 144, {0, 20, 0x4BD188, 92}));

    struct Case {
        std::uint32_t start;
        std::int32_t n;
        std::uint32_t lands;
    };
    // The list has three nodes, so {0, 3, 3} steps from the first onto the end node. A step of -2
    // is passed as 0xFFFFFFFE and must still walk backwards.
    const Case cases[] = {{0, 0, 0}, {0, 2, 2}, {2, -2, 0}, {0, 3, 3}};
    for (const Case& c : cases) {
        m.write(kSlot, 4, node_at(m, kList, c.start));
        lan::list_iterator_advance(m, kSlot, static_cast<std::uint32_t>(c.n));
        EXPECT_EQ(m.read(kSlot, 4), node_at(m, kList, c.lands)) << c.n;
    }
    // The slot still names the end node after the last case. The payload address is plain
    // arithmetic, node + 8, so this works although the end node has no payload.
    EXPECT_EQ(lan::list_iterator_payload(m, kSlot), m.read(kSlot, 4) + 8);
}

TEST(MessageList, EraseAnEmptyRangeFreesNothing) {
    LevelLoadMemory m;
    LibraryHost h;
    lan::init_list_head(m, kList);
    m.write(kSlot, 4, kList + 4);
    m.write(kSlot2, 4, kList + 4);
    lan::list_erase_range(m, h, kResult, kList, kSlot, kSlot2);
    EXPECT_TRUE(h.calls.empty());
    // An erase returns the iterator after the removed range, which here is the end node itself.
    EXPECT_EQ(m.read(kResult, 4), kList + 4);
    EXPECT_EQ(m.read(kList, 4), 0u);
}

TEST(MessageList, RandomOperationsMatchAStdList) {
    LevelLoadMemory m;
    LibraryHost h;
    lan::init_list_head(m, kList);
    std::list<std::uint32_t> model;
    // The fixed seed makes a failing step repeatable.
    std::mt19937 rng(34180);
    for (std::uint32_t step = 0; step < 2000; ++step) {
        const std::size_t size = model.size();
        const std::uint32_t op = rng() % 4;
        const std::size_t at = rng() % (size + 1);
        // Half of the draws insert, and an empty list forces an insert because there is nothing to
        // erase.
        if (op < 2 || size == 0) {
            m.write(kEntry, 4, step);
            m.write(kSlot, 4, node_at(m, kList, at));
            lan::list_insert(m, h, kResult, kList, kSlot, kEntry, kFrame);
            model.insert(std::next(model.begin(), static_cast<long>(at)), step);
        } else if (op == 2) {
            // at may equal size, which is end() and can't be erased, so it is folded back: with
            // size 5, at 5 becomes index 0.
            const std::size_t i = at % size;
            m.write(kSlot, 4, node_at(m, kList, i));
            lan::list_erase(m, h, kResult, kList, kSlot);
            model.erase(std::next(model.begin(), static_cast<long>(i)));
            // After the erase, index i belongs to the node that followed the removed one, or to
            // end() if the last was removed.
            EXPECT_EQ(m.read(kResult, 4), node_at(m, kList, i));
        } else {
            const std::size_t first = rng() % (size + 1);
            // Keeps first <= last <= size: with size 5 and first 2 the draw is 0 to 3, giving last
            // 2 to 5. Empty ranges and ranges up to end() both occur.
            const std::size_t last = first + rng() % (size - first + 1);
            m.write(kSlot, 4, node_at(m, kList, first));
            m.write(kSlot2, 4, node_at(m, kList, last));
            lan::list_erase_range(m, h, kResult, kList, kSlot, kSlot2);
            model.erase(std::next(model.begin(), static_cast<long>(first)),
                        std::next(model.begin(), static_cast<long>(last)));
            EXPECT_EQ(m.read(kResult, 4), node_at(m, kList, first));
        }
        ASSERT_EQ(walk(m, kList), std::vector<std::uint32_t>(model.begin(), model.end()))
            << "step " << step;
        // One block is live per node, so an erase that unlinks a node without freeing it fails at
        // that step.
        ASSERT_EQ(h.live.size(), model.size());
    }
}

TEST(MessageList, AnOwnerOfTwoMessagesDestroysAndFreesThemInListOrder) {
    LevelLoadMemory m;
    LibraryHost h;
    constexpr std::uint32_t kOwner = 0x20000;
    m.write(0x30000, 4, 0x1234);
    EXPECT_EQ(lan::queued_owner_init(m, kOwner, 0x30000), kOwner);
    EXPECT_EQ(m.read(kOwner, 4), 0x4DFDA0u);
    EXPECT_EQ(m.read(kOwner + 4, 4), 0xBEBAAFDEu);
    EXPECT_EQ(m.read(kOwner + 12, 4), 0x1234u);
    EXPECT_EQ(m.read(kOwner + 16, 4), 0xFFFFFFFFu);
    EXPECT_EQ(walk(m, kOwner + 32), std::vector<std::uint32_t>{});
    // Two messages whose class tables name destructors 0x500000 and 0x500100.
    const std::uint32_t messages[] = {0x00900000, 0x00900040};
    for (std::uint32_t i = 0; i < 2; ++i) {
        // The messages are entered as live blocks by hand, since no allocation call made them and
        // the owner is going to free them.
        h.live[messages[i]] = 36;
        m.write(messages[i], 4, 0x40000 + 0x100 * i);
        // A message's first word points to its class table, whose word at 8 is the destructor
        // address.
        m.write(0x40000 + 0x100 * i + 8, 4, 0x500000 + 0x100 * i);
        m.write(kEntry, 4, messages[i]);
        m.write(kSlot, 4, kOwner + 36);
        lan::list_insert(m, h, kResult, kOwner + 32, kSlot, kEntry, kFrame);
    }
    h.calls.clear();
    // The call at 0x3CB330 answers with the object it was given, which is what lets the destroy
    // below return kOwner.
    h.handlers[0x3CB330] = [](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
        return a.at(0);
    };
    EXPECT_EQ(lan::queued_owner_destroy(m, h, kOwner, 0, kFrame), kOwner);
    std::vector<RecordedCall> expected{
        rc(0x500000, {messages[0], 0xFFFFFFFF}), rc(0x36B130, {0, messages[0], 0x4BD1A8, 158}),
        rc(0x500100, {messages[1], 0xFFFFFFFF}), rc(0x36B130, {0, messages[1], 0x4BD1A8, 158}),
        rc_sp(0x3CB010, kFrame - 112, {kOwner + 32, 0})};
    // The first five calls and the last are compared exactly. The frees of the list nodes fall
    // between them and are covered by the check that no block stays live.
    const std::vector<RecordedCall> first(h.calls.begin(), h.calls.begin() + 5);
    EXPECT_EQ(first, expected) << tovik::test::describe(h.calls);
    EXPECT_EQ(h.calls.back(), rc_sp(0x3CB330, kFrame - 112, {kOwner, 0}));
    EXPECT_TRUE(h.live.empty());  // the list nodes went last
    EXPECT_EQ(lan::queued_owner_destroy(m, h, 0, 1, kFrame), 0u);
}

TEST(MessageList, DestructorFlagsDecideOperatorDelete) {
    struct Case {
        std::uint32_t flags;
        bool deletes;
    };
    // The results fit a test of the low 16 bits as a signed number above zero: 0x10000 has a low
    // half of 0 and 0xFFFFFFFF one of -1, so neither deletes, while 1 and 3 do.
    for (const Case& c : {Case{0, false}, Case{0xFFFFFFFF, false}, Case{1, true}, Case{3, true},
                          Case{0x10000, false}}) {
        LevelLoadMemory m;
        LibraryHost h;
        h.live[kList] = 12;
        EXPECT_EQ(lan::raw_queue_owner_destroy(m, h, kList, c.flags, kFrame), kList);
        std::vector<RecordedCall> expected{rc_sp(0x3CA3F0, kFrame - 48, {kList, 0})};
        if (c.deletes) expected.push_back(rc(0x100740, {kList}));
        EXPECT_EQ(h.calls, expected) << c.flags;
    }
    LevelLoadMemory m;
    LibraryHost h;
    // A null object gives 0 and no calls, even with a flag that would otherwise delete.
    EXPECT_EQ(lan::raw_queue_list_destroy(m, h, 0, 1, kFrame), 0u);
    EXPECT_TRUE(h.calls.empty());
}

TEST(MessageList, ReleasingMessages) {
    LevelLoadMemory m;
    LibraryHost h;
    const std::uint32_t message = 0x00900000;
    h.live[message] = 36;
    m.write(message, 4, 0x40000);
    m.write(message + 8, 4, 0xBEBAAFDE);
    m.write(0x40008, 4, 0x500000);
    lan::release_message(m, h, message, 77);
    EXPECT_EQ(m.read(message + 8, 4), 0u);
    EXPECT_EQ(h.calls, (std::vector<RecordedCall>{rc(0x500000, {message, 0xFFFFFFFF}),
                                                  rc(0x36B130, {0, message, 0x4BD118, 77})}));
    EXPECT_EQ(m.read(0x533888, 4), 0u);  // the lock depth is back

    // A failing free still releases the lock.
    h.calls.clear();
    // The block was freed above, so this second free throws, naming 0x00900000 in decimal. The
    // lock depth must return to 0 on that path as well.
    EXPECT_EQ(error_of([&] { lan::release_message(m, h, message, 77); }),
              "a free of a block not handed out: 9437184");
    EXPECT_EQ(m.read(0x533888, 4), 0u);

    h.calls.clear();
    EXPECT_EQ(error_of([&] { lan::release_message_nonnull(m, h, 0, 5, 0x2C72A0); }),
              "002c72a0: the release of a null message (the original calls its destructor "
              "through null)");
    EXPECT_TRUE(h.calls.empty());
    h.live[message] = 36;
    // The earlier release cleared this word. It is set again to show that the nonnull variant
    // leaves it alone, unlike release_message.
    m.write(message + 8, 4, 0xBEBAAFDE);
    lan::release_message_nonnull(m, h, message, 5, 0x2C72A0);
    EXPECT_EQ(m.read(message + 8, 4), 0xBEBAAFDEu);
    EXPECT_EQ(h.calls.back(), rc(0x36B130, {0, message, 0x4BFB00, 5}));
    EXPECT_EQ(lan::format_hex8(0x2C72A0), "002c72a0");
}

TEST(MessageList, QueuedTreesAndRawQueue) {
    LevelLoadMemory m;
    LibraryHost h;
    constexpr std::uint32_t kTree = 0x20000;
    m.write(0x30000, 1, 0x5A);
    EXPECT_EQ(lan::queued_tree_init(m, kTree, 0x30000), kTree);
    EXPECT_EQ(m.read(kTree + 8, 1), 0x5Au);
    EXPECT_EQ(m.read(kTree + 12, 4), kTree + 4);
    // Root node A with a left child B; each has an embedded list of one node.
    const std::uint32_t a = 0x00900000, b = 0x00900040;
    for (const std::uint32_t n : {a, b}) {
        h.live[n] = 28;
        // A tree node is 28 bytes: its list head starts at 16 and takes the last 12, so the list's
        // end node is at n + 20 and its first-node link at n + 24.
        lan::init_list_head(m, n + 16);
        m.write(kSlot, 4, n + 20);
        m.write(kEntry, 4, n);
        lan::list_insert(m, h, kResult, n + 16, kSlot, kEntry, kFrame);
    }
    m.write(a + 0, 4, b);
    // The list node addresses are read now because the destroy frees the blocks that lead to them.
    const std::uint32_t a_node = m.read(a + 24, 4), b_node = m.read(b + 24, 4);
    h.calls.clear();
    // The child goes before its parent, and a node's list entries before the node itself: b's
    // entry, b, a's entry, a.
    lan::queued_subtree_destroy(m, h, kTree, a);
    EXPECT_EQ(h.calls,
              (std::vector<RecordedCall>{
                  rc(0x36B130, {0, b_node, 0x4BD198, 100}), rc(0x36B130, {0, b, 0x4BD178, 100}),
                  rc(0x36B130, {0, a_node, 0x4BD198, 100}), rc(0x36B130, {0, a, 0x4BD178, 100})}));
    EXPECT_TRUE(h.live.empty());

    // The raw queue is a list at a fixed address and must have its head set up before a message is
    // queued.
    lan::init_list_head(m, 0x5435C0);
    lan::queue_raw_message(m, h, kResult, kSlot, kEntry, 2, 0x777, 0x888);
    // The call fills the slot with end(), 0x5435C0 + 4, so the message is appended. Its three
    // values become the payload words at 8, 12 and 16 of the new node.
    EXPECT_EQ(m.read(kSlot, 4), 0x5435C4u);
    const std::uint32_t node = m.read(0x5435C8, 4);
    EXPECT_EQ(m.read(0x5435C0, 4), 1u);
    EXPECT_EQ(m.read(node + 8, 4), 2u);
    EXPECT_EQ(m.read(node + 12, 4), 0x777u);
    EXPECT_EQ(m.read(node + 16, 4), 0x888u);
}

}  // namespace message_list_test
