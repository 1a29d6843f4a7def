/*
 * Runs message, list and map routines of the console network code on an emulated memory and checks
 * the words they leave there and the calls they make. A StubHost stands in for the console
 * routines: it records the calls with their arguments, and a handler placed at an address decides
 * what that call returns. A test writes its input words, runs the routine, then compares memory
 * and host.calls. Recorded calls pile up until cleared, so a reused host also holds those of
 * earlier steps.
 */
#include "console_net_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "console_net.h"
#include "console_tree.h"
#include "stub_host.h"

namespace tovik::net {
namespace {

using test::describe;
using test::rc;
using test::rc_sp;
using test::RecordedCall;
using test::StubHost;

// A list at kList (count, sentinel at +4) whose elements point at payloads.
constexpr std::uint32_t kList = 0x8000;

// Builds a circular doubly linked list in emulated memory. The sentinel and the elements share a
// layout, previous link at +0 and next link at +4, and an element adds its payload address at +8.
// Call build once per fixture, since it appends to elements and writes the same addresses again.
struct ListFixture {
    LevelLoadMemory m;
    StubHost host;
    std::vector<std::uint32_t> elements;
    // payload i at 0xA000 + 0x40 i: word +0 id, byte +4, byte +5 slot, word +16 key.
    void build(const std::vector<std::uint32_t>& keys) {
        const std::uint32_t sentinel = kList + 4;
        std::uint32_t previous = sentinel;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint32_t f = 0x9000 + 0x10 * static_cast<std::uint32_t>(i);
            const std::uint32_t g = 0xA000 + 0x40 * static_cast<std::uint32_t>(i);
            m.write(f + 0, 4, previous);
            m.write(previous + 4, 4, f);
            m.write(f + 8, 4, g);
            m.write(g + 0, 4, 0x100 + static_cast<std::uint32_t>(i));
            m.write(g + 4, 1, 0x30 + static_cast<std::uint32_t>(i));
            m.write(g + 5, 1, 2);
            m.write(g + 16, 4, keys[i]);
            previous = f;
            elements.push_back(f);
        }
        // Closes the ring. With no keys, previous is still the sentinel, which then points at
        // itself both ways.
        m.write(previous + 4, 4, sentinel);
        m.write(sentinel + 0, 4, previous);
        m.write(kList, 4, static_cast<std::uint32_t>(keys.size()));
    }
    // Follows the next links from the sentinel until they return to it, so it shows forward order
    // only; the previous links and the count aren't looked at.
    std::vector<std::uint32_t> walk() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t f = m.read(kList + 8, 4); f != kList + 4; f = m.read(f + 4, 4))
            out.push_back(f);
        return out;
    }
};

TEST(PurgePendingEntries, NoMatchLeavesListAlone) {
    ListFixture f;
    f.build({1, 2, 3});
    purge_pending_entries(f.m, f.host, kList, 0xC000, 9, 0x55);
    EXPECT_TRUE(f.host.calls.empty());
    EXPECT_EQ(f.m.read(kList, 4), 3u);
    EXPECT_EQ(f.walk(), f.elements);
}

TEST(PurgePendingEntries, MatchingElementsAreRecordedFreedAndUnlinked) {
    ListFixture f;
    f.build({7, 1, 7});
    const std::uint32_t table = 0xC000;
    // Entry 3 matches payload 0 (id 0x100) and is still unmarked (255);
    // nothing in the table matches payload 2.
    f.m.write(table + 16 * 3, 4, 0x100);
    f.m.write(table + 16 * 3 + 4, 1, 255);
    f.m.write(table + 16 * 3 + 8, 1, 0xEE);
    purge_pending_entries(f.m, f.host, kList, table, 7, 0x55);
    EXPECT_EQ(f.m.read(table + 16 * 3 + 5, 1), 0x30u);  // m = the payload's byte +4
    EXPECT_EQ(f.m.read(table + 16 * 3 + 4, 1), 255u);
    EXPECT_EQ(f.m.read(table + 16 * 3 + 8, 1), 0u);  // e+6+slot cleared
    EXPECT_EQ(f.m.read(kList, 4), 1u);
    EXPECT_EQ(f.walk(), (std::vector<std::uint32_t>{f.elements[1]}));
    // For each match the payload is released before the element that points at it. Payload 2 has
    // id 0x102, which the table lacks, yet it is released and unlinked the same way.
    const std::vector<RecordedCall> expected{
        rc(0x36B130, {0, 0xA000, 0x4BFCA0, 0x55}), rc(0x36B130, {0, f.elements[0], 0x49AE80, 100}),
        rc(0x36B130, {0, 0xA080, 0x4BFCA0, 0x55}), rc(0x36B130, {0, f.elements[2], 0x49AE80, 100})};
    EXPECT_EQ(f.host.calls, expected) << describe(f.host.calls);
}

TEST(PurgePendingEntries, MarkedTableEntryTakesTheByteAndIsMarked) {
    ListFixture f;
    f.build({7});
    f.m.write(0xC000 + 4, 4, 0);
    f.m.write(0xC000, 4, 0x100);
    // Byte +4 decides where the payload's byte goes. Here it is 0x12, not 255, so 0x30 replaces it
    // and byte +5 becomes 255; in the test above +4 held 255, so it stayed and +5 took the byte.
    f.m.write(0xC004, 1, 0x12);
    purge_pending_entries(f.m, f.host, kList, 0xC000, 7, 1);
    EXPECT_EQ(f.m.read(0xC004, 1), 0x30u);
    EXPECT_EQ(f.m.read(0xC005, 1), 255u);
}

TEST(MessageHeader, PriorityBitsAndBufferChecks) {
    struct Case {
        std::uint32_t priority, size, buffer;
        bool written;
        std::uint32_t first_word;
    };
    // The first word is the clock value shifted left by two with the low two bits of the priority
    // below it: 0x1234 with priority 2 gives 0x48D0 | 2 = 0x48D2. 0xFFFFFFFE gives 2, so the
    // priority is masked and not clamped. A header takes eight bytes, so size 7 is refused, as is
    // buffer 0.
    const Case cases[] = {
        {2, 8, 0x5000, true, (0x1234u << 2) | 2},
        {7, 8, 0x5000, true, (0x1234u << 2) | 3},
        {0xFFFFFFFF, 64, 0x5000, true, (0x1234u << 2) | 3},
        {0xFFFFFFFE, 64, 0x5000, true, (0x1234u << 2) | 2},
        {1, 7, 0x5000, false, 0},
        {1, 64, 0, false, 0},
    };
    for (const auto& c : cases) {
        LevelLoadMemory m;
        StubHost host;
        host.handlers[0x42B1A0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0x1234u;
        };
        m.write(0x4000 + 24, 4, c.priority);
        // The result is 0xFFFFFFFF whether or not a header was written, so only memory and the
        // recorded clock call tell the cases apart.
        EXPECT_EQ(lan::write_message_header(m, host, 0x4000, 0xBEEF, c.size, c.buffer),
                  0xFFFFFFFFu);
        EXPECT_EQ(m.contains(0x5000), c.written);
        if (c.written) {
            EXPECT_EQ(m.read(0x5000, 4), c.first_word) << c.priority;
            EXPECT_EQ(m.read(0x5004, 4), 0xBEEFu);
            EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x42B1A0, {0})}));
        } else {
            EXPECT_TRUE(host.calls.empty());
        }
    }
}

TEST(WriteMessage12, BufferOfTwelveIsEnoughElevenIsNot) {
    for (auto kind : {Message12Kind::first, Message12Kind::second}) {
        LevelLoadMemory m;
        StubHost host;
        m.write(0x4000 + 36, 4, 0x1AB);
        m.write(0x4000 + 40, 1, 0x5);
        m.write(0x4000 + 44, 4, 0xCAFEF00D);
        m.write(0x55D490, 4, 0x111);
        m.write(0x582688, 4, 0x222);
        // The refused call comes first because it has to leave both outputs untouched, which
        // couldn't be seen once the next call has written them.
        EXPECT_EQ(write_message_12(m, host, kind, 0x4000, 9, 0x6000, 11, 0x5000), 0xFFFFFFFFu);
        EXPECT_FALSE(m.contains(0x5000));
        EXPECT_FALSE(m.contains(0x6000));
        EXPECT_EQ(write_message_12(m, host, kind, 0x4000, 9, 0x6000, 12, 0x5000), 12u);
        EXPECT_EQ(m.read(0x5004, 4), 9u);
        if (kind == Message12Kind::first) {
            // The low byte of the word at +36, 0xAB of 0x1AB, is joined by the byte 0x5 from +40
            // as the high byte, giving 0x05AB.
            EXPECT_EQ(m.read(0x5008, 2), 0x05ABu);
            EXPECT_EQ(m.read(0x6000, 4), 0x111u);
        } else {
            EXPECT_EQ(m.read(0x5008, 4), 0xCAFEF00Du);
            EXPECT_EQ(m.read(0x6000, 4), 0x222u);
        }
        // No type-word address: written, but reported as refused.
        EXPECT_EQ(write_message_12(m, host, kind, 0x4000, 9, 0, 12, 0x7000), 0xFFFFFFFFu);
        EXPECT_EQ(m.read(0x7004, 4), 9u);
    }
}

TEST(DestroyMessages, DeleteOnlyForPositiveLow16Flags) {
    struct Case {
        std::uint32_t flags;
        bool deletes;
    };
    // The low 16 bits of the flags are taken as a signed number that must be above zero. 0x10000
    // leaves 0, 0xFFFF is -1, and 0x7FFF is 32767, the largest value that deletes.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{0x10000, false}, Case{0xFFFF, false},
                          Case{0x7FFF, true}}) {
        LevelLoadMemory m;
        StubHost host;
        EXPECT_EQ(lan::destroy_message(m, host, 0x4000, c.flags), 0x4000u);
        EXPECT_EQ(m.read(0x4000, 4), 0x4DFD80u);
        EXPECT_EQ(host.calls.size(), c.deletes ? 1u : 0u) << c.flags;

        StubHost host2;
        EXPECT_EQ(destroy_message_0x4E0EA0(m, host2, 0x4000, c.flags), 0x4000u);
        EXPECT_EQ(m.read(0x4000, 4), 0x4E0EA0u);
        std::vector<RecordedCall> expected{rc(0x3C9D60, {0x4000, 0})};
        // The inner call at 0x3C9D60 gets flags 0, which leaves the delete to this outer step; it
        // must come last, after the object has been torn down.
        if (c.deletes) expected.push_back(rc(0x100740, {0x4000, 0}));
        EXPECT_EQ(host2.calls, expected) << c.flags;
    }
    LevelLoadMemory m;
    StubHost host;
    EXPECT_EQ(destroy_message_0x4E0EA0(m, host, 0, 1), 0u);
    EXPECT_EQ(lan::destroy_message(m, host, 0, 1), 0u);
    EXPECT_TRUE(host.calls.empty());
}

TEST(CloneMessage48, CopiesBaseAndNoticeFields) {
    LevelLoadMemory m;
    StubHost host;
    host.serve_allocations();
    // The source words hold values derived from their offsets, so a field copied to the wrong
    // place shows up. Word +32 holds 0x1020, of which only the byte 0x20 may be copied.
    for (std::uint32_t off = 0; off < 48; off += 4) m.write(0x4000 + off, 4, 0x1000 + off);
    const std::uint32_t r = clone_message_48(m, host, 0x4000);
    ASSERT_EQ(r, 0x00800000u);
    EXPECT_EQ(m.read(r, 4), 0x4E0EA0u);
    for (std::uint32_t off = 4; off <= 28; off += 4) EXPECT_EQ(m.read(r + off, 4), 0x1000 + off);
    EXPECT_EQ(m.read(r + 32, 1), 0x20u);  // only the byte
    EXPECT_FALSE(m.contains(r + 33));
    for (std::uint32_t off = 36; off <= 44; off += 4) EXPECT_EQ(m.read(r + off, 4), 0x1000 + off);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x36B180, {0, 48, 0x4BFA90, 28})}));

    StubHost failing;  // allocation returns 0
    EXPECT_EQ(clone_message_48(m, failing, 0x4000), 0u);
}

TEST(SendNotice, BuildsPostsAndDestroysBothKinds) {
    LevelLoadMemory m;
    StubHost host;
    m.write(0x3000 + 76, 4, 0x7777);
    m.write(0x3100, 1, 0x42);
    // The caller supplies the storage for the message, 0x5000 here. The routine builds it there,
    // posts it and destroys it before returning, so the words read below are what remains
    // afterwards.
    send_notice(m, host, 0x3000, 0x5000);
    EXPECT_EQ(m.read(0x5000 + 36, 4), 63u);
    EXPECT_EQ(m.read(0x5000 + 40, 1), 0u);
    EXPECT_EQ(m.read(0x5000, 4), 0x4E0840u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x3C9E30, {0x5000, 0x55D480}),
                                                     rc(0x3C9420, {0x5000, 0x7777, 1}),
                                                     rc(0x3C9D60, {0x5000, 0})}));
    host.calls.clear();
    // The class word at the time of posting is the flagged one for id 57.
    host.handlers[0x3C9420] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        EXPECT_EQ(mem.read(a[0], 4), 0x4D9320u);
        return 0u;
    };
    // The extra argument is the address of a byte. Passing it switches the id from 63 to 57, sets
    // byte +40 to 1 and copies the byte, 0x42, to +44.
    send_notice(m, host, 0x3000, 0x6000, 0x3100);
    EXPECT_EQ(m.read(0x6000 + 36, 4), 57u);
    EXPECT_EQ(m.read(0x6000 + 40, 1), 1u);
    EXPECT_EQ(m.read(0x6000 + 44, 1), 0x42u);
    EXPECT_EQ(m.read(0x6000, 4), 0x4E0840u);
}

TEST(PostRegisteredNotices, PostsToRegisteredObjectOnlyWhenLive) {
    const std::uint32_t b = 0x1F00000;
    // Writes one map node by hand and lets the insert fix-up finish it. Key 42 at node + 12
    // matches the word at 0x4004, the word at node + 16 is the address of the registered object or
    // 0, and the byte at 0x5721D0 has to be set for the routine to make its calls.
    auto setup = [&](LevelLoadMemory& m, bool live, std::uint32_t value) {
        m.write(0x5721D0, 1, live ? 1 : 0);
        m.write(0x4000 + 4, 4, 42);
        m.write(0x4000 + 8, 4, 0xABC);
        // Map at 0x55C7A0 with one node keyed 42.
        const std::uint32_t node = 0x90000;
        std::uint32_t root = 0;
        m.write(node, 4, 0);
        m.write(node + 4, 4, 0);
        m.write(node + 8, 4, 0x55C7A4);
        m.write(node + 12, 4, 42);
        m.write(node + 16, 4, value);
        m.write(0x55C7A4, 4, node);
        root = node;
        m.rb_insert_rebalance(node, root);
        m.write(0x7000 + 12, 4, 0xF00D);
    };
    {
        LevelLoadMemory m;
        StubHost host;
        setup(m, true, 0x7000);
        EXPECT_EQ(post_registered_notices(m, host, 0x4000, b), 12u);
        // Two messages are built below b, at b - 128 and b - 64, and destroyed in reverse order.
        // The second alone is posted, to the object at 0x7000.
        const std::vector<RecordedCall> expected{
            rc(0x3C9E30, {b - 128, 0x582680}), rc(0x3C9E30, {b - 64, 0x582680}),
            rc(0x3C9350, {b - 64, 0x7000, 0, 0}), rc(0x3C9D60, {b - 64, 0}),
            rc(0x3C9D60, {b - 128, 0})};
        EXPECT_EQ(host.calls, expected) << describe(host.calls);
        // b - 84 is offset 44 of the first message and takes 0xABC from 0x4008; b - 20 is the same
        // offset in the second and takes 0xF00D from the object's +12.
        EXPECT_EQ(m.read(b - 84, 4), 0xABCu);
        EXPECT_EQ(m.read(b - 36, 4), 64u);
        EXPECT_EQ(m.read(b - 20, 4), 0xF00Du);
        EXPECT_EQ(m.read(b - 128, 4), 0x4E0EA0u);
        EXPECT_EQ(m.read(0x5723C8, 1), 0u);
    }
    {
        LevelLoadMemory m;
        StubHost host;
        setup(m, true, 0);  // registered without an object: only the first notice
        post_registered_notices(m, host, 0x4000, b);
        EXPECT_EQ(host.calls.size(), 2u);
    }
    {
        LevelLoadMemory m;
        StubHost host;
        setup(m, false, 0x7000);
        m.write(0x5723C8, 1, 0);
        host.handlers[0x3C9E30] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0u;
        };
        EXPECT_EQ(post_registered_notices(m, host, 0x4000, b), 12u);
        EXPECT_TRUE(host.calls.empty());
        EXPECT_EQ(m.read(0x5723C8, 1), 0u);
    }
}

TEST(ScopeGuards, UnlockAndClearBusyByteOnExitAndOnError) {
    LevelLoadMemory m;
    StubHost host;
    m.write(0x533880, 1, 1);
    m.write(0x533888, 4, 3);
    m.write(0x5723C8, 1, 1);
    {
        // Neither guard acquires anything when constructed; they only undo on scope exit, so the
        // test sets the count and the busy byte itself. Destruction runs in reverse order of
        // declaration: the busy byte is cleared first, then the lock is released.
        release_library_lock_guard lock(m, host);
        release_network_library_lock busy(m);
    }
    EXPECT_EQ(m.read(0x533888, 4), 2u);
    EXPECT_EQ(m.read(0x5723C8, 1), 0u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x10DCA8, {9})}));
    // Set again because the first scope cleared it; the unwinding then has something to clear. The
    // count carries on from 2 to 1.
    m.write(0x5723C8, 1, 1);
    EXPECT_THROW(
        {
            release_library_lock_guard lock(m, host);
            release_network_library_lock busy(m);
            throw std::runtime_error("translated routine failed");
        },
        std::runtime_error);
    EXPECT_EQ(m.read(0x533888, 4), 1u);
    EXPECT_EQ(m.read(0x5723C8, 1), 0u);
}

TEST(ConsoleVirtualCalls, ReadTheTableOfTheOwnersPart) {
    LevelLoadMemory m;
    StubHost host;
    const std::uint32_t owner = 0x3000, part = 0x3400, table = 0x3800;
    // The routine is reached in three reads: the part from owner + 88, its table from part + 0,
    // and the address from table + offset. The part itself is passed as the argument.
    m.write(owner + 88, 4, part);
    m.write(part, 4, table);
    m.write(table + 0x54, 4, 0x111000);
    m.write(table + 0x58, 4, 0x222000);
    m.write(table + 0x88, 4, 0x333000);
    m.write(table + 0x90, 4, 0x444000);
    host.handlers[0x111000] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        // The low byte of 0x100 is zero, so this counts as true only if the whole word is tested.
        return 0x100u;
    };
    host.handlers[0x222000] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0u;
    };
    host.handlers[0x333000] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x1FEu;
    };
    host.handlers[0x444000] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0xDEADu;
    };
    EXPECT_TRUE(owner_part_virtual_0x54(m, host, owner));
    EXPECT_FALSE(owner_part_virtual(m, host, owner, 0x58));
    // Keeps the low byte alone: 0x1FE becomes 0xFE. object_virtual_0x90 below starts from the
    // object itself instead of an owner and returns the full word.
    EXPECT_EQ(owner_part_virtual_0x88(m, host, owner), 0xFE);
    EXPECT_EQ(object_virtual_0x90(m, host, part), 0xDEADu);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x111000, {part}), rc(0x222000, {part}),
                                                     rc(0x333000, {part}), rc(0x444000, {part})}));
    m.write(owner + 88, 4, 0);
    host.calls.clear();
    // Without a part the answer is false and no call is made.
    EXPECT_FALSE(owner_part_virtual_0x54(m, host, owner));
    EXPECT_FALSE(owner_part_virtual(m, host, owner, 0x5C));
    EXPECT_TRUE(host.calls.empty());
}

TEST(FindInChain, ReturnsObjectOnlyWhenTheKeyIsLinked) {
    LevelLoadMemory m;
    StubHost host;
    // The word at 0x4FFD44 is the link address searched for. The chain starts at the found
    // object's +28 and runs 0x6100, 0x6200, 0, so the object isn't returned until 0x6200 is made
    // to point at 0x6600.
    m.write(0x4FFD44, 4, 0x6600);
    m.write(0x3000 + 4, 4, 0x99);
    host.handlers[0x40B6D0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x7000u;
    };
    m.write(0x7000 + 28, 4, 0x6100);
    m.write(0x6100, 4, 0x6200);
    m.write(0x6200, 4, 0);
    EXPECT_EQ(find_in_chain(m, host, 0x3000, 0x5000), 0u);
    EXPECT_EQ(m.read(0x5000, 4), 0x99u);
    m.write(0x6200, 4, 0x6600);
    EXPECT_EQ(find_in_chain(m, host, 0x3000, 0x5000), 0x7000u);
    EXPECT_EQ(host.calls.back(), rc(0x40B6D0, {0x6600, 0x5000}));
    host.handlers[0x40B6D0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0u;
    };
    EXPECT_EQ(find_in_chain(m, host, 0x3000, 0x5000), 0u);
}

TEST(OwnerSteps, RefreshLinkAndReleaseCallSequences) {
    LevelLoadMemory m;
    StubHost host;
    host.handlers[0x174010] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x5151u;
    };
    refresh_owner_word(m, host, 0x3000, 0x77);
    EXPECT_EQ(m.read(0x3038, 4), 0x5151u);
    link_owner_fields(m, host, 0x3000, 56, 84, 0x1F00000);
    release_with_handles(m, host, 0x4400, 0x4500, 0x123450, 0x2A, 0x1F00000);
    // One list covers all three routines, since the host isn't cleared between them. In the
    // release, the calls on 0x4500 bracket the rest: 0x136DA0 comes first, then the routine passed
    // as an argument runs on 0x4400, that object is freed, and 0x12F530 ends the sequence.
    const std::vector<RecordedCall> expected{
        rc(0x174010, {0x77}),
        rc(0x174000, {0x3040, 0x77, 0x3038}),
        rc_sp(0x3E9DF0, 0x1F00000, {0x3000 + 56, 0x55A2E0}),
        rc_sp(0x3E9E00, 0x1F00000, {0x3000 + 84, 0x3000 + 56}),
        rc_sp(0x136DA0, 0x1F00000, {0x4500}),
        rc_sp(0x123450, 0x1F00000, {0x4400, 0xFFFFFFFF}),
        rc_sp(0x36B130, 0x1F00000, {0, 0x4400, 0x4BECA8, 0x2A}),
        rc_sp(0x12F530, 0x1F00000, {0x4500, 0xFFFFFFFF})};
    EXPECT_EQ(host.calls, expected) << describe(host.calls);
}

TEST(EraseMapSubtree, BothKindsVisitChildrenThenTheNode) {
    LevelLoadMemory m;
    // A node with only a left child, which itself has only a right child. Children have to be
    // handled before their node, because their links are read from it and it is released at the
    // end.
    const std::uint32_t n = 0x2000, left = 0x2100, grandchild = 0x2200, sp = 0x1F00000,
                        s = sp - 0x60;
    m.write(n, 4, left);
    m.write(n + 4, 4, 0);
    m.write(left, 4, 0);
    m.write(left + 4, 4, grandchild);
    {
        StubHost host;
        // Distinct results show where they go: 0xA1 and 0xA2 reappear as the first argument of a
        // following call. The second block installs no handlers, so 0 appears in those places.
        host.handlers[0x40D2D0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0xA1u;
        };
        host.handlers[0x40D2B0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            return 0xA2u;
        };
        erase_map_subtree_a(m, host, 0x9000, n, sp);
        // The left child is handled in place, while its own right child goes to a separate call
        // that takes the subtree. Null children cause no calls.
        const std::vector<RecordedCall> expected{rc_sp(0x40CD10, s, {0x9000, grandchild}),
                                                 rc_sp(0x40D2D0, s, {0x9000}),
                                                 rc_sp(0x40D2C0, s, {0xA1, left + 12}),
                                                 rc_sp(0x40D2B0, s, {0x9000}),
                                                 rc_sp(0x40D210, s, {0xA2, left, 1}),
                                                 rc_sp(0x40D2D0, s, {0x9000}),
                                                 rc_sp(0x40D2B0, s, {0x9000}),
                                                 rc_sp(0x40D160, s, {n, 0, 0, 0x4BECF0, 100})};
        EXPECT_EQ(host.calls, expected) << describe(host.calls);
    }
    {
        StubHost host;
        erase_map_subtree_b(m, host, 0x9000, n, sp);
        const std::vector<RecordedCall> expected{rc_sp(0x3CA530, s, {0x9000, grandchild}),
                                                 rc_sp(0x3CAA40, s, {0x9000}),
                                                 rc_sp(0x3CAA10, s, {0, left + 12}),
                                                 rc_sp(0x3CAA00, s, {0x9000}),
                                                 rc_sp(0x3CA9A0, s, {0, left, 1}),
                                                 rc_sp(0x3CAA40, s, {0x9000}),
                                                 rc_sp(0x3CA940, s, {n + 12, 0xFFFFFFFF}),
                                                 rc_sp(0x3CAA00, s, {0x9000}),
                                                 rc_sp(0x3CA860, s, {n, 0, 0, 0x4BD178, 100})};
        EXPECT_EQ(host.calls, expected) << describe(host.calls);
    }
}

}  // namespace
}  // namespace tovik::net
