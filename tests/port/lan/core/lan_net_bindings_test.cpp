/*
 * Calls LanNetCore at raw console addresses and checks how each table row turns the caller's words
 * into a call on the bound routine. Most tests bind `stand_in` by name; it records what it was
 * given in the shared `seen` and then returns `answer`, or throws when `fail` is set. SetUp resets
 * those globals, so a test binds first, calls the address next and reads `seen` last. The final
 * test binds nothing and lets the container routines already in the core work on its emulated
 * memory and heap.
 */
#include "lan_net_bindings.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "translated_routines.h"

#include "console_address.h"
#include "error_text.h"
#include "peer_message_rejected.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_net_bindings_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanBinding;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// What the stand-in routine saw on its last run.
struct Seen {
    std::vector<std::uint32_t> words;
    std::uint32_t stack_pointer = 0;
    // Whether the row handed over a ReceiveHost instead of some other LevelLoadHost.
    bool receive_host = false;
    std::uint16_t path_sender = 0;
};
Seen seen;
// Not owned. SetUp points it at the fixture's core, and stand_in reads through it, so it has to be
// set before any bound routine is called.
LanNetCore* current = nullptr;
std::uint32_t answer = 0;
bool fail = false;

// Records before it throws, so `seen` is also valid for a call that failed. The stack pointer and
// the path sender are read through `current`, because the parameters give only memory, host and
// words.
std::uint32_t stand_in(LevelLoadMemory&, LevelLoadHost& host, std::span<const std::uint32_t> w) {
    // Copied, because the span is only a view of words the caller owns, and the checks run after
    // the call has returned.
    seen.words.assign(w.begin(), w.end());
    seen.stack_pointer = current->stack_pointer;
    // A dynamic_cast on a pointer gives null on a mismatch, so any other host is recorded as false
    // and nothing is thrown.
    seen.receive_host = dynamic_cast<LanNetCore::ReceiveHost*>(&host) != nullptr;
    seen.path_sender = current->path_message_sender;
    if (fail) throw std::runtime_error("stand-in failed");
    return answer;
}

class Bindings : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        // Comes before the next line, which takes its pointer from the finished core.
        build();
        current = core.get();
        seen = Seen{};
        // Not zero, so that a row which drops the routine's result (the call then gives 0) can be
        // told from one that passes it on.
        answer = 0x1234;
        fail = false;
    }
    // `args` are the words as the console caller would pass them; the row decides which of them
    // reach the routine and in what order.
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
};

TEST_F(Bindings, TheTableHasItsRowsInOrderAndKnowsEveryLandedRoutine) {
    const auto rows = tovik::lan::lan_bindings();
    ASSERT_EQ(rows.size(), 423u);
    std::set<std::string> names;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Strictly ascending, so two rows can't share an address either.
        if (i > 0) {
            EXPECT_LT(rows[i - 1].address, rows[i].address);
        }
        names.insert(rows[i].routine);
        // Compares addresses, not contents: the lookup has to return the table's own row and not
        // an equal copy.
        EXPECT_EQ(tovik::lan::find_lan_binding(rows[i].address), &rows[i]);
    }
    // Checked in one direction only. A row may name a routine that has no translation yet, and the
    // next test depends on such rows.
    for (const auto& routine : tovik::lan::translated_routines())
        EXPECT_TRUE(names.count(std::string(routine.name))) << routine.name;
    EXPECT_EQ(tovik::lan::find_lan_binding(0x00100B31), nullptr);
    // Binding goes by routine name, so a name that no row carries has to raise; otherwise a
    // misspelt name in a test would go unnoticed.
    EXPECT_EQ(error_of([&] { core->bind_routine("tovik::lan::no_such_routine", stand_in); }),
              "LanNetCore: no console address is bound to tovik::lan::no_such_routine");
}

TEST_F(Bindings, ARowWhoseRoutineHasNotLandedRefusesNamingIt) {
    struct Case {
        std::uint32_t address;
        std::string routine;
    };
    // These addresses do have rows, but no routine behind them, so the call is refused with the
    // row's own name. "Activate" shows that the name is printed as stored, without a namespace
    // added.
    const Case cases[] = {
        {0x0014D270, "tovik::lan::destroy_destination_msg"},
        {0x004D6880, "tovik::lan::init_deferred_release_queue"},
        {0x00157800, "Activate"},
        {0x0042CE10, "tovik::lan::acknowledge_transfer"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] {
                      call(c.address, {1, 2});
                  }),
                  "unhosted(0x" + tovik::hex8(c.address) + "): the translated routine " +
                      c.routine + " has not landed");
}

TEST_F(Bindings, WordsFrameAndResultFollowTheRow) {
    struct Case {
        std::uint32_t address;
        const char* routine;
        std::vector<std::uint32_t> args;
        std::vector<std::uint32_t> words;  // 0xF0F0F0F0 stands for the frame top
        // Bytes by which the stack pointer is lowered while the routine runs; 0 for a row without
        // a frame.
        std::uint32_t frame;
        // What the caller gets back: the routine's answer, or 0 where the row drops it.
        std::uint32_t result;
    };
    constexpr std::uint32_t top = 0xF0F0F0F0;
    // In the first case the row picks positions 0, 1, 5 and 6 out of {1, ..., 7}, which gives {1,
    // 2, 6, 7}. The host named in the notes is the separate host parameter and does not appear
    // among the words.
    const Case cases[] = {
        // host, a0, a1, a5, a6; frame 0x200; result
        {0x003C9CA0,
         "tovik::lan::write_message_header",
         {1, 2, 3, 4, 5, 6, 7},
         {1, 2, 6, 7},
         0x200,
         0x1234},
        // host, a0, a1, sp; frame 0x50; result, missing words read 0
        {0x0013A040, "tovik::lan::word_vector_destroy", {9}, {9, 0, top}, 0x50, 0x1234},
        // host, a0, a1, a2, a3; frame 0x70; result dropped
        {0x003C9EA0, "tovik::lan::list_erase_range", {1, 2, 3, 4, 5}, {1, 2, 3, 4}, 0x70, 0},
        // a0 only, no frame
        {0x00139070, "tovik::lan::init_list_head", {8, 9}, {8}, 0, 0x1234},
        // a trailing word the engine's callback leaves out reads 1, one it
        // passes (0 included) reads as passed
        {0x00439390,
         "tovik::lan::gen_info_apply_all",
         {0, 7, 0xFFFFFFFE},
         {7, 0xFFFFFFFE, top, 1},
         0x200,
         0},
        {0x00439390,
         "tovik::lan::gen_info_apply_all",
         {0, 7, 0xFFFFFFFE, 0},
         {7, 0xFFFFFFFE, top, 0},
         0x200,
         0},
        {0x00438E20, "tovik::lan::gen_info_apply_additions", {5}, {5, 1, top}, 0x200, 0},
    };
    for (const Case& c : cases) {
        // gen_info_apply_all comes up twice in a row, so binding a routine that is already bound
        // must work.
        core->bind_routine(c.routine, stand_in);
        const std::uint32_t before = core->stack_pointer;
        EXPECT_EQ(call(c.address, c.args), c.result) << std::hex << c.address;
        // The stack top is known only at run time, so it is filled in on a copy of the expected
        // words.
        std::vector<std::uint32_t> expected = c.words;
        for (auto& w : expected)
            if (w == top) w = before;
        EXPECT_EQ(seen.words, expected) << std::hex << c.address;
        // With a top of 0x01F00000, a frame of 0x200 means the routine sees 0x01EFFE00. The next
        // check makes sure the frame is given back.
        EXPECT_EQ(seen.stack_pointer, before - c.frame) << std::hex << c.address;
        EXPECT_EQ(core->stack_pointer, before);
    }
    // A routine that raises leaves the stack pointer as it was.
    fail = true;
    const std::uint32_t before = core->stack_pointer;
    // No words are passed at all, and the error is still the routine's own: absent words alone do
    // not make this row refuse.
    EXPECT_EQ(error_of([&] { call(0x003C9CA0, {}); }), "stand-in failed");
    EXPECT_EQ(core->stack_pointer, before);
}

TEST_F(Bindings, PayloadChecksAndCounters) {
    core->bind_routine("tovik::lan::receive_copy_message", stand_in);
    struct Case {
        std::uint32_t length;
        bool refused;
    };
    std::uint32_t runs = 0;
    // 752 is the smallest length taken, one more than the refused 751. 0xFFFFFFFF has to pass as
    // well, so the length must not be treated as a negative number.
    for (const Case& c : {Case{751, true}, Case{752, false}, Case{0xFFFFFFFF, false}}) {
        library.payload_length = c.length;
        if (c.refused) {
            EXPECT_EQ(error_of([&] {
                          call(0x002C5B80, {0, 0, 0, 0x500});
                      }),
                      "unhosted(0x002c5b80): a truncated cNetCopyMsg");
            // The sender's fault: the engine drops the message and goes on.
            EXPECT_THROW(call(0x002C5B80, {0, 0, 0, 0x500}), tovik::lan::PeerMessageRejected);
        } else {
            call(0x002C5B80, {0, 0, 0, 0x500});
            ++runs;
            // The second word is compared with itself: this pins the word count to two and the
            // first word to 0x500, but leaves the second open.
            EXPECT_EQ(seen.words, (std::vector<std::uint32_t>{0x500, seen.words[1]}));
        }
        // A refused message is not counted, so the expected values run 0, 1, 2 over the three
        // cases.
        EXPECT_EQ(core->call_counts[0x002C5B80], runs);
    }

    // 0x0042d110 and 0x0042d300 share one counter; 0x0042d360 counts the
    // transfer requests.
    core->bind_routine("tovik::lan::cancel_transfer_deadline", stand_in);
    core->bind_routine("tovik::lan::send_npc_state", stand_in);
    call(0x0042D110, {1});
    call(0x0042D300, {1});
    call(0x0042D360, {1, 2});
    EXPECT_EQ(core->call_counts[0x0042D110], 2u);
    // Uses count() because operator[] would insert the very key that must be absent.
    EXPECT_EQ(core->call_counts.count(0x0042D300), 0u);
    EXPECT_EQ(core->transfer_request_count(), 1u);

    core->bind_routine("tovik::lan::pack_level_info_msg", stand_in);
    // Each result passes through unchanged, and only a result of 12 raises the counter, so 11, 12,
    // 13, 12 leaves it at 2.
    for (const std::uint32_t result : {11u, 12u, 13u, 12u}) {
        answer = result;
        EXPECT_EQ(call(0x00440450, {}), result);
    }
    EXPECT_EQ(core->level_info_twelve_count, 2u);
}

TEST_F(Bindings, ThePathSenderIsSetForTheCallAndRestoredOnReturn) {
    core->bind_routine("tovik::lan::receive_path_msg", stand_in);
    // One byte short of the 32 that are accepted below.
    library.payload_length = 31;
    EXPECT_EQ(error_of([&] {
                  call(0x002D7A80, {0, 0, 3});
              }),
              "unhosted(0x002d7a80): a truncated cNetPathMsg");
    library.payload_length = 32;
    // Not zero, so that a restored value can be told from a cleared one. The third word of the
    // call is the sender that replaces it.
    core->path_message_sender = 7;
    call(0x002D7A80, {0, 0, 3});
    EXPECT_EQ(seen.path_sender, 3u);
    EXPECT_EQ(core->path_message_sender, 7u);
    call(0x002D7A80, {0, 0});  // two words: the sender is 0 for the call
    EXPECT_EQ(seen.path_sender, 0u);
    EXPECT_EQ(core->path_message_sender, 7u);
    fail = true;
    // Unlike the stack pointer, which comes back even when the routine throws, the sender set for
    // this call stays in place.
    EXPECT_EQ(error_of([&] { call(0x002D7A80, {0, 0, 5}); }), "stand-in failed");
    EXPECT_EQ(core->path_message_sender, 5u);  // restored only on return
}

// The point a route request steers an NPC to is a place in the level: one
// that is no number, or lies beyond any level, is the sender's fault.
TEST_F(Bindings, ARouteRequestWhosePointIsNoPlaceIsRefused) {
    core->bind_routine("tovik::lan::receive_path_msg", stand_in);
    library.payload_length = 32;
    constexpr std::uint32_t kMessage = 0x00680000;
    // Memory is written as integer words, so a float goes in by its bit pattern. Converting a NaN
    // or an infinity by value would be undefined.
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    struct Case {
        // `at` is a byte offset in the message: 20, 24 and 28 are x, y and z of the route point.
        std::uint32_t at, word;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {20, bits(std::numeric_limits<float>::quiet_NaN()),
         "unhosted(0x002d7a80): a cNetPathMsg with its route point x out of range (nan)"},
        {24, bits(std::numeric_limits<float>::infinity()),
         "unhosted(0x002d7a80): a cNetPathMsg with its route point y out of range (inf)"},
        {28, bits(1.7e38f), "unhosted(0x002d7a80): a cNetPathMsg with its route point z out of range (1.7e+38)"},
        {20, bits(-1.0f), nullptr},  // the sender's "no point"
        {28, bits(12.5f), nullptr},
    };
    for (const Case& c : cases) {
        // Clears all 32 bytes, so that a bad coordinate from the previous case can't cause this
        // one's refusal. Zero is itself an accepted coordinate.
        for (std::uint32_t i = 0; i < 32; i += 4) core->memory.write(kMessage + i, 4, 0);
        core->memory.write(kMessage + c.at, 4, c.word);
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(call(0x002D7A80, {0, 0, 3, kMessage})) << c.at;
            continue;
        }
        // Called twice, once for the text and once for the exception type.
        EXPECT_EQ(error_of([&] { call(0x002D7A80, {0, 0, 3, kMessage}); }), c.refusal);
        EXPECT_THROW(call(0x002D7A80, {0, 0, 3, kMessage}), tovik::lan::PeerMessageRejected);
    }
}

TEST_F(Bindings, RefusalsAndTheReceiveHost) {
    EXPECT_EQ(error_of([&] {
                  call(0x003CA530, {0x1000, 0});
              }),
              "unhosted(0x003ca530): a null queued-message tree node without constructed "
              "embedded list storage");
    core->bind_routine("tovik::lan::member_function_init", stand_in);
    const std::string refusal =
        "unhosted(0x003d7380): raw member-function constructor requires a destination, "
        "nonnegative count and nonnull argument source";
    struct Case {
        std::vector<std::uint32_t> args;
        bool refused;
    };
    // Word 0 is the destination, word 4 the count and word 5 the argument source. A count of
    // 0xFFFFFFFF is refused as negative, and a null source is refused with a count of 2 but
    // accepted with 0, where there is nothing to read.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, true},     {{1, 0, 0, 0, 0xFFFFFFFF, 1}, true},
        {{1, 0, 0, 0, 2, 0}, true},     {{1, 0, 0, 0, 0, 0}, false},
        {{1, 0, 0, 0, 2, 0x40}, false},
    };
    for (const Case& c : cases) {
        if (c.refused) {
            EXPECT_EQ(error_of([&] { call(0x003D7380, c.args); }), refusal);
        } else {
            EXPECT_NO_THROW(call(0x003D7380, c.args));
        }
    }
    core->bind_routine("tovik::lan::receive_object_flag_msg", stand_in);
    call(0x0021D6C0, {0, 0, 0, 0x700});
    EXPECT_TRUE(seen.receive_host);
    EXPECT_EQ(core->call_counts[0x0021D6C0], 1u);
    call(0x003C9D60, {0x4000, 0});  // a landed routine gets the core itself
    EXPECT_EQ(core->memory.read(0x4000, 4), 0x004DFD80u);
}

TEST_F(Bindings, LandedContainersRunOverTheCoresHeap) {
    auto& m = core->memory;
    // Two elements, capacity 2, then three copies at the front.
    constexpr std::uint32_t vector = 0x00600000, value = 0x00600100;
    // `value` is one memory cell that is reused, so the push has to store the number and not the
    // cell's address.
    for (const std::uint32_t v : {10u, 11u}) {
        m.write(value, 4, v);
        call(0x0040B810, {vector, value});  // push back through 0x139200
    }
    // The vector's words are the capacity at +0, the element count at +4 and the data pointer at
    // +8.
    ASSERT_EQ(m.read(vector, 4), 2u);
    m.write(value, 4, 7);
    // The insert position is the data pointer itself, so the three copies go to the front. Two
    // elements plus three exceed the capacity of 2, which grows to 8.
    call(0x00139200, {vector, m.read(vector + 8, 4), 3, value});
    EXPECT_EQ(m.read(vector, 4), 8u);
    // Read again after the insert, because growing moved the elements to a new block.
    const std::uint32_t data = m.read(vector + 8, 4);
    std::vector<std::uint32_t> elements;
    for (std::uint32_t i = 0; i < m.read(vector + 4, 4); ++i)
        elements.push_back(m.read(data + 4 * i, 4));
    EXPECT_EQ(elements, (std::vector<std::uint32_t>{7, 7, 7, 10, 11}));
    EXPECT_EQ(core->c_library().heap_allocated.size(), 1u);  // the old blocks went back
    // Eight slots of four bytes.
    EXPECT_EQ(core->c_library().heap_allocated.begin()->second, 32u);

    // The key map: insertions go 0x40cc40 -> 0x40cff0 -> 0x13cd40 -> the
    // rotations, all through the core, and match a std::map.
    constexpr std::uint32_t map = 0x00610000, pair = 0x00610100, out = 0x00610200;
    // The word at +12 points to the first node in key order. In an empty map it points to the
    // header at +4, which also marks the end of a walk.
    m.write(map + 12, 4, map + 4);
    std::map<std::uint32_t, std::uint32_t> model;
    for (std::uint32_t i = 0; i < 40; ++i) {
        // 37 and 23 share no factor, so i = 0 to 22 yields every key from 0 to 22 once, out of
        // order (0, 14, 5, ...). The remaining 17 rounds repeat keys and so test the duplicate
        // path.
        const std::uint32_t key = (i * 37) % 23;
        m.write(pair, 4, key);
        m.write(pair + 4, 4, i);
        call(0x0040CC40, {out, map, pair});
        // The byte at out + 4 says whether a node was inserted. For a repeated key it is 0 and the
        // first value stays, as with std::map::emplace.
        EXPECT_EQ(m.read(out + 4, 1), model.emplace(key, i).second ? 1u : 0u);
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen_pairs;
    // The cell at 0x00610300 serves as the iterator: it holds the current node's address, and
    // 0x0013A2A0 moves it to the next node in place.
    m.write(0x00610300, 4, m.read(map + 12, 4));
    while (m.read(0x00610300, 4) != map + 4) {
        // A node keeps its key at +12 and its value at +16.
        const std::uint32_t n = m.read(0x00610300, 4);
        seen_pairs.emplace_back(m.read(n + 12, 4), m.read(n + 16, 4));
        call(0x0013A2A0, {0x00610300});
    }
    EXPECT_EQ(seen_pairs,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>(model.begin(), model.end())));
    // Clearing gives every node back, so the one block left on the heap is the vector's from
    // above.
    call(0x0040CAC0, {map});
    EXPECT_EQ(core->c_library().heap_allocated.size(), 1u);
    EXPECT_EQ(m.read(map + 12, 4), map + 4);
}

}  // namespace lan_net_bindings_test
