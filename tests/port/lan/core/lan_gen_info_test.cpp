// The generator info table over the core's game heap, with the engine's
// object calls answered by the test.
#include "gen_info.h"
#include "lan_core_fixture.h"
#include "lan_net_core.h"
#include "lan_net_library.h"

#include "console_address.h"
#include "error_text.h"
#include "level_load_host.h"
#include "lan_net_c_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lan_gen_info_test {

using tovik::lan::test::ForwardingHost;
using tovik::test::error_of;
namespace lan = tovik::lan;

constexpr std::uint32_t kObject = 0x00600000;      // the engine's record of the shared object
constexpr std::uint32_t kEngineData = 0x00601000;  // its data: the shared table
constexpr std::uint32_t kHandle = 0x00000021;
constexpr std::uint32_t kGenerators = 0x00610000;  // generator i at + 16 i, key 0x100 + i
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

class GenInfo : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build_with(lan::lan_translated_routines());
        host = std::make_unique<ForwardingHost>(*core);
        wr(0x005721C8, 1, 1);  // a network game
        wr(0x00494178, 0);     // local slot 0
        wr(0x00497570, 6);     // the class id of tGenInfoStruct
        for (std::uint32_t i = 0; i < 60; ++i) wr(generator(i), 0x100 + i);
        auto& h = host->handlers;
        h[0x002EB650] = [this](const std::vector<std::uint32_t>& a) {
            // As the engine: the slot says 0 for a handle it does not know.
            const bool known = lookup_status == 0 && a[1] == rd(lan::kGenInfoHandle) &&
                               rd(lan::kGenInfoHandle) == kHandle;
            wr(a[0], known ? kObject : 0);
            return known ? 0u : 5u;
        };
        h[0x002EAF28] = [this](const std::vector<std::uint32_t>& a) {
            create_words = a;
            create_stack = {rd(stack - 64), rd(stack - 60), rd(stack - 56), rd(stack - 52)};
            if (create_status == 0) wr(a[0], kHandle);
            return create_status;
        };
        h[0x002EC3C8] = [this](const std::vector<std::uint32_t>&) { return ++requests, 0u; };
        h[0x002EC460] = [this](const std::vector<std::uint32_t>&) { return ++releases, 0u; };
        h[0x0042B1A0] = [this](const std::vector<std::uint32_t>&) { return clock; };
        // The table's own routines call each other through the host.
        h[0x0043B190] = [this](const std::vector<std::uint32_t>& a) {
            return lan::gen_info(m(), *host, a.empty() ? 0 : a[0]);
        };
        h[0x00439670] = [this](const std::vector<std::uint32_t>&) {
            return framed([&](std::uint32_t sp) { lan::gen_info_create_table(m(), *host, sp); });
        };
        h[0x00439390] = [this](const std::vector<std::uint32_t>& a) {
            return framed([&](std::uint32_t sp) {
                lan::gen_info_apply_all(m(), *host, a[1], a[2], a.size() > 3 ? a[3] : 1, sp);
            });
        };
        h[0x00438E20] = [this](const std::vector<std::uint32_t>& a) {
            return framed([&](std::uint32_t sp) {
                lan::gen_info_apply_additions(m(), *host, a[0], a[1], sp);
            });
        };
        h[0x00439030] = [this](const std::vector<std::uint32_t>& a) {
            lan::gen_info_apply_interest(m(), *host, a[0]);
            return 0u;
        };
        h[0x00438C40] = [this](const std::vector<std::uint32_t>& a) {
            lan::gen_info_apply_owners(m(), *host, a[0]);
            return 0u;
        };
        baseline = core->c_library().heap_allocated.size();
    }
    template <class F>
    std::uint32_t framed(F f) {
        stack -= 0x200;
        f(stack);
        stack += 0x200;
        return 0;
    }
    tovik::LevelLoadMemory& m() { return core->memory; }
    std::uint32_t rd(std::uint32_t a, std::uint32_t size = 4) { return m().read(a, size); }
    void wr(std::uint32_t a, std::uint32_t v, std::uint32_t size = 4) { m().write(a, size, v); }
    static std::uint32_t generator(std::uint32_t i) { return kGenerators + 16 * i; }
    std::uint32_t table() { return rd(lan::kGenInfoTable); }
    std::uint32_t entries_with_key(std::uint32_t key) {
        std::uint32_t n = 0;
        for (std::uint32_t i = 0; i < lan::kGenInfoEntries; ++i) n += rd(table() + 8 * i) == key;
        return n;
    }
    void create() { host->call(m(), 0x00439670, {}); }
    void add(std::uint32_t i, std::uint32_t owner) {
        framed([&](std::uint32_t sp) { lan::gen_info_add(m(), *host, generator(i), owner, sp); });
    }
    void set_owner(std::uint32_t i, std::uint32_t owner) {
        framed([&](std::uint32_t sp) {
            lan::gen_info_set_owner(m(), *host, generator(i), owner, sp);
        });
    }
    void interest(std::uint32_t i, bool set) {
        framed([&](std::uint32_t sp) {
            if (set)
                lan::gen_info_set_interest(m(), *host, generator(i), 1, sp);
            else
                lan::gen_info_clear_interest(m(), *host, generator(i), 1, sp);
        });
    }
    void sync() {
        framed([&](std::uint32_t sp) { lan::gen_info_sync(m(), *host, sp); });
    }
    // A running session whose shared table lives in the engine's object,
    // owned by `owner`; entry 0 holds generator 0 without an owner.
    void shared_table(std::uint32_t owner) {
        wr(0x005721D0, 1, 1);
        wr(kObject + 4, owner);
        wr(kObject + 28, kEngineData);
        for (std::uint32_t i = 0; i < lan::kGenInfoEntries; ++i) {
            wr(kEngineData + 8 * i, kNone);
            wr(kEngineData + 8 * i + 4, 15, 1);
        }
        wr(kEngineData, 0x100);
        wr(lan::kGenInfoTable, kEngineData);
        wr(lan::kGenInfoShared, 1, 1);
        wr(lan::kGenInfoHandle, kHandle);
    }

    std::unique_ptr<ForwardingHost> host;
    std::uint32_t stack = 0x01E00000;
    std::uint32_t lookup_status = 0;
    std::uint32_t create_status = 0;
    std::uint32_t clock = 1000;
    std::uint32_t requests = 0;
    std::uint32_t releases = 0;
    std::vector<std::uint32_t> create_words;
    std::vector<std::uint32_t> create_stack;
    std::size_t baseline = 0;
};

TEST_F(GenInfo, LocalTableOwnersAndInterest) {
    // Without a network game nothing is made.
    wr(0x005721C8, 0, 1);
    EXPECT_EQ(core->call(m(), 0x0043B190, std::vector<std::uint32_t>{0x77}), 0x77u);
    EXPECT_EQ(table(), 0u);
    wr(0x005721C8, 1, 1);
    core->call(m(), 0x0043B190, std::vector<std::uint32_t>{0x77});
    ASSERT_NE(table(), 0u);
    EXPECT_EQ(entries_with_key(kNone), 55u);
    EXPECT_EQ(rd(table() + 4, 1), 15u);

    add(0, kNone);  // owner -1 is stored as 15
    add(0, 2);      // a second add keeps the one entry
    add(1, 2);
    EXPECT_EQ(entries_with_key(0x100), 1u);
    EXPECT_EQ(rd(table() + 4, 1), 15u);
    EXPECT_EQ(lan::gen_info_owner(m(), generator(0)), kNone);
    EXPECT_EQ(lan::gen_info_claimed(m(), generator(0)), 0u);
    EXPECT_EQ(lan::gen_info_owner(m(), generator(1)), 2u);
    EXPECT_EQ(lan::gen_info_claimed(m(), generator(1)), 1u);
    EXPECT_EQ(lan::gen_info_owner(m(), generator(9)), kNone);
    wr(0x00494178, 2);
    EXPECT_EQ(lan::gen_info_owned_here(m(), *host, generator(1)), 1u);
    EXPECT_EQ(lan::gen_info_owned_here(m(), *host, generator(0)), 0u);

    // The entry's byte 0xE2: owner 2, slots 1, 2 and 3 interested.
    wr(table() + 12, 0xE2, 1);
    struct Case {
        std::uint32_t generator;
        std::uint32_t slot;
        std::uint32_t answer;
    };
    const Case cases[] = {{1, 0, 0}, {1, 1, 1},     {1, 3, 1}, {1, 4, 0},  // bit 8 of a byte
                          {1, 5, 0}, {1, kNone, 1},                        // the local slot 2
                          {9, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(lan::gen_info_interested(m(), *host, generator(c.generator), c.slot), c.answer)
            << c.generator << " " << c.slot;
    // Through the dispatcher as the generator world calls it.
    EXPECT_EQ(core->call(m(), 0x0043ABA0, std::vector<std::uint32_t>{0, generator(1), 3}), 1u);
    EXPECT_EQ(core->call(m(), 0x00439C70, std::vector<std::uint32_t>{0, generator(1)}), 2u);

    // A full table drops an addition without a word.
    for (std::uint32_t i = 2; i < 60; ++i) add(i, 1);
    EXPECT_EQ(entries_with_key(0x100 + 54), 1u);
    EXPECT_EQ(entries_with_key(0x100 + 55), 0u);
    EXPECT_EQ(entries_with_key(kNone), 0u);
}

TEST_F(GenInfo, TheHostHandsItsLocalTableToTheSharedObject) {
    create();
    const std::uint32_t local = table();
    add(3, 1);
    wr(0x005721D0, 1, 1);  // the session runs
    wr(kObject + 28, kEngineData);
    create();
    ASSERT_EQ(create_words.size(), 8u);
    EXPECT_EQ(create_words, (std::vector<std::uint32_t>{0x497578, 2, 4, 0, 0, 0, 0, local}));
    EXPECT_EQ(create_stack, (std::vector<std::uint32_t>{0x4BFD38, 0, 6, 0}));
    EXPECT_EQ(table(), kEngineData);
    EXPECT_EQ(rd(lan::kGenInfoShared, 1), 1u);
    EXPECT_EQ(core->c_library().heap_allocated.count(local), 0u);
    // Made once: a second call while attached does nothing.
    create_words.clear();
    create();
    EXPECT_TRUE(create_words.empty());
}

TEST_F(GenInfo, AFailedHandOverLeavesNoFreedTable) {
    struct Case {
        const char* what;
        std::uint32_t create;
        std::uint32_t lookup;
    };
    const Case cases[] = {{"creation refused", 19, 0}, {"look-up refused", 0, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wr(0x005721D0, 0, 1);
        wr(lan::kGenInfoShared, 0, 1);
        wr(lan::kGenInfoTable, 0);
        create();
        const std::uint32_t local = table();
        add(0, 1);
        wr(0x005721D0, 1, 1);
        create_status = c.create;
        lookup_status = c.lookup;
        create();
        EXPECT_EQ(core->c_library().heap_allocated.count(local), 0u);
        EXPECT_EQ(table(), 0u);
        EXPECT_EQ(rd(lan::kGenInfoShared, 1), 1u);
        // The next update reads no table: the generator has no entry and an
        // addition waits as a pending change.
        EXPECT_EQ(lan::gen_info_owner(m(), generator(0)), kNone);
        add(0, 1);
        EXPECT_EQ(rd(lan::kGenInfoAdditions), 1u);
        sync();
        EXPECT_EQ(lan::gen_info_claimed(m(), generator(0)), 0u);
        framed([&](std::uint32_t) { lan::gen_info_reset(m(), *host); });
        EXPECT_EQ(core->c_library().heap_allocated.size(), baseline);
    }
}

TEST_F(GenInfo, PendingChangesWaitForOwnershipThenApplyOnce) {
    shared_table(1);  // owned by slot 1; this console is slot 0
    set_owner(0, 0);
    set_owner(0, 0);  // the pending copy already says so
    interest(0, true);
    interest(0, true);
    EXPECT_EQ(rd(lan::kGenInfoOwnerChanges), 1u);
    EXPECT_EQ(rd(lan::kGenInfoInterest), 1u);
    EXPECT_EQ(rd(kEngineData + 4, 1), 0x1Fu);  // the interest bit changes at once
    EXPECT_EQ(lan::gen_info_owner(m(), generator(0)), kNone);

    sync();
    EXPECT_EQ(requests, 1u);
    EXPECT_EQ(rd(lan::kGenInfoNextSync), 1500u);
    clock = 1400;
    sync();
    EXPECT_EQ(requests, 1u);

    // Ownership arrives: the engine's callback passes three words.
    wr(kObject + 4, 0);
    host->call(m(), 0x00439390, std::vector<std::uint32_t>{0, kHandle, 0xFFFFFFFE});
    EXPECT_EQ(lan::gen_info_owner(m(), generator(0)), 0u);
    EXPECT_EQ(rd(kEngineData + 4, 1), 0x10u);
    EXPECT_EQ(rd(lan::kGenInfoOwnerChanges), 0u);
    EXPECT_EQ(rd(lan::kGenInfoInterest), 0u);
    EXPECT_EQ(rd(lan::kGenInfoPublish, 1), 1u);
    EXPECT_EQ(core->c_library().heap_allocated.size(), baseline);
    framed([&](std::uint32_t sp) { lan::gen_info_publish(m(), *host, sp); });
    EXPECT_EQ(releases, 1u);
    EXPECT_EQ(rd(lan::kGenInfoPublish, 1), 0u);

    // While this console owns the object a change applies at once.
    set_owner(0, 3);
    EXPECT_EQ(lan::gen_info_owner(m(), generator(0)), 3u);
    EXPECT_EQ(rd(lan::kGenInfoOwnerChanges), 0u);
}

TEST_F(GenInfo, InterestSetThenClearedBeforeASyncLeavesOneClearingNode) {
    shared_table(1);
    interest(0, true);
    interest(0, false);
    ASSERT_EQ(rd(lan::kGenInfoInterest), 1u);
    const std::uint32_t node = rd(lan::kGenInfoInterest + 12);
    EXPECT_EQ(rd(node + 16, 1), 0u);
    // A sync with nothing else pending still only moves the clock word
    // when nothing is pending at all.
    framed([&](std::uint32_t) { lan::gen_info_reset(m(), *host); });
    EXPECT_EQ(core->c_library().heap_allocated.size(), baseline);
    EXPECT_EQ(rd(lan::kGenInfoHandle), kNone);
    sync();
    EXPECT_EQ(requests, 0u);
    EXPECT_EQ(rd(lan::kGenInfoNextSync), 1500u);
}

TEST_F(GenInfo, ADroppedPlayerLosesItsGeneratorsOnTheHostOnly) {
    for (const bool hosting : {true, false}) {
        SCOPED_TRACE(hosting ? "host" : "client");
        shared_table(0);
        wr(0x005721C0, hosting ? 1 : 0, 1);
        wr(kEngineData + 4, 0x42, 1);  // owner 2, slot 2 interested
        wr(kEngineData + 8, 0x101);
        wr(kEngineData + 12, 0x21, 1);  // owner 1, slot 1 interested
        lan::gen_info_drop_player(m(), 2);
        host->call(m(), 0x00439390, std::vector<std::uint32_t>{0, kHandle, 0xFFFFFFFE});
        EXPECT_EQ(rd(kEngineData + 4, 1), hosting ? 0x00u : 0x42u);
        EXPECT_EQ(rd(kEngineData + 12, 1), 0x21u);
        EXPECT_EQ(rd(lan::kGenInfoDropPlayers + 2, 1), 0u);
    }
}

TEST_F(GenInfo, RefusalsNameWhatIsNotPorted) {
    wr(lan::kGenInfoInterest, kNone);  // a map whose count says it is full
    struct Case {
        std::uint32_t tag;
        const char* text;
    };
    const Case cases[] = {
        {0x4BFDA0, "0043b6f0: the GenInfo interest map's length_error (00121b60) is not ported"},
        {0x4BFD00, "00437180: the NPC alive map's length_error (00121b60) is not ported"}};
    for (const Case& c : cases)
        EXPECT_EQ(error_of([&] {
                      lan::map_insert_unique_byte(m(), *host, lan::kGenInfoInterest, 5, 1, c.tag);
                  }),
                  c.text);
    EXPECT_EQ(core->call(m(), 0x00437BF0, std::vector<std::uint32_t>{}), 0u);
    wr(0x00582B88, 1, 1);
    EXPECT_EQ(error_of([&] { core->call(m(), 0x00437BF0, std::vector<std::uint32_t>{}); }),
              "00437bf0: the headset voice teardown (0x00582b88 set: 002eb650, 002ec460, "
              "00325a28, 002ec878, 0042bf90, 0042c1d0) is not ported");
}

}  // namespace lan_gen_info_test

namespace lan_gen_info_test {

// The shared table's creation reaches the engine with its ten words: eight
// register words and the name and class id from the caller's stack.
TEST_F(GenInfo, TheCoresObjectCreateTakesTwoWordsFromTheCallersStack) {
    library.library_routine = [](tovik::LevelLoadHost&, tovik::LevelLoadMemory&) { return 0u; };
    const std::uint32_t sp = 0x01E80000;
    wr(sp, 0x4BFD38);
    wr(sp + 8, 6);
    const std::uint32_t top = core->stack_pointer;
    const std::vector<std::uint32_t> eight{0x497578, 2, 4, 0, 0, 0, 0, 0x1234};
    EXPECT_EQ(core->call_with_register_args(m(), 0x002EAF28, eight, sp), 0u);
    EXPECT_EQ(library.routes.back(), "library 002eaf28 sp " + tovik::hex8(top) + " args 10");
    EXPECT_EQ(core->stack_pointer, top);
    const std::vector<std::uint32_t> seven(eight.begin(), eight.end() - 1);
    EXPECT_EQ(error_of([&] { core->call_with_register_args(m(), 0x002EAF28, seven, sp); }),
              "unhosted(0x002eaf28): an object create without its eight register arguments");
}

}  // namespace lan_gen_info_test
