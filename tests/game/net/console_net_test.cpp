/*
 * Checks the message, lock and start-up routines that the network code shares, by writing words to
 * an emulated memory, running a routine and comparing the memory and the recorded host calls. A
 * StubHost answers the calls; clock_at prepares one whose clock routine returns a fixed time,
 * which makes stamps and latencies exact. Flags and counters live in that memory, so the order of
 * writes within a test decides which path runs.
 */
#include "console_net.h"

#include "level_load_memory.h"
#include "stub_host.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace console_net_test {

using tovik::LevelLoadMemory;
using tovik::test::rc;
using tovik::test::rc_sp;
using tovik::test::RecordedCall;
using tovik::test::StubHost;
namespace lan = tovik::lan;

constexpr std::uint32_t kMessage = 0x4000;
constexpr std::uint32_t kHeader = 0x5000;

float float_at(LevelLoadMemory& m, std::uint32_t address) {
    return std::bit_cast<float>(m.read(address, 4));
}

StubHost clock_at(std::uint32_t now) {
    StubHost host;
    // now is captured by value, so the handler stays valid after this function has returned.
    host.handlers[0x42B1A0] = [now](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return now;
    };
    return host;
}

TEST(SharedRoutines, AReceivedStampUnderASecondOldEntersTheLatency) {
    struct Case {
        std::uint32_t age;
        bool counted;
    };
    // Age is clock minus stamp as unsigned, and only values below 1000 count. Age 999 means stamp
    // 49001, stored shifted left by two with priority 2 in the low bits. Age 0xFFFFFFFF means
    // stamp 50001, one tick ahead, and the wrapped difference is far above the limit.
    for (const Case& c : {Case{999, true}, Case{1000, false}, Case{0, true},
                          Case{0xFFFFFFFF, false}}) {  // from the future: wraps
        LevelLoadMemory m;
        StubHost host = clock_at(50000);
        const std::uint32_t stamp = 50000 - c.age;
        m.write(kHeader, 4, (stamp << 2) | 2);
        m.write(kHeader + 4, 4, 0x01020003);
        EXPECT_EQ(lan::construct_received_message(m, host, kMessage, 0x55D480, kHeader), kMessage);
        EXPECT_EQ(m.read(kMessage, 4), 0x4DFD80u);
        EXPECT_EQ(m.read(kMessage + 4, 4), 0x55D480u);
        EXPECT_EQ(m.read(kMessage + 12, 4), stamp & 0x3FFFFFFF);
        EXPECT_EQ(m.read(kMessage + 20, 4), 0x01020003u);
        EXPECT_EQ(m.read(kMessage + 24, 4), 2u);
        EXPECT_EQ(m.read(kMessage + 32, 1), 5u);
        EXPECT_EQ(m.read(0x5723E8, 4), c.counted ? 1u : 0u) << c.age;
        const float seconds = c.counted ? static_cast<float>(c.age) * 0.001f : 0.0f;
        EXPECT_EQ(float_at(m, 0x5723E0), seconds) << c.age;
        EXPECT_EQ(float_at(m, 0x5723D8), seconds) << c.age;
    }
    // Two samples average.
    LevelLoadMemory m;
    StubHost host = clock_at(5000);
    // Stamps 4001 and 4999 against clock 5000 give ages 999 and 1, so the average is 0.5. The
    // memory is kept between the two samples, unlike in the loop above, so that the totals carry
    // over.
    for (const std::uint32_t stamp : {4000u + 1, 5000u - 1}) {
        m.write(kHeader, 4, stamp << 2);
        lan::construct_received_message(m, host, kMessage, 0, kHeader);
    }
    EXPECT_EQ(m.read(0x5723E8, 4), 2u);
    EXPECT_EQ(float_at(m, 0x5723D8), (999 * 0.001f + 1 * 0.001f) / 2.0f);
}

TEST(SharedRoutines, ConstructionStampsOnlyInALiveNetworkGame) {
    struct Case {
        std::uint32_t network, live;
        bool stamped;
    };
    // Both bytes have to be set for a stamp. Otherwise +12 keeps its old 0xAAAA, while +24 and +32
    // are initialised in each case.
    for (const Case& c : {Case{1, 1, true}, Case{1, 0, false}, Case{0, 1, false}}) {
        LevelLoadMemory m;
        StubHost host = clock_at(0x777);
        m.write(0x5721C8, 1, c.network);
        m.write(0x5721D0, 1, c.live);
        m.write(kMessage + 12, 4, 0xAAAA);
        m.write(kMessage + 24, 4, 9);
        EXPECT_EQ(lan::construct_message(m, host, kMessage, 0x55D480), kMessage);
        EXPECT_EQ(m.read(kMessage + 12, 4), c.stamped ? 0x777u : 0xAAAAu);
        EXPECT_EQ(m.read(kMessage + 24, 4), 0u);
        EXPECT_EQ(m.read(kMessage + 32, 1), 5u);
    }
}

TEST(SharedRoutines, ClientIndexHostAndLockQueries) {
    LevelLoadMemory m;
    StubHost host;
    host.handlers[0x2EBAF8] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(0), 4, 2);
        return 0u;
    };
    // 0xFFFFFFFF marks the index as not yet known. In a network game the host routine receives
    // this address and writes 2 there, which the second query reuses.
    m.write(0x494178, 4, 0xFFFFFFFF);
    EXPECT_EQ(lan::my_client_index(m, host), 0u);  // outside a network game
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(lan::is_host_or_offline(m), 1u);
    m.write(0x5721C8, 1, 1);
    m.write(0x5721A8, 4, 3);
    EXPECT_EQ(lan::is_host_or_offline(m), 0u);
    EXPECT_EQ(lan::my_client_index(m, host), 2u);
    EXPECT_EQ(lan::my_client_index(m, host), 2u);  // cached
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x2EBAF8, {0x494178, 3})}));

    // The lock calls the kernel only while the network thread runs.
    host.calls.clear();
    // The count rises even while 0x533880 is 0, so two locks give 2 with one kernel call. Unlock
    // returns the count that is left.
    lan::net_interrupt_lock(m, host);
    m.write(0x533880, 1, 1);
    lan::net_interrupt_lock(m, host);
    EXPECT_EQ(m.read(0x533888, 4), 2u);
    EXPECT_EQ(lan::net_interrupt_unlock(m, host), 1u);
    m.write(0x533880, 1, 0);
    EXPECT_EQ(lan::net_interrupt_unlock(m, host), 0u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x10DC40, {9}), rc(0x10DCA8, {9})}));

    m.write(0x7000 + 132, 1, 6);
    EXPECT_EQ(lan::current_action_id(m, 0x7000), 0xFFFFFFFFu);
    m.write(0x7000 + 132, 1, 2);
    // Slots are 16 bytes apart: index 2 reads 0x7000 + 32 + 8 = 0x7028. Index 6 above gives
    // 0xFFFFFFFF instead of a slot's word.
    m.write(0x7000 + 16 * 2 + 8, 4, 41);
    EXPECT_EQ(lan::current_action_id(m, 0x7000), 41u);
    EXPECT_EQ(lan::controller_or_self(m, 0x7000), 0x7000u);
    m.write(0x7000 + 88, 4, 0x8000);
    EXPECT_EQ(lan::controller_or_self(m, 0x7000), 0x8000u);
}

TEST(SharedRoutines, DeleteIfOwnedLeavesTheClassWord) {
    for (const std::uint32_t flags : {1u, 0u, 0x10000u, 0xFFFFu}) {
        LevelLoadMemory m;
        StubHost host;
        m.write(kMessage, 4, 0x123);
        EXPECT_EQ(lan::delete_if_owned(m, host, kMessage, flags), kMessage);
        EXPECT_EQ(m.read(kMessage, 4), 0x123u);
        EXPECT_EQ(host.calls.size(), flags == 1 ? 1u : 0u) << flags;
    }
}

TEST(SharedRoutines, StartUpBuildsTheGlobalsInOrder) {
    LevelLoadMemory m;
    StubHost host;
    host.handlers[0x3D8C50] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0x99u;
    };
    lan::message_globals_startup(m, host, 0x1000);
    // The routine works in a 32-byte frame below the stack address it is given. The list also
    // fixes the order: an object's own call comes before 0x100B30 is called with it, and the call
    // that yields the handle is last.
    const std::uint32_t sp = 0x1000 - 32;
    EXPECT_EQ(
        host.calls,
        (std::vector<RecordedCall>{
            rc_sp(0x3CA2E0, sp, {0x5435C0}), rc_sp(0x100B30, sp, {0x5435C0, 0x3CA4D0, 0x5435B0}),
            rc_sp(0x3CA2E0, sp, {0x5435E0}), rc_sp(0x100B30, sp, {0x5435E0, 0x3CA4D0, 0x5435D0}),
            rc_sp(0x3CA2C0, sp, {0x543600, 0x1000 - 4}),
            rc_sp(0x100B30, sp, {0x543600, 0x3CA460, 0x5435F0}),
            rc_sp(0x3D8C50, sp, {0x4BD168, 0x3C8C40, 1, 0})}));
    EXPECT_EQ(lan::message_type_handle(m), 0x99u);
    // The handle is stored 8 bytes past 0x543610, the address reported below.
    EXPECT_EQ(m.read(0x543618, 4), 0x99u);
    EXPECT_EQ(lan::message_type_handle_address(), 0x543610u);
}

TEST(SharedRoutines, EulerMatrixOfZeroAnglesIsTheIdentity) {
    const float angles[3] = {0, 0, 0};
    const float position[3] = {1.5f, -2, 3};
    float out[16];
    EXPECT_EQ(lan::matrix_from_euler(out, angles, position), out);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.5f, -2, 3, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], expected[i]) << i;
    // A quarter turn about x moves y onto z.
    const float quarter[3] = {1.5707964f, 0, 0};
    lan::matrix_from_euler(out, quarter, position);
    EXPECT_EQ(out[6], 1.0f);
    // The float used for a quarter turn isn't exactly pi/2, so its cosine is about -4e-8 and needs
    // a tolerance, while the sine rounds to exactly 1.
    EXPECT_NEAR(out[5], 0.0f, 1e-6f);
}

}  // namespace console_net_test
