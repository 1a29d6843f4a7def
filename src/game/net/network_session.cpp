/*
 * Runs a network session on state held in fixed memory words: starting the engine, opening a
 * session, pumping it, reacting to its callbacks and closing it. session_begin stops the
 * background thread, then drives the update itself until the callbacks move the connection state
 * on. At other times the timer interrupt wakes a thread whose steps call the update. Update,
 * callbacks and announcements share words and bytes kept per slot, and a busy byte keeps the
 * update out of the engine while a callback holds it. The sp arguments mark scratch space below
 * the stack pointer.
 */
#include "network_session.h"

#include "console_map.h"
#include "console_words.h"
#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"

#include <stdexcept>

namespace tovik::lan {
namespace {

using net::kBusyByte;
using net::kIsHost;
using net::kNetworkGame;
using net::kSessionLive;
using net::kTimerInstalled;

// Session globals.
constexpr std::uint32_t kNetworkSessionWorldId = 0x5721A8;
constexpr std::uint32_t kEndReported = 0x5721D8;
constexpr std::uint32_t kStatusText = 0x5721E0;
constexpr std::uint32_t kUnexpectedStatus = 0x5723B8;
// The same address as kRegisteredByte in net_registrations.cpp, which is set when registration has
// finished. While it is 0, network_update leaves the engine alone.
constexpr std::uint32_t kUpdateEnabled = 0x5723D0;
constexpr std::uint32_t kConnectedPlayers = 0x5723F0;
constexpr std::uint32_t kAnnounceAgain = 0x572408;
constexpr std::uint32_t kHostLeft = 0x572410;
constexpr std::uint32_t kSlotLeft = 0x572418;
constexpr std::uint32_t kClearLatency = 0x572420;
// One word per slot, used for slots 1 to 3: 0 is free, 0x0FFFFFFE means connected and waiting for
// the level information, 0xFFFFFFFF means that sending it has been tried.
constexpr std::uint32_t kHostSlotWords = 0x572424;
constexpr std::uint32_t kLobbySession = 0x572480;
constexpr std::uint32_t kLobbyNotice = 0x572488;
// Values written here: 1 engine ready, 2 engine start failed, 7 host left, 8 session requested, 9
// a client has had one of its two callbacks, 10 session up, 11 session start failed.
constexpr std::uint32_t kConnectionState = 0x5724B0;
constexpr std::uint32_t kScanObjects = 0x5724D0;
constexpr std::uint32_t kLastNetworkTime = 0x5724D8;
constexpr std::uint32_t kLatencyWord = 0x5724E0;
// Four rings of 20 words, 80 bytes per client; kRingIndexes holds the next position in each.
constexpr std::uint32_t kStatisticRings = 0x572270;
constexpr std::uint32_t kRingIndexes = 0x5724F0;
constexpr std::uint32_t kThreadFinished = 0x572500;
constexpr std::uint32_t kWakeWord = 0x572508;
constexpr std::uint32_t kThreadId = 0x572510;
constexpr std::uint32_t kHandlerId = 0x572518;
constexpr std::uint32_t kPreviousThreadId = 0x572520;
constexpr std::uint32_t kThreadRunning = 0x572528;
constexpr std::uint32_t kThreadStop = 0x572530;
constexpr std::uint32_t kTickCount = 0x572538;
// The thread gets 0x10000 bytes of stack from here, ending at 0x582540, where kLastWakeTick
// begins.
constexpr std::uint32_t kThreadStack = 0x572540;
constexpr std::uint32_t kLastWakeTick = 0x582540;
constexpr std::uint32_t kCleanedUp = 0x497540;
// One byte per client: 0 means that an announcement is due, 1 that it has been made.
constexpr std::uint32_t kAnnouncement = 0x493A10;
constexpr std::uint32_t kClientStates = 0x55C780;
constexpr std::uint32_t kAnnounceTime = 0x55C990;
constexpr std::uint32_t kRemoteClients = 0x55C7C0;
constexpr std::uint32_t kClientMap = 0x55C770;
constexpr std::uint32_t kLevelNumber = 0x494198;
constexpr std::uint32_t kRootScope = 0x571740;

// Timer 0.
constexpr std::uint32_t kTimerCount = 0x10000000;
constexpr std::uint32_t kTimerMode = 0x10000010;
constexpr std::uint32_t kTimerCompare = 0x10000020;
constexpr std::uint32_t kCompareReached = 0x400;
constexpr std::uint32_t kTimerHandler = 0x4292B0;
constexpr std::uint32_t kThreadEntry = 0x4295E0;
constexpr std::uint32_t kWakePeriods = 100;

// Kernel services.
constexpr std::uint32_t kAddInterruptHandler = 0x10CE40;
constexpr std::uint32_t kCreateThread = 0x10CF60;
constexpr std::uint32_t kStartThread = 0x10CF80;
constexpr std::uint32_t kExitThread = 0x10CFA0;
constexpr std::uint32_t kReferThreadStatus = 0x10D060;
constexpr std::uint32_t kSleepThread = 0x10D080;
constexpr std::uint32_t kWakeupThread = 0x10E010;
constexpr std::uint32_t kDelayThread = 0x10E1C0;
constexpr std::uint32_t kWaitSemaphore = 0x1161A0;
constexpr std::uint32_t kSignalSemaphore = 0x1161F8;
constexpr std::uint32_t kPrint = 0x10F388;

// Engine API and library.
constexpr std::uint32_t kSetAllocator = 0x2EA4F0;
constexpr std::uint32_t kVersionInfo = 0x2E9480;
constexpr std::uint32_t kEngineStart = 0x2E94E0;
constexpr std::uint32_t kCopyVersion = 0x2E9320;
constexpr std::uint32_t kSetWords = 0x2EC168;
constexpr std::uint32_t kDefaultSession = 0x2EABF0;
constexpr std::uint32_t kStartSession = 0x2EAC88;
constexpr std::uint32_t kLocalClock = 0x2EBC48;
constexpr std::uint32_t kNetworkTimeApi = 0x2EBCE0;
constexpr std::uint32_t kHostIndex = 0x2EBBA0;
constexpr std::uint32_t kClientState = 0x2EB7A0;
constexpr std::uint32_t kClientStatistics = 0x2ECF08;
constexpr std::uint32_t kEngineUpdate = 0x2EC4F8;
constexpr std::uint32_t kEngineStatus = 0x2EC580;
constexpr std::uint32_t kSendMessage = 0x2EA0A0;
constexpr std::uint32_t kLeaveWorld = 0x2EC6A0;
constexpr std::uint32_t kCloseWorld = 0x2EC738;
constexpr std::uint32_t kClientName = 0x2EB9A8;
constexpr std::uint32_t kCreateObject = 0x2EAF28;
constexpr std::uint32_t kObjectOfHandle = 0x2EB650;

// C library.
constexpr std::uint32_t kStrncpy = 0x129A70;
constexpr std::uint32_t kSnprintf = 0x128AA8;
constexpr std::uint32_t kSprintf = 0x128BD0;
constexpr std::uint32_t kPrintf = 0x127358;

// Session routines reached by address.
constexpr std::uint32_t kNetworkClock = 0x42B1A0;
constexpr std::uint32_t kNetworkUpdate = 0x429D30;
constexpr std::uint32_t kSessionReset = 0x42B230;
constexpr std::uint32_t kHeadsetTeardown = 0x437BF0;
constexpr std::uint32_t kAnnounceJoined = 0x3FAC40;
constexpr std::uint32_t kAnnounceClient = 0x3FA940;
constexpr std::uint32_t kSessionStarted = 0x429C00;
constexpr std::uint32_t kClientJoined = 0x3FAAB0;

using console_words::rd;
using console_words::sgn;
using console_words::wr;
bool hosts_or_offline(LevelLoadMemory& m) {
    return is_host_or_offline(m) != 0;
}

// The busy byte of a callback: set on entry, cleared on every way out.
class Busy {
public:
    explicit Busy(LevelLoadMemory& m) : m_(m) { wr(m_, kBusyByte, 1, 1); }
    // Writes 0 rather than the earlier value, so an inner Busy would clear the byte while an outer
    // one still relies on it. Two of them must not nest.
    ~Busy() { wr(m_, kBusyByte, 0, 1); }
    // A copy would clear the byte at the end of its own life, ahead of the callback's end.
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;

private:
    LevelLoadMemory& m_;
};

// The busy byte is clear: the guarded step may run (the byte is set and
// cleared again at once, as the console code does).
bool take_busy_byte(LevelLoadMemory& m) {
    if (rd(m, kBusyByte, 1) != 0) return false;
    wr(m, kBusyByte, 1, 1);
    wr(m, kBusyByte, 0, 1);
    return true;
}

// slot is the address where the routine leaves its time. A failure gives 0xFFFFFFFF, which a
// signed comparison sees as -1.
std::uint32_t time_or_none(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t routine,
                           std::uint32_t slot) {
    return host_call(h, m, routine, slot) != 0 ? 0xFFFFFFFFu : rd(m, slot);
}

}  // namespace

// A non-zero flag asks for the local clock, zero for the network time.
std::uint32_t network_clock(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t flag,
                            std::uint32_t sp) {
    return time_or_none(m, h, flag != 0 ? kLocalClock : kNetworkTimeApi, sp - 4);
}

// Stops at the first tested call that fails. Only a failing kEngineStart records state 2; after a
// failed kSetAllocator or kSetWords the state keeps its earlier value.
void network_engine_init(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    for (std::uint32_t i = 0; i < 4; ++i) wr(m, kSlotLeft + i, 0, 1);
    if (host_call(h, m, kSetAllocator, 0x2CAA70, 0x2CA9B0) != 0) return;
    host_call(h, m, kVersionInfo, sp - 32);
    if (host_call(h, m, kEngineStart, sp - 32, sp - 64) != 0) {
        wr(m, kConnectionState, 2, 1);
        return;
    }
    host_call(h, m, kCopyVersion, sp - 80);
    if (host_call(h, m, kSetWords, 0x6000, 0x6000) != 0) return;
    wr(m, kConnectionState, 1, 1);
}

void session_mark_running(LevelLoadMemory& m, LevelLoadHost& h) {
    wr(m, kSessionLive, 1, 1);
    const std::uint32_t scope = rd(m, kRootScope);
    if (scope == 0) return;
    // Array and count are read once, so a new array or count set by the routines called in the
    // loop is not picked up during this walk.
    const std::uint32_t members = rd(m, scope + 12);
    const std::uint32_t count = rd(m, scope + 8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t object = rd(m, members + 4 * i);
        host_call(h, m, rd(m, rd(m, object) + 252), object, 0);
    }
}

// The reset comes last because it overwrites the world id, the host flag and other words that
// describe the session being closed.
void net_cleanup_game(LevelLoadMemory& m, LevelLoadHost& h) {
    wr(m, kCleanedUp, 1, 1);
    host_call(h, m, kHeadsetTeardown);
    host_call(h, m, kLeaveWorld, 0);
    host_call(h, m, kCloseWorld, 0);
    host_call(h, m, kSessionReset);
}

// kConnectionState, kSessionLive and the announcement bytes are not touched here.
void session_reset(LevelLoadMemory& m) {
    wr(m, kEndReported, 0, 1);
    wr(m, kUnexpectedStatus, 0, 1);
    wr(m, kNetworkSessionWorldId, 0xFFFFFFFFu);
    wr(m, 0x494180, 4);
    wr(m, 0x494178, 0xFFFFFFFFu);
    wr(m, kLevelNumber, 0xFFFFFFFFu);
    wr(m, kIsHost, 0, 1);
    wr(m, kHostLeft, 0, 1);
    wr(m, kConnectedPlayers, 0);
    for (std::uint32_t i = 0; i < 4; ++i) wr(m, kSlotLeft + i, 0, 1);
    wr(m, 0x572468, 0, 1);
    // Slot 0 has no waiting word to clear. The addresses run from 0x572428 for slot 1 to 0x572430
    // for slot 3, the same ones that on_player_left names directly.
    for (std::uint32_t slot = 1; slot <= 3; ++slot) wr(m, kHostSlotWords + 4 * slot, 0);
}

// The outcome is found in kConnectionState and kEndReported. A timeout, a failed update or state
// 11 tears the session down, while a refused kStartSession returns at once, with state 8 and no
// teardown.
void session_begin(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // Stop the network thread.
    host_call(h, m, kReferThreadStatus, rd(m, kThreadId), sp - 128);
    host_call(h, m, kReferThreadStatus, rd(m, kPreviousThreadId), sp - 176);
    // Both words lie 24 bytes into the status blocks filled above: sp - 176 + 24 = sp - 152 for
    // the previous thread and sp - 128 + 24 = sp - 104 for the network thread.
    if (sgn(rd(m, sp - 152)) >= sgn(rd(m, sp - 104)))
        host_call(h, m, console::kChangeThreadPriority, rd(m, kThreadId), 0);
    // The request must be in memory before the wake-up, as hne_thread_step tests it on resuming;
    // otherwise the thread would run another update and go back to sleep.
    wr(m, kThreadStop, 1, 1);
    const std::uint32_t woken = host_call(h, m, kWakeupThread, rd(m, kThreadId));
    host_call(h, m, kDelayThread, 10);
    if (woken == rd(m, kThreadId)) {
        // The console waited for the thread to finish; here the wake-up ran
        // its last pass already, and no later wait could change the byte.
        host_call(h, m, kDelayThread, 10);
        if (rd(m, kThreadFinished, 1) == 0)
            throw std::runtime_error(
                "0042a1b0: the network thread did not finish after its stop request.");
    }
    // With the running byte cleared, the timer interrupt makes no more wake-ups and
    // start_thread_with_entry can start a new thread.
    wr(m, kThreadStop, 0, 1);
    wr(m, kThreadRunning, 0, 1);
    wr(m, kWakeWord, 0);
    wr(m, kThreadFinished, 0, 1);
    wr(m, kTimerInstalled, 0, 1);

    const std::uint32_t state = rd(m, kConnectionState, 1);
    // The session is already up, or the host has left: the thread has been stopped, but no new
    // session is opened.
    if (state == 10 || state == 7) return;
    wr(m, kConnectionState, 8, 1);

    // The defaults are filled in first, so the writes below must follow them. The string copied to
    // block + 8 takes 12 bytes and ends where the word at block + 20 starts. Words 32 and 40 hold
    // the two callbacks.
    const std::uint32_t block = sp - 80;
    host_call(h, m, kDefaultSession, block);
    wr(m, block + 4, rd(m, kNetworkSessionWorldId));
    host_call(h, m, kStrncpy, block + 8, 0x4BFA10, 12);
    wr(m, block + 20, 500);
    wr(m, block + 24, 0);
    const bool authority = hosts_or_offline(m);
    wr(m, block + 28, authority ? 1 : 0);
    wr(m, block + 36, 0);
    wr(m, block + 44, 0);
    wr(m, block + 32, kSessionStarted);
    wr(m, block + 40, kClientJoined);
    if (host_call(h, m, kStartSession, block, sp - 24) != 0) return;

    // If the clock fails here, 0xFFFFFFFF + 15000 wraps to 14999. A later failed read counts as -1
    // in the signed comparison below, so it does not end the wait by itself.
    const std::uint32_t deadline = time_or_none(m, h, kLocalClock, sp - 4) + 15000;
    const std::uint32_t clock_slot = authority ? sp - 8 : sp - 12;
    // The thread is stopped, so the update has to be pumped here for the callbacks to change the
    // state. A host waits in state 8, a client in 8 and 9. State 11 gives up; leaving the waiting
    // states in another way returns with the session kept.
    for (;;) {
        const std::uint32_t now_state = rd(m, kConnectionState, 1);
        const bool waiting = now_state == 8 || (!authority && now_state == 9);
        if (!waiting) {
            if (now_state != 11) return;
            break;
        }
        const std::uint32_t result = host_call(h, m, kNetworkUpdate);
        const std::uint32_t now = time_or_none(m, h, kLocalClock, clock_slot);
        if (sgn(now) > sgn(deadline) || result != 0) break;
    }

    // Give up.
    wr(m, kCleanedUp, 1, 1);
    host_call(h, m, kHeadsetTeardown);
    host_call(h, m, kLeaveWorld, 0);
    host_call(h, m, kCloseWorld, 0);
    host_call(h, m, kSessionReset);
    // Set after the reset, because session_reset clears this byte.
    wr(m, kEndReported, 1, 1);
    host_call(h, m, kSprintf, kStatusText, 0x4BFA18);
}

// Does nothing while the running byte is set, so repeated calls do not start a second thread.
std::uint32_t start_thread_with_entry(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t entry,
                                      std::uint32_t sp) {
    if (rd(m, kThreadRunning, 1) != 0) return 1;
    const std::uint32_t block = sp - 48;
    wr(m, block + 0, 16);
    wr(m, block + 4, entry);
    wr(m, block + 8, kThreadStack);
    wr(m, block + 12, 0x10000);
    wr(m, block + 16, 0x4E9B70);
    wr(m, block + 20, 5);
    wr(m, block + 36, 0);
    wr(m, block + 44, 0);
    // The old id is saved before the new one replaces it; session_begin later compares the status
    // of both threads.
    wr(m, kPreviousThreadId, rd(m, kThreadId));
    host_call(h, m, console::kChangeThreadPriority, rd(m, kPreviousThreadId), 10);
    wr(m, kThreadId, host_call(h, m, kCreateThread, block));
    host_call(h, m, kStartThread, rd(m, kThreadId), 0);
    wr(m, kTimerInstalled, 1, 1);
    // The interrupt starts waking the thread once this byte is set, so it comes after the id is
    // stored and the thread started.
    wr(m, kThreadRunning, 1, 1);
    return 1;
}

// Returns 0xFFFFFF when updates are disabled, 0 when the busy byte kept the engine from running,
// and otherwise the engine's own result. A non-zero value makes session_begin give up.
std::uint32_t network_update(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    // The level information for clients that connected since.
    for (std::uint32_t slot = 1; slot <= 3; ++slot) {
        const std::uint32_t word = kHostSlotWords + 4 * slot;
        if (rd(m, word) != 0x0FFFFFFEu) continue;
        // The message is built at sp - 112 and packed into the 32 bytes from sp - 144, which end
        // where the message starts.
        const std::uint32_t message = sp - 112;
        const std::uint32_t buffer = sp - 144;
        host_call(h, m, net::kConstructMessage, message, 0x5839A0);
        wr(m, message, 0x4E1180);
        wr(m, message + 36, rd(m, kLevelNumber));
        wr(m, message + 28, 64, 1);
        const std::uint32_t size =
            host_call(h, m, 0x440450, message, 0, sp - 32, 0, 0, 32, buffer);
        if (sgn(size) >= 0) {
            // The byte is widened with its sign: the 64 stored above stays 64, while 0x80 would
            // become 0xFFFFFF80.
            const auto flags = static_cast<std::uint32_t>(
                static_cast<std::int32_t>(static_cast<std::int8_t>(rd(m, message + 28, 1))));
            const std::uint32_t sent =
                host_call(h, m, kSendMessage, flags, rd(m, kNetworkSessionWorldId), slot, 2,
                          rd(m, sp - 32), size, buffer);
            if (sent != 0) host_call(h, m, kPrintf, 0x4BF9E0, 0x4BF9B0, 1320, sent);
        }
        // Written whether or not the message went out, so a connection gets one attempt.
        wr(m, word, 0xFFFFFFFFu);
        wr(m, message, 0x4E1180);
        host_call(h, m, net::kDestroyMessage, message, 0);
    }

    // A disabled update skips the engine and the announcement.
    std::uint32_t result = 0xFFFFFF;
    if (rd(m, kUpdateEnabled, 1) != 0) {
        result = 0;
        if (take_busy_byte(m)) {
            // This value serves the steps ahead of the engine call. The byte is read again after
            // it, so that a change made meanwhile decides about the statistics.
            const bool running = rd(m, kSessionLive, 1) != 0;
            if (running && rd(m, kClearLatency, 1) != 0) wr(m, kLatencyWord, 0);
            wr(m, kLastNetworkTime, time_or_none(m, h, kNetworkTimeApi, sp - 36));
            if (rd(m, kScanObjects, 1) != 0) host_call(h, m, 0x3FBEB0);
            if (running) {
                host_call(h, m, 0x43A810);
                host_call(h, m, 0x436C00, sp - 4);
                host_call(h, m, 0x4352C0, sp - 4);
                host_call(h, m, 0x436BA0, sp - 4, 0xFFFFFFFFu);
            }
            result = host_call(h, m, kEngineUpdate);
            if (rd(m, kSessionLive, 1) != 0) {
                const std::uint32_t local = my_client_index(m, h);
                // Takes one sample from each remote client whose state is at least 2, keeping only
                // the value at sp - 8. Client 2 at index 19 writes to 0x572270 + 160 + 76 =
                // 0x57235C, and its index goes back to 0.
                for (std::uint32_t j = 0; j < 4; ++j) {
                    if (j == local) continue;
                    host_call(h, m, kClientState, sp - 40, rd(m, kNetworkSessionWorldId), j);
                    if (rd(m, sp - 40) < 2) continue;
                    host_call(h, m, kClientStatistics, rd(m, kNetworkSessionWorldId), j, sp - 8,
                              sp - 16, sp - 12, sp - 20);
                    // An index past the ring (never written by this code) starts
                    // it over rather than writing outside it.
                    std::uint32_t index = rd(m, kRingIndexes + 4 * j);
                    if (index >= 20) index = 0;
                    wr(m, kStatisticRings + 80 * j + 4 * index, rd(m, sp - 8));
                    wr(m, kRingIndexes + 4 * j, (index + 1) % 20);
                }
            }
            if (result != 0) {
                wr(m, sp - 64, 24);
                host_call(h, m, kEngineStatus, sp - 64);
                for (std::uint32_t j = 0; j < 4; ++j) {
                    const std::uint32_t status = rd(m, sp - 60 + 4 * j);
                    if (status == 0) continue;
                    // For the current world a status other than 0 and 12 reports the end of the
                    // session with a text. For the others, a status other than 0 and 2 only raises
                    // kUnexpectedStatus.
                    if (j == rd(m, kNetworkSessionWorldId)) {
                        if (status != 12) {
                            wr(m, kEndReported, 1, 1);
                            host_call(h, m, kSnprintf, kStatusText, 16, 0x4BFA00);
                        }
                    } else if (status != 2) {
                        wr(m, kUnexpectedStatus, 1, 1);
                    }
                }
            }
        }
        host_call(h, m, kAnnounceJoined, kAnnounceAgain);
    }
    // take_busy_byte stands last, so the busy byte is touched only when the other conditions hold.
    if (rd(m, kThreadRunning, 1) != 0 && rd(m, kLobbySession) != 0 && rd(m, kLobbyNotice, 1) != 0 &&
        take_busy_byte(m))
        host_call(h, m, 0x4536B0, rd(m, kLobbySession));
    return result;
}

void on_player_left(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record, std::uint32_t sp) {
    const Busy busy(m);
    wr(m, kConnectedPlayers, rd(m, kConnectedPlayers) - 1);
    // The engine is asked for the host's slot instead of assuming 0. If the host is the one that
    // left, the session counts as ended, and state 7 makes session_begin return without opening
    // another.
    host_call(h, m, kHostIndex, rd(m, kNetworkSessionWorldId), sp - 12);
    const std::uint32_t slot = rd(m, record + 4);
    if (slot == rd(m, sp - 12)) {
        wr(m, kHostLeft, 1, 1);
        wr(m, kEndReported, 1, 1);
        host_call(h, m, kSnprintf, kStatusText, 16, 0x4BF9D0);
        wr(m, kConnectionState, 7, 1);
    }
    // The engine reports slots 0 to 3 only.
    if (slot < 4) wr(m, kSlotLeft + slot, 1, 1);
    if (hosts_or_offline(m)) {
        for (const std::uint32_t word : {0x572430u, 0x57242Cu, 0x572428u}) {
            if (rd(m, word) != 0xFFFFFFFFu) continue;
            wr(m, word, 0);
            break;
        }
    }
    host_call(h, m, 0x43B190, sp - 8);
    host_call(h, m, 0x43ACB0, sp - 8, slot);
}

void on_player_connected(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t record) {
    const Busy busy(m);
    wr(m, kConnectedPlayers, rd(m, kConnectedPlayers) + 1);
    const std::uint32_t slot = rd(m, record + 4);
    // A slot outside 0 to 3 is counted as connected, but has no byte or word to update.
    if (slot >= 4) return;
    wr(m, kSlotLeft + slot, 0, 1);
    // The level information is not sent from inside the callback; this mark leaves it to the next
    // network_update.
    if (hosts_or_offline(m) && slot != 0) wr(m, kHostSlotWords + 4 * slot, 0x0FFFFFFEu);
}

// A non-zero first word in the record means failure. A host reaches 10 at once. A client needs
// this callback and on_client_joined, in either order: the first turns 8 into 9, the second turns
// 9 into 10.
void on_session_started(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t record) {
    const Busy busy(m);
    std::uint32_t state = 9;
    if (rd(m, record) != 0)
        state = 11;
    else if (hosts_or_offline(m) || rd(m, kConnectionState, 1) == 9)
        state = 10;
    wr(m, kConnectionState, state, 1);
}

void on_client_joined(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                      std::uint32_t) {
    if (rd(m, record) != 0) return;
    host_call(h, m, kPrintf, 0x4BE280, rd(m, record + 4), rd(m, record + 8));
    std::uint32_t state = 10;
    if (!hosts_or_offline(m) && rd(m, kConnectionState, 1) != 9) state = 9;
    wr(m, kConnectionState, state, 1);
    const std::uint32_t client = rd(m, record + 8);
    if (client >= 4) return;
    // Clearing both bytes makes an announcement due and removes the departed mark that an earlier
    // user of the slot may have left.
    wr(m, kAnnouncement + client, 0, 1);
    wr(m, kSlotLeft + client, 0, 1);
    const std::uint32_t local = my_client_index(m, h);
    // The table has three entries and leaves out the local client: with local index 1, clients 0,
    // 2 and 3 take entries 0, 1 and 2. Client 0 with local index 0 wraps to 0xFFFFFFFF, which the
    // next test turns away.
    const std::uint32_t k = client - (client >= local ? 1 : 0);
    if (k >= 3) return;
    const std::uint32_t entry = kRemoteClients + 152 * k;
    if (host_call(h, m, kClientName, entry, rd(m, record + 4), client) == 0) {
        // The entry is marked as filled only if the name was fetched, so a failed call leaves the
        // mark as it was.
        wr(m, entry + 20, 1, 1);
        wr(m, entry + 16, client);
    }
}

// flag is the address of a byte, or 0 for none; a non-zero byte there lets clients that were
// already announced be chosen again. At most one client is announced per call.
void announce_joined_clients(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t flag) {
    const std::uint32_t again = flag != 0 ? rd(m, flag, 1) : 0;
    const std::uint32_t now = host_call(h, m, kNetworkClock, 1);
    if (now < rd(m, kAnnounceTime)) return;
    // The next round is put off by 100 even if no client turns out to be due.
    wr(m, kAnnounceTime, now + 100);
    const bool running = rd(m, kSessionLive, 1) != 0;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t state = rd(m, kAnnouncement + i, 1);
        if (!(state == 0 || (again != 0 && state == 1))) continue;
        // Without a live session nothing is announced and the bytes stay due. A call without a
        // flag address records the due clients in kClientStates instead.
        if (!running) {
            if (flag == 0) wr(m, kClientStates + i, 1, 1);
            continue;
        }
        wr(m, kAnnouncement + i, 1, 1);
        host_call(h, m, kAnnounceClient, i);
        if (flag != 0) wr(m, flag, 0, 1);
        return;
    }
}

// Returns 1 only if the client's node was erased; 0 covers a slot out of range, an empty map, a
// missing node and an object that could not be released.
std::uint32_t drop_client(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t slot) {
    if (slot > 3 || rd(m, kClientMap) == 0) return 0;
    const std::uint32_t node = map_find(m, kClientMap, static_cast<std::int32_t>(slot));
    // kClientMap + 4 is the end position, which stands for a slot without a node.
    if (node == kClientMap + 4) return 0;
    const std::uint32_t object = rd(m, node + 16);
    // The node keeps the object's address and an id. If the id no longer matches, the object is
    // not the one recorded, so it is left alone and only the node is removed.
    if (object != 0 && rd(m, object + 12) == rd(m, node + 20)) {
        const std::uint32_t component = rd(m, object + 88);
        if (component == 0) return 0;
        if (host_call(h, m, rd(m, rd(m, component) + 84), component) == 0) return 0;
    }
    map_erase_node(m, h, kClientMap, node, 0x4BE3A0);
    return 1;
}

std::uint32_t network_timer_setup(LevelLoadMemory& m, LevelLoadHost& h) {
    // The timer is stopped and its pending flags, kCompareReached among them, are cleared before
    // the compare value and count are loaded; the second mode write starts it. If no handler can
    // be added, the interrupt is not unmasked.
    wr(m, kTimerMode, 0xC00);
    wr(m, kTimerCompare, 586);
    wr(m, kTimerCount, 0);
    wr(m, kTimerMode, 0x382);
    const std::uint32_t id = host_call(h, m, kAddInterruptHandler, net::kNetworkInterrupt,
                                       kTimerHandler, 0);
    wr(m, kHandlerId, id);
    if (id == 0xFFFFFFFFu) return 0;
    host_call(h, m, console::kUnmaskInterrupt, net::kNetworkInterrupt);
    return 1;
}

std::uint32_t network_timer_interrupt(LevelLoadMemory& m, LevelLoadHost& h) {
    const std::uint32_t mode = rd(m, kTimerMode);
    // The flag bits of this register are cleared by writing ones, so writing back the value just
    // read acknowledges the flags it showed.
    wr(m, kTimerMode, mode);
    if ((mode & kCompareReached) != 0) {
        wr(m, kTickCount, rd(m, kTickCount) + 1);
        wr(m, kTimerCount, 0);
    }
    // The unsigned difference survives a wrap of the tick count: a last wake at 0xFFFFFFF0 and a
    // count of 0x54 give 0x64, which is 100 and enough for a wake-up.
    if (rd(m, kThreadRunning, 1) == 0 || rd(m, kTickCount) - rd(m, kLastWakeTick) < kWakePeriods)
        return 0;
    const std::uint32_t thread = rd(m, kThreadId);
    if (host_call(h, m, kWakeupThread, thread) != thread) host_call(h, m, kPrint, 0x4BF990);
    wr(m, kTimerCount, 0);
    wr(m, kWakeWord, 0);
    // Recorded even when the wake-up failed, so the next attempt comes 100 ticks later.
    wr(m, kLastWakeTick, rd(m, kTickCount));
    return 0;
}

// One call runs the thread up to its next sleep or its exit. state is 0 before the first pass, 1
// after a sleep and 2 after the exit; the caller keeps it between calls and must stop once false
// comes back, as a further call throws.
bool hne_thread_step(std::uint32_t& state, LevelLoadMemory& m, LevelLoadHost& h) {
    if (state == 2) throw std::runtime_error("HNE thread 004295e0 resumed after its exit");
    if (state == 1) host_call(h, m, kWaitSemaphore);
    if (rd(m, kThreadStop, 1) != 0) {
        host_call(h, m, kSignalSemaphore);
        // session_begin checks this byte after its wake-up to confirm that the thread has ended,
        // then clears it.
        wr(m, kThreadFinished, 1, 1);
        state = 2;
        host_call(h, m, kExitThread);
        return false;
    }
    host_call(h, m, kNetworkUpdate);
    host_call(h, m, kSignalSemaphore);
    // Set before the sleep call, so the next pass begins with the semaphore wait that belongs to a
    // resumed thread.
    state = 1;
    host_call(h, m, kSleepThread);
    return true;
}

std::uint32_t headset_semaphore_update(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    if (hosts_or_offline(m) && rd(m, 0x582CF0) == 0) {
        // Stays 0 if the session is not live or a call fails, so a later call tries the creation
        // again.
        std::uint32_t data = 0;
        if (rd(m, kSessionLive, 1) != 0) {
            // The HeadsetSemaphore registration stores its class id at 0x583868. It is passed on
            // as 64 bits: the word at sp - 68 repeats the sign of the word at sp - 72.
            const std::uint32_t klass = rd(m, 0x583868);
            wr(m, sp - 80, 0x4BFD20);
            wr(m, sp - 76, 0);
            wr(m, sp - 72, klass);
            wr(m, sp - 68, sgn(klass) < 0 ? 0xFFFFFFFFu : 0);
            if (host_call_sp(h, m, kCreateObject, sp - 80, sp - 8, 2, 4, 1000, 0, 0, 0, 0) == 0) {
                const std::uint32_t handle = rd(m, sp - 8);
                wr(m, 0x583870, handle);
                if (host_call(h, m, kObjectOfHandle, sp - 12, handle) == 0)
                    data = rd(m, rd(m, sp - 12) + 28);
            }
        }
        wr(m, 0x582CF0, data);
    }
    if (rd(m, 0x497568, 1) != 0) {
        // The request is cleared before it is served, so a failed start is not repeated until the
        // byte is set again.
        wr(m, 0x497568, 0, 1);
        wr(m, 0x497548, 0xFFFFFFFFu);
        wr(m, 0x582B88, 0, 1);
        if (host_call(h, m, 0x3241C8, 0x2CAA70, 0x2CA9B0) == 0) wr(m, 0x582B90, 1, 1);
    }
    if (rd(m, 0x582B90, 1) == 0) return 1;
    host_call(h, m, 0x325280, sp - 4);
    // A value other than 1 together with the stream byte ends the update here with 1; otherwise
    // the last routine decides, its result reduced to 0 or 1.
    if (rd(m, sp - 4) != 1 && rd(m, 0x582B88, 1) != 0) return 1;
    return host_call(h, m, 0x4384C0) != 0 ? 1 : 0;
}

void check_headset_voice_stream(LevelLoadMemory& m, LevelLoadHost& h) {
    // The call at 0x438340 comes first in the condition, so it runs whether or not the stream byte
    // is set.
    if (host_call(h, m, 0x438340) != 0 && rd(m, 0x582B88, 1) != 0)
        throw std::runtime_error("00438770: the headset voice stream (0x00582b88 set) is not ported");
}

void team_data_created(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t handle,
                       std::uint32_t sp) {
    const Busy busy(m);
    // If the handle cannot be resolved, the earlier block and its ownership mark stay as they are.
    if (host_call(h, m, kObjectOfHandle, sp - 8, handle) != 0) return;
    const std::uint32_t block = rd(m, rd(m, sp - 8) + 28);
    // A block borrowed from the engine's object is the engine's to free.
    if (rd(m, 0x4EE620) != 0 && rd(m, 0x4EE628, 1) == 0)
        locked_free(m, h, rd(m, 0x4EE620), 0x49C800, 510);
    wr(m, 0x4EE620, block);
    // Marks the new block as borrowed, so that a later creation or deletion does not free it.
    wr(m, 0x4EE628, 1, 1);
}

void team_data_deleted(LevelLoadMemory& m, LevelLoadHost& h) {
    const Busy busy(m);
    if (rd(m, 0x4EE620) != 0 && rd(m, 0x4EE628, 1) == 0)
        locked_free(m, h, rd(m, 0x4EE620), 0x49C650, 1790);
    // Cleared for owned and borrowed blocks alike, so the pointer does not outlive the data.
    wr(m, 0x4EE620, 0);
    wr(m, 0x4EE628, 0, 1);
    wr(m, 0x48A100, 1, 1);
}

}  // namespace tovik::lan
