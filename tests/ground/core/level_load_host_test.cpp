/*
 * Checks the fallback behaviour of a LevelLoadHost and the lookup tables of host routines. Host
 * slots without an implementation raise an error naming the address, while register-argument calls
 * are forwarded to the plain call, which StubHost records. For tables, find_host_routine looks an
 * address up and run_host_routine checks the argument count and runs the entry. Empty or exact
 * call records show which path was taken.
 */
#include "level_load_host.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "host_table.h"
#include "level_load_memory.h"
#include "stub_host.h"

namespace tovik {
namespace {

using test::error_of;
using test::rc;
using test::RecordedCall;
using test::StubHost;

TEST(LevelLoadHost, DefaultSlotsNameTheAddress) {
    StubHost host;
    LevelLoadMemory m;
    const std::uint32_t none[1] = {0};
    const std::uint64_t wide[1] = {0};
    const float floats[1] = {0.0f};
    EXPECT_EQ(error_of([&] { host.call_returning_64(m, 0x1234, none); }),
              "Level load: unhosted ZH 64-bit return service at 00001234");
    EXPECT_EQ(error_of([&] { host.call_with_64_args(m, 0x4FFB8C, wide); }),
              "Level load: unhosted ZH 64-bit argument service at 004ffb8c");
    EXPECT_EQ(error_of([&] { host.call_with_float_args(m, 0xABCDEF01, none, floats); }),
              "Level load: unhosted ZH float-argument service at abcdef01");
    // The default slots raise their errors without falling back to the recorded call.
    EXPECT_TRUE(host.calls.empty());
}

TEST(LevelLoadHost, RegisterArgsForwardEveryAddressToCall) {
    struct ForwardingHost : StubHost {
        // Use the base slot 5 for every address so forwarding is what runs.
        std::uint32_t call_with_register_args(LevelLoadMemory& memory, std::uint32_t address,
                                              std::span<const std::uint32_t> args,
                                              std::uint32_t sp) override {
            return LevelLoadHost::call_with_register_args(memory, address, args, sp);
        }
    } host;
    // Only this address gets a handler; the other one used below has none, and the stub answers it
    // with 0.
    host.handlers[0x2EAF28] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 7u;
    };
    LevelLoadMemory m;
    EXPECT_EQ(host_call_sp(host, m, 0x2EAF28, 0x1000, 1, 2), 7u);
    // The runtime serves no translated routine itself: the application
    // teardown's address goes to `call` like any other.
    EXPECT_EQ(host_call_sp(host, m, 0x166190, 0x1000, 0x3000), 0u);
    // The stack pointer 0x1000 is missing from both records: forwarding to call passes on the
    // arguments alone.
    EXPECT_EQ(host.calls,
              (std::vector<RecordedCall>{rc(0x2EAF28, {1, 2}), rc(0x166190, {0x3000})}));
}

// A table of two routines: one that takes two arguments and reports the
// stack pointer it was given, one that takes any.
std::uint32_t last_stack_pointer = 0;
constexpr HostRoutine kTable[] = {
    {0x1000, 2, "pair routine",
     [](LevelLoadHost&, LevelLoadMemory&, std::span<const std::uint32_t> a, std::uint32_t sp) {
         // The lambda captures nothing, so it reports the stack pointer through a variable outside
         // the table.
         last_stack_pointer = sp;
         return a[0] + a[1];
     }},
    {0x2000, kAnyArgumentCount, "free routine",
     [](LevelLoadHost&, LevelLoadMemory&, std::span<const std::uint32_t>, std::uint32_t) {
         return 9u;
     }},
};

TEST(HostTable, FindsRunsAndNamesWhatItCannotServe) {
    StubHost host;
    LevelLoadMemory m;
    EXPECT_EQ(find_host_routine(kTable, 0x1000), &kTable[0]);
    EXPECT_EQ(find_host_routine(kTable, 0x2000), &kTable[1]);
    // Lookup needs the exact address; one byte past an entry finds nothing.
    EXPECT_EQ(find_host_routine(kTable, 0x1001), nullptr);
    EXPECT_EQ(run_host_routine(kTable, "Area", host, m, 0x1000, std::vector<std::uint32_t>{3, 4},
                               0x1EFF0),
              7u);
    EXPECT_EQ(last_stack_pointer, 0x1EFF0u);
    // No arguments and five arguments both pass, as kAnyArgumentCount switches the count check
    // off.
    for (const auto& args :
         {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{1, 2, 3, 4, 5}}) {
        EXPECT_EQ(run_host_routine(kTable, "Area", host, m, 0x2000, args, 0), 9u);
    }
    // The entry asks for 2 arguments and gets 1. The count has to be refused, because the routine
    // reads a[1] unchecked; the message uses the entry's name.
    EXPECT_EQ(error_of([&] {
                  run_host_routine(kTable, "Area", host, m, 0x1000, std::vector<std::uint32_t>{3},
                                   0);
              }),
              "pair routine arguments");
    EXPECT_THROW(run_host_routine(kTable, "Area", host, m, 0x1000, std::vector<std::uint32_t>{}, 0),
                 std::invalid_argument);
    // An address outside the table is reported under the area name given by the caller, padded to
    // eight digits: 0xABC reads 00000abc.
    EXPECT_EQ(error_of([&] {
                  run_host_routine(kTable, "Area", host, m, 0xABC, std::vector<std::uint32_t>{}, 0);
              }),
              "Area: unhosted ZH service at 00000abc");
    // Neither the served routines nor the refused ones reached the host's own call.
    EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace tovik
