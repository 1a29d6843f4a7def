/*
 * Calls console routines by address through LanNetCore and checks who answers each one, or what is
 * thrown when nobody does. The fixture's library notes the routes it is handed in library.routes,
 * so an empty list after a call means the core answered or refused by itself. The outermost stack
 * pointer is 0x01F00000, and the tests expect it back after a call, whether that call returned or
 * threw. The table tests need no built core: they check that an address has one owner among core
 * routines, handler rows and bindings. The thread tests depend on order, since a thread must be
 * created and outrank the main thread before it can be started and later woken.
 */
#include "lan_core_fixture.h"
#include "lan_net_core.h"

#include "console_address.h"
#include "error_text.h"
#include "lan_net_bindings.h"
#include "peer_message_rejected.h"

#include <gtest/gtest.h>
#include <map>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lan_call_dispatch_test {

using tovik::LevelLoadHost;
using tovik::LevelLoadMemory;
using tovik::lan::LanNetCore;
using tovik::test::error_of;

// Tail of the refusal for an address that nothing serves; the tests put "unhosted(0x...): " with
// the eight-digit address in front of it.
constexpr const char* kNotPorted = "not ported (LAN phase 3: docs/areas/lan.md)";

// Gives each test a freshly built core and one way in, call(), which hands the arguments over as
// plain 32-bit words.
class CallDispatch : public ::testing::Test, protected tovik::lan::test::BuiltCore {
protected:
    void SetUp() override {
        build();
        // Clears whatever building the core may have recorded, so the tests can compare the list
        // with their own calls alone.
        library.routes.clear();
    }
    std::uint32_t call(std::uint32_t address, std::vector<std::uint32_t> args) {
        return core->call(core->memory, address, args);
    }
};

// A received message's callback that nothing here serves (a type this
// console never handles, such as a system message of type 0x13) is the
// sender's doing: refused as a peer's bad message, as is any unserved
// routine its handling reaches, while the same address called from this
// console's own code is still this side's fault.
TEST_F(CallDispatch, AReceivedMessageOfATypeNothingHandlesIsThePeersFault) {
    constexpr std::uint32_t kRequestServersCallback = 0x002E6DC8;
    // A nonzero value here marks a message as being delivered, and that alone turns the refusals
    // below into PeerMessageRejected.
    library.delivering_callback = kRequestServersCallback;
    // error_of yields only the text, so a catch clause is used to check the exception's type as
    // well.
    try {
        call(kRequestServersCallback, {0, 0, 1, 0x00600000});
        // Without this a call that returned normally would skip the handler and the test would
        // pass having checked nothing.
        ADD_FAILURE() << "an unhandled message type ran";
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        EXPECT_STREQ(refusal.what(),
                     "unhosted(0x002e6dc8): a received message of a type this console does not "
                     "handle");
    }
    // So is a routine the message's handling reaches that nothing here
    // serves (a class routine of an object the message made): the message
    // is dropped, naming both, instead of ending the level.
    try {
        call(0x002ECF0C, {});
        ADD_FAILURE() << "an unserved routine ran for a received message";
    } catch (const tovik::lan::PeerMessageRejected& refusal) {
        EXPECT_EQ(refusal.what(),
                  std::string("unhosted(0x002ecf0c): a received message (callback 0x002e6dc8) "
                              "reached a routine this console does not serve: ") +
                      kNotPorted);
    }
    // Outside a delivery the same routine is this side's missing piece.
    library.delivering_callback = 0;
    // With no delivery under way both addresses give the plain refusal, even the one that was the
    // callback a moment ago.
    EXPECT_EQ(error_of([&] { call(0x002ECF0C, {}); }),
              std::string("unhosted(0x002ecf0c): ") + kNotPorted);
    EXPECT_EQ(error_of([&] { call(kRequestServersCallback, {}); }),
              std::string("unhosted(0x002e6dc8): ") + kNotPorted);
}

TEST_F(CallDispatch, AnswersConstantsAndMissingWordsReadZero) {
    struct Case {
        std::uint32_t address;
        std::vector<std::uint32_t> args;
        std::uint32_t result;
    };
    // The second row works out as 3 * 16 + 0x100 + 0xf0 = 0x220. In the first the missing word
    // counts as 0, which leaves 0x1f0.
    const Case cases[] = {
        {0x0012F5D0, {0x100}, 0x1F0},       // a1 missing: a0 + 0xf0
        {0x0012F5D0, {0x100, 3}, 0x220},    // a1 * 16 + a0 + 0xf0
        {0x0015ACA0, {}, 0},                // a0 missing
        {0x0040D2D0, {0xABCD, 1}, 0xABCD},  // the first word
        {0x003241C8, {}, 0xFFFFFFFF},
        {0x001314F0, {}, 0x01D38600},
        {0x002D7C60, {}, 4},
        {0x01D38F00, {}, 0},
        {0x01D38F04, {}, 1},
        {0x01D38F08, {}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call(c.address, c.args), c.result) << std::hex << c.address;
    // None of these calls reached the library, so the answers came from the core itself.
    EXPECT_TRUE(library.routes.empty());
}

TEST(CoreRoutineTable, EachAddressIsAnsweredFromOneEntry) {
    const auto table = LanNetCore::core_routines();
    ASSERT_FALSE(table.empty());
    EXPECT_NO_THROW(tovik::lan::check_core_routines(table));
    // Compares entry addresses, not contents. If an address were listed twice, the lookup could
    // return only one of the two entries and the other would fail here.
    for (const tovik::lan::LanCoreRoutine& routine : table)
        EXPECT_EQ(LanNetCore::find_core_routine(routine.address), &routine)
            << std::hex << routine.address;
    // Four bytes past a served address, then both ends of the address range: the lookup must match
    // exactly and not settle for the nearest entry.
    EXPECT_EQ(LanNetCore::find_core_routine(0x0012F5D4), nullptr);
    EXPECT_EQ(LanNetCore::find_core_routine(0), nullptr);
    EXPECT_EQ(LanNetCore::find_core_routine(0xFFFFFFFF), nullptr);
}

TEST(CoreRoutineTable, AnAddressAnsweredTwiceOrHidingABindingIsRefused) {
    std::vector<tovik::lan::LanCoreRoutine> doubled(LanNetCore::core_routines().begin(),
                                                    LanNetCore::core_routines().end());
    // The copy goes at the end, away from its twin at index 3, so the check has to find duplicates
    // that are not neighbours. The table needs at least four entries for this.
    doubled.push_back(doubled[3]);
    EXPECT_EQ(error_of([&] { tovik::lan::check_core_routines(doubled); }),
              "LanNetCore: console routine " + tovik::hex8(doubled[3].address) +
                  " is listed twice in the core routine table.");
    const tovik::lan::LanBinding& bound = tovik::lan::lan_bindings().front();
    std::vector<tovik::lan::LanCoreRoutine> hiding(LanNetCore::core_routines().begin(),
                                                   LanNetCore::core_routines().end());
    // Any handler will do here, because the clash is about the address alone; the first entry's is
    // borrowed.
    hiding.push_back({bound.address, hiding.front().run});
    EXPECT_EQ(error_of([&] { tovik::lan::check_core_routines(hiding); }),
              "LanNetCore: console routine " + tovik::hex8(bound.address) +
                  " is answered by the core routine table and bound to " + bound.routine + ".");
}

// The row whose table holds the handler the core finds for `address`.
const tovik::lan::LanHandlerRow* row_serving(std::uint32_t address) {
    const tovik::lan::LanHandler* found = LanNetCore::find_handler(address);
    for (const tovik::lan::LanHandlerRow& row : LanNetCore::handler_rows()) {
        const auto table = row.handlers();
        // Tests whether the found entry lies inside this row's array, so it names the row the
        // lookup really used and not just one that lists the same address. An address without a
        // handler gives nullptr.
        if (found != nullptr && found >= table.data() && found < table.data() + table.size()) return &row;
    }
    return nullptr;
}

// Walks all rows twice over: first to count how often an address is listed and to see that its
// lookup lands in the listing row, then to check each distinct address once against the lookup and
// the core routine table.
TEST(HandlerTable, EachServedAddressIsInExactlyOnePartsTableAndReachesItsHandler) {
    const auto rows = LanNetCore::handler_rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_NO_THROW(tovik::lan::check_handler_rows(rows, LanNetCore::core_routines()));
    std::map<std::uint32_t, int> tables_listing;
    for (const tovik::lan::LanHandlerRow& row : rows) {
        EXPECT_FALSE(row.handlers().empty()) << row.name;
        for (const tovik::lan::LanHandler& handler : row.handlers()) {
            EXPECT_NE(handler.serve, nullptr) << row.name << " " << std::hex << handler.address;
            ++tables_listing[handler.address];
            EXPECT_EQ(row_serving(handler.address), &row)
                << row.name << " " << std::hex << handler.address;
        }
    }
    for (const auto& [address, count] : tables_listing) {
        // The count runs across rows and within a row, so a duplicate in either place makes it 2.
        EXPECT_EQ(count, 1) << std::hex << address;
        // Within its table too: one line an address.
        const tovik::lan::LanHandler* found = LanNetCore::find_handler(address);
        ASSERT_NE(found, nullptr) << std::hex << address;
        EXPECT_EQ(found->address, address);
        // Handlers and core routines must not overlap, otherwise one table would hide the other's
        // answer.
        EXPECT_EQ(LanNetCore::find_core_routine(address), nullptr) << std::hex << address;
    }
    // The inventory's weapon slots are one row's, whether or not the play's
    // slot binding is installed.
    ASSERT_NE(row_serving(0x00143DF0), nullptr);
    EXPECT_EQ(row_serving(0x00143DF0)->name, "humans");
    for (const std::uint32_t unserved : {0x0012ED00u /* a core routine */, 0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(row_serving(unserved), nullptr) << std::hex << unserved;
        EXPECT_EQ(LanNetCore::find_handler(unserved), nullptr) << std::hex << unserved;
    }
}

TEST(HandlerTable, AnAddressServedTwiceOrHiddenByACoreRoutineIsRefusedByName) {
    using tovik::lan::LanHandler;
    using tovik::lan::LanHandlerRow;
    // The handlers are null because check_handler_rows is tested here on addresses and names, and
    // nothing is dispatched. Static storage lets the lambdas below use the tables without
    // capturing them.
    static constexpr LanHandler kEngine[] = {{0x002212D0, nullptr}, {0x00143DF0, nullptr}};
    static constexpr LanHandler kHumans[] = {{0x00143DF0, nullptr}, {0x001439B0, nullptr}};
    static constexpr LanHandler kCore[] = {{0x0012ED00, nullptr}};
    static constexpr LanHandler kTwice[] = {{0x001439B0, nullptr}, {0x001439B0, nullptr}};
    const auto engine = [] { return std::span<const LanHandler>(kEngine); };
    const auto humans = [] { return std::span<const LanHandler>(kHumans); };
    const auto core = [] { return std::span<const LanHandler>(kCore); };
    const auto twice = [] { return std::span<const LanHandler>(kTwice); };
    // The two tables share only 0x00143DF0, and the message names the rows in their listed order.
    const LanHandlerRow doubled[] = {{"engine objects", engine}, {"humans", humans}};
    EXPECT_EQ(error_of([&] { tovik::lan::check_handler_rows(doubled, {}); }),
              "LanNetCore: console routine 00143df0 is served by the handler rows engine objects and "
              "humans.");
    // A duplicate inside one table is reported in the same form, with the row's name on both
    // sides.
    const LanHandlerRow in_one_table_twice[] = {{"humans", twice}};
    EXPECT_EQ(
        error_of([&] { tovik::lan::check_handler_rows(in_one_table_twice, {}); }),
        "LanNetCore: console routine 001439b0 is served by the handler rows humans and humans.");
    // These two tables have no address in common, so the repeated row name is the only thing left
    // to refuse.
    const LanHandlerRow named_twice[] = {{"humans", engine}, {"humans", core}};
    EXPECT_EQ(error_of([&] { tovik::lan::check_handler_rows(named_twice, {}); }),
              "LanNetCore: the handler row humans is listed twice.");
    // The rows do not clash with each other; the refusal comes from the real core routine table,
    // which already answers 0x0012ED00.
    const LanHandlerRow hidden[] = {{"humans", humans}, {"c library", core}};
    EXPECT_EQ(error_of([&] { tovik::lan::check_handler_rows(hidden, LanNetCore::core_routines()); }),
              "LanNetCore: console routine 0012ed00 is served by the handler row c library and answered "
              "by the core routine table.");
}

TEST_F(CallDispatch, TheDefaultChainRoutesByExactAddressAndRange) {
    struct Case {
        std::uint32_t address;
        std::string route;  // empty: refused as not ported
        std::string error;
    };
    // The rows pin both edges of each range. The engine API runs from 0x002E9320 to 0x002ECF08
    // inclusive, with the words just outside refused as not ported. The kernel range runs from
    // 0x0010C000 to 0x0010F3FF and has its own message. For the registration routine, "now" is
    // 0x1000 below the caller's stack pointer: 0x01F00000 becomes 0x01EFF000.
    const Case cases[] = {
        {0x00166000, "registration 00166000 sp 01f00000 now 01eff000", ""},
        {0x00300000, "library 00300000 sp 01f00000 args 2", ""},
        {0x002E9320, "engine api 002e9320", ""},
        {0x002ECF08, "engine api 002ecf08", ""},
        {0x002ECF0C, "", std::string("unhosted(0x002ecf0c): ") + kNotPorted},
        {0x002E931C, "", std::string("unhosted(0x002e931c): ") + kNotPorted},
        {0x0010F3FF, "", "unhosted(0x0010f3ff): an ZH kernel call"},
        {0x0010C000, "", "unhosted(0x0010c000): an ZH kernel call"},
        {0x0010F400, "", std::string("unhosted(0x0010f400): ") + kNotPorted},
        {0x0010BFFC, "", std::string("unhosted(0x0010bffc): ") + kNotPorted},
        // A near neighbour of a constant case is not served by it.
        {0x0012F5D4, "", std::string("unhosted(0x0012f5d4): ") + kNotPorted},
    };
    for (const Case& c : cases) {
        library.routes.clear();
        const std::string error = error_of([&] { call(c.address, {1, 2}); });
        EXPECT_EQ(error, c.error) << std::hex << c.address;
        if (c.route.empty())
            EXPECT_TRUE(library.routes.empty()) << std::hex << c.address;
        else
            EXPECT_EQ(library.routes, std::vector<std::string>{c.route}) << std::hex << c.address;
        // Checked for refused addresses too, so a throw must not leave the stack pointer lowered
        // for the next case.
        EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    }
    EXPECT_EQ(call(0x001161A0, {}), 0u);
    EXPECT_EQ(call(0x001161F8, {}), 0u);
    // This address lies inside the kernel range and still answers 0, so single services are
    // matched before the range as a whole is refused.
    EXPECT_EQ(call(0x0010DCA8, {9}), 0u);
}

// One byte past an entry must never find a handler. What follows depends on the default chain,
// which may still route the address because it falls in one of its ranges, so the refusal text is
// checked only when no route was recorded.
TEST_F(CallDispatch, ANeighbourOfAServedAddressIsNotServedByItsTableAndIsRefusedWithOneLine) {
    for (const tovik::lan::LanHandlerRow& row : LanNetCore::handler_rows()) {
        for (const tovik::lan::LanHandler& handler : row.handlers()) {
            const std::uint32_t neighbour = handler.address + 1;  // never a routine's entry
            ASSERT_EQ(LanNetCore::find_handler(neighbour), nullptr) << std::hex << neighbour;
            library.routes.clear();
            const std::string error = error_of([&] { call(neighbour, {1, 2}); });
            // A refusal has to stay on one line, whichever part of the chain wrote it.
            EXPECT_EQ(error.find('\n'), std::string::npos) << error;
            // What the default chain does not route is refused, naming it.
            if (library.routes.empty()) {
                const std::string refused = "unhosted(0x" + tovik::hex8(neighbour) + "): ";
                EXPECT_EQ(error.substr(0, refused.size()), refused) << row.name;
            }
            EXPECT_EQ(core->stack_pointer, 0x01F00000u) << std::hex << neighbour;
        }
    }
}

// The same library routine runs twice, the outer run calling the inner one. A library call takes
// 0x200 bytes of stack: 0x01F00000 gives 0x01EFFE00 outside and 0x01EFFC00 inside. The inner run
// calls the registration routine, sees its own value again and throws; back in the outer run the
// pointer must be 0x01EFFE00.
TEST_F(CallDispatch, NestedFramesRestoreTheStackAlsoWhenTheInnerRoutineThrows) {
    std::vector<std::uint32_t> seen;
    library.library_routine = [&](LevelLoadHost& host, LevelLoadMemory& m) -> std::uint32_t {
        auto& c = static_cast<LanNetCore&>(host);
        seen.push_back(c.stack_pointer);
        // One entry in the list means this is the outer run; the inner run has already pushed its
        // own value and finds two.
        if (seen.size() == 1) {
            // The library routine calls a registration routine, which
            // calls a routine nobody serves.
            library.registers_messages = true;
            EXPECT_EQ(error_of([&] { host_call(host, m, 0x00300000); }),
                      std::string("unhosted(0x12345678): ") + kNotPorted);
            seen.push_back(c.stack_pointer);
            return 0;
        }
        host_call(host, m, 0x00166000);
        seen.push_back(c.stack_pointer);
        throw std::runtime_error("unhosted(0x12345678): " + std::string(kNotPorted));
    };
    call(0x00300000, {});
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x01EFFE00, 0x01EFFC00, 0x01EFFC00, 0x01EFFE00}));
    // Routes 0 and 1 are the two library calls. The registration frame takes 0x1000 bytes from
    // 0x01EFFC00, which gives 0x01EFEC00.
    EXPECT_EQ(library.routes[2], "registration 00166000 sp 01effc00 now 01efec00");
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
}

// Follows one thread, with ID 2, through refusal, creation, priority changes, start, wake-ups and
// exit. Later steps rely on the state left by earlier ones, so their order matters.
TEST_F(CallDispatch, KernelThreadServicesRunTheEngineThreadPassByPass) {
    LevelLoadMemory& m = core->memory;
    const std::uint32_t block = 0x00600000;
    // The parameter block has the entry address at +4 and the starting priority at +20.
    m.write(block + 4, 4, 0x004295E0);
    m.write(block + 20, 4, 32);
    EXPECT_EQ(error_of([&] {
                  call(0x0010CF80, {2, 0});
              }),
              "unhosted(0x0010cf80): StartThread of an unknown thread");
    // No thread sleeps: the wake-up finds nothing to wake.
    EXPECT_EQ(call(0x0010E010, {2}), 2u);
    EXPECT_EQ(core->hne_thread_wakes, 0u);
    EXPECT_EQ(call(0x0010CF60, {block}), 2u);
    EXPECT_EQ(error_of([&] { call(0x0010CF60, {block}); }),
              "unhosted(0x0010cf60): a second HNE thread");
    // Equal priorities (the main thread's is 0 and the thread's 0 too) do
    // not let it start; a smaller number outranks a larger one.
    EXPECT_EQ(call(0x0010CFF0, {2, 0}), 0u);
    EXPECT_EQ(error_of([&] {
                  call(0x0010CF80, {2, 0});
              }),
              "unhosted(0x0010cf80): a HNE thread that does not outrank the main thread");
    // Thread ID 0 stands for the main thread here. Once it has 64 and the thread has 32, the
    // thread outranks it.
    EXPECT_EQ(call(0x0010CFF0, {0, 64}), 0u);
    EXPECT_EQ(call(0x0010CFF0, {2, 32}), 0u);
    EXPECT_EQ(call(0x0010D060, {2, 0x00601000}), 0u);
    // The status call writes the current priority at +24 of the buffer, not at +20 where the
    // creation block has it.
    EXPECT_EQ(m.read(0x00601000 + 24, 4), 32u);
    EXPECT_EQ(call(0x0010D060, {0, 0x00601000}), 0u);
    EXPECT_EQ(m.read(0x00601000 + 24, 4), 64u);
    EXPECT_EQ(call(0x0010CF80, {2, 0}), 0u);
    // Starting runs the first pass at once and on the thread's own stack, after which the caller's
    // stack pointer is back and the thread sleeps.
    EXPECT_EQ(library.routes.back(), "thread pass sp 00582500");
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    EXPECT_TRUE(core->hne_thread_sleeping);
    // A pass that wakes its own thread finds it awake: no second pass.
    library.thread_step = [&](std::uint32_t& state, LevelLoadMemory&, LevelLoadHost&) {
        EXPECT_EQ(call(0x0010E010, {2}), 2u);
        EXPECT_EQ(error_of([&] { core->wake_hne_thread(); }),
                  "unhosted(0x0010e010): the HNE thread woken from itself");
        state = 1;
        return true;
    };
    EXPECT_EQ(call(0x0010E010, {2}), 2u);
    // The wake from outside and the one from inside the pass both count. The direct
    // wake_hne_thread call was refused and does not.
    EXPECT_EQ(core->hne_thread_wakes, 2u);
    // The pass that exits ends the thread; then a new one may be created.
    library.thread_step = [](std::uint32_t& state, LevelLoadMemory&, LevelLoadHost&) {
        state = 2;
        return false;
    };
    EXPECT_EQ(call(0x0010E010, {2}), 2u);
    EXPECT_FALSE(core->hne_thread);
    EXPECT_FALSE(core->hne_thread_sleeping);
    // After the exit the direct wake is refused, unlike the kernel call for ID 2 before creation,
    // which quietly did nothing.
    EXPECT_EQ(error_of([&] { core->wake_hne_thread(); }),
              "unhosted(0x0010e010): the HNE thread is not running");
    EXPECT_EQ(error_of([&] { call(0x0010E010, {3}); }),
              "unhosted(0x0010e010): iWakeupThread of an unknown thread");
    EXPECT_EQ(error_of([&] {
                  call(0x0010CFF0, {1, 0});
              }),
              "unhosted(0x0010cff0): ChangeThreadPriority of an unknown thread");
    EXPECT_EQ(error_of([&] {
                  call(0x0010D060, {2, 0});
              }),
              "unhosted(0x0010d060): ReferThreadStatus of an unknown thread");
    EXPECT_EQ(call(0x0010CF60, {block}), 2u);
    m.write(block + 4, 4, 0x00400000);
    // Drops the thread just created, so that the next refusal is about the changed entry address
    // and not about a second thread.
    core->hne_thread.reset();
    EXPECT_EQ(error_of([&] { call(0x0010CF60, {block}); }),
              "unhosted(0x0010cf60): a thread entry other than 004295e0");
    EXPECT_EQ(error_of([&] {
                  call(0x0010CE40, {9, 0x00400000, 0});
              }),
              "unhosted(0x0010ce40): an interrupt handler other than TIM0's");
    // The first and last arguments are the same as in the refused call, so acceptance turns on the
    // handler address alone.
    EXPECT_EQ(call(0x0010CE40, {9, 0x004292B0, 0}), 1u);
    // An address in the kernel range with no service behind it gets the general refusal.
    EXPECT_EQ(error_of([&] { call(0x0010D100, {}); }), "unhosted(0x0010d100): an ZH kernel call");
}

TEST_F(CallDispatch, AThreadPassThatFailsRestoresTheStackAndPropagates) {
    LevelLoadMemory& m = core->memory;
    m.write(0x00600004, 4, 0x004295E0);
    m.write(0x00600014, 4, 1);
    // Gives the main thread 5 so that the new thread's priority of 1 outranks it. At the main
    // thread's initial 0 the start would be refused before a pass could run.
    call(0x0010CFF0, {0, 5});
    call(0x0010CF60, {0x00600000});
    library.thread_step = [](std::uint32_t&, LevelLoadMemory&, LevelLoadHost&) -> bool {
        throw std::runtime_error("HNE thread 004295e0 resumed after its exit");
    };
    // The pass's exception must come through the kernel call with its text unchanged, without an
    // "unhosted" prefix.
    EXPECT_EQ(error_of([&] { call(0x0010CF80, {2, 0}); }),
              "HNE thread 004295e0 resumed after its exit");
    EXPECT_EQ(core->stack_pointer, 0x01F00000u);
    // The running flag must be cleared on the exception path as well, or the core would still take
    // itself to be inside a pass.
    EXPECT_FALSE(core->hne_thread_running);
}

}  // namespace lan_call_dispatch_test
