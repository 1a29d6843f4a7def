/*
 * Runs the level-load routines on console memory: state is read and written by console address
 * through LevelLoadMemory, and other console routines are called by address through LevelLoadHost.
 * The team routines share one block pointer and a borrowed flag that decides whether the old block
 * may be freed. Releasing the team data raises a reset flag, which ensure_team_data later consumes
 * in a network game. The level setter and the name search fill the same record layout.
 */
#include "level_load_services.h"

#include <stdexcept>
#include <string>

#include "console_net.h"
#include "level_load_host.h"
#include "level_load_memory.h"
#include "net_addresses.h"
#include "runtime_addresses.h"
#include "world_addresses.h"

namespace tovik::world {

using console::kAllocate;
using console::kChangeThreadPriority;
using console::kFree;
using console::kMaskInterrupt;
using console::kStringCompare;
using console::kStringCopy;
using console::kUnmaskInterrupt;
using lan::locked_free;
using lan::net_interrupt_lock;
using lan::net_interrupt_unlock;
using net::kIsHost;
using net::kLockDepth;
using net::kNetworkGame;
using net::kNetworkInterrupt;
using net::kSessionLive;
using net::kTimerInstalled;

namespace {

// All bits set marks an empty handle slot in the teardown. As a level index it is the largest
// unsigned value, so set_level always treats it as out of range.
constexpr std::uint32_t kAll = 0xFFFFFFFFu;

// Allocation tags of the console program, passed through unchanged.
constexpr std::uint32_t kTeamFile = 0x49C650;
constexpr std::uint32_t kSharedTeamFile = 0x49C800;
constexpr std::uint32_t kAppFile = 0x49C390;

std::uint32_t word(LevelLoadMemory& m, std::uint32_t a) {
    return m.read(a, 4);
}
std::uint32_t byte(LevelLoadMemory& m, std::uint32_t a) {
    return m.read(a, 1);
}

// Allocates a team matrix of our own and drops a block we owned before.
void own_team_block(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t line) {
    net_interrupt_lock(m, h);
    const std::uint32_t p = host_call(h, m, kAllocate, 0, 0x100, kTeamFile, line);
    net_interrupt_unlock(m, h);
    // The old block goes only if it is ours; a borrowed one must not be freed here.
    const std::uint32_t t = word(m, kTeamData);
    if (t != 0 && byte(m, kTeamDataBorrowed) == 0) locked_free(m, h, t, kSharedTeamFile, 0x1FE);
    m.write(kTeamData, 4, p);
}

// Needs n below kLevelCount, since the tables are indexed unchecked. Names and words are 4 bytes
// apart, the byte tables 1 apart: for n = 3 the name pointer is read at kLevelNames + 12 and the
// first byte at kLevelBytesA + 3.
void copy_level_fields(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                       std::uint32_t n) {
    host_call(h, m, kStringCopy, record, word(m, kLevelNames + 4 * n));
    m.write(record + 0xC0, 4, word(m, kLevelWords + 4 * n));
    m.write(record + 0xC4, 4, n);
    m.write(record + 0xC8, 1, byte(m, kLevelBytesA + n));
    m.write(record + 0xC9, 1, byte(m, kLevelBytesB + n));
    m.write(kCurrentLevel, 4, n);
}

[[noreturn]] void null_pointer(const char* what) {
    throw std::runtime_error(std::string("App teardown: ") + what + " is null");
}

}  // namespace

// The word at app + 0x274 doubles as the guard: it is cleared near the end, so a second call
// returns at once. Handles are overwritten with kAll after their release for the same reason.
void app_teardown(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t app, std::uint32_t sp) {
    if (word(m, app + 0x274) == 0) return;
    if (word(m, 0x48A038) != kAll) {
        host_call(h, m, kMaskInterrupt, 2);
        host_call(h, m, 0x10CE60, 2, word(m, 0x48A038));
        m.write(0x48A038, 4, kAll);
    }
    if (word(m, 0x48A030) != kAll) {
        host_call(h, m, 0x10CFB0, word(m, 0x48A030));
        host_call(h, m, 0x10CF70, word(m, 0x48A030));
        m.write(0x48A030, 4, kAll);
    }
    m.write(0x4EE500, 4, 0);
    m.write(0x4EE508, 4, 0);
    m.write(0x48A058, 4, kAll);

    // The console inlines the unlock here with the word cleared between the
    // unmask and the depth decrement; the order is kept.
    const std::uint32_t f = word(m, 0x4EE4E8);
    net_interrupt_lock(m, h);
    host_call(h, m, kFree, 0, f, kAppFile, 0x7F3);
    if (byte(m, kTimerInstalled) != 0) host_call(h, m, kUnmaskInterrupt, kNetworkInterrupt);
    m.write(0x4EE4E8, 4, 0);
    m.write(kLockDepth, 4, word(m, kLockDepth) - 1);

    host_call(h, m, kChangeThreadPriority, word(m, 0x48A048), 5);

    // Read again because the host calls above may have changed console memory.
    if (word(m, app + 0x274) != 0) {
        host_call(h, m, 0x271CD0, word(m, app + 0x274));
        const std::uint32_t g = word(m, app + 0x274);
        net_interrupt_lock(m, h);
        host_call(h, m, 0x2720A0, g, kAll);
        host_call(h, m, kFree, 0, g, kAppFile, 0x7FD);
        net_interrupt_unlock(m, h);
        m.write(app + 0x274, 4, 0);
    }

    std::uint32_t archive = word(m, app + 0x270);
    if (archive == 0) null_pointer("archive");
    if (byte(m, archive + 0x14C) == 0) return;

    // Scratch space 0xB0 bytes below the given stack pointer; the host routines receive its
    // console address.
    const std::uint32_t frame = sp - 0xB0;
    host_call(h, m, 0x36E5D0, frame);
    archive = word(m, app + 0x270);
    if (archive == 0) null_pointer("archive");
    const std::uint32_t list = word(m, archive + 0x148);
    if (list == 0) null_pointer("archive list");
    // The count is taken once and as a signed number, so zero or a negative value skips the loop,
    // while the archive pointer is read afresh for each entry.
    const auto count = static_cast<std::int32_t>(word(m, list + 4));
    for (std::int32_t i = 0; i < count; ++i) {
        const std::uint32_t a = word(m, app + 0x270);
        const std::uint32_t r = host_call(h, m, 0x36D200, a, static_cast<std::uint32_t>(i));
        host_call(h, m, 0x36E1B0, frame, r, a, 0);
        host_call(h, m, 0x36DEF0, frame);
        host_call(h, m, 0x3816F0, word(m, 0x539248), frame);
    }
    host_call(h, m, 0x3F9530, 0x4FFB8C, word(m, app + 0x270));
    host_call(h, m, 0x36E220, frame, kAll);
}

// In a network game the matrix is rewritten only when the reset flag is set, and the flag is
// cleared first so that one request causes one reset. Outside a network game a block is allocated
// only if none exists, but the matrix is reset on every call.
void ensure_team_data(LevelLoadMemory& m, LevelLoadHost& h) {
    if (byte(m, kNetworkGame) != 0) {
        if (byte(m, kTeamDataBorrowed) == 0) host_call(h, m, kAcquireTeamData);
        if (byte(m, kResetTeamMatrix) == 0) return;
        m.write(kResetTeamMatrix, 1, 0);
    } else if (word(m, kTeamData) == 0) {
        net_interrupt_lock(m, h);
        const std::uint32_t p = host_call(h, m, kAllocate, 0, 0x100, kTeamFile, 0x71B);
        net_interrupt_unlock(m, h);
        m.write(kTeamData, 4, p);
    }
    reset_team_matrix(m, h, word(m, kTeamData));
}

// Treats the 256 bytes as 16 rows of 16 and splits rows and columns into the first four and the
// rest. Bit 0 is set where row and column fall on different sides: bytes 4 and 64 get 1, bytes 0
// and 68 get 0. The other seven bits keep their values.
void reset_team_matrix(LevelLoadMemory& m, LevelLoadHost&, std::uint32_t matrix) {
    for (std::uint32_t i = 0; i < 256; ++i) {
        const bool column_side = (i & 0x0C) != 0;
        const bool row_side = i >= 64;
        const std::uint32_t old = byte(m, matrix + i);
        m.write(matrix + i, 1, (old & ~1u) | (column_side != row_side ? 1u : 0u));
    }
}

// A borrowed block is merely forgotten, an owned one is freed. Both cases end with a null pointer
// and a raised reset flag.
void release_team_data(LevelLoadMemory& m, LevelLoadHost& h) {
    const std::uint32_t a = word(m, kTeamData);
    if (a != 0 && byte(m, kTeamDataBorrowed) == 0) locked_free(m, h, a, kTeamFile, 0x6FE);
    m.write(kTeamData, 4, 0);
    m.write(kTeamDataBorrowed, 1, 0);
    m.write(kResetTeamMatrix, 1, 1);
}

// A network client, or any machine without a live session, gets a block of its own. Otherwise the
// shared block is looked up, with the request words and both results placed below the given stack
// pointer.
void acquire_team_data(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t sp) {
    if (byte(m, kNetworkGame) != 0 && byte(m, kIsHost) == 0) {
        own_team_block(m, h, 0x80B);
        return;
    }
    if (byte(m, kSessionLive) == 0) {
        own_team_block(m, h, 0x806);
        return;
    }
    if (word(m, kTeamDataShared) != 0) return;
    m.write(sp - 0x60, 4, 0x49C648);
    m.write(sp - 0x5C, 4, 0);
    m.write(sp - 0x58, 4, word(m, kTeamDataRequest));
    m.write(sp - 0x54, 4, 0);
    if (host_call_sp(h, m, 0x2EAF28, sp - 0x60, sp - 4, 1, 4, 0, 0, 0, 0, word(m, kTeamData)) !=
        0) {
        return;
    }
    // A nonzero answer from either lookup call leaves the current team block in place, which is
    // why the old block is freed only after both succeed.
    if (host_call(h, m, 0x2EB650, sp - 8, word(m, sp - 4)) != 0) return;
    const std::uint32_t d = word(m, sp - 8);
    const std::uint32_t t = word(m, kTeamData);
    const std::uint32_t s = word(m, d + 0x1C);
    if (t != 0 && byte(m, kTeamDataBorrowed) == 0) locked_free(m, h, t, kSharedTeamFile, 0x1FE);
    m.write(kTeamData, 4, s);
    // Marks the block as not ours, so that release_team_data will not free it.
    m.write(kTeamDataBorrowed, 1, 1);
}

void set_level(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record, std::uint32_t index) {
    // The record gets an empty name and all-ones index words; kCurrentLevel keeps its previous
    // value.
    if (index >= kLevelCount) {
        m.write(record, 1, 0);
        m.write(record + 0x40, 1, 0);
        m.write(record + 0xC0, 4, kAll);
        m.write(record + 0xC4, 4, kAll);
        m.write(record + 0xC8, 1, 0);
        return;
    }
    copy_level_fields(m, h, record, index);
}

// The first table entry that compares equal wins. Without a match the record is cleared through
// the out-of-range path of set_level.
void select_level_by_name(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t record,
                          std::uint32_t name) {
    for (std::uint32_t n = 0; n < kLevelCount; ++n) {
        if (host_call(h, m, kStringCompare, word(m, kLevelNames + 4 * n), name) == 0) {
            copy_level_fields(m, h, record, n);
            return;
        }
    }
    set_level(m, h, record, kAll);
}

void start_level_scripts(LevelLoadMemory& m, LevelLoadHost& h, std::uint32_t context) {
    if (byte(m, kScriptsMayStart) == 0) return;
    host_call(h, m, kRunScriptFunction, context, 0x4BD8E0, 0);
    // A network client stops after the first function; the second runs on the host or outside a
    // network game.
    if (byte(m, kNetworkGame) != 0 && byte(m, kIsHost) == 0) return;
    host_call(h, m, kRunScriptFunction, context, 0x4BD900, 0);
}

}  // namespace tovik::world
