/*
 * Runs a networking library's routines on console memory: its state sits at fixed console
 * addresses reached through rd and wr, and hne_library_call maps a routine address and argument
 * words to a function here. hne_start comes first; it creates the lock and lets hne_start_body
 * build the message registry and client table used later. Classes are then described in order:
 * begin the pending fields, add them, define the class, whose record the change tests read. Public
 * entries wrap an unlocked inner routine in locked. Where sp is passed, the words below it serve
 * as scratch.
 */
#include "hne_library.h"
#include "hne_memory.h"

#include "level_load_host.h"
#include "level_load_memory.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::lan {
namespace {

using namespace hne;
using namespace hne_detail;

// The console's default heap routines, used while no allocator hook is set.
constexpr std::uint32_t kConsoleAlloc = 0x00125368;
constexpr std::uint32_t kConsoleRelease = 0x001253C0;
constexpr std::uint32_t kReport = 0x00127358;
constexpr std::uint32_t kLockCreate = 0x003021D0;
constexpr std::uint32_t kLockDestroy = 0x00302218;
constexpr std::uint32_t kLockTake = 0x00302260;
constexpr std::uint32_t kLockRelease = 0x003023D8;

// hne_start_body sets this flag while it still builds its tables; kApiUp, which locked tests, is
// set later by hne_start once the body has succeeded.
bool started(LevelLoadMemory& m) {
    return rd(m, kStartedFlag) != 0;
}

// A float threshold as the console's conversion gives it: truncated toward
// zero; a value outside the 64-bit range (or NaN) is taken as 0 here rather
// than left to undefined behaviour.
std::int64_t truncate(float t) {
    if (!std::isfinite(t) || std::fabs(t) >= 9.2e18f) return 0;
    return static_cast<std::int64_t>(t);
}

// The frame every public entry runs its inner routine in.
template <class Inner>
std::uint32_t locked(const HneLibrary& lib, Inner inner) {
    // The lock is touched only after kApiUp shows that start has finished. The inner routine must
    // be an unlocked one, since an entry that calls locked again would take the lock twice. If the
    // release fails, kLockFailed replaces the inner result although the inner work has been done.
    if (rd(lib.memory, kApiUp, 1) != 1) return kNotStarted;
    if (rd(lib.memory, kLockCreated, 1) != 1 || call(lib, kLockTake, kApiLock) != 0)
        return kLockFailed;
    const std::uint32_t result = inner();
    if (call(lib, kLockRelease, kApiLock) != 0) return kLockFailed;
    return result;
}

// A class record holds the object size at 0, the field count at 4, a 32-byte name at 8, then 64
// descriptor addresses from 40 and 64 field offsets from 296.
std::uint32_t class_record(std::uint32_t klass) {
    return kClassRecords + kClassRecordSize * klass;
}
// A descriptor is 32 bytes: offset at 0, element size at 4, element count at 8, type at 12 and 16
// bytes of parameters from 16, of which the test mode is at 20 and the threshold or test routine
// at 24.
std::uint32_t descriptor(std::uint32_t index) {
    return kDescriptors + 32 * index;
}

// The caller checks that fewer than 64 fields are present: at n = 64 the descriptor slot would be
// 40 + 256 = 296, the place of the first field offset. With n = 3 the offset goes to 308 and the
// descriptor address to 52 from the record's start.
void append_class_field(LevelLoadMemory& m, std::uint32_t record, std::uint32_t offset,
                        std::uint32_t desc) {
    const std::uint32_t n = rd(m, record + 4);
    wr(m, record + 296 + 4 * n, offset);
    wr(m, record + 40 + 4 * n, desc);
    wr(m, record + 4, n + 1);
}

// The system messages in registration order (the row is the type id); the
// body sizes the splitters use live with the wire codecs.
struct SystemRow {
    std::uint32_t id_word;  // 0: the row has none (its id lands in a scratch slot)
    std::uint32_t handler;
};

// Rows without an id word or handler still have to be registered, because ids are given out by
// counting. Without rows 6 to 8 the handler 0x002E6F40 would get id 6 instead of 9.
constexpr std::array<SystemRow, 25> kSystemRows{{
    {0x005983E8, 0x002E6BC0}, {0x005983DC, 0x002E7118}, {0x005983EC, 0x002E7328},
    {0x005983F0, 0x002E7B60}, {0x005983F4, 0x002E76D0}, {0x005983F8, 0x002E80D0},
    {0, 0}, {0, 0}, {0, 0},
    {0x005983FC, 0x002E6F40}, {0x00598400, 0x002E74C0}, {0x00598404, 0x002E74E8},
    {0x005983E0, 0x002E7608}, {0x00598408, 0x002E7670}, {0x0059840C, 0x002E7DC8},
    {0x00598410, 0x002E6C78}, {0x00598414, 0x002E6AA8}, {0, 0},
    {0x00598418, 0x002E6C30}, {0x0059841C, 0x002E6DC8}, {0x005983D8, 0x002E6ED8},
    {0x005983E4, 0x002E8228}, {0x00598420, 0x002E8338}, {0x00598424, 0x002E85B8},
    {0x00598428, 0x002E86A8},
}};

// The library's console addresses.
constexpr std::uint32_t kAddresses[] = {
    0x002DD2E8, 0x002DD328, 0x002DF290, 0x002E6090, 0x002E92F0, 0x002E9320,
    0x002E9480, 0x002E94E0, 0x002EA4F0, 0x002EC168, 0x002ECFF0, 0x002ECFF8,
    0x002FB2D8, 0x002FB350, 0x002FB3C0, 0x00314380, 0x002E3830, 0x002E3DE0,
    0x002E9B60, 0x002E9BE8, 0x002E9CD0, 0x002E9D88, 0x002ED000, 0x002ED028,
    0x002ED168, 0x002ED280, 0x002ED570, 0x002DB140, 0x002DB188, 0x002DB270,
    0x002DB470, 0x002DD968, 0x002DD9B0, 0x002DD9F8, 0x002DDB30, 0x002DE8D8,
    0x002DE950, 0x002DE9F0, 0x002DEA68, 0x002DEBE0, 0x002DEC60, 0x002E2480,
    0x002E4228, 0x002E51B8, 0x002E51F0, 0x002E52D8, 0x002E5360, 0x002E68C0,
    0x002E69B8, 0x002EAF28, 0x002EB650, 0x002EC2A8, 0x002DDDD0, 0x002DE5E8,
    0x002DE880, 0x002E2DD0, 0x002E8A00, 0x002E9A10, 0x002E9A98, 0x002E9E50,
    0x002E9F08, 0x002ED528, 0x002ED550, 0x003057F8, 0x00305998, 0x002E2BB8,
    0x002E2CE0, 0x002E2F30, 0x002E31D0, 0x002E3340, 0x002E4550, 0x002E74C0,
    0x002E74E8, 0x002E7608, 0x002E7670, 0x002E76D0, 0x002E7B60, 0x002EC3C8,
    0x002EC460,
};

// This list answers for both is_hne_library_routine and the dispatcher, so a new routine needs its
// address here as well as a case in hne_library_call; with only one of the two the call is
// refused.
bool is_library_address(std::uint32_t address) {
    return std::find(std::begin(kAddresses), std::end(kAddresses), address) != std::end(kAddresses);
}

[[noreturn]] void refuse(std::uint32_t address) {
    char text[64];
    std::snprintf(text, sizeof text, "hne_library_call(0x%08x): not a ported HNE library function",
                  address);
    throw std::runtime_error(text);
}

}  // namespace

// ---------------------------------------------------------------- memory

void hne_copy_bytes(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t src,
                    std::uint32_t count) {
    // Bytes go one at a time from the low end, so when the ranges overlap with dest above src,
    // copied bytes are read again: from 100 to 101 the first byte spreads over the whole range.
    for (std::uint32_t i = 0; i < count; ++i) wr(m, dest + i, rd(m, src + i, 1), 1);
}

void hne_fill_bytes(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t value,
                    std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) wr(m, dest + i, value & 0xFF, 1);
}

void hne_copy_string(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t src) {
    // Bounded by the address space: a string without terminator ends there.
    for (std::uint32_t i = 0; src + i >= src; ++i) {
        const std::uint32_t byte = rd(m, src + i, 1);
        wr(m, dest + i, byte, 1);
        if (byte == 0) return;
    }
}

void hne_copy_string_bounded(LevelLoadMemory& m, std::uint32_t dest, std::uint32_t src,
                             std::uint32_t count) {
    // After the terminator the source is no longer read and the rest of the field is filled with
    // zeros: a 5-character name in 32 bytes gets 27 of them. A source of count or more characters
    // leaves the field without a terminator.
    bool ended = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t byte = ended ? 0 : rd(m, src + i, 1);
        wr(m, dest + i, byte, 1);
        if (byte == 0) ended = true;
    }
}

std::uint32_t hne_alloc(const HneLibrary& lib, std::uint32_t out, std::uint32_t size) {
    // The hook is looked up on each call, so it may be set or cleared between calls. The result is
    // 0 for success and 1 when the routine gives a null block, which is then also what out holds.
    std::uint32_t routine = rd(lib.memory, kAllocRoutine);
    if (routine == 0) routine = kConsoleAlloc;
    const std::uint32_t block = call(lib, routine, size);
    wr(lib.memory, out, block);
    return block == 0 ? 1 : 0;
}

std::uint32_t hne_alloc_zeroed(const HneLibrary& lib, std::uint32_t out, std::uint32_t size) {
    if (out == 0) return 1;
    wr(lib.memory, out, 0);
    if (hne_alloc(lib, out, size) != 0) return 1;
    hne_fill_bytes(lib.memory, rd(lib.memory, out), 0, size);
    return 0;
}

std::uint32_t hne_free(const HneLibrary& lib, std::uint32_t slot) {
    // The argument is the address of the word that holds the block, not the block. Clearing that
    // word afterwards makes a second free of the same slot do nothing.
    const std::uint32_t block = rd(lib.memory, slot);
    if (block == 0) return 0;
    std::uint32_t routine = rd(lib.memory, kReleaseRoutine);
    if (routine == 0) routine = kConsoleRelease;
    call(lib, routine, block);
    wr(lib.memory, slot, 0);
    return 0;
}

std::uint32_t hne_alloc_reported(const HneLibrary& lib, std::uint32_t size, std::uint32_t sp) {
    // The word at sp - 32 serves as the output slot. A failed allocation is reported and still
    // comes back as 0, so the caller has to be ready for a null block.
    wr(lib.memory, sp - 32, 0);
    if (hne_alloc_zeroed(lib, sp - 32, size) != 0) call(lib, kReport, 0x004ADB30, size);
    return rd(lib.memory, sp - 32);
}

// ---------------------------------------------------------------- start

std::uint32_t hne_start(const HneLibrary& lib, std::uint32_t config, std::uint32_t status,
                        std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    const auto set_status = [&](std::uint32_t code) {
        if (status != 0) wr(m, status + 4, code);
    };
    // The outcome reads 18 until a later step replaces it. The first status word becomes 1 and the
    // second carries the code; a null status is skipped here, although hne_start_body refuses one.
    set_status(18);
    if (status != 0) wr(m, status, 1);
    if (config == 0) {
        set_status(kBadArgument);
        return kBadArgument;
    }
    // The first config word must be 1. The status record tells a wrong version apart, while the
    // return value is kBadArgument for this and for a missing config.
    if (rd(m, config) != 1) {
        set_status(kWrongVersion);
        return kBadArgument;
    }
    // A repeated start only raises the count, for example from 1 to 2, and leaves the running
    // library as it is; of this config only the first word has been looked at.
    if (const std::uint32_t count = rd(m, kStartCount); count != 0) {
        wr(m, kStartCount, count + 1);
        set_status(kOk);
        return kOk;
    }
    if (rd(m, kLockCreated, 1) == 1 || call(lib, kLockCreate, kApiLock) != 0) {
        set_status(kLockFailed);
        return kLockFailed;
    }
    wr(m, kLockCreated, 1, 1);
    // The locked helper cannot be used for this call, because it demands kApiUp and that is set
    // only after the body has succeeded.
    if (call(lib, kLockTake, kApiLock) != 0) return kLockFailed;
    const std::uint32_t r = hne_start_body(lib, config, status, sp - 64);
    if (call(lib, kLockRelease, kApiLock) != 0) return kLockFailed;
    // The count and the up flag change only after success, so public entries answer kNotStarted
    // while the tables are being built.
    if (r == 0) {
        wr(m, kStartCount, 1);
        wr(m, kApiUp, 1, 1);
        return kOk;
    }
    call(lib, kLockDestroy, kApiLock);
    wr(m, kLockCreated, 0, 1);
    wr(m, kApiUp, 0, 1);
    return r;
}

std::uint32_t hne_start_body(const HneLibrary& lib, std::uint32_t config, std::uint32_t status,
                             std::uint32_t sp) {
    LevelLoadMemory& m = lib.memory;
    call(lib, 0x003060C0, sp - 48);
    call(lib, 0x00302088, rd(m, sp - 48));
    // A missing status record has nowhere to take the outcome.
    if (status == 0) return kBadArgument;
    wr(m, status + 4, 18);
    wr(m, status, 1);
    if (status + 8 != 0) hne_copy_string(m, status + 8, kVersion);
    if (config == 0) {
        wr(m, status + 4, kBadArgument);
        return kBadArgument;
    }
    if (rd(m, config) != 1) {
        wr(m, status + 4, kWrongVersion);
        return kBadArgument;
    }
    if (started(m)) {
        wr(m, status + 4, kOk);
        return kOk;
    }
    wr(m, kStartedFlag, 1);
    hne_fill_bytes(m, 0x0051FED8, 0, 16);
    hne_fill_bytes(m, 0x0051FEE8, 0, 1024);
    wr(m, 0x0058D17C, 0);
    wr(m, 0x0058D180, rd(m, config + 4));
    wr(m, kClock, 0);
    // The registry has to exist before the system handlers are registered below. It gets a receive
    // buffer of 1536 bytes and room for 256 types in 6 classes, so its handler table takes 256 * 6
    // * 4 = 6144 bytes.
    if (hne_make_message_registry(lib, 1536, 256, 6) != 0) return kRegistrationFailed;
    for (std::uint32_t k = 0; k <= 126; ++k) wr(m, 0x0058DF5C - 28 * k, 0);
    wr(m, 0x0058DF74, 1);
    wr(m, kDescriptorCount, 0);
    wr(m, kClassCount, 0);
    wr(m, 0x0048C464, 0);
    wr(m, 0x0058DF78, 0);
    hne_register_system_handlers(lib, sp - 48);  // its scratch id slot is sp-80
    hne_fill_bytes(m, 0x0058C178, 0, 4096);
    hne_fill_bytes(m, 0x005880B0, 0, 4 * 4096);
    hne_fill_bytes(m, kCreatedCallbacks, 0, 64);
    hne_fill_bytes(m, kChangedCallbacks, 0, 64);
    hne_fill_bytes(m, kDeletedCallbacks, 0, 64);
    hne_make_client_table(lib, sp - 48);
    hne_fill_bytes(m, 0x005227F0, 0, 11264);
    // The 128-byte block is optional; the byte at 0x0048C4B5 records whether one was given, since
    // a block of zeros and a missing one look alike at 0x00522760.
    if (const std::uint32_t block = rd(m, config + 8); block != 0) {
        hne_copy_bytes(m, 0x00522760, block, 128);
        wr(m, 0x0048C4B5, 1, 1);
    } else {
        hne_fill_bytes(m, 0x00522760, 0, 128);
        wr(m, 0x0048C4B5, 0, 1);
    }
    // A failure of this routine ends the start, while a failure of the next one is only reported
    // and the start goes on.
    if (const std::uint32_t b = call(lib, 0x002FB788, rd(m, config + 8)); b != 0) {
        call(lib, kReport, 0x004ADBA0, b);
        wr(m, status + 4, 18);
        return 18;
    }
    if (const std::uint32_t e = call(lib, 0x002FC088, 0x0058808C); e != 0)
        call(lib, kReport, 0x004ADBD0, e);
    hne_copy_string_bounded(m, 0x00588074, 0x0058808C, 16);
    const std::uint32_t h = rd(m, config + 12, 2);
    wr(m, 0x0058C0B0, h, 2);
    wr(m, 0x00588084, h);
    wr(m, 0x0058809C, h);
    wr(m, 0x00588070, 1);
    wr(m, 0x00588088, 2);
    wr(m, status + 4, kOk);
    hne_fill_bytes(m, 0x00520300, 0, 56);
    hne_fill_bytes(m, 0x00520358, 0, 9216);
    wr(m, 0x0048C4A4, 0, 1);
    if (const std::uint32_t r = call(lib, 0x00314380); r != 0) return r;
    wr(m, 0x0048C490, rd(m, config + 20));
    wr(m, 0x0048C494, rd(m, config + 24));
    const std::uint32_t window = rd(m, config + 16);
    // A window of 0 asks for the default of 0x80000, which is 524288.
    wr(m, 0x0048C460, window == 0 ? 0x80000u : window);
    return kOk;
}

// ---------------------------------------------------------------- classes

std::uint32_t hne_begin_fields(const HneLibrary& lib) {
    if (!started(lib.memory)) return kNotStarted;
    // Only the pending list is emptied. Descriptors made earlier stay in their table, because
    // defined classes hold their addresses.
    wr(lib.memory, kPendingCount, 0);
    return kOk;
}

std::uint32_t hne_define_field(const HneLibrary& lib, std::uint32_t out, std::uint32_t offset,
                               std::uint32_t size, std::uint32_t type, std::uint32_t count,
                               std::uint32_t params) {
    LevelLoadMemory& m = lib.memory;
    if (!started(m)) return kNotStarted;
    // Size and count are judged as signed, so values from 0x80000000 up are refused together with
    // 0.
    if (out == 0 || sgn(size) <= 0 || sgn(count) <= 0) return kBadArgument;
    const std::uint32_t n = rd(m, kPendingCount);
    if (n >= 64) return kTableLimit;
    const std::uint32_t g = rd(m, kDescriptorCount);
    if (g >= 1024) return kTableLimit;
    // The pending fields are the last n descriptors made; sizes are summed
    // in 64 bits so a huge element count cannot wrap under the bound.
    std::uint64_t pending = 0;
    for (std::uint32_t i = g - n; i < g; ++i)
        pending += std::uint64_t{rd(m, descriptor(i) + 4)} * rd(m, descriptor(i) + 8);
    // With 400 bytes pending, 18 more elements of 4 bytes give 472 and fit, while 19 give 476 and
    // are refused before anything is written.
    if (pending + std::uint64_t{size} * count > 474) return kPendingTooLarge;
    const std::uint32_t d = descriptor(g);
    wr(m, d + 0, offset);
    wr(m, d + 4, size);
    wr(m, d + 12, type);
    wr(m, d + 8, count);
    if (params != 0) hne_copy_bytes(m, d + 16, params, 16);
    wr(m, kPendingIndices + 4 * n, g);
    // The caller receives the place in the pending list, not the descriptor number: the third
    // field after hne_begin_fields gets 2 even if g is 40.
    wr(m, out, n);
    wr(m, kPendingCount, n + 1);
    wr(m, kDescriptorCount, g + 1);
    return kOk;
}

std::uint32_t hne_define_class(const HneLibrary& lib, std::uint32_t out, std::uint32_t name,
                               std::uint32_t size) {
    LevelLoadMemory& m = lib.memory;
    if (!started(m)) return kNotStarted;
    if (out == 0 || name == 0 || sgn(size) <= 0) return kBadArgument;
    const std::uint32_t c = rd(m, kClassCount);
    if (c > 15) return kTableLimit;
    const std::uint32_t r = class_record(c);
    wr(m, r, size);
    // append_class_field takes its index from this count, so it must be 0 before the first field
    // is added.
    wr(m, r + 4, 0);
    hne_copy_string_bounded(m, r + 8, name, 32);
    const std::uint32_t pending = std::min<std::uint32_t>(rd(m, kPendingCount), 64);
    for (std::uint32_t i = 0; i < pending; ++i) {
        // Returning here leaves kClassCount alone, so the half-filled record is not a class yet
        // and the next definition writes over it.
        if (rd(m, r + 4) >= 64) return kTableLimit;
        const std::uint32_t d = descriptor(rd(m, kPendingIndices + 4 * i) & 1023);
        const std::uint32_t type = rd(m, d + 12);
        // Types below 16 are plain elements. A higher number names another record, found by its
        // low five bits counted from kTypeRecords, and its fields are inlined at the offset of
        // this one.
        if (type < 16)
            append_class_field(m, r, rd(m, d), d);
        else
            hne_flatten_fields(lib, r, kTypeRecords + kClassRecordSize * (type & 0x1F), rd(m, d));
    }
    wr(m, out, c);
    // The pending list is not emptied here; a following class starts with these same fields unless
    // hne_begin_fields is called first.
    wr(m, kClassCount, c + 1);
    return kOk;
}

// Adds the fields of record b to record a, shifted by base. A record placed at offset 16 that
// holds a plain field at 4 yields one at 20, and a further nested level adds its own offset to the
// base in the same way.
void hne_flatten_fields(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                        std::uint32_t base) {
    // The nesting depth is bounded: a type that contains itself would
    // otherwise recurse without end; 16 levels exceed any class layout.
    struct Walk {
        LevelLoadMemory& m;
        void run(std::uint32_t a, std::uint32_t b, std::uint32_t base, int depth) {
            if (a == 0 || b == 0 || depth > 16) return;
            const std::uint32_t fields = std::min<std::uint32_t>(rd(m, b + 4), 64);
            for (std::uint32_t i = 0; i < fields; ++i) {
                if (rd(m, a + 4) >= 64) return;
                // The descriptor is shared, not copied, so its own offset word stays relative to
                // the nested type. The offset from the object's start exists only in the target
                // record, which is why hne_field_changed takes it from there.
                const std::uint32_t d = rd(m, b + 40 + 4 * i);
                const std::uint32_t type = rd(m, d + 12);
                if (type < 16)
                    append_class_field(m, a, rd(m, d) + base, d);
                else
                    run(a, kTypeRecords + kClassRecordSize * (type & 0x1F), rd(m, d) + base,
                        depth + 1);
            }
        }
    };
    Walk{lib.memory}.run(a, b, base, 0);
}

std::uint32_t hne_set_class_callbacks(const HneLibrary& lib, std::uint32_t klass,
                                      std::uint32_t created, std::uint32_t changed,
                                      std::uint32_t deleted) {
    LevelLoadMemory& m = lib.memory;
    if (!started(m)) return kNotStarted;
    // The class number is compared with the table size of 16, not with kClassCount, so callbacks
    // may be set before the class is defined.
    if (klass > 15) return kBadArgument;
    wr(m, kCreatedCallbacks + 4 * klass, created);
    wr(m, kChangedCallbacks + 4 * klass, changed);
    wr(m, kDeletedCallbacks + 4 * klass, deleted);
    return kOk;
}

namespace {

// Bytes per element by type number: 0 to 5 are integers of 8, 16 and 32 bits, signed before
// unsigned, 6 is a float and 7 a double. From 8 on come vectors of two and then three components,
// of 16-bit, 32-bit, float and double values.
constexpr std::array<std::uint32_t, 16> kElementSize{1, 1, 2, 2, 4, 4, 4, 8,
                                                     4, 6, 8, 12, 8, 12, 16, 24};

std::uint64_t le(std::span<const std::uint8_t> b, std::size_t at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= std::uint64_t{b[at + i]} << (8 * i);
    return v;
}
float f32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(le(b, at, 4)));
}
double f64(std::span<const std::uint8_t> b, std::size_t at) {
    return std::bit_cast<double>(le(b, at, 8));
}

}  // namespace

bool hne_element_test(std::uint32_t type, std::uint32_t mode, float t,
                      std::span<const std::uint8_t> now, std::span<const std::uint8_t> before) {
    if (type >= 16 || now.size() < kElementSize[type] || before.size() < kElementSize[type])
        return false;
    // Vector types compare squared lengths and ignore the mode. A change of (3, 4) gives 25, so it
    // passes at t = 4 and fails at t = 5, because the comparison is strict.
    const float t2 = t * t;
    switch (type) {
        case 0: {
            // A difference from 128 to 255 turns negative when narrowed to 8 signed bits: 100
            // against -100 gives 200, held as -56. Mode 1 still sees it, as no difference in that
            // range narrows to 0, but a threshold of 10 does not.
            const auto d = static_cast<std::int8_t>(
                std::abs(int{static_cast<std::int8_t>(now[0])} - static_cast<std::int8_t>(before[0])));
            return mode == 1 ? d != 0 : static_cast<std::int8_t>(truncate(t)) < d;
        }
        case 1: {
            const auto d = static_cast<std::uint8_t>(std::abs(int{now[0]} - int{before[0]}));
            return mode == 1 ? d != 0 : static_cast<std::uint8_t>(truncate(t)) < d;
        }
        case 2: {
            const auto a = static_cast<std::int16_t>(le(now, 0, 2));
            const auto b = static_cast<std::int16_t>(le(before, 0, 2));
            const auto d = static_cast<std::int16_t>(std::abs(int{a} - int{b}));
            return mode == 1 ? d != 0 : static_cast<std::int16_t>(truncate(t)) < d;
        }
        case 3: {
            const auto d = static_cast<std::uint16_t>(
                std::abs(static_cast<int>(le(now, 0, 2)) - static_cast<int>(le(before, 0, 2))));
            return mode == 1 ? d != 0 : static_cast<std::uint16_t>(truncate(t)) < d;
        }
        case 4: {
            const std::uint32_t diff =
                static_cast<std::uint32_t>(le(now, 0, 4)) - static_cast<std::uint32_t>(le(before, 0, 4));
            // The absolute value of the 32-bit difference, wrapping as the
            // console's does for the most negative one.
            const auto d = static_cast<std::int32_t>(sgn(diff) < 0 ? 0u - diff : diff);
            return mode == 1 ? d != 0 : static_cast<std::int32_t>(truncate(t)) < d;
        }
        case 5: {
            const auto a = static_cast<std::uint32_t>(le(now, 0, 4));
            const auto b = static_cast<std::uint32_t>(le(before, 0, 4));
            // There is no absolute value in this case: going from 7 to 5 gives 4294967294 after
            // wrapping, so a decrease passes small thresholds even when it is tiny.
            return mode == 1 ? a != b : static_cast<std::uint32_t>(truncate(t)) < a - b;
        }
        case 6: {
            const float d = std::fabs(f32(now, 0) - f32(before, 0));
            return mode == 1 ? (d != 0.0f || std::isnan(d)) : t < d;
        }
        case 7: {
            const double d = std::fabs(f64(now, 0) - f64(before, 0));
            return mode == 1 ? (d != 0.0 || std::isnan(d)) : double{t} < d;
        }
        case 8:
        case 9: {
            std::int64_t sq = 0;
            for (std::size_t i = 0; i < (type == 8 ? 2u : 3u); ++i) {
                const std::int64_t d = static_cast<std::int16_t>(le(now, 2 * i, 2)) -
                                       static_cast<std::int16_t>(le(before, 2 * i, 2));
                sq += d * d;
            }
            return static_cast<float>(sq) > t2;
        }
        case 10:
        case 11: {
            std::uint32_t sq = 0;
            for (std::size_t i = 0; i < (type == 10 ? 2u : 3u); ++i) {
                // Unsigned arithmetic makes the wrap at 32 bits well defined, and the sum is read
                // as signed afterwards. One difference of 50000 gives 2500000000, which then reads
                // as -1794967296 and does not exceed t2.
                const std::uint32_t d = static_cast<std::uint32_t>(le(now, 4 * i, 4)) -
                                        static_cast<std::uint32_t>(le(before, 4 * i, 4));
                sq += d * d;
            }
            return static_cast<float>(sgn(sq)) > t2;
        }
        case 12:
        case 13: {
            float sq = 0.0f;
            for (std::size_t i = 0; i < (type == 12 ? 2u : 3u); ++i) {
                const float d = f32(now, 4 * i) - f32(before, 4 * i);
                const float p = d * d;
                sq += p;
            }
            // A comparison with NaN is false, so the second test is what makes a NaN sum count as
            // changed.
            return sq > t2 || std::isnan(sq);
        }
        default: {
            double sq = 0.0;
            for (std::size_t i = 0; i < (type == 14 ? 2u : 3u); ++i) {
                const double d = f64(now, 8 * i) - f64(before, 8 * i);
                const double p = d * d;
                sq += p;
            }
            return sq > double{t2};
        }
    }
}

std::uint32_t hne_element_changed(const HneLibrary& lib, std::uint32_t a, std::uint32_t now,
                                  std::uint32_t before) {
    LevelLoadMemory& m = lib.memory;
    if (a == 0 || now == 0 || before == 0) return 0;
    const std::uint32_t type = rd(m, a + 12);
    if (type >= 16) return 0;
    std::array<std::uint8_t, 24> x{}, y{};
    for (std::uint32_t i = 0; i < kElementSize[type]; ++i) {
        x[i] = static_cast<std::uint8_t>(rd(m, now + i, 1));
        y[i] = static_cast<std::uint8_t>(rd(m, before + i, 1));
    }
    return hne_element_test(type, rd(m, a + 20), std::bit_cast<float>(rd(m, a + 24)), x, y) ? 1 : 0;
}

std::uint32_t hne_field_changed(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                std::uint32_t c, std::uint32_t d) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t k = rd(m, a, 1) & 0x0F;
    const std::uint32_t field = c & 63;
    // The low four bits of the record's first byte have selected the class. The two table bases
    // lie 256 bytes apart, as do the descriptor and offset lists in a class record; a zero
    // descriptor address means there is no such field to compare.
    const std::uint32_t g = rd(m, 0x0058DFC0 + kClassRecordSize * k + 4 * field);
    if (g == 0) return 0;
    const std::uint32_t h = rd(m, 0x0058E0C0 + kClassRecordSize * k + 4 * field);
    // The same field offset is applied to two copies of the object's data, whose addresses stand
    // at 28 and 32 of the record.
    std::uint32_t now = h + rd(m, a + 28);
    std::uint32_t before = h + rd(m, a + 32);
    if (now == 0 || before == 0) return 0;
    const std::uint32_t size = rd(m, g + 4);
    const std::uint32_t count = rd(m, g + 8);
    // In mode 5 the word at 24 is a routine address in place of a float. The routine gets a
    // six-word record built below d, and only the low byte of its answer counts; without a routine
    // the field is unchanged.
    if (rd(m, g + 20) == 5) {
        const std::uint32_t rec = d - 80;
        wr(m, rec, b);
        wr(m, rec + 4, c & 0xFF);
        wr(m, rec + 8, size);
        wr(m, rec + 12, count);
        wr(m, rec + 16, now);
        wr(m, rec + 20, before);
        const std::uint32_t test = rd(m, g + 24);
        return test == 0 ? 0 : call(lib, test, rec) & 0xFF;
    }
    // A field's elements fit its 474-byte message; a count past that cannot
    // have been defined and is not walked.
    for (std::uint32_t i = 0; i < count && i < 474; ++i, now += size, before += size)
        if (hne_element_changed(lib, g, now, before) == 1) return 1;
    return 0;
}

// ---------------------------------------------------------------- clients

std::uint32_t hne_make_client_table(const HneLibrary& lib, std::uint32_t sp) {
    // 1024 bytes hold one address for each of 256 clients. If the allocation fails the table word
    // becomes 0, which hne_client_record reports as kNoClientTable, while this routine still
    // returns kOk.
    wr(lib.memory, kClientTable, hne_alloc_reported(lib, 1024, sp - 16));
    wr(lib.memory, 0x0048C440, 0, 1);
    return kOk;
}

std::uint32_t hne_client_record(const HneLibrary& lib, std::uint32_t out, std::uint32_t world,
                                std::uint32_t client) {
    LevelLoadMemory& m = lib.memory;
    if (out == 0) return kBadArgument;
    // Clearing out first lets 0 mean that there is no record: a world other than the current one
    // returns kOk with 0, so the caller has to look at the slot as well as at the code.
    wr(m, out, 0);
    if (client >= 256 || world >= 4) return kBadArgument;
    if (world != rd(m, kCurrentWorld)) return kOk;
    const std::uint32_t table = rd(m, kClientTable);
    if (table == 0) return kNoClientTable;
    wr(m, out, rd(m, table + 4 * client));
    return kOk;
}

std::uint32_t hne_make_client_record(const HneLibrary& lib, std::uint32_t world,
                                     std::uint32_t client, std::uint32_t sp) {
    if (world > 3 || client >= 256) return 0;
    const std::uint32_t record = hne_alloc_reported(lib, 28, sp - 32);
    if (const std::uint32_t table = rd(lib.memory, kClientTable); table != 0)
        wr(lib.memory, table + 4 * client, record);
    return record;
}

// ---------------------------------------------------------------- registry

std::uint32_t hne_make_message_registry(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                        std::uint32_t c) {
    LevelLoadMemory& m = lib.memory;
    if (rd(m, kRegistryMade, 1) != 0) return 1;
    if (b > 256 || c > 256) return 2;
    wr(m, kTypesPerClass, b);
    wr(m, kClassesInRegistry, c);
    wr(m, kMaxMessageSize, a);
    if (hne_alloc_zeroed(lib, kTypeCounts, c * 4) != 0) return 6;
    if (hne_alloc_zeroed(lib, kHandlerTable, b * c * 4) != 0) return 6;
    if (hne_alloc_zeroed(lib, kReceiveBuffer, a) != 0) return 6;
    if (hne_alloc_zeroed(lib, kReceiveCounters, b * c * 4) != 0) return 6;
    // The flag goes up last, so after a failed allocation hne_register_handler keeps answering 3.
    wr(m, kRegistryMade, 1, 1);
    return kOk;
}

std::uint32_t hne_register_handler(const HneLibrary& lib, std::uint32_t a, std::uint32_t b,
                                   std::uint32_t c) {
    LevelLoadMemory& m = lib.memory;
    const std::uint32_t handlers = rd(m, kHandlerTable);
    const std::uint32_t counts = rd(m, kTypeCounts);
    if (rd(m, kRegistryMade, 1) == 0 || handlers == 0 || counts == 0) return 3;
    if (a == 0 || b >= rd(m, kClassesInRegistry)) return 2;
    const std::uint32_t e = rd(m, counts + 4 * b);
    const std::uint32_t types = rd(m, kTypesPerClass);
    if (e >= types) return 5;
    wr(m, counts + 4 * b, e + 1);
    wr(m, a, e);
    // The table is laid out by class, with room for a full set of types in each: class 2, id 3 and
    // 256 types give entry 515, at byte 2060.
    wr(m, handlers + 4 * (b * types + e), c);
    return kOk;
}

std::uint32_t hne_register_game_handler(const HneLibrary& lib, std::uint32_t out,
                                        std::uint32_t routine) {
    return hne_register_handler(lib, out, 2, routine) != 0 ? kRegistrationFailed : kOk;
}

std::uint32_t hne_register_system_handlers(const HneLibrary& lib, std::uint32_t sp) {
    // hne_register_handler refuses a null id address, so rows without one use the scratch word at
    // sp - 32; otherwise they would not advance the count.
    for (const SystemRow& row : kSystemRows)
        hne_register_handler(lib, row.id_word != 0 ? row.id_word : sp - 32, 0, row.handler);
    return kOk;
}

std::uint32_t hne_mask_add(const HneLibrary& lib, std::uint32_t mask, std::uint32_t client) {
    LevelLoadMemory& m = lib.memory;
    if (mask == 0 || client >= 256) return kOk;
    // The words at 36 and 40 keep the lowest and highest client added. Comparing them as signed
    // lets 0xFFFFFFFF stand below client 0 as -1.
    if (sgn(client) < sgn(rd(m, mask + 36))) wr(m, mask + 36, client);
    if (sgn(rd(m, mask + 40)) < sgn(client)) wr(m, mask + 40, client);
    // Client 19 is bit 3 of byte 2, so that byte is combined with 0x08.
    wr(m, mask + client / 8, rd(m, mask + client / 8, 1) | (1u << (client % 8)), 1);
    return kOk;
}

// ---------------------------------------------------------------- dispatch

bool is_hne_library_routine(std::uint32_t address) {
    return is_library_address(address);
}

std::uint32_t hne_library_call(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t address,
                               std::initializer_list<std::uint32_t> args, std::uint32_t sp) {
    const std::vector<std::uint32_t> words(args);
    return hne_library_call(memory, host, address, std::span<const std::uint32_t>(words), sp);
}

std::uint32_t hne_library_call(LevelLoadMemory& memory, LevelLoadHost& host, std::uint32_t address,
                               std::span<const std::uint32_t> args, std::uint32_t sp) {
    if (!is_library_address(address)) refuse(address);
    const HneLibrary lib{memory, host};
    // Missing arguments read as 0. Only six words fit, so routines with more take them from args.
    std::array<std::uint32_t, 6> a{};
    std::copy_n(args.begin(), std::min(args.size(), a.size()), a.begin());
    LevelLoadMemory& m = memory;
    switch (address) {
        case 0x002FB2D8: return hne_alloc(lib, a[0], a[1]);
        case 0x002FB350: return hne_alloc_zeroed(lib, a[0], a[1]);
        case 0x002FB3C0: return hne_free(lib, a[0]);
        case 0x002DD2E8: return hne_alloc_reported(lib, a[0], sp);
        case 0x002DD328: return hne_free(lib, a[0]);
        case 0x002EA4F0:
            wr(m, kAllocRoutine, a[0]);
            wr(m, kReleaseRoutine, a[1]);
            return kOk;
        case 0x002E94E0: return hne_start(lib, a[0], a[1], sp);
        case 0x002DF290: return hne_start_body(lib, a[0], a[1], sp);
        case 0x002E9320:
            if (a[0] == 0) return kBadArgument;
            hne_copy_string(m, a[0], kVersion);
            return kOk;
        case 0x002E9480:
            if (a[0] == 0) return kBadArgument;
            hne_fill_bytes(m, a[0], 0, 28);
            wr(m, a[0], 1);
            wr(m, a[0] + 4, rd(m, kBuild));
            wr(m, a[0] + 12, 3658);
            return kOk;
        case 0x002E92F0: hne_fill_bytes(m, 0x005227F0, 0, 11264); return kOk;
        case 0x00314380:
            if (rd(m, 0x00491432, 2) == 0) {
                hne_fill_bytes(m, 0x0052AC98, 0, 16);
                wr(m, 0x00491430, 1, 1);
            }
            wr(m, 0x00491432, rd(m, 0x00491432, 2) + 1, 2);
            return kOk;
        case 0x002EC168:
            return locked(lib, [&] {
                wr(m, 0x0048C49C, a[0]);
                wr(m, 0x0048C4A0, a[1]);
                return kOk;
            });
        case 0x002E6090: return a[0] & 0xFF;
        case 0x002ECFF0:
        case 0x002ECFF8: return kOk;
        // Several routines have two addresses, one direct and one that goes through locked; a
        // caller already holding the lock needs the direct one.
        case 0x002ED000: return hne_begin_fields(lib);
        case 0x002E9B60: return locked(lib, [&] { return hne_begin_fields(lib); });
        case 0x002ED028: return hne_define_field(lib, a[0], a[1], a[2], a[3], a[4], a[5]);
        case 0x002E9BE8:
            return locked(lib, [&] { return hne_define_field(lib, a[0], a[1], a[2], a[3], a[4], a[5]); });
        case 0x002ED280: return hne_define_class(lib, a[0], a[1], a[2]);
        case 0x002E9CD0: return locked(lib, [&] { return hne_define_class(lib, a[0], a[1], a[2]); });
        case 0x002ED570: return hne_set_class_callbacks(lib, a[0], a[1], a[2], a[3]);
        case 0x002E9D88:
            return locked(lib, [&] { return hne_set_class_callbacks(lib, a[0], a[1], a[2], a[3]); });
        case 0x002ED168: hne_flatten_fields(lib, a[0], a[1], a[2]); return 0;
        case 0x002E3830: return hne_element_changed(lib, a[0], a[1], a[2]);
        case 0x002E3DE0: return hne_field_changed(lib, a[0], a[1], a[2], sp);
        case 0x002DB140: return hne_make_client_table(lib, sp);
        case 0x002DB188: return hne_client_record(lib, a[0], a[1], a[2]);
        case 0x002DB270: return hne_make_client_record(lib, a[0], a[1], sp);
        case 0x002DDDD0: return hne_mask_add(lib, a[0], a[1]);
        case 0x002E8A00: return hne_register_system_handlers(lib, sp);
        // These two entries change no library data, but the caller still learns whether the
        // library is up and the lock works.
        case 0x002E9A10:
        case 0x002E9A98: return locked(lib, [] { return kOk; });
        case 0x002ED528:
            return hne_register_handler(lib, a[0], a[1], a[2]) != 0 ? kRegistrationFailed : kOk;
        case 0x002E9E50:
            return locked(lib, [&] {
                return hne_register_handler(lib, a[0], a[1], a[2]) != 0 ? kRegistrationFailed : kOk;
            });
        case 0x002ED550: return hne_register_game_handler(lib, a[0], a[1]);
        case 0x002E9F08: return locked(lib, [&] { return hne_register_game_handler(lib, a[0], a[1]); });
        case 0x003057F8: return hne_make_message_registry(lib, a[0], a[1], a[2]);
        case 0x00305998: return hne_register_handler(lib, a[0], a[1], a[2]);
        // Worlds, handles, objects and streams.
        case 0x002E51B8: return hne_world_record(lib, a[0], a[1]);
        case 0x002E51F0: return hne_make_world_record(lib, a[0], a[1], sp);
        case 0x002E5360:
            if (args.empty()) return kBadArgument;
            return hne_world_client_record(lib, a[0], a[1], a[2], sp, true);
        case 0x002E52D8:
            if (args.empty()) return kBadArgument;
            return hne_world_client_record(lib, a[0], a[1], a[2], sp, false);
        case 0x002DDB30: {
            wr(m, sp - 32, 0);
            if (a[1] > 3 || a[0] == 0) return kBadArgument;
            // 256 is one past the last client number and is the answer when the world has no
            // record; otherwise the record's word at 1028 replaces it.
            wr(m, a[0], 256);
            if (const std::uint32_t s = hne_world_record(lib, a[1], sp - 32); s != 0) return s;
            if (const std::uint32_t w = rd(m, sp - 32); w != 0) wr(m, a[0], rd(m, w + 1028));
            return kOk;
        }
        case 0x002DB470: return hne_reserve_client_ranges(lib, a[0], sp);
        case 0x002DD968: return hne_object_of_handle(lib, a[0], a[1]);
        case 0x002EB650: return locked(lib, [&] { return hne_object_of_handle(lib, a[0], a[1]); });
        case 0x002E68C0: return hne_reserve_handles(lib, args);
        case 0x002E2480:
        case 0x002EAF28: {
            // The ten words become the create record in the frame.
            const std::uint32_t record = sp - 160;
            for (std::uint32_t i = 0; i < 10; ++i) wr(m, record + 4 * i, i < args.size() ? args[i] : 0);
            if (address == 0x002E2480) return hne_create_object(lib, record, sp);
            return locked(lib, [&] { return hne_create_object(lib, record, sp - 96); });
        }
        case 0x002DEA68: return hne_delete_object(lib, a[0], sp);
        case 0x002DEBE0: return hne_delete_object_everywhere(lib, a[0], sp);
        case 0x002DEC60: return hne_release_object(lib, a[0], sp);
        case 0x002EC2A8: return locked(lib, [&] { return hne_release_object(lib, a[0], sp - 32); });
        case 0x002DE8D8: return hne_call_created(lib, a[0], a[1]);
        case 0x002DE950: return hne_call_changed(lib, a[0], a[1], a[2]);
        case 0x002DE9F0: return hne_call_deleted(lib, a[0], a[1]);
        case 0x002DD9F8: return hne_stream_record(lib, a[0], a[1], sp);
        case 0x002DD9B0: {
            wr(m, sp - 32, 0);
            if (const std::uint32_t s = hne_stream_record(lib, a[1], sp - 32, sp - 32); s != 0) return s;
            if (const std::uint32_t r = rd(m, sp - 32); r != 0 && a[0] != 0) wr(m, a[0], r);
            return kOk;
        }
        // Looks for the first run of n free stream ids, free meaning that the record's first byte
        // is 0. With n = 3 and ids 0 and 2 in use, 0 fails, 1 fails at 2, 2 fails and 3 is
        // returned. No run gives 0xFFFFFFFF.
        case 0x002E69B8: {
            const std::uint32_t n = a[0];
            if (n >= 2048) return 0xFFFFFFFF;
            bool found_any = false;
            const auto state = [&](std::uint32_t id) {
                if (hne_stream_record(lib, id, sp - 80, sp - 112) != 0) {
                    if (!found_any)
                        throw std::runtime_error("002e69b8: the second handle space could not be allocated (an undefined stack slot)");
                    return 0xFFu;
                }
                found_any = true;
                return rd(m, rd(m, sp - 80), 1);
            };
            for (std::uint32_t i = 0; i < 2048 - n; ++i) {
                if (state(i) != 0) continue;
                bool all = true;
                for (std::uint32_t j = i + 1; j < i + n && all; ++j) all = state(j) == 0;
                if (all) return i;
            }
            return 0xFFFFFFFF;
        }
        case 0x002E4228: {
            const std::uint32_t w = rd(m, kCurrentWorld);
            const std::uint32_t world = w <= 3 ? rd(m, 0x0051FED8 + 4 * w) : 0;
            if (world == 0) return 0;
            const std::uint32_t table = rd(m, kClientTable);
            const std::uint32_t me = rd(m, world + 1024);
            const std::uint32_t client = table != 0 && me < 256 ? rd(m, table + 4 * me) : 0;
            if (client == 0 || rd(m, client + 10, 2) >= 2048 || rd(m, world + 1028) >= 256) return 0;
            const std::uint32_t first = rd(m, client + 10, 2);
            // The client record gives the first id at 10 and the number of ids at 12, so 100 and
            // 20 scan the ids 100 to 119.
            for (std::uint32_t id = first; id < first + rd(m, client + 12, 2) && id < 2048; ++id) {
                if (hne_stream_record(lib, id, sp - 104, sp - 104) != 0) continue;
                if (rd(m, rd(m, sp - 104), 1) == 2)
                    throw std::runtime_error("002e4228: a HNE data stream in state 2 (002f5818 / 002e3f20 / 002de880; unreachable: no caller opens one) is not ported");
            }
            return 0;
        }
        // Sending and relevance.
        case 0x002DE880: return hne_send(lib, a[0], a[1], a[2], a[3], a[4], a[5]);
        case 0x002DE5E8: {
            wr(m, sp - 96, 0);
            wr(m, sp - 92, 0);
            // The seventh argument lies outside a, so it comes from args and defaults to 0.
            return hne_send_masked(lib, a[0], a[1], a[2], a[3], a[4], a[5], args.size() > 6 ? args[6] : 0);
        }
        case 0x002E2DD0: hne_compute_relevance(lib, a[0], a[1]); return 0;
        // Replication.
        case 0x002E3340: return hne_send_full_update(lib, a[0], a[1], sp);
        case 0x002E76D0: return hne_on_full_update(lib, a[0], a[2], a[3], sp);
        case 0x002E31D0: return hne_send_field_update(lib, a[0], a[1], a[2], sp);
        case 0x002E2F30: return hne_pack_changed_fields(lib, a[0], a[1], a[2], a[3], a[4], a[5], sp);
        case 0x002E7B60: return hne_on_field_update(lib, a[2], a[3]);
        case 0x002E2BB8: return hne_request_ownership(lib, a[0], sp);
        case 0x002EC3C8: return locked(lib, [&] { return hne_request_ownership(lib, a[0], sp - 32); });
        case 0x002E2CE0: return hne_release_ownership(lib, a[0], sp);
        case 0x002EC460: return locked(lib, [&] { return hne_release_ownership(lib, a[0], sp - 32); });
        case 0x002E74E8: return hne_on_request_ownership(lib, a[0], a[2], a[3], sp);
        case 0x002E7608: return hne_on_grant_ownership(lib, args);
        case 0x002E7670: return hne_on_release_ownership(lib, args);
        case 0x002E74C0: return hne_on_delete_object(lib, args, sp);
        case 0x002E4550: return hne_update_objects(lib, sp);
        default: refuse(address);
    }
}

}  // namespace tovik::lan
