/*
 * Drives the session code over simulated console memory and a stub host that records calls. A test
 * writes the flags and records a routine reads, installs handlers for the host addresses whose
 * answers matter, runs the routine, and then checks memory and the recorded calls. The tests cover
 * the timer and the thread it wakes, the connection state as callbacks move it, the periodic
 * update and announcements, and the headset and team data. Many steps build on the memory left by
 * the step before, so their order within a test matters.
 */
#include "network_session.h"

#include "error_text.h"
#include "level_load_memory.h"
#include "stub_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace network_session_test {

using tovik::LevelLoadMemory;
using tovik::test::error_of;
using tovik::test::rc;
using tovik::test::RecordedCall;
using tovik::test::StubHost;
namespace lan = tovik::lan;

// Stack pointer handed to the routines. They keep temporaries below it, so expected calls name
// addresses such as kSp - 48 or kSp - 112, and a changed frame layout shows up as a failed
// comparison.
constexpr std::uint32_t kSp = 0x00F00000;
// One byte holding the connection state. In these tests 8 is the state before a start, 9 is a
// client with one of its two callbacks done, 10 is started, 11 is a failed start and 7 is a
// session ended by the host leaving.
constexpr std::uint32_t kState = 0x005724B0;

// Drops the arguments, for checks where only the order of the calls matters.
std::vector<std::uint32_t> addresses(const StubHost& host) {
    std::vector<std::uint32_t> out;
    for (const RecordedCall& c : host.calls) out.push_back(c.address);
    return out;
}

// Googletest builds a new fixture for each test, so memory and recorded calls start fresh. The
// default is a hosting console; a test for the client side clears 0x005721C0 or builds its own
// memory and host.
struct Session : ::testing::Test {
    LevelLoadMemory m;
    StubHost host;
    Session() {
        m.write(0x005721C8, 1, 1);  // a network game
        m.write(0x005721C0, 1, 1);  // this console hosts
    }
};

// Setup registers the interrupt handler and programs the timer. Each interrupt then adds one to
// the counter at 0x00572538, and the thread is woken once that counter is 100 ahead of the mark at
// 0x00582540.
TEST_F(Session, TheTimerWakesTheThreadEvery100Periods) {
    host.handlers[0x0010CE40] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 1u; };
    EXPECT_EQ(lan::network_timer_setup(m, host), 1u);
    EXPECT_EQ(m.read(0x10000010, 4), 0x382u);
    EXPECT_EQ(m.read(0x10000020, 4), 586u);
    EXPECT_EQ(m.read(0x00572518, 4), 1u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x0010CE40, {9, 0x004292B0, 0}),
                                                     rc(0x0010DCA8, {9})}));
    host.calls.clear();
    // When the registration answers 0xFFFFFFFF, setup answers 0 and the following call to
    // 0x0010DCA8 is not made.
    host.handlers[0x0010CE40] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 0xFFFFFFFFu;
    };
    EXPECT_EQ(lan::network_timer_setup(m, host), 0u);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x0010CE40}));
    host.calls.clear();

    m.write(0x00572528, 1, 1);
    m.write(0x00572510, 4, 2);
    // Counter and mark both start at 7. After 99 ticks the counter is 106 and nothing is called;
    // the 100th makes it 107, wakes thread 2 and moves the mark to 107.
    m.write(0x00582540, 4, 7);
    m.write(0x00572538, 4, 7);
    host.handlers[0x0010E010] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 2u; };
    const auto tick = [&] {
        // Stands in for the hardware: it raises the compare flag and leaves a count other than 0,
        // so that the reset to 0 checked below is visible.
        m.write(0x10000010, 4, m.read(0x10000010, 4) | 0x400);
        m.write(0x10000000, 4, 33);
        lan::network_timer_interrupt(m, host);
    };
    for (int i = 0; i < 99; ++i) tick();
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(m.read(0x00572538, 4), 106u);
    tick();
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x0010E010, {2})}));
    EXPECT_EQ(m.read(0x00582540, 4), 107u);
    EXPECT_EQ(m.read(0x10000000, 4), 0u);
    // A wake-up that does not answer the thread's id is printed.
    host.calls.clear();
    host.handlers[0x0010E010] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 0u; };
    for (int i = 0; i < 100; ++i) tick();
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x0010E010, {2}), rc(0x0010F388, {0x004BF990})}));
    // Without the compare flag nothing is counted.
    m.write(0x10000010, 4, 0x382);
    lan::network_timer_interrupt(m, host);
    // Two rounds of 100 ticks took the counter from 7 to 207, and the interrupt without the flag
    // leaves it there.
    EXPECT_EQ(m.read(0x00572538, 4), 207u);
}

// The thread body is written as a resumable step. The state word says where to continue: 0 is the
// first entry, 1 is the loop after a pause, 2 is finished. The function answers true while the
// thread still has work and false once it has exited.
TEST_F(Session, TheThreadStepRunsTheUpdateUntilItIsAskedToStop) {
    std::uint32_t state = 0;
    EXPECT_TRUE(lan::hne_thread_step(state, m, host));
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x00429D30, 0x001161F8, 0x0010D080}));
    host.calls.clear();
    // A resumed step first makes the call 0x001161A0 that follows the pause, then runs the update
    // 0x00429D30 again. The first entry has no pause behind it and starts with the update.
    EXPECT_TRUE(lan::hne_thread_step(state, m, host));
    EXPECT_EQ(addresses(host),
              (std::vector<std::uint32_t>{0x001161A0, 0x00429D30, 0x001161F8, 0x0010D080}));
    host.calls.clear();
    // With the stop request set, the step skips the update, sets the finished byte at 0x00572500
    // and ends with 0x0010CFA0. session_begin waits for that same byte.
    m.write(0x00572530, 1, 1);
    EXPECT_FALSE(lan::hne_thread_step(state, m, host));
    EXPECT_EQ(state, 2u);
    EXPECT_EQ(m.read(0x00572500, 1), 1u);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x001161A0, 0x001161F8, 0x0010CFA0}));
    EXPECT_EQ(error_of([&] { lan::hne_thread_step(state, m, host); }),
              "HNE thread 004295e0 resumed after its exit");
}

TEST_F(Session, StartingTheThreadCreatesItOnce) {
    m.write(0x00572510, 4, 2);
    // The thread's parameter record lies in the caller's frame at kSp - 48, so it is checked
    // during the call, while its contents are known to be current.
    host.handlers[0x0010CF60] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        EXPECT_EQ(mem.read(a.at(0) + 4, 4), 0x004295E0u);
        EXPECT_EQ(mem.read(a.at(0) + 20, 4), 5u);
        EXPECT_EQ(mem.read(a.at(0) + 8, 4), 0x00572540u);
        return 2u;
    };
    EXPECT_EQ(lan::start_thread_with_entry(m, host, 0x004295E0, kSp), 1u);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x0010CFF0, {2, 10}),
                                                     rc(0x0010CF60, {kSp - 48}),
                                                     rc(0x0010CF80, {2, 0})}));
    // This is the id the create call answered; the call to 0x0010CF80 above received the same 2.
    EXPECT_EQ(m.read(0x00572520, 4), 2u);
    EXPECT_EQ(m.read(0x00533880, 1), 1u);
    EXPECT_EQ(m.read(0x00572528, 1), 1u);
    host.calls.clear();
    // The marks left in memory by the first start make the second call answer 1 without reaching
    // the host.
    EXPECT_EQ(lan::start_thread_with_entry(m, host, 0x004295E0, kSp), 1u);
    EXPECT_TRUE(host.calls.empty());
}

// Connecting only marks a word with 0x0FFFFFFE. The next network_update sends the level
// information and turns the mark into 0xFFFFFFFF, which keeps a later update from sending it
// again.
TEST_F(Session, ConnectedClientsGetTheLevelInformationOnce) {
    // Slot 0 leaves the host words alone; slot 2 marks its word.
    m.write(0x00600000, 4, 0);
    m.write(0x00600004, 4, 0);
    lan::on_player_connected(m, host, 0x00600000);
    m.write(0x00600004, 4, 2);
    // Set beforehand so that the check below can see the second connection clear it.
    m.write(0x0057241A, 1, 1);
    lan::on_player_connected(m, host, 0x00600000);
    EXPECT_EQ(m.read(0x00572428, 4), 0u);
    EXPECT_EQ(m.read(0x0057242C, 4), 0x0FFFFFFEu);
    // Both connections are counted, including slot 0, which left no mark.
    EXPECT_EQ(m.read(0x005723F0, 4), 2u);
    EXPECT_EQ(m.read(0x0057241A, 1), 0u);
    EXPECT_EQ(m.read(0x005723C8, 1), 0u);

    m.write(0x00494198, 4, 12);
    m.write(0x005721A8, 4, 0);
    // Plays the packer: it checks that the message carries level 12 from 0x00494198, writes the
    // message type 0x33 through its third argument and answers the packed length 12.
    host.handlers[0x00440450] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        EXPECT_EQ(mem.read(a.at(0) + 36, 4), 12u);
        mem.write(a.at(2), 4, 0x33);
        return 12u;
    };
    EXPECT_EQ(lan::network_update(m, host, kSp), 0xFFFFFFu);  // the update is not enabled
    EXPECT_EQ(m.read(0x0057242C, 4), 0xFFFFFFFFu);
    // The message is built at kSp - 112, packed into the 32 bytes at kSp - 144, sent and then
    // destroyed. The type 0x33 and the length 12 from the packer reappear as the fifth and sixth
    // arguments of the send.
    const std::vector<RecordedCall> expected{
        rc(0x003C9E30, {kSp - 112, 0x005839A0}),
        rc(0x00440450, {kSp - 112, 0, kSp - 32, 0, 0, 32, kSp - 144}),
        rc(0x002EA0A0, {64, 0, 2, 2, 0x33, 12, kSp - 144}),
        rc(0x003C9D60, {kSp - 112, 0}),
    };
    EXPECT_EQ(host.calls, expected) << tovik::test::describe(host.calls);
    host.calls.clear();
    lan::network_update(m, host, kSp);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Session, TheUpdateRunsTheEngineAndReadsItsStatus) {
    m.write(0x005723D0, 1, 1);
    m.write(0x005721A8, 4, 0);
    host.handlers[0x002EC4F8] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return 17u;
    };
    // The status record holds one word per client from +4 on. The three values take different
    // paths, yet the call list below contains 0x00128AA8 only once.
    host.handlers[0x002EC580] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(0) + 4, 4, 17);  // client 0: not 12
        mem.write(a.at(0) + 8, 4, 2);   // client 1: 2 is expected
        mem.write(a.at(0) + 12, 4, 5);  // client 2: unexpected
        return 0u;
    };
    m.write(0x0055C990, 4, 0xFFFFFFFF);  // no announcement yet
    EXPECT_EQ(lan::network_update(m, host, kSp), 17u);
    EXPECT_EQ(m.read(0x005721D8, 1), 1u);
    EXPECT_EQ(m.read(0x005723B8, 1), 1u);
    EXPECT_EQ(addresses(host),
              (std::vector<std::uint32_t>{0x002EBCE0, 0x002EC4F8, 0x002EC580, 0x00128AA8,
                                          0x003FAC40}));
    // The update clears the busy byte again on its way out.
    EXPECT_EQ(m.read(0x005723C8, 1), 0u);
    // A busy library skips the engine but still announces.
    host.calls.clear();
    m.write(0x005723C8, 1, 1);
    // The answer is 0 rather than the engine's 17, because the engine is not asked while the busy
    // byte is set.
    EXPECT_EQ(lan::network_update(m, host, kSp), 0u);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x003FAC40}));
}

// A host goes from 8 to 10 on either callback. A client needs both, in either order: the first
// takes it from 8 to 9 and the second from 9 to 10. A start status other than 0, here 7, leads to
// 11.
TEST_F(Session, TheEnginesCallbacksMoveTheConnectionState) {
    struct Case {
        std::string name;
        bool host;
        std::uint32_t before;
        std::uint32_t status;  // of the start record; ~0 for the joined callback
        std::uint32_t after;
    };
    const Case cases[] = {
        {"host started", true, 8, 0, 10},
        {"client started", false, 8, 0, 9},
        {"client started after its join", false, 9, 0, 10},
        {"start failed", true, 8, 7, 11},
        {"host joined", true, 8, ~0u, 10},
        {"client joined first", false, 8, ~0u, 9},
        {"client joined after its start", false, 9, ~0u, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory mem;
        StubHost h;
        mem.write(0x005721C8, 1, 1);
        mem.write(0x005721C0, 1, c.host ? 1 : 0);
        mem.write(kState, 1, c.before);
        // The console's own slot: 0 for the host, 1 for the client. The joined callback below
        // names the same slot, so the remote record has to describe the other one.
        mem.write(0x00494178, 4, c.host ? 0 : 1);
        if (c.status != ~0u) {
            mem.write(0x00600000, 4, c.status);
            lan::on_session_started(mem, h, 0x00600000);
        } else {
            mem.write(0x00600008, 4, c.host ? 1 : 0);
            // Preset to 2 so that the callback's reset of this slot's byte to 0 is visible.
            mem.write(0x00493A10 + (c.host ? 1 : 0), 1, 2);
            lan::on_client_joined(mem, h, 0x00600000, kSp);
            EXPECT_EQ(mem.read(0x00493A10 + (c.host ? 1 : 0), 1), 0u);
            // Remote record 0 holds the other client.
            EXPECT_EQ(h.calls.back(), rc(0x002EB9A8, {0x0055C7C0, 0, c.host ? 1u : 0u}));
            EXPECT_EQ(mem.read(0x0055C7D4, 1), 1u);
            EXPECT_EQ(mem.read(0x0055C7D0, 4), c.host ? 1u : 0u);
        }
        EXPECT_EQ(mem.read(kState, 1), c.after);
    }
}

// Slot 0 is the host's, so on a client its departure ends the session: the state becomes 7 and the
// player count drops from 2 to 1.
TEST_F(Session, TheHostLeavingEndsTheSession) {
    m.write(0x005721C0, 1, 0);
    m.write(0x005723F0, 4, 2);
    m.write(0x00600004, 4, 0);  // slot 0, the host's
    lan::on_player_left(m, host, 0x00600000, kSp);
    EXPECT_EQ(m.read(kState, 1), 7u);
    EXPECT_EQ(m.read(0x00572410, 1), 1u);
    EXPECT_EQ(m.read(0x005721D8, 1), 1u);
    EXPECT_EQ(m.read(0x00572418, 1), 1u);
    EXPECT_EQ(m.read(0x005723F0, 4), 1u);
    EXPECT_EQ(host.calls.back(), rc(0x0043ACB0, {kSp - 8, 0}));

    // A later session start only stops the thread.
    host.calls.clear();
    m.write(0x00572510, 4, 2);
    lan::session_begin(m, host, kSp);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x0010D060, 0x0010D060, 0x0010CFF0,
                                                           0x0010E010, 0x0010E1C0}));
    // The state is still 7: session_begin did not go on to a new start.
    EXPECT_EQ(m.read(kState, 1), 7u);
}

// Slot 1 leaves, but the word to free is found by its contents. The first word stays although it
// also holds 0xFFFFFFFF, the second is cleared, and the third stays because its 0x0FFFFFFE means
// the message is still unsent.
TEST_F(Session, TheHostFreesTheFirstSentSlotWhoeverLeft) {
    m.write(0x00572428, 4, 0xFFFFFFFF);
    m.write(0x0057242C, 4, 0xFFFFFFFF);
    m.write(0x00572430, 4, 0x0FFFFFFE);
    m.write(0x00600004, 4, 1);
    host.handlers[0x002EBBA0] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(1), 4, 0);
        return 0u;
    };
    lan::on_player_left(m, host, 0x00600000, kSp);
    EXPECT_EQ(m.read(0x00572428, 4), 0xFFFFFFFFu);
    EXPECT_EQ(m.read(0x0057242C, 4), 0u);
    EXPECT_EQ(m.read(0x00572430, 4), 0x0FFFFFFEu);
    // No state change here, unlike the departure of slot 0 seen by a client.
    EXPECT_EQ(m.read(kState, 1), 0u);
}

TEST_F(Session, TheSessionStartWaitsForTheStartOrGivesUp) {
    struct Case {
        std::string name;
        std::uint32_t starts_after;  // updates until the start callback; 0 never
        std::uint32_t final_state;
        bool gave_up;
    };
    const Case cases[] = {
        {"started", 3, 10, false},
        {"never", 0, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LevelLoadMemory mem;
        StubHost h;
        mem.write(0x005721C8, 1, 1);
        mem.write(0x005721C0, 1, 1);
        // The running thread finishes at its stop request.
        mem.write(0x00572510, 4, 2);
        // session_begin first stops the old thread and waits for the finished byte. Setting it in
        // the wake-up call lets that wait end.
        h.handlers[0x0010E010] = [](LevelLoadMemory& mm, const std::vector<std::uint32_t>&) {
            mm.write(0x00572500, 1, 1);
            return 2u;
        };
        std::uint32_t now = 1000;
        // The clock advances by 1000 with each reading, so the timeout is reached without real
        // waiting.
        h.handlers[0x002EBC48] = [&](LevelLoadMemory& mm, const std::vector<std::uint32_t>& a) {
            mm.write(a.at(0), 4, now);
            now += 1000;
            return 0u;
        };
        std::uint32_t updates = 0;
        h.handlers[0x00429D30] = [&](LevelLoadMemory& mm, const std::vector<std::uint32_t>&) {
            // The count is raised before the comparison, so it is at least 1 and a starts_after of
            // 0 never matches.
            if (++updates == c.starts_after) mm.write(kState, 1, 10);
            return 0u;
        };
        h.handlers[0x002EAC88] = [&](LevelLoadMemory& mm, const std::vector<std::uint32_t>& a) {
            EXPECT_EQ(mm.read(a.at(0) + 28, 4), 1u);  // the host starts the game
            EXPECT_EQ(mm.read(a.at(0) + 20, 4), 500u);
            EXPECT_EQ(mm.read(a.at(0) + 32, 4), 0x00429C00u);
            EXPECT_EQ(mm.read(a.at(0) + 40, 4), 0x003FAAB0u);
            return 0u;
        };
        lan::session_begin(mem, h, kSp);
        EXPECT_EQ(mem.read(0x005721D8, 1), c.gave_up ? 1u : 0u);
        if (c.gave_up) {
            // The first reading is 1000, which puts the limit at 16000. The reading after update
            // 15 is exactly 16000 and does not exceed it; the one after update 16 is 17000 and
            // does.
            EXPECT_EQ(updates, 16u);  // the clock passed 1000 + 15000 at the 16th
            EXPECT_EQ(h.calls.back(), rc(0x00128BD0, {0x005721E0, 0x004BFA18}));
        } else {
            EXPECT_EQ(updates, 3u);
            EXPECT_EQ(mem.read(kState, 1), 10u);
        }
    }
}

// The wake-up answers the right thread id, but nothing sets the finished byte at 0x00572500. The
// wait has to end in an error, as this test would otherwise hang.
TEST_F(Session, AThreadThatDoesNotFinishIsReportedInsteadOfWaitedForever) {
    m.write(0x00572510, 4, 2);
    host.handlers[0x0010E010] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 2u; };
    EXPECT_EQ(error_of([&] { lan::session_begin(m, host, kSp); }),
              "0042a1b0: the network thread did not finish after its stop request.");
}

TEST_F(Session, TheAnnouncementRunsOncePer100ClockUnits) {
    std::uint32_t now = 500;
    host.handlers[0x0042B1A0] = [&](LevelLoadMemory&, const std::vector<std::uint32_t>&) {
        return now;
    };
    // Slots 1 and 3 hold 0 and qualify for an announcement; slots 0 and 2 hold 2 and do not.
    for (std::uint32_t i = 0; i < 4; ++i) m.write(0x00493A10 + i, 1, 2);
    m.write(0x00493A11, 1, 0);
    m.write(0x00493A13, 1, 0);
    // Not running: every qualifying slot is marked connected, only without a
    // flag address.
    lan::announce_joined_clients(m, host, 0);
    EXPECT_EQ(m.read(0x0055C781, 1), 1u);
    EXPECT_EQ(m.read(0x0055C783, 1), 1u);
    // The time for the next round is the clock plus 100, here 500 + 100.
    EXPECT_EQ(m.read(0x0055C990, 4), 600u);
    m.write(0x005721D0, 1, 1);
    // One unit before the due time, so the only call is the clock reading.
    now = 599;
    lan::announce_joined_clients(m, host, 0);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x0042B1A0, 0x0042B1A0}));
    // With the session running, one client is announced per round: slot 1 at 600 and slot 3 at
    // 700. The byte of an announced slot becomes 1, so it no longer qualifies.
    now = 600;
    m.write(0x00600000, 1, 0);
    lan::announce_joined_clients(m, host, 0x00600000);
    EXPECT_EQ(host.calls.back(), rc(0x003FA940, {1}));
    EXPECT_EQ(m.read(0x00493A11, 1), 1u);
    now = 700;
    lan::announce_joined_clients(m, host, 0x00600000);
    EXPECT_EQ(host.calls.back(), rc(0x003FA940, {3}));
    // Asked to announce again: slot 1 comes back first, the flag clears.
    now = 800;
    m.write(0x00600000, 1, 1);
    lan::announce_joined_clients(m, host, 0x00600000);
    EXPECT_EQ(host.calls.back(), rc(0x003FA940, {1}));
    EXPECT_EQ(m.read(0x00600000, 1), 0u);
    // Nothing qualifies: the time still moves.
    now = 900;
    lan::announce_joined_clients(m, host, 0x00600000);
    EXPECT_EQ(host.calls.back(), rc(0x0042B1A0, {1}));
    EXPECT_EQ(m.read(0x0055C990, 4), 1000u);
}

TEST_F(Session, MarkingTheSessionRunningTellsEveryMemberOfTheRootScope) {
    lan::session_mark_running(m, host);
    EXPECT_EQ(m.read(0x005721D0, 1), 1u);
    EXPECT_TRUE(host.calls.empty());  // no root scope yet
    // The scope holds its member count at +8 and the address of its member array at +12. Each
    // member's first word leads to its class table, and the entry at +252 is called with the
    // member and 0.
    m.write(0x00571740, 4, 0x00600000);
    m.write(0x00600008, 4, 2);
    m.write(0x0060000C, 4, 0x00601000);
    m.write(0x00601000, 4, 0x00610000);
    m.write(0x00601004, 4, 0x00620000);
    m.write(0x00610000, 4, 0x00700000);
    m.write(0x00620000, 4, 0x00700100);
    m.write(0x00700000 + 252, 4, 0x00123450);
    m.write(0x00700100 + 252, 4, 0x00123460);
    lan::session_mark_running(m, host);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x00123450, {0x00610000, 0}),
                                                     rc(0x00123460, {0x00620000, 0})}));
}

TEST_F(Session, DroppingAClient) {
    // Slots run from 0 to 3, so 4 is out of range. Index 1 is valid but leads to no player, and
    // both cases answer 0 without a host call.
    EXPECT_EQ(lan::drop_client(m, host, 4), 0u);
    EXPECT_EQ(lan::drop_client(m, host, 1), 0u);  // an empty map
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(Session, TheHeadsetSemaphoreIsMadeOnlyByTheHost) {
    m.write(0x005721D0, 1, 1);
    m.write(0x00583868, 4, 0x80000001);
    // Creates the semaphore by writing its id 44 through the first argument, a temporary at kSp -
    // 8; the routine then keeps it at 0x00583870.
    host.handlers[0x002EAF28] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(0), 4, 44);
        return 0u;
    };
    // Writes the address of a record; the routine takes the word at +28 of that record and stores
    // it at 0x00582CF0.
    host.handlers[0x002EB650] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(0), 4, 0x00610000);
        mem.write(0x00610000 + 28, 4, 0x00620000);
        return 0u;
    };
    EXPECT_EQ(lan::headset_semaphore_update(m, host, kSp), 1u);
    EXPECT_EQ(m.read(0x00582CF0, 4), 0x00620000u);
    EXPECT_EQ(m.read(0x00583870, 4), 44u);
    EXPECT_EQ(m.read(kSp - 68, 4), 0xFFFFFFFFu);
    EXPECT_EQ(host.calls.front(),
              tovik::test::rc_sp(0x002EAF28, kSp - 80, {kSp - 8, 2, 4, 1000, 0, 0, 0, 0}));

    LevelLoadMemory client;
    StubHost client_host;
    client.write(0x005721C8, 1, 1);
    client.write(0x005721D0, 1, 1);
    // A client also gets the answer 1, but no semaphore is made and the data address stays 0.
    EXPECT_EQ(lan::headset_semaphore_update(client, client_host, kSp), 1u);
    EXPECT_TRUE(client_host.calls.empty());
    EXPECT_EQ(client.read(0x00582CF0, 4), 0u);

    // A started voice service with a pending stream is not carried.
    m.write(0x00582B90, 1, 1);
    m.write(0x00582B88, 1, 1);
    host.handlers[0x00438340] = [](LevelLoadMemory&, const std::vector<std::uint32_t>&) { return 1u; };
    EXPECT_EQ(error_of([&] { lan::check_headset_voice_stream(m, host); }),
              "00438770: the headset voice stream (0x00582b88 set) is not ported");
}

TEST_F(Session, TeamDataBorrowedFromTheEngineIsNeverFreedHere) {
    host.handlers[0x002EB650] = [](LevelLoadMemory& mem, const std::vector<std::uint32_t>& a) {
        mem.write(a.at(0), 4, 0x00610000);
        // Adding the slot gives each creation its own address, so the check below can tell that
        // the second one replaced the first.
        mem.write(0x00610000 + 28, 4, 0x00630000 + a.at(1));
        return 0u;
    };
    lan::team_data_created(m, host, 1, kSp);
    lan::team_data_created(m, host, 2, kSp);
    EXPECT_EQ(m.read(0x004EE620, 4), 0x00630002u);
    // This byte marks the data as borrowed. It is why neither the replacement nor the deletion
    // leads to a free.
    EXPECT_EQ(m.read(0x004EE628, 1), 1u);
    lan::team_data_deleted(m, host);
    EXPECT_EQ(m.read(0x004EE620, 4), 0u);
    EXPECT_EQ(m.read(0x0048A100, 1), 1u);
    EXPECT_EQ(addresses(host), (std::vector<std::uint32_t>{0x002EB650, 0x002EB650}));
    // A block of the game heap is freed when replaced or dropped.
    host.calls.clear();
    // An address written directly, without a creation to mark it as borrowed, so the deletion has
    // to return the block to the game heap.
    m.write(0x004EE620, 4, 0x00640000);
    lan::team_data_deleted(m, host);
    EXPECT_EQ(host.calls, (std::vector<RecordedCall>{rc(0x0036B130, {0, 0x00640000, 0x0049C650, 1790})}));
    EXPECT_EQ(m.read(0x005723C8, 1), 0u);
}

}  // namespace network_session_test
