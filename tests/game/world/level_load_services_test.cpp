/*
 * Runs the level-load routines against a simulated memory and a stub host that records each call,
 * then compares the recorded calls and the memory words left behind. Routines are reached either
 * directly or by numeric address through two dispatchers, one for plain calls and one for calls
 * that need the caller's stack pointer. The routines share fixed global addresses, such as
 * 0x4EE620 for the team block, 0x4EE628 for whether it is borrowed and 0x5721C8 for a network
 * game, so each test writes the globals its path depends on before calling.
 */
#include "level_load_services.h"

#include <gtest/gtest.h>

#include "error_text.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "stub_host.h"
#include "world_host_table.h"

namespace tovik::world {
namespace {

using test::describe;
using test::rc;
using test::rc_sp;
using test::RecordedCall;
using test::StubHost;

using test::error_of;

// The top tier's host in small: calls that carry the caller's stack pointer
// go to the world table when it serves them.
struct WorldHost : StubHost {
    // The host passes itself to the dispatcher, so calls made by the served routine come back
    // through this object and are recorded like the rest. Other addresses fall through to the
    // stub.
    std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                          std::span<const std::uint32_t> args,
                                          std::uint32_t sp) override {
        if (serves_world_frame_routine(address)) {
            return dispatch_level_load_frame_service(*this, memory, address, args, sp);
        }
        return StubHost::call_with_register_args(memory, address, args, sp);
    }
};

// The teardown takes exactly one argument. Both two and none are refused, and the sealed memory
// proves that the refusal comes before the first read.
TEST(WorldHostTable, TeardownThroughSlot5ChecksArgumentCountFirst) {
    WorldHost host;
    LevelLoadMemory m;
    m.sealed = true;  // any memory access would fail with a different message
    EXPECT_EQ(error_of([&] { host_call_sp(host, m, 0x166190, 0x1000, 1, 2); }),
              "app teardown arguments");
    EXPECT_THROW(host_call_sp(host, m, 0x166190, 0x1000), std::invalid_argument);
}

TEST(WorldHostTable, ArgumentCountsAndUnhostedAddresses) {
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::string error;  // empty: served
    };
    // Rows with an empty error are served with a result of 0. The level setter is tried with one
    // argument on either side of the two it takes, and the script starter likewise around its one.
    const Case cases[] = {
        {0x2CC820, {1, 2, 3}, "level setter arguments"},
        {0x2CC820, {1}, "level setter arguments"},
        {0x2CC8E0, {1}, "level selector arguments"},
        {0x3E1A20, {}, "start level scripts arguments"},
        {0x3E1A20, {1, 2}, "start level scripts arguments"},
        {0x16A970, {1, 2, 3, 4, 5}, ""},
        {0x16AA80, {9}, ""},
        {0x16A0A0, {}, ""},
        {0x3E1A20, {0x100}, ""},
        {0x2CC820, {0x2000, 99}, ""},
        {0x0010DC40, {}, "Level load: unhosted ZH service at 0010dc40"},
        {0xFFFFFFFF, {}, "Level load: unhosted ZH service at ffffffff"},
    };
    for (const auto& c : cases) {
        StubHost host;
        // Some of the served routines may need a block of memory, so the stub has to be able to
        // hand one out.
        host.serve_allocations();
        LevelLoadMemory m;
        std::string error;
        try {
            EXPECT_EQ(dispatch_level_load_service(host, m, c.address, c.args), 0u);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << std::hex << c.address;
        // An address counts as served even when the argument count was wrong, so this check looks
        // for the word unhosted in the expected error rather than for an empty one.
        EXPECT_EQ(serves_world_routine(c.address), c.error.find("unhosted") == std::string::npos);
        EXPECT_FALSE(serves_world_frame_routine(c.address));
    }
    // The teardown needs the caller's frame: never served as a plain call,
    // and the frame table holds nothing else.
    StubHost host;
    LevelLoadMemory m;
    EXPECT_TRUE(serves_world_frame_routine(0x166190));
    EXPECT_FALSE(serves_world_routine(0x166190));
    EXPECT_EQ(error_of([&] {
                  dispatch_level_load_service(host, m, 0x166190, std::vector<std::uint32_t>{1});
              }),
              "Level load: unhosted ZH service at 00166190");
    EXPECT_EQ(error_of([&] {
                  // The reverse also fails: the level setter is a plain routine and is unknown to
                  // the frame table, whose message differs so that the two can be told apart.
                  dispatch_level_load_frame_service(host, m, 0x2CC820,
                                                    std::vector<std::uint32_t>{1, 2}, 0x1000);
              }),
              "Level load (frame calls): unhosted ZH service at 002cc820");
}

// A level table with names "L00".."L17" and per-level fields.
void seed_levels(LevelLoadMemory& m) {
    // Each value encodes its level, so a wrong index shows up at once. Level 5 has its name at
    // 0x600050, the word 0x1005 and the bytes 0x25 and 0x45.
    for (std::uint32_t n = 0; n < 18; ++n) {
        const std::uint32_t name = 0x600000 + 16 * n;
        std::string text = "L" + std::to_string(n / 10) + std::to_string(n % 10);
        m.write_string(name, text.c_str());
        // There are four parallel tables: name pointers and words at 4 bytes per level, then two
        // byte tables at 1 byte per level.
        m.write(0x48C160 + 4 * n, 4, name);
        m.write(0x4ACB60 + 4 * n, 4, 0x1000 + n);
        m.write(0x4ACBB0 + n, 1, 0x20 + n);
        m.write(0x4ACBD0 + n, 1, 0x40 + n);
    }
}

TEST(LevelSetter, ValidIndexCopiesNameAndFields) {
    StubHost host;
    LevelLoadMemory m;
    seed_levels(m);
    set_level(m, host, 0x2000, 5);
    // The name is copied by a host call with the destination first. The stub merely records it, so
    // the name itself does not appear in the record here.
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x129360, {0x2000, 0x600050})}));
    EXPECT_EQ(m.read(0x20C0, 4), 0x1005u);
    EXPECT_EQ(m.read(0x20C4, 4), 5u);
    EXPECT_EQ(m.read(0x20C8, 1), 0x25u);
    EXPECT_EQ(m.read(0x20C9, 1), 0x45u);
    // Besides the record at 0x2000, the setter updates the global current level.
    EXPECT_EQ(m.read(0x494198, 4), 5u);
}

TEST(LevelSetter, OutOfRangeIndexClearsRecordButKeepsFlagAndCurrentLevel) {
    // 18 is the first index past the table. The other two are negative when read as signed, so a
    // signed check against the upper limit alone would let them through.
    for (std::uint32_t index : {18u, 0xFFFFFFFFu, 0x80000000u}) {
        StubHost host;
        LevelLoadMemory m;
        m.write(0x2000, 4, 0x41414141);
        m.write(0x2040, 1, 0x41);
        m.write(0x20C8, 1, 7);
        m.write(0x20C9, 1, 9);
        m.write(0x494198, 4, 3);
        set_level(m, host, 0x2000, index);
        // One zero byte ends the string, so just the lowest byte of this little-endian word
        // changes. The second string at offset 0x40 is emptied in the same way.
        EXPECT_EQ(m.read(0x2000, 4), 0x41414100u);
        EXPECT_EQ(m.read(0x2040, 1), 0u);
        EXPECT_EQ(m.read(0x20C0, 4), 0xFFFFFFFFu);
        EXPECT_EQ(m.read(0x20C4, 4), 0xFFFFFFFFu);
        EXPECT_EQ(m.read(0x20C8, 1), 0u);
        // The byte at 0xC9 survives although its neighbour at 0xC8 is cleared, and the global
        // current level keeps the last valid value.
        EXPECT_EQ(m.read(0x20C9, 1), 9u);
        EXPECT_EQ(m.read(0x494198, 4), 3u);
        EXPECT_TRUE(host.calls.empty());
    }
}

TEST(LevelSelector, FindsFirstMatchingNameOrEndsLikeSetterWithMinusOne) {
    StubHost host;
    LevelLoadMemory m;
    seed_levels(m);
    // A string compare that compares console strings.
    host.handlers[0x128E80] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        for (std::uint32_t i = 0;; ++i) {
            const std::uint32_t x = mem.read(a[0] + i, 1), y = mem.read(a[1] + i, 1);
            if (x != y) return 1u;
            if (x == 0) return 0u;
        }
    };
    m.write_string(0x700000, "L07");
    select_level_by_name(m, host, 0x2000, 0x700000);
    EXPECT_EQ(m.read(0x20C4, 4), 7u);
    EXPECT_EQ(m.read(0x494198, 4), 7u);
    // The search stops at the first match: L00 to L07 make eight compares, and the ninth call
    // copies the name.
    ASSERT_EQ(host.calls.size(), 9u);  // eight compares, then the copy
    EXPECT_EQ(host.calls.back(), rc(0x129360, {0x2000, 0x600070}));

    host.calls.clear();
    m.write_string(0x700000, "NOPE");
    m.write(0x20C9, 1, 0x55);
    select_level_by_name(m, host, 0x2000, 0x700000);
    // All 18 names are compared and nothing is copied. The record ends with index -1, while the
    // current level is still the 7 from the search before.
    EXPECT_EQ(host.calls.size(), 18u);
    EXPECT_EQ(m.read(0x20C4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(m.read(0x20C9, 1), 0x55u);
    EXPECT_EQ(m.read(0x494198, 4), 7u);
}

TEST(TeamMatrix, ResetSetsBitZeroAcrossTheTeamSplitOnly) {
    StubHost host;
    LevelLoadMemory m;
    // Since 37 is odd, i * 37 modulo 256 takes each byte value once. The matrix thus starts with
    // bit 0 both set and clear, and with all kinds of upper bits that the reset must preserve.
    for (std::uint32_t i = 0; i < 256; ++i) m.write(0x9000 + i, 1, (i * 37) & 0xFF);
    reset_team_matrix(m, host, 0x9000);
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint32_t row = i / 16, column = i % 16;
        // Only columns 0..15 with bits 2/3 and rows 4..15 take part; the
        // split is teams 0-3 against 4-15 in the rows and bits 2/3 of the column.
        const bool expected = ((column & 0x0C) != 0) != (row >= 4);
        const std::uint32_t value = m.read(0x9000 + i, 1);
        EXPECT_EQ(value & 1u, expected ? 1u : 0u) << i;
        EXPECT_EQ(value & ~1u, ((i * 37) & 0xFF) & ~1u) << i;
    }
    // Offset 0x40 is row 4, column 0. The tests below read this byte to tell whether a reset has
    // taken place.
    EXPECT_EQ(m.read(0x9040, 1) & 1u, 1u);
    EXPECT_EQ(m.read(0x9044, 1) & 1u, 0u);
}

TEST(TeamData, OfflineEnsureAllocatesOnceAndResets) {
    StubHost host;
    host.serve_allocations();
    LevelLoadMemory m;
    m.write(0x533880, 1, 1);  // timer installed: the lock masks interrupt 9
    ensure_team_data(m, host);
    const std::uint32_t block = m.read(0x4EE620, 4);
    // The first block the stub allocator gives out. Its 0x100 bytes hold the 16 by 16 matrix.
    EXPECT_EQ(block, 0x00800000u);
    EXPECT_EQ(host.calls,
              (std::vector<RecordedCall>{
                  rc(0x10DC40, {9}), rc(0x36B180, {0, 0x100, 0x49C650, 0x71B}), rc(0x10DCA8, {9})}))
        << describe(host.calls);
    // The word at 0x533888 is back at 0, which shows that the lock taken around the allocation has
    // been given up again.
    EXPECT_EQ(m.read(0x533888, 4), 0u);
    EXPECT_EQ(m.read(block + 0x40, 1), 1u);
    host.calls.clear();
    // The pointer is set by now, so the second call neither locks, allocates nor resets.
    ensure_team_data(m, host);
    EXPECT_TRUE(host.calls.empty());
}

TEST(TeamData, NetworkEnsureAcquiresAndResetsOnlyWhenFlagged) {
    StubHost host;
    LevelLoadMemory m;
    // In a network game, ensuring the data depends on two flags: the borrowed byte decides about
    // acquiring and the byte at 0x48A100 about resetting.
    m.write(0x5721C8, 1, 1);
    m.write(0x4EE620, 4, 0x9000);
    m.write(0x4EE628, 1, 1);  // already borrowed: no acquisition
    m.write(0x48A100, 1, 0);
    ensure_team_data(m, host);
    EXPECT_TRUE(host.calls.empty());
    // No byte of the matrix was written, so that address does not exist in the memory at all.
    EXPECT_FALSE(m.contains(0x9040));

    m.write(0x4EE628, 1, 0);
    m.write(0x48A100, 1, 1);
    // The acquisition goes out as a host call. This handler leaves the pointer alone, so the reset
    // lands in the block at 0x9000.
    host.handlers[0x16A0A0] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0u;
    };
    ensure_team_data(m, host);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x16A0A0, {})}));
    // Clearing the flag makes the reset happen once per request rather than on each later call.
    EXPECT_EQ(m.read(0x48A100, 1), 0u);
    EXPECT_EQ(m.read(0x9040, 1), 1u);
}

// A borrowed block belongs to someone else and must not be freed here. In both cases the pointer
// and the borrowed byte are cleared, and the flag at 0x48A100 is raised so that the next network
// ensure resets its data.
TEST(TeamData, ReleaseFreesOwnedBlockOnly) {
    for (bool borrowed : {false, true}) {
        StubHost host;
        LevelLoadMemory m;
        m.write(0x4EE620, 4, 0x9000);
        m.write(0x4EE628, 1, borrowed ? 1 : 0);
        release_team_data(m, host);
        const std::vector<RecordedCall> expected =
            borrowed ? std::vector<RecordedCall>{}
                     : std::vector<RecordedCall>{rc(0x36B130, {0, 0x9000, 0x49C650, 0x6FE})};
        EXPECT_EQ(host.calls, expected);
        EXPECT_EQ(m.read(0x4EE620, 4), 0u);
        EXPECT_EQ(m.read(0x4EE628, 1), 0u);
        EXPECT_EQ(m.read(0x48A100, 1), 1u);
    }
}

TEST(TeamData, AcquirePaths) {
    // Network client: own block with line 0x80B, the previous owned block freed.
    {
        StubHost host;
        host.serve_allocations();
        LevelLoadMemory m;
        m.write(0x5721C8, 1, 1);
        m.write(0x4EE620, 4, 0x9000);
        m.write(0x4EE628, 1, 1);  // borrowed: the flag stays, nothing is freed
        acquire_team_data(m, host, 0x1F00000);
        EXPECT_EQ(host.calls,
                  (std::vector<RecordedCall>{rc(0x36B180, {0, 0x100, 0x49C650, 0x80B})}));
        EXPECT_EQ(m.read(0x4EE620, 4), 0x00800000u);
        EXPECT_EQ(m.read(0x4EE628, 1), 1u);
    }
    // Host before the network start: own block with line 0x806.
    {
        StubHost host;
        host.serve_allocations();
        LevelLoadMemory m;
        m.write(0x5721C8, 1, 1);
        m.write(0x5721C0, 1, 1);
        m.write(0x4EE620, 4, 0x9000);
        acquire_team_data(m, host, 0x1F00000);
        // The new block is obtained first and the old one freed second. The old one is freed here
        // because the borrowed byte is not set.
        EXPECT_EQ(host.calls,
                  (std::vector<RecordedCall>{rc(0x36B180, {0, 0x100, 0x49C650, 0x806}),
                                             rc(0x36B130, {0, 0x9000, 0x49C800, 0x1FE})}));
    }
    // Network start with shared data already present: nothing.
    {
        StubHost host;
        LevelLoadMemory m;
        m.write(0x5721D0, 1, 1);
        // A nonzero word here means the shared data is already present, which makes the call a
        // no-op even though the network start flag is set.
        m.write(0x4EE618, 4, 1);
        acquire_team_data(m, host, 0x1F00000);
        EXPECT_TRUE(host.calls.empty());
    }
    // Network start: the engine hands over its shared block.
    {
        StubHost host;
        LevelLoadMemory m;
        const std::uint32_t sp = 0x1F00000;
        m.write(0x5721D0, 1, 1);
        m.write(0x4EE610, 4, 0x77);
        m.write(0x4EE620, 4, 0x9000);
        // The engine answers through memory: the first call leaves a handle at sp - 4, and the
        // second turns it into an object pointer at sp - 8.
        host.handlers[0x2EAF28] = [sp](LevelLoadMemory& mem, const std::vector<std::uint32_t>&) {
            mem.write(sp - 4, 4, 0xAAA0);
            return 0u;
        };
        host.handlers[0x2EB650] = [sp](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
            EXPECT_EQ(a, (std::vector<std::uint32_t>{sp - 8, 0xAAA0}));
            mem.write(sp - 8, 4, 0xB000);
            // The team block is reached through the object's word at 0x1C, so the stored pointer
            // has to become 0xC000 and not 0xB000.
            mem.write(0xB000 + 0x1C, 4, 0xC000);
            return 0u;
        };
        acquire_team_data(m, host, sp);
        EXPECT_EQ(host.calls,
                  (std::vector<RecordedCall>{
                      rc_sp(0x2EAF28, sp - 0x60, {sp - 4, 1, 4, 0, 0, 0, 0, 0x9000}),
                      rc(0x2EB650, {sp - 8, 0xAAA0}), rc(0x36B130, {0, 0x9000, 0x49C800, 0x1FE})}))
            << describe(host.calls);
        EXPECT_EQ(m.read(sp - 0x60, 4), 0x49C648u);
        EXPECT_EQ(m.read(sp - 0x58, 4), 0x77u);
        EXPECT_EQ(m.read(0x4EE620, 4), 0xC000u);
        // The block is now marked as borrowed, which keeps release_team_data from freeing it.
        EXPECT_EQ(m.read(0x4EE628, 1), 1u);
    }
    // A failing engine request leaves the team data alone.
    {
        StubHost host;
        LevelLoadMemory m;
        m.write(0x5721D0, 1, 1);
        m.write(0x4EE620, 4, 0x9000);
        host.handlers[0x2EAF28] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
            // Any nonzero result counts as failure here is shown with 5: the second engine call is
            // skipped and the old block is neither replaced nor freed.
            return 5u;
        };
        acquire_team_data(m, host, 0x1F00000);
        EXPECT_EQ(host.calls.size(), 1u);
        EXPECT_EQ(m.read(0x4EE620, 4), 0x9000u);
    }
}

TEST(LevelScripts, StartRunsBothFunctionsExceptOnNetworkClients) {
    struct Case {
        std::uint32_t may_start, network, is_host;
        std::size_t calls;
    };
    // The rows cover a start that is not permitted, a game without a network, a network client and
    // a network host. A client runs the first function but not the second; the host runs both.
    for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 0, 2}, Case{1, 1, 0, 1}, Case{1, 1, 1, 2}}) {
        StubHost host;
        LevelLoadMemory m;
        m.write(0x4938D0, 1, c.may_start);
        m.write(0x5721C8, 1, c.network);
        m.write(0x5721C0, 1, c.is_host);
        start_level_scripts(m, host, 0x4444);
        ASSERT_EQ(host.calls.size(), c.calls);
        if (c.calls >= 1) {
            // The two runs differ just in the function address, and their order is fixed: 0x4BD8E0
            // comes before 0x4BD900.
            EXPECT_EQ(host.calls[0], rc(0x3E1B60, {0x4444, 0x4BD8E0, 0}));
        }
        if (c.calls == 2) {
            EXPECT_EQ(host.calls[1], rc(0x3E1B60, {0x4444, 0x4BD900, 0}));
        }
    }
}

TEST(AppTeardown, NothingToTearDownTouchesOnlyTheFlagWord) {
    StubHost host;
    LevelLoadMemory m;
    // The word is written before sealing, so it can still be read afterwards. Zero in it means
    // there is nothing to tear down.
    m.write(0x3000 + 0x274, 4, 0);
    m.sealed = true;  // any other access would fail
    app_teardown(m, host, 0x3000, 0x1F00000);
    EXPECT_TRUE(host.calls.empty());
}

// An application object whose teardown runs every step.
struct TeardownFixture {
    WorldHost host;
    LevelLoadMemory m;
    static constexpr std::uint32_t app = 0x3000, archive = 0x5000, list = 0x5800, sp = 0x1F00000;
    // Each global gets its own small value, so that an argument in the recorded calls can be
    // traced back to where it was read. The count is signed and is stored as raw bits.
    explicit TeardownFixture(std::int32_t count) {
        m.write(app + 0x274, 4, 0x7000);
        m.write(app + 0x270, 4, archive);
        m.write(archive + 0x14C, 1, 1);
        m.write(archive + 0x148, 4, list);
        m.write(list + 4, 4, static_cast<std::uint32_t>(count));
        m.write(0x48A038, 4, 0x11);
        m.write(0x48A030, 4, 0x22);
        m.write(0x4EE4E8, 4, 0x6000);
        m.write(0x48A048, 4, 0x33);
        m.write(0x539248, 4, 0x44);
        // Returns 0xE00 plus the entry index, which lets the expected list show that each entry is
        // passed on to the call after it.
        host.handlers[0x36D200] = [](LevelLoadMemory&, const std::vector<std::uint32_t>& a) {
            return 0xE00 + a[1];
        };
    }
};

TEST(AppTeardown, RunsEveryStepInOrder) {
    TeardownFixture f(2);
    app_teardown(f.m, f.host, f.app, f.sp);
    // The teardown keeps its working object 0xB0 bytes below the given stack pointer, and the
    // archive calls receive that address.
    const std::uint32_t b = f.sp - 0xB0;
    // Nine calls shut down the globals and free the object at 0x7000, one prepares the working
    // object, four follow for each of the two archive entries, and two finish: 20 in all.
    const std::vector<RecordedCall> expected{
        rc(0x10DC40, {2}),
        rc(0x10CE60, {2, 0x11}),
        rc(0x10CFB0, {0x22}),
        rc(0x10CF70, {0x22}),
        rc(0x36B130, {0, 0x6000, 0x49C390, 0x7F3}),
        rc(0x10CFF0, {0x33, 5}),
        rc(0x271CD0, {0x7000}),
        rc(0x2720A0, {0x7000, 0xFFFFFFFF}),
        rc(0x36B130, {0, 0x7000, 0x49C390, 0x7FD}),
        rc(0x36E5D0, {b}),
        rc(0x36D200, {f.archive, 0}),
        rc(0x36E1B0, {b, 0xE00, f.archive, 0}),
        rc(0x36DEF0, {b}),
        rc(0x3816F0, {0x44, b}),
        rc(0x36D200, {f.archive, 1}),
        rc(0x36E1B0, {b, 0xE01, f.archive, 0}),
        rc(0x36DEF0, {b}),
        rc(0x3816F0, {0x44, b}),
        rc(0x3F9530, {0x4FFB8C, f.archive}),
        rc(0x36E220, {b, 0xFFFFFFFF}),
    };
    EXPECT_EQ(f.host.calls, expected) << describe(f.host.calls);
    // Handles are replaced by -1 and pointers by 0 once they have been given up.
    EXPECT_EQ(f.m.read(0x48A038, 4), 0xFFFFFFFFu);
    EXPECT_EQ(f.m.read(0x48A030, 4), 0xFFFFFFFFu);
    EXPECT_EQ(f.m.read(0x48A058, 4), 0xFFFFFFFFu);
    EXPECT_EQ(f.m.read(0x4EE4E8, 4), 0u);
    // With this word at zero, another teardown of the same application would return at once, as
    // the test above shows.
    EXPECT_EQ(f.m.read(f.app + 0x274, 4), 0u);
    EXPECT_EQ(f.m.read(0x533888, 4), 0u);
}

TEST(AppTeardown, ZeroOrNegativeCountStillMakesFinalCalls) {
    // The count is compared as a signed number. Read as unsigned, -3 would be over four billion
    // entries.
    for (std::int32_t count : {0, -3}) {
        TeardownFixture f(count);
        app_teardown(f.m, f.host, f.app, f.sp);
        ASSERT_GE(f.host.calls.size(), 3u);
        const std::uint32_t b = f.sp - 0xB0;
        // The call that prepares the working object is followed directly by the two final ones, so
        // the loop body did not run.
        EXPECT_EQ(f.host.calls[f.host.calls.size() - 3], rc(0x36E5D0, {b}));
        EXPECT_EQ(f.host.calls[f.host.calls.size() - 2], rc(0x3F9530, {0x4FFB8C, f.archive}));
        EXPECT_EQ(f.host.calls.back(), rc(0x36E220, {b, 0xFFFFFFFF}));
    }
}

// Both pointers are checked at the point of use, after the globals have been shut down, so an
// error leaves the teardown partly done.
TEST(AppTeardown, NullArchivePointersAreNamed) {
    {
        TeardownFixture f(1);
        f.m.write(f.app + 0x270, 4, 0);
        EXPECT_EQ(error_of([&] { app_teardown(f.m, f.host, f.app, f.sp); }),
                  "App teardown: archive is null");
        EXPECT_EQ(f.m.read(f.app + 0x274, 4), 0u);  // earlier steps keep their effect
    }
    {
        TeardownFixture f(1);
        f.m.write(f.archive + 0x148, 4, 0);
        EXPECT_EQ(error_of([&] { app_teardown(f.m, f.host, f.app, f.sp); }),
                  "App teardown: archive list is null");
    }
    {
        TeardownFixture f(1);
        // The list pointer and the count are still valid here, so it is this byte alone that ends
        // the teardown after the ninth call.
        f.m.write(f.archive + 0x14C, 1, 0);  // nothing loaded: stops quietly
        app_teardown(f.m, f.host, f.app, f.sp);
        EXPECT_EQ(f.host.calls.back(), rc(0x36B130, {0, 0x7000, 0x49C390, 0x7FD}));
    }
}

TEST(AppTeardown, ThroughSlot5UsesTheGivenStackPointer) {
    TeardownFixture f(0);
    // This stack pointer differs from the fixture's 0x1F00000, so the address in the last call
    // proves that the caller's value was used.
    host_call_sp(f.host, f.m, 0x166190, 0x1E00000, f.app);
    EXPECT_EQ(f.host.calls.back(), rc(0x36E220, {0x1E00000 - 0xB0, 0xFFFFFFFF}));
}

}  // namespace
}  // namespace tovik::world
